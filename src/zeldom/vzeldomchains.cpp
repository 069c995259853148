// Scope and prototype chains: the walks outwards from a place in a document
// that name lookup stands on. Every walk keeps an explicit work list (last
// in, first out) and a set of visited identities, so it ends on cycles and
// does not deepen the stack with the length of a chain.

#include "zeldom/vzeldomchains.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vstringlist.h"
#include "vyr/core/vtranslate.h"

namespace VZelJS {
namespace Dom {

namespace {

// Gives the translated pattern with its %1, %2 markers still in place. Callers must apply arg() to
// the result, not to the text passed in, or the lookup of the translation would not find its key.
VString chainText(const char *text)
{
    return vTranslate("DomItem", text);
}

// Passes every index of the list at self.field(f).key(name) to the visitor.
bool visitNamedList(const DomItem &self, VStringView f, const VString &name, ItemVisitor visitor)
{
    const DomItem list = self.field(f).key(name);
    const vint64 n = list.indexes();
    for (vint64 i = 0; i < n; ++i) {
        if (!visitor(list.index(i)))
            return false;
    }
    // True means "go on": false comes back only from a visitor that wants to stop, and callers
    // pass it outwards unchanged.
    return true;
}

// The warning is tied to `start`, the item the walk was called on. The item where the trouble was
// met appears only in the message text.
void chainWarning(const VString &message, const DomItem &start, const ErrorHandler &h)
{
    DomItem::myErrors().warning(message).withItem(start).handle(h);
}

} // namespace

// Follows one link per step until an item of another kind is reached, then returns the scope found
// from there. For example, an Id whose referredObject is a ZelObject takes one step and then asks
// that object for its scope. The result is empty when the links lead to an empty item or when 1000
// steps were not enough, so callers must test it.
DomItem DomItem::proceedToScope(const ErrorHandler &h, VList<Path> *visitedRefs) const
{
    DomItem current = *this;
    // Ids, exports and references lead on; a reference chain that comes back
    // is cut by the reference resolution, a bound on the steps catches the
    // rest.
    for (int steps = 0; steps < 1000; ++steps) {
        switch (current.internalKind()) {
        case DomType::Empty:
            return DomItem();
        case DomType::Id:
            current = current.field(u"referredObject");
            break;
        case DomType::Reference:
            current = current.get(h, visitedRefs);
            break;
        case DomType::Export:
            current = current.field(u"type");
            break;
        default:
            return current.scope(FilterUpOptions::ReturnOuter);
        }
    }
    return DomItem();
}

// Shows the visitor what this one item itself declares under `name`, without looking at prototypes
// or outer scopes. An empty name and kinds that declare nothing count as "go on" (true). Where a
// kind has several lists, the && chain fixes their order and skips the later ones once the visitor
// has returned false.
bool DomItem::visitLocalSymbolsNamed(const VString &name, ItemVisitor visitor) const
{
    if (name.isEmpty())
        return true;
    switch (m_kind) {
    case DomType::ZelFile:
        return visitNamedList(*this, u"components", name, visitor);
    case DomType::ZelComponent:
        return visitNamedList(*this, u"ids", name, visitor) &&
               visitNamedList(*this, u"enumerations", name, visitor);
    case DomType::JsResource:
    case DomType::ZeltypesComponent:
    case DomType::GlobalComponent:
        return visitNamedList(*this, u"enumerations", name, visitor);
    case DomType::ImportScope: {
        if (!visitNamedList(*this, u"imported", name, visitor))
            return false;
        // Unlike "imported", the key leads here to a single item and not to a list, so it is
        // passed as it is. A missing one is no reason to stop.
        const DomItem qualified = field(u"qualifiedImports").key(name);
        return !qualified || visitor(qualified);
    }
    case DomType::ZelObject:
        return visitNamedList(*this, u"propertyDefs", name, visitor) &&
               visitNamedList(*this, u"bindings", name, visitor) &&
               visitNamedList(*this, u"methods", name, visitor);
    case DomType::MethodInfo: {
        // Parameters are held by position, not by name, so the names are compared one by one.
        // Parameters sharing a name are all passed on, in order.
        const DomItem params = field(u"parameters");
        const vint64 n = params.indexes();
        for (vint64 i = 0; i < n; ++i) {
            const DomItem p = params.index(i);
            if (p.name() == name && !visitor(p))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

void visitPrototypeIndex(VList<DomItem> &toDo, const DomItem &current, const DomItem &startItem,
                         const ErrorHandler &h, VList<Path> *visitedRefs,
                         VisitPrototypesOptions options, const DomItem &ref)
{
    const Path refPath = ref.canonicalPath();
    if (visitedRefs->contains(refPath))
        return;
    // Noted before resolving, and kept even when resolving fails: a second arrival at the same
    // reference returns above, so its warning is given once per set of visited references.
    visitedRefs->append(refPath);
    const VList<DomItem> targets = ref.getAll(h, visitedRefs);
    const VString refText = ref.field(u"referredObjectPath").value().toString(VString());
    if (targets.isEmpty() || !targets.first()) {
        // An unresolved prototype is expected in an environment that loads no dependencies, so
        // nothing is reported there, nor when no environment is found. In either case nothing is
        // queued and the walk goes on with its other items.
        const std::shared_ptr<DomEnvironment> env =
            startItem.environment().ownerAs<DomEnvironment>();
        if (env && !env->options().testFlag(DomEnvironment::Option::NoDependencies))
            chainWarning(chainText("could not resolve prototype %1 (%2)")
                             .arg(current.canonicalPath().toString())
                             .arg(refText),
                         startItem, h);
        return;
    }
    if (targets.size() > 1) {
        VStringList paths;
        for (const DomItem &t : targets)
            paths.append(t.canonicalPath().toString());
        chainWarning(chainText("Multiple definitions found, using first only, resolving "
                               "prototype %1 (%2): %3")
                         .arg(current.canonicalPath().toString())
                         .arg(refText)
                         .arg(paths.join(u", ")),
                     startItem, h);
    }
    // Only the first target is followed, also after the warning about several.
    DomItem t = targets.first();
    switch (t.internalKind()) {
    case DomType::Export:
        // The result may be empty and is queued all the same; visitPrototypeChain drops empty
        // items when it takes them off the list.
        if (!options.testFlag(VisitPrototypesOption::ManualProceedToScope))
            t = t.proceedToScope(h, visitedRefs);
        toDo.append(t);
        break;
    case DomType::ZelComponent:
    case DomType::ZelObject:
        toDo.append(t);
        break;
    default:
        chainWarning(chainText("Unexpected prototype type %1 (%2)")
                         .arg(current.canonicalPath().toString())
                         .arg(refText),
                     startItem, h);
        break;
    }
}

// Reports the enclosing object and then whatever its prototypes lead to, depth first. The list is
// taken from its end, so for prototypes [A, B] the walk handles B and all that B leads to before
// A. Returns false only when the visitor stopped it; being called outside an object gives a
// warning and true. A caller that passes its own `visited` must not have the start object in it,
// or the walk ends at once.
bool DomItem::visitPrototypeChain(ItemVisitor visitor, VisitPrototypesOptions options,
                                  const ErrorHandler &h, VisitedIds *visited,
                                  VList<Path> *visitedRefs) const
{
    VisitedIds localVisited;
    VList<Path> localRefs;
    if (!visited)
        visited = &localVisited;
    // visitPrototypeIndex uses this list without a null check, so it has to exist from here on.
    if (!visitedRefs)
        visitedRefs = &localRefs;
    const DomItem obj = zelObject(GoTo::Strict, FilterUpOptions::ReturnOuter);
    if (!obj) {
        chainWarning(chainText("Prototype chain called outside object"), *this, h);
        return true;
    }
    VList<DomItem> toDo{obj};
    // Applies to the first item only. The skipped item is still marked as visited and its
    // prototypes are still followed.
    bool report = !options.testFlag(VisitPrototypesOption::SkipFirst);
    while (!toDo.isEmpty()) {
        const DomItem current = toDo.takeLast().proceedToScope(h, visitedRefs);
        if (!current)
            continue;
        const vuint64 id = current.id();
        // Id 0 cannot tell items apart, so such items are never taken as visited. A cycle through
        // them still ends, because visitPrototypeIndex follows each reference path only once.
        if (id != 0 && visited->contains(id)) {
            if (options.testFlag(VisitPrototypesOption::RevisitWarn))
                chainWarning(chainText("Detected multiple visit of %1 visiting prototypes of %2")
                                 .arg(current.canonicalPath().toString())
                                 .arg(canonicalPath().toString()),
                             *this, h);
            continue;
        }
        if (id != 0)
            visited->insert(id);
        if (report && !visitor(current))
            return false;
        const DomItem prototypes = current.field(u"prototypes");
        const vint64 n = prototypes.indexes();
        for (vint64 i = 0; i < n; ++i)
            visitPrototypeIndex(toDo, current, *this, h, visitedRefs, options, prototypes.index(i));
        report = true;
    }
    return true;
}

// Walks up to two chains: that of the object, if its component is marked as a singleton, and then
// that of the component's attached type. With a null `visited` each walk makes its own set, so an
// ancestor common to both is reported twice; a set passed by the caller prevents that.
bool DomItem::visitStaticTypePrototypeChains(ItemVisitor visitor, VisitPrototypesOptions options,
                                             const ErrorHandler &h, VisitedIds *visited,
                                             VList<Path> *visitedRefs) const
{
    const DomItem obj = zelObject(GoTo::Strict, FilterUpOptions::ReturnOuter);
    const DomItem comp = obj.component(GoTo::Strict);
    const VCborValue singleton = comp.field(u"isSingleton").value();
    // A missing or non-boolean value counts as not being a singleton.
    if (singleton.isBool() && singleton.toBool() &&
        !obj.visitPrototypeChain(visitor, options, h, visited, visitedRefs))
        return false;
    const DomItem attached = comp.field(u"attachedType").field(u"get");
    if (!attached)
        return true;
    // SkipFirst is meant for the object the caller started from. The attached type is a new start
    // that nobody has reported yet, so it must not be skipped.
    VisitPrototypesOptions attachedOptions = options;
    attachedOptions.setFlag(VisitPrototypesOption::SkipFirst, false);
    return attached.visitPrototypeChain(visitor, attachedOptions, h, visited, visitedRefs);
}

// Reports the scopes reached from this item without going outwards: the prototype chain of the
// object it is or leads to, otherwise the item itself if it is a scope.
bool DomItem::visitDirectAccessibleScopes(ItemVisitor visitor, VisitPrototypesOptions options,
                                          const ErrorHandler &h, VisitedIds *visited,
                                          VList<Path> *visitedRefs) const
{
    // Must come before the marking below: visitPrototypeChain marks its start itself and would
    // stop at once if it found the object already in `visited`.
    if (m_kind == DomType::ZelObject)
        return visitPrototypeChain(visitor, options, h, visited, visitedRefs);
    if (visited) {
        const vuint64 myId = id();
        if (myId != 0) {
            if (visited->contains(myId))
                return true;
            visited->insert(myId);
        }
    }
    DomItem target;
    switch (m_kind) {
    case DomType::Export:
    case DomType::Id:
    case DomType::Reference:
        target = proceedToScope(h, visitedRefs);
        break;
    case DomType::Binding:
        target = field(u"value");
        break;
    case DomType::PropertyDefinition:
        target = field(u"type").proceedToScope(h, visitedRefs);
        break;
    default:
        break;
    }
    // The options go along unchanged, so SkipFirst leaves out the target object here and the item
    // itself further down.
    if (target.internalKind() == DomType::ZelObject)
        return target.visitPrototypeChain(visitor, options, h, visited, visitedRefs);
    if (options.testFlag(VisitPrototypesOption::SkipFirst))
        return true;
    if (domTypeIsScope(m_kind))
        return visitor(*this);
    return true;
}

// Walks outwards from the enclosing scope: each scope taken is reported first, then its kind
// decides what is queued next, for example file, import scope, then the global root component.
// Returns false only when the visitor stopped the walk; starting outside any scope gives a warning
// and true.
bool DomItem::visitScopeChain(ItemVisitor visitor, LookupOptions options, const ErrorHandler &h,
                              VisitedIds *visited, VList<Path> *visitedRefs) const
{
    VisitedIds localVisited;
    VList<Path> localRefs;
    if (!visited)
        visited = &localVisited;
    if (!visitedRefs)
        visitedRefs = &localRefs;
    const DomItem startScope = scope(FilterUpOptions::ReturnOuter);
    if (!startScope) {
        myResolveErrors().warning(chainText("Called visitScopeChain outside scopes")).handle(h);
        return true;
    }
    VList<DomItem> toDo{startScope};
    const bool reportFirst = !options.testFlag(LookupOption::SkipFirstScope);
    bool report = reportFirst;
    bool first = true;
    VisitedIds visitedComponentMaps;
    auto append = [&toDo](const DomItem &item) {
        if (item)
            toDo.append(item);
    };
    while (!toDo.isEmpty()) {
        const DomItem current = toDo.takeLast();
        const vuint64 id = current.id();
        if (id != 0) {
            if (visited->contains(id))
                continue;
            visited->insert(id);
        }
        if (report && !visitor(current))
            return false;
        switch (current.internalKind()) {
        case DomType::ZelObject: {
            // The prototype walk starts at c itself (not reported): it must
            // not find c already visited, or it would stop before the
            // prototypes. It marks c again.
            if (id != 0)
                visited->remove(id);
            // The object was already dealt with above, hence SkipFirst. Prototypes are reported by
            // this inner walk and marked in the shared set, but never queued here, so the scopes
            // around a prototype's definition are not entered through it.
            if (!current.visitPrototypeChain(visitor, VisitPrototypesOption::SkipFirst, h, visited,
                                             visitedRefs))
                return false;
            const DomItem root = current.zelObject(GoTo::Strict, FilterUpOptions::ReturnInner);
            // When the lookup gives a different object, the walk jumps straight to it, and the
            // scope directly around the current one is not queued.
            if (root && root != current) {
                append(root);
                first = false;
            } else {
                // Has to exclude the object itself: it is marked as visited by now, so queuing it
                // again would end this branch.
                append(current.scope(FilterUpOptions::ReturnOuterNoSelf));
            }
            break;
        }
        // The list is taken from its end, so what is queued last here comes off first: the other
        // components of the file, then the outer scope, then the attached type, then the next
        // component.
        case DomType::ZelComponent: {
            if (!options.testFlag(LookupOption::Strict))
                append(current.field(u"nextComponent"));
            // Only for a walk called on the component itself; one that started at an object inside
            // also arrives here, but then current differs from *this.
            if (reportFirst && first && options.testFlag(LookupOption::VisitTopClassType) &&
                current == *this)
                append(current.field(u"attachedType").field(u"get"));
            append(current.scope(FilterUpOptions::ReturnOuterNoSelf));
            // The other components of the file, in the order of their names
            // so that every run gives the same answer.
            const DomItem componentOwner = current.owner();
            const Path fromOwner = current.pathFromOwner();
            // A component's path ends in its name and its index under that name, so dropping two
            // steps gives the map: "components", "Main", 0 becomes "components".
            const DomItem componentMap =
                componentOwner.path(fromOwner.dropTail(2), &defaultErrorHandler);
            const vuint64 mapId = componentMap.id();
            // Each sibling arrives here with the same map; queuing its contents once is enough.
            if (componentMap && !visitedComponentMaps.contains(mapId)) {
                visitedComponentMaps.insert(mapId);
                for (const VString &k : componentMap.sortedKeys()) {
                    const DomItem list = componentMap.key(k);
                    const vint64 n = list.indexes();
                    for (vint64 i = 0; i < n; ++i) {
                        const DomItem el = list.index(i);
                        if (el && el != current && !visited->contains(el.id()))
                            toDo.append(el);
                    }
                }
            }
            break;
        }
        case DomType::ZelFile:
            append(current.field(u"importScope"));
            first = false;
            break;
        case DomType::ScriptExpression:
        case DomType::MethodInfo:
            append(current.scope(FilterUpOptions::ReturnOuterNoSelf));
            first = false;
            break;
        case DomType::ImportScope:
            append(globalScope().field(u"rootComponent"));
            first = false;
            break;
        case DomType::JsResource:
        case DomType::GlobalComponent:
            append(current.field(u"objects").index(0));
            first = false;
            break;
        // Nothing is queued: this branch of the walk ends here.
        case DomType::ZeltypesComponent:
            first = false;
            break;
        // The item has already been shown to the visitor. After the error the walk goes on with
        // what is still queued.
        default:
            myResolveErrors()
                .error(chainText("Unexpected non scope object %1 (%2) reached in visitScopeChain")
                           .arg(domTypeToString(current.internalKind()))
                           .arg(current.canonicalPath().toString()))
                .handle(h);
            first = false;
            break;
        }
        report = true;
    }
    return true;
}

} // namespace Dom
} // namespace VZelJS
