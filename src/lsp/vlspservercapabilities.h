/*
 * Holds plain data records that a server fills in, or that are filled from JSON, with no behaviour
 * beyond walk(). A std::optional member keeps "not given" apart from false or an empty list, while
 * a member without it always has a value. InitializeResult contains ServerCapabilities, which in
 * turn contains the options records, many of them inside a variant with bool for the short form of
 * a capability. The order of alternatives in those variants is tied to the indexes returned by the
 * typedJsonVariantChoice() overloads declared at the end, so the two must change together.
 */
#pragma once

// What a server answers to "initialize" (InitializeResult with its
// ServerCapabilities, and every options and registration-options record a
// capability may hold), the records of dynamic registration
// ("client/registerCapability", "client/unregisterCapability") and the
// parameters of "initialized", "$/setTrace" and "$/logTrace".
//
// Reading a capability whose options record would accept a registration-options
// object keeps the registration members: an object with "documentSelector" or
// "id" reads as the registration-options record, and "textDocumentSync" given
// as a number or a text reads as a TextDocumentSyncKind.

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

// Each property can be left out by itself, so a filter may name just a language, or a scheme
// together with a pattern.
struct DocumentFilter
{
    std::optional<VByteArray> language;
    std::optional<VByteArray> scheme;
    std::optional<VByteArray> pattern;
    template<class W> void walk(W &w);
};

// "documentSelector" of the registration options: always written; null until
// set.
using DocumentSelector = std::variant<VList<DocumentFilter>, std::nullptr_t>;

struct TextDocumentSyncOptions
{
    // Three states are possible: unset, false and true. Testing the optional alone tells whether a
    // value is there, not whether it is true.
    std::optional<bool> openClose;
    std::optional<TextDocumentSyncKind> change;
    template<class W> void walk(W &w);
};

struct CompletionOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<VList<VByteArray>> triggerCharacters;
    std::optional<VList<VByteArray>> allCommitCharacters;
    std::optional<bool> resolveProvider;
    template<class W> void walk(W &w);
};

// The options records that hold nothing but the work-done progress flag.
struct WorkDoneProgressOptions
{
    std::optional<bool> workDoneProgress;
    template<class W> void walk(W &w);
};
// These empty structs are types of their own and not aliases, so variant<bool, HoverOptions> and
// variant<bool, DefinitionOptions> are different types and an overload can tell them apart. They
// inherit both the flag and walk().
struct HoverOptions : WorkDoneProgressOptions
{};
struct DeclarationOptions : WorkDoneProgressOptions
{};
struct DefinitionOptions : WorkDoneProgressOptions
{};
struct TypeDefinitionOptions : WorkDoneProgressOptions
{};
struct ImplementationOptions : WorkDoneProgressOptions
{};
struct ReferenceOptions : WorkDoneProgressOptions
{};
struct DocumentHighlightOptions : WorkDoneProgressOptions
{};
struct DocumentColorOptions : WorkDoneProgressOptions
{};
struct DocumentFormattingOptions : WorkDoneProgressOptions
{};
struct DocumentRangeFormattingOptions : WorkDoneProgressOptions
{};
struct FoldingRangeOptions : WorkDoneProgressOptions
{};
struct SelectionRangeOptions : WorkDoneProgressOptions
{};
struct LinkedEditingRangeOptions : WorkDoneProgressOptions
{};
struct CallHierarchyOptions : WorkDoneProgressOptions
{};
struct MonikerOptions : WorkDoneProgressOptions
{};
struct WorkspaceSymbolOptions : WorkDoneProgressOptions
{};

struct SignatureHelpOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<VList<VByteArray>> triggerCharacters;
    std::optional<VList<VByteArray>> retriggerCharacters;
    template<class W> void walk(W &w);
};

struct DocumentSymbolOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> label;
    template<class W> void walk(W &w);
};

// "codeActionKinds" holds the kinds as texts.
struct CodeActionOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<VList<VByteArray>> codeActionKinds;
    std::optional<bool> resolveProvider;
    template<class W> void walk(W &w);
};

struct CodeLensOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<bool> resolveProvider;
    template<class W> void walk(W &w);
};

struct DocumentLinkOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<bool> resolveProvider;
    template<class W> void walk(W &w);
};

struct DocumentOnTypeFormattingOptions
{
    // Not optional, so nothing marks it as missing; whoever offers this capability has to set it.
    // Further characters go into the optional list below.
    VByteArray firstTriggerCharacter;
    std::optional<VList<VByteArray>> moreTriggerCharacter;
    template<class W> void walk(W &w);
};

struct RenameOptions
{
    std::optional<bool> workDoneProgress;
    std::optional<bool> prepareProvider;
    template<class W> void walk(W &w);
};

struct ExecuteCommandOptions
{
    std::optional<bool> workDoneProgress;
    // A plain list: without commands it is empty, not absent.
    VList<VByteArray> commands;
    template<class W> void walk(W &w);
};

struct SemanticTokensLegend
{
    // The position of a name is its number in the token data, so the order of this list is part of
    // the agreement with the client. With {"class", "function"}, type 1 means "function";
    // inserting a name at the front would shift the meaning of the tokens already encoded.
    VList<VByteArray> tokenTypes;
    // Positions here are bit numbers: a modifier value of 3 has bits 0 and 1 set and so means the
    // first two names together.
    VList<VByteArray> tokenModifiers;
    template<class W> void walk(W &w);
};

struct SemanticTokensOptions
{
    std::optional<bool> workDoneProgress;
    SemanticTokensLegend legend;
    // Either a flag or an object kept as plain JSON. For "full" the object form may be {"delta":
    // true}, which has to be looked up in the VJsonObject because no typed member exists for it.
    std::optional<std::variant<bool, VJsonObject>> range;
    std::optional<std::variant<bool, VJsonObject>> full;
    template<class W> void walk(W &w);
};

// The registration-options records; their member orders differ.
struct DeclarationRegistrationOptions
{
    std::optional<bool> workDoneProgress;
    // The initializer matters: a variant without one starts with its first alternative, here an
    // empty filter list, which is a different value from null. The other registration records set
    // nullptr for the same reason.
    DocumentSelector documentSelector = nullptr;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct TypeDefinitionRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct ImplementationRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct DocumentColorRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<VByteArray> id;
    std::optional<bool> workDoneProgress;
    template<class W> void walk(W &w);
};

struct FoldingRangeRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct SelectionRangeRegistrationOptions
{
    std::optional<bool> workDoneProgress;
    DocumentSelector documentSelector = nullptr;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct LinkedEditingRangeRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct CallHierarchyRegistrationOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    std::optional<VByteArray> id;
    template<class W> void walk(W &w);
};

struct MonikerRegistrationOptions
{
    // This record has no id member, so the choice function for monikers looks at the selector
    // alone.
    DocumentSelector documentSelector = nullptr;
    std::optional<bool> workDoneProgress;
    template<class W> void walk(W &w);
};

// Walks "documentSelector", then its SemanticTokensOptions part, then "id".
struct SemanticTokensRegistrationOptions : SemanticTokensOptions
{
    DocumentSelector documentSelector = nullptr;
    std::optional<VByteArray> id;
    // Hides the walk() inherited from SemanticTokensOptions. Calling walk() through a reference to
    // the base would visit the base members only, because the function is not virtual.
    template<class W> void walk(W &w);
};

// "workspace" and "experimental" are passed through; the workspace module
// puts a WorkspaceFoldersServerCapabilities, converted to JSON, under
// "workspaceFolders" of "workspace".
struct ServerCapabilities
{
    // The kind alone is the short form, the options record the long one. A reader of this member
    // must handle both alternatives after checking that the optional is set.
    std::optional<std::variant<TextDocumentSyncOptions, TextDocumentSyncKind>> textDocumentSync;
    std::optional<CompletionOptions> completionProvider;
    std::optional<std::variant<bool, HoverOptions>> hoverProvider;
    std::optional<SignatureHelpOptions> signatureHelpProvider;
    // A set optional does not yet mean that the feature is offered: the variant may hold false.
    // Check the optional first, then the bool, and take either options record as a yes. The
    // registration record must stay at index 2, the number its choice function returns.
    std::optional<std::variant<bool, DeclarationOptions, DeclarationRegistrationOptions>>
        declarationProvider;
    std::optional<std::variant<bool, DefinitionOptions>> definitionProvider;
    std::optional<std::variant<bool, TypeDefinitionOptions, TypeDefinitionRegistrationOptions>>
        typeDefinitionProvider;
    std::optional<std::variant<bool, ImplementationOptions, ImplementationRegistrationOptions>>
        implementationProvider;
    std::optional<std::variant<bool, ReferenceOptions>> referencesProvider;
    std::optional<std::variant<bool, DocumentHighlightOptions>> documentHighlightProvider;
    std::optional<std::variant<bool, DocumentSymbolOptions>> documentSymbolProvider;
    std::optional<std::variant<bool, CodeActionOptions>> codeActionProvider;
    // No bool form exists for this capability, so a set optional with an empty record is the way
    // to offer it without further options.
    std::optional<CodeLensOptions> codeLensProvider;
    std::optional<DocumentLinkOptions> documentLinkProvider;
    std::optional<std::variant<bool, DocumentColorOptions, DocumentColorRegistrationOptions>>
        colorProvider;
    std::optional<std::variant<bool, DocumentFormattingOptions>> documentFormattingProvider;
    std::optional<std::variant<bool, DocumentRangeFormattingOptions>>
        documentRangeFormattingProvider;
    std::optional<DocumentOnTypeFormattingOptions> documentOnTypeFormattingProvider;
    std::optional<std::variant<bool, RenameOptions>> renameProvider;
    std::optional<std::variant<bool, FoldingRangeOptions, FoldingRangeRegistrationOptions>>
        foldingRangeProvider;
    std::optional<ExecuteCommandOptions> executeCommandProvider;
    std::optional<std::variant<bool, SelectionRangeOptions, SelectionRangeRegistrationOptions>>
        selectionRangeProvider;
    std::optional<
        std::variant<bool, LinkedEditingRangeOptions, LinkedEditingRangeRegistrationOptions>>
        linkedEditingRangeProvider;
    std::optional<std::variant<bool, CallHierarchyOptions, CallHierarchyRegistrationOptions>>
        callHierarchyProvider;
    // Two record types and no bool. The second derives from the first, so code that needs just the
    // legend can treat both alternatives as SemanticTokensOptions.
    std::optional<std::variant<SemanticTokensOptions, SemanticTokensRegistrationOptions>>
        semanticTokensProvider;
    std::optional<std::variant<bool, MonikerOptions, MonikerRegistrationOptions>> monikerProvider;
    std::optional<std::variant<bool, WorkspaceSymbolOptions>> workspaceSymbolProvider;
    std::optional<VJsonObject> workspace;
    std::optional<VJsonValue> experimental;
    template<class W> void walk(W &w);
};

struct InitializeResult
{
    // Not optional: a default-made result still has a capabilities record, with its members unset.
    ServerCapabilities capabilities;
    std::optional<VJsonObject> serverInfo;
    template<class W> void walk(W &w);
};

// Only written, on its own, for its user to place inside "workspace".
struct WorkspaceFoldersServerCapabilities
{
    std::optional<bool> supported;
    // Default construction of the variant would pick the text alternative, so set a bool
    // explicitly when the flag form is meant.
    std::optional<std::variant<VByteArray, bool>> changeNotifications;
    template<class W> void walk(W &w);
};

// "registerOptions" carries the options already converted to JSON.
struct Registration
{
    // The id names this one registration; an Unregistration has to repeat it to take the
    // registration back, so it must be kept and be unique among those in force.
    VByteArray id;
    VByteArray method;
    std::optional<VJsonValue> registerOptions;
    template<class W> void walk(W &w);
};

struct RegistrationParams
{
    // One request can carry several registrations, each with its own id and method.
    VList<Registration> registrations;
    template<class W> void walk(W &w);
};

struct Unregistration
{
    // Must be the id used when registering, with the same method beside it; no options are needed
    // to undo a registration.
    VByteArray id;
    VByteArray method;
    template<class W> void walk(W &w);
};

// The key is spelt "unregisterations", as the protocol spells it.
struct UnregistrationParams
{
    VList<Unregistration> unregisterations;
    template<class W> void walk(W &w);
};

// Has no data, yet exists as a type so that "initialized" can go through the same typed path as
// other notifications.
struct InitializedParams
{
    template<class W> void walk(W &w);
};

struct SetTraceParams
{
    // Not optional, so the initializer gives a defined value, Off, to a record that nobody has
    // filled.
    TraceValue value = TraceValue::Off;
    template<class W> void walk(W &w);
};

struct LogTraceParams
{
    VByteArray message;
    // Extra detail that can be missing; message itself always has a value, if perhaps an empty
    // one.
    std::optional<VByteArray> verbose;
    template<class W> void walk(W &w);
};

// ---- shape choices (see vlspbasic.h) ----
int typedJsonVariantChoice(const std::variant<TextDocumentSyncOptions, TextDocumentSyncKind> &,
                           const VJsonValue &current);
// Returns 2 for a registration object and -1 for everything else. These declarations belong beside
// the records, so that code which includes the header to read such a variant also sees the
// overload for it.
int typedJsonVariantChoice(
    const std::variant<bool, DeclarationOptions, DeclarationRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, TypeDefinitionOptions, TypeDefinitionRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, ImplementationOptions, ImplementationRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, DocumentColorOptions, DocumentColorRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, FoldingRangeOptions, FoldingRangeRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, SelectionRangeOptions, SelectionRangeRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, LinkedEditingRangeOptions, LinkedEditingRangeRegistrationOptions> &,
    const VJsonValue &current);
int typedJsonVariantChoice(
    const std::variant<bool, CallHierarchyOptions, CallHierarchyRegistrationOptions> &,
    const VJsonValue &current);
// Differs from the overloads above in that "id" alone does not select the registration record.
int typedJsonVariantChoice(const std::variant<bool, MonikerOptions, MonikerRegistrationOptions> &,
                           const VJsonValue &current);
// The two possible answers are 1 and -1, since this variant starts directly with the options
// record.
int typedJsonVariantChoice(
    const std::variant<SemanticTokensOptions, SemanticTokensRegistrationOptions> &,
    const VJsonValue &current);

} // namespace VLspSpecification
