// The code model's build folders, import paths, CMake calls and header
// watching, on temporary trees: which source names a document's build
// folders, the search near a document, dependency build folders, the
// build folders' settings, the workspace search for header files, and when
// the stand-in "cmake" of a private search path is run.

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/codemodel/vzellsbuildinformation.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"

#include "codemodeltestsupport.h"

#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Vyr::Literals;
using CodeModelTest::FakeCMake;
using CodeModelTest::MessageCapture;
using CodeModelTest::writeText;
using ZelLsp::VZelCodeModel;
using ZelLsp::VZellsBuildInformation;

namespace {

// Turns a local path into the encoded bytes that the model's URL parameters take, so a file of the
// temporary folder can be named the way a client names a document.
VByteArray urlOf(const VString &path)
{
    return VUrl::fromLocalFile(path).toEncoded();
}

// Has to create missing parent folders too: callers pass paths such as "B/_deps/x/_deps/z" in a
// single call, and also folders that an earlier call has already made.
bool makeFolder(const VString &path)
{
    return VDir().mkpath(path);
}

// Sets the modification time, in seconds since the epoch.
bool setTime(const VString &path, long seconds)
{
    // utimes() takes the access time first and the modification time second. Both get the same
    // whole second with no microseconds, so two folders given the same number tie exactly.
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimes(path.toUtf8().constData(), times) == 0;
}

// Takes the target first, as symlink() does. The target is stored as written, and a relative one
// is resolved from the folder that holds the link, not from the working directory.
bool makeLink(const VString &target, const VString &link)
{
    return ::symlink(target.toUtf8().constData(), link.toUtf8().constData()) == 0;
}

// Texts with "T" standing for the temporary folder.
VStringList expand(const VStringList &list, const VString &root)
{
    // Replaces each capital T, not just a leading one, so "--build T/named" works as well as
    // "T/w/build". The text of a row must therefore hold no other capital T. Each entry is copied
    // first because replace() changes the string it is called on.
    VStringList result;
    for (const VString &s : list)
        result.append(VString(s).replace(u"T"_s, root));
    return result;
}

const VString nativeModuleZeldir = u"module MyMod\ntypeinfo mymod.zeltypes\n"_s;
// The "file" entry ties the type Hello to a header. The header tests rewrite that header and then
// parse a document that uses Hello.
const VString nativeModuleTypes = u"Module {\n"
                                  "    Component {\n"
                                  "        name: \"Hello\"\n"
                                  "        file: \"include/hello.h\"\n"
                                  "        exports: [\"MyMod/Hello 1.0\"]\n"
                                  "    }\n"
                                  "}\n"_s;

// A workspace with a module of one native type whose header lies in the
// workspace, and a build folder with a ".cmake" entry.
bool writeNativeWorkspace(const VString &ws, const VString &build)
{
    // The chain stops at the first step that fails. The header starts as "// one" and is later
    // rewritten as "// two": the same length, so the change shows in its content and time but not
    // in its size.
    return writeText(ws + u"/MyMod/zeldir"_s, nativeModuleZeldir) &&
           writeText(ws + u"/MyMod/mymod.zeltypes"_s, nativeModuleTypes) &&
           writeText(ws + u"/include/hello.h"_s, u"// one\n"_s) && makeFolder(build + u"/.cmake"_s);
}

// Whether process `pid` has ended: it is gone, or waits only to be reaped
// (by whoever took it over from its parent).
bool processEnded(long pid)
{
    // The line reads "pid (name) state ...". The name may itself hold spaces and parentheses, so
    // the last ")" marks its end. In "42 (sleep) Z 1" that is index 9, and the state letter stands
    // two places on, at index 11.
    const VString stat = CodeModelTest::readText(u"/proc/%1/stat"_s.arg(pid));
    const vsizetype nameEnd = stat.lastIndexOf(u')');
    // An empty text counts as ended, and so does one cut off before the state letter. The size
    // check also keeps at() below inside the string.
    if (stat.isEmpty() || nameEnd < 0 || nameEnd + 2 >= stat.size())
        return true;
    const VChar state = stat.at(nameEnd + 2);
    // "Z" is a zombie, which has ended but still has its entry in /proc, and "X" is a dead
    // process. Sleeping or running states give false.
    return state == u'Z' || state == u'X';
}

} // namespace

// Tests of the code model, each working on a temporary folder that init() makes and cleanup()
// drops. A function ending in "_data" builds the table for the function of the same name, which
// reads the columns with VFETCH, so column names and types must agree between the two.
class TestZelCodeModelBuild : public VObject
{
    V_OBJECT(TestZelCodeModelBuild, VObject)

public:
    void init();
    void cleanup();
    void rootBuildFolders_data();
    void rootBuildFolders();
    void sourcesInOrder_data();
    void sourcesInOrder();
    void projectSettingsStayApart();
    void searchNearDocument_data();
    void searchNearDocument();
    void dependencyFolders_data();
    void dependencyFolders();
    void buildSettings_data();
    void buildSettings();
    void buildSettingsReadOnce();
    void malformedBuildSettings();
    void urlToPath();
    void workspaceRoots();
    void headerSearch_data();
    void headerSearch();
    void cmakeCalls_data();
    void cmakeCalls();
    void cmakeTimeOut();
    void cmakeAfterHeaderChange();
    void disableCMakeCalls();

    // Repeats the functions declared above one for one. A new test or "_data" function belongs in
    // both lists.
    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(rootBuildFolders_data)
    V_SLOT(rootBuildFolders)
    V_SLOT(sourcesInOrder_data)
    V_SLOT(sourcesInOrder)
    V_SLOT(projectSettingsStayApart)
    V_SLOT(searchNearDocument_data)
    V_SLOT(searchNearDocument)
    V_SLOT(dependencyFolders_data)
    V_SLOT(dependencyFolders)
    V_SLOT(buildSettings_data)
    V_SLOT(buildSettings)
    V_SLOT(buildSettingsReadOnce)
    V_SLOT(malformedBuildSettings)
    V_SLOT(urlToPath)
    V_SLOT(workspaceRoots)
    V_SLOT(headerSearch_data)
    V_SLOT(headerSearch)
    V_SLOT(cmakeCalls_data)
    V_SLOT(cmakeCalls)
    V_SLOT(cmakeTimeOut)
    V_SLOT(cmakeAfterHeaderChange)
    V_SLOT(disableCMakeCalls)
    V_META_END

private:
    // Dereferences m_dir without a check, so it may be called only between init() and cleanup().
    VString root() const { return m_dir->path(); }

    // Owns the temporary folder. init() replaces it and cleanup() resets it, so no path built from
    // root() may be used after cleanup().
    std::unique_ptr<VTemporaryDir> m_dir;
};

void TestZelCodeModelBuild::init()
{
    // Below the test's build folder, where no stray settings file or build
    // folder of the machine takes part.
    m_dir = std::make_unique<VTemporaryDir>(VString::fromUtf8(VYR_TEST_BUILD_DIR) +
                                            u"/codemodel-XXXXXX"_s);
    VVERIFY(m_dir->isValid());
    // A value inherited from the shell would come before "buildDir" and the search near the
    // document, and would break the tests that expect those sources.
    vUnsetEnv("ZELLS_BUILD_DIRS");
}

// Unsets the variable again because sourcesInOrder() and dependencyFolders() set it for the whole
// process, where the next test's model would see it.
void TestZelCodeModelBuild::cleanup()
{
    m_dir.reset();
    vUnsetEnv("ZELLS_BUILD_DIRS");
}

// The rows are looked up against the roots that rootBuildFolders() registers: "/p", "/p/sub/", a
// "/q" that is added and taken away again, and the empty URL, which holds the global folders.
void TestZelCodeModelBuild::rootBuildFolders_data()
{
    VTest::addColumn<VByteArray>("url");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("below a root") << VByteArray("file:///p/a.zel") << VStringList{u"/b1"_s};
    VTest::newRow("a name that starts like the root")
        << VByteArray("file:///pa/b.zel") << VStringList{u"/global"_s};
    // Both "/p" and "/p/sub" contain this document. The longer root's list replaces the shorter
    // one's, so "/b1" does not appear.
    VTest::newRow("the longer root wins")
        << VByteArray("file:///p/sub/c.zel") << VStringList{u"/b2"_s, u"/b2b"_s};
    VTest::newRow("the root itself") << VByteArray("file:///p") << VStringList{u"/b1"_s};
    VTest::newRow("a removed root") << VByteArray("file:///q/d.zel") << VStringList{u"/global"_s};
    VTest::newRow("no root") << VByteArray("file:///elsewhere/e.zel") << VStringList{u"/global"_s};
}

void TestZelCodeModelBuild::rootBuildFolders()
{
    VFETCH(VByteArray, url);
    VFETCH(VStringList, expected);

    VZelCodeModel model;
    // One root is given without a closing slash and the next with one; documents below either must
    // be matched.
    model.setBuildPathsForRootUrl("file:///p", {u"/b1"_s});
    model.setBuildPathsForRootUrl("file:///p/sub/", {u"/b2"_s, u"/b2b"_s});
    model.setBuildPathsForRootUrl("file:///q", {u"/b3"_s});
    // An empty list takes the root's entry away. Documents below "/q" then fall back to the global
    // folders instead of getting an empty list.
    model.setBuildPathsForRootUrl("file:///q", {});
    model.setBuildPathsForRootUrl(VByteArray(), {u"/global"_s});
    // The entry is found under the URL with a closing slash, although it was set without one. The
    // getter takes its argument as it stands, so the next line finds nothing for the same root
    // without the slash.
    VCOMPARE(model.buildPathsForRootUrl("file:///p/"), VStringList{u"/b1"_s});
    VCOMPARE(model.buildPathsForRootUrl("file:///p"), VStringList());
    VCOMPARE(model.buildPathsForRootUrl(VByteArray()), VStringList{u"/global"_s});
    VCOMPARE(model.buildPathsForFileUrl(url), expected);
}

// Each row leaves one more of the stronger sources empty: global folders, then the environment,
// then "buildDir", then the search. The first source that has a value is used alone; the lists are
// not joined.
void TestZelCodeModelBuild::sourcesInOrder_data()
{
    VTest::addColumn<VString>("global");
    VTest::addColumn<VString>("environment");
    VTest::addColumn<VString>("buildDir");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("global folders first") << u"/g"_s << u"/e"_s << u"/s"_s << VStringList{u"/g"_s};
    // "::/b1::/b2" splits at the colons into two empty parts, "/b1", another empty part and "/b2".
    // Dropping the empty ones leaves two folders, in the order written.
    VTest::newRow("environment, empty parts dropped")
        << VString() << u"::/b1::/b2"_s << u"/s"_s << VStringList{u"/b1"_s, u"/b2"_s};
    // The relative "rel/b" is not resolved against any folder, and the closing colon adds no empty
    // entry.
    VTest::newRow("buildDir as written")
        << VString() << VString() << u"rel/b:/abs/b:"_s << VStringList{u"rel/b"_s, u"/abs/b"_s};
    VTest::newRow("a search near the document")
        << VString() << VString() << VString() << VStringList{u"T/w/build"_s};
}

void TestZelCodeModelBuild::sourcesInOrder()
{
    VFETCH(VString, global);
    VFETCH(VString, environment);
    VFETCH(VString, buildDir);
    VFETCH(VStringList, expected);

    // Made for each row, not just the last: a folder that the search could find must not turn up
    // in the result when a stronger source has a value.
    VVERIFY(makeFolder(root() + u"/w/build"_s));
    VZelToolingSettings settings(u"zells"_s);
    // An empty column leaves the source unset rather than setting it to an empty text.
    if (!buildDir.isEmpty())
        settings.addOption(u"buildDir"_s, buildDir);
    if (!environment.isEmpty())
        vSetEnv("ZELLS_BUILD_DIRS", environment);
    VZelCodeModel model(nullptr, &settings);
    if (!global.isEmpty())
        model.setBuildPathsForRootUrl(VByteArray(), {global});
    VCOMPARE(model.buildPathsForFileUrl(urlOf(root() + u"/w/Main.zel"_s)),
             expand(expected, root()));
}

// A project's ".zells.ini" serves its own documents only: a document of a
// project without one, opened after it, gets no build folder or import path
// of it (its build folder is searched near it), and the first project's
// documents get theirs again after it.
void TestZelCodeModelBuild::projectSettingsStayApart()
{
    // The "T" is replaced by the temporary folder before writing, so "buildDir" is absolute. The
    // import path "lib" stays relative and is expected back as a folder beside the ".zells.ini".
    VVERIFY(writeText(root() + u"/one/.zells.ini"_s,
                      u"buildDir=T/one/out\nimportPaths=lib\n"_s.replace(u"T"_s, root())));
    VVERIFY(makeFolder(root() + u"/two/build"_s));
    VZelToolingSettings settings(u"zells"_s);
    VZelCodeModel model(nullptr, &settings);
    const VString one = root() + u"/one/Main.zel"_s;
    const VString two = root() + u"/two/Main.zel"_s;

    // The first round shows that project one leaves nothing behind for project two. The second
    // shows the reverse: after a project without settings, project one still gets its own.
    for (int round = 0; round < 2; ++round) {
        VCOMPARE(model.buildPathsForFileUrl(urlOf(one)), expand({u"T/one/out"_s}, root()));
        // The model's own import paths depend on the machine, so they are asked for and put in
        // front instead of being written out.
        VCOMPARE(model.importPathsForFile(one),
                 model.importPaths() + expand({u"T/one/lib"_s}, root()));
        VCOMPARE(model.buildPathsForFileUrl(urlOf(two)), expand({u"T/two/build"_s}, root()));
        VCOMPARE(model.importPathsForFile(two), model.importPaths());
    }
}

void TestZelCodeModelBuild::searchNearDocument_data()
{
    // Folders below the temporary folder; a trailing "@N" gives a folder the
    // modification time N. The document is "w/src/main.zel".
    VTest::addColumn<VStringList>("folders");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("the nearest level wins")
        << VStringList{u"w/src/build"_s, u"w/build"_s} << VStringList{u"T/w/src/build"_s};
    VTest::newRow("a level up") << VStringList{u"w/build"_s} << VStringList{u"T/w/build"_s};
    // Both folders are candidates on the same level, so the modification time decides: 2000 beats
    // 1000. The next row turns the times around.
    VTest::newRow("the newer one")
        << VStringList{u"w/src/build@1000"_s, u"w/src/build-main.zel.x@2000"_s}
        << VStringList{u"T/w/src/build-main.zel.x"_s};
    VTest::newRow("the older one")
        << VStringList{u"w/src/build@3000"_s, u"w/src/build-main.zel.x@2000"_s}
        << VStringList{u"T/w/src/build"_s};
    // The longer name is listed, and so made, first. "build" must still win, which shows that
    // names decide a tie and not the order of creation.
    VTest::newRow("equal times: name order")
        << VStringList{u"w/src/build-main.zel.x@1000"_s, u"w/src/build@1000"_s}
        << VStringList{u"T/w/src/build"_s};
    VTest::newRow("the document's name needs a suffix")
        << VStringList{u"w/src/build-main.zel"_s} << VStringList();
    // The names differ in case or carry extra letters straight after "build". None of them counts,
    // so the search goes on to the level above and finds "w/build" there.
    VTest::newRow("other names are no build folders")
        << VStringList{u"w/src/Build"_s, u"w/src/build2"_s, u"w/src/builder"_s, u"w/build"_s}
        << VStringList{u"T/w/build"_s};
    VTest::newRow("a suffix after the last dot")
        << VStringList{u"w/src/build.debug"_s} << VStringList{u"T/w/src/build.debug"_s};
    VTest::newRow("build folder of another document")
        << VStringList{u"w/src/build-other.zel"_s} << VStringList();
    // The ending "=file" makes searchNearDocument() write a plain file under that name, which must
    // not pass for a build folder.
    VTest::newRow("a file named build") << VStringList{u"w/src/build=file"_s} << VStringList();
    VTest::newRow("nothing") << VStringList() << VStringList();
}

void TestZelCodeModelBuild::searchNearDocument()
{
    VFETCH(VStringList, folders);
    VFETCH(VStringList, expected);

    // Seven levels below the temporary folder: the search stays inside it.
    const VString base = root() + u"/1/2/3/4/5/6"_s;
    // Taken by value because the loop cuts the markers off the text.
    for (VString folder : folders) {
        if (folder.endsWith(u"=file"_s)) {
            // Five is the length of "=file".
            folder.chop(5);
            VVERIFY(writeText(base + u'/' + folder, u"x"_s));
            continue;
        }
        long time = 0;
        if (const vsizetype at = folder.indexOf(u'@'); at >= 0) {
            // "w/src/build@1000" gives the time 1000 and the folder "w/src/build". The number is
            // read first, since the next line cuts it off.
            time = folder.mid(at + 1).toLong();
            folder = folder.left(at);
        }
        VVERIFY(makeFolder(base + u'/' + folder));
        // Zero means that the row gave no time, and the folder keeps the one it got when made.
        // Adding an entry to a folder renews its modification time, so a time is set only once the
        // folder exists, and the rows put nothing into such a folder afterwards.
        if (time)
            VVERIFY(setTime(base + u'/' + folder, time));
    }
    VZelCodeModel model;
    VCOMPARE(model.buildPathsForFileUrl(urlOf(base + u"/w/src/main.zel"_s)),
             expand(expected, base));
}

void TestZelCodeModelBuild::dependencyFolders_data()
{
    // Build folders named through the environment, then the folders made
    // below the temporary folder (a "->" makes a link).
    VTest::addColumn<VString>("named");
    VTest::addColumn<VStringList>("folders");
    VTest::addColumn<VStringList>("expected");

    // The build folder itself comes first. Of its dependencies "y" comes before "x", although "x"
    // is made first; the order is part of what is tested.
    VTest::newRow("one level") << u"T/B"_s << VStringList{u"B/_deps/x"_s, u"B/_deps/y"_s}
                               << VStringList{u"T/B"_s, u"T/B/_deps/y"_s, u"T/B/_deps/x"_s};
    // The dependencies of "A" stand directly after "A" and before "B", not at the end of the whole
    // list.
    VTest::newRow("two build folders")
        << u"T/A:T/B"_s << VStringList{u"A/_deps/a1"_s, u"B/_deps/b1"_s}
        << VStringList{u"T/A"_s, u"T/A/_deps/a1"_s, u"T/B"_s, u"T/B/_deps/b1"_s};
    VTest::newRow("depth first") << u"T/B"_s << VStringList{u"B/_deps/x/_deps/z"_s, u"B/_deps/y"_s}
                                 << VStringList{u"T/B"_s, u"T/B/_deps/y"_s, u"T/B/_deps/x"_s,
                                                u"T/B/_deps/x/_deps/z"_s};
    // "a", "b" and "c" are listed, but the "_deps" folder inside "c" is not opened, so "d" is
    // missing. The limit bounds the walk on deep trees.
    VTest::newRow("three nested levels are not expanded")
        << u"T/B"_s << VStringList{u"B/_deps/a/_deps/b/_deps/c/_deps/d"_s}
        << VStringList{u"T/B"_s, u"T/B/_deps/a"_s, u"T/B/_deps/a/_deps/b"_s,
                       u"T/B/_deps/a/_deps/b/_deps/c"_s};
    // ".." is resolved from "B/_deps", so the link leads back to "B", and following it would list
    // the same folders again. "real" has to come first in the list: making it creates "B/_deps",
    // without which the link cannot be made.
    VTest::newRow("links are not followed")
        << u"T/B"_s << VStringList{u"B/_deps/real"_s, u"B/_deps/loop->.."_s}
        << VStringList{u"T/B"_s, u"T/B/_deps/real"_s};
    VTest::newRow("a file named _deps")
        << u"T/B"_s << VStringList{u"B/_deps=file"_s} << VStringList{u"T/B"_s};
}

void TestZelCodeModelBuild::dependencyFolders()
{
    VFETCH(VString, named);
    VFETCH(VStringList, folders);
    VFETCH(VStringList, expected);

    for (VString folder : folders) {
        if (folder.endsWith(u"=file"_s)) {
            folder.chop(5);
            VVERIFY(writeText(root() + u'/' + folder, u"x"_s));
        } else if (const vsizetype arrow = folder.indexOf(u"->"_s); arrow >= 0) {
            // For "B/_deps/loop->.." the text after the arrow, "..", is the target and the text
            // before it is the link. Only the link gets the temporary folder in front; the target
            // stays relative.
            VVERIFY(makeLink(folder.mid(arrow + 2), root() + u'/' + folder.left(arrow)));
        } else {
            VVERIFY(makeFolder(root() + u'/' + folder));
        }
    }
    // The colon-separated text is expanded as a whole, so "T/A:T/B" becomes two absolute folders.
    vSetEnv("ZELLS_BUILD_DIRS", VString(named).replace(u"T"_s, root()));
    VZelCodeModel model;
    VCOMPARE(model.buildPathsForFileUrl(urlOf(root() + u"/w/Main.zel"_s)),
             expand(expected, root()));
}

void TestZelCodeModelBuild::buildSettings_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("relative and absolute")
        << u"/p/src/x.zel"_s << VStringList{u"/p/src/imports"_s, u"/abs"_s};
    VTest::newRow("the deeper folder wins")
        << u"/p/src/sub/y.zel"_s << VStringList{u"/p/src/sub/own"_s};
    // "/p/src/deep/er" has no section of its own. The entry of "/p/src" applies, and "imports" is
    // resolved from that source folder, not from the folder of the document.
    VTest::newRow("relative to the source folder")
        << u"/p/src/deep/er/z.zel"_s << VStringList{u"/p/src/imports"_s, u"/abs"_s};
    // "/p/src2" starts with the characters of "/p/src" but is a different folder, so it gets no
    // import paths.
    VTest::newRow("whole folder names only") << u"/p/src2/x.zel"_s << VStringList();
    VTest::newRow("a folder written with a slash") << u"/q/a.zel"_s << VStringList{u"/q/lib"_s};
    VTest::newRow("no folder") << u"/r/a.zel"_s << VStringList();
}

void TestZelCodeModelBuild::buildSettings()
{
    VFETCH(VString, file);
    VFETCH(VStringList, expected);

    const VString build = root() + u"/build"_s;
    // Section names write "/" as "<SLASH>", so "[<SLASH>p<SLASH>src]" speaks for "/p/src".
    // "docDir" stands before the first section and holds for the whole build folder. The double
    // colon in "imports::/abs" leaves an empty part, which must be dropped.
    VVERIFY(writeText(build + u"/.vyr/.zells.build.ini"_s,
                      u"docDir=/p/doc\n"
                      "[<SLASH>p<SLASH>src]\nimportPaths=\"imports::/abs\"\n"
                      "[<SLASH>p<SLASH>src<SLASH>sub]\nimportPaths=own\n"
                      "[<SLASH>q<SLASH>]\nimportPaths=lib\n"_s));
    VZellsBuildInformation info;
    info.loadSettingsFrom({build});
    VCOMPARE(info.documentationFolder(), u"/p/doc"_s);
    // One module for each of the three sections; the "docDir" line above them adds none.
    VCOMPARE(info.modules().size(), vsizetype(3));
    VCOMPARE(info.importPathsFor(file), expected);

    // Through the code model: its own paths first, then the build folder's.
    VZelCodeModel model;
    model.setBuildPathsForRootUrl(VByteArray(), {build});
    VCOMPARE(model.importPathsForFile(file), model.importPaths() + expected);
}

void TestZelCodeModelBuild::buildSettingsReadOnce()
{
    const VString build = root() + u"/build"_s;
    const VString ini = build + u"/.vyr/.zells.build.ini"_s;
    VZellsBuildInformation info;
    // A folder without a file is looked at once as well.
    info.loadSettingsFrom({build});
    // The file appears only after the first look at the folder. The next load must not pick it up,
    // because the folder already counts as read.
    VVERIFY(writeText(ini, u"[<SLASH>p]\nimportPaths=/one\n"_s));
    info.loadSettingsFrom({build, build});
    VCOMPARE(info.importPathsFor(u"/p/a.zel"_s), VStringList());
    // The folder was passed three times in two calls but is recorded once.
    VCOMPARE(info.foldersRead().size(), vsizetype(1));

    // A new object starts with no folders read, so it does find the file. Naming the folder twice
    // in one call, and again in the next, must not add its module a second time.
    VZellsBuildInformation fresh;
    fresh.loadSettingsFrom({build, build});
    fresh.loadSettingsFrom({build});
    VCOMPARE(fresh.modules().size(), vsizetype(1));
    // Settings already read are kept: the rewritten file is not read again, and "/one" stays.
    VVERIFY(writeText(ini, u"[<SLASH>p]\nimportPaths=/two\n"_s));
    fresh.loadSettingsFrom({build});
    VCOMPARE(fresh.importPathsFor(u"/p/a.zel"_s), VStringList{u"/one"_s});
}

void TestZelCodeModelBuild::malformedBuildSettings()
{
    const VString build = root() + u"/build"_s;
    // Mixes a line without "=", a section line without its closing bracket, an empty section name
    // and a line with an empty key. The valid section after them must still be read, including the
    // import path that follows the bad key.
    VVERIFY(writeText(build + u"/.vyr/.zells.build.ini"_s,
                      u"this is no setting\n[<SLASH>p\nimportPaths=/broken\n[]\n"
                      "[<SLASH>ok]\n=novalue\nimportPaths=/good\n"_s));
    VZellsBuildInformation info;
    info.loadSettingsFrom({build});
    VCOMPARE(info.importPathsFor(u"/ok/a.zel"_s), VStringList{u"/good"_s});
    // The reader takes the rest of an unclosed section line as its name.
    VCOMPARE(info.importPathsFor(u"/p/a.zel"_s), VStringList{u"/broken"_s});
    // The broken sections must not end up applying to unrelated documents.
    VCOMPARE(info.importPathsFor(u"/x/a.zel"_s), VStringList());
}

void TestZelCodeModelBuild::urlToPath()
{
    const VString first = root() + u"/first.zel"_s;
    const VString second = root() + u"/second.zel"_s;
    const VString link = root() + u"/link.zel"_s;
    VVERIFY(writeText(first, u"Item {}"_s));
    VVERIFY(writeText(second, u"Item {}"_s));
    VVERIFY(makeLink(first, link));
    VZelCodeModel model;
    const VByteArray url = urlOf(link);
    // The URL names the link, but the path returned is that of the file behind it.
    VCOMPARE(model.url2Path(url, VZelCodeModel::UseCache), first);
    // The same link is pointed at another file, so the URL stays the same while its right answer
    // changes. That tells a cached answer from a fresh one.
    VVERIFY(::unlink(link.toUtf8().constData()) == 0);
    VVERIFY(makeLink(second, link));
    VCOMPARE(model.url2Path(url, VZelCodeModel::UseCache), first);
    VCOMPARE(model.url2Path(url, VZelCodeModel::ForceRefresh), second);
    // The forced lookup has also replaced the cached entry, so the ordinary lookup no longer gives
    // the first file.
    VCOMPARE(model.url2Path(url, VZelCodeModel::UseCache), second);
    // A path that does not exist is taken as it stands.
    VCOMPARE(model.url2Path(urlOf(root() + u"/none/x.zel"_s), VZelCodeModel::UseCache),
             root() + u"/none/x.zel"_s);
    // A URL that names no local file gives an empty path.
    VCOMPARE(model.url2Path("untitled:Untitled-1", VZelCodeModel::UseCache), VString());
}

void TestZelCodeModelBuild::workspaceRoots()
{
    VZelCodeModel model;
    model.setRootUrls({"file:///a", "file:///b"});
    // "b" is already a root and "c" is given twice. Each is kept once, in the order of first
    // appearance.
    model.addRootUrls({"file:///b", "file:///c", "file:///c"});
    VCOMPARE(model.rootUrls(), (VList<VByteArray>{"file:///a", "file:///b", "file:///c"}));
    model.setBuildPathsForRootUrl("file:///b", {u"/bb"_s});
    // "x" was never a root; removing it changes nothing.
    model.removeRootUrls({"file:///b", "file:///x"});
    VCOMPARE(model.rootUrls(), (VList<VByteArray>{"file:///a", "file:///c"}));
    // Removing a root does not remove its build folders; they are still found under the URL with
    // its closing slash.
    VCOMPARE(model.buildPathsForRootUrl("file:///b/"), VStringList{u"/bb"_s});
}

void TestZelCodeModelBuild::headerSearch_data()
{
    VTest::addColumn<VStringList>("names");
    VTest::addColumn<VStringList>("expected");
    VTest::addColumn<VStringList>("missing");

    VTest::newRow("found twice") << VStringList{u"a.h"_s}
                                 << VStringList{u"T/ws/a.h"_s, u"T/ws/sub/a.h"_s} << VStringList();
    // Read as a pattern, "*.h" would match both "a.h" files. It is compared as a plain name,
    // matches nothing and is reported missing. The next row does the same with a set of
    // characters.
    VTest::newRow("a wildcard is a name")
        << VStringList{u"*.h"_s} << VStringList() << VStringList{u"*.h"_s};
    VTest::newRow("a set is a name")
        << VStringList{u"[ab].h"_s} << VStringList() << VStringList{u"[ab].h"_s};
    VTest::newRow("found and missing")
        << VStringList{u"b.hpp"_s, u"gone.h"_s} << VStringList{u"T/ws/sub/b.hpp"_s}
        << VStringList{u"gone.h"_s};
    // "sub" exists in the workspace, but as a folder, so the name still counts as missing.
    VTest::newRow("folders are not files")
        << VStringList{u"sub"_s} << VStringList() << VStringList{u"sub"_s};
}

void TestZelCodeModelBuild::headerSearch()
{
    VFETCH(VStringList, names);
    VFETCH(VStringList, expected);
    VFETCH(VStringList, missing);

    VVERIFY(writeText(root() + u"/ws/a.h"_s, u"//"_s));
    VVERIFY(writeText(root() + u"/ws/sub/a.h"_s, u"//"_s));
    VVERIFY(writeText(root() + u"/ws/sub/b.hpp"_s, u"//"_s));
    // A link back up: the walk ends all the same.
    VVERIFY(makeLink(root() + u"/ws"_s, root() + u"/ws/sub/loop"_s));
    VZelCodeModel model;
    // The second root has no local path. It must neither stop the search nor add anything to it.
    model.setRootUrls({urlOf(root() + u"/ws"_s), "untitled:nothing"});
    VStringList found = model.findFilePathsFromFileNames(names);
    // The test does not depend on the order in which the folders are walked; the expected lists
    // are written in sorted order.
    found.sort();
    VCOMPARE(found, expand(expected, root()));
    // The set must hold the missing names and nothing else, so names that were found stay out of
    // it.
    VCOMPARE(model.ignoreForWatching(), VSet<VString>(missing.begin(), missing.end()));

    // A name not found is never searched again, even once the file exists.
    for (const VString &name : missing) {
        // Of the missing names only this one is created afterwards; the others stand for patterns
        // or for the existing folder.
        if (name == u"gone.h"_s) {
            VVERIFY(writeText(root() + u"/ws/gone.h"_s, u"//"_s));
            VCOMPARE(model.findFilePathsFromFileNames({name}), VStringList());
        }
    }
}

void TestZelCodeModelBuild::cmakeCalls_data()
{
    // Build folders below the temporary folder: "named" through the client,
    // "near" by the search, "setting" by "buildDir"; "+" marks a ".cmake"
    // entry. `enabled`: the owner allowed CMake calls.
    VTest::addColumn<bool>("enabled");
    VTest::addColumn<VString>("named");
    VTest::addColumn<VString>("setting");
    VTest::addColumn<VString>("versionExit");
    VTest::addColumn<bool>("noCMakeCalls");
    VTest::addColumn<VStringList>("calls");
    VTest::addColumn<int>("state");
    VTest::addColumn<VStringList>("warnings");

    const VString rebuildNamed = u"--build T/named -t all_zeltyperegistrations"_s;
    // Nothing has asked for cmake yet, so the state stays unknown rather than disabled, and no
    // warning is given.
    VTest::newRow("off unless allowed")
        << false << u"+"_s << VString() << u"0"_s << false << VStringList()
        << int(VZelCodeModel::CMakeUnknown) << VStringList();
    // The document is parsed three times, yet the version check and the rebuild are each expected
    // once.
    VTest::newRow("named folder rebuilt once")
        << true << u"+"_s << VString() << u"0"_s << false
        << VStringList{u"--version"_s, rebuildNamed} << int(VZelCodeModel::CMakeAvailable)
        << VStringList();
    // "-" makes the folder without a ".cmake" entry. The version check still runs and finds cmake,
    // but there is nothing to rebuild.
    VTest::newRow("named folder without .cmake")
        << true << u"-"_s << VString() << u"0"_s << false << VStringList{u"--version"_s}
        << int(VZelCodeModel::CMakeAvailable) << VStringList();
    VTest::newRow("a searched folder only gives import paths")
        << true << VString() << VString() << u"0"_s << false << VStringList{u"--version"_s}
        << int(VZelCodeModel::CMakeAvailable) << VStringList();
    VTest::newRow("buildDir only gives import paths")
        << true << VString() << u"+"_s << u"0"_s << false << VStringList{u"--version"_s}
        << int(VZelCodeModel::CMakeAvailable) << VStringList();
    // The failing version check switches the calls off, so no build follows although the folder
    // has its ".cmake" entry. The warning comes once, not with each of the three parses.
    VTest::newRow("cmake that fails")
        << true << u"+"_s << VString() << u"1"_s << false << VStringList{u"--version"_s}
        << int(VZelCodeModel::CMakeDisabled)
        << VStringList{u"default: Disabling CMake calls because CMake was not found."_s};
    // The setting outweighs enableCMakeCalls(): not even the version check is run.
    VTest::newRow("switched off in the settings")
        << true << u"+"_s << VString() << u"0"_s << true << VStringList()
        << int(VZelCodeModel::CMakeDisabled)
        << VStringList{u"default: Disabling CMake calls via .zells.ini setting."_s};
}

void TestZelCodeModelBuild::cmakeCalls()
{
    VFETCH(bool, enabled);
    VFETCH(VString, named);
    VFETCH(VString, setting);
    VFETCH(VString, versionExit);
    VFETCH(bool, noCMakeCalls);
    VFETCH(VStringList, calls);
    VFETCH(int, state);
    VFETCH(VStringList, warnings);

    // The script ends with the row's exit code when its first argument is "--version" and with 0
    // for other calls. With "1", cmake looks unusable from the first check on.
    FakeCMake cmake(root(),
                    u"case \"$1\" in --version) exit "_s + versionExit + u";; esac\nexit 0"_s);
    VVERIFY(cmake.isValid());
    // The document lies seven levels down, beside a folder the search finds.
    const VString docFolder = root() + u"/1/2/3/4/5/6/w"_s;
    // Made in each row, ".cmake" entry included, so a rebuild of a folder that was merely found by
    // the search would show up in the recorded calls.
    VVERIFY(makeFolder(docFolder + u"/build/.cmake"_s));
    // Pairs each mark with its folder. An empty mark makes no folder, "-" a bare one and "+" one
    // with a ".cmake" entry.
    for (const auto &[kind, folder] :
         {std::pair{named, root() + u"/named"_s}, std::pair{setting, root() + u"/setting"_s}}) {
        if (kind.isEmpty())
            continue;
        VVERIFY(makeFolder(folder));
        if (kind == u"+"_s)
            VVERIFY(makeFolder(folder + u"/.cmake"_s));
    }
    VZelToolingSettings settings(u"zells"_s);
    if (!setting.isEmpty())
        settings.addOption(u"buildDir"_s, root() + u"/setting"_s);
    if (noCMakeCalls)
        settings.addOption(u"no-cmake-calls"_s, u"true"_s);
    VZelCodeModel model(nullptr, &settings);
    if (enabled)
        model.enableCMakeCalls();
    if (!named.isEmpty())
        model.setBuildPathsForRootUrl(VByteArray(), {root() + u"/named"_s});

    const VByteArray url = urlOf(docFolder + u"/Main.zel"_s);
    // Has to exist before the first parse, since the warnings are given while the documents are
    // opened.
    MessageCapture capture(VtWarningMsg);
    for (int version = 1; version <= 3; ++version)
        model.newDocForOpenFile(url, version, u"Item {}\n"_s);
    VCOMPARE(cmake.calls(), expand(calls, root()));
    VCOMPARE(int(model.cmakeState()), state);
    // Other warnings may come up during a parse; just those beginning with "default: " are
    // compared with the row.
    VStringList defaultWarnings;
    for (const VString &m : capture.messages()) {
        if (m.startsWith(u"default: "_s))
            defaultWarnings.append(m);
    }
    VCOMPARE(defaultWarnings, warnings);
}

void TestZelCodeModelBuild::cmakeTimeOut()
{
    // The stand-in starts a build tool of its own, as cmake does, and
    // overruns: both are ended.
    const VString childPid = root() + u"/child.pid"_s;
    // The script starts one sleep in the background, writes that process's id to the file and then
    // sleeps itself. Both would last 20 seconds, far beyond the limit of 1000 milliseconds used
    // below.
    FakeCMake cmake(root(), u"sleep 20 &\necho $! > '"_s + childPid + u"'\nsleep 20"_s);
    VVERIFY(cmake.isValid());
    VVERIFY(makeFolder(root() + u"/b1/.cmake"_s));
    VVERIFY(makeFolder(root() + u"/b2"_s));
    VElapsedTimer timer;
    timer.start();
    VVERIFY(!VZelCodeModel::callCMakeBuild({root() + u"/b1"_s, root() + u"/b2"_s}, 1000));
    // Ten seconds lies well above the one-second limit and well below the script's 20, so a pass
    // means that the call was cut short and did not wait for the script to finish.
    VVERIFY(timer.elapsed() < 10000);
    // "b2" has no ".cmake" entry, so just the call for "b1" is recorded.
    VCOMPARE(cmake.calls(), expand({u"--build T/b1 -t all_zeltyperegistrations"_s}, root()));
    bool pidRead = false;
    // The script's echo ends the number with a newline, hence trimmed(). The flag tells a missing
    // or unreadable number from a real one.
    const long child = CodeModelTest::readText(childPid).trimmed().toLong(&pidRead);
    VVERIFY(pidRead && child > 0);
    // Polled because a killed process may take a moment to leave the process table or turn into a
    // zombie.
    VTRY_VERIFY_WITH_TIMEOUT(processEnded(child), 5000);
    // Without ".cmake" entries nothing runs, which counts as success.
    VVERIFY(VZelCodeModel::callCMakeBuild({root() + u"/b2"_s, root() + u"/none"_s}, 300));
    VCOMPARE(cmake.calls().size(), vsizetype(1));
}

void TestZelCodeModelBuild::cmakeAfterHeaderChange()
{
    FakeCMake cmake(root(), u"exit 0"_s);
    VVERIFY(cmake.isValid());
    const VString ws = root() + u"/ws"_s;
    VVERIFY(writeNativeWorkspace(ws, root() + u"/build"_s));

    VZelCodeModel model;
    model.enableCMakeCalls();
    model.setRootUrls({urlOf(ws)});
    model.setBuildPathsForRootUrl(urlOf(ws), {root() + u"/build"_s});
    const VByteArray url = urlOf(ws + u"/MyMod/Main.zel"_s);
    // Keeps the warnings of the parses out of the test's output; its messages are not compared.
    MessageCapture quiet(VtWarningMsg);
    model.newDocForOpenFile(url, 1, u"Hello {}\n"_s);
    const VString rebuild = u"--build "_s + root() + u"/build -t all_zeltyperegistrations"_s;
    VCOMPARE(cmake.calls(), (VStringList{u"--version"_s, rebuild}));
    // A changed document alone is no reason to rebuild: the count stays at the version check and
    // one build.
    model.newDocForOpenFile(url, 2, u"Hello { }\n"_s);
    VCOMPARE(cmake.calls().size(), vsizetype(2));

    // The header changes: the next parse rebuilds, once.
    VVERIFY(writeText(ws + u"/include/hello.h"_s, u"// two\n"_s));
    int version = 3;
    // Each poll opens the document again, because the change is noticed at some unknown later time
    // and the rebuild happens in a parse. The counter goes up with each try, so every parse gets a
    // new version number.
    VTRY_VERIFY_WITH_TIMEOUT(
        (model.newDocForOpenFile(url, version++, u"Hello {}\n"_s), cmake.calls().size() == 3),
        5000);
    // The rebuild has used up the change, so one more parse must not start another.
    model.newDocForOpenFile(url, version++, u"Hello { }\n"_s);
    VCOMPARE(cmake.calls().size(), vsizetype(3));
    VCOMPARE(cmake.calls().last(), rebuild);
}

void TestZelCodeModelBuild::disableCMakeCalls()
{
    FakeCMake cmake(root(), u"exit 0"_s);
    VVERIFY(cmake.isValid());
    const VString ws = root() + u"/ws"_s;
    VVERIFY(writeNativeWorkspace(ws, root() + u"/build"_s));

    VZelCodeModel model;
    model.enableCMakeCalls();
    model.setRootUrls({urlOf(ws)});
    model.setBuildPathsForRootUrl(VByteArray(), {root() + u"/build"_s});
    const VByteArray url = urlOf(ws + u"/MyMod/Main.zel"_s);
    MessageCapture quiet(VtWarningMsg);
    model.newDocForOpenFile(url, 1, u"Hello {}\n"_s);
    // The version check and the first build. Later counts are held against these two.
    VCOMPARE(cmake.calls().size(), vsizetype(2));

    model.disableCMakeCalls();
    VCOMPARE(int(model.cmakeState()), int(VZelCodeModel::CMakeDisabled));
    // Disabling is final for this model: enabling again must not bring the calls back, as the
    // unchanged state at the end shows.
    model.enableCMakeCalls();
    VVERIFY(writeText(ws + u"/include/hello.h"_s, u"// two\n"_s));
    // Gives a notice about the rewritten header time to arrive, so that a rebuild it might cause
    // would be seen below.
    VTest::vWait(300);
    // Reports a change directly as well, so the test does not hang on the file watcher alone. The
    // parse that follows would be the one to rebuild.
    model.onCppFileChanged(VString());
    model.newDocForOpenFile(url, 2, u"Hello { }\n"_s);
    VCOMPARE(cmake.calls().size(), vsizetype(2));
    VCOMPARE(int(model.cmakeState()), int(VZelCodeModel::CMakeDisabled));
}

VTEST_MAIN(TestZelCodeModelBuild)
