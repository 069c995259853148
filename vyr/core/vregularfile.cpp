// Bounded reading of regular files.

#include "vyr/core/vregularfile.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfilesystem_p.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failRegularRead(VRegularFile::Failure *failure, int code, const VString &text)
{
    if (failure)
        *failure = VRegularFile::Failure{code, text};
    return false;
}

bool failNotRegular(VRegularFile::Failure *failure)
{
    return failRegularRead(failure, int(VFile::OpenError), VString("Not a regular file"));
}

bool failTooLarge(VRegularFile::Failure *failure, vint64 maxSize)
{
    return failRegularRead(failure, int(VFile::ResourceError),
                           VString("File larger than ") + VString::number(maxSize) +
                               VString(" bytes, the most that is read"));
}

// Reads to the end of what `read` gives, never past maxSize: the size said
// is a hint only, the file may grow or shrink meanwhile.
template<class Read>
bool readBounded(vint64 sizeHint, vint64 maxSize, Read read, VByteArray *bytes,
                 VRegularFile::Failure *failure)
{
    VByteArray data;
    data.resize(vsizetype(std::min<vint64>(std::max<vint64>(sizeHint, 0), maxSize) + 1));
    vint64 total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total > maxSize)
                return failTooLarge(failure, maxSize);
            data.resize(
                vsizetype(std::min<vint64>(std::max<vint64>(total * 2, 4096), maxSize + 1)));
        }
        VString error;
        const vint64 got = read(data.data() + total, data.size() - total, &error);
        if (got < 0)
            return failRegularRead(failure, int(VFile::ReadError), error);
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxSize)
        return failTooLarge(failure, maxSize);
    data.resize(vsizetype(total));
    if (bytes)
        *bytes = std::move(data);
    return true;
}

// A file compiled into the program: never a pipe nor a device.
bool readCompiledInFile(const VString &path, VByteArray *bytes, VRegularFile::Failure *failure,
                        vint64 maxSize)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return failRegularRead(failure, int(file.error()), file.errorString());
    return readBounded(
        file.size(), maxSize,
        [&file](char *to, vint64 n, VString *error) {
            const vint64 got = file.read(to, n);
            if (got < 0)
                *error = file.errorString();
            return got;
        },
        bytes, failure);
}

} // namespace

bool VRegularFile::read(const VString &path, VByteArray *bytes, Failure *failure, vint64 maxSize)
{
    if (VyrPrivate::isResourcePath(path))
        return readCompiledInFile(path, bytes, failure, maxSize);
    // Opened without waiting (a named pipe would wait for a writer) and told
    // by what was opened, not by a look at the name before: a file replaced
    // meanwhile cannot slip through.
    const std::string native = VyrPrivate::nativePath(path);
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int openError = errno;
        // A socket, say, cannot be opened at all: it is still told as what it is.
        struct stat st;
        if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return failNotRegular(failure);
        return failRegularRead(failure, int(VFile::OpenError),
                               VyrPrivate::systemErrorText(openError));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failNotRegular(failure);
    }
    if (vint64(st.st_size) > maxSize) {
        ::close(fd);
        return failTooLarge(failure, maxSize);
    }
    const bool ok = readBounded(
        vint64(st.st_size), maxSize,
        [fd](char *to, vint64 n, VString *error) -> vint64 {
            for (;;) {
                const ssize_t got = ::read(fd, to, size_t(n));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    *error = VyrPrivate::systemErrorText(errno);
                return vint64(got);
            }
        },
        bytes, failure);
    ::close(fd);
    return ok;
}

bool VRegularFile::readText(const VString &path, VString *text, Failure *failure, vint64 maxSize)
{
    VByteArray bytes;
    if (!read(path, &bytes, failure, maxSize))
        return false;
    if (text)
        *text = VString::fromUtf8(bytes);
    return true;
}

VString VRegularFile::message(const VString &path, const Failure &failure)
{
    return path + VString(": ") + failure.text;
}
