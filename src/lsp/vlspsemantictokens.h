#pragma once

// The semantic-token requests "textDocument/semanticTokens/full",
// "textDocument/semanticTokens/full/delta" and
// "textDocument/semanticTokens/range". Results:
//   full, range  std::variant<SemanticTokens, std::nullptr_t>
//   delta        std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t>
// The integers of "data" (five per token) belong to the highlighting modules.

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

struct SemanticTokensParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

struct SemanticTokensDeltaParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    VByteArray previousResultId;
    template<class W> void walk(W &w);
};

struct SemanticTokensRangeParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    Range range;
    template<class W> void walk(W &w);
};

struct SemanticTokens
{
    std::optional<VByteArray> resultId;
    VList<int> data;
    template<class W> void walk(W &w);
};

struct SemanticTokensEdit
{
    int start = 0;
    int deleteCount = 0;
    std::optional<VList<int>> data;
    template<class W> void walk(W &w);
    friend bool operator==(const SemanticTokensEdit &, const SemanticTokensEdit &) = default;
};

struct SemanticTokensDelta
{
    std::optional<VByteArray> resultId;
    VList<SemanticTokensEdit> edits;
    template<class W> void walk(W &w);
};

// The partial-result types of the semantic-token answers; never sent.
struct SemanticTokensPartialResult
{
    VList<int> data;
    template<class W> void walk(W &w);
};

struct SemanticTokensDeltaPartialResult
{
    VList<SemanticTokensEdit> edits;
    template<class W> void walk(W &w);
};

// A delta result given as an object with "edits" and without "data" is a
// SemanticTokensDelta (not full tokens with empty data); null is null.
int typedJsonVariantChoice(
    const std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t> &,
    const VJsonValue &current);

} // namespace VLspSpecification
