#pragma once

// ZelCompletionSupport: the request module of "textDocument/completion" and
// "completionItem/resolve". A completion request waits (in the request-module
// base) for a parse at least as new as the text the client had; it then
// completes on the latest error-free parse when that is fresh enough, else on
// a re-parse of its own copy of the text, patched after a dot just typed so
// that the parser can read it. The patched parse lives in an environment made
// for that request alone and goes with it.
//
//   ZelCompletionSupport completion(&codeModel);   // its engine takes the
//   server.addServerModule(&completion);           // plug-ins of the model
//
// Resolve requests get their item back unchanged. The engine is shared by
// all requests and only read by them; requests run on the module's thread.

#include "zells/features/vzellscompletion.h"
#include "zells/server/vzelbasemodule.h"

#include "lsp/vlspcompletion.h"

#include "jsonrpc/vjsonrpctypedresponse.h"

#include <memory>
#include <variant>

using CompletionResponse = VLspSpecification::LSPPartialResponse<
    std::variant<VList<VLspSpecification::CompletionItem>, VLspSpecification::CompletionList,
                 std::nullptr_t>,
    std::variant<VLspSpecification::CompletionList, VList<VLspSpecification::CompletionItem>>>;

struct CompletionRequest : BaseRequest<VLspSpecification::CompletionParams, CompletionResponse>
{
    // The whole text as it was when the request was filed: the cursor, the
    // context and the patch work on this copy, never on a snapshot's text.
    VString code;

    bool fillFrom(ZelLsp::OpenDocument doc, const VLspSpecification::CompletionParams &params,
                  CompletionResponse &&response) override;
    // "uri:line:character" as received, for messages.
    VString urlAndPos() const;
    // The parse of `code` with "_dummyIdentifier;" after a dot that ends its
    // line at the cursor, in a new environment; `file` itself otherwise.
    VZelJS::Dom::DomItem patchInvalidFileForParser(const VZelJS::Dom::DomItem &file,
                                                   vsizetype cursorOffset) const;
    VList<VLspSpecification::CompletionItem> completions(ZelLsp::OpenDocumentSnapshot &doc,
                                                         const VZelLSCompletion &engine) const;
    void sendCompletions(const VList<VLspSpecification::CompletionItem> &items);
};

// Only white space (none at all included) between `position` and the end of
// its line; false at or past the end of `code`.
bool positionIsFollowedBySpaces(vsizetype position, const VString &code);

class ZelCompletionSupport : public VZelBaseModule<CompletionRequest>
{
    V_OBJECT(ZelCompletionSupport, VLanguageServerModule)
public:
    explicit ZelCompletionSupport(ZelLsp::VZelCodeModel *codeModel);
    ~ZelCompletionSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &clientInfo,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<CompletionRequest> &&request) override;

    const VZelLSCompletion &engine() const { return completionEngine; }

private:
    VZelLSCompletion completionEngine;
};
