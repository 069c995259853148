// The checks of what an editor shows and changes beyond completion and
// navigation: formatting, diagnostics while typing, warnings, quick fixes,
// hover, semantic tokens and the outline.

#include "zells_feature_tests.h"

#include "featuretestsupport.h"

#include "zells/analysis/vzellsrecords.h"
#include "zells/features/documentsymbolutils.h"
#include "zells/features/highlightingvisitor.h"
#include "zells/features/zelhighlighting.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomtop.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestdata.h"
#include "vyr/test/vtestwait.h"

#include <algorithm>
#include <variant>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using namespace FeatureTest;
using VZelJS::Dom::DomItem;

namespace {

// The formatter's data folder of this project, from the test's working
// directory (the folder that holds its data folder).
const VString formatterDataFolder = u"../../zeldom/formatter_cli_tests/data"_s;

// Reference files made with other options than the defaults.
const VStringList formatterExclusions = {
    u"checkIdsNewline.zel"_s,          u"normalizedFunctionsSpacing.zel"_s,
    u"normalizedObjectsSpacing.zel"_s, u"sortingImports.zel"_s,
    u"ecmaScriptClassInZel.zel"_s,     u"Example1.zel"_s,
    u"nestedFunctions.zel"_s,
};

// The lines of a file as the formatting answer's end counts them: the line
// feeds plus one for a file that is not empty; -1 when it cannot be read.
int lineCount(const VString &path)
{
    // The file is opened without a text mode, so its bytes are counted as they lie on disk. An
    // unreadable file yields -1, which no edit's end line can equal, so the comparison in the
    // formatting test fails instead of passing by accident.
    VFile file(path);
    if (!file.open(VIODeviceBase::ReadOnly)) {
        vWarning().noquote() << u"Error while opening the file "_s + path;
        return -1;
    }
    const VByteArray content = file.readAll();
    // An empty file has no line to step past, so its whole-document range would be 0:0 to 0:0.
    if (content.isEmpty())
        return 0;
    // For "a\nb\n" this gives 2 + 1 = 3. As a 0-based line that lies beyond the text, which is how
    // the formatting answer marks the end of an edit that covers everything.
    return int(content.count('\n')) + 1;
}

void debugPrint(const Range &range)
{
    vDebug() << "{" << range.start.line << "," << range.start.character << "}"
             << ","
             << "{" << range.end.line << "," << range.end.character << "}";
}

// The kind the outline gives an object, found once from an empty object.
SymbolKind findObjectSymbolKind()
{
    // The environment has no import paths and loads nothing. It is here only because a DomItem
    // needs one to stand in.
    const auto env = VZelJS::Dom::DomEnvironment::create(
        VList<VString>(),
        VZelJS::Dom::DomEnvironment::Options(VZelJS::Dom::DomEnvironment::Option::SingleThreaded),
        VZelJS::Dom::DomCreationOption::Plain);
    VZelJS::Dom::ZelObject object;
    object.updatePathFromOwner(VZelJS::Dom::Path::fromCurrent(VStringView(u"")));
    // Asking symbolKindOf, rather than writing a kind down here, keeps the comparison in step with
    // the mapping when that mapping changes.
    return DocumentSymbolUtils::symbolKindOf(DomItem(env).copy(&object));
}

// Compares two outline trees depth first. It is stricter in some places than in others, because
// the expected tree carries no names and no kinds; differences are printed on the way, as the
// caller sees only a single true or false for the whole outline.
bool compareDocumentSymbols(const DocumentSymbol &actual, const DocumentSymbol &expected)
{
    // Names and kinds are tested for presence only, since symbol() fills in neither on the
    // expected side. The protocol numbers its symbol kinds from 1, so 0 means that the server set
    // none.
    if (actual.name.isEmpty() || int(actual.kind) == 0)
        return false;
    // Presence is compared before the values, so the dereferences below happen only when both
    // sides hold a list.
    if (actual.tags.has_value() != expected.tags.has_value())
        return false;
    if (actual.tags && *actual.tags != *expected.tags)
        return false;
    if (actual.deprecated != expected.deprecated)
        return false;
    // Found on the first call and kept for the later ones, so the recursion does not build an
    // environment for each symbol.
    static const SymbolKind objectSymbolKind = findObjectSymbolKind();
    // An object's detail must match to the letter, such as "button". For the other kinds it only
    // matters whether there is a detail: an expected empty byte array accepts any text, while an
    // expected nullopt demands that there is none.
    if (actual.kind == objectSymbolKind) {
        if (actual.detail != expected.detail) {
            vDebug() << "Current " << actual.detail << " Expected " << expected.detail;
            return false;
        }
    } else if (actual.detail.has_value() != expected.detail.has_value()) {
        vDebug() << actual.name;
        return false;
    }
    if (actual.range != expected.range) {
        vDebug() << "Current Range: ";
        debugPrint(actual.range);
        vDebug() << " Expected ";
        debugPrint(expected.range);
    }
    if (actual.selectionRange != expected.selectionRange) {
        vDebug() << "Current Selection Range: ";
        debugPrint(actual.selectionRange);
        vDebug() << " Expected ";
        debugPrint(expected.selectionRange);
    }
    // A missing list of children and an empty one are different answers here: one side having a
    // list and the other not is a mismatch even when that list is empty.
    if (actual.children.has_value() != expected.children.has_value())
        return false;
    if (!actual.children)
        return true;
    if (actual.children->size() != expected.children->size())
        return false;
    // Children are paired by index, so the order of the answer matters. The sizes were found equal
    // just above, which keeps both at() calls in range.
    for (vsizetype i = 0; i < actual.children->size(); ++i) {
        if (!compareDocumentSymbols(actual.children->at(i), expected.children->at(i)))
            return false;
    }
    return true;
}

// Builds one expected node. Name, kind, tags and deprecated keep their defaults: the comparison
// does not look at the first two on this side, but it holds the answer to the last two.
DocumentSymbol symbol(Range range, Range selectionRange, std::optional<VByteArray> detail,
                      std::optional<VList<DocumentSymbol>> children = std::nullopt)
{
    DocumentSymbol s;
    s.detail = std::move(detail);
    s.range = range;
    s.selectionRange = selectionRange;
    s.children = std::move(children);
    return s;
}

// Takes 0-based positions, as the protocol does, and passes them on unshifted. This differs from
// rangeFrom and EditingRecorder::changeText, which take 1-based ones, so numbers cannot be moved
// between them as they are.
Range r(int startLine, int startCharacter, int endLine, int endCharacter)
{
    return Range{{startLine, startCharacter}, {endLine, endCharacter}};
}

// Builds the expected outline from the leaves up, because each node takes its finished list of
// children. Any edit of the outline document that moves lines or columns has to be followed here
// by hand.
VList<DocumentSymbol> documentSymbolsExpectedResult()
{
    // The two values are not interchangeable: none says that the symbol has no detail, empty says
    // that it has one whose text is not compared unless the symbol is an object.
    const std::optional<VByteArray> none;
    const std::optional<VByteArray> empty = VByteArray();
    const VList<DocumentSymbol> listChildren = {
        symbol(r(11, 8, 11, 34), r(11, 8, 11, 34), none,
               VList<DocumentSymbol>{symbol(r(11, 20, 11, 32), r(11, 20, 11, 25), empty)}),
        symbol(r(12, 8, 12, 34), r(12, 8, 12, 34), none,
               VList<DocumentSymbol>{symbol(r(12, 20, 12, 33), r(12, 20, 12, 25), empty)}),
    };
    const VList<DocumentSymbol> buttonChildren = {
        symbol(r(25, 12, 25, 22), r(25, 12, 25, 22), empty),
        symbol(r(27, 12, 27, 38), r(27, 17, 27, 28), none,
               VList<DocumentSymbol>{symbol(r(27, 31, 27, 36), r(27, 31, 27, 36), empty)}),
    };
    const VList<DocumentSymbol> rectangleChildren = {
        symbol(r(24, 8, 28, 9), r(24, 8, 24, 14), VByteArray("button"), buttonChildren),
        symbol(r(23, 8, 23, 33), r(23, 18, 23, 24), none,
               VList<DocumentSymbol>{
                   symbol(r(23, 26, 23, 33), r(23, 26, 23, 30), VByteArray("root"))}),
    };
    const VList<DocumentSymbol> rootChildren = {
        symbol(r(4, 4, 4, 18), r(4, 17, 4, 18), none),
        symbol(r(5, 4, 5, 19), r(5, 4, 5, 5), empty),
        symbol(r(6, 4, 6, 22), r(6, 4, 6, 22), empty),
        symbol(r(7, 4, 7, 47), r(7, 4, 7, 47), empty),
        symbol(r(10, 29, 13, 5), r(10, 29, 13, 5), none, listChildren),
        symbol(r(14, 17, 14, 26), r(14, 17, 14, 18), none,
               VList<DocumentSymbol>{symbol(r(14, 20, 14, 26), r(14, 20, 14, 26), none)}),
        symbol(r(17, 4, 17, 18), r(17, 13, 17, 14), empty),
        symbol(r(18, 4, 18, 20), r(18, 11, 18, 12), empty),
        symbol(r(19, 4, 19, 39), r(19, 13, 19, 14), empty),
        symbol(r(22, 4, 29, 5), r(22, 4, 22, 13), none, rectangleChildren),
    };
    // The outline has a single top symbol, whose range from 2:0 to 30:1 encloses those of all the
    // others.
    return {symbol(r(2, 0, 30, 1), r(2, 0, 2, 4), VByteArray("root"), rootChildren)};
}

// Writes the settings text that ties import paths to one document's folder. For a document
// /a/b/Main.zel with the paths /x and /y, the section is [<SLASH>a<SLASH>b] and its entry is
// importPaths="/x:/y".
VByteArray buildIniText(const VString &documentPath, const VList<VString> &importPaths)
{
    // Appending "/.." to the file's own path and cleaning the result drops the file name:
    // /a/b/Main.zel/.. becomes /a/b.
    VString folder = VDir::cleanPath(documentPath + u"/.."_s);
    folder.replace(u"/"_s, u"<SLASH>"_s);
    VStringList paths;
    for (const VString &path : importPaths)
        paths.append(path);
    return (u"[General]\n["_s + folder + u"]\nimportPaths=\""_s + paths.join(u":"_s) + u"\""_s)
        .toUtf8();
}

// The result handler of both token requests: the answer's data must equal
// the tokens computed in-process.
auto tokensChecker(const SharedFlag &didFinish, const VList<int> &expectedData)
{
    // Flag and expected tokens are captured by value. The answer arrives after this function has
    // returned, so a reference to its parameters would dangle by then.
    return [didFinish, expectedData](const std::variant<SemanticTokens, std::nullptr_t> &answer) {
        // The guard comes before the first check, so that a check that leaves the handler early
        // still ends the caller's wait on the flag and the run does not sit out its timeout.
        const auto guard = finishedGuard(didFinish);
        const auto *result = std::get_if<SemanticTokens>(&answer);
        VVERIFY(result);
        const VList<int> &data = result->data;
        // Comparing the sizes first reports a missing or extra token as a plain difference in
        // count, before the contents are looked at.
        VCOMPARE(data.size(), expectedData.size());
        VCOMPARE(data, expectedData);
    };
}

} // namespace

DomItem fileObject(const VString &filePath)
{
    using namespace VZelJS::Dom;
    // The text is read here and handed over from memory below, so an unreadable file ends in an
    // empty item before any environment is built.
    const std::optional<VString> code = readDocument(filePath);
    if (!code)
        return DomItem();
    // Only the builtin import path is given and dependencies are left out, so the result does not
    // depend on import paths set up for the document. Single-threaded loading matters because the
    // callback below writes to a local variable.
    const auto env = DomEnvironment::create({VLibraryInfo::path(VLibraryInfo::ZelImportsPath)},
                                            DomEnvironment::Option::SingleThreaded |
                                                DomEnvironment::Option::NoDependencies,
                                            DomCreationOption::WithSemantics);
    env->loadBuiltins(nullptr);
    DomItem result;
    // The callback keeps the file object of the newly loaded item. It holds `result` by reference,
    // so it may not run once this function has returned.
    env->loadFile(FileToLoad::fromMemory(env, filePath, *code),
                  [&result](Path, const DomItem &, const DomItem &newItem) {
                      result = newItem.fileObject();
                  });
    // This has to stay before the return: it works off what is still queued while `result` is
    // alive for the callback.
    env->loadPendingDependencies();
    return result;
}

// Appends one edit under the next version number. Positions refer to the text as the earlier
// recorded edits have left it, so the order of the calls is part of the recording.
void EditingRecorder::changeText(int startLine, int startCharacter, int endLine, int endCharacter,
                                 VString text)
{
    // Positions are 1-based, as an editor displays them. A 0 would turn into -1 by the subtraction
    // below, so it is refused before a version number is used up.
    VVERIFY(startLine > 0);
    VVERIFY(startCharacter > 0);
    VVERIFY(endLine > 0);
    VVERIFY(endCharacter > 0);
    // Raised before it is used, so the first change gets version 1. After the call lastVersion
    // names the change just recorded, and that is why the data rows can file an expected message
    // under it right away.
    ++lastVersion;
    DidChangeTextDocumentParams change;
    change.textDocument.uri = documentUri;
    change.textDocument.version = lastVersion;
    TextDocumentContentChangeEvent event;
    // For example (5, 13) to (5, 14) becomes 4:12 to 4:13, which covers one character. Equal start
    // and end make a pure insertion, and an empty text makes a deletion.
    event.range = Range{{startLine - 1, startCharacter - 1}, {endLine - 1, endCharacter - 1}};
    event.text = text.toUtf8();
    change.contentChanges.append(event);
    recordedChanges.append(change);
}

void zells_feature_tests::documentFormatting_data()
{
    VTest::addColumn<VString>("originalFile");
    VTest::addColumn<VString>("expectedFile");

    // The path is relative to the working directory, so the rows found here depend on where the
    // test is started.
    VDir folder(formatterDataFolder);
    // The references drive the search: a document without a .formatted.zel partner gets no row,
    // and a new pair of files is picked up without a change here.
    const VStringList references = folder.entryList({u"*.formatted.zel"_s}, VDir::Files);
    for (const VString &reference : references) {
        VString original = reference;
        // ".formatted" is 10 characters long, so "Foo.formatted.zel" becomes "Foo.zel". The name
        // filter above ensures that the part is found.
        original.replace(original.indexOf(u".formatted"_s), 10, VString());
        // Documents formatted with other options than the defaults are left
        // out by their name.
        if (formatterExclusions.contains(original))
            continue;
        const VString originalPath = VFileInfo(folder.filePath(original)).canonicalFilePath();
        const VString referencePath = VFileInfo(folder.filePath(reference)).canonicalFilePath();
        VTest::newRow(original.toUtf8().constData()) << originalPath << referencePath;
    }
    VTest::newRow("leading-and-trailing-blanklines")
        << testFile("formatting/blanklines.zel") << testFile("formatting/blanklines.formatted.zel");
    // Absolute paths: the server does not share the test's working folder.
    VTest::newRow("read-zelformat-ini")
        << VFileInfo(folder.filePath(u"settings/Example1.zel"_s)).canonicalFilePath()
        << VFileInfo(folder.filePath(u"settings/Example1.formatted_mac_cr.zel"_s))
               .canonicalFilePath();
}

void zells_feature_tests::documentFormatting()
{
    VFETCH(VString, originalFile);
    VFETCH(VString, expectedFile);
    ignoreDiagnostics();

    // The rows already hold absolute paths, hence this call rather than openFile, which takes
    // paths within the data folder.
    const std::optional<VByteArray> uri = openFileFromAbsolutePath(originalFile);
    VVERIFY(uri);

    DocumentFormattingParams params;
    params.textDocument.uri = *uri;

    // Counted from the document before formatting, since the edit's range refers to the text it
    // replaces and not to the new one.
    const int expectedEndLine = lineCount(originalFile);
    const SharedFlag didFinish = newFlag();
    m_protocol->requestDocumentFormatting(
        params,
        [didFinish, expectedFile,
         expectedEndLine](const std::variant<VList<TextEdit>, std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            // No answer is no formatting.
            const auto *results = std::get_if<VList<TextEdit>>(&answer);
            VVERIFY2(results, "null formatting answer");
            // The server is expected to answer with one edit that replaces the whole document,
            // even where little changes. A list of small edits would be valid protocol, yet it
            // fails here.
            VVERIFY(results->size() == 1);
            VFile file(expectedFile);
            VVERIFY2(file.open(VIODeviceBase::ReadOnly),
                     (u"Error while opening the file "_s + expectedFile).toUtf8().constData());
            const TextEdit &textEdit = results->front();
            VCOMPARE(textEdit.range.start.line, 0);
            VCOMPARE(textEdit.range.start.character, 0);
            VCOMPARE(textEdit.range.end.line, expectedEndLine);
            VCOMPARE(textEdit.range.end.character, 0);
            // Bytes are compared with bytes and the reference is not opened in text mode, so a
            // difference in line endings counts as a formatting error.
            VCOMPARE(textEdit.newText, file.readAll());
        },
        failingErrorHandler(didFinish, "error computing the completion"));
    // The flag only says that an answer came, good or bad; the verdict lies in the handler's
    // checks. Whole files are formatted here, and the limit of 50 seconds is well above that of
    // the other requests.
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 50000);
}

void zells_feature_tests::linting_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<EditingRecorder>("recorder");

    const VString file = u"linting/SimpleItem.zel"_s;
    // The edits are addressed to this URI, while linting() opens the document by its path and
    // filters on the URI it gets back. Both have to name the same document, or the wait for the
    // first version runs out.
    const VByteArray uri = testFileUrl(file).toEncoded();
    const VString expectedToken = u"Expected token"_s;
    {
        EditingRecorder recorder;
        recorder.documentUri = uri;
        // Version 1 is a valid declaration. "    property" is 12 characters long, so version 2
        // puts a "t" at column 13, right behind the keyword, and makes it "propertyt", which must
        // be reported.
        recorder.changeText(5, 1, 5, 1, u"    property int t"_s);
        recorder.changeText(5, 13, 5, 13, u"t"_s);
        recorder.expectedMessages.insert(recorder.lastVersion, expectedToken);
        // Version 3 takes the extra letter out again. No message is filed for it, so the server
        // must publish an empty list; version 4 then brings the typo back.
        recorder.changeText(5, 13, 5, 14, VString());
        recorder.changeText(5, 13, 5, 13, u"t"_s);
        recorder.expectedMessages.insert(recorder.lastVersion, expectedToken);
        const VString typed = u"Item {}\n"_s;
        for (int i = 1; i <= int(typed.size()); ++i) {
            // The loop runs over 1-based columns while mid() counts from 0, hence i - 1. Each
            // character lands directly behind the one typed before it.
            recorder.changeText(6, i, 6, i, typed.mid(i - 1, 1));
            recorder.expectedMessages.insert(recorder.lastVersion, expectedToken);
        }
        // Version 13 repairs the typo. It has no expected message, so the row ends by demanding
        // that the diagnostics disappear.
        recorder.changeText(5, 13, 5, 14, VString());
        VTest::newRow("property-typo") << file << recorder;
    }
    {
        EditingRecorder recorder;
        recorder.documentUri = uri;
        recorder.changeText(5, 1, 5, 1,
                            u"enum Hello { World, Vyr, Kitty }\nproperty var xxx: SimpleItem.V"_s);
        recorder.expectedMessages.insert(recorder.lastVersion, u"Member \"V\" not found"_s);
        // "property var xxx: SimpleItem.V" is 30 characters long, so column 31 is just behind the
        // "V". Adding "yr" completes the name to the enum's Vyr, and the message must go away.
        recorder.changeText(6, 31, 6, 31, u"yr"_s);
        VTest::newRow("in-memory-enum") << file << recorder;
    }
}

void zells_feature_tests::linting()
{
    VFETCH(VString, filePath);
    VFETCH(EditingRecorder, recorder);

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    // The version the wait is for: only its own diagnostics end the wait,
    // while a late notification of an earlier version is still judged
    // against that version's expectation.
    struct State
    {
        VByteArray uri;
        VHash<int, VString> expectedMessages;
        int awaitedVersion = 0;
        bool diagnosticOk = false;
    };
    // The state is shared with the handler because the handler stays registered after this
    // function returns; locals captured by reference would be gone by then.
    const auto state = std::make_shared<State>();
    state->uri = *uri;
    state->expectedMessages = recorder.expectedMessages;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [state](const VByteArray &, const PublishDiagnosticsParams &p) {
            // Diagnostics of other documents, and those without a version, cannot be matched with
            // a recorded edit, so they are passed over without a verdict.
            if (p.uri != state->uri || !p.version)
                return;
            const auto expectedMessage = state->expectedMessages.constFind(*p.version);
            if (expectedMessage != state->expectedMessages.cend()) {
                // Presence is checked before front() is read. Only the first diagnostic has to
                // contain the text; further ones are allowed and not looked at.
                VVERIFY(p.diagnostics.size() > 0);
                VVERIFY(p.diagnostics.front().message.contains(expectedMessage->toUtf8()));
            } else {
                VVERIFY(p.diagnostics.size() == 0);
            }
            if (*p.version == state->awaitedVersion)
                state->diagnosticOk = true;
        });

    for (const DidChangeTextDocumentParams &change : std::as_const(recorder.recordedChanges)) {
        // Set before the change is sent, so that the handler already knows the version when its
        // diagnostics arrive.
        state->awaitedVersion = change.textDocument.version;
        m_protocol->notifyDidChangeTextDocument(change);
        // Edits go out one at a time, each waiting for its own diagnostics. Sent in one burst,
        // they would no longer show that every intermediate state is linted.
        VTRY_VERIFY_WITH_TIMEOUT(state->diagnosticOk, 5000);
        state->diagnosticOk = false;
    }
}

void zells_feature_tests::warnings_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<ExpectedWarnings>("expectedWarnings");

    // The first list holds the expected messages, the second the import paths for a build folder.
    // With the second empty, no folder is created or announced.
    VTest::newRow("unqualifiedAccess")
        << u"warnings/withoutZellintIni/unqualifiedAccess.zel"_s
        << ExpectedWarnings{{u"Unqualified access [unqualified]"_s}, {}};
    VTest::newRow("disableUnqualifiedEnabledCompiler")
        << u"warnings/disableUnqualifiedEnableCompiler/unqualifiedAccess.zel"_s
        << ExpectedWarnings{{u"Could not compile binding for i: Cannot access value for name "
                             u"unqualifiedAccess [compiler]"_s},
                            {}};
    // Each import that fails yields two messages, a heading and the reason, so two modules make
    // four entries. Their order counts, as they are compared by index.
    VTest::newRow("enableZellsGenerationIniViaCMake")
        << u"warnings/InvalidImport.zel"_s
        << ExpectedWarnings{
               {u"Warnings occurred while importing module \"foobar\": [import]"_s,
                u"Failed to import foobar. Are your import paths set up properly? Did you "
                u"build your project? [import]"_s,
                u"Warnings occurred while importing module \"foobaz\": [import]"_s,
                u"Failed to import foobaz. Are your import paths set up properly? Did you "
                u"build your project? [import]"_s},
               {}};
    VTest::newRow("WithoutZellsBuildIni")
        << u"warnings/ZellsBuildIni/Main.zel"_s
        << ExpectedWarnings{
               {u"Warnings occurred while importing module \"MyModule\": [import]"_s,
                u"Failed to import MyModule. Are your import paths set up properly? Did you "
                u"build your project? [import]"_s,
                u"MyComponent was not found. Did you add all imports and dependencies?: Did you "
                u"mean \"Component\"? [import]"_s},
               {}};
    // The same document as in the row before, now with a build folder whose settings give the
    // import path. All three messages must vanish, which shows that the server read the settings.
    VTest::newRow("WithZellsBuildIni")
        << u"warnings/ZellsBuildIni/Main.zel"_s
        << ExpectedWarnings{{}, {testFile("warnings/ZellsBuildIni/zel")}};
}

void zells_feature_tests::warnings()
{
    VFETCH(VString, filePath);
    VFETCH(ExpectedWarnings, expectedWarnings);

    // The build folder and its settings file live until the row ends.
    std::unique_ptr<VTemporaryDir> tempDir;
    // This all happens before the document is opened, so that the server knows the import paths by
    // the time it lints it.
    if (!expectedWarnings.buildImportPaths.isEmpty()) {
        tempDir = std::make_unique<VTemporaryDir>();
        VVERIFY(tempDir->isValid());
        VDir dir(tempDir->path());
        VVERIFY(dir.mkdir(u".vyr"_s));
        VFile zellsBuildIni(tempDir->path() + u"/.vyr/.zells.build.ini"_s);
        VVERIFY(zellsBuildIni.open(VIODeviceBase::WriteOnly));
        zellsBuildIni.write(buildIniText(testFile(filePath), expectedWarnings.buildImportPaths));
        // Closed before the folder is announced, so that the whole text is in the file when the
        // server looks for it.
        zellsBuildIni.close();

        UriToBuildDirs entry;
        entry.baseUri = testFileUrl(filePath).toEncoded();
        entry.buildDirs.append(tempDir->path().toUtf8());
        Notifications::AddBuildDirsParams params;
        params.buildDirsToSet.append(entry);
        // A notification gets no reply, so there is nothing to wait for. It is written to the same
        // stream ahead of the opening, and that order is all the test relies on.
        m_protocol->typedRpc()->sendNotification("$/addBuildDirs", params);
    }

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    struct State
    {
        VByteArray uri;
        ExpectedWarnings expected;
        bool diagnosticOk = false;
    };
    const auto state = std::make_shared<State>();
    state->uri = *uri;
    state->expected = expectedWarnings;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [state](const VByteArray &, const PublishDiagnosticsParams &p) {
            if (p.uri != state->uri || !p.version)
                return;
            // Unexpected messages are printed before the comparison, because a failed comparison
            // of sizes would tell only how many there were.
            if (state->expected.warnings.isEmpty()) {
                for (const Diagnostic &diagnostic : p.diagnostics)
                    vDebug() << "Received unexpected message:" << diagnostic.message;
                VCOMPARE(p.diagnostics.size(), 0);
            } else {
                // Equal sizes keep the index into the expected list in range below. Unlike
                // linting(), the messages must match in full and not just contain the text.
                VCOMPARE(p.diagnostics.size(), state->expected.warnings.size());
                for (vsizetype i = 0; i < p.diagnostics.size(); ++i)
                    VCOMPARE(p.diagnostics[i].message, state->expected.warnings[i].toUtf8());
            }
            // Reached only when the checks above have passed, so diagnostics that do not match
            // leave the wait to run out as well.
            state->diagnosticOk = true;
        });
    VTRY_VERIFY_WITH_TIMEOUT(state->diagnosticOk, 3000);
}

void zells_feature_tests::rangeFormatting_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<Range>("selectedRange");
    VTest::addColumn<Range>("expectedRange");
    VTest::addColumn<VString>("expectedAfterFormat");

    const VString file = u"formatting/rangeFormatting.zel"_s;
    // The expected edit covers the whole document whatever was selected, so each reference file
    // holds the complete text and not just the formatted part.
    const Range whole = r(0, 0, 24, 0);
    VTest::newRow("selectRegion1")
        << file << r(5, 0, 9, 0) << whole << u"formatting/rangeFormatting.formatted1.zel"_s;
    VTest::newRow("selectRegion2")
        << file << r(10, 25, 23, 0) << whole << u"formatting/rangeFormatting.formatted2.zel"_s;
    VTest::newRow("selectSingleLine")
        << file << r(14, 36, 14, 45) << whole << u"formatting/rangeFormatting.formatted3.zel"_s;
    VTest::newRow("selectEntireFile")
        << file << r(0, 0, 24, 0) << whole << u"formatting/rangeFormatting.formatted4.zel"_s;
    VTest::newRow("selectUnbalanced")
        << file << r(10, 3, 20, 4) << whole << u"formatting/rangeFormatting.formatted5.zel"_s;
    const VString weird = u"formatting/WeirdNewlines.zel"_s;
    // Both rows on this document expect the same range, 0:0 to 7:0, although one selection ends at
    // 7:40 and the other at 3:1. Only the resulting text may differ between them.
    VTest::newRow("NoNewlineAtEnd")
        << weird << r(0, 1, 7, 40) << r(0, 0, 7, 0) << u"formatting/WeirdNewlines.formatted.zel"_s;
    VTest::newRow("WindowsNewlineAtEnd")
        << weird << r(0, 1, 3, 1) << r(0, 0, 7, 0) << u"formatting/WeirdNewlines.formatted2.zel"_s;
}

void zells_feature_tests::rangeFormatting()
{
    VFETCH(VString, filePath);
    VFETCH(Range, selectedRange);
    VFETCH(Range, expectedRange);
    VFETCH(VString, expectedAfterFormat);
    ignoreDiagnostics();

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    DocumentRangeFormattingParams params;
    params.textDocument.uri = *uri;
    params.range = selectedRange;

    // Turned into a full path here, so the handler needs only the finished string.
    const VString referencePath = testFile(expectedAfterFormat);
    const SharedFlag didFinish = newFlag();
    m_protocol->requestDocumentRangeFormatting(
        params,
        [didFinish, referencePath,
         expectedRange](const std::variant<VList<TextEdit>, std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<VList<TextEdit>>(&answer);
            VVERIFY(result);
            VFile file(referencePath);
            if (!file.open(VIODeviceBase::ReadOnly))
                VFAIL("Error while opening the file ");
            // An answer without edits is read no further.
            VVERIFY2(!result->isEmpty(), "no edit in the range formatting answer");
            const TextEdit &text = result->front();
            VCOMPARE(text.range.start.line, expectedRange.start.line);
            VCOMPARE(text.range.start.character, expectedRange.start.character);
            VCOMPARE(text.range.end.line, expectedRange.end.line);
            VCOMPARE(text.range.end.character, expectedRange.end.character);
            // Both sides are decoded from UTF-8, so that a failure shows readable text. Line
            // endings are kept as they are and still count.
            const VString fileContent = VString::fromUtf8(file.readAll());
            VCOMPARE(VString::fromUtf8(text.newText), fileContent);
        },
        failingErrorHandler(didFinish, "error occurred while range formatting"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 10000);
}

void zells_feature_tests::quickFixes_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<CodeActionParams>("codeActionParams");
    VTest::addColumn<int>("diagnosticIndex");
    VTest::addColumn<Range>("replacementRange");
    VTest::addColumn<VString>("replacementText");

    const VString file = u"quickfixes/INeedAQuickFix.zel"_s;
    // The rows need the document's text because rangeFrom takes its positions from it, so the file
    // is read while the data is set up and not only in the test itself.
    const std::optional<VString> read = readDocument(testFile(file));
    VVERIFY2(read, "file.open(VFile::Text | VFile::ReadOnly)");
    VString text = *read;
    // With carriage returns removed, the ranges come out the same whichever line endings the file
    // has on disk.
    text.replace(u"\r\n"_s, u"\n"_s);

    // The request is left without diagnostics at this point: they are known only once the server
    // has published them, and quickFixes() adds the chosen one.
    const auto params = [&](const Range &range) {
        CodeActionParams p;
        p.textDocument.uri = testFileUrl(file).toEncoded();
        p.range = range;
        return p;
    };
    VTest::newRow("injectedParameters") << file << params(rangeFrom(text, 10, 23, 1)) << 0
                                        << rangeFrom(text, 10, 10, 0) << u"(xxx) => "_s;
    // Index 1 picks the second diagnostic in order of position, not the second one the server
    // happens to list.
    VTest::newRow("parentProperty") << file << params(rangeFrom(text, 15, 20, 1)) << 1
                                    << rangeFrom(text, 15, 20, 0) << u"hello."_s;
}

void zells_feature_tests::quickFixes()
{
    VFETCH(VString, filePath);
    VFETCH(CodeActionParams, codeActionParams);
    VFETCH(int, diagnosticIndex);
    VFETCH(Range, replacementRange);
    VFETCH(VString, replacementText);

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    // The diagnostic goes with the request as selected from the latest
    // notification: one per notification would send it twice.
    struct State
    {
        VByteArray uri;
        int diagnosticIndex = 0;
        std::optional<Diagnostic> selected;
        bool diagnosticOk = false;
        bool codeActionOk = false;
    };
    const auto state = std::make_shared<State>();
    state->uri = *uri;
    state->diagnosticIndex = diagnosticIndex;
    m_protocol->registerPublishDiagnosticsNotificationHandler(
        [state](const VByteArray &, const PublishDiagnosticsParams &p) {
            // The close at the run's end clears the document's diagnostics:
            // that empty list is no lint of it.
            if (p.uri != state->uri || (state->diagnosticOk && p.diagnostics.isEmpty()))
                return;
            // The index must lie below the size, or the begin() + index used below would not point
            // at an element.
            VCOMPARE_GT(p.diagnostics.size(), state->diagnosticIndex);
            // A copy is needed because nth_element reorders what it works on, and the
            // notification's parameters are const.
            VList<Diagnostic> diagnostics = p.diagnostics;
            // Puts at the index the diagnostic that a full sort by range would put there. The rows
            // can then count diagnostics by position without relying on the order in which they
            // are published.
            std::nth_element(diagnostics.begin(), diagnostics.begin() + state->diagnosticIndex,
                             diagnostics.end(), [](const Diagnostic &a, const Diagnostic &b) {
                                 return rangeAsTuple(a.range) < rangeAsTuple(b.range);
                             });
            state->selected = diagnostics[state->diagnosticIndex];
            state->diagnosticOk = true;
        });
    VTRY_VERIFY_WITH_TIMEOUT(state->diagnosticOk, 5000);

    CodeActionParams params = codeActionParams;
    // The selection is filled in before diagnosticOk is set, so after the wait it holds a value.
    // Sending exactly one diagnostic is what lets the answer be held to exactly one action.
    params.context.diagnostics = {*state->selected};
    m_protocol->requestCodeAction(
        params,
        [state, replacementRange, replacementText](
            const std::variant<VList<std::variant<Command, CodeAction>>, std::nullptr_t> &result) {
            using InnerT = VList<std::variant<Command, CodeAction>>;
            VVERIFY(std::holds_alternative<InnerT>(result));
            const InnerT &inner = std::get<InnerT>(result);
            VCOMPARE(inner.size(), 1);
            // The protocol also allows a bare Command in this list. It carries no edit to compare,
            // so it is refused before the CodeAction is read.
            VVERIFY(std::holds_alternative<CodeAction>(inner.front()));
            const CodeAction &codeAction = std::get<CodeAction>(inner.front());
            VCOMPARE(codeAction.kind, std::optional<VByteArray>("quickfix"));
            VVERIFY(codeAction.edit);
            VVERIFY(codeAction.edit->documentChanges);
            const VList<DocumentChange> &edits = *codeAction.edit->documentChanges;
            VCOMPARE(edits.size(), 1);
            // The change must be a text-document edit before it is read as one.
            VVERIFY(std::holds_alternative<TextDocumentEdit>(edits.front()));
            const TextDocumentEdit &firstEdit = std::get<TextDocumentEdit>(edits.front());
            VCOMPARE(firstEdit.edits.size(), 1);
            VVERIFY(std::holds_alternative<TextEdit>(firstEdit.edits.front()));
            const TextEdit &textEdit = std::get<TextEdit>(firstEdit.edits.front());
            VCOMPARE(VString::fromUtf8(textEdit.newText), replacementText);
            VCOMPARE(rangeAsTuple(textEdit.range), rangeAsTuple(replacementRange));
            // Set only at the end, so any failed check above leaves it false and the wait in
            // quickFixes() fails too. An error answer goes to the default handler, which does not
            // know this state, and so ends in the timeout as well.
            state->codeActionOk = true;
        },
        &ProtocolBase::defaultResponseErrorHandler);
    VTRY_VERIFY_WITH_TIMEOUT(state->codeActionOk, 5000);
}

void zells_feature_tests::hover_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<Position>("hoveredPosition");
    VTest::addColumn<MarkupContent>("expectedResult");

    // The position is 0-based: the eighth line, character 25. The row's name is also the tag that
    // the expected failure in hover() refers to, so the two must be renamed together.
    VTest::newRow("hover") << u"hover/test.zel"_s << Position{7, 24}
                           << MarkupContent{MarkupKind::PlainText, "should fail"};
}

void zells_feature_tests::hover()
{
    VFETCH(VString, filePath);
    VFETCH(Position, hoveredPosition);
    VFETCH(MarkupContent, expectedResult);
    ignoreDiagnostics();

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    HoverParams params;
    params.textDocument.uri = *uri;
    params.position = hoveredPosition;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestHover(
        params,
        [didFinish, expectedResult](const std::variant<Hover, std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            const auto *result = std::get_if<Hover>(&answer);
            VVERIFY(result);
            // The protocol permits several forms of hover contents; only the MarkupContent form is
            // accepted here.
            const auto *markupContent = std::get_if<MarkupContent>(&result->contents);
            VVERIFY(markupContent);
            // Tied to the row named "hover", whose expected text is a placeholder. Continue lets
            // the handler go on after the mismatch, so the kind of the markup is still compared.
            VEXPECT_FAIL("hover",
                         "Should fail until we get the actual documentation for hovered "
                         "items",
                         Continue);
            VCOMPARE(markupContent->value, expectedResult.value);
            VCOMPARE(markupContent->kind, expectedResult.kind);
        },
        failingErrorHandler(didFinish, "error occurred on hovering"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 10000);
}

void zells_feature_tests::semanticHighlightingFull_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::newRow("bigfile") << u"highlighting/bigFile.zel"_s;
}

void zells_feature_tests::semanticHighlightingFull()
{
    VFETCH(VString, filePath);
    const DomItem item = fileObject(testFile(filePath));
    // The expected tokens are computed from the same file by the highlighting code run in this
    // process, so no stored list has to be updated with the document. An absent range stands for
    // the whole document.
    const VList<int> expectedData = ZelHighlighting::Utils::collectTokens(
        item, std::nullopt, ZelHighlighting::HighlightingMode::StandardLegend);

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    SemanticTokensParams params;
    params.textDocument.uri = *uri;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestSemanticTokens(
        params, tokensChecker(didFinish, expectedData),
        failingErrorHandler(didFinish, "error occurred on full semantic tokens"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 10000);
}

void zells_feature_tests::semanticHighlightingRange_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<Range>("range");
    // From 6:0 to 15:0 takes in nine full lines, as the end position is exclusive.
    VTest::newRow("bigfile") << u"highlighting/bigFile.zel"_s << r(6, 0, 15, 0);
}

void zells_feature_tests::semanticHighlightingRange()
{
    VFETCH(VString, filePath);
    VFETCH(Range, range);
    const DomItem item = fileObject(testFile(filePath));
    // The offsets come from the document's text: a file that does not load as
    // a document has none.
    const auto *file = item.as<VZelJS::Dom::ZelFile>();
    VVERIFY2(file, "the document does not load as a document");
    const VString code = file->code();
    // collectTokens takes its range as offsets into the text, while the request carries lines and
    // characters. Both are derived from the same Range, so they describe the same stretch.
    const ZelHighlighting::HighlightsRange offsets{
        int(VZelLSUtils::textOffsetFrom(code, range.start.line, range.start.character)),
        int(VZelLSUtils::textOffsetFrom(code, range.end.line, range.end.character))};
    const VList<int> expectedData = ZelHighlighting::Utils::collectTokens(
        item, offsets, ZelHighlighting::HighlightingMode::StandardLegend);

    const std::optional<VByteArray> uri = openFile(filePath);
    VVERIFY(uri);

    SemanticTokensRangeParams params;
    params.textDocument.uri = *uri;
    params.range = range;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestSemanticTokensRange(
        params, tokensChecker(didFinish, expectedData),
        failingErrorHandler(didFinish, "error occurred on full semantic tokens"));
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 10000);
}

void zells_feature_tests::semanticHighlightingDelta_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::newRow("basicDelta") << u"highlighting/basic.zel"_s;
}

void zells_feature_tests::semanticHighlightingDelta()
{
    VSKIP("This test should be skipped until VYRBUG-124870 is fixed");
}

void zells_feature_tests::documentSymbols()
{
    const std::optional<VByteArray> uri = openFile(u"documentSymbol/DocumentSymbolTest.zel"_s);
    VVERIFY(uri);

    DocumentSymbolParams params;
    params.textDocument.uri = *uri;

    const SharedFlag didFinish = newFlag();
    m_protocol->requestDocumentSymbol(
        params,
        [didFinish](const std::variant<VList<DocumentSymbol>, VList<SymbolInformation>,
                                       std::nullptr_t> &answer) {
            const auto guard = finishedGuard(didFinish);
            // The answer may also be a flat list of SymbolInformation or null. Only the nested
            // form can be compared with the expected tree, so the other two fail.
            const auto *result = std::get_if<VList<DocumentSymbol>>(&answer);
            VVERIFY(result);
            const VList<DocumentSymbol> expected = documentSymbolsExpectedResult();
            // A different number of top symbols settles the result at once and keeps expected[i]
            // in range, as the loop does not start when `matches` is false.
            bool matches = result->size() == expected.size();
            for (vsizetype i = 0; matches && i < result->size(); ++i)
                matches = compareDocumentSymbols(result->at(i), expected[i]);
            VVERIFY(matches);
        },
        [didFinish](const ResponseError &err) {
            // Taken here as in the answer's handler, so that an error ends the wait below at once
            // and the failed check, not a timeout, is what gets reported first.
            const auto guard = finishedGuard(didFinish);
            ProtocolBase::defaultResponseErrorHandler(err);
            // An outline request that ends in an error has no outline.
            VVERIFY2(false, "error computing the outline");
        });
    VTRY_VERIFY_WITH_TIMEOUT(*didFinish, 10000);
}
