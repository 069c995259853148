#include "vyr/zelengine/vzelengine.h"

#include "vyr/core/vlibraryinfo.h"
#include "vyr/zelengine/vzelcomponent_p.h"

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
