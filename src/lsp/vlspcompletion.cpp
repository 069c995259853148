/*
 * Pairs each member of the completion, hover and signature help records with its JSON key. A walk
 * passes its members one by one to field() together with the walker, so the same list works for
 * each walker type it is instantiated with. The two typedJsonVariantChoice overloads pick a
 * variant alternative from the shape of the JSON value.
 */
#include "lsp/vlspcompletion.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void CompletionContext::walk(W &w)
{
    field(w, "triggerKind", triggerKind);
    field(w, "triggerCharacter", triggerCharacter);
}

template<class W> void CompletionParams::walk(W &w)
{
    // This walk hides the inherited one, so the base is called by its qualified name; without the
    // call the base's members would be left out. Passing the same walker puts them on the same
    // level as the keys below.
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "context", context);
}

template<class W> void CompletionItem::walk(W &w)
{
    field(w, "label", label);
    field(w, "kind", kind);
    field(w, "tags", tags);
    field(w, "detail", detail);
    field(w, "documentation", documentation);
    field(w, "deprecated", deprecated);
    field(w, "preselect", preselect);
    field(w, "sortText", sortText);
    field(w, "filterText", filterText);
    field(w, "insertText", insertText);
    field(w, "insertTextFormat", insertTextFormat);
    field(w, "insertTextMode", insertTextMode);
    field(w, "textEdit", textEdit);
    field(w, "additionalTextEdits", additionalTextEdits);
    field(w, "commitCharacters", commitCharacters);
    field(w, "command", command);
    field(w, "data", data);
}

template<class W> void CompletionList::walk(W &w)
{
    field(w, "isIncomplete", isIncomplete);
    field(w, "items", items);
}

template<class W> void HoverParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
}

template<class W> void StringAndLanguage::walk(W &w)
{
    field(w, "language", language);
    field(w, "value", value);
}

template<class W> void Hover::walk(W &w)
{
    field(w, "contents", contents);
    field(w, "range", range);
}

template<class W> void ParameterInformation::walk(W &w)
{
    field(w, "label", label);
    field(w, "documentation", documentation);
}

template<class W> void SignatureInformation::walk(W &w)
{
    field(w, "label", label);
    field(w, "documentation", documentation);
    field(w, "parameters", parameters);
    field(w, "activeParameter", activeParameter);
}

// "activeParameter" exists here and in SignatureInformation; the two are walked independently and
// nothing here reconciles them.
template<class W> void SignatureHelp::walk(W &w)
{
    field(w, "signatures", signatures);
    field(w, "activeSignature", activeSignature);
    field(w, "activeParameter", activeParameter);
}

template<class W> void SignatureHelpContext::walk(W &w)
{
    field(w, "triggerKind", triggerKind);
    field(w, "triggerCharacter", triggerCharacter);
    field(w, "isRetrigger", isRetrigger);
    field(w, "activeSignatureHelp", activeSignatureHelp);
}

template<class W> void SignatureHelpParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "context", context);
}

// The first parameter serves only to select the overload by type. The results are indexes into
// that variant, so reordering its alternatives means changing them too. An object gives 1 and null
// gives 2; an array meets neither test and gives -1, which names no alternative.
int typedJsonVariantChoice(
    const std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t> &,
    const VJsonValue &current)
{
    if (current.isObject())
        return 1;
    return current.isNull() ? 2 : -1;
}

int typedJsonVariantChoice(const std::variant<MarkupContent, MarkedString, VList<MarkedString>> &,
                           const VJsonValue &current)
{
    // An object such as {"language": "cpp", "value": "int x"} gives 1, the MarkedString. With a
    // "kind" key added, or for a text or an array, the result is -1. The test is for the keys'
    // presence, not their contents.
    if (current.isObject() && !current["language"].isUndefined() && current["kind"].isUndefined())
        return 1;
    return -1;
}

// The bodies above are visible only in this file, so a new record needs its own line here for
// other files to link against its walk.
VLSP_INSTANTIATE_WALK(CompletionContext)
VLSP_INSTANTIATE_WALK(CompletionParams)
VLSP_INSTANTIATE_WALK(CompletionItem)
VLSP_INSTANTIATE_WALK(CompletionList)
VLSP_INSTANTIATE_WALK(HoverParams)
VLSP_INSTANTIATE_WALK(StringAndLanguage)
VLSP_INSTANTIATE_WALK(Hover)
VLSP_INSTANTIATE_WALK(ParameterInformation)
VLSP_INSTANTIATE_WALK(SignatureInformation)
VLSP_INSTANTIATE_WALK(SignatureHelp)
VLSP_INSTANTIATE_WALK(SignatureHelpContext)
VLSP_INSTANTIATE_WALK(SignatureHelpParams)

} // namespace VLspSpecification
