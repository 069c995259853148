#pragma once

// VPointer<T>: a guarded pointer to a VObject that reads as null once the
// object is destroyed (from the first moment of its destructor). Use it on
// the object's own thread.

#include "vyr/core/vobject.h"

#include <atomic>
#include <type_traits>
#include <utility>

class VObject;

// The weak reference block of an object, shared by its guarded pointers and
// by queued calls that remember their sender.
struct VWeakBlock
{
    std::atomic<int> ref{1};
    std::atomic<bool> alive{true};

    // The block of obj (made on first use) with one more reference; null for null.
    static VWeakBlock *acquire(const VObject *obj);
    void addRef() { ref.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    bool isAlive() const { return alive.load(std::memory_order_acquire); }
};

template<class T> class VPointer
{
public:
    VPointer() noexcept = default;
    VPointer(std::nullptr_t) noexcept {}
    VPointer(T *p) : m_ptr(p), m_block(VWeakBlock::acquire(toObject(p))) {}
    VPointer(const VPointer &o) noexcept : m_ptr(o.m_ptr), m_block(o.m_block)
    {
        if (m_block)
            m_block->addRef();
    }
    VPointer(VPointer &&o) noexcept
        : m_ptr(std::exchange(o.m_ptr, nullptr)), m_block(std::exchange(o.m_block, nullptr))
    {}
    template<class X>
    requires std::is_convertible_v<X *, T *> VPointer(const VPointer<X> &o)
        : VPointer(static_cast<T *>(o.data()))
    {}
    ~VPointer()
    {
        if (m_block)
            m_block->release();
    }
    VPointer &operator=(const VPointer &o)
    {
        VPointer(o).swap(*this);
        return *this;
    }
    VPointer &operator=(VPointer &&o) noexcept
    {
        VPointer(std::move(o)).swap(*this);
        return *this;
    }
    VPointer &operator=(T *p)
    {
        VPointer(p).swap(*this);
        return *this;
    }

    void swap(VPointer &o) noexcept
    {
        std::swap(m_ptr, o.m_ptr);
        std::swap(m_block, o.m_block);
    }

    T *data() const noexcept { return m_block && m_block->isAlive() ? m_ptr : nullptr; }
    T *get() const noexcept { return data(); }
    bool isNull() const noexcept { return data() == nullptr; }
    void clear() { VPointer().swap(*this); }
    explicit operator bool() const noexcept { return !isNull(); }
    operator T *() const noexcept { return data(); }
    T *operator->() const noexcept { return data(); }
    T &operator*() const noexcept { return *data(); }

private:
    static const VObject *toObject(T *p)
    {
        if constexpr (std::is_base_of_v<VObject, std::remove_cv_t<T>>)
            return p;
        else
            return dynamic_cast<const VObject *>(p);
    }
    T *m_ptr = nullptr;
    VWeakBlock *m_block = nullptr;
};

template<class T, class X> bool operator==(const VPointer<T> &a, const VPointer<X> &b)
{
    return a.data() == b.data();
}
template<class T, class X> bool operator==(const VPointer<T> &a, X *b)
{
    return a.data() == b;
}
template<class T> bool operator==(const VPointer<T> &a, std::nullptr_t)
{
    return a.isNull();
}
