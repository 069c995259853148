/*
 * Moves UTF-16 text between callers and either a string or a byte device; setting one target
 * clears the other. The << operators turn their argument into text and end in write(). The reading
 * methods look at the unread text through unreadData() and unreadSize(), ask fillReadBuffer() for
 * more and then consume() what they return. On a device, the write buffer, the read buffer and the
 * pending bytes share one device position, so waiting writes are flushed before reading, and
 * read-ahead is undone before writing if the device can seek.
 */
#include "vyr/core/vtextstream.h"

#include <algorithm>

namespace {

constexpr vint64 kReadChunk = 16384;
// Compared with the size of the write buffer in UTF-16 units, not with encoded bytes.
constexpr vsizetype kWriteThreshold = 8192;

// The length of the longest prefix of `data` that does not end inside a
// UTF-8 sequence (malformed bytes count as complete: the decoder replaces them).
vsizetype completeUtf8Prefix(const char *data, vsizetype size)
{
    // Look back at most three bytes for the lead byte of the last sequence.
    for (vsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        // Example: for the bytes 61 E2 82 the loop passes 82, finds E2 at back = 2 with need = 3
        // and returns 1, so E2 82 waits for the next chunk. ASCII and invalid lead bytes keep need
        // at 1, and nothing is held back.
        vsizetype need = 1;
        if ((byte & 0xE0) == 0xC0)
            need = 2;
        else if ((byte & 0xF0) == 0xE0)
            need = 3;
        else if ((byte & 0xF8) == 0xF0)
            need = 4;
        return need > back ? size - back : size;
    }
    // Reached on empty input or when only continuation bytes were seen. Three of them either
    // complete a four-byte character or are malformed, so there is nothing to hold back.
    return size;
}

// Counts the bytes the text takes in UTF-8 without encoding it; pos() uses this to turn unread
// characters back into a distance on the device.
vint64 utf8Length(const char16_t *p, vsizetype n)
{
    vint64 bytes = 0;
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 &&
                 p[i + 1] < 0xE000) {
            // A surrogate pair is two units but one four-byte character, so the second unit is
            // skipped.
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// A zero length gives an empty string, not the default-constructed one that readLine() returns
// when nothing is left.
VString slice(const char16_t *p, vsizetype n)
{
    return n > 0 ? VString(p, n) : VString("");
}

} // namespace

VTextStream::VTextStream() = default;

VTextStream::VTextStream(VIODevice *device) : m_device(device) {}

VTextStream::VTextStream(VString *string, VIODeviceBase::OpenMode mode)
{
    setString(string, mode);
}

VTextStream::~VTextStream()
{
    // The device is not owned, but it must still be alive here if text is waiting in the write
    // buffer.
    flush();
}

void VTextStream::setDevice(VIODevice *device)
{
    // Must come before m_device changes, or the waiting text would go to the new device.
    flush();
    m_device = device;
    m_string = nullptr;
    m_readBuffer.clear();
    m_readPos = 0;
    m_pendingBytes.clear();
}

VIODevice *VTextStream::device() const
{
    return m_device;
}

void VTextStream::setString(VString *string, VIODeviceBase::OpenMode mode)
{
    flush();
    m_device = nullptr;
    m_string = string;
    m_stringPos = 0;
    m_readBuffer.clear();
    m_readPos = 0;
    m_pendingBytes.clear();
    if (!string)
        return;
    const bool truncate = (mode & VIODeviceBase::Truncate) ||
                          ((mode & VIODeviceBase::WriteOnly) && !(mode & VIODeviceBase::ReadOnly) &&
                           !(mode & VIODeviceBase::Append));
    if (truncate)
        string->truncate(0);
    // This moves only the read position: write() appends whatever the mode. Without Append,
    // reading starts at 0.
    if (mode & VIODeviceBase::Append)
        m_stringPos = string->size();
}

VString *VTextStream::string() const
{
    return m_string;
}

VTextStream::Status VTextStream::status() const
{
    return m_status;
}

void VTextStream::setStatus(Status status)
{
    // The first error sticks: later calls, even with Ok, change nothing until resetStatus().
    if (m_status == Ok)
        m_status = status;
}

void VTextStream::resetStatus()
{
    m_status = Ok;
}

void VTextStream::flush()
{
    flushWriteBuffer();
}

void VTextStream::flushWriteBuffer()
{
    if (!m_device || m_writeBuffer.isEmpty())
        return;
    const VByteArray bytes = m_writeBuffer.toUtf8();
    // Emptied before the outcome is known, so text from a failed or short write is not sent again;
    // only the status records it.
    m_writeBuffer.truncate(0);
    if (m_device->write(bytes) != bytes.size())
        setStatus(WriteFailed);
}

void VTextStream::write(VStringView text)
{
    if (m_string) {
        m_string->append(text);
        return;
    }
    if (!m_device) {
        setStatus(WriteFailed);
        return;
    }
    // A sequential device has no position to return to, so its read-ahead is kept.
    if (!m_device->isSequential() && (unreadSize() > 0 || !m_pendingBytes.isEmpty())) {
        // Text read ahead moved the device past pos(): write where reading stopped.
        const vint64 at = pos();
        m_readBuffer.clear();
        m_readPos = 0;
        m_pendingBytes.clear();
        m_device->seek(at);
    }
    m_writeBuffer.append(text);
    if (m_writeBuffer.size() >= kWriteThreshold)
        flushWriteBuffer();
}

vsizetype VTextStream::unreadSize() const
{
    // The string belongs to the caller, who may shorten it and leave m_stringPos past its end;
    // that counts as nothing unread.
    if (m_string)
        return std::max<vsizetype>(m_string->size() - m_stringPos, 0);
    return m_readBuffer.size() - m_readPos;
}

const char16_t *VTextStream::unreadData() const
{
    if (m_string)
        return m_string->utf16() + std::min(m_stringPos, m_string->size());
    return m_readBuffer.utf16() + m_readPos;
}

// The caller keeps n within unreadSize(), as nothing is checked here. On a device the characters
// stay in the buffer until the next fill removes them.
void VTextStream::consume(vsizetype n)
{
    if (m_string)
        m_stringPos += n;
    else
        m_readPos += n;
}

// True means progress, not necessarily new characters: a chunk holding just the start of a
// character goes wholly to m_pendingBytes. Callers therefore loop and look at the unread text
// again. A string target has no device and gets false at once.
bool VTextStream::fillReadBuffer()
{
    if (!m_device)
        return false;
    flushWriteBuffer();
    // The unread text moves to the front of the buffer. Offsets counted from the first unread
    // character, such as scanned in readLine(), stay valid.
    if (m_readPos > 0) {
        m_readBuffer.remove(0, m_readPos);
        m_readPos = 0;
    }
    VByteArray bytes = m_device->read(kReadChunk);
    if (bytes.isEmpty()) {
        if (m_pendingBytes.isEmpty())
            return false;
        // The device ended inside a character: decode what there is.
        m_readBuffer.append(VString::fromUtf8(m_pendingBytes));
        m_pendingBytes.clear();
        return true;
    }
    // The held bytes go in front, so that E2 82 from the last chunk and AC from this one decode
    // together as one character.
    if (!m_pendingBytes.isEmpty()) {
        bytes.prepend(m_pendingBytes);
        m_pendingBytes.clear();
    }
    const vsizetype complete = completeUtf8Prefix(bytes.constData(), bytes.size());
    m_readBuffer.append(VString::fromUtf8(bytes.constData(), complete));
    if (complete < bytes.size())
        m_pendingBytes = bytes.mid(complete);
    return true;
}

bool VTextStream::atEnd() const
{
    if (m_string)
        return m_stringPos >= m_string->size();
    if (!m_device)
        return true;
    // The device reaches its end as soon as the last chunk is read, while decoded text or held
    // bytes may still be waiting here.
    return unreadSize() == 0 && m_pendingBytes.isEmpty() && m_device->atEnd();
}

vint64 VTextStream::pos() const
{
    if (m_string)
        return m_stringPos;
    if (!m_device)
        return -1;
    // Flushing makes the device position include the text written so far; the cast is needed
    // because this query is const.
    const_cast<VTextStream *>(this)->flushWriteBuffer();
    const vint64 devicePos = m_device->pos();
    // Example: with the device at 100, unread text "aé€" (1 + 2 + 3 bytes) and two pending bytes,
    // the result is 92.
    return devicePos - utf8Length(unreadData(), unreadSize()) - m_pendingBytes.size();
}

bool VTextStream::seek(vint64 pos)
{
    if (pos < 0)
        return false;
    if (m_string) {
        // The end itself is a valid position; anything past it is refused and the position stays.
        if (pos > m_string->size())
            return false;
        m_stringPos = pos;
        return true;
    }
    if (!m_device)
        return false;
    // Waiting text belongs at the old position, so it goes out before the device moves.
    flushWriteBuffer();
    m_readBuffer.clear();
    m_readPos = 0;
    m_pendingBytes.clear();
    return m_device->seek(pos);
}

// Searches the unread text for a line end and fetches more until one is found, the limit is passed
// or the input ends. The limit counts UTF-16 units without the line end; 0 or less means no limit.
VString VTextStream::readLine(vint64 maxLength)
{
    if (!m_string && !m_device)
        return VString();
    vsizetype scanned = 0; // characters of the unread text searched already
    for (;;) {
        const char16_t *p = unreadData();
        vsizetype n = unreadSize();
        vsizetype i = scanned;
        while (i < n && p[i] != u'\n' && p[i] != u'\r')
            ++i;
        // With maxLength 5, "abcdefg" gives "abcde" and leaves "fg" for the next call. "abcde"
        // followed by a line end is within the limit and is taken together with that end.
        if (maxLength > 0 && i > maxLength) {
            // Longer than allowed: hand out the first part, the rest stays.
            VString line = slice(p, vsizetype(maxLength));
            consume(vsizetype(maxLength));
            return line;
        }
        if (i < n) {
            vsizetype terminator = 1;
            if (p[i] == u'\r') {
                // A "\r" at the very end of the buffer may be half of a "\r\n" split between
                // chunks. Taking it alone would turn the "\n" into an extra blank line.
                if (i + 1 == n && fillReadBuffer()) {
                    scanned = i; // decide once the next character is known
                    continue;
                }
                // The attempted fill may have moved the text, so pointer and size are taken
                // afresh.
                p = unreadData();
                n = unreadSize();
                if (i + 1 < n && p[i + 1] == u'\n')
                    terminator = 2;
            }
            VString line = slice(p, i);
            consume(i + terminator);
            return line;
        }
        // The next round starts here, so a line spanning many chunks is not searched again from
        // its beginning.
        scanned = n;
        if (!fillReadBuffer()) {
            if (n == 0)
                return VString(); // nothing left
            VString line = slice(p, n);
            consume(n);
            return line;
        }
    }
}

VString VTextStream::readAll()
{
    if (m_device) {
        while (fillReadBuffer()) {
        }
    }
    const vsizetype n = unreadSize();
    VString result = slice(unreadData(), n);
    consume(n);
    return result;
}

VString VTextStream::read(vint64 maxLength)
{
    if (maxLength <= 0)
        return VString("");
    // Ends early when the input does, so the result may be shorter than asked for.
    while (unreadSize() < maxLength && fillReadBuffer()) {
    }
    const vsizetype n = std::min<vsizetype>(unreadSize(), maxLength);
    VString result = slice(unreadData(), n);
    consume(n);
    return result;
}

VTextStream &VTextStream::operator<<(VChar c)
{
    write(VStringView(&c, 1));
    return *this;
}

VTextStream &VTextStream::operator<<(char c)
{
    // The byte is taken as a Latin-1 character, while const char * text is decoded as UTF-8. Going
    // through unsigned char prevents sign extension where char is signed: E9 becomes U+00E9, not
    // U+FFE9.
    const char16_t u = char16_t(static_cast<unsigned char>(c));
    write(VStringView(&u, 1));
    return *this;
}

VTextStream &VTextStream::operator<<(const VString &s)
{
    write(s);
    return *this;
}

VTextStream &VTextStream::operator<<(VStringView s)
{
    write(s);
    return *this;
}

VTextStream &VTextStream::operator<<(VLatin1StringView s)
{
    write(VString(s));
    return *this;
}

VTextStream &VTextStream::operator<<(const VByteArray &utf8)
{
    write(VString::fromUtf8(utf8));
    return *this;
}

VTextStream &VTextStream::operator<<(const char *utf8)
{
    write(VString::fromUtf8(utf8));
    return *this;
}

VTextStream &VTextStream::operator<<(const char16_t *s)
{
    write(VStringView(s));
    return *this;
}

VTextStream &VTextStream::operator<<(short n)
{
    return *this << VString::number(int(n));
}

VTextStream &VTextStream::operator<<(unsigned short n)
{
    return *this << VString::number(uint(n));
}

VTextStream &VTextStream::operator<<(int n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(unsigned int n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(long n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(unsigned long n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(long long n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(unsigned long long n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(double n)
{
    return *this << VString::number(n);
}

VTextStream &VTextStream::operator<<(float n)
{
    return *this << VString::number(double(n));
}
