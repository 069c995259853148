// The document compiler: the intermediate form of documents (objects in
// pre-order with their blocks, functions, bindings, function tables), the
// compilation unit laid out from it, agreement with the import visitor's
// function indices, and refused input.

#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljscompiler.h"
#include "zelcompilerdocument.h"
#include "zelcompilerscopeform.h"
#include "zelcompilertestfiles.h"

#include <algorithm>
#include <span>
#include <tuple>

using namespace Vyr::StringLiterals;

namespace {

// The path is a macro that the build has to define. It is handed to the importer in
// indicesAgreeWithImportVisitor(), the one test here that reads real modules.
VString importsDir()
{
    return VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR);
}

// Kinds other than the two blocks fall to the default, so the root of an inline component also
// prints as "obj"; objectLines() tells it apart by its "inline=" part.
const char *kindName(ZelIR::Object::Kind kind)
{
    switch (kind) {
    case ZelIR::Object::GroupedProperty:
        return "group";
    case ZelIR::Object::AttachedProperty:
        return "attached";
    default:
        return "obj";
    }
}

// Renders one binding for objectLines(). Literals print their value, while the other types print
// binding.value, whose meaning depends on the type: a text index for strings, a function index
// within the object for scripts, and a position in document.objects for objects, interceptors,
// value sources and blocks.
VString bindingText(const ZelIR::Document &document, const ZelIR::Binding &binding)
{
    // A binding to the default property carries the empty name, so its text starts with the colon:
    // a child object at position 1 reads ":obj=1".
    VString text = document.stringAt(binding.propertyNameIndex) + u':';
    switch (binding.type) {
    case ZelIR::Binding::Type_Boolean:
        return text + (binding.boolean ? u"bool=true"_s : u"bool=false"_s);
    case ZelIR::Binding::Type_Number:
        return text + u"num="_s + VString::number(binding.number);
    case ZelIR::Binding::Type_String:
        // Here the value is an index into the document's texts, so the text is looked up and
        // quoted. The quotes keep a string "1" apart from the number 1 in the expected lines.
        return text + u"str=\""_s + document.stringAt(binding.value) + u'"';
    case ZelIR::Binding::Type_Null:
        return text + u"null"_s;
    case ZelIR::Binding::Type_Script:
        // The number counts within the owning object and not within the unit. To find the unit's
        // function, take the entry at this position in the object's rt(...) list.
        return text + u"script="_s + VString::number(binding.value);
    case ZelIR::Binding::Type_Object:
        // The number matches the leading number of another line of objectLines(), which is how the
        // expected lists show the tree although the objects lie flat.
        return text + u"obj="_s + VString::number(binding.value);
    case ZelIR::Binding::Type_Interceptor:
        return text + u"icpt="_s + VString::number(binding.value);
    case ZelIR::Binding::Type_ValueSource:
        return text + u"vsrc="_s + VString::number(binding.value);
    case ZelIR::Binding::Type_AttachedProperty:
        return text + u"attached="_s + VString::number(binding.value);
    case ZelIR::Binding::Type_GroupProperty:
        return text + u"group="_s + VString::number(binding.value);
    default:
        return text + u"invalid"_s;
    }
}

// One line per object:
// <index> <kind> <type>[ inline=<name>][ id=<id>] @<line>:<column>
//   fn(<name>#<relative>,...) b(<property>:<type>[=<value>],...) rt(<absolute>,...)
VStringList objectLines(const ZelIR::Document &document)
{
    VStringList lines;
    for (vsizetype i = 0; i < document.objects.size(); ++i) {
        const ZelIR::Object &object = document.objects.at(i);
        VString line = VString::number(i) + u' ' + VString::fromUtf8(kindName(object.kind)) + u' ' +
                       document.stringAt(object.typeNameIndex);
        // Text 0 is the empty string, so an index of zero means that the object has no such name.
        // The same holds for the id below.
        if (object.inlineComponentNameIndex)
            line += u" inline="_s + document.stringAt(object.inlineComponentNameIndex);
        if (object.idIndex)
            line += u" id="_s + document.stringAt(object.idIndex);
        line += u" @"_s + VString::number(object.location.line) + u':' +
                VString::number(object.location.column);
        VStringList parts;
        // The relative index is printed beside the name because methods share one numbering with
        // script bindings: a method that follows one script binding prints as #1 even when it is
        // the first method.
        for (const ZelIR::Function &function : document.functionsOf(object))
            parts << document.stringAt(function.nameIndex) + u'#' + VString::number(function.index);
        line += u" fn("_s + parts.join(u',') + u')';
        parts.clear();
        for (const ZelIR::Binding &binding : document.bindingsOf(object))
            parts << bindingText(document, binding);
        line += u" b("_s + parts.join(u',') + u')';
        parts.clear();
        // The position in this list is the relative index and the value is the absolute one. With
        // rt(2), the object's function 0 is entry 2 of the unit's table.
        for (int index : document.runtimeFunctionIndicesOf(object))
            parts << VString::number(index);
        line += u" rt("_s + parts.join(u',') + u')';
        lines << line;
    }
    return lines;
}

// The unit's function table: <kind>:<name>@<object>.<relative>, kinds m
// (method), b (binding), h (signal handler).
VString unitText(const VKiln::CompiledData::Unit *unit)
{
    VStringList parts;
    for (vuint32 i = 0; i < unit->functionTableSize; ++i) {
        // The table holds byte offsets counted from the start of the unit, so the offset is added
        // to a char pointer before the cast. Adding it to the Unit pointer itself would step by
        // whole units.
        const auto *function = reinterpret_cast<const VKiln::CompiledData::Function *>(
            reinterpret_cast<const char *>(unit) + unit->functionOffsetTable()[i]);
        // Kinds that are neither Method nor Binding print as "h", so a new kind would appear here
        // as a signal handler until it gets its own letter.
        const char *kind = function->kind == VKiln::CompiledData::Function::Method    ? "m"
                           : function->kind == VKiln::CompiledData::Function::Binding ? "b"
                                                                                      : "h";
        parts << VString::fromUtf8(kind) + u':' + unit->stringAt(function->nameIndex) + u'@' +
                     VString::number(vuint32(function->objectIndex)) + u'.' +
                     VString::number(vuint32(function->relativeIndex));
    }
    return parts.join(u' ');
}

// Reports success without writing, so a compile that gets this function can fail only for other
// reasons, and the tests look at the unit held by the document.
const VZelJSSaveFunction noop = [](const VKiln::CompiledData::SaveableUnitPointer &,
                                   const VHash<int, VZelJSAotCompiledFunction> &,
                                   VString *) { return true; };

// Compiles `code` as the file `path` into `document`.
bool compileCode(ZelIR::Document &document, const VString &path, const VString &code,
                 VZelJSCompileError *error)
{
    // The address of the text goes in as the last argument, so the compiler takes the source from
    // memory and the path need not exist. Calls that leave this argument out, as in
    // saveFunction(), read the file at the path.
    return vCompileZelFile(document, path, noop, nullptr, error, false,
                           VZelJS::defaultCodegenWarningInterface(), &code);
}

// How the compiler's form of `code` compares with the scopes' form.
enum class Agreement { BothRefuse, Same, Differ };

// Builds the form of one source twice, by the compiler and by ScopeForm, in two separate
// documents, and reports how they relate. It returns a value instead of failing a check, so the
// source tree test can add the path and text to its message and go on after input that both sides
// refuse.
Agreement compareWithScopes(const VString &path, const VString &code)
{
    // The path serves as file name and as url on both sides. The string tables are compared entry
    // by entry, so both documents must start from the same two texts.
    ZelIR::Document compiled(path, path, false);
    VZelJSCompileError error;
    const bool ok = compileCode(compiled, path, code, &error);
    ZelIR::Document expected(path, path, false);
    // If one side accepts the source and the other refuses it, that is already a difference, and
    // there are no two complete forms to compare.
    if (ScopeForm::build(expected, code, path) != ok)
        return Agreement::Differ;
    // From here on both sides gave the same answer. After a refusal there is no form worth
    // comparing, so the dumps are skipped.
    if (!ok)
        return Agreement::BothRefuse;
    // The tables are compared as ordered lists, so the same texts registered in another order
    // count as a difference even when the dumps agree.
    return ScopeForm::dump(compiled) == ScopeForm::dump(expected) &&
                   compiled.strings() == expected.strings()
               ? Agreement::Same
               : Agreement::Differ;
}

// (name, line, column, index): what a function is known by on both sides.
using FunctionKey = std::tuple<VString, vuint32, vuint32, int>;

} // namespace

// Each slot whose name ends in _data fills the table of rows for the slot of the same name without
// that ending, which then runs once per row and fetches the columns by name and type.
class TestVZelJSCompiler : public VObject
{
    V_OBJECT(TestVZelJSCompiler, VObject)

public:
    void intermediateForm_data();
    void intermediateForm();
    void flatTables_data();
    void flatTables();
    void indicesAgreeWithImportVisitor();
    void agreesWithScopes_data();
    void agreesWithScopes();
    void agreesWithScopesOnSourceTree();
    void scriptsAtTheDepthLimit_data();
    void scriptsAtTheDepthLimit();
    void stringTableTakesNewTexts();
    void stringTableReadsInPlace();
    void unitReadsBack();
    void refusedInput_data();
    void refusedInput();
    void saveFunction();

    // The list names the same sixteen functions as the declarations above. Keep the two in step
    // when a test or its data function is added, renamed or removed.
    V_META_BEGIN
    V_SLOT(intermediateForm_data)
    V_SLOT(intermediateForm)
    V_SLOT(flatTables_data)
    V_SLOT(flatTables)
    V_SLOT(indicesAgreeWithImportVisitor)
    V_SLOT(agreesWithScopes_data)
    V_SLOT(agreesWithScopes)
    V_SLOT(agreesWithScopesOnSourceTree)
    V_SLOT(scriptsAtTheDepthLimit_data)
    V_SLOT(scriptsAtTheDepthLimit)
    V_SLOT(stringTableTakesNewTexts)
    V_SLOT(stringTableReadsInPlace)
    V_SLOT(unitReadsBack)
    V_SLOT(refusedInput_data)
    V_SLOT(refusedInput)
    V_SLOT(saveFunction)
    V_META_END
};

// Each row gives a source, one line per object as objectLines() prints it, and the function table
// as unitText() prints it. Keeping both makes a row fail if the document and the unit number the
// functions differently.
void TestVZelJSCompiler::intermediateForm_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("objects");
    VTest::addColumn<VString>("unit");

    const VString plain = u"import VyrZel\n"
                          "VyrObject {\n"
                          "    id: root\n"
                          "    property int a: 1\n"
                          "    property int b: a + 1\n"
                          "    function f() { return a }\n"
                          "    VyrObject { objectName: \"x\"; function g() {} }\n"
                          "}\n"_s;
    // "a: 1" is a literal and needs no function. "a + 1" therefore becomes function 0 of the root,
    // and f, written after it, becomes 1. The child starts again at 0 for g, whose absolute index
    // is 2 because the root's two functions come before it.
    const VStringList plainObjects{
        u"0 obj VyrObject id=root @2:1 fn(f#1) b(a:num=1,b:script=0,:obj=1) rt(0,1)"_s,
        u"1 obj VyrObject @7:5 fn(g#0) b(objectName:str=\"x\") rt(2)"_s};
    const VString plainUnit = u"b:b@0.0 m:f@0.1 m:g@1.0"_s;
    VTest::newRow("methods, literals and scripts, LF") << plain << plainObjects << plainUnit;
    VString crlf = plain;
    // The same expected lines are used for this row, so a CR before the LF must change neither the
    // line numbers nor the columns, and it must not end up in a text.
    crlf.replace(u"\n"_s, u"\r\n"_s);
    VTest::newRow("the same with CR LF") << crlf << plainObjects << plainUnit;

    // "font.pixelSize" opens the group at 2:5 and the later "font { ... }" adds to it, so there is
    // one object 1 with three bindings and one font:group=1 in the root. onWidthChanged is written
    // last but has absolute index 0, because functions are numbered object after object and the
    // root comes first.
    VTest::newRow("grouped and attached blocks")
        << u"Item {\n"
           "    font.pixelSize: 12\n"
           "    font { bold: true; family: \"A\" + \"B\" }\n"
           "    Keys.onPressed: console.log(event)\n"
           "    anchors.left: parent.left\n"
           "    onWidthChanged: f()\n"
           "}\n"_s
        << VStringList{u"0 obj Item @1:1 fn() "
                       "b(font:group=1,Keys:attached=2,anchors:group=3,onWidthChanged:script=0) "
                       "rt(0)"_s,
                       u"1 group font @2:5 fn() b(pixelSize:num=12,bold:bool=true,family:script=0) "
                       "rt(1)"_s,
                       u"2 attached Keys @4:5 fn() b(onPressed:script=0) rt(2)"_s,
                       u"3 group anchors @5:5 fn() b(left:script=0) rt(3)"_s}
        << u"h:onWidthChanged@0.0 b:family@1.0 h:onPressed@2.0 b:left@3.0"_s;

    // The component is object 1, yet the root has no binding to it. The array gives one "states"
    // binding per element, to objects 2 and 3. The animation inside the Behavior is bound under
    // the empty name, as a child object is.
    VTest::newRow("inline component, array and interceptor")
        << u"Item {\n"
           "    component Inner: Item { function h() {} }\n"
           "    states: [ State { name: \"a\" }, State { when: x > 1 } ]\n"
           "    Behavior on x { NumberAnimation {} }\n"
           "}\n"_s
        << VStringList{u"0 obj Item @1:1 fn() b(states:obj=2,states:obj=3,x:icpt=4) rt()"_s,
                       u"1 obj Item inline=Inner @2:15 fn(h#0) b() rt(0)"_s,
                       u"2 obj State @3:15 fn() b(name:str=\"a\") rt()"_s,
                       u"3 obj State @3:36 fn() b(when:script=0) rt(1)"_s,
                       u"4 obj Behavior @4:5 fn() b(:obj=5) rt()"_s,
                       u"5 obj NumberAnimation @4:21 fn() b() rt()"_s}
        << u"m:h@1.0 b:when@3.0"_s;

    // The signal and the enumeration take no number, so onMoved, g and handler are 0, 1 and 2 in
    // source order. The arrow function and the function expression add no entry of their own: each
    // is the script of the binding it is written for.
    VTest::newRow("signals and enumerations have no function")
        << u"Item {\n"
           "    signal moved(int dx)\n"
           "    enum Mode { A, B }\n"
           "    onMoved: (dx) => x += dx\n"
           "    function g(a, b) { return a + b }\n"
           "    property var handler: function() {}\n"
           "}\n"_s
        << VStringList{u"0 obj Item @1:1 fn(g#1) b(onMoved:script=0,handler:script=2) rt(0,1,2)"_s}
        << u"h:onMoved@0.0 m:g@0.1 b:handler@0.2"_s;
}

void TestVZelJSCompiler::intermediateForm()
{
    VFETCH(VString, code);
    VFETCH(VStringList, objects);
    VFETCH(VString, unit);

    const VString path = u"/nowhere/Doc.zel"_s;
    // The url differs from the path here, so the two checks on the unit's header texts below can
    // tell the source file from the final url.
    ZelIR::Document document(path, u"file:///nowhere/Doc.zel"_s, false);
    VZelJSCompileError error;
    VVERIFY2(vCompileZelFile(document, path, noop, nullptr, &error, true,
                             VZelJS::defaultCodegenWarningInterface(), &code),
             error.message.toLocal8Bit().constData());
    // The message has to stay empty after success, so a caller can also tell from the error object
    // that nothing went wrong.
    VVERIFY(error.message.isEmpty());
    VVERIFY(document.program);
    VCOMPARE(objectLines(document), objects);

    const VKiln::CompiledData::Unit *data = document.javaScriptCompilationUnit.unitData();
    VVERIFY(data);
    VCOMPARE(unitText(data), unit);
    VCOMPARE(data->stringAt(data->sourceFileIndex), path);
    VCOMPARE(data->stringAt(data->finalUrlIndex), u"file:///nowhere/Doc.zel"_s);
    // The block as laid out in memory must pass the unit's own check for its full size. The last
    // argument, where a reason could be stored, is null because the result alone is tested.
    VVERIFY(VKiln::CompiledData::Unit::verify(reinterpret_cast<const char *>(data),
                                              document.javaScriptCompilationUnit.size(), nullptr));
}

// Where each object's entries lie in the document's flat tables: one line
// per object, "fn <first>+<count> b <first>+<count> rt <first>+<count>",
// "-" for an object without entries of a table.
VStringList objectRanges(const ZelIR::Document &document)
{
    // An empty range prints as "-" whatever its first index is, so the expected rows do not depend
    // on where a range without entries is placed.
    const auto range = [](const ZelIR::Range &range) {
        return range.count == 0
                   ? u"-"_s
                   : VString::number(range.first) + u'+' + VString::number(range.count);
    };
    VStringList lines;
    for (const ZelIR::Object &object : document.objects)
        lines << u"fn "_s + range(object.functions) + u" b "_s + range(object.bindings) +
                     u" rt "_s + range(object.runtimeFunctionIndices);
    return lines;
}

// The ranges of a table follow each other without gaps: where one object's entries end, those of
// the next object with entries begin. The sizes column then equals the sum of the counts in each
// row.
void TestVZelJSCompiler::flatTables_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("ranges");
    // The sizes of the function, binding and absolute index tables.
    VTest::addColumn<VList<int>>("sizes");

    // The root binds a, b and the child object, giving 0+3, and the child's objectName follows at
    // 3+1. The absolute indices are those of b and f at 0+2 and of g at 2+1, so the tables hold 2
    // functions, 4 bindings and 3 indices.
    VTest::newRow("methods and bindings of two objects")
        << u"VyrObject {\n"
           "    property int a: 1\n"
           "    property int b: a + 1\n"
           "    function f() { return a }\n"
           "    VyrObject { objectName: \"x\"; function g() {} }\n"
           "}\n"_s
        << VStringList{u"fn 0+1 b 0+3 rt 0+2"_s, u"fn 1+1 b 3+1 rt 2+1"_s} << VList<int>{2, 4, 3};
    VTest::newRow("blocks follow their owner")
        << u"Item {\n"
           "    font.pixelSize: 12\n"
           "    font { bold: true; family: \"A\" + \"B\" }\n"
           "    Keys.onPressed: console.log(event)\n"
           "    anchors.left: parent.left\n"
           "    onWidthChanged: f()\n"
           "}\n"_s
        << VStringList{u"fn - b 0+4 rt 0+1"_s, u"fn - b 4+3 rt 1+1"_s, u"fn - b 7+1 rt 2+1"_s,
                       u"fn - b 8+1 rt 3+1"_s}
        << VList<int>{0, 9, 4};
    // The component has no bindings and the root no functions. Their "-" must not move the
    // following ranges: the first State begins at binding 3, directly after the root's 0+3.
    VTest::newRow("objects without entries between")
        << u"Item {\n"
           "    component Inner: Item { function h() {} }\n"
           "    states: [ State { name: \"a\" }, State { when: x > 1 } ]\n"
           "    Behavior on x { NumberAnimation {} }\n"
           "}\n"_s
        << VStringList{u"fn - b 0+3 rt -"_s,   u"fn 0+1 b - rt 0+1"_s, u"fn - b 3+1 rt -"_s,
                       u"fn - b 4+1 rt 1+1"_s, u"fn - b 5+1 rt -"_s,   u"fn - b - rt -"_s}
        << VList<int>{1, 6, 2};
    // With no entries the sizes must all be 0. The document compiled beforehand in flatTables()
    // had filled the tables, so this row would show leftovers most plainly.
    VTest::newRow("one object, nothing in the tables")
        << u"Item {}\n"_s << VStringList{u"fn - b - rt -"_s} << VList<int>{0, 0, 0};
}

// The compile lays the objects' entries out object after object, and a
// compile into a document that held another one keeps nothing of it.
void TestVZelJSCompiler::flatTables()
{
    VFETCH(VString, code);
    VFETCH(VStringList, ranges);
    VFETCH(VList<int>, sizes);

    const VString path = u"/nowhere/Doc.zel"_s;
    ZelIR::Document document(path, path, false);
    VZelJSCompileError error;
    // This first document has functions, scripts, literals and a child, so all three flat tables
    // hold entries before the row's own source is compiled into the same object.
    const VString before = u"Item {\n"
                           "    function a() {}\n"
                           "    function b() {}\n"
                           "    x: 1; y: 2; z: a()\n"
                           "    Item { w: 3 }\n"
                           "}\n"_s;
    VVERIFY(vCompileZelFile(document, path, noop, nullptr, &error, false,
                            VZelJS::defaultCodegenWarningInterface(), &before));
    // x, y, z, the child object and w make five. The check proves that there was something to
    // clear; otherwise the second compile would show nothing about leftovers.
    VCOMPARE(document.bindings.size(), 5);
    // The same document and error objects are used again on purpose. Entries left by the first
    // compile would shift the ranges and raise the sizes compared below.
    VVERIFY2(vCompileZelFile(document, path, noop, nullptr, &error, false,
                             VZelJS::defaultCodegenWarningInterface(), &code),
             error.message.toLocal8Bit().constData());
    VCOMPARE(objectRanges(document), ranges);
    VCOMPARE((VList<int>{int(document.functions.size()), int(document.bindings.size()),
                         int(document.runtimeFunctionIndices.size())}),
             sizes);
    // The spans read the same entries as the ranges name.
    for (const ZelIR::Object &object : document.objects) {
        VCOMPARE(vsizetype(document.functionsOf(object).size()), vsizetype(object.functions.count));
        VCOMPARE(vsizetype(document.bindingsOf(object).size()), vsizetype(object.bindings.count));
        const std::span<const int> indices = document.runtimeFunctionIndicesOf(object);
        VCOMPARE(vsizetype(indices.size()), vsizetype(object.runtimeFunctionIndices.count));
        // An empty span need not point into the table, so the address is compared only when there
        // are entries. For the others, equal addresses show that the span views the flat table
        // itself and not a copy.
        if (!indices.empty())
            VVERIFY(indices.data() == document.runtimeFunctionIndices.constData() +
                                          object.runtimeFunctionIndices.first);
    }

    // A refused document leaves the tables empty.
    const VString broken = u"Item {"_s;
    // The document still holds the row's compiled form at this point, so the checks below show
    // that a failed compile clears old contents and does not merely add nothing.
    VVERIFY(!vCompileZelFile(document, path, noop, nullptr, &error, false,
                             VZelJS::defaultCodegenWarningInterface(), &broken));
    VVERIFY(document.objects.isEmpty());
    VVERIFY(document.functions.isEmpty());
    VVERIFY(document.bindings.isEmpty());
    VVERIFY(document.runtimeFunctionIndices.isEmpty());
}

// The numbering of the compiled form equals the one the import visitor
// records in the scopes, when the visitor sees the types (attached types,
// default properties) that the compile does not read.
void TestVZelJSCompiler::indicesAgreeWithImportVisitor()
{
    // The source covers the places where numbering can drift apart: groups opened by a dotted name
    // and continued by a block, attached handlers beside attached values, methods in a child
    // object, and an inline component written after it.
    const VString code = u"import VyrBrisk 2.15\n"
                         "Item {\n"
                         "    id: top\n"
                         "    function one() { return 1 }\n"
                         "    width: one() * 2\n"
                         "    anchors.left: parent.left\n"
                         "    anchors { top: parent.top; leftMargin: top.width / 4 }\n"
                         "    Keys.onPressed: (event) => console.log(event)\n"
                         "    Keys.enabled: width > 2\n"
                         "    Rectangle {\n"
                         "        color: top.width > 3 ? \"red\" : \"blue\"\n"
                         "        function two(a) { return a }\n"
                         "        onColorChanged: two(color)\n"
                         "        Text { font.pixelSize: 10 + 2; font.bold: !visible }\n"
                         "    }\n"
                         "    component Inner: Rectangle { function three() {} x: three() }\n"
                         "}\n"_s;
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString path = dir.path() + u"/Agreement.zel"_s;

    ZelIR::Document document(path, path, false);
    VZelJSCompileError error;
    VVERIFY2(vCompileZelFile(document, path, noop, nullptr, &error, false,
                             VZelJS::defaultCodegenWarningInterface(), &code),
             error.message.toLocal8Bit().constData());

    // This importer is given a real import directory, unlike the compile above, so the visitor can
    // resolve the types behind Item, Rectangle and Keys. The numbers must not change because of
    // it.
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(&importer, code, path);
    VVERIFY(built->parseErrors.isEmpty());

    // The two sides share no object numbers, so a function is identified by its name and the
    // position of its owner. Relative and absolute indices go into separate lists, so a failure
    // shows which of the two numberings differs.
    VList<FunctionKey> scopeRelative, scopeAbsolute, irRelative, irAbsolute;
    // The scope tree is walked with a list of pending scopes instead of recursion. Taking the last
    // one gives an order unlike the document's, which does no harm because the lists are sorted
    // before they are compared.
    VList<VZelJSScope::ConstPtr> pending{built->root()};
    while (!pending.isEmpty()) {
        const VZelJSScope::ConstPtr scope = pending.takeLast();
        // Children are queued before the scope's own type is tested. A scope that is skipped below
        // therefore does not hide objects nested inside it.
        for (const auto &child : scope->childScopes())
            pending.append(child);
        // Objects and the two kinds of block are what ZelIR::Object stands for. Scopes of other
        // types, such as those of JavaScript functions, own no bindings or methods to match with
        // the compiled form.
        if (scope->scopeType() != VZelJSScope::ZELScope &&
            scope->scopeType() != VZelJSScope::GroupedPropertyScope &&
            scope->scopeType() != VZelJSScope::AttachedPropertyScope)
            continue;
        // The position of the scope has to equal the location of the matching object. For a block
        // written in several places, both sides must therefore settle on the same place, or the
        // keys do not match.
        const auto where = scope->sourceLocation();
        const auto add = [&](const VString &name, int relative) {
            VVERIFY(relative >= 0);
            scopeRelative.append({name, where.startLine, where.startColumn, relative});
            // The scope turns its relative index into the absolute one itself. This is the
            // counterpart of the lookup in runtimeFunctionIndicesOf() on the compiled side.
            scopeAbsolute.append({name, where.startLine, where.startColumn,
                                  scope->ownRuntimeFunctionIndex(relative)});
        };
        for (auto it = scope->ownMethods().cbegin(); it != scope->ownMethods().cend(); ++it) {
            // Signals are listed among the methods but have no function, so they have no index to
            // compare.
            if (it.value().methodType() != VZelJSMetaMethodType::Signal)
                add(it.value().methodName(), it.value().jsFunctionIndex());
        }
        for (const auto &binding : scope->ownPropertyBindingsInSourceOrder()) {
            // Literal and object bindings run no code, so script bindings are the ones that carry
            // a function index; the loop over the compiled form filters in the same way.
            if (binding.bindingType() == VZelSA::BindingType::Script)
                add(binding.propertyName(), binding.scriptIndex());
        }
    }
    for (const ZelIR::Object &object : document.objects) {
        const std::span<const int> indices = document.runtimeFunctionIndicesOf(object);
        const auto add = [&](int nameIndex, int relative) {
            irRelative.append({document.stringAt(nameIndex), object.location.line,
                               object.location.column, relative});
            // A relative index outside the object's list becomes -1 and is not used to read past
            // the span, so a wrong number appears as a difference in the absolute lists.
            irAbsolute.append(
                {document.stringAt(nameIndex), object.location.line, object.location.column,
                 relative >= 0 && size_t(relative) < indices.size() ? indices[size_t(relative)]
                                                                    : -1});
        };
        for (const ZelIR::Function &function : document.functionsOf(object))
            add(function.nameIndex, function.index);
        for (const ZelIR::Binding &binding : document.bindingsOf(object)) {
            if (binding.type == ZelIR::Binding::Type_Script)
                add(binding.propertyNameIndex, binding.value);
        }
    }
    // The walks visit objects in different orders. After sorting, equality means that both sides
    // hold the same keys the same number of times, with duplicates counted.
    std::sort(scopeRelative.begin(), scopeRelative.end());
    std::sort(scopeAbsolute.begin(), scopeAbsolute.end());
    std::sort(irRelative.begin(), irRelative.end());
    std::sort(irAbsolute.begin(), irAbsolute.end());
    // one, width, left, top, leftMargin, onPressed, enabled, color, two,
    // onColorChanged, pixelSize, bold, three, x.
    VCOMPARE(irRelative.size(), 14);
    // Plain comparisons are used after the count of 14 has been checked, so two empty lists cannot
    // pass as agreement.
    VVERIFY(scopeRelative == irRelative);
    VVERIFY(scopeAbsolute == irAbsolute);

    // The unit lists every function once, each absolute index in its place.
    const VKiln::CompiledData::Unit *unit = document.javaScriptCompilationUnit.unitData();
    VVERIFY(unit);
    VCOMPARE(vuint32(unit->functionTableSize), 14u);
    for (vsizetype i = 0; i < document.objects.size(); ++i) {
        const ZelIR::Object &object = document.objects.at(i);
        const std::span<const int> indices = document.runtimeFunctionIndicesOf(object);
        // Follows the numbering backwards, from the object's slot to the unit's entry and to the
        // owner stored there. An entry names one object and one relative index, so two slots that
        // share an absolute index cannot both pass.
        for (size_t relative = 0; relative < indices.size(); ++relative) {
            const auto *function = unit->functionAt(vuint32(indices[relative]));
            VVERIFY(function);
            VCOMPARE(vuint32(function->objectIndex), vuint32(i));
            VCOMPARE(vuint32(function->relativeIndex), vuint32(relative));
        }
    }
}

void TestVZelJSCompiler::agreesWithScopes_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("code");

    // The document's own type, named by its file, gives its default
    // property to the objects written with its name.
    VTest::newRow("own type and default property") << u"/d/Panel.zel"_s
                                                   << u"Item {\n"
                                                      "    Item { id: before }\n"
                                                      "    default property Item content\n"
                                                      "    Panel { Item { id: inner } Text {} }\n"
                                                      "    Item {}\n"
                                                      "    default property Item other\n"
                                                      "    Rectangle {}\n"
                                                      "}\n"_s;
    // The file's own type is used both as the root and as a child of that root, so looking up its
    // default property leads back to the document being read.
    VTest::newRow("root of its own type")
        << u"/d/Panel.zel"_s << u"Panel { Panel { Item {} } }\n"_s;
    // With the lower-case name, "panel { ... }" has the form of a grouped block such as "font {
    // ... }", and the file name must not turn it into a use of the document's own type.
    VTest::newRow("lower-case file: no own type")
        << u"/d/panel.zel"_s << u"Item { default property Item c\n panel { Item {} } }\n"_s;
    // An empty path gives no base name to derive a type from, and it makes the file's text the
    // same as the empty string that is text 0.
    VTest::newRow("no file name") << VString() << u"Item { x: 1; Item {} }\n"_s;
    // Inner is used before and after its declaration, through the document's name, and as the base
    // of Outer, and is then declared a second time. A and B derive from each other and Self from
    // itself, so a search along the bases for a default property has to come to an end.
    VTest::newRow("inline components, bases and cycles")
        << u"/d/Doc.zel"_s
        << u"Item {\n"
           "    Inner { Item {} }\n"
           "    component Inner: Item { default property Item slot; Item { function f() {} } }\n"
           "    Inner { Item {} }\n"
           "    Doc.Inner { Item {} }\n"
           "    component Outer: Inner { Item {} }\n"
           "    Outer { Item {} }\n"
           "    component A: B { default property Item a }\n"
           "    component B: A {}\n"
           "    B { Item {} }\n"
           "    component Inner: Rectangle {}\n"
           "    Inner { Item {} }\n"
           "    component Self: Self { Item {} }\n"
           "}\n"_s;
    // After the child's own font block, the root's font block must be found again and continued,
    // not the child's. "a.b.c" and "a { b.d ... b { ... } }" do the same two levels down, and
    // "font: other" binds the name of a block to a script as well.
    VTest::newRow("blocks met again after children")
        << u"/d/Blocks.zel"_s
        << u"Item {\n"
           "    font.family: \"x\"\n"
           "    Item { font.bold: true }\n"
           "    font { Item {} pixelSize: 3; function g() {} }\n"
           "    anchors.fill: Item { x: 1 }\n"
           "    a.b.c: -2\n"
           "    a { b.d: null; b { e: f() } }\n"
           "    Keys.onPressed: {}\n"
           "    Keys { enabled: true }\n"
           "    font: other\n"
           "    font.weight: 4\n"
           "}\n"_s;
    // Objects reach the numbering by several routes here: nested arrays, a block inside an array,
    // an array under a dotted name, values of declared properties, and the two "on" forms. Each
    // route must keep the objects in pre-order and register their texts at the same moment on both
    // sides.
    VTest::newRow("arrays, object bindings and interceptors")
        << u"/d/Lists.zel"_s
        << u"Item {\n"
           "    default property list<Item> kids\n"
           "    data: [ Item { children: [ Rectangle {}, Text { Item {} } ] }, font { x: 1 } ]\n"
           "    a.b: [ Item {} ]\n"
           "    property Item p: Item { Item {} }\n"
           "    property list<Item> l: [ Item {} ]\n"
           "    Behavior on x { NumberAnimation {} }\n"
           "    NumberAnimation on y { Item {} }\n"
           "    t: Item {}\n"
           "}\n"_s;
    // The ids include a second one on the same object, one inside a block, one written as a string
    // and one with a dot. The text 'first' appears as an id and as two values, so it must get one
    // index, and f is declared twice with different parameters.
    VTest::newRow("ids, literals, aliases and functions") << u"/d/Values.zel"_s
                                                          << u"Item {\n"
                                                             "    id: first\n"
                                                             "    id: second\n"
                                                             "    font { id: notAnId }\n"
                                                             "    Item { id: \"text\" }\n"
                                                             "    Item { id: a.b }\n"
                                                             "    property alias al: first.x\n"
                                                             "    property int n: -4.5\n"
                                                             "    property string s: \"\"\n"
                                                             "    property var v: null\n"
                                                             "    property bool t: false\n"
                                                             "    readonly property int r: n * 2\n"
                                                             "    signal moved(int dx)\n"
                                                             "    onMoved: (dx) => x += dx\n"
                                                             "    function f(a) { return a }\n"
                                                             "    function f(a, b) { return b }\n"
                                                             "    x: undefined\n"
                                                             "    y: function() { return 1 }\n"
                                                             "    z: { return 2 }\n"
                                                             "    enum E { A, B = 3 }\n"
                                                             "    required property int q\n"
                                                             "    required q\n"
                                                             "    s2: 'first'; s3: 'first'\n"
                                                             "}\n"_s;
}

// The compiler numbers objects, functions and texts as the scopes of the
// import visitor (without imports) define them.
void TestVZelJSCompiler::agreesWithScopes()
{
    VFETCH(VString, path);
    VFETCH(VString, code);

    // The steps of compareWithScopes() are written out here, so a failing row prints the compile
    // error or the two dumps and not merely that the forms differ. Each row must also be accepted
    // by both sides.
    ZelIR::Document compiled(path, path, false);
    VZelJSCompileError error;
    VVERIFY2(compileCode(compiled, path, code, &error), error.message.toLocal8Bit().constData());
    ZelIR::Document expected(path, path, false);
    VVERIFY(ScopeForm::build(expected, code, path));
    VCOMPARE(ScopeForm::dump(compiled), ScopeForm::dump(expected));
    VCOMPARE(compiled.strings(), expected.strings());
}

// The same over every document of the source tree (programs, tests and
// modules) and over variants of each: a line dropped, repeated, swapped with
// another, or taken from a document read before. The variants are drawn
// with fixed seeds, so every run reads the same ones.
void TestVZelJSCompiler::agreesWithScopesOnSourceTree()
{
    const VString root = VString::fromUtf8(VYR_SOURCE_TREE_DIR);
    VStringList linesRead;
    // The seed is declared outside all the loops, so the draws form one sequence over the whole
    // walk and each document gets other variants than the one before.
    unsigned seed = 12345u;
    const auto draw = [&seed](vsizetype count) {
        // A linear congruential step; unsigned arithmetic wraps, so overflow is well defined. The
        // shift drops the low bits, which repeat after short periods. The first step turns 12345
        // into 3554416254, shifted 13884438, so a draw among ten lines gives index 8. The max()
        // keeps a count of zero from dividing by zero.
        seed = seed * 1103515245u + 12345u;
        return vsizetype((seed >> 8) % unsigned(std::max<vsizetype>(count, 1)));
    };
    // Counts documents that both sides accept with the same form. Variants and documents refused
    // by both are left out, so the final check cannot be met by refusals alone.
    int compared = 0;
    for (const char *folder : {"programs", "tests", "vyr", "src", "bench"}) {
        VDirIterator it(root + u'/' + VString::fromUtf8(folder), {u"*.zel"_s}, VDir::Files,
                        VDirIterator::Subdirectories);
        while (it.hasNext()) {
            const VString path = it.next();
            VFile file(path);
            VVERIFY2(file.open(VIODevice::ReadOnly), path.toLocal8Bit().constData());
            const VString code = VString::fromUtf8(file.readAll());
            // The unchanged document comes first. If it already differs, the failure names the
            // path alone, without the noise of a changed line.
            const Agreement agreement = compareWithScopes(path, code);
            VVERIFY2(agreement != Agreement::Differ, path.toLocal8Bit().constData());
            // Most changes to a document that is refused as it stands would be refused too and
            // test little, so no variants are made of it.
            if (agreement == Agreement::BothRefuse)
                continue;
            ++compared;

            const VStringList lines = code.split(u'\n');
            // Documents with two or fewer lines are skipped. The split also counts the empty piece
            // after a final newline, so two written lines with a newline at the end give three and
            // are used.
            for (int round = 0; round < 20 && lines.size() > 2; ++round) {
                // Each round starts again from the unchanged lines, so a variant differs from the
                // document by a single edit and a failure is easy to trace.
                VStringList variant = lines;
                // Both positions are drawn in each round, even when the chosen edit needs only one
                // of them. Adding or removing a draw changes all the variants that follow.
                const vsizetype a = draw(variant.size());
                const vsizetype b = draw(variant.size());
                switch (draw(4)) {
                case 0:
                    variant.removeAt(a);
                    break;
                case 1:
                    variant.insert(a, variant.at(b));
                    break;
                case 2:
                    variant.swapItemsAt(a, b);
                    break;
                default:
                    // linesRead is empty while the first accepted document is processed, so this
                    // edit then leaves the text as it was and the round compares the original
                    // again.
                    if (!linesRead.isEmpty())
                        variant.insert(a, linesRead.at(draw(linesRead.size())));
                    break;
                }
                const VString text = variant.join(u'\n');
                // A broken variant is welcome as long as both sides refuse it. On failure the
                // message holds the whole changed text, which is enough to repeat the case without
                // replaying the draws.
                VVERIFY2(compareWithScopes(path, text) != Agreement::Differ,
                         (path + u":\n"_s + text).toLocal8Bit().constData());
            }
            // The lines are added after the rounds, so foreign lines come from earlier documents
            // and not from the current one. The limit is tested before adding: at 19,999 lines a
            // whole document still goes in, so the list may end above 20,000 by up to one
            // document.
            if (linesRead.size() < 20000)
                linesRead << lines;
        }
    }
    // The tree holds documents; none read means the walk looked elsewhere.
    VVERIFY(compared > 0);
}

void TestVZelJSCompiler::scriptsAtTheDepthLimit_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<bool>("compiles");

    // Builds n additions over n + 1 literals: sum(2) is "1 + 1 + 1". Addition groups to the left,
    // so each one more puts the first literal one level deeper, and the number passed in sets the
    // depth directly.
    const auto sum = [](int additions) {
        VString text = u"1"_s;
        for (int i = 0; i < additions; ++i)
            text += u" + 1"_s;
        return text;
    };
    // Wraps the inner text in the given number of objects and closes them all, so the result
    // parses and a refusal comes from depth rather than from a missing brace.
    const auto nested = [](int levels, const VString &inner) {
        VString text;
        for (int i = 0; i < levels; ++i)
            text += u"Item {\n"_s;
        text += inner;
        for (int i = 0; i < levels; ++i)
            text += u"}\n"_s;
        return text;
    };

    // A walk refuses to enter a node at depth 4096. In "Item { x: <sum> }"
    // the program is at depth 1, the member list 2, the object 3, its
    // initializer 4, its member list 5, the binding 6, its statement 7, the
    // n additions of the sum 8 to 7 + n and the sum's first literal 8 + n:
    // 4,087 additions are walked, 4,088 are not.
    VTest::newRow("binding just inside") << u"Item {\n x: "_s + sum(4087) + u"\n}\n"_s << true;
    // One addition more than the row above puts the first literal at 8 + 4,088 = 4,096, which is
    // the first depth that is refused.
    VTest::newRow("binding at the limit") << u"Item {\n x: "_s + sum(4088) + u"\n}\n"_s << false;
    // One code unit per level: "!" n times before a name, the name at 8 + n.
    VTest::newRow("negations just inside")
        << u"Item {\n x: "_s + VString(4087, VChar(u'!')) + u"a\n}\n"_s << true;
    VTest::newRow("negations at the limit")
        << u"Item {\n x: "_s + VString(4088, VChar(u'!')) + u"a\n}\n"_s << false;
    // The sum goes down to about half the limit, and then a second binding and a child follow.
    // They show that the depth is given back after a long script and does not add up across
    // siblings.
    VTest::newRow("long binding inside")
        << u"Item {\n x: "_s + sum(2000) + u"\n y: 'after'\n Item { id: child }\n}\n"_s << true;
    VTest::newRow("property past the limit")
        << u"Item {\n property int p: "_s + sum(5000) + u"\n}\n"_s << false;
    // The long script of p and the object bound to q follow each other as declared properties, so
    // this row tests the path through property declarations where the rows above test plain
    // bindings.
    VTest::newRow("property and its object") << u"Item {\n property int p: "_s + sum(2000) +
                                                    u"\n property Item q: Item { z: 1 + 1 }\n}\n"_s
                                             << true;
    VTest::newRow("method past the limit")
        << u"Item {\n function f() { return "_s + sum(5000) + u" }\n}\n"_s << false;
    // The method counterpart of the long binding: after a deep body, the child object and its
    // binding must still be numbered as the scopes number them.
    VTest::newRow("long method inside")
        << u"Item {\n function f() { return "_s + sum(2000) + u" }\n Item { w: 2 }\n}\n"_s << true;
    // 600 nested objects take three levels each (object, initializer,
    // member list): 1,800 levels before the script begins.
    VTest::newRow("short binding deep down") << nested(600, u" x: "_s + sum(100) + u"\n"_s) << true;
    // Neither part would reach the limit alone: 1,800 levels of objects or 3,000 additions both
    // stay below 4,096. Together they make 4,800, so this row shows that a script's depth counts
    // on from the objects around it.
    VTest::newRow("binding deep down past the limit")
        << nested(600, u" x: "_s + sum(3000) + u"\n"_s) << false;
}

// A script deep enough to stop the walk at its depth limit fails the compile
// as it fails the scopes' walk; one just inside it gives the scopes' form.
void TestVZelJSCompiler::scriptsAtTheDepthLimit()
{
    VFETCH(VString, code);
    VFETCH(bool, compiles);

    const VString path = u"/d/Deep.zel"_s;
    // Both outcomes are compared exactly. A row that should compile must give equal forms, and a
    // row that should not must be refused by the scopes' walk as well.
    VCOMPARE(compareWithScopes(path, code), compiles ? Agreement::Same : Agreement::BothRefuse);
    ZelIR::Document compiled(path, path, false);
    VZelJSCompileError error;
    // The source is compiled again because compareWithScopes() keeps its error to itself, and the
    // message is needed for the check below.
    VCOMPARE(compileCode(compiled, path, code, &error), compiles);
    // The message for the depth limit has the path in front but no line and column, unlike the
    // parse errors expected in refusedInput_data().
    if (!compiles)
        VCOMPARE(error.message, path + u": Maximum statement or expression depth exceeded"_s);
}

// The compiler hands its texts over whole; the table still finds them and
// appends new ones after them.
void TestVZelJSCompiler::stringTableTakesNewTexts()
{
    // The texts repeat on purpose: "top" is an id and a value, "Item" a type and a value, so each
    // must get one entry. The id is written before x, yet its text stands after "x" in the table,
    // so the order expected below is part of the contract.
    const VString code = u"Item { id: top; x: \"top\"; Item { objectName: \"Item\" } }\n"_s;
    ZelIR::Document document(u"T.zel"_s, u"T.zel"_s, false);
    VZelJSCompileError error;
    VVERIFY(compileCode(document, u"T.zel"_s, code, &error));
    // "", the file (also the url), then as met: Item, x, top, objectName.
    VCOMPARE(document.strings(),
             (VList<VString>{VString(), u"T.zel"_s, u"Item"_s, u"x"_s, u"top"_s, u"objectName"_s}));
    // A text that the compile stored gets its old index, 4, and the empty text maps to 0. The
    // table holds indices 0 to 5, so "new" becomes 6, and asking for it again returns 6 and does
    // not add a seventh entry.
    VCOMPARE(document.registerString(u"top"_s), 4);
    VCOMPARE(document.registerString(VString()), 0);
    VCOMPARE(document.registerString(u"new"_s), 6);
    VCOMPARE(document.registerString(u"new"_s), 6);
    VCOMPARE(document.stringAt(6), u"new"_s);
}

// The table keeps its texts one after the other: each reads back whole in
// place, texts beyond the Latin range and pairs of surrogates included, and
// an index outside the table reads as nothing.
void TestVZelJSCompiler::stringTableReadsInPlace()
{
    // The source mixes accented, Chinese and emoji text with an empty string, so the stored
    // lengths must count UTF-16 code units rather than bytes or characters.
    const VString code = u"Item { objectName: \"\u00e9\u4e2d\"; x: \"\U0001F600\"; y: \"\" }\n"_s;
    ZelIR::Document document(u"S.zel"_s, u"S.zel"_s, false);
    VZelJSCompileError error;
    VVERIFY(compileCode(document, u"S.zel"_s, code, &error));
    // "", the file (also the url), then as met; the empty value is text 0.
    const VList<VString> expected{VString(),         u"S.zel"_s, u"Item"_s,       u"objectName"_s,
                                  u"\u00e9\u4e2d"_s, u"x"_s,     u"\U0001F600"_s, u"y"_s};
    VCOMPARE(document.stringCount(), int(expected.size()));
    // Both ways of reading are checked for each index: the view into the table and the string
    // returned by stringAt(). A wrong start or length in one entry would show in that entry or its
    // neighbour.
    for (int i = 0; i < document.stringCount(); ++i) {
        VCOMPARE(VString(document.stringView(i)), expected.at(i));
        VCOMPARE(document.stringAt(i), expected.at(i));
    }
    // Text 6 is a single emoji beyond the 16-bit range, stored as a pair of surrogates, hence a
    // size of 2.
    VCOMPARE(document.stringView(6).size(), vsizetype(2));
    // The table has eight entries, 0 to 7, so the new text gets index 8. The last old entry is
    // read again afterwards, because appending must not disturb the texts already there or where
    // they end.
    VCOMPARE(document.registerString(u"\u65b0"_s), 8);
    VCOMPARE(document.stringView(8), VStringView(u"\u65b0"));
    VCOMPARE(document.stringView(7), VStringView(u"y"));
    // With nine entries, -1 and 9 are the nearest indices outside the table on either side.
    // stringAt() has to give a null string there, which is stricter than an empty one.
    VVERIFY(document.stringView(-1).isEmpty());
    VVERIFY(document.stringView(9).isEmpty());
    VVERIFY(document.stringAt(9).isNull());
}

// A unit saved to disk reads back as the same block; a damaged block is
// refused with a reason rather than read out of bounds.
void TestVZelJSCompiler::unitReadsBack()
{
    const VString code = u"Item { function f() {} x: f() }\n"_s;
    ZelIR::Document document(u"Unit.zel"_s, u"Unit.zel"_s, false);
    VZelJSCompileError error;
    VVERIFY(vCompileZelFile(document, u"Unit.zel"_s, noop, nullptr, &error, false,
                            VZelJS::defaultCodegenWarningInterface(), &code));
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString file = dir.path() + u"/Unit.vkc"_s;
    VString saveError;
    // Saves the document's own unit through the same wrapper type that the save functions receive.
    VVERIFY(VKiln::CompiledData::SaveableUnitPointer(&document.javaScriptCompilationUnit)
                .saveToDisk(file, &saveError));
    VFile in(file);
    VVERIFY(in.open(VIODevice::ReadOnly));
    const VByteArray bytes = in.readAll();
    // The file must hold the unit's bytes unchanged, with nothing in front of or behind them,
    // since the next step loads them as one block.
    VCOMPARE(bytes, document.javaScriptCompilationUnit.bytes());
    VString readError;
    // The bytes are loaded without the document they came from, so names and functions can only be
    // found through offsets inside the block.
    const auto copy = VKiln::CompiledData::CompilationUnit::fromBytes(bytes.constData(),
                                                                      bytes.size(), &readError);
    // A null unitData() is how fromBytes() reports a refusal, with the reason in readError; the
    // damaged copies below rely on the same signal.
    VVERIFY2(copy.unitData(), readError.toLocal8Bit().constData());
    // f and x are read through the copy's own tables, which shows that its offsets still lead to
    // the right entries after the round trip.
    VCOMPARE(unitText(copy.unitData()), u"m:f@0.0 b:x@0.1"_s);

    // Damaged copies: each is refused, and says why.
    struct Damage
    {
        // Byte position in the block at which the value is written. These positions follow the
        // layout of the unit's header and have to be updated if its fields move.
        vsizetype offset;
        char value;
    };
    const Damage damages[] = {
        {0, 'X'},  // magic
        {4, 9},    // version
        {8, 1},    // size
        {16, 127}, // function table offset
        {24, 127}, // string table offset
    };
    // Each pass damages a new copy of the good bytes, so a refusal is owed to that one byte and
    // not to an earlier change.
    for (const Damage &damage : damages) {
        VByteArray broken = bytes;
        broken[damage.offset] = damage.value;
        VString reason;
        const auto refused = VKiln::CompiledData::CompilationUnit::fromBytes(
            broken.constData(), broken.size(), &reason);
        VVERIFY(!refused.unitData());
        VVERIFY(!reason.isEmpty());
    }
    VString reason;
    // The bytes are intact but only 12 are announced, which ends before the function table offset
    // at 16. The loader has to go by the size it is given and not by the larger one that the block
    // contains.
    VVERIFY(!VKiln::CompiledData::CompilationUnit::fromBytes(bytes.constData(), 12, &reason)
                 .unitData());
    VVERIFY(!reason.isEmpty());
}

// The second column is only the start of the message. Rows whose position is not the point stop
// after the file name and colon, while the others also fix line and column.
void TestVZelJSCompiler::refusedInput_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("expectedStart");

    VTest::newRow("unclosed object") << u"Item {\n"_s << u"/in/Bad.zel:"_s;
    VTest::newRow("missing value") << u"Item {\n    x:\n}\n"_s << u"/in/Bad.zel:3:1: "_s;
    // The first object is complete, so the error belongs to the start of the second one, at 2:1.
    VTest::newRow("two roots") << u"Item {}\nItem {}\n"_s << u"/in/Bad.zel:2:1: "_s;
    // The 20,000 objects are opened and never closed, so the input is wrong on two counts. The row
    // accepts either message and mainly shows that the parser returns an error at such nesting and
    // does not run out of stack.
    VString deep;
    for (int i = 0; i < 20000; ++i)
        deep += u"Item {\n"_s;
    VTest::newRow("deep nesting") << deep << u"/in/Bad.zel:"_s;
    // The same for expressions: 20,000 opening parentheses with nothing inside, which exercises
    // the recursion of the expression parser instead of that of objects.
    VString deepExpression = u"Item { x: "_s;
    for (int i = 0; i < 20000; ++i)
        deepExpression += u"("_s;
    VTest::newRow("deep expression") << deepExpression << u"/in/Bad.zel:"_s;
}

// A document that cannot be parsed gives false, a message naming the file
// and no compiled form.
void TestVZelJSCompiler::refusedInput()
{
    VFETCH(VString, code);
    VFETCH(VString, expectedStart);

    ZelIR::Document document(u"/in/Bad.zel"_s, u"/in/Bad.zel"_s, false);
    VZelJSCompileError error;
    int saved = 0;
    // Returns true, so a failed compile cannot be put down to the save function; the counter shows
    // that it was not called at all.
    const VZelJSSaveFunction counting = [&saved](const auto &, const auto &, VString *) {
        ++saved;
        return true;
    };
    VVERIFY(!vCompileZelFile(document, u"/in/Bad.zel"_s, counting, nullptr, &error, false,
                             VZelJS::defaultCodegenWarningInterface(), &code));
    VVERIFY2(error.message.startsWith(expectedStart), error.message.toLocal8Bit().constData());
    // The start checked above may be just a position, so the message must be longer than that and
    // say something about the problem.
    VVERIFY(error.message.size() > expectedStart.size());
    VVERIFY(document.objects.isEmpty());
    VVERIFY(!document.program);
    VVERIFY(!document.javaScriptCompilationUnit.unitData());
    VCOMPARE(saved, 0);
}

// The save function runs once per successful compile; its failure and its
// message become the compile's; a missing file and an ahead-of-time
// compiler are refused with a message.
void TestVZelJSCompiler::saveFunction()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString path = dir.path() + u"/Saved.zel"_s;
    // The later compiles read this file from disk, because they pass no source text. The script
    // binding gives the unit a function to hold.
    write(path, "Item { x: 1 + 1 }\n");

    ZelIR::Document document(path, path, false);
    VZelJSCompileError error;
    int saved = 0;
    vsizetype savedSize = 0;
    VVERIFY(vCompileZelFile(
        document, path,
        [&](const VKiln::CompiledData::SaveableUnitPointer &unit, const auto &, VString *) {
            // Runs inside vCompileZelFile(), before it returns. The size is kept in a local so
            // that it can be compared with the document's unit after the call.
            ++saved;
            savedSize = unit.size();
            return unit.data() != nullptr;
        },
        nullptr, &error));
    VCOMPARE(saved, 1);
    // The save function must be given the same unit that the document keeps, complete at the
    // moment of the call.
    VCOMPARE(savedSize, document.javaScriptCompilationUnit.size());
    VVERIFY(error.message.isEmpty());

    // The source is the one that has just compiled, so the failure can come only from the save
    // function, which shows that returning false is enough to fail the whole compile.
    VVERIFY(!vCompileZelFile(
        document, path,
        [](const auto &, const auto &, VString *message) {
            *message = u"disk full"_s;
            return false;
        },
        nullptr, &error));
    // The message arrives exactly as the save function wrote it, with no path or position added in
    // front.
    VCOMPARE(error.message, u"disk full"_s);

    // The file to read is the argument and not the path the document was made with, so the name in
    // the message has to come from the argument.
    VVERIFY(!vCompileZelFile(document, dir.path() + u"/Missing.zel"_s, noop, nullptr, &error));
    VVERIFY(error.message.contains(u"Missing.zel"_s));

    // Overrides nothing, because passing a compiler that is not null is already enough for the
    // refusal tested here.
    class Aot : public VZelJSAotCompiler
    {};
    Aot aot;
    // The file compiled at the start of this test and noop reports success, so the compiler
    // pointer is the one difference that can cause the failure.
    VVERIFY(!vCompileZelFile(document, path, noop, &aot, &error));
    VVERIFY(!error.message.isEmpty());
}

VTEST_MAIN(TestVZelJSCompiler)
