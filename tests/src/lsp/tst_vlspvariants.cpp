// Reading the variants of the protocol: results, members and list elements
// that may take one of several shapes. The alternatives are tried in their
// declared order, except where the JSON value's shape names one: a null is the
// null alternative, a sync kind given as a number is a kind, a file operation
// is chosen by its "kind", an annotated edit keeps its annotation, a
// registration keeps its selector and id, a snippet with its language stays a
// snippet, a delta stays a delta and a completion list stays a list. Each
// value is written back to show that nothing was lost.

#include "lsptestsupport.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VLspSpecification;
using namespace Vyr::Literals;
using LspTest::compact;
using LspTest::decoder;
using LspTest::json;

namespace {

// Table-driven test of decoding JSON into std::variant types and writing it back. The data
// function adds one row per case, pairing a decoder for a particular variant type with input text,
// the index of the alternative that must be chosen, the JSON expected back and the expected
// messages. The test function then runs that row: it parses the text, calls the decoder and
// compares the four results. The index counts from 0 in the declared order of the variant, so
// reordering a variant's alternatives changes the numbers in its rows. Rows that expect messages
// also expect alternative 0 with default contents, which is the state left by a failed decode.
#define RANGE R"({"start":{"line":1,"character":2},"end":{"line":3,"character":4}})"
// The fragments are joined by the compiler's concatenation of adjacent string literals, so the raw
// string stops right after "range": and RANGE supplies the value. This works only while RANGE
// remains a literal, not a variable.
#define LOCATION R"({"uri":"file:///a.zel","range":)" RANGE "}"
// The members have other names than those of LOCATION, with no "uri" or "range" at the top level.
// That is what makes a list of these fail as a list of Location and reach the list of
// LocationLink.
#define LINK                                                                                       \
    R"({"targetUri":"file:///b.zel","targetRange":)" RANGE R"(,"targetSelectionRange":)" RANGE "}"
// Has "range" and "selectionRange" but no "location"; INFORMATION is the reverse. Name and kind
// are the same in both, so the position members alone separate the two symbol types.
#define SYMBOL R"({"name":"s","kind":5,"range":)" RANGE R"(,"selectionRange":)" RANGE "}"
#define INFORMATION R"({"name":"s","kind":5,"location":)" LOCATION "}"
// Carries no "annotationId". Rows that need an annotated edit spell out the object instead of
// using this macro.
#define EDIT R"({"range":)" RANGE R"(,"newText":"x"})"

using LocationResult = std::variant<Location, VList<Location>, VList<LocationLink>, std::nullptr_t>;
using SymbolResult = std::variant<VList<DocumentSymbol>, VList<SymbolInformation>, std::nullptr_t>;
using CompletionResult = std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t>;
using DeltaResult = std::variant<SemanticTokens, SemanticTokensDelta, std::nullptr_t>;
using PrepareRenameResult =
    std::variant<Range, RangePlaceHolder, DefaultBehaviorStruct, std::nullptr_t>;
using CodeActionResult = std::variant<VList<std::variant<Command, CodeAction>>, std::nullptr_t>;
using HoverContents = std::variant<MarkupContent, MarkedString, VList<MarkedString>>;
using SyncCapability = std::variant<TextDocumentSyncOptions, TextDocumentSyncKind>;
using DeclarationCapability =
    std::variant<bool, DeclarationOptions, DeclarationRegistrationOptions>;
using MonikerCapability = std::variant<bool, MonikerOptions, MonikerRegistrationOptions>;
using SemanticTokensCapability =
    std::variant<SemanticTokensOptions, SemanticTokensRegistrationOptions>;

} // namespace

// The two functions work as a pair: the columns added by the data function are the ones the test
// function fetches by name and type.
class TestVLspVariants : public VObject
{
    V_OBJECT(TestVLspVariants, VObject)

public:
    void decoding_data();
    void decoding();

    V_META_BEGIN
    V_SLOT(decoding_data)
    V_SLOT(decoding)
    V_META_END
};

// Adds the rows. Values must be streamed in the order of the columns and with their exact types,
// which is why texts are wrapped in VByteArray and a row without messages still ends in an empty
// VStringList.
void TestVLspVariants::decoding_data()
{
    VTest::addColumn<LspTest::Decoder>("decoder");
    VTest::addColumn<VByteArray>("input"); // empty: an absent value
    // Zero-based index into the row's variant. For LocationResult, 0 is a single Location, 1 a
    // list of them, 2 a list of links and 3 null.
    VTest::addColumn<int>("alternative");
    // Not always the same text as the input: a member unknown to the chosen type disappears, an
    // enum may be respelled, and a failed decode writes the default of the first alternative.
    VTest::addColumn<VByteArray>("written");
    // Doubles as the success flag: an empty list means that decoding must succeed, a filled one
    // that it must fail with exactly these lines in this order.
    VTest::addColumn<VStringList>("messages");

    const VString allFailed = u"All options of variant failed:"_s;
    // Heading for one alternative that was tried. Which headings appear shows whether the shape
    // narrowed the choice to one type or the alternatives were tried in turn.
    const auto failedType = [](const VString &type) {
        return u"Type %1 failed with errors:"_s.arg(type);
    };
    // The path starts with a dot for a member and is empty for the value itself. The same wording
    // covers a member that is there with the wrong type: "annotationId":5 gives ".annotationId
    // misses value of type string".
    const auto missing = [](const char *path, const char *type) {
        return u"%1 misses value of type %2"_s.arg(VString::fromUtf8(path),
                                                   VString::fromUtf8(type));
    };

    // Definition-like results.
    VTest::newRow("location: one object") << decoder<LocationResult>() << VByteArray(LOCATION) << 0
                                          << VByteArray(LOCATION) << VStringList();
    VTest::newRow("location: array of locations")
        << decoder<LocationResult>() << VByteArray("[" LOCATION "," LOCATION "]") << 1
        << VByteArray("[" LOCATION "," LOCATION "]") << VStringList();
    // An empty array fits both list alternatives, as there is no element to contradict either. The
    // earlier one wins, so the index is 1 and not 2.
    VTest::newRow("location: empty array")
        << decoder<LocationResult>() << VByteArray("[]") << 1 << VByteArray("[]") << VStringList();
    // The array rules out the single Location, and the element lacks "uri" and "range", so the
    // list of Location fails as a whole and index 2 is reached.
    VTest::newRow("location: array of links")
        << decoder<LocationResult>() << VByteArray("[" LINK "]") << 2 << VByteArray("[" LINK "]")
        << VStringList();
    VTest::newRow("location: null is null") << decoder<LocationResult>() << VByteArray("null") << 3
                                            << VByteArray("null") << VStringList();
    // Null has index 1 here because this variant has no single-object or link alternative; in
    // LocationResult the same input gives 3.
    VTest::newRow("references: null is null")
        << decoder<std::variant<VList<Location>, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    // Together with the row before, this keeps "no references found" apart from "no answer": an
    // empty list must not turn into null.
    VTest::newRow("references: empty array")
        << decoder<std::variant<VList<Location>, std::nullptr_t>>() << VByteArray("[]") << 0
        << VByteArray("[]") << VStringList();

    // Symbols.
    VTest::newRow("symbols: hierarchical") << decoder<SymbolResult>() << VByteArray("[" SYMBOL "]")
                                           << 0 << VByteArray("[" SYMBOL "]") << VStringList();
    // The element has "location" but neither "range" nor "selectionRange", which DocumentSymbol
    // requires, so the first list fails and the second takes it.
    VTest::newRow("symbols: flat, when ranges are missing")
        << decoder<SymbolResult>() << VByteArray("[" INFORMATION "]") << 1
        << VByteArray("[" INFORMATION "]") << VStringList();
    VTest::newRow("symbols: null is null") << decoder<SymbolResult>() << VByteArray("null") << 2
                                           << VByteArray("null") << VStringList();

    // Completion.
    VTest::newRow("completion: array of items")
        << decoder<CompletionResult>() << VByteArray(R"([{"label":"a"},{"label":"b"}])") << 0
        << VByteArray(R"([{"label":"a"},{"label":"b"}])") << VStringList();
    VTest::newRow("completion: a list object keeps its items")
        << decoder<CompletionResult>()
        << VByteArray(R"({"isIncomplete":true,"items":[{"label":"a"}]})") << 1
        << VByteArray(R"({"isIncomplete":true,"items":[{"label":"a"}]})") << VStringList();
    VTest::newRow("completion: null is null") << decoder<CompletionResult>() << VByteArray("null")
                                              << 2 << VByteArray("null") << VStringList();
    // An object can be meant only as CompletionList, so the messages name that type alone and say
    // nothing of the array alternative. The value left behind is an empty item list, which looks
    // like a valid empty answer; the messages are what distinguish it.
    VTest::newRow("completion: a broken list object is reported, not read as no items")
        << decoder<CompletionResult>() << VByteArray(R"({"items":[{"label":"a"}]})") << 0
        << VByteArray("[]")
        << VStringList{allFailed, failedType(LspTest::typeName<CompletionList>()),
                       missing(".isIncomplete", "bool")};
    VTest::newRow("completion edit: range form")
        << decoder<std::variant<TextEdit, InsertReplaceEdit>>() << VByteArray(EDIT) << 0
        << VByteArray(EDIT) << VStringList();
    // Without a "range" the plain TextEdit cannot be read, so the second alternative is used and
    // both ranges must come back.
    VTest::newRow("completion edit: insert and replace")
        << decoder<std::variant<TextEdit, InsertReplaceEdit>>()
        << VByteArray(R"({"newText":"x","insert":)" RANGE R"(,"replace":)" RANGE "}") << 1
        << VByteArray(R"({"newText":"x","insert":)" RANGE R"(,"replace":)" RANGE "}")
        << VStringList();

    // Hover.
    VTest::newRow("hover: null is null")
        << decoder<std::variant<Hover, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    VTest::newRow("hover: markup")
        << decoder<std::variant<Hover, std::nullptr_t>>()
        << VByteArray(R"({"contents":{"kind":"markdown","value":"v"}})") << 0
        << VByteArray(R"({"contents":{"kind":"markdown","value":"v"}})") << VStringList();
    // The kind is accepted in the spelling "PlainText" but written in the protocol's lower-case
    // form, so input and output differ on purpose.
    VTest::newRow("contents: markup with the kind as name or number")
        << decoder<HoverContents>() << VByteArray(R"({"kind":"PlainText","value":"v"})") << 0
        << VByteArray(R"({"kind":"plaintext","value":"v"})") << VStringList();
    VTest::newRow("contents: text") << decoder<HoverContents>() << VByteArray(R"("t")") << 1
                                    << VByteArray(R"("t")") << VStringList();
    // MarkedString covers both a bare string and a language with its value, so this row and the
    // text row share index 1. The written JSON is what proves that the language was not dropped.
    VTest::newRow("contents: a snippet with its language stays a snippet")
        << decoder<HoverContents>() << VByteArray(R"({"language":"zel","value":"Item {}"})") << 1
        << VByteArray(R"({"language":"zel","value":"Item {}"})") << VStringList();
    // Mixes both forms of MarkedString in one list, showing that the form is settled per element
    // and not once for the whole list.
    VTest::newRow("contents: list of text and snippet")
        << decoder<HoverContents>() << VByteArray(R"(["t",{"language":"js","value":"1"}])") << 2
        << VByteArray(R"(["t",{"language":"js","value":"1"}])") << VStringList();
    VTest::newRow("documentation: text")
        << decoder<std::variant<VByteArray, MarkupContent>>() << VByteArray(R"("d")") << 0
        << VByteArray(R"("d")") << VStringList();
    VTest::newRow("documentation: markup")
        << decoder<std::variant<VByteArray, MarkupContent>>()
        << VByteArray(R"({"kind":"plaintext","value":"d"})") << 1
        << VByteArray(R"({"kind":"plaintext","value":"d"})") << VStringList();

    // Semantic tokens.
    VTest::newRow("tokens: full") << decoder<DeltaResult>()
                                  << VByteArray(R"({"resultId":"R","data":[1,2]})") << 0
                                  << VByteArray(R"({"resultId":"R","data":[1,2]})")
                                  << VStringList();
    // The "data" array sits inside an edit, not at the top level, so it must not make the object
    // look like full tokens. The offsets and the inserted numbers have to survive as well.
    VTest::newRow("tokens: a delta stays a delta")
        << decoder<DeltaResult>()
        << VByteArray(R"({"resultId":"R","edits":[{"start":5,"deleteCount":1,"data":[2,0]}]})") << 1
        << VByteArray(R"({"resultId":"R","edits":[{"start":5,"deleteCount":1,"data":[2,0]}]})")
        << VStringList();
    VTest::newRow("tokens: null is null")
        << decoder<DeltaResult>() << VByteArray("null") << 2 << VByteArray("null") << VStringList();
    VTest::newRow("full tokens: null is null")
        << decoder<std::variant<SemanticTokens, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();

    // Edits.
    VTest::newRow("workspace edit: null is null")
        << decoder<std::variant<WorkspaceEdit, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    // An empty object is a valid edit that changes nothing: it has to stay alternative 0, and no
    // empty members may be added when it is written.
    VTest::newRow("workspace edit: empty object")
        << decoder<std::variant<WorkspaceEdit, std::nullptr_t>>() << VByteArray("{}") << 0
        << VByteArray("{}") << VStringList();
    VTest::newRow("text edits: null is null")
        << decoder<std::variant<VList<TextEdit>, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    VTest::newRow("edit: plain") << decoder<std::variant<TextEdit, AnnotatedTextEdit>>()
                                 << VByteArray(EDIT) << 0 << VByteArray(EDIT) << VStringList();
    // This object also satisfies TextEdit, the first alternative, which would drop "annotationId"
    // without an error. The presence of that member has to decide before the declared order does.
    VTest::newRow("edit: annotated keeps its annotation")
        << decoder<std::variant<TextEdit, AnnotatedTextEdit>>()
        << VByteArray(R"({"range":)" RANGE R"(,"newText":"x","annotationId":"a"})") << 1
        << VByteArray(R"({"range":)" RANGE R"(,"newText":"x","annotationId":"a"})")
        << VStringList();
    // Has no "kind" and is recognised by its members. The following rows give the rest of the
    // order in DocumentChange: create is 1, rename 2 and delete 3.
    VTest::newRow("change: text-document edit")
        << decoder<DocumentChange>()
        << VByteArray(R"({"textDocument":{"uri":"u","version":1},"edits":[)" EDIT "]}") << 0
        << VByteArray(R"({"textDocument":{"uri":"u","version":1},"edits":[)" EDIT "]}")
        << VStringList();
    VTest::newRow("change: create")
        << decoder<DocumentChange>()
        << VByteArray(R"({"kind":"create","uri":"u","options":{"overwrite":true}})") << 1
        << VByteArray(R"({"kind":"create","uri":"u","options":{"overwrite":true}})")
        << VStringList();
    VTest::newRow("change: rename")
        << decoder<DocumentChange>() << VByteArray(R"({"kind":"rename","oldUri":"a","newUri":"b"})")
        << 2 << VByteArray(R"({"kind":"rename","oldUri":"a","newUri":"b"})") << VStringList();
    // Apart from the "kind" text, a deletion with a uri has the shape of a creation. Trying in
    // order would stop at 1, as the row with kind "move" shows, and turn a deletion into a
    // creation.
    VTest::newRow("change: a deletion stays a deletion, with its options")
        << decoder<DocumentChange>()
        << VByteArray(R"({"kind":"delete","uri":"u","options":{"recursive":true}})") << 3
        << VByteArray(R"({"kind":"delete","uri":"u","options":{"recursive":true}})")
        << VStringList();
    // With no type named by "move", the order applies: the text-document edit fails for want of
    // its members, then CreateFile accepts the uri. The unknown kind is kept as text and written
    // back unchanged.
    VTest::newRow("change: an unknown kind is tried in order")
        << decoder<DocumentChange>() << VByteArray(R"({"kind":"move","uri":"u"})") << 1
        << VByteArray(R"({"kind":"move","uri":"u"})") << VStringList();
    // Since "delete" names the type, the messages blame DeleteFile alone. The written value is a
    // default text-document edit, with an empty uri, a null version and no edits, and carries
    // nothing of the input.
    VTest::newRow("change: a deletion without uri is reported as a deletion")
        << decoder<DocumentChange>() << VByteArray(R"({"kind":"delete"})") << 0
        << VByteArray(R"({"textDocument":{"uri":"","version":null},"edits":[]})")
        << VStringList{allFailed, failedType(LspTest::typeName<DeleteFile>()),
                       missing(".uri", "string")};
    // Range and text would be enough for a plain TextEdit, yet the edit is not quietly accepted
    // without its annotation. The result is a default edit with zero positions and empty text, not
    // the range that was sent.
    VTest::newRow("edit: an annotation that is not a text is reported")
        << decoder<std::variant<TextEdit, AnnotatedTextEdit>>()
        << VByteArray(R"({"range":)" RANGE R"(,"newText":"x","annotationId":5})") << 0
        << VByteArray(R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,)"
                      R"("character":0}},"newText":""})")
        << VStringList{allFailed, failedType(LspTest::typeName<AnnotatedTextEdit>()),
                       missing(".annotationId", "string")};

    // Code actions.
    VTest::newRow("code actions: null is null") << decoder<CodeActionResult>() << VByteArray("null")
                                                << 1 << VByteArray("null") << VStringList();
    // The first entry has a string "command" and so is a Command, which has no "kind" and loses
    // it. The second has no command, and the third has an object there, so both fail as Command
    // and are read as CodeAction. The index 0 belongs to the outer variant and means the list, not
    // the entries.
    VTest::newRow("code actions: a command, then code actions")
        << decoder<CodeActionResult>()
        << VByteArray(R"([{"title":"t","command":"c","kind":"quickfix"},)"
                      R"({"title":"q","kind":"quickfix"},)"
                      R"({"title":"n","command":{"title":"t","command":"c"}}])")
        << 0
        << VByteArray(R"([{"title":"t","command":"c"},{"title":"q","kind":"quickfix"},)"
                      R"({"title":"n","command":{"title":"t","command":"c"}}])")
        << VStringList();
    // Nothing in the shape names a type, so both are tried and both report. Command lacks two
    // members, while CodeAction lacks only its title because its command is optional.
    VTest::newRow("code action entry without title")
        << decoder<std::variant<Command, CodeAction>>() << VByteArray(R"({"kind":"quickfix"})") << 0
        << VByteArray(R"({"title":"","command":""})")
        << VStringList{allFailed,
                       failedType(LspTest::typeName<Command>()),
                       missing(".title", "string"),
                       missing(".command", "string"),
                       failedType(LspTest::typeName<CodeAction>()),
                       missing(".title", "string")};

    // Prepare rename.
    VTest::newRow("prepare rename: range")
        << decoder<PrepareRenameResult>()
        << VByteArray(R"({"start":{"line":1,"character":2},"end":{"line":1,"character":5},)"
                      R"("placeholder":"p"})")
        << 0 << VByteArray(R"({"start":{"line":1,"character":2},"end":{"line":1,"character":5}})")
        << VStringList();
    // The positions are nested under "range", so the object is no Range by itself and the second
    // alternative takes it with the placeholder.
    VTest::newRow("prepare rename: range with placeholder")
        << decoder<PrepareRenameResult>()
        << VByteArray(R"({"range":)" RANGE R"(,"placeholder":"p"})") << 1
        << VByteArray(R"({"range":)" RANGE R"(,"placeholder":"p"})") << VStringList();
    // The value false must not be mistaken for a missing member: its presence selects this
    // alternative, and false is written back.
    VTest::newRow("prepare rename: default behaviour")
        << decoder<PrepareRenameResult>() << VByteArray(R"({"defaultBehavior":false})") << 2
        << VByteArray(R"({"defaultBehavior":false})") << VStringList();
    VTest::newRow("prepare rename: null") << decoder<PrepareRenameResult>() << VByteArray("null")
                                          << 3 << VByteArray("null") << VStringList();
    // The empty input becomes an undefined JSON value in the test function. An absent result is
    // thus read as the null alternative and written as an explicit null.
    VTest::newRow("prepare rename: absent") << decoder<PrepareRenameResult>() << VByteArray() << 3
                                            << VByteArray("null") << VStringList();
    VTest::newRow("linked editing: null is null")
        << decoder<std::variant<LinkedEditingRanges, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    VTest::newRow("signature help: null is null")
        << decoder<std::variant<SignatureHelp, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    VTest::newRow("message action: null")
        << decoder<std::variant<MessageActionItem, std::nullptr_t>>() << VByteArray("null") << 1
        << VByteArray("null") << VStringList();
    // Null must give index 1; an empty list of folders would be alternative 0 and means something
    // different to the caller.
    VTest::newRow("workspace folders: null is null")
        << decoder<std::variant<VList<WorkspaceFolder>, std::nullptr_t>>() << VByteArray("null")
        << 1 << VByteArray("null") << VStringList();

    // Capabilities.
    VTest::newRow("sync: a number is the kind")
        << decoder<SyncCapability>() << VByteArray("2") << 1 << VByteArray("2") << VStringList();
    // Names are accepted when reading, but the number is written: "full" comes back as 1.
    VTest::newRow("sync: a kind name is the kind")
        << decoder<SyncCapability>() << VByteArray(R"("full")") << 1 << VByteArray("1")
        << VStringList();
    VTest::newRow("sync: an object is the options")
        << decoder<SyncCapability>() << VByteArray(R"({"openClose":true,"change":1})") << 0
        << VByteArray(R"({"openClose":true,"change":1})") << VStringList();
    // A false is a value in its own right and selects the bool alternative; it is not treated as
    // if the capability were absent.
    VTest::newRow("declaration: a boolean")
        << decoder<DeclarationCapability>() << VByteArray("false") << 0 << VByteArray("false")
        << VStringList();
    VTest::newRow("declaration: options")
        << decoder<DeclarationCapability>() << VByteArray(R"({"workDoneProgress":true})") << 1
        << VByteArray(R"({"workDoneProgress":true})") << VStringList();
    // The members of DeclarationOptions are optional, so that earlier alternative could take this
    // object and lose the selector and the id. Index 2 shows that the registration members take
    // precedence over the order.
    VTest::newRow("declaration: registration options keep selector and id")
        << decoder<DeclarationCapability>()
        << VByteArray(R"({"documentSelector":[{"language":"x"}],"id":"d"})") << 2
        << VByteArray(R"({"documentSelector":[{"language":"x"}],"id":"d"})") << VStringList();
    // The selector counts by being present, even when its value is null, and the null has to be
    // written back, not left out.
    VTest::newRow("moniker: registration options by their selector")
        << decoder<MonikerCapability>() << VByteArray(R"({"documentSelector":null})") << 2
        << VByteArray(R"({"documentSelector":null})") << VStringList();
    VTest::newRow("semantic tokens: options")
        << decoder<SemanticTokensCapability>()
        << VByteArray(R"({"legend":{"tokenTypes":["a"],"tokenModifiers":[]},"range":{}})") << 0
        << VByteArray(R"({"legend":{"tokenTypes":["a"],"tokenModifiers":[]},"range":{}})")
        << VStringList();
    // An empty selector array still marks registration options. The legend alone would fit the
    // plain options too, as the row before shows.
    VTest::newRow("semantic tokens: registration options")
        << decoder<SemanticTokensCapability>()
        << VByteArray(R"({"documentSelector":[],"legend":{"tokenTypes":[],"tokenModifiers":[]},)"
                      R"("full":true,"id":"s"})")
        << 1
        << VByteArray(R"({"documentSelector":[],"legend":{"tokenTypes":[],"tokenModifiers":[]},)"
                      R"("full":true,"id":"s"})")
        << VStringList();
    // The legend is required by both alternatives, so both fail. The expected messages are just
    // the two headings, with no line for a member under either, unlike the other failures here.
    VTest::newRow("semantic tokens: without legend")
        << decoder<SemanticTokensCapability>() << VByteArray("{}") << 0
        << VByteArray(R"({"legend":{"tokenTypes":[],"tokenModifiers":[]}})")
        << VStringList{allFailed, failedType(LspTest::typeName<SemanticTokensOptions>()),
                       failedType(LspTest::typeName<SemanticTokensRegistrationOptions>())};
    // The object is no bool, which is reported with an empty path because the value itself has the
    // wrong type. HoverOptions then fails on its member, since the number 1 is not converted to
    // true. The value left is the default bool, false.
    VTest::newRow("hover provider: options with a wrong member")
        << decoder<std::variant<bool, HoverOptions>>() << VByteArray(R"({"workDoneProgress":1})")
        << 0 << VByteArray("false")
        << VStringList{allFailed, failedType(LspTest::typeName<bool>()), missing("", "bool"),
                       failedType(LspTest::typeName<HoverOptions>()),
                       missing(".workDoneProgress", "bool")};

    // Tokens and identifiers.
    VTest::newRow("progress token: number")
        << decoder<ProgressToken>() << VByteArray("7") << 0 << VByteArray("7") << VStringList();
    // A quoted 7 stays text and keeps its quotes. Turning it into a number would make it a
    // different token from the one that was sent.
    VTest::newRow("progress token: text") << decoder<ProgressToken>() << VByteArray(R"("7")") << 1
                                          << VByteArray(R"("7")") << VStringList();
    // A VJsonValue can itself hold null and is declared first, so null gives index 0 here, unlike
    // in the other variants with a null alternative. Both would write the same text, so the index
    // is the only difference to be seen.
    VTest::newRow("execute command result: null is held as a JSON value")
        << decoder<std::variant<VJsonValue, std::nullptr_t>>() << VByteArray("null") << 0
        << VByteArray("null") << VStringList();
}

// Runs one row. The decoder comes from the row as a value that hides the variant type, so this
// single function serves every type in the table.
void TestVLspVariants::decoding()
{
    VFETCH(LspTest::Decoder, decoder);
    VFETCH(VByteArray, input);
    VFETCH(int, alternative);
    VFETCH(VByteArray, written);
    VFETCH(VStringList, messages);

    // Empty text is not JSON, so it is mapped to Undefined by hand and never reaches the parser.
    const VJsonValue value = input.isEmpty() ? VJsonValue(VJsonValue::Undefined) : json(input);
    const VJsonValue expected = json(written);
    // Guards the table itself. A typing error in a row's input would otherwise yield an undefined
    // value and pass for the deliberate "absent" case.
    VVERIFY2((input.isEmpty() || !value.isUndefined()) && !expected.isUndefined(),
             "the row's JSON texts parse");
    const LspTest::Decoded decoded = decoder(value);
    VCOMPARE(decoded.messages, messages);
    // The failure flag and the messages must agree: a success leaves no messages, and a failure is
    // never silent.
    VCOMPARE(decoded.failed, !messages.isEmpty());
    VCOMPARE(decoded.alternative, alternative);
    // Both sides go through the same compact form, so spacing in a row's text does not matter,
    // while a lost or added member does.
    VCOMPARE(compact(decoded.written), compact(expected));
}

VTEST_MAIN(TestVLspVariants)
