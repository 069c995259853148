#pragma once

// Window traffic (messages shown or logged, a message with actions to choose
// from, a document to show), work-done progress and cancellation, the
// file-operation requests and notifications, and the parameters of the
// system's own notification "$/addBuildDirs", which tells a language server
// the build folders of a source tree:
//     {"buildDirsToSet": [{"baseUri": text, "buildDirs": [text, ...]}, ...]}

#include "lsp/vlspbasic.h"

namespace VLspSpecification {

struct ShowMessageParams
{
    MessageType type = MessageType(0);
    VByteArray message;
    template<class W> void walk(W &w);
};

struct LogMessageParams
{
    MessageType type = MessageType(0);
    VByteArray message;
    template<class W> void walk(W &w);
};

struct MessageActionItem
{
    VByteArray title;
    template<class W> void walk(W &w);
};

// An empty "actions" is not written; a present empty list is.
struct ShowMessageRequestParams
{
    MessageType type = MessageType(0);
    VByteArray message;
    std::optional<VList<MessageActionItem>> actions;
    template<class W> void walk(W &w);
};

struct ShowDocumentParams
{
    VByteArray uri;
    std::optional<bool> external;
    std::optional<bool> takeFocus;
    std::optional<Range> selection;
    template<class W> void walk(W &w);
};

struct ShowDocumentResult
{
    bool success = false;
    template<class W> void walk(W &w);
};

struct WorkDoneProgressCreateParams
{
    ProgressToken token;
    template<class W> void walk(W &w);
};

struct WorkDoneProgressCancelParams
{
    ProgressToken token;
    template<class W> void walk(W &w);
};

// The id of the request to cancel: a text or a number, the text tried first.
struct CancelParams
{
    std::variant<VByteArray, int> id;
    template<class W> void walk(W &w);
};

struct FileCreate
{
    VByteArray uri;
    template<class W> void walk(W &w);
};

struct CreateFilesParams
{
    VList<FileCreate> files;
    template<class W> void walk(W &w);
};

struct FileRename
{
    VByteArray oldUri;
    VByteArray newUri;
    template<class W> void walk(W &w);
};

struct RenameFilesParams
{
    VList<FileRename> files;
    template<class W> void walk(W &w);
};

struct FileDelete
{
    VByteArray uri;
    template<class W> void walk(W &w);
};

struct DeleteFilesParams
{
    VList<FileDelete> files;
    template<class W> void walk(W &w);
};

// One base URI (of a document or folder of a source tree) with its build
// folders, local paths as UTF-8, in order.
struct UriToBuildDirs
{
    VByteArray baseUri;
    VList<VByteArray> buildDirs;
    template<class W> void walk(W &w);
};

namespace Notifications {

// The parameters of "$/addBuildDirs".
struct AddBuildDirsParams
{
    VList<UriToBuildDirs> buildDirsToSet;
    template<class W> void walk(W &w);
};

} // namespace Notifications

} // namespace VLspSpecification
