#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"
#include "vyr/zel/vzeljsast.h"

// Filling a parsed document with its DOM: the builder walks the syntax tree,
// then the comment collector attaches the comments to what it built.

namespace VZelJS {
namespace Dom {

void DomEnvironment::populateFromZelFile(const MutableDomItem &zelFile)
{
    const std::shared_ptr<ZelFile> file = zelFile.owner().ownerAs<ZelFile>();
    if (!file) {
        if (domLog().isWarningEnabled())
            vCWarning(domLog) << "populateZelFile called on non zelFile";
        return;
    }
    // Documents analysed with types are built by the scope-aware builder,
    // which this library does not have yet: they get the plain DOM with
    // their comments and no type resolver.
    VZelDomAstCreator creator(zelFile);
    creator.setScriptExpressionsEnabled(false);
    if (AST::UiProgram *program = file->ast())
        AST::Node::accept(program, &creator);
    if (m_domCreationOption != DomCreationOption::PlainNoComments) {
        CommentCollector collector(MutableDomItem(zelFile.owner(), zelFile.pathFromOwner()));
        collector.collectComments();
    }
}

} // namespace Dom
} // namespace VZelJS
