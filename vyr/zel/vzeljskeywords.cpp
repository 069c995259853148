// Keyword recognition of the lexer: identifier text to token kind.

#include "vyr/zel/vzeljskeywords_p.h"
#include "vyr/zel/vzeljslexer.h"

namespace VZelJS {

int Lexer::classify(const char16_t *text, int length, bool zelMode)
{
    return KeywordsPrivate::classifyKeyword(text, length, zelMode);
}

} // namespace VZelJS
