// Bounded reading of regular files, and the UTF-8 check of what was read.

#include "zeldom/vzeldomfilereading.h"

#include "vyr/core/vfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

bool failRead(FileReadFailure *failure, int code, const VString &text)
{
    if (failure)
        *failure = FileReadFailure{code, text};
    return false;
}

bool failNotRegular(FileReadFailure *failure)
{
    return failRead(failure, int(VFile::OpenError), u"Not a regular file"_s);
}

bool failTooLarge(FileReadFailure *failure, vint64 maxSize)
{
    return failRead(failure, int(VFile::ResourceError),
                    u"File larger than "_s + VString::number(maxSize) +
                        u" bytes, the most that is read"_s);
}

// Reads to the end of what `read` gives, never past maxSize: the size said
// is a hint only, the file may grow or shrink meanwhile.
template<class Read>
bool readBounded(vint64 sizeHint, vint64 maxSize, Read read, VByteArray *bytes,
                 FileReadFailure *failure)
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
            return failRead(failure, int(VFile::ReadError), error);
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

VString errnoText(int errnum)
{
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    return VString::fromUtf8(strerror_r(errnum, buffer, sizeof buffer));
}

// A file compiled into the program: never a pipe nor a device.
bool readCompiledInFile(const VString &path, VByteArray *bytes, FileReadFailure *failure,
                        vint64 maxSize)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return failRead(failure, int(file.error()), file.errorString());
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

bool readRegularFile(const VString &path, VByteArray *bytes, FileReadFailure *failure,
                     vint64 maxSize)
{
    if (path.startsWith(u':'))
        return readCompiledInFile(path, bytes, failure, maxSize);
    // Opened without waiting (a named pipe would wait for a writer) and told
    // by what was opened, not by a look at the name before: a file replaced
    // meanwhile cannot slip through.
    const std::string native = path.toStdString();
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
        return failRead(failure, int(VFile::OpenError), errnoText(openError));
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
                    *error = errnoText(errno);
                return vint64(got);
            }
        },
        bytes, failure);
    ::close(fd);
    return ok;
}

vsizetype firstInvalidUtf8Offset(const VByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const vsizetype n = bytes.size();
    vsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned int min = 0;
        unsigned int cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return -1;
}

} // namespace Dom
} // namespace VZelJS
