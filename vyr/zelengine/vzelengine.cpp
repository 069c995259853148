/*
 * Remembers, for the whole process, which engine created which object, and keeps an engine's
 * import paths and document cache. vZelRecordCreatedObject writes an entry into the shared table,
 * and vZelEngine later climbs from an object through its parents until a live entry matches; both
 * hold the same mutex.
 */
#include "vyr/zelengine/vzelengine.h"

#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vpointer.h"
#include "vyr/zelengine/vzelcomponent_p.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

// The objects components created, by address. An entry whose object is gone
// (its guard is null) is stale: the address may be reused by another object.
struct CreatedBy
{
    VPointer<VObject> object;
    VPointer<VZelEngine> engine;
};

std::mutex createdMutex;
std::unordered_map<const VObject *, CreatedBy> createdObjects;
std::size_t createdSweepAt = 64;

} // namespace

void vZelRecordCreatedObject(VObject *object, VZelEngine *engine)
{
    std::lock_guard lock(createdMutex);
    // Stale entries are dropped only when the table reaches the limit, which then becomes twice
    // what survived: 64 entries with 40 alive shrink to 40, and the next sweep waits for 80.
    if (createdObjects.size() >= createdSweepAt) {
        std::erase_if(createdObjects, [](const auto &entry) { return !entry.second.object; });
        createdSweepAt = std::max<std::size_t>(64, 2 * createdObjects.size());
    }
    createdObjects[object] = CreatedBy{object, engine};
}

VZelEngine *vZelEngine(const VObject *object)
{
    std::lock_guard lock(createdMutex);
    for (; object; object = object->parent()) {
        const auto it = createdObjects.find(object);
        // A reused address finds an entry whose guard is null, so the climb goes on to the parent.
        if (it != createdObjects.end() && it->second.object.data() == object)
            return it->second.engine.data();
    }
    return nullptr;
}

VZelEngine::VZelEngine(VObject *parent) : VObject(parent), d(std::make_unique<VZelEnginePrivate>())
{
    d->importPaths.append(VLibraryInfo::path(VLibraryInfo::ZelImportsPath));
}

VZelEngine::~VZelEngine() = default;

VStringList VZelEngine::importPathList() const
{
    return d->importPaths;
}

void VZelEngine::addImportPath(const VString &path)
{
    if (path.isEmpty() || d->importPaths.contains(path))
        return;
    d->importPaths.prepend(path);
}

void VZelEngine::setImportPathList(const VStringList &paths)
{
    d->importPaths = paths;
}

void VZelEngine::clearComponentCache()
{
    d->documents.clear();
}
