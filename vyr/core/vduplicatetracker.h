#pragma once

// VDuplicateTracker<T, N>: remembers the values it was shown. The first N
// distinct values live inside the tracker (no allocation); beyond that they go
// to a hash set.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"

#include <cstddef>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

template<class T, size_t N = 32> class VDuplicateTracker
{
public:
    VDuplicateTracker() = default;
    VYR_DISABLE_COPY_MOVE(VDuplicateTracker)
    ~VDuplicateTracker() { clear(); }

    // Records `value`; tells whether it had been recorded before.
    bool hasSeen(const T &value) { return record(value); }
    bool hasSeen(T &&value) { return record(std::move(value)); }

    // How many distinct values were recorded.
    vsizetype size() const noexcept { return vsizetype(inlineCount + overflowSet.size()); }

    // Prepares for `n` distinct values.
    void reserve(vsizetype n)
    {
        if (n > vsizetype(N))
            overflowSet.reserve(size_t(n) - N);
    }

    void clear() noexcept
    {
        std::destroy_n(inlineItems(), inlineCount);
        inlineCount = 0;
        overflowSet.clear();
    }

    // Appends every recorded value to `c` (which has push_back), in no particular order.
    template<class C> void appendTo(C &c) const
    {
        for (size_t i = 0; i < inlineCount; ++i)
            c.push_back(inlineItems()[i]);
        for (const T &v : overflowSet)
            c.push_back(v);
    }

private:
    template<class U> bool record(U &&value)
    {
        for (size_t i = 0; i < inlineCount; ++i) {
            if (inlineItems()[i] == value)
                return true;
        }
        if (inlineCount < N) {
            ::new (static_cast<void *>(inlineItems() + inlineCount)) T(std::forward<U>(value));
            ++inlineCount;
            return false;
        }
        return !overflowSet.insert(std::forward<U>(value)).second;
    }

    T *inlineItems() noexcept { return reinterpret_cast<T *>(storage); }
    const T *inlineItems() const noexcept { return reinterpret_cast<const T *>(storage); }

    alignas(T) unsigned char storage[N ? N * sizeof(T) : 1];
    size_t inlineCount = 0;
    std::unordered_set<T, VHasher<T>> overflowSet;
};
