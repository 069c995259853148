/*
 * Starts a zells language server as a child process, talks to it over its standard streams and
 * checks its answers to completion, definition, usage and rename requests. init() starts a new
 * server and protocol object for a row and completes the handshake; cleanup() closes the row's
 * documents, shuts the server down and checks how it ended. In between, a test opens a document,
 * sends a request whose handler does the checking, and waits until a shared flag tells that the
 * answer was handled. The _data() functions supply the rows, some with 0-based positions and some
 * with 1-based ones that the test function lowers by one.
 */
#include "zells_feature_tests.h"

#include "featuretestsupport.h"

#include "zells/analysis/vzellsrecords.h"
#include "zells/analysis/vzellsutils.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestdata.h"
#include "vyr/test/vtestwait.h"

#include <variant>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using namespace FeatureTest;

namespace {

// How many lines of the server's standard error a failed run shows.
constexpr vsizetype errorTailLines = 40;

// The kind is optional and comes as a loosely typed value, so both its presence and its being a
// number are tested before toInt(). A kind sent as a string, for instance, ends up as -1 just like
// a missing one.
int kindNumber(const CompletionItem &item)
{
    // An item without a kind takes no per-kind rule and matches no kind.
    if (!item.kind || !item.kind->isDouble())
        return -1;
    return item.kind->toInt();
}

// Used for failure messages. A number that is no enumerator, such as the -1 from kindNumber(), has
// no key; the result is then a null string and the message shows empty quotes.
VString kindName(int kind)
{
    const char *key = vMetaEnumOf<CompletionItemKind>()->valueToKey(kind);
    return key ? VString::fromLatin1(key) : VString();
}

// A set of the labels seen so far for one kind of item.
class DuplicateTracker
{
public:
    // Whether the label was seen before; it is recorded either way.
    bool hasSeen(const VByteArray &label)
    {
        if (m_seen.contains(label))
            return true;
        m_seen.insert(label);
        return false;
    }

private:
    VSet<VByteArray> m_seen;
};

Location locationFrom(VByteArray fileUri, const VString &code, unsigned int startLine,
                      unsigned int startCharacter, unsigned int length)
{
    Location location;
    location.uri = VZelLSUtils::zelUrlToLspUri(fileUri);
    location.range = rangeFrom(code, startLine, startCharacter, length);
    return location;
}

// The order counts: the same locations in another order are not equal, so expected lists must be
// written in the order the server reports them. Comparing the sizes first keeps b[i] in range.
bool locationListsAreEqual(const VList<Location> &a, const VList<Location> &b)
{
    if (a.size() != b.size())
        return false;
    for (vsizetype i = 0; i < a.size(); ++i) {
        if (a[i].uri != b[i].uri || a[i].range != b[i].range)
            return false;
    }
    return true;
}

// Two variants are equal only when they hold the same alternative, so a null version equals
// another null but differs from version 0.
bool versionsEqual(const std::variant<int, std::nullptr_t> &a,
                   const std::variant<int, std::nullptr_t> &b)
{
    return a == b;
}

} // namespace

Range rangeFrom(const VString &code, unsigned startLine, unsigned startCharacter, unsigned length)
{
    Range range;
    range.start.line = int(startLine) - 1;
    range.start.character = int(startCharacter) - 1;
    const vsizetype endOffset =
        VZelLSUtils::textOffsetFrom(code, range.start.line, range.start.character) + length;
    const VZelLSUtils::RowAndColumn end = VZelLSUtils::textRowAndColumnFrom(code, endOffset);
    range.end.line = end.row;
    range.end.character = end.column;
    return range;
}

// The start fields come first, so comparing two tuples goes by start line, then start character,
// and looks at the end only when the starts are equal.
std::tuple<int, int, int, int> rangeAsTuple(const Range &range)
{
    return {range.start.line, range.start.character, range.end.line, range.end.character};
}

zells_feature_tests::zells_feature_tests() : VZelDataTest("data", DoNotFailOnWarnings, "data")
{
    // The ZELLS environment variable picks the server under test; without it, the one in the
    // library's binaries folder is taken. initTestCase() looks for exactly this path.
    m_serverPath =
        vEnvironmentVariable("ZELLS", VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zells"_s);
    // Set in this process's own environment, which the server inherits when init() starts it, so
    // it has to happen before the first start. The extra debug output is what makes the steady
    // draining of standard error necessary.
    vputenv("VYR_LOGGING_RULES", "*.debug=true;*.warning=true");
    m_server.setProgram(m_serverPath);
}

zells_feature_tests::~zells_feature_tests()
{
    // A server left running by an interrupted run goes with the test.
    if (m_server.state() != VProcess::NotRunning) {
        m_server.kill();
        // kill() does not wait for the process to go, so it gets up to five seconds to end before
        // m_server is destroyed.
        m_server.waitForFinished(5000);
    }
}

void zells_feature_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    // Without an executable there is nothing to test, so this is reported as a skip that names the
    // path, not as a failure.
    if (!VFileInfo::exists(m_serverPath))
        VSKIP(VString::fromUtf8("zells executable not found (looked for %0)")
                  .replace(u"%0"_s, m_serverPath)
                  .toUtf8()
                  .constData());
}

void zells_feature_tests::init()
{
    VZelDataTest::init();
    // Both buffers belong to one server run. Left uncleared, a failure in this row could show
    // lines written by the previous row's server.
    m_serverErrorTail.clear();
    m_serverErrorPartial.clear();
    // Each server gets its own protocol object, so half-received data and unanswered requests of
    // the previous run are not carried over. Outgoing bytes go to the server's standard input; the
    // way back is the receiveData() call below.
    m_protocol = std::make_unique<VLanguageServerProtocol>(
        [this](const VByteArray &bytes) { m_server.write(bytes); });
    // m_server lives through all rows while m_protocol is replaced in each, so the signals are
    // connected once. The handler looks m_protocol up at each call and thereby feeds the current
    // object, not the one that existed when the connection was made.
    if (!m_outputConnected) {
        connect(&m_server, &VProcess::readyReadStandardOutput, this, [this] {
            const VByteArray bytes = m_server.readAllStandardOutput();
            if (m_protocol)
                m_protocol->receiveData(bytes);
        });
        // Every debug message of the server is logged: standard error is
        // drained as it comes, or a full pipe would stop the server.
        connect(&m_server, &VProcess::readyReadStandardError, this,
                &zells_feature_tests::readServerErrors);
        m_outputConnected = true;
    }
    // start() returns before the process is up. No separate wait is needed, because the wait for
    // the "initialize" answer at the end of this function covers the start as well.
    m_server.start(VIODevice::ReadWrite);

    InitializeParams params;
    params.rootUri = VUrl::fromLocalFile(dataDirectory() + u"/default"_s).toString().toUtf8();
    TextDocumentClientCapabilities textDocument;
    TypeDefinitionClientCapabilities typeDefinition;
    typeDefinition.dynamicRegistration = false;
    // Tells the server that this client does not take LocationLink answers. goToTypeDefinition()
    // relies on it: it accepts a list of plain locations and fails on the other forms.
    typeDefinition.linkSupport = false;
    textDocument.typeDefinition = typeDefinition;
    PublishDiagnosticsClientCapabilities diagnostics;
    diagnostics.versionSupport = true;
    textDocument.publishDiagnostics = diagnostics;
    params.capabilities.textDocument = textDocument;

    // Shared with the handler: an answer after the wait finds it alive.
    const SharedFlag didInit = newFlag();
    // The handler is called by the protocol object itself, so the plain pointer is valid whenever
    // it runs.
    VLanguageServerProtocol *protocol = m_protocol.get();
    m_protocol->requestInitialize(
        params,
        [protocol, didInit](const InitializeResult &) {
            // The protocol wants "initialized" after the answer to "initialize" and before other
            // requests. It is sent before the flag is set, so a test function that starts after
            // the wait can send its requests right away.
            protocol->notifyInitialized(InitializedParams());
            *didInit = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    VTRY_COMPARE_WITH_TIMEOUT(*didInit, true, 10000);
}

// The order matters: close the documents, ask for "shutdown", wait for its answer, send "exit",
// then make sure the process is gone. The checks come last because a failed check returns from the
// function at once, and any step after it would be left out, leaving a server behind for the next
// row.
void zells_feature_tests::cleanup()
{
    for (const VByteArray &uri : std::as_const(m_urisToClose)) {
        DidCloseTextDocumentParams params;
        params.textDocument.uri = uri;
        m_protocol->notifyDidCloseTextDocument(params);
    }
    // The next row has to start with an empty list, or it would close documents its own server
    // never opened. fixtureHelpers() also counts on this.
    m_urisToClose.clear();
    // "exit" once "shutdown" is answered: the answers of the row's requests
    // come from the modules' threads, and the server may still count one of
    // them in progress when "shutdown" arrives.
    const SharedFlag shutDown = newFlag();
    m_protocol->requestShutdown(
        nullptr, [shutDown] { *shutDown = true; }, &ProtocolBase::defaultResponseErrorHandler);
    // Not a check: a skipped or failed row ends its server as well.
    for (int waited = 0; !*shutDown && waited < 30000; waited += 10)
        VTest::vWait(10);
    // Sent even when the wait above ran out after 30 seconds, so a server that did not answer
    // "shutdown" is still told to end.
    m_protocol->notifyExit(nullptr);

    // The result is only kept here. It is checked further down, once a lingering process has been
    // killed and the error report is in place.
    const bool finished = m_server.waitForFinished(30000);
    if (!finished) {
        // A server that stays after "exit" must not outlive its run.
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // Set up ahead of the checks so that it runs on every way out, including the early return of a
    // failed check. It therefore reports for failures of the test function and of cleanup() alike.
    // The extra read fetches output that arrived after the last signal was handled.
    const auto reportErrors = vScopeGuard([this] {
        readServerErrors();
        if (!VTest::currentTestFailed() || m_serverErrorTail.isEmpty())
            return;
        vInfo().noquote() << "Last lines of the server's standard error:\n" +
                                 m_serverErrorTail.join(u"\n"_s);
    });
    VVERIFY2(finished, "the server did not end after \"exit\"");
    VTRY_COMPARE_WITH_TIMEOUT(m_server.state(), VProcess::NotRunning, 5000);
    VCOMPARE(m_server.exitStatus(), VProcess::NormalExit);
    // A clean end: "exit" after "shutdown" gives 0, and a sanitizer report
    // ends the process normally but with another code.
    VCOMPARE(m_server.exitCode(), 0);
}

// Cuts standard error into lines. A chunk can stop in the middle of a line, so whatever follows
// the last newline stays in m_serverErrorPartial for the next call: "ab\ncd" adds "ab" to the tail
// and keeps "cd", and a following "e\n" completes it to "cde".
void zells_feature_tests::readServerErrors()
{
    m_serverErrorPartial += m_server.readAllStandardError();
    vsizetype start = 0;
    for (vsizetype end = m_serverErrorPartial.indexOf('\n'); end >= 0;
         end = m_serverErrorPartial.indexOf('\n', start)) {
        // Decoding waits until the line is complete, so a UTF-8 character split between two chunks
        // is joined again before it is converted.
        m_serverErrorTail.append(VString::fromUtf8(m_serverErrorPartial.mid(start, end - start)));
        start = end + 1;
    }
    // start is just past the last newline found, or 0 if there was none, in which case nothing is
    // removed and the partial line keeps growing.
    m_serverErrorPartial.remove(0, start);
    // Drops the oldest lines: with 45 lines held and a limit of 40, the first 5 go. This keeps
    // memory bounded however much the server logs.
    if (m_serverErrorTail.size() > errorTailLines)
        m_serverErrorTail.remove(0, m_serverErrorTail.size() - errorTailLines);
}

// Gives back the encoded URI under which the server now knows the document; later requests must
// use the same one. If the file can't be read, the result is empty and the server hears nothing
// about it.
std::optional<VByteArray> zells_feature_tests::openFileFromAbsolutePath(const VString &filePath)
{
    VFile file(filePath);
    if (!file.open(VIODeviceBase::ReadOnly))
        return std::nullopt;
    const VByteArray uri = VUrl::fromLocalFile(filePath).toEncoded();

    DidOpenTextDocumentParams params;
    params.textDocument.uri = uri;
    // Later changes must carry a higher version than this one; the tests that edit a document send
    // 2.
    params.textDocument.version = 0;
    // The server works on the text sent here, not on the file, which is why tests can go on to
    // edit a document without touching the test data.
    params.textDocument.text = file.readAll();
    m_protocol->notifyDidOpenTextDocument(params);
    m_urisToClose.append(uri);
    return uri;
}

std::optional<VByteArray> zells_feature_tests::openFile(const VString &filePath)
{
    return openFileFromAbsolutePath(testFile(filePath));
}

// Accepts and drops the diagnostics that the server publishes unasked for open documents. The
// handler belongs to the current protocol object, so it has to be installed again in each row, and
// before the document is opened.
void zells_feature_tests::ignoreDiagnostics()
{
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [](const VByteArray &, const PublishDiagnosticsParams &) {});
}

// Names the "buildDir" test folder as the build folder for the given URI. The message is an
// extension, not part of the standard protocol, and goes through the generic RPC object. Being a
// notification it gets no answer, so callers rely on the order of messages: what they send next is
// handled with the folder known.
void zells_feature_tests::sendBuildDirectory(const VByteArray &uri)
{
    UriToBuildDirs entry;
    entry.baseUri = uri;
    entry.buildDirs.append(testFile("buildDir").toUtf8());
    Notifications::AddBuildDirsParams params;
    params.buildDirsToSet.append(entry);
    m_protocol->typedRpc()->sendNotification("$/addBuildDirs", params);
}

// Line and character are 0-based and go out unchanged. Each expected label must be present with a
// kind listed for it; a label may be listed several times to allow several kinds. A label in
// notExpected must be absent whatever its kind. The checks run inside the answer's handler, where
// a failure leaves just the handler, so a caller that wants to stop has to ask for the failure
// itself.
void zells_feature_tests::checkCompletions(const VByteArray &uri, int line, int character,
                                           ExpectedCompletions expected, VStringList notExpected)
{
    CompletionParams params;
    params.textDocument.uri = uri;
    params.position.line = line;
    params.position.character = character;

    const SharedFlag didFinish = newFlag();
    // The handler holds copies of the flag and the lists. If the wait below times out, this
    // function has returned by the time a late answer comes, and references to its arguments would
    // dangle.
    m_protocol->requestCompletion(
        params,
        [didFinish, expected, notExpected](
            const std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t> &result) {
            // Nothing else in the handler sets the flag, so this guard is what ends the wait, on
            // an early return from a failed check too.
            const auto guard = finishedGuard(didFinish);
            // A list with its items is checked like a plain list of items;
            // no answer at all is no completion.
            VVERIFY2(!std::holds_alternative<std::nullptr_t>(result), "null completion answer");
            // Both branches are const lvalues of the same type, so the reference is bound to the
            // list inside the answer and nothing is copied.
            const VList<CompletionItem> &items = std::holds_alternative<CompletionList>(result)
                                                     ? std::get<CompletionList>(result).items
                                                     : std::get<VList<CompletionItem>>(result);

            // One tracker per kind: the same label may come once as a class and once as a
            // property, but not twice as a property. Other kinds, such as methods and
            // constructors, are not tracked and may repeat.
            DuplicateTracker modulesTracker;
            DuplicateTracker keywordsTracker;
            DuplicateTracker classesTracker;
            DuplicateTracker fieldsTracker;
            DuplicateTracker propertiesTracker;
            VSet<VString> labels;
            for (const CompletionItem &c : items) {
                switch (kindNumber(c)) {
                case int(CompletionItemKind::Module):
                    VVERIFY2(!modulesTracker.hasSeen(c.label),
                             ("Duplicate module: " + c.label).constData());
                    break;
                case int(CompletionItemKind::Keyword):
                    VVERIFY2(!keywordsTracker.hasSeen(c.label),
                             ("Duplicate keyword: " + c.label).constData());
                    break;
                case int(CompletionItemKind::Class):
                    VVERIFY2(!classesTracker.hasSeen(c.label),
                             ("Duplicate class: " + c.label).constData());
                    break;
                case int(CompletionItemKind::Field):
                    VVERIFY2(!fieldsTracker.hasSeen(c.label),
                             ("Duplicate field: " + c.label).constData());
                    break;
                case int(CompletionItemKind::Property):
                    VVERIFY2(!propertiesTracker.hasSeen(c.label),
                             ("Duplicate property: " + c.label).constData());
                    break;
                default:
                    break;
                }
                // Labels of all kinds fall together here. This set answers whether a label is
                // present at all; the kind is checked per item below.
                labels.insert(VString::fromUtf8(c.label));
            }

            for (const ExpectedCompletion &exp : expected) {
                VStringList all;
                for (const VString &label : labels)
                    all.append(label);
                VVERIFY2(labels.contains(exp.first), VString::fromUtf8("no %1 in %2")
                                                         .arg(exp.first, all.join(u", "_s))
                                                         .toUtf8()
                                                         .constData());
                // Every item with an expected label has to carry an allowed kind, not just one of
                // them. If "Rectangle" is expected as a constructor and the answer also has a
                // "Rectangle" of kind Class, the check fails although the constructor is there.
                for (const CompletionItem &c : items) {
                    const VString label = VString::fromUtf8(c.label);
                    bool concerned = false;
                    bool hasCorrectKind = false;
                    for (const ExpectedCompletion &pair : expected) {
                        if (pair.first != label)
                            continue;
                        concerned = true;
                        if (kindNumber(c) == int(pair.second))
                            hasCorrectKind = true;
                    }
                    if (!concerned)
                        continue;
                    VVERIFY2(hasCorrectKind,
                             VString::fromUtf8("Completion item '%1' has wrong kind '%2'")
                                 .arg(label, kindName(kindNumber(c)))
                                 .toUtf8()
                                 .constData());
                }
            }
            for (const VString &nexp : notExpected) {
                VVERIFY2(!labels.contains(nexp),
                         VString::fromUtf8("found unexpected completion  %1")
                             .arg(nexp)
                             .toUtf8()
                             .constData());
            }
        },
        failingErrorHandler(didFinish, "error computing the completion"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 30000);
}

// Each triple holds the documentation, the detail and the label, in this order. Line and character
// are 0-based, as function_documentations() passes them on without change.
void zells_feature_tests::function_documentations_data()
{
    using Triple = std::tuple<VString, VString, VString>;
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("lineNr");
    VTest::addColumn<int>("character");
    VTest::addColumn<VList<Triple>>("expectedDocs");

    VTest::newRow("longfunction")
        << u"completions/Yyy.zel"_s << 5 << 14
        << VList<Triple>{
               {u"lala()"_s, u"returns void"_s, u"lala"_s},
               {u"longfunction(a, b, c = \"c\", d = \"d\")"_s, u"returns string"_s,
                u"longfunction"_s},
               {u"// documentedFunction: is documented\n// returns 'Good'\n"
                u"documentedFunction(arg1, arg2 = \"Vyr\")"_s,
                u"returns string"_s, u"documentedFunction"_s},
           };
}

void zells_feature_tests::function_documentations()
{
    using Triple = std::tuple<VString, VString, VString>;
    VFETCH(VString, filePath);
    VFETCH(int, lineNr);
    VFETCH(int, character);
    VFETCH(VList<Triple>, expectedDocs);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    CompletionParams params;
    params.textDocument.uri = *uri;
    params.position.line = lineNr;
    params.position.character = character;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestCompletion(
        params,
        [didFinish, expectedDocs](
            const std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t> &result) {
            // The flag is set only when every check passed. Another form of
            // answer fails the run here, which ends the wait at once.
            VVERIFY2(std::holds_alternative<VList<CompletionItem>>(result),
                     std::holds_alternative<CompletionList>(result)
                         ? "the completion answer is a CompletionList, not a list of items"
                         : "the completion answer is null, not a list of items");
            const VList<CompletionItem> &items = std::get<VList<CompletionItem>>(result);
            const auto isMethod = [](const CompletionItem &c) {
                return kindNumber(c) == int(CompletionItemKind::Method);
            };
            // The first pass settles presence: each expected label must be there as a method. The
            // second pass below goes over the function items and compares their texts.
            for (const Triple &triple : expectedDocs) {
                bool hasFoundExpected = false;
                for (const CompletionItem &c : items) {
                    if (isMethod(c) && VString::fromUtf8(c.label) == std::get<2>(triple))
                        hasFoundExpected = true;
                }
                VVERIFY2(hasFoundExpected,
                         VString::fromUtf8("expected completion label '%1' wasn't found")
                             .arg(std::get<2>(triple))
                             .toUtf8()
                             .constData());
            }
            for (const CompletionItem &c : items) {
                // Only Function items carry documentation: the engine gives
                // methods a label and a kind alone.
                if (kindNumber(c) != int(CompletionItemKind::Function))
                    continue;
                // Asked of every function item, expected or not. The text must be the first
                // alternative, the plain string, because the std::get below would throw for any
                // other form.
                VVERIFY(c.documentation != std::nullopt);
                VVERIFY(c.documentation->index() == 0);
                const VString cDoc = VString::fromUtf8(std::get<VByteArray>(*c.documentation));
                const VString label = VString::fromUtf8(c.label);
                for (const Triple &triple : expectedDocs) {
                    if (std::get<2>(triple) != label)
                        continue;
                    const VString &docs = std::get<0>(triple);
                    const VString &details = std::get<1>(triple);
                    // The substitute text serves the failure message. The check tests c.detail on
                    // its own, so a missing detail can't pass by matching that text.
                    const VString detail =
                        c.detail ? VString::fromUtf8(*c.detail) : u"(no detail)"_s;
                    VVERIFY2(c.detail && detail == details,
                             VString::fromUtf8("Completion item '%1' has wrong details '%2'")
                                 .arg(label, detail)
                                 .toUtf8()
                                 .constData());
                    VVERIFY2(cDoc == docs,
                             VString::fromUtf8("Completion item '%1' has wrong documentation '%2'")
                                 .arg(label, cDoc)
                                 .toUtf8()
                                 .constData());
                }
            }
            *didFinish = true;
        },
        [](const ResponseError &err) {
            ProtocolBase::defaultResponseErrorHandler(err);
            VVERIFY2(false, "error computing the completion");
        });
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 3000);
}

// Asks for completions at the same place before and after the build folder is named.
// "BuildDirType" and "width" must be absent the first time and present the second, which shows
// that they come from that folder.
void zells_feature_tests::buildDir()
{
    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(u"completions/fromBuildDir.zel"_s);
    VVERIFY(uri);
    checkCompletions(*uri, 3, 0, {{u"Rectangle"_s, CompletionItemKind::Constructor}},
                     {u"BuildDirType"_s, u"VyrBrisk"_s, u"width"_s, u"vector4d"_s});
    // A failed check in checkCompletions() does not stop this function, and going on would only
    // pile further failures on the first.
    if (VTest::currentTestFailed())
        return;

    sendBuildDirectory(*uri);
    DidChangeTextDocumentParams change;
    change.textDocument.uri = *uri;
    change.textDocument.version = 2;
    TextDocumentContentChangeEvent event;
    event.range = Range{{4, 0}, {4, 0}};
    event.text = "\n";
    change.contentChanges.append(event);
    m_protocol->notifyDidChangeTextDocument(change);

    checkCompletions(*uri, 3, 0,
                     {{u"BuildDirType"_s, CompletionItemKind::Constructor},
                      {u"Rectangle"_s, CompletionItemKind::Constructor},
                      {u"width"_s, CompletionItemKind::Property}},
                     {u"VyrBrisk"_s, u"vector4d"_s});
}

void zells_feature_tests::inMemoryEnumCompletion()
{
    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(u"completions/SimpleItem.zel"_s);
    VVERIFY(uri);

    DidChangeTextDocumentParams change;
    change.textDocument.uri = *uri;
    change.textDocument.version = 2;
    TextDocumentContentChangeEvent event;
    event.range = Range{{3, 0}, {3, 0}};
    event.text = "enum HelloEnum { Hello, World, Kitty, Vyr }\nproperty var myP: SimpleItem.H";
    change.contentChanges.append(event);
    m_protocol->notifyDidChangeTextDocument(change);

    checkCompletions(*uri, 4, 29, {{u"Hello"_s, CompletionItemKind::EnumMember}},
                     {u"VyrBrisk"_s, u"vector4d"_s});
}

// All positions here are 0-based, the expected ones too, and the ends are exclusive. The last row
// expects an answer in the document it asks from: asked at 29, 15, the answer spans characters 14
// to 16 of the same line.
void zells_feature_tests::goToTypeDefinition_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("expectedFilePath");
    VTest::addColumn<int>("expectedStartLine");
    VTest::addColumn<int>("expectedStartCharacter");
    VTest::addColumn<int>("expectedEndLine");
    VTest::addColumn<int>("expectedEndCharacter");

    const VString yyy = u"completions/Yyy.zel"_s;
    VTest::newRow("BaseOfYyy") << yyy << 3 << 1 << u"completions/Zzz.zel"_s << 2 << 0 << 9 << 1;
    VTest::newRow("BaseOfIC") << yyy << 29 << 19 << u"completions/Zzz.zel"_s << 2 << 0 << 9 << 1;
    VTest::newRow("PropertyType") << yyy << 30 << 14 << u"completions/SomeBase.zel"_s << 2 << 0 << 4
                                  << 1;
    VTest::newRow("TypeInIC") << yyy << 29 << 36 << u"completions/SomeBase.zel"_s << 2 << 0 << 4
                              << 1;
    VTest::newRow("ICTypeDefinition") << yyy << 29 << 15 << yyy << 29 << 14 << 29 << 16;
}

void zells_feature_tests::goToTypeDefinition()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, expectedFilePath);
    VFETCH(int, expectedStartLine);
    VFETCH(int, expectedStartCharacter);
    VFETCH(int, expectedEndLine);
    VFETCH(int, expectedEndCharacter);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);
    VVERIFY(uri->startsWith("file://"_ba));
    // Encoded in the same way as the URI in openFileFromAbsolutePath(), so that the server's
    // answer can be compared byte by byte.
    const VByteArray expectedUri = testFileUrl(expectedFilePath).toEncoded();

    TypeDefinitionParams params;
    params.textDocument.uri = *uri;
    params.position.line = line;
    params.position.character = character;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestTypeDefinition(
        params,
        [didFinish, expectedUri, expectedStartLine, expectedStartCharacter, expectedEndLine,
         expectedEndCharacter](const std::variant<Location, VList<Location>, VList<LocationLink>,
                                                  std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<VList<Location>>(&answer);
            VVERIFY(result);
            VCOMPARE(result->size(), 1);
            const Location &l = result->front();
            VCOMPARE(l.uri, expectedUri);
            VCOMPARE(l.range.start.line, expectedStartLine);
            VCOMPARE(l.range.start.character, expectedStartCharacter);
            VCOMPARE(l.range.end.line, expectedEndLine);
            VCOMPARE(l.range.end.character, expectedEndCharacter);
        },
        failingErrorHandler(didFinish, "error computing the completion"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 30000);
}

// Unlike the rows for type definitions, these positions are 1-based, and goToDefinition() lowers
// each by one. "JSIdentifierX" asks at 14, 11, which goes out as 13, 10, and expects 13, 13 to 13,
// 14, which is compared as 12, 12 to 12, 13: a name of one character.
void zells_feature_tests::goToDefinition_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VByteArray>("expectedUri");
    VTest::addColumn<int>("expectedStartLine");
    VTest::addColumn<int>("expectedStartCharacter");
    VTest::addColumn<int>("expectedEndLine");
    // The column type has to match the VFETCH in goToDefinition(), hence the size_t around the
    // last value of each row.
    VTest::addColumn<size_t>("expectedEndCharacter");

    const VString file = u"findDefinition/jsDefinitions.zel"_s;
    const VByteArray uri = testFileUrl(file).toEncoded();
    VTest::newRow("JSIdentifierX") << file << 14 << 11 << uri << 13 << 13 << 13 << size_t(14);
    VTest::newRow("propertyI") << file << 14 << 14 << uri << 9 << 18 << 9 << size_t(19);
    VTest::newRow("qualifiedPropertyI") << file << 15 << 21 << uri << 9 << 18 << 9 << size_t(19);
    VTest::newRow("id") << file << 15 << 17 << uri << 7 << 9 << 7 << size_t(15);
    // An empty URI marks a row that expects no definition; the numbers after it are not read.
    VTest::newRow("comment") << file << 10 << 21 << VByteArray() << -1 << -1 << -1 << size_t(0);
}

void zells_feature_tests::goToDefinition()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VByteArray, expectedUri);
    VFETCH(int, expectedStartLine);
    VFETCH(int, expectedStartCharacter);
    VFETCH(int, expectedEndLine);
    VFETCH(size_t, expectedEndCharacter);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);
    VVERIFY(uri->startsWith("file://"_ba));

    DefinitionParams params;
    params.textDocument.uri = *uri;
    params.position.line = line - 1;
    params.position.character = character - 1;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestDefinition(
        params,
        [didFinish, expectedUri, expectedStartLine, expectedStartCharacter, expectedEndLine,
         expectedEndCharacter](const std::variant<Location, VList<Location>, VList<LocationLink>,
                                                  std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<VList<Location>>(&answer);
            VVERIFY(result);
            // No definition means an empty list. A null answer does not count, as it has already
            // failed the check above.
            if (expectedUri.isEmpty()) {
                VCOMPARE(result->size(), 0);
                return;
            }
            VCOMPARE(result->size(), 1);
            const Location &l = result->front();
            VCOMPARE(l.uri, expectedUri);
            VCOMPARE(l.range.start.line, expectedStartLine - 1);
            VCOMPARE(l.range.start.character, expectedStartCharacter - 1);
            VCOMPARE(l.range.end.line, expectedEndLine - 1);
            VCOMPARE(l.range.end.character, (int)(expectedEndCharacter - 1));
        },
        failingErrorHandler(didFinish, "error computing the completion"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 30000);
}

void zells_feature_tests::findUsages_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VList<Location>>("expectedUsages");

    const VString file = u"findUsages/jsIdentifierUsages.zel"_s;
    const VByteArray uri = testFileUrl(file).toEncoded();
    // The expected ranges are worked out from the file's text, so an unreadable file has to stop
    // the function before *code is used.
    const std::optional<VString> code = readDocument(testFile(file));
    VVERIFY2(code, "file.open(VIODeviceBase::ReadOnly)");

    // Written in the order in which the server must report them, because the lists are compared
    // position by position. The three rows below ask from inside the second, the third and the
    // first of these ranges, and all expect the whole list.
    const VList<Location> sumUsages = {
        locationFrom(uri, *code, 8, 13, 3),
        locationFrom(uri, *code, 10, 13, 3),
        locationFrom(uri, *code, 10, 19, 3),
    };
    VVERIFY(sumUsages.front().uri.startsWith("file://"_ba));

    VTest::newRow("sumUsagesFromUsage") << file << 10 << 14 << sumUsages;
    VTest::newRow("sumUsagesFromUsage2") << file << 10 << 20 << sumUsages;
    VTest::newRow("sumUsagesFromDefinition") << file << 8 << 14 << sumUsages;
}

void zells_feature_tests::findUsages()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VList<Location>, expectedUsages);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);
    VVERIFY(uri->startsWith("file://"_ba));

    ReferenceParams params;
    params.textDocument.uri = *uri;
    params.position.line = line - 1;
    params.position.character = character - 1;
    params.context.includeDeclaration = false;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestReference(
        params,
        [didFinish, expectedUsages](const std::variant<VList<Location>, std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<VList<Location>>(&answer);
            VVERIFY(result);
            VVERIFY(locationListsAreEqual(*result, expectedUsages));
        },
        failingErrorHandler(didFinish, "error computing the completion"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 3000);
}

void zells_feature_tests::renameUsages_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("newName");
    VTest::addColumn<WorkspaceEdit>("expectedEdit");
    VTest::addColumn<ResponseError>("expectedError");

    const VString sumFile = u"findUsages/jsIdentifierUsages.zel"_s;
    const VByteArray sumUri = testFileUrl(sumFile).toEncoded();
    const std::optional<VString> sumCode = readDocument(testFile(sumFile));
    VVERIFY2(sumCode, "file.open(VIODeviceBase::ReadOnly)");
    const std::optional<VString> mainCode = readDocument(testFile("renameUsages/main.zel"));
    VVERIFY2(mainCode, "file.open(VIODeviceBase::ReadOnly)");

    // The list of edits can hold plain or annotated edits, so the plain edit is wrapped in the
    // variant here.
    const auto textEdit = [](const VString &code, unsigned line, unsigned character,
                             unsigned length, const VByteArray &newText) {
        TextEdit edit;
        edit.range = rangeFrom(code, line, character, length);
        edit.newText = newText;
        return std::variant<TextEdit, AnnotatedTextEdit>(edit);
    };

    TextDocumentEdit sumChange;
    sumChange.textDocument.uri = sumUri;
    sumChange.textDocument.version = nullptr;
    sumChange.edits = {textEdit(*sumCode, 8, 13, 3, "specialSum"),
                       textEdit(*sumCode, 10, 13, 3, "specialSum"),
                       textEdit(*sumCode, 10, 19, 3, "specialSum")};
    WorkspaceEdit sumEdit;
    sumEdit.documentChanges = VList<DocumentChange>{sumChange};

    // renameUsages() takes an empty message to mean that no error is expected, so a row that does
    // expect one needs a message.
    const ResponseError noError;
    ResponseError invalidName;
    invalidName.code = 0;
    invalidName.message = "Invalid EcmaScript identifier!";

    VTest::newRow("sumRenameFromUsage")
        << sumFile << 10 << 14 << u"specialSum"_s << sumEdit << noError;
    VTest::newRow("sumRenameFromUsage2")
        << sumFile << 10 << 20 << u"specialSum"_s << sumEdit << noError;
    VTest::newRow("sumRenameFromDefinition")
        << sumFile << 8 << 14 << u"specialSum"_s << sumEdit << noError;
    // The expected outcome of this row is the error, and the error handler does not read the edit;
    // sumEdit just fills the column.
    VTest::newRow("invalidSumRenameFromDefinition")
        << sumFile << 8 << 14 << u"function"_s << sumEdit << invalidName;

    const VString mainFile = u"renameUsages/main.zel"_s;
    const VByteArray mainUri = testFileUrl(mainFile).toEncoded();
    const auto componentEdit = [&](unsigned length, const char *oldFile, const char *newFile) {
        TextDocumentEdit change;
        change.textDocument.uri = mainUri;
        change.textDocument.version = nullptr;
        change.edits = {textEdit(*mainCode, length == 8 ? 4 : 5, 5, length, "HelloWorld")};
        RenameFile rename;
        rename.kind = "rename";
        rename.oldUri = testFileUrl(oldFile).toEncoded();
        rename.newUri = testFileUrl(newFile).toEncoded();
        WorkspaceEdit edit;
        edit.documentChanges = VList<DocumentChange>{change, rename};
        return edit;
    };
    VTest::newRow("renameZelComponent")
        << mainFile << 4 << 8 << u"HelloWorld"_s
        << componentEdit(8, "renameUsages/RenameMe.zel", "renameUsages/HelloWorld.zel") << noError;
    VTest::newRow("renameUiZelComponent")
        << mainFile << 5 << 8 << u"HelloWorld"_s
        << componentEdit(9, "renameUsages/RenameMe2.ui.zel", "renameUsages/HelloWorld.ui.zel")
        << noError;
}

void zells_feature_tests::compareVTextDocumentEdit(const TextDocumentEdit &a,
                                                   const TextDocumentEdit &b)
{
    VCOMPARE(a.textDocument.uri, b.textDocument.uri);
    VVERIFY(a.textDocument.uri.startsWith("file://"));
    VVERIFY2(versionsEqual(a.textDocument.version, b.textDocument.version),
             "a.textDocument.version differs from b.textDocument.version");
    VCOMPARE(a.edits.size(), b.edits.size());
    for (vsizetype j = 0; j < a.edits.size(); ++j) {
        // A failed check returns from the innermost function. With the lambda it leaves the
        // comparison of this one edit, and the loop goes on to the next. An annotated edit on
        // either side counts as a failure.
        [&] {
            const auto *textEdit = std::get_if<TextEdit>(&a.edits[j]);
            const auto *expectedTextEdit = std::get_if<TextEdit>(&b.edits[j]);
            if (!textEdit || !expectedTextEdit)
                VFAIL("Comparison not implemented");
            VCOMPARE(textEdit->range.start.line, expectedTextEdit->range.start.line);
            VCOMPARE(textEdit->range.start.character, expectedTextEdit->range.start.character);
            VCOMPARE(textEdit->range.end.line, expectedTextEdit->range.end.line);
            VCOMPARE(textEdit->range.end.character, expectedTextEdit->range.end.character);
            VCOMPARE(textEdit->newText, expectedTextEdit->newText);
        }();
    }
}

void zells_feature_tests::renameUsages()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, newName);
    VFETCH(WorkspaceEdit, expectedEdit);
    VFETCH(ResponseError, expectedError);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);
    VVERIFY(uri->startsWith("file://"_ba));

    RenameParams params;
    params.textDocument.uri = *uri;
    params.position.line = line - 1;
    params.position.character = character - 1;
    params.newName = newName.toUtf8();

    const SharedFlag didFinish = newFlag();
    // Either answer can be the right one. The success handler fails a row that expects an error,
    // and the error handler fails a row that does not, so exactly one outcome passes.
    m_protocol->requestRename(
        params,
        [this, didFinish, expectedEdit,
         expectedError](const std::variant<WorkspaceEdit, std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<WorkspaceEdit>(&answer);
            VVERIFY(result);
            VCOMPARE(result->changes.has_value(), expectedEdit.changes.has_value());
            VCOMPARE(result->changeAnnotations.has_value(),
                     expectedEdit.changeAnnotations.has_value());
            // Equal presence is what allows the dereferences below: every row sets documentChanges
            // in its expected edit, so after this check the answer has it as well.
            VCOMPARE(result->documentChanges.has_value(), expectedEdit.documentChanges.has_value());
            const VList<DocumentChange> &documentChanges = *result->documentChanges;
            const VList<DocumentChange> &expectedDocumentChanges = *expectedEdit.documentChanges;
            VVERIFY2(expectedError.message.isEmpty(), "No expected error was thrown.");
            VCOMPARE(documentChanges.size(), expectedDocumentChanges.size());
            for (vsizetype i = 0; i < documentChanges.size(); ++i) {
                // Once the indexes agree, both sides hold the same alternative, and the std::get
                // calls on the expected change can't throw.
                VCOMPARE(documentChanges[i].index(), expectedDocumentChanges[i].index());
                if (const auto *actual = std::get_if<TextDocumentEdit>(&documentChanges[i])) {
                    compareVTextDocumentEdit(
                        *actual, std::get<TextDocumentEdit>(expectedDocumentChanges[i]));
                } else if (const auto *actual = std::get_if<RenameFile>(&documentChanges[i])) {
                    const auto &expected = std::get<RenameFile>(expectedDocumentChanges[i]);
                    VCOMPARE(actual->kind, expected.kind);
                    VCOMPARE(expected.kind, "rename"_ba);
                    VCOMPARE(actual->oldUri, expected.oldUri);
                    VCOMPARE(actual->newUri, expected.newUri);
                    VCOMPARE(actual->options.has_value(), expected.options.has_value());
                    if (expected.options) {
                        VCOMPARE(actual->options->overwrite, expected.options->overwrite);
                        VCOMPARE(actual->options->ignoreIfExists, expected.options->ignoreIfExists);
                    }
                    VCOMPARE(actual->annotationId, expected.annotationId);
                } else {
                    VFAIL("TODO: implement me!");
                }
            }
        },
        [didFinish, expectedError](const ResponseError &err) {
            const auto guard = finishedGuard(didFinish);
            ProtocolBase::defaultResponseErrorHandler(err);
            VVERIFY2(!expectedError.message.isEmpty(), "unexpected error computing the completion");
            VCOMPARE(err.code, expectedError.code);
            VCOMPARE(err.message, expectedError.message);
        });
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 3000);
}

// Positions are 1-based. The first row needs the build folder to find its type; the second must
// find "Button" without one being named.
void zells_feature_tests::zeldirImports_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<AddBuildDirOption>("addBuildDirectory");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("expectedCompletion");

    VTest::newRow("fromBuildFolder")
        << u"completions/fromBuildDir.zel"_s << AddBuildDir << 3 << 1 << u"BuildDirType"_s;
    VTest::newRow("fromSourceFolder")
        << u"sourceDir/Main.zel"_s << DoNotAddBuildDir << 3 << 1 << u"Button"_s;
}

void zells_feature_tests::zeldirImports()
{
    VFETCH(VString, filePath);
    VFETCH(AddBuildDirOption, addBuildDirectory);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, expectedCompletion);

    // The build folder is named before the document opens: an opened document
    // is parsed at once, and naming a build folder later reparses nothing.
    const VByteArray uri = VUrl::fromLocalFile(testFile(filePath)).toEncoded();
    if (addBuildDirectory == AddBuildDir)
        sendBuildDirectory(uri);

    // Shared by the two handlers below and held by each of them, so a message that comes after the
    // wait has timed out still finds it alive.
    struct State
    {
        VByteArray uri;
        VString expectedCompletion;
        bool diagnosticOk = false;
        bool completionOk = false;
    };
    const auto state = std::make_shared<State>();
    state->uri = uri;
    state->expectedCompletion = expectedCompletion;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [state](const VByteArray &, const PublishDiagnosticsParams &p) {
            // Diagnostics for other documents are let through without a verdict. For this one, a
            // report must arrive and must be empty; without any report diagnosticOk stays false
            // and the wait times out.
            if (p.uri != state->uri)
                return;
            VCOMPARE(p.diagnostics.size(), 0);
            state->diagnosticOk = true;
        });

    const std::optional<VByteArray> opened = openFile(filePath);
    VVERIFY(opened);
    // The build folder and the diagnostics filter were set up with a URI worked out before
    // opening. If the two differed, both would refer to a document the server doesn't have open.
    VCOMPARE(*opened, uri);

    CompletionParams params;
    params.textDocument.uri = *opened;
    params.position.line = line - 1;
    params.position.character = character - 1;
    m_protocol->requestCompletion(
        params,
        [state](const std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t> &answer) {
            const auto *items = std::get_if<VList<CompletionItem>>(&answer);
            // An answer in another form leaves completionOk false, so the row fails when the five
            // seconds are over.
            if (!items)
                return;
            VSet<VString> labels;
            for (const CompletionItem &c : *items)
                labels.insert(VString::fromUtf8(c.label));
            VVERIFY(labels.contains(state->expectedCompletion));
            state->completionOk = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    VTRY_VERIFY_WITH_TIMEOUT(state->diagnosticOk && state->completionOk, 5000);
}

void zells_feature_tests::automaticSemicolonInsertionForCompletions_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("row");
    VTest::addColumn<int>("column");

    VTest::newRow("bindingAfterDot") << u"completions/bindingAfterDot.zel"_s << 11 << 32;
    VTest::newRow("defaultBindingAfterDot")
        << u"completions/defaultBindingAfterDot.zel"_s << 11 << 32;
}

void zells_feature_tests::automaticSemicolonInsertionForCompletions()
{
    VFETCH(VString, filePath);
    VFETCH(int, row);
    VFETCH(int, column);

    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);
    // The rows are 1-based and checkCompletions() takes 0-based numbers: 11, 32 goes out as 10,
    // 31.
    checkCompletions(*uri, row - 1, column - 1, {{u"good"_s, CompletionItemKind::Property}},
                     {u"bad"_s, u"BuildDirType"_s, u"VyrBrisk"_s, u"width"_s, u"vector4d"_s});
}

void zells_feature_tests::checkBriskSnippets()
{
    ignoreDiagnostics();
    const std::optional<VByteArray> uri = openFile(u"completions/Yyy.zel"_s);
    VVERIFY(uri);
    // Looks at the label and kind of the snippet, not at the text it would insert. The position is
    // already 0-based.
    checkCompletions(*uri, 4, 3, {{u"BorderImage snippet"_s, CompletionItemKind::Snippet}}, {});
}

void zells_feature_tests::fixtureHelpers()
{
    // 1-based starts; every kind of line break counts as one.
    VCOMPARE(rangeAsTuple(rangeFrom(u"abc"_s, 1, 1, 0)), std::make_tuple(0, 0, 0, 0));
    VCOMPARE(rangeAsTuple(rangeFrom(u"ab\ncd"_s, 1, 2, 3)), std::make_tuple(0, 1, 1, 1));
    // The length is one more than in the case before, since "\r\n" is two characters of text but
    // one line break: offset 1 plus 4 is again the "d".
    VCOMPARE(rangeAsTuple(rangeFrom(u"ab\r\ncd"_s, 1, 2, 4)), std::make_tuple(0, 1, 1, 1));
    VCOMPARE(rangeAsTuple(rangeFrom(u"ab\rcd"_s, 1, 2, 3)), std::make_tuple(0, 1, 1, 1));
    VCOMPARE(rangeAsTuple(rangeFrom(u"ab\ncd\nef"_s, 2, 2, 1)), std::make_tuple(1, 1, 1, 2));

    // Ranges order by their start, whatever their ends.
    const Range early{{3, 1}, {9, 9}};
    const Range late{{3, 2}, {3, 3}};
    VVERIFY(rangeAsTuple(early) < rangeAsTuple(late));
    // The line outweighs the character: 2, 9 comes before 3, 1.
    VVERIFY(rangeAsTuple(Range{{2, 9}, {2, 9}}) < rangeAsTuple(early));

    // A missing document is neither opened nor closed later.
    VVERIFY(!openFile(u"no/such/document.zel"_s));
    // Has to stand before the documents below are opened, as those do enter the list.
    VVERIFY(m_urisToClose.isEmpty());

    const std::optional<VByteArray> first = openFile(u"completions/Zzz.zel"_s);
    const std::optional<VByteArray> second = openFile(u"completions/SomeBase.zel"_s);
    VVERIFY(first && second);
    // The list keeps the order of opening, which is also the order in which cleanup() closes the
    // documents.
    VCOMPARE(m_urisToClose, (VList<VByteArray>{*first, *second}));
}
