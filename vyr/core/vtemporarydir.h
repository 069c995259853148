#pragma once

// VTemporaryDir: a fresh folder that is removed, with everything in it, when
// the object goes (unless autoRemove is switched off).
//
// The template is a path whose last "XXXXXX" is replaced by six random
// characters; a template without one gets them appended ("root/dir1" gives
// "root/dir1" + six characters). A relative template is taken in the current
// folder. The default template lies in VDir::tempPath() and starts with the
// program's name.

#include "vyr/core/vstring.h"

class VTemporaryDir
{
public:
    VTemporaryDir();
    explicit VTemporaryDir(const VString &templatePath);
    ~VTemporaryDir();
    VTemporaryDir(const VTemporaryDir &) = delete;
    VTemporaryDir &operator=(const VTemporaryDir &) = delete;

    bool isValid() const;
    // Why the folder could not be made; empty when it was.
    VString errorString() const;
    // The folder's absolute path; empty when it could not be made.
    VString path() const;
    // The path of `fileName` inside the folder; empty when not valid.
    VString filePath(const VString &fileName) const;

    bool autoRemove() const;
    void setAutoRemove(bool remove);
    // Removes the folder now; true when it is gone.
    bool remove();

private:
    void create(const VString &templatePath);

    VString m_path;
    VString m_error;
    bool m_autoRemove = true;
};
