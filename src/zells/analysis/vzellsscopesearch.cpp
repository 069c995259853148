// What a name means in the semantic scopes: the type that declares it, its
// kind (property, changed signal or handler, signal, handler, method), the
// enclosing scope that makes it visible, the scope in which the names of an
// element acting on another object are looked up, and type names.

#include "zells/analysis/vzellsscopesearch_p.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vlogging.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"
#include "vyr/zelcompiler/vzeljsutils.h"
#include <unordered_set>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

// The special elements: they act on another object (their target) or on
// the object they are written in.
bool isSpecialInternalName(const VString &name)
{
    // The names compared are the internal ones, not those a document writes.
    // findScopeOfSpecialItems tests each type of an object's hierarchy with this, so a document's
    // own type derived from one of the four counts as special too.
    return name == u"VZelConnections"_s || name == u"VBriskPropertyChanges"_s ||
           name == u"VZelBind"_s || name == u"VBriskAnchorChanges"_s;
}

// `type` and its base types, each once (a cycle of bases ends).
template<class F> ScopePtr firstAlongBases(const ScopePtr &type, F &&declares)
{
    // The walk follows base types alone, where findDefiningScopeIf looks into extensions as well.
    // A null type skips the loop and gives null.
    std::unordered_set<const VZelJSScope *> seen;
    for (ScopePtr current = type; current && !seen.count(current.get());
         current = current->baseType()) {
        seen.insert(current.get());
        if (declares(current))
            return current;
    }
    return nullptr;
}

bool startsWithLowerCase(const VString &text)
{
    if (text.isEmpty())
        return false;
    const VChar c = text.at(0);
    // The range test settles ASCII letters, isLower the lower-case letters of other scripts. A
    // digit or an underscore counts as not lower case.
    return (c >= u'a' && c <= u'z') || c.isLower();
}

} // namespace

// The item may be the file itself or something inside it; without a file there is no resolver, and
// callers must check for null.
std::shared_ptr<VZelJSTypeResolver> typeResolverOf(const DomItem &fileItem)
{
    const ZelFile *file = fileItem.as<ZelFile>();
    if (!file)
        file = fileItem.ownerAs<ZelFile>().get();
    if (!file)
        return nullptr;
    // Populating comes before the resolver is read; keep the two calls in this order.
    file->ensurePopulated();
    return file->typeResolver();
}

// Gives the type that itself satisfies the check, which may be the scope, one of its bases or an
// extension. The kind of extension is not looked at, so extension namespaces are tested as well.
ScopePtr findDefiningScopeIf(const ScopePtr &scope, const ScopePredicate &check)
{
    if (!scope)
        return nullptr;
    ScopePtr found;
    VZelJSUtils::searchBaseAndExtensionTypes(
        scope, [&](const ScopePtr &type, const ScopePtr &, VZelJSScope::ExtensionKind) {
            // Returning false lets the search go on to the next type; true ends it, so the first
            // match in search order wins.
            if (!check(type))
                return false;
            found = type;
            return true;
        });
    return found;
}

ScopePtr findDefiningScopeForProperty(const ScopePtr &scope, const VString &name)
{
    // hasOwnProperty, not hasProperty: an inherited property would satisfy the latter on the
    // starting scope already, and the declaring type would never be reached.
    return findDefiningScopeIf(
        scope, [&name](const ScopePtr &type) { return type->hasOwnProperty(name); });
}

ScopePtr findDefiningScopeForBinding(const ScopePtr &scope, const VString &name)
{
    // Both tests share one walk, so the nearest type that declares either wins. Two walks in a row
    // would prefer a property of a far base to a method of a near type.
    return findDefiningScopeIf(scope, [&name](const ScopePtr &type) {
        return type->hasOwnProperty(name) || type->hasOwnMethod(name);
    });
}

ScopePtr findDefiningScopeForMethod(const ScopePtr &scope, const VString &name)
{
    return findDefiningScopeIf(scope,
                               [&name](const ScopePtr &type) { return type->hasOwnMethod(name); });
}

ScopePtr findDefiningScopeForEnumeration(const ScopePtr &scope, const VString &name)
{
    return findDefiningScopeIf(
        scope, [&name](const ScopePtr &type) { return type->hasOwnEnumeration(name); });
}

ScopePtr findDefiningScopeForEnumerationKey(const ScopePtr &scope, const VString &name)
{
    // The name here is that of a value within an enumeration, not of the enumeration.
    return findDefiningScopeIf(
        scope, [&name](const ScopePtr &type) { return type->hasOwnEnumerationKey(name); });
}

// definingScope passes an empty name when a handler or signal name could not be converted. A null
// result makes checkNameForRename refuse the rename.
ScopePtr propertyOwnerFrom(const ScopePtr &type, const VString &name)
{
    const ScopePtr owner =
        firstAlongBases(type, [&name](const ScopePtr &t) { return t->hasOwnProperty(name); });
    if (!owner)
        vCDebug(utilsLog) << "VZelLSUtils::checkNameForRename cannot find property definition,"
                             " ignoring.";
    return owner;
}

// Signals are found here too, since they are kept among a type's methods; definingScope relies on
// that for signals and their handlers.
ScopePtr methodOwnerFrom(const ScopePtr &type, const VString &name)
{
    const ScopePtr owner =
        firstAlongBases(type, [&name](const ScopePtr &t) { return t->hasOwnMethod(name); });
    if (!owner)
        vCDebug(utilsLog) << "VZelLSUtils::checkNameForRename cannot find method definition,"
                             " ignoring.";
    return owner;
}

// The result points into the method map of the declaring type, so it may be used only while that
// type lives and its methods stay unchanged. Null means no method of that name, or a null scope.
const VZelJSMetaMethod *firstMethodOf(const ScopePtr &scope, const VString &name)
{
    // The search order of VZelJSScope::methods(name), each type's own methods
    // oldest first (the map keeps the newest first), without copying them.
    const VZelJSMetaMethod *found = nullptr;
    if (!scope)
        return found;
    // A scope without base and extension (a function's, an object of a type
    // that is not known) has only its own.
    if (!scope->baseTypeHandle() && !scope->ownExtensionType().scope) {
        const auto [begin, end] = scope->ownMethods().equal_range(name);
        // With f declared twice, the range holds the second f, then the first, and the element
        // before its end is the first one declared. The test for an empty range must come first:
        // stepping back from an empty range would land on a method of another name.
        return begin == end ? found : &std::prev(end).value();
    }
    VZelJSUtils::searchBaseAndExtensionTypes(
        scope, [&](const ScopePtr &type, const ScopePtr &, VZelJSScope::ExtensionKind kind) {
            // A type reached as an extension namespace lends no methods to the scope, so it is
            // passed over.
            if (kind == VZelJSScope::ExtensionNamespace)
                return false;
            const auto [begin, end] = type->ownMethods().equal_range(name);
            if (begin == end)
                return false;
            found = &std::prev(end).value();
            return true;
        });
    return found;
}

std::optional<IdentifierType> hasMethodOrSignal(const ScopePtr &scope, const VString &name)
{
    const VZelJSMetaMethod *method = firstMethodOf(scope, name);
    if (!method)
        return std::nullopt;
    // Where several methods share the name, the first one found decides the kind for all of them.
    return method->methodType() == VZelJSMetaMethodType::Signal ? SignalIdentifier
                                                                : MethodIdentifier;
}

// The order of the tests decides ambiguous names, and the result carries the base name, not the
// written one. With a property width, "width" gives width as a property, "onWidthChanged" gives
// width as a changed handler, and "widthChanged" gives width as a changed signal. renameUsagesOf
// compares the base name with the old one to tell which form was written.
std::optional<SignalOrProperty> resolveNameInZelScope(const VString &name, const ScopePtr &owner)
{
    if (!owner)
        return std::nullopt;
    if (owner->hasProperty(name))
        return SignalOrProperty{name, PropertyIdentifier};

    // This has to precede the plain handler test below, which would take onWidthChanged for the
    // handler of an ordinary signal widthChanged and lose the link to the property.
    if (const auto property = VZelSignalNames::changedHandlerNameToPropertyName(name);
        property && owner->hasProperty(*property)) {
        const VString signal =
            VZelSignalNames::changedHandlerNameToSignalName(name).value_or(VString());
        // A changed signal that has parameters is treated as a signal in its own right:
        // onWidthChanged then yields widthChanged as a signal handler instead of the property
        // width.
        const VZelJSMetaMethod *method = firstMethodOf(owner, signal);
        // Without a changed signal of its own the handler still belongs to
        // the property.
        if (!method || method->parameters().isEmpty())
            return SignalOrProperty{*property, PropertyChangedHandlerIdentifier};
        return SignalOrProperty{signal, SignalHandlerIdentifier};
    }

    // The kind is checked because a method that is no signal has no handler; such a name goes on
    // to the tests below.
    if (const auto signal = VZelSignalNames::handlerNameToSignalName(name)) {
        const VZelJSMetaMethod *method = firstMethodOf(owner, *signal);
        if (method && method->methodType() == VZelJSMetaMethodType::Signal)
            return SignalOrProperty{*signal, SignalHandlerIdentifier};
    }

    // Tested before the plain methods, so that widthChanged leads to the property even where a
    // signal of that name is found in the scope.
    if (const auto property = VZelSignalNames::changedSignalNameToPropertyName(name);
        property && owner->hasProperty(*property))
        return SignalOrProperty{*property, PropertyChangedSignalIdentifier};

    if (const auto kind = hasMethodOrSignal(owner, name))
        return SignalOrProperty{name, *kind};
    return std::nullopt;
}

// The returned name stays as written, while the scope is looked up by the base name. The options
// matter for a plain property alone; the other kinds give a declaring scope whatever is asked.
std::optional<ExpressionType> resolveSignalOrPropertyExpressionType(const VString &name,
                                                                    const ScopePtr &scope,
                                                                    ResolveOptions options)
{
    const std::optional<SignalOrProperty> r = resolveNameInZelScope(name, scope);
    if (!r)
        return std::nullopt;
    switch (r->type) {
    case PropertyIdentifier:
        if (options == ResolveOwnerType)
            return ExpressionType{name, findDefiningScopeForProperty(scope, name),
                                  PropertyIdentifier};
        // The type is held by a weak handle, so the scope in the result can be null when the
        // property's type is not known.
        return ExpressionType{name, scope->property(name).type().toStrongRef(), PropertyIdentifier};
    case PropertyChangedHandlerIdentifier:
        return ExpressionType{name, findDefiningScopeForProperty(scope, r->name), r->type};
    case PropertyChangedSignalIdentifier:
    case SignalIdentifier:
    case SignalHandlerIdentifier:
    case MethodIdentifier:
        return ExpressionType{name, findDefiningScopeForMethod(scope, r->name), r->type};
    default:
        return std::nullopt;
    }
}

// Looks at one scope and what it inherits, not at enclosing scopes. The name as written is tried
// before its reading as a handler. Unless the owner is asked for, the scope is null, since a
// method has no type to give.
std::optional<ExpressionType> methodAtScope(const ScopePtr &s, const VString &name,
                                            ResolveOptions options)
{
    if (const auto kind = hasMethodOrSignal(s, name)) {
        return ExpressionType{
            name, options == ResolveOwnerType ? findDefiningScopeForMethod(s, name) : nullptr,
            *kind};
    }
    if (const auto signal = VZelSignalNames::handlerNameToSignalName(name);
        signal && hasMethodOrSignal(s, *signal)) {
        return ExpressionType{
            name, options == ResolveOwnerType ? findDefiningScopeForMethod(s, *signal) : nullptr,
            SignalHandlerIdentifier};
    }
    return std::nullopt;
}

std::optional<ExpressionType> propertyAtScope(const ScopePtr &s, const VString &name,
                                              ResolveOptions options)
{
    const std::optional<SignalOrProperty> r = resolveNameInZelScope(name, s);
    if (!r)
        return std::nullopt;
    // resolveNameInZelScope also answers for signals and methods. Their base name is no property,
    // so the property comes back without a name and the result is none; methodAtScope deals with
    // those names.
    const VZelJSMetaProperty property = s->property(r->name);
    if (property.propertyName().isEmpty())
        return std::nullopt;
    // The property the name belongs to defines it: for a changed signal or
    // handler the name itself is no property of any type.
    if (options == ResolveOwnerType)
        return ExpressionType{name, findDefiningScopeForProperty(s, r->name), r->type};
    // For a changed signal or handler this is the type of the property it belongs to.
    return ExpressionType{name, property.type().toStrongRef(), r->type};
}

// Goes outwards through the enclosing scopes, and the innermost match hides those further out.
// Each scope is asked with its bases before its parent is tried. The set of visited scopes ends
// the walk should the parents form a cycle.
std::optional<ExpressionType> methodFromReferrerScope(const ScopePtr &referrerScope,
                                                      const VString &name, ResolveOptions options)
{
    std::unordered_set<const VZelJSScope *> seen;
    for (ScopePtr s = referrerScope; s && !seen.count(s.get()); s = s->parentScope()) {
        seen.insert(s.get());
        if (auto found = methodAtScope(s, name, options))
            return found;
    }
    return std::nullopt;
}

// The same outward walk for properties, including names written as changed signals or handlers of
// a property.
std::optional<ExpressionType> propertyFromReferrerScope(const ScopePtr &referrerScope,
                                                        const VString &name, ResolveOptions options)
{
    std::unordered_set<const VZelJSScope *> seen;
    for (ScopePtr s = referrerScope; s && !seen.count(s.get()); s = s->parentScope()) {
        seen.insert(s.get());
        if (auto found = propertyAtScope(s, name, options))
            return found;
    }
    return std::nullopt;
}

namespace {

// The first of VZelJSScope::propertyBindings(name), found without copying
// the others: the first type along the bases that binds the name, and of its
// bindings the first in source order that is no interceptor or value
// source, else the first.
std::optional<VZelJSMetaPropertyBinding> firstBindingOf(const ScopePtr &scope, const VString &name)
{
    std::optional<VZelJSMetaPropertyBinding> found;
    const auto own = [&](const ScopePtr &type) {
        // The list is a local copy and first points into it, so the binding must be copied into
        // found before the lambda returns.
        const VList<VZelJSMetaPropertyBinding> bindings = type->ownPropertyBindingsInSourceOrder();
        const VZelJSMetaPropertyBinding *first = nullptr;
        for (const VZelJSMetaPropertyBinding &binding : bindings) {
            if (binding.propertyName() != name)
                continue;
            // A plain binding beats an interceptor or value source written before it: interceptor,
            // value source, plain gives the plain one, while interceptor, value source gives the
            // interceptor.
            if (binding.bindingType() != VZelSA::BindingType::Interceptor &&
                binding.bindingType() != VZelSA::BindingType::ValueSource) {
                found = binding;
                return true;
            }
            if (!first)
                first = &binding;
        }
        if (first)
            found = *first;
        return bool(first);
    };
    // Without a base or an extension there is nothing to search beyond the scope's own bindings.
    if (!scope->baseTypeHandle() && !scope->ownExtensionType().scope) {
        own(scope);
        return found;
    }
    VZelJSUtils::searchBaseAndExtensionTypes(
        scope, [&](const ScopePtr &type, const ScopePtr &, VZelJSScope::ExtensionKind kind) {
            // Bindings held by extension types are left out; the search moves on to the next base.
            return kind == VZelJSScope::NotExtension && own(type);
        });
    return found;
}

} // namespace

std::optional<ExpressionType>
propertyBindingFromReferrerScope(const ScopePtr &referrerScope, const VString &name,
                                 ResolveOptions options, const VZelJSTypeResolver *typeResolver)
{
    if (!referrerScope)
        return std::nullopt;
    const std::optional<VZelJSMetaPropertyBinding> first = firstBindingOf(referrerScope, name);
    if (!first)
        return std::nullopt;
    const VZelJSMetaPropertyBinding &binding = *first;
    switch (binding.bindingType()) {
    case VZelSA::BindingType::AttachedProperty:
        // The attached type is given whatever the options ask.
        return ExpressionType{name, binding.attachedType().toStrongRef(), AttachedTypeIdentifier};
    case VZelSA::BindingType::GroupProperty:
        // A deferred name that is no property of the scope is taken for an object's id: what looks
        // like a group then sets properties of that object. Finding the object needs the resolver,
        // hence none without it.
        if (!referrerScope->hasProperty(name) && referrerScope->isNameDeferred(name)) {
            if (!typeResolver)
                return std::nullopt;
            return ExpressionType{name, typeResolver->scopeForId(name, referrerScope),
                                  ObjectIdIdentifier};
        }
        return ExpressionType{name,
                              options == ResolveOwnerType
                                  ? findDefiningScopeForProperty(referrerScope, name)
                                  : binding.groupType().toStrongRef(),
                              GroupedPropertyIdentifier};
    // Other bindings do not make the name an attached type, a group or an id, so they give no
    // answer here.
    default:
        return std::nullopt;
    }
}

// Null means that the scope is no special element, or that its target could not be found.
ScopePtr findScopeOfSpecialItems(const ScopePtr &scope, const DomItem &item)
{
    if (!scope)
        return nullptr;
    const ScopePtr special = findDefiningScopeIf(
        scope, [](const ScopePtr &type) { return isSpecialInternalName(type->internalName()); });
    if (!special)
        return nullptr;

    VString target;
    // Only a target bound on the element itself counts, not one bound in a base type. The text is
    // read from the expression's identifier, so a target that is not a plain identifier leaves it
    // empty and the cases below apply.
    if (scope->hasOwnPropertyBindings(u"target"_s)) {
        target = item.zelObject()
                     .field(u"bindings")
                     .key(u"target"_s)
                     .index(0)
                     .field(u"value")
                     .field(u"scriptElement")
                     .field(u"identifier")
                     .value()
                     .toString();
    }
    if (!target.isEmpty()) {
        const std::shared_ptr<VZelJSTypeResolver> resolver = typeResolverOf(item.containingFile());
        // A named target that cannot be resolved gives null instead of falling back to the parent,
        // which would look the names up on the wrong object.
        return resolver ? resolver->scopedType(scope, target) : nullptr;
    }
    if (const Binding *binding = item.as<Binding>();
        binding && binding->bindingType() == BindingType::OnBinding)
        return scope;
    // Without a named target the element acts on the object that encloses it.
    return scope->parentScope();
}

std::optional<ExpressionType> resolveTypeName(const VZelJSTypeResolver *typeResolver,
                                              const VString &name, const DomItem &item,
                                              ResolveOptions options)
{
    if (!typeResolver)
        return std::nullopt;
    const ScopePtr type = typeResolver->typeForName(name);
    if (!type)
        return std::nullopt;
    // Tested first, so that a singleton followed by a lower-case member is not taken for an
    // attached type.
    if (type->isSingleton())
        return ExpressionType{name, type, SingletonIdentifier};
    if (isFieldMemberBase(item)) {
        // Finds what follows the name. In Keys.enabled the name is on the left, so the parent's
        // right side, enabled, follows. In M.Keys.enabled the name is itself the right side of
        // M.Keys, so the right side of the next expression out is taken.
        const DomItem parent = parentItem(item);
        const DomItem after = parent.field(u"right") == item ? parentItem(parent).field(u"right")
                                                             : parent.field(u"right");
        // A lower-case identifier after the type name is a member of its attached object. An
        // upper-case one, such as an enumeration key in Text.AlignLeft, leaves the name a
        // component.
        if (after.internalKind() == DomType::ScriptIdentifierExpression &&
            startsWithLowerCase(after.field(u"identifier").value().toString())) {
            // The owner is the type that was written; otherwise it is the type it attaches, where
            // the member that follows is looked up.
            return ExpressionType{name, options == ResolveOwnerType ? type : type->attachedType(),
                                  AttachedTypeIdentifier};
        }
    }
    return ExpressionType{name, type, ComponentIdentifier};
}

} // namespace VZelLSUtils
