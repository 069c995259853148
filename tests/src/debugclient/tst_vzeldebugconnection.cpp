// The connection and the service clients against an in-process fake debug
// server, over TCP and over a local socket. Every scenario runs on both
// transports; every warning must be announced.

#include "debugclient/vpacket.h"
#include "debugclient/vpacketprotocol.h"
#include "debugclient/vzeldebugclient.h"
#include "debugclient/vzeldebugconnection.h"
#include "debugclient/vzeldebugtranslationclient.h"
#include "debugclient/vzelpreviewclient.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vtimer.h"
#include "vyr/network/vlocalsocket.h"
#include "vyr/network/vtcpserver.h"
#include "vyr/network/vtcpsocket.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"
#include "vyr/zel/vzeldebugconnector.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// Plays the debug server inside the test process and checks what the connection and its clients
// make of the packets it sends. cases_data() stores each scenario as a function in two rows, and
// cases() runs it. A typical scenario creates the connection and its clients, lets FakeServer
// accept, reads the hello, sends a reply and compares states, versions and messages. Both ends
// live in one thread, so a wait has to keep the event loop running or neither gets its turn.
// Expected warnings must be announced before the packet that causes them is sent.
const VString serverName("VDeclarativeDebugServer");
// Heads the control packets sent to the connection, as the name above heads those it sends. With
// another name in that place, the packet carries messages for the client of that name.
const VString clientName("VDeclarativeDebugClient");

// A client that records what reaches it and the states it hears.
class RecordingClient : public VZelDebugClient
{
    V_OBJECT(RecordingClient, VZelDebugClient)
public:
    RecordingClient(const VString &name, VZelDebugConnection *connection)
        : VZelDebugClient(name, connection)
    {
        VObject::connect(this, &VZelDebugClient::stateChanged, this,
                         [this](VZelDebugClient::State s) {
                             heard.append(int(s));
                             // Stores what state() says during the signal beside the signal's own
                             // argument. The two lists run in step, so a signal sent before the
                             // state has changed shows as a difference at the same index.
                             stateWhenHeard.append(int(state()));
                         });
    }
    VList<VByteArray> messages;
    VList<int> heard;
    VList<int> stateWhenHeard;

protected:
    void messageReceived(const VByteArray &message) override { messages.append(message); }

private:
    V_META_BEGIN
    V_CLASSINFO("role", "recording client")
    V_META_END
};

// The server end: a socket and a packet protocol of its own.
struct FakeServer
{
    VTemporaryDir dir;
    VTcpServer tcp;
    std::unique_ptr<VSocketDevice> socket;
    // Declared after the socket, so it is destroyed first and does not outlast the device it works
    // on.
    std::unique_ptr<VPacketProtocol> protocol;

    // Makes the connection reach this server over the chosen transport.
    bool accept(VZelDebugConnection &connection, bool local)
    {
        if (local) {
            const VString path = dir.path() + VString("/debug");
            // Over a local socket the roles are turned round: the connection listens and the fake
            // server connects to it. Listening must therefore start before connectToServer().
            connection.startLocalServer(path);
            auto *s = new VLocalSocket;
            socket.reset(s);
            s->connectToServer(path);
            if (!s->waitForConnected(5000))
                return false;
        } else {
            // Port 0 lets the system choose a free port, which serverPort() then tells the
            // connection.
            if (!tcp.listen(VString("127.0.0.1"), 0))
                return false;
            connection.connectToHost(VString("127.0.0.1"), tcp.serverPort());
            if (!tcp.waitForNewConnection(5000))
                return false;
            VTcpSocket *s = tcp.nextPendingConnection();
            // The pending socket is a child of the VTcpServer. Without a parent it belongs to the
            // unique_ptr alone, and a test can end it early by a reset.
            s->setParent(nullptr);
            socket.reset(s);
        }
        protocol = std::make_unique<VPacketProtocol>(socket.get());
        return true;
    }

    // Accepts the connection, answers its hello offering the services (with
    // an empty version list) and waits until the connection has the reply.
    bool connectOffering(VZelDebugConnection &connection, bool local, const VStringList &services,
                         vint32 dataStreamVersion = 12)
    {
        // Takes the hello off the queue too, so a later next() returns what the client sent after
        // it.
        if (!accept(connection, local) || next().isNull())
            return false;
        // An empty list is not the same as a null pointer: reply() writes the data-stream version
        // only when it is given a list.
        const VList<float> none;
        send(reply(services, &none, dataStreamVersion));
        // Up to 500 turns of 10 ms, 5 s in all. The connection reads the reply during these turns,
        // as it shares this thread.
        for (int i = 0; i < 500 && !connection.isConnected(); ++i)
            VTest::vWait(10);
        return connection.isConnected();
    }

    // The next packet from the client, or a null array after 5 s.
    VByteArray next()
    {
        // Turns the event loop instead of blocking on the socket, because the client end needs the
        // same loop to write its packet.
        for (int i = 0; i < 500 && !protocol->packetsAvailable(); ++i)
            VTest::vWait(10);
        return protocol->read();
    }

    void send(const VByteArray &payload)
    {
        protocol->send(payload);
        // Hands the bytes to the system now rather than at a later turn of the event loop.
        socket->flush();
    }

    // With a null versions pointer the packet ends after the names, and dataStreamVersion is
    // ignored. The last two arguments let a test send a header that the connection must refuse.
    static VByteArray reply(const VStringList &names, const VList<float> *versions,
                            vint32 dataStreamVersion, vint32 op = 0, vint32 protocolVersion = 1)
    {
        VPacket p(12);
        p << clientName << op << protocolVersion << names;
        if (versions)
            p << *versions << dataStreamVersion;
        return p.data();
    }

    // Operation 1 replaces the whole list of offered services, so a name left out counts as
    // withdrawn.
    static VByteArray update(const VStringList &names)
    {
        VPacket p(12);
        p << clientName << vint32(1) << names;
        return p.data();
    }

    // The messages follow the name one after another without a count. Each carries its own length,
    // and the end of the packet ends the list.
    static VByteArray service(const VString &name, const VList<VByteArray> &messages)
    {
        VPacket p(12);
        p << name;
        for (const VByteArray &m : messages)
            p << m;
        return p.data();
    }
};

// A field that the packet is too short for keeps its default, which no scenario expects, and so
// shows up in the comparison.
struct Hello
{
    VString name;
    vint32 op = -1;
    vint32 protocolVersion = -1;
    VStringList clients;
    vint32 maximumVersion = -1;
    bool several = false;
};

Hello readHello(const VByteArray &bytes)
{
    Hello h;
    VPacket p(12, bytes);
    // The order of these reads is the order of the fields in the packet.
    p >> h.name >> h.op >> h.protocolVersion >> h.clients >> h.maximumVersion >> h.several;
    return h;
}

VStringList names(std::initializer_list<const char *> list)
{
    VStringList result;
    for (const char *n : list)
        result.append(VString(n));
    return result;
}

// A hello reply the connection must refuse: it warns, closes, tells its
// clients nothing and keeps no service and its data-stream version.
void helloRefused(bool local, const VByteArray &reply)
{
    VZelDebugConnection c;
    RecordingClient a(VString("A"), &c);
    FakeServer server;
    VVERIFY(server.accept(c, local));
    // The hello must have been sent before a reply to it makes sense. Its content is of no
    // interest here.
    server.next();
    VTest::ignoreMessage(VtWarningMsg, "VZelDebugConnection: Invalid hello message");
    server.send(reply);
    // accept() leaves the connection connecting, so the end of that state is the sign that it
    // closed itself. A mere loss of the other side would leave isConnecting() true.
    VTRY_VERIFY(!c.isConnecting());
    VVERIFY(!c.isConnected());
    VCOMPARE(c.serviceVersion(VString("A")), -1.0f);
    VCOMPARE(c.currentDataStreamVersion(), 12);
    // The client was not connected before and is not afterwards, so closing gives it no change to
    // hear about.
    VCOMPARE(a.heard, VList<int>());
}

using Scenario = std::function<void(bool local)>;

} // namespace

class tst_VZelDebugConnection : public VObject
{
    V_OBJECT(tst_VZelDebugConnection, VObject)

    void init() { VTest::failOnWarning(); }

    void cases_data()
    {
        VTest::addColumn<Scenario>("scenario");
        VTest::addColumn<bool>("local");
        // Adds two rows that differ in the transport flag and in the end of their name, such as
        // "close tells clients over tcp", so that either can be run alone.
        const auto add = [](const char *name, Scenario s) {
            VTest::newRow((std::string(name) + " over tcp").c_str()) << s << false;
            VTest::newRow((std::string(name) + " over local socket").c_str()) << s << true;
        };

        add("hello and reply", [](bool local) {
            VZelDebugConnection c;
            // Has to be set before the connection is made, because the hello carries it.
            c.setMaximumDataStreamVersion(20);
            RecordingClient a(VString("A"), &c);
            FakeServer server;
            VVERIFY(server.accept(c, local));
            const Hello h = readHello(server.next());
            VVERIFY(c.isConnecting());
            VCOMPARE(h.name, serverName);
            VCOMPARE(h.op, 0);
            VCOMPARE(h.protocolVersion, 1);
            VCOMPARE(h.clients, names({"A"}));
            VCOMPARE(h.maximumVersion, 20);
            VVERIFY(h.several);
            // The hello alone changes nothing: version 12 stays in force until the reply names 17,
            // which lies within the maximum of 20.
            VCOMPARE(c.currentDataStreamVersion(), 12);
            const VList<float> versions{2.5f};
            server.send(FakeServer::reply(names({"A"}), &versions, 17));
            VTRY_VERIFY(c.isConnected());
            VCOMPARE(c.currentDataStreamVersion(), 17);
            VCOMPARE(c.serviceVersion(VString("A")), 2.5f);
        });

        add("reply without versions gives 1.0", [](bool local) {
            VZelDebugConnection c;
            FakeServer server;
            VVERIFY(server.accept(c, local));
            server.next();
            // Without versions, each offered service counts as 1.0, while "C", which was not
            // offered, gives -1. The 0 passed here is not written, so the data-stream version
            // stays 12.
            server.send(FakeServer::reply(names({"A", "B"}), nullptr, 0));
            VTRY_VERIFY(c.isConnected());
            VCOMPARE(c.serviceVersion(VString("A")), 1.0f);
            VCOMPARE(c.serviceVersion(VString("B")), 1.0f);
            VCOMPARE(c.serviceVersion(VString("C")), -1.0f);
            VCOMPARE(c.currentDataStreamVersion(), 12);
        });

        add("three names one version", [](bool local) {
            VZelDebugConnection c;
            FakeServer server;
            VVERIFY(server.accept(c, local));
            server.next();
            const VList<float> versions{3.0f};
            // Versions go with names by position: "A" takes the 3.0, and "B" and "C", for which
            // the list is too short, fall back to 1.0.
            server.send(FakeServer::reply(names({"A", "B", "C"}), &versions, 12));
            VTRY_VERIFY(c.isConnected());
            VCOMPARE(c.serviceVersion(VString("A")), 3.0f);
            VCOMPARE(c.serviceVersion(VString("B")), 1.0f);
            VCOMPARE(c.serviceVersion(VString("C")), 1.0f);
        });

        add("clients told once after connected", [](bool local) {
            VZelDebugConnection c;
            RecordingClient on(VString("On"), &c);
            RecordingClient off(VString("Off"), &c);
            VList<int> order;
            // The -1 stands for connected() among the states, so one list shows which of the two
            // signals came first.
            VObject::connect(&c, &VZelDebugConnection::connected, [&] { order.append(-1); });
            VObject::connect(&on, &VZelDebugClient::stateChanged,
                             [&](VZelDebugClient::State s) { order.append(int(s)); });
            FakeServer server;
            VVERIFY(server.accept(c, local));
            server.next();
            VCOMPARE(int(on.state()), int(VZelDebugClient::NotConnected));
            const VList<float> none;
            server.send(FakeServer::reply(names({"On"}), &none, 12));
            VTRY_VERIFY(c.isConnected());
            // There is no further wait after isConnected() turned true: the clients must have been
            // told in the same turn of the event loop, and once each. A client whose service is
            // not offered hears Unavailable, not silence.
            VCOMPARE(on.heard, VList<int>{int(VZelDebugClient::Enabled)});
            VCOMPARE(off.heard, VList<int>{int(VZelDebugClient::Unavailable)});
            VCOMPARE(order, (VList<int>{-1, int(VZelDebugClient::Enabled)}));
        });

        add("service list update tells the two affected", [](bool local) {
            VZelDebugConnection c;
            RecordingClient stays(VString("Stays"), &c);
            RecordingClient goes(VString("Goes"), &c);
            RecordingClient comes(VString("Comes"), &c);
            RecordingClient never(VString("Never"), &c);
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"Stays", "Goes"})));
            server.send(FakeServer::update(names({"Stays", "Comes"})));
            // After the hello each client has heard one state. The update turns "Comes" from
            // Unavailable to Enabled and "Goes" the other way, so these two hear a second one.
            // "Stays" and "Never" keep their state and must stay at one.
            VTRY_COMPARE(comes.heard.size(), vsizetype(2));
            VCOMPARE(stays.heard.size(), vsizetype(1));
            VCOMPARE(never.heard.size(), vsizetype(1));
            VCOMPARE(goes.heard.last(), int(VZelDebugClient::Unavailable));
            VCOMPARE(comes.heard.last(), int(VZelDebugClient::Enabled));
            VCOMPARE(c.serviceVersion(VString("Goes")), -1.0f);
        });

        add("three messages in one packet", [](bool local) {
            VZelDebugConnection c;
            RecordingClient a(VString("A"), &c);
            FakeServer server;
            VVERIFY(server.accept(c, local));
            server.next();
            const VList<float> none;
            server.send(FakeServer::reply(names({"A"}), &none, 12));
            // The empty message in the middle must arrive as a message of its own. This packet
            // follows the reply without a pause, so both may reach the connection in one read, and
            // the messages must not get lost behind the hello.
            const VList<VByteArray> sent{"one", VByteArray(""), "three"};
            server.send(FakeServer::service(VString("A"), sent));
            VTRY_COMPARE(a.messages.size(), vsizetype(3));
            VCOMPARE(a.messages, sent);
            // A message cut short is not delivered in part.
            VByteArray cut = FakeServer::service(VString("A"), {"four", "five-five"});
            // "five-five" announces 9 bytes and has 6 left. "four", which stands complete before
            // it, is still delivered.
            cut.chop(3);
            server.send(cut);
            server.send(FakeServer::service(VString("A"), {"six"}));
            // Three messages from before, then "four" and "six". That "six" arrives shows that the
            // cut packet did not disturb the one after it.
            VTRY_COMPARE(a.messages.size(), vsizetype(5));
            VCOMPARE(a.messages.at(3), VByteArray("four"));
            VCOMPARE(a.messages.at(4), VByteArray("six"));
        });

        add("removed name dropped silently until added again", [](bool local) {
            VZelDebugConnection c;
            // On the heap so that it can be deleted in the middle of the scenario.
            auto *a = new RecordingClient(VString("A"), &c);
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"A"})));
            delete a; // unregisters: the server hears the new list
            VPacket advert(12, server.next());
            VString name;
            vint32 op = -1;
            // Starts with an entry so that the comparison below proves an empty list was really
            // read, not that the variable was left alone.
            VStringList list{VString("x")};
            advert >> name >> op >> list;
            VCOMPARE(name, serverName);
            VCOMPARE(op, 1);
            VCOMPARE(list, VStringList());
            server.send(FakeServer::service(VString("A"), {"late"}));
            // Without this wait the new client could be registered in time to receive "late". No
            // warning is announced here, so a name that once had a client must be dropped in
            // silence, unlike the unknown name in the next scenario.
            VTest::vWait(100); // the late message arrives while nobody has the name
            RecordingClient again(VString("A"), &c);
            // Registering a client on a live connection sends the new list to the server, just as
            // removing one did.
            server.next(); // the advertisement of the new client
            server.send(FakeServer::service(VString("A"), {"fresh"}));
            VTRY_COMPARE(again.messages.size(), vsizetype(1));
            VCOMPARE(again.messages.first(), VByteArray("fresh"));
        });

        add("missing plugin warns", [](bool local) {
            VZelDebugConnection c;
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"A"})));
            VTest::ignoreMessage(
                VtWarningMsg,
                "VZelDebugConnection: Message received for missing plugin \"Nobody\"");
            // 7 stands for an operation the connection does not know; the tests send 0 for a reply
            // and 1 for an update.
            VTest::ignoreMessage(VtWarningMsg, "VZelDebugConnection: Unknown control message id 7");
            server.send(FakeServer::service(VString("Nobody"), {"x"}));
            VPacket control(12);
            control << clientName << vint32(7);
            server.send(control.data());
            // Gives both packets time to arrive before the locals go, since an announced warning
            // that does not come fails the test.
            VTest::vWait(100);
        });

        add("send only to offered services", [](bool local) {
            VZelDebugConnection c;
            RecordingClient offered(VString("Offered"), &c);
            RecordingClient missing(VString("Missing"), &c);
            VVERIFY(!offered.sendMessage("early"));
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"Offered"})));
            // "Missing" has a client but was not offered. Its message must not go out, and the
            // check below sees this too: the next packet the server gets is that of "Offered".
            VVERIFY(!missing.sendMessage("x"));
            VVERIFY(offered.sendMessage("payload"));
            VPacket p(12, server.next());
            VString name;
            VByteArray message;
            p >> name >> message;
            VCOMPARE(name, VString("Offered"));
            VCOMPARE(message, VByteArray("payload"));
            VVERIFY(p.atEnd());
        });

        add("second client of a name", [](bool local) {
            VZelDebugConnection c;
            RecordingClient first(VString("A"), &c);
            VTest::ignoreMessage(VtWarningMsg, "VZelDebugClient: Conflicting plugin name \"A\"");
            auto *second = new RecordingClient(VString("A"), &c);
            // Trying again is refused without a second warning. One was announced, so another
            // would fail the test.
            VVERIFY(!c.addClient(VString("A"), second));
            VCOMPARE(c.client(VString("A")), static_cast<VZelDebugClient *>(&first));
            VVERIFY(!second->connection());
            FakeServer server;
            VVERIFY(server.accept(c, local));
            // The name is in the hello once, although two clients asked for it.
            VCOMPARE(readHello(server.next()).clients, names({"A"}));
            const VList<float> none;
            server.send(FakeServer::reply(names({"A"}), &none, 12));
            VTRY_VERIFY(c.isConnected());
            VCOMPARE(int(first.state()), int(VZelDebugClient::Enabled));
            VCOMPARE(int(second->state()), int(VZelDebugClient::NotConnected));
            VVERIFY(!second->sendMessage("x"));
            // Deleting the refused client must not unregister the name, which belongs to the first
            // one.
            delete second;
            VCOMPARE(c.client(VString("A")), static_cast<VZelDebugClient *>(&first));
            VCOMPARE(int(first.state()), int(VZelDebugClient::Enabled));
        });

        add("invalid hello closes", [](bool local) {
            const VList<float> none;
            // The operation is right, but the protocol version is 2 where 1 is expected.
            helloRefused(local, FakeServer::reply(names({"A"}), &none, 12, 0, 2));
        });

        // A reply whose header is right but whose service list, versions or
        // data-stream version are cut or corrupt is no hello either.
        add("corrupt hello closes", [](bool local) {
            // The part of a reply that the connection must accept: name, operation 0 and protocol
            // version 1. The damage comes after it.
            const auto head = [] {
                VPacket p(12);
                p << clientName << vint32(0) << vint32(1);
                return p.data();
            };
            VList<VByteArray> replies;
            replies << head(); // no service list at all
            // Announces three names but holds the bytes of one empty text, whose length is 0. The
            // explicit length 4 is needed because the literal begins with zero bytes, where a
            // plain C string would end.
            replies << head() + VByteArray("\x00\x00\x00\x03", 4) + VByteArray(4, '\0');
            // Ends after the names, which by itself is a valid reply without versions. It takes
            // the count added below to make it corrupt.
            const VByteArray namesOnly = FakeServer::reply(names({"A"}), nullptr, 0);
            replies << namesOnly + VByteArray("\x7f\xff\xff\xff", 4); // versions above the data
            const VList<float> none;
            VByteArray cut = FakeServer::reply(names({"A"}), &none, 12);
            // Two of the last four bytes go, so the final number cannot be read.
            cut.chop(2); // the data-stream version cut
            replies << cut;
            for (const VByteArray &reply : replies)
                helloRefused(local, reply);
        });

        add("runtime gone in mid-frame", [](bool local) {
            VZelDebugConnection c;
            VSignalSpy disconnected(&c, &VZelDebugConnection::disconnected);
            FakeServer server;
            VVERIFY(server.accept(c, local));
            server.next();
            const VList<float> none;
            const VByteArray whole = FakeServer::reply(names({"A"}), &none, 12);
            // Written to the socket directly, because the protocol would put the true size in
            // front. The size says 0x40, which is 64 bytes with the size itself, but 5 of the 60
            // payload bytes follow.
            server.socket->write(VByteArray("\x40\x00\x00\x00", 4) + whole.left(5));
            server.socket->flush();
            server.socket.reset();
            VTest::vWait(100);
            VVERIFY(!c.isConnected());
            // Losing the other side does not end the connecting state, and the incomplete frame
            // must not be taken for a reply.
            VVERIFY(c.isConnecting());
        });

        add("disconnect while connected keeps clients unaware", [](bool local) {
            VZelDebugConnection c;
            RecordingClient a(VString("A"), &c);
            VSignalSpy disconnected(&c, &VZelDebugConnection::disconnected);
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"A"})));
            server.socket.reset();
            VTRY_COMPARE(disconnected.count(), 1);
            VVERIFY(!c.isConnected());
            VVERIFY(c.isConnecting());
            // The one state heard is the Enabled from the hello. No signal tells the client of the
            // loss, yet state() already answers NotConnected, so code that relies on the signal
            // alone does not notice.
            VCOMPARE(a.heard.size(), vsizetype(1));
            VCOMPARE(int(a.state()), int(VZelDebugClient::NotConnected));
        });

        add("close tells clients", [](bool local) {
            VZelDebugConnection c;
            RecordingClient a(VString("A"), &c);
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"A"})));
            c.close();
            // No wait is needed: when close() returns, the connection is down and the clients have
            // been told.
            VVERIFY(!c.isConnected());
            VVERIFY(!c.isConnecting());
            VCOMPARE(a.heard.last(), int(VZelDebugClient::NotConnected));
            VCOMPARE(a.stateWhenHeard.last(), int(VZelDebugClient::NotConnected));
            VCOMPARE(c.currentDataStreamVersion(), 12);
        });

        // The state a client reads while it hears NotConnected from the
        // dying connection agrees with the signal.
        add("destroyed connection", [](bool local) {
            auto *c = new VZelDebugConnection;
            auto *a = new RecordingClient(VString("A"), c);
            // These lists stand outside the client because it is gone by the time they are
            // compared, and its own lists with it.
            VList<int> heard;
            VList<int> stateThen;
            VObject::connect(a, &VZelDebugClient::stateChanged, [&, a](VZelDebugClient::State s) {
                heard.append(int(s));
                stateThen.append(int(a->state()));
            });
            FakeServer server;
            VVERIFY(server.connectOffering(*c, local, names({"A"})));
            delete c; // takes the client with it, without warnings
            VCOMPARE(heard, (VList<int>{int(VZelDebugClient::Enabled),
                                        int(VZelDebugClient::NotConnected)}));
            VCOMPARE(stateThen, (VList<int>{int(VZelDebugClient::Enabled),
                                            int(VZelDebugClient::NotConnected)}));
        });

        add("translation replies", [](bool local) {
            VZelDebugConnection c;
            VZelDebugTranslationClient t(&c);
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"DebugTranslation"})));
            // The message bodies are written in the connector's version, while the envelope that
            // service() builds around them uses 12.
            const int v = VZelDebugConnector::s_dataStreamVersion;
            VZelDebugTranslation::TranslationIssue issue;
            issue.codeMarker.url = VUrl(VString("file:///a.zel"));
            issue.codeMarker.line = 3;
            VPacket two(v);
            two << vint32(104) << VList<VZelDebugTranslation::TranslationIssue>{issue, issue};
            VPacket none104(v);
            // A reply that replaces: the issue list goes from the two entries of the first message
            // to none.
            none104 << vint32(104) << VList<VZelDebugTranslation::TranslationIssue>();
            VPacket changed(v);
            changed << vint32(101);
            VPacket states(v);
            states << vint32(102) << VList<VZelDebugTranslation::ZelState>{{VString("s")}};
            VPacket elements(v);
            elements << vint32(105)
                     << VList<VZelDebugTranslation::ZelElement>{VZelDebugTranslation::ZelElement()};
            VPacket cut(v);
            // Announces two elements and carries none.
            cut << vint32(105) << vuint32(2);
            server.send(FakeServer::service(VString("DebugTranslation"), {two.data()}));
            VTRY_COMPARE(t.translationIssues.size(), vsizetype(2));
            VCOMPARE(t.translationIssues.first().codeMarker.line, 3);
            VCOMPARE(t.translationIssues.first().codeMarker.url, VUrl(VString("file:///a.zel")));
            // Four bodies in one packet are handled in this order, so once the elements of the
            // last have arrived, the other results can be compared without waiting.
            server.send(
                FakeServer::service(VString("DebugTranslation"), {none104.data(), changed.data(),
                                                                  states.data(), elements.data()}));
            VTRY_VERIFY(t.languageChanged);
            VTRY_COMPARE(t.zelElements.size(), vsizetype(1));
            VCOMPARE(t.translationIssues.size(), vsizetype(0));
            VCOMPARE(t.zelStates.size(), vsizetype(1));
            VCOMPARE(t.zelStates.first().name, VString("s"));
            VTest::ignoreMessage(VtWarningMsg,
                                 "TestDebugTranslationClient: received unknown command:  42");
            VPacket unknown(v);
            unknown << vint32(42);
            server.send(
                FakeServer::service(VString("DebugTranslation"), {cut.data(), unknown.data()}));
            // The cut reply must not leave the old result standing: the one element from before is
            // gone, and no half-read one takes its place.
            VTRY_COMPARE(t.zelElements.size(), vsizetype(0));
            // Leaves time for the unknown command that follows in the same packet, whose warning
            // was announced above.
            VTest::vWait(50);
            VVERIFY(t.languageChanged);
        });

        add("preview replies", [](bool local) {
            VZelDebugConnection c;
            VZelPreviewClient p(&c);
            VStringList errors;
            VStringList requests;
            VList<VZelPreviewClient::FpsInfo> fps;
            VObject::connect(&p, &VZelPreviewClient::error,
                             [&](const VString &e) { errors.append(e); });
            VObject::connect(&p, &VZelPreviewClient::request,
                             [&](const VString &r) { requests.append(r); });
            VObject::connect(&p, &VZelPreviewClient::fps,
                             [&](const VZelPreviewClient::FpsInfo &i) { fps.append(i); });
            FakeServer server;
            VVERIFY(server.connectOffering(c, local, names({"ZelPreview"}), 14));
            // Builds one message body in version 14, the version agreed on in this scenario's
            // hello.
            const auto msg = [](std::function<void(VPacket &)> fill) {
                VPacket packet(14);
                fill(packet);
                return packet.data();
            };
            // The command is a signed byte, so -1 is reported as such and not as 255. The error
            // texts of unknown commands and the text of command 3 come through the same signal, in
            // the order of the messages.
            server.send(FakeServer::service(
                VString("ZelPreview"),
                {msg([](VPacket &k) { k << vint8(9); }), msg([](VPacket &k) { k << vint8(-1); }),
                 msg([](VPacket &k) { k << vint8(2) << VString("/p"); }),
                 msg([](VPacket &k) { k << vint8(3) << VString("bad"); }), msg([](VPacket &k) {
                     // Eight 16-bit values: count, minimum, maximum and total of the first group,
                     // then the same of the second.
                     k << vint8(8) << vuint16(1) << vuint16(16) << vuint16(16) << vuint16(16)
                       << vuint16(2) << vuint16(8) << vuint16(9) << vuint16(17);
                 }),
                 msg([](VPacket &k) { k << vint8(8) << vuint16(5); })}));
            // Both records stand at the end of the packet, so with the second one here all earlier
            // messages have been handled.
            VTRY_COMPARE(fps.size(), vsizetype(2));
            VCOMPARE(errors,
                     (VStringList{VString("Unknown command received: 9"),
                                  VString("Unknown command received: -1"), VString("bad")}));
            VCOMPARE(requests, VStringList{VString("/p")});
            const VZelPreviewClient::FpsInfo &f = fps.first();
            VCOMPARE((VList<int>{f.firstCount, f.firstMinimum, f.firstMaximum, f.firstTotal,
                                 f.secondCount, f.secondMinimum, f.secondMaximum, f.secondTotal}),
                     (VList<int>{1, 16, 16, 16, 2, 8, 9, 17}));
            // A cut record keeps the defaults after the values read.
            const VZelPreviewClient::FpsInfo &g = fps.last();
            // The record held one value, the 5. Both minimums stay at 65535, the largest a 16-bit
            // value can be.
            VCOMPARE((VList<int>{g.firstCount, g.firstMinimum, g.secondMinimum}),
                     (VList<int>{5, 65535, 65535}));
            // Requests to the service.
            p.triggerZoom(1.5f);
            VPacket zoom(14, server.next());
            VString name;
            VByteArray body;
            zoom >> name >> body;
            VCOMPARE(name, VString("ZelPreview"));
            // One command byte, 07, then 1.5 as a big-endian single-precision number, 3fc00000.
            VCOMPARE(body.toHex(), VByteArray("073fc00000"));
            p.sendFile(VString("a"), VByteArray("z"));
            VPacket file(14, server.next());
            file >> name >> body;
            // Command byte 00, the name's length of 2 bytes, "a" as one UTF-16 unit, the content's
            // length of 1 and the byte 7a for "z".
            VCOMPARE(body.toHex(), VByteArray("0000000002006100000001"
                                              "7a"));
        });
    }
    void cases()
    {
        VFETCH(Scenario, scenario);
        VFETCH(bool, local);
        scenario(local);
    }

    void clientWithoutConnection()
    {
        // A client without a connection is legal. It answers with the values of an unconnected
        // one, and sending returns false.
        VZelDebugClient client(VString("Alone"), nullptr);
        VCOMPARE(int(client.state()), int(VZelDebugClient::NotConnected));
        VCOMPARE(client.serviceVersion(), -1.0f);
        VVERIFY(!client.sendMessage("x"));
        VZelPreviewClient preview(nullptr);
        preview.triggerRerun(); // nothing to send with, nothing sent
        VVERIFY(!preview.connection());
    }

    void waitWithoutTransport()
    {
        VZelDebugConnection c;
        // Neither connectToHost() nor startLocalServer() was called, so there is no socket to wait
        // for, and asking must not start the connecting state.
        VVERIFY(!c.waitForConnected(10000));
        VVERIFY(!c.isConnecting());
    }

    void handshakeTimeout()
    {
        VZelDebugConnection c;
        FakeServer server;
        // The port listens, but no one reads the hello or answers it. The system completes the TCP
        // connection by itself, so what is missing is just the handshake.
        VVERIFY(server.tcp.listen(VString("127.0.0.1"), 0));
        c.connectToHost(VString("127.0.0.1"), server.tcp.serverPort());
        VTest::ignoreMessage(VtWarningMsg,
                             "VZelDebugConnection: Did not get handshake answer in time");
        VVERIFY(!c.waitForConnected(5000));
        // Running out of time ends the wait, not the attempt: the connection is not closed.
        VVERIFY(c.isConnecting());
    }

    void waitForConnectedHandshake()
    {
        VZelDebugConnection c;
        FakeServer server;
        VVERIFY(server.accept(c, true));
        // This function is held inside waitForConnected(), so the answer has to come from a timer
        // that fires while the wait turns the event loop. Tying it to the connection keeps it from
        // firing after that is gone.
        VTimer::singleShot(50, &c, [&] {
            server.next();
            const VList<float> none;
            // A reply that offers no service at all is still a valid hello.
            server.send(FakeServer::reply(names({}), &none, 12));
        });
        VVERIFY(c.waitForConnected(5000));
        VVERIFY(c.isConnected());
    }

    // The hello is in before the wait starts: the wait ends at once.
    void waitForConnectedAfterHello()
    {
        VZelDebugConnection c;
        FakeServer server;
        VVERIFY(server.connectOffering(c, true, names({"A"})));
        VElapsedTimer timer;
        timer.start();
        VVERIFY(c.waitForConnected(5000));
        // The bound lies far below the 5000 ms allowed, so a wait that ran to its end would be
        // noticed.
        VVERIFY2(timer.elapsed() < 1000, std::to_string(timer.elapsed()).c_str());
        VVERIFY(c.isConnected());
    }

    // A reply 105 whose count claims far more records than its 256 MiB hold
    // one byte each: nothing aborts, the room reserved stays within the bytes
    // that arrived, and the connection goes on.
    void countLyingReply()
    {
        VZelDebugConnection c;
        VZelDebugTranslationClient t(&c);
        FakeServer server;
        VVERIFY(server.connectOffering(c, true, names({"DebugTranslation"})));
        // 256 shifted by 20 is 268435456 bytes.
        constexpr vsizetype size = vsizetype(256) << 20;
        VByteArray message;
        {
            VPacket head(VZelDebugConnector::s_dataStreamVersion);
            // Command and count take 8 bytes, so size - 8 bytes follow. The count of size - 16 is
            // just below that and passes a test of one byte for each record. Four bytes of "x"
            // read as a length give 0x78787878, about 2 billion, far more than the message holds.
            head << vint32(105) << vuint32(size - 16);
            message = head.data();
        }
        // Every record's first text claims more bytes than are left.
        message += VByteArray(size - message.size(), 'x');
        server.send(FakeServer::service(VString("DebugTranslation"), {message}));
        // Releases this copy of the 256 MiB before the wait.
        message = VByteArray();
        VPacket changed(VZelDebugConnector::s_dataStreamVersion);
        changed << vint32(101);
        server.send(FakeServer::service(VString("DebugTranslation"), {changed.data()}));
        // This reply travels in the packet after the large one, so its effect shows that the large
        // one has been dealt with.
        VTRY_VERIFY_WITH_TIMEOUT(t.languageChanged, 60000);
        VVERIFY(t.zelElements.isEmpty());
        // Checks the capacity and not the size: the list is empty either way, but room reserved by
        // the claimed count would take that count times the size of a record.
        VVERIFY2(t.zelElements.capacity() * vsizetype(sizeof(VZelDebugTranslation::ZelElement)) <=
                     size,
                 std::to_string(t.zelElements.capacity()).c_str());
        VVERIFY(c.isConnected());
    }

    void socketSignalsPassedOn()
    {
        VZelDebugConnection c;
        VList<int> errors;
        VObject::connect(&c, &VZelDebugConnection::socketError,
                         [&](VAbstractSocket::SocketError e) { errors.append(int(e)); });
        FakeServer server;
        VVERIFY(server.accept(c, true));
        server.next();
        server.socket.reset();
        // The transport here is a local socket, yet its error arrives as the matching
        // VAbstractSocket value, and once.
        VTRY_COMPARE(errors, VList<int>{int(VAbstractSocket::RemoteHostClosedError)});
    }

    // init() runs before each slot and before each row of cases(), so unannounced warnings fail
    // there too. cases_data() is found by its name and supplies the rows.
    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cases_data)
    V_SLOT(cases)
    V_SLOT(clientWithoutConnection)
    V_SLOT(waitWithoutTransport)
    V_SLOT(handshakeTimeout)
    V_SLOT(waitForConnectedHandshake)
    V_SLOT(waitForConnectedAfterHello)
    V_SLOT(countLyingReply)
    V_SLOT(socketSignalsPassedOn)
    V_META_END
};

VTEST_MAIN(tst_VZelDebugConnection)
