#include "zeldom/vzeldomastcreator.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"

#include <vector>

// Script elements of template literals, tagged templates and type
// annotations, and the text form of a type.
//
// The parser gives a template literal as a chain of chunks, one token per
// chunk of text: the first from its opening backtick, every later one from
// the `}` that closes the preceding substitution, each through the `${` that
// opens its own substitution or through the closing backtick. The builder
// cuts the locations of the backticks, the `${` and `}` and the text out of
// these tokens.

namespace VZelJS {
namespace Dom {

using namespace AST;
using ScriptElements::GenericScriptElement;
using ScriptElements::ScriptList;

VString typeToString(const AST::Type *type)
{
    return type ? type->toString() : VString();
}

// The walk of the framework goes along the chunks of a template and leaves
// the substitutions out; the scope-aware pair walks the substitutions of a
// template itself, between the visit and the end-visit of its first chunk.
// When the builder walks alone, it is handed the later chunks one by one
// and walks the substitution before each then, so that in both cases the
// elements of the substitutions are on the stack, in source order, when
// the first chunk ends. Only the end of a first chunk builds.
bool VZelDomAstCreator::visit(TemplateLiteral *chunk)
{
    TemplateLiteral *previous = m_templateChunks.empty() ? nullptr : m_templateChunks.back();
    if (previous && previous->next == chunk && previous->expression && m_enableScriptExpressions)
        Node::accept(previous->expression, this);
    m_templateChunks.push_back(chunk);
    return true;
}

namespace {

// A location of length `length` at offset `offset` inside the token `token`,
// with its line and column counted from the token's own.
SourceLocation inToken(VStringView code, SourceLocation token, vuint32 offset, vuint32 length)
{
    if (offset == token.offset)
        return SourceLocation(offset, length, token.startLine, token.startColumn);
    SourceLocation res = SourceLocation::rowAndColumnFrom(code, offset, token);
    res.length = length;
    return res;
}

} // namespace

void VZelDomAstCreator::endVisit(TemplateLiteral *head)
{
    if (!m_templateChunks.empty() && m_templateChunks.back() == head)
        m_templateChunks.pop_back();
    if (!m_templateChunks.empty() && m_templateChunks.back()->next == head)
        return; // a later chunk: its template is built at the end of the first
    if (!m_enableScriptExpressions)
        return;

    std::vector<TemplateLiteral *> chunks;
    for (TemplateLiteral *it = head; it; it = it->next)
        chunks.push_back(it);
    const TemplateLiteral *last = chunks.back();
    const SourceLocation span = combineLocations(
        head->literalToken,
        last->expression ? last->expression->lastSourceLocation() : last->literalToken);
    ScriptList components(span, span);
    auto current = makeGenericScriptElement(span, DomType::ScriptTemplateLiteral);
    const VStringView code = m_zelFilePtr ? m_zelFilePtr->engine()->code() : VStringView();

    // From the last chunk to the first, so that each substitution finds its
    // element on top of the stack. The `}` at the start of a chunk closes
    // the substitution of the chunk before it, which is walked next.
    SourceLocation pendingRightBrace;
    for (size_t i = chunks.size(); i-- > 0;) {
        const TemplateLiteral *chunk = chunks[i];
        const bool isFirst = i == 0;
        const bool isLast = i + 1 == chunks.size();
        std::shared_ptr<GenericScriptElement> expressionPart;
        if (chunk->expression) {
            std::optional<ScriptElementVariant> expression = takeScriptElement();
            if (!expression)
                return;
            expressionPart =
                makeGenericScriptElement(chunk->expression, DomType::ScriptTemplateExpressionPart);
            expressionPart->insertChild(u"expression", *expression);
            if (pendingRightBrace.isValid()) {
                expressionPart->addLocation(RightBraceRegion, pendingRightBrace);
                pendingRightBrace = SourceLocation();
            }
            components.append(ScriptElementVariant(expressionPart));
        }
        const SourceLocation token = chunk->literalToken;
        if (!token.isValid())
            continue;
        if (isLast && token.length >= 1) {
            current->addLocation(RightBacktickTokenRegion,
                                 inToken(code, token, token.offset + token.length - 1, 1));
        }
        if (isFirst)
            current->addLocation(LeftBacktickTokenRegion, inToken(code, token, token.offset, 1));
        if (expressionPart && token.length >= 2) {
            expressionPart->addLocation(DollarLeftBraceTokenRegion,
                                        inToken(code, token, token.offset + token.length - 2, 2));
        }
        if (!isFirst)
            pendingRightBrace = inToken(code, token, token.offset, 1);
        // The text between the delimiters: one character before it, one
        // (backtick) or two (`${`) after it.
        const vuint32 delimiters = isLast ? 2 : 3;
        if (!chunk->rawValue.isEmpty() && token.length >= delimiters) {
            auto stringPart = makeGenericScriptElement(
                inToken(code, token, token.offset + 1, token.length - delimiters),
                DomType::ScriptTemplateStringPart);
            stringPart->insertValue(u"value", VCborValue(chunk->rawValue.toString()));
            components.append(ScriptElementVariant(stringPart));
        }
    }
    components.reverse();
    current->insertChild(u"components", components);
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(TaggedTemplate *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptTaggedTemplate);
    if (expression->templateLiteral && !takeScriptChild(*current, u"templateLiteral"))
        return;
    if (expression->base && !takeScriptChild(*current, u"callee"))
        return;
    pushScriptElement(current);
}

// The qualified names inside a type are not walked: their elements are
// built here. Nothing is taken from the stack.
void VZelDomAstCreator::endVisit(AST::Type *type)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(type, DomType::ScriptType);
    if (type->typeArgument) {
        current->insertChild(u"typeArgumentName",
                             fieldMemberExpressionForQualifiedId(type->typeArgument));
        current->addLocation(IdentifierRegion, combineLocations(type->typeArgument));
    }
    if (type->typeId) {
        current->insertChild(u"typeName", fieldMemberExpressionForQualifiedId(type->typeId));
        current->addLocation(TypeIdentifierRegion, combineLocations(type->typeId));
    }
    pushScriptElement(current);
}

} // namespace Dom
} // namespace VZelJS
