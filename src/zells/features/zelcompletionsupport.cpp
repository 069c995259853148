#include "zells/features/zelcompletionsupport.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomtop.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;
using namespace VLspSpecification;
using namespace VZelJS::Dom;
using ZelLsp::completionsLog;

// ---- The request

bool CompletionRequest::fillFrom(ZelLsp::OpenDocument doc, const CompletionParams &params,
                                 CompletionResponse &&responder)
{
    parameters = params;
    response = std::move(responder);
    if (!doc.textDocument)
        return false;
    std::optional<int> version;
    {
        VMutexLocker lock(doc.textDocument->mutex());
        version = doc.textDocument->version();
        code = doc.textDocument->toPlainText();
    }
    minVersion = version.value_or(0);
    return true;
}

VString CompletionRequest::urlAndPos() const
{
    return VString::fromUtf8(parameters.textDocument.uri) + u':' +
           VString::number(parameters.position.line) + u':' +
           VString::number(parameters.position.character);
}

bool positionIsFollowedBySpaces(vsizetype position, const VString &code)
{
    if (position < 0 || position >= code.size())
        return false;
    for (vsizetype i = position; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        if (c == u'\n' || c == u'\r')
            return true;
        if (!VChar::isSpace(char32_t(c)))
            return false;
    }
    return true;
}

DomItem CompletionRequest::patchInvalidFileForParser(const DomItem &file,
                                                     vsizetype cursorOffset) const
{
    const bool afterDot = cursorOffset > 0 && cursorOffset <= code.size() &&
                          code.at(cursorOffset - 1) == u'.' &&
                          positionIsFollowedBySpaces(cursorOffset, code);
    if (!afterDot) {
        vCWarning(completionsLog) << "No valid document for completions for " << urlAndPos();
        return file;
    }
    vCWarning(completionsLog) << "Patching invalid document: adding a semicolon after '.' for "
                              << urlAndPos();
    const VString patched =
        code.left(cursorOffset) + u"_dummyIdentifier;"_s + code.mid(cursorOffset);

    // An environment of this request alone: the copy shares the base, the
    // load paths and the options, and nothing loaded into it outlives the
    // items taken from it.
    const DomItem newEnvItem =
        file.environment().makeCopy(DomItem::CopyOption::BindToEnvironment).item();
    const std::shared_ptr<DomEnvironment> newEnv = newEnvItem.ownerAs<DomEnvironment>();
    if (!newEnv)
        return DomItem();
    DomItem patchedFile;
    newEnv->loadFile(FileToLoad::fromMemory(newEnv, file.canonicalFilePath(), patched),
                     [&patchedFile](const Path &, const DomItem &, const DomItem &loaded) {
                         patchedFile = loaded.fileObject(GoTo::Strict);
                     });
    newEnv->loadPendingDependencies();
    return patchedFile;
}

VList<CompletionItem> CompletionRequest::completions(ZelLsp::OpenDocumentSnapshot &doc,
                                                     const VZelLSCompletion &engine) const
{
    const int line = parameters.position.line;
    const int character = parameters.position.character;
    const vsizetype cursorOffset = VZelLSUtils::textOffsetFrom(code, line, character);

    DomItem file;
    if (doc.validDoc && doc.validDocVersion && *doc.validDocVersion >= minVersion)
        file = doc.validDoc.fileObject(GoTo::MostLikely);
    else
        file = patchInvalidFileForParser(doc.doc.fileObject(GoTo::MostLikely), cursorOffset);

    // References resolve against the latest versions of the other files.
    if (const auto env = file.environment().ownerAs<DomEnvironment>())
        env->clearReferenceCache();

    const CompletionContextStrings context(code, cursorOffset);
    const VList<VZelLSUtils::ItemLocation> items =
        VZelLSUtils::itemsFromTextLocation(file, line, character - int(context.typedText().size()));
    if (items.isEmpty()) {
        vCDebug(completionsLog) << "No items found for completions at" << urlAndPos();
        return {};
    }
    if (items.size() > 1) {
        VStringList paths;
        for (const VZelLSUtils::ItemLocation &item : items)
            paths << item.domItem.canonicalPath().toString();
        vCWarning(completionsLog) << "Multiple elements of " << urlAndPos()
                                  << " at the same depth:" << paths << "(using first)";
    }
    const DomItem &item = items.first().domItem;
    vCDebug(completionsLog) << "Completion at " << urlAndPos() << " " << line << ":" << character
                            << "offset:" << cursorOffset << "base:" << context.base().toString()
                            << "filter:" << context.typedText().toString()
                            << "lastVersion:" << doc.docVersion.value_or(-1)
                            << "validVersion:" << doc.validDocVersion.value_or(-1) << "in"
                            << domTypeToString(item.internalKind())
                            << item.canonicalPath().toString();
    return engine.completions(item, context);
}

void CompletionRequest::sendCompletions(const VList<CompletionItem> &items)
{
    response.sendSuccessfullResponse(
        std::variant<VList<CompletionItem>, CompletionList, std::nullptr_t>(items));
}

// ---- The module

ZelCompletionSupport::ZelCompletionSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule<CompletionRequest>(codeModel),
      completionEngine(*codeModel->completionPluginLoader())
{}

ZelCompletionSupport::~ZelCompletionSupport() = default;

VString ZelCompletionSupport::name() const
{
    return u"ZelCompletionSupport"_s;
}

void ZelCompletionSupport::registerHandlers(VLanguageServer *server,
                                            VLanguageServerProtocol *protocol)
{
    protocol->registerCompletionRequestHandler(getRequestHandler());
    protocol->registerCompletionItemResolveRequestHandler(
        [](const VByteArray &, const CompletionItem &item,
           VLspSpecification::LSPResponse<CompletionItem> &&response) {
            response.sendSuccessfullResponse(item);
        });
    // Requests waiting for a document that closes, or at shutdown, are
    // refused rather than left waiting.
    watchServer(server);
}

void ZelCompletionSupport::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    CompletionOptions options =
        result.capabilities.completionProvider.value_or(CompletionOptions());
    options.resolveProvider = false;
    options.triggerCharacters = VList<VByteArray>{VByteArray(".")};
    result.capabilities.completionProvider = options;
}

void ZelCompletionSupport::process(std::unique_ptr<CompletionRequest> &&request)
{
    ZelLsp::OpenDocumentSnapshot doc =
        codeModel->snapshotByUrl(VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri));
    request->sendCompletions(request->completions(doc, completionEngine));
}
