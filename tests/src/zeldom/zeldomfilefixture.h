#pragma once

// Files on disk for the loading tests: a temporary folder, files written
// into it and their modification times set.

#include "vyr/core/vdatetime.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace ZelDomTest {

class FileFixture
{
public:
    bool isValid() const { return m_dir.isValid(); }
    VString root() const { return VFileInfo(m_dir.path()).canonicalFilePath(); }
    VString path(const VString &relative) const { return root() + u'/' + relative; }

    // Writes the bytes (folders of the path are made) and gives the
    // canonical path of the file.
    VString write(const VString &relative, const std::string &bytes) const
    {
        const VString p = path(relative);
        makeFolders(p.left(p.lastIndexOf(u'/')));
        std::ofstream out(p.toStdString(), std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        return VFileInfo(p).canonicalFilePath();
    }
    VString mkdir(const VString &relative) const
    {
        makeFolders(path(relative));
        return VFileInfo(path(relative)).canonicalFilePath();
    }
    // Sets the file's modification time.
    static bool setModified(const VString &file, const VDateTime &t)
    {
        const vint64 ms = t.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = time_t(ms / 1000);
        times[0].tv_nsec = long(ms % 1000) * 1000000;
        times[1] = times[0];
        return ::utimensat(AT_FDCWD, file.toStdString().c_str(), times, 0) == 0;
    }

private:
    static void makeFolders(const VString &folder)
    {
        std::string sofar;
        for (const VString &part : folder.split(u'/')) {
            sofar += '/';
            sofar += part.toStdString();
            ::mkdir(sofar.c_str(), 0755);
        }
    }

    VTemporaryDir m_dir;
};

} // namespace ZelDomTest
