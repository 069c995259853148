#pragma once

// Completion ("textDocument/completion", "completionItem/resolve"), hover
// ("textDocument/hover") and signature help ("textDocument/signatureHelp").
// Results:
//   completion     std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t>
//   resolve        CompletionItem
//   hover          std::variant<Hover, std::nullptr_t>
//   signature help std::variant<SignatureHelp, std::nullptr_t>

#include "lsp/vlspbasic.h"
#include "lsp/vlspdiagnostics.h"

#include "vyr/core/vstring.h"

namespace VLspSpecification {

struct CompletionContext
{
    CompletionTriggerKind triggerKind = CompletionTriggerKind(0);
    std::optional<VByteArray> triggerCharacter;
    template<class W> void walk(W &w);
};

struct CompletionParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<ProgressToken> partialResultToken;
    std::optional<CompletionContext> context;
    template<class W> void walk(W &w);
};

// "kind" is a free JSON value (the completion engine puts the number of a
// CompletionItemKind there); "tags" holds CompletionItemTag numbers.
struct CompletionItem
{
    VByteArray label;
    std::optional<VJsonValue> kind;
    std::optional<VList<int>> tags;
    std::optional<VByteArray> detail;
    std::optional<std::variant<VByteArray, MarkupContent>> documentation;
    std::optional<bool> deprecated;
    std::optional<bool> preselect;
    std::optional<VByteArray> sortText;
    std::optional<VByteArray> filterText;
    std::optional<VByteArray> insertText;
    std::optional<InsertTextFormat> insertTextFormat;
    std::optional<InsertTextMode> insertTextMode;
    std::optional<std::variant<TextEdit, InsertReplaceEdit>> textEdit;
    std::optional<VList<TextEdit>> additionalTextEdits;
    std::optional<VList<VByteArray>> commitCharacters;
    std::optional<Command> command;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

struct CompletionList
{
    bool isIncomplete = false;
    VList<CompletionItem> items;
    template<class W> void walk(W &w);
};

struct HoverParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    template<class W> void walk(W &w);
};

// A code snippet with its language; unlike the other records, UTF-16 text.
struct StringAndLanguage
{
    VString language;
    VString value;
    template<class W> void walk(W &w);
};

// Plain text, or a snippet with its language (the text tried first).
using MarkedString = std::variant<VByteArray, StringAndLanguage>;

struct Hover
{
    std::variant<MarkupContent, MarkedString, VList<MarkedString>> contents;
    std::optional<Range> range;
    template<class W> void walk(W &w);
};

// "label" is the parameter's text, or its start and end offsets within the
// signature's label.
struct ParameterInformation
{
    std::variant<VByteArray, std::pair<int, int>> label;
    std::optional<std::variant<VByteArray, MarkupContent>> documentation;
    template<class W> void walk(W &w);
};

struct SignatureInformation
{
    VByteArray label;
    std::optional<std::variant<VByteArray, MarkupContent>> documentation;
    std::optional<VList<ParameterInformation>> parameters;
    std::optional<int> activeParameter;
    template<class W> void walk(W &w);
};

struct SignatureHelp
{
    VList<SignatureInformation> signatures;
    std::optional<int> activeSignature;
    std::optional<int> activeParameter;
    template<class W> void walk(W &w);
};

struct SignatureHelpContext
{
    SignatureHelpTriggerKind triggerKind = SignatureHelpTriggerKind(0);
    std::optional<VByteArray> triggerCharacter;
    bool isRetrigger = false;
    std::optional<SignatureHelp> activeSignatureHelp;
    template<class W> void walk(W &w);
};

struct SignatureHelpParams : TextDocumentPositionParams
{
    std::optional<ProgressToken> workDoneToken;
    std::optional<SignatureHelpContext> context;
    template<class W> void walk(W &w);
};

// A completion result given as an object is a CompletionList (not an empty
// list of items); null is null.
int typedJsonVariantChoice(
    const std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t> &,
    const VJsonValue &current);
// Hover contents given as an object with "language" and without "kind" are a
// marked string (a StringAndLanguage), not plain-text markup.
int typedJsonVariantChoice(const std::variant<MarkupContent, MarkedString, VList<MarkedString>> &,
                           const VJsonValue &current);

} // namespace VLspSpecification
