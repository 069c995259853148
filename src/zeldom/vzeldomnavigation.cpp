// Tree visits and upward navigation of the item handle.
//
// Elements keep no link to their parent: going up cuts the canonical path and
// resolves the shorter path again from the top item.

#include "zeldom/vzeldomnavigation.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include <algorithm>
#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

bool isComponentKind(DomType k)
{
    return k == DomType::ZeltypesComponent || k == DomType::ZelComponent ||
           k == DomType::GlobalComponent;
}

bool isFileKind(DomType k)
{
    return k == DomType::ZeldirFile || k == DomType::JsFile || k == DomType::ZelFile ||
           k == DomType::ZeltypesFile;
}

bool isListOrMap(DomType k)
{
    return k == DomType::Map || k == DomType::List;
}

// The components of `p`, first to last, read in one pass: component(i)
// walks the path's storage from its end, so a descent that asked for each
// in turn would cost the square of the path's length. They live as long as
// `p`'s storage.
std::vector<const PathEls::PathComponent *> componentsOf(const Path &p)
{
    std::vector<const PathEls::PathComponent *> all;
    all.reserve(std::size_t(p.length()));
    p.visitComponents([&all](const PathEls::PathComponent &c) {
        all.push_back(&c);
        return true;
    });
    return all;
}

DomItem stepDown(const DomItem &item, const Path &p, int i)
{
    return stepDown(item, p, i, p.component(i));
}

// The items at the first `count` prefixes of `p` (the shortest first),
// reached in one descent from the top, one component at a time: resolving
// each prefix from the top again would cost the depth per prefix. Prefixes
// that do not resolve give empty items, as a resolution of them would.
VList<DomItem> itemsAlongPath(const DomItem &top, const Path &p, int count)
{
    VList<DomItem> items;
    items.reserve(count);
    const AncestorTrail *trail = AncestorTrail::active();
    const int known = trail ? trail->matching(top, p, count) : 0;
    for (int i = 0; i < known; ++i)
        items.append(trail->itemAt(i));
    DomItem current = known > 0 ? items.last() : top;
    const std::vector<const PathEls::PathComponent *> components = componentsOf(p);
    for (int i = known; i < count; ++i) {
        if (current)
            current = stepDown(current, p, i, *components[std::size_t(i)]);
        items.append(current);
    }
    return items;
}

thread_local const AncestorTrail *activeTrail = nullptr;

} // namespace

DomItem stepDown(const DomItem &item, const Path &p, int i, const PathEls::PathComponent &c)
{
    switch (c.kind()) {
    case PathEls::Kind::Field:
        if (item.internalKind() != DomType::Reference || c.asField()->fieldName != u"get")
            return item.field(c.asField()->fieldName);
        break;
    case PathEls::Kind::Index:
        return item.index(c.asIndex()->value);
    case PathEls::Kind::Key:
        return item.key(c.asKey()->keyText);
    default:
        break;
    }
    return item.path(p[i], &defaultErrorHandler);
}

bool emptyChildrenVisitor(Path, const DomItem &, bool)
{
    return true;
}

// Entry i holds the item at the prefix of length i + 1 of the walk's
// current path, and that prefix's last component; an entry that is not
// known to sit at its prefix (an adopted item, or below one) matches
// nothing, and neither does anything below it. The walk's items and paths
// are the tree visit's own, alive while the walk is in them; those above
// the start are kept here.
struct AncestorTrail::Data
{
    struct Entry
    {
        const Path *path = nullptr;
        const PathEls::PathComponent *last = nullptr;
        const DomItem *item = nullptr;
        const OwningItem *owning = nullptr; // the item itself, when it is an owning item
        bool known = false;
        // Tells this entry from any entry made before at the same depth.
        vuint64 serial = 0;
    };
    // The parents found last for elements shown by address: an element is
    // asked for its parent many times while the walk stays where it is.
    struct Remembered
    {
        const DomBase *element = nullptr;
        DomType kind = DomType::Empty;
        int depth = -1;
        vuint64 serial = 0;
        Path lastStep;
    };
    DomItem top;
    Path startPath;
    std::vector<DomItem> aboveItems;
    std::vector<Path> abovePaths;
    std::vector<Entry> entries;
    vuint64 lastSerial = 0;
    mutable Remembered remembered[4];
    mutable int nextRemembered = 0;

    // The element an item shows by address (a script element, an object
    // stored in its owner), else null.
    static const DomBase *elementOf(const DomItem &item)
    {
        const ItemElement &element = item.itemElement();
        if (const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&element))
            return w->base();
        if (const ZelObject *const *o = std::get_if<const ZelObject *>(&element))
            return *o;
        return nullptr;
    }

    int depthOfOwning(const OwningItem *owning) const
    {
        for (int i = int(entries.size()) - 1; i >= 0 && owning; --i) {
            const Entry &e = entries[std::size_t(i)];
            if (e.known && e.owning == owning)
                return i;
        }
        return -1;
    }

    // The entry that holds the very element of `item` (an element stored in
    // its owner or a script element, shown by address), else -1. The
    // element keeps its own path from its owner, so an item on it with the
    // same owner sits where that entry sits: one comparison of addresses
    // per entry instead of one of components per level.
    int depthOfElement(const DomItem &item, const DomBase *base) const
    {
        if (!base)
            return -1;
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            const Entry &e = entries[std::size_t(i)];
            if (!e.known || e.item->internalKind() != item.internalKind() || e.item->base() != base)
                continue;
            return e.item->itemOwner() == item.itemOwner() ? i : -1;
        }
        return -1;
    }

    // The entry of the item's parent when the trail holds every item above
    // it, else -1. An element lies below its owner along its path from the
    // owner; an owning item is found on the trail itself.
    int parentDepth(const DomItem &item, Path *lastStep) const
    {
        if (!item || (top.base() != item.top().base()))
            return -1;
        if (domTypeIsOwningItem(item.internalKind())) {
            const int depth = depthOfOwning(item.owningItemPtr().get());
            if (depth < 1)
                return -1;
            *lastStep = *entries[std::size_t(depth)].path;
            return depth - 1;
        }
        const DomBase *element = elementOf(item);
        if (element) {
            for (const Remembered &r : remembered) {
                if (r.element == element && r.kind == item.internalKind() &&
                    r.depth < int(entries.size()) &&
                    entries[std::size_t(r.depth)].serial == r.serial) {
                    *lastStep = r.lastStep;
                    return r.depth;
                }
            }
        }
        const int depth = elementParentDepth(item, element, lastStep);
        if (element && depth >= 0) {
            Remembered &r = remembered[nextRemembered];
            nextRemembered = (nextRemembered + 1) % 4;
            r = Remembered{element, item.internalKind(), depth, entries[std::size_t(depth)].serial,
                           *lastStep};
        }
        return depth;
    }

    // parentDepth for an item that is no owning item.
    int elementParentDepth(const DomItem &item, const DomBase *element, Path *lastStep) const
    {
        if (const int depth = depthOfElement(item, element); depth >= 1) {
            *lastStep = item.pathFromOwner();
            return depth - 1;
        }
        const int ownerDepth = depthOfOwning(item.owningItemPtr().get());
        if (ownerDepth < 0)
            return -1;
        const Path fromOwner = item.pathFromOwner();
        const int length = fromOwner.length();
        if (length == 0 || ownerDepth + length - 1 >= int(entries.size()))
            return -1;
        int i = 0;
        bool held = true;
        fromOwner.visitComponents([&](const PathEls::PathComponent &c) {
            if (i == length - 1)
                return false;
            const Entry &e = entries[std::size_t(ownerDepth + 1 + i)];
            if (!e.known || !(*e.last == c)) {
                held = false;
                return false;
            }
            ++i;
            return true;
        });
        if (!held)
            return -1;
        *lastStep = fromOwner;
        return ownerDepth + length - 1;
    }
};

AncestorTrail::AncestorTrail(const DomItem &start)
    : m_data(std::make_unique<Data>()), m_previous(activeTrail)
{
    Data &d = *m_data;
    d.top = start.top();
    d.startPath = start.canonicalPath();
    const int above = d.startPath.length() - 1;
    if (above > 0) {
        // Resolved before this trail is active: the slow way, once.
        const VList<DomItem> items = itemsAlongPath(d.top, d.startPath, above);
        d.aboveItems.reserve(std::size_t(above));
        d.abovePaths.reserve(std::size_t(above));
        d.entries.reserve(std::size_t(above) + 32);
        bool known = true;
        for (int i = 0; i < above; ++i) {
            d.aboveItems.push_back(items.at(i));
            d.abovePaths.push_back(d.startPath.mid(0, i + 1));
            Data::Entry e;
            e.path = &d.abovePaths.back();
            e.last = &e.path->component(i);
            e.item = &d.aboveItems.back();
            known = known && bool(*e.item);
            e.known = known;
            if (known && domTypeIsOwningItem(e.item->internalKind()))
                e.owning = e.item->owningItemPtr().get();
            e.serial = ++d.lastSerial;
            d.entries.push_back(e);
        }
    }
    activeTrail = this;
}

AncestorTrail::~AncestorTrail()
{
    activeTrail = m_previous;
}

void AncestorTrail::enter(const Path &path, const DomItem &item, bool canonical)
{
    Data &d = *m_data;
    Data::Entry e;
    const int depth = int(d.entries.size());
    // A canonical child below a known parent, reached along the component
    // its own path ends with, sits at the parent's path and that component.
    bool known =
        canonical && item && path.length() == depth + 1 && (depth == 0 || d.entries.back().known);
    if (known && depth == d.startPath.length() - 1)
        known = path == d.startPath;
    const bool owning = domTypeIsOwningItem(item.internalKind());
    if (known) {
        const Path own = owning ? item.canonicalPath() : item.pathFromOwner();
        known = own && own.component(-1) == path.component(-1);
    }
    if (known) {
        e.path = &path;
        e.last = &path.component(-1);
        e.item = &item;
        e.known = true;
        if (owning)
            e.owning = item.owningItemPtr().get();
    }
    e.serial = ++d.lastSerial;
    d.entries.push_back(e);
}

void AncestorTrail::enterStep(const PathEls::PathComponent &step, const DomItem &item)
{
    Data &d = *m_data;
    Data::Entry e;
    const int depth = int(d.entries.size());
    // As enter() finds for the path that ends with `step` below a known
    // parent (the start itself is entered with its path); the entry keeps
    // no path, which only owning entries are asked for.
    bool known = item && depth > 0 && depth >= d.startPath.length() && d.entries.back().known &&
                 !domTypeIsOwningItem(item.internalKind());
    if (known) {
        const Path own = item.pathFromOwner();
        known = own && own.component(-1) == step;
    }
    if (known) {
        e.last = &step;
        e.item = &item;
        e.known = true;
    }
    e.serial = ++d.lastSerial;
    d.entries.push_back(e);
}

void AncestorTrail::leave()
{
    if (!m_data->entries.empty())
        m_data->entries.pop_back();
}

const AncestorTrail *AncestorTrail::active()
{
    return activeTrail;
}

int AncestorTrail::matching(const DomItem &top, const Path &p, int count) const
{
    const Data &d = *m_data;
    if (!top || top.base() != d.top.base())
        return 0;
    const int limit = std::min<int>(count, int(d.entries.size()));
    int matched = 0;
    p.visitComponents([&](const PathEls::PathComponent &c) {
        if (matched >= limit)
            return false;
        const Data::Entry &e = d.entries[std::size_t(matched)];
        if (!e.known || !(*e.last == c))
            return false;
        ++matched;
        return true;
    });
    return matched;
}

const DomItem &AncestorTrail::itemAt(int i) const
{
    return *m_data->entries[std::size_t(i)].item;
}

int AncestorTrail::parentDepth(const DomItem &item, Path *lastStep) const
{
    return m_data->parentDepth(item, lastStep);
}

bool DomItem::visitTree(const Path &basePath, ChildrenVisitor visitor, VisitOptions options,
                        ChildrenVisitor openingVisitor, ChildrenVisitor closingVisitor) const
{
    static const FieldFilter everything = FieldFilter::noFilter();
    return visitTree(basePath, visitor, options, openingVisitor, closingVisitor, everything);
}

bool DomItem::visitTree(const Path &basePath, ChildrenVisitor visitor, VisitOptions options,
                        ChildrenVisitor openingVisitor, ChildrenVisitor closingVisitor,
                        const FieldFilter &filter) const
{
    if (m_kind == DomType::Empty)
        return true;
    const bool visitSelf = options.testFlag(VisitOption::VisitSelf);
    if (visitSelf) {
        if (!visitor(basePath, *this, true))
            return false;
        if (!openingVisitor(basePath, *this, true))
            return true;
    }
    const bool noPath = options.testFlag(VisitOption::NoPath);
    const bool recurse = options.testFlag(VisitOption::Recurse);
    const bool adopted = options.testFlag(VisitOption::VisitAdopted);
    const bool res =
        iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker itemF) {
            // The sub-item is not built for the filter: it sees the empty kind.
            if (!filter(m_kind, c, DomType::Empty))
                return true;
            Path pNow;
            if (!noPath) {
                pNow = basePath;
                pNow = pNow.withComponent(c);
            }
            const DomItem item = itemF();
            const bool directChild = isCanonicalChild(item);
            if (directChild && recurse)
                return item.visitTree(pNow, visitor, options | VisitOption::VisitSelf,
                                      openingVisitor, closingVisitor, filter);
            if (!directChild && !adopted)
                return true;
            if (!visitor(pNow, item, directChild))
                return false;
            if (openingVisitor(pNow, item, directChild))
                closingVisitor(pNow, item, directChild);
            return true;
        });
    if (visitSelf)
        closingVisitor(basePath, *this, true);
    return res;
}

DomItem DomItem::goUp(int n) const
{
    if (const AncestorTrail *trail = AncestorTrail::active(); trail && n > 0) {
        Path lastStep;
        const int parent = trail->parentDepth(*this, &lastStep);
        if (parent >= 0 && parent - (n - 1) >= 0)
            return trail->itemAt(parent - (n - 1));
    }
    // The parents of an element up to its owner lie on its path from the
    // owner: reached from there, not from the top.
    if (n >= 0 && !domTypeIsOwningItem(m_kind)) {
        const Path fromOwner = pathFromOwner();
        if (n <= fromOwner.length() && fromOwner.length() > 0) {
            DomItem current = owner();
            const std::vector<const PathEls::PathComponent *> components = componentsOf(fromOwner);
            for (int i = 0; i < fromOwner.length() - n && current; ++i)
                current = stepDown(current, fromOwner, i, *components[std::size_t(i)]);
            return current;
        }
    }
    const Path p = canonicalPath();
    if (n < 0 || n >= p.length())
        return DomItem();
    DomItem current = top();
    const std::vector<const PathEls::PathComponent *> components = componentsOf(p);
    for (int i = 0; i < p.length() - n && current; ++i)
        current = stepDown(current, p, i, *components[std::size_t(i)]);
    return current;
}

DomItem DomItem::filterUp(FunctionRef<bool(DomType, const DomItem &)> filter,
                          FilterUpOptions options) const
{
    switch (options) {
    case FilterUpOptions::ReturnOuter:
    case FilterUpOptions::ReturnOuterNoSelf: {
        if (filter(internalKind(), *this) && options == FilterUpOptions::ReturnOuter)
            return *this;
        if (const AncestorTrail *trail = AncestorTrail::active()) {
            Path lastStep;
            const int parent = trail->parentDepth(*this, &lastStep);
            if (parent >= 0) {
                for (int i = parent; i >= 0; --i) {
                    const DomItem &current = trail->itemAt(i);
                    if (filter(current.internalKind(), current) &&
                        (options == FilterUpOptions::ReturnOuter || current != *this))
                        return current;
                }
                return DomItem();
            }
        }
        // The parents from the innermost out; when the parent does not
        // resolve there is none above it either.
        const Path p = canonicalPath();
        if (p.length() < 2)
            return DomItem();
        const VList<DomItem> parents = itemsAlongPath(top(), p, p.length() - 1);
        if (!parents.last())
            return DomItem();
        for (vsizetype i = parents.size() - 1; i >= 0; --i) {
            const DomItem &current = parents.at(i);
            if (filter(current.internalKind(), current) &&
                (options == FilterUpOptions::ReturnOuter || current != *this))
                return current;
        }
        return DomItem();
    }
    case FilterUpOptions::ReturnInner: {
        DomItem current = top();
        const Path p = canonicalPath();
        const AncestorTrail *trail = AncestorTrail::active();
        const int known = trail ? trail->matching(current, p, p.length()) : 0;
        for (int i = 0; i < known; ++i) {
            const DomItem &item = trail->itemAt(i);
            if (filter(item.internalKind(), item))
                return item;
        }
        if (known > 0)
            current = trail->itemAt(known - 1);
        for (int i = known; i < p.length() && current; ++i) {
            current = current.path(p[i], &defaultErrorHandler);
            if (current && filter(current.internalKind(), current))
                return current;
        }
        return DomItem();
    }
    }
    return DomItem();
}

bool DomItem::visitUp(FunctionRef<bool(const DomItem &)> visitor) const
{
    if (const AncestorTrail *trail = AncestorTrail::active()) {
        Path lastStep;
        const int parent = trail->parentDepth(*this, &lastStep);
        if (parent >= 0) {
            // The item itself as the descent from the top reaches it: the
            // step from its parent makes an item on the same element with
            // the parent's top, owner and path to the owner, which an item
            // shown by address that has those three already is.
            const DomItem &above = trail->itemAt(parent);
            const bool sameAsDescent =
                AncestorTrail::Data::elementOf(*this) && itemOwner() == above.itemOwner() &&
                itemTop() == above.itemTop() && ownerPathField() == above.ownerPathField();
            // An owning item found on the trail is there as the walk's
            // descent reached it.
            const DomItem self = sameAsDescent ? *this
                                 : domTypeIsOwningItem(m_kind)
                                     ? trail->itemAt(parent + 1)
                                     : stepDown(above, lastStep, lastStep.length() - 1);
            if (!visitor(self))
                return false;
            for (int i = parent; i >= 0; --i) {
                if (!visitor(trail->itemAt(i)))
                    return false;
            }
            return true;
        }
    }
    const Path p = canonicalPath();
    if (!p)
        return true;
    const VList<DomItem> items = itemsAlongPath(top(), p, p.length());
    for (vsizetype i = items.size() - 1; i >= 0; --i) {
        if (!visitor(items.at(i)))
            return false;
    }
    return true;
}

DomItem DomItem::containingScriptExpression() const
{
    return filterUp([](DomType k, const DomItem &) { return k == DomType::ScriptExpression; },
                    FilterUpOptions::ReturnOuter);
}

DomItem DomItem::containingFile() const
{
    return filterUp([](DomType k, const DomItem &) { return k == DomType::ZelFile; },
                    FilterUpOptions::ReturnOuter);
}

DomItem DomItem::scope(FilterUpOptions options) const
{
    return filterUp([](DomType k, const DomItem &) { return domTypeIsScope(k); }, options);
}

DomItem DomItem::component(GoTo option) const
{
    DomItem res = filterUp([](DomType k, const DomItem &) { return isComponentKind(k); },
                           FilterUpOptions::ReturnInner);
    if (res || option != GoTo::MostLikely)
        return res;
    DomItem c = *this;
    if (isListOrMap(c.internalKind()))
        c = c.containingObject();
    if (c.internalKind() == DomType::ExternalItemInfo ||
        c.internalKind() == DomType::ExternalItemPair)
        c = fileObject(GoTo::MostLikely);
    else if (c.internalKind() != DomType::ZelFile)
        return DomItem();
    return c.field(VStringView(u"components")).key(VString()).index(0);
}

DomItem DomItem::zelObject(GoTo option, FilterUpOptions options) const
{
    DomItem res =
        filterUp([](DomType k, const DomItem &) { return k == DomType::ZelObject; }, options);
    if (res || option != GoTo::MostLikely)
        return res;
    const DomItem c = component(GoTo::MostLikely);
    if (c)
        return c.field(VStringView(u"objects")).index(0);
    return DomItem();
}

DomItem DomItem::rootZelObject(GoTo option) const
{
    return zelObject(option, FilterUpOptions::ReturnInner);
}

DomItem DomItem::fileObject(GoTo option) const
{
    DomItem probe = *this;
    if (isListOrMap(probe.internalKind()))
        probe = probe.containingObject();
    if (probe.internalKind() == DomType::ExternalItemInfo ||
        (option == GoTo::MostLikely && probe.internalKind() == DomType::ExternalItemPair))
        return field(VStringView(u"currentItem"));
    DomItem f = owner();
    while (f && !isFileKind(f.internalKind())) {
        const DomItem next = f.containingObject().owner();
        // An owner that contains itself (or nothing) ends the climb.
        if (next == f)
            return DomItem();
        f = next;
    }
    return f;
}

DomItem DomItem::goToFile(const VString &canonicalFilePath) const
{
    return top()
        .field(VStringView(u"zelFileWithPath"))
        .key(canonicalFilePath)
        .field(VStringView(u"currentItem"));
}

DomItem DomItem::globalScope() const
{
    if (m_kind == DomType::GlobalScope)
        return *this;
    const DomItem env = environment();
    const std::shared_ptr<DomEnvironment> envPtr = env.ownerAs<DomEnvironment>();
    if (!envPtr)
        return DomItem();
    // The scope of the environment's global scope name, searched in this
    // environment and then its bases; added here when there is none yet (the
    // first one stored wins if several threads add it at once).
    const VString name = envPtr->globalScopeName();
    std::shared_ptr<ExternalItemInfo<GlobalScope>> record =
        envPtr->globalScopeWithName(name, EnvLookup::ThisAndBases);
    if (!record) {
        envPtr->addGlobalScope(std::make_shared<GlobalScope>(name), AddOption::KeepExisting);
        record = envPtr->globalScopeWithName(name, EnvLookup::ThisAndBases);
    }
    if (!record || !record->current())
        return DomItem();
    const std::shared_ptr<GlobalScope> &scope = record->current();
    return DomItem(env.itemTop(), scope, Path(), scope.get());
}

} // namespace Dom
} // namespace VZelJS
