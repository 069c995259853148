#pragma once

// Enumerations and declaration macros of the object model. See the usage
// comment at the top of vobject.h for how a class declares its meta data.

#include <type_traits>

namespace Vyr {

// How a signal reaches a receiver. Auto is decided at every emission: a direct
// call when the emitting thread is the receiver's (or context's) thread, a
// queued call into the receiver's thread otherwise.
enum ConnectionType { AutoConnection = 0, DirectConnection = 1, QueuedConnection = 2 };

// Accuracy classes of timers. Every class fires no earlier than its interval;
// the stand-in treats all of them as precise.
enum TimerType { PreciseTimer = 0, CoarseTimer = 1, VeryCoarseTimer = 2 };

// Process-wide switches of the application object; the core only stores them.
enum ApplicationAttribute {
    Use96DpiAttribute = 8,             // fonts and metrics assume 96 dots per inch
    NoNativeMenuWindowsAttribute = 10, // menus are never shown as native menu windows
    ApplicationAttributeCount = 64
};

} // namespace Vyr

// Declares the meta object of a class derived from VObject. Put it first in
// the class body: V_OBJECT(ClassName, BaseClassName). It leaves the access at
// "private:". V_OBJECT_NAMED lets a class in a namespace report its qualified
// name: V_OBJECT_NAMED(Foo, VObject, "ns::Foo").
#define V_OBJECT(Class, Base) V_OBJECT_NAMED(Class, Base, #Class)

#define V_OBJECT_NAMED(Class, Base, Name)                                                          \
public:                                                                                            \
    using v_ThisClass = Class;                                                                     \
    using v_BaseClass = Base;                                                                      \
    static const ::VMetaObject *staticMetaObject()                                                 \
    {                                                                                              \
        static const ::VMetaObject v_metaObject(                                                   \
            ::VMetaBuilder<Class>::build(Name, Base::staticMetaObject(), [](auto &v_builder) {     \
                using v_C = typename std::remove_reference_t<decltype(v_builder)>::OwnerType;      \
                if constexpr (requires { v_C::v_declareMeta(v_builder); })                         \
                    v_C::v_declareMeta(v_builder);                                                 \
            }));                                                                                   \
        return &v_metaObject;                                                                      \
    }                                                                                              \
    const ::VMetaObject *metaObject() const override                                               \
    {                                                                                              \
        return staticMetaObject();                                                                 \
    }                                                                                              \
                                                                                                   \
private:

// Meta object of a class that is not a VObject (enumerations, class
// information): V_GADGET(ClassName). No base chain, no virtual metaObject().
#define V_GADGET(Class)                                                                            \
public:                                                                                            \
    using v_ThisClass = Class;                                                                     \
    static const ::VMetaObject *staticMetaObject()                                                 \
    {                                                                                              \
        static const ::VMetaObject v_metaObject(                                                   \
            ::VMetaBuilder<Class>::build(#Class, nullptr, [](auto &v_builder) {                    \
                using v_C = typename std::remove_reference_t<decltype(v_builder)>::OwnerType;      \
                if constexpr (requires { v_C::v_declareMeta(v_builder); })                         \
                    v_C::v_declareMeta(v_builder);                                                 \
            }));                                                                                   \
        return &v_metaObject;                                                                      \
    }                                                                                              \
                                                                                                   \
private:

// The meta block: one per class, anywhere in its body (the current access
// does not matter; it is only called by the class itself). Entries are
// recorded in the order written, which is the declaration order the runner
// uses for test functions.
#define V_META_BEGIN                                                                               \
    static void v_declareMeta(::VMetaBuilder<v_ThisClass> &v_builder)                              \
    {
#define V_META_END }
#define V_SLOTS_BEGIN V_META_BEGIN
#define V_SLOTS_END V_META_END

// Entries of the meta block.
#define V_SLOT(name) v_builder.template addSlot<&v_ThisClass::name>(#name);
#define V_SIGNAL(name) v_builder.template addSignal<&v_ThisClass::name>(#name);
#define V_INVOKABLE(name) v_builder.template addInvokable<&v_ThisClass::name>(#name);
// For an overloaded member: V_SLOT_AS(name, void (Class::*)(int)).
#define V_SLOT_AS(name, MemberType)                                                                \
    v_builder.template addSlot<static_cast<MemberType>(&v_ThisClass::name)>(#name);
#define V_SIGNAL_AS(name, MemberType)                                                              \
    v_builder.template addSignal<static_cast<MemberType>(&v_ThisClass::name)>(#name);
// An enumeration that has a table from vyr/core/vmetaenum.h:
// V_ENUM_ENTRY(RunStatus).
#define V_ENUM_ENTRY(Enum) v_builder.template addEnum<Enum>(#Enum);
// A property: name, type name and free-form attributes ("READ runStatus NOTIFY
// runStatusChanged"); held for readers of type descriptions.
#define V_PROPERTY(Type, name, ...) v_builder.addProperty(#Type, #name, "" #__VA_ARGS__);
#define V_CLASSINFO(key, value) v_builder.addClassInfo(key, value);

// The body of a signal: the signal is an ordinary member function whose body
// emits it, e.g.
//     void serverMessage(const VByteArray &message) V_SIGNAL_BODY(serverMessage, message)
// and it is listed in the meta block with V_SIGNAL(serverMessage).
#define V_SIGNAL_BODY(name, ...)                                                                   \
    {                                                                                              \
        ::VMetaObject::emitSignal<&v_ThisClass::name>(this __VA_OPT__(, ) __VA_ARGS__);            \
    }

// Marks an emission in the code; expands to nothing.
#define V_EMIT

// Optional private-part pattern: a class Foo with a FooPrivate derived from
// VObjectPrivate, constructed through VObject(VObjectPrivate &, VObject *).
#define V_DECLARE_PRIVATE(Class)                                                                   \
    inline Class##Private *d_func()                                                                \
    {                                                                                              \
        return static_cast<Class##Private *>(d_ptr.get());                                         \
    }                                                                                              \
    inline const Class##Private *d_func() const                                                    \
    {                                                                                              \
        return static_cast<const Class##Private *>(d_ptr.get());                                   \
    }                                                                                              \
    friend class Class##Private;
#define V_DECLARE_PUBLIC(Class)                                                                    \
    inline Class *q_func()                                                                         \
    {                                                                                              \
        return static_cast<Class *>(q_ptr);                                                        \
    }                                                                                              \
    inline const Class *q_func() const                                                             \
    {                                                                                              \
        return static_cast<const Class *>(q_ptr);                                                  \
    }                                                                                              \
    friend class Class;
#define V_D(Class) Class##Private *const d = d_func()
#define V_Q(Class) Class *const q = q_func()

class VMetaObject;
template<class C> class VMetaBuilder;
