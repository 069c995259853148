#include "vyr/zelengine/vzelobject.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vfont.h"

#include <cmath>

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
    static const ConvertedTypes types;
    return types;
}

} // namespace

bool vZelConvertToPropertyType(const VString &typeName, const VVariant &value, VVariant *result)
{
    const ConvertedTypes &types = convertedTypes();
    // An invalid type has the id of no registered type.
    const int type = value.metaType().isValid() ? value.metaType().id() : -1;
    const bool isNumber = type == types.doubleId || type == types.intId || type == types.floatId ||
                          type == types.longLongId;
    const double number = isNumber ? value.toDouble() : 0;
    const bool isBool = type == types.boolId;
    const bool isString = type == types.stringId;
    if (typeName == u"var"_s || typeName == u"variant"_s) {
        *result = value;
        return true;
    }
    if (typeName == u"int"_s) {
        if (!isNumber || !std::isfinite(number) || std::fabs(number) >= 2147483648.0)
            return false;
        *result = VVariant(int(std::trunc(number)));
        return true;
    }
    if (typeName == u"real"_s || typeName == u"double"_s) {
        if (!isNumber)
            return false;
        *result = VVariant(number);
        return true;
    }
    if (typeName == u"bool"_s) {
        if (isBool)
            *result = value;
        else if (isNumber)
            *result = VVariant(number != 0 && !std::isnan(number));
        else
            return false;
        return true;
    }
    if (typeName == u"string"_s) {
        if (isString)
            *result = value;
        else if (isNumber || isBool)
            *result = VVariant(value.toString());
        else
            return false;
        return true;
    }
    if (typeName == u"url"_s) {
        if (type == types.urlId)
            *result = value;
        else if (isString)
            *result = VVariant::fromValue(VUrl(value.toString()));
        else
            return false;
        return true;
    }
    if (typeName == u"font"_s) {
        if (type != types.fontId)
            return false;
        *result = value;
        return true;
    }
    // An object type: an object or null.
    if (type == types.objectId || type == types.nullId) {
        *result =
            type == types.objectId ? value : VVariant::fromValue(static_cast<VObject *>(nullptr));
        return true;
    }
    return false;
}

VZelObject::VZelObject(VObject *parent) : VObject(parent) {}

VZelObject::~VZelObject() = default;

namespace {

// Objects with more declared properties than this look names up by hash.
constexpr vsizetype SearchedProperties = 8;

} // namespace

vsizetype VZelObject::indexOf(const VString &name) const
{
    if (m_properties.size() > SearchedProperties) {
        const auto found = m_indexOf.constFind(name);
        return found != m_indexOf.cend() ? found.value() : -1;
    }
    for (vsizetype i = 0; i < m_properties.size(); ++i) {
        if (m_properties.at(i).name == name)
            return i;
    }
    return -1;
}

VVariant VZelObject::property(const char *name) const
{
    const VString key = VString::fromUtf8(name);
    const vsizetype index = indexOf(key);
    if (index >= 0)
        return m_properties.at(index).value;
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
        Property &property = m_properties[index];
        VVariant converted;
        if (!vZelConvertToPropertyType(property.typeName, value, &converted))
            return false;
        property.value = converted;
        return true;
    }
    if (name == u"objectName"_s && value.metaType() == VMetaType::fromType<VString>()) {
        setObjectName(value.toString());
        return true;
    }
    return false;
}

bool VZelObject::hasDeclaredProperty(const VString &name) const
{
    return indexOf(name) >= 0;
}

VStringList VZelObject::declaredPropertyNames() const
{
    VStringList names;
    for (const Property &property : m_properties)
        names.append(property.name);
    return names;
}

VString VZelObject::declaredPropertyType(const VString &name) const
{
    const vsizetype index = indexOf(name);
    return index >= 0 ? m_properties.at(index).typeName : VString();
}

void VZelObject::reserveProperties(vsizetype count)
{
    const vsizetype total = m_properties.size() + count;
    m_properties.reserve(total);
    if (total > SearchedProperties)
        m_indexOf.reserve(total);
}

void VZelObject::declareProperty(const VString &name, const VString &typeName,
                                 const VVariant &value)
{
    if (m_properties.size() > SearchedProperties) {
        // One look-up: a name not declared before gets its slot here.
        const vsizetype before = m_indexOf.size();
        vsizetype &slot = m_indexOf[name];
        if (m_indexOf.size() == before) {
            // A derived document's declaration shadows its base's.
            Property &property = m_properties[slot];
            property.typeName = typeName;
            property.value = value;
            return;
        }
        slot = m_properties.size();
        m_properties.append({name, typeName, value});
        return;
    }
    const vsizetype index = indexOf(name);
    if (index >= 0) {
        // A derived document's declaration shadows its base's.
        Property &property = m_properties[index];
        property.typeName = typeName;
        property.value = value;
        return;
    }
    m_properties.append({name, typeName, value});
    if (m_properties.size() == SearchedProperties + 1) {
        for (vsizetype i = 0; i < m_properties.size(); ++i)
            m_indexOf.insert(m_properties.at(i).name, i);
    }
}
