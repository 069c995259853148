/*
 * Cuts incoming bytes into headers and bodies with a state machine that can stop at any byte and
 * go on with the next chunk. In receiveData, piece marks the start of name or value bytes not yet
 * stored; they are appended when a delimiter or the end of the chunk is reached. A finished header
 * is held back until the next line shows that it is not folded, and then callHasHeader delivers
 * it. endOfHeaders delivers the last one before it checks the body limit, since that header may be
 * the Content-Length. callHasBody then hands over the body.
 */
#include "jsonrpc/vhttpmessagestreamparser.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// ASCII letters compared in either case, lengths equal.
bool isContentLength(const VByteArray &name)
{
    // Already in lower case, so only the incoming letter is folded. The length test comes first
    // and keeps each at(i) inside the name.
    static constexpr std::string_view expected = "content-length";
    if (name.size() != vsizetype(expected.size()))
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        char c = name.at(vsizetype(i));
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

} // namespace

VHttpMessageStreamParser::VHttpMessageStreamParser(HeaderHandler headerHandler,
                                                   BodyHandler bodyHandler,
                                                   ErrorHandler errorHandler, Mode mode)
    : m_headerHandler(std::move(headerHandler)), m_bodyHandler(std::move(bodyHandler)),
      m_errorHandler(std::move(errorHandler)), m_mode(mode)
{}

VHttpMessageStreamParser::~VHttpMessageStreamParser() = default;

void VHttpMessageStreamParser::errorMessage(VyrMsgType type, const VString &text)
{
    if (m_errorHandler)
        m_errorHandler(type, text);
}

void VHttpMessageStreamParser::report(const char *text)
{
    if (m_errorHandler)
        m_errorHandler(VtWarningMsg, VString::fromUtf8(text));
}

// Needs the complete m_headerName, so callers append the pending piece first and report before
// callHasHeader empties the name.
void VHttpMessageStreamParser::reportWithName(const char *text)
{
    // A line over the limit was reported once, and its name is not kept.
    if (m_errorHandler && !m_skippingHeader)
        m_errorHandler(VtWarningMsg, VString::fromUtf8(text).arg(VString::fromUtf8(m_headerName)));
}

bool VHttpMessageStreamParser::receiveEof()
{
    if (m_state == StartOfHeaders)
        return true;
    report("Partial message at end of file");
    return false;
}

// Name, value and continuation lines add to one count, which runs until callHasHeader resets it.
// With a limit of 65536, a 14-byte name leaves room for a value of 65522 bytes; one byte more
// drops both.
void VHttpMessageStreamParser::appendHeaderBytes(VByteArray &target, const char *bytes, vsizetype n)
{
    m_headerLineSize += n;
    if (m_skippingHeader)
        return;
    if (m_headerLineSize > m_maximumHeaderLineSize) {
        m_skippingHeader = true;
        m_headerName = VByteArray();
        m_headerValue = VByteArray();
        errorMessage(VtCriticalMsg,
                     VString::fromUtf8("Header line longer than %1 bytes, skipping it")
                         .arg(VString::number(static_cast<long long>(m_maximumHeaderLineSize))));
        return;
    }
    target.append(bytes, n);
}

void VHttpMessageStreamParser::appendBodyBytes(const char *bytes, vsizetype n)
{
    // Grow with the bytes that came, never beyond the declared length.
    const vsizetype needed = m_body.size() + n;
    // Doubling keeps reallocations few when many small chunks arrive. With a length of 1000, a
    // full capacity of 300 and 100 new bytes, max(400, min(1000, 600)) asks for 600; once those
    // are full, the next request is for 1000.
    if (needed > m_body.capacity())
        m_body.reserve(std::max(
            needed, std::min<vsizetype>(vsizetype(m_contentLength), 2 * m_body.capacity())));
    m_body.append(bytes, n);
}

// Closes the current header line and passes it on unless it was over the limit. The name and value
// members are emptied before the handlers run, so the next line starts afresh.
void VHttpMessageStreamParser::callHasHeader()
{
    m_headerLineSize = 0;
    if (std::exchange(m_skippingHeader, false)) {
        m_headerName = VByteArray();
        m_headerValue = VByteArray();
        return;
    }
    // Nothing is pending when a message opens with an empty line, so no header is reported. A line
    // such as ": x" still is, with an empty name.
    if (m_headerName.isEmpty() && m_headerValue.isEmpty())
        return;
    const VByteArray name = std::exchange(m_headerName, VByteArray());
    const VByteArray value = std::exchange(m_headerValue, VByteArray());
    if (isContentLength(name)) {
        bool ok = false;
        const int length = value.toInt(&ok, 10);
        // Only a value that converts replaces m_contentLength, and a later one replaces an earlier
        // one. The header handler gets the header either way.
        if (ok) {
            m_contentLength = length;
        } else if (m_errorHandler) {
            m_errorHandler(VtWarningMsg,
                           VString::fromUtf8("Invalid %1: %2")
                               .arg(VString::fromUtf8(name), VString::fromUtf8(value)));
        }
    }
    if (m_headerHandler)
        m_headerHandler(name, value);
}

void VHttpMessageStreamParser::callHasBody()
{
    if (m_mode == SkipBody) {
        if (m_bodyHandler)
            m_bodyHandler(VByteArray());
        return;
    }
    // The body is moved out and the length set back to -1 before the handler runs, so the next
    // message must bring its own length.
    const VByteArray body = std::exchange(m_body, VByteArray());
    m_contentLength = -1;
    m_bodyBytesRead = 0;
    if (m_bodyHandler)
        m_bodyHandler(body);
}

void VHttpMessageStreamParser::endOfHeaders()
{
    m_body = VByteArray();
    m_bodyBytesRead = 0;
    m_state = InBody;
    callHasHeader();
    if (m_mode != CollectBody)
        return;
    // A length equal to the limit is still collected: by default 67108864 passes and 67108865 is
    // skipped. SkipBody has returned above because it buffers nothing.
    if (m_contentLength > m_maximumBodySize) {
        m_skippingBody = true;
        errorMessage(VtCriticalMsg,
                     VString::fromUtf8("Content-Length %1 exceeds the limit of %2 bytes, "
                                       "skipping the message body")
                         .arg(VString::number(m_contentLength),
                              VString::number(static_cast<long long>(m_maximumBodySize))));
    }
}

void VHttpMessageStreamParser::receiveData(VByteArray data)
{
    // The parameter holds its own share of the bytes, so these pointers stay valid during the call
    // whatever a callback does with the caller's array.
    const char *p = data.constData();
    const char *const end = p + data.size();
    // Start of the name or value bytes not yet appended to their buffer.
    const char *piece = p;

    for (;;) {
        // An unfinished name or value is stored now, because piece points into a chunk that is
        // gone at the next call. "Con" and "tent-Length" in two chunks thus join up in
        // m_headerName.
        if (p == end) {
            switch (m_state) {
            case InHeaderName:
                appendHeaderBytes(m_headerName, piece, end - piece);
                return;
            case InHeaderValue:
                appendHeaderBytes(m_headerValue, piece, end - piece);
                return;
            case InBody:
                if (m_contentLength == -1) {
                    report("missing valid Content-Length header");
                    m_state = StartOfHeaders;
                    callHasBody();
                } else if (m_contentLength == 0) {
                    // An empty body needs no further byte, so it is completed now instead of
                    // waiting for the next chunk.
                    m_state = StartOfHeaders;
                    callHasBody();
                }
                return;
            default:
                return;
            }
        }

        switch (m_state) {
        case StartOfHeaders: {
            const char c = *p;
            if (c == Cr) {
                ++p;
                m_state = SeenCr;
            } else if (c == Lf) {
                report("Unexpected newline without preceding carriage return at start "
                       "of headers");
                ++p;
                m_state = SeenCrLf;
            } else if (isBlank(c)) {
                report("Unexpected space at start of headers, skipping");
                while (p != end && isBlank(*p))
                    ++p;
                if (p != end) {
                    m_state = InHeaderName;
                    piece = p;
                }
            } else {
                m_state = InHeaderName;
                piece = p;
            }
            break;
        }
        case InHeaderName: {
            for (; p != end; ++p) {
                const char c = *p;
                if (c == ':') {
                    appendHeaderBytes(m_headerName, piece, p - piece);
                    ++p;
                    m_state = BeforeHeaderValue;
                    break;
                }
                // A line without a colon still counts as a header: the whole line becomes the
                // name, and the value stays empty unless a continuation line follows.
                if (c == Lf) {
                    appendHeaderBytes(m_headerName, piece, p - piece);
                    reportWithName("Newline before colon in header %1");
                    ++p;
                    m_state = SeenCrLf;
                    break;
                }
                if (c == Cr) {
                    appendHeaderBytes(m_headerName, piece, p - piece);
                    reportWithName("Unexpected carriage return without newline in "
                                   "unterminated header %1");
                    ++p;
                    m_state = SeenCr;
                    break;
                }
                if (isBlank(c))
                    report("Space in header field name");
            }
            break;
        }
        case BeforeHeaderValue:
            while (p != end && isBlank(*p))
                ++p;
            // A line end is not a blank, so an empty value also passes through InHeaderValue and
            // ends there with zero bytes. The blanks skipped here do not count toward the line
            // limit.
            if (p != end) {
                m_headerValue = VByteArray();
                m_state = InHeaderValue;
                piece = p;
            }
            break;
        case InHeaderValue: {
            for (; p != end; ++p) {
                const char c = *p;
                if (c == Lf) {
                    appendHeaderBytes(m_headerValue, piece, p - piece);
                    reportWithName("Unexpected newline without preceding carriage return "
                                   "in header %1");
                    ++p;
                    m_state = SeenCrLf;
                    break;
                }
                if (c == Cr) {
                    appendHeaderBytes(m_headerValue, piece, p - piece);
                    ++p;
                    m_state = SeenCr;
                    break;
                }
            }
            break;
        }
        case SeenCr: {
            const char c = *p;
            if (c == Lf) {
                ++p;
                m_state = SeenCrLf;
            } else if (c == Cr) {
                reportWithName("Double carriage return encountred, interpreting it as header end "
                               "after header %1");
                ++p;
                endOfHeaders();
            } else if (isBlank(c)) {
                reportWithName("Unexpected carriage return without following newline "
                               "in header %1");
                m_state = InHeaderValue;
                piece = p;
            } else {
                reportWithName("Unexpected carriage return without following newline "
                               "in header %1");
                // The lone CR is taken as a full line end, so the pending header is delivered and
                // this byte opens the next name.
                callHasHeader();
                m_state = InHeaderName;
                piece = p;
            }
            break;
        }
        case SeenCrLf: {
            const char c = *p;
            if (c == Cr) {
                ++p;
                m_state = SeenCrLfCr;
            } else if (isBlank(c)) {
                // A continuation line: more of the same value.
                m_state = InHeaderValue;
                // The blank itself is kept while the line break is dropped: "a", CR LF and " b"
                // become "a b".
                piece = p;
            } else if (c == Lf) {
                reportWithName("Newline without carriage return in header %1");
                m_state = SeenCrLfCr; // this LF ends the headers there
            } else {
                callHasHeader();
                m_state = InHeaderName;
                piece = p;
            }
            break;
        }
        case SeenCrLfCr:
            if (*p == Lf) {
                ++p;
                endOfHeaders();
            } else {
                report("crlfcr without final lf encountred, ignoring it (non clear "
                       "terminator)");
                callHasHeader();
                m_state = InHeaderName;
                piece = p;
            }
            break;
        case InBody: {
            // Without a length there is no telling where a body would end, so the bytes left are
            // read as the start of the next message.
            if (m_contentLength == -1) {
                report("missing valid Content-Length header");
                m_state = StartOfHeaders;
                break;
            }
            const vint32 remaining = m_contentLength - m_bodyBytesRead;
            if (remaining > 0) {
                // Takes no more than the body still needs. With a length of 10 and 4 bytes already
                // read, a chunk of 20 gives 6 to the body and leaves 14 for the next message.
                const vint32 n = vint32(std::min<vsizetype>(remaining, end - p));
                m_bodyBytesRead += n;
                if (m_mode == CollectBody && !m_skippingBody)
                    appendBodyBytes(p, n);
                p += n;
            }
            if (m_bodyBytesRead >= m_contentLength) {
                m_state = StartOfHeaders;
                if (m_skippingBody) {
                    // A dropped body does not go through callHasBody, so the length and the count
                    // are reset here.
                    m_skippingBody = false;
                    m_contentLength = -1;
                    m_bodyBytesRead = 0;
                } else {
                    callHasBody();
                }
            } else {
                return; // the chunk is used up
            }
            break;
        }
        }
    }
}
