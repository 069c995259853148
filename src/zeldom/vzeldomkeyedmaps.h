#pragma once

// The containers of language elements inside their owner and their add rules.
//
// A keyed element map is a VMultiMap from a name to elements. Within one name
// the map stores the newest entry first, but entries are numbered oldest
// first: the first element added under a name has index 0. The path of an
// entry is the map's path, the name as a key and that index. An element list
// is a VList whose element i has the list's path plus index i.
//
//   Binding *stored = nullptr;
//   Path p = insertUpdatableElementInMultiMap(objPath.withField(u"bindings"), bindings,
//                                             u"width"_s, b, AddOption::KeepExisting, &stored);
//   // p == objPath.bindings["width"][n - 1] for the n-th binding named width
//
// Every element type provides updatePathFromOwner(const Path &), which stores
// the path (or hands it down to what the element holds).

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {

namespace Internal {
// The number of entries of `key` from `it` on, where `it` is the newest entry
// of the key (or end when there is none): they stand one after the other, so
// counting them is a walk over them rather than another search of the map.
template<class It> vsizetype entriesOfKey(It it, It end, const VString &key)
{
    vsizetype n = 0;
    for (; it != end && it.key() == key; ++it)
        ++n;
    return n;
}
} // namespace Internal

// Adds value under key (see above) and returns its path. Overwrite replaces
// the entry stored under the key; when the key holds several entries the
// newest one is replaced (keeping its index) and a warning is logged.
// The value is copied, or moved when it is passed as a temporary.
template<class T, class V>
Path insertUpdatableElementInMultiMap(const Path &mapPathFromOwner, VMultiMap<VString, T> &mmap,
                                      const VString &key, V &&value,
                                      AddOption option = AddOption::KeepExisting,
                                      T **valuePtr = nullptr)
{
    if (option == AddOption::Overwrite) {
        auto it = mmap.find(key);
        const vsizetype n = Internal::entriesOfKey(it, mmap.end(), key);
        if (n > 0) {
            if (n > 1) {
                vWarning().nospace()
                    << " requested overwrite of " << key
                    << " that contains aleready multiple entries in" << mapPathFromOwner.toString();
            }
            *it = std::forward<V>(value);
            const Path newPath = mapPathFromOwner.withKey(key).withIndex(n - 1);
            it->updatePathFromOwner(newPath);
            if (valuePtr)
                *valuePtr = &*it;
            return newPath;
        }
    }
    auto it = mmap.insert(key, std::forward<V>(value));
    // The new entry is the newest of its key: the ones after it are older.
    const Path newPath =
        mapPathFromOwner.withKey(key).withIndex(Internal::entriesOfKey(it, mmap.end(), key) - 1);
    it->updatePathFromOwner(newPath);
    if (valuePtr)
        *valuePtr = &*it;
    return newPath;
}

// Appends a copy of value and returns its path (the list path plus its index).
template<class T>
Path appendUpdatableElementInQList(const Path &listPathFromOwner, VList<T> &list, const T &value,
                                   T **valuePtr = nullptr)
{
    const vsizetype idx = list.size();
    list.append(value);
    const Path newPath = listPathFromOwner.withIndex(idx);
    T &stored = list[idx];
    stored.updatePathFromOwner(newPath);
    if (valuePtr)
        *valuePtr = &stored;
    return newPath;
}

// Gives every entry the path newPath, key, index (oldest first).
template<class T> void updatePathFromOwnerMultiMap(VMultiMap<VString, T> &mmap, const Path &newPath)
{
    auto it = mmap.begin();
    const auto end = mmap.end();
    while (it != end) {
        const VString key = it.key();
        auto keyEnd = it;
        vsizetype n = 0;
        while (keyEnd != end && keyEnd.key() == key) {
            ++keyEnd;
            ++n;
        }
        const Path keyPath = newPath.withKey(key);
        for (vsizetype i = n - 1; it != keyEnd; ++it, --i)
            it->updatePathFromOwner(keyPath.withIndex(i));
    }
}

// Gives element i the path newPath plus index i.
template<class T> void updatePathFromOwnerQList(VList<T> &list, const Path &newPath)
{
    for (vsizetype i = 0; i < list.size(); ++i)
        list[i].updatePathFromOwner(newPath.withIndex(i));
}

// The same for the container under the field of the element at ownerPath;
// an empty container makes no path.
template<class T>
void updatePathFromOwnerMultiMap(VMultiMap<VString, T> &mmap, const Path &ownerPath,
                                 VStringView field)
{
    if (!mmap.isEmpty())
        updatePathFromOwnerMultiMap(mmap, ownerPath.withField(field));
}

template<class T>
void updatePathFromOwnerQList(VList<T> &list, const Path &ownerPath, VStringView field)
{
    if (!list.isEmpty())
        updatePathFromOwnerQList(list, ownerPath.withField(field));
}

namespace Internal {
template<class It> It stepToIndex(const VString &key, vint64 idx, It it, It end)
{
    if (idx < 0 || it == end)
        return end;
    const vint64 n = entriesOfKey(it, end, key);
    if (idx >= n)
        return end;
    for (vint64 step = n - 1 - idx; step > 0; --step)
        ++it;
    return it;
}
} // namespace Internal

// The entry of key with index idx (oldest first), or null.
template<class T> T *valueFromMultimap(VMultiMap<VString, T> &mmap, const VString &key, vint64 idx)
{
    const auto it = Internal::stepToIndex(key, idx, mmap.find(key), mmap.end());
    return it == mmap.end() ? nullptr : &*it;
}

template<class T>
const T *valueFromMultimap(const VMultiMap<VString, T> &mmap, const VString &key, vint64 idx)
{
    const auto it = Internal::stepToIndex(key, idx, mmap.constFind(key), mmap.constEnd());
    return it == mmap.constEnd() ? nullptr : &*it;
}

} // namespace Dom
} // namespace VZelJS
