#pragma once

// Folding ranges, selection ranges, the call hierarchy and monikers. Results:
//   folding range      std::variant<VList<FoldingRange>, std::nullptr_t>
//   selection range    std::variant<VList<SelectionRange>, std::nullptr_t>
//   prepare hierarchy  std::variant<VList<CallHierarchyItem>, std::nullptr_t>
//   incoming calls     std::variant<VList<CallHierarchyIncomingCall>, std::nullptr_t>
//   outgoing calls     std::variant<VList<CallHierarchyOutgoingCall>, std::nullptr_t>
//   moniker            std::variant<VList<Moniker>, std::nullptr_t>

#include "lsp/vlspbasic.h"

#include <memory>

namespace VLspSpecification {

struct FoldingRangeParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

// "kind" is free text ("comment", "imports", "region" by the protocol).
struct FoldingRange
{
    int startLine = 0;
    std::optional<int> startCharacter;
    int endLine = 0;
    std::optional<int> endCharacter;
    std::optional<VByteArray> kind;
    template<class W> void walk(W &w);
};

struct SelectionRangeParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    VList<Position> positions;
    template<class W> void walk(W &w);
};

// A range and the enclosing ranges up its chain. Each range owns its parent;
// a copy copies the whole chain and shares nothing with its source.
struct SelectionRange
{
    Range range;
    std::unique_ptr<SelectionRange> parent;

    SelectionRange() = default;
    SelectionRange(const SelectionRange &other);
    SelectionRange &operator=(const SelectionRange &other);
    SelectionRange(SelectionRange &&) noexcept = default;
    SelectionRange &operator=(SelectionRange &&) noexcept = default;
    ~SelectionRange();

    template<class W> void walk(W &w);
};

// "kind" is a SymbolKind; "tags" holds SymbolTag numbers.
struct CallHierarchyItem
{
    VByteArray name;
    SymbolKind kind = SymbolKind(0);
    std::optional<VList<int>> tags;
    std::optional<VByteArray> detail;
    VByteArray uri;
    Range range;
    Range selectionRange;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

struct CallHierarchyPrepareParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    template<class W> void walk(W &w);
};

struct CallHierarchyIncomingCallsParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    CallHierarchyItem item;
    template<class W> void walk(W &w);
};

struct CallHierarchyIncomingCall
{
    CallHierarchyItem from;
    VList<Range> fromRanges;
    template<class W> void walk(W &w);
};

struct CallHierarchyOutgoingCallsParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    CallHierarchyItem item;
    template<class W> void walk(W &w);
};

struct CallHierarchyOutgoingCall
{
    CallHierarchyItem to;
    VList<Range> fromRanges;
    template<class W> void walk(W &w);
};

struct MonikerParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct Moniker
{
    VByteArray scheme;
    VByteArray identifier;
    UniquenessLevel unique = UniquenessLevel::Document;
    std::optional<MonikerKind> kind;
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
