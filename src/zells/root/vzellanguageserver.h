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
// module outlives the protocol server's use of it. Before any member goes,
// the destructor stops the lint (pending retries do nothing), the request
// modules' request threads and the code model's update task, waiting for
// the lint, requests and parse under way, so that no thread can still
// answer or publish through a module or the server.

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/features/vzeldocumentformatting.h"
#include "zells/features/vzeldocumentsymbolsupport.h"
#include "zells/features/vzelhighlightsupport.h"
#include "zells/features/vzelhover.h"
#include "zells/features/zelcompletionsupport.h"
#include "zells/features/zelnavigationsupport.h"
#include "zells/server/textsynchronization.h"
#include "zells/server/workspacehandlers.h"
#include "zells/server/zellintsuggestions.h"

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

    // The logging of a program that runs the server: debug lines of every
    // category are off unless `environmentRules` (the text of the
    // VYR_LOGGING_RULES variable, in its rule syntax) switch them on; those
    // rules keep the last word on every level. Replaces the program's rules
    // set by an earlier call.
    static void useProgramLogging(const VString &environmentRules);

    // What ends the input of the program that feeds the server.
    void setInputEndHandler(const std::function<void()> &handler);
    bool inputEnded() const { return m_inputEnded; }

    // Waits until every request module's request thread is idle (requests
    // waiting for a parse are not waited for); false on time-out.
    bool waitForRequests(int timeoutMs = -1);

    VZelCodeModel *codeModel() { return &m_codeModel; }
    VLanguageServer *server() { return &m_server; }
    TextSynchronization *textSynchronization() { return &m_textSynchronization; }
    ZelLintSuggestions *lint() { return &m_lint; }
    WorkspaceHandlers *worspace() { return &m_workspace; }

private:
    void endInput();
    void stopRequests();
    void addBuildDirs(const VByteArray &method,
                      const VLspSpecification::Notifications::AddBuildDirsParams &params);

    VZelCodeModel m_codeModel;
    VLanguageServer m_server;
    TextSynchronization m_textSynchronization;
    ZelLintSuggestions m_lint;
    WorkspaceHandlers m_workspace;
    ZelCompletionSupport m_completionSupport;
    // The request modules, in this order, registered in the same order
    // after the completion.
    ZelGoToTypeDefinitionSupport m_typeDefinition;
    ZelGoToDefinitionSupport m_definition;
    VZelFindUsagesSupport m_references;
    VZelDocumentFormatting m_documentFormatting;
    VZelRenameSymbolSupport m_rename;
    VZelRangeFormatting m_rangeFormatting;
    VZelHover m_hover;
    VZelHighlightSupport m_highlightSupport;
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
