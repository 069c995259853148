// Module versions read from text and written back, and the builders of the
// canonical paths of module indexes, module scopes, type lookups and the root
// object of a document, with the diagnostics of malformed URIs and versions.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomtesthelpers.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

// Table-driven tests for versions and path builders. A slot ending in _data fills a table, and the
// slot of the same name without the ending runs over its rows, fetching the columns by name, so
// column names and types must agree in both. No state is kept between rows: a test that looks at
// messages makes its own collector. Builders are checked mainly by the text of their paths,
// together with component counts and kinds where the text alone would say less.
class TestZelDomPaths : public VObject
{
    V_OBJECT(TestZelDomPaths, VObject)

private:
    void versionFromString_data();
    void versionFromString();
    void versionStringValue_data();
    void versionStringValue();
    void moduleIndexPath_data();
    void moduleIndexPath();
    void moduleScopePath_data();
    void moduleScopePath();
    void moduleScopePathFromText_data();
    void moduleScopePathFromText();
    void fixedShapes();
    void lookupTypePathsInTurn_data();
    void lookupTypePathsInTurn();

    V_META_BEGIN
    V_SLOT(versionFromString_data)
    V_SLOT(versionFromString)
    V_SLOT(versionStringValue_data)
    V_SLOT(versionStringValue)
    V_SLOT(moduleIndexPath_data)
    V_SLOT(moduleIndexPath)
    V_SLOT(moduleScopePath_data)
    V_SLOT(moduleScopePath)
    V_SLOT(moduleScopePathFromText_data)
    V_SLOT(moduleScopePathFromText)
    V_SLOT(fixedShapes)
    V_SLOT(lookupTypePathsInTurn_data)
    V_SLOT(lookupTypePathsInTurn)
    V_META_END
};

// In the expected numbers -2 for both parts means the latest version and -1 means a part that
// could not be read. The two parts are read separately where the text has one dot, so ".5" loses
// the major version but keeps minor 5.
void TestZelDomPaths::versionFromString_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("majorVersion");
    VTest::addColumn<int>("minorVersion");
    VTest::addColumn<bool>("isLatest");
    VTest::addColumn<bool>("isValid");

    // Empty text is the one row that counts as latest, yet it is not valid: the two predicates
    // answer different questions.
    VTest::newRow("empty") << u""_s << -2 << -2 << true << false;
    VTest::newRow("2.15") << u"2.15"_s << 2 << 15 << false << true;
    VTest::newRow("0.0") << u"0.0"_s << 0 << 0 << false << true;
    VTest::newRow("2") << u"2"_s << 2 << -1 << false << false;
    VTest::newRow("2.") << u"2."_s << 2 << -1 << false << false;
    VTest::newRow(".5") << u".5"_s << -1 << 5 << false << false;
    VTest::newRow(".") << u"."_s << -1 << -1 << false << false;
    VTest::newRow("letters") << u"ab"_s << -1 << -1 << false << false;
    // A second dot discards everything: the result is -1 and -1, not 1 and 2 with the rest
    // ignored.
    VTest::newRow("two dots") << u"1.2.3"_s << -1 << -1 << false << false;
    // The blank spoils both parts, although the "2" after the dot would be readable by itself.
    VTest::newRow("blank") << u" 1.2"_s << -1 << -1 << false << false;
    // Overflow costs just the part that overflows: the major version becomes -1 while minor 1
    // survives.
    VTest::newRow("major too large") << u"99999999999.1"_s << -1 << 1 << false << false;
    // 2147483648 is one more than a 32-bit signed int can hold; the row after it has the largest
    // value that still fits.
    VTest::newRow("minor too large") << u"2.2147483648"_s << 2 << -1 << false << false;
    VTest::newRow("largest") << u"2147483647.0"_s << 2147483647 << 0 << false << true;
}

void TestZelDomPaths::versionFromString()
{
    VFETCH(VString, text);
    VFETCH(int, majorVersion);
    VFETCH(int, minorVersion);
    VFETCH(bool, isLatest);
    VFETCH(bool, isValid);
    const Version v = Version::fromString(text);
    VCOMPARE(v.majorVersion, majorVersion);
    VCOMPARE(v.minorVersion, minorVersion);
    VCOMPARE(v.isLatest(), isLatest);
    VCOMPARE(v.isValid(), isValid);
}

// The way back from numbers to text. Each text here also stands in the table of versionFromString
// with the same pair of numbers, so the two tables together show that these versions survive
// writing and reading.
void TestZelDomPaths::versionStringValue_data()
{
    VTest::addColumn<int>("majorVersion");
    VTest::addColumn<int>("minorVersion");
    VTest::addColumn<VString>("text");

    VTest::newRow("latest") << -2 << -2 << u""_s;
    // With just the major version known the dot is dropped, but an unreadable major version keeps
    // it, as in "." and ".5" below.
    VTest::newRow("2/-1") << 2 << -1 << u"2"_s;
    VTest::newRow("-1/-1") << -1 << -1 << u"."_s;
    VTest::newRow("-1/5") << -1 << 5 << u".5"_s;
    VTest::newRow("2/15") << 2 << 15 << u"2.15"_s;
    VTest::newRow("0/0") << 0 << 0 << u"0.0"_s;
}

void TestZelDomPaths::versionStringValue()
{
    VFETCH(int, majorVersion);
    VFETCH(int, minorVersion);
    VFETCH(VString, text);
    VCOMPARE(Version(majorVersion, minorVersion).stringValue(), text);
    // A default version is the undefined pair -1 and -1, not latest, which is -2 and -2. This does
    // not depend on the row.
    VCOMPARE(Version().majorVersion, -1);
    VCOMPARE(Version().minorVersion, -1);
}

// The major version becomes the last key: -2 is written "Latest", -1 an empty key, and other
// values as decimal text. The last column tells whether the URI is refused as a module name; the
// path is built from it unchanged either way.
void TestZelDomPaths::moduleIndexPath_data()
{
    VTest::addColumn<VString>("uri");
    VTest::addColumn<int>("majorVersion");
    VTest::addColumn<VString>("written");
    VTest::addColumn<bool>("reported");

    VTest::newRow("a.b 2") << u"a.b"_s << 2 << u"$env.moduleIndexWithUri[\"a.b\"][\"2\"]"_s
                           << false;
    VTest::newRow("latest") << u"Mod_1.x"_s << -2
                            << u"$env.moduleIndexWithUri[\"Mod_1.x\"][\"Latest\"]"_s << false;
    // The undefined version gives an empty key here, whereas moduleScopePath writes "-1" for the
    // same number.
    VTest::newRow("undefined") << u"a"_s << -1 << u"$env.moduleIndexWithUri[\"a\"][\"\"]"_s
                               << false;
    // Below -2 the number is written out, whereas moduleScopePath turns it into an empty key.
    VTest::newRow("below -2") << u"a"_s << -3 << u"$env.moduleIndexWithUri[\"a\"][\"-3\"]"_s
                              << false;
    VTest::newRow("hyphen") << u"a-b"_s << 1 << u"$env.moduleIndexWithUri[\"a-b\"][\"1\"]"_s
                            << true;
    // The message for this row ends right after "import ", because the URI is appended as it
    // stands.
    VTest::newRow("empty") << u""_s << 1 << u"$env.moduleIndexWithUri[\"\"][\"1\"]"_s << true;
    VTest::newRow("leading dot") << u".a"_s << 1 << u"$env.moduleIndexWithUri[\".a\"][\"1\"]"_s
                                 << true;
    VTest::newRow("trailing dot") << u"a."_s << 1 << u"$env.moduleIndexWithUri[\"a.\"][\"1\"]"_s
                                  << true;
    VTest::newRow("two dots") << u"a..b"_s << 1 << u"$env.moduleIndexWithUri[\"a..b\"][\"1\"]"_s
                              << true;
    VTest::newRow("slash") << u"a/b"_s << 1 << u"$env.moduleIndexWithUri[\"a/b\"][\"1\"]"_s << true;
}

void TestZelDomPaths::moduleIndexPath()
{
    VFETCH(VString, uri);
    VFETCH(int, majorVersion);
    VFETCH(VString, written);
    VFETCH(bool, reported);
    ZelDomTest::MessageCollector collector;
    const Path p = Paths::moduleIndexPath(uri, majorVersion, collector.handler());
    VCOMPARE(p.toString(), written);
    // The four components are the root, the field moduleIndexWithUri, the URI key and the version
    // key.
    VCOMPARE(p.length(), 4);
    VCOMPARE(p.component(2).kind(), PathEls::Kind::Key);
    // The version has to be a key even when it looks like a number: ["2"], not the index [2].
    VCOMPARE(p.component(3).kind(), PathEls::Kind::Key);
    // One message for a refused URI, however it is malformed, and none for an accepted one.
    const VStringList expected =
        reported ? VStringList{u"Error: Invalid module name in import "_s + uri} : VStringList();
    VCOMPARE(collector.summary(), expected);
    for (const ErrorMessage &m : collector.messages())
        VCOMPARE(m.errorGroups, Path::myErrors());
}

// The rows hold only the end of the path, since the test puts the part with the URI in front. For
// each number -2 and anything lower give an empty key, except that major -2 is "Latest"; -1 is
// written as "-1".
void TestZelDomPaths::moduleScopePath_data()
{
    VTest::addColumn<int>("majorVersion");
    VTest::addColumn<int>("minorVersion");
    VTest::addColumn<VString>("keys");

    VTest::newRow("2.1") << 2 << 1 << u"[\"2\"].moduleScope[\"1\"]"_s;
    VTest::newRow("latest") << -2 << -2 << u"[\"Latest\"].moduleScope[\"\"]"_s;
    VTest::newRow("undefined") << -1 << -1 << u"[\"-1\"].moduleScope[\"-1\"]"_s;
    VTest::newRow("below -2") << -3 << -7 << u"[\"\"].moduleScope[\"\"]"_s;
    VTest::newRow("0.0") << 0 << 0 << u"[\"0\"].moduleScope[\"0\"]"_s;
}

void TestZelDomPaths::moduleScopePath()
{
    VFETCH(int, majorVersion);
    VFETCH(int, minorVersion);
    VFETCH(VString, keys);
    // Catches what reaches the default handler during the whole test. The first call passes no
    // handler, so a complaint about a good URI would show up here.
    ZelDomTest::DefaultHandlerCapture capture;
    const Path p = Paths::moduleScopePath(u"a.b"_s, Version(majorVersion, minorVersion));
    VCOMPARE(p.toString(), u"$env.moduleIndexWithUri[\"a.b\"]"_s + keys);
    VCOMPARE(p.length(), 6);
    VCOMPARE(capture.messages().size(), 0);
    // A URI that is no module name is reported through the given handler,
    // and the path keeps its shape.
    ZelDomTest::MessageCollector collector;
    const Path bad =
        Paths::moduleScopePath(u"a-b"_s, Version(majorVersion, minorVersion), collector.handler());
    VCOMPARE(bad.toString(), u"$env.moduleIndexWithUri[\"a-b\"]"_s + keys);
    VCOMPARE(collector.summary(), VStringList{u"Error: Invalid module name in import a-b"_s});
    // Still nothing at the default handler: the bad URI was reported to the given one alone.
    VCOMPARE(capture.messages().size(), 0);
}

// Text that is neither valid nor latest is reported, but the path is still made from the parts
// that could be read: "2" gives the keys "2" and "-1".
void TestZelDomPaths::moduleScopePathFromText_data()
{
    VTest::addColumn<VString>("version");
    VTest::addColumn<VString>("keys");
    VTest::addColumn<bool>("reported");

    VTest::newRow("2.1") << u"2.1"_s << u"[\"2\"].moduleScope[\"1\"]"_s << false;
    // Not reported although Version::isValid is false for empty text, because it means the latest
    // version.
    VTest::newRow("empty") << u""_s << u"[\"Latest\"].moduleScope[\"\"]"_s << false;
    VTest::newRow("letters") << u"x"_s << u"[\"-1\"].moduleScope[\"-1\"]"_s << true;
    VTest::newRow("major only") << u"2"_s << u"[\"2\"].moduleScope[\"-1\"]"_s << true;
    VTest::newRow("minor only") << u".3"_s << u"[\"-1\"].moduleScope[\"3\"]"_s << true;
}

void TestZelDomPaths::moduleScopePathFromText()
{
    VFETCH(VString, version);
    VFETCH(VString, keys);
    VFETCH(bool, reported);
    ZelDomTest::MessageCollector collector;
    const Path p = Paths::moduleScopePath(u"a.b"_s, version, collector.handler());
    VCOMPARE(p.toString(), u"$env.moduleIndexWithUri[\"a.b\"]"_s + keys);
    const VStringList expected =
        reported ? VStringList{u"Error: Invalid Version "_s + version} : VStringList();
    VCOMPARE(collector.summary(), expected);
    // With a bad URI too, each problem is reported once: the version first.
    ZelDomTest::MessageCollector both;
    // Just the messages matter here, so the path is dropped. For version "x" they are "Invalid
    // Version x" and then the one about a/b; for "2.1" the second stands alone.
    Paths::moduleScopePath(u"a/b"_s, version, both.handler());
    VCOMPARE(both.summary(), expected + VStringList{u"Error: Invalid module name in import a/b"_s});
}

void TestZelDomPaths::fixedShapes()
{
    const Path lookup = Paths::lookupTypePath(u"Item"_s);
    VCOMPARE(lookup.toString(), u"@lookup.type[\"Item\"]"_s);
    VCOMPARE(lookup.headCurrent(), PathCurrent::Lookup);

    const Path object = Paths::zelFileObjectPath(u"/a/b.zel"_s);
    VCOMPARE(object.toString(),
             u"$top.zelFileWithPath[\"/a/b.zel\"].currentItem.components[\"\"][0].objects[0]"_s);
    // Nine components: the root, zelFileWithPath, the file key, currentItem, components, the empty
    // key, 0, objects, 0.
    VCOMPARE(object.length(), 9);
    // Negative positions count from the end, so -1 is the last index and -2 the field before it.
    VCOMPARE(object.component(-1).index(), 0);
    VCOMPARE(object.component(-2).name(), u"objects"_s);
    // An empty key is still a component of its own, which the parse back below must also keep.
    VCOMPARE(object.component(5).kind(), PathEls::Kind::Key);
    VCOMPARE(object.component(5).name(), u""_s);
    // The builders' field names and keys parse back to the same paths.
    VCOMPARE(Path::fromString(object.toString()), object);
    VCOMPARE(Path::fromString(lookup.toString()), lookup);
}

// What matters in these lists is the order of requests: names come back after others were asked
// for, so a path kept from an earlier call would be noticed.
void TestZelDomPaths::lookupTypePathsInTurn_data()
{
    VTest::addColumn<VStringList>("names");
    VTest::newRow("two types in turn")
        << VStringList{u"Rectangle"_s, u"Text"_s, u"Rectangle"_s, u"Text"_s};
    // "Ite", "Item" and "Items" share a beginning and differ in length, and the empty name is
    // among them.
    VTest::newRow("names that differ only at the end")
        << VStringList{u"Item"_s, u"Items"_s, u"Item"_s, u"Ite"_s, u""_s, u"Item"_s};
    // More names than are ever looked at together, then the first ones
    // again.
    VStringList many;
    // Three rounds of T0 to T19 make 60 requests, with 19 other names between two requests for the
    // same one.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i)
            many.append(u"T"_s + VString::number(i));
    }
    VTest::newRow("twenty types, three rounds") << many;
}

// The lookup path of a type is the current "lookup" root, the field "type"
// and the type's name as key, whichever types were asked for before.
void TestZelDomPaths::lookupTypePathsInTurn()
{
    VFETCH(VStringList, names);
    for (const VString &name : names) {
        const Path p = Paths::lookupTypePath(name);
        VCOMPARE(p.toString(), u"@lookup.type[\""_s + name + u"\"]"_s);
        VCOMPARE(p.headCurrent(), PathCurrent::Lookup);
        VCOMPARE(p.length(), 3);
    }
}

VTEST_MAIN(TestZelDomPaths)
