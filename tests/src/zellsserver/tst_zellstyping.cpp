// The whole server as an editor uses it while a user types: completion
// asked after each character of a line that does not parse yet (a name at
// the start of a member line, an import, a pragma, a dot at a line's start),
// the list as the client gets it (its order, no item twice, no snippet for
// a client without snippet support), and the diagnostics of the same
// moments (the standard built-ins of JavaScript, one diagnostic per syntax
// error).

#include "zellsservertestsupport.h"

#include "answertestsupport.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"

#include <algorithm>
#include <functional>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

// The 0-based line and character of the first '|' in `marked`, and the text
// without it.
struct Cursor
{
    // What the server is given: the mark is taken out, so positions after it on its line move one
    // to the left while the cursor itself keeps its place.
    VString text;
    int line = 0;
    int character = 0;
};

Cursor cursorIn(const VString &marked)
{
    const vsizetype at = marked.indexOf(u'|');
    // On the first line no newline is found before the mark; the search then gives -1 and the
    // added 1 turns that into the line start 0.
    const vsizetype lineStart = marked.lastIndexOf(u'\n', at - 1) + 1;
    // The copy is needed because remove() changes the string in place. Characters are counted in
    // UTF-16 units, the default unit of positions in the language server protocol.
    return {VString(marked).remove(at, 1), int(marked.left(at).count(u'\n')), int(at - lineStart)};
}

// Initialize parameters of a client that takes no snippets.
const VByteArray noSnippets =
    R"({"capabilities":{"textDocument":{"completion":{"completionItem":{"snippetSupport":false}}}}})";

// A server whose document lives in a folder of its own, so that the linter
// reads the text the server was given.
struct TypingRig : ServerRig
{
    // Has to stay declared before uri, whose initializer already reads the path of this folder.
    VTemporaryDir dir;
    // No file is written under this name here; the text reaches the server only through the open
    // notification. The tests also compare answers with this value, so it is kept in the encoded
    // form that is sent.
    VByteArray uri = VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s).toString().toUtf8();

    // Opens `text` and waits for its parse and its first diagnostics (a
    // document that does not parse is linted after a delay); the
    // diagnostics.
    VJsonArray open(const VString &text, const VByteArray &initializeParams = "{}")
    {
        // The handshake has to come before the document is opened. The parameters carry the
        // client's capabilities, which is how a test turns snippets off.
        initialize(initializeParams);
        // The text goes through a JSON value, which adds the quotes and escapes line breaks and
        // quotes in it; the address is pasted between quotes as it is.
        feed(notification("textDocument/didOpen",
                          "{\"textDocument\":{\"uri\":\"" + uri +
                              "\",\"languageId\":\"zel\",\"version\":1,\"text\":" +
                              compact(VJsonValue(text)) + "}}"));
        VElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            settle();
            // The first publication among the messages ends the wait, even one with an empty list
            // of diagnostics; messages of other methods are skipped.
            for (const VByteArray &message : written.take()) {
                const VJsonValue value = json(message);
                if (value[u"method"_s].toString() == u"textDocument/publishDiagnostics"_s)
                    return value[u"params"_s][u"diagnostics"_s].toArray();
            }
            VTest::vWait(20);
        }
        // Reached after ten seconds without a publication. The failure is recorded here, and the
        // caller goes on with an empty array.
        VTest::vFail("no diagnostics published", __FILE__, __LINE__);
        return VJsonArray();
    }
    // The items answered at the cursor; an error answer fails the caller's
    // check through an empty list and `failed`.
    VJsonArray complete(const Cursor &cursor, bool *failed = nullptr)
    {
        // The id of the request and the id looked up have to be the same, since feed() can hand
        // back other messages next to the answer.
        const Answer answer = answerTo(
            feed(request("9", "textDocument/completion",
                         "{\"textDocument\":{\"uri\":\"" + uri +
                             "\"},\"position\":{\"line\":" + VByteArray::number(cursor.line) +
                             ",\"character\":" + VByteArray::number(cursor.character) + "}}")),
            "9");
        // Set for a missing answer as well as for an error answer, because both leave an empty
        // list that could otherwise pass for a place with nothing to offer.
        if (failed)
            *failed = !answer.found || !answer.error.isEmpty();
        return answer.result.toArray();
    }
};

// Keeps the order of the answer and any repeated label, so a caller can still judge both.
VStringList labelsOf(const VJsonArray &items)
{
    VStringList labels;
    for (const VJsonValue &item : items)
        labels << item[u"label"_s].toString();
    return labels;
}

const VString header = u"import VyrBrisk\n\nItem {\n    id: root\n    property int count\n"
                       u"    signal activated(int times)\n    function reset() {}\n"_s;

} // namespace

// Runs one server per table row or plain test: a row's document, mostly with a mark for the
// cursor, is opened in a fresh TypingRig, a request is sent or the first diagnostics are taken,
// and the JSON that comes back is checked. Functions ending in _data fill the table that the
// function of the same name reads with VFETCH, so column names and types have to agree between the
// two. No state passes from one test to the next.
class TestZellsTyping : public VObject
{
    V_OBJECT(TestZellsTyping, VObject)
public:
    void completionWhileTyping_data();
    void completionWhileTyping();
    void listOrder();
    void snippetSupport_data();
    void snippetSupport();
    void standardBuiltIns_data();
    void standardBuiltIns();
    void syntaxErrorsOnce_data();
    void syntaxErrorsOnce();
    void handlerDefinition_data();
    void handlerDefinition();
    void outlineSelection();
    void parameterTokens_data();
    void parameterTokens();
    void recoveredDocument_data();
    void recoveredDocument();

    // Repeats the functions declared above, the data tables included; a new test has to be entered
    // in both places.
    V_META_BEGIN
    V_SLOT(completionWhileTyping_data)
    V_SLOT(completionWhileTyping)
    V_SLOT(listOrder)
    V_SLOT(snippetSupport_data)
    V_SLOT(snippetSupport)
    V_SLOT(standardBuiltIns_data)
    V_SLOT(standardBuiltIns)
    V_SLOT(syntaxErrorsOnce_data)
    V_SLOT(syntaxErrorsOnce)
    V_SLOT(handlerDefinition_data)
    V_SLOT(handlerDefinition)
    V_SLOT(outlineSelection)
    V_SLOT(parameterTokens_data)
    V_SLOT(parameterTokens)
    V_SLOT(recoveredDocument_data)
    V_SLOT(recoveredDocument)
    V_META_END
};

void TestZellsTyping::completionWhileTyping_data()
{
    // The document with '|' at the cursor, labels that must and must not be
    // offered there.
    VTest::addColumn<VString>("marked");
    // Both lists are samples, not the full answer: further labels may be offered without failing
    // the row.
    VTest::addColumn<VStringList>("expected");
    VTest::addColumn<VStringList>("notExpected");
    // Whether the document does not parse, so that the request patches it.
    VTest::addColumn<bool>("patched");

    // One name of each sort a member line takes: a property of the document, an inherited
    // property, a handler for the document's own signal, and a type.
    const VStringList members{u"count"_s, u"width"_s, u"onActivated"_s, u"Rectangle"_s};
    VTest::newRow("empty member line")
        << header + u"    |\n}\n"_s << members << VStringList{u"import"_s} << false;
    VTest::newRow("c at a member line's start")
        << header + u"    c|\n}\n"_s << members << VStringList{u"import"_s} << true;
    // count and width are still expected although neither starts with Rec: the server does not
    // narrow the list to the typed letters.
    VTest::newRow("Rec at a member line's start")
        << header + u"    Rec|\n}\n"_s << members << VStringList{u"import"_s} << true;
    // Handlers of signals only: neither the methods of the stand-in's Item
    // nor the document's own function make one.
    VTest::newRow("on at a member line's start")
        << header + u"    on|\n}\n"_s
        << VStringList{u"onActivated"_s, u"onCountChanged"_s, u"onWidthChanged"_s}
        << VStringList{u"onReset"_s, u"onForceActiveFocus"_s, u"onChildAt"_s} << true;
    // Inside a function body statements and values are wanted, so a keyword such as return is
    // offered and a type name that would start a child object is not.
    VTest::newRow("name typed in a function body")
        << header + u"    function f() {\n        var|\n    }\n}\n"_s
        << VStringList{u"count"_s, u"return"_s} << VStringList{u"Rectangle"_s} << true;
    VTest::newRow("keyword typed in a function body")
        << header + u"    function f() {\n        if|\n    }\n}\n"_s
        << VStringList{u"count"_s, u"return"_s} << VStringList{u"Rectangle"_s} << true;
    // An unfinished name followed by a value is still a valid assignment, so this document parses
    // and needs no patch.
    VTest::newRow("assignment target typed")
        << header + u"    function f() {\n        cou| = 3\n    }\n}\n"_s
        << VStringList{u"count"_s, u"root"_s} << VStringList{u"Rectangle"_s} << false;
    VTest::newRow("name typed after return")
        << header + u"    function f() {\n        return co|\n    }\n}\n"_s
        << VStringList{u"count"_s, u"root"_s} << VStringList{u"Rectangle"_s} << false;
    VTest::newRow("import and a blank")
        << u"import VyrBrisk\nimport |\n\nItem {}\n"_s
        << VStringList{u"VyrBrisk"_s, u"VyrZel"_s, u"VyrLabs"_s}
        << VStringList{u"import"_s, u"Item"_s, u"Controls"_s} << true;
    // The import is complete before the cursor, so the document parses; what may follow is a
    // version or as.
    VTest::newRow("module and a blank")
        << u"import VyrBrisk |\n\nItem {}\n"_s << VStringList{u"as"_s, u"2"_s}
        << VStringList{u"Item"_s, u"Rectangle"_s, u"import"_s} << false;
    // Only the next level is offered: Basic lies below Controls and shows up in the following row,
    // once Controls has been typed.
    VTest::newRow("installed sub-modules")
        << u"import VyrBrisk.|\n\nItem {}\n"_s
        << VStringList{u"Controls"_s, u"Templates"_s, u"Window"_s}
        << VStringList{u"VyrBrisk"_s, u"Item"_s, u"Basic"_s} << true;
    VTest::newRow("installed sub-module of a sub-module")
        << u"import VyrBrisk.Controls.|\n\nItem {}\n"_s << VStringList{u"Basic"_s}
        << VStringList{u"Controls"_s, u"Item"_s} << true;
    VTest::newRow("pragma and a blank")
        << u"pragma |\nimport VyrBrisk\n\nItem {}\n"_s
        << VStringList{u"ComponentBehavior"_s, u"ListPropertyAssignBehavior"_s,
                       u"NativeMethodBehavior"_s, u"Singleton"_s, u"ValueTypeBehavior"_s}
        << VStringList{u"Item"_s, u"import"_s} << true;
    VTest::newRow("pragma value") << u"pragma ComponentBehavior: |\nimport VyrBrisk\n\nItem {}\n"_s
                                  << VStringList{u"Unbound"_s, u"Bound"_s}
                                  << VStringList{u"Singleton"_s, u"Item"_s} << true;
    // After the qualifier only what the import brings in fits, so the object's own count and
    // inherited width have to stay out.
    VTest::newRow("qualifier dot at a member line's start")
        << u"import VyrBrisk as VB\n\nVB.Item {\n    property int count\n    VB.|\n}\n"_s
        << VStringList{u"Rectangle"_s, u"Text"_s} << VStringList{u"count"_s, u"width"_s} << true;
    VTest::newRow("grouped property dot at a member line's start")
        << u"import VyrBrisk\n\nText {\n    property int count\n    font.|\n}\n"_s
        << VStringList{u"family"_s} << VStringList{u"count"_s, u"Rectangle"_s} << true;
    VTest::newRow("attached type dot at a member line's start")
        << header + u"    Component.|\n}\n"_s << VStringList{u"onCompleted"_s}
        << VStringList{u"count"_s, u"Rectangle"_s} << true;
    VTest::newRow("members of Math") << header + u"    width: Math.|\n}\n"_s
                                     << VStringList{u"trunc"_s, u"hypot"_s, u"PI"_s, u"SQRT2"_s}
                                     << VStringList{u"count"_s, u"Rectangle"_s} << true;
    // The literal's type decides the members: those of strings are offered, while trunc, a member
    // of Math, is not.
    VTest::newRow("members of a string")
        << header + u"    property string s: \"abc\".|\n}\n"_s
        << VStringList{u"charAt"_s, u"padStart"_s, u"length"_s}
        << VStringList{u"count"_s, u"Rectangle"_s, u"trunc"_s} << true;
    // A document with an error elsewhere, that recovery repairs, still
    // answers on an empty member line.
    VTest::newRow("empty member line beside an array missing a comma")
        << header + u"    property var values: [1, 2 3]\n    |\n}\n"_s << members
        << VStringList{u"import"_s} << false;
    // The inner object is never closed before the bracket, so recovery has to end it there for the
    // cursor's line to count as a member line of the outer Item.
    VTest::newRow("empty member line after an object left open in an array")
        << header + u"    data: [ Rectangle { ]\n    |\n}\n"_s << members
        << VStringList{u"import"_s} << false;
    // Unlike the rows that end in a dot, part of the member's name is already typed, and the
    // members of font have to be found all the same.
    VTest::newRow("name after a dot at a member line's start")
        << u"import VyrBrisk\n\nText {\n    font.fa|\n}\n"_s << VStringList{u"family"_s}
        << VStringList{u"Rectangle"_s} << true;
}

// Opens the row's document without the mark, asks for completion where the mark was, and compares
// the labels with both lists.
void TestZellsTyping::completionWhileTyping()
{
    VFETCH(VString, marked);
    VFETCH(VStringList, expected);
    VFETCH(VStringList, notExpected);
    VFETCH(bool, patched);

    const Cursor cursor = cursorIn(marked);
    TypingRig rig;
    rig.open(cursor.text);
    // Registered after the open and just before the request, since the warning belongs to the
    // patching done for the completion.
    if (patched)
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"Patching invalid document"_s));
    // Starts as true so that the check below passes only if complete() has really written a
    // result.
    bool failed = true;
    const VStringList labels = labelsOf(rig.complete(cursor, &failed));
    VVERIFY(!failed);
    // An empty text means that both lists hold; otherwise it says what is wrong and becomes the
    // message of the failed check.
    const VString failure = labelsFailure(labels, expected, notExpected);
    VVERIFY2(failure.isEmpty(), failure.toUtf8().constData());
}

// The client sorts by the sort text: the names of the place before
// keywords, keywords before types, types before snippets; and no two items
// insert the same text.
void TestZellsTyping::listOrder()
{
    TypingRig rig;
    rig.open(cursorIn(header + u"    |\n}\n"_s).text);
    const VJsonArray items = rig.complete(cursorIn(header + u"    |\n}\n"_s));
    // Guards the loops below, which would find neither a duplicate nor a wrong order in an empty
    // or nearly empty list.
    VVERIFY(items.size() > 10);

    // Maps the protocol's item kinds to the rank the list has to follow. Kinds not named here,
    // such as properties and functions, fall to 0 and so have to come first.
    auto group = [](const VJsonValue &item) {
        switch (item[u"kind"_s].toInt()) {
        case 14: // keyword
            return 1;
        case 4: // constructor
        case 7: // class
        case 9: // module
            return 2;
        case 15: // snippet
            return 3;
        default:
            return 0;
        }
    };
    VList<std::pair<VString, const VJsonValue *>> sorted;
    VSet<VString> inserted;
    for (const VJsonValue &item : items) {
        // Without a sort text a client falls back to the label, and the order would no longer be
        // the server's.
        VVERIFY2(item[u"sortText"_s].isString(), item[u"label"_s].toString().toUtf8().constData());
        // The protocol lets an item leave out the insert text, and the label is inserted then;
        // comparing the effective text also finds two items that differ only in how they say it.
        const VString text = item[u"insertText"_s].isString() ? item[u"insertText"_s].toString()
                                                              : item[u"label"_s].toString();
        VVERIFY2(!inserted.contains(text), ("twice: " + text.toUtf8()).constData());
        inserted.insert(text);
        sorted.append({item[u"sortText"_s].toString(), &item});
    }
    // Plain string comparison stands in for the client's sorting; being stable, it keeps items
    // with equal sort texts in the order the server sent them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // The highest rank seen so far. Ranks 0, 0, 1, 3 pass, while 0, 2, 1 fails at the third item,
    // because a keyword would follow a type.
    int last = 0;
    VStringList order;
    for (const auto &[sortText, item] : sorted) {
        VVERIFY2(group(*item) >= last, (*item)[u"label"_s].toString().toUtf8().constData());
        last = group(*item);
        order << (*item)[u"label"_s].toString();
    }
    // The own property comes before the types.
    VVERIFY(order.indexOf(u"count"_s) >= 0);
    // A missing Rectangle has index -1 and fails here. A missing count would have slipped through
    // as -1, which is why its presence is checked first.
    VVERIFY(order.indexOf(u"count"_s) < order.indexOf(u"Rectangle"_s));
    VVERIFY(order.indexOf(u"onActivated"_s) < order.indexOf(u"Component"_s));
}

void TestZellsTyping::snippetSupport_data()
{
    VTest::addColumn<VByteArray>("initializeParams");
    VTest::addColumn<bool>("snippets");

    // A client that says nothing about snippets gets them; only an explicit refusal, as in the
    // last row, takes them away.
    VTest::newRow("not said") << VByteArray("{}") << true;
    VTest::newRow("supported")
        << VByteArray(
               R"({"capabilities":{"textDocument":{"completion":{"completionItem":{"snippetSupport":true}}}}})")
        << true;
    VTest::newRow("not supported") << noSnippets << false;
}

void TestZellsTyping::snippetSupport()
{
    VFETCH(VByteArray, initializeParams);
    VFETCH(bool, snippets);

    TypingRig rig;
    const Cursor cursor = cursorIn(header + u"    |\n}\n"_s);
    rig.open(cursor.text, initializeParams);
    const VJsonArray items = rig.complete(cursor);
    bool anySnippet = false;
    // In the protocol format 2 marks a snippet. An item without the field reads as 0 and counts as
    // plain text.
    for (const VJsonValue &item : items)
        anySnippet = anySnippet || item[u"insertTextFormat"_s].toInt() == 2;
    // Compared in both directions: a client that refuses must see no snippet at all, and the
    // others must see at least one.
    VCOMPARE(anySnippet, snippets);
    // The plain items stay either way.
    VVERIFY(labelsOf(items).contains(u"count"_s));
}

void TestZellsTyping::standardBuiltIns_data()
{
    // An expression of a function body; whether the one name it reads is
    // unknown.
    VTest::addColumn<VString>("expression");
    VTest::addColumn<bool>("unknown");

    // The expression serves as the row's name too, so a failure shows directly which built-in was
    // not known.
    for (const char *known : {"Object.keys({})",
                              "String(1)",
                              "new Error(\"e\")",
                              "new TypeError(\"t\")",
                              "new Map()",
                              "new RegExp(\"a\")",
                              "Function",
                              "new Uint8Array(2)",
                              "Symbol.iterator",
                              "Promise.resolve(1)",
                              "encodeURIComponent(\"a b\")",
                              "isFinite(1)",
                              "globalThis",
                              "Math.trunc(1.5)",
                              "new WeakMap()",
                              "BigInt(1)",
                              "JSON.stringify({})",
                              "Reflect.ownKeys({})",
                              "new Proxy({}, {})",
                              "new DataView(new ArrayBuffer(2))"})
        VTest::newRow(known) << VString::fromUtf8(known) << false;
    // Functions of a host, not of the language.
    VTest::newRow("setTimeout") << u"setTimeout(f, 1)"_s << true;
    // The argument f is the function that the test wraps around the expression, so it resolves and
    // the host function is the one unknown name.
    VTest::newRow("requestAnimationFrame") << u"requestAnimationFrame(f)"_s << true;
}

void TestZellsTyping::standardBuiltIns()
{
    VFETCH(VString, expression);
    VFETCH(bool, unknown);

    TypingRig rig;
    // The expression becomes the return value of f() in an otherwise valid document, so the
    // diagnostics of the open can be searched for its names alone.
    const VJsonArray diagnostics =
        rig.open(u"import VyrBrisk\n\nItem {\n    function f() {\n        return "_s + expression +
                 u"\n    }\n}\n"_s);
    VStringList unqualified;
    for (const VJsonValue &diagnostic : diagnostics) {
        const VString message = diagnostic[u"message"_s].toString();
        // Picked by the message, so diagnostics of other kinds do not disturb the count.
        if (message.contains(u"Unqualified access"_s))
            unqualified << message;
    }
    // The exact number matters: an unknown name has to be reported once, neither missed nor
    // repeated.
    VCOMPARE(unqualified.size(), unknown ? 1 : 0);
}

// Each text breaks the syntax in a different place: a member line, the end of a binding, the end
// of the document, and a function body.
void TestZellsTyping::syntaxErrorsOnce_data()
{
    VTest::addColumn<VString>("text");

    VTest::newRow("name alone on a member line") << u"import VyrBrisk\n\nItem {\n    c\n}\n"_s;
    VTest::newRow("dot ending a binding") << u"import VyrBrisk\n\nItem {\n    x: y.\n}\n"_s;
    VTest::newRow("unclosed object") << u"import VyrBrisk\n\nItem {\n    width: 3\n"_s;
    VTest::newRow("statement keyword alone")
        << u"import VyrBrisk\n\nItem {\n    function f() {\n        var\n    }\n}\n"_s;
}

// A syntax error is one diagnostic, of the parse, however many parts of the
// server find it.
void TestZellsTyping::syntaxErrorsOnce()
{
    VFETCH(VString, text);

    TypingRig rig;
    const VJsonArray diagnostics = rig.open(text);
    VStringList syntax;
    VSet<VByteArray> ranges;
    for (const VJsonValue &diagnostic : diagnostics) {
        // Written as text, a range can be kept in a set. Two diagnostics on the same range fail
        // whatever their source or message, which is how an error reported by two parts of the
        // server is noticed.
        const VByteArray range = compact(diagnostic[u"range"_s]);
        VVERIFY2(!ranges.contains(range), (u"twice on "_s + VString::fromUtf8(range) + u": "_s +
                                           diagnostic[u"message"_s].toString())
                                              .toUtf8()
                                              .constData());
        ranges.insert(range);
        if (diagnostic[u"source"_s].toString() == u"domParsing"_s)
            syntax << diagnostic[u"message"_s].toString();
    }
    // Without this an empty list would pass, since the loop only objects to repeated ranges.
    VVERIFY(!syntax.isEmpty());
}

void TestZellsTyping::handlerDefinition_data()
{
    // The document with '|' on a handler's name; the 0-based range of the
    // declaration's name, as the answer writes it.
    VTest::addColumn<VString>("marked");
    // Compared as text with the compact form of the answer, so the keys have to stand in just this
    // order, end before start and character before line.
    VTest::addColumn<VByteArray>("range");

    VTest::newRow("signal handler")
        << header + u"    on|Activated: {}\n}\n"_s
        << VByteArray(R"({"end":{"character":20,"line":5},"start":{"character":11,"line":5}})");
    VTest::newRow("property change handler")
        << header + u"    onCount|Changed: {}\n}\n"_s
        << VByteArray(R"({"end":{"character":22,"line":4},"start":{"character":17,"line":4}})");
    VTest::newRow("handler of a signal of a child's type")
        << u"import VyrBrisk\n\nItem {\n    signal moved\n    Item {\n        "
           u"Component.onCompleted: parent.moved()\n    }\n    on|Moved: {}\n}\n"_s
        << VByteArray(R"({"end":{"character":16,"line":3},"start":{"character":11,"line":3}})");
}

void TestZellsTyping::handlerDefinition()
{
    VFETCH(VString, marked);
    VFETCH(VByteArray, range);

    const Cursor cursor = cursorIn(marked);
    TypingRig rig;
    rig.open(cursor.text);
    const Answer answer = answerTo(
        rig.feed(request("4", "textDocument/definition",
                         "{\"textDocument\":{\"uri\":\"" + rig.uri +
                             "\"},\"position\":{\"line\":" + VByteArray::number(cursor.line) +
                             ",\"character\":" + VByteArray::number(cursor.character) + "}}")),
        "4");
    VVERIFY(answer.found);
    // The protocol allows a single location or a list of them; of a list the first entry is
    // judged.
    const VJsonValue location =
        answer.result.isArray() ? answer.result.toArray().at(0) : answer.result;
    VCOMPARE(location[u"uri"_s].toString().toUtf8(), rig.uri);
    VCOMPARE(compact(location[u"range"_s]), range);
}

// Picking a symbol of the outline selects its name: a property declared
// with a value by the name, not the value; an id by its name, without the
// semicolon after it.
void TestZellsTyping::outlineSelection()
{
    TypingRig rig;
    // The id ends in a semicolon and the property has a value, the two things that must stay out
    // of the selected name.
    rig.open(u"import VyrBrisk\n\nItem {\n    id: inner;\n    property int count: 3\n}\n"_s);
    const Answer answer =
        answerTo(rig.feed(request("6", "textDocument/documentSymbol",
                                  "{\"textDocument\":{\"uri\":\"" + rig.uri + "\"}}")),
                 "6");
    VVERIFY(answer.found);
    VStringList described;
    // The first symbol is the root Item; its children are the members under test.
    for (const VJsonValue &symbol : answer.result.toArray().at(0)[u"children"_s].toArray()) {
        // Writes a range as line:character-line:character, so that a whole symbol fits in one
        // string to compare.
        const auto at = [&symbol](const char16_t *range) {
            const VJsonValue r = symbol[VString(range)];
            return u"%1:%2-%3:%4"_s.arg(r[u"start"_s][u"line"_s].toInt())
                .arg(r[u"start"_s][u"character"_s].toInt())
                .arg(r[u"end"_s][u"line"_s].toInt())
                .arg(r[u"end"_s][u"character"_s].toInt());
        };
        described << symbol[u"name"_s].toString() + u' ' + at(u"range") + u' ' +
                         at(u"selectionRange");
    }
    // The order counts too: count is listed before id although it is declared after it. For count
    // the full range runs from 4 to 25 and includes the value, while the selection, 17 to 22,
    // covers only the name; for id both end at 13, before the semicolon.
    VCOMPARE(described, (VStringList{u"count 4:4-4:25 4:17-4:22"_s, u"id 3:4-3:13 3:8-3:13"_s}));
}

void TestZellsTyping::parameterTokens_data()
{
    // The document with '|' before a name; the type of the token there, as
    // the legend of the initialize answer names it ("none": no token).
    VTest::addColumn<VString>("marked");
    VTest::addColumn<VString>("type");

    // The signal's parameter is called count like the handler's own, so the rows below tell a use
    // of the parameter from other names such as total.
    const VString handler = u"import VyrBrisk\n\nItem {\n    id: root\n    property int total\n"
                            u"    signal activated(int count)\n"_s;
    VTest::newRow("handler parameter declared")
        << handler + u"    onActivated: (|count) => { root.total += count }\n}\n"_s
        << u"parameter"_s;
    VTest::newRow("handler parameter used")
        << handler + u"    onActivated: (count) => { root.total += |count }\n}\n"_s
        << u"parameter"_s;
    VTest::newRow("handler function parameter used")
        << handler + u"    onActivated: function(count) { root.total += |count }\n}\n"_s
        << u"parameter"_s;
    VTest::newRow("function parameter declared")
        << handler + u"    function f(|count) { return count }\n}\n"_s << u"parameter"_s;
    VTest::newRow("function parameter used")
        << handler + u"    function f(count) { return |count }\n}\n"_s << u"parameter"_s;
    // The property shares its name with the catch variable, so a token resolved to the wrong one
    // shows up as a property instead of a variable.
    const VString withX = u"import VyrBrisk\n\nItem {\n    property int x\n"_s;
    // A variable of the clause, where it is declared and where it is used.
    VTest::newRow("catch parameter declared")
        << withX + u"    function f() { try { } catch (|x) { return x } }\n}\n"_s << u"variable"_s;
    VTest::newRow("catch parameter used")
        << withX + u"    function f() { try { } catch (x) { return |x } }\n}\n"_s << u"variable"_s;
    // The counterpart: the clause declares e, so x is not hidden and has to be the property again.
    VTest::newRow("property beside")
        << withX + u"    function f() { try { } catch (e) { return |x } }\n}\n"_s << u"property"_s;
}

void TestZellsTyping::parameterTokens()
{
    VFETCH(VString, marked);
    VFETCH(VString, type);

    const Cursor cursor = cursorIn(marked);
    TypingRig rig;
    // The handshake is done by hand instead of through open(), because the legend is in the answer
    // to initialize and that answer is needed here.
    const VByteArrayList init = rig.feed(request("1", "initialize", "{}"));
    rig.feed(notification("initialized", "{}"));
    // Tokens carry only a number for their type; this list turns the number into a name.
    const VJsonArray legend =
        json(init.at(0))[u"result"_s][u"capabilities"_s][u"semanticTokensProvider"_s][u"legend"_s]
                        [u"tokenTypes"_s]
                            .toArray();
    VVERIFY(!legend.isEmpty());
    rig.feed(notification("textDocument/didOpen",
                          "{\"textDocument\":{\"uri\":\"" + rig.uri +
                              "\",\"languageId\":\"zel\",\"version\":1,\"text\":" +
                              compact(VJsonValue(cursor.text)) + "}}"));
    // Lets the server finish its work on the opened text before the tokens are asked for.
    rig.settle();
    const Answer answer =
        answerTo(rig.feed(request("7", "textDocument/semanticTokens/full",
                                  "{\"textDocument\":{\"uri\":\"" + rig.uri + "\"}}")),
                 "7");
    VVERIFY(answer.found);
    const VJsonArray data = answer.result[u"data"_s].toArray();
    VString found = u"none"_s;
    int line = 0;
    int character = 0;
    // Each token takes five numbers: line step, character step, length, type and modifiers. The
    // bound leaves out an incomplete group at the end.
    for (vsizetype i = 0; i + 4 < data.size(); i += 5) {
        const int deltaLine = data.at(i).toInt();
        line += deltaLine;
        // The character counts from the token before it on the same line, but from the line's
        // start once the line changes. Steps (2, 4), (0, 5), (1, 3) give the positions 2:4, 2:9
        // and 3:3.
        character = deltaLine ? data.at(i + 1).toInt() : character + data.at(i + 1).toInt();
        // Only a token that starts exactly at the cursor counts, which is why the mark stands
        // right before the name.
        if (line == cursor.line && character == cursor.character)
            found = legend.at(data.at(i + 3).toInt()).toString();
    }
    VCOMPARE(found, type);
}

void TestZellsTyping::recoveredDocument_data()
{
    // A document being typed that does not parse; the outline still has its
    // objects and members.
    VTest::addColumn<VString>("text");
    // Names that have to be found somewhere in the outline; their order and depth are not checked,
    // and others may appear.
    VTest::addColumn<VStringList>("names");

    VTest::newRow("operand missing inside an array")
        << u"import VyrBrisk\n\nItem {\n    property var values: [1, 2 *, root.]\n    width: 3\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s};
    VTest::newRow("error inside an array of objects")
        << u"import VyrBrisk\n\nItem {\n    data: [Item {}, Item { x: }]\n    width: 3\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s};
    VTest::newRow("comma missing inside an array")
        << u"import VyrBrisk\n\nItem {\n    property var values: [1, 2 3]\n    width: 3\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s};
    VTest::newRow("comma missing between objects of an array")
        << u"import VyrBrisk\n\nItem {\n    data: [Item {} Rectangle {}]\n    width: 3\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s};
    VTest::newRow("objects left open inside an array")
        << u"import VyrBrisk\n\nItem {\n    data: [ Rectangle { Text { ]\n    width: 3\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s};
    // The brace after the dot has to close Text rather than be swallowed by the unfinished
    // expression.
    VTest::newRow("dot before a brace on its line")
        << u"import VyrBrisk\n\nItem {\n    width: 3\n    Text { text: parent. }\n}\n"_s
        << VStringList{u"Item"_s, u"width"_s, u"Text"_s};
    // Only the object itself is asked for here, since the unfinished binding is the last thing in
    // it.
    VTest::newRow("dot before the last brace")
        << u"import VyrBrisk\n\nItem { id: root; width: root. }\n"_s << VStringList{u"Item"_s};
}

void TestZellsTyping::recoveredDocument()
{
    VFETCH(VString, text);
    VFETCH(VStringList, names);

    TypingRig rig;
    rig.open(text);
    const Answer answer =
        answerTo(rig.feed(request("8", "textDocument/documentSymbol",
                                  "{\"textDocument\":{\"uri\":\"" + rig.uri + "\"}}")),
                 "8");
    VVERIFY(answer.found);
    VStringList found;
    // Held in a std::function so that the lambda can call itself by name. A symbol without
    // children gives an empty array, which ends the descent.
    const std::function<void(const VJsonArray &)> collect = [&](const VJsonArray &symbols) {
        for (const VJsonValue &symbol : symbols) {
            found << symbol[u"name"_s].toString();
            collect(symbol[u"children"_s].toArray());
        }
    };
    collect(answer.result.toArray());
    for (const VString &name : names)
        VVERIFY2(found.contains(name),
                 (u"no "_s + name + u" in "_s + found.join(u", "_s)).toUtf8().constData());
}

VTEST_MAIN(TestZellsTyping)
