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

using Result = DocumentComparison;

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
// element that stores its own path (each side's own path as the base). The
// generic walk compares an element that stores its path only where that path
// names its place: an entry stored under another place is skipped.
struct Place
{
    const Place *up = nullptr;
    const Path *base[2] = {nullptr, nullptr};
    PathEls::PathComponent step;
};

Place basePlace(const Path &a, const Path &b)
{
    Place p;
    p.base[0] = &a;
    p.base[1] = &b;
    return p;
}

Place below(const Place &up, const PathEls::PathComponent &step)
{
    Place p;
    p.up = &up;
    p.step = step;
    return p;
}

// Whether an element stored at `stored` is a direct entry of `parent` on
// side `side`: its path without the last step is the parent's path.
bool storedAt(const Path &stored, const Place &parent, int side)
{
    int steps = 0;
    const Place *p = &parent;
    for (; p->up; p = p->up)
        ++steps;
    const Path &base = *p->base[side];
    if (stored.length() != base.length() + steps + 1)
        return false;
    int back = 2;
    for (const Place *q = &parent; q->up; q = q->up, ++back) {
        if (!(stored.component(-back) == q->step))
            return false;
    }
    return stored.dropTail(steps + 1) == base;
}

// The verdict of the first entry that is not the same.
#define V_SAME_OR_RETURN(expr)                                                                     \
    do {                                                                                           \
        const Result r_ = (expr);                                                                  \
        if (r_ != Result::Same)                                                                    \
            return r_;                                                                             \
    } while (false)

Result sameIf(bool same)
{
    return same ? Result::Same : Result::Differs;
}

class Walk
{
public:
    Walk(const FieldFilter &filter, const ZelFile &file1, const ZelFile &file2)
        : m_filter(filter), m_files{&file1, &file2}
    {}

    Result files(const DomItem &f1, const DomItem &f2);

private:
    Result genericField(const DomItem &i1, const DomItem &i2, VStringView name);
    Result components();
    Result component(const ZelComponent &a, const ZelComponent &b);
    int subComponentCount(const ZelComponent &c, int side) const;
    Result enumeration(const EnumDecl &a, const EnumDecl &b);
    Result object(const ZelObject &a, const ZelObject &b);
    Result objectList(const VList<ZelObject> &a, const VList<ZelObject> &b, const Place &list);
    Result binding(const Binding &a, const Binding &b, const Place &place);
    Result propertyDef(const PropertyDefinition &a, const PropertyDefinition &b,
                       const Place &place);
    Result method(const MethodInfo &a, const MethodInfo &b, const Place &place);
    Result parameter(const MethodParameter &a, const MethodParameter &b, const Place &place);
    Result attribute(const AttributeInfo &a, const AttributeInfo &b, const Place &place);
    Result annotations(const VList<ZelObject> &a, const VList<ZelObject> &b, const Place &owner,
                       bool onlyWhenAny = false);
    Result script(const std::shared_ptr<ScriptExpression> &a,
                  const std::shared_ptr<ScriptExpression> &b);
    template<class T, class F>
    Result multiMap(const VMultiMap<VString, T> &a, const VMultiMap<VString, T> &b,
                    const Place &map, F &&entry);

    const FieldFilter &m_filter;
    const ZelFile *m_files[2];
};

// A field of the two items compared by the generic walk, as its merge of
// named entries does: an entry it takes on one side only is a difference.
Result Walk::genericField(const DomItem &i1, const DomItem &i2, VStringView name)
{
    const PathEls::PathComponent c = PathEls::Field(name);
    DomItem sub[2];
    bool takes[2] = {false, false};
    const DomItem *items[2] = {&i1, &i2};
    for (int side = 0; side < 2; ++side) {
        const DomItem &item = *items[side];
        if (m_filter.dropsAnySubItem(item.internalKind(), c))
            continue;
        sub[side] = item.field(name);
        takes[side] = item.isCanonicalChild(sub[side]) && m_filter(item, c, sub[side]);
    }
    if (takes[0] != takes[1])
        return Result::Differs;
    if (!takes[0])
        return Result::Same;
    bool differs = false;
    domCompare(
        sub[0], sub[1],
        [&differs](Path, const DomItem &, const DomItem &) {
            differs = true;
            return false;
        },
        m_filter);
    return sameIf(!differs);
}

Result Walk::files(const DomItem &f1, const DomItem &f2)
{
    if (!knownFileFields(f1) || !knownFileFields(f2))
        return Result::Undecided;
    for (const char16_t *name :
         {u"errors", u"canonicalFilePath", u"isValid", u"pragmas", u"imports", u"importScope"})
        V_SAME_OR_RETURN(genericField(f1, f2, VStringView(name)));
    return components();
}

template<class T, class F>
Result Walk::multiMap(const VMultiMap<VString, T> &a, const VMultiMap<VString, T> &b,
                      const Place &map, F &&entry)
{
    if (a.size() != b.size())
        return Result::Differs;
    auto ia = a.begin();
    auto ib = b.begin();
    std::vector<const T *> va;
    std::vector<const T *> vb;
    while (ia != a.end()) {
        if (ib == b.end() || !(ia.key() == ib.key()))
            return Result::Differs;
        const VString &key = ia.key();
        va.clear();
        vb.clear();
        for (; ia != a.end() && ia.key() == key; ++ia)
            va.push_back(&*ia);
        for (; ib != b.end() && ib.key() == key; ++ib)
            vb.push_back(&*ib);
        if (va.size() != vb.size())
            return Result::Differs;
        // The list of a key shows the values the other way round: the entry
        // at index i is the value n - 1 - i of the key.
        const Place keyPlace = below(map, PathEls::Key(key));
        const size_t n = va.size();
        for (size_t i = 0; i < n; ++i) {
            const Place indexPlace = below(keyPlace, PathEls::Index(vint64(i)));
            V_SAME_OR_RETURN(entry(*va[n - 1 - i], *vb[n - 1 - i], keyPlace, indexPlace));
        }
    }
    return sameIf(ib == b.end());
}

Result Walk::components()
{
    const Path root;
    const Place file = basePlace(root, root);
    const Place map = below(file, PathEls::Field(u"components"));
    return multiMap(
        m_files[0]->components(), m_files[1]->components(), map,
        [this](const ZelComponent &a, const ZelComponent &b, const Place &list, const Place &) {
            const bool in1 = storedAt(a.pathFromOwner(), list, 0);
            const bool in2 = storedAt(b.pathFromOwner(), list, 1);
            if (!in1 || !in2)
                return Result::Same;
            return component(a, b);
        });
}

// The count of the component's direct inline sub-components, as
// ZelComponent::subComponentsNames finds them.
int Walk::subComponentCount(const ZelComponent &c, int side) const
{
    const Path p = c.pathFromOwner();
    VString prefix = p.length() > 1 ? p[1].headName() : VString();
    if (!prefix.isEmpty())
        prefix += u'.';
    int res = 0;
    const VMultiMap<VString, ZelComponent> &all = m_files[side]->components();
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

Result Walk::component(const ZelComponent &a, const ZelComponent &b)
{
    if (a.nameIdentifiers() || b.nameIdentifiers())
        return Result::Undecided;
    if (a.name() != b.name() || a.isSingleton() != b.isSingleton() ||
        a.isCreatable() != b.isCreatable() || a.isComposite() != b.isComposite() ||
        a.attachedTypeName() != b.attachedTypeName() ||
        a.attachedTypePath().toString() != b.attachedTypePath().toString() ||
        subComponentCount(a, 0) != subComponentCount(b, 1))
        return Result::Differs;
    const Path pa = a.pathFromOwner();
    const Path pb = b.pathFromOwner();
    const Place self = basePlace(pa, pb);
    const Place enums = below(self, PathEls::Field(u"enumerations"));
    V_SAME_OR_RETURN(
        multiMap(a.enumerations(), b.enumerations(), enums,
                 [this](const EnumDecl &x, const EnumDecl &y, const Place &list, const Place &) {
                     const bool in1 = storedAt(x.pathFromOwner(), list, 0);
                     const bool in2 = storedAt(y.pathFromOwner(), list, 1);
                     if (!in1 || !in2)
                         return Result::Same;
                     return enumeration(x, y);
                 }));
    return objectList(a.objects(), b.objects(), below(self, PathEls::Field(u"objects")));
}

Result Walk::enumeration(const EnumDecl &a, const EnumDecl &b)
{
    if (a.name() != b.name() || a.values().size() != b.values().size())
        return Result::Differs;
    for (vsizetype i = 0; i < a.values().size(); ++i) {
        const EnumItem &x = a.values().at(i);
        const EnumItem &y = b.values().at(i);
        if (x.name() != y.name() || !(VCborValue(x.value()) == VCborValue(y.value())))
            return Result::Differs;
    }
    const Path pa = a.pathFromOwner();
    const Path pb = b.pathFromOwner();
    return annotations(a.annotations(), b.annotations(), basePlace(pa, pb));
}

// A list of objects (children, annotations, a component's objects, an array
// value): entries stored under another place are skipped, as the generic
// walk skips them.
Result Walk::objectList(const VList<ZelObject> &a, const VList<ZelObject> &b, const Place &list)
{
    if (a.size() != b.size())
        return Result::Differs;
    for (vsizetype i = 0; i < a.size(); ++i) {
        const ZelObject &x = a.at(i);
        const ZelObject &y = b.at(i);
        if (!storedAt(x.pathFromOwner(), list, 0) || !storedAt(y.pathFromOwner(), list, 1))
            continue;
        V_SAME_OR_RETURN(object(x, y));
    }
    return Result::Same;
}

Result Walk::annotations(const VList<ZelObject> &a, const VList<ZelObject> &b, const Place &owner,
                         bool onlyWhenAny)
{
    if (onlyWhenAny && a.isEmpty() != b.isEmpty())
        return Result::Differs;
    if (onlyWhenAny && a.isEmpty())
        return Result::Same;
    return objectList(a, b, below(owner, PathEls::Field(u"annotations")));
}

Result Walk::object(const ZelObject &a, const ZelObject &b)
{
    if (a.name() != b.name() || a.idStr() != b.idStr())
        return Result::Differs;
    // A scope reference is shown only when set, by its path's text.
    if (bool(a.nextScopePath()) != bool(b.nextScopePath()))
        return Result::Differs;
    if (a.nextScopePath() && a.nextScopePath().toString() != b.nextScopePath().toString())
        return Result::Differs;
    const Path pa = a.pathFromOwner();
    const Path pb = b.pathFromOwner();
    const Place self = basePlace(pa, pb);
    V_SAME_OR_RETURN(
        multiMap(a.propertyDefs(), b.propertyDefs(), below(self, PathEls::Field(u"propertyDefs")),
                 [this](const PropertyDefinition &x, const PropertyDefinition &y, const Place &,
                        const Place &entry) { return propertyDef(x, y, entry); }));
    V_SAME_OR_RETURN(multiMap(a.bindings(), b.bindings(), below(self, PathEls::Field(u"bindings")),
                              [this](const Binding &x, const Binding &y, const Place &,
                                     const Place &entry) { return binding(x, y, entry); }));
    V_SAME_OR_RETURN(multiMap(a.methods(), b.methods(), below(self, PathEls::Field(u"methods")),
                              [this](const MethodInfo &x, const MethodInfo &y, const Place &,
                                     const Place &entry) { return method(x, y, entry); }));
    V_SAME_OR_RETURN(
        objectList(a.children(), b.children(), below(self, PathEls::Field(u"children"))));
    return annotations(a.annotations(), b.annotations(), self);
}

Result Walk::script(const std::shared_ptr<ScriptExpression> &a,
                    const std::shared_ptr<ScriptExpression> &b)
{
    // A missing expression is no entry of the generic walk.
    if (!a || !b)
        return sameIf(!a && !b);
    if (!a->localErrors().isEmpty() || !b->localErrors().isEmpty() || a->scriptElement() ||
        b->scriptElement())
        return Result::Undecided;
    return sameIf(a->expressionType() == b->expressionType());
}

Result Walk::binding(const Binding &a, const Binding &b, const Place &place)
{
    if (a.bindingIdentifiers() || b.bindingIdentifiers())
        return Result::Undecided;
    if (a.name() != b.name() || a.isSignalHandler() != b.isSignalHandler() ||
        a.bindingType() != b.bindingType())
        return Result::Differs;
    const BindingValueKind ka = a.valueKind();
    const BindingValueKind kb = b.valueKind();
    // The value's entry: an object stored under another place, a missing
    // expression and an empty value are no entry.
    const auto present = [&place](const Binding &x, BindingValueKind k, int side) {
        switch (k) {
        case BindingValueKind::Object:
            return storedAt(x.objectValue()->pathFromOwner(), place, side);
        case BindingValueKind::ScriptExpression:
            return bool(x.scriptExpressionValue());
        case BindingValueKind::Array:
            return true;
        case BindingValueKind::Empty:
            break;
        }
        return false;
    };
    const bool hasA = present(a, ka, 0);
    const bool hasB = present(b, kb, 1);
    if (hasA != hasB)
        return Result::Differs;
    if (hasA) {
        if (ka != kb)
            return Result::Differs;
        switch (ka) {
        case BindingValueKind::Object:
            V_SAME_OR_RETURN(object(*a.objectValue(), *b.objectValue()));
            break;
        case BindingValueKind::ScriptExpression:
            V_SAME_OR_RETURN(script(a.scriptExpressionValue(), b.scriptExpressionValue()));
            break;
        case BindingValueKind::Array:
            V_SAME_OR_RETURN(objectList(*a.arrayValue(), *b.arrayValue(),
                                        below(place, PathEls::Field(u"value"))));
            break;
        case BindingValueKind::Empty:
            break;
        }
    }
    return annotations(a.annotations(), b.annotations(), place);
}

// The fields property definitions and methods share.
Result Walk::attribute(const AttributeInfo &a, const AttributeInfo &b, const Place &place)
{
    // The type's reference is made from the type name: equal names, equal
    // references.
    if (a.name != b.name || a.access != b.access || a.typeName != b.typeName ||
        a.isReadonly != b.isReadonly || a.isList != b.isList)
        return Result::Differs;
    return annotations(a.annotations, b.annotations, place);
}

Result Walk::propertyDef(const PropertyDefinition &a, const PropertyDefinition &b,
                         const Place &place)
{
    if (a.nameIdentifiers || b.nameIdentifiers)
        return Result::Undecided;
    if (a.isPointer != b.isPointer || a.isFinal != b.isFinal ||
        a.isDefaultMember != b.isDefaultMember || a.isRequired != b.isRequired ||
        a.read != b.read || a.write != b.write || a.bindable != b.bindable || a.notify != b.notify)
        return Result::Differs;
    return attribute(a, b, place);
}

Result Walk::method(const MethodInfo &a, const MethodInfo &b, const Place &place)
{
    if (a.methodType != b.methodType || a.parameters.size() != b.parameters.size())
        return Result::Differs;
    if (a.methodType == MethodInfo::Method &&
        (a.isConstructor != b.isConstructor || a.isGenerator != b.isGenerator))
        return Result::Differs;
    V_SAME_OR_RETURN(attribute(a, b, place));
    const Place list = below(place, PathEls::Field(u"parameters"));
    for (vsizetype i = 0; i < a.parameters.size(); ++i) {
        const Place entry = below(list, PathEls::Index(i));
        V_SAME_OR_RETURN(parameter(a.parameters.at(i), b.parameters.at(i), entry));
    }
    V_SAME_OR_RETURN(script(a.returnType, b.returnType));
    return script(a.body, b.body);
}

Result Walk::parameter(const MethodParameter &a, const MethodParameter &b, const Place &place)
{
    // The type name and its reference are shown only when there is a type.
    if (a.name != b.name || a.typeName != b.typeName || a.isPointer != b.isPointer ||
        a.isReadonly != b.isReadonly || a.isList != b.isList)
        return Result::Differs;
    V_SAME_OR_RETURN(script(a.defaultValue, b.defaultValue));
    V_SAME_OR_RETURN(script(a.value, b.value));
    return annotations(a.annotations, b.annotations, place, true);
}

#undef V_SAME_OR_RETURN

} // namespace
} // namespace DocumentWalk

DocumentComparison compareDocuments(const DomItem &file1, const DomItem &file2,
                                    const FieldFilter &filter)
{
    const std::shared_ptr<ZelFile> f1 = file1.ownerAs<ZelFile>();
    const std::shared_ptr<ZelFile> f2 = file2.ownerAs<ZelFile>();
    if (!f1 || !f2 || file1.internalKind() != DomType::ZelFile ||
        file2.internalKind() != DomType::ZelFile || !DocumentWalk::filterIsKnown(filter))
        return DocumentComparison::Undecided;
    return DocumentWalk::Walk(filter, *f1, *f2).files(file1, file2);
}

} // namespace Dom
} // namespace VZelJS
