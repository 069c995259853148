#pragma once

// Values the engine publishes for its debug services: the data-stream
// version of the inner packets of the translation service (both
// directions) and the name the translation service is offered under.

#include "vyr/core/vstring.h"

class VZelDebugConnector
{
public:
    static int s_dataStreamVersion;
};

class VZelDebugTranslationService
{
public:
    // "DebugTranslation". A static block: no allocation, no work beyond
    // wrapping it, but still not to be read from other static initialisers.
    static const VString s_key;
};
