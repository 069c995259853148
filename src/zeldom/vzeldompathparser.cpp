// The parser of the text form of paths: one left-to-right scan with three
// states. It accepts white space around components, unquoted keys, indexes
// after a dot and roots or contexts after a dot, and reports every problem as
// a diagnostic of the group "PathParsing"; any error gives the empty path.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vtranslate.h"

namespace VZelJS {
namespace Dom {

using PathEls::PathComponent;
using PathEls::PathData;

namespace {

// AtStart lasts for one character: a root or context is read there, and any other accepted
// character is handed on unread to AfterComponent. From then on the scan alternates between
// AfterComponent, which expects a dot or an opening bracket, and InBrackets, which reads one
// component and its closing bracket.
enum class ParserState { AtStart, AfterComponent, InBrackets };

bool isNameChar(char16_t c)
{
    return VChar::isLetterOrNumber(c) || c == u'_' || c == u'~';
}

// Digits are left out because a digit starts an index: ".a1" is the field a1, while ".1a" reads
// index 1 and then fails on the "a".
bool isFieldStart(char16_t c)
{
    return VChar::isLetter(c) || c == u'_' || c == u'~';
}

// Used for a single parse: the position is not reset and parse() moves the components out. The
// text and the handler are held by view and reference, so both must outlive the parser.
class PathParser
{
public:
    // With `kept`, the path's node keeps that string (the text viewed).
    PathParser(VStringView text, const ErrorHandler &handler, const VString *kept = nullptr)
        : m_text(text), m_handler(handler), m_kept(kept)
    {
        // Counts dots as well as opening brackets. Each of them adds at most one component, and
        // only a leading root or context comes without one, so 1 + count is an upper bound:
        // "$modules.a[0]" reserves 3 and uses 3. Such characters inside quoted keys merely reserve
        // too much.
        vsizetype brackets = 0;
        for (char16_t c : text.toU16StringView()) {
            if (c == u'[' || c == u'.')
                ++brackets;
        }
        m_components.reserve(1 + brackets);
    }

    Path parse();

private:
    // Does no range check of its own; callers compare i with size() first.
    char16_t at(vsizetype i) const { return m_text.utf16()[i]; }
    vsizetype size() const { return m_text.size(); }

    vsizetype skipSpace(vsizetype i) const
    {
        while (i < size() && VChar::isSpace(at(i)))
            ++i;
        return i;
    }
    // Returns the index just past the run, or from itself when the first character already fails,
    // so end - from is the length of the run.
    template<class Pred> vsizetype runEnd(vsizetype from, Pred pred) const
    {
        vsizetype i = from;
        while (i < size() && pred(at(i)))
            ++i;
        return i;
    }

    // Hands a diagnostic of the group "PathParsing" to the handler.
    void report(ErrorLevel level, const VString &text)
    {
        Path::myErrors().errorMessage(Dumper(text), level).handle(m_handler);
    }
    static VString tr(const char *text) { return vTranslate("ErrorGroup", text); }

    // Fails when the digits do not fit in 64 bits, as with 99999999999999999999. The value is
    // written in that case too, so callers must look at the result first.
    bool readDigits(vsizetype from, vsizetype end, vint64 *value) const
    {
        bool ok = false;
        *value = m_text.mid(from, end - from).toLongLong(&ok, 10);
        return ok;
    }

    // The component after a dot; false ends the parse with an error.
    bool readAfterDot();
    // Reads "]" after a bracketed component; false ends the parse.
    bool closeBrackets();
    // Reads a quoted key whose opening quote is at m_i - 1.
    bool readQuotedKey(VString *decoded);

    VStringView m_text;
    const ErrorHandler &m_handler;
    const VString *m_kept = nullptr;
    VList<PathComponent> m_components;
    // The next character to read. It can pass the end by one after a trailing backslash, so tests
    // against size() use >= rather than equality.
    vsizetype m_i = 0;
    bool m_atEnd = false;
};

// Entered with m_i just past the dot. On success one component has been added and m_i stands at
// the first character that does not belong to it; on failure the problem has already been
// reported.
bool PathParser::readAfterDot()
{
    const vsizetype k = skipSpace(m_i);
    // A dot at the end still makes a step: ".a." gives the field a and an empty component.
    if (k >= size()) {
        m_components.append(PathEls::Empty());
        m_i = k;
        m_atEnd = true;
        return true;
    }
    const char16_t d = at(k);
    if (isFieldStart(d)) {
        const vsizetype end = runEnd(k, isNameChar);
        // The field is a view into the parsed text, not a copy, so those characters must outlive
        // the path.
        m_components.append(PathEls::Field(m_text.mid(k, end - k)));
        m_i = end;
        return true;
    }
    if (VChar::isDigit(d)) {
        const vsizetype end = runEnd(k, [](char16_t c) { return VChar::isDigit(c); });
        vint64 value = 0;
        if (!readDigits(k, end, &value)) {
            // Only the level is milder here: returning false still makes the whole parse give the
            // empty path.
            report(ErrorLevel::Warning,
                   tr("Error extracting integer from '%1' at char %2.")
                       .arg(m_text.mid(k, end - k).toString(), VString::number(k)));
            return false;
        }
        m_components.append(PathEls::Index(value));
        // Just a hint: the index has been added and the parse goes on, so ".5" gives the same
        // component as "[5]".
        report(ErrorLevel::Info,
               tr("Index should use square brackets and not a dot (at char %1).").arg(k));
        m_i = end;
        return true;
    }
    if (d == u'.' || d == u'[') {
        m_components.append(PathEls::Empty());
        // The dot or bracket is left unread, since it begins the next component: in ".a..b" the
        // second dot adds the empty step and the third is then read again to start the field b.
        m_i = k;
        return true;
    }
    if (d == u'@' || d == u'$') {
        // Root and context names take letters and numbers only, unlike fields, so an underscore
        // ends the name and is then rejected as an unexpected character.
        const vsizetype end = runEnd(k + 1, [](char16_t c) { return VChar::isLetterOrNumber(c); });
        const VStringView name = m_text.mid(k + 1, end - (k + 1));
        if (d == u'@')
            m_components.append(PathEls::Current(name));
        else
            m_components.append(PathEls::Root(name));
        m_i = end;
        return true;
    }
    report(ErrorLevel::Error, tr("Unexpected character '%1' after dot (at char %2).")
                                  .arg(VString(VChar(d)), VString::number(k - 1)));
    return false;
}

bool PathParser::closeBrackets()
{
    const vsizetype j = skipSpace(m_i);
    if (j >= size() || at(j) != u']') {
        report(ErrorLevel::Error, tr("square braces misses closing brace at char %1.").arg(j));
        return false;
    }
    m_i = j + 1;
    return true;
}

// Plain characters are copied in runs, and only escapes are handled one at a time. With a\nb
// before the closing quote, "a" is appended, then a line feed, then "b".
bool PathParser::readQuotedKey(VString *decoded)
{
    vsizetype runStart = m_i;
    while (true) {
        if (m_i >= size()) {
            report(ErrorLevel::Error, tr("Unclosed quoted string at char %1.").arg(m_i - 1));
            return false;
        }
        const char16_t c = at(m_i);
        if (c == u'"') {
            decoded->append(m_text.mid(runStart, m_i - runStart));
            ++m_i;
            return true;
        }
        if (c == u'\\') {
            decoded->append(m_text.mid(runStart, m_i - runStart));
            if (m_i + 1 < size()) {
                const char16_t e = at(m_i + 1);
                switch (e) {
                case u'n':
                    decoded->append(VChar(u'\n'));
                    break;
                case u'r':
                    decoded->append(VChar(u'\r'));
                    break;
                case u't':
                    decoded->append(VChar(u'\t'));
                    break;
                default:
                    // Any other escaped character stands for itself, which is how a quote or a
                    // backslash gets into a key.
                    decoded->append(VChar(e));
                    break;
                }
            }
            // A backslash as the last character moves m_i past the end, and the check at the top
            // of the loop then reports the string as unclosed.
            m_i += 2;
            runStart = m_i;
            continue;
        }
        ++m_i;
    }
}

// For "$modules.a[0]" the root is read in AtStart, the dot leads to readAfterDot() for the field
// a, and the bracket leads to InBrackets for index 0, giving three components.
Path PathParser::parse()
{
    if (m_text.isEmpty())
        return Path();
    ParserState state = ParserState::AtStart;
    while (m_i < size() && !m_atEnd) {
        m_i = skipSpace(m_i);
        if (m_i >= size())
            break;
        const vsizetype p = m_i;
        const char16_t c = at(p);
        // Steps past c before the switch, so a branch that needs c again, such as a run of digits
        // or a name, starts from p instead.
        m_i = p + 1;
        switch (state) {
        case ParserState::AtStart:
            if (c == u'$' || c == u'@') {
                const vsizetype end =
                    runEnd(m_i, [](char16_t ch) { return VChar::isLetterOrNumber(ch); });
                const VStringView name = m_text.mid(m_i, end - m_i);
                if (c == u'$')
                    m_components.append(PathEls::Root(name));
                else
                    m_components.append(PathEls::Current(name));
                m_i = end;
                state = ParserState::AfterComponent;
            } else if (VChar::isLetter(c)) {
                report(ErrorLevel::Warning,
                       tr("Field expressions should start with a dot, even when at the start of "
                          "the path %1.")
                           .arg(m_text));
                return Path();
            } else {
                state = ParserState::AfterComponent;
                // Puts the character back so that AfterComponent judges it: this is how a path may
                // begin with a dot or a bracket.
                m_i = p;
            }
            break;
        case ParserState::AfterComponent:
            if (c == u'[') {
                state = ParserState::InBrackets;
            } else if (c == u'.') {
                if (!readAfterDot())
                    return Path();
            } else {
                report(ErrorLevel::Error,
                       tr("Unexpected character '%1' after end of component (char %2).")
                           .arg(VString(VChar(c)), VString::number(p)));
                return Path();
            }
            break;
        case ParserState::InBrackets:
            if (VChar::isDigit(c)) {
                const vsizetype end = runEnd(p, [](char16_t ch) { return VChar::isDigit(ch); });
                vint64 value = 0;
                if (!readDigits(p, end, &value)) {
                    // An index that does not fit is an error of the text, not
                    // a silent index 0.
                    report(ErrorLevel::Error,
                           tr("Error extracting integer from '%1' at char %2.")
                               .arg(m_text.mid(p, end - p).toString(), VString::number(p)));
                    return Path();
                }
                m_components.append(PathEls::Index(value));
                m_i = end;
            } else if (isFieldStart(c)) {
                const vsizetype end = runEnd(p, isNameChar);
                // Unquoted and quoted keys give the same kind of component, and a key owns its
                // text, so it does not depend on the parsed string.
                m_components.append(PathEls::Key(m_text.mid(p, end - p)));
                m_i = end;
            } else if (c == u'"') {
                VString key;
                if (!readQuotedKey(&key))
                    return Path();
                m_components.append(PathEls::Key(key));
            } else if (c == u'*') {
                m_components.append(PathEls::Any());
            } else if (c == u'?') {
                const vsizetype j = skipSpace(m_i);
                if (j >= size() || at(j) != u'(') {
                    report(ErrorLevel::Error,
                           tr("Expected a brace in filter after the question mark (at char %1).")
                               .arg(j));
                    return Path();
                }
                bool closed = false;
                for (vsizetype k = j + 1; k < size(); ++k) {
                    if (at(k) == u')') {
                        closed = true;
                        break;
                    }
                }
                if (!closed)
                    report(ErrorLevel::Error, tr("Expected a closing brace in filter after the "
                                                 "question mark (at char %1).")
                                                  .arg(size()));
                else
                    report(ErrorLevel::Error, tr("Filter from string not yet implemented."));
                return Path();
            } else {
                report(ErrorLevel::Error,
                       tr("Unexpected character '%1' after square bracket at %2.")
                           .arg(VString(VChar(c)), VString::number(p)));
                return Path();
            }
            // Shared by all the bracketed kinds, each of which leaves m_i just past its component;
            // blanks before the closing bracket are allowed, as in "[ 3 ]".
            if (!closeBrackets())
                return Path();
            state = ParserState::AfterComponent;
            break;
        }
    }
    // Reached when the text ends, apart from blanks, right after an opening bracket; "[1" is
    // caught earlier by closeBrackets().
    if (state == ParserState::InBrackets) {
        report(ErrorLevel::Error, tr("unclosed square brace at end."));
        return Path();
    }
    // Only a text of nothing but white space gets here without components; it gives the empty path
    // with no diagnostic.
    if (m_components.isEmpty())
        return Path();
    if (m_components.size() > Path::maxLength) {
        report(ErrorLevel::Error,
               tr("A path of %1 components exceeds the limit of %2 components.")
                   .arg(VString::number(static_cast<long long>(m_components.size())),
                        VString::number(Path::maxLength)));
        return Path();
    }
    // Taken before the components are moved from, because the order in which the arguments below
    // are evaluated is not fixed. The limit has been checked above, before the count is narrowed
    // to 16 bits.
    const auto length = vuint16(m_components.size());
    return Path(0, length,
                PathEls::PathDataRef(PathData::make(std::move(m_components),
                                                    m_kept ? VStringList{*m_kept} : VStringList(),
                                                    nullptr)));
}

} // namespace

// Nothing is kept for the path here: the caller must keep the characters of s alive as long as
// components view them.
Path Path::fromString(VStringView s, const ErrorHandler &errorHandler)
{
    PathParser parser(s, errorHandler);
    return parser.parse();
}

Path Path::fromString(const VString &s, const ErrorHandler &errorHandler)
{
    // Passing &s makes the node hold the string that the field, root and context names point into,
    // so the caller need not keep s for them.
    PathParser parser(VStringView(s), errorHandler, &s);
    return parser.parse();
}

} // namespace Dom
} // namespace VZelJS
