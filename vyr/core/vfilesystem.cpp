#include "vyr/core/vfilesystem_p.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vrandomgenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VyrPrivate {

std::string nativePath(const VString &path)
{
    return path.toStdString();
}

VString systemErrorText(int errnum)
{
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    const char *text = strerror_r(errnum, buffer, sizeof buffer);
    return VString::fromUtf8(text);
}

VString fillTemplate(const VString &templatePath, const char *separator)
{
    static const char16_t alphabet[] =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    VString result = templatePath;
    vsizetype at = result.lastIndexOf(u"XXXXXX");
    if (at < 0) {
        if (separator)
            result.append(separator);
        at = result.size();
        result.append(u"XXXXXX");
    }
    VChar *p = result.data() + at;
    for (int i = 0; i < 6; ++i)
        p[i] = VChar(alphabet[VRandomGenerator::global()->bounded(62)]);
    if (!result.startsWith(u'/'))
        result = VDir::cleanPath(VDir::currentPath() + u'/' + result);
    return result;
}

VString programName()
{
    const VString name = VCoreApplication::applicationName();
    return name.isEmpty() ? VString("vyr") : name;
}

int renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    // The file system cannot refuse by itself. A hard link is created only
    // when the name is free; folders cannot be linked and are checked first.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace VyrPrivate
