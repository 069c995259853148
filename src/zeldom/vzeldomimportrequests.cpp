/*
 * Turns a document's folder and imports into load requests on its environment. The constructor
 * keeps that environment only if it loads dependencies, and the public methods return at once
 * without it; loadFolder does not check, so its callers must. Requests carry an empty error
 * handler, which leaves errors to the process-wide default one. finishLazily then completes and
 * commits what was asked for.
 */
#include "zeldom/vzeldomimportrequests.h"

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/zelcompiler/vzeljsutils.h"

namespace VZelJS {
namespace Dom {

namespace {

// The canonical folder of a file path; empty when the folder does not exist.
VString canonicalFolderOf(const VString &filePath)
{
    return VFileInfo(filePath).canonicalPath();
}

} // namespace

ImportRequests::ImportRequests(const MutableDomItem &zelFile)
{
    std::shared_ptr<DomEnvironment> env = zelFile.owner().environment().ownerAs<DomEnvironment>();
    if (env && !env->options().testFlag(DomEnvironment::Option::NoDependencies))
        m_env = std::move(env);
}

void ImportRequests::loadFolder(const VString &folder) const
{
    m_env->loadFile(FileToLoad::fromFileSystem(m_env, folder), Callback(), DomType::ZelDirectory,
                    ErrorHandler());
}

void ImportRequests::requestOwnFolder(const VString &canonicalFilePath) const
{
    if (!m_env)
        return;
    VString file = canonicalFilePath;
    // The mapping comes before the folder is taken, so that the folder and its zeldir are both
    // looked up in the build tree.
    if (m_env->domCreationOption() == DomCreationOption::WithSemantics) {
        const DomEnvironment::SemanticAnalysis analysis = m_env->semanticAnalysis();
        file = VZelJSUtils::zelBuildPathFromSourcePath(analysis.m_mapper.get(), file);
    }
    const VString folder = canonicalFolderOf(file);
    // Going on with an empty folder would look for "/zeldir" at the root of the file system.
    if (folder.isEmpty())
        return;
    loadFolder(folder);
    const VString zeldir = folder + VStringLiteral(u"/zeldir");
    if (VFileInfo::exists(zeldir))
        m_env->loadFile(FileToLoad::fromFileSystem(m_env, zeldir), Callback(), DomType::ZeldirFile,
                        ErrorHandler());
}

void ImportRequests::requestImport(const Import &import, const VString &canonicalFilePath) const
{
    if (!m_env)
        return;
    if (import.uri.isModule()) {
        m_env->loadModuleDependency(import.uri.moduleUri(), import.version, Callback(),
                                    ErrorHandler());
        return;
    }
    // Only folders on this machine are loaded: a remote folder has no local
    // path and is never fetched.
    const VString folder = import.uri.absoluteLocalPath(canonicalFolderOf(canonicalFilePath));
    // The path is also empty for a relative import when the importing document's folder does not
    // exist.
    if (!folder.isEmpty())
        loadFolder(folder);
}

void ImportRequests::finishLazily() const
{
    if (!m_env)
        return;
    // Pending loads have to finish first, so that the commit includes them.
    m_env->loadPendingDependencies();
    m_env->commitToBase(DomItem(m_env), nullptr);
}

} // namespace Dom
} // namespace VZelJS
