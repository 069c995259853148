/*
 * Answers semantic token requests for a whole document, for the changes since an earlier answer
 * and for a range. Each handler passes its request through startRequest(), which finds the parsed
 * file or deals with the request itself, and then has the tokens encoded in its own mode. The full
 * and delta handlers meet in the code model: both store their encoding under a fresh result id,
 * and the delta handler compares against what is stored. The module owns the handlers, forwards
 * registration, waiting and stopping to them, and sets their modes while it announces the
 * capability.
 */
#include "zells/features/vzelhighlightsupport.h"

#include "zells/features/highlightingvisitor.h"

#include "zells/analysis/vzellsrecords.h"
#include "zells/analysis/vzellsutils.h"

#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspservercapabilities.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

namespace ZelLsp {

namespace {

// The parsed document a request names; empty when it is not open or its
// latest parse is not valid.
struct TokenDocument
{
    VZelJS::Dom::DomItem file;
    VString code;
};

// The common start of a request: the parsed document it names, or nothing
// once the request has been dealt with (no request, or refused because the
// document's latest parse is not valid).
template<class Request>
std::optional<TokenDocument> startRequest(VZelCodeModel *codeModel,
                                          const std::unique_ptr<Request> &request)
{
    // Without a request there is no response object to refuse through, so this case is logged and
    // nothing is sent.
    if (!request) {
        vCWarning(ZelHighlighting::semanticTokens) << "No semantic token request is available!";
        return std::nullopt;
    }
    const OpenDocument doc = codeModel->openDocumentByUrl(
        VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri));
    const VZelJS::Dom::DomItem file = doc.snapshot.doc.fileObject(VZelJS::Dom::GoTo::MostLikely);
    const VZelJS::Dom::ZelFile *zelFile = file.as<VZelJS::Dom::ZelFile>();
    // One refusal covers both a file item that holds no ZelFile and a ZelFile whose parse is not
    // valid. The callers must not answer again after an empty result.
    if (!zelFile || !zelFile->isValid()) {
        request->response.sendErrorResponse(semanticTokensInvalidDocumentCode,
                                            semanticTokensInvalidDocumentMessage);
        return std::nullopt;
    }
    // Item and code come from the same ZelFile, so offsets computed in the code fit the tokens
    // collected from the item.
    return TokenDocument{file, zelFile->code()};
}

VByteArray nextResultId(VZelCodeModel *codeModel)
{
    return codeModel->advanceTokenResultId(
        [](VByteArray &resultId) { ZelHighlighting::Utils::updateResultID(resultId); });
}

// Positions compare by line, then character.
bool before(const VLspSpecification::Position &a, const VLspSpecification::Position &b)
{
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// The offsets of a range that lies in the text and does not run backwards.
std::optional<ZelHighlighting::HighlightsRange> offsetsOf(const VString &code,
                                                          const VLspSpecification::Range &range)
{
    // A range from 3:4 to 3:1 is rejected, while 3:4 to 3:4 passes as an empty range because
    // before() is strict.
    if (range.start.line < 0 || range.start.character < 0 || range.end.line < 0 ||
        range.end.character < 0 || before(range.end, range.start))
        return std::nullopt;
    // The row of the end of the text is the last line a range may start on. Only the start is held
    // to it; an end line further down goes on to textOffsetFrom().
    const int lastRow = VZelLSUtils::textRowAndColumnFrom(code, code.size()).row;
    if (range.start.line > lastRow)
        return std::nullopt;
    return ZelHighlighting::HighlightsRange{
        int(VZelLSUtils::textOffsetFrom(code, range.start.line, range.start.character)),
        int(VZelLSUtils::textOffsetFrom(code, range.end.line, range.end.character))};
}

} // namespace

// ---- Full

void SemanticTokenFullHandler::registerHandlers(VLanguageServer *,
                                                VLanguageServerProtocol *protocol)
{
    protocol->registerSemanticTokensRequestHandler(getRequestHandler());
}

void SemanticTokenFullHandler::process(std::unique_ptr<SemanticTokensFullRequest> &&request)
{
    const std::optional<TokenDocument> doc = startRequest(codeModel, request);
    if (!doc)
        return;
    const VByteArray &uri = request->parameters.textDocument.uri;
    const VList<int> encoded = ZelHighlighting::Utils::collectTokens(doc->file, std::nullopt, mode);
    // Leaves before an id is drawn: a null answer uses up no result id and leaves the document's
    // record as it was.
    if (encoded.isEmpty()) {
        request->response.sendSuccessfullResponse(nullptr);
        return;
    }
    const VByteArray resultId = nextResultId(codeModel);
    // The id stored here is the one sent below, so a later delta request that names it is compared
    // with exactly these tokens.
    codeModel->setRegisteredTokens(VZelLSUtils::lspUriToZelUrl(uri), {resultId, encoded});
    request->response.sendSuccessfullResponse(VLspSpecification::SemanticTokens{resultId, encoded});
}

// ---- Delta

void SemanticTokenDeltaHandler::registerHandlers(VLanguageServer *,
                                                 VLanguageServerProtocol *protocol)
{
    protocol->registerSemanticTokensDeltaRequestHandler(getRequestHandler());
}

void SemanticTokenDeltaHandler::process(std::unique_ptr<SemanticTokensDeltaRequest> &&request)
{
    const std::optional<TokenDocument> doc = startRequest(codeModel, request);
    if (!doc)
        return;
    const VByteArray url = VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri);
    const VList<int> encoded = ZelHighlighting::Utils::collectTokens(doc->file, std::nullopt, mode);
    // Must be read before setRegisteredTokens() replaces the record, since the diff needs the old
    // tokens. Say the record holds id A: a request naming A gets the edits and the record moves on
    // to B, so naming A once more gets full tokens. The check for an empty id keeps a document
    // without a record from matching an empty previous id.
    const SemanticTokenState last = codeModel->registeredTokens(url);
    const VByteArray resultId = nextResultId(codeModel);
    // Only the id last sent for this very document makes a delta.
    const bool isDelta =
        !last.resultId.isEmpty() && request->parameters.previousResultId == last.resultId;
    // Stored whichever answer follows, so the next delta starts from this encoding.
    codeModel->setRegisteredTokens(url, {resultId, encoded});
    // Tested before the empty case: a document that has lost all its tokens still gets the edits
    // that remove them, not null.
    if (isDelta)
        request->response.sendSuccessfullResponse(VLspSpecification::SemanticTokensDelta{
            resultId, ZelHighlighting::Utils::computeDiff(last.previousTokens, encoded)});
    else if (encoded.isEmpty())
        request->response.sendSuccessfullResponse(nullptr);
    else
        request->response.sendSuccessfullResponse(
            VLspSpecification::SemanticTokens{resultId, encoded});
}

// ---- VLspSpecification::Range

void SemanticTokenRangeHandler::registerHandlers(VLanguageServer *,
                                                 VLanguageServerProtocol *protocol)
{
    protocol->registerSemanticTokensRangeRequestHandler(getRequestHandler());
}

void SemanticTokenRangeHandler::process(std::unique_ptr<SemanticTokensRangeRequest> &&request)
{
    const std::optional<TokenDocument> doc = startRequest(codeModel, request);
    if (!doc)
        return;
    const std::optional<ZelHighlighting::HighlightsRange> range =
        offsetsOf(doc->code, request->parameters.range);
    // An unusable range must not reach collectTokens() as an empty optional, because there it
    // stands for the whole document, as in the full and delta handlers. It becomes an empty token
    // list here, and so a null answer.
    const VList<int> encoded =
        range ? ZelHighlighting::Utils::collectTokens(doc->file, range, mode) : VList<int>();
    if (encoded.isEmpty()) {
        request->response.sendSuccessfullResponse(nullptr);
        return;
    }
    // The id is sent but not recorded with the tokens, so a delta request that names it gets full
    // tokens.
    request->response.sendSuccessfullResponse(
        VLspSpecification::SemanticTokens{nextResultId(codeModel), encoded});
}

// ---- The module

VZelHighlightSupport::VZelHighlightSupport(VZelCodeModel *codeModel)
    : m_full(codeModel), m_delta(codeModel), m_range(codeModel)
{}

VString VZelHighlightSupport::name() const
{
    return u"VZelHighlightSupport"_s;
}

bool VZelHighlightSupport::waitForRequests(int timeoutMs)
{
    // The first two results are kept in variables so that a failed wait does not skip the waits
    // after it. Each handler gets the full timeout in turn: with 100 ms the call can take about
    // 300 ms.
    const bool full = m_full.waitForRequests(timeoutMs);
    const bool delta = m_delta.waitForRequests(timeoutMs);
    return m_range.waitForRequests(timeoutMs) && full && delta;
}

void VZelHighlightSupport::stopRequests()
{
    m_full.stopRequests();
    m_delta.stopRequests();
    m_range.stopRequests();
}

void VZelHighlightSupport::registerHandlers(VLanguageServer *server,
                                            VLanguageServerProtocol *protocol)
{
    // The handlers are members, not modules added to the server on their own, so both registering
    // and watching have to be passed on to each of them.
    m_full.registerHandlers(server, protocol);
    m_delta.registerHandlers(server, protocol);
    m_range.registerHandlers(server, protocol);
    m_full.watchServer(server);
    m_delta.watchServer(server);
    m_range.watchServer(server);
}

void VZelHighlightSupport::setupCapabilities(const VLspSpecification::InitializeParams &params,
                                             VLspSpecification::InitializeResult &result)
{
    // Only a JSON boolean true switches the mode; a missing option, false, or a string or number
    // leaves the handlers as they are. All three change together because the client is given a
    // single legend.
    if (params.initializationOptions) {
        const VJsonValue atelier = (*params.initializationOptions)[u"atelierHighlighting"];
        if (atelier.isBool() && atelier.toBool()) {
            m_full.mode = ZelHighlighting::HighlightingMode::AtelierLegend;
            m_delta.mode = ZelHighlighting::HighlightingMode::AtelierLegend;
            m_range.mode = ZelHighlighting::HighlightingMode::AtelierLegend;
        }
    }
    VLspSpecification::SemanticTokensOptions options;
    // Encoded tokens refer to types by their index in this list and to modifiers by bit position,
    // so the order of both lists is part of the protocol. The same lists are announced in either
    // mode.
    options.legend.tokenTypes = ZelHighlighting::extendedTokenTypesList();
    options.legend.tokenModifiers = ZelHighlighting::defaultTokenModifiersList();
    options.range = true;
    // An object instead of a plain true announces full requests and, with them, deltas.
    options.full = VJsonObject{{u"delta"_s, true}};
    result.capabilities.semanticTokensProvider = options;
}

} // namespace ZelLsp
