// The importer: module choice over several import paths, version visibility,
// modules imported along (and their cycles), failure messages, folders and
// their zeldir, documents read on first use, the installed modules and the
// builtins, and documents that are broken or import themselves.

#include "vyr/core/vdir.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "zelcompilertestfiles.h"

#include <algorithm>
#include <memory>
#include <thread>

using namespace Vyr::StringLiterals;

namespace {

// A module folder with a zeldir and one description exporting `exports`
// (each "Name major.minor") for the types T<n>.
void writeModule(const VString &folder, const VString &uri, const VStringList &exports,
                 const std::string &extraZeldir = {})
{
    // The extra text goes last, after the module and typeinfo entries, so a caller can add lines
    // such as "import Pong"; each of them has to end with its own newline.
    write(folder + u"/zeldir"_s,
          "module " + uri.toStdString() + "\ntypeinfo types.zeltypes\n" + extraZeldir);
    std::string types = "Module {\n";
    // The running number goes into the internal name, so two exports of the same name stay two
    // types. For the list "A 1.0", "B 1.2", "D 1.9", "C 2.0", "A 2.5" the names are TA0, TB1, TD2,
    // TC3 and TA4; tests check these names, so reordering an export list changes what they must
    // expect.
    int n = 0;
    for (const VString &e : exports) {
        // Each entry needs exactly one space between name and version, as both parts are read
        // below without a check.
        const VStringList parts = e.split(u' ');
        types += "    Component { name: \"T" + parts.at(0).toStdString() + std::to_string(n++) +
                 "\"; exports: [\"" + uri.toStdString() + "/" + parts.at(0).toStdString() + " " +
                 parts.at(1).toStdString() + "\"] }\n";
    }
    types += "}\n";
    write(folder + u"/types.zeltypes"_s, types);
}

// Hands back the texts and empties the importer's list through takeWarnings(), so each call yields
// just what was reported since the one before. A test that checks messages twice relies on this.
VStringList messages(VZelJSImporter &importer)
{
    VStringList texts;
    for (const auto &m : importer.takeWarnings())
        texts << m.message;
    return texts;
}

// Lists the names a document would see, import prefix included, and leaves out the internal ones
// that a module's types also carry. The result is sorted so that it can be compared with a fixed
// list whatever order the container iterates in.
VStringList exportedNames(const VZelJS::ContextualTypes &types)
{
    VStringList names;
    for (auto it = types.types().cbegin(); it != types.types().cend(); ++it) {
        // The marker is looked for anywhere in the key, not just at its start, because a prefix
        // comes before it, as in "VB.$internal$.VObject".
        if (!it.key().contains(u"$internal$"_s))
            names << it.key();
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A minor of 255 stands for no limit within the major, and 255 for both asks for the latest of
// everything. Values have to fit in eight bits, since the casts would cut off the rest.
VZelJS::TypeVersion version(int major, int minor = 255)
{
    return {std::uint8_t(major), std::uint8_t(minor)};
}

} // namespace

// Each test builds its own files in a temporary folder or reads the installed imports, and creates
// its own importers, so no cached scopes or warnings pass from one test to another. A function
// ending in _data fills the table for the test of the same name, whose VFETCH names and types must
// match the columns.
class TestVZelJSImporter : public VObject
{
    V_OBJECT(TestVZelJSImporter, VObject)

public:
    void moduleChoice_data();
    void moduleChoice();
    void versionVisibility_data();
    void versionVisibility();
    void importsAlongAndCycles();
    void failureMessages();
    void hostileFiles_data();
    void hostileFiles();
    void installedModulesAndBuiltins();
    void directoryImports();
    void documentsReadOnFirstUse();
    void brokenDocuments();
    void concurrentLoads();
    void preferredFolder();

    V_META_BEGIN
    V_SLOT(moduleChoice_data)
    V_SLOT(moduleChoice)
    V_SLOT(versionVisibility_data)
    V_SLOT(versionVisibility)
    V_SLOT(importsAlongAndCycles)
    V_SLOT(failureMessages)
    V_SLOT(hostileFiles_data)
    V_SLOT(hostileFiles)
    V_SLOT(installedModulesAndBuiltins)
    V_SLOT(directoryImports)
    V_SLOT(documentsReadOnFirstUse)
    V_SLOT(brokenDocuments)
    V_SLOT(concurrentLoads)
    V_SLOT(preferredFolder)
    V_META_END
};

void TestVZelJSImporter::moduleChoice_data()
{
    // Folders are "<path index>/<folder>"; a trailing "!" marks one without a
    // zeldir. The expected folder is empty when no module is found.
    VTest::addColumn<VStringList>("folders");
    VTest::addColumn<VString>("uri");
    // A major of -1 asks for no particular major.
    VTest::addColumn<int>("major");
    VTest::addColumn<VString>("expected");

    // The layout spreads one module over both paths: unversioned and major 1 on the first, majors
    // 3 and 2 on the second. An importer that stopped at the first path with a match would answer
    // wrongly in the first two rows.
    const VStringList spread = {u"0/A/M"_s, u"0/A/M.1"_s, u"1/A/M.3"_s, u"1/A/M.2"_s};
    VTest::newRow("highest major across paths") << spread << u"A.M"_s << -1 << u"1/A/M.3"_s;
    VTest::newRow("requested major on a later path, before an unversioned one")
        << spread << u"A.M"_s << 2 << u"1/A/M.2"_s;
    VTest::newRow("versioned before unversioned")
        << VStringList{u"0/A/M"_s, u"0/A/M.1"_s} << u"A.M"_s << 1 << u"0/A/M.1"_s;
    VTest::newRow("unversioned for a missing major") << spread << u"A.M"_s << 7 << u"0/A/M"_s;
    VTest::newRow("unversioned only") << VStringList{u"1/A/M"_s} << u"A.M"_s << -1 << u"1/A/M"_s;
    // Both folders have major 2, so the order of the import paths decides.
    VTest::newRow("first path wins among equals")
        << VStringList{u"0/N.2"_s, u"1/N.2"_s} << u"N"_s << -1 << u"0/N.2"_s;
    // Only a dot and a plain number may follow the module's name: ".orig", "X" and ".1a" all rule
    // a folder out, even though the test gives each of them a zeldir naming the module VyrZel.
    VTest::newRow("a renamed folder is no module")
        << VStringList{u"0/VyrZel.orig"_s, u"0/VyrZelX"_s, u"1/VyrZel.1a"_s} << u"VyrZel"_s << -1
        << VString();
    // N.5 would win by its major if the folder alone counted, so the result N.4 shows that the
    // zeldir is looked for before the majors are compared.
    VTest::newRow("a folder without zeldir is no module")
        << VStringList{u"0/N.5!"_s, u"1/N.4"_s} << u"N"_s << -1 << u"1/N.4"_s;
    // Turned into a path as it stands, "A..M" would become "A//M", which a file system takes for
    // the existing folder A/M.
    VTest::newRow("an empty part finds nothing")
        << VStringList{u"0/A/M"_s} << u"A..M"_s << -1 << VString();
    // With major 1 the name would lead straight to the existing folder A/M.1 if the slash were let
    // through.
    VTest::newRow("a part with a slash finds nothing")
        << VStringList{u"0/A/M.1"_s} << u"A/M"_s << 1 << VString();
}

void TestVZelJSImporter::moduleChoice()
{
    VFETCH(VStringList, folders);
    VFETCH(VString, uri);
    VFETCH(int, major);
    VFETCH(VString, expected);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    for (VString folder : folders) {
        const bool noZeldir = folder.endsWith(u'!');
        if (noZeldir)
            folder.chop(1);
        // The path index becomes part of the folder name: "1/A/M.3" is written to "p1/A/M.3",
        // below the second import path.
        const VString path = dir.path() + u"/p" + folder;
        // The folder still gets a type description, so it exists and has content; just the zeldir
        // is lacking.
        if (noZeldir)
            write(path + u"/types.zeltypes"_s, "Module {}\n");
        else
            writeModule(path, uri, {});
    }
    // The third path does not exist: it is passed over.
    VZelJSImporter importer({dir.path() + u"/p0"_s, dir.path() + u"/p1"_s, dir.path() + u"/p9"_s},
                            nullptr);
    // An empty expectation has to stay an empty string here, since putting the temporary folder in
    // front would turn it into a path.
    VCOMPARE(importer.moduleDirectory(uri, major),
             expected.isEmpty() ? VString() : dir.path() + u"/p" + expected);
}

void TestVZelJSImporter::versionVisibility_data()
{
    VTest::addColumn<int>("major");
    VTest::addColumn<int>("minor");
    VTest::addColumn<VStringList>("names");

    // B needs minor 2 and D minor 9, so A is the only name left of major 1.
    VTest::newRow("1.0") << 1 << 0 << VStringList{u"A"_s};
    VTest::newRow("1.2") << 1 << 2 << VStringList{u"A"_s, u"B"_s};
    VTest::newRow("1 without minor") << 1 << 255 << VStringList{u"A"_s, u"B"_s, u"D"_s};
    // Names of major 1 do not carry over to major 2, and "A 2.5" is above the requested minor 0,
    // which leaves C.
    VTest::newRow("2.0") << 2 << 0 << VStringList{u"C"_s};
    // With no limit on the major, the names of both majors appear together, and A is listed once
    // although it is exported twice.
    VTest::newRow("latest") << 255 << 255 << VStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
}

void TestVZelJSImporter::versionVisibility()
{
    VFETCH(int, major);
    VFETCH(int, minor);
    VFETCH(VStringList, names);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    // The order matters: A of 1.0 comes first and A of 2.5 last, which gives them the internal
    // names TA0 and TA4 that the checks below tell apart.
    writeModule(dir.path() + u"/Ver"_s, u"Ver"_s,
                {u"A 1.0"_s, u"B 1.2"_s, u"D 1.9"_s, u"C 2.0"_s, u"A 2.5"_s});
    VZelJSImporter importer({dir.path()}, nullptr);
    const VZelJS::ContextualTypes types =
        importer.importModule(u"Ver"_s, {}, version(major, minor));
    // "A" of 2.5 replaces "A" of 1.0 only when the latest is asked for.
    VCOMPARE(exportedNames(types), names);
    VCOMPARE(types.context(), VZelJS::ContextualTypes::ZEL);
    // Every type of the module stays reachable by its internal name.
    for (const char *internal : {"TA0", "TB1", "TD2", "TC3", "TA4"})
        VVERIFY(types.hasType(u"$internal$."_s + VString::fromUtf8(internal)));
    if (major == 255)
        VCOMPARE(types.type(u"A"_s).scope.data()->internalName(), u"TA4"_s);
    VVERIFY(messages(importer).isEmpty());
}

void TestVZelJSImporter::importsAlongAndCycles()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    // Ping imports Pong without a version and Pong imports Ping back, which closes the cycle.
    writeModule(root + u"/Ping"_s, u"Ping"_s, {u"P 1.0"_s}, "import Pong\n");
    writeModule(root + u"/Pong.1"_s, u"Pong"_s, {u"Q 1.0"_s}, "import Ping 1.0\ndepends Deep\n");
    // Deep is a module that can be found, so its type being absent below is due to the "depends"
    // entry and not to a failed lookup.
    writeModule(root + u"/Deep"_s, u"Deep"_s, {u"D 1.0"_s});
    writeModule(root + u"/Auto.3"_s, u"Auto"_s, {u"X 3.0"_s}, "import Pong auto\n");

    VZelJSImporter importer({root}, nullptr);
    // Two modules importing each other: both sets of names, once, no hang.
    const auto ping = importer.importModule(u"Ping"_s, u"Q"_s);
    // The prefix Q also goes to the types of the module imported along. In "Q.Q" the first Q is
    // that prefix and the second the type exported by Pong.
    VCOMPARE(exportedNames(ping), (VStringList{u"Q.P"_s, u"Q.Q"_s}));
    // "depends" lines are not imported along.
    VVERIFY(!ping.hasType(u"Q.D"_s));
    // An "auto" import asks for the importing module's major: Pong has no 3.
    const auto autoTypes = importer.importModule(u"Auto"_s, {}, version(3, 0));
    // Pong exists only as major 1 with no unversioned folder to fall back on, so the import along
    // fails while Auto's own type is still delivered.
    VCOMPARE(exportedNames(autoTypes), VStringList{u"X"_s});
    // This is the first time the messages are taken, so it also shows that the cycle between Ping
    // and Pong reported nothing.
    VCOMPARE(messages(importer), VZelJSImporter::moduleFailureMessages(u"Pong"_s));
    // Modules are read once: the same scopes come back.
    VVERIFY(importer.importModule(u"Ping"_s).type(u"P"_s).scope.data() ==
            ping.type(u"Q.P"_s).scope.data());
}

void TestVZelJSImporter::failureMessages()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    writeModule(dir.path() + u"/Here"_s, u"Here"_s, {u"H 1.0"_s});
    VZelJSImporter importer({dir.path()}, nullptr);
    VVERIFY(importer.importModule(u"SomeModule"_s).isEmpty());
    // A successful import between the two failures must add no message of its own.
    VVERIFY(!importer.importModule(u"Here"_s).isEmpty());
    VVERIFY(importer.importModule(u"AnotherModule"_s, u"A"_s, version(1, 0)).isEmpty());
    // Each failure gives a heading and a reason, in the order of the imports. Neither the prefix
    // nor the requested version appears in the text.
    VCOMPARE(messages(importer),
             (VStringList{u"Warnings occurred while importing module \"SomeModule\":"_s,
                          u"Failed to import SomeModule. Are your import paths set up properly?"_s,
                          u"Warnings occurred while importing module \"AnotherModule\":"_s,
                          u"Failed to import AnotherModule. Are your import paths set up "
                          u"properly?"_s}));
    // The call before has emptied the list; a second one must not repeat the warnings.
    VVERIFY(importer.takeWarnings().isEmpty());
}

void TestVZelJSImporter::installedModulesAndBuiltins()
{
    // Reads the real imports from the folder the build passes in as a macro, so this test depends
    // on the contents of that folder and not on files it writes.
    VZelJSImporter importer({VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR)}, nullptr);
    const auto brisk = importer.importModule(u"VyrBrisk"_s, u"VB"_s, version(2, 15));
    VVERIFY(messages(importer).isEmpty());
    for (const char *name : {"VB.Item", "VB.Rectangle", "VB.ListView", "VB.Keys", "VB.VyrObject",
                             "VB.$internal$.VBriskItem", "VB.$internal$.VObject"})
        VVERIFY2(brisk.hasType(VString::fromUtf8(name)), name);
    // One type is one scope, by exported and by internal name.
    VVERIFY(brisk.type(u"VB.VyrObject"_s).scope.data() ==
            brisk.type(u"VB.$internal$.VObject"_s).scope.data());
    // Native bases, attached types and property types are linked across modules.
    const VZelJSScope::ConstPtr rectangle = brisk.type(u"VB.Rectangle"_s).scope.data();
    VVERIFY(rectangle && rectangle->baseType());
    // The scopes are compared as pointers: the base has to be the very scope that the name VB.Item
    // leads to, not a second one with the same name.
    VCOMPARE(rectangle->baseType(), brisk.type(u"VB.Item"_s).scope.data());
    VCOMPARE(rectangle->baseType()->baseType(), brisk.type(u"VB.VyrObject"_s).scope.data());
    VVERIFY(rectangle->hasProperty(u"objectName"_s));
    VCOMPARE(brisk.type(u"VB.ListView"_s).scope.data()->attachedTypeName(),
             u"VBriskListViewAttached"_s);
    // The name checked above is just text from the description; this shows that it was also
    // resolved to a scope.
    VVERIFY(brisk.type(u"VB.ListView"_s).scope.data()->attachedType() != nullptr);

    // The builtins come through a call of their own and without a prefix, which is why "int" and
    // "string" are looked up bare.
    const auto builtins = importer.importBuiltins();
    VCOMPARE(builtins.context(), VZelJS::ContextualTypes::INTERNAL);
    for (const char *name : {"int", "string", "var", "point", "Component", "$internal$.VString"})
        VVERIFY2(builtins.hasType(VString::fromUtf8(name)), name);
    VCOMPARE(builtins.type(u"string"_s).scope.data()->internalName(), u"VString"_s);
    const auto point = builtins.type(u"point"_s).scope.data();
    // Property types inside the builtins are linked too: x of point leads to the same scope as the
    // name "real".
    VCOMPARE(point->property(u"x"_s).type().data(), builtins.type(u"real"_s).scope.data());
    // The builtins folder has no zeldir: it is no module.
    VCOMPARE(importer.moduleDirectory(u"ZEL"_s), VString());
    VVERIFY(importer.importModule(u"ZEL"_s).isEmpty());
}

void TestVZelJSImporter::directoryImports()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString folder = dir.path() + u"/things"_s;
    // The type name ends at the first dot, so ".ui.zel" is dropped as a whole and the name becomes
    // ImportMeImplicitly.
    write(folder + u"/ImportMeImplicitly.ui.zel"_s, "Item {}\n");
    // A document whose name starts with a small letter gives no type, so this one must not turn up
    // in the list.
    write(folder + u"/lowercase.zel"_s, "Item {}\n");
    write(folder + u"/Plain.zel"_s, "Item {}\n");
    write(folder + u"/Notes.txt"_s, "");
    // This zeldir has no module line and just adds names to those found from the files. Single can
    // be reached through it alone, as its document lies in a subfolder and has a small first
    // letter.
    write(folder + u"/zeldir"_s, "Renamed 1.0 Plain.zel\nsingleton Single 1.0 impl/single.zel\n");
    write(folder + u"/impl/single.zel"_s, "Item {}\n");

    VZelJSImporter importer({}, nullptr);
    // There is no folder "x", so the path only works if ".." is resolved in the text before the
    // file system is asked. The trailing slash must not matter either; the file path checked below
    // is in the cleaned form.
    const auto types = importer.importDirectory(dir.path() + u"/x/../things/"_s, u"T"_s);
    VCOMPARE(exportedNames(types),
             (VStringList{u"T.ImportMeImplicitly"_s, u"T.Plain"_s, u"T.Renamed"_s, u"T.Single"_s}));
    // A renamed entry is the same document, hence the same scope.
    VVERIFY(types.type(u"T.Renamed"_s).scope.data() == types.type(u"T.Plain"_s).scope.data());
    VVERIFY(types.type(u"T.Single"_s).scope->isSingleton());
    VCOMPARE(types.type(u"T.Single"_s).scope->filePath(), folder + u"/impl/single.zel"_s);
    VVERIFY(importer.importDirectory(dir.path() + u"/missing"_s).isEmpty());
}

void TestVZelJSImporter::documentsReadOnFirstUse()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    writeModule(root + u"/imports/Lib"_s, u"Lib"_s, {u"Base 1.0"_s});
    // The root names the module's Base through the qualifier L, while the document itself is also
    // called Base. The two must be kept apart.
    write(root + u"/app/Base.zel"_s, "import Lib 1.0 as L\nL.Base {\n    property int x\n}\n");
    write(root + u"/app/Derived.zel"_s, "import Lib 1.0 as L\n\n\nBase {}\n");
    write(root + u"/app/Qualified.zel"_s, "import Lib 1.0 as L\nL.Base {}\n");

    auto importer = std::make_shared<VZelJSImporter>(VStringList{root + u"/imports"_s}, nullptr);
    const VZelJSScopeHandle derived = importer->importFile(root + u"/app/./x/../Derived.zel"_s);
    // Importing a file only makes a handle; the document is not read yet.
    VVERIFY(derived.isPending());
    // One handle per cleaned path: same scope, same factory holder.
    const VZelJSScopeHandle again = importer->importFile(root + u"/app/Derived.zel"_s);
    VVERIFY(again.data() == derived.data());
    VVERIFY(again.factory() == derived.factory());
    // Taking data() and factory() above has not loaded the document. Reading through the arrow, as
    // the next check does, is what loads it, so this check has to stay before it.
    VVERIFY(derived.isPending());

    VCOMPARE(derived->internalName(), u"Derived"_s);
    VCOMPARE(derived->filePath(), root + u"/app/Derived.zel"_s);
    VVERIFY(derived->isComposite());
    VVERIFY(derived->isFileRootComponent());
    VCOMPARE(derived->baseTypeName(), u"Base"_s);
    VCOMPARE(derived->sourceLocation().startLine, vuint32(4));
    VCOMPARE(derived->sourceLocation().startColumn, vuint32(1));
    // The location covers just the type name, here the four letters of "Base", and not the whole
    // element.
    VCOMPARE(derived->sourceLocation().length, vuint32(4));
    // The sibling document is the very scope the importer hands out for that file.
    const VZelJSScope::ConstPtr base = derived->baseType();
    VVERIFY(base);
    VVERIFY(base == importer->importFile(root + u"/app/Base.zel"_s).data());
    // The name is kept as written, with its qualifier, even though the link behind it is resolved.
    VCOMPARE(base->baseTypeName(), u"L.Base"_s);
    VVERIFY(base->baseType());
    // This is the first type of the module, so the chain runs from Derived over the sibling
    // Base.zel to Lib's Base.
    VCOMPARE(base->baseType()->internalName(), u"TBase0"_s);
    const VZelJSScopeHandle qualified = importer->importFile(root + u"/app/Qualified.zel"_s);
    // Six characters, because the qualifier and the dot in "L.Base" belong to the name.
    VCOMPARE(qualified->sourceLocation().length, vuint32(6));
    // The qualifier leads past the sibling straight to the module's type, the same scope that
    // Base.zel has as its base.
    VVERIFY(qualified->baseType() == base->baseType());

    // A handle outlives the importer's owner: the factory holds the importer.
    const VZelJSScopeHandle late = importer->importFile(root + u"/app/Qualified.zel"_s);
    // From here on the pointer is null, so the handle has to be taken before this step.
    importer.reset();
    VVERIFY(late->baseType() != nullptr);
}

void TestVZelJSImporter::brokenDocuments()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    write(root + u"/Self.zel"_s, "Self {}\n");
    // Importing "." names the folder that the document already lies in; the cycle must be noticed
    // all the same.
    write(root + u"/Ying.zel"_s, "import \".\"\nYang {}\n");
    write(root + u"/Yang.zel"_s, "Ying {}\n");
    // The binding has no value and the brace is never closed, so the parser fails after it has
    // seen a root element.
    write(root + u"/Broken.zel"_s, "Item {\n    property int x: \n");
    std::string deep;
    // None of the 10000 elements is closed. The nesting must end in a reported error and not in an
    // exhausted stack.
    for (int i = 0; i < 10000; ++i)
        deep += "Item { ";
    write(root + u"/Deep.zel"_s, deep);

    VZelJSImporter importer({root + u"/no-such-path"_s}, nullptr);
    // A document naming itself has no base.
    const auto self = importer.importFile(root + u"/Self.zel"_s);
    // The arrow loads the document, and loading is what adds the warning. The messages therefore
    // have to be taken after this check.
    VVERIFY(self->baseType() == nullptr);
    VCOMPARE(messages(importer), VStringList{u"The base type Self of Self leads back to it"_s});
    // Two documents naming each other: the second link is refused and reported.
    const auto ying = importer.importFile(root + u"/Ying.zel"_s);
    VVERIFY(ying && ying->baseType());
    VVERIFY(ying->baseType() == importer.importFile(root + u"/Yang.zel"_s).data());
    // Ying is loaded first and gets Yang as its base. The link from Yang back to Ying is then the
    // one refused, so the message names Yang; starting with Yang would swap the two.
    VVERIFY(ying->baseType()->baseType() == nullptr);
    VCOMPARE(ying->baseType()->baseTypeName(), u"Ying"_s);
    // Looking up a name that no scope has walks the whole base chain, so it would not end if the
    // cycle had been linked.
    VVERIFY(!ying->hasProperty(u"nothing"_s));
    VCOMPARE(messages(importer), VStringList{u"The base type Ying of Yang leads back to it"_s});

    // Syntax errors and too deep nesting: a partial scope and the parser's messages.
    for (const char *name : {"Broken.zel", "Deep.zel"}) {
        const auto broken = importer.importFile(root + u'/' + VString::fromUtf8(name));
        VCOMPARE(broken->filePath(), root + u'/' + VString::fromUtf8(name));
        VVERIFY(broken->isComposite());
        // Taken inside the loop, so that the errors of one document are not counted for the next.
        // The list is used directly here because the check below needs the severity as well as the
        // text.
        const auto problems = importer.takeWarnings();
        VVERIFY2(!problems.isEmpty(), name);
        VCOMPARE(problems.first().type, VtCriticalMsg);
    }
    // A file that does not exist.
    const auto missing = importer.importFile(root + u"/Missing.zel"_s);
    // Even a file that cannot be read yields a scope, named after the file. This access also
    // triggers the read that reports the error.
    VCOMPARE(missing->internalName(), u"Missing"_s);
    VCOMPARE(messages(importer), VStringList{u"Could not read file \"" + root +
                                             u"/Missing.zel\": No such file or directory"_s});
}

void TestVZelJSImporter::hostileFiles_data()
{
    // What a checked-out folder holds in place of a sibling document, a
    // script or the folder's zeldir, read as the folder's documents are.
    VTest::addColumn<VString>("role");
    VTest::addColumn<VTest::HostileFile>("kind");
    VTest::addColumn<VString>("reason");
    // Every kind of file is tried in each of the three roles, since documents, scripts and the
    // zeldir are reached through different calls of the importer.
    for (const char *role : {"Sibling.zel", "lib.js", "zeldir"}) {
        for (const VTest::HostileFileRow &row : VTest::hostileFileRows()) {
            VTest::newRow((std::string(role) + ", " + row.name).c_str())
                << VString::fromUtf8(role) << row.kind << VString::fromUtf8(row.reason);
        }
    }
}

void TestVZelJSImporter::hostileFiles()
{
    VFETCH(VString, role);
    VFETCH(VTest::HostileFile, kind);
    VFETCH(VString, reason);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    // The odd file takes the exact name the importer will look for, so it is met in the ordinary
    // course of a read.
    const VString path = root + u'/' + role;
    VVERIFY(VTest::makeHostileFile(kind, path));
    VZelJSImporter importer({}, nullptr);
    // Each read ends at once with the reason: nothing blocks on a pipe, and
    // nothing reads a device or a file over the cap.
    VVERIFY(VTest::endsWithin(
        5000,
        [&] {
            // The role picks the call that reads the file. A script and a folder are read by the
            // import itself, but a document is only read on first use, so its branch also asks the
            // handle for a name; without that nothing would be opened.
            if (role == u"lib.js"_s)
                importer.importScript(path, u"Lib"_s, nullptr);
            else if (role == u"zeldir"_s)
                importer.importDirectory(root);
            else
                (void)importer.importFile(path)->internalName();
        },
        path));
    const VString expected = u"Could not read file \""_s + path + u"\": "_s + reason;
    // Other messages may be present as well, so the expected one only has to be among them.
    VVERIFY2(messages(importer).contains(expected), expected.toStdString().c_str());
}

void TestVZelJSImporter::concurrentLoads()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    writeModule(root + u"/imports/Lib"_s, u"Lib"_s, {u"Base 1.0"_s});
    constexpr int documents = 8;
    for (int i = 0; i < documents; ++i) {
        // Each document's base is the next one; the last one's is the module's.
        const std::string base = i + 1 < documents ? "D" + std::to_string(i + 1) : "Base";
        write(root + u"/app/D"_s + VString::number(i) + u".zel"_s,
              "import Lib 1.0\n" + base + " {}\n");
    }
    auto importer = std::make_shared<VZelJSImporter>(VStringList{root + u"/imports"_s}, nullptr);
    VList<VZelJSScopeHandle> handles;
    // The handles are all made before a thread starts, so the threads share the same ones and
    // compete only in loading the documents.
    for (int i = 0; i < documents; ++i)
        handles << importer->importFile(root + u"/app/D"_s + VString::number(i) + u".zel"_s);

    // Threads load the documents in different orders, each walking to the root.
    std::vector<std::thread> threads;
    // Sized in advance, with one slot for each thread. No thread writes to another's slot and the
    // vector does not grow, so no lock is needed.
    std::vector<VString> roots(4);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds since the threads are joined before those variables
        // go away.
        threads.emplace_back([&, t] {
            for (int k = 0; k < documents; ++k) {
                // Thread t moves through the handles in steps of t + 1, modulo 8: thread 0 takes
                // 0, 1, 2 and so on, thread 2 takes 0, 3, 6, 1, 4, 7, 2, 5, and thread 3
                // alternates between 0 and 4. All begin with D0 and so meet on the same document.
                // get() is asked first because data() alone leaves a handle pending.
                VZelJSScope::ConstPtr scope = handles.at((k * (t + 1)) % documents).get()
                                                  ? handles.at((k * (t + 1)) % documents).data()
                                                  : nullptr;
                while (scope && scope->baseType())
                    scope = scope->baseType();
                // Each round overwrites the slot, so what is checked later is the root found in
                // the last round.
                roots[std::size_t(t)] = scope ? scope->internalName() : VString();
            }
        });
    }
    // Joining comes before the results are read, as the threads write them without any other
    // synchronisation.
    for (auto &thread : threads)
        thread.join();
    for (const VString &name : roots)
        VCOMPARE(name, u"TBase0"_s);
    // However the threads interleaved, each document must be linked to the one shared scope of its
    // neighbour and not to a copy made by another thread. The last document is left out, as its
    // base is the module's type.
    for (int i = 0; i + 1 < documents; ++i)
        VVERIFY(handles.at(i)->baseType() == handles.at(i + 1).data());
}

void TestVZelJSImporter::preferredFolder()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString root = dir.path();
    // The "prefer" entry names a resource folder to try before the module's own. The two types let
    // one be found there and the other not.
    write(root + u"/imports/Pref/zeldir"_s,
          "module Pref\nprefer :/vyr/zel/Pref/\nA 1.0 A.zel\nB 1.0 sub/B.zel\n");
    write(root + u"/imports/Pref/A.zel"_s, "Item {}\n");
    write(root + u"/imports/Pref/sub/B.zel"_s, "Item {}\n");
    // The resource file maps only A.
    write(root + u"/build/.vyr/rcc/r.vrc"_s, "/vyr/zel/Pref/A.zel\t../src/A.zel\n");

    VZelJSResourceFileMapper mapper({root + u"/build/.vyr/rcc/r.vrc"_s});
    VZelJSImporter mapped({root + u"/imports"_s}, &mapper);
    const auto types = mapped.importModule(u"Pref"_s);
    // The relative path in the resource file counts from the folder that holds ".vyr", here
    // "build", so "../src/A.zel" becomes src/A.zel below the root. That document is never written;
    // only the path is compared.
    VCOMPARE(types.type(u"A"_s).scope.data()->filePath(), root + u"/src/A.zel"_s);
    // A file the mapper does not know comes from the module's own folder.
    VCOMPARE(types.type(u"B"_s).scope.data()->filePath(), root + u"/imports/Pref/sub/B.zel"_s);

    // Without a mapper the preferred resource path cannot be turned into a file, so A comes from
    // the module's own folder.
    VZelJSImporter plain({root + u"/imports"_s}, nullptr);
    VCOMPARE(plain.importModule(u"Pref"_s).type(u"A"_s).scope.data()->filePath(),
             root + u"/imports/Pref/A.zel"_s);
}

VTEST_MAIN(TestVZelJSImporter)
