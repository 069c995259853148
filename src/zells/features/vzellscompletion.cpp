/*
 * Works out what is being typed at the cursor and where the cursor stands among the tokens of an
 * item. CompletionContextStrings scans backwards from the cursor once, in its constructor, and
 * hands out views of its own text. The position tests compare the cursor offset with token regions
 * from the item's file location tree, and most build on betweenLocations() or beforeLocation(). A
 * missing token shows up as an all-zero location, and each test decides what that means for it.
 */
#include "zells/features/vzellscompletion.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vchar.h"

#include <utility>

using namespace VZelJS::Dom;

bool CompletionContextStrings::isIdentifierChar(char16_t c)
{
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    }
    return VChar::isLetterOrNumber(char32_t(c));
}

CompletionContextStrings::CompletionContextStrings(VString code, vint64 cursorOffset)
    : m_code(std::move(code))
{
    // A cursor outside the text stands at its nearest end.
    const vint64 size = m_code.size();
    m_cursorOffset = cursorOffset < 0 ? 0 : (cursorOffset > size ? size : cursorOffset);
    const char16_t *text = reinterpret_cast<const char16_t *>(m_code.constData());

    // Three backward scans, each starting where the last one stopped. For "a = x.y.z" with the
    // cursor at 9, the filter starts at 8, the base at 4 and the line at 0.
    m_filterStart = m_cursorOffset;
    while (m_filterStart > 0 && isIdentifierChar(text[m_filterStart - 1]))
        --m_filterStart;

    // Dotted qualifiers of any depth; a dot with no identifier character in
    // front of it ends the qualifier.
    m_baseStart = m_filterStart;
    // The bound is 1, not 0, because the test reads two characters back.
    while (m_baseStart > 1 && text[m_baseStart - 1] == u'.' &&
           isIdentifierChar(text[m_baseStart - 2])) {
        --m_baseStart;
        while (m_baseStart > 0 && isIdentifierChar(text[m_baseStart - 1]))
            --m_baseStart;
    }

    // The scan starts at the qualifier, so the expression being typed does not count: "  foo.ba"
    // is at the line start, "a = x" is not. It goes on after a non-space character because the
    // start of the line is still needed.
    m_atLineStart = true;
    m_lineStart = m_baseStart;
    while (m_lineStart > 0) {
        const char16_t c = text[m_lineStart - 1];
        if (c == u'\n' || c == u'\r')
            break;
        if (!VChar::isSpace(char32_t(c)))
            m_atLineStart = false;
        --m_lineStart;
    }
}

VStringView CompletionContextStrings::base() const
{
    // The view points into m_code, so it must not outlive this object; the same holds for the two
    // below.
    return VStringView(m_code).mid(m_baseStart, m_filterStart - m_baseStart);
}

VStringView CompletionContextStrings::typedText() const
{
    return VStringView(m_code).mid(m_filterStart, m_cursorOffset - m_filterStart);
}

VStringView CompletionContextStrings::textBeforeCursorOnLine() const
{
    return VStringView(m_code).mid(m_lineStart, m_cursorOffset - m_lineStart);
}

bool VZelLSCompletion::isValidLocation(const SourceLocation &l)
{
    // Offset 0 alone does not make a location invalid: a token at the very start of the text still
    // has a length.
    return l.offset != 0 || l.length != 0 || l.startLine != 0 || l.startColumn != 0;
}

VZelJS::SourceLocation VZelLSCompletion::regionOf(const DomItem &item, FileLocationRegion region)
{
    const FileLocations::Tree tree = FileLocations::treeOf(item);
    if (!tree)
        return SourceLocation();
    return tree->info().regions.value(region);
}

bool VZelLSCompletion::betweenLocations(const SourceLocation &left,
                                        const VZelLSCompletionPosition &position,
                                        const SourceLocation &right) const
{
    // A missing left token fails the test, while a missing right one merely lifts the upper bound.
    // Both ends are inclusive: with left covering 4 to 6 and right beginning at 8, offsets 6, 7
    // and 8 pass.
    if (!isValidLocation(left))
        return false;
    const vint64 cursor = position.offset();
    if (cursor < locationEnd(left))
        return false;
    return !isValidLocation(right) || cursor <= locationBegin(right);
}

bool VZelLSCompletion::afterLocation(const SourceLocation &left,
                                     const VZelLSCompletionPosition &position) const
{
    return betweenLocations(left, position, SourceLocation());
}

bool VZelLSCompletion::beforeLocation(const VZelLSCompletionPosition &position,
                                      const SourceLocation &right) const
{
    // A missing token counts as still ahead of the cursor, the opposite of afterLocation().
    return !isValidLocation(right) || position.offset() <= locationBegin(right);
}

bool VZelLSCompletion::cursorInFrontOfItem(const DomItem &item,
                                           const VZelLSCompletionPosition &position)
{
    const FileLocations::Tree tree = FileLocations::treeOf(item);
    const SourceLocation full = tree ? tree->info().fullRegion : SourceLocation();
    // Without a location tree the region begins at 0, so only a cursor at offset 0 counts as in
    // front.
    return position.offset() <= locationBegin(full);
}

bool VZelLSCompletion::cursorAfterColon(const DomItem &item,
                                        const VZelLSCompletionPosition &position)
{
    const SourceLocation colon = regionOf(item, FileLocationRegion::ColonTokenRegion);
    // Strictly past the colon's begin: for a colon at 10, offset 10 fails and 11 passes.
    return isValidLocation(colon) && locationBegin(colon) < position.offset();
}

bool VZelLSCompletion::ctxBeforeStatement(const VZelLSCompletionPosition &position,
                                          const DomItem &item, FileLocationRegion region) const
{
    return beforeLocation(position, regionOf(item, region));
}

bool VZelLSCompletion::isCaseOrDefaultBeforeCtx(const DomItem &clause,
                                                const VZelLSCompletionPosition &position,
                                                FileLocationRegion keywordRegion) const
{
    // A block may lack a default clause, so an empty item is expected here.
    if (clause.internalKind() == DomType::Empty)
        return false;
    return afterLocation(regionOf(clause, keywordRegion), position);
}

VZelJS::Dom::DomItem
VZelLSCompletion::previousCaseOfCaseBlock(const DomItem &caseBlock,
                                          const VZelLSCompletionPosition &position) const
{
    // The three parts are searched in source order: the cases before default, default itself, then
    // the cases after it. The search stops at the first match, so with the cursor past two case
    // keywords the first clause is returned, not the nearest.
    const DomItem caseClauses = caseBlock.field(u"caseClauses");
    for (vint64 i = 0, n = caseClauses.indexes(); i < n; ++i) {
        const DomItem clause = caseClauses.index(i);
        if (isCaseOrDefaultBeforeCtx(clause, position, FileLocationRegion::CaseKeywordRegion))
            return clause;
    }
    const DomItem defaultClause = caseBlock.field(u"defaultClause");
    if (isCaseOrDefaultBeforeCtx(defaultClause, position, FileLocationRegion::DefaultKeywordRegion))
        return defaultClause;
    const DomItem moreCaseClauses = caseBlock.field(u"moreCaseClauses");
    for (vint64 i = 0, n = moreCaseClauses.indexes(); i < n; ++i) {
        const DomItem clause = moreCaseClauses.index(i);
        if (isCaseOrDefaultBeforeCtx(clause, position, FileLocationRegion::CaseKeywordRegion))
            return clause;
    }
    return DomItem();
}

VZelJS::Dom::DomItem VZelLSCompletion::ownerOfQualifiedExpression(const DomItem &expression) const
{
    // In foo.bar the item may be the whole expression, which holds foo as its own left side, or
    // the member bar, whose parent holds it.
    const bool onTheDot = VZelLSUtils::isFieldMemberExpression(expression);
    if (!onTheDot && !VZelLSUtils::isFieldMemberAccess(expression))
        return DomItem();
    if (onTheDot)
        return expression.field(u"left");
    return expression.directParent().field(u"left");
}
