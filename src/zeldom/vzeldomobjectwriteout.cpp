// Writing an object back as source text, in normalized attribute order
// (grouped by kind, sorted by name) or in the order of the source.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldommultimapentries.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlogging.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

using TT = LineWriter::TextAddType;
using Sequence = LineWriterOptions::AttributesSequence;

constexpr vuint32 unknownOffset = ~vuint32(0);

// A one-shot "empty line before the next text", disarmed by disarm(). It
// separates the groups of attributes: armIfWrote() arms it only once anything
// was written since it was made.
class Spacer
{
public:
    explicit Spacer(OutWriter &ow) : m_ow(ow), m_startCount(ow.lineWriter.addedCount()) {}
    ~Spacer() { disarm(); }
    bool wrote() const { return m_ow.lineWriter.addedCount() != m_startCount; }
    void armIfWrote()
    {
        if (wrote())
            arm();
    }
    void arm()
    {
        disarm();
        m_id = m_ow.lineWriter.addNewlinesAutospacerCallback(2);
    }
    void disarm()
    {
        if (m_id >= 0)
            m_ow.removeTextAddCallback(m_id);
        m_id = -1;
    }

private:
    OutWriter &m_ow;
    const int m_startCount;
    int m_id = -1;
};

bool isRootObjectPath(const Path &p)
{
    return p.length() == 5 && p[0].headKind() == Path::Kind::Field &&
           p[0].checkHeadName(u"components") && p[3].headKind() == Path::Kind::Field &&
           p[3].checkHeadName(u"objects");
}

// The colon between a property definition and the value of the binding
// written with it.
void writeMergedColon(OutWriter &ow)
{
    // The comments after the binding's name, which the property wrote.
    ow.regionEnd(IdentifierRegion);
    ow.writeRegion(ColonTokenRegion);
    ow.lineWriter.ensureSpace();
}

// The binding item with its pre-comments, the value after ": ", its
// post-comments: what follows a property definition that takes its binding.
void writeMergedBinding(const DomItem &binding, OutWriter &ow)
{
    writeMergedColon(ow);
    if (const Binding *b = binding.as<Binding>()) {
        b->writeOutValue(binding, ow);
    } else {
        vWarning().noquote() << "Internal error casting binding to Binding in"
                             << binding.canonicalPath().toString();
        ow.writeRegion(LeftBraceRegion);
        ow.writeRegion(RightBraceRegion);
    }
    binding.writeOutPost(ow);
}

// Whether one of the last `count` components of the path is the field
// "components".
bool namesComponentInTail(const Path &path, int count)
{
    for (int i = 1; i <= count; ++i) {
        const PathEls::Field *f = path.component(-i).asField();
        if (f && f->fieldName == VStringView(u"components"))
            return true;
    }
    return false;
}

// The component of a document that holds the object, read straight from
// the document's components map when the object's path names it there
// ("components", the component's name, its index, and no other component
// after that) and its owner is the document: the element componentOf gives
// then. Null when the path does not settle it. The path of the object whose
// path settled it last (`memo`) stands for the first steps of the paths
// that continue it.
const ZelComponent *documentComponent(const DomItem &self, const Path &pathFromOwner,
                                      OutWriter::ComponentPathMemo &memo)
{
    const int n = pathFromOwner.length();
    if (n < 3 || self.internalKind() == DomType::Empty || domTypeIsOwningItem(self.internalKind()))
        return nullptr;
    const std::shared_ptr<ZelFile> *file = std::get_if<std::shared_ptr<ZelFile>>(&self.itemOwner());
    if (!file || !*file)
        return nullptr;
    const int below = n - memo.path.length();
    if (memo.path.length() == 0 || below <= 0 || pathFromOwner.dropTail(below) != memo.path ||
        namesComponentInTail(pathFromOwner, below)) {
        const PathEls::PathComponent *components = nullptr;
        const PathEls::PathComponent *key = nullptr;
        const PathEls::PathComponent *index = nullptr;
        int i = 0;
        bool inner = false;
        // One walk over the components, from the first.
        pathFromOwner.visitComponents([&](const PathEls::PathComponent &c) {
            const PathEls::Field *f = c.asField();
            const bool isComponents = f && f->fieldName == VStringView(u"components");
            if (i == 0)
                components = isComponents ? &c : nullptr;
            else if (i == 1)
                key = &c;
            else if (i == 2)
                index = &c;
            else
                inner = isComponents;
            ++i;
            return components && !inner;
        });
        if (!components || inner || !key->asKey() || !index->asIndex())
            return nullptr;
        memo.path = pathFromOwner;
        memo.name = key->asKey()->keyText;
        memo.index = index->asIndex()->value;
    }
    const VMultiMap<VString, ZelComponent> &map = (*file)->components();
    const VString &name = memo.name;
    const vsizetype wanted = memo.index;
    const auto newest = map.find(name);
    const vsizetype count = Internal::entriesOfKey(newest, map.end(), name);
    if (wanted < 0 || wanted >= count)
        return nullptr;
    // The multimap keeps a key's newest value first; indexes count from the
    // oldest.
    auto it = newest;
    for (vsizetype k = 0; k < count - 1 - wanted; ++k)
        ++it;
    return &*it;
}

// The component that holds the object, as component(GoTo::Strict) finds it
// by walking up. The path of an object of a document from its file starts
// with its component ("components", the component's name, its index) and
// names no other component after that: that item is read directly.
DomItem componentOf(const DomItem &self, const Path &pathFromOwner)
{
    const int n = pathFromOwner.length();
    const auto isComponents = [&pathFromOwner](int i) {
        const PathEls::Field *f = pathFromOwner.component(i).asField();
        return f && f->fieldName == VStringView(u"components");
    };
    if (n >= 3 && isComponents(0)) {
        bool inner = false;
        for (int i = 3; i < n && !inner; ++i)
            inner = isComponents(i);
        const DomItem file = self.owner();
        if (!inner && file.internalKind() == DomType::ZelFile) {
            // The entry of the file's components map, read from the map
            // when the path names it by key and index.
            const PathEls::PathComponent &key = pathFromOwner.component(1);
            const PathEls::PathComponent &index = pathFromOwner.component(2);
            const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
            const DomItem c = zelFile && key.asKey() && index.asIndex()
                                  ? multiMapEntry(file, u"components", zelFile->components(),
                                                  key.asKey()->keyText, index.asIndex()->value)
                                  : file.path(pathFromOwner.mid(0, 3));
            if (c.internalKind() == DomType::ZelComponent)
                return c;
        }
    }
    return self.component(GoTo::Strict);
}

// Marks an object as the one whose attributes are written while it lives.
class EnclosingObjectGuard
{
public:
    EnclosingObjectGuard(OutWriter &ow, const DomItem &object, const FileLocations::Tree &node)
        : m_ow(ow)
    {
        m_ow.enterObject(object, node);
    }
    ~EnclosingObjectGuard() { m_ow.leaveObject(); }
    EnclosingObjectGuard(const EnclosingObjectGuard &) = delete;
    EnclosingObjectGuard &operator=(const EnclosingObjectGuard &) = delete;

private:
    OutWriter &m_ow;
};

// The comments of an id: the object records the "id" token, the id its
// colon.
void takeIdComments(OutWriter &ow)
{
    ow.takeOuterRegionComments(IdTokenRegion, IdTokenRegion);
    ow.takeOuterRegionComments(IdColonTokenRegion, IdColonTokenRegion);
    ow.takeOuterRegionComments(IdNameRegion, IdNameRegion);
    ow.moveRegionComments(ColonTokenRegion, IdColonTokenRegion);
}

// Whether an id's value holds comments of its own.
bool valueHasComments(const std::shared_ptr<ScriptExpression> &expr)
{
    return expr && expr->astComments() && !expr->astComments()->commentedElements().isEmpty();
}

// The "id: name" text. The name alone when the id's value holds no comments;
// else `value`, the value's item, whose comments (after the name, before a
// semicolon) would be lost.
void writeIdText(OutWriter &ow, const VString &name, const DomItem *value)
{
    LineWriter &lw = ow.lineWriter;
    lw.ensureNewline(1, TT::Spacing);
    ow.writeRegion(IdTokenRegion);
    ow.writeRegion(IdColonTokenRegion);
    lw.ensureSpace();
    if (value) {
        ow.regionStart(IdNameRegion);
        value->writeOut(ow);
        ow.regionEnd(IdNameRegion);
    } else {
        ow.writeRegion(IdNameRegion, name);
    }
    if (lw.options().attributesSequence == Sequence::Normalize)
        lw.ensureNewline(2, TT::Spacing);
}

// The one-index path of `i`; the first ones are made once.
Path indexPath(vsizetype i)
{
    static const std::vector<Path> first = [] {
        std::vector<Path> paths;
        for (vsizetype k = 0; k < 64; ++k)
            paths.push_back(Path::fromIndex(k));
        return paths;
    }();
    return i >= 0 && i < vsizetype(first.size()) ? first[size_t(i)] : Path::fromIndex(i);
}

} // namespace

void ZelObject::writeOut(const DomItem &self, OutWriter &ow) const
{
    writeOut(self, ow, VString());
}

void ZelObject::writeOut(const DomItem &self, OutWriter &ow, const VString &onTarget) const
{
    LineWriter &lw = ow.lineWriter;
    const bool isRoot = isRootObjectPath(m_pathFromOwner);
    ow.writeRegion(IdentifierRegion, m_name);
    if (!onTarget.isEmpty()) {
        lw.ensureSpace();
        ow.writeRegion(OnTokenRegion);
        lw.ensureSpace();
        ow.writeRegion(OnTargetRegion, onTarget);
    }
    lw.ensureSpace();
    ow.writeRegion(LeftBraceRegion);
    const int step = lw.options().formatOptions.indentSize;
    ow.indent += step;
    writeOutId(self, ow);
    const DomItem component = isRoot ? self.containingObject() : DomItem();
    if (lw.options().attributesSequence == Sequence::Preserve) {
        const std::shared_ptr<ZelFile> file = self.ownerAs<ZelFile>();
        writeOutAttributes(self, ow, component, file ? file->code() : VString());
    } else {
        writeOutSortedAttributes(self, ow, component);
    }
    ow.indent -= step;
    ow.writeRegion(RightBraceRegion);
}

void ZelObject::writeOutId(const DomItem &self, OutWriter &ow) const
{
    if (m_idStr.isEmpty())
        return;
    LineWriter &lw = ow.lineWriter;
    // Most ids are the only one of their name in a component of a document,
    // without annotations and with a value without comments: their entry's
    // item adds only the entry's comments around what is written here, and
    // it is not made.
    if (const ZelComponent *zc = documentComponent(self, m_pathFromOwner, ow.componentPathMemo)) {
        const VMultiMap<VString, Id> &idMap = zc->ids();
        const auto newest = idMap.find(m_idStr);
        if (Internal::entriesOfKey(newest, idMap.end(), m_idStr) == 1) {
            const Id &idElement = *newest;
            if (idElement.annotations.isEmpty() && !valueHasComments(idElement.value)) {
                ow.itemStart(idElement.comments);
                takeIdComments(ow);
                writeIdText(ow, m_idStr, nullptr);
                ow.itemEnd();
                lw.ensureNewline(1, TT::Spacing);
                return;
            }
        }
    }
    // Objects of one component may share an id's name: this object's is the
    // entry that refers to it.
    const DomItem component = componentOf(self, m_pathFromOwner);
    DomItem id;
    vsizetype sameName = 0;
    if (const ZelComponent *zc = component.as<ZelComponent>()) {
        // The component's own ids map, read as its field shows it.
        const VMultiMap<VString, Id> &idMap = zc->ids();
        const auto newest = idMap.find(m_idStr);
        sameName = Internal::entriesOfKey(newest, idMap.end(), m_idStr);
        if (sameName == 1)
            id = multiMapEntry(component, u"ids", idMap, newest, m_idStr, 0);
    }
    const DomItem ids = sameName == 1 ? DomItem() : component.field(u"ids").key(m_idStr);
    if (sameName != 1)
        id = ids.index(0);
    if (sameName != 1 && ids.indexes() > 1) {
        const VString mine = self.canonicalPath().toString();
        for (vint64 i = 0; i < ids.indexes(); ++i) {
            const DomItem entry = ids.index(i);
            if (entry.field(u"referredObject").field(u"referredObjectPath").value().toString() ==
                mine) {
                id = entry;
                break;
            }
        }
    }
    if (id) {
        id.writeOutPre(ow);
        takeIdComments(ow);
    }
    // The value item is built only when its comments are written.
    std::shared_ptr<ScriptExpression> expr;
    if (const Id *idElement = id.as<Id>())
        expr = idElement->value;
    else if (id)
        expr = id.field(u"value").ownerAs<ScriptExpression>();
    if (valueHasComments(expr)) {
        const DomItem value = id.field(u"value");
        writeIdText(ow, m_idStr, &value);
    } else {
        writeIdText(ow, m_idStr, nullptr);
    }
    if (id) {
        id.writeOutPost(ow);
        lw.ensureNewline(1, TT::Spacing);
    }
}

void ZelObject::writeOutSortedEnumerations(const DomItem &component, OutWriter &ow)
{
    const DomItem enums = component.field(u"enumerations");
    for (const VString &name : enums.sortedKeys()) {
        for (const DomItem &e : enums.key(name).values()) {
            ow.lineWriter.ensureNewline(1, TT::Spacing);
            e.writeOut(ow);
            ow.lineWriter.ensureNewline(1, TT::Spacing);
        }
    }
}

void ZelObject::writeOutSortedPropertyDefinition(const DomItem &self, OutWriter &ow,
                                                 VSet<VString> &mergedNames) const
{
    const DomItem defs = self.field(u"propertyDefs");
    const DomItem bindings = self.field(u"bindings");
    for (const VString &name : defs.sortedKeys()) {
        const VList<DomItem> defsOfName = defs.key(name).values();
        for (const DomItem &defItem : defsOfName) {
            const PropertyDefinition *def = defItem.as<PropertyDefinition>();
            DomItem taken;
            // Only the first binding of the name is written with the
            // property: the bindings after it (an interceptor, another
            // value) stay after it.
            const VList<DomItem> bindingsOfName = def && defsOfName.size() == 1 && !def->isRequired
                                                      ? bindings.key(name).values()
                                                      : VList<DomItem>();
            const Binding *first =
                bindingsOfName.isEmpty() ? nullptr : bindingsOfName.first().as<Binding>();
            if (first && first->bindingType() == BindingType::Normal) {
                bool fits = false;
                switch (first->valueKind()) {
                case BindingValueKind::ScriptExpression:
                    fits = true;
                    break;
                case BindingValueKind::Array:
                    fits = !def->isDefaultMember && def->isParametricType();
                    break;
                case BindingValueKind::Object:
                    fits = !def->isDefaultMember && !def->isParametricType();
                    break;
                case BindingValueKind::Empty:
                    break;
                }
                if (fits)
                    taken = bindingsOfName.first();
            }
            if (taken) {
                mergedNames.insert(name);
                taken.writeOutPre(ow);
                // The binding's name is not written: its comments before the
                // name stand before the property.
                ow.regionStart(IdentifierRegion);
            }
            defItem.writeOut(ow);
            if (taken)
                writeMergedBinding(taken, ow);
        }
    }
}

void ZelObject::writeOutSortedAttributes(const DomItem &self, OutWriter &ow,
                                         const DomItem &component) const
{
    LineWriter &lw = ow.lineWriter;
    Spacer spacer(ow);

    if (component)
        writeOutSortedEnumerations(component, ow);
    if (spacer.wrote() || !m_idStr.isEmpty())
        spacer.arm();
    VSet<VString> mergedNames;
    writeOutSortedPropertyDefinition(self, ow, mergedNames);
    spacer.disarm();

    VList<DomItem> signalList;
    VList<DomItem> methodList;
    const DomItem methods = self.field(u"methods");
    for (const VString &name : methods.sortedKeys()) {
        for (const DomItem &m : methods.key(name).values()) {
            const MethodInfo *mi = m.as<MethodInfo>();
            if (mi && mi->methodType == MethodInfo::Signal)
                signalList.append(m);
            else
                methodList.append(m);
        }
    }
    spacer.armIfWrote();
    for (const DomItem &s : signalList) {
        lw.ensureNewline(1, TT::Spacing);
        s.writeOut(ow);
        lw.ensureNewline(1, TT::Spacing);
    }
    spacer.disarm();
    spacer.armIfWrote();
    bool first = true;
    for (const DomItem &m : methodList) {
        if (!first && lw.options().functionsSpacing)
            lw.ensureNewline(2, TT::Spacing);
        first = false;
        lw.ensureNewline(1, TT::Spacing);
        m.writeOut(ow);
        lw.ensureNewline(1, TT::Spacing);
    }
    spacer.disarm();

    VList<DomItem> groups[3]; // plain, object, handler
    const DomItem bindings = self.field(u"bindings");
    for (const VString &name : bindings.sortedKeys()) {
        bool skipMerged = mergedNames.contains(name);
        // The bindings of one name keep their order (a second parse gives
        // them in the order written): one goes to the group of the one
        // before it when its own group comes earlier.
        int group = 0;
        for (const DomItem &b : bindings.key(name).values()) {
            const Binding *binding = b.as<Binding>();
            if (!binding)
                continue;
            if (skipMerged && binding->bindingType() == BindingType::Normal) {
                skipMerged = false;
                continue;
            }
            const BindingValueKind k = binding->valueKind();
            if (k == BindingValueKind::Object || k == BindingValueKind::Array)
                group = std::max(group, 1);
            else if (binding->isSignalHandler())
                group = std::max(group, 2);
            groups[group].append(b);
        }
    }
    for (const VList<DomItem> &group : groups) {
        spacer.armIfWrote();
        for (const DomItem &b : group)
            b.writeOut(ow);
        spacer.disarm();
    }

    spacer.armIfWrote();
    first = true;
    for (const DomItem &child : self.field(u"children").values()) {
        if (!first && lw.options().objectsSpacing)
            lw.ensureNewline(2, TT::Spacing);
        first = false;
        lw.ensureNewline(1, TT::Spacing);
        child.writeOut(ow);
    }
    spacer.disarm();

    if (component) {
        spacer.armIfWrote();
        for (const DomItem &sub : component.field(u"subComponents").values()) {
            lw.ensureNewline(1, TT::Spacing);
            sub.writeOut(ow);
        }
        spacer.disarm();
    }
    lw.ensureNewline(1, TT::Spacing);
}

namespace {

// The child of a location node at the one-component path of the field
// `name`, as find gives it; null when there is none. The node of an element
// has a handful of children, all fields, read in turn; a larger node is left
// to find, whose answer is kept in `found`.
const FileLocations::Node *fieldChild(const FileLocations::Node *node, VStringView name,
                                      FileLocations::Tree &found)
{
    if (!node)
        return nullptr;
    const FileLocations::ChildMap &children = node->subItems();
    if (children.size() > 8) {
        found = FileLocations::find(node->share(), Path::fromField(name));
        return found.get();
    }
    for (const FileLocations::Node *child : children.nodes()) {
        const PathEls::PathComponent *head = child->head();
        const PathEls::Field *f = head ? head->asField() : nullptr;
        if (f && f->fieldName == name && child->path().length() == 1)
            return child;
    }
    return nullptr;
}

// Look-ups of the children of one location node in the order the node keeps
// them (keys by their text, indexes by value), each going on from where the
// one before stopped: the entries of an object's maps come in that order, so
// the children are read once for all of them. A look-up that the order does
// not settle (a key the node lacks, a child of another kind) is left to
// find, so every answer is find's. The node and the children found are read
// where the tree keeps them: the cursor and its answers hold no reference of
// their own (an answer of find is kept until the next look-up).
class ChildCursor
{
public:
    explicit ChildCursor(const FileLocations::Node *node) : m_node(node)
    {
        if (m_node) {
            m_it = m_node->subItems().begin();
            m_end = m_node->subItems().end();
        }
    }

    // find(node, Path::fromKey(key)), null for an empty answer.
    const FileLocations::Node *key(const VString &key)
    {
        return seek(
            [&key](const PathEls::PathComponent &head) {
                const PathEls::Key *k = head.asKey();
                return k ? VStringView(k->keyText).compare(VStringView(key), Vyr::CaseSensitive)
                         : 1;
            },
            [&key] { return Path::fromKey(key); });
    }

    // find(node, Path::fromIndex(wanted)), null for an empty answer.
    const FileLocations::Node *index(vsizetype wanted)
    {
        return seek(
            [wanted](const PathEls::PathComponent &head) {
                const PathEls::Index *i = head.asIndex();
                return !i || i->value > wanted ? 1 : i->value < wanted ? -1 : 0;
            },
            [wanted] { return indexPath(wanted); });
    }

private:
    // Goes on past the children that `order` places before the wanted one
    // (below 0) and answers with the child it names (0); at a later child,
    // or one of another kind (above 0), find answers for `path()`.
    template<class Order, class MakePath>
    const FileLocations::Node *seek(const Order &order, const MakePath &path)
    {
        if (!m_node)
            return nullptr;
        while (m_it != m_end) {
            const FileLocations::Node *child = m_it.node();
            const PathEls::PathComponent *head = child->head();
            const int c = head ? order(*head) : 1;
            if (c < 0) {
                ++m_it;
                continue;
            }
            if (c == 0 && child->path().length() == 1)
                return (m_it++).node();
            break;
        }
        return found(FileLocations::find(m_node->share(), path()));
    }

    const FileLocations::Node *found(FileLocations::Tree &&node)
    {
        m_found = std::move(node);
        return m_found.get();
    }

    const FileLocations::Node *m_node = nullptr;
    FileLocations::ChildMap::const_iterator m_it;
    FileLocations::ChildMap::const_iterator m_end;
    FileLocations::Tree m_found;
};

// An attribute found for the source order, before its item is made: where
// it starts, the kind of its item, and what makes the item (the entry of a
// map of the object or of its component, a child, or an item made aside).
struct AttributeRef
{
    enum Source : vuint8 { Enumeration, PropertyDef, BindingEntry, Method, Child, Made };

    SourceLocation location;
    DomType kind;
    Source source;
    const void *value = nullptr;
    const VString *key = nullptr;
    vsizetype index = 0;
};

// The refs of one object. Most objects have a few attributes: they are kept
// in place, a longer list on the heap.
class AttributeRefs
{
public:
    AttributeRefs() : m_data(m_inline.refs) {}
    AttributeRefs(const AttributeRefs &) = delete;
    AttributeRefs &operator=(const AttributeRefs &) = delete;

    void push_back(const AttributeRef &ref)
    {
        if (m_size == m_capacity)
            grow();
        new (m_data + m_size) AttributeRef(ref);
        ++m_size;
    }
    size_t size() const { return m_size; }
    const AttributeRef &operator[](size_t i) const { return m_data[i]; }
    AttributeRef *begin() { return m_data; }
    AttributeRef *end() { return m_data + m_size; }
    const AttributeRef *begin() const { return m_data; }
    const AttributeRef *end() const { return m_data + m_size; }

private:
    static constexpr size_t InPlace = 16;
    static_assert(std::is_trivially_copyable_v<AttributeRef> &&
                  std::is_trivially_destructible_v<AttributeRef>);

    void grow()
    {
        std::vector<AttributeRef> bigger(m_capacity * 2);
        std::copy(m_data, m_data + m_size, bigger.begin());
        m_heap.swap(bigger);
        m_data = m_heap.data();
        m_capacity = m_heap.size();
    }

    // Not constructed until pushed.
    union InPlaceRefs {
        InPlaceRefs() {}
        AttributeRef refs[InPlace];
    } m_inline;
    std::vector<AttributeRef> m_heap;
    AttributeRef *m_data;
    size_t m_size = 0;
    size_t m_capacity = InPlace;
};

// Sorts stably: a few refs by insertion (no buffer), more by merging. Any
// stable sort gives the same order.
template<class Less> void stableSortRefs(AttributeRef *first, AttributeRef *last, Less less)
{
    if (last - first > 32) {
        std::stable_sort(first, last, less);
        return;
    }
    for (AttributeRef *i = first + 1; i < last; ++i) {
        if (!less(*i, *(i - 1)))
            continue;
        const AttributeRef moved = *i;
        AttributeRef *j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > first && less(moved, *(j - 1)));
        *j = moved;
    }
}

// Appends a ref for each entry of the multimap `map` in the order its field
// shows them (keys ascending, the values of a key oldest first), with the
// start of the entry's location node below `base`.
template<class T>
void addMapRefs(AttributeRefs &refs, const VMultiMap<VString, T> &map,
                const FileLocations::Node *base, VStringView field, AttributeRef::Source source,
                const SourceLocation &unknown)
{
    if (map.isEmpty())
        return;
    FileLocations::Tree fieldFound;
    ChildCursor keys(fieldChild(base, field, fieldFound));
    auto it = map.begin();
    const auto end = map.end();
    while (it != end) {
        const VString &key = it.key();
        auto keyEnd = it;
        vsizetype count = 0;
        for (; keyEnd != end && keyEnd.key() == key; ++keyEnd)
            ++count;
        ChildCursor indexes(keys.key(key));
        // The multimap keeps a key's newest value first: the oldest is the
        // last of the key's run.
        auto value = keyEnd;
        for (vsizetype i = 0; i < count; ++i) {
            --value;
            const FileLocations::Node *n = indexes.index(i);
            refs.push_back(AttributeRef{n ? n->info().fullRegion : unknown, T::kindValue, source,
                                        &*value, &key, i});
        }
        it = keyEnd;
    }
}

// The item of a multimap entry as forEachMultiMapEntry makes it, for the
// entry `index` of a key; `keyPath` gives the path of the key in the map, and
// is asked for only by entries shown at a path of their own.
template<class T, class KeyPath>
DomItem mapEntryItem(const DomItem &owner, KeyPath &&keyPath, vsizetype index, const T &value)
{
    if constexpr (Internal::isOwnerStoredElement<T>)
        return owner.copy(&value);
    else
        return owner.subObjectWrapItem(
            SimpleObjectWrap::fromObjectRef(keyPath().withIndex(index), value));
}

// The attributes of an object (and, with a component, its enumerations and
// sub-components) in source order, as refs, with the items they stand for
// made on request: the same items at the same paths as the object's fields
// give them.
class SourceOrder
{
public:
    SourceOrder(const ZelObject &object, const DomItem &self, const DomItem &component,
                const FileLocations::Tree &objNode);

    const AttributeRefs &refs() const { return m_refs; }
    DomItem item(const AttributeRef &ref);

private:
    const Path &keyPath(const AttributeRef &ref, const DomItem &owner, VStringView field);

    const DomItem &m_self;
    const DomItem &m_component;
    AttributeRefs m_refs;
    // Items of other components, made through their fields.
    VList<DomItem> m_made;
    // The paths of the maps by source, and the path of the key last asked for.
    Path m_mapPaths[AttributeRef::Child];
    Path m_keyPath;
    const VString *m_key = nullptr;
    AttributeRef::Source m_keySource = AttributeRef::Made;
};

SourceOrder::SourceOrder(const ZelObject &object, const DomItem &self, const DomItem &component,
                         const FileLocations::Tree &objNode)
    : m_self(self), m_component(component)
{
    FileLocations::Tree compNode;
    if (component && objNode && objNode->parent())
        compNode = objNode->parent()->parent();
    const SourceLocation unknown(unknownOffset, 0, 0, 0);
    // The attributes are gathered as plain refs with their start locations,
    // walking the location tree along the maps (each child node is read
    // once), and sorted; items are made only when asked for.
    auto addMade = [&](const DomItem &item, SourceLocation location) {
        m_refs.push_back(AttributeRef{location, item.internalKind(), AttributeRef::Made, nullptr,
                                      nullptr, m_made.size()});
        m_made.append(item);
    };
    const ZelComponent *zc = component ? component.as<ZelComponent>() : nullptr;
    if (zc) {
        addMapRefs(m_refs, zc->enumerations(), compNode.get(), u"enumerations",
                   AttributeRef::Enumeration, unknown);
    } else if (component) {
        const DomItem map = component.field(u"enumerations");
        const FileLocations::Tree fieldNode =
            compNode ? FileLocations::find(compNode, Path::fromField(u"enumerations"))
                     : FileLocations::Tree();
        for (const VString &k : map.sortedKeys()) {
            const VList<DomItem> entries = map.key(k).values();
            const FileLocations::Tree keyNode =
                fieldNode ? FileLocations::find(fieldNode, Path::fromKey(k))
                          : FileLocations::Tree();
            for (vsizetype i = 0; i < entries.size(); ++i) {
                const FileLocations::Tree n = keyNode
                                                  ? FileLocations::find(keyNode, Path::fromIndex(i))
                                                  : FileLocations::Tree();
                addMade(entries.at(i), n ? n->info().fullRegion : unknown);
            }
        }
    }
    addMapRefs(m_refs, object.propertyDefs(), objNode.get(), u"propertyDefs",
               AttributeRef::PropertyDef, unknown);
    addMapRefs(m_refs, object.bindings(), objNode.get(), u"bindings", AttributeRef::BindingEntry,
               unknown);
    addMapRefs(m_refs, object.methods(), objNode.get(), u"methods", AttributeRef::Method, unknown);
    const VList<ZelObject> &children = object.children();
    if (!children.isEmpty()) {
        FileLocations::Tree fieldFound;
        ChildCursor cursor(fieldChild(objNode.get(), u"children", fieldFound));
        for (vsizetype i = 0; i < children.size(); ++i) {
            const FileLocations::Node *n = cursor.index(i);
            m_refs.push_back(AttributeRef{n ? n->info().fullRegion : unknown, ZelObject::kindValue,
                                          AttributeRef::Child, &children.at(i), nullptr, i});
        }
    }
    if (component) {
        for (const DomItem &sub : component.field(u"subComponents").values()) {
            const FileLocations::Tree n = FileLocations::treeOf(sub);
            addMade(sub, n ? n->info().fullRegion : unknown);
        }
    }
    // Sorted by their positions (stable: ties keep the order above).
    stableSortRefs(m_refs.begin(), m_refs.end(), [](const AttributeRef &a, const AttributeRef &b) {
        if (a.location.offset != b.location.offset)
            return a.location.offset < b.location.offset;
        return int(a.kind) < int(b.kind);
    });
}

// An entry's path is its map's path, its key and its index; the key's path
// is made once for the entries of one key that follow each other.
const Path &SourceOrder::keyPath(const AttributeRef &ref, const DomItem &owner, VStringView field)
{
    if (!m_key || m_keySource != ref.source || *m_key != *ref.key) {
        Path &mapPath = m_mapPaths[ref.source];
        if (!mapPath)
            mapPath = owner.pathFromOwner().withField(field);
        m_keyPath = mapPath.withKey(*ref.key);
        m_key = ref.key;
        m_keySource = ref.source;
    }
    return m_keyPath;
}

DomItem SourceOrder::item(const AttributeRef &ref)
{
    auto pathIn = [this, &ref](const DomItem &owner, VStringView field) {
        return [this, &ref, &owner, field]() -> const Path & { return keyPath(ref, owner, field); };
    };
    switch (ref.source) {
    case AttributeRef::Enumeration:
        return mapEntryItem(m_component, pathIn(m_component, u"enumerations"), ref.index,
                            *static_cast<const EnumDecl *>(ref.value));
    case AttributeRef::PropertyDef:
        return mapEntryItem(m_self, pathIn(m_self, u"propertyDefs"), ref.index,
                            *static_cast<const PropertyDefinition *>(ref.value));
    case AttributeRef::BindingEntry:
        return mapEntryItem(m_self, pathIn(m_self, u"bindings"), ref.index,
                            *static_cast<const Binding *>(ref.value));
    case AttributeRef::Method:
        return mapEntryItem(m_self, pathIn(m_self, u"methods"), ref.index,
                            *static_cast<const MethodInfo *>(ref.value));
    case AttributeRef::Child:
        return m_self.copy(static_cast<const ZelObject *>(ref.value));
    case AttributeRef::Made:
        break;
    }
    return m_made.at(ref.index);
}

// The binding a ref stands for when its item would write nothing that the
// binding does not hold itself: a plain binding of a script value without
// annotations (its item adds only the binding's comments, and the binding's
// write-out reads the item only for values that are items of their own).
const Binding *plainScriptBinding(const AttributeRef &ref)
{
    if (ref.source != AttributeRef::BindingEntry)
        return nullptr;
    const Binding *b = static_cast<const Binding *>(ref.value);
    return b->bindingType() == BindingType::Normal &&
                   b->valueKind() == BindingValueKind::ScriptExpression &&
                   b->annotations().isEmpty()
               ? b
               : nullptr;
}

// The property definition a ref stands for when its item would add only
// the definition's comments: one without annotations (its write-out reads
// no item).
const PropertyDefinition *plainPropertyDefinition(const AttributeRef &ref)
{
    if (ref.source != AttributeRef::PropertyDef)
        return nullptr;
    const PropertyDefinition *d = static_cast<const PropertyDefinition *>(ref.value);
    return d->annotations.isEmpty() ? d : nullptr;
}

// The method a ref stands for when its item would add only the method's
// comments: one without annotations whose parameters are written without
// their items (the method's write-out reads its item only for those).
const MethodInfo *plainMethod(const AttributeRef &ref)
{
    if (ref.source != AttributeRef::Method)
        return nullptr;
    const MethodInfo *m = static_cast<const MethodInfo *>(ref.value);
    if (!m->annotations.isEmpty())
        return nullptr;
    for (const MethodParameter &p : m->parameters) {
        if (!p.writesWithoutItem())
            return nullptr;
    }
    return m;
}

// What an item of the element with these comments writes around the
// element's own write-out (DomItem::writeOut without annotations).
template<class Write> void writeAsItem(OutWriter &ow, const RegionComments &comments, Write &&write)
{
    ow.itemStart(comments);
    write();
    ow.itemEnd();
}

} // namespace

VList<std::pair<SourceLocation, DomItem>>
ZelObject::orderOfAttributes(const DomItem &self, const DomItem &component, const OutWriter *ow,
                             FileLocations::Tree *node) const
{
    const FileLocations::Tree objNode = ow ? ow->objectLocation(self) : FileLocations::treeOf(self);
    if (node)
        *node = objNode;
    SourceOrder order(*this, self, component, objNode);
    VList<std::pair<SourceLocation, DomItem>> sorted;
    sorted.reserve(vsizetype(order.refs().size()));
    for (const AttributeRef &ref : order.refs())
        sorted.emplaceBack(ref.location, order.item(ref));
    return sorted;
}

void ZelObject::writeOutAttributes(const DomItem &self, OutWriter &ow, const DomItem &component,
                                   const VString &code) const
{
    LineWriter &lw = ow.lineWriter;
    const FileLocations::Tree node = ow.objectLocation(self);
    // The attributes in the order of orderOfAttributes.
    SourceOrder order(*this, self, component, node);
    const AttributeRefs &attribs = order.refs();
    // The objects written inside this one find their location nodes from
    // this object's.
    const EnclosingObjectGuard enclosing(ow, self, node);
    for (size_t i = 0; i < attribs.size(); ++i) {
        const AttributeRef &ref = attribs[i];
        const SourceLocation &loc = ref.location;
        const vuint32 offset = loc.offset;
        const int newlines =
            (offset == unknownOffset || offset == 0 || vsizetype(offset) > code.size())
                ? 1
                : sourceNewlinesBefore(code, offset);
        lw.ensureNewline(newlines, TT::Spacing);
        if (const Binding *binding = plainScriptBinding(ref)) {
            // What the binding's item writes, without the item.
            writeAsItem(ow, binding->comments(), [&] { binding->writeOut(DomItem(), ow); });
            lw.ensureNewline(1, TT::Spacing);
            continue;
        }
        if (const MethodInfo *method = plainMethod(ref)) {
            writeAsItem(ow, method->comments, [&] { method->writeOut(DomItem(), ow); });
            lw.ensureNewline(1, TT::Spacing);
            continue;
        }
        if (ref.source == AttributeRef::Enumeration) {
            // An enumeration's item adds only its comments (it shows no
            // annotations), and its write-out reads no item.
            const EnumDecl *e = static_cast<const EnumDecl *>(ref.value);
            writeAsItem(ow, e->comments(), [&] { e->writeOut(DomItem(), ow); });
            lw.ensureNewline(1, TT::Spacing);
            continue;
        }
        if (const PropertyDefinition *def = plainPropertyDefinition(ref)) {
            // A definition followed by the binding of its value (the binding
            // starts inside the definition) is written with it, as below.
            const AttributeRef *nextRef = i + 1 < attribs.size() ? &attribs[i + 1] : nullptr;
            const bool withBinding =
                offset != unknownOffset && nextRef &&
                nextRef->source == AttributeRef::BindingEntry &&
                nextRef->location.offset < loc.end() &&
                static_cast<const Binding *>(nextRef->value)->name() == def->name;
            const Binding *binding = withBinding ? plainScriptBinding(*nextRef) : nullptr;
            if (!withBinding || binding) {
                const auto writeDefinition = [&] {
                    writeAsItem(ow, def->comments, [&] { def->writeOut(DomItem(), ow); });
                };
                if (binding) {
                    // As writeMergedBinding writes the binding's item.
                    writeAsItem(ow, binding->comments(), [&] {
                        writeDefinition();
                        writeMergedColon(ow);
                        binding->writeOutValue(DomItem(), ow);
                    });
                    ++i;
                } else {
                    writeDefinition();
                }
                lw.ensureNewline(1, TT::Spacing);
                continue;
            }
        }
        const DomItem item = order.item(ref);
        bool merged = false;
        if (item.internalKind() == DomType::PropertyDefinition && offset != unknownOffset &&
            i + 1 < attribs.size()) {
            const AttributeRef &nextRef = attribs[i + 1];
            const DomItem next = order.item(nextRef);
            if (next.internalKind() == DomType::Binding && nextRef.location.offset < loc.end() &&
                next.name() == item.name()) {
                next.writeOutPre(ow);
                item.writeOut(ow);
                writeMergedBinding(next, ow);
                ++i;
                merged = true;
            }
        }
        if (!merged)
            item.writeOut(ow);
        lw.ensureNewline(1, TT::Spacing);
    }
}

} // namespace Dom
} // namespace VZelJS
