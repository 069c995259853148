// Documentation text from reference pages: the section cut between markers,
// tag removal, the first-paragraph rule of brief texts, and the three
// strategies (types, properties, methods and signals) with the kind that
// picks each. The pages are small, written here in the documentation tool's
// marker format; every expected text follows from the extraction rules.

#include "zells/features/htmlextractor.h"

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using VZelJS::Dom::DomType;
using Mode = HtmlExtractor::ExtractionMode;

namespace {

// A page with a type, properties in the three forms, a method with
// overloads (an entry that names it stands before its first overload's
// section) and a signal.
const VString page = u"<html><body>\n"
                     "<!-- $$$Rect-brief -->\n"
                     "<p>A rectangle with a border. <a href=\"#details\">More...</a></p>\n"
                     "<!-- @@@Rect -->\n"
                     "<!-- $$$Rect-description -->\n"
                     "<h2 id=\"details\">Detailed Description</h2>\n"
                     "<p>Draws a <b>filled</b> rectangle.</p>\n"
                     "<p>Second paragraph.</p>\n"
                     "<!-- @@@Rect -->\n"
                     "<!-- $$$color -->\n"
                     "<a name=\"color-prop\"></a>\n"
                     "<div class=\"zeldoc\"><p>The fill color.</p>\n"
                     "<p>Defaults to white.</p>\n"
                     "</div>\n"
                     "<!-- @@@color -->\n"
                     "<!-- $$$radius-prop -->\n"
                     "<p>The corner radius.</p>\n"
                     "<p>In pixels.</p>\n"
                     "<!-- @@@radius -->\n"
                     "<table><tr><td class=\"tblZelPropNode\"><p>\n"
                     "<span class=\"name\">border.width</span> : int</p></td></tr></table>\n"
                     "<div class=\"zeldoc\"><p>The border's width.</p></div>\n"
                     "<h3><span class=\"name\">grow</span>()</h3>\n"
                     "<div class=\"zeldoc\"><p>The form without an amount.</p></div>\n"
                     "<!-- $$$grow[overload1]$$$grow -->\n"
                     "<h3><span class=\"name\">grow</span>(int amount)</h3>\n"
                     "<div class=\"zeldoc\"><p><b>Note:</b> since 2.0.</p>\n"
                     "<p>Grows the rectangle.</p>\n"
                     "<!-- @@@grow -->\n"
                     "<h3><span class=\"name\">clicked</span>()</h3>\n"
                     "<div class=\"zeldoc\"><p>Emitted on a click.</p></div>\n"
                     "</body></html>\n"_s;

// An anchored property followed by more of the page: the detailed text runs
// to the page's end.
const VString anchoredToEnd = u"<a name=\"w-prop\"></a>\n"
                              "<div class=\"zeldoc\"><p>One.</p>\n"
                              "<p>Two.</p></div>\n"
                              "<!-- @@@w -->\n"
                              "<p>Tail.</p>"_s;

} // namespace

// Each slot ending in _data declares the columns and rows that its partner fetches by name, so a
// column's name and type must agree in both. stripLongLineOfOpeners builds its input itself and
// has no table.
class TestHtmlExtractor : public VObject
{
    V_OBJECT(TestHtmlExtractor, VObject)

private:
    void contentsByMarks_data();
    void contentsByMarks();
    void stripAllHtml_data();
    void stripAllHtml();
    void stripLongLineOfOpeners();
    void processOutput_data();
    void processOutput();
    void extraction_data();
    void extraction();

    // The list repeats the declarations above one for one, data slots included, so a new test goes
    // into both.
    V_META_BEGIN
    V_SLOT(contentsByMarks_data)
    V_SLOT(contentsByMarks)
    V_SLOT(stripAllHtml_data)
    V_SLOT(stripAllHtml)
    V_SLOT(stripLongLineOfOpeners)
    V_SLOT(processOutput_data)
    V_SLOT(processOutput)
    V_SLOT(extraction_data)
    V_SLOT(extraction)
    V_META_END
};

// The body begins after the first --> that follows the start mark and ends before the end mark's
// comment. If any of these three places can't be found in that order, the expected result is
// empty.
void TestHtmlExtractor::contentsByMarks_data()
{
    VTest::addColumn<VString>("html");
    VTest::addColumn<VString>("startMark");
    VTest::addColumn<VString>("endMark");
    VTest::addColumn<VString>("expected");
    // The two marks differ because a section opened as foo-brief is closed with the plain foo. The
    // x before the opening and the rest after the end mark are both dropped.
    VTest::newRow("between the marks") << u"x<!-- $$$foo-brief -->BODY<!-- @@@foo rest"_s
                                       << u"foo-brief"_s << u"foo"_s << u"BODY"_s;
    VTest::newRow("no start mark")
        << u"<!-- $$$bar -->BODY<!-- @@@foo"_s << u"foo"_s << u"foo"_s << VString();
    VTest::newRow("start mark never closed")
        << u"$$$foo BODY<!-- @@@foo"_s << u"foo"_s << u"foo"_s << VString();
    // The first --> after the start mark belongs to the end mark's own comment, so the body would
    // begin at BODY. No end mark follows from there, and the one already passed doesn't count.
    VTest::newRow("end mark only before the opening's end")
        << u"$$$foo<!-- @@@foo -->BODY"_s << u"foo"_s << u"foo"_s << VString();
    // A later --> is ordinary body text. The leading space stays too: the cut itself doesn't trim.
    VTest::newRow("the first closing after the start")
        << u"$$$a x --> y --> z<!-- @@@a"_s << u"a"_s << u"a"_s << u" y --> z"_s;
    VTest::newRow("the first end mark")
        << u"$$$a-->one<!-- @@@a two<!-- @@@a"_s << u"a"_s << u"a"_s << u"one"_s;
}

void TestHtmlExtractor::contentsByMarks()
{
    VFETCH(VString, html);
    VFETCH(VString, startMark);
    VFETCH(VString, endMark);
    VFETCH(VString, expected);
    VCOMPARE(HtmlExtractor::getContentsByMarks(html, startMark, endMark), expected);
}

// A tag runs from an opening sign to the next closing sign on the same line, whatever lies
// between. Text that doesn't fit this pattern must come back unchanged.
void TestHtmlExtractor::stripAllHtml_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("expected");
    VTest::newRow("paragraph") << u"<p>text</p>"_s << u"text"_s;
    VTest::newRow("inline tags") << u"a <b>bold</b> c"_s << u"a bold c"_s;
    VTest::newRow("attributes") << u"<a href=\"x.html#y\">link</a>"_s << u"link"_s;
    VTest::newRow("empty tag") << u"a<>b"_s << u"ab"_s;
    VTest::newRow("no closing sign") << u"a < b"_s << u"a < b"_s;
    // Removing "< 2 >" leaves the space on each side of it, hence two spaces in the result.
    VTest::newRow("comparison reads as a tag") << u"1 < 2 > 0"_s << u"1  0"_s;
    // The tag starts at the first opener and ends at the first closing sign, so "<<b>" goes as one
    // piece. The second closing sign has no opener left and stays.
    VTest::newRow("shortest tag") << u"<<b>>"_s << u">"_s;
    VTest::newRow("tag broken over two lines") << u"x<a\nhref=\"y\">z"_s << u"x<a\nhref=\"y\">z"_s;
    // The three openers find no closing sign before the line feed and stay, and the scan must
    // still go on to remove the tag on the next line.
    VTest::newRow("unclosed, then a tag on the next line") << u"<<<\n<a>b"_s << u"<<<\nb"_s;
    // A carriage return doesn't end the line here; the line feed in the rows above does.
    VTest::newRow("carriage return inside a tag") << u"a<b\r>c"_s << u"ac"_s;
    VTest::newRow("nothing to strip") << u"plain text"_s << u"plain text"_s;
}

void TestHtmlExtractor::stripAllHtml()
{
    VFETCH(VString, text);
    VFETCH(VString, expected);
    // The text is edited in place, so the fetched variable is both the input and the result.
    HtmlExtractor::stripAllHtml(&text);
    VCOMPARE(text, expected);
}

// Ten million openers on one line: none starts a tag; one closing sign at
// the end makes the whole line one tag. Both in one pass over the text.
void TestHtmlExtractor::stripLongLineOfOpeners()
{
    // A search for the closing sign restarted from each opener would read about five million
    // characters on average, some 5 * 10^13 steps in all, so the size makes anything but a linear
    // scan show up as a test that doesn't finish.
    const vsizetype size = 10 * 1000 * 1000;
    VString openers(size, u'<');
    HtmlExtractor::stripAllHtml(&openers);
    VCOMPARE(openers.size(), size);
    VVERIFY(openers == VString(size, u'<'));

    VString closed = VString(size, u'<') + u">after"_s;
    HtmlExtractor::stripAllHtml(&closed);
    VCOMPARE(closed, u"after"_s);

    ExtractDocumentation extractor(DomType::ZelObject);
    // The same load through the whole extraction. The section cut out holds openers alone, as its
    // marks lie outside it, so no character may be lost. It also shows that a type's brief needs
    // no paragraph tag. This local page hides the one at file level.
    const VString page = u"$$$big-brief-->"_s + VString(size, u'<') + u"<!-- @@@big"_s;
    VCOMPARE(extractor.execute(page, u"big"_s, Mode::Brief).size(), size);
}

// The result keeps the opening <p> and stops before </p>; removing tags is a separate step. A
// first paragraph that starts with bold, italics or code, or consists of [Conditional] alone, is
// passed over.
void TestHtmlExtractor::processOutput_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("expected");
    VTest::newRow("first paragraph") << u"<p>first</p><p>second</p>"_s << u"<p>first"_s;
    // The skipped paragraph is cut off through its </p>, and the result begins right there, so the
    // space before the second paragraph is kept.
    VTest::newRow("leading note in bold")
        << u"<p><b>Note</b></p> <p>second</p>"_s << u" <p>second"_s;
    VTest::newRow("leading italics") << u"<p><i>x</i></p><p>y</p>"_s << u"<p>y"_s;
    VTest::newRow("leading code") << u"<p><tt>x</tt></p>\n<p>y</p>"_s << u"\n<p>y"_s;
    VTest::newRow("conditional paragraph") << u"<p>[Conditional]</p><p>y</p>"_s << u"<p>y"_s;
    VTest::newRow("conditional with more text")
        << u"<p>[Conditional] more</p><p>y</p>"_s << u"<p>[Conditional] more"_s;
    // Bold text counts as a note when it directly follows <p>; here "a " comes first, so the
    // paragraph is kept.
    VTest::newRow("bold later in the paragraph")
        << u"<p>a <b>b</b></p><p>y</p>"_s << u"<p>a <b>b</b>"_s;
    VTest::newRow("no paragraph") << u"text only"_s << VString();
    // The limit is on the zero-based position of <p>: 399 is accepted and the filler before it
    // dropped, while 400 in the next row gives an empty result.
    VTest::newRow("paragraph at 399") << VString(399, u'x') + u"<p>a</p>"_s << u"<p>a"_s;
    VTest::newRow("paragraph at 400") << VString(400, u'x') + u"<p>a</p>"_s << VString();
    VTest::newRow("never closed") << u"<p>open"_s << VString();
    VTest::newRow("note never closed") << u"<p><b>Note"_s << VString();
    // After the note is cut off there is no second paragraph to take, and the note itself isn't
    // used as a fallback.
    VTest::newRow("note and nothing after") << u"<p><b>Note</b></p>"_s << VString();
}

void TestHtmlExtractor::processOutput()
{
    VFETCH(VString, text);
    VFETCH(VString, expected);
    HtmlExtractor::processOutput(&text);
    VCOMPARE(text, expected);
}

void TestHtmlExtractor::extraction_data()
{
    VTest::addColumn<VString>("html");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<VString>("keyword");
    VTest::addColumn<Mode>("mode");
    VTest::addColumn<VString>("expected");

    // Taking out the link text "More..." leaves a space after the full stop, which is trimmed
    // along with the line breaks around the paragraph.
    VTest::newRow("type, brief without its link text")
        << page << DomType::ZelObject << u"Rect"_s << Mode::Brief
        << u"A rectangle with a border."_s;
    // Detailed text keeps both paragraphs and the line break between them; the inline bold tags
    // go, their word stays.
    VTest::newRow("type, detailed without its heading")
        << page << DomType::ZelObject << u"Rect"_s << Mode::Detailed
        << u"Draws a filled rectangle.\nSecond paragraph."_s;
    VTest::newRow("type without markers")
        << page << DomType::ZelObject << u"Circle"_s << Mode::Brief << VString();

    VTest::newRow("property by anchor, brief")
        << page << DomType::PropertyDefinition << u"color"_s << Mode::Brief << u"The fill color."_s;
    VTest::newRow("binding uses the property strategy")
        << page << DomType::Binding << u"color"_s << Mode::Brief << u"The fill color."_s;
    // The closing comment for w doesn't end the text. It is stripped like a tag, and the line
    // breaks on either side of it leave the empty line before "Tail."
    VTest::newRow("property by anchor, detailed runs to the page's end")
        << anchoredToEnd << DomType::PropertyDefinition << u"w"_s << Mode::Detailed
        << u"One.\nTwo.\n\nTail."_s;
    // The page has no anchor for radius, so the text comes from the section opened as radius-prop
    // and closed as radius.
    VTest::newRow("property by section, brief")
        << page << DomType::PropertyDefinition << u"radius"_s << Mode::Brief
        << u"The corner radius."_s;
    // Unlike the anchored form, this one stops at the end mark, so the table that follows isn't
    // included.
    VTest::newRow("property by section, detailed")
        << page << DomType::PropertyDefinition << u"radius"_s << Mode::Detailed
        << u"The corner radius.\nIn pixels."_s;
    // The page has neither an anchor nor a section for this name. The name in the table row leads
    // to the div after the table, and the row's own " : int" must not appear in the result.
    VTest::newRow("grouped property by table row")
        << page << DomType::PropertyDefinition << u"border.width"_s << Mode::Brief
        << u"The border's width."_s;
    VTest::newRow("property without markers")
        << page << DomType::PropertyDefinition << u"opacity"_s << Mode::Brief << VString();

    // Going by the name in the heading would give "The form without an amount." instead. Within
    // the overload's section the first paragraph opens with bold, so the second is the brief.
    VTest::newRow("method by its first overload, note skipped")
        << page << DomType::MethodInfo << u"grow"_s << Mode::Brief << u"Grows the rectangle."_s;
    // The note stays here because the first-paragraph rule applies to briefs. The heading with the
    // signature is left out.
    VTest::newRow("method, detailed") << page << DomType::MethodInfo << u"grow"_s << Mode::Detailed
                                      << u"Note: since 2.0.\nGrows the rectangle."_s;
    // There is no section for clicked, so its name in the heading is what locates the text.
    VTest::newRow("signal by its name, to the page's end")
        << page << DomType::MethodInfo << u"clicked"_s << Mode::Brief << u"Emitted on a click."_s;
    VTest::newRow("method without markers")
        << page << DomType::MethodInfo << u"shrink"_s << Mode::Brief << VString();

    // Rect is documented on this page, so the empty result comes from the kind and not from a
    // failed search.
    VTest::newRow("kind without a strategy")
        << page << DomType::Id << u"Rect"_s << Mode::Brief << VString();
    VTest::newRow("empty page") << VString() << DomType::ZelObject << u"Rect"_s << Mode::Brief
                                << VString();
    // The line feed keeps "<b tag" from pairing with the closing sign of </p>, so it survives as
    // text while </p> is removed and the trailing line break trimmed.
    VTest::newRow("unclosed tag stays")
        << u"<!-- $$$t-brief -->\n<p>Open <b tag\n</p><!-- @@@t"_s << DomType::ZelObject << u"t"_s
        << Mode::Brief << u"Open <b tag"_s;
}

void TestHtmlExtractor::extraction()
{
    VFETCH(VString, html);
    VFETCH(DomType, kind);
    VFETCH(VString, keyword);
    VFETCH(Mode, mode);
    VFETCH(VString, expected);
    // The kind is fixed at construction and selects the strategy; page, keyword and mode are
    // passed with the call. Each row gets a fresh extractor, so no state carries over between
    // rows.
    ExtractDocumentation extractor(kind);
    VCOMPARE(extractor.execute(html, keyword, mode), expected);
}

VTEST_MAIN(TestHtmlExtractor)
