// Objects, enumeration declarations and components.

#include "zeldom/vzeldomelements.h"

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

#include <algorithm>
#include <vector>

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

namespace {

using TT = LineWriter::TextAddType;

// The path of a field of an element (a name that lives as long as the
// program) below the element's path. An element's entries are added one
// after another, so the paths of the entries of one field share the field's
// node instead of each making one of its own: a path is a value, and the
// sharing shows only in memory. One memo per field name and thread.
class ElementFieldPathMemo
{
public:
    explicit ElementFieldPathMemo(VStringView field) : m_field(field) {}

    const Path &below(const Path &element)
    {
        // An empty element path is recomputed whatever the memo holds. Without that test it would
        // match the memo's initial empty m_element and get back an m_path that had not been
        // computed yet.
        if (!element || element != m_element) {
            m_element = element;
            m_path = element.withField(m_field);
        }
        // The reference points into the memo and changes meaning at the next call with another
        // element. elementFieldPath therefore returns a copy.
        return m_path;
    }

private:
    VStringView m_field;
    Path m_element;
    Path m_path;
};

// The values index the memos array in elementFieldPath, so both must keep the same order: Bindings
// is entry 0 and Objects entry 5. A new field needs an entry at the same place in both.
enum class ElementField { Bindings, Methods, Children, PropertyDefs, Ids, Objects };

// The memo compares paths by value, so it needs no reset when an element moves: once
// updatePathFromOwner has changed the element's path, the next call sees a different path and
// rebuilds. Being thread_local, the memos need no lock.
Path elementFieldPath(const Path &element, ElementField field)
{
    thread_local ElementFieldPathMemo memos[] = {
        ElementFieldPathMemo(u"bindings"), ElementFieldPathMemo(u"methods"),
        ElementFieldPathMemo(u"children"), ElementFieldPathMemo(u"propertyDefs"),
        ElementFieldPathMemo(u"ids"),      ElementFieldPathMemo(u"objects")};
    return memos[int(field)].below(element);
}

// The names of the fields the object does not warn about when asked for.
bool isExemptField(VStringView name)
{
    return name == VStringView(u"fileLocationsTree");
}

// The target of a reference item (quietly: an id that leads nowhere is no
// error here).
DomItem referredItem(const DomItem &ref)
{
    return ref.get(&silentError);
}

// The id element of a component, or the empty item.
DomItem lookupId(const DomItem &self, const VString &name)
{
    // The name is looked up in the component that encloses self. If several ids share the name,
    // the entry at index 0 is the one used.
    return self.component(GoTo::Strict).field(u"ids").key(name).index(0);
}

} // namespace

// ---- ZelObject

VList<VString> ZelObject::fields()
{
    // The list is the same for each object, so a name in it does not promise a value: field()
    // returns the empty item for an idStr, prototypes or nextScope that is not set.
    static const VList<VString> res{u"comments"_s,    u"idStr"_s,        u"name"_s,
                                    u"prototypes"_s,  u"nextScope"_s,    u"propertyDefs"_s,
                                    u"bindings"_s,    u"methods"_s,      u"children"_s,
                                    u"annotations"_s, u"propertyInfos"_s};
    return res;
}

VList<VString> ZelObject::fields(const DomItem &) const
{
    return fields();
}

// Hands the fields to the visitor in a fixed order and stops with false as soon as one visit
// returns false. An empty idStr, prototypes, nextScope or nameIdentifiers is left out, while the
// name and the wrapped collections are passed on even when empty. The default property name is
// left to iterateDirectSubpaths.
bool ZelObject::iterateBaseDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!CommentableDomElement::iterateDirectSubpaths(self, visitor))
        return false;
    if (!m_idStr.isEmpty() && !self.dvValueField(visitor, u"idStr", m_idStr))
        return false;
    if (!self.dvValueField(visitor, u"name", m_name))
        return false;
    if (!m_prototypePaths.isEmpty() &&
        !self.dvReferences(visitor, PathEls::Field(u"prototypes"), m_prototypePaths))
        return false;
    // Rare fields are read through get() and written through edit(). Reading must not use edit(),
    // which would make a block for an object that has no rare values.
    const Rare &rare = m_rare.get();
    if (rare.nextScopePath && !self.dvReferenceField(visitor, u"nextScope", rare.nextScopePath))
        return false;
    if (!self.dvWrapField(visitor, u"propertyDefs", rare.propertyDefs))
        return false;
    if (!self.dvWrapField(visitor, u"bindings", m_bindings))
        return false;
    if (!self.dvWrapField(visitor, u"methods", m_methods))
        return false;
    if (!self.dvWrapField(visitor, u"children", m_children))
        return false;
    if (!self.dvWrapField(visitor, u"annotations", rare.annotations))
        return false;
    // The callback goes through field(), so the map of property infos is put together in one place
    // for both visiting and asking by name.
    if (!self.dvItemField(visitor, u"propertyInfos",
                          [&]() { return field(self, u"propertyInfos"); }))
        return false;
    if (rare.nameIdentifiers && !self.dvItemField(visitor, u"nameIdentifiers", [&]() {
            return self.subScriptElementWrapperItem(rare.nameIdentifiers);
        }))
        return false;
    return true;
}

// Adds defaultPropertyName after the base fields. Its value is computed in a callback because
// finding it may mean walking the whole prototype chain.
bool ZelObject::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!iterateBaseDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent c = PathEls::Field(u"defaultPropertyName");
    return self.dvValueLazy(visitor, c, [&]() { return defaultPropertyName(self); });
}

// Answers a field by name without visiting the others. The cases mirror iterateBaseDirectSubpaths:
// a field added there needs a case here as well, or asking for it by name ends in the warning at
// the bottom and an empty item.
DomItem ZelObject::field(const DomItem &self, VStringView name) const
{
    if (name == VStringView(u"name"))
        return self.subDataItem(PathEls::Field(u"name"), m_name);
    if (name == VStringView(u"idStr"))
        return m_idStr.isEmpty() ? DomItem() : self.subDataItem(PathEls::Field(u"idStr"), m_idStr);
    if (name == VStringView(u"methods"))
        return self.wrap(PathEls::Field(u"methods"), m_methods);
    if (name == VStringView(u"bindings"))
        return self.wrap(PathEls::Field(u"bindings"), m_bindings);
    if (name == VStringView(u"propertyDefs"))
        return self.wrap(PathEls::Field(u"propertyDefs"), m_rare.get().propertyDefs);
    if (name == VStringView(u"comments"))
        return DomBase::field(self, name);
    if (name == VStringView(u"children"))
        return self.wrap(PathEls::Field(u"children"), m_children);
    if (name == VStringView(u"annotations"))
        return self.wrap(PathEls::Field(u"annotations"), m_rare.get().annotations);
    if (name == VStringView(u"nextScope")) {
        const Path &next = m_rare.get().nextScopePath;
        return next ? self.subReferenceItem(PathEls::Field(u"nextScope"), next) : DomItem();
    }
    if (name == VStringView(u"prototypes")) {
        return m_prototypePaths.isEmpty()
                   ? DomItem()
                   : self.subReferencesItem(PathEls::Field(u"prototypes"), m_prototypePaths);
    }
    if (name == VStringView(u"propertyInfos")) {
        // The map stores no entries. Its keys come from propertyInfoNames() and a value is
        // computed by propertyInfoWithName() when its key is looked up. Both callbacks reach the
        // object through map.container() and capture nothing, so they do not depend on the
        // lifetime of this call's arguments.
        const Path mapPath = self.pathFromOwner().withField(u"propertyInfos");
        return self.subMapItem(Map(
            mapPath,
            [](const DomItem &map, const VString &k) {
                const DomItem obj = map.container();
                return map.subObjectWrapItem(SimpleObjectWrap::fromDataObject(
                    map.pathFromOwner().withKey(k), obj.propertyInfoWithName(k)));
            },
            [](const DomItem &map) { return map.container().propertyInfoNames(); },
            u"PropertyInfo"_s));
    }
    if (name == VStringView(u"nameIdentifiers") && m_rare.get().nameIdentifiers)
        return self.subScriptElementWrapperItem(m_rare.get().nameIdentifiers);
    if (name == VStringView(u"defaultPropertyName"))
        return self.subDataItem(PathEls::Field(u"defaultPropertyName"), defaultPropertyName(self));
    // An unknown name is not a failure: it is logged and yields the empty item. Exempt names give
    // the same result without the log entry.
    if (!isExemptField(name)) {
        vCWarning(domLog).noquote().nospace() << "Asked non existing field " << name
                                              << " in ZelObject " << m_pathFromOwner.toString();
    }
    return DomItem();
}

// Elements store their own path, so a move has to be repeated for the entries of the maps and
// lists below, each under its field name. A new member that holds elements with stored paths must
// be added here, or its entries keep their old place.
void ZelObject::updatePathFromOwner(const Path &newPath)
{
    DomElement::updatePathFromOwner(newPath);
    // ifHeld() gives null for an object without a rare block, so moving such an object does not
    // create one.
    Rare *rare = m_rare.ifHeld();
    if (rare)
        updatePathFromOwnerMultiMap(rare->propertyDefs, newPath, u"propertyDefs");
    updatePathFromOwnerMultiMap(m_bindings, newPath, u"bindings");
    updatePathFromOwnerMultiMap(m_methods, newPath, u"methods");
    updatePathFromOwnerQList(m_children, newPath, u"children");
    if (rare)
        updatePathFromOwnerQList(rare->annotations, newPath, u"annotations");
}

bool ZelObject::iterateSubOwners(const DomItem &self,
                                 FunctionRef<bool(const DomItem &owner)> visitor) const
{
    // The bindings in the order of the item's "bindings" map (names
    // ascending, the values of one name oldest first) and the children in
    // list order. Their items are made from the elements directly, as the
    // map's and the list's entries are: going through those items would
    // build a map, a key list and a list of items per object.
    const Path bindingsPath =
        m_bindings.isEmpty() ? Path() : self.pathFromOwner().withField(u"bindings");
    // Filled again for each name, which reuses its storage. The pointers lead into m_bindings,
    // which must not change while the visitor runs.
    std::vector<const Binding *> sameName;
    for (auto it = m_bindings.cbegin(), end = m_bindings.cend(); it != end;) {
        const VString &name = it.key();
        sameName.clear();
        // This inner loop is what advances the iterator; the outer loop has no step of its own. It
        // leaves the iterator at the first entry of the next name.
        for (; it != end && it.key() == name; ++it)
            sameName.push_back(&*it);
        Path namePath;
        vint64 index = -1;
        // The map gives the values of one name newest first, so walking the collected ones
        // backwards numbers the oldest 0, as in the item's map.
        for (auto b = sameName.crbegin(); b != sameName.crend(); ++b) {
            // Counted before the kind is checked, so skipped values keep their number. If the
            // oldest and the third value of a name are expressions and the second is an object,
            // the visitor sees indexes 0 and 2.
            ++index;
            // Only expressions are owners: other values are not made at all,
            // and the value is asked of the binding, not searched among its
            // fields.
            const Binding *binding = *b;
            if (binding->valueKind() != BindingValueKind::ScriptExpression)
                continue;
            // Made at the first expression of the name and shared by the later ones. Names without
            // expressions cost no path.
            if (!namePath)
                namePath = bindingsPath.withKey(name);
            const DomItem bindingItem = self.subObjectWrapItem(
                SimpleObjectWrap::fromObjectRef(namePath.withIndex(index), *binding));
            const DomItem v = binding->valueItem(bindingItem);
            // The kind the binding reported is checked again on the item made from it, so the
            // visitor receives nothing but script expression items.
            if (v.internalKind() != DomType::ScriptExpression)
                continue;
            // The visitor walks on below the expression itself if it wants
            // to: walking here too would visit the owners below it twice.
            if (!visitor(v))
                return false;
        }
    }
    // Children come after the object's own bindings. The child's item is made as a copy of self
    // that points at the child, and a false from any depth ends the whole walk.
    for (const ZelObject &child : m_children) {
        if (!child.iterateSubOwners(self.copy(&child), visitor))
            return false;
    }
    return true;
}

// Looks at this object alone, not at its prototypes. A name set explicitly wins; otherwise the
// first property definition marked as default member in map order is taken. The result is a null
// string if there is neither.
VString ZelObject::localDefaultPropertyName() const
{
    const Rare &rare = m_rare.get();
    if (!rare.defaultPropertyName.isEmpty())
        return rare.defaultPropertyName;
    for (auto it = rare.propertyDefs.cbegin(); it != rare.propertyDefs.cend(); ++it) {
        if (it->isDefaultMember)
            return it.key();
    }
    return VString();
}

VString ZelObject::defaultPropertyName(const DomItem &self) const
{
    VString res = localDefaultPropertyName();
    if (!res.isEmpty())
        return res;
    // The object itself was asked above, hence SkipFirst. The callback returns true to go on while
    // no name is found: with prototypes A (no default) and B (default "items"), A lets the walk
    // continue and B ends it with "items". A prototype that is not a ZelObject leaves the result
    // empty and is passed over.
    self.visitPrototypeChain(
        [&res](const DomItem &o) {
            if (const ZelObject *obj = o.as<ZelObject>())
                res = obj->localDefaultPropertyName();
            return res.isEmpty();
        },
        VisitPrototypesOption::SkipFirst, &silentError);
    // With no default found along the whole chain, the name falls back to "data", so callers do
    // not get an empty string.
    return res.isEmpty() ? u"data"_s : res;
}

// Stores the definition under its name and returns the path of the new entry. The rare block is
// made here if the object had none.
Path ZelObject::addPropertyDef(const PropertyDefinition &propertyDef, AddOption option,
                               PropertyDefinition **pDef)
{
    return insertUpdatableElementInMultiMap(
        elementFieldPath(m_pathFromOwner, ElementField::PropertyDefs), m_rare.edit().propertyDefs,
        propertyDef.name, propertyDef, option, pDef);
}

Path ZelObject::addBinding(const Binding &binding, AddOption option, Binding **bPtr)
{
    return addBinding(binding, option, bPtr,
                      elementFieldPath(m_pathFromOwner, ElementField::Bindings));
}

// For callers that already hold the path of the bindings field. It must be this object's path
// followed by "bindings", because the path of the stored entry is built from it.
Path ZelObject::addBinding(const Binding &binding, AddOption option, Binding **bPtr,
                           const Path &bindingsPath)
{
    return insertUpdatableElementInMultiMap(bindingsPath, m_bindings, binding.name(), binding,
                                            option, bPtr);
}

Path ZelObject::addBinding(Binding &&binding, AddOption option, Binding **bPtr,
                           const Path &bindingsPath)
{
    return insertUpdatableElementInMultiMap(bindingsPath, m_bindings, binding.name(),
                                            std::move(binding), option, bPtr);
}

Path ZelObject::addMethod(const MethodInfo &functionDef, AddOption option, MethodInfo **mPtr)
{
    return insertUpdatableElementInMultiMap(
        elementFieldPath(m_pathFromOwner, ElementField::Methods), m_methods, functionDef.name,
        functionDef, option, mPtr);
}

Path ZelObject::addMethod(MethodInfo &&functionDef, AddOption option, MethodInfo **mPtr,
                          const Path &methodsPath)
{
    // The key is copied before the move. A reference to functionDef.name would point into the
    // object being moved from, and the insert could find the name already gone.
    const VString key = functionDef.name;
    return insertUpdatableElementInMultiMap(methodsPath, m_methods, key, std::move(functionDef),
                                            option, mPtr);
}

Path ZelObject::addChild(const ZelObject &child, ZelObject **cPtr)
{
    return addChild(child, cPtr, elementFieldPath(m_pathFromOwner, ElementField::Children));
}

Path ZelObject::addChild(const ZelObject &child, ZelObject **cPtr, const Path &childrenPath)
{
    return appendUpdatableElementInQList(childrenPath, m_children, child, cPtr);
}

Path ZelObject::addAnnotation(const ZelObject &annotation, ZelObject **aPtr)
{
    return appendUpdatableElementInQList(m_pathFromOwner.withField(u"annotations"),
                                         m_rare.edit().annotations, annotation, aPtr);
}

// The setters of the rare fields make their block only for a value other
// than the default.
void ZelObject::setPropertyDefs(const VMultiMap<VString, PropertyDefinition> &p)
{
    // The isHeld() test lets an empty value clear an earlier one. On a fresh object an empty map
    // does nothing, but after a non-empty map was set the block exists and the empty map has to
    // replace it. The other setters with this test work the same way.
    if (!p.isEmpty() || m_rare.isHeld())
        m_rare.edit().propertyDefs = p;
}

void ZelObject::setNextScopePath(const Path &p)
{
    if (p || m_rare.isHeld())
        m_rare.edit().nextScopePath = p;
}

void ZelObject::setDefaultPropertyName(const VString &name)
{
    // Tests for null rather than empty, so an empty but non-null name does make the block.
    // localDefaultPropertyName treats both as not set.
    if (!name.isNull() || m_rare.isHeld())
        m_rare.edit().defaultPropertyName = name;
}

void ZelObject::setAnnotations(const VList<ZelObject> &a)
{
    if (!a.isEmpty() || m_rare.isHeld())
        m_rare.edit().annotations = a;
}

void ZelObject::setSemanticScope(const SemanticScope &scope)
{
    // There is no test for a default value here: setting a scope makes the rare block whatever the
    // scope holds.
    m_rare.edit().semanticScope = scope;
}

void ZelObject::setNameIdentifiers(const ScriptElementVariant &v)
{
    if (v || m_rare.isHeld())
        m_rare.edit().nameIdentifiers = v;
}

Path ZelObject::addPrototypePath(const Path &prototypePath)
{
    // A path already in the list is not added twice; its existing index is returned. With A and B
    // stored, adding A again returns prototypes[0] and adding C returns prototypes[2].
    vsizetype idx = m_prototypePaths.indexOf(prototypePath);
    if (idx < 0) {
        idx = m_prototypePaths.size();
        m_prototypePaths.append(prototypePath);
    }
    // The returned path starts at this object's own field and does not include m_pathFromOwner,
    // unlike the paths returned for bindings, methods and children. The static node is shared by
    // the results.
    static const Path prototypes = Path::fromField(u"prototypes");
    return prototypes.withIndex(idx);
}

// The repeated-name rule below reports only from the third element of one
// name on (index 2 or more), not from the second: the suite's test programs
// check exactly this behaviour, so it stays as it is.
namespace {
void reportRepeated(MutableDomItem &self, const Path &p, const char *text, const VString &name)
{
    if (p && p.last().headIndex(0) > 1) {
        // The entry has already been stored when this runs. The error is added to the owner's
        // errors and does not take the entry out again.
        self.owner().addError(domParsingErrors().error(vTranslate("ZelObject", text).arg(name)));
    }
}
} // namespace

// This and the two overloads below add through the plain methods, then find the new entry from
// self.owner() by the returned path. Hence self must be the item of this very object, or the path
// would lead to another place.
MutableDomItem ZelObject::addPropertyDef(MutableDomItem &self,
                                         const PropertyDefinition &propertyDef, AddOption option)
{
    const Path p = addPropertyDef(propertyDef, option);
    reportRepeated(self, p, "Repeated PropertyDefinition with name %1", propertyDef.name);
    return MutableDomItem(self.owner(), p);
}

MutableDomItem ZelObject::addBinding(MutableDomItem &self, const Binding &binding, AddOption option)
{
    const Path p = addBinding(binding, option);
    reportRepeated(self, p, "Repeated binding with name %1", binding.name());
    return MutableDomItem(self.owner(), p);
}

MutableDomItem ZelObject::addMethod(MutableDomItem &self, const MethodInfo &functionDef,
                                    AddOption option)
{
    const Path p = addMethod(functionDef, option);
    reportRepeated(self, p, "Repeated Method with name %1", functionDef.name);
    return MutableDomItem(self.owner(), p);
}

LocallyResolvedAlias
ZelObject::resolveAlias(const DomItem &self,
                        const std::shared_ptr<ScriptExpression> &accessSequence) const
{
    // An expression that dotExpressionToList turns into an empty list gives a default result, as
    // an empty access sequence does.
    return resolveAlias(self, dotExpressionToList(accessSequence));
}

// Follows a dotted access such as id.prop.sub. The first name is an id and gives the base object;
// the loop then takes the remaining names from accessedPath one at a time, stepping into object
// values and replacing aliases by what they point to. It ends when no names are left, when a value
// that is not an object is reached, or with a status that tells why it stopped.
LocallyResolvedAlias ZelObject::resolveAlias(const DomItem &self,
                                             const VList<VString> &accessSequence) const
{
    LocallyResolvedAlias res;
    if (accessSequence.isEmpty())
        return res;
    // At most an id and two properties are accepted. This is tested before any lookup, so a
    // sequence of four names is TooDeep even if its id does not exist.
    if (accessSequence.size() > 3) {
        res.status = LocallyResolvedAlias::Status::TooDeep;
        return res;
    }
    // Ids are looked up from self at every step, including those named by aliases found further
    // along, and not from the object reached so far.
    auto idTarget = [&self](const VString &id) {
        return referredItem(lookupId(self, id).field(u"referredObject"));
    };
    DomItem obj = idTarget(accessSequence.first());
    // An unknown first id leaves the default result. An unknown id inside an alias is reported as
    // Invalid further down.
    if (!obj)
        return res;
    res.baseObject = obj;
    res.accessedPath = accessSequence.mid(1);
    res.typeName = obj.name();
    res.status = LocallyResolvedAlias::Status::ResolvedObject;
    // Holds the alias definitions already followed, which is what ends the loop. Other steps
    // shorten accessedPath, but an alias can make it longer; as each definition is followed once,
    // that cannot go on for ever.
    VSet<VString> visited;
    while (!res.accessedPath.isEmpty()) {
        const VString p = res.accessedPath.first();
        const DomItem defItem = res.baseObject.field(u"propertyDefs").key(p).index(0);
        const PropertyDefinition *def = defItem.as<PropertyDefinition>();
        // Only definitions on the object itself are searched. For a name that has none, the status
        // stays ResolvedObject and accessedPath still starts with that name, so a caller has to
        // check that the path is empty before taking the base object as the final target.
        if (!def)
            return res;
        const DomItem value = res.baseObject.field(u"bindings").key(p).index(0).field(u"value");
        if (!def->isAlias()) {
            res.localPropertyDef = defItem;
            res.typeName = def->typeName;
            res.accessedPath.removeFirst();
            // A property whose value is an object becomes the new base, so the next name is
            // searched in that object. The name has been removed from accessedPath by now.
            if (value.as<ZelObject>()) {
                res.baseObject = value;
                res.typeName = value.name();
                res.status = LocallyResolvedAlias::Status::ResolvedObject;
                continue;
            }
            // The value is not an object, so the walk cannot go deeper. Names behind the property
            // stay in accessedPath: for a.b.c with b a plain property, baseObject is the target of
            // a and accessedPath is [c].
            res.status = LocallyResolvedAlias::Status::ResolvedProperty;
            return res;
        }
        // The type is unknown until the alias is followed. If one of the checks below fails, the
        // result carries an empty type name.
        res.typeName.clear();
        ++res.aliasCount;
        const VString defKey = defItem.canonicalPath().toString();
        // Example: x.p is an alias to y.q and y.q an alias to x.p. The walk records x.p, then y.q,
        // meets x.p again and returns Loop with aliasCount 3, since the repeated visit is counted
        // too.
        if (visited.contains(defKey)) {
            res.status = LocallyResolvedAlias::Status::Loop;
            return res;
        }
        visited.insert(defKey);
        const std::shared_ptr<ScriptExpression> expr = value.ownerAs<ScriptExpression>();
        if (value.internalKind() != DomType::ScriptExpression || !expr) {
            res.status = LocallyResolvedAlias::Status::Invalid;
            return res;
        }
        const VList<VString> names = dotExpressionToList(expr);
        if (names.isEmpty()) {
            res.status = LocallyResolvedAlias::Status::Invalid;
            return res;
        }
        // The limit applies to the alias expression alone. The path joined below may be longer,
        // because names left over from the access are appended to it.
        if (names.size() > 3) {
            res.status = LocallyResolvedAlias::Status::TooDeep;
            return res;
        }
        const DomItem target = idTarget(names.first());
        // The alias's names after its id take the place of the alias itself, followed by what was
        // still to be resolved. With accessedPath [p, w] and p an alias to y.q, the base becomes
        // the target of y and the path [q, w].
        VList<VString> rest = names.mid(1);
        rest.append(res.accessedPath.mid(1));
        res.accessedPath = rest;
        res.baseObject = target;
        if (!target) {
            res.status = LocallyResolvedAlias::Status::Invalid;
            return res;
        }
        res.status = LocallyResolvedAlias::Status::ResolvedObject;
        res.typeName = target.name();
    }
    // Reached when accessedPath has run out, so the access ended on an object: its status is
    // ResolvedObject and baseObject is that object. An access made of an id alone gets here
    // without entering the loop.
    return res;
}

// ---- EnumDecl

bool EnumDecl::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return CommentableDomElement::iterateDirectSubpaths(self, visitor) &&
           self.dvValueField(visitor, u"name", m_name) &&
           self.dvWrapField(visitor, u"values", m_values) &&
           self.dvWrapField(visitor, u"annotations", m_annotations);
}

void EnumDecl::updatePathFromOwner(const Path &newPath)
{
    DomElement::updatePathFromOwner(newPath);
    updatePathFromOwnerQList(m_annotations, newPath, u"annotations");
}

Path EnumDecl::addAnnotation(const ZelObject &annotation, ZelObject **aPtr)
{
    return appendUpdatableElementInQList(m_pathFromOwner.withField(u"annotations"), m_annotations,
                                         annotation, aPtr);
}

void EnumDecl::writeOut(const DomItem &, OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    ow.writeRegion(EnumKeywordRegion);
    lw.ensureSpace();
    ow.writeRegion(IdentifierRegion, m_name);
    lw.ensureSpace();
    ow.writeRegion(LeftBraceRegion);
    // Kept in a variable so that exactly the same amount is taken off after the values.
    const int step = lw.options().formatOptions.indentSize;
    ow.indent += step;
    // What the items of the field "values" write (an item adds the value's
    // comments around it, and shows no annotations), without the items.
    for (vsizetype i = 0; i < m_values.size(); ++i) {
        // The values are written without items, so the index is passed along to tell each one its
        // place. itemStart and itemEnd must stay paired around it for the value's comments to be
        // written.
        const EnumItem &value = m_values.at(i);
        ow.itemStart(value.comments());
        value.writeOutAt(i, ow);
        ow.itemEnd();
    }
    // Taken back before the new line is started, so that the closing brace lines up with the enum
    // and not with its values.
    ow.indent -= step;
    lw.ensureNewline(1, TT::Spacing);
    ow.writeRegion(RightBraceRegion);
}

// ---- Component

bool Component::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return CommentableDomElement::iterateDirectSubpaths(self, visitor) &&
           self.dvValueField(visitor, u"name", m_name) &&
           self.dvWrapField(visitor, u"enumerations", m_enumerations) &&
           self.dvWrapField(visitor, u"objects", m_objects) &&
           self.dvValueField(visitor, u"isSingleton", m_isSingleton) &&
           self.dvValueField(visitor, u"isCreatable", m_isCreatable) &&
           self.dvValueField(visitor, u"isComposite", m_isComposite) &&
           self.dvValueField(visitor, u"attachedTypeName", m_attachedTypeName) &&
           self.dvReferenceField(visitor, u"attachedType", m_attachedTypePath);
}

// Answers the name and the objects directly and leaves other fields to the general lookup of
// DomBase.
DomItem Component::field(const DomItem &self, VStringView name) const
{
    if (name == VStringView(u"name"))
        return self.subDataItem(PathEls::Field(u"name"), m_name);
    if (name == VStringView(u"objects"))
        return self.wrap(PathEls::Field(u"objects"), m_objects);
    return DomBase::field(self, name);
}

void Component::updatePathFromOwner(const Path &newPath)
{
    DomElement::updatePathFromOwner(newPath);
    updatePathFromOwnerMultiMap(m_enumerations, newPath, u"enumerations");
    updatePathFromOwnerQList(m_objects, newPath, u"objects");
}

// The path comes from the shared memo, while addEnumeration makes its own, as enumerations have no
// entry in ElementField.
Path Component::addObject(const ZelObject &object, ZelObject **oPtr)
{
    return appendUpdatableElementInQList(elementFieldPath(m_pathFromOwner, ElementField::Objects),
                                         m_objects, object, oPtr);
}

Path Component::addEnumeration(const EnumDecl &enumeration, AddOption option, EnumDecl **ePtr)
{
    return insertUpdatableElementInMultiMap(m_pathFromOwner.withField(u"enumerations"),
                                            m_enumerations, enumeration.name(), enumeration, option,
                                            ePtr);
}

// ---- ZelComponent

bool ZelComponent::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!Component::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvWrapField(visitor, u"ids", m_ids))
        return false;
    // Sub components are not stored in this component: they are searched among the owner's
    // components inside the callback, so the search is made when the item is asked for.
    const PathEls::PathComponent subC = PathEls::Field(u"subComponents");
    if (!visitor(subC, [&]() { return self.subValueItem(subC, subComponents(self)); }))
        return false;
    if (nameIdentifiers() && !self.dvItemField(visitor, u"nameIdentifiers", [&]() {
            return self.subScriptElementWrapperItem(m_nameIdentifiers);
        }))
        return false;
    return true;
}

DomItem ZelComponent::field(const DomItem &self, VStringView name) const
{
    // Follows the stored path to another component. iterateDirectSubpaths does not report this
    // field, so it is found by asking for its name.
    if (name == VStringView(u"nextComponent"))
        return m_nextComponentPath ? self.path(m_nextComponentPath) : DomItem();
    return Component::field(self, name);
}

void ZelComponent::updatePathFromOwner(const Path &newPath)
{
    // The base class moves the enumerations and objects, and the ids kept by this class follow.
    Component::updatePathFromOwner(newPath);
    updatePathFromOwnerMultiMap(m_ids, newPath, u"ids");
}

Path ZelComponent::addId(const Id &id, AddOption option, Id **idPtr)
{
    return insertUpdatableElementInMultiMap(elementFieldPath(m_pathFromOwner, ElementField::Ids),
                                            m_ids, id.name, id, option, idPtr);
}

Path ZelComponent::addId(Id &&id, AddOption option, Id **idPtr, const Path &idsPath)
{
    // Copied before the move for the same reason as the key in addMethod.
    const VString key = id.name;
    return insertUpdatableElementInMultiMap(idsPath, m_ids, key, std::move(id), option, idPtr);
}

VList<VString> ZelComponent::subComponentsNames(const DomItem &self) const
{
    const DomItem components = self.owner().field(u"components");
    const Path p = self.pathFromOwner();
    // The second part of the path is the component's key in the owner's components map. A
    // component with an empty key gets an empty prefix and so finds the names without a dot.
    VString prefix = p.length() > 1 ? p[1].headName() : VString();
    if (!prefix.isEmpty())
        prefix += u'.';
    VList<VString> res;
    for (const VString &k : components.keys()) {
        // Given the keys "", "A", "A.B" and "A.B.C", the component "" gets "A" and the component
        // "A" gets "A.B". The size test drops a key equal to the prefix, and the dot test below
        // drops deeper levels such as "A.B.C" for "A".
        if (k.isEmpty() || !k.startsWith(prefix) || k.size() == prefix.size())
            continue;
        if (k.indexOf(VChar(u'.'), prefix.size()) >= 0)
            continue;
        res.append(k);
    }
    // Sorting makes the result independent of the order in which keys() returns the names.
    std::sort(res.begin(), res.end());
    return res;
}

VList<DomItem> ZelComponent::subComponents(const DomItem &self) const
{
    const DomItem components = self.owner().field(u"components");
    VList<DomItem> res;
    // A name can have several components; all of its values are added one after another, in the
    // order of the sorted names.
    for (const VString &name : subComponentsNames(self))
        res.append(components.key(name).values());
    return res;
}

void ZelComponent::writeOut(const DomItem &self, OutWriter &ow) const
{
    const VString n = name();
    const vsizetype dot = n.lastIndexOf(VChar(u'.'));
    // A dot marks a component declared inside another one, which needs a header before its object.
    // For "A.B" the part after the last dot, "B", is written as the identifier. A name without a
    // dot gets no header, just its root object.
    if (dot >= 0) {
        LineWriter &lw = ow.lineWriter;
        lw.ensureNewline(1, TT::Spacing);
        ow.writeRegion(ComponentKeywordRegion);
        lw.ensureSpace();
        ow.writeRegion(IdentifierRegion, VStringView(n).mid(dot + 1));
        ow.writeRegion(ColonTokenRegion);
        lw.ensureSpace();
    }
    // Writes the first object alone, as the root. A component without objects writes nothing here.
    if (const DomItem root = self.field(u"objects").index(0))
        root.writeOut(ow);
}

// ---- ZeltypesComponent

bool ZeltypesComponent::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!Component::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvWrapField(visitor, u"exports", m_exports))
        return false;
    if (!self.dvValueField(visitor, u"metaRevisions", m_metaRevisions))
        return false;
    // An empty file name is left out of the visit, while the other fields added here are passed on
    // whatever they hold.
    if (!m_fileName.isEmpty() && !self.dvValueField(visitor, u"fileName", m_fileName))
        return false;
    return self.dvValueField(visitor, u"interfaceNames", m_interfaceNames) &&
           self.dvValueField(visitor, u"hasCustomParser", m_hasCustomParser) &&
           self.dvValueField(visitor, u"valueTypeName", m_valueTypeName) &&
           self.dvValueField(visitor, u"extensionTypeName", m_extensionTypeName) &&
           self.dvValueField(visitor, u"accessSemantics", m_accessSemantics);
}

} // namespace Dom
} // namespace VZelJS
