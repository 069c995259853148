/*
 * Turns the DOM's enumeration values into names and back, and sorts element kinds into groups. The
 * names come from the reflection tables: the first request for a map fills a function-local
 * static, and the kind lookups in both directions work from those maps. Region names skip the maps
 * and read the reflection table directly. The group predicates are fixed lists independent of the
 * tables, so a kind added to the enumeration belongs to no group until it is listed here.
 */
#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vhash.h"

namespace VZelJS {
namespace Dom {

namespace {

// Fills a value-to-name map from the enumeration's table in declaration order,
// so a later key with the same value replaces the earlier one.
template<class E> VMap<E, VString> nameMapOf()
{
    VMap<E, VString> map;
    const VMetaEnum *meta = vMetaEnumOf<E>();
    for (int i = 0; i < meta->keyCount(); ++i)
        map.insert(static_cast<E>(meta->value(i)), VString::fromLatin1(meta->key(i)));
    return map;
}

template<class E> VString nameOf(const VMap<E, VString> &map, E value)
{
    const auto it = map.constFind(value);
    if (it != map.constEnd())
        return it.value();
    // A value without a key still gives text: a DomKind of 9 becomes "9".
    return VString::number(static_cast<int>(value));
}

} // namespace

VMap<DomType, VString> domTypeToStringMap()
{
    static const VMap<DomType, VString> map = nameMapOf<DomType>();
    return map;
}

VMap<DomKind, VString> domKindToStringMap()
{
    static const VMap<DomKind, VString> map = nameMapOf<DomKind>();
    return map;
}

VMap<LookupType, VString> lookupTypeToStringMap()
{
    static const VMap<LookupType, VString> map = nameMapOf<LookupType>();
    return map;
}

VString domTypeToString(DomType k)
{
    // Keeps its own map, since the getter returns one by value and would otherwise be asked on
    // each call.
    static const VMap<DomType, VString> map = domTypeToStringMap();
    return nameOf(map, k);
}

VString domKindToString(DomKind k)
{
    static const VMap<DomKind, VString> map = domKindToStringMap();
    return nameOf(map, k);
}

DomType domTypeFromString(VStringView name, bool *ok)
{
    // Inverts the name map rather than the reflection table, so a key replaced there cannot be
    // found here: 50 is reached only through "ScriptBlockStatement".
    static const VHash<VString, DomType> reverse = [] {
        VHash<VString, DomType> r;
        const VMap<DomType, VString> names = domTypeToStringMap();
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            r.insert(it.value(), it.key());
        return r;
    }();
    const auto it = reverse.constFind(name.toString());
    const bool found = it != reverse.constEnd();
    if (ok)
        *ok = found;
    // Empty is also the result for the name "Empty"; only *ok tells that from a failed lookup.
    return found ? it.value() : DomType::Empty;
}

VLatin1StringView fileLocationRegionName(FileLocationRegion region)
{
    const char *key = vMetaEnumOf<FileLocationRegion>()->valueToKey(int(region));
    // valueToKey gives null for a value without a key, which must not reach the caller as a name.
    return key ? VLatin1StringView(key) : VLatin1StringView("");
}

int fileLocationRegionValue(VStringView name)
{
    const VMetaEnum *meta = vMetaEnumOf<FileLocationRegion>();
    for (int i = 0; i < meta->keyCount(); ++i) {
        if (name == VLatin1StringView(meta->key(i)))
            return meta->value(i);
    }
    // Region values start at 0, so -1 cannot be mistaken for one.
    return -1;
}

// Each kind listed here is also an owning kind below; keep the two lists in step.
bool domTypeIsExternalItem(DomType k)
{
    switch (k) {
    case DomType::ZelDirectory:
    case DomType::JsFile:
    case DomType::ZelFile:
    case DomType::ZeltypesFile:
    case DomType::GlobalScope:
        return true;
    default:
        return false;
    }
}

bool domTypeIsOwningItem(DomType k)
{
    switch (k) {
    case DomType::ExternalItemInfo:
    case DomType::ExternalItemPair:
    case DomType::ZelDirectory:
    case DomType::ZeldirFile:
    case DomType::JsFile:
    case DomType::ZelFile:
    case DomType::ZeltypesFile:
    case DomType::GlobalScope:
    case DomType::ModuleIndex:
    case DomType::ScriptExpression:
    case DomType::AstComments:
    case DomType::MockOwner:
    case DomType::LoadInfo:
    case DomType::FileLocationsNode:
    case DomType::DomEnvironment:
    case DomType::DomUniverse:
        return true;
    default:
        return false;
    }
}

bool domTypeIsTopItem(DomType k)
{
    return k == DomType::DomEnvironment || k == DomType::DomUniverse;
}

bool domTypeIsContainer(DomType k)
{
    return k == DomType::Map || k == DomType::List || k == DomType::ListP;
}

bool domTypeIsScope(DomType k)
{
    switch (k) {
    case DomType::ZelFile:
    case DomType::JsResource:
    case DomType::ZeltypesComponent:
    case DomType::ZelComponent:
    case DomType::GlobalComponent:
    case DomType::ImportScope:
    case DomType::ZelObject:
    case DomType::ScriptExpression:
    case DomType::MethodInfo:
        return true;
    default:
        return false;
    }
}

} // namespace Dom
} // namespace VZelJS
