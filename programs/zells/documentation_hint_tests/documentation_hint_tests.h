#pragma once

// Documentation hints out of reference pages: for a keyword and the kind of
// element it names, the type, property or method text of the page, brief or
// whole. The pages are in data/vdochtmlparser.

#include "brisktestutils/vzeldatatest.h"

class documentation_hint_tests : public VZelDataTest
{
    V_OBJECT(documentation_hint_tests, VZelDataTest)

public:
    documentation_hint_tests();

private:
    void vdochtmlparser_data();
    void vdochtmlparser();
    void skipParsingHtmlTags_data();
    void skipParsingHtmlTags();

    VString m_documentationFolder;

    V_META_BEGIN
    V_SLOT(vdochtmlparser_data)
    V_SLOT(vdochtmlparser)
    V_SLOT(skipParsingHtmlTags_data)
    V_SLOT(skipParsingHtmlTags)
    V_META_END
};
