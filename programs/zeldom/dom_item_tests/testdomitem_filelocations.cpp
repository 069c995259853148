// The location trees of documents: every node leads to an element, the dump
// of a file shows its tree, the token regions hold the expected locations, and
// the comments of a binding and the item form of its node agree with the
// node's record.

#include "testdomitem.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vset.h"
#include "vyr/test/vtest.h"

#include <deque>

namespace VZelJS {
namespace Dom {

namespace {

using Option = DomEnvironment::Option;
using Options = DomEnvironment::Options;
using LocationSet = VSet<SourceLocation>;

// Writes the list as one line for the log messages of fileLocations. The separator goes in front
// of each text but the first, so "a" and "b" give ("a", "b") and an empty list gives (). Quotes
// inside a text are not escaped.
VString joined(const VStringList &texts)
{
    VString res(u"(");
    for (vsizetype i = 0; i < texts.size(); ++i) {
        if (i != 0)
            res += u", ";
        res += u"\"" + texts[i] + u"\"";
    }
    return res + u")";
}

// Prints one location per log line. Report in fileLocationRegions calls it for each entry of the
// found and the expected set.
void logLocation(const SourceLocation &loc)
{
    vDebug() << "Offset: " << loc.offset << ", Length:" << loc.length
             << ", Startline: " << loc.startLine << ", StartColumn: " << loc.startColumn;
}

// The raw text of a comment with CR LF and then CR turned into LF.
VString rawCommentText(const DomItem &comment)
{
    VString text = comment.field(u"rawComment").value().toString();
    // The pair has to go before the single CR. The other way round, "a\r\nb" would first become
    // "a\n\nb", and the comparison with the expected comment text would see an extra line.
    text.replace(VString(u"\r\n"), VString(u"\n"));
    text.replace(VString(u"\r"), VString(u"\n"));
    return text;
}

// Reads a region through the item form, where the regions map is keyed by the region's name as a
// string. recordRegion reads the same region from the C++ record, keyed by the enum value, so that
// a test can compare both.
VCborValue regionValue(const DomItem &locationInfo, FileLocationRegion region)
{
    return locationInfo.field(u"regions").key(VString(fileLocationRegionName(region))).value();
}

SourceLocation recordRegion(const FileLocations::Info &info, FileLocationRegion region)
{
    const auto it = info.regions.constFind(region);
    // A region that the node did not record gives a default location, as the end iterator must not
    // be dereferenced.
    return it == info.regions.cend() ? SourceLocation() : it.value();
}

} // namespace

// Makes one row for each document that lies directly in baseDir. The row is named after the bare
// file name, which is all that entryList gives, so the folder is put in front again for the path.
void TestDomItem::fileLocations_data()
{
    VTest::addColumn<VString>("fileName");
    const VStringList names =
        VDir(baseDir).entryList(VDir::Filters(VDir::Files), VDir::SortFlags(VDir::Name));
    bool any = false;
    for (const VString &name : names) {
        // Only the end of the name counts, so a name such as ImportMeImplicitly.ui.zel passes too,
        // while .js and .mjs documents are left out.
        if (!name.endsWith(VString(u".zel")))
            continue;
        // The name is an argument of the format and not the format itself, so a percent sign in a
        // file name does no harm.
        VTest::addRow("%s", name.toUtf8().constData()) << VString(baseDir + u"/" + name);
        any = true;
    }
    // A folder without documents is a fault of the set-up, not an empty test.
    if (!any)
        VTest::newRow("noDocuments") << VString();
}

// Walks the location tree and the item tree side by side. Each key of a location node is a path
// relative to the item of that node, and following it from there has to reach an element.
void TestDomItem::fileLocations()
{
    VFETCH(VString, fileName);
    // The empty name comes from the noDocuments row, which turns a folder without documents into a
    // failure with this message.
    VVERIFY2(!fileName.isEmpty(), "no document found in the folder of item documents");
    const DomItem rootZelObject = rootZelObjectFromFile(fileName, importDirs);
    const DomItem fileItem = rootZelObject.containingFile();
    const std::shared_ptr<ZelFile> file = fileItem.ownerAs<ZelFile>();
    // Has to hold before the next step, which reads the location tree through this pointer.
    VVERIFY(file);

    // Each entry pairs an item with the location node that describes it. Entries are taken from
    // the front and children added at the back, so the walk goes level by level, starting with the
    // file and the root of its tree.
    std::deque<DomItemWithLocation> queue;
    queue.push_back(DomItemWithLocation{fileItem, file->fileLocationsTree()});
    while (!queue.empty()) {
        // Copied, because front() gives a reference into the queue that pop_front() makes invalid.
        const DomItemWithLocation current = queue.front();
        queue.pop_front();
        VVERIFY(current.fileLocation);
        const auto &children = current.fileLocation->subItems();
        for (auto it = children.cbegin(); it != children.cend(); ++it) {
            const Path &childPath = it.key();
            const FileLocations::Tree &childNode = it.value();
            const DomItem childItem = current.item.path(childPath, defaultErrorHandler);
            // Only collects and logs details. The check after this block does the failing, and the
            // log has to come first because VVERIFY leaves the function at the first mismatch.
            if (childItem.internalKind() == DomType::Empty) {
                vDebug() << domTypeToString(current.item.internalKind())
                         << "has incorrect FileLocations! Make sure that finalizeScriptExpression "
                            "is called with the right arguments. It should print out some "
                            "debugging information with the vyr.zeldom.astcreator.debug logging "
                            "rule.";
                // The keys come from the tree found anew for the item, not from the node that is
                // being walked. If the item has no tree, the list stays empty and is printed as
                // ().
                VStringList keys;
                if (const FileLocations::Tree tree = FileLocations::treeOf(current.item)) {
                    for (auto k = tree->subItems().cbegin(); k != tree->subItems().cend(); ++k)
                        keys.append(k.key().toString());
                }
                VStringList itemKeys;
                for (const VString &key : current.item.keys())
                    itemKeys.append(key);
                vDebug() << "Current FileLocations has keys:" << joined(keys)
                         << "but current Item of type"
                         << domTypeToString(current.item.internalKind())
                         << "has fields: " << joined(current.item.fields())
                         << "and keys: " << joined(itemKeys)
                         << "and indexes: " << current.item.indexes();
            }
            VVERIFY(childItem.internalKind() != DomType::Empty);
            queue.push_back(DomItemWithLocation{childItem, childNode});
        }
    }
}

// Checks that comments are filed under the name of the region they belong to, then reads the
// binding's locations twice, as item and as C++ record, and compares the two.
void TestDomItem::mapsKeyedByFileLocationRegion()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/fileLocationRegion.zel", importDirs);
    VVERIFY(rootZelObject);
    const DomItem binding = rootZelObject.field(u"bindings").key(u"helloWorld").index(0);
    const DomItem regionComments = binding.field(u"comments").field(u"regionComments");

    // The comment before the binding's line belongs to its name, the one
    // after it on the line to the whole binding.
    const DomItem preComments =
        regionComments.key(VString(fileLocationRegionName(FileLocationRegion::IdentifierRegion)))
            .field(u"preComments");
    // The count is checked before the first comment is read, and it also rules out a second
    // comment in the same region.
    VCOMPARE(preComments.indexes(), 1);
    // The expected text is more than the comment itself: it begins with the indentation of the
    // comment's own line and ends with the four spaces that stand before the binding on the next
    // line.
    VCOMPARE(rawCommentText(preComments.index(0)),
             VString(u"    // before helloWorld binding\n    "));
    const DomItem postComments =
        regionComments.key(VString(fileLocationRegionName(FileLocationRegion::MainRegion)))
            .field(u"postComments");
    VCOMPARE(postComments.indexes(), 1);
    // Here the space before the slashes and the line end after the text are part of the raw
    // comment.
    VCOMPARE(rawCommentText(postComments.index(0)), VString(u" // after helloWorld binding\n"));

    const FileLocations::Tree fileLocationsPtr = FileLocations::treeOf(binding);
    VVERIFY(fileLocationsPtr);
    // Wraps the location node as an item, so that its record can be read by field names such as
    // fullRegion and regions, like the rest of the tree.
    const DomItem bindingFileLocationItem =
        rootZelObject.top().wrap(PathEls::PathComponent(), fileLocationsPtr).field(u"infoItem");
    const FileLocations::Info bindingFileLocationInfo = fileLocationsPtr->info();
    const VCborValue fullRegion = bindingFileLocationItem.field(u"fullRegion").value();

    // A binding's full region is its main region too.
    VCOMPARE(fullRegion, regionValue(bindingFileLocationItem, FileLocationRegion::MainRegion));
    // From here on the values read through the item are compared with the record itself, which is
    // turned into the same value form first.
    VCOMPARE(fullRegion, sourceLocationToVCborValue(bindingFileLocationInfo.fullRegion));
    VCOMPARE(regionValue(bindingFileLocationItem, FileLocationRegion::MainRegion),
             sourceLocationToVCborValue(
                 recordRegion(bindingFileLocationInfo, FileLocationRegion::MainRegion)));
    VCOMPARE(regionValue(bindingFileLocationItem, FileLocationRegion::ColonTokenRegion),
             sourceLocationToVCborValue(
                 recordRegion(bindingFileLocationInfo, FileLocationRegion::ColonTokenRegion)));
    VCOMPARE(fullRegion, sourceLocationToVCborValue(bindingFileLocationInfo.fullRegion));
}

// Checks the names of the location fields in the dump only, not the positions they hold.
void TestDomItem::fileLocationsDebugDump()
{
    const VString testFile = baseDir + u"/Base.zel";
    const DomItem tFile = parse(testFile, importDirs);
    const DomItem fileObject = tFile.fileObject(GoTo::MostLikely);
    VString fileDump;
    // The dump arrives in pieces, so the callback has to append each one. The text is searched
    // only after dump has returned.
    fileObject.dump([&fileDump](VStringView piece) { fileDump += piece; }, 0, noFilter);
    VVERIFY(fileDump.contains(VString(u"fileLocationsTree")));
    VVERIFY(fileDump.contains(VString(u"infoItem")));
    VVERIFY(fileDump.contains(VString(u"fullRegion")));
    VVERIFY(fileDump.contains(VString(u"regions")));
}

// Each row names a document, a kind of region and some locations that must be among those found. A
// row need not list them all: three rows ask for TypeIdentifierRegion in functions.zel, for return
// types, the function parameter and the signal parameters.
void TestDomItem::fileLocationRegions_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<FileLocationRegion>("region");
    VTest::addColumn<LocationSet>("expectedLocs");

    // (offset, length, line, column)
    const auto loc = [](vuint32 offset, vuint32 length, vuint32 line, vuint32 column) {
        return SourceLocation(offset, length, line, column);
    };
    const VString imports = baseDir + u"/fileLocationRegions/imports.zel";
    const VString functions = baseDir + u"/fileLocationRegions/functions.zel";
    const VString pragmas = baseDir + u"/fileLocationRegions/pragmas.zel";
    const VString enums = baseDir + u"/fileLocationRegions/enums.zel";
    using enum FileLocationRegion;

    VTest::newRow("import") << imports << ImportTokenRegion
                            << LocationSet{loc(112, 6, 4, 1), loc(127, 6, 5, 1)};
    VTest::newRow("importUri") << imports << ImportUriRegion
                               << LocationSet{loc(119, 7, 4, 8), loc(152, 16, 6, 8),
                                              loc(186, 9, 7, 8)};
    VTest::newRow("asToken") << imports << AsTokenRegion << LocationSet{loc(169, 2, 6, 25)};
    VTest::newRow("version") << imports << VersionRegion << LocationSet{loc(140, 4, 5, 14)};
    VTest::newRow("namespace") << imports << IdNameRegion << LocationSet{loc(172, 6, 6, 28)};
    VTest::newRow("function") << functions << FunctionKeywordRegion
                              << LocationSet{loc(139, 8, 7, 5), loc(195, 8, 10, 9)};
    VTest::newRow("signal") << functions << SignalKeywordRegion
                            << LocationSet{loc(234, 6, 13, 5), loc(254, 6, 14, 5)};
    VTest::newRow("return-type-identifier") << functions << TypeIdentifierRegion
                                            << LocationSet{loc(154, 3, 7, 20), loc(216, 3, 10, 30)};
    VTest::newRow("function-parameter-type-identifier")
        << functions << TypeIdentifierRegion << LocationSet{loc(209, 3, 10, 23)};
    VTest::newRow("signal-parameter-type-identifier")
        << functions << TypeIdentifierRegion
        << LocationSet{loc(243, 3, 13, 14), loc(267, 3, 14, 18)};
    VTest::newRow("signal-parameter-identifier")
        << functions << IdentifierRegion << LocationSet{loc(247, 1, 13, 18), loc(264, 1, 14, 15)};
    VTest::newRow("signal-lparen") << functions << LeftParenthesisRegion
                                   << LocationSet{loc(242, 1, 13, 13), loc(263, 1, 14, 14)};
    VTest::newRow("signal-rparen") << functions << RightParenthesisRegion
                                   << LocationSet{loc(248, 1, 13, 19), loc(270, 1, 14, 21)};
    VTest::newRow("pragma-keyword")
        << pragmas << PragmaKeywordRegion
        << LocationSet{loc(112, 6, 4, 1), loc(129, 6, 5, 1), loc(161, 6, 6, 1), loc(204, 6, 7, 1)};
    VTest::newRow("pragmaId") << pragmas << IdentifierRegion
                              << LocationSet{loc(119, 9, 4, 8), loc(136, 17, 5, 8),
                                             loc(168, 25, 6, 8), loc(211, 17, 7, 8)};
    VTest::newRow("pragmaValues") << pragmas << PragmaValuesRegion
                                  << LocationSet{loc(155, 5, 5, 27), loc(195, 8, 6, 35),
                                                 loc(230, 4, 7, 27), loc(235, 11, 7, 32)};
    VTest::newRow("enum-keyword") << enums << EnumKeywordRegion << LocationSet{loc(139, 4, 7, 5)};
    VTest::newRow("enum-id") << enums << IdentifierRegion << LocationSet{loc(144, 3, 7, 10)};
    VTest::newRow("enum-member") << enums << IdentifierRegion
                                 << LocationSet{loc(158, 3, 8, 9), loc(175, 3, 9, 9),
                                                loc(188, 3, 10, 9)};
    VTest::newRow("enum-value") << enums << EnumValueRegion
                                << LocationSet{loc(164, 1, 8, 15), loc(194, 2, 10, 15)};
}

// Loads the document of the row, gathers the locations of one region kind from all visited nodes
// and checks that the expected ones are among them.
void TestDomItem::fileLocationRegions()
{
    VFETCH(VString, filePath);
    VFETCH(FileLocationRegion, region);
    VFETCH(LocationSet, expectedLocs);

    LocationSet locs;
    // What was found and what was wanted, when the row fails, also when a
    // failed check ends it early.
    struct Report
    {
        // References, so the destructor sees what was inserted after the report was made. Both
        // sets have to be declared before the report, since locals are destroyed in reverse order.
        const LocationSet &found;
        const LocationSet &expected;
        ~Report()
        {
            if (!VTest::currentTestFailed())
                return;
            vDebug() << "Got:\n";
            for (const SourceLocation &l : found)
                logLocation(l);
            vDebug() << "But expected: \n";
            for (const SourceLocation &l : expected)
                logLocation(l);
        }
    } report{locs, expectedLocs};

    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        VStringList(), Options(Option::SingleThreaded) | Option::NoDependencies,
        DomCreationOption::Plain);
    VFile f(filePath);
    // Text mode turns CR LF into LF while reading. The expected offsets count each line end as one
    // character, so a document with CR LF would otherwise shift every offset after its first line.
    VVERIFY(f.open(VIODevice::ReadOnly | VIODevice::Text));
    const VString code = VString::fromUtf8(f.readAll());
    DomItem file;
    // The callback writes to a local variable by reference, so pending loads have to be finished
    // while that variable still exists and before the tree is asked for.
    envPtrLocal->loadFile(FileToLoad::fromMemory(envPtrLocal, filePath, code),
                          [&file](const Path &, const DomItem &, const DomItem &newItem) {
                              file = newItem.fileObject(GoTo::Strict);
                          });
    envPtrLocal->loadPendingDependencies();

    const FileLocations::Tree tree = FileLocations::treeOf(file);
    VVERIFY(tree);
    FileLocations::visitTree(tree, [&locs, &region](const Path &, const FileLocations::Tree &node) {
        // A node that lacks the region adds nothing. As locs is a set, equal locations are kept
        // once.
        const auto it = node->info().regions.constFind(region);
        if (it != node->info().regions.cend())
            locs.insert(it.value());
        return true;
    });
    // Tests for a subset: locations beyond the expected ones do not fail the row.
    VVERIFY(locs.contains(expectedLocs));
}

} // namespace Dom
} // namespace VZelJS
