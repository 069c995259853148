/*
 * Maps the diagnostic, command and code action records to JSON by passing each member with its key
 * to field(). The records nest: PublishDiagnosticsParams, CodeActionContext and CodeAction all
 * carry lists of Diagnostic, so a key changed in Diagnostic::walk changes in all of those
 * messages.
 */
#include "lsp/vlspdiagnostics.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void CodeDescription::walk(W &w)
{
    field(w, "href", href);
}

template<class W> void DiagnosticRelatedInformation::walk(W &w)
{
    field(w, "location", location);
    field(w, "message", message);
}

template<class W> void Diagnostic::walk(W &w)
{
    field(w, "range", range);
    field(w, "severity", severity);
    field(w, "code", code);
    field(w, "codeDescription", codeDescription);
    field(w, "source", source);
    field(w, "message", message);
    field(w, "tags", tags);
    field(w, "relatedInformation", relatedInformation);
    field(w, "data", data);
}

template<class W> void PublishDiagnosticsParams::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "version", version);
    field(w, "diagnostics", diagnostics);
}

template<class W> void Command::walk(W &w)
{
    field(w, "title", title);
    field(w, "command", command);
    field(w, "arguments", arguments);
}

template<class W> void ExecuteCommandParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "command", command);
    field(w, "arguments", arguments);
}

template<class W> void CodeActionContext::walk(W &w)
{
    field(w, "diagnostics", diagnostics);
    // The optional keeps a request without "only" apart from one with an empty list.
    field(w, "only", only);
}

template<class W> void CodeActionParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
    field(w, "range", range);
    field(w, "context", context);
}

template<class W> void CodeAction::walk(W &w)
{
    field(w, "title", title);
    field(w, "kind", kind);
    field(w, "diagnostics", diagnostics);
    field(w, "isPreferred", isPreferred);
    field(w, "disabled", disabled);
    field(w, "edit", edit);
    // Here "command" holds a whole Command record, while in Command::walk the same key holds a
    // text. Both records have "title", so where "command" is present its kind tells the two apart
    // in a mixed list.
    field(w, "command", command);
    field(w, "data", data);
}

// Each record with a walk above has its line here; a new one needs the same.
VLSP_INSTANTIATE_WALK(CodeDescription)
VLSP_INSTANTIATE_WALK(DiagnosticRelatedInformation)
VLSP_INSTANTIATE_WALK(Diagnostic)
VLSP_INSTANTIATE_WALK(PublishDiagnosticsParams)
VLSP_INSTANTIATE_WALK(Command)
VLSP_INSTANTIATE_WALK(ExecuteCommandParams)
VLSP_INSTANTIATE_WALK(CodeActionContext)
VLSP_INSTANTIATE_WALK(CodeActionParams)
VLSP_INSTANTIATE_WALK(CodeAction)

} // namespace VLspSpecification
