// Comments in the DOM: the syntax-tree comments of a document, the locations
// of all comments of a file and the location nodes of region comments.

#include "testdomitem.h"

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vset.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

// Gathers the raw text of the comments attached to the syntax tree in a set and then looks for one
// of them, so further comments in the document do not disturb the test.
void TestDomItem::doNotCrashAtAstComments()
{
    const DomItem fileObject =
        rootZelObjectFromFile(baseDir + u"/astComments.zel", importDirs).fileObject(GoTo::Strict);
    const DomItem astComments = fileObject.path(u".astComments", defaultErrorHandler);
    VSet<VString> comments;
    // The walk starts from an empty path at astComments, and noFilter() keeps fields from being
    // left out of it.
    astComments.visitTree(
        Path(),
        [&comments](const Path &, const DomItem &item, bool) {
            if (item.internalKind() == DomType::Comment) {
                if (const Comment *comment = item.as<Comment>())
                    comments.insert(comment->rawComment().toString());
            }
            // Returning true lets the walk go on, so comments after or below this item are found
            // as well.
            return true;
        },
        VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor, FieldFilter::noFilter());
    // The raw text keeps the space after the comment.
    VVERIFY(comments.contains(VString(u"/*Ast Comment*/ ")));
}

// Sets up an environment of its own instead of using rootZelObjectFromFile, and hands over the
// text from memory so that the offsets refer to exactly the string read here.
void TestDomItem::commentLocations()
{
    const std::shared_ptr<DomEnvironment> envPtrLocal =
        DomEnvironment::create(VStringList(),
                               DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
                                   DomEnvironment::Option::NoDependencies,
                               DomCreationOption::WithSemantics);
    const VString testFile = baseDir + u"/fileLocationRegions/comments.zel";
    VFile f(testFile);
    VVERIFY(f.open(VIODevice::ReadOnly | VIODevice::Text));
    const VString code = VString::fromUtf8(f.readAll());
    DomItem fileItem;
    // The callback stores the file item for later. It is read only after loadPendingDependencies()
    // has returned.
    envPtrLocal->loadFile(FileToLoad::fromMemory(envPtrLocal, testFile, code),
                          [&fileItem](const Path &, const DomItem &, const DomItem &newItem) {
                              fileItem = newItem.fileObject(GoTo::Strict);
                          });
    envPtrLocal->loadPendingDependencies();

    // Line comments without their line ends, and a block comment over four
    // lines that counts its line ends.
    const VSet<SourceLocation> expctedCommentLocations{
        SourceLocation(0, 41, 1, 1), SourceLocation(42, 68, 2, 1), SourceLocation(126, 25, 6, 1),
        SourceLocation(152, 14, 10, 1), SourceLocation(167, 21, 11, 1)};
    // A set makes the order of the walk irrelevant, and a comment met twice counts once.
    VSet<SourceLocation> locs;
    fileItem.fileObject(GoTo::MostLikely)
        .visitTree(
            Path(),
            [&locs](const Path &, const DomItem &item, bool) {
                if (item.internalKind() == DomType::Comment) {
                    if (const Comment *comment = item.as<Comment>()) {
                        // The location is the one CommentInfo derives from the raw text, not
                        // comment->location() itself. Raw text can include space around a comment,
                        // which the expected lengths leave out.
                        const CommentInfo info(comment->rawComment(), comment->location());
                        locs.insert(info.location);
                    }
                }
                return true;
            },
            VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor,
            FieldFilter::noFilter());
    VCOMPARE(locs, expctedCommentLocations);
}

// Checks that region comments have nodes in the location tree, found by region name, then by
// before or after, then by index.
void TestDomItem::commentsFileLocations()
{
    const DomItem fileObject =
        rootZelObjectFromFile(baseDir + u"/Comments.zel", importDirs).fileObject(GoTo::Strict);
    const FileLocations::Tree fileLocations = FileLocations::treeOf(fileObject);
    VVERIFY(fileLocations);
    // The path starts at the file, since fileLocations is the tree of the file. The later lookups
    // start from the node found here and use shorter paths.
    const FileLocations::Tree commentsForItem = FileLocations::find(
        fileLocations,
        Path::fromString(
            VStringView(u".components[\"\"][0].objects[0].children[0].comments.regionComments")));
    VVERIFY(commentsForItem);

    // One comment before the child, on its own line.
    const FileLocations::Tree preCommentFLocPtr = FileLocations::find(
        commentsForItem, Path::fromString(VStringView(u"[\"IdentifierRegion\"].preComments[0]")));
    // A path without a node must fail here, before the pointer is dereferenced.
    VVERIFY(preCommentFLocPtr);
    VCOMPARE(preCommentFLocPtr->info().fullRegion.startLine, 4u);
    VCOMPARE(preCommentFLocPtr->info().fullRegion.startColumn, 5u);

    // Two after it, in the order of the text.
    FileLocations::Tree postCommentFLocPtr = FileLocations::find(
        commentsForItem, Path::fromString(VStringView(u"[\"MainRegion\"].postComments[0]")));
    VVERIFY(postCommentFLocPtr);
    VCOMPARE(postCommentFLocPtr->info().fullRegion.startLine, 6u);
    VCOMPARE(postCommentFLocPtr->info().fullRegion.startColumn, 5u);
    postCommentFLocPtr = FileLocations::find(
        commentsForItem, Path::fromString(VStringView(u"[\"MainRegion\"].postComments[1]")));
    // The pointer now refers to a second lookup, so the earlier check no longer covers it.
    VVERIFY(postCommentFLocPtr);
    VCOMPARE(postCommentFLocPtr->info().fullRegion.startLine, 7u);
    VCOMPARE(postCommentFLocPtr->info().fullRegion.startColumn, 5u);
}

} // namespace Dom
} // namespace VZelJS
