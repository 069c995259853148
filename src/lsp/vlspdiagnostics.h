#pragma once

// Diagnostics, commands and code actions: the parameters of
// "textDocument/publishDiagnostics", "textDocument/codeAction",
// "codeAction/resolve" and "workspace/executeCommand" and what they carry.
// The result of "textDocument/codeAction" is
// std::variant<VList<std::variant<Command, CodeAction>>, std::nullptr_t>.

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

struct CodeDescription
{
    VByteArray href;
    template<class W> void walk(W &w);
};

struct DiagnosticRelatedInformation
{
    Location location;
    VByteArray message;
    template<class W> void walk(W &w);
};

// "code" is a text or a number, the text tried first; "data" is carried
// unchanged (the lint module keeps its fix suggestions there).
struct Diagnostic
{
    Range range;
    std::optional<DiagnosticSeverity> severity;
    std::optional<std::variant<VByteArray, int>> code;
    std::optional<CodeDescription> codeDescription;
    std::optional<VByteArray> source;
    VByteArray message;
    std::optional<VList<DiagnosticTag>> tags;
    std::optional<VList<DiagnosticRelatedInformation>> relatedInformation;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

struct PublishDiagnosticsParams
{
    VByteArray uri;
    std::optional<int> version;
    VList<Diagnostic> diagnostics;
    template<class W> void walk(W &w);
};

struct Command
{
    VByteArray title;
    VByteArray command;
    std::optional<VList<VJsonValue>> arguments;
    template<class W> void walk(W &w);
};

struct ExecuteCommandParams
{
    std::optional<ProgressToken> workDoneToken;
    VByteArray command;
    std::optional<VList<VJsonValue>> arguments;
    template<class W> void walk(W &w);
};

// "only" holds kind texts such as "quickfix", compared with nothing.
struct CodeActionContext
{
    VList<Diagnostic> diagnostics;
    std::optional<VList<VByteArray>> only;
    template<class W> void walk(W &w);
};

struct CodeActionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    Range range;
    CodeActionContext context;
    template<class W> void walk(W &w);
};

// "kind" is free text ("quickfix"); "disabled" is an opaque object.
struct CodeAction
{
    VByteArray title;
    std::optional<VByteArray> kind;
    std::optional<VList<Diagnostic>> diagnostics;
    std::optional<bool> isPreferred;
    std::optional<VJsonObject> disabled;
    std::optional<WorkspaceEdit> edit;
    std::optional<Command> command;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
