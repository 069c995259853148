#pragma once

// VZelHighlightSupport: the semantic-token requests. One module announces the
// capability and the legend and owns three request handlers:
// "textDocument/semanticTokens/full", ".../full/delta" and
// "textDocument/semanticTokens/range".
//
//   VZelHighlightSupport highlighting(&codeModel);   // outlived by the model
//   server.addServerModule(&highlighting);
//
// Result ids come from one counter of the code model shared by every
// document, so they only grow. What a delta is computed against is kept per
// document: the last full or delta encoding sent for it and the id it went
// with. A delta request that names exactly that id gets the edits from it;
// any other id (another document's, an old one, garbage) gets full tokens.
// The record of a document is dropped when it closes. Range answers advance
// the counter but leave the document's record alone.
//
// A request about a document whose latest parse has errors is answered with
// -32800 "Cannot proceed: current ZEL document is invalid!"; a range that
// ends before it starts or starts past the document gets null.
//
// The handlers run on the server's thread, one request at a time (the
// request-module base hands them over once a recent enough parse exists).

#include "zells/features/zelhighlighting.h"
#include "zells/server/vzelbasemodule.h"

#include "lsp/vlspsemantictokens.h"

#include <variant>

namespace ZelLsp {

using SemanticTokensFullRequest =
    BaseRequest<VLspSpecification::SemanticTokensParams,
                VLspSpecification::LSPPartialResponse<
                    std::variant<VLspSpecification::SemanticTokens, std::nullptr_t>,
                    VLspSpecification::SemanticTokensPartialResult>>;
using SemanticTokensDeltaRequest =
    BaseRequest<VLspSpecification::SemanticTokensDeltaParams,
                VLspSpecification::LSPPartialResponse<
                    std::variant<VLspSpecification::SemanticTokens,
                                 VLspSpecification::SemanticTokensDelta, std::nullptr_t>,
                    VLspSpecification::SemanticTokensDeltaPartialResult>>;
using SemanticTokensRangeRequest =
    BaseRequest<VLspSpecification::SemanticTokensRangeParams,
                VLspSpecification::LSPPartialResponse<
                    std::variant<VLspSpecification::SemanticTokens, std::nullptr_t>,
                    VLspSpecification::SemanticTokensPartialResult>>;

// The error of a request about a document whose latest parse is not valid.
inline constexpr int semanticTokensInvalidDocumentCode = -32800;
inline constexpr const char *semanticTokensInvalidDocumentMessage =
    "Cannot proceed: current ZEL document is invalid!";

// What the three handlers share: no name and no capabilities of their own
// (the module announces them), and the legend their encoding uses.
template<class Request> class SemanticTokenHandler : public VZelBaseModule<Request>
{
public:
    using VZelBaseModule<Request>::VZelBaseModule;
    VString name() const override { return VString(); }
    void setupCapabilities(const VLspSpecification::InitializeParams &,
                           VLspSpecification::InitializeResult &) override
    {}

    ZelHighlighting::HighlightingMode mode = ZelHighlighting::HighlightingMode::StandardLegend;
};

class SemanticTokenFullHandler : public SemanticTokenHandler<SemanticTokensFullRequest>
{
public:
    using SemanticTokenHandler::SemanticTokenHandler;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void process(std::unique_ptr<SemanticTokensFullRequest> &&request) override;
};

class SemanticTokenDeltaHandler : public SemanticTokenHandler<SemanticTokensDeltaRequest>
{
public:
    using SemanticTokenHandler::SemanticTokenHandler;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void process(std::unique_ptr<SemanticTokensDeltaRequest> &&request) override;
};

class SemanticTokenRangeHandler : public SemanticTokenHandler<SemanticTokensRangeRequest>
{
public:
    using SemanticTokenHandler::SemanticTokenHandler;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void process(std::unique_ptr<SemanticTokensRangeRequest> &&request) override;
};

class VZelHighlightSupport : public VLanguageServerModule
{
    V_OBJECT_NAMED(VZelHighlightSupport, VLanguageServerModule, "ZelLsp::VZelHighlightSupport")
public:
    // `codeModel` is not owned and must outlive the module.
    explicit VZelHighlightSupport(VZelCodeModel *codeModel);

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    // "atelierHighlighting": true among the client's initialization options
    // selects the extended legend for all three handlers.
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;

    ZelHighlighting::HighlightingMode mode() const { return m_full.mode; }

    // Those of the three handlers (VZelBaseModule).
    bool waitForRequests(int timeoutMs = -1);
    void stopRequests();

private:
    SemanticTokenFullHandler m_full;
    SemanticTokenDeltaHandler m_delta;
    SemanticTokenRangeHandler m_range;
};

} // namespace ZelLsp
