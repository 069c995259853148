// The composition root: its name and the modules it registers, the return
// value on the orderly and the faulty end, the input ended once, the
// "experimental" capability merged into what other modules announced, the
// workspace folders handed to the code model, "$/addBuildDirs" and the
// logging a program that runs the server starts with.

#include "zellsservertestsupport.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

// Announces an experimental capability of its own before or after the root.
class ExperimentalModule : public VLanguageServerModule
{
    V_OBJECT(ExperimentalModule, VLanguageServerModule)
public:
    VString name() const override { return u"experimental"_s; }
    void registerHandlers(VLanguageServer *, VLanguageServerProtocol *) override {}
    void setupCapabilities(const VLspSpecification::InitializeParams &,
                           VLspSpecification::InitializeResult &result) override
    {
        // The assignment replaces whatever the field held instead of merging into it, so in the
        // capabilities test this module has to run before the root for both entries to survive.
        result.capabilities.experimental = json(R"({"other":1})");
    }
};

} // namespace

// Tests with a "_data" partner run once per row and fetch the columns by name. The tests that talk
// to a server build a new ServerRig on each run, so folders or build directories set for one row
// cannot reach the next. The logging test uses no rig and has to undo its process-wide change
// itself.
class TestZellsRoot : public VObject
{
    V_OBJECT(TestZellsRoot, VObject)
public:
    void modules();
    void endOfLife_data();
    void endOfLife();
    void capabilities();
    void workspaceFolders_data();
    void workspaceFolders();
    void addBuildDirs_data();
    void addBuildDirs();
    void programLogging_data();
    void programLogging();

    V_META_BEGIN
    V_SLOT(modules)
    V_SLOT(endOfLife_data)
    V_SLOT(endOfLife)
    V_SLOT(capabilities)
    V_SLOT(workspaceFolders_data)
    V_SLOT(workspaceFolders)
    V_SLOT(addBuildDirs_data)
    V_SLOT(addBuildDirs)
    V_SLOT(programLogging_data)
    V_SLOT(programLogging)
    V_META_END
};

void TestZellsRoot::modules()
{
    // The rig is not initialized here, so everything below describes the root as construction
    // leaves it, before a client has sent a message.
    ServerRig rig;
    VCOMPARE(rig.root.name(), u"VZelLanguageServer"_s);
    VCOMPARE(rig.root.server()->runStatus(), VLanguageServer::RunStatus::DidSetup);
    // The lookup yields the base class pointer, hence the casts. Comparing addresses shows that
    // the registered module is the same object the root hands out, not merely one with the same
    // name.
    VCOMPARE(rig.root.server()->moduleByName(u"VZelLanguageServer"_s),
             static_cast<VLanguageServerModule *>(&rig.root));
    VCOMPARE(rig.root.server()->moduleByName(u"TextSynchonization"_s),
             static_cast<VLanguageServerModule *>(rig.root.textSynchronization()));
    VCOMPARE(rig.root.server()->moduleByName(u"ZelLint Suggestions"_s),
             static_cast<VLanguageServerModule *>(rig.root.lint()));
    VCOMPARE(rig.root.server()->moduleByName(u"Workspace"_s),
             static_cast<VLanguageServerModule *>(rig.root.worspace()));
    // The value starts at 1, so a run that stops before an orderly end reports failure; the
    // endOfLife rows show what turns it into 0.
    VCOMPARE(rig.root.returnValue(), 1);
}

void TestZellsRoot::endOfLife_data()
{
    VTest::addColumn<VByteArrayList>("messages");
    VTest::addColumn<int>("returnValue");
    VTest::addColumn<int>("inputEnds");

    const VByteArray exit = notification("exit", "null");
    const VByteArray shutdown = request("2", "shutdown", "null");
    VTest::newRow("exit after shutdown") << VByteArrayList{shutdown, exit} << 0 << 1;
    VTest::newRow("exit without shutdown") << VByteArrayList{exit} << 1 << 1;
    // The second "exit" arrives when the input has already ended: the handler count stays at 1 and
    // the 0 earned by the first "exit" is kept.
    VTest::newRow("two exits end the input once") << VByteArrayList{shutdown, exit, exit} << 0 << 1;
    // After "shutdown" a server still waits for "exit", so the input stays open, the handler is
    // not called and the value is still 1.
    VTest::newRow("shutdown alone") << VByteArrayList{shutdown} << 1 << 0;
}

// An orderly "exit" gives 0; a lifecycle error keeps 1. Either ends the
// input, and only once.
void TestZellsRoot::endOfLife()
{
    VFETCH(VByteArrayList, messages);
    VFETCH(int, returnValue);
    VFETCH(int, inputEnds);
    ServerRig rig;
    int ends = 0;
    rig.root.setInputEndHandler([&] { ++ends; });
    // The protocol wants "initialize" before other requests, so without this call "shutdown" would
    // not count as part of an orderly session.
    rig.initialize();
    for (const VByteArray &message : messages)
        rig.feed(message);
    VCOMPARE(rig.root.returnValue(), returnValue);
    VCOMPARE(ends, inputEnds);
    VCOMPARE(rig.root.inputEnded(), inputEnds > 0);
}

// The root adds "addBuildDirs" to what other modules put under
// "experimental"; the text synchronisation announces incremental changes.
void TestZellsRoot::capabilities()
{
    ServerRig rig;
    // A second server whose output is dropped. It holds both modules, while setupCapabilities is
    // called by hand below so that the test decides the order.
    VLanguageServer server([](const VByteArray &) {});
    ExperimentalModule other;
    server.addServerModule(&other);
    server.addServerModule(&rig.root);
    VLspSpecification::InitializeResult result;
    other.setupCapabilities({}, result);
    rig.root.setupCapabilities({}, result);
    // "other" was put in first but comes second in the expected text, so the comparison relies on
    // the key order that compact writes, not on the order of insertion.
    VCOMPARE(compact(*result.capabilities.experimental),
             VByteArray(R"({"addBuildDirs":{"supported":true},"other":1})"));

    // An array cannot take a named member, so the root is expected to replace it with a new object
    // holding just its own entry.
    result.capabilities.experimental = json("[1]");
    rig.root.setupCapabilities({}, result);
    VCOMPARE(compact(*result.capabilities.experimental),
             VByteArray(R"({"addBuildDirs":{"supported":true}})"));

    // The same capability is now checked through a real "initialize" message. The extra module was
    // never added to the rig's server, so "other" must not appear.
    const VByteArrayList answers = rig.initialize();
    VCOMPARE(answers.size(), 1);
    const VJsonValue capabilities = json(answers.at(0))[u"result"_s][u"capabilities"_s];
    VCOMPARE(compact(capabilities[u"experimental"_s]),
             VByteArray(R"({"addBuildDirs":{"supported":true}})"));
    // In the protocol, change 2 stands for incremental synchronisation; 1 would make clients send
    // the full text on each change.
    VCOMPARE(compact(capabilities[u"textDocumentSync"_s]),
             VByteArray(R"({"change":2,"openClose":true})"));
}

void TestZellsRoot::workspaceFolders_data()
{
    VTest::addColumn<VByteArray>("params");
    VTest::addColumn<VByteArrayList>("roots");

    // This is the root the test sets before initializing. A row that expects it says the folders
    // were left alone, whereas the "empty" row expects the list to be cleared.
    const VByteArrayList before{"file:///before/"};
    VTest::newRow("absent") << VByteArray("{}") << before;
    VTest::newRow("null") << VByteArray(R"({"workspaceFolders":null})") << before;
    VTest::newRow("empty") << VByteArray(R"({"workspaceFolders":[]})") << VByteArrayList();
    // "b" comes before "a" so that a sorted result would fail, and the URIs are expected exactly
    // as sent, with no slash added.
    VTest::newRow("two, in order")
        << VByteArray(R"({"processId":null,"rootUri":null,"capabilities":{},)"
                      R"("workspaceFolders":[{"uri":"file:///b","name":"b"},)"
                      R"({"uri":"file:///a","name":"a"}]})")
        << VByteArrayList{"file:///b", "file:///a"};
    // A process id an editor leaves out or fills wrongly does not cost the
    // folders after it.
    const VByteArray folders = R"("workspaceFolders":[{"uri":"file:///w","name":"w"}])";
    VTest::newRow("no process id")
        << R"({"rootUri":null,"capabilities":{},)" + folders + "}" << VByteArrayList{"file:///w"};
    VTest::newRow("no process id or root URI")
        << R"({"capabilities":{},)" + folders + "}" << VByteArrayList{"file:///w"};
    VTest::newRow("a process id as text")
        << R"({"processId":"4242","rootUri":null,"capabilities":{},)" + folders + "}"
        << VByteArrayList{"file:///w"};
    // 1e12 is a valid JSON number but far above 2147483647, the largest 32-bit signed integer.
    VTest::newRow("a process id out of range")
        << R"({"processId":1e12,"rootUri":null,"capabilities":{},)" + folders + "}"
        << VByteArrayList{"file:///w"};
}

void TestZellsRoot::workspaceFolders()
{
    VFETCH(VByteArray, params);
    VFETCH(VByteArrayList, roots);
    ServerRig rig;
    rig.root.codeModel()->setRootUrls({"file:///before/"});
    const VByteArrayList answers = rig.initialize(params);
    VCOMPARE(answers.size(), 1);
    // An error reply would also count as one answer, so this makes sure that initialization
    // succeeded even with an unusable process id.
    VVERIFY(answers.at(0).contains("\"result\""));
    VByteArrayList got;
    for (const VByteArray &url : rig.root.codeModel()->rootUrls())
        got << url;
    VCOMPARE(got, roots);
}

void TestZellsRoot::addBuildDirs_data()
{
    VTest::addColumn<VByteArray>("params");
    VTest::addColumn<VStringList>("buildDirs");

    VTest::newRow("one root")
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///r/","buildDirs":["/b1","/b2"]}]})")
        << VStringList{u"/b1"_s, u"/b2"_s};
    // Entries are applied in order and each replaces the list for its root: "/b1" is set first,
    // then "/b3" takes its place, so the result is not both.
    VTest::newRow("the second entry of a root wins")
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///r/","buildDirs":["/b1"]},)"
                      R"({"baseUri":"file:///r/","buildDirs":["/b3"]}]})")
        << VStringList{u"/b3"_s};
    VTest::newRow("an empty list removes")
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///r/","buildDirs":[]}]})")
        << VStringList();
    VTest::newRow("no buildDirs removes")
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///r/"}]})") << VStringList();
    // "/old" is what the test sets beforehand. A missing outer list leaves it in place, while a
    // listed root without directories, as in the row above, loses it.
    VTest::newRow("no buildDirsToSet changes nothing")
        << VByteArray("{}") << VStringList{u"/old"_s};
    VTest::newRow("wrongly typed changes nothing")
        << VByteArray(R"({"buildDirsToSet":7})") << VStringList{u"/old"_s};
}

void TestZellsRoot::addBuildDirs()
{
    VFETCH(VByteArray, params);
    VFETCH(VStringList, buildDirs);
    ServerRig rig;
    rig.root.codeModel()->setBuildPathsForRootUrl("file:///r/", {u"/old"_s});
    rig.initialize();
    LspServerTest::MessageLog log;
    // A notification gets no reply, not even an error, so the wrongly typed row must produce no
    // output either.
    VCOMPARE(rig.feed(notification("$/addBuildDirs", params)), VByteArrayList());
    VCOMPARE(rig.root.codeModel()->buildPathsForRootUrl("file:///r/"), buildDirs);
}

void TestZellsRoot::programLogging_data()
{
    VTest::addColumn<VString>("rules");
    VTest::addColumn<bool>("serverDebug");
    VTest::addColumn<bool>("serverWarning");
    VTest::addColumn<bool>("lintDebug");
    VTest::addColumn<bool>("defaultDebug");

    VTest::newRow("no rules") << VString() << false << true << false << false;
    VTest::newRow("one category's debug on")
        << u"vyr.languageserver.server.debug=true"_s << true << true << false << false;
    VTest::newRow("every debug on") << u"*.debug=true"_s << true << true << true << true;
    // Rules are separated by semicolons and a later one overrides an earlier one: the server
    // category loses its debug lines again, while lint and the default category keep theirs.
    VTest::newRow("every debug on, one off again")
        << u"*.debug=true;vyr.languageserver.server.debug=false"_s << false << true << true << true;
    // The pattern covers the server and lint categories but not the default one, whose debug lines
    // therefore stay off.
    VTest::newRow("a category's every level on")
        << u"vyr.languageserver.*=true"_s << true << true << true << false;
    VTest::newRow("a warning off, debug stays off")
        << u"vyr.languageserver.server.warning=false"_s << false << false << false << false;
    // "maybe" is neither true nor false, so the rule has no effect and the row expects the same
    // values as "no rules".
    VTest::newRow("a rule that does not parse")
        << u"vyr.languageserver.server.debug=maybe"_s << false << true << false << false;
}

// Debug lines are off unless the environment's rules switch them on; the
// other levels keep the categories' own defaults, and the rules still rule.
void TestZellsRoot::programLogging()
{
    VFETCH(VString, rules);
    VFETCH(bool, serverDebug);
    VFETCH(bool, serverWarning);
    VFETCH(bool, lintDebug);
    VFETCH(bool, defaultDebug);
    // Filter rules apply to the whole process. The guard is set up before they change and clears
    // them however the function is left, so a failed comparison cannot pass its rules on to the
    // next row.
    const auto restore = vScopeGuard([] { VLoggingCategory::setFilterRules(VString()); });
    ZelLsp::VZelLanguageServer::useProgramLogging(rules);
    VCOMPARE(VyrPrivateLogging::lspServerLog().isDebugEnabled(), serverDebug);
    VCOMPARE(VyrPrivateLogging::lspServerLog().isWarningEnabled(), serverWarning);
    VCOMPARE(ZelLsp::lintLog().isDebugEnabled(), lintDebug);
    VCOMPARE(VLoggingCategory::defaultCategory()->isDebugEnabled(), defaultDebug);
}

VTEST_MAIN(TestZellsRoot)
