#pragma once

// The enumerations of the protocol records. Every one is a scoped enumeration
// with int values and a name table (vyr/core/vmetaenum.h), registered under the
// scope "VLspSpecification" in the order below; the typed reader matches JSON
// texts against the key names (ignoring case), and the semantic-token legend
// takes its modifier names from the keys of SemanticTokenModifiers.
//
// Written as JSON numbers, except TraceValue and MarkupKind, which are written
// as the protocol's strings (typedJsonEnumText). The protocol defines the
// values of ResourceOperationKind, FailureHandlingKind, FileOperationPatternKind,
// CodeActionKind, FoldingRangeKind, SemanticTokenTypes, SemanticTokenModifiers,
// TokenFormat, UniquenessLevel and MonikerKind as strings; here they are
// numbered from 0 in the protocol's order.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"

// clang-format off
#define VLSP_TRACE_VALUE_KEYS(X) X(Off, 0) X(Messages, 1) X(Verbose, 2)
#define VLSP_ERROR_CODES_KEYS(X)                                                                   \
    X(ParseError, -32700) X(InvalidRequest, -32600) X(MethodNotFound, -32601)                      \
    X(InvalidParams, -32602) X(InternalError, -32603) X(jsonrpcReservedErrorRangeStart, -32099)    \
    X(serverErrorStart, -32099) X(ServerNotInitialized, -32002) X(UnknownErrorCode, -32001)        \
    X(jsonrpcReservedErrorRangeEnd, -32000) X(serverErrorEnd, -32000)                              \
    X(lspReservedErrorRangeStart, -32899) X(ContentModified, -32801) X(RequestCancelled, -32800)   \
    X(lspReservedErrorRangeEnd, -32800)
#define VLSP_DIAGNOSTIC_SEVERITY_KEYS(X) X(Error, 1) X(Warning, 2) X(Information, 3) X(Hint, 4)
#define VLSP_DIAGNOSTIC_TAG_KEYS(X) X(Unnecessary, 1) X(Deprecated, 2)
#define VLSP_RESOURCE_OPERATION_KIND_KEYS(X) X(Create, 0) X(Rename, 1) X(Delete, 2)
#define VLSP_FAILURE_HANDLING_KIND_KEYS(X)                                                         \
    X(Abort, 0) X(Transactional, 1) X(TextOnlyTransactional, 2) X(Undo, 3)
#define VLSP_MARKUP_KIND_KEYS(X) X(PlainText, 0) X(Markdown, 1)
#define VLSP_INITIALIZE_ERROR_CODE_KEYS(X) X(UnknownProtocolVersion, 1)
#define VLSP_MESSAGE_TYPE_KEYS(X) X(Error, 1) X(Warning, 2) X(Info, 3) X(Log, 4)
#define VLSP_WATCH_KIND_KEYS(X) X(Create, 1) X(Change, 2) X(Delete, 4)
#define VLSP_FILE_CHANGE_TYPE_KEYS(X) X(Created, 1) X(Changed, 2) X(Deleted, 3)
#define VLSP_FILE_OPERATION_PATTERN_KIND_KEYS(X) X(File, 0) X(Folder, 1)
#define VLSP_TEXT_DOCUMENT_SYNC_KIND_KEYS(X) X(None, 0) X(Full, 1) X(Incremental, 2)
#define VLSP_TEXT_DOCUMENT_SAVE_REASON_KEYS(X) X(Manual, 1) X(AfterDelay, 2) X(FocusOut, 3)
#define VLSP_COMPLETION_TRIGGER_KIND_KEYS(X)                                                       \
    X(Invoked, 1) X(TriggerCharacter, 2) X(TriggerForIncompleteCompletions, 3)
#define VLSP_INSERT_TEXT_FORMAT_KEYS(X) X(PlainText, 1) X(Snippet, 2)
#define VLSP_COMPLETION_ITEM_TAG_KEYS(X) X(Deprecated, 1)
#define VLSP_INSERT_TEXT_MODE_KEYS(X) X(AsIs, 1) X(AdjustIndentation, 2)
#define VLSP_COMPLETION_ITEM_KIND_KEYS(X)                                                          \
    X(Text, 1) X(Method, 2) X(Function, 3) X(Constructor, 4) X(Field, 5) X(Variable, 6)            \
    X(Class, 7) X(Interface, 8) X(Module, 9) X(Property, 10) X(Unit, 11) X(Value, 12) X(Enum, 13)  \
    X(Keyword, 14) X(Snippet, 15) X(Color, 16) X(File, 17) X(Reference, 18) X(Folder, 19)          \
    X(EnumMember, 20) X(Constant, 21) X(Struct, 22) X(Event, 23) X(Operator, 24)                   \
    X(TypeParameter, 25)
#define VLSP_SIGNATURE_HELP_TRIGGER_KIND_KEYS(X)                                                   \
    X(Invoked, 1) X(TriggerCharacter, 2) X(ContentChange, 3)
#define VLSP_DOCUMENT_HIGHLIGHT_KIND_KEYS(X) X(Text, 1) X(Read, 2) X(Write, 3)
#define VLSP_SYMBOL_KIND_KEYS(X)                                                                   \
    X(File, 1) X(Module, 2) X(Namespace, 3) X(Package, 4) X(Class, 5) X(Method, 6) X(Property, 7)  \
    X(Field, 8) X(Constructor, 9) X(Enum, 10) X(Interface, 11) X(Function, 12) X(Variable, 13)     \
    X(Constant, 14) X(String, 15) X(Number, 16) X(Boolean, 17) X(Array, 18) X(Object, 19)          \
    X(Key, 20) X(Null, 21) X(EnumMember, 22) X(Struct, 23) X(Event, 24) X(Operator, 25)            \
    X(TypeParameter, 26)
#define VLSP_SYMBOL_TAG_KEYS(X) X(Deprecated, 1)
#define VLSP_CODE_ACTION_KIND_KEYS(X)                                                              \
    X(Empty, 0) X(QuickFix, 1) X(Refactor, 2) X(RefactorExtract, 3) X(RefactorInline, 4)           \
    X(RefactorRewrite, 5) X(Source, 6) X(SourceOrganizeImports, 7)
#define VLSP_PREPARE_SUPPORT_DEFAULT_BEHAVIOR_KEYS(X) X(Identifier, 1)
#define VLSP_FOLDING_RANGE_KIND_KEYS(X) X(Comment, 0) X(Imports, 1) X(Region, 2)
#define VLSP_SEMANTIC_TOKEN_TYPES_KEYS(X)                                                          \
    X(Namespace, 0) X(Type, 1) X(Class, 2) X(Enum, 3) X(Interface, 4) X(Struct, 5)                 \
    X(TypeParameter, 6) X(Parameter, 7) X(Variable, 8) X(Property, 9) X(EnumMember, 10)            \
    X(Event, 11) X(Function, 12) X(Method, 13) X(Macro, 14) X(Keyword, 15) X(Modifier, 16)         \
    X(Comment, 17) X(String, 18) X(Number, 19) X(Regexp, 20) X(Operator, 21)
#define VLSP_SEMANTIC_TOKEN_MODIFIERS_KEYS(X)                                                      \
    X(Declaration, 0) X(Definition, 1) X(Readonly, 2) X(Static, 3) X(Deprecated, 4)                \
    X(Abstract, 5) X(Async, 6) X(Modification, 7) X(Documentation, 8) X(DefaultLibrary, 9)
#define VLSP_TOKEN_FORMAT_KEYS(X) X(Relative, 0)
#define VLSP_UNIQUENESS_LEVEL_KEYS(X)                                                              \
    X(Document, 0) X(Project, 1) X(Group, 2) X(Scheme, 3) X(Global, 4)
#define VLSP_MONIKER_KIND_KEYS(X) X(Import, 0) X(Export, 1) X(Local, 2)
// clang-format on

namespace VLspSpecification {

V_ENUM_CLASS(TraceValue, VLSP_TRACE_VALUE_KEYS)
V_ENUM_CLASS(ErrorCodes, VLSP_ERROR_CODES_KEYS)
V_ENUM_CLASS(DiagnosticSeverity, VLSP_DIAGNOSTIC_SEVERITY_KEYS)
V_ENUM_CLASS(DiagnosticTag, VLSP_DIAGNOSTIC_TAG_KEYS)
V_ENUM_CLASS(ResourceOperationKind, VLSP_RESOURCE_OPERATION_KIND_KEYS)
V_ENUM_CLASS(FailureHandlingKind, VLSP_FAILURE_HANDLING_KIND_KEYS)
V_ENUM_CLASS(MarkupKind, VLSP_MARKUP_KIND_KEYS)
V_ENUM_CLASS(InitializeErrorCode, VLSP_INITIALIZE_ERROR_CODE_KEYS)
V_ENUM_CLASS(MessageType, VLSP_MESSAGE_TYPE_KEYS)
V_ENUM_CLASS(WatchKind, VLSP_WATCH_KIND_KEYS)
V_ENUM_CLASS(FileChangeType, VLSP_FILE_CHANGE_TYPE_KEYS)
V_ENUM_CLASS(FileOperationPatternKind, VLSP_FILE_OPERATION_PATTERN_KIND_KEYS)
V_ENUM_CLASS(TextDocumentSyncKind, VLSP_TEXT_DOCUMENT_SYNC_KIND_KEYS)
V_ENUM_CLASS(TextDocumentSaveReason, VLSP_TEXT_DOCUMENT_SAVE_REASON_KEYS)
V_ENUM_CLASS(CompletionTriggerKind, VLSP_COMPLETION_TRIGGER_KIND_KEYS)
V_ENUM_CLASS(InsertTextFormat, VLSP_INSERT_TEXT_FORMAT_KEYS)
V_ENUM_CLASS(CompletionItemTag, VLSP_COMPLETION_ITEM_TAG_KEYS)
V_ENUM_CLASS(InsertTextMode, VLSP_INSERT_TEXT_MODE_KEYS)
V_ENUM_CLASS(CompletionItemKind, VLSP_COMPLETION_ITEM_KIND_KEYS)
V_ENUM_CLASS(SignatureHelpTriggerKind, VLSP_SIGNATURE_HELP_TRIGGER_KIND_KEYS)
V_ENUM_CLASS(DocumentHighlightKind, VLSP_DOCUMENT_HIGHLIGHT_KIND_KEYS)
V_ENUM_CLASS(SymbolKind, VLSP_SYMBOL_KIND_KEYS)
V_ENUM_CLASS(SymbolTag, VLSP_SYMBOL_TAG_KEYS)
V_ENUM_CLASS(CodeActionKind, VLSP_CODE_ACTION_KIND_KEYS)
V_ENUM_CLASS(PrepareSupportDefaultBehavior, VLSP_PREPARE_SUPPORT_DEFAULT_BEHAVIOR_KEYS)
V_ENUM_CLASS(FoldingRangeKind, VLSP_FOLDING_RANGE_KIND_KEYS)
V_ENUM_CLASS(SemanticTokenTypes, VLSP_SEMANTIC_TOKEN_TYPES_KEYS)
V_ENUM_CLASS(SemanticTokenModifiers, VLSP_SEMANTIC_TOKEN_MODIFIERS_KEYS)
V_ENUM_CLASS(TokenFormat, VLSP_TOKEN_FORMAT_KEYS)
V_ENUM_CLASS(UniquenessLevel, VLSP_UNIQUENESS_LEVEL_KEYS)
V_ENUM_CLASS(MonikerKind, VLSP_MONIKER_KIND_KEYS)

// The protocol's strings of the two enumerations written as text: "off",
// "messages", "verbose" (any other value: the empty text) and "plaintext",
// "markdown" (any other value: its decimal number, which the builder then
// writes as a JSON number). Found by the typed JSON builder.
VString typedJsonEnumText(TraceValue value);
VString typedJsonEnumText(MarkupKind value);

} // namespace VLspSpecification
