/*
 * Implements buffered reading, position tracking and open-mode checks on top of the readData() and
 * writeData() of a subclass. Line reads, peeks and text-mode reads go through m_buffer, which
 * fillBuffer() tops up; plain reads empty that buffer first and then ask the device directly. For
 * random-access devices m_pos counts only bytes handed out, so the device itself may stand further
 * on, by the unread part of the buffer. Code that takes bytes must therefore move m_bufferPos and
 * m_pos together, and write() has to bring the device back before it writes.
 */
#include "vyr/core/viodevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr vint64 kChunk = 16384;

} // namespace

VIODevice::VIODevice(VObject *parent) : VObject(parent) {}

VIODevice::~VIODevice() = default;

VIODevice::OpenMode VIODevice::openMode() const
{
    return m_openMode;
}

bool VIODevice::isOpen() const
{
    return m_openMode != NotOpen;
}

bool VIODevice::isReadable() const
{
    return m_openMode.testAnyFlag(ReadOnly);
}

bool VIODevice::isWritable() const
{
    return m_openMode.testAnyFlag(WriteOnly);
}

bool VIODevice::isTextModeEnabled() const
{
    return m_openMode.testAnyFlag(Text);
}

void VIODevice::setTextModeEnabled(bool enabled)
{
    // Setting Text on a closed device would make the mode differ from NotOpen, and isOpen() would
    // then report true.
    if (isOpen())
        m_openMode.setFlag(Text, enabled);
}

bool VIODevice::isSequential() const
{
    return false;
}

bool VIODevice::open(OpenMode mode)
{
    m_openMode = mode;
    // A sequential device keeps its unread bytes across open(), since they cannot be fetched a
    // second time.
    if (!isSequential()) {
        m_pos = 0;
        discardReadBuffer();
    }
    return true;
}

void VIODevice::close()
{
    if (!isOpen())
        return;
    // Raised while the mode is still set, so the device still counts as open at this point. A
    // second close() returns above and raises nothing.
    aboutToClose();
    m_openMode = NotOpen;
    if (!isSequential()) {
        m_pos = 0;
        discardReadBuffer();
    }
}

void VIODevice::setOpenMode(OpenMode mode)
{
    m_openMode = mode;
}

void VIODevice::setErrorString(const VString &text)
{
    m_errorString = text;
}

VString VIODevice::errorString() const
{
    return m_errorString.isEmpty() ? VString("Unknown error") : m_errorString;
}

// Leaves m_pos alone. If unread bytes are dropped, the device stands past m_pos until a seek()
// brings it back.
void VIODevice::discardReadBuffer()
{
    m_buffer.resize(0);
    m_bufferPos = 0;
}

vint64 VIODevice::bufferedSize() const
{
    return m_buffer.size() - m_bufferPos;
}

vint64 VIODevice::pos() const
{
    return isSequential() ? 0 : m_pos;
}

vint64 VIODevice::size() const
{
    // No endless recursion with bytesAvailable(): this calls it only for sequential devices, and
    // it calls size() only for the others.
    return isSequential() ? bytesAvailable() : 0;
}

bool VIODevice::seek(vint64 pos)
{
    if (!isOpen()) {
        setErrorString("The device is not open");
        return false;
    }
    if (isSequential() || pos < 0)
        return false;
    // Only the logical position is set here; a subclass whose readData() keeps a place of its own
    // has to move that in its override. Positions past the end are accepted.
    m_pos = pos;
    discardReadBuffer();
    return true;
}

bool VIODevice::atEnd() const
{
    return !isOpen() || bytesAvailable() <= 0;
}

bool VIODevice::reset()
{
    return seek(0);
}

vint64 VIODevice::bytesAvailable() const
{
    if (isSequential())
        return bufferedSize();
    // Unread buffered bytes are already included, because pos() does not count them as taken. The
    // lower bound of 0 covers a position past the end.
    return std::max<vint64>(size() - pos(), 0);
}

vint64 VIODevice::bytesToWrite() const
{
    return 0;
}

bool VIODevice::waitForReadyRead(int)
{
    return false;
}

bool VIODevice::waitForBytesWritten(int)
{
    return false;
}

bool VIODevice::checkReadable(const char *)
{
    if (!isOpen()) {
        setErrorString("device not open");
        return false;
    }
    if (!isReadable()) {
        setErrorString("WriteOnly device");
        return false;
    }
    return true;
}

void VIODevice::advance(vint64 count)
{
    if (!isSequential())
        m_pos += count;
}

// Appends at least kChunk bytes of room and keeps what the device delivers; false means nothing
// came, be it the end, no data now or an error. The buffer may be moved or reallocated, so callers
// must reload pointers and indexes afterwards.
bool VIODevice::fillBuffer(vint64 atLeast)
{
    if (m_bufferPos == m_buffer.size()) {
        m_buffer.resize(0);
        m_bufferPos = 0;
    } else if (m_bufferPos > 4 * kChunk && m_bufferPos * 2 > m_buffer.size()) {
        // Dropping the used front only when it is the larger part keeps the move cheap: with 70000
        // of 100000 bytes used, 30000 are moved.
        m_buffer.remove(0, m_bufferPos);
        m_bufferPos = 0;
    }
    const vsizetype old = m_buffer.size();
    const vint64 want = std::max(atLeast, kChunk);
    m_buffer.resize(old + want);
    const vint64 got = readData(m_buffer.data() + old, want);
    m_buffer.resize(old + std::max<vint64>(got, 0));
    return got > 0;
}

vint64 VIODevice::takeFromBuffer(char *data, vint64 maxSize)
{
    const vint64 n = std::min(maxSize, bufferedSize());
    if (n <= 0)
        return 0;
    std::memcpy(data, m_buffer.constData() + m_bufferPos, size_t(n));
    m_bufferPos += n;
    advance(n);
    return n;
}

// Returns the number of bytes stored, 0 when the device has nothing or fails, and never -1. In
// text mode this can be less than the bytes consumed.
vint64 VIODevice::readBuffered(char *data, vint64 maxSize, bool toLineEnd)
{
    const bool text = isTextModeEnabled();
    vint64 out = 0;
    while (out < maxSize) {
        if (m_bufferPos == m_buffer.size() && !fillBuffer(kChunk))
            break;
        const char *b = m_buffer.constData();
        vsizetype i = m_bufferPos;
        vsizetype n = m_buffer.size();
        bool lineDone = false;
        if (!text) {
            // Plain bytes: copy up to the line end (when asked) in one go.
            vsizetype end = i + vsizetype(std::min<vint64>(n - i, maxSize - out));
            // The search stops at the room left in data, so a line longer than that comes out in
            // pieces. For "ab\ncd" the end becomes 3 and "ab\n" is copied.
            if (toLineEnd) {
                if (const void *nl = std::memchr(b + i, '\n', size_t(end - i))) {
                    end = static_cast<const char *>(nl) - b + 1;
                    lineDone = true;
                }
            }
            std::memcpy(data + out, b + i, size_t(end - i));
            out += end - i;
            i = end;
        } else {
            while (i < n && out < maxSize) {
                const char c = b[i];
                if (c == '\r') {
                    if (i + 1 == n) {
                        // Whether this "\r" starts a "\r\n" depends on the next byte.
                        advance(i - m_bufferPos);
                        // The bytes before the "\r" are settled first, as fillBuffer() may discard
                        // everything in front of m_bufferPos. The "\r" itself stays unread and so
                        // survives the refill.
                        m_bufferPos = i;
                        const bool more = fillBuffer(kChunk);
                        b = m_buffer.constData();
                        i = m_bufferPos;
                        n = m_buffer.size();
                        // Nothing follows for now, so the "\r" is handed out as an ordinary byte.
                        if (!more) {
                            data[out++] = c;
                            ++i;
                            continue;
                        }
                    }
                    if (b[i + 1] == '\n') {
                        ++i; // the "\n" comes next
                        continue;
                    }
                }
                data[out++] = c;
                ++i;
                if (toLineEnd && c == '\n') {
                    lineDone = true;
                    break;
                }
            }
        }
        // Counts device bytes, dropped "\r" included: reading "a\r\nb" stores 3 bytes but moves
        // the position by 4.
        advance(i - m_bufferPos);
        m_bufferPos = i;
        if (lineDone)
            break;
    }
    return out;
}

vint64 VIODevice::read(char *data, vint64 maxSize)
{
    if (!checkReadable("read") || maxSize < 0)
        return -1;
    if (maxSize == 0)
        return 0;
    if (isTextModeEnabled())
        return readBuffered(data, maxSize, false);
    vint64 got = takeFromBuffer(data, maxSize);
    if (got < maxSize) {
        const vint64 r = readData(data + got, maxSize - got);
        // Bytes already taken from the buffer are reported rather than lost behind the error.
        if (r < 0)
            return got ? got : -1;
        got += r;
        advance(r);
    }
    return got;
}

VByteArray VIODevice::read(vint64 maxSize)
{
    VByteArray result;
    if (maxSize <= 0 || !checkReadable("read"))
        return result;
    // Keeps a huge maxSize from allocating far more than the device holds. The floor of kChunk
    // still lets a device read whose size() reports 0.
    if (!isSequential())
        maxSize = std::min(maxSize, std::max<vint64>(bytesAvailable(), kChunk));
    result.resize(maxSize);
    const vint64 got = read(result.data(), maxSize);
    result.resize(std::max<vint64>(got, 0));
    return result;
}

VByteArray VIODevice::readAll()
{
    VByteArray result;
    if (!checkReadable("readAll"))
        return result;
    if (isTextModeEnabled()) {
        for (;;) {
            const vsizetype old = result.size();
            result.resize(old + kChunk);
            const vint64 got = readBuffered(result.data() + old, kChunk, false);
            result.resize(old + got);
            if (got == 0)
                break;
        }
        return result;
    }
    vint64 chunk = kChunk;
    // Sizing the first chunk by the remaining length lets a large device be read in few calls. The
    // loop still goes on until readData() returns 0 or less.
    if (!isSequential())
        chunk = std::max<vint64>(size() - pos() + 1, kChunk);
    result.resize(bufferedSize());
    takeFromBuffer(result.data(), result.size());
    for (;;) {
        const vsizetype old = result.size();
        result.resize(old + chunk);
        const vint64 got = readData(result.data() + old, chunk);
        result.resize(old + std::max<vint64>(got, 0));
        if (got <= 0)
            break;
        advance(got);
        chunk = std::max<vint64>(kChunk, old / 2);
    }
    return result;
}

vint64 VIODevice::readLine(char *data, vint64 maxSize)
{
    // Two bytes are the least that hold one character and the closing zero. With maxSize 5,
    // "hello\n" yields "hell" and the next call "o\n".
    if (maxSize < 2 || !checkReadable("readLine"))
        return -1;
    const vint64 n = readBuffered(data, maxSize - 1, true);
    data[n] = '\0';
    return n;
}

VByteArray VIODevice::readLine(vint64 maxSize)
{
    VByteArray line;
    if (!checkReadable("readLine"))
        return line;
    const vint64 limit = maxSize > 0 ? maxSize : std::numeric_limits<vint64>::max();
    vint64 chunk = 256;
    while (line.size() < limit) {
        const vint64 want = std::min(limit - line.size(), chunk);
        const vsizetype old = line.size();
        line.resize(old + want);
        const vint64 got = readBuffered(line.data() + old, want, true);
        line.resize(old + got);
        // A short count means the line ended or the device ran dry. The "\n" test catches a line
        // that fills the chunk exactly, where going on would append the next line.
        if (got < want || line.endsWith('\n'))
            break;
        chunk = std::min<vint64>(chunk * 2, kChunk);
    }
    return line;
}

bool VIODevice::canReadLine() const
{
    if (!isOpen() || !isReadable())
        return false;
    if (std::memchr(m_buffer.constData() + m_bufferPos, '\n', size_t(bufferedSize())))
        return true;
    // Pull in what the device has now and look again.
    auto *self = const_cast<VIODevice *>(this);
    for (;;) {
        const vsizetype old = m_buffer.size() - m_bufferPos;
        if (!self->fillBuffer(kChunk))
            return false;
        // The count of unread bytes stays valid when fillBuffer() shifts the buffer, an index
        // would not. Only the new bytes are searched.
        const vsizetype from = m_bufferPos + old;
        if (std::memchr(m_buffer.constData() + from, '\n', size_t(m_buffer.size() - from)))
            return true;
    }
}

vint64 VIODevice::peek(char *data, vint64 maxSize)
{
    if (!checkReadable("peek") || maxSize < 0)
        return -1;
    // Neither m_bufferPos nor m_pos moves, so the next read returns these bytes again. They are
    // raw: "\r\n" is not converted even in text mode.
    while (bufferedSize() < maxSize && fillBuffer(maxSize - bufferedSize())) {
    }
    const vint64 n = std::min(maxSize, bufferedSize());
    if (n > 0)
        std::memcpy(data, m_buffer.constData() + m_bufferPos, size_t(n));
    return n;
}

VByteArray VIODevice::peek(vint64 maxSize)
{
    VByteArray result;
    if (maxSize <= 0)
        return result;
    result.resize(maxSize);
    result.resize(std::max<vint64>(peek(result.data(), maxSize), 0));
    return result;
}

bool VIODevice::getChar(char *c)
{
    char ch;
    if (read(&ch, 1) != 1)
        return false;
    // A null c just drops the byte.
    if (c)
        *c = ch;
    return true;
}

bool VIODevice::putChar(char c)
{
    return write(&c, 1) == 1;
}

vint64 VIODevice::skip(vint64 maxSize)
{
    if (!checkReadable("skip") || maxSize < 0)
        return -1;
    // Text mode has to read instead of seek, because a "\r\n" counts as one byte there.
    if (!isSequential() && !isTextModeEnabled()) {
        const vint64 n = std::min(maxSize, bytesAvailable());
        return seek(pos() + n) ? n : -1;
    }
    char scratch[4096];
    vint64 done = 0;
    while (done < maxSize) {
        const vint64 r = read(scratch, std::min<vint64>(maxSize - done, sizeof scratch));
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

vint64 VIODevice::write(const char *data, vint64 size)
{
    if (!isOpen()) {
        setErrorString("device not open");
        return -1;
    }
    if (!isWritable()) {
        setErrorString("ReadOnly device");
        return -1;
    }
    if (size < 0)
        return -1;
    if (!isSequential() && m_buffer.size() > 0) {
        // Bytes read ahead moved the device past pos(): go back there first.
        const bool unread = bufferedSize() > 0;
        discardReadBuffer();
        // After reading a 10-byte line the device may stand at 16384 while m_pos is 10; without
        // this seek the data would land at the wrong place. With nothing unread the two agree.
        if (unread && !seek(m_pos))
            return -1;
    }
    const vint64 written = writeData(data, size);
    if (written > 0 && !isSequential()) {
        // Appended data goes to the end wherever the position was, so adding written to the old
        // position would be wrong.
        if (m_openMode.testAnyFlag(Append))
            m_pos = this->size();
        else
            m_pos += written;
    }
    return written;
}

vint64 VIODevice::write(const char *data)
{
    // Null is passed on with length 0, so the open-mode checks still apply.
    return write(data, data ? vint64(std::strlen(data)) : 0);
}

vint64 VIODevice::write(const VByteArray &data)
{
    return write(data.constData(), data.size());
}
