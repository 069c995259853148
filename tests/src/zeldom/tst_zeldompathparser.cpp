// The parser of the text form of paths: accepted spellings, every diagnostic
// with its level and position, decoding of quoted keys, the round trip of
// written paths, and where the parsed names live.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomtesthelpers.h"

using namespace VZelJS::Dom;
using namespace VZelJS::Dom::PathEls;
using namespace Vyr::Literals;

// Feeds path texts to Path::fromString and compares the resulting components, the text written
// back and the diagnostics raised on the way. The parse and roundTrip tests are table driven:
// their _data functions declare columns and rows, and the test bodies fetch those columns by name
// for one row. Messages are gathered by a collector whose handler is passed to the parser, except
// where the default handler itself is under test. Each test builds its own paths and collectors,
// so no state passes between them.
class TestZelDomPathParser : public VObject
{
    V_OBJECT(TestZelDomPathParser, VObject)

private:
    void parse_data();
    void parse();
    void quotedKeyEscapes();
    void roundTrip_data();
    void roundTrip();
    void negativeIndexDoesNotRoundTrip();
    void emptyHandlerReachesDefaultHandler();

    // The list mirrors the declarations above, data functions included, so keep both in step when
    // adding a test.
    V_META_BEGIN
    V_SLOT(parse_data)
    V_SLOT(parse)
    V_SLOT(quotedKeyEscapes)
    V_SLOT(roundTrip_data)
    V_SLOT(roundTrip)
    V_SLOT(negativeIndexDoesNotRoundTrip)
    V_SLOT(emptyHandlerReachesDefaultHandler)
    V_META_END
};

// Column names and types here must match the VFETCH lines in parse(). In these rows an Info still
// yields a path, while a Warning or an Error goes with length 0 and empty text. Positions in the
// messages count from 0.
void TestZelDomPathParser::parse_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("written"); // toString() of the result
    // Number of components, not of characters: "$env.a[3][k][*]" counts 5, namely the root, the
    // field, the index, the key and the wildcard.
    VTest::addColumn<int>("length");
    // Expected diagnostics in order, each as its level, a colon and the message text.
    VTest::addColumn<VStringList>("messages");

    const VStringList none;
    VTest::newRow("empty") << u""_s << u""_s << 0 << none;
    // Blank text behaves like empty text: no component and no diagnostic.
    VTest::newRow("blanks") << u" \t\n "_s << u""_s << 0 << none;
    VTest::newRow("components") << u".components[\"\"][0].objects[0]"_s
                                << u".components[\"\"][0].objects[0]"_s << 5 << none;
    VTest::newRow("root and brackets")
        << u"$env.a[3][\"k\"][*]"_s << u"$env.a[3][\"k\"][*]"_s << 5 << none;
    // A bare name in brackets is read as a key, and writing it back adds the quotes, so the
    // written form differs from the input.
    VTest::newRow("unquoted key") << u"$env.a[3][k][*]"_s << u"$env.a[3][\"k\"][*]"_s << 5 << none;
    // Blanks between tokens are dropped. The final dot has no name after it and still counts as an
    // empty component, which makes the fifth.
    VTest::newRow("blanks around")
        << u" $env . a [ 3 ] [ \"k\" ] . "_s << u"$env.a[3][\"k\"]."_s << 5 << none;
    // The dot before a root adds no empty component; it disappears from the written form and the
    // length stays 2.
    VTest::newRow("root after dot") << u".$top.@lookup"_s << u"$top.@lookup"_s << 2 << none;
    VTest::newRow("context at start") << u"@lookupStrict.a"_s << u"@lookupStrict.a"_s << 2 << none;
    VTest::newRow("other root") << u"$pippo"_s << u"$pippo"_s << 1 << none;
    VTest::newRow("name characters") << u".a_1~[*]._b.~c"_s << u".a_1~[*]._b.~c"_s << 4 << none;
    VTest::newRow("two empties") << u".."_s << u".."_s << 2 << none;
    // The dot stands for an empty component here because a bracket, not a name, follows it; the
    // index is the second component.
    VTest::newRow("empty then index") << u".[0]"_s << u".[0]"_s << 2 << none;
    VTest::newRow("trailing dot") << u".a."_s << u".a."_s << 2 << none;
    // The index is accepted and rewritten with brackets. The position is that of the first digit,
    // 1, not of the dot.
    VTest::newRow("index after dot")
        << u".3"_s << u"[3]"_s << 1
        << VStringList{u"Info: Index should use square brackets and not a dot (at char 1)."_s};
    VTest::newRow("index after dot and blank")
        << u". 12.a"_s << u"[12].a"_s << 2
        << VStringList{u"Info: Index should use square brackets and not a dot (at char 2)."_s};
    // Blanks are allowed around a root but not between the dollar sign and its name: the root ends
    // at the blank, so the 'e' at position 2 is unexpected.
    VTest::newRow("blank inside root")
        << u"$ env"_s << u""_s << 0
        << VStringList{u"Error: Unexpected character 'e' after end of component (char 2)."_s};
    VTest::newRow("field without dot")
        << u"a.b"_s << u""_s << 0
        << VStringList{u"Warning: Field expressions should start with a dot, even when at the "
                       u"start of the path a.b."_s};
    VTest::newRow("bare number")
        << u"3"_s << u""_s << 0
        << VStringList{u"Error: Unexpected character '3' after end of component (char 0)."_s};
    // The number exceeds a signed 64-bit integer. After a dot this is reported as a Warning, in
    // brackets as an Error; the path is empty in both cases.
    VTest::newRow("huge index after dot")
        << u".99999999999999999999"_s << u""_s << 0
        << VStringList{u"Warning: Error extracting integer from '99999999999999999999' at "
                       u"char 1."_s};
    VTest::newRow("huge index in brackets")
        << u".a[99999999999999999999]"_s << u""_s << 0
        << VStringList{u"Error: Error extracting integer from '99999999999999999999' at "
                       u"char 3."_s};
    // 9223372036854775807 is 2^63 - 1, the upper limit of a signed 64-bit index, and must pass
    // without a message.
    VTest::newRow("largest index")
        << u"[9223372036854775807]"_s << u"[9223372036854775807]"_s << 1 << none;
    VTest::newRow("filter") << u"[?(true)]"_s << u""_s << 0
                            << VStringList{u"Error: Filter from string not yet implemented."_s};
    // When the text ends too early the position equals its length, here 2; the next row has a
    // wrong character instead and reports where that stands, 3.
    VTest::newRow("filter without brace")
        << u"[?"_s << u""_s << 0
        << VStringList{u"Error: Expected a brace in filter after the question mark (at char "
                       u"2)."_s};
    VTest::newRow("filter with other character")
        << u"[? x"_s << u""_s << 0
        << VStringList{u"Error: Expected a brace in filter after the question mark (at char "
                       u"3)."_s};
    VTest::newRow("filter without closing brace")
        << u"[?(a"_s << u""_s << 0
        << VStringList{u"Error: Expected a closing brace in filter after the question mark "
                       u"(at char 4)."_s};
    VTest::newRow("unclosed quote")
        << u"[\"abc"_s << u""_s << 0 << VStringList{u"Error: Unclosed quoted string at char 4."_s};
    // The reported position is 5, one past the last character, whereas the unclosed quote in the
    // row above reports 4, its last character.
    VTest::newRow("lone backslash in quote")
        << u"[\"ab\\"_s << u""_s << 0 << VStringList{u"Error: Unclosed quoted string at char 5."_s};
    VTest::newRow("open bracket") << u"["_s << u""_s << 0
                                  << VStringList{u"Error: unclosed square brace at end."_s};
    VTest::newRow("open bracket and blank")
        << u".a[ "_s << u""_s << 0 << VStringList{u"Error: unclosed square brace at end."_s};
    VTest::newRow("missing closing bracket")
        << u"[0"_s << u""_s << 0
        << VStringList{u"Error: square braces misses closing brace at char 2."_s};
    VTest::newRow("other character before bracket")
        << u"[0 x]"_s << u""_s << 0
        << VStringList{u"Error: square braces misses closing brace at char 3."_s};
    VTest::newRow("negative index")
        << u"[-1]"_s << u""_s << 0
        << VStringList{u"Error: Unexpected character '-' after square bracket at 1."_s};
    VTest::newRow("after component")
        << u".a#"_s << u""_s << 0
        << VStringList{u"Error: Unexpected character '#' after end of component (char 2)."_s};
    // The position given is that of the dot, 0, although the message names the character after it.
    VTest::newRow("after dot") << u".#"_s << u""_s << 0
                               << VStringList{
                                      u"Error: Unexpected character '#' after dot (at char 0)."_s};
    // The percent sign and digit look like a numbered placeholder, yet the message must show the
    // '%' as it stands.
    VTest::newRow("percent in text")
        << u".%2"_s << u""_s << 0
        << VStringList{u"Error: Unexpected character '%' after dot (at char 0)."_s};
}

void TestZelDomPathParser::parse()
{
    VFETCH(VString, text);
    VFETCH(VString, written);
    VFETCH(int, length);
    VFETCH(VStringList, messages);

    ZelDomTest::MessageCollector collector;
    const Path p = Path::fromString(text, collector.handler());
    // Diagnostics are compared before the path.
    VCOMPARE(collector.summary(), messages);
    VCOMPARE(p.length(), length);
    VCOMPARE(p.toString(), written);
    // Whatever its level, a message must carry the error group of Path and no error id. Rows
    // without messages skip the loop.
    for (const ErrorMessage &m : collector.messages()) {
        VCOMPARE(m.errorGroups, Path::myErrors());
        VVERIFY(m.errorId.isEmpty());
    }
}

void TestZelDomPathParser::quotedKeyEscapes()
{
    ZelDomTest::MessageCollector collector;
    const Path p =
        Path::fromString(u"[\"a\\nb\\rc\\td\\\"e\\\\f\\xg\"][ \"\" ]"_s, collector.handler());
    VCOMPARE(collector.messages().size(), 0);
    VCOMPARE(p.length(), 2);
    VCOMPARE(p.component(0).kind(), Kind::Key);
    VCOMPARE(p.component(0).name(), u"a\nb\rc\td\"e\\fxg"_s);
    VCOMPARE(p.component(1).kind(), Kind::Key);
    VCOMPARE(p.component(1).name(), u""_s);
}

void TestZelDomPathParser::roundTrip_data()
{
    VTest::addColumn<Path>("path");

    VTest::newRow("empties and roots") << Path::fromRoot(u"")
                                              .withCurrent(u"")
                                              .withField(u"aa")
                                              .withIndex(4)
                                              .withKey(VStringView(u"bla"))
                                              .withAny()
                                              .withEmpty();
    // Keys may hold quotes, backslashes, control characters and even path syntax: "[*].x" must
    // come back as one key, not as a wildcard and a field.
    VTest::newRow("keys of any text")
        << Path::fromKey(u"a \"quoted\" \\ back\nline\rreturn\ttab '"_s)
               .withKey(u""_s)
               .withKey(u"[*].x"_s)
               .withKey(u"\u00e9\u4e2d"_s);
    VTest::newRow("fixed roots and contexts") << Path::fromRoot(PathRoot::Universe)
                                                     .withCurrent(PathCurrent::ObjChain)
                                                     .withField(u"a")
                                                     .withCurrent(PathCurrent::Lookup);
    VTest::newRow("other names") << Path::fromRoot(u"pippo2").withCurrent(u"ippo").withEmpty();
    // Neighbouring empty components must stay separate, and one before an index must not be lost.
    VTest::newRow("empty in the middle")
        << Path::fromField(u"a").withEmpty().withEmpty().withIndex(0).withEmpty();
    VTest::newRow("unicode field") << Path::fromField(u"\u00e9t\u00e9_1");
    VTest::newRow("large index") << Path::fromIndex(9223372036854775807LL).withIndex(0);
}

// Starts from built paths instead of text, so writing and parsing are checked against each other.
void TestZelDomPathParser::roundTrip()
{
    VFETCH(Path, path);
    ZelDomTest::MessageCollector collector;
    const VString text = path.toString();
    const Path back = Path::fromString(text, collector.handler());
    // Equality alone would not be enough: a text such as ".3" parses to the right index but raises
    // an Info, and written paths must raise nothing.
    VCOMPARE(collector.messages().size(), 0);
    VCOMPARE(back, path);
    VCOMPARE(back.toString(), text);
}

// A negative index can be built in code, but its text is rejected at the minus sign, position 1
// right after the bracket, and the result is an empty path.
void TestZelDomPathParser::negativeIndexDoesNotRoundTrip()
{
    ZelDomTest::MessageCollector collector;
    const Path p = Path::fromString(Path::fromIndex(-5).toString(), collector.handler());
    VVERIFY(!p);
    VCOMPARE(collector.summary(),
             VStringList{u"Error: Unexpected character '-' after square bracket at 1."_s});
}

void TestZelDomPathParser::emptyHandlerReachesDefaultHandler()
{
    // Must exist before the calls below, since it records what they send to the default handler.
    ZelDomTest::DefaultHandlerCapture capture;
    // Leaving the handler out and passing nullptr must act alike, hence two identical messages in
    // the capture.
    VVERIFY(!Path::fromString(u"["_s));
    VVERIFY(!Path::fromString(u"["_s, nullptr));
    VCOMPARE(capture.summary(), VStringList({u"Error: unclosed square brace at end."_s,
                                             u"Error: unclosed square brace at end."_s}));
    // A given handler is used instead of the default one.
    ZelDomTest::MessageCollector own;
    VVERIFY(!Path::fromString(u"["_s, own.handler()));
    VCOMPARE(own.messages().size(), 1);
    // Still 2 after three failing calls: the third message went to the given handler only.
    VCOMPARE(capture.messages().size(), 2);
}

VTEST_MAIN(TestZelDomPathParser)
