#pragma once

// Handles of semantic scopes. A scope read from a document is often filled on
// first use: its handle carries a factory holding the importer, the file path
// and the fill operation, which runs once when the handle is first read.
//
//   VZelJSScope::Ptr / ConstPtr        plain shared pointers
//   VZelJSScopeHandle / ConstHandle    deferred shared handles
//   VZelJSScopeWeakHandle              a deferred handle that does not own
//
// A factory owns what it needs: it keeps the importer alive, so a handle taken
// from a document still loads after the document and its environment are
// gone. The fill operation returns the problems it met; an empty list means
// success.

#include "vyr/core/vdeferredsharedpointer.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"

#include <functional>
#include <memory>

class VZelJSScope;
class VZelJSImporter;

template<> class VDeferredFactory<VZelJSScope> : public VDeferredLoadState
{
public:
    using Fill = std::function<VList<VZelJS::DiagnosticMessage>(
        VZelJSImporter *importer, const VString &filePath,
        const std::shared_ptr<VZelJSScope> &scope)>;

    VDeferredFactory() = default;
    VDeferredFactory(std::shared_ptr<VZelJSImporter> importer, const VString &filePath, Fill fill)
        : m_importer(std::move(importer)), m_filePath(filePath), m_fill(std::move(fill))
    {}

    bool isValid() const { return bool(m_fill); }
    VZelJSImporter *importer() const { return m_importer.get(); }
    const std::shared_ptr<VZelJSImporter> &sharedImporter() const { return m_importer; }
    VString filePath() const { return m_filePath; }

    // Runs the fill operation on `scope`; its problems are kept in
    // diagnostics() of the factory that ran.
    void populate(const std::shared_ptr<VZelJSScope> &scope)
    {
        if (m_fill)
            m_diagnostics = m_fill(m_importer.get(), m_filePath, scope);
    }
    const VList<VZelJS::DiagnosticMessage> &diagnostics() const { return m_diagnostics; }

private:
    std::shared_ptr<VZelJSImporter> m_importer;
    VString m_filePath;
    Fill m_fill;
    VList<VZelJS::DiagnosticMessage> m_diagnostics;
};

using VZelJSScopeHandle = VDeferredSharedPointer<VZelJSScope>;
using VZelJSScopeConstHandle = VDeferredSharedPointer<const VZelJSScope>;
using VZelJSScopeWeakHandle = VDeferredWeakPointer<const VZelJSScope>;
