/*
 * Finds the path, build folders and import paths that belong to a document, runs CMake builds and
 * watches headers. importPathsForFile asks findBuildFolders for the folders and hands them to
 * m_buildInfo; header names taken from a document's types go through a workspace search to the
 * watcher, whose signal only sets m_rebuildPending. m_mutex guards the URL, root and build folder
 * maps, while m_searchMutex guards the tooling settings, m_buildInfo and the names not worth
 * searching for. Neither lock is held while calling a helper that takes it. m_cmakeState starts as
 * CMakeUnknown and is settled by initializeCMakeStatus or disableCMakeCalls.
 */
#include "zells/codemodel/vzelcodemodel.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vfilesystemwatcher.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <algorithm>

// The code model's build folders, import paths, CMake calls and header
// watching.

using namespace Vyr::Literals;
using VZelJS::Dom::DomEnvironment;
using VZelJS::Dom::DomItem;

namespace ZelLsp {

namespace {

// The search near a document looks at its folder and at most six above.
constexpr int buildSearchLevels = 7;
// A folder reached through more nested "_deps" folders is not expanded.
constexpr int maxDepsNesting = 2;

// Gives an empty string for a URL that is not a local file; callers test for that.
VString localPathOfUrl(const VByteArray &url)
{
    return VUrl(VString::fromUtf8(url), VUrl::TolerantMode).toLocalFile();
}

// Empty parts are dropped, so "/a::/b:" gives "/a" and "/b". An empty text gives an empty list,
// which lets findBuildFolders go on to its next source.
VStringList splitPathList(const VString &text)
{
    return text.split(u':', Vyr::SkipEmptyParts);
}

} // namespace

// ---- URLs and workspace roots

VString VZelCodeModel::url2Path(const VByteArray &url, UrlLookup options)
{
    VString oldPath;
    {
        // Held for the look-up only: the disk access below runs without m_mutex, so a slow file
        // system does not block other users of the maps.
        VMutexLocker lock(&m_mutex);
        oldPath = m_pathByUrl.value(url);
    }
    // An empty cached path looks the same as a missing one, so it is resolved again.
    if (options == UseCache && !oldPath.isEmpty())
        return oldPath;
    const VString localPath = localPathOfUrl(url);
    VString path = localPath.isEmpty() ? VString() : VFileInfo(localPath).canonicalFilePath();
    // A file that has no canonical path, such as one not yet on disk, keeps the plain local path.
    if (path.isEmpty())
        path = localPath;
    VMutexLocker lock(&m_mutex);
    // The URL may now resolve elsewhere, for instance through a changed link. Without this the old
    // path would still lead back to the URL in m_urlByPath.
    if (!oldPath.isEmpty() && oldPath != path)
        m_urlByPath.remove(oldPath);
    m_pathByUrl.insert(url, path);
    // When two URLs resolve to one path, the one resolved last is found by importPathsForFile.
    m_urlByPath.insert(path, url);
    return path;
}

void VZelCodeModel::setRootUrls(const VList<VByteArray> &urls)
{
    VMutexLocker lock(&m_mutex);
    m_workspaceRoots = urls;
}

VList<VByteArray> VZelCodeModel::rootUrls() const
{
    VMutexLocker lock(&m_mutex);
    return m_workspaceRoots;
}

void VZelCodeModel::addRootUrls(const VList<VByteArray> &urls)
{
    VMutexLocker lock(&m_mutex);
    for (const VByteArray &url : urls) {
        // Checked against the growing list, so a URL repeated within `urls` is also added once.
        if (!m_workspaceRoots.contains(url))
            m_workspaceRoots.append(url);
    }
}

void VZelCodeModel::removeRootUrls(const VList<VByteArray> &urls)
{
    VMutexLocker lock(&m_mutex);
    for (const VByteArray &url : urls)
        m_workspaceRoots.removeOne(url);
}

// The key is looked up as given: it needs the trailing '/' that setBuildPathsForRootUrl adds, or
// is empty for the folders used when no root matches.
VStringList VZelCodeModel::buildPathsForRootUrl(const VByteArray &url) const
{
    VMutexLocker lock(&m_mutex);
    return m_buildFoldersByRoot.value(url);
}

void VZelCodeModel::setBuildPathsForRootUrl(VByteArray url, const VStringList &paths)
{
    if (!url.isEmpty() && !url.endsWith('/'))
        url.append('/');
    VMutexLocker lock(&m_mutex);
    if (paths.isEmpty())
        m_buildFoldersByRoot.remove(url);
    else
        m_buildFoldersByRoot.insert(url, paths);
}

// ---- Build folders

VStringList VZelCodeModel::buildPathsForFileUrl(const VByteArray &url)
{
    return findBuildFolders(url).folders;
}

// The first source that names a folder wins: the longest matching root, the entry of the empty
// root, ZELLS_BUILD_DIRS, the "buildDir" setting, then a search near the document. Sources are not
// merged. Dependency folders are added to whatever was chosen.
VZelCodeModel::BuildFolders VZelCodeModel::findBuildFolders(const VByteArray &url)
{
    VList<VByteArray> roots;
    {
        // The keys are copied and the lock released because buildPathsForRootUrl and url2Path take
        // m_mutex themselves.
        VMutexLocker lock(&m_mutex);
        roots = m_buildFoldersByRoot.keys();
    }
    std::sort(roots.begin(), roots.end(), [](const VByteArray &a, const VByteArray &b) {
        if (a.size() != b.size())
            return a.size() > b.size();
        return a < b;
    });
    // The empty key sorts last. Every URL starts with it, so it is taken out here and asked for
    // separately below.
    if (!roots.isEmpty() && roots.last().isEmpty())
        roots.removeLast();
    VByteArray urlSlash = url;
    if (!urlSlash.isEmpty() && !urlSlash.endsWith('/'))
        urlSlash.append('/');
    VStringList result;
    for (const VByteArray &root : roots) {
        if (urlSlash.startsWith(root)) {
            result = buildPathsForRootUrl(root);
            break;
        }
    }
    const VString path = url2Path(url, UseCache);
    if (result.isEmpty())
        result = buildPathsForRootUrl(VByteArray());
    if (result.isEmpty())
        result = splitPathList(vEnvironmentVariable("ZELLS_BUILD_DIRS"));
    BuildFolders found;
    // Up to here the user or the client named the folders: only these may
    // be rebuilt.
    found.namedByUser = result;
    // value() takes no path, so search() and the reads after it stay under one lock; another
    // thread's search in between could change what they return. These folders come after
    // namedByUser is set and do not count as named by the user.
    if (result.isEmpty() && m_toolingSettings && !path.isEmpty()) {
        VMutexLocker search(&m_searchMutex);
        // A declared default counts as well as a value read from a file.
        m_toolingSettings->search(path);
        if (m_toolingSettings->isSet(u"buildDir"_s))
            result = splitPathList(m_toolingSettings->value(u"buildDir"_s).toString());
    }
    if (result.isEmpty() && !path.isEmpty())
        result = searchBuildFolderNear(path);
    found.folders = withDependencyFolders(result);
    return found;
}

// Goes up from the document and stops at the first level with an accepted folder, even if a higher
// level has a newer one. Within a level the most recently modified folder wins.
VStringList VZelCodeModel::searchBuildFolderNear(const VString &path) const
{
    const VString documentName = VFileInfo(path).fileName();
    // Removing "." and ".." first makes each later step to path() a real step up.
    VString current = VDir::cleanPath(VFileInfo(path).absoluteFilePath());
    // The first round already steps from the file to its folder: for "/p/a/Main.zel" the levels
    // are "/p/a", "/p" and "/", and then the loop breaks.
    for (int level = 0; level < buildSearchLevels; ++level) {
        const VString parent = VFileInfo(current).path();
        if (parent == current || parent.isEmpty() || current == u"/"_s)
            break;
        current = parent;
        const VFileInfoList subfolders = VDir(current).entryInfoList(
            {u"build*"_s}, VDir::Dirs | VDir::NoDotAndDotDot, VDir::Name | VDir::IgnoreCase);
        VString taken;
        VDateTime takenTime;
        bool any = false;
        for (const VFileInfo &info : subfolders) {
            // The wildcard above lets too much through: for "Main.zel" a folder "build-debug" is
            // listed but rejected here.
            const VString base = info.completeBaseName();
            if (base != u"build"_s && !base.startsWith(u"build-"_s + documentName))
                continue;
            const VDateTime time = info.lastModified();
            // `any` makes the first candidate count whatever its time. The strict comparison keeps
            // the earlier name when times are equal.
            if (!any || time > takenTime) {
                taken = info.absoluteFilePath();
                takenTime = time;
            }
            any = true;
        }
        if (any)
            return {taken};
    }
    return {};
}

// Walks depth first with an explicit stack, so each folder is followed by its dependencies before
// the next given folder. With x and y in "/b1/_deps", the folders "/b1", "/b2" become "/b1",
// "/b1/_deps/y", "/b1/_deps/x", "/b2".
VStringList VZelCodeModel::withDependencyFolders(const VStringList &folders)
{
    VStringList pending = folders;
    // Folders are taken from the end, so reversing keeps the caller's order.
    std::reverse(pending.begin(), pending.end());
    VStringList output;
    while (!pending.isEmpty()) {
        const VString folder = pending.takeLast();
        output.append(folder);
        const VString deps = folder + u"/_deps"_s;
        // The folder is already in the output; only its dependencies are left out.
        // "/b/_deps/x/_deps/y" counts 2 and is expanded, a folder one "_deps" deeper counts 3 and
        // is not.
        if (folder.count(u"/_deps/"_s) > maxDepsNesting || !VFileInfo(deps).isDir())
            continue;
        // Linked folders are not followed, so a link cycle cannot make the
        // list grow without end.
        const VFileInfoList subfolders = VDir(deps).entryInfoList(
            VDir::Dirs | VDir::NoDotAndDotDot | VDir::NoSymLinks, VDir::Name | VDir::IgnoreCase);
        for (const VFileInfo &info : subfolders)
            pending.append(info.absoluteFilePath());
    }
    return output;
}

// ---- Import paths

VStringList VZelCodeModel::importPathsForFile(const VString &fileName)
{
    // Order matters in the result: general import paths first, then the "importPaths" setting,
    // then those from the build folders.
    VStringList result = importPaths();
    if (m_toolingSettings && !fileName.isEmpty()) {
        VMutexLocker search(&m_searchMutex);
        if (m_toolingSettings->search(fileName) && m_toolingSettings->isSet(u"importPaths"_s))
            result += m_toolingSettings->valueAsAbsolutePathList(u"importPaths"_s, fileName);
    }
    VByteArray url;
    {
        // An unknown file gives an empty URL. Then only the empty root's folders and
        // ZELLS_BUILD_DIRS can apply, since the other sources need a root or a path.
        VMutexLocker lock(&m_mutex);
        url = m_urlByPath.value(fileName);
    }
    const VStringList folders = buildPathsForFileUrl(url);
    // Taken only now because buildPathsForFileUrl may lock m_searchMutex itself. m_buildInfo has
    // no lock of its own and keeps what earlier calls read, so folders loaded for other documents
    // can serve this file too.
    VMutexLocker search(&m_searchMutex);
    m_buildInfo.loadSettingsFrom(folders);
    result += m_buildInfo.importPathsFor(fileName);
    return result;
}

void VZelCodeModel::removeDirectory(const VString &path)
{
    VMutexLocker dom(&m_domMutex);
    // Either item may hold no environment, hence the null test.
    for (const DomItem &env : {m_validEnv, m_currentEnv}) {
        if (const std::shared_ptr<DomEnvironment> e = env.ownerAs<DomEnvironment>())
            e->removePath(path);
    }
}

// ---- Header watching

VStringList VZelCodeModel::fileNamesToWatch(const DomItem &item)
{
    if (item.internalKind() != VZelJS::Dom::DomType::ZelFile)
        return {};
    const std::shared_ptr<VZelJS::Dom::ZelFile> file = item.ownerAs<VZelJS::Dom::ZelFile>();
    if (!file)
        return {};
    file->ensurePopulated();
    const std::shared_ptr<VZelJSTypeResolver> resolver = file->typeResolver();
    if (!resolver)
        return {};
    VStringList names;
    const auto &types = resolver->importedTypes();
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        const VZelJSScopeConstHandle &scope = it.value().scope;
        // A type still pending gives no name this time, so its header is not watched through this
        // call.
        if (!scope.data() || scope.isPending())
            continue;
        if (scope.data()->isComposite())
            continue;
        // Only the file name is kept; findFilePathsFromFileNames finds where it lies in the
        // workspace.
        const VString name = VFileInfo(scope.data()->filePath()).fileName();
        if (!name.isEmpty())
            names.append(name);
    }
    // std::unique drops only neighbours that are equal, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Returns every workspace file with a wanted name, so one name can give several paths. The walk
// over the folders runs without m_searchMutex.
VStringList VZelCodeModel::findFilePathsFromFileNames(const VStringList &fileNames)
{
    // Names are compared as they are (ignoring case), never as wildcards.
    VHash<VString, VString> wanted; // case-folded name -> name
    {
        VMutexLocker search(&m_searchMutex);
        for (const VString &name : fileNames) {
            // Names differing only in case share one entry, and the last spelling is kept.
            if (!m_ignoreForWatching.contains(name))
                wanted.insert(name.toCaseFolded(), name);
        }
    }
    if (wanted.isEmpty())
        return {};
    const VList<VByteArray> roots = rootUrls();
    VStringList result;
    VSet<VString> found;
    for (const VByteArray &root : roots) {
        const VString folder = localPathOfUrl(root);
        if (folder.isEmpty())
            continue;
        vCDebug(codeModelLog) << "Searching for files to watch in workspace folder" << folder;
        VDirIterator it(folder, VDir::Files, VDirIterator::Subdirectories);
        while (it.hasNext()) {
            const VFileInfo info = it.nextFileInfo();
            const auto match = wanted.constFind(info.fileName().toCaseFolded());
            if (match == wanted.cend())
                continue;
            found.insert(match.value());
            result.append(info.absoluteFilePath());
        }
    }
    // Names found under no root are remembered, so the next call does not walk the whole workspace
    // for them again.
    VMutexLocker search(&m_searchMutex);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!found.contains(it.value()))
            m_ignoreForWatching.insert(it.value());
    }
    return result;
}

void VZelCodeModel::addFileWatches(const DomItem &item)
{
    const VStringList paths = findFilePathsFromFileNames(fileNamesToWatch(item));
    if (paths.isEmpty())
        return;
    const VStringList failed = m_headerWatcher->addPaths(paths);
    if (!failed.isEmpty() && codeModelLog().isDebugEnabled())
        vCDebug(codeModelLog) << "Cannot watch paths" << failed << "from requested" << paths;
}

void VZelCodeModel::onCppFileChanged(const VString &)
{
    // Only a flag is set, so many changes before it is read ask for one rebuild, and no build runs
    // inside the signal.
    m_rebuildPending.store(true);
}

// ---- CMake

void VZelCodeModel::enableCMakeCalls()
{
    m_cmakeCallsEnabled.store(true);
}

void VZelCodeModel::initializeCMakeStatus(const VString &path)
{
    if (m_toolingSettings && !path.isEmpty()) {
        // The inner block ends the lock before cmake is started, which can take as long as
        // m_cmakeTimeoutMs.
        bool off = false;
        {
            VMutexLocker search(&m_searchMutex);
            m_toolingSettings->search(path);
            off = m_toolingSettings->isSet(u"no-cmake-calls"_s) &&
                  m_toolingSettings->value(u"no-cmake-calls"_s).toBool();
        }
        if (off) {
            vWarning() << "Disabling CMake calls via .zells.ini setting.";
            CMakeState expected = CMakeUnknown;
            m_cmakeState.compare_exchange_strong(expected, CMakeDisabled);
            return;
        }
    }
    VProcess process;
    process.start(u"cmake"_s, {u"--version"_s});
    // A cmake that does not start, overruns, crashes or returns a non-zero code counts as not
    // working.
    const bool works = process.waitForFinished(m_cmakeTimeoutMs.load()) &&
                       process.exitStatus() == VProcess::NormalExit && process.exitCode() == 0;
    // Only CMakeUnknown is ever replaced here, so a second call cannot connect the watcher twice.
    CMakeState expected = CMakeUnknown;
    if (!works) {
        m_cmakeState.compare_exchange_strong(expected, CMakeDisabled);
        vWarning() << "Disabling CMake calls because CMake was not found.";
        return;
    }
    // disableCMakeCalls() may have come first: then nothing is connected.
    if (m_cmakeState.compare_exchange_strong(expected, CMakeAvailable))
        VObject::connect(m_headerWatcher.get(), &VFileSystemWatcher::fileChanged, this,
                         &VZelCodeModel::onCppFileChanged);
}

// Builds the folders one after the other and goes on after a failure; the result is true only if
// every build run succeeded. Folders without ".cmake" are skipped, so a list with none to build
// gives true. The time limit is per folder: two folders at 5000 ms can take about 12 seconds,
// counting the wait after each kill.
bool VZelCodeModel::callCMakeBuild(const VStringList &buildPaths, int timeoutMs)
{
    bool success = true;
    for (const VString &buildPath : buildPaths) {
        if (!VFileInfo::exists(buildPath + u"/.cmake"_s))
            continue;
        const auto [program, arguments] = VZelLSUtils::cmakeBuildCommand(buildPath);
        vCDebug(codeModelLog) << "Running" << program << arguments;
        VProcess process;
        // The build tool that cmake starts, and what that starts, stay in
        // cmake's own group, so an overrun ends them all.
        process.setOwnProcessGroup(true);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(timeoutMs);
        if (!finished) {
            // An overrun command does not outlive its turn, nor does anything
            // it started: a later rebuild never overlaps it.
            process.killProcessGroup();
            // Gives the killed command up to a second to end before the next folder starts.
            process.waitForFinished(1000);
        }
        // `finished` comes from the first wait, so a killed command is a failure even if the
        // second wait succeeds.
        const bool ok =
            finished && process.exitStatus() == VProcess::NormalExit && process.exitCode() == 0;
        success = success && ok;
        vCDebug(codeModelLog) << program << arguments << "terminated with" << process.exitCode();
    }
    return success;
}

void VZelCodeModel::disableCMakeCalls()
{
    // Stored whatever the state was, and before the watcher is touched: an initializeCMakeStatus
    // still waiting for cmake then fails its exchange and connects nothing.
    m_cmakeState.store(CMakeDisabled);
    const VStringList watched = m_headerWatcher->files() + m_headerWatcher->directories();
    if (!watched.isEmpty())
        m_headerWatcher->removePaths(watched);
    VObject::disconnect(m_headerWatcher.get(), &VFileSystemWatcher::fileChanged, nullptr, nullptr);
}

} // namespace ZelLsp
