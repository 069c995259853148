// Module indexes and module scopes over module trees in temporary folders:
// finding the module's "zeldir" file on the load paths, the scopes per minor
// version, choosing exports by version, automatic exports, copies and
// merges, and the registration of loaded module files.

#include "zeldommoduletree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Types of the module "Mod": T at 2.0 and 2.3 (component A), at 2.3 again
// (component B) and at 3.1 (component C).
const VString modTypes = u"Module {\n"
                         u" Component { name: \"A\"; exports: [\"Mod/T 2.0\", \"Mod/T 2.3\"] }\n"
                         u" Component { name: \"B\"; exports: [\"Mod/T 2.3\"] }\n"
                         u" Component { name: \"C\"; exports: [\"Mod/T 3.1\"] }\n"
                         u"}\n"_s;

// Each test builds its own fixture, so no index or loaded file carries over from one test to the
// next. The tree is declared first and is therefore destroyed last, after the environment and its
// item.
struct IndexFixture
{
    ZelDomTest::ModuleTree tree;
    std::shared_ptr<DomEnvironment> env;
    DomItem envItem;

    IndexFixture()
    {
        tree.mkdir(u"p1"_s);
        tree.mkdir(u"p2"_s);
        // The order of the load paths is the search order, so p1 is looked at before p2. The rows
        // of zeldirsToLoad_data() depend on this.
        env = ZelDomTest::makeEnvironment({tree.path(u"p1"_s), tree.path(u"p2"_s)});
        envItem = DomItem(env);
    }

    // Asking for a changeable index gives one even when nothing was registered for the module,
    // which tests without loaded files count on. Later calls give the same index again. The
    // function can be const because only the environment behind the pointer changes, not the
    // fixture.
    std::shared_ptr<ModuleIndex> index(const VString &uri, int major) const
    {
        return env->moduleIndexWithUri(envItem, uri, major, EnvLookup::ThisAndBases,
                                       Changeable::Yes);
    }
    // Reaches the index by its path in the environment, so the index should exist first. The tests
    // see to that by calling index() or loadModTypes() beforehand.
    DomItem indexItem(const VString &uri, int major) const
    {
        return envItem.path(Paths::moduleIndexPath(uri, major));
    }
    // The module's types, read and registered as a loader does.
    std::shared_ptr<ZeltypesFile> loadModTypes() const
    {
        // The text is written to disk and also handed to the loader, so the loaded item and the
        // file at its path agree.
        const VString path = tree.write(u"p1/Mod/plugins.zeltypes"_s, modTypes);
        auto file = ZelDomTest::loadZeltypes(env, path, modTypes);
        // Registering makes the file a source of the indexes for each major version it exports to:
        // 2, from 2.0 and 2.3, and 3, from 3.1. The exports tests find their indexes by path and
        // rely on this step.
        file->ensureInModuleIndex(ZelDomTest::itemIn(env, file->canonicalPath()));
        return file;
    }
};

// "<component>/<object index>" of export items of the "Mod" types, or the
// export's type path as text.
VStringList selected(const VList<DomItem> &exports, const IndexFixture &f)
{
    // Each candidate below extends this path, for example with .components["A"][0].objects[1], and
    // is compared with the type path of the export.
    const Path typesPath = ExternalOwningItem::canonicalPathFor(
        DomType::ZeltypesFile, f.tree.path(u"p1/Mod/plugins.zeltypes"_s));
    VStringList res;
    for (const DomItem &e : exports) {
        const Export *exp = e.as<Export>();
        // The type path is the fallback text, so an export that matches no component still shows
        // in a failed comparison where it points. An item that is no export gives "?".
        VString text = exp ? exp->typePath.toString() : u"?"_s;
        for (const VString &c : {u"A"_s, u"B"_s, u"C"_s}) {
            // Two object indexes are enough, as A has the most exports, one object for each of its
            // two versions. Object 0 stands for 2.3 and object 1 for 2.0, the reverse of the order
            // in the text.
            for (int i = 0; i < 2; ++i) {
                if (exp && exp->typePath == typesPath.withField(u"components")
                                                .withKey(c)
                                                .withIndex(0)
                                                .withField(u"objects")
                                                .withIndex(i))
                    text = c + u"/"_s + VString::number(i);
            }
        }
        res.append(text);
    }
    return res;
}

// Gives the texts of all messages kept on the owner itself. Tests compare the whole list, so an
// unexpected extra message fails them as much as a missing one.
VStringList messagesOf(const OwningItem &owner)
{
    VStringList res;
    for (const ErrorMessage &m : owner.localErrors())
        res.append(m.message);
    return res;
}

} // namespace

// The declarations and the V_SLOT list have to name the same functions, so a new test goes into
// both. Tests that need an environment make their own IndexFixture, and the others work on a bare
// ModuleIndex.
class TestZelDomModuleIndex : public VObject
{
    V_OBJECT(TestZelDomModuleIndex, VObject)

private:
    void zeldirsToLoad_data();
    void zeldirsToLoad();
    void latestScope();
    void scopeKeys();
    void unversionedIndexScopes();
    void exportsByVersion_data();
    void exportsByVersion();
    void versionedAndUnversioned();
    void unversionedIndexWithVersionedEntries();
    void noSources();
    void scopeSubItems();
    void typeDescriptionSourcesOnce();
    void autoExportsListedOnce();
    void autoExportsCache();
    void mergeWith();
    void copyHasOwnScopes();
    void registration();
    void indexesInEnvironment();

    V_META_BEGIN
    V_SLOT(zeldirsToLoad_data)
    V_SLOT(zeldirsToLoad)
    V_SLOT(latestScope)
    V_SLOT(scopeKeys)
    V_SLOT(unversionedIndexScopes)
    V_SLOT(exportsByVersion_data)
    V_SLOT(exportsByVersion)
    V_SLOT(versionedAndUnversioned)
    V_SLOT(unversionedIndexWithVersionedEntries)
    V_SLOT(noSources)
    V_SLOT(scopeSubItems)
    V_SLOT(typeDescriptionSourcesOnce)
    V_SLOT(autoExportsListedOnce)
    V_SLOT(autoExportsCache)
    V_SLOT(mergeWith)
    V_SLOT(copyHasOwnScopes)
    V_SLOT(registration)
    V_SLOT(indexesInEnvironment)
    V_META_END
};

// The files, folders and the expected result are given relative to the temporary tree. An empty
// expected path means that no module file is found, and warns tells whether that is reported.
void TestZelDomModuleIndex::zeldirsToLoad_data()
{
    VTest::addColumn<VString>("uri");
    VTest::addColumn<int>("major");
    VTest::addColumn<VStringList>("files");
    VTest::addColumn<VStringList>("folders");
    VTest::addColumn<VString>("expected");
    VTest::addColumn<bool>("warns");

    VTest::newRow("versioned on the first path")
        << u"A.B"_s << 2
        << VStringList{u"p1/A/B.2/zeldir"_s, u"p2/A/B.2/zeldir"_s, u"p1/A/B/zeldir"_s}
        << VStringList{} << u"p1/A/B.2/zeldir"_s << false;
    // The folder with the major version is tried on all load paths before the one without it, so
    // p2/A/B.2 wins over p1/A/B although p1 comes first.
    VTest::newRow("versioned on the second path before unversioned on the first")
        << u"A.B"_s << 2 << VStringList{u"p2/A/B.2/zeldir"_s, u"p1/A/B/zeldir"_s} << VStringList{}
        << u"p2/A/B.2/zeldir"_s << false;
    // Among unversioned folders the order of the load paths decides, not the order in which the
    // files were written.
    VTest::newRow("unversioned on the first path")
        << u"A.B"_s << 2 << VStringList{u"p2/A/B/zeldir"_s, u"p1/A/B/zeldir"_s} << VStringList{}
        << u"p1/A/B/zeldir"_s << false;
    VTest::newRow("unversioned on the second path")
        << u"A.B"_s << 2 << VStringList{u"p2/A/B/zeldir"_s} << VStringList{} << u"p2/A/B/zeldir"_s
        << false;
    // A folder for major version 3 does not serve a request for 2, so the search ends with a
    // warning.
    VTest::newRow("other major version only")
        << u"A.B"_s << 2 << VStringList{u"p1/A/B.3/zeldir"_s} << VStringList{} << VString() << true;
    // A major version of -1 stands for none. The folder B.-1 is there to catch a search that
    // simply appends the number to the name.
    VTest::newRow("no major version: versioned folders not searched")
        << u"A.B"_s << -1 << VStringList{u"p1/A/B.-1/zeldir"_s, u"p2/A/B/zeldir"_s} << VStringList{}
        << u"p2/A/B/zeldir"_s << false;
    // The versioned folder would come first, but its zeldir is a directory, so the search has to
    // go on to the unversioned file on p2.
    VTest::newRow("a folder named zeldir is no file")
        << u"A.B"_s << 2 << VStringList{u"p2/A/B/zeldir"_s} << VStringList{u"p1/A/B.2/zeldir"_s}
        << u"p2/A/B/zeldir"_s << false;
    VTest::newRow("nothing") << u"A.B"_s << 2 << VStringList{} << VStringList{} << VString()
                             << true;
    // The built-in module may lack a module file, so here an empty result comes without a warning.
    VTest::newRow("built-in module without file")
        << u"ZEL"_s << 1 << VStringList{} << VStringList{} << VString() << false;
}

void TestZelDomModuleIndex::zeldirsToLoad()
{
    VFETCH(VString, uri);
    VFETCH(int, major);
    VFETCH(VStringList, files);
    VFETCH(VStringList, folders);
    VFETCH(VString, expected);
    VFETCH(bool, warns);
    const IndexFixture f;
    VVERIFY(f.tree.isValid());
    // A failed write gives an empty path. Checking it here keeps a problem with the temporary
    // folder from looking like a failed search.
    for (const VString &file : files)
        VVERIFY(!f.tree.write(file, u"module "_s + uri + u"\n"_s).isEmpty());
    for (const VString &folder : folders)
        VVERIFY(f.tree.mkdir(folder));
    // The capture has to be in place before the search runs, since the warning goes to the default
    // handler as well as to the index.
    ZelDomTest::DefaultHandlerCapture capture;
    const auto index = f.index(uri, major);
    const VList<Path> got = index->zeldirsToLoad(f.indexItem(uri, major));
    // The expected path is the item path of the file in the environment, with its full file name
    // as the key, and not the bare file name.
    const VList<Path> want =
        expected.isEmpty()
            ? VList<Path>()
            : VList<Path>{Path::fromString(u"$top.zeldirFileWithPath[\""_s + f.tree.path(expected) +
                                           u"\"].currentItem"_s)};
    VCOMPARE(got, want);
    // The search also records what it found among the sources of the index. Later tests call
    // zeldirsToLoad() for this effect before they ask for exports.
    VCOMPARE(index->sources(), want);
    // The message names all load paths in search order, so for A.B and 2 it reads "Failed to find
    // main zeldir file for A.B 2 in", then the full paths of p1 and p2 with a comma between them.
    const VString warning = u"Failed to find main zeldir file for "_s + uri + u" "_s +
                            VString::number(major) + u" in "_s + f.tree.path(u"p1"_s) + u", "_s +
                            f.tree.path(u"p2"_s) + u"."_s;
    VCOMPARE(messagesOf(*index), warns ? VStringList{warning} : VStringList{});
    VCOMPARE(capture.summary(), warns ? VStringList{u"Warning: "_s + warning} : VStringList{});
    if (warns) {
        // The comparison above has shown that there is exactly one message, so first() has
        // something to return.
        const ErrorMessage m = index->localErrors().values().first();
        VCOMPARE(m.errorGroups, (ErrorGroups{ErrorGroup("Dom"), ErrorGroup("Exports")}));
    }
}

// All negative minor versions mean the latest one and share a single scope, stored as -2 and found
// under the empty key. Other minor versions use their number as the key.
void TestZelDomModuleIndex::latestScope()
{
    ModuleIndex index(u"Mod"_s, 2);
    ModuleScope *latest = index.ensureMinorVersion(-2);
    VCOMPARE(index.ensureMinorVersion(-1), latest);
    VCOMPARE(index.ensureMinorVersion(-7), latest);
    VCOMPARE(latest->version(), Version(2, -2));
    VCOMPARE(latest->pathFromOwner(), Path::fromField(u"moduleScope").withKey(VString()));
    VCOMPARE(index.ensureMinorVersion(4)->pathFromOwner(),
             Path::fromField(u"moduleScope").withKey(u"4"_s));
    // The three calls with negative numbers have left one entry, -2, and the list comes out in
    // ascending order.
    VCOMPARE(index.minorVersions(), (VList<int>{-2, 4}));
}

void TestZelDomModuleIndex::scopeKeys()
{
    const IndexFixture f;
    const auto index = f.index(u"Mod"_s, 2);
    // The scopes are made out of order, 0, 3 and then the latest, to show that the keys below are
    // sorted. The latest scope is listed under the empty string, which sorts first.
    ModuleScope *s0 = index->ensureMinorVersion(0);
    index->ensureMinorVersion(3);
    ModuleScope *latest = index->ensureMinorVersion(-2);
    const DomItem scopes = f.indexItem(u"Mod"_s, 2).field(u"moduleScope");
    VCOMPARE(scopes.sortedKeys(), (VList<VString>{VString(), u"0"_s, u"3"_s}));
    // Upper and lower case do not matter for the word "latest", and the empty key means the same.
    for (const VString &key : {u"Latest"_s, u"latest"_s, u"LATEST"_s, VString()})
        VCOMPARE(scopes.key(key).as<ModuleScope>(), latest);
    VCOMPARE(scopes.key(u"0"_s).as<ModuleScope>(), s0);
    VCOMPARE(scopes.key(u"0"_s).canonicalPath(), Paths::moduleScopePath(u"Mod"_s, Version(2, 0)));
    // Looking a minor version up makes its scope.
    VCOMPARE(scopes.key(u"5"_s).as<ModuleScope>()->version(), Version(2, 5));
    VCOMPARE(index->minorVersions(), (VList<int>{-2, 0, 3, 5}));
    // A key that is not a whole number within the range of int finds nothing. 99999999999 is
    // beyond the greatest 32-bit value, 2147483647, and "1.5" has a fraction.
    for (const VString &key : {u"x"_s, u"99999999999"_s, u"1.5"_s})
        VVERIFY2(!scopes.key(key), key.toUtf8().constData());
    // Unlike the lookup of "5", the failed lookups must not leave a scope behind, so the count
    // stays at four.
    VCOMPARE(index->minorVersions().size(), 4);
}

// An index without a major version has no use for minor versions, so whichever one is asked for,
// the scope has the path with the empty key.
void TestZelDomModuleIndex::unversionedIndexScopes()
{
    ModuleIndex index(u"Mod"_s, -1);
    for (int minor : {3, 0, -2})
        VCOMPARE(index.ensureMinorVersion(minor)->pathFromOwner(),
                 Path::fromField(u"moduleScope").withKey(VString()));
}

// The rule is to take the greatest exported minor version that is not above the one asked for.
// Major version 2 exports minors 0 and 3, so 9 and 3 choose 3, while 2 and 0 choose 0. A negative
// minor takes the greatest. Major version 3 has only minor 1, so asking for 0 finds nothing.
void TestZelDomModuleIndex::exportsByVersion_data()
{
    VTest::addColumn<int>("major");
    VTest::addColumn<int>("minor");
    VTest::addColumn<VStringList>("expected");
    VTest::newRow("latest") << 2 << -2 << VStringList{u"A/0"_s, u"B/0"_s};
    VTest::newRow("the minor asked") << 2 << 3 << VStringList{u"A/0"_s, u"B/0"_s};
    VTest::newRow("above the greatest") << 2 << 9 << VStringList{u"A/0"_s, u"B/0"_s};
    VTest::newRow("between") << 2 << 2 << VStringList{u"A/1"_s};
    VTest::newRow("lowest") << 2 << 0 << VStringList{u"A/1"_s};
    VTest::newRow("other major, latest") << 3 << -2 << VStringList{u"C/0"_s};
    VTest::newRow("other major, below its minor") << 3 << 0 << VStringList{};
}

void TestZelDomModuleIndex::exportsByVersion()
{
    VFETCH(int, major);
    VFETCH(int, minor);
    VFETCH(VStringList, expected);
    const IndexFixture f;
    f.loadModTypes();
    const DomItem indexItem = f.indexItem(u"Mod"_s, major);
    const ModuleIndex *index = indexItem.as<ModuleIndex>();
    VVERIFY(index);
    VCOMPARE(selected(index->exportsWithNameAndMinorVersion(indexItem, u"T"_s, minor), f),
             expected);
    // The names do not depend on the minor version asked for. T is listed even in the row where no
    // export of it fits.
    VCOMPARE(index->exportNames(indexItem), VSet<VString>{u"T"_s});
    // All entries here have a version, so no complaint about mixed entries may appear.
    VVERIFY(index->localErrors().isEmpty());
    // A scope answers the same through its "exports".
    const DomItem scopeExports = indexItem.field(u"moduleScope")
                                     .key(minor < 0 ? VString() : VString::number(minor))
                                     .field(u"exports")
                                     .key(u"T"_s);
    // A negative minor turns into the empty key of the latest scope. The other keys may name
    // minors that no type exports, such as 9, as the lookup makes the scope.
    VCOMPARE(selected(scopeExports.values(), f), expected);
}

// Mixing the two kinds of entries is reported but does not hide either: the matching versioned
// exports come first and the unversioned one follows.
void TestZelDomModuleIndex::versionedAndUnversioned()
{
    const IndexFixture f;
    f.loadModTypes();
    // A module file in a folder without version exports T without one.
    const VString code = u"module Mod\nT T.zel\n"_s;
    // This only loads the file into the environment. It is not registered with the index here.
    const auto zeldir = ZelDomTest::loadZeldir(f.env, f.tree.write(u"p1/Mod/zeldir"_s, code), code);
    const auto index = f.index(u"Mod"_s, 2);
    const DomItem indexItem = f.indexItem(u"Mod"_s, 2);
    // This call finds p1/Mod/zeldir and makes it a source of the index, next to the types file
    // that loadModTypes() registered. It returns just the module file, hence one path.
    VCOMPARE(index->zeldirsToLoad(indexItem).size(), 1);
    const VList<DomItem> got = index->exportsWithNameAndMinorVersion(indexItem, u"T"_s, -2);
    // Three exports are expected: A and B at 2.3, then T from the module file. The count is
    // checked before the parts are picked out by position.
    VCOMPARE(got.size(), 3);
    VCOMPARE(selected(got.mid(0, 2), f), (VStringList{u"A/0"_s, u"B/0"_s}));
    VCOMPARE(got.at(2).as<Export>()->exportSourcePath, zeldir->canonicalPath());
    VCOMPARE(messagesOf(*index),
             VStringList{u"Module Mod (major version 2) has versioned and unversioned entries "
                         u"for 'T'"_s});
    const ErrorMessage m = index->localErrors().values().first();
    VCOMPARE(m.errorGroups, myVersioningErrors());
    // The message is attached to the name in the exports of the latest scope, the scope that was
    // asked, and not to either of the files.
    VCOMPARE(
        m.path,
        Paths::moduleScopePath(u"Mod"_s, Version(2, -2)).withField(u"exports").withKey(u"T"_s));
}

// The opposite mix: the index has no major version, but its source has versioned entries only.
// They give no exports and are reported instead.
void TestZelDomModuleIndex::unversionedIndexWithVersionedEntries()
{
    const IndexFixture f;
    const auto types = f.loadModTypes();
    const auto index = f.index(u"Mod"_s, -1);
    // Registration put the types file into the indexes for 2 and 3, not into the one for -1, so it
    // is added by hand.
    index->addTypeDescriptionSource(types->canonicalPath());
    const DomItem indexItem = f.indexItem(u"Mod"_s, -1);
    VVERIFY(index->exportsWithNameAndMinorVersion(indexItem, u"T"_s, 0).isEmpty());
    // One message per versioned entry, kept once each.
    VCOMPARE(messagesOf(*index),
             VStringList{u"Module Mod (unversioned) has versioned entries for 'T' from "_s +
                         types->canonicalPath().toString()});
}

// With no sources every question gets an empty answer. The search for a module file is not run
// here, so an index is usable before that.
void TestZelDomModuleIndex::noSources()
{
    const IndexFixture f;
    const auto index = f.index(u"Mod"_s, 2);
    const DomItem indexItem = f.indexItem(u"Mod"_s, 2);
    for (int minor : {-2, 0, 5})
        VVERIFY(index->exportsWithNameAndMinorVersion(indexItem, u"T"_s, minor).isEmpty());
    VVERIFY(index->exportNames(indexItem).isEmpty());
    VVERIFY(index->autoExports(indexItem).isEmpty());
}

void TestZelDomModuleIndex::scopeSubItems()
{
    const IndexFixture f;
    f.loadModTypes();
    // No type is exported at minor version 2. The scope is made by the lookup, and T is still in
    // its exports because 2.0 is the nearest version below.
    const DomItem scope = f.indexItem(u"Mod"_s, 2).field(u"moduleScope").key(u"2"_s);
    VCOMPARE(scope.internalKind(), DomType::ModuleScope);
    // The fields are compared as a list, so their order counts as well.
    VCOMPARE(scope.fields(), (VList<VString>{u"uri"_s, u"version"_s, u"exports"_s, u"symbols"_s,
                                             u"autoExports"_s}));
    VCOMPARE(scope.field(u"uri").value().toString(), u"Mod"_s);
    VCOMPARE(*scope.field(u"version").as<Version>(), Version(2, 2));
    VCOMPARE(scope.field(u"exports").keys(), VSet<VString>{u"T"_s});
    VCOMPARE(scope.field(u"symbols").keys(), VSet<VString>{u"T"_s});
    const DomItem symbol = scope.field(u"symbols").key(u"T"_s);
    VCOMPARE(symbol.indexes(), 1);
    // A symbol holds a reference relative to the current object, leading to the exports of the
    // same scope, and does not repeat the exports themselves.
    VCOMPARE(symbol.index(0).as<Reference>()->referredObjectPath,
             Path::fromCurrent(PathCurrent::Obj).withField(u"exports").withKey(u"T"_s));
    VCOMPARE(scope.canonicalPath(), Paths::moduleScopePath(u"Mod"_s, Version(2, 2)));
    VCOMPARE(scope.containingObject().internalKind(), DomType::ModuleIndex);

    const DomItem indexItem = f.indexItem(u"Mod"_s, 2);
    VCOMPARE(indexItem.fields(), (VList<VString>{u"uri"_s, u"majorVersion"_s, u"moduleScope"_s,
                                                 u"sources"_s, u"autoExports"_s}));
    VCOMPARE(indexItem.field(u"majorVersion").value().toInteger(), 2);
    // The types file has several exports for major version 2 but is listed as a source once.
    VCOMPARE(indexItem.field(u"sources").indexes(), 1);
}

// Adding a source a second time neither repeats it nor moves it: after a, b, a the list is still
// a, b.
void TestZelDomModuleIndex::typeDescriptionSourcesOnce()
{
    ModuleIndex index(u"Mod"_s, 1);
    const Path a = Path::fromField(u"a");
    const Path b = Path::fromField(u"b");
    index.addTypeDescriptionSource(a);
    index.addTypeDescriptionSource(b);
    index.addTypeDescriptionSource(a);
    VCOMPARE(index.sources(), (VList<Path>{a, b}));
}

void TestZelDomModuleIndex::autoExportsListedOnce()
{
    const IndexFixture f;
    // An import marked auto takes its version from the importing module. As the index is for major
    // version 1, Bar comes out as "Bar 1" and is flagged as inheriting.
    const VString code = u"module Mod\nimport Bar auto\nimport Baz 1.0\n"_s;
    const auto first =
        ZelDomTest::loadZeldir(f.env, f.tree.write(u"p1/Mod.1/zeldir"_s, code), code);
    const VString other = u"module Mod\nimport Bar auto\nimport Bar 2.0\n"_s;
    const auto second =
        ZelDomTest::loadZeldir(f.env, f.tree.write(u"p2/Mod.1/zeldir"_s, other), other);
    const auto index = f.index(u"Mod"_s, 1);
    const DomItem indexItem = f.indexItem(u"Mod"_s, 1);
    // The versioned one is the module file; the other one is listed as a source too.
    index->addTypeDescriptionSource(second->canonicalPath());
    // The folder on p1 is found first, so the file on p2 is not returned by the search and counts
    // only because it was added above.
    VCOMPARE(index->zeldirsToLoad(indexItem).size(), 1);
    // The four import lines of the two files give three entries. They are sorted, not kept in file
    // order, since Bar 2.0 from the second file stands before Baz 1.0 from the first.
    VStringList got;
    for (const DomItem &a : index->autoExports(indexItem)) {
        const ModuleAutoExport *e = a.as<ModuleAutoExport>();
        got.append(e->import.uri.toString() + u" "_s + e->import.version.stringValue() +
                   (e->inheritVersion ? u" inherit"_s : VString()));
    }
    // Bar auto from the second file is the same as from the first; Bar 2.0 is not.
    VCOMPARE(got, (VStringList{u"Bar 1 inherit"_s, u"Bar 2.0"_s, u"Baz 1.0"_s}));
    // The module scopes show the same list.
    VCOMPARE(indexItem.field(u"moduleScope").key(u"0"_s).field(u"autoExports").indexes(), 3);
}

// Puts entries of its own into the reference cache to tell apart an answer taken from there and
// one worked out from the sources.
void TestZelDomModuleIndex::autoExportsCache()
{
    const IndexFixture f;
    const VString code = u"module Mod\nimport Bar auto\n"_s;
    ZelDomTest::loadZeldir(f.env, f.tree.write(u"p1/Mod.1/zeldir"_s, code), code);
    const auto index = f.index(u"Mod"_s, 1);
    const DomItem indexItem = f.indexItem(u"Mod"_s, 1);
    // Makes the module file a source, without which a fresh computation would find no auto exports
    // either and the checks below would prove nothing.
    index->zeldirsToLoad(indexItem);
    const Path cachePath = Paths::moduleIndexPath(u"Mod"_s, 1).withField(u"autoExports");

    // A cached answer is taken without reading the sources.
    RefCacheEntry none;
    // Marked as complete but without paths, the entry says that there are no auto exports. The
    // module file does have one, so an empty answer can only come from the cache.
    none.cached = RefCacheEntry::Cached::All;
    VVERIFY(RefCacheEntry::addForPath(indexItem, cachePath, none));
    VVERIFY(index->autoExports(indexItem).isEmpty());

    // An outdated one is computed afresh and replaced.
    RefCacheEntry stale;
    stale.cached = RefCacheEntry::Cached::All;
    // The path leads to a file that was never loaded, so it resolves to nothing and the entry
    // counts as outdated.
    stale.canonicalPaths = {Path::fromString(u"$top.zeldirFileWithPath[\"/gone\"].currentItem"_s)};
    VVERIFY(RefCacheEntry::addForPath(indexItem, cachePath, stale));
    ZelDomTest::DefaultHandlerCapture capture;
    // The expected warning has to be announced before the call that causes it.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^referenceCache outdated"_s));
    VCOMPARE(index->autoExports(indexItem).size(), 1);
    // The entry now holds the path of the one real auto export, which the checks below resolve in
    // the environment.
    const RefCacheEntry now = RefCacheEntry::forPath(indexItem, cachePath);
    VCOMPARE(now.cached, RefCacheEntry::Cached::All);
    VCOMPARE(now.canonicalPaths.size(), 1);
    VCOMPARE(f.envItem.path(now.canonicalPaths.first()).internalKind(), DomType::ModuleAutoExport);
    // The next call answers from the cache.
    VCOMPARE(index->autoExports(indexItem).size(), 1);
}

// The index has minor version 0 and source a, the other one has 1 and the latest, with sources b
// and a. Merging joins both sets: the minors become -2, 0, 1, and b is appended while a is not
// repeated.
void TestZelDomModuleIndex::mergeWith()
{
    auto other = std::make_shared<ModuleIndex>(u"Mod"_s, 1);
    ModuleScope *otherScope = other->ensureMinorVersion(1);
    other->ensureMinorVersion(-2);
    other->addTypeDescriptionSource(Path::fromField(u"b"));
    other->addTypeDescriptionSource(Path::fromField(u"a"));
    ModuleIndex index(u"Mod"_s, 1);
    index.ensureMinorVersion(0);
    index.addTypeDescriptionSource(Path::fromField(u"a"));
    index.mergeWith(other);
    // Merging with a null pointer is allowed and changes nothing.
    index.mergeWith(nullptr);
    VCOMPARE(index.minorVersions(), (VList<int>{-2, 0, 1}));
    // The scope for minor version 1 was made anew, as a scope belongs to one index. Sharing the
    // pointer would tie this index to the lifetime of the other.
    VVERIFY(index.ensureMinorVersion(1) != otherScope);
    VCOMPARE(index.sources(), (VList<Path>{Path::fromField(u"a"), Path::fromField(u"b")}));
}

void TestZelDomModuleIndex::copyHasOwnScopes()
{
    const IndexFixture f;
    const auto index = f.index(u"Mod"_s, 1);
    index->addTypeDescriptionSource(Path::fromField(u"a"));
    ModuleScope *scope = index->ensureMinorVersion(2);
    // doCopy() returns the base pointer, so it is cast back to reach the members of the index.
    const auto copy =
        std::static_pointer_cast<ModuleIndex>(index->doCopy(f.indexItem(u"Mod"_s, 1)));
    VCOMPARE(copy->uri(), u"Mod"_s);
    VCOMPARE(copy->majorVersion(), 1);
    VCOMPARE(copy->derivedFrom(), index->revision());
    VCOMPARE(copy->sources(), index->sources());
    // The check has to come before ensureMinorVersion(), which would make a missing scope and so
    // hide that the copy lacked it.
    VCOMPARE(copy->minorVersions(), VList<int>{2});
    VVERIFY(copy->ensureMinorVersion(2) != scope);
}

void TestZelDomModuleIndex::registration()
{
    const IndexFixture f;
    const auto types = f.loadModTypes();
    // The types file exports T for 2.0, 2.3 and 3.1, which gives one index for each of the two
    // major versions, both with the same source.
    for (int major : {2, 3}) {
        const auto index = f.env->moduleIndexWithUri(f.envItem, u"Mod"_s, major);
        VVERIFY(index);
        VCOMPARE(index->sources(), VList<Path>{types->canonicalPath()});
    }
    VCOMPARE(f.env->moduleIndexMajorVersions(f.envItem, u"Mod"_s), (VSet<int>{2, 3}));
    // Registering again adds nothing.
    types->ensureInModuleIndex(ZelDomTest::itemIn(f.env, types->canonicalPath()));
    VCOMPARE(f.env->moduleIndexWithUri(f.envItem, u"Mod"_s, 2)->sources().size(), 1);

    // A gives major version 1 and B gives 4. C has no version and adds no major version of its
    // own.
    const VString code = u"module Foo\nA 1.0 A.zel\nB 4.2 B.zel\nC C.zel\n"_s;
    const auto zeldir = ZelDomTest::loadZeldir(f.env, f.tree.write(u"p1/Foo/zeldir"_s, code), code);
    // Loading alone does not register a module file; this step does, under the uri passed in.
    zeldir->ensureInModuleIndex(ZelDomTest::itemIn(f.env, zeldir->canonicalPath()), u"Foo"_s);
    VCOMPARE(f.env->moduleIndexMajorVersions(f.envItem, u"Foo"_s), (VSet<int>{1, 4}));

    // Outside an environment nothing happens.
    const auto loose = ZeldirFile::fromPathAndCode(f.tree.path(u"p1/Foo/zeldir"_s), code);
    loose->ensureInModuleIndex(DomItem(), u"Loose"_s);
    // Foo being listed shows that the list of uris is filled, so the absence of Loose below means
    // something.
    VVERIFY(f.env->moduleIndexUris(f.envItem).contains(u"Foo"_s));
    VVERIFY(!f.env->moduleIndexUris(f.envItem).contains(u"Loose"_s));
}

// Covers how an environment keeps its indexes: one for each uri and major version, reachable by
// key, and shared with a child environment until the child wants to change one.
void TestZelDomModuleIndex::indexesInEnvironment()
{
    const IndexFixture f;
    const auto one = f.index(u"Mod"_s, 1);
    const auto two = f.index(u"Mod"_s, 2);
    VCOMPARE(f.index(u"Mod"_s, 2), two);
    const DomItem byMajor = f.envItem.field(u"moduleIndexWithUri").key(u"Mod"_s);
    // Besides the major versions there is the key "Latest", which leads to the greatest of them,
    // here 2. It may be written in lower case too.
    VCOMPARE(byMajor.sortedKeys(), (VList<VString>{u"1"_s, u"2"_s, u"Latest"_s}));
    VCOMPARE(byMajor.key(u"latest"_s).as<ModuleIndex>(), two.get());
    VCOMPARE(byMajor.key(u"1"_s).as<ModuleIndex>(), one.get());
    VVERIFY(!byMajor.key(u"x"_s));
    // A child environment copies the base's index when it asks to change it.
    auto child = std::make_shared<DomEnvironment>(
        f.env, VStringList(), DomEnvironment::Option::SingleThreaded, DomCreationOption::Plain);
    const DomItem childItem(child);
    // A plain lookup in the child falls through to the base and gives the very same index.
    VCOMPARE(child->moduleIndexWithUri(childItem, u"Mod"_s, 1), one);
    const auto own =
        child->moduleIndexWithUri(childItem, u"Mod"_s, 1, EnvLookup::ThisAndBases, Changeable::Yes);
    VVERIFY(own != one);
    VCOMPARE(own->derivedFrom(), one->revision());
    // Once the child has its own copy, even a plain lookup there finds the copy first, while the
    // base goes on giving its original.
    VCOMPARE(child->moduleIndexWithUri(childItem, u"Mod"_s, 1), own);
    VCOMPARE(f.env->moduleIndexWithUri(f.envItem, u"Mod"_s, 1), one);
}

VTEST_MAIN(TestZelDomModuleIndex)
