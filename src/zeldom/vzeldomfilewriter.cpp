#include "zeldom/vzeldomfilewriter.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vtextstream.h"
#include "vyr/core/vtranslate.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace VZelJS {
namespace Dom {

FileWriter::FileWriter() : m_tempFile(std::make_unique<VFile>()) {}

FileWriter::~FileWriter()
{
    if (!silentWarnings) {
        for (const VString &w : warnings)
            vWarning().noquote() << w;
    }
    if (m_removeTempFile)
        m_tempFile->remove();
}

FileWriter::Status FileWriter::write(const VString &target, FunctionRef<bool(VTextStream &)> write,
                                     int nBackups)
{
    if (m_removeTempFile)
        m_tempFile->remove();
    m_tempFile->close();
    m_removeTempFile = false;
    status = Status::Writing;
    targetFile = target;
    warnings.clear();
    // A symbolic link stays a link: the text its target names is replaced,
    // beside that file (so that the rename stays on one file system).
    {
        char resolved[PATH_MAX];
        const VByteArray path = target.toUtf8();
        if (::realpath(path.constData(), resolved))
            targetFile = VString::fromUtf8(resolved);
    }
    struct stat targetStat;
    const bool targetExists = ::stat(targetFile.toUtf8().constData(), &targetStat) == 0;

    bool created = false;
    for (int attempt = 0; attempt < 20 && !created; ++attempt) {
        VString digits = VString::number(VRandomGenerator::global()->generate(), 16);
        if (digits.size() > 8)
            digits.truncate(8);
        m_tempFile->setFileName(targetFile + digits + VStringView(u".tmp"));
        created = m_tempFile->open(VIODevice::ReadWrite | VIODevice::NewOnly);
    }
    if (!created) {
        warnings.append(
            vTranslate("FileWriter", "Could not create temp file for %1").arg(targetFile));
        status = Status::Failed;
        return status;
    }
    m_removeTempFile = true;
    if (targetExists) {
        // The new text keeps the mode of the old one (set before any text is
        // written, so a private file never shows it to more readers), and its
        // owner where that is permitted.
        const VByteArray tempName = m_tempFile->fileName().toUtf8();
        if (::chmod(tempName.constData(), targetStat.st_mode & 07777) != 0) {
            warnings.append(vTranslate("FileWriter", "Could not give %1 the mode of %2")
                                .arg(m_tempFile->fileName(), targetFile));
            status = Status::Failed;
            return status;
        }
        if (::chown(tempName.constData(), targetStat.st_uid, targetStat.st_gid) != 0) {
            // Not permitted: the file is the writer's own from now on.
        }
    }
    bool ok;
    {
        VTextStream ts(m_tempFile.get());
        ok = write(ts);
        ts.flush();
        // A write the device refused (a full disk, a size limit) must not
        // replace the target with a truncated text.
        ok = ok && ts.status() == VTextStream::Ok && m_tempFile->error() == VFile::NoError;
    }
    m_tempFile->flush();
    m_tempFile->close();
    if (!ok) {
        warnings.append(vTranslate("FileWriter", "Error while writing"));
        status = Status::Failed;
        return status;
    }
    if (sameAsTarget()) {
        m_tempFile->remove();
        m_removeTempFile = false;
        status = Status::SkippedUnchanged;
        return status;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const VString setAside = replaceTarget(nBackups);
        if (VFile::rename(m_tempFile->fileName(), targetFile)) {
            if (!setAside.isEmpty())
                VFile::remove(setAside);
            m_removeTempFile = false;
            status = Status::Written;
            return status;
        }
        // The old text goes back where it was.
        if (!setAside.isEmpty())
            VFile::rename(setAside, targetFile);
    }
    // The target may already be gone (moved to a backup or removed): keep the
    // new text in the temporary file, whose name the warning gives.
    m_removeTempFile = false;
    warnings.append(vTranslate("FileWriter", "Rename of file %1 to %2 failed")
                        .arg(m_tempFile->fileName(), targetFile));
    status = Status::Failed;
    return status;
}

void FileWriter::writeToStream(VTextStream &stream, VStringView text)
{
    stream << text;
}

bool FileWriter::flushStream(VTextStream &stream)
{
    stream.flush();
    return stream.status() == VTextStream::Ok;
}

bool FileWriter::sameAsTarget()
{
    if (!VFile::exists(targetFile))
        return false;
    VFile newFile(m_tempFile->fileName());
    if (!newFile.open(VIODevice::ReadOnly))
        return false;
    VFile oldFile(targetFile);
    if (!oldFile.open(VIODevice::ReadOnly))
        return false;
    bool same = true;
    while (same && !newFile.atEnd() && !oldFile.atEnd())
        same = newFile.readLine() == oldFile.readLine();
    return same && newFile.atEnd() && oldFile.atEnd();
}

VString FileWriter::replaceTarget(int nBackups)
{
    if (!VFile::exists(targetFile))
        return VString();
    if (nBackups <= 0) {
        if (!VFileInfo(targetFile).isFile())
            return VString();
        // Without backups the old text is only set aside under a fresh name
        // until the new text has taken its place: removing it first would
        // lose both when the rename then failed.
        for (int attempt = 0; attempt < 20; ++attempt) {
            VString digits = VString::number(VRandomGenerator::global()->generate(), 16);
            if (digits.size() > 8)
                digits.truncate(8);
            const VString setAside = targetFile + digits + VStringView(u".old");
            if (VFile::rename(targetFile, setAside))
                return setAside;
            if (!VFile::exists(targetFile))
                break;
        }
        return VString();
    }
    // Backups newest first: "<target>~", then "<target>1~", "<target>2~", ...
    // up to nBackups names; the oldest one falls off the end.
    auto backupName = [this](int i) {
        return i == 0 ? targetFile + VStringView(u"~")
                      : targetFile + VString::number(i) + VStringView(u"~");
    };
    VFile::remove(backupName(nBackups - 1));
    for (int i = nBackups - 2; i >= 0; --i) {
        if (VFile::exists(backupName(i)))
            VFile::rename(backupName(i), backupName(i + 1));
    }
    VFile::rename(targetFile, backupName(0));
    return VString();
}

} // namespace Dom
} // namespace VZelJS
