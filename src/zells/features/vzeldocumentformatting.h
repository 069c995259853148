#pragma once

// The formatting request modules. Both answer with one text edit that
// replaces the whole document; the client's formatting options are not read.
//
// VZelDocumentFormatting ("textDocument/formatting") writes a valid Zel
// document back through the DOM's writers as zelformat writes it: the code of
// its latest parse, with its line ends read as line feeds, loaded as zelformat
// loads it, written with the options of the formatter (its defaults, changed
// by the ".zelformat.ini" that serves the document, searched as zelformat
// searches it) and the line ends they name, so that the text is the one
// zelformat gives. A document that does not parse is refused (code 0); so is
// a write-out that would not read back as the same document.
//
// VZelRangeFormatting ("textDocument/rangeFormatting") re-indents whole
// lines s to e of the range with the line indentation scanner, after
// squeezing runs of white space to one space and at most one empty line; the
// contents of string and template literals are copied unchanged. It works on
// the latest parse's code whether or not it parses.
//
//   VZelDocumentFormatting formatting(&codeModel);
//   server.addServerModule(&formatting);
//
// Both run on the server's thread; the code model must outlive them.

#include "zells/server/vzelbasemodule.h"
#include "zells/settings/vzelformatoptions.h"

#include "lsp/vlspediting.h"

#include "vyr/core/vstring.h"

#include <cstddef>
#include <optional>
#include <variant>

using FormattingResponder = VLspSpecification::LSPResponse<
    std::variant<VList<VLspSpecification::TextEdit>, std::nullptr_t>>;

struct DocumentFormattingRequest
    : BaseRequest<VLspSpecification::DocumentFormattingParams, FormattingResponder>
{};
struct RangeFormattingRequest
    : BaseRequest<VLspSpecification::DocumentRangeFormattingParams, FormattingResponder>
{};

class VZelDocumentFormatting : public VZelBaseModule<DocumentFormattingRequest>
{
public:
    explicit VZelDocumentFormatting(ZelLsp::VZelCodeModel *codeModel);
    ~VZelDocumentFormatting() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<DocumentFormattingRequest> &&request) override;

    // The edit that formats the parsed, valid document `file` with `options`
    // changed by the settings file that serves it, or why there is none.
    static std::optional<VString> formatDocument(const VZelJS::Dom::DomItem &file,
                                                 const VZelFormatOptions &options,
                                                 VLspSpecification::TextEdit &edit);

private:
    VZelFormatOptions formatOptions;
};

class VZelRangeFormatting : public VZelBaseModule<RangeFormattingRequest>
{
public:
    explicit VZelRangeFormatting(ZelLsp::VZelCodeModel *codeModel);
    ~VZelRangeFormatting() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<RangeFormattingRequest> &&request) override;

    // Lines `startLine` to `endLine` (0-based, both included; clipped to the
    // code, swapped when reversed) of `code` re-indented as the module does;
    // the rest of the text unchanged.
    static VString formatLines(const VString &code, int startLine, int endLine);
    // The edit of the whole document that formatLines gives.
    static VLspSpecification::TextEdit rangeEdit(const VString &code, int startLine, int endLine);
};
