// Module-definition files ("zeldir") written into temporary module folders:
// what their lines become (exports, imports, automatic exports, type
// descriptions), their problems, and the sub-items they publish.

#include "zeldommoduletree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompaths.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A missing Version item reads as "none". The numbers are printed raw, so negative ones show in
// the rows: "-1.0" for an export in a plain folder, "3.-2" for an import whose minor is not given.
VString versionText(const DomItem &v)
{
    const Version *version = v.as<Version>();
    if (!version)
        return u"none"_s;
    return VString::number(version->majorVersion) + u"."_s + VString::number(version->minorVersion);
}

// "<name>|<major>.<minor>|<type path>|<singleton internal>" per export, in
// name order and then index order.
VStringList exportSummary(const DomItem &file)
{
    // Built as text lines so that one list comparison covers name, version, target and flags
    // together, and a failure shows the whole line.
    VStringList res;
    const DomItem exports = file.field(u"exports");
    // The names are sorted to give the lines a stable order; the exports of one name keep their
    // index order, which is part of what is compared.
    for (const VString &name : exports.sortedKeys()) {
        for (const DomItem &e : exports.key(name).values()) {
            // The flags are appended in one fixed order, so the rows must say "singleton internal"
            // and not the reverse. Without flags the line ends in a bare "|".
            VStringList flags;
            if (e.field(u"isSingleton").value().toBool())
                flags.append(u"singleton"_s);
            if (e.field(u"isInternal").value().toBool())
                flags.append(u"internal"_s);
            // An item that does not hold an Export yields "?" as its type path, so the comparison
            // fails with readable text instead of a null access.
            const Export *exp = e.as<Export>();
            res.append(name + u"|"_s + versionText(e.field(u"version")) + u"|"_s +
                       (exp ? exp->typePath.toString() : u"?"_s) + u"|"_s + flags.join(u" "_s));
        }
    }
    return res;
}

// "<uri>|<major>.<minor>" per import; "|<inheritVersion>" for automatic exports.
VStringList importSummary(const DomItem &list, bool autoExports)
{
    VStringList res;
    for (const DomItem &i : list.values()) {
        // An automatic export wraps its import in a sub-item, whereas an entry of the "imports"
        // list is the import itself. Passing the wrong flag for a list would look for the URI and
        // the version at the wrong level.
        const DomItem imp = autoExports ? i.field(u"import") : i;
        VString line =
            imp.field(u"uri").value().toString() + u"|"_s + versionText(imp.field(u"version"));
        if (autoExports)
            line += i.field(u"inheritVersion").value().toBool() ? u"|true"_s : u"|false"_s;
        res.append(line);
    }
    return res;
}

} // namespace

class TestZelDomZeldirFile : public VObject
{
    V_OBJECT(TestZelDomZeldirFile, VObject)

private:
    void exports_data();
    void exports();
    void moduleUri();
    void imports_data();
    void imports();
    void typeDescriptions_data();
    void typeDescriptions();
    void invalidPath_data();
    void invalidPath();
    void syntaxErrors();
    void subItems();
    void copyKeepsEverything();

    // Repeats the slots declared above in the same order; keep the two lists in step when a test
    // is added or renamed.
    V_META_BEGIN
    V_SLOT(exports_data)
    V_SLOT(exports)
    V_SLOT(moduleUri)
    V_SLOT(imports_data)
    V_SLOT(imports)
    V_SLOT(typeDescriptions_data)
    V_SLOT(typeDescriptions)
    V_SLOT(invalidPath_data)
    V_SLOT(invalidPath)
    V_SLOT(syntaxErrors)
    V_SLOT(subItems)
    V_SLOT(copyKeepsEverything)
    V_META_END
};

// Rows for exports(), which fetches the columns by these names. The file in the third column is
// relative to the row's folder, because the temporary root is known only when the test runs.
void TestZelDomZeldirFile::exports_data()
{
    VTest::addColumn<VString>("folder");
    VTest::addColumn<VString>("line");
    // "<name>|<major>.<minor>|<zel or js>:<file>|<flags>"
    VTest::addColumn<VString>("expected");
    // Major versions the file must report, in ascending order. Rows whose export reads -1.0 expect
    // an empty list: an unversioned export contributes no major.
    VTest::addColumn<VList<int>>("majors");

    // The line gives no version, so the folder suffix supplies the major and the minor becomes 0:
    // "Foo.2" makes 2.0.
    VTest::newRow("versioned folder")
        << u"Foo.2"_s << u"Button Button.zel"_s << u"Button|2.0|zel:Button.zel|"_s << VList<int>{2};
    VTest::newRow("plain folder") << u"Foo"_s << u"Button Button.zel"_s
                                  << u"Button|-1.0|zel:Button.zel|"_s << VList<int>{};
    // A suffix of 0 counts as no version: the export reads -1.0, as in a plain folder, and not
    // 0.0.
    VTest::newRow("folder version 0")
        << u"Foo.0"_s << u"Button Button.zel"_s << u"Button|-1.0|zel:Button.zel|"_s << VList<int>{};
    VTest::newRow("folder suffix not a number")
        << u"Foo.x"_s << u"Button Button.zel"_s << u"Button|-1.0|zel:Button.zel|"_s << VList<int>{};
    // The version on the line replaces that of the folder completely: "Foo.2" with "1.3" gives
    // 1.3, and the majors hold 1 but not 2.
    VTest::newRow("entry version wins") << u"Foo.2"_s << u"Button 1.3 Button.zel"_s
                                        << u"Button|1.3|zel:Button.zel|"_s << VList<int>{1};
    VTest::newRow("major only") << u"Foo"_s << u"Button 1 Button.zel"_s
                                << u"Button|1.0|zel:Button.zel|"_s << VList<int>{1};
    VTest::newRow("singleton internal")
        << u"Foo"_s << u"singleton internal Theme 2.1 Theme.zel"_s
        << u"Theme|2.1|zel:Theme.zel|singleton internal"_s << VList<int>{2};
    // A script export is a singleton without the keyword on its line, and its type path leads to
    // the JavaScript file rather than to a document.
    VTest::newRow("script") << u"Foo.3"_s << u"Helpers 1.0 helpers.js"_s
                            << u"Helpers|1.0|js:helpers.js|singleton"_s << VList<int>{1};
    // The .mjs suffix is taken as a script too, and the folder's major applies to scripts as it
    // does to documents.
    VTest::newRow("script in versioned folder")
        << u"Foo.3"_s << u"Helpers helpers.mjs"_s << u"Helpers|3.0|js:helpers.mjs|singleton"_s
        << VList<int>{3};
    // exports() does not create Missing.zel. The export is still made with its usual type path, so
    // converting a line does not depend on the target being there.
    VTest::newRow("file not there") << u"Foo.2"_s << u"Button 2.0 Missing.zel"_s
                                    << u"Button|2.0|zel:Missing.zel|"_s << VList<int>{2};
}

void TestZelDomZeldirFile::exports()
{
    VFETCH(VString, folder);
    VFETCH(VString, line);
    VFETCH(VString, expected);
    VFETCH(VList<int>, majors);
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // These are the targets the rows name, apart from Missing.zel. An empty path from write()
    // means the file could not be created, which ends the test here rather than in a confusing
    // comparison later.
    for (const VString &f : {u"Button.zel"_s, u"Theme.zel"_s, u"helpers.js"_s, u"helpers.mjs"_s})
        VVERIFY(!tree.write(folder + u"/"_s + f, u"Item {}\n"_s).isEmpty());
    // The module line is the same for every row, which is why the URI can be compared with "Foo"
    // at the end.
    const VString code = u"module Foo\n"_s + line + u"\n"_s;
    const VString zeldirPath = tree.write(folder + u"/zeldir"_s, code);

    const auto env = ZelDomTest::makeEnvironment();
    const auto file = ZelDomTest::loadZeldir(env, zeldirPath, code);
    VVERIFY(file->isValid());
    const DomItem item = ZelDomTest::itemIn(env, file->canonicalPath());
    VCOMPARE(item.internalKind(), DomType::ZeldirFile);

    // The type path of a document is its main object, that of a script the
    // root component of the JavaScript file.
    const VStringList parts = expected.split(u'|');
    const VStringList kindAndFile = parts.at(2).split(u':');
    const VString kind = kindAndFile.at(0);
    const VString target = tree.path(folder + u"/"_s + kindAndFile.at(1));
    const Path typePath =
        kind == u"zel"_s ? Path::fromString(u"$top.zelFileWithPath[\""_s + target +
                                            u"\"].currentItem.components[\"\"][0].objects[0]"_s)
                         : Path::fromString(u"$top.jsFileWithPath[\""_s + target +
                                            u"\"].currentItem.rootComponent"_s);
    // The path goes through Path and back to text, so both sides use the same notation.
    // "Button|2.0|zel:Button.zel|" keeps its first two parts and its empty flags; the third
    // becomes the full path below $top.
    const VString want =
        parts.at(0) + u"|"_s + parts.at(1) + u"|"_s + typePath.toString() + u"|"_s + parts.at(3);
    // Comparing with a one-element list also proves that the line produced exactly one export.
    VCOMPARE(exportSummary(item), VStringList{want});
    // Copied into a list and sorted, so the comparison does not depend on the order in which the
    // file holds its majors.
    VList<int> gotMajors(file->majorVersions().begin(), file->majorVersions().end());
    std::sort(gotMajors.begin(), gotMajors.end());
    VCOMPARE(gotMajors, majors);
    // Every export names the module and comes from this file.
    const DomItem e = item.field(u"exports").key(parts.at(0)).index(0);
    VCOMPARE(e.field(u"uri").value().toString(), u"Foo"_s);
    VCOMPARE(e.as<Export>()->exportSourcePath, file->canonicalPath());
}

// The URI comes from the module line or, without one, from the path. The exports must carry the
// same URI text as the file, since they store their own copy of it.
void TestZelDomZeldirFile::moduleUri()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // The files are really written because a path that does not exist makes the conversion stop,
    // as invalidPath() shows. B.zel is not needed: exports are made without it.
    const VString named = tree.write(u"A/zeldir"_s, u"module Vyr.Named\nButton 1.0 B.zel\n"_s);
    const VString unnamed = tree.write(u"B/zeldir"_s, u"Button 1.0 B.zel\n"_s);
    const auto namedFile =
        ZeldirFile::fromPathAndCode(named, u"module Vyr.Named\nButton 1.0 B.zel\n"_s);
    const auto unnamedFile = ZeldirFile::fromPathAndCode(unnamed, u"Button 1.0 B.zel\n"_s);

    VCOMPARE(namedFile->uri().kind(), ZelUri::Kind::ModuleName);
    VCOMPARE(namedFile->uri().toString(), u"Vyr.Named"_s);
    VCOMPARE(namedFile->exports().value(u"Button"_s).uri, u"Vyr.Named"_s);
    // Without a module line the file's own path, as a directory, is the URI.
    VCOMPARE(unnamedFile->uri().kind(), ZelUri::Kind::AbsoluteDirectory);
    // The text form puts the path in quotes, which sets it apart from a module name such as
    // Vyr.Named. The path includes the file name: a file <root>/B/zeldir gives "<root>/B/zeldir"
    // and not "<root>/B".
    VCOMPARE(unnamedFile->uri().toString(), u"\""_s + unnamed + u"\""_s);
    VCOMPARE(unnamedFile->exports().value(u"Button"_s).uri, u"\""_s + unnamed + u"\""_s);
}

// In the expected texts a version part that the line leaves out appears as -2. The "imports"
// column covers both import and depends lines, the "autoExports" column just the import lines.
void TestZelDomZeldirFile::imports_data()
{
    VTest::addColumn<VString>("folder");
    VTest::addColumn<VString>("lines");
    VTest::addColumn<VStringList>("imports");
    VTest::addColumn<VStringList>("autoExports");

    // "auto" takes the major from the folder and leaves the minor open: Foo.3 gives 3.-2. It also
    // sets the inheritVersion flag of the automatic export.
    VTest::newRow("auto import") << u"Foo.3"_s << u"import Bar auto"_s << VStringList{u"Bar|3.-2"_s}
                                 << VStringList{u"Bar|3.-2|true"_s};
    // Without a folder version "auto" yields major -1, the same major that an unversioned export
    // gets in a plain folder; the minor is still -2.
    VTest::newRow("auto import, plain folder")
        << u"Foo"_s << u"import Bar auto"_s << VStringList{u"Bar|-1.-2"_s}
        << VStringList{u"Bar|-1.-2|true"_s};
    // The folder version is not used unless the line says "auto": both parts stay -2 although the
    // folder is Foo.3.
    VTest::newRow("import without version")
        << u"Foo.3"_s << u"import Bar"_s << VStringList{u"Bar|-2.-2"_s}
        << VStringList{u"Bar|-2.-2|false"_s};
    VTest::newRow("import with version")
        << u"Foo"_s << u"import Bar.Baz 2.1"_s << VStringList{u"Bar.Baz|2.1"_s}
        << VStringList{u"Bar.Baz|2.1|false"_s};
    VTest::newRow("import with major only")
        << u"Foo"_s << u"import Bar 2"_s << VStringList{u"Bar|2.-2"_s}
        << VStringList{u"Bar|2.-2|false"_s};
    // For a dependency "auto" does not take the folder's major: the result is -2.-2 and not 3.-2.
    // Nothing is exported on its behalf.
    VTest::newRow("auto dependency")
        << u"Foo.3"_s << u"depends Bar auto"_s << VStringList{u"Bar|-2.-2"_s} << VStringList{};
    VTest::newRow("dependency") << u"Foo"_s << u"depends Bar 1.2"_s << VStringList{u"Bar|1.2"_s}
                                << VStringList{};
    // Imports come first in the list although the depends line is first in the text; within the
    // imports the order of the lines is kept. The blank after "4" must not disturb the reading of
    // the version.
    VTest::newRow("imports before dependencies")
        << u"Foo"_s << u"depends Baz 1.0\nimport Bar\nimport Qux 4 "_s
        << VStringList{u"Bar|-2.-2"_s, u"Qux|4.-2"_s, u"Baz|1.0"_s}
        << VStringList{u"Bar|-2.-2|false"_s, u"Qux|4.-2|false"_s};
}

void TestZelDomZeldirFile::imports()
{
    VFETCH(VString, folder);
    VFETCH(VString, lines);
    VFETCH(VStringList, imports);
    VFETCH(VStringList, autoExports);
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    const VString code = u"module Foo\n"_s + lines + u"\n"_s;
    const auto env = ZelDomTest::makeEnvironment();
    const auto file = ZelDomTest::loadZeldir(env, tree.write(folder + u"/zeldir"_s, code), code);
    VVERIFY(file->isValid());
    const DomItem item = ZelDomTest::itemIn(env, file->canonicalPath());
    // Both comparisons are by position, so the order of the entries is checked as well as their
    // content.
    VCOMPARE(importSummary(item.field(u"imports"), false), imports);
    VCOMPARE(importSummary(item.field(u"autoExports"), true), autoExports);
    for (const DomItem &a : item.field(u"autoExports").values())
        VCOMPARE(a.internalKind(), DomType::ModuleAutoExport);
}

void TestZelDomZeldirFile::typeDescriptions_data()
{
    VTest::addColumn<VString>("lines");
    VTest::addColumn<VStringList>("files");
    // Files of the folder, in order; "*" before the names that the folder
    // listing adds in no particular order.
    VTest::addColumn<VStringList>("expected");

    // Just the first two qualify for the folder listing. The others must be passed over: a wrong
    // suffix, a hidden file, and a folder whose own name ends in .zeltypes, created by writing x
    // into it.
    const VStringList files{u"a.zeltypes"_s, u"b.zeltypes"_s, u"notes.txt"_s, u".hidden.zeltypes"_s,
                            u"dir.zeltypes/x"_s};
    VTest::newRow("none named: every one of the folder")
        << VString() << files << VStringList{u"*"_s, u"a.zeltypes"_s, u"b.zeltypes"_s};
    // A named file that exists switches the folder listing off, so a.zeltypes must not appear.
    VTest::newRow("one named that exists")
        << u"typeinfo b.zeltypes"_s << files << VStringList{u"b.zeltypes"_s};
    VTest::newRow("named in a sub-folder")
        << u"typeinfo sub/c.zeltypes"_s << (files + VStringList{u"sub/c.zeltypes"_s})
        << VStringList{u"sub/c.zeltypes"_s};
    // A missing file stays in the result, ahead of the others, and its absence makes the folder
    // listing run in addition.
    VTest::newRow("one named that is missing")
        << u"typeinfo missing.zeltypes"_s << files
        << VStringList{u"missing.zeltypes"_s, u"*"_s, u"a.zeltypes"_s, u"b.zeltypes"_s};
    // One missing name is enough to start the listing, even next to one that exists. The listing
    // must not repeat a.zeltypes, which was already named, so it adds b.zeltypes alone.
    VTest::newRow("missing one and an existing one")
        << u"typeinfo missing.zeltypes\ntypeinfo a.zeltypes"_s << files
        << VStringList{u"missing.zeltypes"_s, u"a.zeltypes"_s, u"*"_s, u"b.zeltypes"_s};
}

void TestZelDomZeldirFile::typeDescriptions()
{
    VFETCH(VString, lines);
    VFETCH(VStringList, files);
    VFETCH(VStringList, expected);
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    for (const VString &f : files)
        VVERIFY(!tree.write(u"Foo/"_s + f, u"Module {}\n"_s).isEmpty());
    const VString code = u"module Foo\n"_s + lines + u"\n"_s;
    const auto file = ZeldirFile::fromPathAndCode(tree.write(u"Foo/zeldir"_s, code), code);

    // Turns a name relative to Foo into the path under which the type-description file is reached
    // from the top item.
    auto pathOf = [&](const VString &f) {
        return Path::fromString(u"$top.zeltypesFileWithPath[\""_s + tree.path(u"Foo/"_s + f) +
                                u"\"].currentItem"_s);
    };
    // The position is negative when the row has no "*"; then the whole list counts as ordered. For
    // {missing, *, a, b} it is 1: one ordered name, two in free order.
    const vsizetype star = expected.indexOf(u"*"_s);
    VList<Path> inOrder;
    for (const VString &f : expected.mid(0, star < 0 ? expected.size() : star))
        inOrder.append(pathOf(f));
    VList<Path> anyOrder;
    if (star >= 0) {
        for (const VString &f : expected.mid(star + 1))
            anyOrder.append(pathOf(f));
    }
    const VList<Path> got = file->zeltypesFilePaths();
    // The size is compared first, so a duplicate or a surplus entry is reported as such before the
    // two parts are taken apart.
    VCOMPARE(got.size(), inOrder.size() + anyOrder.size());
    VCOMPARE(got.mid(0, inOrder.size()), inOrder);
    VList<Path> rest = got.mid(inOrder.size());
    // Both sides are sorted by the ordering of Path, so what the folder listing returns is
    // compared as a set, duplicates included.
    std::sort(rest.begin(), rest.end());
    std::sort(anyOrder.begin(), anyOrder.end());
    VCOMPARE(rest, anyOrder);
}

void TestZelDomZeldirFile::invalidPath_data()
{
    VTest::addColumn<bool>("emptyPath");
    VTest::addColumn<VStringList>("messages");
    VTest::newRow("empty path") << true << VStringList{u"canonicalFilePath is empty"_s};
    // A path that names no file gives two errors, its own and the one for an empty canonical path.
    // "%1" is filled in by the test, as the temporary path is not known here.
    VTest::newRow("no such file") << false
                                  << VStringList{u"ZeldirFile started from invalid path '%1'"_s,
                                                 u"canonicalFilePath is empty"_s};
}

void TestZelDomZeldirFile::invalidPath()
{
    VFETCH(bool, emptyPath);
    VFETCH(VStringList, messages);
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // The tree is asked for a path but nothing is written there, so neither the folder nor the
    // file exists.
    const VString path = emptyPath ? VString() : tree.path(u"nowhere/zeldir"_s);
    // The code itself is well formed, so the errors and the empty result can come only from the
    // path.
    const auto file = ZeldirFile::fromPathAndCode(path, u"module Foo\nButton 1.0 B.zel\n"_s);
    VVERIFY(!file->isValid());
    VStringList got;
    for (const ErrorMessage &m : file->localErrors()) {
        VCOMPARE(m.level, ErrorLevel::Error);
        VCOMPARE(m.errorGroups, ZeldirFile::myParsingErrors());
        got.append(m.message);
    }
    VStringList want;
    // The path is inserted just where the message has a place for it; the other message is
    // compared as it stands.
    for (const VString &m : messages)
        want.append(m.contains(u"%1"_s) ? m.arg(path) : m);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    VCOMPARE(got, want);
    // Nothing was converted.
    VVERIFY(file->exports().isEmpty());
    // The code holds "module Foo", yet the URI stays invalid: the text is not used once the path
    // has been rejected.
    VVERIFY(!file->uri().isValid());
}

// The second line has no file and is the faulty one; the lines before and after it are sound. That
// shows both where the error is placed and that reading goes on after it.
void TestZelDomZeldirFile::syntaxErrors()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    const VString code = u"module Foo\nbutton 1.0\nButton 1.0 Button.zel\n"_s;
    const auto file = ZeldirFile::fromPathAndCode(tree.write(u"Foo/zeldir"_s, code), code);
    VVERIFY(!file->isValid());
    const VList<ErrorMessage> errors = file->localErrors().values();
    // Without this check the loop below would pass on an empty list.
    VVERIFY(!errors.isEmpty());
    for (const ErrorMessage &m : errors) {
        VCOMPARE(m.errorGroups, ZeldirFile::myParsingErrors());
        // The parser names the module and the line in its text.
        VVERIFY2(m.message.startsWith(u"Foo:2:"_s), m.message.toUtf8().constData());
    }
    // The lines that read still count.
    VCOMPARE(file->exports().size(), 1);
    // The module line precedes the error and the Button line follows it, so both sides of the
    // faulty line are converted although the file as a whole is invalid.
    VCOMPARE(file->uri().toString(), u"Foo"_s);
}

void TestZelDomZeldirFile::subItems()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    const VString button = tree.write(u"Foo/Button.zel"_s, u"Item {}\n"_s);
    const VString button2 = tree.write(u"Foo/Button2.zel"_s, u"Item {}\n"_s);
    const VString types = tree.write(u"Foo/t.zeltypes"_s, u"Module {}\n"_s);
    // The two 1.0 lines differ in their file, to show which one a lookup by version picks. There
    // is no typeinfo line, so t.zeltypes has to be found through the folder.
    const VString code = u"module Foo\n"
                         u"plugin fooplugin\n"
                         u"classname FooPlugin\n"
                         u"Button 1.0 Button.zel\n"
                         u"Button 1.0 Button2.zel\n"
                         u"Button 1.1 Button.zel\n"
                         u"designersupported\n"_s;
    const auto env = ZelDomTest::makeEnvironment();
    const auto file = ZelDomTest::loadZeldir(env, tree.write(u"Foo/zeldir"_s, code), code);
    const DomItem item = ZelDomTest::itemIn(env, file->canonicalPath());

    // Compared as a list: the order in which the fields are published is checked along with their
    // names.
    VCOMPARE(item.fields(),
             (VList<VString>{u"errors"_s, u"canonicalFilePath"_s, u"isValid"_s, u"code"_s, u"uri"_s,
                             u"designerSupported"_s, u"zeltypesFiles"_s, u"exports"_s, u"imports"_s,
                             u"plugins"_s, u"zelFiles"_s, u"autoExports"_s}));
    VCOMPARE(item.field(u"designerSupported").value().toBool(), true);
    VCOMPARE(item.field(u"uri").value().toString(), u"Foo"_s);

    // Exports of one name are numbered oldest first.
    const DomItem buttons = item.field(u"exports").key(u"Button"_s);
    // The repeated 1.0 is kept as an export of its own; the reduction to one document per version
    // happens in zelFiles() alone.
    VCOMPARE(buttons.indexes(), 3);
    VCOMPARE(buttons.index(0).as<Export>()->typePath, Paths::zelFileObjectPath(button));
    VCOMPARE(buttons.index(1).as<Export>()->typePath, Paths::zelFileObjectPath(button2));
    VCOMPARE(versionText(buttons.index(2).field(u"version")), u"1.1"_s);

    // One document per name and version: the first listed of 1.0 wins.
    VMap<VString, VString> zelFiles;
    // Keys have the form "<name>-<major>.<minor>". Button2.zel is in no entry, because the second
    // 1.0 line loses against the first.
    zelFiles.insert(u"Button-1.0"_s, button);
    zelFiles.insert(u"Button-1.1"_s, button);
    VCOMPARE(file->zelFiles(), zelFiles);
    const DomItem refs = item.field(u"zelFiles").key(u"Button-1.0"_s);
    // The key holds a list even though it has a single entry. That entry is a reference to the
    // document's main object, not the document itself.
    VCOMPARE(refs.indexes(), 1);
    VCOMPARE(refs.index(0).internalKind(), DomType::Reference);
    VCOMPARE(refs.index(0).as<Reference>()->referredObjectPath, Paths::zelFileObjectPath(button));
    VCOMPARE(item.field(u"zelFiles").sortedKeys(),
             (VList<VString>{u"Button-1.0"_s, u"Button-1.1"_s}));

    const DomItem plugin = item.field(u"plugins").index(0);
    VCOMPARE(item.field(u"plugins").indexes(), 1);
    VCOMPARE(plugin.key(u"name"_s).value().toString(), u"fooplugin"_s);
    // The plugin line gives a name without a path, and the path is then published as an empty
    // string.
    VCOMPARE(plugin.key(u"path"_s).value().toString(), VString());
    VCOMPARE(plugin.key(u"classNames"_s).index(0).value().toString(), u"FooPlugin"_s);
    VCOMPARE(plugin.key(u"classNames"_s).indexes(), 1);

    const DomItem typeRefs = item.field(u"zeltypesFiles");
    VCOMPARE(typeRefs.indexes(), 1);
    VCOMPARE(typeRefs.index(0).as<Reference>()->referredObjectPath,
             Path::fromString(u"$top.zeltypesFileWithPath[\""_s + types + u"\"].currentItem"_s));
}

void TestZelDomZeldirFile::copyKeepsEverything()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    const VString code = u"module Foo\nimport Bar auto\nButton 1.0 B.zel\n"_s;
    const auto file = ZeldirFile::fromPathAndCode(tree.write(u"Foo.2/zeldir"_s, code), code);
    const auto env = ZelDomTest::makeEnvironment();
    // The file must be in the environment before the copy is made, because makeCopy() needs the
    // item that stands for it there.
    env->addZeldirFile(file, AddOption::Overwrite);
    const auto copy = file->makeCopy(ZelDomTest::itemIn(env, file->canonicalPath()));
    VVERIFY(copy.get() != file.get());
    // The copy is a separate object that records the revision it was made from, which links it to
    // its source.
    VCOMPARE(copy->derivedFrom(), file->revision());
    VCOMPARE(copy->isValid(), file->isValid());
    VCOMPARE(copy->code(), code);
    VCOMPARE(copy->uri(), file->uri());
    VCOMPARE(copy->exports().size(), 1);
    VCOMPARE(copy->autoExports().size(), 1);
    VCOMPARE(copy->majorVersions(), file->majorVersions());
    // The parser's own result is carried over too, not just the tables converted from it.
    VCOMPARE(copy->zeldir().typeNamespace(), u"Foo"_s);
}

VTEST_MAIN(TestZelDomZeldirFile)
