/*
 * Makes a uniquely named folder during construction and deletes it with its contents on
 * destruction. Both constructors go through create(), which ends by setting either m_path or
 * m_error. A non-empty m_path is the sole mark of a live folder, so the other methods test just
 * that.
 */
#include "vyr/core/vtemporarydir.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfilesystem_p.h"

#include <cerrno>
#include <sys/stat.h>

VTemporaryDir::VTemporaryDir()
{
    create(VDir::tempPath() + u'/' + VyrPrivate::programName() + u"-XXXXXX");
}

VTemporaryDir::VTemporaryDir(const VString &templatePath)
{
    create(templatePath.isEmpty() ? VDir::tempPath() + u'/' + VyrPrivate::programName() + u"-XXXXXX"
                                  : templatePath);
}

VTemporaryDir::~VTemporaryDir()
{
    if (m_autoRemove)
        remove();
}

void VTemporaryDir::create(const VString &templatePath)
{
    if (VyrPrivate::isResourcePath(templatePath)) {
        m_error = VString("Compiled-in folders are read only");
        return;
    }
    // A taken name is a collision of random names: try others.
    for (int attempt = 0; attempt < 256; ++attempt) {
        // mkdir both tests and claims the name in one step, so no separate existence check is
        // needed. Mode 0700 keeps other users out.
        const VString candidate = VyrPrivate::fillTemplate(templatePath, nullptr);
        if (::mkdir(VyrPrivate::nativePath(candidate).c_str(), 0700) == 0) {
            m_path = candidate;
            m_error.clear();
            return;
        }
        // Other errors, such as a missing parent folder, would not go away with another name, so
        // the loop ends at once.
        if (errno != EEXIST) {
            m_error = VyrPrivate::systemErrorText(errno);
            return;
        }
    }
    m_error = VyrPrivate::systemErrorText(EEXIST);
}

bool VTemporaryDir::isValid() const
{
    return !m_path.isEmpty();
}

VString VTemporaryDir::errorString() const
{
    return m_error;
}

VString VTemporaryDir::path() const
{
    return m_path;
}

VString VTemporaryDir::filePath(const VString &fileName) const
{
    if (m_path.isEmpty())
        return VString();
    return VyrPrivate::joinPath(m_path, fileName);
}

bool VTemporaryDir::autoRemove() const
{
    return m_autoRemove;
}

void VTemporaryDir::setAutoRemove(bool remove)
{
    m_autoRemove = remove;
}

bool VTemporaryDir::remove()
{
    if (m_path.isEmpty())
        return false;
    if (!VDir(m_path).removeRecursively())
        return false;
    // With the path cleared, the destructor's later remove() returns early. After a failed removal
    // the path stays, so a later call can retry.
    m_path.clear();
    return true;
}
