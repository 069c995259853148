/*
 * Turns the client's workspace events into calls on the code model. setupCapabilities takes part
 * in the handshake, registerHandlers connects the notifications, and clientInitialized later sends
 * the registration for file watching, reading the client's capabilities back from the server. URIs
 * go through lspUriToZelUrl before the code model sees them.
 */
#include "zells/server/workspacehandlers.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/codemodel/vzelcodemodel.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspnotifysignals.h"

#include "jsonrpc/vtypedjsonbuilder.h"

#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;
using namespace VLspSpecification;
using ::VyrPrivateLogging::lspServerLog;

WorkspaceHandlers::WorkspaceHandlers(ZelLsp::VZelCodeModel *codeModel, VObject *parent)
    : VLanguageServerModule(parent), m_codeModel(codeModel)
{}

VString WorkspaceHandlers::name() const
{
    return u"Workspace"_s;
}

void WorkspaceHandlers::registerHandlers(VLanguageServer *server, VLanguageServerProtocol *)
{
    VLspNotifySignals *signals = server->notifySignals();
    connect(
        signals, &VLspNotifySignals::receivedDidChangeWorkspaceFoldersNotification, this,
        [this](const DidChangeWorkspaceFoldersParams &params) { workspaceFoldersChanged(params); });
    connect(signals, &VLspNotifySignals::receivedDidChangeWatchedFilesNotification, this,
            [this](const DidChangeWatchedFilesParams &params) { watchedFilesChanged(params); });
    connect(server, &VLanguageServer::clientInitialized, this,
            &WorkspaceHandlers::clientInitialized);
}

// Leaves `result` untouched unless the client's workspace capabilities hold "workspaceFolders" as
// true; a missing or non-boolean value counts as false.
void WorkspaceHandlers::setupCapabilities(const InitializeParams &params, InitializeResult &result)
{
    if (!params.capabilities.workspace)
        return;
    if (!params.capabilities.workspace->value(u"workspaceFolders"_s).toBool(false))
        return;
    // Starts from the workspace object already in `result`, so that entries set there earlier
    // survive; without one it starts empty.
    VJsonObject workspace = result.capabilities.workspace.value_or(VJsonObject());
    WorkspaceFoldersServerCapabilities folders;
    folders.supported = true;
    folders.changeNotifications = true;
    workspace.insert(u"workspaceFolders"_s, VTypedJson::toJsonValue(folders));
    result.capabilities.workspace = workspace;
}

// Removals come before additions, so a folder named in both lists ends up as a root: with A
// removed and A and B added, A is taken out first and then both are added. In the other order A
// would be lost.
void WorkspaceHandlers::workspaceFoldersChanged(const DidChangeWorkspaceFoldersParams &params)
{
    VList<VByteArray> removed;
    for (const WorkspaceFolder &folder : params.event.removed) {
        const VByteArray url = VZelLSUtils::lspUriToZelUrl(folder.uri);
        removed << url;
        m_codeModel->removeDirectory(m_codeModel->url2Path(url));
    }
    m_codeModel->removeRootUrls(removed);
    VList<VByteArray> added;
    for (const WorkspaceFolder &folder : params.event.added)
        added << VZelLSUtils::lspUriToZelUrl(folder.uri);
    m_codeModel->addRootUrls(added);
}

// The kind of each event is not looked at: a created, a changed and a deleted file lead to the
// same url2Path call.
void WorkspaceHandlers::watchedFilesChanged(const DidChangeWatchedFilesParams &params)
{
    for (const FileEvent &event : params.changes)
        m_codeModel->url2Path(VZelLSUtils::lspUriToZelUrl(event.uri));
}

VByteArray WorkspaceHandlers::registrationFailure(const ResponseError &error)
{
    VByteArray message = "Registration of file updates failed, will miss file changes from "
                         "outside the editor.";
    message += VByteArray::number(error.code);
    if (!error.message.isEmpty())
        message += ' ';
    message += error.message;
    return message;
}

// Runs after the handshake because the protocol does not let a server send requests such as a
// registration before it has answered "initialize".
void WorkspaceHandlers::clientInitialized(VLanguageServer *server)
{
    VLanguageServerProtocol *protocol = server->protocol();
    const InitializeParams clientInfo = server->clientInfo();
    if (clientInfo.capabilities.workspace) {
        const VJsonValue watched =
            clientInfo.capabilities.workspace->value(u"didChangeWatchedFiles"_s);
        // A missing or malformed "didChangeWatchedFiles" gives an empty value here, which fails
        // the isBool() test below, so no registration is sent.
        const VJsonValue dynamic =
            watched.isObject() ? watched.toObject().value(u"dynamicRegistration"_s) : VJsonValue();
        if (dynamic.isBool() && dynamic.toBool()) {
            // The protocol's watch kinds are bits: 1 for create, 2 for change, 4 for delete,
            // together 7.
            const int allKinds = 1 | 2 | 4;
            DidChangeWatchedFilesRegistrationOptions options;
            options.watchers << FileSystemWatcher{"*.{zel,js,mjs}", allKinds}
                             << FileSystemWatcher{"zeldir", allKinds}
                             << FileSystemWatcher{"*.zeltypes", allKinds};
            Registration registration;
            registration.id = "workspace.didChangeWatchedFiles";
            registration.method = "workspace/didChangeWatchedFiles";
            registration.registerOptions = VTypedJson::toJsonValue(options);
            RegistrationParams registrations;
            registrations.registrations << registration;
            // The callbacks run when the client replies, after this method has returned. The
            // failure callback captures the protocol pointer and not the module, which is enough
            // because registrationFailure is static; the protocol must still exist then.
            protocol->requestRegistration(
                registrations, [] {},
                [protocol](const ResponseError &error) {
                    LogMessageParams log;
                    log.message = registrationFailure(error);
                    log.type = MessageType::Warning;
                    vCWarning(lspServerLog).noquote() << VString::fromUtf8(log.message);
                    protocol->notifyLogMessage(log);
                });
        }
    }
    // The root URI is a variant because a client may send null when no folder is open; then get_if
    // gives a null pointer and nothing is called.
    if (const auto *rootUri = std::get_if<VByteArray>(&clientInfo.rootUri))
        m_codeModel->url2Path(VZelLSUtils::lspUriToZelUrl(*rootUri));
}
