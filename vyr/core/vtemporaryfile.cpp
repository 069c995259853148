/*
 * Creates a uniquely named file at the first open() and leaves the actual input and output to
 * VFile. m_created divides the two phases: until it is set, open() tries names made from the
 * template; afterwards it reopens the same file, and the destructor may delete it.
 */
#include "vyr/core/vtemporaryfile.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfilesystem_p.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

VString defaultTemplate()
{
    return VDir::tempPath() + u'/' + VyrPrivate::programName() + u".XXXXXX";
}

} // namespace

VTemporaryFile::VTemporaryFile() : m_template(defaultTemplate()) {}

VTemporaryFile::VTemporaryFile(const VString &templateName) : m_template(templateName) {}

VTemporaryFile::VTemporaryFile(VObject *parent) : VFile(parent), m_template(defaultTemplate()) {}

VTemporaryFile::VTemporaryFile(const VString &templateName, VObject *parent)
    : VFile(parent), m_template(templateName)
{}

VTemporaryFile::~VTemporaryFile()
{
    close();
    // A file that was never created has nothing to delete, whatever m_autoRemove says.
    if (m_autoRemove && m_created)
        VFile::remove();
}

bool VTemporaryFile::open()
{
    return open(ReadWrite);
}

bool VTemporaryFile::open(OpenMode mode)
{
    // Text is the one flag kept from the request: a read-only text request becomes ReadWrite |
    // Text.
    const OpenMode text = mode & Text;
    if (m_created)
        return VFile::open(ReadWrite | text);
    if (isOpen())
        return false;
    const VString templ = m_template.isEmpty() ? defaultTemplate() : m_template;
    if (VyrPrivate::isResourcePath(templ)) {
        setError(OpenError, "Compiled-in files are read only");
        return false;
    }
    // Create the file here, exclusively, so that no one else can take the
    // name between choosing and opening it.
    int err = EEXIST;
    for (int attempt = 0; attempt < 256; ++attempt) {
        const VString candidate = VyrPrivate::fillTemplate(templ, ".");
        const int fd = ::open(VyrPrivate::nativePath(candidate).c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // Set before VFile::open(), because the file now exists on disk: should that open
            // fail, the destructor still removes it and the next open() reuses it.
            m_created = true;
            setFileName(candidate);
            return VFile::open(ReadWrite | text);
        }
        // Saved at once, since later calls may change errno. After 256 collisions it still holds
        // EEXIST, which is then reported.
        err = errno;
        if (err != EEXIST)
            break;
    }
    setSystemError(OpenError, err);
    return false;
}

VString VTemporaryFile::fileTemplate() const
{
    return m_template;
}

void VTemporaryFile::setFileTemplate(const VString &templateName)
{
    m_template = templateName;
}

bool VTemporaryFile::autoRemove() const
{
    return m_autoRemove;
}

void VTemporaryFile::setAutoRemove(bool remove)
{
    m_autoRemove = remove;
}
