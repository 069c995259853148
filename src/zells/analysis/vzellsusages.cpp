// Every place that names the same thing as an item: for a JavaScript name
// the identifiers below its declaring scope that are not shadowed; for any
// other name the matching names of every document whose resolution leads to
// the same defining scope, with the name's signal and handler forms, and the
// file of a component type.

#include "zells/analysis/vzellsusageplaces_p.h"
#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/zel/vzelsignalnames.h"

#include <vector>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

void addVariant(VStringList &variants, const std::optional<VString> &name)
{
    if (name && !variants.contains(*name))
        variants.append(*name);
}

VStringList nameVariants(const DomItem &item, const VString &name, const ScopePtr &scope)
{
    VStringList variants{name};
    const DomType kind = item.internalKind();
    if (kind == DomType::EnumItem || kind == DomType::EnumDecl)
        return variants;
    const std::optional<SignalOrProperty> r = resolveNameInZelScope(name, scope);
    if (!r)
        return variants;
    switch (r->type) {
    case PropertyIdentifier:
        addVariant(variants, VZelSignalNames::propertyNameToChangedHandlerName(r->name));
        addVariant(variants, VZelSignalNames::propertyNameToChangedSignalName(r->name));
        break;
    case PropertyChangedSignalIdentifier:
        addVariant(variants, r->name);
        addVariant(variants, VZelSignalNames::propertyNameToChangedHandlerName(r->name));
        break;
    case PropertyChangedHandlerIdentifier:
        addVariant(variants, r->name);
        addVariant(variants, VZelSignalNames::propertyNameToChangedSignalName(r->name));
        break;
    case SignalIdentifier:
        addVariant(variants, VZelSignalNames::signalNameToHandlerName(r->name));
        break;
    case SignalHandlerIdentifier:
        addVariant(variants, r->name);
        break;
    default:
        break;
    }
    return variants;
}

// The text a visited item names and the region that holds it; no text for
// kinds that name nothing.
std::optional<std::pair<VString, FileLocationRegion>> candidateOf(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::EnumItem:
        if (item.containingObject().pathFromOwner().last().headIndex(-1) != 0)
            return std::nullopt;
        return std::pair{item.field(u"name").value().toString(), IdentifierRegion};
    case DomType::EnumDecl:
        if (item.pathFromOwner().last().headIndex(-1) != 0)
            return std::nullopt;
        return std::pair{item.field(u"name").value().toString(), IdentifierRegion};
    case DomType::ZelObject:
    case DomType::PropertyDefinition:
    case DomType::Binding:
    case DomType::MethodInfo:
        return std::pair{item.field(u"name").value().toString(), IdentifierRegion};
    case DomType::ScriptIdentifierExpression:
        return std::pair{item.field(u"identifier").value().toString(), MainRegion};
    case DomType::ScriptLiteral:
        return std::pair{item.field(u"value").value().toString(), MainRegion};
    default:
        return std::nullopt;
    }
}

void findJSUsages(const DomItem &definition, const VString &name, Usages &result)
{
    const FieldFilter filter = filterForFindUsages();
    definition.visitTree(
        Path(), emptyChildrenVisitor, VisitOption::VisitAdopted | VisitOption::Recurse,
        [&](const Path &, const DomItem &item, bool) {
            if (utilsLog().isDebugEnabled())
                vCDebug(utilsLog) << "Visiting a " << domTypeToString(item.internalKind());
            if (item.internalKind() == DomType::ScriptIdentifierExpression) {
                if (item.field(u"identifier").value().toString() == name) {
                    if (const FileLocations::Tree node = FileLocations::treeOf(item)) {
                        if (auto l = Location::tryFrom(item.canonicalFilePath(),
                                                       node->info().fullRegion, item))
                            result.appendUsage(*l);
                    } else {
                        vCWarning(utilsLog) << "Failed finding filelocation of found usage";
                    }
                }
                return true;
            }
            const ScopePtr scope = item.semanticScope().toStrongRef();
            if (scope && scope != item.directParent().semanticScope().toStrongRef() &&
                scope->ownJSIdentifier(name))
                return false;
            return true;
        },
        emptyChildrenVisitor, filter);

    const ScopePtr scope = definition.semanticScope().toStrongRef();
    if (const auto identifier = scope ? scope->ownJSIdentifier(name) : std::nullopt) {
        if (auto l =
                Location::tryFrom(definition.canonicalFilePath(), identifier->location, definition))
            result.appendUsage(*l);
    }
}

} // namespace

FieldFilter filterForFindUsages()
{
    VMultiMap<VString, VString> removed;
    removed.insert(VString(), u"propertyInfos"_s);
    removed.insert(VString(), u"defaultPropertyName"_s);
    removed.insert(VString(), u"get"_s);
    FieldFilter filter({}, removed);
    filter.setFiltred();
    return filter;
}

void findUsagesOfNonJSIdentifiers(const DomItem &item, const VString &name, Usages &result)
{
    const std::optional<ExpressionType> searched = resolveExpressionType(item, ResolveOwnerType);
    if (!searched)
        return;
    const ScopePtr &scope = searched->semanticScope;
    if (searched->type == ComponentIdentifier && scope && !scope->isInlineComponent())
        result.appendFilenameUsage(scope->filePath());

    const VStringList variants = nameVariants(item, name, scope);
    const FieldFilter filter = filterForFindUsages();
    const DomItem files = item.top().field(u"zelFileWithPath");
    // The usages of one name resolve the same few bases and scopes again
    // and again: the resolutions keep what they found for the search.
    const ResolveMemo memo;
    for (const VString &path : files.keys()) {
        const DomItem zelFile = files.key(path).field(u"currentItem");
        const std::shared_ptr<ZelFile> file = zelFile.ownerAs<ZelFile>();
        const VString fileName = zelFile.canonicalFilePath();
        const VString code = file ? file->code() : VString();
        // Whether a visited item (and the items inside it) is out of the
        // search: a scope of its own declares the name as a JavaScript one.
        const auto shadows = [&name](const DomItem &visited) {
            const ScopePtr own = visited.semanticScope().toStrongRef();
            return own && own->ownJSIdentifier(name);
        };
        const auto visit = [&](const DomItem &visited, const FileLocations::Tree &node) {
            const auto candidate = candidateOf(visited);
            if (!candidate || !variants.contains(candidate->first))
                return true;
            const std::optional<ExpressionType> found =
                resolveExpressionType(visited, ResolveOwnerType);
            // Each document was resolved against the parses of the others
            // it found then: the same declaration may stand in scopes of
            // several parses.
            if (!found || !found->semanticScope || !sameDeclaringScope(found->semanticScope, scope))
                return true;
            VZelJS::SourceLocation location = FileLocations::region(
                node ? node : FileLocations::treeOf(visited), candidate->second);
            if (!location.isValid())
                return true;
            // A string names the thing by its text: the quotes are no
            // part of the name (a rename replaces the text alone).
            if (visited.internalKind() == DomType::ScriptLiteral &&
                vsizetype(location.length) == candidate->first.size() + 2) {
                location = VZelJS::SourceLocation(location.offset + 1, location.length - 2,
                                                  location.startLine, location.startColumn + 1);
            }
            if (file)
                result.appendUsage(Location::from(fileName, location, code));
            else if (auto l = Location::tryFrom(visited.canonicalFilePath(), location, item))
                result.appendUsage(*l);
            return true;
        };
        // Only the items where a variant is written can be usages; a visit
        // of every item is left for texts that may spell names by escapes.
        // The descent leaves out whatever lies below an item that shadows
        // the name.
        if (visitItemsAtNamePlaces(
                zelFile, variants, [&](const DomItem &entered) { return !shadows(entered); },
                [&](const DomItem &visited, const FileLocations::Tree &node,
                    const std::vector<const DomItem *> &line) {
                    noteWalkLine(line);
                    visit(visited, node);
                    noteWalkLine({});
                }))
            continue;
        zelFile.field(u"components")
            .visitTree(
                Path(), emptyChildrenVisitor, VisitOption::VisitSelf | VisitOption::Recurse,
                [&](const Path &, const DomItem &visited, bool) {
                    return !shadows(visited) && visit(visited, nullptr);
                },
                emptyChildrenVisitor, filter);
    }
}

void findUsagesHelper(const DomItem &item, const VString &name, Usages &result)
{
    vCDebug(utilsLog) << "Looking for JS identifier with name" << name;
    if (const DomItem definition = findJSIdentifierDefinition(item, name)) {
        findJSUsages(definition, name, result);
        return;
    }
    vCDebug(utilsLog) << "No defining JS-Scope found!";
    findUsagesOfNonJSIdentifiers(item, name, result);
}

Usages findUsagesOf(const DomItem &item)
{
    VString name;
    switch (item.internalKind()) {
    case DomType::EnumItem:
    case DomType::EnumDecl:
    case DomType::ZelObject:
    case DomType::PropertyDefinition:
    case DomType::Binding:
    case DomType::MethodInfo:
        name = item.field(u"name").value().toString();
        break;
    case DomType::ZelComponent: {
        name = item.field(u"name").value().toString();
        const vsizetype dot = name.indexOf(u'.');
        if (dot >= 0)
            name = name.mid(dot + 1);
        break;
    }
    case DomType::ScriptIdentifierExpression:
    case DomType::ScriptVariableDeclarationEntry:
        name = item.field(u"identifier").value().toString();
        break;
    default:
        if (utilsLog().isDebugEnabled())
            vCDebug(utilsLog) << domTypeToString(item.internalKind())
                              << "was not implemented for VZelLSUtils::findUsagesOf";
        return Usages();
    }

    Usages result;
    findUsagesHelper(item, name, result);
    result.sort();
    if (utilsLog().isDebugEnabled()) {
        vCDebug(utilsLog) << "Found following usages in files:";
        for (const Location &l : result.usagesInFile())
            vCDebug(utilsLog) << l.filename() << " @ " << l.sourceLocation().startLine << ":"
                              << l.sourceLocation().startColumn << " with length "
                              << l.sourceLocation().length;
        vCDebug(utilsLog) << "And following usages in file names:" << result.usagesInFilename();
    }
    return result;
}

} // namespace VZelLSUtils
