#pragma once

// The engine's registry of Zel modules and their native types.
//
// A module with native types is known by its URI and its registration
// function. A VZelModuleRegistration object, made before main() by the
// module's generated code, hands both to the registry; the function runs
// when the module is first imported (VZelTypeRegistry::importModule) and
// registers the module's versions and types. zelClearTypeRegistrations()
// forgets the types and versions, so the next import runs the function
// again.
//
// Versions are numbers major × 256 + minor (vZelVersion(2, 15) is 527); 254
// as a major or a minor means "no version" (any).
//
// The registry is process-wide; every function may be called from any
// thread. A registration function runs without the registry's lock held, so
// it may register (and import) freely.
//
//     static VZelModuleRegistration registration("MyModule", registerMyModule);
//     ...
//     VZelTypeRegistry::importModule(u"MyModule"_s);   // runs registerMyModule once

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VMetaObject;
class VObject;

constexpr int vZelVersion(int major, int minor)
{
    return major * 256 + minor;
}
constexpr int VZelNoVersion = 254;

// One native type as registered.
struct VZelTypeRegistration
{
    VString module;
    // The name documents use; empty for a type registered without one (an
    // extension, an attached type or a base).
    VString elementName;
    int majorVersion = VZelNoVersion;
    int minorVersion = VZelNoVersion;
    const VMetaObject *metaObject = nullptr;
    // Null when documents cannot create the type.
    VObject *(*create)() = nullptr;
    bool creatable = false;
    VString noCreationReason;
    bool singleton = false;
    // zelAttachedProperties of the type, and the attached type it makes.
    VObject *(*attachedProperties)(VObject *) = nullptr;
    const VMetaObject *attachedType = nullptr;
    // The class name of the type's extension (its members count as the
    // type's own); empty when none.
    VString extensionName;
    bool extensionIsNamespace = false;
    // major × 256 + minor; -1 when not given.
    int addedInVersion = -1;
    int removedInVersion = -1;
};

class VZelTypeRegistry
{
public:
    // Known modules (those with a registration function).
    static bool registerModuleFunction(const VString &uri, void (*registrationFunction)());
    static void unregisterModuleFunction(const VString &uri, void (*registrationFunction)());
    static bool isModuleKnown(const VString &uri);

    // Runs the module's registration function unless it ran since the last
    // clear. False when no function is known for `uri`.
    static bool importModule(const VString &uri);

    // What a registration function calls.
    static void registerModuleVersion(const VString &uri, int major, int minor);
    static void registerType(const VZelTypeRegistration &type);
    // A C++ type the module's values may have (a flag type such as
    // "Extended::FlagFromExtended"): known by name, never created.
    static void registerTypeName(const VString &uri, const VString &typeName);

    // Registered so far, in registration order.
    static VList<VZelTypeRegistration> types();
    static VList<VZelTypeRegistration> types(const VString &uri);
    // Versions (major × 256 + minor) of a module, in registration order.
    static VList<int> moduleVersions(const VString &uri);
    // Type names of a module, in registration order.
    static VStringList typeNames(const VString &uri);
    // The type a document names as `name` in `uri` at `major`; null when
    // none is registered there.
    static const VMetaObject *typeForName(const VString &uri, const VString &name, int major);
};

// Forgets every registered type and module version; modules are imported
// (their registration functions run) again on their next import.
void zelClearTypeRegistrations();

class VZelModuleRegistration
{
public:
    VZelModuleRegistration(const char *uri, void (*registrationFunction)());
    ~VZelModuleRegistration();
    VZelModuleRegistration(const VZelModuleRegistration &) = delete;
    VZelModuleRegistration &operator=(const VZelModuleRegistration &) = delete;

private:
    VString m_uri;
    void (*m_function)();
};
