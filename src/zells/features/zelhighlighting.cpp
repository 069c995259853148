/*
 * Turns highlighted source locations into the flat integer array of the protocol's semantic
 * tokens, and reduces two such arrays to an edit. Tokens enter a container keyed by source offset
 * through addHighlight; encodeSemanticTokens then walks them, writing each position relative to
 * the token before it and mapping kind and modifiers to protocol numbers. Because positions are
 * relative, tokens must arrive in document order. computeDiff and updateResultID work on the
 * encoded arrays and their result ids alone.
 */
#include "zells/features/zelhighlighting.h"

#include "vyr/core/vlogging.h"

#include <array>
#include <span>

namespace ZelHighlighting {

V_LOGGING_CATEGORY(semanticTokens, "vyr.languageserver.semanticTokens")

bool operator==(const HighlightToken &a, const HighlightToken &b)
{
    return a.loc.offset == b.loc.offset && a.loc.length == b.loc.length &&
           a.loc.startLine == b.loc.startLine && a.loc.startColumn == b.loc.startColumn &&
           a.kind == b.kind && a.modifiers == b.modifiers;
}

namespace {

using PT = SemanticTokenProtocolTypes;

// Indexed by ZelHighlightKind, KeywordToken to MemberFieldToken.
constexpr std::array<PT, 29> atelierTypes = {
    PT::Keyword,
    PT::Type,
    PT::Namespace,
    PT::Namespace,
    PT::ZelLocalId,
    PT::ZelExternalId,
    PT::Property,
    PT::ZelScopeObjectProperty,
    PT::ZelRootObjectProperty,
    PT::ZelExternalObjectProperty,
    PT::Method,
    PT::Parameter,
    PT::Method,
    PT::Property,
    PT::Enum,
    PT::EnumMember,
    PT::Variable,
    PT::Variable,
    PT::Decorator,
    PT::Namespace,
    PT::JsGlobalVar,
    PT::Method,
    PT::JsScopeVar,
    PT::Variable,
    PT::Number,
    PT::String,
    PT::Comment,
    PT::Operator,
    PT::Field,
};

// Shares its index with atelierTypes, so a new kind needs an entry at the same place in both.
// Finer types fold into general ones here: index 4 is ZelLocalId there and Variable here.
constexpr std::array<PT, 29> standardTypes = {
    PT::Keyword,   PT::Type,      PT::Namespace, PT::Namespace,  PT::Variable, PT::Variable,
    PT::Property,  PT::Property,  PT::Property,  PT::Property,   PT::Method,   PT::Parameter,
    PT::Method,    PT::Method,    PT::Enum,      PT::EnumMember, PT::Variable, PT::Variable,
    PT::Decorator, PT::Namespace, PT::Variable,  PT::Method,     PT::Variable, PT::Variable,
    PT::Number,    PT::String,    PT::Comment,   PT::Operator,   PT::Property,
};

PT lookUp(const std::array<PT, 29> &table, ZelHighlightKind kind)
{
    const int k = int(kind);
    // A kind outside 0 to 28 gives Unknown instead of reading past the table.
    return k >= 0 && k < int(table.size()) ? table[std::size_t(k)] : PT::Unknown;
}

// Internal modifier bit to protocol modifier.
struct ModifierBit
{
    ZelHighlightModifier modifier;
    VLspSpecification::SemanticTokenModifiers protocol;
};

// The protocol has no modifiers for final or required, so Static and Abstract carry them; a client
// theme styles them under those names.
constexpr std::array<ModifierBit, 5> modifierBits = {{
    {ZelHighlightModifier::Declared, VLspSpecification::SemanticTokenModifiers::Definition},
    {ZelHighlightModifier::DefaultMember,
     VLspSpecification::SemanticTokenModifiers::DefaultLibrary},
    {ZelHighlightModifier::Final, VLspSpecification::SemanticTokenModifiers::Static},
    {ZelHighlightModifier::Required, VLspSpecification::SemanticTokenModifiers::Abstract},
    {ZelHighlightModifier::ReadOnly, VLspSpecification::SemanticTokenModifiers::Readonly},
}};

int protocolModifiers(ZelHighlightModifiers modifiers)
{
    int bits = 0;
    for (const ModifierBit &m : modifierBits) {
        if (modifiers.testFlag(m.modifier))
            Utils::addModifier(m.protocol, &bits);
    }
    return bits;
}

} // namespace

SemanticTokenProtocolTypes mapToProtocolForAtelier(ZelHighlightKind kind)
{
    return lookUp(atelierTypes, kind);
}

SemanticTokenProtocolTypes mapToProtocolDefault(ZelHighlightKind kind)
{
    return lookUp(standardTypes, kind);
}

VList<VByteArray> extendedTokenTypesList()
{
    // The encoder writes a type as its enumerator's integer value, so this list has to keep the
    // order of the enumerators for clients to find the right name.
    return enumToByteArray<SemanticTokenProtocolTypes>();
}

VList<VByteArray> defaultTokenModifiersList()
{
    return enumToByteArray<VLspSpecification::SemanticTokenModifiers>();
}

namespace Utils {

void addModifier(VLspSpecification::SemanticTokenModifiers modifier, int *base)
{
    // The enumerator's value is a bit position, not a mask: value 2 sets the bit worth 4.
    if (base)
        *base |= 1 << int(modifier);
}

bool rangeOverlapsWithSourceLocation(const VZelJS::SourceLocation &loc,
                                     const HighlightsRange &range)
{
    // Widened to 64 bits so that offset plus length cannot wrap. Both comparisons include the
    // ends, so a token spanning 10 to 15 counts as overlapping a range that starts at 15.
    const vint64 start = loc.offset;
    const vint64 end = start + vint64(loc.length);
    return start <= vint64(range.endOffset) && end >= vint64(range.startOffset);
}

void addHighlight(HighlightsContainer &out, const VZelJS::SourceLocation &loc,
                  ZelHighlightKind kind, ZelHighlightModifiers modifiers)
{
    if (loc.length == 0) {
        vCDebug(semanticTokens) << "Invalid locations: Cannot add highlight to token";
        return;
    }
    const int key = int(loc.offset);
    // The first highlight at an offset wins; a later one is dropped, so callers must add the more
    // specific kind first.
    if (out.contains(key))
        return;
    out.insert(key, HighlightToken(loc, kind, modifiers));
}

// Splits a token into one location per line, taking line lengths from `text` and not from
// loc.length. With "ab\r\ncd" at offset 10, column 5, the results are offset 10, column 5, length
// 2, then offset 14, column 1, length 2 on the next line. An empty line inside gives a zero-length
// location, which addHighlight rejects.
VList<VZelJS::SourceLocation> sourceLocationsFromMultiLineToken(VStringView text,
                                                                const VZelJS::SourceLocation &loc)
{
    VList<VZelJS::SourceLocation> result;
    if (text.isEmpty())
        return result;
    // Each line with the length of the break that ends it: a line feed, a
    // lone carriage return (both one unit) or a carriage return and line
    // feed pair (two), each counted for its own line, so texts that mix the
    // kinds of line end keep every later line at its true offset.
    struct Line
    {
        vsizetype length;
        vsizetype breakLength;
    };
    VList<Line> lines;
    vsizetype lineStart = 0;
    const vsizetype size = text.size();
    for (vsizetype p = 0; p < size; ++p) {
        if (text[p] != u'\n' && text[p] != u'\r')
            continue;
        const bool pair = text[p] == u'\r' && p + 1 < size && text[p + 1] == u'\n';
        lines.append(Line{p - lineStart, pair ? 2 : 1});
        // Steps over the line feed, which would otherwise count as a second break.
        if (pair)
            ++p;
        lineStart = p + 1;
    }
    // Text that ends in a break gets no empty last line.
    if (lineStart < size)
        lines.append(Line{size - lineStart, 0});

    result.reserve(lines.size());
    VZelJS::SourceLocation current = loc;
    for (vsizetype i = 0; i < lines.size(); ++i) {
        current.length = vuint32(lines[i].length);
        result.append(current);
        current.offset = vuint32(current.offset + lines[i].length + lines[i].breakLength);
        current.startLine += 1;
        current.startColumn = 1;
    }
    return result;
}

namespace {

// The five integers of each token, written through `out`, which has room
// for them.
template<class Tokens> void encodeInto(const Tokens &tokens, HighlightingMode mode, int *out)
{
    int previousLine = 0;
    int previousColumn = 0;
    for (const HighlightToken &token : tokens) {
        const int line = int(token.loc.startLine) - 1;
        const int column = int(token.loc.startColumn) - 1;
        *out++ = line - previousLine;
        *out++ = line == previousLine ? column - previousColumn : column;
        *out++ = int(token.loc.length);
        *out++ =
            int(mode == HighlightingMode::StandardLegend ? mapToProtocolDefault(token.kind)
                                                         : mapToProtocolForAtelier(token.kind));
        *out++ = protocolModifiers(token.modifiers);
        previousLine = line;
        previousColumn = column;
    }
}

} // namespace

VList<int> encodeSemanticTokens(const HighlightsContainer &highlights, HighlightingMode mode)
{
    // Sized up front at five integers per token, because encodeInto writes through a raw pointer
    // without checking bounds.
    VList<int> result(highlights.size() * 5);
    if (!highlights.isEmpty())
        encodeInto(highlights, mode, result.data());
    return result;
}

VList<int> encodeSemanticTokens(const HighlightToken *tokens, vsizetype count,
                                HighlightingMode mode)
{
    VList<int> result(count * 5);
    if (count > 0)
        encodeInto(std::span<const HighlightToken>(tokens, std::size_t(count)), mode,
                   result.data());
    return result;
}

// Strips the common prefix and suffix and replaces what lies between, so the result holds at most
// one edit. From {1,2,3,4} to {1,9,4} it starts at 1, deletes 2 and inserts {9}.
VList<VLspSpecification::SemanticTokensEdit> computeDiff(const VList<int> &oldData,
                                                         const VList<int> &newData)
{
    const vsizetype oldSize = oldData.size();
    const vsizetype newSize = newData.size();
    const int *const oldInts = oldData.constData();
    const int *const newInts = newData.constData();
    vsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && oldInts[prefix] == newInts[prefix])
        ++prefix;
    vsizetype oldEnd = oldSize;
    vsizetype newEnd = newSize;
    // Stopping at the prefix keeps an element from being counted twice: {1,1} to {1} deletes one
    // integer at index 1.
    while (oldEnd > prefix && newEnd > prefix && oldInts[oldEnd - 1] == newInts[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    VList<VLspSpecification::SemanticTokensEdit> edits;
    if (oldEnd == prefix && newEnd == prefix)
        return edits;
    VLspSpecification::SemanticTokensEdit edit;
    edit.start = int(prefix);
    edit.deleteCount = int(oldEnd - prefix);
    // For a pure deletion the edit's data stays unset.
    if (newEnd > prefix)
        edit.data = newData.mid(prefix, newEnd - prefix);
    edits.append(edit);
    return edits;
}

// Adds one to a decimal number held as text, carrying from the right: "199" becomes "200", "99"
// grows to "100", and an empty id becomes "1". The id must hold only digits.
void updateResultID(VByteArray &resultId)
{
    for (vsizetype i = resultId.size() - 1; i >= 0; --i) {
        if (resultId[i] == '9') {
            resultId[i] = '0';
            continue;
        }
        resultId[i] = char(resultId[i] + 1);
        return;
    }
    resultId.prepend('1');
}

} // namespace Utils
} // namespace ZelHighlighting
