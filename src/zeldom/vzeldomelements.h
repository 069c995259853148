#pragma once

// The language elements of a document that store their own path: objects,
// enumeration declarations and components (document components, type
// description components, global components, JavaScript resources), and the
// value of a binding (an object, an expression or an array of objects).
//
// An object holds keyed maps of property definitions, bindings and methods,
// and lists of child and annotation objects. Its add operations keep every
// element's path equal to where it is stored:
//
//   ZelObject obj(Path::fromField(u"components").withKey(u""_s).withIndex(0)
//                     .withField(u"objects").withIndex(0));
//   obj.setName(u"Item"_s);
//   Path p = obj.addBinding(Binding(u"width"_s, u"20"_s), AddOption::KeepExisting);
//   // p == obj.pathFromOwner().bindings["width"][0]

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomheldaside.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vstring.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class MutableDomItem;

// The result of following an alias chain inside one file.
class LocallyResolvedAlias
{
public:
    enum class Status {
        Invalid = 0,
        ResolvedProperty = 1,
        ResolvedObject = 2,
        Loop = 3,
        TooDeep = 4
    };

    bool valid() const
    {
        return status == Status::ResolvedProperty || status == Status::ResolvedObject;
    }

    DomItem baseObject;
    DomItem localPropertyDef;
    VString typeName;
    VList<VString> accessedPath;
    Status status = Status::Invalid;
    int aliasCount = 0;
};

class ZelObject final : public CommentableDomElement
{
public:
    static constexpr DomType kindValue = DomType::ZelObject;

    explicit ZelObject(const Path &pathFromOwner = Path()) : CommentableDomElement(pathFromOwner) {}

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // The sub-items without "defaultPropertyName".
    bool iterateBaseDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    VList<VString> fields(const DomItem &self) const override;
    static VList<VString> fields();
    DomItem field(const DomItem &self, VStringView name) const override;
    void updatePathFromOwner(const Path &newPath) override;
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    // The object; with a target name, as "Type on target { ... }".
    void writeOut(const DomItem &self, OutWriter &ow, const VString &onTarget) const;
    void writeOutId(const DomItem &self, OutWriter &ow) const;
    void writeOutSortedAttributes(const DomItem &self, OutWriter &ow,
                                  const DomItem &component) const;
    void writeOutAttributes(const DomItem &self, OutWriter &ow, const DomItem &component,
                            const VString &code) const;
    void writeOutSortedPropertyDefinition(const DomItem &self, OutWriter &ow,
                                          VSet<VString> &mergedNames) const;
    static void writeOutSortedEnumerations(const DomItem &component, OutWriter &ow);
    // The attributes (and, with a component, its enumerations and
    // sub-components) with their start locations, in source order.
    // With an out writer, the object's location node is found through the
    // objects it is writing (OutWriter::objectLocation); with `node` it is
    // handed that node.
    VList<std::pair<SourceLocation, DomItem>>
    orderOfAttributes(const DomItem &self, const DomItem &component, const OutWriter *ow = nullptr,
                      std::shared_ptr<FileLocations::Node> *node = nullptr) const;
    // The owning items held by the values of the bindings, then those of the
    // children, recursively.
    bool iterateSubOwners(const DomItem &self,
                          FunctionRef<bool(const DomItem &owner)> visitor) const;

    // Default property: the explicit one, else the first definition marked
    // default; the item form also looks along the prototypes, else "data".
    VString localDefaultPropertyName() const;
    VString defaultPropertyName(const DomItem &self) const;

    Path addPropertyDef(const PropertyDefinition &propertyDef, AddOption option,
                        PropertyDefinition **pDef = nullptr);
    Path addBinding(const Binding &binding, AddOption option, Binding **bPtr = nullptr);
    // The same, with the path of this object's bindings map made by the
    // caller (pathFromOwner().withField(u"bindings")): the bindings added
    // with it share its node.
    Path addBinding(const Binding &binding, AddOption option, Binding **bPtr,
                    const Path &bindingsPath);
    // The same, moving the binding into the map.
    Path addBinding(Binding &&binding, AddOption option, Binding **bPtr, const Path &bindingsPath);
    Path addMethod(const MethodInfo &functionDef, AddOption option, MethodInfo **mPtr = nullptr);
    // The same, with the path of this object's methods map made by the
    // caller (pathFromOwner().withField(u"methods")), moving the method in.
    Path addMethod(MethodInfo &&functionDef, AddOption option, MethodInfo **mPtr,
                   const Path &methodsPath);
    Path addChild(const ZelObject &child, ZelObject **cPtr = nullptr);
    // The same, with the path of this object's children list made by the
    // caller (pathFromOwner().withField(u"children")).
    Path addChild(const ZelObject &child, ZelObject **cPtr, const Path &childrenPath);
    Path addAnnotation(const ZelObject &annotation, ZelObject **aPtr = nullptr);
    // The relative path .prototypes[i] of the (possibly already listed) path.
    Path addPrototypePath(const Path &prototypePath);
    // Through a mutable item on this object: adds, and from the third
    // element of one name on reports a repeated name to the owning item.
    MutableDomItem addPropertyDef(MutableDomItem &self, const PropertyDefinition &propertyDef,
                                  AddOption option);
    MutableDomItem addBinding(MutableDomItem &self, const Binding &binding, AddOption option);
    MutableDomItem addMethod(MutableDomItem &self, const MethodInfo &functionDef, AddOption option);

    LocallyResolvedAlias
    resolveAlias(const DomItem &self,
                 const std::shared_ptr<ScriptExpression> &accessSequence) const;
    LocallyResolvedAlias resolveAlias(const DomItem &self,
                                      const VList<VString> &accessSequence) const;

    VString idStr() const { return m_idStr; }
    VString name() const { return m_name; }
    const VList<Path> &prototypePaths() const { return m_prototypePaths; }
    Path nextScopePath() const { return m_rare.get().nextScopePath; }
    VString defaultPropertyNameField() const { return m_rare.get().defaultPropertyName; }
    const VMultiMap<VString, PropertyDefinition> &propertyDefs() const
    {
        return m_rare.get().propertyDefs;
    }
    const VMultiMap<VString, Binding> &bindings() const { return m_bindings; }
    const VMultiMap<VString, MethodInfo> &methods() const { return m_methods; }
    const VList<ZelObject> &children() const { return m_children; }
    const VList<ZelObject> &annotations() const { return m_rare.get().annotations; }
    VMultiMap<VString, Binding> &bindings() { return m_bindings; }
    VMultiMap<VString, MethodInfo> &methods() { return m_methods; }
    VMultiMap<VString, PropertyDefinition> &propertyDefs() { return m_rare.edit().propertyDefs; }
    VList<ZelObject> &children() { return m_children; }
    VList<ZelObject> &annotations() { return m_rare.edit().annotations; }
    const SemanticScope &semanticScope() const { return m_rare.get().semanticScope; }
    const ScriptElementVariant &nameIdentifiers() const { return m_rare.get().nameIdentifiers; }

    // Setters replace a member wholesale; whoever replaces a container calls
    // updatePathFromOwner afterwards.
    void setIdStr(const VString &id) { m_idStr = id; }
    void setName(const VString &name) { m_name = name; }
    void setPrototypePaths(const VList<Path> &paths) { m_prototypePaths = paths; }
    void setNextScopePath(const Path &p);
    void setDefaultPropertyName(const VString &name);
    void setPropertyDefs(const VMultiMap<VString, PropertyDefinition> &p);
    void setBindings(const VMultiMap<VString, Binding> &b) { m_bindings = b; }
    void setMethods(const VMultiMap<VString, MethodInfo> &m) { m_methods = m; }
    void setChildren(const VList<ZelObject> &c) { m_children = c; }
    void setAnnotations(const VList<ZelObject> &a);
    void setSemanticScope(const SemanticScope &scope);
    void setNameIdentifiers(const ScriptElementVariant &v);

private:
    // What few objects have (the name's script element only when scripts
    // are built, the scope only with semantics): documents hold objects by
    // the ten thousand, in their parents' children lists, and most of them
    // declare no property.
    struct Rare
    {
        VMultiMap<VString, PropertyDefinition> propertyDefs;
        Path nextScopePath;
        VString defaultPropertyName;
        VList<ZelObject> annotations;
        SemanticScope semanticScope;
        ScriptElementVariant nameIdentifiers;
    };

    VString m_idStr;
    VString m_name;
    VList<Path> m_prototypePaths;
    VMultiMap<VString, Binding> m_bindings;
    VMultiMap<VString, MethodInfo> m_methods;
    VList<ZelObject> m_children;
    HeldAside<Rare> m_rare;
};

// The value of a binding: exactly the member that kind names is in use.
// The object of an object value is held aside: most values are scripts, and
// an object in place made every value about five times its size.
class BindingValue
{
public:
    BindingValue() = default;
    explicit BindingValue(const ZelObject &o)
        : kind(BindingValueKind::Object), object(std::make_unique<ZelObject>(o))
    {}
    explicit BindingValue(const std::shared_ptr<ScriptExpression> &o)
        : kind(BindingValueKind::ScriptExpression), scriptExpression(o)
    {}
    explicit BindingValue(const VList<ZelObject> &l) : kind(BindingValueKind::Array), array(l) {}
    BindingValue(const BindingValue &o);
    // An object already held is assigned in place (it keeps its address).
    BindingValue &operator=(const BindingValue &o);
    BindingValue(BindingValue &&o) noexcept = default;
    BindingValue &operator=(BindingValue &&o) noexcept = default;
    ~BindingValue();

    // The value's item below the binding's item self.
    DomItem value(const DomItem &self) const;
    void updatePathFromOwner(const Path &newPath);
    void clearValue();

    BindingValueKind kind = BindingValueKind::Empty;
    // Set for an object value; may stay set (an empty object) after another
    // kind of value replaced it.
    std::unique_ptr<ZelObject> object;
    std::shared_ptr<ScriptExpression> scriptExpression;
    VList<ZelObject> array;
};

class EnumDecl final : public CommentableDomElement
{
public:
    static constexpr DomType kindValue = DomType::EnumDecl;

    explicit EnumDecl(const VString &name = VString(), const VList<EnumItem> &values = {},
                      const Path &pathFromOwner = Path())
        : CommentableDomElement(pathFromOwner), m_name(name), m_values(values)
    {}

    DomType kind() const override { return kindValue; }
    // "comments", "name", "values", "annotations".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    void updatePathFromOwner(const Path &newPath) override;
    Path addAnnotation(const ZelObject &annotation, ZelObject **aPtr = nullptr);

    VString name() const { return m_name; }
    void setName(const VString &name) { m_name = name; }
    bool isFlag() const { return m_isFlag; }
    void setIsFlag(bool flag) { m_isFlag = flag; }
    VString alias() const { return m_alias; }
    void setAlias(const VString &alias) { m_alias = alias; }
    const VList<EnumItem> &values() const { return m_values; }
    VList<EnumItem> &values() { return m_values; }
    void setValues(const VList<EnumItem> &values) { m_values = values; }
    const VList<ZelObject> &annotations() const { return m_annotations; }
    // The paths of the new annotations are left as they are.
    void setAnnotations(const VList<ZelObject> &annotations) { m_annotations = annotations; }

private:
    VString m_name;
    bool m_isFlag = false;
    VString m_alias;
    VList<EnumItem> m_values;
    VList<ZelObject> m_annotations;
};

// What the components share: a name, enumerations, objects (the first is
// the root object) and a few flags.
class Component : public CommentableDomElement
{
public:
    explicit Component(const Path &pathFromOwner = Path()) : CommentableDomElement(pathFromOwner) {}
    explicit Component(const VString &name) : m_name(name) {}

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    DomItem field(const DomItem &self, VStringView name) const override;
    void updatePathFromOwner(const Path &newPath) override;
    Path addObject(const ZelObject &object, ZelObject **oPtr = nullptr);
    Path addEnumeration(const EnumDecl &enumeration, AddOption option = AddOption::Overwrite,
                        EnumDecl **ePtr = nullptr);

    VString name() const { return m_name; }
    void setName(const VString &name) { m_name = name; }
    const VMultiMap<VString, EnumDecl> &enumerations() const { return m_enumerations; }
    VMultiMap<VString, EnumDecl> &enumerations() { return m_enumerations; }
    void setEnumerations(const VMultiMap<VString, EnumDecl> &e) { m_enumerations = e; }
    const VList<ZelObject> &objects() const { return m_objects; }
    VList<ZelObject> &objects() { return m_objects; }
    void setObjects(const VList<ZelObject> &objects) { m_objects = objects; }
    bool isSingleton() const { return m_isSingleton; }
    void setIsSingleton(bool v) { m_isSingleton = v; }
    bool isCreatable() const { return m_isCreatable; }
    void setIsCreatable(bool v) { m_isCreatable = v; }
    bool isComposite() const { return m_isComposite; }
    void setIsComposite(bool v) { m_isComposite = v; }
    VString attachedTypeName() const { return m_attachedTypeName; }
    void setAttachedTypeName(const VString &name) { m_attachedTypeName = name; }
    Path attachedTypePath() const { return m_attachedTypePath; }
    void setAttachedTypePath(const Path &p) { m_attachedTypePath = p; }

private:
    VString m_name;
    VMultiMap<VString, EnumDecl> m_enumerations;
    VList<ZelObject> m_objects;
    bool m_isSingleton = false;
    bool m_isCreatable = true;
    bool m_isComposite = true;
    VString m_attachedTypeName;
    Path m_attachedTypePath;
};

class ZelComponent final : public Component
{
public:
    static constexpr DomType kindValue = DomType::ZelComponent;
    using Component::Component;

    DomType kind() const override { return kindValue; }
    // Those of a component, then "ids", "subComponents" and, when set,
    // "nameIdentifiers".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // Also "nextComponent": the item at the next component's path, empty
    // when none is set (it is no sub-item: visits do not show it).
    DomItem field(const DomItem &self, VStringView name) const override;
    void updatePathFromOwner(const Path &newPath) override;
    // "component Name: " for an inline component, then the root object.
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    // The names of the direct inline sub-components, sorted.
    VList<VString> subComponentsNames(const DomItem &self) const;
    VList<DomItem> subComponents(const DomItem &self) const;
    Path addId(const Id &id, AddOption option = AddOption::Overwrite, Id **idPtr = nullptr);
    // The same, with the path of this component's ids map made by the caller
    // (pathFromOwner().withField(u"ids")), moving the id in.
    Path addId(Id &&id, AddOption option, Id **idPtr, const Path &idsPath);

    const VMultiMap<VString, Id> &ids() const { return m_ids; }
    VMultiMap<VString, Id> &ids() { return m_ids; }
    void setIds(const VMultiMap<VString, Id> &ids) { m_ids = ids; }
    Path nextComponentPath() const { return m_nextComponentPath; }
    void setNextComponentPath(const Path &p) { m_nextComponentPath = p; }
    const SemanticScope &semanticScope() const { return m_semanticScope; }
    void setSemanticScope(const SemanticScope &scope) { m_semanticScope = scope; }
    const ScriptElementVariant &nameIdentifiers() const { return m_nameIdentifiers; }
    void setNameIdentifiers(const ScriptElementVariant &v) { m_nameIdentifiers = v; }

private:
    Path m_nextComponentPath;
    VMultiMap<VString, Id> m_ids;
    SemanticScope m_semanticScope;
    ScriptElementVariant m_nameIdentifiers;
};

class ZeltypesComponent final : public Component
{
public:
    static constexpr DomType kindValue = DomType::ZeltypesComponent;
    using Component::Component;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;

    const VList<Export> &exports() const { return m_exports; }
    void setExports(const VList<Export> &exports) { m_exports = exports; }
    void addExport(const Export &e) { m_exports.append(e); }
    const VList<int> &metaRevisions() const { return m_metaRevisions; }
    void setMetaRevisions(const VList<int> &r) { m_metaRevisions = r; }
    VString fileName() const { return m_fileName; }
    void setFileName(const VString &f) { m_fileName = f; }
    const VList<VString> &interfaceNames() const { return m_interfaceNames; }
    void setInterfaceNames(const VList<VString> &n) { m_interfaceNames = n; }
    bool hasCustomParser() const { return m_hasCustomParser; }
    void setHasCustomParser(bool v) { m_hasCustomParser = v; }
    bool extensionIsJavaScript() const { return m_extensionIsJavaScript; }
    void setExtensionIsJavaScript(bool v) { m_extensionIsJavaScript = v; }
    bool extensionIsNamespace() const { return m_extensionIsNamespace; }
    void setExtensionIsNamespace(bool v) { m_extensionIsNamespace = v; }
    VString valueTypeName() const { return m_valueTypeName; }
    void setValueTypeName(const VString &n) { m_valueTypeName = n; }
    VString extensionTypeName() const { return m_extensionTypeName; }
    void setExtensionTypeName(const VString &n) { m_extensionTypeName = n; }
    int accessSemantics() const { return m_accessSemantics; }
    void setAccessSemantics(int v) { m_accessSemantics = v; }
    const SemanticScope &semanticScope() const { return m_semanticScope; }
    void setSemanticScope(const SemanticScope &scope) { m_semanticScope = scope; }

private:
    VList<Export> m_exports;
    VList<int> m_metaRevisions;
    VString m_fileName;
    VList<VString> m_interfaceNames;
    bool m_hasCustomParser = false;
    bool m_extensionIsJavaScript = false;
    bool m_extensionIsNamespace = false;
    VString m_valueTypeName;
    VString m_extensionTypeName;
    int m_accessSemantics = 2;
    SemanticScope m_semanticScope;
};

class GlobalComponent final : public Component
{
public:
    static constexpr DomType kindValue = DomType::GlobalComponent;
    using Component::Component;

    DomType kind() const override { return kindValue; }
};

class JsResource final : public Component
{
public:
    static constexpr DomType kindValue = DomType::JsResource;
    using Component::Component;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &, DirectVisitor) const override { return true; }
};

} // namespace Dom
} // namespace VZelJS
