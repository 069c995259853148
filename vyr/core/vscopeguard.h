#pragma once

// VScopeGuard: runs a callable when it leaves scope, unless dismissed.
//
//     auto guard = vScopeGuard([&] { finished = true; });
//     ...
//     guard.dismiss(); // keep `finished` as it is

#include <type_traits>
#include <utility>

template<class F> class [[nodiscard]] VScopeGuard
{
public:
    explicit VScopeGuard(F &&f) noexcept(std::is_nothrow_move_constructible_v<F>)
        : func(std::move(f))
    {}
    explicit VScopeGuard(const F &f) noexcept(std::is_nothrow_copy_constructible_v<F>) : func(f) {}
    VScopeGuard(VScopeGuard &&other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : func(std::move(other.func)), active(std::exchange(other.active, false))
    {}
    VScopeGuard(const VScopeGuard &) = delete;
    VScopeGuard &operator=(const VScopeGuard &) = delete;
    VScopeGuard &operator=(VScopeGuard &&) = delete;

    ~VScopeGuard()
    {
        if (active)
            func();
    }

    // The callable will not run.
    void dismiss() noexcept { active = false; }

private:
    F func;
    bool active = true;
};

template<class F> VScopeGuard(F) -> VScopeGuard<F>;

template<class F> [[nodiscard]] VScopeGuard<std::decay_t<F>> vScopeGuard(F &&f)
{
    return VScopeGuard<std::decay_t<F>>(std::forward<F>(f));
}
