/*
 * Maps clean absolute paths to bytes for the whole process and answers file and folder questions
 * from that map. Paths are turned into keys by keyOf, and one mutex guards the map, held shared
 * for lookups and exclusively for changes. Folders are not stored: one exists while some key
 * begins with its path and a slash, which lower_bound finds in the sorted map.
 */
#include "vyr/core/vresource.h"

#include "vyr/core/vdir.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

struct Registry
{
    std::shared_mutex mutex;
    std::map<VString, VByteArray> files; // by clean path, "/a/b"
};

Registry &registry()
{
    // Built on the first call, so static registrations in any source file can use it before
    // main(); being complete before the registration that first used it, it is also destroyed
    // after it.
    static Registry r;
    return r;
}

// "/a/b" for ":/a/b", "/a//b/", "a/b" and the like.
VString keyOf(const VString &path)
{
    VString p = path.startsWith(u':') ? path.mid(1) : path;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    return VDir::cleanPath(p);
}

// Whether some file lies below the folder `key` ("/" for the root).
bool hasChildren(const std::map<VString, VByteArray> &files, const VString &key)
{
    // The slash keeps "/ab" from counting as a child of "/a".
    const VString prefix = key.endsWith(u'/') ? key : key + u'/';
    auto it = files.lower_bound(prefix);
    return it != files.end() && it->first.startsWith(prefix);
}

} // namespace

VString VResource::cleanPath(const VString &path)
{
    return u':' + keyOf(path);
}

bool VResource::registerFile(const VString &path, const VByteArray &data)
{
    const VString key = keyOf(path);
    if (key == u"/" || key.contains(u"/../") || key.startsWith(u"/.."))
        return false;
    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    if (r.files.count(key) || hasChildren(r.files, key))
        return false;
    // No parent folder may be a file.
    for (vsizetype slash = key.lastIndexOf(u'/'); slash > 0;
         slash = key.lastIndexOf(u'/', slash - 1)) {
        // For "/a/b/c" this looks up "/a/b", then "/a"; slash 0 ends the loop before the root.
        if (r.files.count(key.left(slash)))
            return false;
    }
    // A null array is stored as an empty one, so a null result of data() means no such file.
    r.files.emplace(key, data.isNull() ? VByteArray("") : data);
    return true;
}

bool VResource::unregisterFile(const VString &path)
{
    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    return r.files.erase(keyOf(path)) > 0;
}

bool VResource::isFile(const VString &path)
{
    Registry &r = registry();
    std::shared_lock lock(r.mutex);
    return r.files.count(keyOf(path)) > 0;
}

bool VResource::isDir(const VString &path)
{
    const VString key = keyOf(path);
    if (key == u"/")
        return true;
    Registry &r = registry();
    std::shared_lock lock(r.mutex);
    return hasChildren(r.files, key);
}

bool VResource::exists(const VString &path)
{
    return isFile(path) || isDir(path);
}

VByteArray VResource::data(const VString &path)
{
    Registry &r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.files.find(keyOf(path));
    return it == r.files.end() ? VByteArray() : it->second;
}

VStringList VResource::entryList(const VString &dirPath)
{
    VString prefix = keyOf(dirPath);
    if (!prefix.endsWith(u'/'))
        prefix.append(u'/');
    VStringList names;
    Registry &r = registry();
    std::shared_lock lock(r.mutex);
    for (auto it = r.files.lower_bound(prefix); it != r.files.end() && it->first.startsWith(prefix);
         ++it) {
        const vsizetype end = it->first.indexOf(u'/', prefix.size());
        VString name = it->first.mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
        if (names.isEmpty() || names.last() != name)
            names.append(std::move(name));
    }
    lock.unlock();
    // Keys sort as whole paths, not by name: "b-c" comes before "b/x", yet "b" belongs before
    // "b-c".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

VResourceRegistration::VResourceRegistration(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries) {
        const VString path = VString::fromUtf8(e.path);
        // Remembers accepted paths alone, so the destructor leaves a file that was registered
        // elsewhere under a refused path.
        if (VResource::registerFile(path, VByteArray(e.data, e.size)))
            m_paths.append(path);
    }
}

VResourceRegistration::~VResourceRegistration()
{
    for (const VString &path : m_paths)
        VResource::unregisterFile(path);
}
