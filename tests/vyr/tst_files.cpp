
// Files and devices: VIODevice (through VFile, VBuffer and a sequential test
// device), VFile, VFileInfo, VTemporaryDir/VTemporaryFile, compiled-in
// resources, environment variables, VLibraryInfo and VStandardPaths.

#include "vyr/core/vbuffer.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vresource.h"
#include "vyr/core/vstandardpaths.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vtemporaryfile.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using Bytes = VList<VByteArray>;
using CString = const char *;
using OptionalBytes = std::optional<VByteArray>; // nullopt: the file must not exist

namespace {

// Test helpers that go around the classes under test.
void writeRaw(const VString &path, const VByteArray &bytes)
{
    // An existing file is emptied first, and binary mode writes the bytes unchanged. The stream
    // closes at the end of the function, so the content is in the file when the test goes on.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), std::streamsize(bytes.size()));
}

// Gives nullopt when the file cannot be opened, which the tests take as "does not exist". An empty
// file gives an empty array instead, so the two cases compare as different.
OptionalBytes readRaw(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    // For an empty file this sets the fail bit of s, since nothing was inserted, but str() still
    // returns the empty string that is wanted.
    s << in.rdbuf();
    const std::string text = s.str();
    return VByteArray(text.data(), vsizetype(text.size()));
}

// Resolves symbolic links and dots through the C library. The path must exist, otherwise the
// result is a null string.
VString realPath(const VString &path)
{
    // With a null second argument realpath() allocates the result, which has to be released with
    // free() once it has been copied.
    char *resolved = ::realpath(path.toStdString().c_str(), nullptr);
    if (!resolved)
        return VString();
    VString result = VString::fromUtf8(resolved);
    std::free(resolved);
    return result;
}

// Sets an environment variable for the life of the object, then restores it.
class EnvironmentOverride
{
public:
    // A null value removes the variable for the life of the object, while "" sets it to an empty
    // value.
    EnvironmentOverride(const char *name, const char *value) : m_name(name)
    {
        // Copies the old value into a string, because the pointer from getenv() may no longer be
        // valid after setenv() or unsetenv().
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back the old value, or removes the variable if there was none. Two overrides of one
    // variable may be nested: locals are destroyed in reverse order, so the outer one restores
    // last and brings back the original.
    ~EnvironmentOverride()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Stores the pointer and not a copy, so the name must outlive the object. The tests pass
    // string literals.
    const char *m_name;
    // Stays nullopt if the variable was not set, which is different from being set to an empty
    // value.
    std::optional<std::string> m_old;
};

// A sequential device fed by the test, like a pipe end.
class FeedDevice : public VIODevice
{
    V_OBJECT(FeedDevice, VIODevice)
public:
    // Like a pipe end: the new bytes are readable inside readyRead().
    void feed(const char *bytes)
    {
        m_pending.append(bytes);
        readyRead();
    }
    // Makes the base class treat the device as a stream without positions: sequentialDevice
    // expects pos() to be 0 and seek() to fail.
    bool isSequential() const override { return true; }
    // Adds the bytes still waiting here to those the base class has already pulled into its own
    // buffer. Without the second part, "partial" would drop out of the count once canReadLine()
    // had fetched it.
    vint64 bytesAvailable() const override
    {
        return m_pending.size() + VIODevice::bytesAvailable();
    }

protected:
    // Hands over at most maxSize bytes from the front and removes them, so a byte is delivered
    // once. With nothing pending it returns 0, which means no data at the moment and not an error.
    vint64 readData(char *data, vint64 maxSize) override
    {
        const vint64 n = std::min<vint64>(maxSize, m_pending.size());
        std::copy(m_pending.constData(), m_pending.constData() + n, data);
        m_pending.remove(0, n);
        return n;
    }
    // Claims to have taken the bytes and drops them. The test opens the device read only and
    // expects write() to return -1, so the refusal has to come from the base class.
    vint64 writeData(const char *, vint64 size) override { return size; }

private:
    // Bytes that were fed but not yet fetched by readData().
    VByteArray m_pending;
};

} // namespace

// The tests work in the temporary folder held by m_dir, which init() creates and cleanup()
// removes, so files left by one test do not reach the next. Most tests prepare files with
// writeRaw(), act through the class under test and check the result with readRaw(), so that a
// fault in VFile cannot hide itself. The _data methods supply the rows for the test of the same
// name.
class TestFiles : public VObject
{
    V_OBJECT(TestFiles, VObject)

public:
    void init();
    void cleanup();

    void readAll_data();
    void readAll();
    void readLineBytes_data();
    void readLineBytes();
    void readLineIntoBuffer();
    void openModes_data();
    void openModes();
    void openErrors_data();
    void openErrors();
    void writeAfterReadAhead();
    void seekAndPeek();
    void renameRefusesExistingTarget();
    void copyFile();
    void removeAndExists();
    void sequentialDevice();
    void buffer();
    void fileInfoNames_data();
    void fileInfoNames();
    void fileInfoOnDisk();
    void fileInfoLastModified();
    void temporaryDir();
    void temporaryDirTemplate();
    void temporaryFile();
    void resources();
    void environment_data();
    void environment();
    void libraryInfo_data();
    void libraryInfo();
    void standardPaths();

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(readAll_data)
    V_SLOT(readAll)
    V_SLOT(readLineBytes_data)
    V_SLOT(readLineBytes)
    V_SLOT(readLineIntoBuffer)
    V_SLOT(openModes_data)
    V_SLOT(openModes)
    V_SLOT(openErrors_data)
    V_SLOT(openErrors)
    V_SLOT(writeAfterReadAhead)
    V_SLOT(seekAndPeek)
    V_SLOT(renameRefusesExistingTarget)
    V_SLOT(copyFile)
    V_SLOT(removeAndExists)
    V_SLOT(sequentialDevice)
    V_SLOT(buffer)
    V_SLOT(fileInfoNames_data)
    V_SLOT(fileInfoNames)
    V_SLOT(fileInfoOnDisk)
    V_SLOT(fileInfoLastModified)
    V_SLOT(temporaryDir)
    V_SLOT(temporaryDirTemplate)
    V_SLOT(temporaryFile)
    V_SLOT(resources)
    V_SLOT(environment_data)
    V_SLOT(environment)
    V_SLOT(libraryInfo_data)
    V_SLOT(libraryInfo)
    V_SLOT(standardPaths)
    V_META_END

private:
    // Needs the folder made by init(), since m_dir is null before that and after cleanup(). It
    // builds the path and does not create the file.
    VString path(const char *name) const { return m_dir->filePath(VString::fromUtf8(name)); }

    // Owns the folder. Destroying the object deletes the folder with its contents, as temporaryDir
    // checks.
    std::unique_ptr<VTemporaryDir> m_dir;
};

void TestFiles::init()
{
    m_dir = std::make_unique<VTemporaryDir>();
    VVERIFY(m_dir->isValid());
}

void TestFiles::cleanup()
{
    m_dir.reset();
}

void TestFiles::readAll_data()
{
    VTest::addColumn<VByteArray>("content");
    VTest::addColumn<bool>("text");
    VTest::addColumn<VByteArray>("expected");

    // With 16383 bytes in front, the CR is byte 16384, the last of a 16 KiB block, and the LF
    // begins the next one. The reader has to hold the CR back until it has seen the byte after it.
    const VByteArray x(16383, 'x');
    VTest::newRow("binary keeps CRLF")
        << VByteArray("a\r\nb\r\n") << false << VByteArray("a\r\nb\r\n");
    VTest::newRow("text drops CR of CRLF")
        << VByteArray("a\r\nb\r\n") << true << VByteArray("a\nb\n");
    VTest::newRow("text keeps lone CR") << VByteArray("a\rb") << true << VByteArray("a\rb");
    VTest::newRow("text keeps final CR") << VByteArray("a\r") << true << VByteArray("a\r");
    // One CR is dropped for the LF that follows directly. The CR before it is followed by another
    // CR and stays.
    VTest::newRow("text CR CR LF") << VByteArray("a\r\r\nb") << true << VByteArray("a\r\nb");
    VTest::newRow("text CRLF across the read chunk") << x + "\r\ny" << true << x + "\ny";
    VTest::newRow("empty file") << VByteArray("") << true << VByteArray("");
    VTest::newRow("large binary") << VByteArray(100000, 'z') << false << VByteArray(100000, 'z');
}

void TestFiles::readAll()
{
    VFETCH(VByteArray, content);
    VFETCH(bool, text);
    VFETCH(VByteArray, expected);
    const VString name = path("data.txt");
    writeRaw(name, content);

    VFile file(name);
    VVERIFY(file.open(text ? VIODevice::ReadOnly | VIODevice::Text : VIODeviceBase::ReadOnly));
    VCOMPARE(file.readAll(), expected);
    // The whole file is consumed: a second readAll gives nothing.
    VVERIFY(file.atEnd());
    // The position counts bytes of the file, not of the text returned. For "a\r\nb\r\n" in text
    // mode it is 6, although readAll() gave 4 bytes.
    VCOMPARE(file.pos(), content.size());
    VCOMPARE(file.readAll(), VByteArray(""));
}

void TestFiles::readLineBytes_data()
{
    VTest::addColumn<VByteArray>("content");
    VTest::addColumn<bool>("text");
    // The expected lines include their LF, so a last line without one can be told from a finished
    // one.
    VTest::addColumn<Bytes>("lines");

    VTest::newRow("last line without LF") << VByteArray("a\nb") << false << Bytes{"a\n", "b"};
    VTest::newRow("final LF adds no line") << VByteArray("a\nb\n") << false << Bytes{"a\n", "b\n"};
    VTest::newRow("blank lines") << VByteArray("\n\nc\n") << false << Bytes{"\n", "\n", "c\n"};
    VTest::newRow("binary keeps CRLF") << VByteArray("a\r\nb") << false << Bytes{"a\r\n", "b"};
    VTest::newRow("text turns CRLF into LF")
        << VByteArray("a\r\nb\r\n") << true << Bytes{"a\n", "b\n"};
    // The line of 40000 bytes has to be put together from several reads, and "end" must not be
    // lost behind it.
    VTest::newRow("line longer than a chunk")
        << VByteArray(40000, 'q') + "\nend" << false << Bytes{VByteArray(40000, 'q') + "\n", "end"};
    // atEnd() is true from the start, so the loop in the test does not run and the list stays
    // empty.
    VTest::newRow("empty") << VByteArray("") << false << Bytes{};
}

void TestFiles::readLineBytes()
{
    VFETCH(VByteArray, content);
    VFETCH(bool, text);
    VFETCH(Bytes, lines);
    const VString name = path("lines.txt");
    writeRaw(name, content);

    VFile file(name);
    VVERIFY(file.open(text ? VIODevice::ReadOnly | VIODevice::Text : VIODeviceBase::ReadOnly));
    Bytes read;
    while (!file.atEnd()) {
        read.append(file.readLine());
        // Checked inside the loop, so surplus lines are noticed at once. A readLine() that made no
        // progress would otherwise keep the loop going for ever.
        VVERIFY(read.size() <= lines.size());
    }
    VCOMPARE(read, lines);
}

void TestFiles::readLineIntoBuffer()
{
    const VString name = path("lines.txt");
    writeRaw(name, "abcdef\nxy\n");
    VFile file(name);
    VVERIFY(file.open(VIODevice::ReadOnly));
    char buffer[5];
    // At most size - 1 bytes, ended by a zero byte; the rest stays for later.
    VCOMPARE(file.readLine(buffer, sizeof buffer), vint64(4));
    VCOMPARE(buffer, "abcd");
    // What is left of the first line, "ef\n", still ends in a LF, so it counts as a full line.
    VVERIFY(file.canReadLine());
    // Here the line end stops the reading before the buffer is full: three bytes and the zero
    // byte. Together with the first four they give position 7.
    VCOMPARE(file.readLine(buffer, sizeof buffer), vint64(3));
    VCOMPARE(buffer, "ef\n");
    VCOMPARE(file.pos(), vint64(7));
    VCOMPARE(file.readLine(), VByteArray("xy\n"));
    VVERIFY(!file.canReadLine());
    // One byte has room for the closing zero and no data. The file is also at its end by now, and
    // the result is -1, not 0.
    VCOMPARE(file.readLine(buffer, 1), vint64(-1));
}

void TestFiles::openModes_data()
{
    // The expected write result is -1 where writing is refused, and the content is nullopt where
    // no file may come into being. The mode is held as an int and turned back into flags by the
    // test.
    VTest::addColumn<bool>("existing");
    VTest::addColumn<int>("mode");
    VTest::addColumn<bool>("opens");
    VTest::addColumn<vint64>("written");
    VTest::addColumn<OptionalBytes>("content");

    using D = VIODevice;
    const OptionalBytes old = VByteArray("old text");
    VTest::newRow("WriteOnly empties")
        << true << int(D::WriteOnly) << true << vint64(3) << OptionalBytes("new");
    // Only the first three bytes are replaced: "old" becomes "new" and " text" stays. Unlike
    // WriteOnly, ReadWrite does not empty the file.
    VTest::newRow("ReadWrite overwrites in place")
        << true << int(D::ReadWrite) << true << vint64(3) << OptionalBytes("new text");
    VTest::newRow("ReadWrite Truncate empties")
        << true << int(D::ReadWrite | D::Truncate) << true << vint64(3) << OptionalBytes("new");
    // Append alone is enough to write; the next row shows that adding WriteOnly makes no
    // difference.
    VTest::newRow("Append adds at the end")
        << true << int(D::Append) << true << vint64(3) << OptionalBytes("old textnew");
    VTest::newRow("WriteOnly Append adds at the end")
        << true << int(D::WriteOnly | D::Append) << true << vint64(3)
        << OptionalBytes("old textnew");
    VTest::newRow("WriteOnly creates")
        << false << int(D::WriteOnly) << true << vint64(3) << OptionalBytes("new");
    // Opening fails, so the write goes to a closed device and returns -1, and the old content must
    // be untouched.
    VTest::newRow("NewOnly refuses an existing file")
        << true << int(D::ReadWrite | D::NewOnly) << false << vint64(-1) << old;
    VTest::newRow("NewOnly creates")
        << false << int(D::ReadWrite | D::NewOnly) << true << vint64(3) << OptionalBytes("new");
    VTest::newRow("ExistingOnly does not create")
        << false << int(D::WriteOnly | D::ExistingOnly) << false << vint64(-1) << OptionalBytes();
    VTest::newRow("ReadOnly does not create")
        << false << int(D::ReadOnly) << false << vint64(-1) << OptionalBytes();
    // The one row where opening succeeds and writing still fails.
    VTest::newRow("ReadOnly refuses writes")
        << true << int(D::ReadOnly) << true << vint64(-1) << old;
}

void TestFiles::openModes()
{
    VFETCH(bool, existing);
    VFETCH(int, mode);
    VFETCH(bool, opens);
    VFETCH(vint64, written);
    VFETCH(OptionalBytes, content);
    const VString name = path("mode.txt");
    if (existing)
        writeRaw(name, "old text");

    {
        // The block closes the file before it is read back, so that bytes held in a write buffer
        // have reached the disk.
        VFile file(name);
        VCOMPARE(file.open(VIODevice::OpenMode::fromInt(mode)), opens);
        VCOMPARE(file.isOpen(), opens);
        VCOMPARE(file.write("new"), written);
        // Appending starts behind the 8 bytes of "old text" and ends at 8 + 3 = 11. The other
        // modes start at 0 and end at 3.
        if (opens && written > 0)
            VCOMPARE(file.pos(), (mode & VIODevice::Append) ? vint64(11) : vint64(3));
    }
    VCOMPARE(readRaw(name), content);
}

void TestFiles::openErrors_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<int>("mode");
    VTest::addColumn<VString>("errorText");

    // Apart from the missing name, the expected texts are those the system gives for its error
    // codes. Names are relative to the temporary folder.
    VTest::newRow("missing file") << VString("missing/file.txt") << int(VIODevice::ReadOnly)
                                  << VString("No such file or directory");
    // The dot stands for the temporary folder itself. The system allows a folder to be opened for
    // reading, so VFile has to turn it down on its own account.
    VTest::newRow("folder") << VString(".") << int(VIODevice::ReadOnly)
                            << VString("Is a directory");
    VTest::newRow("no name") << VString() << int(VIODevice::ReadOnly)
                             << VString("No file name specified");
    // plain.txt is an ordinary file, so the system cannot go through it to reach "inner".
    VTest::newRow("file in place of a folder")
        << VString("plain.txt/inner") << int(VIODevice::WriteOnly) << VString("Not a directory");
    VTest::newRow("no permission")
        << VString("locked.txt") << int(VIODevice::ReadOnly) << VString("Permission denied");
}

void TestFiles::openErrors()
{
    VFETCH(VString, name);
    VFETCH(int, mode);
    VFETCH(VString, errorText);
    writeRaw(path("plain.txt"), "x");
    writeRaw(path("locked.txt"), "x");
    ::chmod(path("locked.txt").toStdString().c_str(), 0);
    // The superuser may read a file whatever its mode, so the open would succeed there and the row
    // would prove nothing.
    if (name == u"locked.txt" && ::geteuid() == 0)
        VSKIP("file permissions do not bind the superuser");

    // An empty name is passed on as it is. Joined with the folder it would no longer be empty, and
    // a different error would result.
    VFile file(name.isEmpty() ? name : m_dir->filePath(name));
    VVERIFY(!file.open(VIODevice::OpenMode::fromInt(mode)));
    VVERIFY(!file.isOpen());
    VCOMPARE(file.error(), VFile::OpenError);
    VCOMPARE(file.errorString(), errorText);
    // A later success clears the error.
    file.setFileName(path("plain.txt"));
    // Uses the same object that just failed, so a state left over from the failure would show up
    // here.
    VVERIFY(file.open(VIODevice::ReadOnly));
    VCOMPARE(file.error(), VFile::NoError);
}

void TestFiles::writeAfterReadAhead()
{
    // Line reading reads ahead; a write must still land where reading stopped.
    const VString name = path("rw.txt");
    writeRaw(name, "line1\nline2\nline3\n");
    {
        VFile file(name);
        VVERIFY(file.open(VIODevice::ReadWrite));
        VCOMPARE(file.readLine(), VByteArray("line1\n"));
        VCOMPARE(file.pos(), vint64(6));
        VCOMPARE(file.bytesAvailable(), vint64(12));
        // Must replace bytes 6 to 10. If the read-ahead were not undone, the text would land where
        // the descriptor stands, behind the data already fetched.
        VCOMPARE(file.write("LINE2"), vint64(5));
        VCOMPARE(file.pos(), vint64(11));
        // Reading goes on directly behind the written bytes, at position 11, with the LF of the
        // second line.
        VCOMPARE(file.readAll(), VByteArray("\nline3\n"));
    }
    VCOMPARE(readRaw(name), OptionalBytes("line1\nLINE2\nline3\n"));
}

void TestFiles::seekAndPeek()
{
    const VString name = path("seek.txt");
    writeRaw(name, "0123456789");
    VFile file(name);
    VVERIFY(file.open(VIODevice::ReadOnly));
    VCOMPARE(file.size(), vint64(10));
    VVERIFY(file.seek(3));
    // Looks at the bytes without using them up: the position stays 3, and the read that follows
    // returns the same "34".
    VCOMPARE(file.peek(2), VByteArray("34"));
    VCOMPARE(file.pos(), vint64(3));
    VCOMPARE(file.read(2), VByteArray("34"));
    VCOMPARE(file.pos(), vint64(5));
    char c = 0;
    VVERIFY(file.getChar(&c));
    VCOMPARE(c, '5');
    // After '5' the position is 6. Skipping "67" moves it to 8 and leaves "89".
    VCOMPARE(file.skip(2), vint64(2));
    VCOMPARE(file.readAll(), VByteArray("89"));
    VVERIFY(file.seek(0));
    // Going back has to clear the end state reached by readAll().
    VVERIFY(!file.atEnd());
    VCOMPARE(file.read(3), VByteArray("012"));
    VVERIFY(!file.seek(-1));
    VCOMPARE(file.error(), VFile::PositionError);
}

void TestFiles::renameRefusesExistingTarget()
{
    const VString a = path("a.txt"), b = path("b.txt"), c = path("c.txt");
    writeRaw(a, "A");
    writeRaw(b, "B");

    VFile file(a);
    VVERIFY(file.open(VIODevice::ReadOnly));
    // The system's own rename() would replace the target without a word, so this refusal has to
    // come from VFile.
    VVERIFY(!file.rename(b));
    VCOMPARE(file.error(), VFile::RenameError);
    // After a failed rename the object keeps its old name, and both files keep their content.
    VCOMPARE(file.fileName(), a);
    VCOMPARE(readRaw(a), OptionalBytes("A"));
    VCOMPARE(readRaw(b), OptionalBytes("B"));

    // An open file is closed first, and the object follows the file.
    VVERIFY(file.rename(c));
    VVERIFY(!file.isOpen());
    VCOMPARE(file.fileName(), c);
    VCOMPARE(readRaw(a), OptionalBytes());
    VCOMPARE(readRaw(c), OptionalBytes("A"));

    // A folder of the new name blocks the rename too.
    VVERIFY(VDir(m_dir->path()).mkdir("folder"));
    // The failed call must leave c in place, which the successful rename on the next line relies
    // on.
    VVERIFY(!VFile::rename(c, path("folder")));
    VVERIFY(VFile::rename(c, a));
    VCOMPARE(readRaw(a), OptionalBytes("A"));
}

void TestFiles::copyFile()
{
    const VString source = path("source.txt");
    // The CRLF shows that copying does not convert text, and the length makes the copy take in
    // more than a small block.
    const VByteArray content = VByteArray("line\r\n") + VByteArray(70000, 'c');
    writeRaw(source, content);
    ::chmod(source.toStdString().c_str(), 0750);

    VVERIFY(VFile::copy(source, path("copy.txt")));
    VCOMPARE(readRaw(path("copy.txt")), OptionalBytes(content));
    struct stat st;
    VCOMPARE(::stat(path("copy.txt").toStdString().c_str(), &st), 0);
    // The execute bits in 0750 are not given to newly created files by default, so they can only
    // come from the source.
    VCOMPARE(int(st.st_mode & 0777), 0750);

    // Never over an existing file.
    writeRaw(path("taken.txt"), "keep");
    VFile file(source);
    VVERIFY(!file.copy(path("taken.txt")));
    VCOMPARE(file.error(), VFile::CopyError);
    VCOMPARE(readRaw(path("taken.txt")), OptionalBytes("keep"));

    // A failed copy must not leave an empty target behind.
    VVERIFY(!VFile::copy(path("missing.txt"), path("other.txt")));
    VCOMPARE(readRaw(path("other.txt")), OptionalBytes());
}

void TestFiles::removeAndExists()
{
    const VString name = path("gone.txt");
    VVERIFY(!VFile::exists(name));
    writeRaw(name, "x");
    VFile file(name);
    VVERIFY(file.exists());
    VVERIFY(VFile::exists(name));
    VVERIFY(file.open(VIODevice::ReadOnly));
    // Removing an open file closes it first, as the next check shows.
    VVERIFY(file.remove());
    VVERIFY(!file.isOpen());
    VVERIFY(!file.exists());
    // The file is already gone, so a second removal is an error and not a silent success.
    VVERIFY(!file.remove());
    VCOMPARE(file.error(), VFile::RemoveError);
    VVERIFY(!VFile::exists(VString()));
}

void TestFiles::sequentialDevice()
{
    FeedDevice device;
    VVERIFY(device.open(VIODevice::ReadOnly));
    VCOMPARE(device.pos(), vint64(0));
    // Even seeking to the current position is refused, because the device is sequential.
    VVERIFY(!device.seek(0));
    device.feed("partial");
    // To look for a LF the base class has to fetch the bytes from readData(), which moves them out
    // of m_pending into its own buffer.
    VVERIFY(!device.canReadLine());
    // The bytes pulled in while looking for a line end stay available.
    VCOMPARE(device.bytesAvailable(), vint64(7));
    Bytes linesInSignal;
    // The connection is kept so that it can be ended below. The handler takes out full lines and
    // leaves an unfinished one for the next feed.
    const auto connection =
        VObject::connect(&device, &VIODevice::readyRead, [&device, &linesInSignal] {
            while (device.canReadLine())
                linesInSignal.append(device.readLine());
        });
    device.feed(" line\nnext");
    // The first line is joined from two feeds. "next" has no LF yet, so its 4 bytes remain in the
    // buffer.
    VCOMPARE(linesInSignal, Bytes{"partial line\n"});
    VVERIFY(VObject::disconnect(connection));
    VCOMPARE(device.bytesAvailable(), vint64(4));
    // Closing keeps what is buffered.
    device.close();
    // Reading a closed device gives nothing, but the bytes are not lost: after reopening,
    // readAll() returns them.
    VCOMPARE(device.read(4), VByteArray());
    VVERIFY(device.open(VIODevice::ReadOnly));
    VCOMPARE(device.readAll(), VByteArray("next"));
    VVERIFY(device.atEnd());
    VCOMPARE(device.write("x"), vint64(-1));
    VCOMPARE(device.errorString(), VString("ReadOnly device"));
}

void TestFiles::buffer()
{
    VBuffer buffer;
    buffer.setData("old");
    VVERIFY(buffer.open(VIODevice::WriteOnly));
    VCOMPARE(buffer.data(), VByteArray("old")); // WriteOnly does not empty it
    VCOMPARE(buffer.write("ab"), vint64(2));
    // Writing starts at position 0 and replaces two of the three old bytes, so the "d" of "old" is
    // left.
    VCOMPARE(buffer.data(), VByteArray("abd"));
    // Continues at position 2, replaces the "d" and lets the data grow from 3 to 5 bytes.
    VCOMPARE(buffer.write("cde"), vint64(3));
    VCOMPARE(buffer.data(), VByteArray("abcde"));
    // While writing, the position may go past the end. The gap, bytes 5 and 6, is filled with
    // zeros once "!" is written at 7.
    VVERIFY(buffer.seek(7));
    VCOMPARE(buffer.write("!"), vint64(1));
    // The length is given because the zero bytes inside the literal would otherwise end the
    // string.
    VCOMPARE(buffer.data(), VByteArray("abcde\0\0!", 8));
    buffer.close();

    VVERIFY(buffer.open(VIODevice::ReadOnly));
    VVERIFY(!buffer.isSequential());
    VCOMPARE(buffer.bytesAvailable(), vint64(8));
    VCOMPARE(buffer.read(3), VByteArray("abc"));
    VCOMPARE(buffer.bytesAvailable(), vint64(5));
    // The data has 8 bytes, so 8 would be the end itself and 9 lies beyond it.
    VVERIFY(!buffer.seek(9)); // not past the end while read only
    buffer.close();

    // Emptying in place keeps the capacity.
    VVERIFY(buffer.open(VIODevice::ReadWrite));
    // buffer() gives access to the stored bytes themselves, so the resize below changes what the
    // device reads and writes.
    const vsizetype capacity = buffer.buffer().capacity();
    buffer.buffer().resize(0);
    // Resizing goes past the device and does not concern its position, so the position is set
    // explicitly before writing again.
    VVERIFY(buffer.seek(0));
    VCOMPARE(buffer.buffer().capacity(), capacity);
    VVERIFY(buffer.atEnd());
    VCOMPARE(buffer.write("x\r\ny\n"), vint64(5));
    VVERIFY(buffer.seek(0));
    VVERIFY(buffer.canReadLine());
    // Opened without Text, so the CR stays. The same bytes opened with Text lose it in the check
    // that follows.
    VCOMPARE(buffer.readLine(), VByteArray("x\r\n"));
    buffer.close();

    VVERIFY(buffer.open(VIODevice::ReadOnly | VIODevice::Text));
    VCOMPARE(buffer.readAll(), VByteArray("x\ny\n"));
    buffer.close();
    // Truncate is what empties the data; WriteOnly alone kept "old" at the start of this test.
    VVERIFY(buffer.open(VIODevice::WriteOnly | VIODevice::Truncate));
    VCOMPARE(buffer.size(), vint64(0));
}

void TestFiles::fileInfoNames_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("fileName");
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("baseName");
    VTest::addColumn<VString>("completeBaseName");
    VTest::addColumn<VString>("suffix");
    VTest::addColumn<VString>("completeSuffix");
    VTest::addColumn<bool>("relative");

    // The base name ends at the first dot and the complete base name at the last. The suffix
    // follows the last dot and the complete suffix the first, hence "zel" and "ui.zel".
    VTest::newRow("two suffixes") << VString("/a/b/Button.ui.zel") << VString("Button.ui.zel")
                                  << VString("/a/b") << VString("Button") << VString("Button.ui")
                                  << VString("zel") << VString("ui.zel") << false;
    // A name without a folder has the path ".", not an empty one.
    VTest::newRow("relative one suffix")
        << VString("build.debug") << VString("build.debug") << VString(".") << VString("build")
        << VString("build") << VString("debug") << VString("debug") << true;
    VTest::newRow("dash in name") << VString("src/kebab-case.h") << VString("kebab-case.h")
                                  << VString("src") << VString("kebab-case")
                                  << VString("kebab-case") << VString("h") << VString("h") << true;
    VTest::newRow("no suffix") << VString("dir/README") << VString("README") << VString("dir")
                               << VString("README") << VString("README") << VString("")
                               << VString("") << true;
    // The leading dot counts like any other dot, so the base name is empty and all the rest is the
    // suffix.
    VTest::newRow("hidden file") << VString("/.config") << VString(".config") << VString("/")
                                 << VString("") << VString("") << VString("config")
                                 << VString("config") << false;
    // The part behind the last slash is empty, so there is no file name, and the path is the
    // folder without its slash.
    VTest::newRow("trailing slash")
        << VString("/a/b/") << VString("") << VString("/a/b") << VString("") << VString("")
        << VString("") << VString("") << false;
    // A resource path counts as absolute, although it begins with a colon and not with a slash.
    VTest::newRow("resource") << VString(":/data/x.zel") << VString("x.zel") << VString(":/data")
                              << VString("x") << VString("x") << VString("zel") << VString("zel")
                              << false;
}

void TestFiles::fileInfoNames()
{
    VFETCH(VString, file);
    VFETCH(VString, fileName);
    // The fetched column hides the member function path() inside this test.
    VFETCH(VString, path);
    VFETCH(VString, baseName);
    VFETCH(VString, completeBaseName);
    VFETCH(VString, suffix);
    VFETCH(VString, completeSuffix);
    VFETCH(bool, relative);
    // The names are worked out from the text of the path, so the files in the table need not
    // exist.
    const VFileInfo info(file);
    VCOMPARE(info.fileName(), fileName);
    VCOMPARE(info.path(), path);
    VCOMPARE(info.baseName(), baseName);
    VCOMPARE(info.completeBaseName(), completeBaseName);
    VCOMPARE(info.suffix(), suffix);
    VCOMPARE(info.completeSuffix(), completeSuffix);
    VCOMPARE(info.isRelative(), relative);
    VCOMPARE(info.isAbsolute(), !relative);
    VCOMPARE(info.filePath(), file);
}

void TestFiles::fileInfoOnDisk()
{
    // The temporary folder may itself be reached through a symbolic link. Resolving it first lets
    // the canonical results below be compared with plain joined paths.
    const VString root = realPath(m_dir->path());
    VVERIFY(VDir(root).mkpath("real/inner"));
    writeRaw(root + "/real/inner/f.txt", "12345");
    // The targets are relative and count from the folder that holds the link. The second one
    // points to a name that does not exist.
    VCOMPARE(::symlink("real", (root + "/link").toStdString().c_str()), 0);
    VCOMPARE(::symlink("nowhere", (root + "/broken").toStdString().c_str()), 0);

    const VFileInfo viaLink(root + "/link/inner/../inner/./f.txt");
    VVERIFY(viaLink.exists());
    VVERIFY(viaLink.isFile());
    VVERIFY(!viaLink.isDir());
    VCOMPARE(viaLink.size(), vint64(5));
    // The canonical path follows the link to "real", while the absolute path further down only
    // tidies the dots and keeps "link".
    VCOMPARE(viaLink.canonicalFilePath(), root + "/real/inner/f.txt");
    VCOMPARE(viaLink.canonicalPath(), root + "/real/inner");
    VCOMPARE(viaLink.absoluteFilePath(), root + "/link/inner/f.txt");
    VCOMPARE(viaLink.absolutePath(), root + "/link/inner");

    const VFileInfo folder(root + "/link");
    VVERIFY(folder.isDir());
    // The kind of the object is that of the link's target, but the link itself is still
    // recognised.
    VVERIFY(folder.isSymLink());
    VVERIFY(folder.isReadable());

    const VFileInfo broken(root + "/broken");
    VVERIFY(broken.isSymLink());
    // Existence is judged by the target, so a dangling link is a link that does not exist.
    VVERIFY(!broken.exists());
    VCOMPARE(broken.canonicalFilePath(), VString());

    const VFileInfo missing(root + "/real/none.txt");
    VVERIFY(!missing.exists());
    VVERIFY(!missing.isFile());
    VVERIFY(!missing.isReadable());
    VCOMPARE(missing.canonicalFilePath(), VString());
    // A canonical form needs an existing file. The absolute path needs none and is available for a
    // missing one.
    VCOMPARE(missing.canonicalPath(), VString());
    VCOMPARE(missing.absoluteFilePath(), root + "/real/none.txt");
    VVERIFY(!VFileInfo(VString()).exists());

    // Answers are kept until refresh().
    VFileInfo later(root + "/later.txt");
    VVERIFY(!later.exists());
    writeRaw(root + "/later.txt", "x");
    // Still false although the file is there by now, because the first question fixed the answer.
    VVERIFY(!later.exists());
    later.refresh();
    VVERIFY(later.exists());
    // The static form looks at the disk and has no kept answer.
    VVERIFY(VFileInfo::exists(root + "/later.txt"));

    // Relative paths are taken in the current folder.
    const VString before = VDir::currentPath();
    VVERIFY(VDir::setCurrent(root + "/real"));
    const VFileInfo relative("inner/../inner/f.txt");
    // A failed change must leave the current folder as it was, since the two paths below are
    // resolved against "real".
    VVERIFY(!VDir::setCurrent(root + "/missing"));
    const VString absolute = relative.absoluteFilePath();
    const VString canonical = relative.canonicalFilePath();
    // The old folder is restored before the results are compared, so a failing comparison does not
    // leave later tests in the wrong folder.
    VVERIFY(VDir::setCurrent(before));
    VCOMPARE(absolute, root + "/real/inner/f.txt");
    VCOMPARE(canonical, root + "/real/inner/f.txt");
}

void TestFiles::fileInfoLastModified()
{
    const VString name = path("stamp.txt");
    VVERIFY(!VFileInfo(name).lastModified().isValid());
    writeRaw(name, "x");
    const vint64 ms = 1700000000123;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    // The time splits into 1700000000 seconds and 123 ms, and the nanoseconds become 123456789.
    // The part below a millisecond must be dropped, giving back exactly ms.
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000 + 456789;
    VCOMPARE(::utimensat(AT_FDCWD, name.toStdString().c_str(), times, 0), 0);
    const VDateTime modified = VFileInfo(name).lastModified();
    VVERIFY(modified.isValid());
    VCOMPARE(modified.toMSecsSinceEpoch(), ms);
}

void TestFiles::temporaryDir()
{
    VString kept;
    VString removed;
    {
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        VCOMPARE(dir.errorString(), VString());
        VVERIFY(dir.path().startsWith(VDir::tempPath() + u'/'));
        VVERIFY(VFileInfo(dir.path()).isDir());
        // Just joins the names; neither the folder "a" nor the file exists yet.
        VCOMPARE(dir.filePath("a/b.txt"), dir.path() + "/a/b.txt");
        VVERIFY(VDir(dir.path()).mkpath("a/deeper"));
        // A file and a nested folder are left inside, so the removal at the end of the block has
        // to be recursive.
        writeRaw(dir.filePath("a/b.txt"), "x");
        removed = dir.path();

        VTemporaryDir other;
        VVERIFY(other.path() != dir.path());
        // Turns off the removal for this folder, so it outlives the object and has to be deleted
        // by hand at the end.
        other.setAutoRemove(false);
        kept = other.path();
    }
    VVERIFY(!VFileInfo::exists(removed));
    VVERIFY(VFileInfo(kept).isDir());
    VVERIFY(VDir(kept).removeRecursively());
}

void TestFiles::temporaryDirTemplate()
{
    const VString root = m_dir->path();
    VTemporaryDir first(root + "/dir1");
    VTemporaryDir second(root + "/dir2");
    VTemporaryDir middle(root + "/pre_XXXXXX_post");
    VVERIFY(first.isValid());
    VVERIFY(second.isValid());
    VVERIFY(middle.isValid());
    VVERIFY(first.path().startsWith(root + "/dir1"));
    // Without a placeholder six characters are appended to the name: 5 for "/dir1" and 6 more make
    // 11.
    VCOMPARE(first.path().size(), root.size() + 11);
    VVERIFY(second.path().startsWith(root + "/dir2"));
    // With a placeholder the six characters take its place, and the text on both sides stays.
    VVERIFY(middle.path().startsWith(root + "/pre_"));
    VVERIFY(middle.path().endsWith("_post"));
    VVERIFY(!middle.path().contains("XXXXXX"));

    // Missing parent folders are not created, so the object is invalid from the start.
    VTemporaryDir impossible(root + "/missing/parent/dir");
    VVERIFY(!impossible.isValid());
    VCOMPARE(impossible.path(), VString());
    // Without a folder the result is null, not a path such as "/x" that would point to a real
    // place.
    VCOMPARE(impossible.filePath("x"), VString());
    VCOMPARE(impossible.errorString(), VString("No such file or directory"));
}

void TestFiles::temporaryFile()
{
    const VString root = m_dir->path();
    VString name;
    {
        VTemporaryFile file(root + "/scan_XXXXXX.zel");
        // The name is not fixed before open(), because the file does not exist until then.
        VCOMPARE(file.fileName(), VString());
        VVERIFY(file.open());
        name = file.fileName();
        VVERIFY(name.startsWith(root + "/scan_"));
        VVERIFY(name.endsWith(".zel"));
        // "/scan_" has 6 characters, the random part 6 and ".zel" 4, which makes 16.
        VCOMPARE(name.size(), root.size() + 16);
        VVERIFY(!name.contains("XXXXXX"));
        VCOMPARE(file.openMode(), VIODevice::OpenMode(VIODevice::ReadWrite));
        VCOMPARE(file.write("content"), vint64(7));
        VVERIFY(file.seek(0));
        VCOMPARE(file.readAll(), VByteArray("content"));
        // Reopening keeps the same file.
        file.close();
        // The second open() uses the name found by the first and does not empty the file, so the
        // content is read again from the beginning.
        VVERIFY(file.open());
        VCOMPARE(file.fileName(), name);
        VCOMPARE(file.readAll(), VByteArray("content"));

        VTemporaryFile plain(root + "/plain");
        VVERIFY(plain.open());
        VVERIFY(plain.fileName().startsWith(root + "/plain."));
        // Without a placeholder a dot and six characters are added: 6 for "/plain", then 1 and 6
        // make 13.
        VCOMPARE(plain.fileName().size(), root.size() + 13);
        VVERIFY(plain.fileName() != name);
    }
    // Leaving the block destroyed the object, and the file went with it.
    VVERIFY(!VFileInfo::exists(name));
    VCOMPARE(readRaw(name), OptionalBytes());

    VTemporaryFile byDefault;
    VVERIFY(byDefault.open());
    VVERIFY(byDefault.fileName().startsWith(VDir::tempPath() + u'/'));

    VTemporaryFile impossible(root + "/missing/XXXXXX");
    VVERIFY(!impossible.open());
    VCOMPARE(impossible.error(), VFile::OpenError);
    VCOMPARE(impossible.errorString(), VString("No such file or directory"));
}

void TestFiles::resources()
{
    // Static, so the bytes exist for as long as a registration could refer to them. The length
    // registered below leaves out the closing zero byte.
    static const char text[] = "line 1\r\nline 2\n";
    {
        // The resources are there as long as this object lives. After the block, both the files
        // and the folders made up from their paths are gone.
        VResourceRegistration registration({
            {"/files_test/data/a.zel", text, vsizetype(sizeof text - 1)},
            {"/files_test/data/sub/b.txt", "b", 1},
            {"/files_test/top.txt", "t", 1},
        });
        // A name is either a file or a folder: nothing can be placed below a file, nor can a file
        // take the name of a folder in use.
        VVERIFY(!VResource::registerFile("/files_test/top.txt/below", "x"));
        VVERIFY(!VResource::registerFile("/files_test/data", "x"));

        VFile file(":/files_test/data/a.zel");
        VVERIFY(file.exists());
        VVERIFY(file.open(VIODevice::ReadOnly | VIODevice::Text));
        // The size is that of the stored bytes, 15 with the CR, although text mode returns 14.
        VCOMPARE(file.size(), vint64(sizeof text - 1));
        VCOMPARE(file.readLine(), VByteArray("line 1\n"));
        VCOMPARE(file.readAll(), VByteArray("line 2\n"));
        file.close();
        VVERIFY(!file.open(VIODevice::WriteOnly));
        VCOMPARE(file.error(), VFile::OpenError);

        const VFileInfo folder(":/files_test/data");
        // No folder was registered; it exists because files lie below it.
        VVERIFY(folder.exists());
        VVERIFY(folder.isDir());
        // Doubled slashes and dots in a resource path are tidied before the lookup.
        VVERIFY(VFileInfo(":/files_test//data/./sub/b.txt").isFile());
        VCOMPARE(VFileInfo(":/files_test/data/../top.txt").canonicalFilePath(),
                 VString(":/files_test/top.txt"));
        VVERIFY(!VFileInfo(":/files_test/none").exists());
        VCOMPARE(VDir(":/files_test/data").entryList(), VStringList({"a.zel", "sub"}));
        VCOMPARE(VDir(":/files_test/data").entryList(VDir::Files), VStringList({"a.zel"}));
        // The name filter ignores case, so "*.TXT" finds top.txt.
        VCOMPARE(VDir(":/files_test").entryList({"*.TXT"}, VDir::Files), VStringList({"top.txt"}));
    }
    VVERIFY(!VFile::exists(":/files_test/data/a.zel"));
    VVERIFY(!VFileInfo(":/files_test/data").exists());
}

void TestFiles::environment_data()
{
    VTest::addColumn<std::optional<VString>>("value"); // nullopt: unset
    VTest::addColumn<VString>("expected");
    VTest::addColumn<bool>("isSet");

    VTest::newRow("set") << std::optional<VString>(VString("on")) << VString("on") << true;
    // Set to nothing is not the same as unset: the default is not used and the result is empty but
    // not null.
    VTest::newRow("set empty counts as set")
        << std::optional<VString>(VString("")) << VString("") << true;
    VTest::newRow("unset gives the default")
        << std::optional<VString>() << VString("fallback") << false;
    VTest::newRow("UTF-8 value") << std::optional<VString>(
                                        VString::fromUtf8("\xc3\xa9 \xe2\x98\x85"))
                                 << VString::fromUtf8("\xc3\xa9 \xe2\x98\x85") << true;
}

void TestFiles::environment()
{
    VFETCH(std::optional<VString>, value);
    VFETCH(VString, expected);
    VFETCH(bool, isSet);
    const char *name = "VYR_FILES_TEST_VARIABLE";
    // Starts from an unset variable whatever the surrounding environment holds, and puts the old
    // state back when the test ends.
    EnvironmentOverride restore(name, nullptr);

    if (value)
        VVERIFY(vSetEnv(name, *value));
    else
        VVERIFY(vUnsetEnv(name));
    VCOMPARE(vEnvironmentVariableIsSet(name), isSet);
    VCOMPARE(vEnvironmentVariable(name, "fallback"), expected);
    // Without a default, null marks an unset variable, whereas one set to nothing gives an empty
    // string that is not null.
    VCOMPARE(vEnvironmentVariable(name).isNull(), !isSet);
    // Makes no difference between unset and set to nothing: both count as empty.
    VCOMPARE(vEnvironmentVariableIsEmpty(name), expected.isEmpty() || !isSet);
    // The process environment itself changed, so child processes inherit it.
    const char *raw = std::getenv(name);
    VCOMPARE(raw != nullptr, isSet);
    if (raw)
        VCOMPARE(VString::fromUtf8(raw), expected);

    // The byte forms agree.
    VVERIFY(vputenv(name, "bytes"));
    VCOMPARE(vgetenv(name), VByteArray("bytes"));
    VVERIFY(vunsetenv(name));
    VVERIFY(vgetenv(name).isNull());
    // An empty name or one with an equals sign cannot be an environment variable, and the failure
    // is reported to the caller.
    VVERIFY(!vputenv("", "x"));
    VVERIFY(!vputenv("A=B", "x"));
}

void TestFiles::libraryInfo_data()
{
    // Holds the location as an int, the variable that overrides it, and the folder expected below
    // the build folder when there is no override.
    VTest::addColumn<int>("location");
    VTest::addColumn<CString>("variable");
    VTest::addColumn<VString>("inBuild");

    // This location and the next share both the variable and the folder.
    VTest::newRow("auxiliary programs")
        << int(VLibraryInfo::LibraryExecutablesPath) << "VYR_PROGRAMS_DIR" << VString("bin");
    VTest::newRow("programs") << int(VLibraryInfo::BinariesPath) << "VYR_PROGRAMS_DIR"
                              << VString("bin");
    VTest::newRow("imports") << int(VLibraryInfo::ZelImportsPath) << "VYR_IMPORTS_DIR"
                             << VString("imports");
    VTest::newRow("plug-ins") << int(VLibraryInfo::PluginsPath) << "VYR_PLUGINS_DIR"
                              << VString("plugins");
}

void TestFiles::libraryInfo()
{
    VFETCH(int, location);
    VFETCH(CString, variable);
    VFETCH(VString, inBuild);
    const auto where = VLibraryInfo::LibraryPath(location);
    // Pins the numbers of the enumerators, so that inserting a new one ahead of them is noticed.
    VCOMPARE(int(VLibraryInfo::ZelImportsPath), 7);
    VCOMPARE(int(VLibraryInfo::BinariesPath), 5);
    VCOMPARE(int(VLibraryInfo::LibraryExecutablesPath), 4);

    // This program lies in the build's bin folder.
    const VString build = realPath(VCoreApplication::applicationDirPath() + "/..");
    VVERIFY(!build.isEmpty());
    // Makes sure the program really lies where the expected paths assume, before they are
    // compared.
    VVERIFY(VFileInfo(build + "/bin/tst_files").isFile());
    {
        EnvironmentOverride unset(variable, nullptr);
        VCOMPARE(VLibraryInfo::path(where), build + u'/' + inBuild);
    }
    {
        // The folder need not exist. The doubled and the trailing slash are removed from the
        // result.
        EnvironmentOverride set(variable, "/elsewhere//folder/");
        VCOMPARE(VLibraryInfo::path(where), VString("/elsewhere/folder"));
    }
    {
        // An empty value counts as no override, and the build folder is used again.
        EnvironmentOverride empty(variable, "");
        VCOMPARE(VLibraryInfo::path(where), build + u'/' + inBuild);
    }
}

void TestFiles::standardPaths()
{
    const VString root = m_dir->path();
    VDir dir(root);
    VVERIFY(dir.mkpath("user") && dir.mkpath("system1") && dir.mkpath("system2/sub"));
    // The temporary string lasts until the constructor returns. That is enough, because setenv()
    // copies the value and the object keeps just the name.
    EnvironmentOverride home("XDG_CONFIG_HOME", (root + "/user").toStdString().c_str());
    EnvironmentOverride dirs(
        "XDG_CONFIG_DIRS",
        (root + "/system1:relative/ignored:" + root + "/system2").toStdString().c_str());
    using SP = VStandardPaths;

    VCOMPARE(SP::writableLocation(SP::GenericConfigLocation), root + "/user");
    // The user's folder comes first, then the system folders in the order listed. The relative
    // entry is left out.
    VCOMPARE(SP::standardLocations(SP::GenericConfigLocation),
             VStringList({root + "/user", root + "/system1", root + "/system2"}));

    // The file is added from the last folder searched to the first, so each lookup must move on to
    // the newest copy.
    writeRaw(root + "/system2/x.ini", "2");
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "x.ini"), root + "/system2/x.ini");
    writeRaw(root + "/system1/x.ini", "1");
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "x.ini"), root + "/system1/x.ini");
    writeRaw(root + "/user/x.ini", "u");
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "x.ini"), root + "/user/x.ini");
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "none.ini"), VString());
    // Files and folders are told apart.
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "sub"), VString());
    // Folders are found on request only; the plain lookup above passes over "sub".
    VCOMPARE(SP::locate(SP::GenericConfigLocation, "sub", SP::LocateDirectory),
             root + "/system2/sub");

    // A relative value is ignored like an unset one, and the location falls back to ".config" in
    // the home folder, which need not exist.
    EnvironmentOverride relativeHome("XDG_CONFIG_HOME", "relative");
    EnvironmentOverride userHome("HOME", root.toStdString().c_str());
    VCOMPARE(SP::writableLocation(SP::GenericConfigLocation), root + "/.config");
    // With the variable unset the list of system folders is the single default "/etc/xdg". The
    // overrides made here are undone in reverse order, so the first values saved are restored
    // last.
    EnvironmentOverride noDirs("XDG_CONFIG_DIRS", nullptr);
    VCOMPARE(SP::standardLocations(SP::GenericConfigLocation),
             VStringList({root + "/.config", VString("/etc/xdg")}));
}

VTEST_MAIN(TestFiles)
