// Bounded reading of regular files, and the UTF-8 check of what was read.

#include "zeldom/vzeldomfilereading.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"

#include <algorithm>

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

} // namespace

bool readRegularFile(const VString &path, VByteArray *bytes, FileReadFailure *failure,
                     vint64 maxSize)
{
    // Asked before opening: opening a named pipe for reading waits for a
    // writer, and a device never ends.
    const VFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failNotRegular(failure);
    if (info.exists() && info.size() > maxSize)
        return failTooLarge(failure, maxSize);
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return failRead(failure, int(file.error()), file.errorString());
    // Replaced since it was looked at: only a regular file reads like one.
    if (file.isSequential())
        return failNotRegular(failure);
    // The size said is a hint only: the file may grow or shrink meanwhile,
    // so reading goes on to its end, but never past the limit.
    VByteArray read;
    read.resize(vsizetype(std::min<vint64>(info.size(), maxSize) + 1));
    vint64 total = 0;
    for (;;) {
        if (total == read.size()) {
            if (total > maxSize)
                return failTooLarge(failure, maxSize);
            read.resize(
                vsizetype(std::min<vint64>(std::max<vint64>(total * 2, 4096), maxSize + 1)));
        }
        const vint64 got = file.read(read.data() + total, read.size() - total);
        if (got < 0)
            return failRead(failure, int(VFile::ReadError), file.errorString());
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxSize)
        return failTooLarge(failure, maxSize);
    read.resize(vsizetype(total));
    if (bytes)
        *bytes = std::move(read);
    return true;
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
