/*
 * Models what a client sends with "initialize" as value records nested from InitializeParams
 * through ClientCapabilities and TextDocumentClientCapabilities down to the records for single
 * features. Each record declares or inherits a walk template taking a walker W, so one member list
 * can serve both reading and writing. The bodies are not in this header, so a call to walk needs
 * an instantiation for its W at link time. Members are held by value, so a record has to be
 * defined above the one containing it. Most members are optional, which keeps an absent key apart
 * from false or 0.
 */
#pragma once

// The parameters of "initialize": InitializeParams with the client's
// capabilities. Sub-trees the system does not look into are carried as JSON
// objects or values, unchanged.

#include "lsp/vlspbasic.h"
#include "lsp/vlspworkspace.h"

namespace VLspSpecification {

// The capability records whose only member is the dynamic-registration flag.
struct DynamicRegistrationCapabilities
{
    // Three states: empty, false and true. An optional holding false still counts as true in a
    // condition, so "if (dynamicRegistration)" asks whether the flag is present, while
    // value_or(false) asks whether it is on.
    std::optional<bool> dynamicRegistration;
    // The records derived below inherit this walk, which sees only the flag above. A member added
    // to one of them would compile but stay out of the JSON until that record gets its own walk.
    template<class W> void walk(W &w);
};
struct ReferenceClientCapabilities : DynamicRegistrationCapabilities
{};
struct DocumentHighlightClientCapabilities : DynamicRegistrationCapabilities
{};
struct CodeLensClientCapabilities : DynamicRegistrationCapabilities
{};
struct DocumentColorClientCapabilities : DynamicRegistrationCapabilities
{};
struct DocumentFormattingClientCapabilities : DynamicRegistrationCapabilities
{};
struct DocumentRangeFormattingClientCapabilities : DynamicRegistrationCapabilities
{};
struct DocumentOnTypeFormattingClientCapabilities : DynamicRegistrationCapabilities
{};
struct SelectionRangeClientCapabilities : DynamicRegistrationCapabilities
{};
struct LinkedEditingRangeClientCapabilities : DynamicRegistrationCapabilities
{};
struct CallHierarchyClientCapabilities : DynamicRegistrationCapabilities
{};
struct MonikerClientCapabilities : DynamicRegistrationCapabilities
{};

// The capability records of the location requests.
struct LinkSupportCapabilities
{
    // Repeated instead of inherited: these records do not derive from
    // DynamicRegistrationCapabilities, so code written against that base does not accept them.
    std::optional<bool> dynamicRegistration;
    std::optional<bool> linkSupport;
    template<class W> void walk(W &w);
};
struct DeclarationClientCapabilities : LinkSupportCapabilities
{};
struct DefinitionClientCapabilities : LinkSupportCapabilities
{};
struct TypeDefinitionClientCapabilities : LinkSupportCapabilities
{};
struct ImplementationClientCapabilities : LinkSupportCapabilities
{};

struct TextDocumentSyncClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<bool> willSave;
    std::optional<bool> willSaveWaitUntil;
    std::optional<bool> didSave;
    template<class W> void walk(W &w);
};

struct CompletionClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<VJsonObject> completionItem;
    std::optional<VJsonObject> completionItemKind;
    std::optional<bool> contextSupport;
    template<class W> void walk(W &w);
};

// "contentFormat" is written as the protocol's strings.
struct HoverClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    // An empty optional means no formats were named, but an engaged one can still hold an empty
    // list, so both need checking before the first entry is taken.
    std::optional<VList<MarkupKind>> contentFormat;
    template<class W> void walk(W &w);
};

struct SignatureHelpClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<VJsonObject> signatureInformation;
    std::optional<bool> contextSupport;
    template<class W> void walk(W &w);
};

struct DocumentSymbolClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<VJsonObject> symbolKind;
    std::optional<bool> hierarchicalDocumentSymbolSupport;
    std::optional<VJsonObject> tagSupport;
    std::optional<bool> labelSupport;
    template<class W> void walk(W &w);
};

struct CodeActionClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<VJsonObject> codeActionLiteralSupport;
    std::optional<bool> isPreferredSupport;
    std::optional<bool> disabledSupport;
    std::optional<bool> dataSupport;
    std::optional<VJsonObject> resolveSupport;
    std::optional<bool> honorsChangeAnnotations;
    template<class W> void walk(W &w);
};

struct DocumentLinkClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<bool> tooltipSupport;
    template<class W> void walk(W &w);
};

// "prepareSupportDefaultBehavior" is stored as the JSON value received.
struct RenameClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    std::optional<bool> prepareSupport;
    std::optional<VJsonValue> prepareSupportDefaultBehavior;
    std::optional<bool> honorsChangeAnnotations;
    template<class W> void walk(W &w);
};

// No dynamic registration here.
struct PublishDiagnosticsClientCapabilities
{
    std::optional<bool> relatedInformation;
    std::optional<VJsonObject> tagSupport;
    std::optional<bool> versionSupport;
    std::optional<bool> codeDescriptionSupport;
    std::optional<bool> dataSupport;
    template<class W> void walk(W &w);
};

struct FoldingRangeClientCapabilities
{
    std::optional<bool> dynamicRegistration;
    // Empty means that no limit was given, which differs from a limit of 0; value_or(0) would
    // merge the two.
    std::optional<int> rangeLimit;
    std::optional<bool> lineFoldingOnly;
    template<class W> void walk(W &w);
};

// "requests", "tokenTypes", "tokenModifiers" and "formats" are always
// written, empty or not.
struct SemanticTokensClientCapabilities
{
    struct Requests
    {
        // Two checks are needed before use: that the optional is engaged, then which alternative
        // it holds. With "full": false the optional is engaged and holds the bool, so presence
        // alone does not mean support.
        std::optional<std::variant<bool, VJsonObject>> range;
        std::optional<std::variant<bool, VJsonObject>> full;
        template<class W> void walk(W &w);
    };

    std::optional<bool> dynamicRegistration;
    Requests requests;
    // A plain list has no separate state for an absent key, unlike the optional members.
    VList<VByteArray> tokenTypes;
    VList<VByteArray> tokenModifiers;
    VList<VByteArray> formats;
    std::optional<bool> overlappingTokenSupport;
    std::optional<bool> multilineTokenSupport;
    template<class W> void walk(W &w);
};

struct TextDocumentClientCapabilities
{
    // Reading a flag takes two levels. For completion->contextSupport, completion must be engaged
    // before "->" is used, since dereferencing an empty optional is undefined behaviour; then
    // contextSupport must itself be engaged and true.
    std::optional<TextDocumentSyncClientCapabilities> synchronization;
    std::optional<CompletionClientCapabilities> completion;
    std::optional<HoverClientCapabilities> hover;
    std::optional<SignatureHelpClientCapabilities> signatureHelp;
    std::optional<DeclarationClientCapabilities> declaration;
    std::optional<DefinitionClientCapabilities> definition;
    std::optional<TypeDefinitionClientCapabilities> typeDefinition;
    std::optional<ImplementationClientCapabilities> implementation;
    std::optional<ReferenceClientCapabilities> references;
    std::optional<DocumentHighlightClientCapabilities> documentHighlight;
    std::optional<DocumentSymbolClientCapabilities> documentSymbol;
    std::optional<CodeActionClientCapabilities> codeAction;
    std::optional<CodeLensClientCapabilities> codeLens;
    std::optional<DocumentLinkClientCapabilities> documentLink;
    std::optional<DocumentColorClientCapabilities> colorProvider;
    std::optional<DocumentFormattingClientCapabilities> formatting;
    std::optional<DocumentRangeFormattingClientCapabilities> rangeFormatting;
    std::optional<DocumentOnTypeFormattingClientCapabilities> onTypeFormatting;
    std::optional<RenameClientCapabilities> rename;
    std::optional<PublishDiagnosticsClientCapabilities> publishDiagnostics;
    std::optional<FoldingRangeClientCapabilities> foldingRange;
    std::optional<SelectionRangeClientCapabilities> selectionRange;
    std::optional<LinkedEditingRangeClientCapabilities> linkedEditingRange;
    std::optional<CallHierarchyClientCapabilities> callHierarchy;
    std::optional<SemanticTokensClientCapabilities> semanticTokens;
    std::optional<MonikerClientCapabilities> moniker;
    template<class W> void walk(W &w);
};

struct ClientCapabilities
{
    std::optional<VJsonObject> workspace;
    // The one branch that is broken down into typed records; its siblings stay raw JSON, so code
    // using those has to check keys and value kinds itself.
    std::optional<TextDocumentClientCapabilities> textDocument;
    std::optional<VJsonObject> window;
    std::optional<VJsonObject> general;
    std::optional<VJsonValue> experimental;
    template<class W> void walk(W &w);
};

// A default value writes "processId", "rootPath", "rootUri" and
// "workspaceFolders" as null and "capabilities" as an empty object. Reading a
// missing or null "rootPath" or "workspaceFolders" leaves it empty; a
// "processId" that is no whole number of the int range reads as null, and
// never fails the read.
struct InitializeParams
{
    std::optional<ProgressToken> workDoneToken;
    // The initializer matters: without one a variant starts with its first alternative, here the
    // int 0, and a default record would then name process 0 instead of null.
    std::variant<int, std::nullptr_t> processId = nullptr;
    std::optional<VJsonObject> clientInfo;
    std::optional<VByteArray> locale;
    // Engaged and holding null, which is not an empty optional. Code using the path tests the
    // optional first and the alternative second, since std::get on the wrong alternative throws.
    std::optional<std::variant<VByteArray, std::nullptr_t>> rootPath =
        std::variant<VByteArray, std::nullptr_t>(nullptr);
    // There is no optional layer here, so null is what stands for "no root"; without the
    // initializer the variant would start with a default VByteArray instead.
    std::variant<VByteArray, std::nullptr_t> rootUri = nullptr;
    std::optional<VJsonValue> initializationOptions;
    ClientCapabilities capabilities;
    std::optional<TraceValue> trace;
    // The type tells an absent key, null and an empty list apart; the initializer selects null.
    std::optional<std::variant<VList<WorkspaceFolder>, std::nullptr_t>> workspaceFolders =
        std::variant<VList<WorkspaceFolder>, std::nullptr_t>(nullptr);
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
