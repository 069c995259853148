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
// version is minVersion or more; then process() runs on the module's thread,
// in filing order per document. A request already satisfied when filed runs
// before the handler returns.
//
// A waiting request is answered as not open ("Received invalid request") when
// its document closes (closeDocument) or when the server shuts down
// (dropAll), so that nothing waits for ever. A record that process() leaves
// unanswered answers -32603 when destroyed (after its batch), and so do the
// records still waiting when the module is destroyed.
//
// pendingMutex guards only `pending`; it is never held while the code model,
// a text document or process() is called. process() runs under the code
// model's DOM lock: the lint of the update task fills the same documents'
// lazy parts, and a parse adds to the environments they resolve in.

#include "zells/analysis/vzellsutils.h"
#include "zells/codemodel/textdocument.h"
#include "zells/codemodel/vzelcodemodel.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageservermodule.h"
#include "lsp/vlspnotifysignals.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vstring.h"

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
        VObject::connect(codeModel, &ZelLsp::VZelCodeModel::updatedSnapshot, this,
                         [this](const VByteArray &url) { updatedSnapshot(url); });
    }
    ~VZelBaseModule() override
    {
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
        if (!request->fillFrom(doc, params, std::move(response))) {
            request->response.sendErrorResponse(0, ZelLsp::invalidRequestMessage,
                                                request->parameters);
            return;
        }
        const int minVersion = request->minVersion;
        {
            VMutexLocker lock(&pendingMutex);
            pending.emplace(VString::fromUtf8(params.textDocument.uri),
                            Filed{++filedCount, std::move(request)});
        }
        if (doc.snapshot.docVersion && *doc.snapshot.docVersion >= minVersion)
            updatedSnapshot(url);
    }

    void updatedSnapshot(const VByteArray &url)
    {
        const ZelLsp::OpenDocumentSnapshot snapshot = codeModel->snapshotByUrl(url);
        std::vector<std::unique_ptr<RequestType>> batch;
        {
            VMutexLocker lock(&pendingMutex);
            if (snapshot.docVersion)
                batch = takeWaiting(VString::fromUtf8(url), [&](const RequestType &request) {
                    return request.minVersion <= *snapshot.docVersion;
                });
        }
        for (std::unique_ptr<RequestType> &request : batch) {
            VMutexLocker dom(codeModel->domMutex());
            process(std::move(request));
        }
    }

    // Refuses the requests waiting for `url` (its document was closed).
    void closeDocument(const VByteArray &url)
    {
        std::vector<std::unique_ptr<RequestType>> batch;
        {
            VMutexLocker lock(&pendingMutex);
            batch = takeWaiting(VString::fromUtf8(url), [](const RequestType &) { return true; });
        }
        refuse(batch);
    }

    // Refuses every waiting request (the server shuts down).
    void dropAll()
    {
        std::vector<std::unique_ptr<RequestType>> batch;
        {
            VMutexLocker lock(&pendingMutex);
            std::vector<Filed> all;
            for (auto &entry : pending)
                all.push_back(std::move(entry.second));
            pending.clear();
            batch = inOrder(all);
        }
        refuse(batch);
    }

    // Refuses the waiting requests of a document when it closes and all of
    // them at "shutdown"; a module calls it from its registerHandlers.
    void watchServer(VLanguageServer *server)
    {
        VObject::connect(server->notifySignals(),
                         &VLspNotifySignals::receivedDidCloseTextDocumentNotification, this,
                         [this](const VLspSpecification::DidCloseTextDocumentParams &params) {
                             closeDocument(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
                         });
        VObject::connect(server, &VLanguageServer::shutdownRequested, this, [this] { dropAll(); });
    }

    // Answers the request through request->response (directly or through a
    // ResponseScopeGuard), on the module's thread, with no lock held. It may
    // keep the record by moving it out; a record left in place is destroyed
    // after the batch, answering -32603 if it never answered.
    virtual void process(std::unique_ptr<RequestType> &&request) = 0;

protected:
    VMutex pendingMutex;
    struct Filed
    {
        unsigned long long order = 0;
        std::unique_ptr<RequestType> request;
    };
    // Under the URI of the document, with the filing order.
    std::unordered_multimap<VString, Filed> pending;
    unsigned long long filedCount = 0;
    ZelLsp::VZelCodeModel *codeModel = nullptr;

private:
    // The records of `key` that `ready` accepts, oldest first; pendingMutex
    // must be held.
    template<class Ready>
    std::vector<std::unique_ptr<RequestType>> takeWaiting(const VString &key, Ready ready)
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
        return inOrder(taken);
    }
    static std::vector<std::unique_ptr<RequestType>> inOrder(std::vector<Filed> &filed)
    {
        std::sort(filed.begin(), filed.end(),
                  [](const Filed &a, const Filed &b) { return a.order < b.order; });
        std::vector<std::unique_ptr<RequestType>> requests;
        for (Filed &entry : filed)
            requests.push_back(std::move(entry.request));
        return requests;
    }
    static void refuse(std::vector<std::unique_ptr<RequestType>> &batch)
    {
        for (std::unique_ptr<RequestType> &request : batch)
            request->response.sendErrorResponse(0, ZelLsp::invalidRequestMessage,
                                                request->parameters);
    }
};
