// Loading a file into an environment: the kind from the path, reuse of the
// environment's own record, the universe's load, the environment's record
// and the callbacks.

#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

ErrorMessage envError(const VString &text)
{
    return DomEnvironment::myErrors().error(text);
}

// A load that gives no item still calls its callbacks: the per-file one now,
// the end one with the environment's all-loaded callbacks; both with empty
// items.
void reportNothingLoaded(DomEnvironment &env, const DomItem &self, const Callback &loadCallback,
                         const Callback &endCallback)
{
    if (loadCallback)
        loadCallback(Path(), DomItem(), DomItem());
    if (endCallback)
        env.addAllLoadedCallback(self,
                                 [endCallback](const Path &, const DomItem &, const DomItem &) {
                                     endCallback(Path(), DomItem(), DomItem());
                                 });
}

} // namespace

void DomEnvironment::loadFile(const FileToLoad &file, const Callback &callback,
                              std::optional<DomType> fileType, const ErrorHandler &h)
{
    if (m_options.testFlag(Option::NoDependencies))
        loadFile(file, callback, nullptr, fileType, h);
    else
        loadFile(file, nullptr, callback, fileType, h);
}

DomType DomEnvironment::fileTypeForPath(const DomItem &self, const VString &path) const
{
    if (path.endsWith(u".zel"_s, Vyr::CaseInsensitive) ||
        path.endsWith(u".zelannotation"_s, Vyr::CaseInsensitive))
        return DomType::ZelFile;
    if (path.endsWith(u".zeltypes"_s, Vyr::CaseSensitive))
        return DomType::ZeltypesFile;
    const vsizetype slash = path.lastIndexOf(u'/');
    if (path.mid(slash + 1).compare(u"zeldir"_s, Vyr::CaseInsensitive) == 0)
        return DomType::ZeldirFile;
    if (VFileInfo(path).isDir())
        return DomType::ZelDirectory;
    if (path.endsWith(u".js"_s, Vyr::CaseInsensitive) ||
        path.endsWith(u".mjs"_s, Vyr::CaseInsensitive))
        return DomType::JsFile;
    ErrorMessage msg =
        DomUniverse::myErrors().error(VString(u"Could not detect type of file %1"_s).arg(path));
    msg.handle();
    self.addError(std::move(msg));
    return DomType::Empty;
}

void DomEnvironment::addEndCallbackFor(const DomItem &self, const Path &p,
                                       const Callback &endCallback)
{
    if (!endCallback)
        return;
    addAllLoadedCallback(self, [p, endCallback](const Path &, const DomItem &, const DomItem &env) {
        const DomItem el = env.path(p, &defaultErrorHandler);
        endCallback(p, el, el);
    });
}

void DomEnvironment::loadFile(const FileToLoad &file, const Callback &loadCallback,
                              const Callback &endCallback, std::optional<DomType> fileType,
                              const ErrorHandler &h)
{
    const DomItem self(shared_from_this());
    const DomType kind = fileType ? *fileType : fileTypeForPath(self, file.logicalPath());
    FileToLoad copy = file;
    // A document of a build folder is recorded under its source file, so that
    // what the analysis finds through the importer's scopes (which name the
    // sources) is a document of this environment.
    if (kind == DomType::ZelFile && m_domCreationOption == DomCreationOption::WithSemantics &&
        !copy.canonicalPath().isEmpty()) {
        copy.setCanonicalPath(VZelJSUtils::zelSourcePathFromBuildPath(
            semanticAnalysis().m_mapper.get(), copy.canonicalPath()));
    }
    if (copy.canonicalPath().isEmpty()) {
        const std::optional<FileToLoad::InMemoryContents> content = copy.content();
        if (content && !content->data.isNull()) {
            copy.setCanonicalPath(copy.logicalPath());
        } else {
            envError(VString(u"Non existing path to load: '%1'"_s).arg(copy.logicalPath()))
                .handle(h);
            reportNothingLoaded(*this, self, loadCallback, endCallback);
            return;
        }
    }
    switch (kind) {
    case DomType::ZelDirectory:
        return loadKind<ZelDirectory>(self, copy, loadCallback, endCallback);
    case DomType::ZeldirFile:
        return loadKind<ZeldirFile>(self, copy, loadCallback, endCallback);
    case DomType::ZelFile:
        return loadKind<ZelFile>(self, copy, loadCallback, endCallback);
    case DomType::ZeltypesFile:
        return loadKind<ZeltypesFile>(self, copy, loadCallback, endCallback);
    case DomType::JsFile:
        return loadKind<JsFile>(self, copy, loadCallback, endCallback);
    default:
        break;
    }
    envError(VString(u"Unexpected file to load: '%1'"_s).arg(copy.canonicalPath())).handle(h);
    const Path envPath = self.canonicalPath();
    if (loadCallback)
        loadCallback(envPath, DomItem(), DomItem());
    if (endCallback)
        endCallback(envPath, DomItem(), DomItem());
}

template<class T>
void DomEnvironment::loadKind(const DomItem &self, const FileToLoad &file,
                              const Callback &loadCallback, const Callback &endCallback)
{
    if constexpr (!std::is_same_v<T, JsFile>) {
        const auto [oldRec, newRec] = fetchFileFromEnvs<T>(file);
        if (newRec)
            return loadKnownRecord(self, oldRec, newRec, loadCallback, endCallback);
    }
    // Held until the record and its load record exist (or the load gave
    // nothing), so that no other load reuses a record half made.
    const std::shared_ptr<void> running = claimLoad(file.canonicalPath());
    const std::shared_ptr<DomUniverse> univ = universe();
    if (!univ) {
        if (loadCallback)
            loadCallback(Path(), DomItem(), DomItem());
        addEndCallbackFor(self, Path(), endCallback);
        return;
    }
    const DomUniverse::LoadOutcome outcome =
        univ->loadFile(file, T::kindValue, m_domCreationOption);
    addExternalItemInfo<T>(outcome.loadedItem, getLoadCallbackFor(T::kindValue, loadCallback),
                           endCallback);
}

std::shared_ptr<void> DomEnvironment::claimLoad(const VString &path)
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        ++m_loadsRunning[path];
    }
    std::weak_ptr<DomEnvironment> weakSelf = weak_from_this();
    return std::shared_ptr<void>(nullptr, [weakSelf, path](void *) {
        const std::shared_ptr<DomEnvironment> env = weakSelf.lock();
        if (!env)
            return;
        std::lock_guard<std::mutex> lock(env->mutex());
        const int left = env->m_loadsRunning.value(path) - 1;
        if (left > 0)
            env->m_loadsRunning.insert(path, left);
        else
            env->m_loadsRunning.remove(path);
    });
}

void DomEnvironment::loadKnownRecord(const DomItem &self,
                                     const std::shared_ptr<ExternalItemInfoBase> &oldRec,
                                     const std::shared_ptr<ExternalItemInfoBase> &newRec,
                                     const Callback &loadCallback, const Callback &endCallback)
{
    const Path p = self.copy(newRec).canonicalPath();
    if (loadInfo(p)) {
        if (loadCallback)
            loadCallback(p, self.copy(oldRec), self.copy(newRec));
    } else {
        self.addError(envError(u"missing load info in "_s));
        if (loadCallback)
            loadCallback(self.canonicalPath(), DomItem(), DomItem());
    }
    addEndCallbackFor(self, p, endCallback);
}

template<class T>
std::pair<std::shared_ptr<ExternalItemInfoBase>, std::shared_ptr<ExternalItemInfoBase>>
DomEnvironment::fetchFileFromEnvs(const FileToLoad &file)
{
    const VString path = file.canonicalPath();
    {
        // The parse of a file adds it to the environment it is parsed for,
        // before the load that parses it has made its load record: a
        // record met while a load of its path runs is not reused; the
        // universe gives this load the same record.
        std::lock_guard<std::mutex> lock(mutex());
        if (m_loadsRunning.contains(path))
            return {nullptr, nullptr};
        if (const std::shared_ptr<ExternalItemInfo<T>> own =
                (this->*TableOf<T>::member).value(path))
            return {own, own};
    }
    if (m_options.testFlag(Option::NoReload)) {
        if (const std::shared_ptr<ExternalItemInfo<T>> fromBase =
                lookup<T>(path, EnvLookup::BasesOnly)) {
            auto record = std::make_shared<ExternalItemInfo<T>>(
                fromBase->current(), VDateTime::currentDateTimeUtc(), fromBase->revision(),
                fromBase->lastDataUpdateAt());
            std::lock_guard<std::mutex> lock(mutex());
            Table<T> &table = this->*TableOf<T>::member;
            if (const std::shared_ptr<ExternalItemInfo<T>> stored = table.value(path))
                return {stored, stored};
            table.insert(path, record);
            return {fromBase, record};
        }
    }
    return {nullptr, nullptr};
}

template<class T>
DomEnvironment::LoadResult
DomEnvironment::insertOrUpdateExternalItemInfo(const VString &path,
                                               const std::shared_ptr<T> &newItem)
{
    const DomItem self(shared_from_this());
    // Before the universe was asked this environment had no record of the
    // file (else it would have been reused), so a record found now was
    // made while the file was parsed for this environment (or by another
    // thread loading it at the same time): it does not count as previous.
    const std::shared_ptr<ExternalItemInfo<T>> base = lookup<T>(path, EnvLookup::BasesOnly);
    std::shared_ptr<ExternalItemInfo<T>> record;
    if (base) {
        record = std::make_shared<ExternalItemInfo<T>>(*base);
        if (newItem != base->current()) {
            record->setCurrent(newItem);
            record->setCurrentExposedAt(VDateTime::currentDateTimeUtc());
        }
    } else {
        record = std::make_shared<ExternalItemInfo<T>>(newItem, VDateTime::currentDateTimeUtc(), 0,
                                                       VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    }
    {
        std::lock_guard<std::mutex> lock(mutex());
        Table<T> &table = this->*TableOf<T>::member;
        const std::shared_ptr<ExternalItemInfo<T>> stored = table.value(path);
        if (stored && stored->current() == newItem) {
            record = stored;
        } else {
            table.insert(path, record);
        }
    }
    return LoadResult{self.copy(base), self.copy(record)};
}

template<class T>
void DomEnvironment::addExternalItemInfo(const DomItem &newExtItem, const Callback &loadCallback,
                                         const Callback &endCallback)
{
    const DomItem self(shared_from_this());
    std::shared_ptr<T> file;
    if (const std::shared_ptr<ExternalItemPairBase> pair =
            newExtItem.ownerAs<ExternalItemPairBase>()) {
        if (m_options.testFlag(Option::KeepValid))
            file = std::dynamic_pointer_cast<T>(pair->validItem());
        if (!file)
            file = std::dynamic_pointer_cast<T>(pair->currentItem());
    }
    if (!file) {
        reportNothingLoaded(*this, self, loadCallback, endCallback);
        return;
    }
    const LoadResult r = insertOrUpdateExternalItemInfo<T>(newExtItem.canonicalFilePath(), file);
    const Path p = r.loadedItem.canonicalPath();
    if (loadCallback)
        loadCallback(p, r.previousItem, r.loadedItem);
    if (!m_options.testFlag(Option::NoDependencies))
        addDependenciesToLoad(p);
    addEndCallbackFor(self, p, endCallback);
}

Callback DomEnvironment::getLoadCallbackFor(DomType fileType, const Callback &loadCallback)
{
    if (fileType != DomType::ZeltypesFile)
        return loadCallback;
    // Every newly recorded type description registers its components with
    // the module indexes before anyone hears of it.
    return [loadCallback](const Path &p, const DomItem &oldItem, const DomItem &newItem) {
        const DomItem current = newItem.field(VStringView(u"currentItem"));
        if (const std::shared_ptr<ZeltypesFile> types = current.ownerAs<ZeltypesFile>())
            types->ensureInModuleIndex(current);
        if (loadCallback)
            loadCallback(p, oldItem, newItem);
    };
}

} // namespace Dom
} // namespace VZelJS
