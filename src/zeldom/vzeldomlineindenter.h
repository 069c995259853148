#pragma once

// Line-by-line indentation without parsing. FormatTextStatus is what one line
// hands to the next: a stack of open syntactic contexts (each with the
// indentation to return to when it closes), the lexer state at the line end
// and the indentation for the next line. FormatPartialStatus runs the state
// machine over the tokens of one line from the status the previous line left.
//
//   FormatTextStatus status = FormatTextStatus::initialStatus();
//   for (VStringView line : lines) {
//       FormatPartialStatus s = formatCodeLine(line, FormatOptions(), status);
//       int indent = s.indentLine();      // -1: inside a comment or string, keep
//       status = s.currentStatus;
//   }

#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomscanner.h"

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

namespace VZelJS {
namespace Dom {

// clang-format off
#define VZELDOM_FORMATSTATE_LIST(X)                                                                \
    X(Invalid, 0) X(TopmostIntro) X(TopZel) X(TopJs) X(ObjectdefinitionOrJs)                      \
    X(MultilineCommentStart) X(MultilineCommentCont) X(ImportStart)                               \
    X(ImportMaybeDotOrVersionOrAs) X(ImportDot) X(ImportMaybeAs) X(ImportAs) X(PropertyStart)     \
    X(PropertyModifiers) X(RequiredProperty) X(PropertyListOpen) X(PropertyName)                  \
    X(PropertyMaybeInitializer) X(ComponentStart) X(ComponentName) X(TypeAnnotation)              \
    X(TypeParameter) X(EnumStart) X(SignalStart) X(SignalMaybeArglist) X(SignalArglistOpen)      \
    X(FunctionStart) X(FunctionArglistOpen) X(FunctionArglistClosed)                              \
    X(BindingOrObjectdefinition) X(BindingAssignment) X(ObjectdefinitionOpen) X(Expression)       \
    X(ExpressionContinuation) X(ExpressionMaybeContinuation) X(ExpressionOrObjectdefinition)     \
    X(ExpressionOrLabel) X(ParenOpen) X(BracketOpen) X(ObjectliteralOpen)                         \
    X(ObjectliteralAssignment) X(BracketElementStart) X(BracketElementMaybeObjectdefinition)      \
    X(TernaryOp) X(TernaryOpAfterColon) X(JsblockOpen) X(EmptyStatement)                          \
    X(BreakcontinueStatement) X(IfStatement) X(MaybeElse) X(ElseClause) X(ConditionOpen)          \
    X(Substatement) X(SubstatementOpen) X(LabelledStatement) X(ReturnStatement)                   \
    X(ThrowStatement) X(StatementWithCondition) X(StatementWithConditionParenOpen)                \
    X(TryStatement) X(CatchStatement) X(FinallyStatement) X(MaybeCatchOrFinally) X(DoStatement)   \
    X(DoStatementWhileParenOpen) X(SwitchStatement) X(CaseStart) X(CaseCont)
// clang-format on

class FormatTextStatus
{
public:
    V_ENUM_CLASS_IN_CLASS(StateType, VZELDOM_FORMATSTATE_LIST, vuint8)

    struct State
    {
        // The indentation to restore when this context is left.
        vuint16 savedIndentDepth = 0;
        StateType type = StateType::Invalid;

        friend bool operator==(const State &, const State &) = default;
    };

    // The name of the state type; empty for a value without a name.
    static VString stateToString(StateType type);
    // The status before the first line: the scanner's start state, a stack
    // holding one TopmostIntro with indentation 0, and a final indent of 0.
    static FormatTextStatus initialStatus();

    // The entry `belowTop` places under the top, or {0, Invalid}.
    State state(int belowTop = 0) const;
    // Pushes a context; the saved indentation is clamped to 0..65535.
    void pushState(StateType type, int savedIndentDepth);
    State popState();
    int size() const { return int(states.size()); }

    Scanner::State lexerState;
    VList<State> states; // bottom first
    int finalIndent = 0;

    friend bool operator==(const FormatTextStatus &, const FormatTextStatus &) = default;
};

// The state machine's run over one line. `line` is a view: the text must
// outlive the status.
class FormatPartialStatus
{
public:
    using StateType = FormatTextStatus::StateType;

    FormatPartialStatus() = default;
    FormatPartialStatus(VStringView line, const FormatOptions &options,
                        const FormatTextStatus &initialStatus);

    // The indentation of this line (-1: leave it alone); the status is
    // recomputed for the line re-indented to it.
    int indentLine();
    // The indentation a new line after this one gets.
    int indentForNewLineAfter() const;
    void recalculateWithIndent(int indent);

    Token tokenAt(int i) const;
    // The column of `line` up to `index`, starting from indentOffset.
    int column(vsizetype index) const;
    VStringView tokenText(const Token &token) const;

    // Debug output of the current position and stack (formatter category).
    void dump() const;

    void enterState(StateType type);
    void leaveState(bool statementDone);
    void turnIntoState(StateType type);
    bool tryInsideExpression(bool alsoExpression);
    bool tryStatement();
    void defaultOnEnter(StateType type, int *indentDepth, int *savedIndentDepth) const;
    void handleTokens();

    VStringView line;
    FormatOptions options;
    FormatTextStatus initialStatus;
    FormatTextStatus currentStatus;
    int indentOffset = 0;
    int indent = 0;
    VList<Token> lineTokens;
    int tokenIndex = 0;

private:
    FormatTextStatus::State state(int belowTop = 0) const { return currentStatus.state(belowTop); }
    StateType topType() const { return currentStatus.state(0).type; }
    int tokenKind() const { return tokenAt(tokenIndex).lexKind; }
    int tokenPosition() const { return column(tokenAt(tokenIndex).offset); }
    bool isFirstToken() const { return tokenIndex == 0; }
    bool isLastToken() const { return tokenIndex == int(lineTokens.size()) - 1; }
    // Handles the current token again after the state change.
    void again() { --tokenIndex; }
    void handleToken();
};

FormatPartialStatus formatCodeLine(VStringView line, const FormatOptions &options,
                                   const FormatTextStatus &initialStatus);

// The indentation of a line whose first token is of `tokenKind`, after the
// status `oldStatus`; -1 inside a block comment, string or template.
int indentForLineStartingWithToken(const FormatTextStatus &oldStatus, const FormatOptions &options,
                                   int tokenKind);

} // namespace Dom
} // namespace VZelJS
