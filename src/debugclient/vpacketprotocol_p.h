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
    // Both queues are taken from the front: the entries before the head are
    // done and dropped in bulk.
    VList<vint32> pendingWriteSizes;
    vsizetype pendingHead = 0;
    VList<VByteArray> receivedPackets;
    vsizetype receivedHead = 0;
    VByteArray partialPacket;
    vint32 expectedSize = -1;
    bool awaitingPacket = false;

    // The frame sizes not yet reported as written, oldest first.
    VList<vint32> pendingSizes() const { return pendingWriteSizes.mid(pendingHead); }
};
