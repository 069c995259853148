#pragma once

// WorkspaceHandlers: the workspace side of the protocol. It announces
// workspace-folder support to a client that has it, follows
// "workspace/didChangeWorkspaceFolders" (removed folders are forgotten, then
// the added ones become root URLs of the code model), records the paths of
// the files named by "workspace/didChangeWatchedFiles", and, once the client
// has sent "initialized", asks it (when it allows dynamic registration) to
// watch the language's files. A failed registration is logged and sent to
// the client as a "window/logMessage" warning.

#include "lsp/vlanguageservermodule.h"
#include "lsp/vlspworkspace.h"

namespace ZelLsp {
class VZelCodeModel;
}

class WorkspaceHandlers : public VLanguageServerModule
{
    V_OBJECT(WorkspaceHandlers, VLanguageServerModule)
public:
    // `codeModel` is not owned and must outlive the module.
    explicit WorkspaceHandlers(ZelLsp::VZelCodeModel *codeModel, VObject *parent = nullptr);

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;

    void clientInitialized(VLanguageServer *server);

    // The text of the log message sent when the client refused to watch
    // the files.
    static VByteArray registrationFailure(const VLspSpecification::ResponseError &error);

private:
    void workspaceFoldersChanged(const VLspSpecification::DidChangeWorkspaceFoldersParams &params);
    void watchedFilesChanged(const VLspSpecification::DidChangeWatchedFilesParams &params);

    ZelLsp::VZelCodeModel *m_codeModel = nullptr;

    V_META_BEGIN
    V_SLOT(clientInitialized)
    V_META_END
};
