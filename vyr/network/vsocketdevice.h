#pragma once

// VSocketDevice: the stream-socket device that VTcpSocket and VLocalSocket
// share: a non-blocking descriptor watched by the thread's event
// dispatcher, a read buffer and a write buffer.
//
// - readyRead() is emitted once per arrival of bytes, after they are in the
//   read buffer, and never again from inside one of its own slots.
// - write() only appends to the write buffer; the bytes go out from event
//   processing, flush() or the waits, and every piece handed to the system
//   is reported with bytesWritten(n).
// - A peer that closes leaves the received bytes readable; the device then
//   reports the peer-closed error, the unconnected state and disconnected().
// - Writes never raise SIGPIPE.
// - The blocking waits watch this descriptor only and emit only this
//   device's own signals, from inside the wait.
// Error and state numbers are shared by both socket kinds (the values of
// VAbstractSocket::SocketError and SocketState).

#include "vyr/core/viodevice.h"

#include <memory>

struct sockaddr;
class VSocketNotifier;

class VSocketDevice : public VIODevice
{
    V_OBJECT(VSocketDevice, VIODevice)
public:
    ~VSocketDevice() override;

    bool isSequential() const override { return true; }
    vint64 bytesAvailable() const override;
    vint64 bytesToWrite() const override;
    bool atEnd() const override;
    void close() override;
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

    // Sends what can go out without blocking; true when a byte went out.
    bool flush();
    // Closes at once, dropping unsent bytes.
    void abort();
    // Shared numbers (see VAbstractSocket).
    enum : int {
        ErrConnectionRefused = 0,
        ErrRemoteClosed = 1,
        ErrNotFound = 2,
        ErrAccess = 3,
        ErrResource = 4,
        ErrTimeout = 5,
        ErrAddressInUse = 6,
        ErrUnsupported = 7,
        ErrUnknown = -1,
        StUnconnected = 0,
        StHostLookup = 1,
        StConnecting = 2,
        StConnected = 3,
        StBound = 4,
        StListening = 5,
        StClosing = 6
    };
    // The descriptor, -1 when none is open.
    int socketDescriptor() const { return m_fd; }

    void connected() V_SIGNAL_BODY(connected) void disconnected() V_SIGNAL_BODY(disconnected)

        protected : explicit VSocketDevice(VObject *parent);

    // Takes a connected descriptor (from a server).
    void adoptConnected(int fd, OpenMode mode);
    // Starts a non-blocking connect of a new descriptor; the result comes
    // from event processing or waitForConnected.
    void startConnect(int fd, const sockaddr *address, unsigned addressLength, OpenMode mode);
    // Reports an error from event processing (the caller returns first).
    void failLater(int error, const VString &text);
    bool waitConnected(int msecs);

    int errorCode() const { return m_error; }
    int stateCode() const { return m_state; }

    static int errorFromErrno(int err);

    // Typed forms of the error and state signals, emitted by the subclass.
    virtual void emitError(int code) = 0;
    virtual void emitStateChanged(int state) = 0;

    vint64 readData(char *data, vint64 maxSize) override;
    vint64 writeData(const char *data, vint64 size) override;

private:
    void setState(int state);
    void setError(int code, const VString &text);
    void onReadable();
    void onWritable();
    // Reads what the descriptor has; returns the count, 0 on nothing new;
    // sets peerClosed on end of stream.
    vint64 readFromSocket(bool &peerClosed);
    // Sends from the write buffer; -1 on a broken connection.
    vint64 sendPending();
    void finishConnect();
    void handlePeerClosed();
    void releaseDescriptor();
    void updateWriteNotifier();
    void emitReadyRead();

    int m_fd = -1;
    int m_state = StUnconnected;
    int m_error = ErrUnknown;
    VSocketNotifier *m_readNotifier = nullptr;
    VSocketNotifier *m_writeNotifier = nullptr;
    VByteArray m_readBuffer;
    vsizetype m_readPos = 0;
    VByteArray m_writeBuffer;
    vsizetype m_writePos = 0;
    bool m_inReadyRead = false;
    bool m_readyReadPending = false;

    V_META_BEGIN
    V_SIGNAL(connected)
    V_SIGNAL(disconnected)
    V_META_END
};
