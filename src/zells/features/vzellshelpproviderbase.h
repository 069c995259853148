#pragma once

// VZelLSHelpProviderBase: what the hover's help manager asks of the
// documentation. A help plug-in (HelpPluginInterface, found in the plug-in
// subfolder "/help") makes one provider; the help manager owns it, registers
// the help files of the documentation folder with it, and asks it for the
// pages that document a keyword ("Item::width") or a bare identifier, then
// for the bytes of those pages.
//
//   provider->addDocumentationFile(u"/docs/brisk.vch"_s);
//   for (const auto &link : provider->linksForKeyword(u"Item::width"_s))
//       VByteArray html = provider->readFileData(link.url);
//
// Providers are used from one thread at a time (the server's).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"

class VZelLSHelpProviderBase : public VObject
{
    V_OBJECT_NAMED(VZelLSHelpProviderBase, VObject, "VZelLSHelpProviderBase")
public:
    // One page that documents what was asked for.
    struct DocumentLink
    {
        VUrl url;
        VString label;
    };

    explicit VZelLSHelpProviderBase(VObject *parent = nullptr) : VObject(parent) {}
    ~VZelLSHelpProviderBase() override;

    // Registers one help file; a file registered before is left as it is.
    virtual void addDocumentationFile(const VString &path) = 0;
    // The bytes of a page that a link names; empty for anything else.
    virtual VByteArray readFileData(const VUrl &url) const = 0;
    virtual VList<DocumentLink> linksForKeyword(const VString &keyword) const = 0;
    // Every keyword the registered files list.
    virtual VStringList keywords() const = 0;
    virtual VList<DocumentLink> linksForIdentifier(const VString &identifier) const = 0;
    // Every identifier the registered files list.
    virtual VStringList identifiers() const = 0;
    // The namespaces of the registered files, each once, in registration
    // order.
    virtual VStringList documentationNamespaces() const = 0;
};
