#pragma once

// VTextStream: text reading and writing over a VString or a VIODevice (UTF-8
// on the device).
//
// - Over a string, writes append to the string at once and reads start at
//   the stream's position (seek(0) to read what was written).
// - Over a device, writes are collected and go to the device on flush(), on
//   destruction, before any read or seek, and whenever enough has gathered.
//   Reads decode UTF-8 in chunks; a character split between two chunks is
//   kept whole.
// - readLine() gives the line without its end ("\n", "\r\n" or a lone "\r"),
//   an empty string for a blank line and a null string once nothing is left;
//   a final line end does not make one more empty line.

#include "vyr/core/vglobal.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vstring.h"

class VTextStream
{
public:
    enum Status { Ok, ReadPastEnd, ReadCorruptData, WriteFailed };

    VTextStream();
    explicit VTextStream(VIODevice *device);
    explicit VTextStream(VString *string, VIODeviceBase::OpenMode mode = VIODeviceBase::ReadWrite);
    ~VTextStream();
    VTextStream(const VTextStream &) = delete;
    VTextStream &operator=(const VTextStream &) = delete;

    // Flushes what the stream holds for the previous target.
    void setDevice(VIODevice *device);
    VIODevice *device() const;
    // Truncate (or WriteOnly without ReadOnly and Append) empties the string.
    void setString(VString *string, VIODeviceBase::OpenMode mode = VIODeviceBase::ReadWrite);
    VString *string() const;

    Status status() const;
    void setStatus(Status status);
    void resetStatus();

    bool atEnd() const;
    // Character position over a string, byte position over a device.
    vint64 pos() const;
    bool seek(vint64 pos);
    void flush();

    VString readLine(vint64 maxLength = 0);
    VString readAll();
    VString read(vint64 maxLength);

    VTextStream &operator<<(VChar c);
    VTextStream &operator<<(char c);
    VTextStream &operator<<(const VString &s);
    VTextStream &operator<<(VStringView s);
    VTextStream &operator<<(VLatin1StringView s);
    VTextStream &operator<<(const VByteArray &utf8);
    VTextStream &operator<<(const char *utf8);
    VTextStream &operator<<(const char16_t *s);
    VTextStream &operator<<(short n);
    VTextStream &operator<<(unsigned short n);
    VTextStream &operator<<(int n);
    VTextStream &operator<<(unsigned int n);
    VTextStream &operator<<(long n);
    VTextStream &operator<<(unsigned long n);
    VTextStream &operator<<(long long n);
    VTextStream &operator<<(unsigned long long n);
    VTextStream &operator<<(double n);
    VTextStream &operator<<(float n);

private:
    void write(VStringView text);
    void flushWriteBuffer();
    // Decodes more of the device into the read buffer; false at its end.
    bool fillReadBuffer();
    vsizetype unreadSize() const;
    const char16_t *unreadData() const;
    void consume(vsizetype n);

    VIODevice *m_device = nullptr;
    VString *m_string = nullptr;
    vsizetype m_stringPos = 0;
    VString m_writeBuffer;
    VString m_readBuffer; // decoded device text; m_readPos is the next character
    vsizetype m_readPos = 0;
    VByteArray m_pendingBytes; // the start of a character split by a chunk
    Status m_status = Ok;
};
