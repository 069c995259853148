// The script expressions the builder makes for a document, side by side in a
// pool over the document's engine and comments: each shows what an ordinary
// expression made from the same arguments shows, lives as long as any
// pointer to an expression of its pool, and a copy or a new code of one
// leaves the others as they were.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"

#include <memory>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using ET = ScriptExpression::ExpressionType;

// Made by the hundred thousand for a large document: the engine, the
// comments and the text are held once per document, not in each.
static_assert(sizeof(void *) != 8 || sizeof(ScriptExpression) <= 56);

std::shared_ptr<Engine> engineOver(const VString &text)
{
    auto engine = std::make_shared<Engine>();
    engine->setCode(text);
    return engine;
}

} // namespace

class TestZelDomScriptExpressionPool : public VObject
{
    V_OBJECT(TestZelDomScriptExpressionPool, VObject)

private:
    void pooledShowsItsArguments_data();
    void pooledShowsItsArguments();
    void poolLivesWithItsExpressions_data();
    void poolLivesWithItsExpressions();
    void newCodeLeavesTheOthers_data();
    void newCodeLeavesTheOthers();
    void builtDocumentExpressionsOutliveTheFile();
    void surroundingsOfEverySize_data();
    void surroundingsOfEverySize();

    V_META_BEGIN
    V_SLOT(pooledShowsItsArguments_data)
    V_SLOT(pooledShowsItsArguments)
    V_SLOT(poolLivesWithItsExpressions_data)
    V_SLOT(poolLivesWithItsExpressions)
    V_SLOT(newCodeLeavesTheOthers_data)
    V_SLOT(newCodeLeavesTheOthers)
    V_SLOT(builtDocumentExpressionsOutliveTheFile)
    V_SLOT(surroundingsOfEverySize_data)
    V_SLOT(surroundingsOfEverySize)
    V_META_END
};

// The engine's text is "function f() { return 1 } // end". The code, the
// pre-code and the post-code are cut from it at [from, to) (-1: the text
// "elsewhere" instead, -2: a null view), the location given is `place`
// (offset, length). The expression shows the three texts given, wherever
// they stand, and the location, type, engine and comments given.
void TestZelDomScriptExpressionPool::pooledShowsItsArguments_data()
{
    VTest::addColumn<VList<int>>("cuts"); // codeFrom, codeTo, preFrom, preTo, postFrom, postTo
    VTest::addColumn<VList<int>>("place");
    VTest::addColumn<int>("type");
    VTest::addColumn<VString>("pre");
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("post");
    VTest::addColumn<bool>("nullCode");

    const int body = int(ET::FunctionBody);
    const int binding = int(ET::BindingExpression);
    VTest::newRow("code at its location") << VList<int>{15, 23, 0, 0, 0, 0} << VList<int>{15, 8}
                                          << binding << u""_s << u"return 1"_s << u""_s << false;
    VTest::newRow("code at its location, pre-code and post-code next to it")
        << VList<int>{13, 25, 0, 13, 25, 32} << VList<int>{13, 12} << body << u"function f() "_s
        << u"{ return 1 }"_s << u" // end"_s << false;
    VTest::newRow("a location shorter than the code")
        << VList<int>{13, 25, 0, 13, 25, 32} << VList<int>{13, 5} << body << u"function f() "_s
        << u"{ return 1 }"_s << u" // end"_s << false;
    VTest::newRow("a location before the code")
        << VList<int>{13, 25, 0, 0, 0, 0} << VList<int>{0, 12} << body << u""_s << u"{ return 1 }"_s
        << u""_s << false;
    VTest::newRow("code from another text") << VList<int>{-1, -1, 0, 0, 0, 0} << VList<int>{0, 9}
                                            << binding << u""_s << u"elsewhere"_s << u""_s << false;
    VTest::newRow("a gap between pre-code and code")
        << VList<int>{13, 25, 0, 12, 25, 32} << VList<int>{13, 12} << body << u"function f()"_s
        << u"{ return 1 }"_s << u" // end"_s << false;
    VTest::newRow("post-code from another text")
        << VList<int>{13, 25, 0, 13, -1, -1} << VList<int>{13, 12} << body << u"function f() "_s
        << u"{ return 1 }"_s << u"elsewhere"_s << false;
    VTest::newRow("empty code at its location")
        << VList<int>{13, 13, 0, 13, 13, 32} << VList<int>{13, 0} << body << u"function f() "_s
        << u""_s << u"{ return 1 } // end"_s << false;
    // The type is kept beside the engine and comments: the largest ones too.
    VTest::newRow("module code at its location")
        << VList<int>{0, 32, 0, 0, 0, 0} << VList<int>{0, 32} << int(ET::ESMCode) << u""_s
        << u"function f() { return 1 } // end"_s << u""_s << false;
    VTest::newRow("script code from another text")
        << VList<int>{-1, -1, 0, 0, 0, 0} << VList<int>{0, 0} << int(ET::JSCode) << u""_s
        << u"elsewhere"_s << u""_s << false;
    VTest::newRow("null code") << VList<int>{-2, -2, 0, 0, 0, 0} << VList<int>{0, 0} << binding
                               << u""_s << u""_s << u""_s << true;
}

void TestZelDomScriptExpressionPool::pooledShowsItsArguments()
{
    VFETCH(VList<int>, cuts);
    VFETCH(VList<int>, place);
    VFETCH(int, type);
    VFETCH(VString, pre);
    VFETCH(VString, code);
    VFETCH(VString, post);
    VFETCH(bool, nullCode);

    const auto engine = engineOver(u"function f() { return 1 } // end"_s);
    const auto comments = std::make_shared<AstComments>(engine);
    const VString elsewhere = u"elsewhere"_s;
    const VStringView all = engine->code();
    auto cut = [&](int from, int to) {
        if (from == -2)
            return VStringView();
        return from < 0 ? VStringView(elsewhere) : all.mid(from, to - from);
    };
    const SourceLocation loc{vuint32(place[0]), vuint32(place[1]), 1, vuint32(place[0]) + 1};
    const auto pool = std::make_shared<ScriptExpressionPool>(engine, comments);
    const auto pooled =
        ScriptExpressionPool::make(pool, cut(cuts[0], cuts[1]), nullptr, ET(type), loc,
                                   cut(cuts[2], cuts[3]), cut(cuts[4], cuts[5]));
    const auto ordinary = std::make_shared<ScriptExpression>(
        cut(cuts[0], cuts[1]), engine, nullptr, comments, ET(type), loc, 0, cut(cuts[2], cuts[3]),
        cut(cuts[4], cuts[5]));
    VCOMPARE(pool->size(), vsizetype(1));
    for (const auto &e : {pooled, ordinary}) {
        VCOMPARE(e->preCode().toString(), pre);
        VCOMPARE(e->code().toString(), code);
        VCOMPARE(e->code().isNull(), nullCode);
        VCOMPARE(e->postCode().toString(), post);
        VCOMPARE(int(e->expressionType()), type);
        VVERIFY(e->localOffset() == loc);
        VVERIFY(e->engine() == engine);
        VVERIFY(e->astComments() == comments);
        VVERIFY(e->ast() == nullptr);
    }
    // A copy keeps the code, the location and the sources, not the
    // surroundings.
    const ScriptExpression copy(*pooled);
    VCOMPARE(int(copy.expressionType()), type);
    VCOMPARE(copy.code().toString(), code);
    VCOMPARE(copy.code().isNull(), nullCode);
    VVERIFY(copy.preCode().isEmpty());
    VVERIFY(copy.postCode().isEmpty());
    VVERIFY(copy.localOffset() == loc);
    VVERIFY(copy.engine() == engine);
    VVERIFY(copy.astComments() == comments);
}

// `count` expressions over "e0 e1 e2 ...", one per name; every pointer but
// the one to expression `kept` is dropped, with the pool's and the engine's.
// The kept one still shows its code; once it and a copy made of it are gone,
// so is the engine (nothing holds it round).
void TestZelDomScriptExpressionPool::poolLivesWithItsExpressions_data()
{
    VTest::addColumn<int>("count");
    VTest::addColumn<int>("kept");
    VTest::newRow("one expression") << 1 << 0;
    VTest::newRow("a first block, full") << 8 << 7;
    VTest::newRow("the first of a second block") << 9 << 8;
    VTest::newRow("the first of three blocks") << 30 << 0;
    VTest::newRow("in the middle of many largest blocks") << 5000 << 2500;
    VTest::newRow("the last of many largest blocks") << 5000 << 4999;
}

void TestZelDomScriptExpressionPool::poolLivesWithItsExpressions()
{
    VFETCH(int, count);
    VFETCH(int, kept);

    VString text;
    std::vector<SourceLocation> places;
    for (int i = 0; i < count; ++i) {
        const VString name = u"e"_s + VString::number(i);
        places.push_back(SourceLocation(vuint32(text.size()), vuint32(name.size()), 1,
                                        vuint32(text.size()) + 1));
        text += name + u" "_s;
    }
    std::weak_ptr<Engine> engineAlive;
    std::weak_ptr<ScriptExpression> keptAlive;
    std::shared_ptr<ScriptExpression> keep;
    {
        const auto engine = engineOver(text);
        engineAlive = engine;
        auto pool = std::make_shared<ScriptExpressionPool>(engine, nullptr);
        std::vector<std::shared_ptr<ScriptExpression>> all;
        for (const SourceLocation &l : places)
            all.push_back(ScriptExpressionPool::make(pool, engine->code().mid(l.offset, l.length),
                                                     nullptr, ET::BindingExpression, l));
        VCOMPARE(pool->size(), vsizetype(count));
        for (int i = 0; i < count; ++i)
            VCOMPARE(all[size_t(i)]->code().toString(), u"e"_s + VString::number(i));
        keep = all[size_t(kept)];
        keptAlive = keep;
    }
    const VString expected = u"e"_s + VString::number(kept);
    VCOMPARE(keep->code().toString(), expected);
    VVERIFY(!engineAlive.expired());
    auto copy = std::make_shared<ScriptExpression>(*keep);
    keep.reset();
    VVERIFY(keptAlive.expired());
    VCOMPARE(copy->code().toString(), expected);
    VVERIFY(copy->engine() && copy->engine() == engineAlive.lock());
    copy.reset();
    VVERIFY(engineAlive.expired());
}

// Two pooled expressions and a copy of the first; the first gets a new code.
// It parses that code with an engine and comments of its own (none for an
// empty code, which keeps the comments); the copy and the other pooled
// expression keep the document's code, engine and comments.
void TestZelDomScriptExpressionPool::newCodeLeavesTheOthers_data()
{
    VTest::addColumn<int>("type");
    VTest::addColumn<VString>("newCode");
    VTest::addColumn<int>("astKind"); // -1: no tree
    VTest::newRow("a new code") << int(ET::BindingExpression) << u"a + b"_s
                                << int(AST::Node::Kind_BinaryExpression);
    VTest::newRow("an empty code") << int(ET::BindingExpression) << u""_s << -1;
    // A body's statements are kept as their list.
    VTest::newRow("a new body") << int(ET::FunctionBody) << u"a(); b()"_s
                                << int(AST::Node::Kind_StatementList);
    VTest::newRow("an empty body") << int(ET::FunctionBody) << u""_s << -1;
}

void TestZelDomScriptExpressionPool::newCodeLeavesTheOthers()
{
    VFETCH(int, type);
    VFETCH(VString, newCode);
    VFETCH(int, astKind);

    const auto engine = engineOver(u"x: y"_s);
    const auto comments = std::make_shared<AstComments>(engine);
    const auto pool = std::make_shared<ScriptExpressionPool>(engine, comments);
    const SourceLocation first(0, 1, 1, 1);
    const SourceLocation second(3, 1, 1, 4);
    const auto a =
        ScriptExpressionPool::make(pool, engine->code().mid(0, 1), nullptr, ET(type), first);
    const auto b = ScriptExpressionPool::make(pool, engine->code().mid(3, 1), nullptr,
                                              ET::BindingExpression, second);
    const ScriptExpression copy(*a);

    a->setCode(newCode);
    VCOMPARE(a->code().toString(), newCode);
    VCOMPARE(int(a->expressionType()), type);
    if (astKind < 0) {
        VVERIFY(!a->ast());
        VVERIFY(!a->engine());
        VVERIFY(a->astComments() == comments);
    } else {
        VVERIFY(a->ast());
        VCOMPARE(int(a->ast()->kind), astKind);
        VVERIFY(a->engine() && a->engine() != engine);
        VVERIFY(a->astComments() && a->astComments() != comments);
        VVERIFY(a->astComments()->engine() == a->engine());
    }
    VCOMPARE(copy.code().toString(), u"x"_s);
    VCOMPARE(int(copy.expressionType()), type);
    VVERIFY(copy.engine() == engine);
    VVERIFY(copy.astComments() == comments);
    VVERIFY(copy.localOffset() == first);
    VCOMPARE(b->code().toString(), u"y"_s);
    VVERIFY(b->engine() == engine);
    VVERIFY(b->astComments() == comments);
    VVERIFY(b->localOffset() == second);
}

// The expressions of a built document share the document's engine and
// comments, and one taken out of it stays whole once the document is gone.
void TestZelDomScriptExpressionPool::builtDocumentExpressionsOutliveTheFile()
{
    std::shared_ptr<ScriptExpression> width;
    std::shared_ptr<ScriptExpression> body;
    {
        const DomItem file = DomItem::fromCode(
            u"import ZEL\nItem {\n  width: a + 1\n  height: 2\n  function f() { return 3 }\n}\n"_s);
        const DomItem root =
            file.field(u"components").key(VString()).index(0).field(u"objects").index(0);
        width = root.field(u"bindings")
                    .key(u"width"_s)
                    .index(0)
                    .field(u"value")
                    .ownerAs<ScriptExpression>();
        const auto height = root.field(u"bindings")
                                .key(u"height"_s)
                                .index(0)
                                .field(u"value")
                                .ownerAs<ScriptExpression>();
        body =
            root.field(u"methods").key(u"f"_s).index(0).field(u"body").ownerAs<ScriptExpression>();
        VVERIFY(width && height && body);
        const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
        VVERIFY(zelFile);
        VVERIFY(width->engine() == zelFile->engine());
        VVERIFY(height->engine() == zelFile->engine());
        VVERIFY(width->astComments() == zelFile->astComments());
        VVERIFY(body->astComments() == zelFile->astComments());
    }
    VCOMPARE(width->code().toString(), u"a + 1"_s);
    VVERIFY(width->ast());
    VCOMPARE(int(width->ast()->kind), int(AST::Node::Kind_BinaryExpression));
    // A method's body is its statements, the rest of the method around them.
    VCOMPARE(body->code().toString(), u"return 3"_s);
    VCOMPARE(body->preCode().toString(), u"function f() { "_s);
    VCOMPARE(body->postCode().toString(), u" }"_s);
    VCOMPARE(width->localOffset().startLine, vuint32(3));
    VCOMPARE(width->localOffset().startColumn, vuint32(10));
}

// A pre-code of `preSize` units 'p', a code of `codeSize` units 'c' and a
// post-code of `postSize` units 'q', cut next to each other from the
// engine's text (`adjacent`) or given as texts of their own; the location
// gives the code's offset and size and the line and column given. Small
// values are packed into the expression, and a placement with one large
// value is kept aside with the other rare fields; a script element set
// later (`element`) goes there too. Every field reads the same before and
// after the element is set, and on a copy.
void TestZelDomScriptExpressionPool::surroundingsOfEverySize_data()
{
    VTest::addColumn<int>("preSize");
    VTest::addColumn<int>("codeSize");
    VTest::addColumn<int>("postSize");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("column");
    VTest::addColumn<bool>("adjacent");
    VTest::addColumn<int>("type");

    const int body = int(ET::FunctionBody);
    const int esm = int(ET::ESMCode);
    const int binding = int(ET::BindingExpression);
    VTest::newRow("none") << 0 << 2 << 0 << 0 << 0 << true << body;
    VTest::newRow("small") << 3 << 2 << 2 << 1 << 4 << true << esm;
    VTest::newRow("pre-code only") << 5 << 2 << 0 << 7 << 1 << true << body;
    VTest::newRow("post-code only") << 0 << 2 << 5 << 1 << 1 << true << esm;
    VTest::newRow("no code") << 3 << 0 << 3 << 2 << 3 << true << binding;
    VTest::newRow("the largest packed") << 255 << 0xfffe << 63 << 0x3fffff << 0xfff << true << esm;
    VTest::newRow("all the largest but a code at the first length aside")
        << 255 << 0xffff << 63 << 0x3fffff << 0xfff << true << body;
    VTest::newRow("a code at the first length aside") << 1 << 0xffff << 1 << 1 << 2 << true << body;
    VTest::newRow("a longer code") << 0 << 70000 << 0 << 3 << 1 << true << binding;
    VTest::newRow("a column aside") << 1 << 2 << 1 << 1 << 0x1000 << true << esm;
    VTest::newRow("a line aside") << 1 << 2 << 1 << 0x400000 << 1 << true << body;
    VTest::newRow("the largest line and column") << 0 << 2 << 0 << -1 << -1 << true << esm;
    VTest::newRow("a pre-code aside") << 256 << 2 << 0 << 1 << 1 << true << body;
    VTest::newRow("a post-code aside") << 0 << 2 << 64 << 1 << 1 << true << esm;
    VTest::newRow("pre-code and post-code past 16 bits")
        << 0xffff << 2 << 0xffff << 5 << 5 << true << esm;
    VTest::newRow("a large pre-code") << 70000 << 2 << 4 << 9 << 9 << true << body;
    VTest::newRow("a large post-code") << 4 << 2 << 70000 << 9 << 9 << true << esm;
    VTest::newRow("small, from other texts") << 3 << 2 << 2 << 1 << 1 << false << esm;
    VTest::newRow("large, from other texts") << 70000 << 2 << 0xffff << 1 << 1 << false << body;
}

void TestZelDomScriptExpressionPool::surroundingsOfEverySize()
{
    VFETCH(int, preSize);
    VFETCH(int, codeSize);
    VFETCH(int, postSize);
    VFETCH(int, line);
    VFETCH(int, column);
    VFETCH(bool, adjacent);
    VFETCH(int, type);

    const VString pre = VString(vsizetype(preSize), VChar(u'p'));
    const VString code = VString(vsizetype(codeSize), VChar(u'c'));
    const VString post = VString(vsizetype(postSize), VChar(u'q'));
    const auto engine = engineOver(pre + code + post);
    const auto comments = std::make_shared<AstComments>(engine);
    const VStringView all = engine->code();
    const VStringView codeView = all.mid(preSize, codeSize);
    const VStringView preView = adjacent ? all.mid(0, preSize) : VStringView(pre);
    const VStringView postView =
        adjacent ? all.mid(preSize + codeSize, postSize) : VStringView(post);
    const SourceLocation loc{vuint32(preSize), vuint32(codeSize), vuint32(line), vuint32(column)};
    const auto pool = std::make_shared<ScriptExpressionPool>(engine, comments);
    const auto pooled =
        ScriptExpressionPool::make(pool, codeView, nullptr, ET(type), loc, preView, postView);
    const auto ordinary = std::make_shared<ScriptExpression>(codeView, engine, nullptr, comments,
                                                             ET(type), loc, 0, preView, postView);
    auto element = std::make_shared<ScriptElements::GenericScriptElement>(loc, loc);
    for (const auto &e : {pooled, ordinary}) {
        for (int round = 0; round < 2; ++round) {
            VCOMPARE(e->preCode().size(), vsizetype(preSize));
            VCOMPARE(e->preCode().toString(), pre);
            VCOMPARE(e->code().size(), vsizetype(codeSize));
            VCOMPARE(e->code().toString(), code);
            VCOMPARE(e->postCode().size(), vsizetype(postSize));
            VCOMPARE(e->postCode().toString(), post);
            VCOMPARE(int(e->expressionType()), type);
            VCOMPARE(e->localOffset().offset, loc.offset);
            VCOMPARE(e->localOffset().length, loc.length);
            VCOMPARE(e->localOffset().startLine, loc.startLine);
            VCOMPARE(e->localOffset().startColumn, loc.startColumn);
            VVERIFY(e->engine() == engine);
            VVERIFY(e->astComments() == comments);
            VCOMPARE(e->scriptElement().base().get(),
                     round == 0 ? static_cast<ScriptElement *>(nullptr) : element.get());
            e->setScriptElement(ScriptElementVariant(element));
        }
        const ScriptExpression copy(*e);
        VCOMPARE(copy.code().toString(), code);
        VVERIFY(copy.preCode().isEmpty());
        VVERIFY(copy.postCode().isEmpty());
        VCOMPARE(int(copy.expressionType()), type);
        VVERIFY(copy.engine() == engine);
        VVERIFY(copy.astComments() == comments);
        VVERIFY(copy.localOffset() == loc);
    }
}

VTEST_MAIN(TestZelDomScriptExpressionPool)
