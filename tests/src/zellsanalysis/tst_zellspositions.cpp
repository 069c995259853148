// Positions and the records of the language server's analysis: offsets and
// (row, column) pairs under every kind of line break, client positions out of
// range, locations and edits, the ordering of usages and renames, the
// identifier check and the build command. No document is loaded.

#include "zells/analysis/vzellsutils.h"

#include "lsp/vlspbasic.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <climits>

using namespace VZelLSUtils;
using namespace Vyr::Literals;

namespace {

// Just a label for the records. No test here opens it.
const VString sampleFile = u"/docs/Main.zel"_s;

VZelJS::SourceLocation at(vuint32 offset, vuint32 length)
{
    return VZelJS::SourceLocation(offset, length, 1, offset + 1);
}

// The end is a placeholder. Comparing locations uses the file name, the offset and the length,
// which locationOrderAndEquality checks.
Location loc(const VString &file, vuint32 offset, vuint32 length)
{
    return Location(file, at(offset, length), RowAndColumn{0, 0});
}

} // namespace

// The conversions are tested in both directions first, then the records built on them. A test with
// a _data method of the same name takes its rows from there.
class TestZellsPositions : public VObject
{
    V_OBJECT(TestZellsPositions, VObject)

private:
    void textOffsetRowColumnConversions_data();
    void textOffsetRowColumnConversions();
    void offsetToPosition_data();
    void offsetToPosition();
    void clientPositionsOutOfRange_data();
    void clientPositionsOutOfRange();
    void roundTripOverLineEndMixes();
    void locations();
    void lspRange();
    void locationOrderAndEquality();
    void appendUsageKeepsOnePerPlace();
    void editAndFileRenameOrder();
    void recordsSortOnConstruction();
    void isValidEcmaScriptIdentifier_data();
    void isValidEcmaScriptIdentifier();
    void cmakeBuildCommand();
    void uriConversionsKeepBytes();

    V_META_BEGIN
    V_SLOT(textOffsetRowColumnConversions_data)
    V_SLOT(textOffsetRowColumnConversions)
    V_SLOT(offsetToPosition_data)
    V_SLOT(offsetToPosition)
    V_SLOT(clientPositionsOutOfRange_data)
    V_SLOT(clientPositionsOutOfRange)
    V_SLOT(roundTripOverLineEndMixes)
    V_SLOT(locations)
    V_SLOT(lspRange)
    V_SLOT(locationOrderAndEquality)
    V_SLOT(appendUsageKeepsOnePerPlace)
    V_SLOT(editAndFileRenameOrder)
    V_SLOT(recordsSortOnConstruction)
    V_SLOT(isValidEcmaScriptIdentifier_data)
    V_SLOT(isValidEcmaScriptIdentifier)
    V_SLOT(cmakeBuildCommand)
    V_SLOT(uriConversionsKeepBytes)
    V_META_END
};

void TestZellsPositions::textOffsetRowColumnConversions_data()
{
    // A position, the offset it gives, and the position that offset gives
    // back (-1: the row's own line or character).
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<vsizetype>("expectedOffset");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");

    // The first line is 13 characters long with its break, so row 1 starts at offset 13 and its
    // column 5 is offset 18. Row 2 starts at 28, which puts its column 1 at 29.
    const VString multi = u"Hello World!\n How are you? \n Bye!\n"_s;
    // CR LF counts as one break, and a CR or LF on its own as one each. Rows 0 to 5 therefore
    // start at offsets 0, 2, 5, 7, 9 and 12, and the final CR opens an empty row 6.
    const VString newlines = u"A\nB\r\nC\n\r\nD\r\n\r"_s;
    const VString windows = u"A\r\nB\r\n"_s;
    VTest::newRow("oneline") << u"Hello World!"_s << 0 << 6 << vsizetype(6) << -1 << -1;
    VTest::newRow("multi-line") << multi << 0 << 6 << vsizetype(6) << -1 << -1;
    VTest::newRow("multi-line2") << multi << 1 << 5 << vsizetype(18) << -1 << -1;
    VTest::newRow("multi-line3") << multi << 2 << 1 << vsizetype(29) << -1 << -1;
    VTest::newRow("newlines") << newlines << 0 << 0 << vsizetype(0) << -1 << -1;
    VTest::newRow("newlines2") << newlines << 1 << 0 << vsizetype(2) << -1 << -1;
    VTest::newRow("newlines3") << newlines << 1 << 1 << vsizetype(3) << -1 << -1;
    VTest::newRow("newlines4") << newlines << 1 << 2 << vsizetype(4) << -1 << -1;
    // Row 1 is "B" with its CR LF, at offsets 2 to 4. A column past its end stops at the LF,
    // offset 4, and that offset reads back as column 2.
    VTest::newRow("afterLineEnd") << newlines << 1 << 42 << vsizetype(4) << -1 << 2;
    // The text has 15 characters and does not end in a break, so a row past the end gives the
    // text's size. Reading that offset back gives the last character, X, in column 1 of row 6.
    VTest::newRow("afterColumnEnd")
        << u"A\nB\r\nC\n\r\nD\r\n\rAX"_s << 42 << 0 << vsizetype(15) << 6 << 1;
    // In this order the two characters are two breaks, so B is on row 2. In the next row CR LF is
    // a single break and B is on row 1.
    VTest::newRow("\\n\\r") << u"A\n\rB"_s << 2 << 0 << vsizetype(3) << -1 << -1;
    VTest::newRow("\\r\\n") << u"A\r\nB"_s << 1 << 0 << vsizetype(3) << -1 << -1;
    VTest::newRow("windowsNewlineAfterColumnEnd") << windows << 0 << 42 << vsizetype(2) << 0 << 2;
    // With a break at the very end, a row past the text stops on the break's last character,
    // offset 5, and not at the size, which is 6.
    VTest::newRow("windowsNewlineAfterLineEnd") << windows << 42 << 0 << vsizetype(5) << 1 << 2;
    VTest::newRow("windowsNewlineR") << windows << 0 << 1 << vsizetype(1) << 0 << 1;

    // Two short lines joined by a line feed.
    VTest::newRow("second line") << u"ab\ncd"_s << 1 << 1 << vsizetype(4) << -1 << -1;
    VTest::newRow("column past its line") << u"ab\ncd"_s << 0 << 5 << vsizetype(2) << 0 << 2;
    // Offset 3 is the size of the text. It reads back as column 2, the column of the c, so this
    // position does not survive the way there and back.
    VTest::newRow("row past the text") << u"abc"_s << 5 << 0 << vsizetype(3) << 0 << 2;
    // Row 1 would begin after the final line feed, but the offset given is 3, the line feed
    // itself, and that reads back as row 0.
    VTest::newRow("row past a final break") << u"abc\n"_s << 1 << 0 << vsizetype(3) << 0 << 3;
    VTest::newRow("after CR LF") << u"ab\r\ncd"_s << 1 << 0 << vsizetype(4) << -1 << -1;
    // The two characters of a CR LF each have a column of their own on the line they end, here 2
    // and 3.
    VTest::newRow("the CR of CR LF") << u"ab\r\ncd"_s << 0 << 2 << vsizetype(2) << -1 << -1;
    VTest::newRow("the LF of CR LF") << u"ab\r\ncd"_s << 0 << 3 << vsizetype(3) << -1 << -1;
    // Stops on the LF, not on the CR: the whole break belongs to its line.
    VTest::newRow("past CR LF") << u"ab\r\ncd"_s << 0 << 7 << vsizetype(3) << 0 << 3;
    VTest::newRow("after a lone CR") << u"ab\rcd"_s << 1 << 0 << vsizetype(3) << -1 << -1;
    // There is no character to stop at, so any row and column give offset 0 and back again 0, 0.
    VTest::newRow("empty text") << VString() << 3 << 4 << vsizetype(0) << 0 << 0;
    // Surrogate pairs count as two code units in both directions.
    VTest::newRow("after a surrogate pair")
        << u"a\U0001F600b\nc"_s << 0 << 3 << vsizetype(3) << -1 << -1;
    // A position in the middle of a pair is kept as it is and not moved to either side. The pair
    // takes up offsets 1 and 2.
    VTest::newRow("low surrogate") << u"a\U0001F600b\nc"_s << 0 << 2 << vsizetype(2) << -1 << -1;
}

void TestZellsPositions::textOffsetRowColumnConversions()
{
    VFETCH(VString, code);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(vsizetype, expectedOffset);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    VCOMPARE(textOffsetFrom(code, line, character), expectedOffset);
    // The way back starts from the expected offset, which equals the computed one once the
    // comparison above has passed.
    const RowAndColumn back = textRowAndColumnFrom(code, expectedOffset);
    // Most rows are expected to return to the position they started from, and -1 stands for that.
    // The others name the position they were clamped to.
    VCOMPARE(back.row, expectedLine == -1 ? line : expectedLine);
    VCOMPARE(back.column, expectedCharacter == -1 ? character : expectedCharacter);
}

void TestZellsPositions::offsetToPosition_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<vsizetype>("offset");
    VTest::addColumn<int>("row");
    VTest::addColumn<int>("column");

    // The end of a text (or past it) reports its last character's column.
    VTest::newRow("end of a text") << u"ab\ncd"_s << vsizetype(5) << 1 << 1;
    // Clamped to the size 3, which then gives the column of the last character, as the end itself
    // does. Offset 2 in the next row has the same answer, so the end of a text cannot be told from
    // its last character by position.
    VTest::newRow("past the end") << u"abc"_s << vsizetype(7) << 0 << 2;
    VTest::newRow("inside") << u"abc"_s << vsizetype(2) << 0 << 2;
    // The LF still belongs to row 0. The new row begins with the offset after it, as the next row
    // shows.
    VTest::newRow("CR LF: the LF") << u"a\r\nb"_s << vsizetype(2) << 0 << 2;
    VTest::newRow("CR LF: after it") << u"a\r\nb"_s << vsizetype(3) << 1 << 0;
    // LF followed by CR makes two breaks, so one character on from the CR is row 2.
    VTest::newRow("after LF then CR") << u"A\n\rB"_s << vsizetype(3) << 2 << 0;
    VTest::newRow("CR LF before the end")
        << u"A\nB\r\nC\n\r\nD\r\n\rAX"_s << vsizetype(4) << 1 << 2;
    // No character before the position: column 0, never -1.
    VTest::newRow("empty text") << VString() << vsizetype(0) << 0 << 0;
    // After a final break the end is on a new row that has no characters yet, so there is no last
    // column to report and the answer is 0. A lone CR behaves the same way.
    VTest::newRow("end after a final LF") << u"ab\n"_s << vsizetype(3) << 1 << 0;
    VTest::newRow("end after a final CR") << u"ab\r"_s << vsizetype(3) << 1 << 0;
}

void TestZellsPositions::offsetToPosition()
{
    VFETCH(VString, code);
    VFETCH(vsizetype, offset);
    VFETCH(int, row);
    VFETCH(int, column);
    const RowAndColumn got = textRowAndColumnFrom(code, offset);
    VCOMPARE(got.row, row);
    VCOMPARE(got.column, column);
}

void TestZellsPositions::clientPositionsOutOfRange_data()
{
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<vsizetype>("expectedOffset");

    // In "ab\ncd": negative values count as 0, the largest values clamp to
    // the end of the line or of the text.
    VTest::newRow("negative both") << -5 << -5 << vsizetype(0);
    // Row 1 starts at offset 3, and the negative column counts as 0 on that row. The row itself is
    // kept.
    VTest::newRow("negative character") << 1 << INT_MIN << vsizetype(3);
    // The text ends without a break, so the result is its size, 5.
    VTest::newRow("largest line") << INT_MAX << 0 << vsizetype(5);
    // Column 2 of row 0 is the line feed, the last place that still belongs to that row.
    VTest::newRow("largest character") << 0 << INT_MAX << vsizetype(2);
    VTest::newRow("largest both") << INT_MAX << INT_MAX << vsizetype(5);
}

void TestZellsPositions::clientPositionsOutOfRange()
{
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(vsizetype, expectedOffset);
    // The largest int has to be clamped before it is added to anything, as a row start plus
    // INT_MAX would overflow an int.
    VCOMPARE(textOffsetFrom(u"ab\ncd"_s, line, character), expectedOffset);
}

void TestZellsPositions::roundTripOverLineEndMixes()
{
    // Every text of up to five pieces out of a letter, the three line breaks
    // and a surrogate pair: inside the text, offset to position and back is
    // the identity; no offset gives a negative column.
    const VString pieces[] = {u"a"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\U0001F600"_s};
    const int pieceCount = int(std::size(pieces));
    int texts = 0;
    for (int length = 0; length <= 5; ++length) {
        // Becomes 5 to the power of length. For length 0 it stays 1, which gives the empty text
        // one turn.
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= pieceCount;
        // Reads n as a number in base 5 whose digits choose the pieces, lowest digit first. With
        // length 2 and n = 7 the digits are 2 and 1, so the text is CR LF followed by LF. A lone
        // CR followed by a lone LF gives the same text as the CR LF piece with itself, so some
        // texts come up more than once.
        for (int n = 0; n < combinations; ++n) {
            VString text;
            for (int i = 0, rest = n; i < length; ++i, rest /= pieceCount)
                text += pieces[rest % pieceCount];
            ++texts;
            // Runs to one past the size, so that the end and an offset beyond it are checked for
            // negative values too.
            for (vsizetype offset = 0; offset <= text.size() + 1; ++offset) {
                const RowAndColumn position = textRowAndColumnFrom(text, offset);
                VVERIFY2(position.row >= 0 && position.column >= 0,
                         VString(u"negative position in \"%1\" at %2"_s)
                             .arg(text, VString::number(offset))
                             .toUtf8()
                             .constData());
                // The end is left out because it gives the position of the last character, which
                // leads back to a smaller offset.
                if (offset < text.size())
                    VCOMPARE(textOffsetFrom(text, position.row, position.column), offset);
            }
        }
    }
    // That is 3906 texts. The count guards the loops themselves: if they skipped combinations, the
    // checks inside would still pass.
    VCOMPARE(texts, 1 + 5 + 25 + 125 + 625 + 3125);
}

void TestZellsPositions::locations()
{
    // The end is exact: a location that ends the text ends after its last
    // character.
    const VString code = u"ab\ncd"_s;
    const Location fromLine = Location::from(sampleFile, code, 2, 1, 2);
    VCOMPARE(fromLine.filename(), sampleFile);
    VCOMPARE(fromLine.sourceLocation().offset, vuint32(3));
    VCOMPARE(fromLine.sourceLocation().length, vuint32(2));
    VCOMPARE(fromLine.sourceLocation().startLine, vuint32(2));
    VCOMPARE(fromLine.sourceLocation().startColumn, vuint32(1));
    VCOMPARE(fromLine.end(), (RowAndColumn{1, 2}));

    struct Row
    {
        const char *what;
        VString code;
        VZelJS::SourceLocation location;
        RowAndColumn end;
    };
    // The end is the position just after the last character. "Across a break" covers "c", the line
    // feed and "d", offsets 2 to 4, and so ends at offset 5, which is {1, 1}. "To the end" stops
    // at offset 7 and gives column 3, where textRowAndColumnFrom would report 2 for the same
    // offset.
    const Row rows[] = {
        {"inside a line", u"abc\ndef"_s, VZelJS::SourceLocation(1, 1, 1, 2), {0, 2}},
        {"up to a line break", u"abc\ndef"_s, VZelJS::SourceLocation(1, 2, 1, 2), {0, 3}},
        {"across a break", u"abc\ndef"_s, VZelJS::SourceLocation(2, 3, 1, 3), {1, 1}},
        {"to the end", u"abc\ndef"_s, VZelJS::SourceLocation(4, 3, 2, 1), {1, 3}},
        {"to the end after CR LF", u"a\r\nb"_s, VZelJS::SourceLocation(3, 1, 2, 1), {1, 1}},
        {"empty at the start", u"abc"_s, VZelJS::SourceLocation(0, 0, 1, 1), {0, 0}},
    };
    for (const Row &row : rows) {
        const Location l = Location::from(sampleFile, row.location, row.code);
        VVERIFY2(l.end() == row.end, row.what);
    }

    const Edit edit = Edit::from(sampleFile, code, 1, 2, 1, u"x"_s);
    VCOMPARE(edit.replacement, u"x"_s);
    VCOMPARE(edit.location.sourceLocation().offset, vuint32(1));
    VCOMPARE(edit.location.end(), (RowAndColumn{0, 2}));
}

void TestZellsPositions::lspRange()
{
    const Location l(sampleFile, VZelJS::SourceLocation(7, 3, 2, 4), RowAndColumn{1, 6});
    const VLspSpecification::Range range = zelLocationToLspLocation(l);
    VCOMPARE(range.start.line, 1);
    VCOMPARE(range.start.character, 3);
    VCOMPARE(range.end.line, 1);
    VCOMPARE(range.end.character, 6);

    // The all-zero location has no line: the protocol gets 0, not -1.
    const VLspSpecification::Range none = zelLocationToLspLocation(Location());
    VCOMPARE(none.start.line, 0);
    VCOMPARE(none.start.character, 0);
}

void TestZellsPositions::locationOrderAndEquality()
{
    struct Row
    {
        const char *what;
        Location a;
        Location b;
        bool less;
        bool equal;
    };
    const VString other = u"/docs/Other.zel"_s;
    // The lengths are chosen so that one criterion decides each row. In "then start" the first
    // location ends at 10 and the second at 3, and still the smaller start wins. In the last row
    // the capital B has a smaller code than the small a, so B.zel comes first.
    const Row rows[] = {
        {"file name first", loc(sampleFile, 50, 1), loc(other, 0, 1), true, false},
        {"then start", loc(sampleFile, 1, 9), loc(sampleFile, 2, 1), true, false},
        {"then end", loc(sampleFile, 1, 2), loc(sampleFile, 1, 3), true, false},
        {"greater end", loc(sampleFile, 1, 3), loc(sampleFile, 1, 2), false, false},
        {"same place", loc(sampleFile, 4, 2), loc(sampleFile, 4, 2), false, true},
        // Lines, columns and ends in rows and columns take no part.
        {"other line and column",
         Location(sampleFile, VZelJS::SourceLocation(4, 2, 9, 9), RowAndColumn{5, 5}),
         Location(sampleFile, VZelJS::SourceLocation(4, 2, 1, 1), RowAndColumn{0, 0}), false, true},
        {"case matters", loc(u"/docs/a.zel"_s, 0, 1), loc(u"/docs/B.zel"_s, 0, 1), false, false},
    };
    for (const Row &row : rows) {
        VVERIFY2((row.a < row.b) == row.less, row.what);
        // Equality uses the same fields as the order, so two locations that are not less than each
        // other are equal.
        VVERIFY2((row.a == row.b) == row.equal, row.what);
    }
}

void TestZellsPositions::appendUsageKeepsOnePerPlace()
{
    Usages usages;
    usages.appendUsage(loc(sampleFile, 10, 2));
    usages.appendUsage(loc(sampleFile, 3, 2));
    // The same place with another line and column: not added again.
    usages.appendUsage(Location(sampleFile, VZelJS::SourceLocation(10, 2, 7, 7), RowAndColumn{}));
    // The same start with another length is another place, so this one is added and the count
    // becomes 3.
    usages.appendUsage(loc(sampleFile, 10, 3));
    VCOMPARE(usages.usagesInFile().size(), vsizetype(3));
    // Appending does not sort.
    VCOMPARE(usages.usagesInFile().at(0).sourceLocation().offset, vuint32(10));
    // Sorting is a separate step after appending. It gives offset 3 first, then the two at offset
    // 10 with the shorter one ahead, so the last has length 3.
    usages.sort();
    VCOMPARE(usages.usagesInFile().at(0).sourceLocation().offset, vuint32(3));
    VCOMPARE(usages.usagesInFile().at(2).sourceLocation().length, vuint32(3));
    VVERIFY(!usages.isEmpty());
    VVERIFY(Usages().isEmpty());
    // A usage that is just a file name counts as well, even with no place in any file.
    VVERIFY(!Usages({}, {u"/docs/Main.zel"_s}).isEmpty());
}

void TestZellsPositions::editAndFileRenameOrder()
{
    const Edit x{loc(sampleFile, 1, 2), u"x"_s};
    const Edit y{loc(sampleFile, 1, 2), u"y"_s};
    // Its replacement sorts after the other two, so it can come first only if the location is
    // compared before the text.
    const Edit earlier{loc(sampleFile, 0, 2), u"z"_s};
    VVERIFY(x < y);
    VVERIFY(!(y < x));
    VVERIFY(earlier < x);
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    VVERIFY((x == Edit{loc(sampleFile, 1, 2), u"x"_s}));
    VVERIFY(!(x == y));

    struct Row
    {
        FileRename a;
        FileRename b;
        std::strong_ordering order;
    };
    // The old name is compared first: in the first row it decides although the new names are in
    // the opposite order. The new name settles a tie, as in the second row.
    const Row rows[] = {
        {{u"/a.zel"_s, u"/z.zel"_s}, {u"/b.zel"_s, u"/a.zel"_s}, std::strong_ordering::less},
        {{u"/a.zel"_s, u"/c.zel"_s}, {u"/a.zel"_s, u"/b.zel"_s}, std::strong_ordering::greater},
        {{u"/a.zel"_s, u"/b.zel"_s}, {u"/a.zel"_s, u"/b.zel"_s}, std::strong_ordering::equal},
    };
    for (const Row &row : rows) {
        // The three-way result and the two operators are checked against one expectation, so they
        // cannot drift apart.
        VVERIFY(compareThreeWay(row.a, row.b) == row.order);
        VVERIFY((row.a < row.b) == (row.order == std::strong_ordering::less));
        VVERIFY((row.a == row.b) == (row.order == std::strong_ordering::equal));
    }
}

void TestZellsPositions::recordsSortOnConstruction()
{
    // Given out of order on purpose. The constructor has to sort both lists, unlike appendUsage,
    // which leaves sorting to the caller.
    const Usages usages({loc(sampleFile, 9, 1), loc(u"/a.zel"_s, 5, 1), loc(sampleFile, 2, 1)},
                        {u"/z.zel"_s, u"/a.zel"_s});
    VCOMPARE(usages.usagesInFile().at(0).filename(), u"/a.zel"_s);
    VCOMPARE(usages.usagesInFile().at(1).sourceLocation().offset, vuint32(2));
    VCOMPARE(usages.usagesInFilename(), (VList<VString>{u"/a.zel"_s, u"/z.zel"_s}));

    const RenameUsages one(
        {Edit{loc(sampleFile, 9, 1), u"b"_s}, Edit{loc(sampleFile, 2, 1), u"a"_s}},
        {FileRename{u"/z.zel"_s, u"/y.zel"_s}, FileRename{u"/a.zel"_s, u"/b.zel"_s}});
    VCOMPARE(one.renameInFile().first().replacement, u"a"_s);
    VCOMPARE(one.renameInFilename().first().oldFilename, u"/a.zel"_s);
    // Equal whatever order they were given in.
    const RenameUsages same(
        {Edit{loc(sampleFile, 2, 1), u"a"_s}, Edit{loc(sampleFile, 9, 1), u"b"_s}},
        {FileRename{u"/a.zel"_s, u"/b.zel"_s}, FileRename{u"/z.zel"_s, u"/y.zel"_s}});
    // Equality can compare the lists element by element because both objects sorted them when they
    // were built.
    VVERIFY(comparesEqual(one, same));
    VVERIFY(one == same);
    const RenameUsages fewer(
        {Edit{loc(sampleFile, 2, 1), u"a"_s}},
        {FileRename{u"/a.zel"_s, u"/b.zel"_s}, FileRename{u"/z.zel"_s, u"/y.zel"_s}});
    VVERIFY(one != fewer);
    // The places are the same and one replacement differs, so the text of an edit has to take part
    // in the comparison.
    const RenameUsages otherText(
        {Edit{loc(sampleFile, 2, 1), u"a"_s}, Edit{loc(sampleFile, 9, 1), u"c"_s}},
        {FileRename{u"/a.zel"_s, u"/b.zel"_s}, FileRename{u"/z.zel"_s, u"/y.zel"_s}});
    VVERIFY(one != otherText);
}

void TestZellsPositions::isValidEcmaScriptIdentifier_data()
{
    VTest::addColumn<VString>("identifier");
    VTest::addColumn<bool>("isValid");
    VTest::newRow("f") << u"f"_s << true;
    // The doubled backslash puts the escape itself into the text, which reads as F. Such a name is
    // a valid identifier here, while a rename refuses it with a check of its own.
    VTest::newRow("f-unicode") << u"\\u0046"_s << true;
    VTest::newRow("starts-with-digit") << u"8helloWorld"_s << false;
    // This escape reads as the digit 8, so the rule about the first character applies to what the
    // escape means and not to the backslash.
    VTest::newRow("starts-with-unicode-digit") << u"\\u0038helloWorld"_s << false;
    VTest::newRow("keyword") << u"return"_s << false;
    VTest::newRow("letters digits underscore") << u"_my_Name2"_s << true;
    VTest::newRow("dollar") << u"$x"_s << true;
    VTest::newRow("non-ASCII letters") << u"\u00e9t\u00e9"_s << true;
    VTest::newRow("empty") << VString() << false;
    VTest::newRow("blank inside") << u"a b"_s << false;
    VTest::newRow("blank before") << u" ab"_s << false;
    // The whole text has to be one identifier. Trailing space of any kind makes it invalid, even
    // though the name before it would pass.
    VTest::newRow("line break after") << u"ab\n"_s << false;
    VTest::newRow("dot") << u"a.b"_s << false;
    VTest::newRow("slash") << u"a/b"_s << false;
    VTest::newRow("parent folder") << u"../x"_s << false;
    VTest::newRow("another keyword") << u"function"_s << false;
}

void TestZellsPositions::isValidEcmaScriptIdentifier()
{
    VFETCH(VString, identifier);
    VFETCH(bool, isValid);
    // Qualified because the test method of the same name hides the function.
    VCOMPARE(VZelLSUtils::isValidEcmaScriptIdentifier(identifier), isValid);
}

void TestZellsPositions::cmakeBuildCommand()
{
    // The program and its arguments come back separately, with each argument as an element of its
    // own.
    const auto [program, arguments] = VZelLSUtils::cmakeBuildCommand(u"helloWorldPath"_s);
    VCOMPARE(program, u"cmake"_s);
    VCOMPARE(arguments, (VStringList{u"--build"_s, u"helloWorldPath"_s, u"-t"_s,
                                     u"all_zeltyperegistrations"_s}));
    // A folder with a blank stays one argument.
    VCOMPARE(VZelLSUtils::cmakeBuildCommand(u"/my build"_s).second.at(1), u"/my build"_s);
}

void TestZellsPositions::uriConversionsKeepBytes()
{
    // The URI holds an escaped blank. Both conversions must return %20 as it is: decoding it, or
    // escaping the percent sign again, would change the bytes and fail the comparison.
    const VByteArray uri("file:///home/me/My%20Doc.zel");
    VCOMPARE(lspUriToZelUrl(uri), uri);
    VCOMPARE(zelUrlToLspUri(uri), uri);
}

VTEST_MAIN(TestZellsPositions)
