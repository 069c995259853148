#pragma once

// VFunctionRef<R(Args...)>: a non-owning reference to a callable, two pointers
// wide. It is made from any callable object or function and calls it; it does
// not keep the callable alive, so it is meant for parameters (sinks, visitors)
// that are used only while the call that receives them runs.

#include <memory>
#include <type_traits>
#include <utility>

template<class Signature> class VFunctionRef;

template<class R, class... Args> class VFunctionRef<R(Args...)>
{
public:
    template<class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, VFunctionRef> &&
             std::is_invocable_r_v<R, F &, Args...> && requires(F & f, Args &&...args) {
                 f(std::forward<Args>(args)...);
             }) VFunctionRef(F &&f)
    noexcept
    {
        using T = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<T>) {
            m_target.function = reinterpret_cast<void (*)()>(&f);
            m_call = [](Target t, Args... args) -> R {
                return static_cast<R>(
                    reinterpret_cast<T *>(t.function)(std::forward<Args>(args)...));
            };
        } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
            m_target.function = reinterpret_cast<void (*)()>(f);
            m_call = [](Target t, Args... args) -> R {
                return static_cast<R>(reinterpret_cast<T>(t.function)(std::forward<Args>(args)...));
            };
        } else {
            m_target.object = const_cast<void *>(static_cast<const void *>(std::addressof(f)));
            m_call = [](Target t, Args... args) -> R {
                return static_cast<R>((*static_cast<T *>(t.object))(std::forward<Args>(args)...));
            };
        }
    }

    VFunctionRef(const VFunctionRef &) noexcept = default;
    VFunctionRef &operator=(const VFunctionRef &) noexcept = default;

    R operator()(Args... args) const { return m_call(m_target, std::forward<Args>(args)...); }

private:
    union Target {
        void *object;
        void (*function)();
    };
    Target m_target;
    R (*m_call)(Target, Args...);
};
