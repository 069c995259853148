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

namespace ZelHighlighting {

class HighlightingVisitor
{
public:
    // How the walk finds what it needs of an item's surroundings. Shortcuts
    // carries the location nodes and the items it is in down the walk and
    // passes plain values by; Lookups visits every item and finds each
    // item's location node from its owner's. Both give the same tokens:
    // Lookups is kept to check that.
    enum class Walk { Shortcuts, Lookups };

    HighlightingVisitor(const VZelJS::Dom::DomItem &item,
                        const std::optional<HighlightsRange> &range, Walk walk = Walk::Shortcuts);
    ~HighlightingVisitor();

    const HighlightsContainer &highlights() const { return m_highlights; }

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
    void highlightIdentifier(const VZelJS::Dom::DomItem &item);
    void highlightScriptLiteral(const VZelJS::Dom::DomItem &item);
    void highlightCallExpression(const VZelJS::Dom::DomItem &item);
    void highlightScriptExpressions(const VZelJS::Dom::DomItem &item);

    struct Lookups;

    HighlightsContainer m_highlights;
    std::optional<HighlightsRange> m_range;
    Walk m_walk = Walk::Shortcuts;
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
