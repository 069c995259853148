#pragma once

// ScriptFormatter: writes a JavaScript syntax tree back as source text in one
// fixed layout: one statement per line, blocks opened on the line of their
// statement and closed on a line of their own, bodies indented, single spaces
// around infix operators and after commas and keywords, at most one blank
// line kept between statements, and every comment written before or after
// the node or token it was attached to. Names, literals, operators and the
// keywords that vary (var, let, const) are copied from the source text; fixed
// punctuation is written as literals. Semicolons follow the line writer's
// semicolon rule.
//
// The layout never changes what the code means: reparsing the output gives
// the same tree (compared by astNodeDump with NoLocations|SloppyCompare), and
// formatting the output again gives the same text.
//
//   VString out;
//   LineWriter lw([&out](VStringView s) { out += s; }, u"a.js"_s, LineWriterOptions());
//   OutWriter ow(lw);
//   reformatAst(ow, comments, engine.code(), parser.rootNode());
//   lw.flush();

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VZelJS {
namespace Dom {

class AstComments;
class CommentedElement;
class OutWriter;
class ScriptExpression;

class ScriptFormatter : public AST::JSVisitor
{
public:
    // How outWithComments treats the token: written with its comments, or
    // only its comments (the parentheses an arrow function leaves out).
    enum class CommentOption { WriteToken, OnlyComments };

    // `code` is the whole text the tree was parsed from; token locations
    // index it. `parentRecursionDepth`: the depth of the walk the nodes given
    // to it stand in (0 for a root).
    ScriptFormatter(OutWriter &writer, const std::shared_ptr<AstComments> &comments,
                    VStringView code, vuint16 parentRecursionDepth = 0);
    ~ScriptFormatter() override;
    ScriptFormatter(const ScriptFormatter &) = delete;
    ScriptFormatter &operator=(const ScriptFormatter &) = delete;

    bool preVisit(AST::Node *node) override;
    void postVisit(AST::Node *node) override;
    void throwRecursionDepthError() override;
    // Hands the text collected so far to the line writer.
    void flushPending();

#define VZELDOM_SCRIPTFORMATTER_VISIT(Class) bool visit(AST::Class *el) override;
    VZELJS_AST_NODE_CLASSES(VZELDOM_SCRIPTFORMATTER_VISIT)
#undef VZELDOM_SCRIPTFORMATTER_VISIT
    void endVisit(AST::ComputedPropertyName *el) override;
    using AST::JSVisitor::endVisit;

    OutWriter &writer;
    std::shared_ptr<AstComments> comments;
    int statementNesting = 0;
    // The statement list whose middle parts are written by `splitHelpers`
    // formatters on threads of their own (see reformatAst), or null.
    AST::StatementList *splitList = nullptr;
    int splitHelpers = 0;

private:
    enum class PostOp { PostComments, Semicolon, Newline };
    // A deferred action, run when the node at `depth` has been written.
    struct PendingOp
    {
        int depth;
        PostOp op;
        AST::Node *subject; // the statement of a Semicolon
        const CommentedElement *comments;
    };

    void accept(AST::Node *node);
    void out(VStringView text);
    void out(SourceLocation location);
    // A string or template token; lines after its first are written exactly
    // as in the source (no indentation, trailing white space kept).
    void outLiteral(SourceLocation location);
    void outWithComments(SourceLocation location, AST::Node *node,
                         CommentOption option = CommentOption::WriteToken);
    void space();
    void newline(int n = 1);
    void lnAcceptIndented(AST::Node *node);
    bool acceptBlockOrIndented(AST::Node *node, bool allowInline = false);
    bool canRemoveSemicolon(AST::Node *node) const;
    // Under the essential rule each statement also ends its line: after the
    // comments that follow it, or at once.
    void writeOutSemicolon(AST::Node *node, bool lineBreakAfterComments = true);
    // Defers an action until `node` (the node being visited, or a child that
    // is visited next) has been written.
    void addPostOp(bool forChild, PostOp op, AST::Node *subject,
                   const CommentedElement *comments = nullptr);
    // Runs the actions of the node at `depth` (postVisit, when it has any).
    void runPostOps(int depth);
    const CommentedElement *commentsFor(AST::Node *node, vint64 anchor) const;
    // commentsFor before the table is made.
    const CommentedElement *lookUpComments(AST::Node *node, vint64 anchor) const;
    void writePre(const CommentedElement *element);
    void writePost(const CommentedElement *element);
    static bool hasPre(const CommentedElement *element);
    static bool hasPost(const CommentedElement *element);
    void indentBy(int steps);
    // The parts shared by functions, methods, getters and setters.
    void writeFunction(AST::FunctionExpression *f);
    void writeParameters(AST::FunctionExpression *f, bool dropParentheses);
    void writeFunctionBody(AST::FunctionExpression *f);
    void writeMethod(AST::PatternProperty *property);
    void writeClass(AST::ClassExpression *c);
    void writeStatements(AST::StatementList *list);
    // One statement of a list, with the line breaks before it that follow
    // `previous` (null: no statement before it, and none); returns the one
    // the next statement follows (`previous` when `s` is not written).
    AST::Node *writeListStatement(AST::Node *s, AST::Node *previous);
    // The statements [from, to) of a list as writeStatements writes them,
    // with no line break before the first.
    void writeStatementRange(const std::vector<AST::Node *> &statements, size_t from, size_t to);
    void writeStatementsInParts(AST::StatementList *list);
    // Whether the writer stands where a part of a split list begins or ends:
    // on a fresh line after a line with text, nothing pending, no comment to
    // skip, nothing deferred for the list's statements (deeper than `depth`).
    bool standsBetweenParts(int depth, int indent) const;
    int endLine(AST::Node *node) const;
    void writeAttributes(AST::Node *attributes, SourceLocation withToken);
    // Each entry's member, separated by ", ".
    template<class List, class Member> void writeCommaList(List *list, Member *List::*member)
    {
        for (List *it = list; it; it = it->next) {
            accept(it->*member);
            if (it->next) {
                out(u",");
                space();
            }
        }
    }
    // "{ list }", or the braces alone without a list.
    void writeBracedList(SourceLocation leftBrace, AST::Node *list, SourceLocation rightBrace);
    // A space when the operand's text would run into the prefix operator.
    void separateOperand(AST::Node *operand, char16_t op);

    VStringView m_code;
    // Text written since the line writer was last given any: a plain buffer,
    // since most of what goes in is a token or two.
    class PendingText
    {
    public:
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        const char16_t *data() const { return m_data.get(); }
        char16_t back() const { return m_data[m_size - 1]; }
        void clear() { m_size = 0; }
        void push_back(char16_t c)
        {
            if (m_size == m_capacity)
                grow(1);
            m_data[m_size++] = c;
        }
        void append(const char16_t *text, size_t n)
        {
            if (n > m_capacity - m_size)
                grow(n);
            char16_t *to = m_data.get() + m_size;
            // Most text is a token of a few units: two overlapping words.
            if (n >= 4 && n <= 8) {
                std::uint64_t head, tail;
                std::memcpy(&head, text, 8);
                std::memcpy(&tail, text + n - 4, 8);
                std::memcpy(to, &head, 8);
                std::memcpy(to + n - 4, &tail, 8);
            } else if (n > 8) {
                std::memcpy(to, text, n * sizeof(char16_t));
            } else {
                for (size_t i = 0; i < n; ++i)
                    to[i] = text[i];
            }
            m_size += n;
        }

    private:
        void grow(size_t more);
        std::unique_ptr<char16_t[]> m_data;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };
    PendingText m_pending;
    std::vector<PendingOp> m_postOps;
    std::vector<PendingOp> m_lateOps;
    bool m_runningPostOps = false;
    AST::Node *m_skipNodeComments = nullptr;
    int m_indentSize = 4;
    // Whether the line writer splits long lines (text then goes to it token by token).
    bool m_splitsLines = false;
    // Most nodes have no comments. Once the lookups outnumber a quarter of
    // the commented nodes, the comments' keys are copied into one array ordered by node
    // address and anchor, and each lookup searches it from where the one
    // before ended: the parse allocates the nodes in the order of the text,
    // so consecutive lookups land next to each other in that array (on
    // memory already in the cache) instead of at a random place of a hash.
    void buildCommentTable() const;
    struct CommentSlot
    {
        std::uintptr_t node;
        vint64 anchor;
        const CommentedElement *element;
    };
    // The entry of the table for the key, or null; moves m_tableCursor to
    // where the key is or would be.
    const CommentedElement *searchCommentTable(std::uintptr_t node, vint64 anchor) const;
    mutable std::vector<CommentSlot> m_commentTable;
    mutable bool m_tableBuilt = false;
    mutable size_t m_tableCursor = 0;
    mutable vsizetype m_commentLookups = 0;
};

// Writes the script expression's tree with its comments (nothing for a null
// script or one without code).
void reformatAst(OutWriter &writer, const ScriptExpression *script);
// Writes the tree below `root` (nothing for a null root) with the comments
// attached to it; `code` is the text the tree was parsed from. With
// `helpers`, the statement list that holds most of a long script (a bundle's
// body) is written in parts, the middle ones on up to `helpers` more threads
// (each from where the one before leaves the writer: between two statements
// on lines of their own, without comments around them), for a writer that
// does not split lines; the text is the same. The tree, the comments and
// the code are only read, also by those threads, during the call.
void reformatAst(OutWriter &writer, const std::shared_ptr<AstComments> &comments, VStringView code,
                 AST::Node *root, int helpers = 0);

} // namespace Dom
} // namespace VZelJS
