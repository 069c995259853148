// The outline of parsed documents: which elements give symbols and with
// which names, kinds and details, how enumerations and inline components
// move under the objects that contain them, the ranges and selection ranges,
// binding details cut at their length limit, and the documents that have no
// outline. Expected outlines are written from the outline rules: objects hold
// their bindings (in name order), methods and child objects, then their id;
// a property declared with a value shows only as its binding.

#include "zells/features/documentsymbolutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using VLspSpecification::DocumentSymbol;
using VLspSpecification::Range;
using VLspSpecification::SymbolKind;

namespace {

// Holds the environment beside the file item taken from it, so a test that keeps its Parsed value
// keeps both. A file left at its default value means that the load callback never delivered one.
struct Parsed
{
    std::shared_ptr<DomEnvironment> env;
    DomItem file;
};

// Loads the code from memory into a fresh environment with no import paths. NoDependencies keeps
// the load to this one document, so imports in the test code, such as "parts" further down, need
// not exist. The creation option decides whether the DOM is built plain or with its semantic
// parts.
Parsed parse(const VString &code, DomCreationOption creation = DomCreationOption::Plain)
{
    Parsed p;
    p.env = DomEnvironment::create(VStringList(),
                                   DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
                                       DomEnvironment::Option::NoDependencies,
                                   creation);
    // The base name of this path reaches the expected outlines: an inline component Button is
    // listed as "Outline.Button". Renaming the file here means changing those rows too.
    p.env->loadFile(FileToLoad::fromMemory(p.env, u"/nonexistent-outline-test/Outline.zel"_s, code),
                    [&p](const Path &, const DomItem &, const DomItem &loaded) {
                        // The callback writes through a reference to the local p, so it has to run
                        // before parse returns.
                        p.file = loaded.fileObject(GoTo::Strict);
                    });
    // Whatever is still pending is loaded here, while p is alive for the callback above and before
    // the caller looks at the file.
    p.env->loadPendingDependencies();
    return p;
}

// The outline the server answers for the document, from the walk with the
// building function or from the outline's one walk.
VList<DocumentSymbol> outlineOf(const DomItem &file, bool oneWalk = false)
{
    // Both walks give the list as it is before the outline view's changes. They are meant to be
    // interchangeable, so tests can run the same expectation against either by the flag.
    VList<DocumentSymbol> symbols =
        oneWalk ? DocumentSymbolUtils::outlineSymbolsForZelFile(file)
                : DocumentSymbolUtils::assembleSymbolsForZelFile(
                      file, DocumentSymbolUtils::buildSymbolOrReturnChildren);
    // Rewrites the list in place: the file and main component levels go away, and enumerations and
    // inline components move under the objects around them.
    DocumentSymbolUtils::reorganizeForOutlineView(symbols);
    return symbols;
}

// "name Kind detail" per symbol, children indented by two spaces.
void dump(const VList<DocumentSymbol> &symbols, int indent, VStringList &lines)
{
    for (const DocumentSymbol &s : symbols) {
        VString line = VString(indent * 2, u' ') + VString::fromUtf8(s.name) + u' ' +
                       VString::fromUtf8(vEnumKey(s.kind));
        // The detail is optional, and one that is set but empty still adds its separating space. A
        // line such as "Text Object" with nothing after it therefore stands for a symbol without
        // any detail.
        if (s.detail)
            line += u' ' + VString::fromUtf8(*s.detail);
        lines << line;
        if (s.children)
            dump(*s.children, indent + 1, lines);
    }
}

// Joining leaves no line end after the last symbol, and an empty list gives an empty string. That
// is why rows without an outline can expect VString().
VString dump(const VList<DocumentSymbol> &symbols)
{
    VStringList lines;
    dump(symbols, 0, lines);
    return lines.join(u'\n');
}

// Writes a range as start line, start character, end line, end character: "3:4-3:13" runs from
// character 4 to just before character 13 of the fourth line.
VString describe(const Range &r)
{
    return VString::number(r.start.line) + u':' + VString::number(r.start.character) + u'-' +
           VString::number(r.end.line) + u':' + VString::number(r.end.character);
}

// Everything of every symbol: name, kind, detail, range and selection.
void dumpAll(const VList<DocumentSymbol> &symbols, int indent, VStringList &lines)
{
    for (const DocumentSymbol &s : symbols) {
        // A detail is quoted and a missing one is written as a dash, so a missing detail and an
        // empty one give different lines and cannot pass for each other when two walks are
        // compared.
        lines << VString(indent * 2, u' ') + VString::fromUtf8(s.name) + u' ' +
                     VString::fromUtf8(vEnumKey(s.kind)) + u' ' +
                     (s.detail ? u'"' + VString::fromUtf8(*s.detail) + u'"' : u"-"_s) + u' ' +
                     describe(s.range) + u' ' + describe(s.selectionRange);
        if (s.children)
            dumpAll(*s.children, indent + 1, lines);
    }
}

// Builds a symbol by hand for the reorganising tests. No children at all and an empty list of
// children are different values here, and both are tested. The detail and the selection range keep
// their defaults, since dump() prints neither a missing detail nor any range.
DocumentSymbol symbol(const char *name, SymbolKind kind, Range range,
                      std::optional<VList<DocumentSymbol>> children = std::nullopt)
{
    DocumentSymbol s;
    s.name = name;
    s.kind = kind;
    s.range = range;
    s.children = std::move(children);
    return s;
}

// Runs from the start of the first line to character 10 of the last, so lines(1, 3) is 1:0-3:10.
// Whether one such range contains another then follows from the line numbers alone.
Range lines(int first, int last)
{
    return Range{{first, 0}, {last, 10}};
}

const VString outlineDocument = u"Item {\n"
                                "    id: main\n"
                                "    property int count: 3\n"
                                "    width: 10\n"
                                "    signal moved(int dx)\n"
                                "    function reset(a: int): int { return a }\n"
                                "    enum Mode { Off, On = 4 }\n"
                                "}\n"_s;

} // namespace

// Each function ending in _data fills the table for the test of the same name, which reads a row
// by column name with VFETCH; largeDocuments has no table. The slot list below repeats the
// declarations, data functions included, so a new test has to be entered in both places.
class TestDocumentSymbolUtils : public VObject
{
    V_OBJECT(TestDocumentSymbolUtils, VObject)

private:
    void outline_data();
    void outline();
    void ranges_data();
    void ranges();
    void bindingDetails_data();
    void bindingDetails();
    void enumerationValues_data();
    void enumerationValues();
    void reorganizeEdges_data();
    void reorganizeEdges();
    void largeDocuments();
    void oneWalkGivesTheSameSymbols_data();
    void oneWalkGivesTheSameSymbols();
    void scriptValuesHoldNoSymbols_data();
    void scriptValuesHoldNoSymbols();
    void elementsWithoutVisitedFields_data();
    void elementsWithoutVisitedFields();

    V_META_BEGIN
    V_SLOT(outline_data)
    V_SLOT(outline)
    V_SLOT(ranges_data)
    V_SLOT(ranges)
    V_SLOT(bindingDetails_data)
    V_SLOT(bindingDetails)
    V_SLOT(enumerationValues_data)
    V_SLOT(enumerationValues)
    V_SLOT(reorganizeEdges_data)
    V_SLOT(reorganizeEdges)
    V_SLOT(largeDocuments)
    V_SLOT(oneWalkGivesTheSameSymbols_data)
    V_SLOT(oneWalkGivesTheSameSymbols)
    V_SLOT(scriptValuesHoldNoSymbols_data)
    V_SLOT(scriptValuesHoldNoSymbols)
    V_SLOT(elementsWithoutVisitedFields_data)
    V_SLOT(elementsWithoutVisitedFields)
    V_META_END
};

void TestDocumentSymbolUtils::outline_data()
{
    // The column names and types have to agree with the VFETCH calls in outline(), here a VString
    // code and a VString expected.
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("expected");
    // The enumeration moves from the component into the object that holds
    // it in the text, after the object's id. A signal's parameter written
    // type first keeps that form in the signature.
    VTest::newRow("one object with everything") << outlineDocument
                                                << u"Item Object main\n"
                                                   "  count Variable 3\n"
                                                   "  width Variable 10\n"
                                                   "  moved Event (int dx)\n"
                                                   "  reset Method (a: int): int\n"
                                                   "  id Key main\n"
                                                   "  Mode Enum\n"
                                                   "    Off EnumMember 0\n"
                                                   "    On EnumMember 4"_s;
    // The binding child comes before Rectangle although the text has them the other way round,
    // because bindings are listed ahead of child objects. Its value is an object, so it becomes a
    // child symbol and the binding gets no detail. The outermost object has no id and shows "root"
    // instead, while inner objects without an id show nothing.
    VTest::newRow("nested objects") << u"Item {\n"
                                       "    Rectangle {\n"
                                       "        Text {}\n"
                                       "    }\n"
                                       "    property Item child: Item {}\n"
                                       "}\n"_s
                                    << u"Item Object root\n"
                                       "  child Variable\n"
                                       "    Item Object\n"
                                       "  Rectangle Object\n"
                                       "    Text Object"_s;
    // Without a value there is no binding to stand for the property, so the declaration itself is
    // listed, with the kind Property rather than Variable.
    VTest::newRow("property without a value") << u"Item { property int plain }\n"_s
                                              << u"Item Object root\n"
                                                 "  plain Property"_s;
    // The objects in the list become children of the binding in the order they are written. An id
    // serves twice: as the detail of its object and as a Key symbol inside it.
    VTest::newRow("list of objects") << u"Item {\n"
                                        "    data: [ Text {}, Rectangle { id: r } ]\n"
                                        "}\n"_s
                                     << u"Item Object root\n"
                                        "  data Variable\n"
                                        "    Text Object\n"
                                        "    Rectangle Object r\n"
                                        "      id Key r"_s;
    // Two moves work together here. The component goes under the root object, after the child
    // object Text, and its enumeration goes further in, under the component's own Rectangle. That
    // Rectangle is the outermost object of its component, so it too shows "root" for want of an
    // id.
    VTest::newRow("inline component inside the root object")
        << u"Item {\n"
           "    component Button: Rectangle {\n"
           "        enum Size { Small }\n"
           "    }\n"
           "    Text {}\n"
           "}\n"_s
        << u"Item Object root\n"
           "  Text Object\n"
           "  Outline.Button Module\n"
           "    Rectangle Object root\n"
           "      Size Enum\n"
           "        Small EnumMember 0"_s;
    VTest::newRow("blank document") << u"\n"_s << VString();
    VTest::newRow("no object") << u"pragma Singleton\n"_s << VString();
}

void TestDocumentSymbolUtils::outline()
{
    VFETCH(VString, code);
    VFETCH(VString, expected);
    const Parsed p = parse(code);
    // Rows that expect an empty outline would tell little if the load had delivered no file, so
    // the kind is checked before the outline is compared.
    VVERIFY(p.file.internalKind() == DomType::ZelFile);
    VCOMPARE(dump(outlineOf(p.file)), expected);
    VCOMPARE(dump(outlineOf(p.file, true)), expected);
}

// Positions are 0-based; a range ends just after its last character. An
// object is selected by its type name, a binding by its name, an id by its
// name (the range ends before a semicolon after it), a property declared
// with a value by the declaration's name.
void TestDocumentSymbolUtils::ranges_data()
{
    VTest::addColumn<VString>("code");
    // The path holds one index per level of the finished outline, not of the text. In
    // outlineDocument {0, 1} is the second child of the root object: count is 0, width 1, moved 2,
    // reset 3, the id 4 and Mode 5.
    VTest::addColumn<VList<int>>("path");
    VTest::addColumn<VString>("range");
    VTest::addColumn<VString>("selection");
    VTest::newRow("root object") << outlineDocument << VList<int>{0} << u"0:0-7:1"_s
                                 << u"0:0-0:4"_s;
    // On the line "    width: 10" the name takes characters 4 to 8 and the value 11 and 12, so the
    // ends, which lie one past the last character, are 9 for the selection and 13 for the range.
    VTest::newRow("binding") << outlineDocument << VList<int>{0, 1} << u"3:4-3:13"_s
                             << u"3:4-3:9"_s;
    VTest::newRow("signal") << outlineDocument << VList<int>{0, 2} << u"4:4-4:24"_s
                            << u"4:11-4:16"_s;
    VTest::newRow("id") << outlineDocument << VList<int>{0, 4} << u"1:4-1:12"_s << u"1:8-1:12"_s;
    // The id is written first but has index 1, because the binding width is listed before it. The
    // semicolon stands at character 13, where both ranges end, so it belongs to neither.
    VTest::newRow("id and a semicolon") << u"Item {\n    id: inner; width: 2\n}"_s
                                        << VList<int>{0, 1} << u"1:4-1:13"_s << u"1:8-1:13"_s;
    // The range covers the whole declaration from the word property at 4 to the end of the value
    // at 25, although the symbol is the binding's. The name count starts at 17, after "property
    // int ".
    VTest::newRow("property with a value")
        << outlineDocument << VList<int>{0, 0} << u"2:4-2:25"_s << u"2:17-2:22"_s;
    VTest::newRow("property with an object") << u"Item {\n    property Item child: Item {}\n}"_s
                                             << VList<int>{0, 0} << u"1:4-1:32"_s << u"1:18-1:23"_s;
    VTest::newRow("enumeration") << outlineDocument << VList<int>{0, 5} << u"6:4-6:29"_s
                                 << u"6:9-6:13"_s;
    VTest::newRow("line ends of two characters")
        << u"Item {\r\n    x: 1\r\n}"_s << VList<int>{0, 0} << u"1:4-1:8"_s << u"1:4-1:5"_s;
    VTest::newRow("object ending the text")
        << u"Item {\r\n    x: 1\r\n}"_s << VList<int>{0} << u"0:0-2:0"_s << u"0:0-0:4"_s;
}

void TestDocumentSymbolUtils::ranges()
{
    VFETCH(VString, code);
    VFETCH(VList<int>, path);
    VFETCH(VString, range);
    VFETCH(VString, selection);
    const Parsed p = parse(code);
    // The same path and positions have to hold for both walks. The list is made anew in each
    // round, and the pointers below point into it, so they must not outlive the round.
    for (const bool oneWalk : {false, true}) {
        const VList<DocumentSymbol> symbols = outlineOf(p.file, oneWalk);
        const VList<DocumentSymbol> *level = &symbols;
        const DocumentSymbol *found = nullptr;
        // Goes down one level per index. For {0, 4} the first step finds the root object and the
        // second its id, after which level is null if the id has no children. An index too large,
        // or a step below a symbol without children, fails the check instead of reading past the
        // list.
        for (int index : path) {
            VVERIFY(level && index < level->size());
            found = &level->at(index);
            level = found->children ? &*found->children : nullptr;
        }
        VVERIFY(found);
        VCOMPARE(describe(found->range), range);
        VCOMPARE(describe(found->selectionRange), selection);
    }
}

// The limit of 25 characters counts the code with its ";".
void TestDocumentSymbolUtils::bindingDetails_data()
{
    // Code within the limit is kept whole and loses one trailing semicolon; longer code is cut to
    // its first 22 characters and three dots, which makes 25 again. So 24 digits and a semicolon
    // stay whole, while 25 digits and a semicolon count 26 and are cut.
    VTest::addColumn<VString>("code");
    VTest::addColumn<VByteArray>("detail");
    VTest::newRow("short") << u"4;"_s << VByteArray("4");
    // One semicolon goes and the other stays, so the end is not stripped of all of them.
    VTest::newRow("one semicolon dropped") << u"a;;"_s << VByteArray("a;");
    VTest::newRow("25 characters")
        << u"1234567890123456789012345"_s << VByteArray("1234567890123456789012345");
    VTest::newRow("24 characters and a semicolon")
        << u"123456789012345678901234;"_s << VByteArray("123456789012345678901234");
    VTest::newRow("25 characters and a semicolon")
        << u"1234567890123456789012345;"_s << VByteArray("1234567890123456789012...");
    VTest::newRow("30 characters")
        << u"123456789012345678901234567890"_s << VByteArray("1234567890123456789012...");
    VTest::newRow("not ASCII") << u"\u00e9t\u00e9"_s << VByteArray("\xc3\xa9t\xc3\xa9");
    // The limit counts UTF-16 units and not the bytes of the UTF-8 result: the expected detail
    // keeps 22 letters of two bytes each, 44 bytes before the dots. Counting bytes would cut after
    // 11 letters, or through the middle of one.
    VTest::newRow("not ASCII, cut")
        << u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
           "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"_s
        << VByteArray("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                      "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                      "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9...");
    // The cut falls between the two halves of a surrogate pair: the half
    // left alone is written as the replacement character.
    VTest::newRow("cut inside a surrogate pair")
        << u"\"aaaaaaaaaaaaaaaaaaaa\U0001F600bcdef\""_s
        << VByteArray("\"aaaaaaaaaaaaaaaaaaaa\xef\xbf\xbd...");
    VTest::newRow("empty") << VString() << VByteArray();
}

void TestDocumentSymbolUtils::bindingDetails()
{
    VFETCH(VString, code);
    VFETCH(VByteArray, detail);
    // The binding is built by hand instead of parsed, so the code under test is the row's text,
    // including text that is empty or ends in two semicolons. The environment has no file in it;
    // it is there to wrap the binding as the DomItem that the function takes.
    Binding binding(u"b"_s);
    binding.setValue(std::make_unique<BindingValue>(std::make_shared<ScriptExpression>(
        code, ScriptExpression::ExpressionType::BindingExpression)));
    const DomItem env(DomEnvironment::create(
        VStringList(), DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
        DomCreationOption::Plain));
    VCOMPARE(DocumentSymbolUtils::tryGetDetailOf(env.wrap(PathEls::Field(u"b"), binding)), detail);
}

// Six significant digits in the shortest general form.
void TestDocumentSymbolUtils::enumerationValues_data()
{
    // The rows sit around the points where the general form changes. 999999 still fits six digits
    // and is written out, 1000000 needs a seventh and turns to the exponent form, and 1234567 is
    // also rounded, to 1.23457e+06.
    VTest::addColumn<double>("value");
    VTest::addColumn<VByteArray>("detail");
    VTest::newRow("one") << 1.0 << VByteArray("1");
    VTest::newRow("one half") << 0.5 << VByteArray("0.5");
    VTest::newRow("negative") << -3.0 << VByteArray("-3");
    VTest::newRow("seven digits") << 1234567.0 << VByteArray("1.23457e+06");
    VTest::newRow("zero") << 0.0 << VByteArray("0");
    // Negative zero compares equal to zero, so a shortcut that tests for whole numbers or goes
    // through an integer would lose the sign. This row requires that it is kept.
    VTest::newRow("negative zero") << -0.0 << VByteArray("-0");
    VTest::newRow("six digits") << 999999.0 << VByteArray("999999");
    VTest::newRow("six digits, negative") << -999999.0 << VByteArray("-999999");
    VTest::newRow("a million") << 1000000.0 << VByteArray("1e+06");
    VTest::newRow("seven digits, negative") << -1234567.0 << VByteArray("-1.23457e+06");
    // The value lies exactly halfway between 123456 and 123457 and is representable as a double.
    // The tie goes to the even digit, so a formatter that rounds halves up would give 123457 and
    // fail here.
    VTest::newRow("a whole number and a fraction") << 123456.5 << VByteArray("123456");
    VTest::newRow("small") << 0.0001 << VByteArray("0.0001");
}

void TestDocumentSymbolUtils::enumerationValues()
{
    VFETCH(double, value);
    VFETCH(VByteArray, detail);
    EnumItem item(u"e"_s, value);
    const DomItem env(DomEnvironment::create(
        VStringList(), DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
        DomCreationOption::Plain));
    VCOMPARE(DocumentSymbolUtils::tryGetDetailOf(env.wrap(PathEls::Field(u"e"), item)), detail);
}

// Lists that hold no main component with symbols give an empty outline; a
// re-parented symbol outside every child's range stays with its holder.
void TestDocumentSymbolUtils::reorganizeEdges_data()
{
    VTest::addColumn<VList<DocumentSymbol>>("symbols");
    VTest::addColumn<VString>("expected");
    const DocumentSymbol object = symbol("Item", SymbolKind::Object, lines(1, 3));
    VTest::newRow("empty list") << VList<DocumentSymbol>() << VString();
    // This row has no children list and the next one has an empty list. Both have to end as an
    // empty outline, so the code must cope with the optional being unset as well as with nothing
    // in it.
    VTest::newRow("file without children")
        << VList<DocumentSymbol>{symbol("file", SymbolKind::File, lines(0, 9))} << VString();
    VTest::newRow("file with an empty children list")
        << VList<DocumentSymbol>{symbol("file", SymbolKind::File, lines(0, 9),
                                        VList<DocumentSymbol>())}
        << VString();
    VTest::newRow("main component without children")
        << VList<DocumentSymbol>{symbol(
               "file", SymbolKind::File, lines(0, 9),
               VList<DocumentSymbol>{symbol("main", SymbolKind::Module, lines(0, 9))})}
        << VString();
    VTest::newRow("enumeration outside every object")
        << VList<DocumentSymbol>{symbol(
               "file", SymbolKind::File, lines(0, 9),
               VList<DocumentSymbol>{symbol(
                   "main", SymbolKind::Module, lines(0, 9),
                   VList<DocumentSymbol>{symbol("E", SymbolKind::Enum, lines(5, 6)), object})})}
        << u"Item Object\n"
           "E Enum"_s;
    VTest::newRow("inline component outside the file's range")
        << VList<DocumentSymbol>{symbol(
               "file", SymbolKind::File, lines(0, 4),
               VList<DocumentSymbol>{
                   symbol("main", SymbolKind::Module, lines(0, 4), VList<DocumentSymbol>{object}),
                   symbol("x.C", SymbolKind::Module, lines(6, 7))})}
        << u"Item Object"_s;
}

void TestDocumentSymbolUtils::reorganizeEdges()
{
    VFETCH(VList<DocumentSymbol>, symbols);
    VFETCH(VString, expected);
    // Works in place on the row's list, which is fetched into a local variable, so the result is
    // read from the same variable afterwards.
    DocumentSymbolUtils::reorganizeForOutlineView(symbols);
    VCOMPARE(dump(symbols), expected);
}

// Thousands of sibling objects and deep nesting: every object keeps its
// symbol in its place.
void TestDocumentSymbolUtils::largeDocuments()
{
    const int siblings = 3000;
    VString code = u"Item {\n"_s;
    for (int i = 0; i < siblings; ++i)
        code += u"    Text { x: "_s + VString::number(i) + u" }\n"_s;
    code += u"}\n"_s;
    Parsed p = parse(code);
    VList<DocumentSymbol> symbols = outlineOf(p.file);
    VCOMPARE(symbols.size(), 1);
    VVERIFY(symbols[0].children);
    VCOMPARE(symbols[0].children->size(), siblings);
    const DocumentSymbol &last = symbols[0].children->last();
    VCOMPARE(last.range.start.line, siblings);
    VVERIFY(last.children && last.children->size() == 1);
    VCOMPARE(last.children->first().detail, VByteArray::number(siblings - 1));

    // Each object holds just the next one, so the walk and the reorganising have to go 200 levels
    // down.
    const int depth = 200;
    code.clear();
    for (int i = 0; i < depth; ++i)
        code += u"Item {\n"_s;
    for (int i = 0; i < depth; ++i)
        code += u"}\n"_s;
    p = parse(code);
    // Replaces the list that last refers into, so last must not be used from here on.
    symbols = outlineOf(p.file);
    int levels = 0;
    const VList<DocumentSymbol> *level = &symbols;
    // Counts levels as long as a level holds exactly one symbol. The innermost object has no
    // children, or an empty list, and either ends the loop; a lost or doubled symbol would end it
    // early and leave the count below 200.
    while (level && level->size() == 1) {
        ++levels;
        level = level->first().children ? &*level->first().children : nullptr;
    }
    VCOMPARE(levels, depth);
}

// The outline's one walk and the walk with the building function give the
// same symbols, in the same order, with the same ranges, before the outline
// view reorganises them.
void TestDocumentSymbolUtils::oneWalkGivesTheSameSymbols_data()
{
    VTest::addColumn<VString>("code");
    VTest::newRow("everything") << outlineDocument;
    // Mixes line feeds, carriage returns and pairs of both. The escapes within the string value
    // are doubled, so the document holds a backslash and a letter there, which must not be counted
    // as line ends.
    VTest::newRow("line ends of every kind")
        << u"Item {\r\n    id: a\r    x: 1\n\r\n    Text { id: t; text: \"a\\r\\n\" }\r}"_s;
    // Ids and enumerations sit at several depths: in the root object, in a component and in an
    // object within a component. A walk that credits one of them to the wrong holder gives a
    // different indentation or order in the dump.
    VTest::newRow("inline components with ids and enumerations")
        << u"Item {\n"
           "    id: outer\n"
           "    component A: Rectangle {\n"
           "        id: first\n"
           "        enum E { X = 3 }\n"
           "        Text { id: inner }\n"
           "    }\n"
           "    component B: Item { Rectangle {} }\n"
           "    A { id: used }\n"
           "}\n"_s;
    VTest::newRow("objects as values and in lists")
        << u"Item {\n"
           "    property Item child: Item { id: c; width: 3 }\n"
           "    data: [ Text {}, Rectangle { id: r; property int n: 4 } ]\n"
           "    signal s(a: int, b: string)\n"
           "    function f(x) { return x }\n"
           "}\n"_s;
    VTest::newRow("no text after the last line") << u"Item { Item { Item {} } }"_s;
    // Line ends of each kind at every place in a group of four characters.
    VTest::newRow("line ends at every offset")
        << u"Item {\r\n a: 1\r bb: 2\n\r\n ccc: 3\r\r\n d: 4\n\n e: 5\r\r"
           " ff: 6\r\n\r\n Text { id: t\r text: \"\\r\" }\n}\r"_s;
    // Several entries under one name (bindings, methods), value objects
    // inside values, lists in nested objects.
    VTest::newRow("names taken more than once")
        << u"Item {\n"
           "    x: 1\n"
           "    Behavior on x { NumberAnimation { duration: 2 } }\n"
           "    NumberAnimation on x { from: 0 }\n"
           "    function f() {}\n"
           "    function f(a) { return a }\n"
           "    property int p: 3\n"
           "    property Item q: Item { property Item r: Item { id: deep } }\n"
           "    Rectangle { states: [ State { name: \"a\" }, State { Item {} } ] }\n"
           "    enum E { A, B = 7 }\n"
           "}\n"_s;
    // Names and code that are not ASCII, names whose order differs by case,
    // grouped and attached bindings beside plain ones, properties with and
    // without values, enumerations with many values.
    VTest::newRow("names and code not ASCII")
        << u"Item {\n"
           "    property string \u00e9t\u00e9: "
           "\"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
           "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\"\n"
           "    property string smile: \"aaaaaaaaaaaaaaaaaaaa\U0001F600bcdef\"\n"
           "    \u00e9: 1\n"
           "    enum \u00c9 { \u00c0, B }\n"
           "}\n"_s;
    // The names B, a, b and Z differ in case, which tells apart a case-sensitive and a
    // case-insensitive order. The names a and b also show a property with and without a value of
    // its own, a being bound on a separate line.
    VTest::newRow("bindings of every kind")
        << u"Item {\n"
           "    property int B: 1\n"
           "    property int a\n"
           "    property int b: 2;\n"
           "    a: 3\n"
           "    Z: 4\n"
           "    anchors.left: parent.left\n"
           "    anchors { right: parent.right; top: parent.top }\n"
           "    Keys.onPressed: a = 5\n"
           "    font.bold: true\n"
           "    onAChanged: { b = a }\n"
           "    property var list: [1, 2]\n"
           "    Text { text: \"x\"; property int c; c: 6 }\n"
           "}\n"_s;
    // The value 1000000 is past the six digits that are written out, so both walks also have to
    // agree on the exponent form.
    VTest::newRow("enumeration values") << u"Item {\n"
                                           "    enum Many { A, B, C, D, E, F, G, H, I, J, K, L, M, "
                                           "N, O, P = 100, Q, R = 1000000 }\n"
                                           "    enum One { Z }\n"
                                           "    Item { enum Inner { X = 5, Y } }\n"
                                           "}\n"_s;
}

void TestDocumentSymbolUtils::oneWalkGivesTheSameSymbols()
{
    VFETCH(VString, code);
    const Parsed p = parse(code);
    VVERIFY(p.file.internalKind() == DomType::ZelFile);
    VStringList walked;
    dumpAll(DocumentSymbolUtils::assembleSymbolsForZelFile(
                p.file, DocumentSymbolUtils::buildSymbolOrReturnChildren),
            0, walked);
    VStringList oneWalk;
    dumpAll(DocumentSymbolUtils::outlineSymbolsForZelFile(p.file), 0, oneWalk);
    // Two empty results would compare equal, so at least three symbols are required before the
    // comparison means anything.
    VVERIFY(walked.size() > 2);
    VCOMPARE(oneWalk.join(u'\n'), walked.join(u'\n'));
}

// The outline's walk does not enter a binding's script value: every field of
// a script expression is one the outline's filter leaves out, whatever the
// script holds, with or without the semantic parts of the DOM.
void TestDocumentSymbolUtils::scriptValuesHoldNoSymbols_data()
{
    VTest::addColumn<VString>("value");
    VTest::addColumn<bool>("semantics");
    // The scripts hold things that could look like symbols to a careless walk: variables, named
    // and unnamed functions, object and array literals, an arrow function and a template string.
    const VString values[] = {
        u"a + b * 2"_s,
        u"{ var o = { p: 1 }; function f(x) { return [x, o]; } return f(3) }"_s,
        u"(x, y) => x ? `t${y}` : null"_s,
        u"Math.max(function() { return 1 }(), 2)"_s,
    };
    for (const VString &value : values) {
        VTest::newRow(value.toUtf8().constData()) << value << false;
        VTest::newRow((value + u" with semantics"_s).toUtf8().constData()) << value << true;
    }
}

void TestDocumentSymbolUtils::scriptValuesHoldNoSymbols()
{
    VFETCH(VString, value);
    VFETCH(bool, semantics);
    const Parsed p = parse(u"Item {\n    x: "_s + value + u"\n}\n"_s,
                           semantics ? DomCreationOption::WithSemantics : DomCreationOption::Plain);
    // Steps from the file through the component and its first object to the binding x and its
    // value. A name can have several entries, as with a binding and a Behavior on the same
    // property, so an index follows each key.
    const DomItem expression = p.file.field(u"components")
                                   .key(VString())
                                   .index(0)
                                   .field(u"objects")
                                   .index(0)
                                   .field(u"bindings")
                                   .key(u"x"_s)
                                   .index(0)
                                   .field(u"value");
    // Makes sure the path ended at the script. A wrong step would otherwise leave the test looking
    // at the fields of something else.
    VCOMPARE(expression.internalKind(), DomType::ScriptExpression);
    // This is the filter of the outline's visitor itself, not a copy of its rules, so a change to
    // it is tested here at once.
    const FieldFilter &filter = DocumentSymbolUtils::DocumentSymbolVisitor::fieldsFilter();
    VStringList entered;
    int fields = 0;
    // The maker for the field's item is left unused: the name is enough to ask the filter, and the
    // item's kind is given as Empty because no item is made. Returning true goes on to the next
    // field.
    expression.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker) {
        ++fields;
        if (filter(DomType::ScriptExpression, c, DomType::Empty))
            entered << c.name();
        return true;
    });
    // Without any fields the list of entered ones would be empty too, and the test would pass
    // without having asked the filter once.
    VVERIFY(fields > 0);
    VCOMPARE(entered.join(u", "_s), VString());
}

// The outline's walk does not enter methods, properties, enumeration values
// and bindings with a script value: the outline's filter leaves out every
// field of theirs (a binding's value, a script expression, aside), whatever
// they are declared with.
void TestDocumentSymbolUtils::elementsWithoutVisitedFields_data()
{
    VTest::addColumn<bool>("semantics");
    VTest::newRow("plain") << false;
    VTest::newRow("with semantics") << true;
}

void TestDocumentSymbolUtils::elementsWithoutVisitedFields()
{
    VFETCH(bool, semantics);
    // Declares each kind of element in several forms: properties that are required, read-only,
    // default, an alias or of an imported type, signals with both ways of writing parameters, and
    // comments before and after elements. The counts at the end of the test depend on this text,
    // so an added property, method or enumeration value changes them.
    const VString code = u"import \"parts\" as P\n"
                         "Item {\n"
                         "    id: root\n"
                         "    // before a\n"
                         "    property int a: 1 // after a\n"
                         "    required property string b\n"
                         "    readonly property var c: ({ k: [1, 2] })\n"
                         "    default property list<Item> kids\n"
                         "    property alias al: root.a\n"
                         "    property P.Thing thing\n"
                         "    signal s(int x, string y)\n"
                         "    signal t\n"
                         "    signal u(v: real)\n"
                         "    function f(p: int, q = 2): string { return \"\" + p + q }\n"
                         "    function g() { var h = function () { return 1 }; return h() }\n"
                         "    enum E { A, B = 3, // the last\n"
                         "        C }\n"
                         "    onAChanged: { a = 2 }\n"
                         "    width: a * 2 /* after */\n"
                         "    anchors.left: parent.left\n"
                         "    states: [ State { name: \"s\" } ]\n"
                         "    property Item child: Item { x: 1 }\n"
                         "}\n"_s;
    const Parsed p =
        parse(code, semantics ? DomCreationOption::WithSemantics : DomCreationOption::Plain);
    VVERIFY(p.file.internalKind() == DomType::ZelFile);
    const FieldFilter &filter = DocumentSymbolUtils::DocumentSymbolVisitor::fieldsFilter();
    VStringList entered;
    VMap<DomType, int> checked;
    // Each element once, where it belongs (not where another lists it).
    p.file.visitTree(Path(), [&](const Path &, const DomItem &item, bool canonical) {
        const DomType kind = item.internalKind();
        // An element can be reached by more than one path. Skipping the others keeps the counts
        // below exact, and returning true lets the walk go on.
        if (!canonical)
            return true;
        // Gives null for an item of another kind, so it is tested before the kind of the value is
        // asked. Bindings with an object or a list, such as child and states, are not checked,
        // because the outline has to enter those to find their objects.
        const Binding *binding = item.as<Binding>();
        const bool scriptBinding =
            binding && binding->valueKind() == BindingValueKind::ScriptExpression;
        if (kind != DomType::MethodInfo && kind != DomType::PropertyDefinition &&
            kind != DomType::EnumItem && !scriptBinding)
            return true;
        ++checked[kind];
        item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker) {
            // The script value is excepted here because the filter may let that field through;
            // that nothing inside the script is entered is what the previous test shows.
            const bool value =
                scriptBinding && c == PathEls::PathComponent(PathEls::Field(u"value"));
            // Records the kind together with the field, so a failure names which field of which
            // element the filter lets in.
            if (!value && filter(kind, c, DomType::Empty))
                entered << domTypeToString(kind) + u"."_s + c.name();
            return true;
        });
        return true;
    });
    // Every kind was seen: 7 properties, 5 methods, 3 values, the 5 script
    // bindings (the root's id is no binding).
    VCOMPARE(checked.value(DomType::PropertyDefinition), 7);
    // The signals s, t and u count as methods along with the functions f and g. The function
    // expression inside g is part of a script and does not count.
    VCOMPARE(checked.value(DomType::MethodInfo), 5);
    VCOMPARE(checked.value(DomType::EnumItem), 3);
    VVERIFY(checked.value(DomType::Binding) >= 5);
    // Compared as text instead of by size, so a failure lists the fields.
    VCOMPARE(entered.join(u", "_s), VString());
}

VTEST_MAIN(TestDocumentSymbolUtils)
