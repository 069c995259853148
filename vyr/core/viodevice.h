#pragma once

// VIODevice: the base of every byte device (files, in-memory buffers,
// processes, pipes, sockets). A subclass implements readData and writeData
// (and, for random-access devices, size and seek); the base does the rest:
// open-mode checks, its own read buffer (used for line reading, peeking and
// text-mode reading), the position of random-access devices and the error
// text.
//
// - Text mode (the Text open flag) turns "\r\n" into "\n" while reading;
//   writing is never changed. pos() counts the bytes taken from the device.
// - read/readLine/readAll return what is there now; on a sequential device
//   they never wait for more.
// - The signals readyRead() and bytesWritten(count) belong to the devices
//   that produce them; the base never emits them by itself.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vflags.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

// The open-mode flags, shared by every device (reachable as VIODevice:: and
// VFile:: too).
class VIODeviceBase
{
public:
    enum OpenModeFlag {
        NotOpen = 0x0000,
        ReadOnly = 0x0001,
        WriteOnly = 0x0002,
        ReadWrite = ReadOnly | WriteOnly,
        Append = 0x0004,       // every write goes to the end
        Truncate = 0x0008,     // empty the device when opening
        Text = 0x0010,         // "\r\n" reads as "\n"
        Unbuffered = 0x0020,   // accepted; the base keeps no write buffer anyway
        NewOnly = 0x0040,      // fail when the file exists already
        ExistingOnly = 0x0080, // fail when the file does not exist
    };
    V_DECLARE_FLAGS(OpenMode, OpenModeFlag)

protected:
    ~VIODeviceBase() = default;
};
V_DECLARE_OPERATORS_FOR_FLAGS(VIODeviceBase::OpenMode)

class VIODevice : public VObject, public VIODeviceBase
{
    V_OBJECT(VIODevice, VObject)
public:
    explicit VIODevice(VObject *parent = nullptr);
    ~VIODevice() override;

    OpenMode openMode() const;
    bool isOpen() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isTextModeEnabled() const;
    void setTextModeEnabled(bool enabled);

    // A sequential device (pipe, socket, process) has no position and no size.
    virtual bool isSequential() const;

    virtual bool open(OpenMode mode);
    // Ends access; bytes a sequential device has buffered stay readable after
    // it is opened again.
    virtual void close();

    // Position and size of a random-access device (0 for sequential ones).
    virtual vint64 pos() const;
    virtual vint64 size() const;
    virtual bool seek(vint64 pos);
    virtual bool atEnd() const;
    virtual bool reset();

    // Bytes that can be read without waiting: the base's buffer, plus (for a
    // random-access device) what lies between the position and the end.
    // Sequential subclasses add their own buffered bytes to this.
    virtual vint64 bytesAvailable() const;
    virtual vint64 bytesToWrite() const;

    // -1 when the device is not open for reading.
    vint64 read(char *data, vint64 maxSize);
    VByteArray read(vint64 maxSize);
    VByteArray readAll();
    // One line, the "\n" included when there is one; reads at most
    // maxSize - 1 bytes and ends `data` with a zero byte. -1 on error.
    vint64 readLine(char *data, vint64 maxSize);
    // One line with its "\n"; maxSize 0 means no limit.
    VByteArray readLine(vint64 maxSize = 0);
    virtual bool canReadLine() const;
    vint64 peek(char *data, vint64 maxSize);
    VByteArray peek(vint64 maxSize);
    bool getChar(char *c);
    bool putChar(char c);
    vint64 skip(vint64 maxSize);

    // -1 when the device is not open for writing or the device failed.
    vint64 write(const char *data, vint64 size);
    vint64 write(const char *data);
    vint64 write(const VByteArray &data);

    virtual bool waitForReadyRead(int msecs);
    virtual bool waitForBytesWritten(int msecs);

    // The text of the last error; "Unknown error" when none was set.
    VString errorString() const;

    // Signals.
    void readyRead() V_SIGNAL_BODY(readyRead) void bytesWritten(vint64 bytes)
        V_SIGNAL_BODY(bytesWritten, bytes) void aboutToClose()
            V_SIGNAL_BODY(aboutToClose) void readChannelFinished()
                V_SIGNAL_BODY(readChannelFinished)

                    protected :
        // Reads at most maxSize bytes at the device's current place; 0 when none
        // are there (now), -1 on error.
        virtual vint64 readData(char *data, vint64 maxSize) = 0;
    // Writes; returns the count taken or -1.
    virtual vint64 writeData(const char *data, vint64 size) = 0;

    void setOpenMode(OpenMode mode);
    void setErrorString(const VString &text);
    // Drops the base's read buffer (for subclasses that change the data under it).
    void discardReadBuffer();
    // Bytes in the base's read buffer.
    vint64 bufferedSize() const;

private:
    bool fillBuffer(vint64 atLeast);
    vint64 readBuffered(char *data, vint64 maxSize, bool toLineEnd);
    vint64 takeFromBuffer(char *data, vint64 maxSize);
    bool checkReadable(const char *operation);
    void advance(vint64 count);

    OpenMode m_openMode = NotOpen;
    VByteArray m_buffer;       // bytes read from the device, not yet handed out
    vsizetype m_bufferPos = 0; // the first unread byte of m_buffer
    vint64 m_pos = 0;          // logical position (random-access devices)
    VString m_errorString;

    V_META_BEGIN
    V_SIGNAL(readyRead)
    V_SIGNAL(bytesWritten)
    V_SIGNAL(aboutToClose)
    V_SIGNAL(readChannelFinished)
    V_META_END
};
