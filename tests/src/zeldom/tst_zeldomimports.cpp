// Module URIs, imports, exports and import scopes: every form the import
// text and directory rules accept or refuse, quoting, version texts, the
// environment paths imports lead to, and imports written back.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldompaths.h"

#include "zeldomreparse.h"
#include "zeldomtesthelpers.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

// Builds URIs, imports, exports and import scopes straight from short texts and compares their
// parts, messages and written form with fixed expectations. Nothing is loaded from disk: tests
// that need a document make a ZelFile in memory, add imports to it and reach them through a
// DomItem. Table-driven tests take their rows from the method of the same name ending in _data,
// and fetch columns by name, so names and types must agree on both sides. No state is shared
// between tests. Several checks go both ways, from text to value and back, so a change in reading
// usually needs its match in writing.
class TestZelDomImports : public VObject
{
    V_OBJECT(TestZelDomImports, VObject)

private:
    void moduleUris_data();
    void moduleUris();
    void directoryUris_data();
    void directoryUris();
    void quotedUris_data();
    void quotedUris();
    void uriEquality();
    void importFromText_data();
    void importFromText();
    void importedPaths_data();
    void importedPaths();
    void importSubItems();
    void importWriteOut();
    void importBlankLinesFromSource();
    void exportsFromText_data();
    void exportsFromText();
    void importScopes();

    V_META_BEGIN
    V_SLOT(moduleUris_data)
    V_SLOT(moduleUris)
    V_SLOT(directoryUris_data)
    V_SLOT(directoryUris)
    V_SLOT(quotedUris_data)
    V_SLOT(quotedUris)
    V_SLOT(uriEquality)
    V_SLOT(importFromText_data)
    V_SLOT(importFromText)
    V_SLOT(importedPaths_data)
    V_SLOT(importedPaths)
    V_SLOT(importSubItems)
    V_SLOT(importWriteOut)
    V_SLOT(importBlankLinesFromSource)
    V_SLOT(exportsFromText_data)
    V_SLOT(exportsFromText)
    V_SLOT(importScopes)
    V_META_END
};

// Segments between dots must not be empty, which rules out "a..b", ".a" and "a." alike. Digits and
// underscores are fine after a letter, as in "Items_2" and "x9".
void TestZelDomImports::moduleUris_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("valid");
    VTest::newRow("dotted") << u"Vyr.Items_2.x9"_s << true;
    VTest::newRow("single") << u"Vyr"_s << true;
    VTest::newRow("two dots") << u"a..b"_s << false;
    VTest::newRow("leading dot") << u".a"_s << false;
    VTest::newRow("trailing dot") << u"a."_s << false;
    VTest::newRow("space") << u"a b"_s << false;
    // A slash does not turn the text into a directory: fromUriString refuses it, and the test
    // checks that isDirectory stays false for every row.
    VTest::newRow("slash") << u"a/b"_s << false;
    VTest::newRow("empty") << VString() << false;
}

void TestZelDomImports::moduleUris()
{
    VFETCH(VString, text);
    VFETCH(bool, valid);
    const ZelUri uri = ZelUri::fromUriString(text);
    VCOMPARE(uri.isValid(), valid);
    VCOMPARE(uri.isModule(), valid);
    VVERIFY(!uri.isDirectory());
    // The accessors hide refused text: for "a b" both moduleUri and toString come back empty,
    // although the comparison further down still works on it.
    VCOMPARE(uri.moduleUri(), valid ? text : VString());
    VCOMPARE(uri.toString(), valid ? text : VString());
    VCOMPARE(uri.localPath(), VString());
    VCOMPARE(uri.absoluteLocalPath(u"/base"_s), VString());
    // An invalid URI keeps its text: two made from the same text are equal.
    VVERIFY(uri == ZelUri::fromUriString(text));
    // With no opening quote, fromString takes the module route, so it must agree with
    // fromUriString on refused texts too.
    VCOMPARE(ZelUri::fromString(text), uri);
}

void TestZelDomImports::directoryUris_data()
{
    VTest::addColumn<VString>("text");
    // Holds a ZelUri::Kind cast to int; the test casts uri.kind() the same way before comparing.
    VTest::addColumn<int>("kind");
    VTest::addColumn<VString>("localPath");
    VTest::addColumn<VString>("absoluteWithBase"); // base "/base"
    VTest::addColumn<VString>("absoluteNoBase");
    using K = ZelUri::Kind;
    VTest::newRow("absolute") << u"/abs/dir"_s << int(K::AbsoluteDirectory) << u"/abs/dir"_s
                              << u"/abs/dir"_s << u"/abs/dir"_s;
    // A relative directory is joined to the base with a slash, so "rel/dir" on "/base" gives
    // "/base/rel/dir". Without a base there is no absolute form and the result is empty rather
    // than the relative text.
    VTest::newRow("relative") << u"rel/dir"_s << int(K::RelativeDirectory) << u"rel/dir"_s
                              << u"/base/rel/dir"_s << VString();
    // The single letter before the colon is not read as a URL scheme, so "c:/x" counts as a
    // relative path and lands below the base as "/base/c:/x".
    VTest::newRow("drive letter is no scheme")
        << u"c:/x"_s << int(K::RelativeDirectory) << u"c:/x"_s << u"/base/c:/x"_s << VString();
    // The local path is percent-decoded, "%20" becoming a space. It is absolute already, so the
    // base has no effect on it.
    VTest::newRow("file url") << u"file:///tmp/a%20b"_s << int(K::UrlDirectory) << u"/tmp/a b"_s
                              << u"/tmp/a b"_s << u"/tmp/a b"_s;
    VTest::newRow("file url in capitals")
        << u"FILE:///tmp/x"_s << int(K::UrlDirectory) << u"/tmp/x"_s << u"/tmp/x"_s << u"/tmp/x"_s;
    // Still a directory URI, but one without a local path, so all three path columns are empty.
    // Callers cannot take an empty localPath as a sign of an invalid URI.
    VTest::newRow("web url") << u"http://example.org/d"_s << int(K::UrlDirectory) << VString()
                             << VString() << VString();
    VTest::newRow("empty") << VString() << int(K::Invalid) << VString() << VString() << VString();
}

void TestZelDomImports::directoryUris()
{
    VFETCH(VString, text);
    VFETCH(int, kind);
    VFETCH(VString, localPath);
    VFETCH(VString, absoluteWithBase);
    VFETCH(VString, absoluteNoBase);
    const ZelUri uri = ZelUri::fromDirectoryString(text);
    VCOMPARE(int(uri.kind()), kind);
    VCOMPARE(uri.isDirectory(), kind != int(ZelUri::Kind::Invalid));
    VCOMPARE(uri.localPath(), localPath);
    VCOMPARE(uri.absoluteLocalPath(u"/base"_s), absoluteWithBase);
    // Called without a base, only absolute paths and file URLs can give a result.
    VCOMPARE(uri.absoluteLocalPath(), absoluteNoBase);
    VCOMPARE(uri.moduleUri(), VString());
    if (uri.isDirectory()) {
        // Written quoted, read back the same.
        VVERIFY(uri.toString().startsWith(VChar(u'"')));
        // The quotes written by toString are what sends fromString down the directory route;
        // unquoted, "rel/dir" would be tried as a module name and refused.
        VCOMPARE(ZelUri::fromString(uri.toString()), uri);
    } else {
        VCOMPARE(uri.toString(), VString());
    }
}

void TestZelDomImports::quotedUris_data()
{
    VTest::addColumn<VString>("written");
    VTest::addColumn<VString>("directory");
    VTest::newRow("plain") << u"\"dir\""_s << u"dir"_s;
    // The C++ literal stands for "a\"b\\c" inside quotes; reading strips one level of backslashes
    // and leaves a"b\c.
    VTest::newRow("escaped quote and backslash") << u"\"a\\\"b\\\\c\""_s << u"a\"b\\c"_s;
    // There is no closing quote here: the reader removes the first and last characters without
    // looking at the last one, so the x is lost and "abc" remains.
    VTest::newRow("last character dropped whatever it is") << u"\"abcx"_s << u"abc"_s;
}

void TestZelDomImports::quotedUris()
{
    VFETCH(VString, written);
    VFETCH(VString, directory);
    const ZelUri uri = ZelUri::fromString(written);
    VCOMPARE(uri.kind(), ZelUri::Kind::RelativeDirectory);
    VCOMPARE(uri.directoryString(), directory);
    // Compares values and not texts, since the written form may differ from the input: the row
    // without a closing quote is written back with one.
    VCOMPARE(ZelUri::fromString(uri.toString()), uri);
}

void TestZelDomImports::uriEquality()
{
    VVERIFY(ZelUri::fromDirectoryString(u"http://x.org/a"_s) ==
            ZelUri::fromDirectoryString(u"http://x.org/a"_s));
    // A URL and a path never compare equal, whatever their texts.
    const ZelUri url = ZelUri::fromDirectoryString(u"file:///a"_s);
    // Despite the variable's name this is a URL again: directoryString keeps the scheme, so the
    // text it gives can be fed back without turning into a plain path.
    const ZelUri path = ZelUri::fromDirectoryString(url.directoryString());
    VCOMPARE(path.kind(), ZelUri::Kind::UrlDirectory);
    VVERIFY(ZelUri::fromDirectoryString(u"/a"_s) != url);
    // The same text "a" as a module and as a relative directory gives different URIs, so the kind
    // takes part in the comparison.
    VVERIFY(ZelUri::fromUriString(u"a"_s) != ZelUri::fromDirectoryString(u"a"_s));
}

void TestZelDomImports::importFromText_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("givenMajor");
    VTest::addColumn<int>("givenMinor");
    VTest::addColumn<VString>("givenId");
    VTest::addColumn<VString>("uri");
    VTest::addColumn<int>("major");
    VTest::addColumn<int>("minor");
    VTest::addColumn<VString>("importId");
    VTest::addColumn<VStringList>("messages");

    VTest::newRow("no version") << u"Vyr.Items"_s << -1 << -1 << VString() << u"Vyr.Items"_s << -2
                                << -2 << VString() << VStringList();
    VTest::newRow("major and minor") << u"Vyr.Items 2.15"_s << -1 << -1 << VString()
                                     << u"Vyr.Items"_s << 2 << 15 << VString() << VStringList();
    VTest::newRow("major only") << u"Vyr.Items 1"_s << -1 << -1 << VString() << u"Vyr.Items"_s << 1
                                << -1 << VString() << VStringList();
    VTest::newRow("version and qualifier") << u"Vyr.Items 2.0 as I"_s << -1 << -1 << VString()
                                           << u"Vyr.Items"_s << 2 << 0 << u"I"_s << VStringList();
    VTest::newRow("qualifier without version") << u"Vyr as V"_s << -1 << -1 << VString() << u"Vyr"_s
                                               << -2 << -2 << u"V"_s << VStringList();
    // Both conflicts are reported, the version before the qualifier, and neither stops the import:
    // 6.0 replaces 2.0 and J replaces I.
    VTest::newRow("explicit values win")
        << u"Vyr.Items 2.0 as I"_s << 6 << 0 << u"J"_s << u"Vyr.Items"_s << 6 << 0 << u"J"_s
        << VStringList({u"Warning: Version 2.0 in import string 'Vyr.Items 2.0 as I' overridden "
                        u"by explicit version 6.0"_s,
                        u"Warning: namespace I in import string 'Vyr.Items 2.0 as I' overridden "
                        u"by explicit importId J"_s});
    // Explicit values that fill a gap in the text cause no warning; only replacing something
    // written does.
    VTest::newRow("explicit without conflict")
        << u"Vyr"_s << 1 << 2 << u"K"_s << u"Vyr"_s << 1 << 2 << u"K"_s << VStringList();
    // Import::fromUriString accepts module names only, unlike ZelUri::fromString, which reads
    // quoted text as a directory. On failure the version stays at -1, -1 and not at the -2, -2 of
    // a valid import without a version.
    VTest::newRow("quoted text") << u"\"dir\""_s << -1 << -1 << VString() << VString() << -1 << -1
                                 << VString()
                                 << VStringList({u"Error: Unexpected URI format in import "
                                                 u"'\"dir\"'"_s});
    VTest::newRow("empty") << VString() << -1 << -1 << VString() << VString() << -1 << -1
                           << VString()
                           << VStringList({u"Error: Unexpected URI format in import ''"_s});
}

void TestZelDomImports::importFromText()
{
    VFETCH(VString, text);
    VFETCH(int, givenMajor);
    VFETCH(int, givenMinor);
    VFETCH(VString, givenId);
    VFETCH(VString, uri);
    VFETCH(int, major);
    VFETCH(int, minor);
    VFETCH(VString, importId);
    VFETCH(VStringList, messages);
    ZelDomTest::MessageCollector collector;
    const Import i =
        Import::fromUriString(text, Version(givenMajor, givenMinor), givenId, collector.handler());
    VCOMPARE(i.uri.moduleUri(), uri);
    // An empty uri column stands for a refused text, so validity needs no column of its own.
    VCOMPARE(i.uri.isValid(), !uri.isEmpty());
    VCOMPARE(i.version, Version(major, minor));
    VCOMPARE(i.importId, importId);
    VVERIFY(!i.implicit);
    VCOMPARE(collector.summary(), messages);
}

// A module path is keyed by major version and then by minor version: 2.15 leads to index "2" and
// scope "15". Without a version the keys are "Latest" and the empty string. Directories hang off
// $top instead, absolute ones under zeldirWithPath, and relative ones and web URLs under
// zeldirFileWithPath with their text as the key.
void TestZelDomImports::importedPaths_data()
{
    VTest::addColumn<VString>("kind"); // "module" or "file"
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("path");
    VTest::newRow("module, latest") << u"module"_s << u"Vyr.Items"_s
                                    << u"$env.moduleIndexWithUri[\"Vyr.Items\"][\"Latest\"]"
                                       u".moduleScope[\"\"]"_s;
    VTest::newRow("module, version") << u"module"_s << u"Vyr.Items 2.15"_s
                                     << u"$env.moduleIndexWithUri[\"Vyr.Items\"][\"2\"]"
                                        u".moduleScope[\"15\"]"_s;
    VTest::newRow("absolute directory")
        << u"file"_s << u"/abs/dir"_s << u"$top.zeldirWithPath[\"/abs/dir\"].currentItem"_s;
    VTest::newRow("relative directory")
        << u"file"_s << u"rel/dir"_s << u"$top.zeldirFileWithPath[\"rel/dir\"].currentItem"_s;
    VTest::newRow("web directory") << u"file"_s << u"http://x.org/d"_s
                                   << u"$top.zeldirFileWithPath[\"http://x.org/d\"].currentItem"_s;
}

void TestZelDomImports::importedPaths()
{
    VFETCH(VString, kind);
    VFETCH(VString, text);
    VFETCH(VString, path);
    // Every kind other than "module" goes to fromFileString, so a misspelt kind in a row would be
    // tested as a directory.
    const Import i =
        kind == VStringView(u"module") ? Import::fromUriString(text) : Import::fromFileString(text);
    VCOMPARE(i.importedPath().toString(), path);
}

// An import lists only the optional fields it has: importId is left out when there is no
// qualifier, and implicit when the flag is false. The version is listed even for "Z", which states
// none.
void TestZelDomImports::importSubItems()
{
    auto file = std::make_shared<ZelFile>(u"/doc/A.zel"_s);
    file->addImport(Import::fromUriString(u"Vyr 2.1 as V"_s));
    Import hidden = Import::fromUriString(u"Z"_s);
    hidden.implicit = true;
    file->addImport(hidden);
    const DomItem imports = DomItem().copy(file).field(u"imports");
    const DomItem first = imports.index(0);
    VCOMPARE(first.internalKind(), DomType::Import);
    VCOMPARE(first.fields(),
             VList<VString>({u"uri"_s, u"version"_s, u"importId"_s, u"comments"_s}));
    VCOMPARE(first.field(u"version").field(u"stringValue").value().toString(), u"2.1"_s);
    VCOMPARE(imports.index(1).fields(),
             VList<VString>({u"uri"_s, u"version"_s, u"implicit"_s, u"comments"_s}));
}

void TestZelDomImports::importWriteOut()
{
    struct Row
    {
        Import import;
        const char16_t *text;
    };
    // The implicit flag is set by hand, because reading an import from text leaves it false. Such
    // an import writes nothing, which the last row expects as an empty text.
    Import implicitImport = Import::fromUriString(u"Hidden"_s);
    implicitImport.implicit = true;
    // The row built with Version(2, 0) on a directory shows that the version is dropped when
    // writing: only module imports carry one in the text.
    const Row rows[] = {
        {Import::fromUriString(u"Vyr.Items"_s), u"import Vyr.Items"},
        {Import::fromUriString(u"Vyr.Items 2"_s), u"import Vyr.Items 2"},
        {Import::fromUriString(u"Vyr.Items 2.1 as I"_s), u"import Vyr.Items 2.1 as I"},
        {Import::fromFileString(u"a \"b\" \\c"_s, u"Q"_s), u"import \"a \\\"b\\\" \\\\c\" as Q"},
        {Import(ZelUri::fromDirectoryString(u"dir"_s), Version(2, 0)), u"import \"dir\""},
        {implicitImport, u""},
    };
    for (const Row &r : rows) {
        auto file = std::make_shared<ZelFile>(u"/doc/A.zel"_s);
        file->addImport(r.import);
        VString text;
        // The writer's callback appends to text by reference, so text has to be declared before
        // the writer and outlive it.
        LineWriter lw([&text](VStringView s) { text += s; }, u"A.zel"_s, LineWriterOptions());
        OutWriter ow(lw);
        DomItem().copy(file).field(u"imports").index(0).writeOut(ow);
        // The output is ended before the comparison. With false the expected texts have no closing
        // line feed, which is why one is put in front of "Item {}" below.
        lw.eof(false);
        VCOMPARE(text, VString(r.text));
        if (!text.isEmpty()) {
            // An import followed by an object is a document the parser accepts.
            bool ok = false;
            VCOMPARE(ZelDomTest::parsedDeclarations(text + u"\nItem {}\n"_s, &ok),
                     VStringList({u"import"_s, u"object:Item"_s}));
            VVERIFY(ok);
        }
    }
}

void TestZelDomImports::importBlankLinesFromSource()
{
    // Between A and B lie three empty lines, between B and C one, and between C and D none. The
    // expected output has one, one and none.
    const VString code = u"import A\n\n\n\nimport B\n\nimport C\nimport D\nItem {}\n"_s;
    auto file = std::make_shared<ZelFile>(u"/doc/A.zel"_s, code);
    // The imports are added in source order, and each gets a region at its own offset, 0, 12, 22
    // and 31 here, so that the writer can relate it to the code held by the file. The length 8
    // covers "import " and the one-letter name; a longer name would need another length.
    for (const char16_t *name : {u"A", u"B", u"C", u"D"}) {
        const Path p = file->addImport(Import::fromUriString(VString(name)));
        const vsizetype at = code.indexOf(u"import "_s + VString(name));
        FileLocations::addRegion(FileLocations::ensure(file->fileLocationsTree(), p), MainRegion,
                                 SourceLocation(vuint32(at), 8, 1, 1));
    }
    VString text;
    LineWriter lw([&text](VStringView s) { text += s; }, u"A.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // Only the imports are written, through one shared writer, so the spacing between them can
    // show and "Item {}" does not appear in the result.
    for (const DomItem &i : DomItem().copy(file).field(u"imports").values())
        i.writeOut(ow);
    lw.eof(true);
    // At most one empty line survives; none is added.
    VCOMPARE(text, u"import A\n\nimport B\n\nimport C\nimport D\n"_s);
}

// A complete export needs both version numbers. When one is missing an error is reported, yet what
// could be read is kept: "Rectangle 1" still gives the name and major version 1, with -1 for the
// minor.
void TestZelDomImports::exportsFromText_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("uri");
    VTest::addColumn<VString>("typeName");
    VTest::addColumn<int>("major");
    VTest::addColumn<int>("minor");
    VTest::addColumn<bool>("error");
    VTest::newRow("package and name")
        << u"Vyr.Items/Rectangle 1.0"_s << u"Vyr.Items"_s << u"Rectangle"_s << 1 << 0 << false;
    VTest::newRow("name only") << u"Rectangle 2.3"_s << VString() << u"Rectangle"_s << 2 << 3
                               << false;
    VTest::newRow("bare name") << u"Rectangle"_s << VString() << u"Rectangle"_s << -1 << -1 << true;
    VTest::newRow("major only") << u"Rectangle 1"_s << VString() << u"Rectangle"_s << 1 << -1
                                << true;
}

void TestZelDomImports::exportsFromText()
{
    VFETCH(VString, text);
    VFETCH(VString, uri);
    VFETCH(VString, typeName);
    VFETCH(int, major);
    VFETCH(int, minor);
    VFETCH(bool, error);
    ZelDomTest::MessageCollector collector;
    const Path source = Path::fromField(u"src");
    const Export e = Export::fromString(source, text, Path(), collector.handler());
    VCOMPARE(e.uri, uri);
    VCOMPARE(e.typeName, typeName);
    VCOMPARE(e.version, Version(major, minor));
    VCOMPARE(e.exportSourcePath, source);
    // Exactly one message is expected on error and none otherwise, so the call to first() below is
    // reached only when there is something to take.
    VCOMPARE(collector.messages().size(), vsizetype(error ? 1 : 0));
    if (error) {
        VCOMPARE(collector.summary().first(),
                 u"Error: Expected string literal to contain 'Package/Name major.minor' or "
                 u"'Name major.minor' not '"_s +
                     text + u"'."_s);
    }
}

void TestZelDomImports::importScopes()
{
    ImportScope scope;
    const Path a = Path::fromRoot(PathRoot::Env).withField(u"a");
    const Path b = Path::fromRoot(PathRoot::Env).withField(u"b");
    scope.addImport({}, a);
    scope.addImport({}, b);
    // Adding a again changes nothing: a source is kept once, at the place where it was first
    // added, so the list stays a, b.
    scope.addImport({}, a);
    // A list of two qualifiers makes nested scopes, R inside Q, and the source is stored in the
    // innermost one. Q itself gets no source, as checked below.
    scope.addImport({u"Q"_s, u"R"_s}, b);
    VCOMPARE(scope.importSources(), VList<Path>({a, b}));
    VCOMPARE(scope.qualifiedImports()[u"Q"_s].qualifiedImports()[u"R"_s].importSources(),
             VList<Path>({b}));
    VVERIFY(scope.qualifiedImports()[u"Q"_s].importSources().isEmpty());
    // Sources that lead nowhere give their own paths and no names.
    auto file = std::make_shared<ZelFile>(u"/doc/S.zel"_s);
    // Adding an import to the file also enters its module scope path in the file's own import
    // scope, which is what the rest of the test reads.
    file->addImport(Import::fromUriString(u"M 1.0"_s));
    file->addImport(Import::fromUriString(u"N 1.0"_s));
    const DomItem scopeItem = DomItem().copy(file).field(u"importScope");
    // Points to the scope behind scopeItem, which is also passed to each lookup as the item to
    // resolve the source paths from.
    const ImportScope *s = scopeItem.as<ImportScope>();
    VVERIFY(s);
    VCOMPARE(s->allSources(scopeItem),
             VList<Path>({Paths::moduleScopePath(u"M"_s, Version(1, 0)),
                          Paths::moduleScopePath(u"N"_s, Version(1, 0))}));
    VVERIFY(s->importedNames(scopeItem).isEmpty());
    VVERIFY(s->importedItemsWithName(scopeItem, u"X"_s).isEmpty());
    // Unlike an import's optional fields, these are listed even though qualifiedImports and
    // imported have nothing in them here.
    VCOMPARE(scopeItem.fields(), VList<VString>({u"importSources"_s, u"allSources"_s,
                                                 u"qualifiedImports"_s, u"imported"_s}));
    VCOMPARE(scopeItem.field(u"allSources").indexes(), vint64(2));
    // The item passed in belongs to a scope with two sources, yet the empty scope returns none:
    // the sources come from the object called, and the item only serves to resolve them.
    const ImportScope empty;
    VVERIFY(empty.allSources(scopeItem).isEmpty());
}

VTEST_MAIN(TestZelDomImports)
