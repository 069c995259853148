#include "zeldom/vzeldomastcreator.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/zel/vzeljsast.h"

// Script elements of the leaves that are not plain literals or identifiers:
// regular expressions, `this` and `super`, the property names of object
// literals and patterns, and runs of elisions. Each is built in its visit and
// pushed; none takes anything from the script stack.

namespace VZelJS {
namespace Dom {

using namespace AST;

bool VZelDomAstCreator::visit(RegExpLiteral *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current = makeGenericScriptElement(literal, DomType::ScriptRegExpLiteral);
    current->insertValue(u"regExpPattern", VCborValue(literal->pattern.toString()));
    current->insertValue(u"regExpFlags", VCborValue(vint64(literal->flags)));
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(ThisExpression *expression)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current = makeGenericScriptElement(expression, DomType::ScriptThisExpression);
    if (expression->thisToken.isValid())
        current->addLocation(ThisKeywordRegion, expression->thisToken);
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(SuperLiteral *expression)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current = makeGenericScriptElement(expression, DomType::ScriptSuperLiteral);
    if (expression->superToken.isValid())
        current->addLocation(SuperKeywordRegion, expression->superToken);
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(StringLiteralPropertyName *name)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current =
        std::make_shared<ScriptElements::Literal>(name->propertyNameToken, name->propertyNameToken);
    current->setLiteralValue(name->id.toString());
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(NumericLiteralPropertyName *name)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current =
        std::make_shared<ScriptElements::Literal>(name->propertyNameToken, name->propertyNameToken);
    current->setLiteralValue(name->id);
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(IdentifierPropertyName *name)
{
    if (!m_enableScriptExpressions)
        return false;
    auto current = std::make_shared<ScriptElements::IdentifierExpression>(name->propertyNameToken,
                                                                          name->propertyNameToken);
    current->setName(name->id);
    pushScriptElement(current);
    return true;
}

bool VZelDomAstCreator::visit(Elision *elision)
{
    // The run of holes is walked here, once, and left as one list.
    if (!m_enableScriptExpressions)
        return false;
    SourceLocation last = elision->commaToken;
    for (Elision *it = elision; it; it = it->next)
        last = it->commaToken;
    ScriptElements::ScriptList holes(elision->commaToken, last);
    for (Elision *it = elision; it; it = it->next)
        holes.append(
            ScriptElementVariant(makeGenericScriptElement(it->commaToken, DomType::ScriptElision)));
    pushScriptElement(holes);
    return false;
}

} // namespace Dom
} // namespace VZelJS
