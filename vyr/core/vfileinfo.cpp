/*
 * Answers questions about a path in two ways: by splitting the text of the name, and by asking the
 * file system or the compiled-in resources. Existence, type, size and time come from one snapshot
 * that stat() takes on first need and keeps until refresh() or setFile() drops it. Permission
 * checks start from that snapshot but ask the system anew on each call.
 */
#include "vyr/core/vfileinfo.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfilesystem_p.h"
#include "vyr/core/vresource.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VyrPrivate::isResourcePath;
using VyrPrivate::nativePath;

namespace {

vsizetype lastSlash(const VString &path)
{
    return path.lastIndexOf(u'/');
}

// The part of a path after its last '/'.
VString namePart(const VString &path)
{
    const vsizetype slash = lastSlash(path);
    // A compiled-in name without a slash still loses its colon: ":a.txt" gives "a.txt".
    if (slash >= 0)
        return path.mid(slash + 1);
    if (isResourcePath(path))
        return path.mid(1);
    return path;
}

// The part of a path before its last '/' ("." when there is none).
VString folderPart(const VString &path)
{
    const vsizetype slash = lastSlash(path);
    if (slash < 0)
        return isResourcePath(path) ? VString(":") : VString(".");
    if (slash == 0)
        return VString("/");
    // Keeps the root's slash: ":/a" gives ":/", where the plain cut below would leave ":".
    if (slash == 1 && isResourcePath(path))
        return VString(":/");
    return path.left(slash);
}

bool access(const VString &path, int how)
{
    // AT_EACCESS checks with the effective user and group, the ones open() uses, rather than the
    // real ones.
    return ::faccessat(AT_FDCWD, nativePath(path).c_str(), how, AT_EACCESS) == 0;
}

} // namespace

VFileInfo::VFileInfo(const VString &file) : m_path(file) {}

VFileInfo::VFileInfo(const VFile &file) : m_path(file.fileName()) {}

VFileInfo::VFileInfo(const VDir &dir, const VString &file)
{
    setFile(dir, file);
}

void VFileInfo::setFile(const VString &file)
{
    m_path = file;
    refresh();
}

void VFileInfo::setFile(const VDir &dir, const VString &file)
{
    setFile(dir.filePath(file));
}

void VFileInfo::refresh()
{
    m_stat = Stat();
}

const VFileInfo::Stat &VFileInfo::stat() const
{
    if (m_stat.known)
        return m_stat;
    Stat s;
    // Set even when nothing is found, so a missing file is remembered as missing until refresh().
    s.known = true;
    if (m_path.isEmpty()) {
        // nothing
    } else if (isResourcePath(m_path)) {
        s.isFile = VResource::isFile(m_path);
        s.isDir = !s.isFile && VResource::isDir(m_path);
        s.exists = s.isFile || s.isDir;
        s.size = s.isFile ? VResource::data(m_path).size() : 0;
    } else {
        const std::string path = nativePath(m_path);
        struct stat st;
        // lstat() looks at the link itself, and stat() then replaces the result with the target's.
        // A broken link therefore ends with isLink true and exists false.
        if (::lstat(path.c_str(), &st) == 0) {
            s.isLink = S_ISLNK(st.st_mode);
            if (!s.isLink || ::stat(path.c_str(), &st) == 0) {
                s.exists = true;
                s.isFile = S_ISREG(st.st_mode);
                s.isDir = S_ISDIR(st.st_mode);
                s.size = vint64(st.st_size);
                // 5 s and 250000000 ns give 5250 ms; finer parts are cut off.
                s.mtimeMs = vint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                s.hasTime = true;
            }
        }
    }
    m_stat = s;
    return m_stat;
}

bool VFileInfo::exists() const
{
    return stat().exists;
}

bool VFileInfo::exists(const VString &file)
{
    return VFileInfo(file).exists();
}

bool VFileInfo::isFile() const
{
    return stat().isFile;
}

bool VFileInfo::isDir() const
{
    return stat().isDir;
}

bool VFileInfo::isSymLink() const
{
    return stat().isLink;
}

bool VFileInfo::isReadable() const
{
    if (!exists())
        return false;
    return isResourcePath(m_path) ? true : access(m_path, R_OK);
}

bool VFileInfo::isWritable() const
{
    if (!exists())
        return false;
    return isResourcePath(m_path) ? false : access(m_path, W_OK);
}

bool VFileInfo::isExecutable() const
{
    if (!exists())
        return false;
    // For folders the execute permission means they may be entered, which holds for compiled-in
    // folders but not for compiled-in files.
    return isResourcePath(m_path) ? stat().isDir : access(m_path, X_OK);
}

bool VFileInfo::isHidden() const
{
    const VString name = fileName();
    // "." and ".." begin with a dot but are folder references, not hidden entries.
    return name.startsWith(u'.') && name != u"." && name != u"..";
}

bool VFileInfo::isRelative() const
{
    return !isAbsolute();
}

bool VFileInfo::isAbsolute() const
{
    return VDir::isAbsolutePath(m_path);
}

bool VFileInfo::makeAbsolute()
{
    // False means nothing was changed, which includes a path that was absolute already.
    if (isAbsolute() || m_path.isEmpty())
        return false;
    m_path = absoluteFilePath();
    return true;
}

VString VFileInfo::filePath() const
{
    return m_path;
}

VString VFileInfo::fileName() const
{
    return namePart(m_path);
}

VString VFileInfo::path() const
{
    return folderPart(m_path);
}

VString VFileInfo::absoluteFilePath() const
{
    if (m_path.isEmpty())
        return VString();
    if (isResourcePath(m_path))
        return VResource::cleanPath(m_path);
    if (isAbsolute())
        return VDir::cleanPath(m_path);
    // Uses the current folder at the time of the call, so a relative path can give a different
    // result after that folder changes.
    return VDir::cleanPath(VDir::currentPath() + u'/' + m_path);
}

VString VFileInfo::absolutePath() const
{
    const VString absolute = absoluteFilePath();
    return absolute.isEmpty() ? absolute : folderPart(absolute);
}

VString VFileInfo::canonicalFilePath() const
{
    if (m_path.isEmpty())
        return VString();
    if (isResourcePath(m_path))
        return exists() ? VResource::cleanPath(m_path) : VString();
    // Resolves links and needs the whole path to exist; otherwise the result is an empty string.
    // With a null buffer realpath() allocates one, which must be freed here.
    char *resolved = ::realpath(nativePath(m_path).c_str(), nullptr);
    if (!resolved)
        return VString();
    VString result = VString::fromUtf8(resolved);
    std::free(resolved);
    return result;
}

VString VFileInfo::canonicalPath() const
{
    const VString canonical = canonicalFilePath();
    return canonical.isEmpty() ? canonical : folderPart(canonical);
}

VString VFileInfo::baseName() const
{
    const VString name = fileName();
    // The first dot ends the base name: "a.tar.gz" gives "a", and ".profile" gives an empty name.
    const vsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

VString VFileInfo::completeBaseName() const
{
    const VString name = fileName();
    // Cuts at the last dot instead, so "a.tar.gz" gives "a.tar"; suffix() returns the matching
    // "gz".
    const vsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

VString VFileInfo::suffix() const
{
    const VString name = fileName();
    const vsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? VString("") : name.mid(dot + 1);
}

VString VFileInfo::completeSuffix() const
{
    const VString name = fileName();
    // Counterpart of baseName(): "a.tar.gz" gives "tar.gz".
    const vsizetype dot = name.indexOf(u'.');
    return dot < 0 ? VString("") : name.mid(dot + 1);
}

VDir VFileInfo::dir() const
{
    return VDir(path());
}

VDir VFileInfo::absoluteDir() const
{
    return VDir(absolutePath());
}

vint64 VFileInfo::size() const
{
    return stat().size;
}

VDateTime VFileInfo::lastModified() const
{
    const Stat &s = stat();
    // Without a time, as for missing and compiled-in files, a default VDateTime is returned rather
    // than the epoch.
    return s.hasTime ? VDateTime::fromMSecsSinceEpoch(s.mtimeMs) : VDateTime();
}

bool VFileInfo::operator==(const VFileInfo &other) const
{
    if (m_path == other.m_path)
        return true;
    // Existing files are equal when their links resolve to the same path. If either is missing
    // there is nothing to resolve, and the cleaned absolute paths decide.
    if (exists() && other.exists())
        return canonicalFilePath() == other.canonicalFilePath();
    return absoluteFilePath() == other.absoluteFilePath();
}
