/*
 * Turns the DOM of a document, or of one item in it, into semantic highlighting tokens. The
 * constructor does the whole walk: each item reaches visitItem together with its location node,
 * visitCurrent picks a highlight method by the item's kind, and that method reads source regions
 * from the node and passes them to addHighlight. The first token to claim a start offset stays, so
 * the visiting order decides which kind a name gets. The finished tokens are read afterwards,
 * either as a container keyed by offset or as an encoded list of integers. The Lookups object
 * carries the current item, its node and the stack of enclosing nodes between these steps.
 */
#include "zells/features/highlightingvisitor.h"
#include "zells/features/highlightingvisitor_p.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vset.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace ZelHighlighting {

namespace {

SourceLocation regionOf(const FileLocations::Tree &node, FileLocationRegion region)
{
    // A missing node and an unrecorded region both give an empty location, which addHighlight
    // drops. Callers can therefore ask for optional parts, such as an else keyword, without
    // testing for them first.
    if (!node)
        return SourceLocation();
    return node->info().regions.value(region);
}

bool hasRegion(const FileLocations::Tree &node, FileLocationRegion region)
{
    // For the places where the presence of a region decides something by itself, which the empty
    // location from regionOf does not tell clearly.
    return node && node->info().regions.contains(region);
}

// Fields that hold a plain value (a flag, a text, a number or a location)
// in every kind of item: no token comes from a value, and no value holds
// items. ("name" and "typeName" are not among them: a property of an object
// literal and a type's name hold script items.) Rules for every type keep
// the filter's answer for the other fields cheap.
constexpr const char16_t *valueFields[] = {
    // clang-format off
    u"astRelocatableDump", u"localOffset", u"expressionType", u"code", u"preCode", u"postCode",
    u"isSignalHandler", u"bindingType", u"newlinesBefore", u"rawComment", u"referredObjectPath",
    u"operation", u"isReadonly", u"isList", u"isPointer", u"access", u"isConstructor",
    u"methodType", u"bindable", u"isAlias", u"isDefaultMember", u"isFinal", u"isRequired",
    u"notify", u"read", u"write", u"implicit", u"importId", u"uri", u"idStr", u"isComposite",
    u"isCreatable", u"isSingleton", u"attachedTypeName", u"isLatest", u"isValid", u"majorVersion",
    u"minorVersion", u"stringValue",
    // clang-format on
};

// With `leaveValuesOut`, the walk does not build the items of plain values.
FieldFilter highlightingFilter(bool leaveValuesOut)
{
    VMultiMap<VString, VString> remove;
    for (const char16_t *f :
         {u"propertyInfos", u"fileLocationsTree", u"importScope", u"defaultPropertyName", u"get"})
        remove.insert(VString(), VString(f));
    // The walk that looks up each node keeps the plain values; the shortcut walk leaves them out
    // and so builds fewer items.
    if (leaveValuesOut) {
        for (const char16_t *f : valueFields)
            remove.insert(VString(), VString(f));
    }
    FieldFilter filter({}, remove);
    filter.setFiltred();
    return filter;
}

// The name an identifier's element holds (its "identifier" field).
VString identifierName(const DomItem &item)
{
    // Reading the element directly avoids building a child item for the name; the field lookup
    // serves items that are not identifier expressions.
    if (const auto *id = item.as<ScriptElements::IdentifierExpression>())
        return id->name();
    return item.field(u"identifier").value().toString();
}

// An identifier's first recorded location is its main region.
SourceLocation firstScriptLocation(const DomItem &item)
{
    if (const auto *id = item.as<ScriptElements::IdentifierExpression>())
        return id->mainRegion();
    // An item of another kind gives an empty location, so passing it on to addHighlight adds
    // nothing.
    return SourceLocation();
}

} // namespace

// Defined here, where Lookups is a complete type, because the unique_ptr that holds it needs that
// to delete it.
HighlightingVisitor::~HighlightingVisitor() = default;

// The walk runs to its end inside the constructor, so a constructed visitor is ready to be read.
// The walk mode only changes how items and their location nodes are reached; the tokens come from
// the same highlight methods.
HighlightingVisitor::HighlightingVisitor(const DomItem &item,
                                         const std::optional<HighlightsRange> &range, Walk walk,
                                         HighlightingSplit split)
    : m_range(range), m_walk(walk), m_lookups(std::make_unique<Lookups>())
{
    // Built once: their tables are never changed and are read by every walk.
    static const FieldFilter shortcutFilter = highlightingFilter(true);
    static const FieldFilter lookupFilter = highlightingFilter(false);
    // The element walk starts from a whole ZelFile. Any other item falls back to the shortcut
    // walk, and m_walk has to change along with the local variable because visitor() reads the
    // member to choose how it finds nodes.
    if (walk == Walk::Elements) {
        if (item.as<ZelFile>()) {
            walkElements(item, split);
            return;
        }
        walk = m_walk = Walk::Shortcuts;
    }
    const FieldFilter &filter = walk == Walk::Lookups ? lookupFilter : shortcutFilter;
    // Here visitor() looks up each item's node from the item alone and ignores the path. That is
    // why this walk can start from an empty path and needs neither the stack of nodes nor the
    // trail.
    if (walk == Walk::Lookups) {
        item.visitTree(
            Path(), [this](const Path &p, const DomItem &it, bool b) { return visitor(p, it, b); },
            VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor, filter);
        return;
    }
    // The walk enters an item right after visiting it and leaves it after
    // its children: the location nodes follow it on a stack, and the items
    // themselves on a trail that the analysis climbs instead of resolving
    // each item's parents from the top.
    Lookups &lookups = *m_lookups;
    // Lives on the constructor's stack, since the callbacks below hold it by reference for the
    // length of the walk. Each enter() must be matched by one leave().
    AncestorTrail trail(item);
    item.visitTree(
        item.canonicalPath(),
        [this](const Path &p, const DomItem &it, bool b) { return visitor(p, it, b); },
        VisitOption::Default,
        [this, &lookups, &trail](const Path &p, const DomItem &it, bool canonical) {
            // In a range, an item whose location node and all the nodes
            // below it lie outside has nothing below it to highlight: the
            // walk does not enter it (and so does not leave it either).
            if (m_range && canonical && lookups.lastVisited &&
                !lookups.reachesRange(lookups.lastVisited, *m_range)) {
                // Nothing has been pushed for this item, so returning here keeps the stack
                // balanced with the leaving callback. The node is cleared so that it cannot be
                // taken for that of a later item.
                lookups.lastVisited.reset();
                return false;
            }
            // visitor() has just left this item's node in lastVisited; on the stack it becomes the
            // enclosing node for the children. A null node is pushed as well, because the leaving
            // callback pops once for each item entered.
            lookups.enclosing.push_back(std::move(lookups.lastVisited));
            lookups.lastVisited.reset();
            trail.enter(p, it, canonical);
            return true;
        },
        [&lookups, &trail](const Path &, const DomItem &, bool) {
            // Undoes exactly what the entering callback did, so the top of the stack is again the
            // node of the item around this one.
            lookups.enclosing.pop_back();
            trail.leave();
            return true;
        },
        filter);
}

namespace {
// Offsets below this are kept as bits: a document's length in UTF-16 units
// stays far below it.
constexpr vuint64 offsetBitsReach = vuint64(1) << 27;

// Whether the offset is kept as a bit, and then its word and its bit there.
bool offsetBit(int offset, std::size_t *word, vuint64 *bit)
{
    // On refusal the outputs are left untouched and the callers turn to m_farOffsets. Otherwise 64
    // offsets share a word: offset 130 gives word 2 and bit 2. The limit of 2^27 offsets keeps the
    // highest word index at 2097151.
    if (offset < 0 || vuint64(offset) >= offsetBitsReach)
        return false;
    *word = std::size_t(offset) / 64;
    *bit = vuint64(1) << (offset % 64);
    return true;
}
} // namespace

// Tokens are appended in the order of the calls, not by position. Since the first claim of an
// offset wins, a parent visited before its children can settle their kind: highlightCallExpression
// marks a called name as a method, and highlightIdentifier later finds the offset taken.
void HighlightingVisitor::addHighlight(const SourceLocation &loc, ZelHighlightKind kind,
                                       ZelHighlightModifiers modifiers)
{
    // The rule of Utils::addHighlight: no empty token, the first token of an
    // offset stays.
    if (loc.length == 0) {
        vCDebug(semanticTokens) << "Invalid locations: Cannot add highlight to token";
        return;
    }
    // The key is a signed int here, in hasTokenAt and in highlights(), so all three agree on what
    // counts as the same offset.
    const int offset = int(loc.offset);
    std::size_t word = 0;
    vuint64 bit = 0;
    if (offsetBit(offset, &word, &bit)) {
        // Grows to at least twice the size, so tokens arriving in ascending order do not cause a
        // resize for each new word. With 4 words, word 4 leads to 8 words and word 20 to 21. The
        // added words are zero, meaning not taken.
        if (word >= m_takenOffsets.size())
            m_takenOffsets.resize(std::max(word + 1, m_takenOffsets.size() * 2), 0);
        if (m_takenOffsets[word] & bit)
            return;
        m_takenOffsets[word] |= bit;
    } else if (!m_farOffsets.insert(offset).second) {
        // The insertion is itself the claim for an offset outside the bit table; it reports false
        // when the offset was already held, and the earlier token stays.
        return;
    }
    m_tokens.emplace_back(loc, kind, modifiers);
    // A container already built by highlights() lacks the new token, so it is dropped and rebuilt
    // on the next request.
    m_highlights.reset();
}

// Lets a caller skip costly analysis for a token that addHighlight would refuse anyway. It must
// split offsets between the table and the set just as addHighlight does, which is why both go
// through offsetBit.
bool HighlightingVisitor::hasTokenAt(int offset) const
{
    std::size_t word = 0;
    vuint64 bit = 0;
    // A word past the end of the table was never reached by a token, so its offsets are free.
    if (offsetBit(offset, &word, &bit))
        return word < m_takenOffsets.size() && (m_takenOffsets[word] & bit) != 0;
    return m_farOffsets.count(offset) != 0;
}

// The container is built on the first request and kept. The reference points into the visitor: it
// lasts until the next addHighlight resets the container or the visitor is destroyed.
const HighlightsContainer &HighlightingVisitor::highlights() const
{
    if (!m_highlights) {
        m_highlights.emplace();
        for (const HighlightToken &token : m_tokens)
            m_highlights->insert(int(token.loc.offset), token);
    }
    return *m_highlights;
}

VList<int> HighlightingVisitor::encodedTokens(HighlightingMode mode) const
{
    // By start offset, as the container keys them (offsets are unique):
    // each token's offset, in signed order, above its index, sorted a byte
    // of the offset at a time (the tokens come mostly in order, which costs
    // a comparison sort about as much as any order).
    const std::size_t n = m_tokens.size();
    std::vector<vuint64> keys(n);
    // The offset goes in the upper 32 bits and the index in the lower 32. Flipping the sign bit
    // makes unsigned order equal signed order: -1 becomes 0x7fffffff and 0 becomes 0x80000000. A
    // token at offset 300 with index 5 gets the key 0x8000012c00000005.
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = (vuint64(vuint32(int(m_tokens[i].loc.offset)) ^ 0x80000000u) << 32) | i;
    std::vector<vuint64> sorted(n);
    // Four passes go from the lowest byte of the offset to the highest. Each pass keeps the order
    // of keys with equal bytes, so the work of earlier passes survives. The index bytes need no
    // pass, as offsets are unique.
    for (int shift = 32; shift < 64; shift += 8) {
        // The count for byte b is kept at b + 1, hence 257 entries. For the bytes 2, 0, 2 the
        // counts are starts[1] = 1 and starts[3] = 2. With no tokens the first entry already
        // equals n, so every pass is skipped.
        std::size_t starts[257] = {};
        for (const vuint64 key : keys)
            ++starts[((key >> shift) & 0xff) + 1];
        // A byte that every key shares leaves the order as it is.
        if (std::find(std::begin(starts), std::end(starts), n) != std::end(starts))
            continue;
        // Running sums turn the counts into first positions. In the example of bytes 2, 0, 2, byte
        // 0 starts at position 0 and byte 2 at position 1.
        for (int b = 1; b <= 256; ++b)
            starts[b] += starts[b - 1];
        // Reading the keys in their present order and advancing the start after each one is what
        // keeps equal bytes in order.
        for (const vuint64 key : keys)
            sorted[starts[(key >> shift) & 0xff]++] = key;
        // After each pass keys holds the current order again and the other vector is scratch
        // space, so a skipped pass needs no copying.
        keys.swap(sorted);
    }
    // The lower half of each key leads back to its token, so whole tokens are copied once at the
    // end instead of being moved in every pass.
    std::vector<HighlightToken> inOrder;
    inOrder.reserve(n);
    for (const vuint64 key : keys)
        inOrder.push_back(m_tokens[std::size_t(key & 0xffffffffu)]);
    return Utils::encodeSemanticTokens(inOrder.data(), vsizetype(inOrder.size()), mode);
}

// Called for an item before the walk enters it. Returning true lets the walk go on to the children
// even when the item itself gave no token.
bool HighlightingVisitor::visitor(Path path, const DomItem &item, bool canonical)
{
    if (m_walk == Walk::Lookups) {
        visitItem(item, m_lookups->ownerTreeOf(item));
        return true;
    }
    FileLocations::Tree node = m_lookups->nodeInWalk(path, item, canonical);
    visitItem(item, node);
    // Handed over for the entering callback, which runs next and pushes the node on the stack or,
    // outside the range, drops it.
    m_lookups->lastVisited = std::move(node);
    return true;
}

// What asks for the item's node gets this one; a nested item (a template's
// substitution) brings its own and gives it back.
struct HighlightingVisitor::CurrentItem
{
    // In the initialiser list the member named item saves the outer visit's item; in the body the
    // same name means the parameter, the item now being visited. Moving the node out leaves
    // currentNode for visitItem to fill, so this object must be made before the new node is set.
    CurrentItem(Lookups &l, const DomItem &item)
        : lookups(l), item(l.current), node(std::move(l.currentNode)), find(l.findCurrent),
          from(l.findCurrentFrom)
    {
        l.current = &item;
    }
    // Runs on every way out of visitCurrent, including its early return for an item outside the
    // range, so the outer item can go on using its own node.
    ~CurrentItem()
    {
        lookups.current = item;
        lookups.currentNode = std::move(node);
        lookups.findCurrent = find;
        lookups.findCurrentFrom = from;
    }
    Lookups &lookups;
    // Not owned: it points at the item of the visit further out, which is still running when the
    // pointer is given back.
    const DomItem *item;
    FileLocations::Tree node;
    NodeFinder find;
    const void *from;
};

// For a caller that already has the node. The finder is cleared so that one left from an outer
// visit is not used for this item.
void HighlightingVisitor::visitItem(const DomItem &item, const FileLocations::Tree &node)
{
    const CurrentItem current(*m_lookups, item);
    m_lookups->currentNode = node;
    m_lookups->findCurrent = nullptr;
    visitCurrent(item);
}

// Records how to find the node instead of the node itself, so the search can wait until something
// asks for it. Whatever `from` points at has to stay valid until visitCurrent returns.
void HighlightingVisitor::visitItem(const DomItem &item, NodeFinder find, const void *from)
{
    const CurrentItem current(*m_lookups, item);
    m_lookups->currentNode.reset();
    m_lookups->findCurrent = find;
    m_lookups->findCurrentFrom = from;
    visitCurrent(item);
}

void HighlightingVisitor::visitCurrent(const DomItem &item)
{
    // In a range, an item without a node or with a main region that misses the range gives no
    // tokens. This says nothing about its children, which the walk judges separately. An item that
    // does touch the range gives all its tokens, even those that lie outside it.
    if (m_range) {
        const FileLocations::Tree &node = m_lookups->nodeOfCurrent();
        if (!node || !Lookups::touches(node->info().regions.value(MainRegion), *m_range))
            return;
    }
    switch (item.internalKind()) {
    case DomType::EnumItem:
        highlightEnumItem(item);
        break;
    case DomType::EnumDecl:
        highlightEnumDecl(item);
        break;
    case DomType::ZelComponent:
        highlightComponent(item);
        break;
    case DomType::Import:
        highlightImport(item);
        break;
    case DomType::Pragma:
        highlightPragma(item);
        break;
    case DomType::ZelObject:
        highlightZelObject(item);
        break;
    case DomType::PropertyDefinition:
        highlightPropertyDefinition(item);
        break;
    case DomType::Binding:
        highlightBinding(item);
        break;
    case DomType::MethodInfo:
        highlightMethod(item);
        break;
    case DomType::Comment:
        highlightComment(item);
        break;
    case DomType::ScriptIdentifierExpression:
        highlightIdentifier(item);
        break;
    case DomType::ScriptLiteral:
        highlightScriptLiteral(item);
        break;
    case DomType::ScriptCallExpression:
        highlightCallExpression(item);
        break;
    default:
        // Further kinds matter only inside a script expression; other items without a case of
        // their own get no token.
        if (item.ownerAs<ScriptExpression>())
            highlightScriptExpressions(item);
        break;
    }
}

void HighlightingVisitor::highlightEnumItem(const DomItem &item)
{
    const FileLocations::Tree node = m_lookups->treeOf(item);
    addHighlight(regionOf(node, IdentifierRegion), EnumMemberToken);
    // Without a recorded value the call is skipped, since it would only write the debug note for
    // an empty location.
    if (hasRegion(node, EnumValueRegion))
        addHighlight(regionOf(node, EnumValueRegion), NumberToken);
}

void HighlightingVisitor::highlightEnumDecl(const DomItem &item)
{
    const FileLocations::Tree node = m_lookups->treeOf(item);
    addHighlight(regionOf(node, EnumKeywordRegion), KeywordToken);
    addHighlight(regionOf(node, IdentifierRegion), EnumNameToken);
}

void HighlightingVisitor::highlightComponent(const DomItem &item)
{
    const FileLocations::Tree node = m_lookups->treeOf(item);
    // A component with no recorded keyword gets no tokens at all, so its identifier region is not
    // coloured as a type either.
    if (!hasRegion(node, ComponentKeywordRegion))
        return;
    addHighlight(regionOf(node, ComponentKeywordRegion), KeywordToken);
    addHighlight(regionOf(node, IdentifierRegion), TypeToken);
}

void HighlightingVisitor::highlightImport(const DomItem &item)
{
    const Import *import = item.as<Import>();
    if (!import)
        return;
    const FileLocations::Tree node = m_lookups->treeOf(item);
    addHighlight(regionOf(node, ImportTokenRegion), KeywordToken);
    // The kind follows from how the import is named: a module's URI has its own kind, anything
    // else is coloured like a string.
    addHighlight(regionOf(node, ImportUriRegion),
                 import->uri.isModule() ? ImportUriToken : StringToken);
    if (hasRegion(node, VersionRegion))
        addHighlight(regionOf(node, VersionRegion), NumberToken);
    // The qualifier's name is highlighted only together with the keyword before it; for `import M
    // as Q`, `as` becomes a keyword and `Q` an import qualifier.
    if (hasRegion(node, AsTokenRegion)) {
        addHighlight(regionOf(node, AsTokenRegion), KeywordToken);
        addHighlight(regionOf(node, IdNameRegion), ImportQualifierToken);
    }
}

void HighlightingVisitor::highlightPragma(const DomItem &item)
{
    const FileLocations::Tree node = m_lookups->treeOf(item);
    addHighlight(regionOf(node, PragmaKeywordRegion), KeywordToken);
    addHighlight(regionOf(node, IdentifierRegion), PragmaNameToken);
    const DomItem values = item.field(u"values");
    for (vint64 i = 0; i < values.indexes(); ++i)
        addHighlight(regionOf(m_lookups->treeOf(values.index(i)), PragmaValuesRegion),
                     PragmaValueToken);
}

void HighlightingVisitor::highlightZelObject(const DomItem &item)
{
    const ZelObject *object = item.as<ZelObject>();
    if (!object)
        return;
    const FileLocations::Tree node = m_lookups->treeOf(item);
    // An object without an id has neither region, and skipping both calls avoids two debug notes
    // for each such object.
    if (!object->idStr().isEmpty()) {
        addHighlight(regionOf(node, IdTokenRegion), PropertyToken);
        addHighlight(regionOf(node, IdNameRegion), LocalIdToken);
    }
    // A dotted name such as `A.B` gets no token here, because a single type token would cover the
    // qualifier as well.
    if (!object->name().contains(VChar(u'.')))
        addHighlight(regionOf(node, IdentifierRegion), TypeToken);
}

void HighlightingVisitor::highlightPropertyDefinition(const DomItem &item)
{
    const PropertyDefinition *property = item.as<PropertyDefinition>();
    if (!property)
        return;
    const FileLocations::Tree node = m_lookups->treeOf(item);
    // Each keyword found gives its own token and also adds a modifier for the property's name,
    // which is added last. For `default property int x`, the name x gets Declared and
    // DefaultMember, while `default` and `property` are plain keywords.
    ZelHighlightModifiers modifiers = ZelHighlightModifier::Declared;
    if (property->isDefaultMember) {
        addHighlight(regionOf(node, DefaultKeywordRegion), KeywordToken);
        modifiers |= ZelHighlightModifier::DefaultMember;
    }
    if (property->isFinal) {
        addHighlight(regionOf(node, FinalKeywordRegion), KeywordToken);
        modifiers |= ZelHighlightModifier::Final;
    }
    if (property->isRequired) {
        addHighlight(regionOf(node, RequiredKeywordRegion), KeywordToken);
        modifiers |= ZelHighlightModifier::Required;
    }
    if (property->isReadonly) {
        addHighlight(regionOf(node, ReadonlyKeywordRegion), KeywordToken);
        modifiers |= ZelHighlightModifier::ReadOnly;
    }
    addHighlight(regionOf(node, PropertyKeywordRegion), KeywordToken);
    // `alias` stands where a type would, but it belongs to the language, so it is coloured as a
    // keyword.
    addHighlight(regionOf(node, TypeIdentifierRegion),
                 property->typeName == VStringView(u"alias") ? KeywordToken : TypeToken);
    addHighlight(regionOf(node, TypeModifierRegion), TypeModifierToken);
    addHighlight(regionOf(node, IdentifierRegion), PropertyToken, modifiers);
}

void HighlightingVisitor::highlightBinding(const DomItem &item)
{
    const Binding *binding = item.as<Binding>();
    if (!binding)
        return;
    const FileLocations::Tree node = m_lookups->treeOf(item);
    // Tested here rather than left to regionOf, so the debug output names the kind of item once
    // instead of noting each empty location.
    if (!node) {
        vCDebug(semanticTokens) << "Can't find the locations for"
                                << domTypeToString(item.internalKind());
        return;
    }
    // A dotted name such as `a.b` is not one property, so no single token is laid over it; the
    // `on` keyword is passed over with it.
    if (binding->name().contains(VChar(u'.')))
        return;
    if (binding->bindingType() == BindingType::OnBinding)
        addHighlight(regionOf(node, OnTokenRegion), KeywordToken);
    addHighlight(regionOf(node, IdentifierRegion), PropertyToken);
}

void HighlightingVisitor::highlightMethod(const DomItem &item)
{
    const MethodInfo *method = item.as<MethodInfo>();
    if (!method)
        return;
    const FileLocations::Tree node = m_lookups->treeOf(item);
    // Functions and signals both have their names coloured as methods. Only a function is asked
    // for a type region, which holds nothing when no type is recorded.
    if (method->methodType == MethodInfo::Method) {
        addHighlight(regionOf(node, FunctionKeywordRegion), KeywordToken);
        addHighlight(regionOf(node, IdentifierRegion), MethodToken);
        addHighlight(regionOf(node, TypeIdentifierRegion), TypeToken);
    } else {
        addHighlight(regionOf(node, SignalKeywordRegion), KeywordToken);
        addHighlight(regionOf(node, IdentifierRegion), MethodToken);
    }
    // Takes a parameter's own node. With a null node both locations are empty and no token is
    // added.
    const auto parameter = [this](const FileLocations::Tree &p) {
        addHighlight(regionOf(p, IdentifierRegion), ParameterToken);
        addHighlight(regionOf(p, TypeIdentifierRegion), TypeToken);
    };
    if (method->parameters.isEmpty())
        return;
    // The parameters' nodes lie below the method's, along their paths from
    // it.
    if (node) {
        // Made once: the steps are the same for every method.
        static const Path parametersStep = Path::fromField(u"parameters");
        // Ready-made steps cover the indexes 0 to 15; the parameter at index 16 is the first for
        // which a path is built on the spot.
        static const std::vector<Path> indexSteps = [] {
            std::vector<Path> steps;
            for (vsizetype i = 0; i < 16; ++i)
                steps.push_back(Path::fromIndex(i));
            return steps;
        }();
        const FileLocations::Tree list = FileLocations::find(node, parametersStep);
        for (vsizetype i = 0; i < method->parameters.size(); ++i) {
            // Without a node for the list, each parameter is still passed on as null, which adds
            // no token but leaves the debug notes for its empty locations.
            if (!list) {
                parameter(list);
                continue;
            }
            parameter(i < vsizetype(indexSteps.size())
                          ? FileLocations::find(list, indexSteps[std::size_t(i)])
                          : FileLocations::find(list, Path::fromIndex(i)));
        }
        return;
    }
    // The method has no node to search below, so the parameters are built as items and each one's
    // node is looked up by itself.
    const DomItem parameters = item.field(u"parameters");
    for (vint64 i = 0; i < parameters.indexes(); ++i)
        parameter(m_lookups->treeOf(parameters.index(i)));
}

void HighlightingVisitor::highlightComment(const DomItem &item)
{
    if (const Comment *comment = item.as<Comment>())
        highlightComment(*comment);
}

void HighlightingVisitor::highlightComment(const Comment &comment)
{
    // The raw text is paired with its place in the document, so that a comment over several lines
    // can be split into pieces that each have their own location.
    const CommentInfo info(comment.rawComment(), comment.location());
    for (const SourceLocation &piece :
         Utils::sourceLocationsFromMultiLineToken(info.body(), info.location))
        addHighlight(piece, CommentToken);
}

void HighlightingVisitor::highlightCallExpression(const DomItem &item)
{
    // Only the called name is marked: `f` in `f()`, and the right side `b` in `a.b()`. This item
    // is visited before its callee, so the name is taken by the time highlightIdentifier reaches
    // it, while `a` is still left for analysis. Other forms of callee give no token here.
    const DomItem callee = item.field(u"callee");
    if (callee.internalKind() == DomType::ScriptIdentifierExpression) {
        addHighlight(firstScriptLocation(callee), MethodToken);
    } else if (callee.internalKind() == DomType::ScriptBinaryExpression) {
        const DomItem right = callee.field(u"right");
        if (right.internalKind() == DomType::ScriptIdentifierExpression)
            addHighlight(firstScriptLocation(right), MethodToken);
    }
}

void HighlightingVisitor::highlightScriptLiteral(const DomItem &item)
{
    const ScriptElements::Literal *literal = item.as<ScriptElements::Literal>();
    if (!literal)
        return;
    const SourceLocation main = literal->mainRegion();
    const ScriptElements::Literal::VariantT &value = literal->literalValue();
    // The string's value serves only to choose this branch. The pieces are cut from the document's
    // text, where their lengths match what is written.
    if (std::holds_alternative<VString>(value)) {
        highlightStringLines(item, main);
    } else if (std::holds_alternative<double>(value)) {
        addHighlight(main, NumberToken);
    } else if (std::holds_alternative<bool>(value) ||
               std::holds_alternative<std::nullptr_t>(value)) {
        addHighlight(main, KeywordToken);
    } else {
        vCWarning(semanticTokens) << "Invalid literal variant";
    }
}

// Returns false, without adding a token, when the item is in no ZelFile and there is no text to
// cut from. The template string part uses this answer to fall back on its own value.
bool HighlightingVisitor::highlightStringLines(const DomItem &item, const SourceLocation &main)
{
    const DomItem file = m_lookups->containingFile(item);
    const ZelFile *zelFile = file.as<ZelFile>();
    if (!zelFile)
        return false;
    // Holds the string for the rest of the method, because the view taken below points into it.
    const VString code = zelFile->code();
    // Both numbers are clamped to the text. With 100 characters of code, an offset of 95 and a
    // length of 10 give a length of 5; an offset past the end gives an empty view.
    const vsizetype offset = std::min<vsizetype>(main.offset, code.size());
    const vsizetype length = std::min<vsizetype>(main.length, code.size() - offset);
    const VStringView text = VStringView(code).mid(offset, length);
    // A string on one line is one piece: the whole text where it stands.
    if (!text.isEmpty() && text.indexOf(VChar(u'\n')) < 0 && text.indexOf(VChar(u'\r')) < 0) {
        // Copying the main location keeps its start; only the length is replaced, as the clamping
        // may have shortened it. This common case avoids building a list of pieces.
        SourceLocation piece = main;
        piece.length = vuint32(length);
        addHighlight(piece, StringToken);
        return true;
    }
    for (const SourceLocation &piece : Utils::sourceLocationsFromMultiLineToken(text, main))
        addHighlight(piece, StringToken);
    return true;
}

void HighlightingVisitor::highlightIdentifier(const DomItem &item)
{
    const SourceLocation loc = firstScriptLocation(item);
    // The name may already be marked, for instance as the callee of a call. addHighlight would
    // refuse a second token anyway, but stopping here saves resolving the type.
    if (hasTokenAt(int(loc.offset)))
        return;
    if (VZelLSUtils::isFieldMemberAccess(item))
        highlightFieldMemberAccess(item, loc);
    else
        highlightBySemanticAnalysis(item, loc);
}

namespace {

// Whether the identifier is the name of a catch clause's parameter (the
// parameter itself, or the name of the pattern that stands there; not a name
// inside a destructuring): a variable of the clause's block, declared
// before the block begins.
bool isCatchParameter(const DomItem &identifier)
{
    // The first step up covers an identifier that is itself the parameter, the second one that
    // names the pattern standing there. A name deeper inside a destructuring does not reach the
    // statement in two steps and gives false.
    DomItem child = identifier;
    for (int level = 0; level < 2; ++level) {
        const DomItem parent = child.directParent();
        // Reaching the statement is not enough, since its blocks are children too. The child
        // climbed from must be the one in the parameter's place, which the paths from their owner
        // tell.
        if (parent.internalKind() == DomType::ScriptTryCatchStatement)
            return parent.field(u"catchParameter").pathFromOwner() == child.pathFromOwner();
        child = parent;
    }
    return false;
}

} // namespace

void HighlightingVisitor::highlightBySemanticAnalysis(const DomItem &item, SourceLocation loc)
{
    if (isCatchParameter(item)) {
        addHighlight(loc, ScriptVariableToken);
        return;
    }
    const std::optional<VZelLSUtils::ExpressionType> resolved =
        VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOwnerType);
    // A name that cannot be resolved still gets a token, with a kind that says so.
    if (!resolved) {
        addHighlight(loc, UnknownToken);
        return;
    }
    const VZelJSScope::ConstPtr &scope = resolved->semanticScope;
    switch (resolved->type) {
    case VZelLSUtils::JavaScriptIdentifier: {
        // The parameter of a function bound to a handler resolves to the
        // signal's owner; the name is still the function's own.
        const auto declared = [&]() -> std::optional<VZelJSScope::JavaScriptIdentifier> {
            if (!resolved->name)
                return std::nullopt;
            if (scope) {
                if (auto js = scope->jsIdentifier(*resolved->name))
                    return js;
            }
            // Second choice, when the resolved scope does not know the name: the scope closest to
            // the identifier itself.
            const VDeferredSharedPointer<const VZelJSScope> nearest = item.nearestSemanticScope();
            return nearest ? nearest->jsIdentifier(*resolved->name) : std::nullopt;
        };
        if (resolved->name) {
            if (const auto js = declared()) {
                ZelHighlightModifiers modifiers = ZelHighlightModifier::None;
                if (js->isConst)
                    modifiers |= ZelHighlightModifier::ReadOnly;
                // A parameter and a local variable differ in kind, while const only adds a
                // modifier: x from `const x = 1` is a script variable marked read-only.
                addHighlight(loc,
                             js->kind == VZelJSScope::JavaScriptIdentifier::Parameter
                                 ? ParameterToken
                                 : ScriptVariableToken,
                             modifiers);
                return;
            }
        }
        // Neither scope declares the name, so it is tried as one of JavaScript's globals. If that
        // gives no kind either, the identifier stays without a token.
        if (resolved->name) {
            if (const auto kind = resolveJsGlobalObjectKind(item, *resolved->name))
                addHighlight(loc, *kind);
        }
        return;
    }
    case VZelLSUtils::PropertyIdentifier: {
        if (!scope)
            return;
        ZelHighlightKind kind = ExternalObjectPropertyToken;
        // The scopes read in place, while their items live.
        const DomItem object = objectOf(item);
        const DomItem rootObject = rootObjectOf(item);
        // These handles point into the two items above, so the items must stay in named variables
        // until the comparisons are done.
        const auto *objectScope = object.semanticScopeHandle();
        const auto *rootScope = rootObject.semanticScopeHandle();
        // Scopes are compared by identity. When the enclosing object is also the root object both
        // tests would hold, and the scope object wins because it is tested first. A property of
        // neither keeps the external kind.
        if (objectScope && *objectScope && objectScope->get() == scope.get())
            kind = ScopeObjectPropertyToken;
        else if (rootScope && *rootScope && rootScope->get() == scope.get())
            kind = RootObjectPropertyToken;
        ZelHighlightModifiers modifiers = ZelHighlightModifier::None;
        // Writability is asked of the scope that owns the property. Without a name there is
        // nothing to ask, and no modifier is set.
        if (resolved->name && !scope->property(*resolved->name).isWritable())
            modifiers |= ZelHighlightModifier::ReadOnly;
        addHighlight(loc, kind, modifiers);
        return;
    }
    case VZelLSUtils::PropertyChangedSignalIdentifier:
    case VZelLSUtils::SignalIdentifier:
        addHighlight(loc, SignalToken);
        return;
    case VZelLSUtils::PropertyChangedHandlerIdentifier:
    case VZelLSUtils::SignalHandlerIdentifier:
        addHighlight(loc, SignalHandlerToken);
        return;
    case VZelLSUtils::MethodIdentifier:
        addHighlight(loc, MethodToken);
        return;
    // Local or external depends on whether this document's resolver, asked from the object around
    // the identifier, gives the resolved scope the same id as the name written here.
    case VZelLSUtils::ObjectIdIdentifier: {
        const DomItem file = item.fileObject(GoTo::Strict);
        const ZelFile *zelFile = file.as<ZelFile>();
        const std::shared_ptr<VZelJSTypeResolver> resolver =
            zelFile ? zelFile->typeResolver() : nullptr;
        if (!resolver) {
            addHighlight(loc, UnknownToken);
            return;
        }
        if (!resolved->name) {
            addHighlight(loc, ExternalIdToken);
            return;
        }
        // The referrer's scope is held weakly and turned into a strong reference for the call.
        const auto referrer = objectOf(item).semanticScope();
        const VString id = resolver->idForScope(scope, referrer.toStrongRef());
        addHighlight(loc, id == *resolved->name ? LocalIdToken : ExternalIdToken);
        return;
    }
    case VZelLSUtils::EnumerationIdentifier:
        addHighlight(loc, EnumNameToken);
        return;
    case VZelLSUtils::EnumerationValueIdentifier:
        addHighlight(loc, EnumMemberToken);
        return;
    case VZelLSUtils::GroupedPropertyIdentifier:
        addHighlight(loc, PropertyToken);
        return;
    case VZelLSUtils::ModuleQualifierIdentifier:
        addHighlight(loc, ImportQualifierToken);
        return;
    case VZelLSUtils::SingletonIdentifier:
    case VZelLSUtils::AttachedTypeIdentifier:
    case VZelLSUtils::ComponentIdentifier:
        addHighlight(loc, TypeToken);
        return;
    // A resolved type without a case is logged with its number and gives no token, unlike an
    // unresolved name.
    default:
        vCWarning(semanticTokens) << VString(
                                         u"Semantic token for %1 has not been implemented yet"_s)
                                         .arg(int(resolved->type));
        return;
    }
}

DomItem HighlightingVisitor::objectOf(const DomItem &item) const
{
    // Compares addresses, not contents: the prepared object is used only for the very item it was
    // prepared for. The callers therefore pass the item on by reference; a copy would still be
    // answered, but by the full search.
    if (&item == m_lookups->nameItem && m_lookups->nameObject)
        return *m_lookups->nameObject;
    return VZelLSUtils::zelObjectOf(item);
}

DomItem HighlightingVisitor::rootObjectOf(const DomItem &item) const
{
    // Follows the same rule as objectOf, with the root object prepared separately, so one may be
    // ready while the other is searched for.
    if (&item == m_lookups->nameItem && m_lookups->nameRootObject)
        return *m_lookups->nameRootObject;
    return VZelLSUtils::rootZelObjectOf(item);
}

void HighlightingVisitor::highlightFieldMemberAccess(const DomItem &item, SourceLocation loc)
{
    const VString name = identifierName(item);
    // A capital letter after the dot suggests a type or an enum value, as in `A.B`, which needs
    // the full analysis. The test for an empty name must come first, since at(0) needs a
    // character.
    if (!name.isEmpty() && name.at(0).isUpper()) {
        highlightBySemanticAnalysis(item, loc);
        return;
    }
    const std::optional<VZelLSUtils::ExpressionType> resolved =
        VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOwnerType);
    // Unlike the full analysis, this gives an unresolved member the plain field kind instead of
    // the unknown one.
    if (resolved && (resolved->type == VZelLSUtils::MethodIdentifier ||
                     resolved->type == VZelLSUtils::FunctionExpressionIdentifier))
        addHighlight(loc, MethodToken);
    else
        addHighlight(loc, MemberFieldToken);
}

namespace {
// Whether highlightScriptExpressions gives tokens for a kind (the kinds of
// its switch): the others only note themselves in the debug output.
bool scriptKindWithTokens(DomType kind)
{
    // Must list the same kinds as the switch in highlightScriptExpressions. A kind added only
    // there would return early and get its tokens only while debug output is enabled.
    switch (kind) {
    case DomType::ScriptForStatement:
    case DomType::ScriptIfStatement:
    case DomType::ScriptPostExpression:
    case DomType::ScriptUnaryExpression:
    case DomType::ScriptVariableDeclaration:
    case DomType::ScriptReturnStatement:
    case DomType::ScriptType:
    case DomType::ScriptSwitchStatement:
    case DomType::ScriptCaseClause:
    case DomType::ScriptDefaultClause:
    case DomType::ScriptWhileStatement:
    case DomType::ScriptDoWhileStatement:
    case DomType::ScriptForEachStatement:
    case DomType::ScriptTemplateExpressionPart:
    case DomType::ScriptTemplateLiteral:
    case DomType::ScriptTemplateStringPart:
    case DomType::ScriptTryCatchStatement:
    case DomType::ScriptThrowStatement:
    case DomType::ScriptLabelledStatement:
    case DomType::ScriptBreakStatement:
    case DomType::ScriptContinueStatement:
    case DomType::ScriptConditionalExpression:
    case DomType::ScriptFunctionExpression:
    case DomType::ScriptYieldExpression:
    case DomType::ScriptNewExpression:
    case DomType::ScriptNewMemberExpression:
    case DomType::ScriptThisExpression:
    case DomType::ScriptSuperLiteral:
    case DomType::ScriptLiteral:
        return true;
    default:
        return false;
    }
}
} // namespace

void HighlightingVisitor::highlightScriptExpressions(const DomItem &item)
{
    // The others need no location node unless the note is written.
    if (!scriptKindWithTokens(item.internalKind()) &&
        !VyrPrivate::loggingCategory(semanticTokens).isEnabled(VtDebugMsg))
        return;
    // Held in a local variable, which the two helpers below refer to, so a nested visit made from
    // the switch does not change the node they read.
    const FileLocations::Tree node = m_lookups->treeOf(item);
    if (!node)
        return;
    // Regions that are not recorded give empty locations and drop out, so a case can name each
    // keyword its statement may have. The order in the list does not matter for the encoded
    // result, which is sorted by offset.
    const auto keywords = [&](std::initializer_list<FileLocationRegion> regions) {
        for (FileLocationRegion r : regions)
            addHighlight(regionOf(node, r), KeywordToken);
    };
    const auto operators = [&](std::initializer_list<FileLocationRegion> regions) {
        for (FileLocationRegion r : regions)
            addHighlight(regionOf(node, r), OperatorToken);
    };
    switch (item.internalKind()) {
    case DomType::ScriptForStatement:
        // The region named for a type is coloured as a keyword here, as it is in for-each
        // statements and variable declarations; under ScriptType the same region is a type.
        keywords({ForKeywordRegion, TypeIdentifierRegion});
        return;
    case DomType::ScriptIfStatement:
        keywords({IfKeywordRegion, ElseKeywordRegion});
        return;
    case DomType::ScriptPostExpression:
    case DomType::ScriptUnaryExpression:
        operators({OperatorTokenRegion});
        return;
    case DomType::ScriptVariableDeclaration:
        keywords({TypeIdentifierRegion});
        return;
    case DomType::ScriptReturnStatement:
        keywords({ReturnKeywordRegion});
        return;
    case DomType::ScriptType:
        addHighlight(regionOf(node, IdentifierRegion), TypeToken);
        addHighlight(regionOf(node, TypeIdentifierRegion), TypeToken);
        return;
    case DomType::ScriptSwitchStatement:
        keywords({SwitchKeywordRegion});
        return;
    case DomType::ScriptCaseClause:
        keywords({CaseKeywordRegion});
        return;
    case DomType::ScriptDefaultClause:
        keywords({DefaultKeywordRegion});
        return;
    case DomType::ScriptWhileStatement:
        keywords({WhileKeywordRegion});
        return;
    case DomType::ScriptDoWhileStatement:
        keywords({DoKeywordRegion, WhileKeywordRegion});
        return;
    case DomType::ScriptForEachStatement:
        keywords({TypeIdentifierRegion, ForKeywordRegion, InOfTokenRegion});
        return;
    case DomType::ScriptTemplateExpressionPart:
        // The expression is visited between its two delimiters, in the middle of this item's own
        // visit. CurrentItem gives this item back afterwards, and if the walk reaches the
        // expression again, the offsets already taken keep its tokens from being doubled.
        operators({DollarLeftBraceTokenRegion});
        if (const DomItem expression = item.field(u"expression"))
            visitItem(expression, m_lookups->ownerTreeOf(expression));
        operators({RightBraceRegion});
        return;
    case DomType::ScriptTemplateLiteral:
        // Only the two backticks belong to the literal itself; the text and the expressions
        // between them are items with tokens of their own.
        addHighlight(regionOf(node, LeftBacktickTokenRegion), StringToken);
        addHighlight(regionOf(node, RightBacktickTokenRegion), StringToken);
        return;
    case DomType::ScriptTemplateStringPart: {
        // Split where it stands in a document: its value reads each line end
        // as a line feed, which a carriage return and line feed pair is not.
        const SourceLocation main = regionOf(node, MainRegion);
        if (highlightStringLines(item, main))
            return;
        // Reached only when no document text is at hand; the pieces are then measured on the value
        // instead.
        const VString value = item.field(u"value").value().toString();
        for (const SourceLocation &piece : Utils::sourceLocationsFromMultiLineToken(value, main))
            addHighlight(piece, StringToken);
        return;
    }
    case DomType::ScriptTryCatchStatement:
        keywords({TryKeywordRegion, CatchKeywordRegion, FinallyKeywordRegion});
        return;
    case DomType::ScriptThrowStatement:
        keywords({ThrowKeywordRegion});
        return;
    case DomType::ScriptLabelledStatement:
        addHighlight(regionOf(node, IdentifierRegion), LabelToken);
        return;
    case DomType::ScriptBreakStatement:
        keywords({BreakKeywordRegion});
        return;
    case DomType::ScriptContinueStatement:
        keywords({ContinueKeywordRegion});
        return;
    case DomType::ScriptConditionalExpression:
        operators({QuestionMarkTokenRegion, ColonTokenRegion});
        return;
    case DomType::ScriptFunctionExpression:
        keywords({FunctionKeywordRegion});
        // A function without a name has no identifier region, so this adds nothing for it.
        addHighlight(regionOf(node, IdentifierRegion), MethodToken);
        return;
    case DomType::ScriptYieldExpression:
        keywords({YieldKeywordRegion});
        return;
    case DomType::ScriptNewExpression:
    case DomType::ScriptNewMemberExpression:
        keywords({NewKeywordRegion});
        return;
    case DomType::ScriptThisExpression:
        keywords({ThisKeywordRegion});
        return;
    case DomType::ScriptSuperLiteral:
        keywords({SuperKeywordRegion});
        return;
    case DomType::ScriptLiteral:
        highlightScriptLiteral(item);
        return;
    default:
        vCDebug(semanticTokens) << "Script Expressions with kind"
                                << domTypeToString(item.internalKind()) << "not implemented";
        return;
    }
}

// The tests run from the most certain to the least. `Math` is known by name; `Date` in `new
// Date()` is a function because of its parent; for other names the enclosing call decides. Outside
// any call there is no answer, and the caller then adds no token.
std::optional<ZelHighlightKind> resolveJsGlobalObjectKind(const DomItem &item, const VString &name)
{
    static const VSet<VString> globalObjects = {u"Math"_s, u"JSON"_s, u"Atomics"_s, u"Reflect"_s,
                                                u"console"_s};
    if (globalObjects.contains(name))
        return GlobalObjectToken;
    if (VZelLSUtils::parentItem(item).internalKind() == DomType::ScriptNewMemberExpression)
        return GlobalFunctionToken;
    // Climbs from the identifier to a call around it, so an argument counts as well as the called
    // name. In `f(x)` the callee is not a binary expression, and x ends up as a global object.
    const DomItem call = item.filterUp(
        [](DomType kind, const DomItem &) { return kind == DomType::ScriptCallExpression; },
        FilterUpOptions::ReturnOuter);
    if (!call)
        return std::nullopt;
    const DomItem callee = call.field(u"callee");
    // In a call such as `a.b()` the right side of the callee is what is called, so a name equal to
    // it is a function.
    if (callee.internalKind() == DomType::ScriptBinaryExpression) {
        const DomItem right = callee.field(u"right");
        if (right.internalKind() == DomType::ScriptIdentifierExpression &&
            identifierName(right) == name)
            return GlobalFunctionToken;
    }
    return GlobalObjectToken;
}

namespace Utils {

HighlightsContainer visitTokens(const DomItem &item, const std::optional<HighlightsRange> &range)
{
    // The visitor is a temporary, and the container is returned by value, so the caller gets its
    // own copy before the visitor is gone.
    return HighlightingVisitor(item, range).highlights();
}

VList<int> collectTokens(const DomItem &item, const std::optional<HighlightsRange> &range,
                         HighlightingMode mode)
{
    // Encodes straight from the token list, so the container keyed by offset is never built on
    // this path.
    return HighlightingVisitor(item, range).encodedTokens(mode);
}

} // namespace Utils
} // namespace ZelHighlighting
