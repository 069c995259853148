#pragma once

// VObject: the base of the object model. Usage:
//
//   class Counter : public VObject {
//       V_OBJECT(Counter, VObject)              // first in the body; leaves "private:"
//   public:
//       explicit Counter(VObject *parent = nullptr) : VObject(parent) {}
//       void setValue(int v) { m_value = v; valueChanged(v); }
//       // A signal is a member function whose body emits it:
//       void valueChanged(int value) V_SIGNAL_BODY(valueChanged, value)
//       virtual void reset();                   // a slot is any member function
//   private:
//       void initTestCase();                    // private slots are fine
//       int m_value = 0;
//       V_META_BEGIN                            // one meta block per class, in
//           V_SIGNAL(valueChanged)              // declaration order (alias:
//           V_SLOT(reset)                       // V_SLOTS_BEGIN / V_SLOTS_END)
//           V_SLOT(initTestCase)
//       V_META_END
//   };
//
// - Meta data: Counter::staticMetaObject() / obj->metaObject(): className(),
//   superClass(), method(i) with name(), methodType(), parameterCount(),
//   invoke(obj) for argument-less methods (virtual methods dispatch through
//   the virtual function); indexOfMethod("reset"), indexOfSignal("valueChanged(int)").
//   Only signals must be listed for connections to work; slots are listed
//   for discovery by name (the test runner) and invokeMethod by name.
// - Connections: VObject::connect(sender, &S::signal, receiver, &R::slot [, type]),
//   connect(sender, &S::signal, context, callable [, type]) (runs in the
//   context's thread, ends with the context), connect(sender, &S::signal,
//   callable) (always direct). Disconnect by handle, by (sender, &S::signal,
//   nullptr, nullptr) for every receiver, or by the pair.
// - Signature text: parameter types as the compiler spells them, "const T &"
//   read as "T" ("serverMessage(VByteArray)"); a qualified type also matches
//   its unqualified name ("runStatusChanged(RunStatus)"). A leading code
//   digit of the string form ("2serverMessage(VByteArray)") is accepted.
// - Other meta block entries: V_INVOKABLE(f), V_ENUM_ENTRY(Enum) (an enum
//   with a table from vmetaenum.h), V_PROPERTY(Type, name, attributes...),
//   V_CLASSINFO("key", "value"); V_SLOT_AS / V_SIGNAL_AS for overloads. A
//   class in a namespace may report its qualified name with
//   V_OBJECT_NAMED(Foo, Base, "ns::Foo").
// - Threads: an object belongs to the thread that constructed it; queued
//   calls, posted events and timers run there while it processes events.

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmetaobject.h"
#include "vyr/core/vobjectdefs.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

class VString;
class VVariant;
class VEvent;
class VTimerEvent;
class VThread;
class VObject;
struct VObjectData;

using VObjectList = VList<VObject *>;

// Base of the optional private part of a class (V_DECLARE_PRIVATE).
class VObjectPrivate
{
public:
    VObjectPrivate() = default;
    virtual ~VObjectPrivate();
    VObject *q_ptr = nullptr;
};

namespace VyrPrivate {

// The callable end of a connection.
class SlotObject
{
public:
    virtual ~SlotObject() = default;
    virtual void call(VObject *receiver, void **argv) = 0;
    MemberKey key; // set for member-function slots
};

template<class List, std::size_t N, class = void> struct TakeFirst;
template<class... A> struct TakeFirst<TypeList<A...>, 0>
{
    using type = TypeList<>;
};
template<class H, class... T, std::size_t N>
struct TakeFirst<TypeList<H, T...>, N, std::enable_if_t<(N > 0)>>
{
    template<class L> struct Prepend;
    template<class... B> struct Prepend<TypeList<B...>>
    {
        using type = TypeList<H, B...>;
    };
    using type = typename Prepend<typename TakeFirst<TypeList<T...>, N - 1>::type>::type;
};

template<class F, class List> struct InvocableWith;
template<class F, class... A> struct InvocableWith<F, TypeList<A...>> : std::is_invocable<F, A...>
{};

// The largest number of leading signal arguments the callable accepts, or -1.
template<class F, class List, int N = List::size> constexpr int acceptedArgumentCount()
{
    if constexpr (N < 0)
        return -1;
    else if constexpr (InvocableWith<F, typename TakeFirst<List, std::size_t(N)>::type>::value)
        return N;
    else
        return acceptedArgumentCount<F, List, N - 1>();
}

template<class A> decltype(auto) argumentAt(void *p)
{
    return static_cast<A>(*static_cast<std::remove_reference_t<A> *>(p));
}

template<class Func, class Args> class MemberSlot;
template<class Func, class... A> class MemberSlot<Func, TypeList<A...>> final : public SlotObject
{
public:
    explicit MemberSlot(Func f) : f(f) { key = memberKey(f); }
    void call(VObject *receiver, void **argv) override
    {
        callWith(receiver, argv, std::index_sequence_for<A...>{});
    }

private:
    template<std::size_t... I>
    void callWith(VObject *receiver, void **argv, std::index_sequence<I...>)
    {
        using C = typename MemberFunction<Func>::Class;
        (static_cast<C *>(receiver)->*f)(argumentAt<A>(argv[I + 1])...);
    }
    Func f;
};

template<class F, class Args> class FunctorSlot;
template<class F, class... A> class FunctorSlot<F, TypeList<A...>> final : public SlotObject
{
public:
    template<class G> explicit FunctorSlot(G &&g) : f(std::forward<G>(g)) {}
    void call(VObject *, void **argv) override { callWith(argv, std::index_sequence_for<A...>{}); }

private:
    template<std::size_t... I> void callWith(void **argv, std::index_sequence<I...>)
    {
        f(argumentAt<A>(argv[I + 1])...);
    }
    F f;
};

} // namespace VyrPrivate

class VObject
{
public:
    explicit VObject(VObject *parent = nullptr);
    virtual ~VObject();
    VObject(const VObject &) = delete;
    VObject &operator=(const VObject &) = delete;

    static const VMetaObject *staticMetaObject();
    virtual const VMetaObject *metaObject() const;
    bool inherits(const char *className) const;

    // Events: DeferredDelete deletes the object, queued calls run, timer
    // events go to timerEvent. Return true when the event was handled.
    virtual bool event(VEvent *event);

    VString objectName() const;
    void setObjectName(const VString &name);

    VObject *parent() const;
    void setParent(VObject *parent);
    const VObjectList &children() const;

    // Depth-first search of the descendants, in child order, by type (T is a
    // pointer type) and object name (empty matches every name).
    template<class T> T findChild(const VString &name) const;
    template<class T> T findChild() const;
    template<class T> VList<T> findChildren(const VString &name) const;
    template<class T> VList<T> findChildren() const;

    // The thread the object belongs to.
    VThread *thread() const;

    // Posts a deferred-delete event; the object is deleted when it is
    // delivered, never inside this call.
    void deleteLater();

    // Object timers: timerEvent() is called every interval on the object's thread.
    int startTimer(int intervalMs, Vyr::TimerType type = Vyr::CoarseTimer);
    void killTimer(int id);

    bool blockSignals(bool block);
    bool signalsBlocked() const;

    // Whether at least one receiver is connected to the signal right now.
    bool isSignalConnected(const VMetaMethod &signal) const;
    template<class F> bool isSignalConnected(F signal) const
    {
        using C = typename VyrPrivate::MemberFunction<F>::Class;
        return isSignalConnectedIndex(C::staticMetaObject()->indexOfSignal(signal));
    }
    bool isSignalConnectedIndex(int signalIndex) const;

    // Named properties: the core knows none and returns an invalid value;
    // objects of the declarative engine answer for theirs.
    virtual VVariant property(const char *name) const;

    // --- connections ---------------------------------------------------
    template<class Sender, class Signal, class Receiver, class Slot>
    requires VyrPrivate::MemberFunction<Slot>::isMember static VMetaObject::Connection
    connect(const Sender *sender, Signal signal, const Receiver *receiver, Slot slot,
            Vyr::ConnectionType type = Vyr::AutoConnection)
    {
        using Sig = VyrPrivate::MemberFunction<Signal>;
        using Sl = VyrPrivate::MemberFunction<Slot>;
        static_assert(Sig::isMember, "the signal must be a member function pointer");
        static_assert(std::is_base_of_v<typename Sig::Class, Sender>,
                      "the sender does not have this signal");
        static_assert(std::is_base_of_v<typename Sl::Class, Receiver>,
                      "the receiver does not have this slot");
        static_assert(Sl::argumentCount <= Sig::argumentCount,
                      "the slot takes more arguments than the signal gives");
        using Args = typename VyrPrivate::TakeFirst<typename Sig::Arguments,
                                                    std::size_t(Sl::argumentCount)>::type;
        return connectImpl(sender, Sig::Class::staticMetaObject(), VyrPrivate::memberKey(signal),
                           receiver, new VyrPrivate::MemberSlot<Slot, Args>(slot), type);
    }

    template<class Sender, class Signal, class Functor>
    requires(
        !VyrPrivate::MemberFunction<std::decay_t<Functor>>::isMember) static VMetaObject::Connection
        connect(const Sender *sender, Signal signal, const VObject *context, Functor &&functor,
                Vyr::ConnectionType type = Vyr::AutoConnection)
    {
        using Sig = VyrPrivate::MemberFunction<Signal>;
        static_assert(Sig::isMember, "the signal must be a member function pointer");
        static_assert(std::is_base_of_v<typename Sig::Class, Sender>,
                      "the sender does not have this signal");
        using F = std::decay_t<Functor>;
        constexpr int n = VyrPrivate::acceptedArgumentCount<F, typename Sig::Arguments>();
        static_assert(n >= 0, "the callable cannot take the signal's arguments");
        using Args = typename VyrPrivate::TakeFirst<typename Sig::Arguments, std::size_t(n)>::type;
        return connectImpl(sender, Sig::Class::staticMetaObject(), VyrPrivate::memberKey(signal),
                           context,
                           new VyrPrivate::FunctorSlot<F, Args>(std::forward<Functor>(functor)),
                           context ? type : Vyr::DirectConnection, context == nullptr);
    }

    template<class Sender, class Signal, class Functor>
    requires(!VyrPrivate::MemberFunction<std::decay_t<Functor>>::isMember &&
             !std::is_convertible_v<Functor, const VObject *>) static VMetaObject::Connection
        connect(const Sender *sender, Signal signal, Functor &&functor)
    {
        return connect(sender, signal, nullptr, std::forward<Functor>(functor),
                       Vyr::DirectConnection);
    }

    // Connects by method indexes (meta objects made at run time, spies).
    static VMetaObject::Connection connectIndex(const VObject *sender, int signalIndex,
                                                const VObject *context,
                                                VyrPrivate::SlotObject *slot,
                                                Vyr::ConnectionType type, bool noContext = false);

    static bool disconnect(const VMetaObject::Connection &connection);

    template<class Sender, class Signal, class Receiver, class Slot>
    requires VyrPrivate::MemberFunction<Slot>::isMember static bool
    disconnect(const Sender *sender, Signal signal, const Receiver *receiver, Slot slot)
    {
        using Sig = VyrPrivate::MemberFunction<Signal>;
        int index = Sig::Class::staticMetaObject()->indexOfSignal(signal);
        VyrPrivate::MemberKey k = VyrPrivate::memberKey(slot);
        return disconnectImpl(sender, index, receiver, &k);
    }
    // Every connection of the signal (to receiver only, when given).
    template<class Sender, class Signal>
    requires VyrPrivate::MemberFunction<Signal>::isMember static bool
    disconnect(const Sender *sender, Signal signal, const VObject *receiver, std::nullptr_t)
    {
        using Sig = VyrPrivate::MemberFunction<Signal>;
        int index = Sig::Class::staticMetaObject()->indexOfSignal(signal);
        if (index < 0)
            return false;
        return disconnectImpl(sender, index, receiver, nullptr);
    }
    // Every connection of the sender (to receiver only, when given).
    static bool disconnect(const VObject *sender, std::nullptr_t, const VObject *receiver,
                           std::nullptr_t)
    {
        return disconnectImpl(sender, -1, receiver, nullptr);
    }

protected:
    VObject(VObjectPrivate &dd, VObject *parent);

    // The object that emitted the signal whose call is running in this
    // object, or null outside such a call.
    VObject *sender() const;
    int senderSignalIndex() const;

    virtual void timerEvent(VTimerEvent *event);

    std::unique_ptr<VObjectPrivate> d_ptr;

private:
    friend struct VObjectData;
    friend class VMetaObject;
    friend class VEventDispatcher;
    friend class VCoreApplication;
    static VMetaObject::Connection
    connectImpl(const VObject *sender, const VMetaObject *signalClass,
                const VyrPrivate::MemberKey &signalKey, const VObject *receiver,
                VyrPrivate::SlotObject *slot, Vyr::ConnectionType type, bool noContext = false);
    static bool disconnectImpl(const VObject *sender, int signalIndex, const VObject *receiver,
                               const VyrPrivate::MemberKey *slotKey);
    static bool nameMatches(const VObject *obj, const VString *name);
    void collectChildren(const VString *name, bool recursive, bool (*match)(VObject *, void *),
                         void *out, bool firstOnly) const;

    VObjectData *v_data;
};

// A printable form of an object: "ClassName(0x1234, name = "x")", also
// written by the debug stream.
VString vObjectDescription(const VObject *obj);
class VDebug;
VDebug operator<<(VDebug debug, const VObject *obj);

template<class T> T vobject_cast(VObject *obj)
{
    return dynamic_cast<T>(obj);
}
template<class T> T vobject_cast(const VObject *obj)
{
    return dynamic_cast<T>(obj);
}

// --- child search -----------------------------------------------------------

template<class T> T VObject::findChild(const VString &name) const
{
    static_assert(std::is_pointer_v<T>, "findChild<T*>: T must be a pointer type");
    T result = nullptr;
    collectChildren(
        &name, true,
        [](VObject *o, void *out) {
            if (T t = dynamic_cast<T>(o)) {
                *static_cast<T *>(out) = t;
                return true;
            }
            return false;
        },
        &result, true);
    return result;
}

template<class T> T VObject::findChild() const
{
    static_assert(std::is_pointer_v<T>, "findChild<T*>: T must be a pointer type");
    T result = nullptr;
    collectChildren(
        nullptr, true,
        [](VObject *o, void *out) {
            if (T t = dynamic_cast<T>(o)) {
                *static_cast<T *>(out) = t;
                return true;
            }
            return false;
        },
        &result, true);
    return result;
}

template<class T> VList<T> VObject::findChildren(const VString &name) const
{
    static_assert(std::is_pointer_v<T>, "findChildren<T*>: T must be a pointer type");
    VList<T> result;
    collectChildren(
        &name, true,
        [](VObject *o, void *out) {
            if (T t = dynamic_cast<T>(o)) {
                static_cast<VList<T> *>(out)->append(t);
                return true;
            }
            return false;
        },
        &result, false);
    return result;
}

template<class T> VList<T> VObject::findChildren() const
{
    static_assert(std::is_pointer_v<T>, "findChildren<T*>: T must be a pointer type");
    VList<T> result;
    collectChildren(
        nullptr, true,
        [](VObject *o, void *out) {
            if (T t = dynamic_cast<T>(o)) {
                static_cast<VList<T> *>(out)->append(t);
                return true;
            }
            return false;
        },
        &result, false);
    return result;
}
