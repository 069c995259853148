#pragma once

// The token scanner that the line indentation works with: it tokenizes one
// line at a time, without parsing, starting from the lexer state the previous
// line left (a block comment, string or template that goes on, whether a
// slash starts a regular expression), and leaves the state at the end of the
// line for the next call.
//
//   Scanner scan;
//   scan.zelMode = true;
//   VList<Token> tokens = scan(u"x: /* open", Scanner::State());
//   bool inComment = scan.state().isMultilineComment();   // true

#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljsgrammar.h"
#include "vyr/zel/vzeljslexer.h"

namespace VZelJS {
namespace Dom {

struct Token
{
    Token() = default;
    Token(int offset, int length, int lexKind) : offset(offset), length(length), lexKind(lexKind) {}

    int offset = 0; // UTF-16 offset in the line
    int length = 0; // UTF-16 length
    int lexKind = Grammar::Tok_None;

    int end() const { return offset + length; }
    // The token's text in `line`, cut at the line's end; empty when the
    // token is empty or starts outside the line.
    VStringView text(VStringView line) const;

    // "{offset, length, Token::kind}", then ":" and the quoted text when the
    // token's text in `line` is not empty.
    void dump(const Sink &sink, VStringView line = VStringView()) const;

    friend bool operator==(const Token &, const Token &) = default;

    // Tokens after which a long line may be split: binary and assignment
    // operators, comparisons, colon, comma, "(", "!", "~", "?", "@", "=>", "?."
    static bool lexKindIsDelimiter(int kind);
    // Identifiers and the words that can stand where an identifier stands.
    static bool lexKindIsIdentifier(int kind);
    static bool lexKindIsJSKeyword(int kind);
    // The keywords of the declarative language.
    static bool lexKindIsZelReserved(int kind);
    // A complete comment or a block comment that the line leaves open.
    static bool lexKindIsComment(int kind);
    static bool lexKindIsStringType(int kind);
    // End of input, no token, lexer errors and the grammar's pseudo kinds.
    static bool lexKindIsInvalid(int kind);
};

class Scanner
{
public:
    struct State
    {
        Lexer::State state;
        // A slash here starts a regular expression rather than a division.
        bool regexpMightFollow = true;

        // The line ended inside a block comment, a string or a template.
        bool isMultiline() const;
        bool isMultilineComment() const;
        // The line ended inside a string or template (not a comment).
        bool isMultilineString() const;

        friend bool operator==(const State &, const State &) = default;
    };

    // Tokenizes one line from `start`; the state at its end is kept in state().
    VList<Token> operator()(VStringView line, const State &start);
    State state() const { return m_state; }

    bool zelMode = false;
    // Reads "<!--" and a line-leading "-->" as line comments (scripts).
    bool htmlComments = false;

private:
    State m_state;
};

} // namespace Dom
} // namespace VZelJS
