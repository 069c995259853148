/*
 * Keeps the code model's open documents in step with the client's open, change and close
 * notifications. Each handler turns the client's URI into the model's url form and works on the
 * entry under that url. Changes are applied to the shared text document under its mutex, with
 * offsetOf mapping line and character positions to offsets; only then is the code model asked to
 * update.
 */
#include "zells/server/textsynchronization.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/codemodel/textdocument.h"
#include "zells/codemodel/vzelcodemodel.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlspnotifysignals.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vstringliteral.h"

#include <algorithm>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using ::VyrPrivateLogging::lspServerLog;

TextSynchronization::TextSynchronization(ZelLsp::VZelCodeModel *codeModel, VObject *parent)
    : VLanguageServerModule(parent), m_codeModel(codeModel)
{}

VString TextSynchronization::name() const
{
    return u"TextSynchonization"_s;
}

void TextSynchronization::registerHandlers(VLanguageServer *server, VLanguageServerProtocol *)
{
    VLspNotifySignals *signals = server->notifySignals();
    connect(signals, &VLspNotifySignals::receivedDidOpenTextDocumentNotification, this,
            &TextSynchronization::didOpenTextDocument);
    connect(signals, &VLspNotifySignals::receivedDidChangeTextDocumentNotification, this,
            &TextSynchronization::didDidChangeTextDocument);
    connect(signals, &VLspNotifySignals::receivedDidCloseTextDocumentNotification, this,
            &TextSynchronization::didCloseTextDocument);
}

void TextSynchronization::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    TextDocumentSyncOptions options;
    options.openClose = true;
    // With incremental sync the client may send only the changed ranges; the change handler also
    // accepts events that carry the whole text.
    options.change = TextDocumentSyncKind::Incremental;
    result.capabilities.textDocumentSync = options;
}

void TextSynchronization::didOpenTextDocument(const DidOpenTextDocumentParams &params)
{
    const VByteArray url = VZelLSUtils::lspUriToZelUrl(params.textDocument.uri);
    m_codeModel->url2Path(url);
    m_codeModel->newOpenFile(url, params.textDocument.version,
                             VString::fromUtf8(params.textDocument.text));
}

int TextSynchronization::offsetOf(const Utils::TextDocument &document, const Position &position)
{
    const int textEnd = document.characterCount();
    if (position.line < 0)
        return 0;
    const Utils::TextBlock block = document.findBlockByNumber(position.line);
    if (!block.isValid())
        return textEnd;
    // The line ends before its break: a line feed, a carriage return, or both.
    int lineEnd = block.position() + block.length();
    // The line feed has to go first: in "\r\n" the carriage return becomes the last character only
    // after that.
    if (lineEnd > block.position() && document.characterAt(lineEnd - 1) == u'\n')
        --lineEnd;
    if (lineEnd > block.position() && document.characterAt(lineEnd - 1) == u'\r')
        --lineEnd;
    const int character = std::max(0, position.character);
    // The outer limit keeps the result inside the text even if the last block's length reaches
    // beyond it.
    return std::min(block.position() + std::min(character, lineEnd - block.position()), textEnd);
}

void TextSynchronization::didDidChangeTextDocument(const DidChangeTextDocumentParams &params)
{
    const VByteArray url = VZelLSUtils::lspUriToZelUrl(params.textDocument.uri);
    m_codeModel->url2Path(url);
    const ZelLsp::OpenDocument document = m_codeModel->openDocumentByUrl(url);
    // Without an open text there is nothing the ranges could refer to, so the whole notification
    // is dropped.
    if (!document.textDocument) {
        vCWarning(lspServerLog) << "Ignoring changes to non open or closed document"
                                << VString::fromUtf8(url);
        return;
    }
    Utils::TextDocument &text = *document.textDocument;
    {
        // Held over the whole batch, so that another thread taking this mutex sees the text and
        // version either before or after all changes, not in between. The block ends before the
        // code model is called.
        VMutexLocker lock(text.mutex());
        // Order matters: each range refers to the text as the preceding changes left it, so
        // offsets are computed afresh for every event.
        for (const TextDocumentContentChangeEvent &change : params.contentChanges) {
            const VString replacement = VString::fromUtf8(change.text);
            if (!change.range) {
                text.setPlainText(replacement);
                continue;
            }
            const int start = offsetOf(text, change.range->start);
            // An end before the start is raised to the start, which turns a reversed range into a
            // plain insertion.
            const int end = std::max(start, offsetOf(text, change.range->end));
            const VString whole = text.toPlainText();
            // Replacing offsets 1 to 3 of "hello" with "X" joins "h", "X" and "lo" into "hXlo".
            text.setPlainText(whole.left(start) + replacement + whole.mid(end));
        }
        text.setVersion(params.textDocument.version);
        if (lspServerLog().isDebugEnabled())
            vCDebug(lspServerLog).noquote().nospace()
                << "text is\n:----------" << text.toPlainText() << "\n_________";
    }
    m_codeModel->addOpenToUpdate(url);
    m_codeModel->openNeedUpdate();
}

void TextSynchronization::didCloseTextDocument(const DidCloseTextDocumentParams &params)
{
    m_codeModel->closeOpenFile(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
}
