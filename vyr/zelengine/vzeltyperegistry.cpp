/*
 * Keeps one process-wide table of modules and of the types, versions and type names they register,
 * all behind a single mutex. Module functions are stored first. importModule() then runs a
 * module's function, which calls back into the register functions to fill the lists that the
 * lookups read. Lookups that return lists hand out copies taken under the lock, so callers can
 * walk them while other threads register more.
 */
#include "vyr/zelengine/vzeltyperegistry.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vmetaobject.h"

#include <mutex>

namespace {

struct ModuleEntry
{
    void (*function)() = nullptr;
    // Set just before the function is called, so it means the import has begun, not that it has
    // finished.
    bool imported = false;
};

struct Registry
{
    std::mutex mutex;
    VHash<VString, ModuleEntry> modules;
    // Order matters: typeForName() searches from the end, so a later registration wins.
    VList<VZelTypeRegistration> types;
    VHash<VString, VList<int>> versions;
    VHash<VString, VStringList> typeNames;
};

// Made on first use: module registrations run before main(), in any order
// of the program's files.
Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

bool VZelTypeRegistry::registerModuleFunction(const VString &uri, void (*registrationFunction)())
{
    if (uri.isEmpty() || !registrationFunction)
        return false;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.modules.constFind(uri);
    // The first function registered for a URI keeps it. Repeating the same pair succeeds and
    // resets the imported mark, so the next import runs the function again.
    if (found != r.modules.cend() && found.value().function != registrationFunction)
        return false;
    r.modules.insert(uri, ModuleEntry{registrationFunction, false});
    return true;
}

void VZelTypeRegistry::unregisterModuleFunction(const VString &uri, void (*registrationFunction)())
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.modules.constFind(uri);
    // The function must match, so an object whose registration was refused cannot remove the entry
    // of the one that holds the URI. Types already registered stay.
    if (found != r.modules.cend() && found.value().function == registrationFunction)
        r.modules.remove(uri);
}

bool VZelTypeRegistry::isModuleKnown(const VString &uri)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.modules.contains(uri);
}

bool VZelTypeRegistry::importModule(const VString &uri)
{
    Registry &r = registry();
    void (*function)() = nullptr;
    {
        std::lock_guard lock(r.mutex);
        auto found = r.modules.find(uri);
        if (found == r.modules.end())
            return false;
        if (found.value().imported)
            return true;
        // Marked first: a registration that imports its own module ends.
        found.value().imported = true;
        function = found.value().function;
    }
    // Called after the lock's scope has closed: the function calls registerType() and the like,
    // which take the same non-recursive mutex and would otherwise deadlock.
    function();
    return true;
}

void VZelTypeRegistry::registerModuleVersion(const VString &uri, int major, int minor)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.versions[uri].append(vZelVersion(major, minor));
}

void VZelTypeRegistry::registerTypeName(const VString &uri, const VString &typeName)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.typeNames[uri].append(typeName);
}

VStringList VZelTypeRegistry::typeNames(const VString &uri)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.typeNames.value(uri);
}

void VZelTypeRegistry::registerType(const VZelTypeRegistration &type)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.types.append(type);
}

VList<VZelTypeRegistration> VZelTypeRegistry::types()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.types;
}

VList<VZelTypeRegistration> VZelTypeRegistry::types(const VString &uri)
{
    VList<VZelTypeRegistration> result;
    // types() locks and copies, so the filtering runs without the lock.
    for (const VZelTypeRegistration &type : types()) {
        if (type.module == uri)
            result.append(type);
    }
    return result;
}

VList<int> VZelTypeRegistry::moduleVersions(const VString &uri)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.versions.value(uri);
}

const VMetaObject *VZelTypeRegistry::typeForName(const VString &uri, const VString &name, int major)
{
    if (name.isEmpty())
        return nullptr;
    const VList<VZelTypeRegistration> all = types(uri);
    for (vsizetype i = all.size(); i-- > 0;) {
        const VZelTypeRegistration &type = all.at(i);
        if (type.elementName != name)
            continue;
        // VZelNoVersion on either side matches any major.
        if (type.majorVersion != VZelNoVersion && major != VZelNoVersion &&
            type.majorVersion != major)
            continue;
        const int asked = vZelVersion(major, 0);
        // Only majors are compared here: for major 2, a type added in 527 (2.15) is found, since
        // 527 >> 8 is 2, while one added in 768 (3.0) is skipped.
        if (major != VZelNoVersion && type.addedInVersion >= 0 &&
            (type.addedInVersion >> 8) > major)
            continue;
        // Removal is checked against minor 0: for major 2, asked is 512, so a type removed in 512
        // is hidden but one removed in 527 is still found.
        if (major != VZelNoVersion && type.removedInVersion >= 0 && type.removedInVersion <= asked)
            continue;
        return type.metaObject;
    }
    return nullptr;
}

void zelClearTypeRegistrations()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.types.clear();
    r.versions.clear();
    r.typeNames.clear();
    // The module functions are kept, since static registration objects are constructed only once
    // and would not add them again.
    for (auto it = r.modules.begin(); it != r.modules.end(); ++it)
        it.value().imported = false;
}

VZelModuleRegistration::VZelModuleRegistration(const char *uri, void (*registrationFunction)())
    : m_uri(VString::fromUtf8(uri)), m_function(registrationFunction)
{
    VZelTypeRegistry::registerModuleFunction(m_uri, m_function);
}

VZelModuleRegistration::~VZelModuleRegistration()
{
    VZelTypeRegistry::unregisterModuleFunction(m_uri, m_function);
}
