#pragma once

// The completion engine: what the user is typing at the cursor
// (CompletionContextStrings), where the cursor stands relative to the tokens
// of the item around it (the position tests of VZelLSCompletion), and the
// record every completion handler receives.
//
//   CompletionContextStrings ctx(u"a = x.y.z"_s, 9);
//   ctx.base();      // "x.y."
//   ctx.typedText(); // "z"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljssourcelocation.h"

// The text around the cursor, read once: the identifier being typed, the
// dotted qualifier in front of it and the start of their line. All offsets
// are UTF-16 code units into code(), with
// 0 <= lineStart <= baseStart <= filterStart <= cursorOffset.
class CompletionContextStrings
{
public:
    CompletionContextStrings(VString code, vint64 cursorOffset);

    const VString &code() const { return m_code; }
    vint64 cursorOffset() const { return m_cursorOffset; }
    vint64 filterStart() const { return m_filterStart; }
    vint64 lineStart() const { return m_lineStart; }
    vint64 baseStart() const { return m_baseStart; }
    bool isAtLineStart() const { return m_atLineStart; }

    // The qualifier with its trailing dot ("foo.bar." before "ba").
    VStringView base() const;
    // The identifier from its start to the cursor.
    VStringView typedText() const;
    VStringView textBeforeCursorOnLine() const;

    // An ASCII letter or digit, '_', or a letter or number above U+007F.
    static bool isIdentifierChar(char16_t c);

private:
    VString m_code;
    vint64 m_cursorOffset = 0;
    vint64 m_filterStart = 0;
    vint64 m_lineStart = 0;
    vint64 m_baseStart = 0;
    bool m_atLineStart = true;
};

class VZelLSCompletion
{
public:
    using DomItem = VZelJS::Dom::DomItem;
    using SourceLocation = VZelJS::SourceLocation;
    using FileLocationRegion = VZelJS::Dom::FileLocationRegion;

    struct VZelLSCompletionPosition
    {
        DomItem itemAtCursor;
        CompletionContextStrings cursorContext;

        vint64 offset() const { return cursorContext.cursorOffset(); }
    };

    // A location's begin and end, the end summed in 64 bits.
    static vint64 locationBegin(const SourceLocation &l) { return vint64(l.offset); }
    static vint64 locationEnd(const SourceLocation &l) { return vint64(l.offset) + l.length; }
    // Valid when any of offset, length, start line and start column is set.
    static bool isValidLocation(const SourceLocation &l);
    // The item's location of a token region; invalid when it has none.
    static SourceLocation regionOf(const DomItem &item, FileLocationRegion region);

    // `left` valid, cursor at or past its end, and at or before the begin of
    // `right` when that is valid.
    bool betweenLocations(const SourceLocation &left, const VZelLSCompletionPosition &position,
                          const SourceLocation &right) const;
    bool afterLocation(const SourceLocation &left, const VZelLSCompletionPosition &position) const;
    // `right` invalid, or the cursor at or before its begin.
    bool beforeLocation(const VZelLSCompletionPosition &position,
                        const SourceLocation &right) const;
    static bool cursorInFrontOfItem(const DomItem &item, const VZelLSCompletionPosition &position);
    static bool cursorAfterColon(const DomItem &item, const VZelLSCompletionPosition &position);
    bool ctxBeforeStatement(const VZelLSCompletionPosition &position, const DomItem &item,
                            FileLocationRegion region) const;
    bool isCaseOrDefaultBeforeCtx(const DomItem &clause, const VZelLSCompletionPosition &position,
                                  FileLocationRegion keywordRegion) const;
    // The first clause in source order whose keyword ends before the cursor.
    DomItem previousCaseOfCaseBlock(const DomItem &caseBlock,
                                    const VZelLSCompletionPosition &position) const;
    // What stands before the dot of a member access; empty without one.
    DomItem ownerOfQualifiedExpression(const DomItem &expression) const;
};
