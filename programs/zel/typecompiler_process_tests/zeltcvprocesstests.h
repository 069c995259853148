/*
 * Declares small native classes and describes them to the reflection system between V_META_BEGIN
 * and V_META_END, where the ZEL entries state how documents may use each class. The compiler's
 * messages quote the class, property and signal names, and the process tests match those texts, so
 * a rename here has to be carried over there. Run-time behaviour is slight: accessors for stored
 * values, signals and one factory for an attached object.
 */
#pragma once

// The native types of the test module ZeltcVProcessTests, the module the type
// compiler is run on. Each type exists for one case the compiler must accept
// or refuse: uncreatable and singleton types, an attached type, signals with
// pointer parameters, a property of a type documents cannot use, a required
// property and a property that exists only from a later revision.

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

class VFont;

class TypeWithVersionedAlias : public VObject
{
    V_OBJECT(TypeWithVersionedAlias, VObject)

public:
    using VObject::VObject;

    // Both properties read and write this one text.
    VString readAndWrite() const { return m_readAndWrite; }
    void setReadAndWrite(const VString &value);

    // Neither property has a NOTIFY signal, so writing one does not announce that the other
    // changed with it.
    V_META_BEGIN
    V_CLASSINFO("ZEL.Creatable", "false")
    V_CLASSINFO("ZEL.UncreatableReason", "")
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(VString, notExisting, READ readAndWrite WRITE setReadAndWrite REVISION 6.0)
    V_PROPERTY(VString, existing, READ readAndWrite WRITE setReadAndWrite REVISION 1.0)
    V_META_END

private:
    VString m_readAndWrite;
};

// The refusal rests on the class info alone: the inherited constructors are public, so C++ code
// can still create an object.
class UncreatableType : public VObject
{
    V_OBJECT(UncreatableType, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Creatable", "false")
    V_CLASSINFO("ZEL.UncreatableReason", "")
    V_META_END
};

// Declaring the int constructor suppresses the default one, and VObject's constructors are not
// inherited here, unlike in the other uncreatable types.
class NoDefaultConstructorType : public VObject
{
    V_OBJECT(NoDefaultConstructorType, VObject)

public:
    explicit NoDefaultConstructorType(int value);

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Creatable", "false")
    V_CLASSINFO("ZEL.UncreatableReason", "")
    V_META_END
};

// Marked as a singleton and not as uncreatable; the refusal the singleton test expects for it
// therefore begins with "Singleton Type".
class SingletonType : public VObject
{
    V_OBJECT(SingletonType, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Singleton", "true")
    V_META_END
};

// Deriving natively from a singleton does not make a singleton.
class NotSingletonType : public SingletonType
{
    V_OBJECT(NotSingletonType, SingletonType)

public:
    using SingletonType::SingletonType;

    // The missing ZEL.Singleton entry is the point of this class; adding one would defeat the
    // check that no message names it.
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_META_END
};

// Registered as anonymous, since documents reach it through NormalType and not by a name of its
// own.
class NormalTypeAttached : public VObject
{
    V_OBJECT(NormalTypeAttached, VObject)

public:
    explicit NormalTypeAttached(VObject *parent);

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "anonymous")
    V_META_END
};

class NormalType : public VObject
{
    V_OBJECT(NormalType, VObject)

public:
    using VObject::VObject;

    // Returns a new object on each call, with the given object as its parent. The return type and
    // the ZEL.Attached entry below must name the same class.
    static NormalTypeAttached *zelAttachedProperties(VObject *object);

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Attached", "NormalTypeAttached")
    V_META_END
};

// Covers const and plain pointers, to VFont and to int. The table in invalidSignalHandlers repeats
// the signal names and pointed-to types, so both have to change together.
class TypeWithSignals : public VObject
{
    V_OBJECT(TypeWithSignals, VObject)

public:
    using VObject::VObject;

    // Each V_SIGNAL_BODY completes the declaration in front of it, so the six signals are siblings
    // in spite of the nested indentation.
    void signalWithConstPointerToGadget(const VFont *font)
        V_SIGNAL_BODY(signalWithConstPointerToGadget,
                      font) void signalWithConstPointerToGadgetConst(const VFont *font)
            V_SIGNAL_BODY(signalWithConstPointerToGadgetConst,
                          font) void signalWithPointerToGadgetConst(VFont *font)
                V_SIGNAL_BODY(signalWithPointerToGadgetConst,
                              font) void signalWithPointerToGadget(VFont *font)
                    V_SIGNAL_BODY(signalWithPointerToGadget,
                                  font) void signalWithPrimitivePointer(int *value)
                        V_SIGNAL_BODY(signalWithPrimitivePointer,
                                      value) void signalWithConstPrimitivePointer(const int *value)
                            V_SIGNAL_BODY(signalWithConstPrimitivePointer, value)

                                V_META_BEGIN
        V_CLASSINFO("ZEL.Element", "auto") V_SIGNAL(signalWithConstPointerToGadget)
            V_SIGNAL(signalWithConstPointerToGadgetConst) V_SIGNAL(signalWithPointerToGadgetConst)
                V_SIGNAL(signalWithPointerToGadget) V_SIGNAL(signalWithPrimitivePointer)
                    V_SIGNAL(signalWithConstPrimitivePointer) V_META_END
};

// A value type with reflection data but nothing documents could use.
class UnknownValueType
{
    // Gives reflection data without a VObject base, so values can be copied, as u() and setU need.
    V_GADGET(UnknownValueType)

public:
    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    // setU uses this to detect an unchanged value: on a new object, setting a default-made
    // UnknownValueType compares 12 with 12 and emits nothing.
    friend bool operator==(const UnknownValueType &, const UnknownValueType &) = default;

private:
    int m_value = 12;
};

// The class itself is registered for documents; only the type of its property is not.
class TypeWithUnknownPropertyType : public VObject
{
    V_OBJECT(TypeWithUnknownPropertyType, VObject)

public:
    using VObject::VObject;

    UnknownValueType u() const { return m_u; }
    void setU(const UnknownValueType &u);
    void uChanged() V_SIGNAL_BODY(uChanged)

        V_META_BEGIN V_CLASSINFO("ZEL.Element", "auto") V_SIGNAL(uChanged)
            V_PROPERTY(UnknownValueType, u, READ u WRITE setU NOTIFY uChanged) V_META_END

        private : UnknownValueType m_u;
};

// REQUIRED obliges a document that creates this type to set the property, although the native
// member starts out as an empty string.
class TypeWithRequiredProperty : public VObject
{
    V_OBJECT(TypeWithRequiredProperty, VObject)

public:
    using VObject::VObject;

    VString requiredProperty() const { return m_requiredProperty; }
    void setRequiredProperty(const VString &value);

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(VString, requiredProperty, READ requiredProperty WRITE setRequiredProperty REQUIRED)
    V_META_END

private:
    VString m_requiredProperty;
};
