#pragma once

// Shared by the tests of the protocol layer and the language server: framed
// messages written and read back, a capture of log messages, and a compact
// text of JSON values (objects list their members by key).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <functional>
#include <utility>

namespace LspServerTest {

inline VByteArray compact(const VJsonValue &value)
{
    if (value.isUndefined())
        return "<undefined>";
    return VJsonDocument(VJsonArray{value}).toJson(VJsonDocument::Compact).mid(1).chopped(1);
}

inline VJsonValue json(const VByteArray &text)
{
    VJsonParseError error;
    const VJsonDocument document = VJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != VJsonParseError::NoError)
        return VJsonValue(VJsonValue::Undefined);
    return document.array().at(0);
}

// One message as the Content-Length framing writes it.
inline VByteArray frame(const VByteArray &body)
{
    return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
           "\r\n\r\n" + body;
}

// The bodies of the frames in `stream`, as compact JSON; a frame that does not
// parse gives "<broken>" and ends the list.
inline VByteArrayList bodies(const VByteArray &stream)
{
    VByteArrayList result;
    vsizetype at = 0;
    while (at < stream.size()) {
        const VByteArray prefix = "Content-Length: ";
        const vsizetype headerEnd = stream.indexOf("\r\n\r\n", at);
        if (stream.mid(at, prefix.size()) != prefix || headerEnd < 0) {
            result << "<broken>";
            break;
        }
        bool ok = false;
        const vsizetype length =
            stream.mid(at + prefix.size(), headerEnd - at - prefix.size()).toLongLong(&ok);
        const VJsonValue body = json(stream.mid(headerEnd + 4, length));
        if (!ok || body.isUndefined()) {
            result << "<broken>";
            break;
        }
        result << compact(body);
        at = headerEnd + 4 + length;
    }
    return result;
}

// A byte sink that keeps everything written to it.
struct Wire
{
    VByteArray stream;
    std::function<void(const VByteArray &)> sink()
    {
        return [this](const VByteArray &bytes) { stream += bytes; };
    }
    VByteArrayList take() { return bodies(std::exchange(stream, VByteArray())); }
};

// Every message logged while it lives, as "<type> <category> <text>" (type 0
// debug, 1 warning).
class MessageLog
{
public:
    MessageLog()
    {
        messages().clear();
        m_previous = vInstallMessageHandler(&MessageLog::capture);
    }
    ~MessageLog() { vInstallMessageHandler(m_previous); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;
    static VStringList take() { return std::exchange(messages(), VStringList()); }

private:
    static VStringList &messages()
    {
        static VStringList list;
        return list;
    }
    static void capture(VyrMsgType type, const VMessageLogContext &context, const VString &text)
    {
        messages() << VString::number(int(type)) + VString::fromUtf8(" ") +
                          VString::fromUtf8(context.category ? context.category : "") +
                          VString::fromUtf8(" ") + text;
    }
    VtMessageHandler m_previous = nullptr;
};

} // namespace LspServerTest
