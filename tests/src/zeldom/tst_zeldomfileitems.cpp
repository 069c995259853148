// JavaScript files (parsed as script or module, their legacy directives,
// written back) and directories seen as implicit modules (the documents a
// listing names and the types they export).

#include "zeldommoduletree.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Puts a JavaScript file given as text into an environment of its own and keeps both the file
// object and the item for it, so a test can compare what the object says with what the item shows.
struct JsInEnv
{
    std::shared_ptr<DomEnvironment> env = ZelDomTest::makeEnvironment();
    std::shared_ptr<JsFile> file;
    DomItem item;

    JsInEnv(const VString &path, const VString &code)
    {
        file = std::make_shared<JsFile>(path, code);
        env->addJsFile(file, AddOption::Overwrite);
        // The item is looked up in the environment by the file's path, so the file has to be added
        // first.
        item = ZelDomTest::itemIn(env, file->canonicalPath());
    }
};

// The item written through a line writer, without the final line end.
VString written(const DomItem &item)
{
    VString out;
    LineWriter lw([&out](VStringView s) { out += s; }, u"*test*"_s, LineWriterOptions());
    OutWriter ow(lw);
    item.writeOut(ow);
    // Text may still be held in the line writer, so it is flushed before out is returned.
    lw.flush();
    return out;
}

} // namespace

// The js tests work on files given as text, and the directory tests on listings given as lists of
// names. Tests with a _data method run once for each of its rows.
class TestZelDomFileItems : public VObject
{
    V_OBJECT(TestZelDomFileItems, VObject)

private:
    void jsParseMode_data();
    void jsParseMode();
    void jsDirectives_data();
    void jsDirectives();
    void jsInvalid();
    void jsSubItems();
    void jsCopy();
    void directoryListing_data();
    void directoryListing();
    void directoryRepeatedName();
    void directoryExports();

    V_META_BEGIN
    V_SLOT(jsParseMode_data)
    V_SLOT(jsParseMode)
    V_SLOT(jsDirectives_data)
    V_SLOT(jsDirectives)
    V_SLOT(jsInvalid)
    V_SLOT(jsSubItems)
    V_SLOT(jsCopy)
    V_SLOT(directoryListing_data)
    V_SLOT(directoryListing)
    V_SLOT(directoryRepeatedName)
    V_SLOT(directoryExports)
    V_META_END
};

void TestZelDomFileItems::jsParseMode_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("type");
    VTest::addColumn<bool>("valid");
    const int esm = int(ScriptExpression::ExpressionType::ESMCode);
    const int js = int(ScriptExpression::ExpressionType::JSCode);
    VTest::newRow("mjs") << u"/m/lib.mjs"_s << u"export function f() {}"_s << esm << true;
    // The ending is compared without regard to case.
    VTest::newRow("MJS") << u"/m/lib.MJS"_s << u"export function f() {}"_s << esm << true;
    VTest::newRow("js") << u"/m/lib.js"_s << u"function f() {}"_s << js << true;
    // An export is no statement of a script.
    VTest::newRow("export in a script")
        << u"/m/lib.js"_s << u"export function f() {}"_s << js << false;
    // The ending of the file name decides. A folder called m.mjs leaves lib.js a script, so the
    // export makes it invalid.
    VTest::newRow("mjs in a folder name only")
        << u"/m.mjs/lib.js"_s << u"export function f() {}"_s << js << false;
}

// The expression type is checked on the script object and again through the item, as an integer
// both times. The checks on the item also run for the rows that do not parse, so an invalid file
// must still offer its expression with the full code.
void TestZelDomFileItems::jsParseMode()
{
    VFETCH(VString, path);
    VFETCH(VString, code);
    VFETCH(int, type);
    VFETCH(bool, valid);
    const JsInEnv j(path, code);
    VCOMPARE(j.file->isValid(), valid);
    VCOMPARE(int(j.file->script()->expressionType()), type);
    const DomItem expression = j.item.field(u"expression");
    VCOMPARE(expression.internalKind(), DomType::ScriptExpression);
    VCOMPARE(expression.field(u"expressionType").value().toInteger(), type);
    VCOMPARE(expression.field(u"code").value().toString(), code);
}

// The expected texts show the form written back: directives first, one blank line, then the
// reformatted code, where f(a,b){} becomes f(a, b) {}. Without directives there is no blank line
// in front.
void TestZelDomFileItems::jsDirectives_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<bool>("pragma");
    // "<file>|<uri>|<version>|<qualifier>" per import.
    VTest::addColumn<VStringList>("imports");
    VTest::addColumn<VString>("expected");

    VTest::newRow("no directives")
        << u"function f(a,b){}"_s << false << VStringList{} << u"function f(a, b) {}"_s;
    VTest::newRow("pragma and file import")
        << u".pragma library\n.import \"util.js\" as Util\nfunction f(a,b){}"_s << true
        << VStringList{u"util.js|||Util"_s}
        << u".pragma library\n.import \"util.js\" as Util\n\nfunction f(a, b) {}"_s;
    // A module import fills the second place and leaves the first, the file name, empty, which
    // gives "|Vyr.Utils|1.2|U". Without a version the third place is empty too.
    VTest::newRow("module import with version")
        << u".import Vyr.Utils 1.2 as U\nfunction f(a,b){}"_s << false
        << VStringList{u"|Vyr.Utils|1.2|U"_s}
        << u".import Vyr.Utils 1.2 as U\n\nfunction f(a, b) {}"_s;
    VTest::newRow("module import without version")
        << u".import Vyr.Utils as U\nfunction f(a,b){}"_s << false
        << VStringList{u"|Vyr.Utils||U"_s} << u".import Vyr.Utils as U\n\nfunction f(a, b) {}"_s;
    // The two blank lines of the source shrink to one, so the spacing comes from the writer and
    // not from the text read.
    VTest::newRow("pragma only") << u".pragma library\n\n\nfunction f(a,b){}"_s << true
                                 << VStringList{} << u".pragma library\n\nfunction f(a, b) {}"_s;
    VTest::newRow("two imports in order")
        << u".import \"b.js\" as B\n.import A 2.0 as A\nfunction f(a,b){}"_s << false
        << VStringList{u"b.js|||B"_s, u"|A|2.0|A"_s}
        << u".import \"b.js\" as B\n.import A 2.0 as A\n\nfunction f(a, b) {}"_s;
}

void TestZelDomFileItems::jsDirectives()
{
    VFETCH(VString, code);
    VFETCH(bool, pragma);
    VFETCH(VStringList, imports);
    VFETCH(VString, expected);
    const JsInEnv j(u"/m/lib.js"_s, code);
    VVERIFY(j.file->isValid());
    VCOMPARE(j.file->hasPragmaLibrary(), pragma);
    // Flattens each import into one string, so that a failed comparison shows file, module,
    // version and qualifier together and in order.
    VStringList got;
    for (const LegacyImport &i : j.file->imports())
        got.append(i.fileName + u"|"_s + i.uri + u"|"_s + i.version + u"|"_s + i.asIdentifier);
    VCOMPARE(got, imports);
    VCOMPARE(written(j.item), expected);
}

void TestZelDomFileItems::jsInvalid()
{
    const JsInEnv j(u"/m/bad.js"_s, u"function (\n"_s);
    VVERIFY(!j.file->isValid());
    const VList<ErrorMessage> errors = j.file->localErrors().values();
    // With no errors the loop below would check nothing and the test would still pass.
    VVERIFY(!errors.isEmpty());
    for (const ErrorMessage &m : errors) {
        VCOMPARE(m.errorGroups, JsFile::myParsingErrors());
        VCOMPARE(m.file, u"/m/bad.js"_s);
        VCOMPARE(m.path, j.file->canonicalPath());
    }
    // The script is there all the same, over the whole text.
    VVERIFY(j.file->script());
    VCOMPARE(j.item.field(u"expression").field(u"code").value().toString(), u"function (\n"_s);
    VVERIFY(!j.item.field(u"isValid").value().toBool());
}

void TestZelDomFileItems::jsSubItems()
{
    const JsInEnv j(u"/m/lib.js"_s, u"var a = 1;\n"_s);
    // The list is compared in order, and it names fileLocationsTree even though that field leads
    // to an empty item here, as the last check shows. A listed field therefore need not have a
    // value.
    VCOMPARE(j.item.fields(),
             (VList<VString>{u"errors"_s, u"canonicalFilePath"_s, u"isValid"_s, u"code"_s,
                             u"fileLocationsTree"_s, u"expression"_s, u"rootComponent"_s}));
    VCOMPARE(j.item.canonicalPath(),
             Path::fromString(u"$top.jsFileWithPath[\"/m/lib.js\"].currentItem"_s));
    // The type paths of script exports end in the root component.
    const DomItem root = DomItem(j.env).path(
        Path::fromString(u"$top.jsFileWithPath[\"/m/lib.js\"].currentItem.rootComponent"_s));
    VCOMPARE(root.internalKind(), DomType::JsResource);
    VCOMPARE(root.canonicalPath(), j.file->canonicalPath().withField(u"rootComponent"));
    VCOMPARE(j.item.field(u"expression").canonicalPath(),
             j.file->canonicalPath().withField(u"expression"));
    VVERIFY(!j.item.field(u"fileLocationsTree"));
}

void TestZelDomFileItems::jsCopy()
{
    const JsInEnv j(u"/m/lib.js"_s, u".pragma library\n.import \"u.js\" as U\nvar a = 1;\n"_s);
    const auto copy = j.file->makeCopy(j.item);
    // The copy records the revision of the file it was made from, which ties it to its source.
    VCOMPARE(copy->derivedFrom(), j.file->revision());
    VCOMPARE(copy->isValid(), true);
    VVERIFY(copy->hasPragmaLibrary());
    VCOMPARE(copy->imports(), j.file->imports());
    // script() returns a pointer, so equality here means that the copy shares the parsed script
    // with the original and does not hold a second one.
    VCOMPARE(copy->script(), j.file->script());
    VCOMPARE(copy->engine(), j.file->engine());
    VCOMPARE(copy->code(), j.file->code());
}

void TestZelDomFileItems::directoryListing_data()
{
    VTest::addColumn<VStringList>("listing");
    // "<name>:<files, newest first>" per exported name.
    VTest::addColumn<VStringList>("expected");
    // The name before the ending becomes the type name. Foo has two files, and the one listed
    // later comes first. My-Item is passed over for its hyphen, and the other files for their
    // endings.
    VTest::newRow("documents among other files")
        << VStringList{u"Foo.zel"_s, u"Bar.ui.zel"_s, u"Foo.zelannotation"_s,
                       u"baz.js"_s,  u"notes.txt"_s,  u"My-Item.zel"_s}
        << VStringList{u"Bar:Bar.ui.zel"_s, u"Foo:Foo.zelannotation,Foo.zel"_s};
    // The ending must match in case, and between name and ending just ".ui" is accepted, so
    // a.b.zel and Foo.view.zel are out. Spaces, a plus sign and an empty name are refused as well,
    // while a leading underscore is fine.
    VTest::newRow("names that are not documents")
        << VStringList{u"Foo.ZEL"_s,     u"My Item.zel"_s,  u"a.b.zel"_s, u".zel"_s,
                       u"Foo.zel.bak"_s, u"Foo.view.zel"_s, u"x+y.zel"_s, u"_x1.zel"_s}
        << VStringList{u"_x1:_x1.zel"_s};
    VTest::newRow("empty listing") << VStringList{} << VStringList{};
}

void TestZelDomFileItems::directoryListing()
{
    VFETCH(VStringList, listing);
    VFETCH(VStringList, expected);
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // The listing is handed in and not read from disk, and this test writes none of the listed
    // files. That is why the references further down are all expected to have the same path
    // without a file name.
    auto dir = std::make_shared<ZelDirectory>(tree.root(), listing);
    const auto env = ZelDomTest::makeEnvironment();
    env->addZelDirectory(dir, AddOption::Overwrite);
    const DomItem item = ZelDomTest::itemIn(env, dir->canonicalPath());
    VCOMPARE(item.internalKind(), DomType::ZelDirectory);
    VCOMPARE(item.field(u"code").value().toString(), listing.join(u"\n"_s));
    VVERIFY(!item.field(u"isValid").value().toBool());

    VStringList got;
    const DomItem zelFiles = item.field(u"zelFiles");
    for (const VString &name : zelFiles.sortedKeys()) {
        VStringList files;
        // constFind stops at the first entry with this name, and entries with the same name lie
        // next to each other. The key test ends the loop there; without it the files of the next
        // names would be added too.
        for (auto it = dir->zelFiles().constFind(name);
             it != dir->zelFiles().constEnd() && it.key() == name; ++it)
            files.append(*it);
        got.append(name + u":"_s + files.join(u","_s));
        // One reference per file, in the same order, to the document item.
        const DomItem refs = zelFiles.key(name);
        VCOMPARE(refs.indexes(), vint64(files.size()));
        for (vsizetype i = 0; i < files.size(); ++i) {
            VCOMPARE(refs.index(i).as<Reference>()->referredObjectPath,
                     Path::fromString(u"$top.zelFileWithPath[\"\"].currentItem"_s));
        }
        // There is one export per file and not per name: Foo with two files has two exports.
        VCOMPARE(item.field(u"exports").key(name).indexes(), vint64(files.size()));
    }
    VCOMPARE(got, expected);
    VCOMPARE(item.field(u"exports").keys(), zelFiles.keys());
}

void TestZelDomFileItems::directoryRepeatedName()
{
    // The constructor already takes in Foo.zel from the listing, so adding it again is refused.
    // Foo.ui.zel gives the same name from another file and is accepted once, which makes two
    // entries under Foo in both maps.
    ZelDirectory dir(u"/d"_s, {u"Foo.zel"_s});
    VVERIFY(!dir.addZelFilePath(u"Foo.zel"_s));
    VVERIFY(dir.addZelFilePath(u"Foo.ui.zel"_s));
    VVERIFY(!dir.addZelFilePath(u"Foo.ui.zel"_s));
    VCOMPARE(dir.exports().count(u"Foo"_s), 2);
    VCOMPARE(dir.zelFiles().count(u"Foo"_s), 2);
}

void TestZelDomFileItems::directoryExports()
{
    const ZelDomTest::ModuleTree tree;
    VVERIFY(tree.isValid());
    // The file is really written, so that its path can be found on disk. The returned path is what
    // the type path of the export is compared with.
    const VString there = tree.write(u"There.zel"_s, u"Item {}\n"_s);
    ZelDirectory dir(tree.root(), {u"There.zel"_s, u"Gone.zel"_s});
    const Export there0 = dir.exports().value(u"There"_s);
    VCOMPARE(there0.typePath, Paths::zelFileObjectPath(there));
    VCOMPARE(there0.uri, u"file://"_s + tree.root());
    VCOMPARE(there0.version, Version(-1, -1));
    VCOMPARE(there0.exportSourcePath, dir.canonicalPath());
    VCOMPARE(there0.typeName, u"There"_s);
    VVERIFY(!there0.isSingleton);
    VVERIFY(!there0.isInternal);
    // A file that is not on disk still exports its type; its path has no file.
    VCOMPARE(dir.exports().value(u"Gone"_s).typePath, Paths::zelFileObjectPath(VString()));
    VCOMPARE(dir.canonicalPath(), Path::fromString(u"$top.zelDirectoryWithPath[\""_s + tree.root() +
                                                   u"\"].currentItem"_s));
}

VTEST_MAIN(TestZelDomFileItems)
