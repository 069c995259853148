/*
 * Lists, record by record, the JSON keys of the server's capabilities, of dynamic registration and
 * of the trace messages, and decides which alternative a capability of several shapes takes. A
 * walker W goes through walk(), where field() gives it one key together with the member behind it,
 * so a single list serves different kinds of walker. For the variants, a typedJsonVariantChoice()
 * overload inspects the JSON value and returns the index of an alternative, or -1 when it names
 * none. The templates are defined here and not in the header, which is why the instantiation list
 * at the end must cover the records.
 */
#include "lsp/vlspservercapabilities.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void DocumentFilter::walk(W &w)
{
    field(w, "language", language);
    field(w, "scheme", scheme);
    field(w, "pattern", pattern);
}

template<class W> void TextDocumentSyncOptions::walk(W &w)
{
    field(w, "openClose", openClose);
    field(w, "change", change);
}

template<class W> void CompletionOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "triggerCharacters", triggerCharacters);
    field(w, "allCommitCharacters", allCommitCharacters);
    field(w, "resolveProvider", resolveProvider);
}

// The empty records derived from WorkDoneProgressOptions, such as HoverOptions, inherit this body.
// A member added to one of them would not be walked until that record has a walk() of its own.
template<class W> void WorkDoneProgressOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
}

template<class W> void SignatureHelpOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "triggerCharacters", triggerCharacters);
    field(w, "retriggerCharacters", retriggerCharacters);
}

template<class W> void DocumentSymbolOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "label", label);
}

template<class W> void CodeActionOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "codeActionKinds", codeActionKinds);
    field(w, "resolveProvider", resolveProvider);
}

template<class W> void CodeLensOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "resolveProvider", resolveProvider);
}

template<class W> void DocumentLinkOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "resolveProvider", resolveProvider);
}

// Unlike the neighbouring options, this record has no "workDoneProgress" member to walk.
template<class W> void DocumentOnTypeFormattingOptions::walk(W &w)
{
    field(w, "firstTriggerCharacter", firstTriggerCharacter);
    field(w, "moreTriggerCharacter", moreTriggerCharacter);
}

template<class W> void RenameOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "prepareProvider", prepareProvider);
}

template<class W> void ExecuteCommandOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "commands", commands);
}

template<class W> void SemanticTokensLegend::walk(W &w)
{
    field(w, "tokenTypes", tokenTypes);
    field(w, "tokenModifiers", tokenModifiers);
}

template<class W> void SemanticTokensOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    // The legend goes through field() as a record under its own key, so its two lists end up one
    // level deeper, inside "legend".
    field(w, "legend", legend);
    field(w, "range", range);
    field(w, "full", full);
}

// The walker meets the members in the order of these calls. Here "workDoneProgress" comes before
// "documentSelector"; the type-definition record below has them the other way round, so the bodies
// are not interchangeable copies.
template<class W> void DeclarationRegistrationOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "documentSelector", documentSelector);
    field(w, "id", id);
}

template<class W> void TypeDefinitionRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "id", id);
}

template<class W> void ImplementationRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "id", id);
}

// "id" stands before "workDoneProgress" here, unlike in the other registration records that have
// both.
template<class W> void DocumentColorRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "id", id);
    field(w, "workDoneProgress", workDoneProgress);
}

template<class W> void FoldingRangeRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "id", id);
}

template<class W> void SelectionRangeRegistrationOptions::walk(W &w)
{
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "documentSelector", documentSelector);
    field(w, "id", id);
}

template<class W> void LinkedEditingRangeRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "id", id);
}

template<class W> void CallHierarchyRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
    field(w, "id", id);
}

template<class W> void MonikerRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    field(w, "workDoneProgress", workDoneProgress);
}

template<class W> void SemanticTokensRegistrationOptions::walk(W &w)
{
    field(w, "documentSelector", documentSelector);
    // Runs the base part on the same walker, so "legend", "range" and "full" sit beside
    // "documentSelector" and not in a nested object. The qualification is needed: this walk()
    // hides the inherited one, and a plain walk(w) would call itself without end. Leaving the call
    // out would drop the base members.
    SemanticTokensOptions::walk(w);
    field(w, "id", id);
}

// A new capability needs a member in the header and a line here. If its variant also has a
// registration-options alternative, it needs a typedJsonVariantChoice() overload as well, since a
// plain options record could otherwise accept the object and lose the selector and id.
template<class W> void ServerCapabilities::walk(W &w)
{
    field(w, "textDocumentSync", textDocumentSync);
    field(w, "completionProvider", completionProvider);
    field(w, "hoverProvider", hoverProvider);
    field(w, "signatureHelpProvider", signatureHelpProvider);
    field(w, "declarationProvider", declarationProvider);
    field(w, "definitionProvider", definitionProvider);
    field(w, "typeDefinitionProvider", typeDefinitionProvider);
    field(w, "implementationProvider", implementationProvider);
    field(w, "referencesProvider", referencesProvider);
    field(w, "documentHighlightProvider", documentHighlightProvider);
    field(w, "documentSymbolProvider", documentSymbolProvider);
    field(w, "codeActionProvider", codeActionProvider);
    field(w, "codeLensProvider", codeLensProvider);
    field(w, "documentLinkProvider", documentLinkProvider);
    field(w, "colorProvider", colorProvider);
    field(w, "documentFormattingProvider", documentFormattingProvider);
    field(w, "documentRangeFormattingProvider", documentRangeFormattingProvider);
    field(w, "documentOnTypeFormattingProvider", documentOnTypeFormattingProvider);
    field(w, "renameProvider", renameProvider);
    field(w, "foldingRangeProvider", foldingRangeProvider);
    field(w, "executeCommandProvider", executeCommandProvider);
    field(w, "selectionRangeProvider", selectionRangeProvider);
    field(w, "linkedEditingRangeProvider", linkedEditingRangeProvider);
    field(w, "callHierarchyProvider", callHierarchyProvider);
    field(w, "semanticTokensProvider", semanticTokensProvider);
    field(w, "monikerProvider", monikerProvider);
    field(w, "workspaceSymbolProvider", workspaceSymbolProvider);
    // The last two capabilities are held as plain JSON, so no walk() of a typed record describes
    // what is inside them.
    field(w, "workspace", workspace);
    field(w, "experimental", experimental);
}

template<class W> void InitializeResult::walk(W &w)
{
    field(w, "capabilities", capabilities);
    field(w, "serverInfo", serverInfo);
}

template<class W> void WorkspaceFoldersServerCapabilities::walk(W &w)
{
    field(w, "supported", supported);
    field(w, "changeNotifications", changeNotifications);
}

template<class W> void Registration::walk(W &w)
{
    field(w, "id", id);
    field(w, "method", method);
    // The options are a JSON value at this point, so their type is not checked against "method"
    // here.
    field(w, "registerOptions", registerOptions);
}

template<class W> void RegistrationParams::walk(W &w)
{
    field(w, "registrations", registrations);
}

template<class W> void Unregistration::walk(W &w)
{
    field(w, "id", id);
    field(w, "method", method);
}

template<class W> void UnregistrationParams::walk(W &w)
{
    // The string is the key in the JSON, so correcting its spelling would break the exchange with
    // the other side.
    field(w, "unregisterations", unregisterations);
}

// There is nothing to walk, but the body must exist because the record is instantiated below like
// the others.
template<class W> void InitializedParams::walk(W &) {}

template<class W> void SetTraceParams::walk(W &w)
{
    field(w, "value", value);
}

template<class W> void LogTraceParams::walk(W &w)
{
    field(w, "message", message);
    field(w, "verbose", verbose);
}

namespace {

// A capability object that names a document selector or a registration id is
// the registration-options alternative `registration`.
int registrationChoice(const VJsonValue &current, int registration)
{
    // The object test comes first, so the keys are looked up only in an object. Either key is
    // enough: {"id": "r1"} returns registration, and {"workDoneProgress": true} does not. The test
    // is for undefined and not for null, since null is a regular value of "documentSelector".
    if (current.isObject() &&
        (!current["documentSelector"].isUndefined() || !current["id"].isUndefined()))
        return registration;
    // Reached for true and false as well as for plain options objects; -1 can never be a variant
    // index.
    return -1;
}

} // namespace

// The variant parameter has no name because its value is not read; its type alone selects the
// overload. As the variant's arguments include types of this namespace, argument-dependent lookup
// can find these functions from generic code elsewhere.
int typedJsonVariantChoice(const std::variant<TextDocumentSyncOptions, TextDocumentSyncKind> &,
                           const VJsonValue &current)
{
    // The condition groups as (isDouble or isString) ? 1 : -1. The number 2 gives 1, the index of
    // TextDocumentSyncKind; {"openClose": true} gives -1.
    return current.isDouble() || current.isString() ? 1 : -1;
}

int typedJsonVariantChoice(
    const std::variant<bool, DeclarationOptions, DeclarationRegistrationOptions> &,
    const VJsonValue &current)
{
    // 2 is the position of DeclarationRegistrationOptions after bool and DeclarationOptions. The
    // overloads below that pass 2 rely on the same order, so an alternative inserted before the
    // last one requires a new number.
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, TypeDefinitionOptions, TypeDefinitionRegistrationOptions> &,
    const VJsonValue &current)
{
    // {"workDoneProgress": true, "documentSelector": []} returns 2, because an empty selector is
    // still present.
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, ImplementationOptions, ImplementationRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, DocumentColorOptions, DocumentColorRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, FoldingRangeOptions, FoldingRangeRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, SelectionRangeOptions, SelectionRangeRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, LinkedEditingRangeOptions, LinkedEditingRangeRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

int typedJsonVariantChoice(
    const std::variant<bool, CallHierarchyOptions, CallHierarchyRegistrationOptions> &,
    const VJsonValue &current)
{
    return registrationChoice(current, 2);
}

// Does not use registrationChoice(), which would also react to "id": {"id": "m"} gives -1 here but
// would give 2 there, and the moniker record has no member to keep that id in.
int typedJsonVariantChoice(const std::variant<bool, MonikerOptions, MonikerRegistrationOptions> &,
                           const VJsonValue &current)
{
    // A moniker registration has no "id" of its own.
    return current.isObject() && !current["documentSelector"].isUndefined() ? 2 : -1;
}

int typedJsonVariantChoice(
    const std::variant<SemanticTokensOptions, SemanticTokensRegistrationOptions> &,
    const VJsonValue &current)
{
    // There is no bool alternative in front of this variant, so the registration record has index
    // 1 and not 2.
    return registrationChoice(current, 1);
}

// Records that only inherit walk(), such as HoverOptions, have no line here, because the function
// they use belongs to WorkDoneProgressOptions. A record with a walk() of its own needs one.
VLSP_INSTANTIATE_WALK(DocumentFilter)
VLSP_INSTANTIATE_WALK(TextDocumentSyncOptions)
VLSP_INSTANTIATE_WALK(CompletionOptions)
VLSP_INSTANTIATE_WALK(WorkDoneProgressOptions)
VLSP_INSTANTIATE_WALK(SignatureHelpOptions)
VLSP_INSTANTIATE_WALK(DocumentSymbolOptions)
VLSP_INSTANTIATE_WALK(CodeActionOptions)
VLSP_INSTANTIATE_WALK(CodeLensOptions)
VLSP_INSTANTIATE_WALK(DocumentLinkOptions)
VLSP_INSTANTIATE_WALK(DocumentOnTypeFormattingOptions)
VLSP_INSTANTIATE_WALK(RenameOptions)
VLSP_INSTANTIATE_WALK(ExecuteCommandOptions)
VLSP_INSTANTIATE_WALK(SemanticTokensLegend)
VLSP_INSTANTIATE_WALK(SemanticTokensOptions)
VLSP_INSTANTIATE_WALK(DeclarationRegistrationOptions)
VLSP_INSTANTIATE_WALK(TypeDefinitionRegistrationOptions)
VLSP_INSTANTIATE_WALK(ImplementationRegistrationOptions)
VLSP_INSTANTIATE_WALK(DocumentColorRegistrationOptions)
VLSP_INSTANTIATE_WALK(FoldingRangeRegistrationOptions)
VLSP_INSTANTIATE_WALK(SelectionRangeRegistrationOptions)
VLSP_INSTANTIATE_WALK(LinkedEditingRangeRegistrationOptions)
VLSP_INSTANTIATE_WALK(CallHierarchyRegistrationOptions)
VLSP_INSTANTIATE_WALK(MonikerRegistrationOptions)
VLSP_INSTANTIATE_WALK(SemanticTokensRegistrationOptions)
VLSP_INSTANTIATE_WALK(ServerCapabilities)
VLSP_INSTANTIATE_WALK(InitializeResult)
VLSP_INSTANTIATE_WALK(WorkspaceFoldersServerCapabilities)
VLSP_INSTANTIATE_WALK(Registration)
VLSP_INSTANTIATE_WALK(RegistrationParams)
VLSP_INSTANTIATE_WALK(Unregistration)
VLSP_INSTANTIATE_WALK(UnregistrationParams)
VLSP_INSTANTIATE_WALK(InitializedParams)
VLSP_INSTANTIATE_WALK(SetTraceParams)
VLSP_INSTANTIATE_WALK(LogTraceParams)

} // namespace VLspSpecification
