#pragma once

// VRunnable: a task for VThreadPool. The pool deletes it after it ran when
// autoDelete() is true (the default).

#include <functional>
#include <type_traits>
#include <utility>

class VRunnable
{
public:
    VRunnable() = default;
    virtual ~VRunnable() = default;
    VRunnable(const VRunnable &) = delete;
    VRunnable &operator=(const VRunnable &) = delete;

    virtual void run() = 0;

    bool autoDelete() const { return m_autoDelete; }
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

    // A runnable that calls f; auto-deleted.
    template<class F> static VRunnable *create(F &&f);

private:
    bool m_autoDelete = true;
};

namespace VyrPrivate {
template<class F> class CallableRunnable final : public VRunnable
{
public:
    template<class G> explicit CallableRunnable(G &&g) : f(std::forward<G>(g)) {}
    void run() override { f(); }

private:
    F f;
};
} // namespace VyrPrivate

template<class F> VRunnable *VRunnable::create(F &&f)
{
    return new VyrPrivate::CallableRunnable<std::decay_t<F>>(std::forward<F>(f));
}
