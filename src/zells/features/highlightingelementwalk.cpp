// The highlighter's walk over the element classes of a document: the file's
// components, their objects and enumerations, the objects' definitions,
// bindings and methods, the imports, pragmas and comments, and the syntax
// trees of the scripts, each read from its own class in the order the
// generic item walk reaches it. An item is made only for an element that is
// highlighted or holds such elements; each item's location node is its
// parent's child along the step between them. Paths are made, and items
// entered on the trail the analysis climbs, only for the items above a name
// that is resolved.

#include "zells/features/highlightingvisitor.h"
#include "zells/features/highlightingvisitor_p.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomnavigation.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomsidethread.h"
#include "zeldom/vzeldomvalueelements.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>

using namespace VZelJS;
using namespace VZelJS::Dom;

namespace ZelHighlighting {

namespace {

// One item of the element walk: how it was reached from the item above it,
// and its location node. It lives in the function that walks what lies
// below it, so the trail may hold its path and item until it is left.
//
// The item of a level that only holds others (a list or a map of a field,
// a key of a multimap, a list of script elements) is made when the trail
// needs it: the elements below it are made from the item above directly.
// The location node is found when something reads it.
struct WalkLevel
{
    // Puts the item of a level together from the level above.
    using Maker = DomItem (*)(const WalkLevel &);

    // A level without an item of its own (comments and what holds them).
    WalkLevel(const WalkLevel *above, const Path &s) : parent(above), step(&s) {}
    // A level whose item `make()` gives (made in place).
    template<class Make>
    WalkLevel(const WalkLevel *above, const Path &s, Make &&make)
        : parent(above), item(make()), step(&s)
    {}
    WalkLevel(const WalkLevel *above, Maker m, const void *src, VStringView f, const Path &s)
        : parent(above), step(&s), make(m), source(src), field(f), hasItem(false)
    {}
    WalkLevel(const WalkLevel &) = delete;
    WalkLevel &operator=(const WalkLevel &) = delete;
    ~WalkLevel()
    {
        if (trail)
            trail->leave();
    }

    const WalkLevel *parent = nullptr;
    mutable DomItem item;
    const Path *step; // one component, alive while the level is
    // What makes the item, and what from: the field's values, or the key
    // of a multimap's level.
    Maker make = nullptr;
    const void *source = nullptr;
    VStringView field;
    mutable bool hasItem = true;
    mutable bool hasNode = false;
    // The location node, once found: the entry of the parent node's
    // children (alive as long as the file's tree), or ownNode.
    mutable const FileLocations::Tree *node = nullptr;
    mutable FileLocations::Tree ownNode;
    // Where among the node's children the next level below is expected:
    // the first child, then one past the child found last. The walk reaches
    // the children mostly in their key order, so a look-up usually matches
    // at the first try.
    mutable FileLocations::ChildMap::const_iterator nextChild;
    mutable bool hasNextChild = false;
    // Its path from the top, once made, and the trail it was entered on.
    mutable Path path;
    mutable bool hasPath = false;
    mutable AncestorTrail *trail = nullptr;
};

const DomItem &itemOf(const WalkLevel &l)
{
    if (!l.hasItem) {
        l.item = l.make(l);
        l.hasItem = true;
    }
    return l.item;
}

const FileLocations::Tree &nodeOf(const WalkLevel &l);

// The child of the location node of `above` along `step`, kept in `keep`,
// or null. A one-component step is compared first with the child after the
// one found there last; any other is searched for.
const FileLocations::Tree *childNode(const WalkLevel &above, const Path &step,
                                     FileLocations::Tree &keep)
{
    const FileLocations::Tree &node = nodeOf(above);
    if (!node)
        return nullptr;
    if (step.length() != 1) {
        keep = FileLocations::find(node, step);
        return keep ? &keep : nullptr;
    }
    const FileLocations::ChildMap &children = node->subItems();
    const auto it =
        children.find(step.component(0), above.hasNextChild ? above.nextChild : children.begin());
    if (it == children.end())
        return nullptr;
    above.nextChild = std::next(it);
    above.hasNextChild = true;
    keep = it.value();
    return &keep;
}

// The level's location node: its parent's child along the step between
// them, as the location tree is laid out like the paths of the items.
const FileLocations::Tree &nodeOf(const WalkLevel &l)
{
    static const FileLocations::Tree none;
    if (!l.hasNode) {
        if (l.parent)
            l.node = childNode(*l.parent, *l.step, l.ownNode);
        l.hasNode = true;
    }
    return l.node ? *l.node : none;
}

// The items of the levels that hold others, as the item above shows them.
template<class T> DomItem listOfField(const WalkLevel &l)
{
    return itemOf(*l.parent).wrap(PathEls::Field(l.field),
                                  *static_cast<const VList<T> *>(l.source));
}

template<class T> DomItem multiMapOfField(const WalkLevel &l)
{
    return itemOf(*l.parent).wrap(PathEls::Field(l.field),
                                  *static_cast<const VMultiMap<VString, T> *>(l.source));
}

DomItem keyOfMap(const WalkLevel &l)
{
    return itemOf(*l.parent).key(*static_cast<const VString *>(l.source));
}

DomItem scriptListOfField(const WalkLevel &l)
{
    const DomItem &above = itemOf(*l.parent);
    return above.subListItem(static_cast<const ScriptElements::ScriptList *>(l.source)->asList(
        above.pathFromOwner().withField(l.field)));
}

// Whether the elements of type T are plain values that an item wraps at
// their path from the owner (made from the list's or map's path, then).
template<class T>
constexpr bool wrappedAtPath = !Internal::isOwnerStoredElement<T> && Internal::WrappableValue<T> &&
                               T::kindValue != DomType::PropertyInfo;

// Element `index` of the list or multimap key at `level`, as that level's
// item shows it, made without that item where it can be: an element stored
// in its owner by address from `holder` (the item whose field holds the
// list or map: same owner, same top), a plain value wrapped at `path`.
template<class T>
DomItem elementOf(const DomItem &holder, const WalkLevel &level, vsizetype index, const T &element,
                  const Path &path)
{
    if constexpr (Internal::isOwnerStoredElement<T>)
        return holder.copy(&element);
    else if constexpr (wrappedAtPath<T>)
        return holder.subObjectWrapItem(SimpleObjectWrap::fromObjectRef(path, element));
    else
        return itemOf(level).index(index);
}

} // namespace

struct HighlightingVisitor::Part
{
    const ZelComponent *component = nullptr;
    const ZelObject *object = nullptr;
    // With `children`, the part walks the object's children [begin, end)
    // and nothing else; without, everything but the object's children, and
    // calls `atChildren` where they are (it adds their tokens).
    bool children = false;
    vsizetype begin = 0;
    vsizetype end = 0;
    std::function<void()> atChildren;
};

struct HighlightingVisitor::ElementWalk
{
    ElementWalk(HighlightingVisitor &v, const DomItem &file) : visitor(v), trail(file) {}

    HighlightingVisitor &visitor;
    AncestorTrail trail;

    Lookups &lookups() { return *visitor.m_lookups; }

    // In a split walk, the part this walk covers, and whether the part
    // that walks everything but the split object's children reached them.
    const Part *part = nullptr;
    bool reachedChildren = false;

    // The items above the walk's first item, as a walk up from it finds
    // them, and the line of the name being visited.
    VList<DomItem> aboveRoot;
    std::vector<const DomItem *> line;

    // The one-component paths of the steps, made once per walk (a deque:
    // the levels point into it while it grows).
    std::deque<Path> indexSteps;
    struct NameKey
    {
        const char16_t *text;
        vsizetype size;
        bool operator==(const NameKey &) const = default;
    };
    struct NameKeyHash
    {
        std::size_t operator()(const NameKey &k) const noexcept
        {
            return std::hash<const void *>()(k.text) ^ std::size_t(k.size);
        }
    };
    std::unordered_map<NameKey, Path, NameKeyHash> fieldSteps;

    const Path &indexStep(vsizetype i)
    {
        while (vsizetype(indexSteps.size()) <= i)
            indexSteps.push_back(Path::fromIndex(vsizetype(indexSteps.size())));
        return indexSteps[std::size_t(i)];
    }

    // `name` lives as long as the walk (a literal or a name in the DOM), so
    // its address tells it.
    const Path &fieldStep(VStringView name)
    {
        const NameKey key{name.utf16(), name.size()};
        auto it = fieldSteps.find(key);
        if (it == fieldSteps.end())
            it = fieldSteps.emplace(key, Path::fromField(name)).first;
        return it->second;
    }

    // Whether the walk goes below the level: in a range, not when its node
    // and every node below lie outside.
    bool enters(const WalkLevel &l)
    {
        if (!visitor.m_range)
            return true;
        const FileLocations::Tree &node = nodeOf(l);
        return !node || lookups().reachesRange(node, *visitor.m_range);
    }

    // The level's path from the top, made on first use: its parent's path
    // and the step (the item's canonical path, as the tree visit's).
    const Path &pathOf(const WalkLevel &l)
    {
        if (!l.hasPath && l.parent)
            l.path = Path(pathOf(*l.parent)).withComponent(l.step->component(0));
        l.hasPath = true;
        return l.path;
    }

    // Puts the level and every level above it on the trail. An owning
    // item (the file, a script expression) goes with its path; any other
    // with its step from the level above.
    void enter(const WalkLevel &l)
    {
        if (l.trail)
            return;
        if (l.parent)
            enter(*l.parent);
        const DomItem &item = itemOf(l);
        if (l.parent && !domTypeIsOwningItem(item.internalKind()))
            trail.enterStep(l.step->component(0), item);
        else
            trail.enter(pathOf(l), item, true);
        l.trail = &trail;
    }

    // The item of a script expression held by the element of `l` in
    // `field`: its owner's, at the element's path and that field.
    DomItem expressionItem(const WalkLevel &l, const Path &field,
                           const std::shared_ptr<ScriptExpression> &expression)
    {
        return DomItem(itemOf(l).itemTop(), expression,
                       Path(pathOf(l)).withComponent(field.component(0)), expression.get());
    }

    // Hands the level's item to the visitor, which finds its location node
    // if it reads it.
    void visitLevel(const WalkLevel &l)
    {
        visitor.visitItem(
            itemOf(l),
            [](const void *level) -> const FileLocations::Tree & {
                return nodeOf(*static_cast<const WalkLevel *>(level));
            },
            &l);
    }

    void visit(const WalkLevel &l)
    {
        // A name is resolved from the items above it, unless a token starts
        // where it does already (it is left as it is then).
        const DomItem &item = itemOf(l);
        if (l.parent && item.internalKind() == DomType::ScriptIdentifierExpression) {
            const auto *id = item.as<ScriptElements::IdentifierExpression>();
            if (!id || !visitor.hasTokenAt(int(id->mainRegion().offset))) {
                enter(*l.parent);
                // The items the trail gives above it, and the objects among
                // them.
                Lookups &known = lookups();
                known.nameObject = known.nameRootObject = nullptr;
                line.clear();
                for (const WalkLevel *up = &l; up; up = up->parent) {
                    const DomItem &above = itemOf(*up);
                    line.push_back(&above);
                    if (above.internalKind() == DomType::ZelObject) {
                        if (!known.nameObject)
                            known.nameObject = &above;
                        known.nameRootObject = &above;
                    }
                }
                for (const DomItem &above : aboveRoot)
                    line.push_back(&above);
                VZelLSUtils::noteWalkLine(line);
                known.nameItem = &item;
                visitLevel(l);
                known.nameItem = nullptr;
                line.clear();
                VZelLSUtils::noteWalkLine(line);
                return;
            }
        }
        visitLevel(l);
    }

    // --- Comments.

    void comment(const WalkLevel &above, const Comment &c, const Path &step)
    {
        if (visitor.m_range) {
            FileLocations::Tree keep;
            const FileLocations::Tree *node = childNode(above, step, keep);
            if (!node ||
                !Lookups::touches((*node)->info().regions.value(MainRegion), *visitor.m_range))
                return;
        }
        visitor.highlightComment(c);
    }

    void commentList(const WalkLevel &above, const VList<Comment> &list, VStringView field)
    {
        WalkLevel l(&above, fieldStep(field));
        if (!enters(l))
            return;
        for (vsizetype i = 0; i < list.size(); ++i)
            comment(l, list.at(i), indexStep(i));
    }

    void regionComments(const WalkLevel &above, const RegionComments &rc)
    {
        if (rc.isEmpty())
            return;
        WalkLevel c(&above, fieldStep(u"comments"));
        if (!enters(c))
            return;
        WalkLevel m(&c, fieldStep(u"regionComments"));
        if (!enters(m))
            return;
        std::vector<std::pair<VString, const CommentedElement *>> regions;
        for (auto it = rc.regionComments().begin(); it != rc.regionComments().end(); ++it)
            regions.emplace_back(VString(fileLocationRegionName(it.key())), &it.value());
        std::sort(regions.begin(), regions.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[name, element] : regions) {
            const Path step = Path::fromKey(name);
            WalkLevel e(&m, step);
            if (!enters(e))
                continue;
            commentList(e, element->preComments(), u"preComments");
            commentList(e, element->postComments(), u"postComments");
        }
    }

    // --- Lists and maps of elements.

    // The elements of a list field: `each` gets the level of every entry
    // (of the entries [begin, end) when `end` is set).
    template<class T, class F>
    void list(const WalkLevel &above, VStringView field, const VList<T> &values, F &&each,
              vsizetype begin = 0, vsizetype end = -1)
    {
        if (values.isEmpty())
            return;
        WalkLevel l(&above, &listOfField<T>, &values, field, fieldStep(field));
        if (!enters(l))
            return;
        const DomItem &holder = itemOf(above);
        Path listPath;
        if constexpr (wrappedAtPath<T>)
            listPath = holder.pathFromOwner().withField(field);
        const vsizetype last = end < 0 ? values.size() : std::min(end, values.size());
        for (vsizetype i = begin; i < last; ++i) {
            const T &element = values.at(i);
            Path path;
            if constexpr (wrappedAtPath<T>)
                path = listPath.withIndex(i);
            WalkLevel e(&l, indexStep(i), [&] { return elementOf(holder, l, i, element, path); });
            each(e, element);
        }
    }

    // The elements of a multimap field, by key, as the map item shows them.
    template<class T, class F>
    void multiMap(const WalkLevel &above, VStringView field, const VMultiMap<VString, T> &values,
                  F &&each)
    {
        if (values.isEmpty())
            return;
        WalkLevel m(&above, &multiMapOfField<T>, &values, field, fieldStep(field));
        if (!enters(m))
            return;
        const DomItem &holder = itemOf(above);
        Path mapPath;
        if constexpr (wrappedAtPath<T>)
            mapPath = holder.pathFromOwner().withField(field);
        // The keys ascend in the map as in the item's sorted keys; the
        // item lists the values of a key in the opposite order of the map.
        std::vector<const void *> &ofKey = keyValues;
        const std::size_t base = ofKey.size();
        for (auto it = values.begin(), end = values.end(); it != end;) {
            const VString &k = it.key();
            ofKey.resize(base);
            for (; it != end && it.key() == k; ++it)
                ofKey.push_back(&*it);
            const Path keyStep = Path::fromKey(k);
            WalkLevel l(&m, &keyOfMap, &k, VStringView(), keyStep);
            if (!enters(l))
                continue;
            Path keyPath;
            if constexpr (wrappedAtPath<T>)
                keyPath = mapPath.withKey(k);
            const vsizetype n = vsizetype(ofKey.size() - base);
            for (vsizetype i = 0; i < n; ++i) {
                const T &element = *static_cast<const T *>(ofKey[base + std::size_t(n - 1 - i)]);
                Path path;
                if constexpr (wrappedAtPath<T>)
                    path = keyPath.withIndex(i);
                WalkLevel e(&l, indexStep(i),
                            [&] { return elementOf(holder, l, i, element, path); });
                each(e, element);
            }
        }
        ofKey.resize(base);
    }

    // The values of the keys the maps being walked are at: each map keeps
    // its part past those of the maps it lies in.
    std::vector<const void *> keyValues;

    // --- Declarations.

    void objects(const WalkLevel &above, VStringView field, const VList<ZelObject> &values)
    {
        list(above, field, values, [this](const WalkLevel &e, const ZelObject &) { object(e); });
    }

    void object(const WalkLevel &l)
    {
        const ZelObject *o = l.item.as<ZelObject>();
        visit(l);
        if (!o || !enters(l))
            return;
        regionComments(l, o->comments());
        multiMap(l, u"propertyDefs", o->propertyDefs(),
                 [this](const WalkLevel &e, const PropertyDefinition &p) {
                     visit(e);
                     if (!enters(e))
                         return;
                     regionComments(e, p.comments);
                     objects(e, u"annotations", p.annotations);
                     if (p.nameIdentifiers)
                         scriptField(e, u"nameIdentifiers", p.nameIdentifiers);
                 });
        multiMap(l, u"bindings", o->bindings(),
                 [this](const WalkLevel &e, const Binding &b) { binding(e, b); });
        multiMap(l, u"methods", o->methods(),
                 [this](const WalkLevel &e, const MethodInfo &m) { method(e, m); });
        if (part && o == part->object) {
            reachedChildren = true;
            part->atChildren();
        } else
            objects(l, u"children", o->children());
        objects(l, u"annotations", o->annotations());
        if (o->nameIdentifiers())
            scriptField(l, u"nameIdentifiers", o->nameIdentifiers());
    }

    void binding(const WalkLevel &l, const Binding &b)
    {
        visit(l);
        if (!enters(l))
            return;
        switch (b.valueKind()) {
        case BindingValueKind::Object: {
            WalkLevel v(&l, fieldStep(u"value"), [&] { return b.valueItem(l.item); });
            object(v);
            break;
        }
        case BindingValueKind::ScriptExpression: {
            const Path &step = fieldStep(u"value");
            WalkLevel v(&l, step,
                        [&] { return expressionItem(l, step, b.scriptExpressionValue()); });
            // Its path from the top is the one it was made with.
            v.path = v.item.ownerPathField();
            v.hasPath = true;
            script(v);
            break;
        }
        case BindingValueKind::Array: {
            WalkLevel v(&l, fieldStep(u"value"), [&] { return b.valueItem(l.item); });
            if (!enters(v))
                break;
            const VList<ZelObject> *array = b.arrayValue();
            for (vsizetype i = 0; array && i < array->size(); ++i) {
                WalkLevel e(&v, indexStep(i), [&] { return v.item.index(i); });
                object(e);
            }
            break;
        }
        case BindingValueKind::Empty:
            break;
        }
        regionComments(l, b.comments());
        if (b.bindingIdentifiers())
            scriptField(l, u"bindingIdentifiers", b.bindingIdentifiers());
        objects(l, u"annotations", b.annotations());
    }

    void method(const WalkLevel &l, const MethodInfo &m)
    {
        visit(l);
        if (!enters(l))
            return;
        regionComments(l, m.comments);
        objects(l, u"annotations", m.annotations);
        list(l, u"parameters", m.parameters, [this](const WalkLevel &e, const MethodParameter &p) {
            if (!enters(e))
                return;
            ownedScript(e, u"defaultValue", p.defaultValue);
            ownedScript(e, u"value", p.value);
            objects(e, u"annotations", p.annotations);
            regionComments(e, p.comments);
        });
        ownedScript(l, u"returnType", m.returnType);
        ownedScript(l, u"body", m.body);
    }

    void enumeration(const WalkLevel &l, const EnumDecl &d)
    {
        visit(l);
        if (!enters(l))
            return;
        regionComments(l, d.comments());
        list(l, u"values", d.values(), [this](const WalkLevel &e, const EnumItem &item) {
            visit(e);
            if (enters(e))
                regionComments(e, item.comments());
        });
        objects(l, u"annotations", d.annotations());
    }

    void component(const WalkLevel &l, const ZelComponent &c)
    {
        visit(l);
        if (!enters(l))
            return;
        regionComments(l, c.comments());
        multiMap(l, u"enumerations", c.enumerations(),
                 [this](const WalkLevel &e, const EnumDecl &d) { enumeration(e, d); });
        objects(l, u"objects", c.objects());
        multiMap(l, u"ids", c.ids(), [this](const WalkLevel &e, const Id &id) {
            if (!enters(e))
                return;
            regionComments(e, id.comments);
            objects(e, u"annotations", id.annotations);
            ownedScript(e, u"value", id.value);
        });
        // The inline components below this one are shown here too, as items
        // of their own place: visited, not entered.
        const VList<DomItem> subComponents = c.subComponents(l.item);
        if (!subComponents.isEmpty()) {
            WalkLevel s(&l, fieldStep(u"subComponents"));
            if (enters(s)) {
                for (const DomItem &sub : subComponents)
                    visitor.visitItem(sub, lookups().ownerTreeOf(sub));
            }
        }
        if (c.nameIdentifiers())
            scriptField(l, u"nameIdentifiers", c.nameIdentifiers());
    }

    void file(const WalkLevel &l, const ZelFile &f)
    {
        if (!enters(l))
            return;
        multiMap(l, u"components", f.components(),
                 [this](const WalkLevel &e, const ZelComponent &c) { component(e, c); });
        list(l, u"pragmas", f.pragmas(), [this](const WalkLevel &e, const Pragma &p) {
            visit(e);
            if (enters(e))
                regionComments(e, p.comments);
        });
        list(l, u"imports", f.imports(), [this](const WalkLevel &e, const Import &i) {
            visit(e);
            if (enters(e))
                regionComments(e, i.comments);
        });
        regionComments(l, f.comments());
        if (const std::shared_ptr<AstComments> ast = f.astComments()) {
            WalkLevel a(&l, fieldStep(u"astComments"));
            if (enters(a)) {
                const std::pair<VList<Comment>, VList<Comment>> lists =
                    ast->collectPreAndPostComments();
                if (!lists.first.isEmpty())
                    commentList(a, lists.first, u"preComments");
                if (!lists.second.isEmpty())
                    commentList(a, lists.second, u"postComments");
            }
        }
    }

    // The run of the split object's children a part walks, reached the way
    // file(), component() and object() reach them, with nothing visited on
    // the way.
    void children(const WalkLevel &l, const ZelFile &f)
    {
        if (!enters(l))
            return;
        multiMap(
            l, u"components", f.components(), [this](const WalkLevel &e, const ZelComponent &c) {
                if (&c != part->component || !enters(e))
                    return;
                list(e, u"objects", c.objects(), [this](const WalkLevel &oe, const ZelObject &o) {
                    if (&o != part->object || !oe.item.as<ZelObject>() || !enters(oe))
                        return;
                    list(
                        oe, u"children", o.children(),
                        [this](const WalkLevel &ce, const ZelObject &) { object(ce); }, part->begin,
                        part->end);
                });
            });
    }

    // --- Scripts.

    // A script expression held by the element of `above` in `field`.
    void ownedScript(const WalkLevel &above, VStringView field,
                     const std::shared_ptr<ScriptExpression> &expression)
    {
        if (!expression)
            return;
        const Path &step = fieldStep(field);
        WalkLevel l(&above, step, [&] { return expressionItem(above, step, expression); });
        l.path = l.item.ownerPathField();
        l.hasPath = true;
        script(l);
    }

    void script(const WalkLevel &l)
    {
        const ScriptExpression *expression = l.item.as<ScriptExpression>();
        if (!expression || !enters(l))
            return;
        if (expression->scriptElement())
            scriptField(l, u"scriptElement", expression->scriptElement());
    }

    void scriptField(const WalkLevel &above, VStringView field, const ScriptElementVariant &e)
    {
        WalkLevel l(&above, fieldStep(field),
                    [&] { return above.item.subScriptElementWrapperItem(e); });
        scriptElement(l, e);
    }

    void scriptList(const WalkLevel &above, VStringView field, const ScriptElements::ScriptList &s)
    {
        WalkLevel l(&above, &scriptListOfField, &s, field, fieldStep(field));
        scriptEntries(l, s, itemOf(above));
    }

    // The entries of the list at `l`, made from `holder`: the list's item or
    // the item whose field holds it (same owner, same path from it).
    void scriptEntries(const WalkLevel &l, const ScriptElements::ScriptList &s,
                       const DomItem &holder)
    {
        if (!enters(l))
            return;
        const VList<ScriptElementVariant> &entries = s.entries();
        for (vsizetype i = 0; i < entries.size(); ++i) {
            WalkLevel e(&l, indexStep(i),
                        [&] { return holder.subScriptElementWrapperItem(entries.at(i)); });
            scriptElement(e, entries.at(i));
        }
    }

    void scriptElement(const WalkLevel &l, const ScriptElementVariant &variant)
    {
        using namespace ScriptElements;
        const std::shared_ptr<ScriptElement> e = variant.base();
        if (!e)
            return;
        const ScriptElement *element = e.get();
        // The classes are final: their type tells them apart.
        const std::type_info &type = typeid(*element);
        if (type == typeid(ScriptList)) {
            scriptEntries(l, *static_cast<const ScriptList *>(element), l.item);
            return;
        }
        visit(l);
        if (!enters(l))
            return;
        const auto field = [&](VStringView name, const ScriptElementVariant &child) {
            if (child)
                scriptField(l, name, child);
        };
        if (type == typeid(GenericScriptElement)) {
            const auto *g = static_cast<const GenericScriptElement *>(element);
            for (const auto &[name, child] : g->children()) {
                if (const ScriptElementVariant *c = std::get_if<ScriptElementVariant>(&child))
                    field(name, *c);
                else
                    scriptList(l, name, std::get<ScriptList>(child));
            }
            return;
        }
        switch (element->kind()) {
        case DomType::ScriptBlockStatement:
            scriptList(l, u"statements",
                       static_cast<const BlockStatement *>(element)->statements());
            return;
        case DomType::ScriptForStatement: {
            const auto *f = static_cast<const ForStatement *>(element);
            field(u"initializer", f->initializer);
            field(u"declarations", f->declarations);
            field(u"condition", f->condition);
            field(u"expression", f->expression);
            field(u"body", f->body);
            return;
        }
        case DomType::ScriptIfStatement: {
            const auto *i = static_cast<const IfStatement *>(element);
            field(u"condition", i->condition);
            field(u"consequence", i->consequence);
            field(u"alternative", i->alternative);
            return;
        }
        case DomType::ScriptBinaryExpression: {
            const auto *b = static_cast<const BinaryExpression *>(element);
            field(u"left", b->left);
            field(u"right", b->right);
            return;
        }
        case DomType::ScriptVariableDeclaration:
            scriptList(l, u"declarations",
                       static_cast<const VariableDeclaration *>(element)->declarations);
            return;
        case DomType::ScriptVariableDeclarationEntry: {
            const auto *d = static_cast<const VariableDeclarationEntry *>(element);
            field(u"identifier", d->identifier);
            field(u"initializer", d->initializer);
            return;
        }
        case DomType::ScriptReturnStatement:
            field(u"expression", static_cast<const ReturnStatement *>(element)->expression);
            return;
        default:
            // Names and literals hold plain values only.
            return;
        }
    }
};

namespace {

// Below this much text in the children of the root object a walk is not
// split, nor given a thread per less text than the second. A few threads at
// most; a thread that is done early takes the next run, so that a thread
// the machine holds back holds up the others less (a thread keeps its
// visitor and memo from one run to the next). Shrinking runs come in rounds
// of one run per thread, each round's runs half the text still to walk
// shared among the threads, down to a last size: the threads start on long
// runs and finish on short ones, together.
constexpr vsizetype splitFromSize = 32768;
constexpr vsizetype partSizeAtLeast = 16384;
constexpr unsigned mostParts = 4;
constexpr vsizetype shortestRunShare = 16; // of the text one thread walks

// The text walked when each run ends, for runs that shrink toward the end.
std::vector<vsizetype> shrinkingRunEnds(vsizetype total, vsizetype threads)
{
    std::vector<vsizetype> ends;
    const vsizetype shortest = std::max<vsizetype>(1, total / (threads * shortestRunShare));
    vsizetype done = 0;
    while (done < total) {
        const vsizetype size = std::max((total - done) / (2 * threads), shortest);
        for (vsizetype t = 0; t < threads && done < total; ++t) {
            done = std::min(total, done + size);
            ends.push_back(done);
        }
    }
    return ends;
}

// How a walk over a file is split: the object whose children are split,
// the component it is the root object of, and the runs of its children.
struct SplitPlan
{
    const ZelComponent *component = nullptr;
    const ZelObject *object = nullptr;
    std::vector<std::pair<vsizetype, vsizetype>> runs;
    // The threads that walk them, the calling one included.
    vsizetype threads = 1;
};

SplitPlan planSplit(const ZelFile &f, const FileLocations::Tree &fileNode, HighlightingSplit split)
{
    SplitPlan plan;
    if (split.parts == 1)
        return plan;
    // The children of the main component's root object.
    const VMultiMap<VString, ZelComponent> &components = f.components();
    if (components.count(VString()) != 1)
        return plan;
    const ZelComponent &main = *components.find(VString());
    if (main.objects().isEmpty())
        return plan;
    const ZelObject &root = main.objects().at(0);
    const VList<ZelObject> &children = root.children();
    const vsizetype n = children.size();
    if (n < 2)
        return plan;
    // Their text, read off their location nodes.
    const FileLocations::Tree childrenNode =
        fileNode ? FileLocations::find(fileNode, Path::fromField(u"components")
                                                     .withKey(VString())
                                                     .withIndex(0)
                                                     .withField(u"objects")
                                                     .withIndex(0)
                                                     .withField(u"children"))
                 : FileLocations::Tree();
    std::vector<vsizetype> sizes(std::size_t(n), 1);
    vsizetype total = 0;
    for (vsizetype i = 0; i < n; ++i) {
        const FileLocations::Tree node = childrenNode
                                             ? FileLocations::find(childrenNode, Path::fromIndex(i))
                                             : FileLocations::Tree();
        if (node)
            sizes[std::size_t(i)] =
                std::max<vsizetype>(1, node->info().regions.value(MainRegion).length);
        total += sizes[std::size_t(i)];
    }
    vsizetype parts = split.parts;
    bool shrinking = split.shrinking;
    if (parts <= 0) {
        if (total < splitFromSize)
            return plan;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        plan.threads = std::min<vsizetype>(std::min(mostParts, cores), total / partSizeAtLeast);
        parts = plan.threads;
        shrinking = true;
    } else {
        plan.threads = std::min<vsizetype>(parts, mostParts);
    }
    // Where the runs end in the text: shrinking runs for the threads, or as
    // many runs of the same text as asked for; at most one run per child.
    std::vector<vsizetype> ends;
    if (shrinking && plan.threads >= 2)
        ends = shrinkingRunEnds(total, plan.threads);
    if (ends.empty() || vsizetype(ends.size()) > n) {
        ends.clear();
        parts = std::min(parts, n);
        for (vsizetype k = 0; k < parts; ++k)
            ends.push_back(total * (k + 1) / parts);
    }
    parts = vsizetype(ends.size());
    if (parts < 2)
        return plan;
    // Runs of about the text asked for, each at least one child, in order.
    vsizetype begin = 0;
    vsizetype sum = 0;
    for (vsizetype k = 0; k < parts; ++k) {
        const vsizetype after = parts - k - 1; // runs still to come
        const vsizetype target = ends[std::size_t(k)];
        vsizetype end = begin;
        do
            sum += sizes[std::size_t(end++)];
        while (end < n - after && sum + sizes[std::size_t(end)] / 2 <= target);
        plan.runs.emplace_back(begin, end);
        begin = end;
    }
    plan.component = &main;
    plan.object = &root;
    return plan;
}

// The file's item on pointers with reference counts of their own: the items
// a part makes from it count their references to the environment and the
// file there, not in the counts every part shares (a count that threads
// change at once costs each of them a cache miss). The same item otherwise.
DomItem withOwnCounts(const DomItem &fileItem)
{
    const std::shared_ptr<ZelFile> file = fileItem.ownerAs<ZelFile>();
    const auto *env = std::get_if<std::shared_ptr<DomEnvironment>>(&fileItem.itemTop());
    if (!file || file.get() != fileItem.as<ZelFile>() || !env || !*env ||
        fileItem.pathFromOwner().length() != 0)
        return fileItem;
    const auto keepEnv = std::make_shared<std::shared_ptr<DomEnvironment>>(*env);
    const auto keepFile = std::make_shared<std::shared_ptr<ZelFile>>(file);
    return DomItem(std::shared_ptr<DomEnvironment>(keepEnv, env->get()))
        .copy(std::shared_ptr<ZelFile>(keepFile, file.get()));
}

} // namespace

HighlightingVisitor::HighlightingVisitor(const std::optional<HighlightsRange> &range)
    : m_range(range), m_walk(Walk::Elements), m_lookups(std::make_unique<Lookups>())
{}

std::vector<HighlightToken> HighlightingVisitor::takePartTokens()
{
    std::vector<HighlightToken> tokens = std::move(m_tokens);
    m_tokens.clear();
    m_takenOffsets.clear();
    m_farOffsets.clear();
    return tokens;
}

void HighlightingVisitor::walkElements(const DomItem &fileItem, HighlightingSplit split)
{
    const ZelFile *f = fileItem.as<ZelFile>();
    if (!f)
        return;
    const SplitPlan plan = planSplit(*f, m_lookups->ownerTreeOf(fileItem), split);
    if (plan.runs.empty()) {
        walkPart(fileItem, nullptr);
        return;
    }
    // Each thread walks its runs with a visitor of its own, made on that
    // thread (the analysis memo works for the thread it is made on) and
    // kept from one run to the next, as a walk in one part keeps its memo
    // from one child to the next. The calling thread walks the rest
    // meanwhile; where the children are, it takes runs too, waits for the
    // others and adds their tokens, in order, before it goes on. A thread
    // the system refuses leaves its runs to the others.
    m_parts = int(plan.runs.size());
    std::vector<Part> runs;
    for (const auto &[begin, end] : plan.runs)
        runs.push_back(Part{plan.component, plan.object, true, begin, end, {}});
    std::vector<std::vector<HighlightToken>> found(runs.size());
    std::atomic<std::size_t> next{0};
    const std::optional<HighlightsRange> range = m_range;
    const auto work = [&] {
        std::unique_ptr<HighlightingVisitor> visitor;
        DomItem file;
        for (std::size_t k; (k = next.fetch_add(1)) < runs.size();) {
            if (!visitor) {
                visitor.reset(new HighlightingVisitor(range));
                file = withOwnCounts(fileItem);
            }
            visitor->walkPart(file, &runs[k]);
            found[k] = visitor->takePartTokens();
        }
    };
    std::vector<std::unique_ptr<SideThread>> threads;
    for (vsizetype t = 1; t < plan.threads; ++t)
        threads.push_back(std::make_unique<SideThread>(work, split.onThreads));
    // A run knows only its own tokens, so it may have added one at an
    // offset taken before it: the first one of an offset stays.
    const auto addRuns = [&] {
        work();
        for (const std::unique_ptr<SideThread> &t : threads)
            t->join();
        for (const std::vector<HighlightToken> &tokens : found) {
            for (const HighlightToken &t : tokens)
                addHighlight(t.loc, t.kind, t.modifiers);
        }
    };
    const Part rest{plan.component, plan.object, false, 0, 0, addRuns};
    if (!walkPart(withOwnCounts(fileItem), &rest))
        addRuns();
}

bool HighlightingVisitor::walkPart(const DomItem &fileItem, const Part *part)
{
    const ZelFile *f = fileItem.as<ZelFile>();
    if (!f)
        return false;
    ElementWalk walk(*this, fileItem);
    walk.part = part;
    const Path noStep;
    WalkLevel root(nullptr, noStep, [&] { return fileItem; });
    root.ownNode = m_lookups->ownerTreeOf(fileItem);
    root.node = root.ownNode ? &root.ownNode : nullptr;
    root.hasNode = true;
    root.path = fileItem.canonicalPath();
    root.hasPath = true;
    walk.enter(root);
    bool self = true;
    fileItem.visitUp([&](const DomItem &item) {
        if (!self)
            walk.aboveRoot.append(item);
        self = false;
        return true;
    });
    // Every item of the walk lies in this file.
    m_lookups->walkFile = fileItem;
    if (part && part->children)
        walk.children(root, *f);
    else
        walk.file(root, *f);
    return walk.reachedChildren;
}

} // namespace ZelHighlighting
