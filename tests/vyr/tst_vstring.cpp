// VString and its views: the shared character buffer, null and empty, ordering,
// case-insensitive searches, placeholders, numbers, splitting, white space,
// UTF-8 and the literals.

#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"
#include "vyr/core/vutf8encode.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <sys/mman.h>

using namespace Vyr::StringLiterals;

using Edit = std::function<void(VString &)>;
using Make = std::function<VString()>;

namespace {

// compare promises a sign and not a size, while the rows hold -1, 0 or 1. A result of -7 is
// therefore reduced to -1 before it is compared.
int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The address of the process-wide empty block, as an ordinary empty text sees it.
const VChar *sharedEmptyData()
{
    // Made once, on the first call, and kept to the end of the run, so the address stays good for
    // comparison in every row.
    static const VString empty("");
    return empty.constData();
}

} // namespace

class TestVString : public VObject
{
    V_OBJECT(TestVString, VObject)

public:
    void copiesShareTheCharacters();
    void edits_data();
    void edits();
    void emptyTextsShareOneBlock_data();
    void emptyTextsShareOneBlock();
    void nullVersusEmpty();
    void ordering_data();
    void ordering();
    void caseInsensitive_data();
    void caseInsensitive();
    void search_data();
    void search();
    void mid_data();
    void mid();
    void arg_data();
    void arg();
    void expressions_data();
    void expressions();
    void numberDouble_data();
    void numberDouble();
    void numberInteger_data();
    void numberInteger();
    void toInteger_data();
    void toInteger();
    void toDouble_data();
    void toDouble();
    void split_data();
    void split();
    void whiteSpace_data();
    void whiteSpace();
    void utf8_data();
    void utf8();
    void utf8InPieces_data();
    void utf8InPieces();
    void latin1();
    void caseMapping_data();
    void caseMapping();
    void hashesAgree();
    void literals();
    void viewsPointIntoTheString();
    void ownEmptyTextIntoEmptyString();
    void growingSharedTextsStaysBounded();
    void reservedRoomNotOnLargePages_data();
    void reservedRoomNotOnLargePages();

    V_META_BEGIN
    V_SLOT(copiesShareTheCharacters)
    V_SLOT(edits_data)
    V_SLOT(edits)
    V_SLOT(emptyTextsShareOneBlock_data)
    V_SLOT(emptyTextsShareOneBlock)
    V_SLOT(nullVersusEmpty)
    V_SLOT(ordering_data)
    V_SLOT(ordering)
    V_SLOT(caseInsensitive_data)
    V_SLOT(caseInsensitive)
    V_SLOT(search_data)
    V_SLOT(search)
    V_SLOT(mid_data)
    V_SLOT(mid)
    V_SLOT(arg_data)
    V_SLOT(arg)
    V_SLOT(expressions_data)
    V_SLOT(expressions)
    V_SLOT(numberDouble_data)
    V_SLOT(numberDouble)
    V_SLOT(numberInteger_data)
    V_SLOT(numberInteger)
    V_SLOT(toInteger_data)
    V_SLOT(toInteger)
    V_SLOT(toDouble_data)
    V_SLOT(toDouble)
    V_SLOT(split_data)
    V_SLOT(split)
    V_SLOT(whiteSpace_data)
    V_SLOT(whiteSpace)
    V_SLOT(utf8_data)
    V_SLOT(utf8)
    V_SLOT(utf8InPieces_data)
    V_SLOT(utf8InPieces)
    V_SLOT(latin1)
    V_SLOT(caseMapping_data)
    V_SLOT(caseMapping)
    V_SLOT(hashesAgree)
    V_SLOT(literals)
    V_SLOT(viewsPointIntoTheString)
    V_SLOT(ownEmptyTextIntoEmptyString)
    V_SLOT(growingSharedTextsStaysBounded)
    V_SLOT(reservedRoomNotOnLargePages_data)
    V_SLOT(reservedRoomNotOnLargePages)
    V_META_END
};

// Copies made in every way share one block whose characters never move, even
// while the handles move around inside a growing list; the copies outlive the
// original.
void TestVString::copiesShareTheCharacters()
{
    // Both lists are declared outside the inner block, so their copies live on when the original
    // and the other handles are destroyed.
    VList<VString> list;
    VStringList strings;
    const VChar *chars = nullptr;
    {
        VString original = VString::fromUtf8("characters of a path");
        // Kept after the original is gone. The address still means the same block because the
        // copies in the two lists hold on to it.
        chars = original.constData();
        VString copied(original);
        VString assigned;
        assigned = original;
        VString moved(std::move(copied));
        // Moving hands the block over without copying it and leaves the source null, not merely
        // empty.
        VVERIFY(copied.isNull());
        VVERIFY(moved.constData() == chars);
        VVERIFY(assigned.constData() == chars);
        VVERIFY(VStringView(original).data() == chars);
        for (int i = 0; i < 100; ++i) { // growth moves the handles, not the characters
            list.append(original);
            strings << original;
        }
    }
    // std::as_const picks the const begin(), so the loop asks for no writable access, which could
    // detach what is being checked.
    for (const VString &s : std::as_const(list))
        VVERIFY(s.constData() == chars);
    for (const VString &s : std::as_const(strings))
        VVERIFY(s.constData() == chars);
    VCOMPARE(strings.last(), u"characters of a path");
    // The 100 handles in each of the two lists share one block, so none of them is its only owner.
    VVERIFY(!list.first().isDetached()); // still shared between the copies
}

// Every edit of a copy gives the expected text, detaches the copy first and
// leaves the original's characters (content and address) alone.
void TestVString::edits_data()
{
    // A row holds a text, a function that changes it, and the result. The function runs in edits()
    // on a copy that still shares its characters with the original, so it tests the detaching
    // along with the change.
    VTest::addColumn<VString>("initial");
    VTest::addColumn<Edit>("edit");
    VTest::addColumn<VString>("expected");

    const VString hello = VString::fromUtf8("hello world");
    VTest::newRow("append") << hello << Edit([](VString &s) { s.append(u"!"); })
                            << u"hello world!"_s;
    // The argument is the string being changed, so the text to add lies in the very characters the
    // call is about to replace or extend. The 11 units must become 22 without the source being
    // lost on the way.
    VTest::newRow("append itself")
        << hello << Edit([](VString &s) { s.append(s); }) << u"hello worldhello world"_s;
    // The view covers "world" inside the string itself. It must be read before the characters it
    // points to are given up.
    VTest::newRow("append own slice")
        << hello << Edit([](VString &s) { s.append(VStringView(s).sliced(6)); })
        << u"hello worldworld"_s;
    VTest::newRow("prepend") << hello << Edit([](VString &s) { s.prepend("> "); })
                             << u"> hello world"_s;
    VTest::newRow("insert") << hello << Edit([](VString &s) { s.insert(5, u','); })
                            << u"hello, world"_s;
    // Position 4 lies two units past the end of "ab", so two blanks are put in first and the c
    // lands at index 4.
    VTest::newRow("insert past end pads")
        << u"ab"_s << Edit([](VString &s) { s.insert(4, u"c"); }) << u"ab  c"_s;
    // This row and the two after it write through access the string hands out: a reference, an
    // iterator and a pointer. The string cannot see the write itself, so it has to detach before
    // it hands them out.
    VTest::newRow("subscript") << hello << Edit([](VString &s) { s[0] = VChar(u'H'); })
                               << u"Hello world"_s;
    VTest::newRow("iterator") << hello << Edit([](VString &s) { *s.begin() = VChar(u'J'); })
                              << u"Jello world"_s;
    VTest::newRow("data") << hello << Edit([](VString &s) { s.data()[4] = VChar(u'0'); })
                          << u"hell0 world"_s;
    VTest::newRow("replace every occurrence")
        << hello << Edit([](VString &s) { s.replace(u"o", u"0"); }) << u"hell0 w0rld"_s;
    // Each a of the original is replaced once, giving six. If the inserted text were searched
    // again, the replacing would not end.
    VTest::newRow("replace does not rescan")
        << u"aaa"_s << Edit([](VString &s) { s.replace(u"a", u"aa"); }) << u"aaaaaa"_s;
    // The pair is replaced before the single carriage return: the text becomes "a\nb\rc\n" and
    // then "a\nb\nc\n". In the other order each "\r\n" would turn into two line ends.
    VTest::newRow("replace line ends") << u"a\r\nb\rc\r\n"_s << Edit([](VString &s) {
        s.replace(u"\r\n", u"\n");
        s.replace(u'\r', u'\n');
    }) << u"a\nb\nc\n"_s;
    VTest::newRow("replace ignoring case")
        << u"Foo foo FOO"_s
        << Edit([](VString &s) { s.replace(u"foo", u"x", Vyr::CaseInsensitive); }) << u"x x x"_s;
    // Both the text looked for, "hello", and its replacement, "world", are views into the string
    // being changed, so neither may be read from characters already overwritten or released.
    VTest::newRow("replace with own text") << hello << Edit([](VString &s) {
        s.replace(VStringView(s).sliced(0, 5), VStringView(s).sliced(6));
    }) << u"world world"_s;
    VTest::newRow("replace range")
        << hello << Edit([](VString &s) { s.replace(0, 5, u"bye"); }) << u"bye world"_s;
    // sliced(11) is the empty view at the end of the 11 units. It still points into the string,
    // but has nothing to add, so "hello " simply goes.
    VTest::newRow("own empty slice replacing a range")
        << hello << Edit([](VString &s) { s.replace(0, 6, VStringView(s).sliced(11)); })
        << u"world"_s;
    VTest::newRow("remove range") << hello << Edit([](VString &s) { s.remove(5, 6); })
                                  << u"hello"_s;
    // The count is cut to what is there: from index 8 three units remain, so asking for 100
    // removes "rld".
    VTest::newRow("remove range clipped")
        << hello << Edit([](VString &s) { s.remove(8, 100); }) << u"hello wo"_s;
    // The position is worked out before the removal: the first dot is at index 1, and in the next
    // row the last one is at index 3.
    VTest::newRow("remove first occurrence")
        << u"a.b.c"_s << Edit([](VString &s) { s.remove(s.indexOf(u'.'), 1); }) << u"ab.c"_s;
    VTest::newRow("remove last occurrence")
        << u"a.b.c"_s << Edit([](VString &s) { s.remove(s.lastIndexOf(u"."), 1); }) << u"a.bc"_s;
    VTest::newRow("remove text") << hello << Edit([](VString &s) { s.remove(u"o"); })
                                 << u"hell wrld"_s;
    VTest::newRow("truncate") << hello << Edit([](VString &s) { s.truncate(4); }) << u"hell"_s;
    VTest::newRow("chop") << hello << Edit([](VString &s) { s.chop(6); }) << u"hello"_s;
    // Growing with a fill character writes it into the new places and leaves the old units alone.
    VTest::newRow("resize with fill")
        << u"ab"_s << Edit([](VString &s) { s.resize(4, u'-'); }) << u"ab--"_s;
    VTest::newRow("fill") << u"abc"_s << Edit([](VString &s) { s.fill(u'z'); }) << u"zzz"_s;
    VTest::newRow("operator plus-assign") << hello << Edit([](VString &s) {
        s += u'!';
        s += "?";
    }) << u"hello world!?"_s;
}

void TestVString::edits()
{
    VFETCH(VString, initial);
    VFETCH(Edit, edit);
    VFETCH(VString, expected);

    // Going through a view copies the characters. The string fetched from the row may rest on a
    // literal or share the row's block, which would blur the address checks below.
    const VString original = VString(VStringView(initial)); // a block of its own
    const VChar *chars = original.constData();
    VString copy = original;
    // The copy must share at this point, or the differing address after the edit would not prove
    // that the edit detached it.
    VVERIFY(copy.constData() == chars);
    edit(copy);
    VCOMPARE(copy, expected);
    VCOMPARE(original, initial);
    VVERIFY(original.constData() == chars);
    // This holds for edits that merely shorten, such as truncate and chop, too: while the block is
    // shared they may not cut it in place. The next check wants the zero terminator to follow the
    // new size.
    VVERIFY(copy.constData() != chars);
    VVERIFY(copy.constData()[copy.size()] == VChar(u'\0'));
}

// An empty string's own empty text, put into it: a copy of that text is the
// same shared empty block, so it must not be copied again and again.
void TestVString::ownEmptyTextIntoEmptyString()
{
    // A view of length 0 with a pointer that is not null gives an empty string that is not null,
    // and such strings use the shared empty block.
    VString replaced = VString(VStringView(u"", vsizetype(0)));
    // The argument points to the same address as the string's own characters, so it looks like
    // text taken from the string itself. The call has to finish and leave an empty, non-null
    // string.
    replaced.replace(0, 0, VStringView(replaced));
    VCOMPARE(replaced, u""_s);
    VVERIFY(!replaced.isNull());
    VString inserted = VString(VStringView(u"", vsizetype(0)));
    inserted.insert(0, VStringView(inserted));
    VCOMPARE(inserted, u""_s);
}

// Every way of making an empty, non-null text ends on the one shared empty
// block, so its characters have that block's address.
void TestVString::emptyTextsShareOneBlock_data()
{
    // The rows store functions rather than strings, so the text is made inside the test and its
    // address is that of the fresh result.
    VTest::addColumn<Make>("make");

    VTest::newRow("from UTF-8 literal") << Make([] { return VString(""); });
    // The length given decides, not the characters behind the pointer: 0 units of "abc" make an
    // empty text. The Latin-1 and UTF-16 forms below follow the same rule.
    VTest::newRow("from UTF-8 with length") << Make([] { return VString::fromUtf8("abc", 0); });
    VTest::newRow("from Latin-1 with length") << Make([] { return VString::fromLatin1("abc", 0); });
    VTest::newRow("from UTF-16 with length") << Make([] { return VString::fromUtf16(u"abc", 0); });
    VTest::newRow("from empty view") << Make([] { return VString(VStringView(u"")); });
    VTest::newRow("from empty Latin-1 view") << Make([] { return VString(VLatin1StringView("")); });
    VTest::newRow("from empty byte array")
        << Make([] { return VString::fromUtf8(VByteArray("")); });
    // A start at the very end, 3 for "abc", gives an empty text. One further it would be null, as
    // nullVersusEmpty checks.
    VTest::newRow("mid at the end") << Make([] { return u"abc"_s.mid(3); });
    VTest::newRow("left 0") << Make([] { return VString::fromUtf8("abc").left(0); });
    VTest::newRow("sliced empty") << Make([] { return VString::fromUtf8("abc").sliced(1, 0); });
    VTest::newRow("trimmed blanks") << Make([] { return VString::fromUtf8(" \t ").trimmed(); });
    VTest::newRow("simplified blanks")
        << Make([] { return VString::fromUtf8(" \n ").simplified(); });
    VTest::newRow("empty literal") << Make([] { return u""_s; });
    VTest::newRow("empty literal macro") << Make([] { return VStringLiteral(u""); });
    // The text after the last comma is a piece too, so the list is "a" and an empty text, and
    // last() is that empty one.
    VTest::newRow("empty split piece")
        << Make([] { return VString::fromUtf8("a,").split(u',').last(); });
    VTest::newRow("repeated 0 times") << Make([] { return VString::fromUtf8("ab").repeated(0); });
    VTest::newRow("zero fill") << Make([] { return VString(0, VChar(u'x')); });
    // Removing the last characters through replace must also end on the shared block. The lambda
    // returns by value, so the result does not refer to the local string.
    VTest::newRow("replaced away") << Make([] {
        VString s = VString::fromUtf8("aa");
        return s.replace(u"a", u"");
    });
}

void TestVString::emptyTextsShareOneBlock()
{
    VFETCH(Make, make);
    const VString s = make();
    VVERIFY(!s.isNull());
    VVERIFY(s.isEmpty());
    // Comparing addresses shows more than comparing contents: a private block holding nothing but
    // a terminator would be equal as text and fail here.
    VVERIFY(s.constData() == sharedEmptyData());
    VVERIFY(VStringView(s).data() == sharedEmptyData());
    // The view takes over the address of the empty block, so the difference between empty and null
    // survives the step to a view.
    VVERIFY(!VStringView(s).isNull());
}

void TestVString::nullVersusEmpty()
{
    const VString null;
    const VString empty("");
    // Null is a state beside the content. Both strings have no characters and compare equal, so
    // code that must tell them apart has to ask isNull; isEmpty and the operators will not do.
    VVERIFY(null.isNull());
    VVERIFY(null.isEmpty());
    VVERIFY(!empty.isNull());
    VVERIFY(empty.isEmpty());
    VVERIFY(null == empty); // characters only
    VVERIFY(!(null < empty) && !(empty < null));
    VCOMPARE(null.compare(empty), 0);
    VVERIFY(VStringView(null).isNull());
    VVERIFY(!VStringView(empty).isNull());
    VVERIFY(VString(VStringView()).isNull());
    VVERIFY(VString::fromUtf8(nullptr).isNull());
    VVERIFY(VString(static_cast<const char *>(nullptr)).isNull());
    VVERIFY(u"abc"_s.mid(4).isNull()); // start past the end
    // The state carries over into the byte array: null gives null, and empty gives empty.
    VVERIFY(null.toUtf8().isNull());
    VVERIFY(!empty.toUtf8().isNull());
    VVERIFY(null.constData() != nullptr); // always a zero-terminated buffer
    VVERIFY(null.constData()[0] == VChar(u'\0'));
    VString appended;
    appended.append(empty);
    VVERIFY(!appended.isNull()); // appending an empty, non-null text makes it empty
    VString cleared = u"x"_s;
    // clear goes back to null and not to an empty text, unlike cutting a string to length 0.
    cleared.clear();
    VVERIFY(cleared.isNull());
}

// Case-sensitive order by UTF-16 code unit, a proper prefix first, the same
// through every text type.
void TestVString::ordering_data()
{
    VTest::addColumn<VString>("a");
    VTest::addColumn<VString>("b");
    VTest::addColumn<int>("expected");

    // Capital B is 0x42 and small a is 0x61, so the numbers of the units decide and not the
    // alphabet.
    VTest::newRow("upper before lower") << u"B"_s << u"a"_s << -1;
    VTest::newRow("lower after upper") << u"a"_s << u"B"_s << 1;
    VTest::newRow("Z before a") << u"Zebra"_s << u"apple"_s << -1;
    VTest::newRow("prefix first") << u"ab"_s << u"abc"_s << -1;
    VTest::newRow("empty first") << u""_s << u"a"_s << -1;
    VTest::newRow("equal") << u"same"_s << u"same"_s << 0;
    // Order and equality look at characters alone, so null and empty count as the same text.
    VTest::newRow("null equals empty") << VString() << u""_s << 0;
    VTest::newRow("Latin-1 above ASCII") << u"\u00e9"_s << u"z"_s << 1;
    // U+1F600 is stored as the units 0xD83D 0xDE00. The first is smaller than 0xFFFD, so this text
    // comes first although its code point is the larger one.
    VTest::newRow("code unit, not code point") << u"\U0001F600"_s << u"\uFFFD"_s << -1;
    // The second units, b and c, settle it; the third ones, which would point the other way round
    // in a comparison by letter, no longer count.
    VTest::newRow("first difference decides") << u"abZ"_s << u"aca"_s << -1;
}

void TestVString::ordering()
{
    VFETCH(VString, a);
    VFETCH(VString, b);
    VFETCH(int, expected);

    // The same expected sign is checked through each form of comparison below, so that a sorted
    // list, a lookup by view and a comparison with a plain C string cannot disagree.
    VCOMPARE(sign(a.compare(b)), expected);
    VCOMPARE(sign(VString::compare(a, b)), expected);
    VCOMPARE(a < b, expected < 0);
    VCOMPARE(a > b, expected > 0);
    VCOMPARE(a == b, expected == 0);
    VCOMPARE(a != b, expected != 0);
    VCOMPARE(VStringView(a) < VStringView(b), expected < 0);
    VCOMPARE(VStringView(a) == VStringView(b), expected == 0);
    VCOMPARE(a < VStringView(b), expected < 0);
    VCOMPARE(VStringView(a) == b, expected == 0);
    // A bare pointer carries no length and ends at the first zero unit, which suits these rows
    // because none has a zero inside.
    VCOMPARE(a == b.utf16(), expected == 0);
    VCOMPARE(a < b.utf16(), expected < 0);
    VCOMPARE(a == b.toUtf8().constData(), expected == 0); // UTF-8 C string
    VCOMPARE(a < b.toUtf8().constData(), expected < 0);
    VCOMPARE(sign(VStringView(a).compare(VStringView(b))), expected);
    // toLatin1 puts a question mark for what it cannot hold, so these comparisons make sense only
    // when all units of b are at most 0xFF. The row with U+FFFD is left out by this.
    bool latin1 = true;
    for (VChar c : b)
        latin1 = latin1 && c.unicode() <= 0xff;
    if (latin1) {
        // The view below does not own its characters, so the bytes need a name that lives as long
        // as the view does.
        const VByteArray bytes = b.toLatin1();
        const VLatin1StringView l1(bytes.constData(), bytes.size());
        VCOMPARE(a == l1, expected == 0);
        VCOMPARE(a < l1, expected < 0);
        VCOMPARE(l1 == VStringView(a), expected == 0);
        VCOMPARE(sign(a.compare(l1)), expected);
    }
    // The list starts with b in front, so in the rows where a is smaller the sort really has to
    // move something. When the two are equal, either order passes.
    VStringList sorted{b, a};
    sorted.sort();
    VCOMPARE(sorted.first(), expected <= 0 ? a : b);
}

void TestVString::caseInsensitive_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("needle");
    VTest::addColumn<bool>("equal");
    VTest::addColumn<bool>("starts");
    VTest::addColumn<bool>("ends");
    VTest::addColumn<int>("index");

    // In the same table, "equal" is for the whole text, "starts" and "ends" for its two ends, and
    // "index" is the first place the needle is found, or -1. A match of the whole text makes all
    // three true at index 0.
    VTest::newRow("whole word") << u"Latest"_s << u"LATEST"_s << true << true << true << 0;
    VTest::newRow("suffix") << u"module.MJS"_s << u".mjs"_s << false << false << true << 6;
    VTest::newRow("prefix") << u"FILE:///x"_s << u"file"_s << false << true << false << 0;
    // The g of "Singleton" stands at index 3. The needle mixes cases, so both sides have to be
    // folded and not just the text.
    VTest::newRow("inside") << u"Singleton"_s << u"gLeT"_s << false << false << false << 3;
    // The words agree in four letters and part at the fifth, so neither a prefix nor a partial
    // match may be reported.
    VTest::newRow("different letters") << u"false"_s << u"falsy"_s << false << false << false << -1;
    VTest::newRow("longer needle") << u"ab"_s << u"ABC"_s << false << false << false << -1;
    // Folding must cover letters outside ASCII: U+00C9 and U+00E9 are the two cases of one letter.
    VTest::newRow("beyond ASCII") << u"\u00c9T\u00c9"_s << u"\u00e9t\u00e9"_s << true << true
                                  << true << 0;
}

void TestVString::caseInsensitive()
{
    VFETCH(VString, text);
    VFETCH(VString, needle);
    VFETCH(bool, equal);
    VFETCH(bool, starts);
    VFETCH(bool, ends);
    VFETCH(int, index);

    VCOMPARE(text.compare(needle, Vyr::CaseInsensitive) == 0, equal);
    VCOMPARE(text.startsWith(needle, Vyr::CaseInsensitive), starts);
    VCOMPARE(text.endsWith(needle, Vyr::CaseInsensitive), ends);
    VCOMPARE(text.contains(needle, Vyr::CaseInsensitive), index != -1);
    VCOMPARE(text.indexOf(needle, 0, Vyr::CaseInsensitive), index);
    // Every row differs in case, so the case-sensitive forms find nothing.
    VCOMPARE(text.indexOf(needle), -1);
    VVERIFY(!text.startsWith(needle) && !text.endsWith(needle));
    VVERIFY(text.compare(needle) != 0);
}

void TestVString::search_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("needle");
    VTest::addColumn<int>("first");
    VTest::addColumn<int>("last");
    VTest::addColumn<int>("count");

    VTest::newRow("two occurrences") << u"abcabc"_s << u"bc"_s << 1 << 4 << 2;
    // Matches may overlap: "aa" stands at 0 and at 1 in "aaa", so the count is 2 and the last
    // index is 1. Continuing after a whole match would give 1 and miss the second.
    VTest::newRow("overlapping") << u"aaa"_s << u"aa"_s << 0 << 1 << 2;
    VTest::newRow("absent") << u"abc"_s << u"x"_s << -1 << -1 << 0;
    VTest::newRow("longer than text") << u"ab"_s << u"abc"_s << -1 << -1 << 0;
    // An empty needle fits before each of the three units and at the end, which makes places 0 to
    // 3: four in all, with 3 as the last.
    VTest::newRow("empty needle") << u"abc"_s << u""_s << 0 << 3 << 4;
    VTest::newRow("single unit") << u"a.b.c"_s << u"."_s << 1 << 3 << 2;
    // The pair counts as two units, so this needle goes through the search for longer texts and
    // not the one for single units, and is found whole at index 1.
    VTest::newRow("surrogate pair") << u"x\U0001F600y"_s << u"\U0001F600"_s << 1 << 1 << 1;
    // Single units are looked for several at a time: at every place of such
    // a group, far from the start, after units that differ only in their
    // other byte, and at the very end.
    VTest::newRow("units across groups")
        << u"xxxxxxxxxxx.xxxxxx.xxxx.x.x"_s << u"."_s << 11 << 25 << 4;
    VTest::newRow("second group") << u"xxxxxx.xx"_s << u"."_s << 6 << 6 << 1;
    VTest::newRow("first of a group") << u"xxxxxxxx.xxxxxxx"_s << u"."_s << 8 << 8 << 1;
    VTest::newRow("second of a group") << u"xxxxx.xxxxxxxxxx"_s << u"."_s << 5 << 5 << 1;
    VTest::newRow("absent from a long text")
        << u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_s << u"b"_s << -1 << -1 << 0;
    // The needle at index 8 is 0x8101. The unit 0x0101 at index 0 has the same low byte and
    // another high byte, so a search that compared bytes instead of units would stop there.
    VTest::newRow("other byte differs")
        << u"\u0101\u0201\u0100\u8001\u0001\u8000\u0101\u0101\u8101"_s << u"\u8101"_s << 8 << 8
        << 1;
    // The q is the 17th unit, one past two groups of eight, so it is found only if the units left
    // over after the groups are looked at as well.
    VTest::newRow("last unit") << u"abcdefghijklmnopq"_s << u"q"_s << 16 << 16 << 1;
}

void TestVString::search()
{
    VFETCH(VString, text);
    VFETCH(VString, needle);
    VFETCH(int, first);
    VFETCH(int, last);
    VFETCH(int, count);

    VCOMPARE(text.indexOf(needle), first);
    VCOMPARE(text.lastIndexOf(needle), last);
    VCOMPARE(text.count(needle), count);
    VCOMPARE(text.contains(needle), first != -1);
    VCOMPARE(VStringView(text).indexOf(needle), first);
    // The needle is given as UTF-8 here, yet the result is still an index in UTF-16 units of the
    // text.
    VCOMPARE(text.indexOf(needle.toUtf8().constData()), first);
    // Needles of one unit are also tried through the overloads for a single character, which must
    // give the same indexes and count.
    if (needle.size() == 1) {
        VCOMPARE(text.indexOf(needle.at(0)), first);
        VCOMPARE(text.lastIndexOf(needle.at(0)), last);
        VCOMPARE(text.count(needle.at(0)), count);
    }
    // An empty needle has no place in these checks: for "abc" its last index less the size is 3 -
    // 3 = 0, which means the start of the text and not a place counted from the end.
    if (first != -1 && !needle.isEmpty()) {
        // Starting points: at the last occurrence, past it, counted from the end.
        VCOMPARE(text.indexOf(needle, last), last);
        // The starting point is included in a forward search, so it has to be one past the last
        // match before nothing is found.
        VCOMPARE(text.indexOf(needle, last + 1), -1);
        // A negative start counts from the end. For "abcabc" and a last match at 4 it is 4 - 6 =
        // -2, which is index 4 again.
        VCOMPARE(text.indexOf(needle, last - text.size()), last);
        // Searching backwards, the number is the highest index at which a match may begin. A match
        // at exactly that index counts, and one less finds nothing.
        VCOMPARE(text.lastIndexOf(needle, first), first);
        if (first > 0)
            VCOMPARE(text.lastIndexOf(needle, first - 1), -1);
    }
}

// mid clips its arguments: a start past the end gives a null text, a negative
// start shortens the length.
void TestVString::mid_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("pos");
    VTest::addColumn<int>("n");
    VTest::addColumn<VString>("expected");
    VTest::addColumn<bool>("null");

    // A length of -1 stands for everything from the start position on.
    VTest::newRow("rest") << u"abcde"_s << 1 << -1 << u"bcde"_s << false;
    VTest::newRow("inside") << u"abcde"_s << 1 << 2 << u"bc"_s << false;
    VTest::newRow("length past the end") << u"abcde"_s << 3 << 100 << u"de"_s << false;
    // Places -1 to 1 are asked for, and of these 0 and 1 exist, so two units come back and not
    // three. Moving the start to 0 while keeping the length would wrongly give "abc".
    VTest::newRow("negative start") << u"abcde"_s << -1 << 3 << u"ab"_s << false;
    VTest::newRow("negative start, all") << u"abcde"_s << -2 << -1 << u"abcde"_s << false;
    // Places -5 to -3 lie wholly before the text. The result is empty but not null, since null is
    // kept for a start past the end.
    VTest::newRow("negative start, nothing") << u"abcde"_s << -5 << 3 << u""_s << false;
    VTest::newRow("at the end") << u"abcde"_s << 5 << -1 << u""_s << false;
    // The text has 5 units: a start of 5 is its end and gives an empty result, as in the row
    // above, while 6 is past it and gives null.
    VTest::newRow("past the end") << u"abcde"_s << 6 << 2 << VString() << true;
    VTest::newRow("zero length") << u"abcde"_s << 2 << 0 << u""_s << false;
}

void TestVString::mid()
{
    VFETCH(VString, text);
    VFETCH(int, pos);
    VFETCH(int, n);
    VFETCH(VString, expected);
    VFETCH(bool, null);

    const VString m = text.mid(pos, n);
    VCOMPARE(m, expected);
    VCOMPARE(m.isNull(), null);
    const VStringView v = VStringView(text).mid(pos, n);
    VCOMPARE(v, VStringView(expected));
    VCOMPARE(v.isNull(), null);
    // The text is written out here, so this check relies on the rows all using "abcde". A row with
    // another text would need its own Latin-1 form.
    VCOMPARE(VLatin1StringView("abcde").mid(pos, n) == VStringView(expected), true);
}

// The lowest placeholder present takes the (first) argument; several
// arguments fill the placeholders in ascending order in one pass.
void TestVString::arg_data()
{
    VTest::addColumn<VString>("format");
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("expected");

    // The numbers give an order and not an index into the arguments, so the first argument goes to
    // %2 when no lower number is present.
    VTest::newRow("lowest, whatever its number")
        << u"Premature end of path in %2"_s << VStringList{u"x"_s}
        << u"Premature end of path in x"_s;
    VTest::newRow("zero") << u"not found (looked for %0)"_s << VStringList{u"zells"_s}
                          << u"not found (looked for zells)"_s;
    VTest::newRow("every occurrence of the lowest")
        << u"%1-%1-%2"_s << VStringList{u"a"_s} << u"a-a-%2"_s;
    // Up to two digits belong to a placeholder, so %10 is number ten and not %1 followed by a
    // zero.
    VTest::newRow("ten is not one") << u"%1 %10"_s << VStringList{u"a"_s} << u"a %10"_s;
    // Numbers are compared as numbers: 10 is lower than 11 although it stands later in the text.
    VTest::newRow("ten is lowest") << u"%11 %10"_s << VStringList{u"a"_s} << u"%11 a"_s;
    VTest::newRow("no placeholder") << u"plain text"_s << VStringList{u"a"_s} << u"plain text"_s;
    VTest::newRow("percent without digit")
        << u"100% of %1"_s << VStringList{u"x"_s} << u"100% of x"_s;
    // The text put in is not searched again in the same call: the first %2 comes from the argument
    // and the second is the placeholder still waiting.
    VTest::newRow("argument with a placeholder")
        << u"%1 %2"_s << VStringList{u"%2"_s} << u"%2 %2"_s;
    // With several arguments all are filled in together. Chained calls would take the %2 that came
    // with the first argument for a placeholder and fill it by mistake.
    VTest::newRow("one pass") << u"%1%2%3"_s << VStringList{u"%2"_s, u"%3"_s, u"c"_s} << u"%2%3c"_s;
    // The placeholders present are sorted first: a goes to %1 and b to %3, which stands in front,
    // so the result reads "b a".
    VTest::newRow("ascending, not positional")
        << u"%3 %1"_s << VStringList{u"a"_s, u"b"_s} << u"b a"_s;
    // An argument without a placeholder is dropped, and in the next row a placeholder without an
    // argument stays in the text.
    VTest::newRow("more arguments") << u"%1"_s << VStringList{u"a"_s, u"b"_s} << u"a"_s;
    VTest::newRow("more placeholders")
        << u"%1 %2 %3"_s << VStringList{u"a"_s, u"b"_s} << u"a b %3"_s;
    VTest::newRow("two digits") << u"%9 %10"_s << VStringList{u"a"_s, u"b"_s} << u"a b"_s;
    VTest::newRow("non-ASCII") << u"<%1>"_s << VStringList{u"\u00e9\U0001F600"_s}
                               << u"<\u00e9\U0001F600>"_s;
}

void TestVString::arg()
{
    VFETCH(VString, format);
    VFETCH(VStringList, args);
    VFETCH(VString, expected);

    VString actual;
    // Each number of arguments has a call of its own. A single argument is also passed as a view,
    // and the call with three mixes strings and views.
    switch (args.size()) {
    case 1:
        actual = format.arg(args[0]);
        VCOMPARE(format.arg(VStringView(args[0])), expected);
        break;
    case 2:
        actual = format.arg(args[0], args[1]);
        break;
    case 3:
        actual = format.arg(args[0], VStringView(args[1]), args[2]);
        break;
    default:
        // Stops a row whose number of arguments has no call above, which would otherwise compare a
        // null text.
        VFAIL("unexpected argument count");
    }
    VCOMPARE(actual, expected);
}

// Expressions over the text types: argument kinds of arg, concatenation across
// types, conversions and padding.
void TestVString::expressions_data()
{
    VTest::addColumn<Make>("make");
    VTest::addColumn<VString>("expected");

    // The lambdas capture this by value because they run in expressions(), after this function has
    // returned and its locals are gone.
    const VString f = u"[%1]"_s;
    VTest::newRow("arg int") << Make([f] { return f.arg(-42); }) << u"[-42]"_s;
    // The smallest value has no positive counterpart in the same type, so the conversion cannot
    // simply negate it and print the digits.
    VTest::newRow("arg long long")
        << Make([f] { return f.arg(std::numeric_limits<long long>::min()); })
        << u"[-9223372036854775808]"_s;
    VTest::newRow("arg unsigned") << Make([f] { return f.arg(4294967295u); }) << u"[4294967295]"_s;
    VTest::newRow("arg short") << Make([f] { return f.arg(short(-7)); }) << u"[-7]"_s;
    // The middle argument is the field width, where 0 asks for no padding, and the last one is the
    // base.
    VTest::newRow("arg hexadecimal") << Make([f] { return f.arg(255, 0, 16); }) << u"[ff]"_s;
    VTest::newRow("arg double") << Make([f] { return f.arg(0.1234567); }) << u"[0.123457]"_s;
    VTest::newRow("arg large double") << Make([f] { return f.arg(1e20); }) << u"[1e+20]"_s;
    VTest::newRow("arg VChar") << Make([f] { return f.arg(VChar(u'\u00e9')); }) << u"[\u00e9]"_s;
    VTest::newRow("arg char") << Make([f] { return f.arg('c'); }) << u"[c]"_s;
    VTest::newRow("arg char16_t") << Make([f] { return f.arg(u'z'); }) << u"[z]"_s;
    VTest::newRow("arg Latin-1 view")
        << Make([f] { return f.arg(VLatin1StringView("extra info")); }) << u"[extra info]"_s;
    VTest::newRow("arg UTF-8") << Make([f] { return f.arg("\xc3\xa9"); }) << u"[\u00e9]"_s;
    // The width is a minimum: 4 puts two blanks before "ab". A negative width, as in the next row,
    // puts the fill behind the text instead.
    VTest::newRow("arg field width") << Make([f] { return f.arg(u"ab"_s, 4); }) << u"[  ab]"_s;
    VTest::newRow("arg left aligned")
        << Make([f] { return f.arg(u"ab"_s, -4, VChar(u'.')); }) << u"[ab..]"_s;
    // Zeros used as the fill go between the sign and the digits, giving -005; plain padding would
    // put them before the minus sign. The width of 4 includes the sign.
    VTest::newRow("arg zero fill")
        << Make([f] { return f.arg(-5, 4, 10, VChar(u'0')); }) << u"[-005]"_s;
    // The first call fills %1 and leaves "1 %2", in which %2 is then the lowest one present.
    VTest::newRow("arg chained") << Make([] { return u"%1 %2"_s.arg(1).arg(2); }) << u"1 2"_s;
    VTest::newRow("plus mixed") << Make([] {
        return u"a"_s + VStringView(u"b") + VLatin1StringView("c") + VChar(u'd') + u"e" + "f";
    }) << u"abcdef"_s;
    // The brackets make the evaluation start from the right, so at each step a view, literal or
    // character stands on the left of the text built so far. The row above tries the other side.
    VTest::newRow("plus on the left") << Make([] {
        return VLatin1StringView("a") +
               (VStringView(u"b") + (u"c" + ("d" + (VChar(u'e') + u"f"_s))));
    }) << u"abcdef"_s;
    VTest::newRow("view to text") << Make([] { return VStringView(u"view").toString(); })
                                  << u"view"_s;
    VTest::newRow("Latin-1 to text")
        << Make([] { return VLatin1StringView("\xe9t\xe9").toString(); }) << u"\u00e9t\u00e9"_s;
    VTest::newRow("left justified")
        << Make([] { return u"ab"_s.leftJustified(4, u'*'); }) << u"ab**"_s;
    // The last argument allows cutting: a text longer than the width keeps its first three units
    // even though it is justified to the right.
    VTest::newRow("right justified cut")
        << Make([] { return u"abcdef"_s.rightJustified(3, u' ', true); }) << u"abc"_s;
    VTest::newRow("repeated") << Make([] { return u"ab"_s.repeated(3); }) << u"ababab"_s;
    // An empty item still gets its separators, so the number of items can be told from the joined
    // text.
    VTest::newRow("join") << Make([] {
        return VStringList{u"a"_s, u""_s, u"c"_s}.join(u", ");
    }) << u"a, , c"_s;
    VTest::newRow("join by char") << Make([] {
        return VStringList{u"x"_s, u"y"_s}.join(u'/');
    }) << u"x/y"_s;
}

void TestVString::expressions()
{
    VFETCH(Make, make);
    VFETCH(VString, expected);
    VCOMPARE(make(), expected);
}

// number(double, format, precision) is the C conversion in the C locale.
void TestVString::numberDouble_data()
{
    VTest::addColumn<double>("value");
    VTest::addColumn<char>("format");
    VTest::addColumn<int>("precision");
    VTest::addColumn<VString>("expected");

    VTest::newRow("half") << 0.5 << 'g' << 6 << u"0.5"_s;
    VTest::newRow("1e20") << 1e20 << 'g' << 6 << u"1e+20"_s;
    VTest::newRow("rounded to six digits") << 0.1234567 << 'g' << 6 << u"0.123457"_s;
    VTest::newRow("one") << 1.0 << 'g' << 6 << u"1"_s;
    VTest::newRow("ten thousandth") << 0.0001 << 'g' << 6 << u"0.0001"_s;
    // The 'g' form turns to an exponent when it is below -4 or not below the precision. So 0.0001
    // stays plain and 1e-05 does not; at six digits, 100000 stays plain and 1e+06 does not.
    VTest::newRow("exponent below -4") << 1e-05 << 'g' << 6 << u"1e-05"_s;
    VTest::newRow("100000") << 100000.0 << 'g' << 6 << u"100000"_s;
    VTest::newRow("1e+06") << 1e+06 << 'g' << 6 << u"1e+06"_s;
    VTest::newRow("1234567") << 1234567.0 << 'g' << 6 << u"1.23457e+06"_s;
    VTest::newRow("four") << 4.0 << 'g' << 6 << u"4"_s;
    VTest::newRow("pi") << 3.14159265 << 'g' << 6 << u"3.14159"_s;
    VTest::newRow("negative") << -2.5 << 'g' << 6 << u"-2.5"_s;
    VTest::newRow("zero") << 0.0 << 'g' << 6 << u"0"_s;
    // Precision 0 counts as one significant digit for 'g'. 15 lies halfway between 10 and 20 and
    // goes to the even digit, 2.
    VTest::newRow("precision 0 means 1") << 15.0 << 'g' << 0 << u"2e+01"_s;
    VTest::newRow("upper-case G") << 1e-7 << 'G' << 6 << u"1E-07"_s;
    VTest::newRow("fixed 1e20") << 1e20 << 'f' << 0 << u"100000000000000000000"_s;
    // 2.5 is held exactly in binary, so this is a true tie, and it goes to the even neighbour 2
    // rather than up to 3.
    VTest::newRow("fixed half to even") << 2.5 << 'f' << 0 << u"2"_s;
    VTest::newRow("fixed default digits") << 1.5 << 'f' << 6 << u"1.500000"_s;
    // The double nearest to 1.005 is slightly below it, so two digits give 1.00. No tie arises
    // here, unlike in the row for 2.5.
    VTest::newRow("fixed binary value") << 1.005 << 'f' << 2 << u"1.00"_s;
    VTest::newRow("scientific") << 12345.0 << 'e' << 2 << u"1.23e+04"_s;
    VTest::newRow("negative precision is 6") << 0.1234567 << 'g' << -1 << u"0.123457"_s;
}

void TestVString::numberDouble()
{
    VFETCH(double, value);
    VFETCH(char, format);
    VFETCH(int, precision);
    VFETCH(VString, expected);

    VCOMPARE(VString::number(value, format, precision), expected);
    VCOMPARE(VByteArray::number(value, format, precision), expected.toLatin1());
    // Rows with the default form and precision are also converted without these arguments, which
    // ties the defaults to 'g' and 6.
    if (format == 'g' && precision == 6)
        VCOMPARE(VString::number(value), expected); // the default
    // The formatted text reads back (exactly, with enough digits).
    bool ok = false;
    // The expected texts have at most six significant digits, so reading one, printing it with the
    // default and reading it again must give the same number.
    VCOMPARE(expected.toDouble(&ok), VString::number(expected.toDouble()).toDouble());
    VVERIFY(ok);
    // Seventeen significant digits are enough to identify any double, so here the original value
    // must come back exactly, also where the expected text was rounded.
    VCOMPARE(VString::number(value, 'g', 17).toDouble(&ok), value);
    VVERIFY(ok);
}

void TestVString::numberInteger_data()
{
    VTest::addColumn<long long>("value");
    VTest::addColumn<int>("base");
    VTest::addColumn<VString>("expected");

    VTest::newRow("zero") << 0LL << 10 << u"0"_s;
    VTest::newRow("negative") << -1LL << 10 << u"-1"_s;
    VTest::newRow("no grouping") << 1234567LL << 10 << u"1234567"_s;
    VTest::newRow("minimum") << std::numeric_limits<long long>::min() << 10
                             << u"-9223372036854775808"_s;
    VTest::newRow("hexadecimal") << 255LL << 16 << u"ff"_s;
    // A negative number is a minus sign and the digits of its size in any base, not the bit
    // pattern of the two's complement.
    VTest::newRow("negative hexadecimal") << -255LL << 16 << u"-ff"_s;
    VTest::newRow("binary") << 5LL << 2 << u"101"_s;
    // The digits go on through the letters, so base 36 is the largest that 0 to 9 and a to z can
    // serve; 35 is z.
    VTest::newRow("base 36") << 35LL << 36 << u"z"_s;
}

void TestVString::numberInteger()
{
    VFETCH(long long, value);
    VFETCH(int, base);
    VFETCH(VString, expected);

    VCOMPARE(VString::number(value, base), expected);
    VCOMPARE(VByteArray::number(value, base), expected.toLatin1());
    // The overload for int is tried just for values an int can hold; the cast would change the
    // 64-bit minimum.
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        VCOMPARE(VString::number(int(value), base), expected);
    bool ok = false;
    // Reading the text back in the same base must give the value again, the smallest one included,
    // which a parser building the positive number first would overflow on.
    VCOMPARE(expected.toLongLong(&ok, base), value);
    VVERIFY(ok);
}

// The whole text must be a number that fits the type; otherwise ok is false
// and the result 0.
void TestVString::toInteger_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("intOk");
    VTest::addColumn<int>("intValue");
    VTest::addColumn<bool>("longOk");
    VTest::addColumn<long long>("longValue");
    // There is no column for the unsigned value: the test takes it from longValue where uintOk is
    // true.
    VTest::addColumn<bool>("uintOk");

    VTest::newRow("zero") << u"0"_s << true << 0 << true << 0LL << true;
    // A minus sign makes the unsigned conversion fail; the value is not wrapped round to a large
    // number.
    VTest::newRow("minus one") << u"-1"_s << true << -1 << true << -1LL << false;
    VTest::newRow("int maximum") << u"2147483647"_s << true << 2147483647 << true << 2147483647LL
                                 << true;
    // One past the int range: int fails, while the unsigned and the 64-bit conversions still hold
    // the value. Further down, 4294967296 does the same for the unsigned type.
    VTest::newRow("int maximum + 1")
        << u"2147483648"_s << false << 0 << true << 2147483648LL << true;
    VTest::newRow("int minimum") << u"-2147483648"_s << true << std::numeric_limits<int>::min()
                                 << true << -2147483648LL << false;
    VTest::newRow("int minimum - 1")
        << u"-2147483649"_s << false << 0 << true << -2147483649LL << false;
    VTest::newRow("uint maximum + 1")
        << u"4294967296"_s << false << 0 << true << 4294967296LL << false;
    VTest::newRow("64-bit maximum") << u"9223372036854775807"_s << false << 0 << true
                                    << std::numeric_limits<long long>::max() << false;
    // One past the 64-bit maximum, so all the conversions must report failure and not return the
    // nearest value that fits.
    VTest::newRow("64-bit maximum + 1")
        << u"9223372036854775808"_s << false << 0 << false << 0LL << false;
    VTest::newRow("64-bit minimum") << u"-9223372036854775808"_s << false << 0 << true
                                    << std::numeric_limits<long long>::min() << false;
    VTest::newRow("twenty nines") << u"99999999999999999999"_s << false << 0 << false << 0LL
                                  << false;
    VTest::newRow("trailing junk") << u"12x"_s << false << 0 << false << 0LL << false;
    VTest::newRow("inner blank") << u"1 2"_s << false << 0 << false << 0LL << false;
    VTest::newRow("empty") << u""_s << false << 0 << false << 0LL << false;
    VTest::newRow("sign alone") << u"-"_s << false << 0 << false << 0LL << false;
    VTest::newRow("two signs") << u"--1"_s << false << 0 << false << 0LL << false;
    VTest::newRow("decimal point") << u"1.0"_s << false << 0 << false << 0LL << false;
    VTest::newRow("hexadecimal in base 10") << u"0x10"_s << false << 0 << false << 0LL << false;
    // U+0663 is a digit in Unicode, yet only 0 to 9 are taken as digits here.
    VTest::newRow("non-ASCII digit") << u"\u0663"_s << false << 0 << false << 0LL << false;
    // Blanks at both ends and a leading plus sign are accepted, in contrast to the blank inside "1
    // 2" above.
    VTest::newRow("plus and blanks allowed") << u" +7 "_s << true << 7 << true << 7LL << true;
}

void TestVString::toInteger()
{
    VFETCH(VString, text);
    VFETCH(bool, intOk);
    VFETCH(int, intValue);
    VFETCH(bool, longOk);
    VFETCH(long long, longValue);
    VFETCH(bool, uintOk);

    // Set to the opposite of what is expected before each call, so a conversion that forgets to
    // store its outcome is caught for success and failure alike.
    bool ok = !intOk;
    VCOMPARE(text.toInt(&ok), intValue);
    VCOMPARE(ok, intOk);
    ok = !longOk;
    VCOMPARE(text.toLongLong(&ok), vint64(longValue));
    VCOMPARE(ok, longOk);
    ok = !uintOk;
    const uint u = text.toUInt(&ok);
    VCOMPARE(ok, uintOk);
    // Where uintOk is true the values run from 0 to 2147483648, so the cast keeps them unchanged.
    // A failed conversion must return 0.
    VCOMPARE(u, uintOk ? uint(longValue) : 0u);
    ok = !intOk;
    VCOMPARE(VStringView(text).toInt(&ok), intValue);
    VCOMPARE(ok, intOk);
    ok = !intOk;
    VCOMPARE(text.toUtf8().toInt(&ok, 10), intValue);
    VCOMPARE(ok, intOk);
}

void TestVString::toDouble_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("ok");
    VTest::addColumn<double>("value");

    VTest::newRow("fraction") << u"1.5"_s << true << 1.5;
    VTest::newRow("exponent") << u"-2e3"_s << true << -2000.0;
    VTest::newRow("formatted") << u"1.23457e+06"_s << true << 1234570.0;
    VTest::newRow("leading point") << u".25"_s << true << 0.25;
    VTest::newRow("blanks") << u" 3 "_s << true << 3.0;
    // The text has to be a number as a whole: the 1 in front is not returned when the exponent
    // after it is incomplete.
    VTest::newRow("exponent without digits") << u"1e"_s << false << 0.0;
    // The decimal sign is the point, and a comma makes the conversion fail instead of ending the
    // number after the 1.
    VTest::newRow("comma") << u"1,5"_s << false << 0.0;
    VTest::newRow("empty") << u""_s << false << 0.0;
    VTest::newRow("word") << u"abc"_s << false << 0.0;
    // The C function strtod would read this as 16; here hexadecimal is refused, in line with the
    // integer conversions in base 10.
    VTest::newRow("hexadecimal") << u"0x10"_s << false << 0.0;
}

void TestVString::toDouble()
{
    VFETCH(VString, text);
    VFETCH(bool, ok);
    VFETCH(double, value);

    // Starts as the opposite of the expected outcome, so the call has to store it in both cases.
    bool actualOk = !ok;
    VCOMPARE(text.toDouble(&actualOk), value);
    VCOMPARE(actualOk, ok);
}

void TestVString::split_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("separator");
    VTest::addColumn<bool>("skipEmpty");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("plain") << u"a,b,c"_s << u","_s << false << VStringList{u"a"_s, u"b"_s, u"c"_s};
    // Two commas side by side enclose an empty piece, and a comma at the end is followed by one,
    // so three separators give four pieces.
    VTest::newRow("empty pieces kept")
        << u"a,,b,"_s << u","_s << false << VStringList{u"a"_s, u""_s, u"b"_s, u""_s};
    VTest::newRow("empty pieces skipped")
        << u",a,,b,"_s << u","_s << true << VStringList{u"a"_s, u"b"_s};
    // An empty text holds one piece, which is empty. Skipping empty pieces therefore leaves no
    // piece at all, as the next row shows.
    VTest::newRow("empty text kept") << u""_s << u"\n"_s << false << VStringList{u""_s};
    VTest::newRow("empty text skipped") << u""_s << u"\n"_s << true << VStringList();
    VTest::newRow("dotted name") << u"ZEL.Controls.2"_s << u"."_s << false
                                 << VStringList{u"ZEL"_s, u"Controls"_s, u"2"_s};
    VTest::newRow("leading dot") << u".a"_s << u"."_s << false << VStringList{u""_s, u"a"_s};
    VTest::newRow("long separator")
        << u"x_::_y_::_"_s << u"_::_"_s << false << VStringList{u"x"_s, u"y"_s, u""_s};
    VTest::newRow("separator absent")
        << u"no separator"_s << u";"_s << false << VStringList{u"no separator"_s};
    VTest::newRow("colon list skipped")
        << u"::/a::/b:"_s << u":"_s << true << VStringList{u"/a"_s, u"/b"_s};
    // The empty separator is found at places 0 to 3, which is four matches and so five pieces, the
    // first and the last of them empty.
    VTest::newRow("empty separator")
        << u"abc"_s << u""_s << false << VStringList{u""_s, u"a"_s, u"b"_s, u"c"_s, u""_s};
}

void TestVString::split()
{
    VFETCH(VString, text);
    VFETCH(VString, separator);
    VFETCH(bool, skipEmpty);
    VFETCH(VStringList, expected);

    const Vyr::SplitBehaviorFlags behavior = skipEmpty ? Vyr::SkipEmptyParts : Vyr::KeepEmptyParts;
    VCOMPARE(text.split(separator, behavior), expected);
    VCOMPARE(text.split(VStringView(separator), behavior), expected);
    if (separator.size() == 1)
        VCOMPARE(text.split(separator.at(0), behavior), expected);
    // Joining gives the text back only if no piece was dropped: ",a,,b," with empty pieces skipped
    // would come back as "a,b".
    if (!skipEmpty) {
        VCOMPARE(text.split(separator), expected); // keeping is the default
        VCOMPARE(expected.join(separator), text);
    }
    // These pieces point into the text and own nothing, so the text must stay alive and unchanged
    // while they are in use.
    const VList<VStringView> views = VStringView(text).split(separator, behavior);
    VCOMPARE(views.size(), expected.size());
    for (vsizetype i = 0; i < views.size(); ++i)
        VCOMPARE(views.at(i), VStringView(expected.at(i)));
}

// White space is VChar::isSpace: trimmed drops it at both ends, simplified
// also turns every inner run into one blank.
void TestVString::whiteSpace_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("trimmed");
    VTest::addColumn<VString>("simplified");

    VTest::newRow("blanks") << u"  a  b  "_s << u"a  b"_s << u"a b"_s;
    // trimmed keeps the run between a and b as it stands, line end, tabulation characters and
    // blank alike; simplified turns these five units into one blank.
    VTest::newRow("control white space")
        << u"\t\na\r\n\x0b\x0c b\r"_s << u"a\r\n\x0b\x0c b"_s << u"a b"_s;
    // The no-break space, the line separator, the ideographic space and U+0085 count as white
    // space too, so simplified puts plain blanks in place of the inner ones.
    VTest::newRow("Unicode spaces")
        << u"\u00a0x\u2028y\u3000z\u0085"_s << u"x\u2028y\u3000z"_s << u"x y z"_s;
    VTest::newRow("separators") << u"\u2029p\u2029"_s << u"p"_s << u"p"_s;
    // U+200B and U+FEFF show nothing on screen, but are not white space and stay where they are,
    // even at the ends.
    VTest::newRow("not white space")
        << u"\u200bz\ufeff"_s << u"\u200bz\ufeff"_s << u"\u200bz\ufeff"_s;
    VTest::newRow("nothing to do") << u"a b"_s << u"a b"_s << u"a b"_s;
    VTest::newRow("single tab inside") << u"a\tb"_s << u"a\tb"_s << u"a b"_s;
    VTest::newRow("empty") << u""_s << u""_s << u""_s;
    VTest::newRow("only white space") << u" \t\n"_s << u""_s << u""_s;
}

void TestVString::whiteSpace()
{
    VFETCH(VString, text);
    VFETCH(VString, trimmed);
    VFETCH(VString, simplified);

    VCOMPARE(text.trimmed(), trimmed);
    VCOMPARE(text.simplified(), simplified);
    VCOMPARE(VStringView(text).trimmed(), VStringView(trimmed));
    // With nothing to remove, the result must share the characters of the text. The same address
    // shows that no new block was made.
    if (text == trimmed)
        VVERIFY(text.trimmed().constData() == text.constData()); // nothing copied
}

// UTF-8 decoding replaces each ill-formed sequence (maximal subpart) by one
// U+FFFD; well-formed text survives the round trip.
void TestVString::utf8_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::addColumn<VString>("expected");

    VTest::newRow("ASCII") << VByteArray("plain ascii text") << u"plain ascii text"_s;
    VTest::newRow("two bytes") << VByteArray("\xc3\xa9t\xc3\xa9") << u"\u00e9t\u00e9"_s;
    VTest::newRow("three bytes") << VByteArray("\xe2\x82\xac") << u"\u20ac"_s;
    VTest::newRow("four bytes") << VByteArray("\xf0\x9f\x98\x80!") << u"\U0001F600!"_s;
    VTest::newRow("highest code point") << VByteArray("\xf4\x8f\xbf\xbf") << u"\U0010FFFF"_s;
    VTest::newRow("stray continuation") << VByteArray("a\x80z") << u"a\uFFFDz"_s;
    // E2 82 is a correct beginning of a three-byte sequence that the z cuts short, so the two
    // bytes together give one replacement. The z is kept and not swallowed.
    VTest::newRow("truncated sequence") << VByteArray("a\xe2\x82z") << u"a\uFFFDz"_s;
    VTest::newRow("truncated at the end") << VByteArray("a\xf0\x9f\x98") << u"a\uFFFD"_s;
    // C0 cannot begin any well-formed sequence, so it is replaced alone, and AF is then a stray
    // continuation byte: two replacements.
    VTest::newRow("overlong") << VByteArray("\xc0\xaf") << u"\uFFFD\uFFFD"_s;
    // After ED the next byte may be at most 9F, because surrogates are not allowed in UTF-8. A0
    // does not fit, so each of the three bytes is replaced on its own.
    VTest::newRow("encoded surrogate") << VByteArray("\xed\xa0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
    // After F4 the next byte may be at most 8F. 90 would lead past U+10FFFF, so the four bytes
    // give four replacements.
    VTest::newRow("beyond U+10FFFF")
        << VByteArray("\xf4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
    VTest::newRow("invalid byte") << VByteArray("\xff\xfe") << u"\uFFFD\uFFFD"_s;
    VTest::newRow("lead before ASCII") << VByteArray("\xc3(") << u"\uFFFD("_s;
    // The error stands behind 26 ASCII bytes, so a decoder that takes ASCII several bytes at a
    // time has to stop at the right byte and carry on properly with the letters after it.
    VTest::newRow("long ASCII run with error") << VByteArray("0123456789abcdef0123456789\xe9xyz")
                                               << u"0123456789abcdef0123456789\uFFFDxyz"_s;
}

void TestVString::utf8()
{
    VFETCH(VByteArray, bytes);
    VFETCH(VString, expected);

    VCOMPARE(VString::fromUtf8(bytes), expected);
    VCOMPARE(VString::fromUtf8(bytes.constData(), bytes.size()), expected);
    // This form finds the end by the zero byte, which works because none of the rows has a zero
    // inside.
    VCOMPARE(VString(bytes.constData()), expected);
    VCOMPARE(VString::fromLocal8Bit(bytes), expected);
    // Bytes that were replaced cannot be recovered, so the way back to the original bytes is
    // checked just for rows without U+FFFD.
    if (!expected.contains(VChar(u'\uFFFD'))) {
        VCOMPARE(expected.toUtf8(), bytes);
        VCOMPARE(VStringView(expected).toStdString(), bytes.toStdString());
    } else {
        VCOMPARE(VString::fromUtf8(expected.toUtf8()), expected); // U+FFFD itself is valid
    }
}

void TestVString::utf8InPieces_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("limit");       // units a piece holds at most
    VTest::addColumn<VList<int>>("ends"); // where the pieces end
    VTest::addColumn<VByteArray>("bytes");
    // Builds a row from a plain C string of the expected bytes, which therefore must not contain a
    // zero byte.
    const auto row = [](const char *name, VString text, int limit, VList<int> ends,
                        const char *bytes) {
        VTest::newRow(name) << text << limit << ends << VByteArray(bytes);
    };
    row("one piece", u"ab"_s, 4, {2}, "ab");
    row("even pieces", u"abcdef"_s, 2, {2, 4, 6}, "abcdef");
    row("last piece shorter", u"abcde"_s, 2, {2, 4, 5}, "abcde");
    // The limit counts UTF-16 units and not bytes: the first piece holds two units, which encode
    // to 2 + 3 = 5 bytes.
    row("two and three bytes", u"\u00e9\u20ac\u00e9"_s, 2, {2, 3}, "\xc3\xa9\xe2\x82\xac\xc3\xa9");
    // A pair that would be parted ends the piece before it.
    row("pair at a piece's end", u"a\U0001F600b"_s, 2, {1, 3, 4},
        "a\xf0\x9f\x98\x80"
        "b");
    // A cut at 3 would part the pair at indexes 2 and 3, so the first piece ends at 2 and the pair
    // goes whole into the next.
    row("pair at the text's end", u"ab\U0001F600"_s, 3, {2, 4}, "ab\xf0\x9f\x98\x80");
    // Three units would hold one pair and half of the next, so each piece stops after two.
    row("pairs one after another", u"\U0001F600\U0010FFFF"_s, 3, {2, 4},
        "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
    // A surrogate without its partner is a replacement wherever it stands.
    row("high surrogate alone at a piece's end",
        u"a\xd800"
        u"b"_s,
        2, {2, 3},
        "a\xef\xbf\xbd"
        "b");
    // The cut before a low surrogate is moved just when a high one stands in front of it. Here
    // that is a b, so the first piece keeps its two units.
    row("low surrogate alone at a piece's start", u"ab\xdc00"_s, 2, {2, 3}, "ab\xef\xbf\xbd");
    // Nothing follows the high surrogate, so it is encoded as EF BF BD, the bytes of U+FFFD,
    // rather than waited for.
    row("high surrogate alone at the text's end", u"ab\xd800"_s, 2, {2, 3}, "ab\xef\xbf\xbd");
    // Runs of eight units and more, with what is not ASCII at each place
    // of a run.
    row("long ASCII run", u"0123456789abcdefghij"_s, 16, {16, 20}, "0123456789abcdefghij");
    // The literal is broken after \xa9 because b is a hexadecimal digit and would be read as part
    // of the escape. Other rows break theirs for the same reason or to match.
    row("two bytes first in a run", u"\u00e9bcdefghij"_s, 32, {10},
        "\xc3\xa9"
        "bcdefghij");
    row("two bytes last of eight", u"abcdefg\u00e9ij"_s, 32, {10},
        "abcdefg\xc3\xa9"
        "ij");
    row("three bytes after eight", u"abcdefgh\u20acjklmnopq"_s, 32, {17},
        "abcdefgh\xe2\x82\xac"
        "jklmnopq");
    // U+0080 is the first unit that is not ASCII and needs two bytes, C2 80. A test for units
    // above 128 instead of from 128 on would let it through.
    row("unit of 128 in a run", u"abc\u0080efghijkl"_s, 32, {12},
        "abc\xc2\x80"
        "efghijkl");
    row("pair in a run", u"abcdef\U0001F600ghijklmn"_s, 32, {16},
        "abcdef\xf0\x9f\x98\x80"
        "ghijklmn");
    // The first sixteen units can be taken as one ASCII run, and the encoder has to change over
    // exactly at the unit after them.
    row("sixteen of ASCII, then two bytes", u"0123456789abcdef\u00e9x"_s, 32, {18},
        "0123456789abcdef\xc3\xa9"
        "x");
    row("two bytes last of sixteen", u"0123456789abcde\u00e9ghijklmnopq"_s, 32, {27},
        "0123456789abcde\xc3\xa9"
        "ghijklmnopq");
    // The pair takes units 14 and 15, the last two of the first sixteen, so the encoder must go on
    // at 16 and not encode the low half again.
    row("pair at the end of sixteen", u"0123456789abcd\U0001F600ghijklmnopq"_s, 32, {27},
        "0123456789abcd\xf0\x9f\x98\x80"
        "ghijklmnopq");
    // U+00FF has a high byte of zero just as ASCII has, yet takes two bytes. Checking the high
    // byte alone would copy it as a single one.
    row("unit of 255 in sixteen", u"01234567\u00ff9abcdefghijklmno"_s, 32, {25},
        "01234567\xc3\xbf"
        "9abcdefghijklmno");
    row("surrogate alone in a run",
        u"abcdefg\xdc00"
        u"hijklmnop"_s,
        32, {17},
        "abcdefg\xef\xbf\xbd"
        "hijklmnop");
}

// A text encoded a piece at a time gives the bytes of the whole text, and of
// toUtf8; no piece is longer than the limit, or empty.
void TestVString::utf8InPieces()
{
    VFETCH(VString, text);
    VFETCH(int, limit);
    VFETCH(VList<int>, ends);
    VFETCH(VByteArray, bytes);
    const char16_t *units = text.utf16();
    const vsizetype n = text.size();
    // Three bytes for each unit are enough: a single unit takes at most three, and a pair takes
    // four for its two units.
    std::vector<char> room(size_t(3 * n));
    // The encoder writes into the room and returns the number of bytes written. Both arguments are
    // complete before the byte array is made, so it copies finished bytes.
    VCOMPARE(VByteArray(room.data(), vEncodeUtf8(units, n, room.data())), bytes);
    VCOMPARE(text.toUtf8(), bytes);
    VByteArray joined;
    VList<int> found;
    // The loop has no step of its own; begin moves to the end of the piece just encoded.
    for (vsizetype begin = 0; begin < n;) {
        const vsizetype end = vUtf8PieceEnd(units, n, begin, limit);
        // A piece that ended where it began would keep the loop from moving on, so the end must
        // lie beyond the start as well as within the limit.
        VVERIFY(end > begin && end - begin <= limit);
        // The room is used again from its start for each piece, which works because the bytes have
        // been added to the joined array by then.
        joined += VByteArray(room.data(), vEncodeUtf8(units + begin, end - begin, room.data()));
        found.append(int(end));
        begin = end;
    }
    VCOMPARE(found, ends);
    VCOMPARE(joined, bytes);
}

void TestVString::latin1()
{
    // A Latin-1 byte has the same number as its character, so E9 becomes U+00E9 without any
    // decoding.
    VCOMPARE(VString::fromLatin1("caf\xe9"), u"caf\u00e9"_s);
    // With the length given, the zero in the middle is a character like the others and does not
    // end the text.
    VCOMPARE(VString::fromLatin1("ab\0cd", 5).size(), 5);
    VCOMPARE(u"caf\u00e9"_s.toLatin1(), VByteArray("caf\xe9"));
    VCOMPARE(u"\u20ac1"_s.toLatin1(), VByteArray("?1")); // not representable
    VCOMPARE(u"\U0001F600"_s.toUtf8(), VByteArray("\xf0\x9f\x98\x80"));
    VCOMPARE(u"a\xd800z"_s.toUtf8(), VByteArray("a\xef\xbf\xbdz")); // a lone surrogate
    // Latin-1 views compare with UTF-16 text code point by code point, in length and content.
    VVERIFY(VLatin1StringView("abc") == u"abc"_s);
    VVERIFY(VLatin1StringView("abc") != u"abcd"_s);
    VVERIFY(VLatin1StringView("ab") != u"abc"_s);
    VVERIFY(VLatin1StringView("\xe9") == u"\u00e9"_s);
    VVERIFY(VLatin1String("B") < u"a"_s);
    VVERIFY("id"_L1 == VStringView(u"id"));
}

void TestVString::caseMapping_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("upper");
    VTest::addColumn<VString>("lower");

    VTest::newRow("ASCII") << u"Hello World 1"_s << u"HELLO WORLD 1"_s << u"hello world 1"_s;
    VTest::newRow("accents") << u"\u00c9cole"_s << u"\u00c9COLE"_s << u"\u00e9cole"_s;
    // The sharp s becomes two letters in upper case, so 6 units grow to 7 and the result cannot be
    // written over the original in place.
    VTest::newRow("sharp s grows") << u"stra\u00dfe"_s << u"STRASSE"_s << u"stra\u00dfe"_s;
    VTest::newRow("Greek") << u"\u03a3\u03bf\u03c6"_s << u"\u03a3\u039f\u03a6"_s
                           << u"\u03c3\u03bf\u03c6"_s;
    // U+10400 is stored as two units, so a mapping that took unit after unit would leave it
    // unchanged in lower case too.
    VTest::newRow("outside the basic plane")
        << u"\U00010400"_s << u"\U00010400"_s << u"\U00010428"_s;
    VTest::newRow("empty") << u""_s << u""_s << u""_s;
}

void TestVString::caseMapping()
{
    VFETCH(VString, text);
    VFETCH(VString, upper);
    VFETCH(VString, lower);

    VCOMPARE(text.toUpper(), upper);
    VCOMPARE(text.toLower(), lower);
    VCOMPARE(VStringView(text).toUpper(), upper);
    // Starts from the upper-case form because the original may not come back: "STRASSE" gives
    // "strasse", without the sharp s, and from there "STRASSE" again.
    VCOMPARE(upper.toLower().toUpper(), upper);
}

// A view, a VString and a Latin-1 view of the same characters hash equally,
// so a hash set of views finds keys made from strings.
void TestVString::hashesAgree()
{
    // Read as Latin-1, the texts include an empty one, one with a character above ASCII and one of
    // twenty characters, so short and longer inputs are hashed alike in one-byte and two-byte
    // storage.
    const char *texts[] = {"", "a", "path.to.component", "caf\xe9", "0123456789abcdefghij"};
    for (const char *t : texts) {
        const VString s = VString::fromLatin1(t);
        const VStringView v = s;
        const VLatin1StringView l(t);
        for (size_t seed : {size_t(0), size_t(42)}) {
            VCOMPARE(vHash(s, seed), vHash(v, seed));
            VCOMPARE(vHash(s, seed), vHash(l, seed));
        }
        VCOMPARE(std::hash<VString>()(s), vHash(s));
    }
    // The order of the characters and the seed both have to matter, or the equal hashes above
    // would prove little.
    VVERIFY(vHash(u"ab"_s) != vHash(u"ba"_s));
    VVERIFY(vHash(u"ab"_s, 1) != vHash(u"ab"_s, 2));

    // Its characters lie at another address than the literal put into the set, so it can be found
    // only by content.
    const VString owned = VString::fromUtf8("key");
    // The set holds views and owns no characters. The literals last for the whole run, so the
    // stored keys stay valid.
    VSet<VStringView> views;
    views.insert(VStringView(u"key"));
    views.insert(VStringView(u"other"));
    VVERIFY(views.contains(VStringView(owned)));
    VVERIFY(!views.contains(VStringView(u"ke")));
}

// Literals need no heap block: every evaluation of one literal gives the same
// characters; a write detaches from them.
void TestVString::literals()
{
    // The lambda makes the same literal expression run several times. Two literals written out
    // separately would not have to share an address.
    const auto make = [] { return u"literal text"_s; };
    const VString a = make();
    const VString b = make();
    VCOMPARE(a, u"literal text");
    VVERIFY(a.constData() == b.constData());
    const VString m = VStringLiteral(u"macro");
    VCOMPARE(m, u"macro");
    VCOMPARE("caf\xc3\xa9"_s, u"caf\u00e9"_s); // UTF-8 literal
    // A narrow literal is decoded as UTF-8, so a byte that is not valid there becomes U+FFFD and
    // not the Latin-1 character 255.
    VCOMPARE("\xff"_s, u"\uFFFD"_s);
    VString w = a;
    // The write must go to a copy of the characters; the checks after it make sure that the
    // literal still reads as before and keeps its address.
    w[0] = VChar(u'L');
    VCOMPARE(w, u"Literal text");
    VCOMPARE(make(), u"literal text");
    VVERIFY(make().constData() == a.constData());
    {
        using namespace Vyr::Literals;
        // Bringing in this namespace beside the file-wide Vyr::StringLiterals must not make the _s
        // suffix ambiguous.
        VCOMPARE(u"x"_s.size(), 1);
    }
}

// Views made from a string, its slices and its split pieces point into the
// string's own characters.
void TestVString::viewsPointIntoTheString()
{
    // The 16 units place "beta" at index 6 and "gamma" at 16 - 5 = 11, which are the offsets
    // expected below. The views stay good only as long as this string lives and keeps its
    // characters.
    const VString s = VString::fromUtf8("alpha.beta.gamma");
    const VStringView v = s;
    VVERIFY(v.data() == s.constData());
    VVERIFY(v.mid(6, 4).data() == s.constData() + 6);
    VVERIFY(v.last(5).data() == s.constData() + 11);
    const VList<VStringView> parts = v.split(u'.');
    VCOMPARE(parts.size(), 3);
    VVERIFY(parts.at(1).data() == s.constData() + 6);
    VCOMPARE(parts.at(2), VStringView(u"gamma"));
    VVERIFY(v.mid(100).isNull());
    // The view clips as the string does: places -3 to 1 are asked for, and 0 and 1 exist, which
    // gives "al".
    VCOMPARE(v.mid(-3, 5), VStringView(u"al"));
    VCOMPARE(v.first(5), VStringView(u"alpha"));
    VCOMPARE(v.chopped(6), VStringView(u"alpha.beta"));
}

// A text that is shared (a kept copy, say) and then grown is copied with room
// reckoned from its size: a thousand copy-and-append rounds leave the capacity
// within a small multiple of the size, for texts and byte arrays alike.
void TestVString::growingSharedTextsStaysBounded()
{
    VString text = VString::fromUtf8("Item {}");
    VByteArray bytes("Item {}");
    VList<VString> keptTexts;
    VList<VByteArray> keptBytes;
    for (int i = 0; i < 1000; ++i) {
        // The kept copy makes the text shared again before each append, so each round has to copy
        // it to a new block. Without the copies the ordinary growth in place would be tested
        // instead.
        keptTexts.append(text);
        keptBytes.append(bytes);
        text.append(VChar(u'x'));
        bytes.append('x');
        // If the room were reckoned from the old capacity instead of the size, it would grow with
        // every round. In the first round the size is 8, so at most 32 units are allowed.
        VVERIFY2(text.capacity() <= 2 * text.size() + 16, "a text's room outgrew its size");
        VVERIFY2(bytes.capacity() <= 2 * bytes.size() + 16, "a byte array's room outgrew its size");
    }
    // Seven units at the start and 1000 added make 1007; the last kept copy was taken before the
    // final append and has 1006.
    VCOMPARE(text.size(), 1007);
    VCOMPARE(keptTexts.last().size(), 1006);
    VCOMPARE(bytes.size(), 1007);
}

namespace {

// The size of a large page in bytes, 2 MiB. It must be a power of two for the rounding in
// firstLargePageUnit to work.
constexpr std::uintptr_t largePage = 2 * 1024 * 1024;

// Tells whether the small page holding the address is in memory. mincore wants an address on a
// page boundary, so the low 12 bits are cleared first. If the call fails, the answer is false.
bool pageResident(const void *address)
{
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(4095);
    unsigned char state = 0;
    return ::mincore(reinterpret_cast<void *>(page), 4096, &state) == 0 && (state & 1);
}

// The unit the first large page that starts at least a small page past the
// text's end begins with.
template<class Text> vsizetype firstLargePageUnit(const Text &text)
{
    using Unit = std::remove_cvref_t<decltype(*text.constData())>;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.constData());
    // Starts one small page past the end of the text, because the page that holds the end has been
    // touched by the text itself and would say nothing about the write to come.
    const std::uintptr_t from = begin + sizeof(Unit) * std::uintptr_t(text.size()) + 4096;
    // Rounds up to the next multiple of 2 MiB: an address one byte above 2 MiB becomes 4 MiB, and
    // one exactly on 2 MiB stays.
    const std::uintptr_t page = (from + largePage - 1) & ~(largePage - 1);
    // Turns the distance in bytes into an index of units, which for a VString means dividing by
    // two.
    return vsizetype((page - begin) / sizeof(Unit));
}

// Writes the unit that starts a large page of the text's room and tells
// whether the middle of that large page became resident with it (a large
// page is faulted in whole; small pages one at a time). The room must
// reach past that large page.
template<class Text> bool writeFaultsWholeLargePage(Text &text)
{
    // Worked out before the resize, since the result depends on the present size of the text.
    const vsizetype unit = firstLargePageUnit(text);
    // Makes the unit part of the text. The capacity has to cover it already, or the text would
    // move to another block and the index would no longer be the start of a large page.
    text.resize(unit + 1);
    text.data()[unit] = std::remove_reference_t<decltype(*text.data())>('x');
    const auto *page = reinterpret_cast<const char *>(text.constData() + unit);
    // The second address is 1 MiB further on and lies past the new size, so nothing here writes to
    // it. If it is in memory, it came together with the first page.
    return pageResident(page) && pageResident(page + largePage / 2);
}

// Room for about 40 MB: more than the system allocator ever takes from its
// heap, so a fresh mapping whose pages have never been touched.
constexpr vsizetype roomBytes = 40 * 1024 * 1024;

} // namespace

// Room reserved ahead of a text is not advised for large pages: a text that
// stops short of it would otherwise hold the whole large page it stopped in.
// A block made to its size is (the control: on a system without large pages
// the rows cannot tell the two apart and are skipped).
void TestVString::reservedRoomNotOnLargePages_data()
{
    // For both types the rows cover a text without content, one with 1000 units, and one whose
    // block is shared, where reserve has to copy into a new block instead of growing its own.
    VTest::addColumn<bool>("bytes");
    VTest::addColumn<int>("held");
    VTest::addColumn<bool>("shared");

    VTest::newRow("empty text") << false << 0 << false;
    VTest::newRow("text holding units") << false << 1000 << false;
    VTest::newRow("shared text") << false << 1000 << true;
    VTest::newRow("empty byte array") << true << 0 << false;
    VTest::newRow("byte array holding bytes") << true << 1000 << false;
    VTest::newRow("shared byte array") << true << 1000 << true;
}

void TestVString::reservedRoomNotOnLargePages()
{
    VFETCH(bool, bytes);
    VFETCH(int, held);
    VFETCH(bool, shared);
    {
        // A block made to its size in one go, with its units left unset so that its pages are not
        // touched. Half the number of bytes is passed because a unit takes two.
        VString control(Vyr::Uninitialized, roomBytes / 2);
        // Sets the size to 0 and counts on the block being kept, so that the first large page
        // looked for lies near its beginning.
        control.resize(0);
        // If even this block is not brought in by whole large pages, the rows below would pass
        // without showing anything, so they are skipped.
        if (!writeFaultsWholeLargePage(control))
            VSKIP("this system gives no large pages to a block advised for them");
    }
    if (bytes) {
        VByteArray text(vsizetype(held), 'a');
        // When shared, this second handle keeps the block in common until reserve is called;
        // otherwise it is an empty array of its own.
        const VByteArray kept = shared ? text : VByteArray();
        text.reserve(roomBytes);
        VVERIFY(text.capacity() >= roomBytes);
        // Reserving changes the room and not the content, even where the content had to be copied.
        VCOMPARE(text, VByteArray(vsizetype(held), 'a'));
        VVERIFY(!writeFaultsWholeLargePage(text));
        // The write has made the text longer, so just the first part, as long as it was before, is
        // compared.
        VCOMPARE(text.first(held), VByteArray(vsizetype(held), 'a'));
        // The other handle keeps its own size, although the text it once shared with has been
        // moved and extended.
        VCOMPARE(kept.size(), shared ? vsizetype(held) : 0);
    } else {
        VString text(vsizetype(held), VChar(u'a'));
        const VString kept = shared ? text : VString();
        // reserve counts in units of two bytes here, so half the number gives the same 40 MB as
        // for the byte array.
        text.reserve(roomBytes / 2);
        VVERIFY(text.capacity() >= roomBytes / 2);
        VCOMPARE(text, VString(vsizetype(held), VChar(u'a')));
        // With the room merely reserved, the write may bring in its own small page but not the
        // middle of the large one.
        VVERIFY(!writeFaultsWholeLargePage(text));
        VCOMPARE(text.first(held), VString(vsizetype(held), VChar(u'a')));
        VCOMPARE(kept.size(), shared ? vsizetype(held) : 0);
    }
}

VTEST_MAIN(TestVString)
