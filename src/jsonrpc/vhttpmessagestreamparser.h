#pragma once

// VHttpMessageStreamParser cuts a byte stream into messages made of header
// lines ("Name: value", each ended by CR LF), an empty line and a body whose
// length the "Content-Length" header gives. Bytes may arrive in chunks of any
// size: a header line, the empty line or a body may be split over any number of
// chunks and one chunk may hold several messages.
//
// Every header, every body and every anomaly is reported through the three
// callbacks, synchronously inside receiveData() and in stream order. The parser
// is lenient: anomalies (bare LF, lone CR, blanks at the start of the headers
// or inside a name, a missing or invalid length) are reported as warnings and
// parsing goes on.
//
// A declared length above maximumBodySize() is reported at critical level when
// the header block ends, and the body is counted and dropped without being
// buffered; no body is reported for that message. The body buffer grows as the
// bytes arrive, so a large declared length reserves nothing by itself.
//
// A header line (its name, its value and any folded continuation lines) longer
// than maximumHeaderLineSize() is reported at critical level once, and the
// rest of it is skipped without being buffered; the header is not reported.
//
// Not thread-safe: one thread drives a parser.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstring.h"

#include <functional>

class VHttpMessageStreamParser
{
public:
    enum Mode {
        CollectBody = 0, // body bytes are collected and handed to the body handler
        SkipBody = 1,    // body bytes are counted and dropped; the handler gets an
                         // empty array
    };

    enum State {
        StartOfHeaders = 0,    // before the first byte of a message
        InHeaderName = 1,      // reading a header name
        BeforeHeaderValue = 2, // after the colon, skipping blanks
        InHeaderValue = 3,     // reading a header value
        SeenCr = 4,            // after a carriage return
        SeenCrLf = 5,          // after CR LF: at the start of a header line
        SeenCrLfCr = 6,        // after CR LF and a further CR
        InBody = 7,            // reading the body
    };

    using HeaderHandler = std::function<void(const VByteArray &name, const VByteArray &value)>;
    using BodyHandler = std::function<void(const VByteArray &body)>;
    using ErrorHandler = std::function<void(VyrMsgType type, const VString &text)>;

    static constexpr vint64 DefaultMaximumBodySize = vint64(64) * 1024 * 1024;
    static constexpr vint64 DefaultMaximumHeaderLineSize = vint64(64) * 1024;

    // Any handler may be empty; its reports are then dropped.
    VHttpMessageStreamParser(HeaderHandler headerHandler, BodyHandler bodyHandler,
                             ErrorHandler errorHandler, Mode mode = CollectBody);
    VYR_DISABLE_COPY(VHttpMessageStreamParser)
    VHttpMessageStreamParser(VHttpMessageStreamParser &&) = default;
    VHttpMessageStreamParser &operator=(VHttpMessageStreamParser &&) = default;
    ~VHttpMessageStreamParser();

    // Runs the state machine over the whole chunk; every callback it triggers
    // runs inside this call. The chunk is implicitly shared, not copied.
    void receiveData(VByteArray data);

    // True when the stream stopped between messages; otherwise reports
    // "Partial message at end of file" and returns false. Changes nothing.
    bool receiveEof();

    // Hands a report to the error handler, when there is one.
    void errorMessage(VyrMsgType type, const VString &text);

    // The largest body collected, in bytes (CollectBody mode only).
    void setMaximumBodySize(vint64 bytes) { m_maximumBodySize = bytes; }
    vint64 maximumBodySize() const { return m_maximumBodySize; }

    // The longest header line kept, in bytes of its name and value.
    void setMaximumHeaderLineSize(vint64 bytes) { m_maximumHeaderLineSize = bytes; }
    vint64 maximumHeaderLineSize() const { return m_maximumHeaderLineSize; }

    int state() const { return m_state; }

private:
    void callHasHeader();
    void callHasBody();
    void endOfHeaders();
    void appendHeaderBytes(VByteArray &target, const char *bytes, vsizetype n);
    void appendBodyBytes(const char *bytes, vsizetype n);
    void report(const char *text);
    void reportWithName(const char *text);

    HeaderHandler m_headerHandler;
    BodyHandler m_bodyHandler;
    ErrorHandler m_errorHandler;
    int m_state = StartOfHeaders;
    VByteArray m_headerName;
    VByteArray m_headerValue;
    VByteArray m_body;
    vint32 m_contentLength = -1;
    vint32 m_bodyBytesRead = 0;
    Mode m_mode;
    vint64 m_maximumBodySize = DefaultMaximumBodySize;
    bool m_skippingBody = false; // the body exceeds the limit and is dropped
    vint64 m_maximumHeaderLineSize = DefaultMaximumHeaderLineSize;
    vint64 m_headerLineSize = 0;   // bytes of the current header's name and value
    bool m_skippingHeader = false; // the current header exceeds the limit
};
