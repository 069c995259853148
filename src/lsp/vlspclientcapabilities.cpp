/*
 * Maps the client's side of the initialize handshake to and from JSON: the capability records for
 * single features, the records that group them, and the initialize parameters on top. Reading
 * starts at InitializeParams and descends through ClientCapabilities and
 * TextDocumentClientCapabilities into the feature records, each walk handing its members to field.
 * The same walks serve for writing. The process id is the one member treated differently in the
 * two directions: it is read leniently through processIdFrom and written as stored.
 */
#include "lsp/vlspclientcapabilities.h"

#include "lsp/vlspwalk_p.h"

#include <cmath>
#include <limits>

using VTypedJson::field;

namespace VLspSpecification {

namespace {

// The process id that `value` holds: a whole number of the int range; none
// for anything else.
std::variant<int, std::nullptr_t> processIdFrom(const std::optional<VJsonValue> &value)
{
    // A missing member, and a value that is not a number, such as the text "42", both give null.
    if (!value || !value->isDouble())
        return nullptr;
    const double number = value->toDouble();
    // The range is checked before the cast because converting a double outside the int range is
    // undefined behaviour. The finite check comes first, since an infinity equals its own
    // truncation and would pass the whole-number test. So 4242 is accepted, while 3.5 and
    // 2147483648 (one above the largest 32-bit int) give null.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return nullptr;
    // The cast is exact here: the number is whole and within range.
    return int(number);
}

} // namespace

// The smallest record, for a feature that announces nothing beyond dynamic registration. The
// feature records below repeat this key themselves instead of walking this record.
template<class W> void DynamicRegistrationCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
}

template<class W> void LinkSupportCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "linkSupport", linkSupport);
}

// Here didSave is walked under its own key like the other flags; the server's sync options are a
// separate matter and are not covered by this record.
template<class W> void TextDocumentSyncClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "willSave", willSave);
    field(w, "willSaveWaitUntil", willSaveWaitUntil);
    field(w, "didSave", didSave);
}

// The completionItem and completionItemKind members are handed to field whole; their inner keys
// are not named in this file.
template<class W> void CompletionClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "completionItem", completionItem);
    field(w, "completionItemKind", completionItemKind);
    field(w, "contextSupport", contextSupport);
}

template<class W> void HoverClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "contentFormat", contentFormat);
}

template<class W> void SignatureHelpClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "signatureInformation", signatureInformation);
    field(w, "contextSupport", contextSupport);
}

template<class W> void DocumentSymbolClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "symbolKind", symbolKind);
    field(w, "hierarchicalDocumentSymbolSupport", hierarchicalDocumentSymbolSupport);
    field(w, "tagSupport", tagSupport);
    field(w, "labelSupport", labelSupport);
}

// A key that has no line in a walk is neither stored on reading nor produced on writing, so a new
// code action capability needs a line here as well as a member.
template<class W> void CodeActionClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "codeActionLiteralSupport", codeActionLiteralSupport);
    field(w, "isPreferredSupport", isPreferredSupport);
    field(w, "disabledSupport", disabledSupport);
    field(w, "dataSupport", dataSupport);
    field(w, "resolveSupport", resolveSupport);
    field(w, "honorsChangeAnnotations", honorsChangeAnnotations);
}

template<class W> void DocumentLinkClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "tooltipSupport", tooltipSupport);
}

template<class W> void RenameClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "prepareSupport", prepareSupport);
    field(w, "prepareSupportDefaultBehavior", prepareSupportDefaultBehavior);
    field(w, "honorsChangeAnnotations", honorsChangeAnnotations);
}

// Unlike the other feature records here, this one has no dynamicRegistration key: diagnostics are
// pushed by the server as a notification, not requested by the client.
template<class W> void PublishDiagnosticsClientCapabilities::walk(W &w)
{
    field(w, "relatedInformation", relatedInformation);
    field(w, "tagSupport", tagSupport);
    field(w, "versionSupport", versionSupport);
    field(w, "codeDescriptionSupport", codeDescriptionSupport);
    field(w, "dataSupport", dataSupport);
}

template<class W> void FoldingRangeClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    field(w, "rangeLimit", rangeLimit);
    field(w, "lineFoldingOnly", lineFoldingOnly);
}

// A nested type with its own walk, because "requests" is an object of its own in the JSON. It
// needs its own instantiation below.
template<class W> void SemanticTokensClientCapabilities::Requests::walk(W &w)
{
    field(w, "range", range);
    field(w, "full", full);
}

template<class W> void SemanticTokensClientCapabilities::walk(W &w)
{
    field(w, "dynamicRegistration", dynamicRegistration);
    // Descends into the nested Requests record, so its range and full keys appear one level deeper
    // than the keys around this line.
    field(w, "requests", requests);
    field(w, "tokenTypes", tokenTypes);
    field(w, "tokenModifiers", tokenModifiers);
    field(w, "formats", formats);
    field(w, "overlappingTokenSupport", overlappingTokenSupport);
    field(w, "multilineTokenSupport", multilineTokenSupport);
}

// Groups the feature records by the part of the protocol they belong to. Several keys differ from
// the method names, for example "synchronization" and "colorProvider", so take a new key from the
// protocol and do not derive it from the method.
template<class W> void TextDocumentClientCapabilities::walk(W &w)
{
    field(w, "synchronization", synchronization);
    field(w, "completion", completion);
    field(w, "hover", hover);
    field(w, "signatureHelp", signatureHelp);
    field(w, "declaration", declaration);
    field(w, "definition", definition);
    field(w, "typeDefinition", typeDefinition);
    field(w, "implementation", implementation);
    field(w, "references", references);
    field(w, "documentHighlight", documentHighlight);
    field(w, "documentSymbol", documentSymbol);
    field(w, "codeAction", codeAction);
    field(w, "codeLens", codeLens);
    field(w, "documentLink", documentLink);
    field(w, "colorProvider", colorProvider);
    field(w, "formatting", formatting);
    field(w, "rangeFormatting", rangeFormatting);
    field(w, "onTypeFormatting", onTypeFormatting);
    field(w, "rename", rename);
    field(w, "publishDiagnostics", publishDiagnostics);
    field(w, "foldingRange", foldingRange);
    field(w, "selectionRange", selectionRange);
    field(w, "linkedEditingRange", linkedEditingRange);
    field(w, "callHierarchy", callHierarchy);
    field(w, "semanticTokens", semanticTokens);
    field(w, "moniker", moniker);
}

// The top of the capability tree; of its members, textDocument leads to the records walked above.
template<class W> void ClientCapabilities::walk(W &w)
{
    field(w, "workspace", workspace);
    field(w, "textDocument", textDocument);
    field(w, "window", window);
    field(w, "general", general);
    field(w, "experimental", experimental);
}

// Members are walked in the order written here, and that order matters on reading: a member that
// fails can keep the later ones from being read, which is why the process id gets its own branch.
template<class W> void InitializeParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    // The branch is chosen at compile time from the walker type, so each instantiation contains
    // only one of the two.
    if constexpr (W::isReading) {
        // Nothing here reads the process id: one of another shape (a text,
        // a number out of range) is read as none, without failing the read,
        // so that the members after it (the workspace folders) are read.
        std::optional<VJsonValue> id;
        // Taking the member as a raw JSON value accepts every shape, so no type mismatch can be
        // reported for it.
        field(w, "processId", id);
        // Assigned even when the key is missing, so an id left from earlier use of the record is
        // replaced by null.
        processId = processIdFrom(id);
    } else {
        // No filtering is needed on writing, since the member already has its typed form.
        field(w, "processId", processId);
    }
    field(w, "clientInfo", clientInfo);
    field(w, "locale", locale);
    field(w, "rootPath", rootPath);
    field(w, "rootUri", rootUri);
    field(w, "initializationOptions", initializationOptions);
    // Walks the whole capability tree, so an error deep inside a feature record surfaces while
    // this line runs.
    field(w, "capabilities", capabilities);
    field(w, "trace", trace);
    field(w, "workspaceFolders", workspaceFolders);
}

// Each record with a walk in this file has a line here, including the nested Requests under its
// qualified name. The helper processIdFrom needs none, being an ordinary function local to this
// file.
VLSP_INSTANTIATE_WALK(DynamicRegistrationCapabilities)
VLSP_INSTANTIATE_WALK(LinkSupportCapabilities)
VLSP_INSTANTIATE_WALK(TextDocumentSyncClientCapabilities)
VLSP_INSTANTIATE_WALK(CompletionClientCapabilities)
VLSP_INSTANTIATE_WALK(HoverClientCapabilities)
VLSP_INSTANTIATE_WALK(SignatureHelpClientCapabilities)
VLSP_INSTANTIATE_WALK(DocumentSymbolClientCapabilities)
VLSP_INSTANTIATE_WALK(CodeActionClientCapabilities)
VLSP_INSTANTIATE_WALK(DocumentLinkClientCapabilities)
VLSP_INSTANTIATE_WALK(RenameClientCapabilities)
VLSP_INSTANTIATE_WALK(PublishDiagnosticsClientCapabilities)
VLSP_INSTANTIATE_WALK(FoldingRangeClientCapabilities)
VLSP_INSTANTIATE_WALK(SemanticTokensClientCapabilities::Requests)
VLSP_INSTANTIATE_WALK(SemanticTokensClientCapabilities)
VLSP_INSTANTIATE_WALK(TextDocumentClientCapabilities)
VLSP_INSTANTIATE_WALK(ClientCapabilities)
VLSP_INSTANTIATE_WALK(InitializeParams)

} // namespace VLspSpecification
