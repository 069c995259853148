/*
 * Gives the typed JSON walkers the member lists of the document synchronisation and workspace
 * records. Reading and writing run through the same walk, so a name changed here changes both
 * directions together. Where a member is itself a record or a list of records, such as
 * contentChanges, its inner names come from that record's own walk.
 */
#include "lsp/vlspworkspace.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void DidOpenTextDocumentParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
}

template<class W> void TextDocumentContentChangeEvent::walk(W &w)
{
    field(w, "range", range);
    field(w, "rangeLength", rangeLength);
    field(w, "text", text);
}

template<class W> void DidChangeTextDocumentParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
    // The order of the list matters: a later change applies to the text that the earlier ones have
    // left, so it must not be sorted or merged.
    field(w, "contentChanges", contentChanges);
}

template<class W> void DidCloseTextDocumentParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
}

template<class W> void WillSaveTextDocumentParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
    field(w, "reason", reason);
}

template<class W> void DidSaveTextDocumentParams::walk(W &w)
{
    field(w, "textDocument", textDocument);
    // An unset text says that the saved content was not sent, while an empty one is the content of
    // an empty file.
    field(w, "text", text);
}

template<class W> void WorkspaceFolder::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "name", name);
}

template<class W> void WorkspaceFoldersChangeEvent::walk(W &w)
{
    field(w, "added", added);
    field(w, "removed", removed);
}

template<class W> void DidChangeWorkspaceFoldersParams::walk(W &w)
{
    field(w, "event", event);
}

template<class W> void DidChangeConfigurationParams::walk(W &w)
{
    field(w, "settings", settings);
}

template<class W> void ConfigurationItem::walk(W &w)
{
    // Both members are optional, and an unset one differs from one holding an empty text.
    field(w, "scopeUri", scopeUri);
    field(w, "section", section);
}

template<class W> void ConfigurationParams::walk(W &w)
{
    field(w, "items", items);
}

template<class W> void FileEvent::walk(W &w)
{
    field(w, "uri", uri);
    field(w, "type", type);
}

template<class W> void DidChangeWatchedFilesParams::walk(W &w)
{
    field(w, "changes", changes);
}

template<class W> void FileSystemWatcher::walk(W &w)
{
    field(w, "globPattern", globPattern);
    field(w, "kind", kind);
}

template<class W> void DidChangeWatchedFilesRegistrationOptions::walk(W &w)
{
    field(w, "watchers", watchers);
}

// A record left out of this list still compiles here, but its users then find no walk at link
// time.
VLSP_INSTANTIATE_WALK(DidOpenTextDocumentParams)
VLSP_INSTANTIATE_WALK(TextDocumentContentChangeEvent)
VLSP_INSTANTIATE_WALK(DidChangeTextDocumentParams)
VLSP_INSTANTIATE_WALK(DidCloseTextDocumentParams)
VLSP_INSTANTIATE_WALK(WillSaveTextDocumentParams)
VLSP_INSTANTIATE_WALK(DidSaveTextDocumentParams)
VLSP_INSTANTIATE_WALK(WorkspaceFolder)
VLSP_INSTANTIATE_WALK(WorkspaceFoldersChangeEvent)
VLSP_INSTANTIATE_WALK(DidChangeWorkspaceFoldersParams)
VLSP_INSTANTIATE_WALK(DidChangeConfigurationParams)
VLSP_INSTANTIATE_WALK(ConfigurationItem)
VLSP_INSTANTIATE_WALK(ConfigurationParams)
VLSP_INSTANTIATE_WALK(FileEvent)
VLSP_INSTANTIATE_WALK(DidChangeWatchedFilesParams)
VLSP_INSTANTIATE_WALK(FileSystemWatcher)
VLSP_INSTANTIATE_WALK(DidChangeWatchedFilesRegistrationOptions)

} // namespace VLspSpecification
