/*
 * Gives the basic protocol records their JSON form: each walk names the members once, and the
 * walker passed in decides whether they are read or written. Records nest through field, so
 * walking a Location also walks its Range and the two Positions in it. Two overloads of
 * typedJsonVariantChoice steer the reader where trying the alternatives in declared order would
 * pick the wrong record. The instantiations at the end compile the walks for the library's
 * walkers.
 */
#include "lsp/vlspbasic.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

// The quoted key is the protocol's name and the second argument is the member. Renaming the member
// is harmless to peers, but changing the key changes the messages.
template<class W> void Position::walk(W &w)
{
    field(w, "line", line);
    field(w, "character", character);
}

template<class W> void Range::walk(W &w)
{
    field(w, "start", start);
    field(w, "end", end);
}

template<class W> void Location::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "range", range);
}

template<class W> void LocationLink::walk(W &w)
{
    // An optional member: it is left out when empty, so a link without an origin range has no such
    // key.
    field(w, "originSelectionRange", originSelectionRange);
    field(w, "targetUri", targetUri);
    field(w, "targetRange", targetRange);
    field(w, "targetSelectionRange", targetSelectionRange);
}

template<class W> void TextDocumentIdentifier::walk(W &w)
{
    field(w, "uri", uri);
}

template<class W> void VersionedTextDocumentIdentifier::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "version", version);
}

template<class W> void OptionalVersionedTextDocumentIdentifier::walk(W &w)
{
    field(w, "uri", uri);
    // A variant rather than an optional, so a missing version number is written as null and the
    // key stays present.
    field(w, "version", version);
}

template<class W> void TextDocumentItem::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "languageId", languageId);
    field(w, "version", version);
    field(w, "text", text);
}

template<class W> void TextDocumentPositionParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
    field(w, "position", position);
}

template<class W> void TextEdit::walk(W &w)
{
    field(w, "range", range);
    field(w, "newText", newText);
}

// The first two keys are the same as TextEdit's, so an annotated edit also has everything a plain
// edit needs. That is why the reader needs the choice function below.
template<class W> void AnnotatedTextEdit::walk(W &w)
{
    field(w, "range", range);
    field(w, "newText", newText);
    field(w, "annotationId", annotationId);
}

template<class W> void InsertReplaceEdit::walk(W &w)
{
    field(w, "newText", newText);
    field(w, "insert", insert);
    field(w, "replace", replace);
}

template<class W> void TextDocumentEdit::walk(W &w)
{
    // Walks a nested record, then a list whose elements are each a plain or an annotated edit.
    field(w, "textDocument", textDocument);
    field(w, "edits", edits);
}

template<class W> void CreateFileOptions::walk(W &w)
{
    field(w, "overwrite", overwrite);
    field(w, "ignoreIfExists", ignoreIfExists);
}

template<class W> void RenameFileOptions::walk(W &w)
{
    field(w, "overwrite", overwrite);
    field(w, "ignoreIfExists", ignoreIfExists);
}

template<class W> void DeleteFileOptions::walk(W &w)
{
    field(w, "recursive", recursive);
    field(w, "ignoreIfNotExists", ignoreIfNotExists);
}

template<class W> void CreateFile::walk(W &w)
{
    // The kind is walked as ordinary text and is not checked here; code that builds a CreateFile
    // must set it, because the default is empty. The same holds for RenameFile and DeleteFile.
    field(w, "kind", kind);
    field(w, "uri", uri);
    field(w, "options", options);
    field(w, "annotationId", annotationId);
}

template<class W> void RenameFile::walk(W &w)
{
    field(w, "kind", kind);
    field(w, "oldUri", oldUri);
    field(w, "newUri", newUri);
    field(w, "options", options);
    field(w, "annotationId", annotationId);
}

template<class W> void DeleteFile::walk(W &w)
{
    field(w, "kind", kind);
    field(w, "uri", uri);
    field(w, "options", options);
    field(w, "annotationId", annotationId);
}

template<class W> void WorkspaceEdit::walk(W &w)
{
    // The raw JSON objects pass through unchanged; only documentChanges is decoded into typed
    // records.
    field(w, "changes", changes);
    field(w, "documentChanges", documentChanges);
    field(w, "changeAnnotations", changeAnnotations);
}

template<class W> void ApplyWorkspaceEditParams::walk(W &w)
{
    field(w, "label", label);
    field(w, "edit", edit);
}

template<class W> void ApplyWorkspaceEditResponse::walk(W &w)
{
    field(w, "applied", applied);
    field(w, "failureReason", failureReason);
    field(w, "failedChange", failedChange);
}

template<class W> void MarkupContent::walk(W &w)
{
    field(w, "kind", kind);
    field(w, "value", value);
}

template<class W> void ResponseError::walk(W &w)
{
    field(w, "code", code);
    field(w, "message", message);
    field(w, "data", data);
}

// Returns the index of the alternative to read, or -1 to let the reader try them in order. As a
// non-template overload it is preferred to the general template in the header.
int typedJsonVariantChoice(const std::variant<TextEdit, AnnotatedTextEdit> &,
                           const VJsonValue &current)
{
    // Index 1 is AnnotatedTextEdit. An edit with "annotationId": "a" gives 1; without the key the
    // result is -1 and TextEdit is tried first. A null value still counts as present.
    return current["annotationId"].isUndefined() ? -1 : 1;
}

// The returned numbers are positions in the DocumentChange variant, so reordering its alternatives
// means changing them here too.
int typedJsonVariantChoice(const DocumentChange &, const VJsonValue &current)
{
    const VJsonValue kind = current["kind"];
    // A TextDocumentEdit has no kind, so it normally leaves here and is found by the trial, where
    // it comes first at index 0.
    if (!kind.isString())
        return -1;
    const VString text = kind.toString();
    if (text == u"create")
        return 1;
    if (text == u"rename")
        return 2;
    if (text == u"delete")
        return 3;
    // An unknown kind, such as "move", also falls back to the trial in declared order.
    return -1;
}

// The walk bodies are visible only in this file, so a new record needs a line here; otherwise code
// elsewhere that reads or writes it fails to link.
VLSP_INSTANTIATE_WALK(Position)
VLSP_INSTANTIATE_WALK(Range)
VLSP_INSTANTIATE_WALK(Location)
VLSP_INSTANTIATE_WALK(LocationLink)
VLSP_INSTANTIATE_WALK(TextDocumentIdentifier)
VLSP_INSTANTIATE_WALK(VersionedTextDocumentIdentifier)
VLSP_INSTANTIATE_WALK(OptionalVersionedTextDocumentIdentifier)
VLSP_INSTANTIATE_WALK(TextDocumentItem)
VLSP_INSTANTIATE_WALK(TextDocumentPositionParams)
VLSP_INSTANTIATE_WALK(TextEdit)
VLSP_INSTANTIATE_WALK(AnnotatedTextEdit)
VLSP_INSTANTIATE_WALK(InsertReplaceEdit)
VLSP_INSTANTIATE_WALK(TextDocumentEdit)
VLSP_INSTANTIATE_WALK(CreateFileOptions)
VLSP_INSTANTIATE_WALK(RenameFileOptions)
VLSP_INSTANTIATE_WALK(DeleteFileOptions)
VLSP_INSTANTIATE_WALK(CreateFile)
VLSP_INSTANTIATE_WALK(RenameFile)
VLSP_INSTANTIATE_WALK(DeleteFile)
VLSP_INSTANTIATE_WALK(WorkspaceEdit)
VLSP_INSTANTIATE_WALK(ApplyWorkspaceEditParams)
VLSP_INSTANTIATE_WALK(ApplyWorkspaceEditResponse)
VLSP_INSTANTIATE_WALK(MarkupContent)
VLSP_INSTANTIATE_WALK(ResponseError)

} // namespace VLspSpecification
