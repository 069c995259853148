#pragma once

// The translatable texts of a Zel document, found in its syntax tree.
// TRANSLATABLE_TEXTS.md beside this file states the rule with an example.

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

struct ZelTranslatableText
{
    VString text;
    int line = 0;   // 1-based, of the function's name
    int column = 0; // 1-based, in UTF-16 code units
};

struct ZelDocumentTexts
{
    bool ok = false;
    // Without ok: the first syntax error as "line:column: message".
    VString error;
    VList<ZelTranslatableText> texts;
};

// The name of the translation function in documents.
inline constexpr const char *zelTranslateFunction = "vsTr";

ZelDocumentTexts findTranslatableTexts(const VString &code);
