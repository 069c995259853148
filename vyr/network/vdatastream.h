#pragma once

// VDataStream: writes values to a VIODevice and reads them back in a fixed
// binary form (big-endian unless changed):
//
//   bool, 8-bit        1 byte (reading takes any non-zero byte as true)
//   16/32/64-bit       2/4/8 bytes, two's complement
//   float, double      the IEEE 754 binary32 / binary64 bit pattern
//   VByteArray         unsigned 32-bit length, then the bytes; null is
//                      0xFFFFFFFF with no bytes
//   VString            unsigned 32-bit byte count (2 x code units), then the
//                      UTF-16 code units as 16-bit values; null is 0xFFFFFFFF
//   VList<T>           unsigned 32-bit count, then the elements
//   VUrl               its fully encoded text as a VString
//
// Every version number gives the same encoding; the number is kept for the
// peers that agree on it.
//
// Reading never trusts the bytes: a read past the end sets ReadPastEnd, a
// length or count larger than what is left sets ReadPastEnd without
// allocating for it, a list reserves no more memory than the bytes left
// take, an odd string byte count sets ReadCorruptData. Every
// failed read moves the stream to the end of its device, so a loop reading
// "while not at end" always ends. A failed scalar read keeps the target's
// value, a failed string or byte array read makes it null, a failed list
// read leaves it empty. Once the status is not Ok, reads change no target
// (lists are emptied) and writes write nothing, until resetStatus().

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"

#include <type_traits>

class VByteArray;
class VIODevice;
class VString;
class VStringList;
class VUrl;

class VDataStream
{
public:
    enum ByteOrder { BigEndian, LittleEndian };
    enum Status { Ok, ReadPastEnd, ReadCorruptData, WriteFailed };

    VDataStream();
    explicit VDataStream(VIODevice *device);
    virtual ~VDataStream();
    VDataStream(const VDataStream &) = delete;
    VDataStream &operator=(const VDataStream &) = delete;

    VIODevice *device() const { return m_device; }
    void setDevice(VIODevice *device);

    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }
    ByteOrder byteOrder() const { return m_byteOrder; }
    void setByteOrder(ByteOrder order) { m_byteOrder = order; }

    Status status() const { return m_status; }
    // Only a stream whose status is Ok takes a new status.
    void setStatus(Status status);
    void resetStatus() { m_status = Ok; }

    // True without a device or at the device's end.
    bool atEnd() const;

    VDataStream &operator>>(bool &value);
    VDataStream &operator>>(vint8 &value);
    VDataStream &operator>>(vuint8 &value);
    VDataStream &operator>>(vint16 &value);
    VDataStream &operator>>(vuint16 &value);
    VDataStream &operator>>(vint32 &value);
    VDataStream &operator>>(vuint32 &value);
    VDataStream &operator>>(vint64 &value);
    VDataStream &operator>>(vuint64 &value);
    VDataStream &operator>>(float &value);
    VDataStream &operator>>(double &value);
    VDataStream &operator>>(VByteArray &value);
    VDataStream &operator>>(VString &value);
    VDataStream &operator>>(VStringList &value);
    VDataStream &operator>>(VUrl &value);

    VDataStream &operator<<(bool value);
    VDataStream &operator<<(vint8 value);
    VDataStream &operator<<(vuint8 value);
    VDataStream &operator<<(vint16 value);
    VDataStream &operator<<(vuint16 value);
    VDataStream &operator<<(vint32 value);
    VDataStream &operator<<(vuint32 value);
    VDataStream &operator<<(vint64 value);
    VDataStream &operator<<(vuint64 value);
    VDataStream &operator<<(float value);
    VDataStream &operator<<(double value);
    VDataStream &operator<<(const VByteArray &value);
    VDataStream &operator<<(const VString &value);
    VDataStream &operator<<(const VStringList &value);
    VDataStream &operator<<(const VUrl &value);

    // Raw bytes, no length: the count read (-1 on failure) or written.
    vint64 readRawData(char *data, vint64 size);
    vint64 writeRawData(const char *data, vint64 size);

    // Reads a list count and checks it against the bytes left, counting at
    // least minElementSize bytes per element; on failure the status is set,
    // the stream is at its end and the result is false.
    bool readListCount(vuint32 &count, vint64 minElementSize);
    // How many elements taking elementMemorySize bytes each a list read may
    // reserve room for before reading them: at most `count`, and no more
    // than the bytes left would hold, so a count that lies costs no memory
    // beyond what arrived.
    vsizetype reservableCount(vuint32 count, vint64 elementMemorySize) const;
    // Writes a list count; false (WriteFailed) when it does not fit.
    bool writeListCount(vsizetype count);

private:
    bool readBytes(void *data, vint64 size);
    bool writeBytes(const void *data, vint64 size);
    void failRead(Status status);
    vint64 bytesLeft() const;
    template<class T> VDataStream &readInteger(T &value);
    template<class T> VDataStream &writeInteger(T value);

    VIODevice *m_device = nullptr;
    int m_version = 0;
    ByteOrder m_byteOrder = BigEndian;
    Status m_status = Ok;
};

namespace VyrPrivate {
// The fewest bytes one element of a list can take on the wire.
template<class T> constexpr vint64 dataStreamMinimumSize()
{
    if constexpr (std::is_arithmetic_v<T>)
        return vint64(sizeof(T));
    else
        return 1;
}
template<> constexpr vint64 dataStreamMinimumSize<VByteArray>()
{
    return 4;
}
template<> constexpr vint64 dataStreamMinimumSize<VString>()
{
    return 4;
}
template<> constexpr vint64 dataStreamMinimumSize<VUrl>()
{
    return 4;
}
} // namespace VyrPrivate

template<class T> VDataStream &operator>>(VDataStream &stream, VList<T> &list)
{
    list.clear();
    vuint32 count = 0;
    if (stream.status() != VDataStream::Ok ||
        !stream.readListCount(count, VyrPrivate::dataStreamMinimumSize<T>()))
        return stream;
    list.reserve(stream.reservableCount(count, vint64(sizeof(T))));
    for (vuint32 i = 0; i < count; ++i) {
        T value{};
        stream >> value;
        if (stream.status() != VDataStream::Ok) {
            list.clear();
            return stream;
        }
        list.append(std::move(value));
    }
    return stream;
}

template<class T> VDataStream &operator<<(VDataStream &stream, const VList<T> &list)
{
    if (!stream.writeListCount(list.size()))
        return stream;
    for (const T &value : list)
        stream << value;
    return stream;
}
