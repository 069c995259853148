// The JavaScript reformatter: the layout of every construct family, the
// semicolon rules, blank lines between statements, literals spanning lines,
// and the meaning check over the JavaScript files shipped for it. Expected
// texts are written from the layout rules, not recorded.

#include "zeldomreformatcheck.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomscriptformatter.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <filesystem>
#include <functional>
#include <vector>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
namespace AST = VZelJS::AST;

namespace {

// How a script expression holds its code: a script, a module, or the value
// of a binding (parsed inside a document, no semicolon at its top level).
enum class Kind { JS, ESM, Binding };

// The formatted text of a script expression of that kind over the code
// (written out through the reformatter, with its comments), flushed without
// a final line end.
VString format(const VString &code, Kind kind, const LineWriterOptions &options = {},
               bool autoIndent = false)
{
    // Anything that is neither Binding nor ESM falls through to plain script code, so a new Kind
    // value needs its own branch here or it is silently parsed as a script.
    const ScriptExpression::ExpressionType type =
        kind == Kind::Binding ? ScriptExpression::ExpressionType::BindingExpression
        : kind == Kind::ESM   ? ScriptExpression::ExpressionType::ESMCode
                              : ScriptExpression::ExpressionType::JSCode;
    const auto expression = std::make_shared<ScriptExpression>(code, type);
    VString out;
    // The sink appends to a local by reference, and the writer may hand over its text in several
    // pieces. That is why `out` is declared before the writer and is added to rather than
    // assigned.
    LineWriter lw([&out](VStringView s) { out += s; }, u"*testStream*"_s, options);
    OutWriter ow(lw);
    // Off unless the caller asks for it, which is why the expected texts of most tables have no
    // leading spaces: those rows check tokens and line breaks alone, and the indentation rows
    // check depth.
    ow.autoIndent = autoIndent;
    expression->writeOut(DomItem(), ow);
    // The flush has to come before the return, since text still held by the line writer would
    // otherwise be missing from the result.
    lw.flush();
    return out;
}

// Puts a line feed between the lines and none after the last one. An empty entry therefore stands
// for a blank line: {u"a", u"", u"b"} gives "a\n\nb". An empty list gives an empty string.
VString joined(std::initializer_list<const char16_t *> lines)
{
    VString res;
    bool first = true;
    for (const char16_t *l : lines) {
        if (!first)
            res += u"\n"_s;
        res += VStringView(l);
        first = false;
    }
    return res;
}

// Adds one row in the order that columns() declares: kind, code, expected. The kind travels as an
// int because its column is declared as int, and the tests turn it back with Kind(kind).
void addRow(const char *name, Kind kind, const VString &code, const VString &expected)
{
    VTest::newRow(name) << int(kind) << code << expected;
}

// Every comment of `comments` is found in `out` after the one before it, and
// `out` holds no other comment.
void verifyCommentsInOrder(const VString &out, const std::vector<VString> &comments)
{
    // Starting at -1 makes the first search begin at index 0. A missing comment gives -1, which is
    // not greater than any earlier position, so one check catches both a lost comment and one that
    // moved before its predecessor.
    vsizetype previous = -1;
    for (const VString &text : comments) {
        const vsizetype at = out.indexOf(text, previous + 1);
        VVERIFY2(at > previous, text.toUtf8().constData());
        previous = at;
    }
    vsizetype written = 0;
    for (vsizetype at = out.indexOf(u"/*"_s); at >= 0; at = out.indexOf(u"/*"_s, at + 1))
        ++written;
    VCOMPARE(written, vsizetype(comments.size()));
}

} // namespace

// Tests come in pairs: a slot ending in _data fills a table, and the slot of the same name without
// the ending checks one row of it. Three tests, manyCommentedNodes, multiLineLiterals and
// nothingForNull, build their input themselves and have no table.
class TestZelDomScriptFormatter : public VObject
{
    V_OBJECT(TestZelDomScriptFormatter, VObject)

private:
    void declarations_data();
    void declarations();
    void statements_data();
    void statements();
    void expressions_data();
    void expressions();
    void classes_data();
    void classes();
    void modules_data();
    void modules();
    void blankLines_data();
    void blankLines();
    void indentation_data();
    void indentation();
    void essentialSemicolons_data();
    void essentialSemicolons();
    void comments_data();
    void comments();
    void manyCommentedNodes();
    void commentsOfNestedNodes_data();
    void commentsOfNestedNodes();
    void multiLineLiterals();
    void nothingForNull();
    void splitListsWriteTheSameText_data();
    void splitListsWriteTheSameText();
    void meaningKept_data();
    void meaningKept();

    // The slots are listed a second time here, in the same order as the declarations above. A new
    // test goes into both lists, together with its _data partner if it has one.
    V_META_BEGIN
    V_SLOT(declarations_data)
    V_SLOT(declarations)
    V_SLOT(statements_data)
    V_SLOT(statements)
    V_SLOT(expressions_data)
    V_SLOT(expressions)
    V_SLOT(classes_data)
    V_SLOT(classes)
    V_SLOT(modules_data)
    V_SLOT(modules)
    V_SLOT(blankLines_data)
    V_SLOT(blankLines)
    V_SLOT(indentation_data)
    V_SLOT(indentation)
    V_SLOT(essentialSemicolons_data)
    V_SLOT(essentialSemicolons)
    V_SLOT(comments_data)
    V_SLOT(comments)
    V_SLOT(manyCommentedNodes)
    V_SLOT(commentsOfNestedNodes_data)
    V_SLOT(commentsOfNestedNodes)
    V_SLOT(multiLineLiterals)
    V_SLOT(nothingForNull)
    V_SLOT(splitListsWriteTheSameText_data)
    V_SLOT(splitListsWriteTheSameText)
    V_SLOT(meaningKept_data)
    V_SLOT(meaningKept)
    V_META_END
};

// The columns shared by the tables that hold code and its expected layout. The names and types
// must agree with the VFETCH lines of compareRow(), indentation() and essentialSemicolons(), which
// read the cells back by name.
static void columns()
{
    VTest::addColumn<int>("kind");
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("expected");
}

// The whole check for the plain tables: formats the row's code with default options and without
// indentation, then compares the complete text, so a stray space or line end fails the row.
static void compareRow()
{
    VFETCH(int, kind);
    VFETCH(VString, code);
    VFETCH(VString, expected);
    VCOMPARE(format(code, Kind(kind)), expected);
}

void TestZelDomScriptFormatter::declarations_data()
{
    // A script made of one top-level statement is written without a closing semicolon, as many
    // rows here show. With two or more statements, each that takes a semicolon gets one, the last
    // included.
    columns();
    addRow("function", Kind::JS, u"function a(a,b){}"_s, u"function a(a, b) {}"_s);
    addRow("anonymous function", Kind::JS, u"let f=function (a,b){}"_s,
           u"let f = function (a, b) {}"_s);
    addRow("generator", Kind::JS, u"function *g(a,b){}"_s, u"function* g(a, b) {}"_s);
    addRow("anonymous generator", Kind::JS, u"let g=function * (a,b){}"_s,
           u"let g = function* (a, b) {}"_s);
    // The statement inside the braces gets its semicolon although the single `let` around it does
    // not: the exception for a lone statement covers the top level, not the body of a function.
    addRow("yield", Kind::JS, u"let g=function*(a,b){yield a;}"_s,
           u"let g = function* (a, b) {\nyield a;\n}"_s);
    addRow("yield* without semicolon", Kind::JS, u"let g=function*(a,b){yield*a}"_s,
           u"let g = function* (a, b) {\nyield* a;\n}"_s);
    addRow("async function with await", Kind::JS,
           u"async function f(){await g();for await(const x of y){}}"_s,
           u"async function f() {\nawait g();\nfor await (const x of y) {}\n}"_s);
    // An object pattern is laid out like an object literal, one member to a line, even inside a
    // parameter list. Array patterns stay on the line.
    addRow("defaults, rest, destructuring", Kind::JS, u"function f(a=1,{b},[c],...d){}"_s,
           u"function f(a = 1, {\nb\n}, [c], ...d) {}"_s);
    // The parentheses go when there is a single plain parameter, so `(a)=>a` becomes `a => a`.
    // They stay for two parameters and for a rest parameter, where the language requires them.
    addRow("arrow functions", Kind::JS, u"f=(a)=>a;g=async x=>x;h=(...r)=>r;k=(a,b)=>{return a}"_s,
           u"f = a => a;\ng = async x => x;\nh = (...r) => r;\nk = (a, b) => {\nreturn a;\n};"_s);
    // The parentheses around the object must survive, because a brace right after the arrow would
    // be read as the start of a function body and the function would return undefined.
    addRow("arrow returning an object", Kind::JS, u"f=()=>({})"_s, u"f = () => ({})"_s);
    // Type annotations are not part of JavaScript, so the rows that use them are of the Binding
    // kind.
    addRow("type annotations", Kind::Binding, u"function a(a:list<date>,b:int):real{}"_s,
           u"function a(a: list<date>, b: int): real {}"_s);
    addRow("dotted type", Kind::Binding, u"function a(a:Q.W.E){}"_s, u"function a(a: Q.W.E) {}"_s);
    // The semicolon in the input is dropped as well: a lone top-level statement loses one that was
    // written, just as it does not gain one that was missing.
    addRow("var list", Kind::JS, u"var a=1,b,c=[1,2];"_s, u"var a = 1, b, c = [1, 2]"_s);
    // A comma after the last member of an object is dropped, which does not change the object.
    // Arrays and call arguments are treated differently; see the rows on holes and on members and
    // calls.
    addRow("object getter", Kind::JS, u"const o={get a() {},}"_s, u"const o = {\nget a() {}\n}"_s);
    // The star of a method leans on its name, `*a()`, whereas that of a function leans on the
    // keyword, `function* g`.
    addRow("object generator method", Kind::JS, u"const o={*a() {1+1;},}"_s,
           u"const o = {\n*a() {\n1 + 1;\n}\n}"_s);
    addRow("object async methods", Kind::JS, u"o={async a(){},async*b(){},set c(v){}}"_s,
           u"o = {\nasync a() {},\nasync *b() {},\nset c(v) {}\n}"_s);
}

void TestZelDomScriptFormatter::declarations()
{
    compareRow();
}

void TestZelDomScriptFormatter::statements_data()
{
    columns();
    // `b()` and `e()` are bare bodies of the one top-level statement and share its lack of a
    // semicolon, while `d();` stands in a block and has one. The line break before `else` is then
    // essential: it is what lets the language end `b()` there.
    addRow("if else chain", Kind::JS, u"if(a)b();else if(c){d()}else e()"_s,
           u"if (a)\nb()\nelse if (c) {\nd();\n} else\ne()"_s);
    // An empty body is its semicolon alone, directly after the header or `else`. It cannot be left
    // out like other semicolons, since the statement after it would become the body.
    addRow("empty then and else", Kind::JS, u"if(a);else;"_s, u"if (a);else;"_s);
    // Both semicolons of the header are followed by a space even when the parts between them are
    // absent, hence `(; ; )`.
    addRow("for without parts", Kind::JS, u"for(;;){}"_s, u"for (; ; ) {}"_s);
    addRow("for with declarations", Kind::JS,
           u"function bla() {for (let i = 0, j = 1; i < j; ++i) {}}"_s,
           u"function bla() {\nfor (let i = 0, j = 1; i < j; ++i) {}\n}"_s);
    addRow("for in and of", Kind::JS, u"for(var k in o)f(k);for(const [a,b] of m){}"_s,
           u"for (var k in o)\nf(k);\nfor (const [a, b] of m) {}"_s);
    addRow("while with empty body", Kind::JS, u"while(i--);"_s, u"while (i--);"_s);
    // The language ends a do-while at its closing parenthesis without needing a semicolon, so none
    // is written even though another statement follows. The line break alone separates the two.
    addRow("do while: no semicolon after it", Kind::JS, u"do{i++}while(i<3);f()"_s,
           u"do {\ni++;\n} while (i < 3)\nf();"_s);
    // `i++` has no semicolon because the loop is the only top-level statement. The break before
    // `while` must stay, as `i++ while` on one line would not parse.
    addRow("do while with a statement body", Kind::JS, u"do i++;while(i<3)"_s,
           u"do\ni++\nwhile (i < 3)"_s);
    addRow("labels, break, continue", Kind::JS, u"a:for(;;){break a;continue}"_s,
           u"a: for (; ; ) {\nbreak a;\ncontinue;\n}"_s);
    // A label without statements takes just its own line, so `case 1:` falls through to `case 2:`
    // as in the source, and the last, empty `case 3:` is kept.
    addRow("switch", Kind::JS, u"switch(x){case 1:case 2:f();break;default:g();case 3:}"_s,
           u"switch (x) {\ncase 1:\ncase 2:\nf();\nbreak;\ndefault:\ng();\ncase 3:\n}"_s);
    addRow("switch with default only", Kind::JS, u"switch(x){default:}"_s,
           u"switch (x) {\ndefault:\n}"_s);
    addRow("try catch finally", Kind::JS, u"try{f()}catch(e){g(e)}finally{h()}"_s,
           u"try {\nf();\n} catch (e) {\ng(e);\n} finally {\nh();\n}"_s);
    addRow("catch without parameter", Kind::JS, u"try{}catch{}"_s, u"try {} catch {}"_s);
    addRow("catch with a pattern", Kind::JS, u"try{}catch([a,b]){}"_s,
           u"try {} catch ([a, b]) {}"_s);
    addRow("throw and return", Kind::JS, u"function f(){if(a)throw e;return}"_s,
           u"function f() {\nif (a)\nthrow e;\nreturn;\n}"_s);
    addRow("with", Kind::JS, u"with(o){p=q}"_s, u"with (o) {\np = q;\n}"_s);
    addRow("debugger", Kind::JS, u"debugger;a()"_s, u"debugger;\na();"_s);
    // An empty statement on the line of the statement before it stays attached, giving `a();;`.
    // One that starts its own line in the source keeps its own line, as the last one does.
    addRow("empty statements are kept", Kind::JS, u"a();;b();\n;"_s, u"a();;\nb();\n;"_s);
    addRow("nested blocks", Kind::JS, u"{a;{b}}"_s, u"{\na;\n{\nb;\n}\n}"_s);
    addRow("single expression at the top of a binding", Kind::Binding, u"a+b"_s, u"a + b"_s);
}

void TestZelDomScriptFormatter::statements()
{
    compareRow();
}

void TestZelDomScriptFormatter::expressions_data()
{
    columns();
    addRow("operators", Kind::JS, u"x=a+b*c**d%e<<f>>>g&h|i^j"_s,
           u"x = a + b * c ** d % e << f >>> g & h | i ^ j"_s);
    addRow("logical and coalescing", Kind::JS, u"x=a&&b||(c??d)"_s, u"x = a && b || (c ?? d)"_s);
    addRow("logical assignment", Kind::JS, u"x?\?=1;y||=2;z&&=3;w**=2"_s,
           u"x ?\?= 1;\ny ||= 2;\nz &&= 3;\nw **= 2;"_s);
    // Two equal signs need the space between them: `- -a` without it would be the decrement `--a`,
    // and `- --c` would split differently. Operators that cannot merge, as in `!~-d`, are written
    // without spaces.
    addRow("prefix operators keep apart", Kind::JS, u"x=- -a;y=+ +b;z=- --c;w=!~-d"_s,
           u"x = - -a;\ny = + +b;\nz = - --c;\nw = !~-d;"_s);
    addRow("keyword operators", Kind::JS, u"x=typeof a+void 0;delete o.p"_s,
           u"x = typeof a + void 0;\ndelete o.p;"_s);
    addRow("update operators", Kind::JS, u"x=i++ + ++i"_s, u"x = i++ + ++i"_s);
    addRow("conditional and comma", Kind::JS, u"x=(a,b)?c:d"_s, u"x = (a, b) ? c : d"_s);
    // The comma after the last argument is kept as written, unlike the one after the last member
    // of an object.
    addRow("members and calls", Kind::JS, u"x=a.b[c](d,...e)(f,)"_s, u"x = a.b[c](d, ...e)(f,)"_s);
    addRow("optional chaining", Kind::JS, u"x=a?.b?.[c]?.(d)"_s, u"x = a?.b?.[c]?.(d)"_s);
    addRow("new", Kind::JS, u"function f(){x=new A;y=new A.B(c);z=new.target}"_s,
           u"function f() {\nx = new A;\ny = new A.B(c);\nz = new.target;\n}"_s);
    // The space before the dot is needed after a whole number: in `1.toString()` the dot would be
    // taken as the decimal point and the text would not parse. `1.5` already has its point, so the
    // next dot can follow directly.
    addRow("dot after digits", Kind::JS, u"x=1 .toString()+1.5.toFixed()"_s,
           u"x = 1 .toString() + 1.5.toFixed()"_s);
    // Numbers are copied from the source rather than printed from their value, so `0x1F` does not
    // turn into 31 and the separator in `1_000` survives.
    addRow("numbers as written", Kind::JS, u"x=10n+0x1F+1_000+.5e3"_s,
           u"x = 10n + 0x1F + 1_000 + .5e3"_s);
    addRow("import call and meta", Kind::ESM, u"x=import(\"./m.js\");y=import.meta.url"_s,
           u"x = import(\"./m.js\");\ny = import.meta.url;"_s);
    addRow("templates", Kind::JS, u"x=`a${b}c${d+e}f`;t=tag`x`"_s,
           u"x = `a${b}c${d + e}f`;\nt = tag`x`;"_s);
    // The slash inside the brackets does not end the expression, and the escaped slash followed by
    // the closing one looks like the start of a line comment. The literal has to come through
    // untouched.
    addRow("regular expression", Kind::JS, u"x=/[/]\\//gi.test(s)"_s, u"x = /[/]\\//gi.test(s)"_s);
    // Commas count in arrays. `[,,]` has length 2 and `[1,,]` also has length 2, so dropping the
    // last comma after a hole would shorten the array. In `[1,]` the comma adds nothing, the
    // length being 1, yet it is kept as written too.
    addRow("arrays and holes", Kind::JS, u"x=[1,,2];y=[,a];z=[...a,b];w=[,,];v=[1,,];u=[1,]"_s,
           u"x = [1, , 2];\ny = [, a];\nz = [...a, b];\nw = [, ,];\nv = [1, ,];\nu = [1,];"_s);
    addRow("object literal", Kind::JS, u"x={a,b:1,'c':2,3:d,[e]:f,...g}"_s,
           u"x = {\na,\nb: 1,\n'c': 2,\n3: d,\n[e]: f,\n...g\n}"_s);
    // An object starts on a line of its own inside an array, and the closing bracket follows on
    // the next line, so `[1,` ends the first line without a space.
    addRow("object in array", Kind::JS, u"x=[1,{c:2}]"_s, u"x = [1,\n{\nc: 2\n}\n]"_s);
    addRow("numeric property names as written", Kind::JS, u"x={1234567:a,0x10:b}"_s,
           u"x = {\n1234567: a,\n0x10: b\n}"_s);
    addRow("destructuring assignment", Kind::JS, u"[a,b]=[b,a]"_s, u"[a, b] = [b, a]"_s);
    addRow("class expression keeps keyword and name", Kind::JS, u"x=class Named extends B{m(){}}"_s,
           u"x = class Named extends B {\nm() {}\n}"_s);
    addRow("anonymous class expression", Kind::JS, u"x=class{}"_s, u"x = class {}"_s);
}

void TestZelDomScriptFormatter::expressions()
{
    compareRow();
}

void TestZelDomScriptFormatter::classes_data()
{
    columns();
    addRow("getter", Kind::JS, u"class A{get a() {}}"_s, u"class A {\nget a() {}\n}"_s);
    addRow("computed generator", Kind::JS, u"class A{*[a+b]() {}}"_s,
           u"class A {\n*[a + b]() {}\n}"_s);
    // The elements of a class are separated by a blank line even where the source has them side by
    // side. This differs from statements, whose blank lines come from the source.
    addRow("blank line between elements", Kind::JS,
           u"class A extends B{constructor(){super()}static m(){}}"_s,
           u"class A extends B {\nconstructor() {\nsuper();\n}\n\nstatic m() {}\n}"_s);
    // Fields end with a semicolon; static blocks, accessors and methods do not. The empty entries
    // in the list are the blank lines between the five elements.
    addRow(
        "fields, private names, static blocks", Kind::JS,
        u"class A{#x=1;static #y;static{init()}get #z(){return this.#x}static async *m(){}}"_s,
        joined({u"class A {", u"#x = 1;", u"", u"static #y;", u"", u"static {", u"init();", u"}",
                u"", u"get #z() {", u"return this.#x;", u"}", u"", u"static async *m() {}", u"}"}));
    addRow("private name test", Kind::JS, u"class A{#x;m(o){return #x in o}}"_s,
           u"class A {\n#x;\n\nm(o) {\nreturn #x in o;\n}\n}"_s);
}

void TestZelDomScriptFormatter::classes()
{
    compareRow();
}

void TestZelDomScriptFormatter::modules_data()
{
    columns();
    // In contrast to a lone statement of a script, a lone import or export does get its semicolon.
    addRow("side effect import", Kind::ESM, u"import \"Module\""_s, u"import \"Module\";"_s);
    addRow("namespace import", Kind::ESM, u"import * as d from \"design\";"_s,
           u"import * as d from \"design\";"_s);
    addRow("named imports", Kind::ESM, u"import {b,cd as c,d} from \"M\";"_s,
           u"import { b, cd as c, d } from \"M\";"_s);
    addRow("default and named", Kind::ESM, u"import defaultExport,{b} from \"M\""_s,
           u"import defaultExport, { b } from \"M\";"_s);
    addRow("default and namespace", Kind::ESM, u"import e, * as m from \"M\";"_s,
           u"import e, * as m from \"M\";"_s);
    // The attributes are laid out like an object literal, one to a line, so the closing brace and
    // the semicolon share the last line. The braces of an import or export clause stay on one line
    // instead.
    addRow("import attributes", Kind::ESM, u"import j from \"./a.json\" with {type:\"json\"}"_s,
           u"import j from \"./a.json\" with {\ntype: \"json\"\n};"_s);
    addRow("export let", Kind::ESM, u"export let name"_s, u"export let name;"_s);
    addRow("export const list", Kind::ESM, u"export const n1=1,n2=2"_s,
           u"export const n1 = 1, n2 = 2;"_s);
    addRow("export object pattern", Kind::ESM, u"export let {a,b:c}=a_and_b"_s,
           u"export let {\na,\nb: c\n} = a_and_b;"_s);
    addRow("export class", Kind::ESM, u"export class A extends B{}"_s,
           u"export class A extends B {}"_s);
    addRow("export generator", Kind::ESM, u"export function * g(a,b){}"_s,
           u"export function* g(a, b) {}"_s);
    addRow("export empty clause", Kind::ESM, u"export{}"_s, u"export {};"_s);
    addRow("export clause", Kind::ESM, u"export{one,four as fo}"_s,
           u"export { one, four as fo };"_s);
    addRow("export star", Kind::ESM, u"export * from \"design\""_s, u"export * from \"design\";"_s);
    addRow("export clause from", Kind::ESM, u"export {i1 as n1,nN} from \"M\""_s,
           u"export { i1 as n1, nN } from \"M\";"_s);
    // A function or class after `export default` is a declaration here, even without a name, and
    // takes no semicolon. A default expression or arrow function, as in the rows further down,
    // does.
    addRow("default anonymous function: no semicolon", Kind::ESM,
           u"export default function(a,b){}"_s, u"export default function (a, b) {}"_s);
    addRow("default anonymous class: no semicolon", Kind::ESM,
           u"export default class extends A{}"_s, u"export default class extends A {}"_s);
    addRow("default class", Kind::ESM, u"export default class A{}"_s,
           u"export default class A {}"_s);
    addRow("default expression", Kind::ESM, u"export default 1+1"_s, u"export default 1 + 1;"_s);
    addRow("default arrow", Kind::ESM, u"export default(x,y)=> x+2"_s,
           u"export default (x, y) => x + 2;"_s);
}

void TestZelDomScriptFormatter::modules()
{
    compareRow();
}

void TestZelDomScriptFormatter::blankLines_data()
{
    columns();
    // A gap in the source is reduced to one of two outputs: no blank line between the statements
    // gives a plain line break, and one or more give exactly one blank line. Six line feeds in a
    // row thus come out as two.
    addRow("same line", Kind::JS, u"a=1;b=1;"_s, u"a = 1;\nb = 1;"_s);
    addRow("next line", Kind::JS, u"a=1;\nb=1;"_s, u"a = 1;\nb = 1;"_s);
    addRow("one blank line", Kind::JS, u"a=1;\n\nb=1;"_s, u"a = 1;\n\nb = 1;"_s);
    addRow("several blank lines", Kind::JS, u"a=1;\n\n\n\n\n\nb=1;"_s, u"a = 1;\n\nb = 1;"_s);
    addRow("measured from the end of a statement", Kind::JS, u"console.log(\n\n);\nb = 1;"_s,
           u"console.log();\nb = 1;"_s);
    addRow("measured from the end of a template", Kind::JS, u"x=`a\nb`\ny=1"_s,
           u"x = `a\nb`;\ny = 1;"_s);
}

void TestZelDomScriptFormatter::blankLines()
{
    compareRow();
}

void TestZelDomScriptFormatter::indentation_data()
{
    columns();
    // The labels of a switch stand at the depth of the `switch` itself and their statements one
    // step deeper. The step is four spaces with the default options.
    addRow("blocks and switch", Kind::JS,
           u"if(a){b()}else{c()}switch(x){case 1:f();break;default:g()}"_s,
           joined({u"if (a) {", u"    b();", u"} else {", u"    c();", u"}", u"switch (x) {",
                   u"case 1:", u"    f();", u"    break;", u"default:", u"    g();", u"}"}));
    // A body without braces is indented by one step as well, so depth grows with each nested
    // header: 4 for `while`, 8 for `if` and its `else`, 12 for the two calls.
    addRow("bodies on their own lines", Kind::JS, u"function f(){while(a)if(b)c();else d()}"_s,
           joined({u"function f() {", u"    while (a)", u"        if (b)", u"            c();",
                   u"        else", u"            d();", u"}"}));
    addRow("class and object", Kind::JS, u"class A{m(){return {a:1}}}"_s,
           joined({u"class A {", u"    m() {", u"        return {", u"            a: 1",
                   u"        };", u"    }", u"}"}));
}

void TestZelDomScriptFormatter::indentation()
{
    VFETCH(int, kind);
    VFETCH(VString, code);
    VFETCH(VString, expected);
    // The same comparison as compareRow() but with automatic indentation switched on, which is why
    // this table has its own check.
    VCOMPARE(format(code, Kind(kind), LineWriterOptions(), true), expected);
}

void TestZelDomScriptFormatter::essentialSemicolons_data()
{
    columns();
    // Each statement ends its line; a semicolon stays only where the next
    // statement would continue the statement before it.
    addRow("next starts with a parenthesis", Kind::JS, u"a();(b)"_s, u"a();\n(b)\n"_s);
    // The contrast to the row above: `a()` followed by a line starting with `b` cannot continue,
    // so the language ends the statement at the line break and the semicolon goes. Before `(b)` it
    // would become the call `a()(b)`.
    addRow("next starts with a letter", Kind::JS, u"a();b()"_s, u"a()\nb()\n"_s);
    // The source has both statements on one line. The decision has to rest on the next token, here
    // the bracket, because `a` followed by `[b]` on the next line would still be the element
    // access `a[b]`.
    addRow("next on the same line starts with a bracket", Kind::JS, u"let x=a;[b]=c"_s,
           u"let x = a;\n[b] = c\n"_s);
    // A template right after an expression is a tagged template, so without the semicolon `b`
    // would be called with the literal as its argument.
    addRow("next starts with a template", Kind::JS, u"a=b;`c`.d()"_s, u"a = b;\n`c`.d()\n"_s);
    // Without the semicolon the two lines would read as the subtraction `b - c`.
    addRow("next starts with a unary minus", Kind::JS, u"a=b;-c"_s, u"a = b;\n-c\n"_s);
    addRow("long last token", Kind::JS, u"x = abc;\n(foo)"_s, u"x = abc;\n(foo)\n"_s);
    // The token that matters is the parenthesis on the next line, beyond both comments. The
    // semicolon itself is written before them, directly after the expression.
    addRow("comments are skipped", Kind::JS, u"a=b;/* c */ // d\n(e)"_s,
           u"a = b;/* c */ // d\n(e)\n"_s);
    // If the first semicolon were dropped, the lone one on the next line would end the assignment
    // and the empty statement would be gone.
    addRow("before an empty statement", Kind::JS, u"a=b;;"_s, u"a = b;\n;\n"_s);
    // None of the three semicolons can be spared: two belong to the header, and the third is the
    // whole body of the loop.
    addRow("empty loop body", Kind::JS, u"for(;;);"_s, u"for (; ; );\n"_s);
    // `break` and `continue` need nothing before a line break or a closing brace. After a last
    // statement that ends in a brace there is no final line end, while the other statements in
    // this table end their line.
    addRow("break, continue, import", Kind::ESM, u"import a from \"a\";while(a){break;continue}"_s,
           u"import a from \"a\"\nwhile (a) {\nbreak\ncontinue\n}"_s);
    addRow("return followed by a parenthesis", Kind::JS, u"function f(){return a;(b)}"_s,
           u"function f() {\nreturn a;\n(b)\n}"_s);
}

void TestZelDomScriptFormatter::essentialSemicolons()
{
    VFETCH(int, kind);
    VFETCH(VString, code);
    VFETCH(VString, expected);
    LineWriterOptions options;
    options.semicolonRule = LineWriterOptions::SemicolonRule::Essential;
    VCOMPARE(format(code, Kind(kind), options), expected);
}

void TestZelDomScriptFormatter::comments_data()
{
    columns();
    // Runs of spaces for the rows whose source is indented. They appear in the expected texts too,
    // although automatic indentation is off, because white space next to a comment is taken over
    // from the source.
    const VString s16(16, VChar(u' '));
    const VString s20(20, VChar(u' '));
    const VString s24(24, VChar(u' '));
    // Before, after and between statements.
    addRow("after a statement", Kind::JS, u"a=1;//\nb=1;"_s, u"a = 1;//\nb = 1;"_s);
    addRow("after a statement, blank line", Kind::JS, u"a=1;//\n\nb=1;"_s, u"a = 1;//\n\nb = 1;"_s);
    addRow("after a statement, blank lines", Kind::JS, u"a=1;//\n\n\n\n\nb=1;"_s,
           u"a = 1;//\n\nb = 1;"_s);
    addRow("between statements", Kind::JS, u"a=1;\n//\nb=1;"_s, u"a = 1;\n//\nb = 1;"_s);
    addRow("between statements, blank lines around", Kind::JS, u"a=1;\n\n//\n\nb=1;"_s,
           u"a = 1;\n\n//\n\nb = 1;"_s);
    // The limit of one blank line applies on each side of the comment separately: three blank
    // lines before it and two after it both become one.
    addRow("between statements, many blank lines", Kind::JS, u"a=1;\n\n\n\n//\n\n\nb=1;"_s,
           u"a = 1;\n\n//\n\nb = 1;"_s);
    addRow("before a statement, blank line", Kind::JS, u"a=1;\n\n//\nb=1;"_s,
           u"a = 1;\n\n//\nb = 1;"_s);
    addRow("before a statement, many blank lines", Kind::JS, u"a=1;\n\n\n\n\n\n\n\n//\nb=1;"_s,
           u"a = 1;\n\n//\nb = 1;"_s);
    // The closing semicolon is absent because this is a lone statement. The space between the two
    // comments and the line break before the last one come from the source.
    addRow("at the end", Kind::JS, u"a=1/*a*/ //abc\n/*b*/"_s, u"a = 1/*a*/ //abc\n/*b*/"_s);
    // The comment changes sides: it stood before the semicolon and is written after it, together
    // with the space in front of it, so that the semicolon directly follows the expression.
    addRow("between the expression and its semicolon", Kind::JS, u"a=1 /*c*/;b=2"_s,
           u"a = 1; /*c*/\nb = 2;"_s);
    // Around classes and functions, their names, parameters and braces.
    addRow("empty class", Kind::JS, u"/*1*/class/*2*/ A/*3*/{/*4*/}/*5*/"_s,
           u"/*1*/class /*2*/ A/*3*/ {/*4*/}/*5*/"_s);
    // The numbers in these rows count the places from left to right, so a comment that is lost or
    // moved shows at once in a failed comparison. Here the constructor moves to its own line while
    // comment 4 stays beside the opening brace.
    addRow("class body", Kind::JS, u"/*1*/class/*2*/ A/*3*/{/*4*/constructor(){}/*5*/}/*6*/"_s,
           u"/*1*/class /*2*/ A/*3*/ {/*4*/\nconstructor() {}/*5*/\n}/*6*/"_s);
    addRow("empty function", Kind::JS,
           u"/*1*/function/*2*/ a/*3*/(/*4*/a/*5*/,/*6*/b/*7*/)/*8*/{/*9*/}/*10*/"_s,
           u"/*1*/function /*2*/ a/*3*/(/*4*/a/*5*/, /*6*/b/*7*/)/*8*/ {/*9*/}/*10*/"_s);
    addRow(
        "function", Kind::JS,
        u"/*1*/function/*2*/ a/*3*/(/*4*/a/*5*/,/*6*/b/*7*/)/*8*/{/*9*/ return 42 /*10*/}/*11*/"_s,
        u"/*1*/function /*2*/ a/*3*/(/*4*/a/*5*/, /*6*/b/*7*/)/*8*/ {/*9*/\nreturn 42; /*10*/\n}/*11*/"_s);
    addRow(
        "two comments at each place", Kind::JS,
        u"/*1a*//*1b*/function/*2a*//*2b*/ a/*3a*//*3b*/(/*4a*//*4b*/a/*5a*//*5b*/,/*6a*//*6b*/b/*7a*//*7b*/)/*8a*//*8b*/{/*9a*//*9b*/ return 42 /*10a*//*10b*/}/*11a*//*11b*/"_s,
        u"/*1a*//*1b*/function /*2a*//*2b*/ a/*3a*//*3b*/(/*4a*//*4b*/a/*5a*//*5b*/, /*6a*//*6b*/b/*7a*//*7b*/)/*8a*//*8b*/ {/*9a*//*9b*/\nreturn 42; /*10a*//*10b*/\n}/*11a*//*11b*/"_s);
    // Without a name, comment 2 sits between the keyword and the parenthesis. The space that
    // `function` always has before its parenthesis goes in front of the comment.
    addRow(
        "anonymous function", Kind::JS,
        u"const x = /*1*/function/*2*/(/*3*/a/*4*/,/*5*/b/*6*/)/*7*/{/*8*/ return 42 /*9*/}/*10*/"_s,
        u"const x = /*1*/function /*2*/(/*3*/a/*4*/, /*5*/b/*6*/)/*7*/ {/*8*/\nreturn 42; /*9*/\n}/*10*/"_s);
    addRow(
        "arrow function", Kind::JS,
        u"const x = /*1*/(/*2*/a/*3*/,/*4*/b/*5*/)/*6*/ => /*7*/ {/*8*/ return 42 /*9*/}/*10*/"_s,
        u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/ {/*8*/\nreturn 42; /*9*/\n}/*10*/"_s);
    addRow("arrow function with an expression body", Kind::JS,
           u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/42/*8*/"_s,
           u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/42/*8*/"_s);
    // Loops and blocks.
    addRow("inside an empty block", Kind::JS, u"while (false) /* while */ { // while\n }"_s,
           u"while (false) /* while */ { // while\n }"_s);
    // The spaces inside the source braces are not kept: a block with a statement is broken over
    // lines, and the empty blocks of the next rows shrink to `{}`. In the row above, the line
    // comment forces the break before the closing brace, which it would otherwise swallow.
    addRow("block with a statement", Kind::JS, u"while (false) /* while */ { let b = 0; }"_s,
           u"while (false) /* while */ {\nlet b = 0;\n}"_s);
    addRow("around the condition", Kind::JS, u"while /* while */ (false) /* while */ { }"_s,
           u"while /* while */ (false) /* while */ {}"_s);
    addRow("inside the condition, after the loop", Kind::JS,
           u"while (false /* false */) /* while */ { } // after while"_s,
           u"while (false /* false */) /* while */ {} // after while"_s);
    addRow("for", Kind::JS, u"for (let i = 0; i < 0; i++) /* for */ { }"_s,
           u"for (let i = 0; i < 0; i++) /* for */ {}"_s);
    // Several rules at once: the empty bodies shrink to `{}` although the source has line breaks
    // in them, the semicolon after the do-while goes, and the three spaces before the brace become
    // one. The indentation around the comments stays as it was.
    VTest::newRow("do while") << int(Kind::JS)
                              << (u"do /* do */ {\n"_s + s16 + u"} while (false); // test\n\n"_s +
                                  s20 + u"// before if\n"_s + s16 + u"if (true)   {\n"_s + s20 +
                                  u"// the true clause\n"_s + s16 + u"} // after if block\n"_s +
                                  s16 + u"else {\n"_s + s16 + u"}"_s)
                              << (u"do /* do */ {} while (false) // test\n\n"_s + s20 +
                                  u"// before if\n"_s + s16 + u"if (true) {\n"_s + s20 +
                                  u"// the true clause\n"_s + s16 + u"} // after if block\n"_s +
                                  s16 + u"else {}"_s);
    // `else` normally follows the closing brace on the same line. After a line comment it has to
    // start a new line, or it would become part of the comment.
    VTest::newRow("if else blocks")
        << int(Kind::JS)
        << (u"if(true) {\n"_s + s16 + u"} // after if block\n"_s + s16 + u"else {\n"_s + s24 +
            u"// else comment\n"_s + s16 + u"} // after else block"_s)
        << (u"if (true) {} // after if block\n"_s + s16 + u"else {\n"_s + s24 +
            u"// else comment\n"_s + s16 + u"} // after else block"_s);
    // Input and expected text are the same here: code that already has the layout, with comments
    // at the edges of both blocks, must come out unchanged.
    VTest::newRow("if else blocks with statements")
        << int(Kind::JS)
        << (u"if (true) {\n"_s + s24 + u"// the true clause\n"_s + s20 + u"let a = 10;\n"_s + s20 +
            u"// another comment\n"_s + s16 + u"} else {\n"_s + s20 + u"// the else clause\n"_s +
            s20 + u"// another comment\n"_s + s16 + u"}"_s)
        << (u"if (true) {\n"_s + s24 + u"// the true clause\n"_s + s20 + u"let a = 10;\n"_s + s20 +
            u"// another comment\n"_s + s16 + u"} else {\n"_s + s20 + u"// the else clause\n"_s +
            s20 + u"// another comment\n"_s + s16 + u"}"_s);
    // The limit of one blank line also holds between two comments in an otherwise empty block: the
    // three line feeds after comment 4 become two.
    VTest::newRow("blocks") << int(Kind::JS)
                            << (u"if (false) /*1*/ { /*2*/ // 3\n"_s + s16 + u"/*4*/\n\n\n"_s +
                                s16 + u"//4\n"_s + s16 + u"}//5"_s)
                            << (u"if (false) /*1*/ { /*2*/ // 3\n"_s + s16 + u"/*4*/\n\n"_s + s16 +
                                u"//4\n"_s + s16 + u"}//5"_s);
    // Types.
    addRow(
        "inside a type", Kind::Binding,
        u"function a(a/*1*/:/*2*/list/*3*/</*4*/date/*5*/>/*6*/,/*7*/b/*8*/:/*9*/int/*10*/){}"_s,
        u"function a(a/*1*/: /*2*/list/*3*/</*4*/date/*5*/>/*6*/, /*7*/b/*8*/: /*9*/int/*10*/) {}"_s);
    // A dotted type is written without spaces around its dots, and a comment on either side of a
    // dot must not bring one in.
    addRow("inside a dotted type", Kind::Binding,
           u"function a(a: Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/){}"_s,
           u"function a(a: Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/) {}"_s);
    addRow("around a return type", Kind::Binding, u"function a()/*1*/:/*2*/real/*3*/{}"_s,
           u"function a()/*1*/: /*2*/real/*3*/ {}"_s);
    // Constructs whose writing the comments must not lose.
    addRow("debugger", Kind::JS, u"debugger /*d*/;a()"_s, u" /*d*/debugger;\na();"_s);
    addRow("method name and body", Kind::JS, u"class A{/*1*/m/*2*/(){}/*3*/}"_s,
           u"class A {/*1*/\nm/*2*/() {}/*3*/\n}"_s);
}

void TestZelDomScriptFormatter::comments()
{
    compareRow();
}

void TestZelDomScriptFormatter::manyCommentedNodes()
{
    // Thousands of functions with a comment at each of their places: the
    // comments are then found through the formatter's own table rather than
    // one look-up each, and each must still be written exactly once, in the
    // order of the source.
    constexpr int functions = 2000;
    // Must equal the number of c(...) calls in the code built below. With 2000 functions this
    // gives 22000 comments.
    constexpr int places = 11;
    const auto comment = [](int function, int place) {
        return u"/*"_s + VString::number(place) + u"_"_s + VString::number(function) + u"*/"_s;
    };
    VString code;
    for (int i = 0; i < functions; ++i) {
        const auto c = [&comment, i](int place) { return comment(i, place); };
        code += c(1) + u"function"_s + c(2) + u" f"_s + VString::number(i) + c(3) + u"("_s + c(4) +
                u"a"_s + c(5) + u","_s + c(6) + u"b"_s + c(7) + u")"_s + c(8) + u"{"_s + c(9) +
                u" return 42 "_s + c(10) + u"}"_s + c(11) + u"\n"_s;
    }
    // Each found after the one before it, and no more comments than that.
    std::vector<VString> comments;
    // Functions in the outer loop and places in the inner one, the order in which the code above
    // was put together. The two loops have to change together.
    for (int i = 0; i < functions; ++i) {
        for (int place = 1; place <= places; ++place)
            comments.push_back(comment(i, place));
    }
    verifyCommentsInOrder(format(code, Kind::JS), comments);
}

void TestZelDomScriptFormatter::commentsOfNestedNodes_data()
{
    // A fragment repeated many times, a comment at each "#": the outer
    // nodes of a nest are made after the inner ones and written before
    // them, and long stretches of code without comments lie between
    // commented ones, so the formatter's lookups go back and forth in its
    // table of the comments.
    VTest::addColumn<VString>("fragment");
    VTest::addColumn<int>("copies");
    // No spaces are needed in `function#f` or `return#a`, because the comment put in for the mark
    // separates the tokens. This fragment has 18 marks, so 600 copies give 10800 comments.
    VTest::newRow("nested functions")
        << u"function#f#(#a#)#{#function#g#(#)#{#return#a#;#}#return#g#;#}\n"_s << 600;
    VTest::newRow("nested literals")
        << u"var#x#=#[#{#k#:#[#1#,#{#j#:#[#2#]#}#]#}#,#3#]#;\n"_s << 500;
    VTest::newRow("calls in calls") << u"f#(#g#(#h#(#x#)#,#y#)#)#;\n"_s << 700;
    // Just two marks per copy, at the start and at the end, which leaves the many nodes in between
    // without any comment.
    VTest::newRow("long bodies between comments")
        << u"#function f() { a(); b(); c(); d(); e(); f(); g(); h(); i(); j(); k(); "
           u"if (a) { b = [1, 2, {c: 3}]; } else { while (d) e(); } }#\n"_s
        << 400;
}

void TestZelDomScriptFormatter::commentsOfNestedNodes()
{
    VFETCH(VString, fragment);
    VFETCH(int, copies);
    const auto comment = [](int copy, int place) {
        return u"/*"_s + VString::number(copy) + u"_"_s + VString::number(place) + u"*/"_s;
    };
    VString code;
    std::vector<VString> comments;
    for (int copy = 0; copy < copies; ++copy) {
        int place = 0;
        // Builds the code and the list of expected comments in one pass. A comment is recorded at
        // the moment it is inserted, so the list is in source order by construction, whatever the
        // fragment.
        for (const VChar c : fragment) {
            if (c == VChar(u'#')) {
                comments.push_back(comment(copy, place++));
                code += comments.back();
            } else {
                code += c;
            }
        }
    }
    // Every comment written once, in the order of the source.
    verifyCommentsInOrder(format(code, Kind::JS), comments);
}

void TestZelDomScriptFormatter::multiLineLiterals()
{
    // Lines after the first line of a template keep their text exactly: no
    // indentation added, no white space taken from their ends.
    const VString code = u"function f(){return `a  \n  b\t\n`+'c\\\nd'}"_s;
    // Indentation is switched on to show that it stops at a literal: `return` is indented, the
    // lines inside the template are not, and the two spaces after `a` and the tab after `b`
    // remain. The same holds for the string continued with a backslash, where added spaces would
    // become part of its value.
    VCOMPARE(format(code, Kind::JS, LineWriterOptions(), true),
             joined({u"function f() {", u"    return `a  ", u"  b\t", u"` + 'c\\", u"d';", u"}"}));
    // Carriage returns in a literal become the configured line end.
    LineWriterOptions windows;
    // With Windows line ends, the `\r\n` inside the template must come out once and not as
    // `\r\r\n`, and the break between the two statements has the same form.
    windows.lineEndings = LineWriterOptions::LineEndings::Windows;
    VCOMPARE(format(u"x=`a\r\nb`;y=1"_s, Kind::JS, windows), u"x = `a\r\nb`;\r\ny = 1;"_s);
}

void TestZelDomScriptFormatter::nothingForNull()
{
    VString out;
    LineWriter lw([&out](VStringView s) { out += s; }, u"x"_s, LineWriterOptions());
    OutWriter ow(lw);
    // There is no tree, no comment list and no code. The call must return without writing, and the
    // flush after it makes sure that any text held back by the writer would show up in the
    // comparison.
    reformatAst(ow, nullptr, VStringView(), nullptr);
    lw.flush();
    VCOMPARE(out, VString());
}

void TestZelDomScriptFormatter::splitListsWriteTheSameText_data()
{
    VTest::addColumn<VString>("code");
    // A number that splitListsWriteTheSameText() turns into writer options: 0 keeps the defaults
    // and 1 to 5 each change one setting.
    VTest::addColumn<int>("options");
    // Long lists of statements of many kinds, so that the parts' bounds fall
    // between all sorts of neighbours.
    const auto list = [](int count, const std::function<VString(int)> &statement) {
        // Joins the texts that `statement` gives for 0 up to count - 1. The index lets a generator
        // vary names and kinds from one statement to the next.
        VString res;
        for (int i = 0; i < count; ++i)
            res += statement(i);
        return res;
    };
    const auto n = [](int i) { return VString::number(i); };
    const auto plain = [n](int i) { return u"a"_s + n(i) + u" = f("_s + n(i) + u");\n"_s; };
    // Cycles through nine kinds of statement by the remainder of the index, so neighbours differ
    // in kind. The stated return type makes all branches yield a VString.
    const auto mixed = [n](int i) -> VString {
        switch (i % 9) {
        case 0:
            return u"\n\nfunction g"_s + n(i) + u"(x) { if (x) { return x * "_s + n(i) +
                   u" } else return -x }\n"_s;
        case 1:
            // A template over two lines, then a second statement on the line where the first one
            // ends: the column and line after a literal have to be right for the part that goes on
            // from there.
            return u"var v"_s + n(i) + u" = { a: 1, b: [1, 2], c: `t ${x}\nline` };"_s + u" w"_s +
                   n(i) + u" = 2\n"_s;
        case 2:
            return u"// a note "_s + n(i) + u"\nclass C"_s + n(i) +
                   u" { m() { return this.k } static s() {} }\n"_s;
        case 3:
            // The two slashes inside the string must not be taken for a comment, while the real
            // comment after it belongs to a statement without a semicolon.
            return u"x"_s + n(i) + u" = 'a // not a comment' /* after */\n"_s;
        case 4:
            // The first semicolon ends the assignment of the case before, which has none of its
            // own. The second one is the empty statement.
            return u";;\nfor (let k = 0; k < 3; ++k) { s += k }\n"_s;
        case 5:
            return u"/* before */ switch (y) { case 1: z(); break; default: q() }\n"_s;
        case 6:
            return u"(function () { inner"_s + n(i) + u"() })()\n[1, 2].forEach(h)\n"_s;
        case 7:
            return u"try { t() } catch (e) { c(e) } finally { done"_s + n(i) + u"() }\n\n\n"_s;
        default:
            return u"if (a) b(); else c() // trailing "_s + n(i) + u"\n"_s;
        }
    };
    // Statement 150 is a function with 300 statements of its own, among small ones. This makes the
    // work very uneven however the list is divided.
    const auto big = [n, plain, list](int i) {
        return i == 150 ? u"function huge() {\n"_s + list(300, plain) + u"}\n"_s : plain(i);
    };
    // Wraps the statements in the body of an arrow function that is called at once. The long list
    // is then nested in an expression instead of standing at the top level, with short statements
    // before and after it.
    const VString bundleHead = u"/* head */\nvar m = {};\n((module) => {\n"_s;
    const VString bundleTail = u"})(m);\nvar after = 1;\n"_s;
    // Four lists under each of the settings 0 to 4 make 20 rows. Setting 5, HTML-like comments,
    // has a single row of its own below.
    for (int options = 0; options < 5; ++options) {
        const std::string o = " (options " + std::to_string(options) + ")";
        VTest::newRow(("plain statements" + o).c_str()) << list(400, plain) << options;
        VTest::newRow(("statements of many kinds" + o).c_str()) << list(600, mixed) << options;
        VTest::newRow(("a bundle's body" + o).c_str())
            << bundleHead + list(600, mixed) + bundleTail << options;
        VTest::newRow(("one large statement among small ones" + o).c_str())
            << bundleHead + list(400, big) + bundleTail << options;
    }
    // The old comment forms of scripts.
    VTest::newRow("HTML-like comments") << list(400, [n](int i) {
        // Each seventh line, starting with the first, is an old `<!--` comment, which runs to the
        // end of its line in scripts. The other lines are assignments without semicolons.
        return i % 7 == 0 ? u"<!-- old "_s + n(i) + u"\n"_s
                          : u"b"_s + n(i) + u" = "_s + n(i) + u"\n"_s;
    }) << 5;
}

// A long list written in parts on other threads gives the text written in
// one go, whatever the number of parts.
void TestZelDomScriptFormatter::splitListsWriteTheSameText()
{
    VFETCH(VString, code);
    VFETCH(int, options);
    LineWriterOptions o;
    if (options == 1)
        o.semicolonRule = LineWriterOptions::SemicolonRule::Essential;
    else if (options == 2)
        o.lineEndings = LineWriterOptions::LineEndings::Windows;
    else if (options == 3)
        o.formatOptions.useTabs = true;
    else if (options == 4)
        o.formatOptions.indentSize = 2;
    else if (options == 5)
        o.formatOptions.htmlComments = true;
    // The code is parsed once and the same tree, comments and source text serve all the runs
    // below, so a difference between two outputs can come from the writing alone.
    const ZelDomTest::ParsedJs parsed = ZelDomTest::parseJs(code, false);
    VVERIFY2(parsed.ok, parsed.error.toUtf8().constData());
    // Formats the parsed code with the given number of helpers; 0 is the run in one go that the
    // others are measured against. Each call makes a fresh writer, so no state passes from one run
    // to the next.
    const auto written = [&parsed, &o](int helpers) {
        VString out;
        LineWriter lw([&out](VStringView s) { out += s; }, u"check.js"_s, o);
        OutWriter ow(lw);
        // Indentation is on so that a part written apart from the rest also has to begin at the
        // right depth.
        ow.autoIndent = true;
        reformatAst(ow, parsed.comments, parsed.engine->code(), parsed.root, helpers);
        lw.eof();
        // Both ways the text reaches the writer's sinks.
        return ow.writtenText == out ? out : u"sinks differ"_s;
    };
    const VString whole = written(0);
    // Guards the comparison below against agreeing on a useless result. If the sinks differed in
    // all runs, each would return the same short marker text and compare equal; this size check
    // fails on that marker, and on an empty output too.
    VVERIFY(whole.size() > code.size() / 2);
    // Several counts, odd and even, move the bounds of the parts to different statements, so each
    // count tests other neighbours.
    for (const int helpers : {1, 2, 3, 5})
        VCOMPARE(written(helpers), whole);
}

void TestZelDomScriptFormatter::meaningKept_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<bool>("essential");
    // The folder is looked up relative to this source file. If it is missing, the table would have
    // no rows and the test would check nothing, hence the explicit failure.
    const VString found = VTest::vFindTestData(VString(u"data/reformat"), __FILE__);
    VVERIFY2(!found.isEmpty(), "the folder data/reformat beside this test is missing");
    const std::filesystem::path dir = found.toStdString();
    // Each entry directly in the folder becomes two rows, one per semicolon rule, so a new sample
    // is covered by putting it there. Subfolders are not searched, and the order of the rows is
    // whatever the file system gives.
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const VString path = VString::fromStdString(e.path().string());
        VTest::newRow((name + ", every semicolon").c_str()) << path << false;
        VTest::newRow((name + ", essential semicolons").c_str()) << path << true;
    }
}

void TestZelDomScriptFormatter::meaningKept()
{
    VFETCH(VString, file);
    VFETCH(bool, essential);
    LineWriterOptions options;
    if (essential)
        options.semicolonRule = LineWriterOptions::SemicolonRule::Essential;
    // An empty optional is reported as a file that could not be opened. It has to be ruled out
    // before the result is dereferenced below.
    const std::optional<ZelDomTest::ReformatCheck> check =
        ZelDomTest::checkReformatFile(file.toStdString(), options);
    VVERIFY2(check.has_value(), "the file cannot be opened");
    const ZelDomTest::ReformatCheck &r = *check;
    // Checked ahead of the comparison, so that a sample with a syntax error is reported as such
    // and not as a fault of the formatter.
    VVERIFY2(r.parsed, "the file does not parse");
    // An empty `problem` means success. Otherwise the message carries the complete formatted text
    // as well, so a failure can be studied without running the formatter by hand.
    VVERIFY2(r.problem.isEmpty(),
             (r.problem + u"\n--- output:\n"_s + r.formatted).toUtf8().constData());
}

VTEST_MAIN(TestZelDomScriptFormatter)
