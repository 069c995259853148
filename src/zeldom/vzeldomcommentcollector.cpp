#include "zeldom/vzeldomcommentcollector.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"

#include <algorithm>

namespace VZelJS {
namespace Dom {

using namespace AST;

V_LOGGING_CATEGORY(commentsLog, "vyr.zeldom.comments", VtWarningMsg)

namespace {

bool isWhite(char16_t c)
{
    return VChar::isSpace(char32_t(c));
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

using Ranges = AstRangesVisitor::Ranges;

// The first entry at or after the offset.
Ranges::const_iterator firstAtOrAfter(const Ranges &ranges, vint64 offset)
{
    return std::lower_bound(ranges.begin(), ranges.end(), offset,
                            [](const AstRangesVisitor::Range &r, vint64 o) { return r.first < o; });
}

// The item a key of a file-location tree leads to from the item of its
// parent node. Those keys are plain fields, indexes and keys: they are
// followed step by step, without the setup of a general path resolution;
// anything else (and a reference's "get") is resolved as a path.
DomItem locatedChild(const DomItem &item, const Path &p)
{
    DomItem it = item;
    for (int i = 0; i < p.length() && it; ++i) {
        const PathEls::PathComponent &c = p.component(i);
        switch (c.kind()) {
        case PathEls::Kind::Field:
            if (c.checkName(u"get"))
                return item.path(p);
            it = it.field(c.name());
            break;
        case PathEls::Kind::Index:
            it = it.index(c.index());
            break;
        case PathEls::Kind::Key:
            it = it.key(c.name());
            break;
        default:
            return item.path(p);
        }
    }
    return it;
}

// Whether the item shows region comments (a "comments" sub-item). The kinds
// a document is mostly made of answer from their kind: asking a script
// expression for a field that it lacks would go through all its fields.
bool showsRegionComments(const DomItem &item)
{
    switch (item.internalKind()) {
    case DomType::ZelObject:
    case DomType::Binding:
    case DomType::PropertyDefinition:
    case DomType::MethodInfo:
    case DomType::MethodParameter:
    case DomType::EnumItem:
    case DomType::Id:
    case DomType::Import:
    case DomType::Pragma:
        return true;
    case DomType::ScriptExpression:
        return false;
    default:
        return bool(item.field(u"comments"));
    }
}

// The region comments of a resolved element, to be changed in place; null
// when the element keeps none, or shows only a copy of them.
RegionComments *regionCommentsOf(const DomItem &element)
{
    const DomItem comments = element.field(u"comments");
    if (comments.internalKind() != RegionComments::kindValue)
        return nullptr;
    const SimpleObjectWrap *w = std::get_if<SimpleObjectWrap>(&comments.itemElement());
    if (!w || (int(w->base()->options()) & int(SimpleWrapOption::ValueType)))
        return nullptr;
    return const_cast<RegionComments *>(w->base()->as<RegionComments>());
}

// Decides the element and placement of one comment.
class CommentLinker
{
public:
    CommentLinker(VStringView code, ElementRef &commentedElement, vint64 &lastPostCommentPostEnd,
                  const AstRangesVisitor &ranges, SourceLocation commentLocation)
        : m_code(code), m_commentedElement(commentedElement),
          m_lastPostCommentPostEnd(lastPostCommentPostEnd), m_ranges(ranges),
          m_starts(ranges.starts), m_ends(ranges.ends), m_location(commentLocation),
          m_startElement(firstAtOrAfter(m_starts, commentLocation.offset)),
          m_endElement(
              firstAtOrAfter(m_ends, vint64(commentLocation.offset) + commentLocation.length))
    {}

    void linkCommentWithElement()
    {
        findSpacesAroundComment();
        if (m_newlinesBefore == 0) {
            checkElementBeforeComment();
            checkElementAfterComment();
        } else {
            checkElementAfterComment();
            checkElementBeforeComment();
        }
        checkElementInside();
    }

    Comment createComment() const
    {
        return Comment(m_code.mid(m_preStart, m_postEnd - m_preStart), m_location, m_newlinesBefore,
                       m_placement);
    }

    CommentPlacement placement() const { return m_placement; }

private:
    void findSpacesAroundComment()
    {
        const char16_t *d = m_code.utf16();
        const vint64 n = m_code.size();
        // Backwards, over the opening marker and the white space before it.
        vint64 pos = m_location.offset;
        bool markerSeen = false;
        m_newlinesBefore = 1;
        m_preStart = 0;
        while (pos > 0) {
            const char16_t c = d[pos - 1];
            if (isLineBreak(c)) {
                m_preStart = pos;
                vint64 j = pos - 1;
                if (d[j] == u'\n' && j > 0 && d[j - 1] == u'\r')
                    --j;
                while (j > 0 && isWhite(d[j - 1]) && !isLineBreak(d[j - 1]))
                    --j;
                m_newlinesBefore = j > 0 && isLineBreak(d[j - 1]) ? 2 : 1;
                break;
            }
            if (!markerSeen && (c == u'*' || c == u'/') && pos >= 2 && d[pos - 2] == u'/') {
                markerSeen = true;
                m_blockComment = c == u'*';
                pos -= 2;
                continue;
            }
            if (!markerSeen && c == u'#' && pos == 1) {
                markerSeen = true; // "#!" of the first line
                --pos;
                continue;
            }
            if (isWhite(c)) {
                --pos;
                continue;
            }
            m_newlinesBefore = 0;
            m_preStart = pos;
            break;
        }
        // Forwards, over the closing marker, white space and at most two
        // line breaks.
        pos = vint64(m_location.offset) + m_location.length;
        if (m_blockComment && pos + 1 < n && d[pos] == u'*' && d[pos + 1] == u'/')
            pos += 2;
        int lineBreaks = 0;
        while (pos < n && lineBreaks < 2) {
            const char16_t c = d[pos];
            if (c == u'\r') {
                if (pos + 1 < n && d[pos + 1] == u'\n') {
                    pos += 2;
                    ++lineBreaks;
                } else {
                    ++pos;
                }
            } else if (c == u'\n') {
                ++pos;
                ++lineBreaks;
            } else if (isWhite(c)) {
                ++pos;
            } else {
                break;
            }
        }
        m_postEnd = pos;
    }

    void choose(const AstRangesVisitor::Range &range, CommentPlacement placement)
    {
        m_commentedElement = m_ranges.candidate(range);
        m_placement = placement;
        m_chosen = true;
    }

    void checkElementBeforeComment()
    {
        if (m_chosen || m_endElement == m_ends.begin())
            return;
        const auto preceding = std::prev(m_endElement);
        if (m_startElement != m_starts.begin() &&
            std::prev(m_startElement)->first >= preceding->first)
            return; // an element opened after it and is still open
        vint64 i = m_preStart - 1;
        const char16_t *d = m_code.utf16();
        while (i > 0 && isWhite(d[i]))
            --i;
        if (i < 0)
            i = 0;
        if (i <= preceding->first || i < m_lastPostCommentPostEnd || m_endElement == m_ends.end()) {
            choose(*preceding, CommentPlacement::Post);
            m_lastPostCommentPostEnd = m_postEnd + 1;
        }
    }

    void checkElementAfterComment()
    {
        if (m_chosen || m_starts.empty())
            return;
        if (m_startElement != m_starts.end() &&
            (m_endElement == m_ends.end() || m_endElement->first > m_startElement->first))
            choose(*m_startElement, CommentPlacement::Pre);
        else if (m_startElement == m_starts.begin())
            choose(*m_startElement, CommentPlacement::Pre);
    }

    void checkElementInside()
    {
        if (m_chosen || m_starts.empty())
            return;
        if (m_startElement == m_starts.begin()) {
            choose(*m_startElement, CommentPlacement::Pre);
            return;
        }
        const auto enclosingStart = std::prev(m_startElement);
        if (m_endElement == m_ends.end() ||
            m_ranges.candidate(*enclosingStart).size <= m_ranges.candidate(*m_endElement).size)
            choose(*enclosingStart, CommentPlacement::Pre);
        else
            choose(*m_endElement, CommentPlacement::Pre);
    }

    VStringView m_code;
    ElementRef &m_commentedElement;
    vint64 &m_lastPostCommentPostEnd;
    const AstRangesVisitor &m_ranges;
    const Ranges &m_starts;
    const Ranges &m_ends;
    SourceLocation m_location;
    Ranges::const_iterator m_startElement;
    Ranges::const_iterator m_endElement;
    CommentPlacement m_placement = CommentPlacement::Pre;
    bool m_chosen = false;
    bool m_blockComment = false;
    vint64 m_preStart = 0;
    vint64 m_postEnd = 0;
    int m_newlinesBefore = 1;
};

} // namespace

AstRangesVisitor::~AstRangesVisitor() = default;

const VSet<int> &AstRangesVisitor::kindsToSkip()
{
    static const VSet<int> kinds = [] {
        VSet<int> res = VisitAll::uiKinds();
        for (int k :
             {Node::Kind_ArgumentList, Node::Kind_ElementList, Node::Kind_FormalParameterList,
              Node::Kind_ImportsList, Node::Kind_ExportsList, Node::Kind_PropertyDefinitionList,
              Node::Kind_StatementList, Node::Kind_VariableDeclarationList,
              Node::Kind_ClassElementList, Node::Kind_PatternElementList,
              Node::Kind_PatternPropertyList, Node::Kind_TypeArgumentList})
            res.insert(k);
        return res;
    }();
    return kinds;
}

bool AstRangesVisitor::shouldSkipRegion(const DomItem &item, FileLocationRegion region)
{
    switch (item.internalKind()) {
    case DomType::Import:
    case DomType::ImportScope:
        return region == IdentifierRegion;
    case DomType::ZelObject:
        return region == LeftBraceRegion || region == RightBraceRegion;
    default:
        return false;
    }
}

void AstRangesVisitor::record(vint64 start, vint64 end, ElementRef &&ref)
{
    const auto index = vint32(m_candidates.size());
    m_candidates.push_back(std::move(ref));
    starts.emplace_back(start, index);
    ends.emplace_back(end, index);
}

void AstRangesVisitor::reserve(vsizetype candidates)
{
    m_candidates.reserve(size_t(candidates));
    starts.reserve(size_t(candidates));
    ends.reserve(size_t(candidates));
}

void AstRangesVisitor::finish()
{
    // Candidate indexes grow in recording order: sorted by offset and then
    // index, the first candidate recorded for an offset leads its run.
    const auto sameOffset = [](const Range &a, const Range &b) { return a.first == b.first; };
    for (Ranges *r : {&starts, &ends}) {
        std::sort(r->begin(), r->end());
        r->erase(std::unique(r->begin(), r->end(), sameOffset), r->end());
    }
}

void AstRangesVisitor::addItemRanges(const DomItem &item, const FileLocations::Tree &tree)
{
    if (!tree) {
        if (item)
            vCWarning(commentsLog)
                << "reached item" << item.canonicalPath().toString() << "without locations";
        return;
    }
    const auto &regions = tree->info().regions;
    // A node without regions (a container on the way to its elements) gives
    // no candidates, whatever the item.
    if (!regions.isEmpty() && showsRegionComments(item)) {
        const int located = int(m_located.size());
        m_located.push_back(LocatedElement{item, tree});
        for (auto it = regions.begin(); it != regions.end(); ++it) {
            if (shouldSkipRegion(item, it.key()))
                continue;
            const SourceLocation loc = it.value();
            record(vint64(loc.offset), vint64(loc.offset) + loc.length,
                   ElementRef{RegionRef{Path(), it.key(), located}, vint64(loc.length)});
        }
    }
    const auto &subItems = tree->subItems();
    for (auto it = subItems.begin(); it != subItems.end(); ++it) {
        const DomItem child = locatedChild(item, it.key());
        if (child)
            addItemRanges(child, it.value());
    }
}

void AstRangesVisitor::addNodeRanges(Node *rootNode)
{
    Node::accept(rootNode, this);
}

void AstRangesVisitor::addSourceLocations(Node *n, vint64 start, vint64 end,
                                          CommentAnchor commentAnchor)
{
    record(start, end, ElementRef{NodeRef{n, commentAnchor}, end - start});
}

void AstRangesVisitor::addSourceLocations(Node *n, SourceLocation sourceLocation)
{
    if (!sourceLocation.isValid())
        return;
    addSourceLocations(n, sourceLocation.begin(),
                       vint64(sourceLocation.offset) + sourceLocation.length,
                       CommentAnchor::from(sourceLocation));
}

bool AstRangesVisitor::preVisit(Node *n)
{
    if (!kindsToSkip().contains(n->kind)) {
        const SourceLocation first = n->firstSourceLocation();
        const SourceLocation last = n->lastSourceLocation();
        addSourceLocations(n, first.begin(), vint64(last.offset) + last.length, CommentAnchor());
    }
    return true;
}

bool AstRangesVisitor::visit(CaseClause *el)
{
    addSourceLocations(el, el->colonToken);
    return true;
}

bool AstRangesVisitor::visit(ForStatement *el)
{
    addSourceLocations(el, el->lparenToken);
    addSourceLocations(el, el->rparenToken);
    return true;
}

bool AstRangesVisitor::visit(WhileStatement *el)
{
    addSourceLocations(el, el->lparenToken);
    addSourceLocations(el, el->rparenToken);
    return true;
}

bool AstRangesVisitor::visit(DoWhileStatement *el)
{
    addSourceLocations(el, el->lparenToken);
    addSourceLocations(el, el->rparenToken);
    return true;
}

bool AstRangesVisitor::visit(Block *el)
{
    addSourceLocations(el, el->lbraceToken);
    addSourceLocations(el, el->rbraceToken);
    return true;
}

bool AstRangesVisitor::visit(ClassDeclaration *el)
{
    addSourceLocations(el, el->identifierToken);
    addSourceLocations(el, el->lbraceToken);
    addSourceLocations(el, el->rbraceToken);
    return true;
}

static void addFunctionTokens(AstRangesVisitor *v, FunctionExpression *el)
{
    v->addSourceLocations(el, el->identifierToken);
    v->addSourceLocations(el, el->lparenToken);
    v->addSourceLocations(el, el->rparenToken);
    v->addSourceLocations(el, el->lbraceToken);
    v->addSourceLocations(el, el->rbraceToken);
}

bool AstRangesVisitor::visit(FunctionExpression *el)
{
    addFunctionTokens(this, el);
    return true;
}

bool AstRangesVisitor::visit(FunctionDeclaration *el)
{
    addFunctionTokens(this, el);
    return true;
}

bool AstRangesVisitor::visit(FormalParameterList *el)
{
    for (FormalParameterList *it = el; it; it = it->next)
        addSourceLocations(it, it->commaToken);
    return true;
}

bool AstRangesVisitor::visit(Type *el)
{
    addSourceLocations(el, el->lAngleToken);
    addSourceLocations(el, el->rAngleToken);
    const bool wasInType = inType;
    inType = true;
    Node::accept(el->typeId, this);
    Node::accept(el->typeArgument, this);
    inType = wasInType;
    return false;
}

bool AstRangesVisitor::visit(UiQualifiedId *el)
{
    if (!inType)
        return true;
    addSourceLocations(el, el->dotToken);
    addSourceLocations(el, el->identifierToken);
    return VisitAll::visit(el);
}

CommentCollector::CommentCollector(const MutableDomItem &item)
    : m_item(item), m_fileLocations(FileLocations::treeOf(item.item()))
{}

void CommentCollector::collectComments()
{
    const DomItem item = m_item.item();
    if (const ScriptExpression *e = item.as<ScriptExpression>()) {
        collectComments(e->engine(), e->ast(), e->astComments());
        return;
    }
    if (const std::shared_ptr<ZelFile> f = m_item.owner().ownerAs<ZelFile>()) {
        collectComments(f->engine(), f->ast(), f->astComments());
        return;
    }
    vCWarning(commentsLog) << "collectComments works with ZelFile and ScriptExpression, not with"
                           << domTypeToString(item.internalKind());
}

void CommentCollector::collectComments(const std::shared_ptr<Engine> &engine, Node *rootNode,
                                       const std::shared_ptr<AstComments> &astComments)
{
    if (!rootNode || !engine || !astComments)
        return;
    const VStringView code = engine->code();
    AstRangesVisitor ranges;
    // Code has about one candidate for every few characters.
    ranges.reserve(code.size() / 4);
    const DomItem root = m_item.item();
    if (root)
        ranges.addItemRanges(root, m_fileLocations);
    ranges.addNodeRanges(rootNode);
    ranges.finish();
    vint64 lastPostCommentPostEnd = 0;
    for (const SourceLocation &location : engine->comments()) {
        ElementRef element;
        CommentLinker linker(code, element, lastPostCommentPostEnd, ranges, location);
        linker.linkCommentWithElement();
        Comment comment = linker.createComment();
        if (!element) {
            vCWarning(commentsLog)
                << "Could not assign comment at" << location.offset << "adding before root node";
            if (root && m_fileLocations) {
                element =
                    ElementRef{RegionRef{Path(), MainRegion},
                               vint64(FileLocations::region(m_fileLocations, MainRegion).length)};
            } else {
                const SourceLocation first = rootNode->firstSourceLocation();
                const SourceLocation last = rootNode->lastSourceLocation();
                element = ElementRef{NodeRef{rootNode, CommentAnchor()},
                                     vint64(last.offset) + last.length - first.offset};
            }
            comment = Comment(comment.rawComment(), comment.location(), comment.newlinesBefore(),
                              CommentPlacement::Pre);
        }
        storeComment(element, comment, astComments, ranges);
    }
}

void CommentCollector::storeComment(const ElementRef &element, const Comment &comment,
                                    const std::shared_ptr<AstComments> &astComments,
                                    const AstRangesVisitor &ranges)
{
    if (const NodeRef *n = std::get_if<NodeRef>(&element.element)) {
        astComments->commentedElements()[AstCommentKey{n->node, n->anchor}].addComment(comment);
        return;
    }
    const RegionRef &r = std::get<RegionRef>(element.element);
    DomItem el;
    FileLocations::Tree elementNode;
    if (r.located >= 0) {
        const AstRangesVisitor::LocatedElement &l = ranges.located(r.located);
        el = l.item;
        elementNode = l.node;
    } else {
        el = m_item.item().path(r.path, &defaultErrorHandler);
        elementNode = FileLocations::ensure(m_fileLocations, r.path);
    }
    RegionComments *regionComments = regionCommentsOf(el);
    if (!regionComments)
        return; // the element keeps no region comments: the comment is dropped
    const Path added = comment.placement() == CommentPlacement::Post
                           ? regionComments->addPostComment(comment, r.region)
                           : regionComments->addPreComment(comment, r.region);
    const FileLocations::Tree commentNode =
        FileLocations::ensure(elementNode, Path::fromField(u"comments").withPath(added));
    FileLocations::addRegion(commentNode, MainRegion,
                             CommentInfo(comment.rawComment(), comment.location()).location);
}

} // namespace Dom
} // namespace VZelJS
