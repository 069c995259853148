// Multi-line tokens of the highlighting visitor in documents whose lines end
// with any of the protocol's three line ends, alone or mixed: each line of a
// block comment or of a string is a token of its own, on its own line, and no
// token holds a line break.

#include "../zellsanalysis/zellsanalysisfixture.h"

#include "zells/features/highlightingvisitor.h"

#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <utility>

using namespace ZelHighlighting;
using namespace Vyr::Literals;

namespace {

// The document's lines; each row gives the break after each of them.
const VStringList documentLines{u"import VyrBrisk"_s,
                                u"/* one"_s,
                                VString(),
                                u"   two */"_s,
                                u"Item {"_s,
                                u"    property string s: \"a"_s,
                                u"b\""_s,
                                u"    property string t: `c"_s,
                                u"d`"_s,
                                u"    // last"_s,
                                u"}"_s};

// A token the rules give: the text it starts at (found by a plain search of
// the document), its kind, its 1-based line and column, its length.
struct Expected
{
    VString startsAt;
    int kind;
    int line;
    int column;
    int length;
};

const Expected expectedTokens[] = {
    {u"/* one"_s, CommentToken, 2, 1, 6},   {u"   two */"_s, CommentToken, 4, 1, 9},
    {u"\"a"_s, StringToken, 6, 24, 2},      {u"b\""_s, StringToken, 7, 1, 2},
    {u"// last"_s, CommentToken, 10, 5, 7},
};

// The 1-based line and column of `offset` in `text`, counting each line
// feed, carriage return and line feed pair, and lone carriage return as one
// line end.
std::pair<int, int> lineAndColumn(const VString &text, vsizetype offset)
{
    int line = 1;
    int column = 1;
    for (vsizetype i = 0; i < offset; ++i) {
        const VChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\n' || c == u'\r') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

} // namespace

class TestHighlightingLineEnds : public VObject
{
    V_OBJECT(TestHighlightingLineEnds, VObject)

private:
    void multiLineTokens_data();
    void multiLineTokens();

    V_META_BEGIN
    V_SLOT(multiLineTokens_data)
    V_SLOT(multiLineTokens)
    V_META_END
};

void TestHighlightingLineEnds::multiLineTokens_data()
{
    VTest::addColumn<VStringList>("breaks");
    const vsizetype n = documentLines.size();
    VTest::newRow("line feeds") << VStringList(n, u"\n"_s);
    VTest::newRow("carriage returns and line feeds") << VStringList(n, u"\r\n"_s);
    VTest::newRow("lone carriage returns") << VStringList(n, u"\r"_s);
    VStringList mixed;
    const VStringList kinds{u"\r"_s, u"\r\n"_s, u"\n"_s};
    for (vsizetype i = 0; i < n; ++i)
        mixed.append(kinds.at(i % kinds.size()));
    VTest::newRow("mixed") << mixed;
    VStringList mixedOtherWay;
    for (vsizetype i = 0; i < n; ++i)
        mixedOtherWay.append(kinds.at((i + 1) % kinds.size()));
    VTest::newRow("mixed, shifted") << mixedOtherWay;
}

void TestHighlightingLineEnds::multiLineTokens()
{
    VFETCH(VStringList, breaks);
    VString text;
    for (vsizetype i = 0; i < documentLines.size(); ++i)
        text += documentLines.at(i) + breaks.at(i);
    VLoggingCategory::setFilterRules(u"vyr.languageserver.semanticTokens.debug=false"_s);
    const ZellsTest::Workspace ws({{u"Doc.zel"_s, text}});
    VVERIFY(ws.isValid());
    VCOMPARE(ws.code(u"Doc.zel"_s), text);
    const HighlightsContainer tokens = Utils::visitTokens(ws.document(u"Doc.zel"_s), std::nullopt);
    VLoggingCategory::setFilterRules(VString());

    for (const Expected &e : expectedTokens) {
        const int offset = int(text.indexOf(e.startsAt));
        VVERIFY(offset >= 0);
        VVERIFY2(tokens.contains(offset), e.startsAt.toUtf8().constData());
        const HighlightToken token = tokens.value(offset);
        VCOMPARE(int(token.kind), e.kind);
        VCOMPARE(int(token.loc.startLine), e.line);
        VCOMPARE(int(token.loc.startColumn), e.column);
        VCOMPARE(int(token.loc.length), e.length);
    }
    // Every token lies on one line, at the place its line and column name.
    for (const HighlightToken &token : tokens) {
        const VString covered = text.mid(token.loc.offset, token.loc.length);
        VVERIFY2(!covered.contains(u'\n') && !covered.contains(u'\r'),
                 covered.toUtf8().constData());
        VCOMPARE(lineAndColumn(text, token.loc.offset),
                 std::make_pair(int(token.loc.startLine), int(token.loc.startColumn)));
    }
}

VTEST_MAIN(TestHighlightingLineEnds)
