#pragma once

// The state of a VPacketProtocol (read by the tests of the write accounting).

#include "debugclient/vpacketprotocol.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vpointer.h"

class VPacketProtocolPrivate
{
public:
    // Guarded: the owner may delete the device before the protocol.
    VPointer<VIODevice> device;
    VList<vint32> pendingWriteSizes;
    VList<VByteArray> receivedPackets;
    VByteArray partialPacket;
    vint32 expectedSize = -1;
    bool awaitingPacket = false;
};
