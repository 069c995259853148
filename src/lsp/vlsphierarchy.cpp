/*
 * Lists the JSON fields of the folding, selection, call hierarchy and moniker records. Each walk()
 * serves both directions: the walker passed in decides whether a field is read or written, so one
 * list fixes the names for both. SelectionRange also manages an owned chain of parents, which it
 * copies, frees and walks with its own code.
 */
#include "lsp/vlsphierarchy.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void FoldingRangeParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

template<class W> void FoldingRange::walk(W &w)
{
    field(w, "startLine", startLine);
    field(w, "startCharacter", startCharacter);
    field(w, "endLine", endLine);
    field(w, "endCharacter", endCharacter);
    field(w, "kind", kind);
}

template<class W> void SelectionRangeParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
    field(w, "positions", positions);
}

// Copies and destroys the chain level by level, without recursion, so that a
// long chain cannot exhaust the stack.
SelectionRange::SelectionRange(const SelectionRange &other) : range(other.range)
{
    // `copy` is the last node built so far and `from` the source node to append next. For A with
    // parents B and C, the loop runs twice and leaves C's copy with a null parent.
    SelectionRange *copy = this;
    for (const SelectionRange *from = other.parent.get(); from; from = from->parent.get()) {
        copy->parent = std::make_unique<SelectionRange>();
        copy = copy->parent.get();
        copy->range = from->range;
    }
}

SelectionRange &SelectionRange::operator=(const SelectionRange &other)
{
    // The full copy is made before the old chain is released, so assigning a range from one of its
    // own ancestors works, and a failed allocation leaves this object unchanged.
    if (this != &other)
        *this = SelectionRange(other);
    return *this;
}

SelectionRange::~SelectionRange()
{
    // Each step detaches a node's parent before the node is deleted, so the nested destructor call
    // finds a null parent and returns at once.
    std::unique_ptr<SelectionRange> next = std::move(parent);
    while (next)
        next = std::move(next->parent);
}

template<class W> void SelectionRange::walk(W &w)
{
    field(w, "range", range);
    // The parent is handled by hand as an optional field; endField() is called only when
    // startField() has accepted it.
    if (!w.startField("parent"))
        return;
    if constexpr (W::isReading) {
        const VJsonValue &current = w.currentValue();
        if (current.isUndefined() || current.isNull()) {
            // Clears a parent left from earlier use of this object.
            parent.reset();
        } else {
            parent = std::make_unique<SelectionRange>();
            VTypedJson::doWalk(w, *parent);
        }
    } else {
        if (parent)
            VTypedJson::doWalk(w, *parent);
        else
            w.handleMissingOptional();
    }
    w.endField("parent");
}

template<class W> void CallHierarchyItem::walk(W &w)
{
    field(w, "name", name);
    field(w, "kind", kind);
    field(w, "tags", tags);
    field(w, "detail", detail);
    field(w, "uri", uri);
    field(w, "range", range);
    field(w, "selectionRange", selectionRange);
    // By the protocol, this value is kept between the prepare request and the later calls
    // requests, which send the item back.
    field(w, "data", data);
}

template<class W> void CallHierarchyPrepareParams::walk(W &w)
{
    // The qualified name is needed: this walk() hides the base's, and a plain call would recurse
    // into itself.
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
}

template<class W> void CallHierarchyIncomingCallsParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "item", item);
}

template<class W> void CallHierarchyIncomingCall::walk(W &w)
{
    field(w, "from", from);
    field(w, "fromRanges", fromRanges);
}

template<class W> void CallHierarchyOutgoingCallsParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "item", item);
}

template<class W> void CallHierarchyOutgoingCall::walk(W &w)
{
    field(w, "to", to);
    // These ranges lie in the caller, the item of the request, not in `to`.
    field(w, "fromRanges", fromRanges);
}

template<class W> void MonikerParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void Moniker::walk(W &w)
{
    field(w, "scheme", scheme);
    field(w, "identifier", identifier);
    field(w, "unique", unique);
    field(w, "kind", kind);
}

// The template bodies are visible only in this source file, so a record without a line here fails
// to link when walked elsewhere.
VLSP_INSTANTIATE_WALK(FoldingRangeParams)
VLSP_INSTANTIATE_WALK(FoldingRange)
VLSP_INSTANTIATE_WALK(SelectionRangeParams)
VLSP_INSTANTIATE_WALK(SelectionRange)
VLSP_INSTANTIATE_WALK(CallHierarchyItem)
VLSP_INSTANTIATE_WALK(CallHierarchyPrepareParams)
VLSP_INSTANTIATE_WALK(CallHierarchyIncomingCallsParams)
VLSP_INSTANTIATE_WALK(CallHierarchyIncomingCall)
VLSP_INSTANTIATE_WALK(CallHierarchyOutgoingCallsParams)
VLSP_INSTANTIATE_WALK(CallHierarchyOutgoingCall)
VLSP_INSTANTIATE_WALK(MonikerParams)
VLSP_INSTANTIATE_WALK(Moniker)

} // namespace VLspSpecification
