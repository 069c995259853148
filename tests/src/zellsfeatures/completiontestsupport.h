#pragma once

// Completion over a document of a test workspace, as the completion module
// runs it: the context from the text and the cursor, the item at the start of
// the typed name, then the engine.

#include "zells/features/vzellscompletion.h"

#include "../zellsanalysis/zellsanalysisfixture.h"

namespace CompletionTest {

// The answer of `engine` at the 0-based line and character of `file`.
inline VList<VLspSpecification::CompletionItem> completeAt(const VZelLSCompletion &engine,
                                                           const ZellsTest::Workspace &ws,
                                                           const VString &file, int line,
                                                           int character)
{
    const VString code = ws.code(file);
    const vsizetype offset = VZelLSUtils::textOffsetFrom(code, line, character);
    const CompletionContextStrings context(code, offset);
    const VList<VZelLSUtils::ItemLocation> items = VZelLSUtils::itemsFromTextLocation(
        ws.document(file), line, character - int(context.typedText().size()));
    if (items.isEmpty())
        return {};
    return engine.completions(items.first().domItem, context);
}

} // namespace CompletionTest
