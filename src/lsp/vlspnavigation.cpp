/*
 * Lists the JSON fields of the navigation and symbol requests and of their result records, one
 * walk() for both reading and writing. Requests made at a text position walk their base first and
 * then add their own fields at the same level; the two symbol requests have no position and list
 * everything themselves. The instantiations at the end make the templates usable from other source
 * files.
 */
#include "lsp/vlspnavigation.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void DeclarationParams::walk(W &w)
{
    // Puts the document and position beside the tokens in the same object. Without its own walk(),
    // this type would fall back to the inherited one, and the tokens would be left out.
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void DefinitionParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void TypeDefinitionParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void ImplementationParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void DocumentHighlightParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
}

template<class W> void ReferenceContext::walk(W &w)
{
    field(w, "includeDeclaration", includeDeclaration);
}

template<class W> void ReferenceParams::walk(W &w)
{
    TextDocumentPositionParams::walk(w);
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    // Unlike the tokens, the context is not optional; a default one holds includeDeclaration =
    // false.
    field(w, "context", context);
}

template<class W> void DocumentSymbolParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "textDocument", textDocument);
}

template<class W> void WorkspaceSymbolParams::walk(W &w)
{
    field(w, "workDoneToken", workDoneToken);
    field(w, "partialResultToken", partialResultToken);
    field(w, "query", query);
}

template<class W> void DocumentHighlight::walk(W &w)
{
    field(w, "range", range);
    field(w, "kind", kind);
}

template<class W> void SymbolInformation::walk(W &w)
{
    field(w, "name", name);
    field(w, "kind", kind);
    field(w, "tags", tags);
    field(w, "deprecated", deprecated);
    // A flat symbol carries a whole location, with its document; DocumentSymbol has only ranges,
    // as its document is that of the request.
    field(w, "location", location);
    field(w, "containerName", containerName);
}

template<class W> void DocumentSymbol::walk(W &w)
{
    field(w, "name", name);
    field(w, "detail", detail);
    field(w, "kind", kind);
    field(w, "tags", tags);
    field(w, "deprecated", deprecated);
    field(w, "range", range);
    // The protocol requires this range to lie inside `range`.
    field(w, "selectionRange", selectionRange);
    // The list holds this same type, so the walk descends the tree depth first and ends at symbols
    // without children.
    field(w, "children", children);
}

// Every record walked from another source file needs its line here, or linking fails.
VLSP_INSTANTIATE_WALK(DeclarationParams)
VLSP_INSTANTIATE_WALK(DefinitionParams)
VLSP_INSTANTIATE_WALK(TypeDefinitionParams)
VLSP_INSTANTIATE_WALK(ImplementationParams)
VLSP_INSTANTIATE_WALK(DocumentHighlightParams)
VLSP_INSTANTIATE_WALK(ReferenceContext)
VLSP_INSTANTIATE_WALK(ReferenceParams)
VLSP_INSTANTIATE_WALK(DocumentSymbolParams)
VLSP_INSTANTIATE_WALK(WorkspaceSymbolParams)
VLSP_INSTANTIATE_WALK(DocumentHighlight)
VLSP_INSTANTIATE_WALK(SymbolInformation)
VLSP_INSTANTIATE_WALK(DocumentSymbol)

} // namespace VLspSpecification
