#pragma once

// VDir: a folder path with listing settings, plus the static path helpers.
//
// Listings (entryList, entryInfoList):
// - Filters pick the kinds: Files, Dirs (AllDirs: folders whatever the name
//   filters say), Hidden (names starting with '.' are left out unless asked),
//   System (anything that is neither file, folder nor symbolic link, and
//   broken links), NoSymLinks, NoDot/NoDotDot (the "." and ".." entries,
//   listed with Dirs otherwise), Readable/Writable/Executable (each one asked
//   for must hold). CaseSensitive makes the name filters case-sensitive;
//   otherwise they ignore case.
// - Name filters are wildcards: '*' any run, '?' one character, "[...]" a set.
// - Sorting: Name compares code units, Name | IgnoreCase compares case-folded
//   names (ties broken case-sensitively); Time puts the newest first, Size
//   the largest first, Type orders by suffix; Unsorted keeps the system's
//   order. DirsFirst, DirsLast and Reversed combine with them.
// - A VDir made without explicit sort sorts by Name | IgnoreCase and lists
//   AllEntries.
// - Paths starting with ':' list compiled-in resources (VResource).

#include "vyr/core/vflags.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VFileInfo;
using VFileInfoList = VList<VFileInfo>;

class VDir
{
public:
    enum Filter {
        Dirs = 0x001,
        Files = 0x002,
        Drives = 0x004,
        NoSymLinks = 0x008,
        AllEntries = Dirs | Files | Drives,
        TypeMask = 0x00f,
        Readable = 0x010,
        Writable = 0x020,
        Executable = 0x040,
        PermissionMask = 0x070,
        Modified = 0x080,
        Hidden = 0x100,
        System = 0x200,
        AccessMask = 0x3f0,
        AllDirs = 0x400,
        CaseSensitive = 0x800,
        NoDot = 0x2000,
        NoDotDot = 0x4000,
        NoDotAndDotDot = NoDot | NoDotDot,
        NoFilter = -1
    };
    V_DECLARE_FLAGS(Filters, Filter)

    enum SortFlag {
        Name = 0x00,
        Time = 0x01,
        Size = 0x02,
        Unsorted = 0x03,
        SortByMask = 0x03,
        DirsFirst = 0x04,
        Reversed = 0x08,
        IgnoreCase = 0x10,
        DirsLast = 0x20,
        LocaleAware = 0x40,
        Type = 0x80,
        NoSort = -1
    };
    V_DECLARE_FLAGS(SortFlags, SortFlag)

    // An empty path means the current folder (".").
    VDir(const VString &path = VString());
    VDir(const VString &path, const VString &nameFilter,
         SortFlags sort = SortFlags(Name | IgnoreCase), Filters filter = AllEntries);

    VString path() const;
    void setPath(const VString &path);
    VString absolutePath() const;
    // Empty when the folder does not exist.
    VString canonicalPath() const;
    // The last name of the path.
    VString dirName() const;

    // The path of `fileName` in this folder (fileName itself when absolute).
    VString filePath(const VString &fileName) const;
    VString absoluteFilePath(const VString &fileName) const;

    // False (and no change) when the folder does not exist; the root has no
    // parent folder.
    bool cd(const VString &dirName);
    bool cdUp();

    VStringList nameFilters() const;
    void setNameFilters(const VStringList &nameFilters);
    Filters filter() const;
    void setFilter(Filters filter);
    SortFlags sorting() const;
    void setSorting(SortFlags sort);

    // NoFilter / NoSort take this folder's settings.
    VStringList entryList(Filters filters = NoFilter, SortFlags sort = NoSort) const;
    VStringList entryList(const VStringList &nameFilters, Filters filters = NoFilter,
                          SortFlags sort = NoSort) const;
    VFileInfoList entryInfoList(Filters filters = NoFilter, SortFlags sort = NoSort) const;
    VFileInfoList entryInfoList(const VStringList &nameFilters, Filters filters = NoFilter,
                                SortFlags sort = NoSort) const;

    bool exists() const;
    bool exists(const VString &name) const;
    bool isReadable() const;
    bool isRoot() const;
    bool isRelative() const;
    bool isAbsolute() const;

    // Relative names are taken in this folder.
    bool mkdir(const VString &dirName) const;
    // Creates every missing folder of the path; true when it exists afterwards.
    bool mkpath(const VString &dirPath) const;
    bool rmdir(const VString &dirName) const;
    bool remove(const VString &fileName);
    // Fails while something of the new name exists.
    bool rename(const VString &oldName, const VString &newName);
    // Removes the folder with everything in it; true also when it did not
    // exist. Symbolic links are removed, never followed.
    bool removeRecursively();

    bool operator==(const VDir &other) const;

    static VDir current();
    static VString currentPath();
    static bool setCurrent(const VString &path);
    static VDir home();
    static VString homePath();
    static VDir temp();
    // TMPDIR when set, "/tmp" otherwise (without a trailing '/').
    static VString tempPath();

    static bool isAbsolutePath(const VString &path);
    static bool isRelativePath(const VString &path);
    static VChar separator() { return VChar(u'/'); }
    static VString toNativeSeparators(const VString &path) { return path; }
    static VString fromNativeSeparators(const VString &path) { return path; }
    // Removes "." steps, doubled and trailing separators and "name/.." pairs;
    // leading ".." of a relative path stay, ".." above the root goes.
    static VString cleanPath(const VString &path);
    // Whether `fileName` matches a wildcard (ignoring case).
    static bool match(const VString &filter, const VString &fileName);
    static bool match(const VStringList &filters, const VString &fileName);

private:
    VString m_path;
    VStringList m_nameFilters;
    SortFlags m_sort = SortFlags(Name | IgnoreCase);
    Filters m_filters = AllEntries;
};
V_DECLARE_OPERATORS_FOR_FLAGS(VDir::Filters)
V_DECLARE_OPERATORS_FOR_FLAGS(VDir::SortFlags)
