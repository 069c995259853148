/*
 * Ties the records for code lenses, document links, colors, formatting, renaming and linked
 * editing to their JSON keys. Each walk hands its own members to field(); the position-based
 * requests first let TextDocumentPositionParams walk its part on the same walker, so inherited and
 * own keys share one object. The key string decides the JSON, so renaming a member leaves the
 * protocol unchanged as long as its string stays.
 */
#include "lsp/vlspediting.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

// DocumentLinkParams and DocumentColorParams list the same three keys separately, so a change made
// here does not reach them.
template<class W> void CodeLensParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

template<class W> void CodeLens::walk(W &w)
{
    field(w, "range", range);
    field(w, "command", command);
    field(w, "data", data);
}

template<class W> void DocumentLinkParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

template<class W> void DocumentLink::walk(W &w)
{
    field(w, "range", range);
    field(w, "target", target);
    field(w, "tooltip", tooltip);
    field(w, "data", data);
}

template<class W> void DocumentColorParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

// The components are handed on as they are, with no scaling or clamping in this walk.
template<class W> void Color::walk(W &w)
{
    field(w, "red", red);
    field(w, "green", green);
    field(w, "blue", blue);
    field(w, "alpha", alpha);
}

template<class W> void ColorInformation::walk(W &w)
{
    field(w, "range", range);
    field(w, "color", color);
}

template<class W> void ColorPresentationParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
    // Color comes before range, the reverse of ColorInformation; the order of keys carries no
    // meaning in a JSON object.
    field(w, "color", color);
    field(w, "range", range);
}

template<class W> void ColorPresentation::walk(W &w)
{
    field(w, "label", label);
    field(w, "textEdit", textEdit);
    field(w, "additionalTextEdits", additionalTextEdits);
}

// Only the options named here are walked; a key outside this list has no member to land in.
template<class W> void FormattingOptions::walk(W &w)
{
    field(w, "tabSize", tabSize);
    field(w, "insertSpaces", insertSpaces);
    field(w, "trimTrailingWhitespace", trimTrailingWhitespace);
    field(w, "insertFinalNewline", insertFinalNewline);
    field(w, "trimFinalNewlines", trimFinalNewlines);
}

template<class W> void DocumentFormattingParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "textDocument", textDocument);
    field(w, "options", options);
}

template<class W> void DocumentRangeFormattingParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "textDocument", textDocument);
    field(w, "range", range);
    field(w, "options", options);
}

// Unlike the two formatting requests above, this one walks no "workDoneToken"; the document comes
// in through the base call.
template<class W> void DocumentOnTypeFormattingParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "ch", ch);
    field(w, "options", options);
}

template<class W> void RenameParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "newName", newName);
}

// Adds no key of its own. A member added to this record later needs a field() line here, or it
// stays out of the JSON.
template<class W> void PrepareRenameParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
}

// Shares no key with DefaultBehaviorStruct: {"range": ..., "placeholder": "x"} fits this record
// and {"defaultBehavior": true} the other, so the keys tell them apart. The key is all lower case,
// unlike the type's name.
template<class W> void RangePlaceHolder::walk(W &w)
{
    field(w, "range", range);
    field(w, "placeholder", placeholder);
}

template<class W> void DefaultBehaviorStruct::walk(W &w)
{
    field(w, "defaultBehavior", defaultBehavior);
}

template<class W> void LinkedEditingRangeParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
}

template<class W> void LinkedEditingRanges::walk(W &w)
{
    field(w, "ranges", ranges);
    field(w, "wordPattern", wordPattern);
}

// The walk templates are defined only in this file, so each record above is listed for use from
// other files.
VLSP_INSTANTIATE_WALK(CodeLensParams)
VLSP_INSTANTIATE_WALK(CodeLens)
VLSP_INSTANTIATE_WALK(DocumentLinkParams)
VLSP_INSTANTIATE_WALK(DocumentLink)
VLSP_INSTANTIATE_WALK(DocumentColorParams)
VLSP_INSTANTIATE_WALK(Color)
VLSP_INSTANTIATE_WALK(ColorInformation)
VLSP_INSTANTIATE_WALK(ColorPresentationParams)
VLSP_INSTANTIATE_WALK(ColorPresentation)
VLSP_INSTANTIATE_WALK(FormattingOptions)
VLSP_INSTANTIATE_WALK(DocumentFormattingParams)
VLSP_INSTANTIATE_WALK(DocumentRangeFormattingParams)
VLSP_INSTANTIATE_WALK(DocumentOnTypeFormattingParams)
VLSP_INSTANTIATE_WALK(RenameParams)
VLSP_INSTANTIATE_WALK(PrepareRenameParams)
VLSP_INSTANTIATE_WALK(RangePlaceHolder)
VLSP_INSTANTIATE_WALK(DefaultBehaviorStruct)
VLSP_INSTANTIATE_WALK(LinkedEditingRangeParams)
VLSP_INSTANTIATE_WALK(LinkedEditingRanges)

} // namespace VLspSpecification
