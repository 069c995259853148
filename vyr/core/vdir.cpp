#include "vyr/core/vdir.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vfilesystem_p.h"
#include "vyr/core/vresource.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using VyrPrivate::isResourcePath;
using VyrPrivate::nativePath;

namespace {

char16_t fold(char16_t c, bool caseSensitive)
{
    return caseSensitive ? c : VChar(c).toCaseFolded().unicode();
}

// Matches a bracket expression starting at p[0] == '['; sets `end` past it.
// Returns -1 when the expression is not closed (then '[' is a plain character).
int matchSet(const char16_t *p, const char16_t *pend, char16_t c, bool cs, const char16_t *&end)
{
    const char16_t *q = p + 1;
    bool negate = false;
    if (q < pend && (*q == u'!' || *q == u'^')) {
        negate = true;
        ++q;
    }
    bool matched = false;
    bool first = true;
    const char16_t fc = fold(c, cs);
    while (q < pend && (*q != u']' || first)) {
        first = false;
        char16_t lo = *q;
        char16_t hi = lo;
        if (q + 2 < pend && q[1] == u'-' && q[2] != u']') {
            hi = q[2];
            q += 3;
        } else {
            ++q;
        }
        if ((c >= lo && c <= hi) || (fold(lo, cs) <= fc && fc <= fold(hi, cs)))
            matched = true;
    }
    if (q >= pend)
        return -1;
    end = q + 1;
    return matched != negate ? 1 : 0;
}

// Wildcard match of the whole name: '*', '?' and "[...]".
bool globMatch(VStringView pattern, VStringView name, bool cs)
{
    const char16_t *p = pattern.utf16();
    const char16_t *pend = p + pattern.size();
    const char16_t *n = name.utf16();
    const char16_t *nend = n + name.size();
    const char16_t *starP = nullptr;
    const char16_t *starN = nullptr;
    while (n < nend) {
        if (p < pend) {
            if (*p == u'*') {
                starP = ++p;
                starN = n;
                continue;
            }
            if (*p == u'?') {
                ++p;
                ++n;
                continue;
            }
            if (*p == u'[') {
                const char16_t *after = nullptr;
                const int r = matchSet(p, pend, *n, cs, after);
                if (r == 1) {
                    p = after;
                    ++n;
                    continue;
                }
                if (r == 0)
                    goto backtrack;
                // unclosed: a plain '['
            }
            if (fold(*p, cs) == fold(*n, cs)) {
                ++p;
                ++n;
                continue;
            }
        }
    backtrack:
        if (!starP)
            return false;
        p = starP;
        n = ++starN;
    }
    while (p < pend && *p == u'*')
        ++p;
    return p == pend;
}

VStringList splitNameFilter(const VString &nameFilter)
{
    VStringList result;
    VString current;
    for (VChar c : nameFilter) {
        if (c == u';' || c == u' ' || c == u'\t') {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

} // namespace

namespace VyrPrivate {

bool matchesAny(const VStringList &filters, const VString &name, bool cs)
{
    for (const VString &f : filters) {
        if (globMatch(f, name, cs))
            return true;
    }
    return false;
}

VString joinPath(const VString &dir, const VString &name)
{
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(u'/'))
        return dir + name;
    return dir + u'/' + name;
}

bool isDotEntry(const VString &name)
{
    return name == u"." || name == u"..";
}

bool accepted(const VFileInfo &fi, const VString &name, const VStringList &nameFilters,
              VDir::Filters filters)
{
    const bool dot = isDotEntry(name);
    if (dot) {
        if ((name.size() == 1 && (filters & VDir::NoDot)) ||
            (name.size() == 2 && (filters & VDir::NoDotDot)))
            return false;
    }
    const bool isDir = fi.isDir();
    if (!nameFilters.isEmpty() && !((filters & VDir::AllDirs) && isDir) &&
        !matchesAny(nameFilters, name, filters & VDir::CaseSensitive))
        return false;
    if ((filters & VDir::NoSymLinks) && fi.isSymLink())
        return false;
    if (!(filters & VDir::Hidden) && !dot && name.startsWith(u'.'))
        return false;
    const bool ordinary = fi.isFile() || isDir;
    if (!(filters & VDir::System) && !ordinary)
        return false;
    if (isDir && !(filters & (VDir::Dirs | VDir::AllDirs)))
        return false;
    if (fi.isFile() && !(filters & VDir::Files))
        return false;
    if ((filters & VDir::Readable) && !fi.isReadable())
        return false;
    if ((filters & VDir::Writable) && !fi.isWritable())
        return false;
    if ((filters & VDir::Executable) && !fi.isExecutable())
        return false;
    return true;
}

} // namespace VyrPrivate

namespace {

using VyrPrivate::accepted;
using VyrPrivate::joinPath;
using VyrPrivate::matchesAny;

void sortEntries(VFileInfoList &list, VDir::SortFlags sort)
{
    const int by = int(sort & VDir::SortByMask);
    const bool dirsFirst = sort & VDir::DirsFirst;
    const bool dirsLast = sort & VDir::DirsLast;
    if (by == VDir::Unsorted && !dirsFirst && !dirsLast)
        return;
    struct Item
    {
        VFileInfo info;
        VString name;
        bool dir;
        vint64 time;
        vint64 size;
    };
    std::vector<Item> items;
    items.reserve(size_t(list.size()));
    for (const VFileInfo &fi : list)
        items.push_back({fi, fi.fileName(), fi.isDir(),
                         by == VDir::Time ? fi.lastModified().toMSecsSinceEpoch() : 0,
                         by == VDir::Size ? fi.size() : 0});
    const bool ignoreCase = sort & VDir::IgnoreCase;
    const bool reversed = sort & VDir::Reversed;
    auto byName = [ignoreCase](const Item &a, const Item &b) {
        if (ignoreCase) {
            const int c = a.name.compare(b.name, Vyr::CaseInsensitive);
            if (c != 0)
                return c;
        }
        return a.name.compare(b.name, Vyr::CaseSensitive);
    };
    auto less = [&](const Item &a, const Item &b) {
        if (dirsFirst && a.dir != b.dir)
            return a.dir;
        if (dirsLast && a.dir != b.dir)
            return b.dir;
        int c = 0;
        switch (by) {
        case VDir::Time:
            c = a.time > b.time ? -1 : (a.time < b.time ? 1 : 0); // newest first
            break;
        case VDir::Size:
            c = a.size > b.size ? -1 : (a.size < b.size ? 1 : 0); // largest first
            break;
        case VDir::Unsorted:
            return false;
        default:
            break;
        }
        if (c == 0 && (sort & VDir::Type))
            c = a.info.suffix().compare(b.info.suffix(),
                                        ignoreCase ? Vyr::CaseInsensitive : Vyr::CaseSensitive);
        if (c == 0)
            c = byName(a, b);
        return reversed ? c > 0 : c < 0;
    };
    std::stable_sort(items.begin(), items.end(), less);
    list.clear();
    for (Item &item : items)
        list.append(std::move(item.info));
}

// Removes what `fd` (a folder) holds; true when everything went.
bool removeContents(int fd)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !removeContents(child) || ::unlinkat(fd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

VDir::VDir(const VString &path) : m_path(path.isEmpty() ? VString(".") : path) {}

VDir::VDir(const VString &path, const VString &nameFilter, SortFlags sort, Filters filter)
    : m_path(path.isEmpty() ? VString(".") : path), m_nameFilters(splitNameFilter(nameFilter)),
      m_sort(sort), m_filters(filter)
{}

VString VDir::path() const
{
    return m_path;
}

void VDir::setPath(const VString &path)
{
    m_path = path.isEmpty() ? VString(".") : path;
}

VString VDir::absolutePath() const
{
    if (isResourcePath(m_path))
        return VResource::cleanPath(m_path);
    if (isAbsolutePath(m_path))
        return cleanPath(m_path);
    return cleanPath(currentPath() + u'/' + m_path);
}

VString VDir::canonicalPath() const
{
    return VFileInfo(m_path).canonicalFilePath();
}

VString VDir::dirName() const
{
    return VFileInfo(cleanPath(m_path)).fileName();
}

VString VDir::filePath(const VString &fileName) const
{
    if (isAbsolutePath(fileName))
        return fileName;
    return joinPath(m_path, fileName);
}

VString VDir::absoluteFilePath(const VString &fileName) const
{
    if (isAbsolutePath(fileName))
        return fileName;
    return joinPath(absolutePath(), fileName);
}

bool VDir::cd(const VString &dirName)
{
    if (dirName.isEmpty() || dirName == u".")
        return true;
    if (dirName == u".." && isRoot())
        return false; // the root has no parent
    const VString target =
        isAbsolutePath(dirName) ? cleanPath(dirName) : cleanPath(joinPath(m_path, dirName));
    if (!VFileInfo(target).isDir())
        return false;
    m_path = target;
    return true;
}

bool VDir::cdUp()
{
    return cd("..");
}

VStringList VDir::nameFilters() const
{
    return m_nameFilters;
}

void VDir::setNameFilters(const VStringList &nameFilters)
{
    m_nameFilters = nameFilters;
}

VDir::Filters VDir::filter() const
{
    return m_filters;
}

void VDir::setFilter(Filters filter)
{
    m_filters = filter;
}

VDir::SortFlags VDir::sorting() const
{
    return m_sort;
}

void VDir::setSorting(SortFlags sort)
{
    m_sort = sort;
}

VStringList VDir::entryList(Filters filters, SortFlags sort) const
{
    return entryList(m_nameFilters, filters, sort);
}

VStringList VDir::entryList(const VStringList &nameFilters, Filters filters, SortFlags sort) const
{
    const VFileInfoList infos = entryInfoList(nameFilters, filters, sort);
    VStringList names;
    names.reserve(infos.size());
    for (const VFileInfo &fi : infos)
        names.append(fi.fileName());
    return names;
}

VFileInfoList VDir::entryInfoList(Filters filters, SortFlags sort) const
{
    return entryInfoList(m_nameFilters, filters, sort);
}

VFileInfoList VDir::entryInfoList(const VStringList &nameFilters, Filters filters,
                                  SortFlags sort) const
{
    if (filters == NoFilter)
        filters = m_filters;
    if (sort == NoSort)
        sort = m_sort;
    // Only attribute flags given: every kind of entry.
    if (!(filters & (Dirs | Files | Drives | AllDirs)))
        filters |= AllEntries;

    VFileInfoList result;
    if (isResourcePath(m_path)) {
        for (const VString &name : VResource::entryList(m_path)) {
            VFileInfo fi(joinPath(m_path, name));
            if (accepted(fi, name, nameFilters, filters))
                result.append(fi);
        }
    } else {
        DIR *dir = ::opendir(nativePath(m_path).c_str());
        if (!dir)
            return result;
        while (dirent *e = ::readdir(dir)) {
            const VString name = VString::fromUtf8(e->d_name);
            VFileInfo fi(joinPath(m_path, name));
            if (accepted(fi, name, nameFilters, filters))
                result.append(fi);
        }
        ::closedir(dir);
    }
    sortEntries(result, sort);
    return result;
}

bool VDir::exists() const
{
    return VFileInfo(m_path).isDir();
}

bool VDir::exists(const VString &name) const
{
    return VFileInfo::exists(filePath(name));
}

bool VDir::isReadable() const
{
    const VFileInfo fi(m_path);
    return fi.isDir() && fi.isReadable();
}

bool VDir::isRoot() const
{
    return absolutePath() == u"/" || absolutePath() == u":/";
}

bool VDir::isRelative() const
{
    return isRelativePath(m_path);
}

bool VDir::isAbsolute() const
{
    return isAbsolutePath(m_path);
}

bool VDir::mkdir(const VString &dirName) const
{
    if (dirName.isEmpty() || isResourcePath(filePath(dirName)))
        return false;
    return ::mkdir(nativePath(filePath(dirName)).c_str(), 0777) == 0;
}

bool VDir::mkpath(const VString &dirPath) const
{
    if (dirPath.isEmpty())
        return false;
    const VString target = cleanPath(filePath(dirPath));
    if (isResourcePath(target))
        return false;
    struct stat st;
    if (::stat(nativePath(target).c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Create each missing level, from the top.
    for (vsizetype slash = target.indexOf(u'/', 1);; slash = target.indexOf(u'/', slash + 1)) {
        const VString level = slash < 0 ? target : target.left(slash);
        if (::mkdir(nativePath(level).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return ::stat(nativePath(target).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool VDir::rmdir(const VString &dirName) const
{
    if (dirName.isEmpty())
        return false;
    return ::rmdir(nativePath(filePath(dirName)).c_str()) == 0;
}

bool VDir::remove(const VString &fileName)
{
    if (fileName.isEmpty())
        return false;
    return VFile::remove(filePath(fileName));
}

bool VDir::rename(const VString &oldName, const VString &newName)
{
    if (oldName.isEmpty() || newName.isEmpty())
        return false;
    const VString from = filePath(oldName);
    const VString to = filePath(newName);
    if (isResourcePath(from) || isResourcePath(to))
        return false;
    return VyrPrivate::renameNoReplace(nativePath(from), nativePath(to)) == 0;
}

bool VDir::removeRecursively()
{
    if (isResourcePath(m_path))
        return false;
    const std::string path = nativePath(m_path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0; // a link (or file) goes, its target stays
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = removeContents(fd);
    return ::rmdir(path.c_str()) == 0 && ok;
}

bool VDir::operator==(const VDir &other) const
{
    const VString a = canonicalPath();
    const VString b = other.canonicalPath();
    const bool same =
        (!a.isEmpty() && !b.isEmpty()) ? a == b : absolutePath() == other.absolutePath();
    return same && m_nameFilters == other.m_nameFilters && m_sort == other.m_sort &&
           m_filters == other.m_filters;
}

VDir VDir::current()
{
    return VDir(currentPath());
}

VString VDir::currentPath()
{
    char *cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return VString();
    VString result = VString::fromUtf8(cwd);
    std::free(cwd);
    return result;
}

bool VDir::setCurrent(const VString &path)
{
    if (path.isEmpty() || isResourcePath(path))
        return false;
    return ::chdir(nativePath(path).c_str()) == 0;
}

VDir VDir::home()
{
    return VDir(homePath());
}

VString VDir::homePath()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return cleanPath(VString::fromUtf8(home));
    return VString("/");
}

VDir VDir::temp()
{
    return VDir(tempPath());
}

VString VDir::tempPath()
{
    const char *tmp = std::getenv("TMPDIR");
    VString path = (tmp && *tmp) ? cleanPath(VString::fromUtf8(tmp)) : VString("/tmp");
    return path;
}

bool VDir::isAbsolutePath(const VString &path)
{
    return path.startsWith(u'/') || isResourcePath(path);
}

bool VDir::isRelativePath(const VString &path)
{
    return !isAbsolutePath(path);
}

VString VDir::cleanPath(const VString &path)
{
    if (path.isEmpty())
        return path;
    if (isResourcePath(path)) {
        const VString rest = path.mid(1);
        return rest.isEmpty() ? path : u':' + cleanPath(rest);
    }
    const bool absolute = path.startsWith(u'/');
    VStringList parts;
    const char16_t *p = path.utf16();
    const vsizetype n = path.size();
    vsizetype i = 0;
    while (i < n) {
        vsizetype j = i;
        while (j < n && p[j] != u'/')
            ++j;
        const VStringView part(p + i, j - i);
        if (part.isEmpty() || part == u".") {
            // skipped
        } else if (part == u"..") {
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(VString(part));
        } else {
            parts.append(VString(part));
        }
        i = j + 1;
    }
    const VString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    return joined.isEmpty() ? VString(".") : joined;
}

bool VDir::match(const VString &filter, const VString &fileName)
{
    return match(splitNameFilter(filter), fileName);
}

bool VDir::match(const VStringList &filters, const VString &fileName)
{
    return matchesAny(filters, fileName, false);
}
