// Tooling settings: declared keys and what counts as set, reading files over
// the declared defaults, the upward search with its folder cache and the
// configuration location, path lists, and writing the values back.

#include "zells/settings/vzeltoolingsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "settingstestsupport.h"

#include <memory>

using namespace Vyr::Literals;
using SettingsTest::readFile;
using SettingsTest::writeFile;

namespace {

// A tool name no other program uses, so that no settings file of the
// machine can serve the searches.
const VString toolName = u"zeltoolingtest"_s;

struct Probe
{};

} // namespace

class TestZelToolingSettings : public VObject
{
    V_OBJECT(TestZelToolingSettings, VObject)

public:
    void initTestCase();
    void init();
    void cleanup();
    void declaredKeys_data();
    void declaredKeys();
    void readOverlaysDefaults();
    void searchNestedFolders();
    void searchCache();
    void searchConfigLocation_data();
    void searchConfigLocation();
    void valueAsStringList_data();
    void valueAsStringList();
    void resolveRelativeImportPaths_data();
    void resolveRelativeImportPaths();
    void writeDefaults();
    void writeDefaultsFailure();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(declaredKeys_data)
    V_SLOT(declaredKeys)
    V_SLOT(readOverlaysDefaults)
    V_SLOT(searchNestedFolders)
    V_SLOT(searchCache)
    V_SLOT(searchConfigLocation_data)
    V_SLOT(searchConfigLocation)
    V_SLOT(valueAsStringList_data)
    V_SLOT(valueAsStringList)
    V_SLOT(resolveRelativeImportPaths_data)
    V_SLOT(resolveRelativeImportPaths)
    V_SLOT(writeDefaults)
    V_SLOT(writeDefaultsFailure)
    V_META_END

private:
    VString settingsFile(const char *folder) const
    {
        return m_sandbox->path(folder) + u"/."_s + toolName + u".ini"_s;
    }

    std::unique_ptr<SettingsTest::Sandbox> m_sandbox;
    VString m_workingFolder;
};

void TestZelToolingSettings::initTestCase()
{
    m_workingFolder = VDir::currentPath();
}

void TestZelToolingSettings::init()
{
    m_sandbox = std::make_unique<SettingsTest::Sandbox>();
    VVERIFY(m_sandbox->isValid());
}

void TestZelToolingSettings::cleanup()
{
    VDir::setCurrent(m_workingFolder);
    m_sandbox.reset();
}

void TestZelToolingSettings::declaredKeys_data()
{
    VTest::addColumn<VVariant>("defaultValue");
    VTest::addColumn<bool>("stored");
    VTest::addColumn<bool>("set");
    VTest::newRow("false") << VVariant(false) << true << true;
    VTest::newRow("zero") << VVariant(0) << true << true;
    VTest::newRow("text") << VVariant(u"native"_s) << true << true;
    VTest::newRow("empty text") << VVariant(u""_s) << true << false;
    VTest::newRow("null text") << VVariant(VString()) << true << false;
    VTest::newRow("no text form") << VVariant::fromValue(Probe()) << true << true;
    VTest::newRow("invalid") << VVariant() << false << false;
}

void TestZelToolingSettings::declaredKeys()
{
    VFETCH(VVariant, defaultValue);
    VFETCH(bool, stored);
    VFETCH(bool, set);
    VZelToolingSettings settings(toolName);
    settings.addOption(u"key"_s, defaultValue);
    VCOMPARE(settings.value(u"key"_s).isValid(), stored);
    VCOMPARE(settings.isSet(u"key"_s), set);
    VVERIFY(!settings.isSet(u"other"_s));
    VVERIFY(!settings.value(u"other"_s).isValid());
    VVERIFY(!settings.isSet(u"Key"_s)); // keys are case-sensitive
}

void TestZelToolingSettings::readOverlaysDefaults()
{
    const VString first = m_sandbox->path("first.ini");
    const VString second = m_sandbox->path("second.ini");
    VVERIFY(writeFile(first, "IndentWidth=8\nEmpty=\nExtra=yes\n[group]\nkey=in group\n"));
    VVERIFY(writeFile(second, "Extra=no\n"));

    VZelToolingSettings settings(toolName);
    settings.addOption(u"IndentWidth"_s, VVariant(4));
    settings.addOption(u"UseTabs"_s, VVariant(false));
    settings.addOption(u"Empty"_s, VVariant(u"default"_s));

    VVERIFY(!settings.read(m_sandbox->path("missing.ini")));
    VVERIFY(!settings.read(m_sandbox->path())); // a folder is no settings file
    VCOMPARE(settings.currentSettingsFile(), VString());
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(4));

    VVERIFY(settings.read(first));
    VCOMPARE(settings.currentSettingsFile(), first);
    // Values read from a file are texts, undeclared keys included.
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(u"8"_s));
    VCOMPARE(settings.value(u"UseTabs"_s), VVariant(false));
    VCOMPARE(settings.value(u"Extra"_s), VVariant(u"yes"_s));
    VCOMPARE(settings.value(u"group/key"_s), VVariant(u"in group"_s));
    VCOMPARE(settings.value(u"Empty"_s), VVariant(u""_s));
    VVERIFY(!settings.isSet(u"Empty"_s));

    // The second file's values are its own over the defaults: nothing of
    // the first one is left.
    VVERIFY(settings.read(second));
    VCOMPARE(settings.currentSettingsFile(), second);
    VCOMPARE(settings.value(u"Extra"_s), VVariant(u"no"_s));
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(4));
    VCOMPARE(settings.value(u"Empty"_s), VVariant(u"default"_s));
    VVERIFY(!settings.value(u"group/key"_s).isValid());

    // Reading the current file again does not reload it; a file read before
    // gives its values as they were read.
    VVERIFY(writeFile(second, "Extra=changed\n"));
    VVERIFY(settings.read(second));
    VCOMPARE(settings.value(u"Extra"_s), VVariant(u"no"_s));
    VVERIFY(writeFile(first, "IndentWidth=3\n"));
    VVERIFY(settings.read(first));
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(u"8"_s));
    VCOMPARE(settings.value(u"Extra"_s), VVariant(u"yes"_s));
    VCOMPARE(settings.value(u"group/key"_s), VVariant(u"in group"_s));
    VVERIFY(settings.read(second));

    // Declaring a key replaces what was read.
    settings.addOption(u"IndentWidth"_s, VVariant(2));
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(2));
    settings.addOption(u"Extra"_s, VVariant());
    VCOMPARE(settings.value(u"Extra"_s), VVariant(u"no"_s));
}

void TestZelToolingSettings::searchNestedFolders()
{
    VVERIFY(writeFile(settingsFile("root"), "Level=root\n"));
    VVERIFY(writeFile(settingsFile("root/a"), "Level=a\n"));
    VVERIFY(VDir().mkpath(m_sandbox->path("root/a/b/c")));
    VVERIFY(VDir().mkpath(m_sandbox->path("root/other")));
    VVERIFY(writeFile(m_sandbox->path("root/a/b/c/doc.zel"), "Item {}\n"));

    VZelToolingSettings settings(toolName);
    // From a document deep below: the nearest file wins.
    VVERIFY(settings.search(m_sandbox->path("root/a/b/c/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("root/a"));
    VCOMPARE(settings.value(u"Level"_s), VVariant(u"a"_s));
    // A folder is searched from itself; a document that does not exist from
    // its folder.
    VVERIFY(settings.search(m_sandbox->path("root/other")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("root"));
    VVERIFY(settings.search(m_sandbox->path("root/a/new.zel")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("root/a"));

    // A path relative to the working folder.
    VVERIFY(VDir::setCurrent(m_sandbox->path("root/other")));
    VZelToolingSettings relative(toolName);
    VVERIFY(relative.search(u"doc.zel"_s));
    VCOMPARE(relative.currentSettingsFile(), settingsFile("root"));
    VVERIFY(relative.search(u"../a/b/c/doc.zel"_s));
    VCOMPARE(relative.currentSettingsFile(), settingsFile("root/a"));
}

void TestZelToolingSettings::searchCache()
{
    VVERIFY(writeFile(settingsFile("root"), "Level=root\n"));
    VVERIFY(VDir().mkpath(m_sandbox->path("root/a/b")));
    VVERIFY(VDir().mkpath(m_sandbox->path("none/x/y")));

    VZelToolingSettings settings(toolName);
    VVERIFY(settings.search(m_sandbox->path("root/a/b/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("root"));

    // Every folder walked through is remembered with its file: a file added
    // on the way is not seen by a later search.
    VVERIFY(writeFile(settingsFile("root/a/b"), "Level=b\n"));
    VVERIFY(settings.search(m_sandbox->path("root/a/b/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("root"));
    VCOMPARE(settings.value(u"Level"_s), VVariant(u"root"_s));
    VZelToolingSettings fresh(toolName);
    VVERIFY(fresh.search(m_sandbox->path("root/a/b/doc.zel")));
    VCOMPARE(fresh.currentSettingsFile(), settingsFile("root/a/b"));

    // A folder remembered without a file answers false, even after a file
    // appears there, and leaves the defaults alone: nothing of the file read
    // before.
    VVERIFY(!settings.search(m_sandbox->path("none/x/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), VString());
    VVERIFY(!settings.value(u"Level"_s).isValid());
    VVERIFY(writeFile(settingsFile("none/x"), "Level=x\n"));
    VVERIFY(!settings.search(m_sandbox->path("none/x/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), VString());
    // The file found before serves its folders again.
    VVERIFY(settings.search(m_sandbox->path("root/a/doc.zel")));
    VCOMPARE(settings.value(u"Level"_s), VVariant(u"root"_s));
    // The folders below the remembered one that the search stopped for are
    // not remembered: a file there is found.
    VVERIFY(writeFile(settingsFile("none/x/y"), "Level=y\n"));
    VVERIFY(settings.search(m_sandbox->path("none/x/y/doc.zel")));
    VCOMPARE(settings.currentSettingsFile(), settingsFile("none/x/y"));

    // A remembered file that is gone answers false with the defaults; the
    // entry stays, so the file is used again once it is back, read anew.
    VVERIFY(VFile::remove(settingsFile("root")));
    VVERIFY(!settings.search(m_sandbox->path("root/a/doc.zel")));
    VVERIFY(!settings.value(u"Level"_s).isValid());
    VVERIFY(writeFile(settingsFile("root"), "Level=back\n"));
    VVERIFY(settings.search(m_sandbox->path("root/a/doc.zel")));
    VCOMPARE(settings.value(u"Level"_s), VVariant(u"back"_s));
}

void TestZelToolingSettings::searchConfigLocation_data()
{
    VTest::addColumn<bool>("dotted");
    VTest::addColumn<bool>("plain");
    VTest::addColumn<VString>("expected"); // file name in the configuration folder
    VTest::newRow("dotted name") << true << false << u"."_s + toolName + u".ini"_s;
    VTest::newRow("plain name") << false << true << toolName + u".ini"_s;
    VTest::newRow("dotted name first") << true << true << u"."_s + toolName + u".ini"_s;
    VTest::newRow("none") << false << false << VString();
}

void TestZelToolingSettings::searchConfigLocation()
{
    VFETCH(bool, dotted);
    VFETCH(bool, plain);
    VFETCH(VString, expected);
    const VString config = m_sandbox->configPath();
    if (dotted)
        VVERIFY(writeFile(config + u"/."_s + toolName + u".ini"_s, "Where=dotted\n"));
    if (plain)
        VVERIFY(writeFile(config + u"/"_s + toolName + u".ini"_s, "Where=plain\n"));
    VVERIFY(VDir().mkpath(m_sandbox->path("project/sub")));

    VZelToolingSettings settings(toolName);
    settings.addOption(u"Where"_s, VVariant(u"default"_s));
    const VString expectedPath = expected.isEmpty() ? VString() : config + u"/"_s + expected;
    VCOMPARE(settings.search(m_sandbox->path("project/sub/doc.zel")), !expected.isEmpty());
    VCOMPARE(settings.currentSettingsFile(), expectedPath);
    VCOMPARE(settings.value(u"Where"_s).toString(),
             expected.isEmpty() ? u"default"_s : (dotted ? u"dotted"_s : u"plain"_s));

    // The answer is remembered for every folder walked through.
    if (dotted)
        VVERIFY(VFile::remove(config + u"/."_s + toolName + u".ini"_s));
    VVERIFY(writeFile(config + u"/"_s + toolName + u".ini"_s, "Where=plain\n"));
    VCOMPARE(settings.search(m_sandbox->path("project/doc.zel")), !expected.isEmpty() && !dotted);

    // A start folder that does not exist goes straight to the configuration
    // location.
    VZelToolingSettings missing(toolName);
    VVERIFY(missing.search(m_sandbox->path("no/such/folder/doc.zel")));
    VCOMPARE(missing.currentSettingsFile(), config + u"/"_s + toolName + u".ini"_s);
}

void TestZelToolingSettings::valueAsStringList_data()
{
    VTest::addColumn<VVariant>("stored");
    VTest::addColumn<VStringList>("expected");
    VTest::newRow("absent") << VVariant() << VStringList{VString()};
    VTest::newRow("empty") << VVariant(u""_s) << VStringList{VString()};
    VTest::newRow("one") << VVariant(u"/a"_s) << VStringList{u"/a"_s};
    VTest::newRow("two colons in a row")
        << VVariant(u"a::b"_s) << VStringList{u"a"_s, VString(), u"b"_s};
    VTest::newRow("edges") << VVariant(u":a:"_s) << VStringList{VString(), u"a"_s, VString()};
    VTest::newRow("number") << VVariant(12) << VStringList{u"12"_s};
}

void TestZelToolingSettings::valueAsStringList()
{
    VFETCH(VVariant, stored);
    VFETCH(VStringList, expected);
    VZelToolingSettings settings(toolName);
    settings.addOption(u"importPaths"_s, stored);
    VCOMPARE(settings.valueAsStringList(u"importPaths"_s), expected);
}

void TestZelToolingSettings::resolveRelativeImportPaths_data()
{
    VTest::addColumn<VString>("baseFile");
    VTest::addColumn<VStringList>("paths");
    VTest::addColumn<VStringList>("expected");
    VTest::newRow("parent and absolute")
        << u"/home/proj/src/doc.zel"_s << VStringList{u"../imports"_s, u"/abs"_s}
        << VStringList{u"/home/proj/imports"_s, u"/abs"_s};
    VTest::newRow("empty entry is the base folder")
        << u"/home/proj/src/doc.zel"_s << VStringList{VString()}
        << VStringList{u"/home/proj/src"_s};
    VTest::newRow("cleaned") << u"/home/proj/src/doc.zel"_s
                             << VStringList{u"./a//b/../c/"_s, u"../../../.."_s}
                             << VStringList{u"/home/proj/src/a/c"_s, u"/"_s};
    VTest::newRow("absolute entries stay as they are")
        << u"/home/proj/src/doc.zel"_s << VStringList{u"/x/../y//"_s}
        << VStringList{u"/x/../y//"_s};
    VTest::newRow("the last component is a file name")
        << u"/home/proj/src"_s << VStringList{u"lib"_s} << VStringList{u"/home/proj/lib"_s};
    VTest::newRow("relative base file")
        << u"sub/doc.zel"_s << VStringList{u"lib"_s, u".."_s}
        << VStringList{VDir::currentPath() + u"/sub/lib"_s, VDir::currentPath()};
    VTest::newRow("no entries") << u"/home/doc.zel"_s << VStringList() << VStringList();
}

void TestZelToolingSettings::resolveRelativeImportPaths()
{
    VFETCH(VString, baseFile);
    VFETCH(VStringList, paths);
    VFETCH(VStringList, expected);
    VStringList resolved = paths;
    VZelToolingSettings::resolveRelativeImportPaths(baseFile, resolved);
    VCOMPARE(resolved, expected);

    VZelToolingSettings settings(toolName);
    settings.addOption(u"importPaths"_s, VVariant(paths.join(u':')));
    if (!paths.isEmpty())
        VCOMPARE(settings.valueAsAbsolutePathList(u"importPaths"_s, baseFile), expected);
}

void TestZelToolingSettings::writeDefaults()
{
    VVERIFY(VDir().mkpath(m_sandbox->path("work")));
    VVERIFY(VDir::setCurrent(m_sandbox->path("work")));
    const VString target = settingsFile("work");
    // A damaged file in the way is overwritten, and that is a success.
    VVERIFY(writeFile(target, "Kept=from before\nthis line is broken\n"));
    VVERIFY(writeFile(m_sandbox->path("read.ini"), "IndentWidth=8\nExtra=read\n"));

    VZelToolingSettings settings(toolName);
    settings.addOption(u"UseTabs"_s, VVariant(false));
    settings.addOption(u"IndentWidth"_s, VVariant(4));
    settings.addOption(u"Name"_s, VVariant(VString()));
    VVERIFY(settings.read(m_sandbox->path("read.ini")));

    VTest::ignoreMessage(VtInfoMsg,
                         ("Wrote default settings to \"" + target.toStdString() + "\"").c_str());
    VVERIFY(settings.writeDefaults());
    // The values held at the time: declared defaults and those read. Keys the
    // file held already stay.
    VCOMPARE(readFile(target),
             std::string("[General]\nExtra=read\nIndentWidth=8\nKept=from before\n"
                         "Name=\nUseTabs=false\n"));

    VZelToolingSettings reread(toolName);
    VVERIFY(reread.search(target));
    VCOMPARE(reread.currentSettingsFile(), target);
    VCOMPARE(reread.value(u"UseTabs"_s).toBool(), false);
    VCOMPARE(reread.value(u"IndentWidth"_s).toInt(), 8);
    VVERIFY(!reread.isSet(u"Name"_s));
}

void TestZelToolingSettings::writeDefaultsFailure()
{
    VVERIFY(VDir::setCurrent(m_sandbox->path()));
    const VString target = settingsFile(nullptr);
    // A folder where the file should go cannot be replaced.
    VVERIFY(VDir().mkpath(target));
    VZelToolingSettings settings(toolName);
    settings.addOption(u"UseTabs"_s, VVariant(true));
    VTest::ignoreMessage(VtWarningMsg, ("Failed to write default settings to \"" +
                                        target.toStdString() + "\" Error: AccessError")
                                           .c_str());
    VVERIFY(!settings.writeDefaults());
    VVERIFY(VFileInfo(target).isDir());
    VCOMPARE(settings.value(u"UseTabs"_s), VVariant(true));
}

VTEST_MAIN(TestZelToolingSettings)
