/*
 * Answers outline requests for open documents. process() turns the request's URI into a code model
 * lookup, takes the file item of the snapshot it gets and sends the list that symbolsOf() builds
 * from it. symbolsOf() is static and works from the item alone, so it needs neither a request nor
 * a server.
 */
#include "zells/features/vzeldocumentsymbolsupport.h"

#include "lsp/vlanguageserverprotocol.h"

#include "zells/features/documentsymbolutils.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;
using namespace VLspSpecification;

VZelDocumentSymbolSupport::VZelDocumentSymbolSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

VZelDocumentSymbolSupport::~VZelDocumentSymbolSupport() = default;

VString VZelDocumentSymbolSupport::name() const
{
    return u"VZelDocumentSymbolSupport"_s;
}

void VZelDocumentSymbolSupport::registerHandlers(VLanguageServer *server,
                                                 VLanguageServerProtocol *protocol)
{
    protocol->registerDocumentSymbolRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelDocumentSymbolSupport::setupCapabilities(const InitializeParams &,
                                                  InitializeResult &result)
{
    result.capabilities.documentSymbolProvider = true;
}

void VZelDocumentSymbolSupport::process(std::unique_ptr<DocumentSymbolsRequest> &&request)
{
    const ZelLsp::OpenDocument doc = codeModel->openDocumentByUrl(
        VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri));
    const VZelJS::Dom::DomItem file = doc.snapshot.doc.fileObject(VZelJS::Dom::GoTo::MostLikely);
    // There is no error branch here: an item that is not a Zel file gives an empty list, which
    // goes out as a success.
    request->response.sendSuccessfullResponse(symbolsOf(file));
}

VList<DocumentSymbol> VZelDocumentSymbolSupport::symbolsOf(const VZelJS::Dom::DomItem &file)
{
    VList<DocumentSymbol> symbols;
    if (file.internalKind() == VZelJS::Dom::DomType::ZelFile) {
        // Order matters: the second call rearranges in place the list that the first one has
        // built.
        symbols = DocumentSymbolUtils::outlineSymbolsForZelFile(file);
        DocumentSymbolUtils::reorganizeForOutlineView(symbols);
    }
    return symbols;
}
