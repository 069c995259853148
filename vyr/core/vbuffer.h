#pragma once

// VBuffer: a random-access VIODevice over a byte array it owns. Writing at
// the position overwrites and extends; seeking past the end of a writable
// buffer fills the gap with zero bytes on the next write. WriteOnly does not
// empty the buffer; Truncate does. The buffer emits no signals.

#include "vyr/core/vbytearray.h"
#include "vyr/core/viodevice.h"

class VBuffer : public VIODevice
{
    V_OBJECT(VBuffer, VIODevice)
public:
    explicit VBuffer(VObject *parent = nullptr);
    ~VBuffer() override;

    // The bytes, whatever the position.
    const VByteArray &data() const;
    // The array itself: `buffer().resize(0); seek(0);` empties it and keeps
    // its capacity.
    VByteArray &buffer();
    const VByteArray &buffer() const;
    // Copies the bytes in (only while closed).
    void setData(const VByteArray &data);
    void setData(const char *data, vsizetype size);

    bool open(OpenMode mode) override;
    void close() override;
    vint64 size() const override;
    bool seek(vint64 pos) override;
    bool atEnd() const override;

protected:
    vint64 readData(char *data, vint64 maxSize) override;
    vint64 writeData(const char *data, vint64 size) override;

private:
    VByteArray m_data;
    vint64 m_devicePos = 0; // where readData/writeData work
};
