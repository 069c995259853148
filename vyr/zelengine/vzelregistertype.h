#pragma once

// vZelRegisterType<T>(uri, major): registers the native type T of module
// `uri` from its reflection data. The module's generated registration
// function calls it once per type; include this header only there.
//
// What T's own class information says (entries of its base classes do not
// count):
//  - "ZEL.Element": "auto" registers T under its class name, "anonymous"
//    without a name (an extension, an attached type or a base), any other
//    text under that name; without the entry T is not registered;
//  - "ZEL.Creatable" = "false" (with "ZEL.UncreatableReason") and
//    "ZEL.Singleton" = "true": documents cannot create T; a singleton's one
//    instance is made with the default constructor;
//  - "ZEL.Attached", "ZEL.Extended", "ZEL.ExtensionIsNamespace",
//    "ZEL.AddedInVersion", "ZEL.RemovedInVersion" (major × 256 + minor).
// A type without a default constructor can never be created.

#include "vyr/core/vmetaobject.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include <type_traits>

namespace VZelPrivate {

// T's own class information entry `key`; null when T has none.
const char *ownClassInfo(const VMetaObject *metaObject, const char *key);
// Fills what the class information says; false when T is not registered.
bool describeType(const VMetaObject *metaObject, const char *uri, int major,
                  VZelTypeRegistration *type);

} // namespace VZelPrivate

template<class T> void vZelRegisterType(const char *uri, int major)
{
    VZelTypeRegistration type;
    if (!VZelPrivate::describeType(T::staticMetaObject(), uri, major, &type))
        return;
    if constexpr (std::is_base_of_v<VObject, T> && std::is_default_constructible_v<T>) {
        type.create = []() -> VObject * { return new T; };
    } else {
        type.creatable = false;
    }
    if constexpr (requires(VObject * object) { T::zelAttachedProperties(object); }) {
        using Attached = std::remove_pointer_t<decltype(T::zelAttachedProperties(
            static_cast<VObject *>(nullptr)))>;
        type.attachedProperties = [](VObject *object) -> VObject * {
            return T::zelAttachedProperties(object);
        };
        type.attachedType = Attached::staticMetaObject();
    }
    VZelTypeRegistry::registerType(type);
}
