#pragma once

// The navigation request modules: go to definition, go to type definition,
// find references and rename. Each answers one request about a position in
// an open Zel document once the code model has parsed the document's text
// of the request (see VZelBaseModule):
//
//   ZelGoToDefinitionSupport definition(&codeModel);
//   server.addServerModule(&definition);   // registers "textDocument/definition"
//
// All four work on the latest parse without errors, and only when it is also
// the latest parse: a document that does not parse now is refused with code
// 0 "Cannot proceed: current ZEL document is invalid! ...". The item worked
// on is the first of the items under the position; none gives "Could not
// find any items at given text location.". A lookup that finds nothing is
// no failure: an empty list, or a rename without changes.
//
// A rename edits every usage and renames the files of component types; it is
// refused (code 0, the file named) when a file would be renamed onto one that
// exists, so nothing is ever overwritten.
//
// The modules live on the server's thread and keep no state of their own;
// the code model is not owned and must outlive them.

#include "zells/server/vzelbasemodule.h"

#include "lsp/vlspediting.h"
#include "lsp/vlspnavigation.h"

#include <cstddef>
#include <optional>
#include <variant>

using DefinitionResponder = VLspSpecification::LSPPartialResponse<
    std::variant<VLspSpecification::Location, VList<VLspSpecification::Location>,
                 VList<VLspSpecification::LocationLink>, std::nullptr_t>,
    std::variant<VList<VLspSpecification::Location>, VList<VLspSpecification::LocationLink>>>;
using ReferencesResponder = VLspSpecification::LSPPartialResponse<
    std::variant<VList<VLspSpecification::Location>, std::nullptr_t>,
    VList<VLspSpecification::Location>>;
using RenameResponder =
    VLspSpecification::LSPResponse<std::variant<VLspSpecification::WorkspaceEdit, std::nullptr_t>>;

struct DefinitionRequest : BaseRequest<VLspSpecification::DefinitionParams, DefinitionResponder>
{};
struct TypeDefinitionRequest
    : BaseRequest<VLspSpecification::TypeDefinitionParams, DefinitionResponder>
{};
struct ReferencesRequest : BaseRequest<VLspSpecification::ReferenceParams, ReferencesResponder>
{};
struct RenameRequest : BaseRequest<VLspSpecification::RenameParams, RenameResponder>
{};

// "ZelDefinitionSupport": "definitionProvider", a list of zero or one location.
class ZelGoToDefinitionSupport : public VZelBaseModule<DefinitionRequest>
{
public:
    explicit ZelGoToDefinitionSupport(ZelLsp::VZelCodeModel *codeModel);
    ~ZelGoToDefinitionSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<DefinitionRequest> &&request) override;
};

// "ZelNavigationSupport": "typeDefinitionProvider", a list of zero or one
// location.
class ZelGoToTypeDefinitionSupport : public VZelBaseModule<TypeDefinitionRequest>
{
public:
    explicit ZelGoToTypeDefinitionSupport(ZelLsp::VZelCodeModel *codeModel);
    ~ZelGoToTypeDefinitionSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<TypeDefinitionRequest> &&request) override;
};

// "ZelFindUsagesSupport": "referencesProvider", every usage in order, the
// declaration included whatever the request asks.
class VZelFindUsagesSupport : public VZelBaseModule<ReferencesRequest>
{
public:
    explicit VZelFindUsagesSupport(ZelLsp::VZelCodeModel *codeModel);
    ~VZelFindUsagesSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<ReferencesRequest> &&request) override;

    // The locations of every usage of `item`, sorted.
    static VList<VLspSpecification::Location> referencesOf(const VZelJS::Dom::DomItem &item);
};

// "ZelRenameSymbolSupport": "renameProvider", a workspace edit of text edits
// grouped by document URI in URI order, then the file renames.
class VZelRenameSymbolSupport : public VZelBaseModule<RenameRequest>
{
public:
    explicit VZelRenameSymbolSupport(ZelLsp::VZelCodeModel *codeModel);
    ~VZelRenameSymbolSupport() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;
    void process(std::unique_ptr<RenameRequest> &&request) override;

    // Fills `edit` with the changes that rename `item` to `newName`, or
    // gives why it cannot be renamed (`edit` then stays as it was).
    static std::optional<VZelLSUtils::RequestError>
    renameEdit(const VZelJS::Dom::DomItem &item, const VString &newName,
               VLspSpecification::WorkspaceEdit &edit);
    // The part of renameEdit after the checks of the name: the edits of
    // every usage of `item` as resolved (`resolved`), refused when a file
    // would be renamed onto one that exists.
    static std::optional<VZelLSUtils::RequestError>
    renameEditFor(const VZelJS::Dom::DomItem &item, const VString &newName,
                  const VZelLSUtils::ExpressionType &resolved,
                  VLspSpecification::WorkspaceEdit &edit);
};
