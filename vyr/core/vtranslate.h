#pragma once

// Translation of user-visible texts. No catalogue is ever installed, so a text
// comes back as it was written: the UTF-8 source text as a VString, byte for
// byte. Placeholders ("%1") are filled by the caller afterwards.

#include "vyr/core/vstring.h"

// The text of `sourceText` (UTF-8) in the translation context `context`
// ("ErrorMessage", "DomItem", ...). `disambiguation` tells apart equal source
// texts of one context.
VString vTranslate(const char *context, const char *sourceText,
                   const char *disambiguation = nullptr);

// Marks a text for translation where it is defined (tables of static texts);
// it stays the plain literal and goes through vTranslate() where it is used.
#define V_TRANSLATE_NOOP(context, sourceText) sourceText
