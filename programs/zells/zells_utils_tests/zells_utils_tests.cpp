/*
 * Checks the text, lookup, definition, usage and rename helpers of VZelLSUtils against documents
 * in the data folder. Most tests are table driven: a _data() method fills rows and the method of
 * the same name runs once per row. A row's position goes through itemsAt(), which loads the
 * document with createEnvironmentAndLoadFile() and returns the items there; the helper under test
 * then gets one of them. Environments are cached per folder and import paths in m_environments, so
 * rows and slots share loaded documents. Positions in the tables that name documents count from 1,
 * while the lookup helper counts from 0.
 */
#include "zells_utils_tests.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/codemodel/vzellsplugininterface.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/test/vtest.h"

using namespace Vyr::Literals;
using VZelJS::Dom::DomEnvironment;
using VZelJS::Dom::DomType;

// Gives a null string when the file cannot be opened, and fixtureHelpers() checks that with
// isNull(). The usage and rename tables use the text to turn lines and columns into ranges, so a
// fixture that cannot be read shows up there as wrong ranges and not as an error at this point.
VString readFileContent(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

// Joins the names in the set's iteration order, which is not sorted. The result suits failure
// messages; a comparison has to accept more than one order, as fixtureHelpers() does for two
// names.
VString printSet(const VSet<VString> &set)
{
    VStringList names;
    for (const VString &name : set)
        names.append(name);
    return names.join(u", "_s);
}

zells_utils_tests::zells_utils_tests()
    : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data"),
      m_completionPlugins(std::make_unique<VFactoryLoader>(VZelLSPluginFactory_iid, u"/zells"_s,
                                                           Vyr::CaseSensitive))
{}

zells_utils_tests::~zells_utils_tests() = default;

// Returns the record of the document and the environment it lives in. The environment comes from
// the cache or is made here; the record comes from the environment or is loaded into it. Callers
// read the document itself from the record's currentItem field, which is empty for a file that
// does not exist.
std::pair<zells_utils_tests::DomItem, zells_utils_tests::DomItem>
zells_utils_tests::createEnvironmentAndLoadFile(const VString &filePath,
                                                const VStringList &extraImportPaths)
{
    using namespace VZelJS::Dom;
    // Keyed by the import paths too: a row asking for build folders of its
    // own must not get an environment another row made without them.
    const VString folder = VDir::cleanPath(filePath + u"/.."_s);
    // The folder and the extra paths are joined with newlines, so the parts do not run together.
    // Without extra paths the key is the folder followed by one newline; with cache/nested as an
    // extra path that path follows the newline, which gives a second environment for the same
    // folder.
    const VString cacheKey = folder + u'\n' + extraImportPaths.join(u'\n');

    std::shared_ptr<DomEnvironment> environment = m_environments.value(cacheKey);
    if (!environment) {
        // The three fixed paths come first and the extra ones are appended after them.
        // environmentCache() compares the whole list, order included, so a change here has to be
        // repeated there.
        VStringList importPaths{dataDirectory(), VLibraryInfo::path(VLibraryInfo::LibraryPath(7)),
                                dataDirectory() + u"/sophisticatedBuildFolder"_s};
        importPaths.append(extraImportPaths);
        environment = DomEnvironment::create(
            importPaths, DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
            DomCreationOption::WithSemantics);
        // Stored before anything is loaded, so later calls for this folder reuse the environment
        // even if the load below finds no document.
        m_environments.insert(cacheKey, environment);
    }

    const DomItem environmentItem(environment);
    // Looks the document up by its path among those already in the environment, including ones
    // pulled in as dependencies of another document. A record that is found is returned as it
    // stands; this method does not read the file again if it has changed on disk during the run.
    DomItem record = environmentItem.field(u"zelFileWithPath"_s).key(filePath);
    if (record)
        return {record, environmentItem};

    // A document the environment has not seen yet (the first of its folder,
    // or another one the loaded documents did not pull in) is loaded now.
    environment->loadFile(
        FileToLoad::fromFileSystem(environment, filePath),
        [&record](const Path &, const DomItem &, const DomItem &newItem) { record = newItem; });
    // loadFile() is given the main document first; the documents it depends on and the builtins
    // follow before the record is handed out. A lookup that needs a base type or an imported type
    // would otherwise run against an incomplete environment.
    environment->loadPendingDependencies();
    environment->loadBuiltins(nullptr, nullptr);
    return {record, environmentItem};
}

VList<VZelLSUtils::ItemLocation> zells_utils_tests::itemsAt(const VString &filePath, int line,
                                                            int character)
{
    const DomItem file =
        createEnvironmentAndLoadFile(filePath, VStringList()).first.field(u"currentItem"_s);
    return VZelLSUtils::itemsFromTextLocation(file, line - 1, character - 1);
}

// Positions here are 0-based, unlike those in the tables that name documents. A -1 in the last two
// columns means that converting the offset back must give the row's own line or character; other
// values are for positions that were pulled back into the text.
void zells_utils_tests::textOffsetRowColumnConversions_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<vsizetype>("expectedOffset");
    VTest::addColumn<VChar>("expectedChar");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");

    const VString multiLine = u"Hello World!\n How are you? \n Bye!\n"_s;
    const VString newlines = u"A\nB\r\nC\n\r\nD\r\n\r"_s;
    const VString windows = u"A\r\nB\r\n"_s;

    // clang-format off
    VTest::newRow("oneline") << u"Hello World!"_s << 0 << 6 << vsizetype(6) << VChar(u'W') << -1 << -1;
    VTest::newRow("multi-line") << multiLine << 0 << 6 << vsizetype(6) << VChar(u'W') << -1 << -1;
    VTest::newRow("multi-line2") << multiLine << 1 << 5 << vsizetype(18) << VChar(u'a') << -1 << -1;
    VTest::newRow("multi-line3") << multiLine << 2 << 1 << vsizetype(29) << VChar(u'B') << -1 << -1;
    VTest::newRow("newlines") << newlines << 0 << 0 << vsizetype(0) << VChar(u'A') << -1 << -1;
    VTest::newRow("newlines2") << newlines << 1 << 0 << vsizetype(2) << VChar(u'B') << -1 << -1;
    VTest::newRow("newlines3") << newlines << 1 << 1 << vsizetype(3) << VChar(u'\r') << -1 << -1;
    // The two characters of a Windows line break are addressable columns of the line they end: in
    // "B\r\n" the letter is column 0, '\r' column 1 and '\n' column 2, at offsets 2, 3 and 4.
    VTest::newRow("newlines4") << newlines << 1 << 2 << vsizetype(4) << VChar(u'\n') << -1 << -1;
    VTest::newRow("afterLineEnd") << newlines << 1 << 42 << vsizetype(4) << VChar(u'\n') << -1 << 2;
    VTest::newRow("afterColumnEnd") << u"A\nB\r\nC\n\r\nD\r\n\rAX"_s << 42 << 0 << vsizetype(15) << VChar(u'X') << 6 << 1;
    VTest::newRow("\\n\\r") << u"A\n\rB"_s << 2 << 0 << vsizetype(3) << VChar(u'B') << -1 << -1;
    VTest::newRow("\\r\\n") << u"A\r\nB"_s << 1 << 0 << vsizetype(3) << VChar(u'B') << -1 << -1;
    VTest::newRow("windowsNewlineAfterColumnEnd") << windows << 0 << 42 << vsizetype(2) << VChar(u'\n') << 0 << 2;
    VTest::newRow("windowsNewlineAfterLineEnd") << windows << 42 << 0 << vsizetype(5) << VChar(u'\n') << 1 << 2;
    VTest::newRow("windowsNewlineR") << windows << 0 << 1 << vsizetype(1) << VChar(u'\r') << 0 << 1;
    // clang-format on
}

// Tests both directions for a row: position to offset, then offset to position.
void zells_utils_tests::textOffsetRowColumnConversions()
{
    VFETCH(VString, code);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(vsizetype, expectedOffset);
    VFETCH(VChar, expectedChar);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    const vsizetype offset = VZelLSUtils::textOffsetFrom(code, line, character);
    VCOMPARE(offset, expectedOffset);
    // An offset equal to the text length is a valid answer for a position past the end, but there
    // is no character to read at it.
    if (offset < code.size())
        VCOMPARE(code[offset], expectedChar);

    // Starts from the expected offset and not from the computed one, so the way back is tested
    // against the table alone.
    const auto [computedRow, computedColumn] =
        VZelLSUtils::textRowAndColumnFrom(code, expectedOffset);
    // For a row that was pulled back into the text the two directions are not inverses.
    // "afterLineEnd" goes in as 1:42 and comes back as 1:2, so its expected column is written out.
    VCOMPARE(computedRow, expectedLine == -1 ? line : expectedLine);
    VCOMPARE(computedColumn, expectedCharacter == -1 ? character : expectedCharacter);
}

void zells_utils_tests::isValidEcmaScriptIdentifier_data()
{
    VTest::addColumn<VString>("identifier");
    VTest::addColumn<bool>("isValid");

    VTest::newRow("f") << u"f"_s << true;
    VTest::newRow("f-unicode") << u"\\u0046"_s << true;
    VTest::newRow("starts-with-digit") << u"8helloWorld"_s << false;
    // The escape stands for the digit 8. A name may not start with a digit in either spelling, so
    // this row must fail like the one before it.
    VTest::newRow("starts-with-unicode-digit") << u"\\u0038helloWorld"_s << false;
    VTest::newRow("keyword") << u"return"_s << false;
    // Starts with a keyword but is not one: only a match of the whole name may be refused.
    VTest::newRow("not-keyword") << u"returny"_s << true;
}

void zells_utils_tests::isValidEcmaScriptIdentifier()
{
    VFETCH(VString, identifier);
    VFETCH(bool, isValid);
    VCOMPARE(VZelLSUtils::isValidEcmaScriptIdentifier(identifier), isValid);
}

// The program and its arguments are compared as separate values. The build folder passes through
// unchanged as the argument after --build, followed by the fixed target.
void zells_utils_tests::cmakeBuildCommand()
{
    const std::pair<VString, VStringList> expected{
        u"cmake"_s,
        VStringList{u"--build"_s, u"helloWorldPath"_s, u"-t"_s, u"all_zeltyperegistrations"_s}};
    VCOMPARE(VZelLSUtils::cmakeBuildCommand(u"helloWorldPath"_s), expected);
}

// The row's position is where the lookup happens; expectedLine and expectedCharacter say where the
// found item starts, with -1 for the same value as the lookup. resultIndex picks one of the items
// found and expectedItemsCount fixes how many there must be.
void zells_utils_tests::findItemFromLocation_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<int>("resultIndex");
    VTest::addColumn<int>("expectedItemsCount");
    VTest::addColumn<DomType>("expectedType");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");

    const VString file1 = testFile("file1.zel");
    // clang-format off
    VTest::newRow("findIntProperty") << file1 << 9 << 18 << 0 << 1 << DomType::PropertyDefinition << -1 << 5;
    // Another column of the same declaration as the row before: 9:18 and 9:10 both give the
    // property definition that starts at 9:5.
    VTest::newRow("findIntProperty2") << file1 << 9 << 10 << 0 << 1 << DomType::PropertyDefinition << -1 << 5;
    VTest::newRow("findIntBinding") << file1 << 30 << 5 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 5;
    VTest::newRow("findIntBinding2") << file1 << 30 << 8 << 0 << 1 << DomType::ScriptLiteral << -1 << 8;
    VTest::newRow("colorBinding") << file1 << 39 << 13 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 9;
    VTest::newRow("findVarProperty") << file1 << 12 << 12 << 0 << 1 << DomType::PropertyDefinition << -1 << 5;
    VTest::newRow("findVarBinding") << file1 << 31 << 8 << 0 << 1 << DomType::ScriptLiteral << -1 << 8;
    VTest::newRow("beforeEProperty") << file1 << 13 << 5 << 0 << 1 << DomType::PropertyDefinition << -1 << -1;
    VTest::newRow("onEProperty") << file1 << 13 << 24 << 0 << 1 << DomType::PropertyDefinition << -1 << 5;
    VTest::newRow("afterEProperty") << file1 << 13 << 25 << 0 << 1 << DomType::PropertyDefinition << -1 << 5;
    VTest::newRow("property-in-ic") << file1 << 28 << 38 << 0 << 1 << DomType::PropertyDefinition << -1 << 26;
    VTest::newRow("onCChild") << file1 << 16 << 5 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 5;
    // The closing brace at column 19 still belongs to the object, which starts at column 5. One
    // column to the left, in the next row, the innermost item is the expression that starts at
    // column 12.
    VTest::newRow("closingBraceOfC") << file1 << 16 << 19 << 0 << 1 << DomType::ZelObject << -1 << 5;
    VTest::newRow("beforeClosingBraceOfC") << file1 << 16 << 18 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 12;
    // Column 20 is where one item ends and the next begins, so both are returned. The object
    // starting at column 5 has index 1 and the identifier starting at column 20 has index 0; this
    // row and the next pin that order.
    VTest::newRow("firstBetweenCandD") << file1 << 16 << 20 << 1 << 2 << DomType::ZelObject << -1 << 5;
    VTest::newRow("secondBetweenCandD") << file1 << 16 << 20 << 0 << 2 << DomType::ScriptIdentifierExpression << -1 << -1;
    VTest::newRow("afterD") << file1 << 16 << 21 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 20;
    // Whitespace belongs to the closest item around it. Here that is a Map, whose region starts at
    // 9:5, several lines above the position asked for, so both expected numbers are written out.
    VTest::newRow("onWhitespaceBeforeC") << file1 << 16 << 1 << 0 << 1 << DomType::Map << 9 << 5;
    VTest::newRow("onWhitespaceAfterC") << file1 << 17 << 8 << 0 << 1 << DomType::ZelObject << -1 << 5;
    // This gap lies between two entries of a list, so the result is the Map that starts at 16:8
    // and neither of the objects next to it.
    VTest::newRow("onWhitespaceBetweenCAndD") << file1 << 17 << 23 << 0 << 1 << DomType::Map << 16 << 8;
    VTest::newRow("onWhitespaceBetweenCAndD2") << file1 << 17 << 24 << 0 << 1 << DomType::Map << 16 << 8;
    VTest::newRow("ic") << file1 << 15 << 5 << 0 << 1 << DomType::ZelComponent << -1 << 5;
    VTest::newRow("ic2") << file1 << 15 << 20 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 18;
    VTest::newRow("ic3") << file1 << 15 << 33 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 29;
    VTest::newRow("function") << file1 << 33 << 5 << 0 << 1 << DomType::MethodInfo << -1 << 5;
    VTest::newRow("function-parameter") << file1 << 33 << 20 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 19;
    VTest::newRow("function-return") << file1 << 33 << 41 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 41;
    VTest::newRow("function2") << file1 << 36 << 17 << 0 << 1 << DomType::MethodInfo << -1 << 5;
    VTest::newRow("rectangle-property") << file1 << 44 << 31 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 29;
    // Comments are found as items of their own and are not folded into the code they stand next
    // to.
    VTest::newRow("pre-comment") << file1 << 62 << 15 << 0 << 1 << DomType::Comment << -1 << 5;
    VTest::newRow("post-comment") << file1 << 64 << 15 << 0 << 1 << DomType::Comment << -1 << 5;
    // clang-format on
}

// Compares the kind and the start of one found item with the row. The start is read from the
// location returned with the item, while findLocationOfItem() looks it up from the item alone.
void zells_utils_tests::findItemFromLocation()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(int, resultIndex);
    VFETCH(int, expectedItemsCount);
    VFETCH(DomType, expectedType);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    const auto locations = itemsAt(filePath, line, character);

    // Has to come before the indexing below, since a lookup that finds nothing gives an empty
    // list.
    VVERIFY(resultIndex < locations.size());
    VCOMPARE(locations.size(), expectedItemsCount);

    const DomItem itemToTest = locations[resultIndex].domItem;
    // Prints both kinds by name and the item itself before the check that fails on them, because
    // the check alone would not show which item was found.
    if (itemToTest.internalKind() != expectedType) {
        vDebug() << VZelJS::Dom::domTypeToString(itemToTest.internalKind())
                 << " has not the expected kind " << VZelJS::Dom::domTypeToString(expectedType)
                 << " for item " << itemToTest.toString();
    }
    VCOMPARE(itemToTest.internalKind(), expectedType);

    const auto locationToTest = locations[resultIndex].fileLocation;
    VVERIFY(locationToTest);
    // The region's lines and columns are 1-based like the table, so no adjustment is needed on
    // this side; only the lookup in itemsAt() subtracts one. For "findIntProperty" the lookup is
    // 9:18 and the expected start is 9:5.
    VCOMPARE(locationToTest->info().fullRegion.startLine,
             vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(locationToTest->info().fullRegion.startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

// As in the table above, -1 means the same line or character as the position asked for. "nested-C"
// asks at the very start of its item and so has -1 twice, while "property-a" asks at 9:18 and
// expects 9:5.
void zells_utils_tests::findLocationOfItem_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");

    const VString file1 = testFile("file1.zel");
    VTest::newRow("root-element") << file1 << 6 << 2 << -1 << 1;
    VTest::newRow("property-a") << file1 << 9 << 18 << -1 << 5;
    VTest::newRow("property-a2") << file1 << 9 << 10 << -1 << 5;
    VTest::newRow("nested-C") << file1 << 20 << 9 << -1 << -1;
    VTest::newRow("nested-C2") << file1 << 23 << 13 << -1 << -1;
    VTest::newRow("D") << file1 << 17 << 33 << -1 << 32;
    VTest::newRow("property-d-var-type") << file1 << 12 << 15 << -1 << 14;
    VTest::newRow("import") << file1 << 4 << 6 << -1 << 1;
}

// Starts from the found item and asks FileLocations for its tree. This tests that an item alone is
// enough to get back to its place in the text, which callers holding no location depend on.
void zells_utils_tests::findLocationOfItem()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    const auto locations = itemsAt(filePath, line, character);
    // The rows use positions that belong to a single item, because the test reads the first result
    // without choosing between several.
    VCOMPARE(locations.size(), 1);

    const auto t = VZelJS::Dom::FileLocations::treeOf(locations.first().domItem);
    VVERIFY(t);
    VCOMPARE(t->info().fullRegion.startLine, vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(t->info().fullRegion.startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

// Fixes the caching rules of createEnvironmentAndLoadFile() by comparing the environments behind
// the returned items. If the rules broke, the other tests could pass or fail depending on which
// row ran first.
void zells_utils_tests::environmentCache()
{
    using namespace VZelJS::Dom;
    const VString first = testFile("cache/First.zel");
    const VString second = testFile("cache/Second.zel");
    const VString nested = testFile("cache/nested/Third.zel");

    const auto [firstRecord, firstEnvironment] = createEnvironmentAndLoadFile(first, {});
    VVERIFY(firstRecord.field(u"currentItem"_s));
    const auto environment = firstEnvironment.ownerAs<DomEnvironment>();
    VVERIFY(environment);
    // Has to list the fixed paths in the same order as createEnvironmentAndLoadFile(), because the
    // lists are compared as a whole.
    const VStringList expectedPaths{dataDirectory(),
                                    VLibraryInfo::path(VLibraryInfo::LibraryPath(7)),
                                    dataDirectory() + u"/sophisticatedBuildFolder"_s};
    VCOMPARE(VStringList(environment->loadPaths()), expectedPaths);

    // The same document and another one of its folder come from the same
    // environment; the record is the one already there.
    const auto [againRecord, againEnvironment] = createEnvironmentAndLoadFile(first, {});
    VCOMPARE(againEnvironment.ownerAs<DomEnvironment>(), environment);
    // Compares the ZelFile objects and not their contents, so loading the document a second time
    // would fail here even if the text were the same.
    VCOMPARE(againRecord.field(u"currentItem"_s).ownerAs<ZelFile>(),
             firstRecord.field(u"currentItem"_s).ownerAs<ZelFile>());
    const auto [secondRecord, secondEnvironment] = createEnvironmentAndLoadFile(second, {});
    VCOMPARE(secondEnvironment.ownerAs<DomEnvironment>(), environment);
    VVERIFY(secondRecord.field(u"currentItem"_s));

    // A document no load has pulled in yet (a lower-case name is no type of
    // the folder) is loaded into the folder's environment when asked for.
    const VString unlisted = testFile("cache/lowercase.zel");
    // Holds only as long as nothing has loaded this document into the folder's environment. The
    // cache is a member shared by the slots, so another test that opens lowercase.zel without
    // extra paths before this one would break the check.
    VVERIFY(!firstEnvironment.field(u"zelFileWithPath"_s).key(unlisted));
    const auto [unlistedRecord, unlistedEnvironment] = createEnvironmentAndLoadFile(unlisted, {});
    VCOMPARE(unlistedEnvironment.ownerAs<DomEnvironment>(), environment);
    VVERIFY(unlistedRecord.field(u"currentItem"_s));

    // A subfolder is a folder of its own.
    const auto [nestedRecord, nestedEnvironment] = createEnvironmentAndLoadFile(nested, {});
    VVERIFY(nestedRecord.field(u"currentItem"_s));
    // The cache key uses the document's direct folder, so cache/nested does not share with cache
    // even though one contains the other.
    VCOMPARE_NE(nestedEnvironment.ownerAs<DomEnvironment>(), environment);

    // Extra import paths give an environment of their own, with the paths
    // after the three fixed ones.
    const VString extra = testFile("cache/nested");
    // Asks for a document that is already loaded in the folder's plain environment. The extra path
    // changes the key, so the document is loaded a second time into a new environment.
    const auto [extraRecord, extraEnvironment] = createEnvironmentAndLoadFile(first, {extra});
    VVERIFY(extraRecord.field(u"currentItem"_s));
    const auto withExtra = extraEnvironment.ownerAs<DomEnvironment>();
    VCOMPARE_NE(withExtra, environment);
    VCOMPARE(VStringList(withExtra->loadPaths()), expectedPaths + VStringList{extra});

    // A document that does not exist gives a record without a document.
    const auto [missingRecord, missingEnvironment] =
        createEnvironmentAndLoadFile(testFile("cache/Missing.zel"), {});
    // Only the field is checked. The call still returns normally for a missing file, so callers
    // have to test currentItem before they use it.
    VVERIFY(!missingRecord.field(u"currentItem"_s));
}

// Tests the two small helpers at the top, because wrong results from them would surface as
// confusing failures in the usage, rename and base object tests.
void zells_utils_tests::fixtureHelpers()
{
    // Tests for null and not merely for empty, which tells a file that could not be opened from
    // one without text.
    VVERIFY(readFileContent(testFile("cache/Missing.zel")).isNull());
    VCOMPARE(readFileContent(testFile("cache/nested/Third.zel")),
             u"import VyrZel\n\nVyrObject {}\n"_s);

    VCOMPARE(printSet({}), VString());
    VCOMPARE(printSet({u"width"_s}), u"width"_s);
    const VString two = printSet({u"width"_s, u"height"_s});
    // The order of a set's elements is not fixed, so both orders are accepted; the text is printed
    // when it is neither.
    VVERIFY2(two == u"width, height"_s || two == u"height, width"_s, two.toUtf8().constData());
}

// The expected position is where the type of the item is defined. An empty expectedFilePath means
// that no definition may be found. The last two columns use -1 for the lookup's own line or
// character.
void zells_utils_tests::findTypeDefinitionFromLocation_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<int>("resultIndex");
    VTest::addColumn<int>("expectedItemsCount");
    VTest::addColumn<VString>("expectedFilePath");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");

    const VString file1 = testFile("file1.zel");
    const VString none;
    // clang-format off
    VTest::newRow("onCProperty") << file1 << 11 << 16 << 0 << 1 << file1 << 7 << 5;
    // This column and the one in the next row lie on the same line and lead to the same definition
    // at 7:5 as the first row.
    VTest::newRow("onCProperty2") << file1 << 28 << 37 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onCProperty3") << file1 << 28 << 35 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onCBinding") << file1 << 46 << 8 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onDefaultBinding") << file1 << 16 << 5 << 0 << 1 << file1 << 7 << 5;
    // The same line as the row before gives another answer here: column 5 leads to the definition
    // at 7:5, while column 28 leads to the object that starts at 16:20.
    VTest::newRow("onDefaultBindingId") << file1 << 16 << 28 << 0 << 1 << file1 << 16 << 20;
    VTest::newRow("findIntProperty") << file1 << 9 << 18 << 0 << 1 << file1 << -1 << 5;
    VTest::newRow("colorBinding") << file1 << 39 << 8 << 0 << 1 << file1 << -1 << 5;
    // With an empty path the test ends at the check for no result, so the -1 values of these rows
    // are not compared.
    VTest::newRow("onWhitespaceBeforeC") << file1 << 16 << 1 << 0 << 1 << none << -1 << -1;
    VTest::newRow("onWhitespaceAfterC") << file1 << 17 << 23 << 0 << 1 << none << -1 << -1;
    VTest::newRow("onWhitespaceBetweenCAndD") << file1 << 17 << 24 << 0 << 1 << none << -1 << -1;
    VTest::newRow("ic") << file1 << 15 << 15 << 0 << 1 << file1 << 15 << 15;
    // The path is a placeholder that only has to be non-empty. An empty one would make the test
    // demand that nothing is found, while this row is marked as an expected failure at the check
    // that something is found.
    VTest::newRow("icBase") << file1 << 15 << 20 << 0 << 1 << u"TODO: file location for C++ defined types?"_s << -1 << -1;
    VTest::newRow("ic3") << file1 << 15 << 33 << 0 << 1 << file1 << -1 << 18;
    VTest::newRow("function-keyword") << file1 << 33 << 5 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("function-parameter-builtin") << file1 << 33 << 20 << 0 << 1 << file1 << -1 << -1;
    VTest::newRow("function-parameter-item") << file1 << 33 << 36 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("function-return") << file1 << 33 << 41 << 0 << 1 << file1 << 7 << 5;
    // A function without a type to go to: nothing may be found, in contrast to the function rows
    // above.
    VTest::newRow("void-function") << file1 << 36 << 17 << 0 << 1 << none << -1 << -1;
    VTest::newRow("rectangle-property") << file1 << 44 << 31 << 0 << 1 << u"TODO: c++ type location"_s << -1 << -1;
    // From here on the position is a use of a value inside code, and the result is the definition
    // of that value's type at 7:15. The last row does the same from inside a lambda, so enclosing
    // scopes have to be searched as well.
    VTest::newRow("functionParameterICUsage") << file1 << 34 << 16 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage") << file1 << 47 << 21 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage2") << file1 << 49 << 11 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage3") << file1 << 52 << 17 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsageFromLambda") << file1 << 58 << 23 << 0 << 1 << file1 << 7 << 15;
    // clang-format on
}

// Finds the item, asks for the definition of its type and compares file and start position. Rows
// without a target leave early, so the expected failures after that point concern only rows that
// do name a target.
void zells_utils_tests::findTypeDefinitionFromLocation()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(int, resultIndex);
    VFETCH(int, expectedItemsCount);
    VFETCH(VString, expectedFilePath);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    const auto locations = itemsAt(filePath, line, character);
    VCOMPARE(locations.size(), expectedItemsCount);
    VVERIFY(resultIndex < locations.size());

    const DomItem item = locations[resultIndex].domItem;
    const auto base = VZelLSUtils::findTypeDefinitionOf(item);
    // Must stay ahead of the expected failures and of the check that a definition exists, as these
    // rows require the opposite.
    if (expectedFilePath.isEmpty()) {
        VVERIFY(!base);
        return;
    }

    // Each mark is tied to a row by name, so renaming a row in the table means renaming it here
    // too. They stand directly before the check they are meant for, and with Abort the row's later
    // comparisons are not reached.
    VEXPECT_FAIL("findIntProperty", "Builtins not supported yet", Abort);
    VEXPECT_FAIL("function-parameter-builtin", "Base types defined in C++ are not supported yet",
                 Abort);
    VEXPECT_FAIL("colorBinding", "Types from C++ bases not supported yet", Abort);
    VEXPECT_FAIL("rectangle-property", "Types from C++ bases not supported yet", Abort);
    VEXPECT_FAIL("icBase", "Base types defined in C++ are not supported yet", Abort);
    VVERIFY(base);

    // Stays empty unless goToFile() returns a ZelFile, so the check below also fails when the name
    // leads to an item of another kind. The debug line then shows the name that could not be
    // found.
    std::optional<DomItem> fileObject;
    const DomItem found = item.goToFile(base->filename());
    if (found.internalKind() == DomType::ZelFile)
        fileObject = found;
    else
        vDebug() << "Could not find the file" << base->filename() << "in the Dom.";
    VVERIFY(fileObject);

    // The path is compared twice: once as reported by the result, and once as the canonical path
    // of the file that the name leads to.
    VCOMPARE(base->filename(), expectedFilePath);
    VCOMPARE(fileObject->canonicalFilePath(), expectedFilePath);
    VCOMPARE(base->sourceLocation().startLine, vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(base->sourceLocation().startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

// Rows give a position, the place its definition starts and the length of the defined name. An
// empty path means that no definition may be found, and -1 repeats the lookup's line.
// extraBuildDirs are import paths for this row alone, which also gives it a separate environment.
void zells_utils_tests::findDefinitionFromLocation_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("expectedFilePath");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<int>("expectedCharacter");
    VTest::addColumn<vuint64>("expectedLength");
    VTest::addColumn<VStringList>("extraBuildDirs");

    const VString jsDefinitions = testFile("JSDefinitions.zel");
    const VString baseType = testFile("BaseType.zel");
    const VString components = testFile("findDefinition/ZelComponents.zel");
    const VString qualified = testFile("findDefinition/QualifiedZelComponents.zel");
    const VString window =
        testFile("findDefinition/MyApplicationWindowModule/MyApplicationWindow.zel");
    const VString ownModuleMain = testFile("findDefinition/mymodule-source/MyModule/Main.zel");
    const VString myComponent =
        testFile("findDefinition/mymodule-source/MyModule/X/Y/Z/MyComponent.zel");
    const VString testAppMain = testFile("findDefinition/TestAppWithBuildFolder/TestApp/Main.zel");
    const VString myItem = testFile("findDefinition/TestAppWithBuildFolder/TestApp/somesubfolder/"
                                    "anothersubfolder/MyModule/MyItem.zel");
    const VString none;
    const VStringList noDirs;
    // clang-format off
    VTest::newRow("JSIdentifierX") << jsDefinitions << 14 << 11 << jsDefinitions << 13 << 13 << vuint64(1) << noDirs;
    VTest::newRow("JSIdentifierX2") << jsDefinitions << 15 << 11 << jsDefinitions << 13 << 13 << vuint64(1) << noDirs;
    VTest::newRow("propertyI") << jsDefinitions << 14 << 14 << jsDefinitions << 8 << 18 << vuint64(1) << noDirs;
    VTest::newRow("qualifiedPropertyI") << jsDefinitions << 15 << 21 << jsDefinitions << 8 << 18 << vuint64(1) << noDirs;
    VTest::newRow("inlineComponentProperty") << jsDefinitions << 62 << 21 << jsDefinitions << 54 << 22 << vuint64(4) << noDirs;
    // Asking on a declaration gives the declaration itself, so the result can be the position
    // asked for: 10:16 leads to 10:16. The usage at column 39 leads to the same place.
    VTest::newRow("parameterA") << jsDefinitions << 10 << 16 << jsDefinitions << -1 << 16 << vuint64(1) << noDirs;
    VTest::newRow("parameterAUsage") << jsDefinitions << 10 << 39 << jsDefinitions << -1 << 16 << vuint64(1) << noDirs;
    VTest::newRow("parameterB") << jsDefinitions << 10 << 34 << jsDefinitions << -1 << 34 << vuint64(1) << noDirs;
    VTest::newRow("parameterBUsage") << jsDefinitions << 10 << 43 << jsDefinitions << -1 << 34 << vuint64(1) << noDirs;
    // Column 21 lies between parameters A at 16 and B at 34, inside a comment, so neither
    // parameter may be returned.
    VTest::newRow("comment") << jsDefinitions << 10 << 21 << none << -1 << -1 << vuint64(0) << noDirs;
    VTest::newRow("scopedX") << jsDefinitions << 22 << 18 << jsDefinitions << 21 << 17 << vuint64(6) << noDirs;
    VTest::newRow("scopedX2") << jsDefinitions << 24 << 20 << jsDefinitions << 21 << 17 << vuint64(6) << noDirs;
    VTest::newRow("scopedX3") << jsDefinitions << 28 << 14 << jsDefinitions << 19 << 13 << vuint64(6) << noDirs;
    VTest::newRow("normalI") << jsDefinitions << 66 << 43 << jsDefinitions << -1 << 29 << vuint64(1) << noDirs;
    VTest::newRow("scopedI") << jsDefinitions << 67 << 61 << jsDefinitions << -1 << 47 << vuint64(1) << noDirs;
    VTest::newRow("shadowingProperty") << jsDefinitions << 42 << 15 << jsDefinitions << 41 << 17 << vuint64(1) << noDirs;
    VTest::newRow("shadowingQualifiedProperty") << jsDefinitions << 43 << 22 << jsDefinitions << 8 << 18 << vuint64(1) << noDirs;
    VTest::newRow("shadowedProperty") << jsDefinitions << 48 << 25 << jsDefinitions << 33 << 22 << vuint64(1) << noDirs;
    VTest::newRow("propertyInBinding") << jsDefinitions << 9 << 21 << jsDefinitions << 8 << 18 << vuint64(1) << noDirs;
    VTest::newRow("propertyInBinding2") << jsDefinitions << 39 << 25 << jsDefinitions << 33 << 22 << vuint64(1) << noDirs;
    VTest::newRow("propertyInBinding3") << jsDefinitions << 39 << 36 << jsDefinitions << 8 << 18 << vuint64(1) << noDirs;
    // The definition may lie in another document. The result then carries the path of that
    // document, and the line and column are positions in it.
    VTest::newRow("propertyFromDifferentFile") << jsDefinitions << 72 << 20 << baseType << 24 << 18 << vuint64(13) << noDirs;
    VTest::newRow("id") << jsDefinitions << 15 << 17 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("onId") << jsDefinitions << 7 << 11 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("parentId") << jsDefinitions << 37 << 44 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("currentId") << jsDefinitions << 37 << 30 << jsDefinitions << 32 << 13 << vuint64(6) << noDirs;
    VTest::newRow("inlineComponentId") << jsDefinitions << 63 << 22 << jsDefinitions << 55 << 13 << vuint64(6) << noDirs;
    // Both calls inside the function lead to its own name on the line before, at 85:14 with length
    // 3, so the function has to be visible within its own body.
    VTest::newRow("recursiveFunction") << jsDefinitions << 86 << 29 << jsDefinitions << 85 << 14 << vuint64(3) << noDirs;
    VTest::newRow("recursiveFunction2") << jsDefinitions << 86 << 42 << jsDefinitions << 85 << 14 << vuint64(3) << noDirs;
    VTest::newRow("functionFromFunction") << jsDefinitions << 14 << 9 << jsDefinitions << 10 << 14 << vuint64(1) << noDirs;
    VTest::newRow("qualifiedFunctionName") << jsDefinitions << 69 << 15 << jsDefinitions << 10 << 14 << vuint64(1) << noDirs;
    VTest::newRow("functionInParent") << jsDefinitions << 49 << 20 << jsDefinitions << 12 << 14 << vuint64(1) << noDirs;
    VTest::newRow("functionFromDifferentFile") << jsDefinitions << 72 << 47 << baseType << 25 << 14 << vuint64(13) << noDirs;
    VTest::newRow("componentFromFile") << jsDefinitions << 68 << 28 << baseType << 6 << 1 << vuint64(4) << noDirs;
    VTest::newRow("inlineComponentFromDifferentFile") << jsDefinitions << 75 << 27 << baseType << 9 << 38 << vuint64(4) << noDirs;
    // The parameter is used inside the function expression but found on an earlier line, 77:33.
    // The rows that follow check that a function can be called from inside a lambda or an arrow
    // function that it contains.
    VTest::newRow("lambdaParameter") << jsDefinitions << 79 << 17 << jsDefinitions << 77 << 33 << vuint64(1) << noDirs;
    VTest::newRow("callFromLambda") << jsDefinitions << 78 << 13 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("callFromLambda2") << jsDefinitions << 81 << 32 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("lambdaRecursion") << jsDefinitions << 80 << 29 << jsDefinitions << 77 << 24 << vuint64(8) << noDirs;
    VTest::newRow("arrowParameter") << jsDefinitions << 82 << 29 << jsDefinitions << -1 << 23 << vuint64(1) << noDirs;
    VTest::newRow("callFromArrow") << jsDefinitions << 82 << 55 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("callFromArrow2") << jsDefinitions << 83 << 33 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("arrowRecursion") << jsDefinitions << 82 << 38 << jsDefinitions << -1 << 13 << vuint64(6) << noDirs;
    VTest::newRow("component") << components << 7 << 11 << window << 7 << 1 << vuint64(17) << noDirs;
    // Whether the type is named as a component, as an attached type or in front of an enum value,
    // the lookup ends at the start of the document that defines it, 7:1. The qualified rows below
    // expect the same place.
    VTest::newRow("attachedType") << components << 9 << 42 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("enumValue") << components << 10 << 40 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("enumName") << components << 11 << 33 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedComponent") << qualified << 7 << 11 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedAttachedType") << qualified << 9 << 50 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedEnumValue") << qualified << 10 << 45 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedEnumName") << qualified << 11 << 38 << window << 7 << 1 << vuint64(17) << noDirs;
    // Here the qualifier itself is asked for. It leads to the import in the same document, at 5:52
    // with length 4, and not to the type that follows it.
    VTest::newRow("qualifiedModuleName") << qualified << 9 << 42 << qualified << 5 << 52 << vuint64(4) << noDirs;
    // The build folder is passed as an import path, yet the expected file is the one in the source
    // folder: the lookup has to map a built module back to its sources. The next row demands the
    // same result from a build folder without the prefer entry.
    VTest::newRow("nestedFromOwnModule") << ownModuleMain << 4 << 5 << myComponent << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/mymodule-build")};
    VTest::newRow("nestedFromOwnModuleWithoutZeldirPrefer") << ownModuleMain << 4 << 5 << myComponent << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/mymodule-build-without-zeldir-prefer")};
    // Needs two build folders, one for the application and one for the module that lies below it;
    // both become import paths of this row's environment.
    VTest::newRow("componentFromOtherModule") << testAppMain << 5 << 8 << myItem << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/TestAppWithBuildFolder/build"), testFile("findDefinition/TestAppWithBuildFolder/build/somesubfolder/anothersubfolder")};
    // clang-format on
}

// Does not use itemsAt(), because the row's build folders have to reach the environment. The
// conversion from 1-based to 0-based positions is therefore repeated here.
void zells_utils_tests::findDefinitionFromLocation()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, expectedFilePath);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);
    VFETCH(vuint64, expectedLength);
    VFETCH(VStringList, extraBuildDirs);

    const DomItem file =
        createEnvironmentAndLoadFile(filePath, extraBuildDirs).first.field(u"currentItem"_s);
    const auto locations = VZelLSUtils::itemsFromTextLocation(file, line - 1, character - 1);
    VCOMPARE(locations.size(), 1);

    const auto definition = VZelLSUtils::findDefinitionOf(locations.first().domItem);
    // Rows that expect no definition end here, before the result is used.
    if (expectedFilePath.isEmpty()) {
        VVERIFY(!definition);
        return;
    }
    VVERIFY(definition);
    // A file name shorter than the expected path fails: last() would read
    // before the start.
    const VString &fileName = definition->filename();
    // Compares the end of the file name with the expected path, so a longer name that ends in it
    // passes too.
    VCOMPARE(fileName.size() >= expectedFilePath.size()
                 ? VString(VStringView(fileName).last(expectedFilePath.size()))
                 : fileName,
             expectedFilePath);
    // Line, column and length together pin the defined name and not just its start. For
    // "qualifiedPropertyI" that is 8:18 with length 1, from a lookup at 15:21.
    VCOMPARE(definition->sourceLocation().startLine,
             vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(definition->sourceLocation().startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
    VCOMPARE(definition->sourceLocation().length, vuint32(expectedLength));
}

// The documents declare marker properties, and a row lists which of them the base object must
// declare itself and which it must not. This identifies the base without comparing positions, so
// the fixtures can be edited as long as the markers stay where they are.
void zells_utils_tests::findBaseObject_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VSet<VString>>("expectedPropertyName");
    VTest::addColumn<VSet<VString>>("unExpectedPropertyName");

    const VString type = testFile("Type.zel");
    const VString inBase = u"inBaseTypeDotZel"_s;
    const VString inType = u"inTypeDotZel"_s;
    const VString inInline = u"inMyInlineComponent"_s;
    const VString inNested = u"inMyNestedInlineComponent"_s;
    const VSet<VString> none;
    // clang-format off
    VTest::newRow("root-element") << type << 6 << 5 << none << VSet<VString>{inBase, inType};
    // The id leads to the object it names, whose base is expected to declare the base marker but
    // not the one of the type itself. Finding the type in place of its base would fail on the
    // second set.
    VTest::newRow("root-element-from-id") << type << 7 << 12 << VSet<VString>{inBase} << VSet<VString>{inType};
    VTest::newRow("ic-name") << type << 10 << 26 << VSet<VString>{inBase} << VSet<VString>{inType};
    VTest::newRow("ic-basetypename") << type << 10 << 37 << none << VSet<VString>{inBase, inType};
    VTest::newRow("ic-from-id") << type << 11 << 19 << VSet<VString>{inBase} << VSet<VString>{inType};
    VTest::newRow("inline") << type << 15 << 23 << none << VSet<VString>{inBase, inType};
    VTest::newRow("inline2") << type << 15 << 38 << none << VSet<VString>{inBase, inType};
    VTest::newRow("inline3") << type << 15 << 15 << none << VSet<VString>{inBase, inType};
    VTest::newRow("inline-from-id") << type << 16 << 24 << VSet<VString>{inBase} << VSet<VString>{inType};
    VTest::newRow("inline-ic") << type << 23 << 38 << VSet<VString>{inBase} << VSet<VString>{inInline, inType};
    VTest::newRow("inline-ic-from-id") << type << 24 << 28 << VSet<VString>{inBase} << VSet<VString>{inInline, inType};
    // Three markers are forbidden here, so stopping at a type too far out or too far in is noticed
    // as well as missing the nested one. This row and three others are marked as expected failures
    // in the test.
    VTest::newRow("inline-ic2") << type << 27 << 46 << VSet<VString>{inNested} << VSet<VString>{inBase, inInline, inType};
    VTest::newRow("inline-ic2-from-id") << type << 28 << 23 << VSet<VString>{inNested} << VSet<VString>{inBase, inInline, inType};
    // clang-format on
}

// Goes from the item to the definition of its type, from that location back to an item, and from
// there to the base object. The markers are then compared with the properties which that base
// declares itself.
void zells_utils_tests::findBaseObject()
{
    const char *const reason = "The Dom cannot resolve inline components from the basetype yet.";
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VSet<VString>, expectedPropertyName);
    VFETCH(VSet<VString>, unExpectedPropertyName);

    const auto locations = itemsAt(filePath, line, character);
    // The positions have to belong to a single item. When one does not, the candidates are printed
    // first, since the check that follows shows only a count.
    if (locations.size() > 1) {
        for (const auto &location : locations)
            vDebug() << location.domItem.toString();
    }
    VCOMPARE(locations.size(), 1);

    const DomItem item = locations.first().domItem;
    const auto typeLocation = VZelLSUtils::findTypeDefinitionOf(item);
    // These two rows are expected to fail at the check for a type location, while the rows that
    // start from an id get further and fail at the check for the base. The marks therefore stand
    // in two places, each directly before its own check.
    VEXPECT_FAIL("inline-ic", reason, Abort);
    VEXPECT_FAIL("inline-ic2", reason, Abort);
    VVERIFY(typeLocation);

    // findTypeDefinitionOf() returns a file name and a location, but baseObject() needs an item.
    // The location is looked up in the file it belongs to, which is reached through the original
    // item.
    const DomItem type = VZelLSUtils::sourceLocationToDomItem(
        item.goToFile(typeLocation->filename()), typeLocation->sourceLocation());
    const DomItem base = VZelLSUtils::baseObject(type);
    if (!base)
        vDebug() << "Could not find the base of type " << type << " from item:\n"
                 << item.toString();
    VEXPECT_FAIL("inline-ic-from-id", reason, Abort);
    VEXPECT_FAIL("inline-ic2-from-id", reason, Abort);
    VVERIFY(base);

    // Covers the properties declared directly on the base. Those it inherits in turn are not in
    // this list, which is what lets the rows tell one level from the next.
    const VSet<VString> declared = base.field(u"propertyDefs"_s).keys();
    // What remains are the required markers that were not found, so the set has to be empty to
    // pass. The message is built after the subtraction and therefore names just the missing ones.
    expectedPropertyName.subtract(declared);
    const VString missing =
        u"Incorrect baseType found: it is missing following marker properties: "_s +
        printSet(expectedPropertyName);
    VVERIFY2(expectedPropertyName.empty(), missing.toLatin1().constData());

    // The counterpart of the check above: what remains are the forbidden markers that the base
    // does declare. With declared holding the base marker and inType forbidden, nothing remains
    // and the row passes.
    unExpectedPropertyName.intersect(declared);
    const VString unexpected =
        u"Incorrect baseType found: it has an unexpected marker properties: "_s +
        printSet(unExpectedPropertyName);
    VVERIFY2(unExpectedPropertyName.empty(), unexpected.toLatin1().constData());
}

// A row names the kind of the identifier, its name and the scope it is resolved to, given as a
// file and the line where the scope starts. The options and kinds are written as casts from
// numbers, so renumbering either type changes what the rows ask for. Unlike in the tables above,
// -1 means here that the line is not checked.
void zells_utils_tests::resolveExpressionType_data()
{
    using Resolve = VZelLSUtils::ResolveOptions;
    using Identifier = VZelLSUtils::IdentifierType;
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<Resolve>("resolveOption");
    VTest::addColumn<VString>("expectedFile");
    VTest::addColumn<int>("expectedLine");
    VTest::addColumn<Identifier>("expectedType");
    VTest::addColumn<VString>("expectedName");

    const VString jsDefinitions = testFile("JSDefinitions.zel");
    const VString jsUsages = testFile("JSUsages.zel");
    const VString bindingsOnDeferred = testFile("resolveExpressionType/BindingsOnDeferred.zel");
    const VString derivedType = testFile("resolveExpressionType/DerivedType.zel");
    const VString baseType = testFile("resolveExpressionType/BaseType.zel");
    const VString derived2 = testFile("resolveExpressionType/Derived2.zel");
    const VString jsObjects = testFile("resolveExpressionType/JSObjects.zel");
    const VString lambdas = testFile("resolveExpressionType/lambdas.zel");
    const VString attachedMixup = testFile("resolveExpressionType/AttachedComponentMixup.zel");
    const VString qualifiedMixup =
        testFile("resolveExpressionType/QualifiedAttachedComponentMixup.zel");
    const VString parameterTypes = testFile("resolveExpressionType/parameterTypeFromBinding.zel");
    const VString none;
    // clang-format off
    VTest::newRow("id") << jsDefinitions << 15 << 17 << Resolve(0) << jsDefinitions << 6 << Identifier(9) << u"rootId"_s;
    VTest::newRow("childIddInChild") << jsDefinitions << 37 << 30 << Resolve(0) << jsDefinitions << 31 << Identifier(9) << u"nested"_s;
    VTest::newRow("parentIdInChild") << jsDefinitions << 37 << 43 << Resolve(0) << jsDefinitions << 6 << Identifier(9) << u"rootId"_s;
    VTest::newRow("propertyI") << jsDefinitions << 14 << 14 << Resolve(0) << jsDefinitions << 6 << Identifier(2) << u"i"_s;
    VTest::newRow("qualifiedPropertyI") << jsDefinitions << 15 << 21 << Resolve(0) << jsDefinitions << 6 << Identifier(2) << u"i"_s;
    VTest::newRow("propertyIInChild") << jsDefinitions << 37 << 21 << Resolve(0) << jsDefinitions << 31 << Identifier(2) << u"i"_s;
    VTest::newRow("qualifiedChildPropertyIInChild") << jsDefinitions << 37 << 35 << Resolve(0) << jsDefinitions << 31 << Identifier(2) << u"i"_s;
    VTest::newRow("qualifiedParentPropertyIInChild") << jsDefinitions << 37 << 49 << Resolve(0) << jsDefinitions << 6 << Identifier(2) << u"i"_s;
    VTest::newRow("childMethod") << jsDefinitions << 48 << 23 << Resolve(0) << jsDefinitions << 31 << Identifier(7) << u"f"_s;
    VTest::newRow("childMethod2") << jsDefinitions << 44 << 20 << Resolve(0) << jsDefinitions << 31 << Identifier(7) << u"f"_s;
    VTest::newRow("parentMethod") << jsDefinitions << 14 << 9 << Resolve(0) << jsDefinitions << 6 << Identifier(7) << u"f"_s;
    VTest::newRow("bindingOnId") << bindingsOnDeferred << 12 << 14 << Resolve(0) << bindingsOnDeferred << 8 << Identifier(9) << u"inner"_s;
    // The property comes from a type defined in C++, so the scope is a header path, and there is
    // no line to compare.
    VTest::newRow("bindingOnQualifiedDeferredProperty") << bindingsOnDeferred << 12 << 24 << Resolve(0) << u"private/vbriskcontrol_p.h"_s << -1 << Identifier(2) << u"background"_s;
    VTest::newRow("groupedPropertyBindingOnId") << bindingsOnDeferred << 14 << 14 << Resolve(0) << bindingsOnDeferred << 8 << Identifier(9) << u"inner"_s;
    VTest::newRow("someDeferredProperty") << bindingsOnDeferred << 15 << 22 << Resolve(0) << u"private/vbriskcontrol_p.h"_s << -1 << Identifier(2) << u"background"_s;
    VTest::newRow("propertyAccess:inner.inner") << jsUsages << 68 << 34 << Resolve(0) << jsUsages << 46 << Identifier(2) << u"inner"_s;
    VTest::newRow("propertyAccess:inner.inner2") << jsUsages << 69 << 34 << Resolve(0) << jsUsages << 46 << Identifier(2) << u"inner"_s;
    VTest::newRow("propertyAccess:inner.inner.inner") << jsUsages << 69 << 40 << Resolve(0) << jsUsages << 51 << Identifier(2) << u"inner"_s;
    VTest::newRow("propertyAccess:inner.inner.inner.p2") << jsUsages << 69 << 44 << Resolve(0) << jsUsages << 57 << Identifier(2) << u"p2"_s;
    VTest::newRow("propertyAccess:helloProperty") << jsUsages << 65 << 68 << Resolve(0) << jsUsages << 6 << Identifier(2) << u"helloProperty"_s;
    VTest::newRow("propertyAccess:nestedHelloProperty") << jsUsages << 65 << 46 << Resolve(0) << jsUsages << 57 << Identifier(2) << u"helloProperty"_s;
    VTest::newRow("ownerOfMethod") << derivedType << 9 << 13 << Resolve(0) << baseType << 6 << Identifier(7) << u"helloMethod"_s;
    VTest::newRow("ownerOfMethod2") << derivedType << 15 << 33 << Resolve(0) << baseType << 6 << Identifier(7) << u"helloMethod"_s;
    VTest::newRow("ownerOfQualifiedMethod") << derivedType << 22 << 46 << Resolve(0) << baseType << 6 << Identifier(7) << u"helloMethod"_s;
    VTest::newRow("ownerOfProperty") << derivedType << 10 << 22 << Resolve(0) << baseType << 6 << Identifier(2) << u"helloProperty"_s;
    VTest::newRow("ownerOfProperty2") << derivedType << 16 << 37 << Resolve(0) << baseType << 6 << Identifier(2) << u"helloProperty"_s;
    VTest::newRow("ownerOfQualifiedProperty") << derivedType << 23 << 46 << Resolve(0) << baseType << 6 << Identifier(2) << u"helloProperty"_s;
    // The counterpart of the rows above: a property that the derived type declares itself must be
    // owned by that type and not by its base.
    VTest::newRow("ownerOfOwnProperty") << derivedType << 16 << 23 << Resolve(0) << derivedType << 6 << Identifier(2) << u"someProperty"_s;
    VTest::newRow("ownerOfSignal") << derivedType << 11 << 13 << Resolve(0) << baseType << 6 << Identifier(5) << u"helloSignal"_s;
    VTest::newRow("ownerOfSignal2") << derivedType << 18 << 37 << Resolve(0) << baseType << 6 << Identifier(5) << u"helloSignal"_s;
    // A handler is resolved to the type that declares its signal, but it keeps its own name and
    // has a kind that differs from the signal's.
    VTest::newRow("ownerOfSignalHandler") << derivedType << 19 << 10 << Resolve(0) << baseType << 6 << Identifier(6) << u"onHelloSignal"_s;
    VTest::newRow("ownerOfQualifiedSignal") << derivedType << 25 << 22 << Resolve(0) << baseType << 6 << Identifier(5) << u"helloSignal"_s;
    VTest::newRow("ownerOfGroupedProperty") << derivedType << 28 << 7 << Resolve(0) << baseType << 6 << Identifier(14) << u"helloFont"_s;
    // The first part of the grouped name belongs to the document's base type, the second to the
    // C++ type behind the group. The columns 7 and 17 on one line therefore give different files.
    VTest::newRow("ownerOfGroupedProperty2") << derivedType << 28 << 17 << Resolve(0) << u"private/vbriskvaluetypes_p.h"_s << -1 << Identifier(2) << u"family"_s;
    VTest::newRow("ownerOfAttachedProperty") << derivedType << 29 << 6 << Resolve(0) << derivedType << 29 << Identifier(13) << u"Keys"_s;
    VTest::newRow("ownerOfAttachedProperty2") << derivedType << 29 << 14 << Resolve(0) << u"private/vbriskitem_p.h"_s << -1 << Identifier(6) << u"onBackPressed"_s;
    // The same position as the row before with the other option: kind and name stay the same, but
    // no scope is expected.
    VTest::newRow("actualTypeOfAttachedProperty") << derivedType << 29 << 14 << Resolve(1) << none << -1 << Identifier(6) << u"onBackPressed"_s;
    VTest::newRow("id2") << derivedType << 7 << 10 << Resolve(0) << derivedType << 6 << Identifier(9) << u"self"_s;
    VTest::newRow("propertyBinding") << derivedType << 31 << 13 << Resolve(0) << baseType << 6 << Identifier(2) << u"helloProperty"_s;
    VTest::newRow("zelObject") << derivedType << 6 << 4 << Resolve(0) << derived2 << 4 << Identifier(15) << u"Derived2"_s;
    VTest::newRow("jsObject") << jsObjects << 11 << 17 << Resolve(0) << jsObjects << 4 << Identifier(1) << u"object"_s;
    VTest::newRow("jsObjectMember") << jsObjects << 11 << 23 << Resolve(0) << none << -1 << Identifier(1) << u"a"_s;
    // The same two positions as the rows above with the other option. For the variable at 11:17
    // the scope disappears, while its member has no scope either way.
    VTest::newRow("jsObjectForFieldMemberExpression") << jsObjects << 11 << 17 << Resolve(1) << none << -1 << Identifier(1) << u"object"_s;
    VTest::newRow("jsObjectMemberForFieldMemberExpression") << jsObjects << 11 << 23 << Resolve(1) << none << -1 << Identifier(1) << u"a"_s;
    VTest::newRow("jsNewMemberExpression") << jsObjects << 15 << 26 << Resolve(1) << none << -1 << Identifier(1) << u"Date"_s;
    // A function expression without a name: the empty last column requires that no name is
    // reported. The scope is the line the function starts on.
    VTest::newRow("lambda") << lambdas << 6 << 24 << Resolve(0) << lambdas << 6 << Identifier(8) << none;
    VTest::newRow("lambdaParameter") << lambdas << 7 << 28 << Resolve(0) << lambdas << 6 << Identifier(1) << u"b"_s;
    VTest::newRow("arrow") << lambdas << 8 << 36 << Resolve(0) << lambdas << 8 << Identifier(8) << none;
    VTest::newRow("arrowParameter") << lambdas << 8 << 42 << Resolve(0) << lambdas << 8 << Identifier(1) << u"y"_s;
    VTest::newRow("letWithLambda") << lambdas << 9 << 13 << Resolve(0) << lambdas << 6 << Identifier(1) << u"moreLambdas"_s;
    VTest::newRow("ComponentAsComponent") << attachedMixup << 6 << 9 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(15) << u"TypeWithAttachedAndEnum"_s;
    // One type name is used in three roles: as a component, as an attached type and in front of an
    // enum value. The file is the same in all of them, so the kind is what separates the attached
    // use from the other two.
    VTest::newRow("ComponentAsAttachedType") << attachedMixup << 8 << 56 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(13) << u"TypeWithAttachedAndEnum"_s;
    VTest::newRow("ComponentAsEnumName") << attachedMixup << 9 << 33 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(15) << u"TypeWithAttachedAndEnum"_s;
    VTest::newRow("QualifiedComponentAsComponent") << qualifiedMixup << 6 << 9 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(15) << u"TypeWithAttachedAndEnum"_s;
    VTest::newRow("QualifiedComponentAsAttachedType") << qualifiedMixup << 8 << 56 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(13) << u"TypeWithAttachedAndEnum"_s;
    VTest::newRow("QualifiedComponentAsEnumName") << qualifiedMixup << 9 << 35 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(15) << u"TypeWithAttachedAndEnum"_s;
    // The module qualifier has a kind and a name of its own but no scope, wherever it stands:
    // before a component, an attached type or an enum name, or in the import itself.
    VTest::newRow("qualifiedModule") << qualifiedMixup << 6 << 1 << Resolve(0) << none << -1 << Identifier(16) << u"RETM"_s;
    VTest::newRow("qualifiedModule2") << qualifiedMixup << 8 << 41 << Resolve(0) << none << -1 << Identifier(16) << u"RETM"_s;
    VTest::newRow("qualifiedModule3") << qualifiedMixup << 9 << 30 << Resolve(0) << none << -1 << Identifier(16) << u"RETM"_s;
    VTest::newRow("qualifiedModule4") << qualifiedMixup << 4 << 42 << Resolve(0) << none << -1 << Identifier(16) << u"RETM"_s;
    // A parameter that matches nothing in the signal still resolves to an identifier with its
    // name; the missing scope is what marks its type as unknown.
    VTest::newRow("invalidPropertyChangedHandlerParameter") << parameterTypes << 9 << 23 << Resolve(1) << none << -1 << Identifier(1) << u"invalid"_s;
    VTest::newRow("invalidPropertyChangedHandlerParameter2") << parameterTypes << 9 << 49 << Resolve(1) << none << -1 << Identifier(1) << u"invalid"_s;
    VTest::newRow("signalHandlerParameter") << parameterTypes << 12 << 30 << Resolve(1) << u"private/myfile_p.h"_s << -1 << Identifier(1) << u"parameter"_s;
    VTest::newRow("signalHandlerParameter2") << parameterTypes << 12 << 63 << Resolve(1) << u"private/myfile_p.h"_s << -1 << Identifier(1) << u"parameter"_s;
    VTest::newRow("invalidSignalParameter") << parameterTypes << 12 << 39 << Resolve(1) << none << -1 << Identifier(1) << u"invalid"_s;
    VTest::newRow("invalidSignalParameter2") << parameterTypes << 12 << 85 << Resolve(1) << none << -1 << Identifier(1) << u"invalid"_s;
    VTest::newRow("unrelatedToHandlerParameter") << parameterTypes << 16 << 17 << Resolve(0) << parameterTypes << 15 << Identifier(1) << u"xxx"_s;
    VTest::newRow("unrelatedToHandlerParameter2") << parameterTypes << 17 << 26 << Resolve(0) << parameterTypes << 15 << Identifier(1) << u"xxx"_s;
    VTest::newRow("signalHandlerParameterNonArrow") << parameterTypes << 21 << 37 << Resolve(1) << u"private/myfile_p.h"_s << -1 << Identifier(1) << u"parameter"_s;
    VTest::newRow("onColorChangedHandlerParameter") << parameterTypes << 12 << 30 << Resolve(1) << u"private/myfile_p.h"_s << -1 << Identifier(1) << u"parameter"_s;
    VTest::newRow("onFakePropertyChangedSignal") << parameterTypes << 26 << 18 << Resolve(0) << u"private/myfile_p.h"_s << -1 << Identifier(6) << u"onMySomeTypeChanged"_s;
    // clang-format on
}

// Compares the kind first, then the name, then the scope. The last is left out in part or in full
// depending on what the row provides.
void zells_utils_tests::resolveExpressionType()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VZelLSUtils::ResolveOptions, resolveOption);
    VFETCH(VString, expectedFile);
    VFETCH(int, expectedLine);
    VFETCH(VZelLSUtils::IdentifierType, expectedType);
    VFETCH(VString, expectedName);

    const auto locations = itemsAt(filePath, line, character);
    VCOMPARE(locations.size(), 1);

    const auto definition =
        VZelLSUtils::resolveExpressionType(locations.first().domItem, resolveOption);
    VVERIFY(definition);
    // Compared as integers, so a failure prints the two numbers, which can be matched with the
    // casts in the table.
    VCOMPARE(int(definition->type), int(expectedType));

    // An empty name in the table demands that the optional is unset; a name that is set but empty
    // would fail.
    if (expectedName.isEmpty())
        VVERIFY(!definition->name);
    else
        VCOMPARE(definition->name, std::optional<VString>(expectedName));

    // An empty file demands that there is no scope at all, and the row ends here because the later
    // checks need one.
    if (expectedFile.isEmpty()) {
        VVERIFY(!definition->semanticScope);
        return;
    }
    VVERIFY(definition->semanticScope);
    // The whole path has to be equal, in contrast to findDefinitionFromLocation(), which compares
    // only the end. Headers are therefore written in the table exactly as the scope reports them.
    VCOMPARE(definition->semanticScope->filePath(), expectedFile);
    if (expectedLine != -1) {
        const auto location = definition->semanticScope->sourceLocation();
        VCOMPARE((int)location.startLine, expectedLine);
    }
}

namespace {

// The document a usage row loads and the usages expected for the item at the
// row's position.
struct UsageData
{
    VString fileName;
    VZelLSUtils::Usages expectedUsages;
};

// An expected usage at a 1-based line:character+length, in the loaded
// document or, when `file` is set, in that document of the same folder.
struct UsageAt
{
    int line;
    int character;
    int length;
    const char *file = nullptr;
};

// A row's name and the 1-based position from which the search starts. The usages expected for it
// are passed separately, since several rows share them.
struct UsageRow
{
    const char *name;
    int line;
    int character;
};

// One row per position, all expecting the same usages.
void addUsageRows(std::initializer_list<UsageRow> rows, const UsageData &data)
{
    // The name goes through a "%s" format, so a percent sign in it would not be read as a
    // placeholder.
    for (const UsageRow &row : rows)
        VTest::addRow("%s", row.name) << row.line << row.character << data;
}

// Prints line, column, offset and length of each usage. findUsages() calls it for both sides when
// they differ, because a wrong offset and a wrong column are hard to tell apart otherwise.
void debugUsages(const VZelLSUtils::Usages &usages)
{
    for (const VZelLSUtils::Location &l : usages.usagesInFile()) {
        vDebug() << l.filename() << "(" << l.sourceLocation().startLine << ", "
                 << l.sourceLocation().startColumn << "), " << l.sourceLocation().offset << "+"
                 << l.sourceLocation().length;
    }
    vDebug() << "with usages in filenames:" << usages.usagesInFilename();
}

} // namespace

// The same usages are expected from a declaration and from its uses, so rows that differ only in
// the starting position share one list. Ranges are given as line, column and length, counted from
// 1.
void zells_utils_tests::findUsages_data()
{
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<UsageData>("data");

    // Every expected range is computed from the text of its own document.
    VHash<VString, VString> texts;
    // Builds the expected result for one document. It keeps the texts it has read in the table
    // above, so a document that appears in many rows is read from disk once.
    const auto usages = [&](const char *document, std::initializer_list<UsageAt> places) {
        const VString fileName = testFile(document);
        // Keeps the final slash, so the name of another document in the same folder can be
        // appended directly.
        const VString folder = fileName.left(fileName.lastIndexOf(u'/') + 1);
        VList<VZelLSUtils::Location> locations;
        for (const UsageAt &at : places) {
            const VString file = at.file ? folder + VString::fromUtf8(at.file) : fileName;
            // A file that cannot be read is stored as a null text as well; its ranges then come
            // out wrong and the rows that use it fail.
            if (!texts.contains(file))
                texts.insert(file, readFileContent(file));
            locations.append(VZelLSUtils::Location::from(file, texts.value(file), at.line,
                                                         at.character, at.length));
        }
        // findUsages() requires its lists to be sorted. The places are written in whatever order
        // reads best, some with the other document first and some last, so they are put in order
        // here.
        std::sort(locations.begin(), locations.end());
        // The second list, usages in file names, is empty for every row of this table.
        return UsageData{fileName, VZelLSUtils::Usages(locations, {})};
    };

    // clang-format off
    addUsageRows({{"findSumFromDeclaration", 8, 13}, {"findSumFromUsage", 10, 20}},
                 usages("findUsages/jsIdentifier/jsIdentifier.zel", {{8, 13, 3}, {10, 13, 3}, {10, 19, 3}}));
    addUsageRows({{"findIFromDeclaration", 9, 17}, {"findIFromUsage", 9, 24}, {"findIFromUsage2", 10, 25}},
                 usages("findUsages/jsIdentifier/jsIdentifier.zel", {{9, 17, 1}, {9, 24, 1}, {9, 32, 1}, {9, 36, 1}, {10, 25, 1}}));
    addUsageRows({{"findPropertyFromDeclaration", 8, 18}, {"findPropertyFromUsage", 13, 13}, {"findPropertyFromUsage2", 13, 29}},
                 usages("findUsages/property/property.zel", {{8, 18, 13}, {13, 13, 13}, {13, 29, 13}, {20, 9, 13}, {21, 9, 20}, {23, 5, 22}}));
    // The document declares three properties whose names have the same length, at 8:18, 27:22 and
    // 38:25. Their lists share no place, so a use must be assigned by scope and not by its text.
    addUsageRows({{"findPropertyFromDeclarationInSubItem", 38, 25}, {"findPropertyFromUsageInSubItem", 36, 20}},
                 usages("findUsages/property/property.zel", {{36, 20, 13}, {38, 25, 13}}));
    addUsageRows({{"findPropertyFromDeclarationInIC", 27, 22}, {"findPropertyFromUsageInIC", 29, 20}},
                 usages("findUsages/property/property.zel", {{27, 22, 13}, {29, 20, 13}}));
    addUsageRows({{"findPropertyFromOtherFile", 42, 13}},
                 usages("findUsages/property/property.zel", {{4, 18, 13, "PropertyFromAnotherFile.zel"}, {42, 9, 13}, {44, 20, 13}, {46, 9, 22}}));
    addUsageRows({{"findPropertyFromDeclaration2", 7, 18}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{7, 18, 2}, {33, 31, 2}, {34, 37, 2}, {35, 43, 2}, {36, 49, 2}, {42, 26, 2}}));
    // The starting position need not be the first character of the name: 29:17 lies inside the
    // range that begins at 29:13 and covers 8 characters.
    addUsageRows({{"findIdFromUsage", 36, 20}, {"findIdFromDefinition", 29, 17}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{29, 13, 8}, {32, 17, 8}, {33, 17, 8}, {34, 17, 8}, {35, 17, 8}, {36, 17, 8}}));
    addUsageRows({{"findPropertyFromUsageInFieldMemberExpression", 36, 34}, {"findFieldMemberExpressionUsageFromPropertyDefinition", 14, 38}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{14, 35, 5}, {16, 9, 5}, {32, 32, 5}, {35, 32, 5}, {36, 32, 5}}));
    addUsageRows({{"findPropertyFromUsageInFieldMemberExpressionFromOtherFile", 50, 33}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{4, 37, 5, "NestedComponentInFile.zel"}, {50, 32, 5}, {52, 32, 5}, {53, 32, 5}, {54, 32, 5}}));
    // The same five places as the row above, now searched from the document that holds the
    // declaration. The file names swap roles, because a place without a name belongs to the
    // document being loaded.
    addUsageRows({{"findFieldMemberExpressionUsageFromPropertyDefinitionFromOtherFile", 4, 38}},
                 usages("findUsages/propertyInNested/NestedComponentInFile.zel", {{4, 37, 5}, {50, 32, 5, "propertyInNested.zel"}, {52, 32, 5, "propertyInNested.zel"}, {53, 32, 5, "propertyInNested.zel"}, {54, 32, 5, "propertyInNested.zel"}}));
    addUsageRows({{"findProperty2FromUsageInFieldMemberExpression", 35, 39}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{20, 22, 2}, {35, 38, 2}}));
    addUsageRows({{"findProperty2FromUsageInFieldMemberExpressionInOtherFile", 53, 44}},
                 usages("findUsages/propertyInNested/propertyInNested.zel", {{5, 18, 2, "NestedComponentInFile3.zel"}, {53, 44, 2}}));
    addUsageRows({{"findProperty2FromUsageInDefinitionInOtherFile", 5, 19}},
                 usages("findUsages/propertyInNested/NestedComponentInFile3.zel", {{5, 18, 2}, {53, 44, 2, "propertyInNested.zel"}}));
    // The id has to be found from inside a child object as well: 12:20 is one of the uses, and the
    // definition at 7:9 belongs to the list.
    addUsageRows({{"findIdFromUsageInChild", 12, 20}},
                 usages("findUsages/idUsages/idUsages.zel", {{7, 9, 6}, {11, 17, 6}, {12, 20, 6}, {17, 9, 6}}));
    addUsageRows({{"findFunctionUsage", 10, 30}, {"findFunctionUsage2", 12, 24}, {"findQualifiedFunctionUsage", 19, 31}, {"findFunctionUsageFromDefinition", 8, 17}},
                 usages("findUsages/recursive/recursive.zel", {{8, 14, 9}, {10, 24, 9}, {10, 34, 9}, {10, 51, 9}, {10, 68, 9}, {12, 20, 9}, {15, 34, 9}, {19, 27, 9}}));
    addUsageRows({{"findFunctionUsageFromOtherFile", 27, 64}},
                 usages("findUsages/recursive/recursive.zel", {{4, 14, 9, "RecursiveInOtherFile.zel"}, {6, 24, 9, "RecursiveInOtherFile.zel"}, {6, 34, 9, "RecursiveInOtherFile.zel"}, {6, 51, 9, "RecursiveInOtherFile.zel"}, {6, 68, 9, "RecursiveInOtherFile.zel"}, {8, 20, 9, "RecursiveInOtherFile.zel"}, {27, 61, 9}}));
    // The document that declares the function is loaded here, yet the call at 27:61 of the other
    // document must be found. The search therefore has to reach documents that use the loaded one,
    // not just those it depends on.
    addUsageRows({{"findFunctionUsageFromSameFile", 6, 39}, {"findFunctionUsageFromDefinitionInOtherFile", 4, 14}},
                 usages("findUsages/recursive/RecursiveInOtherFile.zel", {{4, 14, 9}, {6, 24, 9}, {6, 34, 9}, {6, 51, 9}, {6, 68, 9}, {8, 20, 9}, {27, 61, 9, "recursive.zel"}}));
    // A signal's handler is a usage as well. Its name is two characters longer, 13 in place of 11,
    // and a search from the handler has to return the same list as one from the signal.
    addUsageRows({{"findZelSignalUsageFromDefinition", 8, 17}, {"findZelSignalUsageFromUsage", 13, 17}, {"findZelSignalUsageFromHandler", 39, 11}},
                 usages("findUsages/signalsAndHandlers/signalsAndHandlers.zel", {{8, 12, 11}, {11, 9, 11}, {13, 13, 11}, {17, 17, 11}, {21, 9, 11}, {39, 5, 13}}));
    // The signal is declared in C++, so the list has uses but no declaration. The handler in the
    // other document has 14 characters, the signal's 12 plus "on".
    addUsageRows({{"findCppSignalUsageFromUsage", 27, 23}, {"findCppSignalUsageFromQualifiedUsage", 28, 23}, {"findCppSignalUsageFromQualifiedUsage2", 34, 24}},
                 usages("findUsages/signalsAndHandlers/signalsAndHandlers.zel", {{23, 13, 12}, {27, 17, 12}, {28, 20, 12}, {33, 13, 12}, {34, 20, 12}, {5, 5, 14, "widthChangedInAnotherFile.zel"}}));
    addUsageRows({{"findBindingUsagesFromDefinition", 9, 21}, {"findBindingUsagesFromBinding", 10, 19}},
                 usages("findUsages/binding/binding.zel", {{9, 18, 20}, {10, 5, 20}}));
    addUsageRows({{"findJSMethodFromUsageInBinding", 8, 27}, {"findJSMethodFromDefinition", 7, 22}, {"findJSMethodFromDefinition2", 7, 9}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{7, 14, 14}, {8, 20, 14}, {14, 29, 14}, {15, 24, 14}, {23, 17, 14}, {24, 24, 14}, {25, 21, 14}, {33, 19, 14}, {42, 29, 14}}));
    // The rows on this document use names of several lengths, and the arithmetic is the same in
    // each: the property has 13 characters, its handler 22 and the call of its signal 20.
    addUsageRows({{"findZelPropertyHandlerFromDefinition", 13, 18}, {"findZelPropertyHandlerFromHandler", 14, 5}, {"findZelPropertyHandlerFromSignalCall", 17, 9}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{13, 18, 13}, {14, 5, 22}, {17, 9, 20}}));
    // There is no declaration to list for a property that comes from C++; only the handler with 17
    // characters and the signal call with 15 remain, and each leads to the other.
    addUsageRows({{"findCppPropertyHandlerFromHandler", 15, 5}, {"findCppPropertyHandlerFromSignalCall", 18, 9}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{15, 5, 17}, {18, 9, 15}}));
    // A name of one character is the shortest case: 1 for the property, 8 for the signal and 10
    // for the handler.
    addUsageRows({{"findZelPropertyHandler2FromDefinition", 20, 18}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{20, 18, 1}, {23, 5, 10}, {27, 9, 8}}));
    addUsageRows({{"findZelPropertyHandler3FromDefinition", 21, 18}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{21, 18, 8}, {24, 5, 17}, {28, 9, 15}}));
    addUsageRows({{"findZelPropertyHandler4FromDefinition", 22, 18}},
                 usages("findUsages/signalsAndHandlers/signalAndHandlers2.zel", {{22, 18, 5}, {25, 5, 14}, {29, 9, 12}}));
    // Handlers inside connections are written in two ways, as a binding and as a function. Both
    // appear here with 9 characters, next to the 7 of the signal, and searching from either finds
    // the other.
    addUsageRows({{"findSignalsInConnectionFromSignal", 33, 15}, {"findSignalsInConnectionFromHandler", 9, 9}, {"findSignalsInConnectionFromFunction", 16, 22}},
                 usages("findUsages/connections/connections.zel", {{9, 9, 9}, {16, 22, 9}, {17, 23, 7}, {18, 23, 7}, {28, 9, 9}, {33, 15, 7}, {34, 15, 7}, {35, 15, 7}}));
    addUsageRows({{"findMethodParameterA", 9, 16}, {"findMethodParameterAFromUsage", 8, 30}},
                 usages("findUsages/parametersAndDeconstruction/parametersAndDeconstruction.zel", {{8, 30, 1}, {9, 16, 1}}));
    addUsageRows({{"findMethodParameterXDeconstructed", 8, 50}, {"findMethodParameterXDeconstructedFromUsage", 9, 28}},
                 usages("findUsages/parametersAndDeconstruction/parametersAndDeconstruction.zel", {{8, 50, 1}, {9, 28, 1}}));
    addUsageRows({{"findMethodParameterYDeconstructed", 8, 53}, {"findMethodParameterYDeconstructedFromUsage", 9, 32}},
                 usages("findUsages/parametersAndDeconstruction/parametersAndDeconstruction.zel", {{8, 53, 1}, {9, 32, 1}}));
    addUsageRows({{"findMethodParameterZDeconstructed", 8, 59}, {"findMethodParameterZDeconstructedFromUsage", 9, 36}},
                 usages("findUsages/parametersAndDeconstruction/parametersAndDeconstruction.zel", {{8, 59, 1}, {9, 36, 1}}));
    addUsageRows({{"deconstructed", 14, 17}, {"deconstructedFromDefinition", 13, 14}},
                 usages("findUsages/parametersAndDeconstruction/parametersAndDeconstruction.zel", {{13, 14, 1}, {14, 17, 1}}));
    // The member of a group is found across documents. The file name fontFamilyUsage.zel sorts
    // before groupPropertyUsage.zel, so its place comes first.
    addUsageRows({{"groupPropertyUsages1", 14, 17}},
                 usages("findUsages/groupPropertyUsage/groupPropertyUsage.zel", {{5, 34, 6, "fontFamilyUsage.zel"}, {14, 17, 6}, {23, 10, 6}, {23, 35, 6}, {33, 48, 6}}));
    addUsageRows({{"groupPropertyUsages1FromOtherFile", 5, 37}},
                 usages("findUsages/groupPropertyUsage/fontFamilyUsage.zel", {{5, 34, 6}, {14, 17, 6, "groupPropertyUsage.zel"}, {23, 10, 6, "groupPropertyUsage.zel"}, {23, 35, 6, "groupPropertyUsage.zel"}, {33, 48, 6, "groupPropertyUsage.zel"}}));
    addUsageRows({{"groupPropertyUsages2", 23, 5}},
                 usages("findUsages/groupPropertyUsage/groupPropertyUsage.zel", {{12, 13, 4}, {23, 5, 4}, {23, 30, 4}, {24, 5, 4}, {32, 41, 4}, {33, 43, 4}}));
    addUsageRows({{"attachedPropertyUsages", 12, 25}},
                 usages("findUsages/attachedPropertyUsage/attachedPropertyUsage.zel", {{9, 5, 4}, {12, 25, 4}}));
    addUsageRows({{"inlineUsagesFromProperty", 9, 22}, {"inlineUsagesFromUsageOfBaseProperty", 14, 27}, {"inlineUsagesFromJsScope", 20, 20}},
                 usages("findUsages/inlineComponents/inlineComponents.zel", {{9, 22, 3}, {10, 44, 3}, {14, 27, 3}, {20, 20, 3}}));
    addUsageRows({{"propertyChanges1", 16, 21}},
                 usages("findUsages/propertyChanges/propertyChanges.zel", {{8, 9, 9}, {16, 21, 9}, {19, 25, 9}, {25, 17, 9}}));
    // A string names the property by its text: the quotes are no part of the
    // usage (a rename replaces the text between them).
    addUsageRows({{"propertyInBindingsFromDecl", 11, 23}, {"generalizedGroupPropertyBindings", 27, 19}},
                 usages("findUsages/bindings/bindings.zel", {{11, 23, 13}, {13, 20, 13}, {14, 27, 13}, {20, 24, 13}, {21, 27, 13}, {27, 19, 13}, {27, 41, 13}, {34, 17, 13}}));
    addUsageRows({{"enumValuesFromDeclaration", 9, 9}, {"enumValuesFromUsage", 22, 35}},
                 usages("findUsages/enums/Enums.zel", {{9, 9, 6}, {22, 35, 6}, {23, 34, 6}}));
    addUsageRows({{"enumNameFromDeclaration", 8, 10}, {"enumNameFromUsage", 22, 30}},
                 usages("findUsages/enums/Enums.zel", {{8, 10, 4}, {22, 30, 4}}));
    // The enum is declared in this document and used in the other. The next row starts from that
    // use and must give the same two places, with the file names reversed.
    addUsageRows({{"enumNameFromDeclarationInOtherFile", 26, 50}},
                 usages("findUsages/enums/Enums.zel", {{26, 46, 19}, {4, 68, 19, "EnumsFromAnotherFile.zel"}}));
    addUsageRows({{"enumNameFromUsageFromOtherFile", 4, 81}},
                 usages("findUsages/enums/EnumsFromAnotherFile.zel", {{26, 46, 19, "Enums.zel"}, {4, 68, 19}}));
    addUsageRows({{"findICUsagesFromDefinition", 4, 16}, {"findICUsagesFromDefinition2", 4, 9}, {"findICUsagesFromUsage", 5, 19}, {"findICUsagesFromTypeUsage", 6, 19}},
                 usages("findUsages/inlineComponents/inlineComponents2.zel", {{4, 15, 4}, {5, 5, 4}, {5, 12, 4}, {5, 19, 4}, {6, 19, 4}, {6, 26, 4}}));
    // The parameter is also used inside an inner arrow function, at 8:46. The same line holds the
    // arrow's own parameter at 28 and 38, which the next row expects in a separate list.
    addUsageRows({{"lambdaParameter", 7, 17}, {"lambdaParameter2", 6, 29}, {"lambdaParameterFromInnerArrow", 8, 46}},
                 usages("findUsages/lambdas/lambdas.zel", {{6, 29, 1}, {7, 17, 1}, {8, 46, 1}, {9, 21, 1}, {10, 17, 1}}));
    addUsageRows({{"arrowParameter", 8, 28}, {"arrowParameter2", 8, 38}},
                 usages("findUsages/lambdas/lambdas.zel", {{8, 28, 1}, {8, 38, 1}}));
    // A type annotation at 25:38 and an instantiation at 25:84 are both uses of the inline
    // component, and the search from either has to reach the document that declares it.
    addUsageRows({{"findICUsagesFromTypeAnnotationInOtherFiles", 25, 39}, {"findICUsagesFromInstantiationInOtherFiles", 25, 84}},
                 usages("findUsages/inlineComponents/inlineComponents.zel", {{4, 15, 3, "InlineComponentProvider.zel"}, {5, 36, 3, "InlineComponentProvider.zel"}, {7, 5, 3, "InlineComponentProvider.zel"}, {17, 13, 3, "InlineComponentProvider.zel"}, {25, 38, 3}, {25, 84, 3}}));
    addUsageRows({{"findICUsagesFromDefinitionInOtherFiles", 4, 16}, {"findICUsagesFromInstantiationInOtherFiles2", 17, 14}},
                 usages("findUsages/inlineComponents/InlineComponentProvider.zel", {{4, 15, 3}, {5, 36, 3}, {7, 5, 3}, {17, 13, 3}, {25, 38, 3, "inlineComponents.zel"}, {25, 84, 3, "inlineComponents.zel"}}));
    // clang-format on
}

// Takes the single item at the row's position, collects its usages and compares them with the
// expected ones as a whole, so an additional usage fails just as a missing one does.
void zells_utils_tests::findUsages()
{
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(UsageData, data);

    const VList<VString> &usagesInFilename = data.expectedUsages.usagesInFilename();
    const VList<VZelLSUtils::Location> &usagesInFile = data.expectedUsages.usagesInFile();
    // Tests the table and not the helper: the comparison below depends on order, so unsorted
    // expected lists would fail there with a misleading message.
    VVERIFY(std::is_sorted(usagesInFilename.begin(), usagesInFilename.end()));
    VVERIFY(std::is_sorted(usagesInFile.begin(), usagesInFile.end()));

    const auto locations = itemsAt(data.fileName, line, character);
    if (locations.size() > 1) {
        for (const auto &location : locations)
            vDebug() << location.domItem.toString();
    }
    VCOMPARE(locations.size(), 1);

    const VZelLSUtils::Usages usages = VZelLSUtils::findUsagesOf(locations.first().domItem);
    // Both lists are printed before the final comparison, which by itself would not say which
    // usage differs.
    if (!(usages == data.expectedUsages)) {
        vDebug() << "Got:\n";
        debugUsages(usages);
        vDebug() << "But expected: \n";
        debugUsages(data.expectedUsages);
    }
    VCOMPARE(usages, data.expectedUsages);
}

namespace {

using VZelLSUtils::Edit;
using VZelLSUtils::FileRename;
using VZelLSUtils::RenameUsages;

// One edit of the document `file` whose text is `code`: line:character+length,
// 1-based, with the replacement text.
struct EditAt
{
    int line;
    int character;
    int length;
    VString replacement;
};

// The code must be the current text of the file, because the ranges are computed from it. The
// edits keep the order in which they are written, so callers list them sorted.
VList<Edit> editsIn(const VString &file, const VString &code, const VList<EditAt> &edits)
{
    VList<Edit> result;
    for (const EditAt &edit : edits)
        result.append(
            Edit::from(file, code, edit.line, edit.character, edit.length, edit.replacement));
    return result;
}

// Prints the edits with their replacement text and then the file renames. renameUsages() calls it
// for both sides when they differ.
void debugEdits(const RenameUsages &renames)
{
    for (const Edit &edit : renames.renameInFile()) {
        vDebug() << edit.replacement << edit.location.filename() << "("
                 << edit.location.sourceLocation().startLine << ", "
                 << edit.location.sourceLocation().startColumn << "), "
                 << edit.location.sourceLocation().offset << "+"
                 << edit.location.sourceLocation().length;
    }
    vDebug() << "with renames in filenames:";
    for (const FileRename &rename : renames.renameInFilename())
        vDebug() << rename.oldFilename << "->" << rename.newFilename;
}

} // namespace

// A row is either a rename with its expected edits or a refusal with its expected error. The lists
// are built once at the top, because a rename must give the same edits from whichever name of the
// item it starts.
void zells_utils_tests::renameUsages_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("newName");
    VTest::addColumn<RenameUsages>("expectedRenames");
    VTest::addColumn<VString>("expectedError");

    const VString jsUsages = testFile("JSUsages.zel");
    // Read once for the whole table. The same text serves every edit in this document, so the
    // positions below have to be kept in step with the fixture.
    const VString jsUsagesCode = readFileContent(jsUsages);
    const VString otherFile = testFile("JSUsagesFromAnotherFile.zel");
    const VString otherFileCode = readFileContent(otherFile);
    const RenameUsages none;
    const VString noError;

    const VString method = u"newNameNewMe"_s;
    const RenameUsages methodRenames(editsIn(jsUsages, jsUsagesCode,
                                             {{72, 14, 9, method},
                                              {74, 24, 9, method},
                                              {74, 34, 9, method},
                                              {74, 51, 9, method},
                                              {74, 68, 9, method},
                                              {76, 20, 9, method},
                                              {79, 34, 9, method},
                                              {84, 27, 9, method}}),
                                     {});
    const VString sum = u"sumsumsum123"_s;
    const RenameUsages sumRenames(
        editsIn(jsUsages, jsUsagesCode, {{8, 13, 3, sum}, {10, 13, 3, sum}, {10, 19, 3, sum}}), {});
    const VString signal = u"finalSignal"_s;
    const RenameUsages signalRenames(editsIn(jsUsages, jsUsagesCode,
                                             {{88, 12, 11, signal},
                                              {91, 9, 11, signal},
                                              {93, 13, 11, signal},
                                              {97, 17, 11, signal},
                                              {101, 9, 11, signal},
                                              {119, 5, 13, u"onFinalSignal"_s}}),
                                     {});
    const VString property = u"freshPropertyName"_s;
    // Three forms of one name are replaced: the property with 13 characters, its change signal
    // with 20 and the handler with 22. The new texts are built the same way from the new name. The
    // edit in the other document is appended after those in this one, as the sorted order
    // requires.
    const RenameUsages propertyRenames(
        editsIn(jsUsages, jsUsagesCode,
                {{17, 18, 13, property},
                 {24, 13, 13, property},
                 {24, 29, 13, property},
                 {65, 60, 13, property},
                 {151, 9, 20, u"freshPropertyNameChanged"_s},
                 {153, 5, 22, u"onFreshPropertyNameChanged"_s}}) +
            editsIn(otherFile, otherFileCode, {{12, 16, 13, property}}),
        {});
    const VString id = u"freshNewIdForMyNested"_s;
    // The definition at 62:13 is edited together with the uses, as the document would otherwise
    // refer to an id that no longer exists.
    const RenameUsages idRenames(editsIn(jsUsages, jsUsagesCode,
                                         {{62, 13, 8, id},
                                          {65, 17, 8, id},
                                          {66, 17, 8, id},
                                          {67, 17, 8, id},
                                          {68, 17, 8, id},
                                          {69, 17, 8, id}}),
                                 {});

    const VString invalidIdentifier = u"Invalid EcmaScript identifier!"_s;
    const VString invalidChangedHandler =
        u"Invalid name for a property changed handler identifier"_s;
    const VString invalidSignalHandler = u"Invalid name for a signal handler identifier"_s;

    // clang-format off
    VTest::newRow("renameMethod") << jsUsages << 72 << 19 << method << methodRenames << noError;
    VTest::newRow("renameJSIdentifier") << jsUsages << 10 << 19 << sum << sumRenames << noError;
    VTest::newRow("renameZelSignal") << jsUsages << 93 << 19 << signal << signalRenames << noError;
    // Starts at the handler and passes a handler name, yet expects the same edits as the row
    // before. The helper has to turn "onFinalSignal" back into the signal name before it builds
    // the edits.
    VTest::newRow("renameZelSignalHandler") << jsUsages << 119 << 10 << u"onFinalSignal"_s << signalRenames << noError;
    VTest::newRow("renameZelProperty") << jsUsages << 17 << 20 << property << propertyRenames << noError;
    // The new name is given with its "Changed" ending, which has to be removed to get the
    // property's name. The next row does the same with "on" in front as well.
    VTest::newRow("renameZelPropertyChanged") << jsUsages << 151 << 18 << u"freshPropertyNameChanged"_s << propertyRenames << noError;
    VTest::newRow("renameZelPropertyChangedHandler") << jsUsages << 153 << 22 << u"onFreshPropertyNameChanged"_s << propertyRenames << noError;
    VTest::newRow("renameZelObjectId") << jsUsages << 65 << 21 << id << idRenames << noError;
    // An item defined in C++ cannot be renamed by editing documents, so a refusal is expected even
    // though the new name is well formed. The text is only a part of the message.
    VTest::newRow("renameCPPDefinedItem") << jsUsages << 144 << 13 << u"onHelloWorld"_s << none << u"defined in non-ZEL files."_s;
    // The position is on the keyword in front of the name, which is not an item that has a name to
    // replace.
    VTest::newRow("renameFunctionKeyword") << jsUsages << 8 << 10 << u"HelloWorld"_s << none << u"Requested item cannot be renamed"_s;
    // The rows from here on are about the new name alone: characters that do not belong in an
    // identifier, no characters at all, and a reserved word.
    VTest::newRow("invalidCharactersInIdentifier") << jsUsages << 12 << 22 << u"\""_s << none << invalidIdentifier;
    VTest::newRow("invalidCharactersInIdentifier2") << jsUsages << 12 << 22 << u"hello world"_s << none << invalidIdentifier;
    VTest::newRow("invalidCharactersInIdentifier3") << jsUsages << 12 << 22 << u"sum.sum.sum"_s << none << invalidIdentifier;
    VTest::newRow("emptyIdentifier") << jsUsages << 12 << 22 << VString() << none << invalidIdentifier;
    VTest::newRow("usingKeywordAsIdentifier") << jsUsages << 12 << 22 << u"function"_s << none << invalidIdentifier;
    // The handler of a property change needs both parts, "on" in front and "Changed" at the end.
    // These rows leave out both, then one, then the other, and finally misspell the ending with a
    // letter outside ASCII.
    VTest::newRow("changedSignalHandlerMissingOnChanged") << jsUsages << 134 << 9 << u"___"_s << none << invalidChangedHandler;
    VTest::newRow("changedSignalHandlerMissingChanged") << jsUsages << 134 << 9 << u"on___"_s << none << invalidChangedHandler;
    VTest::newRow("changedSignalHandlerMissingOn") << jsUsages << 134 << 9 << u"___Changed"_s << none << invalidChangedHandler;
    VTest::newRow("changedSignalHandlerTypoInChanged") << jsUsages << 134 << 9 << u"on___Ch\u00e4nged"_s << none << invalidChangedHandler;
    VTest::newRow("signalHandlerMissingOn") << jsUsages << 119 << 10 << u"helloSuperSignal"_s << none << invalidSignalHandler;
    // The "on" is there, but the letter after it must be upper case, or the name would not be
    // recognised as a handler.
    VTest::newRow("signalHandlerMissingCapitalization") << jsUsages << 119 << 10 << u"onhelloSuperSignal"_s << none << invalidSignalHandler;
    VTest::newRow("JSIdentifierStartsWithNumber") << jsUsages << 67 << 13 << u"123"_s << none << invalidIdentifier;
    // clang-format on

    const VString main = testFile("renaming/main.zel");
    const VString mainCode = readFileContent(main);
    const VString fresh = u"FreshNewComponentName"_s;
    const VString another = u"AnotherOneThankYou"_s;
    // The type's name comes from its file, so renaming it means one edit at 4:5 and a rename of
    // the file in the same folder.
    VTest::newRow("renameZelFile")
        << main << 4 << 9 << fresh
        << RenameUsages(editsIn(main, mainCode, {{4, 5, 8, fresh}}),
                        {FileRename{testFile("renaming/RenameMe.zel"),
                                    testFile("renaming/FreshNewComponentName.zel")}})
        << noError;
    // The file has a double extension. Only the part in front of ".ui.zel" is the type's name, and
    // the rest must be kept in the new file name.
    VTest::newRow("renameUiZelFile")
        << main << 5 << 9 << another
        << RenameUsages(editsIn(main, mainCode, {{5, 5, 9, another}}),
                        {FileRename{testFile("renaming/RenameMe2.ui.zel"),
                                    testFile("renaming/AnotherOneThankYou.ui.zel")}})
        << noError;
    // Here the type gets its name from a zeldir entry and not from its file, so the use in the
    // document is edited and no file is renamed.
    VTest::newRow("renameZelFileRenamedByZeldir")
        << main << 6 << 8 << another
        << RenameUsages(editsIn(main, mainCode, {{6, 5, 10, another}}), {}) << noError;
}

// Checks the new name first and collects edits only when it is accepted. A refusal ends the row,
// whether expected or not, because there are no edits to compare.
void zells_utils_tests::renameUsages()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, newName);
    VFETCH(RenameUsages, expectedRenames);
    VFETCH(VString, expectedError);

    const VList<Edit> &renameInFile = expectedRenames.renameInFile();
    const VList<FileRename> &renameInFilename = expectedRenames.renameInFilename();
    // Guards the table: the result is compared in order, so expected lists out of order would look
    // like a fault in the rename.
    VVERIFY(std::is_sorted(renameInFile.constBegin(), renameInFile.constEnd()));
    VVERIFY(std::is_sorted(renameInFilename.begin(), renameInFilename.end()));

    const auto locations = itemsAt(filePath, line, character);
    if (locations.size() > 1) {
        for (const auto &location : locations)
            vDebug() << location.domItem.toString();
    }
    VCOMPARE(locations.size(), 1);

    const DomItem item = locations.first().domItem;
    const auto errors = VZelLSUtils::checkNameForRename(item, newName, std::nullopt);
    if (errors) {
        // Explains the two ways a refusal can be wrong, an error where none was expected or
        // another error than the expected one, before the checks below fail on them.
        if (expectedError.isEmpty())
            vDebug() << "Expected no error but got" << errors->message;
        if (!errors->message.contains(expectedError))
            vDebug() << "Cannot find" << expectedError << "in" << errors->message;
        // Needed next to the check of the text: a row that expects success has no error text, and
        // asking whether the message contains nothing would not reveal the unexpected refusal.
        VVERIFY(!expectedError.isEmpty());
        // Looks for the expected text inside the message, so the table can hold the significant
        // part and leave out the wording around it.
        VVERIFY(errors->message.contains(expectedError));
        return;
    }
    // A refusal the row expects must come: an empty rename list alone would
    // let a lost refusal pass whenever the rename finds nothing.
    VVERIFY2(expectedError.isEmpty(),
             ("Expected the error \"" + expectedError + "\" but got none").toUtf8().constData());

    const RenameUsages edits = VZelLSUtils::renameUsagesOf(item, newName, std::nullopt);
    // Compares edits and file renames together. A right set of edits with a missing file rename is
    // a failure too, and the printed lists show which of the two differs.
    if (!(edits == expectedRenames)) {
        vDebug() << "Got:\n";
        debugEdits(edits);
        vDebug() << "But expected: \n";
        debugEdits(expectedRenames);
    }
    VVERIFY(edits == expectedRenames);
}
