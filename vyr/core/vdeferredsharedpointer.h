#pragma once

// VDeferredSharedPointer<T>: a shared handle to an object that is filled on
// first use. It holds two shared pointers, the object and a factory holder;
// copies share both. The first dereference, conversion, comparison or null
// test of a pending handle runs the factory once on the object; replacing the
// content of the shared holder (*factory() = ...) changes the fill operation
// for every copy. A nested access while the fill runs sees the object as it
// stands and does not start another fill.
//
// VDeferredFactory<T> is the fill operation. The general form wraps a callable
// taking the object to fill; a library may specialise VDeferredFactory for its
// own type, giving it `bool isValid() const` and
// `void populate(const std::shared_ptr<T> &) const`.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template<class T> class VDeferredFactory
{
public:
    using Fill = std::function<void(const std::shared_ptr<T> &)>;

    VDeferredFactory() = default;
    explicit VDeferredFactory(Fill fill) : fill(std::move(fill)) {}

    bool isValid() const { return bool(fill); }
    void populate(const std::shared_ptr<T> &object) const
    {
        if (fill)
            fill(object);
    }

private:
    Fill fill;
};

template<class T> class VDeferredSharedPointer
{
public:
    using Mutable = std::remove_const_t<T>;
    using Factory = VDeferredFactory<Mutable>;

    VDeferredSharedPointer() = default;
    // A handle with nothing to load.
    VDeferredSharedPointer(std::shared_ptr<T> data) : d(std::move(data)) {}
    VDeferredSharedPointer(std::nullptr_t) {}
    VDeferredSharedPointer(std::shared_ptr<T> data, std::shared_ptr<Factory> factory)
        : d(std::move(data)), f(std::move(factory))
    {}
    VDeferredSharedPointer(std::shared_ptr<T> data, Factory &&factory)
        : d(std::move(data)), f(std::make_shared<Factory>(std::move(factory)))
    {}
    // A handle to a mutable object converts to one to a constant object.
    template<class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U *, T *>)
        VDeferredSharedPointer(const VDeferredSharedPointer<U> &other)
        : d(other.data()), f(other.factory())
    {}

    // Access: loads first.
    T *get() const
    {
        load();
        return d.get();
    }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool isNull() const { return get() == nullptr; }
    template<class U>
    requires std::is_convertible_v<T *, U *>
    operator std::shared_ptr<U>() const
    {
        load();
        return d;
    }
    std::shared_ptr<T> toStrongRef() const
    {
        load();
        return d;
    }

    // The parts, without loading.
    const std::shared_ptr<T> &data() const noexcept { return d; }
    const std::shared_ptr<Factory> &factory() const noexcept { return f; }
    // Whether a fill operation waits to run.
    bool isPending() const { return f && f->isValid(); }

    friend bool operator==(const VDeferredSharedPointer &a, const VDeferredSharedPointer &b)
    {
        return a.get() == b.get();
    }
    friend bool operator==(const VDeferredSharedPointer &a, std::nullptr_t)
    {
        return a.get() == nullptr;
    }
    friend bool operator==(const VDeferredSharedPointer &a, const T *b) { return a.get() == b; }

private:
    void load() const
    {
        if (!f || !f->isValid())
            return;
        // Take the fill operation out of the shared holder before running it:
        // the holder reads "done" for nested accesses and for every copy.
        Factory fill;
        std::swap(fill, *f);
        fill.populate(std::const_pointer_cast<Mutable>(d));
    }

    std::shared_ptr<T> d;
    std::shared_ptr<Factory> f;
};
