// VRegularFile: the bounded reading every reader of outside files shares.
// Each hostile kind is refused with its reason and nothing read, each row
// under a time-out of its own; regular files and links to them are read
// whole, within the cap and up to it exactly.

#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The stream is a temporary that ends with the statement, which flushes and closes the file. The
// path returned can therefore be read at once.
VString writeFile(const VTemporaryDir &dir, const char *name, const std::string &bytes)
{
    const VString path = dir.path() + u'/' + VString::fromUtf8(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
}

} // namespace

class TestVRegularFile : public VObject
{
    V_OBJECT(TestVRegularFile, VObject)

    void hostileKinds_data() { VTest::addHostileFileRows(); }

    void hostileKinds()
    {
        VFETCH(VTest::HostileFile, kind);
        VFETCH(VString, reason);
        VTemporaryDir dir;
        const VString path = dir.path() + VString("/lib.js");
        VVERIFY(VTest::makeHostileFile(kind, path));
        VByteArray bytes("untouched");
        VRegularFile::Failure failure;
        // Starts as true, so the check below passes only if the call came back and stored false.
        bool read = true;
        // Opening a named pipe for reading waits for a writer unless it is
        // opened without waiting: such a read fails this row in 5 s.
        VVERIFY(VTest::endsWithin(
            5000, [&] { read = VRegularFile::read(path, &bytes, &failure); }, path));
        VVERIFY(!read);
        // A refusal leaves the caller's buffer as it was: it is neither cleared nor partly filled.
        VCOMPARE(bytes, VByteArray("untouched"));
        VCOMPARE(failure.text, reason);
        // The kind over the cap is refused for its size and gives ResourceError; the other kinds
        // count as failures to open.
        VCOMPARE(failure.code, int(kind == VTest::HostileFile::OverCap ? VFile::ResourceError
                                                                       : VFile::OpenError));
        VCOMPARE(VRegularFile::message(path, failure), path + VString(": ") + reason);
        VString text("untouched");
        // The same refusal through readText, with no failure argument passed. This call has no
        // time-out around it, so it comes after the timed read of the same path.
        VVERIFY(!VRegularFile::readText(path, &text));
        VCOMPARE(text, VString("untouched"));
    }

    void regularFiles_data()
    {
        VTest::addColumn<int>("size");
        VTest::addColumn<int>("cap");
        VTest::addColumn<bool>("link");
        VTest::addColumn<bool>("read");
        // A cap of 0 still admits a file of 0 bytes, since only a size above the cap is refused.
        VTest::newRow("empty") << 0 << 0 << false << true;
        VTest::newRow("exactly the cap") << 10 << 10 << false << true;
        VTest::newRow("one byte over the cap") << 11 << 10 << false << false;
        VTest::newRow("link to a file within the cap") << 100 << 4096 << true << true;
        VTest::newRow("link to a file over the cap") << 5000 << 4096 << true << false;
        // 300000 bytes stay below the cap of 1048576, so the row fails if only a first part of the
        // file comes back.
        VTest::newRow("larger than one read") << 300000 << (1 << 20) << false << true;
    }

    void regularFiles()
    {
        VFETCH(int, size);
        VFETCH(int, cap);
        VFETCH(bool, link);
        VFETCH(bool, read);
        VTemporaryDir dir;
        std::string content(size_t(size), 'x');
        // The letters repeat every 26 bytes (byte 27 is 'b'), so a block that is lost, doubled or
        // misplaced shows up in the comparison, which a run of equal bytes would hide.
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 26);
        VString path = writeFile(dir, "real.zel", content);
        if (link) {
            const VString linked = dir.path() + VString("/link.zel");
            VVERIFY(::symlink(path.toStdString().c_str(), linked.toStdString().c_str()) == 0);
            // From here on the path names the link. The cap applies to the file behind it: 5000
            // bytes against 4096 are refused although the link itself is short.
            path = linked;
        }
        VByteArray bytes;
        VRegularFile::Failure failure;
        bool ok = false;
        VVERIFY(
            VTest::endsWithin(5000, [&] { ok = VRegularFile::read(path, &bytes, &failure, cap); }));
        VCOMPARE(ok, read);
        if (read) {
            VCOMPARE(bytes, VByteArray(content.data(), vsizetype(content.size())));
            VCOMPARE(failure.code, 0);
        } else {
            // The refusal must leave the buffer empty. The message names the cap that was passed,
            // such as 10 in the row of 11 bytes, and not the size of the file.
            VVERIFY(bytes.isEmpty());
            VCOMPARE(failure.text, VString("File larger than ") + VString::number(cap) +
                                       VString(" bytes, the most that is read"));
        }
    }

    void textAndMissingFile()
    {
        VTemporaryDir dir;
        const VString path = writeFile(dir, "t.js", "caf\xC3\xA9\n");
        VString text;
        VVERIFY(VRegularFile::readText(path, &text));
        VCOMPARE(text, VString::fromUtf8("caf\xC3\xA9\n"));
        VRegularFile::Failure failure;
        const VString missing = dir.path() + VString("/missing.js");
        // A null buffer is passed because a file that cannot be opened has no bytes to store; the
        // caller wants the failure alone.
        VVERIFY(!VRegularFile::read(missing, nullptr, &failure));
        VCOMPARE(failure.code, int(VFile::OpenError));
        VCOMPARE(VRegularFile::message(missing, failure),
                 missing + VString(": No such file or directory"));
    }

    V_META_BEGIN
    V_SLOT(hostileKinds_data)
    V_SLOT(hostileKinds)
    V_SLOT(regularFiles_data)
    V_SLOT(regularFiles)
    V_SLOT(textAndMissingFile)
    V_META_END
};

VTEST_MAIN(TestVRegularFile)
