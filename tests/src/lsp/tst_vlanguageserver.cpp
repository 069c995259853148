// VLanguageServer: every run-status transition with its signals, the message
// gate's answers in each state, "initialize", "shutdown" waiting for the
// requests in progress (and not for requests nobody can answer any more),
// "exit" before and after "shutdown", cancellation, modules, and the
// notification signals with their fallback to the undispatched handler.

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageservermodule.h"
#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspnotifysignals.h"

#include "lspservertestsupport.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using LspServerTest::compact;
using LspServerTest::frame;
using LspServerTest::MessageLog;
using LspServerTest::Wire;
using RunStatus = VLanguageServer::RunStatus;
using HoverResponse = LSPResponse<std::variant<Hover, std::nullptr_t>>;

namespace {

// Keeps every "textDocument/hover" request to answer it later (unless it
// serves nothing), and announces a hover provider.
class TestModule : public VLanguageServerModule
{
    V_OBJECT(TestModule, VLanguageServerModule)
public:
    explicit TestModule(const VString &name = u"test"_s, bool servesHover = true)
        : m_name(name), m_servesHover(servesHover)
    {}
    VString name() const override { return m_name; }
    void registerHandlers(VLanguageServer *, VLanguageServerProtocol *protocol) override
    {
        ++registrations;
        if (!m_servesHover)
            return;
        protocol->registerHoverRequestHandler(
            [this](const VByteArray &, const HoverParams &, HoverResponse &&response) {
                pending.push_back(std::move(response));
            });
    }
    void setupCapabilities(const InitializeParams &, InitializeResult &result) override
    {
        ++setups;
        result.capabilities.hoverProvider = true;
    }

    int registrations = 0;
    int setups = 0;
    std::vector<HoverResponse> pending;

private:
    VString m_name;
    bool m_servesHover;
};

// A server with one module and a client protocol wired to it directly: a
// client send is handled, and answered, before it returns. `written` keeps
// what the server wrote.
struct Rig
{
    TestModule module;
    Wire written;
    VLanguageServerProtocol client{
        [this](const VByteArray &bytes) { server->receiveData(bytes, true); }};
    std::unique_ptr<VLanguageServer> server;

    explicit Rig(RunStatus upTo = RunStatus::DidInitialize)
    {
        // Answers to raw requests fed below are not the client's business.
        client.registerResponseErrorHandler([](const ResponseError &) {});
        server = std::make_unique<VLanguageServer>([this](const VByteArray &bytes) {
            written.stream += bytes;
            client.receiveData(bytes);
        });
        server->addServerModule(&module);
        advanceTo(upTo);
        written.take();
    }

    void advanceTo(RunStatus upTo)
    {
        if (upTo == RunStatus::NotSetup)
            return;
        server->finishSetup();
        if (upTo == RunStatus::DidSetup)
            return;
        client.requestInitialize(InitializeParams(), [](const InitializeResult &) {});
        if (upTo == RunStatus::DidInitialize)
            return;
        // The held requests are answered -32603 when the server goes.
        const auto ignoreError = [](const ResponseError &) {};
        if (upTo == RunStatus::WaitPending)
            client.requestHover(
                HoverParams(), [](const auto &) {}, ignoreError);
        client.requestShutdown(
            nullptr, [] {}, ignoreError);
        if (upTo == RunStatus::Stopped)
            client.notifyExit(nullptr);
    }
    // Feeds one raw message as a whole frame and gives what the server wrote.
    VByteArrayList feed(const VByteArray &body)
    {
        server->receiveData(frame(body), true);
        return written.take();
    }
};

VByteArray request(const VByteArray &id, const VByteArray &method, const VByteArray &params = "{}")
{
    return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method +
           "\",\"params\":" + params + "}";
}

VByteArray errorAnswer(const VByteArray &id, int code, const VByteArray &message)
{
    return "{\"error\":{\"code\":" + VByteArray::number(code) +
           ",\"message\":" + compact(VJsonValue(VString::fromUtf8(message))) + "},\"id\":" + id +
           ",\"jsonrpc\":\"2.0\"}";
}

VByteArray indented(const VByteArray &body)
{
    return VJsonDocument::fromJson(body).toJson(VJsonDocument::Indented);
}

const char destroyedMessage[] = "Response destroyed before having sent a response";

// A raw handler installed on the engine, bypassing the typed layer: it keeps
// the responder in *kept (when given) or drops it.
class RawHandler : public VJsonRpcProtocol::MessageHandler
{
public:
    explicit RawHandler(ResponseHandler *kept) : m_kept(kept) {}
    void handleRequest(const VJsonRpcProtocol::Request &, const ResponseHandler &responder) override
    {
        if (m_kept)
            *m_kept = responder;
    }

private:
    ResponseHandler *m_kept;
};

using ServerSetup = std::function<void(Rig &)>;

} // namespace

class TestVLanguageServer : public VObject
{
    V_OBJECT(TestVLanguageServer, VObject)

private:
    void lifecycleTransitions();
    void gate_data();
    void gate();
    void repeatedInitialize();
    void exitBeforeAndAfterShutdown_data();
    void exitBeforeAndAfterShutdown();
    void shutdownWaitsForRequestsInProgress();
    void shutdownNotHeldByUnanswerableRequests_data();
    void shutdownNotHeldByUnanswerableRequests();
    void shutdownWaitsUntilResponderIsDropped();
    void destroyedWhileShutdownWaits();
    void cancellation();
    void canceledOutsideOperation_data();
    void canceledOutsideOperation();
    void modules();
    void notificationSignals();
    void exitBeforeSetup();
    void endOfMessageOnly();

    V_META_BEGIN
    V_SLOT(lifecycleTransitions)
    V_SLOT(gate_data)
    V_SLOT(gate)
    V_SLOT(repeatedInitialize)
    V_SLOT(exitBeforeAndAfterShutdown_data)
    V_SLOT(exitBeforeAndAfterShutdown)
    V_SLOT(shutdownWaitsForRequestsInProgress)
    V_SLOT(shutdownNotHeldByUnanswerableRequests_data)
    V_SLOT(shutdownNotHeldByUnanswerableRequests)
    V_SLOT(shutdownWaitsUntilResponderIsDropped)
    V_SLOT(destroyedWhileShutdownWaits)
    V_SLOT(cancellation)
    V_SLOT(canceledOutsideOperation_data)
    V_SLOT(canceledOutsideOperation)
    V_SLOT(modules)
    V_SLOT(notificationSignals)
    V_SLOT(exitBeforeSetup)
    V_SLOT(endOfMessageOnly)
    V_META_END
};

// NotSetup to Stopped on the orderly path: runStatusChanged for the first four
// transitions, the "initialize" answer after DidInitialize with the modules'
// capabilities, clientInitialized, shutdown before the "shutdown" answer, exit.
void TestVLanguageServer::lifecycleTransitions()
{
    Rig rig(RunStatus::NotSetup);
    VLanguageServer &server = *rig.server;
    VCOMPARE(server.runStatus(), RunStatus::NotSetup);
    VStringList events;
    VObject::connect(&server, &VLanguageServer::runStatusChanged, [&](RunStatus status) {
        events << u"status %1, answers %2"_s.arg(vEnumKey(status))
                      .arg(int(LspServerTest::bodies(rig.written.stream).size()));
    });
    VObject::connect(&server, &VLanguageServer::clientInitialized, [&](VLanguageServer *s) {
        events << (s == &server ? u"clientInitialized"_s : u"clientInitialized by another"_s);
    });
    VObject::connect(&server, &VLanguageServer::shutdown,
                     [&]() { events << u"shutdown, %1"_s.arg(vEnumKey(server.runStatus())); });
    VObject::connect(&server, &VLanguageServer::exit,
                     [&]() { events << u"exit, %1"_s.arg(vEnumKey(server.runStatus())); });
    VSignalSpy errors(&server, &VLanguageServer::lifecycleError);

    server.finishSetup();
    VCOMPARE(events,
             (VStringList{u"status SettingUp, answers 0"_s, u"status DidSetup, answers 0"_s}));
    VCOMPARE(rig.module.registrations, 1);
    events.clear();

    InitializeParams params;
    params.locale = "fr";
    std::optional<InitializeResult> result;
    rig.client.requestInitialize(params, [&](const InitializeResult &r) { result = r; });
    VCOMPARE(events, (VStringList{u"status Initializing, answers 0"_s,
                                  u"status DidInitialize, answers 0"_s}));
    VVERIFY(result.has_value());
    VVERIFY(result->capabilities.hoverProvider.has_value());
    VCOMPARE(rig.module.setups, 1);
    VCOMPARE(server.runStatus(), RunStatus::DidInitialize);
    VVERIFY(server.isInitialized());
    {
        MessageLog log;
        VCOMPARE(server.clientInfo().locale, std::optional<VByteArray>("fr"));
        VVERIFY(server.serverInfo().capabilities.hoverProvider.has_value());
        VCOMPARE(MessageLog::take(), VStringList());
    }
    events.clear();

    rig.client.notifyInitialized(InitializedParams());
    VCOMPARE(events, VStringList{u"clientInitialized"_s});
    events.clear();

    rig.written.take();
    bool answered = false;
    rig.client.requestShutdown(nullptr, [&]() {
        answered = true;
        events << u"answered, %1"_s.arg(vEnumKey(server.runStatus()));
    });
    VVERIFY(answered);
    VCOMPARE(events, (VStringList{u"shutdown, Stopping"_s, u"answered, WaitingForExit"_s}));
    events.clear();

    rig.client.notifyExit(nullptr);
    VCOMPARE(events, VStringList{u"exit, Stopped"_s});
    VCOMPARE(server.runStatus(), RunStatus::Stopped);
    VCOMPARE(errors.count(), 0);
}

void TestVLanguageServer::gate_data()
{
    VTest::addColumn<int>("status");
    VTest::addColumn<VByteArray>("message");
    VTest::addColumn<VByteArrayList>("answers");
    VTest::addColumn<VStringList>("logged");

    const VByteArray hover = request("30", "textDocument/hover");
    const auto notInitialized = [&](int status) {
        return errorAnswer("30", -32002,
                           "Request on non initialized Language Server (runStatus " +
                               VByteArray::number(status) + "): " + indented(hover));
    };
    const auto stopping = [](const VByteArray &id, int status) {
        return errorAnswer(id, -32600,
                           "Method called on stopping Language Server (runStatus " +
                               VByteArray::number(status) + ")");
    };
    VTest::newRow("request in NotSetup")
        << int(RunStatus::NotSetup) << hover << VByteArrayList{notInitialized(0)} << VStringList();
    VTest::newRow("request in DidSetup")
        << int(RunStatus::DidSetup) << hover << VByteArrayList{notInitialized(2)} << VStringList();
    VTest::newRow("notification in DidSetup")
        << int(RunStatus::DidSetup)
        << VByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{}}")
        << VByteArrayList() << VStringList();
    VTest::newRow("request in WaitPending") << int(RunStatus::WaitPending) << hover
                                            << VByteArrayList{stopping("30", 5)} << VStringList();
    VTest::newRow("initialize in WaitingForExit")
        << int(RunStatus::WaitingForExit) << request("\"i\"", "initialize")
        << VByteArrayList{stopping("\"i\"", 7)} << VStringList();
    VTest::newRow("request in Stopped")
        << int(RunStatus::Stopped) << hover << VByteArrayList{stopping("30", 8)} << VStringList();
    VTest::newRow("batch in DidInitialize")
        << int(RunStatus::DidInitialize) << VByteArray("[" + hover + "]") << VByteArrayList()
        << VStringList{u"1 vyr.languageserver.server non object jsonrpc message "
                       "VJsonDocument([{\"id\":30,\"jsonrpc\":\"2.0\",\"method\":\"textDocument/"
                       "hover\",\"params\":{}}]) \"no error\""_s};
}

// Messages the status does not allow are answered by the gate (-32002 before
// "initialize", -32600 later) when they carry an id, otherwise dropped
// without a word; they reach no handler and change nothing.
void TestVLanguageServer::gate()
{
    VFETCH(int, status);
    VFETCH(VByteArray, message);
    VFETCH(VByteArrayList, answers);
    VFETCH(VStringList, logged);
    Rig rig{RunStatus(status)};
    const std::size_t pendingBefore = rig.module.pending.size();
    VSignalSpy changes(rig.server.get(), &VLanguageServer::runStatusChanged);
    MessageLog log;
    VCOMPARE(rig.feed(message), answers);
    VCOMPARE(MessageLog::take(), logged);
    VCOMPARE(rig.module.pending.size(), pendingBefore);
    VCOMPARE(changes.count(), 0);
    VCOMPARE(int(rig.server->runStatus()), status);
}

// A second "initialize" is refused and changes nothing.
void TestVLanguageServer::repeatedInitialize()
{
    Rig rig;
    VSignalSpy errors(rig.server.get(), &VLanguageServer::lifecycleError);
    rig.written.take();
    VCOMPARE(rig.feed(request("9", "initialize")),
             VByteArrayList{errorAnswer("9", -32600, "Received multiple initialization requests")});
    VCOMPARE(errors.count(), 1);
    VCOMPARE(rig.server->runStatus(), RunStatus::DidInitialize);
    VCOMPARE(rig.module.setups, 1);
}

void TestVLanguageServer::exitBeforeAndAfterShutdown_data()
{
    VTest::addColumn<int>("status");
    VTest::addColumn<int>("after");
    VTest::addColumn<bool>("exited");
    VTest::addColumn<int>("nextMessageRequests");
    VTest::newRow("before shutdown")
        << int(RunStatus::DidInitialize) << int(RunStatus::DidInitialize) << false << 1;
    VTest::newRow("after shutdown")
        << int(RunStatus::WaitingForExit) << int(RunStatus::Stopped) << true << 0;
    VTest::newRow("after exit") << int(RunStatus::Stopped) << int(RunStatus::Stopped) << false << 0;
}

// "exit" ends the server only after "shutdown" (exit(), from which the owner
// ends the process with status 0); anywhere else it is a lifecycle error
// (status 1 for the owner) that changes nothing. A stopped server asks for no
// further message, not even at the end of the one that stopped it.
void TestVLanguageServer::exitBeforeAndAfterShutdown()
{
    VFETCH(int, status);
    VFETCH(int, after);
    VFETCH(bool, exited);
    VFETCH(int, nextMessageRequests);
    Rig rig{RunStatus(status)};
    VSignalSpy exits(rig.server.get(), &VLanguageServer::exit);
    VSignalSpy errors(rig.server.get(), &VLanguageServer::lifecycleError);
    VSignalSpy nextMessage(rig.server.get(), &VLanguageServer::readNextMessage);
    VCOMPARE(rig.feed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\",\"params\":null}"),
             VByteArrayList());
    VCOMPARE(exits.count(), exited ? 1 : 0);
    VCOMPARE(errors.count(), exited ? 0 : 1);
    VCOMPARE(int(rig.server->runStatus()), after);
    VCOMPARE(nextMessage.count(), nextMessageRequests);
}

// "shutdown" with a request in progress waits in WaitPending: new requests are
// refused, every request counts as cancelled; the last answer carries the
// shutdown out (shutdown(), then the null answer). A client's answer to a
// server request is never waited for.
void TestVLanguageServer::shutdownWaitsForRequestsInProgress()
{
    Rig rig;
    VSignalSpy shutdowns(rig.server.get(), &VLanguageServer::shutdown);
    rig.feed(request("41", "textDocument/hover"));
    {
        // An answer from the client to no request of the server: not in
        // progress, only reported.
        MessageLog log;
        rig.feed("{\"jsonrpc\":\"2.0\",\"id\":77,\"result\":null}");
        VCOMPARE(MessageLog::take(),
                 VStringList{u"1 vyr.languageserver.protocol ERROR 0 : \"\" \"null\""_s});
    }
    VCOMPARE(rig.module.pending.size(), std::size_t(1));

    VCOMPARE(rig.feed(request("\"s\"", "shutdown", "null")), VByteArrayList());
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitPending);
    VCOMPARE(shutdowns.count(), 0);
    VVERIFY(rig.server->isRequestCanceled(VJsonRpc::RequestId(41)));

    Hover hover;
    hover.contents = MarkupContent{MarkupKind::Markdown, "*x*"};
    rig.module.pending.front().sendSuccessfullResponse(hover);
    const VByteArrayList answers = rig.written.take();
    VCOMPARE(answers.size(), 2);
    VVERIFY(answers[0].contains("\"id\":41"));
    VCOMPARE(answers[1], VByteArray("{\"id\":\"s\",\"jsonrpc\":\"2.0\",\"result\":null}"));
    VCOMPARE(shutdowns.count(), 1);
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitingForExit);
}

void TestVLanguageServer::shutdownNotHeldByUnanswerableRequests_data()
{
    VTest::addColumn<ServerSetup>("setup");
    VTest::addColumn<VByteArray>("pending");
    VTest::addColumn<VByteArray>("answer");

    VTest::newRow("raw handler drops the responder") << ServerSetup([](Rig &rig) {
        rig.server->protocol()->typedRpc()->setMessageHandler(u"custom/drop"_s,
                                                              new RawHandler(nullptr));
    }) << request("5", "custom/drop") << errorAnswer("5", -32603, destroyedMessage);
    VTest::newRow("method without handler entry")
        << ServerSetup([](Rig &rig) {
               rig.server->protocol()->typedRpc()->setMessageHandler(u"custom/none"_s, nullptr);
           })
        << request("5", "custom/none")
        << VByteArray("{\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":5,"
                      "\"jsonrpc\":\"2.0\"}");
    VTest::newRow("empty typed registration")
        << ServerSetup(
               [](Rig &rig) { rig.server->protocol()->registerDocumentLinkRequestHandler({}); })
        << request("5", "textDocument/documentLink")
        << errorAnswer("5", -32600, "Reached null handler for method 'textDocument/documentLink'");
    VTest::newRow("notification method asked as request")
        << ServerSetup([](Rig &) {}) << request("5", "textDocument/didOpen")
        << errorAnswer("5", -32600,
                       "Expected notification with method 'textDocument/didOpen', not request");
    VTest::newRow("fractional id")
        << ServerSetup([](Rig &) {}) << request("0.5", "textDocument/hover")
        << VByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":0.5,"
                      "\"jsonrpc\":\"2.0\"}");
}

// Requests that can never be answered by a handler (its responder is gone,
// or no typed response exists for it) are answered at once and leave the
// in-progress table: a later "shutdown" does not wait for them.
void TestVLanguageServer::shutdownNotHeldByUnanswerableRequests()
{
    VFETCH(ServerSetup, setup);
    VFETCH(VByteArray, pending);
    VFETCH(VByteArray, answer);
    Rig rig;
    setup(rig);
    MessageLog log;
    VCOMPARE(rig.feed(pending), VByteArrayList{answer});
    VCOMPARE(rig.feed(request("\"s\"", "shutdown", "null")),
             VByteArrayList{"{\"id\":\"s\",\"jsonrpc\":\"2.0\",\"result\":null}"});
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitingForExit);
}

// A request whose responder is kept holds the shutdown back until it is
// answered or its last responder is dropped; dropping it answers -32603.
void TestVLanguageServer::shutdownWaitsUntilResponderIsDropped()
{
    Rig rig;
    VJsonRpcProtocol::ResponseHandler kept;
    rig.server->protocol()->typedRpc()->setMessageHandler(u"custom/keep"_s, new RawHandler(&kept));
    VCOMPARE(rig.feed(request("6", "custom/keep")), VByteArrayList());
    VCOMPARE(rig.feed(request("\"s\"", "shutdown", "null")), VByteArrayList());
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitPending);
    kept = nullptr;
    VCOMPARE(rig.written.take(),
             (VByteArrayList{errorAnswer("6", -32603, destroyedMessage),
                             "{\"id\":\"s\",\"jsonrpc\":\"2.0\",\"result\":null}"}));
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitingForExit);
}

// A server destroyed while "shutdown" waits answers it -32603.
void TestVLanguageServer::destroyedWhileShutdownWaits()
{
    Rig rig;
    rig.feed(request("41", "textDocument/hover"));
    rig.feed(request("\"s\"", "shutdown", "null"));
    VCOMPARE(rig.server->runStatus(), RunStatus::WaitPending);
    VSignalSpy shutdowns(rig.server.get(), &VLanguageServer::shutdown);
    rig.server.reset();
    VCOMPARE(shutdowns.count(), 0);
    VCOMPARE(rig.written.take(), VByteArrayList{errorAnswer("\"s\"", -32603, destroyedMessage)});
    // The hover kept by the module now answers into a protocol that is gone.
    rig.module.pending.clear();
    VCOMPARE(rig.written.take(), VByteArrayList());
}

// "$/cancelRequest" marks a request in progress; the request is still
// answered by its handler. A second request with the same id resets the mark;
// cancelling what is not in progress is a warning.
void TestVLanguageServer::cancellation()
{
    Rig rig;
    VLanguageServer &server = *rig.server;
    rig.feed(request("5", "textDocument/hover"));
    rig.feed(request("\"t\"", "textDocument/hover"));
    VVERIFY(!server.isRequestCanceled(VJsonRpc::RequestId(5)));
    VCOMPARE(rig.feed("{\"jsonrpc\":\"2.0\",\"method\":\"$/cancelRequest\",\"params\":{\"id\":5}}"),
             VByteArrayList());
    VVERIFY(server.isRequestCanceled(VJsonRpc::RequestId(5)));
    VVERIFY(!server.isRequestCanceled(VJsonRpc::RequestId(VByteArray("t"))));
    rig.client.notifyCancel(CancelParams{VByteArray("t")});
    VVERIFY(server.isRequestCanceled(VJsonRpc::RequestId(VByteArray("t"))));

    rig.feed(request("5", "textDocument/hover"));
    VVERIFY(!server.isRequestCanceled(VJsonRpc::RequestId(5)));

    rig.module.pending[0].sendSuccessfullResponse(nullptr);
    VCOMPARE(rig.written.take(), VByteArrayList{"{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":null}"});
    VVERIFY(!server.isRequestCanceled(VJsonRpc::RequestId(5)));

    MessageLog log;
    rig.feed("{\"jsonrpc\":\"2.0\",\"method\":\"$/cancelRequest\",\"params\":{\"id\":5}}");
    VCOMPARE(MessageLog::take(), VStringList{u"1 vyr.languageserver.server Ignoring cancellation "
                                             "of non in progress request VJsonValue(5)"_s});
}

void TestVLanguageServer::canceledOutsideOperation_data()
{
    VTest::addColumn<int>("status");
    VTest::addColumn<bool>("canceled");
    VTest::newRow("DidSetup") << int(RunStatus::DidSetup) << true;
    VTest::newRow("DidInitialize") << int(RunStatus::DidInitialize) << false;
    VTest::newRow("WaitingForExit") << int(RunStatus::WaitingForExit) << true;
}

// A request never entered counts as cancelled unless the server operates.
void TestVLanguageServer::canceledOutsideOperation()
{
    VFETCH(int, status);
    VFETCH(bool, canceled);
    Rig rig{RunStatus(status)};
    VCOMPARE(rig.server->isRequestCanceled(VJsonRpc::RequestId(1234)), canceled);
}

// Modules are added before setup only; a second of the same name replaces the
// first; setup happens once.
void TestVLanguageServer::modules()
{
    Rig rig(RunStatus::NotSetup);
    VLanguageServer &server = *rig.server;
    TestModule other(u"other"_s, false);
    TestModule replacement(u"test"_s);
    VSignalSpy errors(&server, &VLanguageServer::lifecycleError);
    MessageLog log;
    server.addServerModule(&other);
    server.addServerModule(&replacement);
    VCOMPARE(MessageLog::take(),
             VStringList{u"1 vyr.languageserver.server Duplicate add of "
                         "VLanguageServerModule named \"test\" , overwriting."_s});
    VCOMPARE(server.moduleByName(u"test"_s), static_cast<VLanguageServerModule *>(&replacement));
    VCOMPARE(server.moduleByName(u"missing"_s), static_cast<VLanguageServerModule *>(nullptr));

    server.finishSetup();
    VCOMPARE(rig.module.registrations, 0);
    VCOMPARE(replacement.registrations, 1);
    VCOMPARE(other.registrations, 1);
    VCOMPARE(errors.count(), 0);

    TestModule late(u"late"_s, false);
    server.addServerModule(&late);
    VCOMPARE(MessageLog::take(), VStringList{u"1 vyr.languageserver.server Called "
                                             "VLanguageServer::addServerModule after setup"_s});
    VCOMPARE(server.moduleByName(u"late"_s), static_cast<VLanguageServerModule *>(nullptr));
    VCOMPARE(errors.count(), 1);
    server.finishSetup();
    VCOMPARE(errors.count(), 2);
    VCOMPARE(replacement.registrations, 1);
    VCOMPARE(server.runStatus(), RunStatus::DidSetup);

    VCOMPARE(server.clientInfo().locale, std::optional<VByteArray>());
    VCOMPARE(MessageLog::take(), VStringList{u"1 vyr.languageserver.server asked for Language "
                                             "Server clientInfo before initialization"_s});
}

// A known notification goes to the receivers connected to its signal at that
// moment, in connection order; without any it goes to the undispatched
// handler with its decoded params.
void TestVLanguageServer::notificationSignals()
{
    Rig rig;
    VLspNotifySignals *signals = rig.server->notifySignals();
    VStringList seen;
    rig.server->protocol()->registerUndispatchedNotificationHandler(
        [&](const VByteArray &method, const NotificationParams &params) {
            seen << u"undispatched %1 %2"_s.arg(VString::fromUtf8(method)).arg(int(params.index()));
        });
    const auto first =
        VObject::connect(signals, &VLspNotifySignals::receivedDidChangeTextDocumentNotification,
                         [&](const DidChangeTextDocumentParams &params) {
                             seen << u"first %1"_s.arg(VString::fromUtf8(params.textDocument.uri));
                         });
    VObject::connect(signals, &VLspNotifySignals::receivedDidChangeTextDocumentNotification,
                     [&](const DidChangeTextDocumentParams &) { seen << u"second"_s; });

    DidChangeTextDocumentParams change;
    change.textDocument.uri = "file:///a.zel";
    rig.client.notifyDidChangeTextDocument(change);
    VCOMPARE(seen, (VStringList{u"first file:///a.zel"_s, u"second"_s}));
    seen.clear();

    rig.client.notifyDidSaveTextDocument(DidSaveTextDocumentParams());
    VCOMPARE(seen, VStringList{u"undispatched textDocument/didSave 18"_s});
    seen.clear();

    VObject::disconnect(first);
    VObject::disconnect(signals, &VLspNotifySignals::receivedDidChangeTextDocumentNotification,
                        nullptr, nullptr);
    rig.client.notifyDidChangeTextDocument(change);
    VCOMPARE(seen, VStringList{u"undispatched textDocument/didChange 16"_s});
}

// Before setup nobody receives "exit": it goes to the default undispatched
// handling, a warning, and the server stays as it is.
void TestVLanguageServer::exitBeforeSetup()
{
    Rig rig(RunStatus::NotSetup);
    VSignalSpy errors(rig.server.get(), &VLanguageServer::lifecycleError);
    MessageLog log;
    rig.feed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\",\"params\":null}");
    VCOMPARE(MessageLog::take(),
             VStringList{u"1 vyr.languageserver.protocol \"There was no handler registered with "
                         "registerExitNotificationHandler to handle the \\\"exit\\\" "
                         "notification\""_s});
    VCOMPARE(errors.count(), 0);
    VCOMPARE(rig.server->runStatus(), RunStatus::NotSetup);
}

// Empty bytes with the end-of-message flag only ask for the next message.
void TestVLanguageServer::endOfMessageOnly()
{
    Rig rig;
    VSignalSpy nextMessage(rig.server.get(), &VLanguageServer::readNextMessage);
    VSignalSpy changes(rig.server.get(), &VLanguageServer::runStatusChanged);
    rig.server->receiveData(VByteArray(), true);
    rig.server->receiveData(VByteArray(), false);
    VCOMPARE(nextMessage.count(), 1);
    VCOMPARE(changes.count(), 0);
    VCOMPARE(rig.written.take(), VByteArrayList());
}

VTEST_MAIN(TestVLanguageServer)
