/*
 * Reads a type's class information into a registration record. describeType() takes its entries
 * through ownClassInfo(), which passes over what base classes declare, and returns false before
 * writing to the record when there is no ZEL.Element entry. vZelRegisterType() then adds the
 * create function, or clears creatable for a type it cannot construct.
 */
#include "vyr/zelengine/vzelregistertype.h"

#include <cstring>
#include <string_view>

namespace VZelPrivate {

const char *ownClassInfo(const VMetaObject *metaObject, const char *key)
{
    if (!metaObject || !key)
        return nullptr;
    const int inherited = metaObject->superClass() ? metaObject->superClass()->classInfoCount() : 0;
    // Inherited entries come first in the index range: with three in the base and five in total,
    // only 4 and 3 are looked at. Going backwards lets the last of two equal keys win.
    for (int i = metaObject->classInfoCount() - 1; i >= inherited; --i) {
        if (std::strcmp(metaObject->classInfoName(i), key) == 0)
            return metaObject->classInfoValue(i);
    }
    return nullptr;
}

namespace {

bool isTrue(const char *value)
{
    return value && std::string_view(value) == "true";
}

// Gives -1 alike for an absent entry, for text that is not a number and for a negative number.
int versionNumber(const char *value)
{
    if (!value)
        return -1;
    bool ok = false;
    const int number = VString::fromUtf8(value).toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

VString unqualified(const char *className)
{
    const std::string_view name(className);
    const size_t colons = name.rfind("::");
    return VString::fromUtf8(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

} // namespace

bool describeType(const VMetaObject *metaObject, const char *uri, int major,
                  VZelTypeRegistration *type)
{
    const char *element = ownClassInfo(metaObject, "ZEL.Element");
    if (!element)
        return false;
    type->module = VString::fromUtf8(uri);
    type->metaObject = metaObject;
    type->majorVersion = major;
    type->minorVersion = VZelNoVersion;
    const std::string_view elementName(element);
    if (elementName == "auto")
        type->elementName = unqualified(metaObject->className());
    else if (elementName != "anonymous")
        type->elementName = VString::fromUtf8(element);
    const char *creatable = ownClassInfo(metaObject, "ZEL.Creatable");
    type->singleton = isTrue(ownClassInfo(metaObject, "ZEL.Singleton"));
    // A singleton is not creatable whatever ZEL.Creatable says. Otherwise only the exact text
    // "false" turns creation off; an absent entry leaves it on.
    type->creatable = !type->singleton && !(creatable && std::string_view(creatable) == "false");
    if (const char *reason = ownClassInfo(metaObject, "ZEL.UncreatableReason"))
        type->noCreationReason = VString::fromUtf8(reason);
    if (const char *extended = ownClassInfo(metaObject, "ZEL.Extended"))
        type->extensionName = VString::fromUtf8(extended);
    type->extensionIsNamespace = isTrue(ownClassInfo(metaObject, "ZEL.ExtensionIsNamespace"));
    type->addedInVersion = versionNumber(ownClassInfo(metaObject, "ZEL.AddedInVersion"));
    type->removedInVersion = versionNumber(ownClassInfo(metaObject, "ZEL.RemovedInVersion"));
    return true;
}

} // namespace VZelPrivate
