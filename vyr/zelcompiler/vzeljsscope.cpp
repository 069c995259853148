/*
 * Answers what a type offers by searching the type, its bases and their extensions. Most inherited
 * lookups share walk(), which fixes the order and visits a type once; the visitor decides whether
 * an extension counts for its question. A visitor that returns true ends the search, so the
 * nearest match wins, while one that returns false throughout collects from the whole chain.
 * Parent scopes form a separate chain, followed for module names and JavaScript identifiers.
 * Children are owned by their parent and point back weakly, which reparent(), setBaseType() and
 * clearDocumentContents() have to respect.
 */
#include "vyr/zelcompiler/vzeljsscope.h"

#include "vyr/core/vset.h"

#include <algorithm>
#include <vector>

namespace {

// `type` is the extended type, not the extension, since the flags sit on the type that has the
// extension. The namespace flag wins if both are set.
VZelJSScope::ExtensionKind extensionKindOf(const VZelJSScope *type)
{
    if (type->extensionIsNamespace())
        return VZelJSScope::ExtensionNamespace;
    if (type->extensionIsJavaScript())
        return VZelJSScope::ExtensionJavaScript;
    return VZelJSScope::ExtensionType;
}

// The types met by a walk: a few inline, more on the heap. The walk keeps
// the types it reached through base links alive while it runs.
class WalkState
{
public:
    // Records `type` and tells whether it is new. Types are compared by address, which works only
    // while the recorded ones stay alive; keep() sees to that for those reached through links.
    bool firstVisit(const VZelJSScope *type)
    {
        // m_count also counts the types in m_more, hence the second bound. After 15 types, 12 are
        // inline and 3 are in m_more.
        for (int i = 0; i < m_count && i < Inline; ++i) {
            if (m_inline[i] == type)
                return false;
        }
        if (std::find(m_more.begin(), m_more.end(), type) != m_more.end())
            return false;
        if (m_count < Inline)
            m_inline[m_count] = type;
        else
            m_more.push_back(type);
        ++m_count;
        return true;
    }
    void keep(VZelJSScope::ConstPtr type)
    {
        // Unlike m_count, m_kept stops at Inline; the rest is counted by m_keepMore itself.
        if (m_kept < Inline)
            m_keepInline[m_kept++] = std::move(type);
        else
            m_keepMore.push_back(std::move(type));
    }

private:
    static constexpr int Inline = 12;
    const VZelJSScope *m_inline[Inline] = {};
    int m_count = 0;
    int m_kept = 0;
    std::vector<const VZelJSScope *> m_more;
    VZelJSScope::ConstPtr m_keepInline[Inline];
    std::vector<VZelJSScope::ConstPtr> m_keepMore;
};

// Calls visit(type, owner, kind) in the search order until it returns true:
// for `start` and each base, the type's extension, then the type. Every type
// once.
template<class Visit> bool walk(const VZelJSScope *start, Visit &&visit)
{
    WalkState state;
    // firstVisit() in the condition also ends a cycle of bases: if A is based on B and B on A, the
    // walk sees A, then B, and stops when it meets A again.
    for (const VZelJSScope *type = start; type && state.firstVisit(type);) {
        const VZelJSScope::AnnotatedScope extension = type->ownExtensionType();
        // Only the extension itself is visited, neither its bases nor an extension of its own.
        if (extension.scope && state.firstVisit(extension.scope.get())) {
            if (visit(extension.scope.get(), type, extension.extensionSpecifier))
                return true;
            // Its address stays in the list of visited types. Were the extension freed during the
            // walk, a new type at the same address would look visited already.
            state.keep(extension.scope);
        }
        if (visit(type, type, VZelJSScope::NotExtension))
            return true;
        VZelJSScope::ConstPtr base = type->baseType();
        // The raw pointer is taken before `base` is moved from. The reference handed to keep() is
        // what holds the type for the next round.
        type = base.get();
        if (base)
            state.keep(std::move(base));
    }
    return false;
}

// Extensions that contribute members other than enumerations and the default
// and parent property names.
bool contributesMembers(VZelJSScope::ExtensionKind kind)
{
    return kind != VZelJSScope::ExtensionNamespace;
}

} // namespace

VZelJSScope::Ptr VZelJSScope::create(ScopeType type)
{
    // One allocation for the scope and its count.
    struct Made : VZelJSScope
    {};
    Ptr scope = std::make_shared<Made>();
    scope->m_scopeType = type;
    return scope;
}

VZelJSScope::Ptr VZelJSScope::create(ScopeType type, const Ptr &parent)
{
    Ptr scope = create(type);
    if (parent)
        reparent(parent, scope);
    return scope;
}

// Updates both sides of the link: the list of the old parent, the child's weak pointer and the
// list of the new parent. A null parent just detaches the child. Giving the same parent again
// moves the child to the end of its list.
void VZelJSScope::reparent(const Ptr &parent, const Ptr &child)
{
    if (!child)
        return;
    // Has to come before m_parent is overwritten, as the old parent is reached through it.
    if (Ptr old = child->m_parent.lock())
        old->m_children.removeAll(child);
    child->m_parent = parent;
    if (parent)
        parent->m_children.append(child);
}

// A base that is also an enclosing scope is held weakly. The parent already owns this scope
// through m_children, so a strong handle back to it would form a cycle that is never freed. The
// check sees only the parents present at the time of the call and reparent() does not repeat it,
// so set the parent first.
void VZelJSScope::setBaseType(const VZelJSScopeConstHandle &base)
{
    m_enclosingBase = false;
    for (Ptr parent = parentScope(); parent && base.data(); parent = parent->parentScope()) {
        if (parent == base.data()) {
            m_enclosingBase = true;
            break;
        }
    }
    // At most one of the two handles is filled, and m_enclosingBase tells which. Both are empty
    // for a null base.
    m_baseType = m_enclosingBase ? VZelJSScopeConstHandle() : base;
    m_enclosingBaseType = m_enclosingBase ? VZelJSScopeWeakHandle(base) : VZelJSScopeWeakHandle();
}

// Empties the scope in place, so pointers to it still lead to the same object. The parent, the
// scope's own module name, the extension, the interface names, the attached type name and the
// parent property name are not touched.
void VZelJSScope::clearDocumentContents()
{
    // A child may be held elsewhere and outlive this list. Without the reset it would still name a
    // parent that no longer lists it.
    for (const Ptr &child : m_children)
        child->m_parent.reset();
    m_children.clear();
    m_baseTypeName.clear();
    setBaseType(VZelJSScopeConstHandle());
    m_defaultPropertyName.clear();
    m_properties.clear();
    m_locallyRequired.clear();
    m_methods.clear();
    m_enumerations.clear();
    m_bindings.clear();
    m_jsIdentifiers.clear();
    m_runtimeIndices.clear();
    m_idSourceLocation = VZelJS::SourceLocation();
}

// The scope's own name comes first, then that of the nearest enclosing scope that has one; empty
// if none does.
VString VZelJSScope::moduleName() const
{
    if (!m_ownModuleName.isEmpty())
        return m_ownModuleName;
    for (Ptr scope = parentScope(); scope; scope = scope->parentScope()) {
        if (!scope->m_ownModuleName.isEmpty())
            return scope->m_ownModuleName;
    }
    return VString();
}

// A name that is set but has no type behind it counts as unresolved, while an empty name counts as
// nothing to resolve. The visitor returns true at the first gap, which ends the walk.
bool VZelJSScope::isFullyResolved() const
{
    bool resolved = true;
    walk(this, [&resolved](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        // The base is checked for types of the chain only, as the walk does not follow the bases
        // of extensions. The properties below are checked for extensions as well.
        if (kind == NotExtension && !type->m_baseTypeName.isEmpty() && !type->baseType())
            resolved = false;
        for (const auto &property : type->m_properties) {
            if (!property.typeName().isEmpty() && !property.type())
                resolved = false;
        }
        return !resolved;
    });
    return resolved;
}

// The kind is read from this scope, the extended one. The strong reference in the result keeps the
// extension alive for the caller; with no extension to refer to, the result is empty.
VZelJSScope::AnnotatedScope VZelJSScope::ownExtensionType() const
{
    ConstPtr extension = m_extension.toStrongRef();
    if (!extension)
        return AnnotatedScope();
    return AnnotatedScope{extension, extensionKindOf(this)};
}

VZelJSScope::AnnotatedScope VZelJSScope::extensionType() const
{
    AnnotatedScope result;
    walk(this, [&result](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        // Extensions are skipped because the question is which type of the chain has one. The
        // nearest such type answers.
        if (kind != NotExtension)
            return false;
        result = type->ownExtensionType();
        return bool(result.scope);
    });
    return result;
}

bool VZelJSScope::hasInterface(const VString &name) const
{
    return walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        return kind == NotExtension && type->m_interfaceNames.contains(name);
    });
}

VString VZelJSScope::attachedTypeName() const
{
    VString name;
    walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (kind != NotExtension || type->m_attachedTypeName.isEmpty())
            return false;
        name = type->m_attachedTypeName;
        return true;
    });
    return name;
}

// The nearest type with an attached type name decides, just as in attachedTypeName(). If that name
// has no type behind it the result is null; the bases are not tried instead.
VZelJSScope::ConstPtr VZelJSScope::attachedType() const
{
    ConstPtr attached;
    walk(this, [&attached](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (kind != NotExtension || type->m_attachedTypeName.isEmpty())
            return false;
        attached = type->ownAttachedType();
        return true;
    });
    return attached;
}

VString VZelJSScope::defaultPropertyName() const
{
    VString name;
    walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind) {
        // Namespace extensions are not filtered out here, unlike in property(). An extension's
        // name is preferred to that of the type it extends.
        name = type->m_defaultPropertyName;
        return !name.isEmpty();
    });
    return name;
}

VString VZelJSScope::parentPropertyName() const
{
    VString name;
    walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind) {
        name = type->m_parentPropertyName;
        return !name.isEmpty();
    });
    return name;
}

void VZelJSScope::insertPropertyIdentifier(const VZelJSMetaProperty &property)
{
    m_properties.insert(property.propertyName(), property);
}

bool VZelJSScope::hasProperty(const VString &name) const
{
    return property(name).isValid();
}

// The first match in the walk hides the others. If T and its extension both have x, the
// extension's x is returned, and either hides an x in a base of T. An invalid property means that
// none was found.
VZelJSMetaProperty VZelJSScope::property(const VString &name) const
{
    VZelJSMetaProperty found;
    walk(this, [&](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (!contributesMembers(kind))
            return false;
        const auto it = type->m_properties.find(name);
        if (it == type->m_properties.end())
            return false;
        found = it.value();
        return true;
    });
    return found;
}

VHash<VString, VZelJSMetaProperty> VZelJSScope::properties() const
{
    VHash<VString, VZelJSMetaProperty> result;
    walk(this, [&result](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (contributesMembers(kind)) {
            for (auto it = type->m_properties.begin(); it != type->m_properties.end(); ++it) {
                // The walk goes from near to far, so keeping the first entry for a name gives the
                // same one that property() would find.
                if (!result.contains(it.key()))
                    result.insert(it.key(), it.value());
            }
        }
        return false;
    });
    return result;
}

// An explicit mark decides either way: a mark of false overrides a property whose own flag says
// required. Without a mark, only a property of this very scope counts.
bool VZelJSScope::isPropertyLocallyRequired(const VString &name) const
{
    const auto marked = m_locallyRequired.find(name);
    if (marked != m_locallyRequired.end())
        return marked.value();
    const auto it = m_properties.find(name);
    return it != m_properties.end() && it.value().isRequired();
}

// One type that requires the property is enough. A mark of false on a derived type therefore does
// not lift the requirement of a base.
bool VZelJSScope::isPropertyRequired(const VString &name) const
{
    return walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        return contributesMembers(kind) && type->isPropertyLocallyRequired(name);
    });
}

// The name need not belong to a property of this scope, so an inherited property can be marked
// here without being copied.
void VZelJSScope::setPropertyLocallyRequired(const VString &name, bool required)
{
    m_locallyRequired.insert(name, required);
}

// Follows the order of property(), but also tells who has the property: the extension with its
// kind, or the type itself with NotExtension. A null `self` or an unknown name gives an empty
// Owner.
VZelJSScope::Owner VZelJSScope::ownerOfProperty(const ConstPtr &self, const VString &name)
{
    // The search order of walk(), keeping the shared pointers to answer with.
    ConstPtr current = self;
    VList<const VZelJSScope *> seen;
    // The list of seen types ends the loop when the bases form a cycle.
    while (current && !seen.contains(current.get())) {
        seen.append(current.get());
        const AnnotatedScope extension = current->ownExtensionType();
        if (extension.scope && contributesMembers(extension.extensionSpecifier) &&
            extension.scope->m_properties.contains(name)) {
            return Owner{extension.scope, extension.extensionSpecifier};
        }
        if (current->m_properties.contains(name))
            return Owner{current, NotExtension};
        current = current->baseType();
    }
    return Owner();
}

void VZelJSScope::addOwnMethod(const VZelJSMetaMethod &method)
{
    m_methods.insert(method.methodName(), method);
}

// Returns the overloads of one name in the order in which they were added.
VList<VZelJSMetaMethod> VZelJSScope::ownMethods(const VString &name) const
{
    VList<VZelJSMetaMethod> result = m_methods.values(name);
    std::reverse(result.begin(), result.end()); // the map keeps the newest first
    return result;
}

bool VZelJSScope::hasMethod(const VString &name) const
{
    return walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        return contributesMembers(kind) && type->m_methods.contains(name);
    });
}

// Nothing is hidden here: the overloads of the type come first and those of its bases are
// appended, with an extension's methods ahead of those of the type it extends.
VList<VZelJSMetaMethod> VZelJSScope::methods(const VString &name) const
{
    VList<VZelJSMetaMethod> result;
    walk(this, [&](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (contributesMembers(kind))
            result.append(type->ownMethods(name));
        return false;
    });
    return result;
}

VList<VZelJSMetaMethod> VZelJSScope::methods(const VString &name, VZelJSMetaMethodType type) const
{
    VList<VZelJSMetaMethod> result;
    for (const VZelJSMetaMethod &method : methods(name)) {
        if (method.methodType() == type)
            result.append(method);
    }
    return result;
}

VHash<VString, VZelJSMetaMethod> VZelJSScope::methods() const
{
    VHash<VString, VZelJSMetaMethod> result;
    walk(this, [&result](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (!contributesMembers(kind))
            return false;
        for (const VString &name : type->m_methods.uniqueKeys()) {
            // Only one method is kept per name: the first one added to the nearest type that has
            // the name. constFirst() needs a list that is not empty, which holds because the name
            // was taken from m_methods itself.
            if (!result.contains(name))
                result.insert(name, type->ownMethods(name).constFirst());
        }
        return false;
    });
    return result;
}

void VZelJSScope::addOwnEnumeration(const VZelJSMetaEnum &enumeration)
{
    m_enumerations.insert(enumeration.name(), enumeration);
}

bool VZelJSScope::hasEnumeration(const VString &name) const
{
    return enumeration(name).isValid();
}

// All extensions take part, namespaces included, so the kind is not checked. The nearest
// enumeration of that name wins.
VZelJSMetaEnum VZelJSScope::enumeration(const VString &name) const
{
    VZelJSMetaEnum found;
    walk(this, [&](const VZelJSScope *type, const VZelJSScope *, ExtensionKind) {
        const auto it = type->m_enumerations.find(name);
        if (it == type->m_enumerations.end())
            return false;
        found = it.value();
        return true;
    });
    return found;
}

VHash<VString, VZelJSMetaEnum> VZelJSScope::enumerations() const
{
    VHash<VString, VZelJSMetaEnum> result;
    walk(this, [&result](const VZelJSScope *type, const VZelJSScope *, ExtensionKind) {
        for (auto it = type->m_enumerations.begin(); it != type->m_enumerations.end(); ++it) {
            if (!result.contains(it.key()))
                result.insert(it.key(), it.value());
        }
        return false;
    });
    return result;
}

bool VZelJSScope::hasOwnEnumerationKey(const VString &key) const
{
    for (const VZelJSMetaEnum &enumeration : m_enumerations) {
        if (enumeration.hasKey(key))
            return true;
    }
    return false;
}

bool VZelJSScope::hasEnumerationKey(const VString &key) const
{
    return walk(this, [&key](const VZelJSScope *type, const VZelJSScope *, ExtensionKind) {
        return type->hasOwnEnumerationKey(key);
    });
}

void VZelJSScope::addOwnPropertyBinding(const VZelJSMetaPropertyBinding &binding)
{
    m_bindings.append(binding);
}

void VZelJSScope::addOwnPropertyBinding(VZelJSMetaPropertyBinding &&binding)
{
    m_bindings.append(std::move(binding));
}

// Builds a new map on each call. Where the order of bindings matters, use the overload that takes
// a name.
VMultiMap<VString, VZelJSMetaPropertyBinding> VZelJSScope::ownPropertyBindings() const
{
    VMultiMap<VString, VZelJSMetaPropertyBinding> result;
    for (const VZelJSMetaPropertyBinding &binding : m_bindings)
        result.insert(binding.propertyName(), binding);
    return result;
}

VList<VZelJSMetaPropertyBinding> VZelJSScope::ownPropertyBindings(const VString &name) const
{
    VList<VZelJSMetaPropertyBinding> result;
    for (const VZelJSMetaPropertyBinding &binding : m_bindings) {
        if (binding.propertyName() == name)
            result.append(binding);
    }
    // Moves interceptors and value sources behind the other bindings and keeps the order within
    // both groups. Interceptor I, script S, value source V and literal L, added in this order,
    // come back as S, L, I, V.
    std::stable_partition(result.begin(), result.end(), [](const VZelJSMetaPropertyBinding &b) {
        return b.bindingType() != VZelSA::BindingType::Interceptor &&
               b.bindingType() != VZelSA::BindingType::ValueSource;
    });
    return result;
}

bool VZelJSScope::hasOwnPropertyBindings(const VString &name) const
{
    for (const VZelJSMetaPropertyBinding &binding : m_bindings) {
        if (binding.propertyName() == name)
            return true;
    }
    return false;
}

bool VZelJSScope::hasPropertyBindings(const VString &name) const
{
    return walk(this, [&name](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        // Bindings of extensions do not count, either here or in propertyBindings().
        return kind == NotExtension && type->hasOwnPropertyBindings(name);
    });
}

// The bindings of the type come before those of its bases, and the order set by
// ownPropertyBindings() holds within each type, not across the whole list.
VList<VZelJSMetaPropertyBinding> VZelJSScope::propertyBindings(const VString &name) const
{
    VList<VZelJSMetaPropertyBinding> result;
    walk(this, [&](const VZelJSScope *type, const VZelJSScope *, ExtensionKind kind) {
        if (kind == NotExtension)
            result.append(type->ownPropertyBindings(name));
        return false;
    });
    return result;
}

// True when this scope itself has a group binding of that name and no property of that name is
// found. The property is also searched for in bases and extensions, so the answer can change once
// a base type is set.
bool VZelJSScope::isNameDeferred(const VString &name) const
{
    bool grouped = false;
    for (const VZelJSMetaPropertyBinding &binding : m_bindings) {
        if (binding.propertyName() == name &&
            binding.bindingType() == VZelSA::BindingType::GroupProperty) {
            grouped = true;
            break;
        }
    }
    // The walk behind hasProperty() runs only if a group binding was found.
    return grouped && !hasProperty(name);
}

void VZelJSScope::insertJSIdentifier(const VString &name, const JavaScriptIdentifier &identifier)
{
    m_jsIdentifiers.insert(name, identifier);
}

std::optional<VZelJSScope::JavaScriptIdentifier>
VZelJSScope::ownJSIdentifier(const VString &name) const
{
    const auto it = m_jsIdentifiers.find(name);
    if (it == m_jsIdentifiers.end())
        return std::nullopt;
    return it.value();
}

// Searches outwards through the parent scopes, not through base types, so an identifier of an
// inner scope hides one of the same name further out.
std::optional<VZelJSScope::JavaScriptIdentifier>
VZelJSScope::jsIdentifier(const VString &name) const
{
    if (auto own = ownJSIdentifier(name))
        return own;
    for (Ptr scope = parentScope(); scope; scope = scope->parentScope()) {
        if (auto found = scope->ownJSIdentifier(name))
            return found;
    }
    return std::nullopt;
}

// Maps a position within this scope to the stored index. With three entries, 2 gives the last one,
// while 3 and -1 both give -1. After clearDocumentContents() the table is empty, so any position
// gives -1.
int VZelJSScope::ownRuntimeFunctionIndex(int relativeIndex) const
{
    if (relativeIndex < 0 || relativeIndex >= m_runtimeIndices.size())
        return -1;
    return m_runtimeIndices.at(relativeIndex);
}
