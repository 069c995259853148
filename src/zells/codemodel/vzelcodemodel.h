#pragma once

// ZelLsp::VZelCodeModel: the language server's model of the documents the
// editor has open. Per open document it keeps the editor text (a
// Utils::TextDocument) and a snapshot of the analysis: the DOM item of the
// latest parse and of the latest parse without errors, each with the client
// version it was made from. It also finds the build folders and import paths
// under which a document's modules resolve, runs CMake on the build folders
// the user named (only once the owner allowed it), and holds the state the
// language-server features share.
//
//   VZelCodeModel model(nullptr, &settings);
//   connect(&model, &VZelCodeModel::updatedSnapshot, this, &Me::onParsed);
//   model.newOpenFile(url, 1, text);        // parsed on the update task
//   OpenDocumentSnapshot s = model.snapshotByUrl(url);
//
// Threads and locks:
// - The owner's thread constructs and destroys the model and feeds it texts.
//   Parses run in one update task on the global thread pool, one document at
//   a time; newDocForOpenFile may also be called directly, and then waits for
//   the parse under way (the parse lock): the DOM environments change on one
//   thread at a time.
// - The update task hands each parse to one of the model's two parse
//   threads, in turn, and waits for it. A snapshot a parse replaces is freed
//   on the parse thread that made it, while the other one goes on with the
//   new version: the allocator gives each thread a heap of its own, so that
//   free and the new document's allocations do not wait for each other's
//   heap lock (freeing a thread's blocks on any other thread does). The
//   task ends once that free has ended too. A snapshot replaced by a direct
//   call, or made on the same thread, is freed when newDocForOpenFile
//   returns, as the call's last work.
// - The DOM lock (domMutex(), recursive) is held by whoever changes the DOM
//   environments: the loading and commit of a parse and removeDirectory.
//   Readers of snapshots (the request modules, the lint) take no lock of the
//   model, so that no request waits for the parse of another document: a
//   snapshot handed out never changes, the environments guard their tables,
//   and a document's lazy parts (its scopes, locations and components) are
//   filled once, under the DOM's own locks, by whichever thread reads first.
//   It is not held while CMake runs.
// - The code-model mutex guards the tables; it is held only for short
//   sections, never across a parse, a file walk or a process. Lock order:
//   parse lock, then the DOM lock, then the search lock, then the code-model
//   mutex, then a text document's mutex.
// - The search lock serialises the settings searches, the build-folder
//   settings and the header names not found, which the update task and lint
//   retries (on the server's thread) both reach.
// - No signal is emitted with a lock held, so receivers may call back.
// - Every parse gets a new DOM layer and new semantic scopes: a snapshot
//   handed out never changes, whatever is parsed after it.
//
// CMake: no "cmake" is ever started unless the owner called
// enableCMakeCalls(). Then the first parse asks "cmake --version"; when that
// works, the build folders the user or client named (root or global build
// folders, "ZELLS_BUILD_DIRS") that hold a ".cmake" entry are rebuilt at the
// first parse and after a watched header changed. Folders found by the
// search near a document or named by "buildDir" only give import paths.
// "no-cmake-calls" in ".zells.ini" and disableCMakeCalls() switch calls off
// for good. Commands are argument lists, never a shell line.

#include "zells/codemodel/textdocument.h"
#include "zells/codemodel/vzellsbuildinformation.h"

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vflags.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class VFactoryLoader;
class VFileSystemWatcher;
class VThreadPool;
class VZelToolingSettings;

namespace ZelLsp {

// "vyr.languageserver.codemodel": the model's progress, at debug level.
V_DECLARE_LOGGING_CATEGORY(codeModelLog)

struct OpenDocumentSnapshot
{
    enum DumpOption { NoDocText = 0, LatestDocText = 1, ValidDocText = 2, AllDocText = 3 };
    V_DECLARE_FLAGS(DumpOptions, DumpOption)

    VByteArray url;
    std::optional<int> docVersion;
    VZelJS::Dom::DomItem doc;
    std::optional<int> validDocVersion;
    VZelJS::Dom::DomItem validDoc;
    std::optional<int> scopeVersion;
    VDateTime scopeDependenciesLoadTime;
    bool scopeDependenciesChanged = false;
    VZelJSScopeHandle fileScope;

    // Writes the snapshot, one field a line between "{" and "}"; the flags
    // choose which document texts are written whole (otherwise their length).
    VDebug dump(VDebug dbg, DumpOptions flags = NoDocText) const;
};

struct OpenDocument
{
    OpenDocumentSnapshot snapshot;
    // Null for a URL that is not open; shared with the model.
    std::shared_ptr<Utils::TextDocument> textDocument;
};

// The semantic tokens last sent for one open document and the result id they
// went with (empty before the first answer).
struct SemanticTokenState
{
    VByteArray resultId;
    VList<int> previousTokens;
};

class VZelCodeModel : public VObject
{
    V_OBJECT_NAMED(VZelCodeModel, VObject, "ZelLsp::VZelCodeModel")

public:
    enum CMakeState { CMakeUnknown = 0, CMakeAvailable = 1, CMakeDisabled = 2 };
    enum UrlLookup { UseCache = 0, ForceRefresh = 1 };

    // `settings` (may be null) is not owned and must outlive the model.
    explicit VZelCodeModel(VObject *parent = nullptr, VZelToolingSettings *settings = nullptr);
    // Drops the queued documents and waits for the parse under way.
    ~VZelCodeModel() override;
    // Stops the update task for good: the queued documents are dropped, no
    // task starts any more, and the call returns once the task under way
    // (and its signals' direct receivers) and any direct parse have ended.
    void stopUpdating();

    // --- Open documents (owner's thread).

    // Records the text and version of `url` (an open document keeps its
    // snapshot) and queues it for parsing.
    void newOpenFile(const VByteArray &url, int version, const VString &docText);
    void addOpenToUpdate(const VByteArray &url);
    // Starts the update task when work is queued and none runs.
    void openNeedUpdate();
    void closeOpenFile(const VByteArray &url);
    // Copies taken under the mutex; a default record for a URL not open.
    OpenDocument openDocumentByUrl(const VByteArray &url);
    OpenDocumentSnapshot snapshotByUrl(const VByteArray &url);
    // Parses `docText` as `version` of `url` on the calling thread and stores
    // the result when the document is still open and the version still its
    // latest; emits updatedSnapshot unless it was closed or overtaken.
    void newDocForOpenFile(const VByteArray &url, int version, const VString &docText);

    // --- Shared state.

    // Semantic tokens: one result-id counter for all documents (a decimal
    // number, "0" before the first id), and per open document the tokens
    // last sent; a document's record goes when it closes.
    VByteArray tokenResultId() const;
    // Applies `advance` to the counter under the model's lock; the new id.
    VByteArray advanceTokenResultId(const std::function<void(VByteArray &)> &advance);
    // A record with an empty id when none was kept for `url`.
    SemanticTokenState registeredTokens(const VByteArray &url) const;
    // Kept only while `url` is open.
    void setRegisteredTokens(const VByteArray &url, const SemanticTokenState &state);
    VString documentationRoot() const;
    void setDocumentationRootPath(const VString &path);
    VFactoryLoader *completionPluginLoader() const { return m_completionPluginLoader.get(); }
    VZelJS::Dom::DomItem currentEnv() const { return m_currentEnv; }
    VZelJS::Dom::DomItem validEnv() const { return m_validEnv; }
    // Header names searched for and not found in any workspace folder.
    VSet<VString> ignoreForWatching() const;

    // The model's own import paths: the first search paths of every document
    // (initially the installed Zel modules). Setting them updates both DOM
    // environments; documents parsed later use them.
    VStringList importPaths() const;
    void setImportPaths(const VStringList &paths);

    // --- Workspace roots, build folders and import paths.

    VString url2Path(const VByteArray &url, UrlLookup options = UseCache);
    void setRootUrls(const VList<VByteArray> &urls);
    VList<VByteArray> rootUrls() const;
    void addRootUrls(const VList<VByteArray> &urls);
    void removeRootUrls(const VList<VByteArray> &urls);
    VStringList buildPathsForRootUrl(const VByteArray &url) const;
    void setBuildPathsForRootUrl(VByteArray url, const VStringList &paths);
    // The build folders of a document, each followed by its dependency build
    // folders (below "_deps").
    VStringList buildPathsForFileUrl(const VByteArray &url);
    // The model's import paths, then ".zells.ini"'s "importPaths", then what
    // the build folders' settings give for the document's source folder.
    VStringList importPathsForFile(const VString &fileName);
    // Forgets every document below `path` in both environments.
    void removeDirectory(const VString &path);

    // The lock of the writers of the DOM environments (see above).
    VRecursiveMutex *domMutex() const { return &m_domMutex; }

    // --- Header watching and CMake.

    // The header names of the natively implemented types a document imports,
    // sorted, without duplicates.
    static VStringList fileNamesToWatch(const VZelJS::Dom::DomItem &item);
    // The paths of files with these names in the workspace folders (names
    // compared literally, links not followed); names found nowhere are
    // remembered and never searched again.
    VStringList findFilePathsFromFileNames(const VStringList &fileNames);
    void addFileWatches(const VZelJS::Dom::DomItem &item);
    // Sets a rebuild due.
    void onCppFileChanged(const VString &path);

    // Allows CMake calls (off by default); no effect once they are disabled.
    void enableCMakeCalls();
    bool cmakeCallsEnabled() const { return m_cmakeCallsEnabled.load(); }
    // How long each "cmake" process may run (30000 ms by default).
    void setCMakeTimeout(int msecs) { m_cmakeTimeoutMs.store(msecs); }
    CMakeState cmakeState() const { return m_cmakeState.load(); }
    void initializeCMakeStatus(const VString &path);
    // Runs the build command of every folder that holds a ".cmake" entry, one
    // after another; true when all that ran succeeded (and when none ran). A
    // command that overruns `timeoutMs` is killed and counts as failed.
    static bool callCMakeBuild(const VStringList &buildPaths, int timeoutMs = 30000);
    // Switches CMake calls off for good and stops watching headers.
    void disableCMakeCalls();

    // Emitted when the update of `url` has finished, on the thread that
    // parsed, without any lock held.
    void updatedSnapshot(const VByteArray &url) V_SIGNAL_BODY(updatedSnapshot, url)
        // Emitted without any lock held.
        void documentationRootPathChanged(const VString &path)
            V_SIGNAL_BODY(documentationRootPathChanged, path)

                private :
        // Where the build folders of a document came from: only the named ones
        // may be rebuilt.
        struct BuildFolders
    {
        VStringList folders;     // with the dependency folders
        VStringList namedByUser; // roots, global folders, environment
    };
    BuildFolders findBuildFolders(const VByteArray &url);
    VStringList searchBuildFolderNear(const VString &path) const;
    static VStringList withDependencyFolders(const VStringList &folders);
    bool openUpdateSome();
    void openUpdate(const VByteArray &url);
    void openUpdateStart();
    void openUpdateEnd();
    // Stores the parse as the snapshot; false when nothing may be signalled.
    // `replaced` receives the snapshot as it was, so that the caller frees
    // the trees it alone still holds when it chooses, and `replacedBy` the
    // parse thread that made its document (-1: none, or another thread).
    bool storeSnapshot(const VByteArray &url, int version, const VZelJS::Dom::Path &path,
                       OpenDocumentSnapshot *replaced, int *replacedBy);
    // The parse thread (0 or 1) of this model the caller runs on, or -1.
    int currentParseThread() const;

    mutable VMutex m_mutex;
    // One parse at a time, whichever thread calls.
    VMutex m_parseMutex;
    mutable VRecursiveMutex m_domMutex;
    // Settings searches, m_buildInfo and m_ignoreForWatching.
    mutable VMutex m_searchMutex;
    int m_runningUpdates = 0;
    bool m_updatesStopped = false;
    VStringList m_defaultImportPaths;
    VZelJS::Dom::DomItem m_currentEnv;
    VZelJS::Dom::DomItem m_validEnv;
    VByteArray m_lastPickedUrl;
    VSet<VByteArray> m_urlsToUpdate;
    VHash<VByteArray, VStringList> m_buildFoldersByRoot;
    VList<VByteArray> m_workspaceRoots;
    VHash<VByteArray, VString> m_pathByUrl;
    VHash<VString, VByteArray> m_urlByPath;
    VHash<VByteArray, OpenDocument> m_documents;
    VZelToolingSettings *m_toolingSettings = nullptr;
    VZellsBuildInformation m_buildInfo;
    std::unique_ptr<VFileSystemWatcher> m_headerWatcher;
    std::unique_ptr<VFactoryLoader> m_completionPluginLoader;
    std::atomic<bool> m_rebuildPending{true};
    std::atomic<CMakeState> m_cmakeState{CMakeUnknown};
    std::atomic<bool> m_cmakeCallsEnabled{false};
    std::atomic<int> m_cmakeTimeoutMs{30000};
    VByteArray m_tokenResultId = VByteArray("0");
    VHash<VByteArray, SemanticTokenState> m_tokenStates;
    VString m_documentationRoot;
    VSet<VString> m_ignoreForWatching;
    // Per open document, the parse thread that made its snapshot's document
    // (absent: another thread).
    VHash<VByteArray, int> m_snapshotParseThread;
    // The parse thread the update task gives its next parse (task only).
    int m_nextParseThread = 0;
    // Declared last, so that they are joined first when the model goes: a
    // free still queued there holds no part of the model.
    std::unique_ptr<VThreadPool> m_parseThreads[2];

    V_META_BEGIN
    V_SIGNAL(updatedSnapshot)
    V_SIGNAL(documentationRootPathChanged)
    V_SLOT(onCppFileChanged)
    V_META_END
};

} // namespace ZelLsp

V_DECLARE_OPERATORS_FOR_FLAGS(ZelLsp::OpenDocumentSnapshot::DumpOptions)
