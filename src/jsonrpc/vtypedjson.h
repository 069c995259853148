#pragma once

// The typed JSON layer: the generic walk, the reader and the builder.

#include "jsonrpc/vtypedjsonbuilder.h"
#include "jsonrpc/vtypedjsonglobal.h"
#include "jsonrpc/vtypedjsonreader.h"
#include "jsonrpc/vtypedjsonwalk.h"
