#pragma once

// ZelHighlighting: the vocabulary of semantic highlighting and its wire form.
// The highlighting visitor classifies each token of a document with a
// ZelHighlightKind and a set of ZelHighlightModifiers; the tokens go into a
// map keyed by their start offset (document order, one token per offset);
// the map is encoded into the protocol's five integers per token with one of
// two kind-to-type tables, and two encodings are compared into a single edit.
//
//   HighlightsContainer tokens;
//   Utils::addHighlight(tokens, loc, ZelHighlightKind::PropertyToken);
//   VList<int> data = Utils::encodeSemanticTokens(tokens, HighlightingMode::StandardLegend);
//   VList<SemanticTokensEdit> edits = Utils::computeDiff(lastSent, data);
//
// Nothing here keeps state: the result id and the last encoding sent belong
// to whoever answers the requests, and are handed in where they are needed.

#include "lsp/vlspenums.h"
#include "lsp/vlspsemantictokens.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vflags.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <optional>

namespace ZelHighlighting {

V_DECLARE_LOGGING_CATEGORY(semanticTokens)

// What a token is, as the highlighter sees it.
enum ZelHighlightKind : int {
    KeywordToken = 0,
    TypeToken = 1,
    ImportUriToken = 2,
    ImportQualifierToken = 3,
    LocalIdToken = 4,
    ExternalIdToken = 5,
    PropertyToken = 6,
    ScopeObjectPropertyToken = 7,
    RootObjectPropertyToken = 8,
    ExternalObjectPropertyToken = 9,
    MethodToken = 10,
    ParameterToken = 11,
    SignalToken = 12,
    SignalHandlerToken = 13,
    EnumNameToken = 14,
    EnumMemberToken = 15,
    PragmaNameToken = 16,
    PragmaValueToken = 17,
    TypeModifierToken = 18,
    ReservedToken = 19,
    GlobalObjectToken = 20,
    GlobalFunctionToken = 21,
    ScriptVariableToken = 22,
    LabelToken = 23,
    NumberToken = 24,
    StringToken = 25,
    CommentToken = 26,
    OperatorToken = 27,
    MemberFieldToken = 28,
    UnknownToken = 29,
};

enum class ZelHighlightModifier : int {
    None = 0,
    Declared = 1,
    DefaultMember = 2,
    Final = 4,
    Required = 8,
    ReadOnly = 16,
};
V_DECLARE_FLAGS(ZelHighlightModifiers, ZelHighlightModifier)
V_DECLARE_OPERATORS_FOR_FLAGS(ZelHighlightModifiers)

// The token types of the legend announced to clients, in legend order: the
// standard ones first, then the extensions.
// clang-format off
#define ZELHIGHLIGHTING_PROTOCOL_TYPES_KEYS(X)                                                     \
    X(Namespace, 0) X(Type, 1) X(Enum, 2) X(Parameter, 3) X(Variable, 4) X(Property, 5)            \
    X(EnumMember, 6) X(Method, 7) X(Keyword, 8) X(Comment, 9) X(String, 10) X(Number, 11)          \
    X(Regexp, 12) X(Operator, 13) X(Decorator, 14) X(ZelLocalId, 15) X(ZelExternalId, 16)          \
    X(ZelRootObjectProperty, 17) X(ZelScopeObjectProperty, 18) X(ZelExternalObjectProperty, 19)    \
    X(JsScopeVar, 20) X(JsImportVar, 21) X(JsGlobalVar, 22) X(ZelStateName, 23) X(Field, 24)       \
    X(Unknown, 25)
// clang-format on
V_ENUM_CLASS(SemanticTokenProtocolTypes, ZELHIGHLIGHTING_PROTOCOL_TYPES_KEYS)

// Which kind-to-type table the encoding uses: the standard protocol types
// only, or the extended legend of clients that asked for it.
enum class HighlightingMode : int { StandardLegend = 0, AtelierLegend = 1 };

struct HighlightToken
{
    HighlightToken() = default;
    HighlightToken(const VZelJS::SourceLocation &loc, ZelHighlightKind kind,
                   ZelHighlightModifiers modifiers = ZelHighlightModifier::None)
        : loc(loc), kind(kind), modifiers(modifiers)
    {}

    VZelJS::SourceLocation loc;
    ZelHighlightKind kind = UnknownToken;
    ZelHighlightModifiers modifiers;

    friend bool operator==(const HighlightToken &a, const HighlightToken &b);
};

// A requested stretch of a document: UTF-16 offsets, both ends inclusive.
struct HighlightsRange
{
    int startOffset = 0;
    int endOffset = 0;
};

// Tokens keyed by their start offset.
using HighlightsContainer = VMap<int, HighlightToken>;

SemanticTokenProtocolTypes mapToProtocolForAtelier(ZelHighlightKind kind);
SemanticTokenProtocolTypes mapToProtocolDefault(ZelHighlightKind kind);

// The keys of a reflected enumeration in value order, each with its first
// character lower-cased ("EnumMember" gives "enumMember").
template<class E> VList<VByteArray> enumToByteArray()
{
    VList<VByteArray> result;
    const VMetaEnum *meta = vMetaEnumOf<E>();
    if (!meta)
        return result;
    result.reserve(meta->keyCount());
    for (int i = 0; i < meta->keyCount(); ++i) {
        VByteArray key(meta->key(i));
        if (!key.isEmpty() && key[0] >= 'A' && key[0] <= 'Z')
            key[0] = char(key[0] - 'A' + 'a');
        result.append(key);
    }
    return result;
}

// The legend: 26 token types, the 10 standard modifiers.
VList<VByteArray> extendedTokenTypesList();
VList<VByteArray> defaultTokenModifiersList();

namespace Utils {

// Sets bit number `modifier` of *base; a null pointer is left alone.
void addModifier(VLspSpecification::SemanticTokenModifiers modifier, int *base);

// Whether the location touches the range (both bounds inclusive).
bool rangeOverlapsWithSourceLocation(const VZelJS::SourceLocation &loc,
                                     const HighlightsRange &range);

// Adds one token unless its length is 0 or a token already starts at its
// offset (the first token added for an offset stays).
void addHighlight(HighlightsContainer &out, const VZelJS::SourceLocation &loc,
                  ZelHighlightKind kind,
                  ZelHighlightModifiers modifiers = ZelHighlightModifier::None);

// One location per line of `text`, which stands at `loc` in its document.
// A line ends at a line feed; a carriage return right before it belongs to
// the break, not to the line. A text ending in a line break gives no empty
// last line.
VList<VZelJS::SourceLocation> sourceLocationsFromMultiLineToken(VStringView text,
                                                                const VZelJS::SourceLocation &loc);

// Five integers per token in offset order: line delta, start delta (from the
// previous token on the same line, else from the line's start), length,
// protocol token type, protocol modifier bits.
VList<int> encodeSemanticTokens(const HighlightsContainer &highlights, HighlightingMode mode);
// The same for `count` tokens at `tokens`, in ascending offset order.
VList<int> encodeSemanticTokens(const HighlightToken *tokens, vsizetype count,
                                HighlightingMode mode);

// The one edit that turns oldData into newData (none when they are equal):
// what lies between their common prefix and their common suffix.
VList<VLspSpecification::SemanticTokensEdit> computeDiff(const VList<int> &oldData,
                                                         const VList<int> &newData);

// Increments the decimal number held in resultId ("9" gives "10", the empty
// id "1").
void updateResultID(VByteArray &resultId);

} // namespace Utils
} // namespace ZelHighlighting
