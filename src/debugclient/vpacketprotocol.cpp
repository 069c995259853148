/*
 * Turns payloads into size-prefixed frames on a device and rebuilds payloads from the bytes that
 * arrive. Incoming data is handled by readyToRead(), which keeps its progress in expectedSize and
 * partialPacket between calls, so a frame may arrive in pieces of any length. Finished payloads
 * queue up until read() takes them. On the way out, send() notes each frame's size and
 * bytesWritten() works the notes off as the device reports progress. Slots of readyRead() may
 * delete the protocol, so the loops that emit it hold a guarded pointer to it.
 */
#include "debugclient/vpacketprotocol.h"
#include "debugclient/vpacketprotocol_p.h"

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vpointer.h"

#include <algorithm>

namespace {

// The largest payload a frame carries: its size must fit 31 bits.
constexpr vint64 maxPacketSize = 0x7FFFFFFC;

} // namespace

VPacketProtocol::VPacketProtocol(VIODevice *device, VObject *parent)
    : VObject(parent), d(std::make_unique<VPacketProtocolPrivate>())
{
    d->device = device;
    if (device) {
        VObject::connect(device, &VIODevice::readyRead, this, &VPacketProtocol::readyToRead);
        VObject::connect(device, &VIODevice::bytesWritten, this, &VPacketProtocol::bytesWritten);
    }
}

VPacketProtocol::~VPacketProtocol() = default;

void VPacketProtocol::send(const VByteArray &data)
{
    if (data.isEmpty())
        return;
    // A protocol that let go of its device has nowhere to write.
    if (!d->device || vint64(data.size()) >= maxPacketSize) {
        error();
        return;
    }
    // The size counts its own 4 bytes: a 5-byte payload gives 9 and the header 09 00 00 00. The
    // largest accepted payload, 0x7FFFFFFB bytes, gives 0x7FFFFFFF, which still fits a vint32.
    const vint32 size = vint32(data.size() + 4);
    // Noted before writing, so that a device reporting bytesWritten from inside write() finds the
    // entry.
    d->pendingWriteSizes.append(size);
    const unsigned char header[4] = {static_cast<unsigned char>(size & 0xFF),
                                     static_cast<unsigned char>((size >> 8) & 0xFF),
                                     static_cast<unsigned char>((size >> 16) & 0xFF),
                                     static_cast<unsigned char>((size >> 24) & 0xFF)};
    if (!writeToDevice(reinterpret_cast<const char *>(header), 4) ||
        !writeToDevice(data.constData(), data.size()))
        error();
}

vint64 VPacketProtocol::packetsAvailable() const
{
    return d->receivedPackets.size() - d->receivedHead;
}

VByteArray VPacketProtocol::read()
{
    // An empty result can also be a received frame without payload; packetsAvailable() tells the
    // two apart.
    if (d->receivedHead == d->receivedPackets.size())
        return VByteArray();
    VByteArray packet = std::move(d->receivedPackets[d->receivedHead++]);
    if (d->receivedHead == d->receivedPackets.size()) {
        // Taking a packet only moves the head. The used entries are removed when the queue runs
        // empty, or once there are at least 1024 of them and they make up half the list, so the
        // cost of shifting the rest is spread over many reads.
        d->receivedPackets.clear();
        d->receivedHead = 0;
    } else if (d->receivedHead >= 1024 && d->receivedHead * 2 >= d->receivedPackets.size()) {
        d->receivedPackets.remove(0, d->receivedHead);
        d->receivedHead = 0;
    }
    return packet;
}

bool VPacketProtocol::waitForReadyRead(int msecs)
{
    if (packetsAvailable())
        return true;
    VElapsedTimer timer;
    timer.start();
    // readyToRead() clears this flag when a packet is complete. The device's wait can end after
    // only part of a frame, so its success alone does not mean that a packet is there.
    d->awaitingPacket = true;
    VPointer<VPacketProtocol> self(this);
    for (;;) {
        if (!d->device)
            return false;
        if (!d->device->waitForReadyRead(msecs))
            return false;
        // The wait can run slots that delete this protocol; d must not be touched after that.
        if (!self)
            return false;
        if (!d->awaitingPacket)
            return true;
        // Each round takes off only its own duration, as the timer restarts: of 3000 ms, 1200
        // spent leave 1800. A negative limit is handed on unchanged.
        if (msecs >= 0)
            msecs = int(std::max<vint64>(0, msecs - timer.elapsed()));
        timer.restart();
    }
}

void VPacketProtocol::bytesWritten(vint64 bytes)
{
    VList<vint32> &pending = d->pendingWriteSizes;
    // Reported bytes are charged to the oldest frames first. With 9 and 6 pending, a report of 12
    // finishes the 9 and leaves 3 of the 6.
    while (bytes > 0 && d->pendingHead < pending.size()) {
        vint32 &oldest = pending[d->pendingHead];
        if (oldest > bytes) {
            oldest -= vint32(bytes);
            return;
        }
        bytes -= oldest;
        ++d->pendingHead;
    }
    if (d->pendingHead == pending.size()) {
        pending.clear();
        d->pendingHead = 0;
    } else if (d->pendingHead >= 1024 && d->pendingHead * 2 >= pending.size()) {
        pending.remove(0, d->pendingHead);
        d->pendingHead = 0;
    }
    // Bytes beyond every pending frame cannot come from this protocol.
}

void VPacketProtocol::detach()
{
    if (d->device) {
        VObject::disconnect(d->device.data(), &VIODevice::readyRead, this,
                            &VPacketProtocol::readyToRead);
        VObject::disconnect(d->device.data(), &VIODevice::bytesWritten, this,
                            &VPacketProtocol::bytesWritten);
    }
    d->device = nullptr;
}

void VPacketProtocol::readyToRead()
{
    VPointer<VPacketProtocol> self(this);
    while (self && d->device) {
        // -1 means that the next bytes are a header; any other value is the payload length still
        // being collected.
        if (d->expectedSize == -1) {
            if (d->device->bytesAvailable() < 4)
                return;
            unsigned char header[4];
            if (!readFromDevice(reinterpret_cast<char *>(header), 4)) {
                error();
                return;
            }
            const vint32 size = vint32(vuint32(header[0]) | (vuint32(header[1]) << 8) |
                                       (vuint32(header[2]) << 16) | (vuint32(header[3]) << 24));
            // Also catches sizes with the top bit set, which turn negative here: FF FF FF FF reads
            // as -1. The start of the next frame cannot be found after such a header, so reading
            // ends for good.
            if (size < 4) {
                detach();
                error();
                return;
            }
            d->expectedSize = size - 4;
        }
        // Capped at what this frame still lacks, so the next frame's header stays in the device.
        const vint64 wanted = std::min<vint64>(d->device->bytesAvailable(),
                                               d->expectedSize - d->partialPacket.size());
        if (wanted > 0) {
            const vsizetype old = d->partialPacket.size();
            d->partialPacket.resize(old + vsizetype(wanted));
            if (!readFromDevice(d->partialPacket.data() + old, wanted)) {
                // Takes back the growth, so partialPacket holds only bytes that were really read.
                d->partialPacket.resize(old);
                error();
                return;
            }
        }
        // A size field of 4 gives an expected length of 0, which matches at once and queues an
        // empty packet.
        if (d->partialPacket.size() != d->expectedSize)
            return;
        d->receivedPackets.append(std::move(d->partialPacket));
        // All state is reset before readyRead() is emitted, so a slot may call read() or wait for
        // another packet from within it.
        d->partialPacket = VByteArray();
        d->expectedSize = -1;
        d->awaitingPacket = false;
        readyRead();
    }
}

bool VPacketProtocol::writeToDevice(const char *bytes, vint64 size)
{
    vint64 done = 0;
    while (done < size) {
        const vint64 n = d->device->write(bytes + done, size - done);
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

bool VPacketProtocol::readFromDevice(char *buffer, vint64 size)
{
    vint64 done = 0;
    while (done < size) {
        const vint64 n = d->device->read(buffer + done, size - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    // A device that runs dry early counts as a failure, just like a read error.
    return done == size;
}
