#pragma once

// The entries of a multimap an element shows as a field, visited straight
// from the multimap: the same items, in the same order and at the same paths
// as the field's map item gives them (keys ascending; under a key the values
// oldest first, at field/key/index), without the map and list items in
// between. For the write-out and the outline, which read every entry of
// every object of a document.
//
//   forEachMultiMapEntry(objectItem, u"bindings", object->bindings(),
//                        [&](const VString &key, vsizetype index, DomItem &&entry) {
//                            ...; return true;
//                        });

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vmultimap.h"
#include "vyr/core/vstring.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace VZelJS {
namespace Dom {

// Calls f(key, values) for each key of `map`, keys ascending, `values` the
// key's values oldest first (values[i] is entry i under the key; the multimap
// keeps a key's newest value first); stops when f gives false. The pointers
// and the key stay valid while the map is not changed.
template<class T, class F> bool forEachKeyOldestFirst(const VMultiMap<VString, T> &map, F &&f)
{
    std::vector<const T *> values;
    auto it = map.begin();
    const auto end = map.end();
    while (it != end) {
        const VString &key = it.key();
        values.clear();
        for (; it != end && it.key() == key; ++it)
            values.push_back(&*it);
        std::reverse(values.begin(), values.end());
        if (!f(key, std::as_const(values)))
            return false;
    }
    return true;
}

// Calls f(key, index, entry) (the entry an rvalue) for each entry of the multimap `map` that `self`
// shows as the field `field` (what self.field(field).key(key).index(index)
// gives); stops when f gives false. The multimap must be self's own, as wrap
// requires.
template<class T, class F>
bool forEachMultiMapEntry(const DomItem &self, VStringView field, const VMultiMap<VString, T> &map,
                          F &&f)
{
    if (map.isEmpty())
        return true;
    const Path mapPath = self.pathFromOwner().withField(field);
    return forEachKeyOldestFirst(
        map, [&](const VString &key, const std::vector<const T *> &values) {
            const Path keyPath = mapPath.withKey(key);
            const vsizetype count = vsizetype(values.size());
            for (vsizetype i = 0; i < count; ++i) {
                const T &value = *values[size_t(i)];
                DomItem entry;
                if constexpr (Internal::isOwnerStoredElement<T>)
                    entry = self.copy(&value);
                else
                    entry = self.subObjectWrapItem(
                        SimpleObjectWrap::fromObjectRef(keyPath.withIndex(i), value));
                if (!f(key, i, std::move(entry)))
                    return false;
            }
            return true;
        });
}

// What self.field(field).key(key).index(index) gives for the multimap `map`
// that `self` shows as the field `field`; the empty item when there is no
// such entry. `newest` is map.find(key), for a caller that has it already.
template<class T>
DomItem multiMapEntry(const DomItem &self, VStringView field, const VMultiMap<VString, T> &map,
                      typename VMultiMap<VString, T>::const_iterator newest, const VString &key,
                      vsizetype index)
{
    const auto it = Internal::stepToIndex(key, index, newest, map.end());
    if (it == map.end())
        return DomItem();
    const T &value = *it;
    if constexpr (Internal::isOwnerStoredElement<T>)
        return self.copy(&value);
    else
        return self.subObjectWrapItem(SimpleObjectWrap::fromObjectRef(
            self.pathFromOwner().withField(field).withKey(key).withIndex(index), value));
}

template<class T>
DomItem multiMapEntry(const DomItem &self, VStringView field, const VMultiMap<VString, T> &map,
                      const VString &key, vsizetype index)
{
    return multiMapEntry(self, field, map, map.find(key), key, index);
}

} // namespace Dom
} // namespace VZelJS
