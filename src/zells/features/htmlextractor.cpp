/*
 * Turns a generated HTML page and a keyword into plain text by searching for literal marker
 * strings, without parsing the HTML. ExtractDocumentation picks one strategy from the element kind
 * when it is built, and execute() forwards to it. A strategy locates the description, may narrow
 * it in brief mode, then strips the tags and trims the rest. Narrowing has to come before
 * stripping, because processOutput() finds its paragraph by the tags. A description that cannot be
 * located comes out as an empty string.
 */
#include "zells/features/htmlextractor.h"

using namespace Vyr::Literals;

namespace {

// The paragraph tag is part of the match, so text cut from here still holds an opening paragraph
// for processOutput(), at index 20.
const VString descriptionStart = u"<div class=\"zeldoc\"><p>"_s;
// With a name appended this closes one section; alone, as the method strategy uses it, it matches
// the closing marker of any section.
const VString sectionEnd = u"<!-- @@@"_s;
const VString commentEnd = u"-->"_s;
const VString paragraphOpen = u"<p>"_s;
const VString paragraphClose = u"</p>"_s;

} // namespace

HtmlExtractor::~HtmlExtractor() = default;

VString HtmlExtractor::getContentsByMarks(const VString &html, VString startMark, VString endMark)
{
    startMark.prepend(u"$$$"_s);
    endMark.prepend(sectionEnd);
    const vsizetype start = html.indexOf(startMark);
    if (start < 0)
        return VString();
    const vsizetype afterOpening = html.indexOf(commentEnd, start);
    if (afterOpening < 0)
        return VString();
    // Searching from the opening marker's end ignores closing markers earlier in the page and
    // keeps the length passed to mid() from going negative.
    const vsizetype end = html.indexOf(endMark, afterOpening);
    if (end < 0)
        return VString();
    const vsizetype contentStart = afterOpening + commentEnd.size();
    return html.mid(contentStart, end - contentStart);
}

// Copies the stretches between tags to a second buffer. For "1<2>3" the tag spans indexes 1 to 3,
// copiedUpTo becomes 4 and the result is "13".
void HtmlExtractor::stripAllHtml(VString *text)
{
    if (!text || text->isEmpty())
        return;
    const VString &in = *text;
    const vsizetype size = in.size();
    VString out;
    out.reserve(size);
    vsizetype copiedUpTo = 0;
    vsizetype i = 0;
    while (i < size) {
        if (in[i] != u'<') {
            ++i;
            continue;
        }
        // The shortest tag from here: the next '>' before the line ends.
        vsizetype j = i + 1;
        while (j < size && in[j] != u'>' && in[j] != u'\n')
            ++j;
        if (j < size && in[j] == u'>') {
            out.append(VStringView(in).mid(copiedUpTo, i - copiedUpTo));
            copiedUpTo = j + 1;
            i = j + 1;
        } else {
            // No '>' before the line ends: no '<' of this stretch starts a
            // tag either, so the scan goes on after it.
            i = j;
        }
    }
    // A removed tag leaves this at 2 or more, so zero means that no tag was found and the text can
    // stay untouched.
    if (copiedUpTo == 0)
        return;
    out.append(VStringView(in).mid(copiedUpTo));
    *text = out;
}

void HtmlExtractor::processOutput(VString *text)
{
    if (!text)
        return;
    vsizetype p = text->indexOf(paragraphOpen);
    if (p < 0 || p >= 400) {
        text->clear();
        return;
    }
    const VStringView fromParagraph = VStringView(*text).mid(p);
    // A leading note is skipped up to its closing tag, so that the paragraph after it supplies the
    // text.
    if (fromParagraph.startsWith(u"<p><i>") || fromParagraph.startsWith(u"<p><tt>") ||
        fromParagraph.startsWith(u"<p><b>") || fromParagraph.startsWith(u"<p>[Conditional]</p>")) {
        const vsizetype close = text->indexOf(paragraphClose, p);
        if (close < 0) {
            text->clear();
            return;
        }
        p = close + paragraphClose.size();
    }
    // Without a note, the 3 steps over the opening paragraph tag at p. That tag stays in the
    // result, and the callers strip it afterwards.
    const vsizetype end = text->indexOf(paragraphClose, p + 3);
    if (end < 0) {
        text->clear();
        return;
    }
    *text = text->mid(p, end - p);
}

VString ExtractZelType::extract(const VString &code, const VString &keyword, ExtractionMode mode)
{
    VString text;
    if (mode == ExtractionMode::Brief) {
        text = getContentsByMarks(code, keyword + u"-brief"_s, keyword);
        // Only the last occurrence goes, so the same word earlier in the brief text survives. Tags
        // around it are left for stripAllHtml().
        const vsizetype more = text.lastIndexOf(u"More..."_s);
        if (more >= 0)
            text.remove(more, 7);
    } else {
        text = getContentsByMarks(code, keyword + u"-description"_s, keyword);
        const vsizetype heading = text.indexOf(u"Detailed Description"_s);
        if (heading >= 0)
            text.remove(heading, 20);
    }
    stripAllHtml(&text);
    return text.trimmed();
}

VString ExtractZelProperty::extract(const VString &code, const VString &keyword,
                                    ExtractionMode mode)
{
    VString text;
    vsizetype p = -1;
    const VString anchor = u"<a name=\""_s + keyword + u"-prop\">"_s;
    const VString tableAnchor =
        u"<td class=\"tblZelPropNode\"><p>\n<span class=\"name\">"_s + keyword + u"</span>"_s;
    // The anchor wins over the table row; the marked section is tried only when both are absent.
    vsizetype found = code.indexOf(anchor);
    vsizetype foundLength = anchor.size();
    if (found < 0) {
        found = code.indexOf(tableAnchor);
        foundLength = tableAnchor.size();
    }
    if (found >= 0) {
        text = code.mid(found + foundLength);
        p = text.indexOf(descriptionStart);
    } else {
        text = getContentsByMarks(code, keyword + u"-prop"_s, keyword);
        p = text.indexOf(paragraphOpen);
    }
    if (p < 0)
        return VString();
    text = text.mid(p);
    if (mode == ExtractionMode::Brief && !text.isEmpty())
        processOutput(&text);
    stripAllHtml(&text);
    return text.trimmed();
}

VString ExtractZelMethodOrSignal::extract(const VString &code, const VString &keyword,
                                          ExtractionMode mode)
{
    vsizetype searchStart = -1;
    const VString overload = u"$$$"_s + keyword + u"[overload1]$$$"_s + keyword;
    const vsizetype overloadAt = code.indexOf(overload);
    if (overloadAt >= 0) {
        // If this comment never closes, the result is empty: the name span is tried only when the
        // overload marker is absent.
        searchStart = code.indexOf(commentEnd, overloadAt + overload.size());
    } else {
        const VString nameSpan = u"<span class=\"name\">"_s + keyword + u"</span>"_s;
        const vsizetype spanAt = code.indexOf(nameSpan);
        if (spanAt >= 0)
            searchStart = spanAt + nameSpan.size();
    }
    if (searchStart < 0)
        return VString();
    const vsizetype c = code.indexOf(descriptionStart, searchStart);
    if (c < 0)
        return VString();
    const vsizetype d = code.indexOf(sectionEnd, c);
    VString text = d < 0 ? code.mid(c) : code.mid(c, d - c);
    if (mode == ExtractionMode::Brief && !text.isEmpty())
        processOutput(&text);
    stripAllHtml(&text);
    return text.trimmed();
}

ExtractDocumentation::ExtractDocumentation(VZelJS::Dom::DomType kind)
{
    using VZelJS::Dom::DomType;
    switch (kind) {
    case DomType::ZelObject:
        m_extractor = std::make_unique<ExtractZelType>();
        break;
    case DomType::PropertyDefinition:
    case DomType::Binding:
        m_extractor = std::make_unique<ExtractZelProperty>();
        break;
    case DomType::MethodInfo:
        m_extractor = std::make_unique<ExtractZelMethodOrSignal>();
        break;
    // The extractor stays null here, which execute() turns into an empty string.
    default:
        break;
    }
}

ExtractDocumentation::~ExtractDocumentation() = default;

VString ExtractDocumentation::execute(const VString &code, const VString &keyword,
                                      HtmlExtractor::ExtractionMode mode)
{
    return m_extractor ? m_extractor->extract(code, keyword, mode) : VString();
}
