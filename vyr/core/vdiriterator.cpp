/*
 * Walks a folder tree while staying one entry ahead of the caller. Each constructor passes its
 * settings to Walk::start(), which lists the first folder and calls advance() to find the first
 * match, so the file system is already read during construction. nextFileInfo() then hands out the
 * prepared entry and calls advance() for the one after it, while hasNext() only reads a flag.
 * Subfolders wait on a stack, so a folder's own entries come before those of its subfolders, and
 * the subfolder found last is listed first.
 */
#include "vyr/core/vdiriterator.h"

#include "vyr/core/vfilesystem_p.h"
#include "vyr/core/vresource.h"

#include <dirent.h>
#include <string>
#include <unordered_set>
#include <vector>

using VyrPrivate::isResourcePath;
using VyrPrivate::joinPath;

struct VDirIterator::Walk
{
    VString root;
    VStringList nameFilters;
    VDir::Filters filters;
    IteratorFlags flags;

    std::vector<VString> pendingFolders; // still to list
    VString folder;                      // the folder being listed
    VStringList names;                   // its entries
    vsizetype nameIndex = 0;
    std::unordered_set<std::string> visited; // canonical folders, when following links

    bool hasNext = false;
    VFileInfo next;
    VFileInfo current;

    void listFolder(const VString &path)
    {
        folder = path;
        names.clear();
        nameIndex = 0;
        if (isResourcePath(path)) {
            names = VResource::entryList(path);
            return;
        }
        DIR *dir = ::opendir(VyrPrivate::nativePath(path).c_str());
        // A folder that cannot be opened counts as empty: the walk goes on with the pending
        // folders and reports no error.
        if (!dir)
            return;
        while (dirent *e = ::readdir(dir))
            names.append(VString::fromUtf8(e->d_name));
        ::closedir(dir);
    }

    // Whether the walk has not been in the real folder yet (and marks it).
    bool firstVisit(const VFileInfo &info)
    {
        const VString canonical = info.canonicalFilePath();
        // An empty canonical path counts as already visited, so such a folder is not entered.
        return !canonical.isEmpty() && visited.insert(canonical.toStdString()).second;
    }

    void maybeDescend(const VFileInfo &info, const VString &name)
    {
        if (!(flags & Subdirectories) || !info.isDir() || VyrPrivate::isDotEntry(name))
            return;
        if (info.isSymLink() && !(flags & FollowSymlinks))
            return;
        if (name.startsWith(u'.') && !(filters & VDir::Hidden))
            return;
        // Checked last because firstVisit() also marks the folder: a hidden folder turned away
        // above stays unmarked and can still be entered through a visible link.
        if ((flags & FollowSymlinks) && !firstVisit(info))
            return;
        pendingFolders.push_back(info.filePath());
    }

    void advance()
    {
        for (;;) {
            while (nameIndex < names.size()) {
                const VString &name = names.at(nameIndex++);
                VFileInfo info(joinPath(folder, name));
                // This only queues the folder; listing it here would clear names while name still
                // refers into it.
                maybeDescend(info, name);
                if (VyrPrivate::accepted(info, name, nameFilters, filters)) {
                    next = info;
                    hasNext = true;
                    return;
                }
            }
            if (pendingFolders.empty()) {
                hasNext = false;
                next = VFileInfo();
                return;
            }
            const VString path = pendingFolders.back();
            pendingFolders.pop_back();
            listFolder(path);
        }
    }

    void start(const VString &path, const VStringList &patterns, VDir::Filters given,
               IteratorFlags walkFlags)
    {
        root = path;
        nameFilters = patterns;
        filters = given == VDir::NoFilter ? VDir::Filters(VDir::AllEntries | VDir::NoDotAndDotDot)
                                          : given;
        // Filters that name no kind of entry, such as Hidden alone, are widened to Hidden plus
        // AllEntries.
        if (!(filters & (VDir::Dirs | VDir::Files | VDir::Drives | VDir::AllDirs)))
            filters |= VDir::AllEntries;
        flags = walkFlags;
        // Marks the starting folder so that a link back to it from below is not entered.
        if (flags & FollowSymlinks)
            firstVisit(VFileInfo(path));
        listFolder(path);
        advance();
    }
};

VDirIterator::VDirIterator(const VString &path, IteratorFlags flags) : d(new Walk)
{
    d->start(path, {}, VDir::NoFilter, flags);
}

VDirIterator::VDirIterator(const VString &path, VDir::Filters filters, IteratorFlags flags)
    : d(new Walk)
{
    d->start(path, {}, filters, flags);
}

VDirIterator::VDirIterator(const VString &path, const VStringList &nameFilters,
                           VDir::Filters filters, IteratorFlags flags)
    : d(new Walk)
{
    d->start(path, nameFilters, filters, flags);
}

VDirIterator::VDirIterator(const VDir &dir, IteratorFlags flags) : d(new Walk)
{
    d->start(dir.path(), dir.nameFilters(), dir.filter(), flags);
}

VDirIterator::~VDirIterator() = default;

bool VDirIterator::hasNext() const
{
    return d->hasNext;
}

VString VDirIterator::next()
{
    return nextFileInfo().filePath();
}

VFileInfo VDirIterator::nextFileInfo()
{
    // Past the end the current entry is reset too, so fileName() and filePath() stop describing
    // the last one.
    if (!d->hasNext) {
        d->current = VFileInfo();
        return d->current;
    }
    // Saved before advance() overwrites next; the accessors describe this entry from here on.
    d->current = d->next;
    d->advance();
    return d->current;
}

VString VDirIterator::fileName() const
{
    return d->current.fileName();
}

VString VDirIterator::filePath() const
{
    return d->current.filePath();
}

VFileInfo VDirIterator::fileInfo() const
{
    return d->current;
}

VString VDirIterator::path() const
{
    return d->root;
}
