// The protocol records read from and written to JSON: every record reads a
// JSON text that sets all its members without a message and writes it back
// equal; records built in code write the JSON the protocol expects (empty
// optionals left out, required members always there, enumerations as numbers
// or strings); reading reports wrong member types with the reader's warnings,
// ignores members a record does not list and stops entering records after a
// failure; recursive records copy deeply.

#include "lsptestsupport.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>

using namespace VLspSpecification;
using namespace Vyr::Literals;
using LspTest::compact;
using LspTest::decoder;
using LspTest::json;

namespace {

using Build = std::function<VJsonValue()>;

// A range and a location used by many rows.
#define RANGE R"({"start":{"line":1,"character":2},"end":{"line":3,"character":-4}})"
// These are macros and not constants because they are spliced between string literals: adjacent
// literals are joined by the compiler into one JSON text, which works with literals only. The
// closing brace added here ends the location, since RANGE brings its own braces.
#define LOCATION R"({"uri":"file:///a.zel","range":)" RANGE "}"
// Two members without braces around them, so that a row can put further members behind them: "{"
// and "}" give the bare record, and a literal starting with a comma adds tokens or a context.
#define POSITION_PARAMS                                                                            \
    R"("textDocument":{"uri":"file:///a.zel"},"position":{"line":5,"character":6})"
// A whole call hierarchy item with its optional members and free JSON in data. Kind 12 is
// SymbolKind::Function, as the row for CallHierarchyItem in writing_data() shows. It serves on its
// own and nested as "item", "from" and "to".
#define ITEM                                                                                       \
    R"({"name":"f","kind":12,"tags":[1],"detail":"d","uri":"file:///a.zel","range":)" RANGE        \
    R"(,"selectionRange":)" RANGE R"(,"data":{"k":[1,"x"]}})"

Range range(int startLine, int startCharacter, int endLine, int endCharacter)
{
    return Range{Position{startLine, startCharacter}, Position{endLine, endCharacter}};
}

// Wraps a finished record for the rows of writing_data(). The value is captured by copy because
// the row outlives the temporary it was made from, and the conversion to JSON runs only when
// writing() calls the result. Returning Build hides T, so records of different types share one
// column.
template<class T> Build built(T value)
{
    return [value] { return VTypedJson::toJsonValue(value); };
}

} // namespace

// Four tests are driven by tables: each slot ending in _data fills the rows that the slot of the
// same stem fetches by column name, so column names and types have to agree between the two. The
// other two tests work on records directly, since sharing between a copy and its source does not
// show in one JSON text.
class TestVLspRecords : public VObject
{
    V_OBJECT(TestVLspRecords, VObject)

public:
    void roundTrip_data();
    void roundTrip();
    void writing_data();
    void writing();
    void reading_data();
    void reading();
    void memberOrder_data();
    void memberOrder();
    void selectionRangeChain();
    void documentSymbolTree();

    V_META_BEGIN
    V_SLOT(roundTrip_data)
    V_SLOT(roundTrip)
    V_SLOT(writing_data)
    V_SLOT(writing)
    V_SLOT(reading_data)
    V_SLOT(reading)
    V_SLOT(memberOrder_data)
    V_SLOT(memberOrder)
    V_SLOT(selectionRangeChain)
    V_SLOT(documentSymbolTree)
    V_META_END
};

// Every record, with all its members set, reads without a message and writes
// back the same JSON value: a key spelt wrong, a member left out of a field
// list or a member of the wrong kind changes what comes back.
void TestVLspRecords::roundTrip_data()
{
    // There is no column for the expected output: roundTrip() compares with the input itself. A
    // member is best given a value that differs from its default, otherwise a reader that skips a
    // required member could go unnoticed.
    VTest::addColumn<LspTest::Decoder>("decoder");
    VTest::addColumn<VByteArray>("input");

    // Basic structures.
    VTest::newRow("Position") << decoder<Position>() << VByteArray(R"({"line":3,"character":7})");
    // RANGE ends at character -4, so this row also fixes that line and character are signed and
    // taken as they stand, without being clamped to zero.
    VTest::newRow("Range, negative numbers") << decoder<Range>() << VByteArray(RANGE);
    VTest::newRow("Location") << decoder<Location>() << VByteArray(LOCATION);
    VTest::newRow("LocationLink") << decoder<LocationLink>()
                                  << VByteArray(R"({"originSelectionRange":)" RANGE
                                                R"(,"targetUri":"file:///b.zel",)"
                                                R"("targetRange":)" RANGE
                                                R"(,"targetSelectionRange":)" RANGE "}");
    VTest::newRow("TextDocumentIdentifier")
        << decoder<TextDocumentIdentifier>() << VByteArray(R"({"uri":"file:///a.zel"})");
    VTest::newRow("VersionedTextDocumentIdentifier")
        << decoder<VersionedTextDocumentIdentifier>()
        << VByteArray(R"({"uri":"file:///a.zel","version":4})");
    // The version is a number or null, and this row and the next cover both. The null has to be
    // written again, unlike the null of an optional member, which reading drops.
    VTest::newRow("OptionalVersionedTextDocumentIdentifier, number")
        << decoder<OptionalVersionedTextDocumentIdentifier>()
        << VByteArray(R"({"uri":"file:///a.zel","version":4})");
    VTest::newRow("OptionalVersionedTextDocumentIdentifier, null")
        << decoder<OptionalVersionedTextDocumentIdentifier>()
        << VByteArray(R"({"uri":"file:///a.zel","version":null})");
    // The literal is raw, so the escapes for the newline and the accented letter reach the JSON
    // parser as they are and are decoded there. roundTrip() prints the parsed input and the
    // written record the same way, so the spelling of escapes in a row does not matter.
    VTest::newRow("TextDocumentItem")
        << decoder<TextDocumentItem>()
        << VByteArray(R"({"uri":"file:///a.zel","languageId":"zel","version":2,)"
                      R"("text":"Item {}\n\u00e9"})");
    VTest::newRow("TextDocumentPositionParams")
        << decoder<TextDocumentPositionParams>() << VByteArray("{" POSITION_PARAMS "}");
    VTest::newRow("TextEdit") << decoder<TextEdit>()
                              << VByteArray(R"({"range":)" RANGE R"(,"newText":"x"})");
    VTest::newRow("AnnotatedTextEdit")
        << decoder<AnnotatedTextEdit>()
        << VByteArray(R"({"range":)" RANGE R"(,"newText":"x","annotationId":"a1"})");
    VTest::newRow("InsertReplaceEdit")
        << decoder<InsertReplaceEdit>()
        << VByteArray(R"({"newText":"x","insert":)" RANGE R"(,"replace":)" RANGE "}");
    // The two edits differ in shape only by annotationId. If the second were read as a plain
    // TextEdit, the member would be lost without a warning and only the comparison of the written
    // JSON would show it. An edit that follows a failure behaves otherwise, see the last row of
    // reading_data().
    VTest::newRow("TextDocumentEdit, plain and annotated edits")
        << decoder<TextDocumentEdit>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel","version":null},"edits":[)"
                      R"({"range":)" RANGE R"(,"newText":"x"},)"
                      R"({"range":)" RANGE R"(,"newText":"y","annotationId":"a1"}]})");
    VTest::newRow("CreateFile")
        << decoder<CreateFile>()
        << VByteArray(R"({"kind":"create","uri":"file:///n.zel",)"
                      R"("options":{"overwrite":true,"ignoreIfExists":false},"annotationId":"a"})");
    VTest::newRow("RenameFile")
        << decoder<RenameFile>()
        << VByteArray(R"({"kind":"rename","oldUri":"file:///o.zel","newUri":"file:///n.zel",)"
                      R"("options":{"overwrite":false,"ignoreIfExists":true},"annotationId":"a"})");
    VTest::newRow("DeleteFile")
        << decoder<DeleteFile>()
        << VByteArray(
               R"({"kind":"delete","uri":"file:///o.zel",)"
               R"("options":{"recursive":true,"ignoreIfNotExists":true},"annotationId":"a"})");
    // One list holds four different record types: a text document edit, which has no kind, and the
    // three file operations. Each must come back as its own type, because the member names differ:
    // a rename read as a create would lose oldUri and newUri. The map under changes is keyed by
    // document URI.
    VTest::newRow("WorkspaceEdit, every kind of document change")
        << decoder<WorkspaceEdit>()
        << VByteArray(R"({"changes":{"file:///a.zel":[{"range":)" RANGE R"(,"newText":"x"}]},)"
                      R"("documentChanges":[)"
                      R"({"textDocument":{"uri":"file:///a.zel","version":3},"edits":[]},)"
                      R"({"kind":"create","uri":"file:///n.zel"},)"
                      R"({"kind":"rename","oldUri":"file:///o.zel","newUri":"file:///n.zel"},)"
                      R"({"kind":"delete","uri":"file:///o.zel","options":{"recursive":true}}],)"
                      R"("changeAnnotations":{"a":{"label":"L","needsConfirmation":true}}})");
    VTest::newRow("ApplyWorkspaceEditParams")
        << decoder<ApplyWorkspaceEditParams>()
        << VByteArray(R"({"label":"rename","edit":{"changes":{}}})");
    VTest::newRow("ApplyWorkspaceEditResponse")
        << decoder<ApplyWorkspaceEditResponse>()
        << VByteArray(R"({"applied":false,"failureReason":"busy","failedChange":2})");
    VTest::newRow("MarkupContent")
        << decoder<MarkupContent>() << VByteArray(R"({"kind":"markdown","value":"**b**"})");
    VTest::newRow("ResponseError")
        << decoder<ResponseError>()
        << VByteArray(R"({"code":-32603,"message":"failed","data":{"uri":"u"}})");

    // Diagnostics, commands and code actions.
    VTest::newRow("Diagnostic, every member")
        << decoder<Diagnostic>()
        << VByteArray(R"({"range":)" RANGE R"(,"severity":2,"code":"E42",)"
                      R"("codeDescription":{"href":"https://x/E42"},"source":"zellint",)"
                      R"("message":"unused","tags":[1,2],"relatedInformation":[)"
                      R"({"location":)" LOCATION R"(,"message":"here"}],"data":[{"fix":1}]})");
    // The code is either text, as in the row before, or a number. A 42 that came back as "42"
    // would fail the comparison, so this fixes that a number stays a number.
    VTest::newRow("Diagnostic, numeric code")
        << decoder<Diagnostic>() << VByteArray(R"({"range":)" RANGE R"(,"code":42,"message":""})");
    VTest::newRow("PublishDiagnosticsParams")
        << decoder<PublishDiagnosticsParams>()
        << VByteArray(R"({"uri":"file:///a.zel","version":3,"diagnostics":[)"
                      R"({"range":)" RANGE R"(,"message":"m1"},{"range":)" RANGE
                      R"(,"message":"m2"}]})");
    VTest::newRow("Command")
        << decoder<Command>()
        << VByteArray(R"({"title":"Fix","command":"zel.fix","arguments":[1,"a",null,{"b":[]}]})");
    VTest::newRow("ExecuteCommandParams")
        << decoder<ExecuteCommandParams>()
        << VByteArray(R"({"workDoneToken":"t","command":"zel.fix","arguments":[true]})");
    // The two tokens use one alternative each, number and text. The entries of only are plain text
    // and not CodeActionKind: "refactor.extract" names no key of that enumeration and would end as
    // 0.
    VTest::newRow("CodeActionParams")
        << decoder<CodeActionParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":"p",)"
                      R"("textDocument":{"uri":"file:///a.zel"},"range":)" RANGE
                      R"(,"context":{"diagnostics":[{"range":)" RANGE R"(,"message":"m"}],)"
                      R"("only":["quickfix","refactor.extract"]}})");
    VTest::newRow("CodeAction, every member")
        << decoder<CodeAction>()
        << VByteArray(R"({"title":"Did you mean \"width\"?","kind":"quickfix",)"
                      R"("diagnostics":[{"range":)" RANGE R"(,"message":"m"}],"isPreferred":true,)"
                      R"("disabled":{"reason":"not now"},"edit":{"documentChanges":[)"
                      R"({"textDocument":{"uri":"file:///a.zel","version":1},"edits":[)"
                      R"({"range":)" RANGE R"(,"newText":"width"}]}]},)"
                      R"("command":{"title":"t","command":"c"},"data":5})");

    // Document synchronisation and workspace.
    VTest::newRow("DidOpenTextDocumentParams")
        << decoder<DidOpenTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel","languageId":"",)"
                      R"("version":0,"text":"import Brisk\n"}})");
    // A change with a range replaces that part, a change without one replaces the whole text. Both
    // optional members have to stay away from the second entry, since an invented range would turn
    // it into a partial change.
    VTest::newRow("DidChangeTextDocumentParams, ranged and whole changes")
        << decoder<DidChangeTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel","version":2},"contentChanges":[)"
                      R"({"range":)" RANGE R"(,"rangeLength":3,"text":"ab"},{"text":"all"}]})");
    VTest::newRow("DidCloseTextDocumentParams")
        << decoder<DidCloseTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel"}})");
    VTest::newRow("WillSaveTextDocumentParams")
        << decoder<WillSaveTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel"},"reason":3})");
    VTest::newRow("DidSaveTextDocumentParams")
        << decoder<DidSaveTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel"},"text":"t"})");
    VTest::newRow("DidChangeWorkspaceFoldersParams")
        << decoder<DidChangeWorkspaceFoldersParams>()
        << VByteArray(R"({"event":{"added":[{"uri":"file:///w","name":"default"}],)"
                      R"("removed":[{"uri":"file:///v","name":"old"}]}})");
    VTest::newRow("DidChangeConfigurationParams")
        << decoder<DidChangeConfigurationParams>()
        << VByteArray(R"({"settings":{"zells":{"buildDir":["b"]}}})");
    VTest::newRow("ConfigurationParams")
        << decoder<ConfigurationParams>()
        << VByteArray(R"({"items":[{"scopeUri":"file:///a.zel","section":"zells"},{}]})");
    VTest::newRow("DidChangeWatchedFilesParams")
        << decoder<DidChangeWatchedFilesParams>()
        << VByteArray(R"({"changes":[{"uri":"file:///a.zel","type":2},{"uri":"u","type":3}]})");
    // Kind is a set of bits, 1 for created, 2 for changed and 4 for deleted, so 7 asks for all
    // three and is no key of WatchKind by itself. The second watcher leaves kind out, and it must
    // stay out.
    VTest::newRow("DidChangeWatchedFilesRegistrationOptions")
        << decoder<DidChangeWatchedFilesRegistrationOptions>()
        << VByteArray(R"({"watchers":[{"globPattern":"*.{zel,js,mjs}","kind":7},)"
                      R"({"globPattern":"zeldir"}]})");

    // Window, progress, file operations and build folders.
    VTest::newRow("ShowMessageParams")
        << decoder<ShowMessageParams>() << VByteArray(R"({"type":2,"message":"careful"})");
    VTest::newRow("LogMessageParams")
        << decoder<LogMessageParams>() << VByteArray(R"({"type":4,"message":"log"})");
    VTest::newRow("ShowMessageRequestParams")
        << decoder<ShowMessageRequestParams>()
        << VByteArray(R"({"type":1,"message":"?","actions":[{"title":"Yes"},{"title":"No"}]})");
    VTest::newRow("ShowDocumentParams")
        << decoder<ShowDocumentParams>()
        << VByteArray(R"({"uri":"file:///a.zel","external":false,"takeFocus":true,)"
                      R"("selection":)" RANGE "}");
    VTest::newRow("ShowDocumentResult")
        << decoder<ShowDocumentResult>() << VByteArray(R"({"success":true})");
    VTest::newRow("WorkDoneProgressCreateParams, text token")
        << decoder<WorkDoneProgressCreateParams>() << VByteArray(R"({"token":"abc"})");
    VTest::newRow("WorkDoneProgressCancelParams, number token")
        << decoder<WorkDoneProgressCancelParams>() << VByteArray(R"({"token":12})");
    // The id "7" and the id 7 name different requests, so the reader may not convert between them.
    // This row and the next hold the same digit in both forms to make a conversion visible.
    VTest::newRow("CancelParams, text id")
        << decoder<CancelParams>() << VByteArray(R"({"id":"7"})");
    VTest::newRow("CancelParams, number id")
        << decoder<CancelParams>() << VByteArray(R"({"id":7})");
    VTest::newRow("CreateFilesParams")
        << decoder<CreateFilesParams>() << VByteArray(R"({"files":[{"uri":"file:///n.zel"}]})");
    VTest::newRow("RenameFilesParams")
        << decoder<RenameFilesParams>()
        << VByteArray(R"({"files":[{"oldUri":"file:///o.zel","newUri":"file:///n.zel"}]})");
    VTest::newRow("DeleteFilesParams")
        << decoder<DeleteFilesParams>() << VByteArray(R"({"files":[{"uri":"file:///o.zel"}]})");
    VTest::newRow("AddBuildDirsParams")
        << decoder<Notifications::AddBuildDirsParams>()
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///src/a.zel",)"
                      R"("buildDirs":["/b1","/b2"]},{"baseUri":"file:///src","buildDirs":[]}]})");

    // Completion, hover and signature help.
    VTest::newRow("CompletionParams")
        << decoder<CompletionParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":"p",)"
                      R"("context":{"triggerKind":2,"triggerCharacter":"."}})");
    // The seventeen members are counted in the row's name; a member added to the record belongs
    // here as well. The edit has insert and replace and is therefore an InsertReplaceEdit, and the
    // documentation is markup. The other alternatives of both members are in the CompletionList
    // row that follows.
    VTest::newRow("CompletionItem, all 17 members")
        << decoder<CompletionItem>()
        << VByteArray(R"({"label":"width","kind":10,"tags":[1],"detail":"real",)"
                      R"("documentation":{"kind":"markdown","value":"The *width*"},)"
                      R"("deprecated":false,"preselect":true,"sortText":"a","filterText":"w",)"
                      R"("insertText":"width: ","insertTextFormat":2,"insertTextMode":2,)"
                      R"("textEdit":{"newText":"width","insert":)" RANGE R"(,"replace":)" RANGE
                      R"(},"additionalTextEdits":[{"range":)" RANGE R"(,"newText":"import X\n"}],)"
                      R"("commitCharacters":[".",":"],"command":{"title":"t","command":"c",)"
                      R"("arguments":[]},"data":{"id":3}})");
    VTest::newRow("CompletionList")
        << decoder<CompletionList>()
        << VByteArray(R"({"isIncomplete":true,"items":[{"label":"a","documentation":"plain"},)"
                      R"({"label":"b","textEdit":{"range":)" RANGE R"(,"newText":"b"}}]})");
    VTest::newRow("HoverParams") << decoder<HoverParams>()
                                 << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":"w"})");
    VTest::newRow("Hover, markup content and range")
        << decoder<Hover>()
        << VByteArray(R"({"contents":{"kind":"plaintext","value":"v"},"range":)" RANGE "}");
    // Besides a single markup record the contents can be a list whose elements are either text or
    // a pair of language and value. Both element forms stand in one list here, so the choice has
    // to be made for each element.
    VTest::newRow("Hover, marked strings")
        << decoder<Hover>()
        << VByteArray(R"({"contents":["text",{"language":"zel","value":"Item {}"}]})");
    // The delimiter x is needed on the literal with the label f(): it contains a closing
    // parenthesis followed by a quote, which would end a plain raw literal in the middle of the
    // text.
    VTest::newRow("SignatureHelpParams")
        << decoder<SignatureHelpParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":3,"context":{"triggerKind":3,)"
                      R"("triggerCharacter":"(","isRetrigger":true,"activeSignatureHelp":)"
                      R"x({"signatures":[{"label":"f()"}],"activeSignature":0,)x"
                      R"("activeParameter":0}}})");
    // A parameter label is either text or a pair of offsets into the signature label. In "f(a, b)"
    // the offsets 5 and 6 mark the b, counting from 0 with the end excluded.
    VTest::newRow("SignatureHelp")
        << decoder<SignatureHelp>()
        << VByteArray(R"x({"signatures":[{"label":"f(a, b)","documentation":"doc",)x"
                      R"("parameters":[{"label":"a","documentation":{"kind":"markdown",)"
                      R"("value":"A"}},{"label":[5,6]}],"activeParameter":1}],)"
                      R"("activeSignature":0,"activeParameter":1})");

    // Navigation and symbols.
    VTest::newRow("DeclarationParams")
        << decoder<DeclarationParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":2})");
    VTest::newRow("DefinitionParams")
        << decoder<DefinitionParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":"a","partialResultToken":2})");
    VTest::newRow("TypeDefinitionParams")
        << decoder<TypeDefinitionParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":"b"})");
    VTest::newRow("ImplementationParams")
        << decoder<ImplementationParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":2})");
    VTest::newRow("DocumentHighlightParams")
        << decoder<DocumentHighlightParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":2})");
    VTest::newRow("ReferenceParams")
        << decoder<ReferenceParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":2,)"
                      R"("context":{"includeDeclaration":true}})");
    VTest::newRow("DocumentSymbolParams")
        << decoder<DocumentSymbolParams>()
        << VByteArray(R"({"workDoneToken":4,"partialResultToken":"p",)"
                      R"("textDocument":{"uri":"file:///a.zel"}})");
    VTest::newRow("WorkspaceSymbolParams")
        << decoder<WorkspaceSymbolParams>()
        << VByteArray(R"({"workDoneToken":4,"partialResultToken":5,"query":"Item"})");
    VTest::newRow("DocumentHighlight")
        << decoder<DocumentHighlight>() << VByteArray(R"({"range":)" RANGE R"(,"kind":3})");
    VTest::newRow("SymbolInformation")
        << decoder<SymbolInformation>()
        << VByteArray(R"({"name":"root","kind":19,"tags":[1],"deprecated":true,)"
                      R"("location":)" LOCATION R"(,"containerName":"main.zel"})");
    // The record contains a list of its own type, three levels deep here. The innermost symbol has
    // "children":[], which must come back as a present empty list, because a symbol built without
    // children leaves the member out.
    VTest::newRow("DocumentSymbol, nested children")
        << decoder<DocumentSymbol>()
        << VByteArray(R"({"name":"Item","detail":"d","kind":5,"tags":[1],"deprecated":false,)"
                      R"("range":)" RANGE R"(,"selectionRange":)" RANGE R"(,"children":[)"
                      R"({"name":"a","kind":7,"range":)" RANGE R"(,"selectionRange":)" RANGE
                      R"(,"children":[{"name":"b","kind":13,"range":)" RANGE
                      R"(,"selectionRange":)" RANGE R"(,"children":[]}]}]})");

    // Code lens, links, colours, formatting, rename and linked editing.
    VTest::newRow("CodeLensParams")
        << decoder<CodeLensParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"}})");
    VTest::newRow("CodeLens") << decoder<CodeLens>()
                              << VByteArray(
                                     R"({"range":)" RANGE
                                     R"(,"command":{"title":"t","command":"c"},"data":[1]})");
    VTest::newRow("DocumentLinkParams")
        << decoder<DocumentLinkParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"}})");
    VTest::newRow("DocumentLink") << decoder<DocumentLink>()
                                  << VByteArray(
                                         R"({"range":)" RANGE
                                         R"(,"target":"file:///t","tooltip":"go","data":0})");
    VTest::newRow("DocumentColorParams")
        << decoder<DocumentColorParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"}})");
    // The components are floating-point numbers, and 1 and 0 stand next to fractions: the whole
    // values have to print the same as the integers of the parsed input.
    VTest::newRow("ColorInformation, fractional components")
        << decoder<ColorInformation>()
        << VByteArray(R"({"range":)" RANGE
                      R"(,"color":{"red":0.5,"green":0.25,"blue":1,"alpha":0}})");
    VTest::newRow("ColorPresentationParams")
        << decoder<ColorPresentationParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"},)"
                      R"("color":{"red":1,"green":0,"blue":0,"alpha":1},"range":)" RANGE "}");
    VTest::newRow("ColorPresentation")
        << decoder<ColorPresentation>()
        << VByteArray(R"({"label":"red","textEdit":{"range":)" RANGE R"(,"newText":"red"},)"
                      R"("additionalTextEdits":[{"range":)" RANGE R"(,"newText":""}]})");
    VTest::newRow("DocumentFormattingParams")
        << decoder<DocumentFormattingParams>()
        << VByteArray(R"({"workDoneToken":1,"textDocument":{"uri":"u"},"options":{"tabSize":4,)"
                      R"("insertSpaces":true,"trimTrailingWhitespace":true,)"
                      R"("insertFinalNewline":false,"trimFinalNewlines":true}})");
    VTest::newRow("DocumentRangeFormattingParams")
        << decoder<DocumentRangeFormattingParams>()
        << VByteArray(R"({"workDoneToken":"w","textDocument":{"uri":"u"},"range":)" RANGE
                      R"(,"options":{"tabSize":2,"insertSpaces":false}})");
    // No work-done token is given since this record does not take one; a row in reading_data()
    // shows that it would be dropped. With a token this round trip could not come back equal.
    VTest::newRow("DocumentOnTypeFormattingParams")
        << decoder<DocumentOnTypeFormattingParams>()
        << VByteArray(R"({)" POSITION_PARAMS
                      R"(,"ch":"}","options":{"tabSize":4,"insertSpaces":true}})");
    VTest::newRow("RenameParams") << decoder<RenameParams>()
                                  << VByteArray(R"({)" POSITION_PARAMS
                                                R"(,"workDoneToken":1,"newName":"h\u00f6he"})");
    VTest::newRow("PrepareRenameParams")
        << decoder<PrepareRenameParams>() << VByteArray("{" POSITION_PARAMS "}");
    VTest::newRow("RangePlaceHolder")
        << decoder<RangePlaceHolder>()
        << VByteArray(R"({"range":)" RANGE R"(,"placeholder":"width"})");
    VTest::newRow("DefaultBehaviorStruct")
        << decoder<DefaultBehaviorStruct>() << VByteArray(R"({"defaultBehavior":true})");
    VTest::newRow("LinkedEditingRangeParams")
        << decoder<LinkedEditingRangeParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1})");
    VTest::newRow("LinkedEditingRanges")
        << decoder<LinkedEditingRanges>()
        << VByteArray(R"({"ranges":[)" RANGE "," RANGE R"(],"wordPattern":"[a-z]+"})");

    // Folding, selection ranges, call hierarchy, semantic tokens, monikers.
    VTest::newRow("FoldingRangeParams")
        << decoder<FoldingRangeParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"}})");
    // The kind "anything" is no key of FoldingRangeKind, so this row shows that the member is free
    // text and not the enumeration.
    VTest::newRow("FoldingRange")
        << decoder<FoldingRange>()
        << VByteArray(R"({"startLine":1,"startCharacter":2,"endLine":3,"endCharacter":4,)"
                      R"("kind":"anything"})");
    VTest::newRow("SelectionRangeParams")
        << decoder<SelectionRangeParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"},)"
                      R"("positions":[{"line":1,"character":2},{"line":3,"character":4}]})");
    // Each range points to the one around it through parent. The outermost has no parent, and the
    // member has to be left out there, not written as null.
    VTest::newRow("SelectionRange, chain of three")
        << decoder<SelectionRange>()
        << VByteArray(R"({"range":)" RANGE R"(,"parent":{"range":)" RANGE
                      R"(,"parent":{"range":{"start":{"line":0,"character":0},)"
                      R"("end":{"line":9,"character":0}}}}})");
    VTest::newRow("CallHierarchyItem") << decoder<CallHierarchyItem>() << VByteArray(ITEM);
    VTest::newRow("CallHierarchyPrepareParams")
        << decoder<CallHierarchyPrepareParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1})");
    VTest::newRow("CallHierarchyIncomingCallsParams")
        << decoder<CallHierarchyIncomingCallsParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"item":)" ITEM "}");
    VTest::newRow("CallHierarchyIncomingCall")
        << decoder<CallHierarchyIncomingCall>()
        << VByteArray(R"({"from":)" ITEM R"(,"fromRanges":[)" RANGE "]}");
    VTest::newRow("CallHierarchyOutgoingCallsParams")
        << decoder<CallHierarchyOutgoingCallsParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"item":)" ITEM "}");
    VTest::newRow("CallHierarchyOutgoingCall")
        << decoder<CallHierarchyOutgoingCall>()
        << VByteArray(R"({"to":)" ITEM R"(,"fromRanges":[]})");
    VTest::newRow("SemanticTokensParams")
        << decoder<SemanticTokensParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"}})");
    VTest::newRow("SemanticTokensDeltaParams")
        << decoder<SemanticTokensDeltaParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"},)"
                      R"("previousResultId":"3"})");
    VTest::newRow("SemanticTokensRangeParams")
        << decoder<SemanticTokensRangeParams>()
        << VByteArray(R"({"workDoneToken":1,"partialResultToken":2,"textDocument":{"uri":"u"},)"
                      R"("range":)" RANGE "}");
    VTest::newRow("SemanticTokens")
        << decoder<SemanticTokens>() << VByteArray(R"({"resultId":"R","data":[0,1,4,2,0]})");
    // In the second edit data is absent, which has to stay different from an empty list. The first
    // edit, at 5, removes one number and puts 2 and 0 in its place.
    VTest::newRow("SemanticTokensDelta")
        << decoder<SemanticTokensDelta>()
        << VByteArray(R"({"resultId":"R","edits":[{"start":5,"deleteCount":1,"data":[2,0]},)"
                      R"({"start":9,"deleteCount":0}]})");
    VTest::newRow("SemanticTokensPartialResult")
        << decoder<SemanticTokensPartialResult>() << VByteArray(R"({"data":[1,2]})");
    VTest::newRow("SemanticTokensDeltaPartialResult")
        << decoder<SemanticTokensDeltaPartialResult>()
        << VByteArray(R"({"edits":[{"start":0,"deleteCount":2}]})");
    VTest::newRow("MonikerParams")
        << decoder<MonikerParams>()
        << VByteArray(R"({)" POSITION_PARAMS R"(,"workDoneToken":1,"partialResultToken":2})");
    // Both enumerations are written as numbers here: 4 is the last key of UniquenessLevel, Global.
    // The names that the protocol uses as text are accepted on reading only, see the moniker row
    // in reading_data().
    VTest::newRow("Moniker") << decoder<Moniker>()
                             << VByteArray(
                                    R"({"scheme":"zel","identifier":"Item","unique":4,"kind":1})");

    // Initialisation and registration.
    VTest::newRow("InitializeResult, every capability")
        << decoder<InitializeResult>()
        << VByteArray(
               R"({"capabilities":{"textDocumentSync":{"openClose":true,"change":2},)"
               R"("completionProvider":{"workDoneProgress":false,"triggerCharacters":["."],)"
               R"("allCommitCharacters":[";"],"resolveProvider":true},)"
               R"("hoverProvider":true,)"
               R"("signatureHelpProvider":{"workDoneProgress":true,"triggerCharacters":["("],)"
               R"("retriggerCharacters":[","]},)"
               R"("declarationProvider":{"workDoneProgress":true,"documentSelector":[)"
               R"({"language":"zel","scheme":"file","pattern":"**/*.zel"}],"id":"d"},)"
               R"("definitionProvider":{"workDoneProgress":true},)"
               R"("typeDefinitionProvider":{"documentSelector":null,"id":"t"},)"
               R"("implementationProvider":false,)"
               R"("referencesProvider":{},)"
               R"("documentHighlightProvider":true,)"
               R"("documentSymbolProvider":{"workDoneProgress":true,"label":"Zel"},)"
               R"("codeActionProvider":{"codeActionKinds":["quickfix"],"resolveProvider":false},)"
               R"("codeLensProvider":{"workDoneProgress":true,"resolveProvider":true},)"
               R"("documentLinkProvider":{"resolveProvider":false},)"
               R"("colorProvider":{"documentSelector":[],"id":"c","workDoneProgress":true},)"
               R"("documentFormattingProvider":true,)"
               R"("documentRangeFormattingProvider":{"workDoneProgress":false},)"
               R"("documentOnTypeFormattingProvider":{"firstTriggerCharacter":"}",)"
               R"("moreTriggerCharacter":[";"]},)"
               R"("renameProvider":{"workDoneProgress":true,"prepareProvider":true},)"
               R"("foldingRangeProvider":{"documentSelector":[],"workDoneProgress":true,"id":"f"},)"
               R"("executeCommandProvider":{"workDoneProgress":true,"commands":["a","b"]},)"
               R"("selectionRangeProvider":{"workDoneProgress":true},)"
               R"("linkedEditingRangeProvider":{"documentSelector":[],"id":"l"},)"
               R"("callHierarchyProvider":true,)"
               R"("semanticTokensProvider":{"documentSelector":[{"language":"zel"}],)"
               R"("workDoneProgress":true,"legend":{"tokenTypes":["type"],)"
               R"("tokenModifiers":["static"]},"range":true,"full":{"delta":true},"id":"s"},)"
               R"("monikerProvider":{"documentSelector":[],"workDoneProgress":false},)"
               R"("workspaceSymbolProvider":{"workDoneProgress":true},)"
               R"("workspace":{"workspaceFolders":{"supported":true,"changeNotifications":true}},)"
               R"("experimental":{"addBuildDirs":{"supported":true}}},)"
               R"("serverInfo":{"name":"zells","version":"6"}})");
    // Two members take a shorter form than in the row before: the sync member is the bare number
    // 2, which is Incremental, instead of an options object, and full is a plain true instead of
    // an object with delta.
    VTest::newRow("InitializeResult, the sync kind as a number")
        << decoder<InitializeResult>()
        << VByteArray(R"({"capabilities":{"textDocumentSync":2,"semanticTokensProvider":)"
                      R"({"legend":{"tokenTypes":[],"tokenModifiers":[]},"full":true}}})");
    VTest::newRow("WorkspaceFoldersServerCapabilities")
        << decoder<WorkspaceFoldersServerCapabilities>()
        << VByteArray(R"({"supported":true,"changeNotifications":"id"})");
    VTest::newRow("RegistrationParams")
        << decoder<RegistrationParams>()
        << VByteArray(R"({"registrations":[{"id":"1","method":"workspace/didChangeWatchedFiles",)"
                      R"("registerOptions":{"watchers":[{"globPattern":"zeldir"}]}},)"
                      R"({"id":"2","method":"m"}]})");
    // The key is spelt "unregisterations" in the protocol itself, so it must stay as it is;
    // reading_data() has a row for what happens with the spelling one would expect.
    VTest::newRow("UnregistrationParams")
        << decoder<UnregistrationParams>()
        << VByteArray(R"({"unregisterations":[{"id":"1","method":"m"}]})");
    VTest::newRow("InitializedParams") << decoder<InitializedParams>() << VByteArray("{}");
    VTest::newRow("SetTraceParams")
        << decoder<SetTraceParams>() << VByteArray(R"({"value":"verbose"})");
    VTest::newRow("LogTraceParams")
        << decoder<LogTraceParams>() << VByteArray(R"({"message":"m","verbose":"v"})");
    // The capabilities nest many small records, and a member lost in one of them changes only a
    // few characters of the output, so the whole text is compared. The process id is a number and
    // the root URI a text here; the row after this one has null for both.
    VTest::newRow("InitializeParams, every member")
        << decoder<InitializeParams>()
        << VByteArray(
               R"({"workDoneToken":"w","processId":4242,"clientInfo":{"name":"editor"},)"
               R"("locale":"de","rootPath":"/src","rootUri":"file:///src",)"
               R"("initializationOptions":[1,"a"],"capabilities":{)"
               R"("workspace":{"workspaceFolders":true},"textDocument":{)"
               R"("synchronization":{"dynamicRegistration":true,"willSave":true,)"
               R"("willSaveWaitUntil":false,"didSave":true},)"
               R"("completion":{"dynamicRegistration":false,"completionItem":{"snippetSupport":true},)"
               R"("completionItemKind":{"valueSet":[1,2]},"contextSupport":true},)"
               R"("hover":{"dynamicRegistration":true,"contentFormat":["markdown","plaintext"]},)"
               R"("signatureHelp":{"dynamicRegistration":true,"signatureInformation":{},)"
               R"("contextSupport":false},)"
               R"("declaration":{"dynamicRegistration":true,"linkSupport":true},)"
               R"("definition":{"linkSupport":false},)"
               R"("typeDefinition":{"dynamicRegistration":false,"linkSupport":true},)"
               R"("implementation":{"dynamicRegistration":true},)"
               R"("references":{"dynamicRegistration":true},)"
               R"("documentHighlight":{"dynamicRegistration":false},)"
               R"("documentSymbol":{"dynamicRegistration":true,"symbolKind":{"valueSet":[1]},)"
               R"("hierarchicalDocumentSymbolSupport":true,"tagSupport":{"valueSet":[1]},)"
               R"("labelSupport":false},)"
               R"("codeAction":{"dynamicRegistration":true,"codeActionLiteralSupport":{},)"
               R"("isPreferredSupport":true,"disabledSupport":false,"dataSupport":true,)"
               R"("resolveSupport":{"properties":["edit"]},"honorsChangeAnnotations":false},)"
               R"("codeLens":{"dynamicRegistration":true},)"
               R"("documentLink":{"dynamicRegistration":true,"tooltipSupport":true},)"
               R"("colorProvider":{"dynamicRegistration":true},)"
               R"("formatting":{"dynamicRegistration":true},)"
               R"("rangeFormatting":{"dynamicRegistration":false},)"
               R"("onTypeFormatting":{"dynamicRegistration":true},)"
               R"("rename":{"dynamicRegistration":true,"prepareSupport":true,)"
               R"("prepareSupportDefaultBehavior":1,"honorsChangeAnnotations":true},)"
               R"("publishDiagnostics":{"relatedInformation":true,"tagSupport":{"valueSet":[1,2]},)"
               R"("versionSupport":false,"codeDescriptionSupport":true,"dataSupport":true},)"
               R"("foldingRange":{"dynamicRegistration":true,"rangeLimit":5000,)"
               R"("lineFoldingOnly":true},)"
               R"("selectionRange":{"dynamicRegistration":true},)"
               R"("linkedEditingRange":{"dynamicRegistration":true},)"
               R"("callHierarchy":{"dynamicRegistration":true},)"
               R"("semanticTokens":{"dynamicRegistration":true,"requests":{"range":true,)"
               R"("full":{"delta":true}},"tokenTypes":["type"],"tokenModifiers":["static"],)"
               R"("formats":["relative"],"overlappingTokenSupport":false,)"
               R"("multilineTokenSupport":true},)"
               R"("moniker":{"dynamicRegistration":false}},)"
               R"("window":{"workDoneProgress":true},"general":{"regularExpressions":{}},)"
               R"("experimental":[1]},"trace":"messages",)"
               R"("workspaceFolders":[{"uri":"file:///src","name":"src"}]})");
    // Process id and root URI are null by value and have to be written again. Root path and
    // workspace folders are absent, and must stay absent although a default InitializeParams holds
    // null for them, as the first row of writing_data() shows.
    VTest::newRow("InitializeParams, nulls")
        << decoder<InitializeParams>()
        << VByteArray(R"({"processId":null,"rootUri":null,"capabilities":{}})");
}

void TestVLspRecords::roundTrip()
{
    VFETCH(LspTest::Decoder, decoder);
    VFETCH(VByteArray, input);

    const VJsonValue value = json(input);
    // A text that does not parse gives an undefined value, which the decoder would take for an
    // absent record. Checking it here tells a typing slip in a row from a failure of the reader.
    VVERIFY2(!value.isUndefined(), "the row's JSON text parses");
    const LspTest::Decoded decoded = decoder(value);
    VCOMPARE(decoded.messages, VStringList());
    // Checked apart from the messages because a missing required record makes reading fail without
    // any message, as rows in reading_data() show.
    VVERIFY(!decoded.failed);
    // Both sides go through compact(), which gives the members in alphabetical order, so a row may
    // list its members in a different order than the record declares them.
    VCOMPARE(compact(decoded.written), compact(value));
}

// Records built in code write the JSON of the protocol.
void TestVLspRecords::writing_data()
{
    VTest::addColumn<Build>("build");
    VTest::addColumn<VByteArray>("expected");

    // Four members are written as null although nobody set them. Process id and root URI are
    // required by the protocol. Root path and workspace folders are optionals that start out
    // holding null, so a client that does not want them has to reset them, as the next row does
    // with rootPath.
    VTest::newRow("default InitializeParams: the nulls and empty capabilities")
        << built(InitializeParams())
        << VByteArray(R"({"processId":null,"rootPath":null,"rootUri":null,"capabilities":{},)"
                      R"("workspaceFolders":null})");
    VTest::newRow("InitializeParams without rootPath, with trace and content formats")
        << Build([] {
               InitializeParams params;
               params.rootPath.reset();
               params.rootUri = VByteArray("file:///src");
               params.trace = TraceValue::Verbose;
               // Each emplace() creates the optional record and returns a reference to it, so the
               // chain makes the text-document capabilities, then hover inside them, and then
               // assigns the list. Both levels are empty but for this one member, and the output
               // has only it.
               params.capabilities.textDocument.emplace().hover.emplace().contentFormat =
                   VList<MarkupKind>{MarkupKind::Markdown, MarkupKind::PlainText};
               return VTypedJson::toJsonValue(params);
           })
        << VByteArray(R"({"processId":null,"rootUri":"file:///src","trace":"verbose",)"
                      R"("workspaceFolders":null,"capabilities":{"textDocument":{"hover":)"
                      R"({"contentFormat":["markdown","plaintext"]}}}})");
    VTest::newRow("present empty per-feature capabilities are empty objects")
        << Build([] {
               TextDocumentClientCapabilities capabilities;
               // An emplaced record without members is present and writes {}. Features not touched
               // here are absent and leave no trace, so a client can announce a feature without
               // any detail.
               capabilities.publishDiagnostics.emplace();
               capabilities.typeDefinition.emplace().linkSupport = true;
               capabilities.foldingRange.emplace().rangeLimit = 10;
               return VTypedJson::toJsonValue(capabilities);
           })
        << VByteArray(R"({"publishDiagnostics":{},"typeDefinition":{"linkSupport":true},)"
                      R"("foldingRange":{"rangeLimit":10}})");
    // Lists that the protocol requires are written even when empty, here three of them and the
    // requests object. The row above shows the opposite rule for optional members, which stay out
    // until they are set.
    VTest::newRow("SemanticTokensClientCapabilities: required members when empty")
        << built(SemanticTokensClientCapabilities())
        << VByteArray(R"({"requests":{},"tokenTypes":[],"tokenModifiers":[],"formats":[]})");
    VTest::newRow("default InitializeResult")
        << built(InitializeResult()) << VByteArray(R"({"capabilities":{}})");
    VTest::newRow("capabilities: alternatives as they are held")
        << Build([] {
               // Many capabilities are variants, and what is written depends on the alternative
               // held, with no mark of its type: true gives a boolean, a default options record
               // gives {}, and TextDocumentSyncKind::Incremental gives the bare number 2. Records
               // with required members show them also when fresh, such as "documentSelector":null
               // and "commands":[].
               ServerCapabilities capabilities;
               capabilities.hoverProvider = true;
               capabilities.definitionProvider = DefinitionOptions();
               capabilities.textDocumentSync = TextDocumentSyncKind::Incremental;
               capabilities.declarationProvider = DeclarationRegistrationOptions();
               capabilities.executeCommandProvider.emplace();
               capabilities.documentOnTypeFormattingProvider.emplace();
               capabilities.semanticTokensProvider = SemanticTokensOptions();
               return VTypedJson::toJsonValue(capabilities);
           })
        << VByteArray(R"({"hoverProvider":true,"definitionProvider":{},"textDocumentSync":2,)"
                      R"("declarationProvider":{"documentSelector":null},)"
                      R"("executeCommandProvider":{"commands":[]},)"
                      R"("documentOnTypeFormattingProvider":{"firstTriggerCharacter":""},)"
                      R"("semanticTokensProvider":{"legend":{"tokenTypes":[],)"
                      R"("tokenModifiers":[]}}})");
    VTest::newRow("sync options") << built(
                                         TextDocumentSyncOptions{true, TextDocumentSyncKind::Full})
                                  << VByteArray(R"({"openClose":true,"change":1})");
    VTest::newRow("registration options with an empty selector") << Build([] {
        MonikerRegistrationOptions options;
        // The selector is a list or null and starts as null, so the empty list has to be set
        // explicitly. In the protocol a null selector hands the choice to the client, so the two
        // must not be mixed up.
        options.documentSelector = VList<DocumentFilter>();
        return VTypedJson::toJsonValue(options);
    }) << VByteArray(R"({"documentSelector":[]})");
    VTest::newRow("WorkspaceFoldersServerCapabilities")
        << built(WorkspaceFoldersServerCapabilities{true, std::variant<VByteArray, bool>(true)})
        << VByteArray(R"({"supported":true,"changeNotifications":true})");
    VTest::newRow("Registration without options")
        << built(Registration{"r1", "workspace/didChangeWatchedFiles", std::nullopt})
        << VByteArray(R"({"id":"r1","method":"workspace/didChangeWatchedFiles"})");
    VTest::newRow("watchers: none, and one without kind") << Build([] {
        // Several conversions are put into one array here and in later rows, so a single expected
        // text covers related cases. The order in the array has to match the order in the text.
        return VJsonValue(
            VJsonArray{VTypedJson::toJsonValue(DidChangeWatchedFilesRegistrationOptions()),
                       VTypedJson::toJsonValue(DidChangeWatchedFilesRegistrationOptions{
                           {FileSystemWatcher{"*.zeltypes", std::nullopt}}})});
    }) << VByteArray(R"([{"watchers":[]},{"watchers":[{"globPattern":"*.zeltypes"}]}])");
    VTest::newRow("Diagnostic with range and empty message only")
        << built(Diagnostic{range(0, 1, 0, 2)})
        << VByteArray(R"({"range":{"start":{"line":0,"character":1},)"
                      R"("end":{"line":0,"character":2}},"message":""})");
    VTest::newRow("Diagnostic severity, tags and codes") << Build([] {
        Diagnostic first;
        first.severity = DiagnosticSeverity::Warning;
        first.tags = VList<DiagnosticTag>{DiagnosticTag::Unnecessary, DiagnosticTag::Deprecated};
        first.code = 42;
        // An explicit JSON null in the free data member is present and is written as null. Reading
        // is not symmetric: a row in reading_data() shows a null there being dropped.
        first.data = VJsonValue(VJsonValue::Null);
        Diagnostic second;
        second.code = VByteArray("E42");
        return VJsonValue(VJsonArray{
            VTypedJson::toJsonValue(first)["severity"], VTypedJson::toJsonValue(first)["tags"],
            VTypedJson::toJsonValue(first)["code"], VTypedJson::toJsonValue(first)["data"],
            VTypedJson::toJsonValue(second)["code"]});
    }) << VByteArray(R"([2,[1,2],42,null,"E42"])");
    VTest::newRow("PublishDiagnosticsParams without version and diagnostics")
        << built(PublishDiagnosticsParams{"file:///a.zel"})
        << VByteArray(R"({"uri":"file:///a.zel","diagnostics":[]})");
    // The third member is an optional list. Given as an empty list it is written as [], which
    // tells a command with no arguments from one that does not mention them.
    VTest::newRow("Command with present empty arguments")
        << built(Command{"t", "c", VList<VJsonValue>()})
        << VByteArray(R"({"title":"t","command":"c","arguments":[]})");
    VTest::newRow("CodeAction with a present empty edit") << Build([] {
        CodeAction action;
        action.title = "fix";
        action.edit.emplace();
        return VTypedJson::toJsonValue(action);
    }) << VByteArray(R"({"title":"fix","edit":{}})");
    VTest::newRow("TextDocumentEdit with null version and no edits")
        << built(TextDocumentEdit{{"file:///a.zel", nullptr}, {}})
        << VByteArray(R"({"textDocument":{"uri":"file:///a.zel","version":null},"edits":[]})");
    // The writer does not fill in the kind: an empty kind goes out as an empty text. Code that
    // gives the members by position has to give "create" itself.
    VTest::newRow("CreateFile: present empty options, empty kind")
        << built(CreateFile{"", "file:///n.zel", CreateFileOptions(), std::nullopt})
        << VByteArray(R"({"kind":"","uri":"file:///n.zel","options":{}})");
    // A variant without a value given holds its first alternative, so the first entry is an empty
    // workspace edit and writes {}. Null has to be asked for with nullptr.
    VTest::newRow("workspace edit or null") << Build([] {
        return VJsonValue(VJsonArray{
            VTypedJson::toJsonValue(std::variant<WorkspaceEdit, std::nullptr_t>()),
            VTypedJson::toJsonValue(std::variant<WorkspaceEdit, std::nullptr_t>(nullptr))});
    }) << VByteArray(R"([{},null])");
    VTest::newRow("FormattingOptions: further properties are never written") << Build([] {
        FormattingOptions options;
        options.tabSize = 4;
        options.insertSpaces = true;
        // The extra property is put in only to show that it does not reach the output. Reading
        // drops such properties as well, so extraFields does not travel through JSON in either
        // direction.
        options.extraFields.insert(u"zelIndent"_s, 2);
        return VTypedJson::toJsonValue(options);
    }) << VByteArray(R"({"tabSize":4,"insertSpaces":true})");
    VTest::newRow("DocumentRangeFormattingParams with a token")
        << built(DocumentRangeFormattingParams{7, {"u"}, range(1, 0, 2, 0), {2, false}})
        << VByteArray(R"({"workDoneToken":7,"textDocument":{"uri":"u"},"range":{"start":)"
                      R"({"line":1,"character":0},"end":{"line":2,"character":0}},)"
                      R"("options":{"tabSize":2,"insertSpaces":false}})");
    VTest::newRow("CompletionItem: kind, detail and snippet format") << Build([] {
        CompletionItem item;
        item.label = "width";
        // The kind of a completion item is free JSON, not the enumeration, so it takes a
        // VJsonValue and is written as it is. The snippet format is an enumeration and becomes 2.
        item.kind = VJsonValue(7);
        item.detail = VByteArray("D");
        item.insertTextFormat = InsertTextFormat::Snippet;
        return VTypedJson::toJsonValue(item);
    }) << VByteArray(R"({"detail":"D","insertTextFormat":2,"kind":7,"label":"width"})");
    VTest::newRow("CompletionItem documentation as text and as markup")
        << Build([] {
               CompletionItem text{"a"};
               text.documentation = VByteArray("T");
               CompletionItem markup{"b"};
               markup.documentation = MarkupContent{MarkupKind::Markdown, "V"};
               return VJsonValue(
                   VJsonArray{VTypedJson::toJsonValue(text), VTypedJson::toJsonValue(markup)});
           })
        << VByteArray(R"([{"label":"a","documentation":"T"},)"
                      R"({"label":"b","documentation":{"kind":"markdown","value":"V"}}])");
    VTest::newRow("completion results") << Build([] {
        using Result = std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t>;
        return VJsonValue(VJsonArray{VTypedJson::toJsonValue(Result()),
                                     VTypedJson::toJsonValue(Result(CompletionList{true, {}})),
                                     VTypedJson::toJsonValue(Result(nullptr))});
    }) << VByteArray(R"([[],{"isIncomplete":true,"items":[]},null])");
    VTest::newRow("CompletionParams with a trigger character")
        << Build([] {
               CompletionParams params;
               params.textDocument.uri = "u";
               params.context = CompletionContext{CompletionTriggerKind::TriggerCharacter, "."};
               return VTypedJson::toJsonValue(params);
           })
        << VByteArray(R"({"textDocument":{"uri":"u"},"position":{"line":0,"character":0},)"
                      R"("context":{"triggerCharacter":".","triggerKind":2}})");
    // The two text enumerations differ for values outside their keys: MarkupKind(5) falls back to
    // the number 5, while TraceValue(7) becomes an empty text. A fresh SetTraceParams holds off.
    VTest::newRow("enumerations written as text, and their values outside the keys") << Build([] {
        return VJsonValue(
            VJsonArray{VTypedJson::toJsonValue(MarkupContent{MarkupKind(5), "v"})["kind"],
                       VTypedJson::toJsonValue(SetTraceParams{TraceValue(7)})["value"],
                       VTypedJson::toJsonValue(SetTraceParams())["value"],
                       VTypedJson::toJsonValue(SetTraceParams{TraceValue::Messages})["value"]});
    }) << VByteArray(R"([5,"","off","messages"])");
    VTest::newRow("Hover: markdown without range")
        << built(Hover{MarkupContent{MarkupKind::Markdown, "V"}, std::nullopt})
        << VByteArray(R"({"contents":{"kind":"markdown","value":"V"}})");
    VTest::newRow("Hover: a list of marked strings")
        << built(Hover{
               VList<MarkedString>{VByteArray("T"), StringAndLanguage{u"zel"_s, u"Item {}"_s}},
               range(0, 0, 0, 1)})
        << VByteArray(R"({"contents":["T",{"language":"zel","value":"Item {}"}],"range":)"
                      R"({"start":{"line":0,"character":0},"end":{"line":0,"character":1}}})");
    VTest::newRow("SignatureHelpParams: context with empty active signature help") << Build([] {
        SignatureHelpParams params;
        // Only the context is picked from the written record. isRetrigger is a required boolean
        // and is written as false, whereas the trigger character and the active signature help are
        // not set and leave no member.
        params.context = SignatureHelpContext{SignatureHelpTriggerKind::Invoked};
        return VTypedJson::toJsonValue(params)["context"];
    }) << VByteArray(R"({"triggerKind":1,"isRetrigger":false})");
    // By position the values are name, detail, kind, tags, deprecated, range and selection range.
    // SymbolKind::Class is written as 5. The children are not given, so the optional list is
    // absent and not [].
    VTest::newRow("DocumentSymbol: required members only")
        << built(DocumentSymbol{"N", std::nullopt, SymbolKind::Class, std::nullopt, std::nullopt,
                                range(0, 0, 1, 0), range(0, 0, 0, 1)})
        << VByteArray(R"({"name":"N","kind":5,"range":{"start":{"line":0,"character":0},)"
                      R"("end":{"line":1,"character":0}},"selectionRange":{"start":)"
                      R"({"line":0,"character":0},"end":{"line":0,"character":1}}})");
    VTest::newRow("DocumentSymbolParams with a token")
        << built(DocumentSymbolParams{4, std::nullopt, {"u"}})
        << VByteArray(R"({"textDocument":{"uri":"u"},"workDoneToken":4})");
    VTest::newRow("DefinitionParams with a text token")
        << Build([] {
               DefinitionParams params;
               params.textDocument.uri = "u";
               params.position = {3, 7};
               params.workDoneToken = VByteArray("T");
               return VTypedJson::toJsonValue(params);
           })
        << VByteArray(R"({"textDocument":{"uri":"u"},"position":{"line":3,"character":7},)"
                      R"("workDoneToken":"T"})");
    VTest::newRow("ReferenceParams: the context is always written")
        << built(ReferenceParams())
        << VByteArray(R"({"textDocument":{"uri":""},)"
                      R"("position":{"line":0,"character":0},)"
                      R"("context":{"includeDeclaration":false}})");
    VTest::newRow("LocationLink without origin range")
        << built(LocationLink{std::nullopt, "t", range(0, 0, 0, 0), range(0, 0, 0, 0)})
        << VByteArray(R"({"targetUri":"t","targetRange":{"start":{"line":0,"character":0},)"
                      R"("end":{"line":0,"character":0}},"targetSelectionRange":{"start":)"
                      R"({"line":0,"character":0},"end":{"line":0,"character":0}}})");
    VTest::newRow("WillSaveTextDocumentParams")
        << built(WillSaveTextDocumentParams{{"u"}, TextDocumentSaveReason::FocusOut})
        << VByteArray(R"({"textDocument":{"uri":"u"},"reason":3})");
    // The variant of three possible answers writes just the alternative it holds. The edit stands
    // for start 5, one number deleted, and 2 and 0 inserted; positions count single integers, not
    // the groups of five that make a token.
    VTest::newRow("semantic-token delta result")
        << built(std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t>(
               SemanticTokensDelta{"R", {SemanticTokensEdit{5, 1, VList<int>{2, 0}}}}))
        << VByteArray(R"({"edits":[{"data":[2,0],"deleteCount":1,"start":5}],"resultId":"R"})");
    VTest::newRow("SemanticTokens without tokens")
        << built(SemanticTokens()) << VByteArray(R"({"data":[]})");
    VTest::newRow("CallHierarchyItem without optional members")
        << built(CallHierarchyItem{"f", SymbolKind::Function})
        << VByteArray(R"({"name":"f","kind":12,"uri":"","range":{"start":{"line":0,)"
                      R"("character":0},"end":{"line":0,"character":0}},"selectionRange":)"
                      R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})");
    VTest::newRow("Color: whole components")
        << built(Color{1, 0, 0, 1}) << VByteArray(R"({"red":1,"green":0,"blue":0,"alpha":1})");
    // Shows what a record holds before anything is set. The token is a variant whose first
    // alternative is a number, hence 0, and the request id one whose first alternative is text,
    // hence "". Settings are null when fresh, while absent settings read from JSON are undefined
    // and not written.
    VTest::newRow("fresh records with variants and free JSON") << Build([] {
        return VJsonValue(VJsonArray{VTypedJson::toJsonValue(WorkDoneProgressCreateParams()),
                                     VTypedJson::toJsonValue(CancelParams()),
                                     VTypedJson::toJsonValue(DidChangeConfigurationParams()),
                                     VTypedJson::toJsonValue(ConfigurationItem()),
                                     VTypedJson::toJsonValue(InitializedParams()),
                                     VTypedJson::toJsonValue(ShowMessageRequestParams())});
    }) << VByteArray(R"([{"token":0},{"id":""},{"settings":null},{},{},{"type":0,"message":""}])");
    VTest::newRow("ShowMessageRequestParams with a present empty action list")
        << built(ShowMessageRequestParams{MessageType::Info, "m", VList<MessageActionItem>()})
        << VByteArray(R"({"type":3,"message":"m","actions":[]})");
    VTest::newRow("ShowDocumentParams with the uri only")
        << built(ShowDocumentParams{"u"}) << VByteArray(R"({"uri":"u"})");
    VTest::newRow("AddBuildDirsParams, the second entry without folders")
        << built(Notifications::AddBuildDirsParams{
               {UriToBuildDirs{"file:///a.zel", {"/b"}}, UriToBuildDirs{"file:///c.zel", {}}}})
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"file:///a.zel","buildDirs":["/b"]},)"
                      R"({"baseUri":"file:///c.zel","buildDirs":[]}]})");
    VTest::newRow("UnregistrationParams")
        << built(UnregistrationParams{{Unregistration{"1", "m"}}})
        << VByteArray(R"({"unregisterations":[{"id":"1","method":"m"}]})");
    VTest::newRow("ResponseError without data")
        << built(ResponseError{-32002, "not initialized"})
        << VByteArray(R"({"code":-32002,"message":"not initialized"})");
    VTest::newRow("progress tokens as request ids") << Build([] {
        return VJsonValue(VJsonArray{VTypedJson::toJsonValue(ProgressToken(5)),
                                     VTypedJson::toJsonValue(ProgressToken("abc"))});
    }) << VByteArray(R"([5,"abc"])");
}

void TestVLspRecords::writing()
{
    VFETCH(Build, build);
    VFETCH(VByteArray, expected);

    const VJsonValue expectedValue = json(expected);
    VVERIFY2(!expectedValue.isUndefined(), "the row's JSON text parses");
    // The conversion to JSON happens here, not while the table is filled. Parsing the expected
    // text first and printing both sides with compact() makes the layout and member order of a row
    // irrelevant.
    VCOMPARE(compact(build()), compact(expectedValue));
}

// Reading: what a record takes from JSON with wrong, missing, null and extra
// members, the reader's warnings (with their paths), and what it then writes.
void TestVLspRecords::reading_data()
{
    // A failed read still produces a record, so the messages, the failed flag and the record
    // written afterwards are separate columns. The written text is where a row shows which members
    // were still read and which kept their defaults.
    VTest::addColumn<LspTest::Decoder>("decoder");
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VStringList>("messages");
    VTest::addColumn<bool>("failed");
    VTest::addColumn<VByteArray>("written");

    // Builds the reader's warning for a plain value that is absent or has the wrong type;
    // missing(".character", "int") gives ".character misses value of type int". The path starts
    // with a dot and has list positions as parts, as in ".files.0.newUri".
    const auto missing = [](const char *path, const char *type) {
        return u"%1 misses value of type %2"_s.arg(VString::fromUtf8(path),
                                                   VString::fromUtf8(type));
    };
    // A variant that matches no alternative reports this line, then for each alternative a line
    // with its type name and the messages of that trial. The order of the alternatives is that of
    // the variant, so the rows also fix which one is tried first.
    const VString allFailed = u"All options of variant failed:"_s;
    const auto failedType = [](const VString &type) {
        return u"Type %1 failed with errors:"_s.arg(type);
    };

    // A failed root URI, and then the workspace folders, whose trial begins
    // after that failure: each of its alternatives reports the earlier
    // messages again.
    const VStringList rootUriFailure{allFailed, failedType(LspTest::typeName<VByteArray>()),
                                     missing(".rootUri", "string"),
                                     failedType(LspTest::typeName<std::nullptr_t>()),
                                     u".rootUri is supposed to be null, but is 1"_s};

    // The usual pattern for a required plain member: one warning with the path, the failed flag
    // set, and the default 0 written for the member. The line, which was given, keeps its 3.
    VTest::newRow("missing int") << decoder<Position>() << VByteArray(R"({"line":3})")
                                 << VStringList{missing(".character", "int")} << true
                                 << VByteArray(R"({"line":3,"character":0})");
    // A number that is not whole is accepted as present but read as 0, neither rounded nor
    // reported. That differs from the row above, where the member is absent and reading fails.
    VTest::newRow("fraction and extra member: silently dropped")
        << decoder<Position>() << VByteArray(R"({"line":2.5,"character":1,"column":9})")
        << VStringList() << false << VByteArray(R"({"line":0,"character":1})");
    // The flag is the only sign here. A caller that looked at the messages alone would take the
    // zero end position for data that had been sent.
    VTest::newRow("missing required record: failed without a message")
        << decoder<Range>() << VByteArray(R"({"start":{"line":1,"character":1}})") << VStringList()
        << true
        << VByteArray(R"({"start":{"line":1,"character":1},"end":{"line":0,"character":0}})");
    // The position in the input is complete, yet it is written as 0 and 0: the missing URI comes
    // first in the reading order, and once reading has failed, a nested record is not opened any
    // more.
    VTest::newRow("after a failure no further record is entered")
        << decoder<TextDocumentPositionParams>()
        << VByteArray(R"({"textDocument":{},"position":{"line":3,"character":4}})")
        << VStringList{missing(".textDocument.uri", "string")} << true
        << VByteArray(R"({"textDocument":{"uri":""},"position":{"line":0,"character":0}})");
    // Severity and tags accept names in any case, and digits as text: "warning" becomes 2,
    // "deprecated" 2 and "1" becomes 1. The null in data is dropped because the optional member
    // treats null as absent, and the unknown member passes without a message.
    VTest::newRow("diagnostic severity by name, optional data null")
        << decoder<Diagnostic>()
        << VByteArray(R"({"range":)" RANGE R"(,"severity":"warning","message":"m","data":null,)"
                      R"("tags":["deprecated","1"],"unknown":{"x":1}})")
        << VStringList() << false
        << VByteArray(R"({"range":)" RANGE R"(,"severity":2,"message":"m","tags":[2,1]})");
    // A boolean names no severity, but the member was there, so the optional is filled with 0 and
    // not left empty. Code that uses the severity has to expect this 0, which lies below the four
    // keys, 1 to 4.
    VTest::newRow("diagnostic severity of another type reads as 0, present")
        << decoder<Diagnostic>()
        << VByteArray(R"({"range":)" RANGE R"(,"severity":true,"message":"m"})") << VStringList()
        << false << VByteArray(R"({"range":)" RANGE R"(,"severity":0,"message":"m"})");
    // The first element fails for its message, and its range is kept as it was read before that.
    // The second is complete in the input but is not entered after the failure; it still takes its
    // place in the list, with defaults, so the length is right and the content is not.
    VTest::newRow("published diagnostics: later elements keep their defaults")
        << decoder<PublishDiagnosticsParams>()
        << VByteArray(R"({"uri":"u","diagnostics":[{"range":)" RANGE R"(},)"
                      R"({"range":)" RANGE R"(,"message":"second"}]})")
        << VStringList{missing(".diagnostics.0.message", "string")} << true
        << VByteArray(R"({"uri":"u","diagnostics":[{"range":)" RANGE R"(,"message":""},)"
                      R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,)"
                      R"("character":0}},"message":""}]})");
    VTest::newRow("lists that are not arrays read as empty")
        << decoder<PublishDiagnosticsParams>()
        << VByteArray(R"({"uri":"u","diagnostics":{"range":{}}})") << VStringList() << false
        << VByteArray(R"({"uri":"u","diagnostics":[]})");
    VTest::newRow("code-action params without range: context not read, no message")
        << decoder<CodeActionParams>()
        << VByteArray(R"({"textDocument":{"uri":"u"},"context":{"diagnostics":[{"range":)" RANGE
                      R"(,"message":"m"}]}})")
        << VStringList() << true
        << VByteArray(R"({"textDocument":{"uri":"u"},"range":{"start":{"line":0,"character":0},)"
                      R"("end":{"line":0,"character":0}},"context":{"diagnostics":[]}})");
    // The message names the path and the value found, a different wording from that for plain
    // values, because an object was expected. The optional is still filled, so disabled is written
    // as an empty object.
    VTest::newRow("code action: disabled of another type")
        << decoder<CodeAction>() << VByteArray(R"({"title":"t","disabled":5})")
        << VStringList{u"Error: expected an object at .disabled, not 5"_s} << true
        << VByteArray(R"({"title":"t","disabled":{}})");
    VTest::newRow("formatting options: further properties dropped without a message")
        << decoder<FormattingOptions>()
        << VByteArray(R"({"tabSize":4,"insertSpaces":true,"zelIndent":2})") << VStringList()
        << false << VByteArray(R"({"tabSize":4,"insertSpaces":true})");
    // Both warnings appear, so a failure does not stop the reading of further plain members; it
    // stops the opening of further records.
    VTest::newRow("formatting options without tabSize and insertSpaces")
        << decoder<FormattingOptions>() << VByteArray("{}")
        << VStringList{missing(".tabSize", "int"), missing(".insertSpaces", "bool")} << true
        << VByteArray(R"({"tabSize":0,"insertSpaces":false})");
    VTest::newRow("didOpen without textDocument: no message")
        << decoder<DidOpenTextDocumentParams>() << VByteArray("{}") << VStringList() << true
        << VByteArray(R"({"textDocument":{"uri":"","languageId":"","version":0,"text":""}})");
    // The version stands in a record that is already open, so it is read after the missing URI.
    // The changes come later: the list keeps its one element, but that element is a default change
    // with an empty text and no range, which would mean replacing the whole document by nothing.
    // The failed flag therefore has to be looked at before the record is used.
    VTest::newRow("didChange: uri missing, version still read, changes default")
        << decoder<DidChangeTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"version":5},"contentChanges":[{"range":)" RANGE
                      R"(,"text":"x"}]})")
        << VStringList{missing(".textDocument.uri", "string")} << true
        << VByteArray(R"({"textDocument":{"uri":"","version":5},"contentChanges":[{"text":""}]})");
    VTest::newRow("change with null range replaces the whole text")
        << decoder<TextDocumentContentChangeEvent>()
        << VByteArray(R"({"range":null,"rangeLength":null,"text":"all"})") << VStringList() << false
        << VByteArray(R"({"text":"all"})");
    // The type of a file event is a plain int and not FileChangeType, so the digit text that
    // enumerations accept is refused here with a warning.
    VTest::newRow("file event type is a number only")
        << decoder<FileEvent>() << VByteArray(R"({"uri":"u","type":"2"})")
        << VStringList{missing(".type", "int")} << true << VByteArray(R"({"uri":"u","type":0})");
    VTest::newRow("save reason by name, any case")
        << decoder<WillSaveTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"u"},"reason":"afterdelay"})") << VStringList()
        << false << VByteArray(R"({"textDocument":{"uri":"u"},"reason":2})");
    VTest::newRow("save reason of another type reads as 0")
        << decoder<WillSaveTextDocumentParams>()
        << VByteArray(R"({"textDocument":{"uri":"u"},"reason":true})") << VStringList() << false
        << VByteArray(R"({"textDocument":{"uri":"u"},"reason":0})");
    // Absent settings stay undefined and leave no member, while a null, as in the next row, is
    // kept. The member is free JSON, so the two can be told apart.
    VTest::newRow("settings absent are undefined, not written")
        << decoder<DidChangeConfigurationParams>() << VByteArray("{}") << VStringList() << false
        << VByteArray("{}");
    VTest::newRow("settings null")
        << decoder<DidChangeConfigurationParams>() << VByteArray(R"({"settings":null})")
        << VStringList() << false << VByteArray(R"({"settings":null})");
    // Text is tried before int, as the order of the messages shows. When both fail, the variant
    // falls back to its first alternative, so the id is written as an empty text.
    VTest::newRow("cancel id null: both alternatives fail")
        << decoder<CancelParams>() << VByteArray(R"({"id":null})")
        << VStringList{allFailed, failedType(LspTest::typeName<VByteArray>()),
                       missing(".id", "string"), failedType(LspTest::typeName<int>()),
                       missing(".id", "int")}
        << true << VByteArray(R"({"id":""})");
    VTest::newRow("message type by name, absent type is 0")
        << decoder<ShowMessageParams>() << VByteArray(R"({"type":"WARNING","message":"m"})")
        << VStringList() << false << VByteArray(R"({"type":2,"message":"m"})");
    VTest::newRow("renamed files: later entries keep their defaults")
        << decoder<RenameFilesParams>()
        << VByteArray(R"({"files":[{"oldUri":"a"},{"oldUri":"b","newUri":"c"}]})")
        << VStringList{missing(".files.0.newUri", "string")} << true
        << VByteArray(R"({"files":[{"oldUri":"a","newUri":""},{"oldUri":"","newUri":""}]})");
    // The 5 counts as an empty list and raises nothing, so reading goes on to the second entry.
    // There the 7 at position 1 is not text: the warning carries the whole path, and an empty text
    // keeps the place after "/x".
    VTest::newRow("build folders: entry without folders, folder not a text")
        << decoder<Notifications::AddBuildDirsParams>()
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"a","buildDirs":5},)"
                      R"({"baseUri":"b","buildDirs":["/x",7]}]})")
        << VStringList{missing(".buildDirsToSet.1.buildDirs.1", "string")} << true
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"a","buildDirs":[]},)"
                      R"({"baseUri":"b","buildDirs":["/x",""]}]})");
    VTest::newRow("build folders: entry without baseUri")
        << decoder<Notifications::AddBuildDirsParams>()
        << VByteArray(R"({"buildDirsToSet":[{"buildDirs":["/x"]}]})")
        << VStringList{missing(".buildDirsToSet.0.baseUri", "string")} << true
        << VByteArray(R"({"buildDirsToSet":[{"baseUri":"","buildDirs":["/x"]}]})");
    // Four members with four behaviours. The kind is free JSON and keeps "weird"; the insert
    // format matches "SNIPPET" in any case; the insert mode has no key "nothing" and becomes 0;
    // the tags are plain ints, so the text "1" is refused and 0 takes its place.
    VTest::newRow("completion item: kind kept as given, format by name, text tag")
        << decoder<CompletionItem>()
        << VByteArray(R"({"label":"l","kind":"weird","insertTextFormat":"SNIPPET",)"
                      R"("insertTextMode":"nothing","tags":["1"]})")
        << VStringList{missing(".tags.0", "int")} << true
        << VByteArray(R"({"label":"l","kind":"weird","insertTextFormat":2,"insertTextMode":0,)"
                      R"("tags":[0]})");
    // The detail of the first item is still read after its label has failed, since both belong to
    // the record already open. The next two items are not entered and lose their labels, but the
    // list keeps its three places.
    VTest::newRow("completion list: items after a failing one keep their defaults")
        << decoder<CompletionList>()
        << VByteArray(R"({"isIncomplete":false,"items":[{"detail":"d"},{"label":"b"},)"
                      R"({"label":"c"}]})")
        << VStringList{missing(".items.0.label", "string")} << true
        << VByteArray(R"({"isIncomplete":false,"items":[{"label":"","detail":"d"},)"
                      R"({"label":""},{"label":""}]})");
    VTest::newRow("signature-help context: isRetrigger missing, trigger kind by name")
        << decoder<SignatureHelpContext>() << VByteArray(R"({"triggerKind":"contentchange"})")
        << VStringList{missing(".isRetrigger", "bool")} << true
        << VByteArray(R"({"triggerKind":3,"isRetrigger":false})");
    // A value that is no list is counted as having no elements, hence "not 0" for the 5. The pair
    // is not cut to length either: the next row shows three numbers refused as well, with "not 3".
    VTest::newRow("parameter label neither text nor pair")
        << decoder<ParameterInformation>() << VByteArray(R"({"label":5})")
        << VStringList{allFailed, failedType(LspTest::typeName<VByteArray>()),
                       missing(".label", "string"),
                       failedType(LspTest::typeName<std::pair<int, int>>()),
                       u".label expected 2 elements, not 0."_s}
        << true << VByteArray(R"({"label":""})");
    VTest::newRow("parameter label pair of three numbers")
        << decoder<ParameterInformation>() << VByteArray(R"({"label":[1,4,9]})")
        << VStringList{allFailed, failedType(LspTest::typeName<VByteArray>()),
                       missing(".label", "string"),
                       failedType(LspTest::typeName<std::pair<int, int>>()),
                       u".label expected 2 elements, not 3."_s}
        << true << VByteArray(R"({"label":""})");
    // The input is a list at the top, so paths begin with the position: ".1.tags.0". The tags are
    // read before the location, which is why the second symbol, though it has a full location, is
    // written with an empty one. Its absent kind became 0 without failing.
    VTest::newRow("symbol: kind by name, tag text, missing kind is 0")
        << decoder<VList<SymbolInformation>>()
        << VByteArray(R"([{"name":"a","kind":"class","location":)" LOCATION R"(},)"
                      R"({"name":"b","location":)" LOCATION R"(,"tags":["1"]}])")
        << VStringList{missing(".1.tags.0", "int")} << true
        << VByteArray(R"([{"name":"a","kind":5,"location":)" LOCATION R"(},)"
                      R"({"name":"b","kind":0,"location":{"uri":"","range":{"start":{"line":0,)"
                      R"("character":0},"end":{"line":0,"character":0}}},"tags":[0]}])");
    // Compare with the next row: an absent context fails silently, while a context that is there
    // but lacks its boolean fails with the path of that boolean. The written record is the same in
    // both.
    VTest::newRow("references without context: no message")
        << decoder<ReferenceParams>() << VByteArray("{" POSITION_PARAMS "}") << VStringList()
        << true << VByteArray("{" POSITION_PARAMS R"(,"context":{"includeDeclaration":false}})");
    VTest::newRow("references context without includeDeclaration")
        << decoder<ReferenceParams>() << VByteArray("{" POSITION_PARAMS R"(,"context":{}})")
        << VStringList{missing(".context.includeDeclaration", "bool")} << true
        << VByteArray("{" POSITION_PARAMS R"(,"context":{"includeDeclaration":false}})");
    // The absent root URI is null by value and is written as null. Root path and workspace folders
    // lose the null they hold by default, since reading found no such members.
    VTest::newRow("initialize: process id only")
        << decoder<InitializeParams>() << VByteArray(R"({"processId":42,"capabilities":{}})")
        << VStringList() << false
        << VByteArray(R"({"processId":42,"rootUri":null,"capabilities":{}})");
    // An undefined input leaves the record untouched, so the nulls of rootPath and
    // workspaceFolders from its default state are still written. The next row differs just there:
    // a null input is read member by member, and both optionals are cleared. Both inputs fail
    // without a message.
    VTest::newRow("initialize: absent params keep every default, without a message")
        << decoder<InitializeParams>() << VByteArray() << VStringList() << true
        << VByteArray(R"({"processId":null,"rootPath":null,"rootUri":null,"capabilities":{},)"
                      R"("workspaceFolders":null})");
    VTest::newRow("initialize: null params are read as an object without members")
        << decoder<InitializeParams>() << VByteArray("null") << VStringList() << true
        << VByteArray(R"({"processId":null,"rootUri":null,"capabilities":{}})");
    VTest::newRow("initialize: null root path and folders are left out")
        << decoder<InitializeParams>()
        << VByteArray(R"({"rootPath":null,"workspaceFolders":null,"trace":2,"capabilities":{}})")
        << VStringList() << false
        << VByteArray(R"({"processId":null,"rootUri":null,"trace":"verbose","capabilities":{}})");
    // The text "1" is not converted to a number; the process id falls back to null without a
    // failure. The window capabilities are free JSON and pass through with a member no record
    // lists.
    VTest::newRow("initialize: a process id of another shape reads as null")
        << decoder<InitializeParams>()
        << VByteArray(R"({"processId":"1","capabilities":{"window":{"a":1}},)"
                      R"("workspaceFolders":[]})")
        << VStringList() << false
        << VByteArray(R"({"processId":null,"rootUri":null,"capabilities":{"window":{"a":1}},)"
                      R"("workspaceFolders":[]})");
    // The process id has been read as 3 before the failure; the capabilities are a record and are
    // not opened. The workspace folders are tried as a list and as null: after each type line
    // stand the five earlier messages, and only the null trial adds a line of its own. With the
    // heading that makes 14 messages, and the folders end as an empty list, the first alternative.
    VTest::newRow("initialize: root URI of another type fails, the rest then not read")
        << decoder<InitializeParams>()
        << VByteArray(R"({"processId":3,"rootUri":1,"capabilities":{"window":{"a":1}},)"
                      R"("workspaceFolders":[]})")
        << VStringList{allFailed, failedType(LspTest::typeName<VList<WorkspaceFolder>>())} +
               rootUriFailure + VStringList{failedType(LspTest::typeName<std::nullptr_t>())} +
               rootUriFailure +
               VStringList{u".workspaceFolders is supposed to be null, but is []"_s}
        << true
        << VByteArray(R"({"processId":3,"rootUri":null,"capabilities":{},"workspaceFolders":[]})");
    // A range request is a boolean or an object, tried in this order. The 1 is not taken for true,
    // both trials fail, and the first alternative is left with false.
    VTest::newRow("semantic-token requests range of another type")
        << decoder<SemanticTokensClientCapabilities::Requests>() << VByteArray(R"({"range":1})")
        << VStringList{allFailed, failedType(LspTest::typeName<bool>()), missing(".range", "bool"),
                       failedType(LspTest::typeName<VJsonObject>()),
                       u"Error: expected an object at .range, not 1"_s}
        << true << VByteArray(R"({"range":false})");
    // Names are accepted for both enumerations: "project" gives 1 and "GLOBAL" 4. The two members
    // differ when there is nothing to read: kind is optional and stays out for null, while unique
    // is required and becomes 0 without failing.
    VTest::newRow("moniker: levels and kinds by name")
        << decoder<VList<Moniker>>()
        << VByteArray(R"([{"scheme":"s","identifier":"i","unique":"project","kind":"export"},)"
                      R"({"scheme":"s","identifier":"i","unique":"GLOBAL","kind":null},)"
                      R"({"scheme":"s","identifier":"i"}])")
        << VStringList() << false
        << VByteArray(R"([{"scheme":"s","identifier":"i","unique":1,"kind":1},)"
                      R"({"scheme":"s","identifier":"i","unique":4},)"
                      R"({"scheme":"s","identifier":"i","unique":0}])");
    // A present optional with a wrong type is not dropped: it fails, and the member is written as
    // 0. Null leaves a member out, as kind shows.
    VTest::newRow("folding range: optional int of another type stays present")
        << decoder<FoldingRange>()
        << VByteArray(R"({"startLine":1,"startCharacter":"a","endLine":2,"kind":null})")
        << VStringList{missing(".startCharacter", "int")} << true
        << VByteArray(R"({"startLine":1,"startCharacter":0,"endLine":2})");
    VTest::newRow("call hierarchy item: kind as digit text")
        << decoder<CallHierarchyItem>()
        << VByteArray(R"({"name":"f","kind":"5","uri":"u","range":)" RANGE
                      R"(,"selectionRange":)" RANGE "}")
        << VStringList() << false
        << VByteArray(R"({"name":"f","kind":5,"uri":"u","range":)" RANGE
                      R"(,"selectionRange":)" RANGE "}");
    // Command is present in the input, so the optional is filled, but after the missing range the
    // record is not opened and its title stays empty. The free JSON in data is no record and is
    // still read.
    VTest::newRow("code lens without range: a later optional record holds its defaults")
        << decoder<CodeLens>()
        << VByteArray(R"({"command":{"title":"t","command":"c","arguments":[1]},"data":5})")
        << VStringList() << true
        << VByteArray(R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,)"
                      R"("character":0}},"command":{"title":"","command":""},"data":5})");
    VTest::newRow("colour component of another type")
        << decoder<Color>() << VByteArray(R"({"red":"x","green":0.5,"blue":1,"alpha":1})")
        << VStringList{missing(".red", "double")} << true
        << VByteArray(R"({"red":0,"green":0.5,"blue":1,"alpha":1})");
    VTest::newRow("selection range with null parent")
        << decoder<SelectionRange>() << VByteArray(R"({"range":)" RANGE R"(,"parent":null})")
        << VStringList() << false << VByteArray(R"({"range":)" RANGE "}");
    VTest::newRow("registration options null")
        << decoder<Registration>()
        << VByteArray(R"({"id":"i","method":"m","registerOptions":null})") << VStringList() << false
        << VByteArray(R"({"id":"i","method":"m"})");
    // The plausible key is an unknown member here and is ignored, so the list is empty and reading
    // succeeds. Neither a message nor the failed flag shows it.
    VTest::newRow("unregistrations under another key read as none")
        << decoder<UnregistrationParams>()
        << VByteArray(R"({"unregistrations":[{"id":"1","method":"m"}]})") << VStringList() << false
        << VByteArray(R"({"unregisterations":[]})");
    VTest::newRow("trace value of an unknown word is off")
        << decoder<SetTraceParams>() << VByteArray(R"({"value":"loud"})") << VStringList() << false
        << VByteArray(R"({"value":"off"})");
    VTest::newRow("initialized params ignore their members")
        << decoder<InitializedParams>() << VByteArray(R"({"a":1})") << VStringList() << false
        << VByteArray("{}");
    VTest::newRow("on-type formatting params drop a work-done token")
        << decoder<DocumentOnTypeFormattingParams>()
        << VByteArray("{" POSITION_PARAMS R"(,"ch":"}","options":{"tabSize":4,)"
                      R"("insertSpaces":true},"workDoneToken":1})")
        << VStringList() << false
        << VByteArray("{" POSITION_PARAMS R"(,"ch":"}","options":{"tabSize":4,)"
                      R"("insertSpaces":true}})");
    VTest::newRow("sync options: change by name")
        << decoder<TextDocumentSyncOptions>() << VByteArray(R"({"change":"Incremental"})")
        << VStringList() << false << VByteArray(R"({"change":2})");
    VTest::newRow("versioned identifier without version is null")
        << decoder<OptionalVersionedTextDocumentIdentifier>() << VByteArray(R"({"uri":"u"})")
        << VStringList() << false << VByteArray(R"({"uri":"u","version":null})");
    // The token tries int before text, the reverse of the id in CancelParams, and the order of the
    // two type lines fixes that. The optional is filled all the same, with the first alternative,
    // 0.
    VTest::newRow("work-done token of another type")
        << decoder<DefinitionParams>()
        << VByteArray("{" POSITION_PARAMS R"(,"workDoneToken":true})")
        << VStringList{allFailed, failedType(LspTest::typeName<int>()),
                       missing(".workDoneToken", "int"),
                       failedType(LspTest::typeName<VByteArray>()),
                       missing(".workDoneToken", "string")}
        << true << VByteArray("{" POSITION_PARAMS R"(,"workDoneToken":0})");
    // The missing document fails first. The single edit would be an AnnotatedTextEdit by its
    // annotationId, but after the failure no alternative is entered, so the report lists both
    // types with no reason below them. What remains is a default TextEdit, the first alternative,
    // without the annotation.
    VTest::newRow("text edits after a failure: the hint is not asked, all alternatives fail")
        << decoder<TextDocumentEdit>()
        << VByteArray(R"({"edits":[{"range":)" RANGE R"(,"newText":"x","annotationId":"a"}]})")
        << VStringList{allFailed, failedType(LspTest::typeName<TextEdit>()),
                       failedType(LspTest::typeName<AnnotatedTextEdit>())}
        << true
        << VByteArray(R"({"textDocument":{"uri":"","version":null},"edits":[{"range":)"
                      R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
                      R"("newText":""}]})");
}

void TestVLspRecords::reading()
{
    VFETCH(LspTest::Decoder, decoder);
    VFETCH(VByteArray, input);
    VFETCH(VStringList, messages);
    VFETCH(bool, failed);
    VFETCH(VByteArray, written);

    // An empty input stands for an absent value.
    const VJsonValue value = input.isEmpty() ? VJsonValue(VJsonValue::Undefined) : json(input);
    const VJsonValue expected = json(written);
    // The expected text is checked as well, since comparing with the undefined value of a mistyped
    // row would mislead. An empty input is let through, as it is meant to be undefined.
    VVERIFY2((input.isEmpty() || !value.isUndefined()) && !expected.isUndefined(),
             "the row's JSON texts parse");
    const LspTest::Decoded decoded = decoder(value);
    // The list is compared whole and in order, so a change in wording, path or reading order shows
    // here. The failed flag is compared apart because some rows fail with an empty list.
    VCOMPARE(decoded.messages, messages);
    VCOMPARE(decoded.failed, failed);
    VCOMPARE(compact(decoded.written), compact(expected));
}

// The declared member order, which is the reading order, seen through the
// order of the warnings when every member has the wrong type.
void TestVLspRecords::memberOrder_data()
{
    VTest::addColumn<LspTest::Decoder>("decoder");
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VStringList>("paths");

    // One input for the three records below, which share these members but read them in different
    // orders: the progress flag comes before the id for declarations and type definitions, and
    // after it for colours.
    const VByteArray wrongRegistration(R"({"documentSelector":[5],"id":1,"workDoneProgress":1})");
    VTest::newRow("DeclarationRegistrationOptions")
        << decoder<DeclarationRegistrationOptions>() << wrongRegistration
        << VStringList{u".workDoneProgress"_s, u".documentSelector"_s, u".id"_s};
    VTest::newRow("DocumentColorRegistrationOptions")
        << decoder<DocumentColorRegistrationOptions>() << wrongRegistration
        << VStringList{u".id"_s, u".workDoneProgress"_s};
    VTest::newRow("TypeDefinitionRegistrationOptions")
        << decoder<TypeDefinitionRegistrationOptions>() << wrongRegistration
        << VStringList{u".workDoneProgress"_s, u".id"_s};
    VTest::newRow("SemanticTokensRegistrationOptions: options part between selector and id")
        << decoder<SemanticTokensRegistrationOptions>()
        << VByteArray(R"({"documentSelector":[],"id":1,"workDoneProgress":1,)"
                      R"("legend":{"tokenTypes":[],"tokenModifiers":[]}})")
        << VStringList{u".workDoneProgress"_s, u".id"_s};
    // The input puts the token first, yet the URI is reported first: the record's own order
    // counts, not that of the JSON text.
    VTest::newRow("CompletionParams: position first, then tokens")
        << decoder<CompletionParams>()
        << VByteArray(R"({"partialResultToken":true,"textDocument":{"uri":1}})")
        << VStringList{u".textDocument.uri"_s, u".partialResultToken"_s};
    // The document URI is wrong too but is not in the expected paths: the token fails first, and
    // then the document is not opened. The previous result id is a plain member and still reports.
    VTest::newRow("SemanticTokensDeltaParams: tokens first, then document")
        << decoder<SemanticTokensDeltaParams>()
        << VByteArray(R"({"previousResultId":1,"workDoneToken":true,"textDocument":{"uri":1}})")
        << VStringList{u".workDoneToken"_s, u".previousResultId"_s};
    VTest::newRow("RenameParams: work-done token before the new name")
        << decoder<RenameParams>()
        << VByteArray(R"({"newName":1,"workDoneToken":true,"textDocument":{"uri":1}})")
        << VStringList{u".textDocument.uri"_s, u".workDoneToken"_s, u".newName"_s};
    // The input gives the wrong members in another order than the expected paths, so the list of
    // nine fixes the record's own order. The list members report the path of their first element,
    // such as ".tags.0".
    VTest::newRow("CompletionItem")
        << decoder<CompletionItem>()
        << VByteArray(R"({"commitCharacters":[1],"filterText":1,"sortText":1,"detail":1,)"
                      R"("label":1,"deprecated":1,"preselect":1,"insertText":1,"tags":["a"]})")
        << VStringList{u".label"_s,      u".tags.0"_s,     u".detail"_s,
                       u".deprecated"_s, u".preselect"_s,  u".sortText"_s,
                       u".filterText"_s, u".insertText"_s, u".commitCharacters.0"_s};
}

// Only the paths are compared, in the order in which they first turn up, so a row does not depend
// on the wording or on the type names in variant reports.
void TestVLspRecords::memberOrder()
{
    VFETCH(LspTest::Decoder, decoder);
    VFETCH(VByteArray, input);
    VFETCH(VStringList, paths);

    const VJsonValue value = json(input);
    VVERIFY2(!value.isUndefined(), "the row's JSON text parses");
    const LspTest::Decoded decoded = decoder(value);
    VStringList seen;
    for (const VString &message : decoded.messages) {
        // Variant reports list their alternatives' messages; keep the first
        // word (the path) of the plain warnings only.
        if (message.startsWith(u'.'))
            seen.append(message.left(message.indexOf(u' ')));
    }
    // A variant gives one warning for each alternative with the same path, such as
    // ".workDoneToken" for int and for text, so repeats are folded into the first.
    seen.removeDuplicates();
    VCOMPARE(seen, paths);
}

// A copy of a selection-range chain shares nothing with its source, and long
// chains are copied and destroyed without recursion.
void TestVLspRecords::selectionRangeChain()
{
    // Three ranges from the inside out: the innermost in source itself and each enclosing one
    // owned by the unique_ptr before it. Since unique_ptr cannot be copied, the copies below
    // depend on the record's own copy operations.
    SelectionRange source;
    source.range = range(2, 0, 2, 5);
    source.parent = std::make_unique<SelectionRange>();
    source.parent->range = range(1, 0, 3, 0);
    source.parent->parent = std::make_unique<SelectionRange>();
    source.parent->parent->range = range(0, 0, 9, 0);

    SelectionRange copy = source;
    VVERIFY(copy.parent && copy.parent->parent);
    // Different addresses show that each link was allocated anew. With a shared link, the change
    // of the end line to 42 below would show up in the source, which must still say 9.
    VVERIFY(copy.parent.get() != source.parent.get());
    VVERIFY(copy.parent->parent.get() != source.parent->parent.get());
    VVERIFY(!copy.parent->parent->parent);
    copy.parent->parent->range.end.line = 42;
    VCOMPARE(source.parent->parent->range.end.line, 9);
    // The literal is compared as bytes, so it has to be written as compact() prints it, members in
    // alphabetical order. The tables of this test avoid this by parsing their expected text first.
    VCOMPARE(compact(VTypedJson::toJsonValue(copy.parent->parent->range)),
             VByteArray(R"({"end":{"character":0,"line":42},"start":{"character":0,"line":0}})"));

    // Assignment is a separate operation from construction and gets its own check, here by
    // comparing the JSON of both whole chains.
    SelectionRange assigned;
    assigned = source;
    VCOMPARE(compact(VTypedJson::toJsonValue(assigned)), compact(VTypedJson::toJsonValue(source)));

    // The chain is built from the innermost range outwards by moving a pointer to the last link,
    // so building needs no recursion. With 200000 links, a copy or a destructor that called itself
    // once for each link would need as many nested calls and would likely exhaust the stack.
    SelectionRange deep;
    SelectionRange *last = &deep;
    for (int i = 0; i < 200000; ++i) {
        last->parent = std::make_unique<SelectionRange>();
        last = last->parent.get();
    }
    // Marks the far end, so that the check after the walk shows that values were copied down to
    // the last link, not just the links.
    last->range.start.line = 7;
    // Copying runs here, and both chains are destroyed when the function returns, so a recursive
    // destructor could bring the test down after its last check.
    const SelectionRange deepCopy = deep;
    const SelectionRange *end = &deepCopy;
    // Depth counts links, not ranges: the first range is not counted, so 200000 turns of the loop
    // above give 200000 here and 200001 ranges in all.
    int depth = 0;
    while (end->parent) {
        end = end->parent.get();
        ++depth;
    }
    VCOMPARE(depth, 200000);
    VCOMPARE(end->range.start.line, 7);
}

// Copying a symbol copies its whole subtree.
void TestVLspRecords::documentSymbolTree()
{
    DocumentSymbol child{"child", std::nullopt, SymbolKind::Property};
    DocumentSymbol root{"root", std::nullopt, SymbolKind::Object};
    root.children = VList<DocumentSymbol>{child, child};

    // The copy is then changed in two places: the name of its second child and the children of its
    // first. The source has to keep both as they were.
    DocumentSymbol copy = root;
    (*copy.children)[1].name = "renamed";
    (*copy.children)[0].children = VList<DocumentSymbol>{child};
    VCOMPARE((*root.children)[1].name, VByteArray("child"));
    // The optional itself must still be empty in the source, not merely hold an empty list.
    VVERIFY(!(*root.children)[0].children);

    const VJsonValue written = VTypedJson::toJsonValue(copy);
    VCOMPARE(written["children"][1]["name"].toString(), u"renamed"_s);
    // Follows the copy's JSON two levels down: the first child, and in it the child added after
    // copying, whose kind SymbolKind::Property is written as 7.
    VCOMPARE(written["children"][0]["children"][0]["kind"].toInt(), 7);
}

VTEST_MAIN(TestVLspRecords)
