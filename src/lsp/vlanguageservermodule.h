#pragma once

// VLanguageServerModule: a unit of the language server that registers typed
// handlers and fills its part of the server's capabilities. Modules are added
// to a server before VLanguageServer::finishSetup(), belong to whoever added
// them and must outlive the server.

#include "lsp/vlspspecification.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

class VLanguageServer;
class VLanguageServerProtocol;

class VLanguageServerModule : public VObject
{
    V_OBJECT(VLanguageServerModule, VObject)
public:
    explicit VLanguageServerModule(VObject *parent = nullptr) : VObject(parent) {}

    // The key of the module in the server's registry.
    virtual VString name() const = 0;
    // Registers the module's handlers on the protocol and connects it to the
    // server's signals; called once, by finishSetup().
    virtual void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) = 0;
    // Reads what the client announced and fills the module's capabilities;
    // called once, while "initialize" is handled.
    virtual void setupCapabilities(const VLspSpecification::InitializeParams &clientInfo,
                                   VLspSpecification::InitializeResult &serverInfo) = 0;
};
