#pragma once

// VLspSpecification::ProtocolBase: the state of one end of a Language Server
// Protocol connection (the Content-Length transport and the typed RPC over
// the JSON-RPC engine) and what happens to traffic no typed handler claims:
//
// - a request whose method has no handler goes to the undispatched-request
//   handler, by default answered -32601 with "There was no handler registered
//   with register<Base>Handler to handle a requests with method <method>" (a
//   known method) or "Ignoring unknown request with method <method>", and the
//   same text as a warning;
// - such a notification goes to the undispatched-notification handler, by
//   default one log line (debug for methods starting with "$", else warning);
// - a response that matches no pending request, and every transport
//   diagnostic, go to the response-error handler, by default one "ERROR"
//   warning line.
//
// Each handler can be replaced; an empty one brings the default back. All of
// them run on the thread that feeds received bytes to the protocol. Logging
// goes to "vyr.languageserver.protocol".
//
// The two known-methods tables map every request and notification method to
// the base name of its typed operations ("textDocument/hover" -> "Hover":
// requestHover, registerHoverRequestHandler).
//
// ProtocolGen (vlanguageservergen.h) adds the typed operations and
// VLanguageServerProtocol (vlanguageserverprotocol.h) the framed byte sink.

#include "jsonrpc/vjsonrpctypedprotocol.h"
#include "jsonrpc/vlanguageserverjsonrpctransport.h"
#include "lsp/vlspspecification.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vloggingcategory.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

namespace VLspSpecification {

namespace VyrPrivateLogging {
// "vyr.languageserver.protocol", debug and above.
const VLoggingCategory &lspLog();
} // namespace VyrPrivateLogging

// The parameters of every known request, as the catch-all handling hands them
// on; the last alternative is the raw JSON "params" of the message.
using RequestParams = std::variant<
    InitializeParams, std::nullptr_t, ShowMessageRequestParams, ShowDocumentParams,
    WorkDoneProgressCreateParams, RegistrationParams, UnregistrationParams, ConfigurationParams,
    WorkspaceSymbolParams, ExecuteCommandParams, ApplyWorkspaceEditParams, CreateFilesParams,
    RenameFilesParams, DeleteFilesParams, WillSaveTextDocumentParams, CompletionParams,
    CompletionItem, HoverParams, SignatureHelpParams, DeclarationParams, DefinitionParams,
    TypeDefinitionParams, ImplementationParams, ReferenceParams, DocumentHighlightParams,
    DocumentSymbolParams, CodeActionParams, CodeAction, CodeLensParams, CodeLens,
    DocumentLinkParams, DocumentLink, DocumentColorParams, ColorPresentationParams,
    DocumentFormattingParams, DocumentRangeFormattingParams, DocumentOnTypeFormattingParams,
    RenameParams, PrepareRenameParams, FoldingRangeParams, SelectionRangeParams,
    CallHierarchyPrepareParams, CallHierarchyIncomingCallsParams, CallHierarchyOutgoingCallsParams,
    SemanticTokensParams, SemanticTokensDeltaParams, SemanticTokensRangeParams,
    LinkedEditingRangeParams, MonikerParams, VJsonValue>;

// The parameters of every known notification; the last alternative is the raw
// JSON "params".
using NotificationParams =
    std::variant<CancelParams, InitializedParams, std::nullptr_t, LogTraceParams, SetTraceParams,
                 ShowMessageParams, LogMessageParams, WorkDoneProgressCancelParams, VJsonObject,
                 DidChangeWorkspaceFoldersParams, DidChangeConfigurationParams,
                 DidChangeWatchedFilesParams, CreateFilesParams, RenameFilesParams,
                 DeleteFilesParams, DidOpenTextDocumentParams, DidChangeTextDocumentParams,
                 WillSaveTextDocumentParams, DidSaveTextDocumentParams, DidCloseTextDocumentParams,
                 PublishDiagnosticsParams, VJsonValue>;

using ResponseErrorHandler = std::function<void(const ResponseError &)>;
using UndispatchedRequestHandler =
    std::function<void(const VJsonRpc::RequestId &id, const VByteArray &method,
                       const RequestParams &params, VJsonRpc::TypedResponse &&response)>;
using UndispatchedNotificationHandler =
    std::function<void(const VByteArray &method, const NotificationParams &params)>;

class ProtocolBasePrivate
{
public:
    ProtocolBasePrivate();
    VYR_DISABLE_COPY_MOVE(ProtocolBasePrivate)
    virtual ~ProtocolBasePrivate();

    // Destroyed in reverse: the handlers, the typed RPC, then the transport.
    VLanguageServerJsonRpcTransport transport;
    VJsonRpc::TypedRpc typedRpc;
    ResponseErrorHandler responseErrorHandler;
    UndispatchedRequestHandler undispatchedRequestHandler;
    UndispatchedNotificationHandler undispatchedNotificationHandler;
};

class ProtocolGenPrivate : public ProtocolBasePrivate
{};

class ProtocolBase
{
public:
    VYR_DISABLE_COPY_MOVE(ProtocolBase)
    ~ProtocolBase();

    VJsonRpc::TypedRpc *typedRpc();
    VJsonRpcTransport *transport();

    // Each replaces the handler without a message; an empty one restores the
    // default.
    void registerResponseErrorHandler(const ResponseErrorHandler &handler);
    void registerUndispatchedRequestHandler(const UndispatchedRequestHandler &handler);
    void registerUndispatchedNotificationHandler(const UndispatchedNotificationHandler &handler);

    void handleResponseError(const ResponseError &error);
    void handleUndispatchedRequest(const VJsonRpc::RequestId &id, const VByteArray &method,
                                   const RequestParams &params, VJsonRpc::TypedResponse &&response);
    void handleUndispatchedNotification(const VByteArray &method, const NotificationParams &params);

    // One warning: "ERROR", the code, ":", the message and the data's text
    // (indented JSON for an object or an array, a number with 6 significant
    // digits, a string as it is, "null", otherwise empty).
    static void defaultResponseErrorHandler(const ResponseError &error);
    static void defaultUndispatchedRequestHandler(const VJsonRpc::RequestId &id,
                                                  const VByteArray &method,
                                                  const RequestParams &params,
                                                  VJsonRpc::TypedResponse &&response);
    static void defaultUndispatchedNotificationHandler(const VByteArray &method,
                                                       const NotificationParams &params);

    // The base name of a known method (exact, case-sensitive), else empty.
    static VByteArray requestMethodToBaseCppName(const VByteArray &method);
    static VByteArray notificationMethodToBaseCppName(const VByteArray &method);

protected:
    // Takes the private object, binds the engine to the transport and installs
    // the catch-all handling.
    explicit ProtocolBase(std::unique_ptr<ProtocolBasePrivate> &&priv);
    ProtocolBasePrivate *d_func() { return d.get(); }
    const ProtocolBasePrivate *d_func() const { return d.get(); }

private:
    void registerMethods(VJsonRpc::TypedRpc &typedRpc);

    std::unique_ptr<ProtocolBasePrivate> d;
};

} // namespace VLspSpecification
