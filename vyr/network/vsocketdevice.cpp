/*
 * Drives a non-blocking stream socket through two buffers and two notifiers. startConnect or
 * adoptConnected installs the descriptor; after that onReadable fills the read buffer and
 * onWritable either completes the connect or drains the write buffer. The blocking waits poll the
 * same descriptor and run the same steps without the event loop. Slots may close or delete the
 * device during a signal, so code that goes on after one checks a VPointer or the descriptor
 * first. Failures and closes both go through releaseDescriptor before the unconnected state is
 * announced.
 */
#include "vyr/network/vsocketdevice.h"

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/core/vtimer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr vint64 readChunk = 64 * 1024;

// Time left of a wait, for poll. It stops at 0 because poll takes a negative value as endless:
// with msecs 500 and 620 elapsed the result is 0, not -120. A negative msecs stays -1.
int remainingMs(const VElapsedTimer &timer, int msecs)
{
    if (msecs < 0)
        return -1;
    return int(std::max<vint64>(0, msecs - timer.elapsed()));
}

// poll(2) on one descriptor, retried on EINTR; the revents or 0 on time-out.
short pollOne(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 ? p.revents : 0;
    }
}

} // namespace

VSocketDevice::VSocketDevice(VObject *parent) : VIODevice(parent) {}

VSocketDevice::~VSocketDevice()
{
    releaseDescriptor();
}

// Maps system errors to the shared numbers. ENOENT counts as not found because a local connect
// reports a missing socket file that way.
int VSocketDevice::errorFromErrno(int err)
{
    switch (err) {
    case ECONNREFUSED:
        return ErrConnectionRefused;
    case ECONNRESET:
    case EPIPE:
        return ErrRemoteClosed;
    case ENOENT:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return ErrNotFound;
    case EACCES:
    case EPERM:
        return ErrAccess;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return ErrResource;
    case ETIMEDOUT:
        return ErrTimeout;
    case EADDRINUSE:
        return ErrAddressInUse;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
    case EOPNOTSUPP:
        return ErrUnsupported;
    default:
        return ErrUnknown;
    }
}

// Stores the state before emitting, so slots read the new value, and stays silent when nothing
// changes.
void VSocketDevice::setState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    emitStateChanged(state);
}

void VSocketDevice::setError(int code, const VString &text)
{
    m_error = code;
    setErrorString(text);
}

// The notifiers go before the descriptor is closed, since the system may give the same number to
// the next file opened. Calling it again does nothing.
void VSocketDevice::releaseDescriptor()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The write notifier is left off here; the first write turns it on. The state is set directly, so
// no signal is emitted.
void VSocketDevice::adoptConnected(int fd, OpenMode mode)
{
    releaseDescriptor();
    m_fd = fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_readNotifier = new VSocketNotifier(fd, VSocketNotifier::Read, this);
    VObject::connect(m_readNotifier, &VSocketNotifier::activated, this, [this] { onReadable(); });
    m_readNotifier->setEnabled(true);
    m_writeNotifier = new VSocketNotifier(fd, VSocketNotifier::Write, this);
    VObject::connect(m_writeNotifier, &VSocketNotifier::activated, this, [this] { onWritable(); });
    VIODevice::open(mode | Unbuffered);
    m_state = StConnected;
}

// Takes ownership of fd and drops what the buffers held from an earlier connection. A connect that
// succeeds at once takes the same path as one in progress: the descriptor turns writable and
// finishConnect reports the result.
void VSocketDevice::startConnect(int fd, const sockaddr *address, unsigned addressLength,
                                 OpenMode mode)
{
    releaseDescriptor();
    m_readBuffer.clear();
    m_readPos = 0;
    m_writeBuffer.clear();
    m_writePos = 0;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    setOpenMode(mode | Unbuffered);
    setState(StConnecting);
    int r;
    do {
        r = ::connect(fd, address, socklen_t(addressLength));
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno != EINPROGRESS) {
        // Saved first because close may change errno.
        const int err = errno;
        ::close(fd);
        setOpenMode(NotOpen);
        failLater(errorFromErrno(err), VString::fromUtf8(std::strerror(err)));
        return;
    }
    m_fd = fd;
    m_writeNotifier = new VSocketNotifier(fd, VSocketNotifier::Write, this);
    VObject::connect(m_writeNotifier, &VSocketNotifier::activated, this, [this] { onWritable(); });
    // Writability signals the end of the connect, whether it worked or not. Reading is enabled
    // only in finishConnect.
    m_writeNotifier->setEnabled(true);
    m_readNotifier = new VSocketNotifier(fd, VSocketNotifier::Read, this);
    VObject::connect(m_readNotifier, &VSocketNotifier::activated, this, [this] { onReadable(); });
}

// The zero timer lets the caller return and connect its slots before the error arrives. The error
// is stored before it is emitted, and the state changes last.
void VSocketDevice::failLater(int error, const VString &text)
{
    VPointer<VSocketDevice> self(this);
    VTimer::singleShot(0, this, [self, error, text] {
        if (!self)
            return;
        self->setError(error, text);
        self->setOpenMode(NotOpen);
        self->emitError(error);
        if (self)
            self->setState(StUnconnected);
    });
}

void VSocketDevice::finishConnect()
{
    int err = 0;
    socklen_t len = sizeof err;
    // poll and the notifier tell only that the connect has ended; SO_ERROR holds its outcome, 0
    // meaning success.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        err = errno;
    if (err != 0) {
        releaseDescriptor();
        setError(errorFromErrno(err), VString::fromUtf8(std::strerror(err)));
        const OpenMode mode = openMode();
        (void)mode;
        setOpenMode(NotOpen);
        VPointer<VSocketDevice> self(this);
        emitError(m_error);
        if (self)
            setState(StUnconnected);
        return;
    }
    m_readNotifier->setEnabled(true);
    updateWriteNotifier();
    VPointer<VSocketDevice> self(this);
    setState(StConnected);
    if (self)
        connected();
}

vint64 VSocketDevice::bytesAvailable() const
{
    return vint64(m_readBuffer.size() - m_readPos) + VIODevice::bytesAvailable();
}

vint64 VSocketDevice::bytesToWrite() const
{
    return vint64(m_writeBuffer.size() - m_writePos);
}

bool VSocketDevice::atEnd() const
{
    return bytesAvailable() == 0;
}

// Advances m_readPos instead of moving the remaining bytes. With 10 bytes buffered, a read of 4
// leaves position 4; a read of 100 then returns 6 and resets both to 0. An empty buffer gives 0,
// not -1.
vint64 VSocketDevice::readData(char *data, vint64 maxSize)
{
    const vint64 n = std::min<vint64>(maxSize, m_readBuffer.size() - m_readPos);
    if (n > 0) {
        std::memcpy(data, m_readBuffer.constData() + m_readPos, size_t(n));
        m_readPos += vsizetype(n);
        if (m_readPos == m_readBuffer.size()) {
            m_readBuffer.resize(0);
            m_readPos = 0;
        }
    }
    return n;
}

vint64 VSocketDevice::writeData(const char *data, vint64 size)
{
    // Writing is allowed while connecting; the bytes wait in the buffer until the connection is
    // up.
    if (m_state != StConnected && m_state != StConnecting)
        return -1;
    if (m_writePos > 0 && m_writePos == m_writeBuffer.size()) {
        m_writeBuffer.resize(0);
        m_writePos = 0;
    }
    m_writeBuffer.append(data, vsizetype(size));
    updateWriteNotifier();
    return size;
}

// Watches for writability only while bytes wait, because an idle socket is nearly always writable
// and would wake the loop without end. While connecting it changes nothing, as the notifier must
// stay on to report the result.
void VSocketDevice::updateWriteNotifier()
{
    if (m_writeNotifier && m_state == StConnected)
        m_writeNotifier->setEnabled(bytesToWrite() > 0);
}

vint64 VSocketDevice::readFromSocket(bool &peerClosed)
{
    peerClosed = false;
    vint64 total = 0;
    if (m_fd < 0)
        return 0;
    for (;;) {
        if (m_readPos > 0 && m_readPos == m_readBuffer.size()) {
            m_readBuffer.resize(0);
            m_readPos = 0;
        }
        const vsizetype old = m_readBuffer.size();
        // The buffer grows by a full chunk so that recv can write straight into it, and is cut
        // back to what arrived.
        m_readBuffer.resize(old + vsizetype(readChunk));
        ssize_t r;
        do {
            r = ::recv(m_fd, m_readBuffer.data() + old, size_t(readChunk), 0);
        } while (r < 0 && errno == EINTR);
        m_readBuffer.resize(old + (r > 0 ? vsizetype(r) : 0));
        if (r > 0) {
            total += r;
            // A short read means the queue is probably empty. For 100 KB waiting, reads of 64 KB
            // and 36 KB end the loop; a close behind them shows up at the next call.
            if (r < readChunk)
                break;
            continue;
        }
        // Errors other than "nothing to read now" are treated like an end of stream.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            peerClosed = true;
        break;
    }
    return total;
}

// A slot that calls waitForReadyRead can bring in more bytes while readyRead() is running. That
// nested call only sets the pending flag, and the outer loop emits again once the slots have
// returned.
void VSocketDevice::emitReadyRead()
{
    if (m_inReadyRead) {
        m_readyReadPending = true;
        return;
    }
    VPointer<VSocketDevice> self(this);
    m_inReadyRead = true;
    do {
        m_readyReadPending = false;
        readyRead();
    } while (self && self->m_readyReadPending);
    if (self)
        m_inReadyRead = false;
}

void VSocketDevice::onReadable()
{
    bool peerClosed = false;
    const vint64 n = readFromSocket(peerClosed);
    VPointer<VSocketDevice> self(this);
    if (n > 0)
        emitReadyRead();
    // The received bytes are announced before the close, and a slot may have closed the descriptor
    // meanwhile.
    if (self && peerClosed && m_fd >= 0)
        handlePeerClosed();
}

// Drops unsent bytes but leaves the read buffer and the open mode alone, so received data can
// still be read. disconnected() follows only if the connection had been up.
void VSocketDevice::handlePeerClosed()
{
    const bool wasConnected = m_state == StConnected;
    releaseDescriptor();
    m_writeBuffer.clear();
    m_writePos = 0;
    setError(ErrRemoteClosed, VString("The remote end closed the connection"));
    VPointer<VSocketDevice> self(this);
    emitError(ErrRemoteClosed);
    if (!self)
        return;
    setState(StUnconnected);
    if (self && wasConnected)
        disconnected();
}

// Returns the bytes sent, 0 when the system takes none now, or -1 on failure, even if earlier
// pieces went out. Callers must check that the device still exists before they handle -1.
vint64 VSocketDevice::sendPending()
{
    vint64 total = 0;
    VPointer<VSocketDevice> self(this);
    while (m_fd >= 0 && m_writePos < m_writeBuffer.size()) {
        ssize_t r;
        do {
            r = ::send(m_fd, m_writeBuffer.constData() + m_writePos,
                       size_t(m_writeBuffer.size() - m_writePos), MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return -1;
        }
        m_writePos += vsizetype(r);
        total += r;
        if (m_writePos == m_writeBuffer.size()) {
            m_writeBuffer.resize(0);
            m_writePos = 0;
        }
        // A slot may append more bytes, which the loop then sends too, or close the device, which
        // ends the loop through m_fd.
        bytesWritten(r);
        if (!self)
            return total;
    }
    updateWriteNotifier();
    return total;
}

void VSocketDevice::onWritable()
{
    if (m_state == StConnecting) {
        finishConnect();
        return;
    }
    VPointer<VSocketDevice> self(this);
    if (sendPending() < 0 && self)
        handlePeerClosed();
}

// Gives false when the buffer was empty or the system took nothing, not only on failure.
bool VSocketDevice::flush()
{
    if (m_state != StConnected)
        return false;
    VPointer<VSocketDevice> self(this);
    const vint64 n = sendPending();
    if (n < 0) {
        if (self)
            handlePeerClosed();
        return false;
    }
    return n > 0;
}

// Waits for the writability that would otherwise trigger onWritable, then completes the connect
// itself. A time-out leaves the attempt running, so a later wait or the event loop can still
// finish it.
bool VSocketDevice::waitConnected(int msecs)
{
    if (m_state == StConnected)
        return true;
    if (m_state != StConnecting || m_fd < 0)
        return false;
    const short r = pollOne(m_fd, POLLOUT, msecs);
    if (r == 0) {
        setError(ErrTimeout, VString("Operation timed out"));
        return false;
    }
    finishConnect();
    return m_state == StConnected;
}

// Connecting and reading share one time limit: with msecs 1000 and a connect that took 300, about
// 700 remain. True means that new bytes arrived during this call; bytes buffered earlier do not
// count.
bool VSocketDevice::waitForReadyRead(int msecs)
{
    VElapsedTimer timer;
    timer.start();
    VPointer<VSocketDevice> self(this);
    while (self && m_fd >= 0) {
        if (m_state == StConnecting) {
            if (!waitConnected(remainingMs(timer, msecs)))
                return false;
            continue;
        }
        short events = POLLIN;
        // Waiting output is sent here too, since a peer may not answer before it has the whole
        // request.
        if (bytesToWrite() > 0)
            events |= POLLOUT;
        const short r = pollOne(m_fd, events, remainingMs(timer, msecs));
        if (r == 0) {
            setError(ErrTimeout, VString("Operation timed out"));
            return false;
        }
        if (r & POLLOUT) {
            if (sendPending() < 0) {
                if (self)
                    handlePeerClosed();
                return false;
            }
            if (!self)
                return false;
        }
        if (r & (POLLIN | POLLHUP | POLLERR)) {
            bool peerClosed = false;
            const vint64 n = readFromSocket(peerClosed);
            if (n > 0) {
                emitReadyRead();
                if (self && peerClosed && m_fd >= 0)
                    handlePeerClosed();
                return true;
            }
            if (peerClosed) {
                handlePeerClosed();
                return false;
            }
        }
    }
    return false;
}

// Returns true after the first piece sent, not when the buffer is empty; with nothing to send it
// returns false at once.
bool VSocketDevice::waitForBytesWritten(int msecs)
{
    VElapsedTimer timer;
    timer.start();
    VPointer<VSocketDevice> self(this);
    if (m_state == StConnecting && !waitConnected(msecs))
        return false;
    while (self && m_fd >= 0 && bytesToWrite() > 0) {
        const short r = pollOne(m_fd, POLLOUT, remainingMs(timer, msecs));
        if (r == 0)
            return false;
        const vint64 n = sendPending();
        if (n < 0) {
            if (self)
                handlePeerClosed();
            return false;
        }
        if (n > 0)
            return true;
    }
    return false;
}

// Makes one attempt to send what is buffered, without blocking; what the system does not take is
// dropped.
void VSocketDevice::close()
{
    const bool wasConnected = m_state == StConnected;
    VPointer<VSocketDevice> self(this);
    if (m_fd >= 0 && m_state == StConnected) {
        setState(StClosing);
        if (!self)
            return;
        if (sendPending() < 0 || !self) {
            if (!self)
                return;
        }
    }
    releaseDescriptor();
    m_writeBuffer.clear();
    m_writePos = 0;
    VIODevice::close();
    setState(StUnconnected);
    if (self && wasConnected)
        disconnected();
}

void VSocketDevice::abort()
{
    // With the buffer empty, close() has nothing to send, and writeData refuses new bytes in the
    // closing state.
    m_writeBuffer.clear();
    m_writePos = 0;
    close();
}
