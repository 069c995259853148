#include "zeldom/vzeldomfieldfilter.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringlist.h"

#include <optional>

namespace VZelJS {
namespace Dom {

namespace {

size_t fieldHash(VStringView name)
{
    return vHash(name, 0);
}

// Inserts each (type, field) pair in the order given, so the newest entry of
// a type comes first.
VMultiMap<VString, VString>
rules(std::initializer_list<std::pair<const char16_t *, const char16_t *>> pairs)
{
    VMultiMap<VString, VString> map;
    for (const auto &p : pairs)
        map.insert(VString(p.first), VString(p.second));
    return map;
}

// What the rules that name the item's type with the field, the type alone
// or the field alone decide: false when the field is removed, the addition
// rules' word when a broader removal applies; nothing when none applies.
std::optional<bool> typeOrFieldRule(const VMultiMap<VString, VString> &toAdd,
                                    const VMultiMap<VString, VString> &toRemove,
                                    const VString &typeName, const VString &fieldName)
{
    if (toRemove.contains(typeName, fieldName))
        return false;
    if (toRemove.contains(typeName, VString()) || toRemove.contains(VString(), fieldName))
        return toAdd.contains(typeName, fieldName);
    return std::nullopt;
}

} // namespace

FieldFilter::FieldFilter(const VMultiMap<VString, VString> &fieldsToAdd,
                         const VMultiMap<VString, VString> &fieldsToRemove)
    : m_fieldsToAdd(fieldsToAdd), m_fieldsToRemove(fieldsToRemove)
{
    setFiltred();
}

bool FieldFilter::operator()(DomType itemKind, const PathEls::PathComponent &c,
                             DomType subItemKind) const
{
    const PathEls::Field *field = c.asField();
    if (!field) {
        return !(m_filtredTypes.contains(itemKind) &&
                 m_fieldsToRemove.contains(domTypeToString(itemKind), VString()));
    }
    const VStringView name = field->fieldName;
    if (!m_filtredTypes.contains(itemKind) && !m_filtredTypes.contains(subItemKind) &&
        !m_filtredFields.contains(fieldHash(name)))
        return m_filtredDefault;
    const VString typeName = domTypeToString(itemKind);
    const VString fieldName = name.toString();
    if (const std::optional<bool> decided =
            typeOrFieldRule(m_fieldsToAdd, m_fieldsToRemove, typeName, fieldName))
        return *decided;
    if (m_fieldsToRemove.contains(domTypeToString(subItemKind), VString()))
        return m_fieldsToAdd.contains(typeName, fieldName);
    return true;
}

bool FieldFilter::dropsAnySubItem(DomType itemKind, const PathEls::PathComponent &c) const
{
    // The branches of the decision above that do not look at the sub-item.
    const PathEls::Field *field = c.asField();
    if (!field) {
        return m_filtredTypes.contains(itemKind) &&
               m_fieldsToRemove.contains(domTypeToString(itemKind), VString());
    }
    const VStringView name = field->fieldName;
    if (!m_filtredTypes.contains(itemKind) && !m_filtredFields.contains(fieldHash(name)))
        return false;
    const std::optional<bool> decided = typeOrFieldRule(m_fieldsToAdd, m_fieldsToRemove,
                                                        domTypeToString(itemKind), name.toString());
    return decided && !*decided;
}

bool FieldFilter::operator()(DomType itemKind, const Path &p, DomType subItemKind) const
{
    return (*this)(itemKind, p.component(0), subItemKind);
}

bool FieldFilter::operator()(const DomItem &item, const PathEls::PathComponent &c,
                             const DomItem &subItem) const
{
    return (*this)(item.internalKind(), c, subItem.internalKind());
}

bool FieldFilter::operator()(const DomItem &item, const Path &p, const DomItem &subItem) const
{
    return (*this)(item.internalKind(), p.component(0), subItem.internalKind());
}

bool FieldFilter::addFilter(VStringView fFields)
{
    static const VRegularExpression fieldRe(VRegularExpression::anchoredPattern(
        u"(?<op>[-+])?(?:(?<type>[a-zA-Z0-9_]*):)?(?<field>[a-zA-Z0-9_]*)"));
    for (VStringView part : fFields.split(VChar(u','))) {
        const VRegularExpressionMatch m = fieldRe.match(part);
        if (!m.hasMatch()) {
            vCWarning(domLog) << "could not extract filter from" << part;
            return false;
        }
        const VString op = m.captured(u"op");
        VString type = m.captured(u"type");
        VString field = m.captured(u"field");
        // An absent type or field is the empty name (not a null string), so
        // map lookups and the output of describeFieldsFilter agree.
        if (type.isNull())
            type = VString(u"");
        if (field.isNull())
            field = VString(u"");
        if (op == u"+") {
            m_fieldsToRemove.remove(type, field);
            m_fieldsToAdd.insert(type, field);
        } else {
            m_fieldsToRemove.insert(type, field);
            m_fieldsToAdd.remove(type, field);
        }
    }
    return true;
}

void FieldFilter::setFiltred()
{
    VSet<VString> types;
    VSet<VString> fields;
    for (const VMultiMap<VString, VString> *map : {&m_fieldsToAdd, &m_fieldsToRemove}) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            types.insert(it.key());
            if (it.key().isEmpty())
                fields.insert(it.value());
        }
    }
    m_filtredDefault = !m_fieldsToRemove.contains(VString(), VString());
    m_filtredFields.clear();
    for (const VString &f : fields) {
        if (!f.isEmpty())
            m_filtredFields.insert(fieldHash(f));
    }
    m_filtredTypes.clear();
    for (const VString &t : types) {
        if (t.isEmpty())
            continue;
        bool ok = false;
        const DomType k = domTypeFromString(t, &ok);
        if (ok)
            m_filtredTypes.insert(k);
        else
            vCWarning(domLog).nospace() << "Filter on unknown type " << t << " will be ignored";
    }
}

VString FieldFilter::describeFieldsFilter() const
{
    VStringList parts;
    for (auto it = m_fieldsToRemove.constBegin(); it != m_fieldsToRemove.constEnd(); ++it)
        parts.append(VString(u"-%1:%2").arg(it.key(), it.value()));
    for (auto it = m_fieldsToAdd.constBegin(); it != m_fieldsToAdd.constEnd(); ++it)
        parts.append(VString(u"+%1:%2").arg(it.key(), it.value()));
    return parts.join(VChar(u','));
}

FieldFilter FieldFilter::noFilter()
{
    return FieldFilter();
}

FieldFilter FieldFilter::defaultFilter()
{
    return FieldFilter(rules({{u"ScriptExpression", u"code"}}),
                       rules({{u"", u"code"},
                              {u"", u"postCode"},
                              {u"", u"preCode"},
                              {u"", u"importScope"},
                              {u"", u"fileLocationsTree"},
                              {u"", u"astComments"},
                              {u"", u"comments"},
                              {u"", u"exports"},
                              {u"", u"propertyInfos"},
                              {u"FileLocationsNode", u"parent"}}));
}

FieldFilter FieldFilter::noLocationFilter()
{
    return FieldFilter({}, rules({{u"", u"code"},
                                  {u"", u"propertyInfos"},
                                  {u"", u"fileLocationsTree"},
                                  {u"", u"location"},
                                  {u"ScriptExpression", u"localOffset"},
                                  {u"ScriptExpression", u"preCode"},
                                  {u"ScriptExpression", u"postCode"},
                                  {u"FileLocationsNode", u"parent"},
                                  {u"Reference", u"get"},
                                  {u"ZelComponent", u"ids"},
                                  {u"ZelObject", u"prototypes"}}));
}

FieldFilter FieldFilter::compareFilter()
{
    return FieldFilter({}, rules({{u"", u"propertyInfos"},
                                  {u"ScriptExpression", u"localOffset"},
                                  {u"FileLocationsInfo", u"regions"},
                                  {u"FileLocationsNode", u"parent"},
                                  {u"ZelComponent", u"ids"},
                                  {u"ZelObject", u"prototypes"},
                                  {u"Reference", u"get"}}));
}

FieldFilter FieldFilter::compareNoCommentsFilter()
{
    return FieldFilter({}, rules({{u"", u"propertyInfos"},
                                  {u"FileLocationsInfo", u"regions"},
                                  {u"Reference", u"get"},
                                  {u"ZelComponent", u"ids"},
                                  {u"ZelObject", u"prototypes"},
                                  {u"", u"code"},
                                  {u"ScriptExpression", u"localOffset"},
                                  {u"ScriptExpression", u"astRelocatableDump"},
                                  {u"FileLocationsNode", u"parent"},
                                  {u"", u"fileLocationsTree"},
                                  {u"", u"preCode"},
                                  {u"", u"postCode"},
                                  {u"", u"comments"},
                                  {u"", u"astComments"},
                                  {u"", u"location"}}));
}

} // namespace Dom
} // namespace VZelJS
