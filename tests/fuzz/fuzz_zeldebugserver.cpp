// libFuzzer target: packets into the runtime's debug server, as a client on
// the loopback address sends them.
//
// The first input byte chooses how the rest is cut into chunks (its low six
// bits) and what it is: with bit 0x40 clear, raw bytes on the connection
// (framing and hello included); with it set, a valid hello first and then
// translation requests, each one a length byte and that many bytes, sent as
// the messages of service packets (several per packet when bit 0x80 is
// set). The server has a document of some texts, one of them long. It must
// neither crash nor leak, and must end each input's work. Its closing
// reasons go to standard error as the runtime writes them; they are no
// findings.

#include "fuzzsupport.h"
#include "vyr/core/vbuffer.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"
#include "vyr/network/vdatastream.h"
#include "zeldebugserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using FuzzSupport::debugFrame;

VByteArray hello()
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    out.setVersion(12);
    out << VString("VDeclarativeDebugServer") << vint32(0) << vint32(1)
        << VStringList{VString("DebugTranslation")} << vint32(23) << true;
    return debugFrame(buffer.data());
}

VByteArray servicePackets(const char *bytes, size_t length, bool several)
{
    VByteArray out;
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    auto stream = std::make_unique<VDataStream>(&buffer);
    stream->setVersion(23);
    *stream << VString("DebugTranslation");
    size_t at = 0;
    while (at < length) {
        const size_t n = std::min<size_t>(size_t(vuint8(bytes[at])), length - at - 1);
        *stream << VByteArray(bytes + at + 1, vsizetype(n));
        at += n + 1;
        if (!several) {
            out += debugFrame(buffer.data());
            buffer.close();
            buffer.setData(VByteArray());
            buffer.open(VIODevice::WriteOnly);
            stream = std::make_unique<VDataStream>(&buffer);
            stream->setVersion(23);
            *stream << VString("DebugTranslation");
        }
    }
    if (several)
        out += debugFrame(buffer.data());
    return out;
}

// A client end that is reset when it goes, so that no port is left waiting
// after each of the many connections.
class Client
{
public:
    explicit Client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(vuint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 &&
            ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd < 0)
            return;
        const linger reset{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    void send(const char *bytes, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return;
            bytes += n;
            size -= size_t(n);
        }
    }

private:
    int m_fd = -1;
};

VList<ZelTranslatableText> texts()
{
    VList<ZelTranslatableText> list;
    for (int i = 0; i < 40; ++i)
        list.append({VString("text ") + VString::number(i), i + 1, 5});
    list.append({VString(4096, VChar(u'y')), 41, 5});
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application("fuzz_zeldebugserver");
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0] & 0x3F) + 1;
    const bool requests = data[0] & 0x40;
    const bool several = data[0] & 0x80;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    {
        ZelDebugServer server(VStringList{VString("DebugTranslation")});
        server.setDocument(VUrl(VString("file:///fuzz/Doc.zel")), texts());
        // A port of its own per process, so parallel runs do not meet.
        const int base = 20000 + int(::getpid() % 4000) * 10;
        if (!server.listen(base, base + 9))
            return 0;
        {
            Client client(server.port());
            if (!client.connected())
                return 0;
            VCoreApplication::processEvents(); // the server takes the client
            const VByteArray input = requests ? hello() + servicePackets(bytes, length, several)
                                              : VByteArray(bytes, vsizetype(length));
            for (vsizetype at = 0; at < input.size(); at += vsizetype(chunk)) {
                client.send(input.constData() + at,
                            size_t(std::min<vsizetype>(vsizetype(chunk), input.size() - at)));
                VCoreApplication::processEvents();
            }
            for (int i = 0; i < 4; ++i)
                VCoreApplication::processEvents();
        }
        for (int i = 0; i < 2; ++i)
            VCoreApplication::processEvents();
    }
    VCoreApplication::sendPostedEvents(nullptr, VEvent::DeferredDelete);
    return 0;
}
