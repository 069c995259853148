/*
 * Implements file access on top of POSIX descriptors, with a second path for files compiled into
 * the program. While the device is open, m_fd tells the two apart: a valid descriptor means a disk
 * file, -1 means the bytes are held in m_resourceData and read at m_resourcePos. Reads and writes
 * reach readData() and writeData() through VIODevice, which keeps its own position, so open() and
 * seek() must keep that position and the underlying one in step. Failures are recorded through
 * setError() or setSystemError().
 */
#include "vyr/core/vfile.h"

#include "vyr/core/vfilesystem_p.h"
#include "vyr/core/vresource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VyrPrivate::nativePath;
using VyrPrivate::systemErrorText;

namespace {

// Writes everything, resuming after interruptions and short writes.
bool writeFully(int fd, const char *data, vint64 size)
{
    // If write() takes 4 of 10 bytes, the next round offers the remaining 6. On failure errno is
    // left for the caller to report.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

VFile::VFile() = default;

VFile::VFile(const VString &name) : m_fileName(name) {}

VFile::VFile(VObject *parent) : VIODevice(parent) {}

VFile::VFile(const VString &name, VObject *parent) : VIODevice(parent), m_fileName(name) {}

VFile::~VFile()
{
    // Has to happen here: once the base destructor runs, virtual calls no longer reach
    // VFile::close() and the descriptor would leak.
    close();
}

VString VFile::fileName() const
{
    return m_fileName;
}

void VFile::setFileName(const VString &name)
{
    // A change while open is ignored without an error, so the name keeps matching the open file.
    if (isOpen())
        return;
    m_fileName = name;
}

bool VFile::isResource() const
{
    return VyrPrivate::isResourcePath(m_fileName);
}

void VFile::setError(FileError error, const VString &text)
{
    m_error = error;
    setErrorString(text);
}

void VFile::setSystemError(FileError error, int errnum)
{
    setError(error, systemErrorText(errnum));
}

VFile::FileError VFile::error() const
{
    return m_error;
}

void VFile::unsetError()
{
    m_error = NoError;
    setErrorString(VString());
}

int VFile::handle() const
{
    return m_fd;
}

bool VFile::open(OpenMode mode)
{
    if (isOpen()) {
        setError(OpenError, "File is already open");
        return false;
    }
    unsetError();
    if (m_fileName.isEmpty()) {
        setError(OpenError, "No file name specified");
        return false;
    }
    // Append alone is enough to ask for writing; the added bit lets it pass the check below and
    // select a writable descriptor.
    if (mode & Append)
        mode |= WriteOnly;
    if (!(mode & ReadWrite)) {
        setError(OpenError, "Open mode has neither reading nor writing");
        return false;
    }

    if (isResource()) {
        if (mode & WriteOnly) {
            setError(OpenError, "Compiled-in files are read only");
            return false;
        }
        // The bytes are kept in a member until close(), so reads and seeks need no further lookup.
        m_resourceData = VResource::data(m_fileName);
        if (m_resourceData.isNull()) {
            setError(OpenError, "No such file or directory");
            return false;
        }
        m_resourcePos = 0;
        m_sequential = false;
        return VIODevice::open(mode);
    }

    // Keeps the descriptor from being inherited by programs started through exec.
    int flags = O_CLOEXEC;
    // ReadWrite covers two bits, so the full comparison is needed; a plain test would also match a
    // mode with just one of them.
    if ((mode & ReadWrite) == ReadWrite)
        flags |= O_RDWR;
    else if (mode & WriteOnly)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & WriteOnly) {
        if (!(mode & ExistingOnly))
            flags |= O_CREAT;
        if (mode & NewOnly)
            flags |= O_EXCL;
        // WriteOnly by itself starts the file afresh.
        const bool keep = (mode & ReadOnly) || (mode & Append) || (mode & NewOnly);
        // WriteOnly alone gives keep = false and truncates. WriteOnly with Append, or ReadWrite,
        // keeps the content unless Truncate is also given.
        if ((mode & Truncate) || !keep)
            flags |= O_TRUNC;
        if (mode & Append)
            flags |= O_APPEND;
    } else if (mode & NewOnly) {
        // Reading a file that must not exist yet cannot succeed.
        setSystemError(OpenError, EEXIST);
        // Either way the open fails; stat() only picks the text, EEXIST for a file that is there
        // and ENOENT for one that is not.
        struct stat st;
        if (::stat(nativePath(m_fileName).c_str(), &st) != 0)
            setSystemError(OpenError, ENOENT);
        return false;
    }

    const std::string path = nativePath(m_fileName);
    int fd;
    do {
        // 0666 is the upper limit for a new file; the process umask takes bits away from it.
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setSystemError(OpenError, errno);
        return false;
    }
    struct stat st;
    // open() accepts a folder for reading, so folders have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        setSystemError(OpenError, err);
        return false;
    }
    m_fd = fd;
    // Pipes, terminals and other character devices have no usable position, so seek() refuses them
    // and readData() returns after one successful read.
    m_sequential = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    VIODevice::open(mode);
    // Brings the position in VIODevice to the end as well: a file of 100 bytes opened with Append
    // starts at pos() 100. The base seek is enough because lseek() has already moved the
    // descriptor.
    if ((mode & Append) && !m_sequential)
        VIODevice::seek(vint64(::lseek(m_fd, 0, SEEK_END)));
    return true;
}

void VFile::close()
{
    if (!isOpen())
        return;
    VIODevice::close();
    if (m_fd >= 0) {
        // A delayed write error may surface only at close, hence WriteError. EINTR is not retried:
        // on Linux the descriptor is already released, and its number may belong to another file
        // by then.
        if (::close(m_fd) != 0 && errno != EINTR)
            setSystemError(WriteError, errno);
        m_fd = -1;
    }
    m_resourceData = VByteArray();
    m_resourcePos = 0;
}

bool VFile::isSequential() const
{
    return m_sequential;
}

// Asks the system on each call for disk files, so growth through writes shows at once. A failed
// query yields 0, the same as an empty file.
vint64 VFile::size() const
{
    if (isOpen()) {
        if (m_fd < 0)
            return m_resourceData.size();
        struct stat st;
        return ::fstat(m_fd, &st) == 0 ? vint64(st.st_size) : 0;
    }
    if (isResource())
        return VResource::data(m_fileName).size();
    struct stat st;
    return ::stat(nativePath(m_fileName).c_str(), &st) == 0 ? vint64(st.st_size) : 0;
}

bool VFile::seek(vint64 pos)
{
    if (!isOpen()) {
        setError(PositionError, "The device is not open");
        return false;
    }
    if (m_sequential || pos < 0) {
        setError(PositionError, "Invalid position");
        return false;
    }
    // Compiled-in data allows positions from 0 to its size inclusive. Disk files may be positioned
    // past the end, as lseek() permits.
    if (m_fd < 0) {
        if (pos > m_resourceData.size())
            return false;
        m_resourcePos = pos;
    } else if (::lseek(m_fd, off_t(pos), SEEK_SET) < 0) {
        setSystemError(PositionError, errno);
        return false;
    }
    // Comes last so that the base position moves only after the underlying one did.
    return VIODevice::seek(pos);
}

bool VFile::atEnd() const
{
    if (!isOpen())
        return true;
    // Buffered bytes are still to be delivered even when the file itself has been read to its end.
    if (bufferedSize() > 0)
        return false;
    if (m_sequential)
        return VIODevice::atEnd();
    return pos() >= size();
}

bool VFile::flush()
{
    return isOpen() && isWritable();
}

bool VFile::resize(vint64 newSize)
{
    if (newSize < 0 || isResource()) {
        setError(ResizeError, "Invalid size");
        return false;
    }
    // An open file is resized through its descriptor, which holds even if the path has since come
    // to name something else.
    const int r = isOpen() ? ::ftruncate(m_fd, off_t(newSize))
                           : ::truncate(nativePath(m_fileName).c_str(), off_t(newSize));
    if (r != 0) {
        setSystemError(ResizeError, errno);
        return false;
    }
    // Shrinking to 40 bytes with the position at 100 moves it back to 40, so the next write does
    // not leave a gap.
    if (isOpen() && pos() > newSize)
        seek(newSize);
    return true;
}

vint64 VFile::readData(char *data, vint64 maxSize)
{
    if (m_fd < 0) {
        // With 10 bytes held and the position at 8, a request for 4 returns 2 and the next one
        // returns 0.
        const vint64 n = std::min(maxSize, m_resourceData.size() - m_resourcePos);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_resourceData.constData() + m_resourcePos, size_t(n));
        m_resourcePos += n;
        return n;
    }
    vint64 done = 0;
    // Regular files are read until the request is filled or the file ends, so a short result there
    // normally means the end.
    while (done < maxSize) {
        const ssize_t n = ::read(m_fd, data + done, size_t(maxSize - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A non-blocking descriptor with nothing ready is no error; what was read so far is
            // returned, possibly 0.
            if (errno == EAGAIN)
                break;
            setSystemError(ReadError, errno);
            // Bytes already read are not lost: they are returned with the error set, and -1 is
            // used only when there are none.
            return done ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
        if (m_sequential)
            break; // what is there now
    }
    return done;
}

// Returns the full size or -1, never a partial count. After -1 some of the bytes may still have
// reached the file.
vint64 VFile::writeData(const char *data, vint64 size)
{
    if (m_fd < 0) {
        setError(WriteError, "Compiled-in files are read only");
        return -1;
    }
    if (!writeFully(m_fd, data, size)) {
        setSystemError(WriteError, errno);
        return -1;
    }
    return size;
}

bool VFile::exists() const
{
    return exists(m_fileName);
}

bool VFile::exists(const VString &fileName)
{
    if (fileName.isEmpty())
        return false;
    if (VyrPrivate::isResourcePath(fileName))
        return VResource::exists(fileName);
    struct stat st;
    return ::stat(nativePath(fileName).c_str(), &st) == 0;
}

bool VFile::remove()
{
    if (m_fileName.isEmpty()) {
        setError(RemoveError, "No file name specified");
        return false;
    }
    // Runs before the compiled-in check, so an open file ends up closed even when the removal is
    // refused.
    close();
    if (isResource()) {
        setError(RemoveError, "Compiled-in files are read only");
        return false;
    }
    if (::unlink(nativePath(m_fileName).c_str()) != 0) {
        setSystemError(RemoveError, errno);
        return false;
    }
    unsetError();
    return true;
}

bool VFile::remove(const VString &fileName)
{
    // The temporary object takes its error details with it; callers of the static form learn only
    // success or failure.
    return VFile(fileName).remove();
}

bool VFile::rename(const VString &newName)
{
    if (m_fileName.isEmpty() || newName.isEmpty()) {
        setError(RenameError, "No file name specified");
        return false;
    }
    if (isResource() || VyrPrivate::isResourcePath(newName)) {
        setError(RenameError, "Compiled-in files are read only");
        return false;
    }
    close();
    const int err = VyrPrivate::renameNoReplace(nativePath(m_fileName), nativePath(newName));
    if (err != 0) {
        // Reported apart from other errors because an occupied target name is the case rename()
        // promises to refuse.
        if (err == EEXIST)
            setError(RenameError, "Destination file exists");
        else
            setSystemError(RenameError, err);
        return false;
    }
    unsetError();
    // Changed only after success, so a failed rename leaves the object naming the old file, though
    // closed.
    m_fileName = newName;
    return true;
}

bool VFile::rename(const VString &oldName, const VString &newName)
{
    return VFile(oldName).rename(newName);
}

bool VFile::copy(const VString &newName)
{
    if (m_fileName.isEmpty() || newName.isEmpty()) {
        setError(CopyError, "No file name specified");
        return false;
    }
    if (VyrPrivate::isResourcePath(newName)) {
        setError(CopyError, "Compiled-in files are read only");
        return false;
    }
    close();
    // A separate object reads from the start and leaves this one closed; its error text is carried
    // over into this object's.
    VFile source(m_fileName);
    if (!source.open(ReadOnly)) {
        setError(CopyError, "Cannot open " + m_fileName + " for input: " + source.errorString());
        return false;
    }
    // Used for compiled-in sources, which have no descriptor to ask.
    mode_t permissions = 0644;
    if (source.m_fd >= 0) {
        struct stat st;
        // The mask drops the file-type bits: 0100755 becomes 0755.
        if (::fstat(source.m_fd, &st) == 0)
            permissions = st.st_mode & 07777;
    }
    const std::string target = nativePath(newName);
    // O_EXCL makes the existence test and the creation one step, so a file that appears in between
    // is not overwritten.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (out < 0) {
        // Saved at once, since building the message may change errno.
        const int err = errno;
        setError(CopyError,
                 err == EEXIST ? VString("Destination file exists")
                               : "Cannot open " + newName + " for output: " + systemErrorText(err));
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const vint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            setError(CopyError, "Failure to read " + m_fileName + ": " + source.errorString());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeFully(out, buffer, n)) {
            setError(CopyError, "Failure to write " + newName + ": " + systemErrorText(errno));
            ok = false;
            break;
        }
    }
    // close() stands first in the condition so that it runs on every path; its error is recorded
    // only when no earlier one would be hidden.
    if (::close(out) != 0 && ok) {
        setError(CopyError, "Failure to write " + newName + ": " + systemErrorText(errno));
        ok = false;
    }
    // The target was created by this call, so deleting the incomplete copy cannot destroy an older
    // file.
    if (!ok) {
        ::unlink(target.c_str());
        return false;
    }
    unsetError();
    return true;
}

bool VFile::copy(const VString &fileName, const VString &newName)
{
    return VFile(fileName).copy(newName);
}
