#pragma once

// ZelLsp::codeActionHandler: answers "textDocument/codeAction" from the fix
// suggestions the lint module stored in its diagnostics' "data". Every
// diagnostic that carries data gives one "quickfix" action whose edit
// replaces each suggested range of the request's document with the
// suggested text; diagnostics without data give nothing. Data of any shape
// is read with defaults (0, "", no suggestions), so the handler always
// answers at once with a list, never with null or an error.
//
// The data it reads:
//   {"version": int, "suggestions": [{"message": string, "replacement": string,
//     "lspBeginLine": int, "lspBeginCharacter": int,
//     "lspEndLine": int, "lspEndCharacter": int}, ...]}

#include "lsp/vlanguageservergen.h"
#include "lsp/vlspdiagnostics.h"

#include <variant>

namespace ZelLsp {

using CodeActionResponse = VLspSpecification::LSPPartialResponse<
    std::variant<VList<std::variant<VLspSpecification::Command, VLspSpecification::CodeAction>>,
                 std::nullptr_t>,
    VList<std::variant<VLspSpecification::Command, VLspSpecification::CodeAction>>>;

void codeActionHandler(const VByteArray &method, const VLspSpecification::CodeActionParams &params,
                       CodeActionResponse &&response);

} // namespace ZelLsp
