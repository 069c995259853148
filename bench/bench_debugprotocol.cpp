// The debug protocol's packet layer: framing and decoding service packets of
// 100 bytes in memory and over a loopback pair, and one 64 MiB payload over
// loopback.

#include "debugclient/vpacket.h"
#include "debugclient/vpacketprotocol.h"
#include "vyr/core/vbytearray.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vstring.h"
#include "vyr/network/vtcpserver.h"
#include "vyr/network/vtcpsocket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// An in-memory device: what is written to it is kept for takeWritten(),
// what is fed to it becomes readable with one readyRead().
class MemoryDevice : public VIODevice
{
    V_OBJECT(MemoryDevice, VIODevice)
public:
    MemoryDevice() { open(ReadWrite | Unbuffered); }
    bool isSequential() const override { return true; }
    vint64 bytesAvailable() const override { return m_in.size() - m_pos; }
    VByteArray takeWritten()
    {
        VByteArray bytes = m_out;
        m_out.resize(0);
        return bytes;
    }
    void feed(const VByteArray &bytes)
    {
        m_in.append(bytes);
        readyRead();
    }

protected:
    vint64 readData(char *data, vint64 maxSize) override
    {
        const vint64 n = std::min<vint64>(maxSize, m_in.size() - m_pos);
        std::memcpy(data, m_in.constData() + m_pos, size_t(n));
        m_pos += vsizetype(n);
        if (m_pos == m_in.size()) {
            m_in.resize(0);
            m_pos = 0;
        }
        return n;
    }
    vint64 writeData(const char *data, vint64 size) override
    {
        m_out.append(data, vsizetype(size));
        return size;
    }

private:
    VByteArray m_in;
    VByteArray m_out;
    vsizetype m_pos = 0;
    V_META_BEGIN
    V_CLASSINFO("role", "memory device")
    V_META_END
};

const VString serviceName("DebugTranslation");

VByteArray servicePacket(VPacket &packet, const VByteArray &message)
{
    packet.clear();
    packet << serviceName << message;
    return packet.data();
}

// Reads every queued packet as the connection does: name, then messages.
vint64 decodeAll(VPacketProtocol &protocol)
{
    vint64 bytes = 0;
    while (protocol.packetsAvailable()) {
        VPacket packet(12, protocol.read());
        VString name;
        packet >> name;
        while (!packet.atEnd()) {
            VByteArray message;
            packet >> message;
            bytes += message.size();
        }
    }
    return bytes;
}

constexpr int batch = 1000;

// The argument is the number of packets framed before they are delivered
// and decoded: one at a time, or a thousand at once (which also costs the
// allocator a heap that grows and shrinks by their size every round).
void BM_ServicePacketsInMemory(benchmark::State &state)
{
    const int batch = int(state.range(0));
    MemoryDevice out;
    MemoryDevice in;
    VPacketProtocol sender(&out);
    VPacketProtocol receiver(&in);
    VPacket packet(12);
    const VByteArray message(100, 'm');
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            sender.send(servicePacket(packet, message));
        in.feed(out.takeWritten());
        if (decodeAll(receiver) != vint64(batch) * message.size()) {
            state.SkipWithError("the packets were not decoded");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServicePacketsInMemory)->Arg(1)->Iterations(1000000);
BENCHMARK(BM_ServicePacketsInMemory)->Arg(1000)->Iterations(1000);

struct LoopbackPair
{
    VTcpServer server;
    VTcpSocket client;
    std::unique_ptr<VTcpSocket> peer;
    std::unique_ptr<VPacketProtocol> sender;
    std::unique_ptr<VPacketProtocol> receiver;

    // Connects the pair; a failure skips the benchmark.
    bool open(benchmark::State &state)
    {
        client.connectToHost(VString("127.0.0.1"), server.listen(VString("127.0.0.1"), 0)
                                                       ? server.serverPort()
                                                       : vuint16(0));
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000)) {
            state.SkipWithError("no loopback connection");
            return false;
        }
        peer.reset(server.nextPendingConnection());
        peer->setParent(nullptr);
        sender = std::make_unique<VPacketProtocol>(&client);
        receiver = std::make_unique<VPacketProtocol>(peer.get());
        return true;
    }
};

// Sends until `count` packets reached the receiver, alternating the
// sender's flush and the receiver's wait on one thread.
bool pump(VTcpSocket &from, VTcpSocket &to, VPacketProtocol &receiver, vint64 count)
{
    while (receiver.packetsAvailable() < count) {
        from.flush();
        if (!to.waitForReadyRead(5000) && from.bytesToWrite() == 0 &&
            receiver.packetsAvailable() < count)
            return false;
    }
    return true;
}

void BM_ServicePacketsOverLoopback(benchmark::State &state)
{
    LoopbackPair pair;
    if (!pair.open(state))
        return;
    VPacketProtocol &sender = *pair.sender;
    VPacketProtocol &receiver = *pair.receiver;
    VPacket packet(12);
    const VByteArray message(100, 'm');
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            sender.send(servicePacket(packet, message));
        if (!pump(pair.client, *pair.peer, receiver, batch)) {
            state.SkipWithError("the packets did not arrive");
            return;
        }
        if (decodeAll(receiver) != vint64(batch) * message.size()) {
            state.SkipWithError("the packets were not decoded");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServicePacketsOverLoopback)->Iterations(1000);

void BM_LargePayloadOverLoopback(benchmark::State &state)
{
    LoopbackPair pair;
    if (!pair.open(state))
        return;
    VPacketProtocol &sender = *pair.sender;
    VPacketProtocol &receiver = *pair.receiver;
    const VByteArray payload(64 * 1024 * 1024, 'p');
    for (auto _ : state) {
        sender.send(payload);
        if (!pump(pair.client, *pair.peer, receiver, 1)) {
            state.SkipWithError("the payload did not arrive");
            return;
        }
        benchmark::DoNotOptimize(receiver.read());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_LargePayloadOverLoopback)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
