/*
 * Writes a parsed script back as formatted text. preVisit writes the comments before a node, the
 * visit methods write its tokens and accept its children in order, and postVisit runs the actions
 * put off until the node's end, kept in m_postOps by depth. Text gathers in m_pending and goes to
 * the line writer before comments, line breaks and those indentation changes that could affect its
 * line. statementNesting decides whether many statements end themselves with a semicolon. One long
 * statement list may be written in parts, each by a formatter of its own, whose texts are then
 * joined in order.
 */
#include "zeldom/vzeldomscriptformatter.h"

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomsidethread.h"

#include "vyr/core/vchar.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace VZelJS {
namespace Dom {

using namespace AST;

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

bool hasLineBreak(VStringView text)
{
    const char16_t *d = text.utf16();
    for (vsizetype i = 0, n = text.size(); i < n; ++i) {
        if (isLineBreak(d[i]))
            return true;
    }
    return false;
}

// Literals and destructuring patterns share this node kind, so the answer is also true for a
// pattern such as the left side of "({a} = b)". Null gives false, so callers may pass an optional
// initializer as it is.
bool isObjectLiteral(const Node *node)
{
    return node && node->kind == Node::Kind_ObjectPattern;
}

// The initializer of a list entry's element, when it is an object literal.
bool elementIsObjectLiteral(const PatternElement *element)
{
    return element && isObjectLiteral(element->initializer);
}

// An arrow function whose parameters can be written without parentheses.
bool hasSimpleSingleParameter(const FunctionExpression *f)
{
    const FormalParameterList *formals = f->formals;
    if (!formals || formals->next || !formals->element)
        return false;
    const PatternElement *p = formals->element;
    // A default value, a type, a rest parameter or a destructuring pattern needs its parentheses:
    // "(a) => a" may become "a => a", but "(a = 1) => a" may not lose them.
    return !p->bindingTarget && !p->initializer && !p->typeAnnotation &&
           p->type != PatternElement::RestElement && !p->bindingIdentifier.isEmpty();
}

// Braces that are not in the text show as tokens of length zero; both must be missing. Nodes of
// other kinds give false.
bool isBracelessBlock(const Node *node)
{
    const auto *block = cast<const Block>(node);
    return block && block->lbraceToken.length == 0 && block->rbraceToken.length == 0;
}

// Arrow functions share the node class of function expressions but count as plain expressions
// here, which is why the flag is looked at and not the kind alone. The export declaration uses
// this to decide on a semicolon after "export default".
bool isPlainFunctionOrClass(const Node *node)
{
    if (!node)
        return false;
    switch (node->kind) {
    case Node::Kind_FunctionDeclaration:
    case Node::Kind_FunctionExpression:
        return !static_cast<const FunctionExpression *>(node)->isArrowFunction;
    case Node::Kind_ClassDeclaration:
    case Node::Kind_ClassExpression:
        return true;
    default:
        return false;
    }
}

// Goes into the script in place of a subtree nested too deeply. It is a script comment, so it adds
// no tokens of its own.
constexpr char16_t recursionError[] =
    u"/* ERROR: Hit recursion limit  ScriptFormatter::visiting AST, rewrite failed */";

} // namespace

// The tree must have been parsed from code, since tokens are read back by their offsets in it.
// parentRecursionDepth lets a formatter that writes part of a list count depth from where the
// enclosing one stands. The indentation size and the line length limit are read here once, so a
// later change of the writer's options would not reach them.
ScriptFormatter::ScriptFormatter(OutWriter &writer, const std::shared_ptr<AstComments> &comments,
                                 VStringView code, vuint16 parentRecursionDepth)
    : JSVisitor(parentRecursionDepth), writer(writer), comments(comments), m_code(code),
      m_indentSize(writer.lineWriter.options().formatOptions.indentSize),
      m_splitsLines(writer.lineWriter.options().maxLineLength > 0)
{}

// Text still in m_pending would otherwise be lost. The writer is held by reference and is used
// here, so it has to outlive the formatter.
ScriptFormatter::~ScriptFormatter()
{
    flushPending();
}

// ---------------------------------------------------------------------------
// Writing.

void ScriptFormatter::accept(Node *node)
{
    Node::accept(node, this);
}

// Text without line breaks is collected and handed to the line writer in one
// piece before anything that looks at the line or changes the indentation:
// the writer then sees the same line, only in fewer pieces. A writer that
// splits long lines gets every token at once instead, since it splits at the
// last delimiter before the token with which the line first grew too long.
void ScriptFormatter::out(VStringView text)
{
    m_pending.append(text.utf16(), size_t(text.size()));
    if (m_splitsLines)
        flushPending();
}

void ScriptFormatter::out(SourceLocation location)
{
    // Length zero stands for a token that is not in the text. Callers rely on this to pass
    // optional tokens, such as the "?." of a call, without a test of their own.
    if (location.length == 0)
        return;
    // A token lies inside the text it was read from: no need to clip it.
    if (vsizetype(location.offset) + vsizetype(location.length) <= m_code.size())
        out(VStringView(m_code.utf16() + location.offset, vsizetype(location.length)));
    else
        out(m_code.mid(location.offset, location.length));
}

void ScriptFormatter::PendingText::grow(size_t more)
{
    // The size at least doubles, starts at 256 and covers the request. With a capacity of 256 and
    // 250 units used, 10 more give 512, while 1000 more give 1250, because doubling would not be
    // enough.
    const size_t capacity = std::max<size_t>(std::max<size_t>(m_capacity * 2, 256), m_size + more);
    std::unique_ptr<char16_t[]> data(new char16_t[capacity]);
    // The new array is uninitialized; just the m_size units in use are copied, and the rest must
    // not be read before it has been appended to.
    std::copy(m_data.get(), m_data.get() + m_size, data.get());
    m_data = std::move(data);
    m_capacity = capacity;
}

void ScriptFormatter::flushPending()
{
    if (m_pending.empty())
        return;
    // The view points into m_pending itself, so the buffer is cleared after the write and not
    // before.
    writer.lineWriter.write(VStringView(m_pending.data(), vsizetype(m_pending.size())));
    m_pending.clear();
}

// Writes a string or template that may span lines without changing its content. Literals on one
// line take the usual path through m_pending; the others go piece by piece to the line writer,
// with automatic indentation switched off for their further lines.
void ScriptFormatter::outLiteral(SourceLocation location)
{
    if (location.length == 0)
        return;
    const VStringView text = m_code.mid(location.offset, location.length);
    if (!hasLineBreak(text)) {
        out(text);
        return;
    }
    // The first character takes the line's indentation; the rest is copied:
    // no indentation for its lines, and each line is handed on before its
    // line end so that white space at its end stays part of the literal.
    out(text.mid(0, 1));
    flushPending();
    LineWriter &lw = writer.lineWriter;
    // Kept so that the caller's setting comes back at the end. Without the switch, indentation
    // would be added inside the literal and change its value.
    const bool autoIndent = writer.autoIndent;
    writer.autoIndent = false;
    const char16_t *d = text.utf16();
    const vsizetype n = text.size();
    vsizetype start = 1;
    for (vsizetype i = 1; i < n; ++i) {
        if (!isLineBreak(d[i]))
            continue;
        // Nothing lies between two line breaks that follow each other, so there is nothing to
        // write before the second one.
        if (i > start)
            lw.write(text.mid(start, i - start));
        lw.flush();
        lw.write(VStringView(u"\n"));
        // "\r\n" is one line break. For a backtick, "a", "\r\n", "b" and a backtick, the "a" is
        // written at index 2, i moves on to 3 and start becomes 4, so "b" and the closing backtick
        // go out after the loop. Script templates read "\r\n" and "\r" as "\n", so their value
        // stays the same.
        if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lw.write(text.mid(start));
    writer.autoIndent = autoIndent;
}

// Comments can belong to a single token of a node: the token's offset is then the anchor they are
// looked up by, while -1 stands for the node as a whole. With OnlyComments the token is dropped
// but its comments are kept. An invalid location writes nothing at all.
void ScriptFormatter::outWithComments(SourceLocation location, Node *node, CommentOption option)
{
    if (!location.isValid())
        return;
    const CommentedElement *c = commentsFor(node, location.offset);
    writePre(c);
    if (option == CommentOption::WriteToken)
        out(location);
    writePost(c);
}

// Asks for one space, not for one more: white space already at the end of the pending text is
// enough. With nothing pending, the line writer has to decide, since it alone knows how the line
// ends.
void ScriptFormatter::space()
{
    if (m_pending.empty())
        writer.lineWriter.ensureSpace();
    else if (!VChar::isSpace(char32_t(m_pending.back())))
        m_pending.push_back(u' ');
}

// n is the number of line ends asked for: 1 ends the line, 2 also asks for an empty line after it.
// Pending text that ends in white space takes the second path and leaves the line end to the line
// writer.
void ScriptFormatter::newline(int n)
{
    // Text that ends in code leaves a line that one line break ends: it goes
    // to the writer with its line break, in one piece. (A writer that splits
    // long lines has been given every token already.)
    if (n == 1 && !m_pending.empty() && !VChar::isSpace(char32_t(m_pending.back()))) {
        m_pending.push_back(u'\n');
        flushPending();
        return;
    }
    flushPending();
    writer.lineWriter.ensureNewline(n);
}

// Calls come in pairs of 1 and -1. A "{" that is still pending at the start of a line is flushed
// first, or it would be written with the indentation meant for the lines after it.
void ScriptFormatter::indentBy(int steps)
{
    // The indentation is given to a line by its first text: text that goes
    // after code already on the line does not depend on it and may wait.
    if (!m_pending.empty() && isOnlyWhitespace(writer.lineWriter.currentLine()))
        flushPending();
    writer.indent += steps * m_indentSize;
}

// The indentation is raised before the line break, so the node's first line has it. Text of the
// last line that is still pending at a line's start is flushed by the second indentBy, before the
// indentation drops.
void ScriptFormatter::lnAcceptIndented(Node *node)
{
    indentBy(1);
    newline();
    accept(node);
    indentBy(-1);
}

// Writes the body of an if, loop or with statement and returns true when it was a block in braces.
// allowInline says that the statement goes on after the body, with "else" or "while": a block is
// then followed by a space, as in "} else", and an indented statement by a line break.
bool ScriptFormatter::acceptBlockOrIndented(Node *node, bool allowInline)
{
    if (!node)
        return false;
    if (node->kind == Node::Kind_EmptyStatement) {
        // Not visited: its own comments are written here.
        const CommentedElement *c = commentsFor(node, -1);
        writePre(c);
        writeOutSemicolon(node, false);
        writePost(c);
        return false;
    }
    // A block without braces in the text is written like a single statement, on an indented line
    // of its own.
    if (node->kind == Node::Kind_Block && !isBracelessBlock(node)) {
        space();
        accept(node);
        if (allowInline)
            space();
        return true;
    }
    lnAcceptIndented(node);
    // The line ends after the statement and everything it writes after
    // itself (its semicolon and its comments).
    if (allowInline)
        newline();
    return false;
}

// Keeps a prefix operator apart from an operand that starts with the same character: "- -a" must
// not become "--a", which is another operator. The same test serves "!" and "~", so "!!a" is
// written as "! !a". Comments before the operand already separate the two.
void ScriptFormatter::separateOperand(Node *operand, char16_t op)
{
    if (!operand)
        return;
    // The operand's leftmost character counts, not its kind: "-(-a)" starts with "(" and gets no
    // space.
    const SourceLocation first = operand->firstSourceLocation();
    if (first.length != 0 && first.offset < m_code.size() && m_code.utf16()[first.offset] == op &&
        !hasPre(commentsFor(operand, -1)))
        space();
}

// ---------------------------------------------------------------------------
// Semicolons.

bool ScriptFormatter::canRemoveSemicolon(Node *node) const
{
    // An empty statement is nothing but its semicolon. For the four kinds that go on to the scan,
    // the answer depends on what follows them in the source; the other kinds need no look at it.
    switch (node->kind) {
    case Node::Kind_EmptyStatement:
        return false;
    case Node::Kind_ExpressionStatement:
    case Node::Kind_VariableStatement:
    case Node::Kind_ReturnStatement:
    case Node::Kind_ThrowStatement:
        break;
    default:
        return true;
    }
    // The statement's text ends with its last token (its semicolon when it
    // has one); a statement that follows and starts with one of these
    // characters would continue this one. An empty statement that follows
    // would become this one's end, so the semicolon stays before it too.
    // Nothing after it (the end of the text, white space or comments): no
    // statement can continue it.
    const vint64 p = node->lastSourceLocation().end();
    // Signed 64 bit positions let the scan look a few characters ahead without wrapping. When the
    // statement ends the text, the loop does not run and the semicolon can go.
    const vint64 n = m_code.size();
    const char16_t *d = m_code.utf16();
    bool lineBreakSeen = false;
    for (vint64 i = p; i < n; ++i) {
        const char16_t c = d[i];
        if (VChar::isSpace(char32_t(c))) {
            // Stays set once a line break has been passed, because anything but white space and
            // comments ends the scan.
            lineBreakSeen = lineBreakSeen || isLineBreak(c);
            continue;
        }
        // A script's comments in the old HTML way: "<!--" anywhere, "-->"
        // first on a line.
        const bool htmlOpen =
            c == u'<' && i + 3 < n && d[i + 1] == u'!' && d[i + 2] == u'-' && d[i + 3] == u'-';
        const bool htmlClose =
            lineBreakSeen && c == u'-' && i + 2 < n && d[i + 1] == u'-' && d[i + 2] == u'>';
        // Stops on the last character before the line break, so that the loop's next step sees the
        // break itself and records it in lineBreakSeen.
        if (htmlOpen || htmlClose) {
            while (i + 1 < n && !isLineBreak(d[i + 1]))
                ++i;
            continue;
        }
        // Comments are not code: "//" and "/*" start no statement.
        if (c == u'/' && i + 1 < n && d[i + 1] == u'/') {
            while (i + 1 < n && !isLineBreak(d[i + 1]))
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && d[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(d[i] == u'*' && d[i + 1] == u'/'))
                ++i;
            ++i;
            continue;
        }
        // The first character of the code that follows decides. After "a" and a line break, "(b)"
        // would be read as a call, "[b]" as an index, "/b/" as a division, "+b" and "-b" as
        // arithmetic, and a template as a tagged one.
        switch (c) {
        case u';':
        case u'(':
        case u'[':
        case u'/':
        case u'+':
        case u'-':
        case u'`':
            return false;
        default:
            return true;
        }
    }
    return true;
}

// Ends a statement. Under the Always rule that is a semicolon and nothing more; the list adds the
// line break. Otherwise the line break ends it, with a semicolon where canRemoveSemicolon says no.
// That break is put off until the node's comments are written: as an action of this node, or,
// while actions are already running for a child, through m_lateOps with the depth of the enclosing
// node.
void ScriptFormatter::writeOutSemicolon(Node *node, bool lineBreakAfterComments)
{
    if (!node)
        return;
    if (writer.lineWriter.options().semicolonRule == LineWriterOptions::SemicolonRule::Always) {
        out(u";");
        return;
    }
    // Kinds not named here, such as break, continue, import and debugger, get no semicolon under
    // this rule: the line break that follows ends them.
    switch (node->kind) {
    case Node::Kind_EmptyStatement:
        out(u";");
        break;
    case Node::Kind_ExpressionStatement:
    case Node::Kind_VariableStatement:
    case Node::Kind_ReturnStatement:
    case Node::Kind_ThrowStatement:
        if (!canRemoveSemicolon(node))
            out(u";");
        break;
    default:
        break;
    }
    // The line ends after the comments that follow the statement, so that
    // they stay on its line.
    if (!lineBreakAfterComments)
        newline();
    else if (m_runningPostOps)
        m_lateOps.push_back(PendingOp{recursionDepth() - 1, PostOp::Newline, nullptr, nullptr});
    else
        addPostOp(false, PostOp::Newline, nullptr);
}

// ---------------------------------------------------------------------------
// Comments and deferred actions.

namespace {

// Nodes are ordered by address as integers, since "<" on pointers to unrelated objects has no
// specified result.
inline std::uintptr_t nodeAddress(const Node *node) noexcept
{
    return reinterpret_cast<std::uintptr_t>(node);
}

} // namespace

// Copies the index of comments into a flat array sorted by node address, then by anchor, for
// searchCommentTable. The slots point at the elements inside the comments, so these must not
// change while the table is in use.
void ScriptFormatter::buildCommentTable() const
{
    const auto &elements = std::as_const(*comments).commentedElements();
    m_commentTable.clear();
    m_commentTable.reserve(size_t(elements.size()));
    for (auto it = elements.cbegin(), end = elements.cend(); it != end; ++it) {
        const Node *node = it.key().node;
        if (!node)
            continue; // never asked for
        m_commentTable.push_back(CommentSlot{nodeAddress(node), it.key().anchor.value(), &*it});
    }
    // Keys are unique: the order is total.
    std::sort(m_commentTable.begin(), m_commentTable.end(),
              [](const CommentSlot &a, const CommentSlot &b) {
                  return a.node < b.node || (a.node == b.node && a.anchor < b.anchor);
              });
    // From here on commentsFor answers from the table alone. Table and cursor change inside const
    // methods, so a formatter must not be used by two threads at once; each part of a split list
    // has its own.
    m_tableBuilt = true;
    m_tableCursor = 0;
}

// Looks for the key near m_tableCursor, the place of the previous search, because nodes visited
// one after another tend to lie close together. Returns null when the table has no such pair of
// node and anchor, but moves the cursor in that case too.
[[gnu::noinline]] const CommentedElement *ScriptFormatter::searchCommentTable(std::uintptr_t node,
                                                                              vint64 anchor) const
{
    const CommentSlot *t = m_commentTable.data();
    const size_t n = m_commentTable.size();
    const auto before = [node, anchor](const CommentSlot &s) {
        return s.node < node || (s.node == node && s.anchor < anchor);
    };
    // The first entry not before the key lies in [lo, hi]; found by
    // doubling steps away from the cursor, then halving.
    size_t c = std::min(m_tableCursor, n);
    size_t lo = 0;
    size_t hi = n;
    if (c < n && before(t[c])) {
        // With the cursor at 10 and the place sought at 17, the probes are 11, 12 and 14, all
        // before the key, and then 18, which is not. That leaves lo at 15 and hi at 18 for the
        // halving.
        lo = c + 1;
        for (size_t step = 1;; step *= 2) {
            const size_t probe = c + step;
            if (probe >= n) {
                hi = n;
                break;
            }
            if (!before(t[probe])) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    } else {
        // Going back, with the cursor at 10 and the place at 5: probes 9, 8 and 6 lower hi to 6,
        // probe 2 sets lo to 3. A cursor at the end of the table also comes here, where t[c] is
        // not read.
        hi = c;
        for (size_t step = 1;; step *= 2) {
            if (step > c) {
                lo = 0;
                break;
            }
            const size_t probe = c - step;
            if (before(t[probe])) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    // Needs the entries before the key to stand in front of the others, which the sort in
    // buildCommentTable provides. The result may be hi itself: that entry was found not to lie
    // before the key, or hi is the table's end.
    const size_t at = size_t(std::partition_point(t + lo, t + hi, before) - t);
    // Set on a miss as well: the gap where the key would have been is what lets commentsFor answer
    // the next miss without a search.
    m_tableCursor = at;
    if (at < n && t[at].node == node && t[at].anchor == anchor)
        return t[at].element;
    return nullptr;
}

// Returns the comments of a node at an anchor, or null when there are none. Three stages: nothing
// without comments, the index itself for the first lookups, and the sorted table after that.
const CommentedElement *ScriptFormatter::commentsFor(Node *node, vint64 anchor) const
{
    if (m_tableBuilt) {
        // Most lookups miss, and between the same two entries as the one
        // before: answered without a search.
        const std::uintptr_t address = nodeAddress(node);
        // The cursor stands between two neighbouring entries. A node address strictly between
        // theirs has no entry under whatever anchor. With an equal address the anchor decides, so
        // that case has to be searched.
        const size_t c = m_tableCursor;
        const CommentSlot *t = m_commentTable.data();
        if ((c == m_commentTable.size() || address < t[c].node) &&
            (c == 0 || t[c - 1].node < address))
            return nullptr;
        return searchCommentTable(address, anchor);
    }
    if (!comments || !node)
        return nullptr;
    return lookUpComments(node, anchor);
}

// Counts the lookups and changes to the table when there are enough of them to pay for sorting it.
// With 4000 commented elements the limit is 4000 / 4 + 256 = 1256: the index answers that many
// lookups and the next one builds the table. A small tree may never need it.
[[gnu::noinline]] const CommentedElement *ScriptFormatter::lookUpComments(Node *node,
                                                                          vint64 anchor) const
{
    // The comments do not change while they are written: the table, made
    // from them once, stays true. It holds every key of the index, so it
    // answers as the index does.
    if (++m_commentLookups > comments->commentedElements().size() / 4 + 256) {
        buildCommentTable();
        return searchCommentTable(nodeAddress(node), anchor);
    }
    return comments->commentForNode(node, CommentAnchor(anchor));
}

// The comments write to the writer directly, past m_pending, so the text collected before them has
// to go out first. A null element, the usual result of a lookup, writes nothing.
void ScriptFormatter::writePre(const CommentedElement *element)
{
    if (element && !element->preComments().isEmpty()) {
        flushPending();
        element->writePre(writer);
    }
}

void ScriptFormatter::writePost(const CommentedElement *element)
{
    if (element && !element->postComments().isEmpty()) {
        flushPending();
        element->writePost(writer);
    }
}

bool ScriptFormatter::hasPre(const CommentedElement *element)
{
    return element && !element->preComments().isEmpty();
}

bool ScriptFormatter::hasPost(const CommentedElement *element)
{
    return element && !element->postComments().isEmpty();
}

// Puts an action off until a node is left. forChild gives it the depth of a child about to be
// accepted, so it runs when that child ends and not with the current node.
void ScriptFormatter::addPostOp(bool forChild, PostOp op, Node *subject, const CommentedElement *c)
{
    m_postOps.push_back(PendingOp{recursionDepth() + (forChild ? 1 : 0), op, subject, c});
}

// Writes the comments before a node and puts off those after it. As this happens before visit, the
// action for the comments comes ahead of actions that visit adds at the same depth: in "break; //
// c" the line break is written after the comment.
bool ScriptFormatter::preVisit(Node *node)
{
    if (comments) {
        // Works for one node and then clears itself. The caller that set it writes these comments
        // in another place, and without it they would appear twice.
        if (node == m_skipNodeComments) {
            m_skipNodeComments = nullptr;
        } else if (const CommentedElement *c = commentsFor(node, -1)) {
            writePre(c);
            addPostOp(false, PostOp::PostComments, nullptr, c);
        }
    }
    return true;
}

void ScriptFormatter::postVisit(Node *)
{
    // The actions of this node and of children that were never reached
    // (depth limit) stand at the end of the list, in the order added.
    const int depth = recursionDepth();
    if (m_postOps.empty() || m_postOps.back().depth < depth)
        return;
    runPostOps(depth);
}

// Kept out of postVisit, which most nodes leave at once.
[[gnu::noinline]] void ScriptFormatter::runPostOps(int depth)
{
    // Finds where the run of actions of this depth or deeper begins. Actions of enclosing nodes
    // stand before it and stay in the list.
    size_t first = m_postOps.size();
    while (first > 0 && m_postOps[first - 1].depth >= depth)
        --first;
    // While this is set, writeOutSemicolon puts its line break into m_lateOps, so that it waits
    // for the enclosing node instead of running in this loop.
    m_runningPostOps = true;
    for (size_t i = first; i < m_postOps.size(); ++i) {
        const PendingOp op = m_postOps[i];
        switch (op.op) {
        case PostOp::PostComments:
            writePost(op.comments);
            break;
        case PostOp::Semicolon:
            writeOutSemicolon(op.subject);
            break;
        case PostOp::Newline:
            newline();
            break;
        }
    }
    m_runningPostOps = false;
    // Drops the actions that have run. The late ones are appended after this, as the cut would
    // remove them if they were already in the list.
    m_postOps.resize(first);
    // Actions that the ones just run left for the enclosing node.
    m_postOps.insert(m_postOps.end(), m_lateOps.begin(), m_lateOps.end());
    m_lateOps.clear();
}

// Despite its name it throws nothing: it writes the error as text in place of the subtree.
void ScriptFormatter::throwRecursionDepthError()
{
    out(recursionError);
}

// ---------------------------------------------------------------------------
// Declarative nodes: only qualified names (of types) are written.

#define VZELDOM_NOT_WRITTEN(Class)                                                                 \
    bool ScriptFormatter::visit(Class *)                                                           \
    {                                                                                              \
        return false;                                                                              \
    }
// Returning false also keeps the children of these nodes from being visited.
VZELDOM_NOT_WRITTEN(UiProgram)
VZELDOM_NOT_WRITTEN(UiHeaderItemList)
VZELDOM_NOT_WRITTEN(UiPragmaValueList)
VZELDOM_NOT_WRITTEN(UiPragma)
VZELDOM_NOT_WRITTEN(UiImport)
VZELDOM_NOT_WRITTEN(UiPublicMember)
VZELDOM_NOT_WRITTEN(UiSourceElement)
VZELDOM_NOT_WRITTEN(UiObjectDefinition)
VZELDOM_NOT_WRITTEN(UiObjectInitializer)
VZELDOM_NOT_WRITTEN(UiObjectBinding)
VZELDOM_NOT_WRITTEN(UiScriptBinding)
VZELDOM_NOT_WRITTEN(UiArrayBinding)
VZELDOM_NOT_WRITTEN(UiParameterList)
VZELDOM_NOT_WRITTEN(UiObjectMemberList)
VZELDOM_NOT_WRITTEN(UiArrayMemberList)
VZELDOM_NOT_WRITTEN(UiEnumDeclaration)
VZELDOM_NOT_WRITTEN(UiEnumMemberList)
VZELDOM_NOT_WRITTEN(UiVersionSpecifier)
VZELDOM_NOT_WRITTEN(UiInlineComponent)
VZELDOM_NOT_WRITTEN(UiAnnotation)
VZELDOM_NOT_WRITTEN(UiAnnotationList)
VZELDOM_NOT_WRITTEN(UiRequired)
#undef VZELDOM_NOT_WRITTEN

bool ScriptFormatter::visit(UiQualifiedId *el)
{
    // Walks the parts in a loop, as the other lists here do, so a long name does not add to the
    // recursion depth. Each part owns the dot in front of it; the first has none, and
    // outWithComments passes over an invalid location.
    for (UiQualifiedId *part = el; part; part = part->next) {
        outWithComments(part->dotToken(), part);
        outWithComments(part->identifierToken, part);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Literals and names.

#define VZELDOM_TOKEN(Class, token)                                                                \
    bool ScriptFormatter::visit(Class *el)                                                         \
    {                                                                                              \
        out(el->token);                                                                            \
        return false;                                                                              \
    }
// These are copied from the source as written, so numbers keep their notation and regular
// expressions their flags.
VZELDOM_TOKEN(IdentifierExpression, identifierToken)
VZELDOM_TOKEN(ThisExpression, thisToken)
VZELDOM_TOKEN(NullExpression, nullToken)
VZELDOM_TOKEN(TrueLiteral, trueToken)
VZELDOM_TOKEN(FalseLiteral, falseToken)
VZELDOM_TOKEN(NumericLiteral, literalToken)
VZELDOM_TOKEN(RegExpLiteral, literalToken)
VZELDOM_TOKEN(StringLiteralPropertyName, propertyNameToken)
#undef VZELDOM_TOKEN

bool ScriptFormatter::visit(StringLiteral *el)
{
    // A string can span lines through a backslash at a line's end, hence outLiteral and not out.
    outLiteral(el->literalToken);
    return false;
}

bool ScriptFormatter::visit(TemplateLiteral *el)
{
    // A chunk's token is written first, then the expression embedded after it; the chunks that
    // follow come through the visitor, which is why this returns true.
    outLiteral(el->literalToken);
    accept(el->expression);
    return true; // the following chunks
}

bool ScriptFormatter::visit(SuperLiteral *)
{
    out(u"super");
    return false;
}

bool ScriptFormatter::visit(IdentifierPropertyName *el)
{
    out(el->id);
    return false;
}

bool ScriptFormatter::visit(NumericLiteralPropertyName *el)
{
    // The number as written: a shortened form could name another property.
    if (el->propertyNameToken.length != 0) {
        out(el->propertyNameToken);
    } else {
        // Used when the name has no text in the source. "%g" keeps six significant digits: 1234567
        // would come out as 1.23457e+06, which is why the source text is preferred above.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", el->id);
        out(VString::fromLatin1(buffer));
    }
    return false;
}

// Returning true has the expression visited between the two brackets; endVisit writes the closing
// one.
bool ScriptFormatter::visit(ComputedPropertyName *)
{
    out(u"[");
    return true;
}

void ScriptFormatter::endVisit(ComputedPropertyName *)
{
    out(u"]");
}

bool ScriptFormatter::visit(TypeExpression *)
{
    return true;
}

bool ScriptFormatter::visit(TaggedTemplate *)
{
    return true;
}

// ---------------------------------------------------------------------------
// Object and array literals, patterns.

bool ScriptFormatter::visit(ArrayPattern *el)
{
    out(el->lbracketToken);
    indentBy(1);
    accept(el->elements);
    // Walks to the last entry, which decides both about the trailing comma and about the line
    // break before the bracket.
    PatternElementList *last = el->elements;
    while (last && last->next)
        last = last->next;
    // After trailing holes the list has written the last comma itself.
    if (!last || last->element)
        out(el->commaToken);
    // An array whose last element is an object literal closes on a line of its own. The break
    // comes before the indentation drops, and the bracket is written after that, so it lines up
    // with the start of the array.
    if (last && elementIsObjectLiteral(last->element))
        newline();
    indentBy(-1);
    out(el->rbracketToken);
    return false;
}

bool ScriptFormatter::visit(ObjectPattern *el)
{
    out(el->lbraceToken);
    if (el->properties) {
        ++statementNesting;
        lnAcceptIndented(el->properties);
        newline();
        --statementNesting;
    }
    out(el->rbraceToken);
    return false;
}

bool ScriptFormatter::visit(PatternElementList *el)
{
    for (PatternElementList *it = el; it; it = it->next) {
        // Each object literal in a list starts on a new line; the elements of other kinds stay on
        // one line, separated by spaces.
        if (elementIsObjectLiteral(it->element))
            newline();
        if (!it->element) {
            // Holes at the end: each of their commas makes one.
            for (Elision *e = it->elision; e; e = e->next) {
                out(u",");
                if (e->next)
                    space();
            }
        }
        // Holes before an element: the visit of the elision writes all their commas but one, and
        // the last is written below. "[,,a]" gives one comma here and one there, so the result is
        // "[, , a]", still with two holes.
        if (it->element)
            accept(it->elision);
        if (it->elision && it->element) {
            out(u",");
            space();
        }
        accept(it->element);
        if (it->next) {
            out(u",");
            space();
            if (elementIsObjectLiteral(it->element))
                newline();
        }
    }
    return false;
}

// Leaves out the comma of the last hole; visit(PatternElementList) writes it, which keeps the
// commas and the elements in one place.
bool ScriptFormatter::visit(Elision *el)
{
    for (Elision *it = el; it; it = it->next) {
        if (it->next) {
            out(u",");
            space();
        }
    }
    return false;
}

// Each property gets a line of its own. A comma after the last one is not written; without it the
// object has the same properties.
bool ScriptFormatter::visit(PatternPropertyList *el)
{
    for (PatternPropertyList *it = el; it; it = it->next) {
        accept(it->property);
        if (it->next) {
            out(u",");
            newline();
        }
    }
    return false;
}

// Serves variables, parameters and the elements of array literals and patterns. An array element's
// value is stored as its initializer, with no name.
bool ScriptFormatter::visit(PatternElement *el)
{
    if (el->type == PatternElement::Getter) {
        out(u"get");
        space();
    } else if (el->type == PatternElement::Setter) {
        out(u"set");
        space();
    } else if (el->type == PatternElement::SpreadElement ||
               el->type == PatternElement::RestElement) {
        out(u"...");
    }
    accept(el->bindingTarget);
    // A destructuring pattern takes the place of the name. With other targets the name token is
    // tried too; if the source has none, its length of zero makes out do nothing.
    if (!el->bindingTarget || !el->bindingTarget->patternCast())
        out(el->identifierToken);
    accept(el->typeAnnotation);
    if (el->initializer) {
        // "=" belongs to declarations and bindings, as in "let a = 1". The elements of an array
        // literal such as "[1]" are initializers as well, and an "=" before them would be wrong.
        if (el->isVariableDeclaration() || el->type == PatternElement::Binding) {
            space();
            out(u"=");
            space();
        }
        accept(el->initializer);
    }
    return false;
}

// Writes a method, getter or setter in its short form, with no "function" keyword. The caller must
// have checked that the initializer is a function, as the cast below relies on it. The order of
// the prefixes is fixed by the language: "async", then "get" or "set", then "*", then the name.
void ScriptFormatter::writeMethod(PatternProperty *property)
{
    auto *f = static_cast<FunctionExpression *>(property->initializer);
    // The function is written here, not visited: its own comments too.
    const CommentedElement *c = commentsFor(f, -1);
    writePre(c);
    if (f->isAsync) {
        out(u"async");
        space();
    }
    if (property->type == PatternElement::Getter) {
        out(u"get");
        space();
    } else if (property->type == PatternElement::Setter) {
        out(u"set");
        space();
    }
    if (f->isGenerator)
        out(u"*");
    accept(property->name);
    // The name has just been written from the property. The function's own name token would repeat
    // it, so just the comments attached to it are written.
    outWithComments(f->identifierToken(), f, CommentOption::OnlyComments);
    writeParameters(f, false);
    accept(f->typeAnnotation);
    space();
    writeFunctionBody(f);
    writePost(c);
}

bool ScriptFormatter::visit(PatternProperty *el)
{
    switch (el->type) {
    case PatternElement::Method:
    case PatternElement::Getter:
    case PatternElement::Setter:
        if (el->initializer && el->initializer->asFunctionDefinition()) {
            writeMethod(el);
            return false;
        }
        // A method or accessor without a function as its initializer is written like an ordinary
        // property, below the switch.
        break;
    // Writes the block alone. The word "static" comes from writeClass, which puts it before each
    // member marked as static.
    case PatternElement::StaticBlock:
        if (FunctionExpression *f =
                el->initializer ? el->initializer->asFunctionDefinition() : nullptr) {
            const CommentedElement *c = commentsFor(f, -1);
            writePre(c);
            writeFunctionBody(f);
            writePost(c);
        }
        return false;
    case PatternElement::Field:
        accept(el->name);
        if (el->initializer) {
            space();
            out(u"=");
            space();
            accept(el->initializer);
        }
        // A field always ends with a semicolon: a following element that
        // starts with "[", "*" or "(" would otherwise continue it.
        out(u";");
        return false;
    case PatternElement::SpreadElement:
    case PatternElement::RestElement:
        out(u"...");
        accept(el->bindingTarget);
        if (!el->bindingTarget)
            out(el->identifierToken);
        accept(el->initializer);
        return false;
    default:
        break;
    }
    accept(el->name);
    // "{a: 1}" has no target and no bound name, so the value follows the colon directly. "{a: [b]
    // = c}" has a target, which needs an "=" before its default. "{a: b = 2}" has a bound name and
    // takes the other branch.
    if (el->colonToken.isValid()) {
        out(u":");
        space();
        if (el->bindingIdentifier.isEmpty()) {
            accept(el->bindingTarget);
            if (el->bindingTarget && el->initializer) {
                space();
                out(u"=");
                space();
            }
            accept(el->initializer);
        } else {
            out(el->identifierToken);
            accept(el->bindingTarget);
            if (el->initializer) {
                space();
                out(u"=");
                space();
                accept(el->initializer);
            }
        }
    } else if (el->initializer && (!el->bindingIdentifier.isEmpty() || el->bindingTarget)) {
        // The short form with a default, as in "{a = 1} = b". Plain "{a}" has no initializer: the
        // name written above is all of it.
        accept(el->bindingTarget);
        space();
        out(u"=");
        space();
        accept(el->initializer);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Member access, calls, operators.

bool ScriptFormatter::visit(NestedExpression *el)
{
    // Parentheses are nodes of the tree and come back through this method. The operators below
    // therefore add none for precedence; leaving them out here would change what an expression
    // means.
    out(el->lparenToken);
    indentBy(1);
    accept(el->expression);
    indentBy(-1);
    out(el->rparenToken);
    return false;
}

// An optional access such as "a?.[0]" has its "?." in optionalToken; in "a[0]" that token is empty
// and writes nothing.
bool ScriptFormatter::visit(ArrayMemberExpression *el)
{
    accept(el->base);
    out(el->optionalToken);
    out(el->lbracketToken);
    indentBy(1);
    accept(el->expression);
    indentBy(-1);
    out(el->rbracketToken);
    return false;
}

bool ScriptFormatter::visit(FieldMemberExpression *el)
{
    accept(el->base);
    // "1 .x": a dot right after the digits of a number would be its decimal point.
    if (el->base && el->base->kind == Node::Kind_NumericLiteral) {
        const VStringView number =
            m_code.mid(static_cast<NumericLiteral *>(el->base)->literalToken.offset,
                       static_cast<NumericLiteral *>(el->base)->literalToken.length);
        // Just a run of plain digits needs the space: "1.5.x", "0x1.x" and "1e3.x" hold another
        // character, after which the dot cannot be read as a decimal point.
        bool digitsOnly = !number.isEmpty();
        for (VChar c : number)
            digitsOnly = digitsOnly && c.unicode() >= u'0' && c.unicode() <= u'9';
        // The dot token of "1?.x" has two characters and needs no space in front of it.
        if (digitsOnly && el->dotToken.length == 1)
            space();
    }
    out(el->dotToken);
    out(el->identifierToken);
    return false;
}

bool ScriptFormatter::visit(NewMemberExpression *el)
{
    out(u"new");
    space();
    accept(el->base);
    out(el->lparenToken);
    accept(el->arguments);
    out(el->rparenToken);
    return false;
}

bool ScriptFormatter::visit(NewExpression *el)
{
    out(u"new");
    space();
    accept(el->expression);
    return false;
}

bool ScriptFormatter::visit(CallExpression *el)
{
    accept(el->base);
    out(el->optionalToken);
    out(el->lparenToken);
    accept(el->arguments);
    out(el->rparenToken);
    return false;
}

// Each spread argument gets its dots here, since the flag lies on the list entry and not on the
// expression.
bool ScriptFormatter::visit(ArgumentList *el)
{
    for (ArgumentList *it = el; it; it = it->next) {
        if (it->isSpreadElement)
            out(u"...");
        accept(it->expression);
        if (it->next) {
            out(u",");
            space();
        } else if (it->commaToken.isValid()) {
            out(u","); // a trailing comma stays
        }
    }
    return false;
}

bool ScriptFormatter::visit(PostIncrementExpression *el)
{
    accept(el->base);
    out(el->incrementToken);
    return false;
}

bool ScriptFormatter::visit(PostDecrementExpression *el)
{
    accept(el->base);
    out(el->decrementToken);
    return false;
}

// lastChar is the character the operator ends with. separateOperand compares it with the operand's
// first character and has to run between the two, while the operator is the last thing written.
#define VZELDOM_PREFIX(Class, token, lastChar)                                                     \
    bool ScriptFormatter::visit(Class *el)                                                         \
    {                                                                                              \
        out(el->token);                                                                            \
        separateOperand(el->expression, lastChar);                                                 \
        accept(el->expression);                                                                    \
        return false;                                                                              \
    }
VZELDOM_PREFIX(PreIncrementExpression, incrementToken, u'+')
VZELDOM_PREFIX(PreDecrementExpression, decrementToken, u'-')
VZELDOM_PREFIX(UnaryPlusExpression, plusToken, u'+')
VZELDOM_PREFIX(UnaryMinusExpression, minusToken, u'-')
VZELDOM_PREFIX(TildeExpression, tildeToken, u'~')
VZELDOM_PREFIX(NotExpression, notToken, u'!')
#undef VZELDOM_PREFIX

#define VZELDOM_KEYWORD_PREFIX(Class, keyword)                                                     \
    bool ScriptFormatter::visit(Class *el)                                                         \
    {                                                                                              \
        out(keyword);                                                                              \
        space();                                                                                   \
        accept(el->expression);                                                                    \
        return false;                                                                              \
    }
VZELDOM_KEYWORD_PREFIX(DeleteExpression, u"delete")
VZELDOM_KEYWORD_PREFIX(VoidExpression, u"void")
VZELDOM_KEYWORD_PREFIX(TypeOfExpression, u"typeof")
VZELDOM_KEYWORD_PREFIX(AwaitExpression, u"await")
#undef VZELDOM_KEYWORD_PREFIX

bool ScriptFormatter::visit(BinaryExpression *el)
{
    // The spaces do more than please the eye: they keep "a + +b" from turning into "a ++b" and
    // separate words such as "in" and "instanceof" from their operands.
    accept(el->left);
    space();
    out(el->operatorToken());
    space();
    accept(el->right);
    return false;
}

bool ScriptFormatter::visit(ConditionalExpression *el)
{
    accept(el->condition);
    space();
    out(u"?");
    space();
    accept(el->whenTrue);
    space();
    out(u":");
    space();
    accept(el->whenFalse);
    return false;
}

bool ScriptFormatter::visit(CommaExpression *el)
{
    accept(el->left);
    // Comments around the comma are stored under its offset. Those before it are written in front
    // of the comma and those after it behind the space, so each stays with its operand.
    const CommentedElement *c = commentsFor(el, el->commaToken.offset);
    writePre(c);
    out(u",");
    space();
    writePost(c);
    accept(el->right);
    return false;
}

bool ScriptFormatter::visit(YieldExpression *el)
{
    out(el->yieldToken);
    if (el->isYieldStar)
        out(u"*");
    if (el->expression) {
        // When the keyword has no place in the text, just the expression is written, with no space
        // in front.
        if (el->yieldToken.isValid())
            space();
        accept(el->expression);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Statements.

int ScriptFormatter::endLine(Node *node) const
{
    // The line of the end of the node's last token, which a string or
    // template may carry over several lines.
    const SourceLocation last = node->lastSourceLocation();
    // startLine is the line where the token begins, so the line breaks inside it are added.
    int line = int(last.startLine);
    const VStringView text = m_code.mid(last.offset, last.length);
    const char16_t *d = text.utf16();
    for (vsizetype i = 0, n = text.size(); i < n; ++i) {
        if (d[i] == u'\n' || (d[i] == u'\r' && (i + 1 == n || d[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// Inlined: the loops of writeStatements run it for every statement.
__attribute__((always_inline)) inline Node *ScriptFormatter::writeListStatement(Node *s,
                                                                                Node *previous)
{
    // Returns the statement written last. An entry that is passed over returns previous unchanged,
    // so the distance to the next statement is still measured from text that was really written.
    if (!s)
        return previous;
    const bool isEmpty = s->kind == Node::Kind_EmptyStatement;
    if (isEmpty) {
        // An empty statement can be in the tree without a ";" in the text. It is passed over, or
        // the output would gain a semicolon the source does not have.
        const SourceLocation semicolon = static_cast<EmptyStatement *>(s)->semicolonToken;
        if (m_code.mid(semicolon.offset, semicolon.length) != VStringView(u";"))
            return previous;
    }
    if (previous) {
        const int d = int(s->firstSourceLocation().startLine) - endLine(previous);
        if (hasPost(commentsFor(previous, -1)) || hasPre(commentsFor(s, -1))) {
            // the comments bring their own line breaks
        } else if (isEmpty && d == 0) {
            // an empty statement stays on the line of the statement before it
        } else {
            newline(d == 0 || d == 1 ? 1 : 2);
        }
    }
    accept(s);
    return s;
}

// Writes a list and separates its statements as the source did. The list marked in splitList is
// handed on to be written in parts. The raised nesting tells the statements inside to end
// themselves with a semicolon.
void ScriptFormatter::writeStatements(StatementList *list)
{
    if (list == splitList && list) {
        writeStatementsInParts(list);
        return;
    }
    ++statementNesting;
    Node *previous = nullptr;
    for (StatementList *it = list; it; it = it->next) {
        // The next entry of the list and its statement lie after this
        // statement's nodes: asked for now, they are there once it is written.
        if (it->next) {
            const char *next = reinterpret_cast<const char *>(it->next);
            // A prefetch is a hint and does not fault, so neither the node nor the bytes before it
            // have to exist at these addresses.
            __builtin_prefetch(next);
            __builtin_prefetch(next - 64);
        }
        previous = writeListStatement(it->statement, previous);
    }
    --statementNesting;
}

// Writes the statements from "from" up to but not including "to". Since previous starts as null,
// no line break goes before the first one: the caller must have ended the line already.
void ScriptFormatter::writeStatementRange(const std::vector<Node *> &statements, size_t from,
                                          size_t to)
{
    Node *previous = nullptr;
    for (size_t i = from; i < to; ++i) {
        if (i + 1 < to)
            __builtin_prefetch(statements[i + 1]);
        previous = writeListStatement(statements[i], previous);
    }
}

// Tells whether text made elsewhere can be put in at this point: nothing pending, an empty current
// line, no empty lines counted, the expected indentation and no comment region open. Actions of
// enclosing nodes may still wait, but one left by a deeper node would be a piece of output not yet
// written.
bool ScriptFormatter::standsBetweenParts(int depth, int indent) const
{
    const LineWriter &lw = writer.lineWriter;
    if (!m_pending.empty() || m_skipNodeComments || m_runningPostOps || !m_lateOps.empty() ||
        !lw.currentLine().isEmpty() || lw.committedEmptyLines() != 0 || writer.indent != indent ||
        !writer.autoIndent || writer.suppressComments || !writer.regionCommentStack.isEmpty())
        return false;
    return std::all_of(m_postOps.begin(), m_postOps.end(),
                       [depth](const PendingOp &op) { return op.depth <= depth; });
}

namespace {

// The statements of a split list that a formatter of its own writes, and
// what it wrote (when it ended between two parts).
struct ListPart
{
    // The part covers the statements from "from" up to but not including "to".
    size_t from = 0;
    size_t to = 0;
    VString text; // from `start` on
    vsizetype start = 0;
    // Stays false when the part did not end cleanly; its text is then not used and its statements
    // are written again by the main formatter.
    bool ok = false;
};

} // namespace

// Chooses places where exactly one line break belongs, has the ranges between them written at the
// same time, and joins the results in order. Whenever a condition for this fails, the statements
// are written one after another instead.
void ScriptFormatter::writeStatementsInParts(StatementList *list)
{
    // Cleared at once, so the list is split at most once.
    splitList = nullptr;
    std::vector<Node *> statements;
    for (StatementList *it = list; it; it = it->next)
        statements.push_back(it->statement);
    const size_t n = statements.size();
    ++statementNesting;
    // A cut before statement i: the statement before it ends a line and
    // one line break follows, with no comments that bring their own.
    const auto isCut = [this, &statements](size_t i) {
        // This is the case in which writeListStatement would write newline(1). A part that ends
        // with one line break, followed by a part that starts without one, therefore gives the
        // same text as writing straight through.
        Node *a = statements[i - 1];
        Node *b = statements[i];
        if (!a || !b || a->kind == Node::Kind_EmptyStatement ||
            b->kind == Node::Kind_EmptyStatement)
            return false;
        const int d = int(b->firstSourceLocation().startLine) - endLine(a);
        return (d == 0 || d == 1) && !hasPost(commentsFor(a, -1)) && !hasPre(commentsFor(b, -1));
    };
    // This thread writes the first part and a short last one; each helper
    // a part of the text in between.
    const int helpers = splitHelpers;
    std::vector<size_t> cuts;
    // At least 16 statements for each piece, counting the first and the last: with 3 helpers the
    // list needs 5 * 16 = 80. reformatAst asks for a list by the same minimum.
    if (helpers > 0 && n >= size_t(helpers + 2) * 16) {
        const vint64 first =
            vint64(statements.front() ? statements.front()->firstSourceLocation().offset : 0);
        const vint64 last =
            vint64(statements.back() ? statements.back()->firstSourceLocation().offset : 0);
        const double share = 1.0 / (helpers + 1);
        size_t i = 1;
        for (int k = 0; k <= helpers; ++k) {
            // With 3 helpers share is 0.25, and the cuts aim at 0.2, 0.45, 0.7 and 0.95 of the
            // source. This thread gets the first 20 and the last 5 percent, and each helper 25.
            const double at = share * (k + 0.8);
            const vint64 target = first + vint64(double(last - first) * at);
            // Goes to the first statement at or after the target, measured in source text and not
            // in statements, because statements differ greatly in length. The loop after it then
            // looks for the nearest place where a cut is allowed.
            while (i < n &&
                   (!statements[i] || vint64(statements[i]->firstSourceLocation().offset) < target))
                ++i;
            while (i < n && !isCut(i))
                ++i;
            if (i >= n)
                break;
            // Moving on past the cut makes the cuts strictly increasing, so no part is empty.
            cuts.push_back(i++);
        }
        // One cut more than there are helpers is needed to bound all the parts. With fewer the
        // plan is given up.
        if (cuts.size() != size_t(helpers) + 1)
            cuts.clear();
    }
    const int depth = recursionDepth();
    const int indent = writer.indent;
    // Each of these states would make the text depend on what was written before, which a part's
    // own writer cannot know.
    const bool canSplit = !cuts.empty() && !m_splitsLines && writer.autoIndent &&
                          !writer.suppressComments && writer.regionCommentStack.isEmpty() &&
                          !m_runningPostOps;
    if (!canSplit) {
        writeStatementRange(statements, 0, n);
        --statementNesting;
        return;
    }
    std::vector<ListPart> parts(static_cast<size_t>(helpers));
    for (size_t k = 0; k < parts.size(); ++k) {
        parts[k].from = cuts[k];
        parts[k].to = cuts[k + 1];
    }
    const int nesting = statementNesting;
    // What the parts' writers need of this one's, read before it moves on.
    const VString fileName = writer.lineWriter.fileName();
    const LineWriterOptions options = writer.lineWriter.options();
    const auto writePart = [this, &statements, &fileName, &options, depth, indent,
                            nesting](ListPart &part) {
        // The line writer's own sink throws the text away; the part is read from writtenText of
        // the OutWriter below.
        const std::unique_ptr<LineWriter> partWriter =
            makeLineWriter([](VStringView) {}, fileName, options);
        OutWriter out(*partWriter);
        out.autoIndent = true;
        out.indent = indent;
        // Room for the part's text as it grows (what it does not fill is
        // never touched): about what the statements had, and a quarter more.
        const Node *last = statements[part.to - 1];
        // Both statements exist, since isCut refuses a null on either side of a cut. For 4000
        // units of source the room reserved is 4000 + 1000 + 1024 = 6024.
        const vsizetype units = vsizetype(last->lastSourceLocation().end()) -
                                vsizetype(statements[part.from]->firstSourceLocation().offset);
        out.writtenText.reserve(units + units / 4 + 1024);
        // The part starts where the line of the statement before it ended.
        partWriter->write(u"x");
        partWriter->ensureNewline(1);
        // Measured after the "x" and its line end, so these stay out of the result. They put the
        // writer where the part begins: behind a finished line, not at the start of a text.
        const vsizetype start = out.writtenText.size();
        // Takes the depth reached here, so that the recursion limit and the depths of put off
        // actions count as they would in the enclosing formatter. It is declared after its writers
        // and so destroyed before them, which its flush on destruction needs.
        ScriptFormatter f(out, comments, m_code, vuint16(depth));
        f.statementNesting = nesting;
        f.writeStatementRange(statements, part.from, part.to);
        f.newline(1);
        // This formatter has no enclosing node that could run a remaining action later, so its
        // list must be empty, which is stricter than what standsBetweenParts asks for.
        if (!f.standsBetweenParts(depth, indent) || !f.m_postOps.empty())
            return;
        part.text = std::move(out.writtenText);
        part.start = start;
        part.ok = true;
    };
    // Piece 0 is this writer's own first statements; piece k is parts[k - 1].
    bool between = false;
    // The pieces use local variables by reference, so all of them have to be finished when this
    // call returns. Piece k writes into its own element of parts, and piece 0 is the one that
    // touches this formatter's writer.
    runInPieces(parts.size() + 1, [&](size_t k) {
        if (k > 0) {
            writePart(parts[k - 1]);
            return;
        }
        writeStatementRange(statements, 0, cuts.front());
        newline(1);
        between = standsBetweenParts(depth, indent);
    });
    // Each part's text goes where the writer stands, as committed lines; a
    // part that did not end between two parts is written here instead.
    for (ListPart &part : parts) {
        if (between && part.ok) {
            const VStringView text = VStringView(part.text).mid(part.start);
            // Goes straight to the sinks, past the line writer. The writer stands on an empty line
            // and its state is the same afterwards, so the next part can follow in the same way.
            for (const LineWriter::SinkF &sink : writer.lineWriter.sinks())
                sink(text);
            part.text = VString();
            continue;
        }
        // Once between is false it stays false, and the remaining parts are written here in order
        // as well, even if their own text was ready.
        writeStatementRange(statements, part.from, part.to);
        newline(1);
        between = between && standsBetweenParts(depth, indent);
    }
    writeStatementRange(statements, cuts.back(), n);
    --statementNesting;
}

bool ScriptFormatter::visit(StatementList *el)
{
    writeStatements(el);
    return false;
}

bool ScriptFormatter::visit(Block *el)
{
    // The block the parser puts around a function declaration that stands
    // as the body of an if statement has no braces in the text: it is
    // written as that declaration alone, so that it reads back the same.
    if (isBracelessBlock(el)) {
        ++statementNesting;
        writeStatements(el->statements);
        --statementNesting;
        return false;
    }
    // Comments at the braces are stored under the braces' offsets, apart from those of the block
    // as a whole.
    const CommentedElement *lbrace = commentsFor(el, el->lbraceToken.offset);
    writePre(lbrace);
    out(u"{");
    // Raised before the comments behind the brace, which belong inside the block. In the same way,
    // the comments before the closing brace are written before the indentation drops.
    indentBy(1);
    writePost(lbrace);
    // A block without statements gets no line breaks and, if it has no comments, stays "{}".
    if (el->statements) {
        ++statementNesting;
        newline();
        writeStatements(el->statements);
        newline();
        --statementNesting;
    }
    const CommentedElement *rbrace = commentsFor(el, el->rbraceToken.offset);
    writePre(rbrace);
    indentBy(-1);
    out(u"}");
    writePost(rbrace);
    return false;
}

bool ScriptFormatter::visit(VariableStatement *el)
{
    out(el->declarationKindToken);
    space();
    accept(el->declarations);
    // The nesting is zero when the tree being formatted is this statement itself and not a list
    // around it. It then gets neither a semicolon nor a line break of its own.
    if (statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(VariableDeclarationList *el)
{
    writeCommaList(el, &VariableDeclarationList::declaration);
    return false;
}

bool ScriptFormatter::visit(EmptyStatement *el)
{
    // Kept, so that the code reads back as the same statements.
    writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(ExpressionStatement *el)
{
    // The semicolon is an action of the expression and is added before the expression's own
    // comments are. So it runs first, and "a // c" becomes "a; // c" instead of having its
    // semicolon swallowed by the comment.
    if (statementNesting > 0 && el->expression)
        addPostOp(true, PostOp::Semicolon, el);
    accept(el->expression);
    return false;
}

bool ScriptFormatter::visit(IfStatement *el)
{
    out(el->ifToken);
    space();
    out(el->lparenToken);
    // The condition's comments are written here and not by preVisit: those in front go inside the
    // parenthesis, those behind go after the closing one, where a line comment cannot swallow it.
    const CommentedElement *c = commentsFor(el->condition, -1);
    writePre(c);
    if (c)
        m_skipNodeComments = el->condition;
    accept(el->condition);
    // preVisit clears this when it reaches the condition. The reset covers a condition that was
    // not reached, or the mark would stay behind for later nodes.
    m_skipNodeComments = nullptr;
    out(el->rparenToken);
    writePost(c);
    acceptBlockOrIndented(el->thenStatement, el->elseStatement != nullptr);
    if (el->elseStatement) {
        out(u"else");
        // A block or a further if stays on the line of the "else", which keeps chains of "else if"
        // flat. An empty statement is written right after it, and other statements get an indented
        // line.
        const int k = el->elseStatement->kind;
        if (k == Node::Kind_Block || k == Node::Kind_IfStatement) {
            space();
            accept(el->elseStatement);
        } else if (k == Node::Kind_EmptyStatement) {
            acceptBlockOrIndented(el->elseStatement);
        } else {
            lnAcceptIndented(el->elseStatement);
        }
    }
    return false;
}

// No semicolon is written after the closing parenthesis: the language supplies one there by
// itself.
bool ScriptFormatter::visit(DoWhileStatement *el)
{
    out(el->doToken);
    acceptBlockOrIndented(el->statement, true);
    out(el->whileToken);
    space();
    outWithComments(el->lparenToken, el);
    accept(el->expression);
    outWithComments(el->rparenToken, el);
    return false;
}

bool ScriptFormatter::visit(WhileStatement *el)
{
    out(el->whileToken);
    space();
    outWithComments(el->lparenToken, el);
    accept(el->expression);
    outWithComments(el->rparenToken, el);
    acceptBlockOrIndented(el->statement);
    return false;
}

bool ScriptFormatter::visit(ForStatement *el)
{
    out(el->forToken);
    space();
    outWithComments(el->lparenToken, el);
    if (el->initialiser) {
        accept(el->initialiser);
    } else if (el->declarations) {
        // Each declaration carries the keyword, but the source has it once, so it is taken from
        // the first one.
        if (el->declarations->declaration)
            out(el->declarations->declaration->declarationKindToken);
        space();
        accept(el->declarations);
    }
    // Both semicolons are written whether or not there is something between them, as the syntax
    // needs them. "for (;;)" comes out as "for (; ; )".
    out(u";");
    space();
    accept(el->condition);
    out(u";");
    space();
    accept(el->expression);
    outWithComments(el->rparenToken, el);
    acceptBlockOrIndented(el->statement);
    return false;
}

bool ScriptFormatter::visit(ForEachStatement *el)
{
    out(el->forToken);
    if (el->awaitToken.isValid()) {
        space();
        out(el->awaitToken);
    }
    space();
    out(el->lparenToken);
    // A variable declared in the loop's head keeps its keyword here, because the visit of the
    // element does not write it. "for (a of b)" has none.
    if (el->lhs && el->lhs->kind == Node::Kind_PatternElement) {
        const SourceLocation kindToken =
            static_cast<PatternElement *>(el->lhs)->declarationKindToken;
        if (kindToken.isValid()) {
            out(kindToken);
            space();
        }
    }
    accept(el->lhs);
    space();
    out(el->inOfToken);
    space();
    accept(el->expression);
    out(el->rparenToken);
    acceptBlockOrIndented(el->statement);
    return false;
}

bool ScriptFormatter::visit(ContinueStatement *el)
{
    out(el->continueToken);
    if (!el->label.isEmpty()) {
        space();
        out(el->identifierToken);
    }
    if (statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(BreakStatement *el)
{
    out(el->breakToken);
    if (!el->label.isEmpty()) {
        space();
        out(el->identifierToken);
    }
    if (statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(ReturnStatement *el)
{
    out(el->returnToken);
    if (el->expression) {
        if (el->returnToken.isValid())
            space();
        accept(el->expression);
    }
    // A return without its keyword in the text, such as the expression body of an arrow function,
    // is written as the bare expression and gets no semicolon.
    if (el->returnToken.isValid() && statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(ThrowStatement *el)
{
    out(el->throwToken);
    if (el->expression) {
        space();
        accept(el->expression);
    }
    if (statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(WithStatement *el)
{
    out(el->withToken);
    space();
    out(el->lparenToken);
    accept(el->expression);
    out(el->rparenToken);
    acceptBlockOrIndented(el->statement);
    return false;
}

bool ScriptFormatter::visit(SwitchStatement *el)
{
    out(el->switchToken);
    space();
    out(el->lparenToken);
    accept(el->expression);
    out(el->rparenToken);
    space();
    // An empty body has no clause to hold a comment: the comments that went
    // to it are written inside its braces (before them, a second pass would
    // take them for comments of the expression).
    CaseBlock *block = el->block;
    // Has preVisit pass over the comments of an empty body, so that visit(CaseBlock) can write
    // them after the brace.
    if (block && !block->clauses && !block->defaultClause && !block->moreClauses)
        m_skipNodeComments = block;
    accept(el->block);
    m_skipNodeComments = nullptr;
    return false;
}

// The clauses lie in three pieces: those before the default, the default, and those after it. They
// are written in this order, since moving the default could change where control falls through.
// The labels stand at the indentation of the switch itself.
bool ScriptFormatter::visit(CaseBlock *el)
{
    out(el->lbraceToken);
    ++statementNesting;
    if (!el->clauses && !el->defaultClause && !el->moreClauses) {
        if (const CommentedElement *c = comments ? commentsFor(el, -1) : nullptr) {
            space();
            writePre(c);
            writePost(c);
        }
    }
    newline();
    accept(el->clauses);
    if (el->defaultClause) {
        if (el->clauses)
            newline();
        accept(el->defaultClause);
    }
    if (el->moreClauses) {
        newline();
        accept(el->moreClauses);
    }
    newline();
    --statementNesting;
    out(el->rbraceToken);
    return false;
}

bool ScriptFormatter::visit(CaseClauses *el)
{
    for (CaseClauses *it = el; it; it = it->next) {
        accept(it->clause);
        if (it->next)
            newline();
    }
    return false;
}

bool ScriptFormatter::visit(CaseClause *el)
{
    out(u"case");
    space();
    accept(el->expression);
    outWithComments(el->colonToken, el);
    if (el->statements)
        lnAcceptIndented(el->statements);
    return false;
}

bool ScriptFormatter::visit(DefaultClause *el)
{
    out(el->defaultToken);
    out(el->colonToken);
    lnAcceptIndented(el->statements);
    return false;
}

bool ScriptFormatter::visit(LabelledStatement *el)
{
    out(el->identifierToken);
    out(u":");
    space();
    accept(el->statement);
    return false;
}

bool ScriptFormatter::visit(TryStatement *el)
{
    out(u"try");
    space();
    accept(el->statement);
    if (el->catchExpression) {
        space();
        accept(el->catchExpression);
    }
    if (el->finallyExpression) {
        space();
        accept(el->finallyExpression);
    }
    return false;
}

bool ScriptFormatter::visit(Catch *el)
{
    out(el->catchToken);
    space();
    if (el->patternElement) {
        // A name or a destructuring pattern; "catch {" has none.
        out(u"(");
        accept(el->patternElement);
        out(u")");
        space();
    }
    accept(el->statement);
    return false;
}

bool ScriptFormatter::visit(Finally *el)
{
    out(u"finally");
    space();
    accept(el->statement);
    return false;
}

bool ScriptFormatter::visit(DebuggerStatement *el)
{
    out(el->debuggerToken);
    if (statementNesting > 0)
        writeOutSemicolon(el);
    return false;
}

// ---------------------------------------------------------------------------
// Functions and classes.

void ScriptFormatter::writeParameters(FunctionExpression *f, bool dropParentheses)
{
    // Dropping the parentheses turns "(a) => a" into "a => a", yet comments attached to them are
    // still written. Parentheses that are needed but have no token are written as plain text.
    const CommentOption option =
        dropParentheses ? CommentOption::OnlyComments : CommentOption::WriteToken;
    if (f->lparenToken().isValid())
        outWithComments(f->lparenToken(), f, option);
    else if (!dropParentheses)
        out(u"(");
    // The indentation holds for parameters that run over several lines.
    indentBy(1);
    accept(f->formals);
    indentBy(-1);
    if (f->rparenToken().isValid())
        outWithComments(f->rparenToken(), f, option);
    else if (!dropParentheses)
        out(u")");
}

// Three forms: a body in braces, a body without braces but with several entries, which goes on
// lines of its own, and a single entry such as the expression of an arrow function, which stays on
// the line.
void ScriptFormatter::writeFunctionBody(FunctionExpression *f)
{
    if (f->lbraceToken().isValid()) {
        outWithComments(f->lbraceToken(), f);
        if (f->body) {
            ++statementNesting;
            lnAcceptIndented(f->body);
            newline();
            --statementNesting;
        }
        // The comments before the closing brace stand inside the body, at
        // its indentation (as in a block).
        const CommentedElement *rbrace = commentsFor(f, f->rbraceToken().offset);
        indentBy(1);
        writePre(rbrace);
        indentBy(-1);
        out(f->rbraceToken());
        writePost(rbrace);
    } else if (f->body && f->body->next) {
        lnAcceptIndented(f->body);
        newline();
    } else {
        indentBy(1);
        accept(f->body);
        indentBy(-1);
    }
}

void ScriptFormatter::writeFunction(FunctionExpression *f)
{
    if (f->isAsync) {
        out(u"async");
        space();
    }
    if (!f->isArrowFunction) {
        out(f->isGenerator ? VStringView(u"function*") : VStringView(u"function"));
        // A function without a name has no valid token here, so nothing follows the space: the
        // result is "function (" but "function f(" with a name.
        space();
        outWithComments(f->identifierToken(), f);
    }
    writeParameters(f, f->isArrowFunction && hasSimpleSingleParameter(f));
    accept(f->typeAnnotation);
    space();
    if (f->isArrowFunction) {
        out(u"=>");
        space();
    }
    writeFunctionBody(f);
}

bool ScriptFormatter::visit(FunctionExpression *el)
{
    writeFunction(el);
    return false;
}

bool ScriptFormatter::visit(FunctionDeclaration *el)
{
    writeFunction(el);
    return false;
}

bool ScriptFormatter::visit(FormalParameterList *el)
{
    for (FormalParameterList *it = el; it; it = it->next) {
        accept(it->element);
        if (it->commaToken.isValid()) {
            // The comments at a comma belong to the list entry, not to the parameter. Taking the
            // comma from its token also keeps one after the last parameter.
            const CommentedElement *c = commentsFor(it, it->commaToken.offset);
            writePre(c);
            out(it->commaToken);
            space();
            writePost(c);
        }
    }
    return false;
}

// Writes the members itself and does not visit the list, as "static" is a flag on the list entry
// and has to go in front of the member.
void ScriptFormatter::writeClass(ClassExpression *c)
{
    out(u"class");
    if (c->identifierToken.isValid()) {
        space();
        outWithComments(c->identifierToken, c);
    }
    if (c->heritage) {
        space();
        out(u"extends");
        space();
        accept(c->heritage);
    }
    space();
    outWithComments(c->lbraceToken, c);
    if (c->elements) {
        indentBy(1);
        newline();
        for (ClassElementList *it = c->elements; it; it = it->next) {
            if (it->isStatic) {
                out(u"static");
                space();
            }
            accept(it->property);
            // One empty line between members, none before the closing brace.
            newline(it->next ? 2 : 1);
        }
        indentBy(-1);
    }
    outWithComments(c->rbraceToken, c);
}

bool ScriptFormatter::visit(ClassExpression *el)
{
    writeClass(el);
    return false;
}

bool ScriptFormatter::visit(ClassDeclaration *el)
{
    writeClass(el);
    return false;
}

bool ScriptFormatter::visit(ClassElementList *)
{
    return true;
}

bool ScriptFormatter::visit(TypeAnnotation *el)
{
    out(el->colonToken);
    space();
    accept(el->type);
    return false;
}

bool ScriptFormatter::visit(Type *el)
{
    accept(el->typeId);
    if (el->typeArgument) {
        outWithComments(el->lAngleToken, el);
        accept(el->typeArgument);
        outWithComments(el->rAngleToken, el);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Programs and modules.

bool ScriptFormatter::visit(Program *)
{
    return true;
}

bool ScriptFormatter::visit(ESModule *)
{
    return true;
}

void ScriptFormatter::writeAttributes(Node *attributes, SourceLocation withToken)
{
    if (!attributes)
        return;
    space();
    // The keyword is copied when the source has it and written as "with" otherwise.
    if (withToken.isValid())
        out(withToken);
    else
        out(u"with");
    space();
    accept(attributes);
}

bool ScriptFormatter::visit(ImportDeclaration *el)
{
    out(el->importToken);
    space();
    // 'import "a"' has no clause and names its module directly. In the other forms the from clause
    // writes the module's name, so writing it here too would repeat it.
    if (!el->importClause)
        out(el->moduleSpecifierToken);
    accept(el->importClause);
    accept(el->fromClause);
    writeAttributes(el->attributes, el->withToken);
    writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(ImportClause *el)
{
    if (el->importedDefaultBindingToken.isValid()) {
        out(el->importedDefaultBindingToken);
        // The comma is needed just when something follows the default name, as in "import a, { b
        // }".
        if (el->nameSpaceImport || el->namedImports) {
            out(u",");
            space();
        }
    }
    accept(el->nameSpaceImport);
    accept(el->namedImports);
    return false;
}

bool ScriptFormatter::visit(NameSpaceImport *el)
{
    out(el->starToken);
    space();
    out(u"as");
    space();
    out(el->importedBindingToken);
    return false;
}

// Gives "{ a, b }" for a list and "{}" when there is none.
void ScriptFormatter::writeBracedList(SourceLocation leftBrace, Node *list,
                                      SourceLocation rightBrace)
{
    out(leftBrace);
    if (list) {
        space();
        accept(list);
        space();
    }
    out(rightBrace);
}

bool ScriptFormatter::visit(NamedImports *el)
{
    writeBracedList(el->leftBraceToken, el->importsList, el->rightBraceToken);
    return false;
}

bool ScriptFormatter::visit(ImportsList *el)
{
    writeCommaList(el, &ImportsList::importSpecifier);
    return false;
}

bool ScriptFormatter::visit(ImportSpecifier *el)
{
    // The first name is present when the import is renamed, as in "a as b"; a plain "b" has the
    // binding token alone.
    if (el->identifierToken.isValid()) {
        out(el->identifierToken);
        space();
        out(u"as");
        space();
    }
    out(el->importedBindingToken);
    return false;
}

bool ScriptFormatter::visit(FromClause *el)
{
    space();
    out(el->fromToken);
    space();
    out(el->moduleSpecifierToken);
    return false;
}

bool ScriptFormatter::visit(ExportDeclaration *el)
{
    out(el->exportToken);
    space();
    if (el->exportDefault) {
        out(u"default");
        space();
    }
    // Without a clause, a module to export from means everything: "export *", or "export * as a"
    // when a name is given.
    if (el->fromClause && !el->exportClause) {
        out(u"*");
        if (el->exportedNamespaceToken.isValid()) {
            space();
            out(u"as");
            space();
            out(el->exportedNamespaceToken);
        }
    }
    accept(el->exportClause);
    accept(el->fromClause);
    writeAttributes(el->attributes, el->withToken);
    accept(el->declaration);
    // An exported declaration ends itself. Here the semicolon belongs to the forms that name a
    // module or a list, which have no statement inside to write it.
    if (el->fromClause || el->exportClause)
        writeOutSemicolon(el);
    // A default function or class is a declaration; a semicolon after it
    // would be a statement of its own.
    if (el->exportDefault && !isPlainFunctionOrClass(el->declaration))
        writeOutSemicolon(el);
    return false;
}

bool ScriptFormatter::visit(ExportClause *el)
{
    writeBracedList(el->leftBraceToken, el->exportsList, el->rightBraceToken);
    return false;
}

bool ScriptFormatter::visit(ExportsList *el)
{
    writeCommaList(el, &ExportsList::exportSpecifier);
    return false;
}

bool ScriptFormatter::visit(ExportSpecifier *el)
{
    out(el->identifierToken);
    if (el->exportedIdentifierToken.isValid()) {
        space();
        out(u"as");
        space();
        out(el->exportedIdentifierToken);
    }
    return false;
}

// ---------------------------------------------------------------------------

void reformatAst(OutWriter &writer, const ScriptExpression *script)
{
    // Writes nothing when there is no script or no engine, since the engine holds the code that
    // the tokens point into.
    if (!script || !script->engine())
        return;
    // Most values have no comments: their (empty) comments are not looked
    // up node by node.
    const std::shared_ptr<AstComments> &comments = script->astComments();
    // An empty index is passed on as a null pointer, which lets preVisit skip the lookup for each
    // node.
    const bool commented = comments && !std::as_const(*comments).commentedElements().isEmpty();
    reformatAst(writer, commented ? comments : std::shared_ptr<AstComments>(),
                script->engine()->code(), script->ast());
}

// Formats the tree under root, with code as the text it was parsed from. helpers is the number of
// further parts to write at the same time; 0 writes the tree in one go. A null root writes
// nothing.
void reformatAst(OutWriter &writer, const std::shared_ptr<AstComments> &comments, VStringView code,
                 Node *root, int helpers)
{
    if (!root)
        return;
    ScriptFormatter formatter(writer, comments, code);
    // A limit on the line length rules splitting out. writeStatementsInParts tests the same again
    // through m_splitsLines before it cuts the list.
    if (helpers > 0 && writer.lineWriter.options().maxLineLength <= 0) {
        // The size asked for is the one writeStatementsInParts needs: with 2 helpers, 4 * 16 = 64
        // statements. If this gives null, no list matches and the tree is written in order.
        formatter.splitList = mainStatementList(root, size_t(helpers + 2) * 16);
        formatter.splitHelpers = helpers;
    }
    root->accept(&formatter);
    formatter.flushPending();
}

} // namespace Dom
} // namespace VZelJS
