#pragma once

// ZelLsp::VZellsBuildInformation: what build folders tell the language server
// about a project, read from "<build folder>/.vyr/.zells.build.ini": a
// documentation folder ("docDir" at the top level) and, per source folder (a
// group named by the folder's absolute path with every '/' written
// "<SLASH>"), the import paths of the documents below it ("importPaths",
// separated by ':').
//
//   info.loadSettingsFrom(buildFolders);
//   VStringList paths = info.importPathsFor(u"/p/src/Main.zel"_s);
//
// - Each build folder is looked at once in the object's life, even when its
//   file appears or changes later; what was read only grows.
// - A source folder serves the files below it on whole path components:
//   "/p/src" serves "/p/src/x.zel" and "/p/src/a/y.zel", never
//   "/p/src2/x.zel". The deepest folder that serves a file wins; on equal
//   folders the one read first.
// - Relative import paths are taken against the source folder they were
//   written for.
// - No lock: the owner serialises its use.

#include "vyr/core/vlist.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

namespace ZelLsp {

struct ModuleSetting
{
    VString folder;
    VStringList imports;
};

class VZellsBuildInformation
{
public:
    VZellsBuildInformation() = default;

    // Reads the settings file of every build folder not looked at before.
    void loadSettingsFrom(const VStringList &buildPaths);
    // The import paths of the source folder that serves `filePath`, relative
    // entries made absolute; empty when no folder serves it.
    VStringList importPathsFor(const VString &filePath) const;

    VString documentationFolder() const { return m_documentationFolder; }
    const VList<ModuleSetting> &modules() const { return m_modules; }
    const VSet<VString> &foldersRead() const { return m_foldersRead; }

private:
    VString m_documentationFolder;
    VList<ModuleSetting> m_modules;
    VSet<VString> m_foldersRead;
};

} // namespace ZelLsp
