// The request-module base: requests about documents not open are refused at
// once; the others wait for a parse of their version (or a newer one), are
// processed in filing order, and are refused when their document closes or
// the server shuts down; unanswered requests answer -32603; the scope guard
// answers once with the result or the error.

#include "zellsservertestsupport.h"

#include "zells/server/vzelbasemodule.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <thread>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using namespace ZellsServerTest;

namespace {

using HoverResponder = LSPResponse<std::variant<Hover, std::nullptr_t>>;
struct TestHoverRequest : BaseRequest<HoverParams, HoverResponder>
{};

const VByteArray docUri = "file:///tpl/Doc.zel";

// Answers each hover with its line as the hover text, or an error for line
// 99, or not at all for line 98; on line 97 it first waits until the test
// opens the gate.
class TestHover : public VZelBaseModule<TestHoverRequest>
{
public:
    using VZelBaseModule::VZelBaseModule;
    VString name() const override { return u"testHover"_s; }
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override
    {
        protocol->registerHoverRequestHandler(getRequestHandler());
        watchServer(server);
    }
    void setupCapabilities(const InitializeParams &, InitializeResult &) override {}
    void process(std::unique_ptr<TestHoverRequest> &&request) override
    {
        const int line = request->parameters.position.line;
        processed << line;
        if (line == 97) {
            started.count_down();
            gate.wait();
        }
        if (line == 98)
            return;
        Hover hover;
        ResponseScopeGuard guard(hover, request->response);
        if (line == 99)
            guard.setError(-32001, u"no hover"_s);
        hover.contents = MarkupContent{MarkupKind::PlainText, VByteArray::number(line)};
    }
    VList<int> processed;
    std::latch started{1};
    std::latch gate{1};
};

struct Rig
{
    LspServerTest::Wire written;
    ZelLsp::VZelCodeModel model;
    std::optional<VLanguageServer> server;
    std::optional<TestHover> module;

    Rig()
    {
        server.emplace(written.sink());
        module.emplace(&model);
        server->addServerModule(&*module);
        server->finishSetup();
        feed(request("1", "initialize"));
        feed(notification("initialized", "{}"));
    }
    ~Rig()
    {
        server.reset();
        module.reset();
    }
    // The frames written once the requests it released were processed.
    VByteArrayList feed(const VByteArray &body)
    {
        send(body);
        module->waitForRequests(10000);
        return written.take();
    }
    void send(const VByteArray &body) { server->receiveData(LspServerTest::frame(body), true); }
    static VByteArray cancel(int id)
    {
        return notification("$/cancelRequest", "{\"id\":" + VByteArray::number(id) + "}");
    }
    static VByteArray hover(int id, int line, const VByteArray &uri = docUri)
    {
        return request(VByteArray::number(id), "textDocument/hover",
                       "{\"textDocument\":{\"uri\":\"" + uri + "\"},\"position\":{\"line\":" +
                           VByteArray::number(line) + ",\"character\":0}}");
    }
    // Opens the document parsed as version 1, then moves its text to
    // `textVersion` without parsing it.
    bool open(int textVersion)
    {
        model.newOpenFile(docUri, 1, u"Item {}"_s);
        if (!VThreadPool::globalInstance()->waitForDone(10000))
            return false;
        VCoreApplication::processEvents();
        auto text = model.openDocumentByUrl(docUri).textDocument;
        VMutexLocker lock(text->mutex());
        text->setVersion(textVersion);
        return module->waitForRequests(10000);
    }
    // Parses the text as `version` and delivers the signal.
    void parse(int version)
    {
        auto text = model.openDocumentByUrl(docUri).textDocument;
        {
            VMutexLocker lock(text->mutex());
            text->setVersion(version);
        }
        model.newDocForOpenFile(docUri, version, u"Item {}"_s);
        VCoreApplication::processEvents();
        module->waitForRequests(10000);
    }
};

VByteArray answer(int id, int line)
{
    return "{\"id\":" + VByteArray::number(id) +
           ",\"jsonrpc\":\"2.0\",\"result\":{\"contents\":{\"kind\":\"plaintext\",\"value\":\"" +
           VByteArray::number(line) + "\"}}}";
}

VByteArray refusal(int id, int line, const VByteArray &uri = docUri)
{
    return "{\"error\":{\"code\":0,\"data\":{\"position\":{\"character\":0,\"line\":" +
           VByteArray::number(line) + "},\"textDocument\":{\"uri\":\"" + uri +
           "\"}},\"message\":\"Received invalid request\"},\"id\":" + VByteArray::number(id) +
           ",\"jsonrpc\":\"2.0\"}";
}

VByteArray destroyed(int id)
{
    return "{\"error\":{\"code\":-32603,\"message\":\"Response destroyed before having sent a "
           "response\"},\"id\":" +
           VByteArray::number(id) + ",\"jsonrpc\":\"2.0\"}";
}

VByteArray cancelled(int id)
{
    return "{\"error\":{\"code\":-32800,\"message\":\"Request cancelled\"},\"id\":" +
           VByteArray::number(id) + ",\"jsonrpc\":\"2.0\"}";
}

VByteArrayList normalized(const VByteArrayList &bodies)
{
    VByteArrayList result;
    for (const VByteArray &body : bodies)
        result << LspServerTest::compact(LspServerTest::json(body));
    return result;
}

} // namespace

class TestZelBaseModule : public VObject
{
    V_OBJECT(TestZelBaseModule, VObject)
public:
    void notOpen();
    void waitsForItsVersion();
    void answers();
    void refusedWhenWaitingEnds_data();
    void refusedWhenWaitingEnds();
    void destroyedWhileWaiting();
    void processWhileTheDomIsLocked();
    void cancelledWhileWaiting();
    void cancelledWhileRunning();

    V_META_BEGIN
    V_SLOT(notOpen)
    V_SLOT(waitsForItsVersion)
    V_SLOT(answers)
    V_SLOT(refusedWhenWaitingEnds_data)
    V_SLOT(refusedWhenWaitingEnds)
    V_SLOT(destroyedWhileWaiting)
    V_SLOT(processWhileTheDomIsLocked)
    V_SLOT(cancelledWhileWaiting)
    V_SLOT(cancelledWhileRunning)
    V_META_END
};

void TestZelBaseModule::notOpen()
{
    Rig rig;
    VCOMPARE(rig.feed(Rig::hover(5, 2, "file:///tpl/Other.zel")),
             normalized({refusal(5, 2, "file:///tpl/Other.zel")}));
    VCOMPARE(rig.module->processed, VList<int>());
}

// Text version 3, parse of version 2: waiting; the parse of version 3
// releases the three requests in filing order. One already satisfied runs
// during its handler.
void TestZelBaseModule::waitsForItsVersion()
{
    Rig rig;
    VVERIFY(rig.open(3));
    VCOMPARE(rig.feed(Rig::hover(10, 1)), VByteArrayList());
    VCOMPARE(rig.feed(Rig::hover(11, 2)), VByteArrayList());
    VCOMPARE(rig.feed(Rig::hover(12, 3)), VByteArrayList());
    rig.module->updatedSnapshot(docUri);
    rig.module->updatedSnapshot("file:///tpl/Other.zel");
    VCOMPARE(rig.module->processed, VList<int>());
    rig.parse(3);
    VCOMPARE(rig.module->processed, (VList<int>{1, 2, 3}));
    VCOMPARE(rig.written.take(), normalized({answer(10, 1), answer(11, 2), answer(12, 3)}));
    VCOMPARE(rig.feed(Rig::hover(13, 4)), normalized({answer(13, 4)}));
}

// The guard sends its error without data; a request left unanswered answers
// -32603 after its batch.
void TestZelBaseModule::answers()
{
    Rig rig;
    VVERIFY(rig.open(1));
    VCOMPARE(rig.feed(Rig::hover(20, 99)),
             normalized({"{\"error\":{\"code\":-32001,\"message\":\"no hover\"},\"id\":20,"
                         "\"jsonrpc\":\"2.0\"}"}));
    VCOMPARE(rig.feed(Rig::hover(21, 98)), normalized({destroyed(21)}));
}

void TestZelBaseModule::refusedWhenWaitingEnds_data()
{
    VTest::addColumn<VByteArray>("message");
    VTest::addColumn<VByteArrayList>("answers");

    VTest::newRow("document closed")
        << notification("textDocument/didClose", "{\"textDocument\":{\"uri\":\"" + docUri + "\"}}")
        << normalized({refusal(30, 1), refusal(31, 2)});
    VTest::newRow("shutdown") << request("32", "shutdown", "null")
                              << normalized({refusal(30, 1), refusal(31, 2),
                                             "{\"id\":32,\"jsonrpc\":\"2.0\",\"result\":null}"});
}

void TestZelBaseModule::refusedWhenWaitingEnds()
{
    VFETCH(VByteArray, message);
    VFETCH(VByteArrayList, answers);
    Rig rig;
    VVERIFY(rig.open(2));
    rig.feed(Rig::hover(30, 1));
    rig.feed(Rig::hover(31, 2));
    VCOMPARE(rig.feed(message), answers);
    rig.parse(2);
    VCOMPARE(rig.module->processed, VList<int>());
}

void TestZelBaseModule::destroyedWhileWaiting()
{
    Rig rig;
    VVERIFY(rig.open(2));
    rig.feed(Rig::hover(40, 1));
    rig.feed(Rig::hover(41, 2));
    rig.module.reset();
    const VByteArrayList got = rig.written.take();
    VCOMPARE(got.size(), vsizetype(2));
    VVERIFY(got.contains(LspServerTest::compact(LspServerTest::json(destroyed(40)))));
    VVERIFY(got.contains(LspServerTest::compact(LspServerTest::json(destroyed(41)))));
}

// A parse holds the code model's DOM lock while it loads: requests, on the
// request thread, are answered meanwhile, both one satisfied when filed and
// one a parse released.
void TestZelBaseModule::processWhileTheDomIsLocked()
{
    Rig rig;
    VVERIFY(rig.open(2));
    VCOMPARE(rig.feed(Rig::hover(50, 1)), VByteArrayList());
    rig.parse(2);
    VCOMPARE(rig.written.take(), normalized({answer(50, 1)}));
    std::atomic<bool> release{false};
    std::latch locked(1);
    std::thread parse([&] {
        VMutexLocker dom(rig.model.domMutex());
        locked.count_down();
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    locked.wait();
    const VByteArrayList whileLocked = rig.feed(Rig::hover(51, 2));
    release.store(true);
    parse.join();
    VCOMPARE(whileLocked, normalized({answer(51, 2)}));
    VCOMPARE(rig.module->processed, (VList<int>{1, 2}));
}

// "$/cancelRequest" of a request waiting for its parse answers -32800 at
// once; the parse then processes only the others.
void TestZelBaseModule::cancelledWhileWaiting()
{
    Rig rig;
    VVERIFY(rig.open(2));
    VCOMPARE(rig.feed(Rig::hover(60, 1)), VByteArrayList());
    VCOMPARE(rig.feed(Rig::hover(61, 2)), VByteArrayList());
    VCOMPARE(rig.feed(Rig::cancel(60)), normalized({cancelled(60)}));
    // Cancelling it again, or a request of no module, answers nothing.
    VCOMPARE(rig.feed(Rig::cancel(60)), VByteArrayList());
    VCOMPARE(rig.feed(Rig::cancel(69)), VByteArrayList());
    rig.parse(2);
    VCOMPARE(rig.module->processed, VList<int>{2});
    VCOMPARE(rig.written.take(), normalized({answer(61, 2)}));
}

// A request that runs is answered -32800 as soon as the cancellation is
// read, while process() still works (the server's thread reads on); its
// late answer is dropped. A request queued behind it is cancelled without
// being processed.
void TestZelBaseModule::cancelledWhileRunning()
{
    Rig rig;
    VVERIFY(rig.open(1));
    rig.send(Rig::hover(70, 97));
    rig.module->started.wait();
    rig.send(Rig::hover(71, 3));
    rig.send(Rig::hover(72, 4));
    rig.send(Rig::cancel(70));
    rig.send(Rig::cancel(71));
    const VByteArrayList whileRunning = rig.written.take();
    rig.module->gate.count_down();
    VVERIFY(rig.module->waitForRequests(10000));
    VCOMPARE(whileRunning, normalized({cancelled(70), cancelled(71)}));
    VCOMPARE(rig.written.take(), normalized({answer(72, 4)}));
    VCOMPARE(rig.module->processed, (VList<int>{97, 4}));
}

VTEST_MAIN(TestZelBaseModule)
