/*
 * Carries bytes between two in-memory ends: a write appends straight to the other end's buffer,
 * and a read takes from the front of its own. The ends refer to each other through guarded
 * pointers, so when one is destroyed the other's writes fail instead of reaching freed memory. The
 * pipe owns both ends, links them on construction and opens them with matching directions.
 */
#include "viopipe.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The most bytes an end holds.
constexpr vint64 maximumBufferSize = std::numeric_limits<vint32>::max();

} // namespace

// ---- VPipeEndPoint ----

VPipeEndPoint::VPipeEndPoint(VObject *parent) : VIODevice(parent) {}

VPipeEndPoint::~VPipeEndPoint() = default;

void VPipeEndPoint::setRemoteEndPoint(VPipeEndPoint *other)
{
    m_remoteEndPoint = other;
}

bool VPipeEndPoint::isSequential() const
{
    return true;
}

vint64 VPipeEndPoint::bytesAvailable() const
{
    // The base class can hold bytes of its own, so both counts are added.
    return m_buffer.size() + VIODevice::bytesAvailable();
}

vint64 VPipeEndPoint::readData(char *data, vint64 maxSize)
{
    const vint64 n = std::min<vint64>(maxSize, m_buffer.size());
    // An empty buffer gives 0, not -1: more bytes may still arrive.
    if (n < 1)
        return 0;
    std::memcpy(data, m_buffer.constData(), std::size_t(n));
    m_buffer.remove(0, vsizetype(n));
    return n;
}

vint64 VPipeEndPoint::writeData(const char *data, vint64 size)
{
    VPipeEndPoint *remote = m_remoteEndPoint.data();
    if (!remote)
        return -1;
    if (size <= 0)
        return 0;
    // Only the room left at the remote end is filled, so the count returned can be smaller than
    // `size`, and is 0 when that end is full.
    const vint64 n = std::min<vint64>(size, maximumBufferSize - remote->m_buffer.size());
    if (n <= 0)
        return 0;
    remote->m_buffer.append(data, vsizetype(n));
    bytesWritten(n);
    // A receiver of bytesWritten may have destroyed the remote end.
    if (VPipeEndPoint *stillThere = m_remoteEndPoint.data())
        stillThere->readyRead();
    return n;
}

// ---- VIOPipe ----

class VIOPipePrivate : public VObjectPrivate
{
public:
    VIOPipePrivate()
        : end1(std::make_unique<VPipeEndPoint>()), end2(std::make_unique<VPipeEndPoint>())
    {
        end1->setRemoteEndPoint(end2.get());
        end2->setRemoteEndPoint(end1.get());
    }
    // Destroyed in reverse: end2 first.
    std::unique_ptr<VPipeEndPoint> end1;
    std::unique_ptr<VPipeEndPoint> end2;
};

VIOPipe::VIOPipe(VObject *parent) : VObject(*new VIOPipePrivate, parent) {}

VIOPipe::~VIOPipe() = default;

VIOPipePrivate *VIOPipe::d_func() const
{
    return static_cast<VIOPipePrivate *>(d_ptr.get());
}

VPipeEndPoint *VIOPipe::end1() const
{
    return d_func()->end1.get();
}

VPipeEndPoint *VIOPipe::end2() const
{
    return d_func()->end2.get();
}

bool VIOPipe::open(VIODevice::OpenMode mode)
{
    if (!end1()->open(mode))
        return false;
    VIODevice::OpenMode otherMode = mode;
    const VIODevice::OpenMode direction = mode & VIODevice::ReadWrite;
    // Write-only with Text becomes read-only with Text; read-write matches neither case and passes
    // through unchanged.
    if (direction == VIODevice::ReadOnly || direction == VIODevice::WriteOnly) {
        otherMode &= ~VIODevice::OpenMode(VIODevice::ReadWrite);
        otherMode |= direction == VIODevice::ReadOnly ? VIODevice::WriteOnly : VIODevice::ReadOnly;
    }
    return end2()->open(otherMode);
}
