// Regular expressions: the patterns the system relies on, options, offsets in
// UTF-16 code units, global matching, split and replace.

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace Vyr::StringLiterals;

// Exercises the regular-expression class through tables of rows and a few free-standing tests. A
// slot ending in _data declares typed columns and fills rows; the slot of the same name without
// that ending fetches one row's values by column name, builds an expression and compares the
// outcome. Column names and types therefore have to agree between the two slots of a pair. The
// class holds no data, so tests share nothing but the constant patterns and the list helper below.
// Null and empty strings mean different things throughout: null stands for a group that took no
// part or for no match, empty for a match of no characters.
class TestVRegularExpression : public VObject
{
    V_OBJECT(TestVRegularExpression, VObject)

private:
    void patterns_data();
    void patterns();
    void options_data();
    void options();
    void utf16Offsets();
    void matchOffsets_data();
    void matchOffsets();
    void invalidPatterns_data();
    void invalidPatterns();
    void namedCaptureGroups();
    void globalMatch_data();
    void globalMatch();
    void split_data();
    void split();
    void replace_data();
    void replace();
    void escape_data();
    void escape();
    void partialMatch();
    void sharedAcrossThreads();

    // Repeats the slots declared above, the _data ones included, so a new test needs an entry in
    // both places.
    V_META_BEGIN
    V_SLOT(patterns_data)
    V_SLOT(patterns)
    V_SLOT(options_data)
    V_SLOT(options)
    V_SLOT(utf16Offsets)
    V_SLOT(matchOffsets_data)
    V_SLOT(matchOffsets)
    V_SLOT(invalidPatterns_data)
    V_SLOT(invalidPatterns)
    V_SLOT(namedCaptureGroups)
    V_SLOT(globalMatch_data)
    V_SLOT(globalMatch)
    V_SLOT(split_data)
    V_SLOT(split)
    V_SLOT(replace_data)
    V_SLOT(replace)
    V_SLOT(escape_data)
    V_SLOT(escape)
    V_SLOT(partialMatch)
    V_SLOT(sharedAcrossThreads)
    V_META_END
};

namespace {

// Groups are numbered across all three alternatives: 1 and 2 for a list, 3 to 5 for a map, 6 and 7
// for a plain type. Adding a group early shifts the positions in the expected capture lists. The
// blank that ends the first map literal is the one repeated by the star that opens the next
// literal, so the two pieces must stay joined as they are.
const VString cppTypePattern =
    u"VList<(?<list>[a-zA-Z_0-9:]+) *(?<listPtr>\\*?)>|VMap< *(?<mapKey>[a-zA-Z_0-9:]+) *, "
    u"*(?<mapValue>[a-zA-Z_0-9:]+) *(?<mapPtr>\\*?)>|(?<baseType>[a-zA-Z_0-9:]+) *(?<ptr>\\*?)"_s;
// Version and id sit in optional non-capturing wrappers together with their separators, so either
// can be absent without leaving stray blanks to match. A word such as "as" cannot be taken for a
// version, because that group must start with a digit.
const VString importPattern =
    u"(?<uri>\\w+(?:\\.\\w+)*)(?:\\W+(?<version>[0-9]+(?:\\.[0-9]*)?))?(?:\\W+as\\W+(?<id>\\w+))?$"_s;
// Each part is optional, so unanchored this would match any text, if only with an empty match; it
// tells good input from bad only when anchored. The colon is inside the optional wrapper but
// outside the type group, which separates an empty type (":x") from no type at all ("x").
const VString filterPattern = u"(?<op>[-+])?(?:(?<type>[a-zA-Z0-9_]*):)?(?<field>[a-zA-Z0-9_]*)"_s;
// The name class has no dot, so for "Main.ui.zel" the name ends at "Main" and the last suffix
// alternative takes the rest.
const VString componentPattern = u"(?<compName>[a-zA-Z0-9_]+)\\.(?:zel|zelannotation|ui\\.zel)"_s;

// Keeps null items apart from empty ones, which patterns() relies on when it compares isNull()
// group by group.
VStringList list(std::initializer_list<VString> items)
{
    VStringList l;
    for (const VString &s : items)
        l.append(s);
    return l;
}

} // namespace

// A capture list starts with the whole match and ends at the last group that took part: unset
// groups in the middle appear as VString(), trailing ones are left out. Rows that expect no match
// leave both lists empty, since patterns() returns before reading them.
void TestVRegularExpression::patterns_data()
{
    // "anchored": the pattern goes through anchoredPattern() (whole subject).
    // "captures": capturedTexts(); "named": "name=text" for a group that took
    // part, "name" alone for one that did not.
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<bool>("anchored");
    VTest::addColumn<VString>("subject");
    VTest::addColumn<bool>("matches");
    VTest::addColumn<VStringList>("captures");
    VTest::addColumn<VStringList>("named");

    // \Z accepts the very end or the place before one final line feed, while \A stops the search
    // from starting further in.
    const VString dotted = u"\\A\\w+(?:\\.\\w+)*\\Z"_s;
    VTest::newRow("dotted name") << dotted << false << u"Vyr.Zel.Core"_s << true
                                 << list({u"Vyr.Zel.Core"_s}) << VStringList();
    // The line feed is allowed by \Z but is not part of the match, so the captured text is one
    // character shorter than the subject.
    VTest::newRow("dotted name, final line feed")
        << dotted << false << u"Vyr.Zel\n"_s << true << list({u"Vyr.Zel"_s}) << VStringList();
    // After "Zel" two line feeds remain, and \Z looks past only the last one.
    VTest::newRow("dotted name, two line feeds")
        << dotted << false << u"Vyr.Zel\n\n"_s << false << VStringList() << VStringList();
    VTest::newRow("dotted name, inner line feed")
        << dotted << false << u"Vyr\n.Zel"_s << false << VStringList() << VStringList();
    VTest::newRow("dotted name, empty part")
        << dotted << false << u"Vyr..Zel"_s << false << VStringList() << VStringList();
    // Without the Unicode option \w covers ASCII only, so the word ends at "Z" and \Z fails there.
    VTest::newRow("dotted name, non-ASCII letter")
        << dotted << false << u"Vyr.Z\u00e9l"_s << false << VStringList() << VStringList();
    VTest::newRow("dotted name, digits and underscore")
        << dotted << false << u"_9.a_1"_s << true << list({u"_9.a_1"_s}) << VStringList();

    // The minor group lies inside an optional wrapper with its dot: "12" leaves group 2 unset and
    // the list ends at group 1, while "3." sets group 2 to empty text and the list keeps it.
    const VString version = u"([0-9]*)(?:\\.([0-9]*))?"_s;
    VTest::newRow("version major.minor") << version << true << u"2.15"_s << true
                                         << list({u"2.15"_s, u"2"_s, u"15"_s}) << VStringList();
    VTest::newRow("version major only")
        << version << true << u"12"_s << true << list({u"12"_s, u"12"_s}) << VStringList();
    VTest::newRow("version empty minor")
        << version << true << u"3."_s << true << list({u"3."_s, u"3"_s, u""_s}) << VStringList();
    VTest::newRow("version letters")
        << version << true << u"2.x"_s << false << VStringList() << VStringList();

    // The digits group can match nothing but cannot be skipped, so "FileCopy" yields an empty,
    // non-null group 1.
    const VString copy = u".*Copy([0-9]*)$"_s;
    VTest::newRow("copy with number") << copy << true << u"FileCopy12"_s << true
                                      << list({u"FileCopy12"_s, u"12"_s}) << VStringList();
    VTest::newRow("copy without number")
        << copy << true << u"FileCopy"_s << true << list({u"FileCopy"_s, u""_s}) << VStringList();
    VTest::newRow("copy then other text")
        << copy << true << u"FileCopy1x"_s << false << VStringList() << VStringList();
    // The dollar sign alone would accept the place before the final line feed; anchoring the whole
    // subject demands the true end, so the line feed is left over and the match fails.
    VTest::newRow("copy, anchored ignores final line feed")
        << copy << true << u"Copy3\n"_s << false << VStringList() << VStringList();

    VTest::newRow("filter op, type, field")
        << filterPattern << true << u"+Binding:name"_s << true
        << list({u"+Binding:name"_s, u"+"_s, u"Binding"_s, u"name"_s})
        << list({u"op=+"_s, u"type=Binding"_s, u"field=name"_s});
    // The type group first takes "name", finds no colon and is undone, so it ends up unset and
    // field takes the text. The two nulls stay in the list because group 3, after them, took part.
    VTest::newRow("filter field only") << filterPattern << true << u"name"_s << true
                                       << list({u"name"_s, VString(), VString(), u"name"_s})
                                       << list({u"op"_s, u"type"_s, u"field=name"_s});
    // The colon is present, so type took part with no characters: it is expected as "type=", not
    // as a bare "type".
    VTest::newRow("filter empty type")
        << filterPattern << true << u"-:x"_s << true << list({u"-:x"_s, u"-"_s, u""_s, u"x"_s})
        << list({u"op=-"_s, u"type="_s, u"field=x"_s});
    VTest::newRow("filter bad character")
        << filterPattern << true << u"a.b"_s << false << VStringList() << VStringList();

    // Groups 3 to 7 belong to the other alternatives and stay unset, so the list stops after group
    // 2.
    VTest::newRow("type: list of pointers")
        << cppTypePattern << true << u"VList<Foo::Bar *>"_s << true
        << list({u"VList<Foo::Bar *>"_s, u"Foo::Bar"_s, u"*"_s})
        << list({u"list=Foo::Bar"_s, u"listPtr=*"_s, u"mapKey"_s, u"mapValue"_s, u"baseType"_s});
    // Blanks are accepted after the bracket and on both sides of the comma, and none of them ends
    // up in the key or the value.
    VTest::newRow("type: map")
        << cppTypePattern << true << u"VMap< VString , int*>"_s << true
        << list({u"VMap< VString , int*>"_s, VString(), VString(), u"VString"_s, u"int"_s, u"*"_s})
        << list({u"list"_s, u"mapKey=VString"_s, u"mapValue=int"_s, u"mapPtr=*"_s, u"baseType"_s});
    VTest::newRow("type: plain pointer") << cppTypePattern << true << u"int *"_s << true
                                         << list({u"int *"_s, VString(), VString(), VString(),
                                                  VString(), VString(), u"int"_s, u"*"_s})
                                         << list({u"list"_s, u"baseType=int"_s, u"ptr=*"_s});
    // The pointer group matches zero or one star and is not itself optional, so a name without a
    // star gives an empty group 7 rather than a null one.
    VTest::newRow("type: plain name")
        << cppTypePattern << true << u"int"_s << true
        << list({u"int"_s, VString(), VString(), VString(), VString(), VString(), u"int"_s, u""_s})
        << list({u"baseType=int"_s, u"ptr="_s});
    // The list alternative allows blanks only after the name, unlike the map alternative, and the
    // plain one cannot take the bracket.
    VTest::newRow("type: blank after list bracket")
        << cppTypePattern << true << u"VList< int>"_s << false << VStringList() << VStringList();
    // The base type stops after "const"; the blank is consumed, but nothing can take "int&".
    VTest::newRow("type: const reference")
        << cppTypePattern << true << u"const int&"_s << false << VStringList() << VStringList();

    VTest::newRow("import uri, version, id")
        << importPattern << true << u"Vyr.Zel 2.5 as Z"_s << true
        << list({u"Vyr.Zel 2.5 as Z"_s, u"Vyr.Zel"_s, u"2.5"_s, u"Z"_s})
        << list({u"uri=Vyr.Zel"_s, u"version=2.5"_s, u"id=Z"_s});
    VTest::newRow("import uri only")
        << importPattern << true << u"Vyr.Zel"_s << true << list({u"Vyr.Zel"_s, u"Vyr.Zel"_s})
        << list({u"uri=Vyr.Zel"_s, u"version"_s, u"id"_s});
    // Version is skipped in the middle, so it shows as null between uri and id; in the row above
    // both optional groups trail and are dropped from the list.
    VTest::newRow("import uri and id") << importPattern << true << u"Vyr as V"_s << true
                                       << list({u"Vyr as V"_s, u"Vyr"_s, VString(), u"V"_s})
                                       << list({u"uri=Vyr"_s, u"version"_s, u"id=V"_s});

    VTest::newRow("component name")
        << componentPattern << true << u"Button.zel"_s << true
        << list({u"Button.zel"_s, u"Button"_s}) << list({u"compName=Button"_s});
    VTest::newRow("component ui name")
        << componentPattern << true << u"Main.ui.zel"_s << true
        << list({u"Main.ui.zel"_s, u"Main"_s}) << list({u"compName=Main"_s});
    VTest::newRow("component, case-sensitive suffix")
        << componentPattern << true << u"Button.ZEL"_s << false << VStringList() << VStringList();

    const VString lower = u"[[:lower:]][[:lower:][:upper:]0-9_]*"_s;
    VTest::newRow("POSIX classes")
        << lower << true << u"aB9_"_s << true << list({u"aB9_"_s}) << VStringList();
    VTest::newRow("POSIX classes, upper first")
        << lower << true << u"Ab"_s << false << VStringList() << VStringList();
    // [:lower:] follows the ASCII rule here, so the accented letter is in neither class and the
    // whole-subject match fails.
    VTest::newRow("POSIX classes are ASCII")
        << lower << true << u"a\u00e9"_s << false << VStringList() << VStringList();

    // Only the folder name is escaped, before the rest is appended; escaping the joined text would
    // turn the digits group into literal characters. The pattern becomes my\.dir\+1\.([0-9]*).
    const VString folder = VRegularExpression::escape(u"my.dir+1") + u"\\.([0-9]*)"_s;
    VTest::newRow("escaped folder") << folder << true << u"my.dir+1.12"_s << true
                                    << list({u"my.dir+1.12"_s, u"12"_s}) << VStringList();
    VTest::newRow("escaped folder, dot is literal")
        << folder << true << u"myXdir+1.12"_s << false << VStringList() << VStringList();
    // An unescaped plus would repeat the "r" and accept "dirr1", so this row fails if escape()
    // leaves it alone.
    VTest::newRow("escaped folder, plus is literal")
        << folder << true << u"my.dirr1.12"_s << false << VStringList() << VStringList();

    // Not anchored, so text may surround the match; \d+ stops at the first dot after 3768.
    VTest::newRow("port search") << u"Waiting for connection on port (\\d+)"_s << false
                                 << u"ZEL Debugger: Waiting for connection on port 3768...\n"_s
                                 << true
                                 << list({u"Waiting for connection on port 3768"_s, u"3768"_s})
                                 << VStringList();
    // A greedy quantifier would run on to the last bracket and give "<b>c<d>".
    VTest::newRow("non-greedy tag")
        << u"<.*?>"_s << false << u"a<b>c<d>"_s << true << list({u"<b>"_s}) << VStringList();
    // The dot does not cross the line feed, and there is no second opening bracket to try from.
    VTest::newRow("tag across a line break")
        << u"<.*?>"_s << false << u"a<b\nc>d"_s << false << VStringList() << VStringList();
    VTest::newRow(".? on empty text")
        << u".?"_s << false << u""_s << true << list({u""_s}) << VStringList();
    VTest::newRow(".* stops at line feed")
        << u".*"_s << false << u"ab\ncd"_s << true << list({u"ab"_s}) << VStringList();
    VTest::newRow("warning filter")
        << u".*ContextMenu must be attached to an Item"_s << false
        << u"file.zel:3: ContextMenu must be attached to an Item"_s << true
        << list({u"file.zel:3: ContextMenu must be attached to an Item"_s}) << VStringList();
    const VString focusText =
        u"item: Rect focusPolicy: 11 window's activeFocusItem: (unknown; item has no window)"_s;
    // The parentheses are in the subject only, where .* takes them; the next row has them in the
    // pattern and so must escape them.
    VTest::newRow("focus text") << u"item: .* focusPolicy: .* window's activeFocusItem: .*"_s
                                << false << focusText << true << list({focusText}) << VStringList();
    VTest::newRow("focus text, escaped parentheses")
        << u"item: .* focusPolicy: .* window's activeFocusItem: \\(unknown; item has no window\\)"_s
        << false << focusText << true << list({focusText}) << VStringList();
    VTest::newRow("escaped parentheses are literal")
        << u"activeFocusItem: \\(unknown\\)"_s << false << u"activeFocusItem: unknown"_s << false
        << VStringList() << VStringList();
}

// Compiles the row's pattern, wrapped to cover the whole subject if asked, and uses the first
// match as the reference for the repeated ones. Captures are then compared by number, and named
// groups by text, length and position.
void TestVRegularExpression::patterns()
{
    VFETCH(VString, pattern);
    VFETCH(bool, anchored);
    VFETCH(VString, subject);
    VFETCH(bool, matches);
    VFETCH(VStringList, captures);
    VFETCH(VStringList, named);

    const VRegularExpression re(anchored ? VRegularExpression::anchoredPattern(pattern) : pattern);
    VVERIFY2(re.isValid(), re.errorString().toUtf8().constData());
    const VRegularExpressionMatch m = re.match(subject);
    VVERIFY(m.isValid());
    VCOMPARE(m.hasMatch(), matches);
    // Later searches run on machine code (the JIT); they agree with the first.
    for (int i = 0; i < 6; ++i) {
        const VRegularExpressionMatch again = re.match(subject);
        VCOMPARE(again.hasMatch(), matches);
        VCOMPARE(again.capturedTexts(), m.capturedTexts());
    }
    // With no match there is nothing in group 0 either: its text is null, not empty, and the last
    // index is -1 rather than 0. Returning here keeps the empty expected lists from being
    // compared.
    if (!matches) {
        VCOMPARE(m.lastCapturedIndex(), -1);
        VVERIFY(m.captured(0).isNull());
        return;
    }
    VCOMPARE(m.capturedTexts(), captures);
    // Nullness is compared on its own, since an unset group and an empty one both have no
    // characters.
    for (int i = 0; i < captures.size(); ++i)
        VCOMPARE(m.captured(i).isNull(), captures.at(i).isNull());
    for (const VString &entry : named) {
        // No equals sign means the group must be unset. For "type=" the sign is at 4, so the name
        // is "type" and the expected text is empty; for "field=name" it is at 5, giving "name"
        // with length 10 - 5 - 1 = 4.
        const vsizetype eq = entry.indexOf(VChar(u'='));
        const VString name = eq < 0 ? entry : entry.left(eq);
        if (eq < 0) {
            VVERIFY2(!m.hasCaptured(name), name.toUtf8().constData());
            VVERIFY(m.captured(name).isNull());
            VCOMPARE(m.capturedStart(name), vsizetype(-1));
        } else {
            VCOMPARE(m.captured(name), entry.mid(eq + 1));
            VCOMPARE(m.capturedLength(name), entry.size() - eq - 1);
            // Cutting the subject at the reported start and length must give the same text, which
            // ties the offsets to the captured string.
            VCOMPARE(subject.mid(m.capturedStart(name), m.capturedLength(name)), entry.mid(eq + 1));
        }
    }
}

// Options travel as int and are turned back into flags by options(), so combined flags are joined
// before the cast. Several rows come in pairs that differ only in the option, to show what the
// option changes.
void TestVRegularExpression::options_data()
{
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<int>("options");
    VTest::addColumn<VString>("subject");
    VTest::addColumn<VString>("matched"); // null: no match

    using RE = VRegularExpression;
    VTest::newRow("case-sensitive by default")
        << u"abc"_s << int(RE::NoPatternOption) << u"xABC"_s << VString();
    VTest::newRow("case-insensitive")
        << u"abc"_s << int(RE::CaseInsensitiveOption) << u"xABC"_s << u"ABC"_s;
    VTest::newRow("dot stops at line feed")
        << u"a.b"_s << int(RE::NoPatternOption) << u"a\nb"_s << VString();
    // Only the line feed stops the dot here; a carriage return is an ordinary character.
    VTest::newRow("dot matches carriage return")
        << u"a.b"_s << int(RE::NoPatternOption) << u"a\rb"_s << u"a\rb"_s;
    VTest::newRow("dot matches everything")
        << u"a.b"_s << int(RE::DotMatchesEverythingOption) << u"a\nb"_s << u"a\nb"_s;
    VTest::newRow("caret at text start only")
        << u"^b"_s << int(RE::NoPatternOption) << u"a\nb"_s << VString();
    VTest::newRow("multiline caret") << u"^b"_s << int(RE::MultilineOption) << u"a\nb"_s << u"b"_s;
    // The dollar sign also matches before one final line feed, while \z in the next row does not,
    // so the same subject gives opposite results.
    VTest::newRow("dollar before final line feed")
        << u"b$"_s << int(RE::NoPatternOption) << u"ab\n"_s << u"b"_s;
    VTest::newRow("lower-case z is the very end")
        << u"b\\z"_s << int(RE::NoPatternOption) << u"ab\n"_s << VString();
    // The accented letters are not word characters by default, so the match shrinks to the "t"
    // between them.
    VTest::newRow("ASCII word characters")
        << u"\\w+"_s << int(RE::NoPatternOption) << u"\u00e9t\u00e9"_s << u"t"_s;
    VTest::newRow("Unicode word characters") << u"\\w+"_s << int(RE::UseUnicodePropertiesOption)
                                             << u"\u00e9t\u00e9"_s << u"\u00e9t\u00e9"_s;
    // U+0663 is a decimal digit outside ASCII, and U+00A0 in the next row is a no-break space;
    // neither counts without the Unicode option.
    VTest::newRow("ASCII digits") << u"\\d"_s << int(RE::NoPatternOption) << u"\u0663"_s
                                  << VString();
    VTest::newRow("ASCII space") << u"\\s"_s << int(RE::NoPatternOption) << u"\u00a0"_s
                                 << VString();
    // Blanks and everything from the hash on are ignored, which leaves the pattern "ab".
    VTest::newRow("extended syntax")
        << u"a b # comment"_s << int(RE::ExtendedPatternSyntaxOption) << u"xab"_s << u"ab"_s;
    VTest::newRow("blanks count without extended syntax")
        << u"a b"_s << int(RE::NoPatternOption) << u"xab"_s << VString();
    // The plus becomes non-greedy and stops after the one character it needs.
    VTest::newRow("inverted greediness")
        << u"a+"_s << int(RE::InvertedGreedinessOption) << u"aaa"_s << u"a"_s;
    VTest::newRow("case-insensitive with Unicode properties")
        << u"\u00e9"_s << int(RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption)
        << u"\u00c9"_s << u"\u00c9"_s;
}

void TestVRegularExpression::options()
{
    VFETCH(VString, pattern);
    VFETCH(int, options);
    VFETCH(VString, subject);
    VFETCH(VString, matched);

    const VRegularExpression re(pattern, VRegularExpression::PatternOptions::fromInt(options));
    VVERIFY(re.isValid());
    // The flags must come back from the expression unchanged after the trip through fromInt() and
    // toInt().
    VCOMPARE(int(re.patternOptions().toInt()), options);
    const VRegularExpressionMatch m = re.match(subject);
    // One column serves both questions: a null text means no match is expected, and captured()
    // must then be null-like as well.
    VCOMPARE(m.hasMatch(), !matched.isNull());
    VCOMPARE(m.captured(), matched);
}

void TestVRegularExpression::utf16Offsets()
{
    // U+1D11E is two code units; offsets count code units.
    const VString subject = u"\U0001D11Eab"_s;
    // The pair fills units 0 and 1, "a" is at 2 and "b" at 3, so the match runs from 2 to 4.
    const VRegularExpressionMatch m = VRegularExpression(u"a(b)"_s).match(subject);
    VVERIFY(m.hasMatch());
    VCOMPARE(m.capturedStart(0), vsizetype(2));
    VCOMPARE(m.capturedEnd(0), vsizetype(4));
    VCOMPARE(m.capturedStart(1), vsizetype(3));
    VCOMPARE(m.capturedLength(1), vsizetype(1));

    // "." takes the whole surrogate pair.
    const VRegularExpressionMatch dot = VRegularExpression(u"^."_s).match(subject);
    VCOMPARE(dot.capturedLength(0), vsizetype(2));

    // A lone surrogate does not fail the match; it matches no class.
    const VString broken = VString(u"x\xD800yz", 4);
    const VRegularExpressionMatch lone = VRegularExpression(u"y(z)"_s).match(broken);
    VVERIFY(lone.hasMatch());
    VCOMPARE(lone.capturedStart(0), vsizetype(2));
    VVERIFY(!VRegularExpression(u"x\\w"_s).match(broken).hasMatch());
    // The dot does not match the lone surrogate either, although "y" follows it directly.
    VVERIFY(!VRegularExpression(u"x.y"_s).match(broken).hasMatch());
    // "y" at 2 is the character directly before "z", so the negated class takes it.
    VCOMPARE(VRegularExpression(u"[^a]z"_s).match(broken).capturedStart(0), vsizetype(2));
}

// The valid and start columns are separate because -1 has two causes: an offset outside the
// subject gives an invalid result, while a search that ran and found nothing is valid.
void TestVRegularExpression::matchOffsets_data()
{
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<VString>("subject");
    VTest::addColumn<int>("offset");
    VTest::addColumn<bool>("anchorAtOffset");
    VTest::addColumn<bool>("valid");
    VTest::addColumn<int>("start"); // -1: no match

    VTest::newRow("from start") << u"a"_s << u"aXa"_s << 0 << false << true << 0;
    // The start is counted from the beginning of the subject, not from the offset, hence 2 and not
    // 1.
    VTest::newRow("from offset") << u"a"_s << u"aXa"_s << 1 << false << true << 2;
    // The length is added to a negative offset: 4 - 1 = 3, the last "a".
    VTest::newRow("negative offset counts from the end")
        << u"a"_s << u"aXaa"_s << -1 << false << true << 3;
    // An offset equal to the length is still in range and leaves an empty rest; 3 in a subject of
    // two units, in the next row, is out of range.
    VTest::newRow("offset at the end") << u"$"_s << u"ab"_s << 2 << false << true << 2;
    VTest::newRow("offset past the end") << u"a"_s << u"ab"_s << 3 << false << false << -1;
    // 2 - 3 = -1 lies before the start, so the offset is rejected rather than raised to 0.
    VTest::newRow("negative offset past the start")
        << u"a"_s << u"ab"_s << -3 << false << false << -1;
    // Unit 1 holds "X", and the option forbids moving on to the "a" at 2.
    VTest::newRow("anchored at offset, no match there")
        << u"a"_s << u"aXa"_s << 1 << true << true << -1;
    VTest::newRow("anchored at offset") << u"X"_s << u"aXa"_s << 1 << true << true << 1;
    VTest::newRow("\\A is the subject start, not the offset")
        << u"\\Aa"_s << u"aXa"_s << 2 << false << true << -1;
}

void TestVRegularExpression::matchOffsets()
{
    VFETCH(VString, pattern);
    VFETCH(VString, subject);
    VFETCH(int, offset);
    VFETCH(bool, anchorAtOffset);
    VFETCH(bool, valid);
    VFETCH(int, start);

    const VRegularExpressionMatch m = VRegularExpression(pattern).match(
        subject, offset, VRegularExpression::NormalMatch,
        anchorAtOffset ? VRegularExpression::AnchorAtOffsetMatchOption
                       : VRegularExpression::NoMatchOption);
    VCOMPARE(m.isValid(), valid);
    VCOMPARE(m.hasMatch(), start >= 0);
    // capturedStart() is -1 both for no match and for an invalid result, so the one expected
    // number covers the two cases.
    VCOMPARE(m.capturedStart(), vsizetype(start));
}

// The offsets are positions in the pattern where the engine reports the error, not where the
// mistake begins: an unclosed group or class is reported at the end of the pattern, at 2 and 3.
void TestVRegularExpression::invalidPatterns_data()
{
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<int>("errorOffset");

    VTest::newRow("open group") << u"(a"_s << 2;
    VTest::newRow("open class") << u"x[a"_s << 3;
    VTest::newRow("bad repeat") << u"a{2,1}"_s << 5;
    VTest::newRow("nothing to repeat") << u"*a"_s << 0;
    // The second name is at unit 10 and its closing bracket at 11, so 12 is just past the repeated
    // name.
    VTest::newRow("duplicate name") << u"(?<n>a)(?<n>b)"_s << 12;
    VTest::newRow("unknown POSIX class") << u"[[:nope:]]"_s << 3;
}

void TestVRegularExpression::invalidPatterns()
{
    VFETCH(VString, pattern);
    VFETCH(int, errorOffset);

    const VRegularExpression re(pattern);
    VVERIFY(!re.isValid());
    // The pattern text is kept even though it did not compile, so a caller can still report it.
    VCOMPARE(re.pattern(), pattern);
    VCOMPARE(re.patternErrorOffset(), vsizetype(errorOffset));
    VVERIFY(!re.errorString().isEmpty());
    VVERIFY(re.errorString() != u"no error"_s);
    // -1 marks an expression without usable groups; a valid one with no groups would have 0.
    VCOMPARE(re.captureCount(), -1);
    VVERIFY(re.namedCaptureGroups().isEmpty());

    // Matching with an invalid expression gives an invalid match without a hit, and global
    // matching gives nothing to iterate over.
    const VRegularExpressionMatch m = re.match(u"a(a"_s);
    VVERIFY(!m.isValid());
    VVERIFY(!m.hasMatch());
    VVERIFY(!re.globalMatch(u"aaa"_s).hasNext());

    // A valid expression gives the opposite values, including the very message the invalid one
    // must not return.
    const VRegularExpression good(u"a"_s);
    VVERIFY(good.isValid());
    VCOMPARE(good.errorString(), u"no error"_s);
    VCOMPARE(good.patternErrorOffset(), vsizetype(-1));
}

void TestVRegularExpression::namedCaptureGroups()
{
    const VRegularExpression re(u"(?<a>x)(y)(?<c>z)"_s);
    // The index in this list is the group number. Entry 0 stands for the whole match and unnamed
    // groups are null, so three groups give four entries.
    const VStringList groups = re.namedCaptureGroups();
    VCOMPARE(groups, list({VString(), u"a"_s, VString(), u"c"_s}));
    VVERIFY(groups.at(0).isNull());
    VVERIFY(groups.at(2).isNull());
    VCOMPARE(re.captureCount(), 3);

    // The dash shifts everything by one: "x" is at 1, "y" at 2 and "z" at 3.
    const VRegularExpressionMatch m = re.match(u"-xyz"_s);
    VCOMPARE(m.captured(u"c"), u"z"_s);
    VCOMPARE(m.capturedStart(u"c"_s), vsizetype(3));
    VCOMPARE(m.capturedEnd(u"a"), vsizetype(2));
    VVERIFY(m.captured(u"missing").isNull());
    VCOMPARE(m.capturedStart(u"missing"), vsizetype(-1));
    // A number beyond the last group behaves like an unknown name: null text and position -1.
    VVERIFY(m.captured(7).isNull());
    VCOMPARE(m.capturedEnd(7), vsizetype(-1));

    // The default expression is valid and matches the empty text.
    const VRegularExpression empty;
    VVERIFY(empty.isValid());
    VVERIFY(empty.match(u"abc"_s).hasMatch());
    // Even without groups the list holds the entry for the whole match.
    VCOMPARE(empty.namedCaptureGroups(), list({VString()}));
}

void TestVRegularExpression::globalMatch_data()
{
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<VString>("subject");
    VTest::addColumn<VStringList>("matches");
    VTest::addColumn<VList<int>>("starts");

    VTest::newRow("numbers") << u"\\d+"_s << u"a1b22c333"_s << list({u"1"_s, u"22"_s, u"333"_s})
                             << VList<int>{1, 3, 6};
    VTest::newRow("no match") << u"\\d"_s << u"abc"_s << VStringList() << VList<int>{};
    // An empty match does not end the iteration: there is one at each position and one at the end,
    // so length 2 gives three.
    VTest::newRow("empty pattern")
        << u""_s << u"ab"_s << list({u""_s, u""_s, u""_s}) << VList<int>{0, 1, 2};
    // After the empty match at 0 the search moves on by a whole character, so unit 1, inside the
    // pair, is never a start.
    VTest::newRow("empty pattern keeps surrogate pairs whole")
        << u""_s << u"\U0001D11E"_s << list({u""_s, u""_s}) << VList<int>{0, 2};
    // At 0 the pattern matches nothing before "a", then takes "xx" from 1 to 3. An empty match at
    // 3 directly after a non-empty one still counts, and the last one is at the end, 4.
    VTest::newRow("empty and non-empty at one place")
        << u"x*"_s << u"axxb"_s << list({u""_s, u"xx"_s, u""_s, u""_s}) << VList<int>{0, 1, 3, 4};
    VTest::newRow("adjacent matches")
        << u"ab"_s << u"ababab"_s << list({u"ab"_s, u"ab"_s, u"ab"_s}) << VList<int>{0, 2, 4};
}

void TestVRegularExpression::globalMatch()
{
    VFETCH(VString, pattern);
    VFETCH(VString, subject);
    VFETCH(VStringList, matches);
    VFETCH(VList<int>, starts);

    const VRegularExpression re(pattern);
    VStringList found;
    VList<int> foundStarts;
    VRegularExpressionMatchIterator it = re.globalMatch(subject);
    VVERIFY(it.isValid());
    while (it.hasNext()) {
        // peekNext() must not advance: the next() after it has to return the match at the same
        // place.
        const VRegularExpressionMatch peeked = it.peekNext();
        const VRegularExpressionMatch m = it.next();
        VCOMPARE(m.capturedStart(), peeked.capturedStart());
        found.append(m.captured());
        foundStarts.append(int(m.capturedStart()));
    }
    VCOMPARE(found, matches);
    VCOMPARE(foundStarts, starts);

    VStringList ranged;
    // The first iterator is used up by now, so the range loop gets a fresh one and must find the
    // same texts.
    for (const VRegularExpressionMatch &m : re.globalMatch(subject))
        ranged.append(m.captured());
    VCOMPARE(ranged, matches);
}

void TestVRegularExpression::split_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<bool>("skipEmpty");
    VTest::addColumn<VStringList>("parts");

    VTest::newRow("blanks, skip empty")
        << u"  a  b\tc\n"_s << u"\\s+"_s << true << list({u"a"_s, u"b"_s, u"c"_s});
    // The separators at both ends each leave an empty part outside them; two blanks in a row count
    // as one separator because of the plus.
    VTest::newRow("blanks, keep empty")
        << u"  a  b\tc\n"_s << u"\\s+"_s << false << list({u""_s, u"a"_s, u"b"_s, u"c"_s, u""_s});
    VTest::newRow("only blanks, skip empty") << u" \t "_s << u"\\s+"_s << true << VStringList();
    // Text without a separator is one part, even if that part is empty.
    VTest::newRow("empty text, keep empty") << u""_s << u"\\s+"_s << false << list({u""_s});
    VTest::newRow("commas keep empty")
        << u"a,,b"_s << u","_s << false << list({u"a"_s, u""_s, u"b"_s});
    VTest::newRow("no separator") << u"abc"_s << u","_s << false << list({u"abc"_s});
    VTest::newRow("empty pattern, skip empty")
        << u"ab"_s << u""_s << true << list({u"a"_s, u"b"_s});
    // The empty pattern matches at 0, 1 and 2, so there is an empty part before "a" and one after
    // "b".
    VTest::newRow("empty pattern, keep empty")
        << u"ab"_s << u""_s << false << list({u""_s, u"a"_s, u"b"_s, u""_s});
}

void TestVRegularExpression::split()
{
    VFETCH(VString, text);
    VFETCH(VString, pattern);
    VFETCH(bool, skipEmpty);
    VFETCH(VStringList, parts);

    VCOMPARE(text.split(VRegularExpression(pattern),
                        skipEmpty ? Vyr::SkipEmptyParts : Vyr::KeepEmptyParts),
             parts);
}

void TestVRegularExpression::replace_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<VString>("after");
    VTest::addColumn<VString>("result");

    VTest::newRow("tags removed, non-greedy")
        << u"a<b>c<d x='1'>e"_s << u"<.*?>"_s << u""_s << u"ace"_s;
    // The first bracket cannot reach its partner across the line feed, so only "<e>" goes.
    VTest::newRow("tag across a line break stays")
        << u"a<b\nc>d<e>"_s << u"<.*?>"_s << u""_s << u"a<b\nc>d"_s;
    VTest::newRow("back-references")
        << u"a=b c=d"_s << u"(\\w+)=(\\w+)"_s << u"\\2:\\1"_s << u"b:a d:c"_s;
    VTest::newRow("whole match") << u"ab"_s << u"b"_s << u"[\\0]"_s << u"a[b]"_s;
    // There is one group, so \10 is read as group 1 followed by a literal 0; with eleven groups,
    // in the next row, the same text means group 10.
    VTest::newRow("two digits only when that group exists")
        << u"a"_s << u"(a)"_s << u"\\10"_s << u"a0"_s;
    VTest::newRow("two-digit group")
        << u"abcdefghijk"_s << u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"_s << u"\\11\\10"_s << u"kj"_s;
    // A reference to a number the pattern does not have is copied as it stands, while a group that
    // exists but took no part, in the next row, is replaced by nothing.
    VTest::newRow("missing group stays literal") << u"a"_s << u"a"_s << u"\\3"_s << u"\\3"_s;
    VTest::newRow("unset group is empty") << u"b"_s << u"(a)?b"_s << u"<\\1>"_s << u"<>"_s;
    VTest::newRow("backslash without digit stays") << u"a"_s << u"a"_s << u"\\n"_s << u"\\n"_s;
    // Empty matches at 0, 1, 2 and 3 each insert a dash without removing a character.
    VTest::newRow("empty matches") << u"abc"_s << u"x*"_s << u"-"_s << u"-a-b-c-"_s;
    VTest::newRow("no match") << u"abc"_s << u"z"_s << u"-"_s << u"abc"_s;
    // The pattern holds escapes that the engine reads, while the replacement is a real line feed;
    // a backslash and an "n" would stay as they are, as in the row named for that.
    VTest::newRow("CRLF to LF") << u"a\r\nb\r\n"_s << u"\\r\\n"_s << u"\n"_s << u"a\nb\n"_s;
}

void TestVRegularExpression::replace()
{
    VFETCH(VString, text);
    VFETCH(VString, pattern);
    VFETCH(VString, after);
    VFETCH(VString, result);

    const VString original = text;
    VString changed = text;
    // The value returned by replace() and the string it was called on must both hold the result.
    VCOMPARE(changed.replace(VRegularExpression(pattern), after), result);
    VCOMPARE(changed, result);
    VCOMPARE(text, original); // a copy sharing the characters is untouched
}

// ASCII letters, digits and the underscore stay as they are; the other characters in these rows
// get a backslash, whether or not they have a special meaning.
void TestVRegularExpression::escape_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("escaped");

    VTest::newRow("plain") << u"abc_09"_s << u"abc_09"_s;
    VTest::newRow("special characters") << u"a.b*c"_s << u"a\\.b\\*c"_s;
    VTest::newRow("blank and hash") << u"a b#"_s << u"a\\ b\\#"_s;
    // The explicit length keeps the text from ending at the NUL. It is written out as a backslash
    // and the digit 0, so the pattern itself contains no NUL.
    VTest::newRow("NUL") << VString(u"a\0b", 3) << u"a\\0b"_s;
    VTest::newRow("non-ASCII") << u"\u00e9"_s << u"\\\u00e9"_s;
    // One backslash goes before the pair; one between its halves would break the character.
    VTest::newRow("surrogate pair") << u"\U0001D11E"_s << u"\\\U0001D11E"_s;
    VTest::newRow("every metacharacter")
        << u"\\^$.|?*+()[]{}-/"_s << u"\\\\\\^\\$\\.\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}\\-\\/"_s;
}

void TestVRegularExpression::escape()
{
    VFETCH(VString, text);
    VFETCH(VString, escaped);

    VCOMPARE(VRegularExpression::escape(text), escaped);
    // The escaped text matches exactly itself, also in extended syntax.
    for (const auto options :
         {VRegularExpression::NoPatternOption, VRegularExpression::ExtendedPatternSyntaxOption}) {
        // Built from the expected column, which the comparison above has shown to equal the output
        // of escape().
        const VRegularExpression re(VRegularExpression::anchoredPattern(escaped), options);
        VVERIFY2(re.isValid(), re.errorString().toUtf8().constData());
        VVERIFY(re.match(text).hasMatch());
        // One extra character must spoil the match, which holds only because the pattern is
        // anchored at both ends.
        VVERIFY(!re.match(text + u"x"_s).hasMatch());
    }
}

void TestVRegularExpression::partialMatch()
{
    const VRegularExpression re(u"abc"_s);
    // The subject ends after "ab", where "abc" could still go on, so the result is partial and
    // starts at 1.
    const VRegularExpressionMatch partial =
        re.match(u"xab"_s, 0, VRegularExpression::PartialPreferCompleteMatch);
    VVERIFY(!partial.hasMatch());
    VVERIFY(partial.hasPartialMatch());
    VCOMPARE(partial.captured(), u"ab"_s);
    VCOMPARE(partial.capturedStart(), vsizetype(1));

    // The same match type reports a full match when there is one, and then the partial flag is
    // off.
    const VRegularExpressionMatch complete =
        re.match(u"abc"_s, 0, VRegularExpression::PartialPreferCompleteMatch);
    VVERIFY(complete.hasMatch());
    VVERIFY(!complete.hasPartialMatch());

    // This match type gives a valid result without a hit, although the subject contains the
    // pattern, and the result remembers the type.
    const VRegularExpressionMatch none = re.match(u"abc"_s, 0, VRegularExpression::NoMatch);
    VVERIFY(none.isValid());
    VVERIFY(!none.hasMatch());
    VCOMPARE(none.matchType(), VRegularExpression::NoMatch);
}

void TestVRegularExpression::sharedAcrossThreads()
{
    // Copies share the compiled code; matching on it from several threads at
    // once gives every thread its own correct result.
    const VRegularExpression re(u"(?<n>\\d+)$"_s);
    const VRegularExpression copy = re;
    VVERIFY(copy == re);
    // A match knows the expression it came from, and it equals the original although the match was
    // made through the copy.
    VVERIFY(copy.match(u"x12"_s).regularExpression() == re);
    // Equality takes in the options, not just the pattern text.
    VVERIFY(!(VRegularExpression(u"a"_s) ==
              VRegularExpression(u"a"_s, VRegularExpression::CaseInsensitiveOption)));

    // The workers only count mismatches; the comparison is made once, in the test's own thread,
    // after they have finished. The counter is atomic because all four may raise it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value, since it changes and goes away while the thread
        // runs. The rest is captured by reference and outlives the threads because they are joined
        // below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread has its own range, 0 to 499, 1000 to 1499 and so on, so a result
                // mixed up with another thread's shows as a wrong number.
                const VString number = VString::number(t * 1000 + i);
                const VRegularExpressionMatch m = copy.match(u"item "_s + number);
                if (m.captured(u"n") != number)
                    ++wrong;
            }
        });
    }
    // Joining has to come before the counter is read, and before the vector is destroyed: a
    // std::thread that is still joinable ends the program in its destructor.
    for (std::thread &thread : threads)
        thread.join();
    VCOMPARE(wrong.load(), 0);
}

VTEST_MAIN(TestVRegularExpression)
