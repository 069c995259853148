#pragma once

// ZelCompletionSupport: the request module of "textDocument/completion" and
// "completionItem/resolve". A completion request waits (in the request-module
// base) for a parse at least as new as the text the client had; it then
// completes on the latest error-free parse when that is fresh enough, else on
// a re-parse of its own copy of the text, patched after a dot or a name just
// typed so that the parser can read it. The patched parse lives in an environment made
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

#include <atomic>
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
    // The parse of `code`, in a new environment, with "_dummyIdentifier;"
    // after a dot that ends its line at the cursor (or, where that does not
    // parse and the dotted name stands alone on its line, the start of a
    // child object or a binding), or with a name typed alone on its line
    // blanked out; `file` itself when no patch applies.
    VZelJS::Dom::DomItem patchInvalidFileForParser(const VZelJS::Dom::DomItem &file,
                                                   vsizetype cursorOffset) const;
    // `patched` loaded under the path of `file` into a copy of its
    // environment; empty when the load did not call back.
    VZelJS::Dom::DomItem loadPatched(const VZelJS::Dom::DomItem &file,
                                     const VString &patched) const;
    VList<VLspSpecification::CompletionItem> completions(ZelLsp::OpenDocumentSnapshot &doc,
                                                         const VZelLSCompletion &engine) const;
    void sendCompletions(const VList<VLspSpecification::CompletionItem> &items);
};

// Only white space (none at all included) between `position` and the end of
// its line; false at or past the end of `code`.
bool positionIsFollowedBySpaces(vsizetype position, const VString &code);

// The engine's `items` as the client gets them: each with a sort text that
// puts the names of the place before keywords, types and snippets (by
// label within a group), an item inserting the same text as one before it
// left out, and the snippets left out when the client takes none.
VList<VLspSpecification::CompletionItem>
listForClient(const VList<VLspSpecification::CompletionItem> &items, bool snippetSupport);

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
    // From the client's initialize parameters; set before any request, read
    // by the requests.
    std::atomic<bool> m_snippetSupport{true};
};
