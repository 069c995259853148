/*
 * Wraps the standard timed, recursive and shared mutexes, and adds scoped lockers that lock in the
 * constructor and release in the destructor. Each locker keeps a plain pointer to a lock it does
 * not own, so the lock has to outlive the locker. It also tracks whether it still holds the lock,
 * so an early unlock() is not followed by a second release at scope end.
 */
#pragma once

// Mutexes and lockers: VMutex (plain, non-recursive), VRecursiveMutex,
// VMutexLocker (scoped, may unlock and relock), VReadWriteLock with
// VReadLocker and VWriteLocker.

#include <chrono>
#include <mutex>
#include <shared_mutex>

class VMutex
{
public:
    VMutex() = default;
    VMutex(const VMutex &) = delete;
    VMutex &operator=(const VMutex &) = delete;

    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }
    bool tryLock(int timeoutMs)
    {
        // A negative timeout waits without limit, and the comma expression then yields true. With
        // 0 the call does not wait, and with 250 it gives up after about 250 ms.
        return timeoutMs < 0 ? (m.lock(), true)
                             : m.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    // The standard spelling lets std::unique_lock and std::scoped_lock work with this class.
    bool try_lock() { return tryLock(); }

private:
    std::timed_mutex m;
};

// The owning thread may lock again; others get the mutex after as many unlocks as locks.
class VRecursiveMutex
{
public:
    VRecursiveMutex() = default;
    VRecursiveMutex(const VRecursiveMutex &) = delete;
    VRecursiveMutex &operator=(const VRecursiveMutex &) = delete;

    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
    bool tryLock() { return m.try_lock(); }
    bool tryLock(int timeoutMs)
    {
        return timeoutMs < 0 ? (m.lock(), true)
                             : m.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    bool try_lock() { return tryLock(); }

private:
    std::recursive_timed_mutex m;
};

template<class Mutex> class VMutexLocker
{
public:
    explicit VMutexLocker(Mutex *mutex) : m(mutex)
    {
        // With a null mutex the locker does nothing, and isLocked() stays false.
        if (m) {
            m->lock();
            locked = true;
        }
    }
    ~VMutexLocker() { unlock(); }
    VMutexLocker(const VMutexLocker &) = delete;
    VMutexLocker &operator=(const VMutexLocker &) = delete;

    void unlock()
    {
        if (locked) {
            m->unlock();
            locked = false;
        }
    }
    void relock()
    {
        // Locking a std::timed_mutex that this thread already holds is undefined, hence the test
        // of `locked`.
        if (m && !locked) {
            m->lock();
            locked = true;
        }
    }
    bool isLocked() const { return locked; }
    Mutex *mutex() const { return m; }

private:
    Mutex *m;
    bool locked = false;
};

template<class Mutex> VMutexLocker(Mutex *) -> VMutexLocker<Mutex>;

class VReadWriteLock
{
public:
    VReadWriteLock() = default;
    VReadWriteLock(const VReadWriteLock &) = delete;
    VReadWriteLock &operator=(const VReadWriteLock &) = delete;

    // std::shared_mutex has no upgrade: release the read lock before calling lockForWrite().
    void lockForRead() { m.lock_shared(); }
    void lockForWrite() { m.lock(); }
    bool tryLockForRead() { return m.try_lock_shared(); }
    bool tryLockForWrite() { return m.try_lock(); }
    // Unlocks a read or a write lock; the caller says which it holds.
    void unlockRead() { m.unlock_shared(); }
    void unlockWrite() { m.unlock(); }

private:
    std::shared_mutex m;
};

class VReadLocker
{
public:
    // The lock must not be null here; null later means that unlock() has already run.
    explicit VReadLocker(VReadWriteLock *lock) : l(lock) { l->lockForRead(); }
    ~VReadLocker() { unlock(); }
    VReadLocker(const VReadLocker &) = delete;
    VReadLocker &operator=(const VReadLocker &) = delete;
    void unlock()
    {
        if (l) {
            l->unlockRead();
            l = nullptr;
        }
    }

private:
    VReadWriteLock *l;
};

class VWriteLocker
{
public:
    explicit VWriteLocker(VReadWriteLock *lock) : l(lock) { l->lockForWrite(); }
    ~VWriteLocker() { unlock(); }
    VWriteLocker(const VWriteLocker &) = delete;
    VWriteLocker &operator=(const VWriteLocker &) = delete;
    void unlock()
    {
        if (l) {
            l->unlockWrite();
            l = nullptr;
        }
    }

private:
    VReadWriteLock *l;
};
