#include "zells_cli_tests.h"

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
#include <optional>

using namespace Vyr::Literals;
using namespace VLspSpecification;

namespace {

VList<int> filled(vsizetype count, int value)
{
    return VList<int>(count, value);
}

// Counts, per text of `texts`, the lines that contain it.
void countIn(const VString &line, const VStringList &texts, VList<int> &counts)
{
    for (vsizetype i = 0; i < texts.size(); ++i) {
        if (line.contains(texts.at(i)))
            ++counts[i];
    }
}

// Ends a row's reading of the server's output, however the row ends.
struct RowEnd
{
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
    m_zellsPath = vEnvironmentVariable("ZELLS", m_zellsPath);
    m_server.setProgram(m_zellsPath);
    m_home = std::make_unique<VTemporaryDir>();
}

void zells_cli_tests::startServerImpl()
{
    m_protocol = std::make_unique<VLanguageServerProtocol>(
        [this](const VByteArray &bytes) { m_server.write(bytes); });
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
            m_protocol->notifyInitialized(InitializedParams());
            didInit = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    VTRY_COMPARE_WITH_TIMEOUT(didInit, true, 10000);
}

std::unique_ptr<zells_cli_tests::ServerGuard> zells_cli_tests::startServerRAII()
{
    startServerImpl();
    return std::make_unique<ServerGuard>(this);
}

void zells_cli_tests::stopServerImpl()
{
    m_server.closeWriteChannel();
    m_server.waitForFinished(30000);
    VTRY_VERIFY_WITH_TIMEOUT(m_server.state() == VProcess::NotRunning, 5000);
    VCOMPARE(m_server.exitStatus(), VProcess::NormalExit);
}

VProcessEnvironment zells_cli_tests::isolatedEnvironment() const
{
    VProcessEnvironment processEnvironment = VProcessEnvironment::systemEnvironment();
    processEnvironment.insert(u"HOME"_s, m_home->path());
    processEnvironment.insert(u"XDG_CONFIG_HOME"_s, m_home->path() + u"/config"_s);
    processEnvironment.insert(u"XDG_CONFIG_DIRS"_s, m_home->path() + u"/etc"_s);
    return processEnvironment;
}

void zells_cli_tests::cleanup()
{
    stopServerImpl();
}

void zells_cli_tests::warnings_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<Environment>("environment");
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<ExpectedMessages>("expectedMessages");
    VTest::addColumn<UnexpectedMessages>("unexpectedMessages");
    VTest::addColumn<ExpectedDiagnostics>("expectedDiagnostics");
    VTest::addColumn<UnexpectedDiagnostics>("unexpectedDiagnostics");

    const VString p1 = testFile("ImportPath1");
    const VString p2 = testFile("ImportPath2");
    const VString qd = testFile("ImportPath1/SomeModule/zeldir");
    const VString nx = testFile("ImportPathInexistent");
    const VString d1 = testFile("sourceFolder/ImportFromImportPath1.zel");
    const VString db = testFile("sourceFolder/ImportFromBothPaths.zel");
    const VString dv = testFile("sourceFolder/ImportVyrBrisk.zel");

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

    VTest::newRow("2-build-dirs") << VStringList{bDir, p1, u"-b"_s, p2} << Environment() << d1
                                  << ExpectedMessages{b2} << UnexpectedMessages{ini}
                                  << ExpectedDiagnostics() << UnexpectedDiagnostics{ws};
    VTest::newRow("build-dir-not-dir")
        << VStringList{bDir, qd, u"-b"_s, p2} << Environment() << db << ExpectedMessages{bnd}
        << UnexpectedMessages{ini} << ExpectedDiagnostics{ws} << UnexpectedDiagnostics{wa};
    VTest::newRow("build-dir-not-existing")
        << VStringList{bDir, nx, u"-b"_s, p2} << Environment() << db << ExpectedMessages{bne}
        << UnexpectedMessages{ini} << ExpectedDiagnostics() << UnexpectedDiagnostics();
    VTest::newRow("build-dir-from-environment")
        << VStringList() << Environment{{u"ZELLS_BUILD_DIRS"_s, u"%1%2%3"_s.arg(p1, u":"_s, p2)}}
        << db << ExpectedMessages{be2} << UnexpectedMessages{ini} << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    VTest::newRow("build-dir-from-environment-not-existing")
        << VStringList()
        << Environment{{u"ZELLS_BUILD_DIRS"_s, VStringList{p1, nx, qd}.join(u":"_s)}} << d1
        << ExpectedMessages{bene, bend} << UnexpectedMessages{ini} << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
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
    VTest::newRow("import-paths-ignore-env")
        << VStringList{u"-I"_s, p1} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1} << UnexpectedMessages{ie} << ExpectedDiagnostics{wa}
        << UnexpectedDiagnostics{ws};
    VTest::newRow("2-import-paths-mixed")
        << VStringList{u"-I"_s, p1, u"-E"_s} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1, ie} << UnexpectedMessages() << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    VTest::newRow("2-import-paths-deprecated")
        << VStringList{u"-I"_s, p1, u"-E"_s} << Environment{{u"ZEL2_IMPORT_PATH"_s, p2}} << db
        << ExpectedMessages{i1, ie2} << UnexpectedMessages() << ExpectedDiagnostics()
        << UnexpectedDiagnostics{ws, wa};
    VTest::newRow("bare") << VStringList{u"--bare"_s} << Environment{{u"ZEL_IMPORT_PATH"_s, p2}}
                          << dv << ExpectedMessages() << UnexpectedMessages{ie}
                          << ExpectedDiagnostics{wv} << UnexpectedDiagnostics();
    VTest::newRow("unbare") << VStringList() << Environment{{u"ZEL_IMPORT_PATH"_s, p2}} << dv
                            << ExpectedMessages() << UnexpectedMessages{ie} << ExpectedDiagnostics()
                            << UnexpectedDiagnostics{wv};
}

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

    VTRY_COMPARE_WITH_TIMEOUT(countExpectedMessages, filled(expectedMessages.size(), 1), 500);
    VCOMPARE(countUnexpectedMessages, filled(unexpectedMessages.size(), 0));

    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [&](const VByteArray &, const PublishDiagnosticsParams &params) {
            for (const Diagnostic &diagnostic : params.diagnostics) {
                const VString message = VString::fromUtf8(diagnostic.message);
                countIn(message, expectedDiagnostics, countExpectedDiagnostics);
                countIn(message, unexpectedDiagnostics, countUnexpectedDiagnostics);
            }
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
    VTest::newRow("server debug on")
        << u"vyr.languageserver.server.debug=true"_s << ExpectedMessages{setup, runStatus, text}
        << UnexpectedMessages{update, lint};
    VTest::newRow("every debug on")
        << u"*.debug=true"_s << ExpectedMessages{setup, runStatus, text, update, lint}
        << UnexpectedMessages();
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
    processEnvironment.remove(u"VYR_LOGGING_RULES"_s);
    if (!rules.isNull())
        processEnvironment.insert(u"VYR_LOGGING_RULES"_s, rules);
    m_server.setProcessEnvironment(processEnvironment);
    m_server.setArguments(VStringList());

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
    whole.text = item.text + "// changed\n";
    change.contentChanges << whole;
    m_protocol->notifyDidChangeTextDocument(change);
    VTRY_COMPARE_WITH_TIMEOUT(publishedVersion, std::optional<int>(2), 10000);

    stopServerImpl();
    errors += m_server.readAllStandardError();
    VList<int> countExpected = filled(expectedMessages.size(), 0);
    VList<int> countUnexpected = filled(unexpectedMessages.size(), 0);
    for (const VByteArray &line : errors.split('\n')) {
        const VString text = VString::fromUtf8(line);
        countIn(text, expectedMessages, countExpected);
        countIn(text, unexpectedMessages, countUnexpected);
    }
    for (int &count : countExpected)
        count = std::min(count, 1);
    VCOMPARE(countExpected, filled(expectedMessages.size(), 1));
    VCOMPARE(countUnexpected, filled(unexpectedMessages.size(), 0));
}
