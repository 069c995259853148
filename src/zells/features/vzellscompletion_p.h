#pragma once

// Helpers the completion engine's files share.

#include "lsp/vlspcompletion.h"

#include "vyr/core/vstring.h"

namespace VZelLSCompletionPrivate {

// An item with a label and a kind, nothing else set.
VLspSpecification::CompletionItem completionItem(const VString &label,
                                                 VLspSpecification::CompletionItemKind kind);

} // namespace VZelLSCompletionPrivate
