#pragma once

// VZelJSScope: what the compiler knows of one type or one scope of a
// document: an object, a grouped or attached property block, a JavaScript
// function or block, or a type read from a type description.
//
// A scope is filled once (by the type-description reader or the import
// visitor) and then only read; reading a filled scope from several threads at
// once is safe. Queries that look beyond the scope's own tables walk the
// search order: for the scope and then each base type, the type's extension
// (its own members only) before the type itself; every type is met once, so
// cycles of bases end.

#include "vyr/core/vhash.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsmetaenum.h"
#include "vyr/zelcompiler/vzeljsmetamethod.h"
#include "vyr/zelcompiler/vzeljsmetaproperty.h"
#include "vyr/zelcompiler/vzeljsmetapropertybinding.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <memory>
#include <optional>

class VZelJSScope
{
public:
    using Ptr = std::shared_ptr<VZelJSScope>;
    using ConstPtr = std::shared_ptr<const VZelJSScope>;
    using WeakPtr = std::weak_ptr<VZelJSScope>;
    using ConstWeakPtr = std::weak_ptr<const VZelJSScope>;

    enum ScopeType {
        JSFunctionScope = 0,
        JSLexicalScope = 1,
        ZELScope = 2,
        GroupedPropertyScope = 3,
        AttachedPropertyScope = 4,
        EnumScope = 5,
    };

    enum class AccessSemantics { Reference = 0, Value = 1, None = 2, Sequence = 3 };

    // How a type met in the search order relates to the scope asked.
    enum ExtensionKind {
        NotExtension = 0,
        ExtensionType = 1,
        ExtensionJavaScript = 2,
        ExtensionNamespace = 3,
    };

    // A name declared by JavaScript code in a scope.
    struct JavaScriptIdentifier
    {
        enum Kind { Parameter = 0, FunctionScoped = 1, LexicalScoped = 2, Injected = 3 };

        Kind kind = FunctionScoped;
        VZelJS::SourceLocation location;
        std::optional<VString> typeName;
        bool isConst = false;
        ConstPtr scope;
    };

    // A type with the way it was reached (an extension, or the type itself).
    struct AnnotatedScope
    {
        ConstPtr scope;
        ExtensionKind extensionSpecifier = NotExtension;
    };

    // The type that declares a property, seen from a scope.
    struct Owner
    {
        ConstPtr scope;
        ExtensionKind kind = NotExtension;
    };

    static Ptr create(ScopeType type = ZELScope);
    // A new scope of `type` whose parent is `parent`, appended to its children.
    static Ptr create(ScopeType type, const Ptr &parent);
    // Makes `child` the last child of `parent`.
    static void reparent(const Ptr &parent, const Ptr &child);

    // Forgets what a walk over a document built into the scope: children,
    // members, bindings, ids and JavaScript names, base type and default
    // property. Names, file, module name and flags stay. A document read
    // again is built afresh into the same scope.
    void clearDocumentContents();

    ScopeType scopeType() const { return m_scopeType; }
    void setScopeType(ScopeType type) { m_scopeType = type; }

    // Tree of the document's scopes.
    Ptr parentScope() const { return m_parent.lock(); }
    const VList<Ptr> &childScopes() const { return m_children; }

    // Names, files, locations.
    VString internalName() const { return m_internalName; }
    void setInternalName(const VString &name) { m_internalName = name; }
    VString baseTypeName() const { return m_baseTypeName; }
    void setBaseTypeName(const VString &name) { m_baseTypeName = name; }
    ConstPtr baseType() const { return baseTypeHandle().toStrongRef(); }
    VZelJSScopeConstHandle baseTypeHandle() const
    {
        return m_enclosingBase ? m_enclosingBaseType.toStrongRef() : m_baseType;
    }
    // A base that encloses the scope (an object of its own document's type
    // inside that document) owns the scope already: it is held without
    // ownership, so the two do not keep each other alive.
    void setBaseType(const VZelJSScopeConstHandle &base);
    // The module of the scope: its own module name, else that of the nearest
    // parent that has one.
    VString moduleName() const;
    VString ownModuleName() const { return m_ownModuleName; }
    void setOwnModuleName(const VString &name) { m_ownModuleName = name; }
    VString filePath() const { return m_filePath; }
    void setFilePath(const VString &path) { m_filePath = path; }
    VZelJS::SourceLocation sourceLocation() const { return m_sourceLocation; }
    void setSourceLocation(const VZelJS::SourceLocation &location) { m_sourceLocation = location; }
    VZelJS::SourceLocation idSourceLocation() const { return m_idSourceLocation; }
    void setIdSourceLocation(const VZelJS::SourceLocation &location)
    {
        m_idSourceLocation = location;
    }
    // A value type's element type name ("list<int>"), or the value type a
    // type stands for.
    VString valueTypeName() const { return m_valueTypeName; }
    void setValueTypeName(const VString &name) { m_valueTypeName = name; }

    // Flags.
    bool isComposite() const { return m_composite; }
    void setIsComposite(bool value) { m_composite = value; }
    bool isSingleton() const { return m_singleton; }
    void setIsSingleton(bool value) { m_singleton = value; }
    bool isCreatable() const { return m_creatable; }
    void setIsCreatable(bool value) { m_creatable = value; }
    bool hasCustomParser() const { return m_customParser; }
    void setHasCustomParser(bool value) { m_customParser = value; }
    bool isInlineComponent() const { return !m_inlineComponentName.isEmpty(); }
    VString inlineComponentName() const { return m_inlineComponentName; }
    void setInlineComponentName(const VString &name) { m_inlineComponentName = name; }
    bool isWrappedInImplicitComponent() const { return m_wrappedInImplicitComponent; }
    void setIsWrappedInImplicitComponent(bool value) { m_wrappedInImplicitComponent = value; }
    bool isFileRootComponent() const { return m_fileRootComponent; }
    void setIsFileRootComponent(bool value) { m_fileRootComponent = value; }
    bool isJavaScriptBuiltin() const { return m_javaScriptBuiltin; }
    void setIsJavaScriptBuiltin(bool value) { m_javaScriptBuiltin = value; }
    AccessSemantics accessSemantics() const { return m_accessSemantics; }
    void setAccessSemantics(AccessSemantics semantics) { m_accessSemantics = semantics; }
    bool isReferenceType() const { return m_accessSemantics == AccessSemantics::Reference; }
    bool isValueType() const { return m_accessSemantics == AccessSemantics::Value; }
    // No type named in the scope or its bases is left unresolved.
    bool isFullyResolved() const;

    // Extension: a type whose members count as this type's own.
    VString extensionTypeName() const { return m_extensionTypeName; }
    void setExtensionTypeName(const VString &name) { m_extensionTypeName = name; }
    void setExtensionType(const VZelJSScopeConstHandle &extension) { m_extension = extension; }
    bool extensionIsJavaScript() const { return m_extensionIsJavaScript; }
    void setExtensionIsJavaScript(bool value) { m_extensionIsJavaScript = value; }
    bool extensionIsNamespace() const { return m_extensionIsNamespace; }
    void setExtensionIsNamespace(bool value) { m_extensionIsNamespace = value; }
    // The first extension in the search order, with its kind.
    AnnotatedScope extensionType() const;
    // This type's own extension (not its bases'), with its kind.
    AnnotatedScope ownExtensionType() const;

    // Interfaces, attached type, default and parent properties.
    VStringList interfaceNames() const { return m_interfaceNames; }
    void setInterfaceNames(const VStringList &names) { m_interfaceNames = names; }
    bool hasInterface(const VString &name) const;
    VString ownAttachedTypeName() const { return m_attachedTypeName; }
    void setOwnAttachedTypeName(const VString &name) { m_attachedTypeName = name; }
    void setOwnAttachedType(const VZelJSScopeConstHandle &type) { m_attachedType = type; }
    ConstPtr ownAttachedType() const { return m_attachedType.toStrongRef(); }
    VString attachedTypeName() const;
    ConstPtr attachedType() const;
    VString ownDefaultPropertyName() const { return m_defaultPropertyName; }
    void setOwnDefaultPropertyName(const VString &name) { m_defaultPropertyName = name; }
    VString defaultPropertyName() const;
    VString ownParentPropertyName() const { return m_parentPropertyName; }
    void setOwnParentPropertyName(const VString &name) { m_parentPropertyName = name; }
    VString parentPropertyName() const;

    // Properties.
    void insertPropertyIdentifier(const VZelJSMetaProperty &property);
    const VHash<VString, VZelJSMetaProperty> &ownProperties() const { return m_properties; }
    bool hasOwnProperty(const VString &name) const { return m_properties.contains(name); }
    VZelJSMetaProperty ownProperty(const VString &name) const { return m_properties.value(name); }
    bool hasProperty(const VString &name) const;
    VZelJSMetaProperty property(const VString &name) const;
    // Every property visible, one per name: own before inherited.
    VHash<VString, VZelJSMetaProperty> properties() const;
    // Declared required, or made required by a "required" statement.
    bool isPropertyLocallyRequired(const VString &name) const;
    bool isPropertyRequired(const VString &name) const;
    void setPropertyLocallyRequired(const VString &name, bool required);
    static Owner ownerOfProperty(const ConstPtr &self, const VString &name);

    // Methods and signals, several per name.
    void addOwnMethod(const VZelJSMetaMethod &method);
    const VMultiMap<VString, VZelJSMetaMethod> &ownMethods() const { return m_methods; }
    // Own methods of `name` in declaration order.
    VList<VZelJSMetaMethod> ownMethods(const VString &name) const;
    bool hasOwnMethod(const VString &name) const { return m_methods.contains(name); }
    bool hasMethod(const VString &name) const;
    // Own methods of `name`, then those of the types after this one.
    VList<VZelJSMetaMethod> methods(const VString &name) const;
    VList<VZelJSMetaMethod> methods(const VString &name, VZelJSMetaMethodType type) const;
    // One method per name, own shadowing inherited.
    VHash<VString, VZelJSMetaMethod> methods() const;

    // Enumerations.
    void addOwnEnumeration(const VZelJSMetaEnum &enumeration);
    const VHash<VString, VZelJSMetaEnum> &ownEnumerations() const { return m_enumerations; }
    bool hasOwnEnumeration(const VString &name) const { return m_enumerations.contains(name); }
    VZelJSMetaEnum ownEnumeration(const VString &name) const { return m_enumerations.value(name); }
    bool hasEnumeration(const VString &name) const;
    VZelJSMetaEnum enumeration(const VString &name) const;
    VHash<VString, VZelJSMetaEnum> enumerations() const;
    bool hasOwnEnumerationKey(const VString &key) const;
    bool hasEnumerationKey(const VString &key) const;

    // Bindings of properties, in source order as added.
    void addOwnPropertyBinding(const VZelJSMetaPropertyBinding &binding);
    void addOwnPropertyBinding(VZelJSMetaPropertyBinding &&binding);
    // Every own binding, by property name.
    VMultiMap<VString, VZelJSMetaPropertyBinding> ownPropertyBindings() const;
    // The own bindings of `name`: object and array bindings before interceptors
    // and value sources, otherwise in source order.
    VList<VZelJSMetaPropertyBinding> ownPropertyBindings(const VString &name) const;
    VList<VZelJSMetaPropertyBinding> ownPropertyBindingsInSourceOrder() const { return m_bindings; }
    bool hasOwnPropertyBindings(const VString &name) const;
    bool hasPropertyBindings(const VString &name) const;
    // Own bindings of `name`, then each base type's own.
    VList<VZelJSMetaPropertyBinding> propertyBindings(const VString &name) const;
    // Grouped bindings under a name that is no property: an id used as group.
    bool isNameDeferred(const VString &name) const;

    // JavaScript names.
    void insertJSIdentifier(const VString &name, const JavaScriptIdentifier &identifier);
    const VHash<VString, JavaScriptIdentifier> &ownJSIdentifiers() const { return m_jsIdentifiers; }
    std::optional<JavaScriptIdentifier> ownJSIdentifier(const VString &name) const;
    // Declared here or in a parent scope.
    std::optional<JavaScriptIdentifier> jsIdentifier(const VString &name) const;

    // JavaScript function indices: relative (per object) to absolute (in the
    // document's compilation unit).
    void setOwnRuntimeFunctionIndices(const VList<int> &indices) { m_runtimeIndices = indices; }
    void addOwnRuntimeFunctionIndex(int absoluteIndex) { m_runtimeIndices.append(absoluteIndex); }
    int ownRuntimeFunctionIndex(int relativeIndex) const;
    const VList<int> &ownRuntimeFunctionIndices() const { return m_runtimeIndices; }

private:
    VZelJSScope() = default;

    ScopeType m_scopeType = ZELScope;
    WeakPtr m_parent;
    // Next to each other: a walk over a document's scopes reads both.
    VList<Ptr> m_children;
    VList<int> m_runtimeIndices;

    VString m_internalName;
    VString m_baseTypeName;
    VZelJSScopeConstHandle m_baseType;
    VZelJSScopeWeakHandle m_enclosingBaseType;
    bool m_enclosingBase = false;
    VString m_ownModuleName;
    VString m_filePath;
    VString m_valueTypeName;
    VZelJS::SourceLocation m_sourceLocation;
    VZelJS::SourceLocation m_idSourceLocation;

    VString m_inlineComponentName;
    VString m_extensionTypeName;
    VZelJSScopeConstHandle m_extension;
    VStringList m_interfaceNames;
    VString m_attachedTypeName;
    VZelJSScopeConstHandle m_attachedType;
    VString m_defaultPropertyName;
    VString m_parentPropertyName;

    VHash<VString, VZelJSMetaProperty> m_properties;
    VHash<VString, bool> m_locallyRequired;
    VMultiMap<VString, VZelJSMetaMethod> m_methods;
    VHash<VString, VZelJSMetaEnum> m_enumerations;
    VList<VZelJSMetaPropertyBinding> m_bindings;
    VHash<VString, JavaScriptIdentifier> m_jsIdentifiers;

    AccessSemantics m_accessSemantics = AccessSemantics::Reference;
    bool m_composite = false;
    bool m_singleton = false;
    bool m_creatable = true;
    bool m_customParser = false;
    bool m_wrappedInImplicitComponent = false;
    bool m_fileRootComponent = false;
    bool m_javaScriptBuiltin = false;
    bool m_extensionIsJavaScript = false;
    bool m_extensionIsNamespace = false;
};
