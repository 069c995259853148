#pragma once

// Comments kept by the DOM once they are attached to what they belong to.
//
// Comment           one comment with the exact text to reproduce
// CommentedElement  the comments written before and after one element
// RegionComments    a CommentedElement per token region of a DOM element (the
//                   element's "comments" sub-item)
// AstComments       an owning item holding the comments of the syntax nodes
//                   (and their tokens) of one JavaScript tree
// CommentInfo       the analysis of a raw comment text into leading
//                   whitespace, body (markers included) and trailing whitespace
//
//   RegionComments rc;
//   Comment c(u"// note\n", SourceLocation(2, 5, 1, 3), 1, CommentPlacement::Pre);
//   Path p = rc.addPreComment(c, LeftBraceRegion);
//   // p == .regionComments["LeftBraceRegion"].preComments[0]

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomowningitem.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <memory>
#include <utility>
#include <vector>

namespace VZelJS {
class Engine;
namespace AST {
class Node;
class StatementList;
} // namespace AST

namespace Dom {

class OutWriter;

// The token of a syntax node a comment belongs to: that token's source
// offset, or -1 for the node as a whole.
class CommentAnchor
{
public:
    constexpr CommentAnchor() noexcept = default;
    constexpr explicit CommentAnchor(vint64 value) noexcept : m_value(value) {}
    static constexpr CommentAnchor from(const SourceLocation &loc) noexcept
    {
        return CommentAnchor(vint64(loc.offset));
    }
    constexpr vint64 value() const noexcept { return m_value; }
    friend constexpr bool operator==(CommentAnchor a, CommentAnchor b) noexcept = default;

private:
    vint64 m_value = -1;
};

inline size_t vHash(CommentAnchor a, size_t seed = 0) noexcept
{
    return ::vHash(a.value(), seed);
}

enum class CommentPlacement { Pre = 0, Post = 1 };

class Comment
{
public:
    static constexpr DomType kindValue = DomType::Comment;

    Comment() = default;
    // The raw text is copied, so the comment does not depend on the lifetime
    // of the source text it was cut from.
    Comment(VStringView rawComment, const SourceLocation &location, int newlinesBefore = 1,
            CommentPlacement placement = CommentPlacement::Pre)
        : m_rawComment(rawComment.toString()), m_location(location),
          m_newlinesBefore(newlinesBefore), m_placement(placement)
    {}

    VStringView rawComment() const { return m_rawComment; }
    SourceLocation location() const { return m_location; }
    int newlinesBefore() const { return m_newlinesBefore; }
    CommentPlacement placement() const { return m_placement; }

    // "rawComment", "newlinesBefore".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    // The blank lines before, the leading whitespace merged with the output,
    // the body (continuation lines exactly as in the source) and the
    // trailing whitespace.
    void write(OutWriter &ow) const;

    friend bool operator==(const Comment &a, const Comment &b)
    {
        return a.m_rawComment == b.m_rawComment && a.m_location == b.m_location &&
               a.m_newlinesBefore == b.m_newlinesBefore && a.m_placement == b.m_placement;
    }

private:
    VString m_rawComment;
    SourceLocation m_location;
    int m_newlinesBefore = 1;
    CommentPlacement m_placement = CommentPlacement::Pre;
};

class CommentedElement
{
public:
    static constexpr DomType kindValue = DomType::CommentedElement;

    // Appended to preComments or postComments by the comment's placement
    // (moved there: a temporary is not copied).
    void addComment(Comment comment);
    void writePre(OutWriter &ow) const;
    void writePost(OutWriter &ow) const;
    // "preComments", "postComments" (both always, lists of comments).
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    const VList<Comment> &preComments() const { return m_preComments; }
    const VList<Comment> &postComments() const { return m_postComments; }

    friend bool operator==(const CommentedElement &a, const CommentedElement &b)
    {
        return a.m_preComments == b.m_preComments && a.m_postComments == b.m_postComments;
    }

private:
    VList<Comment> m_preComments;
    VList<Comment> m_postComments;
};

class RegionComments
{
public:
    static constexpr DomType kindValue = DomType::RegionComments;

    // Each adds the comment to the region's element (made when missing) and
    // returns its path relative to the holder of these comments:
    // .regionComments[<region name>].preComments[n] (postComments for the
    // post form), n being the size of that list before the add.
    Path addPreComment(const Comment &comment, FileLocationRegion region);
    Path addPostComment(const Comment &comment, FileLocationRegion region);
    // "regionComments" (a map keyed by region name), only when not empty.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    const VMap<FileLocationRegion, CommentedElement> &regionComments() const
    {
        return m_regionComments;
    }
    bool isEmpty() const { return m_regionComments.isEmpty(); }

private:
    Path addComment(const Comment &comment, FileLocationRegion region, bool post);

    VMap<FileLocationRegion, CommentedElement> m_regionComments;
};

// A language element that carries region comments, shown as its field
// "comments".
class CommentableDomElement : public DomElement
{
public:
    explicit CommentableDomElement(const Path &pathFromOwner = Path()) : DomElement(pathFromOwner)
    {}

    // The field "comments"; the visitor's answer.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;

    const RegionComments &comments() const { return m_comments; }
    RegionComments &comments() { return m_comments; }
    void setComments(const RegionComments &comments) { m_comments = comments; }

private:
    RegionComments m_comments;
};

// The key of the comments of one syntax node (and one of its tokens).
struct AstCommentKey
{
    const AST::Node *node = nullptr;
    CommentAnchor anchor;
    friend bool operator==(const AstCommentKey &a, const AstCommentKey &b) = default;
};

inline size_t vHash(const AstCommentKey &k, size_t seed = 0) noexcept
{
    return ::vHash(k.node, vHash(k.anchor, seed));
}

class AstComments final : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::AstComments;

    explicit AstComments(const std::shared_ptr<Engine> &engine = nullptr, int derivedFrom = 0)
        : OwningItem(derivedFrom), m_engine(engine)
    {}
    // A new revision sharing the engine and the entries.
    AstComments(const AstComments &o)
        : OwningItem(o), m_engine(o.m_engine), m_commentedElements(o.m_commentedElements)
    {}

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    // "preComments" then "postComments" of all nodes, each only when not empty.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    // The entry of exactly this node and anchor, or null.
    const CommentedElement *commentForNode(const AST::Node *node, CommentAnchor anchor) const;
    // The pre-comments and the post-comments of every entry.
    std::pair<VList<Comment>, VList<Comment>> collectPreAndPostComments() const;

    const std::shared_ptr<Engine> &engine() const { return m_engine; }
    const VHash<AstCommentKey, CommentedElement> &commentedElements() const
    {
        return m_commentedElements;
    }
    // Filled by the comment collection before the owner is shared.
    VHash<AstCommentKey, CommentedElement> &commentedElements() { return m_commentedElements; }

private:
    std::shared_ptr<Engine> m_engine;
    VHash<AstCommentKey, CommentedElement> m_commentedElements;
};

// The analysis of one raw comment: leading whitespace up to bodyStart, the
// body (markers included) up to bodyEnd, trailing whitespace after it. The
// location is widened to cover the markers. Problems go to `warnings`.
class CommentInfo
{
public:
    CommentInfo(VStringView rawText, const SourceLocation &location);

    VStringView leadingWhitespace() const { return rawText.left(bodyStart); }
    VStringView body() const { return rawText.mid(bodyStart, bodyEnd - bodyStart); }
    VStringView trailingWhitespace() const { return rawText.mid(bodyEnd); }

    VStringView rawText;
    SourceLocation location;
    vuint32 bodyStart = 0;
    vuint32 bodyEnd = 0;
    VStringView startMarker;
    VStringList warnings;
};

// The statement list that holds most of a script's text in statements of
// their own (a bundle's body inside a function or two), found by going down
// into the largest child; null when none has at least `minCount`
// statements. With `statements` the list's statements are given there.
// Long scripts are split there for work on several threads.
AST::StatementList *mainStatementList(AST::Node *root, size_t minCount,
                                      std::vector<AST::Node *> *statements = nullptr);

} // namespace Dom
} // namespace VZelJS
