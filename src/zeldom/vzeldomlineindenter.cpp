/*
 * Computes the indentation of code line by line with a stack of syntactic contexts. Each line
 * starts from the FormatTextStatus left by the line before it: the constructor splits it into
 * tokens, handleTokens feeds them to handleToken, and that pushes and pops contexts, each saving
 * the depth to return to. indentForLineStartingWithToken reads the old status and the first token
 * to place a line. Since contexts store columns, indentLine then replays the tokens at the new
 * position, and the resulting currentStatus serves as the start for the next line.
 */
#include "zeldom/vzeldomlineindenter.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vlogging.h"

#include <algorithm>

namespace VZelJS {
namespace Dom {

using namespace Grammar;
using StateType = FormatTextStatus::StateType;

// The threshold is set to warnings, so the trace of tokens and states written below shows up only
// when debug output is enabled for this category.
V_STATIC_LOGGING_CATEGORY(formatterLog, "vyr.zeldom.formatter", VtWarningMsg)

namespace {

// Contexts that end an expression: leaving a statement stops below them.
bool isExpressionEndState(StateType type)
{
    // leaveState stops popping at these contexts, and defaultOnEnter searches for the same ones to
    // find where the current statement begins. A type added here changes both.
    switch (type) {
    case StateType::TopmostIntro:
    case StateType::TopJs:
    case StateType::ObjectdefinitionOpen:
    case StateType::ParenOpen:
    case StateType::BracketOpen:
    case StateType::ObjectliteralOpen:
    case StateType::JsblockOpen:
    case StateType::SubstatementOpen:
    case StateType::DoStatement:
    case StateType::CaseCont:
        return true;
    default:
        return false;
    }
}

bool isSemicolon(int kind)
{
    return kind == Tok_Semicolon || kind == Tok_AutomaticSemicolon ||
           kind == Tok_CompatibilitySemicolon;
}

// The declarative keywords that stand where an expression may start.
bool isZelExpressionWord(int kind)
{
    return Token::lexKindIsZelReserved(kind) && kind != Tok_Enum && kind != Tok_Component;
}

int columnOf(VStringView text, int startColumn, const FormatOptions &options)
{
    return LineWriter::columnAfter(text, startColumn, options.tabSize);
}

} // namespace

VString FormatTextStatus::stateToString(StateType type)
{
    const char *key = vMetaEnumOf<StateType>()->valueToKey(int(type));
    return key ? VString::fromUtf8(key) : VString();
}

// TopmostIntro at depth 0 is the floor of the stack: leaveState does not pop it and the downward
// searches end at it. A status without it is of no use to handleToken, which only warns on an
// empty stack.
FormatTextStatus FormatTextStatus::initialStatus()
{
    FormatTextStatus status;
    status.pushState(StateType::TopmostIntro, 0);
    return status;
}

// Counts from the top: with three contexts, state(0) is the last one pushed and state(2) the
// first. Beyond the stack it returns a default State, so callers can look at state(1) or state(2)
// without checking the size.
FormatTextStatus::State FormatTextStatus::state(int belowTop) const
{
    if (belowTop < 0 || belowTop >= states.size())
        return State();
    return states.at(states.size() - 1 - belowTop);
}

void FormatTextStatus::pushState(StateType type, int savedIndentDepth)
{
    // Indentations computed from columns may leave the range of the saved
    // depth: keep the nearest value rather than wrap around.
    const int clamped = std::clamp(savedIndentDepth, 0, 0xffff);
    // A depth of -3 is stored as 0 and one of 70000 as 65535.
    states.append(State{vuint16(clamped), type});
}

FormatTextStatus::State FormatTextStatus::popState()
{
    if (states.isEmpty())
        return State();
    const State top = states.last();
    states.removeLast();
    return top;
}

// Scanning resumes from the lexer state of the previous line, so a line that begins inside a
// comment or string is split correctly. The tokens and the new lexer state are computed just once
// here; later replays reuse them, because neither depends on the indentation.
FormatPartialStatus::FormatPartialStatus(VStringView line, const FormatOptions &options,
                                         const FormatTextStatus &initialStatus)
    : line(line), options(options), initialStatus(initialStatus), currentStatus(initialStatus),
      indent(initialStatus.finalIndent)
{
    Scanner scanner;
    scanner.zelMode = true;
    scanner.htmlComments = options.htmlComments;
    lineTokens = scanner(line, initialStatus.lexerState);
    currentStatus.lexerState = scanner.state();
}

// Processes the line where it stands now, without moving it. Call indentLine on the result to
// place it; after that its currentStatus describes the moved line.
FormatPartialStatus formatCodeLine(VStringView line, const FormatOptions &options,
                                   const FormatTextStatus &initialStatus)
{
    FormatPartialStatus status(line, options, initialStatus);
    status.handleTokens();
    return status;
}

Token FormatPartialStatus::tokenAt(int i) const
{
    if (i < 0 || i >= lineTokens.size())
        return Token();
    return lineTokens.at(i);
}

// Gives the column the character has once the line is shifted by indentOffset, not its raw place
// in the text. An index outside the line is clamped to its start or end.
int FormatPartialStatus::column(vsizetype index) const
{
    if (index < 0)
        index = 0;
    if (index > line.size())
        index = line.size();
    return columnOf(line.left(index), indentOffset, options);
}

VStringView FormatPartialStatus::tokenText(const Token &token) const
{
    return token.text(line);
}

// Chooses the depth from the status before this line, then replays the line at that depth. A
// negative result means that the line keeps its own whitespace; the caller gets that value
// unchanged and has to check for it.
int FormatPartialStatus::indentLine()
{
    const int kind = lineTokens.isEmpty() ? int(Tok_None) : lineTokens.first().lexKind;
    const int newIndent = indentForLineStartingWithToken(initialStatus, options, kind);
    recalculateWithIndent(newIndent);
    return newIndent;
}

int FormatPartialStatus::indentForNewLineAfter() const
{
    if (currentStatus.lexerState.isMultilineString() || currentStatus.finalIndent < 0)
        return indent;
    return currentStatus.finalIndent;
}

// Runs the state machine a second time with the line at its new place. Contexts save columns of
// tokens, so the stack from the first pass would place the following lines by the old position.
void FormatPartialStatus::recalculateWithIndent(int newIndent)
{
    if (newIndent >= 0) {
        const vsizetype first = leadingWhitespace(line);
        // The offset is the distance to move, measured in columns so that tabs count by their
        // width. A line with 4 leading spaces and a newIndent of 10 gets the offset 6, and its
        // first token then reports column 10.
        indentOffset = newIndent - columnOf(line.left(first), 0, options);
    }
    // Everything the first pass changed has to go back to the start of the line. With tokenIndex
    // left at the end, handleTokens would find no token to replay.
    indent = initialStatus.finalIndent;
    currentStatus.states = initialStatus.states;
    currentStatus.finalIndent = initialStatus.finalIndent;
    tokenIndex = 0;
    handleTokens();
}

void FormatPartialStatus::dump() const
{
    if (!formatterLog().isDebugEnabled())
        return;
    vCDebug(formatterLog) << "Current token index" << tokenIndex;
    vCDebug(formatterLog) << "Current state:";
    for (const FormatTextStatus::State &s : currentStatus.states)
        vCDebug(formatterLog) << FormatTextStatus::stateToString(s.type) << s.savedIndentDepth;
    vCDebug(formatterLog) << "Current lexerState:" << currentStatus.lexerState.state.toString();
    vCDebug(formatterLog) << "Current indent:" << indent;
}

// Two depths belong to a context: indent, which applies inside it, and saved, which leaveState
// restores. Both start as the current depth, and defaultOnEnter adjusts them before the push, so
// in there state(0) is still the parent.
void FormatPartialStatus::enterState(StateType type)
{
    int saved = indent;
    defaultOnEnter(type, &indent, &saved);
    currentStatus.pushState(type, saved);
    vCDebug(formatterLog) << "enter state" << FormatTextStatus::stateToString(type);
    // The first element has no comma before it to announce it, so the element context is opened
    // together with the bracket.
    if (type == StateType::BracketOpen)
        enterState(StateType::BracketElementStart);
}

// With statementDone false exactly one context is popped. With true, popping goes on through the
// enclosing statements that end along with it, until a context that holds further statements or
// parts, or an if or try that may still go on. For "if (a) b;" the semicolon pops the expression
// and the substatement, reaches IfStatement and leaves MaybeElse on top.
void FormatPartialStatus::leaveState(bool statementDone)
{
    for (;;) {
        // TopmostIntro has to stay on the stack, since handleToken can do nothing without a
        // context.
        if (currentStatus.states.isEmpty() || topType() == StateType::TopmostIntro)
            return;
        const FormatTextStatus::State popped = currentStatus.popState();
        indent = popped.savedIndentDepth;
        vCDebug(formatterLog) << "left state" << FormatTextStatus::stateToString(popped.type)
                              << ", now in state" << FormatTextStatus::stateToString(topType());
        if (!statementDone)
            return;
        switch (topType()) {
        case StateType::IfStatement:
            // A popped MaybeElse means that the wait for an else is over, so the if itself is
            // popped next. Without this test the same wait would be entered again and again.
            if (popped.type != StateType::MaybeElse) {
                enterState(StateType::MaybeElse);
                return;
            }
            break; // the if is finished as well
        // The else branch is done, and so is its if. This inner call removes ElseClause, and the
        // next round pops the IfStatement below it without offering another else.
        case StateType::ElseClause:
            leaveState(false);
            break;
        case StateType::TryStatement:
            // A finished try block or catch leads to another wait, so a finally can follow a
            // catch. After a finally, or when the wait itself was popped, the whole try statement
            // is finished.
            if (popped.type != StateType::MaybeCatchOrFinally &&
                popped.type != StateType::FinallyStatement) {
                enterState(StateType::MaybeCatchOrFinally);
                return;
            }
            break;
        default:
            if (isExpressionEndState(topType()))
                return;
            break; // the enclosing statement is finished too
        }
    }
}

// Leaving first restores the saved depth, so the new context is measured from where the old one
// began and not from the depth inside it. That is why a braced body, which replaces Substatement,
// is indented by one level and not two.
void FormatPartialStatus::turnIntoState(StateType type)
{
    leaveState(false);
    enterState(type);
}

// Handles the tokens that open something nested within an expression. Callers try it before they
// test for their own closing token; the nested context then consumes its own closer, so in "((a) +
// b)" the first ")" does not close the outer parenthesis.
bool FormatPartialStatus::tryInsideExpression(bool alsoExpression)
{
    StateType newState;
    switch (tokenKind()) {
    case Tok_Function:
        newState = StateType::FunctionStart;
        break;
    case Tok_LBrace:
        newState = StateType::ObjectliteralOpen;
        break;
    case Tok_LBracket:
        newState = StateType::BracketOpen;
        break;
    case Tok_LParen:
        newState = StateType::ParenOpen;
        break;
    case Tok_Question:
        newState = StateType::TernaryOp;
        break;
    default:
        return false;
    }
    if (alsoExpression)
        enterState(StateType::Expression);
    enterState(newState);
    return true;
}

// Opens the context for a statement that begins with the current token. It returns false when the
// token begins none, which lets block contexts test for their closing brace afterwards.
bool FormatPartialStatus::tryStatement()
{
    const int kind = tokenKind();
    switch (kind) {
    case Tok_Break:
    case Tok_Continue:
        enterState(StateType::BreakcontinueStatement);
        return true;
    case Tok_Case:
    case Tok_Default:
        enterState(StateType::CaseStart);
        return true;
    case Tok_Do:
        // Two contexts are pushed: the body is treated like that of other statements, and when it
        // ends, leaveState stops at DoStatement, which then waits for the while part.
        enterState(StateType::DoStatement);
        enterState(StateType::Substatement);
        return true;
    case Tok_If:
        enterState(StateType::IfStatement);
        return true;
    case Tok_LBrace:
        enterState(StateType::JsblockOpen);
        return true;
    case Tok_Return:
        // The return token is used up here, and the tokens after it go to the Expression above.
        // When that expression ends, leaveState(true) takes both contexts off.
        enterState(StateType::ReturnStatement);
        enterState(StateType::Expression);
        return true;
    case Tok_Throw:
        enterState(StateType::ThrowStatement);
        enterState(StateType::Expression);
        return true;
    case Tok_Switch:
        enterState(StateType::SwitchStatement);
        return true;
    case Tok_Try:
        enterState(StateType::TryStatement);
        return true;
    case Tok_For:
    case Tok_While:
    case Tok_Catch:
        enterState(StateType::StatementWithCondition);
        return true;
    case Tok_Semicolon:
    case Tok_AutomaticSemicolon:
    case Tok_CompatibilitySemicolon:
        // The context is entered only to be left again: leaving it with true also ends the
        // statement around it, so "if (a);" arrives at MaybeElse like an if with a real body.
        enterState(StateType::EmptyStatement);
        leaveState(true);
        return true;
    case Tok_Function:
    case Tok_Var:
    case Tok_LParen:
    case Tok_PlusPlus:
    case Tok_MinusMinus:
    case Tok_NumericLiteral:
        // The token is looked at again inside the Expression, so a "(" or "function" also opens
        // its own nested context.
        enterState(StateType::Expression);
        again();
        return true;
    default:
        break;
    }
    if (isZelExpressionWord(kind)) {
        enterState(StateType::Expression);
        again();
        return true;
    }
    if (Token::lexKindIsIdentifier(kind)) {
        // A name may turn out to be a label, so the choice is put off until the next token shows
        // whether a colon follows.
        enterState(StateType::ExpressionOrLabel);
        return true;
    }
    if (Token::lexKindIsDelimiter(kind) || Token::lexKindIsStringType(kind)) {
        enterState(StateType::Expression);
        again();
        return true;
    }
    return false;
}

// Sets the depth inside a new context and the depth to restore after it. It runs before the push,
// so state(0) is the parent and state(1) the grandparent. On entry both values hold the current
// depth, and a case that changes nothing keeps it.
void FormatPartialStatus::defaultOnEnter(StateType type, int *indentDepth,
                                         int *savedIndentDepth) const
{
    const int pos = tokenPosition();
    const StateType parent = state(0).type;
    const int indentSize = options.indentSize;
    switch (type) {
    case StateType::MultilineCommentStart:
        *indentDepth = pos + 2;
        break;
    case StateType::MultilineCommentCont:
    case StateType::ExpressionOrObjectdefinition:
        *indentDepth = pos;
        break;
    case StateType::SignalArglistOpen:
    case StateType::FunctionArglistOpen:
    case StateType::ParenOpen:
    case StateType::StatementWithConditionParenOpen:
    case StateType::DoStatementWhileParenOpen:
        // Text after the parenthesis makes later lines align with it: a "(" at column 7 gives 8. A
        // parenthesis that ends its line gives one more level than the current depth instead.
        if (!isLastToken())
            *indentDepth = pos + 1;
        else
            *indentDepth += indentSize;
        break;
    // Counts from the first token of the line and not from the keyword. With "onDone: function()
    // {" starting at column 4, the body is at 8 and the closing brace at 4.
    case StateType::FunctionStart:
        *indentDepth = *savedIndentDepth = column(tokenAt(0).offset);
        break;
    case StateType::BindingOrObjectdefinition:
        if (isFirstToken())
            *indentDepth = *savedIndentDepth = pos;
        break;
    case StateType::BindingAssignment:
    case StateType::ObjectliteralAssignment:
        // A value on the same line sets the depth to its own column: for "width: a" at column 4
        // that is 11. When the colon ends the line, the value goes one level deeper than the saved
        // depth.
        if (isLastToken())
            *indentDepth = *savedIndentDepth + indentSize;
        else
            *indentDepth = column(tokenAt(tokenIndex + 1).offset);
        break;
    case StateType::ObjectdefinitionOpen:
        // In "item: Rectangle {" the object belongs to the binding, so the depth comes from the
        // context that holds the binding. With "item" at column 4 the members are at 8 and the
        // closing brace at 4. A brace that starts its own line overrides this with its own column.
        if (parent == StateType::BindingAssignment)
            *savedIndentDepth = state(1).savedIndentDepth;
        if (isFirstToken())
            *savedIndentDepth = pos;
        *indentDepth = *savedIndentDepth + indentSize;
        break;
    case StateType::Expression: {
        const bool parentConsuming = parent == StateType::ExpressionOrLabel ||
                                     parent == StateType::ExpressionOrObjectdefinition;
        // An expression that begins right at the current depth gets two extra levels, which keeps
        // its continuation lines apart from a nested block. With an indentSize of 4, a return at
        // column 4 is continued at 12. Below ExpressionOrLabel and ExpressionOrObjectdefinition
        // the depth stays, because those contexts have already set it.
        if (*indentDepth == pos) {
            if (!parentConsuming && parent != StateType::BindingAssignment)
                *indentDepth += 2 * indentSize;
        } else if (!parentConsuming) {
            *indentDepth = pos;
        }
        break;
    }
    case StateType::ExpressionMaybeContinuation:
        // Searches downward for the block that holds the statement and takes the saved depth of
        // the context just above it, where the statement began. After "a = b" at column 4 the
        // depth is thus 4 again, while the context saves the continuation depth 12 for a line that
        // starts with an operator.
        for (int i = 1; i < currentStatus.size(); ++i) {
            const StateType t = state(i).type;
            if (t == StateType::TopmostIntro)
                break;
            if (isExpressionEndState(t)) {
                *indentDepth = state(i - 1).savedIndentDepth;
                break;
            }
        }
        break;
    case StateType::ExpressionOrLabel:
        if (*indentDepth == pos)
            *indentDepth += 2 * indentSize;
        else
            *indentDepth = pos;
        break;
    case StateType::BracketOpen:
        // For "model: [" the elements are placed by the context that holds the binding, two below
        // the parent. With "model" at column 4 they go to 8 and the closing bracket to 4, however
        // far right the opening one stands.
        if (parent == StateType::Expression && state(1).type == StateType::BindingAssignment) {
            *savedIndentDepth = state(2).savedIndentDepth;
            *indentDepth = *savedIndentDepth + indentSize;
        } else if (parent == StateType::ObjectliteralAssignment) {
            *savedIndentDepth = state(0).savedIndentDepth;
            *indentDepth = *savedIndentDepth + indentSize;
        } else if (!isLastToken()) {
            *indentDepth = pos + 1;
        } else {
            *indentDepth = *savedIndentDepth + indentSize;
        }
        break;
    case StateType::ObjectliteralOpen:
        if (parent == StateType::Expression || parent == StateType::ObjectliteralAssignment) {
            // In "a = {" the name has already raised the depth for continuation lines. Going back
            // to its saved depth puts the members of a statement at column 4 at 8 rather than 16.
            const int from = state(1).type == StateType::ExpressionOrLabel
                                 ? state(1).savedIndentDepth
                                 : state(0).savedIndentDepth;
            *savedIndentDepth = *indentDepth = from;
        }
        *indentDepth += indentSize;
        break;
    case StateType::TernaryOp:
        // Aligns with the operand after the operator, allowing for one space: a "?" at column 10
        // gives 10 + 1 + 1 = 12.
        if (!isLastToken())
            *indentDepth = pos + tokenAt(tokenIndex).length + 1;
        else
            *indentDepth += indentSize;
        break;
    case StateType::JsblockOpen:
        // CaseCont has already indented its statements, so the block adds no level. For a case at
        // column 4 the block's content stands at 8 and its closing brace at 4.
        if (parent == StateType::CaseCont) {
            *savedIndentDepth = state(0).savedIndentDepth;
            break;
        }
        [[fallthrough]];
    case StateType::SubstatementOpen:
        if (parent == StateType::BindingAssignment)
            *savedIndentDepth = state(1).savedIndentDepth;
        *indentDepth = *savedIndentDepth + indentSize;
        break;
    case StateType::Substatement:
    // Applies to a body without braces. If a brace follows, Substatement is replaced by
    // SubstatementOpen and this extra level is dropped again.
    case StateType::CaseCont:
        *indentDepth += indentSize;
        break;
    case StateType::IfStatement:
    case StateType::SwitchStatement:
    case StateType::StatementWithCondition:
    case StateType::TryStatement:
    case StateType::CatchStatement:
    case StateType::FinallyStatement:
    case StateType::DoStatement:
        if (isFirstToken() || parent == StateType::BindingAssignment) {
            *indentDepth = *savedIndentDepth = pos;
        } else {
            *indentDepth = *savedIndentDepth;
            // Keeps a chain of "else if" at one depth. With the first if at column 4, the
            // substatement of the else is at 8; taking the depth of ElseClause puts the next if
            // back to 4, so longer chains do not drift to the right.
            if (type == StateType::IfStatement && parent == StateType::Substatement &&
                state(1).type == StateType::ElseClause) {
                *indentDepth = *savedIndentDepth = state(1).savedIndentDepth;
            }
        }
        break;
    case StateType::MaybeElse:
    case StateType::MaybeCatchOrFinally:
        // Prepares for the case that no else or catch follows: the next line then belongs to the
        // surrounding block, so the depth is that of the outermost statement ending here. An else
        // or catch is placed separately by indentForLineStartingWithToken.
        for (int i = 1; i < currentStatus.size(); ++i) {
            if (isExpressionEndState(state(i).type)) {
                *indentDepth = state(i - 1).savedIndentDepth;
                break;
            }
        }
        break;
    case StateType::ConditionOpen:
        // Aligning behind the parenthesis is used only where it differs from the depth of the
        // body. For "if (" at column 4 it would give 8, which is where the body stands, so the
        // condition continues at 12. For "else if (" the parenthesis is at 12 and the result is
        // 13.
        if (pos > *indentDepth + indentSize)
            *indentDepth = pos + 1;
        else
            *indentDepth += 2 * indentSize;
        break;
    case StateType::CaseStart:
        *savedIndentDepth = pos;
        break;
    default:
        break;
    }
}

// Starts at tokenIndex, so a replay has to reset that first. Comments are skipped unless a
// multiline comment context is on top. After the last token, the contexts that depend on the end
// of the line are settled and the depth is stored for the next line.
void FormatPartialStatus::handleTokens()
{
    vCDebug(formatterLog) << "Starting to look at " << line;
    for (; tokenIndex < lineTokens.size(); ++tokenIndex) {
        const Token tk = tokenAt(tokenIndex);
        vCDebug(formatterLog) << "Token: " << tokenText(tk);
        if (Token::lexKindIsComment(tk.lexKind) && topType() != StateType::MultilineCommentStart &&
            topType() != StateType::MultilineCommentCont) {
            continue;
        }
        handleToken();
    }
    // The end of the line settles two open cases: a name without a colon after it is an expression
    // and not a label, and a break or continue without a label is complete.
    if (topType() == StateType::ExpressionOrLabel)
        enterState(StateType::Expression);
    else if (topType() == StateType::BreakcontinueStatement)
        leaveState(true);
    switch (topType()) {
    case StateType::Expression:
    case StateType::ExpressionOrObjectdefinition:
    case StateType::ObjectliteralAssignment:
    case StateType::TernaryOpAfterColon:
        // Whether the expression goes on is known only from the first token of the next line. This
        // context records the open question, and handleToken answers it there.
        enterState(StateType::ExpressionMaybeContinuation);
        break;
    case StateType::MultilineCommentStart:
    case StateType::MultilineCommentCont:
        // The comment context is already on the stack, so the return avoids pushing a second one
        // below.
        currentStatus.finalIndent = indent;
        return;
    default:
        break;
    }
    if (currentStatus.lexerState.isMultilineComment())
        enterState(StateType::MultilineCommentStart);
    currentStatus.finalIndent = indent;
}

// Lets the top context decide what one token means. A context that ends at a token it does not own
// leaves first and then calls again(), so that the same token is judged by the context underneath.
// Calls to leaveState(false) drop just that context, those with true also finish the statement
// around it.
void FormatPartialStatus::handleToken()
{
    const Token tk = tokenAt(tokenIndex);
    const int kind = tk.lexKind;
    const bool isName = Token::lexKindIsIdentifier(kind);
    const bool isDelimiter = Token::lexKindIsDelimiter(kind);
    if (currentStatus.states.isEmpty()) {
        vWarning() << "Unhandled state" << FormatTextStatus::stateToString(StateType::Invalid);
        return;
    }
    switch (topType()) {
    case StateType::TopmostIntro:
        // A brace at the very start opens an object literal and not a block; the Expression on top
        // makes the repeated token be read that way.
        if (kind == Tok_LBrace) {
            enterState(StateType::TopJs);
            enterState(StateType::Expression);
        } else if (kind == Tok_Import) {
            enterState(StateType::TopZel);
        } else if (kind == Tok_Identifier) {
            enterState(StateType::ObjectdefinitionOrJs);
        } else {
            enterState(StateType::TopJs);
        }
        again();
        break;
    case StateType::TopZel:
        if (kind == Tok_Import)
            enterState(StateType::ImportStart);
        else if (isName)
            enterState(StateType::BindingOrObjectdefinition);
        break;
    case StateType::TopJs:
        tryStatement();
        break;
    case StateType::ObjectdefinitionOrJs:
        if (kind == Tok_Dot)
            break;
        if (kind == Tok_LBrace) {
            turnIntoState(StateType::BindingOrObjectdefinition);
            // Stays undecided through names such as "A.B": a capitalized name or a dot fits a
            // type, and a following brace confirms a declaration. A lowercase name like "foo"
            // switches to script, where the token is read again.
            again();
        } else if (isName && !tokenText(tk).isEmpty() && tokenText(tk).front().isUpper()) {
            // A type name: still a declaration.
        } else {
            turnIntoState(StateType::TopJs);
            again();
        }
        break;
    case StateType::MultilineCommentStart:
    case StateType::MultilineCommentCont:
        if (!Token::lexKindIsComment(kind)) {
            leaveState(false);
            // The comment is over when its token is the last on the line and the lexer has left
            // the comment. Otherwise a comment line turns the context into MultilineCommentCont,
            // which takes over the column of that line for the ones after it.
            again();
        } else if (isLastToken() && !currentStatus.lexerState.isMultilineComment()) {
            leaveState(false);
        } else if (isFirstToken()) {
            turnIntoState(StateType::MultilineCommentCont);
        }
        break;
    case StateType::ImportStart:
        enterState(StateType::ImportMaybeDotOrVersionOrAs);
        break;
    case StateType::ImportMaybeDotOrVersionOrAs:
        if (kind == Tok_Dot) {
            turnIntoState(StateType::ImportDot);
        } else if (kind == Tok_NumericLiteral || kind == Tok_VersionNumber) {
            turnIntoState(StateType::ImportMaybeAs);
        } else if (kind == Tok_As) {
            turnIntoState(StateType::ImportAs);
        } else {
            // Two contexts make up an import, ImportStart and the one above it. Both have to go
            // before the token that does not fit is handed to the context outside.
            leaveState(false);
            leaveState(false);
            again();
        }
        break;
    case StateType::ImportDot:
        if (isName) {
            turnIntoState(StateType::ImportMaybeDotOrVersionOrAs);
        } else {
            leaveState(false);
            leaveState(false);
            again();
        }
        break;
    case StateType::ImportMaybeAs:
        if (kind == Tok_As) {
            turnIntoState(StateType::ImportAs);
        } else {
            leaveState(false);
            leaveState(false);
            again();
        }
        break;
    case StateType::ImportAs:
        if (isName) {
            leaveState(false);
            leaveState(false);
        }
        break;
    case StateType::PropertyStart:
        if (kind == Tok_Colon) {
            enterState(StateType::BindingAssignment);
        } else if (isName && tokenText(tk) == VStringView(u"list")) {
            enterState(StateType::PropertyListOpen);
        } else if (isName || kind == Tok_Var) {
            enterState(StateType::PropertyName);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::PropertyModifiers:
        if (kind == Tok_Default || kind == Tok_Readonly) {
        } else if (kind == Tok_Property) {
            turnIntoState(StateType::PropertyStart);
        } else if (kind == Tok_Required) {
            turnIntoState(StateType::RequiredProperty);
        } else {
            leaveState(true);
        }
        break;
    case StateType::RequiredProperty:
        if (kind == Tok_Default || kind == Tok_Readonly) {
            turnIntoState(StateType::PropertyModifiers);
        } else if (kind == Tok_Identifier) {
            leaveState(true);
        } else if (kind == Tok_Property) {
            turnIntoState(StateType::PropertyStart);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::PropertyListOpen:
        if (tokenText(tk) == VStringView(u">"))
            turnIntoState(StateType::PropertyName);
        break;
    case StateType::PropertyName:
        turnIntoState(StateType::PropertyMaybeInitializer);
        break;
    case StateType::PropertyMaybeInitializer:
        if (kind == Tok_Colon) {
            turnIntoState(StateType::BindingAssignment);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::ComponentStart:
        if (kind == Tok_Identifier) {
            turnIntoState(StateType::ComponentName);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::ComponentName:
        if (kind == Tok_Colon) {
            enterState(StateType::BindingAssignment);
        } else {
            leaveState(true);
            again();
        }
        break;
    // Stays on top as long as tokens can belong to a type name. The first other token, such as a
    // comma, a closing parenthesis or the brace of the body, goes back to the argument list or
    // function below.
    case StateType::TypeAnnotation:
        if (kind == Tok_Lt) {
            turnIntoState(StateType::TypeParameter);
        } else if (kind == Tok_Dot || isName || Token::lexKindIsJSKeyword(kind) ||
                   Token::lexKindIsZelReserved(kind)) {
            // Part of the type's name.
        } else {
            leaveState(false);
            again();
        }
        break;
    case StateType::TypeParameter:
        if (kind == Tok_Gt)
            leaveState(false);
        else if (kind == Tok_Lt)
            enterState(StateType::TypeParameter);
        break;
    case StateType::EnumStart:
        // The body is handled as an object literal. Its closing brace calls leaveState(true),
        // which pops EnumStart as well and stops at the surrounding object.
        if (kind == Tok_LBrace)
            enterState(StateType::ObjectliteralOpen);
        break;
    case StateType::SignalStart:
        if (kind == Tok_Colon)
            enterState(StateType::BindingAssignment);
        else
            enterState(StateType::SignalMaybeArglist);
        break;
    // The argument list is optional: without a parenthesis the signal is complete, and the token
    // starts the next member.
    case StateType::SignalMaybeArglist:
        if (kind == Tok_LParen) {
            turnIntoState(StateType::SignalArglistOpen);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::SignalArglistOpen:
        if (kind == Tok_RParen)
            leaveState(true);
        break;
    case StateType::FunctionStart:
        if (kind == Tok_LParen)
            enterState(StateType::FunctionArglistOpen);
        break;
    case StateType::FunctionArglistOpen:
        if (kind == Tok_Colon)
            enterState(StateType::TypeAnnotation);
        else if (kind == Tok_RParen)
            turnIntoState(StateType::FunctionArglistClosed);
        break;
    case StateType::FunctionArglistClosed:
        if (kind == Tok_Colon) {
            enterState(StateType::TypeAnnotation);
        } else if (kind == Tok_LBrace) {
            turnIntoState(StateType::JsblockOpen);
        } else {
            leaveState(true);
            again();
        }
        break;
    // Ignores further names and dots, so "anchors.fill" or "Behavior on x" stays here until a
    // colon or a brace tells a binding from an object.
    case StateType::BindingOrObjectdefinition:
        if (kind == Tok_Colon)
            enterState(StateType::BindingAssignment);
        else if (kind == Tok_LBrace)
            enterState(StateType::ObjectdefinitionOpen);
        break;
    case StateType::BindingAssignment:
        if (kind == Tok_If) {
            enterState(StateType::IfStatement);
        } else if (kind == Tok_LBrace) {
            enterState(StateType::JsblockOpen);
        } else if (kind == Tok_RBracket || kind == Tok_RParen || isSemicolon(kind)) {
            leaveState(true);
        } else if (kind == Tok_Switch) {
            enterState(StateType::SwitchStatement);
        } else if (kind == Tok_Try) {
            enterState(StateType::TryStatement);
        } else if (kind == Tok_With) {
            // After a name it is still open whether an object such as "Item {" or an expression
            // such as "a + b" follows, so the next token decides.
            enterState(StateType::StatementWithCondition);
        } else if (kind == Tok_Identifier || isZelExpressionWord(kind)) {
            enterState(StateType::ExpressionOrObjectdefinition);
        } else {
            enterState(StateType::Expression);
            again();
        }
        break;
    case StateType::ObjectdefinitionOpen:
        switch (kind) {
        case Tok_Signal:
            enterState(StateType::SignalStart);
            break;
        case Tok_Default:
        case Tok_Readonly:
            enterState(StateType::PropertyModifiers);
            break;
        case Tok_Function:
            enterState(StateType::FunctionStart);
            break;
        case Tok_RBrace:
            leaveState(true);
            break;
        case Tok_Property:
            enterState(StateType::PropertyStart);
            break;
        case Tok_Required:
            enterState(StateType::RequiredProperty);
            break;
        case Tok_Component:
            enterState(StateType::ComponentStart);
            break;
        case Tok_Enum:
            enterState(StateType::EnumStart);
            break;
        default:
            if (isName)
                enterState(StateType::BindingOrObjectdefinition);
            break;
        }
        break;
    case StateType::Expression:
    case StateType::TernaryOpAfterColon:
    case StateType::TernaryOp:
        // The colon test applies only to the ternary context and comes first. The continuation
        // pushed on top notes that an operand is still due.
        if (topType() == StateType::TernaryOp && kind == Tok_Colon) {
            enterState(StateType::TernaryOpAfterColon);
            enterState(StateType::ExpressionContinuation);
        } else if (tryInsideExpression(false)) {
        } else if (kind == Tok_Comma || isSemicolon(kind)) {
            leaveState(true);
        } else if (kind == Tok_RBrace) {
            leaveState(true);
            again();
        } else if (kind == Tok_RBracket || kind == Tok_RParen) {
            leaveState(false);
            again();
        } else if (isDelimiter) {
            // An operator needs a right-hand side. With this context on top, the end of the line
            // does not add ExpressionMaybeContinuation, so after "a +" the next line continues the
            // expression whatever token it starts with.
            enterState(StateType::ExpressionContinuation);
        }
        break;
    case StateType::ExpressionContinuation:
        leaveState(false);
        again();
        break;
    case StateType::ExpressionMaybeContinuation:
        // Settles the question left at the end of the previous line. After "a = b", a line
        // starting with "+ c" resumes the expression, while one starting with "d" ends the
        // statement and is read as a new one.
        if (kind == Tok_LBrace || kind == Tok_LBracket || kind == Tok_LParen ||
            kind == Tok_Question || isDelimiter) {
            leaveState(false);
        } else {
            leaveState(true);
        }
        again();
        break;
    case StateType::ExpressionOrObjectdefinition:
        if (kind == Tok_LBrace) {
            turnIntoState(StateType::ObjectdefinitionOpen);
        } else if (kind == Tok_RBracket || kind == Tok_RParen) {
            leaveState(false);
            again();
        } else if (kind == Tok_Dot || isName) {
        } else {
            enterState(StateType::Expression);
            again();
        }
        break;
    case StateType::ExpressionOrLabel:
        if (kind == Tok_RBracket || kind == Tok_RParen) {
            leaveState(false);
            again();
        } else if (kind == Tok_Colon) {
            turnIntoState(StateType::LabelledStatement);
        } else {
            enterState(StateType::Expression);
            again();
        }
        break;
    case StateType::ParenOpen:
        if (!tryInsideExpression(false) && kind == Tok_RParen)
            leaveState(false);
        break;
    case StateType::BracketOpen:
        if (tryInsideExpression(false)) {
        } else if (kind == Tok_Comma) {
            enterState(StateType::BracketElementStart);
        } else if (kind == Tok_RBracket) {
            leaveState(false);
        }
        break;
    case StateType::ObjectliteralOpen:
        if (tryInsideExpression(false)) {
        } else if (kind == Tok_RBrace) {
            // Finishes what the literal was the value of, too. In "{a: {b: 1}, c: 2}" the inner
            // brace also pops the assignment of "a" and stops at the outer literal.
            leaveState(true);
        } else if (kind == Tok_Colon) {
            enterState(StateType::ObjectliteralAssignment);
        } else if (kind == Tok_RBracket || kind == Tok_RParen) {
            leaveState(false);
            again();
        }
        break;
    case StateType::ObjectliteralAssignment:
        if (tryInsideExpression(false)) {
        } else if (kind == Tok_Comma) {
            leaveState(false);
        } else if (kind == Tok_RBrace || kind == Tok_RBracket || kind == Tok_RParen) {
            // Only the value ends here; the repeated token then closes the literal itself.
            leaveState(false);
            again();
        } else if (isDelimiter) {
            enterState(StateType::ExpressionContinuation);
        }
        break;
    case StateType::BracketElementStart:
        // A name may begin an object like "Item {" inside the list. Any other token is an ordinary
        // element and goes to BracketOpen.
        if (isName) {
            turnIntoState(StateType::BracketElementMaybeObjectdefinition);
        } else {
            leaveState(false);
            again();
        }
        break;
    case StateType::BracketElementMaybeObjectdefinition:
        if (kind == Tok_LBrace) {
            turnIntoState(StateType::ObjectdefinitionOpen);
        } else {
            leaveState(false);
            again();
        }
        break;
    case StateType::JsblockOpen:
    case StateType::SubstatementOpen:
        // Statements are tried first, so a nested "{" opens a block of its own and a "}" that gets
        // here closes this one.
        if (!tryStatement() && kind == Tok_RBrace)
            leaveState(true);
        break;
    case StateType::BreakcontinueStatement:
        leaveState(true);
        if (!isName)
            again();
        break;
    case StateType::IfStatement:
        if (kind == Tok_LParen)
            enterState(StateType::ConditionOpen);
        else
            leaveState(true);
        break;
    case StateType::MaybeElse:
        if (kind == Tok_Else) {
            turnIntoState(StateType::ElseClause);
            enterState(StateType::Substatement);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::ElseClause:
        dump();
        leaveState(true);
        break;
    case StateType::ConditionOpen:
        // Inner parentheses have contexts of their own, so this ")" ends the condition and the
        // body begins.
        if (!tryInsideExpression(false) && kind == Tok_RParen)
            turnIntoState(StateType::Substatement);
        break;
    case StateType::Substatement:
        if (kind == Tok_LBrace)
            turnIntoState(StateType::SubstatementOpen);
        else
            tryStatement();
        break;
    case StateType::LabelledStatement:
        if (!tryStatement())
            leaveState(true);
        break;
    case StateType::StatementWithCondition:
    case StateType::CatchStatement:
    case StateType::SwitchStatement:
        if (kind == Tok_LParen)
            enterState(StateType::StatementWithConditionParenOpen);
        else
            leaveState(true);
        break;
    case StateType::StatementWithConditionParenOpen:
        if (!tryInsideExpression(false) && kind == Tok_RParen)
            turnIntoState(StateType::Substatement);
        break;
    case StateType::TryStatement:
    case StateType::FinallyStatement:
        if (kind == Tok_LBrace)
            enterState(StateType::JsblockOpen);
        else
            leaveState(true);
        break;
    case StateType::MaybeCatchOrFinally:
        if (kind == Tok_Catch) {
            turnIntoState(StateType::CatchStatement);
        } else if (kind == Tok_Finally) {
            turnIntoState(StateType::FinallyStatement);
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::DoStatement:
        if (kind == Tok_LParen) {
            enterState(StateType::DoStatementWhileParenOpen);
        } else if (kind == Tok_While) {
        } else {
            leaveState(true);
            again();
        }
        break;
    case StateType::DoStatementWhileParenOpen:
        if (!tryInsideExpression(false) && kind == Tok_RParen) {
            // The first call pops the parenthesis and the second the DoStatement, along with the
            // statements that end with it.
            leaveState(false);
            leaveState(true);
        }
        break;
    case StateType::CaseStart:
        if (kind == Tok_Colon)
            turnIntoState(StateType::CaseCont);
        break;
    case StateType::CaseCont:
        // Has to be tested before tryStatement, which would nest the new label inside the old one.
        // Only CaseCont is popped, and the switch body below then opens the next case or closes on
        // the brace.
        if (kind == Tok_Case || kind == Tok_Default) {
            leaveState(false);
            again();
        } else if (!tryStatement() && kind == Tok_RBrace) {
            leaveState(false);
            again();
        }
        break;
    case StateType::Invalid:
    case StateType::EmptyStatement:
    case StateType::ReturnStatement:
    case StateType::ThrowStatement:
        vWarning() << "Unhandled state" << FormatTextStatus::stateToString(topType());
        break;
    default:
        break;
    }
}

// Works only from the status before the line and the kind of its first token. The result is the
// depth for the line, or -1 when it is inside a comment or string, whose whitespace must not be
// changed.
int indentForLineStartingWithToken(const FormatTextStatus &oldStatus, const FormatOptions &,
                                   int tokenKind)
{
    using S = StateType;
    const FormatTextStatus::State top = oldStatus.state(0);
    const FormatTextStatus::State below = oldStatus.state(1);
    const int finalIndent = oldStatus.finalIndent;
    if ((top.type == S::MultilineCommentStart || top.type == S::MultilineCommentCont) &&
        !Token::lexKindIsInvalid(tokenKind)) {
        return -1;
    }
    if (oldStatus.lexerState.isMultilineString())
        return -1;
    // The saved indentation of the first context from the top that `stop`
    // accepts; the final indentation when TopmostIntro comes first.
    auto walkDown = [&oldStatus, finalIndent](auto stop) {
        for (int i = 0; i < oldStatus.size(); ++i) {
            const FormatTextStatus::State s = oldStatus.state(i);
            if (stop(s.type))
                return int(s.savedIndentDepth);
            if (s.type == S::TopmostIntro)
                break;
        }
        return finalIndent;
    };
    switch (tokenKind) {
    case Tok_Case:
    case Tok_Default:
        // The first label finds SwitchStatement and lines up with the switch. Later labels meet
        // the CaseCont of the one before them first and take its column.
        return walkDown([](S t) { return t == S::SwitchStatement || t == S::CaseCont; });
    case Tok_Catch:
    case Tok_Finally:
        if (top.type == S::MaybeCatchOrFinally)
            return below.savedIndentDepth;
        return finalIndent;
    case Tok_Colon:
        // Undoes the two columns TernaryOp added for the operator and a space: with "?" at column
        // 10 the depth is 12, and the colon goes to 10, right below it.
        if (top.type == S::TernaryOp)
            return finalIndent - 2;
        return finalIndent;
    case Tok_Else:
        if (top.type == S::MaybeElse)
            return below.savedIndentDepth;
        // The previous line ended without a semicolon, so its if is still buried under the open
        // expression. Walking down, each ElseClause marks the next IfStatement as already having
        // its else, and the first if without one is the match.
        if (top.type == S::ExpressionMaybeContinuation) {
            bool pendingElse = false;
            for (int i = 1; i < oldStatus.size(); ++i) {
                const FormatTextStatus::State s = oldStatus.state(i);
                if (s.type == S::ElseClause) {
                    pendingElse = true;
                } else if (s.type == S::IfStatement) {
                    if (!pendingElse)
                        return s.savedIndentDepth;
                    pendingElse = false;
                } else if (s.type == S::TopmostIntro) {
                    break;
                }
            }
        }
        return finalIndent;
    case Tok_LBrace:
        // Puts the brace level with the line that introduces it and not at the depth of the
        // content: under "if (a)" at column 4 it goes to 4, while an unbraced body goes to 8.
        if (top.type == S::BindingAssignment || top.type == S::Substatement ||
            top.type == S::CaseCont) {
            return top.savedIndentDepth;
        }
        return finalIndent;
    case Tok_RBrace:
        if (top.type == S::JsblockOpen && below.type == S::CaseCont)
            return below.savedIndentDepth;
        // The innermost braced context is the one being closed, and it saved the depth at which
        // its closing brace belongs.
        return walkDown([](S t) {
            return t == S::ObjectdefinitionOpen || t == S::ObjectliteralOpen ||
                   t == S::JsblockOpen || t == S::SubstatementOpen;
        });
    case Tok_RBracket:
        return walkDown([](S t) { return t == S::BracketOpen; });
    case Tok_LBracket:
    case Tok_LParen:
    case Tok_Question:
        // These tokens continue the expression, so the line takes the continuation depth saved by
        // the context. finalIndent holds the depth for a new statement instead: after "a = b" at
        // column 4 these are 12 and 4.
        if (top.type == S::ExpressionMaybeContinuation)
            return top.savedIndentDepth;
        return finalIndent;
    default:
        // An operator at the start of a line continues the expression in the same way; every other
        // token starts at the stored depth.
        if (Token::lexKindIsDelimiter(tokenKind) && top.type == S::ExpressionMaybeContinuation)
            return top.savedIndentDepth;
        return finalIndent;
    }
}

} // namespace Dom
} // namespace VZelJS
