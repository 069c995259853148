#pragma once

// HighlightingVisitor: walks the DOM of one parsed document and classifies
// its tokens. Syntax (keywords, declared names, literals, comments,
// operators) comes from the token regions the DOM builder recorded; names in
// script code are classified by resolving them.
//
//   HighlightsContainer tokens = Utils::visitTokens(fileItem, std::nullopt);

#include "zells/features/zelhighlighting.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompath.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace VZelJS::Dom {
class Comment;
}

namespace ZelHighlighting {

// How the walk over the elements of a file is split into parts walked side
// by side: the children of the main component's root object, in runs of
// about the same text, each with its own walk state; everything else on the
// calling thread. `parts` 0 chooses by the size of those children and the
// machine (one part, no thread, below a size); 1 walks in one part; more
// asks for that many at most. With `onThreads` off, or when the system
// gives no thread, the calling thread walks every part. The tokens are the
// same whatever the split. With `shrinking`, `parts` asks for that many
// threads, which take runs that get shorter toward the end of the children
// (as the choice by size does), rather than for runs of the same text.
struct HighlightingSplit
{
    int parts = 0;
    bool onThreads = true;
    bool shrinking = false;
};

class HighlightingVisitor
{
public:
    // How the walk reaches the items and what it needs of their
    // surroundings. Elements goes over the document's element classes
    // themselves (objects, bindings, definitions, methods, enumerations,
    // imports, comments, the syntax trees of the scripts), makes an item
    // only for what it highlights and lends the analysis the items it is
    // in only when a name is resolved; it needs a document item and takes
    // Shortcuts for anything else. Shortcuts goes through the generic item
    // walk, carrying the location nodes and the items it is in down the
    // walk and passing plain values by; Lookups visits every item and finds
    // each item's location node from its owner's. All three give the same
    // tokens: Shortcuts and Lookups are kept to check that.
    enum class Walk { Elements, Shortcuts, Lookups };

    HighlightingVisitor(const VZelJS::Dom::DomItem &item,
                        const std::optional<HighlightsRange> &range, Walk walk = Walk::Elements,
                        HighlightingSplit split = HighlightingSplit());
    ~HighlightingVisitor();

    // The number of parts the walk was split into (1 when it was not).
    int parts() const { return m_parts; }

    // The tokens by start offset, put together on first use.
    const HighlightsContainer &highlights() const;
    // The tokens in the protocol's encoding, as encodeSemanticTokens gives
    // them for highlights().
    VList<int> encodedTokens(HighlightingMode mode) const;

    // One item of the walk at `path` below the walk's start; `canonical`
    // tells an item reached from its parent from one merely adopted there.
    bool visitor(VZelJS::Dom::Path path, const VZelJS::Dom::DomItem &item, bool canonical);
    void highlightBySemanticAnalysis(const VZelJS::Dom::DomItem &item, VZelJS::SourceLocation loc);
    void highlightFieldMemberAccess(const VZelJS::Dom::DomItem &item, VZelJS::SourceLocation loc);
    void addHighlight(const VZelJS::SourceLocation &loc, ZelHighlightKind kind,
                      ZelHighlightModifiers modifiers = ZelHighlightModifier::None);

private:
    void visitItem(const VZelJS::Dom::DomItem &item,
                   const std::shared_ptr<VZelJS::Dom::FileLocations::Node> &node);
    // The same, with the node found by `find(from)` when it is first read.
    using NodeFinder = const std::shared_ptr<VZelJS::Dom::FileLocations::Node> &(*)(const void *);
    void visitItem(const VZelJS::Dom::DomItem &item, NodeFinder find, const void *from);
    void visitCurrent(const VZelJS::Dom::DomItem &item);
    void highlightEnumItem(const VZelJS::Dom::DomItem &item);
    void highlightEnumDecl(const VZelJS::Dom::DomItem &item);
    void highlightComponent(const VZelJS::Dom::DomItem &item);
    void highlightImport(const VZelJS::Dom::DomItem &item);
    void highlightPragma(const VZelJS::Dom::DomItem &item);
    void highlightZelObject(const VZelJS::Dom::DomItem &item);
    void highlightPropertyDefinition(const VZelJS::Dom::DomItem &item);
    void highlightBinding(const VZelJS::Dom::DomItem &item);
    void highlightMethod(const VZelJS::Dom::DomItem &item);
    void highlightComment(const VZelJS::Dom::DomItem &item);
    void highlightComment(const VZelJS::Dom::Comment &comment);
    void highlightIdentifier(const VZelJS::Dom::DomItem &item);
    void highlightScriptLiteral(const VZelJS::Dom::DomItem &item);
    // A string token per line of the code at `main` in the document of
    // `item`; false, with none, when `item` is in no parsed document.
    bool highlightStringLines(const VZelJS::Dom::DomItem &item, const VZelJS::SourceLocation &main);
    void highlightCallExpression(const VZelJS::Dom::DomItem &item);
    void highlightScriptExpressions(const VZelJS::Dom::DomItem &item);
    // What item.zelObject() and item.rootZelObject(GoTo::MostLikely) give,
    // read from the walk's line where it has one for the item.
    VZelJS::Dom::DomItem objectOf(const VZelJS::Dom::DomItem &item) const;
    VZelJS::Dom::DomItem rootObjectOf(const VZelJS::Dom::DomItem &item) const;

    struct Lookups;
    struct CurrentItem;
    // The walk over the element classes (highlightingelementwalk.cpp).
    struct ElementWalk;
    // The children of one object walked in one part, and where the part's
    // tokens go among those of the rest of the walk.
    struct Part;
    void walkElements(const VZelJS::Dom::DomItem &file, HighlightingSplit split);
    // A visitor for the parts of a split walk that one thread walks, one
    // after the other (walkPart, then takePartTokens).
    explicit HighlightingVisitor(const std::optional<HighlightsRange> &range);
    std::vector<HighlightToken> takePartTokens();
    // Walks the part (the whole file when null); tells whether the part
    // without the split children reached them.
    bool walkPart(const VZelJS::Dom::DomItem &file, const Part *part);

    // Whether a token starts at the offset.
    bool hasTokenAt(int offset) const;

    // The tokens in the order they were added, one per start offset (the
    // first one added for an offset stays), and the offsets taken, one bit
    // each; offsets past the bits' reach go to a set of their own.
    std::vector<HighlightToken> m_tokens;
    std::vector<vuint64> m_takenOffsets;
    std::set<int> m_farOffsets;
    mutable std::optional<HighlightsContainer> m_highlights;
    std::optional<HighlightsRange> m_range;
    Walk m_walk = Walk::Shortcuts;
    int m_parts = 1;
    // What one walk looks up again and again (the location nodes of the
    // owners), kept for the walk.
    std::unique_ptr<Lookups> m_lookups;
};

// The kind of a JavaScript name that no scope declares, if any.
std::optional<ZelHighlightKind> resolveJsGlobalObjectKind(const VZelJS::Dom::DomItem &item,
                                                          const VString &name);

namespace Utils {
HighlightsContainer visitTokens(const VZelJS::Dom::DomItem &item,
                                const std::optional<HighlightsRange> &range);
VList<int> collectTokens(const VZelJS::Dom::DomItem &item,
                         const std::optional<HighlightsRange> &range, HighlightingMode mode);
} // namespace Utils

} // namespace ZelHighlighting
