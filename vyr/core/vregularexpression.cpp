/*
 * Compiles patterns with PCRE2, runs searches over UTF-16 text, and builds replacing and splitting
 * on top of them. A pattern and its compiled code live in one `Private`, shared as const by
 * expressions, matches and iterators, so a match can still name its groups after the expression is
 * changed or gone. match() checks the request and hands a half-filled result to Private::search(),
 * which writes offsets and flags into it. The iterator holds one match ahead and reuses that
 * object for the following search. VString::replace() and VString::split() walk such an iterator
 * and copy the text between matches.
 */
#include "vyr/core/vregularexpression.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"

// Must stand before the include: pcre2.h needs the code unit width to be set.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <atomic>
#include <string>

// The casts between char16_t and PCRE2's character pointers below rely on both having the same
// size.
static_assert(sizeof(PCRE2_UCHAR16) == sizeof(char16_t));

// Everything is set by the constructor and then read through pointers to const, from several
// threads if need be. Only the two atomics change later. Changing a pattern or its options
// therefore means building a new object, never editing this one.
struct VRegularExpression::Private
{
    VString pattern;
    PatternOptions options;
    // Owned; null when the pattern did not compile. The other methods take that as the mark of an
    // invalid expression.
    pcre2_code_16 *code = nullptr;
    // A copy of `code` with the JIT's machine code, made once the expression
    // has been used a few times: compiling to machine code costs more than a
    // few matches gain, and many expressions are made for one or two matches.
    mutable std::atomic<pcre2_code_16 *> jitCode{nullptr};
    // Calls of codeForSearch() that found no finished JIT copy. It picks the one call that makes
    // the copy.
    mutable std::atomic<int> searches{0};
    int errorCode = 0;
    // Stays -1 unless compiling fails, as does `captureCount` unless compiling succeeds.
    vsizetype errorOffset = -1;
    int captureCount = -1;
    std::vector<std::pair<VString, int>> names; // name and group number

    Private(const VString &patternText, PatternOptions patternOptions);
    ~Private()
    {
        // Either pointer may be null, when no JIT copy was made or the pattern was invalid; PCRE2
        // ignores a null here.
        pcre2_code_free_16(jitCode.load(std::memory_order_acquire));
        pcre2_code_free_16(code);
    }
    // The object owns raw PCRE2 pointers, so a memberwise copy would free them twice.
    VYR_DISABLE_COPY_MOVE(Private)

    const pcre2_code_16 *codeForSearch() const;

    // One search of the subject from `offset` (already checked to lie inside
    // it); `extra` are more PCRE2 match options.
    void search(VRegularExpressionMatch &result, vsizetype offset, uint32_t extra) const;
};

namespace {

// Translates the class's own option bits one by one, since their values are not those of PCRE2.
uint32_t compileOptions(VRegularExpression::PatternOptions options)
{
    // PCRE2_MATCH_INVALID_UTF concerns subjects only: a lone surrogate in the pattern is still a
    // compile error.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.testFlag(VRegularExpression::CaseInsensitiveOption))
        flags |= PCRE2_CASELESS;
    if (options.testFlag(VRegularExpression::DotMatchesEverythingOption))
        flags |= PCRE2_DOTALL;
    if (options.testFlag(VRegularExpression::MultilineOption))
        flags |= PCRE2_MULTILINE;
    if (options.testFlag(VRegularExpression::ExtendedPatternSyntaxOption))
        flags |= PCRE2_EXTENDED;
    if (options.testFlag(VRegularExpression::InvertedGreedinessOption))
        flags |= PCRE2_UNGREEDY;
    if (options.testFlag(VRegularExpression::DontCaptureOption))
        flags |= PCRE2_NO_AUTO_CAPTURE;
    if (options.testFlag(VRegularExpression::UseUnicodePropertiesOption))
        flags |= PCRE2_UCP;
    return flags;
}

// One compiled empty pattern serves every default-made expression, so making those compiles
// nothing after the first. Initialising the local static is thread-safe by the language's rules.
const std::shared_ptr<const VRegularExpression::Private> &emptyExpression()
{
    static const std::shared_ptr<const VRegularExpression::Private> empty =
        std::make_shared<const VRegularExpression::Private>(VString(""),
                                                            VRegularExpression::NoPatternOption);
    return empty;
}

// A character above U+FFFF takes two units, a high one and then a low one: U+1F600 is d83d de00.
// Code that steps through text tests both, so that it neither splits a pair nor treats a lone
// surrogate as one.
bool isHigh(char16_t c)
{
    return c >= 0xd800 && c <= 0xdbff;
}
bool isLow(char16_t c)
{
    return c >= 0xdc00 && c <= 0xdfff;
}

} // namespace

// Compiles the pattern and reads the group count and names out of the result. It does not throw on
// a bad pattern: `code` stays null, the error is recorded, and the object remains usable for
// pattern(), options and error texts.
VRegularExpression::Private::Private(const VString &patternText, PatternOptions patternOptions)
    : pattern(patternText), options(patternOptions)
{
    pcre2_compile_context_16 *context = pcre2_compile_context_create_16(nullptr);
    // A fixed line break, whatever the library's build default: the line feed.
    pcre2_set_newline_16(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, so a NUL inside the pattern is part of it and does not end
    // it.
    code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                            PCRE2_SIZE(pattern.size()), compileOptions(options), &error, &offset,
                            context);
    // The context only matters while compiling, so it can go before the result is looked at; this
    // covers the failure path too.
    pcre2_compile_context_free_16(context);
    if (!code) {
        errorCode = error;
        errorOffset = vsizetype(offset);
        return;
    }
    // Group 0, the whole match, is not in this count: "(a)(b)" gives 2.
    uint32_t count = 0;
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &count);
    captureCount = int(count);

    uint32_t nameCount = 0, entrySize = 0;
    PCRE2_SPTR16 table = nullptr;
    pcre2_pattern_info_16(code, PCRE2_INFO_NAMECOUNT, &nameCount);
    // All entries of the name table have the same size, fitted to the longest name, so entry i
    // begins at i * entrySize.
    pcre2_pattern_info_16(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info_16(code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < nameCount; ++i) {
        // An entry: the group number in one code unit, then the name, zero-ended.
        const PCRE2_SPTR16 entry = table + size_t(i) * entrySize;
        const auto *name = reinterpret_cast<const char16_t *>(entry + 1);
        names.emplace_back(VString::fromUtf16(name), int(entry[0]));
    }
}

// Returns the finished JIT copy if there is one, else the plain code. Call it only on a valid
// expression, as it may copy `code`.
const pcre2_code_16 *VRegularExpression::Private::codeForSearch() const
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the complete machine code behind it.
    if (pcre2_code_16 *compiled = jitCode.load(std::memory_order_acquire))
        return compiled;
    constexpr int searchesBeforeJit = 4;
    // fetch_add() gives the value before the addition: the first four calls get 0 to 3 and return
    // the plain code, the fifth gets 4 and goes on. Relaxed order is enough, because the counter
    // only selects a caller and publishes no data.
    if (searches.fetch_add(1, std::memory_order_relaxed) != searchesBeforeJit)
        return code;
    // One thread gets here. The code others match with stays untouched: the
    // machine code goes into a copy, published when it is complete.
    pcre2_code_16 *copy = pcre2_code_copy_16(code);
    if (copy && pcre2_jit_compile_16(copy, PCRE2_JIT_COMPLETE) == 0) {
        jitCode.store(copy, std::memory_order_release);
        return copy;
    }
    pcre2_code_free_16(copy); // no JIT on this machine: the interpreter does it all
    return code;
}

// Reads the subject, match type and match options from `result` and overwrites its offsets and
// flags, so the same object can be searched again. The caller must have made sure that the
// expression is valid. `m_regex`, `m_subject` and `m_searchOffset` are left alone.
void VRegularExpression::Private::search(VRegularExpressionMatch &result, vsizetype offset,
                                         uint32_t extra) const
{
    uint32_t options = extra;
    switch (result.m_matchType) {
    case PartialPreferCompleteMatch:
        options |= PCRE2_PARTIAL_SOFT;
        break;
    case PartialPreferFirstMatch:
        options |= PCRE2_PARTIAL_HARD;
        break;
    // A normal match adds nothing. NoMatch does not get here, since match() returns before
    // searching.
    default:
        break;
    }
    // The option is kept in the result, so it also binds an iterator's later searches: "\d" on
    // "12a3" then yields "1" and "2" and stops at the "a".
    if (result.m_matchOptions.testFlag(AnchorAtOffsetMatchOption))
        options |= PCRE2_ANCHORED;

    const pcre2_code_16 *compiled = codeForSearch();
    // Sized from the pattern, the match data has room for every group, so a successful match does
    // not return 0 for lack of space.
    pcre2_match_data_16 *data = pcre2_match_data_create_from_pattern_16(compiled, nullptr);
    const auto *subject = reinterpret_cast<PCRE2_SPTR16>(result.m_subject.utf16());
    const auto length = PCRE2_SIZE(result.m_subject.size());
    int rc = pcre2_match_16(code, subject, length, PCRE2_SIZE(offset), options, data, nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) // the interpreter keeps its frames on the heap
        rc = pcre2_match_16(code, subject, length, PCRE2_SIZE(offset), options | PCRE2_NO_JIT, data,
                            nullptr);

    // A start and an end for each group, group 0 included: two capturing groups make six entries.
    // Resetting them to -1 removes what an earlier search left behind.
    result.m_offsets.assign(size_t(captureCount + 1) * 2, -1);
    result.m_hasMatch = false;
    result.m_hasPartialMatch = false;
    result.m_lastCapturedIndex = -1;
    // A positive result is the highest group that was set, plus one. For "(a)|(b)" on "a" it is 2,
    // so group 2 lies past the last index; on "b" it is 3 and group 1 is PCRE2_UNSET, which leaves
    // its entries at -1. Other negative results, errors included, count as no match.
    if (rc > 0 || rc == PCRE2_ERROR_PARTIAL) {
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(data);
        // A partial match sets group 0 only.
        const int groups = rc > 0 ? rc : 1;
        for (int i = 0; i < groups; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET)
                continue;
            result.m_offsets[size_t(2 * i)] = vsizetype(ovector[2 * i]);
            result.m_offsets[size_t(2 * i + 1)] = vsizetype(ovector[2 * i + 1]);
        }
        result.m_lastCapturedIndex = groups - 1;
        result.m_hasMatch = rc > 0;
        result.m_hasPartialMatch = rc == PCRE2_ERROR_PARTIAL;
    }
    pcre2_match_data_free_16(data);
}

// ---- VRegularExpression ----

VRegularExpression::VRegularExpression() : d(emptyExpression()) {}

VRegularExpression::VRegularExpression(const VString &pattern, PatternOptions options)
    : d(std::make_shared<const Private>(pattern, options))
{}

VRegularExpression::~VRegularExpression() = default;

VString VRegularExpression::pattern() const
{
    return d->pattern;
}

// Builds a new Private, so copies of this expression and matches already made keep the old
// pattern.
void VRegularExpression::setPattern(const VString &pattern)
{
    d = std::make_shared<const Private>(pattern, d->options);
}

VRegularExpression::PatternOptions VRegularExpression::patternOptions() const
{
    return d->options;
}

void VRegularExpression::setPatternOptions(PatternOptions options)
{
    d = std::make_shared<const Private>(d->pattern, options);
}

bool VRegularExpression::isValid() const
{
    return d->code != nullptr;
}

VString VRegularExpression::errorString() const
{
    if (d->code)
        return VString("no error");
    // PCRE2 returns a negative length for an error code it does not know and also when the message
    // does not fit the buffer.
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message_16(d->errorCode, buffer, 256);
    if (length < 0)
        return VString("unknown error");
    return VString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

vsizetype VRegularExpression::patternErrorOffset() const
{
    return d->errorOffset;
}

int VRegularExpression::captureCount() const
{
    return d->captureCount;
}

// For "(?<key>\w+)=(\d+)" the result is a null text, "key" and a null text.
VStringList VRegularExpression::namedCaptureGroups() const
{
    VStringList groups;
    if (!d->code)
        return groups;
    // The name table lists named groups only, and in order of name, so the list is first filled to
    // its full length and then written by group number.
    for (int i = 0; i <= d->captureCount; ++i)
        groups.append(VString());
    for (const auto &[name, number] : d->names)
        groups[number] = name;
    return groups;
}

// Fills in the request first, so that even an invalid result reports its expression, subject and
// options. An invalid expression or an offset outside the subject gives an invalid result; NoMatch
// gives a valid one without searching.
VRegularExpressionMatch VRegularExpression::match(const VString &subject, vsizetype offset,
                                                  MatchType matchType,
                                                  MatchOptions matchOptions) const
{
    VRegularExpressionMatch result;
    result.m_regex = d;
    result.m_subject = subject;
    result.m_matchType = matchType;
    result.m_matchOptions = matchOptions;
    // With a subject of 10 units, -3 becomes 7. A value still negative after this lies before the
    // start and is refused below.
    if (offset < 0)
        offset += subject.size();
    result.m_searchOffset = offset;
    // An offset equal to the size is allowed: an empty match can be found at the very end.
    if (!d->code || offset < 0 || offset > subject.size()) {
        result.m_isValid = false;
        return result;
    }
    if (matchType == NoMatch)
        return result;
    d->search(result, offset, 0);
    return result;
}

VRegularExpressionMatch VRegularExpression::match(VStringView subject, vsizetype offset,
                                                  MatchType matchType,
                                                  MatchOptions matchOptions) const
{
    // The text is copied because the result keeps its subject and hands out views into it.
    return match(subject.toString(), offset, matchType, matchOptions);
}

// The first search runs here, and the iterator starts with its result already in hand; an invalid
// result makes an iterator without matches.
VRegularExpressionMatchIterator VRegularExpression::globalMatch(const VString &subject,
                                                                vsizetype offset,
                                                                MatchType matchType,
                                                                MatchOptions matchOptions) const
{
    return VRegularExpressionMatchIterator(match(subject, offset, matchType, matchOptions));
}

// "a.b" becomes "a\.b".
VString VRegularExpression::escape(VStringView text)
{
    std::u16string out;
    // No unit grows to more than two, so this is enough for the whole output.
    out.reserve(size_t(text.size()) * 2);
    const char16_t *p = text.utf16();
    for (vsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = p[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'_') {
            out += c;
        } else if (c == 0) {
            out += u"\\0";
        } else {
            // After a backslash every character but an ASCII letter or digit
            // stands for itself; a surrogate pair stays one character.
            out += u'\\';
            out += c;
            if (isHigh(c) && i + 1 < text.size() && isLow(p[i + 1]))
                out += p[++i];
        }
    }
    return VString::fromUtf16(out.data(), vsizetype(out.size()));
}

// The group is needed for alternatives: without it "a|b" would tie "\A" to "a" and "\z" to "b"
// only. Being non-capturing, it leaves the numbers of the expression's own groups unchanged.
VString VRegularExpression::anchoredPattern(VStringView expression)
{
    VString pattern(u"\\A(?:", 5);
    pattern.append(expression);
    pattern.append(VStringView(u")\\z"));
    return pattern;
}

// Sharing one Private settles it at once; otherwise expressions compiled separately are equal when
// pattern and options agree.
bool VRegularExpression::operator==(const VRegularExpression &other) const
{
    return d == other.d || (d->pattern == other.d->pattern && d->options == other.d->options);
}

// ---- VRegularExpressionMatch ----

VRegularExpressionMatch::VRegularExpressionMatch() = default;

// A default-made match has no expression to return and gives the empty pattern.
VRegularExpression VRegularExpressionMatch::regularExpression() const
{
    return m_regex ? VRegularExpression(m_regex) : VRegularExpression();
}

// Returns -1 for an unknown name. The overloads taking a name pass that on to those taking a
// number, which treat it like any group that was not captured.
int VRegularExpressionMatch::groupNumber(VStringView name) const
{
    if (!m_regex)
        return -1;
    for (const auto &[groupName, number] : m_regex->names) {
        if (VStringView(groupName) == name)
            return number;
    }
    return -1;
}

vsizetype VRegularExpressionMatch::capturedStart(int nth) const noexcept
{
    // The index check also protects `m_offsets`, which is empty until a search has run. Within the
    // range a group that took no part still gives -1, from its unset entry.
    if (nth < 0 || nth > m_lastCapturedIndex)
        return -1;
    return m_offsets[size_t(2 * nth)];
}

vsizetype VRegularExpressionMatch::capturedEnd(int nth) const noexcept
{
    if (nth < 0 || nth > m_lastCapturedIndex)
        return -1;
    return m_offsets[size_t(2 * nth + 1)];
}

vsizetype VRegularExpressionMatch::capturedLength(int nth) const noexcept
{
    const vsizetype start = capturedStart(nth);
    return start < 0 ? 0 : capturedEnd(nth) - start;
}

// The view points into this match's own subject text, so it must not be used after the match is
// gone.
VStringView VRegularExpressionMatch::capturedView(int nth) const
{
    const vsizetype start = capturedStart(nth);
    if (start < 0)
        return VStringView();
    // "\K" can leave the end before the start; such a group is empty.
    const vsizetype length = capturedEnd(nth) - start;
    return VStringView(m_subject.utf16() + start, length > 0 ? length : 0);
}

VString VRegularExpressionMatch::captured(int nth) const
{
    const VStringView view = capturedView(nth);
    return view.isNull() ? VString() : view.toString();
}

VString VRegularExpressionMatch::captured(VStringView name) const
{
    return captured(groupNumber(name));
}

VStringView VRegularExpressionMatch::capturedView(VStringView name) const
{
    return capturedView(groupNumber(name));
}

// A group in the middle that took no part keeps its place as a null text, so positions equal group
// numbers. Groups after the last captured one are left out.
VStringList VRegularExpressionMatch::capturedTexts() const
{
    VStringList texts;
    for (int i = 0; i <= m_lastCapturedIndex; ++i)
        texts.append(captured(i));
    return texts;
}

vsizetype VRegularExpressionMatch::capturedStart(VStringView name) const
{
    return capturedStart(groupNumber(name));
}

vsizetype VRegularExpressionMatch::capturedEnd(VStringView name) const
{
    return capturedEnd(groupNumber(name));
}

vsizetype VRegularExpressionMatch::capturedLength(VStringView name) const
{
    return capturedLength(groupNumber(name));
}

// ---- VRegularExpressionMatchIterator ----

VRegularExpressionMatch VRegularExpressionMatchIterator::next()
{
    // Past the end the caller gets a copy of the exhausted state, which has no match but keeps its
    // validity.
    if (!hasNext())
        return VRegularExpressionMatch(m_next);
    // The copy must be made before the searches below, which overwrite `m_next`.
    VRegularExpressionMatch current = m_next;
    if (m_next.m_hasPartialMatch) {
        // A partial match reaches the end of the subject: nothing can follow.
        m_next.m_hasPartialMatch = false;
        // Puts the old offsets out of reach, since the accessors check the index first.
        m_next.m_lastCapturedIndex = -1;
        return current;
    }

    const VRegularExpression::Private &re = *m_next.m_regex;
    const vsizetype end = current.capturedEnd(0);
    const vsizetype start = current.capturedStart(0);
    const vsizetype length = m_next.m_subject.size();
    // Takes the later of the two positions, as "\K" can put the end before the start.
    vsizetype offset = end > start ? end : start;
    if (end <= start) {
        // After an empty match, first try a non-empty one at the same place,
        // then move on by one character.
        if (offset >= length) {
            m_next.m_hasMatch = false;
            m_next.m_lastCapturedIndex = -1;
            return current;
        }
        // "a*" on "baa" first matches empty at 0. This retry fails at "b", so the search goes on
        // from 1 and finds "aa" from 1 to 3, then an empty match at 3, which ends the iteration.
        re.search(m_next, offset, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
        if (m_next.m_hasMatch)
            return current;
        const char16_t *units = m_next.m_subject.utf16();
        // Steps over a surrogate pair as a whole, so that the next search does not start in the
        // middle of a character.
        offset +=
            (isHigh(units[offset]) && offset + 1 < length && isLow(units[offset + 1])) ? 2 : 1;
    }
    // If nothing is found, this clears both match flags and hasNext() turns false.
    re.search(m_next, offset, 0);
    return current;
}

// ---- VString with regular expressions ----

VString &VString::replace(const VRegularExpression &re, const VString &after)
{
    if (!re.isValid()) {
        vWarning() << "VString::replace: invalid regular expression" << re.pattern()
                   << re.errorString();
        return *this;
    }
    const VString subject = *this;
    VRegularExpressionMatchIterator it = re.globalMatch(subject);
    if (!it.hasNext())
        return *this;
    const int groups = re.captureCount();
    const char16_t *replacement = after.utf16();
    const vsizetype replacementLength = after.size();

    VString result;
    result.reserve(subject.size());
    // End of the part of the subject already dealt with. Text from here to the next match is
    // copied unchanged.
    vsizetype copied = 0;
    while (it.hasNext()) {
        const VRegularExpressionMatch m = it.next();
        const vsizetype start = m.capturedStart(0);
        if (start > copied)
            result.append(VStringView(subject.utf16() + copied, start - copied));
        // "\N" and "\NN" stand for group N (two digits when that group exists).
        for (vsizetype i = 0; i < replacementLength; ++i) {
            const char16_t c = replacement[i];
            if (c == u'\\' && i + 1 < replacementLength && replacement[i + 1] >= u'0' &&
                replacement[i + 1] <= u'9') {
                int number = replacement[i + 1] - u'0';
                vsizetype used = 2;
                if (i + 2 < replacementLength && replacement[i + 2] >= u'0' &&
                    replacement[i + 2] <= u'9') {
                    const int twoDigits = number * 10 + (replacement[i + 2] - u'0');
                    // With two groups, "\10" is group 1 followed by a literal "0", since there is
                    // no group 10; with ten groups it is group 10.
                    if (twoDigits <= groups) {
                        number = twoDigits;
                        used = 3;
                    }
                }
                // "\0" inserts the whole match. A reference to a group the pattern lacks is no
                // reference: the backslash is copied below and the digits follow as plain text.
                if (number <= groups) {
                    result.append(m.capturedView(number));
                    // The loop's own increment accounts for the last unit of the reference.
                    i += used - 1;
                    continue;
                }
            }
            result.append(VChar(c));
        }
        const vsizetype end = m.capturedEnd(0);
        // Never moves backwards, so no part of the subject is copied twice.
        copied = end > copied ? end : copied;
    }
    if (copied < subject.size())
        result.append(VStringView(subject.utf16() + copied, subject.size() - copied));
    *this = std::move(result);
    return *this;
}

// Collects the text between matches; captured groups are not added. "a,b,,c" split at "," gives
// "a", "b", "" and "c", and SkipEmptyParts drops the empty one. An invalid separator gives an
// empty list.
VStringList VString::split(const VRegularExpression &sep, Vyr::SplitBehaviorFlags behavior) const
{
    VStringList pieces;
    if (!sep.isValid()) {
        vWarning() << "VString::split: invalid regular expression" << sep.pattern()
                   << sep.errorString();
        return pieces;
    }
    const bool skipEmpty = behavior == Vyr::SkipEmptyParts;
    // Where the current piece begins: the start of the text, then the end of the latest separator.
    vsizetype start = 0;
    for (VRegularExpressionMatchIterator it = sep.globalMatch(*this); it.hasNext();) {
        const VRegularExpressionMatch m = it.next();
        const vsizetype end = m.capturedStart(0);
        if (!(skipEmpty && end <= start))
            pieces.append(mid(start, end - start));
        start = m.capturedEnd(0);
    }
    // The rest after the last separator, or the whole text if there was none. A separator at the
    // very end leaves an empty last piece unless those are skipped.
    if (!(skipEmpty && start >= size()))
        pieces.append(mid(start));
    return pieces;
}

// ---- debug output ----

VDebug operator<<(VDebug debug, const VRegularExpression &re)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw("VRegularExpression(");
    debug << re.pattern();
    debug.writeRaw(")");
    return debug;
}

VDebug operator<<(VDebug debug, const VRegularExpressionMatch &match)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw("VRegularExpressionMatch(");
    // Tested first, because an invalid result also has no match and would otherwise be printed as
    // "No match".
    if (!match.isValid()) {
        debug.writeRaw("Invalid)");
        return debug;
    }
    if (!match.hasMatch() && !match.hasPartialMatch()) {
        debug.writeRaw("No match)");
        return debug;
    }
    debug.writeRaw(match.hasMatch() ? "Valid" : "Partial");
    // Each group is written as number:(start, end, text). One that took no part but lies before
    // the last captured group appears with -1 for both offsets.
    for (int i = 0; i <= match.lastCapturedIndex(); ++i) {
        debug.writeRaw(", ");
        debug << i;
        debug.writeRaw(":(");
        debug << match.capturedStart(i);
        debug.writeRaw(", ");
        debug << match.capturedEnd(i);
        debug.writeRaw(", ");
        debug << match.captured(i);
        debug.writeRaw(")");
    }
    debug.writeRaw(")");
    return debug;
}
