// Where the comment collection puts the comments of a document: each row is a
// document and every comment it holds, listed with the element (and token
// region) or syntax node it goes to, before or after it, and its raw text
// (the comment with the white space around it that it keeps).

#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>
#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// The attachments of every comment of a document built with its comments:
// "<element path> <region> pre|post <raw>" for region comments (the path
// relative to the document, "file" for the document itself) and
// "node '<source of the node>' pre|post <raw>" for comments of syntax nodes
// as a whole ("token '<token>'" for those of one token). Sorted.
VStringList attachments(const VString &code)
{
    auto env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                DomEnvironment::Option::SingleThreaded |
                                                    DomEnvironment::Option::NoDependencies,
                                                DomCreationOption::Plain);
    auto file = std::make_shared<ZelFile>(u"/work/doc/Main.zel"_s, code);
    env->addZelFile(file, AddOption::Overwrite);
    const DomItem item = DomItem(env).copy(file);
    env->populateFromZelFile(MutableDomItem(item));

    VStringList res;
    const VString marker = u".comments.regionComments[\""_s;
    const VString rootPath = file->fileLocationsTree()->path().toString();
    FileLocations::visitTree(file->fileLocationsTree(), [&](const Path &p,
                                                            const FileLocations::Tree &) {
        // Paths start with the document's own.
        const VString path = p.toString().mid(rootPath.size());
        const vsizetype at = path.indexOf(marker);
        if (at < 0 || !(path.endsWith(u"]"_s) && path.count(u'[') == path.left(at).count(u'[') + 2))
            return true;
        const VString rest = path.mid(at + marker.size());
        const vsizetype quote = rest.indexOf(u'"');
        const VString region = rest.left(quote);
        const bool post = rest.contains(u"postComments"_s);
        const DomItem comment = item.path(Path::fromString(path));
        const VString element = at == 0 ? u"file"_s : path.left(at);
        res.append(element + u" "_s + region + (post ? u" post "_s : u" pre "_s) +
                   comment.field(u"rawComment").value().toString());
        return true;
    });
    const VString source = file->engine()->code().toString();
    for (auto it = file->astComments()->commentedElements().cbegin();
         it != file->astComments()->commentedElements().cend(); ++it) {
        const AST::Node *n = it.key().node;
        VString what;
        if (it.key().anchor.value() < 0) {
            const SourceLocation first = n->firstSourceLocation();
            const SourceLocation last = n->lastSourceLocation();
            what = u"node '"_s + source.mid(first.offset, last.end() - first.offset) + u"'"_s;
        } else {
            const vsizetype start = it.key().anchor.value();
            vsizetype end = start;
            while (end < source.size() && !source.at(end).isSpace())
                ++end;
            what = u"token '"_s + source.mid(start, end - start) + u"'"_s;
        }
        for (const Comment &c : it->preComments())
            res.append(what + u" pre "_s + c.rawComment().toString());
        for (const Comment &c : it->postComments())
            res.append(what + u" post "_s + c.rawComment().toString());
    }
    std::sort(res.begin(), res.end());
    return res;
}

const VString root = u".components[\"\"][0].objects[0]"_s;

// What a lookup from a comment finds in a table: "<offset> <node kind>
// <anchor> <size>", or "none".
VString found(AstRangesVisitor &ranges, const AstRangesVisitor::Keys &table,
              AstRangesVisitor::Pos pos)
{
    if (pos == AstRangesVisitor::npos || pos >= AstRangesVisitor::Pos(table.size()))
        return u"none"_s;
    const AstRangesVisitor::Key k = table[size_t(ranges.representative(table, pos))];
    const ElementRef &e = ranges.candidate(k);
    const NodeRef &n = std::get<NodeRef>(e.element);
    return VString::number(AstRangesVisitor::offsetOf(k)) + u" "_s + VString::number(n.node->kind) +
           u" "_s + VString::number(n.anchor.value()) + u" "_s + VString::number(e.size);
}

// Per comment of a script, what the lookups of the comment collection find
// around it (the first start and end at or after it, the last ones before
// those), from the syntax nodes' tables: all of them, or only the
// neighbours of the comments, found in one walk or in parts.
VStringList lookups(const VString &code, bool onlyNeighbours, int parts = 1)
{
    auto engine = std::make_shared<Engine>();
    Lexer lexer(engine.get());
    lexer.setCode(code, 1, false);
    Parser parser(engine.get());
    if (!parser.parseScript())
        return {u"syntax error"_s};
    AstRangesVisitor ranges;
    if (onlyNeighbours)
        ranges.keepOnlyNeighboursOf(engine->comments());
    ranges.addNodeRanges(parser.rootNode(), parts);
    ranges.finish();
    VStringList res;
    res.append(ranges.hasCandidates() ? u"candidates"_s : u"no candidates"_s);
    for (const SourceLocation &c : engine->comments()) {
        const auto start = ranges.firstAtOrAfter(ranges.starts, c.offset);
        const auto end = ranges.firstAtOrAfter(ranges.ends, vint64(c.offset) + c.length);
        res.append(found(ranges, ranges.starts, start) + u" / "_s +
                   found(ranges, ranges.starts, ranges.previous(ranges.starts, start)) + u" / "_s +
                   found(ranges, ranges.ends, end) + u" / "_s +
                   found(ranges, ranges.ends, ranges.previous(ranges.ends, end)));
    }
    return res;
}

} // namespace

class TestZelDomCommentCollector : public VObject
{
    V_OBJECT(TestZelDomCommentCollector, VObject)

private:
    void attach_data();
    void attach();
    void neighboursFindWhatAllFind_data();
    void neighboursFindWhatAllFind();
    void searchesInAnyOrder_data();
    void searchesInAnyOrder();

    V_META_BEGIN
    V_SLOT(attach_data)
    V_SLOT(attach)
    V_SLOT(neighboursFindWhatAllFind_data)
    V_SLOT(neighboursFindWhatAllFind)
    V_SLOT(searchesInAnyOrder_data)
    V_SLOT(searchesInAnyOrder)
    V_META_END
};

void TestZelDomCommentCollector::attach_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");

    // Code before the comment on its line: it follows what ends there; the
    // document's own region ends with its last token.
    VTest::newRow("after a binding, after the document")
        << u"Item {\n    width: 1 // w\n}\n// end\n"_s
        << VStringList({root + u".bindings[\"width\"][0] MainRegion post  // w\n"_s,
                        u"file MainRegion post // end\n"_s});
    // Only the brace before it, which takes no comments of an object: the
    // comment goes before the first token that starts after it, the name of
    // the binding (its identifier region leads its main region).
    VTest::newRow("after the opening brace of a document starting at offset 0")
        << u"Item { // c\n    width: 1\n}\n"_s
        << VStringList({root + u".bindings[\"width\"][0] IdentifierRegion pre  // c\n    "_s});
    // The comma after a method's parameter belongs to that parameter.
    VTest::newRow("after the comma of a method parameter")
        << u"Item {\n    function f(a, // first\n        b) {}\n}\n"_s
        << VStringList(
               {root +
                u".methods[\"f\"][0].parameters[0] CommaTokenRegion post  // first\n        "_s});
    // A parameter's default value keeps the comment after it, before the
    // comma; the equals sign keeps the one after it.
    VTest::newRow("around the default values of method parameters")
        << u"Item {\n    function f(a /*x*/ = /*y*/ g(1) /*z*/, b = 2 /*e*/, c /*f*/) {}\n}\n"_s
        << VStringList({root + u".methods[\"f\"][0].parameters[0] EqualTokenRegion post  /*y*/ "_s,
                        root + u".methods[\"f\"][0].parameters[0] IdentifierRegion post  /*x*/ "_s,
                        root + u".methods[\"f\"][0].parameters[2] IdentifierRegion post  /*f*/"_s,
                        u"node '2' post  /*e*/"_s, u"node 'g(1)' post  /*z*/"_s});
    // Inside a method body the statement after the comment takes it.
    VTest::newRow("in a method body")
        << u"Item {\n    function f() {\n        // inside\n        return 1\n    }\n}\n"_s
        << VStringList({u"node 'return 1' pre         // inside\n        "_s});
    // The name of an import takes no comments; the import as a whole ends
    // with its version (three implicit imports come before it).
    VTest::newRow("after an import")
        << u"import Vyr.Controls 2.15 // after import\nItem {}\n"_s
        << VStringList({u".imports[3] MainRegion post  // after import\n"_s});
    // A blank line before the comment: before the next object's name; the
    // last comment of an object follows its last child.
    VTest::newRow("between children, after the last child")
        << u"Item {\n    Rectangle {}\n\n    // before text\n    Text {}\n    // last\n}\n"_s
        << VStringList({root + u".children[1] IdentifierRegion pre     // before text\n    "_s,
                        root + u".children[1] MainRegion post     // last\n"_s});

    // Two comments on their own lines before one binding: both go before
    // its name, in source order.
    VTest::newRow("several before one element")
        << u"Item {\n    // one\n    // two\n    width: 1\n}\n"_s
        << VStringList({root + u".bindings[\"width\"][0] IdentifierRegion pre     // one\n    "_s,
                        root + u".bindings[\"width\"][0] IdentifierRegion pre     // two\n    "_s});
    // A property with a value is a binding and a property definition that
    // end together; the bindings come first in path order.
    VTest::newRow("after a property with a value")
        << u"Item {\n    property int count: 2 // doubled\n}\n"_s
        << VStringList({root + u".bindings[\"count\"][0] MainRegion post  // doubled\n"_s});
    // Deep in nested objects, with a later sibling of an ancestor; the raw
    // text reaches to the brace on the next line.
    VTest::newRow("after a binding of a nested object")
        << u"Item {\n    Rectangle {\n        Text {\n            text: \"a\" // inner\n"
           u"        }\n    }\n    Rectangle {}\n}\n"_s
        << VStringList({root + u".children[0].children[0].bindings[\"text\"][0] MainRegion post "
                               u" // inner\n        "_s});

    // Far from the start of a long document, amid bindings with script code.
    VString code = u"Item {\n"_s;
    for (int i = 0; i < 40; ++i) {
        if (i == 30)
            code += u"    // row 30\n"_s;
        code += u"    Rectangle { width: "_s + VString::number(i) + u" }\n"_s;
    }
    code += u"}\n"_s;
    VTest::newRow("amid many objects")
        << code
        << VStringList({root + u".children[30] IdentifierRegion pre     // row 30\n    "_s});
}

void TestZelDomCommentCollector::attach()
{
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    VCOMPARE(attachments(code), expected);
}

VTEST_MAIN(TestZelDomCommentCollector)

void TestZelDomCommentCollector::neighboursFindWhatAllFind_data()
{
    VTest::addColumn<VString>("code");
    // Comments first and last in the text, alone, side by side, between two
    // tokens of one node (the parentheses of a loop, the commas of
    // parameters), at offsets where several nodes start or end, inside
    // nested functions and far apart in a long text.
    VTest::newRow("only a comment") << u"/* c */\n"_s;
    VTest::newRow("first and last") << u"// head\nvar a = 1; // tail"_s;
    VTest::newRow("side by side") << u"a/*x*//*y*/+/*z*/b;\n//1\n//2\n"_s;
    VTest::newRow("loop parentheses")
        << u"for (/*a*/ var i = 0; i < n /*b*/; ++i /*c*/) /*d*/ { f(i) /*e*/ }\n"_s;
    VTest::newRow("parameters and defaults")
        << u"function f(a /*x*/ = /*y*/ g(1) /*z*/, b = 2 /*e*/, c /*f*/) {}\n"_s;
    VTest::newRow("many ends at one offset")
        << u"x = a(b(c(d))) /* after */;\ny = [[[1]]] // too\n"_s;
    VTest::newRow("nested functions")
        << u"function o() {\n    // in o\n    return function i() {\n        /* in i */\n"
           u"        return () => { /* arrow */ };\n    } // end i\n}\n"_s;
    VTest::newRow("html-like") << u"a = 1 <!-- old\n--> older\nb = 2\n"_s;
    VString code;
    for (int i = 0; i < 300; ++i) {
        code += u"function f"_s + VString::number(i) + u"(a, b) { return a + b * "_s +
                VString::number(i) + u"; }\n"_s;
        if (i % 37 == 0)
            code += u"// note "_s + VString::number(i) + u"\n"_s;
        if (i % 53 == 0)
            code += u"var v"_s + VString::number(i) + u" = /* inline */ "_s + VString::number(i) +
                    u";\n"_s;
    }
    VTest::newRow("long text") << code;
    // Statements that are alike and comments on the lines between them,
    // where the walk in parts cuts the text.
    VString alike;
    for (int i = 0; i < 40; ++i)
        alike += u"f(1); /* "_s + VString::number(i) + u" */\n"_s;
    VTest::newRow("alike statements") << alike;
    // The statements of a bundle's function, with code before and after
    // that function, and comments there too.
    VTest::newRow("bundle") << u"/* head */ var m = {}; ((module) => { // open\n"_s + alike +
                                   u"})(m /* arg */); // after\nvar z = 1; /* tail */"_s;
}

void TestZelDomCommentCollector::neighboursFindWhatAllFind()
{
    VFETCH(VString, code);
    const VStringList all = lookups(code, false);
    VVERIFY(all.size() > 1);
    VCOMPARE(lookups(code, true), all);
    VCOMPARE(lookups(code, true, 2), all);
    VCOMPARE(lookups(code, true, 3), all);
}

void TestZelDomCommentCollector::searchesInAnyOrder_data()
{
    // The order in which offsets are asked for: each search starts where
    // the one before ended, so searches forward, backward and jumping both
    // ways must find the same entries.
    VTest::addColumn<int>("order");
    VTest::newRow("forward") << 0;
    VTest::newRow("backward") << 1;
    VTest::newRow("jumping") << 2;
}

void TestZelDomCommentCollector::searchesInAnyOrder()
{
    VFETCH(int, order);
    const VString code =
        u"/* a */ var x = f(1, 2); // b\nfunction g(p) {\n    return p + 1; /* c */\n}\n"
        u"if (x) g(x) /* d */;\nelse { while (x) { --x } }\n// e\n"_s;
    auto engine = std::make_shared<Engine>();
    Lexer lexer(engine.get());
    lexer.setCode(code, 1, false);
    Parser parser(engine.get());
    VVERIFY(parser.parseScript());
    for (const bool onlyNeighbours : {false, true}) {
        AstRangesVisitor ranges;
        if (onlyNeighbours)
            ranges.keepOnlyNeighboursOf(engine->comments());
        ranges.addNodeRanges(parser.rootNode());
        ranges.finish();
        for (const AstRangesVisitor::Keys *table : {&ranges.starts, &ranges.ends}) {
            VVERIFY(table->size() > 2);
            // Every entry is a syntax node, so the one found for an offset
            // is the last entry of the smallest offset at or after it (the
            // table's size when none is).
            const auto expected = [table](vint64 offset) {
                auto res = AstRangesVisitor::Pos(table->size());
                vint64 best = -1;
                for (size_t i = 0; i < table->size(); ++i) {
                    const vint64 o = AstRangesVisitor::offsetOf((*table)[i]);
                    if (o >= offset && (best < 0 || o <= best)) {
                        best = o;
                        res = AstRangesVisitor::Pos(i);
                    }
                }
                return res;
            };
            const vint64 n = code.size() + 2;
            for (vint64 k = 0; k < n; ++k) {
                const vint64 offset = order == 0   ? k - 1
                                      : order == 1 ? n - 2 - k
                                                   : (k * 37) % n - 1;
                VCOMPARE(ranges.firstAtOrAfter(*table, offset), expected(offset));
            }
        }
    }
}
