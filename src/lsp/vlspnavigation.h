#pragma once

// Navigation and symbols: the parameters of "textDocument/declaration",
// "textDocument/definition", "textDocument/typeDefinition",
// "textDocument/implementation", "textDocument/references",
// "textDocument/documentHighlight", "textDocument/documentSymbol" and
// "workspace/symbol", and the records of their results:
//   definition-like   std::variant<Location, VList<Location>, VList<LocationLink>, std::nullptr_t>
//   references        std::variant<VList<Location>, std::nullptr_t>
//   highlights        std::variant<VList<DocumentHighlight>, std::nullptr_t>
//   document symbols  std::variant<VList<DocumentSymbol>, VList<SymbolInformation>, std::nullptr_t>
//   workspace symbols std::variant<VList<SymbolInformation>, std::nullptr_t>

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

struct DeclarationParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct DefinitionParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct TypeDefinitionParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct ImplementationParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct DocumentHighlightParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    template<class W> void walk(W &w);
};

struct ReferenceContext
{
    bool includeDeclaration = false;
    template<class W> void walk(W &w);
};

struct ReferenceParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    ReferenceContext context;
    template<class W> void walk(W &w);
};

// The tokens come first here, then the document.
struct DocumentSymbolParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

struct WorkspaceSymbolParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    VByteArray query;
    template<class W> void walk(W &w);
};

struct DocumentHighlight
{
    Range range;
    std::optional<DocumentHighlightKind> kind;
    template<class W> void walk(W &w);
};

// "tags" holds SymbolTag numbers, read from JSON numbers only.
struct SymbolInformation
{
    VByteArray name;
    SymbolKind kind = SymbolKind(0);
    std::optional<VList<int>> tags;
    std::optional<bool> deprecated;
    Location location;
    std::optional<VByteArray> containerName;
    template<class W> void walk(W &w);
};

// A symbol owns its children, to any depth; copies copy the whole tree.
struct DocumentSymbol
{
    VByteArray name;
    std::optional<VByteArray> detail;
    SymbolKind kind = SymbolKind(0);
    std::optional<VList<int>> tags;
    std::optional<bool> deprecated;
    Range range;
    Range selectionRange;
    std::optional<VList<DocumentSymbol>> children;
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
