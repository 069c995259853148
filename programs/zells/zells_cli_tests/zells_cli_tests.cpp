/*
 * Runs the zells executable as a child process and talks to it through its standard streams, as an
 * editor does. Most tests first set environment and arguments on the shared m_server and connect a
 * reader where they need standard error, then call startServerRAII(), which starts the process and
 * completes the initialize handshake. After that m_protocol carries requests out, and its handlers
 * store answers in locals that the test waits on. Handlers are registered after the start, because
 * each start makes a new protocol object. stopServerImpl() ends the server by closing its input
 * and checks how it exited; clientGone() runs a process of its own instead.
 */
#include "zells_cli_tests.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vmetaobject.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestwait.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/types.h>

using namespace Vyr::Literals;
using namespace VLspSpecification;

namespace {

// The parentheses matter: filled(3, 0) gives three zeros, whereas braces would make a list of the
// two numbers 3 and 0.
VList<int> filled(vsizetype count, int value)
{
    return VList<int>(count, value);
}

// Counts, per text of `texts`, the lines that contain it.
void countIn(const VString &line, const VStringList &texts, VList<int> &counts)
{
    // A text found twice in one line still counts once. The counts list must already have an entry
    // for each text, as filled() provides.
    for (vsizetype i = 0; i < texts.size(); ++i) {
        if (line.contains(texts.at(i)))
            ++counts[i];
    }
}

// Ends a row's reading of the server's output, however the row ends.
struct RowEnd
{
    // The error readers capture locals of the row by reference, while m_server outlives the row,
    // so they must be cut before those locals die. Standard output is disconnected too, because
    // startServerImpl() connects it again at every start and a leftover connection would read
    // alongside the new one. A row without an error reader passes an empty Connection. Declare
    // this before the server guard: the guard is then destroyed first, while the readers are still
    // connected.
    VProcess *server;
    VMetaObject::Connection errorReader;
    ~RowEnd()
    {
        VObject::disconnect(server, &VProcess::readyReadStandardOutput, nullptr, nullptr);
        VObject::disconnect(errorReader);
    }
};

} // namespace

zells_cli_tests::zells_cli_tests() : VZelDataTest("data", DoNotFailOnWarnings, "data") {}

zells_cli_tests::~zells_cli_tests() = default;

void zells_cli_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    m_zellsPath = VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zells"_s;
    // The installed binary is the default; the ZELLS variable, when set, puts another executable
    // under test.
    m_zellsPath = vEnvironmentVariable("ZELLS", m_zellsPath);
    m_server.setProgram(m_zellsPath);
    // One temporary home serves all tests of the run. It also holds the paths of the documents
    // that some tests make up.
    m_home = std::make_unique<VTemporaryDir>();
}

// Clears what an earlier row may have left, starts the process and returns once the handshake is
// done. A failure in here leaves only this function, so a caller has to ask currentTestFailed()
// before it goes on.
void zells_cli_tests::startServerImpl()
{
    m_endingSignal = 0;
    m_heldOutput.reset();
    // While m_heldOutput has a value, outgoing messages pile up in it instead of reaching the
    // server. cancellation() uses this to send several messages in a single write.
    m_protocol = std::make_unique<VLanguageServerProtocol>([this](const VByteArray &bytes) {
        if (m_heldOutput)
            *m_heldOutput += bytes;
        else
            m_server.write(bytes);
    });
    // Connected before the start so that no early output is missed. The lambda looks m_protocol up
    // at each call and so feeds the current protocol object.
    connect(&m_server, &VProcess::readyReadStandardOutput, this,
            [this] { m_protocol->receiveData(m_server.readAllStandardOutput()); });
    m_server.start(VIODevice::ReadWrite);
    // A server that cannot be started (no executable at the path) fails the
    // row here rather than by the time-out of the initialize wait.
    if (!m_server.waitForStarted(10000)) {
        VFAIL((u"zells could not be started ("_s + m_zellsPath + u"): "_s + m_server.errorString())
                  .toUtf8()
                  .constData());
    }

    InitializeParams params;
    // The workspace root is the "default" folder of the test data, whichever document a test opens
    // later.
    params.rootUri = VUrl::fromLocalFile(dataDirectory() + u"/default"_s).toString().toUtf8();
    TextDocumentClientCapabilities textDocument;
    TypeDefinitionClientCapabilities typeDefinition;
    typeDefinition.dynamicRegistration = false;
    typeDefinition.linkSupport = false;
    textDocument.typeDefinition = typeDefinition;
    textDocument.publishDiagnostics = PublishDiagnosticsClientCapabilities();
    params.capabilities.textDocument = textDocument;

    bool didInit = false;
    m_protocol->requestInitialize(
        params,
        [this, &didInit](const InitializeResult &) {
            // The notification goes out before the flag is set, so when the wait below ends the
            // handshake is complete and documents may be opened.
            m_protocol->notifyInitialized(InitializedParams());
            didInit = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    VTRY_COMPARE_WITH_TIMEOUT(didInit, true, 10000);
}

// The guard is returned even when the start failed, so holding one does not prove that a server is
// running.
std::unique_ptr<zells_cli_tests::ServerGuard> zells_cli_tests::startServerRAII()
{
    startServerImpl();
    return std::make_unique<ServerGuard>(this);
}

// Closing the input is the only request to end that is made here; no shutdown message is sent. It
// can be called again after the same run, as happens when debugLines() has stopped the server and
// cleanup() follows: the process is then no longer running and its exit status can still be read.
void zells_cli_tests::stopServerImpl()
{
    m_server.closeWriteChannel();
    m_server.waitForFinished(30000);
    VTRY_VERIFY_WITH_TIMEOUT(m_server.state() == VProcess::NotRunning, 5000);
    if (m_endingSignal != 0) {
        // Ended by the row's signal, after cleaning up, by that signal.
        VCOMPARE(m_server.exitStatus(), VProcess::CrashExit);
        // For a process ended by a signal the exit code is the signal's number, 15 for SIGTERM.
        // m_endingSignal keeps its value until the next start, so repeated calls judge the same
        // run alike.
        VCOMPARE(m_server.exitCode(), m_endingSignal);
        return;
    }
    VCOMPARE(m_server.exitStatus(), VProcess::NormalExit);
}

// Points the home and configuration folders into m_home, so that settings of the user running the
// tests do not influence the server. All other variables are inherited; a test that depends on one
// must set or remove it itself, as debugLines() does with the logging rules.
VProcessEnvironment zells_cli_tests::isolatedEnvironment() const
{
    VProcessEnvironment processEnvironment = VProcessEnvironment::systemEnvironment();
    processEnvironment.insert(u"HOME"_s, m_home->path());
    processEnvironment.insert(u"XDG_CONFIG_HOME"_s, m_home->path() + u"/config"_s);
    processEnvironment.insert(u"XDG_CONFIG_DIRS"_s, m_home->path() + u"/etc"_s);
    return processEnvironment;
}

// The test framework calls this after each row, failed ones included, so a server still running is
// ended before the next row.
void zells_cli_tests::cleanup()
{
    stopServerImpl();
}

void zells_cli_tests::warnings_data()
{
    // The names here must match those fetched in warnings(), and each row streams its values in
    // this order. Messages are looked for on standard error, diagnostics in what the server
    // publishes for the opened document.
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<Environment>("environment");
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<ExpectedMessages>("expectedMessages");
    VTest::addColumn<UnexpectedMessages>("unexpectedMessages");
    VTest::addColumn<ExpectedDiagnostics>("expectedDiagnostics");
    VTest::addColumn<UnexpectedDiagnostics>("unexpectedDiagnostics");

    // The rows show which folder serves which module: with ImportPath1 alone AnotherModule is
    // reported, with ImportPath2 alone SomeModule is. A warning about one of them therefore tells
    // which folder was not used.
    const VString p1 = testFile("ImportPath1");
    const VString p2 = testFile("ImportPath2");
    // Names an entry inside a module folder that the server must reject as not being a directory.
    const VString qd = testFile("ImportPath1/SomeModule/zeldir");
    const VString nx = testFile("ImportPathInexistent");
    const VString d1 = testFile("sourceFolder/ImportFromImportPath1.zel");
    const VString db = testFile("sourceFolder/ImportFromBothPaths.zel");
    const VString dv = testFile("sourceFolder/ImportVyrBrisk.zel");

    // The server says this when it takes build folders from the settings file, so rows that give
    // them by option or variable list it as unexpected.
    const VString ini = u"Using the build directories found in the .zells.ini file. Your build "
                        u"folder might not be found if no .zells.ini files are present in the "
                        u"root source folder."_s;
    const VString b2 = u"Using build directories passed by -b: \"%1\", \"%2\"."_s.arg(p1, p2);
    const VString b1 = u"Using build directories passed by -b: \"%1\"."_s.arg(p1);
    const VString bnd = u"Argument \"%1\" passed to -b is not a directory."_s.arg(qd);
    const VString bne = u"Argument \"%1\" passed to -b does not exist."_s.arg(nx);
    const VString be2 = u"Using build directories passed from environment variable "
                        u"\"ZELLS_BUILD_DIRS\": \"%1\", \"%2\"."_s.arg(p1, p2);
    const VString bene =
        u"Argument \"%1\" from environment variable \"ZELLS_BUILD_DIRS\" does not exist."_s.arg(nx);
    const VString bend =
        u"Argument \"%1\" from environment variable \"ZELLS_BUILD_DIRS\" is not a directory."_s.arg(
            qd);
    const VString i2 = u"Using import directories passed by -I: \"%1\", \"%2\"."_s.arg(p1, p2);
    const VString i1 = u"Using import directories passed by -I: \"%1\"."_s.arg(p1);
    const VString ie = u"Using import directories passed from environment variable "
                       u"\"ZEL_IMPORT_PATH\": \"%1\"."_s.arg(p2);
    const VString ie2 = u"Using import directories passed from the deprecated environment "
                        u"variable \"ZEL2_IMPORT_PATH\": \"%1\"."_s.arg(p2);
    const VString ws = u"Warnings occurred while importing module \"SomeModule\""_s;
    const VString wa = u"Warnings occurred while importing module \"AnotherModule\""_s;
    const VString wv = u"Warnings occurred while importing module \"VyrBrisk\""_s;
    const VString bDir = u"--build-dir"_s;

    // Uses the long and the short spelling once each; both must end up in one message, in the
    // order given.
    VTest::newRow("2-build-dirs") << VStringList{bDir, p1, u"-b"_s, p2} << Environment() << d1
                                  << ExpectedMessages{b2} << UnexpectedMessages{ini}
                                  << ExpectedDiagnostics() << UnexpectedDiagnostics{ws};
    // The bad argument is reported and dropped, while the good one still counts: SomeModule is
    // missing, AnotherModule is found through the second folder.
    VTest::newRow("build-dir-not-dir")
        << VStringList{bDir, qd, u"-b"_s, p2} << Environment() << db << ExpectedMessages{bnd}
        << UnexpectedMessages{ini} << ExpectedDiagnostics{ws} << UnexpectedDiagnostics{wa};
    // Both diagnostic lists are empty, so this row checks the messages and that something is
    // published, but not which modules were found.
    VTest::newRow("build-dir-not-existing")
        << VStringList{bDir, nx, u"-b"_s, p2} << Environment() << db << ExpectedMessages{bne}
        << UnexpectedMessages{ini} << ExpectedDiagnostics() << UnexpectedDiagnostics();
    VTest::newRow("build-dir-from-environment")
        << VStringList() << Environment{{u"ZELLS_BUILD_DIRS"_s, u"%1%2%3"_s.arg(p1, u":"_s, p2)}}
        << db << ExpectedMessages{be2} << UnexpectedMessages{ini} << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    // One usable folder and two bad ones in a single variable. Each bad entry gets its own
    // message, and the first still serves SomeModule.
    VTest::newRow("build-dir-from-environment-not-existing")
        << VStringList()
        << Environment{{u"ZELLS_BUILD_DIRS"_s, VStringList{p1, nx, qd}.join(u":"_s)}} << d1
        << ExpectedMessages{bene, bend} << UnexpectedMessages{ini} << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    // The option displaces the variable entirely. The second path itself is listed as unexpected,
    // so no line of standard error may mention it, and AnotherModule stays unresolved.
    VTest::newRow("ignore-environment-with-option")
        << VStringList{bDir, p1} << Environment{{u"ZELLS_BUILD_DIRS"_s, p2}} << db
        << ExpectedMessages{b1} << UnexpectedMessages{p2, ini} << ExpectedDiagnostics{wa}
        << UnexpectedDiagnostics{ws};
    VTest::newRow("loadFromConfigFile")
        << VStringList() << Environment() << d1 << ExpectedMessages{ini} << UnexpectedMessages()
        << ExpectedDiagnostics{ws} << UnexpectedDiagnostics();
    VTest::newRow("2-import-paths")
        << VStringList{u"-I"_s, p1, u"-I"_s, p2} << Environment() << db << ExpectedMessages{i2}
        << UnexpectedMessages() << ExpectedDiagnostics() << UnexpectedDiagnostics{ws, wa};
    // Without -E the import variable is ignored even though it is set; the next row adds -E and
    // gets both folders.
    VTest::newRow("import-paths-ignore-env")
        << VStringList{u"-I"_s, p1} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1} << UnexpectedMessages{ie} << ExpectedDiagnostics{wa}
        << UnexpectedDiagnostics{ws};
    VTest::newRow("2-import-paths-mixed")
        << VStringList{u"-I"_s, p1, u"-E"_s} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1, ie} << UnexpectedMessages() << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    // The older variable name works with -E as well, but is announced by a different text.
    VTest::newRow("2-import-paths-deprecated")
        << VStringList{u"-I"_s, p1, u"-E"_s} << Environment{{u"ZEL2_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1, ie2} << UnexpectedMessages() << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    // Import folders given add to the installed modules.
    VTest::newRow("import-paths-keep-installed-modules")
        << VStringList{u"-I"_s, p1} << Environment() << dv << ExpectedMessages{i1}
        << UnexpectedMessages() << ExpectedDiagnostics() << UnexpectedDiagnostics{wv};
    // This row and the next differ only in --bare: with it the installed VyrBrisk module is not
    // found, without it there is no such warning. The variable is set in both and must stay
    // unused, as -E is absent.
    VTest::newRow("bare") << VStringList{u"--bare"_s} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}}
                          << dv << ExpectedMessages() << UnexpectedMessages{ie}
                          << ExpectedDiagnostics{wv} << UnexpectedDiagnostics();
    VTest::newRow("unbare") << VStringList() << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << dv
                            << ExpectedMessages() << UnexpectedMessages{ie} << ExpectedDiagnostics()
                            << UnexpectedDiagnostics{wv};
}

// Checks the start messages first, then opens the row's document and checks the diagnostics
// published for it. An expected text must occur exactly once, so a message printed twice fails the
// row just as a missing one does.
void zells_cli_tests::warnings()
{
    VFETCH(VStringList, args);
    VFETCH(Environment, environment);
    VFETCH(VString, filePath);
    VFETCH(ExpectedMessages, expectedMessages);
    VFETCH(UnexpectedMessages, unexpectedMessages);
    VFETCH(ExpectedDiagnostics, expectedDiagnostics);
    VFETCH(UnexpectedDiagnostics, unexpectedDiagnostics);

    VProcessEnvironment processEnvironment = isolatedEnvironment();
    // The row's variables go in last and so override inherited ones of the same name.
    for (const auto &[name, value] : environment)
        processEnvironment.insert(name, value);
    m_server.setProcessEnvironment(processEnvironment);
    m_server.setArguments(args);

    VList<int> countExpectedMessages = filled(expectedMessages.size(), 0);
    VList<int> countUnexpectedMessages = filled(unexpectedMessages.size(), 0);
    VList<int> countExpectedDiagnostics = filled(expectedDiagnostics.size(), 0);
    VList<int> countUnexpectedDiagnostics = filled(unexpectedDiagnostics.size(), 0);
    bool diagnosticOk = false;

    // Messages are counted per whole line: a line cut between two chunks
    // waits for its end.
    VByteArray pendingError;
    const VMetaObject::Connection errorCounter =
        connect(&m_server, &VProcess::readyReadStandardError, this, [&] {
            pendingError += m_server.readAllStandardError();
            vsizetype end = pendingError.indexOf('\n');
            // One chunk may complete several lines. For "a\nb\nc" the loop counts "a" and "b" and
            // leaves "c" in pendingError until its newline arrives.
            while (end >= 0) {
                const VString line = VString::fromUtf8(pendingError.left(end));
                pendingError.remove(0, end + 1);
                if (!line.isEmpty()) {
                    countIn(line, expectedMessages, countExpectedMessages);
                    countIn(line, unexpectedMessages, countUnexpectedMessages);
                }
                end = pendingError.indexOf('\n');
            }
        });
    const RowEnd rowEnd{&m_server, errorCounter};

    const std::unique_ptr<ServerGuard> guard = startServerRAII();
    if (::VTest::currentTestFailed())
        return;

    // Standard error is a separate stream, so the end of the handshake does not mean that its
    // lines have been read yet; hence a short wait rather than a plain comparison.
    VTRY_COMPARE_WITH_TIMEOUT(countExpectedMessages, filled(expectedMessages.size(), 1), 500);
    // Checked after the expected messages are in, since right after the start a zero would prove
    // little.
    VCOMPARE(countUnexpectedMessages, filled(unexpectedMessages.size(), 0));

    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [&](const VByteArray &, const PublishDiagnosticsParams &params) {
            for (const Diagnostic &diagnostic : params.diagnostics) {
                const VString message = VString::fromUtf8(diagnostic.message);
                countIn(message, expectedDiagnostics, countExpectedDiagnostics);
                countIn(message, unexpectedDiagnostics, countUnexpectedDiagnostics);
            }
            // Set for an empty list too: a document without any finding also answers the wait, and
            // rows expecting no diagnostics depend on that.
            diagnosticOk = true;
        });

    VFile file(filePath);
    VVERIFY(file.open(VIODevice::ReadOnly));
    TextDocumentItem item;
    item.uri = VUrl::fromLocalFile(filePath).toEncoded();
    item.version = 0;
    item.text = file.readAll();
    m_protocol->notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});

    VTRY_VERIFY_WITH_TIMEOUT(diagnosticOk, 3000);
    // The counts add up over all publications received so far, so the same warning published twice
    // would give 2 and fail.
    VCOMPARE(countExpectedDiagnostics, filled(expectedDiagnostics.size(), 1));
    VCOMPARE(countUnexpectedDiagnostics, filled(unexpectedDiagnostics.size(), 0));
}

void zells_cli_tests::debugLines_data()
{
    VTest::addColumn<VString>("rules");
    VTest::addColumn<ExpectedMessages>("expectedMessages");
    VTest::addColumn<UnexpectedMessages>("unexpectedMessages");

    // A warning of the server's category, and debug lines of the server
    // (its run status, the text after a change), the code model and the lint.
    const VString setup = u"Did Setup"_s;
    const VString runStatus = u"runStatus"_s;
    const VString text = u"text is"_s;
    const VString update = u"openNeedUpdate"_s;
    const VString lint = u"has doc, do real lint"_s;

    // A null text leaves the variable unset.
    VTest::newRow("no rules") << VString() << ExpectedMessages{setup}
                              << UnexpectedMessages{runStatus, text, update, lint};
    VTest::newRow("empty rules") << u""_s << ExpectedMessages{setup}
                                 << UnexpectedMessages{runStatus, text, update, lint};
    // The rule names one category, so the debug lines of the code model and the lint have to stay
    // away while those of the server appear.
    VTest::newRow("server debug on")
        << u"vyr.languageserver.server.debug=true"_s << ExpectedMessages{setup, runStatus, text}
        << UnexpectedMessages{update, lint};
    // Turning on debug output leaves warnings as they were, so the setup line is still expected.
    VTest::newRow("every debug on")
        << u"*.debug=true"_s << ExpectedMessages{setup, runStatus, text, update, lint}
        << UnexpectedMessages();
    // The setup line is itself a warning of this category, so this rule leaves none of the
    // looked-for texts.
    VTest::newRow("server warnings off")
        << u"vyr.languageserver.server.warning=false"_s << ExpectedMessages()
        << UnexpectedMessages{setup, runStatus, text, update, lint};
}

// A document opened and changed once, its diagnostics received, the server
// ended: each expected text is on some line of standard error, no line holds
// an unexpected one.
void zells_cli_tests::debugLines()
{
    VFETCH(VString, rules);
    VFETCH(ExpectedMessages, expectedMessages);
    VFETCH(UnexpectedMessages, unexpectedMessages);

    VProcessEnvironment processEnvironment = isolatedEnvironment();
    // Rules inherited from the environment of the test run would change which lines appear, in the
    // row without rules above all.
    processEnvironment.remove(u"VYR_LOGGING_RULES"_s);
    // Asks for null and not for empty, so that a row can also set the variable to an empty text.
    if (!rules.isNull())
        processEnvironment.insert(u"VYR_LOGGING_RULES"_s, rules);
    m_server.setProcessEnvironment(processEnvironment);
    m_server.setArguments(VStringList());

    // The output is gathered whole and searched only after the server has ended, because the
    // looked-for lines are spread over its entire run.
    VByteArray errors;
    const VMetaObject::Connection errorReader =
        connect(&m_server, &VProcess::readyReadStandardError, this,
                [&] { errors += m_server.readAllStandardError(); });
    const RowEnd rowEnd{&m_server, errorReader};

    const std::unique_ptr<ServerGuard> guard = startServerRAII();
    if (::VTest::currentTestFailed())
        return;
    std::optional<int> publishedVersion;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [&](const VByteArray &, const PublishDiagnosticsParams &params) {
            publishedVersion = params.version;
        });

    const VString filePath = testFile("sourceFolder/ImportVyrBrisk.zel");
    VFile file(filePath);
    VVERIFY(file.open(VIODevice::ReadOnly));
    TextDocumentItem item;
    item.uri = VUrl::fromLocalFile(filePath).toEncoded();
    item.version = 1;
    item.text = file.readAll();
    m_protocol->notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
    DidChangeTextDocumentParams change;
    change.textDocument.uri = item.uri;
    change.textDocument.version = 2;
    TextDocumentContentChangeEvent whole;
    // The change carries no range, so its text replaces the whole document.
    whole.text = item.text + "// changed\n";
    change.contentChanges << whole;
    m_protocol->notifyDidChangeTextDocument(change);
    // A publication for version 1 may come first and does not end the wait; only version 2 shows
    // that the change was processed.
    VTRY_COMPARE_WITH_TIMEOUT(publishedVersion, std::optional<int>(2), 10000);

    // Stopped here and not left to cleanup(), so that the last lines are written before counting
    // starts. The read that follows picks up what the reader has not taken yet.
    stopServerImpl();
    errors += m_server.readAllStandardError();
    VList<int> countExpected = filled(expectedMessages.size(), 0);
    VList<int> countUnexpected = filled(unexpectedMessages.size(), 0);
    for (const VByteArray &line : errors.split('\n')) {
        const VString text = VString::fromUtf8(line);
        countIn(text, expectedMessages, countExpected);
        countIn(text, unexpectedMessages, countUnexpected);
    }
    // Debug lines may repeat, so any number of hits counts as one: 7 becomes 1, while 0 stays 0
    // and fails. Unexpected texts are not capped, as they must be 0 anyway.
    for (int &count : countExpected)
        count = std::min(count, 1);
    VCOMPARE(countExpected, filled(expectedMessages.size(), 1));
    VCOMPARE(countUnexpected, filled(unexpectedMessages.size(), 0));
}

void zells_cli_tests::cancellation_data()
{
    VTest::addColumn<bool>("waitsForParse");
    // In the first row the request follows a change whose parse is still to be done; in the second
    // the document has already been parsed and nothing delays the search.
    VTest::newRow("waiting for its parse") << true;
    VTest::newRow("running") << false;
}

// "$/cancelRequest" of a references request on a large document, in the
// same write as the request (and, for the waiting row, as the change the
// request waits for): the request is answered -32800 at once, and a hover
// sent after it is answered as usual.
void zells_cli_tests::cancellation()
{
    VFETCH(bool, waitsForParse);
    m_server.setProcessEnvironment(isolatedEnvironment());
    m_server.setArguments(VStringList());
    const RowEnd rowEnd{&m_server, VMetaObject::Connection()};
    const std::unique_ptr<ServerGuard> guard = startServerRAII();
    if (::VTest::currentTestFailed())
        return;

    // A root property used on every line.
    constexpr int Uses = 5000;
    // The many uses of root.p give the references search enough work that the cancellation can
    // overtake it.
    VByteArray text = "import VyrBrisk\nItem {\n    id: root\n    property int p: 1\n";
    for (int i = 0; i < Uses; ++i)
        text += "    property int q" + VByteArray::number(i) + ": root.p + " +
                VByteArray::number(i) + "\n";
    text += "}\n";
    TextDocumentItem item;
    item.uri = VUrl::fromLocalFile(m_home->path() + u"/Uses.zel"_s).toEncoded();
    item.version = 1;
    item.text = text;
    m_protocol->notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
    if (!waitsForParse) {
        // The first parse done: the request below runs as soon as it is read.
        std::optional<int> opened;
        m_protocol->registerPublishDiagnosticsNotificationHandler(
            [&](const VByteArray &, const PublishDiagnosticsParams &params) {
                opened = params.version;
            });
        VTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 60000);
    }

    // From here until the exchange below the client's messages are only collected.
    m_heldOutput = VByteArray();
    if (waitsForParse) {
        DidChangeTextDocumentParams change;
        change.textDocument.uri = item.uri;
        change.textDocument.version = 2;
        TextDocumentContentChangeEvent whole;
        whole.text = text + "// changed\n";
        change.contentChanges << whole;
        m_protocol->notifyDidChangeTextDocument(change);
    }
    ReferenceParams references;
    references.textDocument.uri = item.uri;
    references.position = Position{3, 18};
    std::optional<int> errorCode;
    bool gotResult = false;
    m_protocol->requestReference(
        references, [&](const auto &) { gotResult = true; },
        [&](const ResponseError &error) { errorCode = error.code; });
    // The id is read straight after the references request; another request in between would make
    // this cancel the wrong one.
    m_protocol->notifyCancel(CancelParams{int(m_protocol->typedRpc()->lastRequestId.load())});
    // Takes the collected bytes and ends the holding in one step, so that the hover request later
    // goes directly to the server.
    const VByteArray held = *std::exchange(m_heldOutput, std::nullopt);
    m_server.write(held);
    // A regular result ends the wait too, so a cancellation that came to nothing fails on the next
    // line instead of after a minute.
    VTRY_VERIFY_WITH_TIMEOUT(errorCode.has_value() || gotResult, 60000);
    VVERIFY(!gotResult);
    VCOMPARE(*errorCode, -32800);

    // Shows that the cancelled request has not blocked the server. Only a result sets the flag, so
    // an error answer would let this wait run out.
    HoverParams hover;
    hover.textDocument.uri = item.uri;
    hover.position = Position{3, 18};
    bool hovered = false;
    m_protocol->requestHover(hover, [&](const auto &) { hovered = true; });
    VTRY_VERIFY_WITH_TIMEOUT(hovered, 60000);
}

void zells_cli_tests::endingSignals_data()
{
    VTest::addColumn<int>("signal");
    VTest::newRow("SIGTERM") << SIGTERM;
    VTest::newRow("SIGINT") << SIGINT;
    VTest::newRow("SIGHUP") << SIGHUP;
}

// An editor ends its server with a signal: the server removes its private
// temporary folder and then ends by that signal.
void zells_cli_tests::endingSignals()
{
    VFETCH(int, signal);
    const VTemporaryDir temporary;
    VVERIFY(temporary.isValid());
    VProcessEnvironment processEnvironment = isolatedEnvironment();
    // With a temporary folder of its own for the server, anything found in there comes from this
    // run. Hidden entries are listed as well, so leftovers of that kind would show.
    processEnvironment.insert(u"TMPDIR"_s, temporary.path());
    m_server.setProcessEnvironment(processEnvironment);
    m_server.setArguments(VStringList());
    const VDir folder(temporary.path());
    const auto entries = [&folder] {
        return folder.entryList(VDir::AllEntries | VDir::NoDotAndDotDot | VDir::Hidden);
    };

    const std::unique_ptr<ServerGuard> guard = startServerRAII();
    if (::VTest::currentTestFailed())
        return;
    // The folder of the help collection, made at the start.
    VTRY_COMPARE_WITH_TIMEOUT(entries().size(), vsizetype(1), 5000);
    // Confirms that the server's folder really exists before the signal; otherwise the empty
    // listing at the end would prove nothing.
    VVERIFY(entries().first().startsWith(u"zells-"_s));

    // Set before the signal is sent, so that stopServerImpl() expects an end by signal even if a
    // check below leaves the row early.
    m_endingSignal = signal;
    VCOMPARE(::kill(pid_t(m_server.processId()), signal), 0);
    VVERIFY(m_server.waitForFinished(20000));
    VCOMPARE(m_server.exitStatus(), VProcess::CrashExit);
    VCOMPARE(m_server.exitCode(), signal);
    // The process has ended by now, so nothing can remove the folder later: it must have been gone
    // before the signal took effect.
    VCOMPARE(entries(), VStringList());
}

// A client that stops reading while lints are published: the server finds
// its output gone where it sends (on the threads that publish) and ends its
// input on the main thread. Run with ZELLS naming the thread-sanitizer
// build's zells, the sanitizer reports nothing on that path.
void zells_cli_tests::clientGone()
{
    // A separate process object, because the program started here is a shell with a pipeline and
    // not zells itself.
    VProcess server;
    server.setProcessEnvironment(isolatedEnvironment());
    // The server and its reader in a group of their own, ended together
    // should the server not end.
    server.setOwnProcessGroup(true);
    // Standard output goes to a reader that takes the first bytes and leaves.
    server.setProgram(u"/bin/sh"_s);
    // The first argument after the command text becomes $0 in the shell, and the quotes around it
    // keep a path with spaces in one piece. Once head has taken its 64 bytes and left, writing to
    // the pipe fails for the server.
    server.setArguments({u"-c"_s, u"\"$0\" | head -c 64 > /dev/null"_s, m_zellsPath});
    VLanguageServerProtocol protocol([&server](const VByteArray &bytes) { server.write(bytes); });
    server.start(VIODevice::ReadWrite);
    VVERIFY(server.waitForStarted(10000));

    InitializeParams params;
    params.rootUri = VUrl::fromLocalFile(m_home->path()).toString().toUtf8();
    params.capabilities.textDocument = TextDocumentClientCapabilities();
    params.capabilities.textDocument->publishDiagnostics = PublishDiagnosticsClientCapabilities();
    protocol.requestInitialize(
        params, [](const InitializeResult &) {}, &ProtocolBase::defaultResponseErrorHandler);
    // Sent without waiting for the initialize answer: the server's output goes to head, so this
    // client never receives one.
    protocol.notifyInitialized(InitializedParams());
    // Documents the lint has something to say about, changed again and
    // again: diagnostics are published while the input is read.
    VList<VByteArray> uris;
    for (int i = 0; i < 4; ++i) {
        TextDocumentItem item;
        item.uri = VUrl::fromLocalFile(m_home->path() + u"/Doc%1.zel"_s.arg(i)).toEncoded();
        item.version = 1;
        // The misspelled property name gives the lint a finding in every version of the document.
        item.text = "import VyrBrisk\nItem {\n    wildth: 1\n}\n";
        protocol.notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
        uris.append(item.uri);
    }
    // Starts at 2 because the documents were opened as version 1. The round serves as version and
    // as property value, so each change has a new text, and the loop stops early once the server
    // has gone.
    for (int round = 2; round < 400 && server.state() != VProcess::NotRunning; ++round) {
        for (const VByteArray &uri : uris) {
            DidChangeTextDocumentParams change;
            change.textDocument.uri = uri;
            change.textDocument.version = round;
            TextDocumentContentChangeEvent whole;
            whole.text =
                "import VyrBrisk\nItem {\n    wildth: " + VByteArray::number(round) + "\n}\n";
            change.contentChanges << whole;
            protocol.notifyDidChangeTextDocument(change);
        }
        // Paces the rounds and returns early when the process ends. The 398 possible rounds wait
        // for about ten seconds at most.
        server.waitForFinished(25);
    }
    // The state is asked first, because waiting for a process that has already ended reports
    // false.
    const bool ended = server.state() == VProcess::NotRunning || server.waitForFinished(20000);
    if (!ended) {
        // Killing the shell alone could leave zells running, so the whole group is ended, and only
        // then is the failure reported.
        server.killProcessGroup();
        server.waitForFinished(5000);
    }
    VVERIFY2(ended, "the server did not end when its client stopped reading");
    const VByteArray errors = server.readAllStandardError();
    // The collected output is the failure message, so a report of the sanitizer can be read in the
    // test log.
    VVERIFY2(!errors.contains("ThreadSanitizer"), errors.constData());
}

// An editor closes a document and opens it again at version 1: the close
// clears the document's diagnostics, and the reopened document is linted
// afresh although its versions start again below the ones linted before.
void zells_cli_tests::closeAndReopen()
{
    m_server.setProcessEnvironment(isolatedEnvironment());
    m_server.setArguments(VStringList());
    const RowEnd rowEnd{&m_server, VMetaObject::Connection()};
    const std::unique_ptr<ServerGuard> guard = startServerRAII();
    if (::VTest::currentTestFailed())
        return;

    VList<PublishDiagnosticsParams> published;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [&](const VByteArray &, const PublishDiagnosticsParams &params) { published << params; });
    TextDocumentItem item;
    item.uri = VUrl::fromLocalFile(m_home->path() + u"/Reopened.zel"_s).toEncoded();
    item.text = "import VyrBrisk\nItem {\n    wildth: 1\n}\n";
    // Searches from the end and so finds the newest publication for the document, or null if there
    // is none yet. The pointer leads into the list, which grows as messages arrive, so it is
    // fetched anew for each use and not kept.
    const auto lastFor = [&](const VByteArray &uri) -> const PublishDiagnosticsParams * {
        for (vsizetype i = published.size() - 1; i >= 0; --i) {
            if (published.at(i).uri == uri)
                return &published.at(i);
        }
        return nullptr;
    };
    // Versions 1 to 3, each linted in turn: the client has seen version 3.
    for (int version = 1; version <= 3; ++version) {
        if (version == 1) {
            item.version = 1;
            m_protocol->notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
        } else {
            DidChangeTextDocumentParams change;
            change.textDocument.uri = item.uri;
            change.textDocument.version = version;
            TextDocumentContentChangeEvent whole;
            // Built from the first text each time, so version 3 ends in "// 3" alone and the line
            // of the finding does not move.
            whole.text = item.text + "// " + VByteArray::number(version) + "\n";
            change.contentChanges << whole;
            m_protocol->notifyDidChangeTextDocument(change);
        }
        // Waiting for each version in turn makes sure that version 3 has been linted before the
        // document is closed.
        VTRY_VERIFY_WITH_TIMEOUT(lastFor(item.uri) && lastFor(item.uri)->version == version, 60000);
        // There must be findings now, or the empty list after the close would show nothing.
        VVERIFY(!lastFor(item.uri)->diagnostics.isEmpty());
    }

    DidCloseTextDocumentParams close;
    close.textDocument.uri = item.uri;
    m_protocol->notifyDidCloseTextDocument(close);
    VTRY_VERIFY_WITH_TIMEOUT(lastFor(item.uri) && lastFor(item.uri)->diagnostics.isEmpty(), 60000);

    item.version = 1;
    m_protocol->notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
    // Only the newest publication is looked at, so the one for version 1 from the first opening,
    // further back in the list, does not satisfy this wait.
    VTRY_VERIFY_WITH_TIMEOUT(lastFor(item.uri) && lastFor(item.uri)->version == 1, 60000);
    VCOMPARE(lastFor(item.uri)->diagnostics.size(), 1);
    // Lines count from zero, so 2 is the third line, the one with the misspelled property.
    VCOMPARE(lastFor(item.uri)->diagnostics.first().range.start.line, 2);
}
