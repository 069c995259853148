#pragma once

// ZelLsp::VZelLanguageServer: the language server as one object. It owns the
// code model, the protocol server and every server module, builds them in a
// fixed order and registers the modules, itself first; when the constructor
// returns the server waits for "initialize".
//
//   VZelToolingSettings settings;                 // must outlive the server
//   VZelLanguageServer server(writeFrame, &settings);
//   server.setInputEndHandler([] { stopReading(); });
//   ... server.server()->receiveData(bytes, true) for every chunk read ...
//   return server.returnValue();                  // 0 after an orderly "exit"
//
// As a module it handles the notification "$/addBuildDirs" (build folders
// per workspace root), announces "experimental"."addBuildDirs", and hands
// the client's workspace folders to the code model.
//
// "exit" after "shutdown" sets the return value to 0; it and every lifecycle
// error end the input, once: the handler given to setInputEndHandler runs at
// most once, on the server's thread. The return value is 1 otherwise.
//
// The members are destroyed in reverse order, the code model last; every
// module outlives the protocol server's use of it.

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/features/vzeldocumentformatting.h"
#include "zells/features/vzeldocumentsymbolsupport.h"
#include "zells/features/zelnavigationsupport.h"
#include "zells/server/textsynchronization.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageservermodule.h"

#include <functional>

class VZelToolingSettings;

namespace ZelLsp {

class VZelLanguageServer : public VLanguageServerModule
{
    V_OBJECT_NAMED(VZelLanguageServer, VLanguageServerModule, "ZelLsp::VZelLanguageServer")
public:
    // `settings` (may be null) is not owned and must outlive the server.
    VZelLanguageServer(const std::function<void(const VByteArray &)> &sendData,
                       VZelToolingSettings *settings);
    ~VZelLanguageServer() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;

    // Orderly end: return value 0, then the input ends.
    void exit();
    // End after a lifecycle error: the input ends, the return value stays.
    void errorExit();
    int returnValue() const { return m_returnValue; }

    // What ends the input of the program that feeds the server.
    void setInputEndHandler(const std::function<void()> &handler);
    bool inputEnded() const { return m_inputEnded; }

    VZelCodeModel *codeModel() { return &m_codeModel; }
    VLanguageServer *server() { return &m_server; }
    TextSynchronization *textSynchronization() { return &m_textSynchronization; }

private:
    void endInput();
    void addBuildDirs(const VByteArray &method,
                      const VLspSpecification::Notifications::AddBuildDirsParams &params);

    VZelCodeModel m_codeModel;
    VLanguageServer m_server;
    TextSynchronization m_textSynchronization;
    // The lint, workspace and request modules (completion, type definition,
    // definition, references, document formatting, rename, range formatting,
    // hover, semantic tokens, document symbols) take their places here, in
    // this order, and are registered after the text synchronisation.
    ZelGoToTypeDefinitionSupport m_typeDefinition;
    ZelGoToDefinitionSupport m_definition;
    VZelFindUsagesSupport m_references;
    VZelDocumentFormatting m_documentFormatting;
    VZelRenameSymbolSupport m_rename;
    VZelRangeFormatting m_rangeFormatting;
    VZelDocumentSymbolSupport m_documentSymbols;
    int m_returnValue = 1;
    bool m_inputEnded = false;
    std::function<void()> m_inputEndHandler;

    V_META_BEGIN
    V_SLOT(exit)
    V_SLOT(errorExit)
    V_META_END
};

} // namespace ZelLsp
