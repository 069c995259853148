/*
 * Ties a data stream to a memory buffer that is opened for one direction before the stream is
 * attached to it.
 */
#include "debugclient/vpacket.h"

#include "vyr/core/vbuffer.h"

VPacket::VPacket(int version) : m_buffer(std::make_unique<VBuffer>())
{
    m_buffer->open(VIODevice::WriteOnly);
    setDevice(m_buffer.get());
    setVersion(version);
}

VPacket::VPacket(int version, const VByteArray &data) : m_buffer(std::make_unique<VBuffer>())
{
    m_buffer->setData(data);
    m_buffer->open(VIODevice::ReadOnly);
    setDevice(m_buffer.get());
    setVersion(version);
}

VPacket::~VPacket()
{
    // m_buffer is destroyed before the VDataStream base, which must not be left pointing at it.
    setDevice(nullptr);
}

VByteArray VPacket::data() const
{
    return m_buffer->data();
}

VByteArray VPacket::squeezedData() const
{
    VByteArray copy = m_buffer->data();
    copy.squeeze();
    return copy;
}

void VPacket::clear()
{
    // Rewinding first makes the next write start at offset 0 instead of past the new end.
    m_buffer->seek(0);
    m_buffer->buffer().resize(0);
}
