#pragma once

// Comment collection: the parser lists where comments are, not what they
// belong to. The collector records where every candidate element starts and
// ends (syntax nodes and the tokens that take comments of their own), looks at the code and white
// space around each comment and attaches it to one element: after the element that ends just before
// it, before the element that starts just after it, or to the smallest element that encloses it.
// Writing the element back then puts the comment where it was (ScriptFormatter).

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomvisitall.h"

#include "vyr/core/vset.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace VZelJS {
class Engine;
namespace Dom {

// A syntax node and one of its tokens (anchor -1: the node as a whole).
struct NodeRef
{
    AST::Node *node = nullptr;
    CommentAnchor anchor;
};

// A token region of a DOM element. The element is named by its entry in the
// visitor's table of location nodes (`located`); 0: the collector's own item
// and the root of its location tree.
struct RegionRef
{
    int located = -1;
    FileLocationRegion region = MainRegion;
};

// A candidate for attaching comments, with the length of its text.
struct ElementRef
{
    std::variant<NodeRef, RegionRef> element;
    vint64 size = 0;
    explicit operator bool() const
    {
        const NodeRef *n = std::get_if<NodeRef>(&element);
        return !n || n->node || size != 0;
    }
};

// Records where the candidates start and end: every node but lists and
// declarative nodes, the tokens that take comments of their own, and the
// token regions of the DOM elements that keep region comments.
//
// The candidates are kept once; `starts` and `ends` are ordered tables of
// (offset, candidate index) packed into one key, made by finish(). Region
// candidates come first, in the order of the walk of the location tree, then
// the syntax nodes in the order of their visit, whichever was recorded first.
// An offset keeps the first candidate (by index) that is eligible.
//
// Whether a token region of the location tree is eligible depends on the DOM
// element it locates (its kind, whether it keeps region comments), and
// resolving elements is costly. The location tree is therefore recorded
// without them, and an element is resolved only when a comment looks at one
// of its regions: the tables hold every region, and the lookups step over the
// ones found ineligible.
//
// The syntax nodes are always eligible. Recorded first, they bound the part
// of the source around each comment where the comment's neighbours can lie
// (limitTo), and the walk of the location tree then skips the subtrees whose
// full region lies outside all of them. Regions stored with no location (all
// zero) are not covered by any full region: they sit at offset 0, so a lookup
// that reaches offset 0 in a limited record is not trusted (isUncertain) and
// the caller records everything instead.
class AstRangesVisitor : public VisitAll
{
public:
    using Key = vuint64;
    using Keys = std::vector<Key>;
    // A position in `starts` or `ends`; npos: none.
    using Pos = vsizetype;
    static constexpr Pos npos = -1;

    AstRangesVisitor();
    ~AstRangesVisitor() override;

    static const VSet<int> &kindsToSkip();
    // Regions whose comments belong elsewhere: the name of an import, the
    // braces of an object.
    static bool shouldSkipRegion(const DomItem &item, FileLocationRegion region);
    static bool shouldSkipRegion(DomType kind, FileLocationRegion region);

    // The token regions of the item and of everything below it in its
    // location tree.
    void addItemRanges(const DomItem &item, const FileLocations::Tree &tree);
    // The syntax nodes below rootNode. When only the neighbours of comments
    // are kept, the statements of the list that holds most of the text may
    // be walked in that many parts on helper threads, with the same result.
    void addNodeRanges(AST::Node *rootNode, int parts = 1);
    void addSourceLocations(AST::Node *n, vint64 start, vint64 end, CommentAnchor commentAnchor);
    void addSourceLocations(AST::Node *n, SourceLocation sourceLocation);

    bool preVisit(AST::Node *n) override;
    void postVisit(AST::Node *n) override;
    bool visit(AST::CaseClause *el) override;
    bool visit(AST::ForStatement *el) override;
    bool visit(AST::WhileStatement *el) override;
    bool visit(AST::DoWhileStatement *el) override;
    bool visit(AST::Block *el) override;
    bool visit(AST::ClassDeclaration *el) override;
    bool visit(AST::FunctionExpression *el) override;
    bool visit(AST::FunctionDeclaration *el) override;
    bool visit(AST::FormalParameterList *el) override;
    bool visit(AST::CommaExpression *el) override;
    bool visit(AST::Type *el) override;
    bool visit(AST::UiQualifiedId *el) override;
    bool visit(AST::UiScriptBinding *el) override;
    bool visit(AST::UiPublicMember *el) override;
    bool visit(AST::UiSourceElement *el) override;
    using VisitAll::visit;

    // Room for about that many syntax node candidates.
    void reserve(vsizetype candidates);
    // Limits the item ranges recorded after this call to the parts of the
    // source where neighbours of the comments can lie; the node ranges must
    // be recorded.
    void limitTo(const VList<SourceLocation> &comments);
    // Keeps, of the syntax nodes recorded after this call, only those that a
    // lookup for one of the comments can find: per stretch of source between
    // two comment starts the first and the last start, and the same for the
    // ends. The lookups then give what they give over all the nodes, from
    // tables of a few entries per comment. For code whose item ranges are not
    // recorded; call it before addNodeRanges().
    void keepOnlyNeighboursOf(const VList<SourceLocation> &comments);
    // Whether a lookup may have missed a candidate that the limit left out.
    bool isUncertain() const { return m_uncertain; }
    // Orders `starts` and `ends` once everything is recorded.
    void finish();

    static vint64 offsetOf(Key k) { return vint64(k >> 32); }
    static vint32 indexOf(Key k) { return vint32(k & 0xffffffffu); }
    const ElementRef &candidate(Key k) const
    {
        const vint32 i = indexOf(k);
        return isSyntaxNode(i) ? m_syntaxNodes.candidates[size_t(i - m_regionCount)]
                               : m_regions.candidates[size_t(i)];
    }

    // An eligible entry of the first offset at or after the given one that
    // has one, or the table's size.
    Pos firstAtOrAfter(const Keys &table, vint64 offset);
    // An eligible entry of the last offset before pos's that has one, or
    // npos.
    Pos previous(const Keys &table, Pos pos);
    // The entry standing for the offset of the eligible entry at pos: the
    // first eligible one recorded for it.
    Pos representative(const Keys &table, Pos pos);
    // Whether any candidate is eligible.
    bool hasCandidates();

    // A node of the location tree with the element it locates, resolved on
    // first use.
    struct LocatedElement
    {
        DomItem item;
        FileLocations::Node *node = nullptr;
    };
    // The element and location node of a table entry (`located` of a
    // RegionRef); null item when the element cannot be reached.
    const LocatedElement &located(int index);
    // The table entry of the location node's parent; -1 for the root.
    int parentOf(int index) const;

    Keys starts;
    Keys ends;
    bool inType = false;
    // The expression statement that holds a binding's value: the value is
    // written from its expression, so the statement gets no candidate.
    AST::Node *valueStatement = nullptr;
    // The parameter list of the method of an object last met: the method
    // writes its commas itself, so they get no candidate.
    AST::FormalParameterList *methodFormals = nullptr;
    // Its parameters: the method writes them from its own elements, so they
    // get no candidate either.
    std::vector<AST::Node *> methodParameters;

private:
    struct LocationNode;
    class Neighbours;
    struct Recorded
    {
        std::vector<ElementRef> candidates;
        Keys starts;
        Keys ends;
        bool sorted = false;
    };
    void record(vint64 start, vint64 end, ElementRef &&ref);
    static void sortKeys(Keys &keys, Keys &buffer, vint64 maxOffset);
    static void sortRecorded(Recorded &r, vint64 maxOffset);
    // Whether the offsets first to last meet the limit's spans (always
    // without a limit).
    bool reaches(vint64 first, vint64 last) const;
    // The first of the limit's spans that does not end before the offset.
    size_t firstSpanReaching(vint64 offset) const;
    bool isMethodParameter(const AST::Node *n) const;
    bool isSyntaxNode(vint32 candidate) const { return candidate >= m_regionCount; }
    // The first entry of the run (the entries of one offset) holding pos.
    static Pos runStart(const Keys &table, Pos pos);
    Pos eligibleInRun(const Keys &table, Pos first, Pos end);
    bool isEligible(vint32 candidate);
    int resolve(int index);

    Recorded m_regions;
    Recorded m_syntaxNodes;
    // Sorted, disjoint [first, second] spans of offsets that the item ranges
    // are limited to; empty: no limit.
    std::vector<std::pair<vint64, vint64>> m_spans;
    // Where the search for a span starts, per stretch of 2^spanIndexShift
    // offsets: the first span that does not end before the stretch.
    static constexpr int spanIndexShift = 6;
    std::vector<vuint32> m_spanIndex;
    bool m_limited = false;
    bool m_uncertain = false;
    // The regions' candidates come first in the tables' indexes.
    vsizetype m_regionCount = 0;
    // Per region candidate: 1 eligible, 0 not, -1 not decided yet.
    std::vector<vint8> m_eligible;
    std::vector<LocationNode> m_nodes;
    std::vector<LocatedElement> m_located;
    // Scratch room of resolve().
    std::vector<int> m_chain;
    vint64 m_maxOffset = 0;
    int m_hasCandidates = -1;
    // Set by keepOnlyNeighboursOf().
    std::unique_ptr<Neighbours> m_neighbours;
    // A walk in parts: the statements of the list it is cut at, the first
    // of them and the one after the last that this walk records, the next
    // one to meet, whether the nodes before the list's statements (the
    // first part) and after them (the last part) are recorded, and the
    // statement being walked.
    const std::vector<AST::Node *> *m_tops = nullptr;
    size_t m_ownFirst = 0;
    size_t m_ownEnd = 0;
    size_t m_nextTop = 0;
    bool m_recordBefore = true;
    bool m_recordAfter = true;
    AST::Node *m_walkedTop = nullptr;
    // Where the last search of `starts` and of `ends` ended: the comments
    // are linked in text order, so the next search starts there.
    Pos m_startsHint = 0;
    Pos m_endsHint = 0;
    // Whether the node being walked is this walk's to record.
    bool recordsHere() const;
};

// Attaches the comments of a syntax tree to its nodes and tokens. Every
// comment the engine lists is attached somewhere: when no candidate fits it
// goes before the root node.
class CommentCollector
{
public:
    CommentCollector() = default;
    explicit CommentCollector(const MutableDomItem &item);

    // The comments of the item's script expression (a warning for other
    // items).
    void collectComments();
    // The comments the engine lists, attached to the tree below rootNode;
    // nothing for a null root.
    void collectComments(const std::shared_ptr<Engine> &engine, AST::Node *rootNode,
                         const std::shared_ptr<AstComments> &astComments);

private:
    // The comment is moved into the element's comments when it goes to a
    // syntax node.
    void storeComment(const ElementRef &element, Comment &&comment,
                      const std::shared_ptr<AstComments> &astComments, AstRangesVisitor &ranges);

    MutableDomItem m_item;
    FileLocations::Tree m_fileLocations;
};

} // namespace Dom
} // namespace VZelJS
