// Path resolution: a path is applied to an item component by component;
// roots pick the start, contexts move to the object, component, chains or a
// name lookup, "[*]" and recursive descent branch over a subtree, filters
// prune, and "get" follows a reference. Branches go on an explicit work list
// (last in, first out); visited sets per path position keep a branch from
// entering an item twice at the same position, and the chain of references
// being followed cuts circular references.

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vtranslate.h"

#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

// A branch waiting its turn: item has been reached, and pathIndex is the first component still to
// be applied to it. A pathIndex equal to the path length marks a finished match.
struct ResolveToDo
{
    DomItem item;
    int pathIndex;
};

VString resolveComponentText(const Path &path, int i)
{
    const PathEls::PathComponent &c = path.component(i);
    return dumperToString([&c](const Sink &s) { c.dump(s); });
}

VString resolveText(const char *text)
{
    return vTranslate("DomItem", text);
}

void resolveError(const VString &message, const ErrorHandler &h)
{
    DomItem::myResolveErrors().error(message).handle(h);
}

// Kinds that "@obj" replaces by their containing object.
bool resolveNeedsObject(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::Map:
    case DomType::List:
    case DomType::ListP:
        return true;
    case DomType::ConstantData:
        return item.domKind() != DomKind::Object;
    default:
        return false;
    }
}

// Writes the chain in the order it was followed, one path a line, and closes with the reference
// met again: for the chain A, B and ref A the lines read "A >", "B >" and "A".
void reportCircularReference(const VList<Path> &chain, const Path &ref, const ErrorHandler &h)
{
    DomItem::myResolveErrors()
        .error(Dumper([&chain, &ref](const Sink &sink) {
            sink(resolveText("Circular reference:"));
            sink(u"\n");
            for (const Path &p : chain) {
                sink(u"  ");
                p.dump(sink);
                sink(u" >\n");
            }
            ref.dump(sink);
        }))
        .handle(h);
}

} // namespace

// Returns the first match the resolution hands out, or an empty item when there is none. An empty
// path returns this item itself, so a caller that takes a non-empty result as proof of a target
// has to rule out an empty path first.
DomItem DomItem::path(const Path &p, const ErrorHandler &h) const
{
    if (!p)
        return *this;
    DomItem res;
    resolve(
        p,
        [&res](const Path &, const DomItem &item) {
            res = item;
            return false;
        },
        h);
    return res;
}

DomItem DomItem::path(VStringView p, const ErrorHandler &h) const
{
    return path(p.toString(), h);
}

DomItem DomItem::path(const VString &p, const ErrorHandler &h) const
{
    // Parse problems go to h, resolution messages to the default handler.
    // The text stays alive in the path, so its names stay valid.
    return path(Path::fromString(p, h), &defaultErrorHandler);
}

// For a non-empty path, true means that the run came to its end, not that something matched. False
// means that the visitor stopped it, that the path could not be used, or that a prototype or scope
// chain visit gave false; branches still queued are then dropped. For a complete match the visitor
// is told fullPath, or path when fullPath is empty.
bool DomItem::resolve(const Path &path, ResolveVisitor visitor, const ErrorHandler &h,
                      ResolveOptions options, const Path &fullPath, VList<Path> *visitedRefs) const
{
    const Path fPath = fullPath ? fullPath : path;
    const int length = path.length();
    if (length == 0)
        return visitor(fPath, *this);
    const bool trace = options.testFlag(ResolveOption::TraceVisit);
    // Slot k holds the ids of items that arrived with component k next. The extra slot is needed
    // by a lookup at the end of the path: for @lookup.type[name] the length is 3, and the slot
    // handed to visitLookup() is visited[3].
    std::vector<VisitedIds> visited(size_t(length) + 1);
    VList<ResolveToDo> toDos;
    VList<Path> localRefs;
    VList<Path> *refs = visitedRefs;

    // A leading root only chooses the start item and is used up here, so the work begins at
    // component 1. A root met later, inside the loop, is therefore an error.
    if (path.headKind() == PathEls::Kind::Root) {
        DomItem start = *this;
        const PathEls::Root *root = path.component(0).asRoot();
        switch (root->rootKind) {
        case PathRoot::Modules:
            start = environment().field(u"moduleIndexWithUri");
            break;
        case PathRoot::Cpp:
            start = environment().field(u"zeltypesFileWithPath");
            break;
        case PathRoot::Libs:
            start = environment().field(u"plugins");
            break;
        case PathRoot::Top:
            start = top();
            break;
        case PathRoot::Env:
            start = environment();
            break;
        case PathRoot::Universe:
            // The environment's universe, or the top itself when it is one.
            start = universe();
            break;
        case PathRoot::Other:
            resolveError(resolveText("Root context %1 is not known").arg(path.headName()), h);
            return false;
        }
        toDos.append(ResolveToDo{start, 1});
    } else {
        toDos.append(ResolveToDo{*this, 0});
    }

    while (!toDos.isEmpty()) {
        // Of the items queued by one branching, the last is tried first. Which target path() and
        // Reference::get() settle on depends on this order, since both stop at the first match.
        const ResolveToDo toDo = toDos.takeLast();
        // Value elements have no address of their own; the item the
        // resolution starts from stands for itself.
        auto identity = [this, &toDo](const DomItem &item) -> vuint64 {
            const vuint64 id = item.id();
            if (id == 0 && toDo.item == *this)
                return vuint64(reinterpret_cast<std::uintptr_t>(this));
            return id;
        };
        {
            const vuint64 id = identity(toDo.item);
            if (id != 0 && visited[0].contains(id))
                continue;
        }
        DomItem it = toDo.item;
        int i = toDo.pathIndex;
        bool branchExhausted = false;
        while (i < length && it && !branchExhausted) {
            const vuint64 id = identity(it);
            if (id != 0) {
                // The remaining components would only give the same results again from the same
                // item. An item reached before component 1 and again before component 2 is still
                // entered twice, because the positions have separate sets.
                if (visited[size_t(i)].contains(id)) {
                    branchExhausted = true;
                    break;
                }
                visited[size_t(i)].insert(id);
            }
            if (trace && !visitor(path.mid(0, i), it))
                return false;
            const PathEls::PathComponent &cNow = path.component(i);
            // From here on i names the component after the current one. Queued work therefore
            // stores i as it stands, and messages about the current component use i - 1.
            ++i;
            switch (cNow.kind()) {
            case PathEls::Kind::Empty: {
                // Adjacent empty components count as a single descent.
                while (i < length && path.component(i).kind() == PathEls::Kind::Empty)
                    ++i;
                if (i >= length) {
                    // Only empty components follow: this branch matches
                    // nothing, and what follows the descent is missing.
                    myResolveErrors()
                        .warning(resolveText(
                            "Resolve with path ending with empty path, matches nothing."))
                        .handle(h);
                    resolveError(resolveText("After an empty path only key, field or indexes are "
                                             "supported, not %1.")
                                     .arg(VString()),
                                 h);
                    return false;
                }
                const PathEls::Kind nextKind = path.component(i).kind();
                if (nextKind != PathEls::Kind::Key && nextKind != PathEls::Kind::Field &&
                    nextKind != PathEls::Kind::Index) {
                    resolveError(
                        resolveText(
                            "After an empty path only key, field or indexes are supported, not %1.")
                            .arg(resolveComponentText(path, i)),
                        h);
                    return false;
                }
                // The step behind the descent is tried on the items of the subtree during the
                // walk, so only what it finds is queued. With the components a, empty, b the step
                // is component 2 and after is 3, the path length, so the items found under b are
                // complete matches.
                const Path step = path.mid(i, 1);
                const int after = i + 1;
                it.visitTree(
                    Path(),
                    [&toDos, &step, after](const Path &, const DomItem &item, bool) {
                        const DomItem next = item.path(step, &defaultErrorHandler);
                        if (next)
                            toDos.append(ResolveToDo{next, after});
                        return true;
                    },
                    VisitOption::VisitSelf | VisitOption::VisitAdopted | VisitOption::Recurse |
                        VisitOption::NoPath,
                    emptyChildrenVisitor, emptyChildrenVisitor, FieldFilter::noFilter());
                branchExhausted = true;
                break;
            }
            case PathEls::Kind::Field: {
                const VStringView name = cNow.asField()->fieldName;
                // The reference is followed here and not through field(), because
                // Reference::field() calls get() without a list, and the chain of references would
                // start over empty. This way goes straight to resolve(), without the reference
                // cache.
                if (it.internalKind() == DomType::Reference && name == VStringView(u"get")) {
                    const Path ref = it.canonicalPath();
                    if (!refs)
                        refs = &localRefs;
                    if (refs->contains(ref)) {
                        reportCircularReference(*refs, ref, h);
                        it = DomItem();
                        break;
                    }
                    // Only the references being followed now make a cycle:
                    // the same reference met again on another branch is
                    // followed again.
                    const vsizetype chainLength = refs->size();
                    refs->append(ref);
                    const Reference *r = it.as<Reference>();
                    DomItem target;
                    it.resolve(
                        r->referredObjectPath,
                        [&target](const Path &, const DomItem &item) {
                            target = item;
                            return false;
                        },
                        h, ResolveOption::None, r->referredObjectPath, refs);
                    // Restores the chain to what it was before this reference, even if the nested
                    // resolution left more entries behind: from length 1 it grows to 2 or beyond
                    // and returns to 1. Left in place, ref would make a second branch through the
                    // same reference look circular.
                    while (refs->size() > chainLength)
                        refs->removeLast();
                    it = target;
                } else {
                    it = it.field(name);
                }
                break;
            }
            case PathEls::Kind::Index:
                it = it.index(cNow.asIndex()->value);
                break;
            case PathEls::Kind::Key:
                it = it.key(cNow.asKey()->keyText);
                break;
            case PathEls::Kind::Root:
                resolveError(
                    resolveText("Root path is supported only at the beginning, and only once, "
                                "found %1 at %2 in %3")
                        .arg(resolveComponentText(path, i - 1))
                        .arg(i - 1)
                        .arg(path.toString()),
                    h);
                return false;
            case PathEls::Kind::Any:
                it.visitTree(
                    Path(),
                    [&toDos, i](const Path &, const DomItem &item, bool) {
                        toDos.append(ResolveToDo{item, i});
                        return true;
                    },
                    VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor,
                    FieldFilter::noFilter());
                // When the wildcard ends the path, i already equals the length; without the flag
                // the current item would reach the check after the loop and be taken for a match.
                // The other branching components set it for the same reason.
                branchExhausted = true;
                break;
            case PathEls::Kind::Filter: {
                const PathEls::Filter *f = cNow.asFilter();
                // A filter does not move: the same item goes on to the next component, and a
                // failed predicate ends the branch without a message. A filter without a predicate
                // lets the item pass.
                if (f->predicate && !f->predicate(it))
                    branchExhausted = true;
                break;
            }
            case PathEls::Kind::Current: {
                const PathCurrent current = cNow.asCurrent()->currentKind;
                switch (current) {
                case PathCurrent::Other:
                case PathCurrent::Obj:
                    if (resolveNeedsObject(it))
                        it = it.containingObject();
                    break;
                case PathCurrent::ObjChain: {
                    // The callback returns true throughout, so a false result comes from the chain
                    // visit itself; it ends the whole resolution, including branches already
                    // queued.
                    const bool cont = it.visitPrototypeChain(
                        [&toDos, i](const DomItem &item) {
                            toDos.append(ResolveToDo{item, i});
                            return true;
                        },
                        VisitPrototypesOption::Normal, h, nullptr, refs);
                    if (!cont)
                        return false;
                    branchExhausted = true;
                    break;
                }
                case PathCurrent::ScopeChain: {
                    const bool cont = it.visitScopeChain(
                        [&toDos, i](const DomItem &item) {
                            toDos.append(ResolveToDo{item, i});
                            return true;
                        },
                        LookupOption::Normal, h);
                    if (!cont)
                        return false;
                    branchExhausted = true;
                    break;
                }
                case PathCurrent::Component:
                    it = it.component(GoTo::Strict);
                    break;
                case PathCurrent::Module:
                case PathCurrent::Ids:
                    it = it.component(GoTo::Strict).field(u"ids");
                    break;
                case PathCurrent::Types:
                    it = it.component(GoTo::Strict).field(u"exports");
                    break;
                case PathCurrent::LookupStrict:
                case PathCurrent::LookupDynamic:
                case PathCurrent::Lookup: {
                    // d is the position of the lookup, which takes three components: the directive
                    // at d, the type field at d + 1 and the name key at d + 2. They are read
                    // together here, so the finds continue at d + 3.
                    const int d = i - 1;
                    // LookupStrict and LookupDynamic settle strictness by themselves. A plain
                    // lookup asks the component first and the environment's default second; a
                    // missing or non-boolean value means not strict.
                    bool strict = current == PathCurrent::LookupStrict;
                    if (current == PathCurrent::Lookup) {
                        DomItem s = it.component(GoTo::Strict).field(u"~strictLookup~");
                        if (!s)
                            s = it.environment().field(u"defaultStrictLookup");
                        strict = s && s.value().isBool() && s.value().toBool();
                    }
                    if (it.internalKind() == DomType::ScriptExpression) {
                        resolveError(resolveText("Javascript lookups not yet implemented"), h);
                        return false;
                    }
                    // Slot d + 1 is free for this use, because the type component is read below
                    // and the main loop does not stop at that position. It keeps a second lookup
                    // from starting at the same item.
                    VisitedIds &lookupVisited = visited[size_t(d) + 1];
                    {
                        const vuint64 lid = identity(it);
                        if (lid != 0) {
                            if (lookupVisited.contains(lid)) {
                                branchExhausted = true;
                                break;
                            }
                            lookupVisited.insert(lid);
                        }
                    }
                    if (trace && !visitor(path.mid(0, d + 1), it))
                        return false;
                    // Guards the reads of components d + 1 and d + 2 below: with the directive at
                    // 0, a path of length 3 passes and one of length 2 is rejected.
                    if (d + 2 >= length) {
                        resolveError(
                            resolveText("Premature end of path, expected a field specifying the "
                                        "type, and a key specifying the name to search after a "
                                        "lookup directive in %2")
                                .arg(path.toString()),
                            h);
                        return false;
                    }
                    const PathEls::PathComponent &typeC = path.component(d + 1);
                    if (typeC.kind() != PathEls::Kind::Field) {
                        resolveError(
                            resolveText("Expected a key path specifying the type to search after "
                                        "a lookup directive, not %1 at component %2 of %3")
                                .arg(resolveComponentText(path, d + 1))
                                .arg(d + 2)
                                .arg(path.toString()),
                            h);
                        return false;
                    }
                    const VString typeName = typeC.asField()->fieldName.toString();
                    bool found = false;
                    LookupType lookupType = LookupType::Symbol;
                    VStringList names;
                    const VMap<LookupType, VString> typeNames = lookupTypeToStringMap();
                    // The names are gathered along the way for the message in case nothing
                    // matches. The comparison ignores case, and the first match is kept.
                    for (auto tIt = typeNames.cbegin(); tIt != typeNames.cend(); ++tIt) {
                        names.append(tIt.value());
                        if (!found && tIt.value().compare(typeName, Vyr::CaseInsensitive) == 0) {
                            found = true;
                            lookupType = tIt.key();
                        }
                    }
                    if (!found) {
                        resolveError(
                            resolveText("Type for lookup was expected to be one of '%1', not %2")
                                .arg(names.join(VStringView(u"', '")))
                                .arg(typeName),
                            h);
                        return false;
                    }
                    const PathEls::PathComponent &keyC = path.component(d + 2);
                    if (keyC.kind() != PathEls::Kind::Key) {
                        resolveError(
                            resolveText("Expected a key specifying the path to search after the "
                                        "@lookup directive and type, not %1 at component %2 of %3")
                                .arg(resolveComponentText(path, d + 2))
                                .arg(d + 3)
                                .arg(path.toString()),
                            h);
                        return false;
                    }
                    const VString target = keyC.asKey()->keyText;
                    // An empty name gives a warning and true, where the malformed forms above give
                    // an error and false. Returning at once loses no match, since a branch still
                    // queued would have to pass the same empty key.
                    if (target.isEmpty()) {
                        myResolveErrors()
                            .warning(resolveText(
                                         "Path with empty lookup at component %1 of %2 will match "
                                         "nothing in %3.")
                                         .arg(d + 3)
                                         .arg(path.toString())
                                         .arg(it.canonicalPath().toString()))
                            .handle(h);
                        return true;
                    }
                    const int after = d + 3;
                    it.visitLookup(
                        target,
                        [&toDos, after](const DomItem &item) {
                            toDos.append(ResolveToDo{item, after});
                            return true;
                        },
                        lookupType, strict ? LookupOption::Strict : LookupOption::Normal, h,
                        &visited[size_t(after)], refs);
                    branchExhausted = true;
                    break;
                }
                }
                break;
            }
            }
        }
        // The visitor is called only when the path was used up, yet the item may be empty: for
        // a.b, a missing a stops at i = 1 and reports nothing, while a missing b reaches i = 2 and
        // passes an empty item on. Visitors that collect results, such as the one in
        // Reference::getAll(), have to expect this.
        if (!branchExhausted && i == length && !visitor(fPath, it))
            return false;
    }
    return true;
}

} // namespace Dom
} // namespace VZelJS
