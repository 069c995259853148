/*
 * Ties one code model, one protocol server and the feature modules together, and turns the
 * client's lifecycle into a return value and a single end-of-input call. Initialization passes
 * through setupCapabilities, which hands the workspace roots to the code model; build folders
 * reach the same model through a notification. The two endings, exit and errorExit, meet in
 * endInput. The destructor first disarms that call, then stops the lint, the request modules and
 * the model's updates, in that order.
 */
#include "zells/root/vzellanguageserver.h"

#include "lsp/vlanguageserverprotocol.h"

#include "jsonrpc/vjsonrpctypedprotocol.h"

#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;
using namespace VLspSpecification;
using ::VyrPrivateLogging::lspServerLog;

namespace ZelLsp {

// Members are built in the order the class declares them, not in the order of this list, so the
// code model and the server must stay declared before the modules that take their addresses. A new
// module needs an initializer and an addServerModule call; if it runs requests, it also belongs in
// waitForRequests and stopRequests.
VZelLanguageServer::VZelLanguageServer(const std::function<void(const VByteArray &)> &sendData,
                                       VZelToolingSettings *settings)
    : VLanguageServerModule(nullptr), m_codeModel(nullptr, settings), m_server(sendData),
      m_textSynchronization(&m_codeModel), m_lint(&m_server, &m_codeModel),
      m_workspace(&m_codeModel), m_completionSupport(&m_codeModel), m_typeDefinition(&m_codeModel),
      m_definition(&m_codeModel), m_references(&m_codeModel), m_documentFormatting(&m_codeModel),
      m_rename(&m_codeModel), m_rangeFormatting(&m_codeModel), m_hover(&m_codeModel),
      m_highlightSupport(&m_codeModel), m_documentSymbols(&m_codeModel)
{
    m_returnValue = 1;
    m_server.addServerModule(this);
    m_server.addServerModule(&m_textSynchronization);
    m_server.addServerModule(&m_lint);
    m_server.addServerModule(&m_workspace);
    m_server.addServerModule(&m_completionSupport);
    m_server.addServerModule(&m_typeDefinition);
    m_server.addServerModule(&m_definition);
    m_server.addServerModule(&m_references);
    m_server.addServerModule(&m_documentFormatting);
    m_server.addServerModule(&m_rename);
    m_server.addServerModule(&m_rangeFormatting);
    m_server.addServerModule(&m_hover);
    m_server.addServerModule(&m_highlightSupport);
    m_server.addServerModule(&m_documentSymbols);
    m_server.finishSetup();
    vCWarning(lspServerLog) << "Did Setup";
}

VZelLanguageServer::~VZelLanguageServer()
{
    // Nothing may end the input of a program whose server is gone.
    m_inputEndHandler = nullptr;
    // No thread may lint, answer or publish once the members start to go.
    m_lint.stop();
    stopRequests();
    m_codeModel.stopUpdating();
}

// The modules are waited for one after another, each with the full timeout: with 100 ms and ten
// modules the call can take about a second.
bool VZelLanguageServer::waitForRequests(int timeoutMs)
{
    bool idle = m_completionSupport.waitForRequests(timeoutMs);
    // The wait stands left of the && so that it runs even when an earlier module timed out; the
    // other way round, short-circuiting would skip it.
    idle = m_typeDefinition.waitForRequests(timeoutMs) && idle;
    idle = m_definition.waitForRequests(timeoutMs) && idle;
    idle = m_references.waitForRequests(timeoutMs) && idle;
    idle = m_documentFormatting.waitForRequests(timeoutMs) && idle;
    idle = m_rename.waitForRequests(timeoutMs) && idle;
    idle = m_rangeFormatting.waitForRequests(timeoutMs) && idle;
    idle = m_hover.waitForRequests(timeoutMs) && idle;
    idle = m_highlightSupport.waitForRequests(timeoutMs) && idle;
    return m_documentSymbols.waitForRequests(timeoutMs) && idle;
}

// Covers the same ten modules as waitForRequests. A request module missing here could still be
// answering while the members are destroyed.
void VZelLanguageServer::stopRequests()
{
    m_completionSupport.stopRequests();
    m_typeDefinition.stopRequests();
    m_definition.stopRequests();
    m_references.stopRequests();
    m_documentFormatting.stopRequests();
    m_rename.stopRequests();
    m_rangeFormatting.stopRequests();
    m_hover.stopRequests();
    m_highlightSupport.stopRequests();
    m_documentSymbols.stopRequests();
}

VString VZelLanguageServer::name() const
{
    return u"VZelLanguageServer"_s;
}

void VZelLanguageServer::registerHandlers(VLanguageServer *server,
                                          VLanguageServerProtocol *protocol)
{
    connect(server, &VLanguageServer::lifecycleError, this, &VZelLanguageServer::errorExit);
    connect(server, &VLanguageServer::exit, this, &VZelLanguageServer::exit);
    connect(server, &VLanguageServer::runStatusChanged, this,
            [](VLanguageServer::RunStatus status) {
                vCDebug(lspServerLog) << "runStatus" << int(status);
            });
    protocol->typedRpc()->registerNotificationHandler<Notifications::AddBuildDirsParams>(
        "$/addBuildDirs",
        [this](const VByteArray &method, const Notifications::AddBuildDirsParams &params) {
            addBuildDirs(method, params);
        });
}

void VZelLanguageServer::addBuildDirs(const VByteArray &,
                                      const Notifications::AddBuildDirsParams &params)
{
    // Each entry makes one call: a base URI with two folders passes a list of two, and an entry
    // without folders passes an empty list.
    for (const UriToBuildDirs &entry : params.buildDirsToSet) {
        VStringList folders;
        for (const VByteArray &folder : entry.buildDirs)
            folders << VString::fromUtf8(folder);
        m_codeModel.setBuildPathsForRootUrl(entry.baseUri, folders);
    }
}

void VZelLanguageServer::setupCapabilities(const InitializeParams &params, InitializeResult &result)
{
    // Starts from the experimental object already in the result, so that keys set there earlier
    // survive; a value that is not an object is replaced.
    VJsonObject experimental;
    if (result.capabilities.experimental && result.capabilities.experimental->isObject())
        experimental = result.capabilities.experimental->toObject();
    experimental.insert(u"addBuildDirs"_s, VJsonObject{{u"supported"_s, true}});
    result.capabilities.experimental = VJsonValue(experimental);

    // The capability above is written before this return, so it is announced even to a client that
    // sends no folders.
    if (!params.workspaceFolders)
        return;
    // When the variant holds something other than a list, the roots stay as they are; an empty
    // list does set empty roots.
    if (const auto *folders = std::get_if<VList<WorkspaceFolder>>(&*params.workspaceFolders)) {
        VList<VByteArray> urls;
        for (const WorkspaceFolder &folder : *folders)
            urls << folder.uri;
        m_codeModel.setRootUrls(urls);
    }
}

void VZelLanguageServer::exit()
{
    // Set before endInput, so that a handler reading returnValue() already sees 0.
    m_returnValue = 0;
    endInput();
}

void VZelLanguageServer::errorExit()
{
    vCWarning(lspServerLog) << "Error exit";
    endInput();
}

void VZelLanguageServer::useProgramLogging(const VString &environmentRules)
{
    // The environment's rules are applied before the program's ones; given
    // again after the default they win over it as they would on their own.
    VLoggingCategory::setFilterRules(u"*.debug=false\n"_s + environmentRules);
}

// Has to be set before the input ends: a handler given afterwards is stored but not called,
// because endInput returns early from then on.
void VZelLanguageServer::setInputEndHandler(const std::function<void()> &handler)
{
    m_inputEndHandler = handler;
}

void VZelLanguageServer::endInput()
{
    if (m_inputEnded)
        return;
    // Raised before the handler runs, so a handler that leads back here returns at the check
    // above. Without a handler, inputEnded() still becomes true.
    m_inputEnded = true;
    if (m_inputEndHandler)
        m_inputEndHandler();
}

} // namespace ZelLsp
