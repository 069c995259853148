#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomsidethread.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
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
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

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

// The item a key of a file-location tree leads to from the item of its
// parent node. Those keys are plain fields, indexes and keys: they are
// followed step by step, without the setup of a general path resolution;
// anything else (and a reference's "get") is resolved as a path.
DomItem locatedChild(const DomItem &item, const FileLocations::Node &node)
{
    const Path &p = node.path();
    DomItem it = item;
    for (int i = 0; i < p.length() && it; ++i) {
        const PathEls::PathComponent &c = i == 0 ? *node.head() : p.component(i);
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
    // Containers show only keys or indexes, never a field.
    case DomType::Map:
    case DomType::List:
    case DomType::ListP:
        return false;
    default:
        return bool(item.field(u"comments"));
    }
}

// The region comments of a resolved element, to be changed in place; null
// when the element keeps none, or shows only a copy of them. The kinds most
// comments go to show their own member as "comments": it is taken directly,
// without a search through their fields.
RegionComments *regionCommentsOf(const DomItem &element)
{
    switch (element.internalKind()) {
    case DomType::ZelObject:
        if (const ZelObject *o = element.as<ZelObject>())
            return &const_cast<ZelObject *>(o)->comments();
        break;
    case DomType::Binding:
        if (const Binding *b = element.as<Binding>())
            return &const_cast<Binding *>(b)->comments();
        break;
    case DomType::PropertyDefinition:
        if (const PropertyDefinition *p = element.as<PropertyDefinition>())
            return &const_cast<PropertyDefinition *>(p)->comments;
        break;
    case DomType::MethodInfo:
        if (const MethodInfo *m = element.as<MethodInfo>())
            return &const_cast<MethodInfo *>(m)->comments;
        break;
    default:
        break;
    }
    return MutableDomItem::mutableAs<RegionComments>(element.field(u"comments"));
}

// How many location nodes ahead of use the walk asks for their memory: the
// nodes lie far apart, and their loads overlap when asked for early.
constexpr size_t prefetchDistance = 8;

// Asks for the parts of the node that the walk reads: its children and its
// locations.
void prefetchNode(const FileLocations::Node *n)
{
    const char *first = reinterpret_cast<const char *>(&n->subItems());
    const char *last = reinterpret_cast<const char *>(&n->info() + 1);
    for (const char *p = first; p < last; p += 64)
        __builtin_prefetch(p);
}

// Asks for the full regions of the node's children: the walk reads them to
// decide which children to enter.
void prefetchChildRegions(const FileLocations::Node *n)
{
    for (const FileLocations::Node *child : n->subItems().nodes()) {
        const auto *full = reinterpret_cast<const char *>(&child->info().fullRegion);
        __builtin_prefetch(full);
        __builtin_prefetch(full + sizeof(SourceLocation) - 1);
    }
}

// Decides the element and placement of one comment.
class CommentLinker
{
public:
    using Pos = AstRangesVisitor::Pos;

    CommentLinker(VStringView code, ElementRef &commentedElement, vint64 &lastPostCommentPostEnd,
                  AstRangesVisitor &ranges, SourceLocation commentLocation)
        : m_code(code), m_commentedElement(commentedElement),
          m_lastPostCommentPostEnd(lastPostCommentPostEnd), m_ranges(ranges),
          m_starts(ranges.starts), m_ends(ranges.ends), m_location(commentLocation),
          m_startElement(ranges.firstAtOrAfter(m_starts, commentLocation.offset)),
          m_endElement(ranges.firstAtOrAfter(m_ends, vint64(commentLocation.offset) +
                                                         commentLocation.length))
    {}

    void linkCommentWithElement()
    {
        findSpacesAroundComment();
        // A comment on the line after an element and apart from what
        // follows (an empty line after it) belongs to that element, as one
        // after it on its line.
        if (m_newlinesBefore == 0 || (m_newlinesBefore == 1 && m_lineBreaksAfter == 2)) {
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
        // The markers of the comments that scripts take from the old HTML
        // way: "<!--" anywhere, "-->" first on a line.
        if (pos >= 4 && d[pos - 4] == u'<' && d[pos - 3] == u'!' && d[pos - 2] == u'-' &&
            d[pos - 1] == u'-') {
            markerSeen = true;
            pos -= 4;
        } else if (pos >= 3 && d[pos - 3] == u'-' && d[pos - 2] == u'-' && d[pos - 1] == u'>') {
            markerSeen = true;
            pos -= 3;
        }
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
        m_lineBreaksAfter = lineBreaks;
    }

    bool startsExist() const { return m_startElement < Pos(m_starts.size()); }
    bool endsExist() const { return m_endElement < Pos(m_ends.size()); }
    static vint64 offsetAt(const AstRangesVisitor::Keys &table, Pos pos)
    {
        return AstRangesVisitor::offsetOf(table[size_t(pos)]);
    }

    // The entry of `starts` before startElement, looked up once.
    Pos previousStart()
    {
        if (!m_previousStartKnown) {
            m_previousStart = m_ranges.previous(m_starts, m_startElement);
            m_previousStartKnown = true;
        }
        return m_previousStart;
    }

    const ElementRef &candidateAt(const AstRangesVisitor::Keys &table, Pos pos)
    {
        return m_ranges.candidate(table[size_t(m_ranges.representative(table, pos))]);
    }

    void choose(const AstRangesVisitor::Keys &table, Pos pos, CommentPlacement placement)
    {
        m_commentedElement = candidateAt(table, pos);
        m_placement = placement;
        m_chosen = true;
    }

    void checkElementBeforeComment()
    {
        if (m_chosen)
            return;
        const Pos preceding = m_ranges.previous(m_ends, m_endElement);
        if (preceding == AstRangesVisitor::npos)
            return;
        const vint64 precedingEnd = offsetAt(m_ends, preceding);
        const Pos previous = previousStart();
        if (previous != AstRangesVisitor::npos && offsetAt(m_starts, previous) >= precedingEnd)
            return; // an element opened after it and is still open
        vint64 i = m_preStart - 1;
        const char16_t *d = m_code.utf16();
        while (i > 0 && isWhite(d[i]))
            --i;
        if (i < 0)
            i = 0;
        if (i <= precedingEnd || i < m_lastPostCommentPostEnd || !endsExist()) {
            choose(m_ends, preceding, CommentPlacement::Post);
            m_lastPostCommentPostEnd = m_postEnd + 1;
        }
    }

    void checkElementAfterComment()
    {
        if (m_chosen || !m_ranges.hasCandidates())
            return;
        if (startsExist() &&
            (!endsExist() || offsetAt(m_ends, m_endElement) > offsetAt(m_starts, m_startElement)))
            choose(m_starts, m_startElement, CommentPlacement::Pre);
        else if (previousStart() == AstRangesVisitor::npos)
            choose(m_starts, m_startElement, CommentPlacement::Pre);
    }

    void checkElementInside()
    {
        if (m_chosen || !m_ranges.hasCandidates())
            return;
        const Pos enclosingStart = previousStart();
        if (enclosingStart == AstRangesVisitor::npos) {
            choose(m_starts, m_startElement, CommentPlacement::Pre);
            return;
        }
        if (!endsExist() ||
            candidateAt(m_starts, enclosingStart).size <= candidateAt(m_ends, m_endElement).size)
            choose(m_starts, enclosingStart, CommentPlacement::Pre);
        else
            choose(m_ends, m_endElement, CommentPlacement::Pre);
    }

    VStringView m_code;
    ElementRef &m_commentedElement;
    vint64 &m_lastPostCommentPostEnd;
    AstRangesVisitor &m_ranges;
    const AstRangesVisitor::Keys &m_starts;
    const AstRangesVisitor::Keys &m_ends;
    SourceLocation m_location;
    Pos m_startElement;
    Pos m_endElement;
    Pos m_previousStart = AstRangesVisitor::npos;
    bool m_previousStartKnown = false;
    CommentPlacement m_placement = CommentPlacement::Pre;
    bool m_chosen = false;
    bool m_blockComment = false;
    vint64 m_preStart = 0;
    vint64 m_postEnd = 0;
    int m_newlinesBefore = 1;
    int m_lineBreaksAfter = 0;
};

} // namespace

// A node of the location tree as recorded: its parent's entry (-1 for the
// node the walk started at) and, once resolved, its entry in `m_located`.
struct AstRangesVisitor::LocationNode
{
    FileLocations::Node *node = nullptr;
    int parent = -1;
    int located = -1;
    // The node's children among the recorded ones, and its regions kept by
    // the limit, while the tree is walked.
    int firstChild = 0;
    int childCount = 0;
    int firstNoted = 0;
    int notedCount = 0;
    // Whether the element keeps region comments: 1 yes, 0 no, -1 not known.
    vint8 shows = -1;
};

// The syntax nodes that lookups for a set of comments can find. The comment
// starts cut the source into stretches, and so do the comment ends. A lookup
// from a comment start finds the first start at or after it, or the last one
// before it: the smallest start of the first stretch after it that has any,
// or the largest start of the last stretch before it that has any. So only
// the smallest and the largest start of each stretch are kept (the first
// recorded of each offset, as the full tables would give), and the same for
// the ends.
class AstRangesVisitor::Neighbours
{
public:
    explicit Neighbours(const VList<SourceLocation> &comments)
    {
        std::vector<vint64> starts;
        std::vector<vint64> ends;
        starts.reserve(size_t(comments.size()));
        ends.reserve(size_t(comments.size()));
        for (const SourceLocation &c : comments) {
            starts.push_back(clampOffset(vint64(c.offset)));
            ends.push_back(clampOffset(vint64(c.offset) + c.length));
        }
        m_starts.setPoints(std::move(starts));
        m_ends.setPoints(std::move(ends));
        m_startBest.allocate(m_starts.gapCount());
        m_endBest.allocate(m_ends.gapCount());
    }

    static vint64 clampOffset(vint64 offset) { return std::clamp<vint64>(offset, 0, 0xffffffff); }

    void note(Node *n, vint64 start, vint64 end, CommentAnchor anchor)
    {
        const vint64 size = end - start;
        start = clampOffset(start);
        end = clampOffset(end);
        m_startBest.at(m_starts.gapOf(start)).note(start, n, anchor, size);
        m_endBest.at(m_ends.gapOf(end)).note(end, n, anchor, size);
    }

    // The same stretches, nothing noted yet: for a walk of another part (it
    // reads only what `other`'s own walk leaves as it is).
    explicit Neighbours(const Neighbours &other) : m_starts(other.m_starts), m_ends(other.m_ends)
    {
        m_startBest.allocate(m_starts.gapCount());
        m_endBest.allocate(m_ends.gapCount());
    }

    // Adds what a walk of a later part of the tree noted: on equal offsets
    // the earlier part's candidate stays, as the first recorded.
    void addLater(const Neighbours &later)
    {
        m_startBest.addLater(later.m_startBest);
        m_endBest.addLater(later.m_endBest);
    }

    // The kept candidates and the ordered tables of their starts and ends.
    void fill(std::vector<ElementRef> &candidates, Keys &starts, Keys &ends) const
    {
        fillOne(m_startBest, candidates, starts);
        fillOne(m_endBest, candidates, ends);
    }

private:
    // A candidate noted for a stretch. All zero bits: none, so that a table
    // of them is memory fresh from the system, whose pages are touched only
    // where something is noted.
    struct Best
    {
        vint64 offsetPlusOne = 0; // 0: none
        Node *node = nullptr;
        CommentAnchor anchor;
        vint64 size = 0;
        vint64 offset() const { return offsetPlusOne - 1; }
    };
    // The smallest and the largest offset of a stretch.
    struct Gap
    {
        Best first;
        Best last;
        void note(vint64 offset, Node *n, CommentAnchor anchor, vint64 size)
        {
            const vint64 at = offset + 1;
            if (first.offsetPlusOne == 0 || at < first.offsetPlusOne)
                first = Best{at, n, anchor, size};
            if (at > last.offsetPlusOne)
                last = Best{at, n, anchor, size};
        }
        void addLater(const Gap &later)
        {
            if (later.first.offsetPlusOne != 0 &&
                (first.offsetPlusOne == 0 || later.first.offsetPlusOne < first.offsetPlusOne))
                first = later.first;
            if (later.last.offsetPlusOne > last.offsetPlusOne)
                last = later.last;
        }
    };
    // A gap per stretch, all none at first, and the range of the gaps that
    // anything was noted in.
    class Gaps
    {
    public:
        Gaps() = default;
        Gaps(const Gaps &) = delete;
        Gaps &operator=(const Gaps &) = delete;
        ~Gaps() { std::free(m_data); }
        void allocate(size_t count)
        {
            std::free(m_data);
            m_data = static_cast<Gap *>(std::calloc(count, sizeof(Gap)));
            if (!m_data && count > 0)
                std::abort(); // out of memory, as the text blocks do
            m_touchedFirst = count;
            m_touchedEnd = 0;
        }
        const Gap &operator[](size_t g) const { return m_data[g]; }
        // Outside [touchedFirst(), touchedEnd()) every gap is none.
        size_t touchedFirst() const { return m_touchedFirst; }
        size_t touchedEnd() const { return m_touchedEnd; }
        Gap &at(size_t g)
        {
            m_touchedFirst = std::min(m_touchedFirst, g);
            m_touchedEnd = std::max(m_touchedEnd, g + 1);
            return m_data[g];
        }
        // Only the gaps the later walk noted anything in can change.
        void addLater(const Gaps &later)
        {
            for (size_t g = later.m_touchedFirst; g < later.m_touchedEnd; ++g)
                at(g).addLater(later.m_data[g]);
        }

    private:
        Gap *m_data = nullptr;
        size_t m_touchedFirst = 0;
        size_t m_touchedEnd = 0;
    };
    // Sorted offsets cutting the source into stretches: stretch g holds the
    // offsets with g points at or before them.
    class Points
    {
    public:
        Points() = default;
        // The tables of another, without the stretch it found last: a walk
        // of another part may copy them while the other's walk goes on.
        Points(const Points &other)
            : m_points(other.m_points), m_base(other.m_base), m_bucket(other.m_bucket)
        {}
        Points &operator=(const Points &) = delete;
        void setPoints(std::vector<vint64> &&points)
        {
            m_points = std::move(points);
            // Comments come in text order: their starts are sorted already.
            if (!std::is_sorted(m_points.begin(), m_points.end()))
                std::sort(m_points.begin(), m_points.end());
            m_lastGap = 0;
            m_lastFrom = 0;
            m_lastTo = 0;
            // The buckets start at the first point: an expression's comments
            // may lie far into the text of a document.
            m_base = m_points.empty() ? 0 : m_points.front();
            const vint64 last = m_points.empty() ? 0 : m_points.back();
            // Past the last bucket's start no point lies.
            m_bucket.resize(size_t((last - m_base) >> bucketShift) + 2);
            size_t p = 0;
            for (size_t b = 0; b < m_bucket.size(); ++b) {
                const vint64 bucketStart = m_base + (vint64(b) << bucketShift);
                while (p < m_points.size() && m_points[p] < bucketStart)
                    ++p;
                m_bucket[b] = vuint32(p);
            }
        }
        size_t gapCount() const { return m_points.size() + 1; }
        // Stretch g runs from point g - 1 (included) to point g (excluded).
        // A walk meets its nodes roughly in text order, so most offsets fall
        // in the stretch of the one before: that one is tried first.
        size_t gapOf(vint64 offset)
        {
            if (offset >= m_lastFrom && offset < m_lastTo)
                return m_lastGap;
            size_t p = 0;
            if (offset >= m_base) {
                p = m_bucket[std::min(size_t((offset - m_base) >> bucketShift),
                                      m_bucket.size() - 1)];
                while (p < m_points.size() && m_points[p] <= offset)
                    ++p;
            }
            m_lastGap = p;
            m_lastFrom = p > 0 ? m_points[p - 1] : std::numeric_limits<vint64>::min();
            m_lastTo = p < m_points.size() ? m_points[p] : std::numeric_limits<vint64>::max();
            return p;
        }

    private:
        // Per stretch of 2^bucketShift offsets, the points before it.
        static constexpr int bucketShift = 6;
        std::vector<vint64> m_points;
        vint64 m_base = 0;
        std::vector<vuint32> m_bucket;
        // The stretch found last and its bounds; none at first.
        size_t m_lastGap = 0;
        vint64 m_lastFrom = 0;
        vint64 m_lastTo = 0;
    };

    static void fillOne(const Gaps &gaps, std::vector<ElementRef> &candidates, Keys &keys)
    {
        // Stretches follow each other and the first offset of one is not
        // after its last: the keys come out ordered.
        const auto add = [&candidates, &keys](const Best &b) {
            keys.push_back((Key(b.offset()) << 32) | Key(candidates.size()));
            candidates.push_back(ElementRef{NodeRef{b.node, b.anchor}, b.size});
        };
        for (size_t i = gaps.touchedFirst(); i < gaps.touchedEnd(); ++i) {
            const Gap &g = gaps[i];
            if (g.first.offsetPlusOne == 0)
                continue;
            add(g.first);
            // One offset has one first recorded candidate.
            if (g.last.offsetPlusOne != g.first.offsetPlusOne)
                add(g.last);
        }
    }

    Points m_starts;
    Points m_ends;
    Gaps m_startBest;
    Gaps m_endBest;
};

AstRangesVisitor::AstRangesVisitor() = default;
AstRangesVisitor::~AstRangesVisitor() = default;

void AstRangesVisitor::keepOnlyNeighboursOf(const VList<SourceLocation> &comments)
{
    m_neighbours = std::make_unique<Neighbours>(comments);
}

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
    return shouldSkipRegion(item.internalKind(), region);
}

bool AstRangesVisitor::shouldSkipRegion(DomType kind, FileLocationRegion region)
{
    switch (kind) {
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
    // Offsets of a source text and candidate indexes both fit in 32 bits.
    const auto clamp = [](vint64 offset) { return std::clamp<vint64>(offset, 0, 0xffffffff); };
    start = clamp(start);
    end = clamp(end);
    Recorded &r = std::holds_alternative<NodeRef>(ref.element) ? m_syntaxNodes : m_regions;
    const auto index = Key(r.candidates.size());
    r.candidates.push_back(std::move(ref));
    r.starts.push_back((Key(start) << 32) | index);
    r.ends.push_back((Key(end) << 32) | index);
    r.sorted = false;
    m_maxOffset = std::max(m_maxOffset, std::max(start, end));
}

void AstRangesVisitor::reserve(vsizetype candidates)
{
    // The regions recorded depend on the limit: they grow as needed.
    m_syntaxNodes.candidates.reserve(size_t(candidates));
    m_syntaxNodes.starts.reserve(size_t(candidates));
    m_syntaxNodes.ends.reserve(size_t(candidates));
}

void AstRangesVisitor::sortKeys(Keys &keys, Keys &buffer, vint64 maxOffset)
{
    // The keys are in recording order, so a stable sort by offset alone
    // orders them by offset and then index: the first candidate recorded for
    // an offset leads its run. A radix sort over the offset bits in use.
    constexpr int digitBits = 11;
    constexpr Key digitMask = (Key(1) << digitBits) - 1;
    int offsetBits = 0;
    while (offsetBits < 32 && (maxOffset >> offsetBits) != 0)
        ++offsetBits;
    buffer.resize(keys.size());
    for (int shift = 32; shift < 32 + offsetBits; shift += digitBits) {
        std::array<size_t, size_t(digitMask) + 1> counts{};
        for (const Key k : keys)
            ++counts[size_t((k >> shift) & digitMask)];
        size_t sum = 0;
        for (size_t &c : counts) {
            const size_t n = c;
            c = sum;
            sum += n;
        }
        for (const Key k : keys)
            buffer[counts[size_t((k >> shift) & digitMask)]++] = k;
        keys.swap(buffer);
    }
}

void AstRangesVisitor::sortRecorded(Recorded &r, vint64 maxOffset)
{
    if (r.sorted)
        return;
    Keys buffer;
    sortKeys(r.starts, buffer, maxOffset);
    sortKeys(r.ends, buffer, maxOffset);
    r.sorted = true;
}

void AstRangesVisitor::finish()
{
    if (m_neighbours) {
        m_neighbours->fill(m_syntaxNodes.candidates, starts, ends);
        m_neighbours.reset();
        m_regionCount = 0;
        m_eligible.clear();
        return;
    }
    sortRecorded(m_regions, m_maxOffset);
    sortRecorded(m_syntaxNodes, m_maxOffset);
    // The regions lead: the syntax nodes' indexes follow theirs.
    const Key shift = Key(m_regions.candidates.size());
    m_regionCount = vsizetype(shift);
    m_eligible.assign(size_t(shift), -1);
    const auto merge = [shift](Keys &regions, Keys &nodes, Keys &into) {
        for (Key &k : nodes)
            k += shift;
        into.resize(regions.size() + nodes.size());
        std::merge(regions.begin(), regions.end(), nodes.begin(), nodes.end(), into.begin());
        regions = Keys();
        nodes = Keys();
    };
    merge(m_regions.starts, m_syntaxNodes.starts, starts);
    merge(m_regions.ends, m_syntaxNodes.ends, ends);
}

void AstRangesVisitor::limitTo(const VList<SourceLocation> &comments)
{
    sortRecorded(m_syntaxNodes, m_maxOffset);
    const Keys &nodeStarts = m_syntaxNodes.starts;
    const Keys &nodeEnds = m_syntaxNodes.ends;
    if (nodeStarts.empty())
        return; // nothing bounds the neighbours
    // The nearest syntax nodes on either side of an offset bound where the
    // nearest eligible candidates on either side can be.
    const auto around = [this](const Keys &keys, vint64 offset) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), Key(offset) << 32);
        const vint64 before = it == keys.begin() ? 0 : offsetOf(*std::prev(it));
        const vint64 after = it == keys.end() ? vint64(1) << 40 : offsetOf(*it);
        m_spans.emplace_back(before, std::max(before, after));
    };
    m_spans.reserve(size_t(comments.size()) * 2);
    for (const SourceLocation &c : comments) {
        around(nodeStarts, vint64(c.offset));
        around(nodeEnds, vint64(c.offset) + c.length);
    }
    std::sort(m_spans.begin(), m_spans.end());
    size_t merged = 0;
    for (const auto &span : m_spans) {
        if (merged > 0 && span.first <= m_spans[merged - 1].second)
            m_spans[merged - 1].second = std::max(m_spans[merged - 1].second, span.second);
        else
            m_spans[merged++] = span;
    }
    m_spans.resize(merged);
    m_limited = true;
    // Per stretch of source, the first span that does not end before it.
    m_spanIndex.clear();
    if (m_spans.empty())
        return;
    const size_t stretches = size_t(m_spans.back().first >> spanIndexShift) + 2;
    m_spanIndex.resize(stretches);
    size_t span = 0;
    for (size_t i = 0; i < stretches; ++i) {
        const vint64 stretchStart = vint64(i) << spanIndexShift;
        while (span < m_spans.size() && m_spans[span].second < stretchStart)
            ++span;
        m_spanIndex[i] = vuint32(span);
    }
}

size_t AstRangesVisitor::firstSpanReaching(vint64 offset) const
{
    if (m_spanIndex.empty())
        return m_spans.size();
    const size_t stretch =
        std::min(size_t(std::max<vint64>(offset, 0) >> spanIndexShift), m_spanIndex.size() - 1);
    size_t span = m_spanIndex[stretch];
    while (span < m_spans.size() && m_spans[span].second < offset)
        ++span;
    return span;
}

bool AstRangesVisitor::reaches(vint64 first, vint64 last) const
{
    if (!m_limited)
        return true;
    const size_t span = firstSpanReaching(first);
    return span < m_spans.size() && m_spans[span].first <= last;
}

int AstRangesVisitor::resolve(int index)
{
    LocationNode &n = m_nodes[size_t(index)];
    if (n.located >= 0)
        return n.located;
    // The chain of unresolved ancestors, resolved from the top down.
    m_chain.clear();
    m_chain.push_back(index);
    while (m_nodes[size_t(m_chain.back())].located < 0 &&
           m_nodes[size_t(m_chain.back())].parent >= 0)
        m_chain.push_back(m_nodes[size_t(m_chain.back())].parent);
    for (auto it = m_chain.rbegin(); it != m_chain.rend(); ++it) {
        LocationNode &c = m_nodes[size_t(*it)];
        if (c.located >= 0)
            continue;
        const DomItem &parent = m_located[size_t(m_nodes[size_t(c.parent)].located)].item;
        DomItem item = parent ? locatedChild(parent, *c.node) : DomItem();
        c.located = int(m_located.size());
        m_located.push_back(LocatedElement{std::move(item), c.node});
    }
    return m_nodes[size_t(index)].located;
}

int AstRangesVisitor::parentOf(int index) const
{
    return index >= 0 && size_t(index) < m_nodes.size() ? m_nodes[size_t(index)].parent : -1;
}

const AstRangesVisitor::LocatedElement &AstRangesVisitor::located(int index)
{
    return m_located[size_t(resolve(index))];
}

bool AstRangesVisitor::isEligible(vint32 candidate)
{
    if (isSyntaxNode(candidate))
        return true;
    vint8 &eligible = m_eligible[size_t(candidate)];
    if (eligible >= 0)
        return eligible != 0;
    const RegionRef &r = std::get<RegionRef>(m_regions.candidates[size_t(candidate)].element);
    LocationNode &n = m_nodes[size_t(r.located)];
    const DomItem &item = located(r.located).item;
    if (n.shows < 0)
        n.shows = item && showsRegionComments(item) ? 1 : 0;
    eligible = n.shows && !shouldSkipRegion(item.internalKind(), r.region) ? 1 : 0;
    return eligible != 0;
}

// The entries of one offset form a run, ordered by index: the regions first,
// then the syntax nodes. A run with a syntax node (its last entry) holds an
// eligible candidate without resolving anything; which of its entries stands
// for the offset (the first eligible one) is settled by representative(),
// only where a candidate is chosen or its size compared.

AstRangesVisitor::Pos AstRangesVisitor::eligibleInRun(const Keys &table, Pos first, Pos end)
{
    if (isSyntaxNode(indexOf(table[size_t(end - 1)])))
        return end - 1;
    for (Pos p = first; p < end; ++p) {
        if (isEligible(indexOf(table[size_t(p)])))
            return p;
    }
    return npos;
}

AstRangesVisitor::Pos AstRangesVisitor::firstAtOrAfter(const Keys &table, vint64 offset)
{
    if (offset <= 0 && m_limited)
        m_uncertain = true;
    const Key first = Key(std::max<vint64>(offset, 0)) << 32;
    const auto size = Pos(table.size());
    // The first key not below `first`, searched from where the last search
    // of this table ended: forward in growing steps when every key before
    // that place is below it, else in the part before it.
    Pos scratchHint = 0;
    Pos &hint = &table == &starts ? m_startsHint : &table == &ends ? m_endsHint : scratchHint;
    Pos lo = std::min(hint, size);
    Pos hi = lo;
    if (lo > 0 && table[size_t(lo - 1)] >= first) {
        lo = 0;
    } else {
        for (Pos step = 1; hi < size && table[size_t(hi)] < first; step *= 2) {
            lo = hi + 1;
            hi = std::min(lo + step, size);
        }
    }
    auto pos = Pos(std::lower_bound(table.begin() + lo, table.begin() + hi, first) - table.begin());
    hint = pos;
    while (pos < size) {
        const vint64 runOffset = offsetOf(table[size_t(pos)]);
        Pos end = pos + 1;
        while (end < size && offsetOf(table[size_t(end)]) == runOffset)
            ++end;
        const Pos found = eligibleInRun(table, pos, end);
        if (found != npos)
            return found;
        pos = end;
    }
    return size;
}

AstRangesVisitor::Pos AstRangesVisitor::runStart(const Keys &table, Pos pos)
{
    const vint64 offset = offsetOf(table[size_t(pos)]);
    while (pos > 0 && offsetOf(table[size_t(pos - 1)]) == offset)
        --pos;
    return pos;
}

AstRangesVisitor::Pos AstRangesVisitor::previous(const Keys &table, Pos pos)
{
    // From the start of pos's run: the entries of that run before the one
    // standing for it are not eligible.
    Pos end = std::min(pos, Pos(table.size()));
    if (end < Pos(table.size()))
        end = runStart(table, end);
    while (end > 0) {
        const Pos first = runStart(table, end - 1);
        const vint64 runOffset = offsetOf(table[size_t(first)]);
        const Pos found = eligibleInRun(table, first, end);
        if (found != npos) {
            if (runOffset == 0)
                m_uncertain = m_uncertain || m_limited;
            return found;
        }
        end = first;
    }
    m_uncertain = m_uncertain || m_limited;
    return npos;
}

AstRangesVisitor::Pos AstRangesVisitor::representative(const Keys &table, Pos pos)
{
    for (Pos p = runStart(table, pos); p < pos; ++p) {
        if (isEligible(indexOf(table[size_t(p)])))
            return p;
    }
    return pos;
}

bool AstRangesVisitor::hasCandidates()
{
    if (m_hasCandidates < 0) {
        const bool any = !m_syntaxNodes.candidates.empty() ||
                         std::any_of(starts.begin(), starts.end(),
                                     [this](Key k) { return isEligible(indexOf(k)); });
        m_hasCandidates = any ? 1 : 0;
    }
    if (m_hasCandidates == 0)
        m_uncertain = m_uncertain || m_limited;
    return m_hasCandidates != 0;
}

void AstRangesVisitor::addItemRanges(const DomItem &item, const FileLocations::Tree &tree)
{
    if (!tree) {
        if (item)
            vCWarning(commentsLog)
                << "reached item" << item.canonicalPath().toString() << "without locations";
        return;
    }
    // The nodes are found breadth first: the nodes of one level are known
    // before they are read, so their loads (and those of their children's
    // full regions) are asked for ahead of use instead of one after the
    // other. The regions kept are noted per node and recorded afterwards,
    // depth first, a node before its children, children in path order. The
    // elements are resolved later, on demand.
    struct Noted
    {
        FileLocationRegion region;
        SourceLocation location;
    };
    std::vector<Noted> noted;
    const auto root = int(m_nodes.size());
    m_nodes.push_back(LocationNode{tree.get(), -1});
    m_nodes.back().located = int(m_located.size());
    m_located.push_back(LocatedElement{item, tree.get()});
    for (auto i = size_t(root); i < m_nodes.size(); ++i) {
        if (i + 2 * prefetchDistance < m_nodes.size())
            prefetchNode(m_nodes[i + 2 * prefetchDistance].node);
        if (i + prefetchDistance < m_nodes.size())
            prefetchChildRegions(m_nodes[i + prefetchDistance].node);
        const FileLocations::Node *node = m_nodes[i].node;
        // A node without regions (a container on the way to its elements)
        // gives no candidates, whatever the element. Under a limit, a region
        // neither end of which lies in a span is never looked at.
        const auto firstNoted = int(noted.size());
        for (auto it = node->info().regions.begin(); it != node->info().regions.end(); ++it) {
            const SourceLocation loc = it.value();
            const vint64 start = vint64(loc.offset);
            if (reaches(start, start) || reaches(start + loc.length, start + loc.length))
                noted.push_back(Noted{it.key(), loc});
        }
        const auto firstChild = int(m_nodes.size());
        // The tree holds no empty children.
        for (FileLocations::Node *child : node->subItems().nodes()) {
            const SourceLocation full = child->info().fullRegion;
            if (reaches(vint64(full.offset), vint64(full.offset) + full.length))
                m_nodes.push_back(LocationNode{child, int(i)});
        }
        LocationNode &n = m_nodes[i];
        n.firstNoted = firstNoted;
        n.notedCount = int(noted.size()) - firstNoted;
        n.firstChild = firstChild;
        n.childCount = int(m_nodes.size()) - firstChild;
    }
    const auto recordNoted = [this, &noted](int index) {
        const LocationNode &n = m_nodes[size_t(index)];
        for (int k = n.firstNoted; k < n.firstNoted + n.notedCount; ++k) {
            const Noted &r = noted[size_t(k)];
            const vint64 start = vint64(r.location.offset);
            record(start, start + r.location.length,
                   ElementRef{RegionRef{index, r.region}, vint64(r.location.length)});
        }
    };
    // Room for every element that a comment may need resolved.
    m_located.reserve(m_nodes.size());
    // (node, children visited)
    std::vector<std::pair<int, int>> stack;
    recordNoted(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto &[index, visited] = stack.back();
        const LocationNode &n = m_nodes[size_t(index)];
        if (visited == n.childCount) {
            stack.pop_back();
            continue;
        }
        const int child = n.firstChild + visited++;
        recordNoted(child);
        stack.emplace_back(child, 0);
    }
}

namespace {

// The children of one node, in the order of its walk.
class ChildLister : public AST::Visitor
{
public:
    std::vector<Node *> children;
    bool preVisit(Node *n) override
    {
        children.push_back(n);
        return false;
    }
    void throwRecursionDepthError() override {}
};

vint64 spanOf(const Node *n)
{
    const SourceLocation first = n->firstSourceLocation();
    const SourceLocation last = n->lastSourceLocation();
    return vint64(last.offset) + last.length - vint64(first.offset);
}

} // namespace

StatementList *mainStatementList(Node *root, size_t minCount, std::vector<Node *> *statements)
{
    const vint64 total = spanOf(root);
    Node *n = root;
    for (int depth = 0; n && depth < 64; ++depth) {
        ChildLister lister;
        n->accept0(&lister);
        if (n->kind == Node::Kind_StatementList) {
            vint64 largest = 0;
            for (Node *c : lister.children)
                largest = std::max(largest, spanOf(c));
            if (lister.children.size() >= minCount && largest * 2 < total) {
                if (statements)
                    *statements = std::move(lister.children);
                return static_cast<StatementList *>(n);
            }
        }
        Node *next = nullptr;
        vint64 nextSpan = 0;
        for (Node *c : lister.children) {
            const vint64 span = spanOf(c);
            if (span > nextSpan) {
                next = c;
                nextSpan = span;
            }
        }
        if (nextSpan * 2 < total)
            return nullptr;
        n = next;
    }
    return nullptr;
}

void AstRangesVisitor::addNodeRanges(Node *rootNode, int parts)
{
    // Each part walks the whole tree but enters only its own statements of
    // the script's main statement list; the first part records what comes
    // before them, the last what comes after. The parts are added in order,
    // so the candidates come as from one walk.
    std::vector<Node *> tops;
    if (!m_neighbours || parts < 2 || !rootNode ||
        !mainStatementList(rootNode, size_t(parts) * 4, &tops)) {
        Node::accept(rootNode, this);
        return;
    }
    // Parts of about equal text.
    const vint64 first = vint64(tops.front()->firstSourceLocation().offset);
    const vint64 last = vint64(tops.back()->firstSourceLocation().offset);
    std::vector<size_t> bounds{0};
    for (int k = 1; k < parts; ++k) {
        const vint64 at = first + (last - first) * k / parts;
        size_t b = bounds.back();
        while (b < tops.size() && vint64(tops[b]->firstSourceLocation().offset) < at)
            ++b;
        bounds.push_back(b);
    }
    bounds.push_back(tops.size());
    std::vector<std::unique_ptr<AstRangesVisitor>> helpers;
    for (int k = 0; k < parts; ++k) {
        AstRangesVisitor *v = this;
        if (k > 0) {
            helpers.push_back(std::make_unique<AstRangesVisitor>());
            v = helpers.back().get();
        }
        v->m_tops = &tops;
        v->m_ownFirst = bounds[size_t(k)];
        v->m_ownEnd = bounds[size_t(k) + 1];
        v->m_recordBefore = k == 0;
        v->m_recordAfter = k == parts - 1;
    }
    // Each part makes its own tables (a few megabytes for a bundle's
    // comments) on its own thread, while this one walks.
    const Neighbours *neighbours = m_neighbours.get();
    runInPieces(size_t(parts), [this, &helpers, rootNode, neighbours](size_t k) {
        if (k == 0) {
            Node::accept(rootNode, this);
            return;
        }
        AstRangesVisitor *h = helpers[k - 1].get();
        h->m_neighbours = std::make_unique<Neighbours>(*neighbours);
        Node::accept(rootNode, h);
    });
    for (const std::unique_ptr<AstRangesVisitor> &h : helpers)
        m_neighbours->addLater(*h->m_neighbours);
    m_tops = nullptr;
}

bool AstRangesVisitor::recordsHere() const
{
    return !m_tops || m_walkedTop || (m_recordBefore && m_nextTop == 0) ||
           (m_recordAfter && m_nextTop == m_tops->size());
}

void AstRangesVisitor::addSourceLocations(Node *n, vint64 start, vint64 end,
                                          CommentAnchor commentAnchor)
{
    if (m_neighbours) {
        // Inside a statement of its own a part records everything.
        if (m_walkedTop || recordsHere())
            m_neighbours->note(n, start, end, commentAnchor);
        return;
    }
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

void AstRangesVisitor::postVisit(Node *n)
{
    if (n == m_walkedTop)
        m_walkedTop = nullptr;
}

bool AstRangesVisitor::preVisit(Node *n)
{
    if (m_tops && m_nextTop < m_tops->size() && n == (*m_tops)[m_nextTop]) {
        const size_t top = m_nextTop++;
        if (top < m_ownFirst || top >= m_ownEnd)
            return false; // another part's
        m_walkedTop = n;
    }
    // kindsToSkip() as a table indexed by kind, asked once per node.
    static const std::array<bool, Node::Kind_TypeArgumentList + 1> skipped = [] {
        std::array<bool, Node::Kind_TypeArgumentList + 1> res{};
        for (int k : kindsToSkip()) {
            if (k >= 0 && size_t(k) < res.size())
                res[size_t(k)] = true;
        }
        return res;
    }();
    const int kind = n->kind;
    const bool skip = kind >= 0 && size_t(kind) < skipped.size() ? skipped[size_t(kind)]
                                                                 : kindsToSkip().contains(kind);
    if (!skip && n != valueStatement && !isMethodParameter(n)) {
        const SourceLocation first = n->firstSourceLocation();
        const SourceLocation last = n->lastSourceLocation();
        addSourceLocations(n, first.begin(), vint64(last.offset) + last.length, CommentAnchor());
    }
    return true;
}

bool AstRangesVisitor::isMethodParameter(const Node *n) const
{
    return n->kind == Node::Kind_PatternElement &&
           std::find(methodParameters.begin(), methodParameters.end(), n) != methodParameters.end();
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
    v->addSourceLocations(el, el->identifierToken());
    v->addSourceLocations(el, el->lparenToken());
    v->addSourceLocations(el, el->rparenToken());
    v->addSourceLocations(el, el->lbraceToken());
    v->addSourceLocations(el, el->rbraceToken());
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
    // The commas of a method of an object are written by the method, not by
    // the script writer: a comment next to one goes to a parameter. So are
    // the parameters themselves: a comment after a default value goes to the
    // value, which the parameter writes.
    if (el == methodFormals) {
        methodParameters.clear();
        for (FormalParameterList *it = el; it; it = it->next)
            methodParameters.push_back(it->element);
        return true;
    }
    for (FormalParameterList *it = el; it; it = it->next)
        addSourceLocations(it, it->commaToken);
    return true;
}

// The comma of a comma expression holds the comments beside it, as the
// script writer writes them around it.
bool AstRangesVisitor::visit(CommaExpression *el)
{
    addSourceLocations(el, el->commaToken);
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
    addSourceLocations(el, el->dotToken());
    addSourceLocations(el, el->identifierToken);
    return VisitAll::visit(el);
}

bool AstRangesVisitor::visit(UiScriptBinding *el)
{
    if (el->statement && el->statement->kind == Node::Kind_ExpressionStatement)
        valueStatement = el->statement;
    return VisitAll::visit(el);
}

bool AstRangesVisitor::visit(UiPublicMember *el)
{
    if (el->statement && el->statement->kind == Node::Kind_ExpressionStatement)
        valueStatement = el->statement;
    return VisitAll::visit(el);
}

bool AstRangesVisitor::visit(UiSourceElement *el)
{
    if (el->sourceElement && el->sourceElement->kind == Node::Kind_FunctionDeclaration)
        methodFormals = static_cast<FunctionDeclaration *>(el->sourceElement)->formals;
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
    const DomItem root = m_item.item();
    const VList<SourceLocation> &comments = engine->comments();
    // Without comments there is nothing to link: the range tables (about
    // three bytes for every character of the code) are not built. Only a missing
    // location tree under an item is reported by building them, so that
    // case still goes the whole way.
    if (comments.isEmpty() && (!root || m_fileLocations))
        return;
    struct Decision
    {
        ElementRef element;
        Comment comment;
    };
    std::vector<Decision> decisions;
    decisions.reserve(size_t(comments.size()));
    // First with the item ranges limited to the comments' surroundings; when
    // that leaves a decision in doubt, again with all of them. Nothing is
    // stored before the decisions stand.
    for (const bool limited : {true, false}) {
        AstRangesVisitor ranges;
        // Without item ranges, no lookup is ever in doubt: the syntax nodes
        // alone answer, and only those next to a comment are kept.
        if (root) {
            // Code has about one syntax node candidate for every ten
            // characters.
            ranges.reserve(code.size() / 8);
        } else {
            ranges.keepOnlyNeighboursOf(comments);
        }
        // Long scripts are walked in parts beside each other. The length
        // is that of the tree's own text: an expression's engine may hold a
        // whole document around it.
        const vint64 treeSize = root ? 0 : spanOf(rootNode);
        const int parts = treeSize >= 256 * 1024 ? 4 : treeSize >= 64 * 1024 ? 2 : 1;
        ranges.addNodeRanges(rootNode, parts);
        if (root) {
            if (limited)
                ranges.limitTo(comments);
            ranges.addItemRanges(root, m_fileLocations);
        }
        ranges.finish();
        decisions.clear();
        vint64 lastPostCommentPostEnd = 0;
        for (const SourceLocation &location : comments) {
            ElementRef element;
            CommentLinker linker(code, element, lastPostCommentPostEnd, ranges, location);
            linker.linkCommentWithElement();
            decisions.push_back(Decision{element, linker.createComment()});
        }
        if (ranges.isUncertain())
            continue;
        for (Decision &d : decisions) {
            if (!d.element) {
                vCWarning(commentsLog) << "Could not assign comment at"
                                       << d.comment.location().offset << "adding before root node";
                if (root && m_fileLocations) {
                    d.element = ElementRef{
                        RegionRef{0, MainRegion},
                        vint64(FileLocations::region(m_fileLocations, MainRegion).length)};
                } else {
                    const SourceLocation first = rootNode->firstSourceLocation();
                    const SourceLocation last = rootNode->lastSourceLocation();
                    d.element = ElementRef{NodeRef{rootNode, CommentAnchor()},
                                           vint64(last.offset) + last.length - first.offset};
                }
                d.comment = Comment(d.comment.rawComment(), d.comment.location(),
                                    d.comment.newlinesBefore(), CommentPlacement::Pre);
            }
            storeComment(d.element, std::move(d.comment), astComments, ranges);
        }
        return;
    }
}

void CommentCollector::storeComment(const ElementRef &element, Comment &&comment,
                                    const std::shared_ptr<AstComments> &astComments,
                                    AstRangesVisitor &ranges)
{
    if (const NodeRef *n = std::get_if<NodeRef>(&element.element)) {
        astComments->commentedElements()[AstCommentKey{n->node, n->anchor}].addComment(
            std::move(comment));
        return;
    }
    const RegionRef &r = std::get<RegionRef>(element.element);
    // An element that keeps no region comments (the list of a binding's
    // value) leaves its comments to the nearest enclosing element that does,
    // under the same region: that one writes the token.
    int index = r.located;
    AstRangesVisitor::LocatedElement l = ranges.located(index);
    RegionComments *regionComments = regionCommentsOf(l.item);
    while (!regionComments && (index = ranges.parentOf(index)) >= 0) {
        l = ranges.located(index);
        regionComments = regionCommentsOf(l.item);
    }
    if (!regionComments)
        return; // nothing on the way keeps region comments
    const Path added = comment.placement() == CommentPlacement::Post
                           ? regionComments->addPostComment(comment, r.region)
                           : regionComments->addPreComment(comment, r.region);
    const FileLocations::Tree commentNode =
        FileLocations::ensure(l.node->share(), Path::fromField(u"comments").withPath(added));
    FileLocations::addRegion(commentNode, MainRegion,
                             CommentInfo(comment.rawComment(), comment.location()).location);
}

} // namespace Dom
} // namespace VZelJS
