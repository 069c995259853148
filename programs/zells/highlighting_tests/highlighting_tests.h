#pragma once

// Semantic highlighting in-process: the encoding of tokens into the
// protocol's five integers, the splitting of tokens over several lines, the
// overlap of a location with a range, result ids and token-array deltas, and
// the highlighting visitor over the documents of data/highlights.

#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vstring.h"

class highlighting_tests : public VZelDataTest
{
    V_OBJECT(highlighting_tests, VZelDataTest)

public:
    highlighting_tests();

private:
    void encodeSemanticTokens_data();
    void encodeSemanticTokens();
    void sourceLocationsFromMultiLineToken_data();
    void sourceLocationsFromMultiLineToken();
    void highlights_data();
    void highlights();
    void rangeOverlapsWithSourceLocation_data();
    void rangeOverlapsWithSourceLocation();
    void updateResultID_data();
    void updateResultID();
    void computeDiff_data();
    void computeDiff();
    void enumCrash();

    VString m_highlightsFolder;

    V_META_BEGIN
    V_SLOT(encodeSemanticTokens_data)
    V_SLOT(encodeSemanticTokens)
    V_SLOT(sourceLocationsFromMultiLineToken_data)
    V_SLOT(sourceLocationsFromMultiLineToken)
    V_SLOT(highlights_data)
    V_SLOT(highlights)
    V_SLOT(rangeOverlapsWithSourceLocation_data)
    V_SLOT(rangeOverlapsWithSourceLocation)
    V_SLOT(updateResultID_data)
    V_SLOT(updateResultID)
    V_SLOT(computeDiff_data)
    V_SLOT(computeDiff)
    V_SLOT(enumCrash)
    V_META_END
};
