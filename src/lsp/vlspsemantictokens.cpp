/*
 * Maps the semantic-token records to their JSON keys and settles which record a delta answer
 * holds. Each walk() hands its members to the walker W one by one through field(), and
 * typedJsonVariantChoice() looks at the JSON value to pick the variant index.
 */
#include "lsp/vlspsemantictokens.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void SemanticTokensParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

template<class W> void SemanticTokensDeltaParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
    field(w, "previousResultId", previousResultId);
}

template<class W> void SemanticTokensRangeParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
    field(w, "range", range);
}

template<class W> void SemanticTokens::walk(W &w)
{
    field(w, "resultId", resultId);
    field(w, "data", data);
}

template<class W> void SemanticTokensEdit::walk(W &w)
{
    // start and deleteCount count integers of the earlier data, not tokens: at five integers per
    // token, replacing the second token is start 5 and deleteCount 5.
    field(w, "start", start);
    field(w, "deleteCount", deleteCount);
    field(w, "data", data);
}

template<class W> void SemanticTokensDelta::walk(W &w)
{
    field(w, "resultId", resultId);
    field(w, "edits", edits);
}

template<class W> void SemanticTokensPartialResult::walk(W &w)
{
    field(w, "data", data);
}

template<class W> void SemanticTokensDeltaPartialResult::walk(W &w)
{
    field(w, "edits", edits);
}

int typedJsonVariantChoice(
    const std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t> &,
    const VJsonValue &current)
{
    // Index 2 is std::nullptr_t in the variant of the first parameter; reordering the alternatives
    // means changing these numbers.
    if (current.isNull())
        return 2;
    // {"edits": []} gives 1, while an object that has both keys does not.
    if (current.isObject() && !current["edits"].isUndefined() && current["data"].isUndefined())
        return 1;
    // Not an index, so no alternative is named; {"data": [...]} ends here.
    return -1;
}

// The templates are defined in this file, so a new record needs its line here for other files to
// link.
VLSP_INSTANTIATE_WALK(SemanticTokensParams)
VLSP_INSTANTIATE_WALK(SemanticTokensDeltaParams)
VLSP_INSTANTIATE_WALK(SemanticTokensRangeParams)
VLSP_INSTANTIATE_WALK(SemanticTokens)
VLSP_INSTANTIATE_WALK(SemanticTokensEdit)
VLSP_INSTANTIATE_WALK(SemanticTokensDelta)
VLSP_INSTANTIATE_WALK(SemanticTokensPartialResult)
VLSP_INSTANTIATE_WALK(SemanticTokensDeltaPartialResult)

} // namespace VLspSpecification
