// VByteArray: sharing, unsigned byte order, ASCII case-insensitive comparison,
// splitting, replacing, numbers, capacity and the encodings.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>

using ByteEdit = std::function<void(VByteArray &)>;

namespace {

// Reduces a compare() result to -1, 0 or 1, so that the tables can state an exact value while the
// tests rely only on the sign: 37 becomes 1.
int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

// The slots ending in _data fill a table of typed columns and named rows. The slot of the same
// name without the ending reads one row through VFETCH, whose type and name repeat those given to
// addColumn, so a change to a column has to be made in both.
class TestVByteArray : public VObject
{
    V_OBJECT(TestVByteArray, VObject)

public:
    void ordering_data();
    void ordering();
    void caseInsensitiveCompare_data();
    void caseInsensitiveCompare();
    void split_data();
    void split();
    void edits_data();
    void edits();
    void toInt_data();
    void toInt();
    void clearKeepsCapacity();
    void largeBlocksKeepTheirBytes();
    void encodings_data();
    void encodings();
    void decodingAndSearches();

    V_META_BEGIN
    V_SLOT(ordering_data)
    V_SLOT(ordering)
    V_SLOT(caseInsensitiveCompare_data)
    V_SLOT(caseInsensitiveCompare)
    V_SLOT(split_data)
    V_SLOT(split)
    V_SLOT(edits_data)
    V_SLOT(edits)
    V_SLOT(toInt_data)
    V_SLOT(toInt)
    V_SLOT(clearKeepsCapacity)
    V_SLOT(largeBlocksKeepTheirBytes)
    V_SLOT(encodings_data)
    V_SLOT(encodings)
    V_SLOT(decodingAndSearches)
    V_META_END
};

// Unsigned byte order, a proper prefix first.
void TestVByteArray::ordering_data()
{
    VTest::addColumn<VByteArray>("a");
    VTest::addColumn<VByteArray>("b");
    VTest::addColumn<int>("expected");

    // 0xff counts as 255 and 'a' as 97. Compared as plain char, which is signed on many platforms,
    // 0xff would be -1 and come first.
    VTest::newRow("high byte after ASCII") << VByteArray("\xff") << VByteArray("a") << 1;
    VTest::newRow("UTF-8 lead after ASCII") << VByteArray("\xc3\xa9") << VByteArray("z") << 1;
    VTest::newRow("prefix first") << VByteArray("ab") << VByteArray("abc") << -1;
    // The first differing byte decides before the lengths do: 97 is less than 98, although the
    // first array is longer.
    VTest::newRow("longer but smaller") << VByteArray("abc") << VByteArray("b") << -1;
    VTest::newRow("upper before lower") << VByteArray("B") << VByteArray("a") << -1;
    VTest::newRow("empty first") << VByteArray("") << VByteArray("\x01") << -1;
    VTest::newRow("null equals empty") << VByteArray() << VByteArray("") << 0;
    // The length is given because a C string would end at the zero byte. The arrays differ only at
    // index 2, so a comparison that stopped at the zero would give 0 instead of -1.
    VTest::newRow("embedded zero") << VByteArray("a\0b", 3) << VByteArray("a\0c", 3) << -1;
}

void TestVByteArray::ordering()
{
    VFETCH(VByteArray, a);
    VFETCH(VByteArray, b);
    VFETCH(int, expected);

    VCOMPARE(sign(a.compare(b)), expected);
    // The operators must agree with compare(). For "prefix first", expected is -1, so a < b holds
    // while b < a and a == b do not.
    VCOMPARE(a < b, expected < 0);
    // The two arguments are b < a and expected > 0; the spacing only makes them look like a
    // template argument list.
    VCOMPARE(b<a, expected> 0);
    VCOMPARE(a == b, expected == 0);
}

// Header names match in either case; only ASCII letters fold.
void TestVByteArray::caseInsensitiveCompare_data()
{
    VTest::addColumn<VByteArray>("a");
    VTest::addColumn<VByteArray>("b");
    VTest::addColumn<int>("sensitive");
    VTest::addColumn<int>("insensitive");

    // 'C' is 67 and 'c' is 99, which gives -1 with case; folded, the names are equal.
    VTest::newRow("header name") << VByteArray("Content-Length") << VByteArray("content-length")
                                 << -1 << 0;
    VTest::newRow("all upper") << VByteArray("CONTENT-TYPE") << VByteArray("Content-Type") << -1
                               << 0;
    // With case, 'C' against 'c' decides at index 0. Folded, the names agree through "content-"
    // and then 't' is greater than 'l', so the sign turns round.
    VTest::newRow("different") << VByteArray("Content-Type") << VByteArray("content-length") << -1
                               << 1;
    VTest::newRow("case decides only when asked") << VByteArray("a") << VByteArray("B") << 1 << -1;
    VTest::newRow("prefix") << VByteArray("Content") << VByteArray("content-length") << -1 << -1;
    // The two bytes differ by 0x20, just as an ASCII letter pair does. A fold that changed that
    // bit without checking for a letter would make them equal.
    VTest::newRow("non-ASCII bytes do not fold")
        << VByteArray("\xc9") << VByteArray("\xe9") << -1 << -1;
}

void TestVByteArray::caseInsensitiveCompare()
{
    VFETCH(VByteArray, a);
    VFETCH(VByteArray, b);
    VFETCH(int, sensitive);
    VFETCH(int, insensitive);

    VCOMPARE(sign(a.compare(b)), sensitive);
    VCOMPARE(sign(a.compare(b, Vyr::CaseInsensitive)), insensitive);
    // Swapping the operands must flip the sign and leave 0 as it is.
    VCOMPARE(sign(b.compare(a, Vyr::CaseInsensitive)), -insensitive);
    // The pointer form has no length to go by, so rows in this table must not contain a zero byte
    // if both forms are to see the same bytes.
    VCOMPARE(sign(a.compare(b.constData(), Vyr::CaseInsensitive)), insensitive);
}

// Empty pieces are kept: a text ending in the separator has an empty last piece.
void TestVByteArray::split_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::addColumn<VByteArrayList>("expected");

    VTest::newRow("trailing line feed") << VByteArray("a\nb\n") << VByteArrayList{"a", "b", ""};
    VTest::newRow("no separator") << VByteArray("abc") << VByteArrayList{"abc"};
    // N separators give N + 1 pieces, so empty input gives one empty piece and not an empty list;
    // the two line feeds in the next row give three.
    VTest::newRow("empty") << VByteArray("") << VByteArrayList{""};
    VTest::newRow("only separators") << VByteArray("\n\n") << VByteArrayList{"", "", ""};
    VTest::newRow("inner empty") << VByteArray("a\n\nb") << VByteArrayList{"a", "", "b"};
}

void TestVByteArray::split()
{
    VFETCH(VByteArray, bytes);
    VFETCH(VByteArrayList, expected);
    VCOMPARE(bytes.split('\n'), expected);
}

// Edits of a copy give the expected bytes and leave the original's bytes alone.
void TestVByteArray::edits_data()
{
    VTest::addColumn<VByteArray>("initial");
    // The edit is itself a column, so the single test body can apply the same sharing checks to
    // every kind of change.
    VTest::addColumn<ByteEdit>("edit");
    VTest::addColumn<VByteArray>("expected");

    VTest::newRow("replace grows")
        << VByteArray("width") << ByteEdit([](VByteArray &b) { b.replace("d", "ld"); })
        << VByteArray("wildth");
    // Each 'a' put in would match again if the search went back over its own output; it has to go
    // on after the inserted bytes.
    VTest::newRow("replace every occurrence, no rescan")
        << VByteArray("aXa") << ByteEdit([](VByteArray &b) { b.replace("a", "aa"); })
        << VByteArray("aaXaa");
    // A null replacement removes the matches: bytes 1 to 2 and 4 to 5 go, which leaves the two
    // 'a'.
    VTest::newRow("replace away") << VByteArray("abcabc") << ByteEdit([](VByteArray &b) {
        b.replace(VByteArray("bc"), VByteArray());
    }) << VByteArray("aa");
    // An empty pattern matches nothing. As the bytes stay equal, edits() also requires here that
    // the copy still shares its block.
    VTest::newRow("replace empty pattern")
        << VByteArray("abc") << ByteEdit([](VByteArray &b) { b.replace("", "x"); })
        << VByteArray("abc");
    VTest::newRow("replace byte") << VByteArray("a-b-c")
                                  << ByteEdit([](VByteArray &b) { b.replace('-', '+'); })
                                  << VByteArray("a+b+c");
    VTest::newRow("append") << VByteArray("ab") << ByteEdit([](VByteArray &b) {
        b.append("cd").append('e');
        b += VByteArray("f");
    }) << VByteArray("abcdef");
    // The source is the array being grown, so its two old bytes must still be readable while the
    // block is enlarged or replaced.
    VTest::newRow("append itself")
        << VByteArray("ab") << ByteEdit([](VByteArray &b) { b.append(b); }) << VByteArray("abab");
    // insert() gives "aXYbc", then remove() takes one byte at index 0.
    VTest::newRow("insert and remove") << VByteArray("abc") << ByteEdit([](VByteArray &b) {
        b.insert(1, "XY");
        b.remove(0, 1);
    }) << VByteArray("XYbc");
    // Writing through the subscript has to detach first, or the original would change as well.
    VTest::newRow("subscript") << VByteArray("abc") << ByteEdit([](VByteArray &b) { b[1] = 'B'; })
                               << VByteArray("aBc");
    VTest::newRow("truncate") << VByteArray("abcdef")
                              << ByteEdit([](VByteArray &b) { b.truncate(2); }) << VByteArray("ab");
    VTest::newRow("clear") << VByteArray("abc") << ByteEdit([](VByteArray &b) { b.clear(); })
                           << VByteArray("");
}

void TestVByteArray::edits()
{
    VFETCH(VByteArray, initial);
    VFETCH(ByteEdit, edit);
    VFETCH(VByteArray, expected);

    const VByteArray original(initial.constData(), initial.size()); // a block of its own
    const char *bytes = original.constData();
    VByteArray copy = original;
    // Copying must share the block. Without this check, the pointer comparison after the edit
    // could pass for a copy that had been separate from the start.
    VVERIFY(copy.constData() == bytes);
    edit(copy);
    VCOMPARE(copy, expected);
    // initial holds the same bytes in another block, so a write that reached the original through
    // the shared block shows up here. The pointer check after it makes sure the original was not
    // moved either.
    VCOMPARE(original, initial);
    VVERIFY(original.constData() == bytes);
    // A write detaches the copy; an edit that changes nothing copies nothing.
    VCOMPARE(copy.constData() != bytes, copy != original);
    // The byte just past the end is zero after every edit, also after one that shortens the array,
    // so constData() can be used as a C string.
    VCOMPARE(copy.constData()[copy.size()], '\0');
}

void TestVByteArray::toInt_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::addColumn<int>("base");
    VTest::addColumn<bool>("ok");
    VTest::addColumn<int>("value");

    VTest::newRow("content length") << VByteArray("1234") << 10 << true << 1234;
    VTest::newRow("negative") << VByteArray("-7") << 10 << true << -7;
    // The whole text has to be a number; the leading 12 is not returned, and a failure gives 0.
    VTest::newRow("junk after") << VByteArray("12abc") << 10 << false << 0;
    VTest::newRow("empty") << VByteArray("") << 10 << false << 0;
    // One more than 2147483647, the largest 32-bit int.
    VTest::newRow("overflow") << VByteArray("2147483648") << 10 << false << 0;
    VTest::newRow("hexadecimal") << VByteArray("1a") << 16 << true << 26;
    VTest::newRow("hexadecimal prefix") << VByteArray("0x1A") << 16 << true << 26;
    // Base 0 takes the base from the prefix: 0x selects 16, so "0x10" is 16.
    VTest::newRow("prefix decides") << VByteArray("0x10") << 0 << true << 16;
}

void TestVByteArray::toInt()
{
    VFETCH(VByteArray, bytes);
    VFETCH(int, base);
    VFETCH(bool, ok);
    VFETCH(int, value);

    // Starts as the opposite of what is expected, so a toInt() that never sets the flag fails the
    // test.
    bool actualOk = !ok;
    VCOMPARE(bytes.toInt(&actualOk, base), value);
    VCOMPARE(actualOk, ok);
    // Only base 10 can go back to the same text: number() writes 26 for the row that reads "1a".
    // Failed rows have no number to write.
    if (ok && base == 10)
        VCOMPARE(VByteArray::number(value), bytes);
}

// clear() empties an array but keeps its block for reuse; squeeze() frees it.
void TestVByteArray::clearKeepsCapacity()
{
    VByteArray b;
    b.reserve(64);
    b.append("some bytes of a packet");
    // The 22 appended bytes fit in the reserved 64, so capacity and block pointer are taken from a
    // block that need not grow again in the steps up to squeeze().
    const vsizetype capacity = b.capacity();
    const char *block = b.constData();
    VVERIFY(capacity >= 64);
    b.clear();
    VVERIFY(b.isEmpty());
    VVERIFY(!b.isNull());
    VCOMPARE(b.capacity(), capacity);
    b.append("next");
    VVERIFY(b.constData() == block); // the same block is reused
    VCOMPARE(b, VByteArray("next"));
    // The bytes may move to a smaller block here, so the pointer in block is not used after this
    // line.
    b.squeeze();
    VCOMPARE(b.capacity(), b.size());
    VCOMPARE(b, VByteArray("next"));

    // A copy that shares the block keeps its bytes when the other is cleared.
    VByteArray shared = b;
    // With a second owner the block cannot be emptied in place for reuse; b has to let go of it.
    b.clear();
    VCOMPARE(shared, VByteArray("next"));
    VVERIFY(b.isEmpty());
}

// Blocks of several megabytes are mapped and advised apart from small ones:
// growing one piece by piece, copying, resizing down and detaching a shared
// one keep every byte.
void TestVByteArray::largeBlocksKeepTheirBytes()
{
    // Gives each index a predictable letter, so no second buffer is needed for comparison. Index 0
    // gives 'a' and 1 gives 'h'. Index 4099 gives 'q', since (28693 + 1) % 26 is 16; the i / 4099
    // term keeps the pattern from simply repeating every 26 bytes.
    const auto byteAt = [](vsizetype i) { return char('a' + (i * 7 + i / 4099) % 26); };
    // 24 MiB, an exact multiple of the 64 KiB piece: 384 appends reach total without overshooting,
    // which the size check after the loop relies on.
    const vsizetype total = vsizetype(24) << 20;
    VByteArray piece(64 * 1024, '\0');
    VByteArray grown;
    for (vsizetype at = 0; at < total; at += piece.size()) {
        // at + i is the offset in the whole array, so the pattern runs on across pieces. Refilling
        // piece must not disturb the bytes already appended.
        for (vsizetype i = 0; i < piece.size(); ++i)
            piece[i] = byteAt(at + i);
        grown.append(piece);
    }
    VCOMPARE(grown.size(), total);
    const VByteArray shared = grown;
    grown[0] = '!'; // detaches from the copy
    VCOMPARE(shared.at(0), byteAt(0));
    // Leaves 8 MiB in grown, and squeeze() gives up the rest of its block. The last 16 MiB now
    // exist only in shared.
    grown.resize(total / 3);
    grown.squeeze();
    bool same = true;
    // Starts at 1 because grown[0] is '!', a byte the pattern never produces. A flag collects the
    // result, so that millions of bytes need one check and the loop ends at the first difference.
    for (vsizetype i = 1; i < grown.size() && same; ++i)
        same = grown.at(i) == byteAt(i) && shared.at(i) == byteAt(i);
    for (vsizetype i = grown.size(); i < total && same; ++i)
        same = shared.at(i) == byteAt(i);
    VVERIFY(same);
}

void TestVByteArray::encodings_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::addColumn<VByteArray>("hex");
    VTest::addColumn<VByteArray>("base64");

    VTest::newRow("empty") << VByteArray("") << VByteArray("") << VByteArray("");
    // The bits 11111111 are padded to 111111 110000, that is 63 and 48, or '/' and 'w'; two '='
    // fill the group of four.
    VTest::newRow("one byte") << VByteArray("\xff") << VByteArray("ff") << VByteArray("/w==");
    // The length is needed because the first byte is zero. The 16 bits split into 0, 1 and 0,
    // which gives "ABA" and one '='.
    VTest::newRow("two bytes") << VByteArray("\x00\x10", 2) << VByteArray("0010")
                               << VByteArray("ABA=");
    VTest::newRow("three bytes") << VByteArray("Man") << VByteArray("4d616e") << VByteArray("TWFu");
}

void TestVByteArray::encodings()
{
    VFETCH(VByteArray, bytes);
    VFETCH(VByteArray, hex);
    VFETCH(VByteArray, base64);

    // Each direction is compared with fixed text, so matching mistakes in encoder and decoder
    // cannot cancel out.
    VCOMPARE(bytes.toHex(), hex);
    VCOMPARE(VByteArray::fromHex(hex), bytes);
    VCOMPARE(bytes.toBase64(), base64);
    VCOMPARE(VByteArray::fromBase64(base64), bytes);
}

void TestVByteArray::decodingAndSearches()
{
    VCOMPARE(VString::fromUtf8(VByteArray("ok \xe2\x82\xac")), VString(u"ok \u20ac"));
    // 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that the end of the text cuts
    // off. Each gives one replacement character.
    VCOMPARE(VString::fromUtf8(VByteArray("bad \xff\xc3")), VString(u"bad \uFFFD\uFFFD"));
    VCOMPARE(VByteArray("a:b").indexOf(':'), 1);
    VVERIFY(VByteArray("Content-Length: 5").startsWith("Content-Length"));
    VVERIFY(VByteArray("line\r\n").endsWith("\r\n"));
    VCOMPARE(VByteArray("abcdef").mid(2, 2), VByteArray("cd"));
    VCOMPARE(VByteArray("abcdef").left(2) + VByteArray("abcdef").right(2), VByteArray("abef"));
    // The two arrays are built separately, so the hash has to depend on the bytes and not on the
    // address of the block.
    VCOMPARE(vHash(VByteArray("key")), vHash(VByteArray("key")));
}

VTEST_MAIN(TestVByteArray)
