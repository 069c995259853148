/*
 * Drives a zells server process as an editor would and checks what it sends back. The constructor
 * wires the child's standard output into the protocol object and the protocol's output into the
 * child's standard input, and collects published diagnostics in m_diagnosticsHandler.
 * initTestCase() starts the child and completes the initialize handshake, which the later slots
 * rely on. Replies arrive through callbacks, so the tests wait with timeouts on state those
 * callbacks change. The received diagnostics are shared between slots, which is why they are
 * cleared before a document is closed.
 */
#include "zells_server_tests.h"

#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestwait.h"

#include <cstdio>
#include <cstring>

using namespace Vyr::Literals;
using namespace VLspSpecification;

namespace {

using CodeActionResult = std::variant<VList<std::variant<Command, CodeAction>>, std::nullptr_t>;

struct ReplacementData
{
    VString replacement;
    Range range;
};

} // namespace

// Adds up the diagnostics over the stored publications for the URI, not just the latest one: two
// publications of two diagnostics each give 4. Callers compare the sum with zero and clear
// m_received when they need a fresh answer.
int DiagnosticsHandler::numDiagnostics(const VByteArray &uri) const
{
    int count = 0;
    for (const PublishDiagnosticsParams &params : m_received) {
        if (params.uri == uri)
            count += int(params.diagnostics.size());
    }
    return count;
}

// The four numbers must match one diagnostic's range exactly; an overlapping or enclosing range
// does not count. They are compared as the protocol sends them, with lines and characters counted
// from 0.
bool DiagnosticsHandler::contains(const VString &uri, int startLine, int startCharacter,
                                  int endLine, int endCharacter) const
{
    for (const PublishDiagnosticsParams &params : m_received) {
        if (VString::fromUtf8(params.uri) != uri)
            continue;
        for (const Diagnostic &diagnostic : params.diagnostics) {
            const Range &range = diagnostic.range;
            if (range.start.line == startLine && range.start.character == startCharacter &&
                range.end.line == endLine && range.end.character == endCharacter)
                return true;
        }
    }
    return false;
}

// Only wires things up; the process is started in initTestCase(). The handlers capture this and
// run when output arrives, so they may use members that are set further down.
zells_server_tests::zells_server_tests()
    : VZelDataTest("data", DoNotFailOnWarnings, "data"),
      m_protocol([this](const VByteArray &bytes) { m_server.write(bytes); })
{
    connect(&m_server, &VProcess::readyReadStandardOutput, this,
            [this] { m_protocol.receiveData(m_server.readAllStandardOutput()); });
    connect(&m_server, &VProcess::readyReadStandardError, this, [this] {
        const VProcess::ProcessChannel channel = m_server.readChannel();
        // canReadLine() and readLine() work on the current read channel, so it is switched to
        // standard error for the loop and put back afterwards. Without the restore, later reads of
        // the process would stay on the wrong channel.
        m_server.setReadChannel(VProcess::StandardError);
        while (m_server.canReadLine()) {
            const VByteArray line = m_server.readLine();
            std::fwrite(line.constData(), 1, std::strlen(line.constData()), stderr);
        }
        m_server.setReadChannel(channel);
    });
    m_zellsPath = VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zells"_s;
    // The path under the binaries folder is passed as the default, so the ZELLS environment
    // variable replaces it only when it is set.
    m_zellsPath = vEnvironmentVariable("ZELLS", m_zellsPath);
    m_server.setProgram(m_zellsPath);
    m_protocol.registerPublishDiagnosticsNotificationHandler(
        [this](const VByteArray &, const PublishDiagnosticsParams &params) {
            m_diagnosticsHandler.m_received.append(params);
        });
}

zells_server_tests::~zells_server_tests() = default;

// Skips when there is no executable to run. Otherwise the environment has to be set before
// start(), since a running child keeps the one it was started with.
void zells_server_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    if (!VFileInfo::exists(m_zellsPath))
        VSKIP(
            u"zells executable not found (looked for %0)"_s.arg(m_zellsPath).toUtf8().constData());

    m_home = std::make_unique<VTemporaryDir>();
    VProcessEnvironment environment = VProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_home->path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home->path() + u"/config"_s);
    environment.insert(u"XDG_CONFIG_DIRS"_s, m_home->path() + u"/etc"_s);
    m_server.setProcessEnvironment(environment);
    m_server.start(VIODevice::ReadWrite);

    InitializeParams params;
    params.rootUri = VUrl::fromLocalFile(dataDirectory() + u"/default"_s).toString().toUtf8();
    TextDocumentClientCapabilities textDocument;
    textDocument.publishDiagnostics = PublishDiagnosticsClientCapabilities();
    params.capabilities.textDocument = textDocument;
    params.capabilities.workspace =
        VJsonObject{{u"didChangeWatchedFiles"_s, VJsonObject{{u"dynamicRegistration"_s, true}}}};

    // Registered before the initialize request goes out, so a registration that follows the
    // handshake finds its handler. It is answered with a null result because the server sent it as
    // a request, and it is stored because testWorkspace() waits for one.
    m_protocol.registerRegistrationRequestHandler([this](const VByteArray &,
                                                         const RegistrationParams &registration,
                                                         LSPResponse<std::nullptr_t> &&response) {
        m_registrations.append(registration);
        response.sendSuccessfullResponse(nullptr);
    });

    bool didInit = false;
    m_protocol.requestInitialize(
        params,
        [this, &didInit](const InitializeResult &) {
            m_protocol.notifyInitialized(InitializedParams());
            didInit = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    // The callback sets didInit only after it has sent the initialized notification, so passing
    // this wait means both halves of the handshake were done on this side.
    VTRY_COMPARE_WITH_TIMEOUT(didInit, true, 10000);
}

bool zells_server_tests::openMisspelt(const VByteArray &uri, VByteArray *text)
{
    VFile file(testFile("default/Yyy.zel"));
    if (!file.open(VIODevice::ReadOnly))
        return false;
    VByteArray content = file.readAll();
    content.replace("width", "wildth");
    TextDocumentItem item;
    item.uri = uri;
    // The later change in didOpenTextDocument() carries version 2, so the numbers sent for the
    // document rise.
    item.version = 0;
    item.text = content;
    m_protocol.notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
    if (text)
        *text = content;
    return true;
}

void zells_server_tests::didOpenTextDocument()
{
    const VByteArray uri = testFileUrl("default/Yyy.zel").toString().toUtf8();
    VByteArray content;
    VVERIFY(openMisspelt(uri, &content));

    VTRY_VERIFY_WITH_TIMEOUT(m_diagnosticsHandler.numDiagnostics(uri) != 0, 10000);
    VTRY_VERIFY_WITH_TIMEOUT(m_diagnosticsHandler.contains(VString::fromUtf8(uri), 3, 4, 3, 10),
                             10000);

    VList<Diagnostic> diagnostics;
    for (const PublishDiagnosticsParams &params : m_diagnosticsHandler.m_received) {
        if (params.uri == uri)
            diagnostics += params.diagnostics;
    }
    CodeActionParams codeActionParams;
    codeActionParams.textDocument.uri = uri;
    // Splitting on newlines gives one more piece than there are newlines. As lines count from 0,
    // this number is one past the last line, so the requested range reaches the end of the
    // document.
    codeActionParams.range.end.line = int(content.split('\n').size());
    codeActionParams.context.diagnostics = diagnostics;

    bool success = false;
    m_protocol.requestCodeAction(
        codeActionParams,
        [&](const CodeActionResult &result) {
            const auto *actions = std::get_if<VList<std::variant<Command, CodeAction>>>(&result);
            VVERIFY(actions);
            VMap<VString, ReplacementData> expected;
            Range first;
            first.start = {3, 4};
            first.end = {3, 10};
            expected.insert(u"Did you mean \"width\"?"_s, {u"width"_s, first});
            Range second;
            second.start = {3, 12};
            second.end = {3, 15};
            expected.insert(u"Did you mean \"z\"?"_s, {u"z"_s, second});
            // Equal sizes, together with the removal of each matched title below, mean the two
            // fixes must both be present: a title sent twice is no longer in the map the second
            // time and fails.
            VCOMPARE(actions->size(), expected.size());
            for (const std::variant<Command, CodeAction> &entry : *actions) {
                const auto *action = std::get_if<CodeAction>(&entry);
                VVERIFY(action);
                VVERIFY(action->kind);
                VCOMPARE(VString::fromUtf8(*action->kind), u"quickfix"_s);
                VVERIFY(action->edit);
                VVERIFY(action->edit->documentChanges);
                VCOMPARE(action->edit->documentChanges->size(), 1);
                const auto *edit =
                    std::get_if<TextDocumentEdit>(&action->edit->documentChanges->first());
                VVERIFY(edit);
                VCOMPARE(edit->textDocument.uri, uri);
                VVERIFY(std::holds_alternative<int>(edit->textDocument.version));
                VCOMPARE(edit->edits.size(), 1);
                const auto *textEdit = std::get_if<TextEdit>(&edit->edits.first());
                VVERIFY(textEdit);
                const VString title = VString::fromUtf8(action->title);
                if (!expected.contains(title))
                    VFAIL(u"Unexpected fix \"%1\""_s.arg(title).toUtf8().constData());
                const ReplacementData data = expected.value(title);
                VCOMPARE(VString::fromUtf8(textEdit->newText), data.replacement);
                VCOMPARE(textEdit->range.start.line, data.range.start.line);
                VCOMPARE(textEdit->range.start.character, data.range.start.character);
                VCOMPARE(textEdit->range.end.line, data.range.end.line);
                VCOMPARE(textEdit->range.end.character, data.range.end.character);
                expected.remove(title);
            }
            // Reached only after the loop. An error reply is just logged, so it leaves success
            // false and the wait after the request times out.
            success = true;
        },
        [](const ResponseError &error) {
            vWarning() << "CodeAction Error:" << VString::fromUtf8(error.message);
        });
    VTRY_VERIFY_WITH_TIMEOUT(success, 10000);

    // A full-text change (the opened text with the misspelt name shortened)
    // is diagnosed again.
    m_diagnosticsHandler.m_received.clear();
    DidChangeTextDocumentParams change;
    change.textDocument.uri = uri;
    change.textDocument.version = 2;
    TextDocumentContentChangeEvent whole;
    // The replacement is made in a copy, and "wid" is again a name that should be diagnosed, so
    // the wait below has something to see.
    VByteArray changed = content;
    whole.text = changed.replace("wildth", "wid");
    change.contentChanges << whole;
    m_protocol.notifyDidChangeTextDocument(change);
    VTRY_VERIFY_WITH_TIMEOUT(m_diagnosticsHandler.numDiagnostics(uri) != 0, 30000);

    m_diagnosticsHandler.m_received.clear();
    DidCloseTextDocumentParams close;
    close.textDocument.uri = uri;
    m_protocol.notifyDidCloseTextDocument(close);
}

// Needs the registration stored by the handler from initTestCase(). It then sends a file change
// and a folder change, and checks that the server still diagnoses a document opened afterwards.
void zells_server_tests::testWorkspace()
{
    VTRY_VERIFY_WITH_TIMEOUT(!m_registrations.isEmpty(), 10000);
    const VByteArray uri = testFileUrl("default/Zzz.zel").toString().toUtf8();

    DidChangeWatchedFilesParams watched;
    FileEvent event;
    event.uri = uri;
    event.type = 2;
    watched.changes << event;
    m_protocol.notifyDidChangeWatchedFiles(watched);

    WorkspaceFolder folder;
    // Cuts the URI before its last slash, which leaves the folder that holds the document. The
    // same folder is reported as both added and removed.
    folder.uri = uri.left(uri.lastIndexOf('/'));
    folder.name = "default";
    DidChangeWorkspaceFoldersParams folders;
    folders.event.added << folder;
    folders.event.removed << folder;
    m_protocol.notifyDidChangeWorkspaceFolders(folders);

    // Opens the misspelt text of Yyy.zel under the URI of Zzz.zel, so the diagnostics awaited next
    // come from the text sent in the notification.
    VVERIFY(openMisspelt(uri));
    VTRY_VERIFY_WITH_TIMEOUT(m_diagnosticsHandler.numDiagnostics(uri) != 0, 30000);

    m_diagnosticsHandler.m_received.clear();
    DidCloseTextDocumentParams close;
    close.textDocument.uri = uri;
    m_protocol.notifyDidCloseTextDocument(close);
}

// Closing the child's standard input is the only stop signal sent here. The server has to end by
// itself within ten seconds and without crashing.
void zells_server_tests::cleanupTestCase()
{
    m_server.closeWriteChannel();
    VTRY_VERIFY_WITH_TIMEOUT(m_server.state() == VProcess::NotRunning, 10000);
    VCOMPARE(m_server.exitStatus(), VProcess::NormalExit);
}
