#include "zeldom/vzeldomfilewriter.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vtextstream.h"
#include "vyr/core/vtranslate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace VZelJS {
namespace Dom {

namespace {

// A digest is taken a piece of this many bytes at a time (a file is read
// back in pieces, never whole).
constexpr vint64 DigestPiece = 64 * 1024;
constexpr vuint64 DigestSeed = 0x5a656c466d74ull;

// The temporary file's descriptor, as the device the callback's text stream
// writes to.
class TempFileDevice : public VIODevice
{
    V_OBJECT(TempFileDevice, VIODevice)
public:
    explicit TempFileDevice(int fd) : m_fd(fd) { open(WriteOnly | Unbuffered); }
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    vint64 readData(char *, vint64) override { return -1; }
    vint64 writeData(const char *data, vint64 size) override
    {
        vint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int m_fd;
    bool m_failed = false;
};

// The mode a file created now gets: 0666 less the process's file-creation
// mask (read from the system, since setting it to learn it would change it
// for every thread meanwhile).
vuint32 newFileMode()
{
    vuint32 mask = 022;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = vuint32(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Syncs the folder that holds `path`, so that a rename in it is on the disk.
bool syncFolderOf(const VString &path)
{
    const vsizetype slash = path.lastIndexOf(u'/');
    const VString folder = slash < 0    ? VString(u".")
                           : slash == 0 ? VString(u"/")
                                        : path.left(slash);
    const int fd = ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

vuint64 FileSnapshot::digestOf(const char *data, vint64 size)
{
    vuint64 digest = DigestSeed;
    for (vint64 at = 0; at < size; at += DigestPiece)
        digest = vHashBits(data + at, size_t(std::min(DigestPiece, size - at)), size_t(digest));
    return digest;
}

std::optional<FileSnapshot> FileSnapshot::of(const VString &path, const VByteArray &bytes)
{
    struct stat st;
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return std::nullopt;
    FileSnapshot snapshot;
    snapshot.size = vint64(st.st_size);
    snapshot.modifiedSeconds = vint64(st.st_mtim.tv_sec);
    snapshot.modifiedNanoseconds = vint64(st.st_mtim.tv_nsec);
    snapshot.digest = digestOf(bytes.constData(), bytes.size());
    return snapshot;
}

bool FileSnapshot::matches(const VString &path) const
{
    // Without waiting on whatever may stand at the name now.
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && vint64(st.st_size) == size &&
                vint64(st.st_mtim.tv_sec) == modifiedSeconds &&
                vint64(st.st_mtim.tv_nsec) == modifiedNanoseconds;
    // The bytes, a whole piece at a time as digestOf takes them.
    const std::unique_ptr<char[]> piece(same ? new char[size_t(DigestPiece)] : nullptr);
    vuint64 digest = DigestSeed;
    vint64 total = 0;
    bool end = !same;
    while (!end) {
        vint64 filled = 0;
        while (filled < DigestPiece) {
            const ssize_t n = ::read(fd, piece.get() + filled, size_t(DigestPiece - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                same = same && n == 0;
                end = true;
                break;
            }
            filled += n;
        }
        total += filled;
        if (filled > 0)
            digest = vHashBits(piece.get(), size_t(filled), size_t(digest));
        same = same && total <= size;
        end = end || !same;
    }
    ::close(fd);
    return same && total == size && digest == this->digest;
}

FileWriter::FileWriter() = default;

FileWriter::~FileWriter()
{
    if (!silentWarnings) {
        for (const VString &w : warnings)
            vWarning().noquote() << w;
    }
    closeTempFile();
    if (m_removeTempFile)
        VFile::remove(m_tempFile);
}

void FileWriter::closeTempFile()
{
    if (m_tempFd >= 0)
        ::close(m_tempFd);
    m_tempFd = -1;
}

void FileWriter::reached(Step step)
{
    if (afterStep)
        afterStep(step, m_tempFile);
}

FileWriter::Status FileWriter::fail(const VString &warning)
{
    closeTempFile();
    warnings.append(warning);
    status = Status::Failed;
    return status;
}

FileWriter::Status FileWriter::write(const VString &target, FunctionRef<bool(VTextStream &)> write,
                                     int nBackups)
{
    closeTempFile();
    if (m_removeTempFile)
        VFile::remove(m_tempFile);
    m_removeTempFile = false;
    status = Status::Writing;
    targetFile = target;
    warnings.clear();
    // A symbolic link stays a link: the text its target names is replaced,
    // beside that file (so that the rename stays on one file system).
    {
        char resolved[PATH_MAX];
        const VByteArray path = target.toUtf8();
        if (::realpath(path.constData(), resolved))
            targetFile = VString::fromUtf8(resolved);
    }
    const VByteArray targetPath = targetFile.toUtf8();
    struct stat targetStat;
    const bool targetExists = ::stat(targetPath.constData(), &targetStat) == 0;

    // For its owner alone from its creation: nobody else can open it and
    // keep a descriptor that reads the text written later.
    for (int attempt = 0; attempt < 20 && m_tempFd < 0; ++attempt) {
        VString digits = VString::number(VRandomGenerator::global()->generate(), 16);
        if (digits.size() > 8)
            digits.truncate(8);
        m_tempFile = targetFile + digits + VStringView(u".tmp");
        const VByteArray name = m_tempFile.toUtf8();
        do {
            m_tempFd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (m_tempFd < 0 && errno == EINTR);
    }
    if (m_tempFd < 0)
        return fail(vTranslate("FileWriter", "Could not create temp file for %1").arg(targetFile));
    m_removeTempFile = true;
    reached(Step::TempFileCreated);
    bool ok;
    {
        TempFileDevice device(m_tempFd);
        VTextStream ts(&device);
        ok = write(ts);
        ts.flush();
        // A write the device refused (a full disk, a size limit) must not
        // replace the target with a truncated text.
        ok = ok && ts.status() == VTextStream::Ok && !device.failed();
    }
    if (!ok)
        return fail(vTranslate("FileWriter", "Error while writing"));
    reached(Step::TextWritten);
    if (sameAsTarget()) {
        closeTempFile();
        VFile::remove(m_tempFile);
        m_removeTempFile = false;
        status = Status::SkippedUnchanged;
        return status;
    }
    // The new text keeps the owner and mode of the old one (given once the
    // text is written: a write by anyone but an administrator clears the
    // set-id bits); a new file gets the mode a file created here gets.
    const bool modeSet =
        targetExists ? takeOwnerAndMode(vuint32(targetStat.st_uid), vuint32(targetStat.st_gid),
                                        vuint32(targetStat.st_mode & 07777))
                     : ::fchmod(m_tempFd, mode_t(newFileMode())) == 0;
    if (!modeSet) {
        return fail(vTranslate("FileWriter", "Could not give %1 the mode of %2")
                        .arg(m_tempFile, targetFile));
    }
    reached(Step::OwnerAndModeSet);
    if (::fsync(m_tempFd) != 0)
        return fail(vTranslate("FileWriter", "Error while writing"));
    closeTempFile();
    reached(Step::TextSynced);
    if (expectedTarget && !expectedTarget->matches(targetFile)) {
        VFile::remove(m_tempFile);
        m_removeTempFile = false;
        warnings.append(
            vTranslate("FileWriter", "%1 changed since it was read; it is left as it is")
                .arg(targetFile));
        status = Status::TargetChanged;
        return status;
    }
    reached(Step::TargetChecked);
    if (targetExists && nBackups > 0) {
        backUpTarget(nBackups);
        reached(Step::BackupMade);
    }
    // One rename over the target: its name never names anything but a
    // whole file.
    if (::rename(m_tempFile.toUtf8().constData(), targetPath.constData()) != 0) {
        // The new text stays in the temporary file, whose name the warning
        // gives.
        m_removeTempFile = false;
        return fail(
            vTranslate("FileWriter", "Rename of file %1 to %2 failed").arg(m_tempFile, targetFile));
    }
    m_removeTempFile = false;
    status = Status::Written;
    reached(Step::Replaced);
    if (!syncFolderOf(targetFile))
        warnings.append(
            vTranslate("FileWriter", "Could not sync the folder of %1").arg(targetFile));
    reached(Step::FolderSynced);
    return status;
}

bool FileWriter::takeOwnerAndMode(vuint32 uid, vuint32 gid, vuint32 mode)
{
    // The owner first: a change of owner clears the set-id bits, which the
    // mode then sets again. Where the owner may not be given, the group may
    // still be.
    if (::fchown(m_tempFd, uid_t(uid), gid_t(gid)) != 0 &&
        ::fchown(m_tempFd, uid_t(-1), gid_t(gid)) != 0) {
        // Not permitted: the file is the writer's own from now on.
    }
    struct stat now;
    if (::fstat(m_tempFd, &now) != 0)
        return false;
    // A set-id bit stays only with the owner or group it was given for.
    if (vuint32(now.st_uid) != uid)
        mode &= ~vuint32(S_ISUID);
    if (vuint32(now.st_gid) != gid)
        mode &= ~vuint32(S_ISGID);
    return ::fchmod(m_tempFd, mode_t(mode)) == 0;
}

void FileWriter::writeToStream(VTextStream &stream, VStringView text)
{
    stream << text;
}

bool FileWriter::flushStream(VTextStream &stream)
{
    stream.flush();
    return stream.status() == VTextStream::Ok;
}

bool FileWriter::sameAsTarget()
{
    if (!VFile::exists(targetFile))
        return false;
    VFile newFile(m_tempFile);
    if (!newFile.open(VIODevice::ReadOnly))
        return false;
    VFile oldFile(targetFile);
    if (!oldFile.open(VIODevice::ReadOnly))
        return false;
    bool same = true;
    while (same && !newFile.atEnd() && !oldFile.atEnd())
        same = newFile.readLine() == oldFile.readLine();
    return same && newFile.atEnd() && oldFile.atEnd();
}

void FileWriter::backUpTarget(int nBackups)
{
    // Backups newest first: "<target>~", then "<target>1~", "<target>2~", ...
    // up to nBackups names; the oldest one falls off the end.
    auto backupName = [this](int i) {
        return i == 0 ? targetFile + VStringView(u"~")
                      : targetFile + VString::number(i) + VStringView(u"~");
    };
    VFile::remove(backupName(nBackups - 1));
    for (int i = nBackups - 2; i >= 0; --i) {
        if (VFile::exists(backupName(i)))
            VFile::rename(backupName(i), backupName(i + 1));
    }
    // A second name of the old text: the target keeps it until the rename
    // replaces it. A file system without links gets a copy.
    const VString newest = backupName(0);
    if (::link(targetFile.toUtf8().constData(), newest.toUtf8().constData()) != 0)
        VFile::copy(targetFile, newest);
}

} // namespace Dom
} // namespace VZelJS
