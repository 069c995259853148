#pragma once

// Reflection without a code generator: every class declares its meta data in
// its own body (vobjectdefs.h, usage in vobject.h). A VMetaObject holds the
// class name, the base chain and a table of member functions (slots, signals,
// invokables) in declaration order, enumerations, properties and class
// information. Indexes of methods are absolute: the base's methods come first.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobjectdefs.h"

#include <any>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class VObject;
class VMetaObject;
class VMetaEnum;
class VConnectionData;

namespace VyrPrivate {

// The name of a type as the compiler spells it ("int", "VByteArray",
// "Vyr::MouseButton", "VLanguageServer*").
template<class T> constexpr std::string_view rawTypeNameOf()
{
    std::string_view p = __PRETTY_FUNCTION__;
    auto start = p.find("T = ");
    if (start == std::string_view::npos)
        return "?";
    start += 4;
    auto end = p.find_first_of(";]", start);
    return p.substr(start, end - start);
}

template<class T> constexpr std::string_view typeNameOf()
{
    if constexpr (std::is_same_v<T, std::string>)
        return "std::string";
    else if constexpr (std::is_same_v<T, std::string_view>)
        return "std::string_view";
    else
        return rawTypeNameOf<T>();
}

// The type name used in a normalised signature: "const T &" reads as "T".
template<class A> std::string signatureTypeName()
{
    using U = std::remove_reference_t<A>;
    if constexpr (std::is_lvalue_reference_v<A> && std::is_const_v<U>)
        return std::string(typeNameOf<std::remove_const_t<U>>());
    else if constexpr (std::is_rvalue_reference_v<A>)
        return std::string(typeNameOf<U>()) + "&&";
    else
        return std::string(typeNameOf<A>());
}

template<class... T> struct TypeList
{
    static constexpr int size = sizeof...(T);
};

// Traits of a pointer to member function.
template<class F> struct MemberFunction
{
    static constexpr bool isMember = false;
};
#define VYR_MEMBER_FUNCTION_TRAITS(CV, NOEXCEPT)                                                   \
    template<class R, class C, class... A> struct MemberFunction<R (C::*)(A...) CV NOEXCEPT>       \
    {                                                                                              \
        static constexpr bool isMember = true;                                                     \
        using Class = C;                                                                           \
        using Return = R;                                                                          \
        using Arguments = TypeList<A...>;                                                          \
        static constexpr int argumentCount = sizeof...(A);                                         \
    };
VYR_MEMBER_FUNCTION_TRAITS(, )
VYR_MEMBER_FUNCTION_TRAITS(const, )
VYR_MEMBER_FUNCTION_TRAITS(, noexcept)
VYR_MEMBER_FUNCTION_TRAITS(const, noexcept)
#undef VYR_MEMBER_FUNCTION_TRAITS

// Identity of a member function pointer: its type and its bytes.
struct MemberKey
{
    const void *tag = nullptr;
    alignas(void *) unsigned char bytes[2 * sizeof(void *)] = {};

    bool isNull() const { return tag == nullptr; }
    bool operator==(const MemberKey &o) const
    {
        return tag == o.tag && std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
    }
};
template<class M> inline constexpr char memberTag = 0;
template<class M> MemberKey memberKey(M m)
{
    static_assert(sizeof(M) <= sizeof(MemberKey::bytes));
    MemberKey k;
    k.tag = &memberTag<M>;
    std::memcpy(k.bytes, &m, sizeof(M));
    return k;
}

// Copies of the arguments of one emission, for queued calls. argv()[0] is
// the (unused) return slot, argv()[i + 1] points at argument i.
class ArgumentPack
{
public:
    virtual ~ArgumentPack() = default;
    void **argv() { return pointers.data(); }

protected:
    std::vector<void *> pointers;
};

template<class... A> class ArgumentPackOf final : public ArgumentPack
{
public:
    explicit ArgumentPackOf(void **argv) : values(load(argv, std::index_sequence_for<A...>{}))
    {
        pointers.reserve(sizeof...(A) + 1);
        pointers.push_back(nullptr);
        std::apply(
            [this](auto &...v) {
                (pointers.push_back(
                     const_cast<void *>(static_cast<const void *>(std::addressof(v)))),
                 ...);
            },
            values);
    }

private:
    template<std::size_t... I>
    static std::tuple<std::decay_t<A>...> load(void **argv, std::index_sequence<I...>)
    {
        return std::tuple<std::decay_t<A>...>(
            *static_cast<const std::decay_t<A> *>(argv[I + 1])...);
    }
    std::tuple<std::decay_t<A>...> values;
};

using ArgumentCopier = ArgumentPack *(*)(void **argv);

template<class... A> ArgumentPack *copyArguments(void **argv)
{
    if constexpr ((std::is_copy_constructible_v<std::decay_t<A>> && ...))
        return new ArgumentPackOf<A...>(argv);
    else
        return nullptr;
}

template<class List> struct ArgumentCopierOf;
template<class... A> struct ArgumentCopierOf<TypeList<A...>>
{
    static constexpr ArgumentCopier value =
        (std::is_copy_constructible_v<std::decay_t<A>> && ...) ? &copyArguments<A...> : nullptr;
};

// Copies the arguments in argv into `out` (for signal spies).
using AnyRecorder = void (*)(void **argv, std::vector<std::any> &out);

template<class List> struct AnyRecorderOf;
template<class... A> struct AnyRecorderOf<TypeList<A...>>
{
    template<std::size_t... I>
    static void recordWith(void **argv, std::vector<std::any> &out, std::index_sequence<I...>)
    {
        (out.emplace_back(std::in_place_type<std::decay_t<A>>,
                          *static_cast<const std::decay_t<A> *>(argv[I + 1])),
         ...);
    }
    static void record(void **argv, std::vector<std::any> &out)
    {
        recordWith(argv, out, std::index_sequence_for<A...>{});
    }
    static constexpr AnyRecorder pick()
    {
        if constexpr ((std::is_copy_constructible_v<std::decay_t<A>> && ...))
            return &record;
        else
            return nullptr;
    }
    static constexpr AnyRecorder value = pick();
};

// Calls member function M on obj with the arguments in argv.
template<auto M, class Args> struct MemberInvoker;
template<auto M, class... A> struct MemberInvoker<M, TypeList<A...>>
{
    using Class = typename MemberFunction<decltype(M)>::Class;
    static void call(VObject *obj, void **argv)
    {
        callWith(obj, argv, std::index_sequence_for<A...>{});
    }
    template<std::size_t... I>
    static void callWith(VObject *obj, void **argv, std::index_sequence<I...>)
    {
        (static_cast<Class *>(obj)->*M)(
            static_cast<A>(*static_cast<std::remove_reference_t<A> *>(argv[I + 1]))...);
    }
};

// What the builder records for one method.
struct MethodRecord
{
    std::string name;
    std::string signature;
    std::vector<std::string> parameterTypes;
    std::string returnType; // "void" when none
    int kind = 0;           // VMetaMethod::MethodType
    void (*invoker)(VObject *, void **) = nullptr;
    ArgumentCopier copier = nullptr;
    AnyRecorder recorder = nullptr;
    MemberKey key;
};

struct PropertyRecord
{
    std::string type;
    std::string name;
    std::string attributes;
};

struct EnumRecord
{
    std::string name;
    const VMetaEnum *metaEnum = nullptr;
};

struct MetaObjectRecord
{
    std::vector<MethodRecord> methods;
    std::vector<EnumRecord> enums;
    std::vector<PropertyRecord> properties;
    std::vector<std::pair<std::string, std::string>> classInfo;
};

template<class A> struct SignatureTypes;
template<class... A> struct SignatureTypes<TypeList<A...>>
{
    static std::vector<std::string> names() { return {signatureTypeName<A>()...}; }
};

std::string joinSignature(const std::string &name, const std::vector<std::string> &types);

} // namespace VyrPrivate

// One entry of a meta object's method table.
class VMetaMethod
{
public:
    enum MethodType { Method = 0, Signal = 1, Slot = 2 };

    VMetaMethod() = default;

    bool isValid() const { return mo != nullptr; }
    const char *name() const;
    // Normalised signature "name(Type1,Type2)".
    const char *methodSignature() const;
    MethodType methodType() const;
    int parameterCount() const;
    const char *parameterTypeName(int index) const;
    // The result's type as the compiler spells it ("void", "int", "VFont").
    const char *returnTypeName() const;
    int methodIndex() const { return index; }
    const VMetaObject *enclosingMetaObject() const { return mo; }
    // Calls the method on obj; only methods without parameters can be called
    // this way (false otherwise, or for a null object). Virtual methods are
    // called through the virtual function.
    bool invoke(VObject *obj) const;

    // The signal of a member function pointer (&Class::signal).
    template<class F> static VMetaMethod fromSignal(F signal);

    bool operator==(const VMetaMethod &o) const { return mo == o.mo && index == o.index; }

private:
    friend class VMetaObject;
    VMetaMethod(const VMetaObject *m, int i) : mo(m), index(i) {}
    const VyrPrivate::MethodRecord *record() const;
    const VMetaObject *mo = nullptr;
    int index = -1;
};

class VMetaObject
{
public:
    // Handle of one connection; true while the connection exists.
    class Connection
    {
    public:
        Connection();
        Connection(const Connection &);
        Connection &operator=(const Connection &);
        ~Connection();
        explicit operator bool() const;
        bool isConnected() const { return bool(*this); }

    private:
        friend class VObject;
        explicit Connection(std::shared_ptr<VConnectionData> d);
        std::shared_ptr<VConnectionData> d;
    };

    VMetaObject(const char *className, const VMetaObject *superClass,
                VyrPrivate::MetaObjectRecord &&record);
    VMetaObject(const VMetaObject &) = delete;
    VMetaObject &operator=(const VMetaObject &) = delete;
    ~VMetaObject();

    const char *className() const { return m_className.c_str(); }
    const VMetaObject *superClass() const { return m_super; }
    bool inherits(const VMetaObject *other) const;

    // Methods: absolute indexes, base class first.
    int methodOffset() const { return m_methodOffset; }
    int methodCount() const { return m_methodOffset + int(m_record.methods.size()); }
    VMetaMethod method(int index) const;
    // Index of a method by name ("a") or by signature ("a(int)"); the most
    // derived class is searched first. -1 when there is none.
    int indexOfMethod(const char *nameOrSignature) const;
    int indexOfSignal(const char *signature) const;
    int indexOfSlot(const char *signature) const;
    // Index of the signal whose member function pointer is given.
    template<class F> int indexOfSignal(F signal) const
    {
        return indexOfMember(VyrPrivate::memberKey(signal), VMetaMethod::Signal);
    }
    int indexOfMember(const VyrPrivate::MemberKey &key, int kind) const;

    // Enumerations registered with V_ENUM.
    int enumeratorOffset() const { return m_enumOffset; }
    int enumeratorCount() const { return m_enumOffset + int(m_record.enums.size()); }
    const VMetaEnum *enumerator(int index) const;
    const char *enumeratorName(int index) const;
    int indexOfEnumerator(const char *name) const;

    // Properties and class information, held for readers.
    int propertyOffset() const { return m_propertyOffset; }
    int propertyCount() const { return m_propertyOffset + int(m_record.properties.size()); }
    const char *propertyName(int index) const;
    const char *propertyTypeName(int index) const;
    const char *propertyAttributes(int index) const;
    int indexOfProperty(const char *name) const;
    int classInfoCount() const;
    const char *classInfoName(int index) const;
    const char *classInfoValue(int index) const;
    int indexOfClassInfo(const char *name) const;

    // "name ( const T & , U )" -> "name(T,U)"; a leading signal/slot code
    // digit of the string-based form ("2name()") is dropped.
    static std::string normalizedSignature(std::string_view signature);
    static bool checkConnectArgs(const char *signal, const char *method);

    // Runs functor in the thread of context: Auto runs it at once when the
    // caller is in that thread and posts it otherwise; Direct runs it at
    // once; Queued always posts it. A posted call is dropped when context is
    // destroyed first. False for a null context.
    template<class F>
    static bool invokeMethod(VObject *context, F &&functor,
                             Vyr::ConnectionType type = Vyr::AutoConnection);
    // Calls the argument-less method called member ("name" or "name()").
    static bool invokeMethod(VObject *obj, const char *member,
                             Vyr::ConnectionType type = Vyr::AutoConnection);

    // Emission. argv[0] is unused, argv[i + 1] points at argument i.
    static void activate(VObject *sender, int signalIndex, void **argv);
    // Used by V_SIGNAL_BODY.
    template<auto Signal, class Sender, class... A>
    static void emitSignal(Sender *sender, A &&...args);

    // Runtime construction for meta objects made at run time (documents that
    // declare signals): adds a signal without a member function.
    int addDynamicSignal(const char *name, const std::vector<std::string> &parameterTypes);

    const VyrPrivate::MethodRecord *methodRecord(int index) const;

private:
    static bool postCall(VObject *context, std::unique_ptr<struct VCallable> call);
    static bool isInThreadOf(const VObject *obj);
    static int signalIndexForEmission(const VMetaObject *mo, const VyrPrivate::MemberKey &key,
                                      const char *className);
    static bool hasReceivers(VObject *sender, int signalIndex);

    std::string m_className;
    const VMetaObject *m_super;
    VyrPrivate::MetaObjectRecord m_record;
    int m_methodOffset = 0;
    int m_enumOffset = 0;
    int m_propertyOffset = 0;
};

// A type-erased callable posted to another thread.
struct VCallable
{
    virtual ~VCallable() = default;
    virtual void call() = 0;
};

template<class F> struct VCallableOf final : VCallable
{
    explicit VCallableOf(F &&f) : f(std::move(f)) {}
    explicit VCallableOf(const F &f) : f(f) {}
    void call() override { f(); }
    F f;
};

// Filled by the V_META_BEGIN block of class C.
template<class C> class VMetaBuilder
{
public:
    using OwnerType = C;

    template<class Fn>
    static VMetaObject build(const char *className, const VMetaObject *super, Fn declare)
    {
        VMetaBuilder b;
        declare(b);
        return VMetaObject(className, super, std::move(b.record));
    }

    template<auto M> void addSlot(const char *name) { add<M>(name, VMetaMethod::Slot); }
    template<auto M> void addSignal(const char *name) { add<M>(name, VMetaMethod::Signal); }
    template<auto M> void addInvokable(const char *name) { add<M>(name, VMetaMethod::Method); }
    template<class E> void addEnum(const char *name)
    {
        record.enums.push_back({name, vMetaEnumOf<E>()});
    }
    void addProperty(const char *type, const char *name, const char *attributes)
    {
        record.properties.push_back({type, name, attributes});
    }
    void addClassInfo(const char *key, const char *value)
    {
        record.classInfo.emplace_back(key, value);
    }

private:
    template<auto M> void add(const char *name, int kind)
    {
        using Traits = VyrPrivate::MemberFunction<decltype(M)>;
        static_assert(Traits::isMember, "a meta method must be a member function");
        VyrPrivate::MethodRecord r;
        r.name = name;
        r.parameterTypes = VyrPrivate::SignatureTypes<typename Traits::Arguments>::names();
        r.signature = VyrPrivate::joinSignature(r.name, r.parameterTypes);
        r.returnType = std::string(VyrPrivate::typeNameOf<typename Traits::Return>());
        r.kind = kind;
        r.invoker = &VyrPrivate::MemberInvoker<M, typename Traits::Arguments>::call;
        r.copier = VyrPrivate::ArgumentCopierOf<typename Traits::Arguments>::value;
        r.recorder = VyrPrivate::AnyRecorderOf<typename Traits::Arguments>::value;
        r.key = VyrPrivate::memberKey(M);
        record.methods.push_back(std::move(r));
    }

    VyrPrivate::MetaObjectRecord record;
};

// ---------------------------------------------------------------------------
// Template implementations.

const VMetaObject *vMetaObjectOfSender(const VObject *obj);

template<class F> VMetaMethod VMetaMethod::fromSignal(F signal)
{
    using C = typename VyrPrivate::MemberFunction<F>::Class;
    const VMetaObject *mo = C::staticMetaObject();
    int i = mo->indexOfSignal(signal);
    return i < 0 ? VMetaMethod() : mo->method(i);
}

template<auto Signal, class Sender, class... A>
void VMetaObject::emitSignal(Sender *sender, A &&...args)
{
    using C = typename VyrPrivate::MemberFunction<decltype(Signal)>::Class;
    static const int index = signalIndexForEmission(
        C::staticMetaObject(), VyrPrivate::memberKey(Signal), C::staticMetaObject()->className());
    VObject *s = sender;
    if (index < 0 || !hasReceivers(s, index))
        return;
    void *argv[] = {nullptr,
                    const_cast<void *>(static_cast<const void *>(std::addressof(args)))...};
    activate(s, index, argv);
}

template<class F>
bool VMetaObject::invokeMethod(VObject *context, F &&functor, Vyr::ConnectionType type)
{
    if (!context)
        return false;
    if (type == Vyr::DirectConnection || (type == Vyr::AutoConnection && isInThreadOf(context))) {
        functor();
        return true;
    }
    using Fn = std::decay_t<F>;
    return postCall(context,
                    std::unique_ptr<VCallable>(new VCallableOf<Fn>(std::forward<F>(functor))));
}
