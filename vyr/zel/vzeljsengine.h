#pragma once

// The owner of everything a parse leaves behind.

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsmemorypool.h"
#include "vyr/zel/vzeljssourcelocation.h"

namespace VZelJS {

class Lexer;

// An engine holds the source text of one parse, the memory pool in which the
// parser allocates the syntax tree, the texts the lexer cooked (unescaped
// names and string values), and the locations of the comments the lexer
// skipped. Nothing in the tree points into the lexer or the parser, so both
// may be destroyed right after the parse; the tree lives as long as the
// engine.
//
// One thread uses an engine while it parses; afterwards the engine, its tree
// and its comments are read-only and may be read from several threads.
class Engine
{
public:
    Engine();
    ~Engine();
    VYR_DISABLE_COPY_MOVE(Engine)

    // The whole text given to the lexer; views into it stay valid as long as
    // the engine. setCode() is called by Lexer::setCode().
    VStringView code() const noexcept;
    void setCode(const VString &code);

    // A view of `length` code units of the code from `position` (clipped to
    // the code).
    VStringView midRef(vsizetype position, vsizetype length) const noexcept;

    // Comments skipped by a lexer in whole-code mode, in source order. Each
    // location covers the comment's text without its opening marker ("//",
    // "/*") and without the closing "*/"; line and column are those of the
    // first character after the marker.
    void addComment(SourceLocation location) { m_comments.append(location); }
    void addComment(vuint32 offset, vuint32 length, vuint32 line, vuint32 column)
    {
        addComment(SourceLocation(offset, length, line, column));
    }
    const VList<SourceLocation> &comments() const noexcept { return m_comments; }
    // Forgets the comments (the parser lexes the text again after a repair).
    void clearComments() { m_comments.clear(); }

    // The receiver of legacy directives (not owned; the caller keeps it alive
    // while lexing). Null or never set means a receiver that ignores them.
    Directives *directives() const noexcept { return m_directives; }
    void setDirectives(Directives *directives) noexcept
    {
        m_directives = directives ? directives : &m_ignoreDirectives;
    }

    // The lexer constructed over this engine (not owned).
    Lexer *lexer() const noexcept { return m_lexer; }
    void setLexer(Lexer *lexer) noexcept { m_lexer = lexer; }

    // The pool of the syntax tree: new (engine->pool()) AST::IdentifierExpression(name).
    MemoryPool *pool() noexcept { return &m_pool; }

    // A copy of `text` kept by the engine (in its pool), for node text fields
    // that are not plain slices of the code. An empty text gives an empty,
    // non-null view.
    VStringView newStringRef(const VString &text);
    VStringView newStringRef(VStringView text);
    VStringView newStringRef(const char16_t *chars, vsizetype length);

private:
    VString m_code;
    VList<VString> m_previousCodes; // keeps views into an earlier code valid
    VList<SourceLocation> m_comments;
    MemoryPool m_pool;
    Directives m_ignoreDirectives;
    Directives *m_directives = &m_ignoreDirectives;
    Lexer *m_lexer = nullptr;
};

} // namespace VZelJS
