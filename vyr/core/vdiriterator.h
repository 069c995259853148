#pragma once

// VDirIterator: walks the entries of a folder, and with Subdirectories the
// folders below it too. Entries are chosen with the same filters and name
// patterns as VDir listings (default: every entry but "." and ".."); the walk
// descends into every subfolder whatever the filters say, except hidden ones
// without the Hidden filter and linked ones without FollowSymlinks. A walk
// that follows links visits each real folder once, so a link cycle ends.
// The order is the system's.
//
//     VDirIterator it(root, {"*.zel"}, VDir::Files, VDirIterator::Subdirectories);
//     while (it.hasNext())
//         use(it.next());

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vflags.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VDirIterator
{
public:
    enum IteratorFlag { NoIteratorFlags = 0x0, FollowSymlinks = 0x1, Subdirectories = 0x2 };
    V_DECLARE_FLAGS(IteratorFlags, IteratorFlag)

    explicit VDirIterator(const VString &path, IteratorFlags flags = NoIteratorFlags);
    VDirIterator(const VString &path, VDir::Filters filters, IteratorFlags flags = NoIteratorFlags);
    VDirIterator(const VString &path, const VStringList &nameFilters,
                 VDir::Filters filters = VDir::NoFilter, IteratorFlags flags = NoIteratorFlags);
    explicit VDirIterator(const VDir &dir, IteratorFlags flags = NoIteratorFlags);
    ~VDirIterator();
    VDirIterator(const VDirIterator &) = delete;
    VDirIterator &operator=(const VDirIterator &) = delete;

    bool hasNext() const;
    // Moves to the next entry and returns its path.
    VString next();
    VFileInfo nextFileInfo();

    // The current entry (after next()).
    VString fileName() const;
    VString filePath() const;
    VFileInfo fileInfo() const;
    // The folder the walk started in.
    VString path() const;

private:
    struct Walk;
    std::unique_ptr<Walk> d;
};
V_DECLARE_OPERATORS_FOR_FLAGS(VDirIterator::IteratorFlags)
