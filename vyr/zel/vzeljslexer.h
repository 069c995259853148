#pragma once

// The Zel/JavaScript lexer.
//
// Whole-code mode reads a whole document or script for the parser: comments
// are skipped (and recorded in the engine), legacy directives of JavaScript
// files are reported to the engine's receiver, regular expressions are
// rescanned on the parser's request (scanRegExp), and an unterminated
// comment, string or template is an error.
//
// Line-by-line mode tokenizes one line at a time for the indentation
// scanner: comments are tokens, and a block comment, string or template that
// the line leaves open is returned as a partial kind and kept in the state,
// so that lexing the next line with CodeContinuation::Continue first returns
// its continuation.

#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsgrammar.h"

#include <vector>

namespace VZelJS {

class Engine;

class Lexer
{
public:
    enum class LexMode { WholeCode, LineByLine };
    enum class CodeContinuation { Reset, Continue };
    enum RegExpBodyPrefix { NoPrefix, EqualPrefix };

    // regExpFlags() holds RegExpFlag bits (vzeljsgrammar.h).

    enum class Error {
        NoError,
        IllegalCharacter,
        IllegalNumber,
        IllegalHexNumber,
        IllegalOctalNumber,
        IllegalBinaryNumber,
        IllegalExponentIndicator,
        UnsupportedNumber,
        IllegalEscapeSequence,
        IllegalUnicodeEscapeSequence,
        IllegalIdentifier,
        EscapedKeyword,
        UnclosedStringLiteral,
        UnclosedTemplateLiteral,
        UnclosedComment,
        UnclosedRegExp,
        IllegalRegExpFlag,
        IllegalDirective,
        NestingTooDeep
    };

    // The lexer's state between two lines (line-by-line mode) or two codes.
    // `tokenKind` is the kind of the last token produced; the rest is opaque.
    class State
    {
    public:
        int tokenKind = Grammar::Tok_EndOfInput;

        friend bool operator==(const State &, const State &) = default;

        // A short debug text ("State{kind, open, templates, import}").
        VString toString() const;

    private:
        friend class Lexer;
        vuint8 open = 0;                     // construct left open at the end of the text (Open...)
        vuint8 importState = 0;              // position inside an import header (Import...)
        std::vector<vuint32> templateBraces; // open braces per template substitution
    };

    explicit Lexer(Engine *engine = nullptr, LexMode mode = LexMode::WholeCode);
    ~Lexer();
    VYR_DISABLE_COPY_MOVE(Lexer)

    // Sets the text to lex. `firstLine` is the number of its first line;
    // `zelMode` switches on the keywords of the declarative language. With
    // an engine in whole-code mode the engine's code becomes `code`.
    void setCode(const VString &code, int firstLine, bool zelMode = true,
                 CodeContinuation continuation = CodeContinuation::Reset);

    // The next token's kind (Grammar::TokenKind).
    int lex();

    // Rescans the current token (/ or /=) as a regular expression literal.
    // On success the token covers "/body/flags" (its kind is unchanged).
    bool scanRegExp(RegExpBodyPrefix prefix = NoPrefix);

    // The current token.
    int tokenKind() const { return m_cur.tokenKind; }
    vuint32 tokenOffset() const { return vuint32(m_cur.tokenStart - m_begin); }
    vuint32 tokenLength() const { return vuint32(m_cur.tokenEnd - m_cur.tokenStart); }
    vuint32 tokenEnd() const { return vuint32(m_cur.tokenEnd - m_begin); }
    int tokenStartLine() const { return m_cur.tokenLine; }
    int tokenStartColumn() const { return m_cur.tokenColumn; }
    VStringView tokenText() const;
    // Numeric value of a numeric literal or version number.
    double tokenValue() const { return m_cur.tokenValue; }
    // Identifier name after escapes, cooked string or template value.
    VStringView tokenSpell() const { return m_cur.tokenSpell; }
    // Raw value of a template chunk (line ends read as LF).
    VStringView rawString() const { return m_cur.rawString; }
    // The offset of the first invalid escape of a template chunk (its
    // cooked value is then empty), or -1. Tagged templates allow them.
    vsizetype templateBadEscape() const
    {
        return m_cur.badEscape ? vsizetype(m_cur.badEscape - m_begin) : -1;
    }
    // True when a line terminator stands between the previous token and this one.
    bool prevTerminator() const { return m_cur.newlineBefore; }
    // The code unit just after the current token (0 at the end).
    char16_t currentChar() const { return m_cur.tokenEnd < m_end ? *m_cur.tokenEnd : u'\0'; }

    VStringView regExpPattern() const { return m_cur.regExpPattern; }
    unsigned regExpFlags() const { return m_cur.regExpFlags; }

    // The text given to setCode.
    const VString &code() const { return m_code; }
    Error errorCode() const { return m_cur.errorCode; }
    VString errorMessage() const { return m_cur.errorMessage; }

    bool zelMode() const { return m_zelMode; }
    // HTML-like comments of scripts: "<!--" anywhere and "-->" at the start
    // of a line begin a line comment (off by default).
    void setHtmlComments(bool enabled) { m_htmlComments = enabled; }
    LexMode lexMode() const { return m_mode; }
    Engine *engine() const { return m_engine; }

    State state() const;
    void setState(const State &state);

    // A saved position of the lexer, for the parser's lookahead. Comments
    // are not recorded while a snapshot is active (they will be lexed again).
    struct Snapshot;
    Snapshot *saveSnapshot();
    void restoreSnapshot();

    // Starts again at the beginning of the same text (the parser's second
    // pass after a repair). Legacy directives are skipped, not reported again.
    void restart();

    // The number of the line the lexer is on (after the current token).
    int currentLine() const { return m_cur.line; }

    // Identifier classification used by the lexer and by users that check
    // names: the keyword kind of `text`, or Tok_Identifier.
    static int classify(const char16_t *text, int length, bool zelMode);

private:
    enum Open : vuint8 { OpenNone, OpenComment, OpenSingleString, OpenDoubleString, OpenTemplate };
    enum ImportState : vuint8 { ImportNone, ImportStart, ImportVersion };

    int scanToken();
    int skipDirectives();
    int scanContinuation();
    int scanNumber(char16_t first);
    int scanVersionNumber();
    int scanString(char16_t quote, bool continuation);
    int scanTemplate(bool continuation, bool startsWithBrace);
    int scanIdentifier(bool startsWithEscape);
    int scanPunctuator(char16_t c);
    // Skips an HTML-like comment at the current position.
    int skipHtmlComment(int markerLength);
    // Makes the text from start to end, on the current line, the comment
    // token that line-by-line reading returns, and moves past it.
    int commentToken(const char16_t *start, const char16_t *end);
    // Whether only spaces, tabs and block comments stand before p on its
    // line.
    bool firstOnLine(const char16_t *p) const;
    // What scanToken() returns after skipping such a comment.
    static constexpr int RescanToken = -2;
    int finishBlockComment(const char16_t *start, bool continuation);
    bool scanDirectives();
    int scanOneDirective();
    void skipLineSpaces(const char16_t *&p) const;
    bool readEscape(const char16_t *&p, std::u16string &out, bool inTemplate, bool &bad);
    int readUnicodeEscape(const char16_t *&p) const;
    void newLine(const char16_t *afterTerminator)
    {
        ++m_cur.line;
        m_cur.lineStart = afterTerminator;
    }
    int error(Error code, const VString &message);
    int token(int kind);
    VStringView keep(const std::u16string &text);
    VStringView view(const char16_t *from, const char16_t *to) const;
    void recordComment(const char16_t *textStart, const char16_t *textEnd, int line, int column);
    void updateImportState(int kind);

    Engine *m_engine = nullptr;
    LexMode m_mode = LexMode::WholeCode;
    bool m_zelMode = true;
    bool m_skipDirectives = false;
    int m_firstLine = 1;
    bool m_recordComments = true;
    bool m_htmlComments = false;

    VString m_code;
    const char16_t *m_begin = nullptr;
    const char16_t *m_end = nullptr;

    // Where the lexer stands and what it read last: a lookahead snapshot is
    // a copy of it, a restart an assignment.
    struct Cursor
    {
        const char16_t *pos = nullptr;
        const char16_t *lineStart = nullptr;
        int line = 1;
        int tokenKind = Grammar::Tok_None;
        const char16_t *tokenStart = nullptr;
        const char16_t *tokenEnd = nullptr;
        int tokenLine = 0;
        int tokenColumn = 0;
        double tokenValue = 0;
        VStringView tokenSpell;
        VStringView rawString;
        const char16_t *badEscape = nullptr; // of the last template chunk
        VStringView regExpPattern;
        unsigned regExpFlags = 0;
        bool newlineBefore = false;
        bool directivesPending = false;
        State state;
        Error errorCode = Error::NoError;
        VString errorMessage;
    };
    // The cursor at the start of the text.
    Cursor startCursor() const;
    Cursor m_cur;

    // Cooked texts without an engine live here until the next token.
    std::u16string m_scratch;
    std::u16string m_scratch2;
    std::u16string m_kept[2];
    int m_keptIndex = 0;

    Snapshot *m_snapshot = nullptr;
};

} // namespace VZelJS
