#pragma once

// VFile: a file on disk, or a file compiled into the program (a name that
// starts with ':', read only), as a random-access VIODevice.
//
// - Writes go straight to the file (no write buffer), so flush() has nothing
//   to do and a file reopened for reading sees every byte written.
// - Opening for writing creates a missing file; WriteOnly alone (without
//   ReadOnly, Append or NewOnly) empties an existing one. NewOnly fails when
//   the file exists, ExistingOnly when it does not.
// - rename() never replaces an existing file, and copy() never overwrites.
// - error() tells what failed last; errorString() holds the system's text.

#include "vyr/core/viodevice.h"
#include "vyr/core/vstring.h"

class VFile : public VIODevice
{
    V_OBJECT(VFile, VIODevice)
public:
    enum FileError {
        NoError = 0,
        ReadError = 1,
        WriteError = 2,
        FatalError = 3,
        ResourceError = 4,
        OpenError = 5,
        AbortError = 6,
        TimeOutError = 7,
        UnspecifiedError = 8,
        RemoveError = 9,
        RenameError = 10,
        PositionError = 11,
        ResizeError = 12,
        PermissionsError = 13,
        CopyError = 14,
    };

    VFile();
    explicit VFile(const VString &name);
    explicit VFile(VObject *parent);
    VFile(const VString &name, VObject *parent);
    ~VFile() override;

    VString fileName() const;
    // Only while the file is closed.
    void setFileName(const VString &name);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override;
    vint64 size() const override;
    bool seek(vint64 pos) override;
    bool atEnd() const override;
    // Nothing is buffered: true while the file is open for writing.
    bool flush();
    // Changes the size of the file (open or not); new bytes are zero.
    bool resize(vint64 size);
    // The descriptor while open, -1 otherwise (and for compiled-in files).
    int handle() const;

    FileError error() const;
    void unsetError();

    bool exists() const;
    static bool exists(const VString &fileName);
    // Closes the file first.
    bool remove();
    static bool remove(const VString &fileName);
    // Fails while a file or folder of the new name exists. On success the
    // object names the new file.
    bool rename(const VString &newName);
    static bool rename(const VString &oldName, const VString &newName);
    // Copies the bytes (and permissions) to a new file; fails when
    // newName exists already.
    bool copy(const VString &newName);
    static bool copy(const VString &fileName, const VString &newName);

protected:
    vint64 readData(char *data, vint64 maxSize) override;
    vint64 writeData(const char *data, vint64 size) override;
    void setError(FileError error, const VString &text);
    void setSystemError(FileError error, int errnum);

private:
    bool isResource() const;

    VString m_fileName;
    int m_fd = -1;
    bool m_sequential = false;
    VByteArray m_resourceData; // the bytes of an open compiled-in file
    vint64 m_resourcePos = 0;
    FileError m_error = NoError;
};
