/*
 * Splits a single line into Tokens and sorts token kinds into groups. Scanner::operator() copies
 * the caller's start state into m_state, drives a fresh Lexer over the line, reshapes some raw
 * tokens (a slash into a whole regular expression, a dotted version into one number, template
 * pieces into text and plus signs) and stores the lexer's state at the end. To scan a text, feed
 * its lines in order, each with the state() left by the line before. The slash flag in that state
 * is updated through regexpMightFollowAfter, which leans on the kind tests of Token, so editing
 * those lists also changes how slashes are read.
 */
#include "zeldom/vzeldomscanner.h"

#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vlogging.h"

namespace VZelJS {
namespace Dom {

using namespace Grammar;

// With the default empty line, text() yields nothing and only the part in braces is written. The
// kind is printed as its number, not its name.
void Token::dump(const Sink &sink, VStringView line) const
{
    sink(u"{");
    sinkInt(sink, offset);
    sink(u", ");
    sinkInt(sink, length);
    sink(u", Token::");
    sinkInt(sink, lexKind);
    sink(u"}");
    const VStringView t = text(line);
    if (!t.isEmpty()) {
        sink(u":");
        sinkEscaped(sink, t);
    }
}

VStringView Token::text(VStringView line) const
{
    // A token that reaches past the line is cut: offset 7 and length 5 in a line of 10 units give
    // min(5, 3), so 3 units. The explicit template argument is needed because length is an int
    // while the other operand is a vsizetype.
    if (offset < 0 || offset >= line.size() || length <= 0)
        return VStringView();
    return line.mid(offset, std::min<vsizetype>(length, line.size() - offset));
}

// regexpMightFollowAfter answers 1 for the kinds listed here, unless its own switch has decided
// first, so adding a kind also lets a regular expression start after it.
bool Token::lexKindIsDelimiter(int kind)
{
    switch (kind) {
    case Tok_And:
    case Tok_AndAnd:
    case Tok_AndEq:
    case Tok_Colon:
    case Tok_Comma:
    case Tok_Divide:
    case Tok_DivideEq:
    case Tok_Eq:
    case Tok_EqEq:
    case Tok_EqEqEq:
    case Tok_Ge:
    case Tok_Gt:
    case Tok_Shr:
    case Tok_ShrEq:
    case Tok_UShr:
    case Tok_UShrEq:
    case Tok_Le:
    case Tok_LParen:
    case Tok_Lt:
    case Tok_Shl:
    case Tok_ShlEq:
    case Tok_Minus:
    case Tok_MinusEq:
    case Tok_Not:
    case Tok_NotEq:
    case Tok_NotEqEq:
    case Tok_Or:
    case Tok_OrEq:
    case Tok_OrOr:
    case Tok_Plus:
    case Tok_PlusEq:
    case Tok_Question:
    case Tok_Remainder:
    case Tok_RemainderEq:
    case Tok_Star:
    case Tok_StarEq:
    case Tok_StarStar:
    case Tok_StarStarEq:
    case Tok_Tilde:
    case Tok_Xor:
    case Tok_XorEq:
    case Tok_At:
    case Tok_Arrow:
    case Tok_Coalesce:
    case Tok_OptionalDot:
    case Tok_CoalesceEq:
    case Tok_AndAndEq:
    case Tok_OrOrEq:
        return true;
    default:
        return false;
    }
}

// This set and the one in lexKindIsJSKeyword do not overlap, so a kind is in one of them at most.
// It does share words with lexKindIsZelReserved.
bool Token::lexKindIsIdentifier(int kind)
{
    switch (kind) {
    case Tok_Identifier:
    case Tok_Property:
    case Tok_Signal:
    case Tok_Readonly:
    case Tok_Required:
    case Tok_Component:
    case Tok_Import:
    case Tok_As:
    case Tok_On:
    case Tok_Try:
    case Tok_Typeof:
    case Tok_Null:
    case Tok_True:
    case Tok_ReservedWord:
    case Tok_PrivateName:
        return true;
    default:
        return false;
    }
}

bool Token::lexKindIsJSKeyword(int kind)
{
    switch (kind) {
    case Tok_Break:
    case Tok_Case:
    case Tok_Catch:
    case Tok_Continue:
    case Tok_Default:
    case Tok_Delete:
    case Tok_Do:
    case Tok_Else:
    case Tok_Finally:
    case Tok_For:
    case Tok_Function:
    case Tok_If:
    case Tok_In:
    case Tok_Instanceof:
    case Tok_New:
    case Tok_Return:
    case Tok_Switch:
    case Tok_This:
    case Tok_Throw:
    case Tok_Var:
    case Tok_Void:
    case Tok_While:
    case Tok_With:
    case Tok_False:
    case Tok_Const:
    case Tok_Debugger:
    case Tok_Enum:
    case Tok_Class:
    case Tok_Export:
    case Tok_Extends:
    case Tok_Super:
        return true;
    default:
        return false;
    }
}

// Enum is the one kind here that counts as a JavaScript keyword; the others are also accepted by
// lexKindIsIdentifier. Callers that test several groups therefore get answers that depend on the
// order of their tests.
bool Token::lexKindIsZelReserved(int kind)
{
    switch (kind) {
    case Tok_Property:
    case Tok_Signal:
    case Tok_Readonly:
    case Tok_Enum:
    case Tok_Required:
    case Tok_Component:
    case Tok_Import:
    case Tok_As:
    case Tok_On:
        return true;
    default:
        return false;
    }
}

bool Token::lexKindIsComment(int kind)
{
    return kind == Tok_Comment || kind == Tok_PartialComment;
}

// Covers closed literals as well as those the line leaves open. TemplateHead, TemplateMiddle and
// TemplateTail are not included.
bool Token::lexKindIsStringType(int kind)
{
    switch (kind) {
    case Tok_StringLiteral:
    case Tok_MultiLineStringLiteral:
    case Tok_NoSubstitutionTemplate:
    case Tok_PartialSingleQuoteString:
    case Tok_PartialDoubleQuoteString:
    case Tok_PartialTemplateHead:
    case Tok_PartialTemplateMiddle:
        return true;
    default:
        return false;
    }
}

bool Token::lexKindIsInvalid(int kind)
{
    // The range test relies on the grammar numbering its pseudo kinds in one block from
    // Tok_EntryDocument to Tok_Lookahead; a real token numbered between them would be called
    // invalid.
    return kind == Tok_EndOfInput || kind == Tok_None || kind == Tok_Error ||
           (kind >= Tok_EntryDocument && kind <= Tok_Lookahead);
}

// Judges by the last token kind the lexer recorded, so only the partial kinds, those cut off by
// the end of the line, count.
bool Scanner::State::isMultiline() const
{
    switch (state.tokenKind) {
    case Tok_PartialComment:
    case Tok_PartialSingleQuoteString:
    case Tok_PartialDoubleQuoteString:
    case Tok_PartialTemplateHead:
    case Tok_PartialTemplateMiddle:
        return true;
    default:
        return false;
    }
}

bool Scanner::State::isMultilineComment() const
{
    return state.tokenKind == Tok_PartialComment;
}

bool Scanner::State::isMultilineString() const
{
    return isMultiline() && !isMultilineComment();
}

namespace {

// Whether a slash followed by an operand may start a regular expression after
// a token of this kind: true after operators and openers, false after the
// tokens that end an operand, unchanged (-1) after names, numbers, keywords
// and comments. Slashes and template pieces are handled where they are lexed.
int regexpMightFollowAfter(int kind)
{
    // Closers are settled here and openers such as "(" come from the delimiter test below: after
    // "(" a slash may open a regular expression, after ")" it divides.
    switch (kind) {
    case Tok_LBrace:
    case Tok_LBracket:
    case Tok_MinusMinus:
    case Tok_PlusPlus:
    case Tok_Semicolon:
    case Tok_AutomaticSemicolon:
    case Tok_CompatibilitySemicolon:
    case Tok_Ellipsis:
        return 1;
    case Tok_Dot:
    case Tok_RParen:
    case Tok_RBracket:
    case Tok_RBrace:
        return 0;
    default:
        break;
    }
    if (Token::lexKindIsDelimiter(kind))
        return 1;
    if (Token::lexKindIsStringType(kind))
        return 0;
    return -1;
}

// The length of the line without a line break at its end.
vsizetype contentLength(VStringView line)
{
    // The line feed must go first so that a carriage return before it becomes the last unit:
    // "ab\r\n" goes from 4 to 3 to 2. A lone "\r" at the end is dropped as well.
    vsizetype n = line.size();
    if (n > 0 && line.at(n - 1) == VChar(u'\n'))
        --n;
    if (n > 0 && line.at(n - 1) == VChar(u'\r'))
        --n;
    return n;
}

} // namespace

VList<Token> Scanner::operator()(VStringView line, const State &start)
{
    m_state = start;
    Lexer lexer(nullptr, Lexer::LexMode::LineByLine);
    lexer.setState(start.state);
    lexer.setHtmlComments(htmlComments);
    VString text = line.toString();
    const vsizetype lineEnd = contentLength(line);
    // The lexer is given a line that ends in a break. The added one lies beyond lineEnd, so add()
    // keeps it out of the tokens.
    if (text.isEmpty() || (text.back() != VChar(u'\n') && text.back() != VChar(u'\r')))
        text += VChar(u'\n');
    // Continue, together with the state set above, makes the lexer carry on from the previous
    // line, for instance inside an open comment.
    lexer.setCode(text, -1, zelMode, Lexer::CodeContinuation::Continue);

    VList<Token> tokens;
    // Adds a token, never reaching past the end of the line's text.
    auto add = [&tokens, lineEnd](vsizetype offset, vsizetype length, int kind) {
        // The offset is limited before the length, so the length cannot turn negative. A token
        // lying wholly past the text is still appended, with length 0.
        if (offset > lineEnd)
            offset = lineEnd;
        if (offset + length > lineEnd)
            length = lineEnd - offset;
        tokens.append(Token(int(offset), int(length), kind));
    };
    // A reference into m_state, so each change made in the loop is already part of the state
    // handed to the next line.
    bool &regexp = m_state.regexpMightFollow;
    int kind = lexer.lex();
    while (kind != Tok_EndOfInput && kind != Tok_Error) {
        const vsizetype offset = lexer.tokenOffset();
        const vsizetype length = lexer.tokenLength();
        int next = -1; // a token already lexed ahead
        switch (kind) {
        case Tok_Divide:
        case Tok_DivideEq:
            if (VChar(lexer.currentChar()).isSpace()) {
                // "a / b": a division, and an operand (maybe a regular
                // expression) follows it.
                regexp = true;
                add(offset, length, kind);
            } else if (!regexp) {
                regexp = true;
                // The lexer's current character is the one after the token, so a slash followed by
                // white space has been taken as an operator before the flag is asked.
                add(offset, length, kind);
            } else if (lexer.scanRegExp(kind == Tok_Divide ? Lexer::NoPrefix
                                                           : Lexer::EqualPrefix)) {
                regexp = false;
                // The length is read again because scanRegExp has moved the lexer to the end of
                // the literal: "/ab/" becomes one token of length 4, still of kind Tok_Divide.
                // EqualPrefix tells it that a "=" after the slash was already consumed.
                add(offset, lexer.tokenLength(), kind);
            } else {
                vCWarning(domLog).nospace()
                    << "lexing error scannign regexp in " << lexer.code() << " "
                    << int(lexer.errorCode()) << " " << lexer.errorMessage();
                add(offset, length, kind);
            }
            break;
        case Tok_VersionNumber:
            // Joins major and minor version: in "import Foo 2.15" the pieces "2", "." and "15"
            // become one NumericLiteral at offset 11 with length 15 - 11 = 4.
            if (lexer.currentChar() == u'.') {
                lexer.lex(); // the dot
                const int minor = lexer.lex();
                if (minor == Tok_VersionNumber) {
                    add(offset, lexer.tokenEnd() - offset, Tok_NumericLiteral);
                } else {
                    add(offset, length + 1, Tok_NumericLiteral);
                    // The number keeps its dot, and the token lexed in search of a minor version
                    // is handed to the next round, or it would be lost.
                    next = minor;
                }
            } else {
                add(offset, length, kind);
            }
            break;
        case Tok_Function: {
            const VStringView t = lexer.tokenText();
            // The lexer's token may include a space after the word; "function " with length 9 is
            // then recorded with length 8.
            const bool space = !t.isEmpty() && t.back() == VChar(u' ');
            add(offset, space ? length - 1 : length, kind);
            break;
        }
        case Tok_TemplateHead:
            regexp = true;
            // The "${" is split off as a plus, as if the pieces were being concatenated: "`ab${"
            // at offset 0 gives text of length 3 and a Plus at 3 with length 2.
            add(offset, length - 2, kind);
            add(offset + length - 2, 2, Tok_Plus);
            break;
        case Tok_TemplateMiddle:
            regexp = true;
            // Both the closing brace and the next "${" become pluses: "}cd${" at offset 10 gives
            // Plus (10, 1), text (11, 2) and Plus (13, 2). For "}${" the text token has length 0.
            add(offset, 1, Tok_Plus);
            add(offset + 1, length - 3, kind);
            add(offset + length - 2, 2, Tok_Plus);
            break;
        case Tok_TemplateTail:
        case Tok_PartialTemplateMiddle:
            regexp = true;
            // Only the closing brace is split off; the rest of the piece, with any closing
            // backtick, stays one token.
            add(offset, 1, Tok_Plus);
            add(offset + 1, length - 1, kind);
            break;
        default: {
            add(offset, length, kind);
            const int after = regexpMightFollowAfter(kind);
            // A negative answer keeps the flag as an earlier token, or the previous line, left it.
            if (after >= 0)
                regexp = after == 1;
            break;
        }
        }
        kind = next >= 0 ? next : lexer.lex();
    }
    m_state.state = lexer.state();
    return tokens;
}

} // namespace Dom
} // namespace VZelJS
