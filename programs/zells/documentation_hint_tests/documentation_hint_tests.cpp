/*
 * Checks ExtractDocumentation, which pulls the plain text for one keyword out of an HTML reference
 * page. The tests come in pairs: a data function fills a table of rows, and the test function
 * fetches one row by the column names, so names and types in addColumn and VFETCH have to agree.
 * The first pair reads whole pages from the data directory, the second takes its HTML from a
 * string in the row.
 */
#include "documentation_hint_tests.h"

#include "zells/features/htmlextractor.h"

#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vfile.h"
#include "vyr/test/vtest.h"

using namespace Vyr::Literals;
using VZelJS::Dom::DomType;
using Mode = HtmlExtractor::ExtractionMode;

documentation_hint_tests::documentation_hint_tests()
    : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data"),
      m_documentationFolder(u"data"_s + u"/documentationHints"_s)
{}

void documentation_hint_tests::vdochtmlparser_data()
{
    // The rows below stream their values in the order of these columns and with exactly these
    // types.
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<VString>("keyword");
    VTest::addColumn<DomType>("domType");
    VTest::addColumn<Mode>("extractionMode");
    VTest::addColumn<VString>("expectedDocumentation");

    const VString objectPage = testFile("vdochtmlparser/zel-vyrzel-vyrobject.html");
    // The same type documented in an older page layout; the row that uses it expects the same text
    // for objectName as the newer page gives.
    const VString previousObjectPage = testFile("vdochtmlparser/zel-vyrzel-vyrobject-vyr-5.html");
    const VString itemPage = testFile("vdochtmlparser/zel-vyrbrisk-item.html");
    const VString mouseAreaPage = testFile("vdochtmlparser/zel-vyrbrisk-mousearea.html");

    // Adjacent literals are joined before the suffix applies, so the u prefix and _s count for the
    // whole text. Line breaks, blank lines and the four-space indentation of the code sample are
    // part of the expected result.
    const VString objectDescription =
        u"The VyrObject type is a non-visual element which contains only the objectName "
        "property.\n"
        "It can be useful to create a VyrObject if you need an extremely lightweight type to "
        "enclose a set of custom properties:\n"
        "\n"
        "    import Vyr.Brisk\n"
        "\n"
        "    Item {\n"
        "        VyrObject {\n"
        "            id: attributes\n"
        "            property string name\n"
        "            property int size\n"
        "            property variant attributes\n"
        "        }\n"
        "        Text { text: attributes.name }\n"
        "    }\n"
        "\n"
        "It can also be useful for native integration, as it is just a plain VObject. See the "
        "VObject documentation for further details."_s;
    const VString objectName =
        u"This property holds the VObject::objectName for this specific object instance."_s;
    const VString pressAndHold =
        u"This signal is emitted when there is a long press (currently 800ms). The mouse "
        "parameter provides information about the press, including the x and y position of "
        "the press, and which button is pressed."_s;

    VTest::newRow("zel-object-type-extended-plaintext")
        << objectPage << u"VyrObject"_s << DomType::ZelObject << Mode::Detailed
        << objectDescription;
    // Same page, keyword and element type as the row above; the mode alone makes the difference
    // between one sentence and the whole description.
    VTest::newRow("zel-object-type-simplified-plaintext")
        << objectPage << u"VyrObject"_s << DomType::ZelObject << Mode::Brief
        << u"A basic ZEL type."_s;
    VTest::newRow("zel-property-simplified-plaintext")
        << objectPage << u"objectName"_s << DomType::PropertyDefinition << Mode::Brief
        << objectName;
    VTest::newRow("zel-property-simplified-plaintext-from-Vyr5")
        << previousObjectPage << u"objectName"_s << DomType::PropertyDefinition << Mode::Brief
        << objectName;
    VTest::newRow("zel-property-simplified-plaintext")
        << itemPage << u"width"_s << DomType::PropertyDefinition << Mode::Brief
        << u"Defines the item's position and size. The default value is 0."_s;
    // A grouped property is looked up by its full dotted name.
    VTest::newRow("zel-group-property-simplified-plaintext")
        << itemPage << u"anchors.fill"_s << DomType::PropertyDefinition << Mode::Brief
        << u"Anchors provide a way to position an item by specifying its relationship with "
           "other items."_s;
    VTest::newRow("zel-functions")
        << itemPage << u"mapFromGlobal"_s << DomType::MethodInfo << Mode::Brief
        << u"Maps the point (x, y), which is in the global coordinate system, to the item's "
           "coordinate system, and returns a point matching the mapped coordinate."_s;
    // The expected text covers both the point and the rect form of the function in one
    // description.
    VTest::newRow("zel-functions-list")
        << itemPage << u"mapFromItem"_s << DomType::MethodInfo << Mode::Brief
        << u"Maps the point (x, y) or rect (x, y, width, height), which is in item's "
           "coordinate system, to this item's coordinate system, and returns a point or rect "
           "matching the mapped coordinate."_s;
    VTest::newRow("zel-signal") << mouseAreaPage << u"pressAndHold"_s << DomType::MethodInfo
                                << Mode::Brief << pressAndHold;
    VTest::newRow("multiple-entries")
        << mouseAreaPage << u"pressAndHold"_s << DomType::MethodInfo << Mode::Brief << pressAndHold;
}

void documentation_hint_tests::vdochtmlparser()
{
    VFETCH(VString, filePath);
    VFETCH(VString, keyword);
    VFETCH(DomType, domType);
    VFETCH(Mode, extractionMode);
    VFETCH(VString, expectedDocumentation);

    // Stays empty when the page cannot be opened; the extractor then runs on the empty text.
    VString html;
    VFile file(filePath);
    // Text mode turns Windows line ends into plain newlines, so the expected strings can use the
    // latter on any platform.
    if (file.open(VIODevice::ReadOnly | VIODevice::Text))
        html = VString::fromUtf8(file.readAll());

    // The element type is fixed at construction and the keyword is given per call, since a keyword
    // alone does not say whether a type, a property or a method is meant.
    ExtractDocumentation extractor(domType);
    const VString actual = extractor.execute(html, keyword, extractionMode);
    VCOMPARE(actual, expectedDocumentation);
}

void documentation_hint_tests::skipParsingHtmlTags_data()
{
    VTest::addColumn<VString>("rawHtml");
    VTest::addColumn<VString>("expectedText");
    VTest::addColumn<VString>("keyword");
    VTest::addColumn<DomType>("domType");

    // The anchor carries the keyword with "-prop" added. The paragraph right after it is a note,
    // and the expected text is the paragraph that follows, so the note has to be passed over. The
    // literal quote characters at both ends of the input must not reach the result.
    VTest::newRow("htmlWithTag")
        << u"\"<a name=\"pressedButtons-prop\"></a>\n"
           "            <div class=\"zeldoc\"><p><b>Note: </b>\n"
           "            Due to historical reasons, this property is not equivalent to "
           "Item.enabled\n"
           "            It only affects mouse events, and its effect does not propagate to child "
           "items.</p>\n"
           "            <p>This property holds the mouse buttons currently pressed.</p>\""_s
        << u"This property holds the mouse buttons currently pressed."_s << u"pressedButtons"_s
        << DomType::PropertyDefinition;
}

void documentation_hint_tests::skipParsingHtmlTags()
{
    VFETCH(VString, rawHtml);
    VFETCH(VString, expectedText);
    VFETCH(VString, keyword);
    VFETCH(DomType, domType);

    ExtractDocumentation extractor(domType);
    // The mode is written here because this table has no column for it.
    const VString actual = extractor.execute(rawHtml, keyword, Mode::Brief);
    VCOMPARE(actual, expectedText);
}
