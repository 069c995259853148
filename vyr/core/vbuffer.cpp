/*
 * Serves a VIODevice from a byte array in memory. The base class drives reading and writing
 * through readData and writeData, which work at m_devicePos. That position is kept apart from
 * pos(), so open, close and seek must reset or move it together with the base class.
 */
#include "vyr/core/vbuffer.h"

#include <algorithm>
#include <cstring>

VBuffer::VBuffer(VObject *parent) : VIODevice(parent) {}

VBuffer::~VBuffer() = default;

const VByteArray &VBuffer::data() const
{
    return m_data;
}

VByteArray &VBuffer::buffer()
{
    return m_data;
}

const VByteArray &VBuffer::buffer() const
{
    return m_data;
}

void VBuffer::setData(const VByteArray &data)
{
    if (isOpen())
        return;
    m_data = data;
}

void VBuffer::setData(const char *data, vsizetype size)
{
    setData(VByteArray(data, size));
}

bool VBuffer::open(OpenMode mode)
{
    // At least one of read, write or append must be asked for; Truncate alone is refused.
    if (isOpen() || (!(mode & ReadWrite) && !(mode & Append)))
        return false;
    if (mode & Append)
        mode |= WriteOnly;
    if (mode & Truncate)
        m_data.resize(0);
    VIODevice::open(mode);
    m_devicePos = 0;
    if (mode & Append)
        seek(m_data.size());
    return true;
}

void VBuffer::close()
{
    VIODevice::close();
    m_devicePos = 0;
}

vint64 VBuffer::size() const
{
    return m_data.size();
}

bool VBuffer::seek(vint64 pos)
{
    if (pos < 0 || (pos > m_data.size() && !isWritable()))
        return false;
    // The base class goes first, so a refused seek leaves m_devicePos unchanged.
    if (!VIODevice::seek(pos))
        return false;
    m_devicePos = pos;
    return true;
}

bool VBuffer::atEnd() const
{
    return !isOpen() || (bufferedSize() == 0 && pos() >= m_data.size());
}

vint64 VBuffer::readData(char *data, vint64 maxSize)
{
    // After a seek past the end this is negative, which counts as nothing to read.
    const vint64 n = std::min<vint64>(maxSize, m_data.size() - m_devicePos);
    if (n <= 0)
        return 0;
    std::memcpy(data, m_data.constData() + m_devicePos, size_t(n));
    m_devicePos += n;
    return n;
}

vint64 VBuffer::writeData(const char *data, vint64 size)
{
    if (openMode() & Append)
        m_devicePos = m_data.size();
    // With 3 bytes held and position 5, writing 2 gives end 7; resize zeroes bytes 3 to 6 before
    // the copy lands at 5.
    const vint64 end = m_devicePos + size;
    if (end > m_data.size())
        m_data.resize(end, '\0');
    std::memcpy(m_data.data() + m_devicePos, data, size_t(size));
    m_devicePos = end;
    return size;
}
