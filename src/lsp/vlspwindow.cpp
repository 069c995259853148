/*
 * Pairs the JSON member names with the C++ members of the window, progress, cancellation and
 * file-operation records. A walk is a template over the walker, so one list serves both the
 * reader, which fills a record, and the builder, which writes it. The bodies are visible in this
 * source alone, so other sources depend on the instantiations at the end. A new record needs its
 * walk and its line there, or its users fail to link.
 */
#include "lsp/vlspwindow.h"

#include "lsp/vlspwalk_p.h"

using VTypedJson::field;

namespace VLspSpecification {

template<class W> void ShowMessageParams::walk(W &w)
{
    field(w, "type", type);
    field(w, "message", message);
}

template<class W> void LogMessageParams::walk(W &w)
{
    field(w, "type", type);
    field(w, "message", message);
}

template<class W> void MessageActionItem::walk(W &w)
{
    field(w, "title", title);
}

template<class W> void ShowMessageRequestParams::walk(W &w)
{
    field(w, "type", type);
    field(w, "message", message);
    field(w, "actions", actions);
}

template<class W> void ShowDocumentParams::walk(W &w)
{
    field(w, "uri", uri);
    // The three optional members keep "absent" apart from a value: an unset external is not the
    // same as one holding false, so test for presence first.
    field(w, "external", external);
    field(w, "takeFocus", takeFocus);
    field(w, "selection", selection);
}

template<class W> void ShowDocumentResult::walk(W &w)
{
    field(w, "success", success);
}

template<class W> void WorkDoneProgressCreateParams::walk(W &w)
{
    field(w, "token", token);
}

template<class W> void WorkDoneProgressCancelParams::walk(W &w)
{
    field(w, "token", token);
}

template<class W> void CancelParams::walk(W &w)
{
    field(w, "id", id);
}

template<class W> void FileCreate::walk(W &w)
{
    field(w, "uri", uri);
}

template<class W> void CreateFilesParams::walk(W &w)
{
    field(w, "files", files);
}

template<class W> void FileRename::walk(W &w)
{
    field(w, "oldUri", oldUri);
    field(w, "newUri", newUri);
}

template<class W> void RenameFilesParams::walk(W &w)
{
    field(w, "files", files);
}

template<class W> void FileDelete::walk(W &w)
{
    field(w, "uri", uri);
}

template<class W> void DeleteFilesParams::walk(W &w)
{
    field(w, "files", files);
}

template<class W> void UriToBuildDirs::walk(W &w)
{
    field(w, "baseUri", baseUri);
    field(w, "buildDirs", buildDirs);
}

template<class W> void Notifications::AddBuildDirsParams::walk(W &w)
{
    field(w, "buildDirsToSet", buildDirsToSet);
}

// These lines have to follow the walk bodies, since an explicit instantiation needs the definition
// in sight at that point.
VLSP_INSTANTIATE_WALK(ShowMessageParams)
VLSP_INSTANTIATE_WALK(LogMessageParams)
VLSP_INSTANTIATE_WALK(MessageActionItem)
VLSP_INSTANTIATE_WALK(ShowMessageRequestParams)
VLSP_INSTANTIATE_WALK(ShowDocumentParams)
VLSP_INSTANTIATE_WALK(ShowDocumentResult)
VLSP_INSTANTIATE_WALK(WorkDoneProgressCreateParams)
VLSP_INSTANTIATE_WALK(WorkDoneProgressCancelParams)
VLSP_INSTANTIATE_WALK(CancelParams)
VLSP_INSTANTIATE_WALK(FileCreate)
VLSP_INSTANTIATE_WALK(CreateFilesParams)
VLSP_INSTANTIATE_WALK(FileRename)
VLSP_INSTANTIATE_WALK(RenameFilesParams)
VLSP_INSTANTIATE_WALK(FileDelete)
VLSP_INSTANTIATE_WALK(DeleteFilesParams)
VLSP_INSTANTIATE_WALK(UriToBuildDirs)
VLSP_INSTANTIATE_WALK(Notifications::AddBuildDirsParams)

} // namespace VLspSpecification
