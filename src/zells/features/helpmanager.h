#pragma once

// HelpManager: documentation hints for the items of a document. It loads the
// first help plug-in of the plug-in subfolder "/help" and keeps the provider
// that plug-in makes, registers the help files ("*.vch") of the
// documentation folder with it, turns the item under a position into
// keywords ("Item::width") and identifiers, and extracts the first paragraph
// of the first page that documents one of them.
//
//   HelpManager help;
//   help.setDocumentationRootPath(u"/usr/share/doc/zel"_s);
//   std::optional<VByteArray> text = help.documentationForItem(file, {line, character});
//
// The provider is given a collection file in a temporary folder of this
// manager's own, made when the plug-in is loaded and removed, with all it
// holds, when the manager goes. Without a plug-in or a provider every lookup
// gives nothing. The manager has no lock: one thread uses it (the server's).

#include "zells/features/vzellshelpproviderbase.h"

#include "zells/analysis/vzellsrecords.h"

#include "lsp/vlspbasic.h"

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"

#include <memory>
#include <optional>

class ExtractDocumentation;
class VZelJSTypeResolver;
class VTemporaryDir;

V_DECLARE_LOGGING_CATEGORY(VZelLSHelpUtilsLog)

class HelpManager
{
public:
    using DomItem = VZelJS::Dom::DomItem;
    using DocumentLink = VZelLSHelpProviderBase::DocumentLink;

    HelpManager();
    ~HelpManager();
    HelpManager(const HelpManager &) = delete;
    HelpManager &operator=(const HelpManager &) = delete;

    VString documentationRootPath() const { return m_documentationRootPath; }
    // Registers the help files directly in `path` (a path equal to the
    // current one is ignored); files registered before stay registered.
    void setDocumentationRootPath(const VString &path);
    void registerDocumentations(const VList<VString> &files);

    // The hint for the item at a 0-based position of a parsed document (UTF-8).
    std::optional<VByteArray> documentationForItem(const DomItem &file,
                                                   VLspSpecification::Position position);

    std::optional<VByteArray> extractDocumentation(const DomItem &item);
    std::optional<VByteArray> extractDocumentationForDomElements(const DomItem &item);
    std::optional<VByteArray>
    extractDocumentationForIdentifiers(const DomItem &item,
                                       const VZelLSUtils::ExpressionType &type);
    VList<DocumentLink> collectDocumentationLinks(const DomItem &item,
                                                  const VZelJSScope::ConstPtr &scope,
                                                  const VString &name);
    std::optional<VByteArray> tryExtract(ExtractDocumentation &extractor,
                                         const VList<DocumentLink> &links, const VString &keyword);

    // Null without a plug-in or when it made no provider.
    VZelLSHelpProviderBase *helpProvider() const { return m_helpProvider.get(); }
    // The collection file given to the provider; empty without one.
    VString collectionFile() const { return m_collectionFile; }
    const VHash<VString, VString> &nativeToImportedNames() const { return m_nativeToImportedNames; }

private:
    void loadPlugin();
    void recordImportedNames(const VZelJSTypeResolver &resolver);

    // Declared first: removed last, after the provider and the plug-in.
    std::unique_ptr<VTemporaryDir> m_collectionDir;
    VString m_collectionFile;
    std::unique_ptr<VObject> m_plugin;
    std::unique_ptr<VZelLSHelpProviderBase> m_helpProvider;
    VString m_documentationRootPath;
    VHash<VString, VString> m_nativeToImportedNames;
};
