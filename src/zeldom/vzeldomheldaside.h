#pragma once

// HeldAside<T>: fields that an element almost never uses, kept in one block
// of their own that is made on the first write. Elements that never set them
// pay one pointer instead of the fields' room (documents hold elements by
// the hundred thousand). A copy has a block of its own (a deep copy), a move
// takes the block, and reading an element that has none gives the fields'
// defaults.
//
//   struct Rare { VList<ZelObject> annotations; };
//   HeldAside<Rare> m_rare;
//   const VList<ZelObject> &annotations() const { return m_rare.get().annotations; }
//   void addAnnotation(const ZelObject &a) { m_rare.edit().annotations.append(a); }

#include <memory>
#include <utility>

namespace VZelJS {
namespace Dom {

template<class T> class HeldAside
{
public:
    HeldAside() noexcept = default;
    HeldAside(const HeldAside &o) : m_block(o.m_block ? std::make_unique<T>(*o.m_block) : nullptr)
    {}
    HeldAside(HeldAside &&o) noexcept = default;
    HeldAside &operator=(const HeldAside &o)
    {
        if (this == &o)
            return *this;
        if (!o.m_block)
            m_block.reset();
        else if (m_block)
            *m_block = *o.m_block;
        else
            m_block = std::make_unique<T>(*o.m_block);
        return *this;
    }
    HeldAside &operator=(HeldAside &&o) noexcept = default;
    ~HeldAside() = default;

    // Whether the block was made (some field was written).
    bool isHeld() const noexcept { return bool(m_block); }
    // The fields, or their defaults when the block was never made.
    const T &get() const { return m_block ? *m_block : defaults(); }
    // The fields, made with their defaults on the first call.
    T &edit()
    {
        if (!m_block)
            m_block = std::make_unique<T>();
        return *m_block;
    }
    // The block or null, for a caller that only acts on fields already set.
    T *ifHeld() noexcept { return m_block.get(); }
    const T *ifHeld() const noexcept { return m_block.get(); }

private:
    static const T &defaults()
    {
        static const T none;
        return none;
    }

    std::unique_ptr<T> m_block;
};

} // namespace Dom
} // namespace VZelJS
