/*
 * Converts values to the types that documents declare for their properties, and stores an object's
 * declared properties in one list where a property's position is its slot. Access by name goes
 * through indexOf; the slot variants check the slot with holds first and fall back on the name
 * when it does not match. setProperty converts a value to the declared kind before storing it,
 * while the declaring methods store theirs as given. Properties are appended or overwritten in
 * place, never removed or reordered, which keeps slots and the name index valid.
 */
#include "vyr/zelengine/vzelobject.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vfont.h"

#include <cmath>
#include <memory>

using namespace Vyr::StringLiterals;

namespace {

// The ids of the types a conversion tells apart, read once: comparing two
// types by id is what their equality does.
struct ConvertedTypes
{
    int doubleId = VMetaType::fromType<double>().id();
    int intId = VMetaType::fromType<int>().id();
    int floatId = VMetaType::fromType<float>().id();
    int longLongId = VMetaType::fromType<long long>().id();
    int boolId = VMetaType::fromType<bool>().id();
    int stringId = VMetaType::fromType<VString>().id();
    int urlId = VMetaType::fromType<VUrl>().id();
    int fontId = VMetaType::fromType<VFont>().id();
    int objectId = VMetaType::fromType<VObject *>().id();
    int nullId = VMetaType::fromType<std::nullptr_t>().id();
};

const ConvertedTypes &convertedTypes()
{
    // Function-local, so the ids are read at the first conversion and only once, even when two
    // threads get here together.
    static const ConvertedTypes types;
    return types;
}

} // namespace

VZelPropertyKind vZelPropertyKind(const VString &typeName)
{
    struct Named
    {
        VStringView name;
        VZelPropertyKind kind;
    };
    static constexpr Named kinds[] = {
        {u"var", VZelPropertyKind::Var},       {u"variant", VZelPropertyKind::Var},
        {u"int", VZelPropertyKind::Int},       {u"real", VZelPropertyKind::Real},
        {u"double", VZelPropertyKind::Real},   {u"bool", VZelPropertyKind::Bool},
        {u"string", VZelPropertyKind::String}, {u"url", VZelPropertyKind::Url},
        {u"font", VZelPropertyKind::Font}};
    const VStringView name(typeName);
    for (const Named &named : kinds) {
        if (named.name == name)
            return named.kind;
    }
    // Every name outside the table counts as an object type, a misspelt one included; the match is
    // case-sensitive.
    return VZelPropertyKind::Object;
}

bool vZelConvertToPropertyType(const VString &typeName, const VVariant &value, VVariant *result)
{
    return vZelConvertToPropertyKind(vZelPropertyKind(typeName), value, result);
}

// On refusal this returns false and leaves *result untouched, so a caller can tell a refused value
// from a converted one. `result` must not be null.
bool vZelConvertToPropertyKind(VZelPropertyKind kind, const VVariant &value, VVariant *result)
{
    const ConvertedTypes &types = convertedTypes();
    // An invalid type has the id of no registered type.
    const int type = value.metaType().isValid() ? value.metaType().id() : -1;
    // A bool is not counted as a number, so true is refused for int and real properties, although
    // a number is accepted for a bool one.
    const bool isNumber = type == types.doubleId || type == types.intId || type == types.floatId ||
                          type == types.longLongId;
    const bool isBool = type == types.boolId;
    const bool isString = type == types.stringId;
    switch (kind) {
    case VZelPropertyKind::Var:
        *result = value;
        return true;
    case VZelPropertyKind::Int: {
        const double number = isNumber ? value.toDouble() : 0;
        // The range test must come before the cast, because casting a double that int cannot hold
        // is undefined. Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3.
        if (!isNumber || !std::isfinite(number) || std::fabs(number) >= 2147483648.0)
            return false;
        *result = VVariant(int(std::trunc(number)));
        return true;
    }
    case VZelPropertyKind::Real:
        if (!isNumber)
            return false;
        *result = VVariant(value.toDouble());
        return true;
    case VZelPropertyKind::Bool:
        if (isBool) {
            *result = value;
        } else if (isNumber) {
            // Zero and NaN become false, any other number true. NaN needs its own test because it
            // compares unequal to 0.
            const double number = value.toDouble();
            *result = VVariant(number != 0 && !std::isnan(number));
        } else {
            // Strings are not parsed: "true" is refused here, as "5" is for an int property.
            return false;
        }
        return true;
    case VZelPropertyKind::String:
        if (isString)
            *result = value;
        else if (isNumber || isBool)
            *result = VVariant(value.toString());
        else
            return false;
        return true;
    case VZelPropertyKind::Url:
        if (type == types.urlId)
            *result = value;
        else if (isString)
            *result = VVariant::fromValue(VUrl(value.toString()));
        else
            return false;
        return true;
    case VZelPropertyKind::Font:
        if (type != types.fontId)
            return false;
        *result = value;
        return true;
    // A plain null is turned into a null VObject pointer, so a converted object value has one type
    // whether or not it points to something.
    case VZelPropertyKind::Object:
        // An object or null.
        if (type == types.objectId || type == types.nullId) {
            *result = type == types.objectId ? value
                                             : VVariant::fromValue(static_cast<VObject *>(nullptr));
            return true;
        }
        return false;
    }
    return false;
}

VZelObject::VZelObject(VObject *parent) : VObject(parent) {}

VZelObject::~VZelObject() = default;

namespace {

// Objects with more declared properties than this look names up by hash.
constexpr vsizetype SearchedProperties = 8;

} // namespace

namespace {

// A copy of `value` in place of `*target`: what assignment does, without
// the temporary and the exchange that VVariant's copy assignment makes.
void replaceValue(VVariant *target, const VVariant &value)
{
    // Without this test, replacing a value by itself would destroy it before it is copied. For the
    // same reason `value` must not be stored inside what *target owns.
    if (target == &value)
        return;
    std::destroy_at(target);
    std::construct_at(target, value);
}

} // namespace

vsizetype VZelObject::indexOf(const VString &name) const
{
    const auto size = vsizetype(m_properties.size());
    // Up to 8 properties are searched one by one. From the ninth on, the first lookup builds the
    // hash, and append keeps it complete afterwards.
    if (size > SearchedProperties) {
        if (!m_indexed) {
            m_indexOf.reserve(size);
            for (vsizetype i = 0; i < size; ++i)
                m_indexOf.insert(m_properties[size_t(i)].name, i);
            m_indexed = true;
        }
        const auto found = m_indexOf.constFind(name);
        return found != m_indexOf.cend() ? found.value() : -1;
    }
    for (vsizetype i = 0; i < size; ++i) {
        if (m_properties[size_t(i)].name == name)
            return i;
    }
    return -1;
}

bool VZelObject::holds(vsizetype slot, const VString &name) const
{
    // Slots come from the caller and may not fit this object, so a negative or too large one is
    // answered with false instead of being read.
    if (slot < 0 || slot >= vsizetype(m_properties.size()))
        return false;
    const VString &held = m_properties[size_t(slot)].name;
    // The engine shares one text per name: the same text is the same name.
    return (held.constData() == name.constData() && held.size() == name.size()) || held == name;
}

VVariant VZelObject::property(const char *name) const
{
    const VString key = VString::fromUtf8(name);
    const vsizetype index = indexOf(key);
    if (index >= 0)
        return m_properties[size_t(index)].value;
    // Reached only when no declared property has the name, so a declared "objectName" hides the
    // built-in one. An unknown name gives an invalid variant.
    if (key == u"objectName"_s)
        return VVariant(objectName());
    return VVariant();
}

bool VZelObject::setProperty(const char *name, const VVariant &value)
{
    return setProperty(VString::fromUtf8(name), value);
}

bool VZelObject::setProperty(const VString &name, const VVariant &value)
{
    const vsizetype index = indexOf(name);
    if (index >= 0) {
        Property &property = m_properties[size_t(index)];
        VVariant converted;
        // The conversion goes to a local first, so a refused value leaves the property as it was.
        if (!vZelConvertToPropertyKind(property.kind, value, &converted))
            return false;
        property.value = std::move(converted);
        return true;
    }
    // The built-in name takes a string and nothing else; a number, which a declared string
    // property would turn into text, is refused.
    if (name == u"objectName"_s && value.metaType() == VMetaType::fromType<VString>()) {
        setObjectName(value.toString());
        return true;
    }
    return false;
}

bool VZelObject::setPropertyAt(vsizetype slot, const VString &name, VZelPropertyKind kind,
                               const VVariant &value)
{
    // `kind` tells what `value` was converted to beforehand. It can differ from the property's own
    // kind when the slot was redeclared: an Int 5 meant for what is now a Real property is
    // converted again, to 5.0.
    if (!holds(slot, name))
        return setProperty(name, value);
    Property &property = m_properties[size_t(slot)];
    if (property.kind == kind) {
        // Converted to this kind already: a second conversion gives it back.
        replaceValue(&property.value, value);
        return true;
    }
    VVariant converted;
    if (!vZelConvertToPropertyKind(property.kind, value, &converted))
        return false;
    property.value = std::move(converted);
    return true;
}

bool VZelObject::hasDeclaredProperty(const VString &name) const
{
    return indexOf(name) >= 0;
}

VStringList VZelObject::declaredPropertyNames() const
{
    VStringList names;
    names.reserve(vsizetype(m_properties.size()));
    for (const Property &property : m_properties)
        names.append(property.name);
    return names;
}

VString VZelObject::declaredPropertyType(const VString &name) const
{
    const vsizetype index = indexOf(name);
    return index >= 0 ? m_properties[size_t(index)].typeName : VString();
}

void VZelObject::reserveProperties(vsizetype count)
{
    // `count` is what will be added, not the total: with 3 properties held and a count of 4, room
    // is made for 7.
    m_properties.reserve(m_properties.size() + size_t(count));
}

void VZelObject::append(const VString &name, const VString &typeName, VZelPropertyKind kind,
                        const VVariant &value)
{
    // Taken before the append, when the size is still the index the new property will get.
    const auto slot = vsizetype(m_properties.size());
    m_properties.emplace_back(name, typeName, value, kind);
    if (m_indexed)
        m_indexOf.insert(name, slot);
}

void VZelObject::declareProperty(const VString &name, const VString &typeName,
                                 const VVariant &value)
{
    const vsizetype index = indexOf(name);
    const VZelPropertyKind kind = vZelPropertyKind(typeName);
    if (index >= 0) {
        // A derived document's declaration shadows its base's.
        Property &property = m_properties[size_t(index)];
        // The slot and name stay the same, so the name index needs no update; the old value is
        // dropped with the old type.
        property.typeName = typeName;
        property.kind = kind;
        property.value = value;
        return;
    }
    append(name, typeName, kind, value);
}

void VZelObject::declarePropertyAt(vsizetype slot, const VString &name, const VString &typeName,
                                   VZelPropertyKind kind, const VVariant &value)
{
    // A slot equal to the size means the next free place: with 3 properties, slot 3 appends and
    // slot 1 overwrites if it holds this name. Without an index no search is made, so the caller
    // must pass a name not yet declared. Whatever fits neither case is settled by name below.
    if (slot == vsizetype(m_properties.size())) {
        // A new name is nowhere before its slot: an index made meanwhile
        // would know it otherwise.
        if (!m_indexed || !m_indexOf.contains(name)) {
            append(name, typeName, kind, value);
            return;
        }
    } else if (holds(slot, name)) {
        Property &property = m_properties[size_t(slot)];
        property.typeName = typeName;
        property.kind = kind;
        replaceValue(&property.value, value);
        return;
    }
    declareProperty(name, typeName, value);
}
