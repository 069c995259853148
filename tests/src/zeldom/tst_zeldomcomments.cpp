// Comments kept by the DOM: the analysis of a raw comment, writing a comment
// back, the per-region and per-node containers, and the out writer writing
// region comments around the tokens of an item.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Collects what a LineWriter emits, so that a test can compare the complete text. The tests
// declare it before the writer that feeds it, so it is destroyed after that writer.
struct Capture
{
    VString text;
    // The returned function holds a pointer to this object and appends to its text, so the Capture
    // must stay in place for as long as the writer may call the sink.
    LineWriter::SinkF sink()
    {
        return [this](VStringView s) { text += s; };
    }
};

// One newline before is the default, which puts the comment on a line of its own. The empty
// location will do because the tests using this helper look at text, counts and paths, not at
// source positions.
Comment pre(const VString &raw, int newlinesBefore = 1)
{
    return Comment(raw, SourceLocation(), newlinesBefore, CommentPlacement::Pre);
}

// Unlike pre(), the default is zero newlines before: a comment that follows its token on the same
// line. The space that separates the two has to be part of raw, as in " // b".
Comment post(const VString &raw, int newlinesBefore = 0)
{
    return Comment(raw, SourceLocation(), newlinesBefore, CommentPlacement::Post);
}

// An owner holding one mock object "obj" with the given region comments.
DomItem objectWithComments(const RegionComments &comments)
{
    // The comments are set before the object goes into the owner's map, as the item returned below
    // is reached through that map. The field name "obj" here must match the one looked up at the
    // end.
    MockObject obj(Path::fromField(u"obj"));
    obj.setComments(comments);
    // The root path $env.o given here is the prefix of the canonical paths that
    // regionCommentsSubItems() expects. The local shared pointer ends with this function, so the
    // returned item has to hold the owner for its callers.
    auto owner = std::make_shared<MockOwner>(Path::fromRoot(PathRoot::Env).withField(u"o"), 0,
                                             VMap<VString, MockObject>{obj.asStringPair()});
    return DomItem().copy(owner).field(u"obj");
}

} // namespace

// The class has no fields, and each test builds its own comments, items and writers, so the tests
// do not depend on the order in which they run.
class TestZelDomComments : public VObject
{
    V_OBJECT(TestZelDomComments, VObject)

private:
    void commentInfo_data();
    void commentInfo();
    void widenedLocation();
    void writeComment_data();
    void writeComment();
    void regionCommentsPaths();
    void regionCommentsSubItems();
    void outWriterRegionComments();
    void outWriterSuppressedComments();
    void itemWithoutComments();
    void astComments();
    void addCommentByPlacement_data();
    void addCommentByPlacement();

    // Each function declared above is listed here too, including the _data ones, whose rows are
    // fetched by the test of the same name. Keep both lists alike when adding a test.
    V_META_BEGIN
    V_SLOT(commentInfo_data)
    V_SLOT(commentInfo)
    V_SLOT(widenedLocation)
    V_SLOT(writeComment_data)
    V_SLOT(writeComment)
    V_SLOT(regionCommentsPaths)
    V_SLOT(regionCommentsSubItems)
    V_SLOT(outWriterRegionComments)
    V_SLOT(outWriterSuppressedComments)
    V_SLOT(itemWithoutComments)
    V_SLOT(astComments)
    V_SLOT(addCommentByPlacement_data)
    V_SLOT(addCommentByPlacement)
    V_META_END
};

void TestZelDomComments::commentInfo_data()
{
    // In each row leading, body and trailing joined together give raw again: the analysis splits
    // the text and drops nothing.
    VTest::addColumn<VString>("raw");
    VTest::addColumn<VString>("leading");
    VTest::addColumn<VString>("body");
    VTest::addColumn<VString>("trailing");
    VTest::addColumn<VString>("marker");
    VTest::addColumn<VStringList>("warnings");

    VTest::newRow("block then letter")
        << u"/* a */ b"_s << VString() << u"/* a */"_s << u" b"_s << u"/*"_s
        << VStringList({u"Non whitespace char b after comment end at 8"_s});
    // Line feeds stay out of the body and go to the trailing text. The next two rows differ: a CR
    // LF or a lone CR that ends the comment is kept in the body.
    VTest::newRow("line comment, two line feeds")
        << u"  // x\n\n"_s << u"  "_s << u"// x"_s << u"\n\n"_s << u"//"_s << VStringList();
    VTest::newRow("line comment ended by CR LF")
        << u"  // x\r\n"_s << u"  "_s << u"// x\r\n"_s << VString() << u"//"_s << VStringList();
    VTest::newRow("line comment ended by CR")
        << u"// x\r  "_s << VString() << u"// x\r"_s << u"  "_s << u"//"_s << VStringList();
    // The first of the two stars is followed by another star, not a slash, so the search for the
    // end must look at the second star again as a possible start of the closing mark.
    VTest::newRow("double star before close")
        << u"/* a **/\n"_s << VString() << u"/* a **/"_s << u"\n"_s << u"/*"_s << VStringList();
    VTest::newRow("star inside block") << u"/* a * b */"_s << VString() << u"/* a * b */"_s
                                       << VString() << u"/*"_s << VStringList();
    // Without a closing mark the body runs to the end of the text, taking the line feed with it,
    // and no warning is given.
    VTest::newRow("unterminated block")
        << u"/* open\n"_s << VString() << u"/* open\n"_s << VString() << u"/*"_s << VStringList();
    VTest::newRow("hash comment") << u"\t# note\n"_s << u"\t"_s << u"# note"_s << u"\n"_s << u"#"_s
                                  << VStringList();
    // An unknown start is reported but still gives a body, which runs on across the space. The
    // marker is the single character "-", while a slash followed by something else, in the next
    // row, gives both characters.
    VTest::newRow("unknown start") << u"-x y"_s << VString() << u"-x y"_s << VString() << u"-"_s
                                   << VStringList({u"Unexpected comment start -"_s});
    VTest::newRow("slash and other") << u"/x"_s << VString() << u"/x"_s << VString() << u"/x"_s
                                     << VStringList({u"Unexpected comment start /x"_s});
    // The NUL at index 2 ends the body after "-a". It is not white space either, so it is reported
    // as a stray character and the row expects two warnings, the one about the start first.
    VTest::newRow("unknown start ends at NUL")
        << VString(u"-a\0 "_s) << VString() << u"-a"_s << VString(u"\0 "_s) << u"-"_s
        << VStringList(
               {u"Unexpected comment start -"_s,
                u"Non whitespace char "_s + VString(VChar(u'\0')) + u" after comment end at 2"_s});
    // White space goes beyond ASCII here: U+00A0 is split off as leading space, while U+0085 at
    // the end of a line comment stays in the body, as a CR does.
    VTest::newRow("non-breaking space around")
        << u"\u00a0// x\u0085"_s << u"\u00a0"_s << u"// x\u0085"_s << VString() << u"//"_s
        << VStringList();
    // The x at index 5 is reported and the y at index 7 is not: one warning covers the whole
    // trailing text.
    VTest::newRow("only one trailing character reported")
        << u"/**/ x y"_s << VString() << u"/**/"_s << u" x y"_s << u"/*"_s
        << VStringList({u"Non whitespace char x after comment end at 5"_s});
}

void TestZelDomComments::commentInfo()
{
    VFETCH(VString, raw);
    VFETCH(VString, leading);
    VFETCH(VString, body);
    VFETCH(VString, trailing);
    VFETCH(VString, marker);
    VFETCH(VStringList, warnings);
    // The location is needed to build the object but is not compared here; widenedLocation()
    // checks how it is adjusted.
    const CommentInfo info(raw, SourceLocation(10, 2, 1, 5));
    VCOMPARE(info.leadingWhitespace().toString(), leading);
    VCOMPARE(info.body().toString(), body);
    VCOMPARE(info.trailingWhitespace().toString(), trailing);
    VCOMPARE(info.startMarker.toString(), marker);
    VCOMPARE(info.warnings, warnings);
}

void TestZelDomComments::widenedLocation()
{
    // The engine reports the text after the marker: offset 12, column 5.
    const CommentInfo line(u"//ab\n"_s, SourceLocation(12, 2, 3, 5));
    // The arguments are offset, length, line and column. Widening over the two characters of "//"
    // moves the offset from 12 to 10 and the column from 5 to 3, and the length grows from 2 to 4.
    // The line feed is not counted.
    VCOMPARE(line.location, SourceLocation(10, 4, 3, 3));
    const CommentInfo block(u"  /* c */"_s, SourceLocation(22, 3, 4, 9));
    // A block comment is widened at both ends: the 3 characters of " c " plus two marks of 2 give
    // 7. The two spaces before the comment in raw do not move the start any further back.
    VCOMPARE(block.location, SourceLocation(20, 7, 4, 7));
    const CommentInfo hash(u"#x"_s, SourceLocation(1, 1, 1, 2));
    // The "#" marker has one character, so offset and column go back by one only, here to the very
    // start of the text.
    VCOMPARE(hash.location, SourceLocation(0, 2, 1, 1));
}

void TestZelDomComments::writeComment_data()
{
    VTest::addColumn<VString>("before"); // text on the line before the comment
    VTest::addColumn<int>("indent");
    VTest::addColumn<VString>("raw");
    VTest::addColumn<int>("newlinesBefore");
    VTest::addColumn<VString>("expected");

    VTest::newRow("same line") << u"a"_s << 0 << u" // c\n"_s << 0 << u"a // c\n"_s;
    // The space already on the line counts towards the space of the comment: one is there, raw
    // asks for three, so two are added and the result has three, not four.
    VTest::newRow("same line, wider space")
        << u"a "_s << 0 << u"   // c\n"_s << 0 << u"a   // c\n"_s;
    VTest::newRow("own line") << u"a"_s << 0 << u"// c\n"_s << 1 << u"a\n// c\n"_s;
    // The count is of line breaks, not of blank lines: 2 ends the current line and leaves one
    // blank line.
    VTest::newRow("blank line before") << u"a"_s << 0 << u"// c\n"_s << 2 << u"a\n\n// c\n"_s;
    VTest::newRow("blank line after") << u"a"_s << 0 << u"// c\n\n"_s << 1 << u"a\n// c\n\n"_s;
    // The indent of 8 goes before the first line only. The second line keeps its own three spaces,
    // since shifting it would change the text inside the comment.
    VTest::newRow("indented first line only")
        << u"a"_s << 8 << u"/* x\n   y */\n"_s << 1 << u"a\n        /* x\n   y */\n"_s;
    // With zero newlines and no space in raw, nothing is put between the parenthesis and the
    // comment.
    VTest::newRow("block inline") << u"f("_s << 0 << u"/* arg */"_s << 0 << u"f(/* arg */"_s;
}

void TestZelDomComments::writeComment()
{
    VFETCH(VString, before);
    VFETCH(int, indent);
    VFETCH(VString, raw);
    VFETCH(int, newlinesBefore);
    VFETCH(VString, expected);
    Capture out;
    LineWriter lw(out.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // Turned on explicitly so that the check after the write can tell whether the comment put the
    // setting back.
    ow.autoIndent = true;
    lw.write(before);
    // Set after the text before the comment has gone straight to the line writer, so it matters
    // for the comment alone.
    ow.indent = indent;
    Comment(raw, SourceLocation(), newlinesBefore).write(ow);
    VVERIFY(ow.autoIndent); // restored after the continuation lines
    // Brings out a last line that has no line break, as in the "block inline" row, without adding
    // a break to it. The tests that end with eof() instead do get one.
    lw.flush();
    VCOMPARE(out.text, expected);
}

void TestZelDomComments::regionCommentsPaths()
{
    RegionComments rc;
    VVERIFY(rc.isEmpty());
    // Adding a comment returns its path relative to the RegionComments object. The index is the
    // position in the list of that region and placement, so it starts at 0 for each.
    const Path p0 = rc.addPreComment(pre(u"// a\n"_s), LeftBraceRegion);
    VCOMPARE(p0.toString(), u".regionComments[\"LeftBraceRegion\"].preComments[0]"_s);
    // The entry of a region is made when its first comment is added; the second one below joins
    // the same entry.
    VCOMPARE(rc.regionComments().size(), vsizetype(1));
    VCOMPARE(rc.addPreComment(pre(u"// b\n"_s), LeftBraceRegion).toString(),
             u".regionComments[\"LeftBraceRegion\"].preComments[1]"_s);
    // Post comments are numbered apart from the pre comments of the region.
    VCOMPARE(rc.addPostComment(post(u" // c\n"_s), LeftBraceRegion).toString(),
             u".regionComments[\"LeftBraceRegion\"].postComments[0]"_s);
    VCOMPARE(rc.addPostComment(post(u" // d"_s), MainRegion).toString(),
             u".regionComments[\"MainRegion\"].postComments[0]"_s);
    // A reference into the map, taken after the last comment has been added.
    const CommentedElement &brace = rc.regionComments()[LeftBraceRegion];
    VCOMPARE(brace.preComments().size(), vsizetype(2));
    VCOMPARE(brace.preComments().at(1).rawComment().toString(), u"// b\n"_s);
    VCOMPARE(brace.postComments().size(), vsizetype(1));
}

void TestZelDomComments::regionCommentsSubItems()
{
    RegionComments none;
    const DomItem empty = objectWithComments(none);
    VVERIFY(empty);
    // The "comments" field is there even without comments, but it has no fields of its own.
    const DomItem emptyComments = empty.field(u"comments");
    VCOMPARE(emptyComments.internalKind(), DomType::RegionComments);
    VCOMPARE(emptyComments.fields(), VList<VString>());

    RegionComments rc;
    rc.addPreComment(pre(u"// a\n"_s, 2), IdentifierRegion);
    rc.addPostComment(post(u" // b"_s), RightBraceRegion);
    const DomItem obj = objectWithComments(rc);
    VCOMPARE(obj.fields().first(), u"comments"_s); // the walk starts with the comments
    const DomItem regions = obj.field(u"comments").field(u"regionComments");
    VCOMPARE(regions.internalKind(), DomType::Map);
    // The keys are the names of the regions that hold comments, not of all regions.
    VCOMPARE(regions.sortedKeys(), VList<VString>({u"IdentifierRegion"_s, u"RightBraceRegion"_s}));
    const DomItem ident = regions.key(u"IdentifierRegion"_s);
    VCOMPARE(ident.internalKind(), DomType::CommentedElement);
    // An element lists both fields even if one of its lists is empty; the empty one has 0 indexes.
    // AstComments differs and leaves out an empty list, as astComments() checks.
    VCOMPARE(ident.fields(), VList<VString>({u"preComments"_s, u"postComments"_s}));
    VCOMPARE(ident.field(u"postComments").indexes(), vint64(0));
    const DomItem c = ident.field(u"preComments").index(0);
    VCOMPARE(c.internalKind(), DomType::Comment);
    VCOMPARE(c.fields(), VList<VString>({u"rawComment"_s, u"newlinesBefore"_s}));
    VCOMPARE(c.field(u"rawComment").value().toString(), u"// a\n"_s);
    VCOMPARE(c.field(u"newlinesBefore").value().toInteger(), 2);
    VCOMPARE(c.canonicalPath().toString(),
             u"$env.o.obj.comments.regionComments[\"IdentifierRegion\"].preComments[0]"_s);
    // A name that is no region and a real region without comments give the same result, an item
    // that tests false.
    VVERIFY(!regions.key(u"NoSuchRegion"_s));
    VVERIFY(!regions.key(u"LeftBraceRegion"_s));
}

void TestZelDomComments::outWriterRegionComments()
{
    RegionComments rc;
    rc.addPreComment(pre(u"// main\n"_s), MainRegion);
    rc.addPostComment(post(u" // after comma\n"_s), CommaTokenRegion);
    rc.addPreComment(pre(u"/* id */ "_s, 0), IdentifierRegion);
    rc.addPostComment(post(u" // end"_s), MainRegion);
    const DomItem obj = objectWithComments(rc);

    Capture out;
    LineWriter lw(out.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // Starting the item writes the pre comment of its main region at once; the matching post
    // comment waits for itemEnd(). The finished line reaches the sink without a flush, as the
    // comparison below needs.
    ow.itemStart(obj);
    VCOMPARE(ow.itemDepth(), 1);
    ow.writeRegion(IdentifierRegion); // no token text: nothing, not even comments
    VCOMPARE(out.text, u"// main\n"_s);
    ow.writeRegion(IdentifierRegion, u"name");
    ow.writeRegion(CommaTokenRegion);
    ow.lineWriter.write(u"x");
    ow.writeRegion(CommaTokenRegion);           // the post comment went with the first comma
    ow.writeRegion(IdentifierRegion, u"again"); // consumed by its first regionEnd
    ow.itemEnd();
    VCOMPARE(ow.itemDepth(), 0);
    // The " // end" comment has no line break of its own; eof() adds the one that closes the
    // expected text.
    lw.eof();
    VCOMPARE(out.text, u"// main\n/* id */ name, // after comma\nx,again // end\n"_s);
    // The item is unchanged: a second write gives the comments again.
    VCOMPARE(obj.field(u"comments").as<RegionComments>()->regionComments().size(), vsizetype(3));
}

void TestZelDomComments::outWriterSuppressedComments()
{
    RegionComments rc;
    rc.addPreComment(pre(u"// p\n"_s), SemicolonTokenRegion);
    rc.addPostComment(post(u" // q\n"_s), SemicolonTokenRegion);
    const DomItem obj = objectWithComments(rc);
    Capture out;
    LineWriter lw(out.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    // Suppression is switched on only after the item has started, so that it covers just the first
    // semicolon.
    ow.itemStart(obj);
    ow.suppressComments = true;
    ow.writeRegion(SemicolonTokenRegion); // consumes the post comment unwritten
    ow.suppressComments = false;
    ow.writeRegion(SemicolonTokenRegion);
    ow.itemEnd();
    lw.eof();
    // Neither comment appears at the second semicolon although suppression is off by then: the
    // first write used up the pre comment as well as the post comment.
    VCOMPARE(out.text, u";;\n"_s);
    // The entry for the item must be gone from the stack once itemEnd() has run.
    VVERIFY(ow.regionCommentStack.isEmpty());
}

void TestZelDomComments::itemWithoutComments()
{
    // A constant has no "comments" field: written without comments, no error.
    const DomItem constant(ItemTop(), ItemOwner(), Path(), ConstantData(Path(), VCborValue(1)));
    Capture out;
    LineWriter lw(out.sink(), u"f.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    ow.itemStart(constant);
    // The texts "{" and "}" come from the regions themselves. IdentifierRegion has no such text,
    // which is why the other test passes one.
    ow.writeRegion(LeftBraceRegion).writeRegion(RightBraceRegion);
    ow.itemEnd();
    lw.eof();
    VCOMPARE(out.text, u"{}\n"_s);
}

void TestZelDomComments::addCommentByPlacement_data()
{
    // A comment given as a copy or moved in goes to the list of its
    // placement, after the ones there already.
    VTest::addColumn<bool>("post");
    VTest::addColumn<bool>("moved");
    VTest::newRow("pre, copied") << false << false;
    VTest::newRow("pre, moved") << false << true;
    VTest::newRow("post, copied") << true << false;
    VTest::newRow("post, moved") << true << true;
}

void TestZelDomComments::addCommentByPlacement()
{
    // This local hides the helper function post(), so the comments below are built with the
    // constructor.
    VFETCH(bool, post);
    VFETCH(bool, moved);
    const CommentPlacement placement = post ? CommentPlacement::Post : CommentPlacement::Pre;
    CommentedElement element;
    element.addComment(Comment(u"/* first */"_s, SourceLocation(0, 11, 1, 1), 1, placement));
    Comment second(u"/* second */"_s, SourceLocation(12, 12, 1, 13), 0, placement);
    if (moved)
        element.addComment(std::move(second));
    else
        element.addComment(second);
    const VList<Comment> &list = post ? element.postComments() : element.preComments();
    // The other list must stay empty, which shows that the placement alone picks the list.
    const VList<Comment> &other = post ? element.preComments() : element.postComments();
    VCOMPARE(list.size(), vsizetype(2));
    VCOMPARE(other.size(), vsizetype(0));
    VCOMPARE(VString(list.at(0).rawComment()), u"/* first */"_s);
    VCOMPARE(VString(list.at(1).rawComment()), u"/* second */"_s);
    VCOMPARE(list.at(1).location(), SourceLocation(12, 12, 1, 13));
    VCOMPARE(list.at(1).newlinesBefore(), 0);
}

void TestZelDomComments::astComments()
{
    // Node pointers are only keys here: any distinct addresses will do.
    const int nodeA = 0;
    const int nodeB = 0;
    // These pointers may be compared and used as keys but not dereferenced, as no syntax node lies
    // behind them.
    const auto *a = reinterpret_cast<const AST::Node *>(&nodeA);
    const auto *b = reinterpret_cast<const AST::Node *>(&nodeB);
    auto comments = std::make_shared<AstComments>();
    // A key is a node together with an anchor. The default anchor stands for the node as a whole
    // and a number for the token at that offset, so node a can have two separate entries.
    comments->commentedElements()[AstCommentKey{a, CommentAnchor()}].addComment(pre(u"// a\n"_s));
    comments->commentedElements()[AstCommentKey{a, CommentAnchor(7)}].addComment(post(u" // a7"_s));
    comments->commentedElements()[AstCommentKey{b, CommentAnchor()}].addComment(pre(u"// b\n"_s));

    VVERIFY(comments->commentForNode(a, CommentAnchor()));
    VCOMPARE(comments->commentForNode(a, CommentAnchor(7))->postComments().size(), vsizetype(1));
    // The lookup needs both parts of the key to match: the entry for b as a whole does not answer
    // for offset 7.
    VVERIFY(!comments->commentForNode(b, CommentAnchor(7)));
    VVERIFY(!comments->commentForNode(nullptr, CommentAnchor()));
    VCOMPARE(CommentAnchor::from(SourceLocation(7, 3, 1, 1)), CommentAnchor(7));

    // The lists gather the comments of all entries: one pre comment each from a and b, and the
    // post comment at offset 7.
    const auto [preList, postList] = comments->collectPreAndPostComments();
    VCOMPARE(preList.size(), vsizetype(2));
    VCOMPARE(postList.size(), vsizetype(1));

    const DomItem item = DomItem().copy(comments);
    VCOMPARE(item.internalKind(), DomType::AstComments);
    VCOMPARE(item.field(u"preComments").indexes(), vint64(2));
    VCOMPARE(item.field(u"postComments").index(0).field(u"rawComment").value().toString(),
             u" // a7"_s);

    // A copy is a new revision with the same entries and engine.
    const auto copy = std::static_pointer_cast<AstComments>(comments->doCopy(item));
    VCOMPARE(copy->derivedFrom(), comments->revision());
    VCOMPARE(copy->commentedElements().size(), vsizetype(3));
    VCOMPARE(copy->engine(), comments->engine());

    auto onlyPre = std::make_shared<AstComments>();
    onlyPre->commentedElements()[AstCommentKey{a, CommentAnchor()}].addComment(pre(u"//x\n"_s));
    // With pre comments only, the item has no "postComments" field at all, rather than an empty
    // list.
    VVERIFY(!DomItem().copy(onlyPre).field(u"postComments"));
}

VTEST_MAIN(TestZelDomComments)
