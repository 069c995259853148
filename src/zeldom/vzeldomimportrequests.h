#pragma once

// What the document builder asks its environment to load while it walks a
// document: the document's own folder, the modules and folders its imports
// name. Nothing is asked for when the environment loads no dependencies.

#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vstring.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class DomEnvironment;
class Import;
class MutableDomItem;

class ImportRequests
{
public:
    // zelFile is the document being built, seen from its environment.
    explicit ImportRequests(const MutableDomItem &zelFile);

    // The folder of the document (mapped to the build folder under semantic
    // analysis) and its "zeldir" when the folder holds one.
    void requestOwnFolder(const VString &canonicalFilePath) const;
    // A module import loads its module, a folder import the folder, taken
    // relative to the canonical folder of the importing document.
    void requestImport(const Import &import, const VString &canonicalFilePath) const;
    // With lazy loading: finish what was asked for and commit it to the
    // environment's base before the walk goes on.
    void finishLazily() const;

private:
    void loadFolder(const VString &folder) const;

    std::shared_ptr<DomEnvironment> m_env;
};

} // namespace Dom
} // namespace VZelJS
