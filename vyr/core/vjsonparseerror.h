#pragma once

// VJsonParseError: why VJsonDocument::fromJson failed, and where: the byte
// offset of the first offending character in the input (0 when the position
// is not known).

#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"

struct VJsonParseError
{
    enum ParseError {
        NoError = 0,
        EmptyDocument,
        IllegalValue,
        IllegalNumber,
        UnterminatedString,
        IllegalEscapeSequence,
        IllegalUTF8String,
        UnescapedControlCharacter,
        UnterminatedArray,
        UnterminatedObject,
        MissingMemberName,
        MissingNameSeparator,
        MissingValueSeparator,
        GarbageAtEnd,
        DeepNesting,
        DocumentTooLarge
    };

    // A short English description of `error`.
    VString errorString() const;

    ParseError error = NoError;
    int offset = 0;
};
