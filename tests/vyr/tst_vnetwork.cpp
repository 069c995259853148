// The sockets and servers over the loopback address and a temporary socket
// path: delivery of pieces, waits that emit inside, write accounting, peer
// close, refused connections, pending connections, shared error and state
// numbers, and the local server's path rules.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/veventloop.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/network/vabstractsocket.h"
#include "vyr/network/vlocalserver.h"
#include "vyr/network/vlocalsocket.h"
#include "vyr/network/vtcpserver.h"
#include "vyr/network/vtcpsocket.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"

#include <memory>
#include <sys/stat.h>

namespace {

// A connected pair of TCP sockets over the loopback address.
struct TcpPair
{
    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to.
    VTcpServer server;
    std::unique_ptr<VTcpSocket> client = std::make_unique<VTcpSocket>();
    // A plain pointer that the pair never deletes. A taken socket stays tied to its server unless
    // it is detached, as pendingConnectionStays() does with setParent(nullptr).
    VTcpSocket *peer = nullptr;

    bool open()
    {
        // Port 0 asks the system for any free port, so parallel runs do not collide. The real
        // number is known only after listen().
        if (!server.listen(VString("127.0.0.1"), 0))
            return false;
        client->connectToHost(VString("127.0.0.1"), server.serverPort());
        // Both waits can run one after the other on one thread, because the kernel completes the
        // connection into the listen queue before the server accepts it.
        if (!client->waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
};

// A connected pair of local sockets on a temporary path.
struct LocalPair
{
    // Declared before the server so that it is destroyed after it: the socket file lies inside
    // this directory.
    VTemporaryDir dir;
    VLocalServer server;
    std::unique_ptr<VLocalSocket> client = std::make_unique<VLocalSocket>();
    VLocalSocket *peer = nullptr;

    bool open()
    {
        // A fresh directory gives a path that no other run uses. An invalid directory ends the
        // attempt before its path is used.
        if (!dir.isValid() || !server.listen(dir.path() + VString("/s")))
            return false;
        client->connectToServer(server.fullServerName());
        if (!client->waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
};

// The bytes repeat every 26 positions, so index 0 is 'a', index 25 is 'z' and index 26 is 'a'
// again. Lost or shifted data then shows up in a comparison, unless it moved by a multiple of 26.
VByteArray pattern(vsizetype size)
{
    // The array starts without defined content, so the loop has to write every position.
    VByteArray bytes(Vyr::Uninitialized, size);
    for (vsizetype i = 0; i < size; ++i)
        bytes.data()[i] = char('a' + i % 26);
    return bytes;
}

// Reads from `socket` until `size` bytes arrived or the wait fails.
VByteArray readExactly(VSocketDevice *socket, vsizetype size)
{
    VByteArray got;
    // readAll() takes whatever is there, so the result can be longer than `size` if the sender
    // wrote more, and shorter if a wait failed.
    while (got.size() < size) {
        // Bytes already buffered are read first. Waiting for new ones while the last piece is in
        // the buffer could run into the timeout.
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(5000))
            break;
        got.append(socket->readAll());
    }
    return got;
}

} // namespace

// The tests are private and written inline. They are reached through the meta block at the end of
// the class.
class tst_VNetwork : public VObject
{
    V_OBJECT(tst_VNetwork, VObject)

    void piecesArriveInOrder()
    {
        TcpPair pair;
        VVERIFY(pair.open());
        VSignalSpy readyRead(pair.client.get(), &VTcpSocket::readyRead);
        // Two pieces, sent apart; then two in one write.
        pair.peer->write(VByteArray("ab"));
        // No event loop runs here, so the queued bytes are pushed out by hand.
        pair.peer->flush();
        VVERIFY(pair.client->waitForReadyRead(5000));
        VCOMPARE(readyRead.count(), 1); // emitted inside the wait
        VCOMPARE(pair.client->readAll(), VByteArray("ab"));
        pair.peer->write(VByteArray("cd"));
        pair.peer->write(VByteArray("ef"));
        pair.peer->flush();
        // TCP keeps no borders between writes, so "cd" and "ef" may arrive together or apart. The
        // check is on the joined bytes and not on the number of signals.
        VCOMPARE(readExactly(pair.client.get(), 4), VByteArray("cdef"));
    }

    void readyReadFromEventLoop()
    {
        LocalPair pair;
        VVERIFY(pair.open());
        VSignalSpy readyRead(pair.client.get(), &VLocalSocket::readyRead);
        pair.peer->write(VByteArray("hello"));
        VVERIFY(pair.peer->flush());
        // Nothing waits on the client itself; the condition is polled while events are processed.
        // The number of signals is not fixed, hence at least one.
        VTRY_VERIFY(readyRead.count() >= 1);
        VCOMPARE(pair.client->readAll(), VByteArray("hello"));
    }

    // Every byte written is reported once through bytesWritten.
    void bytesWrittenSums()
    {
        TcpPair pair;
        VVERIFY(pair.open());
        vint64 reported = 0;
        VObject::connect(pair.client.get(), &VTcpSocket::bytesWritten,
                         [&reported](vint64 n) { reported += n; });
        // That is 3,145,728 bytes, a size chosen so that the transfer needs the loop below and
        // cannot count on one flush.
        const VByteArray data = pattern(3 * 1024 * 1024);
        VCOMPARE(pair.client->write(data), vint64(data.size()));
        VCOMPARE(reported, vint64(0)); // write() only queues
        VByteArray got;
        // One thread plays both ends, so sending and receiving must alternate. If the peer were
        // not drained, the kernel buffers would fill and flush() could make no progress.
        while (got.size() < data.size()) {
            pair.client->flush();
            // A failed wait ends the loop only when the sender has nothing queued. With bytes
            // still queued, another flush is tried.
            if (pair.peer->waitForReadyRead(5000))
                got.append(pair.peer->readAll());
            else if (pair.client->bytesToWrite() == 0)
                break;
        }
        VCOMPARE(got.size(), data.size());
        VVERIFY(got == data);
        // Partial writes are reported piece by piece; their sum has to be exactly the size of the
        // data, with nothing counted twice.
        VCOMPARE(reported, vint64(data.size()));
        VCOMPARE(pair.client->bytesToWrite(), vint64(0));
    }

    void peerClose_data()
    {
        VTest::addColumn<bool>("local");
        VTest::newRow("tcp") << false;
        VTest::newRow("local") << true;
    }
    // The bytes sent before the close stay readable; then the peer-closed
    // error, the unconnected state and disconnected().
    void peerClose()
    {
        VFETCH(bool, local);
        // Both pairs are built, but only the chosen one is opened. The base class pointers below
        // let the rest of the test serve both kinds.
        TcpPair tcp;
        LocalPair loc;
        VSocketDevice *client;
        VSocketDevice *peer;
        if (local) {
            VVERIFY(loc.open());
            client = loc.client.get();
            peer = loc.peer;
        } else {
            VVERIFY(tcp.open());
            client = tcp.client.get();
            peer = tcp.peer;
        }
        VSignalSpy disconnected(client, &VSocketDevice::disconnected);
        std::vector<int> errors;
        std::vector<int> states;
        // The error and state signals carry a different enumeration for each socket kind, so they
        // are connected on the concrete type. Storing int lets both use the same expectations.
        if (local) {
            VObject::connect(loc.client.get(), &VLocalSocket::errorOccurred,
                             [&](VLocalSocket::LocalSocketError e) { errors.push_back(int(e)); });
            VObject::connect(loc.client.get(), &VLocalSocket::stateChanged,
                             [&](VLocalSocket::LocalSocketState s) { states.push_back(int(s)); });
        } else {
            VObject::connect(tcp.client.get(), &VTcpSocket::errorOccurred,
                             [&](VAbstractSocket::SocketError e) { errors.push_back(int(e)); });
            VObject::connect(tcp.client.get(), &VTcpSocket::stateChanged,
                             [&](VAbstractSocket::SocketState s) { states.push_back(int(s)); });
        }
        peer->write(VByteArray("last words"));
        // Nothing flushes between the write and the close, so close() itself must still deliver
        // the queued bytes.
        peer->close();
        VTRY_COMPARE(disconnected.count(), 1);
        VCOMPARE(client->readAll(), VByteArray("last words"));
        // Compares the whole list, so a second error would fail too. The local row relies on the
        // equal numbers that sharedNumbers() checks.
        VCOMPARE(errors, std::vector<int>{int(VAbstractSocket::RemoteHostClosedError)});
        // One single state change is expected: the client goes straight to unconnected, without a
        // closing state in between.
        VCOMPARE(states, std::vector<int>{int(VAbstractSocket::UnconnectedState)});
        // With the connection gone and the buffer read, a wait has to fail.
        VVERIFY(!client->waitForReadyRead(100));
    }

    // A write towards a vanished peer reports an error instead of raising
    // SIGPIPE (which would end this program).
    void noSigpipe()
    {
        TcpPair pair;
        VVERIFY(pair.open());
        VSignalSpy errors(pair.client.get(), &VTcpSocket::errorOccurred);
        // Deleting the socket closes its end. The pointer is cleared afterwards so that nothing
        // can reach the deleted object through the pair.
        delete pair.peer;
        pair.peer = nullptr;
        const VByteArray chunk = pattern(64 * 1024);
        // The first writes after the close may still succeed, because the kernel accepts bytes
        // before it learns that the peer is gone. The loop sends at most 64 times 64 KiB, which is
        // 4 MiB, and stops at the first error.
        for (int i = 0; i < 64 && errors.isEmpty(); ++i) {
            pair.client->write(chunk);
            pair.client->flush();
            // Lets events run between the writes, so the loss may also be noticed from the event
            // loop.
            VTest::vWait(5);
        }
        VVERIFY(!errors.isEmpty());
        // Whether a write or a read notices the loss, the reported error has to be the same.
        VCOMPARE(int(pair.client->error()), int(VAbstractSocket::RemoteHostClosedError));
        VCOMPARE(int(pair.client->state()), int(VAbstractSocket::UnconnectedState));
    }

    void refused_data()
    {
        VTest::addColumn<bool>("local");
        VTest::addColumn<int>("error");
        VTest::newRow("tcp port without listener")
            << false << int(VAbstractSocket::ConnectionRefusedError);
        // A path that does not exist counts as a missing server, whereas a closed TCP port counts
        // as refused.
        VTest::newRow("local path without server")
            << true << int(VLocalSocket::ServerNotFoundError);
    }
    // A failed connect reports its error and the unconnected state, never
    // disconnected().
    void refused()
    {
        VFETCH(bool, local);
        VFETCH(int, error);
        VTemporaryDir dir;
        std::unique_ptr<VSocketDevice> socket;
        std::vector<int> errors;
        if (local) {
            auto *s = new VLocalSocket;
            // The unique_ptr owns the socket from here on; `s` stays in use for the calls that
            // need the concrete type.
            socket.reset(s);
            // Connected before the attempt starts, so an error reported inside connectToServer()
            // is recorded as well.
            VObject::connect(s, &VLocalSocket::errorOccurred,
                             [&](VLocalSocket::LocalSocketError e) { errors.push_back(int(e)); });
            s->connectToServer(dir.path() + VString("/none"));
        } else {
            // A port that was just free.
            vuint16 port;
            {
                // The inner block ends the probe, which frees the port again. The number stays
                // usable because it is copied out first.
                VTcpServer probe;
                VVERIFY(probe.listen(VString("127.0.0.1"), 0));
                port = probe.serverPort();
            }
            auto *s = new VTcpSocket;
            socket.reset(s);
            VObject::connect(s, &VTcpSocket::errorOccurred,
                             [&](VAbstractSocket::SocketError e) { errors.push_back(int(e)); });
            s->connectToHost(VString("127.0.0.1"), port);
        }
        VSignalSpy connected(socket.get(), &VSocketDevice::connected);
        VSignalSpy disconnected(socket.get(), &VSocketDevice::disconnected);
        // Works whether the failure came inside the call or comes later from the event loop.
        VTRY_COMPARE(errors.size(), size_t(1));
        VCOMPARE(errors.front(), error);
        VCOMPARE(connected.count(), 0);
        VCOMPARE(disconnected.count(), 0);
        VVERIFY(!socket->isOpen());
    }

    void tcpHostsWithoutLookup_data()
    {
        VTest::addColumn<VString>("host");
        VTest::addColumn<VString>("listenOn");
        VTest::newRow("ipv4") << VString("127.0.0.1") << VString("127.0.0.1");
        VTest::newRow("localhost") << VString("localhost") << VString("127.0.0.1");
        VTest::newRow("ipv6") << VString("::1") << VString("::1");
    }
    void tcpHostsWithoutLookup()
    {
        VFETCH(VString, host);
        VFETCH(VString, listenOn);
        VTcpServer server;
        // A machine without IPv6 loopback cannot listen on ::1; the row is then skipped and does
        // not fail.
        if (!server.listen(listenOn, 0))
            VSKIP("this machine has no such loopback address");
        VTcpSocket socket;
        VSignalSpy connected(&socket, &VTcpSocket::connected);
        socket.connectToHost(host, server.serverPort());
        // Even over loopback the call returns before the connection is reported. The socket is
        // already connecting and not looking up a name, also for "localhost".
        VCOMPARE(int(socket.state()), int(VAbstractSocket::ConnectingState));
        VTRY_COMPARE(connected.count(), 1);
        VCOMPARE(int(socket.state()), int(VAbstractSocket::ConnectedState));
        VCOMPARE(socket.peerPort(), server.serverPort());
    }

    void unknownHostFails()
    {
        VTcpSocket socket;
        VSignalSpy errors(&socket, &VTcpSocket::errorOccurred);
        // The top-level name "invalid" is reserved and never resolves, so the lookup must fail on
        // any correctly set up network.
        socket.connectToHost(VString("no.such.host.invalid"), 1);
        // The spy is in place before the call, and the failure is awaited through the event loop.
        VTRY_COMPARE(errors.count(), 1);
        VCOMPARE(int(socket.error()), int(VAbstractSocket::HostNotFoundError));
        VCOMPARE(int(socket.state()), int(VAbstractSocket::UnconnectedState));
    }

    // An accepted connection stays pending until it is taken, also after
    // newConnection() was emitted and events were processed.
    void pendingConnectionStays()
    {
        VTemporaryDir dir;
        VLocalServer server;
        VVERIFY(server.listen(dir.path() + VString("/pending")));
        int queuedCalls = 0;
        bool pendingInQueuedCall = false;
        // The queued connection delays the handler until events are processed, after the emission
        // has returned. It then records whether the connection is still there to be taken.
        VObject::connect(
            &server, &VLocalServer::newConnection, &server,
            [&] {
                ++queuedCalls;
                pendingInQueuedCall = server.hasPendingConnections();
            },
            Vyr::QueuedConnection);
        VSignalSpy newConnection(&server, &VLocalServer::newConnection);
        VLocalSocket client;
        client.connectToServer(server.fullServerName());
        VVERIFY(client.waitForConnected(5000));
        VVERIFY(server.waitForNewConnection(5000));
        // The spy is connected directly, so it has already counted the emission made inside the
        // wait.
        VCOMPARE(newConnection.count(), 1);
        VVERIFY(server.hasPendingConnections());
        VTRY_COMPARE(queuedCalls, 1);
        VVERIFY(pendingInQueuedCall);
        VVERIFY(server.hasPendingConnections());
        // Taking the socket hands it to the unique_ptr, and the server no longer lists it as
        // pending.
        std::unique_ptr<VLocalSocket> taken(server.nextPendingConnection());
        VVERIFY(taken);
        VCOMPARE(int(taken->state()), int(VLocalSocket::ConnectedState));
        VVERIFY(!server.hasPendingConnections());
        // With nothing pending the result is null, so callers can loop until they get it.
        VVERIFY(!server.nextPendingConnection());
        // A taken socket outlives the server's close.
        taken->setParent(nullptr);
        // The socket was detached from the server just before, which leaves the unique_ptr as its
        // sole owner. The bytes sent below prove that the connection itself survives.
        server.close();
        VVERIFY(taken->isOpen());
        taken->write(VByteArray("x"));
        taken->flush();
        VVERIFY(client.waitForReadyRead(5000));
        VCOMPARE(client.readAll(), VByteArray("x"));
    }

    void localServerPaths()
    {
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        // Owner only.
        VLocalServer server;
        const VString path = dir.path() + VString("/owner");
        VVERIFY(server.listen(path));
        VCOMPARE(server.fullServerName(), path);
        struct stat st
        {};
        // A return of 0 means that the file exists and `st` has been filled in.
        VCOMPARE(::stat(path.toUtf8().constData(), &st), 0);
        VVERIFY(S_ISSOCK(st.st_mode));
        // The mask drops the file type bits and keeps the permissions. Owner read and write is
        // 0600; a group or other bit would fail.
        VCOMPARE(int(st.st_mode & 0777), 0600);
        // A path in use fails.
        VLocalServer second;
        // The first server is still listening on the path, so the second must neither replace its
        // file nor share it.
        VVERIFY(!second.listen(path));
        VVERIFY(!second.errorString().isEmpty());
        // An over-long path is refused, not shortened.
        const VString longPath = dir.path() + u'/' + VString(200, u'x');
        VLocalServer tooLong;
        // The 200 added characters exceed the room in a Unix socket address, which on Linux is 108
        // bytes with the terminator.
        VVERIFY(!tooLong.listen(longPath));
        VVERIFY(!tooLong.isListening());
        VVERIFY(!tooLong.errorString().isEmpty());
        // The first 107 characters are the longest path that would fit. No file may exist there,
        // which shows that the name was not cut and then bound.
        VCOMPARE(::stat(longPath.left(107).toUtf8().constData(), &st), -1);
        // Closing removes the file.
        server.close();
        // The same check succeeded while the server was listening, so -1 now means that close()
        // removed the file.
        VCOMPARE(::stat(path.toUtf8().constData(), &st), -1);
    }

    void tcpPortInUse()
    {
        VTcpServer first;
        VVERIFY(first.listen(VString("127.0.0.1"), 0));
        VTcpServer second;
        // Asks for the exact port that the first server was given, while that server is still
        // alive.
        VVERIFY(!second.listen(VString("127.0.0.1"), first.serverPort()));
        // The text itself is part of the expectation, so rewording the message breaks this check.
        VCOMPARE(second.errorString(), VString("The address is in use"));
    }

    // The same condition has the same number for both socket kinds.
    void sharedNumbers_data()
    {
        // Values of two unrelated enumerations are compared as int, because code that handles both
        // socket kinds relies on the numbers, as peerClose() does.
        VTest::addColumn<int>("local");
        VTest::addColumn<int>("network");
        VTest::newRow("refused") << int(VLocalSocket::ConnectionRefusedError)
                                 << int(VAbstractSocket::ConnectionRefusedError);
        VTest::newRow("peer closed")
            << int(VLocalSocket::PeerClosedError) << int(VAbstractSocket::RemoteHostClosedError);
        // The names differ here: a missing local server shares its number with an unknown host.
        VTest::newRow("not found")
            << int(VLocalSocket::ServerNotFoundError) << int(VAbstractSocket::HostNotFoundError);
        VTest::newRow("access") << int(VLocalSocket::SocketAccessError)
                                << int(VAbstractSocket::SocketAccessError);
        VTest::newRow("resources")
            << int(VLocalSocket::SocketResourceError) << int(VAbstractSocket::SocketResourceError);
        VTest::newRow("timeout") << int(VLocalSocket::SocketTimeoutError)
                                 << int(VAbstractSocket::SocketTimeoutError);
        VTest::newRow("unsupported") << int(VLocalSocket::UnsupportedSocketOperationError)
                                     << int(VAbstractSocket::UnsupportedSocketOperationError);
        VTest::newRow("address in use")
            << int(VLocalSocket::AddressInUseError) << int(VAbstractSocket::AddressInUseError);
        VTest::newRow("unknown") << int(VLocalSocket::UnknownSocketError)
                                 << int(VAbstractSocket::UnknownSocketError);
        VTest::newRow("unconnected")
            << int(VLocalSocket::UnconnectedState) << int(VAbstractSocket::UnconnectedState);
        VTest::newRow("connecting")
            << int(VLocalSocket::ConnectingState) << int(VAbstractSocket::ConnectingState);
        VTest::newRow("connected")
            << int(VLocalSocket::ConnectedState) << int(VAbstractSocket::ConnectedState);
        VTest::newRow("closing") << int(VLocalSocket::ClosingState)
                                 << int(VAbstractSocket::ClosingState);
    }
    void sharedNumbers()
    {
        VFETCH(int, local);
        VFETCH(int, network);
        VCOMPARE(local, network);
    }

    V_META_BEGIN
    V_SLOT(piecesArriveInOrder)
    V_SLOT(readyReadFromEventLoop)
    V_SLOT(bytesWrittenSums)
    V_SLOT(peerClose_data)
    V_SLOT(peerClose)
    V_SLOT(noSigpipe)
    V_SLOT(refused_data)
    V_SLOT(refused)
    V_SLOT(tcpHostsWithoutLookup_data)
    V_SLOT(tcpHostsWithoutLookup)
    V_SLOT(unknownHostFails)
    V_SLOT(pendingConnectionStays)
    V_SLOT(localServerPaths)
    V_SLOT(tcpPortInUse)
    V_SLOT(sharedNumbers_data)
    V_SLOT(sharedNumbers)
    V_META_END
};

// Supplies the main() of this program, which is why none is written out here.
VTEST_MAIN(tst_VNetwork)
