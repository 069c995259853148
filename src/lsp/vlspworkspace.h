#pragma once

// Text-document synchronisation (open, change, will save, save, close) and the
// workspace traffic (workspace folders, configuration, watched files, and the
// options of a watched-files registration).

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

struct DidOpenTextDocumentParams
{
    TextDocumentItem textDocument;
    template<class W> void walk(W &w);
};

// A change with a range replaces that range with "text"; without one it
// replaces the whole document. "rangeLength" is carried, never used.
struct TextDocumentContentChangeEvent
{
    std::optional<Range> range;
    std::optional<int> rangeLength;
    VByteArray text;
    template<class W> void walk(W &w);
};

struct DidChangeTextDocumentParams
{
    VersionedTextDocumentIdentifier textDocument;
    VList<TextDocumentContentChangeEvent> contentChanges;
    template<class W> void walk(W &w);
};

struct DidCloseTextDocumentParams
{
    TextDocumentIdentifier textDocument;
    template<class W> void walk(W &w);
};

struct WillSaveTextDocumentParams
{
    TextDocumentIdentifier textDocument;
    TextDocumentSaveReason reason = TextDocumentSaveReason(0);
    template<class W> void walk(W &w);
};

struct DidSaveTextDocumentParams
{
    TextDocumentIdentifier textDocument;
    std::optional<VByteArray> text;
    template<class W> void walk(W &w);
};

struct WorkspaceFolder
{
    VByteArray uri;
    VByteArray name;
    template<class W> void walk(W &w);
};

struct WorkspaceFoldersChangeEvent
{
    VList<WorkspaceFolder> added;
    VList<WorkspaceFolder> removed;
    template<class W> void walk(W &w);
};

struct DidChangeWorkspaceFoldersParams
{
    WorkspaceFoldersChangeEvent event;
    template<class W> void walk(W &w);
};

// "settings" is any JSON value; null when fresh, undefined after reading
// params without it.
struct DidChangeConfigurationParams
{
    VJsonValue settings;
    template<class W> void walk(W &w);
};

struct ConfigurationItem
{
    std::optional<VByteArray> scopeUri;
    std::optional<VByteArray> section;
    template<class W> void walk(W &w);
};

struct ConfigurationParams
{
    VList<ConfigurationItem> items;
    template<class W> void walk(W &w);
};

// "type" carries a FileChangeType number; it is read from a JSON number only.
struct FileEvent
{
    VByteArray uri;
    int type = 0;
    template<class W> void walk(W &w);
};

struct DidChangeWatchedFilesParams
{
    VList<FileEvent> changes;
    template<class W> void walk(W &w);
};

// "kind" carries WatchKind bits.
struct FileSystemWatcher
{
    VByteArray globPattern;
    std::optional<int> kind;
    template<class W> void walk(W &w);
};

struct DidChangeWatchedFilesRegistrationOptions
{
    VList<FileSystemWatcher> watchers;
    template<class W> void walk(W &w);
};

} // namespace VLspSpecification
