// The highlighting visitor over one document that holds each construct: a
// row per token names the text it starts at (found by a plain search of the
// document) and the kind, length and modifiers the classification rules give
// it. The range rule is checked
// on the same document. The walk's shortcuts are checked against the plain
// walk over every highlighting document of the suite and a generated one,
// and the walk over the element classes against it over every document of
// the source tree.

#include "../zellsanalysis/zellsanalysisfixture.h"

#include "zells/features/highlightingvisitor.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>

using namespace ZelHighlighting;
using namespace Vyr::Literals;

namespace {

const VString visitedDocument =
    u"pragma ComponentBehavior: Bound\n"
    u"import VyrBrisk\n"
    u"import VyrBrisk as VB\n"
    u"import \"sub\"\n"
    u"Item {\n"
    u"    id: root\n"
    u"    required property int count\n"
    u"    property alias other: root.width\n"
    u"    readonly property string label: \"a\"\n"
    u"    enum Color { Red, Green = 2 }\n"
    u"    signal moved(int dx)\n"
    u"    function step(n: int): int {\n"
    u"        let k = n + count\n"
    u"        if (k > 0)\n"
    u"            return Math.max(k, 1)\n"
    u"        return -k\n"
    u"    }\n"
    u"    onMoved: console.log(\"m\")\n"
    u"    component Inner: Item {}\n"
    u"    // note\n"
    u"    Rectangle { width: root.height; color: true ? \"red\" : \"blue\" }\n"
    u"}\n"_s;

// Statements and names seen from a child object.
const VString statementsDocument = u"import VyrBrisk\n"
                                   u"Item {\n"
                                   u"    id: top\n"
                                   u"    property int total: 0\n"
                                   u"    signal hit()\n"
                                   u"    Rectangle {\n"
                                   u"        function run(list) {\n"
                                   u"            for (let i = 0; i < 3; i++) {}\n"
                                   u"            for (const e of list) {}\n"
                                   u"            switch (total) { case 1: break; default: break }\n"
                                   u"            while (false) continue\n"
                                   u"            do {} while (false)\n"
                                   u"            try { throw 1 } catch (err) {} finally {}\n"
                                   u"            const t = `a${total}b`\n"
                                   u"            const o = new Date()\n"
                                   u"            hit()\n"
                                   u"            return this\n"
                                   u"        }\n"
                                   u"    }\n"
                                   u"}\n"_s;

// Rows of many kinds of content, as an editor sees in a long document.
VString generatedDocument(int rows)
{
    VString out = u"import VyrBrisk\nimport \"sub\" as P\n\n// The root.\nItem {\n"_s;
    for (int i = 0; i < rows; ++i) {
        const VString n = VString::number(i);
        out +=
            u"    // Row "_s + n + u"\n    Rectangle {\n        id: rect"_s + n +
            u"\n        property int count"_s + n + u": "_s + n +
            u" * 2 // doubled\n        property list<Item> kids"_s + n +
            u"\n        signal moved"_s + n +
            u"(x: int, y: int)\n        width: parent.width / 2 + "_s + n +
            u"\n        color: count"_s + n +
            u" > 10 ? \"red\" : \"blue\"\n        anchors.left: parent.left\n        enum Mode"_s +
            n + u" { Off, On = 2, Auto }\n        function reset"_s + n +
            u"(a, b) {\n            count"_s + n + u" = a + b;\n            return count"_s + n +
            u";\n        }\n        Text { text: `row ${count"_s + n +
            u"}`; font.bold: true }\n        states: [ State { name: \"a\" } ]\n    }\n"_s;
    }
    return out + u"}\n"_s;
}

// Documents whose root object has several children, for the walk split
// into parts: inline components among and inside the children, several
// components, enumerations, nested objects and object values, comments
// between the children. Children refer to each other's ids and to the
// root's members, so a part's names resolve only from the right start.
const VString splitInlineDocument =
    u"import VyrBrisk\n"
    u"Item {\n"
    u"    id: top\n"
    u"    property int size: 4\n"
    u"    component Badge: Rectangle {\n"
    u"        property string label\n"
    u"        Text { text: label }\n"
    u"    }\n"
    u"    Badge { id: first; label: \"a\"; width: top.size }\n"
    u"    Rectangle {\n"
    u"        id: box\n"
    u"        component Inner: Item { property int depth: 2 }\n"
    u"        Inner { depth: first.width + top.size }\n"
    u"    }\n"
    u"    Badge { id: last; label: first.label; height: box.height }\n"
    u"    Item { id: tail; width: last.width }\n"
    u"}\n"_s;

const VString splitComponentsDocument =
    u"import VyrBrisk\n"
    u"Item {\n"
    u"    id: root\n"
    u"    signal picked(int index)\n"
    u"    Rectangle { id: a; width: root.width / 2; onWidthChanged: root.picked(1) }\n"
    u"    component Row: Item {\n"
    u"        id: rowRoot\n"
    u"        property real weight: 1.5\n"
    u"        Rectangle { width: rowRoot.weight * 10 }\n"
    u"    }\n"
    u"    Row { id: b; weight: a.width }\n"
    u"    component Cell: Rectangle { color: \"red\" }\n"
    u"    Cell { id: c; width: b.weight; height: a.height }\n"
    u"    Row { weight: c.width + b.weight }\n"
    u"}\n"_s;

const VString splitEnumsDocument =
    u"import VyrBrisk\n"
    u"Item {\n"
    u"    id: main\n"
    u"    enum Shade { Light, Dark = 3 }\n"
    u"    property int shade: SplitEnums.Dark\n"
    u"    Rectangle {\n"
    u"        id: r1\n"
    u"        enum Mode { Off, On = 2, Auto }\n"
    u"        property int mode: SplitEnums.On\n"
    u"    }\n"
    u"    Rectangle {\n"
    u"        id: r2\n"
    u"        enum Size { Small, Large }\n"
    u"        width: r1.mode === SplitEnums.Auto ? 1 : main.shade\n"
    u"        Component.onCompleted: if (r1.mode === SplitEnums.Off) main.shade = "
    u"SplitEnums.Light\n"
    u"    }\n"
    u"    Item { property int size: SplitEnums.Large }\n"
    u"}\n"_s;

const VString splitNestedDocument =
    u"import VyrBrisk\n"
    u"Item {\n"
    u"    id: outer\n"
    u"    property var items: [1, 2]\n"
    u"    Item {\n"
    u"        id: level1\n"
    u"        Item {\n"
    u"            id: level2\n"
    u"            Rectangle { id: level3; width: level1.width + outer.width; height: "
    u"level2.height }\n"
    u"        }\n"
    u"        states: [ State { name: \"on\" }, State { name: \"off\" } ]\n"
    u"    }\n"
    u"    Rectangle {\n"
    u"        border.width: level3.width\n"
    u"        anchors.fill: parent\n"
    u"        function grow(step) {\n"
    u"            let k = step * 2\n"
    u"            for (const i of outer.items)\n"
    u"                k += i\n"
    u"            return k\n"
    u"        }\n"
    u"        Text { text: `n ${level2.height}`; font.bold: true }\n"
    u"    }\n"
    u"    Item { data: Rectangle { color: \"blue\"; width: grow(2) } }\n"
    u"}\n"_s;

const VString splitCommentsDocument =
    u"// Before the root.\n"
    u"import VyrBrisk\n"
    u"Item {\n"
    u"    id: holder\n"
    u"    // First child.\n"
    u"    Rectangle { id: one } // after one\n"
    u"    /* Between\n"
    u"       the children. */\n"
    u"    Rectangle { id: two; width: one.width }\n"
    u"    // Last child, then a comment at its end.\n"
    u"    Rectangle { id: three; height: two.height /* inline */ }\n"
    u"    // Closing.\n"
    u"}\n"
    u"// After the root.\n"_s;

// The highlighting documents of the suite's program, under their own names.
VList<ZellsTest::FileText> suiteDocuments()
{
    VList<ZellsTest::FileText> files;
    const VString folder = VString::fromUtf8(VYR_TEST_SOURCE_DIR) +
                           u"/../../../programs/zells/highlighting_tests/data/highlights"_s;
    for (const VString &name : VDir(folder).entryList({u"*.zel"_s}, VDir::Files, VDir::Name)) {
        VFile f(folder + u'/' + name);
        if (f.open(VIODevice::ReadOnly))
            files.append({u"suite/"_s + name, VString::fromUtf8(f.readAll())});
    }
    return files;
}

// The folders of the source tree's tests and programs that hold documents,
// each with its documents (relative to the folder), sorted.
VMap<VString, VList<ZellsTest::FileText>> treeDocumentsByFolder()
{
    VMap<VString, VList<ZellsTest::FileText>> folders;
    const VString root = VDir::cleanPath(VString::fromUtf8(VYR_TEST_SOURCE_DIR) + u"/../../.."_s);
    for (const VString &top : {u"tests"_s, u"programs"_s}) {
        VDirIterator it(root + u'/' + top, VStringList{u"*.zel"_s}, VDir::Files,
                        VDirIterator::Subdirectories);
        while (it.hasNext()) {
            const VString path = it.next();
            const VFileInfo info(path);
            VFile f(path);
            if (!f.open(VIODevice::ReadOnly))
                continue;
            const VString folder = info.absolutePath().mid(root.size() + 1);
            folders[folder].append({info.fileName(), VString::fromUtf8(f.readAll())});
        }
    }
    for (auto it = folders.begin(); it != folders.end(); ++it)
        std::sort(it->begin(), it->end(),
                  [](const ZellsTest::FileText &a, const ZellsTest::FileText &b) {
                      return a.name < b.name;
                  });
    return folders;
}

const ZellsTest::Workspace &workspace()
{
    static const ZellsTest::Workspace ws({{u"Visited.zel"_s, visitedDocument},
                                          {u"Statements.zel"_s, statementsDocument},
                                          {u"sub/Dummy.zel"_s, u"Item {}\n"_s}});
    return ws;
}

const ZellsTest::Workspace &splitWorkspace()
{
    static const ZellsTest::Workspace ws({{u"SplitInline.zel"_s, splitInlineDocument},
                                          {u"SplitComponents.zel"_s, splitComponentsDocument},
                                          {u"SplitEnums.zel"_s, splitEnumsDocument},
                                          {u"SplitNested.zel"_s, splitNestedDocument},
                                          {u"SplitComments.zel"_s, splitCommentsDocument},
                                          {u"Generated.zel"_s, generatedDocument(12)},
                                          {u"Visited.zel"_s, visitedDocument},
                                          {u"sub/Dummy.zel"_s, u"Item {}\n"_s}});
    return ws;
}

// Lines [firstLine, firstLine + lines) of a document of the split workspace;
// none (the whole document) for a negative first line.
std::optional<HighlightsRange> splitRange(const VString &file, int firstLine, int lines)
{
    if (firstLine < 0)
        return std::nullopt;
    const VString code = splitWorkspace().code(file);
    return HighlightsRange{int(VZelLSUtils::textOffsetFrom(code, firstLine, 0)),
                           int(VZelLSUtils::textOffsetFrom(code, firstLine + lines, 0))};
}

const ZellsTest::Workspace &largerWorkspace()
{
    static const ZellsTest::Workspace ws([] {
        VList<ZellsTest::FileText> files = suiteDocuments();
        files.append({u"Generated.zel"_s, generatedDocument(40)});
        files.append({u"Short.zel"_s, generatedDocument(6)});
        files.append({u"sub/Dummy.zel"_s, u"Item {}\n"_s});
        return files;
    }());
    return ws;
}

VString tokensText(const HighlightsContainer &tokens)
{
    VString out;
    for (const HighlightToken &t : tokens)
        out += VString(u"%1+%2@%3:%4 k%5 m%6\n"_s)
                   .arg(t.loc.offset)
                   .arg(t.loc.length)
                   .arg(t.loc.startLine)
                   .arg(t.loc.startColumn)
                   .arg(int(t.kind))
                   .arg(t.modifiers.toInt());
    return out;
}

// The offset of the `occurrence`-th (0-based) match of marker, plus at.
int offsetOf(const VString &marker, int at, int occurrence, const VString &text = visitedDocument)
{
    vsizetype offset = -1;
    for (int i = 0; i <= occurrence; ++i)
        offset = text.indexOf(marker, offset + 1);
    return offset < 0 ? -1 : int(offset + at);
}

constexpr int D = int(ZelHighlightModifier::Declared);
constexpr int Req = int(ZelHighlightModifier::Required);
constexpr int RO = int(ZelHighlightModifier::ReadOnly);

// While one lives, the highlighter writes no debug notes.
struct QuietHighlighting
{
    QuietHighlighting()
    {
        VLoggingCategory::setFilterRules("vyr.languageserver.semanticTokens.debug=false");
    }
    ~QuietHighlighting() { VLoggingCategory::setFilterRules(""); }
};

// A split walk gives the tokens of the walk in one part (which has some),
// token for token and in both encodings (the extended legend tells the
// kinds of ids and properties apart).
void compareWithOnePart(const HighlightingVisitor &split, const HighlightingVisitor &one)
{
    VVERIFY(!one.highlights().isEmpty());
    VCOMPARE(tokensText(split.highlights()), tokensText(one.highlights()));
    VCOMPARE(split.encodedTokens(HighlightingMode::AtelierLegend),
             one.encodedTokens(HighlightingMode::AtelierLegend));
    VCOMPARE(split.encodedTokens(HighlightingMode::StandardLegend),
             one.encodedTokens(HighlightingMode::StandardLegend));
}

} // namespace

class TestHighlightingVisitor : public VObject
{
    V_OBJECT(TestHighlightingVisitor, VObject)

private:
    void tokens_data();
    void tokens();
    void rangeRule();
    void shortcutsGiveTheSameTokens_data();
    void shortcutsGiveTheSameTokens();
    void rangesEnterOnlyWhatTheyTouch_data();
    void rangesEnterOnlyWhatTheyTouch();
    void elementWalkGivesTheSameTokens_data();
    void elementWalkGivesTheSameTokens();
    void addedTokens_data();
    void addedTokens();
    void splitWalkGivesTheSameTokens_data();
    void splitWalkGivesTheSameTokens();
    void shrinkingRunsGiveTheSameTokens_data();
    void shrinkingRunsGiveTheSameTokens();
    void smallDocumentsWalkInOnePart_data();
    void smallDocumentsWalkInOnePart();

    V_META_BEGIN
    V_SLOT(tokens_data)
    V_SLOT(tokens)
    V_SLOT(rangeRule)
    V_SLOT(shortcutsGiveTheSameTokens_data)
    V_SLOT(shortcutsGiveTheSameTokens)
    V_SLOT(rangesEnterOnlyWhatTheyTouch_data)
    V_SLOT(rangesEnterOnlyWhatTheyTouch)
    V_SLOT(elementWalkGivesTheSameTokens_data)
    V_SLOT(elementWalkGivesTheSameTokens)
    V_SLOT(addedTokens_data)
    V_SLOT(addedTokens)
    V_SLOT(splitWalkGivesTheSameTokens_data)
    V_SLOT(splitWalkGivesTheSameTokens)
    V_SLOT(shrinkingRunsGiveTheSameTokens_data)
    V_SLOT(shrinkingRunsGiveTheSameTokens)
    V_SLOT(smallDocumentsWalkInOnePart_data)
    V_SLOT(smallDocumentsWalkInOnePart)
    V_META_END
};

void TestHighlightingVisitor::tokens_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<int>("occurrence");
    VTest::addColumn<int>("kind");
    VTest::addColumn<int>("length");
    VTest::addColumn<int>("modifiers");
    const auto row = [](const char *name, const char16_t *marker, int at, int occurrence, int kind,
                        int length, int modifiers = 0) {
        VTest::newRow(name) << u"Visited.zel"_s << VString(marker) << at << occurrence << kind
                            << length << modifiers;
    };
    const auto srow = [](const char *name, const char16_t *marker, int at, int occurrence, int kind,
                         int length) {
        VTest::newRow(name) << u"Statements.zel"_s << VString(marker) << at << occurrence << kind
                            << length << 0;
    };
    // Pragma and imports.
    row("pragma keyword", u"pragma", 0, 0, KeywordToken, 6);
    row("pragma name", u"ComponentBehavior", 0, 0, PragmaNameToken, 17);
    row("pragma value", u"Bound", 0, 0, PragmaValueToken, 5);
    row("import keyword", u"import", 0, 0, KeywordToken, 6);
    row("module uri", u"VyrBrisk", 0, 0, ImportUriToken, 8);
    row("as keyword", u" as VB", 1, 0, KeywordToken, 2);
    row("qualifier", u"as VB", 3, 0, ImportQualifierToken, 2);
    row("directory import", u"\"sub\"", 0, 0, StringToken, 5);
    // Objects, ids and property definitions.
    row("root type", u"Item {", 0, 0, TypeToken, 4);
    row("id keyword", u"id: root", 0, 0, PropertyToken, 2);
    row("id name", u"id: root", 4, 0, LocalIdToken, 4);
    row("required keyword", u"required", 0, 0, KeywordToken, 8);
    row("property keyword", u"property int", 0, 0, KeywordToken, 8);
    row("property type", u"int count", 0, 0, TypeToken, 3);
    row("required property", u"count\n", 0, 0, PropertyToken, 5, D | Req);
    row("alias keyword", u"alias", 0, 0, KeywordToken, 5);
    row("alias property", u"other", 0, 0, PropertyToken, 5, D);
    row("readonly keyword", u"readonly", 0, 0, KeywordToken, 8);
    row("readonly property", u"label", 0, 0, PropertyToken, 5, D | RO);
    row("string literal", u"\"a\"", 0, 0, StringToken, 3);
    // Enumerations, signals and methods.
    row("enum keyword", u"enum", 0, 0, KeywordToken, 4);
    row("enum name", u"Color", 0, 0, EnumNameToken, 5);
    row("enumerator", u"Red", 0, 0, EnumMemberToken, 3);
    row("enumerator with value", u"Green", 0, 0, EnumMemberToken, 5);
    row("enumerator value", u"= 2", 2, 0, NumberToken, 1);
    row("signal keyword", u"signal", 0, 0, KeywordToken, 6);
    row("signal name", u"moved", 0, 0, MethodToken, 5);
    row("signal parameter type", u"int dx", 0, 0, TypeToken, 3);
    row("signal parameter", u"dx", 0, 0, ParameterToken, 2);
    row("function keyword", u"function", 0, 0, KeywordToken, 8);
    row("method name", u"step", 0, 0, MethodToken, 4);
    row("method parameter", u"(n: int)", 1, 0, ParameterToken, 1);
    row("method parameter type", u"(n: int)", 4, 0, TypeToken, 3);
    row("return type", u"): int", 3, 0, TypeToken, 3);
    // Script code.
    row("declaration keyword", u"let", 0, 0, KeywordToken, 3);
    row("parameter use", u"n + count", 0, 0, ParameterToken, 1);
    row("property of the own object", u"n + count", 4, 0, ScopeObjectPropertyToken, 5);
    row("if keyword", u"if", 0, 0, KeywordToken, 2);
    row("return keyword", u"return", 0, 0, KeywordToken, 6);
    row("global object", u"Math", 0, 0, GlobalObjectToken, 4);
    row("member callee", u"max", 0, 0, MethodToken, 3);
    row("number", u"1)", 0, 0, NumberToken, 1);
    row("unary operator", u"-k", 0, 0, OperatorToken, 1);
    row("handler binding name", u"onMoved", 0, 0, PropertyToken, 7);
    row("console", u"console", 0, 0, GlobalObjectToken, 7);
    row("console callee", u"log", 0, 0, MethodToken, 3);
    row("call argument string", u"\"m\"", 0, 0, StringToken, 3);
    // Inline component, comment, child object.
    row("component keyword", u"component", 0, 0, KeywordToken, 9);
    row("inline component name", u"Inner", 0, 0, TypeToken, 5);
    row("comment", u"// note", 0, 0, CommentToken, 7);
    row("child type", u"Rectangle", 0, 0, TypeToken, 9);
    row("binding name", u"width: root", 0, 0, PropertyToken, 5);
    row("id use", u"root.height", 0, 0, LocalIdToken, 4);
    row("member field", u"height", 0, 0, MemberFieldToken, 6);
    row("boolean", u"true", 0, 0, KeywordToken, 4);
    row("question mark", u"? \"red\"", 0, 0, OperatorToken, 1);
    row("colon of the condition", u"\" : \"", 2, 0, OperatorToken, 1);
    row("condition branch string", u"\"blue\"", 0, 0, StringToken, 6);
    // Statements, templates and names seen from a child object.
    srow("for keyword", u"for (let", 0, 0, KeywordToken, 3);
    srow("for declaration keyword", u"for (let", 5, 0, KeywordToken, 3);
    srow("post operator", u"i++", 1, 0, OperatorToken, 2);
    srow("for-of keyword", u"for (const e", 0, 0, KeywordToken, 3);
    srow("for-of declaration keyword", u"for (const e", 5, 0, KeywordToken, 5);
    srow("of keyword", u"of list", 0, 0, KeywordToken, 2);
    srow("switch keyword", u"switch", 0, 0, KeywordToken, 6);
    srow("root object property from a child", u"(total)", 1, 0, RootObjectPropertyToken, 5);
    srow("case keyword", u"case", 0, 0, KeywordToken, 4);
    srow("break keyword", u"break", 0, 0, KeywordToken, 5);
    srow("default keyword", u"default", 0, 0, KeywordToken, 7);
    srow("while keyword", u"while (false) continue", 0, 0, KeywordToken, 5);
    srow("continue keyword", u"continue", 0, 0, KeywordToken, 8);
    srow("do keyword", u"do {}", 0, 0, KeywordToken, 2);
    srow("while of a do loop", u"} while (false)", 2, 0, KeywordToken, 5);
    srow("try keyword", u"try", 0, 0, KeywordToken, 3);
    srow("throw keyword", u"throw", 0, 0, KeywordToken, 5);
    srow("catch keyword", u"catch", 0, 0, KeywordToken, 5);
    srow("finally keyword", u"finally", 0, 0, KeywordToken, 7);
    srow("opening backtick", u"`a", 0, 0, StringToken, 1);
    srow("template text", u"`a", 1, 0, StringToken, 1);
    srow("substitution opening", u"${", 0, 0, OperatorToken, 2);
    srow("substitution closing", u"}b`", 0, 0, OperatorToken, 1);
    srow("closing backtick", u"b`", 1, 0, StringToken, 1);
    srow("new keyword", u"new", 0, 0, KeywordToken, 3);
    srow("signal called", u"hit()\n", 0, 1, MethodToken, 3);
    srow("this keyword", u"this", 0, 0, KeywordToken, 4);
}

void TestHighlightingVisitor::tokens()
{
    VFETCH(VString, file);
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(int, occurrence);
    VFETCH(int, kind);
    VFETCH(int, length);
    VFETCH(int, modifiers);
    VVERIFY(workspace().isValid());
    const HighlightsContainer tokens = Utils::visitTokens(workspace().document(file), std::nullopt);
    const int offset = offsetOf(marker, at, occurrence,
                                file == u"Visited.zel"_s ? visitedDocument : statementsDocument);
    VVERIFY(offset >= 0);
    VVERIFY(tokens.contains(offset));
    const HighlightToken token = tokens.value(offset);
    VCOMPARE(int(token.kind), kind);
    VCOMPARE(int(token.loc.length), length);
    VCOMPARE(int(token.modifiers.toInt()), modifiers);
}

// A range over the line "    id: root": tokens of other lines stay out,
// the root object that spans the range still adds its own type token.
void TestHighlightingVisitor::rangeRule()
{
    const int start = offsetOf(u"    id: root"_s, 0, 0);
    const int end = start + 12;
    const HighlightsContainer tokens =
        Utils::visitTokens(workspace().document(u"Visited.zel"_s), HighlightsRange{start, end});
    VVERIFY(tokens.contains(offsetOf(u"id: root"_s, 4, 0)));
    VVERIFY(tokens.contains(offsetOf(u"Item {"_s, 0, 0)));
    VVERIFY(!tokens.contains(offsetOf(u"count\n"_s, 0, 0)));
    VVERIFY(!tokens.contains(offsetOf(u"pragma"_s, 0, 0)));
    VVERIFY(!tokens.contains(offsetOf(u"// note"_s, 0, 0)));
}

void TestHighlightingVisitor::shortcutsGiveTheSameTokens_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("firstLine"); // -1: the whole document
    VTest::addColumn<int>("lines");
    for (const ZellsTest::FileText &f : suiteDocuments()) {
        const VByteArray name = f.name.toUtf8();
        VTest::newRow(name.constData()) << f.name << -1 << 0;
        VTest::newRow((name + " lines 3-8").constData()) << f.name << 3 << 5;
    }
    VTest::newRow("generated") << u"Generated.zel"_s << -1 << 0;
    // A range opening inside a row's comment, one inside a function, one
    // over the document's end.
    VTest::newRow("generated, from a comment") << u"Generated.zel"_s << 22 << 30;
    VTest::newRow("generated, inside a function") << u"Generated.zel"_s << 49 << 2;
    VTest::newRow("generated, past the end") << u"Generated.zel"_s << 670 << 200;
}

// The walk that carries what it learnt down to the items below gives what
// the plain walk gives, token for token.
void TestHighlightingVisitor::shortcutsGiveTheSameTokens()
{
    VFETCH(VString, file);
    VFETCH(int, firstLine);
    VFETCH(int, lines);
    const ZellsTest::Workspace &ws = largerWorkspace();
    VVERIFY(ws.isValid());
    const VZelJS::Dom::DomItem doc = ws.document(file);
    VVERIFY(bool(doc));
    std::optional<HighlightsRange> range;
    if (firstLine >= 0) {
        const VString code = ws.code(file);
        range = HighlightsRange{int(VZelLSUtils::textOffsetFrom(code, firstLine, 0)),
                                int(VZelLSUtils::textOffsetFrom(code, firstLine + lines, 0))};
    }
    const HighlightsContainer plain =
        HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Lookups).highlights();
    const HighlightsContainer fast =
        HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Shortcuts).highlights();
    VVERIFY(firstLine >= 0 || !plain.isEmpty());
    VCOMPARE(tokensText(fast), tokensText(plain));
}

void TestHighlightingVisitor::rangesEnterOnlyWhatTheyTouch_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("step"); // code units between the starts of two ranges
    for (const ZellsTest::FileText &f : suiteDocuments())
        VTest::newRow(f.name.toUtf8().constData()) << f.name << 17;
    VTest::newRow("generated") << u"Short.zel"_s << 41;
}

// A walk over a range does not enter the items whose location nodes, and
// all the nodes below, lie outside the range; it still gives what the walk
// that visits every item and keeps the items touching the range gives: for
// ranges from every few code units (starting inside lines, comments,
// strings and names), of a few units, a line and a long stretch.
void TestHighlightingVisitor::rangesEnterOnlyWhatTheyTouch()
{
    VFETCH(VString, file);
    VFETCH(int, step);
    const ZellsTest::Workspace &ws = largerWorkspace();
    const VZelJS::Dom::DomItem doc = ws.document(file);
    const int size = int(ws.code(file).size());
    VVERIFY(size > 0);
    int compared = 0;
    int nonEmpty = 0;
    for (const int width : {0, 40, 1200}) {
        for (int start = 0; start < size + step; start += step) {
            const HighlightsRange range{start, start + width};
            const HighlightsContainer plain =
                HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Lookups).highlights();
            const HighlightsContainer fast =
                HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Shortcuts).highlights();
            const VString where =
                file + u" from "_s + VString::number(start) + u" for "_s + VString::number(width);
            VCOMPARE(where + u'\n' + tokensText(fast), where + u'\n' + tokensText(plain));
            ++compared;
            nonEmpty += plain.isEmpty() ? 0 : 1;
        }
    }
    VVERIFY(nonEmpty > compared / 2);
}

void TestHighlightingVisitor::elementWalkGivesTheSameTokens_data()
{
    VTest::addColumn<VString>("folder");
    const VMap<VString, VList<ZellsTest::FileText>> folders = treeDocumentsByFolder();
    for (auto it = folders.begin(); it != folders.end(); ++it)
        VTest::newRow(it.key().toUtf8().constData()) << it.key();
}

// The walk over the element classes gives what the walk that visits every
// item gives, token for token: over every document of the source tree, as
// a whole and in ranges (the first lines, lines from the middle, a few code
// units inside a line, the last lines).
void TestHighlightingVisitor::elementWalkGivesTheSameTokens()
{
    VFETCH(VString, folder);
    static const VMap<VString, VList<ZellsTest::FileText>> folders = treeDocumentsByFolder();
    const VList<ZellsTest::FileText> files = folders.value(folder);
    VVERIFY(!files.isEmpty());
    const ZellsTest::Workspace ws(files);
    VVERIFY(ws.isValid());
    int compared = 0;
    int withTokens = 0;
    for (const ZellsTest::FileText &f : files) {
        const VZelJS::Dom::DomItem doc = ws.document(f.name);
        if (!doc)
            continue;
        const VString code = ws.code(f.name);
        const int lines = int(code.count(u'\n')) + 1;
        const int size = int(code.size());
        const auto at = [&code](int line) {
            return int(VZelLSUtils::textOffsetFrom(code, std::max(line, 0), 0));
        };
        const std::optional<HighlightsRange> ranges[] = {
            std::nullopt,
            HighlightsRange{0, at(3)},
            HighlightsRange{at(lines / 2), at(lines / 2 + 5)},
            HighlightsRange{at(lines / 3) + 2, at(lines / 3) + 6},
            HighlightsRange{at(lines - 4), size},
        };
        for (const std::optional<HighlightsRange> &range : ranges) {
            const HighlightsContainer plain =
                HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Lookups).highlights();
            const HighlightsContainer elements =
                HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Elements).highlights();
            const VString where =
                f.name + (range ? u" from "_s + VString::number(range->startOffset) + u" to "_s +
                                      VString::number(range->endOffset)
                                : u" whole"_s);
            VCOMPARE(where + u'\n' + tokensText(elements), where + u'\n' + tokensText(plain));
            // Without the debug notes (the walk then finds no location
            // node it needs for nothing), and encoded for the protocol.
            {
                const QuietHighlighting quiet;
                const HighlightsContainer withoutNotes =
                    HighlightingVisitor(doc, range, HighlightingVisitor::Walk::Elements)
                        .highlights();
                VCOMPARE(where + u" quiet\n"_s + tokensText(withoutNotes),
                         where + u" quiet\n"_s + tokensText(plain));
                VCOMPARE(Utils::collectTokens(doc, range, HighlightingMode::AtelierLegend),
                         Utils::encodeSemanticTokens(plain, HighlightingMode::AtelierLegend));
            }
            ++compared;
            withTokens += plain.isEmpty() ? 0 : 1;
        }
    }
    VVERIFY(compared > 0);
    VVERIFY(withTokens > 0);
}

void TestHighlightingVisitor::addedTokens_data()
{
    // Tokens as (offset, length, kind), added in this order; the expected
    // encoding keeps the first token of each offset, drops empty ones and
    // orders by offset. Every token is on line 1 at column offset + 1.
    VTest::addColumn<VList<int>>("added");
    VTest::addColumn<VList<int>>("expected");
    VTest::newRow("none") << VList<int>() << VList<int>();
    VTest::newRow("empty token dropped")
        << VList<int>{4, 0, KeywordToken, 9, 2, TypeToken} << VList<int>{0, 9, 2, 1, 0};
    VTest::newRow("first of an offset stays")
        << VList<int>{3, 2, StringToken, 3, 5, KeywordToken} << VList<int>{0, 3, 2, 10, 0};
    VTest::newRow("out of order") << VList<int>{70,           1,  NumberToken, 2,        3,
                                                KeywordToken, 65, 4,           TypeToken}
                                  << VList<int>{0, 2, 3, 8, 0, 0, 63, 4, 1, 0, 0, 5, 1, 11, 0};
    // Past the offsets kept as bits: the rule holds there too.
    VTest::newRow("far offsets") << VList<int>{200000000, 3, TypeToken,
                                               5,         1, NumberToken,
                                               200000000, 2, KeywordToken,
                                               200000001, 1, StringToken}
                                 << VList<int>{0, 5, 1, 11, 0, 0,  199999995, 3,
                                               1, 0, 0, 1,  1, 10, 0};
}

void TestHighlightingVisitor::addedTokens()
{
    VFETCH(VList<int>, added);
    VFETCH(VList<int>, expected);
    // A visitor over nothing adds no token of its own.
    HighlightingVisitor visitor(VZelJS::Dom::DomItem(), std::nullopt);
    for (vsizetype i = 0; i + 2 < added.size(); i += 3) {
        const int offset = added.at(i);
        visitor.addHighlight(VZelJS::SourceLocation(vuint32(offset), vuint32(added.at(i + 1)), 1,
                                                    vuint32(offset + 1)),
                             ZelHighlightKind(added.at(i + 2)));
    }
    VCOMPARE(Utils::encodeSemanticTokens(visitor.highlights(), HighlightingMode::StandardLegend),
             expected);
    VCOMPARE(visitor.encodedTokens(HighlightingMode::StandardLegend), expected);
}

void TestHighlightingVisitor::splitWalkGivesTheSameTokens_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("children"); // of the root object
    VTest::addColumn<int>("parts");
    VTest::addColumn<bool>("onThreads");
    VTest::addColumn<int>("firstLine"); // -1: the whole document
    VTest::addColumn<int>("lines");
    struct Doc
    {
        const char *name;
        const char16_t *file;
        int children;
    };
    const Doc docs[] = {
        {"inline components", u"SplitInline.zel", 4},
        {"several components", u"SplitComponents.zel", 4},
        {"enumerations", u"SplitEnums.zel", 3},
        {"nested objects", u"SplitNested.zel", 3},
        {"comments between children", u"SplitComments.zel", 3},
        {"generated", u"Generated.zel", 12},
    };
    for (const Doc &d : docs) {
        const VByteArray name(d.name);
        const VString file(d.file);
        VTest::newRow((name + ", two parts").constData())
            << file << d.children << 2 << true << -1 << 0;
        VTest::newRow((name + ", three parts on the caller").constData())
            << file << d.children << 3 << false << -1 << 0;
        VTest::newRow((name + ", a part per child").constData())
            << file << d.children << 64 << true << -1 << 0;
    }
    // Ranges that open and close inside children of different parts, and
    // one inside a single child.
    VTest::newRow("range over nested objects") << u"SplitNested.zel"_s << 3 << 3 << true << 6 << 12;
    VTest::newRow("range over several components")
        << u"SplitComponents.zel"_s << 4 << 2 << false << 4 << 7;
    VTest::newRow("range over comments") << u"SplitComments.zel"_s << 3 << 3 << true << 5 << 4;
    VTest::newRow("range inside one child") << u"Generated.zel"_s << 12 << 4 << true << 30 << 3;
    VTest::newRow("range over generated rows") << u"Generated.zel"_s << 12 << 5 << true << 20 << 90;
}

// A walk split into parts gives what the walk in one part gives, token for
// token and encoded (the extended legend tells the kinds of ids and
// properties apart): each part starts from the state the walk in one part
// has at its children, and the parts' tokens are kept in that walk's order.
void TestHighlightingVisitor::splitWalkGivesTheSameTokens()
{
    VFETCH(VString, file);
    VFETCH(int, children);
    VFETCH(int, parts);
    VFETCH(bool, onThreads);
    VFETCH(int, firstLine);
    VFETCH(int, lines);
    VVERIFY(splitWorkspace().isValid());
    const VZelJS::Dom::DomItem doc = splitWorkspace().document(file);
    VVERIFY(bool(doc));
    const std::optional<HighlightsRange> range = splitRange(file, firstLine, lines);
    const QuietHighlighting quiet;
    const HighlightingVisitor one(doc, range, HighlightingVisitor::Walk::Elements,
                                  HighlightingSplit{1, false});
    const HighlightingVisitor split(doc, range, HighlightingVisitor::Walk::Elements,
                                    HighlightingSplit{parts, onThreads});
    VCOMPARE(one.parts(), 1);
    VCOMPARE(split.parts(), std::min(parts, children));
    compareWithOnePart(split, one);
}

void TestHighlightingVisitor::shrinkingRunsGiveTheSameTokens_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("threads");
    VTest::addColumn<bool>("onThreads");
    VTest::addColumn<int>("fewestParts");
    VTest::addColumn<int>("mostParts"); // the root object's children
    VTest::addColumn<int>("firstLine"); // -1: the whole document
    VTest::addColumn<int>("lines");
    // Shrinking runs are more than the threads; where the children are too
    // few for them, the children are cut into a run per thread.
    VTest::newRow("generated, two threads")
        << u"Generated.zel"_s << 2 << true << 3 << 12 << -1 << 0;
    VTest::newRow("generated, two threads on the caller")
        << u"Generated.zel"_s << 2 << false << 3 << 12 << -1 << 0;
    VTest::newRow("generated, range over several runs")
        << u"Generated.zel"_s << 2 << true << 3 << 12 << 20 << 90;
    VTest::newRow("enumerations, fewer children than runs")
        << u"SplitEnums.zel"_s << 2 << true << 2 << 2 << -1 << 0;
    VTest::newRow("several components, fewer children than runs")
        << u"SplitComponents.zel"_s << 3 << true << 3 << 3 << -1 << 0;
}

// Runs that shrink toward the end of the children give what the walk in one
// part gives, as runs of the same text do.
void TestHighlightingVisitor::shrinkingRunsGiveTheSameTokens()
{
    VFETCH(VString, file);
    VFETCH(int, threads);
    VFETCH(bool, onThreads);
    VFETCH(int, fewestParts);
    VFETCH(int, mostParts);
    VFETCH(int, firstLine);
    VFETCH(int, lines);
    VVERIFY(splitWorkspace().isValid());
    const VZelJS::Dom::DomItem doc = splitWorkspace().document(file);
    VVERIFY(bool(doc));
    const std::optional<HighlightsRange> range = splitRange(file, firstLine, lines);
    const QuietHighlighting quiet;
    const HighlightingVisitor one(doc, range, HighlightingVisitor::Walk::Elements,
                                  HighlightingSplit{1, false});
    const HighlightingVisitor split(doc, range, HighlightingVisitor::Walk::Elements,
                                    HighlightingSplit{threads, onThreads, true});
    VVERIFY(split.parts() >= fewestParts);
    VVERIFY(split.parts() <= mostParts);
    compareWithOnePart(split, one);
}

void TestHighlightingVisitor::smallDocumentsWalkInOnePart_data()
{
    VTest::addColumn<VString>("file");
    VTest::newRow("visited") << u"Visited.zel"_s;
    VTest::newRow("generated rows") << u"Generated.zel"_s;
    VTest::newRow("inline components") << u"SplitInline.zel"_s;
}

// Documents of a few hundred lines are walked in one part on the calling
// thread unless a split is asked for.
void TestHighlightingVisitor::smallDocumentsWalkInOnePart()
{
    VFETCH(VString, file);
    const VZelJS::Dom::DomItem doc = splitWorkspace().document(file);
    VVERIFY(bool(doc));
    const QuietHighlighting quiet;
    const HighlightingVisitor visitor(doc, std::nullopt);
    VVERIFY(!visitor.highlights().isEmpty());
    VCOMPARE(visitor.parts(), 1);
}

VTEST_MAIN(TestHighlightingVisitor)
