/*
 * Encodes and decodes values on a VIODevice. Wider scalars go through readInteger() or
 * writeInteger(), which settle the byte order, and then through readBytes() or writeBytes(), which
 * check status and device; strings and lists put a length or count in front. The status is sticky:
 * the first failure stays and later calls transfer nothing until it is reset, so a caller can
 * chain operators and check once. Typed reads compare sizes with what the device has available
 * now, so a value must have arrived whole before it is read.
 */
#include "vyr/network/vdatastream.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// The length that marks a null string or byte array, keeping it apart from an empty one with
// length 0. Real lengths must stay below it.
constexpr vuint32 nullLength = 0xFFFFFFFFu;

// Serves both directions, since reversing the bytes twice restores the value.
template<class T> T swapIfNeeded(T value, VDataStream::ByteOrder order)
{
    using U = std::make_unsigned_t<T>;
    U u = U(value);
    const bool little = std::endian::native == std::endian::little;
    // True when the host's order differs from the requested one: a little-endian host swaps for
    // BigEndian and not for LittleEndian.
    if ((order == VDataStream::LittleEndian) != little) {
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i) {
            // Each round moves the lowest byte of u into r: 0x1234 gives 0x34, then 0x3412. The
            // casts cut the result back to U after 16-bit operands were promoted to int.
            r = U(U(r << 8) | U(u & 0xFF));
            u = U(u >> 8);
        }
        u = r;
    }
    return T(u);
}

} // namespace

VDataStream::VDataStream() = default;

VDataStream::VDataStream(VIODevice *device) : m_device(device) {}

VDataStream::~VDataStream() = default;

void VDataStream::setDevice(VIODevice *device)
{
    // Status and byte order carry over, so after a failure a new device alone does not make the
    // stream usable; resetStatus() is needed too.
    m_device = device;
}

void VDataStream::setStatus(Status status)
{
    if (m_status == Ok)
        m_status = status;
}

bool VDataStream::atEnd() const
{
    return !m_device || m_device->atEnd();
}

vint64 VDataStream::bytesLeft() const
{
    if (!m_device)
        return 0;
    return std::max<vint64>(m_device->bytesAvailable(), 0);
}

void VDataStream::failRead(Status status)
{
    setStatus(status);
    if (m_device && m_device->isReadable()) {
        const vint64 left = bytesLeft();
        if (left > 0)
            m_device->skip(left);
    }
}

bool VDataStream::readBytes(void *data, vint64 size)
{
    if (m_status != Ok)
        return false;
    // Comes before the device test, so an empty read succeeds even without a device.
    if (size == 0)
        return true;
    // Checked before reading, so a value cut short leaves the target buffer untouched.
    if (!m_device || bytesLeft() < size) {
        failRead(ReadPastEnd);
        return false;
    }
    const vint64 n = m_device->read(static_cast<char *>(data), size);
    if (n != size) {
        failRead(ReadPastEnd);
        return false;
    }
    return true;
}

bool VDataStream::writeBytes(const void *data, vint64 size)
{
    if (m_status != Ok)
        return false;
    if (size == 0)
        return true;
    // A short write is a failure as well, although the device may already have taken part of the
    // data.
    if (!m_device || !m_device->isWritable() ||
        m_device->write(static_cast<const char *>(data), size) != size) {
        setStatus(WriteFailed);
        return false;
    }
    return true;
}

template<class T> VDataStream &VDataStream::readInteger(T &value)
{
    // Read into a local, so the caller's value survives a failed read.
    T raw;
    if (readBytes(&raw, sizeof raw))
        value = swapIfNeeded(raw, m_byteOrder);
    return *this;
}

template<class T> VDataStream &VDataStream::writeInteger(T value)
{
    const T raw = swapIfNeeded(value, m_byteOrder);
    writeBytes(&raw, sizeof raw);
    return *this;
}

VDataStream &VDataStream::operator>>(bool &value)
{
    vint8 byte = 0;
    if (readBytes(&byte, 1))
        value = byte != 0;
    return *this;
}

VDataStream &VDataStream::operator>>(vint8 &value)
{
    readBytes(&value, 1);
    return *this;
}

VDataStream &VDataStream::operator>>(vuint8 &value)
{
    readBytes(&value, 1);
    return *this;
}

VDataStream &VDataStream::operator>>(vint16 &value)
{
    return readInteger(value);
}
VDataStream &VDataStream::operator>>(vuint16 &value)
{
    return readInteger(value);
}
VDataStream &VDataStream::operator>>(vint32 &value)
{
    return readInteger(value);
}
VDataStream &VDataStream::operator>>(vuint32 &value)
{
    return readInteger(value);
}
VDataStream &VDataStream::operator>>(vint64 &value)
{
    return readInteger(value);
}
VDataStream &VDataStream::operator>>(vuint64 &value)
{
    return readInteger(value);
}

VDataStream &VDataStream::operator>>(float &value)
{
    vuint32 bits = 0;
    // The comma expression performs the read and then tests its outcome, so the value is set only
    // from bits that really arrived.
    if (m_status == Ok && (readInteger(bits), m_status == Ok))
        value = std::bit_cast<float>(bits);
    return *this;
}

VDataStream &VDataStream::operator>>(double &value)
{
    vuint64 bits = 0;
    if (m_status == Ok && (readInteger(bits), m_status == Ok))
        value = std::bit_cast<double>(bits);
    return *this;
}

VDataStream &VDataStream::operator>>(VByteArray &value)
{
    // Null from the start, so every early return below leaves the target null.
    value = VByteArray();
    vuint32 length = 0;
    if (m_status != Ok || (readInteger(length), m_status != Ok))
        return *this;
    if (length == nullLength)
        return *this;
    // Tested before allocating: a length of 0x7FFFFFFF with 10 bytes left fails here instead of
    // asking for 2 GB.
    if (vint64(length) > bytesLeft()) {
        failRead(ReadPastEnd);
        return *this;
    }
    VByteArray bytes(Vyr::Uninitialized, vsizetype(length));
    if (readBytes(bytes.data(), length))
        value = std::move(bytes);
    return *this;
}

VDataStream &VDataStream::operator>>(VString &value)
{
    value = VString();
    vuint32 length = 0;
    if (m_status != Ok || (readInteger(length), m_status != Ok))
        return *this;
    if (length == nullLength)
        return *this;
    // A code unit takes two bytes, so an odd count cannot be a string. The null test has to come
    // first, because 0xFFFFFFFF is odd too.
    if (length % 2 != 0) {
        failRead(ReadCorruptData);
        return *this;
    }
    if (vint64(length) > bytesLeft()) {
        failRead(ReadPastEnd);
        return *this;
    }
    const vsizetype units = vsizetype(length / 2);
    VByteArray bytes(Vyr::Uninitialized, vsizetype(length));
    if (!readBytes(bytes.data(), length))
        return *this;
    VString text(u"", 0);
    text.resize(units);
    VChar *out = text.data();
    const char *in = bytes.constData();
    for (vsizetype i = 0; i < units; ++i) {
        vuint16 unit;
        // Copied with memcpy because a byte buffer need not be aligned for 16-bit access.
        std::memcpy(&unit, in + i * 2, 2);
        out[i] = VChar(char16_t(swapIfNeeded(unit, m_byteOrder)));
    }
    value = std::move(text);
    return *this;
}

VDataStream &VDataStream::operator>>(VStringList &value)
{
    value.clear();
    vuint32 count = 0;
    // 4 is the least a string takes in the stream: its length field alone.
    if (m_status != Ok || !readListCount(count, 4))
        return *this;
    // May reserve less than count, and append() then grows the list. If a VString took 24 bytes in
    // memory, 1000 announced items with 4000 bytes left would reserve 4000 / 24 = 166.
    value.reserve(reservableCount(count, vint64(sizeof(VString))));
    for (vuint32 i = 0; i < count; ++i) {
        VString item;
        *this >> item;
        if (m_status != Ok) {
            // One failed item drops those already read, so a caller does not mistake a partial
            // list for a complete one.
            value.clear();
            return *this;
        }
        value.append(std::move(item));
    }
    return *this;
}

VDataStream &VDataStream::operator>>(VUrl &value)
{
    VString text;
    *this >> text;
    if (m_status != Ok) {
        value = VUrl();
        return *this;
    }
    value = text.isEmpty() ? VUrl() : VUrl::fromEncoded(text.toUtf8());
    return *this;
}

bool VDataStream::readListCount(vuint32 &count, vint64 minElementSize)
{
    // Stays zero on failure, so a loop over the count does nothing.
    count = 0;
    vuint32 n = 0;
    if (m_status != Ok || (readInteger(n), m_status != Ok))
        return false;
    // Keeps the division below away from a zero or negative divisor.
    if (minElementSize < 1)
        minElementSize = 1;
    // Dividing avoids the overflow a product could have. With 19 bytes left and 4 per element, 19
    // / 4 = 4, so a count of 5 is refused.
    if (vint64(n) > bytesLeft() / minElementSize) {
        failRead(ReadPastEnd);
        return false;
    }
    count = n;
    return true;
}

vsizetype VDataStream::reservableCount(vuint32 count, vint64 elementMemorySize) const
{
    if (elementMemorySize < 1)
        elementMemorySize = 1;
    return vsizetype(std::min<vint64>(vint64(count), bytesLeft() / elementMemorySize));
}

bool VDataStream::writeListCount(vsizetype count)
{
    // The largest count accepted is 0xFFFFFFFE. The sign is tested first, as a negative count
    // would turn into a huge unsigned one.
    if (count < 0 || vuint64(count) > vuint64(std::numeric_limits<vuint32>::max() - 1)) {
        setStatus(WriteFailed);
        return false;
    }
    writeInteger(vuint32(count));
    return m_status == Ok;
}

VDataStream &VDataStream::operator<<(bool value)
{
    const vint8 byte = value ? 1 : 0;
    writeBytes(&byte, 1);
    return *this;
}
VDataStream &VDataStream::operator<<(vint8 value)
{
    writeBytes(&value, 1);
    return *this;
}
VDataStream &VDataStream::operator<<(vuint8 value)
{
    writeBytes(&value, 1);
    return *this;
}
VDataStream &VDataStream::operator<<(vint16 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(vuint16 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(vint32 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(vuint32 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(vint64 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(vuint64 value)
{
    return writeInteger(value);
}
VDataStream &VDataStream::operator<<(float value)
{
    // Sent as an integer so that the byte order setting applies to floating-point values too.
    return writeInteger(std::bit_cast<vuint32>(value));
}
VDataStream &VDataStream::operator<<(double value)
{
    return writeInteger(std::bit_cast<vuint64>(value));
}

VDataStream &VDataStream::operator<<(const VByteArray &value)
{
    if (value.isNull())
        return writeInteger(nullLength);
    // A size equal to the marker is refused as well, since it would read back as null.
    if (vuint64(value.size()) >= vuint64(nullLength)) {
        setStatus(WriteFailed);
        return *this;
    }
    writeInteger(vuint32(value.size()));
    // Needs no check in between: if writing the length failed, the sticky status turns this into a
    // no-op.
    writeBytes(value.constData(), value.size());
    return *this;
}

VDataStream &VDataStream::operator<<(const VString &value)
{
    if (value.isNull())
        return writeInteger(nullLength);
    // The limit applies to bytes, not units: 0x7FFFFFFF units make 0xFFFFFFFE bytes, the largest
    // size that passes.
    if (vuint64(value.size()) * 2 >= vuint64(nullLength)) {
        setStatus(WriteFailed);
        return *this;
    }
    writeInteger(vuint32(value.size() * 2));
    const vsizetype units = value.size();
    const char16_t *in = value.utf16();
    // Units in the stream's order, in one write.
    VByteArray bytes(Vyr::Uninitialized, units * 2);
    char *out = bytes.data();
    for (vsizetype i = 0; i < units; ++i) {
        const vuint16 unit = swapIfNeeded(vuint16(in[i]), m_byteOrder);
        std::memcpy(out + i * 2, &unit, 2);
    }
    writeBytes(bytes.constData(), bytes.size());
    return *this;
}

VDataStream &VDataStream::operator<<(const VStringList &value)
{
    if (!writeListCount(value.size()))
        return *this;
    for (const VString &item : value)
        *this << item;
    return *this;
}

VDataStream &VDataStream::operator<<(const VUrl &value)
{
    return *this << VString::fromUtf8(value.toEncoded());
}

// Accepts a short read, unlike the typed operators: asking for 10 bytes when the device gives 6
// returns 6 and sets ReadPastEnd, and the next call returns -1.
vint64 VDataStream::readRawData(char *data, vint64 size)
{
    if (m_status != Ok || !m_device || size < 0)
        return -1;
    const vint64 n = m_device->read(data, size);
    if (n < size)
        setStatus(ReadPastEnd);
    return n;
}

vint64 VDataStream::writeRawData(const char *data, vint64 size)
{
    // A short write gives -1, not the number of bytes that got through.
    if (!writeBytes(data, size))
        return -1;
    return size;
}
