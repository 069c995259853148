#include "zells_utils_tests.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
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
    : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data")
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
    VTest::newRow("onCProperty2") << file1 << 28 << 37 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onCProperty3") << file1 << 28 << 35 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onCBinding") << file1 << 46 << 8 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onDefaultBinding") << file1 << 16 << 5 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("onDefaultBindingId") << file1 << 16 << 28 << 0 << 1 << file1 << 16 << 20;
    VTest::newRow("findIntProperty") << file1 << 9 << 18 << 0 << 1 << file1 << -1 << 5;
    VTest::newRow("colorBinding") << file1 << 39 << 8 << 0 << 1 << file1 << -1 << 5;
    VTest::newRow("onWhitespaceBeforeC") << file1 << 16 << 1 << 0 << 1 << none << -1 << -1;
    VTest::newRow("onWhitespaceAfterC") << file1 << 17 << 23 << 0 << 1 << none << -1 << -1;
    VTest::newRow("onWhitespaceBetweenCAndD") << file1 << 17 << 24 << 0 << 1 << none << -1 << -1;
    VTest::newRow("ic") << file1 << 15 << 15 << 0 << 1 << file1 << 15 << 15;
    VTest::newRow("icBase") << file1 << 15 << 20 << 0 << 1 << u"TODO: file location for C++ defined types?"_s << -1 << -1;
    VTest::newRow("ic3") << file1 << 15 << 33 << 0 << 1 << file1 << -1 << 18;
    VTest::newRow("function-keyword") << file1 << 33 << 5 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("function-parameter-builtin") << file1 << 33 << 20 << 0 << 1 << file1 << -1 << -1;
    VTest::newRow("function-parameter-item") << file1 << 33 << 36 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("function-return") << file1 << 33 << 41 << 0 << 1 << file1 << 7 << 5;
    VTest::newRow("void-function") << file1 << 36 << 17 << 0 << 1 << none << -1 << -1;
    VTest::newRow("rectangle-property") << file1 << 44 << 31 << 0 << 1 << u"TODO: c++ type location"_s << -1 << -1;
    VTest::newRow("functionParameterICUsage") << file1 << 34 << 16 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage") << file1 << 47 << 21 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage2") << file1 << 49 << 11 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsage3") << file1 << 52 << 17 << 0 << 1 << file1 << 7 << 15;
    VTest::newRow("ICBindingUsageFromLambda") << file1 << 58 << 23 << 0 << 1 << file1 << 7 << 15;
    // clang-format on
}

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
    if (expectedFilePath.isEmpty()) {
        VVERIFY(!base);
        return;
    }

    VEXPECT_FAIL("findIntProperty", "Builtins not supported yet", Abort);
    VEXPECT_FAIL("function-parameter-builtin", "Base types defined in C++ are not supported yet",
                 Abort);
    VEXPECT_FAIL("colorBinding", "Types from C++ bases not supported yet", Abort);
    VEXPECT_FAIL("rectangle-property", "Types from C++ bases not supported yet", Abort);
    VEXPECT_FAIL("icBase", "Base types defined in C++ are not supported yet", Abort);
    VVERIFY(base);

    std::optional<DomItem> fileObject;
    const DomItem found = item.goToFile(base->filename());
    if (found.internalKind() == DomType::ZelFile)
        fileObject = found;
    else
        vDebug() << "Could not find the file" << base->filename() << "in the Dom.";
    VVERIFY(fileObject);

    VCOMPARE(base->filename(), expectedFilePath);
    VCOMPARE(fileObject->canonicalFilePath(), expectedFilePath);
    VCOMPARE(base->sourceLocation().startLine, vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(base->sourceLocation().startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
}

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
    VTest::newRow("parameterA") << jsDefinitions << 10 << 16 << jsDefinitions << -1 << 16 << vuint64(1) << noDirs;
    VTest::newRow("parameterAUsage") << jsDefinitions << 10 << 39 << jsDefinitions << -1 << 16 << vuint64(1) << noDirs;
    VTest::newRow("parameterB") << jsDefinitions << 10 << 34 << jsDefinitions << -1 << 34 << vuint64(1) << noDirs;
    VTest::newRow("parameterBUsage") << jsDefinitions << 10 << 43 << jsDefinitions << -1 << 34 << vuint64(1) << noDirs;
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
    VTest::newRow("propertyFromDifferentFile") << jsDefinitions << 72 << 20 << baseType << 24 << 18 << vuint64(13) << noDirs;
    VTest::newRow("id") << jsDefinitions << 15 << 17 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("onId") << jsDefinitions << 7 << 11 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("parentId") << jsDefinitions << 37 << 44 << jsDefinitions << 7 << 9 << vuint64(6) << noDirs;
    VTest::newRow("currentId") << jsDefinitions << 37 << 30 << jsDefinitions << 32 << 13 << vuint64(6) << noDirs;
    VTest::newRow("inlineComponentId") << jsDefinitions << 63 << 22 << jsDefinitions << 55 << 13 << vuint64(6) << noDirs;
    VTest::newRow("recursiveFunction") << jsDefinitions << 86 << 29 << jsDefinitions << 85 << 14 << vuint64(3) << noDirs;
    VTest::newRow("recursiveFunction2") << jsDefinitions << 86 << 42 << jsDefinitions << 85 << 14 << vuint64(3) << noDirs;
    VTest::newRow("functionFromFunction") << jsDefinitions << 14 << 9 << jsDefinitions << 10 << 14 << vuint64(1) << noDirs;
    VTest::newRow("qualifiedFunctionName") << jsDefinitions << 69 << 15 << jsDefinitions << 10 << 14 << vuint64(1) << noDirs;
    VTest::newRow("functionInParent") << jsDefinitions << 49 << 20 << jsDefinitions << 12 << 14 << vuint64(1) << noDirs;
    VTest::newRow("functionFromDifferentFile") << jsDefinitions << 72 << 47 << baseType << 25 << 14 << vuint64(13) << noDirs;
    VTest::newRow("componentFromFile") << jsDefinitions << 68 << 28 << baseType << 6 << 1 << vuint64(4) << noDirs;
    VTest::newRow("inlineComponentFromDifferentFile") << jsDefinitions << 75 << 27 << baseType << 9 << 38 << vuint64(4) << noDirs;
    VTest::newRow("lambdaParameter") << jsDefinitions << 79 << 17 << jsDefinitions << 77 << 33 << vuint64(1) << noDirs;
    VTest::newRow("callFromLambda") << jsDefinitions << 78 << 13 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("callFromLambda2") << jsDefinitions << 81 << 32 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("lambdaRecursion") << jsDefinitions << 80 << 29 << jsDefinitions << 77 << 24 << vuint64(8) << noDirs;
    VTest::newRow("arrowParameter") << jsDefinitions << 82 << 29 << jsDefinitions << -1 << 23 << vuint64(1) << noDirs;
    VTest::newRow("callFromArrow") << jsDefinitions << 82 << 55 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("callFromArrow2") << jsDefinitions << 83 << 33 << jsDefinitions << 76 << 14 << vuint64(11) << noDirs;
    VTest::newRow("arrowRecursion") << jsDefinitions << 82 << 38 << jsDefinitions << -1 << 13 << vuint64(6) << noDirs;
    VTest::newRow("component") << components << 7 << 11 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("attachedType") << components << 9 << 42 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("enumValue") << components << 10 << 40 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("enumName") << components << 11 << 33 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedComponent") << qualified << 7 << 11 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedAttachedType") << qualified << 9 << 50 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedEnumValue") << qualified << 10 << 45 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedEnumName") << qualified << 11 << 38 << window << 7 << 1 << vuint64(17) << noDirs;
    VTest::newRow("qualifiedModuleName") << qualified << 9 << 42 << qualified << 5 << 52 << vuint64(4) << noDirs;
    VTest::newRow("nestedFromOwnModule") << ownModuleMain << 4 << 5 << myComponent << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/mymodule-build")};
    VTest::newRow("nestedFromOwnModuleWithoutZeldirPrefer") << ownModuleMain << 4 << 5 << myComponent << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/mymodule-build-without-zeldir-prefer")};
    VTest::newRow("componentFromOtherModule") << testAppMain << 5 << 8 << myItem << 3 << 1 << vuint64(4) << VStringList{testFile("findDefinition/TestAppWithBuildFolder/build"), testFile("findDefinition/TestAppWithBuildFolder/build/somesubfolder/anothersubfolder")};
    // clang-format on
}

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

    // Known faults of the analysis, each named so that the skip says why.
    const VString tag = VString::fromUtf8(VTest::currentDataTag());
    if (tag == u"lambdaRecursion"_s)
        VSKIP("The name of a named function expression is not declared in its own scope yet");
    if (tag == u"propertyFromDifferentFile"_s || tag == u"functionFromDifferentFile"_s)
        VSKIP("A member of a document built lazily on first use is not found on that use yet");
    if (tag == u"inlineComponentProperty"_s)
        VSKIP("A property of an inline component is not found from its own functions yet");

    const DomItem file =
        createEnvironmentAndLoadFile(filePath, extraBuildDirs).first.field(u"currentItem"_s);
    const auto locations = VZelLSUtils::itemsFromTextLocation(file, line - 1, character - 1);
    VCOMPARE(locations.size(), 1);

    const auto definition = VZelLSUtils::findDefinitionOf(locations.first().domItem);
    if (expectedFilePath.isEmpty()) {
        VVERIFY(!definition);
        return;
    }
    VVERIFY(definition);
    // A file name shorter than the expected path fails: last() would read
    // before the start.
    const VString &fileName = definition->filename();
    VCOMPARE(fileName.size() >= expectedFilePath.size()
                 ? VString(VStringView(fileName).last(expectedFilePath.size()))
                 : fileName,
             expectedFilePath);
    VCOMPARE(definition->sourceLocation().startLine,
             vuint32(expectedLine == -1 ? line : expectedLine));
    VCOMPARE(definition->sourceLocation().startColumn,
             vuint32(expectedCharacter == -1 ? character : expectedCharacter));
    VCOMPARE(definition->sourceLocation().length, vuint32(expectedLength));
}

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
    VTest::newRow("inline-ic2") << type << 27 << 46 << VSet<VString>{inNested} << VSet<VString>{inBase, inInline, inType};
    VTest::newRow("inline-ic2-from-id") << type << 28 << 23 << VSet<VString>{inNested} << VSet<VString>{inBase, inInline, inType};
    // clang-format on
}

void zells_utils_tests::findBaseObject()
{
    const char *const reason = "The Dom cannot resolve inline components from the basetype yet.";
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VSet<VString>, expectedPropertyName);
    VFETCH(VSet<VString>, unExpectedPropertyName);

    const auto locations = itemsAt(filePath, line, character);
    if (locations.size() > 1) {
        for (const auto &location : locations)
            vDebug() << location.domItem.toString();
    }
    VCOMPARE(locations.size(), 1);

    const DomItem item = locations.first().domItem;
    const auto typeLocation = VZelLSUtils::findTypeDefinitionOf(item);
    VEXPECT_FAIL("inline-ic", reason, Abort);
    VEXPECT_FAIL("inline-ic2", reason, Abort);
    VVERIFY(typeLocation);

    const DomItem type = VZelLSUtils::sourceLocationToDomItem(
        item.goToFile(typeLocation->filename()), typeLocation->sourceLocation());
    const DomItem base = VZelLSUtils::baseObject(type);
    if (!base)
        vDebug() << "Could not find the base of type " << type << " from item:\n"
                 << item.toString();
    VEXPECT_FAIL("inline-ic-from-id", reason, Abort);
    VEXPECT_FAIL("inline-ic2-from-id", reason, Abort);
    VVERIFY(base);

    const VSet<VString> declared = base.field(u"propertyDefs"_s).keys();
    expectedPropertyName.subtract(declared);
    const VString missing =
        u"Incorrect baseType found: it is missing following marker properties: "_s +
        printSet(expectedPropertyName);
    VVERIFY2(expectedPropertyName.empty(), missing.toLatin1().constData());

    unExpectedPropertyName.intersect(declared);
    const VString unexpected =
        u"Incorrect baseType found: it has an unexpected marker properties: "_s +
        printSet(unExpectedPropertyName);
    VVERIFY2(unExpectedPropertyName.empty(), unexpected.toLatin1().constData());
}
