// The import visitor's handlers of JavaScript: function and lexical scopes
// and the names declared in them.

#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace {

using Kind = VZelJSScope::JavaScriptIdentifier::Kind;

// The node's whole extent as one location: start, line and column come from the first token, and
// the length is stretched to the end of the last one. A first token at offset 10 and a last token
// ending at 31 give length 21. When the last token is not valid, or ends no later than the first
// begins, the first token's own length stays.
VZelJS::SourceLocation statementSpan(Node *node)
{
    VZelJS::SourceLocation location = node->firstSourceLocation();
    const VZelJS::SourceLocation last = node->lastSourceLocation();
    if (last.isValid() && last.end() > location.begin())
        location.length = last.end() - location.begin();
    return location;
}

} // namespace

void VZelJSImportVisitor::declareJSName(const VZelJSScope::Ptr &scope, const VString &name,
                                        const VZelJS::SourceLocation &location,
                                        VZelJSScope::JavaScriptIdentifier::Kind kind, bool isConst,
                                        const VString &typeName)
{
    // Functions and classes may come without a name, so the handlers pass node->name unchecked and
    // an empty one is dropped here.
    if (!scope || name.isEmpty())
        return;
    VZelJSScope::JavaScriptIdentifier identifier;
    identifier.kind = kind;
    identifier.location = location;
    identifier.isConst = isConst;
    if (!typeName.isEmpty()) {
        identifier.typeName = typeName;
        // resolveType() gives null for a type it does not know. The written name stays in typeName
        // even then, so an unknown annotation is still visible to readers of the identifier.
        identifier.scope = resolveType(typeName);
    }
    scope->insertJSIdentifier(name, identifier);
}

// Declares every name an element binds: a plain name, or the names of a
// destructuring pattern (walked with a stack of its own, not recursively).
void VZelJSImportVisitor::declareJS(const VZelJSScope::Ptr &scope, PatternElement *element,
                                    VZelJSScope::JavaScriptIdentifier::Kind kind, bool isConst)
{
    // Names are taken from the end of the stack, so siblings are declared last to first: for `{a,
    // b: [c]}` the property b is unfolded first, c is declared, and a comes after it. A null
    // element may be pushed, since null entries are skipped when taken.
    VList<Node *> stack{element};
    while (!stack.isEmpty()) {
        Node *node = stack.takeLast();
        if (!node)
            continue;
        if (auto *pattern = cast<PatternElement>(node)) {
            // The annotated type is passed on for names of elements alone; names from properties
            // and from plain identifiers are declared without a type.
            if (!pattern->bindingIdentifier.isEmpty()) {
                declareJSName(scope, VString(pattern->bindingIdentifier), pattern->identifierToken,
                              kind, isConst,
                              pattern->typeAnnotation && pattern->typeAnnotation->type
                                  ? pattern->typeAnnotation->type->toString()
                                  : VString());
            }
            // Null for a plain name. For a nested pattern this is the ArrayPattern or
            // ObjectPattern whose names follow.
            stack.append(pattern->bindingTarget);
        } else if (auto *property = cast<PatternProperty>(node)) {
            if (!property->bindingIdentifier.isEmpty())
                declareJSName(scope, VString(property->bindingIdentifier),
                              property->identifierToken, kind, isConst);
            stack.append(property->bindingTarget);
        } else if (auto *array = cast<ArrayPattern>(node)) {
            for (PatternElementList *it = array->elements; it; it = it->next)
                stack.append(it->element);
        } else if (auto *object = cast<ObjectPattern>(node)) {
            for (PatternPropertyList *it = object->properties; it; it = it->next)
                stack.append(it->property);
        } else if (auto *identifier = cast<IdentifierExpression>(node)) {
            declareJSName(scope, VString(identifier->name()), identifier->identifierToken, kind,
                          isConst);
        }
    }
}

bool VZelJSImportVisitor::visit(Block *node)
{
    if (m_structureOnly)
        return true;
    enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"block"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(Block *node)
{
    // Called in structure-only mode too, where visit() entered nothing. leave() gets the node for
    // this reason: it must leave the current scope alone when the node did not open it. The other
    // endVisit() handlers here rely on the same.
    leave(node);
}

bool VZelJSImportVisitor::visit(VariableDeclarationList *node)
{
    if (m_structureOnly)
        return true;
    // The handler goes through the whole list from the node visited, so for `let a = b, b = 1`
    // both names are declared before the walk reaches the first initialiser.
    for (VariableDeclarationList *it = node; it; it = it->next) {
        PatternElement *declaration = it->declaration;
        if (!declaration)
            continue;
        // `var` skips the blocks around it and goes to the function, while `let` and `const` stay
        // in the scope being visited. The three keywords therefore differ in target, kind and the
        // const flag.
        const bool isVar = declaration->scope == VariableScope::Var;
        declareJS(isVar ? functionScopeAround() : m_current, declaration,
                  isVar ? Kind::FunctionScoped : Kind::LexicalScoped,
                  declaration->scope == VariableScope::Const);
    }
    return true;
}

bool VZelJSImportVisitor::visit(ForStatement *node)
{
    if (m_structureOnly)
        return true;
    // Entered before the walk reaches the loop's head, so the `i` of `for (let i = 0; ...)` is
    // declared in this scope and not in the one around the loop.
    enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"for"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(ForStatement *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(ForEachStatement *node)
{
    if (m_structureOnly)
        return true;
    auto scope =
        enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"forEach"_s, statementSpan(node));
    // In `for (x of list)` the left side is an expression that uses an existing name, so nothing
    // is declared. `for (const x of list)` puts x in the loop's own scope, and `var x` goes to the
    // function around it.
    if (auto *declaration = cast<PatternElement>(node->lhs);
        declaration && declaration->isVariableDeclaration()) {
        const bool isVar = declaration->scope == VariableScope::Var;
        declareJS(isVar ? functionScopeAround() : scope, declaration,
                  isVar ? Kind::FunctionScoped : Kind::LexicalScoped,
                  declaration->scope == VariableScope::Const);
    }
    return true;
}

void VZelJSImportVisitor::endVisit(ForEachStatement *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(WithStatement *node)
{
    if (m_structureOnly)
        return true;
    enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"with"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(WithStatement *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(CaseBlock *node)
{
    if (m_structureOnly)
        return true;
    // One scope serves all clauses of the switch, as in the language: a `let` written under one
    // case is also in scope under the next.
    enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"case"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(CaseBlock *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(Catch *node)
{
    if (m_structureOnly)
        return true;
    auto scope =
        enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"catch"_s, statementSpan(node));
    // `catch { ... }` without a parameter has no pattern, but still opens its scope.
    if (node->patternElement)
        declareJS(scope, node->patternElement, Kind::LexicalScoped, false);
    return true;
}

void VZelJSImportVisitor::endVisit(Catch *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(FunctionDeclaration *node)
{
    if (m_structureOnly)
        return true;
    // A declaration inside JavaScript names the function in the scope around
    // it; one among an object's members is a method (see UiSourceElement).
    if (m_current && m_current->scopeType() != VZelJSScope::ZELScope)
        declareJSName(functionScopeAround(), VString(node->name), node->identifierToken(),
                      Kind::FunctionScoped, false);
    // The name has to be declared before this scope is entered. functionScopeAround() starts at
    // the current scope and would otherwise find the new function itself, hiding the name from the
    // code around it.
    auto scope = enterJavaScriptScope(node, VZelJSScope::JSFunctionScope, u"function"_s,
                                      statementSpan(node));
    scope->setInternalName(VString(node->name));
    return true;
}

void VZelJSImportVisitor::endVisit(FunctionDeclaration *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(FunctionExpression *node)
{
    if (m_structureOnly)
        return true;
    auto scope = enterJavaScriptScope(node, VZelJSScope::JSFunctionScope,
                                      node->isArrowFunction ? u"arrow"_s : u"function"_s,
                                      statementSpan(node));
    scope->setInternalName(VString(node->name));
    // A named function expression knows itself by its name, inside only.
    if (!node->isArrowFunction && !node->name.isEmpty())
        declareJSName(scope, VString(node->name), node->identifierToken(), Kind::FunctionScoped,
                      false);
    return true;
}

void VZelJSImportVisitor::endVisit(FunctionExpression *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(FormalParameterList *node)
{
    if (m_structureOnly)
        return true;
    // The walk gets here after the function's visit(), so m_current is the function's own scope.
    // Destructured parameters such as `{a, b}` declare a and b as parameters of their own.
    for (FormalParameterList *it = node; it; it = it->next) {
        if (it->element)
            declareJS(m_current, it->element, Kind::Parameter, false);
    }
    return true;
}

bool VZelJSImportVisitor::visit(ClassExpression *node)
{
    if (m_structureOnly)
        return true;
    auto scope =
        enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"class"_s, statementSpan(node));
    // The name of a class expression is noted on its scope but declared nowhere, unlike that of a
    // class declaration.
    scope->setInternalName(VString(node->name));
    return true;
}

void VZelJSImportVisitor::endVisit(ClassExpression *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(ClassDeclaration *node)
{
    if (m_structureOnly)
        return true;
    // Declared before the class scope opens, so the name belongs to the scope that holds the
    // declaration and the code after the class can see it.
    declareJSName(m_current, VString(node->name), node->identifierToken, Kind::LexicalScoped,
                  false);
    auto scope =
        enterJavaScriptScope(node, VZelJSScope::JSLexicalScope, u"class"_s, statementSpan(node));
    scope->setInternalName(VString(node->name));
    return true;
}

void VZelJSImportVisitor::endVisit(ClassDeclaration *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(Program *node)
{
    if (m_structureOnly)
        return true;
    // A function scope, not a lexical one, so that a `var` at the top level finds a function scope
    // to be declared in. Modules do the same.
    enterJavaScriptScope(node, VZelJSScope::JSFunctionScope, u"program"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(Program *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(ESModule *node)
{
    if (m_structureOnly)
        return true;
    enterJavaScriptScope(node, VZelJSScope::JSFunctionScope, u"module"_s, statementSpan(node));
    return true;
}

void VZelJSImportVisitor::endVisit(ESModule *node)
{
    leave(node);
}
