#pragma once

// VFileInfo: what the system knows of a path. The path is kept as given;
// the system is asked once, on the first question, and again after
// refresh(). Paths starting with ':' are compiled-in resources (VResource).
//
// Names: for "/a/b/Button.ui.zel" fileName is "Button.ui.zel", path "/a/b",
// baseName "Button" (to the first dot), completeBaseName "Button.ui" (to the
// last dot, the whole name without one), suffix "zel", completeSuffix
// "ui.zel". canonicalFilePath() resolves links, "." and ".." and is empty
// when the file does not exist; lastModified() is invalid then.

#include "vyr/core/vdatetime.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

class VDir;
class VFile;

class VFileInfo
{
public:
    VFileInfo() = default;
    VFileInfo(const VString &file);
    VFileInfo(const VFile &file);
    VFileInfo(const VDir &dir, const VString &file);

    void setFile(const VString &file);
    void setFile(const VDir &dir, const VString &file);
    // Forgets what the system said; the next question asks again.
    void refresh();

    bool exists() const;
    static bool exists(const VString &file);
    bool isFile() const;
    bool isDir() const;
    bool isSymLink() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isExecutable() const;
    bool isHidden() const;
    bool isRelative() const;
    bool isAbsolute() const;
    bool makeAbsolute();

    VString filePath() const;
    VString fileName() const;
    VString path() const;
    VString absoluteFilePath() const;
    VString absolutePath() const;
    VString canonicalFilePath() const;
    VString canonicalPath() const;
    VString baseName() const;
    VString completeBaseName() const;
    VString suffix() const;
    VString completeSuffix() const;

    VDir dir() const;
    VDir absoluteDir() const;

    vint64 size() const;
    // Millisecond resolution; invalid when the file does not exist.
    VDateTime lastModified() const;

    bool operator==(const VFileInfo &other) const;

private:
    struct Stat
    {
        bool known = false;
        bool exists = false;
        bool isFile = false;
        bool isDir = false;
        bool isLink = false;
        bool hasTime = false; // a file on disk: mtimeMs is known
        vint64 size = 0;
        vint64 mtimeMs = 0;
    };
    const Stat &stat() const;

    VString m_path;
    mutable Stat m_stat;
};

using VFileInfoList = VList<VFileInfo>;
