// The lint module: the diagnostics' conversions (severity, ranges, message
// forms, the fix payload, the build-folder warning), what is published for
// a document through the whole server, the 400 ms rule on an injected clock,
// the retry timer, forced lints and a lint that ends after a newer one.

#include "zellsservertestsupport.h"

#include "zells/server/zellintsuggestions.h"

#include "lsp/vlanguageserverprotocol.h"

#include "jsonrpc/vtypedjsonbuilder.h"

#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;
using ZelLsp::ZelLintSuggestions;

namespace {

// Document texts as JSON string contents.
const VByteArray misspelt = "import VyrBrisk\\n\\nItem {\\n    wildth: zzz\\n}\\n";
// The doubled backslashes leave a JSON escape in the bytes, so these texts can be pasted between
// quotes in a message; as plain document text they would first need decoding through json().
const VByteArray clean = "import VyrBrisk\\n\\nItem {\\n    width: 3\\n}\\n";
// The binding has no value and the closing brace is absent, so the parse fails and the text falls
// under the waiting rule.
const VByteArray broken = "import VyrBrisk\\n\\nItem {\\n    width: \\n";

// The one content change carries no range, which in the protocol replaces the whole document. The
// text goes in unescaped, so it must already be JSON string contents.
VByteArray didChangeWhole(const VByteArray &uri, int version, const VByteArray &text)
{
    return notification("textDocument/didChange",
                        "{\"textDocument\":{\"uri\":\"" + uri +
                            "\",\"version\":" + VByteArray::number(version) +
                            "},\"contentChanges\":[{\"text\":\"" + text + "\"}]}");
}

// The "textDocument/publishDiagnostics" params among `messages`.
VList<VJsonValue> published(const VByteArrayList &messages)
{
    // Answers to requests have no "method" and other notifications have a different one; both are
    // passed over, so a count of the result counts published diagnostics alone, in the order
    // written.
    VList<VJsonValue> result;
    for (const VByteArray &message : messages) {
        const VJsonValue value = json(message);
        if (value[u"method"_s].toString() == u"textDocument/publishDiagnostics"_s)
            result << value[u"params"_s];
    }
    return result;
}

// A server with one temporary folder for its documents and a clock the
// test moves.
struct LintRig : ServerRig
{
    // Must stay declared before uri: members are initialised in declaration order and uri's
    // initialiser reads dir.path().
    VTemporaryDir dir;
    VByteArray uri = VUrl::fromLocalFile(dir.path() + u"/Doc.zel"_s).toString().toUtf8();
    // Read once from the real clock. From then on it changes through advance() alone, so a test
    // decides to the millisecond how long a parse has waited.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();

    LintRig()
    {
        // The lambda captures this and reads the member at each call, so a later advance() is seen
        // at once; a copied or moved rig would leave it pointing at the old object. It is set
        // before initialize(), so no document is looked at under the real clock.
        root.lint()->setClock([this] { return now; });
        initialize();
    }
    // The messages written until the update task is idle.
    VByteArrayList settled()
    {
        VByteArrayList messages;
        // More than one round, because work finished in one settle() can give rise to more. Each
        // take() empties what was written, so the rounds are joined here and a later take() sees
        // new messages only.
        for (int round = 0; round < 3; ++round) {
            settle();
            messages += written.take();
        }
        return messages;
    }
    // Moves the clock and nothing else: no lint starts from it, so the tests call diagnose()
    // afterwards to have the elapsed time looked at.
    void advance(int ms) { now += std::chrono::milliseconds(ms); }
};

// Builds the message a linter would log. The id is the same for all rows, which is why the
// expected texts end in "[some-id]".
VZelJS::LoggerMessage linterMessage(const VString &text, VyrMsgType type,
                                    const VZelJS::SourceLocation &location,
                                    std::optional<VZelJSFixSuggestion> fix = std::nullopt)
{
    VZelJS::LoggerMessage message;
    message.message = text;
    message.id = u"some-id"_s;
    message.type = type;
    message.loc = location;
    message.fixSuggestion = fix;
    return message;
}

} // namespace

// Tests of the conversions call the static functions of ZelLintSuggestions directly; the others
// feed protocol messages to a whole server and read what it wrote. A method ending in _data fills
// the table from which the method of the same name fetches one row per run, so the column names
// and types of the two must agree.
class TestZelLint : public VObject
{
    V_OBJECT(TestZelLint, VObject)
public:
    void severity_data();
    void severity();
    void ranges_data();
    void ranges();
    void linterMessages_data();
    void linterMessages();
    void domError();
    void publishedForDocument_data();
    void publishedForDocument();
    void buildFolderWarning();
    void domErrorsFirst();
    void reportedSyntaxErrors_data();
    void reportedSyntaxErrors();
    void capability();
    void failedParseWaits();
    void validVersionOvertakes();
    void retryTimer();
    void forced();
    void olderLintDropped();
    void burst();
    void lintWhileTheDomIsLocked();
    void closeAndReopen_data();
    void closeAndReopen();

    // Repeats each method declared above, the _data ones included; the two lists have to be kept
    // in step.
    V_META_BEGIN
    V_SLOT(severity_data)
    V_SLOT(severity)
    V_SLOT(ranges_data)
    V_SLOT(ranges)
    V_SLOT(linterMessages_data)
    V_SLOT(linterMessages)
    V_SLOT(domError)
    V_SLOT(publishedForDocument_data)
    V_SLOT(publishedForDocument)
    V_SLOT(buildFolderWarning)
    V_SLOT(domErrorsFirst)
    V_SLOT(reportedSyntaxErrors_data)
    V_SLOT(reportedSyntaxErrors)
    V_SLOT(capability)
    V_SLOT(failedParseWaits)
    V_SLOT(validVersionOvertakes)
    V_SLOT(retryTimer)
    V_SLOT(forced)
    V_SLOT(olderLintDropped)
    V_SLOT(burst)
    V_SLOT(lintWhileTheDomIsLocked)
    V_SLOT(closeAndReopen_data)
    V_SLOT(closeAndReopen)
    V_META_END
};

// The levels are the numeric values of VyrMsgType and the results the protocol's severities: 1
// error, 2 warning, 3 information, 4 hint. The levels are not in order of gravity, since info is
// 4, above fatal at 3, so the mapping can't be arithmetic.
void TestZelLint::severity_data()
{
    VTest::addColumn<int>("level");
    VTest::addColumn<int>("expected");
    VTest::newRow("debug is a hint") << 0 << 4;
    VTest::newRow("warning") << 1 << 2;
    VTest::newRow("critical is an error") << 2 << 1;
    VTest::newRow("fatal is an error") << 3 << 1;
    VTest::newRow("info is information") << 4 << 3;
    // Values outside the enumeration, above or below it, come out as errors, so an unknown level
    // is shown at its most visible and not lost.
    VTest::newRow("anything else is an error") << 7 << 1;
    VTest::newRow("negative") << -1 << 1;
}

void TestZelLint::severity()
{
    VFETCH(int, level);
    VFETCH(int, expected);
    VCOMPARE(int(ZelLintSuggestions::severity(level)), expected);
}

void TestZelLint::ranges_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VZelJS::SourceLocation>("location");
    VTest::addColumn<VByteArray>("expected");

    // Offsets in this text: "ab" starts at 0, "cd" at 3, "efghij" at 6. A SourceLocation is
    // offset, length, line and column, with line and column counted from 1, while the protocol
    // counts both from 0.
    const VString threeLines = u"ab\ncd\nefghij\n"_s;
    VTest::newRow("unset location")
        << threeLines << VZelJS::SourceLocation()
        << VByteArray(R"({"end":{"character":0,"line":0},"start":{"character":0,"line":0}})");
    VTest::newRow("on one line")
        << threeLines << VZelJS::SourceLocation(10, 2, 3, 5)
        << VByteArray(R"({"end":{"character":6,"line":2},"start":{"character":4,"line":2}})");
    VTest::newRow("across a line feed")
        << threeLines << VZelJS::SourceLocation(4, 4, 2, 2)
        << VByteArray(R"({"end":{"character":2,"line":2},"start":{"character":1,"line":1}})");
    VTest::newRow("a carriage return is an ordinary code unit")
        << u"a\r\nb"_s << VZelJS::SourceLocation(0, 3, 1, 1)
        << VByteArray(R"({"end":{"character":0,"line":1},"start":{"character":0,"line":0}})");
    // From offset 1 just two units are left of the 40 asked for, so the end is 0:3 and nothing is
    // read beyond the text.
    VTest::newRow("length past the text stops at its end")
        << u"abc"_s << VZelJS::SourceLocation(1, 40, 1, 2)
        << VByteArray(R"({"end":{"character":3,"line":0},"start":{"character":1,"line":0}})");
    // Zero length alone does not make a location unset: this one has a line, so it gives an empty
    // range at 1:0 and not the 0:0 of the first row.
    VTest::newRow("empty location with a line")
        << threeLines << VZelJS::SourceLocation(3, 0, 2, 1)
        << VByteArray(R"({"end":{"character":0,"line":1},"start":{"character":0,"line":1}})");
}

void TestZelLint::ranges()
{
    VFETCH(VString, text);
    VFETCH(VZelJS::SourceLocation, location);
    VFETCH(VByteArray, expected);
    // Comparing the compact JSON checks the whole object, so a field too many fails as surely as a
    // wrong number. The keys stand in alphabetical order in the expected strings.
    VCOMPARE(compact(VTypedJson::toJsonValue(ZelLintSuggestions::range(location, text))), expected);
}

void TestZelLint::linterMessages_data()
{
    VTest::addColumn<VZelJS::LoggerMessage>("message");
    VTest::addColumn<VByteArray>("expected");

    const VString text = u"import X\nItem {\n    wildth: 1\n}\n"_s;
    // "import X" and its line feed take offsets 0 to 8, "Item {" and its line feed 9 to 15, and
    // four blanks 16 to 19, so "wildth" is at 20 with 6 units: range 2:4 to 2:10.
    const VZelJS::SourceLocation wildth(20, 6, 3, 5);
    // Without a fix there is no "data" key, and the text is kept as it is, double blank included;
    // just the id is appended.
    VTest::newRow("no fix")
        << linterMessage(u"Could not  find it."_s, VtWarningMsg, wildth)
        << VByteArray(R"({"message":"Could not  find it. [some-id]","range":)"
                      R"({"end":{"character":10,"line":2},"start":{"character":4,"line":2}},)"
                      R"("severity":2,"source":"zellint"})");
    // The question about building is added to a message that reports a failed import, and it goes
    // before the id.
    VTest::newRow("failed import")
        << linterMessage(u"Failed to import X."_s, VtCriticalMsg,
                         VZelJS::SourceLocation(7, 1, 1, 8))
        << VByteArray(
               R"({"message":"Failed to import X. Did you build your project? [some-id]",)"
               R"("range":{"end":{"character":8,"line":0},"start":{"character":7,"line":0}},)"
               R"("severity":1,"source":"zellint"})");
    // Text and description are joined with ": " first and the whole is simplified after that. The
    // line feed at the end of the text thus becomes the blank before the colon, giving "find it. :
    // Did", and the double blank shrinks to one. The description goes into the suggestion as well,
    // where it serves as the title of the code action.
    VTest::newRow("fix with a description, simplified")
        << linterMessage(u" Could not  find it.\n"_s, VtWarningMsg, wildth,
                         VZelJSFixSuggestion(u"Did you mean \"width\"?"_s, wildth, u"width"_s))
        << VByteArray(
               R"({"data":{"suggestions":[{"lspBeginCharacter":4,"lspBeginLine":2,)"
               R"("lspEndCharacter":10,"lspEndLine":2,"message":"Did you mean \"width\"?",)"
               R"("replacement":"width"}],"version":7},)"
               R"("message":"Could not find it. : Did you mean \"width\"? [some-id]",)"
               R"("range":{"end":{"character":10,"line":2},"start":{"character":4,"line":2}},)"
               R"("severity":2,"source":"zellint"})");
    // With no description nothing is joined, so the text isn't simplified and keeps its double
    // blank. The fix is still sent. Its position is its own: offset 9 with 4 units is "Item", 1:0
    // to 1:4, while the diagnostic's range stays on "wildth".
    VTest::newRow("fix without a description keeps the short form")
        << linterMessage(u"Odd  text"_s, VtInfoMsg, wildth,
                         VZelJSFixSuggestion(VString(), VZelJS::SourceLocation(9, 4, 2, 1), u"X"_s))
        << VByteArray(R"({"data":{"suggestions":[{"lspBeginCharacter":0,"lspBeginLine":1,)"
                      R"("lspEndCharacter":4,"lspEndLine":1,"message":"","replacement":"X"}],)"
                      R"("version":7},"message":"Odd  text [some-id]","range":)"
                      R"({"end":{"character":10,"line":2},"start":{"character":4,"line":2}},)"
                      R"("severity":3,"source":"zellint"})");
    // Eight units from offset 13 are the blank, the brace, the line feed, four blanks and the "w",
    // so the fix runs from 1:4 to 2:5. An empty replacement, which deletes the span, is written
    // out and not left away.
    VTest::newRow("a fix across a line end ends on the next line")
        << linterMessage(u"m"_s, VtDebugMsg, wildth,
                         VZelJSFixSuggestion(u"join"_s, VZelJS::SourceLocation(13, 8, 2, 5), u""_s))
        << VByteArray(R"({"data":{"suggestions":[{"lspBeginCharacter":4,"lspBeginLine":1,)"
                      R"("lspEndCharacter":5,"lspEndLine":2,"message":"join","replacement":""}],)"
                      R"("version":7},"message":"m: join [some-id]","range":)"
                      R"({"end":{"character":10,"line":2},"start":{"character":4,"line":2}},)"
                      R"("severity":4,"source":"zellint"})");
    // The start of the fix comes from its own line and column, 2:4, but the end stays on the start
    // instead of reaching 2:10, because the walk over the text is tied to the message having a
    // location.
    VTest::newRow("message without a location: the fix is not walked")
        << linterMessage(u"m"_s, VtWarningMsg, VZelJS::SourceLocation(),
                         VZelJSFixSuggestion(u"f"_s, wildth, u"w"_s))
        << VByteArray(R"({"data":{"suggestions":[{"lspBeginCharacter":4,"lspBeginLine":2,)"
                      R"("lspEndCharacter":4,"lspEndLine":2,"message":"f","replacement":"w"}],)"
                      R"("version":7},"message":"m: f [some-id]","range":)"
                      R"({"end":{"character":0,"line":0},"start":{"character":0,"line":0}},)"
                      R"("severity":2,"source":"zellint"})");
}

void TestZelLint::linterMessages()
{
    VFETCH(VZelJS::LoggerMessage, message);
    VFETCH(VByteArray, expected);
    // Must be the same text as in linterMessages_data(): the offsets in the rows are counted in
    // it.
    const VString text = u"import X\nItem {\n    wildth: 1\n}\n"_s;
    VCOMPARE(
        compact(VTypedJson::toJsonValue(ZelLintSuggestions::fromLinterMessage(message, text, 7))),
        expected);
}

void TestZelLint::domError()
{
    using namespace VZelJS::Dom;
    // Offset 4 is the "d" after the line feed, so two units give 1:0 to 1:2. Unlike a linter
    // message, a DOM error has its id in "code" and not in brackets after the text, and its source
    // is "domParsing".
    const ErrorMessage located(u"Bad thing"_s, ErrorGroups{}, ErrorLevel::Error, Path(), VString(),
                               VZelJS::SourceLocation(4, 2, 2, 1), VLatin1StringView("Dom.bad"));
    VCOMPARE(
        compact(VTypedJson::toJsonValue(ZelLintSuggestions::fromDomError(located, u"abc\ndef"_s))),
        VByteArray(R"({"code":"Dom.bad","message":"Bad thing","range":)"
                   R"({"end":{"character":2,"line":1},"start":{"character":0,"line":1}},)"
                   R"("severity":1,"source":"domParsing"})"));
    // An error made without a location falls back to the empty range at 0:0 and is still reported.
    const ErrorMessage unlocated(u"Odd"_s, ErrorGroups{}, ErrorLevel::Info);
    VCOMPARE(
        compact(VTypedJson::toJsonValue(ZelLintSuggestions::fromDomError(unlocated, u"abc"_s))),
        VByteArray(R"({"code":"","message":"Odd","range":)"
                   R"({"end":{"character":0,"line":0},"start":{"character":0,"line":0}},)"
                   R"("severity":3,"source":"domParsing"})"));
}

// A first error-free parse is linted at once with its version; the fixes
// travel in "data" and come back as code actions. Lines end with any of the
// protocol's three line ends: the positions are the same, and the fix,
// applied as an editor applies it, gives the fixed text.
void TestZelLint::publishedForDocument_data()
{
    // The break after each line of the misspelt document, as JSON string
    // contents.
    VTest::addColumn<VByteArrayList>("breaks");
    // One break for each of the five lines of the document; the test indexes this list by line, so
    // a row needs five entries.
    VTest::newRow("line feeds") << VByteArrayList(5, "\\n");
    VTest::newRow("carriage returns and line feeds") << VByteArrayList(5, "\\r\\n");
    VTest::newRow("lone carriage returns") << VByteArrayList(5, "\\r");
    VTest::newRow("mixed") << VByteArrayList{"\\r\\n", "\\r", "\\n", "\\r", "\\r\\n"};
}

void TestZelLint::publishedForDocument()
{
    VFETCH(VByteArrayList, breaks);
    const VByteArrayList lines{"import VyrBrisk", "", "Item {", "    wildth: zzz", "}"};
    VByteArray text;
    for (vsizetype i = 0; i < lines.size(); ++i)
        text += lines.at(i) + breaks.at(i);
    LintRig rig;
    rig.feed(didOpen(rig.uri, 3, text));
    const VList<VJsonValue> params = published(rig.settled());
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"uri"_s].toString().toUtf8(), rig.uri);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 3);
    const VJsonArray diagnostics = params.at(0)[u"diagnostics"_s].toArray();
    VStringList summary;
    for (const VJsonValue &diagnostic : diagnostics) {
        const VJsonValue range = diagnostic[u"range"_s];
        // Each diagnostic is boiled down to "line:character-line:character source replacement",
        // with the replacement of its first suggestion.
        summary << u"%1:%2-%3:%4 %5 %6"_s.arg(range[u"start"_s][u"line"_s].toInt())
                       .arg(range[u"start"_s][u"character"_s].toInt())
                       .arg(range[u"end"_s][u"line"_s].toInt())
                       .arg(range[u"end"_s][u"character"_s].toInt())
                       .arg(
                           diagnostic[u"source"_s].toString(),
                           diagnostic[u"data"_s][u"suggestions"_s][0][u"replacement"_s].toString());
    }
    VCOMPARE(summary, (VStringList{u"3:4-3:10 zellint width"_s, u"3:12-3:15 zellint z"_s}));
    VCOMPARE(diagnostics.at(0)[u"data"_s][u"version"_s].toInt(), 3);

    const VByteArrayList answers = rig.feed(
        request("5", "textDocument/codeAction",
                "{\"textDocument\":{\"uri\":\"" + rig.uri +
                    "\"},\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":5,"
                    "\"character\":0}},\"context\":{\"diagnostics\":" +
                    compact(VJsonValue(diagnostics)) + "}}"));
    VCOMPARE(answers.size(), 1);
    const VJsonArray actions = json(answers.at(0))[u"result"_s].toArray();
    VCOMPARE(actions.size(), 2);
    // The edit names version 3, the one the diagnostics were made for, so an editor can tell when
    // its text has moved on since.
    VCOMPARE(
        compact(actions.at(0)),
        VByteArray(R"({"edit":{"documentChanges":[{"edits":[{"newText":"width","range":)"
                   R"({"end":{"character":10,"line":3},"start":{"character":4,"line":3}}}],)"
                   R"("textDocument":{"uri":")" +
                   rig.uri +
                   R"(","version":3}}]},"kind":"quickfix","title":"Did you mean \"width\"?"})"));
    VCOMPARE(actions.at(1)[u"title"_s].toString(), u"Did you mean \"z\"?"_s);

    // The editor applies the fix and tells the server.
    const VJsonValue fix = actions.at(0)[u"edit"_s][u"documentChanges"_s][0][u"edits"_s][0];
    rig.feed(notification("textDocument/didChange",
                          "{\"textDocument\":{\"uri\":\"" + rig.uri +
                              "\",\"version\":4},\"contentChanges\":[{\"range\":" +
                              compact(fix[u"range"_s]) + ",\"text\":\"width\"}]}"));
    // The replacement is made in the escaped text, which leaves the breaks alone; json() then
    // decodes it. The comparison therefore also checks that the document keeps its own line ends
    // and doesn't turn them into line feeds.
    VByteArray fixed = text;
    fixed.replace("wildth", "width");
    VCOMPARE(rig.root.codeModel()->openDocumentByUrl(rig.uri).textDocument->toPlainText(),
             json("\"" + fixed + "\"").toString());
    // The change has started work on version 4; let it come to rest before the rig is torn down.
    rig.settled();
}

// Without a build folder or an import path, linter messages get the
// build-folder warning last; DOM errors alone do not.
void TestZelLint::buildFolderWarning()
{
    LintRig rig;
    // Has to come before the document is opened, so that its first parse already finds no imports.
    rig.root.codeModel()->setImportPaths({});
    rig.feed(didOpen(rig.uri, 1, misspelt));
    const VList<VJsonValue> params = published(rig.settled());
    VCOMPARE(params.size(), 1);
    const VJsonArray diagnostics = params.at(0)[u"diagnostics"_s].toArray();
    // At least one linter message and the warning. The exact number isn't fixed, because with the
    // import unresolved the linter can report more than the two misspellings.
    VVERIFY(diagnostics.size() >= 2);
    bool sawFailedImport = false;
    for (const VJsonValue &diagnostic : diagnostics) {
        // The first question is part of the linter's own text and the second is the one the
        // conversion adds. The closing bracket sign in the pattern shows that the id follows
        // directly.
        if (diagnostic[u"message"_s].toString().contains(
                u"Failed to import VyrBrisk. Are your import paths set up properly? Did you "
                u"build your project? ["_s))
            sawFailedImport = true;
    }
    VVERIFY(sawFailedImport);
    VCOMPARE(compact(diagnostics.last()),
             compact(VTypedJson::toJsonValue(ZelLintSuggestions::buildFolderWarning())));
    // The comparison above shows which diagnostic is last; this one pins its wording and its
    // range, 0:0 to 1:0, which is the whole first line.
    VCOMPARE(
        compact(diagnostics.last()),
        VByteArray(
            R"({"message":"zells couldn't find a build directory. Pass the \"--build-dir )"
            R"(<buildDir>\" option to zells, set the environment variable \"ZELLS_BUILD_DIRS\", )"
            R"(or create a .zells.ini configuration file with a \"buildDir\" value in your )"
            R"(project's source folder to avoid spurious warnings","range":{"end":{"character":0,)"
            R"("line":1},"start":{"character":0,"line":0}},"severity":2,"source":"zellint"})"));

    // With the installed modules there is an import path: no warning.
    LintRig withImports;
    withImports.feed(didOpen(withImports.uri, 1, misspelt));
    const VList<VJsonValue> again = published(withImports.settled());
    VCOMPARE(again.size(), 1);
    // The same two misspellings as in publishedForDocument(), and no third entry.
    VCOMPARE(again.at(0)[u"diagnostics"_s].toArray().size(), 2);
}

// A version that fails to parse, linted once it has waited: the DOM's
// errors come first, then the linter's messages, then the build-folder
// warning, in one message.
void TestZelLint::domErrorsFirst()
{
    // A syntax error the linter reports as well is the DOM's alone: the
    // linter then adds nothing, nor the build-folder warning.
    LintRig rig;
    rig.root.codeModel()->setImportPaths({});
    rig.feed(didOpen(rig.uri, 1, broken));
    // The first look at a failing parse publishes nothing but starts the wait, so this has to
    // happen before the clock is moved.
    VCOMPARE(published(rig.settled()).size(), 0);
    // The limit is exceeded only by more than 400 ms, hence 401.
    rig.advance(401);
    rig.root.lint()->diagnose(rig.uri);
    const VList<VJsonValue> params = published(rig.written.take());
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"uri"_s].toString().toUtf8(), rig.uri);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 1);
    const VJsonArray diagnostics = params.at(0)[u"diagnostics"_s].toArray();
    // Neighbouring equal sources are folded into one entry. A single "zellint" diagnostic, a
    // repeated syntax error or the build-folder warning, would add a second entry and fail the
    // comparison.
    VStringList sources;
    for (const VJsonValue &diagnostic : diagnostics) {
        const VString source = diagnostic[u"source"_s].toString();
        if (sources.isEmpty() || sources.last() != source)
            sources << source;
    }
    VCOMPARE(sources, (VStringList{u"domParsing"_s}));
    VVERIFY(!diagnostics.isEmpty());
}

void TestZelLint::reportedSyntaxErrors_data()
{
    // The DOM's ranges (as "line:character-line:character"), the linter's
    // diagnostics ("range message", a syntax error marked "!"), and the
    // messages kept.
    VTest::addColumn<VStringList>("dom");
    VTest::addColumn<VStringList>("linter");
    VTest::addColumn<VStringList>("kept");

    VTest::newRow("same range") << VStringList{u"3:4-3:5"_s} << VStringList{u"3:4-3:5 !a"_s}
                                << VStringList();
    // The ends differ by one character, which is enough to keep the message: the ranges must be
    // equal, not merely overlap.
    VTest::newRow("other range") << VStringList{u"3:4-3:5"_s} << VStringList{u"3:4-3:6 !a"_s}
                                 << VStringList{u"!a"_s};
    // A message that isn't a syntax error stays even where a DOM error has the same range.
    VTest::newRow("no syntax error on the same range")
        << VStringList{u"3:4-3:5"_s} << VStringList{u"3:4-3:5 b"_s} << VStringList{u"b"_s};
    VTest::newRow("no DOM error") << VStringList() << VStringList{u"3:4-3:5 !a"_s}
                                  << VStringList{u"!a"_s};
    // The syntax errors are at indexes 1, 3 and 4; "!d" and "!f" match a DOM range and go, "!g"
    // matches none and stays. Removing index 1 moves "!g" to index 3, so code that removes from
    // the front without adjusting would drop "!g" in place of "!f".
    VTest::newRow("order kept") << VStringList{u"1:0-1:1"_s, u"2:0-2:1"_s}
                                << VStringList{u"0:0-0:1 c"_s, u"1:0-1:1 !d"_s, u"1:0-1:1 e"_s,
                                               u"2:0-2:1 !f"_s, u"4:0-4:1 !g"_s}
                                << VStringList{u"c"_s, u"e"_s, u"!g"_s};
}

void TestZelLint::reportedSyntaxErrors()
{
    VFETCH(VStringList, dom);
    VFETCH(VStringList, linter);
    VFETCH(VStringList, kept);

    using VLspSpecification::Diagnostic;
    // With the dash turned into a colon, "3:4-3:6" splits into 3, 4, 3 and 6: start line and
    // character, then end line and character. The copy is there because replace() changes the
    // string it is called on.
    const auto rangeOf = [](const VString &text) {
        const VStringList numbers = VString(text).replace(u'-', u':').split(u':');
        VLspSpecification::Range range;
        range.start = {numbers.at(0).toInt(), numbers.at(1).toInt()};
        range.end = {numbers.at(2).toInt(), numbers.at(3).toInt()};
        return range;
    };
    VList<Diagnostic> domErrors;
    for (const VString &range : dom) {
        Diagnostic diagnostic;
        diagnostic.range = rangeOf(range);
        domErrors << diagnostic;
    }
    VList<Diagnostic> diagnostics;
    // Indexes into the list of diagnostics, each noted just before its entry is appended, so they
    // are in ascending order.
    VList<vsizetype> syntaxErrors;
    // Runs parallel to the list of diagnostics, entry for entry. It hides the json() helper inside
    // this method.
    VJsonArray json;
    for (const VString &entry : linter) {
        const vsizetype blank = entry.indexOf(u' ');
        const VString message = entry.mid(blank + 1);
        if (message.startsWith(u'!'))
            syntaxErrors << diagnostics.size();
        Diagnostic diagnostic;
        diagnostic.range = rangeOf(entry.left(blank));
        diagnostic.message = message.toUtf8();
        diagnostics << diagnostic;
        json.append(VJsonValue(message));
    }
    // Both lists are changed in place and have to lose the same entries, or the JSON sent would no
    // longer match the diagnostics; the two comparisons at the end check each against the same
    // expectation.
    ZelLintSuggestions::dropReportedSyntaxErrors(domErrors, syntaxErrors, diagnostics, json);
    VStringList messages;
    VStringList jsonMessages;
    for (vsizetype i = 0; i < diagnostics.size(); ++i)
        messages << VString::fromUtf8(diagnostics.at(i).message);
    for (const VJsonValue &value : std::as_const(json))
        jsonMessages << value.toString();
    VCOMPARE(messages, kept);
    VCOMPARE(jsonMessages, kept);
}

void TestZelLint::capability()
{
    // A plain ServerRig, because LintRig already initialises in its constructor and the answer to
    // that request is what is looked at here.
    ServerRig rig;
    VCOMPARE(rig.root.server()->moduleByName(u"ZelLint Suggestions"_s),
             static_cast<VLanguageServerModule *>(rig.root.lint()));
    const VByteArrayList answers = rig.initialize();
    VCOMPARE(answers.size(), 1);
    VCOMPARE(compact(json(answers.at(0))[u"result"_s][u"capabilities"_s][u"codeActionProvider"_s]),
             VByteArray("true"));
}

// A parse with errors is linted only once more than 400 ms have passed
// since it was first seen; a retry before that changes nothing.
void TestZelLint::failedParseWaits()
{
    LintRig rig;
    rig.feed(didOpen(rig.uri, 1, clean));
    // A document without faults is published too, with an empty list, so one message is expected
    // and not none.
    VCOMPARE(published(rig.settled()).size(), 1);

    rig.feed(didChangeWhole(rig.uri, 2, broken));
    VCOMPARE(published(rig.settled()).size(), 0);
    const ZelLsp::LastLintUpdate waiting = rig.root.lint()->lastLint(rig.uri);
    // Still 1: a version that merely waits is not recorded as linted, or the later retry would
    // take it for done.
    VCOMPARE(waiting.version.value_or(-1), 1);
    VVERIFY(waiting.invalidSince.has_value());
    VVERIFY(*waiting.invalidSince == rig.now);

    // Exactly at the limit is still too early.
    rig.advance(400);
    rig.root.lint()->diagnose(rig.uri);
    VCOMPARE(published(rig.written.take()).size(), 0);
    // The retry must leave the start of the wait where it was. Were it set anew by each look,
    // frequent retries would put the lint off for ever.
    VVERIFY(rig.root.lint()->lastLint(rig.uri).invalidSince ==
            rig.now - std::chrono::milliseconds(400));

    rig.advance(1);
    rig.root.lint()->diagnose(rig.uri);
    const VList<VJsonValue> params = published(rig.written.take());
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 2);
    VVERIFY(!params.at(0)[u"diagnostics"_s].toArray().isEmpty());
    // Publishing ends the wait, so the next failing version starts its own 400 ms.
    VVERIFY(!rig.root.lint()->lastLint(rig.uri).invalidSince.has_value());

    // The same version again: nothing.
    rig.advance(1000);
    rig.root.lint()->diagnose(rig.uri);
    VCOMPARE(published(rig.written.take()).size(), 0);
}

// An error-free version after a failing one is linted at once and clears
// the wait.
void TestZelLint::validVersionOvertakes()
{
    LintRig rig;
    rig.feed(didOpen(rig.uri, 1, clean));
    rig.settled();
    rig.feed(didChangeWhole(rig.uri, 2, broken));
    rig.settled();
    VVERIFY(rig.root.lint()->lastLint(rig.uri).invalidSince.has_value());

    // Well inside the wait of version 2, so the message that follows can't come from the wait
    // running out.
    rig.advance(100);
    rig.feed(didChangeWhole(rig.uri, 3, misspelt));
    const VList<VJsonValue> params = published(rig.settled());
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 3);
    VVERIFY(!rig.root.lint()->lastLint(rig.uri).invalidSince.has_value());

    // A retry that comes late finds the newest version linted.
    rig.advance(1000);
    rig.root.lint()->diagnose(rig.uri);
    VCOMPARE(published(rig.written.take()).size(), 0);
}

// The retry scheduled for a failing parse comes by itself, on the module's
// thread, and lints it once the real clock has moved on.
void TestZelLint::retryTimer()
{
    // No LintRig here: its clock stands still unless moved, and the wait would never end by
    // itself.
    ServerRig rig;
    VTemporaryDir dir;
    const VByteArray uri = VUrl::fromLocalFile(dir.path() + u"/Doc.zel"_s).toString().toUtf8();
    rig.initialize();
    rig.feed(didOpen(uri, 1, broken));
    VElapsedTimer timer;
    timer.start();
    VList<VJsonValue> params;
    // Leaves at the first message published. The 10 seconds are just the point of giving up on a
    // slow machine; vWait() keeps the event loop running so that the timer can fire.
    while (params.isEmpty() && timer.elapsed() < 10000) {
        rig.settle();
        params = published(rig.written.take());
        VTest::vWait(20);
    }
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 1);
    VVERIFY(timer.elapsed() > 400);
}

// A forced lint runs again on a version linted before.
void TestZelLint::forced()
{
    LintRig rig;
    rig.feed(didOpen(rig.uri, 4, misspelt));
    VCOMPARE(published(rig.settled()).size(), 1);
    // An ordinary call finds version 4 linted and does nothing, which shows that the next message
    // is due to the force.
    rig.root.lint()->diagnose(rig.uri);
    VCOMPARE(published(rig.written.take()).size(), 0);
    rig.root.lint()->forceDiagnose(rig.uri);
    const VList<VJsonValue> params = published(rig.written.take());
    VCOMPARE(params.size(), 1);
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 4);
    VCOMPARE(params.at(0)[u"diagnostics"_s].toArray().size(), 2);

    rig.root.lint()->forceDiagnose("file:///not/open.zel");
    // The raw output is compared, not the published part of it, so a URL that isn't open must
    // produce no message of any kind.
    VCOMPARE(rig.written.take(), VByteArrayList());
}

// Lints of one URL can overlap; one that ends after a newer version was
// published publishes nothing.
void TestZelLint::olderLintDropped()
{
    LintRig rig;
    rig.feed(didOpen(rig.uri, 1, misspelt));
    rig.settled();
    // Taken before the change, so it keeps the parsed version 1 after the code model has gone on
    // to version 2.
    const ZelLsp::OpenDocumentSnapshot first = rig.root.codeModel()->snapshotByUrl(rig.uri);
    rig.feed(didChangeWhole(rig.uri, 2, clean));
    const VList<VJsonValue> second = published(rig.settled());
    VCOMPARE(second.size(), 1);
    VCOMPARE(second.at(0)[u"version"_s].toInt(), 2);

    // Calling lint() directly with the old snapshot plays a lint that started early and ended
    // late. It gets past the checks made before a lint starts, so what is tested is the one made
    // when publishing.
    rig.root.lint()->lint(rig.uri, {first.validDocVersion, first.validDoc});
    VCOMPARE(published(rig.written.take()).size(), 0);
    VCOMPARE(rig.root.lint()->lastLint(rig.uri).publishedVersion.value_or(-1), 2);
}

// 1,001 changes in a burst, some of them failing to parse: the versions
// published only go up, and the last one (error-free) is the newest.
void TestZelLint::burst()
{
    LintRig rig;
    // What feed() returns is collected as well, since diagnostics can be written while the burst
    // is still going on.
    VByteArrayList messages = rig.feed(didOpen(rig.uri, 1, clean));
    for (int version = 2; version <= 1002; ++version) {
        // Multiples of 7 are broken, other odd versions misspelt and other even ones clean. 1001
        // is 7 times 143 and so broken, and 1002 is clean, so the last change replaces a waiting
        // version. The clock never moves, so no broken version outlasts its wait.
        const VByteArray &text = version % 7 == 0 ? broken : version % 2 ? misspelt : clean;
        messages += rig.feed(didChangeWhole(rig.uri, version, text));
    }
    messages += rig.settled();
    VList<int> versions;
    for (const VJsonValue &params : published(messages))
        versions << params[u"version"_s].toInt();
    VVERIFY(!versions.isEmpty());
    // Gaps are allowed, since versions can be skipped in a burst, but none may come twice or after
    // a newer one.
    for (vsizetype i = 1; i < versions.size(); ++i)
        VVERIFY(versions.at(i) > versions.at(i - 1));
    VCOMPARE(versions.last(), 1002);
}

// A parse holds the code model's DOM lock while it loads; a lint of a
// snapshot reads on meanwhile and publishes.
void TestZelLint::lintWhileTheDomIsLocked()
{
    LintRig rig;
    rig.feed(didOpen(rig.uri, 1, clean));
    rig.settled();
    const ZelLsp::OpenDocumentSnapshot snapshot = rig.root.codeModel()->snapshotByUrl(rig.uri);
    // The mutex is recursive, so locking it on this thread would prove nothing: a lint running
    // here could lock it again. Another thread has to hold it.
    VRecursiveMutex *dom = rig.root.codeModel()->domMutex();
    std::atomic<bool> release{false};
    // Makes sure the lock is really held before the lint begins; without it the lint could finish
    // first and the test pass for no reason.
    std::latch locked(1);
    std::thread parse([&] {
        VMutexLocker lock(dom);
        locked.count_down();
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    locked.wait();
    // Were this to need the DOM lock, it would hang, because the other thread lets go only after
    // the call has returned.
    rig.root.lint()->lint(rig.uri, {snapshot.validDocVersion, snapshot.validDoc});
    const VList<VJsonValue> params = published(rig.written.take());
    // Release and join come before the comparisons: a failed comparison leaves the method, and
    // destroying a thread that is still joinable ends the program.
    release.store(true);
    parse.join();
    VCOMPARE(params.size(), 1);
    // Version 1 was published before and is published again here: a lint is dropped for a newer
    // published version, not for an equal one.
    VCOMPARE(params.at(0)[u"version"_s].toInt(), 1);
}

void TestZelLint::closeAndReopen_data()
{
    VTest::addColumn<int>("closedVersion");
    VTest::addColumn<int>("reopenedVersion");
    VTest::addColumn<VByteArray>("reopenedText");
    VTest::addColumn<int>("diagnostics");

    // The version goes down from 5 to 1. If the published version 5 outlived the close, the
    // reopened document would count as older and get no diagnostics.
    VTest::newRow("reopened at version 1 after version 5") << 5 << 1 << misspelt << 2;
    // Equal numbers, so the version alone can't tell a lint of the closed document from one of the
    // reopened one. The fixed text expects an empty list, so the two old diagnostics would show.
    VTest::newRow("reopened at the same version, fixed") << 1 << 1 << clean << 0;
    VTest::newRow("reopened at a later version") << 2 << 3 << misspelt << 2;
}

// Closing a document publishes an empty list for it; opened again (editors
// start again at version 1) it is linted afresh, and a lint of the closed
// document that ends later publishes nothing.
void TestZelLint::closeAndReopen()
{
    VFETCH(int, closedVersion);
    VFETCH(int, reopenedVersion);
    VFETCH(VByteArray, reopenedText);
    VFETCH(int, diagnostics);
    LintRig rig;
    rig.feed(didOpen(rig.uri, closedVersion, misspelt));
    const VList<VJsonValue> opened = published(rig.settled());
    VCOMPARE(opened.size(), 1);
    VCOMPARE(opened.at(0)[u"diagnostics"_s].toArray().size(), 2);
    // Has to be taken while the document is open; it keeps the old parse usable after the close.
    const ZelLsp::OpenDocumentSnapshot closed = rig.root.codeModel()->snapshotByUrl(rig.uri);

    const VList<VJsonValue> cleared =
        published(rig.feed(notification("textDocument/didClose",
                                        "{\"textDocument\":{\"uri\":\"" + rig.uri + "\"}}")) +
                  rig.settled());
    VCOMPARE(cleared.size(), 1);
    // The cleared list carries no "version" key, and comparing the whole object makes sure of
    // that.
    VCOMPARE(compact(cleared.at(0)), "{\"diagnostics\":[],\"uri\":\"" + rig.uri + "\"}");

    rig.feed(didOpen(rig.uri, reopenedVersion, reopenedText));
    const VList<VJsonValue> reopened = published(rig.settled());
    VCOMPARE(reopened.size(), 1);
    VCOMPARE(reopened.at(0)[u"version"_s].toInt(), reopenedVersion);
    VCOMPARE(reopened.at(0)[u"diagnostics"_s].toArray().size(), vsizetype(diagnostics));

    // The late lint of the closed document brings version 5 against 1, 1 against 1 or 2 against 3,
    // depending on the row. Comparing versions would stop just the last, so the close itself must
    // count as well.
    rig.root.lint()->lint(rig.uri, {closed.validDocVersion, closed.validDoc});
    VCOMPARE(published(rig.written.take()).size(), 0);
}

VTEST_MAIN(TestZelLint)
