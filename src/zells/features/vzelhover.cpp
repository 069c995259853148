/*
 * Answers hover requests with markdown from a help manager that the module owns. process() looks
 * up the open document, asks the help manager about the cursor position and fills a hover that a
 * scope guard sends on return. The documentation root reaches the help manager once in the
 * constructor and later through a queued task on the request thread, so that it does not change in
 * the middle of a lookup.
 */
#include "zells/features/vzelhover.h"

#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspservercapabilities.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

namespace ZelLsp {

V_LOGGING_CATEGORY(hoverLog, "vyr.languageserver.hover")

VZelHover::VZelHover(VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel), m_helpManager(std::make_unique<HelpManager>())
{
    // The signal connected below reports later changes only, so the current root has to be fetched
    // here.
    const VString root = codeModel->documentationRoot();
    if (!root.isEmpty())
        m_helpManager->setDocumentationRootPath(root);
    // The help manager is used by process(), on the request thread: the
    // change goes there, between two requests.
    VObject::connect(codeModel, &VZelCodeModel::documentationRootPathChanged, this,
                     [this](const VString &path) {
                         // The path is captured by value because the task may run after the
                         // signal's argument is gone. The raw this holds because the destructor
                         // stops the requests before the members are destroyed.
                         requestThread.start([this, path] {
                             if (m_helpManager)
                                 m_helpManager->setDocumentationRootPath(path);
                         });
                     });
}

VZelHover::~VZelHover()
{
    // Before the help manager goes.
    stopRequests();
}

VString VZelHover::name() const
{
    return u"VZelHover"_s;
}

void VZelHover::registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol)
{
    protocol->registerHoverRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelHover::setupCapabilities(const VLspSpecification::InitializeParams &,
                                  VLspSpecification::InitializeResult &result)
{
    result.capabilities.hoverProvider = true;
}

void VZelHover::process(std::unique_ptr<HoverRequest> &&request)
{
    if (!m_helpManager) {
        vCWarning(hoverLog)
            << "No help manager is available, documentation hints will not function!";
        return;
    }
    if (!request) {
        vCWarning(hoverLog) << "No hover information is available!";
        return;
    }
    VLspSpecification::Hover hover;
    // Declared after the hover it refers to, so it is destroyed first and can still read it. The
    // returns below need no send call of their own.
    ResponseScopeGuard guard(hover, request->response);
    const VLspSpecification::HoverParams &params = request->parameters;
    const OpenDocument doc =
        codeModel->openDocumentByUrl(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
    const VZelJS::Dom::DomItem file = doc.snapshot.doc.fileObject(VZelJS::Dom::GoTo::MostLikely);
    if (!file) {
        guard.setError(0,
                       u"Could not find the file %1"_s.arg(doc.snapshot.doc.canonicalFilePath()));
        return;
    }
    // An empty optional is not an error: the hover keeps its default contents and only the debug
    // line below tells of it.
    if (const std::optional<VByteArray> text =
            m_helpManager->documentationForItem(file, params.position)) {
        hover.contents =
            VLspSpecification::MarkupContent{VLspSpecification::MarkupKind::Markdown, *text};
        return;
    }
    vCDebug(hoverLog).noquote()
        << u"No documentation hints found for the item at (line, col): (%1,%2)"_s
               .arg(params.position.line)
               .arg(params.position.character);
}

} // namespace ZelLsp
