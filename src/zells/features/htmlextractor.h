#pragma once

// Documentation text out of the framework's generated HTML reference pages.
// The documentation tool brackets every documented entity with markers
// ("$$$name ... -->" opens a section, "<!-- @@@name" closes it) and writes
// anchors for properties and methods; one strategy per kind of entity finds
// the keyword's section, cuts out its description, drops the markup and
// trims the text. Brief mode keeps the first paragraph (a type's brief
// text), detailed mode the whole description.
//
//   ExtractDocumentation extractor(DomType::PropertyDefinition);
//   VString hint = extractor.execute(html, u"width"_s, HtmlExtractor::ExtractionMode::Brief);

#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vstring.h"

#include <memory>

class HtmlExtractor
{
public:
    enum class ExtractionMode { Brief = 0, Detailed = 1 };

    virtual VString extract(const VString &code, const VString &keyword, ExtractionMode mode) = 0;
    virtual ~HtmlExtractor();

    // The text between the end of "$$$" + startMark's opening comment (its
    // next "-->") and "<!-- @@@" + endMark; empty when a marker is missing.
    static VString getContentsByMarks(const VString &html, VString startMark, VString endMark);
    // Removes every tag ('<', the shortest run of characters without a line
    // feed, '>'); a tag broken over two lines stays. Linear in the text.
    static void stripAllHtml(VString *text);
    // Keeps the first paragraph's content (after a leading note in italics,
    // code or bold, or a "[Conditional]" paragraph); empty when the first
    // "<p>" is missing or starts at index 400 or later, or is never closed.
    static void processOutput(VString *text);
};

// A type's brief or detailed description.
class ExtractZelType : public HtmlExtractor
{
public:
    VString extract(const VString &code, const VString &keyword, ExtractionMode mode) override;
};

// A property's description, found by its anchor, its row of a property
// table or its section.
class ExtractZelProperty : public HtmlExtractor
{
public:
    VString extract(const VString &code, const VString &keyword, ExtractionMode mode) override;
};

// A method's or signal's description: the first overload's section, else the
// first entry that names it.
class ExtractZelMethodOrSignal : public HtmlExtractor
{
public:
    VString extract(const VString &code, const VString &keyword, ExtractionMode mode) override;
};

// The strategy for the kind of the element under the cursor: objects give
// the type strategy, property definitions and bindings the property
// strategy, methods the method strategy; other kinds have none and extract
// nothing.
class ExtractDocumentation
{
public:
    explicit ExtractDocumentation(VZelJS::Dom::DomType kind);
    ~ExtractDocumentation();
    ExtractDocumentation(const ExtractDocumentation &) = delete;
    ExtractDocumentation &operator=(const ExtractDocumentation &) = delete;

    VString execute(const VString &code, const VString &keyword,
                    HtmlExtractor::ExtractionMode mode);

private:
    std::unique_ptr<HtmlExtractor> m_extractor;
};
