#pragma once

// VZelDocumentSymbolSupport: "textDocument/documentSymbol", the outline of
// an open Zel document (DocumentSymbolUtils) from its latest parse. The
// answer is always a list of DocumentSymbol records: empty for a document
// that is not a parsed Zel document or has no objects.
//
//   VZelDocumentSymbolSupport outline(&codeModel);
//   server.addServerModule(&outline);
//
// It runs on the server's thread; the code model must outlive it.

#include "zells/server/vzelbasemodule.h"

#include "lsp/vlspnavigation.h"

#include <cstddef>
#include <variant>

using DocumentSymbolsResponder = VLspSpecification::LSPPartialResponse<
    std::variant<VList<VLspSpecification::DocumentSymbol>,
                 VList<VLspSpecification::SymbolInformation>, std::nullptr_t>,
    std::variant<VList<VLspSpecification::DocumentSymbol>,
                 VList<VLspSpecification::SymbolInformation>>>;

struct DocumentSymbolsRequest
    : BaseRequest<VLspSpecification::DocumentSymbolParams, DocumentSymbolsResponder>
{};

class VZelDocumentSymbolSupport : public VZelBaseModule<DocumentSymbolsRequest>
{
public:
    explicit VZelDocumentSymbolSupport(ZelLsp::VZelCodeModel *codeModel);
    ~VZelDocumentSymbolSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<DocumentSymbolsRequest> &&request) override;

    // The outline of `file`; empty unless it is a parsed Zel document.
    static VList<VLspSpecification::DocumentSymbol> symbolsOf(const VZelJS::Dom::DomItem &file);
};
