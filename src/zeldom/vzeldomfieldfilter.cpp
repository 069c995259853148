#include "zeldom/vzeldomfieldfilter.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringlist.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

// The hash of a field name in the tables: FNV-1a over its UTF-16 units
// (field names are short, and the general hash costs more than the rest of
// a decision).
size_t nameHash(VStringView name)
{
    std::uint64_t h = 14695981039346656037ull;
    const char16_t *units = name.utf16();
    for (vsizetype i = 0; i < name.size(); ++i) {
        h ^= std::uint64_t(units[i]);
        h *= 1099511628211ull;
    }
    return size_t(h ^ (h >> 32));
}

} // namespace

// The tables the decisions read: per element kind whether a rule names it
// and whether one removes its whole type; per field name that a rule names,
// what the rules say of it for every type and for each kind. Field names are
// found through an open-addressed hash table of indexes into `fields`.
struct FieldFilter::Tables
{
    struct KindRules
    {
        bool named = false;
        bool removesAll = false;
    };
    enum KindFlag : unsigned char { Removed = 1, Added = 2 };
    struct FieldRules
    {
        VString name;
        size_t hash = 0;
        // Named by a rule for every type (the name is not empty).
        bool forEveryType = false;
        // "-field": removed for every type.
        bool removedForEveryType = false;
        // Per kind: Removed for "-Type:field", Added for "+Type:field".
        std::vector<unsigned char> byKind;

        bool has(DomType k, KindFlag flag) const
        {
            const auto i = size_t(k);
            return i < byKind.size() && (byKind[i] & flag) != 0;
        }
    };

    std::vector<KindRules> kinds;
    std::vector<FieldRules> fields;
    std::vector<int> slots; // -1 for a free slot; the size is a power of two
    // The answer where no rule applies: false only under "-" alone.
    bool visitsByDefault = true;

    KindRules kind(DomType k) const
    {
        const auto i = size_t(k);
        return i < kinds.size() ? kinds[i] : KindRules();
    }

    const FieldRules *find(VStringView name) const
    {
        if (slots.empty())
            return nullptr;
        const size_t h = nameHash(name);
        const size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const int at = slots[i];
            if (at < 0)
                return nullptr;
            const FieldRules &f = fields[size_t(at)];
            if (f.hash == h && VStringView(f.name) == name)
                return &f;
        }
    }

    FieldRules &entry(const VString &name, size_t kindCount)
    {
        for (FieldRules &f : fields) {
            if (f.name == name)
                return f;
        }
        FieldRules &f = fields.emplace_back();
        f.name = name;
        f.hash = nameHash(name);
        f.byKind.assign(kindCount, 0);
        return f;
    }

    void buildSlots()
    {
        size_t size = 8;
        while (size < 2 * fields.size())
            size *= 2;
        slots.assign(size, -1);
        for (size_t at = 0; at < fields.size(); ++at) {
            size_t i = fields[at].hash & (size - 1);
            while (slots[i] >= 0)
                i = (i + 1) & (size - 1);
            slots[i] = int(at);
        }
    }
};

namespace {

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

// One more than the largest value of an element kind.
size_t kindCount()
{
    static const size_t count = [] {
        size_t n = 0;
        const VMap<DomType, VString> names = domTypeToStringMap();
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            n = std::max(n, size_t(it.key()) + 1);
        return n;
    }();
    return count;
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
    static const Tables none;
    const Tables &t = m_tables ? *m_tables : none;
    const Tables::KindRules item = t.kind(itemKind);
    const PathEls::Field *field = c.asField();
    if (!field)
        return !(item.named && item.removesAll);
    const Tables::KindRules sub = t.kind(subItemKind);
    const Tables::FieldRules *rules = t.find(field->fieldName);
    if (!item.named && !sub.named && !(rules && rules->forEveryType))
        return t.visitsByDefault;
    if (!rules)
        return !(item.removesAll || sub.removesAll);
    if (rules->has(itemKind, Tables::Removed))
        return false;
    if (item.removesAll || rules->removedForEveryType || sub.removesAll)
        return rules->has(itemKind, Tables::Added);
    return true;
}

bool FieldFilter::dropsAnySubItem(DomType itemKind, const PathEls::PathComponent &c) const
{
    // The branches of the decision above that do not look at the sub-item.
    static const Tables none;
    const Tables &t = m_tables ? *m_tables : none;
    const Tables::KindRules item = t.kind(itemKind);
    const PathEls::Field *field = c.asField();
    if (!field)
        return item.named && item.removesAll;
    const Tables::FieldRules *rules = t.find(field->fieldName);
    if (!item.named && !(rules && rules->forEveryType))
        return false;
    if (!rules)
        return item.removesAll;
    if (rules->has(itemKind, Tables::Removed))
        return true;
    if (item.removesAll || rules->removedForEveryType)
        return !rules->has(itemKind, Tables::Added);
    return false;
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
    // Filters without rules (made for many single walks) share one table.
    if (m_fieldsToAdd.isEmpty() && m_fieldsToRemove.isEmpty()) {
        static const std::shared_ptr<const Tables> none = std::make_shared<const Tables>();
        m_tables = none;
        return;
    }
    VSet<VString> types;
    for (const VMultiMap<VString, VString> *map : {&m_fieldsToAdd, &m_fieldsToRemove}) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            types.insert(it.key());
    }
    const size_t kinds = kindCount();
    auto t = std::make_shared<Tables>();
    t->kinds.assign(kinds, Tables::KindRules());
    for (const VString &type : types) {
        if (type.isEmpty())
            continue;
        bool ok = false;
        const DomType k = domTypeFromString(type, &ok);
        if (ok)
            t->kinds[size_t(k)].named = true;
        else
            vCWarning(domLog).nospace() << "Filter on unknown type " << type << " will be ignored";
    }
    // A rule under a type that names no kind can never apply.
    const auto kindOf = [kinds](const VString &type) -> std::optional<size_t> {
        bool ok = false;
        const DomType k = domTypeFromString(type, &ok);
        if (!ok || size_t(k) >= kinds)
            return std::nullopt;
        return size_t(k);
    };
    for (auto it = m_fieldsToRemove.constBegin(); it != m_fieldsToRemove.constEnd(); ++it) {
        if (it.key().isEmpty()) {
            Tables::FieldRules &f = t->entry(it.value(), kinds);
            f.removedForEveryType = true;
            f.forEveryType = f.forEveryType || !it.value().isEmpty();
            if (it.value().isEmpty())
                t->visitsByDefault = false;
        } else if (const std::optional<size_t> k = kindOf(it.key())) {
            if (it.value().isEmpty())
                t->kinds[*k].removesAll = true;
            t->entry(it.value(), kinds).byKind[*k] |= Tables::Removed;
        }
    }
    for (auto it = m_fieldsToAdd.constBegin(); it != m_fieldsToAdd.constEnd(); ++it) {
        if (it.key().isEmpty()) {
            // An addition is looked up under the item's type, which is never
            // the empty name: for every type it only names the field.
            Tables::FieldRules &f = t->entry(it.value(), kinds);
            f.forEveryType = f.forEveryType || !it.value().isEmpty();
        } else if (const std::optional<size_t> k = kindOf(it.key())) {
            t->entry(it.value(), kinds).byKind[*k] |= Tables::Added;
        }
    }
    t->buildSlots();
    m_tables = std::move(t);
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
