
// VTextStream over strings, in-memory buffers and files: line reading,
// UTF-8 decoding across read chunks, writing and flushing.

#include "vyr/core/vbuffer.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vtextstream.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Binary mode keeps CR and LF bytes as given, which the line end tests depend on. The file is
// closed on return, so a reader opened next sees all of it.
void writeRaw(const VString &path, const VByteArray &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), std::streamsize(bytes.size()));
}

// Gives the bytes on disk without going through VTextStream, so that writing is not checked by the
// class under test. A file that cannot be opened gives an empty array.
VByteArray readRaw(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return VByteArray(text.data(), vsizetype(text.size()));
}

// Every line of the stream, checking the end-of-text rules on the way.
bool readLines(VTextStream &stream, VStringList *lines, vsizetype limit)
{
    // Reads at most limit + 1 lines, so a stream that never reports its end fails instead of
    // looping forever. With limit 2 and two lines, the third call returns null and ends the loop;
    // a third real line makes the size 3 and the result false. A null line also has to agree with
    // atEnd().
    while (lines->size() <= limit) {
        const VString line = stream.readLine();
        if (line.isNull())
            return stream.atEnd();
        lines->append(line);
    }
    return false;
}

} // namespace

// The same rules are checked against different targets: a string is changed at once, while a
// device is written through a buffer and needs a flush or the end of the stream. Files are
// prepared and inspected with writeRaw and readRaw, and lines are collected by readLines, which
// relies on null meaning the end and empty meaning a blank line.
class TestVTextStream : public VObject
{
    V_OBJECT(TestVTextStream, VObject)

public:
    void init();
    void cleanup();

    void readLine_data();
    void readLine();
    void utf8AcrossChunks_data();
    void utf8AcrossChunks();
    void readLineMaxLength();
    void writeToFile();
    void writeWhereReadingStopped();
    void stringTarget();
    void writeWithoutTarget();

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(readLine_data)
    V_SLOT(readLine)
    V_SLOT(utf8AcrossChunks_data)
    V_SLOT(utf8AcrossChunks)
    V_SLOT(readLineMaxLength)
    V_SLOT(writeToFile)
    V_SLOT(writeWhereReadingStopped)
    V_SLOT(stringTarget)
    V_SLOT(writeWithoutTarget)
    V_META_END

private:
    // Replaced in init and dropped in cleanup, so fixed file names such as lines.txt do not meet
    // leftovers from an earlier run. The files opened in it are locals of the test functions and
    // are closed before cleanup.
    std::unique_ptr<VTemporaryDir> m_dir;
};

void TestVTextStream::init()
{
    m_dir = std::make_unique<VTemporaryDir>();
    VVERIFY(m_dir->isValid());
}

void TestVTextStream::cleanup()
{
    m_dir.reset();
}

void TestVTextStream::readLine_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VStringList>("lines");

    VTest::newRow("LF") << VString("a\nb\n") << VStringList({"a", "b"});
    VTest::newRow("CRLF") << VString("a\r\nb\r\n") << VStringList({"a", "b"});
    VTest::newRow("no final line end") << VString("a\nb") << VStringList({"a", "b"});
    VTest::newRow("blank lines are empty, not null")
        << VString("a\n\n\nb\n") << VStringList({"a", "", "", "b"});
    VTest::newRow("only a line end") << VString("\n") << VStringList({""});
    // No line at all, in contrast to the single line end above, which yields one empty line.
    VTest::newRow("empty text") << VString("") << VStringList();
    VTest::newRow("lone CR ends a line") << VString("a\rb\r") << VStringList({"a", "b"});
    // The first CR ends "a"; the CR and LF after it belong together and end one empty line. Taking
    // them as two line ends would give a second blank line.
    VTest::newRow("CR CRLF is one blank line")
        << VString("a\r\r\nb") << VStringList({"a", "", "b"});
    VTest::newRow("non-ASCII") << VString::fromUtf8(
                                      "\xc3\xa9t\xc3\xa9\n\xe2\x98\x85\xf0\x9f\x98\x80")
                               << VStringList({VString::fromUtf8("\xc3\xa9t\xc3\xa9"),
                                               VString::fromUtf8("\xe2\x98\x85\xf0\x9f\x98\x80")});
}

void TestVTextStream::readLine()
{
    VFETCH(VString, text);
    VFETCH(VStringList, lines);

    // The same lines from a string, a buffer and a file.
    {
        VString target = text;
        VTextStream stream(&target, VIODevice::ReadOnly);
        VStringList read;
        VVERIFY(readLines(stream, &read, lines.size()));
        VCOMPARE(read, lines);
        for (const VString &line : read)
            VVERIFY(!line.isNull());
    }
    {
        VBuffer buffer;
        buffer.setData(text.toUtf8());
        VVERIFY(buffer.open(VIODevice::ReadOnly));
        VTextStream stream(&buffer);
        VStringList read;
        VVERIFY(readLines(stream, &read, lines.size()));
        VCOMPARE(read, lines);
    }
    {
        const VString name = m_dir->filePath("lines.txt");
        writeRaw(name, text.toUtf8());
        VFile file(name);
        VVERIFY(file.open(VIODevice::ReadOnly));
        VTextStream stream(&file);
        VStringList read;
        VVERIFY(readLines(stream, &read, lines.size()));
        VCOMPARE(read, lines);
    }
}

// The prefix moves the four-byte character over the border at 16384. With 16380 it fills bytes
// 16380 to 16383 and just fits; with 16381, 16382 and 16383 it is split 3+1, 2+2 and 1+3; with
// 16384 it starts the second chunk.
void TestVTextStream::utf8AcrossChunks_data()
{
    VTest::addColumn<vsizetype>("prefix"); // ASCII bytes before the interesting part

    // The stream reads its device in chunks of 16384 bytes.
    for (vsizetype prefix : {16380, 16381, 16382, 16383, 16384})
        VTest::addRow("prefix %d", int(prefix)) << prefix;
}

void TestVTextStream::utf8AcrossChunks()
{
    VFETCH(vsizetype, prefix);
    const VByteArray start(prefix, 'a');
    // A four-byte character, a CRLF and a three-byte character around the
    // chunk border: none may be split or doubled.
    const VByteArray bytes = start + "\xf0\x9f\x98\x80\r\n\xe2\x98\x85\r\nend";
    const VString name = m_dir->filePath("chunks.txt");
    writeRaw(name, bytes);

    VFile file(name);
    VVERIFY(file.open(VIODevice::ReadOnly));
    VTextStream stream(&file);
    VStringList read;
    VVERIFY(readLines(stream, &read, 3));
    VCOMPARE(read, VStringList({VString::fromUtf8(start + "\xf0\x9f\x98\x80"),
                                VString::fromUtf8("\xe2\x98\x85"), VString("end")}));

    // Going back must also discard text and partial characters held from the first pass. readAll
    // leaves the line ends alone, so the result is compared with all the bytes decoded, CRLF
    // included.
    VVERIFY(stream.seek(0));
    VCOMPARE(stream.readAll(), VString::fromUtf8(bytes));
    VVERIFY(stream.atEnd());
}

void TestVTextStream::readLineMaxLength()
{
    VString text("abcdef\nxy");
    VTextStream stream(&text);
    // The limit cuts inside the line without losing anything: the rest, "ef", comes with the next
    // call. That call meets the line end before its limit and consumes it, so the third starts at
    // "xy" and not with an empty line.
    VCOMPARE(stream.readLine(4), VString("abcd"));
    VCOMPARE(stream.readLine(4), VString("ef"));
    VCOMPARE(stream.readLine(), VString("xy"));
    VVERIFY(stream.readLine().isNull());
}

void TestVTextStream::writeToFile()
{
    const VString name = m_dir->filePath("out.txt");
    {
        VFile file(name);
        // NewOnly asks for a file that does not exist yet, which the fresh folder from init
        // guarantees.
        VVERIFY(file.open(VIODevice::ReadWrite | VIODevice::NewOnly));
        VTextStream stream(&file);
        stream << VString::fromUtf8("h\xc3\xa9llo") << ' ' << 42 << VChar(u'/') << -7LL << " "
               << VStringView(u"\u2605") << "\n";
        // Needed before looking at the file: until then the text may still sit in the stream's
        // buffer, and the status would say nothing about the real write.
        stream.flush();
        VCOMPARE(stream.status(), VTextStream::Ok);
        VCOMPARE(readRaw(name), VByteArray("h\xc3\xa9llo 42/-7 \xe2\x98\x85\n"));

        // Reading back through the same file.
        VVERIFY(file.seek(0));
        // A second stream on the same device starts with no state of its own. The first is still
        // alive, but its flush left nothing that could be written later, after the seek.
        VTextStream reader(&file);
        VCOMPARE(reader.readLine(), VString::fromUtf8("h\xc3\xa9llo 42/-7 \xe2\x98\x85"));
        VVERIFY(reader.readLine().isNull());
    }
    // What is left unflushed reaches the file when the stream goes.
    {
        VFile file(name);
        // Append keeps the line written above, which the count below includes.
        VVERIFY(file.open(VIODevice::WriteOnly | VIODevice::Append));
        // Declared after file, so it is destroyed first and can still write its remaining text to
        // an open device.
        VTextStream stream(&file);
        for (int i = 0; i < 3000; ++i)
            stream << "line " << i << "\n";
    }
    const VByteArray all = readRaw(name);
    VVERIFY(all.endsWith("line 2999\n"));
    // One line from the first block and 3000 from the loop.
    VCOMPARE(all.count('\n'), vsizetype(3001));

    // A stream on a read-only file reports its failed writes.
    VFile readOnly(name);
    VVERIFY(readOnly.open(VIODevice::ReadOnly));
    VTextStream failing(&readOnly);
    failing << "x";
    // Hands the text to the device, which refuses it; the status is read after that.
    failing.flush();
    VCOMPARE(failing.status(), VTextStream::WriteFailed);
}

void TestVTextStream::writeWhereReadingStopped()
{
    const VString name = m_dir->filePath("mixed.txt");
    writeRaw(name, "one\ntwo\nthree\n");
    {
        VFile file(name);
        VVERIFY(file.open(VIODevice::ReadWrite));
        VTextStream stream(&file);
        VCOMPARE(stream.readLine(), VString("one"));
        // "one" and its line end are 4 bytes. The whole file is shorter than one read chunk, so
        // the device may already be further on; pos() has to give the place the reader has
        // reached.
        VCOMPARE(stream.pos(), vint64(4));
        // Replaces bytes 4 to 6, "two", and leaves the line end at byte 7. Reading goes on from
        // there, so the next line is the empty rest of the second one, followed by "three". The
        // file keeps its length.
        stream << "TWO";
        stream.flush();
        VCOMPARE(stream.readLine(), VString(""));
        VCOMPARE(stream.readLine(), VString("three"));
    }
    VCOMPARE(readRaw(name), VByteArray("one\nTWO\nthree\n"));
}

void TestVTextStream::stringTarget()
{
    VString text("kept");
    {
        // Without a mode the old text is kept. Writing adds at the end while reading begins at the
        // start, so the first line read holds both "kept" and the new text.
        VTextStream stream(&text);
        stream << " more" << 1 << "\n";
        VCOMPARE(text, VString("kept more1\n")); // written at once
        VCOMPARE(stream.readLine(), VString("kept more1"));
        VVERIFY(stream.atEnd());
        stream << "tail";
        // Writing more ends the at-end state, and readAll then returns just the part not read yet.
        VVERIFY(!stream.atEnd());
        VCOMPARE(stream.readAll(), VString("tail"));
        VVERIFY(stream.seek(0));
        VCOMPARE(stream.pos(), vint64(0));
        VCOMPARE(stream.read(4), VString("kept"));
        // The text is 15 characters long by now, so position 100 lies outside it and is refused.
        VVERIFY(!stream.seek(100));
    }
    // WriteOnly without Append empties the string on construction, before anything is written.
    VTextStream emptied(&text, VIODevice::WriteOnly);
    VCOMPARE(text, VString(""));
    emptied << "x";
    VCOMPARE(text, VString("x"));

    VString appended("a");
    // With Append the read position starts at the end too, so readAll gives "b" and not "ab",
    // though the string holds both.
    VTextStream atEnd(&appended, VIODevice::ReadWrite | VIODevice::Append);
    VVERIFY(atEnd.atEnd());
    atEnd << "b";
    VCOMPARE(atEnd.readAll(), VString("b"));
    VCOMPARE(appended, VString("ab"));
}

void TestVTextStream::writeWithoutTarget()
{
    // With neither string nor device, reading behaves like an empty text, while a write sets
    // WriteFailed without waiting for a flush. The status stays until resetStatus clears it.
    VTextStream stream;
    VVERIFY(stream.atEnd());
    VVERIFY(stream.readLine().isNull());
    stream << "lost";
    VCOMPARE(stream.status(), VTextStream::WriteFailed);
    stream.resetStatus();
    VCOMPARE(stream.status(), VTextStream::Ok);
}

VTEST_MAIN(TestVTextStream)
