// The meaning digest that zelformat checks a formatted script with
// (astMeaningDigest, computed from the syntax tree) against the digest it
// replaced: the dump of the tree without locations, compared loosely, hashed
// as text. The two must agree on "same meaning" everywhere:
// - on pairs of small texts whose answer follows from what the dump writes
//   (positions, semicolons and the kind of a property name are layout;
//   names, values, token texts, parentheses and nesting are meaning);
// - on every script, module and document of the repository and its
//   formatted text, and on changes planted in each (a literal changed,
//   operands swapped, a statement dropped, the grouping of an operator
//   changed by parentheses, an identifier renamed), which both must see.
// A large file named by ZELFORMAT_BENCH_JS (the bundle the benchmark
// formats) is checked the same way.

#include "zelformatdocument.h"
#include "zelformattestsupport.h"

#include "../zeldom/zeldomparsedscript.h"
#include "../zeldom/zeldomrepositoryfiles.h"

#include "zeldom/vzeldomastdigest.h"
#include "zeldom/vzeldomastdumper.h"
#include "zells/settings/vzelformatoptions.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Vyr::Literals;
using namespace VZelJS::Dom;
namespace AST = VZelJS::AST;

namespace {

using ZelDomTest::Entry;
using ZelDomTest::parse;
using ZelDomTest::Parsed;

// Hashes a stream of UTF-16 units: four independent 64-bit FNV-1a lanes,
// each taking every fourth word of four units, so the multiplications do not
// wait on each other; then the lanes and the length are mixed. The pieces are
// gathered in a buffer first, so the digest depends only on the units, never
// on how a writer cut them into pieces.
class UnitStreamHash
{
public:
    void add(VStringView piece)
    {
        const char16_t *units = piece.utf16();
        vsizetype n = piece.size();
        while (n > 0) {
            const vsizetype take = std::min<vsizetype>(n, Capacity - m_used);
            char16_t *to = m_buffer + m_used;
            // Most pieces are a few units: a call to memcpy costs more.
            if (take <= 16) {
                for (vsizetype i = 0; i < take; ++i)
                    to[i] = units[i];
            } else {
                std::memcpy(to, units, size_t(take) * sizeof(char16_t));
            }
            m_used += take;
            units += take;
            n -= take;
            if (m_used == Capacity)
                flush();
        }
    }
    vuint64 result()
    {
        flush();
        vuint64 h = vuint64(m_total);
        for (const vuint64 lane : m_lanes) {
            h = (h ^ lane) * 0x9e3779b97f4a7c15ull;
            h ^= h >> 29;
        }
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

private:
    static constexpr vsizetype Block = 16;      // units: four words of four
    static constexpr vsizetype Capacity = 4096; // a multiple of Block
    static constexpr vuint64 Prime = 1099511628211ull;
    void flush()
    {
        // Whole blocks; the tail (only at the end) is padded with zeros.
        while (m_used % Block != 0)
            m_buffer[m_used++] = 0;
        vuint64 h0 = m_lanes[0], h1 = m_lanes[1], h2 = m_lanes[2], h3 = m_lanes[3];
        for (vsizetype i = 0; i < m_used; i += Block) {
            vuint64 w[4];
            std::memcpy(w, m_buffer + i, sizeof w);
            h0 = (h0 ^ w[0]) * Prime;
            h1 = (h1 ^ w[1]) * Prime;
            h2 = (h2 ^ w[2]) * Prime;
            h3 = (h3 ^ w[3]) * Prime;
        }
        m_lanes[0] = h0;
        m_lanes[1] = h1;
        m_lanes[2] = h2;
        m_lanes[3] = h3;
        m_total += m_used;
        m_used = 0;
    }
    char16_t m_buffer[Capacity];
    vsizetype m_used = 0;
    vsizetype m_total = 0;
    vuint64 m_lanes[4] = {14695981039346656037ull, 14695981039346656037ull ^ 1,
                          14695981039346656037ull ^ 2, 14695981039346656037ull ^ 3};
};

// The digest zelformat checked its output with before the tree digest (kept
// as it was): the dump of the tree without locations, compared loosely,
// hashed as it is written.
vuint64 dumpDigest(const Parsed &parsed)
{
    const VStringView code = parsed.engine->code();
    const auto text = [code](VZelJS::SourceLocation l) { return code.mid(l.offset, l.length); };
    UnitStreamHash hash;
    const auto sink = [&hash](VStringView piece) { hash.add(piece); };
    // Without indentation: the tags' nesting already shows the structure.
    astNodeDumper(sink, parsed.root, AstDumperOption::NoLocations | AstDumperOption::SloppyCompare,
                  0, 0, text);
    return hash.result();
}

vuint64 treeDigest(const Parsed &p)
{
    return astMeaningDigest(p.root, p.engine->code());
}

// "Same meaning" by each digest.
struct Verdict
{
    bool byDump = false;
    bool byTree = false;
    std::string describe(const VString &label) const
    {
        return (label + u": the dump digest says "_s + (byDump ? u"same"_s : u"different"_s) +
                u", the tree digest says "_s + (byTree ? u"same"_s : u"different"_s))
            .toStdString();
    }
};

Verdict verdict(const Parsed &a, const Parsed &b)
{
    return {dumpDigest(a) == dumpDigest(b), treeDigest(a) == treeDigest(b)};
}

using ZelFormatTest::optionsFor;
using ZelFormatTest::readSource;

// The nodes the planted changes start from, in the tree's order.
class Candidates : public AST::Visitor
{
public:
    std::vector<AST::StringLiteral *> strings;
    std::vector<AST::NumericLiteral *> numbers;
    std::vector<AST::BinaryExpression *> binaries;
    std::vector<AST::StatementList *> lists;
    std::vector<AST::IdentifierExpression *> identifiers;

    bool visit(AST::StringLiteral *el) override
    {
        strings.push_back(el);
        return true;
    }
    bool visit(AST::NumericLiteral *el) override
    {
        numbers.push_back(el);
        return true;
    }
    bool visit(AST::BinaryExpression *el) override
    {
        binaries.push_back(el);
        return true;
    }
    bool visit(AST::StatementList *el) override
    {
        if (el->next)
            lists.push_back(el);
        return true;
    }
    bool visit(AST::IdentifierExpression *el) override
    {
        identifiers.push_back(el);
        return true;
    }
    void throwRecursionDepthError() override {}
};

vsizetype beginOf(AST::Node *n)
{
    return vsizetype(n->firstSourceLocation().begin());
}

vsizetype endOf(AST::Node *n)
{
    return vsizetype(n->lastSourceLocation().end());
}

// One edit of the text: `length` units at `at` replaced by `with`.
struct Edit
{
    vsizetype at = 0;
    vsizetype length = 0;
    VString with;
};

VString applied(const VString &code, std::vector<Edit> edits)
{
    // From the end, so the earlier offsets stay right.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at > b.at; });
    VString res = code;
    for (const Edit &e : edits)
        res = res.left(e.at) + e.with + res.mid(e.at + e.length);
    return res;
}

using Planting =
    std::function<std::optional<std::vector<Edit>>(const Candidates &, size_t, const VString &)>;

struct Plant
{
    const char16_t *name;
    Planting edits; // the edits for the i-th candidate, or none
};

const std::vector<Plant> &plants()
{
    static const std::vector<Plant> list = {
        {u"string literal changed",
         [](const Candidates &c, size_t i, const VString &) -> std::optional<std::vector<Edit>> {
             if (i >= c.strings.size())
                 return std::nullopt;
             // A letter after the opening quote: another value, another token.
             return std::vector<Edit>{
                 {vsizetype(c.strings[i]->literalToken.begin()) + 1, 0, u"q"_s}};
         }},
        {u"number literal changed",
         [](const Candidates &c, size_t i,
            const VString &code) -> std::optional<std::vector<Edit>> {
             if (i >= c.numbers.size())
                 return std::nullopt;
             const VZelJS::SourceLocation l = c.numbers[i]->literalToken;
             const VStringView text = VStringView(code).mid(l.offset, l.length);
             // Only plain decimal digits not starting with 0 take one more.
             if (text.isEmpty() || text.at(0) == u'0' ||
                 !std::all_of(text.utf16(), text.utf16() + text.size(),
                              [](char16_t u) { return u >= u'0' && u <= u'9'; }))
                 return std::vector<Edit>();
             return std::vector<Edit>{{vsizetype(l.end()), 0, u"7"_s}};
         }},
        {u"operands swapped",
         [](const Candidates &c, size_t i,
            const VString &code) -> std::optional<std::vector<Edit>> {
             if (i >= c.binaries.size())
                 return std::nullopt;
             AST::BinaryExpression *b = c.binaries[i];
             const vsizetype l0 = beginOf(b->left), l1 = endOf(b->left);
             const vsizetype r0 = beginOf(b->right), r1 = endOf(b->right);
             const VString left = code.mid(l0, l1 - l0), right = code.mid(r0, r1 - r0);
             if (left == right || l1 > r0)
                 return std::vector<Edit>();
             return std::vector<Edit>{{l0, l1 - l0, right}, {r0, r1 - r0, left}};
         }},
        {u"statement dropped",
         [](const Candidates &c, size_t i, const VString &) -> std::optional<std::vector<Edit>> {
             if (i >= c.lists.size())
                 return std::nullopt;
             AST::Node *s = c.lists[i]->next->statement;
             if (!s)
                 return std::vector<Edit>();
             return std::vector<Edit>{{beginOf(s), endOf(s) - beginOf(s), VString()}};
         }},
        {u"grouping changed by parentheses",
         [](const Candidates &c, size_t i, const VString &) -> std::optional<std::vector<Edit>> {
             if (i >= c.binaries.size())
                 return std::nullopt;
             // l op (rl op2 rr), written without parentheses, becomes
             // (l op rl) op2 rr.
             AST::BinaryExpression *b = c.binaries[i];
             auto *r = AST::cast<AST::BinaryExpression>(b->right);
             if (!r)
                 return std::vector<Edit>();
             return std::vector<Edit>{{beginOf(b), 0, u"("_s}, {endOf(r->left), 0, u")"_s}};
         }},
        {u"identifier renamed",
         [](const Candidates &c, size_t i, const VString &) -> std::optional<std::vector<Edit>> {
             if (i >= c.identifiers.size())
                 return std::nullopt;
             return std::vector<Edit>{
                 {vsizetype(c.identifiers[i]->identifierToken.begin()), 0, u"q"_s}};
         }},
    };
    return list;
}

void addRow(const std::filesystem::path &file, const std::string &name)
{
    const std::string ext = file.extension().string();
    const Entry entry = ext == ".zel"   ? Entry::Document
                        : ext == ".mjs" ? Entry::Module
                                        : Entry::Script;
    VTest::newRow(name.c_str()) << VString::fromStdString(file.string()) << int(entry);
}

} // namespace

class TestZelformatMeaning : public VObject
{
    V_OBJECT(TestZelformatMeaning, VObject)

private:
    void pairs_data();
    void pairs();
    void files_data();
    void files();

    V_META_BEGIN
    V_SLOT(pairs_data)
    V_SLOT(pairs)
    V_SLOT(files_data)
    V_SLOT(files)
    V_META_END
};

void TestZelformatMeaning::pairs_data()
{
    VTest::addColumn<int>("entry");
    VTest::addColumn<VString>("a");
    VTest::addColumn<VString>("b");
    VTest::addColumn<bool>("same");
    const auto row = [](const char *name, Entry entry, const char16_t *a, const char16_t *b,
                        bool same) {
        VTest::newRow(name) << int(entry) << VString(a) << VString(b) << same;
    };
    const Entry S = Entry::Script, M = Entry::Module, D = Entry::Document;
    // Layout: positions, white space, semicolons, the parentheses of a
    // function expression, the kind of a property name.
    row("spaces", S, u"a+b*c", u"a + b * c\n", true);
    row("semicolons", S, u"x = 1\ny = 2", u"x = 1;\ny = 2;", true);
    row("for header layout", S, u"for(;;){}", u"for (;;) {\n}", true);
    row("function layout", S, u"function f(a,b){return a}", u"function f (a, b) {\n return a;\n}",
        true);
    row("property name quoted", S, u"x = {a: 1}", u"x = {'a': 1}", true);
    row("lines of a block", S, u"if (a) { b() } else { c() }",
        u"if (a) {\n b()\n}\nelse {\n c()\n}", true);
    row("document layout", D, u"Item { x: 1; y: 2 }", u"Item {\n    x: 1\n    y: 2\n}\n", true);
    // Meaning: names, values, token texts, operators, nesting.
    row("renamed", S, u"a + b", u"a + c", false);
    row("operands swapped", S, u"a - b", u"b - a", false);
    row("operator", S, u"a - b", u"a + b", false);
    row("parentheses", S, u"a * b + c", u"a * (b + c)", false);
    row("redundant parentheses", S, u"a + b", u"(a + b)", false);
    row("string value", S, u"x = 'a'", u"x = 'b'", false);
    row("string quotes", S, u"x = 'a'", u"x = \"a\"", false);
    row("number spelling", S, u"x = 1", u"x = 1.0", false);
    row("number value", S, u"x = 0.5", u"x = 0.25", false);
    row("big integer", S, u"x = 1", u"x = 1n", false);
    row("regular expression flags", S, u"x = /a/g", u"x = /a/i", false);
    row("template part", S, u"x = `a${b}c`", u"x = `a${b}d`", false);
    row("template expression", S, u"x = `a${b}c`", u"x = `a${d}c`", false);
    row("statement dropped", S, u"a(); b(); c()", u"a(); c()", false);
    row("declaration kind", S, u"let x = 1", u"const x = 1", false);
    row("async", S, u"async function f() {}", u"function f() {}", false);
    row("generator", S, u"function* f() {}", u"function f() {}", false);
    row("yield star", S, u"function* f() { yield* a }", u"function* f() { yield a }", false);
    row("arrow", S, u"f = (a) => a", u"f = function (a) { return a }", false);
    row("spread", S, u"f(...a)", u"f(a)", false);
    row("optional call", S, u"f?.()", u"f()", false);
    row("optional member", S, u"a?.b", u"a.b", false);
    row("optional index", S, u"a?.[0]", u"a[0]", false);
    row("for in and of", S, u"for (x in y) ;", u"for (x of y) ;", false);
    row("label", S, u"a: for (;;) break a", u"b: for (;;) break b", false);
    row("static member", S, u"class A { static f() {} }", u"class A { f() {} }", false);
    row("else dropped", S, u"if (a) b(); else c()", u"if (a) b(); c()", false);
    row("numeric property name", S, u"x = {1: a}", u"x = {2: a}", false);
    row("computed property name", S, u"x = {[a]: 1}", u"x = {a: 1}", false);
    row("export default", M, u"export default a", u"export { a }", false);
    row("imported name", M, u"import { a } from 'm'", u"import { b } from 'm'", false);
    row("module specifier", M, u"import a from 'm'", u"import a from 'n'", false);
    row("binding value", D, u"Item { x: 1 }", u"Item { x: 2 }", false);
    row("binding name", D, u"Item { x: 1 }", u"Item { y: 1 }", false);
    row("object type", D, u"Item { }", u"Rectangle { }", false);
    row("property type", D, u"Item { property int a }", u"Item { property real a }", false);
    row("readonly property", D, u"Item { readonly property int a: 1 }",
        u"Item { property int a: 1 }", false);
    row("required property", D, u"Item { required property int a }", u"Item { property int a }",
        false);
    row("signal parameter", D, u"Item { signal s(int a) }", u"Item { signal s(int b) }", false);
    row("import version", D, u"import A 1.0\nItem {}", u"import A 1.1\nItem {}", false);
    row("import qualifier", D, u"import A as B\nItem {}", u"import A as C\nItem {}", false);
    row("pragma", D, u"pragma Singleton\nItem {}", u"pragma Other\nItem {}", false);
    row("on binding", D, u"Item { Behavior on x {} }", u"Item { Behavior on y {} }", false);
    row("enum value", D, u"Item { enum E { A = 1 } }", u"Item { enum E { A = 2 } }", false);
    row("inline component", D, u"Item { component A: Item {} }", u"Item { component B: Item {} }",
        false);
    row("array binding", D, u"Item { data: [A {}, B {}] }", u"Item { data: [B {}, A {}] }", false);
    // Long statement lists (hashed in parts): the same rules, whichever part
    // a change falls in, and the parts' order counts.
    const auto list = [](int n, const std::function<VString(int)> &statement, VStringView sep) {
        VString res;
        for (int i = 0; i < n; ++i)
            res += statement(i) + sep;
        return res;
    };
    const auto plain = [](int i) {
        return u"a"_s + VString::number(i) + u"=f(" + VString::number(i) + u")"_s;
    };
    const auto longRow = [](const char *name, const VString &a, const VString &b, bool same) {
        VTest::newRow(name) << int(Entry::Script) << a << b << same;
    };
    const VString base = list(200, plain, u";\n");
    longRow("long list, layout", base, list(200, plain, u"\n\n"), true);
    longRow("long list in a function, layout", u"(function(){"_s + base + u"})()"_s,
            u"(function () {\n"_s + list(200, plain, u"\n") + u"}) ()"_s, true);
    for (const int at : {0, 63, 64, 150, 199}) {
        const auto changed = [at, plain](int i) { return i == at ? u"b = 1"_s : plain(i); };
        longRow(("long list, statement " + std::to_string(at) + " changed").c_str(), base,
                list(200, changed, u";\n"), false);
    }
    const auto otherValue = [plain](int i) { return i == 100 ? u"a100=f(101)"_s : plain(i); };
    longRow("long list, a value changed", base, list(200, otherValue, u";\n"), false);
    const auto swapped = [plain](int i) { return plain(i == 70 ? 71 : i == 71 ? 70 : i); };
    longRow("long list, two statements swapped", base, list(200, swapped, u";\n"), false);
    // Enough statements for the parts to be hashed on several threads.
    const VString huge = list(3000, plain, u";\n");
    const auto farValue = [plain](int i) { return i == 2500 ? u"a2500=f(2501)"_s : plain(i); };
    longRow("very long list, layout", huge, list(3000, plain, u"\n"), true);
    longRow("very long list, a value changed", huge, list(3000, farValue, u";\n"), false);
    longRow("long list, last statement dropped", base, list(199, plain, u";\n"), false);
    longRow("long list and a shorter one", list(64, plain, u";\n"), list(63, plain, u";\n"), false);
    // Long lists inside the statements of a long list (cut out of their
    // segment), and lists inside those (not cut again).
    // A statement changed to one of the same length (another callee).
    const auto other = [](int i) {
        return u"a"_s + VString::number(i) + u"=g(" + VString::number(i) + u")"_s;
    };
    const auto functions = [list, plain, other](int count, int length, int moved, int changedIn,
                                                int changedAt, VStringView sep) {
        VString res;
        for (int k = 0; k < count; ++k) {
            // `moved` statements of each function go to the start of the next one.
            const int first = k == 0 ? 0 : -moved;
            const int last = k + 1 == count ? length : length - moved;
            res += u"function g"_s + VString::number(k) + u"(){"_s;
            for (int i = first; i < last; ++i) {
                res += k == changedIn && i == changedAt ? other(k * length + i)
                                                        : plain(k * length + i);
                res += sep;
            }
            res += u"}\n"_s;
        }
        return res + list(70, plain, sep);
    };
    const VString nested = functions(70, 80, 0, -1, -1, u";");
    longRow("nested long lists, layout", nested, functions(70, 80, 0, -1, -1, u"\n"), true);
    for (const int at : {0, 63, 79}) {
        longRow(("nested long lists, inner statement " + std::to_string(at) + " changed").c_str(),
                nested, functions(70, 80, 0, 35, at, u";"), false);
    }
    longRow("nested long lists, a statement moved to the next function", nested,
            functions(70, 80, 1, -1, -1, u";"), false);
    const auto deep = [list, plain, other](int changedAt) {
        VString inner = u"function h(){"_s;
        for (int i = 0; i < 70; ++i)
            inner += (i == changedAt ? other(1000 + i) : plain(1000 + i)) + u";"_s;
        return list(70, plain, u";\n") + u"function g(){"_s + list(70, plain, u";") + inner +
               u"}}\n"_s;
    };
    longRow("long list three levels down, layout", deep(-1), deep(-1) + u"\n\n"_s, true);
    longRow("long list three levels down, a statement changed", deep(-1), deep(40), false);
    // Enough segments at both levels for helpers to hash them.
    const VString wide = functions(300, 70, 0, -1, -1, u";");
    longRow("many nested long lists, layout", wide, functions(300, 70, 0, -1, -1, u"\n"), true);
    longRow("many nested long lists, a statement changed", wide,
            functions(300, 70, 0, 280, 69, u";"), false);
}

// Small pairs: both digests give the answer that follows from what the dump
// writes.
void TestZelformatMeaning::pairs()
{
    VFETCH(int, entry);
    VFETCH(VString, a);
    VFETCH(VString, b);
    VFETCH(bool, same);
    const Parsed pa = parse(a, Entry(entry));
    const Parsed pb = parse(b, Entry(entry));
    VVERIFY(pa.ok);
    VVERIFY(pb.ok);
    VCOMPARE(dumpDigest(pa) == dumpDigest(pb), same);
    VCOMPARE(treeDigest(pa) == treeDigest(pb), same);
    // The threads it runs on do not change the digest.
    for (const int helpers : {0, 1, 7}) {
        VCOMPARE(astMeaningDigest(pa.root, pa.engine->code(), helpers), treeDigest(pa));
        VCOMPARE(astMeaningDigest(pb.root, pb.engine->code(), helpers), treeDigest(pb));
    }
}

void TestZelformatMeaning::files_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("entry");
    const std::filesystem::path root = ZelDomTest::repositoryRoot();
    for (const auto &f :
         ZelDomTest::repositoryFiles({"tests", "programs"}, {".zel", ".js", ".mjs"}))
        addRow(f, std::filesystem::relative(f, root).string());
    if (const char *bundle = std::getenv("ZELFORMAT_BENCH_JS"); bundle && *bundle)
        addRow(bundle, "ZELFORMAT_BENCH_JS");
}

// Every file that parses, its formatted text (plain and with a column
// width) and the planted changes: both digests agree, and both see every
// planted change.
void TestZelformatMeaning::files()
{
    VFETCH(VString, file);
    VFETCH(int, entry);
    VString input = readSource(file.toStdString());
    input.replace(u"\r\n"_s, u"\n"_s);
    Entry kind = Entry(entry);
    Parsed original = parse(input, kind);
    // A ".js" file may hold a module, as zelformat reads it.
    if (!original.ok && kind == Entry::Script) {
        kind = Entry::Module;
        original = parse(input, kind);
    }
    if (!original.ok)
        VSKIP("the file does not parse (a fixture of broken input)");

    for (const VStringList &args : {VStringList(), VStringList{u"-W"_s, u"30"_s}}) {
        const FormattedDocument formatted = formatDocument(file, input, optionsFor(args));
        if (!formatted.ok)
            continue;
        const Parsed again = parse(formatted.text, kind);
        VVERIFY(again.ok);
        const Verdict v = verdict(original, again);
        const std::string label = v.describe(u"formatted "_s + args.join(u" "_s));
        VVERIFY2(v.byDump == v.byTree, label.c_str());
        // zelformat keeps a script only when the digest says so.
        if (kind != Entry::Document)
            VVERIFY2(v.byDump, label.c_str());
    }

    Candidates candidates;
    AST::Node::accept(original.root, &candidates);
    for (const Plant &plant : plants()) {
        // The first candidate whose change still parses.
        for (size_t i = 0;; ++i) {
            const std::optional<std::vector<Edit>> edits = plant.edits(candidates, i, input);
            if (!edits)
                break;
            if (edits->empty())
                continue;
            const Parsed changed = parse(applied(input, *edits), kind);
            if (!changed.ok)
                continue;
            const Verdict v = verdict(original, changed);
            const std::string label = v.describe(VString(plant.name));
            VVERIFY2(!v.byDump && !v.byTree, label.c_str());
            break;
        }
    }
}

VTEST_MAIN(TestZelformatMeaning)
