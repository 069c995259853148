/*
 * Declares small classes whose metadata blocks link them by class name: a ZEL.Extended entry names
 * the extension of a type, a ZEL.Attached entry the attached type. The links are strings, so
 * renaming a class means changing the entries that name it as well. Where a type and its extension
 * both declare a property, the two differ in C++ type and in value, which shows whose member a
 * lookup found. Apart from the one in TypeWithProperties, the setters drop their argument, so the
 * getters keep giving the same values.
 */
#pragma once

// The native types of the test module VZelJSScopeTests: extension types
// (an extension object, one inherited through a base class, two extensions
// on one class, an extension namespace), an attached type, an engine
// interface, default and parent properties and a bindable property. The
// compiler's scopes of documents importing the module are checked against
// these declarations. TestApplication is a singleton that is not registered.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/zelengine/vzelengineextensionplugin.h"
#include "vyr/zelengine/vzelparserstatus.h"

#include "vyr/gui/vfont.h"

// Each list applies whatever macro is passed as X to its name and value pairs, so an enumerator is
// added here and not in the class that uses the list.
#define VZELJSSCOPE_ENUM_FROM_EXTENSION(X) X(ThisIsTheEnumFromExtension, 0)
#define VZELJSSCOPE_FLAG_FROM_EXTENSION(X) X(ThisIsTheFlagFromExtension, 0)
#define VZELJSSCOPE_ENUM_FROM_EXTENDED(X) X(ThisIsTheEnumFromExtended, 0)
#define VZELJSSCOPE_FLAG_FROM_EXTENDED(X) X(ThisIsTheFlagFromExtended, 0)
#define VZELJSSCOPE_EXTENSION_ENUM(X) X(Value1, 0) X(Value2, 1)

// Its count is an int of 42 where Extended has a double of 0, so type and value both tell the two
// apart.
class Extension : public VObject
{
    V_OBJECT(Extension, VObject)

public:
    using VObject::VObject;

    V_ENUM_IN_CLASS(EnumFromExtension, VZELJSSCOPE_ENUM_FROM_EXTENSION)
    V_ENUM_IN_CLASS(FlagFromExtension, VZELJSSCOPE_FLAG_FROM_EXTENSION)

    int count() const { return 42; }
    // The argument is dropped and countChanged is not emitted: after setCount(7), count() still
    // gives 42.
    void setCount(int) {}
    void countChanged() V_SIGNAL_BODY(countChanged)

        V_META_BEGIN V_CLASSINFO("ZEL.Element", "anonymous")
            V_CLASSINFO("ZEL.FlagType", "FlagsFromExtension:FlagFromExtension")
                V_PROPERTY(int, count, READ count WRITE setCount NOTIFY countChanged)
                    V_SIGNAL(countChanged) V_ENUM_ENTRY(EnumFromExtension)
                        V_ENUM_ENTRY(FlagFromExtension) V_META_END
};

// Declares no property or enum of its own, so count is found through it only when the lookup goes
// on to the base class Extension.
class IndirectExtension : public Extension
{
    V_OBJECT(IndirectExtension, Extension)

public:
    using Extension::Extension;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "anonymous")
    V_META_END
};

// The extended side of the pair with Extension. The enumerators of both classes have the value 0,
// so only their names tell which class they came from.
class Extended : public VObject
{
    V_OBJECT(Extended, VObject)

public:
    using VObject::VObject;

    V_ENUM_IN_CLASS(EnumFromExtended, VZELJSSCOPE_ENUM_FROM_EXTENDED)
    V_ENUM_IN_CLASS(FlagFromExtended, VZELJSSCOPE_FLAG_FROM_EXTENDED)

    double count() const { return 0; }
    void setCount(double) {}
    void countChanged() V_SIGNAL_BODY(countChanged)

        V_META_BEGIN V_CLASSINFO("ZEL.Element", "auto") V_CLASSINFO("ZEL.Extended", "Extension")
            V_CLASSINFO("ZEL.FlagType", "FlagsFromExtended:FlagFromExtended")
                V_PROPERTY(double, count, READ count WRITE setCount NOTIFY countChanged)
                    V_SIGNAL(countChanged) V_ENUM_ENTRY(EnumFromExtended)
                        V_ENUM_ENTRY(FlagFromExtended) V_META_END
};

// Repeats the count of Extended but names IndirectExtension, which puts one more inheritance step
// between this type and the int count.
class ExtendedIndirect : public VObject
{
    V_OBJECT(ExtendedIndirect, VObject)

public:
    using VObject::VObject;

    double count() const { return 0; }
    void setCount(double) {}
    void countChanged() V_SIGNAL_BODY(countChanged)

        V_META_BEGIN V_CLASSINFO("ZEL.Element", "auto")
            V_CLASSINFO("ZEL.Extended", "IndirectExtension")
                V_PROPERTY(double, count, READ count WRITE setCount NOTIFY countChanged)
                    V_SIGNAL(countChanged) V_META_END
};

// Gives str as a VString holding "42", against the empty VByteArray of the same name in
// ExtendedTwice.
class Extension2 : public VObject
{
    V_OBJECT(Extension2, VObject)

public:
    using VObject::VObject;

    VString str() const;
    void setStr(const VString &) {}
    void strChanged() V_SIGNAL_BODY(strChanged)

        V_META_BEGIN V_CLASSINFO("ZEL.Element", "anonymous")
            V_PROPERTY(VString, str, READ str WRITE setStr NOTIFY strChanged)
                V_SIGNAL(strChanged) V_META_END
};

// Two extensions meet here at different levels: Extension2 through the entry of this class,
// Extension through the entry of the base Extended. Adding a count here would hide the inherited
// one that a lookup has to reach.
class ExtendedTwice : public Extended
{
    V_OBJECT(ExtendedTwice, Extended)

public:
    using Extended::Extended;

    VByteArray str() const { return VByteArray(); }
    void setStr(const VByteArray &) {}

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Extended", "Extension2")
    V_PROPERTY(VByteArray, str, READ str WRITE setStr)
    V_META_END
};

class AttachedType : public VObject
{
    V_OBJECT(AttachedType, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "anonymous")
    V_META_END
};

// Named as extension by both NamespaceExtended and NonNamespaceExtended, so a change here affects
// both. Its default property, objectName, is not declared in this class, while its parent property
// p is.
class ExtensionNamespace : public VObject, public VZelParserStatus
{
    V_OBJECT(ExtensionNamespace, VObject)

public:
    // The parent is kept a second time in m_p because p is declared CONSTANT: a later change of
    // parent does not alter what p() returns. Without an argument both are null.
    explicit ExtensionNamespace(VObject *parent = nullptr) : VObject(parent), m_p(parent) {}

    V_ENUM_IN_CLASS(ExtensionEnum, VZELJSSCOPE_EXTENSION_ENUM)

    int count() const { return 42; }
    void setCount(int) {}
    void countChanged() V_SIGNAL_BODY(countChanged)
        // The parent given at construction.
        VObject *p() const
    {
        return m_p;
    }
    int someMethod() { return 42; }

    // Both parser callbacks are empty, so no member here depends on them having been called.
    void classBegin() override {}
    void componentComplete() override {}

    // Static, so no ExtensionNamespace instance is needed. Each call creates a new AttachedType
    // with the given object as its parent; nothing is cached here.
    static AttachedType *zelAttachedProperties(VObject *object);

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "anonymous")
    V_CLASSINFO("ZEL.Interfaces", "VZelParserStatus")
    V_CLASSINFO("DefaultProperty", "objectName")
    V_CLASSINFO("ParentProperty", "p")
    V_CLASSINFO("ZEL.Attached", "AttachedType")
    V_PROPERTY(int, count, READ count WRITE setCount NOTIFY countChanged)
    V_PROPERTY(VObject *, p, READ p CONSTANT)
    V_SIGNAL(countChanged)
    V_INVOKABLE(someMethod)
    V_ENUM_ENTRY(ExtensionEnum)
    V_META_END

private:
    VObject *m_p;
};

// Has no members of its own. It differs from NonNamespaceExtended only in the
// ZEL.ExtensionIsNamespace entry, so a difference in how the two resolve comes from that entry.
class NamespaceExtended : public VObject
{
    V_OBJECT(NamespaceExtended, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Extended", "ExtensionNamespace")
    V_CLASSINFO("ZEL.ExtensionIsNamespace", "true")
    V_META_END
};

// The counterpart without the namespace entry; keep the other entries equal to those of
// NamespaceExtended, or comparing the two no longer isolates that entry.
class NonNamespaceExtended : public VObject
{
    V_OBJECT(NonNamespaceExtended, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.Extended", "ExtensionNamespace")
    V_META_END
};

class TypeWithProperties : public VObject
{
    V_OBJECT(TypeWithProperties, VObject)

public:
    using VObject::VObject;

    // A bindable value: writing drops a binding that was set and, when the
    // value differs, stores it and tells the holder's observers. The setter
    // does not emit aChanged.
    double a() const { return m_a; }
    void setA(double value);
    void aChanged() V_SIGNAL_BODY(aChanged)

        // Bindings are the engine's; this one has no JavaScript to hold one.
        bool hasBinding() const
    {
        return m_hasBinding;
    }
    // Counts the writes that changed the value: from the initial 0, setA(1), setA(1) and setA(2)
    // give 2.
    int observerNotifications() const { return m_notifications; }

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(double, a, READ a WRITE setA NOTIFY aChanged BINDABLE bindableA)
    V_SIGNAL(aChanged)
    V_META_END

private:
    double m_a = 0;
    bool m_hasBinding = false;
    int m_notifications = 0;
};

// Its metadata has the singleton entry but no ZEL.Element entry, unlike the other VObject types
// declared here.
class TestApplication : public VObject
{
    V_OBJECT(TestApplication, VObject)

public:
    using VObject::VObject;

    // A default font asking for 42 pixels.
    VFont createDummyFont() const;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Singleton", "true")
    V_INVOKABLE(createDummyFont)
    V_META_END
};

// Adds nothing to its base class; it gives the static registration in the source file a concrete
// type to create.
class VZelJSScopeTestsPlugin : public VZelEngineExtensionPlugin
{
    V_OBJECT(VZelJSScopeTestsPlugin, VZelEngineExtensionPlugin)

public:
    using VZelEngineExtensionPlugin::VZelEngineExtensionPlugin;
};
