/*
 * Builds the elements of functions, patterns, literals and classes from the children the walk left
 * on the script stack. Nested functions and classes push a finished element for the code around
 * them, whereas a method of an object hands its body, return type and parameter elements directly
 * to the MethodInfo on the DOM node stack and must leave the script stack empty. Array entries and
 * parameters first come out as plain patterns, and for array literals and method parameters the
 * collecting code gives them their final kind. A part that is absent in the source was never
 * pushed, so each take depends on the syntax node having that part.
 */
#include "zeldom/vzeldomastcreator.h"

#include "zeldom/vzeldombuilderfieldpaths.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/zel/vzeljsast.h"

// Script elements of functions (expressions, arrows, generators, nested
// declarations and the bodies, return types and parameters of an object's
// methods), of array and object literals and destructuring patterns, of
// classes and of `yield`. As everywhere in script building, the walk leaves
// the children on the script stack and each end-visit takes them back, last
// walked first, before it pushes its own element.

namespace VZelJS {
namespace Dom {

using namespace AST;
using ScriptElements::BlockStatement;
using ScriptElements::GenericScriptElement;
using ScriptElements::ScriptList;

namespace {

// For tokens the source may not have, such as the star of a generator or the keyword of an arrow
// function: a region is recorded only when its token exists.
void addIfValid(GenericScriptElement &element, FileLocationRegion region, SourceLocation location)
{
    if (location.isValid())
        element.addLocation(region, location);
}

} // namespace

// ---- functions

bool VZelDomAstCreator::visit(FunctionExpression *)
{
    // Counted before the flag is looked at, here and in the end-visit, so the depth stays balanced
    // even when building is switched off inside the function.
    ++m_nestedFunctionDepth;
    return m_enableScriptExpressions;
}

void VZelDomAstCreator::endVisit(FunctionExpression *function)
{
    --m_nestedFunctionDepth;
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(function, DomType::ScriptFunctionExpression);
    addIfValid(*current, IdentifierRegion, function->identifierToken());
    addIfValid(*current, FunctionKeywordRegion, function->functionToken());
    addIfValid(*current, StarTokenRegion, function->starToken());
    addIfValid(*current, LeftParenthesisRegion, function->lparenToken());
    addIfValid(*current, RightParenthesisRegion, function->rparenToken());
    addIfValid(*current, LeftBraceRegion, function->lbraceToken());
    addIfValid(*current, RightBraceRegion, function->rbraceToken());
    // The type's source range is recorded on the function itself, in addition to the returnType
    // child taken below.
    if (function->typeAnnotation)
        current->addLocation(TypeIdentifierRegion,
                             combineLocations(function->typeAnnotation->type));

    // From the top down: the body, the return type, the parameters.
    if (function->body && m_scriptNodeStack.empty()) {
        // A body that left no entry is a mismatch. It is caught here because
        // prepareBodyForFunction would answer an empty stack with an empty block and so hide it.
        disableScriptElements();
        return;
    }
    // For `function f(a): T { s }` the stack holds the parameter list, the type and the statement
    // list from the bottom up. Taking them in another order would find the wrong shape on top or
    // mix up the parts.
    current->insertChild(u"body", prepareBodyForFunction(function));
    if (function->typeAnnotation && !takeScriptChild(*current, u"returnType"))
        return;
    if (function->formals && !takeScriptListChild(*current, u"parameters"))
        return;
    // An anonymous function gets no name value, not an empty one.
    if (!function->name.isEmpty())
        current->insertValue(u"name", VCborValue(function->name.toString()));
    pushScriptElement(current);
}

// Takes at most one entry and always returns an element. A statement list is wrapped in a block,
// and a single element on top is used as the body unchanged.
ScriptElementVariant VZelDomAstCreator::prepareBodyForFunction(FunctionExpression *function)
{
    const SourceLocation braces =
        combineLocations(function->lbraceToken(), function->rbraceToken());
    // A function without a body left nothing for it, so the top entry is its return type, its
    // parameters or something of the enclosing code. It must stay, and an empty block at the
    // braces stands in for the body.
    if (!function->body || m_scriptNodeStack.empty()) {
        auto block = std::make_shared<BlockStatement>(braces, braces);
        block->setStatements(ScriptList());
        return ScriptElementVariant(block);
    }
    ScriptStackElement &top = m_scriptNodeStack.back();
    if (!top.isList()) {
        ScriptElementVariant res = top.takeVariant();
        m_scriptNodeStack.pop_back();
        return res;
    }
    ScriptList statements = top.takeList();
    m_scriptNodeStack.pop_back();
    // The concise body of an arrow function has no braces: the block spans
    // its statements.
    const SourceLocation span = braces.isValid() ? braces : statements.mainRegion();
    auto block = std::make_shared<BlockStatement>(span, span);
    // The new block replaces the list as the body, so a scope attached to the list has to move on
    // to the block or it would be lost.
    if (statements.semanticScope())
        block->setSemanticScope(statements.semanticScope());
    block->setStatements(statements);
    return ScriptElementVariant(block);
}

// The same parts in the same order as for a function expression, but each goes into its own
// ScriptExpression of the method, with its own place in the file locations, instead of becoming a
// child of one element.
void VZelDomAstCreator::endVisitMethodScripts(FunctionDeclaration *fDef)
{
    MethodInfo *method = currentNode().as<MethodInfo>();
    // When the current DOM node is not a method, nothing is taken and the stack stays as it is.
    if (!method)
        return;
    const FileLocations::Tree node = currentNodeEl().fileLocations;
    const Path &scriptElement = BuilderFieldPaths::scriptElement();

    if (fDef->body && m_scriptNodeStack.empty()) {
        disableScriptElements();
        return;
    }
    ScriptElementVariant body = prepareBodyForFunction(fDef);
    finalizeScriptExpression(body, scriptElement,
                             FileLocations::ensure(node, BuilderFieldPaths::body()));
    // The body is taken and placed even when the method has no expression object for it, since the
    // entries below can only be reached once it is gone.
    if (method->body)
        method->body->setScriptElement(body);

    if (fDef->typeAnnotation) {
        const FileLocations::Tree returnNode =
            FileLocations::ensure(node, BuilderFieldPaths::returnType());
        std::optional<ScriptElementVariant> returnType = takeScriptElement();
        if (!returnType)
            return;
        finalizeScriptExpression(*returnType, scriptElement, returnNode);
        if (method->returnType)
            method->returnType->setScriptElement(*returnType);
    }

    if (fDef->formals) {
        std::optional<ScriptList> parameters = takeScriptList();
        if (!parameters)
            return;
        // The pattern end-visit gave each parameter the plain pattern kind. It is changed before
        // the entries are read, so the elements handed out below already carry the parameter kind.
        parameters->replaceKindForGenericChildren(DomType::ScriptPattern,
                                                  DomType::ScriptFormalParameter);
        const VList<ScriptElementVariant> &entries = parameters->entries();
        // Guards against lists of different length: with 3 entries and 2 known parameters only
        // indexes 1 and 0 are handled.
        const vsizetype count = std::min(entries.size(), method->parameters.size());
        for (vsizetype i = count - 1; i >= 0; --i) {
            ScriptElementVariant entry = entries.at(i);
            // Entry i belongs to parameter i: for `(a, b)` the element of b is placed below the
            // value of parameter 1.
            const FileLocations::Tree valueNode = FileLocations::ensure(
                node, BuilderFieldPaths::parameters().withIndex(i).withField(u"value"));
            finalizeScriptExpression(entry, scriptElement, valueNode);
            if (const std::shared_ptr<ScriptExpression> &value = method->parameters[i].value)
                value->setScriptElement(entry);
        }
    }

    // Nothing encloses a method in the script tree, so whatever is left now shows that some node
    // pushed more than was taken.
    if (m_enableScriptExpressions && !m_scriptNodeStack.empty())
        disableScriptElements();
}

// ---- patterns, array and object literals

bool VZelDomAstCreator::endVisitHelper(PatternElement *pe, GenericScriptElement &element)
{
    // Shared by pattern elements and properties. It fills the given element but does not push it,
    // so that a property can still take its name; false means that building was switched off and
    // the element must be dropped.
    if (pe->equalToken.isValid())
        element.addLocation(EqualTokenRegion, pe->equalToken);
    // A bound name is made from its token and never passes through the stack. A destructuring
    // pattern without a name of its own gets only the bindingElement child further down.
    if (pe->identifierToken.isValid() && !pe->bindingIdentifier.isEmpty()) {
        auto id = std::make_shared<ScriptElements::IdentifierExpression>(pe->identifierToken,
                                                                         pe->identifierToken);
        id->setName(pe->bindingIdentifier);
        element.insertChild(u"identifier", ScriptElementVariant(id));
    }
    // From the top down: the initializer, the type, the nested pattern.
    if (pe->initializer && !takeScriptChild(element, u"initializer"))
        return false;
    if (pe->typeAnnotation && !takeScriptChild(element, u"type"))
        return false;
    if (pe->bindingTarget && !takeScriptChild(element, u"bindingElement"))
        return false;
    return true;
}

void VZelDomAstCreator::endVisit(PatternElement *pe)
{
    if (!m_enableScriptExpressions)
        return;
    // Parameters and array entries start with this kind. Whoever collects their list may replace
    // it afterwards, as ArrayPattern does.
    auto current = makeGenericScriptElement(pe, DomType::ScriptPattern);
    if (endVisitHelper(pe, *current))
        pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(PatternProperty *pp)
{
    if (!m_enableScriptExpressions)
        return;
    // The element starts at the property's name when there is one, so that the key belongs to its
    // range.
    const SourceLocation first =
        pp->name ? pp->name->firstSourceLocation() : pp->firstSourceLocation();
    auto current = std::make_shared<GenericScriptElement>(first, pp->lastSourceLocation());
    current->setKind(DomType::ScriptProperty);
    if (!endVisitHelper(pp, *current))
        return;
    // The name lies below everything else the property left.
    if (pp->name && !takeScriptChild(*current, u"name"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ArrayPattern *pattern)
{
    if (!m_enableScriptExpressions)
        return;
    auto current =
        std::make_shared<GenericScriptElement>(pattern->lbracketToken, pattern->rbracketToken);
    current->setKind(DomType::ScriptArray);
    // For `[]` no list was pushed. Taking one would fail or grab a list of the enclosing code, so
    // an empty list spanning the brackets is inserted.
    if (!pattern->elements) {
        current->insertChild(u"elements",
                             ScriptList(pattern->lbracketToken, pattern->rbracketToken));
        pushScriptElement(current);
        return;
    }
    // The list is taken by hand and not through takeScriptListChild, because the kinds of its
    // entries have to change before it is inserted.
    std::optional<ScriptList> elements = takeScriptList();
    if (!elements)
        return;
    // Holes keep their own kind.
    elements->replaceKindForGenericChildren(DomType::ScriptPattern, DomType::ScriptArrayEntry);
    current->insertChild(u"elements", *elements);
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ObjectPattern *pattern)
{
    if (!m_enableScriptExpressions)
        return;
    auto current =
        std::make_shared<GenericScriptElement>(pattern->lbraceToken, pattern->rbraceToken);
    current->setKind(DomType::ScriptObject);
    if (!pattern->properties) {
        current->insertChild(u"properties", ScriptList(pattern->lbraceToken, pattern->rbraceToken));
        pushScriptElement(current);
        return;
    }
    // The entries need no change of kind here, as the end-visit for properties already made them
    // ScriptProperty.
    if (takeScriptListChild(*current, u"properties"))
        pushScriptElement(current);
}

// ---- yield

void VZelDomAstCreator::endVisit(YieldExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    // A bare `yield` ends at its keyword, while `yield x` reaches to the end of x.
    const SourceLocation last = expression->expression
                                    ? expression->expression->lastSourceLocation()
                                    : expression->yieldToken;
    auto current = std::make_shared<GenericScriptElement>(expression->yieldToken, last);
    current->setKind(DomType::ScriptYieldExpression);
    current->addLocation(YieldKeywordRegion, expression->yieldToken);
    if (expression->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

// ---- classes
//
// A class has no script kind of its own: it is a generic element of the
// generic kind, with its name, the expression it extends and the list of its
// members (methods, accessors, fields and static blocks, each a property
// whose initializer is the function or the field's value). Building it keeps
// the stack balanced, so that the code around a class gets its elements too.

bool VZelDomAstCreator::visit(ClassExpression *)
{
    return m_enableScriptExpressions;
}

void VZelDomAstCreator::endVisit(ClassExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptGenericElement);
    addIfValid(*current, IdentifierRegion, expression->identifierToken);
    addIfValid(*current, LeftBraceRegion, expression->lbraceToken);
    addIfValid(*current, RightBraceRegion, expression->rbraceToken);
    // The members were walked after the heritage, so for `class A extends B { m() {} }` the member
    // list lies above B. Each part is taken only if the class has it.
    if (expression->elements && !takeScriptListChild(*current, u"elements"))
        return;
    if (expression->heritage && !takeScriptChild(*current, u"heritage"))
        return;
    // A class without a name gets no name value.
    if (!expression->name.isEmpty())
        current->insertValue(u"name", VCborValue(expression->name.toString()));
    pushScriptElement(current);
}

// Declarations share the code of class expressions. The cast picks that overload; without it the
// call would resolve to this method again and never end.
bool VZelDomAstCreator::visit(ClassDeclaration *declaration)
{
    return visit(static_cast<ClassExpression *>(declaration));
}

void VZelDomAstCreator::endVisit(ClassDeclaration *declaration)
{
    endVisit(static_cast<ClassExpression *>(declaration));
}

} // namespace Dom
} // namespace VZelJS
