/*
 * Builds quick fixes purely from the request, without looking at the document or the code model.
 * Two helpers reduce JSON values of the wrong type to 0 or empty bytes, so the loop needs no error
 * path. Each diagnostic with data has its messages joined into a title and its replacements
 * gathered into one action, and a single response carries all the actions.
 */
#include "zells/server/codeactionhandler.h"

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;
using namespace VLspSpecification;

namespace ZelLsp {

namespace {

// A whole number, or 0 for anything else.
int intOf(const VJsonValue &value)
{
    return value.isDouble() ? value.toInt(0) : 0;
}

VByteArray utf8Of(const VJsonValue &value)
{
    return value.isString() ? value.toString().toUtf8() : VByteArray();
}

} // namespace

void codeActionHandler(const VByteArray &, const CodeActionParams &params,
                       CodeActionResponse &&response)
{
    VList<std::variant<Command, CodeAction>> actions;
    for (const Diagnostic &diagnostic : params.context.diagnostics) {
        if (!diagnostic.data)
            continue;
        // Data that is not an object is read as an empty one, which still yields an action, with
        // an empty title and no changes.
        const VJsonObject data =
            diagnostic.data->isObject() ? diagnostic.data->toObject() : VJsonObject();
        const int version = intOf(data.value(u"version"_s));
        const VJsonValue suggestionsValue = data.value(u"suggestions"_s);
        const VJsonArray suggestions =
            suggestionsValue.isArray() ? suggestionsValue.toArray() : VJsonArray();

        VByteArray title;
        VList<DocumentChange> changes;
        for (const VJsonValue &entry : suggestions) {
            const VJsonObject suggestion = entry.isObject() ? entry.toObject() : VJsonObject();
            // Testing the changes as well as the title keeps one line per suggestion even when the
            // first message is empty: "" and "b" give "\nb".
            if (!title.isEmpty() || !changes.isEmpty())
                title += '\n';
            title += utf8Of(suggestion.value(u"message"_s));
            TextEdit edit;
            edit.range.start.line = intOf(suggestion.value(u"lspBeginLine"_s));
            edit.range.start.character = intOf(suggestion.value(u"lspBeginCharacter"_s));
            edit.range.end.line = intOf(suggestion.value(u"lspEndLine"_s));
            edit.range.end.character = intOf(suggestion.value(u"lspEndCharacter"_s));
            edit.newText = utf8Of(suggestion.value(u"replacement"_s));
            TextDocumentEdit documentEdit;
            documentEdit.textDocument.uri = params.textDocument.uri;
            // The version comes from the diagnostic's data, not from the request, so the edit
            // names the document state recorded with the suggestions.
            documentEdit.textDocument.version = version;
            documentEdit.edits << edit;
            changes << documentEdit;
        }
        CodeAction action;
        action.title = title;
        action.kind = VByteArray("quickfix");
        WorkspaceEdit edit;
        edit.documentChanges = changes;
        action.edit = edit;
        actions << action;
    }
    response.sendSuccessfullResponse(actions);
}

} // namespace ZelLsp
