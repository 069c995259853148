#pragma once

// TextSynchronization: keeps the code model's open documents equal to the
// editor's buffers. "textDocument/didOpen" registers a document with its
// text and version, "textDocument/didChange" applies the edits (incremental
// ranges or whole texts) to the shared text document and queues a new parse,
// "textDocument/didClose" drops the document.
//
// Ranges count lines from 0 (a line feed, a carriage return and line feed
// pair, or a lone carriage return ends a line) and characters in UTF-16 code
// units. A character past the end of its line means the line's end (before
// its break), a line past the last one the end of the text, and an end before
// its start an empty range at the start: no edit reads or writes outside the
// text. All the events of one notification are applied under the text
// document's mutex, so a parse never sees half of them.

#include "lsp/vlanguageservermodule.h"
#include "lsp/vlspworkspace.h"

namespace ZelLsp {
class VZelCodeModel;
}
namespace Utils {
class TextDocument;
}

class TextSynchronization : public VLanguageServerModule
{
    V_OBJECT(TextSynchronization, VLanguageServerModule)
public:
    // `codeModel` is not owned and must outlive the module.
    explicit TextSynchronization(ZelLsp::VZelCodeModel *codeModel, VObject *parent = nullptr);

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;

    void didOpenTextDocument(const VLspSpecification::DidOpenTextDocumentParams &params);
    void didDidChangeTextDocument(const VLspSpecification::DidChangeTextDocumentParams &params);
    void didCloseTextDocument(const VLspSpecification::DidCloseTextDocumentParams &params);

    // The offset in `document` of `position`, clamped into the text as above.
    static int offsetOf(const Utils::TextDocument &document,
                        const VLspSpecification::Position &position);

private:
    ZelLsp::VZelCodeModel *m_codeModel = nullptr;

    V_META_BEGIN
    V_SLOT(didOpenTextDocument)
    V_SLOT(didDidChangeTextDocument)
    V_SLOT(didCloseTextDocument)
    V_META_END
};
