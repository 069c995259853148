#pragma once

// The records and enumerations of the Language Server Protocol that the
// system carries, in the namespace VLspSpecification, with the typed JSON
// reader and builder that read and write them:
//
//     VLspSpecification::DefinitionParams params;
//     params.textDocument.uri = uri;
//     params.position = {3, 7};
//     const VJsonValue json = VTypedJson::toJsonValue(params);
//
//     VTypedJson::Reader reader(result);
//     std::variant<VLspSpecification::Hover, std::nullptr_t> hover;
//     VTypedJson::doWalk(reader, hover);
//     if (!reader.errorMessages().isEmpty()) ...
//
// The JSON objects written hold their members in ascending key order. Members
// a record does not list are ignored on reading, without a warning.

#include "jsonrpc/vtypedjson.h"

#include "lsp/vlspbasic.h"
#include "lsp/vlspclientcapabilities.h"
#include "lsp/vlspcompletion.h"
#include "lsp/vlspdiagnostics.h"
#include "lsp/vlspediting.h"
#include "lsp/vlspenums.h"
#include "lsp/vlsphierarchy.h"
#include "lsp/vlspnavigation.h"
#include "lsp/vlspsemantictokens.h"
#include "lsp/vlspservercapabilities.h"
#include "lsp/vlspwindow.h"
#include "lsp/vlspworkspace.h"
