#pragma once

// Shared by the .cpp files that define the record walks: the typed JSON
// walkers and the explicit instantiation of a record's walk for both of them,
// so that users of the records compile none of the field lists themselves.

#include "jsonrpc/vtypedjsonbuilder.h"
#include "jsonrpc/vtypedjsonreader.h"
#include "jsonrpc/vtypedjsonwalk.h"

#define VLSP_INSTANTIATE_WALK(Record)                                                              \
    template void Record::walk<VTypedJson::Reader>(VTypedJson::Reader &);                          \
    template void Record::walk<VTypedJson::JsonBuilder>(VTypedJson::JsonBuilder &);
