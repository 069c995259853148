// The semantic-token vocabulary and wire form: the two kind-to-type tables,
// the modifier bits, the legend, adding tokens to the offset-keyed map,
// splitting a token that spans lines, the five-integer encoding, the single
// edit between two encodings, result ids and range overlap. Expected values
// come from the protocol's legend order and the encoding rules, written out
// by hand.

#include "zells/features/zelhighlighting.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <vector>

using namespace ZelHighlighting;
using namespace Vyr::Literals;
using VZelJS::SourceLocation;

namespace {

// "offset+length@line:column" per location, separated by spaces.
VString describe(const VList<SourceLocation> &locations)
{
    // An empty list joins to an empty string, which is what the "empty" row of
    // multiLineTokens_data expects.
    VStringList parts;
    // SourceLocation(10, 2, 3, 5), for example, prints as "10+2@3:5".
    for (const SourceLocation &l : locations)
        parts << VString::number(l.offset) + u'+' + VString::number(l.length) + u'@' +
                     VString::number(l.startLine) + u':' + VString::number(l.startColumn);
    return parts.join(u' ');
}

// "start deleteCount [data]" ("none" for absent data) per edit, separated by
// "; "; "no edit" for the empty list.
VString describe(const VList<VLspSpecification::SemanticTokensEdit> &edits)
{
    // Without this return an empty list would print as an empty string, which reads badly in a
    // failed comparison.
    if (edits.isEmpty())
        return u"no edit"_s;
    VStringList parts;
    for (const VLspSpecification::SemanticTokensEdit &e : edits) {
        VString data = u"none"_s;
        // Absent data prints as "none" and present but empty data as "[]", so a deletion that
        // carries an empty list is told apart from one that carries no list at all.
        if (e.data) {
            VStringList numbers;
            for (int n : *e.data)
                numbers << VString::number(n);
            data = u'[' + numbers.join(u',') + u']';
        }
        parts << VString::number(e.start) + u' ' + VString::number(e.deleteCount) + u' ' + data;
    }
    return parts.join(u"; "_s);
}

// Fills the map directly instead of through Utils::addHighlight, so a token of length zero can get
// in; the "length zero still encodes" row depends on that. The key is the token's own offset, so
// tokens in one list need different offsets.
HighlightsContainer tokens(std::initializer_list<HighlightToken> list)
{
    HighlightsContainer map;
    for (const HighlightToken &t : list)
        map.insert(int(t.loc.offset), t);
    return map;
}

} // namespace

// Each function ending in _data fills a table of rows, and the function of the same name without
// the suffix fetches one row and checks it. legend and addHighlight have no table and run as they
// stand.
class TestZelHighlighting : public VObject
{
    V_OBJECT(TestZelHighlighting, VObject)

private:
    void kindTables_data();
    void kindTables();
    void modifierBits_data();
    void modifierBits();
    void legend();
    void addHighlight();
    void multiLineTokens_data();
    void multiLineTokens();
    void encoding_data();
    void encoding();
    void computeDiff_data();
    void computeDiff();
    void updateResultID_data();
    void updateResultID();
    void rangeOverlap_data();
    void rangeOverlap();

    // The slots repeat the declarations above in the same order, each data function directly
    // before its test. Keep the two lists in step when adding a test.
    V_META_BEGIN
    V_SLOT(kindTables_data)
    V_SLOT(kindTables)
    V_SLOT(modifierBits_data)
    V_SLOT(modifierBits)
    V_SLOT(legend)
    V_SLOT(addHighlight)
    V_SLOT(multiLineTokens_data)
    V_SLOT(multiLineTokens)
    V_SLOT(encoding_data)
    V_SLOT(encoding)
    V_SLOT(computeDiff_data)
    V_SLOT(computeDiff)
    V_SLOT(updateResultID_data)
    V_SLOT(updateResultID)
    V_SLOT(rangeOverlap_data)
    V_SLOT(rangeOverlap)
    V_META_END
};

// Protocol type numbers in legend order: 0 namespace, 1 type, 2 enum,
// 3 parameter, 4 variable, 5 property, 6 enumMember, 7 method, 8 keyword,
// 9 comment, 10 string, 11 number, 13 operator, 14 decorator, 15 zelLocalId,
// 16 zelExternalId, 17 zelRootObjectProperty, 18 zelScopeObjectProperty,
// 19 zelExternalObjectProperty, 20 jsScopeVar, 22 jsGlobalVar, 24 field,
// 25 unknown.
void TestZelHighlighting::kindTables_data()
{
    // The kind is a plain int, not an enumerator, so that the last two rows can ask for 30 and -1.
    VTest::addColumn<int>("kind");
    VTest::addColumn<int>("standard");
    VTest::addColumn<int>("atelier");
    VTest::newRow("keyword") << 0 << 8 << 8;
    VTest::newRow("type") << 1 << 1 << 1;
    VTest::newRow("import uri") << 2 << 0 << 0;
    VTest::newRow("import qualifier") << 3 << 0 << 0;
    // The two tables part where the standard legend has no finer type: a local id is a plain
    // variable (4) there and has a type of its own (15) in the extended legend.
    VTest::newRow("local id") << 4 << 4 << 15;
    VTest::newRow("external id") << 5 << 4 << 16;
    VTest::newRow("property") << 6 << 5 << 5;
    // Kinds 7 and 8 map to 18 and 17, so the extended numbers do not follow the order of the kinds
    // and cannot be computed by adding a constant.
    VTest::newRow("scope object property") << 7 << 5 << 18;
    VTest::newRow("root object property") << 8 << 5 << 17;
    VTest::newRow("external object property") << 9 << 5 << 19;
    VTest::newRow("method") << 10 << 7 << 7;
    VTest::newRow("parameter") << 11 << 3 << 3;
    VTest::newRow("signal") << 12 << 7 << 7;
    // Unlike the other rows whose columns differ, this one stays within the standard types in
    // both: a handler is a method (7) in one table and a property (5) in the other.
    VTest::newRow("signal handler") << 13 << 7 << 5;
    VTest::newRow("enum name") << 14 << 2 << 2;
    VTest::newRow("enum member") << 15 << 6 << 6;
    VTest::newRow("pragma name") << 16 << 4 << 4;
    VTest::newRow("pragma value") << 17 << 4 << 4;
    VTest::newRow("type modifier") << 18 << 14 << 14;
    // Kind 19 gives namespace (0), not unknown (25), so a lookup must not treat it like a value
    // outside the table.
    VTest::newRow("reserved") << 19 << 0 << 0;
    VTest::newRow("global object") << 20 << 4 << 22;
    VTest::newRow("global function") << 21 << 7 << 7;
    VTest::newRow("script variable") << 22 << 4 << 20;
    VTest::newRow("label") << 23 << 4 << 4;
    VTest::newRow("number") << 24 << 11 << 11;
    VTest::newRow("string") << 25 << 10 << 10;
    VTest::newRow("comment") << 26 << 9 << 9;
    VTest::newRow("operator") << 27 << 13 << 13;
    VTest::newRow("member field") << 28 << 5 << 24;
    VTest::newRow("unknown") << 29 << 25 << 25;
    VTest::newRow("past the table") << 30 << 25 << 25;
    VTest::newRow("negative") << -1 << 25 << 25;
}

// Both the lookup and the encoded type integer of a one-token map.
void TestZelHighlighting::kindTables()
{
    VFETCH(int, kind);
    VFETCH(int, standard);
    VFETCH(int, atelier);
    // The cast also lets values without a row in the tables through; both lookups have to answer
    // 25 for them.
    const ZelHighlightKind k = ZelHighlightKind(kind);
    VCOMPARE(int(mapToProtocolDefault(k)), standard);
    VCOMPARE(int(mapToProtocolForAtelier(k)), atelier);
    const HighlightsContainer map = tokens({HighlightToken(SourceLocation(0, 1, 1, 1), k)});
    const VList<int> plain = Utils::encodeSemanticTokens(map, HighlightingMode::StandardLegend);
    const VList<int> extended = Utils::encodeSemanticTokens(map, HighlightingMode::AtelierLegend);
    VCOMPARE(plain.size(), 5);
    VCOMPARE(plain[3], standard);
    VCOMPARE(extended[3], atelier);
}

// Internal flags to protocol bits: declared 1 -> definition (bit 1),
// defaultMember 2 -> defaultLibrary (bit 9), final 4 -> static (bit 3),
// required 8 -> abstract (bit 5), readOnly 16 -> readonly (bit 2).
void TestZelHighlighting::modifierBits_data()
{
    // Flags and bits are both sums of powers of two, but the two orders differ, so the flags
    // cannot be passed on unchanged or merely shifted.
    VTest::addColumn<int>("flags");
    VTest::addColumn<int>("bits");
    VTest::newRow("none") << 0 << 0;
    VTest::newRow("declared") << 1 << 2;
    VTest::newRow("default member") << 2 << 512;
    VTest::newRow("final") << 4 << 8;
    VTest::newRow("required") << 8 << 32;
    VTest::newRow("read only") << 16 << 4;
    VTest::newRow("declared and read only") << 17 << 6;
    VTest::newRow("declared and required") << 9 << 34;
    // 31 is 1 + 2 + 4 + 8 + 16, and the bits are 2 + 512 + 8 + 32 + 4 = 558.
    VTest::newRow("all five") << 31 << 558;
    // 32 belongs to none of the five flags. Alone it gives 0, and in the next row 36 = 32 + 4
    // still gives the 8 of final, so an unknown bit does not spoil the known ones.
    VTest::newRow("unknown bit dropped") << 32 << 0;
    VTest::newRow("unknown bit with final") << 36 << 8;
}

void TestZelHighlighting::modifierBits()
{
    // The raw integer goes through fromInt below, which is how the unknown bit reaches the
    // encoder.
    VFETCH(int, flags);
    VFETCH(int, bits);
    const HighlightsContainer map = tokens({HighlightToken(
        SourceLocation(0, 1, 1, 1), PropertyToken, ZelHighlightModifiers::fromInt(flags))});
    // The mode selects the type table only, so the modifiers, the fifth integer of a token, must
    // be equal under both legends.
    for (HighlightingMode mode :
         {HighlightingMode::StandardLegend, HighlightingMode::AtelierLegend})
        VCOMPARE(Utils::encodeSemanticTokens(map, mode).value(4), bits);

    // Abstract is bit 5, so adding it to a value that already has bit 0 gives 1 + 32 = 33: the
    // earlier bit has to survive.
    int base = 1;
    Utils::addModifier(VLspSpecification::SemanticTokenModifiers::Abstract, &base);
    VCOMPARE(base, 33);
    // A null target has to be accepted. There is no result to compare; the call only has to
    // return.
    Utils::addModifier(VLspSpecification::SemanticTokenModifiers::Abstract, nullptr);
}

void TestZelHighlighting::legend()
{
    // The position of a name is the number that is sent for it, so the order matters as much as
    // the names: a name inserted in the middle would shift the numbers behind it. "regexp" (12),
    // "jsImportVar" (21) and "zelStateName" (23) hold their places although no row of
    // kindTables_data maps to them.
    const VList<VByteArray> types{"namespace",
                                  "type",
                                  "enum",
                                  "parameter",
                                  "variable",
                                  "property",
                                  "enumMember",
                                  "method",
                                  "keyword",
                                  "comment",
                                  "string",
                                  "number",
                                  "regexp",
                                  "operator",
                                  "decorator",
                                  "zelLocalId",
                                  "zelExternalId",
                                  "zelRootObjectProperty",
                                  "zelScopeObjectProperty",
                                  "zelExternalObjectProperty",
                                  "jsScopeVar",
                                  "jsImportVar",
                                  "jsGlobalVar",
                                  "zelStateName",
                                  "field",
                                  "unknown"};
    VCOMPARE(extendedTokenTypesList(), types);
    // Here the position is a bit number: "definition" at 1 gives 2 and "defaultLibrary" at 9 gives
    // 512, the values modifierBits_data expects.
    const VList<VByteArray> modifiers{"declaration",   "definition",    "readonly", "static",
                                      "deprecated",    "abstract",      "async",    "modification",
                                      "documentation", "defaultLibrary"};
    VCOMPARE(defaultTokenModifiersList(), modifiers);
}

// A zero-length location adds nothing (and says so); the first token added
// at an offset stays; tokens at different offsets are all kept, overlapping
// or not.
void TestZelHighlighting::addHighlight()
{
    HighlightsContainer map;
    // The expected message has to be announced before the call that prints it.
    VTest::ignoreMessage(VtDebugMsg, "Invalid locations: Cannot add highlight to token");
    Utils::addHighlight(map, SourceLocation(4, 0, 1, 5), KeywordToken);
    VVERIFY(map.isEmpty());

    // The second token shares offset 4 with the first and is dropped whole, with its shorter
    // length and its modifier. The third starts at 6, inside the first one's 4 to 9, and is still
    // kept, because the offset alone decides.
    Utils::addHighlight(map, SourceLocation(4, 6, 1, 5), MethodToken);
    Utils::addHighlight(map, SourceLocation(4, 3, 1, 5), PropertyToken,
                        ZelHighlightModifier::ReadOnly);
    Utils::addHighlight(map, SourceLocation(6, 2, 1, 7), StringToken);
    VCOMPARE(map.size(), 2);
    VVERIFY(map.value(4) == HighlightToken(SourceLocation(4, 6, 1, 5), MethodToken));
    VVERIFY(map.value(6) == HighlightToken(SourceLocation(6, 2, 1, 7), StringToken));
    // The keys come out in ascending order, which the encoder relies on when it takes differences
    // between neighbours.
    VCOMPARE(map.keys(), (VList<int>{4, 6}));
}

void TestZelHighlighting::multiLineTokens_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<SourceLocation>("location");
    VTest::addColumn<VString>("expected");
    // The length in these locations is 0 on purpose: the expected lengths are measured in the
    // text, and the location supplies just the starting offset, line and column.
    const SourceLocation at10(10, 0, 3, 5);
    const SourceLocation atStart(0, 0, 1, 1);
    // "ab" covers offsets 10 and 11 and the line feed is 12, so "cd" starts at 13. The line goes
    // up by one and the column falls back to 1; only the first piece keeps the column of the
    // location.
    VTest::newRow("line feed") << u"ab\ncd"_s << at10 << u"10+2@3:5 13+2@4:1"_s;
    VTest::newRow("carriage return and line feed")
        << u"ab\r\ncd"_s << at10 << u"10+2@3:5 14+2@4:1"_s;
    // A break at the very end opens no further piece, while an empty line in the middle of the
    // text does give one of length 0.
    VTest::newRow("ends with a line feed") << u"ab\n"_s << at10 << u"10+2@3:5"_s;
    VTest::newRow("one line") << u"abc"_s << at10 << u"10+3@3:5"_s;
    VTest::newRow("empty") << VString() << at10 << VString();
    VTest::newRow("empty middle line") << u"a\n\nb"_s << atStart << u"0+1@1:1 2+0@2:1 3+1@3:1"_s;
    // Each line keeps the length of its own break.
    VTest::newRow("pair, then a line feed")
        << u"ab\r\ncd\nef"_s << atStart << u"0+2@1:1 4+2@2:1 7+2@3:1"_s;
    // "cd" starts at 3 and ends before the pair at 5 and 6, so "ef" starts at 7. Using one break
    // length for the whole text would put one of the later pieces at a wrong offset.
    VTest::newRow("line feed, then a pair")
        << u"ab\ncd\r\nef"_s << atStart << u"0+2@1:1 3+2@2:1 7+2@3:1"_s;
    // The first piece is empty but is still reported, at the column where the token starts.
    VTest::newRow("opens with a pair")
        << u"\r\nab"_s << SourceLocation(5, 0, 2, 3) << u"5+0@2:3 7+2@3:1"_s;
    // A lone carriage return ends a line as well.
    VTest::newRow("lone carriage return")
        << u"a\rb\nc"_s << atStart << u"0+1@1:1 2+1@2:1 4+1@3:1"_s;
    // The returns are at 12 and 13 and no line feed follows, so they are two line ends with an
    // empty line at 13 between them.
    VTest::newRow("empty line between lone carriage returns")
        << u"ab\r\rcd"_s << at10 << u"10+2@3:5 13+0@4:1 14+2@5:1"_s;
    VTest::newRow("ends with a lone carriage return") << u"ab\r"_s << at10 << u"10+2@3:5"_s;
    // The order inside a pair matters: "\r\n" at 3 and 4 is one line end, but "\n\r" at 8 and 9 is
    // two, which leaves the empty line at offset 9.
    VTest::newRow("every kind of line end")
        << u"a\rb\r\nc\nd\n\re"_s << atStart
        << u"0+1@1:1 2+1@2:1 5+1@3:1 7+1@4:1 9+0@5:1 10+1@6:1"_s;
    // String literals with their quotes, as the parser locates them.
    VTest::newRow("three lines") << u"\"line 1\nline 2\nline 3 \""_s << atStart
                                 << u"0+7@1:1 8+6@2:1 15+8@3:1"_s;
    VTest::newRow("quotes around two line feeds")
        << u"\"\n\n\""_s << atStart << u"0+1@1:1 2+0@2:1 3+1@3:1"_s;
    VTest::newRow("windows line ends")
        << u"\"test\r\nwindows\r\nnewline\""_s << atStart << u"0+5@1:1 7+7@2:1 16+8@3:1"_s;
}

void TestZelHighlighting::multiLineTokens()
{
    VFETCH(VString, text);
    VFETCH(SourceLocation, location);
    VFETCH(VString, expected);
    VCOMPARE(describe(Utils::sourceLocationsFromMultiLineToken(text, location)), expected);
}

void TestZelHighlighting::encoding_data()
{
    VTest::addColumn<HighlightsContainer>("highlights");
    VTest::addColumn<VList<int>>("expected");
    VTest::newRow("no token") << HighlightsContainer() << VList<int>();
    VTest::newRow("length zero still encodes")
        << tokens({HighlightToken(SourceLocation(0, 0, 1, 1), UnknownToken)})
        << VList<int>{0, 0, 0, 25, 0};
    VTest::newRow("one token") << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), TypeToken)})
                               << VList<int>{0, 0, 1, 1, 0};
    VTest::newRow("declared") << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), TypeToken,
                                                        ZelHighlightModifier::Declared)})
                              << VList<int>{0, 0, 1, 1, 2};
    // The second line's column counts from the start of its line.
    VTest::newRow("different lines")
        << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), UnknownToken),
                   HighlightToken(SourceLocation(1, 1, 3, 3), UnknownToken)})
        << VList<int>{0, 0, 1, 25, 0, 2, 2, 1, 25, 0};
    // On the same line the column is relative to the previous token's start: 3 - 1 = 2.
    VTest::newRow("same line") << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), UnknownToken),
                                          HighlightToken(SourceLocation(1, 1, 1, 3), UnknownToken)})
                               << VList<int>{0, 0, 1, 25, 0, 0, 2, 1, 25, 0};
    // Column 6 becomes 5, and 13 - 6 gives 7, measured from start to start without regard to the
    // length 3. On the next line the column starts afresh, so column 4 becomes 3. The final 4 is
    // the readonly bit.
    VTest::newRow("columns 6 and 13, then line 2 column 4")
        << tokens({HighlightToken(SourceLocation(5, 3, 1, 6), KeywordToken),
                   HighlightToken(SourceLocation(12, 4, 1, 13), PropertyToken),
                   HighlightToken(SourceLocation(20, 2, 2, 4), NumberToken,
                                  ZelHighlightModifier::ReadOnly)})
        << VList<int>{0, 5, 3, 8, 0, 0, 7, 4, 5, 0, 1, 3, 2, 11, 4};
    // Offset order decides, not insertion order.
    VTest::newRow("inserted out of order")
        << tokens({HighlightToken(SourceLocation(30, 2, 3, 1), StringToken),
                   HighlightToken(SourceLocation(2, 2, 1, 3), CommentToken)})
        << VList<int>{0, 2, 2, 9, 0, 2, 0, 2, 10, 0};
}

void TestZelHighlighting::encoding()
{
    VFETCH(HighlightsContainer, highlights);
    VFETCH(VList<int>, expected);
    VCOMPARE(Utils::encodeSemanticTokens(highlights, HighlightingMode::StandardLegend), expected);
    // The same tokens handed over as a plain array in offset order.
    std::vector<HighlightToken> inOrder;
    for (const HighlightToken &token : highlights)
        inOrder.push_back(token);
    // In the "no token" row this overload gets a count of zero with whatever pointer an empty
    // vector returns, so it must not read through the pointer then.
    VCOMPARE(Utils::encodeSemanticTokens(inOrder.data(), vsizetype(inOrder.size()),
                                         HighlightingMode::StandardLegend),
             expected);
}

void TestZelHighlighting::computeDiff_data()
{
    // Start and delete count are counted in integers of the encoded lists, not in tokens. The one
    // edit covers what is left once the common beginning and the common end are taken off.
    VTest::addColumn<VList<int>>("oldData");
    VTest::addColumn<VList<int>>("newData");
    VTest::addColumn<VString>("expected");
    VTest::newRow("equal") << VList<int>{1, 2, 3} << VList<int>{1, 2, 3} << u"no edit"_s;
    VTest::newRow("both empty") << VList<int>() << VList<int>() << u"no edit"_s;
    VTest::newRow("one changed") << VList<int>{1, 2, 3} << VList<int>{1, 4, 3} << u"1 1 [4]"_s;
    // A pure deletion carries no data at all, hence "none" and not "[]".
    VTest::newRow("one removed") << VList<int>{1, 2, 3} << VList<int>{1, 3} << u"1 1 none"_s;
    VTest::newRow("from nothing") << VList<int>() << VList<int>{0, 0, 5, 5, 0}
                                  << u"0 0 [0,0,5,5,0]"_s;
    VTest::newRow("to nothing") << VList<int>{0, 0, 5, 5, 0} << VList<int>() << u"0 5 none"_s;
    VTest::newRow("first changed")
        << VList<int>{2, 5, 3, 0, 3, 0, 5, 4, 1, 0, 3, 2, 7, 2, 0}
        << VList<int>{3, 5, 3, 0, 3, 0, 5, 4, 1, 0, 3, 2, 7, 2, 0} << u"0 1 [3]"_s;
    // The first integers differ, so nothing is common at the front; the last five agree, which
    // leaves five integers to insert at 0.
    VTest::newRow("prepend") << VList<int>{0, 0, 5, 5, 0}
                             << VList<int>{3, 3, 3, 3, 3, 0, 0, 5, 5, 0} << u"0 0 [3,3,3,3,3]"_s;
    VTest::newRow("remove front") << VList<int>{3, 3, 3, 3, 3, 0, 0, 5, 5, 0}
                                  << VList<int>{0, 0, 5, 5, 0} << u"0 5 none"_s;
    VTest::newRow("append") << VList<int>{0, 0, 5, 5, 0}
                            << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0} << u"5 0 [1,0,23,5,0]"_s;
    VTest::newRow("remove back") << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0}
                                 << VList<int>{0, 0, 5, 5, 0} << u"5 5 none"_s;
    // Five integers agree in front and five behind, so the other five go in at index 5 and nothing
    // is deleted.
    VTest::newRow("insert middle")
        << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0}
        << VList<int>{0, 0, 5, 5, 0, 3, 3, 3, 3, 3, 1, 0, 23, 5, 0} << u"5 0 [3,3,3,3,3]"_s;
    VTest::newRow("remove middle") << VList<int>{0, 0, 5, 5, 0, 3, 3, 3, 3, 3, 1, 0, 23, 5, 0}
                                   << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0} << u"5 5 none"_s;
    // The common suffix never reaches into the common prefix.
    VTest::newRow("repeated values grow")
        << VList<int>{1, 1} << VList<int>{1, 1, 1} << u"2 0 [1]"_s;
    // The common beginning already uses up the whole new list, so no end is left to match: the
    // deletion starts at 1 and covers 3 - 1 = 2 integers.
    VTest::newRow("repeated values shrink")
        << VList<int>{7, 7, 7} << VList<int>{7} << u"1 2 none"_s;
}

void TestZelHighlighting::computeDiff()
{
    VFETCH(VList<int>, oldData);
    VFETCH(VList<int>, newData);
    VFETCH(VString, expected);
    VCOMPARE(describe(Utils::computeDiff(oldData, newData)), expected);
}

void TestZelHighlighting::updateResultID_data()
{
    // An id is a decimal number written as text, and the next one is that number plus one.
    VTest::addColumn<VByteArray>("id");
    VTest::addColumn<VByteArray>("next");
    VTest::newRow("zero") << VByteArray("0") << VByteArray("1");
    VTest::newRow("nine") << VByteArray("9") << VByteArray("10");
    VTest::newRow("nineteen") << VByteArray("19") << VByteArray("20");
    // The carry runs out of digits here, so the text has to grow from two characters to three.
    VTest::newRow("ninety-nine") << VByteArray("99") << VByteArray("100");
    VTest::newRow("carry in the middle") << VByteArray("129") << VByteArray("130");
    VTest::newRow("two carries") << VByteArray("199") << VByteArray("200");
    // An empty id counts as the state before the first one and gives "1", not "0".
    VTest::newRow("empty") << VByteArray() << VByteArray("1");
}

void TestZelHighlighting::updateResultID()
{
    VFETCH(VByteArray, id);
    VFETCH(VByteArray, next);
    // The id is changed in place, so the fetched copy is both the input and the result.
    Utils::updateResultID(id);
    VCOMPARE(id, next);
}

void TestZelHighlighting::rangeOverlap_data()
{
    // A location reaches from its offset to offset + length. Both ends of the range count as part
    // of it, and touching is enough to overlap.
    VTest::addColumn<SourceLocation>("location");
    VTest::addColumn<int>("start");
    VTest::addColumn<int>("end");
    VTest::addColumn<bool>("overlaps");
    VTest::newRow("inside") << SourceLocation(5, 1, 1, 1) << 0 << 100 << true;
    VTest::newRow("past the end") << SourceLocation(5, 1000, 1, 1) << 0 << 100 << true;
    // The location runs from 5 to 1005 and encloses 8 to 100, so a test that asks only whether one
    // of its ends lies in the range would miss it.
    VTest::newRow("around the range") << SourceLocation(5, 1000, 1, 1) << 8 << 100 << true;
    VTest::newRow("into the range") << SourceLocation(5, 100, 1, 1) << 8 << 1000 << true;
    VTest::newRow("wholly before") << SourceLocation(5, 100, 1, 1) << 8000 << 100000 << false;
    // 5 + 3 = 8 equals the start and still overlaps; in the next row 4 + 3 = 7 falls short of it.
    VTest::newRow("ends at the start") << SourceLocation(5, 3, 1, 1) << 8 << 10 << true;
    VTest::newRow("ends one before the start") << SourceLocation(4, 3, 1, 1) << 8 << 10 << false;
    // The same holds at the other end: a start of 10 touches the end at 10, a start of 11 does
    // not.
    VTest::newRow("starts at the end") << SourceLocation(10, 1, 1, 1) << 0 << 10 << true;
    VTest::newRow("starts after the end") << SourceLocation(11, 1, 1, 1) << 0 << 10 << false;
}

void TestZelHighlighting::rangeOverlap()
{
    VFETCH(SourceLocation, location);
    VFETCH(int, start);
    VFETCH(int, end);
    VFETCH(bool, overlaps);
    VCOMPARE(Utils::rangeOverlapsWithSourceLocation(location, HighlightsRange{start, end}),
             overlaps);
}

VTEST_MAIN(TestZelHighlighting)
