/*
 * Takes editor texts in, parses them in the background and publishes the results as snapshots.
 * newOpenFile records a text and queues its URL; a single pool task then picks URLs one by one,
 * and openUpdate passes each to one of two parse threads. There newDocForOpenFile loads the text
 * into a DOM layer, commits it, lets storeSnapshot put the result into the document's record and
 * emits updatedSnapshot. The queue, the records and the running count share m_mutex, while
 * m_parseMutex keeps parses apart. Versions are compared before and after a parse, so that a late
 * result does not replace a newer one.
 */
#include "zells/codemodel/vzelcodemodel.h"
#include "zells/codemodel/vzellsplugininterface.h"

#include "zells/settings/vzeltoolingsettings.h"

#include "lsp/vlanguageserver.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vfilesystemwatcher.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vthread.h"
#include "vyr/core/vthreadpool.h"

#include <latch>

// Open documents, snapshots and the update task of the code model. The build
// folders, import paths, CMake and header watching are in
// vzelcodemodelbuild.cpp.

using namespace Vyr::Literals;
using VyrPrivateLogging::lspServerLog;
using VZelJS::Dom::DomEnvironment;
using VZelJS::Dom::DomItem;
using VZelJS::Dom::Path;

namespace ZelLsp {

V_LOGGING_CATEGORY(codeModelLog, "vyr.languageserver.codemodel", VtWarningMsg)

namespace {

// The current and the valid environment are both made here, with the same options. Parses do not
// load into them directly: each loads into a copy that is committed afterwards.
std::shared_ptr<DomEnvironment> newRootEnvironment(const VStringList &importPaths)
{
    return std::make_shared<DomEnvironment>(importPaths, DomEnvironment::Option::SingleThreaded,
                                            VZelJS::Dom::DomCreationOption::WithSemantics);
}

void writeVersion(VDebug &dbg, const std::optional<int> &version)
{
    if (version)
        dbg << *version;
    else
        dbg << "*none*";
}

// With `whole` the text is written between two rulers, otherwise only its length: a code of 120
// units under the label "doc" gives "  doc:120chars" once dump has switched the spacing off.
void writeDocText(VDebug &dbg, const char *label, const DomItem &doc, bool whole)
{
    const VString code = doc.field(u"code").value().toString();
    if (whole) {
        dbg << "  " << label << ": ------------\n" << code << "\n==========\n";
        return;
    }
    dbg << "  " << label << ":";
    if (!doc)
        dbg << "*none*";
    else
        dbg << VString(u"%1chars"_s).arg(code.size());
    dbg << "\n";
}

// A text of a URL for messages.
VString urlText(const VByteArray &url)
{
    return VString::fromUtf8(url);
}

// The model and parse thread the calling thread runs a parse for, set by the
// task for the time of the parse.
thread_local const VZelCodeModel *t_parsingModel = nullptr;
// -1 means that the thread runs no parse for the update task, which is also the case during a
// direct call of newDocForOpenFile.
thread_local int t_parseThread = -1;

// Scope guard for the two thread-local values: they are reset on every way out of the scope, so a
// later job on the same pool thread does not pass for a parse.
class ParseThreadMark
{
public:
    ParseThreadMark(const VZelCodeModel *model, int thread)
    {
        t_parsingModel = model;
        t_parseThread = thread;
    }
    ~ParseThreadMark()
    {
        t_parsingModel = nullptr;
        t_parseThread = -1;
    }
    // A copy would clear the mark when it is destroyed, while the parse is still running.
    ParseThreadMark(const ParseThreadMark &) = delete;
    ParseThreadMark &operator=(const ParseThreadMark &) = delete;
};

// With a limit of one thread the pool runs its jobs one after another, so a queued free and a
// parse given to the same pool do not overlap.
std::unique_ptr<VThreadPool> newParseThread()
{
    auto pool = std::make_unique<VThreadPool>();
    pool->setMaxThreadCount(1);
    return pool;
}

} // namespace

// ---- OpenDocumentSnapshot

VDebug OpenDocumentSnapshot::dump(VDebug dbg, DumpOptions flags) const
{
    // Spacing and quoting are switched off for the whole dump, including what the two helpers
    // write to the same stream.
    dbg.nospace().noquote();
    dbg << "{"
        << "  url:" << VString::fromUtf8(url) << "\n";
    dbg << "  docVersion:";
    writeVersion(dbg, docVersion);
    dbg << "\n";
    writeDocText(dbg, "doc", doc, flags.testFlag(LatestDocText));
    dbg << "  validDocVersion:";
    writeVersion(dbg, validDocVersion);
    dbg << "\n";
    writeDocText(dbg, "validDoc", validDoc, flags.testFlag(ValidDocText));
    dbg << "  scopeVersion:";
    writeVersion(dbg, scopeVersion);
    dbg << "\n";
    dbg << "  scopeDependenciesLoadTime:"
        << "VDateTime("
        << (scopeDependenciesLoadTime.isValid() ? scopeDependenciesLoadTime.toString()
                                                : u"Invalid"_s)
        << ")"
        << "\n";
    dbg << "  scopeDependenciesChanged" << (scopeDependenciesChanged ? "true" : "false") << "\n";
    dbg << "}";
    return dbg;
}

// ---- Construction and destruction

VZelCodeModel::VZelCodeModel(VObject *parent, VZelToolingSettings *settings)
    : VObject(parent), m_defaultImportPaths({VLibraryInfo::path(VLibraryInfo::ZelImportsPath)}),
      m_currentEnv(newRootEnvironment(m_defaultImportPaths)),
      m_validEnv(newRootEnvironment(m_defaultImportPaths)), m_toolingSettings(settings),
      m_headerWatcher(std::make_unique<VFileSystemWatcher>()),
      m_completionPluginLoader(std::make_unique<VFactoryLoader>(VZelLSPluginFactory_iid,
                                                                u"/zells"_s, Vyr::CaseSensitive)),
      m_parseThreads{newParseThread(), newParseThread()}
{}

VZelCodeModel::~VZelCodeModel()
{
    // The watcher is cut off before the wait below, so that header changes are no longer reported
    // while the model shuts down.
    VObject::disconnect(m_headerWatcher.get(), &VFileSystemWatcher::fileChanged, nullptr, nullptr);
    stopUpdating();
}

// Polls until the running count is 0, then takes the parse lock once to wait for a direct parse.
// It must not be called from the update task or from a direct receiver of updatedSnapshot on a
// parse thread: the count cannot fall while that call is waiting.
void VZelCodeModel::stopUpdating()
{
    for (;;) {
        int running = 0;
        {
            VMutexLocker lock(&m_mutex);
            m_updatesStopped = true;
            // Cleared again on each pass, because addOpenToUpdate still accepts URLs after the
            // stop and the task goes on for as long as it finds any.
            m_urlsToUpdate.clear();
            running = m_runningUpdates;
        }
        if (running == 0)
            break;
        // Reached with m_mutex released; the task needs that lock to lower the count.
        VThread::yieldCurrentThread();
    }
    // A direct parse on another thread ends before the members go.
    VMutexLocker parse(&m_parseMutex);
}

// ---- Open documents

void VZelCodeModel::newOpenFile(const VByteArray &url, int version, const VString &docText)
{
    {
        // This block ends before the calls below, which lock m_mutex themselves.
        VMutexLocker lock(&m_mutex);
        // Creates the record for a new URL. For an open one the record stays, and with it the
        // snapshot, so readers keep the old analysis until the new parse is stored.
        OpenDocument &record = m_documents[url];
        if (!record.textDocument)
            record.textDocument = std::make_shared<Utils::TextDocument>();
        // Version and text change under one hold of the document's lock, and openUpdate reads both
        // under the same lock, so it cannot pair a new version with an old text.
        VMutexLocker docLock(record.textDocument->mutex());
        record.textDocument->setVersion(version);
        record.textDocument->setPlainText(docText);
    }
    // Queued first, since openNeedUpdate returns at once when the queue is empty.
    addOpenToUpdate(url);
    openNeedUpdate();
}

void VZelCodeModel::addOpenToUpdate(const VByteArray &url)
{
    VMutexLocker lock(&m_mutex);
    m_urlsToUpdate.insert(url);
}

void VZelCodeModel::openNeedUpdate()
{
    vCDebug(codeModelLog) << "openNeedUpdate";
    {
        VMutexLocker lock(&m_mutex);
        // A task already running needs no help: it looks at the queue under this mutex before it
        // ends and so finds the new URL.
        if (m_updatesStopped || m_urlsToUpdate.isEmpty() || m_runningUpdates > 0)
            return;
        // Counted here and not in the task itself, so that stopUpdating also waits for a task that
        // the pool has not begun yet.
        if (++m_runningUpdates == 1)
            openUpdateStart();
    }
    VThreadPool::globalInstance()->start(
        [this] {
            while (openUpdateSome()) {
            }
        },
        0);
}

// The URL may still be queued or in the middle of a parse. openUpdate skips a URL without a
// record, and storeSnapshot drops a result that arrives after the close.
void VZelCodeModel::closeOpenFile(const VByteArray &url)
{
    VMutexLocker lock(&m_mutex);
    m_documents.remove(url);
    m_tokenStates.remove(url);
    m_snapshotParseThread.remove(url);
}

OpenDocument VZelCodeModel::openDocumentByUrl(const VByteArray &url)
{
    VMutexLocker lock(&m_mutex);
    return m_documents.value(url);
}

OpenDocumentSnapshot VZelCodeModel::snapshotByUrl(const VByteArray &url)
{
    return openDocumentByUrl(url).snapshot;
}

// ---- The update task

bool VZelCodeModel::openUpdateSome()
{
    vCDebug(codeModelLog) << "openUpdateSome start";
    VByteArray url;
    {
        VMutexLocker lock(&m_mutex);
        // The queue can be empty even after a pass that returned true, because stopUpdating may
        // clear it in between.
        if (m_urlsToUpdate.isEmpty()) {
            if (--m_runningUpdates == 0)
                openUpdateEnd();
            return false;
        }
        // Round robin: the URL after the one taken last, so that a document
        // queued again while it is parsed lets the others go first.
        auto it = m_urlsToUpdate.constFind(m_lastPickedUrl);
        if (it != m_urlsToUpdate.cend())
            ++it;
        // Covers two cases: the last URL was not queued again, or it was the final element of the
        // set. With A and B queued and A taken last, B is next if it follows A in the set's order;
        // otherwise the search wraps round to the first element.
        if (it == m_urlsToUpdate.cend())
            it = m_urlsToUpdate.cbegin();
        url = *it;
        // Removed before the parse, so that a text arriving meanwhile can queue the same URL
        // again.
        m_urlsToUpdate.remove(url);
        m_lastPickedUrl = url;
    }
    openUpdate(url);
    // The look at the queue and the lowering of the count share one lock. Were they apart, a URL
    // queued in between would see a task still running, start none and be left lying.
    VMutexLocker lock(&m_mutex);
    if (!m_urlsToUpdate.isEmpty())
        return true;
    if (--m_runningUpdates == 0)
        openUpdateEnd();
    return false;
}

// Copies version and text under the locks, then parses with neither of them held, so the editor
// can go on changing the document. A closed document, one without a version or one whose version
// is already in the snapshot ends the call early.
void VZelCodeModel::openUpdate(const VByteArray &url)
{
    std::optional<int> version;
    VString text;
    {
        VMutexLocker lock(&m_mutex);
        const auto it = m_documents.constFind(url);
        if (it == m_documents.cend() || !it.value().textDocument)
            return;
        const std::shared_ptr<Utils::TextDocument> doc = it.value().textDocument;
        {
            VMutexLocker docLock(doc->mutex());
            version = doc->version();
            text = doc->toPlainText();
        }
        // A text is parsed once per version; a version that went down is
        // parsed as well (the store keeps the newer snapshot).
        const std::optional<int> parsed = it.value().snapshot.docVersion;
        if (!version || (parsed && *parsed == *version))
            return;
    }
    // The parse threads take turns; this task waits for the parse and then
    // for the other thread, which may still free the snapshot this parse
    // replaced, so that the update ends with everything it started.
    const int thread = m_nextParseThread;
    // Alternates between 0 and 1. It needs no lock, because only the update task comes here and
    // there is one such task at a time.
    m_nextParseThread = 1 - thread;
    std::latch parsed(1);
    // The job captures this function's locals by reference, so the function must not return before
    // the latch has been released.
    m_parseThreads[thread]->start([&] {
        {
            const ParseThreadMark mark(this, thread);
            newDocForOpenFile(url, *version, text);
        }
        parsed.count_down();
    });
    // Released after newDocForOpenFile has returned, which includes the direct receivers of its
    // signal.
    parsed.wait();
    m_parseThreads[1 - thread]->waitForDone();
}

int VZelCodeModel::currentParseThread() const
{
    // The model is compared too, because the thread-local values are shared by all models: a
    // thread parsing for another model yields -1 here.
    return t_parsingModel == this ? t_parseThread : -1;
}

void VZelCodeModel::openUpdateStart()
{
    vCDebug(codeModelLog) << "openUpdateStart";
}

void VZelCodeModel::openUpdateEnd()
{
    vCDebug(codeModelLog) << "openUpdateEnd";
}

// ---- Parsing one version

void VZelCodeModel::newDocForOpenFile(const VByteArray &url, int version, const VString &docText)
{
    // The snapshot this parse replaces. Freeing a large document's trees
    // takes a good part of a parse's time: with no lock held, on the other
    // parse thread when that one made it (beside the lint of the new one),
    // otherwise when this function returns, after the new snapshot was
    // signalled (and linted).
    OpenDocumentSnapshot replaced;
    int replacedBy = -1;
    bool emitSignal = true;
    {
        // Held until the snapshot is stored and released before the old one is freed and
        // updatedSnapshot is emitted.
        VMutexLocker parse(&m_parseMutex);
        vCDebug(codeModelLog) << "updating doc" << url << "to version" << version << "("
                              << docText.size() << "chars)";
        const VString path = url2Path(url, ForceRefresh);
        // A URL that names no local file is parsed from its text under the
        // URL itself, which no file path can equal.
        const VString loadPath = path.isEmpty() ? urlText(url) : path;
        // Asked before the rebuild check below, so that the parse that finds CMake available can
        // also run the first build.
        if (m_cmakeState.load() == CMakeUnknown && m_cmakeCallsEnabled.load())
            initializeCMakeStatus(path);

        const BuildFolders buildFolders = findBuildFolders(url);
        if (m_cmakeState.load() == CMakeAvailable && !buildFolders.namedByUser.isEmpty() &&
            m_rebuildPending.load()) {
            callCMakeBuild(buildFolders.namedByUser, m_cmakeTimeoutMs.load());
            m_rebuildPending.store(false);
        }
        // Build folders come before the import paths in the layer's search list.
        VStringList loadPaths = buildFolders.folders;
        loadPaths += importPathsForFile(path);

        VString docDir;
        if (m_toolingSettings && !path.isEmpty()) {
            VMutexLocker search(&m_searchMutex);
            m_toolingSettings->search(path);
            if (m_toolingSettings->isSet(u"docDir"_s))
                docDir = m_toolingSettings->value(u"docDir"_s).toString();
        }
        // The first folder found stays: once a documentation root is set, the "docDir" of later
        // documents is not applied.
        if (!docDir.isEmpty() && documentationRoot().isEmpty())
            setDocumentationRootPath(docDir);

        // From here on the environments change (not while CMake runs above);
        // the requests and lints of other threads read their snapshots on.
        VMutexLocker dom(&m_domMutex);
        // The text is loaded into this copy, and the shared environments receive the result only
        // through the commit below.
        const DomItem newCurrent =
            m_currentEnv.makeCopy(DomItem::CopyOption::BindToEnvironment).item();
        const std::shared_ptr<DomEnvironment> layer = newCurrent.ownerAs<DomEnvironment>();
        Path p;
        // Without a layer `p` stays empty: nothing is committed or stored, yet updatedSnapshot is
        // still emitted, as it is when the load yields no file object.
        if (layer) {
            layer->setLoadPaths(loadPaths);
            const VZelJS::Dom::FileToLoad file =
                VZelJS::Dom::FileToLoad::fromMemory(layer, loadPath, docText);
            std::optional<VZelJS::Dom::DomType> fileType;
            // Without a path the file type is given explicitly; with one it is left unset.
            if (path.isEmpty())
                fileType = VZelJS::Dom::DomType::ZelFile;
            layer->loadFile(
                file,
                [this, &p](const Path &, const DomItem &, const DomItem &newItem) {
                    const DomItem fileObject = newItem.fileObject(VZelJS::Dom::GoTo::Strict);
                    if (!fileObject)
                        return;
                    // Kept as a path and not as an item, because storeSnapshot looks the document
                    // up again in the two shared environments.
                    p = fileObject.canonicalPath();
                    if (m_cmakeState.load() == CMakeAvailable)
                        addFileWatches(fileObject);
                },
                fileType);
            // `p` is read right after this call, so the load callback has to have run by the time
            // it returns.
            layer->loadPendingDependencies();
        }
        if (p) {
            // Must come before storeSnapshot, which resolves `p` in m_currentEnv and m_validEnv
            // and not in the layer.
            newCurrent.commitToBase(m_validEnv.ownerAs<DomEnvironment>());
            emitSignal = storeSnapshot(url, version, p, &replaced, &replacedBy);
        }
        if (emitSignal && codeModelLog().isDebugEnabled()) {
            vCDebug(codeModelLog) << "finished update doc of " << url << "to version" << version;
            snapshotByUrl(url).dump(vDebug() << "postSnapshot", OpenDocumentSnapshot::AllDocText);
        }
    }
    // If parse thread 1 runs this and thread 0 made the old snapshot, the old one moves to thread
    // 0, where openUpdate waits for it. For a direct call `thread` is -1, and the old snapshot is
    // freed on return.
    const int thread = currentParseThread();
    if (thread >= 0 && replacedBy >= 0 && replacedBy != thread) {
        m_parseThreads[replacedBy]->start(
            [old = std::move(replaced)]() mutable { old = OpenDocumentSnapshot(); });
    }
    // The locks taken in the block above are gone by now, so a direct receiver may call
    // snapshotByUrl or even start a parse.
    if (emitSignal)
        updatedSnapshot(url);
}

bool VZelCodeModel::storeSnapshot(const VByteArray &url, int version, const Path &p,
                                  OpenDocumentSnapshot *replaced, int *replacedBy)
{
    const auto handler = [](const VZelJS::Dom::ErrorMessage &m) {
        VZelJS::Dom::defaultErrorHandler(m);
    };
    // Looked up before m_mutex is taken, which keeps the locked section short.
    const DomItem item = m_currentEnv.path(p, handler);
    VMutexLocker lock(&m_mutex);
    const auto it = m_documents.find(url);
    if (it == m_documents.end() || !it.value().textDocument) {
        vCWarning(lspServerLog) << "ignoring update to closed document" << urlText(url);
        return false;
    }
    {
        VMutexLocker docLock(it.value().textDocument->mutex());
        const std::optional<int> latest = it.value().textDocument->version();
        // If version 3 was parsed while the editor had already sent 4, the result is dropped
        // without a signal; newOpenFile has queued the URL again for version 4.
        if (latest && *latest > version) {
            vCWarning(lspServerLog) << "docUpdate: version" << version << "of document"
                                    << urlText(url) << "is not the latest anymore";
            return false;
        }
    }
    // Copied before the fields are overwritten: the copy keeps the old trees alive, so that they
    // are not freed here under m_mutex.
    OpenDocumentSnapshot &snapshot = it.value().snapshot;
    *replaced = snapshot;
    *replacedBy = m_snapshotParseThread.value(url, -1);
    // Fails when the client's version went down: with a snapshot of version 5, a parse of version
    // 3 leaves `doc` as it is, but the function still returns true and the signal is sent.
    if (!snapshot.docVersion || *snapshot.docVersion < version) {
        snapshot.docVersion = version;
        snapshot.doc = item;
        const int thread = currentParseThread();
        if (thread >= 0)
            m_snapshotParseThread.insert(url, thread);
        else
            m_snapshotParseThread.remove(url);
    } else {
        vCWarning(lspServerLog) << "skipping update of current doc to obsolete version" << version
                                << "of document" << urlText(url);
    }
    // A parse with errors moves only `doc` forward. If version 4 was valid and version 5 is not,
    // docVersion becomes 5 while validDoc and validDocVersion stay at 4.
    const bool valid = item.field(u"isValid").value().isTrue();
    if (!valid) {
        vCWarning(lspServerLog) << "avoid update of validDoc to " << version << "of document"
                                << urlText(url) << "as it is invalid";
    } else if (!snapshot.validDocVersion || *snapshot.validDocVersion < version) {
        snapshot.validDocVersion = version;
        snapshot.validDoc = m_validEnv.path(p, handler);
    } else {
        vCWarning(lspServerLog) << "skippig update of valid doc to obsolete version" << version
                                << "of document" << urlText(url);
    }
    return true;
}

// ---- Shared state

VByteArray VZelCodeModel::tokenResultId() const
{
    VMutexLocker lock(&m_mutex);
    return m_tokenResultId;
}

// `advance` runs with m_mutex held, so it must not call a method of the model that takes this
// lock. Changing and reading the id under one lock gives the caller the value its own step
// produced.
VByteArray VZelCodeModel::advanceTokenResultId(const std::function<void(VByteArray &)> &advance)
{
    VMutexLocker lock(&m_mutex);
    advance(m_tokenResultId);
    return m_tokenResultId;
}

SemanticTokenState VZelCodeModel::registeredTokens(const VByteArray &url) const
{
    VMutexLocker lock(&m_mutex);
    return m_tokenStates.value(url);
}

void VZelCodeModel::setRegisteredTokens(const VByteArray &url, const SemanticTokenState &state)
{
    VMutexLocker lock(&m_mutex);
    // An answer finished after the close would otherwise bring back the record that closeOpenFile
    // has removed.
    if (m_documents.contains(url))
        m_tokenStates.insert(url, state);
}

VString VZelCodeModel::documentationRoot() const
{
    VMutexLocker lock(&m_mutex);
    return m_documentationRoot;
}

void VZelCodeModel::setDocumentationRootPath(const VString &path)
{
    {
        VMutexLocker lock(&m_mutex);
        // An unchanged path ends the call here, without a signal.
        if (m_documentationRoot == path)
            return;
        m_documentationRoot = path;
    }
    documentationRootPathChanged(path);
}

VSet<VString> VZelCodeModel::ignoreForWatching() const
{
    // This set is guarded by the search lock, not by m_mutex like the tables around it.
    VMutexLocker lock(&m_searchMutex);
    return m_ignoreForWatching;
}

VStringList VZelCodeModel::importPaths() const
{
    VMutexLocker lock(&m_mutex);
    return m_defaultImportPaths;
}

// Replaces the list for later parses and hands the same paths to both environments. m_mutex covers
// only the list and is released before the environments are touched.
void VZelCodeModel::setImportPaths(const VStringList &paths)
{
    {
        VMutexLocker lock(&m_mutex);
        m_defaultImportPaths = paths;
    }
    // The environments guard their own tables; a parse under way keeps the
    // search paths its layer was given.
    for (const DomItem &env : {m_currentEnv, m_validEnv}) {
        if (const std::shared_ptr<DomEnvironment> e = env.ownerAs<DomEnvironment>())
            e->setLoadPaths(paths);
    }
}

} // namespace ZelLsp
