#pragma once

// VPacketProtocol: cuts the byte stream of one device into packets and
// writes packets onto it. Each packet travels as a frame: a 32-bit
// little-endian size counting its own 4 bytes, then the payload.
//
// - send() writes nothing for an empty payload and refuses (error()) a
//   payload of 0x7FFFFFFC bytes or more. It does not flush the device.
// - A received frame grows only with the bytes that arrived, never ahead
//   from its size field; readyRead() is emitted once per completed packet.
// - A size field below 4 detaches the protocol from its device for good
//   (error()); packets completed before stay readable.
// The device is not owned, and is written only through this protocol.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"

#include <memory>

class VIODevice;
class VPacketProtocolPrivate;

class VPacketProtocol : public VObject
{
    V_OBJECT(VPacketProtocol, VObject)
public:
    explicit VPacketProtocol(VIODevice *device, VObject *parent = nullptr);
    ~VPacketProtocol() override;

    void send(const VByteArray &data);
    vint64 packetsAvailable() const;
    VByteArray read();
    bool waitForReadyRead(int msecs = 3000);

    void readyRead() V_SIGNAL_BODY(readyRead) void error() V_SIGNAL_BODY(error)

        private : void readyToRead();
    void bytesWritten(vint64 bytes);
    bool writeToDevice(const char *bytes, vint64 size);
    bool readFromDevice(char *buffer, vint64 size);
    void detach();

    friend struct VPacketProtocolInspector; // tests read the write accounting
    std::unique_ptr<VPacketProtocolPrivate> d;

    V_META_BEGIN
    V_SIGNAL(readyRead)
    V_SIGNAL(error)
    V_SLOT(readyToRead)
    V_SLOT(bytesWritten)
    V_META_END
};
