#pragma once

// DomItem: the handle through which the DOM is read. One item names one
// element and carries its kind, the top of the tree (an environment or a
// universe), the owning item that holds the element, the path from that owner
// to the element, and the element: a small value held in the handle (the
// generic elements) or a pointer to a constant element inside the owner.
//
// Items are passed by constant reference and returned by value; the empty
// item (kind Empty) is the answer of every lookup that finds nothing. An item
// keeps its top and owner alive; it never re-resolves its element.
//
//   DomItem env(environmentPtr);                  // kind DomEnvironment
//   DomItem obj = fileItem.copy(&zelObject);      // same owner and path, new element
//   DomItem name = obj.field(u"name");            // empty item when there is none
//   if (const ConstantData *c = name.as<ConstantData>()) ...
//
// Element operations are carried out by the element's own DomBase operations
// with the item as `self`; owner operations by the OwningItem.

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldomvalueelements.h"
#include "zeldom/vzeldomwriteoutcheck.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <concepts>
#include <memory>
#include <type_traits>
#include <variant>

class VZelJSScope;

namespace VZelJS {
namespace Dom {

class AstComments;
class PropertyInfo;
class DomEnvironment;
class DomTop;
class DomUniverse;
class EnumDecl;
class ExternalItemInfoBase;
class ExternalItemPairBase;
class GlobalComponent;
class GlobalScope;
class JsFile;
class JsResource;
class LoadInfo;
class MockObject;
class MockOwner;
class ModuleIndex;
class ModuleScope;
class MutableDomItem;
class ScriptExpression;
class ZelComponent;
class ZelDirectory;
class ZeldirFile;
class ZelFile;
class ZelObject;
class ZeltypesComponent;
class ZeltypesFile;
namespace FileLocations {
class Node;
}

using ItemTop =
    std::variant<std::monostate, std::shared_ptr<DomEnvironment>, std::shared_ptr<DomUniverse>>;

using ItemOwner =
    std::variant<std::monostate, std::shared_ptr<ModuleIndex>, std::shared_ptr<MockOwner>,
                 std::shared_ptr<ExternalItemInfoBase>, std::shared_ptr<ExternalItemPairBase>,
                 std::shared_ptr<ZelDirectory>, std::shared_ptr<ZeldirFile>,
                 std::shared_ptr<JsFile>, std::shared_ptr<ZelFile>, std::shared_ptr<ZeltypesFile>,
                 std::shared_ptr<GlobalScope>, std::shared_ptr<ScriptExpression>,
                 std::shared_ptr<AstComments>, std::shared_ptr<LoadInfo>,
                 std::shared_ptr<FileLocations::Node>, std::shared_ptr<DomEnvironment>,
                 std::shared_ptr<DomUniverse>>;

using ItemElement =
    std::variant<ConstantData, Empty, List, ListP, Map, Reference, ScriptElementDomWrapper,
                 SimpleObjectWrap, const AstComments *, const FileLocations::Node *,
                 const DomEnvironment *, const DomUniverse *, const EnumDecl *,
                 const ExternalItemInfoBase *, const ExternalItemPairBase *,
                 const GlobalComponent *, const GlobalScope *, const JsFile *, const JsResource *,
                 const LoadInfo *, const MockObject *, const MockOwner *, const ModuleIndex *,
                 const ModuleScope *, const ZelComponent *, const ZelDirectory *, const ZelFile *,
                 const ZelObject *, const ZeldirFile *, const ZeltypesComponent *,
                 const ZeltypesFile *, const ScriptExpression *>;

namespace Internal {
// The kind an item gets for a pointer element of class T (also the kind of an
// item on an owner of class T). The element classes declare it as kindValue.
template<class T> constexpr DomType kindOfPointerClass()
{
    return T::kindValue;
}

template<> constexpr DomType kindOfPointerClass<FileLocations::Node>()
{
    return DomType::FileLocationsNode;
}

template<class T, class Variant> struct IsVariantAlternative;
template<class T, class... Ts>
struct IsVariantAlternative<T, std::variant<Ts...>>
    : std::bool_constant<(std::is_same_v<T, Ts> || ...)>
{};
} // namespace Internal

class DomItem
{
public:
    enum class CopyOption { BindToEnvironment = 0, Detached = 1 };

    // The empty item.
    DomItem() = default;
    // An item on the environment (or universe): top, owner and element are it.
    explicit DomItem(const std::shared_ptr<DomEnvironment> &env);
    explicit DomItem(const std::shared_ptr<DomUniverse> &universe);

    // The general construction. `owner` is an ItemOwner or a shared pointer
    // to an owner class; `element` a pointer to one of the pointer classes or
    // a value element. A null pointer element, or one whose kind is Empty,
    // gives the empty item.
    template<class Owner, class Element>
    DomItem(const ItemTop &top, const Owner &owner, const Path &ownerPath, const Element &element)
        : m_top(top), m_ownerPath(ownerPath)
    {
        if constexpr (std::is_same_v<Owner, ItemOwner>)
            m_owner = owner;
        else
            m_owner = ownerAlternative(owner);
        if constexpr (std::is_pointer_v<Element>) {
            using T = std::remove_cv_t<std::remove_pointer_t<Element>>;
            bool missing = !element;
            if constexpr (requires { element->kind(); })
                missing = missing || element->kind() == DomType::Empty;
            if (missing) {
                *this = DomItem();
                return;
            }
            m_element = static_cast<const T *>(element);
            m_kind = Internal::kindOfPointerClass<T>();
        } else {
            static_assert(Internal::IsVariantAlternative<Element, ItemElement>::value,
                          "not an element held by value");
            m_element = element;
            m_kind = element.kind();
        }
    }

    // A new item under this item's top: on the owner `base` (shared pointer to
    // an owner class) with an empty path, or on the element `base` (pointer or
    // value element) with this item's owner and path from the owner.
    template<class T> DomItem copy(const T &base) const
    {
        if constexpr (IsSharedPointer<T>::value) {
            if (!base)
                return DomItem();
            using O = typename T::element_type;
            return DomItem(m_top, ownerAlternative(base), Path(),
                           static_cast<const O *>(base.get()));
        } else {
            return DomItem(m_top, m_owner, m_ownerPath, base);
        }
    }

    // The element as a T, or null when the item's kind is not T's kind.
    template<class T> const T *as() const
    {
        if (m_kind != T::kindValue)
            return nullptr;
        if constexpr (Internal::IsVariantAlternative<const T *, ItemElement>::value) {
            const T *const *p = std::get_if<const T *>(&m_element);
            return p ? *p : nullptr;
        } else if constexpr (Internal::IsVariantAlternative<T, ItemElement>::value) {
            return std::get_if<T>(&m_element);
        } else if constexpr (!std::is_base_of_v<DomBase, T>) {
            // A plain value type, carried in an object wrapper.
            const SimpleObjectWrap *w = std::get_if<SimpleObjectWrap>(&m_element);
            return w ? w->as<T>() : nullptr;
        } else {
            return dynamic_cast<const T *>(base());
        }
    }

    DomType internalKind() const { return m_kind; }
    DomKind domKind() const;
    explicit operator bool() const { return m_kind != DomType::Empty; }

    // Element dispatch.
    const DomBase *base() const;
    vuint64 id() const;
    Path pathFromOwner() const;
    Path canonicalPath() const;
    VString canonicalFilePath() const;
    DomItem containingObject() const;
    // The item that directly contains this one.
    DomItem container() const;
    // The first item that resolving p from this item reaches; the empty item
    // when there is none. The empty path gives this item.
    DomItem path(const Path &p, const ErrorHandler &h = nullptr) const;
    bool iterateDirectSubpaths(DirectVisitor v) const;
    VList<VString> fields() const;
    DomItem field(VStringView name) const;
    vint64 indexes() const;
    DomItem index(vint64 i) const;
    VSet<VString> keys() const;
    VList<VString> sortedKeys() const;
    DomItem key(const VString &name) const;
    DomItem key(VStringView name) const { return key(name.toString()); }
    VList<DomItem> values() const;
    VCborValue value() const;
    void dump(const Sink &sink, int indent = 0) const;
    void dump(const Sink &sink, int indent, DumpFilter filter) const;
    VString toString() const;
    // Whether child lies exactly one component below this item.
    bool isCanonicalChild(const DomItem &child) const;

    // Owner and top.
    DomItem owner() const;
    std::shared_ptr<OwningItem> owningItemPtr() const;
    template<class T> std::shared_ptr<T> ownerAs() const
    {
        if (const std::shared_ptr<T> *p = std::get_if<std::shared_ptr<T>>(&m_owner))
            return *p;
        return nullptr;
    }
    DomItem top() const;
    std::shared_ptr<DomTop> topPtr() const;
    DomItem environment() const;
    DomItem universe() const;

    int derivedFrom() const;
    int revision() const;
    VDateTime createdAt() const;
    VDateTime frozenAt() const;
    VDateTime lastDataUpdateAt() const;
    // Commits the environment of this item into its base environment (and
    // into validEnv when not null); false when there is nothing to commit to.
    bool commitToBase(const std::shared_ptr<DomEnvironment> &validEnv = nullptr) const;

    // Sub-item factories: items under this item's top, owner and stored path
    // whose element path is this item's path from the owner extended by c.
    // The dv* operations hand the visitor the component and a maker that
    // builds the item only when called (it refers to this item, c and the
    // value, so it is valid only during the visitor call); they return the
    // visitor's result. Template definitions follow the class.
    DomItem subDataItem(const PathEls::PathComponent &c, const VCborValue &value,
                        ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    // A constant holding the value as CBOR: texts, numbers, booleans, date-times,
    // CBOR maps and references, enumerations (their integer), nullptr (null).
    template<class T>
    DomItem subDataItem(const PathEls::PathComponent &c, const T &value,
                        ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    // A constant for a scalar or CBOR value; a list for a VList: the items
    // themselves for VList<DomItem>, constants for a list of scalars.
    template<class T>
    DomItem subValueItem(const PathEls::PathComponent &c, const T &value,
                         ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    // The element, which carries its own path, placed under this item.
    DomItem subListItem(const List &list) const;
    DomItem subMapItem(const Map &map) const;
    DomItem subObjectWrapItem(SimpleObjectWrap obj) const;
    DomItem subScriptElementWrapperItem(const ScriptElementVariant &obj) const;
    // A reference to referencedObject at c (at c alone below an owning item).
    DomItem subReferenceItem(const PathEls::PathComponent &c, const Path &referencedObject) const;
    // A list of references, one per path.
    DomItem subReferencesItem(const PathEls::PathComponent &c, const VList<Path> &paths) const;
    // The owning item o as the root of its own owner, at this item's canonical
    // path extended by c; the empty item for a null pointer.
    template<class T>
    DomItem subOwnerItem(const PathEls::PathComponent &c, std::shared_ptr<T> o) const;

    bool dvItemField(DirectVisitor visitor, VStringView f, DomItemMaker it) const;
    template<class T>
    bool dvValue(DirectVisitor visitor, const PathEls::PathComponent &c, const T &value,
                 ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    template<class T>
    bool dvValueField(DirectVisitor visitor, VStringView f, const T &value,
                      ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    // The value is computed by valueF only when the maker is called.
    template<class F>
    bool dvValueLazy(DirectVisitor visitor, const PathEls::PathComponent &c, F &&valueF,
                     ConstantData::Options options = ConstantData::Options::MapAsKeys) const;
    bool dvReference(DirectVisitor visitor, const PathEls::PathComponent &c,
                     const Path &referencedObject) const;
    bool dvReferences(DirectVisitor visitor, const PathEls::PathComponent &c,
                      const VList<Path> &paths) const;
    bool dvReferenceField(DirectVisitor visitor, VStringView f, const Path &referencedObject) const;

    // Value wrapping: the item showing `obj` at c below this item, chosen by
    // the type of obj alone: an int or a source location becomes a constant;
    // an element stored in the owner is shown itself (c unused); a plain
    // value type (a class with a kindValue and its own sub-item walk) an
    // object wrapper that refers to it (a PropertyInfo is copied); a shared
    // pointer to an owning item starts a new owner at this item's canonical
    // path plus c; a VList, a VMap or a VMultiMap keyed by VString a list or
    // map view whose entries are wrapped on demand. The result refers to obj,
    // which must outlive its use.
    template<class T> DomItem wrap(const PathEls::PathComponent &c, const T &obj) const;
    template<class T>
    bool dvWrap(DirectVisitor visitor, const PathEls::PathComponent &c, const T &obj) const;
    template<class T> bool dvWrapField(DirectVisitor visitor, VStringView f, const T &obj) const;
    // Rule of wrap for source locations (kept out of line).
    DomItem wrapSourceLocation(const PathEls::PathComponent &c, const SourceLocation &loc) const;

    // --- Navigation: sub-item access, tree visits, containment, upward
    // navigation (implemented in vzeldomitem.cpp and vzeldomnavigation.cpp).

    // The number of indexes plus the number of keys (fields do not count).
    vint64 size() const;
    // key(name) on a Map item, field(name) on any other kind.
    DomItem operator[](const VString &name) const;
    DomItem operator[](VStringView name) const;
    DomItem operator[](const char16_t *name) const;
    // index(i).
    DomItem operator[](int i) const { return index(i); }
    DomItem operator[](vint64 i) const { return index(i); }
    // path(p) with the default error handler.
    DomItem operator[](const Path &p) const;
    // The path given as text, parsed first (problems go to h).
    DomItem path(VStringView p, const ErrorHandler &h = nullptr) const;
    DomItem path(const VString &p, const ErrorHandler &h = nullptr) const;
    // visitor(index(i)) for i from 0 to indexes() - 1; false stops.
    bool visitIndexes(FunctionRef<bool(const DomItem &)> visitor) const;
    // visitor(k, key(k)) for each k of sortedKeys(); false stops.
    bool visitKeys(FunctionRef<bool(const VString &, const DomItem &)> visitor) const;
    // The text of the field "name"; empty when there is none or it is no text.
    VString name() const;
    bool hasAnnotations() const;

    // Depth-first walk from this item, reported at basePath. The visitor's
    // false stops the walk (and is returned); the opening visitor's false
    // skips an item's sub-items and its closing call; the filter is asked
    // before a sub-item is built.
    bool visitTree(const Path &basePath, ChildrenVisitor visitor,
                   VisitOptions options = VisitOption::Default,
                   ChildrenVisitor openingVisitor = emptyChildrenVisitor,
                   ChildrenVisitor closingVisitor = emptyChildrenVisitor) const;
    bool visitTree(const Path &basePath, ChildrenVisitor visitor, VisitOptions options,
                   ChildrenVisitor openingVisitor, ChildrenVisitor closingVisitor,
                   const FieldFilter &filter) const;

    // The item n components up the canonical path, resolved from the top;
    // empty when n is not less than the canonical path's length.
    DomItem goUp(int n) const;
    DomItem directParent() const { return goUp(1); }

    // The first item the filter accepts: from this item up (ReturnOuter,
    // ReturnOuterNoSelf) or from the top down along the canonical path
    // (ReturnInner).
    DomItem filterUp(FunctionRef<bool(DomType, const DomItem &)> filter,
                     FilterUpOptions options) const;
    // Calls the visitor for this item and then each item up to the top; false
    // stops.
    bool visitUp(FunctionRef<bool(const DomItem &)> visitor) const;
    DomItem containingScriptExpression() const;
    DomItem containingFile() const;
    DomItem scope(FilterUpOptions options = FilterUpOptions::ReturnOuter) const;
    DomItem component(GoTo option = GoTo::Strict) const;
    DomItem zelObject(GoTo option = GoTo::Strict,
                      FilterUpOptions options = FilterUpOptions::ReturnOuter) const;
    DomItem rootZelObject(GoTo option = GoTo::Strict) const;
    DomItem fileObject(GoTo option = GoTo::Strict) const;
    // The current document loaded from the canonical file path.
    DomItem goToFile(const VString &canonicalFilePath) const;
    DomItem globalScope() const;

    // The scope the type analysis attached to the element; null when none.
    VDeferredSharedPointer<const VZelJSScope> semanticScope() const;
    // The handle semanticScope() copies, read in place: null when the item
    // has none. It lives as long as the item's element.
    const VDeferredSharedPointer<const VZelJSScope> *semanticScopeHandle() const;
    // The semantic scope of this item or of the nearest item above it that
    // has one.
    VDeferredSharedPointer<const VZelJSScope> nearestSemanticScope() const;

    // --- Path resolution (vzeldomresolve.cpp).

    // Calls the visitor for every item that path leads to from this item
    // (roots, contexts, chains, lookups, wildcards, filters, recursive
    // descent, "get" of references). False when the visitor stopped or an
    // error (reported to h) ended the resolution. fullPath is what final
    // visits receive (path when empty); visitedRefs the chain of references
    // being followed, shared with nested resolutions (may be null).
    bool resolve(const Path &path, ResolveVisitor visitor, const ErrorHandler &h,
                 ResolveOptions options = ResolveOption::None, const Path &fullPath = Path(),
                 VList<Path> *visitedRefs = nullptr) const;

    // --- References (vzeldomreference.cpp).

    // The first target of a Reference item; the empty item for other kinds.
    DomItem get(const ErrorHandler &h = nullptr, VList<Path> *visitedRefs = nullptr) const;
    // Every target of a Reference item; the empty list for other kinds.
    VList<DomItem> getAll(const ErrorHandler &h = nullptr,
                          VList<Path> *visitedRefs = nullptr) const;

    // --- Scope and prototype chains (vzeldomchains.cpp).

    // The scope that this id, export or reference denotes (following them),
    // else the nearest scope around the item.
    DomItem proceedToScope(const ErrorHandler &h = nullptr,
                           VList<Path> *visitedRefs = nullptr) const;
    // The declarations named `name` directly inside this scope item.
    bool visitLocalSymbolsNamed(const VString &name, ItemVisitor visitor) const;
    // The object around this item and the objects and components it derives
    // from, each once.
    bool visitPrototypeChain(ItemVisitor visitor,
                             VisitPrototypesOptions options = VisitPrototypesOption::Normal,
                             const ErrorHandler &h = nullptr, VisitedIds *visited = nullptr,
                             VList<Path> *visitedRefs = nullptr) const;
    // The prototype chain of a singleton's object and of the component's
    // attached type.
    bool
    visitStaticTypePrototypeChains(ItemVisitor visitor,
                                   VisitPrototypesOptions options = VisitPrototypesOption::Normal,
                                   const ErrorHandler &h = nullptr, VisitedIds *visited = nullptr,
                                   VList<Path> *visitedRefs = nullptr) const;
    // The scopes reachable from this item without the lexical chain.
    bool visitDirectAccessibleScopes(ItemVisitor visitor,
                                     VisitPrototypesOptions options = VisitPrototypesOption::Normal,
                                     const ErrorHandler &h = nullptr, VisitedIds *visited = nullptr,
                                     VList<Path> *visitedRefs = nullptr) const;
    // The lexical chain of scopes around this item with the prototype chains
    // of the objects on it, each scope once.
    bool visitScopeChain(ItemVisitor visitor, LookupOptions options = LookupOption::Normal,
                         const ErrorHandler &h = nullptr, VisitedIds *visited = nullptr,
                         VList<Path> *visitedRefs = nullptr) const;

    // --- Name lookup (vzeldomlookup.cpp).

    bool visitLookup1(const VString &name, ItemVisitor visitor,
                      LookupOptions options = LookupOption::Normal, const ErrorHandler &h = nullptr,
                      VisitedIds *visited = nullptr, VList<Path> *visitedRefs = nullptr) const;
    // Every element that target (a name, a dotted name, or a native type
    // name for CppType) denotes here, of the kind that type seeks.
    bool visitLookup(const VString &target, ItemVisitor visitor,
                     LookupType type = LookupType::Symbol,
                     LookupOptions options = LookupOption::Normal, const ErrorHandler &h = nullptr,
                     VisitedIds *visited = nullptr, VList<Path> *visitedRefs = nullptr) const;
    VList<DomItem> lookup(const VString &target, LookupType type = LookupType::Symbol,
                          LookupOptions options = LookupOption::Normal,
                          const ErrorHandler &h = nullptr) const;
    DomItem lookupFirst(const VString &target, LookupType type = LookupType::Symbol,
                        LookupOptions options = LookupOption::Normal,
                        const ErrorHandler &h = nullptr) const;

    // --- Property information along the prototype chain (vzeldomlookup.cpp).

    // The names of the properties defined or bound by the object around this
    // item or by its prototypes.
    VSet<VString> propertyInfoNames() const;
    // The property definitions and bindings named `name`, object by object
    // along the prototype chain.
    PropertyInfo propertyInfoWithName(const VString &name) const;

    // --- Owner operations: errors, sub-owners, copies (vzeldomitemowner.cpp).

    // Completes the message from this item (path, file, location) and gives it
    // to the owner, which stores it unless it holds it already; without an
    // owner it goes to the default error handler.
    void addError(ErrorMessage &&msg) const;
    // A handler that adds every message to (a copy of) this item.
    ErrorHandler errorHandler() const;
    // Removes the owner's messages of exactly these groups, and with
    // `iterate` those of every sub-owner, recursively.
    void clearErrors(const ErrorGroups &groups = ErrorGroups(), bool iterate = true) const;
    // Visits the owner's messages whose path starts with inPath (the source
    // item is the handle on the owner that stores the message), and with
    // `iterate` those of every sub-owner, depth first.
    bool iterateErrors(FunctionRef<bool(const DomItem &source, const ErrorMessage &msg)> visitor,
                       bool iterate, const Path &inPath = Path()) const;
    // Visits the owning items among the owner's direct sub-items.
    bool iterateSubOwners(FunctionRef<bool(const DomItem &owner)> visitor) const;
    // A mutable handle on this element inside a new copy of its owner; with
    // BindToEnvironment the copy is registered in a new environment layered
    // over this item's environment (or made over its universe).
    MutableDomItem makeCopy(CopyOption option) const;
    // The groups of the handle's own messages: "Dom"; "Dom", "Resolve".
    static ErrorGroups myErrors();
    static ErrorGroups myResolveErrors();

    // --- Dumps and write-out (vzeldomwriteout.cpp).

    // One line: "DomItem{ topPtr:<hex>, ownerPtr:<hex>, ownerPath:<path>, elPtr:<hex>}".
    void dumpPtr(const Sink &sink) const;
    // Dumps into the file at `path` through `fileWriter` (a local one when
    // null); a write that fails is logged and gives Writing or Failed.
    FileWriter::Status dump(const VString &path, DumpFilter filter, int backupCount = 2,
                            int indent = 0, FileWriter *fileWriter = nullptr) const;
    FileWriter::Status dump(const VString &path) const;
    // The item's annotations, then the start of the item on the out writer.
    void writeOutPre(OutWriter &outWriter) const;
    // The item as source text: writeOutPre, the element's writeOut, writeOutPost.
    void writeOut(OutWriter &outWriter) const;
    void writeOutPost(OutWriter &outWriter) const;
    // The item as a whole file (indented, ended by a line break); true when
    // it lies in a file and the checks accepted the text.
    bool writeOutForFile(OutWriter &outWriter, WriteOutChecks checks) const;
    // True when the checks reject the text written to outWriter.
    bool performWriteOutChecks(const DomItem &fileItem, OutWriter &outWriter,
                               WriteOutChecks checks) const;
    // Writes the item as a file at `path` through `fileWriter` (a local one
    // when null); true when the file was written or already held the text.
    bool writeOut(const VString &path, int backupCount = 0,
                  const LineWriterOptions &options = LineWriterOptions(),
                  FileWriter *fileWriter = nullptr,
                  WriteOutChecks checks = WriteOutCheck::Default) const;
    // The file item built from code held in memory; the empty item for empty code.
    static DomItem fromCode(const VString &code, DomType fileType = DomType::ZelFile);
    // The same for a document that is to be written out, loaded without what
    // only other uses read (DomEnvironment::Option::ForWriteOut): its
    // write-out and the write-out checks give what they give on fromCode's.
    static DomItem fromCodeForWriteOut(const VString &code);

    // The raw fields, for the DOM's own helpers and tests.
    const Path &ownerPathField() const { return m_ownerPath; }
    const ItemTop &itemTop() const { return m_top; }
    const ItemOwner &itemOwner() const { return m_owner; }
    const ItemElement &itemElement() const { return m_element; }

private:
    template<class T> struct IsSharedPointer : std::false_type
    {};
    template<class T> struct IsSharedPointer<std::shared_ptr<T>> : std::true_type
    {};
    // The owner alternative that stores a pointer to an owner of class O
    // (records of a file class are held through their bases).
    template<class O> static ItemOwner ownerAlternative(const std::shared_ptr<O> &p)
    {
        if constexpr (std::is_constructible_v<ItemOwner, std::shared_ptr<O>>)
            return ItemOwner(p);
        else if constexpr (std::is_base_of_v<ExternalItemInfoBase, O>)
            return ItemOwner(std::static_pointer_cast<ExternalItemInfoBase>(p));
        else
            return ItemOwner(std::static_pointer_cast<ExternalItemPairBase>(p));
    }

    DomType m_kind = DomType::Empty;
    ItemTop m_top;
    ItemOwner m_owner;
    Path m_ownerPath;
    ItemElement m_element = Empty();
};

// --- Sub-item factories and value wrapping: template definitions.

namespace Internal {
template<class T> struct IsVList : std::false_type
{};
template<class T> struct IsVList<VList<T>> : std::true_type
{};
template<class T> struct IsStringMap : std::false_type
{};
template<class T> struct IsStringMap<VMap<VString, T>> : std::true_type
{};
template<class T> struct IsStringMultiMap : std::false_type
{};
template<class T> struct IsStringMultiMap<VMultiMap<VString, T>> : std::true_type
{};
template<class T> struct IsSharedPtr : std::false_type
{};
template<class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type
{};

// An element that lives inside its owner and is shown by address.
template<class T>
inline constexpr bool isOwnerStoredElement = IsVariantAlternative<const T *, ItemElement>::value;

// A plain value type of the model: a kind of its own and its own sub-item
// walk, but not an element of the DOM; shown through an object wrapper.
template<class T>
concept WrappableValue = !isOwnerStoredElement<T> && !std::is_base_of_v<DomBase, T> &&
                         requires(const T &t, const DomItem &self, DirectVisitor v)
{
    {
        T::kindValue
        } -> std::convertible_to<DomType>;
    {
        t.iterateDirectSubpaths(self, v)
        } -> std::same_as<bool>;
};

template<class T> inline constexpr bool alwaysFalse = false;

// The CBOR form of a scalar shown as constant data.
template<class T> VCborValue toCborValue(const T &value)
{
    // A character array or pointer would silently become a CBOR boolean.
    static_assert(!std::is_array_v<T> && !std::is_pointer_v<T>,
                  "pass texts as VString or VStringView");
    if constexpr (std::is_same_v<T, VCborValue>)
        return value;
    else if constexpr (std::is_enum_v<T>)
        return VCborValue(static_cast<long long>(static_cast<std::underlying_type_t<T>>(value)));
    else if constexpr (std::is_same_v<T, std::nullptr_t>)
        return VCborValue(nullptr);
    else
        return VCborValue(value);
}
} // namespace Internal

template<class T>
DomItem DomItem::subDataItem(const PathEls::PathComponent &c, const T &value,
                             ConstantData::Options options) const
{
    return subDataItem(c, Internal::toCborValue(value), options);
}

template<class T>
DomItem DomItem::subValueItem(const PathEls::PathComponent &c, const T &value,
                              ConstantData::Options options) const
{
    if constexpr (Internal::IsVList<T>::value) {
        using E = typename T::value_type;
        const Path listPath = pathFromOwner().withComponent(c);
        if constexpr (std::is_same_v<E, DomItem>) {
            return subListItem(List::fromVList<DomItem>(
                listPath, value,
                [](const DomItem &, const PathEls::PathComponent &, const DomItem &el) {
                    return el;
                },
                ListOptions::Normal));
        } else {
            return subListItem(List::fromVList<E>(
                listPath, value,
                [options](const DomItem &list, const PathEls::PathComponent &p, const E &el) {
                    return list.subDataItem(p, el, options);
                },
                ListOptions::Normal));
        }
    } else {
        return subDataItem(c, value, options);
    }
}

template<class T>
DomItem DomItem::subOwnerItem(const PathEls::PathComponent &c, std::shared_ptr<T> o) const
{
    if (!o)
        return DomItem();
    return DomItem(m_top, ownerAlternative(o), canonicalPath().withComponent(c),
                   static_cast<const T *>(o.get()));
}

template<class T>
bool DomItem::dvValue(DirectVisitor visitor, const PathEls::PathComponent &c, const T &value,
                      ConstantData::Options options) const
{
    return visitor(c, [this, &c, &value, options]() { return subValueItem(c, value, options); });
}

template<class T>
bool DomItem::dvValueField(DirectVisitor visitor, VStringView f, const T &value,
                           ConstantData::Options options) const
{
    const PathEls::PathComponent c = PathEls::Field(f);
    return dvValue(visitor, c, value, options);
}

template<class F>
bool DomItem::dvValueLazy(DirectVisitor visitor, const PathEls::PathComponent &c, F &&valueF,
                          ConstantData::Options options) const
{
    return visitor(c, [this, &c, &valueF, options]() { return subDataItem(c, valueF(), options); });
}

template<class T> DomItem DomItem::wrap(const PathEls::PathComponent &c, const T &obj) const
{
    if constexpr (std::is_same_v<T, int>) {
        return subDataItem(c, VCborValue(obj));
    } else if constexpr (std::is_same_v<T, SourceLocation>) {
        return wrapSourceLocation(c, obj);
    } else if constexpr (Internal::isOwnerStoredElement<T>) {
        return copy(&obj);
    } else if constexpr (Internal::WrappableValue<T>) {
        // A property info is put together for one lookup and lives nowhere
        // else, so it is copied; other values are referred to by address.
        const Path wrapPath = pathFromOwner().withComponent(c);
        if constexpr (T::kindValue == DomType::PropertyInfo)
            return subObjectWrapItem(SimpleObjectWrap::fromDataObject(wrapPath, obj));
        else
            return subObjectWrapItem(SimpleObjectWrap::fromObjectRef(wrapPath, obj));
    } else if constexpr (Internal::IsSharedPtr<T>::value) {
        return subOwnerItem(c, obj);
    } else if constexpr (Internal::IsVList<T>::value) {
        using E = typename T::value_type;
        return subListItem(List::fromVListRef<E>(
            pathFromOwner().withComponent(c), obj,
            [](const DomItem &list, const PathEls::PathComponent &p, const E &el) {
                return list.wrap(p, el);
            },
            ListOptions::Normal));
    } else if constexpr (Internal::IsStringMap<T>::value) {
        using V = typename T::mapped_type;
        return subMapItem(Map::fromMapRef<V>(pathFromOwner().withComponent(c), obj,
                                             [](const DomItem &map, const PathEls::PathComponent &p,
                                                const V &el) { return map.wrap(p, el); }));
    } else if constexpr (Internal::IsStringMultiMap<T>::value) {
        using V = typename T::mapped_type;
        return subMapItem(Map::fromMultiMapRef<V>(pathFromOwner().withComponent(c), obj));
    } else {
        static_assert(Internal::alwaysFalse<T>, "no wrapping for values of this type");
    }
}

template<class T>
bool DomItem::dvWrap(DirectVisitor visitor, const PathEls::PathComponent &c, const T &obj) const
{
    return visitor(c, [this, &c, &obj]() { return wrap(c, obj); });
}

template<class T>
bool DomItem::dvWrapField(DirectVisitor visitor, VStringView f, const T &obj) const
{
    const PathEls::PathComponent c = PathEls::Field(f);
    return dvWrap(visitor, c, obj);
}

// The integer shown at c below self (a constant): the element wrapper of
// lists and maps of integers.
DomItem wrapInt(const DomItem &self, const PathEls::PathComponent &c, const int &value);

// The field filter that keeps every sub-item.
bool noFilter(const DomItem &, const PathEls::PathComponent &, const DomItem &);

// The item's dump (indent 0, every sub-item) as plain text.
VDebug operator<<(VDebug debug, const DomItem &item);

} // namespace Dom
} // namespace VZelJS
