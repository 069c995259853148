#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomblockpool.h"
#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomscopeawarebuilder.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

// Filling a parsed document with its DOM: a builder walks the syntax tree,
// then the comment collector attaches the comments to what it built. Under
// semantic analysis the scope-aware builder also builds the document's
// scopes, and the document keeps a type resolver over them.

namespace VZelJS {
namespace Dom {

namespace {

// A built document's location tree is done growing: the pages its pool has
// not reached go back to the system (a later node faults them in again).
void releaseLocationsTail(const ZelFile &file)
{
    if (const FileLocations::Tree tree = file.fileLocationsTree())
        BlockPool::owning(tree.get())->releaseUnusedTail();
}

} // namespace

void DomEnvironment::populateFromZelFile(const MutableDomItem &zelFile)
{
    const std::shared_ptr<ZelFile> file = zelFile.owner().ownerAs<ZelFile>();
    if (!file) {
        if (domLog().isWarningEnabled())
            vCWarning(domLog) << "populateZelFile called on non zelFile";
        return;
    }
    if (m_domCreationOption == DomCreationOption::WithSemantics) {
        populateWithSemantics(zelFile, file);
        return;
    }
    VZelDomAstCreator creator(zelFile);
    creator.setScriptExpressionsEnabled(false);
    if (m_options.testFlag(Option::ForWriteOut)) {
        const std::shared_ptr<Engine> engine = file->engine();
        creator.setMainRegionsOnly(engine && engine->comments().isEmpty());
    }
    if (AST::UiProgram *program = file->ast())
        AST::Node::accept(program, &creator);
    if (m_domCreationOption != DomCreationOption::PlainNoComments) {
        CommentCollector collector(MutableDomItem(zelFile.owner(), zelFile.pathFromOwner()));
        collector.collectComments();
    }
    releaseLocationsTail(*file);
}

void DomEnvironment::populateWithSemantics(const MutableDomItem &zelFile,
                                           const std::shared_ptr<ZelFile> &file)
{
    // The logger keeps the import visitor's findings; nothing is printed.
    auto logger = std::make_shared<VZelJSLogger>();
    logger->setFilePath(zelFile.canonicalFilePath());
    logger->setCode(file->code());
    logger->setSilent(true);

    // This build fills the document's scope itself: a fill still waiting on
    // the document's handle would build it a second time (from the builder's
    // first use of the document) and leave the scopes of this build orphaned.
    const VZelJSScopeHandle &own = file->semanticScopeHandle();
    if (own.isPending())
        *own.factory() = VDeferredFactory<VZelJSScope>();

    const SemanticAnalysis analysis = semanticAnalysis();
    // The document's own scope: the importer may already hand out the scope
    // of a newer version of the same path.
    const VZelJSScopeHandle scope =
        own.data() ? own : analysis.m_importer->importFile(zelFile.canonicalFilePath());
    auto builder = std::make_unique<VZelDomAstCreatorWithVZelJSScope>(scope, zelFile, logger.get(),
                                                                      analysis.m_importer.get());
    builder->setScriptExpressionsEnabled(true);
    builder->setLazyLoadingEnabled(true);
    if (AST::UiProgram *program = file->ast())
        AST::Node::accept(program, builder.get());

    CommentCollector collector(MutableDomItem(zelFile.owner(), zelFile.pathFromOwner()));
    collector.collectComments();

    auto resolver = std::make_shared<VZelJSTypeResolver>(analysis.m_importer.get());
    resolver->init(&builder->importVisitor(), nullptr);
    file->ensurePopulated();
    file->setTypeResolver(resolver, analysis.m_importer, analysis.m_mapper, logger);
    builder.reset();
    releaseLocationsTail(*file);
}

} // namespace Dom
} // namespace VZelJS
