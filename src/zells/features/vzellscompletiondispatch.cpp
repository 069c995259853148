// The walk from the item at the cursor up to the first kind that has a
// handler, and the handlers that read the token locations of their item to
// choose the suggestions.

#include "zells/features/vzellscompletion.h"
#include "zells/features/vzellscompletion_p.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vstringlist.h"

using namespace VZelJS::Dom;
using VLspSpecification::CompletionItemKind;
using Position = VZelLSCompletion::VZelLSCompletionPosition;

namespace {

using Region = FileLocationRegion;

// Thin forward to regionOf, so the handlers below can name a token by its region alone. A token
// that the source lacks can come back as an invalid location, which insideReturnStatement tests
// for.
VZelJS::SourceLocation dispatchRegion(const DomItem &item, Region region)
{
    return VZelLSCompletion::regionOf(item, region);
}

} // namespace

// Entry point that returns a list. The handlers append through the back inserter, so the list
// keeps the order in which they add their suggestions and stays empty when none of them adds one.
VList<VLspSpecification::CompletionItem>
VZelLSCompletion::completions(const DomItem &itemAtCursor,
                              const CompletionContextStrings &context) const
{
    VList<CompletionItem> items;
    collectCompletions(itemAtCursor, context, std::back_inserter(items));
    return items;
}

// Climbs from the cursor's item towards the root and hands the request to the first kind with a
// handler. A handler gets two views: `current`, the ancestor whose tokens it measures against, and
// `position`, which keeps naming the item at the cursor however far the walk has climbed. Each
// handler ends the walk, even when it adds nothing, so an outer item is not asked as a second
// choice.
void VZelLSCompletion::collectCompletions(const DomItem &itemAtCursor,
                                          const CompletionContextStrings &context,
                                          BackInsertIterator result) const
{
    const Position position{itemAtCursor, context};
    DomItem current = itemAtCursor;
    for (;;) {
        // Reached when the walk has passed the root, or at once when the item at the cursor is
        // null. In both cases the result is left as it was.
        if (!current) {
            vCDebug(VZelLSUtils::utilsLog) << "No completion was found for current request.";
            return;
        }
        switch (current.internalKind()) {
        case DomType::ZelFile:
            return insideZelFileCompletion(current, position, result);
        case DomType::Import:
            return insideImportCompletion(current, position, result);
        case DomType::Pragma:
            return insidePragmaCompletion(current, position, result);
        case DomType::ZelObject:
            return insideZelObjectCompletion(current, position, result);
        case DomType::PropertyDefinition:
            return insidePropertyDefinitionCompletion(current, position, result);
        case DomType::Binding:
            return insideBindingCompletion(current, position, result);
        // Passes the item at the cursor rather than the block, so the statement suggestions are
        // worked out from where the user is typing.
        case DomType::ScriptBlockStatement:
            return suggestJSStatementCompletion(itemAtCursor, result);
        case DomType::ScriptLiteral:
            return insideScriptLiteralCompletion(current, position, result);
        case DomType::ScriptForStatement:
            return insideForStatementCompletion(current, position, result);
        case DomType::ScriptIfStatement:
            return insideIfStatement(current, position, result);
        case DomType::ScriptPostExpression:
            return insidePostExpression(current, position, result);
        case DomType::ScriptUnaryExpression:
            return insideUnaryExpression(current, position, result);
        case DomType::ScriptBinaryExpression:
            // In `return a.b` with the cursor on `b`, the innermost binary expression is the
            // member access itself, and its dot is no operator with two free operands. The break
            // leaves the switch, not the loop, so the walk goes on and the return statement
            // decides.
            if (VZelLSUtils::isFieldMemberExpression(current))
                break;
            return insideBinaryExpressionCompletion(current, position, result);
        // These three kinds share one handler, because what matters in each of them is whether the
        // cursor is past the `=`.
        case DomType::ScriptVariableDeclarationEntry:
        case DomType::ScriptProperty:
        case DomType::ScriptPattern:
            return insideScriptPattern(current, position, result);
        case DomType::ScriptReturnStatement:
            return insideReturnStatement(current, position, result);
        case DomType::ScriptCallExpression:
            return insideCallExpression(current, position, result);
        // A type directly below an object is that object's type name, so the object's handler
        // takes over with the object as its item. In other places a type can also be a value type,
        // hence the wider filter and the Class kind instead of Constructor.
        case DomType::ScriptType: {
            const DomItem parent = current.directParent();
            if (parent.internalKind() == DomType::ZelObject)
                return insideZelObjectCompletion(parent, position, result);
            return suggestReachableTypes(itemAtCursor, ObjectType | ValueType,
                                         CompletionItemKind::Class, result);
        }
        case DomType::ScriptSwitchStatement:
            return insideSwitchStatement(current, position, result);
        case DomType::ScriptCaseBlock:
            return insideCaseBlock(current, position, result);
        case DomType::ScriptCaseClause:
            return insideCaseClause(current, position, result);
        case DomType::ScriptDefaultClause:
            // In front of the `default` keyword the cursor is not yet in this clause. The walk
            // goes on to the enclosing item, so that a case block can relate the cursor to the
            // case before it.
            if (ctxBeforeStatement(position, current, Region::DefaultKeywordRegion))
                break;
            return insideDefaultClause(current, position, result);
        case DomType::ScriptWhileStatement:
            return insideWhileStatement(current, position, result);
        case DomType::ScriptDoWhileStatement:
            return insideDoWhileStatement(current, position, result);
        case DomType::ScriptForEachStatement:
            return insideForEachStatement(current, position, result);
        case DomType::ScriptTemplateLiteral:
            return insideTemplateLiteral(current, position, result);
        case DomType::ScriptThrowStatement:
            return insideThrowStatement(current, position, result);
        case DomType::ScriptLabelledStatement:
            return insideLabelledStatement(current, position, result);
        case DomType::ScriptBreakStatement:
            return insideBreakStatement(current, position, result);
        case DomType::ScriptContinueStatement:
            return insideContinueStatement(current, position, result);
        case DomType::ScriptConditionalExpression:
            return insideConditionalExpression(current, position, result);
        case DomType::ScriptParenthesizedExpression:
            return insideParenthesizedExpression(current, position, result);
        case DomType::ScriptNewExpression:
            return insideNewExpression(current, position, result);
        case DomType::ScriptNewMemberExpression:
            return insideNewMemberExpression(current, position, result);
        // Names being declared, literals without members, comments: nothing.
        case DomType::Id:
        case DomType::MethodInfo:
        case DomType::Comment:
        case DomType::ScriptRegExpLiteral:
        case DomType::ScriptVariableDeclaration:
        case DomType::ScriptFormalParameter:
        case DomType::ScriptArray:
        case DomType::ScriptObject:
        case DomType::ScriptElision:
        case DomType::ScriptArrayEntry:
        case DomType::ScriptTemplateStringPart:
        case DomType::ScriptTryCatchStatement:
        case DomType::ScriptThisExpression:
        case DomType::ScriptSuperLiteral:
            // Returning here differs from the default branch below: it stops the walk, so an
            // enclosing object, binding or statement cannot offer its own suggestions for these
            // places.
            return;
        // A kind without a case of its own passes the request to its parent. A newly added kind
        // therefore takes on the suggestions of whatever encloses it until it gets a case here.
        default:
            break;
        }
        // The step up that makes the loop end: each round either returns or moves one level closer
        // to the root, whose parent is null.
        current = current.directParent();
    }
}

// ---- The Zel structure

void VZelLSCompletion::insideZelFileCompletion(const DomItem &file, const Position &position,
                                               BackInsertIterator result) const
{
    if (insideImportOrPragmaLine(file, position, result))
        return;
    // The keywords can start only a fresh line, so both conditions must hold: the cursor is at the
    // start of the line and the context has no base.
    if (position.cursorContext.isAtLineStart() && position.cursorContext.base().isEmpty()) {
        // The items carry just a label and a kind. Under the language server protocol a client
        // then inserts the label itself, so the label must be the exact keyword.
        for (const char16_t *keyword : {u"pragma", u"import"})
            *result = VZelLSCompletionPrivate::completionItem(VString(keyword),
                                                              CompletionItemKind::Keyword);
    }
    // Runs with or without the keywords above, because a line at file level may also begin the
    // root object. At the start of a line the user sees the keywords first, then the types.
    suggestReachableTypes(file.containingFile(), ObjectType, CompletionItemKind::Constructor,
                          result);
}

// Splits the object at its braces: before `{` the type name is being completed, between the braces
// a new member is. After `}` nothing is offered. insideBindingCompletion and the ScriptType case
// also call this with an object they looked up, so `object` need not be an ancestor the walk has
// visited.
void VZelLSCompletion::insideZelObjectCompletion(const DomItem &object, const Position &position,
                                                 BackInsertIterator result) const
{
    const SourceLocation leftBrace = dispatchRegion(object, Region::LeftBraceRegion);
    const SourceLocation rightBrace = dispatchRegion(object, Region::RightBraceRegion);

    if (beforeLocation(position, leftBrace)) {
        // The object's type name is being typed.
        suggestReachableTypes(position.itemAtCursor, ObjectType, CompletionItemKind::Constructor,
                              result);
        // The same text means different things by its place. In `a: Foo {}` the object is the
        // value of a binding, so the snippets for the right of the colon fit; elsewhere the name
        // might still become the left side of a binding.
        if (object.directParent().internalKind() == DomType::Binding)
            suggestSnippetsForRightHandSideOfBinding(position.itemAtCursor, result);
        else
            suggestSnippetsForLeftHandSideOfBinding(position.itemAtCursor, result);
        // In a dotted name such as `A.B {` the cursor's item is a member access, and the
        // expression completion is asked as well, since it can work from the part before the dot.
        if (VZelLSUtils::isFieldMemberExpression(position.itemAtCursor))
            suggestJSExpressionCompletion(position.itemAtCursor, result);
        // Leaves before the member snippets, which would be out of place in front of the opening
        // brace.
        return;
    }
    if (!betweenLocations(leftBrace, position, rightBrace))
        return;

    // A new member of the object.
    static constexpr const char *prefixes[] = {"",
                                               "default ",
                                               "final ",
                                               "required ",
                                               "readonly ",
                                               "default final ",
                                               "default required ",
                                               "final required ",
                                               "final readonly ",
                                               "default final required "};
    // Each prefix keeps its trailing blank so that it can be joined directly to `property`. For
    // "default " the first snippet is labelled `default property type name;` and inserts `default
    // property ${1:type} ${0:name};`: the editor stops at the type first and ends on the name. In
    // the form with a value the name is stop 2 and the value is the final stop.
    for (const char *prefix : prefixes) {
        // The copy into a std::string is what makes the `+` below join text; two plain character
        // pointers cannot be added.
        const std::string p(prefix);
        if (p != "readonly ")
            *result = makeSnippet(p + "property type name;", p + "property ${1:type} ${0:name};");
        *result = makeSnippet(p + "property type name: value;",
                              p + "property ${1:type} ${2:name}: ${0:value};");
    }
    *result = makeSnippet("signal name(arg1:type1, ...)", "signal ${1:name}($0)");
    *result = makeSnippet("signal name;", "signal ${0:name};");
    *result = makeSnippet("required name;", "required ${0:name};");
    *result = makeSnippet("function name(args...): returnType { statements...}",
                          "function ${1:name}($2): ${3:returnType} {\n\t$0\n}");
    *result = makeSnippet("enum name { Values...}", "enum ${1:name} {\n\t${0:values}\n}");
    *result = makeSnippet("component Name: BaseType { ... }",
                          "component ${1:name}: ${2:baseType} {\n\t$0\n}");
    // Besides declaring something new, a line in an object can bind an existing property or hold a
    // child object, so the names for bindings, the types and the matching snippets follow the
    // declarations.
    suggestBindingCompletion(position.itemAtCursor, result);
    suggestReachableTypes(object.containingFile(), ObjectType, CompletionItemKind::Constructor,
                          result);
    suggestSnippetsForLeftHandSideOfBinding(position.itemAtCursor, result);
}

namespace {

// Walks `names` (a dotted binding name) as properties from `scope`; the scope
// reached, or null when a part is no property or its type is unknown.
VZelJSScope::ConstPtr scopeOfBindingTarget(VZelJSScope::ConstPtr scope, const VString &dotted)
{
    // For "a.b" the first round looks up `a` in the starting scope and moves to the type of `a`;
    // the second looks up `b` there, and the type of `b` is returned. The scope is tested at the
    // start of each round, so an unknown type halfway gives null instead of a call on a null
    // scope.
    for (const VString &part : dotted.split(u'.')) {
        if (!scope || !scope->hasProperty(part))
            return nullptr;
        scope = scope->property(part).type();
    }
    // This can still be null after the last part, when that property exists but its type is
    // unknown. Callers must test the result.
    return scope;
}

} // namespace

// Tells three places apart: after the colon a value is wanted, in front of the binding a new
// member of the object, and otherwise the name itself is being typed. The order counts, since the
// last case has no test of its own and takes whatever the first two leave.
void VZelLSCompletion::insideBindingCompletion(const DomItem &binding, const Position &position,
                                               BackInsertIterator result) const
{
    // The position tests use this item, whereas the owner type and the dotted name further down
    // are read from `binding` itself.
    const DomItem containingBinding =
        binding.filterUp([](DomType kind, const DomItem &) { return kind == DomType::Binding; },
                         FilterUpOptions::ReturnOuter);

    if (cursorAfterColon(containingBinding, position)) {
        // An expression can stand on the right of any binding, so this comes before the type
        // lookup and does not depend on its outcome.
        suggestJSExpressionCompletion(position.itemAtCursor, result);
        const auto owner =
            VZelLSUtils::resolveExpressionType(binding, VZelLSUtils::ResolveOwnerType);
        // Without an owner type there is no scope in which to look up the bound name, so the
        // expression suggestions stay the only ones.
        if (owner) {
            const VZelJSScope::ConstPtr target = scopeOfBindingTarget(
                owner->semanticScope, binding.field(u"name").value().toString());
            // An object can be the value only where the property holds a reference. A property of
            // a value type, such as a number, gets no object types. An unknown target counts as a
            // possible reference, so a failed lookup offers too much rather than too little.
            if (!target || target->isReferenceType()) {
                suggestReachableTypes(position.itemAtCursor, ObjectType,
                                      CompletionItemKind::Constructor, result);
                suggestSnippetsForRightHandSideOfBinding(position.itemAtCursor, result);
            }
        }
        return;
    }
    // In front of the binding the user is starting another member, so the containing object
    // answers as if the cursor stood on free space. It checks the cursor against its own braces
    // again.
    if (cursorInFrontOfItem(containingBinding, position)) {
        insideZelObjectCompletion(binding.containingObject(), position, result);
        return;
    }
    // A half-typed name is still open: it may become a bound property, the type of a child object
    // or the start of a snippet, so all three sources are asked.
    suggestBindingCompletion(position.itemAtCursor, result);
    suggestReachableTypes(position.itemAtCursor, ObjectType, CompletionItemKind::Constructor,
                          result);
    suggestSnippetsForLeftHandSideOfBinding(position.itemAtCursor, result);
}

// ---- Script elements

void VZelLSCompletion::insideScriptLiteralCompletion(const DomItem &, const Position &position,
                                                     BackInsertIterator result) const
{
    // The item itself is not needed, as the decision rests on the cursor's context alone. With a
    // non-empty base nothing is offered.
    if (position.cursorContext.base().isEmpty())
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideCallExpression(const DomItem &item, const Position &position,
                                            BackInsertIterator result) const
{
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // Covers the callee and the arguments: in `f(a, b)` both `f` and the places inside the
    // parentheses count. Past the closing parenthesis nothing is added.
    if (beforeLocation(position, left) || betweenLocations(left, position, right))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideReturnStatement(const DomItem &item, const Position &position,
                                             BackInsertIterator result) const
{
    // The concise body of an arrow function is a return statement without
    // the keyword: all of it is the returned expression.
    const SourceLocation keyword = dispatchRegion(item, Region::ReturnKeywordRegion);
    // The validity test comes first and settles the case without a keyword, so there the cursor is
    // not compared with a location that does not exist. With a keyword, as in `return x`, the
    // cursor must be past `return`.
    if (!isValidLocation(keyword) || afterLocation(keyword, position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideThrowStatement(const DomItem &item, const Position &position,
                                            BackInsertIterator result) const
{
    // The thrown expression follows the keyword, so a cursor on or before `throw` gets nothing.
    if (afterLocation(dispatchRegion(item, Region::ThrowKeywordRegion), position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideNewExpression(const DomItem &item, const Position &position,
                                           BackInsertIterator result) const
{
    // Handles the form without an argument list, so everything after `new` belongs to the
    // expression and no closing token needs checking.
    if (afterLocation(dispatchRegion(item, Region::NewKeywordRegion), position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideNewMemberExpression(const DomItem &item, const Position &position,
                                                 BackInsertIterator result) const
{
    const SourceLocation newKeyword = dispatchRegion(item, Region::NewKeywordRegion);
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // In `new A(b)` there are two separate stretches, the `A` between `new` and `(` and the `b`
    // between the parentheses. Testing them apart leaves out a cursor past the `)`.
    if (betweenLocations(newKeyword, position, left) || betweenLocations(left, position, right))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideSwitchStatement(const DomItem &item, Position position,
                                             BackInsertIterator result) const
{
    // Only the value in the head is completed here. For a cursor in the body the walk meets the
    // case block or a clause first, and those have their own handlers.
    if (betweenLocations(dispatchRegion(item, Region::LeftParenthesisRegion), position,
                         dispatchRegion(item, Region::RightParenthesisRegion)))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideParenthesizedExpression(const DomItem &item, const Position &position,
                                                     BackInsertIterator result) const
{
    // The closing parenthesis bounds the range, so a cursor behind the whole expression gets no
    // suggestions from here.
    if (betweenLocations(dispatchRegion(item, Region::LeftParenthesisRegion), position,
                         dispatchRegion(item, Region::RightParenthesisRegion)))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideBinaryExpressionCompletion(const DomItem &item,
                                                        const Position &position,
                                                        BackInsertIterator result) const
{
    const SourceLocation op = dispatchRegion(item, Region::OperatorTokenRegion);
    // Both operands accept an expression, so `a` and `b` in `a + b` are treated alike; only a
    // cursor on the operator itself is left out. Member accesses are also binary expressions, but
    // the dispatcher passes them on to their parent.
    if (beforeLocation(position, op) || afterLocation(op, position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideUnaryExpression(const DomItem &item, const Position &position,
                                             BackInsertIterator result) const
{
    // A prefix operator such as `!` has its operand behind it, so only that side is completed.
    if (afterLocation(dispatchRegion(item, Region::OperatorTokenRegion), position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insidePostExpression(const DomItem &item, const Position &position,
                                            BackInsertIterator result) const
{
    // The mirror image of the unary case: in `i++` the operand stands in front of the operator.
    if (beforeLocation(position, dispatchRegion(item, Region::OperatorTokenRegion)))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideScriptPattern(const DomItem &item, const Position &position,
                                           BackInsertIterator result) const
{
    // In `let x = y` only the `y` side is an expression. The name in front of the `=` is being
    // declared, so existing names are not offered for it.
    if (afterLocation(dispatchRegion(item, Region::EqualTokenRegion), position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideVariableDeclarationEntry(const DomItem &item, const Position &position,
                                                      BackInsertIterator result) const
{
    insideScriptPattern(item, position, result);
}

void VZelLSCompletion::insideConditionalExpression(const DomItem &item, const Position &position,
                                                   BackInsertIterator result) const
{
    const SourceLocation question = dispatchRegion(item, Region::QuestionMarkTokenRegion);
    const SourceLocation colon = dispatchRegion(item, Region::ColonTokenRegion);
    // Each of the three parts of `a ? b : c` is an expression. The middle one needs both tokens as
    // bounds; the outer ones need just one, and a cursor on a token falls into none of them.
    if (beforeLocation(position, question) || betweenLocations(question, position, colon) ||
        afterLocation(colon, position))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideTemplateLiteral(const DomItem &, const Position &position,
                                             BackInsertIterator result) const
{
    // No token test is needed: for a cursor in the plain text the dispatcher stops at the string
    // part, before the walk gets here.
    suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideDefaultClause(const DomItem &item, const Position &position,
                                           BackInsertIterator result) const
{
    // The colon separates the clause's head from its statements, so in `default: f()` only the
    // part from `f` onwards is completed.
    if (afterLocation(dispatchRegion(item, Region::ColonTokenRegion), position))
        suggestJSStatementCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideLabelledStatement(const DomItem &item, const Position &position,
                                               BackInsertIterator result) const
{
    // A label has the same shape as a default clause, a head followed by a colon and then a
    // statement, as in `outer: for (...)`. Any change to the colon rule in insideDefaultClause
    // therefore applies to labels too.
    insideDefaultClause(item, position, result);
}

void VZelLSCompletion::insideIfStatement(const DomItem &item, const Position &position,
                                         BackInsertIterator result) const
{
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    const SourceLocation elseKeyword = dispatchRegion(item, Region::ElseKeywordRegion);
    // In `if (a) b else c` the parentheses around `a` take an expression, while `b` and `c` take
    // statements. The `else` token splits the two branches, so a cursor on the keyword itself
    // matches neither test.
    if (betweenLocations(left, position, right))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
    else if (betweenLocations(right, position, elseKeyword) || afterLocation(elseKeyword, position))
        suggestJSStatementCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideWhileStatement(const DomItem &item, const Position &position,
                                            BackInsertIterator result) const
{
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // In `while (a) b` the condition `a` takes an expression and everything past the `)` is the
    // body, which takes a statement.
    if (betweenLocations(left, position, right))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
    else if (afterLocation(right, position))
        suggestJSStatementCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideDoWhileStatement(const DomItem &item, const Position &position,
                                              BackInsertIterator result) const
{
    const SourceLocation doKeyword = dispatchRegion(item, Region::DoKeywordRegion);
    const SourceLocation whileKeyword = dispatchRegion(item, Region::WhileKeywordRegion);
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // Here the body precedes the condition: in `do { b } while (a)` the statement range lies
    // between the two keywords. Nothing follows the closing parenthesis that belongs to the loop,
    // so there is no third range.
    if (betweenLocations(doKeyword, position, whileKeyword))
        suggestJSStatementCompletion(position.itemAtCursor, result);
    else if (betweenLocations(left, position, right))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideForStatementCompletion(const DomItem &item, const Position &position,
                                                    BackInsertIterator result) const
{
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation first = dispatchRegion(item, Region::FirstSemicolonTokenRegion);
    const SourceLocation second = dispatchRegion(item, Region::SecondSemicolonRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // The first slot of `for (let i = 0; i < n; ++i)` may hold an expression or a declaration, the
    // other two only expressions.
    if (betweenLocations(left, position, first)) {
        suggestJSExpressionCompletion(position.itemAtCursor, result);
        // The semicolon that ends this slot is already part of the loop's head, so the declaration
        // snippets must not bring one of their own.
        suggestVariableDeclarationStatementCompletion(result, WithoutSemicolon);
    } else if (betweenLocations(first, position, second) ||
               betweenLocations(second, position, right)) {
        suggestJSExpressionCompletion(position.itemAtCursor, result);
    } else if (afterLocation(right, position)) {
        suggestJSStatementCompletion(position.itemAtCursor, result);
    }
}

void VZelLSCompletion::insideForEachStatement(const DomItem &item, const Position &position,
                                              BackInsertIterator result) const
{
    const SourceLocation left = dispatchRegion(item, Region::LeftParenthesisRegion);
    const SourceLocation inOf = dispatchRegion(item, Region::InOfTokenRegion);
    const SourceLocation right = dispatchRegion(item, Region::RightParenthesisRegion);
    // In `for (const x of xs) f(x)` the left side may declare a variable or name an existing one,
    // so both kinds are offered. After `in` or `of` only an expression fits, and past the `)` the
    // body starts.
    if (betweenLocations(left, position, inOf)) {
        suggestJSExpressionCompletion(position.itemAtCursor, result);
        suggestVariableDeclarationStatementCompletion(result, WithSemicolon);
    } else if (betweenLocations(inOf, position, right)) {
        suggestJSExpressionCompletion(position.itemAtCursor, result);
    } else if (afterLocation(right, position)) {
        suggestJSStatementCompletion(position.itemAtCursor, result);
    }
}

void VZelLSCompletion::insideCaseClause(const DomItem &item, const Position &position,
                                        BackInsertIterator result) const
{
    const SourceLocation caseKeyword = dispatchRegion(item, Region::CaseKeywordRegion);
    const SourceLocation colon = dispatchRegion(item, Region::ColonTokenRegion);
    // In `case a: b` the colon ends the value to compare with and starts the statements of the
    // clause.
    if (betweenLocations(caseKeyword, position, colon))
        suggestJSExpressionCompletion(position.itemAtCursor, result);
    else if (afterLocation(colon, position))
        suggestJSStatementCompletion(position.itemAtCursor, result);
}

void VZelLSCompletion::insideCaseBlock(const DomItem &item, const Position &position,
                                       BackInsertIterator result) const
{
    if (!betweenLocations(dispatchRegion(item, Region::LeftBraceRegion), position,
                          dispatchRegion(item, Region::RightBraceRegion)))
        return;
    // A cursor in the block but outside every clause still continues the case before it, if there
    // is one. In `case 1: f(); |` new text would belong to `case 1`.
    const DomItem previousCase = previousCaseOfCaseBlock(item, position);
    if (previousCase)
        suggestJSStatementCompletion(previousCase, result);
    else
        suggestCaseAndDefaultStatementCompletion(result);
}

void VZelLSCompletion::insideContinueStatement(const DomItem &item, const Position &position,
                                               BackInsertIterator result) const
{
    // Only a label can follow the keyword, so no expressions or statements are offered. The search
    // starts from the `continue` statement itself, not from the item at the cursor.
    if (afterLocation(dispatchRegion(item, Region::ContinueKeywordRegion), position))
        collectLabels(item, result);
}

void VZelLSCompletion::insideBreakStatement(const DomItem &item, const Position &position,
                                            BackInsertIterator result) const
{
    // Same rule as for `continue`: past the keyword the one thing that fits is a label, looked up
    // from the `break` statement.
    if (afterLocation(dispatchRegion(item, Region::BreakKeywordRegion), position))
        collectLabels(item, result);
}
