#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljsutils.h"

// The semantic-analysis objects an environment chain shares, and the type
// reader through which the importer fills a document's scope on demand.

namespace VZelJS {
namespace Dom {

namespace {
// Every document sees the builtins and its own folder, and bases are
// resolved.
constexpr int importerFlags =
    VZelJSImporter::UseBuiltins | VZelJSImporter::ImplicitFolder | VZelJSImporter::ResolveBases;
} // namespace

DomEnvironment::SemanticAnalysis::SemanticAnalysis(const VList<VString> &loadPaths)
    : m_mapper(std::make_shared<VZelJSResourceFileMapper>(
          VZelJSUtils::resourceFilesFromBuildFolders(loadPaths))),
      m_importer(std::make_shared<VZelJSImporter>(loadPaths, m_mapper.get(), importerFlags))
{}

void DomEnvironment::SemanticAnalysis::updateLoadPaths(const VList<VString> &loadPaths)
{
    if (m_importer->importPaths() == VStringList(loadPaths))
        return;
    m_importer->setImportPaths(loadPaths);
    // The importer keeps a pointer to the mapper: its contents change, the
    // object stays.
    *m_mapper = VZelJSResourceFileMapper(VZelJSUtils::resourceFilesFromBuildFolders(loadPaths));
}

DomEnvironment::SemanticAnalysis DomEnvironment::semanticAnalysis()
{
    if (m_base) {
        SemanticAnalysis analysis = m_base->semanticAnalysis();
        analysis.updateLoadPaths(m_loadPaths);
        return analysis;
    }
    // One thread drives an environment chain at a time; the lock only keeps
    // two first calls from making two sets of objects.
    std::lock_guard<std::mutex> lock(mutex());
    if (!m_semanticAnalysis)
        m_semanticAnalysis.emplace(m_loadPaths);
    return *m_semanticAnalysis;
}

void DomEnvironment::registerWithImporter(const std::shared_ptr<ZelFile> &file)
{
    const VString path = file->canonicalFilePath();
    const SemanticAnalysis analysis = semanticAnalysis();
    // Each new record of a document gets a scope of its own: the records of
    // earlier versions, which snapshots may still hold and read on other
    // threads, keep theirs unchanged.
    VZelJSScopeHandle handle = analysis.m_importer->importFileAfresh(path);
    file->setSemanticScopeHandle(handle);
    retargetTypeReader(handle, weak_from_this(), loadPaths());
}

void DomEnvironment::retargetTypeReader(const VZelJSScopeHandle &handle,
                                        const std::weak_ptr<DomEnvironment> &env,
                                        const VList<VString> &importPaths)
{
    const std::shared_ptr<VDeferredFactory<VZelJSScope>> factory = handle.factory();
    if (!handle.data() || !factory || factory->filePath().isEmpty() || !factory->importer())
        return;
    *factory = VDeferredFactory<VZelJSScope>(factory->sharedImporter(), factory->filePath(),
                                             TypeReader{env, importPaths});
}

VList<DiagnosticMessage>
DomEnvironment::TypeReader::operator()(VZelJSImporter *importer, const VString &filePath,
                                       const std::shared_ptr<VZelJSScope> &scope) const
{
    if (scope)
        scope->setInternalName(VFileInfo(filePath).baseName());
    const std::shared_ptr<DomEnvironment> env = m_env.lock();
    std::shared_ptr<ExternalItemInfo<ZelFile>> record;
    if (env) {
        std::lock_guard<std::mutex> lock(env->mutex());
        record = env->m_zelFileWithPath.value(filePath);
    }
    if (!record || !record->current()) {
        if (domLog().isDebugEnabled())
            vCDebug(domLog).noquote()
                << "Import visitor tried to lazily load file \"" + filePath +
                       u"\", but that file was not found in the DomEnvironment. Was this file "
                       u"not discovered by the Dom's dependency loading mechanism?";
        return {DiagnosticMessage(
            VtWarningMsg, SourceLocation(),
            vTranslate("DomEnvironment", "Could not find file \"%1\" in the Dom.").arg(filePath))};
    }
    // A newer record of the document (a new parse, the document opened)
    // replaced the one this scope was made for: the documents resolved
    // against the earlier one read the document as it stands now.
    if (scope && record->current()->semanticScopeHandle().data() != scope)
        return VZelJSImporter::fillFromText(importer, filePath, record->current()->code(), scope);
    const DomItem fileItem = DomItem(env).copy(record->current());
    const VList<VString> kept = env->loadPaths();
    env->setLoadPaths(m_importPaths);
    env->populateFromZelFile(MutableDomItem(fileItem.owner(), fileItem.pathFromOwner()));
    env->setLoadPaths(kept);
    return {};
}

DomEnvironment *environmentFrom(const MutableDomItem &item)
{
    const DomItem top = item.item().top();
    if (std::shared_ptr<DomEnvironment> env = top.ownerAs<DomEnvironment>())
        return env.get();
    return nullptr;
}

} // namespace Dom
} // namespace VZelJS
