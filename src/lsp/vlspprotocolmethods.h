/*
 * Keeps the base name, the method string and the types of each method together in one table entry,
 * so that different expansions of a list cannot drift apart. A type travels in two steps: a list
 * hands it, still in parentheses, to the X of the caller, and that X gives it to VLSP_TYPE, where
 * UnwrapType takes the parentheses off by matching a function type. Macros know no namespace and
 * the lists name their types unqualified, so a list must be expanded where the names of
 * VLspSpecification are visible. X has to accept five arguments for a request and three for a
 * notification.
 */
#pragma once

// The typed methods of the protocol, listed once. Each list calls X per
// method, in the order of the known-methods tables; the protocol classes
// expand it into their operations, tables and signals.
//
//   VLSP_REQUEST_METHODS(X):      X(BaseName, "method", (Params), (Result), (Partial))
//   VLSP_NOTIFICATION_METHODS(X): X(BaseName, "method", (Params))
//
// Types stand in parentheses, so that a type with commas is one macro
// argument; VLSP_TYPE((T)) gives T back. A Partial of (void) marks a method
// without partial results. A result written (std::nullptr_t) is answered with
// JSON null and reaches the requester's callback without an argument.
//
// "$/progress" is a known notification without typed operations: it is in no
// list (see VLspSpecification::ProtocolBase::notificationMethodToBaseCppName).

#include "lsp/vlspspecification.h"

#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"

#include <cstddef>
#include <variant>

namespace VLspSpecification {
namespace Private {
// Declared without a definition, so a shape that neither specialization below matches stops the
// build with an incomplete type. VLSP_TYPE((int, bool)), for instance, forms void(int, bool), a
// function type with two parameters, and finds no "type" to return. Leaving out the inner
// parentheses fails even earlier, because VLSP_TYPE(int) expands to the ill-formed "void int". An
// entry must therefore hold exactly one type, or void, within its parentheses.
template<class F> struct UnwrapType;
// Matches a function type with one parameter and deduces T from that parameter; no such function
// exists or is called. With void(std::variant<Hover, std::nullptr_t>) T becomes the whole variant,
// its inner comma included. The language adjusts parameter types, so an array would come back as a
// pointer and a top-level const would be lost; class types and std::nullptr_t pass through
// unchanged. Naming a function type does not need a complete parameter type, so the unwrapping
// itself works with a type that is only declared.
template<class T> struct UnwrapType<void(T)>
{
    using type = T;
};
// In C++ void(void) is the same type as void(), a function without parameters, so the
// specialization above has nothing to deduce T from. This one catches that case and gives back
// void. Without it, unwrapping the (void) in the last place of entries such as Initialize or
// Shutdown would not compile. An expansion can test the outcome with std::is_void, but must not
// declare a variable or a data member of it.
template<> struct UnwrapType<void()>
{
    using type = void;
};
} // namespace Private
} // namespace VLspSpecification

// T arrives with its own parentheses, which is why none are written around it here: "void T" turns
// into "void (VList<TextEdit>)" for VLSP_TYPE((VList<TextEdit>)), and ::type is then
// VList<TextEdit>. The leading :: makes the lookup of UnwrapType start at the global namespace, so
// the macro finds it from inside any namespace or class. typename is needed when T depends on a
// template parameter and is allowed outside templates too.
#define VLSP_TYPE(T) typename ::VLspSpecification::Private::UnwrapType<void T>::type

// clang-format off
#define VLSP_LOCATIONS_RESULT                                                                      \
    (std::variant<Location, VList<Location>, VList<LocationLink>, std::nullptr_t>)
// The partial form drops the single Location and the null of VLSP_LOCATIONS_RESULT, so the variant
// indexes of the two differ: VList<Location> is 1 in the result and 0 here. Code that carries a
// value from one to the other must go by type, not by index. Both macros bring their own
// parentheses, so an entry names them bare; adding another pair would leave one pair around the
// type after VLSP_TYPE.
#define VLSP_LOCATIONS_PARTIAL (std::variant<VList<Location>, VList<LocationLink>>)

// The list puts no comma or semicolon between entries, so X must supply what its expansion needs.
// A // comment inside would swallow the entries after it, because the backslashes join the lines
// before comments are removed. Several base names, such as Hover and CodeLens, are also type
// names, so an expansion that declares a bare base name as a class member would hide that type
// there. Alternatives keep their own order per column: Completion has VList<CompletionItem> first
// in its result but CompletionList first in its partial result. A params column of
// (std::nullptr_t), as for Shutdown, marks a request without parameters.
#define VLSP_REQUEST_METHODS(X)                                                                    \
    X(Initialize, "initialize", (InitializeParams), (InitializeResult), (void))                    \
    X(Shutdown, "shutdown", (std::nullptr_t), (std::nullptr_t), (void))                            \
    X(ShowMessageRequest, "window/showMessageRequest", (ShowMessageRequestParams),                 \
      (std::variant<MessageActionItem, std::nullptr_t>), (void))                                   \
    X(ShowDocument, "window/showDocument", (ShowDocumentParams), (ShowDocumentResult), (void))     \
    X(WorkDoneProgressCreate, "window/workDoneProgress/create", (WorkDoneProgressCreateParams),    \
      (std::nullptr_t), (void))                                                                    \
    X(Registration, "client/registerCapability", (RegistrationParams), (std::nullptr_t), (void))   \
    X(Unregistration, "client/unregisterCapability", (UnregistrationParams), (std::nullptr_t),     \
      (void))                                                                                      \
    X(WorkspaceWorkspaceFolders, "workspace/workspaceFolders", (std::nullptr_t),                   \
      (std::variant<VList<WorkspaceFolder>, std::nullptr_t>), (void))                              \
    X(Configuration, "workspace/configuration", (ConfigurationParams), (VList<VJsonValue>),        \
      (void))                                                                                      \
    X(WorkspaceSymbol, "workspace/symbol", (WorkspaceSymbolParams),                                \
      (std::variant<VList<SymbolInformation>, std::nullptr_t>), (VList<SymbolInformation>))        \
    X(ExecuteCommand, "workspace/executeCommand", (ExecuteCommandParams),                          \
      (std::variant<VJsonValue, std::nullptr_t>), (void))                                          \
    X(ApplyWorkspaceEdit, "workspace/applyEdit", (ApplyWorkspaceEditParams),                       \
      (ApplyWorkspaceEditResponse), (void))                                                        \
    X(CreateFiles, "workspace/willCreateFiles", (CreateFilesParams),                               \
      (std::variant<WorkspaceEdit, std::nullptr_t>), (void))                                       \
    X(RenameFiles, "workspace/willRenameFiles", (RenameFilesParams),                               \
      (std::variant<WorkspaceEdit, std::nullptr_t>), (void))                                       \
    X(DeleteFiles, "workspace/willDeleteFiles", (DeleteFilesParams),                               \
      (std::variant<WorkspaceEdit, std::nullptr_t>), (void))                                       \
    X(WillSaveTextDocument, "textDocument/willSaveWaitUntil", (WillSaveTextDocumentParams),        \
      (std::variant<VList<TextEdit>, std::nullptr_t>), (void))                                     \
    X(Completion, "textDocument/completion", (CompletionParams),                                   \
      (std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t>),                       \
      (std::variant<CompletionList, VList<CompletionItem>>))                                       \
    X(CompletionItemResolve, "completionItem/resolve", (CompletionItem), (CompletionItem), (void)) \
    X(Hover, "textDocument/hover", (HoverParams), (std::variant<Hover, std::nullptr_t>), (void))   \
    X(SignatureHelp, "textDocument/signatureHelp", (SignatureHelpParams),                          \
      (std::variant<SignatureHelp, std::nullptr_t>), (void))                                       \
    X(Declaration, "textDocument/declaration", (DeclarationParams), VLSP_LOCATIONS_RESULT,         \
      VLSP_LOCATIONS_PARTIAL)                                                                      \
    X(Definition, "textDocument/definition", (DefinitionParams), VLSP_LOCATIONS_RESULT,            \
      VLSP_LOCATIONS_PARTIAL)                                                                      \
    X(TypeDefinition, "textDocument/typeDefinition", (TypeDefinitionParams),                       \
      VLSP_LOCATIONS_RESULT, VLSP_LOCATIONS_PARTIAL)                                               \
    X(Implementation, "textDocument/implementation", (ImplementationParams),                       \
      VLSP_LOCATIONS_RESULT, VLSP_LOCATIONS_PARTIAL)                                               \
    X(Reference, "textDocument/references", (ReferenceParams),                                     \
      (std::variant<VList<Location>, std::nullptr_t>), (VList<Location>))                          \
    X(DocumentHighlight, "textDocument/documentHighlight", (DocumentHighlightParams),              \
      (std::variant<VList<DocumentHighlight>, std::nullptr_t>), (VList<DocumentHighlight>))        \
    X(DocumentSymbol, "textDocument/documentSymbol", (DocumentSymbolParams),                       \
      (std::variant<VList<DocumentSymbol>, VList<SymbolInformation>, std::nullptr_t>),             \
      (std::variant<VList<DocumentSymbol>, VList<SymbolInformation>>))                             \
    X(CodeAction, "textDocument/codeAction", (CodeActionParams),                                   \
      (std::variant<VList<std::variant<Command, CodeAction>>, std::nullptr_t>),                    \
      (VList<std::variant<Command, CodeAction>>))                                                  \
    X(CodeActionResolve, "codeAction/resolve", (CodeAction), (CodeAction), (void))                 \
    X(CodeLens, "textDocument/codeLens", (CodeLensParams),                                         \
      (std::variant<VList<CodeLens>, std::nullptr_t>), (VList<CodeLens>))                          \
    X(CodeLensResolve, "codeLens/resolve", (CodeLens), (CodeLens), (void))                         \
    X(CodeLensRefresh, "workspace/codeLens/refresh", (std::nullptr_t), (std::nullptr_t), (void))   \
    X(DocumentLink, "textDocument/documentLink", (DocumentLinkParams),                             \
      (std::variant<VList<DocumentLink>, std::nullptr_t>), (VList<DocumentLink>))                  \
    X(DocumentLinkResolve, "documentLink/resolve", (DocumentLink), (DocumentLink), (void))         \
    X(DocumentColor, "textDocument/documentColor", (DocumentColorParams),                          \
      (VList<ColorInformation>), (VList<ColorInformation>))                                        \
    X(ColorPresentation, "textDocument/colorPresentation", (ColorPresentationParams),              \
      (VList<ColorPresentation>), (VList<ColorPresentation>))                                      \
    X(DocumentFormatting, "textDocument/formatting", (DocumentFormattingParams),                   \
      (std::variant<VList<TextEdit>, std::nullptr_t>), (void))                                     \
    X(DocumentRangeFormatting, "textDocument/rangeFormatting", (DocumentRangeFormattingParams),    \
      (std::variant<VList<TextEdit>, std::nullptr_t>), (void))                                     \
    X(DocumentOnTypeFormatting, "textDocument/onTypeFormatting",                                   \
      (DocumentOnTypeFormattingParams), (std::variant<VList<TextEdit>, std::nullptr_t>), (void))   \
    X(Rename, "textDocument/rename", (RenameParams),                                               \
      (std::variant<WorkspaceEdit, std::nullptr_t>), (void))                                       \
    X(PrepareRename, "textDocument/prepareRename", (PrepareRenameParams),                          \
      (std::variant<Range, RangePlaceHolder, DefaultBehaviorStruct, std::nullptr_t>), (void))      \
    X(FoldingRange, "textDocument/foldingRange", (FoldingRangeParams),                             \
      (std::variant<VList<FoldingRange>, std::nullptr_t>), (VList<FoldingRange>))                  \
    X(SelectionRange, "textDocument/selectionRange", (SelectionRangeParams),                       \
      (std::variant<VList<SelectionRange>, std::nullptr_t>), (VList<SelectionRange>))              \
    X(CallHierarchyPrepare, "textDocument/prepareCallHierarchy", (CallHierarchyPrepareParams),     \
      (std::variant<VList<CallHierarchyItem>, std::nullptr_t>), (void))                            \
    X(CallHierarchyIncomingCalls, "callHierarchy/incomingCalls",                                   \
      (CallHierarchyIncomingCallsParams),                                                          \
      (std::variant<VList<CallHierarchyIncomingCall>, std::nullptr_t>),                            \
      (VList<CallHierarchyIncomingCall>))                                                          \
    X(CallHierarchyOutgoingCalls, "callHierarchy/outgoingCalls",                                   \
      (CallHierarchyOutgoingCallsParams),                                                          \
      (std::variant<VList<CallHierarchyOutgoingCall>, std::nullptr_t>),                            \
      (VList<CallHierarchyOutgoingCall>))                                                          \
    X(SemanticTokens, "textDocument/semanticTokens/full", (SemanticTokensParams),                  \
      (std::variant<SemanticTokens, std::nullptr_t>), (SemanticTokensPartialResult))               \
    X(SemanticTokensDelta, "textDocument/semanticTokens/full/delta", (SemanticTokensDeltaParams),  \
      (std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t>),                         \
      (SemanticTokensDeltaPartialResult))                                                          \
    X(SemanticTokensRange, "textDocument/semanticTokens/range", (SemanticTokensRangeParams),       \
      (std::variant<SemanticTokens, std::nullptr_t>), (SemanticTokensPartialResult))               \
    X(RequestingARefreshOfAllSemanticTokens, "workspace/semanticTokens/refresh",                   \
      (std::nullptr_t), (std::nullptr_t), (void))                                                  \
    X(LinkedEditingRange, "textDocument/linkedEditingRange", (LinkedEditingRangeParams),           \
      (std::variant<LinkedEditingRanges, std::nullptr_t>), (void))                                 \
    X(Moniker, "textDocument/moniker", (MonikerParams),                                            \
      (std::variant<VList<Moniker>, std::nullptr_t>), (VList<Moniker>))

// WillSaveTextDocument, CreateFiles, RenameFiles and DeleteFiles occur here and in the request
// list with the same params type but another method string: CreateFiles is
// "workspace/didCreateFiles" here and "workspace/willCreateFiles" there. An expansion of both
// lists into one scope must therefore build different identifiers for the two kinds, and a lookup
// from base name to method has to know which kind is meant. Exit carries std::nullptr_t because it
// has no parameters, and TelemetryEvent takes a plain VJsonObject in place of a typed record. The
// last entry has no trailing backslash; one added after it needs the backslash moved along.
#define VLSP_NOTIFICATION_METHODS(X)                                                               \
    X(Cancel, "$/cancelRequest", (CancelParams))                                                   \
    X(Initialized, "initialized", (InitializedParams))                                             \
    X(Exit, "exit", (std::nullptr_t))                                                              \
    X(LogTrace, "$/logTrace", (LogTraceParams))                                                    \
    X(SetTrace, "$/setTrace", (SetTraceParams))                                                    \
    X(ShowMessage, "window/showMessage", (ShowMessageParams))                                      \
    X(LogMessage, "window/logMessage", (LogMessageParams))                                         \
    X(WorkDoneProgressCancel, "window/workDoneProgress/cancel", (WorkDoneProgressCancelParams))    \
    X(TelemetryEvent, "telemetry/event", (VJsonObject))                                            \
    X(DidChangeWorkspaceFolders, "workspace/didChangeWorkspaceFolders",                            \
      (DidChangeWorkspaceFoldersParams))                                                           \
    X(DidChangeConfiguration, "workspace/didChangeConfiguration", (DidChangeConfigurationParams))  \
    X(DidChangeWatchedFiles, "workspace/didChangeWatchedFiles", (DidChangeWatchedFilesParams))     \
    X(CreateFiles, "workspace/didCreateFiles", (CreateFilesParams))                                \
    X(RenameFiles, "workspace/didRenameFiles", (RenameFilesParams))                                \
    X(DeleteFiles, "workspace/didDeleteFiles", (DeleteFilesParams))                                \
    X(DidOpenTextDocument, "textDocument/didOpen", (DidOpenTextDocumentParams))                    \
    X(DidChangeTextDocument, "textDocument/didChange", (DidChangeTextDocumentParams))              \
    X(WillSaveTextDocument, "textDocument/willSave", (WillSaveTextDocumentParams))                 \
    X(DidSaveTextDocument, "textDocument/didSave", (DidSaveTextDocumentParams))                    \
    X(DidCloseTextDocument, "textDocument/didClose", (DidCloseTextDocumentParams))                 \
    X(PublishDiagnostics, "textDocument/publishDiagnostics", (PublishDiagnosticsParams))
// clang-format on
