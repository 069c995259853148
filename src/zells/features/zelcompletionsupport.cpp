#include "zells/features/zelcompletionsupport.h"

#include "zells/analysis/vzellsrecords.h"
#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomtop.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vset.h"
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

namespace {

// Whether `name` is the qualifier of an import of `code` ("import M as Q").
bool isImportQualifier(const VString &code, VStringView name)
{
    static const VRegularExpression qualifiers(
        u"^[ \\t]*import[ \\t]+\\S+(?:[ \\t]+[0-9.]+)?[ \\t]+as[ \\t]+(\\w+)"_s,
        VRegularExpression::MultilineOption);
    VRegularExpressionMatchIterator it = qualifiers.globalMatch(code);
    while (it.hasNext()) {
        if (it.next().capturedView(1) == name)
            return true;
    }
    return false;
}

// Whether `line` starts with the keyword "import" or "pragma" and a blank.
bool startsImportOrPragma(VStringView line)
{
    static const VRegularExpression statement(u"^\\s*(?:import|pragma)\\s"_s);
    return statement.match(line).hasMatch();
}

} // namespace

DomItem CompletionRequest::loadPatched(const DomItem &file, const VString &patched) const
{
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

DomItem CompletionRequest::patchInvalidFileForParser(const DomItem &file,
                                                     vsizetype cursorOffset) const
{
    const bool restOfLineBlank = cursorOffset > 0 && cursorOffset <= code.size() &&
                                 positionIsFollowedBySpaces(cursorOffset, code);
    const CompletionContextStrings context(code, cursorOffset);
    // Where the name being typed starts: the patch stands in for it.
    vsizetype nameStart = cursorOffset - context.typedText().size();
    const bool afterDot = restOfLineBlank && nameStart > 0 && code.at(nameStart - 1) == u'.';
    // A name, or a dotted name, alone on its line: the start of a member of
    // an object or of a statement, which does not parse until it is written
    // out.
    const bool aloneOnLine = restOfLineBlank && context.isAtLineStart();

    VStringList patches;
    if (afterDot) {
        patches << u"_dummyIdentifier;"_s;
        if (aloneOnLine) {
            // In an object's body a dotted name starts a child object of a
            // type of a qualified import, or else a binding of a grouped or
            // attached property.
            const VStringView first = context.base().left(context.base().indexOf(u'.'));
            patches << (isImportQualifier(code, first) ? u"_dummyIdentifier {}"_s
                                                       : u"_dummyIdentifier: 0;"_s);
        }
    } else if (aloneOnLine && nameStart < cursorOffset) {
        // The half-typed name is blanked out: the line reads as an empty one,
        // and every offset stays where it was in the text of the request.
        patches << VString(cursorOffset - nameStart, u' ');
    } else if (restOfLineBlank && startsImportOrPragma(context.textBeforeCursorOnLine())) {
        // An import or a pragma being written: completion reads its line,
        // and the rest of the document parses without it.
        nameStart = cursorOffset - context.textBeforeCursorOnLine().size();
        patches << VString(cursorOffset - nameStart, u' ');
    }
    if (patches.isEmpty()) {
        vCWarning(completionsLog) << "No valid document for completions for " << urlAndPos();
        return file;
    }
    if (afterDot)
        vCWarning(completionsLog) << "Patching invalid document: adding a semicolon after '.' for "
                                  << urlAndPos();
    else
        vCWarning(completionsLog)
            << "Patching invalid document: blanking out what is being typed on its line for "
            << urlAndPos();

    DomItem first;
    for (const VString &patch : std::as_const(patches)) {
        const DomItem patched =
            loadPatched(file, code.left(nameStart) + patch + code.mid(cursorOffset));
        const auto zelFile = patched.ownerAs<ZelFile>();
        if (zelFile && zelFile->isValid())
            return patched;
        if (!first)
            first = patched;
    }
    return first;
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
    VList<VZelLSUtils::ItemLocation> items =
        VZelLSUtils::itemsFromTextLocation(file, line, character - int(context.typedText().size()));
    // Before the file's first item (an import or a pragma being written on
    // the first line) the file itself is the place.
    if (items.isEmpty() && file && startsImportOrPragma(context.textBeforeCursorOnLine()))
        items.append(VZelLSUtils::ItemLocation{file, FileLocations::Tree()});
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

namespace {

// Where an item of `kind` stands in the client's list: the members and
// names of the place first, then keywords, then types and modules, then
// snippets.
char sortGroup(int kind)
{
    switch (CompletionItemKind(kind)) {
    case CompletionItemKind::Keyword:
        return '1';
    case CompletionItemKind::Class:
    case CompletionItemKind::Constructor:
    case CompletionItemKind::Module:
    case CompletionItemKind::Interface:
    case CompletionItemKind::Struct:
        return '2';
    case CompletionItemKind::Snippet:
        return '3';
    default:
        return '0';
    }
}

} // namespace

VList<CompletionItem> listForClient(const VList<CompletionItem> &items, bool snippetSupport)
{
    VList<CompletionItem> list;
    list.reserve(items.size());
    // Two items that insert the same text are one choice for the user (a
    // type offered for an attached property and for a child object).
    VSet<VByteArray> inserted;
    for (const CompletionItem &item : items) {
        const bool snippet = item.insertTextFormat == InsertTextFormat::Snippet;
        if (snippet && !snippetSupport)
            continue;
        const VByteArray text =
            (snippet ? "s:" : "p:") + (item.insertText ? *item.insertText : item.label);
        if (inserted.contains(text))
            continue;
        inserted.insert(text);
        CompletionItem sorted = item;
        const int kind = item.kind && item.kind->isDouble() ? item.kind->toInt() : 0;
        sorted.sortText = sortGroup(kind) + item.label;
        list.append(std::move(sorted));
    }
    return list;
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

void ZelCompletionSupport::setupCapabilities(const InitializeParams &clientInfo,
                                             InitializeResult &result)
{
    // Snippets unless the client says it cannot take them.
    const std::optional<TextDocumentClientCapabilities> &textDocument =
        clientInfo.capabilities.textDocument;
    const VJsonValue snippets =
        textDocument && textDocument->completion && textDocument->completion->completionItem
            ? textDocument->completion->completionItem->value(u"snippetSupport"_s)
            : VJsonValue();
    m_snippetSupport.store(!snippets.isBool() || snippets.toBool());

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
    request->sendCompletions(
        listForClient(request->completions(doc, completionEngine), m_snippetSupport.load()));
}
