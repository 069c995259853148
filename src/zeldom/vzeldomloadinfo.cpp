// Load records (one element's dependencies, loaded one at a time) and the
// environment's queue of records with work.

#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomstringdumper.h"
#include "zeldom/vzeldomvalueelements.h"

#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

ErrorMessage loadInfoError(const VString &text)
{
    return DomEnvironment::myErrors().error(text);
}

// An item on the environment of self, and the environment itself.
std::shared_ptr<DomEnvironment> environmentOf(const DomItem &self)
{
    return self.environment().ownerAs<DomEnvironment>();
}

// The file of a reference's target: the head name of the target path's
// third component ($top.<kind map>[file].currentItem).
VString referredFile(const DomItem &ref)
{
    const Reference *r = ref.as<Reference>();
    // An item that is no Reference, or a path with fewer than three components, gives an empty
    // name, which doAddDependencies skips.
    if (!r || r->referredObjectPath.length() < 3)
        return VString();
    return r->referredObjectPath[2].headName();
}

} // namespace

// The data time starts at the epoch; advanceLoad moves it forward before and after it collects the
// dependencies, and again for a dependency it takes up.
LoadInfo::LoadInfo(const Path &elementCanonicalPath, int derivedFrom)
    : OwningItem(derivedFrom, VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC)),
      m_elementCanonicalPath(elementCanonicalPath)
{}

LoadInfo::LoadInfo(const LoadInfo &o) : OwningItem(o)
{
    {
        std::lock_guard<std::mutex> lock(o.mutex());
        m_elementCanonicalPath = o.m_elementCanonicalPath;
    }
    std::lock_guard<std::mutex> lock(o.mutex());
    m_status = o.m_status;
    m_nLoaded = o.m_nLoaded;
    m_toDo = o.m_toDo;
    m_inProgress = o.m_inProgress;
    m_endCallbacks = o.m_endCallbacks;
}

// The key is the element's path in string form, so a record is found by what it loads. This takes
// the record's mutex through elementCanonicalPath(), so it must not be called with that mutex
// held.
Path LoadInfo::canonicalPath(const DomItem &) const
{
    return Path::fromRoot(PathRoot::Env)
        .withField(VStringView(u"loadInfo"))
        .withKey(elementCanonicalPath().toString());
}

bool LoadInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!OwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    // The values are copied under the lock and visited after it is released: the visitor is
    // outside code, and one that asked this record for its status would lock the same mutex again.
    Path element;
    int status = 0;
    int nLoaded = 0;
    vsizetype nNotDone = 0;
    vsizetype nCallbacks = 0;
    {
        std::lock_guard<std::mutex> lock(mutex());
        element = m_elementCanonicalPath;
        status = int(m_status);
        nLoaded = m_nLoaded;
        // Waiting and running dependencies count together: two in m_toDo and one in m_inProgress
        // give 3.
        nNotDone = m_toDo.size() + m_inProgress.size();
        nCallbacks = m_endCallbacks.size();
    }
    return self.dvValueField(visitor, VStringView(u"status"), status) &&
           self.dvValueField(visitor, VStringView(u"nLoaded"), nLoaded) &&
           self.dvValueField(visitor, VStringView(u"elementCanonicalPath"), element.toString()) &&
           self.dvValueField(visitor, VStringView(u"nNotdone"), vint64(nNotDone)) &&
           self.dvValueField(visitor, VStringView(u"nCallbacks"), vint64(nCallbacks));
}

// A copy of an unfinished record is turned into a finished one: it gets a warning, its status
// becomes Done and its work lists and callbacks are emptied. The original keeps its own lists and
// goes on loading, so its callbacks are not run a second time through the copy.
std::shared_ptr<OwningItem> LoadInfo::doCopy(const DomItem &self) const
{
    auto res = std::make_shared<LoadInfo>(*this);
    if (res->status() != Status::Done) {
        res->addErrorLocal(DomEnvironment::myErrors().warning(
            u"This is a copy of a LoadInfo still in progress, artificially ending it, if you use "
            u"this you will *not* resume loading"_s));
        DomEnvironment::myErrors()
            .warning(Dumper([&self](const Sink &sink) {
                sink(u"Copying an in progress LoadInfo, which is most likely an error (");
                self.dump(sink);
                sink(u")");
            }))
            .handle();
        std::lock_guard<std::mutex> lock(res->mutex());
        res->m_status = Status::Done;
        res->m_toDo.clear();
        res->m_inProgress.clear();
        res->m_endCallbacks.clear();
    }
    return res;
}

// Resolves the element's path from self and hands the message to the element found there, so that
// problems met while loading show up on what was being loaded. Messages about the record's own
// state go through addErrorLocal instead.
void LoadInfo::addError(const DomItem &self, ErrorMessage &&msg)
{
    const DomItem target = self.path(elementCanonicalPath(), &defaultErrorHandler);
    // A path that leads back to this record (the empty one does) would hand
    // the message round without end.
    if (target.owningItemPtr().get() == this) {
        defaultErrorHandler(msg);
        return;
    }
    // The message is about the element: it takes the element's path, not
    // the record's.
    if (msg.path == canonicalPath(self))
        msg.path = Path();
    target.addError(std::move(msg));
}

Path LoadInfo::elementCanonicalPath() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_elementCanonicalPath;
}

LoadInfo::Status LoadInfo::status() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_status;
}

int LoadInfo::nLoaded() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_nLoaded;
}

// Does one step of work per call. The first call collects the dependencies, and a later one starts
// loading a single dependency. With three dependencies the first call queues the element three
// more times, so four calls are made in total. The lock is released before any call that leaves
// this function or locks the mutex itself.
void LoadInfo::advanceLoad(const DomItem &self)
{
    std::unique_lock<std::mutex> lock(mutex());
    switch (m_status) {
    case Status::NotStarted: {
        // Set before the lock is released, so that a second thread arriving now does not collect
        // the dependencies again. While the status is Starting, finishedLoadingDep does not end
        // the record either, even if both lists run empty between two additions.
        m_status = Status::Starting;
        lock.unlock();
        refreshedDataAt(VDateTime::currentDateTimeUtc());
        doAddDependencies(self);
        refreshedDataAt(VDateTime::currentDateTimeUtc());
        lock.lock();
        // Another thread may already have loaded everything that was added, or nothing was added
        // at all. No later finishedLoadingDep would then end the record, so it is ended here.
        if (!m_toDo.isEmpty() || !m_inProgress.isEmpty()) {
            m_status = Status::InProgress;
            return;
        }
        m_status = Status::CallingCallbacks;
        lock.unlock();
        execEnd(self);
        return;
    }
    // Starting is accepted too: addDependency queues the element at once, so another thread can
    // take up a dependency while the first call is still collecting.
    case Status::Starting:
    case Status::InProgress: {
        if (m_toDo.isEmpty()) {
            lock.unlock();
            addErrorLocal(loadInfoError(
                u"advanceLoad called but found no work, which should never happen"_s));
            return;
        }
        // The move between the lists happens under one lock. Otherwise a dependency finishing on
        // another thread could find both lists empty and end the record with this one still to
        // load.
        const Dependency dep = m_toDo.takeFirst();
        m_inProgress.append(dep);
        lock.unlock();
        refreshedDataAt(VDateTime::currentDateTimeUtc());
        const std::shared_ptr<DomEnvironment> env = environmentOf(self);
        if (!env)
            return;
        // The callback holds its own copies of the item and the dependency, because it may run
        // after this call has returned and the reference self is gone.
        const DomItem selfCopy = self;
        const Callback finished = [selfCopy, dep](const Path &, const DomItem &, const DomItem &) {
            if (const LoadInfo *li = selfCopy.as<LoadInfo>())
                const_cast<LoadInfo *>(li)->finishedLoadingDep(selfCopy, dep);
        };
        // The uri comes first: a dependency that has both a uri and a file path is loaded as a
        // module.
        if (!dep.uri.isEmpty()) {
            env->loadModuleDependency(dep.uri, dep.version, finished, self.errorHandler());
        } else if (!dep.filePath.isEmpty()) {
            env->loadFile(FileToLoad::fromFileSystem(env, dep.filePath), finished, dep.fileType,
                          self.errorHandler());
        } else {
            // Nothing names what to load: count it as finished at once, so
            // that the record still ends and nobody waits for it.
            finishedLoadingDep(self, dep);
        }
        return;
    }
    case Status::CallingCallbacks:
    case Status::Done:
        lock.unlock();
        addErrorLocal(loadInfoError(
            u"advanceLoad called after work should have been done, which should never happen"_s));
        return;
    }
}

// The dependency goes into m_toDo before the element is queued. In the reverse order another
// thread could take the queue entry, find no work and report an error. One queue entry is added
// per dependency, which matches the one that advanceLoad takes per call.
void LoadInfo::addDependency(const DomItem &self, const Dependency &dep)
{
    Path element;
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_toDo.append(dep);
        element = m_elementCanonicalPath;
    }
    if (const std::shared_ptr<DomEnvironment> env = environmentOf(self))
        env->addWorkForLoadInfo(element);
}

// Takes the dependency off the running list and, if it was the last one, ends the record. The
// decisions are made under the lock, while the messages and callbacks wait until it is released,
// since dumping self reads this record through the same mutex.
void LoadInfo::finishedLoadingDep(const DomItem &self, const Dependency &dep)
{
    bool removed = false;
    bool unexpected = false;
    bool endDue = false;
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Found by equality, and one entry is removed per call, so two equal dependencies need two
        // calls before the list is empty.
        const vsizetype i = m_inProgress.indexOf(dep);
        if (i >= 0) {
            m_inProgress.removeAt(i);
            removed = true;
        }
        switch (m_status) {
        case Status::NotStarted:
        case Status::CallingCallbacks:
        case Status::Done:
            unexpected = true;
            break;
        case Status::InProgress:
            if (m_toDo.isEmpty() && m_inProgress.isEmpty()) {
                // The status changes under the same lock as the check, so a single caller sees the
                // last dependency go and runs execEnd.
                m_status = Status::CallingCallbacks;
                endDue = true;
            }
            break;
        // The call that is still collecting checks the lists itself when it is through.
        case Status::Starting:
            break;
        }
    }
    if (!removed) {
        addErrorLocal(DomEnvironment::myErrors().error(Dumper([&self](const Sink &sink) {
            sink(
                u"LoadInfo::finishedLoadingDep did not find its dependency in those inProgress ()");
            self.dump(sink);
            sink(u")");
        })));
    }
    if (unexpected) {
        addErrorLocal(DomEnvironment::myErrors().error(Dumper([&self](const Sink &sink) {
            sink(u"LoadInfo::finishedLoadingDep found an unexpected state (");
            self.dump(sink);
            sink(u")");
        })));
    }
    if (endDue)
        execEnd(self);
}

// Runs the end callbacks in two rounds. A callback may register another one, or another thread
// may, while the first round runs; the status is not Done yet, so addEndCallback stores it and the
// second round picks it up.
void LoadInfo::execEnd(const DomItem &self)
{
    VList<Callback> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Swapped out so that the callbacks run without the lock; one that calls addEndCallback or
        // status() would otherwise block on it.
        std::swap(callbacks, m_endCallbacks);
    }
    const Path element = elementCanonicalPath();
    const DomItem el = self.path(element, &defaultErrorHandler);
    for (const Callback &c : callbacks) {
        if (c)
            c(element, el, el);
    }
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Setting Done and taking the late callbacks must stay under one lock. A callback added
        // before this point is in the list taken here, and one added later sees Done and is called
        // directly, so none is left behind.
        m_status = Status::Done;
        callbacks.clear();
        std::swap(callbacks, m_endCallbacks);
    }
    for (const Callback &c : callbacks) {
        if (c)
            c(element, el, el);
    }
}

// Stores the callback while the record is unfinished; on a finished record it runs at once, on the
// caller's thread and before this returns. An empty callback is ignored.
void LoadInfo::addEndCallback(const DomItem &self, const Callback &callback)
{
    if (!callback)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (m_status != Status::Done) {
            m_endCallbacks.append(callback);
            return;
        }
    }
    const Path element = elementCanonicalPath();
    const DomItem el = self.path(element, &defaultErrorHandler);
    callback(element, el, el);
}

// Finds the element and adds what it refers to, by its kind. Adding nothing is a normal outcome:
// advanceLoad then finds both lists empty and goes straight to the end callbacks. The errors
// reported here do not stop the record from ending either.
void LoadInfo::doAddDependencies(const DomItem &self)
{
    const Path element = elementCanonicalPath();
    if (!element) {
        loadInfoError(VString(u"Uninitialized LoadInfo %1"_s).arg(self.canonicalPath().toString()))
            .handle();
        return;
    }
    const DomItem el = self.path(element, &defaultErrorHandler);
    if (el.internalKind() == DomType::ExternalItemInfo) {
        const DomItem current = el.field(VStringView(u"currentItem"));
        // For a file of this kind nothing is added here, so its record ends with the first
        // advanceLoad.
        if (current.internalKind() == DomType::ZelFile)
            return;
        auto addFileRef = [this, &self](const DomItem &ref, DomType kind) {
            const VString file = referredFile(ref);
            if (!file.isEmpty())
                addDependency(self, Dependency{VString(), Version(), file, kind});
            return true;
        };
        current.field(VStringView(u"zeltypesFiles")).visitIndexes([&](const DomItem &ref) {
            return addFileRef(ref, DomType::ZeltypesFile);
        });
        // Unlike zeltypesFiles, this is a map whose values are lists of references, hence the two
        // nested visits.
        current.field(VStringView(u"zelFiles"))
            .visitKeys([&](const VString &, const DomItem &refs) {
                refs.visitIndexes(
                    [&](const DomItem &ref) { return addFileRef(ref, DomType::ZelFile); });
                return true;
            });
    } else if (el.internalKind() == DomType::Empty) {
        self.addError(loadInfoError(VString(u"Ignoring dependencies for empty (invalid) type %1"_s)
                                        .arg(domTypeToString(el.internalKind()))));
    } else if (!addModuleIndexDependencies(self, el)) {
        self.addError(
            loadInfoError(VString(u"dependencies of %1 (%2) not yet implemented"_s)
                              .arg(domTypeToString(el.internalKind()), element.toString())));
    }
}

// ---- The environment's queue

void DomEnvironment::addLoadInfo(const DomItem &self, const std::shared_ptr<LoadInfo> &loadInfo)
{
    // The path and status are read before the environment's lock is taken, so the record's mutex
    // is not locked inside it.
    if (!loadInfo)
        return;
    const Path p = loadInfo->elementCanonicalPath();
    const LoadInfo::Status status = loadInfo->status();
    std::shared_ptr<LoadInfo> replaced;
    {
        std::lock_guard<std::mutex> lock(mutex());
        replaced = m_loadInfos.value(p);
        m_loadInfos.insert(p, loadInfo);
        // A finished record is stored but not queued, because advanceLoad reports an error when it
        // is called on one.
        if (status != LoadInfo::Status::Done)
            m_loadsWithWork.append(p);
    }
    // Adding the same record again, or replacing a finished one, is silent. Replacing an
    // unfinished one is reported, since the queue entries of that path now lead to the new record.
    if (replaced && replaced != loadInfo && replaced->status() != LoadInfo::Status::Done) {
        ErrorMessage msg = myErrors().error(
            VString(u"addLoadinfo replaces unfinished load info for %1"_s).arg(p.toString()));
        msg.handle();
        self.addError(std::move(msg));
    }
}

void DomEnvironment::addDependenciesToLoad(const Path &path)
{
    if (m_options.testFlag(Option::NoDependencies))
        return;
    auto record = std::make_shared<LoadInfo>(path);
    {
        // A record of the element that still waits in the queue will load
        // what the element needs; a second one (two threads loading the same
        // file) would only replace it unfinished.
        std::lock_guard<std::mutex> lock(mutex());
        // Both tests are needed: a record stays in the map after its work is done, and only a
        // queue entry shows that it will still be advanced. Without an entry the record is
        // replaced and the element is loaded anew.
        if (m_loadInfos.contains(path) && m_loadsWithWork.contains(path))
            return;
        m_loadInfos.insert(path, record);
        m_loadsWithWork.append(path);
    }
}

void DomEnvironment::addWorkForLoadInfo(const Path &elementCanonicalPath)
{
    std::lock_guard<std::mutex> lock(mutex());
    // Duplicates are wanted here: a path stands in the queue once per unit of work, so skipping
    // one already listed would leave dependencies in m_toDo that nobody takes up.
    m_loadsWithWork.append(elementCanonicalPath);
}

// Works through the queue on the calling thread until it is empty. Advancing a record may queue
// more entries, so the queue is looked at afresh in each round. No lock is held while a record is
// advanced or callbacks run, as both may come back to the environment.
void DomEnvironment::loadPendingDependencies()
{
    const DomItem self(shared_from_this());
    while (true) {
        Path p;
        std::shared_ptr<LoadInfo> record;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (m_loadsWithWork.isEmpty())
                return;
            p = m_loadsWithWork.takeFirst();
            // Done under the same lock as taking the path from the queue, so that
            // addAllLoadedCallback cannot find both lists empty while this unit is being worked
            // on.
            m_inProgress.append(p);
            record = m_loadInfos.value(p);
        }
        if (!record) {
            self.addError(myErrors().error(
                Dumper(u"DomEnvironment::loadPendingDependencies could not find loadInfo listed in "
                       u"m_loadsWithWork")));
        } else {
            record->advanceLoad(self.copy(record));
        }
        // Whoever finishes the last unit of work runs the waiting callbacks,
        // also when the work was a path without a record.
        VList<Callback> callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex());
            // Removes one occurrence, since several threads may be working on the same path at
            // once.
            m_inProgress.removeOne(p);
            if (m_inProgress.isEmpty() && m_loadsWithWork.isEmpty())
                std::swap(callbacks, m_allLoadedCallback);
        }
        const Path envPath = self.canonicalPath();
        for (const Callback &c : callbacks)
            c(envPath, self, self);
    }
}

// Drains the queue, then checks a snapshot of the records, and repeats until they are done or the
// passes run out. Returns whether they were all done at the last check; with no records that is
// true.
bool DomEnvironment::finishLoadingDependencies(int waitMSec)
{
    // The time is turned into a number of passes: 0 gives 2 and 100 gives 12.
    const int passes = waitMSec / 10 + 2;
    for (int i = 0; i < passes; ++i) {
        loadPendingDependencies();
        const VHash<Path, std::shared_ptr<LoadInfo>> records = loadInfos();
        bool allDone = true;
        // An empty entry counts as done, and the first unfinished record stops the scan.
        for (auto it = records.begin(); it != records.end() && allDone; ++it)
            allDone = !it.value() || it.value()->status() == LoadInfo::Status::Done;
        if (allDone)
            return true;
    }
    return false;
}

// The check and the append share the lock under which loadPendingDependencies empties the list, so
// a callback cannot be stored just after the last unit of work has gone. With no work pending it
// is called at once, with an empty path, whereas a stored one gets the environment's canonical
// path.
void DomEnvironment::addAllLoadedCallback(const DomItem &self, const Callback &callback)
{
    if (!callback)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!m_loadsWithWork.isEmpty() || !m_inProgress.isEmpty()) {
            m_allLoadedCallback.append(callback);
            return;
        }
    }
    callback(Path(), self, self);
}

// Gives an empty pointer when the path has no record.
std::shared_ptr<LoadInfo> DomEnvironment::loadInfo(const Path &path) const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_loadInfos.value(path);
}

// Returns a copy of the map, so callers can walk it without the lock while other threads add
// records. The records themselves are shared, and their status may still change.
VHash<Path, std::shared_ptr<LoadInfo>> DomEnvironment::loadInfos() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_loadInfos;
}

VList<Path> DomEnvironment::loadInfoPaths() const
{
    return loadInfos().keys();
}

} // namespace Dom
} // namespace VZelJS
