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
// own type. Every factory derives from VDeferredLoadState and gives
// `bool isValid() const` and `void populate(const std::shared_ptr<T> &)`.
//
// Threads: handles may be read from several threads at once. The first
// access of one thread runs the fill; the others wait until it is done, so no
// thread sees the object half filled. A thread that reaches a holder its own
// fill is running (directly or through other holders' fills) gets the object
// as it stands, and so does a thread whose wait would close a cycle of fills
// running on other threads: loads never deadlock. The holder's lock is held
// only to change its state, never while a fill runs. Replacing the factory of
// a holder that other threads read at the same time is the caller's race.
//
// VDeferredWeakPointer<T> refers to the same two parts without keeping them
// alive (for links that may form cycles, such as the type of a member that is
// the type owning it); toStrongRef() gives the shared handle while they live.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// The load state of one factory holder. Copying or moving a factory copies
// its fill operation only: the state stays with the holder it belongs to, and
// assigning a factory to a holder marks it as possibly pending again.
class VDeferredLoadState
{
public:
    VDeferredLoadState() = default;
    VDeferredLoadState(const VDeferredLoadState &) noexcept {}
    VDeferredLoadState &operator=(const VDeferredLoadState &) noexcept
    {
        m_mayBePending.store(true, std::memory_order_release);
        return *this;
    }

    // Decides whether the calling thread runs the fill. Under the holder's
    // lock, once no other thread fills it, `take` moves the fill operation out
    // of the holder and tells whether there was one. True: the caller runs
    // what `take` took and then calls endLoad(). False: the object is done,
    // or this thread must not wait for it (nested access, cycle of waits).
    template<class Take> bool beginLoad(Take &&take)
    {
        if (!m_mayBePending.load(std::memory_order_acquire))
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!waitUntilFree(lock))
            return false;
        if (!take()) {
            m_mayBePending.store(false, std::memory_order_release);
            return false;
        }
        m_loading = true;
        m_loader.store(std::this_thread::get_id());
        return true;
    }
    void endLoad();

    // Whether a fill operation may still wait to run or be running: when
    // false, the holder is done for good (until a factory is assigned).
    bool mayBePending() const { return m_mayBePending.load(std::memory_order_acquire); }

    // Whether a fill operation waits to run: `isValid` is asked under the
    // lock, and a fill that is running does not count.
    template<class IsValid> bool isPending(IsValid &&isValid) const
    {
        if (!m_mayBePending.load(std::memory_order_acquire))
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_loading && isValid();
    }

private:
    friend class VDeferredLoadRegistry;

    // Waits while another thread fills this holder. False when the caller
    // fills it itself further up its stack, or when waiting would close a
    // cycle of threads waiting for each other's fills.
    bool waitUntilFree(std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_loading = false;
    std::atomic<std::thread::id> m_loader{};
    std::atomic<bool> m_mayBePending{true};
};

template<class T> class VDeferredFactory : public VDeferredLoadState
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
    // Whether loading may still run a fill or wait for one running on
    // another thread (cheap: no lock).
    bool mayLoad() const { return f && f->mayBePending(); }
    // Whether a fill operation waits to run.
    bool isPending() const
    {
        return f && f->isPending([this] { return f->isValid(); });
    }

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
        if (!f)
            return;
        // Local references: the fill may reassign the handle it was reached
        // through. The fill operation leaves the shared holder before it runs,
        // so the holder reads "done" for every copy and for nested accesses.
        const std::shared_ptr<Factory> holder = f;
        Factory fill;
        const bool run = holder->beginLoad([&] {
            if (!holder->isValid())
                return false;
            fill = std::move(*holder);
            *holder = Factory();
            return true;
        });
        if (!run)
            return;
        fill.populate(std::const_pointer_cast<Mutable>(d));
        holder->endLoad();
    }

    std::shared_ptr<T> d;
    std::shared_ptr<Factory> f;
};

template<class T> class VDeferredWeakPointer
{
public:
    using Factory = typename VDeferredSharedPointer<T>::Factory;

    VDeferredWeakPointer() = default;
    VDeferredWeakPointer(const VDeferredSharedPointer<T> &strong)
        : d(strong.data()), f(strong.factory()), hasFactory(bool(strong.factory()))
    {}
    template<class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U *, T *>)
        VDeferredWeakPointer(const VDeferredSharedPointer<U> &strong)
        : VDeferredWeakPointer(VDeferredSharedPointer<T>(strong))
    {}

    // The shared handle while object and factory live, else a null handle.
    VDeferredSharedPointer<T> toStrongRef() const
    {
        std::shared_ptr<T> data = d.lock();
        if (!data)
            return VDeferredSharedPointer<T>();
        std::shared_ptr<Factory> factory = f.lock();
        if (hasFactory && !factory)
            return VDeferredSharedPointer<T>();
        return VDeferredSharedPointer<T>(std::move(data), std::move(factory));
    }
    bool isNull() const { return d.expired(); }

private:
    std::weak_ptr<T> d;
    std::weak_ptr<Factory> f;
    bool hasFactory = false;
};
