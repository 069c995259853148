#pragma once

// Perl-compatible regular expressions over UTF-16 text: subjects, offsets and
// captures count UTF-16 code units. Invalid UTF-16 in a subject (a lone
// surrogate) never fails a match; it simply matches no character class.
//
// Default options: \w, \d, \s and the POSIX classes are ASCII only; "." does
// not match a line feed; "$" and "\Z" also match before a final line feed;
// "\A" and "\z" anchor at the very start and end.
//
// The pattern is compiled once, when the expression is made; copies share the
// compiled code, and matching is safe from several threads at once.
//
//   VRegularExpression re(u"(?<key>\\w+)=(?<value>\\d+)"_s);
//   VRegularExpressionMatch m = re.match(text);
//   if (m.hasMatch())
//       use(m.captured(u"key"), m.capturedStart(2));

#include "vyr/core/vflags.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"

#include <memory>
#include <vector>

class VRegularExpressionMatch;
class VRegularExpressionMatchIterator;
class VDebug;

class VRegularExpression
{
public:
    enum PatternOption {
        NoPatternOption = 0x0,
        CaseInsensitiveOption = 0x1,
        DotMatchesEverythingOption = 0x2, // "." matches line feeds too
        MultilineOption = 0x4,            // "^" and "$" at every line
        ExtendedPatternSyntaxOption = 0x8,
        InvertedGreedinessOption = 0x10,
        DontCaptureOption = 0x20,          // only named groups capture
        UseUnicodePropertiesOption = 0x40, // \w, \d, POSIX classes beyond ASCII
    };
    using PatternOptions = VFlags<PatternOption>;

    enum MatchType {
        NormalMatch,
        PartialPreferCompleteMatch, // a complete match if there is one, else a partial one
        PartialPreferFirstMatch,    // the first partial or complete match
        NoMatch,                    // matches nothing
    };
    enum MatchOption {
        NoMatchOption = 0x0,
        AnchorAtOffsetMatchOption = 0x1, // the match must start at the offset
    };
    using MatchOptions = VFlags<MatchOption>;

    // The empty pattern (valid; matches the empty text everywhere).
    VRegularExpression();
    explicit VRegularExpression(const VString &pattern, PatternOptions options = NoPatternOption);
    VRegularExpression(const VRegularExpression &) = default;
    VRegularExpression(VRegularExpression &&) noexcept = default;
    VRegularExpression &operator=(const VRegularExpression &) = default;
    VRegularExpression &operator=(VRegularExpression &&) noexcept = default;
    ~VRegularExpression();
    void swap(VRegularExpression &other) noexcept { d.swap(other.d); }

    VString pattern() const;
    void setPattern(const VString &pattern);
    PatternOptions patternOptions() const;
    void setPatternOptions(PatternOptions options);

    bool isValid() const;
    // The compiler's message ("no error" for a valid pattern).
    VString errorString() const;
    // Offset of the error in the pattern, -1 for a valid pattern.
    vsizetype patternErrorOffset() const;
    // The number of capturing groups; -1 for an invalid pattern.
    int captureCount() const;
    // One entry per group, group 0 first: the group's name, or a null text for
    // a group without a name. Empty for an invalid pattern.
    VStringList namedCaptureGroups() const;

    // The first match at or after `offset` (negative: counted from the end).
    VRegularExpressionMatch match(const VString &subject, vsizetype offset = 0,
                                  MatchType matchType = NormalMatch,
                                  MatchOptions matchOptions = NoMatchOption) const;
    VRegularExpressionMatch match(VStringView subject, vsizetype offset = 0,
                                  MatchType matchType = NormalMatch,
                                  MatchOptions matchOptions = NoMatchOption) const;
    // Every match, left to right, without overlaps; after an empty match the
    // next one is searched from the following character.
    VRegularExpressionMatchIterator globalMatch(const VString &subject, vsizetype offset = 0,
                                                MatchType matchType = NormalMatch,
                                                MatchOptions matchOptions = NoMatchOption) const;

    // `text` with every character that could have a meaning in a pattern
    // escaped by a backslash (all but ASCII letters, digits and '_'); NUL
    // becomes "\0".
    static VString escape(VStringView text);
    // A pattern that matches `expression` only against the whole subject.
    static VString anchoredPattern(VStringView expression);

    bool operator==(const VRegularExpression &other) const;

    struct Private;

private:
    friend class VRegularExpressionMatch;
    friend class VRegularExpressionMatchIterator;
    explicit VRegularExpression(std::shared_ptr<const Private> d) : d(std::move(d)) {}

    std::shared_ptr<const Private> d;
};

V_DECLARE_OPERATORS_FOR_FLAGS(VRegularExpression::PatternOptions)
V_DECLARE_OPERATORS_FOR_FLAGS(VRegularExpression::MatchOptions)

// The result of one match. Groups that did not take part give a null text,
// start and end -1 and length 0; so do group numbers and names that do not
// exist.
class VRegularExpressionMatch
{
public:
    // Valid, without a match.
    VRegularExpressionMatch();

    VRegularExpression regularExpression() const;
    VRegularExpression::MatchType matchType() const noexcept { return m_matchType; }
    VRegularExpression::MatchOptions matchOptions() const noexcept { return m_matchOptions; }

    bool hasMatch() const noexcept { return m_hasMatch; }
    bool hasPartialMatch() const noexcept { return m_hasPartialMatch; }
    // False when the expression was invalid or the offset lay outside the subject.
    bool isValid() const noexcept { return m_isValid; }

    // The highest group number that took part in the match; -1 without a match.
    int lastCapturedIndex() const noexcept { return m_lastCapturedIndex; }
    bool hasCaptured(int nth) const noexcept { return capturedStart(nth) >= 0; }
    bool hasCaptured(VStringView name) const { return capturedStart(name) >= 0; }

    VString captured(int nth = 0) const;
    VString captured(VStringView name) const;
    VString captured(const VString &name) const { return captured(VStringView(name)); }
    VStringView capturedView(int nth = 0) const;
    VStringView capturedView(VStringView name) const;
    // Group 0 to lastCapturedIndex().
    VStringList capturedTexts() const;

    vsizetype capturedStart(int nth = 0) const noexcept;
    vsizetype capturedEnd(int nth = 0) const noexcept;
    vsizetype capturedLength(int nth = 0) const noexcept;
    vsizetype capturedStart(VStringView name) const;
    vsizetype capturedEnd(VStringView name) const;
    vsizetype capturedLength(VStringView name) const;
    vsizetype capturedStart(const VString &name) const { return capturedStart(VStringView(name)); }
    vsizetype capturedEnd(const VString &name) const { return capturedEnd(VStringView(name)); }
    vsizetype capturedLength(const VString &name) const
    {
        return capturedLength(VStringView(name));
    }

private:
    friend class VRegularExpression;
    friend class VRegularExpressionMatchIterator;
    friend struct VRegularExpression::Private;
    int groupNumber(VStringView name) const;

    std::shared_ptr<const VRegularExpression::Private> m_regex;
    VString m_subject;
    std::vector<vsizetype> m_offsets; // start and end per group, -1 when unset
    vsizetype m_searchOffset = 0;     // where the search began
    VRegularExpression::MatchType m_matchType = VRegularExpression::NoMatch;
    VRegularExpression::MatchOptions m_matchOptions;
    int m_lastCapturedIndex = -1;
    bool m_hasMatch = false;
    bool m_hasPartialMatch = false;
    bool m_isValid = true;
};

// The matches of VRegularExpression::globalMatch(), one at a time:
//
//   for (auto it = re.globalMatch(text); it.hasNext();)
//       use(it.next());
//
// or in a range-for loop over the iterator.
class VRegularExpressionMatchIterator
{
public:
    VRegularExpressionMatchIterator() = default;

    bool isValid() const noexcept { return m_next.isValid(); }
    bool hasNext() const noexcept { return m_next.hasMatch() || m_next.hasPartialMatch(); }
    VRegularExpressionMatch next();
    VRegularExpressionMatch peekNext() const { return m_next; }

    VRegularExpression regularExpression() const { return m_next.regularExpression(); }
    VRegularExpression::MatchType matchType() const noexcept { return m_next.matchType(); }
    VRegularExpression::MatchOptions matchOptions() const noexcept { return m_next.matchOptions(); }

    // Range-for support: iterates the remaining matches.
    class Sentinel
    {};
    class Iterator
    {
    public:
        const VRegularExpressionMatch &operator*() const { return m_current; }
        const VRegularExpressionMatch *operator->() const { return &m_current; }
        Iterator &operator++()
        {
            advance();
            return *this;
        }
        bool operator==(Sentinel) const noexcept { return m_done; }

    private:
        friend class VRegularExpressionMatchIterator;
        explicit Iterator(VRegularExpressionMatchIterator *owner) : m_owner(owner) { advance(); }
        void advance()
        {
            m_done = !m_owner->hasNext();
            if (!m_done)
                m_current = m_owner->next();
        }
        VRegularExpressionMatchIterator *m_owner;
        VRegularExpressionMatch m_current;
        bool m_done = false;
    };
    Iterator begin() { return Iterator(this); }
    Sentinel end() const noexcept { return {}; }

private:
    friend class VRegularExpression;
    explicit VRegularExpressionMatchIterator(VRegularExpressionMatch first)
        : m_next(std::move(first))
    {}

    VRegularExpressionMatch m_next;
};

VDebug operator<<(VDebug debug, const VRegularExpression &re);
VDebug operator<<(VDebug debug, const VRegularExpressionMatch &match);
