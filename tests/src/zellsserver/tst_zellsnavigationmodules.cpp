// The navigation, formatting and outline modules inside the whole server:
// their names, capabilities and handlers; the errors of the navigation
// requests; definitions, references and renames over documents on disk;
// formatting of whole documents and of line ranges; the outline.

#include "zellsservertestsupport.h"

#include "zells/features/vzeldocumentformatting.h"
#include "zells/settings/vzelformatoptions.h"
#include "zells/settings/vzelformatsettings.h"

#include "lsp/vlanguageserverprotocol.h"

#include "zelformatdocument.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

VByteArray jsonText(const VJsonValue &value)
{
    return compact(value);
}

// The one answer to a request; notifications (diagnostics) that go out
// meanwhile are passed over.
VJsonValue answerOf(ServerRig &rig, const VByteArray &body)
{
    // Undefined stands both for no answer and for more than one. A caller then reads undefined
    // members from it, so its comparison with an expected result or error does not match and the
    // row fails there.
    VJsonValue answer(VJsonValue::Undefined);
    int count = 0;
    for (const VByteArray &message : rig.feed(body)) {
        const VJsonValue value = json(message);
        // Only messages with an id count as answers, since JSON-RPC notifications carry none. The
        // id itself is not compared with the request's, so the callers send one request at a time.
        if (value[u"id"_s].isUndefined())
            continue;
        answer = value;
        ++count;
    }
    return count == 1 ? answer : VJsonValue(VJsonValue::Undefined);
}

// A folder of documents, each opened in the server as version 1.
struct Workspace
{
    // The folder is declared before the server, and members are destroyed in reverse order. The
    // server is thus gone before the folder is removed from under it.
    VTemporaryDir dir;
    ServerRig rig;

    // The handshake is done here, so a test can open documents right after creating the workspace.
    Workspace() { rig.initialize(); }

    VString path(const VString &name) const { return dir.path() + u'/' + name; }
    VByteArray uri(const VString &name) const
    {
        // With an empty name this gives the URI of the folder itself with its closing slash, which
        // place() uses as the prefix to cut off.
        return VUrl::fromLocalFile(path(name)).toEncoded();
    }

    // Puts the text on disk without telling the server. The tests use it for a settings file, for
    // a file that must exist but not be open, and for siblings that must be there before the first
    // document is opened.
    bool write(const VString &name, const VString &text) const
    {
        VFile file(path(name));
        if (!file.open(VIODevice::WriteOnly | VIODevice::Truncate))
            return false;
        return file.write(text.toUtf8()) >= 0;
    }
    // Writes the document and opens it (version `version`).
    void open(const VString &name, const VString &text, int version = 1)
    {
        write(name, text);
        change(name, text, version, true);
    }
    // A new text for an open document, without writing it to disk; with
    // `settle` off the next notification may arrive while it is parsed.
    void change(const VString &name, const VString &text, int version, bool first = false,
                bool settle = true)
    {
        // The first text of a document goes out as didOpen with its language, a later one as
        // didChange. Versions have to grow from one text to the next; the tests send 1 and then 2.
        if (first) {
            const VJsonObject document{{u"uri"_s, VString::fromUtf8(uri(name))},
                                       {u"languageId"_s, u"zel"_s},
                                       {u"version"_s, version},
                                       {u"text"_s, text}};
            rig.feed(notification("textDocument/didOpen",
                                  jsonText(VJsonObject{{u"textDocument"_s, document}})));
        } else {
            const VJsonObject document{{u"uri"_s, VString::fromUtf8(uri(name))},
                                       {u"version"_s, version}};
            // A content change without a range replaces the whole text in the protocol, so no
            // positions in the old text have to be worked out.
            const VJsonArray changes{VJsonObject{{u"text"_s, text}}};
            rig.feed(notification("textDocument/didChange",
                                  jsonText(VJsonObject{{u"textDocument"_s, document},
                                                       {u"contentChanges"_s, changes}})));
        }
        // A caller that passes `settle` as false has to settle the rig itself before it relies on
        // an answer, as acrossOpeningOrders does once its last document is open.
        if (settle)
            rig.settle();
    }
    // The places of a list of locations, sorted.
    VStringList places(const VJsonValue &answer) const
    {
        // An error answer has no result array and comes out as an empty list, so it cannot be told
        // from an answer without locations here. Where an empty list is expected, check that the
        // result is an array first, as locations() does.
        VStringList got;
        for (const VJsonValue &location : answer[u"result"_s].toArray())
            got << place(location);
        // The order is that of plain text, not of numbers: "Card.zel 10:0" would come before
        // "Card.zel 2:0". A list compared with this one has to be sorted in the same way.
        got.sort();
        return got;
    }
    // The edits of a rename answer, each as its place and new text, sorted.
    VStringList renameEdits(const VJsonValue &answer) const
    {
        // Flattens the documentChanges of all documents into one list. An entry without an edits
        // array, such as the rename of a file, adds nothing to it.
        VStringList got;
        for (const VJsonValue &change : answer[u"result"_s][u"documentChanges"_s].toArray()) {
            for (const VJsonValue &edit : change[u"edits"_s].toArray()) {
                // An edit has a range but no URI, which stands once on the entry around it. The
                // two are joined into a location so that place() can print them.
                const VJsonObject location{{u"uri"_s, change[u"textDocument"_s][u"uri"_s]},
                                           {u"range"_s, edit[u"range"_s]}};
                got << place(location) + u' ' + edit[u"newText"_s].toString();
            }
        }
        got.sort();
        return got;
    }
    // The answer to one request about `name` at (line, character).
    VJsonValue ask(const VByteArray &method, const VString &name, int line, int character,
                   VJsonObject extra = {})
    {
        // `extra` carries the members that only some methods take, such as newName or context. It
        // is taken by value, so the object a caller reuses for several requests does not collect
        // these two members.
        extra.insert(u"textDocument"_s, VJsonObject{{u"uri"_s, VString::fromUtf8(uri(name))}});
        extra.insert(u"position"_s, VJsonObject{{u"line"_s, line}, {u"character"_s, character}});
        return askWith(method, extra);
    }
    VJsonValue askWith(const VByteArray &method, const VJsonObject &params)
    {
        // The same id serves for each request sent this way, since answerOf looks only at whether
        // an id is there and one request goes out per call.
        return answerOf(rig, request("7", method, jsonText(params)));
    }
    // "Name.zel 3:4-3:8" for a location of the workspace.
    VString place(const VJsonValue &location) const
    {
        const VString uriText = location[u"uri"_s].toString();
        // The folder's URI is removed by its length and not compared, so this works for locations
        // inside the workspace only. For ".../Box.zel" the name "Box.zel" is left.
        const VString prefix = VString::fromUtf8(uri(VString()));
        const VJsonValue range = location[u"range"_s];
        return uriText.mid(prefix.size()) + u' ' + position(range[u"start"_s]) + u'-' +
               position(range[u"end"_s]);
    }
    static VString position(const VJsonValue &p)
    {
        // Line and character are printed as the protocol counts them, from 0. The fourth line of a
        // text is therefore 3 in the expected places.
        return VString::number(p[u"line"_s].toInt()) + u':' +
               VString::number(p[u"character"_s].toInt());
    }
};

// A formatting answer: the error (code 0) when one is expected, else one
// edit from (0, 0) to the start of `endLine` with the formatted text.
void checkFormattingAnswer(const VJsonValue &answer, const VString &error, const VString &formatted,
                           int endLine)
{
    // The expected error decides which half is checked: a row with an empty error expects a
    // formatted text, and its `formatted` and `endLine` are read only then.
    if (!error.isEmpty()) {
        // The default of -1 matters because 0 is the expected code: an answer without an error
        // would otherwise read as 0 and pass.
        VCOMPARE(answer[u"error"_s][u"code"_s].toInt(-1), 0);
        VCOMPARE(answer[u"error"_s][u"message"_s].toString(), error);
        return;
    }
    const VJsonArray edits = answer[u"result"_s].toArray();
    VCOMPARE(edits.size(), vsizetype(1));
    // The range is compared as compact JSON text, in which the keys stand in alphabetical order:
    // "end" before "start" and "character" before "line". An expected text written in another
    // order does not match.
    VCOMPARE(compact(edits.at(0)[u"range"_s]), R"({"end":{"character":0,"line":)" +
                                                   VByteArray::number(endLine) +
                                                   R"(},"start":{"character":0,"line":0}})");
    VCOMPARE(edits.at(0)[u"newText"_s].toString(), formatted);
}

const VString mainText = u"import VyrBrisk\n"
                         u"Item {\n"
                         u"    id: root\n"
                         u"    property int size: 3\n"
                         u"    width: size + 1\n"
                         u"    height: root.size\n"
                         u"    Box { level: 2 }\n"
                         u"    opacity: ghost\n"
                         u"}\n"_s;
const VString boxText = u"import VyrBrisk\n"
                        u"Item {\n"
                        u"    property int level: 1\n"
                        u"    height: level\n"
                        u"}\n"_s;

} // namespace

// A function ending in _data fills the table of rows for the test of the same name, which fetches
// the columns by their names. Apart from formattingAsZelformat, whose rows share one server, the
// tests that need a server create their own, so their documents do not leak from row to row.
class TestZellsNavigationModules : public VObject
{
    V_OBJECT(TestZellsNavigationModules, VObject)
public:
    void modules_data();
    void modules();
    void navigationErrors_data();
    void navigationErrors();
    void locations_data();
    void locations();
    void rename();
    void renameOntoExistingFile();
    void documentFormatting_data();
    void documentFormatting();
    void formattingAsZelformat_data();
    void formattingAsZelformat();
    void rangeLines_data();
    void rangeLines();
    void rangeFormatting_data();
    void rangeFormatting();
    void outline_data();
    void outline();
    void acrossOpeningOrders_data();
    void acrossOpeningOrders();

    // The slots declared above are listed again here, each data function before its test. A new
    // test belongs in both lists.
    V_META_BEGIN
    V_SLOT(modules_data)
    V_SLOT(modules)
    V_SLOT(navigationErrors_data)
    V_SLOT(navigationErrors)
    V_SLOT(locations_data)
    V_SLOT(locations)
    V_SLOT(rename)
    V_SLOT(renameOntoExistingFile)
    V_SLOT(documentFormatting_data)
    V_SLOT(documentFormatting)
    V_SLOT(formattingAsZelformat_data)
    V_SLOT(formattingAsZelformat)
    V_SLOT(rangeLines_data)
    V_SLOT(rangeLines)
    V_SLOT(rangeFormatting_data)
    V_SLOT(rangeFormatting)
    V_SLOT(outline_data)
    V_SLOT(outline)
    V_SLOT(acrossOpeningOrders_data)
    V_SLOT(acrossOpeningOrders)
    V_META_END

private:
    // The server that formattingAsZelformat's rows share.
    std::unique_ptr<ZellsServerTest::ServerRig> m_formattingServer;
};

// A row ties together the three places where a module shows: the name it is stored under, the key
// of its capability in the initialize answer and the method it handles. A module added here also
// needs its capability field in the two lists of modules().
void TestZellsNavigationModules::modules_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("capability");
    VTest::addColumn<VByteArray>("method");

    VTest::newRow("definition") << u"ZelDefinitionSupport"_s << u"definitionProvider"_s
                                << VByteArray("textDocument/definition");
    VTest::newRow("type definition") << u"ZelNavigationSupport"_s << u"typeDefinitionProvider"_s
                                     << VByteArray("textDocument/typeDefinition");
    VTest::newRow("references") << u"ZelFindUsagesSupport"_s << u"referencesProvider"_s
                                << VByteArray("textDocument/references");
    VTest::newRow("rename") << u"ZelRenameSymbolSupport"_s << u"renameProvider"_s
                            << VByteArray("textDocument/rename");
    VTest::newRow("formatting") << u"VZelDocumentFormatting"_s << u"documentFormattingProvider"_s
                                << VByteArray("textDocument/formatting");
    VTest::newRow("range formatting")
        << u"VZelRangeFormatting"_s << u"documentRangeFormattingProvider"_s
        << VByteArray("textDocument/rangeFormatting");
    VTest::newRow("outline") << u"VZelDocumentSymbolSupport"_s << u"documentSymbolProvider"_s
                             << VByteArray("textDocument/documentSymbol");
}

// Each module is stored under its name, announces its capability as the
// plain true (replacing options stored before) and answers its method: a
// document that is not open is refused by the module's base.
void TestZellsNavigationModules::modules()
{
    VFETCH(VString, name);
    VFETCH(VString, capability);
    VFETCH(VByteArray, method);
    ServerRig rig;
    // The lookup comes before initialize, so the modules have to be registered as soon as the rig
    // exists. The pointer is used again below, after the handshake, for a direct call.
    VLanguageServerModule *module = rig.root.server()->moduleByName(name);
    VVERIFY(module);
    VCOMPARE(module->name(), name);

    const VByteArrayList answers = rig.initialize();
    VCOMPARE(answers.size(), 1);
    // An options object would print as text in braces, so comparing with "true" also shows that
    // the capability is the plain boolean.
    VCOMPARE(compact(json(answers.at(0))[u"result"_s][u"capabilities"_s][capability]),
             VByteArray("true"));

    // Options another module stored are replaced.
    VLspSpecification::InitializeResult result;
    // All seven fields start out holding options, not a boolean. A field that is true after the
    // call below was therefore set by this module, and one it left alone does not count.
    result.capabilities.definitionProvider = VLspSpecification::DefinitionOptions{};
    result.capabilities.typeDefinitionProvider = VLspSpecification::TypeDefinitionOptions{};
    result.capabilities.referencesProvider = VLspSpecification::ReferenceOptions{};
    result.capabilities.renameProvider = VLspSpecification::RenameOptions{};
    result.capabilities.documentFormattingProvider = VLspSpecification::DocumentFormattingOptions{};
    result.capabilities.documentRangeFormattingProvider =
        VLspSpecification::DocumentRangeFormattingOptions{};
    result.capabilities.documentSymbolProvider = VLspSpecification::DocumentSymbolOptions{};
    module->setupCapabilities({}, result);
    // The fields are optionals of variants. Whether the boolean is held is asked before std::get,
    // which throws for another alternative.
    const auto isTrue = [](const auto &field) {
        return field && std::holds_alternative<bool>(*field) && std::get<bool>(*field);
    };
    const VLspSpecification::ServerCapabilities &c = result.capabilities;
    const bool set[] = {
        isTrue(c.definitionProvider),         isTrue(c.typeDefinitionProvider),
        isTrue(c.referencesProvider),         isTrue(c.renameProvider),
        isTrue(c.documentFormattingProvider), isTrue(c.documentRangeFormattingProvider),
        isTrue(c.documentSymbolProvider)};
    // Exactly one field may have changed to true, so a module that also sets a neighbour's
    // capability fails. The count does not say which field it was; the comparison with the
    // initialize answer above covers that.
    VCOMPARE(int(std::count(std::begin(set), std::end(set), true)), 1);

    // One set of parameters serves all seven methods: it joins the position, new name, range,
    // formatting options and context that the different requests take. The document was not
    // opened, which is the reason for the refusal expected below.
    const VByteArray params = R"({"textDocument":{"uri":"file:///nowhere/A.zel"},)"
                              R"("position":{"line":0,"character":0},"newName":"x",)"
                              R"("range":{"start":{"line":0,"character":0},)"
                              R"("end":{"line":0,"character":0}},"options":{"tabSize":4,)"
                              R"("insertSpaces":true},"context":{"includeDeclaration":true}})";
    const VByteArrayList refused = rig.feed(request("5", method, params));
    VCOMPARE(refused.size(), 1);
    const VJsonValue error = json(refused.at(0))[u"error"_s];
    VCOMPARE(error[u"code"_s].toInt(-1), 0);
    VCOMPARE(error[u"message"_s].toString(), u"Received invalid request"_s);
}

// Three rows are made for each of the four navigation methods, then five that concern rename
// alone. The line and character point into mainText.
void TestZellsNavigationModules::navigationErrors_data()
{
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<bool>("brokenNow");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("newName");
    VTest::addColumn<VString>("message");

    const VString invalid = u"Cannot proceed: current ZEL document is invalid! Fix all the errors "
                            u"in your ZEL code and try again."_s;
    const VString nothingThere = u"Could not find any items at given text location."_s;
    for (const char *method : {"textDocument/definition", "textDocument/typeDefinition",
                               "textDocument/references", "textDocument/rename"}) {
        const VByteArray m(method);
        // Position 4:12 lies inside "size" in the valid text but past the end of the broken one,
        // which is just "Item {" and a line break. Expecting the message about the invalid
        // document pins that the document's state is reported before the position.
        VTest::addRow("%s: broken now, valid before", method)
            << m << true << 4 << 12 << u"other"_s << invalid;
        VTest::addRow("%s: past the last line", method)
            << m << false << 40 << 0 << u"other"_s << nothingThere;
        VTest::addRow("%s: huge position", method)
            << m << false << 2147483647 << 2147483647 << u"other"_s << nothingThere;
    }
    const VByteArray rename("textDocument/rename");
    // The position is on "size", which can be renamed, so the new name alone causes the error in
    // this row and the next.
    VTest::newRow("rename to a keyword")
        << rename << false << 4 << 12 << u"if"_s << u"Invalid EcmaScript identifier!"_s;
    VTest::newRow("rename to a path")
        << rename << false << 4 << 12 << u"../x"_s << u"Invalid EcmaScript identifier!"_s;
    VTest::newRow("rename of a number")
        << rename << false << 3 << 23 << u"other"_s << u"Cannot rename the requested object"_s;
    VTest::newRow("rename of a framework property")
        << rename << false << 4 << 5 << u"breadth"_s
        << u"Cannot rename items defined in non-ZEL files."_s;
    VTest::newRow("rename of an id to a capital")
        << rename << false << 5 << 13 << u"Root"_s
        << u"Object id names cannot start with an upper case letter."_s;
}

// Every failure is an error answer with code 0 and the module's text.
void TestZellsNavigationModules::navigationErrors()
{
    VFETCH(VByteArray, method);
    VFETCH(bool, brokenNow);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, newName);
    VFETCH(VString, message);
    Workspace ws;
    ws.open(u"Box.zel"_s, boxText);
    ws.open(u"Main.zel"_s, mainText);
    // Version 2 goes to the server only, and the file on disk keeps the valid text. The request
    // still has to be refused, neither the earlier parse nor the file standing in for the open
    // text.
    if (brokenNow)
        ws.change(u"Main.zel"_s, u"Item {\n"_s, 2);
    // The new name and the context are sent with each of the four methods, so one call serves all
    // rows; a method takes from them what it needs.
    const VJsonValue answer =
        ws.ask(method, u"Main.zel"_s, line, character,
               VJsonObject{{u"newName"_s, newName},
                           {u"context"_s, VJsonObject{{u"includeDeclaration"_s, true}}}});
    // "<undefined>" is how an absent value prints, so the answer must have no result member at
    // all; a null result would not match.
    VCOMPARE(compact(answer[u"result"_s]), VByteArray("<undefined>"));
    VCOMPARE(answer[u"error"_s][u"code"_s].toInt(-1), 0);
    VCOMPARE(answer[u"error"_s][u"message"_s].toString(), message);
}

void TestZellsNavigationModules::locations_data()
{
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<bool>("includeDeclaration");
    VTest::addColumn<VStringList>("places");

    const VByteArray definition("textDocument/definition");
    const VByteArray references("textDocument/references");
    const VByteArray typeDefinition("textDocument/typeDefinition");
    // "size" declared on line 3 (its name at 17..21), used on lines 4 and 5.
    const VStringList sizeUsages{u"Main.zel 3:17-3:21"_s, u"Main.zel 4:11-4:15"_s,
                                 u"Main.zel 5:17-5:21"_s};
    VTest::newRow("definition of a property")
        << definition << 4 << 12 << false << VStringList{u"Main.zel 3:17-3:21"_s};
    VTest::newRow("definition of an unknown name: empty")
        << definition << 7 << 13 << false << VStringList();
    VTest::newRow("references with the declaration") << references << 4 << 12 << true << sizeUsages;
    // The declaration at 3:17 is expected although includeDeclaration is false, so this list
    // equals the one of the row above.
    VTest::newRow("references: the flag is not read")
        << references << 4 << 12 << false << sizeUsages;
    // Asked on "level" in Main, the answer has to bring in Box's declaration and its own use of
    // the property, which come first because Box sorts before Main.
    VTest::newRow("references across documents")
        << references << 6 << 11 << false
        << VStringList{u"Box.zel 2:17-2:22"_s, u"Box.zel 3:12-3:17"_s, u"Main.zel 6:10-6:15"_s};
    VTest::newRow("type definition of an object")
        << typeDefinition << 6 << 5 << false << VStringList{u"Box.zel 1:0-4:1"_s};
}

// Definition, type definition and references answer lists of locations
// (possibly empty), sorted by file and position.
void TestZellsNavigationModules::locations()
{
    VFETCH(VByteArray, method);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(bool, includeDeclaration);
    VFETCH(VStringList, places);
    Workspace ws;
    ws.open(u"Box.zel"_s, boxText);
    ws.open(u"Main.zel"_s, mainText);
    const VJsonValue answer = ws.ask(
        method, u"Main.zel"_s, line, character,
        VJsonObject{{u"context"_s, VJsonObject{{u"includeDeclaration"_s, includeDeclaration}}}});
    // An error answer would turn into an empty list in the loop below and pass the row that
    // expects no places, so the array is checked first. The whole answer is the failure message.
    VVERIFY2(answer[u"result"_s].isArray(), compact(answer).constData());
    VStringList got;
    for (const VJsonValue &location : answer[u"result"_s].toArray())
        got << ws.place(location);
    // The list is left in the order of the answer, unlike in Workspace::places, because the order
    // is part of what is tested.
    VCOMPARE(got, places);
}

// A rename across two documents: one text-document edit per document in URI
// order (versions null), then the file rename of a component type.
void TestZellsNavigationModules::rename()
{
    Workspace ws;
    ws.open(u"Box.zel"_s, boxText);
    ws.open(u"Main.zel"_s, mainText);

    const VJsonValue level =
        ws.ask("textDocument/rename", u"Main.zel"_s, 6, 11, {{u"newName"_s, u"depth"_s}});
    const VJsonArray changes = level[u"result"_s][u"documentChanges"_s].toArray();
    // Two entries and no more: "level" is a property, so there is one entry of edits for each
    // document and no rename of a file.
    VCOMPARE(changes.size(), vsizetype(2));
    VStringList got;
    for (const VJsonValue &change : changes) {
        // Null is expected although both documents are open as version 1.
        VCOMPARE(compact(change[u"textDocument"_s][u"version"_s]), VByteArray("null"));
        for (const VJsonValue &edit : change[u"edits"_s].toArray()) {
            VJsonObject location{{u"uri"_s, change[u"textDocument"_s][u"uri"_s]},
                                 {u"range"_s, edit[u"range"_s]}};
            got << ws.place(location) + u' ' + edit[u"newText"_s].toString();
        }
    }
    // Not sorted before the comparison, so it also pins that Box's edits come before Main's.
    VCOMPARE(got, (VStringList{u"Box.zel 2:17-2:22 depth"_s, u"Box.zel 3:12-3:17 depth"_s,
                               u"Main.zel 6:10-6:15 depth"_s}));

    const VJsonValue type =
        ws.ask("textDocument/rename", u"Main.zel"_s, 6, 5, {{u"newName"_s, u"Crate"_s}});
    const VJsonArray typeChanges = type[u"result"_s][u"documentChanges"_s].toArray();
    VVERIFY2(typeChanges.size() >= 2, compact(type).constData());
    // The file rename has to be the last entry. Clients carry out the entries in order, so edits
    // that address a document by its old URI must come before the file moves.
    const VJsonValue fileRename = typeChanges.at(typeChanges.size() - 1);
    VCOMPARE(fileRename[u"kind"_s].toString(), u"rename"_s);
    VCOMPARE(fileRename[u"oldUri"_s].toString(), VString::fromUtf8(ws.uri(u"Box.zel"_s)));
    VCOMPARE(fileRename[u"newUri"_s].toString(), VString::fromUtf8(ws.uri(u"Crate.zel"_s)));
    for (vsizetype i = 0; i + 1 < typeChanges.size(); ++i)
        VVERIFY(typeChanges.at(i)[u"edits"_s].isArray());
}

// A component whose file would be renamed onto an existing file: refused
// with that file named, and no change sent.
void TestZellsNavigationModules::renameOntoExistingFile()
{
    Workspace ws;
    ws.open(u"Box.zel"_s, boxText);
    ws.open(u"Main.zel"_s, mainText);
    // Crate.zel is written but not opened, so no message to the server names it: the refusal has
    // to rest on what is in the folder.
    ws.write(u"Crate.zel"_s, u"import VyrBrisk\nItem {}\n"_s);
    const VJsonValue answer =
        ws.ask("textDocument/rename", u"Main.zel"_s, 6, 5, {{u"newName"_s, u"Crate"_s}});
    VCOMPARE(compact(answer[u"result"_s]), VByteArray("<undefined>"));
    VCOMPARE(answer[u"error"_s][u"code"_s].toInt(-1), 0);
    VCOMPARE(answer[u"error"_s][u"message"_s].toString(),
             u"Cannot rename "_s + ws.path(u"Box.zel"_s) + u" to "_s + ws.path(u"Crate.zel"_s) +
                 u": the file "_s + ws.path(u"Crate.zel"_s) + u" already exists."_s);
    // The file on disk is untouched.
    VFile crate(ws.path(u"Crate.zel"_s));
    VVERIFY(crate.open(VIODevice::ReadOnly));
    VCOMPARE(crate.readAll(), VByteArray("import VyrBrisk\nItem {}\n"));
}

void TestZellsNavigationModules::documentFormatting_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("settings");
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("error");
    VTest::addColumn<VString>("formatted");
    VTest::addColumn<int>("endLine");

    const VString text = u"Item {\n  width: 3\n        Item {   height: 4 }\n}"_s;
    // Four spaces a level, line feeds as in the document, a final break.
    VTest::newRow("defaults")
        << u"A.zel"_s << VString() << text << VString()
        << u"Item {\n    width: 3\n    Item {\n        height: 4\n    }\n}\n"_s << 4;
    // The text has line feeds and the result carriage return and line feed, so a line end named in
    // the settings wins over that of the document.
    VTest::newRow("indent 2, windows line ends")
        << u"A.zel"_s << u"IndentWidth=2\nNewlineType=windows\n"_s << text << VString()
        << u"Item {\r\n  width: 3\r\n  Item {\r\n    height: 4\r\n  }\r\n}\r\n"_s << 4;
    VTest::newRow("line ends of the document")
        << u"A.zel"_s << VString() << u"Item {\r\nwidth: 3\r\n}\r\n"_s << VString()
        << u"Item {\r\n    width: 3\r\n}\r\n"_s << 4;
    // The edit ends after the document's last line: a lone carriage return
    // ends a line, one before a line feed does not end another.
    VTest::newRow("lone carriage returns") << u"A.zel"_s << VString() << u"Item {\rwidth: 3\r}"_s
                                           << VString() << u"Item {\r    width: 3\r}\r"_s << 3;
    // One break of each kind: the result uses a single kind throughout. All three count as one
    // break each for `endLine`, which gives 3 + 1 = 4.
    VTest::newRow("mixed line ends") << u"A.zel"_s << VString() << u"Item {\r\nwidth: 3\r}\n"_s
                                     << VString() << u"Item {\r\n    width: 3\r\n}\r\n"_s << 4;
    VTest::newRow("a malformed settings file: the defaults")
        << u"A.zel"_s << u"[General\n=\n\x01 no key\n"_s << u"Item {\nwidth: 3\n}\n"_s << VString()
        << u"Item {\n    width: 3\n}\n"_s << 4;
    // The %1 is replaced by the document's path when the row runs, since the temporary folder does
    // not exist yet while the table is built.
    VTest::newRow("script") << u"a.js"_s << VString() << u"var x = 1\n"_s << u"Failed to parse %1"_s
                            << VString() << 0;
    VTest::newRow("invalid document") << u"A.zel"_s << VString() << u"Item {\n"_s
                                      << u"Cannot format invalid documents!"_s << VString() << 0;
}

// The whole document written back with the formatter's options and the
// settings file next to it; one edit from (0, 0) to the line after the last.
void TestZellsNavigationModules::documentFormatting()
{
    VFETCH(VString, name);
    VFETCH(VString, settings);
    VFETCH(VString, text);
    VFETCH(VString, error);
    VFETCH(VString, formatted);
    VFETCH(int, endLine);
    Workspace ws;
    // The settings file has to lie next to the document before the request below, which is when
    // the formatting takes place.
    if (!settings.isEmpty())
        VVERIFY(ws.write(u".zelformat.ini"_s, settings));
    ws.open(name, text);
    // The request asks for tabs of width 8 while the expected texts are indented with four spaces,
    // or two by the settings file. The options of the editor are thus shown to have no effect.
    const VJsonValue answer = ws.askWith(
        "textDocument/formatting",
        VJsonObject{{u"textDocument"_s, VJsonObject{{u"uri"_s, VString::fromUtf8(ws.uri(name))}}},
                    {u"options"_s, VJsonObject{{u"tabSize"_s, 8}, {u"insertSpaces"_s, false}}}});
    checkFormattingAnswer(answer, error.contains(u"%1"_s) ? error.arg(ws.path(name)) : error,
                          formatted, endLine);
}

void TestZellsNavigationModules::formattingAsZelformat_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("lineEnd");
    // Every document of the source tree (not of its build folders), with
    // each of the three line ends.
    const VString root = VDir::cleanPath(VString::fromUtf8(VYR_TEST_SOURCE_DIR) + u"/../../.."_s);
    VStringList files;
    for (const VString &top : {u"vyr"_s, u"src"_s, u"tools"_s, u"tests"_s, u"programs"_s}) {
        VDirIterator it(root + u'/' + top, VStringList{u"*.zel"_s}, VDir::Files,
                        VDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // A directory is walked in no promised order; sorting gives the same order of rows on each
    // machine.
    files.sort();
    const std::pair<const char *, VString> lineEnds[] = {
        {"LF", u"\n"_s}, {"CR LF", u"\r\n"_s}, {"CR", u"\r"_s}};
    for (const VString &file : files) {
        // Cuts the root and the slash after it, so that a row is named by the path inside the
        // source tree.
        const VByteArray name = file.mid(root.size() + 1).toUtf8();
        for (const auto &[endName, lineEnd] : lineEnds)
            VTest::newRow((name + " " + endName).constData()) << file << lineEnd;
    }
}

// The module gives the text zelformat gives for the same document with the
// settings that serve it, whatever its line ends, and refuses what zelformat
// refuses.
void TestZellsNavigationModules::formattingAsZelformat()
{
    VFETCH(VString, file);
    VFETCH(VString, lineEnd);
    VFile in(file);
    VVERIFY(in.open(VIODevice::ReadOnly));
    VString code = VString::fromUtf8(in.readAll());
    // Brings the text to line feeds first, then to the row's line end. The pair has to go before
    // the lone carriage return: taken the other way round, "a\r\nb" would become "a\n\nb", with a
    // blank line that was not there.
    code.replace(u"\r\n"_s, u"\n"_s);
    code.replace(u'\r', u'\n');
    code.replace(u'\n', lineEnd);

    // The expected text is worked out here by calling the formatter directly, with the settings
    // that apply to this file. The command line holds just the program and the file, so no flag
    // overrides them.
    VZelFormatSettings settings(u"zelformat"_s);
    const VZelFormatOptions options =
        VZelFormatOptions::buildCommandLineOptions({u"zelformat"_s, file})
            .optionsForFile(file, &settings);
    VZelJS::Dom::LineWriterOptions lineWriterOptions = options.lineWriterOptions();
    // A line end fixed by the options is passed on as it is. Native is settled from `code`, which
    // already has the row's line end, so the three rows of one file can expect different texts.
    switch (options.newline()) {
    case VZelFormatOptionLineEndings::Windows:
        lineWriterOptions.lineEndings = VZelJS::Dom::LineWriterOptions::LineEndings::Windows;
        break;
    case VZelFormatOptionLineEndings::Unix:
        lineWriterOptions.lineEndings = VZelJS::Dom::LineWriterOptions::LineEndings::Unix;
        break;
    case VZelFormatOptionLineEndings::OldMacOs:
        lineWriterOptions.lineEndings = VZelJS::Dom::LineWriterOptions::LineEndings::OldMacOs;
        break;
    case VZelFormatOptionLineEndings::Native:
        lineWriterOptions.lineEndings = VZelFormatOptions::detectLineEndings(code);
        break;
    }
    const FormattedDocument expected = formatDocument(file, code, lineWriterOptions);

    // One server for the rows, each document opened and closed by its row.
    if (!m_formattingServer) {
        // Created by the first row that gets here and kept for the later ones, so the handshake is
        // done once and not for each file and line end.
        m_formattingServer = std::make_unique<ServerRig>();
        m_formattingServer->initialize();
    }
    ServerRig &rig = *m_formattingServer;
    const VByteArray uri = VUrl::fromLocalFile(file).toEncoded();
    const VJsonObject document{{u"uri"_s, VString::fromUtf8(uri)}};
    rig.feed(notification(
        "textDocument/didOpen",
        jsonText(VJsonObject{{u"textDocument"_s, VJsonObject{{u"uri"_s, VString::fromUtf8(uri)},
                                                             {u"languageId"_s, u"zel"_s},
                                                             {u"version"_s, 1},
                                                             {u"text"_s, code}}}})));
    VVERIFY(rig.settle());
    const VJsonValue answer = answerOf(
        rig,
        request("3", "textDocument/formatting",
                jsonText(VJsonObject{
                    {u"textDocument"_s, document},
                    {u"options"_s, VJsonObject{{u"tabSize"_s, 4}, {u"insertSpaces"_s, true}}}})));
    // The document is closed before the answer is judged, so a row with a wrong text leaves
    // nothing open. The next row may open the same URI again with another line end, and the
    // protocol forbids opening a document twice without closing it.
    rig.feed(notification("textDocument/didClose",
                          jsonText(VJsonObject{{u"textDocument"_s, document}})));
    VVERIFY(rig.settle());
    // Where the formatter refuses a document, it is enough that the server answers with an error
    // too. The texts are not compared; the formatter's own message is shown if the server did not
    // refuse.
    if (!expected.ok) {
        VVERIFY2(answer[u"error"_s].isObject(), expected.error.toUtf8().constData());
        return;
    }
    VCOMPARE(answer[u"result"_s][0][u"newText"_s].toString(), expected.text);
}

// `first` and `last` count lines from 0 and both belong to the range. `formatted` is the whole
// text, so a row also shows that lines outside the range keep their shape.
void TestZellsNavigationModules::rangeLines_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("first");
    VTest::addColumn<int>("last");
    VTest::addColumn<VString>("formatted");

    const VString nested = u"Item {\n"
                           u"    Item {\n"
                           u"        x: 1\n"
                           u"  y:    2\n"
                           u"            z: 3\n"
                           u"}\n"
                           u"}\n"_s;
    // Lines 3 to 5 take the nesting of lines 0 to 2; blanks squeezed.
    const VString nestedFormatted = u"Item {\n"
                                    u"    Item {\n"
                                    u"        x: 1\n"
                                    u"        y: 2\n"
                                    u"        z: 3\n"
                                    u"    }\n"
                                    u"}\n"_s;
    VTest::newRow("lines 3 to 5") << nested << 3 << 5 << nestedFormatted;
    VTest::newRow("reversed") << nested << 5 << 3 << nestedFormatted;
    VTest::newRow("past the end, huge")
        << nested << 3 << 2147483647
        << u"Item {\n    Item {\n        x: 1\n        y: 2\n        z: 3\n    }\n}\n"_s;
    VTest::newRow("negative lines: from the first")
        << u"Item {\nx: 1\n}\n"_s << -5 << -1 << u"Item {\nx: 1\n}\n"_s;
    VTest::newRow("from line 0, already in shape")
        << u"Item {\n    x: 1\n}\n"_s << 0 << 2 << u"Item {\n    x: 1\n}\n"_s;
    VTest::newRow("three blank lines to one") << u"Item {\n    x: 1\n\n\n\n    y: 2\n}\n"_s << 1
                                              << 5 << u"Item {\n    x: 1\n\n    y: 2\n}\n"_s;
    // The break is added because the last line, 2, is in the range. The first row of
    // rangeFormatting leaves that line out and expects no break.
    VTest::newRow("a final line break added")
        << u"Item {\n    x: 1\n}"_s << 2 << 2 << u"Item {\n    x: 1\n}\n"_s;
    VTest::newRow("carriage return and line feed kept")
        << u"Item {\r\nx:  1\r\ny: 2\r\n}\r\n"_s << 1 << 2
        << u"Item {\r\n    x: 1\r\n    y: 2\r\n}\r\n"_s;
    // Here the line end also decides where the comment stops: if a carriage return did not end it,
    // "y: 2" would be part of the comment and not a line of its own.
    VTest::newRow("a lone carriage return ends a line")
        << u"Item {\r  x: 1 // one\r  y: 2\r}\r"_s << 1 << 2
        << u"Item {\r    x: 1 // one\r    y: 2\r}\r"_s;
    // The runs of blanks after "text:" and around the plus shrink to one, while those between
    // either kind of quotes stay.
    VTest::newRow("string contents unchanged")
        << u"Item {\ntext:   \"a    b\"  +  'c\\t  d'\n}\n"_s << 1 << 1
        << u"Item {\n    text: \"a    b\" + 'c\\t  d'\n}\n"_s;
    VTest::newRow("template over lines unchanged")
        << u"Item {\ntext: `a    b\n      c  `\n}\n"_s << 1 << 2
        << u"Item {\n    text: `a    b\n      c  `\n}\n"_s;
    // No final break is added to an empty text, unlike to a last line that has something on it.
    VTest::newRow("empty document") << VString() << 0 << 3 << VString();
    VTest::newRow("lines past the end: nothing to do")
        << u"Item {\n  x: 1\n}\n"_s << 7 << 9 << u"Item {\n  x: 1\n}\n"_s;
}

// Whole lines of the range re-indented from the nesting of the lines above
// them, white space squeezed outside literals, the rest of the text kept.
void TestZellsNavigationModules::rangeLines()
{
    VFETCH(VString, code);
    VFETCH(int, first);
    VFETCH(int, last);
    VFETCH(VString, formatted);
    // Called directly without a server, so these rows cover the text work alone; rangeFormatting
    // checks how it is reached by a request.
    VCOMPARE(VZelRangeFormatting::formatLines(code, first, last), formatted);
}

void TestZellsNavigationModules::rangeFormatting_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("error");
    VTest::addColumn<VString>("formatted");
    VTest::addColumn<int>("endLine");

    VTest::newRow("document") << u"A.zel"_s << u"Item {\nx: 1\n}"_s << VString()
                              << u"Item {\n    x: 1\n}"_s << 3;
    // The latest parse's code, whether it parses or not.
    VTest::newRow("broken document")
        << u"A.zel"_s << u"Item {\nx: 1\n"_s << VString() << u"Item {\n    x: 1\n"_s << 3;
    // The path replaces %1 in the test, where the temporary folder is known.
    VTest::newRow("script") << u"a.js"_s << u"var x = 1\n"_s
                            << u"Cannot format %1: ranges are formatted in ZEL documents only."_s
                            << VString() << 0;
}

// One edit replacing the whole document, whose range is the document before
// the change.
void TestZellsNavigationModules::rangeFormatting()
{
    VFETCH(VString, name);
    VFETCH(VString, text);
    VFETCH(VString, error);
    VFETCH(VString, formatted);
    VFETCH(int, endLine);
    Workspace ws;
    ws.open(name, text);
    const VJsonObject range{{u"start"_s, VJsonObject{{u"line"_s, 1}, {u"character"_s, 3}}},
                            {u"end"_s, VJsonObject{{u"line"_s, 1}, {u"character"_s, 0}}}};
    const VJsonValue answer = ws.askWith(
        "textDocument/rangeFormatting",
        VJsonObject{{u"textDocument"_s, VJsonObject{{u"uri"_s, VString::fromUtf8(ws.uri(name))}}},
                    {u"range"_s, range},
                    {u"options"_s, VJsonObject{{u"tabSize"_s, 2}, {u"insertSpaces"_s, true}}}});
    checkFormattingAnswer(answer, error.contains(u"%1"_s) ? error.arg(ws.path(name)) : error,
                          formatted, endLine);
}

// The symbols are compared as compact JSON text, so the keys have to be written in alphabetical
// order and an added member would show as a difference.
void TestZellsNavigationModules::outline_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("text");
    VTest::addColumn<VByteArray>("symbols");

    // The id appears twice: as the detail of the object and as a child of its own. The child's
    // range covers "id: top", columns 4 to 11, its selection only "top", 8 to 11. For the object
    // the range runs from 0:0 to the closing brace at 2:1 and the selection covers the word
    // "Item".
    VTest::newRow("an object with an id")
        << u"A.zel"_s << u"Item {\n    id: top\n}\n"_s
        << VByteArray(
               R"([{"children":[{"detail":"top","kind":20,"name":"id",)"
               R"("range":{"end":{"character":11,"line":1},"start":{"character":4,"line":1}},)"
               R"("selectionRange":{"end":{"character":11,"line":1},)"
               R"("start":{"character":8,"line":1}}}],)"
               R"("detail":"top","kind":19,"name":"Item",)"
               R"("range":{"end":{"character":1,"line":2},"start":{"character":0,"line":0}},)"
               R"("selectionRange":{"end":{"character":4,"line":0},)"
               R"("start":{"character":0,"line":0}}}])");
    VTest::newRow("no objects") << u"A.zel"_s << u"import VyrBrisk\n"_s << VByteArray("[]");
    VTest::newRow("empty document") << u"A.zel"_s << VString() << VByteArray("[]");
    VTest::newRow("script") << u"a.js"_s << u"var x = 1\n"_s << VByteArray("[]");
}

// The outline of the latest parse; always a list, empty where there is no
// object tree.
void TestZellsNavigationModules::outline()
{
    VFETCH(VString, name);
    VFETCH(VString, text);
    VFETCH(VByteArray, symbols);
    Workspace ws;
    ws.open(name, text);
    const VJsonValue answer = ws.askWith(
        "textDocument/documentSymbol",
        VJsonObject{{u"textDocument"_s, VJsonObject{{u"uri"_s, VString::fromUtf8(ws.uri(name))}}}});
    VCOMPARE(compact(answer[u"result"_s]), symbols);
}

VTEST_MAIN(TestZellsNavigationModules)

namespace {

// A folder of three documents: Card declares "label" and uses it, Main uses
// it three times (a binding, a binding of an object with an id, a member
// access), Panel once; Panel declares an inline component with "depth",
// used in Panel and, through the qualified type, in Main.
const VString cardText = u"import VyrBrisk\n"
                         u"Item {\n"
                         u"    property string label: \"card\"\n"
                         u"    height: label.length\n"
                         u"}\n"_s;
// Uses of "label" stand at 2:11, 5:8 and 7:33, the one of "depth" at 8:18. The test names these
// columns, so a change in this text has to be carried over there.
const VString mainOfCards = u"import VyrBrisk\n"
                            u"Item {\n"
                            u"    Card { label: \"First\" }\n"
                            u"    Card {\n"
                            u"        id: first\n"
                            u"        label: \"Second\"\n"
                            u"    }\n"
                            u"    property string title: first.label + \"!\"\n"
                            u"    Panel.Inner { depth: 2 }\n"
                            u"}\n"_s;
// "depth" is declared at 2:41 and used at 4:12; "label" is used at 3:11. Both kinds of name stand
// in this document, so it is asked about each of them.
const VString panelText = u"import VyrBrisk\n"
                          u"Item {\n"
                          u"    component Inner: Item { property int depth: 0 }\n"
                          u"    Card { label: \"Panel\" }\n"
                          u"    Inner { depth: 1 }\n"
                          u"}\n"_s;

// How the documents change once all are open.
enum class CardEdit { None, LinesAboveCard, CommentAfterCard, LinesAbovePanel };

// Three whole lines of comment, so text put after them moves down by exactly 3 lines and keeps its
// columns. The shifts in the test rely on that number.
const VString threeLines = u"// one\n// two\n// three\n"_s;

} // namespace

// The six orders are all those possible for three documents. Each gets four rows with pauses, one
// for each edit, and one without, which makes 30 rows. The edit is stored as an int and turned
// back into the enumeration by the test.
void TestZellsNavigationModules::acrossOpeningOrders_data()
{
    VTest::addColumn<VStringList>("order");
    VTest::addColumn<bool>("pauses");
    VTest::addColumn<int>("edit");

    const VStringList orders[] = {{u"Card.zel"_s, u"Panel.zel"_s, u"Main.zel"_s},
                                  {u"Card.zel"_s, u"Main.zel"_s, u"Panel.zel"_s},
                                  {u"Main.zel"_s, u"Panel.zel"_s, u"Card.zel"_s},
                                  {u"Main.zel"_s, u"Card.zel"_s, u"Panel.zel"_s},
                                  {u"Panel.zel"_s, u"Card.zel"_s, u"Main.zel"_s},
                                  {u"Panel.zel"_s, u"Main.zel"_s, u"Card.zel"_s}};
    const std::pair<CardEdit, const char *> edits[] = {
        {CardEdit::None, "no edit"},
        {CardEdit::LinesAboveCard, "three lines above Card's declaration"},
        {CardEdit::CommentAfterCard, "a comment after Card"},
        {CardEdit::LinesAbovePanel, "three lines above Panel's component"}};
    for (const VStringList &order : orders) {
        const VString name = order.join(u", "_s);
        for (const auto &[edit, what] : edits) {
            VTest::addRow("%s, %s", name.toUtf8().constData(), what) << order << true << int(edit);
        }
        // Without pauses the documents are opened one right after the other, before the server has
        // settled on the one before. The edit that follows still waits.
        VTest::addRow("%s without pauses", name.toUtf8().constData())
            << order << false << int(CardEdit::LinesAboveCard);
    }
}

// Every answer that reads another document is the same whatever the order in
// which the documents were opened and changed: the documents are resolved
// against different parses of each other, and the answers read the newest
// text of each.
void TestZellsNavigationModules::acrossOpeningOrders()
{
    VFETCH(VStringList, order);
    VFETCH(bool, pauses);
    VFETCH(int, edit);
    Workspace ws;
    const VHash<VString, VString> texts{
        {u"Card.zel"_s, cardText}, {u"Main.zel"_s, mainOfCards}, {u"Panel.zel"_s, panelText}};
    // All three files are on disk before the first is opened, so a document opened early can find
    // the siblings it uses even though the server has not been sent them yet.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        VVERIFY(ws.write(it.key(), it.value()));
    // Sent through change() and not open(), because the files are already written and because only
    // change() can leave out the wait.
    for (const VString &name : order)
        ws.change(name, texts.value(name), 1, true, pauses);
    // Also needed where the loop did not wait: the edit below must meet a server that has taken in
    // all three documents.
    VVERIFY(ws.rig.settle());

    // Lines the edit put above each document's text.
    int cardShift = 0;
    int panelShift = 0;
    switch (CardEdit(edit)) {
    case CardEdit::None:
        break;
    case CardEdit::LinesAboveCard:
        // The edit is sent to the server but not written, so the file still has the old text. An
        // answer that took its positions from the file would give 2:20 for the declaration of
        // "label" where 5:20 is expected.
        ws.change(u"Card.zel"_s, threeLines + cardText, 2);
        cardShift = 3;
        break;
    case CardEdit::CommentAfterCard:
        // The new text makes the server parse Card again, yet no place moves, so both shifts stay
        // 0 and the answers have to equal those without an edit.
        ws.change(u"Card.zel"_s, cardText + u"// the end\n"_s, 2);
        break;
    case CardEdit::LinesAbovePanel:
        ws.change(u"Panel.zel"_s, threeLines + panelText, 2);
        panelShift = 3;
        break;
    }
    // A span of `name` from (line, from) to (lastLine, to), in its newest
    // text; `at` is a span on one line.
    const auto span = [&](const VString &name, int line, int from, int lastLine, int to) {
        // Only lines shift, and only in the edited document. With three lines above Card, its root
        // object from 1:0 to 4:1 is expected as "Card.zel 4:0-7:1". Main is not edited and keeps
        // its lines.
        const int shift = name == u"Card.zel"_s    ? cardShift
                          : name == u"Panel.zel"_s ? panelShift
                                                   : 0;
        return name + u' ' + VString::number(line + shift) + u':' + VString::number(from) + u'-' +
               VString::number(lastLine + shift) + u':' + VString::number(to);
    };
    const auto at = [&](const VString &name, int line, int from, int to) {
        return span(name, line, from, line, to);
    };
    // The row's place goes first on both sides, so that a failure shows it.
    const auto expect = [](const VString &where, const VStringList &got,
                           const VStringList &expected) {
        VCOMPARE(where + u": "_s + got.join(u", "_s), where + u": "_s + expected.join(u", "_s));
    };
    const VString labelDeclaration = at(u"Card.zel"_s, 2, 20, 25);
    VStringList labels{labelDeclaration,
                       at(u"Card.zel"_s, 3, 12, 17),
                       at(u"Main.zel"_s, 2, 11, 16),
                       at(u"Main.zel"_s, 5, 8, 13),
                       at(u"Main.zel"_s, 7, 33, 38),
                       at(u"Panel.zel"_s, 3, 11, 16)};
    // Workspace::places sorts its list as text, so the expected one has to be sorted in the same
    // way after the shifts are in.
    labels.sort();
    const VString depthDeclaration = at(u"Panel.zel"_s, 2, 41, 46);
    VStringList depths{depthDeclaration, at(u"Panel.zel"_s, 4, 12, 17),
                       at(u"Main.zel"_s, 8, 18, 23)};
    depths.sort();
    // Takes a sorted list and gives one that is still sorted, since the same ending goes onto each
    // place. It can thus be compared directly with what renameEdits returns.
    const auto renamed = [](const VStringList &places, const VString &newName) {
        VStringList edits;
        for (const VString &place : places)
            edits << place + u' ' + newName;
        return edits;
    };
    const VJsonObject context{{u"context"_s, VJsonObject{{u"includeDeclaration"_s, true}}}};

    // "label" asked from where it is declared and from each use; "depth" of
    // the inline component from its use through the qualified type in Main
    // and from Panel. Each place: its references, a rename and (but at the
    // declaration) its definition.
    struct Place
    {
        VString name;
        // The line in the newest text: the table below adds the shift already, so it must not be
        // added again when asking.
        int line;
        int character;
        // Points at `labels` or `depths` above, which have to outlive the table and stay unchanged
        // while it is in use.
        const VStringList *usages;
        // Empty for the row that stands on the declaration itself, where no definition is asked
        // for.
        VString declaration;
        VString newName;
    };
    // The columns point inside the names and not at their start: 22 lies within "label" at 20 to
    // 25. Rows that share a list of usages must give the same answer from wherever they ask.
    const Place places[] = {
        {u"Card.zel"_s, 2 + cardShift, 22, &labels, VString(), u"caption"_s},
        {u"Main.zel"_s, 2, 13, &labels, labelDeclaration, u"caption"_s},
        {u"Main.zel"_s, 7, 35, &labels, labelDeclaration, u"caption"_s},
        {u"Panel.zel"_s, 3 + panelShift, 13, &labels, labelDeclaration, u"caption"_s},
        {u"Main.zel"_s, 8, 20, &depths, depthDeclaration, u"level"_s},
        {u"Panel.zel"_s, 4 + panelShift, 14, &depths, depthDeclaration, u"level"_s}};
    for (const Place &p : places) {
        const VString where = p.name + u' ' + VString::number(p.line);
        expect(where + u" references"_s,
               ws.places(ws.ask("textDocument/references", p.name, p.line, p.character, context)),
               *p.usages);
        // A rename only returns the edits, which in the protocol are for the client to apply. The
        // server's texts stay as they are, so the next place can be asked with the same positions.
        expect(where + u" rename"_s,
               ws.renameEdits(ws.ask("textDocument/rename", p.name, p.line, p.character,
                                     {{u"newName"_s, p.newName}})),
               renamed(*p.usages, p.newName));
        if (!p.declaration.isEmpty()) {
            expect(where + u" definition"_s,
                   ws.places(ws.ask("textDocument/definition", p.name, p.line, p.character)),
                   VStringList{p.declaration});
        }
    }

    // The type of Main's objects: Card's root object, in Card's newest text.
    expect(u"type definition"_s,
           ws.places(ws.ask("textDocument/typeDefinition", u"Main.zel"_s, 2, 5)),
           VStringList{span(u"Card.zel"_s, 1, 0, 4, 1)});
}
