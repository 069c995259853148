// The workspace module: the workspace-folder capability, the registration
// of the watched files after "initialized", the report of a refused
// registration, and folder and file events reaching the code model.

#include "zellsservertestsupport.h"

#include "zells/server/workspacehandlers.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

// Parameters of a client that lets the server register for watched files, shared by the tests of
// the registration and of its refusal.
const VByteArray watchingClient =
    R"({"capabilities":{"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}}})";

// The messages among `messages` whose method is `method`.
VList<VJsonValue> withMethod(const VByteArrayList &messages, const VString &method)
{
    VList<VJsonValue> result;
    for (const VByteArray &message : messages) {
        const VJsonValue value = json(message);
        // Answers to requests carry no method, so they drop out here and only requests and
        // notifications of that name remain, in the order sent.
        if (value[u"method"_s].toString() == method)
            result << value;
    }
    return result;
}

// The registration requests the server sends after "initialize" with
// `params` and "initialized".
VList<VJsonValue> registrationsAfterStart(ServerRig &rig, const VByteArray &params)
{
    // The frames written in reply to "initialize" are not looked at. Only what follows
    // "initialized" is returned, so a registration sent too early would be missed by the count and
    // fail the test.
    rig.feed(request("1", "initialize", params));
    return withMethod(rig.feed(notification("initialized", "{}")), u"client/registerCapability"_s);
}

// Copies the root addresses in the code model's order, so folders() can compare them as a list in
// which the order counts.
VList<VByteArray> roots(ServerRig &rig)
{
    VList<VByteArray> result;
    for (const VByteArray &url : rig.root.codeModel()->rootUrls())
        result << url;
    return result;
}

} // namespace

class TestWorkspaceHandlers : public VObject
{
    V_OBJECT(TestWorkspaceHandlers, VObject)
public:
    void capability_data();
    void capability();
    void keepsOtherMembers();
    void registration_data();
    void registration();
    void registrationFailure_data();
    void registrationFailure();
    void folders_data();
    void folders();
    void watchedFiles();

    V_META_BEGIN
    V_SLOT(capability_data)
    V_SLOT(capability)
    V_SLOT(keepsOtherMembers)
    V_SLOT(registration_data)
    V_SLOT(registration)
    V_SLOT(registrationFailure_data)
    V_SLOT(registrationFailure)
    V_SLOT(folders_data)
    V_SLOT(folders)
    V_SLOT(watchedFiles)
    V_META_END
};

void TestWorkspaceHandlers::capability_data()
{
    VTest::addColumn<VByteArray>("params");
    // The "workspace" member of the server's capabilities as compact JSON, or "<undefined>" where
    // the answer must not have that member at all.
    VTest::addColumn<VByteArray>("workspace");

    VTest::newRow("folders supported")
        << VByteArray(R"({"capabilities":{"workspace":{"workspaceFolders":true}}})")
        << VByteArray(R"({"workspaceFolders":{"changeNotifications":true,"supported":true}})");
    VTest::newRow("no workspace") << VByteArray(R"({"capabilities":{}})")
                                  << VByteArray("<undefined>");
    VTest::newRow("folders false")
        << VByteArray(R"({"capabilities":{"workspace":{"workspaceFolders":false}}})")
        << VByteArray("<undefined>");
    // Only the JSON value true turns the capability on; a text is not converted.
    VTest::newRow("folders not a boolean")
        << VByteArray(R"({"capabilities":{"workspace":{"workspaceFolders":"yes"}}})")
        << VByteArray("<undefined>");
}

void TestWorkspaceHandlers::capability()
{
    VFETCH(VByteArray, params);
    VFETCH(VByteArray, workspace);
    ServerRig rig;
    VCOMPARE(rig.root.worspace()->name(), u"Workspace"_s);
    // The lookup by name has to give the very module the root object holds. The cast brings both
    // pointers to the same type for the comparison.
    VCOMPARE(rig.root.server()->moduleByName(u"Workspace"_s),
             static_cast<VLanguageServerModule *>(rig.root.worspace()));
    const VByteArrayList answers = rig.initialize(params);
    // Checked before the first answer is read, and it also rules out extra frames sent along with
    // it.
    VCOMPARE(answers.size(), 1);
    VCOMPARE(compact(json(answers.at(0))[u"result"_s][u"capabilities"_s][u"workspace"_s]),
             workspace);
}

void TestWorkspaceHandlers::keepsOtherMembers()
{
    // The module is called directly, without an "initialize" request, so that the result can be
    // filled beforehand with members the module has to leave alone.
    ServerRig rig;
    VLspSpecification::InitializeParams params;
    params.capabilities.workspace = json(R"({"workspaceFolders":true})").toObject();
    VLspSpecification::InitializeResult result;
    // "fileOperations" stands for what another part has set and must survive. "workspaceFolders"
    // holds a wrong value, 1, which must be replaced and not merely kept because the member
    // exists.
    result.capabilities.workspace =
        json(R"({"fileOperations":{"didRename":{}},"workspaceFolders":1})").toObject();
    rig.root.worspace()->setupCapabilities(params, result);
    VCOMPARE(compact(VJsonValue(*result.capabilities.workspace)),
             VByteArray(R"({"fileOperations":{"didRename":{}},"workspaceFolders":)"
                        R"({"changeNotifications":true,"supported":true}})"));
}

void TestWorkspaceHandlers::registration_data()
{
    VTest::addColumn<VByteArray>("params");
    VTest::addColumn<int>("requests");

    VTest::newRow("dynamic registration allowed") << watchingClient << 1;
    VTest::newRow("not allowed") << VByteArray(
                                        R"({"capabilities":{"workspace":{"didChangeWatchedFiles":)"
                                        R"({"dynamicRegistration":false}}}})")
                                 << 0;
    // The text "true" is not converted to a boolean, so no request may be sent.
    VTest::newRow("allowed as a text is not allowed")
        << VByteArray(R"({"capabilities":{"workspace":{"didChangeWatchedFiles":)"
                      R"({"dynamicRegistration":"true"}}}})")
        << 0;
    // The member is true itself and not an object, so it has no "dynamicRegistration" to read and
    // counts as not allowed.
    VTest::newRow("watched files not an object")
        << VByteArray(R"({"capabilities":{"workspace":{"didChangeWatchedFiles":true}}})") << 0;
    VTest::newRow("no workspace") << VByteArray(R"({"capabilities":{}})") << 0;
}

// After each "initialized" a client that allows it is asked, once, to watch
// the documents, module definitions and type descriptions.
void TestWorkspaceHandlers::registration()
{
    VFETCH(VByteArray, params);
    VFETCH(int, requests);
    ServerRig rig;
    const VList<VJsonValue> sent = registrationsAfterStart(rig, params);
    VCOMPARE(sent.size(), requests);
    // The checks below read the first request and expect another after a second "initialized",
    // which holds only for a client that allows registration.
    if (requests == 0)
        return;
    // The parameters are compared as one compact text, so the id, the patterns and their order are
    // all fixed here. In the protocol the kind is a sum of create 1, change 2 and delete 4, so 7
    // asks for all three.
    VCOMPARE(
        compact(sent.at(0)[u"params"_s]),
        VByteArray(
            R"({"registrations":[{"id":"workspace.didChangeWatchedFiles",)"
            R"("method":"workspace/didChangeWatchedFiles","registerOptions":)"
            R"({"watchers":[{"globPattern":"*.{zel,js,mjs}","kind":7},)"
            R"({"globPattern":"zeldir","kind":7},{"globPattern":"*.zeltypes","kind":7}]}}]})"));
    // A second "initialized" asks again.
    VCOMPARE(withMethod(rig.feed(notification("initialized", "{}")), u"client/registerCapability"_s)
                 .size(),
             1);
}

void TestWorkspaceHandlers::registrationFailure_data()
{
    VTest::addColumn<VByteArray>("error");
    VTest::addColumn<VString>("message");

    // The error code follows the full stop directly, without a space.
    const VString fixed =
        u"Registration of file updates failed, will miss file changes from outside the editor."_s;
    // With an empty message the text ends in the code, "editor.-32601", with no space after it;
    // with a message, one space separates the two.
    VTest::newRow("no message") << VByteArray(R"({"code":-32601,"message":""})")
                                << fixed + u"-32601"_s;
    VTest::newRow("with a message")
        << VByteArray(R"({"code":-32601,"message":"not here"})") << fixed + u"-32601 not here"_s;
    VTest::newRow("positive code")
        << VByteArray(R"({"code":7,"message":"x y"})") << fixed + u"7 x y"_s;
}

// A refused registration becomes a warning in "window/logMessage"; an
// accepted one sends nothing.
void TestWorkspaceHandlers::registrationFailure()
{
    VFETCH(VByteArray, error);
    VFETCH(VString, message);
    ServerRig rig;
    const VList<VJsonValue> sent = registrationsAfterStart(rig, watchingClient);
    VCOMPARE(sent.size(), 1);
    // The server chooses the id of its request, and the answer has to repeat it. It is kept as
    // JSON so that it can be pasted into the answer whatever its type.
    const VByteArray id = compact(sent.at(0)[u"id"_s]);
    // In place before the error is fed, as the warning is expected in the log as well as in the
    // message to the client.
    LspServerTest::MessageLog log;
    const VList<VJsonValue> logged =
        withMethod(rig.feed("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":" + error + "}"),
                   u"window/logMessage"_s);
    VCOMPARE(logged.size(), 1);
    // Type 2 is a warning in the protocol.
    VCOMPARE(logged.at(0)[u"params"_s][u"type"_s].toInt(), 2);
    VCOMPARE(logged.at(0)[u"params"_s][u"message"_s].toString(), message);
    VVERIFY(log.take().contains(u"1 vyr.languageserver.server "_s + message));

    // A second server is used because the registration of the first has already been answered with
    // the error.
    ServerRig accepted;
    accepted.feed(request("1", "initialize", watchingClient));
    const VList<VJsonValue> again = withMethod(accepted.feed(notification("initialized", "{}")),
                                               u"client/registerCapability"_s);
    VCOMPARE(again.size(), 1);
    // The empty list covers all frames, so an accepted registration may cause no log message and
    // no new request either.
    VCOMPARE(accepted.feed("{\"jsonrpc\":\"2.0\",\"id\":" + compact(again.at(0)[u"id"_s]) +
                           ",\"result\":null}"),
             VByteArrayList());
}

void TestWorkspaceHandlers::folders_data()
{
    VTest::addColumn<VByteArray>("event");
    VTest::addColumn<VList<VByteArray>>("expected");

    // Starting from a and b, which folders() sets, a goes and c is added at the end.
    VTest::newRow("one removed, one added")
        << VByteArray(R"({"added":[{"uri":"file:///c","name":"c"}],)"
                      R"("removed":[{"uri":"file:///a","name":"a"}]})")
        << VList<VByteArray>{"file:///b", "file:///c"};
    // Removal comes before addition: a is taken out and then appended, which leaves b, a. In the
    // opposite order the folder would end up removed and only b would remain.
    VTest::newRow("removed and added in one event stays")
        << VByteArray(R"({"added":[{"uri":"file:///a","name":"a"}],)"
                      R"("removed":[{"uri":"file:///a","name":"a"}]})")
        << VList<VByteArray>{"file:///b", "file:///a"};
    VTest::newRow("empty lists change nothing") << VByteArray(R"({"added":[],"removed":[]})")
                                                << VList<VByteArray>{"file:///a", "file:///b"};
}

void TestWorkspaceHandlers::folders()
{
    VFETCH(VByteArray, event);
    VFETCH(VList<VByteArray>, expected);
    ServerRig rig;
    rig.initialize();
    // The roots are set directly after "initialize", so the result does not depend on what that
    // request brought along.
    rig.root.codeModel()->setRootUrls({"file:///a", "file:///b"});
    // A notification gets no answer, so nothing may be written, whatever the event contains.
    VCOMPARE(
        rig.feed(notification("workspace/didChangeWorkspaceFolders", "{\"event\":" + event + "}")),
        VByteArrayList());
    VCOMPARE(roots(rig), expected);
}

// Watched-file events record paths and change no document.
void TestWorkspaceHandlers::watchedFiles()
{
    ServerRig rig;
    rig.initialize();
    rig.feed(didOpen("file:///w/Doc.zel", 1, "Item {}"));
    VVERIFY(rig.settle());
    // Takes out what was written while the document was opened and processed, so that the
    // comparison below concerns the file event alone.
    rig.written.take();
    // In the protocol type 3 means deleted and type 2 changed. The deleted file is the open
    // document, and the changed one was never opened.
    VCOMPARE(rig.feed(notification("workspace/didChangeWatchedFiles",
                                   R"({"changes":[{"uri":"file:///w/Doc.zel","type":3},)"
                                   R"({"uri":"file:///w/Other.zel","type":2}]})")),
             VByteArrayList());
    VVERIFY(rig.settle());
    const ZelLsp::OpenDocument document =
        rig.root.codeModel()->openDocumentByUrl("file:///w/Doc.zel");
    // While a document is open its text comes from the client, so a deletion on disk must neither
    // close it nor empty it. This is checked after settle(), when late effects of the event would
    // show.
    VVERIFY(document.textDocument != nullptr);
    VCOMPARE(document.textDocument->toPlainText(), u"Item {}"_s);
}

VTEST_MAIN(TestWorkspaceHandlers)
