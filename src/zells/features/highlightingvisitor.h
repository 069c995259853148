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
    HighlightingVisitor(const VZelJS::Dom::DomItem &item,
                        const std::optional<HighlightsRange> &range);
    ~HighlightingVisitor();

    const HighlightsContainer &highlights() const { return m_highlights; }

    bool visitor(VZelJS::Dom::Path, const VZelJS::Dom::DomItem &item, bool);
    void highlightBySemanticAnalysis(const VZelJS::Dom::DomItem &item, VZelJS::SourceLocation loc);
    void highlightFieldMemberAccess(const VZelJS::Dom::DomItem &item, VZelJS::SourceLocation loc);
    void addHighlight(const VZelJS::SourceLocation &loc, ZelHighlightKind kind,
                      ZelHighlightModifiers modifiers = ZelHighlightModifier::None);

private:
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
