#pragma once

// Code lenses, document links, colours, formatting, rename, prepare-rename and
// linked editing. Results:
//   code lens         std::variant<VList<CodeLens>, std::nullptr_t>
//   document link     std::variant<VList<DocumentLink>, std::nullptr_t>
//   document colour   VList<ColorInformation>
//   colour presentation VList<ColorPresentation>
//   formatting        std::variant<VList<TextEdit>, std::nullptr_t>
//   rename            std::variant<WorkspaceEdit, std::nullptr_t>
//   prepare rename    std::variant<Range, RangePlaceHolder, DefaultBehaviorStruct, std::nullptr_t>
//   linked editing    std::variant<LinkedEditingRanges, std::nullptr_t>

#include "lsp/vlspbasic.h"
#include "lsp/vlspdiagnostics.h"

namespace VLspSpecification {

struct CodeLensParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

struct CodeLens
{
    Range range;
    std::optional<Command> command;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

struct DocumentLinkParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

// "target" is a document URI, kept as text.
struct DocumentLink
{
    Range range;
    std::optional<VByteArray> target;
    std::optional<VByteArray> tooltip;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

struct DocumentColorParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

// Components in the range 0 to 1, so held as decimals: a component such as
// 0.5 is kept, not dropped.
struct Color
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    template<class W> void walk(W &w);
};

struct ColorInformation
{
    Range range;
    Color color;
    template<class W> void walk(W &w);
};

struct ColorPresentationParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    TextDocumentIdentifier textDocument;
    Color color;
    Range range;
    template<class W> void walk(W &w);
};

struct ColorPresentation
{
    VByteArray label;
    std::optional<TextEdit> textEdit;
    std::optional<VList<TextEdit>> additionalTextEdits;
    template<class W> void walk(W &w);
};

// Further formatting properties of a client have their place in
// `extraFields`, which is not in the field list: neither written nor read.
struct FormattingOptions
{
    int tabSize = 0;
    bool insertSpaces = false;
    std::optional<bool> trimTrailingWhitespace;
    std::optional<bool> insertFinalNewline;
    std::optional<bool> trimFinalNewlines;
    VJsonObject extraFields;
    template<class W> void walk(W &w);
};

struct DocumentFormattingParams
{
    std::optional<ProgressToken> workDoneToken;
    TextDocumentIdentifier textDocument;
    FormattingOptions options;
    template<class W> void walk(W &w);
};

struct DocumentRangeFormattingParams
{
    std::optional<ProgressToken> workDoneToken;
    TextDocumentIdentifier textDocument;
    Range range;
    FormattingOptions options;
    template<class W> void walk(W &w);
};

// "ch" is the typed character.
struct DocumentOnTypeFormattingParams : TextDocumentPositionParams
{
    VByteArray ch;
    FormattingOptions options;
    template<class W> void walk(W &w);
};

struct RenameParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    VByteArray newName;
    template<class W> void walk(W &w);
};

struct PrepareRenameParams : TextDocumentPositionParams
{
    template<class W> void walk(W &w);
};

// The prepare-rename result as a range with the text to offer for editing.
struct RangePlaceHolder
{
    Range range;
    VByteArray placeholder;
    template<class W> void walk(W &w);
};

// The prepare-rename result that asks the client for its default behaviour.
struct DefaultBehaviorStruct
{
    bool defaultBehavior = false;
    template<class W> void walk(W &w);
};

struct LinkedEditingRangeParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    template<class W> void walk(W &w);
};

struct LinkedEditingRanges
{
    VList<Range> ranges;
    std::optional<VByteArray> wordPattern;
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
