// Name lookup over the scope chain, dotted names part by part, native type
// names in the loaded type descriptions; property information along the
// prototype chain; the semantic scope attached to an element.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomchains.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptelements.h"

#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

// Whether an item of kind k is what a lookup of `type` seeks for the last
// part of a dotted name.
bool lookupAccepts(LookupType type, DomType k)
{
    switch (type) {
    case LookupType::PropertyDef:
        return k == DomType::PropertyDefinition;
    case LookupType::Binding:
        return k == DomType::Binding;
    case LookupType::Property:
        return k == DomType::PropertyDefinition || k == DomType::Binding;
    case LookupType::Method:
        return k == DomType::MethodInfo;
    case LookupType::Type:
        return k == DomType::Export;
    case LookupType::CppType:
        return false;
    case LookupType::Symbol:
        return true;
    }
    return false;
}

// An item reached so far and the index of the name part to seek in it next.
struct QualifiedToDo
{
    DomItem item;
    int part;
};

} // namespace

// Resolves the parts after the first, which `first` already stands for, with a breadth-first work
// list. For "a.b.c" the list starts with a and part 1; a b found there is queued with part 2, and
// a c found in that goes to the visitor. At least two parts are needed, since part 1 is read at
// once. Returns false only when the visitor has stopped the search.
bool visitQualifiedNameLookup(const DomItem &first, const VList<VString> &parts,
                              ItemVisitor visitor, LookupType type, const ErrorHandler &h,
                              VList<Path> *visitedRefs)
{
    VList<QualifiedToDo> toDo{QualifiedToDo{first, 1}};
    // One set per part index: an item met again for another part must be searched again, while a
    // repeat for the same part is skipped.
    std::vector<VisitedIds> visited(size_t(parts.size()) + 1);
    vsizetype next = 0;
    // Taken from the front: the list only grows, a cursor walks it.
    while (next < toDo.size()) {
        const QualifiedToDo current = toDo.at(next++);
        const int i = current.part;
        const DomItem s = current.item.proceedToScope();
        if (i + 1 < parts.size()) {
            const vuint64 id = current.item.id();
            if (id != 0) {
                if (visited[size_t(i)].contains(id))
                    continue;
                visited[size_t(i)].insert(id);
            }
            // An intermediate part is sought only in objects; a candidate of another kind is
            // dropped and the rest of the list goes on.
            if (s.internalKind() == DomType::ZelObject) {
                const VString &part = parts.at(i);
                s.visitDirectAccessibleScopes(
                    [&toDo, &part, i](const DomItem &scope) {
                        return scope.visitLocalSymbolsNamed(part, [&toDo, i](const DomItem &found) {
                            toDo.append(QualifiedToDo{found, i + 1});
                            return true;
                        });
                    },
                    VisitPrototypesOption::Normal, h, &visited[size_t(i)], visitedRefs);
            }
        } else {
            const VString &part = parts.at(i);
            const bool cont = s.visitDirectAccessibleScopes(
                [&part, &visitor, type](const DomItem &scope) {
                    if (type == LookupType::Symbol)
                        return scope.visitLocalSymbolsNamed(part, visitor);
                    return scope.visitLocalSymbolsNamed(part, [&visitor, type](const DomItem &el) {
                        // True means go on: an item of the wrong kind is passed over without
                        // ending the search.
                        if (!lookupAccepts(type, el.internalKind()))
                            return true;
                        return visitor(el);
                    });
                },
                VisitPrototypesOption::Normal, h, &visited[size_t(i)], visitedRefs);
            if (!cont)
                return false;
        }
    }
    return true;
}

// Handles a name without dots by matching it against the local symbols of each scope the chain
// yields. The visitor's answer is handed on as the scope's answer, so a false can stop the walk.
bool DomItem::visitLookup1(const VString &name, ItemVisitor visitor, LookupOptions options,
                           const ErrorHandler &h, VisitedIds *visited,
                           VList<Path> *visitedRefs) const
{
    return visitScopeChain(
        [&name, &visitor](const DomItem &scope) {
            return scope.visitLocalSymbolsNamed(name, visitor);
        },
        options, h, visited, visitedRefs);
}

// The type picks the route: C++ names go through the loaded type descriptions, the others through
// the scope chain. On that second route it filters only the last part of a dotted name; an
// undotted name reaches the visitor whatever kind of item carries it.
bool DomItem::visitLookup(const VString &target, ItemVisitor visitor, LookupType type,
                          LookupOptions options, const ErrorHandler &h, VisitedIds *visited,
                          VList<Path> *visitedRefs) const
{
    if (target.isEmpty())
        return true;
    switch (type) {
    case LookupType::PropertyDef:
    case LookupType::Binding:
    case LookupType::Property:
    case LookupType::Method:
    case LookupType::Type:
    case LookupType::Symbol: {
        const VList<VString> parts = target.split(u'.');
        if (parts.size() == 1)
            return visitLookup1(target, visitor, options, h, visited, visitedRefs);
        return visitLookup1(
            parts.first(),
            [&parts, &visitor, type, &h, visitedRefs](const DomItem &found) {
                // Each item found for the first part starts its own search for the rest; a false
                // from one of them also ends the scope walk.
                return visitQualifiedNameLookup(found, parts, visitor, type, h, visitedRefs);
            },
            options, h, visited, visitedRefs);
    }
    case LookupType::CppType: {
        // Components are looked up by the base type alone, so whatever else is parsed from the
        // target plays no part in the match.
        const VString base = CppTypeInfo::fromString(target, h).baseType;
        // The type description that holds this item first, then every
        // loaded one (which includes it again).
        DomItem file = owner();
        // Climbs from owner to owner. The check on `next` ends the loop where the climb no longer
        // moves; `file` is then no type description and the first search below is skipped.
        while (file && file.internalKind() != DomType::ZeltypesFile) {
            const DomItem next = file.containingObject().owner();
            if (next == file)
                break;
            file = next;
        }
        auto visitComponents = [&visitor](const DomItem &components) {
            const vint64 n = components.indexes();
            for (vint64 i = 0; i < n; ++i) {
                // Only the first object of each component is offered, and a component without one
                // is passed over.
                const DomItem obj = components.index(i).field(u"objects").index(0);
                if (obj && !visitor(obj))
                    return false;
            }
            return true;
        };
        if (file.internalKind() == DomType::ZeltypesFile &&
            !visitComponents(file.field(u"components").key(base)))
            return false;
        const DomItem files = environment().field(u"zeltypesFileWithPath");
        for (const VString &k : files.sortedKeys()) {
            const DomItem f = files.key(k).field(u"currentItem");
            // Its components were visited above and would otherwise be reported twice.
            if (f == file)
                continue;
            if (!visitComponents(f.field(u"components").key(base)))
                return false;
        }
        return true;
    }
    }
    return true;
}

VList<DomItem> DomItem::lookup(const VString &target, LookupType type, LookupOptions options,
                               const ErrorHandler &h) const
{
    VList<DomItem> res;
    visitLookup(
        target,
        [&res](const DomItem &item) {
            res.append(item);
            return true;
        },
        type, options, h);
    return res;
}

DomItem DomItem::lookupFirst(const VString &target, LookupType type, LookupOptions options,
                             const ErrorHandler &h) const
{
    DomItem res;
    visitLookup(
        target,
        [&res](const DomItem &item) {
            res = item;
            // Stops the walk at the first match; without a match the caller gets an empty item.
            return false;
        },
        type, options, h);
    return res;
}

// A name that several objects of the chain define or bind occurs once, as the names are gathered
// in a set.
VSet<VString> DomItem::propertyInfoNames() const
{
    VSet<VString> res;
    visitPrototypeChain(
        [&res](const DomItem &obj) {
            for (const VString &k : obj.field(u"propertyDefs").keys())
                res.insert(k);
            for (const VString &k : obj.field(u"bindings").keys())
                res.insert(k);
            return true;
        },
        VisitPrototypesOption::Normal);
    return res;
}

// Gathers from the whole chain, not just the nearest object, so both lists may hold several
// entries, in visiting order. Symbols of that name that are neither definitions nor bindings are
// ignored, and an unknown name gives two empty lists.
PropertyInfo DomItem::propertyInfoWithName(const VString &name) const
{
    PropertyInfo res;
    visitPrototypeChain(
        [&res, &name](const DomItem &obj) {
            return obj.visitLocalSymbolsNamed(name, [&res](const DomItem &el) {
                if (el.internalKind() == DomType::PropertyDefinition)
                    res.propertyDefs.append(el);
                else if (el.internalKind() == DomType::Binding)
                    res.bindings.append(el);
                return true;
            });
        },
        VisitPrototypesOption::Normal);
    return res;
}

VDeferredSharedPointer<const VZelJSScope> DomItem::semanticScope() const
{
    const VDeferredSharedPointer<const VZelJSScope> *handle = semanticScopeHandle();
    return handle ? *handle : VDeferredSharedPointer<const VZelJSScope>();
}

// Points at the handle inside the element, so the result is usable only while that element lives.
// Null means no handle was found for this item; a non-null result may still point at an empty
// handle.
const VDeferredSharedPointer<const VZelJSScope> *DomItem::semanticScopeHandle() const
{
    switch (m_kind) {
    case DomType::ZelObject:
        if (const ZelObject *o = as<ZelObject>())
            return &o->semanticScope();
        break;
    case DomType::ZelComponent:
        if (const ZelComponent *c = as<ZelComponent>())
            return &c->semanticScope();
        break;
    case DomType::ZeltypesComponent:
        if (const ZeltypesComponent *c = as<ZeltypesComponent>())
            return &c->semanticScope();
        break;
    case DomType::MethodInfo:
        if (const MethodInfo *m = as<MethodInfo>())
            return &m->semanticScope;
        break;
    case DomType::PropertyDefinition:
        if (const PropertyDefinition *p = as<PropertyDefinition>())
            return &p->semanticScope;
        break;
    default:
        // A script element answers with the scope stored in it.
        if (const auto *w = std::get_if<ScriptElementDomWrapper>(&m_element)) {
            if (const ScriptElement *e = w->element().base().get())
                return e->semanticScopeHandle();
        }
        break;
    }
    return nullptr;
}

// Each step overwrites res and the climb goes on while it is empty, so the result is the first
// scope met, or an empty pointer if there is none.
VDeferredSharedPointer<const VZelJSScope> DomItem::nearestSemanticScope() const
{
    VDeferredSharedPointer<const VZelJSScope> res;
    visitUp([&res](const DomItem &item) {
        res = item.semanticScope();
        return !res;
    });
    return res;
}

} // namespace Dom
} // namespace VZelJS
