/*
 * Deletes a folder tree after checking, on cleaned paths, that it is the test's own folder or lies
 * in it; a refusal deletes nothing.
 */
#include "vyr/test/vtestfolders.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vlogging.h"

namespace {

bool isInside(const VString &folder, const VString &path)
{
    // The added '/' keeps "/tmp/ab" from counting as inside "/tmp/a".
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

bool VTest::removeMadeFolder(const VString &madeFolder, const VString &path)
{
    const bool absolute = VDir::isAbsolutePath(madeFolder) && VDir::isAbsolutePath(path);
    const VString folder = VDir::cleanPath(madeFolder);
    const VString target = VDir::cleanPath(path);
    if (!absolute || folder == VString(u"/") || !isInside(folder, target)) {
        vWarning("Refusing to remove '%s': it does not lie in the folder the test made ('%s')",
                 path.toLocal8Bit().constData(), madeFolder.toLocal8Bit().constData());
        return false;
    }
    return VDir(target).removeRecursively();
}
