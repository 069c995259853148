#pragma once

// HeldAside<T>: fields that an element almost never uses, kept in one block
// of their own that is made on the first write. Elements that never set them
// pay one pointer instead of the fields' room (documents hold elements by
// the hundred thousand). A copy has a block of its own (a deep copy), a move
// takes the block, and reading an element that has none gives the fields'
// defaults.
//
// The block's address leaves its low bits free: they hold a small tag of the
// element's own (0 to TagMask, 0 when made), copied and moved with the block.
//
//   struct Rare { VList<ZelObject> annotations; };
//   HeldAside<Rare> m_rare;
//   const VList<ZelObject> &annotations() const { return m_rare.get().annotations; }
//   void addAnnotation(const ZelObject &a) { m_rare.edit().annotations.append(a); }

#include <cstdint>
#include <utility>

namespace VZelJS {
namespace Dom {

template<class T> class HeldAside
{
public:
    static constexpr std::uintptr_t TagMask = alignof(T) - 1;

    HeldAside() noexcept = default;
    HeldAside(const HeldAside &o)
        : m_bits(o.block() ? address(new T(*o.block())) | o.tag() : o.tag())
    {}
    HeldAside(HeldAside &&o) noexcept : m_bits(std::exchange(o.m_bits, 0)) {}
    HeldAside &operator=(const HeldAside &o)
    {
        if (this == &o)
            return *this;
        if (!o.block())
            reset();
        else if (T *mine = block())
            *mine = *o.block();
        else
            m_bits = address(new T(*o.block())) | tag();
        setTag(o.tag());
        return *this;
    }
    HeldAside &operator=(HeldAside &&o) noexcept
    {
        if (this != &o) {
            delete block();
            m_bits = std::exchange(o.m_bits, 0);
        }
        return *this;
    }
    ~HeldAside() { delete block(); }

    // Whether the block was made (some field was written).
    bool isHeld() const noexcept { return block() != nullptr; }
    // The fields, or their defaults when the block was never made.
    const T &get() const { return block() ? *block() : defaults(); }
    // The fields, made with their defaults on the first call.
    T &edit()
    {
        if (!block())
            m_bits = address(new T()) | tag();
        return *block();
    }
    // The block or null, for a caller that only acts on fields already set.
    T *ifHeld() noexcept { return block(); }
    const T *ifHeld() const noexcept { return block(); }
    // Drops the block (the fields go back to their defaults); the tag stays.
    void reset()
    {
        delete block();
        m_bits = tag();
    }

    unsigned tag() const noexcept { return unsigned(m_bits & TagMask); }
    void setTag(unsigned t) noexcept
    {
        m_bits = (m_bits & ~TagMask) | (std::uintptr_t(t) & TagMask);
    }

private:
    static std::uintptr_t address(T *p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }
    T *block() const noexcept { return reinterpret_cast<T *>(m_bits & ~TagMask); }
    static const T &defaults()
    {
        static const T none;
        return none;
    }

    std::uintptr_t m_bits = 0;
};

} // namespace Dom
} // namespace VZelJS
