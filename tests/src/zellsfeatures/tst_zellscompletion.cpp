// The completion engine over small documents: the walk to the handler of the
// item under the cursor, what each handler offers before, inside and after
// the tokens it reads, the suggestion generators (members, ids, types,
// enumerations, keywords, snippets, labels) and the heads of imports,
// pragmas and property definitions. The cursor is written as '|' in a
// marker that occurs once in its document.

#include "zells/features/vzellscompletion.h"

#include "completiontestsupport.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using VLspSpecification::CompletionItem;
using VLspSpecification::CompletionItemKind;
using VZelJS::Dom::DomItem;
using VZelJS::Dom::DomType;
using Position = VZelLSCompletion::VZelLSCompletionPosition;

namespace {

// The statements of a function, one kind of statement a line.
const VString scriptDocument = u"import VyrBrisk\n"
                               u"\n"
                               u"Item {\n"
                               u"    id: root\n"
                               u"    property int count: 1\n"
                               u"    function f(a) {\n"
                               u"        let b = a + count\n"
                               u"        if (a) b = 1; else b = 2\n"
                               u"        while (a) b--\n"
                               u"        do b++; while (b < 3)\n"
                               u"        for ( let i = 0; i < b; i++) a = i\n"
                               u"        for (const k in root) a = k\n"
                               u"        outer: for (const v of [1]) { continue outer }\n"
                               u"        switch (a) {\n"
                               u"        case 1: b = 2\n"
                               u"        default: b = 3\n"
                               u"        }\n"
                               u"        lbl: switch (a) { case 2: for (;;) { } }\n"
                               u"        for (;;) { switch (a) { case 3: b = 4 } }\n"
                               u"        let c = (a) + f(a) + `${a}t`\n"
                               u"        lbl2: { break lbl2 }\n"
                               u"        let d = a == b\n"
                               u"        let g = (p) => p\n"
                               u"        throw new Error(a)\n"
                               u"        return a ? b : -count\n"
                               u"    }\n"
                               u"}\n"_s;

// The object level: ids, bindings, members, enumerations and types.
const VString boxDocument = u"import VyrBrisk\n"
                            u"\n"
                            u"Rectangle {\n"
                            u"    readonly property int size: 3\n"
                            u"    property var anything\n"
                            u"    signal hit(int strength)\n"
                            u"    enum Mode { Small, Large }\n"
                            u"}\n"_s;

// Box and its enumeration come from boxDocument, which the workspace stores as Box.zel. The second
// import gives the same module the qualifier VB, for the row on qualified types. The rows search
// for pieces of this text literally, blanks included, so a change here can move or break a marker.
const VString mainDocument = u"import VyrBrisk\n"
                             u"import VyrBrisk as VB\n"
                             u"\n"
                             u"Item {\n"
                             u"    id: root\n"
                             u"    property int count: 1\n"
                             u"    property Item child: Rectangle {}\n"
                             u"    width: count\n"
                             u"    height: root.width\n"
                             u"    property int e1: Box.Mode.Large\n"
                             u"    property int e2: Box.Small\n"
                             u"    property int e3: Box.Mode.Small.x\n"
                             u"    property int s: SystemInformation.byteOrder\n"
                             u"    function g(p) { let q = p; return q }\n"
                             u"    function h(): int { return 1 }\n"
                             u"\n"
                             u"    Box {\n"
                             u"        id: box\n"
                             u"    }\n"
                             u"    VB.Rectangle {}\n"
                             u"}\n"_s;

// The two blanks in "property  int y" are deliberate: they give the cursor a place between the
// keyword and the type, and keep that line's markers from matching the other property lines.
const VString headsDocument = u"import VyrBrisk\n"
                              u"import VyrBrisk as VB\n"
                              u"pragma ComponentBehavior: Bound\n"
                              u"pragma Singleton\n"
                              u"\n"
                              u"Item {\n"
                              u"    default property int x\n"
                              u"    readonly property int z: 1\n"
                              u"    property  int y\n"
                              u"}\n"_s;

// Built on the first call and shared by the tests after that, so the documents are set up once.
// The rows only read from it.
ZellsTest::Workspace &workspace()
{
    // The names on the left are what the rows pass as their file. Empty.zel has no text, for the
    // row that completes in an empty document.
    static ZellsTest::Workspace ws({{u"Script.zel"_s, scriptDocument},
                                    {u"Box.zel"_s, boxDocument},
                                    {u"Main.zel"_s, mainDocument},
                                    {u"Heads.zel"_s, headsDocument},
                                    {u"Empty.zel"_s, VString()}});
    return ws;
}

VString kindName(const CompletionItem &item)
{
    // The kind is an optional JSON value. A missing one becomes 0, which matches no enumerator and
    // prints as "0", so it shows up in a comparison instead of passing for a real kind.
    const int kind = item.kind ? item.kind->toInt() : 0;
    switch (CompletionItemKind(kind)) {
    case CompletionItemKind::Method:
        return u"Method"_s;
    case CompletionItemKind::Constructor:
        return u"Constructor"_s;
    case CompletionItemKind::Variable:
        return u"Variable"_s;
    case CompletionItemKind::Class:
        return u"Class"_s;
    case CompletionItemKind::Module:
        return u"Module"_s;
    case CompletionItemKind::Property:
        return u"Property"_s;
    case CompletionItemKind::Value:
        return u"Value"_s;
    case CompletionItemKind::Enum:
        return u"Enum"_s;
    case CompletionItemKind::Keyword:
        return u"Keyword"_s;
    case CompletionItemKind::Snippet:
        return u"Snippet"_s;
    case CompletionItemKind::Constant:
        return u"Constant"_s;
    case CompletionItemKind::EnumMember:
        return u"EnumMember"_s;
    default:
        // A kind without a case here prints as its number, so a failure still tells which one
        // arrived.
        return VString::number(kind);
    }
}

// "label:Kind" of every item, in answer order.
VStringList describe(const VList<CompletionItem> &items)
{
    VStringList out;
    // Labels can hold colons themselves, as in "case value: statements...:Snippet", so the kind is
    // what follows the last colon.
    for (const CompletionItem &item : items)
        out << VString::fromUtf8(item.label) + u':' + kindName(item);
    return out;
}

// The answer of `engine` at the '|' of `marker` in a document of the
// workspace.
VList<CompletionItem> completeAt(const VZelLSCompletion &engine, const VString &file,
                                 const VString &marker)
{
    // The bar's index in the marker is also the cursor's distance from the start of the plain
    // text, since nothing before the bar is removed.
    const vsizetype bar = marker.indexOf(u'|');
    VString plain = marker;
    plain.remove(bar, 1);
    // The first occurrence of the plain text is taken.
    const VString code = workspace().code(file);
    const vsizetype start = code.indexOf(plain);
    // Text that is not in the document, or a marker without a bar, gives an empty answer, not an
    // error.
    if (start < 0 || bar < 0)
        return {};
    const vsizetype offset = start + bar;
    // The search runs backwards from the character before the cursor, so a line feed directly at
    // the cursor is not taken for the start of the line. On the first line it finds nothing, and
    // -1 + 1 gives 0. Offset 0 is handled apart because the search would otherwise start at -1.
    const vsizetype lineStart = offset == 0 ? 0 : code.lastIndexOf(u'\n', offset - 1) + 1;
    // Line and column both count from zero: the line is the number of line feeds before the
    // cursor. For "\n|    width" the cursor sits just behind the line feed, so the column is 0.
    return CompletionTest::completeAt(
        engine, workspace(), file, int(code.left(offset).count(u"\n"_s)), int(offset - lineStart));
}

// Labels offered twice with one of the kinds that must not repeat.
VStringList repeated(const VList<CompletionItem> &items)
{
    // Entries are compared with their kind, so one label offered under two different kinds is not
    // a repetition.
    VSet<VString> seen;
    VStringList twice;
    for (const VString &entry : describe(items)) {
        const VString kind = entry.mid(entry.lastIndexOf(u':') + 1);
        // Methods, variables, values and the remaining kinds are passed over; only these five are
        // held to one entry per label.
        if (kind != u"Module" && kind != u"Keyword" && kind != u"Class" && kind != u"Snippet" &&
            kind != u"Property")
            continue;
        if (seen.contains(entry))
            twice << entry;
        seen.insert(entry);
    }
    return twice;
}

// Both constants carry their kind, so they can be used among the expected entries and, through the
// suffix test in answers(), among the unexpected ones as well.
const VString forSnippet = u"for (initializer; condition; increment) { statements... }:Snippet"_s;
const VString caseSnippet = u"case value: statements...:Snippet"_s;

} // namespace

// answers() checks that some entries are present and others absent, exactAnswers() the whole
// answer with its order. The import tests call the engine's import helper directly with an
// environment and a line of text, without a document from the workspace.
class TestZellsCompletion : public VObject
{
    V_OBJECT(TestZellsCompletion, VObject)

private:
    void answers_data();
    void answers();
    void exactAnswers_data();
    void exactAnswers();
    void importHead_data();
    void importHead();
    void thousandsOfModules();
    void snippetBuilder();
    void emptyItemGivesNothing();

    V_META_BEGIN
    V_SLOT(answers_data)
    V_SLOT(answers)
    V_SLOT(exactAnswers_data)
    V_SLOT(exactAnswers)
    V_SLOT(importHead_data)
    V_SLOT(importHead)
    V_SLOT(thousandsOfModules)
    V_SLOT(snippetBuilder)
    V_SLOT(emptyItemGivesNothing)
    V_META_END
};

void TestZellsCompletion::answers_data()
{
    // Items that must be offered ("label:Kind") and labels that must not.
    VTest::addColumn<VString>("file");
    // The cursor column holds the marker: a piece of the document with '|' at the cursor.
    VTest::addColumn<VString>("cursor");
    VTest::addColumn<VStringList>("expected");
    VTest::addColumn<VStringList>("notExpected");

    const VString script = u"Script.zel"_s;
    const VString main = u"Main.zel"_s;
    const VString heads = u"Heads.zel"_s;
    // What an expression inside f can name: the parameter a, the local b, and the property, id and
    // method of the enclosing object. These rows also rule out the for snippet, which belongs to
    // statements; the list below asks for it, so together they tell the two positions apart.
    const VStringList expressions = {u"a:Variable"_s, u"b:Variable"_s, u"count:Property"_s,
                                     u"null:Value"_s, u"root:Value"_s, u"f:Method"_s};
    const VStringList statements = {u"a:Variable"_s, forSnippet, u"return:Keyword"_s,
                                    u"let variable = value;:Snippet"_s};

    // Script elements, each handler with the cursor around its tokens.
    VTest::newRow("declaration value, binary left")
        << script << u"let b = |a + count"_s << expressions << VStringList{forSnippet};
    VTest::newRow("binary right") << script << u"let b = a + |count"_s << expressions
                                  << VStringList{forSnippet};
    VTest::newRow("if condition") << script << u"if (|a) b = 1"_s << expressions
                                  << VStringList{forSnippet};
    // Directly behind the closing parenthesis the cursor already belongs to the consequence, so
    // statements are offered although "b = 1" has not begun.
    VTest::newRow("if consequence") << script << u"if (a)| b = 1"_s << statements << VStringList();
    VTest::newRow("after else") << script << u"else| b = 2"_s << statements << VStringList();
    VTest::newRow("while condition")
        << script << u"while (|a) b--"_s << expressions << VStringList{forSnippet};
    VTest::newRow("while body") << script << u"while (a)| b--"_s << statements << VStringList();
    // In front of the operator the operand can still be completed; exactAnswers_data has the other
    // side, where nothing is offered.
    VTest::newRow("post expression before its operator")
        << script << u"while (a) b|--"_s << expressions << VStringList{forSnippet};
    VTest::newRow("do body") << script << u"do| b++"_s << statements << VStringList();
    VTest::newRow("do condition") << script << u"while (|b < 3)"_s << expressions
                                  << VStringList{forSnippet};
    // In the head of a for the declarations come without a semicolon, because the head has its
    // own. The two unexpected entries are bare labels, so they are refused under whatever kind
    // they come.
    VTest::newRow("for initializer")
        << script << u"for (| let i"_s
        << VStringList{u"a:Variable"_s, u"let variable = value:Snippet"_s,
                       u"const variable = value:Snippet"_s, u"var variable = value:Snippet"_s}
        << VStringList{u"let variable = value;"_s,
                       u"for (initializer; condition; increment) { statements... }"_s};
    // The third part of the head takes an expression, so neither form of the let snippet may
    // appear.
    VTest::newRow("for increment")
        << script << u"i < b;| i++"_s << VStringList{u"a:Variable"_s}
        << VStringList{u"let variable = value"_s, u"let variable = value;"_s};
    VTest::newRow("for body") << script << u"i++)| a = i"_s << statements << VStringList();
    VTest::newRow("for-in target") << script << u"in| root)"_s << VStringList{u"a:Variable"_s}
                                   << VStringList{u"let variable = value;"_s};
    // A clause allows break and a further case, but this switch is in no loop, so continue is
    // ruled out.
    VTest::newRow("case clause statements")
        << script << u"case 1:| b = 2"_s
        << (VStringList(statements) << caseSnippet << u"break:Keyword"_s)
        << VStringList{u"continue"_s};
    VTest::newRow("default clause statements")
        << script << u"default:| b = 3"_s << (VStringList(statements) << caseSnippet)
        << VStringList{u"continue"_s};
    // The innermost enclosing statement decides about case: the cursor is in the loop's body, so
    // case is not offered even though a switch lies further out.
    VTest::newRow("loop inside a switch inside a label")
        << script << u"for (;;) {| } }"_s
        << VStringList{u"continue:Keyword"_s, u"break:Keyword"_s, forSnippet}
        << VStringList{u"case value: statements..."_s};
    // The other way round: the switch is innermost, so case is offered, and continue is offered
    // too because it can reach the loop outside.
    VTest::newRow("switch inside a loop")
        << script << u"case 3:| b = 4"_s
        << VStringList{u"continue:Keyword"_s, u"break:Keyword"_s, caseSnippet} << VStringList();
    VTest::newRow("throw argument")
        << script << u"new Error(|a)"_s << expressions << VStringList{forSnippet};
    VTest::newRow("conditional consequence")
        << script << u"a ? |b"_s << expressions << VStringList{forSnippet};
    VTest::newRow("unary after its operator")
        << script << u": -|count"_s << expressions << VStringList{forSnippet};

    VTest::newRow("parenthesized")
        << script << u"(|a) + f"_s << expressions << VStringList{forSnippet};
    VTest::newRow("call argument")
        << script << u"f(|a) +"_s << expressions << VStringList{forSnippet};
    VTest::newRow("template literal")
        << script << u"${|a}"_s << expressions << VStringList{forSnippet};
    // The arrow function's own parameter p is visible here in addition to the names of f.
    VTest::newRow("concise arrow body")
        << script << u"=> |p"_s << (VStringList(expressions) << u"p:Variable"_s)
        << VStringList{forSnippet};
    // A label is no expression and no statement, so lbl2 must not turn up; the "break label" row
    // shows where it does.
    VTest::newRow("labelled statement")
        << script << u"lbl2:| {"_s << statements << VStringList{u"lbl2"_s};

    // Bindings and members.
    VTest::newRow("binding value")
        << main << u"width: |count"_s
        << VStringList{u"count:Property"_s, u"root:Value"_s,    u"box:Value"_s,
                       u"null:Value"_s,     u"false:Value"_s,   u"true:Value"_s,
                       u"g:Method"_s,       u"Math:Property"_s, u"SystemInformation:Class"_s,
                       u"Component:Class"_s}
        << VStringList{u"property type name: value;"_s, u"Rectangle"_s};
    // When the value is an object, the cursor is on a type name: types that can be created are
    // offered, not the names and literals of a script expression.
    VTest::newRow("object as a binding value")
        << main << u"child: |Rectangle"_s << VStringList{u"Rectangle:Constructor"_s}
        << VStringList{u"count"_s, u"null"_s, u"property type name: value;"_s};
    // Behind the dot only members of root count, so names from the surrounding scope are ruled
    // out. "count:Value" is written with its kind, so the entry does not forbid count itself,
    // which is a property of root.
    VTest::newRow("members after an id")
        << main << u"height: root.|width"_s << VStringList{u"width:Property"_s, u"childAt:Method"_s}
        << VStringList{u"null"_s, u"root"_s, u"Rectangle"_s, u"count:Value"_s};
    // The cursor is in the middle of the name, and height is still offered, so the answer is not
    // narrowed to what was typed. The handler onCountChanged follows from the property count.
    VTest::newRow("binding name") << main << u"wid|th: count"_s
                                  << VStringList{u"width:Property"_s, u"height:Property"_s,
                                                 u"onCountChanged:Method"_s,
                                                 u"Rectangle:Constructor"_s, u"Component:Class"_s}
                                  << VStringList{u"null"_s, u"property type name: value;"_s};
    // Here the cursor stands before the indentation, where a new member can begin, so the property
    // snippet that the row above forbids is expected.
    VTest::newRow("binding line start")
        << main << u"\n|    width"_s
        << VStringList{u"property type name: value;:Snippet"_s, u"width:Property"_s,
                       u"Rectangle:Constructor"_s}
        << VStringList{u"readonly property type name;"_s};
    VTest::newRow("function locals")
        << main << u"return |q"_s
        << VStringList{u"p:Variable"_s, u"q:Variable"_s, u"count:Property"_s}
        << VStringList{forSnippet};
    // The values can be reached through the type directly, as Box.Small, or through the
    // enumeration, as Box.Mode.Small, so both the values and Mode are offered next to the type's
    // properties.
    VTest::newRow("enumeration type") << main << u"Box.|Small"_s
                                      << VStringList{u"Small:EnumMember"_s, u"Large:EnumMember"_s,
                                                     u"Mode:Enum"_s, u"size:Property"_s}
                                      << VStringList{u"null"_s, u"root"_s};
    VTest::newRow("singleton") << main << u"SystemInformation.|byteOrder"_s
                               << VStringList{u"byteOrder:Property"_s, u"Little:EnumMember"_s,
                                              u"Endian:Enum"_s}
                               << VStringList{u"null"_s, u"Rectangle"_s};
    VTest::newRow("type annotation")
        << main << u"(): |int"_s << VStringList{u"int:Class"_s, u"Item:Class"_s}
        << VStringList{u"null"_s, u"count"_s};
    // Only types that can be created as objects belong here, which leaves out the singleton
    // SystemInformation and the value type int. In the row for the annotation int is expected.
    VTest::newRow("object type name")
        << main << u"    |Box {"_s << VStringList{u"Rectangle:Constructor"_s, u"Box:Constructor"_s}
        << VStringList{u"SystemInformation"_s, u"int"_s, u"property type name: value;"_s};
    // The qualifier is already typed, so the label comes without it: "Rectangle", not
    // "VB.Rectangle". Box comes from the documents and not from the module behind VB, so it is
    // ruled out.
    VTest::newRow("qualified object type")
        << main << u"VB.|Rectangle {}"_s << VStringList{u"Rectangle:Constructor"_s}
        << VStringList{u"VB.Rectangle"_s, u"Box"_s};

    // The file and the heads.
    VTest::newRow("empty document")
        << u"Empty.zel"_s << u"|"_s << VStringList{u"pragma:Keyword"_s, u"import:Keyword"_s}
        << VStringList{u"int"_s};
    // In front of the last import the file can go on with another import or with its root object,
    // so both are offered.
    VTest::newRow("in front of an import")
        << heads << u"\n|import VyrBrisk as"_s
        << VStringList{u"import:Keyword"_s, u"Item:Constructor"_s}
        << VStringList{u"VyrBrisk"_s, u"as"_s};
    // The cursor stands between the two blanks. The keywords belong before "property", so just
    // types are left.
    VTest::newRow("property type")
        << heads << u"property | int y"_s << VStringList{u"int:Class"_s, u"Item:Class"_s}
        << VStringList{u"property"_s, u"readonly"_s};
}

void TestZellsCompletion::answers()
{
    VFETCH(VString, file);
    VFETCH(VString, cursor);
    VFETCH(VStringList, expected);
    VFETCH(VStringList, notExpected);

    const VZelLSCompletion engine;
    const VList<CompletionItem> items = completeAt(engine, file, cursor);
    const VStringList got = describe(items);
    // The bare labels, for unexpected entries that give no kind.
    VSet<VString> labels;
    for (const CompletionItem &item : items)
        labels.insert(VString::fromUtf8(item.label));
    // On a failure the whole answer is printed, which tells a wrong kind from a missing entry.
    for (const VString &entry : expected)
        VVERIFY2(got.contains(entry), (entry + u" not in " + got.join(u", ")).toUtf8().constData());
    for (const VString &label : notExpected) {
        // Only the endings ":Value" and ":Snippet" are read as a kind here. An unexpected entry of
        // another kind has to be written as a bare label, because it is compared with labels as a
        // whole.
        const bool withKind = label.endsWith(u":Value") || label.endsWith(u":Snippet");
        VVERIFY2(withKind ? !got.contains(label) : !labels.contains(label),
                 (u"unexpected "_s + label).toUtf8().constData());
    }
    // Checked for each row, so a new row also tests that modules, keywords, classes, snippets and
    // properties are offered once.
    VCOMPARE(repeated(items), VStringList());
}

void TestZellsCompletion::exactAnswers_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("cursor");
    VTest::addColumn<VStringList>("expected");

    const VString script = u"Script.zel"_s;
    const VString heads = u"Heads.zel"_s;
    const VString main = u"Main.zel"_s;
    // The order is part of what is checked: the whole answer is compared as one text.
    const VStringList caseSnippets = {caseSnippet, u"case value: { statements... }:Snippet"_s,
                                      u"default: statements...:Snippet"_s,
                                      u"default: { statements... }:Snippet"_s};

    // This text occurs three times in the document. The search takes the first, the switch that
    // has each clause on a line of its own.
    VTest::newRow("switch body before any case") << script << u"switch (a) {|"_s << caseSnippets;
    // Just the label of the enclosing loop is offered, not those of other statements in the same
    // function.
    VTest::newRow("continue label")
        << script << u"continue |outer"_s << VStringList{u"outer:Value"_s};
    VTest::newRow("break label") << script << u"break |lbl2"_s << VStringList{u"lbl2:Value"_s};
    // The cursor is between the two characters of "==", which belongs to neither operand.
    VTest::newRow("inside a binary operator") << script << u"a =|= b"_s << VStringList();
    VTest::newRow("post expression after its operator") << script << u"b--|\n"_s << VStringList();
    // A name being declared is new, so there is nothing to suggest; the two property name rows
    // expect the same.
    VTest::newRow("declared name") << script << u"let |b"_s << VStringList();
    // Small is a value and not a type, so the dot behind it leads to no members.
    VTest::newRow("after an enumeration value") << main << u"Small.|x"_s << VStringList();
    VTest::newRow("at the start of a property's name")
        << heads << u"property  int |y"_s << VStringList();
    // Behind the enumeration's own name only its values remain; the properties that "Box." offers
    // are gone.
    VTest::newRow("enumeration keys")
        << main << u"Mode.|Large"_s << VStringList{u"Small:EnumMember"_s, u"Large:EnumMember"_s};
    VTest::newRow("pragma names") << heads << u"pragma |ComponentBehavior"_s
                                  << VStringList{u"ComponentBehavior:Value"_s,
                                                 u"ListPropertyAssignBehavior:Value"_s,
                                                 u"NativeMethodBehavior:Value"_s,
                                                 u"Singleton:Value"_s,
                                                 u"ValueTypeBehavior:Value"_s};
    VTest::newRow("pragma without value")
        << heads << u"pragma Singleton|"_s
        << VStringList{u"ComponentBehavior:Value"_s, u"ListPropertyAssignBehavior:Value"_s,
                       u"NativeMethodBehavior:Value"_s, u"Singleton:Value"_s,
                       u"ValueTypeBehavior:Value"_s};
    // Unbound comes before Bound, so the answer is not sorted, and this row fixes the engine's
    // order.
    VTest::newRow("pragma value") << heads << u"ComponentBehavior: |Bound"_s
                                  << VStringList{u"Unbound:Value"_s, u"Bound:Value"_s};
    // Only words before the cursor count as used, so default is offered although it follows
    // directly.
    VTest::newRow("before default")
        << heads << u"|default property int x"_s
        << VStringList{u"readonly:Keyword"_s, u"required:Keyword"_s, u"default:Keyword"_s,
                       u"final:Keyword"_s, u"property:Keyword"_s};
    // Now default stands before the cursor and drops out; the other four stay.
    VTest::newRow("between default and property")
        << heads << u"default |property int x"_s
        << VStringList{u"readonly:Keyword"_s, u"required:Keyword"_s, u"final:Keyword"_s,
                       u"property:Keyword"_s};
    // readonly removes itself and required as well, so three keywords are left.
    VTest::newRow("after readonly")
        << heads << u"readonly |property int z"_s
        << VStringList{u"default:Keyword"_s, u"final:Keyword"_s, u"property:Keyword"_s};
    VTest::newRow("property name") << heads << u"property  int y|"_s << VStringList();
}

void TestZellsCompletion::exactAnswers()
{
    VFETCH(VString, file);
    VFETCH(VString, cursor);
    VFETCH(VStringList, expected);

    const VZelLSCompletion engine;
    // Joining gives one text to compare, so a missing, extra or misplaced entry fails the row, and
    // two empty lists compare equal.
    VCOMPARE(describe(completeAt(engine, file, cursor)).join(u", "), expected.join(u", "));
}

void TestZellsCompletion::importHead_data()
{
    // The text of the line up to the cursor in an import; the answer.
    VTest::addColumn<VString>("line");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("nothing typed") << VString() << VStringList{u"import:Keyword"_s};
    // The typed letters do not filter the answer, so it equals that of an empty line.
    VTest::newRow("keyword typed") << u"imp"_s << VStringList{u"import:Keyword"_s};
    // The word after "as" is a name of the writer's own choice, so nothing is offered.
    VTest::newRow("qualifier taken") << u"import VyrBrisk as "_s << VStringList();
    VTest::newRow("fifth word") << u"import VyrBrisk 2.0 as VB "_s << VStringList();
    VTest::newRow("no import") << u"pragma "_s << VStringList();
    // The sub-modules the environment knows and those installed in its
    // import path that it does not know yet (Templates).
    VTest::newRow("sub-modules, each once")
        << u"import VyrBrisk."_s
        << VStringList{u"Controls:Module"_s, u"Templates:Module"_s, u"Window:Module"_s};
    // The answer starts with "as", since both a qualifier and a version may follow the module's
    // name.
    VTest::newRow("major versions")
        << u"import VyrBrisk "_s << VStringList{u"as:Keyword"_s, u"2:Constant"_s};
    VTest::newRow("major version typed")
        << u"import VyrBrisk 2"_s << VStringList{u"as:Keyword"_s, u"2:Constant"_s};
    // 15 is known because the environment below creates that minor version.
    VTest::newRow("minor versions")
        << u"import VyrBrisk 2."_s << VStringList{u"as:Keyword"_s, u"15:Constant"_s};
    // 99999999999 does not fit into a 32-bit int, whose largest value is 2147483647. It must give
    // no versions, and must not wrap round to a number that happens to exist.
    VTest::newRow("version out of range")
        << u"import VyrBrisk 99999999999."_s << VStringList{u"as:Keyword"_s};
    VTest::newRow("version not a number")
        << u"import VyrBrisk x2."_s << VStringList{u"as:Keyword"_s};
    // 7 is a valid number without an index; like the unreadable versions above it leaves only
    // "as".
    VTest::newRow("unknown major version")
        << u"import VyrBrisk 7."_s << VStringList{u"as:Keyword"_s};
}

void TestZellsCompletion::importHead()
{
    VFETCH(VString, line);
    VFETCH(VStringList, expected);

    // An environment that has the indexes of a few modules, as the imports of
    // a document leave them; the context gives the line.
    using namespace VZelJS::Dom;
    // Static, so the modules are loaded once, by the first row, and shared by the rest.
    static const std::shared_ptr<DomEnvironment> env = [] {
        auto e = std::make_shared<DomEnvironment>(
            VList<VString>{VLibraryInfo::path(VLibraryInfo::ZelImportsPath)},
            DomEnvironment::Option::SingleThreaded, DomCreationOption::WithSemantics);
        // Controls and Controls.Basic have the same part after "VyrBrisk.", which is why the row
        // on sub-modules can check that Controls comes once.
        for (const VString &uri : {u"VyrBrisk"_s, u"VyrBrisk.Controls"_s,
                                   u"VyrBrisk.Controls.Basic"_s, u"VyrBrisk.Window"_s})
            e->loadModuleDependency(uri, Version(), Callback());
        // The pending loads have to be finished before the index is looked up below.
        e->loadPendingDependencies();
        // The scope of a minor version is made when an import looks it up.
        if (const auto index = std::as_const(*e).moduleIndexWithUri(DomItem(e), u"VyrBrisk"_s, 2))
            index->ensureMinorVersion(15);
        return e;
    }();
    // The environment's own item takes the place of a file, since the text comes from the context
    // strings.
    const DomItem file(env);
    // The line before the import makes the helper work with the current line and not with the
    // whole text. The cursor is at the very end.
    const VString code = u"Item {}\n"_s + line;
    const Position position{file, CompletionContextStrings(code, code.size())};
    const VZelLSCompletion engine;
    VList<CompletionItem> items;
    engine.insideImportCompletionHelper(file, position, std::back_inserter(items));
    // Sorting must stay limited to module names: in the version rows "as" comes before the digits,
    // and sorting would turn that round.
    VStringList got = describe(items);
    // Module names come in the environment's order.
    if (!got.isEmpty() && got.first().endsWith(u":Module"))
        got.sort();
    VCOMPARE(got.join(u", "), expected.join(u", "));
}

// Three thousand module URIs under 100 second parts: each label once.
void TestZellsCompletion::thousandsOfModules()
{
    using namespace VZelJS::Dom;
    // There are no import paths and no dependencies, so the modules registered below are the only
    // ones that can be offered.
    const auto env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                      DomEnvironment::Option::SingleThreaded |
                                                          DomEnvironment::Option::NoDependencies,
                                                      DomCreationOption::Plain);
    const DomItem envItem(env);
    // i % 100 spreads the 3000 modules over Part0 to Part99, which gives each part 30 leaves.
    for (int i = 0; i < 3000; ++i) {
        const VString uri =
            u"Many.Part"_s + VString::number(i % 100) + u".Leaf"_s + VString::number(i);
        // Called for its effect: the returned index is not used, but afterwards the environment
        // knows the URI.
        env->moduleIndexWithUri(envItem, uri, 1, EnvLookup::ThisOnly, Changeable::Yes);
    }
    const VZelLSCompletion engine;
    // Sorts each answer, so the checks below do not depend on the order in which the environment
    // lists its modules.
    auto labels = [&](const VString &line) {
        const VString code = u"Item {}\n"_s + line;
        const Position position{envItem, CompletionContextStrings(code, code.size())};
        VList<CompletionItem> items;
        engine.insideImportCompletionHelper(envItem, position, std::back_inserter(items));
        VStringList out = describe(items);
        out.sort();
        return out;
    };
    // All 3000 URIs begin with the same part, which must be offered once and not once per module.
    VCOMPARE(labels(u"import "_s), VStringList{u"Many:Module"_s});
    const VStringList parts = labels(u"import Many."_s);
    VCOMPARE(parts.size(), vsizetype(100));
    // Duplicates are removed from a copy; an unchanged size means that there were none.
    VStringList unique = parts;
    unique.removeDuplicates();
    VCOMPARE(unique.size(), parts.size());
    VVERIFY(parts.contains(u"Part42:Module"_s));
    // The leaves are 7, 107 and so on up to 2907. Part70 to Part79 begin with the same letters, so
    // matching without the dot would give more than 30.
    VCOMPARE(labels(u"import Many.Part7."_s).size(), vsizetype(30));
}

void TestZellsCompletion::snippetBuilder()
{
    // "$0" and "${1:x}" must arrive unchanged, because the client expands them.
    const CompletionItem plain = VZelLSCompletion::makeSnippet("a b", "a ${1:x}\n$0");
    VCOMPARE(plain.label, VByteArray("a b"));
    // With value_or a missing text compares as empty and fails the check, instead of an unset
    // optional being read.
    VCOMPARE(plain.insertText.value_or(VByteArray()), VByteArray("a ${1:x}\n$0"));
    VCOMPARE(plain.kind.value_or(VJsonValue()).toInt(), int(CompletionItemKind::Snippet));
    VVERIFY(plain.insertTextFormat == VLspSpecification::InsertTextFormat::Snippet);
    VVERIFY(plain.insertTextMode == VLspSpecification::InsertTextMode::AdjustIndentation);
    // The optional fields stay unset, so nothing beyond what was asked for is sent to the client.
    VVERIFY(!plain.detail && !plain.sortText && !plain.filterText && !plain.documentation);

    // The qualifier and a dot go in front of both the label and the inserted text, so what is
    // shown matches what is typed.
    const CompletionItem qualified = VZelLSCompletion::makeSnippet("VB", "Item", "Item {}");
    VCOMPARE(qualified.label, VByteArray("VB.Item"));
    VCOMPARE(qualified.insertText.value_or(VByteArray()), VByteArray("VB.Item {}"));
    // An empty qualifier adds nothing, not even the dot.
    const CompletionItem unqualified = VZelLSCompletion::makeSnippet("", "Item", "Item {}");
    VCOMPARE(unqualified.label, VByteArray("Item"));
}

void TestZellsCompletion::emptyItemGivesNothing()
{
    const VZelLSCompletion engine;
    // An item without a document has to give an empty answer, here with the cursor behind the
    // first letter.
    VCOMPARE(engine.completions(DomItem(), CompletionContextStrings(u"abc"_s, 1)).size(),
             vsizetype(0));
    // The same with no text at all, where there is no character before the cursor to look at.
    VCOMPARE(engine.completions(DomItem(), CompletionContextStrings(VString(), 0)).size(),
             vsizetype(0));
}

VTEST_MAIN(TestZellsCompletion)
