// The indenting line writer: lines re-indented as they are committed, long
// lines split after a delimiter with the rest indented as a continuation,
// trailing white space removed by whether a line ends in code, a comment or a
// string; and IndentInfo's measure of a piece of text.

#include "zeldom/vzeldomindentinglinewriter.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using TrailingSpace = LineWriterOptions::TrailingSpace;

namespace {

// Collects the writer's output in memory. The function that sink() returns captures this object by
// pointer, so the object must stay where it is and outlive the writer that calls the function.
struct Output
{
    VString text;
    VStringList pieces;
    LineWriter::SinkF sink()
    {
        // Each call adds its text to what came before, so text holds the whole output whether the
        // writer hands over full lines or parts of them.
        return [this](VStringView s) {
            text += s;
            pieces.append(s.toString());
        };
    }
};

// Writes the pieces in turn and ends the output.
VString writeThrough(const VStringList &pieces, const LineWriterOptions &options)
{
    // Declared before the writer, so it is destroyed after it and the sink's target still exists
    // while the writer is torn down.
    Output out;
    IndentingLineWriter lw(out.sink(), u"test.zel"_s, options);
    for (const VString &p : pieces)
        lw.write(p);
    // Must come before the text is read. It commits a last line that has no line end and ends it
    // with one: "}" as the last input comes out as "}\n".
    lw.eof();
    return out.text;
}

// The defaults apart from the two lengths. The minimum is how much content a line must hold before
// a break is accepted, which prevents splits that leave only a few characters on a line.
LineWriterOptions withMaxLength(int maxLineLength, int minContentLength = 10)
{
    LineWriterOptions o;
    o.maxLineLength = maxLineLength;
    o.minContentLength = minContentLength;
    return o;
}

} // namespace

class TestZelDomIndentingLineWriter : public VObject
{
    V_OBJECT(TestZelDomIndentingLineWriter, VObject)

private:
    // Each function ending in _data fills the table whose columns the function of the same name
    // fetches, so the names and types must agree between the two.
    void reindents_data();
    void reindents();
    void splits_data();
    void splits();
    void trailingSpace_data();
    void trailingSpace();
    void statusFollowsWrites();
    void indentInfo_data();
    void indentInfo();

    // Repeats the functions declared above; a test added there belongs in this list too.
    V_META_BEGIN
    V_SLOT(reindents_data)
    V_SLOT(reindents)
    V_SLOT(splits_data)
    V_SLOT(splits)
    V_SLOT(trailingSpace_data)
    V_SLOT(trailingSpace)
    V_SLOT(statusFollowsWrites)
    V_SLOT(indentInfo_data)
    V_SLOT(indentInfo)
    V_META_END
};

void TestZelDomIndentingLineWriter::reindents_data()
{
    VTest::addColumn<VString>("input");
    VTest::addColumn<bool>("useTabs");
    VTest::addColumn<VString>("expected");

    VTest::newRow("object") << u"Item {\nwidth: 3\n}"_s << false << u"Item {\n    width: 3\n}\n"_s;
    // The old indentation has no influence on the new one. The depth comes from the braces alone:
    // "text", two blocks deep, goes from 2 to 8 columns.
    VTest::newRow("wrong indentation replaced")
        << u"  Item {\n        Text {\n  text: \"a\"\n     }\n}\n"_s << false
        << u"Item {\n    Text {\n        text: \"a\"\n    }\n}\n"_s;
    // With useTabs there is one tab for each level, with no spaces mixed in.
    VTest::newRow("tabs") << u"Item {\nText {\nx: 1\n}\n}"_s << true
                          << u"Item {\n\tText {\n\t\tx: 1\n\t}\n}\n"_s;
    VTest::newRow("comment lines keep their indentation")
        << u"Item {\n/*\n      kept\n */\nx: 1\n}"_s << false
        << u"Item {\n    /*\n      kept\n */\n    x: 1\n}\n"_s;
    // A line of three spaces comes out as empty as the line before it, so no indentation is added
    // to a blank line inside a block.
    VTest::newRow("blank lines stay empty")
        << u"Item {\n\n   \nx: 1\n}"_s << false << u"Item {\n\n\n    x: 1\n}\n"_s;
}

void TestZelDomIndentingLineWriter::reindents()
{
    VFETCH(VString, input);
    VFETCH(bool, useTabs);
    VFETCH(VString, expected);
    LineWriterOptions o;
    o.formatOptions.useTabs = useTabs;
    VCOMPARE(writeThrough({input}, o), expected);
    // Written piece by piece the result is the same.
    VStringList pieces;
    // Every line and its line end go in as separate writes, so a line is incomplete at the first
    // write and committed at the second.
    for (const VString &line : input.split(u'\n'))
        pieces << line << u"\n"_s;
    // The loop adds a line end after the last part too, which the input does not have. An input of
    // three lines gives six pieces, and dropping the sixth restores the exact text.
    pieces.removeLast();
    VCOMPARE(writeThrough(pieces, o), expected);
}

void TestZelDomIndentingLineWriter::splits_data()
{
    VTest::addColumn<VStringList>("pieces");
    VTest::addColumn<int>("maxLineLength");
    VTest::addColumn<int>("minContentLength");
    VTest::addColumn<bool>("windows");
    VTest::addColumn<VString>("expected");

    // Indented, the second line takes 38 columns. Its commas end at columns 20 and 29, which is 16
    // and 25 characters of content once the 4 columns of indentation are taken off. The rows below
    // choose their limits around these numbers.
    const VString array = u"Item {\nmodel: [aaaaaaa, bbbbbbb, ccccccc]\n}\n"_s;
    VTest::newRow("after the last comma")
        << VStringList{array} << 30 << 10 << false
        << u"Item {\n    model: [aaaaaaa, bbbbbbb,\n        ccccccc]\n}\n"_s;
    // The input has plain line feeds. Both the line ends it contains and the one added by the
    // split must come out as a carriage return and line feed.
    VTest::newRow("windows line ends")
        << VStringList{array} << 30 << 10 << true
        << u"Item {\r\n    model: [aaaaaaa, bbbbbbb,\r\n        ccccccc]\r\n}\r\n"_s;
    // A limit of zero turns splitting off, and a negative one does the same in the next row;
    // neither is taken as a very short line.
    VTest::newRow("no limit") << VStringList{array} << 0 << 10 << false
                              << u"Item {\n    model: [aaaaaaa, bbbbbbb, ccccccc]\n}\n"_s;
    VTest::newRow("negative limit") << VStringList{array} << -1 << 10 << false
                                    << u"Item {\n    model: [aaaaaaa, bbbbbbb, ccccccc]\n}\n"_s;
    // The first comma, after 16 characters, is below the minimum of 20, but the second, after 25,
    // is accepted.
    VTest::newRow("comma too early")
        << VStringList{array} << 30 << 20 << false
        << u"Item {\n    model: [aaaaaaa, bbbbbbb,\n        ccccccc]\n}\n"_s;
    // Now the second comma is too early as well: 25 characters against 26. Counted with the
    // indentation it would be 29 and the line would split, so this row also fixes that the minimum
    // excludes indentation.
    VTest::newRow("no delimiter past the minimum")
        << VStringList{array} << 30 << 26 << false
        << u"Item {\n    model: [aaaaaaa, bbbbbbb, ccccccc]\n}\n"_s;
    // An operator moves to the next line, while a comma stays on the old one. The first line is
    // then exactly 30 columns, and the rest lines up with the start of the expression at column 7.
    VTest::newRow("before an operator")
        << VStringList{u"Item {\nx: aaaaaaaaaa + bbbbbbbbbb + cccccccccc\n}\n"_s} << 30 << 10
        << false << u"Item {\n    x: aaaaaaaaaa + bbbbbbbbbb\n       + cccccccccc\n}\n"_s;
    // Written in one piece, a line breaks once, after its last delimiter.
    VTest::newRow("one piece: at the last delimiter")
        << VStringList{u"Item {\nx: f(aaaaaaaa, bbbbbbbb, cccccccc, dddddddd, eeeeeeee)\n}\n"_s}
        << 30 << 10 << false
        << u"Item {\n    x: f(aaaaaaaa, bbbbbbbb, cccccccc, dddddddd,\n         eeeeeeee)\n}\n"_s;
    // Written piece by piece, it breaks at the last delimiter before the
    // limit each time the limit is passed.
    VTest::newRow("pieces: twice")
        << VStringList{u"Item {\n"_s, u"x: f("_s,    u"aaaaaaaa"_s, u", "_s,       u"bbbbbbbb"_s,
                       u", "_s,       u"cccccccc"_s, u", "_s,       u"dddddddd"_s, u", "_s,
                       u"eeeeeeee"_s, u")\n"_s,      u"}\n"_s}
        << 30 << 10 << false
        << u"Item {\n    x: f(aaaaaaaa, bbbbbbbb,\n         cccccccc, dddddddd,\n"
           u"         eeeeeeee)\n}\n"_s;
    // The third argument takes the line from 29 to 37 columns and forces a break after the second
    // comma. The continuation, aligned at column 9 behind the parenthesis, ends at column 28, so
    // no second break follows.
    VTest::newRow("written piece by piece")
        << VStringList{u"Item {\n"_s, u"x: f("_s, u"aaaaaaaa"_s, u", "_s, u"bbbbbbbb"_s, u", "_s,
                       u"cccccccc"_s, u", "_s,    u"dddddddd"_s, u")"_s,  u"\n"_s,       u"}\n"_s}
        << 30 << 10 << false
        << u"Item {\n    x: f(aaaaaaaa, bbbbbbbb,\n         cccccccc, dddddddd)\n}\n"_s;
    // A line break must not change the program or move a comment: none
    // inside a template literal (its text or its substitutions), none after
    // "async", none before a comment that ends the line.
    VTest::newRow("inside a template literal")
        << VStringList{u"Item {\nx: `aaaaaaaa${b}cccccccc${d}eeeeeeee`\n}\n"_s} << 30 << 10 << false
        << u"Item {\n    x: `aaaaaaaa${b}cccccccc${d}eeeeeeee`\n}\n"_s;
    // The limit is passed inside the second substitution, where "d" brings the line to 31 columns.
    // The writer has to know from the earlier pieces that the literal is still open.
    VTest::newRow("inside a template literal, written piece by piece")
        << VStringList{u"Item {\n"_s, u"x: `aaaaaaaa${"_s, u"b"_s,  u"}cccccccc${"_s,
                       u"d"_s,        u"}eeeeeeee`"_s,     u"\n"_s, u"}\n"_s}
        << 30 << 10 << false << u"Item {\n    x: `aaaaaaaa${b}cccccccc${d}eeeeeeee`\n}\n"_s;
    // Once the literal is closed, breaks are allowed again: the operator after it starts the
    // continuation at column 7.
    VTest::newRow("before an operator after a template literal")
        << VStringList{u"Item {\nx: `aaaa${b}cccccccc` + dddddddd\n}\n"_s} << 30 << 10 << false
        << u"Item {\n    x: `aaaa${b}cccccccc`\n       + dddddddd\n}\n"_s;
    // JavaScript reads "async" followed by a line break as an ordinary name, so the keyword and
    // what follows it must share a line.
    VTest::newRow("after async") << VStringList{u"Item {\n"_s, u"x: async *"_s,
                                                u"gggggggggggggggggggggggg"_s, u"\n"_s, u"}\n"_s}
                                 << 30 << 10 << false
                                 << u"Item {\n    x: async *gggggggggggggggggggggggg\n}\n"_s;
    // The comma comes after 14 characters, past the minimum of 10, and the line is too long. A
    // break there would still move the note to a line of its own, away from the code it describes.
    VTest::newRow("before a comment that ends the line")
        << VStringList{u"Item {\nx: aaaaaaaaaa, // a trailing note\n}\n"_s} << 30 << 10 << false
        << u"Item {\n    x: aaaaaaaaaa, // a trailing note\n}\n"_s;
    // The limit is a goal and not a guarantee: without a usable delimiter the line is written at
    // its full length.
    VTest::newRow("one long name")
        << VStringList{u"Item {\nx: aVeryLongNameWithoutAnyDelimiterInIt\n}\n"_s} << 20 << 10
        << false << u"Item {\n    x: aVeryLongNameWithoutAnyDelimiterInIt\n}\n"_s;
    // A minimum of 0 accepts a break after the two characters "x:". The continuation is still
    // longer than 20 columns and begins with the same operator, so splitting has to stop there
    // instead of repeating.
    VTest::newRow("small minimum content")
        << VStringList{u"Item {\nx: + aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n}\n"_s} << 20 << 0 << false
        << u"Item {\n    x:\n        + aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n}\n"_s;
}

void TestZelDomIndentingLineWriter::splits()
{
    VFETCH(VStringList, pieces);
    VFETCH(int, maxLineLength);
    VFETCH(int, minContentLength);
    VFETCH(bool, windows);
    VFETCH(VString, expected);
    LineWriterOptions o = withMaxLength(maxLineLength, minContentLength);
    // The other rows keep the default line ends and expect plain line feeds.
    if (windows)
        o.lineEndings = LineWriterOptions::LineEndings::Windows;
    VCOMPARE(writeThrough(pieces, o), expected);
}

void TestZelDomIndentingLineWriter::trailingSpace_data()
{
    VTest::addColumn<VString>("input");
    VTest::addColumn<int>("code");
    VTest::addColumn<int>("comment");
    VTest::addColumn<int>("string");
    VTest::addColumn<VString>("expected");

    // Held as int to match the columns; trailingSpace() casts them back to the enumeration.
    const int keep = int(TrailingSpace::Preserve);
    const int cut = int(TrailingSpace::Remove);
    const VString inComment = u"/*\n   \n*/\n"_s;
    // In each row the setting under test has one value and the other two have the opposite, so a
    // line judged by the wrong setting gives a wrong result. Here only the comment setting keeps
    // the three spaces.
    VTest::newRow("blank line in a comment kept")
        << inComment << cut << keep << cut << u"/*\n   \n*/\n"_s;
    VTest::newRow("blank line in a comment cut")
        << inComment << keep << cut << keep << u"/*\n\n*/\n"_s;
    // The line starts as code and ends in a comment. The end decides, so the comment setting
    // applies.
    const VString lineComment = u"Item {\nx: 1 // note   \n}\n"_s;
    VTest::newRow("line comment kept")
        << lineComment << cut << keep << cut << u"Item {\n    x: 1 // note   \n}\n"_s;
    VTest::newRow("line comment cut")
        << lineComment << keep << cut << keep << u"Item {\n    x: 1 // note\n}\n"_s;
    const VString code = u"Item {   \nx: 1  \n}\n"_s;
    VTest::newRow("code cut") << code << cut << keep << keep << u"Item {\n    x: 1\n}\n"_s;
    VTest::newRow("code kept") << code << keep << cut << cut << u"Item {   \n    x: 1  \n}\n"_s;
    // The first three lines of the literal end inside it and follow the string setting. The last
    // one ends after the closing backquote and follows the code setting. Lines that start inside
    // the literal also keep their indentation, since it is part of the value.
    const VString tmpl = u"Item {\ntext: `a  \n  b  \n \n  c`  \n}\n"_s;
    VTest::newRow("template kept")
        << tmpl << cut << cut << keep << u"Item {\n    text: `a  \n  b  \n \n  c`\n}\n"_s;
    // Cutting here changes the value of the string, while the two spaces after the backquote stay
    // because code is set to keep them.
    VTest::newRow("template cut") << tmpl << keep << keep << cut
                                  << u"Item {\n    text: `a\n  b\n\n  c`  \n}\n"_s;
}

void TestZelDomIndentingLineWriter::trailingSpace()
{
    VFETCH(VString, input);
    VFETCH(int, code);
    VFETCH(int, comment);
    VFETCH(int, string);
    VFETCH(VString, expected);
    LineWriterOptions o;
    o.codeTrailingSpace = TrailingSpace(code);
    o.commentTrailingSpace = TrailingSpace(comment);
    o.stringTrailingSpace = TrailingSpace(string);
    VCOMPARE(writeThrough({input}, o), expected);
}

void TestZelDomIndentingLineWriter::statusFollowsWrites()
{
    // Text added after the status was computed for a shorter line counts:
    // the line is judged as it is when it is committed.
    Output out;
    IndentingLineWriter lw(out.sink(), u"test.zel"_s, withMaxLength(12));
    lw.write(u"Item {\n"_s);
    // These 13 characters exceed the limit of 12 before the line is complete, so a status is
    // computed for a line without its brace.
    lw.write(u"Rectangle1234"_s); // passes the limit: re-indented, nothing to split
    // If the earlier status were reused at the commit, this brace would be missed and "x: 1" would
    // not be indented one level deeper.
    lw.write(u" {"_s);
    lw.write(u"\n"_s);
    lw.write(u"x: 1\n}\n}\n"_s);
    lw.eof();
    VCOMPARE(out.text, u"Item {\n    Rectangle1234 {\n        x: 1\n    }\n}\n"_s);
    // Both blocks are closed by now, so the writer's state must be back at the top level.
    VCOMPARE(FormatTextStatus::stateToString(lw.preCachedStatus().state().type), u"TopmostIntro"_s);
}

void TestZelDomIndentingLineWriter::indentInfo_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("initialColumn");
    VTest::addColumn<int>("newlines");
    VTest::addColumn<VString>("trailing");
    VTest::addColumn<int>("column");

    // The pair counts as one line break, not two.
    VTest::newRow("carriage return and line feed") << u"x\r\n  "_s << 0 << 1 << u"  "_s << 2;
    // A tab goes to the next multiple of the tab size of 4, so from column 2 it adds two columns.
    VTest::newRow("tab from column 2") << u"\t"_s << 2 << 0 << u"\t"_s << 4;
    // The next multiple of 4 after -1 is 0. Plain integer division rounds -1 / 4 to 0 and would
    // lead to 4 instead.
    VTest::newRow("tab from a negative column") << u"\t"_s << -1 << 0 << u"\t"_s << 0;
    VTest::newRow("lone carriage return") << u"a\rbc"_s << 0 << 1 << u"bc"_s << 2;
    // The initial column of 3 has no effect once there is a line break: after the last of the
    // three breaks the text is empty and the column is 0.
    VTest::newRow("carriage return at the end") << u"ab\n\ncd\r"_s << 3 << 3 << u""_s << 0;
    // Without a line break the text continues the current line: 3 + 2 = 5.
    VTest::newRow("no line break") << u"ab"_s << 3 << 0 << u"ab"_s << 5;
    // The middle character takes two UTF-16 units but one column, so the four units measure 3.
    VTest::newRow("character outside the basic plane")
        << VString(u"a\U0001F600b"_s) << 0 << 0 << VString(u"a\U0001F600b"_s) << 3;
}

void TestZelDomIndentingLineWriter::indentInfo()
{
    VFETCH(VString, text);
    VFETCH(int, initialColumn);
    VFETCH(int, newlines);
    VFETCH(VString, trailing);
    VFETCH(int, column);
    const IndentInfo info(text, 4, initialColumn);
    VCOMPARE(info.nNewlines, newlines);
    VCOMPARE(info.trailingString.toString(), trailing);
    VCOMPARE(info.column, column);
    VCOMPARE(info.string.toString(), text);
}

VTEST_MAIN(TestZelDomIndentingLineWriter)
