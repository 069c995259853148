// libFuzzer target: arbitrary bytes through the debug protocol's packet
// framing and through a debug connection's read path.
//
// The first input byte chooses how the rest is cut into chunks; its top bit
// puts a valid hello reply in front, so that the service routing and the
// clients' decoding are reached as well as the handshake. The framing is
// fed through a scripted device; the connection reads from a real local
// socket whose peer writes the chunks.

#include "debugclient/vpacket.h"
#include "debugclient/vpacketprotocol.h"
#include "debugclient/vzeldebugclient.h"
#include "debugclient/vzeldebugconnection.h"
#include "debugclient/vzeldebugtranslationclient.h"
#include "debugclient/vzelpreviewclient.h"
#include "fuzzsupport.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/vstringlist.h"
#include "vyr/network/vlocalsocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class FuzzDevice : public VIODevice
{
    V_OBJECT(FuzzDevice, VIODevice)
public:
    FuzzDevice() { open(ReadWrite | Unbuffered); }
    bool isSequential() const override { return true; }
    vint64 bytesAvailable() const override { return m_in.size() - m_pos; }
    void feed(const char *data, size_t size)
    {
        m_in.append(data, vsizetype(size));
        readyRead();
    }

protected:
    vint64 readData(char *data, vint64 maxSize) override
    {
        const vint64 n = std::min<vint64>(maxSize, m_in.size() - m_pos);
        std::memcpy(data, m_in.constData() + m_pos, size_t(n));
        m_pos += vsizetype(n);
        return n;
    }
    vint64 writeData(const char *, vint64 size) override { return size; }

private:
    VByteArray m_in;
    vsizetype m_pos = 0;
    V_META_BEGIN
    V_CLASSINFO("role", "fuzz input")
    V_META_END
};

VByteArray helloReply()
{
    VPacket p(12);
    p << VString("VDeclarativeDebugClient") << vint32(0) << vint32(1)
      << VStringList{VString("DebugTranslation"), VString("ZelPreview"), VString("A")}
      << VList<float>{1.0f} << vint32(12);
    return FuzzSupport::debugFrame(p.data());
}

VString socketPath()
{
    static int serial = 0;
    return VString::fromUtf8(
        ("/tmp/fuzz_debugprotocol." + std::to_string(getpid()) + "." + std::to_string(++serial))
            .c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application("fuzz_debugprotocol");
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0] & 0x3F) + 1;
    const bool withHello = data[0] & 0x80;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    {
        FuzzDevice device;
        VPacketProtocol protocol(&device);
        for (size_t at = 0; at < length; at += chunk)
            device.feed(bytes + at, std::min(chunk, length - at));
        vint64 total = 0;
        while (protocol.packetsAvailable())
            total += protocol.read().size();
        if (total > vint64(length))
            std::abort();
    }

    {
        VZelDebugConnection connection;
        VZelDebugTranslationClient translation(&connection);
        VZelPreviewClient preview(&connection);
        VZelDebugClient plain(VString("A"), &connection);
        const VString path = socketPath();
        connection.startLocalServer(path);
        VLocalSocket peer;
        peer.connectToServer(path);
        if (!peer.waitForConnected(1000))
            return 0;
        for (int i = 0; i < 100 && !connection.isConnecting(); ++i)
            VCoreApplication::processEvents();
        VByteArray input(bytes, vsizetype(length));
        if (withHello)
            input.prepend(helloReply());
        for (vsizetype at = 0; at < input.size(); at += vsizetype(chunk)) {
            peer.write(input.mid(at, vsizetype(chunk)));
            peer.flush();
            VCoreApplication::processEvents();
        }
        for (int i = 0; i < 4; ++i)
            VCoreApplication::processEvents();
    }
    VCoreApplication::sendPostedEvents(nullptr, VEvent::DeferredDelete);
    return 0;
}
