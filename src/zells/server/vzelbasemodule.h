#pragma once

// The base of the request modules: features that answer a request about one
// document from a parse at least as new as the text the client had when it
// sent the request.
//
// A module derives from VZelBaseModule<Request>, where Request is
// BaseRequest<Params, Responder> or a struct derived from it, and implements
// the three module operations and process():
//
//   struct HoverRequest : BaseRequest<HoverParams, HoverResponder> {};
//   class MyHover : public VZelBaseModule<HoverRequest>
//   {
//       void registerHandlers(VLanguageServer *, VLanguageServerProtocol *p) override
//       { p->registerHoverRequestHandler(getRequestHandler()); }
//       void process(std::unique_ptr<HoverRequest> &&request) override
//       {
//           Hover hover;
//           ResponseScopeGuard guard(hover, request->response);
//           ... fill hover, or guard.setError(code, message) ...
//       }   // the guard answers here, once
//   };
//
// Filing: the handler reads the document's open record from the code model.
// A document that is not open is answered at once with code 0, "Received
// invalid request" and the params as data. Otherwise the record remembers
// the text document's version (0 when unset) as minVersion and waits under
// its URI until the code model reports a parse (successful or not) whose
// version is minVersion or more; then it goes to the module's request
// thread, where process() runs in filing order. A request already satisfied
// when filed is handed over before the handler returns.
//
// A waiting request is answered as not open ("Received invalid request") when
// its document closes (closeDocument) or when the server shuts down
// (dropAll), so that nothing waits for ever. A record that process() leaves
// unanswered answers -32603 when destroyed (after its batch), and so do the
// records still waiting when the module is destroyed.
//
// Threads: filing and the choice of the ready requests run on the module's
// thread (the server's); process() runs on the module's request thread, one
// request at a time in filing order, with no lock of the template held, so
// that the server's thread goes on reading the protocol meanwhile. Snapshots
// are read without a lock: a parse or a lint of any document never holds a
// request up. The record's responder is a stand-in (RequestAnswer):
// "$/cancelRequest" of a request that waits, is queued or runs answers it at
// once with -32800, and whatever process() sends afterwards is dropped. The
// owner calls stopRequests() before the module goes.
//
// pendingMutex guards `pending` and `answers`; it is never held while the
// code model, a text document or process() is called.

#include "zells/analysis/vzellsutils.h"
#include "zells/codemodel/textdocument.h"
#include "zells/codemodel/vzelcodemodel.h"
#include "zells/server/vzelrequestanswer.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageservermodule.h"
#include "lsp/vlspnotifysignals.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vthreadpool.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZelLsp {
// The message of a request about a document that is not open.
inline constexpr const char *invalidRequestMessage = "Received invalid request";
} // namespace ZelLsp

template<class ParamsType, class ResponseType> struct BaseRequest
{
    using Params = ParamsType;
    using Response = ResponseType;

    int minVersion = 0;
    ParamsType parameters;
    ResponseType response;

    virtual ~BaseRequest() = default;

    // Takes the params and the responder over; false when the document is
    // not open (the request must then be refused).
    virtual bool fillFrom(ZelLsp::OpenDocument doc, const ParamsType &params,
                          ResponseType &&responder)
    {
        parameters = params;
        response = std::move(responder);
        if (!doc.textDocument) {
            vDebug() << "Cannot find document in zells's codemodel, did you open it before "
                        "accessing it?";
            return false;
        }
        VMutexLocker lock(doc.textDocument->mutex());
        minVersion = doc.textDocument->version().value_or(0);
        return true;
    }
};

// Answers once when it leaves its scope: the result object it was given
// (as it is then), or the error set last.
template<class Result, class Responder> class ResponseScopeGuard
{
public:
    ResponseScopeGuard(Result &result, Responder &response)
        : m_result(&result), m_response(response)
    {}
    ResponseScopeGuard(const ResponseScopeGuard &) = delete;
    ResponseScopeGuard &operator=(const ResponseScopeGuard &) = delete;
    ~ResponseScopeGuard()
    {
        if (m_hasError)
            m_response.sendErrorResponse(m_code, m_message.toUtf8());
        else
            m_response.sendSuccessfullResponse(*m_result);
    }

    void setError(int code, const VString &message)
    {
        m_hasError = true;
        m_code = code;
        m_message = message;
    }

private:
    Result *m_result;
    Responder &m_response;
    bool m_hasError = false;
    int m_code = 0;
    VString m_message;
};

template<class RequestType> class VZelBaseModule : public VLanguageServerModule
{
public:
    using ParamsType = typename RequestType::Params;
    using ResponseType = typename RequestType::Response;
    using Handler = std::function<void(const VByteArray &, const ParamsType &, ResponseType &&)>;

    explicit VZelBaseModule(ZelLsp::VZelCodeModel *model) : codeModel(model)
    {
        requestThread.setMaxThreadCount(1);
        VObject::connect(codeModel, &ZelLsp::VZelCodeModel::updatedSnapshot, this,
                         [this](const VByteArray &url) { updatedSnapshot(url); });
    }
    ~VZelBaseModule() override
    {
        stopRequests();
        // Unanswered records answer -32603 as they are destroyed.
        VMutexLocker lock(&pendingMutex);
        pending.clear();
    }

    Handler getRequestHandler()
    {
        return [this](const VByteArray &, const ParamsType &params, ResponseType &&response) {
            requestHandler(params, std::move(response));
        };
    }

    void requestHandler(const ParamsType &params, ResponseType &&response)
    {
        auto request = std::make_unique<RequestType>();
        const VByteArray url = VZelLSUtils::lspUriToZelUrl(params.textDocument.uri);
        const ZelLsp::OpenDocument doc = codeModel->openDocumentByUrl(url);
        const auto answer = std::make_shared<ZelLsp::RequestAnswer>(std::move(response));
        if (!request->fillFrom(doc, params, ResponseType(answer->standIn()))) {
            request->response.sendErrorResponse(0, ZelLsp::invalidRequestMessage,
                                                request->parameters);
            return;
        }
        const int minVersion = request->minVersion;
        {
            VMutexLocker lock(&pendingMutex);
            pending.emplace(VString::fromUtf8(params.textDocument.uri),
                            Filed{++filedCount, std::move(request), answer});
        }
        if (doc.snapshot.docVersion && *doc.snapshot.docVersion >= minVersion)
            updatedSnapshot(url);
    }

    // Hands the requests of `url` that the latest parse satisfies to the
    // request thread.
    void updatedSnapshot(const VByteArray &url)
    {
        const ZelLsp::OpenDocumentSnapshot snapshot = codeModel->snapshotByUrl(url);
        auto batch = std::make_shared<std::vector<Filed>>();
        {
            VMutexLocker lock(&pendingMutex);
            if (snapshot.docVersion)
                *batch = takeWaiting(VString::fromUtf8(url), [&](const RequestType &request) {
                    return request.minVersion <= *snapshot.docVersion;
                });
            for (const Filed &filed : *batch)
                running.push_back(filed.answer);
        }
        if (batch->empty())
            return;
        requestThread.start([this, batch] {
            for (Filed &filed : *batch) {
                if (!filed.answer->answered())
                    process(std::move(filed.request));
            }
            std::vector<std::shared_ptr<ZelLsp::RequestAnswer>> done;
            for (Filed &filed : *batch)
                done.push_back(std::move(filed.answer));
            batch->clear();
            VMutexLocker lock(&pendingMutex);
            std::erase_if(running, [&](const std::shared_ptr<ZelLsp::RequestAnswer> &answer) {
                return std::find(done.begin(), done.end(), answer) != done.end();
            });
        });
    }

    // Refuses the requests waiting for `url` (its document was closed).
    void closeDocument(const VByteArray &url)
    {
        std::vector<Filed> batch;
        {
            VMutexLocker lock(&pendingMutex);
            batch = takeWaiting(VString::fromUtf8(url), [](const RequestType &) { return true; });
        }
        refuse(batch);
    }

    // Refuses every waiting request (the server shuts down).
    void dropAll()
    {
        std::vector<Filed> batch;
        {
            VMutexLocker lock(&pendingMutex);
            for (auto &entry : pending)
                batch.push_back(std::move(entry.second));
            pending.clear();
            sortByFiling(batch);
        }
        refuse(batch);
    }

    // Answers the request `id` of this module -32800 at once, whether it
    // waits for a parse, is queued or runs; its result, if it comes, is
    // dropped. False when no unanswered request of this module has the id.
    bool cancelRequest(const VJsonRpc::RequestId &id)
    {
        std::vector<Filed> cancelled;
        std::vector<std::shared_ptr<ZelLsp::RequestAnswer>> answers;
        {
            VMutexLocker lock(&pendingMutex);
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->second.answer->id() == id) {
                    cancelled.push_back(std::move(it->second));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            for (const std::shared_ptr<ZelLsp::RequestAnswer> &answer : running) {
                if (answer->id() == id)
                    answers.push_back(answer);
            }
        }
        bool found = false;
        for (const Filed &filed : cancelled)
            found = filed.answer->cancel() || found;
        for (const std::shared_ptr<ZelLsp::RequestAnswer> &answer : answers)
            found = answer->cancel() || found;
        return found;
    }

    // Refuses the waiting requests of a document when it closes and all of
    // them at "shutdown", and cancels requests on "$/cancelRequest"; a
    // module calls it from its registerHandlers.
    void watchServer(VLanguageServer *server)
    {
        VObject::connect(server->notifySignals(),
                         &VLspNotifySignals::receivedDidCloseTextDocumentNotification, this,
                         [this](const VLspSpecification::DidCloseTextDocumentParams &params) {
                             closeDocument(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
                         });
        VObject::connect(server, &VLanguageServer::shutdownRequested, this, [this] { dropAll(); });
        VObject::connect(server->notifySignals(), &VLspNotifySignals::receivedCancelNotification,
                         this, [this](const VLspSpecification::CancelParams &params) {
                             if (const int *number = std::get_if<int>(&params.id))
                                 cancelRequest(VJsonRpc::RequestId(*number));
                             else
                                 cancelRequest(
                                     VJsonRpc::RequestId(std::get<VByteArray>(params.id)));
                         });
    }

    // Waits until the request thread is idle; false on time-out.
    bool waitForRequests(int timeoutMs = -1) { return requestThread.waitForDone(timeoutMs); }
    // Drops the queued requests (each answers -32603 unless it was
    // answered) and waits for the one under way; the owner calls it before
    // the module goes, while process() can still run.
    void stopRequests()
    {
        requestThread.clear();
        requestThread.waitForDone();
    }

    // Answers the request through request->response (directly or through a
    // ResponseScopeGuard), on the request thread, with no lock held. It may
    // keep the record by moving it out; a record left in place is destroyed
    // after the batch, answering -32603 if it never answered.
    virtual void process(std::unique_ptr<RequestType> &&request) = 0;

protected:
    VMutex pendingMutex;
    struct Filed
    {
        unsigned long long order = 0;
        std::unique_ptr<RequestType> request;
        std::shared_ptr<ZelLsp::RequestAnswer> answer;
    };
    // Under the URI of the document, with the filing order.
    std::unordered_multimap<VString, Filed> pending;
    // The answers of the requests handed to the request thread and not done.
    std::vector<std::shared_ptr<ZelLsp::RequestAnswer>> running;
    unsigned long long filedCount = 0;
    ZelLsp::VZelCodeModel *codeModel = nullptr;
    // Runs process(), one request at a time.
    VThreadPool requestThread;

private:
    // The records of `key` that `ready` accepts, oldest first; pendingMutex
    // must be held.
    template<class Ready> std::vector<Filed> takeWaiting(const VString &key, Ready ready)
    {
        std::vector<Filed> taken;
        auto [first, last] = pending.equal_range(key);
        for (auto it = first; it != last;) {
            if (ready(*it->second.request)) {
                taken.push_back(std::move(it->second));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        sortByFiling(taken);
        return taken;
    }
    static void sortByFiling(std::vector<Filed> &filed)
    {
        std::sort(filed.begin(), filed.end(),
                  [](const Filed &a, const Filed &b) { return a.order < b.order; });
    }
    static void refuse(std::vector<Filed> &batch)
    {
        for (Filed &filed : batch)
            filed.request->response.sendErrorResponse(0, ZelLsp::invalidRequestMessage,
                                                      filed.request->parameters);
    }
};
