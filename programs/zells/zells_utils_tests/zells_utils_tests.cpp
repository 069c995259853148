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

VString readFileContent(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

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

std::pair<zells_utils_tests::DomItem, zells_utils_tests::DomItem>
zells_utils_tests::createEnvironmentAndLoadFile(const VString &filePath,
                                                const VStringList &extraImportPaths)
{
    using namespace VZelJS::Dom;
    // Keyed by the import paths too: a row asking for build folders of its
    // own must not get an environment another row made without them.
    const VString folder = VDir::cleanPath(filePath + u"/.."_s);
    const VString cacheKey = folder + u'\n' + extraImportPaths.join(u'\n');

    std::shared_ptr<DomEnvironment> environment = m_environments.value(cacheKey);
    if (!environment) {
        VStringList importPaths{dataDirectory(), VLibraryInfo::path(VLibraryInfo::LibraryPath(7)),
                                dataDirectory() + u"/sophisticatedBuildFolder"_s};
        importPaths.append(extraImportPaths);
        environment = DomEnvironment::create(
            importPaths, DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
            DomCreationOption::WithSemantics);
        m_environments.insert(cacheKey, environment);
    }

    const DomItem environmentItem(environment);
    DomItem record = environmentItem.field(u"zelFileWithPath"_s).key(filePath);
    if (record)
        return {record, environmentItem};

    // A document the environment has not seen yet (the first of its folder,
    // or another one the loaded documents did not pull in) is loaded now.
    environment->loadFile(
        FileToLoad::fromFileSystem(environment, filePath),
        [&record](const Path &, const DomItem &, const DomItem &newItem) { record = newItem; });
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
    if (offset < code.size())
        VCOMPARE(code[offset], expectedChar);

    const auto [computedRow, computedColumn] =
        VZelLSUtils::textRowAndColumnFrom(code, expectedOffset);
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
    VTest::newRow("starts-with-unicode-digit") << u"\\u0038helloWorld"_s << false;
    VTest::newRow("keyword") << u"return"_s << false;
    VTest::newRow("not-keyword") << u"returny"_s << true;
}

void zells_utils_tests::isValidEcmaScriptIdentifier()
{
    VFETCH(VString, identifier);
    VFETCH(bool, isValid);
    VCOMPARE(VZelLSUtils::isValidEcmaScriptIdentifier(identifier), isValid);
}

void zells_utils_tests::cmakeBuildCommand()
{
    const std::pair<VString, VStringList> expected{
        u"cmake"_s,
        VStringList{u"--build"_s, u"helloWorldPath"_s, u"-t"_s, u"all_zeltyperegistrations"_s}};
    VCOMPARE(VZelLSUtils::cmakeBuildCommand(u"helloWorldPath"_s), expected);
}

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
    VTest::newRow("closingBraceOfC") << file1 << 16 << 19 << 0 << 1 << DomType::ZelObject << -1 << 5;
    VTest::newRow("beforeClosingBraceOfC") << file1 << 16 << 18 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 12;
    VTest::newRow("firstBetweenCandD") << file1 << 16 << 20 << 1 << 2 << DomType::ZelObject << -1 << 5;
    VTest::newRow("secondBetweenCandD") << file1 << 16 << 20 << 0 << 2 << DomType::ScriptIdentifierExpression << -1 << -1;
    VTest::newRow("afterD") << file1 << 16 << 21 << 0 << 1 << DomType::ScriptIdentifierExpression << -1 << 20;
    VTest::newRow("onWhitespaceBeforeC") << file1 << 16 << 1 << 0 << 1 << DomType::Map << 9 << 5;
    VTest::newRow("onWhitespaceAfterC") << file1 << 17 << 8 << 0 << 1 << DomType::ZelObject << -1 << 5;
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
    VTest::newRow("pre-comment") << file1 << 62 << 15 << 0 << 1 << DomType::Comment << -1 << 5;
    VTest::newRow("post-comment") << file1 << 64 << 15 << 0 << 1 << DomType::Comment << -1 << 5;
    // clang-format on
}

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

    VVERIFY(resultIndex < locations.size());
    VCOMPARE(locations.size(), expectedItemsCount);

    const DomItem itemToTest = locations[resultIndex].domItem;
    if (itemToTest.internalKind() != expectedType) {
        vDebug() << VZelJS::Dom::domTypeToString(itemToTest.internalKind())
                 << " has not the expected kind " << VZelJS::Dom::domTypeToString(expectedType)
                 << " for item " << itemToTest.toString();
    }
    VCOMPARE(itemToTest.internalKind(), expectedType);

    const auto locationToTest = locations[resultIndex].fileLocation;
    VVERIFY(locationToTest);
    VCOMPARE(locationToTest->info().fullRegion.startLine,
             vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(locationToTest->info().fullRegion.startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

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

void zells_utils_tests::findLocationOfItem()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(int, expectedLine);
    VFETCH(int, expectedCharacter);

    const auto locations = itemsAt(filePath, line, character);
    VCOMPARE(locations.size(), 1);

    const auto t = VZelJS::Dom::FileLocations::treeOf(locations.first().domItem);
    VVERIFY(t);
    VCOMPARE(t->info().fullRegion.startLine, vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(t->info().fullRegion.startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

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
    const VStringList expectedPaths{dataDirectory(),
                                    VLibraryInfo::path(VLibraryInfo::LibraryPath(7)),
                                    dataDirectory() + u"/sophisticatedBuildFolder"_s};
    VCOMPARE(VStringList(environment->loadPaths()), expectedPaths);

    // The same document and another one of its folder come from the same
    // environment; the record is the one already there.
    const auto [againRecord, againEnvironment] = createEnvironmentAndLoadFile(first, {});
    VCOMPARE(againEnvironment.ownerAs<DomEnvironment>(), environment);
    VCOMPARE(againRecord.field(u"currentItem"_s).ownerAs<ZelFile>(),
             firstRecord.field(u"currentItem"_s).ownerAs<ZelFile>());
    const auto [secondRecord, secondEnvironment] = createEnvironmentAndLoadFile(second, {});
    VCOMPARE(secondEnvironment.ownerAs<DomEnvironment>(), environment);
    VVERIFY(secondRecord.field(u"currentItem"_s));

    // A document no load has pulled in yet (a lower-case name is no type of
    // the folder) is loaded into the folder's environment when asked for.
    const VString unlisted = testFile("cache/lowercase.zel");
    VVERIFY(!firstEnvironment.field(u"zelFileWithPath"_s).key(unlisted));
    const auto [unlistedRecord, unlistedEnvironment] = createEnvironmentAndLoadFile(unlisted, {});
    VCOMPARE(unlistedEnvironment.ownerAs<DomEnvironment>(), environment);
    VVERIFY(unlistedRecord.field(u"currentItem"_s));

    // A subfolder is a folder of its own.
    const auto [nestedRecord, nestedEnvironment] = createEnvironmentAndLoadFile(nested, {});
    VVERIFY(nestedRecord.field(u"currentItem"_s));
    VCOMPARE_NE(nestedEnvironment.ownerAs<DomEnvironment>(), environment);

    // Extra import paths give an environment of their own, with the paths
    // after the three fixed ones.
    const VString extra = testFile("cache/nested");
    const auto [extraRecord, extraEnvironment] = createEnvironmentAndLoadFile(first, {extra});
    VVERIFY(extraRecord.field(u"currentItem"_s));
    const auto withExtra = extraEnvironment.ownerAs<DomEnvironment>();
    VCOMPARE_NE(withExtra, environment);
    VCOMPARE(VStringList(withExtra->loadPaths()), expectedPaths + VStringList{extra});

    // A document that does not exist gives a record without a document.
    const auto [missingRecord, missingEnvironment] =
        createEnvironmentAndLoadFile(testFile("cache/Missing.zel"), {});
    VVERIFY(!missingRecord.field(u"currentItem"_s));
}

void zells_utils_tests::fixtureHelpers()
{
    VVERIFY(readFileContent(testFile("cache/Missing.zel")).isNull());
    VCOMPARE(readFileContent(testFile("cache/nested/Third.zel")),
             u"import VyrZel\n\nVyrObject {}\n"_s);

    VCOMPARE(printSet({}), VString());
    VCOMPARE(printSet({u"width"_s}), u"width"_s);
    const VString two = printSet({u"width"_s, u"height"_s});
    VVERIFY2(two == u"width, height"_s || two == u"height, width"_s, two.toUtf8().constData());
}
