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

// A token region of a DOM element: the element's path from the collector's
// item and the region. A candidate recorded from the location tree names its
// element by its entry in the visitor's table of located elements
// (`located`), which keeps the element and its location node as they were
// reached; -1: the element is the one at `path`.
struct RegionRef
{
    Path path;
    FileLocationRegion region = MainRegion;
    int located = -1;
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
// declarative nodes, and the tokens that take comments of their own.
//
// The candidates are kept once, in recording order; `starts` and `ends` are
// ordered tables of (offset, candidate index), made by finish() from the
// recorded offsets. An offset keeps the first candidate recorded for it.
class AstRangesVisitor : public VisitAll
{
public:
    using Range = std::pair<vint64, vint32>;
    using Ranges = std::vector<Range>;

    ~AstRangesVisitor() override;

    static const VSet<int> &kindsToSkip();
    // Regions whose comments belong elsewhere: the name of an import, the
    // braces of an object.
    static bool shouldSkipRegion(const DomItem &item, FileLocationRegion region);

    // The token regions of the item and of everything below it in its
    // location tree.
    void addItemRanges(const DomItem &item, const FileLocations::Tree &tree);
    void addNodeRanges(AST::Node *rootNode);
    void addSourceLocations(AST::Node *n, vint64 start, vint64 end, CommentAnchor commentAnchor);
    void addSourceLocations(AST::Node *n, SourceLocation sourceLocation);

    bool preVisit(AST::Node *n) override;
    bool visit(AST::CaseClause *el) override;
    bool visit(AST::ForStatement *el) override;
    bool visit(AST::WhileStatement *el) override;
    bool visit(AST::DoWhileStatement *el) override;
    bool visit(AST::Block *el) override;
    bool visit(AST::ClassDeclaration *el) override;
    bool visit(AST::FunctionExpression *el) override;
    bool visit(AST::FunctionDeclaration *el) override;
    bool visit(AST::FormalParameterList *el) override;
    bool visit(AST::Type *el) override;
    bool visit(AST::UiQualifiedId *el) override;
    using VisitAll::visit;

    // Room for about that many candidates.
    void reserve(vsizetype candidates);
    // Orders `starts` and `ends` once everything is recorded.
    void finish();
    const ElementRef &candidate(const Range &r) const { return m_candidates[size_t(r.second)]; }

    // An element reached while the item ranges were recorded, with its node
    // of the location tree.
    struct LocatedElement
    {
        DomItem item;
        FileLocations::Tree node;
    };
    const LocatedElement &located(int index) const { return m_located[size_t(index)]; }

    Ranges starts;
    Ranges ends;
    bool inType = false;

private:
    void record(vint64 start, vint64 end, ElementRef &&ref);

    std::vector<ElementRef> m_candidates;
    std::vector<LocatedElement> m_located;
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
    void storeComment(const ElementRef &element, const Comment &comment,
                      const std::shared_ptr<AstComments> &astComments,
                      const AstRangesVisitor &ranges);

    MutableDomItem m_item;
    FileLocations::Tree m_fileLocations;
};

} // namespace Dom
} // namespace VZelJS
