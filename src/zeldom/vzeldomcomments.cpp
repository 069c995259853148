/*
 * Splits raw comment text into surrounding whitespace, marker and body, keeps comments in before
 * and after lists, and writes them back out. A comment goes into a CommentedElement, which picks
 * the list by placement; RegionComments holds such elements by token region, AstComments by syntax
 * node and anchor. On output, writePre and writePost run through their lists in stored order, and
 * Comment::write parses the raw text again with CommentInfo to place it. The iterateDirectSubpaths
 * methods show the same data to a visitor and stop as soon as it returns false.
 */
#include "zeldom/vzeldomcomments.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vtranslate.h"

#include <utility>

namespace VZelJS {
namespace Dom {

namespace {

// The scans before the marker and after the end share this test, so both sides agree on what
// counts as white space.
bool isCommentSpace(VChar c)
{
    return c.isSpace();
}

} // namespace

// The location passed in must start just after the marker, while the text includes it; the
// constructor widens the location to cover the marker too. Text of white space alone gives an
// empty marker and body and a warning.
CommentInfo::CommentInfo(VStringView text, const SourceLocation &loc) : rawText(text), location(loc)
{
    const vuint32 size = vuint32(rawText.size());
    vuint32 i = 0;
    while (i < size && isCommentSpace(rawText.at(i)))
        ++i;
    bodyStart = i;
    enum class Kind { Line, Block, Unknown } kind = Kind::Unknown;
    if (i < size && rawText.at(i) == u'#') {
        startMarker = rawText.mid(i, 1);
        kind = Kind::Line;
    } else if (i + 1 < size && rawText.at(i) == u'/' && rawText.at(i + 1) == u'*') {
        startMarker = rawText.mid(i, 2);
        kind = Kind::Block;
    } else if (i + 1 < size && rawText.at(i) == u'/' && rawText.at(i + 1) == u'/') {
        startMarker = rawText.mid(i, 2);
        kind = Kind::Line;
    } else if (rawText.mid(i).startsWith(u"<!--")) {
        startMarker = rawText.mid(i, 4);
        kind = Kind::Line;
    } else if (rawText.mid(i).startsWith(u"-->")) {
        startMarker = rawText.mid(i, 3);
        kind = Kind::Line;
    } else if (i < size && rawText.at(i) == u'/') {
        // A slash that opens no known comment takes the next character, if there is one, into the
        // marker, so that the warning shows both.
        startMarker = rawText.mid(i, i + 1 < size ? 2 : 1);
    } else {
        startMarker = rawText.mid(i, i < size ? 1 : 0);
    }
    if (kind == Kind::Unknown)
        warnings.append(
            vTranslate("CommentInfo", "Unexpected comment start %1").arg(startMarker.toString()));

    vuint32 end = i + vuint32(startMarker.size());
    switch (kind) {
    case Kind::Block:
        while (end < size &&
               !(rawText.at(end) == u'*' && end + 1 < size && rawText.at(end + 1) == u'/'))
            ++end;
        // The loop stops short of size only where both closing characters are present, so adding 2
        // cannot pass the end. An unterminated block takes the whole rest of the text.
        end = end < size ? end + 2 : size;
        break;
    case Kind::Line:
        while (end < size && rawText.at(end) != u'\n' && rawText.at(end) != u'\r')
            ++end;
        if (end < size && rawText.at(end) == u'\r') {
            ++end;
            if (end < size && rawText.at(end) == u'\n')
                ++end;
        }
        break;
    case Kind::Unknown:
        // With no known marker there is no known end either, so the body runs to a null character
        // or to the end of the text.
        while (end < size && rawText.at(end) != VChar(u'\0'))
            ++end;
        break;
    }
    bodyEnd = end;

    // Only the first stray character is reported; one warning per comment is enough to show that
    // the end was misjudged.
    for (vuint32 j = bodyEnd; j < size; ++j) {
        if (!isCommentSpace(rawText.at(j))) {
            warnings.append(
                vTranslate("CommentInfo", "Non whitespace char %1 after comment end at %2")
                    .arg(rawText.at(j))
                    .arg(VString::number(j)));
            break;
        }
    }

    const vuint32 markerLength = vuint32(startMarker.size());
    // With the marker "//" and a given offset of 12, the text "// hi" ends up at offset 10 with
    // length 5. The length leaves out white space on either side.
    location.offset -= markerLength;
    location.startColumn -= markerLength;
    location.length = bodyEnd - bodyStart;
}

bool Comment::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"rawComment", m_rawComment))
        return false;
    return self.dvValueField(visitor, u"newlinesBefore", m_newlinesBefore);
}

void Comment::write(OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    // Zero asks for no line break, so the comment can stay on the line of the code before it.
    if (m_newlinesBefore)
        lw.ensureNewline(m_newlinesBefore, LineWriter::TextAddType::Spacing);
    const CommentInfo info(m_rawComment, m_location);
    lw.ensureSpace(info.leadingWhitespace(), LineWriter::TextAddType::Spacing);
    const VStringView body = info.body();
    if (!body.isEmpty()) {
        // The first line may bring the indentation of a fresh line; the rest
        // of a multi-line comment stays as it was written. The first line
        // is written whole: a line writer that splits long lines must see
        // the comment, not a lone "/" that reads as a division.
        vsizetype first = 0;
        while (first < body.size() && body.at(first) != u'\n' && body.at(first) != u'\r')
            ++first;
        lw.write(body.left(first), LineWriter::TextAddType::Normal);
        // The remaining lines carry their own indentation in the text, so automatic indentation
        // would add to it. The old setting is put back before the trailing white space and
        // whatever the caller writes next.
        const bool autoIndent = ow.autoIndent;
        ow.autoIndent = false;
        lw.write(body.mid(first), LineWriter::TextAddType::Normal);
        ow.autoIndent = autoIndent;
    }
    lw.write(info.trailingWhitespace(), LineWriter::TextAddType::Normal);
}

void CommentedElement::addComment(Comment comment)
{
    // Anything not placed Pre goes to the after list. Appending keeps the order of the calls,
    // which is also the order of writing.
    if (comment.placement() == CommentPlacement::Pre)
        m_preComments.append(std::move(comment));
    else
        m_postComments.append(std::move(comment));
}

void CommentedElement::writePre(OutWriter &ow) const
{
    for (const Comment &c : m_preComments)
        c.write(ow);
}

void CommentedElement::writePost(OutWriter &ow) const
{
    for (const Comment &c : m_postComments)
        c.write(ow);
}

bool CommentedElement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvWrapField(visitor, u"preComments", m_preComments))
        return false;
    return self.dvWrapField(visitor, u"postComments", m_postComments);
}

Path RegionComments::addPreComment(const Comment &comment, FileLocationRegion region)
{
    return addComment(comment, region, false);
}

Path RegionComments::addPostComment(const Comment &comment, FileLocationRegion region)
{
    return addComment(comment, region, true);
}

// The flag only selects the count and the path; the list itself is chosen by the comment's own
// placement, so the two must agree for the returned path to lead to the new comment.
Path RegionComments::addComment(const Comment &comment, FileLocationRegion region, bool post)
{
    CommentedElement &el = m_regionComments[region];
    // Counted before the comment is added, so it is the new comment's index: with two comments
    // already in the list, the path ends in index 2.
    const vsizetype n = post ? el.postComments().size() : el.preComments().size();
    el.addComment(comment);
    return Path::fromField(u"regionComments")
        .withKey(VString(fileLocationRegionName(region)))
        .withField(post ? VStringView(u"postComments") : VStringView(u"preComments"))
        .withIndex(n);
}

bool RegionComments::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (m_regionComments.isEmpty())
        return true;
    const PathEls::PathComponent c = PathEls::Field(u"regionComments");
    return visitor(c, [&]() {
        return self.subMapItem(Map::fromFileRegionMap<CommentedElement>(
            self.pathFromOwner().withComponent(c), m_regionComments));
    });
}

bool CommentableDomElement::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvWrapField(visitor, u"comments", m_comments);
}

// The handle on an owning item stores the canonical path at which it was
// reached as its path from the owner.
Path AstComments::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool AstComments::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!OwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    const std::pair<VList<Comment>, VList<Comment>> lists = collectPreAndPostComments();
    const VList<Comment> &pre = lists.first;
    const VList<Comment> &post = lists.second;
    // The collected lists exist only during this walk: the items hold copies.
    auto listOf = [&self](VStringView name, const VList<Comment> &comments) {
        return self.subListItem(List::fromVList<Comment>(
            self.pathFromOwner().withField(name), comments,
            [](const DomItem &list, const PathEls::PathComponent &c, const Comment &comment) {
                return list.subObjectWrapItem(SimpleObjectWrap::fromDataObject(
                    list.pathFromOwner().withComponent(c), comment));
            }));
    };
    if (!pre.isEmpty() &&
        !self.dvItemField(visitor, u"preComments", [&]() { return listOf(u"preComments", pre); }))
        return false;
    if (!post.isEmpty() && !self.dvItemField(visitor, u"postComments",
                                             [&]() { return listOf(u"postComments", post); }))
        return false;
    return true;
}

std::shared_ptr<OwningItem> AstComments::doCopy(const DomItem &) const
{
    return std::make_shared<AstComments>(*this);
}

// Node and anchor must both match: comments on a token are not found by asking for the node as a
// whole. The result is null without an entry, and otherwise points into the container, so it
// should not be kept across changes to it.
const CommentedElement *AstComments::commentForNode(const AST::Node *node,
                                                    CommentAnchor anchor) const
{
    const auto it = m_commentedElements.constFind(AstCommentKey{node, anchor});
    return it == m_commentedElements.constEnd() ? nullptr : &*it;
}

// Returns copies grouped by placement. Within one element the order is kept; across elements it
// follows the container's iteration, so callers should not take it for source order.
std::pair<VList<Comment>, VList<Comment>> AstComments::collectPreAndPostComments() const
{
    std::pair<VList<Comment>, VList<Comment>> res;
    for (auto it = m_commentedElements.cbegin(), end = m_commentedElements.cend(); it != end;
         ++it) {
        res.first.append(it->preComments());
        res.second.append(it->postComments());
    }
    return res;
}

} // namespace Dom
} // namespace VZelJS
