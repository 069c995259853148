// Where an item's name is declared, and where the declaration of its type
// is: both answer with a location in the environment's documents or
// nothing.

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/zel/vzelsignalnames.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

const char *const notResolved = "VZelLSUtils::findDefinitionOf: Type could not be resolved.";

// The first declaration of `name` in the field of the object that owns the
// scope (a property definition or a method).
std::optional<Location> memberDefinition(const DomItem &item, const ExpressionType &type,
                                         VStringView field)
{
    // The callers guarantee a scope and a name; neither is checked here.
    const ScopePtr &scope = type.semanticScope;
    // The declaring scope may lie in another document than the item, so the search starts from the
    // scope's own file.
    const DomItem file = item.goToFile(scope->filePath());
    const DomItem at = sourceLocationToDomItem(file, scope->sourceLocation());
    // An inline component's scope starts at its name, outside its object.
    const DomItem owner = scope->isInlineComponent()
                              ? at.component(GoTo::Strict).field(u"objects").index(0)
                              : at.zelObject(GoTo::Strict);
    // Names map to lists of declarations, as methods can be overloaded, hence the index after the
    // key.
    const DomItem member = owner.field(field).key(*type.name).index(0);
    const FileLocations::Tree node = FileLocations::treeOf(member);
    // A member can exist without a recorded identifier, in which case there is no place to point
    // at.
    if (!node || !node->info().regions.contains(IdentifierRegion))
        return std::nullopt;
    return Location::tryFrom(member.canonicalFilePath(),
                             node->info().regions.value(IdentifierRegion), file);
}

// A handler's declaration: that of the property whose changes it handles,
// or of the signal it handles.
std::optional<Location> handlerDefinition(const DomItem &item, ExpressionType type)
{
    // A changed signal declared by a property is no method of the document.
    if (const std::optional<VString> property =
            VZelSignalNames::changedHandlerNameToPropertyName(*type.name)) {
        ExpressionType ofProperty = type;
        ofProperty.name = *property;
        if (const std::optional<Location> found =
                memberDefinition(item, ofProperty, u"propertyDefs"))
            return found;
    }
    if (const std::optional<VString> signal = VZelSignalNames::handlerNameToSignalName(*type.name))
        type.name = *signal;
    return memberDefinition(item, type, u"methods");
}

// Ids are unique within a component, so the scope's location is used to find the component around
// it, and the id is looked up there.
std::optional<Location> idDefinition(const DomItem &item, const ExpressionType &type)
{
    const DomItem component =
        sourceLocationToDomItem(item.containingFile(), type.semanticScope->sourceLocation())
            .component(GoTo::Strict);
    // The location is that of the id's value, the name as written after the colon, and not of the
    // whole binding.
    const DomItem value = component.field(u"ids").key(*type.name).index(0).field(u"value");
    if (!value) {
        vCDebug(utilsLog) << "ZelComponent in Dom structure has no id, was it misconstructed?";
        return std::nullopt;
    }
    const FileLocations::Tree node = FileLocations::treeOf(value);
    if (!node)
        return std::nullopt;
    return Location::tryFrom(value.canonicalFilePath(), node->info().fullRegion, value);
}

// Finds the import that carries the qualifier, such as the C in "import Controls as C". An import
// without location data is passed over and the search continues.
std::optional<Location> importDefinition(const DomItem &item, const VString &name)
{
    const DomItem imports = item.fileObject(GoTo::Strict).field(u"imports");
    for (vint64 i = 0; i < imports.indexes(); ++i) {
        const DomItem import = imports.index(i);
        if (import.field(u"importId").value().toString() != name)
            continue;
        const FileLocations::Tree node = FileLocations::treeOf(import);
        if (!node)
            continue;
        return Location::tryFrom(item.canonicalFilePath(), node->info().regions.value(IdNameRegion),
                                 item);
    }
    return std::nullopt;
}

DomItem typeOfFollowed(const DomItem &item)
{
    return item.field(u"type").proceedToScope();
}

// The type item of an identifier: a declared type it is written in, the
// object an id names, or its resolution.
std::optional<Location> identifierTypeDefinition(const DomItem &object)
{
    // The identifier may be one part of a longer written type, so the search goes outwards to the
    // whole type expression.
    const DomItem scriptType =
        object.filterUp([](DomType kind, const DomItem &) { return kind == DomType::ScriptType; },
                        FilterUpOptions::ReturnOuter);
    if (scriptType) {
        VString typeName;
        // Joins the parts of a qualified name with dots: "C" and "Button" give "C.Button", the key
        // for the lookup below.
        for (const VString &bit : fieldMemberExpressionBits(scriptType.field(u"typeName")))
            typeName += (typeName.isEmpty() ? VString() : u"."_s) + bit;
        // What the type is written in decides its meaning. Under a component it is the name being
        // declared, so the answer is that very name; under an object it is the object's base type;
        // elsewhere, as in a property or parameter, it is looked up by name.
        const DomItem parent = scriptType.directParent();
        if (parent.internalKind() == DomType::ZelComponent)
            return locationFromDomItem(parent, IdentifierRegion);
        DomItem type;
        if (parent.internalKind() == DomType::ZelObject) {
            type = baseObject(parent);
        } else {
            type = object.path(
                Path::fromCurrent(PathCurrent::Lookup).withField(u"type").withKey(typeName),
                defaultErrorHandler);
            // The lookup can end at an export, which merely names the type; its type field leads
            // on to the type itself.
            if (type.internalKind() == DomType::Export)
                type = type.field(u"type").get();
        }
        return locationFromDomItem(type, MainRegion);
    }
    // Checked before the expression is resolved, since an id's own declaration already refers to
    // its object directly.
    const DomItem id =
        object.filterUp([](DomType kind, const DomItem &) { return kind == DomType::Id; },
                        FilterUpOptions::ReturnOuter);
    if (id)
        return locationFromDomItem(id.field(u"referredObject").proceedToScope(), MainRegion);

    const std::optional<ExpressionType> type = resolveExpressionType(object, ResolveActualType);
    if (!type || !type->semanticScope)
        return std::nullopt;
    // The scope may stem from an older parse, whose offsets need not fit the current text.
    const ScopePtr scope = newestScopeOf(object, type->semanticScope);
    // For an id the scope is the very object it names, so the object's own position is the answer
    // and not that of the component around it.
    if (type->type == ObjectIdIdentifier)
        return Location::tryFrom(scope->filePath(), scope->sourceLocation(), object);
    const DomItem component =
        sourceLocationToDomItem(object.goToFile(scope->filePath()), scope->sourceLocation())
            .component(GoTo::Strict);
    // An inline component is shown at its name; a component without a recorded name falls back to
    // its main region in locationFromDomItem.
    return locationFromDomItem(component, IdentifierRegion);
}

} // namespace

// Gives the wanted region of the item, or its main region if the wanted one was not recorded. An
// item without location data yields nothing.
std::optional<Location> locationFromDomItem(const DomItem &item, FileLocationRegion region)
{
    const FileLocations::Tree node = FileLocations::treeOf(item);
    if (!node)
        return std::nullopt;
    VZelJS::SourceLocation location = FileLocations::region(node, region);
    if (!location.isValid() && region != MainRegion)
        location = FileLocations::region(node, MainRegion);
    return Location::tryFrom(item.canonicalFilePath(), location, item);
}

// Resolves the item to its owner scope, name and kind, then picks the search that fits the kind:
// members in the owning object, ids in the component, qualifiers among the imports, and types at
// their scope's position.
std::optional<Location> findDefinitionOf(const DomItem &item)
{
    std::optional<ExpressionType> type = resolveExpressionType(item, ResolveOwnerType);
    // A module qualifier is let through without a scope, as it names an import and not a type. Its
    // case below must therefore not use the scope.
    if (!type || !type->name || (!type->semanticScope && type->type != ModuleQualifierIdentifier)) {
        vCDebug(utilsLog) << notResolved;
        return std::nullopt;
    }
    // The item may have been resolved against an older parse of the
    // declaring document: its declaration is looked up in the newest one.
    type->semanticScope = newestScopeOf(item, type->semanticScope);
    const ScopePtr &scope = type->semanticScope;
    switch (type->type) {
    case JavaScriptIdentifier: {
        // Asks just this scope and not its parents, so the resolved scope has to be the one that
        // declares the name.
        const auto identifier = scope->ownJSIdentifier(*type->name);
        if (!identifier)
            return std::nullopt;
        return Location::tryFrom(scope->filePath(), identifier->location, item);
    }
    case PropertyIdentifier:
        return memberDefinition(item, *type, u"propertyDefs");
    case PropertyChangedHandlerIdentifier:
    case SignalHandlerIdentifier:
        return handlerDefinition(item, *type);
    case PropertyChangedSignalIdentifier:
    case SignalIdentifier:
    case MethodIdentifier:
        return memberDefinition(item, *type, u"methods");
    case ObjectIdIdentifier:
        return idDefinition(item, *type);
    case AttachedTypeIdentifier:
    case ComponentIdentifier:
        // Here the name stands for the type itself, so the start of its scope is the declaration.
        return Location::tryFrom(scope->filePath(), scope->sourceLocation(), item);
    case UnknownIdentifier:
    case FunctionExpressionIdentifier:
    case SingletonIdentifier:
    case EnumerationIdentifier:
    case EnumerationValueIdentifier:
    case GroupedPropertyIdentifier:
        vCDebug(utilsLog) << "VZelLSUtils::findDefinitionOf was not implemented for type"
                          << int(type->type);
        return std::nullopt;
    case ModuleQualifierIdentifier:
    default:
        return importDefinition(item, *type->name);
    }
}

// Picks the item that declares the type of the given one and answers with its main region.
// Identifiers return early because their answer may point at a name instead.
std::optional<Location> findTypeDefinitionOf(const DomItem &object)
{
    DomItem type;
    switch (object.internalKind()) {
    case DomType::ZelComponent:
        // A component's type is its root object, the first in its list.
        type = object.field(u"objects").index(0);
        break;
    case DomType::Id:
        type = object.field(u"referredObject").proceedToScope();
        break;
    case DomType::ZelObject:
        // An object written in a document is an instance, so its type is the object it is based
        // on.
        type = baseObject(object);
        break;
    case DomType::PropertyDefinition:
    case DomType::MethodParameter:
    case DomType::MethodInfo:
        type = typeOfFollowed(object);
        break;
    case DomType::Binding: {
        const Binding *binding = object.as<Binding>();
        // With an object as value, the type written at the binding is what the user sees, and it
        // may be more derived than the property's declared type.
        if (binding && binding->valueKind() == BindingValueKind::Object) {
            type = baseObject(object.field(u"value"));
            break;
        }
        DomItem definition;
        object.containingObject().visitLookup(
            object.name(),
            [&definition](const DomItem &found) {
                // Returning true keeps the search going past other items found under the name; the
                // first property definition stops it.
                if (found.internalKind() != DomType::PropertyDefinition)
                    return true;
                definition = found;
                return false;
            },
            LookupType::PropertyDef);
        // If the name leads to no property definition, the empty item is passed on in place of a
        // type.
        type = definition ? typeOfFollowed(definition) : DomItem();
        break;
    }
    case DomType::ScriptIdentifierExpression:
        return identifierTypeDefinition(object);
    default:
        vDebug() << "VZelLSUtils::findTypeDefinitionOf: Found unimplemented Type"
                 << domTypeToString(object.internalKind());
        return std::nullopt;
    }
    return locationFromDomItem(type, MainRegion);
}

} // namespace VZelLSUtils
