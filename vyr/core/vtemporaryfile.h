#pragma once

// VTemporaryFile: a new file with a unique name, created when it is first
// opened (always for reading and writing) and removed when the object goes
// (unless autoRemove is switched off).
//
// The template is a path whose last "XXXXXX" is replaced by six random
// characters ("/tmp/scan_XXXXXX.zel"); a template without one gets "."
// and six characters appended. A relative template is taken in the current
// folder. The default template lies in VDir::tempPath() and starts with the
// program's name. fileName() is empty until the file has been created.

#include "vyr/core/vfile.h"

class VTemporaryFile : public VFile
{
    V_OBJECT(VTemporaryFile, VFile)
public:
    VTemporaryFile();
    explicit VTemporaryFile(const VString &templateName);
    explicit VTemporaryFile(VObject *parent);
    VTemporaryFile(const VString &templateName, VObject *parent);
    ~VTemporaryFile() override;

    // Creates the file on the first call; later calls open it again. Any
    // mode opens ReadWrite (plus Text when asked).
    bool open();
    bool open(OpenMode mode) override;

    VString fileTemplate() const;
    // Takes effect for a file not created yet.
    void setFileTemplate(const VString &templateName);
    bool autoRemove() const;
    void setAutoRemove(bool remove);

private:
    VString m_template;
    bool m_autoRemove = true;
    bool m_created = false;
};
