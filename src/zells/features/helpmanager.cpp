/*
 * Finds the brief help text for whatever stands at a position in a document. Construction loads a
 * plugin that supplies the help provider, and setting the documentation root registers the help
 * files found there with that provider. Each request first adds the document's imported type names
 * to a table kept across requests. It then tries the items at the position in turn, turning each
 * into keywords, the keywords into links and the links into pages, until one page yields text.
 * Without a provider, requests end with no result.
 */
#include "zells/features/helpmanager.h"

#include "zells/features/helpplugininterface.h"
#include "zells/features/htmlextractor.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

using namespace Vyr::Literals;

V_LOGGING_CATEGORY(VZelLSHelpUtilsLog, "vyr.languageserver.helpUtils")

namespace {

VString fieldText(const VZelJS::Dom::DomItem &item, VStringView field)
{
    return item.field(field).value().toString();
}

bool isInternalTypeName(const VString &name)
{
    // Matches the markers anywhere in the name, not only at its start, so a qualified name with a
    // marker after its prefix is left out too.
    return name.contains(u"$internal$."_s) || name.contains(u"$anonymous$."_s) ||
           name.contains(u"$module$."_s);
}

// Null when the item is not inside a Zel file or the file has no resolver; callers have to test
// the result.
std::shared_ptr<VZelJSTypeResolver> resolverOf(const VZelJS::Dom::DomItem &item)
{
    const VZelJS::Dom::ZelFile *file = item.containingFile().as<VZelJS::Dom::ZelFile>();
    return file ? file->typeResolver() : nullptr;
}

} // namespace

HelpManager::HelpManager()
{
    loadPlugin();
}

HelpManager::~HelpManager()
{
    // The provider was created by the plugin object, so it goes first. The temporary folder is a
    // member and is destroyed only after this body, so the collection file's folder outlasts the
    // provider.
    m_helpProvider.reset();
    m_plugin.reset();
}

// Takes the first plugin that implements the help interface and ignores the rest. When none does,
// m_helpProvider stays null, which the other methods check for.
void HelpManager::loadPlugin()
{
    VFactoryLoader loader(HelpPluginInterface_iid, u"/help"_s, Vyr::CaseSensitive);
    const vsizetype count = loader.metaDataKeys().size();
    for (vsizetype i = 0; i < count; ++i) {
        // Owns the instance during the check, so one that is null or of another interface is
        // dropped at the next round of the loop.
        std::unique_ptr<VObject> instance(loader.instance(int(i)));
        if (!instance)
            continue;
        auto *plugin = dynamic_cast<HelpPluginInterface *>(instance.get());
        if (!plugin)
            continue;
        // The provider's collection lives in a folder only this manager
        // uses, never under a name other users of the machine can predict.
        m_collectionDir = std::make_unique<VTemporaryDir>();
        if (!m_collectionDir->isValid()) {
            vCWarning(VZelLSHelpUtilsLog) << "Cannot create a folder for the help collection:"
                                          << m_collectionDir->errorString();
            // Ends the search instead of trying the next plugin, as the folder does not depend on
            // which plugin is used. The manager then works without a provider.
            m_collectionDir.reset();
            return;
        }
        m_collectionFile = m_collectionDir->filePath(u"collectionFile.vhc"_s);
        m_helpProvider.reset(plugin->createHelpProvider(m_collectionFile, nullptr));
        // Ownership moves to the member, but the object itself stays where it is, so the provider
        // just created keeps a living plugin behind it.
        m_plugin = std::move(instance);
        return;
    }
}

void HelpManager::setDocumentationRootPath(const VString &path)
{
    if (path == m_documentationRootPath)
        return;
    // Stored before the folder is read, so a second call with the same path returns early even if
    // the first found no files.
    m_documentationRootPath = path;
    VList<VString> files;
    // Only files directly in the folder count, and sorting by name keeps the registration order
    // the same from run to run.
    const VFileInfoList entries = VDir(path).entryInfoList(
        VStringList{u"*.vch"_s}, VDir::Files | VDir::CaseSensitive, VDir::Name);
    for (const VFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    if (files.isEmpty()) {
        vCWarning(VZelLSHelpUtilsLog).noquote()
            << u"No documentation files found in the Vyr doc installation path: "_s + path;
        return;
    }
    if (m_helpProvider)
        registerDocumentations(files);
}

void HelpManager::registerDocumentations(const VList<VString> &files)
{
    if (!m_helpProvider)
        return;
    for (const VString &file : files)
        m_helpProvider->addDocumentationFile(file);
}

// The name each native type is imported by. The table lists names in no
// particular order and one type may stand under several of them, so the
// candidates are ranked: a type exported directly before a document type
// built on it (the document itself is among those), a plain name before a
// qualified one, then by name.
void HelpManager::recordImportedNames(const VZelJSTypeResolver &resolver)
{
    struct Candidate
    {
        // Lower wins. A direct export scores 0 with a plain name and 1 with a dot in it; names
        // that go through the base type walk score 2 or 3. A direct qualified name (1) therefore
        // beats a plain name from the walk (2).
        int rank = 0;
        VString importedName;
    };
    VHash<VString, Candidate> best;
    const VHash<VString, VZelJS::ImportedScope> &types = resolver.importedTypes();
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        // The table also lists every type under a name no document can
        // write.
        if (isInternalTypeName(it.key()))
            continue;
        VZelJSScope::ConstPtr scope = it.value().scope.toStrongRef();
        if (!scope)
            continue;
        int rank = it.key().contains(u'.') ? 1 : 0;
        if (scope->internalName() == it.key()) {
            // A type written in the language: its first native base.
            VSet<const VZelJSScope *> seen;
            // The set of visited scopes stops the walk if the base types form a cycle. In that
            // case the scope is still composite afterwards and the entry is skipped, as it is when
            // the chain ends without a native base.
            while (scope && scope->isComposite() && !seen.contains(scope.get())) {
                seen.insert(scope.get());
                scope = scope->baseType();
            }
            if (!scope || scope->isComposite())
                continue;
            rank += 2;
        }
        const auto known = best.constFind(scope->internalName());
        // On equal rank the smaller name wins, which makes the choice independent of the hash's
        // iteration order.
        if (known == best.cend() || rank < known.value().rank ||
            (rank == known.value().rank && it.key() < known.value().importedName))
            best.insert(scope->internalName(), Candidate{rank, it.key()});
    }
    for (auto it = best.cbegin(); it != best.cend(); ++it) {
        // A name recorded by an earlier request is kept, so a later document that imports the same
        // native type differently does not change it.
        if (!m_nativeToImportedNames.contains(it.key()))
            m_nativeToImportedNames.insert(it.key(), it.value().importedName);
    }
}

std::optional<VByteArray> HelpManager::documentationForItem(const DomItem &file,
                                                            VLspSpecification::Position position)
{
    if (!m_helpProvider || m_helpProvider->documentationNamespaces().isEmpty())
        return std::nullopt;
    const VZelJS::Dom::ZelFile *zelFile = file.as<VZelJS::Dom::ZelFile>();
    if (!zelFile)
        return std::nullopt;
    // Has to run before the items are tried, because collectDocumentationLinks reads the table
    // this fills.
    if (const std::shared_ptr<VZelJSTypeResolver> resolver = zelFile->typeResolver())
        recordImportedNames(*resolver);
    const VList<VZelLSUtils::ItemLocation> items =
        VZelLSUtils::itemsFromTextLocation(file, position.line, position.character);
    // The list's order decides: the first item that yields text ends the search, and items without
    // any are passed over.
    for (const VZelLSUtils::ItemLocation &item : items) {
        if (std::optional<VByteArray> text = extractDocumentation(item.domItem))
            return text;
    }
    return std::nullopt;
}

std::optional<VByteArray> HelpManager::extractDocumentation(const DomItem &item)
{
    if (item.internalKind() == VZelJS::Dom::DomType::ScriptIdentifierExpression) {
        const std::optional<VZelLSUtils::ExpressionType> type =
            VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOwnerType);
        if (!type)
            return std::nullopt;
        return extractDocumentationForIdentifiers(item, *type);
    }
    return extractDocumentationForDomElements(item);
}

// The kind of the item selects both the scope to search from and, through the extractor, the
// section of the page to read. Kinds outside the switch give no documentation.
std::optional<VByteArray> HelpManager::extractDocumentationForDomElements(const DomItem &item)
{
    if (!item.containingFile().as<VZelJS::Dom::ZelFile>())
        return std::nullopt;
    const VString name = fieldText(item, u"name");
    const VZelJSScope::ConstPtr nearest = item.nearestSemanticScope().toStrongRef();
    VList<DocumentLink> links;
    const VZelJS::Dom::DomType kind = item.internalKind();
    switch (kind) {
    case VZelJS::Dom::DomType::ZelObject:
        links = collectDocumentationLinks(item, nearest, name);
        break;
    case VZelJS::Dom::DomType::PropertyDefinition:
        // Starts from the scope found for the name, not from the item's nearest one, so the first
        // keyword can name the type that declares an inherited member. A null scope gives no
        // links.
        links = collectDocumentationLinks(
            item, VZelLSUtils::findDefiningScopeForProperty(nearest, name), name);
        break;
    case VZelJS::Dom::DomType::Binding:
        links = collectDocumentationLinks(
            item, VZelLSUtils::findDefiningScopeForBinding(nearest, name), name);
        break;
    case VZelJS::Dom::DomType::MethodInfo:
        links = collectDocumentationLinks(
            item, VZelLSUtils::findDefiningScopeForMethod(nearest, name), name);
        break;
    default:
        vCDebug(VZelLSHelpUtilsLog) << VZelJS::Dom::domTypeToString(kind)
                                    << "was not implemented for documentation extraction";
        return std::nullopt;
    }
    ExtractDocumentation extractor(kind);
    return tryExtract(extractor, links, name);
}

std::optional<VByteArray>
HelpManager::extractDocumentationForIdentifiers(const DomItem &item,
                                                const VZelLSUtils::ExpressionType &type)
{
    const VString name = type.name ? *type.name : fieldText(item, u"name");
    const VList<DocumentLink> links = collectDocumentationLinks(item, type.semanticScope, name);
    // Also protects the direct use of m_helpProvider further down: without a provider the list is
    // always empty, so execution does not get past this point.
    if (links.isEmpty())
        return std::nullopt;
    // Which page section documents the name: a method's, a property's or,
    // for a type named in script code, the type's (looked up by its text).
    VZelJS::Dom::DomType section;
    switch (type.type) {
    case VZelLSUtils::PropertyChangedSignalIdentifier:
    case VZelLSUtils::PropertyChangedHandlerIdentifier:
    case VZelLSUtils::SignalIdentifier:
    case VZelLSUtils::SignalHandlerIdentifier:
    case VZelLSUtils::MethodIdentifier:
        section = VZelJS::Dom::DomType::MethodInfo;
        break;
    case VZelLSUtils::JavaScriptIdentifier:
    case VZelLSUtils::PropertyIdentifier:
    case VZelLSUtils::ObjectIdIdentifier:
    case VZelLSUtils::GroupedPropertyIdentifier:
        section = VZelJS::Dom::DomType::PropertyDefinition;
        break;
    case VZelLSUtils::SingletonIdentifier:
    case VZelLSUtils::AttachedTypeIdentifier:
    case VZelLSUtils::ComponentIdentifier: {
        const VString keyword = fieldText(item, u"identifier");
        ExtractDocumentation extractor(VZelJS::Dom::DomType::ZelObject);
        // The links collected above are set aside here; the identifier's own text serves both to
        // find the pages and to pick the section.
        return tryExtract(extractor, m_helpProvider->linksForIdentifier(keyword), keyword);
    }
    default:
        vCDebug(VZelLSHelpUtilsLog)
            << "Documentation extraction for" << name << "was not implemented";
        return std::nullopt;
    }
    ExtractDocumentation extractor(section);
    return tryExtract(extractor, links, name);
}

// Goes from the most specific lookup to the least: the imported name of the given scope, then the
// item's own scope and its base types, then the bare name. The first lookup with a result is
// returned alone; results are not merged. With a scope recorded as "Item" and the name "width",
// the first keyword is "Item::width".
VList<HelpManager::DocumentLink>
HelpManager::collectDocumentationLinks(const DomItem &item, const VZelJSScope::ConstPtr &scope,
                                       const VString &name)
{
    if (!m_helpProvider || !scope || !resolverOf(item))
        return {};
    if (const auto known = m_nativeToImportedNames.constFind(scope->internalName());
        known != m_nativeToImportedNames.cend()) {
        const VList<DocumentLink> links =
            m_helpProvider->linksForKeyword(known.value() + u"::"_s + name);
        if (!links.isEmpty())
            return links;
    }
    const VString typeName = fieldText(item.zelObject(), u"name");
    VSet<const VZelJSScope *> seen;
    for (VZelJSScope::ConstPtr current = item.nearestSemanticScope().toStrongRef();
         current && !seen.contains(current.get()); current = current->baseType()) {
        seen.insert(current.get());
        VString keyword;
        if (current->isComposite()) {
            // Composite scopes are looked up under the name of the item's object, whichever level
            // of the chain the walk has reached.
            keyword = typeName + u"::"_s + name;
        } else {
            const auto imported = m_nativeToImportedNames.constFind(current->internalName());
            // A native type without a recorded name cannot form a keyword, so the walk stops here
            // and falls back to the bare name without trying further bases.
            if (imported == m_nativeToImportedNames.cend())
                return m_helpProvider->linksForIdentifier(name);
            keyword = imported.value() + u"::"_s + name;
        }
        const VList<DocumentLink> links = m_helpProvider->linksForKeyword(keyword);
        if (!links.isEmpty())
            return links;
    }
    return m_helpProvider->linksForIdentifier(name);
}

// Reads the linked pages in order and returns the first non-empty text. An unreadable or empty
// page, or one without a matching section, only moves the search on to the next link.
std::optional<VByteArray> HelpManager::tryExtract(ExtractDocumentation &extractor,
                                                  const VList<DocumentLink> &links,
                                                  const VString &keyword)
{
    if (!m_helpProvider)
        return std::nullopt;
    for (const DocumentLink &link : links) {
        const VByteArray page = m_helpProvider->readFileData(link.url);
        if (page.isEmpty()) {
            vCDebug(VZelLSHelpUtilsLog) << "No documentation found for" << link.url.toString();
            continue;
        }
        const VString text = extractor.execute(VString::fromUtf8(page), keyword,
                                               HtmlExtractor::ExtractionMode::Brief);
        if (!text.isEmpty())
            return text.toUtf8();
    }
    return std::nullopt;
}
