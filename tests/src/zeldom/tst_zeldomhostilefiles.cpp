// Loading what a user's folder may hold: named pipes, devices, sockets, link
// loops, files too large or growing while read, folders of very many files,
// documents that are not valid UTF-8, one object with very many members and
// very many imports of one module. Each ends, in bounded time and memory,
// with a text loaded or a report; nothing blocks or aborts.

#include "zeldomfilefixture.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfilereading.h"
#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// How a row makes the file "doc.zel" in its folder.
enum class Made {
    // Regular and LinkToRegular are the kinds that read as a document. The others end in a failure
    // message, and fileKinds takes a different branch for them.
    Regular,
    LinkToRegular,
    NamedPipe,
    LinkToDevice,
    Socket,
    LinkLoop,
    Sparse2GB,
    DanglingLink,
};

// The path must be that of doc.zel in dir: some cases write by name through the fixture, the
// others hand the path to a system call. False means a system call failed or the socket path is
// too long, and fileKinds then stops the row before reading anything.
bool make(const ZelDomTest::FileFixture &dir, Made how, const VString &path)
{
    const std::string p = path.toStdString();
    switch (how) {
    case Made::Regular:
        dir.write(u"doc.zel"_s, "Item {}\n");
        return true;
    case Made::LinkToRegular:
        dir.write(u"real.zel"_s, "Item {}\n");
        // The link is made with an absolute target from dir.path, so it resolves whatever the
        // working directory of the test is.
        return ::symlink(dir.path(u"real.zel"_s).toStdString().c_str(), p.c_str()) == 0;
    case Made::NamedPipe:
        return ::mkfifo(p.c_str(), 0644) == 0;
    case Made::LinkToDevice:
        return ::symlink("/dev/zero", p.c_str()) == 0;
    case Made::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path is a short fixed array. The >= keeps one byte for the ending NUL, which the
        // zeroed addr supplies because copy adds none. On Linux, where the array has 108 bytes, a
        // path of 107 bytes fits and one of 108 is refused.
        if (fd < 0 || p.size() >= sizeof addr.sun_path)
            return false;
        p.copy(addr.sun_path, p.size());
        // It is bind that creates the socket file. Nothing listens on it, as the row needs no more
        // than a directory entry of that type.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd); // the socket file stays
        return bound;
    }
    case Made::LinkLoop:
        // symlink does not look at its target, so doc.zel can point at other.zel before that
        // exists. The second link then closes the circle, and following either one never reaches a
        // file.
        return ::symlink(dir.path(u"other.zel"_s).toStdString().c_str(), p.c_str()) == 0 &&
               ::symlink(p.c_str(), dir.path(u"other.zel"_s).toStdString().c_str()) == 0;
    case Made::DanglingLink:
        return ::symlink(dir.path(u"gone.zel"_s).toStdString().c_str(), p.c_str()) == 0;
    case Made::Sparse2GB: {
        dir.write(u"doc.zel"_s, "Item {}\n");
        // The cast comes before the shift because 2 << 30 does not fit a 32-bit int, while
        // off_t(2) << 30 is 2147483648. The file keeps its 8 written bytes and is extended with a
        // hole, so file systems with sparse files store almost nothing for it.
        return ::truncate(p.c_str(), off_t(2) << 30) == 0;
    }
    }
    return false;
}

// Gives null when the record is not a pair of external items, as after a load that stored nothing.
// Callers check the result, or rely on a load they know succeeds.
std::shared_ptr<ExternalOwningItem> currentOf(const DomItem &record)
{
    const ExternalItemPairBase *pair = record.as<ExternalItemPairBase>();
    return pair ? pair->currentItem() : nullptr;
}

DomUniverse::LoadOutcome loadFromDisk(const std::shared_ptr<DomUniverse> &u, const VString &path,
                                      DomType kind = DomType::ZelFile)
{
    // The weak pointer to an environment is left empty, so the universe is tested alone. No
    // content is handed over either: the text has to come from the file at path.
    return u->loadFile(FileToLoad(std::weak_ptr<DomEnvironment>(), path, path, std::nullopt), kind,
                       DomCreationOption::Plain);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string fileBytes(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log lines written while it lives.
class LogCapture
{
public:
    // The handler is a plain function with no object to write to, so the lines live in statics
    // shared by all captures. Use one at a time: a second would clear the lines of the first.
    // Clearing under the lock before the handler is installed keeps lines of an earlier capture
    // out.
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        m_previous = vInstallMessageHandler(&LogCapture::collect);
    }
    ~LogCapture() { vInstallMessageHandler(m_previous); }
    // A copy would put the previous handler back a second time, possibly while another capture is
    // at work.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    VStringList matching(const VString &part) const
    {
        // Other threads may still be logging, so the list is filtered under the lock. The caller
        // gets a separate list, which later messages do not change.
        std::lock_guard<std::mutex> lock(mutex());
        return lines().filter(part);
    }

private:
    static std::mutex &mutex()
    {
        // Created on first use, which C++ makes safe between threads, so collect can be called
        // from any of them.
        static std::mutex m;
        return m;
    }
    static VStringList &lines()
    {
        static VStringList l;
        return l;
    }
    // The text is stored and not passed on to the previous handler, so captured messages do not
    // reach the usual output while a capture lives.
    static void collect(VyrMsgType, const VMessageLogContext &, const VString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(text);
    }

    VtMessageHandler m_previous = nullptr;
};

} // namespace

// A slot ending in _data fills the table of rows for the slot of the same name without that
// ending, and that slot fetches the columns by the names used there.
class TestZelDomHostileFiles : public VObject
{
    V_OBJECT(TestZelDomHostileFiles, VObject)

private:
    void fileKinds_data();
    void fileKinds();
    void readLimit_data();
    void readLimit();
    void fileGrowingWhileRead();
    void folderOfManyFiles();
    void wellFormedUtf8_data();
    void wellFormedUtf8();
    void strayBytes_data();
    void strayBytes();
    void strayBytesAreANewVersion();
    void oneObjectWithManyMembers();
    void manyImportsOfOneModule();
    void quietModuleSearch();

    // The table repeats the slots declared above, so a new test belongs in both lists.
    V_META_BEGIN
    V_SLOT(fileKinds_data)
    V_SLOT(fileKinds)
    V_SLOT(readLimit_data)
    V_SLOT(readLimit)
    V_SLOT(fileGrowingWhileRead)
    V_SLOT(folderOfManyFiles)
    V_SLOT(wellFormedUtf8_data)
    V_SLOT(wellFormedUtf8)
    V_SLOT(strayBytes_data)
    V_SLOT(strayBytes)
    V_SLOT(strayBytesAreANewVersion)
    V_SLOT(oneObjectWithManyMembers)
    V_SLOT(manyImportsOfOneModule)
    V_SLOT(quietModuleSearch)
    V_META_END
};

void TestZelDomHostileFiles::fileKinds_data()
{
    // How doc.zel is made, and the message its read gives after the path
    // (empty: it reads as "Item {}").
    VTest::addColumn<Made>("how");
    VTest::addColumn<VString>("failure");
    VTest::newRow("regular file") << Made::Regular << VString();
    VTest::newRow("link to a regular file") << Made::LinkToRegular << VString();
    VTest::newRow("named pipe") << Made::NamedPipe << u": 5 Not a regular file"_s;
    // Opening follows the link, so what is judged is the device behind it. The message is
    // therefore the one the pipe and the socket give.
    VTest::newRow("link to a device") << Made::LinkToDevice << u": 5 Not a regular file"_s;
    VTest::newRow("socket") << Made::Socket << u": 5 Not a regular file"_s;
    // This wording and that of the dangling link are the system's own texts for the error, so the
    // comparison depends on the platform and its language.
    VTest::newRow("link loop") << Made::LinkLoop << u": 5 Too many levels of symbolic links"_s;
    // 134217728 is 128 × 1024 × 1024, and the file of 2147483648 bytes is 16 times as large.
    VTest::newRow("2 GB file") << Made::Sparse2GB
                               << u": 4 File larger than 134217728 bytes, the most that is read"_s;
    VTest::newRow("dangling link") << Made::DanglingLink << u": 5 No such file or directory"_s;
}

// A row goes through the reading code up to three times: directly with readFileContent, then
// through a universe's load, then as an entry of its folder's listing. Rows that read well end
// after the first step.
void TestZelDomHostileFiles::fileKinds()
{
    VFETCH(Made, how);
    VFETCH(VString, failure);
    ZelDomTest::FileFixture dir;
    const VString path = dir.path(u"doc.zel"_s);
    VVERIFY(make(dir, how, path));

    // A named pipe opened for reading waits for a writer unless it is
    // opened without waiting: the row fails in 5 s instead.
    std::optional<std::variant<ErrorMessage, DomUniverse::ContentWithDate>> read;
    VVERIFY(VTest::endsWithin(
        5000, [&] { read = DomUniverse::readFileContent(path); }, path));
    // The optional is still empty if the lambda never stored a result, so the dereferences below
    // need this check.
    VVERIFY(read);
    if (failure.isEmpty()) {
        VVERIFY(std::holds_alternative<DomUniverse::ContentWithDate>(*read));
        VCOMPARE(std::get<DomUniverse::ContentWithDate>(*read).content, u"Item {}\n"_s);
        return;
    }
    // get_if gives null when the read unexpectedly succeeded, which the next check reports.
    // std::get would throw instead.
    const ErrorMessage *err = std::get_if<ErrorMessage>(&*read);
    VVERIFY(err);
    VCOMPARE(err->level, ErrorLevel::Error);
    VCOMPARE(err->message, u"Error opening path "_s + path + failure);

    // A load reports it once and stores nothing.
    ZelDomTest::DefaultHandlerCapture capture;
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto out = loadFromDisk(u, path);
    VVERIFY(!out.loadedItem);
    VCOMPARE(capture.messages().size(), 1);
    // A failed load must not leave a record under the path, or a later lookup would find an entry
    // with no document in it.
    VVERIFY(DomItem(u).field(u"zelFileWithPath").keys().isEmpty());

    // A folder listing holds regular files only.
    if (how == Made::Sparse2GB)
        return;
    // The 2 GB row has left by now because its doc.zel is a regular file and belongs in a listing.
    // In the other rows plain.zel must be the sole name: neither doc.zel nor, for the link loop,
    // other.zel may appear.
    dir.write(u"plain.zel"_s, "Item {}\n");
    const auto listed = DomUniverse::readFileContent(dir.root());
    VCOMPARE(std::get<DomUniverse::ContentWithDate>(listed).content, u"plain.zel"_s);
}

void TestZelDomHostileFiles::readLimit_data()
{
    VTest::addColumn<int>("size");
    VTest::addColumn<int>("limit");
    VTest::addColumn<bool>("read");
    // The limit is inclusive: 0 bytes with a limit of 0 is read, as is 10 with 10, while 11 with
    // 10 is refused.
    VTest::newRow("empty file, no room") << 0 << 0 << true;
    VTest::newRow("exactly the limit") << 10 << 10 << true;
    VTest::newRow("one byte over") << 11 << 10 << false;
    VTest::newRow("far over") << 100000 << 4096 << false;
}

void TestZelDomHostileFiles::readLimit()
{
    VFETCH(int, size);
    VFETCH(int, limit);
    VFETCH(bool, read);
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"f.zel"_s, std::string(std::size_t(size), 'x'));
    VByteArray bytes;
    FileReadFailure failure;
    VCOMPARE(readRegularFile(path, &bytes, &failure, limit), read);
    if (read) {
        VCOMPARE(bytes.size(), vsizetype(size));
        VCOMPARE(failure.code, 0);
    } else {
        // A refused read hands out no partial content, so a caller cannot mistake the first bytes
        // of a large file for the whole.
        VVERIFY(bytes.isEmpty());
        VCOMPARE(failure.code, int(VFile::ResourceError));
        VCOMPARE(failure.text, u"File larger than "_s + VString::number(limit) +
                                   u" bytes, the most that is read"_s);
    }
}

void TestZelDomHostileFiles::fileGrowingWhileRead()
{
    // A writer keeps appending while the file is read with a small limit:
    // the read stops, with what it got within the limit or with the limit's
    // report, and never holds more than the limit.
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"growing.zel"_s, std::string(1000, 'x'));
    // Shared between the two threads, so it is atomic. It lets the writer stop early once the
    // reader has its answer.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::ofstream out(path.toStdString(), std::ios::binary | std::ios::app);
        const std::string chunk(65536, 'y');
        // The bound limits the file even if done is set late: 4096 chunks of 65536 bytes add at
        // most 268435456 bytes, or 256 MiB.
        for (int i = 0; i < 4096 && !done.load(); ++i) {
            out << chunk;
            // Without the flush the chunk could wait in the stream's buffer and the reader would
            // not see the file grow.
            out.flush();
        }
    });
    // 1048576 bytes. The 1000 first bytes and 15 chunks make 984040, still within the limit; the
    // 16th chunk brings 1049576, and a read must then be refused.
    constexpr int limit = 1 << 20;
    VByteArray bytes;
    FileReadFailure failure;
    bool read = true;
    // Each read ends; a later one finds the file past the limit. Reads are
    // counted by time, not by number: on a loaded machine the writer may not
    // run at all during a thousand reads of the small file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read && std::chrono::steady_clock::now() < deadline)
        read = readRegularFile(path, &bytes, &failure, limit);
    // The thread is stopped and joined before any check. A check that leaves the function with the
    // thread still joinable would end the whole program through std::terminate.
    done = true;
    writer.join();
    VVERIFY(bytes.size() <= limit);
    // Tells the two ways out of the loop apart: false means a read was refused, true that the
    // deadline passed first.
    VVERIFY(!read);
    VCOMPARE(failure.code, int(VFile::ResourceError));
}

void TestZelDomHostileFiles::folderOfManyFiles()
{
    ZelDomTest::FileFixture dir;
    const VString folder = dir.mkdir(u"many"_s);
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        char name[32];
        // Padding to six digits makes name order equal number order, which the checks on the
        // listing's start and end need: F000009 comes before F000010, while F10 would come before
        // F9. The name takes 12 characters and a NUL, well within the buffer.
        std::snprintf(name, sizeof name, "/F%06d.zel", i);
        std::FILE *f = std::fopen((folder.toStdString() + name).c_str(), "w");
        VVERIFY(f);
        std::fclose(f);
    }
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto out = loadFromDisk(u, folder, DomType::ZelDirectory);
    // The cast does not check the type; it relies on the load having asked for a ZelDirectory. A
    // null from currentOf stays null and is caught by the next line.
    const auto listed = std::static_pointer_cast<ZelDirectory>(currentOf(out.loadedItem));
    VVERIFY(listed);
    VCOMPARE(listed->zelFiles().size(), vsizetype(count));
    VCOMPARE(listed->exports().size(), vsizetype(count));
    // In name order, one per line.
    VVERIFY(listed->code().startsWith(u"F000000.zel\nF000001.zel\n"_s));
    // Numbers start at 0, so the last of 100000 files is 99999. No newline follows the last name.
    VVERIFY(listed->code().endsWith(u"\nF099999.zel"_s));
}

void TestZelDomHostileFiles::wellFormedUtf8_data()
{
    // Well-formed input, each multi-byte sequence once in the middle and
    // once ending exactly at the input's last byte.
    VTest::addColumn<std::string>("bytes");
    VTest::newRow("ASCII only") << std::string("Item {}\n");
    VTest::newRow("two bytes at the end") << std::string("// caf\xC3\xA9");
    VTest::newRow("three bytes at the end") << std::string("// \xE2\x82\xAC");
    VTest::newRow("four bytes at the end") << std::string("// \xF0\x9D\x84\x9E");
    // This is U+10FFFF, the highest code point. The input is nothing but this sequence, so it
    // begins and ends at the bounds of the buffer.
    VTest::newRow("only a four-byte sequence") << std::string("\xF4\x8F\xBF\xBF");
    // Boundary values: U+0080, U+0800 and U+10000 are the lowest code points of two, three and
    // four bytes, and U+D7FF is the last before the surrogates. The closing x keeps the last
    // sequence away from the end.
    VTest::newRow("each length inside")
        << std::string("\xC2\x80 \xE0\xA0\x80 \xED\x9F\xBF \xF0\x90\x80\x80 x");
}

void TestZelDomHostileFiles::wellFormedUtf8()
{
    VFETCH(std::string, bytes);
    VCOMPARE(firstInvalidUtf8Offset(VByteArray(bytes.data(), vsizetype(bytes.size()))),
             vsizetype(-1));
}

void TestZelDomHostileFiles::strayBytes_data()
{
    // The bytes of the document, the offset of its first invalid byte and
    // the text it reads as (each invalid sequence one U+FFFD).
    VTest::addColumn<std::string>("bytes");
    // Offsets count bytes from 0, not characters. In the last row the bad byte is at 9, though
    // just 7 characters precede it, because the two accented letters take two bytes each.
    VTest::addColumn<int>("offset");
    VTest::addColumn<VString>("text");
    VTest::newRow("Latin-1 byte in a comment")
        << std::string("// caf\xE9\nItem {}\n") << 6 << u"// caf\uFFFD\nItem {}\n"_s;
    // C3 asks for a continuation byte and 28 is not one. Only the lead byte is replaced; the
    // parenthesis must survive as text.
    VTest::newRow("lead byte before ASCII")
        << std::string("Item { p: \"\xC3\x28\" }") << 11 << u"Item { p: \"\uFFFD(\" }"_s;
    // C0 can never start a valid sequence, and AF is then a continuation byte without a lead, so
    // two replacements result.
    VTest::newRow("overlong form")
        << std::string("Item {}\xC0\xAF") << 7 << u"Item {}\uFFFD\uFFFD"_s;
    // E2 82 is a proper start of a three-byte sequence that the input cuts off, so the two bytes
    // count as one invalid sequence and give one replacement.
    VTest::newRow("cut sequence at the end")
        << std::string("Item {}\xE2\x82") << 7 << u"Item {}\uFFFD"_s;
    VTest::newRow("valid text before the bad byte")
        << std::string("// \xC3\xA9t\xC3\xA9 \xFF\nItem {}\n") << 9
        << u"// \u00E9t\u00E9 \uFFFD\nItem {}\n"_s;
}

void TestZelDomHostileFiles::strayBytes()
{
    VFETCH(std::string, bytes);
    VFETCH(int, offset);
    VFETCH(VString, text);
    // The scan is checked on the bytes alone first, so a wrong offset here is told apart from a
    // fault in loading.
    VCOMPARE(firstInvalidUtf8Offset(VByteArray(bytes.data(), vsizetype(bytes.size()))),
             vsizetype(offset));
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"Stray.zel"_s, bytes);

    // It loads, with the text decoded and a warning naming the offset.
    ZelDomTest::DefaultHandlerCapture capture;
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto out = loadFromDisk(u, path);
    const std::shared_ptr<ExternalOwningItem> file = currentOf(out.loadedItem);
    VVERIFY(file);
    VCOMPARE(file->code(), text);
    VCOMPARE(file->firstInvalidUtf8Byte(), vsizetype(offset));
    VStringList warnings;
    // Other levels are passed over, since replaced bytes outside a comment or string may bring
    // errors of their own. Comparing the whole list below also proves that the warning comes once.
    for (const ErrorMessage &m : file->localErrors().values()) {
        if (m.level == ErrorLevel::Warning)
            warnings.append(m.message);
    }
    VCOMPARE(warnings,
             VStringList{u"File "_s + path +
                         u" is not valid UTF-8 (first invalid byte at offset "_s +
                         VString::number(offset) +
                         u"): its invalid bytes read as U+FFFD, and it is not written back"_s});

    // Writing it back over its file is refused and leaves the bytes alone;
    // a copy elsewhere is written.
    const DomItem fileItem = DomItem(u).copy(std::static_pointer_cast<ZelFile>(file));
    // The write-back checks need a valid document, so rows whose file is not valid end here, after
    // their text, offset and warning were checked.
    if (!file->isValid())
        return;
    FileWriter writer;
    writer.silentWarnings = true;
    VVERIFY(!fileItem.writeOut(path, 0, LineWriterOptions(), &writer));
    VCOMPARE(writer.status, FileWriter::Status::Failed);
    VCOMPARE(writer.warnings.size(), vsizetype(1));
    VVERIFY(writer.warnings.constFirst().startsWith(u"Not writing "_s + path));
    // Raw bytes are compared, not decoded text: a file rewritten with U+FFFD in place of the stray
    // byte would read the same and hide the damage.
    VCOMPARE(fileBytes(path), bytes);
    VVERIFY(fileItem.writeOut(dir.path(u"Copy.zel"_s), 0, LineWriterOptions(), nullptr,
                              WriteOutCheck::None));
}

void TestZelDomHostileFiles::strayBytesAreANewVersion()
{
    // U+FFFD written as valid UTF-8 reads as the same text as a stray byte:
    // the versions still differ, and each keeps its own mark.
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"V.zel"_s, "// \xFF\nItem {}\n");
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    ZelDomTest::DefaultHandlerCapture capture;
    // Holding the pointer keeps the first version alive after the second load, so the two can be
    // compared.
    const auto first = currentOf(loadFromDisk(u, path).loadedItem);
    VCOMPARE(first->firstInvalidUtf8Byte(), vsizetype(3));
    dir.write(u"V.zel"_s, "// \xEF\xBF\xBD\nItem {}\n");
    // Two writes in quick succession may get the same file time. Setting it one second past the
    // first version's data makes the second file plainly newer.
    VVERIFY(dir.setModified(path, first->lastDataUpdateAt().addSecs(1)));
    const auto second = currentOf(loadFromDisk(u, path).loadedItem);
    VCOMPARE(second->code(), first->code());
    // Compares the pointers: equal text must not lead to the first object being used again, as its
    // mark at offset 3 would be wrong for the new bytes.
    VVERIFY(second != first);
    VCOMPARE(second->firstInvalidUtf8Byte(), vsizetype(-1));
}

void TestZelDomHostileFiles::oneObjectWithManyMembers()
{
    constexpr int members = 100000;
    VString code = u"Item {\n"_s;
    for (int i = 0; i < members; ++i) {
        const VString n = VString::number(i);
        code += u"    property int p"_s + n + u": "_s + n + u" + x\n"_s;
    }
    code += u"}\n"_s;
    auto env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                DomEnvironment::Option::SingleThreaded |
                                                    DomEnvironment::Option::NoDependencies,
                                                DomCreationOption::PlainNoComments);
    DomItem loaded;
    // The document comes from memory, so its path need not exist on disk. The callback writes to a
    // local variable, which must outlive the loading done below.
    env->loadFile(FileToLoad::fromMemory(env, u"/big/Big.zel"_s, code),
                  [&loaded](const Path &, const DomItem &, const DomItem &n) { loaded = n; });
    // Finishes the queued work; loaded is read only after this.
    env->loadPendingDependencies();
    const DomItem root = loaded.field(u"currentItem")
                             .field(u"components")
                             .key(VString())
                             .index(0)
                             .field(u"objects")
                             .index(0);
    const DomItem defs = root.field(u"propertyDefs");
    VCOMPARE(defs.keys().size(), vsizetype(members));
    // Every member has its location, under its name, in name order.
    const FileLocations::Tree tree = FileLocations::treeOf(root);
    VVERIFY(tree);
    const FileLocations::Tree defsNode = tree->subItems().value(Path::fromField(u"propertyDefs"));
    VVERIFY(defsNode);
    VCOMPARE(defsNode->subItems().size(), vsizetype(members));
    VString previous;
    for (auto it = defsNode->subItems().begin(); it != defsNode->subItems().end(); ++it) {
        const VString name = it.key().toString();
        // The strict comparison rules out duplicates as well as disorder. The order is that of
        // text, not of numbers: p10 comes before p2.
        VVERIFY(previous < name);
        previous = name;
    }
    // The index is needed because definitions are kept as a list under their name; 0 is the first
    // one for p99999.
    const FileLocations::Tree last =
        FileLocations::find(defsNode, Path::fromKey(u"p99999"_s).withIndex(0));
    VVERIFY(last);
    VCOMPARE(FileLocations::region(last, FileLocationRegion::MainRegion).startLine,
             vuint32(members + 1));
}

void TestZelDomHostileFiles::manyImportsOfOneModule()
{
    ZelDomTest::FileFixture dir;
    dir.write(u"mods/M/zeldir"_s, "module M\n");
    VString code;
    constexpr int imports = 10000;
    for (int i = 0; i < imports; ++i)
        code += u"import M\n"_s;
    code += u"Item {}\n"_s;
    auto env = std::make_shared<DomEnvironment>(VList<VString>{dir.path(u"mods"_s)},
                                                DomEnvironment::Option::SingleThreaded,
                                                DomCreationOption::PlainNoComments);
    int ends = 0;
    DomItem loaded;
    env->loadFile(FileToLoad::fromMemory(env, dir.path(u"Main.zel"_s), code),
                  [&](const Path &, const DomItem &, const DomItem &n) {
                      loaded = n;
                      // Counts the calls, because 10000 imports of one module must still complete
                      // the document a single time.
                      ++ends;
                  });
    env->loadPendingDependencies();
    VCOMPARE(ends, 1);
    VVERIFY(loaded);
    // Each import is kept, beside those every document of the environment
    // gets, and the module is indexed once, under its unversioned folder.
    int kept = 0;
    // Counting by uri leaves out the imports the environment adds by itself, so the total must be
    // exactly the number written.
    for (const DomItem &import : loaded.field(u"currentItem").field(u"imports").values())
        kept += import.field(u"uri").value().toString() == u"M"_s ? 1 : 0;
    VCOMPARE(kept, imports);
    VVERIFY(env->moduleIndexUris(DomItem(env)).contains(u"M"_s));
    // The folder M carries no version number, and its major version is listed as -1.
    VVERIFY(env->moduleIndexMajorVersions(DomItem(env), u"M"_s).contains(-1));
}

void TestZelDomHostileFiles::quietModuleSearch()
{
    // The module search tells nothing by default; its debug lines appear
    // when the logging rules ask for them.
    ZelDomTest::FileFixture dir;
    dir.write(u"mods/M/zeldir"_s, "module M\n");
    // Builds a new environment on each call, so the second load searches for M again and does not
    // find it already indexed by the first.
    const auto load = [&dir] {
        auto env = std::make_shared<DomEnvironment>(VList<VString>{dir.path(u"mods"_s)},
                                                    DomEnvironment::Option::SingleThreaded,
                                                    DomCreationOption::PlainNoComments);
        env->loadFile(
            FileToLoad::fromMemory(env, dir.path(u"Main.zel"_s), u"import M\nItem {}\n"_s),
            nullptr);
        env->loadPendingDependencies();
    };
    {
        // The inner block ends this capture, which restores the handler before the second part
        // installs its own.
        LogCapture log;
        load();
        VCOMPARE(log.matching(u"Searching module with uri"_s), VStringList());
        VCOMPARE(log.matching(u"Found zeldir in"_s), VStringList());
    }
    {
        VLoggingCategory::setFilterRules("vyr.vzeljsdom.importing.debug=true");
        LogCapture log;
        load();
        // The rules are reset before the checks, so a failing check cannot leave debug output
        // switched on for whatever runs next.
        VLoggingCategory::setFilterRules("");
        // One import leads to one search line, so a repeated search would show here as a larger
        // count.
        VCOMPARE(log.matching(u"Searching module with uri"_s).size(), vsizetype(1));
        VVERIFY(log.matching(u"Searching module with uri"_s).constFirst().endsWith(u"\"M\""_s));
    }
}

VTEST_MAIN(TestZelDomHostileFiles)
