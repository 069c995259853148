#include "zeldom/vzeldomdocumentcompare.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vcborvalue.h"

#include <vector>

namespace VZelJS {
namespace Dom {

// Everything of this file is in a namespace of its own: the library's unity
// batches compile it with other files.
namespace DocumentWalk {
namespace {

// What the walk takes for granted of the filter: each row is a step of the
// generic walk, from an item of `kind` through `field` (an index or key step
// for the list and map kinds) to a sub-item of `sub`, and whether the filter
// keeps it. Fields the walk does not read must be left out by the filter
// whatever they hold; fields it reads must be kept. A filter that decides one
// row otherwise is not the one this walk knows.
struct FilterRow
{
    DomType kind;
    const char16_t *field; // null for an index or key step
    DomType sub;
    bool kept;
};

constexpr DomType CD = DomType::ConstantData;

// clang-format off
const FilterRow filterRows[] = {
    {DomType::ZelFile, u"code", CD, false},
    {DomType::ZelFile, u"fileLocationsTree", DomType::FileLocationsNode, false},
    {DomType::ZelFile, u"comments", DomType::RegionComments, false},
    {DomType::ZelFile, u"astComments", DomType::AstComments, false},
    {DomType::ZelFile, u"components", DomType::Map, true},
    {DomType::Map, nullptr, DomType::ListP, true},
    {DomType::ListP, nullptr, DomType::ZelComponent, true},
    {DomType::ListP, nullptr, DomType::EnumDecl, true},
    {DomType::ListP, nullptr, DomType::Binding, true},
    {DomType::ListP, nullptr, DomType::PropertyDefinition, true},
    {DomType::ListP, nullptr, DomType::MethodInfo, true},
    {DomType::List, nullptr, DomType::ZelObject, true},
    {DomType::List, nullptr, DomType::MethodParameter, true},
    {DomType::List, nullptr, DomType::EnumItem, true},
    {DomType::List, nullptr, DomType::ZelComponent, true},
    {DomType::ZelComponent, u"comments", DomType::RegionComments, false},
    {DomType::ZelComponent, u"name", CD, true},
    {DomType::ZelComponent, u"enumerations", DomType::Map, true},
    {DomType::ZelComponent, u"objects", DomType::List, true},
    {DomType::ZelComponent, u"isSingleton", CD, true},
    {DomType::ZelComponent, u"isCreatable", CD, true},
    {DomType::ZelComponent, u"isComposite", CD, true},
    {DomType::ZelComponent, u"attachedTypeName", CD, true},
    {DomType::ZelComponent, u"attachedType", DomType::Reference, true},
    {DomType::ZelComponent, u"ids", DomType::Map, false},
    {DomType::ZelComponent, u"subComponents", DomType::List, true},
    {DomType::Reference, u"referredObjectPath", CD, true},
    {DomType::Reference, u"get", DomType::ZelObject, false},
    {DomType::ZelObject, u"comments", DomType::RegionComments, false},
    {DomType::ZelObject, u"idStr", CD, true},
    {DomType::ZelObject, u"name", CD, true},
    {DomType::ZelObject, u"prototypes", DomType::List, false},
    {DomType::ZelObject, u"nextScope", DomType::Reference, true},
    {DomType::ZelObject, u"propertyDefs", DomType::Map, true},
    {DomType::ZelObject, u"bindings", DomType::Map, true},
    {DomType::ZelObject, u"methods", DomType::Map, true},
    {DomType::ZelObject, u"children", DomType::List, true},
    {DomType::ZelObject, u"annotations", DomType::List, true},
    {DomType::ZelObject, u"propertyInfos", DomType::Map, false},
    {DomType::Binding, u"name", CD, true},
    {DomType::Binding, u"isSignalHandler", CD, true},
    {DomType::Binding, u"value", DomType::ZelObject, true},
    {DomType::Binding, u"value", DomType::ScriptExpression, true},
    {DomType::Binding, u"value", DomType::List, true},
    {DomType::Binding, u"bindingType", CD, true},
    {DomType::Binding, u"comments", DomType::RegionComments, false},
    {DomType::Binding, u"preCode", CD, false},
    {DomType::Binding, u"postCode", CD, false},
    {DomType::Binding, u"annotations", DomType::List, true},
    {DomType::ScriptExpression, u"code", CD, false},
    {DomType::ScriptExpression, u"preCode", CD, false},
    {DomType::ScriptExpression, u"postCode", CD, false},
    {DomType::ScriptExpression, u"localOffset", CD, false},
    {DomType::ScriptExpression, u"astRelocatableDump", CD, false},
    {DomType::ScriptExpression, u"expressionType", CD, true},
    {DomType::PropertyDefinition, u"name", CD, true},
    {DomType::PropertyDefinition, u"access", CD, true},
    {DomType::PropertyDefinition, u"typeName", CD, true},
    {DomType::PropertyDefinition, u"isReadonly", CD, true},
    {DomType::PropertyDefinition, u"isList", CD, true},
    {DomType::PropertyDefinition, u"comments", DomType::RegionComments, false},
    {DomType::PropertyDefinition, u"annotations", DomType::List, true},
    {DomType::PropertyDefinition, u"isPointer", CD, true},
    {DomType::PropertyDefinition, u"isFinal", CD, true},
    {DomType::PropertyDefinition, u"isDefaultMember", CD, true},
    {DomType::PropertyDefinition, u"isRequired", CD, true},
    {DomType::PropertyDefinition, u"read", CD, true},
    {DomType::PropertyDefinition, u"write", CD, true},
    {DomType::PropertyDefinition, u"bindable", CD, true},
    {DomType::PropertyDefinition, u"notify", CD, true},
    {DomType::MethodInfo, u"name", CD, true},
    {DomType::MethodInfo, u"access", CD, true},
    {DomType::MethodInfo, u"typeName", CD, true},
    {DomType::MethodInfo, u"isReadonly", CD, true},
    {DomType::MethodInfo, u"isList", CD, true},
    {DomType::MethodInfo, u"comments", DomType::RegionComments, false},
    {DomType::MethodInfo, u"annotations", DomType::List, true},
    {DomType::MethodInfo, u"parameters", DomType::List, true},
    {DomType::MethodInfo, u"methodType", CD, true},
    {DomType::MethodInfo, u"preCode", CD, false},
    {DomType::MethodInfo, u"postCode", CD, false},
    {DomType::MethodInfo, u"isConstructor", CD, true},
    {DomType::MethodInfo, u"isGenerator", CD, true},
    {DomType::MethodInfo, u"returnType", DomType::ScriptExpression, true},
    {DomType::MethodInfo, u"body", DomType::ScriptExpression, true},
    {DomType::MethodParameter, u"name", CD, true},
    {DomType::MethodParameter, u"typeName", CD, true},
    {DomType::MethodParameter, u"isPointer", CD, true},
    {DomType::MethodParameter, u"isReadonly", CD, true},
    {DomType::MethodParameter, u"isList", CD, true},
    {DomType::MethodParameter, u"defaultValue", DomType::ScriptExpression, true},
    {DomType::MethodParameter, u"value", DomType::ScriptExpression, true},
    {DomType::MethodParameter, u"preCode", CD, false},
    {DomType::MethodParameter, u"postCode", CD, false},
    {DomType::MethodParameter, u"annotations", DomType::List, true},
    {DomType::MethodParameter, u"comments", DomType::RegionComments, false},
    {DomType::EnumDecl, u"comments", DomType::RegionComments, false},
    {DomType::EnumDecl, u"name", CD, true},
    {DomType::EnumDecl, u"values", DomType::List, true},
    {DomType::EnumDecl, u"annotations", DomType::List, true},
    {DomType::EnumItem, u"name", CD, true},
    {DomType::EnumItem, u"value", CD, true},
    {DomType::EnumItem, u"comments", DomType::RegionComments, false},
};
// clang-format on

bool filterIsKnown(const FieldFilter &filter)
{
    for (const FilterRow &row : filterRows) {
        PathEls::PathComponent c;
        if (row.field)
            c = PathEls::Field(VStringView(row.field));
        else if (row.kind == DomType::Map)
            c = PathEls::Key(VString());
        else
            c = PathEls::Index(0);
        const bool dropped = filter.dropsAnySubItem(row.kind, c);
        if (row.kept ? (dropped || !filter(row.kind, c, row.sub)) : !dropped)
            return false;
    }
    return true;
}

// The fields of a document item this walk knows, in the order its items
// give them; "code" is there only when the document keeps its text.
bool knownFileFields(const DomItem &file)
{
    static const char16_t *const known[] = {u"errors",      u"canonicalFilePath", u"isValid",
                                            u"code",        u"components",        u"pragmas",
                                            u"imports",     u"importScope",       u"comments",
                                            u"astComments", u"fileLocationsTree"};
    for (const VString &f : file.fields()) {
        bool found = false;
        for (const char16_t *k : known)
            found = found || f == VStringView(k);
        if (!found)
            return false;
    }
    return true;
}

// The place of an entry in the generic walk, as the steps below the nearest
// element that stores its own path. The generic walk compares an element that
// stores its path only where that path names its place: an entry stored under
// another place is skipped.
struct Place
{
    const Place *up = nullptr;
    const Path *base = nullptr;
    PathEls::PathComponent step;
};

Place basePlace(const Path &p)
{
    Place res;
    res.base = &p;
    return res;
}

Place below(const Place &up, const PathEls::PathComponent &step)
{
    Place res;
    res.up = &up;
    res.step = step;
    return res;
}

// Whether an element stored at `stored` is a direct entry of `parent`: its
// path without the last step is the parent's path.
bool storedAt(const Path &stored, const Place &parent)
{
    int steps = 0;
    const Place *p = &parent;
    for (; p->up; p = p->up)
        ++steps;
    const Path &base = *p->base;
    if (stored.length() != base.length() + steps + 1)
        return false;
    int back = 2;
    for (const Place *q = &parent; q->up; q = q->up, ++back) {
        if (!(stored.component(-back) == q->step))
            return false;
    }
    return stored.dropTail(steps + 1) == base;
}

// Writes the record of one document: the fields the generic walk compares,
// in a fixed order, each with a tag, so that the records of two documents are
// equal exactly when the generic walk compares equal values everywhere.
class Recorder
{
public:
    Recorder(const FieldFilter &filter, const ZelFile &file, CompareRecord &record)
        : m_filter(filter), m_file(file), m_record(record)
    {}

    void file(const DomItem &item);

private:
    void genericField(const DomItem &item, VStringView name);
    void components();
    void component(const ZelComponent &c);
    int subComponentCount(const ZelComponent &c) const;
    void enumeration(const EnumDecl &e);
    void object(const ZelObject &o);
    void objectList(const VList<ZelObject> &list, const Place &place);
    void binding(const Binding &b, const Place &place);
    void propertyDef(const PropertyDefinition &p, const Place &place);
    void method(const MethodInfo &m, const Place &place);
    void parameter(const MethodParameter &p, const Place &place);
    void attribute(const AttributeInfo &a, const Place &place);
    void script(const std::shared_ptr<ScriptExpression> &e);
    template<class T, class F>
    void multiMap(const VMultiMap<VString, T> &map, const Place &place, F &&entry);
    void flag(bool b) { m_record.tag(b ? u'1' : u'0'); }
    // A list entry the generic walk does not compare.
    void skipped()
    {
        m_record.tag(u'S');
        m_record.skipped = true;
    }

    const FieldFilter &m_filter;
    const ZelFile &m_file;
    CompareRecord &m_record;
};

// A field the generic walk compares through the item layer (the document's
// small parts): its record when it takes part, nothing when not.
void Recorder::genericField(const DomItem &item, VStringView name)
{
    const PathEls::PathComponent c = PathEls::Field(name);
    if (m_filter.dropsAnySubItem(item.internalKind(), c))
        return;
    const DomItem sub = item.field(name);
    if (!item.isCanonicalChild(sub) || !m_filter(item, c, sub))
        return;
    m_record.tag(u'F');
    m_record.text(name);
    recordCompared(sub, m_filter, m_record);
}

void Recorder::file(const DomItem &item)
{
    if (!knownFileFields(item)) {
        m_record.undecided = true;
        return;
    }
    for (const char16_t *name :
         {u"errors", u"canonicalFilePath", u"isValid", u"pragmas", u"imports", u"importScope"})
        genericField(item, VStringView(name));
    components();
}

// A map of elements by name: per name the count and the entries in the order
// of the name's list (which shows the values the other way round: the entry
// at index i is the value n - 1 - i of the name).
template<class T, class F>
void Recorder::multiMap(const VMultiMap<VString, T> &map, const Place &place, F &&entry)
{
    std::vector<const T *> values;
    for (auto it = map.begin(); it != map.end();) {
        const VString &key = it.key();
        values.clear();
        for (auto e = it; e != map.end() && e.key() == key; ++e)
            values.push_back(&*e);
        m_record.tag(u'K');
        m_record.text(key);
        m_record.number(vint64(values.size()));
        const Place keyPlace = below(place, PathEls::Key(key));
        const size_t n = values.size();
        for (size_t i = 0; i < n; ++i) {
            const Place indexPlace = below(keyPlace, PathEls::Index(vint64(i)));
            entry(*values[n - 1 - i], keyPlace, indexPlace);
        }
        for (size_t i = 0; i < n; ++i)
            ++it;
    }
    m_record.tag(u'E');
}

void Recorder::components()
{
    const Path root;
    const Place file = basePlace(root);
    m_record.tag(u'C');
    multiMap(m_file.components(), below(file, PathEls::Field(u"components")),
             [this](const ZelComponent &c, const Place &list, const Place &) {
                 if (storedAt(c.pathFromOwner(), list))
                     component(c);
                 else
                     skipped();
             });
}

// The count of the component's direct inline sub-components, as
// ZelComponent::subComponentsNames finds them (the generic walk compares only
// their count: they are stored elsewhere).
int Recorder::subComponentCount(const ZelComponent &c) const
{
    const Path p = c.pathFromOwner();
    VString prefix = p.length() > 1 ? p[1].headName() : VString();
    if (!prefix.isEmpty())
        prefix += u'.';
    int res = 0;
    const VMultiMap<VString, ZelComponent> &all = m_file.components();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const VString &k = it.key();
        if (k.isEmpty() || !k.startsWith(prefix) || k.size() == prefix.size())
            continue;
        if (k.indexOf(VChar(u'.'), prefix.size()) >= 0)
            continue;
        ++res;
    }
    return res;
}

void Recorder::component(const ZelComponent &c)
{
    if (c.nameIdentifiers())
        m_record.undecided = true;
    m_record.tag(u'c');
    m_record.text(c.name());
    flag(c.isSingleton());
    flag(c.isCreatable());
    flag(c.isComposite());
    m_record.text(c.attachedTypeName());
    m_record.text(c.attachedTypePath().toString());
    m_record.number(subComponentCount(c));
    const Path own = c.pathFromOwner();
    const Place self = basePlace(own);
    multiMap(c.enumerations(), below(self, PathEls::Field(u"enumerations")),
             [this](const EnumDecl &e, const Place &list, const Place &) {
                 if (storedAt(e.pathFromOwner(), list))
                     enumeration(e);
                 else
                     skipped();
             });
    objectList(c.objects(), below(self, PathEls::Field(u"objects")));
}

void Recorder::enumeration(const EnumDecl &e)
{
    m_record.tag(u'e');
    m_record.text(e.name());
    m_record.number(e.values().size());
    for (const EnumItem &v : e.values()) {
        m_record.text(v.name());
        m_record.value(VCborValue(v.value()));
    }
    const Path own = e.pathFromOwner();
    const Place self = basePlace(own);
    objectList(e.annotations(), below(self, PathEls::Field(u"annotations")));
}

// A list of objects (children, annotations, a component's objects, an array
// value): entries stored under another place are skipped, as the generic
// walk skips them.
void Recorder::objectList(const VList<ZelObject> &list, const Place &place)
{
    m_record.tag(u'L');
    m_record.number(list.size());
    for (const ZelObject &o : list) {
        if (storedAt(o.pathFromOwner(), place))
            object(o);
        else
            skipped();
    }
}

void Recorder::object(const ZelObject &o)
{
    m_record.tag(u'o');
    m_record.text(o.name());
    // The id and the scope reference are entries only when set (the
    // reference by its path's text).
    m_record.text(o.idStr());
    if (o.nextScopePath()) {
        m_record.tag(u'n');
        m_record.text(o.nextScopePath().toString());
    } else {
        m_record.tag(u'-');
    }
    const Path own = o.pathFromOwner();
    const Place self = basePlace(own);
    multiMap(o.propertyDefs(), below(self, PathEls::Field(u"propertyDefs")),
             [this](const PropertyDefinition &p, const Place &, const Place &entry) {
                 propertyDef(p, entry);
             });
    multiMap(o.bindings(), below(self, PathEls::Field(u"bindings")),
             [this](const Binding &b, const Place &, const Place &entry) { binding(b, entry); });
    multiMap(o.methods(), below(self, PathEls::Field(u"methods")),
             [this](const MethodInfo &m, const Place &, const Place &entry) { method(m, entry); });
    objectList(o.children(), below(self, PathEls::Field(u"children")));
    objectList(o.annotations(), below(self, PathEls::Field(u"annotations")));
}

// An expression's entry: only its kind is compared (its code, locations and
// dump are left out by the filter). A missing expression is no entry.
void Recorder::script(const std::shared_ptr<ScriptExpression> &e)
{
    if (!e) {
        m_record.tag(u'-');
        return;
    }
    if (!e->localErrors().isEmpty() || e->scriptElement())
        m_record.undecided = true;
    m_record.tag(u'x');
    m_record.number(int(e->expressionType()));
}

void Recorder::binding(const Binding &b, const Place &place)
{
    if (b.bindingIdentifiers())
        m_record.undecided = true;
    m_record.tag(u'b');
    m_record.text(b.name());
    flag(b.isSignalHandler());
    m_record.number(int(b.bindingType()));
    // The value's entry: an object stored under another place, a missing
    // expression and an empty value are no entry.
    switch (b.valueKind()) {
    case BindingValueKind::Object:
        if (storedAt(b.objectValue()->pathFromOwner(), place))
            object(*b.objectValue());
        else
            m_record.tag(u'-');
        break;
    case BindingValueKind::ScriptExpression:
        script(b.scriptExpressionValue());
        break;
    case BindingValueKind::Array:
        objectList(*b.arrayValue(), below(place, PathEls::Field(u"value")));
        break;
    case BindingValueKind::Empty:
        m_record.tag(u'-');
        break;
    }
    objectList(b.annotations(), below(place, PathEls::Field(u"annotations")));
}

// The fields property definitions and methods share. The type's reference
// is made from the type name: equal names, equal references.
void Recorder::attribute(const AttributeInfo &a, const Place &place)
{
    m_record.text(a.name);
    m_record.number(int(a.access));
    m_record.text(a.typeName);
    flag(a.isReadonly);
    flag(a.isList);
    objectList(a.annotations, below(place, PathEls::Field(u"annotations")));
}

void Recorder::propertyDef(const PropertyDefinition &p, const Place &place)
{
    if (p.nameIdentifiers)
        m_record.undecided = true;
    m_record.tag(u'p');
    flag(p.isPointer);
    flag(p.isFinal);
    flag(p.isDefaultMember);
    flag(p.isRequired);
    m_record.text(p.read);
    m_record.text(p.write);
    m_record.text(p.bindable);
    m_record.text(p.notify);
    attribute(p, place);
}

void Recorder::method(const MethodInfo &m, const Place &place)
{
    m_record.tag(u'm');
    m_record.number(int(m.methodType));
    // Shown for methods only; the generator mark only when set.
    if (m.methodType == MethodInfo::Method) {
        flag(m.isConstructor);
        flag(m.isGenerator);
    }
    attribute(m, place);
    m_record.number(m.parameters.size());
    const Place list = below(place, PathEls::Field(u"parameters"));
    for (vsizetype i = 0; i < m.parameters.size(); ++i)
        parameter(m.parameters.at(i), below(list, PathEls::Index(i)));
    script(m.returnType);
    script(m.body);
}

void Recorder::parameter(const MethodParameter &p, const Place &place)
{
    // The type name and its reference are entries only when there is a type;
    // the annotations only when there are some.
    m_record.tag(u'a');
    m_record.text(p.name);
    m_record.text(p.typeName);
    flag(p.isPointer);
    flag(p.isReadonly);
    flag(p.isList);
    script(p.defaultValue);
    script(p.value);
    if (p.annotations.isEmpty())
        m_record.tag(u'-');
    else
        objectList(p.annotations, below(place, PathEls::Field(u"annotations")));
}

} // namespace
} // namespace DocumentWalk

namespace {

void recordInto(const DomItem &file, const FieldFilter &filter, CompareRecord &record)
{
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile || file.internalKind() != DomType::ZelFile ||
        !DocumentWalk::filterIsKnown(filter)) {
        record.undecided = true;
        return;
    }
    DocumentWalk::Recorder(filter, *zelFile, record).file(file);
}

} // namespace

CompareRecord recordDocument(const DomItem &file, const FieldFilter &filter, size_t reserveBytes)
{
    CompareRecord record;
    record.units.reserve(reserveBytes);
    recordInto(file, filter, record);
    return record;
}

DocumentComparison compareWithRecord(const CompareRecord &record, const DomItem &file,
                                     const FieldFilter &filter)
{
    CompareRecord other;
    other.against = &record.units;
    recordInto(file, filter, other);
    if (record.undecided || other.undecided)
        return DocumentComparison::Undecided;
    if (other.matches(record))
        return DocumentComparison::Same;
    // An entry skipped on one side only is no difference to the generic
    // walk.
    if (record.skipped || other.skipped)
        return DocumentComparison::Undecided;
    return DocumentComparison::Differs;
}

DocumentComparison compareDocuments(const DomItem &file1, const DomItem &file2,
                                    const FieldFilter &filter)
{
    return compareWithRecord(recordDocument(file1, filter), file2, filter);
}

} // namespace Dom
} // namespace VZelJS
