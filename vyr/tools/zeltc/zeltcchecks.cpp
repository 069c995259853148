/*
 * Walks the syntax tree of one document beside its resolved scopes and collects diagnostics for
 * what cannot be compiled to C++. run() first maps source offsets to object scopes, then visits
 * the tree; enterObject ties a syntax node to its scope through that map. The stack m_frames
 * mirrors the nesting, with one frame pushed per object, grouped block or array and popped in the
 * matching endVisit, so the other visitors read their owner from its top. Alias revisions are
 * checked on the scopes alone, after the walk.
 */
#include "zeltcchecks.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <algorithm>
#include <vector>

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace {

// An empty name counts as not lower case.
bool startsLower(VStringView name)
{
    return !name.isEmpty() && name.at(0).isLower();
}

// The type goes by either of two internal names. A null type is accepted and gives false.
bool isComponentType(const VZelJSScope::ConstPtr &type)
{
    return type &&
           (type->internalName() == u"VZelComponent"_s || type->internalName() == u"Component"_s);
}

// Packs a version into one integer that compares in version order: 2.15 becomes 2 * 256 + 15 =
// 527. A missing minor number counts as 0.
int encodedVersion(const VZelJS::TypeVersion &version)
{
    return version.major * 256 + (version.hasMinor() ? version.minor : 0);
}

// The reverse of encodedVersion: 527 / 256 is 2 and 527 % 256 is 15, giving "2.15". This holds as
// long as the minor number is below 256.
VString versionText(int encoded)
{
    return VString::number(encoded / 256) + u'.' + VString::number(encoded % 256);
}

} // namespace

ZeltcChecks::ZeltcChecks(VZelJSTypeResolver *resolver, VZelJSImporter *importer,
                         const VString &moduleName, const VZelJSScope::ConstPtr &root)
    : m_resolver(resolver), m_importer(importer), m_moduleName(moduleName), m_root(root)
{}

void ZeltcChecks::report(const VZelJS::SourceLocation &location, const VString &text,
                         const VString &category)
{
    m_diagnostics.append({location, text, category});
}

// The map has to be complete before the tree is visited, as enterObject looks scopes up in it.
void ZeltcChecks::run(UiProgram *program)
{
    // Object scopes by the position of their type name (an inline
    // component's scope by the position of its name).
    std::vector<VZelJSScope::ConstPtr> pending{m_root};
    while (!pending.empty()) {
        const VZelJSScope::ConstPtr scope = pending.back();
        pending.pop_back();
        // Scopes of other kinds are not entered in the map, but their children are still searched,
        // since objects can lie below them.
        if (scope->scopeType() == VZelJSScope::ZELScope)
            m_scopeAt.insert(scope->sourceLocation().offset, scope);
        for (const auto &child : scope->childScopes())
            pending.push_back(child);
    }
    if (program)
        program->accept(this);
    checkAliasRevisions();
    // The visitor only raises a flag, so a document with several such types gets this message
    // once, without a position.
    if (m_customParser)
        report({},
               u"zeltc does not support custom parsers such as ListModel or old forms of "
               "Connections and PropertyChanges."_s,
               u"compiler"_s);
}

void ZeltcChecks::throwRecursionDepthError()
{
    // The visitor may call this more than once for one document; the flag keeps it to one message.
    if (m_tooDeep)
        return;
    m_tooDeep = true;
    report({}, u"Maximum statement or expression depth exceeded"_s, u"syntax"_s);
}

bool ZeltcChecks::visit(UiImport *node)
{
    // Imports stand ahead of the objects in a document, so the list is complete by the time
    // moduleOf needs it.
    if (node->importUri)
        m_moduleImports.append(node->importUri->toString());
    return true;
}

bool ZeltcChecks::visit(UiInlineComponent *node)
{
    // The visitor comes to this object node next as a plain object definition; remembering the
    // node lets that visit tell it from a child object.
    if (node->component)
        m_inlineRoots.append(node->component);
    return true;
}

// Runs the checks that an object's type calls for and pushes its frame. bound means that the
// object is the value of a named property or an element of an array, not a plain child. The
// matching endVisit must pop the frame.
void ZeltcChecks::enterObject(UiQualifiedId *typeName, bool bound, bool isInlineRoot)
{
    const VZelJS::SourceLocation location = typeName->firstSourceLocation();
    const VString written = typeName->toString();
    VZelJSScope::ConstPtr scope;
    // The first object with an empty stack is the document's root. The flag stays set, so an
    // object met later on an empty stack is not taken for a second root.
    const bool isRoot = !m_rootSeen && m_frames.isEmpty();
    if (isRoot) {
        m_rootSeen = true;
        m_rootLocation = location;
        scope = m_root;
    } else if (isInlineRoot) {
        // The inline component's scope sits at the component's name, just
        // before the root's type name: the nearest scope starting before it.
        for (auto it = m_scopeAt.cbegin(); it != m_scopeAt.cend(); ++it) {
            // With components named at offsets 10 and 40 and a root type at 45, both lie before 45
            // and the one at 40 wins. The order in which the map is walked does not matter.
            if (it.value()->isInlineComponent() && it.key() < location.offset &&
                (!scope || it.key() > scope->sourceLocation().offset))
                scope = it.value();
        }
    } else {
        // A position without a scope gives null, and the checks that need a scope or type are then
        // skipped.
        scope = m_scopeAt.value(location.offset);
    }
    const VZelJSScope::ConstPtr type = scope ? scope->baseType() : nullptr;

    if (type) {
        // Singletons are tested first, so that they get their own message and not the general one
        // as well.
        if (type->isSingleton())
            report(location, u"Singleton Type "_s + written + u" is not creatable."_s,
                   u"uncreatable-type"_s);
        else if (!type->isCreatable())
            report(location, u"Type "_s + written + u" is not creatable."_s, u"uncreatable-type"_s);
        if (type->hasCustomParser())
            m_customParser = true;
    }
    if (isRoot && isComponentType(type))
        report(location, u"Zel top level type cannot be 'Component'."_s, u"top-level-component"_s);

    // A child object is a value of its parent's default property; the root
    // of an inline component is none.
    if (!bound && !isInlineRoot && !m_frames.isEmpty()) {
        const Frame &parent = m_frames.constLast();
        // The default property is called missing only if the parent's type is fully resolved;
        // otherwise it may belong to the unresolved part. Component is exempt, as it takes a child
        // object without such a property.
        if (parent.object && parent.scope && parent.scope->baseType() &&
            parent.scope->isFullyResolved() && !isComponentType(parent.scope->baseType()) &&
            parent.scope->defaultPropertyName().isEmpty())
            report(location, u"Cannot assign to non-existent default property"_s,
                   u"missing-property"_s);
    }
    // The root and inline component roots define types, and whoever creates an object of them can
    // still set the required properties.
    if (!isRoot && !isInlineRoot && scope)
        checkRequired(scope, written, location);
    if (isRoot)
        checkRootProperties();
    // Pushed last, because the default property check above needs the parent on top of the stack.
    m_frames.append({scope, true, isRoot || isInlineRoot});
}

bool ZeltcChecks::visit(UiObjectDefinition *node)
{
    UiQualifiedId *typeName = node->qualifiedTypeNameId;
    // A single lower-case name, as in font { }, is a group of properties and not a type. A dotted
    // name counts as a type even if its first part is lower case. The frame pushed here has no
    // scope, which makes visit(UiScriptBinding) skip the bindings inside.
    if (!typeName || (!typeName->next && startsLower(typeName->name()))) {
        m_frames.append({nullptr, false, false}); // a grouped block
        return true;
    }
    // An array frame is the one kind that is neither object nor root but does have a scope; a
    // grouped block has none. The test relies on the frames pushed by the other visitors keeping
    // this pattern.
    const bool inArray = !m_frames.isEmpty() && !m_frames.constLast().object &&
                         !m_frames.constLast().root && m_frames.constLast().scope;
    enterObject(typeName, inArray, m_inlineRoots.contains(node));
    return true;
}

void ZeltcChecks::endVisit(UiObjectDefinition *)
{
    if (!m_frames.isEmpty())
        m_frames.removeLast();
}

bool ZeltcChecks::visit(UiObjectBinding *node)
{
    if (!node->qualifiedTypeNameId) {
        // Nothing to check, but a frame is still needed because endVisit pops one.
        m_frames.append({nullptr, false, false});
        return true;
    }
    enterObject(node->qualifiedTypeNameId, true, false);
    return true;
}

void ZeltcChecks::endVisit(UiObjectBinding *)
{
    if (!m_frames.isEmpty())
        m_frames.removeLast();
}

bool ZeltcChecks::visit(UiArrayBinding *)
{
    // Elements of an array are bound to its property: a frame that is no
    // object, carrying the owner so that elements know they are bound.
    const VZelJSScope::ConstPtr owner = m_frames.isEmpty() ? nullptr : m_frames.constLast().scope;
    // The scope must not be null here, or the frame would look like a grouped block; inside such a
    // block the owner is null and the root stands in.
    m_frames.append({owner ? owner : m_root, false, false});
    return true;
}

void ZeltcChecks::endVisit(UiArrayBinding *)
{
    if (!m_frames.isEmpty())
        m_frames.removeLast();
}

// Reports the required properties that have no binding in this scope. The names are sorted so that
// the messages come in a fixed order.
void ZeltcChecks::checkRequired(const VZelJSScope::ConstPtr &scope, const VString &written,
                                const VZelJS::SourceLocation &location)
{
    VStringList missing;
    const auto properties = scope->properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (scope->isPropertyRequired(it.key()) && scope->propertyBindings(it.key()).isEmpty())
            missing << it.key();
    }
    missing.sort();
    for (const VString &name : missing)
        report(location,
               u"Component is missing required property "_s + name + u" from "_s + written,
               u"required"_s);
}

bool ZeltcChecks::visit(UiScriptBinding *node)
{
    // Dotted names such as a.b are skipped; what follows looks up one plain name in the object on
    // top of the stack.
    if (m_frames.isEmpty() || !node->qualifiedId || node->qualifiedId->next)
        return true;
    const Frame &frame = m_frames.constLast();
    if (!frame.object || !frame.scope)
        return true;
    const VZelJSScope::ConstPtr &scope = frame.scope;
    const VString name(node->qualifiedId->name());
    const VZelJS::SourceLocation location = node->qualifiedId->identifierToken;
    // The id names the object and is no property, so the lookup below would report it wrongly.
    if (name == u"id"_s)
        return true;
    if (VZelSignalNames::isHandlerName(name)) {
        const auto signal = VZelSignalNames::handlerNameToSignalName(name);
        // A handler whose signal cannot be worked out or found is passed over without a message.
        // In no case does a handler name go on to the property lookup.
        if (!signal)
            return true;
        const auto signals = scope->methods(*signal, VZelJSMetaMethodType::Signal);
        if (signals.isEmpty())
            return true;
        // If the signal has several overloads, the parameters of the first one are examined.
        for (const VZelJSMetaParameter &parameter : signals.first().parameters()) {
            if (parameter.isPointer())
                report(location,
                       u"Type "_s + parameter.typeName() + u" of parameter in signal called "_s +
                           *signal +
                           u" should be passed by value or const reference to be able to "
                           "compile "_s +
                           name + u". "_s,
                       u"signal-handler-parameters"_s);
        }
        return true;
    }
    // With an unresolved base type a missing property proves nothing, so no message is given.
    if (!scope->baseType() || !scope->isFullyResolved())
        return true;
    if (!scope->hasProperty(name)) {
        report(location, u"Could not find property \""_s + name + u"\"."_s, u"missing-property"_s);
        return true;
    }
    checkStringConstruction(scope->property(name).type().toStrongRef(), node->statement);
    return true;
}

void ZeltcChecks::checkStringConstruction(const VZelJSScope::ConstPtr &type, Statement *value)
{
    // Both casts must succeed, so the value has to be a bare string literal; an expression such as
    // "a" + b is not reported. A null type is allowed, which lets callers pass a failed lookup.
    auto *statement = cast<ExpressionStatement>(value);
    auto *literal = statement ? cast<StringLiteral>(statement->expression) : nullptr;
    // A string itself is no structured value: its members are those of
    // every string value in scripts.
    if (!type || !literal || !type->isValueType() || type->ownProperties().isEmpty() ||
        type->internalName() == u"VString"_s)
        return;
    report(literal->literalToken,
           u"Construction from string is deprecated. Use structured value type construction "
           "instead for type \""_s +
               type->internalName() + u'"',
           u"compiler"_s);
}

bool ZeltcChecks::visit(UiPublicMember *node)
{
    // Signal declarations share this node type and are skipped.
    if (node->type != UiPublicMember::Property || !node->memberType)
        return true;
    const VString written = node->memberType->toString();
    if (node->statement)
        checkStringConstruction(m_resolver->typeForName(written), node->statement);
    // A stack of one frame means that the member is declared directly in the root object. Members
    // of nested objects and inline components are not tested for foreign types.
    if (m_frames.size() == 1)
        checkForeignType(written, u"property type"_s);
    return true;
}

// Looks at the annotated return and parameter types of a function. Unknown types are reported
// wherever the function stands, types from other modules just for functions of the root object. A
// part without annotation is skipped.
bool ZeltcChecks::visit(UiSourceElement *node)
{
    auto *function = cast<FunctionDeclaration>(node->sourceElement);
    if (!function)
        return true;
    const VString name(function->name);
    const bool inRoot = m_frames.size() == 1;
    if (function->typeAnnotation && function->typeAnnotation->type) {
        const VString written = function->typeAnnotation->type->toString();
        if (!m_resolver->typeForName(written))
            report(function->typeAnnotation->colonToken,
                   u"\""_s + written + u"\" was not found for the return type of method \""_s +
                       name + u"\"."_s,
                   u"unresolved-type"_s);
        else if (inRoot)
            checkForeignType(written, u"method return type"_s);
    }
    for (FormalParameterList *formal = function->formals; formal; formal = formal->next) {
        PatternElement *element = formal->element;
        if (!element || !element->typeAnnotation || !element->typeAnnotation->type)
            continue;
        const VString written = element->typeAnnotation->type->toString();
        // An unknown type is reported here and not passed on, as checkForeignType ignores names it
        // cannot resolve.
        if (!m_resolver->typeForName(written))
            report(element->typeAnnotation->colonToken,
                   u"\""_s + written + u"\" was not found for the type of parameter \""_s +
                       VString(element->bindingIdentifier) + u"\" in method \""_s + name + u"\"."_s,
                   u"unresolved-type"_s);
        else if (inRoot)
            checkForeignType(written, u"parameter type"_s);
    }
    return true;
}

// The module whose folder holds a document type: the deepest module folder
// among the document's imports that contains its file.
VString ZeltcChecks::moduleOf(const VZelJSScope::ConstPtr &type) const
{
    const VString file = type->filePath();
    VString module;
    vsizetype longest = -1;
    for (const VString &uri : m_moduleImports) {
        const VString folder = m_importer->moduleDirectory(uri);
        // The added '/' keeps /m/Foo from matching a file in /m/FooBar. For /m/A/B/T.zel with
        // modules at /m/A and /m/A/B, the longer folder wins. Starting longest at -1 lets the
        // first match through.
        if (!folder.isEmpty() && file.startsWith(folder + u'/') && folder.size() > longest) {
            longest = folder.size();
            module = uri;
        }
    }
    return module;
}

// Concerns types written as documents. A type whose file lies in no imported module folder passes,
// as does one of the current module.
void ZeltcChecks::checkForeignType(const VString &written, const VString &kind)
{
    const VZelJSScope::ConstPtr type = m_resolver->typeForName(written);
    if (!type || !type->isComposite())
        return;
    const VString module = moduleOf(type);
    if (module.isEmpty() || module == m_moduleName)
        return;
    // The message is placed at the root's type name and not at the member, so m_rootLocation must
    // have been set by enterObject before.
    report(m_rootLocation,
           u"Can't compile the ZEL "_s + kind + u" \""_s + written +
               u"\" to C++ because it lives in \""_s + module +
               u"\" instead of the current file's \""_s + m_moduleName + u"\" ZEL module."_s,
           u"compiler"_s);
}

// The root object's native type must describe every property's type.
void ZeltcChecks::checkRootProperties()
{
    const VZelJSScope::ConstPtr type = m_root ? m_root->baseType() : nullptr;
    // Only a native base type is examined, and only the properties it declares itself, not
    // inherited ones.
    if (!type || type->isComposite())
        return;
    VStringList unknown;
    const auto &properties = type->ownProperties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const VZelJSMetaProperty &property = it.value();
        const VString typeName = property.typeName();
        // A property is fine if its type is resolved, if it is an alias or untyped, or if its type
        // name is var, a list, an enumeration of the same type or a name the resolver knows. What
        // remains is unknown.
        if (property.type() || property.isAlias() || typeName.isEmpty() || typeName == u"var"_s ||
            typeName.startsWith(u"list<"_s) || type->hasEnumeration(typeName) ||
            m_resolver->typeForName(typeName))
            continue;
        unknown << it.key();
    }
    unknown.sort();
    for (const VString &name : unknown)
        report(m_rootLocation, u"Type of property '"_s + name + u"' is unknown"_s, u"compiler"_s);
}

// An alias to a property that its type has only from a later revision than
// the one the document imports the type at.
void ZeltcChecks::checkAliasRevisions()
{
    std::vector<VZelJSScope::ConstPtr> pending{m_root};
    while (!pending.empty()) {
        const VZelJSScope::ConstPtr scope = pending.back();
        pending.pop_back();
        for (const auto &child : scope->childScopes())
            pending.push_back(child);
        VStringList names;
        for (auto it = scope->ownProperties().cbegin(); it != scope->ownProperties().cend(); ++it)
            names << it.key();
        names.sort();
        for (const VString &name : names) {
            const VZelJSMetaProperty alias = scope->ownProperty(name);
            // Splitting "id.property" gives two parts. An alias to an object alone has one part
            // and a deeper path has three or more; neither is examined.
            const VStringList target = alias.aliasTarget().split(u'.');
            if (!alias.isAlias() || target.size() != 2)
                continue;
            const VZelJSScope::ConstPtr object = m_resolver->scopeForId(target.at(0), scope);
            if (!object)
                continue;
            // The property may be inherited, and its revision is recorded on the type that
            // declares it, so that scope is needed and not the object's own.
            const VZelJSScope::Owner owner = VZelJSScope::ownerOfProperty(object, target.at(1));
            if (!owner.scope)
                continue;
            const int revision = owner.scope->ownProperty(target.at(1)).revision();
            const auto &imported = m_resolver->importedTypes();
            for (auto it = imported.cbegin(); it != imported.cend(); ++it) {
                // The version to compare with comes from the import of the declaring type itself.
                // If that type is not among the imports, or is there without a major version,
                // nothing is reported.
                if (it.value().scope.data() != owner.scope || !it.value().revision.hasMajor())
                    continue;
                const int version = encodedVersion(it.value().revision);
                // A property from 2.15 (527) on a type imported at 2.12 (524) is reported, since
                // 527 > 524; imported at 2.15 it passes.
                if (revision > version) {
                    report(scope->sourceLocation(),
                           u"Alias \""_s + name + u"\" refers to property \""_s + target.at(1) +
                               u"\" of "_s + it.key() + u", which exists from version "_s +
                               versionText(revision) + u" on, but "_s + it.key() +
                               u" is imported at version "_s + versionText(version) + u'.',
                           u"unresolved-alias"_s);
                }
                // The first import entry that matches decides, so an alias gives one message at
                // most.
                break;
            }
        }
    }
}
