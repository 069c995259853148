/*
 * Returns the UTF-8 source text as a VString, whatever the context.
 */
#include "vyr/core/vtranslate.h"

VString vTranslate(const char *context, const char *sourceText, const char *disambiguation)
{
    V_UNUSED(context);
    V_UNUSED(disambiguation);
    return VString::fromUtf8(sourceText);
}
