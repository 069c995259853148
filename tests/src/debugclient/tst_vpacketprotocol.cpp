// VPacketProtocol over a scripted device (bytes fed in pieces, writes
// recorded) and VPacket's buffer handling.

#include "debugclient/vpacket.h"
#include "debugclient/vpacketprotocol.h"
#include "debugclient/vpacketprotocol_p.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

// Tests the framing of packets without a real transport: FeedDevice hands out the bytes a test
// feeds it and keeps what is written to it. A frame is a four-byte little-endian size, which
// counts itself, followed by the payload. On the way in, feed() makes the protocol drain the
// device at once, so signals and queued packets can be compared right after the call. On the way
// out, the tests emit bytesWritten() by hand and read the sizes still pending through this
// inspector, which reaches the protocol's private part. The last slot checks VPacket on its own.
struct VPacketProtocolInspector
{
    static VList<vint32> pending(const VPacketProtocol &p) { return p.d->pendingSizes(); }
    static bool attached(const VPacketProtocol &p) { return p.d->device; }
};

namespace {

// A sequential device the test feeds: feed() appends bytes and emits
// readyRead(); writes are kept in `written`.
class FeedDevice : public VIODevice
{
    V_OBJECT(FeedDevice, VIODevice)
public:
    // Unbuffered keeps the base class from reading ahead, so m_pos moves by just what the protocol
    // asked for.
    FeedDevice() { open(ReadWrite | Unbuffered); }
    bool isSequential() const override { return true; }
    vint64 bytesAvailable() const override
    {
        // Adds what the base class may hold to the bytes not yet read from m_in, as a sequential
        // device has to.
        return m_in.size() - m_pos + VIODevice::bytesAvailable();
    }
    void feed(const VByteArray &bytes)
    {
        // The bytes must be in place before the signal, because the receiver reads them during the
        // emission.
        m_in.append(bytes);
        readyRead();
    }
    bool waitForReadyRead(int) override
    {
        // Reports failure without waiting, as nothing can arrive in the meantime. The counter
        // shows whether the protocol asked the device at all.
        ++waits;
        return false;
    }
    VByteArray written;
    int waits = 0;

protected:
    vint64 readData(char *data, vint64 maxSize) override
    {
        // Gives 0, not an error, once everything fed has been read.
        const vint64 n = std::min<vint64>(maxSize, m_in.size() - m_pos);
        std::memcpy(data, m_in.constData() + m_pos, size_t(n));
        m_pos += vsizetype(n);
        return n;
    }
    vint64 writeData(const char *data, vint64 size) override
    {
        written.append(data, vsizetype(size));
        // Takes all bytes but does not emit bytesWritten(), which leaves the reports to
        // writeAccounting().
        return size;
    }

private:
    VByteArray m_in;
    vsizetype m_pos = 0;
    V_META_BEGIN
    V_CLASSINFO("role", "scripted device")
    V_META_END
};

VByteArray frameSize(vint32 size)
{
    // The unsigned form gives negative sizes a defined byte pattern: -1 becomes ff ff ff ff, and 6
    // becomes 06 00 00 00.
    const vuint32 u = vuint32(size);
    const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                           char((u >> 24) & 0xFF)};
    return VByteArray(bytes, 4);
}

VByteArray frame(const VByteArray &payload)
{
    // The size field counts its own four bytes, so the payload "ab" is announced as 6.
    return frameSize(vint32(payload.size() + 4)) + payload;
}

} // namespace

class tst_VPacketProtocol : public VObject
{
    V_OBJECT(tst_VPacketProtocol, VObject)

    // Bytes arriving in pieces: the packets completed after each piece.
    void receiving_data()
    {
        VTest::addColumn<VList<VByteArray>>("pieces");
        VTest::addColumn<VList<int>>("packetsAfterPiece");
        VTest::addColumn<VList<VByteArray>>("packets");
        VTest::newRow("size 4 is an empty packet")
            << VList<VByteArray>{frameSize(4)} << VList<int>{1} << VList<VByteArray>{VByteArray()};
        // One read with two frames must give two readyRead() signals, one for each packet, not one
        // for the read.
        VTest::newRow("two frames in one read") << VList<VByteArray>{frame("ab") + frame("cde")}
                                                << VList<int>{2} << VList<VByteArray>{"ab", "cde"};
        VTest::newRow("size split after 2 bytes")
            << VList<VByteArray>{frame("xyz").left(2), frame("xyz").mid(2)} << VList<int>{0, 1}
            << VList<VByteArray>{"xyz"};
        // The frame has 9 bytes. The pieces bring 5, 2 and 2 of them, so the packet is complete
        // with the last piece.
        VTest::newRow("payload in three pieces")
            << VList<VByteArray>{frame("hello").left(5), VByteArray("el"), VByteArray("lo")}
            << VList<int>{0, 0, 1} << VList<VByteArray>{"hello"};
        // The first piece holds the whole 5-byte frame of "a" and 5 of the 6 bytes of "bc". The
        // missing "c" completes the second packet.
        VTest::newRow("frame and a half")
            << VList<VByteArray>{frame("a") + frame("bc").left(5), frame("bc").mid(5)}
            << VList<int>{1, 2} << VList<VByteArray>{"a", "bc"};
    }
    void receiving()
    {
        VFETCH(VList<VByteArray>, pieces);
        VFETCH(VList<int>, packetsAfterPiece);
        VFETCH(VList<VByteArray>, packets);
        FeedDevice device;
        VPacketProtocol protocol(&device);
        VSignalSpy readyRead(&protocol, &VPacketProtocol::readyRead);
        for (vsizetype i = 0; i < pieces.size(); ++i) {
            device.feed(pieces.at(i));
            // Nothing is read until the loop is over, so the signals and the queued packets grow
            // together and both match the running total.
            VCOMPARE(readyRead.count(), packetsAfterPiece.at(i));
            VCOMPARE(protocol.packetsAvailable(), vint64(packetsAfterPiece.at(i)));
        }
        VList<VByteArray> got;
        // The loop goes by the count and not by what read() returns, since an empty packet looks
        // the same as an empty queue.
        while (protocol.packetsAvailable())
            got.append(protocol.read());
        VCOMPARE(got, packets);
        VCOMPARE(protocol.read(), VByteArray());
        VCOMPARE(protocol.packetsAvailable(), vint64(0));
    }

    void badSize_data()
    {
        VTest::addColumn<vint32>("size");
        // One below the smallest legal size, that of a frame without payload.
        VTest::newRow("3") << vint32(3);
        VTest::newRow("0") << vint32(0);
        VTest::newRow("-1") << vint32(-1);
        VTest::newRow("most negative") << vint32(INT32_MIN);
    }
    // A size below 4 detaches the protocol; earlier packets stay readable.
    void badSize()
    {
        VFETCH(vint32, size);
        FeedDevice device;
        VPacketProtocol protocol(&device);
        VSignalSpy errors(&protocol, &VPacketProtocol::error);
        VSignalSpy readyRead(&protocol, &VPacketProtocol::readyRead);
        // The three frames come in one read. "kept" is queued, the bad size raises the one error,
        // and "after" must not be parsed, as the place where it starts is no longer known.
        device.feed(frame("kept") + frameSize(size) + frame("after"));
        VCOMPARE(errors.count(), 1);
        VCOMPARE(readyRead.count(), 1);
        VVERIFY(!VPacketProtocolInspector::attached(protocol));
        device.feed(frame("more"));
        VCOMPARE(readyRead.count(), 1);
        VCOMPARE(protocol.read(), VByteArray("kept"));
        VCOMPARE(protocol.packetsAvailable(), vint64(0));
        // A detached protocol writes nothing and waits for nothing.
        protocol.send("x");
        // The send just above raised the second error, the first being that of the bad size.
        VCOMPARE(errors.count(), 2);
        VCOMPARE(device.written, VByteArray());
        VVERIFY(!protocol.waitForReadyRead(10));
    }

    // A 2 GiB size is legal; memory follows the bytes that came.
    void hugeSizeGrowsWithData()
    {
        FeedDevice device;
        VPacketProtocol protocol(&device);
        device.feed(frameSize(0x7FFFFFFF) + VByteArray("abc"));
        VCOMPARE(protocol.packetsAvailable(), vint64(0));
        // The protocol has taken all 7 bytes from the device and holds the incomplete packet
        // itself.
        VCOMPARE(device.bytesAvailable(), vint64(0));
    }

    void sending()
    {
        FeedDevice device;
        VPacketProtocol protocol(&device);
        VSignalSpy errors(&protocol, &VPacketProtocol::error);
        // An empty payload is not framed: no bytes, no error, nothing pending. Receiving an empty
        // packet, by contrast, is allowed.
        protocol.send(VByteArray());
        VCOMPARE(device.written, VByteArray());
        VCOMPARE(errors.count(), 0);
        VCOMPARE(VPacketProtocolInspector::pending(protocol), VList<vint32>());
        protocol.send("ab");
        VCOMPARE(device.written.toHex(), VByteArray("060000006162"));
        // The pending size is that of the whole frame, 4 bytes of size and 2 of payload.
        VCOMPARE(VPacketProtocolInspector::pending(protocol), VList<vint32>{6});
    }

    void writeAccounting_data()
    {
        VTest::addColumn<VList<vint32>>("payloadSizes");
        VTest::addColumn<VList<vint64>>("reports");
        VTest::addColumn<VList<vint32>>("pending");
        // Frames of 5 and 10; one byte leaves 4 and 10 pending, then 6.
        VTest::newRow("6 against 4 and 10")
            << VList<vint32>{1, 6} << VList<vint64>{1, 6} << VList<vint32>{8};
        // Frames of 5 and 6 bytes, each paid off by one report.
        VTest::newRow("exact frames")
            << VList<vint32>{1, 2} << VList<vint64>{5, 6} << VList<vint32>{};
        VTest::newRow("zero report") << VList<vint32>{3} << VList<vint64>{0} << VList<vint32>{7};
        // The report exceeds the one 5-byte frame. The surplus of 95 is dropped and leaves nothing
        // behind for later frames.
        VTest::newRow("beyond every frame")
            << VList<vint32>{1} << VList<vint64>{100} << VList<vint32>{};
    }
    void writeAccounting()
    {
        VFETCH(VList<vint32>, payloadSizes);
        VFETCH(VList<vint64>, reports);
        VFETCH(VList<vint32>, pending);
        FeedDevice device;
        VPacketProtocol protocol(&device);
        for (vint32 size : payloadSizes)
            protocol.send(VByteArray(size, 'x'));
        // Calling the signal plays the device reporting progress, in amounts that need not match
        // frame borders.
        for (vint64 n : reports)
            device.bytesWritten(n);
        VCOMPARE(VPacketProtocolInspector::pending(protocol), pending);
    }

    void waitWithQueuedPacket()
    {
        FeedDevice device;
        VPacketProtocol protocol(&device);
        device.feed(frame("q"));
        // A packet is already queued, so the answer is true without asking the device. Once it has
        // been read, the next wait reaches the device, whose refusal ends it.
        VVERIFY(protocol.waitForReadyRead(1000));
        VCOMPARE(device.waits, 0);
        protocol.read();
        VVERIFY(!protocol.waitForReadyRead(10));
        VCOMPARE(device.waits, 1);
    }

    void packetBuffer()
    {
        VPacket out(12);
        VCOMPARE(out.version(), 12);
        out << vint32(7) << VString("ab");
        // The stream is big-endian: the number 7, then the text's length of 4 in bytes, then two
        // UTF-16 units.
        VCOMPARE(out.data().toHex(), VByteArray("00000007000000040061"
                                                "0062"));
        VCOMPARE(out.squeezedData(), out.data());
        const VByteArray before = out.data();
        out.clear();
        VCOMPARE(out.data(), VByteArray());
        out << vint32(1);
        VCOMPARE(out.data().toHex(), VByteArray("00000001"));
        // The copy taken before clear() must not change when the packet is reused.
        VCOMPARE(before.toHex(), VByteArray("000000070000000400610062"));

        VPacket in(23, VByteArray::fromHex("0000000500000006"));
        VCOMPARE(in.version(), 23);
        vint32 a = 0, b = 0, c = -1;
        in >> a >> b >> c;
        VCOMPARE(a, 5);
        VCOMPARE(b, 6);
        // The data holds two numbers. The third read finds nothing and leaves its target at -1.
        VCOMPARE(c, -1);
        VVERIFY(in.atEnd());
    }

    V_META_BEGIN
    V_SLOT(receiving_data)
    V_SLOT(receiving)
    V_SLOT(badSize_data)
    V_SLOT(badSize)
    V_SLOT(hugeSizeGrowsWithData)
    V_SLOT(sending)
    V_SLOT(writeAccounting_data)
    V_SLOT(writeAccounting)
    V_SLOT(waitWithQueuedPacket)
    V_SLOT(packetBuffer)
    V_META_END
};

VTEST_MAIN(tst_VPacketProtocol)
