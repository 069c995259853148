#pragma once

// VTimer: emits timeout() every interval (or once, when single-shot) on the
// thread it belongs to, while that thread processes events. The static
// singleShot forms run a callable once after a delay; with a context object
// they may be called from any thread (also one without an event loop): the
// callable runs in the context's thread and is dropped if the context is
// destroyed first.

#include "vyr/core/vmetaobject.h"
#include "vyr/core/vobject.h"

#include <memory>
#include <type_traits>
#include <utility>

class VTimer : public VObject
{
    V_OBJECT(VTimer, VObject)
public:
    explicit VTimer(VObject *parent = nullptr);
    ~VTimer() override;

    bool isActive() const { return m_id > 0; }
    int timerId() const { return m_id > 0 ? m_id : -1; }

    void setInterval(int ms);
    int interval() const { return m_interval; }
    // Milliseconds until the next timeout; -1 when inactive.
    int remainingTime() const;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setTimerType(Vyr::TimerType type) { m_type = type; }
    Vyr::TimerType timerType() const { return m_type; }

    // (Re)starts the timer: the next timeout comes one interval from now.
    void start();
    void start(int ms);
    void stop();

    void timeout() V_SIGNAL_BODY(timeout)

        template<class F>
    requires std::is_invocable_v<F>
    static void singleShot(int ms, const VObject *context, F &&functor)
    {
        singleShot(ms, Vyr::CoarseTimer, context, std::forward<F>(functor));
    }
    template<class F>
    requires std::is_invocable_v<F>
    static void singleShot(int ms, Vyr::TimerType type, const VObject *context, F &&functor)
    {
        if (!context)
            return;
        arm(ms, type, context,
            std::make_unique<VCallableOf<std::decay_t<F>>>(std::forward<F>(functor)));
    }
    // Without a context: runs in the calling thread.
    template<class F>
    requires std::is_invocable_v<F>
    static void singleShot(int ms, F &&functor)
    {
        arm(ms, Vyr::CoarseTimer, nullptr,
            std::make_unique<VCallableOf<std::decay_t<F>>>(std::forward<F>(functor)));
    }
    // A slot of receiver.
    template<class R, class Slot>
    requires VyrPrivate::MemberFunction<Slot>::isMember static void singleShot(int ms, R *receiver,
                                                                               Slot slot)
    {
        singleShot(ms, receiver, [receiver, slot] { (receiver->*slot)(); });
    }

protected:
    void timerEvent(VTimerEvent *event) override;

private:
    static void arm(int ms, Vyr::TimerType type, const VObject *context,
                    std::unique_ptr<VCallable> callable);

    int m_id = 0;
    int m_interval = 0;
    bool m_singleShot = false;
    Vyr::TimerType m_type = Vyr::CoarseTimer;

    V_META_BEGIN
    V_SIGNAL(timeout)
    V_SLOT_AS(start, void (VTimer::*)())
    V_SLOT(stop)
    V_META_END
};
