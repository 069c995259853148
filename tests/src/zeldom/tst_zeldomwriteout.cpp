// Writing items out: the line writer and the out writer that source text goes
// through, the file writer that replaces files safely, and the item's dump
// and write-out entry points (sinks, strings, files, checks).

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A document whose write-out is a fixed text. It may carry annotations (the
// field "annotations", an item whose index sub-items are the annotations),
// and then serves also as that list.
class TextFile : public ZelFile
{
public:
    explicit TextFile(const VString &text = VString()) : m_text(text) {}
    void writeOut(const DomItem &, OutWriter &ow) const override { ow.lineWriter.write(m_text); }
    // The copy is shallow: it shares the annotation list and the listed files with the original
    // through their shared pointers.
    std::shared_ptr<OwningItem> doCopy(const DomItem &) const override
    {
        return std::make_shared<TextFile>(*this);
    }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor v) const override
    {
        // Without annotations the visitor is not called for the field at all, so the field does
        // not show up as an empty item. When the visitor returns false the walk ends at once and
        // passes that false on.
        if (annotations &&
            !v(PathEls::Field(u"annotations"), [this, &self]() { return self.copy(annotations); }))
            return false;
        for (vint64 i = 0; i < vint64(items.size()); ++i) {
            const std::shared_ptr<TextFile> &a = items[i];
            if (!v(PathEls::Index(i), [&self, &a]() { return self.copy(a); }))
                return false;
        }
        return true;
    }
    void annotate(const std::shared_ptr<TextFile> &a)
    {
        // The list is made on the first annotation, so a plain file keeps a null pointer, which
        // iterateDirectSubpaths takes as having no such field. The list is itself a TextFile with
        // an empty text, used only for its `items`.
        if (!annotations)
            annotations = std::make_shared<TextFile>();
        annotations->items.append(a);
    }

    std::shared_ptr<TextFile> annotations;
    VList<std::shared_ptr<TextFile>> items;

private:
    VString m_text;
};

DomItem fileItem(const std::shared_ptr<TextFile> &f)
{
    // Copying into an empty item gives an item without a top, so the file lies in no environment.
    // Tests that write such a file must switch the reparse checks off, and rejectedWriteOuts
    // relies on them failing.
    return DomItem().copy(f);
}

// An element outside any file whose write-out is a fixed text.
class TextExpression : public ScriptExpression
{
public:
    explicit TextExpression(const VString &text) : m_text(text) {}
    void writeOut(const DomItem &, OutWriter &ow) const override { ow.lineWriter.write(m_text); }

private:
    VString m_text;
};

DomItem constant(const VCborValue &v)
{
    return DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path(), v));
}

// Reads in binary mode, so line ends come back byte for byte. A file that cannot be opened reads
// as an empty string; where absence matters the tests use exists or filesIn.
std::string readFile(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const VString &path, const std::string &content)
{
    // Truncating rewrites the existing file in place: it stays the same file with new content.
    // fileWriterRefusesAChangedTarget needs this to tell an edit in place from a replacement by
    // rename.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
}

bool exists(const VString &path)
{
    return std::filesystem::exists(path.toStdString());
}

// The names of the files in the folder, sorted.
VStringList filesIn(const VString &dir)
{
    VStringList res;
    for (const auto &e : std::filesystem::directory_iterator(dir.toStdString()))
        res.append(VString::fromStdString(e.path().filename().string()));
    // The order of a directory iterator is unspecified, so the names are sorted to compare them
    // with fixed lists. '1' sorts before '~', so "t.txt1~" comes before "t.txt~". Folders directly
    // inside are listed too, but not what they hold.
    res.sort();
    return res;
}

// The permission and set-id bits of the file at `path`, -1 when there is
// none.
int modeOf(const VString &path)
{
    struct stat st;
    return ::stat(path.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Writes `text` to `target` through `fw`, keeping `backups` backups.
FileWriter::Status writeWith(FileWriter &fw, const VString &target, const std::string &text,
                             int backups)
{
    return fw.write(
        target,
        [&text](VTextStream &ts) {
            FileWriter::writeToStream(ts, VString::fromStdString(text));
            // The callback's result tells the file writer whether the text went out whole.
            // Returning the result of the flush turns a failed flush into a failed write instead
            // of a replaced target.
            return FileWriter::flushStream(ts);
        },
        backups);
}

// Everything the line writer's sinks receive.
struct Capture
{
    VString text;
    // The sink keeps a pointer to this object, so the Capture must stay where it is for as long as
    // a line writer uses it. The tests declare it before the line writer, which is therefore
    // destroyed first.
    LineWriter::SinkF sink()
    {
        return [this](VStringView s) { text += s; };
    }
};

} // namespace

// Checks the writing of text from the innermost layer outwards: first the line writer, then the
// out writer on top of it, the file writer, and last the item's own entry points that join them. A
// slot whose name ends in _data fills the table of rows for the slot named before that ending. The
// class has no fields, so each test builds what it needs; the process's file-creation mask and
// file size limit are changed in two tests and put back before results are compared.
class TestZelDomWriteOut : public VObject
{
    V_OBJECT(TestZelDomWriteOut, VObject)

private:
    void lineEndsAndTrailingSpace_data();
    void lineEndsAndTrailingSpace();
    void ensureOperations();
    void columns_data();
    void columns();
    void columnAfterWrites_data();
    void columnAfterWrites();
    void onlyWhitespace_data();
    void onlyWhitespace();
    void lineIndent();
    void lineIndentOfLines_data();
    void lineIndentOfLines();
    void callbacksNewestFirst();
    void callbacksOnBlankLines_data();
    void callbacksOnBlankLines();
    void outWriterRegions_data();
    void outWriterRegions();
    void outWriterIndentAndRecord();
    void fileWriterBackups_data();
    void fileWriterBackups();
    void fileWriterUnchanged();
    void fileWriterFailures();
    void fileWriterKeepsTextWhenRenameFails();
    void fileWriterTempFileIsPrivate_data();
    void fileWriterTempFileIsPrivate();
    void fileWriterKeepsSetIdBits_data();
    void fileWriterKeepsSetIdBits();
    void fileWriterKilledAtEachStep_data();
    void fileWriterKilledAtEachStep();
    void fileWriterRefusesAChangedTarget_data();
    void fileWriterRefusesAChangedTarget();
    void dumpToSinkAndString();
    void dumpPtr();
    void dumpToFile_data();
    void dumpToFile();
    void dumpToMissingFolder();
    void dumpWriteFailureKeepsFile();
    void writeOutToFile();
    void writeOutWithMaxLineLength();
    void rejectedWriteOuts_data();
    void rejectedWriteOuts();
    void writeOutForFileWithoutFile();
    void checksOutsideReparse();
    void reparseChecks();
    void annotationsBeforeItem();
    void fromCode();

    V_META_BEGIN
    V_SLOT(lineEndsAndTrailingSpace_data)
    V_SLOT(lineEndsAndTrailingSpace)
    V_SLOT(ensureOperations)
    V_SLOT(columns_data)
    V_SLOT(columns)
    V_SLOT(columnAfterWrites_data)
    V_SLOT(columnAfterWrites)
    V_SLOT(onlyWhitespace_data)
    V_SLOT(onlyWhitespace)
    V_SLOT(lineIndent)
    V_SLOT(lineIndentOfLines_data)
    V_SLOT(lineIndentOfLines)
    V_SLOT(callbacksNewestFirst)
    V_SLOT(callbacksOnBlankLines_data)
    V_SLOT(callbacksOnBlankLines)
    V_SLOT(outWriterRegions_data)
    V_SLOT(outWriterRegions)
    V_SLOT(outWriterIndentAndRecord)
    V_SLOT(fileWriterBackups_data)
    V_SLOT(fileWriterBackups)
    V_SLOT(fileWriterUnchanged)
    V_SLOT(fileWriterFailures)
    V_SLOT(fileWriterKeepsTextWhenRenameFails)
    V_SLOT(fileWriterTempFileIsPrivate_data)
    V_SLOT(fileWriterTempFileIsPrivate)
    V_SLOT(fileWriterKeepsSetIdBits_data)
    V_SLOT(fileWriterKeepsSetIdBits)
    V_SLOT(fileWriterKilledAtEachStep_data)
    V_SLOT(fileWriterKilledAtEachStep)
    V_SLOT(fileWriterRefusesAChangedTarget_data)
    V_SLOT(fileWriterRefusesAChangedTarget)
    V_SLOT(dumpToSinkAndString)
    V_SLOT(dumpPtr)
    V_SLOT(dumpToFile_data)
    V_SLOT(dumpToFile)
    V_SLOT(dumpToMissingFolder)
    V_SLOT(dumpWriteFailureKeepsFile)
    V_SLOT(writeOutToFile)
    V_SLOT(writeOutWithMaxLineLength)
    V_SLOT(rejectedWriteOuts_data)
    V_SLOT(rejectedWriteOuts)
    V_SLOT(writeOutForFileWithoutFile)
    V_SLOT(checksOutsideReparse)
    V_SLOT(reparseChecks)
    V_SLOT(annotationsBeforeItem)
    V_SLOT(fromCode)
    V_META_END
};

void TestZelDomWriteOut::lineEndsAndTrailingSpace_data()
{
    // The numbers are cast to LineWriterOptions::LineEndings in the test: 0 gives "\n", 1 gives
    // "\r\n" and 2 gives "\r". Each kind of line break in the input becomes the chosen one.
    VTest::addColumn<int>("lineEndings");
    VTest::addColumn<bool>("keepTrailing");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("output");

    VTest::newRow("unix") << 0 << false << u"a\r\nb"_s << u"a\nb\n"_s;
    VTest::newRow("windows") << 1 << false << u"a\r\nb"_s << u"a\r\nb\r\n"_s;
    VTest::newRow("old mac") << 2 << false << u"a\nb\rc"_s << u"a\rb\rc\r"_s;
    VTest::newRow("trailing removed") << 0 << false << u"x  \n\ty\t"_s << u"x\n\ty\n"_s;
    VTest::newRow("trailing kept") << 0 << true << u"x  \ny "_s << u"x  \ny \n"_s;
    // A text that already ends in a line break gets no second one from eof, while "a\r\nb" above
    // gets its missing last one. Empty input stays empty: no line end is made up for it.
    VTest::newRow("ends in line break") << 0 << false << u"x\n"_s << u"x\n"_s;
    VTest::newRow("blank lines kept") << 0 << false << u"x\n\n\ny"_s << u"x\n\n\ny\n"_s;
    VTest::newRow("nothing") << 0 << false << VString() << VString();
}

void TestZelDomWriteOut::lineEndsAndTrailingSpace()
{
    VFETCH(int, lineEndings);
    VFETCH(bool, keepTrailing);
    VFETCH(VString, input);
    VFETCH(VString, output);
    LineWriterOptions o;
    o.lineEndings = LineWriterOptions::LineEndings(lineEndings);
    // Only Preserve is set here; the rows without it show that the default options remove spaces
    // and tabs at the end of a line.
    if (keepTrailing)
        o.codeTrailingSpace = LineWriterOptions::TrailingSpace::Preserve;
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, o);
    // The last line has no line break yet and waits in the line writer. Without eof it would stay
    // in currentLine and the sink would not receive it.
    lw.write(input).eof();
    VCOMPARE(c.text, output);
    VCOMPARE(lw.currentLine(), VString());
}

void TestZelDomWriteOut::ensureOperations()
{
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    lw.ensureNewline(2).ensureSemicolon().ensureSpace();
    VCOMPARE(lw.addedCount(), 0); // nothing at the very start
    // Two line breaks after "x" end its line and leave one blank line. The operations add only
    // what is missing, so asking for 2 and then 1 again below adds nothing.
    lw.write(u"x").ensureNewline(2);
    VCOMPARE(c.text, u"x\n\n"_s);
    lw.ensureNewline(2).ensureNewline(1);
    VCOMPARE(c.text, u"x\n\n"_s); // still exactly one blank line
    // "a;" already has its semicolon and gets none, "b" gets one, the first ensureSpace adds a
    // space and the second finds it there. The result waits in the current line, not yet in the
    // sink.
    lw.write(u"a;").ensureSemicolon().write(u"b").ensureSemicolon().ensureSpace().ensureSpace();
    VCOMPARE(lw.currentLine(), u"a;b; "_s);
    // A count of zero or less asks for nothing, so the line is neither ended nor changed.
    lw.ensureNewline(0).ensureNewline(-3);
    VCOMPARE(lw.currentLine(), u"a;b; "_s);
    lw.eof();
    VCOMPARE(c.text, u"x\n\na;b;\n"_s);
    // Line numbers start at 0, so three finished lines give 3. The committed offset counts what
    // the sink received, line ends included: "x\n\na;b;\n" has 8 units.
    VCOMPARE(lw.lineNumber(), 3);
    VCOMPARE(lw.committedOffset(), int(c.text.size()));
}

void TestZelDomWriteOut::columns_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("tabSize");
    VTest::addColumn<int>("start");
    VTest::addColumn<int>("column");

    VTest::newRow("plain") << u"abc"_s << 4 << 0 << 3;
    // Columns start at 0, and a tab moves to the next multiple of the tab size: "a" ends at 1, the
    // tab goes to 4 and "b" ends at 5.
    VTest::newRow("tab stop") << u"a\tb"_s << 4 << 0 << 5;
    VTest::newRow("tab from 2") << u"\t"_s << 4 << 2 << 4;
    // A tab that starts on a tab stop still moves a whole stop on, here from 4 to 8.
    VTest::newRow("tab on a stop") << u"\t"_s << 4 << 4 << 8;
    VTest::newRow("tab size 8") << u"ab\t"_s << 8 << 0 << 8;
    // The line feed drops the start column: 7 plays no part, and only "de" counts.
    VTest::newRow("line feed resets") << u"abc\nde"_s << 4 << 7 << 2;
    // "\r\n" and a lone "\r" each start a new line, so only "c" is counted in this row and the
    // next.
    VTest::newRow("crlf") << u"ab\r\nc"_s << 4 << 0 << 1;
    VTest::newRow("lone cr") << u"ab\rc"_s << 4 << 0 << 1;
    // The two UTF-16 units of a surrogate pair count as one column, so "a" and one such character
    // give 2, not 3.
    VTest::newRow("surrogate pair") << VString::fromUtf8("a\xF0\x9F\x98\x80") << 4 << 0 << 2;
    // A negative start is not raised to 0 first. From -1 the next tab stop is 0 and "x" ends at 1;
    // starting from 0 would give 4 and then 5.
    VTest::newRow("negative start") << u"\tx"_s << 4 << -1 << 1;
    // Long runs are counted in blocks: what ends a block must still count.
    VTest::newRow("tab after a long run") << u"abcdefgh\tx"_s << 4 << 0 << 13;
    // The start column is 3 and seven letters bring it to 10, but the line feed clears both, which
    // leaves the 2 of "xy".
    VTest::newRow("line feed after a long run") << u"abcdefg\nxy"_s << 4 << 3 << 2;
    VTest::newRow("crlf after a long run") << u"abcdefgh\r\nxyz"_s << 4 << 0 << 3;
    VTest::newRow("surrogate pair after a long run")
        << VString::fromUtf8("abcdefg\xF0\x9F\x98\x80z") << 4 << 0 << 9;
    // A vertical tab is neither a tab stop nor a line break here. It counts as one column: 3 + 1 +
    // 5 = 9.
    VTest::newRow("control character in a run") << u"abc\vdefgh"_s << 4 << 0 << 9;
    // These 16-bit units have their top bit set, so a signed comparison would take them for
    // negative numbers. Each is one column: 2 + 2 + 4 = 8. The literal is split before "cdef"
    // because those letters are hex digits and would otherwise join the escape before them.
    VTest::newRow("text above U+7FFF") << VString::fromUtf8("ab\xE8\xAA\x9E\xE8\xAA\x9E"
                                                            "cdef")
                                       << 4 << 0 << 8;
}

void TestZelDomWriteOut::columns()
{
    VFETCH(VString, text);
    VFETCH(int, tabSize);
    VFETCH(int, start);
    VFETCH(int, column);
    // The table lists the tab size before the start column, but the call takes the start first;
    // swapping the two ints would still compile.
    VCOMPARE(LineWriter::columnAfter(text, start, tabSize), column);
}

void TestZelDomWriteOut::columnAfterWrites_data()
{
    VTest::addColumn<VStringList>("before");
    VTest::addColumn<int>("commitUntil");
    VTest::addColumn<VStringList>("after");
    VTest::addColumn<int>("column");

    // Pieces written in turn, then (commitUntil >= 0) the first units of the
    // line committed without a line end, then more pieces: the column is
    // that of the whole line from where it started (tab size 4).
    VTest::newRow("pieces add up") << VStringList{u"ab"_s, u"\tc"_s} << -1 << VStringList() << 5;
    // The tab comes as a piece of its own and must count from the column the earlier pieces
    // reached: "abc" and "d" give 4, from where the tab goes to 8.
    VTest::newRow("tab after pieces")
        << VStringList{u"abc"_s, u"d"_s, u"\t"_s} << -1 << VStringList() << 8;
    VTest::newRow("line feed starts again")
        << VStringList{u"abcdef"_s, u"g\nde"_s} << -1 << VStringList() << 2;
    // Committing the first two units leaves "cdef" as the current line, yet the column stays 6,
    // not 4, since the committed part still stands before it on the same line.
    VTest::newRow("partial commit keeps the column")
        << VStringList{u"abcdef"_s} << 2 << VStringList() << 6;
    VTest::newRow("tab after a partial commit")
        << VStringList{u"ab"_s} << 1 << VStringList{u"\t"_s} << 4;
    // The commit empties the current line but does not end it. The next piece starts from column
    // 3: the tab goes to 4 and "x" ends at 5.
    VTest::newRow("whole line committed")
        << VStringList{u"abc"_s} << 3 << VStringList{u"\tx"_s} << 5;
    // The halves of a surrogate pair arrive in different pieces and must still count as one
    // column: "a" is 1, the pair 2 and "b" 3. Counting each piece by itself would give 4.
    VTest::newRow("surrogate pair over two pieces")
        << VStringList{VString(VChar(u'a')) + VChar(char16_t(0xD83D)),
                       VString(VChar(char16_t(0xDE00))) + VChar(u'b')}
        << -1 << VStringList() << 3;
    VTest::newRow("nothing written") << VStringList() << -1 << VStringList() << 0;
}

void TestZelDomWriteOut::columnAfterWrites()
{
    VFETCH(VStringList, before);
    VFETCH(int, commitUntil);
    VFETCH(VStringList, after);
    VFETCH(int, column);
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    for (const VString &piece : before)
        lw.write(piece);
    // A value of -1 skips the commit. The empty first argument is the line end to write, so the
    // units go out while the line goes on.
    if (commitUntil >= 0)
        lw.commitLine(VString(), LineWriter::TextAddType::Normal, commitUntil);
    for (const VString &piece : after)
        lw.write(piece);
    VCOMPARE(lw.currentColumn(), column);
    // Asked again, and for the whole line by index: the same column.
    VCOMPARE(lw.currentColumn(), column);
    // The whole line by index must include the part already committed too, as in the row where
    // nothing is left of the current line and the index is 0 before the next piece.
    VCOMPARE(lw.column(lw.currentLine().size()), column);
}

void TestZelDomWriteOut::onlyWhitespace_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("whitespace");

    VTest::newRow("empty") << VString() << true;
    VTest::newRow("spaces") << u"        "_s << true;
    VTest::newRow("tabs and line ends") << u"\t \n\r\v\f"_s << true;
    // White space is meant in the Unicode sense: U+00A0 and U+3000 count as well as the ASCII
    // characters.
    VTest::newRow("no-break and ideographic spaces")
        << VString::fromUtf8("\xC2\xA0 \xE3\x80\x80") << true;
    // The rows with text put the one character that matters after, before and between runs of
    // spaces, so looking only at the start or only at the end of the text does not pass them all.
    VTest::newRow("code after indentation") << u"        x"_s << false;
    VTest::newRow("code before trailing space") << u"x   "_s << false;
    VTest::newRow("code between spaces") << u"      ;      "_s << false;
    VTest::newRow("a letter above ASCII between spaces")
        << VString::fromUtf8("   \xC3\xA9   ") << false;
    // U+0001 lies below the space character but is not white space, so testing for "at most a
    // space" would be wrong.
    VTest::newRow("a control character") << u"  \x01  "_s << false;
}

void TestZelDomWriteOut::onlyWhitespace()
{
    VFETCH(VString, text);
    VFETCH(bool, whitespace);
    VCOMPARE(isOnlyWhitespace(text), whitespace);
}

void TestZelDomWriteOut::lineIndent()
{
    LineWriterOptions o;
    o.formatOptions.useTabs = true;
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, o);
    lw.write(u"   x");
    // The three spaces are replaced, not added to: 6 columns are one tab of 4 and two spaces, and
    // "x" ends at column 7.
    lw.setLineIndent(6);
    VCOMPARE(lw.currentLine(), u"\t  x"_s);
    VCOMPARE(lw.currentColumn(), 7);
    // A negative indentation leaves the line as it is, while 0 below removes the white space
    // before the text.
    lw.setLineIndent(-1);
    VCOMPARE(lw.currentLine(), u"\t  x"_s);
    lw.setLineIndent(0);
    VCOMPARE(lw.currentLine(), u"x"_s);
    VCOMPARE(lw.currentColumn(), 1);
}

void TestZelDomWriteOut::lineIndentOfLines_data()
{
    VTest::addColumn<VString>("line");
    VTest::addColumn<bool>("useTabs");
    VTest::addColumn<int>("indent");
    VTest::addColumn<VString>("expected");
    VTest::addColumn<int>("column");
    // With tabs (of 4 columns) the indentation is indent / 4 tabs and the
    // rest in spaces; without, indent spaces. It replaces the white space the
    // line starts with.
    VTest::newRow("empty, none") << VString() << false << 0 << VString() << 0;
    VTest::newRow("empty, spaces") << VString() << false << 6 << u"      "_s << 6;
    VTest::newRow("empty, tabs") << VString() << true << 6 << u"\t  "_s << 6;
    VTest::newRow("empty, tabs only") << VString() << true << 8 << u"\t\t"_s << 8;
    // 150 spaces cannot come from a short fixed run in one go, so this row checks that longer
    // indentations are filled up to the exact count.
    VTest::newRow("empty, longer than a run")
        << VString() << false << 150 << VString(150, VChar(u' ')) << 150;
    // A line of white space alone is all indentation, so it can shrink to the new width or, with
    // 0, to nothing.
    VTest::newRow("blank, narrower") << u"    "_s << false << 2 << u"  "_s << 2;
    VTest::newRow("blank, none") << u"  \t"_s << false << 0 << VString() << 0;
    VTest::newRow("text, wider") << u"  x"_s << false << 4 << u"    x"_s << 5;
    // 5 columns are one tab and one space, which is what the line already starts with, so it comes
    // out equal; "x" then ends at column 6.
    VTest::newRow("text, same") << u"\t x"_s << true << 5 << u"\t x"_s << 6;
}

void TestZelDomWriteOut::lineIndentOfLines()
{
    VFETCH(VString, line);
    VFETCH(bool, useTabs);
    VFETCH(int, indent);
    VFETCH(VString, expected);
    VFETCH(int, column);
    LineWriterOptions o;
    o.formatOptions.useTabs = useTabs;
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, o);
    lw.write(line);
    lw.setLineIndent(indent);
    VCOMPARE(lw.currentLine(), expected);
    // The indentation changes in a line that has been written already, so the column has to be
    // that of the changed line and not the one counted while writing.
    VCOMPARE(lw.currentColumn(), column);
}

void TestZelDomWriteOut::callbacksNewestFirst()
{
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    VStringList calls;
    // A callback stays registered while it returns true; one that returns false, like the next, is
    // dropped after that call. The type is recorded as its number: 0 for Normal, 1 for Spacing and
    // 2 for LineEnd.
    const int first = lw.addTextAddCallback([&calls](LineWriter &, LineWriter::TextAddType t) {
        calls.append(u"first"_s + VString::number(int(t)));
        return true;
    });
    const int once = lw.addTextAddCallback([&calls](LineWriter &, LineWriter::TextAddType t) {
        calls.append(u"once"_s + VString::number(int(t)));
        return false;
    });
    // Even a null callback takes an id. Ids count up from 1 in the order of registration, and
    // writing text with it registered must not try to call it.
    const int none = lw.addTextAddCallback(nullptr);
    VCOMPARE(first, 1);
    VCOMPARE(once, 2);
    VCOMPARE(none, 3);
    lw.write(u"  "); // whitespace only: no callback
    VVERIFY(calls.isEmpty());
    lw.write(u"a\nb", LineWriter::TextAddType::Spacing);
    // "a\n" and "b" are written as pieces of type Normal; the line end of
    // "a" is reported as LineEnd.
    VCOMPARE(calls, VStringList({u"once0"_s, u"first0"_s, u"first2"_s, u"first0"_s}));

    // The autospacer puts blank lines before the next text and keeps the
    // indentation of a whitespace-only line.
    lw.write(u"\n    ");
    // The last line end already gives one of the two line breaks, so one blank line is added
    // between "b" and "c". The four spaces written before are kept in front of "c".
    lw.addNewlinesAutospacerCallback(2);
    lw.write(u"c");
    // "d" follows "c" without a blank line: the autospacer acts for one text and is then gone.
    lw.write(u"\nd").eof();
    VCOMPARE(c.text, u"  a\nb\n\n    c\nd\n"_s);

    // A callback may remove itself and older ones while it runs: it runs to
    // its end with what it holds, and the removed ones are not called again.
    VStringList seen;
    const int older = lw.addTextAddCallback([&seen](LineWriter &, LineWriter::TextAddType) {
        seen.append(u"older"_s);
        return true;
    });
    // The id is known only after the callback is registered, so the lambda reads it through a
    // reference to a variable declared before it.
    int self = 0;
    const VString tag = u"self"_s;
    self = lw.addTextAddCallback(
        [&lw, &self, older, &seen, tag](LineWriter &, LineWriter::TextAddType) {
            // The callback reads `tag`, which it holds by value, after removing itself. Were its
            // captures destroyed on removal, that read would use a dead string. As the newest it
            // runs before `older`, so `older` is gone before its turn, and writing "f" calls
            // neither of them.
            const bool removed = lw.removeTextAddCallback(self) && lw.removeTextAddCallback(older);
            seen.append(tag + (removed ? u" removed both"_s : u" failed"_s));
            return true;
        });
    lw.write(u"e");
    lw.write(u"f");
    VCOMPARE(seen, VStringList{u"self removed both"_s});
    // An id that is no longer registered gives false, so a second removal does no harm and can be
    // told from the first.
    VVERIFY(!lw.removeTextAddCallback(self));
}

void TestZelDomWriteOut::callbacksOnBlankLines_data()
{
    VTest::addColumn<VString>("before");
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("spacing");
    // The line each call of a callback filtered to Normal text on blank
    // lines saw, and the types an unfiltered one was called with.
    VTest::addColumn<VStringList>("filteredSaw");
    VTest::addColumn<VStringList>("allTypes");

    VTest::newRow("empty line") << VString() << u"a"_s << false << VStringList{u"[]"_s}
                                << VStringList{u"0"_s};
    // The callback sees the line as it is before the new text goes in: the four spaces, but not
    // yet the "a". That lets it put something before the text.
    VTest::newRow("indented line")
        << u"    "_s << u"a"_s << false << VStringList{u"[    ]"_s} << VStringList{u"0"_s};
    VTest::newRow("after text") << u"x"_s << u"a"_s << false << VStringList()
                                << VStringList{u"0"_s};
    // A text without a line break keeps its type, so Spacing is reported as 1, and the filter for
    // Normal text turns it away even on a blank line.
    VTest::newRow("spacing text") << VString() << u"a"_s << true << VStringList()
                                  << VStringList{u"1"_s};
    // White space alone calls no callback, filtered or not.
    VTest::newRow("white space") << VString() << u"  "_s << false << VStringList() << VStringList();
    VTest::newRow("line end") << u"x"_s << u"\n"_s << false << VStringList() << VStringList{u"2"_s};
    // The pieces "\n" and "a": the line end, then text on the new line.
    VTest::newRow("text on the next line")
        << u"x"_s << u"\na"_s << false << VStringList{u"[]"_s} << VStringList{u"2"_s, u"0"_s};
}

void TestZelDomWriteOut::callbacksOnBlankLines()
{
    VFETCH(VString, before);
    VFETCH(VString, text);
    VFETCH(bool, spacing);
    VFETCH(VStringList, filteredSaw);
    VFETCH(VStringList, allTypes);

    const LineWriter::TextAddType type =
        spacing ? LineWriter::TextAddType::Spacing : LineWriter::TextAddType::Normal;
    // The filtered callback alone, then with an unfiltered one added after
    // it (which runs first).
    for (const bool alone : {true, false}) {
        // Each pass gets its own writer, because callbacks and the text already written would
        // otherwise carry over from the first pass into the second.
        Capture c;
        LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
        lw.write(before);
        VStringList saw;
        VStringList types;
        lw.addTextAddCallback(
            [&saw](LineWriter &w, LineWriter::TextAddType) {
                saw.append(u"["_s + w.currentLine() + u"]"_s);
                return true;
            },
            LineWriter::CallbackFilter::NormalOnBlankLine);
        // What the filtered callback sees must not depend on its company: with a second one that
        // wants each text, the first must still be passed over for text that its filter excludes.
        if (!alone) {
            lw.addTextAddCallback([&types](LineWriter &, LineWriter::TextAddType t) {
                types.append(VString::number(int(t)));
                return true;
            });
        }
        lw.write(text, type);
        VCOMPARE(saw, filteredSaw);
        VCOMPARE(types, alone ? VStringList() : allTypes);
    }
}

void TestZelDomWriteOut::outWriterRegions_data()
{
    VTest::addColumn<FileLocationRegion>("region");
    VTest::addColumn<VString>("text");

    // Every region in value order: its fixed token text, or none (null) for
    // the regions whose text comes from the element.
    VTest::newRow("AsTokenRegion") << AsTokenRegion << u"as"_s;
    VTest::newRow("BreakKeywordRegion") << BreakKeywordRegion << u"break"_s;
    VTest::newRow("DoKeywordRegion") << DoKeywordRegion << u"do"_s;
    VTest::newRow("CaseKeywordRegion") << CaseKeywordRegion << u"case"_s;
    VTest::newRow("CatchKeywordRegion") << CatchKeywordRegion << u"catch"_s;
    VTest::newRow("ColonTokenRegion") << ColonTokenRegion << u":"_s;
    VTest::newRow("CommaTokenRegion") << CommaTokenRegion << u","_s;
    VTest::newRow("ComponentKeywordRegion") << ComponentKeywordRegion << u"component"_s;
    VTest::newRow("ContinueKeywordRegion") << ContinueKeywordRegion << u"continue"_s;
    VTest::newRow("DefaultKeywordRegion") << DefaultKeywordRegion << u"default"_s;
    VTest::newRow("DollarLeftBraceTokenRegion") << DollarLeftBraceTokenRegion << u"${"_s;
    VTest::newRow("EllipsisTokenRegion") << EllipsisTokenRegion << u"..."_s;
    VTest::newRow("ElseKeywordRegion") << ElseKeywordRegion << u"else"_s;
    VTest::newRow("EnumKeywordRegion") << EnumKeywordRegion << u"enum"_s;
    // A null text marks a region without a token of its own; writing such a region alone writes
    // nothing.
    VTest::newRow("EnumValueRegion") << EnumValueRegion << VString();
    VTest::newRow("EqualTokenRegion") << EqualTokenRegion << u"="_s;
    VTest::newRow("ForKeywordRegion") << ForKeywordRegion << u"for"_s;
    VTest::newRow("FinalKeywordRegion") << FinalKeywordRegion << u"final"_s;
    VTest::newRow("FinallyKeywordRegion") << FinallyKeywordRegion << u"finally"_s;
    // Unlike SemicolonTokenRegion, this region and SecondSemicolonRegion have no fixed text, so
    // whoever writes them must pass the semicolon along.
    VTest::newRow("FirstSemicolonTokenRegion") << FirstSemicolonTokenRegion << VString();
    VTest::newRow("FunctionKeywordRegion") << FunctionKeywordRegion << u"function"_s;
    VTest::newRow("IdColonTokenRegion") << IdColonTokenRegion << u":"_s;
    VTest::newRow("IdNameRegion") << IdNameRegion << VString();
    VTest::newRow("IdTokenRegion") << IdTokenRegion << u"id"_s;
    VTest::newRow("IdentifierRegion") << IdentifierRegion << VString();
    VTest::newRow("IfKeywordRegion") << IfKeywordRegion << u"if"_s;
    VTest::newRow("ImportTokenRegion") << ImportTokenRegion << u"import"_s;
    VTest::newRow("ImportUriRegion") << ImportUriRegion << VString();
    VTest::newRow("InOfTokenRegion") << InOfTokenRegion << VString();
    VTest::newRow("LeftBacktickTokenRegion") << LeftBacktickTokenRegion << u"`"_s;
    VTest::newRow("LeftBraceRegion") << LeftBraceRegion << u"{"_s;
    VTest::newRow("LeftBracketRegion") << LeftBracketRegion << u"["_s;
    VTest::newRow("LeftParenthesisRegion") << LeftParenthesisRegion << u"("_s;
    VTest::newRow("MainRegion") << MainRegion << VString();
    VTest::newRow("NewKeywordRegion") << NewKeywordRegion << u"new"_s;
    VTest::newRow("OperatorTokenRegion") << OperatorTokenRegion << VString();
    VTest::newRow("OnTargetRegion") << OnTargetRegion << VString();
    VTest::newRow("OnTokenRegion") << OnTokenRegion << u"on"_s;
    VTest::newRow("PragmaKeywordRegion") << PragmaKeywordRegion << u"pragma"_s;
    VTest::newRow("PragmaValuesRegion") << PragmaValuesRegion << VString();
    VTest::newRow("PropertyKeywordRegion") << PropertyKeywordRegion << u"property"_s;
    VTest::newRow("QuestionMarkTokenRegion") << QuestionMarkTokenRegion << u"?"_s;
    VTest::newRow("ReadonlyKeywordRegion") << ReadonlyKeywordRegion << u"readonly"_s;
    VTest::newRow("RequiredKeywordRegion") << RequiredKeywordRegion << u"required"_s;
    VTest::newRow("ReturnKeywordRegion") << ReturnKeywordRegion << u"return"_s;
    VTest::newRow("RightBacktickTokenRegion") << RightBacktickTokenRegion << u"`"_s;
    VTest::newRow("RightBraceRegion") << RightBraceRegion << u"}"_s;
    VTest::newRow("RightBracketRegion") << RightBracketRegion << u"]"_s;
    VTest::newRow("RightParenthesisRegion") << RightParenthesisRegion << u")"_s;
    VTest::newRow("SecondSemicolonRegion") << SecondSemicolonRegion << VString();
    VTest::newRow("SemicolonTokenRegion") << SemicolonTokenRegion << u";"_s;
    VTest::newRow("SignalKeywordRegion") << SignalKeywordRegion << u"signal"_s;
    VTest::newRow("SuperKeywordRegion") << SuperKeywordRegion << u"super"_s;
    VTest::newRow("StarTokenRegion") << StarTokenRegion << u"*"_s;
    VTest::newRow("SwitchKeywordRegion") << SwitchKeywordRegion << u"switch"_s;
    VTest::newRow("ThisKeywordRegion") << ThisKeywordRegion << u"this"_s;
    VTest::newRow("ThrowKeywordRegion") << ThrowKeywordRegion << u"throw"_s;
    VTest::newRow("TryKeywordRegion") << TryKeywordRegion << u"try"_s;
    VTest::newRow("TypeIdentifierRegion") << TypeIdentifierRegion << VString();
    VTest::newRow("TypeModifierRegion") << TypeModifierRegion << VString();
    VTest::newRow("VersionRegion") << VersionRegion << VString();
    VTest::newRow("WhileKeywordRegion") << WhileKeywordRegion << u"while"_s;
    VTest::newRow("YieldKeywordRegion") << YieldKeywordRegion << u"yield"_s;
    // A value past the last region writes the empty text.
    VTest::newRow("past the last region") << FileLocationRegion(63) << u""_s;
}

void TestZelDomWriteOut::outWriterRegions()
{
    VFETCH(FileLocationRegion, region);
    VFETCH(VString, text);
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // The current line cannot tell a null text from an empty one, so nullness is compared on
    // regionText itself. The value past the last region is left out here and checked only through
    // writeRegion.
    if (int(region) <= int(YieldKeywordRegion))
        VCOMPARE(OutWriter::regionText(region).isNull(), text.isNull());
    ow.writeRegion(region);
    VCOMPARE(lw.currentLine(), text);
    // A given text takes the place of the region's token and is not added to it. For AsTokenRegion
    // the line goes from "as" to "asname", not to "asasname".
    ow.writeRegion(region, u"name");
    VCOMPARE(lw.currentLine(), text + u"name"_s);
}

void TestZelDomWriteOut::outWriterIndentAndRecord()
{
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    {
        OutWriter ow(lw);
        // Automatic indentation is off until the next statement, so "x" goes out as it is.
        ow.lineWriter.write(u"x\n");
        ow.autoIndent = true;
        ow.indent = 8;
        // The space and the two blanks stand at the start of the line, where the indentation
        // replaces them: "y" gets exactly 8 spaces, not 11. The order matters, as `indent` counts
        // when text is put on a blank line.
        ow.lineWriter.ensureSpace(LineWriter::TextAddType::Spacing).write(u"  ");
        ow.lineWriter.write(u"y\n");
        ow.indent = 4;
        ow.lineWriter.write(u"z");
        // Once switched off, the indentation of 4 no longer applies, so "w" starts at the left
        // edge although `indent` still holds 4.
        ow.autoIndent = false;
        ow.lineWriter.write(u"\nw");
        ow.lineWriter.eof();
        VCOMPARE(c.text, u"x\n        y\n    z\nw\n"_s);
        // The out writer's record equals the whole output, line ends included. The write-out
        // checks work on this record, so a difference here would make them judge another text than
        // the one written.
        VCOMPARE(ow.writtenText, c.text);
    }
    // The out writer is gone: the line writer goes on without it.
    lw.write(u"more\n");
    VCOMPARE(c.text, u"x\n        y\n    z\nw\nmore\n"_s);
}

void TestZelDomWriteOut::fileWriterBackups_data()
{
    // Each row writes "v1", "v2" and so on to the same target and allows at most `backups` older
    // texts beside it. With two backups and four writes, "v4" is the target, "v3" and "v2" are
    // kept and "v1" is dropped.
    VTest::addColumn<int>("backups");
    VTest::addColumn<int>("writes");
    VTest::addColumn<VStringList>("files");    // file names, sorted
    VTest::addColumn<VStringList>("contents"); // their contents, same order

    VTest::newRow("no backups") << 0 << 3 << VStringList({u"t.txt"_s}) << VStringList({u"v3"_s});
    // The first write finds no old file, so there is nothing to back up even though a backup is
    // allowed.
    VTest::newRow("new target") << 1 << 1 << VStringList({u"t.txt"_s}) << VStringList({u"v1"_s});
    VTest::newRow("one backup") << 1 << 3 << VStringList({u"t.txt"_s, u"t.txt~"_s})
                                << VStringList({u"v3"_s, u"v2"_s});
    // Backups are kept newest first: "~", then "1~", "2~", ...
    VTest::newRow("two backups") << 2 << 4 << VStringList({u"t.txt"_s, u"t.txt1~"_s, u"t.txt~"_s})
                                 << VStringList({u"v4"_s, u"v2"_s, u"v3"_s});
    VTest::newRow("three backups, not all used")
        << 3 << 2 << VStringList({u"t.txt"_s, u"t.txt~"_s}) << VStringList({u"v2"_s, u"v1"_s});
    VTest::newRow("three backups")
        << 3 << 4 << VStringList({u"t.txt"_s, u"t.txt1~"_s, u"t.txt2~"_s, u"t.txt~"_s})
        << VStringList({u"v4"_s, u"v2"_s, u"v1"_s, u"v3"_s});
    // The files are listed in sorted order, not by age. After six writes "~" holds "v5", "1~"
    // holds "v4" and "2~" holds "v3"; "v2" and "v1" are gone.
    VTest::newRow("three backups, oldest dropped")
        << 3 << 6 << VStringList({u"t.txt"_s, u"t.txt1~"_s, u"t.txt2~"_s, u"t.txt~"_s})
        << VStringList({u"v6"_s, u"v4"_s, u"v3"_s, u"v5"_s});
}

void TestZelDomWriteOut::fileWriterBackups()
{
    VFETCH(int, backups);
    VFETCH(int, writes);
    VFETCH(VStringList, files);
    VFETCH(VStringList, contents);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString target = dir.filePath(u"t.txt"_s);
    for (int i = 1; i <= writes; ++i) {
        // A new file writer for each round shows that the shifting of backups depends only on the
        // files found in the folder, not on what a writer remembers.
        FileWriter fw;
        const VString text = u"v"_s + VString::number(i);
        const FileWriter::Status st = fw.write(
            target,
            [&text](VTextStream &ts) {
                FileWriter::writeToStream(ts, text);
                return true;
            },
            backups);
        VCOMPARE(st, FileWriter::Status::Written);
        VCOMPARE(fw.status, FileWriter::Status::Written);
        VVERIFY(fw.warnings.isEmpty());
    }
    VCOMPARE(filesIn(dir.path()), files);
    for (vsizetype i = 0; i < files.size(); ++i)
        VCOMPARE(VString::fromStdString(readFile(dir.filePath(files[i]))), contents[i]);
}

void TestZelDomWriteOut::fileWriterUnchanged()
{
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    writeFile(target, "a\nb\n");
    // The time is taken before the write: an equal text must not replace the file or touch it, and
    // the modification time would show either.
    const auto mtime = std::filesystem::last_write_time(target.toStdString());
    FileWriter fw;
    auto writeText = [&fw, &target](const VString &text) {
        return fw.write(
            target,
            [&text](VTextStream &ts) {
                FileWriter::writeToStream(ts, text);
                return true;
            },
            1);
    };
    VCOMPARE(writeText(u"a\nb\n"_s), FileWriter::Status::SkippedUnchanged);
    // This is checked while `fw` is still alive: after an unchanged text neither a backup nor the
    // temporary file is left, without waiting for the destructor.
    VCOMPARE(filesIn(dir.path()), VStringList({u"t.txt"_s}));
    VVERIFY(std::filesystem::last_write_time(target.toStdString()) == mtime);
    // Only the last line end differs: a real change.
    VCOMPARE(writeText(u"a\nb"_s), FileWriter::Status::Written);
    VCOMPARE(readFile(target), std::string("a\nb"));
    VCOMPARE(readFile(target + u"~"_s), std::string("a\nb\n"));
}

void TestZelDomWriteOut::fileWriterFailures()
{
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    writeFile(target, "old");
    {
        // The inner scope ends the file writer's life before the folder is looked at again,
        // because after a failed callback it is the destructor that removes the temporary file.
        FileWriter fw;
        fw.silentWarnings = true;
        const FileWriter::Status st = fw.write(
            target,
            [](VTextStream &ts) {
                FileWriter::writeToStream(ts, u"partial");
                return false;
            },
            1);
        VCOMPARE(st, FileWriter::Status::Failed);
        VCOMPARE(fw.warnings, VStringList({u"Error while writing"_s}));
        // The callback wrote "partial" before it failed, but that went to the temporary file, so
        // the target still holds its old text.
        VCOMPARE(readFile(target), std::string("old"));
        VCOMPARE(filesIn(dir.path()).size(), vsizetype(2)); // the temporary file, until the end
    }
    VCOMPARE(filesIn(dir.path()), VStringList({u"t.txt"_s}));

    const VString missing = dir.filePath(u"no/such/folder/t.txt"_s);
    FileWriter fw;
    fw.silentWarnings = true;
    bool called = false;
    const FileWriter::Status st = fw.write(
        missing,
        [&called](VTextStream &) {
            called = true;
            return true;
        },
        0);
    VCOMPARE(st, FileWriter::Status::Failed);
    // Without a temporary file there is nothing to write into, so the write fails before the
    // callback is asked for text.
    VVERIFY(!called);
    VCOMPARE(fw.warnings, VStringList({u"Could not create temp file for "_s + missing}));

    // The destructor logs the warnings unless they are silenced.
    VTest::ignoreMessage(VtWarningMsg, "Error while writing");
    {
        // The write fails inside this scope and the message is logged when the scope ends, so the
        // expectation has to be set before the scope begins.
        FileWriter loud;
        loud.write(
            target, [](VTextStream &) { return false; }, 0);
    }
}

// When the new text cannot take the target's place (here a folder stands at
// the target), the temporary file that holds it is kept, not removed.
void TestZelDomWriteOut::fileWriterKeepsTextWhenRenameFails()
{
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t"_s);
    VVERIFY(std::filesystem::create_directory(target.toStdString()));
    // A file cannot be renamed over a folder, and the file inside also keeps the folder from being
    // empty, so the last step must fail after the new text was written whole.
    writeFile(dir.filePath(u"t/inside.txt"_s), "x");
    {
        FileWriter fw;
        fw.silentWarnings = true;
        const FileWriter::Status st = fw.write(
            target,
            [](VTextStream &ts) {
                FileWriter::writeToStream(ts, u"new text");
                return true;
            },
            0);
        VCOMPARE(st, FileWriter::Status::Failed);
        VCOMPARE(fw.warnings.size(), vsizetype(1));
        VVERIFY(fw.warnings.first().startsWith(u"Rename of file "_s));
    }
    // The folder is read after the writer is gone, so the temporary file has survived the
    // destructor, unlike the one of a failed callback.
    const VStringList files = filesIn(dir.path());
    VCOMPARE(files.size(), vsizetype(2));
    // The temporary file's full name is not fixed, so it is found as the entry that is not the
    // target.
    const VString kept = files.at(0) == u"t"_s ? files.at(1) : files.at(0);
    VVERIFY(kept.endsWith(u".tmp"_s));
    VCOMPARE(readFile(dir.filePath(kept)), std::string("new text"));
}

void TestZelDomWriteOut::fileWriterTempFileIsPrivate_data()
{
    // The target's mode (-1: no target yet), the process's file-creation
    // mask, and the mode the new text ends with.
    VTest::addColumn<int>("targetMode");
    VTest::addColumn<int>("mask");
    VTest::addColumn<int>("finalMode");
    VTest::newRow("target readable by all") << 0644 << 022 << 0644;
    VTest::newRow("private target") << 0600 << 022 << 0600;
    VTest::newRow("target writable by all, no mask") << 0666 << 0 << 0666;
    // A new file gets 0666 less the mask: 022 leaves 0644, and 077 in the next row leaves 0600. An
    // existing target passes on its own mode instead.
    VTest::newRow("new file") << -1 << 022 << 0644;
    VTest::newRow("new file, private mask") << -1 << 077 << 0600;
}

// The temporary file is its owner's alone from its creation until its text
// is complete: nobody else can open it meanwhile and read the text later.
// It takes the target's mode (or a new file's) only then.
void TestZelDomWriteOut::fileWriterTempFileIsPrivate()
{
    VFETCH(int, targetMode);
    VFETCH(int, mask);
    VFETCH(int, finalMode);
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    if (targetMode >= 0) {
        writeFile(target, "old\n");
        // The mode of a newly made file depends on the process's mask, so the wanted mode is set
        // explicitly.
        VVERIFY(::chmod(target.toUtf8().constData(), mode_t(targetMode)) == 0);
    }
    // The mask belongs to the whole process. It is changed only after the old target was made and
    // is put back before the first comparison, so a failing check cannot leave it changed for
    // later tests.
    const mode_t previousMask = ::umask(mode_t(mask));
    // -1 is not a possible mode or size, so a step that is not reached makes its comparison below
    // fail.
    int createdMode = -1;
    vint64 createdSize = -1;
    int modeWithText = -1;
    int modeGiven = -1;
    FileWriter fw;
    // The modes have to be read during the write: once it is done, the temporary file has become
    // the target and its own name is gone. A size of 0 at creation shows that the file was private
    // before it held any text.
    fw.afterStep = [&](FileWriter::Step step, const VString &tempFile) {
        if (step == FileWriter::Step::TempFileCreated) {
            createdMode = modeOf(tempFile);
            createdSize = vint64(std::filesystem::file_size(tempFile.toStdString()));
        } else if (step == FileWriter::Step::TextWritten) {
            modeWithText = modeOf(tempFile);
        } else if (step == FileWriter::Step::OwnerAndModeSet) {
            modeGiven = modeOf(tempFile);
        }
    };
    const FileWriter::Status st = writeWith(fw, target, "new\n", 0);
    ::umask(previousMask);
    VCOMPARE(st, FileWriter::Status::Written);
    VCOMPARE(createdMode, 0600);
    VCOMPARE(createdSize, vint64(0));
    VCOMPARE(modeWithText, 0600);
    VCOMPARE(modeGiven, finalMode);
    VCOMPARE(modeOf(target), finalMode);
    VCOMPARE(readFile(target), std::string("new\n"));
}

void TestZelDomWriteOut::fileWriterKeepsSetIdBits_data()
{
    // `administrator`: the file is another user's, written by an
    // administrator; otherwise an ordinary user writes a file of its own.
    VTest::addColumn<int>("mode");
    VTest::addColumn<bool>("administrator");
    VTest::newRow("set-user-id") << 04755 << false;
    VTest::newRow("set-group-id") << 02755 << false;
    VTest::newRow("both") << 06755 << false;
    // This row needs the right to give a file away, so the test skips it for an ordinary user; the
    // other rows run either way.
    VTest::newRow("set-user-id, another user's file") << 04755 << true;
}

// A replaced file keeps its owner, its mode and with them its set-id bits
// (a change of owner made by an ordinary user clears them: the owner is
// given first, the mode then). The write runs in a child process, as an
// ordinary user when the test runs as an administrator.
void TestZelDomWriteOut::fileWriterKeepsSetIdBits()
{
    VFETCH(int, mode);
    VFETCH(bool, administrator);
    // Owners are stored as numbers, so this id does not have to belong to an account on the
    // machine.
    constexpr int otherUser = 4321;
    const bool root = ::geteuid() == 0;
    if (administrator && !root)
        VSKIP("only an administrator can give a file to another user");
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    const VByteArray name = target.toUtf8();
    writeFile(target, "old\n");
    // As an administrator, the file (and for the ordinary user's write, its
    // folder) belong to another user.
    const bool asOrdinaryUser = root && !administrator;
    if (root) {
        VVERIFY(::chown(name.constData(), otherUser, otherUser) == 0);
        // Making the temporary file and renaming it need write permission in the folder, not just
        // on the target, so the ordinary user must own the folder as well.
        if (asOrdinaryUser)
            VVERIFY(::chown(dir.path().toUtf8().constData(), otherUser, otherUser) == 0);
    }
    // The mode is set after the owner, because giving a file to another user may clear its set-id
    // bits.
    VVERIFY(::chmod(name.constData(), mode_t(mode)) == 0);
    struct stat before;
    VVERIFY(::stat(name.constData(), &before) == 0);
    // Giving up an administrator's rights cannot be undone, so it happens in a child and the test
    // process keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first and the user last: after setuid the process would no longer be
        // allowed to change its groups. Exit code 2 tells that this preparation failed, 1 that the
        // write did.
        if (asOrdinaryUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(otherUser) != 0 || ::setuid(otherUser) != 0))
            ::_exit(2);
        // The child leaves through _exit, which runs no destructors, so the temporary folder and
        // the rest of the test's state are left to the parent.
        FileWriter fw;
        fw.silentWarnings = true;
        ::_exit(writeWith(fw, target, "new\n", 0) == FileWriter::Status::Written ? 0 : 1);
    }
    VVERIFY(child > 0);
    int status = 0;
    VCOMPARE(::waitpid(child, &status, 0), child);
    VVERIFY(WIFEXITED(status));
    VCOMPARE(WEXITSTATUS(status), 0);
    struct stat after;
    VVERIFY(::stat(name.constData(), &after) == 0);
    // The old and the new file exist side by side until the rename, so different inode numbers
    // prove that the target was replaced and not rewritten in place. Only then do the equal mode
    // and owner show that they were carried over.
    VVERIFY(after.st_ino != before.st_ino);
    VCOMPARE(int(after.st_mode & 07777), mode);
    VCOMPARE(after.st_uid, before.st_uid);
    VCOMPARE(after.st_gid, before.st_gid);
    VCOMPARE(readFile(target), std::string("new\n"));
}

void TestZelDomWriteOut::fileWriterKilledAtEachStep_data()
{
    using Step = FileWriter::Step;
    VTest::addColumn<int>("step");
    VTest::addColumn<bool>("replaced");
    VTest::addColumn<bool>("backedUp");
    // The rows follow the order in which the steps are reached. `backedUp` turns true at
    // BackupMade and `replaced` at Replaced, and both stay true from there on.
    VTest::newRow("temporary file created") << int(Step::TempFileCreated) << false << false;
    VTest::newRow("text written") << int(Step::TextWritten) << false << false;
    VTest::newRow("owner and mode set") << int(Step::OwnerAndModeSet) << false << false;
    VTest::newRow("text synced") << int(Step::TextSynced) << false << false;
    VTest::newRow("target checked") << int(Step::TargetChecked) << false << false;
    // Here the backup exists and the target still has its old text, so the backup has to be made
    // without taking the target's name away.
    VTest::newRow("backup made") << int(Step::BackupMade) << false << true;
    VTest::newRow("replaced") << int(Step::Replaced) << true << true;
    VTest::newRow("folder synced") << int(Step::FolderSynced) << true << true;
}

// A write killed at any step leaves the target's name naming a whole file:
// the old text until the rename, the new one from then on (and the backup
// once it was made).
void TestZelDomWriteOut::fileWriterKilledAtEachStep()
{
    VFETCH(int, step);
    VFETCH(bool, replaced);
    VFETCH(bool, backedUp);
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    // The texts are long, 288890 and 368890 bytes, and differ in each line, so a file written only
    // in part or mixed from both could not pass for either of them.
    std::string oldText, newText;
    for (int i = 0; i < 20000; ++i) {
        oldText += "old line " + std::to_string(i) + "\n";
        newText += "the new line " + std::to_string(i) + "\n";
    }
    writeFile(target, oldText);
    const pid_t child = ::fork();
    if (child == 0) {
        FileWriter fw;
        fw.silentWarnings = true;
        // With a snapshot of the target to expect, the write also has something to compare in the
        // target check, and an unchanged target must get past it.
        fw.expectedTarget =
            FileSnapshot::of(target, VByteArray(oldText.data(), vsizetype(oldText.size())));
        // SIGKILL cannot be caught, so neither destructors nor cleanup run, and the folder stays
        // just as that step left it. The step is captured by value and compared as a number.
        fw.afterStep = [step](FileWriter::Step reached, const VString &) {
            if (int(reached) == step)
                ::kill(::getpid(), SIGKILL);
        };
        writeWith(fw, target, newText, 1);
        ::_exit(3); // the step was never reached
    }
    VVERIFY(child > 0);
    int status = 0;
    VCOMPARE(::waitpid(child, &status, 0), child);
    // Death by this signal proves that the step was reached. A write that ran to its end would
    // exit with code 3 and fail here, not pass with the wrong files.
    VVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the write was not stopped there");
    struct stat st;
    // lstat does not follow links, so this looks at what stands at the name itself: it must be a
    // regular file, not a link to one.
    VVERIFY(::lstat(target.toUtf8().constData(), &st) == 0);
    VVERIFY(S_ISREG(st.st_mode));
    VVERIFY(readFile(target) == (replaced ? newText : oldText));
    VCOMPARE(exists(target + u"~"_s), backedUp);
    if (backedUp)
        VVERIFY(readFile(target + u"~"_s) == oldText);
}

void TestZelDomWriteOut::fileWriterRefusesAChangedTarget_data()
{
    // The text selects the branch taken in the callback below, so the two must be spelled alike;
    // "none" matches no branch there.
    VTest::addColumn<VString>("change");
    VTest::addColumn<bool>("refused");
    VTest::newRow("no change") << u"none"_s << false;
    VTest::newRow("a line added") << u"longer"_s << true;
    VTest::newRow("same size, modification time put back") << u"same size"_s << true;
    // The text is the same here, yet the write is refused: a changed modification time is enough.
    VTest::newRow("only the modification time") << u"touched"_s << true;
    VTest::newRow("replaced by a rename") << u"renamed over"_s << true;
    VTest::newRow("removed") << u"removed"_s << true;
}

// The target is replaced only while it holds what was read of it: a text
// saved meanwhile (after the new text was complete, just before the
// replacement) stays, and so does a removal.
void TestZelDomWriteOut::fileWriterRefusesAChangedTarget()
{
    VFETCH(VString, change);
    VFETCH(bool, refused);
    VTemporaryDir dir;
    const VString target = dir.filePath(u"t.txt"_s);
    const std::string read = "Item {}\n";
    writeFile(target, read);
    const std::string path = target.toStdString();
    // `expected` is what the target should hold in the end: the new text when nothing interferes,
    // otherwise the text read, unless the callback puts another one there.
    std::string expected = change == u"none"_s ? std::string("Item {\n}\n") : read;
    FileWriter fw;
    fw.silentWarnings = true;
    fw.expectedTarget = FileSnapshot::of(target, VByteArray(read.data(), vsizetype(read.size())));
    VVERIFY(fw.expectedTarget.has_value());
    fw.afterStep = [&](FileWriter::Step step, const VString &) {
        // TextSynced is the last step before the target is checked, so the change falls as late as
        // it can and still be noticed by that check.
        if (step != FileWriter::Step::TextSynced)
            return;
        struct stat st;
        ::stat(path.c_str(), &st);
        // The times are taken before the change so that they can be put back, to the nanosecond,
        // after the rewrite of the same size.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (change == u"longer"_s) {
            expected = read + "Text {}\n";
            writeFile(target, expected);
        } else if (change == u"same size"_s) {
            // "Text {}\n" has 8 bytes like "Item {}\n", and the modification time is restored, so
            // neither size nor time gives the change away.
            expected = "Text {}\n";
            writeFile(target, expected);
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        } else if (change == u"touched"_s) {
            const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
            ::utimensat(AT_FDCWD, path.c_str(), later, 0);
        } else if (change == u"renamed over"_s) {
            expected = "Rectangle {}\n";
            // Writing to a second file and renaming it puts another file at the target's name, as
            // a program that saves by replacement does.
            writeFile(target + u".saved"_s, expected);
            std::filesystem::rename(path + ".saved", path);
        } else if (change == u"removed"_s) {
            std::filesystem::remove(path);
        }
    };
    const FileWriter::Status st = writeWith(fw, target, "Item {\n}\n", 1);
    if (!refused) {
        VCOMPARE(st, FileWriter::Status::Written);
        VCOMPARE(readFile(target), expected);
        return;
    }
    VCOMPARE(st, FileWriter::Status::TargetChanged);
    VCOMPARE(fw.warnings,
             VStringList{target + u" changed since it was read; it is left as it is"_s});
    // A removed target must not come back: the folder ends up empty, with no temporary file and no
    // backup, although one backup was allowed.
    if (change == u"removed"_s) {
        VVERIFY(!exists(target));
        VCOMPARE(filesIn(dir.path()), VStringList());
        return;
    }
    VCOMPARE(readFile(target), expected);
    // Neither the new text nor a backup is left beside it.
    VCOMPARE(filesIn(dir.path()), VStringList{u"t.txt"_s});
}

void TestZelDomWriteOut::dumpToSinkAndString()
{
    const DomItem c = constant(VCborMap{{VCborValue(u"a"_s), VCborValue(1)}});
    VString pieces;
    int n = 0;
    c.dump([&](VStringView s) {
        pieces += s;
        ++n;
    });
    VVERIFY(n > 1); // written piece by piece
    VCOMPARE(pieces, u"{\n  \"a\":1\n}"_s);
    VCOMPARE(c.toString(), pieces);
    VString indented;
    // The indentation applies from the second line on, since the caller has already placed the
    // first: "a" moves from column 2 to 4 and the closing brace from 0 to 2.
    c.dump([&](VStringView s) { indented += s; }, 2);
    VCOMPARE(indented, u"{\n    \"a\":1\n  }"_s);
    VCOMPARE(DomItem().toString(), u"null"_s);
}

void TestZelDomWriteOut::dumpPtr()
{
    const DomItem e;
    // Addresses are printed in base 16 without a prefix. Even an empty item has an element inside
    // it, so elPtr is its address, while the top and the owner are 0.
    const VString elPtr = VString::number(vuint64(reinterpret_cast<std::uintptr_t>(e.base())), 16);
    VCOMPARE(dumperToString([&e](const Sink &s) { e.dumpPtr(s); }),
             u"DomItem{ topPtr:0, ownerPtr:0, ownerPath:, elPtr:"_s + elPtr + u"}"_s);

    auto owner = std::make_shared<MockOwner>();
    // This item stands for the owner as a whole: the owner path is empty, and owner and element
    // have the same address.
    const DomItem o = DomItem().copy(owner);
    const VString ownerPtr =
        VString::number(vuint64(reinterpret_cast<std::uintptr_t>(owner.get())), 16);
    VCOMPARE(dumperToString([&o](const Sink &s) { o.dumpPtr(s); }),
             u"DomItem{ topPtr:0, ownerPtr:"_s + ownerPtr + u", ownerPath:, elPtr:"_s + ownerPtr +
                 u"}"_s);
    // The element is a constant at a path below the owner, so the owner path is now filled in.
    // Only that part of the text is compared.
    const DomItem sub(ItemTop(), owner, Path::fromField(u"a").withIndex(2),
                      ConstantData(Path(), VCborValue(1)));
    VVERIFY(dumperToString([&sub](const Sink &s) {
                sub.dumpPtr(s);
            }).contains(u", ownerPath:"_s + sub.ownerPathField().toString() + u", elPtr:"_s));
    VVERIFY(sub.ownerPathField().toString().endsWith(u"a[2]"_s));
}

void TestZelDomWriteOut::dumpToFile_data()
{
    VTest::addColumn<VCborValue>("value");
    VTest::addColumn<bool>("skipB");
    VTest::addColumn<int>("indent");
    VTest::addColumn<VString>("content");

    const VCborValue ab = VCborMap{{VCborValue(u"a"_s), VCborValue(1)},
                                   {VCborValue(u"b"_s), VCborValue(VCborArray{VCborValue(2)})}};
    VTest::newRow("integer") << VCborValue(3) << false << 0 << u"3"_s;
    // A quote inside a text is escaped in the dump: x"y becomes "x\"y" with the quotes around it.
    VTest::newRow("text") << VCborValue(u"x\"y"_s) << false << 0 << u"\"x\\\"y\""_s;
    VTest::newRow("map") << ab << false << 0 << u"{\n  \"a\":1,\n  \"b\":[\n    2\n  ]\n}"_s;
    // Leaving out "b" must also leave out the comma before it.
    VTest::newRow("map filtered") << ab << true << 0 << u"{\n  \"a\":1\n}"_s;
    // With an indentation of 4 the entry stands at 4 + 2 = 6 spaces and the closing brace at 4;
    // the opening brace gets none.
    VTest::newRow("indented") << ab << true << 4 << u"{\n      \"a\":1\n    }"_s;
}

void TestZelDomWriteOut::dumpToFile()
{
    VFETCH(VCborValue, value);
    VFETCH(bool, skipB);
    VFETCH(int, indent);
    VFETCH(VString, content);
    VTemporaryDir dir;
    const VString target = dir.filePath(u"dump.txt"_s);
    const DomItem c = constant(value);
    // The filter gets the item, the component that leads on and the sub-item; returning false
    // drops that sub-item with all below it. Only the name is needed here.
    auto filter = [skipB](const DomItem &, const PathEls::PathComponent &comp, const DomItem &) {
        return !(skipB && comp.name() == u"b"_s);
    };
    FileWriter fw;
    VCOMPARE(c.dump(target, filter, 2, indent, &fw), FileWriter::Status::Written);
    VCOMPARE(VString::fromUtf8(readFile(target).c_str()), content);
    // The same dump again leaves the file alone.
    VCOMPARE(c.dump(target, filter, 2, indent, &fw), FileWriter::Status::SkippedUnchanged);
    VCOMPARE(filesIn(dir.path()), VStringList({u"dump.txt"_s}));
}

void TestZelDomWriteOut::dumpToMissingFolder()
{
    VTemporaryDir dir;
    const VString target = dir.filePath(u"missing/dump.txt"_s);
    FileWriter fw;
    fw.silentWarnings = true;
    // Silencing the file writer covers only its own warnings. The dump logs a message of its own,
    // which has to be expected separately.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^Failure dumping "_s));
    VCOMPARE(constant(VCborValue(1)).dump(target, noFilter, 0, 0, &fw), FileWriter::Status::Failed);
    VCOMPARE(fw.warnings, VStringList({u"Could not create temp file for "_s + target}));
    VVERIFY(!exists(target));
}

void TestZelDomWriteOut::dumpWriteFailureKeepsFile()
{
    // A file size limit makes the writes of the dump fail part way.
    VTemporaryDir dir;
    const VString target = dir.filePath(u"dump.txt"_s);
    writeFile(target, "old");
    // The dump of 100000 characters is far beyond the limit of 4096 bytes set below, so it cannot
    // be written whole.
    const DomItem big = constant(VCborValue(VString(100000, VChar(u'x'))));
    rlimit saved{};
    VVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored
    // the write returns an error instead, which is what the file writer has to handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process can raise the
    // soft one again afterwards.
    limited.rlim_cur = 4096;
    VVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    FileWriter fw;
    fw.silentWarnings = true;
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^Failure dumping "_s));
    const FileWriter::Status st = big.dump(target, noFilter, 1, 0, &fw);
    // Limit and signal handler are put back before anything is compared, so that a failing check
    // cannot leave the later tests with them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    VCOMPARE(st, FileWriter::Status::Failed);
    VCOMPARE(fw.warnings, VStringList({u"Error while writing"_s}));
    VCOMPARE(readFile(target), std::string("old"));
    VVERIFY(!exists(target + u"~"_s));
}

void TestZelDomWriteOut::writeOutToFile()
{
    VTemporaryDir dir;
    const VString target = dir.filePath(u"view.zel"_s);
    const DomItem doc = fileItem(std::make_shared<TextFile>(u"Item {\n    x: 1\n}"_s));
    FileWriter fw;
    // The checks are off because the document lies in no environment, and reparsing would reject
    // it. The text has no final line break; the file gets one.
    VVERIFY(doc.writeOut(target, 1, LineWriterOptions(), &fw, WriteOutCheck::None));
    VCOMPARE(fw.status, FileWriter::Status::Written);
    VCOMPARE(readFile(target), std::string("Item {\n    x: 1\n}\n"));
    VVERIFY(doc.writeOut(target, 1, LineWriterOptions(), &fw, WriteOutCheck::None));
    VCOMPARE(fw.status, FileWriter::Status::SkippedUnchanged);

    LineWriterOptions windows;
    windows.lineEndings = LineWriterOptions::LineEndings::Windows;
    const DomItem doc2 = fileItem(std::make_shared<TextFile>(u"Item {}  "_s));
    // The file writer is optional: with a null pointer the write goes through all the same, and
    // only the result tells how it went.
    VVERIFY(doc2.writeOut(target, 1, windows, nullptr, WriteOutCheck::None));
    VCOMPARE(readFile(target), std::string("Item {}\r\n"));
    // The backup holds the previous file unchanged, with its "\n" line ends, although the new text
    // is written with "\r\n". The unchanged write in between made no backup, so this is the first
    // one.
    VCOMPARE(readFile(target + u"~"_s), std::string("Item {\n    x: 1\n}\n"));
}

void TestZelDomWriteOut::writeOutWithMaxLineLength()
{
    // A maximum line length writes through the re-indenting writer: lines
    // are indented by their syntax and long ones split after a delimiter.
    VTemporaryDir dir;
    const VString target = dir.filePath(u"view.zel"_s);
    const DomItem doc = fileItem(
        std::make_shared<TextFile>(u"Item {\nx: aaaaaaaaaa + bbbbbbbbbb + cccccccccc\n}"_s));
    LineWriterOptions o;
    o.maxLineLength = 30;
    VVERIFY(doc.writeOut(target, 1, o, nullptr, WriteOutCheck::None));
    // Indented by 4, the binding would be 43 columns long. Split before the second "+" its first
    // part has exactly 30, which the limit allows. The rest is indented by 7, below the start of
    // the value after "x: ".
    VCOMPARE(readFile(target),
             std::string("Item {\n    x: aaaaaaaaaa + bbbbbbbbbb\n       + cccccccccc\n}\n"));
}

void TestZelDomWriteOut::rejectedWriteOuts_data()
{
    VTest::addColumn<bool>("inFile");
    VTest::addColumn<int>("checks");
    VTest::addColumn<int>("maxLineLength");
    VTest::addColumn<VString>("why"); // the warning that tells why

    // A file outside any environment has nowhere to be reparsed: every
    // reparse check rejects its text.
    VTest::newRow("default checks") << true << int(WriteOutCheck::Default) << -1 << VString();
    VTest::newRow("reparse") << true << int(WriteOutCheck::Reparse) << 0 << VString();
    VTest::newRow("reparse stable") << true << int(WriteOutCheck::ReparseStable) << 0 << VString();
    // This row asks for no checks and is rejected all the same, because the item does not belong
    // to a file.
    VTest::newRow("not in a file") << false << 0 << -1 << VString();
}

void TestZelDomWriteOut::rejectedWriteOuts()
{
    VFETCH(bool, inFile);
    VFETCH(int, checks);
    VFETCH(int, maxLineLength);
    VFETCH(VString, why);
    VTemporaryDir dir;
    const VString target = dir.filePath(u"view.zel"_s);
    writeFile(target, "old\n");
    const DomItem item = inFile ? fileItem(std::make_shared<TextFile>(u"Item {}"_s))
                                : DomItem().copy(std::make_shared<TextExpression>(u"Item {}"_s));
    LineWriterOptions o;
    o.maxLineLength = maxLineLength;
    FileWriter fw;
    fw.silentWarnings = true;
    if (!why.isEmpty())
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(VRegularExpression::escape(why)));
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^failure reformatting "_s));
    // The rejection comes after the text was written to the temporary file. The file writer
    // therefore reports the same "Error while writing" as for any callback that fails, and the old
    // target stays.
    VVERIFY(!item.writeOut(target, 1, o, &fw, WriteOutChecks(WriteOutCheck(checks))));
    VCOMPARE(fw.status, FileWriter::Status::Failed);
    VCOMPARE(fw.warnings, VStringList({u"Error while writing"_s}));
    VCOMPARE(readFile(target), std::string("old\n"));
}

void TestZelDomWriteOut::writeOutForFileWithoutFile()
{
    // The text is written even though the item lies in no file.
    const DomItem item = DomItem().copy(std::make_shared<TextExpression>(u"Text"_s));
    VCOMPARE(item.internalKind(), DomType::ScriptExpression);
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // The false result is how writeOut learns that the item has no file, and it leaves the target
    // alone then. The sink has received the text by that time, closed with a line end.
    VVERIFY(!item.writeOutForFile(ow, WriteOutCheck::None));
    VCOMPARE(c.text, u"Text\n"_s);
    VCOMPARE(ow.writtenText, u"Text\n"_s);
    // writeOutForFile switches the automatic indentation on, and it is still on when the call
    // returns.
    VVERIFY(ow.autoIndent);
}

void TestZelDomWriteOut::checksOutsideReparse()
{
    const DomItem doc = fileItem(std::make_shared<TextFile>(u"Item {}"_s));
    Capture c;
    LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    VTest::failOnWarning();
    // The result is true when a check fails, the opposite of writeOutForFile, so the negation here
    // means that nothing was found wrong. With no checks asked for there is nothing to fail.
    VVERIFY(!doc.performWriteOutChecks(doc, ow, WriteOutChecks()));
    // These two bits ask for no reparse, which would fail for a document without an environment.
    VVERIFY(!doc.performWriteOutChecks(doc, ow, WriteOutChecks(WriteOutCheck(1 | 2))));
    VVERIFY(doc.writeOutForFile(ow, WriteOutCheck::None));
    VCOMPARE(c.text, u"Item {}\n"_s);
}

void TestZelDomWriteOut::reparseChecks()
{
    const VString code = u"Item {\n    id: root\n    width: 3\n"
                         u"    property int count: 4\n    signal moved(int x)\n"
                         u"    function f(a) {\n        return a;\n    }\n    Rectangle {}\n"
                         u"    enum E {\n        A,\n        B = 2\n    }\n}\n"_s;
    // Unlike the items made by fileItem, this document comes with an environment, so its text can
    // be reparsed. The code holds an id, a binding, a property, a signal, a method, a child object
    // and an enum.
    const DomItem doc = DomItem::fromCode(code, DomType::ZelFile);
    VCOMPARE(doc.internalKind(), DomType::ZelFile);

    // A stable write-out passes every check.
    {
        Capture c;
        LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
        OutWriter ow(lw);
        VTest::failOnWarning();
        // The default checks pass here, where rejectedWriteOuts sees them fail, because this
        // document has an environment to reparse in.
        VVERIFY(doc.writeOutForFile(ow, WriteOutCheck::Default));
        VVERIFY(c.text.contains(u"B = 2"_s));
    }

    // Written text that lost a binding, a child object or a method is caught.
    const char16_t *const lossy[] = {
        u"Item {\n    id: root\n    property int count: 4\n"
        u"    signal moved(int x)\n    function f(a) {\n        return a;\n    }\n"
        u"    Rectangle {}\n    enum E {\n        A,\n        B = 2\n    }\n}\n",
        u"Item {\n    id: root\n    width: 3\n"
        u"    property int count: 4\n    signal moved(int x)\n    function f(a) {\n"
        u"        return a;\n    }\n    enum E {\n        A,\n        B = 2\n    }\n}\n",
        u"Item {\n    id: root\n    width: 3\n"
        u"    property int count: 4\n    signal moved(int x)\n    Rectangle {}\n"
        u"    enum E {\n        A,\n        B = 2\n    }\n}\n"};
    // The texts lack "width: 3", "Rectangle {}" and the function f, in this order. Each of them is
    // still valid code, so only the comparison with the document can catch the loss.
    for (const char16_t *text : lossy) {
        Capture c;
        LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
        OutWriter ow(lw);
        lw.write(VString(text));
        // The record is set by hand to stand for what was written, so the checks compare the
        // document with a text it would not write itself.
        ow.writtenText = VString(text);
        VTest::ignoreMessage(VtWarningMsg,
                             VRegularExpression(u"^reparsed writeOut of .* has changes:"_s));
        // True means that the check found a difference; the warning expected above comes with it.
        VVERIFY(doc.performWriteOutChecks(doc, ow, WriteOutCheck::ReparseCompare));
        // Reparsing alone does not compare.
        VVERIFY(!doc.performWriteOutChecks(doc, ow, WriteOutCheck::Reparse));
    }

    // Text that does not parse is rejected by every reparse check.
    {
        Capture c;
        LineWriter lw(c.sink(), u"f.zel"_s, LineWriterOptions());
        OutWriter ow(lw);
        // The brace is left open, so the reparse itself fails and nothing needs to be compared.
        ow.writtenText = u"Item {\n"_s;
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"created invalid code:"_s));
        VVERIFY(doc.performWriteOutChecks(doc, ow, WriteOutCheck::Reparse));
    }

    // The checks work on a copy: the document's own environment is unchanged.
    const std::shared_ptr<DomEnvironment> env = doc.environment().ownerAs<DomEnvironment>();
    VVERIFY(env);
    // This is asked after the checks above, so a file that one of them had added to the
    // environment would show up as a second path.
    VCOMPARE(env->zelFilePaths(EnvLookup::ThisOnly).size(), vsizetype(1));
}

void TestZelDomWriteOut::annotationsBeforeItem()
{
    // Only the elements that carry annotations (ids, objects, property
    // definitions, bindings, methods) have them written before them: a
    // document's field of that name is not written.
    auto root = std::make_shared<TextFile>(u"Root"_s);
    root->annotate(std::make_shared<TextFile>(u"@A"_s));
    const DomItem item = fileItem(root);
    // The annotation can be reached as a sub-item, so the field is there; hasAnnotations is false
    // all the same, as it goes by the kind of element and not by the field's name.
    VCOMPARE(item.field(u"annotations").indexes(), vint64(1));
    VVERIFY(!item.hasAnnotations());
    Capture out;
    LineWriter lw(out.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    item.writeOut(ow);
    // This form of writeOut takes an out writer and does not end the output, so the test calls eof
    // itself to get the last line into the sink.
    lw.eof();
    VCOMPARE(out.text, u"Root\n"_s);
    // The depth is back at 0, so each item entered while writing was left again.
    VCOMPARE(ow.itemDepth(), 0);
}

void TestZelDomWriteOut::fromCode()
{
    // Empty code gives an empty item rather than a file without content, so callers can test the
    // result.
    VVERIFY(!DomItem::fromCode(VString(), DomType::ZelFile));
    const DomItem f = DomItem::fromCode(u"Item { width: 3 }"_s, DomType::ZelFile);
    VCOMPARE(f.internalKind(), DomType::ZelFile);
    const std::shared_ptr<DomEnvironment> env = f.environment().ownerAs<DomEnvironment>();
    VVERIFY(env);
    // The environment has no load paths and loads no dependencies, so "Item" need not be found
    // anywhere: the result rests on the given text alone.
    VVERIFY(env->loadPaths().isEmpty());
    VVERIFY(env->options().testFlag(DomEnvironment::Option::NoDependencies));
    // The way down from the file goes through the components, a map by name whose entries are
    // lists, to the first component's first object, which is the root object. Bindings are looked
    // up by name in the same way.
    const DomItem root = f.field(u"components").key(VString()).index(0).field(u"objects").index(0);
    VCOMPARE(root.name(), u"Item"_s);
    VVERIFY(root.field(u"bindings").key(u"width"_s));
}

VTEST_MAIN(TestZelDomWriteOut)
