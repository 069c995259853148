#pragma once

// VZelHover: answers "textDocument/hover" with the documentation of the item
// under the cursor, as markdown, through its own help manager. The
// documentation folder is the code model's documentation root path, applied
// at construction and again whenever it changes.
//
//   VZelHover hover(&codeModel);          // outlived by the model
//   server.addServerModule(&hover);
//
// Without documentation for the position the answer is the default hover
// (empty plain text); a document that is not open is refused by the
// request-module base, one without a parse with error 0
// "Could not find the file ...".

#include "zells/features/helpmanager.h"
#include "zells/server/vzelbasemodule.h"

#include "lsp/vlspcompletion.h"

#include "vyr/core/vloggingcategory.h"

#include <memory>
#include <variant>

namespace ZelLsp {

V_DECLARE_LOGGING_CATEGORY(hoverLog)

struct HoverRequest
    : BaseRequest<
          VLspSpecification::HoverParams,
          VLspSpecification::LSPResponse<std::variant<VLspSpecification::Hover, std::nullptr_t>>>
{};

class VZelHover : public VZelBaseModule<HoverRequest>
{
    V_OBJECT_NAMED(VZelHover, VLanguageServerModule, "ZelLsp::VZelHover")
public:
    // `codeModel` is not owned and must outlive the module.
    explicit VZelHover(VZelCodeModel *codeModel);
    ~VZelHover() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<HoverRequest> &&request) override;

    HelpManager *helpManager() const { return m_helpManager.get(); }

private:
    std::unique_ptr<HelpManager> m_helpManager;
};

} // namespace ZelLsp
