#pragma once

// VPacket: the payload of one packet as a data stream over a buffer it owns,
// at a fixed data-stream version and the stream's default byte order. Made
// empty for writing, or over received bytes for reading; one direction only.

#include "vyr/network/vdatastream.h"

#include <memory>

class VBuffer;
class VByteArray;

class VPacket : public VDataStream
{
public:
    explicit VPacket(int version);
    VPacket(int version, const VByteArray &data);
    ~VPacket() override;

    VByteArray data() const;
    // A copy of the bytes without spare capacity.
    VByteArray squeezedData() const;
    // Empties the bytes and keeps the buffer's capacity.
    void clear();

private:
    std::unique_ptr<VBuffer> m_buffer;
};
