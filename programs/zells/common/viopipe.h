#pragma once

// VIOPipe: two sequential byte devices joined back to back in one process.
// What one end writes, the other end reads; the reading end emits readyRead()
// before the write returns, so a slot connected directly to it runs inside
// the writer's write() call and can read the bytes there.
//
//     VIOPipe pipe;
//     pipe.open(VIODevice::ReadWrite);          // end1 and end2 both read-write
//     pipe.end2()->write("ping");
//     pipe.end1()->readAll();                   // "ping"
//
// Both ends and the pipe belong to one thread; nothing is locked.

#include "vyr/core/vbytearray.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"

class VIOPipePrivate;

class VPipeEndPoint : public VIODevice
{
    V_OBJECT(VPipeEndPoint, VIODevice)
public:
    explicit VPipeEndPoint(VObject *parent = nullptr);
    ~VPipeEndPoint() override;

    // The end that receives this end's writes (null: writes fail).
    void setRemoteEndPoint(VPipeEndPoint *other);

    bool isSequential() const override;
    // The bytes written by the remote end and not read yet.
    vint64 bytesAvailable() const override;

protected:
    vint64 readData(char *data, vint64 maxSize) override;
    // Appends to the remote end's buffer (at most up to 2^31 - 1 bytes held),
    // then emits bytesWritten here and readyRead there. -1 without a remote.
    vint64 writeData(const char *data, vint64 size) override;

private:
    VByteArray m_buffer;
    VPointer<VPipeEndPoint> m_remoteEndPoint;
};

class VIOPipe : public VObject
{
    V_OBJECT(VIOPipe, VObject)
public:
    explicit VIOPipe(VObject *parent = nullptr);
    ~VIOPipe() override;

    VPipeEndPoint *end1() const;
    VPipeEndPoint *end2() const;

    // Opens end1 with `mode` and end2 with the matching mode: read-only and
    // write-only are swapped, every other flag kept. False when an end fails.
    bool open(VIODevice::OpenMode mode);

private:
    VIOPipePrivate *d_func() const;
};
