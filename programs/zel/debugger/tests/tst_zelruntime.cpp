// The runtime zel: its translatable-text rule and command line in process,
// and, started as a child, its port announcement, its debug server (framing,
// hello, service restriction, bad input) and its translation service as the
// client library decodes it. The last test runs debug_translation_client_tests
// against runtimes that fail.

#include "debugclient/vpacket.h"
#include "debugclient/vzeldebugconnection.h"
#include "debugclient/vzeldebugtranslationclient.h"
#include "debugutil.h"
#include "vyr/core/vbuffer.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/network/vdatastream.h"
#include "vyr/network/vtcpserver.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestappmain.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestwait.h"
#include "vyr/zel/vzeldebugconnector.h"
#include "zelruntimeoptions.h"
#include "zeltranslatabletexts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Calls the text finder and the argument parser directly, or starts the zel executable through
// RuntimeChild and talks to it over RawPeer's socket. The usual path: freePort() picks a port,
// waitForLine() waits for the announcement, then the peer connects, sends validHello() and reads
// the hello reply before it sends service packets. startServed() does this and leaves the result
// in m_child and m_peer. The two shared documents lie in m_dir, written by initTestCase(). The
// restriction and reply tests go through the base class's connectTo() and the client library
// instead, and failingRuntimes() runs a whole other test program.
extern char **environ;

namespace {

// Counts the payload, 16777216 bytes, without the four size bytes, so the size field of a payload
// at the cap is payloadCap + 4. The error line that repeatedLanguageName() expects has the same
// number written out, so the two change together.
const vint64 payloadCap = 16 * 1024 * 1024;

// The runtime is expected beside the test executable, so both must be built into one directory.
VString runtimePath()
{
    return VCoreApplication::applicationDirPath() + VString("/zel");
}

VStringList list(std::initializer_list<const char *> items)
{
    VStringList result;
    for (const char *item : items)
        result.append(VString::fromUtf8(item));
    return result;
}

// Writes the lowest byte first, whatever the host's byte order: 260 (0x104) becomes 04 01 00 00.
// The shift binds tighter than the mask, so each step shifts first and then keeps eight bits.
VByteArray littleEndianSize(vuint32 size)
{
    VByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char(size >> shift & 0xFF));
    return bytes;
}

// The size field counts its own four bytes as well as the payload: 10 payload bytes are sent with
// size 14, an empty payload with size 4. A size below 4 is therefore malformed, which
// badFrames_data() uses.
VByteArray frame(const VByteArray &payload)
{
    return littleEndianSize(vuint32(payload.size() + 4)) + payload;
}

// The name, operation and protocol version are parameters so that badFrames_data() can make one of
// them wrong while the rest of the hello stays right.
VByteArray helloPayload(const VString &name, vint32 operation, vint32 protocolVersion,
                        vint32 maximumVersion = 23)
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    // The hello is written in stream version 12 whatever maximumVersion says, because the version
    // for later packets is only agreed by this exchange. helloReply() decodes the answer in
    // version 12 too.
    out.setVersion(12);
    out << name << operation << protocolVersion << list({"DebugTranslation"}) << maximumVersion
        << true;
    return buffer.data();
}

VByteArray validHello(vint32 maximumVersion = 23)
{
    return helloPayload(VString("VDeclarativeDebugServer"), 0, 1, maximumVersion);
}

// These requests are nothing but their code. A language change, code 1, carries a URL and a
// language name after it and is built by the tests that need one.
VByteArray translationRequest(vint32 code)
{
    VPacket packet(VZelDebugConnector::s_dataStreamVersion);
    packet << code;
    return packet.data();
}

// There are two layers: message is already serialised and goes in as a byte array with a length of
// its own, so a damaged message leaves the outer packet readable. Version 23 matches the maximum
// that validHello() offers by default.
VByteArray servicePacket(const VString &service, const VByteArray &message)
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    out.setVersion(23);
    out << service << message;
    return buffer.data();
}

// The reply code of a service packet of the translation service, or -1.
vint32 translationReplyCode(const VByteArray &payload)
{
    VBuffer buffer;
    buffer.setData(payload);
    buffer.open(VIODevice::ReadOnly);
    VDataStream in(&buffer);
    VString name;
    VByteArray message;
    in >> name >> message;
    if (in.status() != VDataStream::Ok || name != VString("DebugTranslation"))
        return -1;
    // The message is a packet of its own and gets its own buffer and stream. Only the leading code
    // is read; the rest of the reply is ignored. Reply codes are the request's code plus 100, as
    // in 104 for request 4.
    VBuffer inner;
    inner.setData(message);
    inner.open(VIODevice::ReadOnly);
    VDataStream innerStream(&inner);
    vint32 code = -1;
    innerStream >> code;
    return code;
}

// A plain blocking TCP peer with its own framing, independent of the
// client library.
class RawPeer
{
public:
    ~RawPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Call this once per peer: a second call would overwrite m_fd, and the destructor closes only
    // the last descriptor. A refused connection gives false, which loopbackOnlyAndOneClient()
    // relies on.
    bool connectTo(const char *address, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(vuint16(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }

    bool send(const VByteArray &bytes)
    {
        const char *data = bytes.constData();
        size_t left = size_t(bytes.size());
        // Even a blocking send() may take only part of the bytes, so the loop moves on by n until
        // none are left.
        while (left > 0) {
            // MSG_NOSIGNAL turns a write to a connection that the runtime has closed into an error
            // return. Without it SIGPIPE would end the whole test program.
            const ssize_t n = ::send(m_fd, data, left, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            left -= size_t(n);
        }
        return true;
    }

    // The next frame's payload; false on a close, an error or after msecs.
    bool readFrame(VByteArray *payload, int msecs = 5000)
    {
        char header[4];
        if (!readExactly(header, 4, msecs))
            return false;
        // The casts through vuint8 keep bytes from 0x80 up from being sign-extended where char is
        // signed. The header 08 00 00 00 gives size 8 and so a payload of 4 bytes.
        const vuint32 size = vuint32(vuint8(header[0])) | vuint32(vuint8(header[1])) << 8 |
                             vuint32(vuint8(header[2])) << 16 | vuint32(vuint8(header[3])) << 24;
        // This comes before the payload is allocated: below 4, size - 4 would wrap around, and the
        // limit of 64 MiB keeps a wrong header from causing a huge allocation while leaving room
        // for a reply at payloadCap.
        if (size < 4 || size > (1u << 26))
            return false;
        *payload = VByteArray(vsizetype(size - 4), '\0');
        // The time limit starts anew for the payload, so one call can take up to about twice
        // msecs. With size 4 nothing is left to read and the result is an empty payload.
        return readExactly(payload->data(), size - 4, msecs);
    }

    // True when the peer closes the connection within msecs (what it sent
    // before is read and dropped).
    bool closedByPeer(int msecs = 5000)
    {
        VElapsedTimer timer;
        timer.start();
        char buffer[4096];
        while (timer.elapsed() < msecs) {
            pollfd p{m_fd, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the elapsed time even when nothing
            // arrives; the call can overrun msecs by about one slice.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A reset counts as a close: closing a socket that still has unread input resets the
            // connection instead of ending it in order, and the runtime may drop a client with
            // bytes of the test still unread.
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
        }
        return false;
    }

private:
    bool readExactly(char *data, size_t size, int msecs)
    {
        VElapsedTimer timer;
        timer.start();
        while (size > 0) {
            pollfd p{m_fd, POLLIN, 0};
            // One budget covers the whole read: each poll() gets only what is left of msecs, so
            // data that trickles in cannot extend it.
            const int left = int(msecs - timer.elapsed());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            const ssize_t n = ::recv(m_fd, data, size, 0);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    int m_fd = -1;
};

// Holds loopback ports so that a range of free ports is known: the ports of
// [base, base + count) are all bound by this object until released.
class PortHolder
{
public:
    // Tries one block of ports after another until all count ports are bound at once. It expects
    // m_servers to be empty, since servers are appended and index i must stand for port base + i
    // when releaseFrom() is called.
    bool reserve(int count)
    {
        // The start depends on the process id, so test programs that run side by side tend to
        // search in different places. Process 4321 gives 321 * 10 and starts at 23210; starts lie
        // between 20000 and 39990.
        for (int base = 20000 + int(::getpid() % 2000) * 10; base < 60000; base += count) {
            bool all = true;
            for (int i = 0; i < count && all; ++i) {
                auto server = std::make_unique<VTcpServer>();
                all = server->listen(VString("127.0.0.1"), vuint16(base + i));
                if (all)
                    m_servers.push_back(std::move(server));
            }
            if (all) {
                m_base = base;
                return true;
            }
            // One taken port spoils the block, so the ports already bound are let go before the
            // next block is tried.
            m_servers.clear();
        }
        return false;
    }
    // Frees the ports from index `from` on.
    void releaseFrom(int from) { m_servers.resize(size_t(from)); }
    int base() const { return m_base; }

private:
    std::vector<std::unique_ptr<VTcpServer>> m_servers;
    int m_base = 0;
};

// The runtime as a child with its two output channels apart.
class RuntimeChild
{
public:
    // On one port, with the debugger options after it and the document.
    RuntimeChild(int port, const VString &options, const VString &document)
        : RuntimeChild(VStringList{VString("-zeljsdebugger=port:%1").arg(port) + options, document})
    {}
    explicit RuntimeChild(const VStringList &arguments)
    {
        // Separate channels let a test demand that one stays empty while the other has the
        // message.
        m_process.setProcessChannelMode(VProcess::SeparateChannels);
        m_process.start(runtimePath(), arguments);
    }
    ~RuntimeChild()
    {
        // A failed check leaves a test early with its child still running, so the child is killed
        // here. The wait lets it end before the process object goes away.
        if (m_process.state() != VProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Polls every 20 ms and checks at least once, even with msecs 0. Output is collected before
    // each check, so a condition may look at out and err; outside this method the two are not
    // refreshed. Time is counted in steps, so the real wait can be longer than msecs.
    bool waitFor(const std::function<bool()> &condition, int msecs = 15000)
    {
        for (int waited = 0;; waited += 20) {
            collect();
            if (condition())
                return true;
            if (waited >= msecs)
                return false;
            VTest::vWait(20);
        }
    }
    // Also ends when the child exits, so a runtime that fails at the start does not use up the
    // timeout. True therefore does not prove that a line came: callers look at port() or out
    // afterwards, or try to connect.
    bool waitForLine()
    {
        return waitFor([this] { return out.contains('\n') || finished(); });
    }
    bool waitForExit()
    {
        return waitFor([this] { return finished(); });
    }
    bool finished() const { return m_process.state() == VProcess::NotRunning; }
    vint64 pid() const { return m_process.processId(); }
    // This is also false while the process is still starting, so it is not the opposite of
    // finished().
    bool running() const { return m_process.state() == VProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    // The port of the announcement, 0 without one.
    int port() const
    {
        const VByteArray prefix("ZEL Debugger: Waiting for connection on port ");
        if (!out.startsWith(prefix))
            return 0;
        // Everything after the prefix has to be the number. A further line in out would make the
        // conversion fail, so the port is to be read while only the announcement has been
        // collected.
        return VString::fromUtf8(out.mid(prefix.size()).trimmed()).toInt();
    }

    VByteArray out;
    VByteArray err;

private:
    void collect()
    {
        out += m_process.readAllStandardOutput();
        err += m_process.readAllStandardError();
    }
    VProcess m_process;
};

// A document of `count` translatable texts.
VByteArray documentOfTexts(int count)
{
    // Each text gets a property and a line of its own; the first is p0 with "text 0". With one
    // object around them, count is also the number of issues when none is translated.
    VByteArray code("Item {\n");
    for (int i = 0; i < count; ++i)
        code += "    property string p" + VByteArray::number(i) + ": vsTr(\"text " +
                VByteArray::number(i) + "\")\n";
    return code + "}\n";
}

// A line of /proc/<pid>/status ("VmHWM:") in kB, or -1.
vint64 statusKilobytes(vint64 pid, const char *field)
{
    VFile file(VString("/proc/%1/status").arg(VString::number(pid)));
    if (!file.open(VIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   5120 kB" loses the field name, then the blanks around it, and is
    // cut at the next space, which leaves 5120. The field has to be given with its colon, or the
    // colon would stay in front of the number.
    for (const VByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(vsizetype(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

// The CPU time the process has used, in clock ticks, or -1.
vint64 cpuTicks(vint64 pid)
{
    VFile file(VString("/proc/%1/stat").arg(VString::number(pid)));
    if (!file.open(VIODevice::ReadOnly))
        return -1;
    const VByteArray stat = file.readAll();
    // The fields after the command's name, which ends at the last ')'.
    const VList<VByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // The list starts with field 3 of the file, the state, because the process id and the name
    // were cut off. User time, field 14, is thus at index 11 and system time, field 15, at index
    // 12.
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// A loopback port that was free a moment ago, or 0.
int freePort()
{
    // The base is read before ports is destroyed. The destructor then closes the listening server,
    // so that the runtime can bind the port; nothing reserves it from then on.
    PortHolder ports;
    return ports.reserve(1) ? ports.base() : 0;
}

// The local file object closes the file on return, so the content is complete for a child that
// reads it, and a script written here can be executed.
bool writeFile(const VString &path, const VByteArray &bytes)
{
    VFile file(path);
    return file.open(VIODevice::WriteOnly | VIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class tst_ZelRuntime : public VZelDebugTest
{
    V_OBJECT(tst_ZelRuntime, VZelDebugTest)
public:
    tst_ZelRuntime() : VZelDebugTest("data") {}

    // Keeps a pointer to the client it hands to the base class, so that the tests can read its
    // state and its decoded replies. m_translation is null until this has run, so tests use it
    // only after connectTo().
    VList<VZelDebugClient *> createClients() override
    {
        m_translation = new VZelDebugTranslationClient(m_connection);
        return {m_translation};
    }

    void initTestCase() override
    {
        VZelDebugTest::initTestCase();
        VVERIFY(m_dir.isValid());
        VVERIFY(writeFile(document("two.zel"), "import Vyr.Brisk\n"
                                               "Item {\n"
                                               "    property string a: vsTr(\"One\")\n"
                                               "    Text { text: vsTr(\"Two\") }\n"
                                               "}\n"));
        VVERIFY(writeFile(document("broken.zel"), "Item { property string a: vsTr(\"One\" }\n"));
    }

private:
    VString document(const char *name) const { return m_dir.path() + VChar(u'/') + VString(name); }
    // A runtime on a free port of its own, connected and past the hello.
    V_TEST_HELPER void startServed(const VString &option = VString(),
                                   const VString &documentPath = VString());

    void textRule_data();
    void textRule();
    void commandLine_data();
    void commandLine();
    void badCommandLine_data();
    void badCommandLine();
    void help_data();
    void help();
    void portSelection_data();
    void portSelection();
    void loopbackOnlyAndOneClient();
    void helloReply_data();
    void helloReply();
    void badFrames_data();
    void badFrames();
    void badRequests_data();
    void badRequests();
    void hostileDocuments_data();
    void hostileDocuments();
    void repeatedLanguageName();
    void droppedClientsPacket();
    void randomFrames();
    void randomBytes();
    void blockReadsAfterHello_data();
    void blockReadsAfterHello();
    void restriction_data();
    void restriction();
    void translationReplies();
    void failingRuntimes_data();
    void failingRuntimes();

    // The order of the members matters: they are destroyed in reverse, so the peer closes its
    // connection first, then the child is killed, and the directory with the documents goes last.
    VTemporaryDir m_dir;
    VZelDebugTranslationClient *m_translation = nullptr;
    std::unique_ptr<RuntimeChild> m_child;
    std::unique_ptr<RawPeer> m_peer;

    // Test functions and their _data partners are listed here as well as declared above, and so is
    // initTestCase(); the helpers document() and startServed() are not. A new test goes into both
    // places.
    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(textRule_data)
    V_SLOT(textRule)
    V_SLOT(commandLine_data)
    V_SLOT(commandLine)
    V_SLOT(badCommandLine_data)
    V_SLOT(badCommandLine)
    V_SLOT(help_data)
    V_SLOT(help)
    V_SLOT(portSelection_data)
    V_SLOT(portSelection)
    V_SLOT(loopbackOnlyAndOneClient)
    V_SLOT(helloReply_data)
    V_SLOT(helloReply)
    V_SLOT(badFrames_data)
    V_SLOT(badFrames)
    V_SLOT(badRequests_data)
    V_SLOT(badRequests)
    V_SLOT(hostileDocuments_data)
    V_SLOT(hostileDocuments)
    V_SLOT(repeatedLanguageName)
    V_SLOT(droppedClientsPacket)
    V_SLOT(randomFrames)
    V_SLOT(randomBytes)
    V_SLOT(blockReadsAfterHello_data)
    V_SLOT(blockReadsAfterHello)
    V_SLOT(restriction_data)
    V_SLOT(restriction)
    V_SLOT(translationReplies)
    V_SLOT(failingRuntimes_data)
    V_SLOT(failingRuntimes)
    V_META_END
};

// A failed check returns only from this helper, so callers ask currentTestFailed() and return
// themselves; otherwise they would go on with a missing or unconnected peer. The child and peer of
// an earlier test stay alive until they are replaced here.
void tst_ZelRuntime::startServed(const VString &option, const VString &documentPath)
{
    const int port = freePort();
    m_child = std::make_unique<RuntimeChild>(
        port, option, documentPath.isEmpty() ? document("two.zel") : documentPath);
    VVERIFY(port != 0 && m_child->waitForLine());
    VCOMPARE(m_child->port(), port);
    m_peer = std::make_unique<RawPeer>();
    VVERIFY(m_peer->connectTo("127.0.0.1", port));
    VVERIFY(m_peer->send(frame(validHello())));
    // The hello reply is taken off the connection here, so the caller's first readFrame() gets the
    // first service reply.
    VByteArray reply;
    VVERIFY(m_peer->readFrame(&reply));
}

void tst_ZelRuntime::textRule_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<bool>("ok");
    VTest::addColumn<VStringList>("texts"); // "text@line:column"
    // Lines and columns start at 1 and point at the name of the call, not at its string: 26
    // characters come before vsTr here, hence 1:27.
    VTest::newRow("binding") << VString("Item { property string a: vsTr(\"A\") }") << true
                             << list({"A@1:27"});
    VTest::newRow("the rule's example")
        << VString("Item {\n"
                   "    // vsTr(\"a comment\")\n"
                   "    property string a: vsTr(\"Hello\")\n"
                   "    property string b: \"vsTr(\\\"quoted\\\")\"\n"
                   "    function f() { return label(vsTr(\"World\")) }\n"
                   "}\n")
        << true << list({"Hello@3:24", "World@5:33"});
    VTest::newRow("nested in calls") << VString("Item { x: f(g(vsTr(\"a\")), vsTr(\"b\")) }")
                                     << true << list({"a@1:15", "b@1:27"});
    VTest::newRow("handler and function")
        << VString("Item {\n"
                   "    onClicked: console.log(vsTr(\"Clicked\"))\n"
                   "    function f() {\n"
                   "        var t = vsTr(\"In function\")\n"
                   "        return t\n"
                   "    }\n"
                   "}\n")
        << true << list({"Clicked@2:28", "In function@4:17"});
    VTest::newRow("nested object")
        << VString("Item {\n    Text {\n        text: vsTr(\"Inner\")\n    }\n}\n") << true
        << list({"Inner@3:15"});
    // Only the first argument is the text. The second argument is left out, and the call of arg()
    // on the result changes neither the text nor the position.
    VTest::newRow("more arguments") << VString("Item { s: vsTr(\"%1 of %2\", \"ctx\").arg(1) }")
                                    << true << list({"%1 of %2@1:11"});
    VTest::newRow("inside comments")
        << VString("Item {\n    /* vsTr(\"c\") */\n    // vsTr(\"d\")\n}\n") << true
        << VStringList();
    VTest::newRow("strings that contain the name")
        << VString("Item {\n    s: \"vsTr('x')\"\n    t: 'call vsTr(\"y\")'\n}\n") << true
        << VStringList();
    // Only a plain call of vsTr with a literal first argument counts. A member call, a variable,
    // another function name and an empty argument list give no text, yet the document is still ok.
    VTest::newRow("other calls") << VString("Item {\n"
                                            "    a: obj.vsTr(\"x\")\n"
                                            "    b: vsTr(name)\n"
                                            "    c: tr(\"y\")\n"
                                            "    d: vsTrNot(\"z\")\n"
                                            "    e: vsTr()\n"
                                            "}\n")
                                 << true << VStringList();
    // A spread argument is no text of the call, even a spread literal.
    VTest::newRow("spread argument")
        << VString("Item {\n    a: vsTr(...\"ab\")\n    b: vsTr(...[\"c\"])\n}\n") << true
        << VStringList();
    // The clef lies outside the 16-bit range and takes two units, so the call is at column 18;
    // counting whole characters would give 17.
    VTest::newRow("column in UTF-16 units")
        << VString::fromUtf8("Item { s: \"𝄞\" + vsTr(\"x\") }") << true << list({"x@1:18"});
    VTest::newRow("syntax error") << VString("Item { property string a: vsTr(\"A\" }") << false
                                  << VStringList();
}

void tst_ZelRuntime::textRule()
{
    VFETCH(VString, code);
    VFETCH(bool, ok);
    VFETCH(VStringList, texts);
    const ZelDocumentTexts found = findTranslatableTexts(code);
    VCOMPARE(found.ok, ok);
    // The error text is empty exactly when the parse succeeded, so a caller may go by either.
    VCOMPARE(found.error.isEmpty(), ok);
    // Folding each find into one string lets a single comparison check the texts, their positions,
    // their order and their number.
    VStringList actual;
    for (const ZelTranslatableText &text : found.texts)
        actual.append(text.text + VChar(u'@') + VString::number(text.line) + VChar(u':') +
                      VString::number(text.column));
    VCOMPARE(actual, texts);
}

void tst_ZelRuntime::commandLine_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::addColumn<bool>("ok");
    VTest::addColumn<int>("first");
    VTest::addColumn<int>("last");
    VTest::addColumn<bool>("block");
    VTest::addColumn<bool>("restricted");
    VTest::addColumn<VStringList>("services");
    VTest::newRow("range") << list({"-zeljsdebugger=port:13773,13783", "a.zel"}) << true << 13773
                           << 13783 << false << false << VStringList();
    VTest::newRow("the test's form")
        << list({"-zeljsdebugger=port:13773,13783,block,services:DebugTranslation", "a.zel"})
        << true << 13773 << 13783 << true << true << list({"DebugTranslation"});
    // Without a second number the range has just one port, so firstPort and lastPort are equal.
    VTest::newRow("single port") << list({"-zeljsdebugger=port:5000", "a.zel"}) << true << 5000
                                 << 5000 << false << false << VStringList();
    VTest::newRow("single port and block")
        << list({"-zeljsdebugger=port:5000,block", "a.zel"}) << true << 5000 << 5000 << true
        << false << VStringList();
    VTest::newRow("document first") << list({"a.zel", "-zeljsdebugger=port:5000"}) << true << 5000
                                    << 5000 << false << false << VStringList();
    // The services item takes everything after it, so block is a service name here and the block
    // flag stays off. Another option has to stand before services.
    VTest::newRow("services take the rest")
        << list({"-zeljsdebugger=port:1,2,services:A,B,block", "a.zel"}) << true << 1 << 2 << false
        << true << list({"A", "B", "block"});
    VTest::newRow("no debugger argument")
        << list({"a.zel"}) << false << 0 << 0 << false << false << VStringList();
    VTest::newRow("no document") << list({"-zeljsdebugger=port:5000"}) << false << 0 << 0 << false
                                 << false << VStringList();
    VTest::newRow("two documents") << list({"-zeljsdebugger=port:5000", "a.zel", "b.zel"}) << false
                                   << 0 << 0 << false << false << VStringList();
    VTest::newRow("unknown option") << list({"-zeljsdebugger=port:5000,fast", "a.zel"}) << false
                                    << 0 << 0 << false << false << VStringList();
    VTest::newRow("unknown word") << list({"-verbose", "-zeljsdebugger=port:5000", "a.zel"})
                                  << false << 0 << 0 << false << false << VStringList();
    // Valid ports run from 1 to 65535. Port 0 is refused, as is 65536 further down, and so is a
    // range whose end lies below its start.
    VTest::newRow("port zero") << list({"-zeljsdebugger=port:0", "a.zel"}) << false << 0 << 0
                               << false << false << VStringList();
    VTest::newRow("port too large") << list({"-zeljsdebugger=port:65536", "a.zel"}) << false << 0
                                    << 0 << false << false << VStringList();
    VTest::newRow("range backwards") << list({"-zeljsdebugger=port:10,5", "a.zel"}) << false << 0
                                     << 0 << false << false << VStringList();
    VTest::newRow("no port") << list({"-zeljsdebugger=block", "a.zel"}) << false << 0 << 0 << false
                             << false << VStringList();
}

void tst_ZelRuntime::commandLine()
{
    VFETCH(VStringList, arguments);
    VFETCH(bool, ok);
    ZelRuntimeOptions options;
    VString error;
    VCOMPARE(parseZelRuntimeArguments(arguments, &options, &error), ok);
    VCOMPARE(error.isEmpty(), ok);
    // For a refused command line only the result and the error are checked; the other columns of
    // those rows are fillers.
    if (!ok)
        return;
    VFETCH(int, first);
    VFETCH(int, last);
    VFETCH(bool, block);
    VFETCH(bool, restricted);
    VFETCH(VStringList, services);
    VCOMPARE(options.firstPort, first);
    VCOMPARE(options.lastPort, last);
    VCOMPARE(options.block, block);
    VCOMPARE(options.restricted, restricted);
    VCOMPARE(options.services, services);
    VCOMPARE(options.document, VString("a.zel"));
}

void tst_ZelRuntime::badCommandLine_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::addColumn<VString>("errorStart");
    VTest::newRow("unknown word") << list({"-zeljsdebugger=port:13773,13783", "-fast", "x.zel"})
                                  << VString("zel: unexpected argument: -fast");
    VTest::newRow("no document") << list({"-zeljsdebugger=port:13773,13783"})
                                 << VString("zel: no document given");
    // The path lies in the temporary directory, so the row is built from document() instead of
    // literals. Only the start of the message is compared; the reason that follows it is left
    // open.
    VTest::newRow("missing document")
        << VStringList{VString("-zeljsdebugger=port:13773,13783"), document("missing.zel")}
        << VString("zel: cannot read ") + document("missing.zel");
    VTest::newRow("syntax error") << VStringList{VString("-zeljsdebugger=port:13773,13783"),
                                                 document("broken.zel")}
                                  << VString("zel: ") + document("broken.zel") + VString(":1:");
}

void tst_ZelRuntime::badCommandLine()
{
    VFETCH(VStringList, arguments);
    VFETCH(VString, errorStart);
    RuntimeChild child(arguments);
    VVERIFY(child.waitForExit());
    VVERIFY(child.exitCode() != 0);
    // Nothing on standard output means that no port was announced: without block, the document has
    // to be read and parsed before the announcement.
    VCOMPARE(child.out, VByteArray());
    VVERIFY2(VString::fromUtf8(child.err).startsWith(errorStart), child.err.constData());
    // One line break, and that at the very end, means that the error is exactly one complete line.
    VCOMPARE(child.err.count('\n'), 1);
    VVERIFY(child.err.endsWith('\n'));
}

void tst_ZelRuntime::help_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::newRow("--help") << list({"--help"});
    VTest::newRow("-help") << list({"-help"});
    VTest::newRow("-h") << list({"-h"});
    // Asked for among other arguments, even wrong ones, the help is all.
    VTest::newRow("with a run's arguments")
        << list({"-zeljsdebugger=port:13773,13783", "a.zel", "--help"});
    VTest::newRow("after a bad argument") << list({"-fast", "-h"});
}

// Help goes to standard output with the debugger option and each of its
// items, exit code 0; nothing is listened on and no document is read.
void tst_ZelRuntime::help()
{
    VFETCH(VStringList, arguments);
    RuntimeChild child(arguments);
    VVERIFY(child.waitForExit());
    VCOMPARE(child.exitCode(), 0);
    // The empty error output matters for the rows with wrong arguments: beside a help option these
    // are not even reported.
    VCOMPARE(child.err, VByteArray());
    VVERIFY2(child.out.startsWith("usage: zel -zeljsdebugger="), child.out.constData());
    // The line break and two spaces pin an option to the start of a line in the list, so that its
    // mention in the usage line does not count.
    for (const char *option :
         {"\n  -zeljsdebugger=", "port:FIRST", "block", "services:NAMES", "\n  -h, -help, --help"})
        VVERIFY2(child.out.contains(option), option);
}

void tst_ZelRuntime::portSelection_data()
{
    VTest::addColumn<int>("rangeSize");
    VTest::addColumn<int>("taken");
    VTest::newRow("one free port") << 1 << 0;
    VTest::newRow("first of four") << 4 << 0;
    VTest::newRow("one taken") << 4 << 1;
    VTest::newRow("three taken") << 4 << 3;
    VTest::newRow("all taken") << 4 << 4;
    VTest::newRow("the only port taken") << 1 << 1;
}

void tst_ZelRuntime::portSelection()
{
    VFETCH(int, rangeSize);
    VFETCH(int, taken);
    PortHolder ports;
    VVERIFY(ports.reserve(rangeSize));
    // The first ports of the range stay bound and the rest become free. With a range of 4 and 3
    // taken, the runtime must pass over three ports and announce first + 3; with all 4 taken,
    // nothing is released.
    ports.releaseFrom(taken);
    const int first = ports.base();
    const int last = first + rangeSize - 1;
    RuntimeChild child(VStringList{VString("-zeljsdebugger=port:%1,%2").arg(first).arg(last),
                                   document("two.zel")});
    VVERIFY(child.waitForLine());
    // This failure is reported on standard output, like the announcement, so waitForLine() sees
    // it. The exit follows the line and is waited for separately.
    if (taken == rangeSize) {
        VVERIFY(child.waitForExit());
        VVERIFY(child.exitCode() != 0);
        VCOMPARE(child.out, (VString("ZEL Debugger: Unable to listen to port range %1-%2\n")
                                 .arg(first)
                                 .arg(last)
                                 .toUtf8()));
        return;
    }
    const int expected = first + taken;
    VCOMPARE(child.out,
             (VString("ZEL Debugger: Waiting for connection on port %1\n").arg(expected).toUtf8()));
    // The line comes after the bind: the port takes a connection at once.
    RawPeer peer;
    VVERIFY(peer.connectTo("127.0.0.1", expected));
    VVERIFY(peer.send(frame(validHello())));
    VByteArray reply;
    VVERIFY(peer.readFrame(&reply));
    VVERIFY(child.running());
    VCOMPARE(child.err, VByteArray());
    VCOMPARE(child.out.count('\n'), 1);
}

void tst_ZelRuntime::loopbackOnlyAndOneClient()
{
    const int port = freePort();
    RuntimeChild child(port, VString(), document("two.zel"));
    VVERIFY(port != 0 && child.waitForLine());
    VCOMPARE(child.port(), port);
    // Another loopback address reaches a server bound to every address,
    // never one bound to 127.0.0.1.
    RawPeer elsewhere;
    VVERIFY(!elsewhere.connectTo("127.0.0.2", port));
    RawPeer first;
    VVERIFY(first.connectTo("127.0.0.1", port));
    VVERIFY(first.send(frame(validHello())));
    VByteArray reply;
    // The hello reply proves that the runtime has taken the first client. A second attempt made
    // earlier could still find the port listening.
    VVERIFY(first.readFrame(&reply));
    RawPeer second;
    // The connect itself has to fail, so the runtime must have closed its listening socket: with
    // that still open, the system would complete the connection before the runtime accepts it.
    VVERIFY(!second.connectTo("127.0.0.1", port));
    // The first client is still served.
    VVERIFY(first.send(frame(servicePacket(VString("DebugTranslation"), translationRequest(5)))));
    VVERIFY(first.readFrame(&reply));
    VCOMPARE(translationReplyCode(reply), 105);
}

void tst_ZelRuntime::helloReply_data()
{
    // The option is appended directly to the port and so brings its own comma, giving for instance
    // port:5000,block.
    VTest::addColumn<VString>("option");
    VTest::addColumn<int>("clientMaximum");
    VTest::addColumn<VStringList>("services");
    VTest::addColumn<int>("version");
    VTest::newRow("unrestricted") << VString() << 23 << list({"DebugTranslation"}) << 23;
    VTest::newRow("restricted to translation")
        << VString(",services:DebugTranslation") << 23 << list({"DebugTranslation"}) << 23;
    // Names that the runtime does not implement are not offered. The list of services is then
    // empty, but the hello still succeeds.
    VTest::newRow("restricted to others")
        << VString(",services:ZelPreview,ZelDebugger") << 23 << VStringList() << 23;
    VTest::newRow("mixed restriction") << VString(",services:V8Debugger,DebugTranslation") << 23
                                       << list({"DebugTranslation"}) << 23;
    // The reply carries the lower of the client's maximum and 23: 12 stays 12, and 40 in the next
    // row becomes 23.
    VTest::newRow("client at 12") << VString() << 12 << list({"DebugTranslation"}) << 12;
    VTest::newRow("client above 23") << VString() << 40 << list({"DebugTranslation"}) << 23;
    VTest::newRow("under block") << VString(",block") << 23 << list({"DebugTranslation"}) << 23;
}

void tst_ZelRuntime::helloReply()
{
    VFETCH(VString, option);
    VFETCH(int, clientMaximum);
    VFETCH(VStringList, services);
    VFETCH(int, version);
    const int port = freePort();
    RuntimeChild child(port, option, document("two.zel"));
    VVERIFY(port != 0 && child.waitForLine());
    RawPeer peer;
    VVERIFY(peer.connectTo("127.0.0.1", port));
    VVERIFY(peer.send(frame(validHello(clientMaximum))));
    VByteArray payload;
    VVERIFY(peer.readFrame(&payload));

    VBuffer buffer;
    buffer.setData(payload);
    buffer.open(VIODevice::ReadOnly);
    VDataStream in(&buffer);
    in.setVersion(12);
    VString name;
    vint32 operation = -1;
    vint32 protocolVersion = -1;
    VStringList names;
    VList<float> versions;
    vint32 dataStreamVersion = -1;
    in >> name >> operation >> protocolVersion >> names >> versions >> dataStreamVersion;
    VCOMPARE(in.status(), VDataStream::Ok);
    // The reply must end here: an extra field would mean a changed layout even if the values read
    // so far are right.
    VVERIFY(in.atEnd());
    VCOMPARE(name, VString("VDeclarativeDebugClient"));
    VCOMPARE(operation, 0);
    VCOMPARE(protocolVersion, 1);
    VCOMPARE(names, services);
    // The versions run parallel to the names, one for each service, so an empty service list needs
    // an empty version list.
    VCOMPARE(versions.size(), services.size());
    for (float v : versions)
        VCOMPARE(v, 1.0f);
    VCOMPARE(int(dataStreamVersion), version);
}

void tst_ZelRuntime::badFrames_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::newRow("size 3") << littleEndianSize(3) + VByteArray("abc");
    VTest::newRow("size 0") << littleEndianSize(0);
    // Only the size is sent, so the runtime has to refuse it from these four bytes without waiting
    // for a payload. The size is 16777221; less its own four bytes, that is one byte more than
    // payloadCap.
    VTest::newRow("payload one above the cap") << littleEndianSize(vuint32(payloadCap + 5));
    VTest::newRow("size at the top") << littleEndianSize(0xFFFFFFFFu);
    // This is the name that the runtime puts into its own hello reply, so the names of the two
    // directions cannot be swapped.
    VTest::newRow("hello with another name")
        << frame(helloPayload(VString("VDeclarativeDebugClient"), 0, 1));
    VTest::newRow("hello with operation 1")
        << frame(helloPayload(VString("VDeclarativeDebugServer"), 1, 1));
    VTest::newRow("hello with protocol 2")
        << frame(helloPayload(VString("VDeclarativeDebugServer"), 0, 2));
    // The size field is right for the 30 bytes that are left, so the framing passes and the
    // refusal has to come from decoding the hello.
    VTest::newRow("hello cut short") << frame(validHello().left(30));
    VTest::newRow("service packet first")
        << frame(servicePacket(VString("DebugTranslation"), translationRequest(5)));
}

void tst_ZelRuntime::badFrames()
{
    VFETCH(VByteArray, bytes);
    const int port = freePort();
    RuntimeChild child(port, VString(), document("two.zel"));
    VVERIFY(port != 0 && child.waitForLine());
    RawPeer peer;
    VVERIFY(peer.connectTo("127.0.0.1", port));
    VVERIFY(peer.send(bytes));
    VVERIFY(peer.closedByPeer());
    // The error line comes through a pipe and the close through the socket, so the line may arrive
    // later and is waited for.
    VVERIFY(child.waitFor([&] { return child.err.count('\n') == 1; }, 2000));
    VVERIFY(child.err.startsWith("zel: debug connection closed: "));
    VVERIFY(child.running());
}

void tst_ZelRuntime::badRequests_data()
{
    VTest::addColumn<VString>("service");
    VTest::addColumn<VByteArray>("message");
    VTest::addColumn<VByteArray>("errorLine");
    // This ends after the URL; a whole request has the language name next, as in
    // repeatedLanguageName().
    VPacket truncatedChange(VZelDebugConnector::s_dataStreamVersion);
    truncatedChange << vint32(1) << VUrl(VString("file:///tmp/"));
    VTest::newRow("unknown code") << VString("DebugTranslation") << translationRequest(9)
                                  << VByteArray("zel: unknown translation request 9\n");
    VTest::newRow("language change cut short")
        << VString("DebugTranslation") << truncatedChange.data()
        << VByteArray("zel: a truncated language change request\n");
    VTest::newRow("empty request") << VString("DebugTranslation") << VByteArray()
                                   << VByteArray("zel: an empty translation request\n");
    // Packets for a service that is not offered are dropped without a message, hence the empty
    // error line here and in the next row.
    VTest::newRow("service not offered")
        << VString("ZelPreview") << translationRequest(5) << VByteArray();
    VTest::newRow("unknown service") << VString("Nothing") << translationRequest(5) << VByteArray();
}

void tst_ZelRuntime::badRequests()
{
    VFETCH(VString, service);
    VFETCH(VByteArray, message);
    VFETCH(VByteArray, errorLine);
    startServed();
    if (VTest::currentTestFailed())
        return;
    VVERIFY(m_peer->send(frame(servicePacket(service, message))));
    VVERIFY(m_peer->send(frame(servicePacket(VString("DebugTranslation"), translationRequest(4)))));
    // The first reply answers the second request: the first got none.
    VByteArray reply;
    VVERIFY(m_peer->readFrame(&reply));
    VCOMPARE(translationReplyCode(reply), 104);
    // Waiting by length means that an empty expectation is met at the first check. The comparison
    // after it then catches a wrong or longer text.
    VVERIFY(m_child->waitFor([&] { return m_child->err.size() >= errorLine.size(); }, 2000));
    VCOMPARE(m_child->err, errorLine);
    VVERIFY(m_child->running());
}

void tst_ZelRuntime::hostileDocuments_data()
{
    VTest::addHostileFileRows();
}

// A document that is no readable regular file ends the runtime at once with
// its reason, nothing read.
void tst_ZelRuntime::hostileDocuments()
{
    VFETCH(VTest::HostileFile, kind);
    VFETCH(VString, reason);
    VTemporaryDir dir;
    const VString path = dir.path() + VString("/Doc.zel");
    VVERIFY(VTest::makeHostileFile(kind, path));
    RuntimeChild child(freePort(), VString(), path);
    // Five seconds, shorter than the default wait: a runtime that hangs on such a document instead
    // of refusing it fails here.
    VVERIFY(child.waitFor([&] { return child.finished(); }, 5000));
    VCOMPARE(child.exitCode(), 1);
    VCOMPARE(VString::fromUtf8(child.err),
             VString("zel: cannot read ") + path + VString(": ") + reason + VChar(u'\n'));
}

// A long language name that every issue of a reply repeats: the reply is
// refused while it is built, at its bound, and the connection closed; the
// runtime's memory stays small.
void tst_ZelRuntime::repeatedLanguageName()
{
    VVERIFY(writeFile(document("many.zel"), documentOfTexts(400)));
    startServed(VString(), document("many.zel"));
    if (VTest::currentTestFailed())
        return;
    VPacket change(VZelDebugConnector::s_dataStreamVersion);
    // The name has 1048576 characters, 2 MiB in UTF-16, so the request itself stays well under
    // payloadCap. A reply with 400 issues would need about 800 MiB, and eight names already pass
    // the bound of 16 MiB.
    change << vint32(1) << VUrl(VString("file:///tmp/"))
           << VString(vsizetype(1) << 20, VChar(u'x'));
    VVERIFY(m_peer->send(frame(servicePacket(VString("DebugTranslation"), change.data()))));
    VByteArray reply;
    VVERIFY(m_peer->readFrame(&reply));
    // The language change itself is accepted. The long name only matters once request 4 asks for
    // the issues that repeat it.
    VCOMPARE(translationReplyCode(reply), 101);
    VVERIFY(m_peer->send(frame(servicePacket(VString("DebugTranslation"), translationRequest(4)))));
    VVERIFY(m_peer->closedByPeer(10000));
    VVERIFY(m_child->waitFor([&] { return m_child->err.contains('\n'); }, 5000));
    VCOMPARE(m_child->err,
             VByteArray("zel: debug connection closed: a reply over 16777216 bytes\n"));
    VVERIFY(m_child->running());
    // VmHWM is the peak of resident memory since the process started, so it shows a large buffer
    // even if that has been freed by now. The limit below is 100 MiB.
    const vint64 peakKilobytes = statusKilobytes(m_child->pid(), "VmHWM:");
    VVERIFY(peakKilobytes > 0);
    VVERIFY2(peakKilobytes < 100 * 1024, VByteArray::number(peakKilobytes).constData());
}

// One packet of very many requests from a client that reads no replies: once
// the client is dropped, the rest of the packet is not worked through.
void tst_ZelRuntime::droppedClientsPacket()
{
    VVERIFY(writeFile(document("many.zel"), documentOfTexts(400)));
    startServed(VString(), document("many.zel"));
    if (VTest::currentTestFailed())
        return;
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    out.setVersion(23);
    out << VString("DebugTranslation");
    const VByteArray request = translationRequest(5);
    // Each request takes 8 bytes, the four-byte length that the stream writes before a byte array
    // and the four-byte code, so about two million of them fit after the service name.
    while (buffer.size() + 4 + request.size() <= payloadCap)
        out << request;
    VVERIFY(m_peer->send(frame(buffer.data())));
    VVERIFY(m_child->waitFor([&] { return m_child->err.contains('\n'); }, 20000));
    VCOMPARE(m_child->err,
             VByteArray("zel: debug connection closed: the client reads no replies\n"));
    // Its work has ended: the runtime idles.
    const vint64 before = cpuTicks(m_child->pid());
    VTest::vWait(1000);
    const vint64 after = cpuTicks(m_child->pid());
    VVERIFY(before >= 0 && after >= 0);
    // At the usual 100 ticks per second, 20 ticks are a fifth of one processor over the second
    // waited. A runtime still busy with the rest of the packet would use nearly all of it.
    VVERIFY2(after - before < 20, VByteArray::number(after - before).constData());
    VVERIFY(m_child->running());
}

void tst_ZelRuntime::randomFrames()
{
    // Well-framed garbage after the hello is read and dropped; the service
    // still answers afterwards.
    startServed();
    if (VTest::currentTestFailed())
        return;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Payloads are
    // 0 to 599 bytes long.
    std::mt19937 random(4711);
    VByteArray bytes;
    for (int i = 0; i < 300; ++i) {
        VByteArray payload(vsizetype(random() % 600), '\0');
        for (char &c : payload)
            c = char(random());
        bytes += frame(payload);
    }
    // A service packet whose byte array claims more than the packet holds.
    bytes += frame(servicePacket(VString("DebugTranslation"), VByteArray()).left(36) +
                   littleEndianSize(0x7FFFFFFF));
    // The last frame keeps 36 bytes of a real packet, the service name as a four-byte length and
    // 16 characters of two bytes, and then claims far more than follows. None of the frames may be
    // answered: the first reply read back has to be the one to request 5.
    VVERIFY(m_peer->send(bytes));
    VVERIFY(m_peer->send(frame(servicePacket(VString("DebugTranslation"), translationRequest(5)))));
    VByteArray reply;
    VVERIFY(m_peer->readFrame(&reply));
    VCOMPARE(translationReplyCode(reply), 105);
    VVERIFY(m_child->running());
}

void tst_ZelRuntime::randomBytes()
{
    // Unframed garbage from the first byte: the runtime closes the
    // connection or keeps reading, and stays alive either way.
    for (unsigned seed : {1u, 2u, 3u}) {
        const int port = freePort();
        RuntimeChild child(port, VString(), document("two.zel"));
        VVERIFY(port != 0 && child.waitForLine());
        RawPeer peer;
        VVERIFY(peer.connectTo("127.0.0.1", port));
        std::mt19937 random(seed);
        VByteArray bytes(256 * 1024, '\0');
        for (char &c : bytes)
            c = char(random());
        // The result is ignored on purpose: the runtime may close the connection while the 256 KiB
        // are still being sent, which is an accepted outcome.
        peer.send(bytes);
        VTest::vWait(100);
        VVERIFY(child.running());
    }
}

void tst_ZelRuntime::blockReadsAfterHello_data()
{
    VTest::addColumn<bool>("block");
    VTest::newRow("block") << true;
    VTest::newRow("no block") << false;
}

void tst_ZelRuntime::blockReadsAfterHello()
{
    VFETCH(bool, block);
    const VString path = document("vanishing.zel");
    VVERIFY(writeFile(path, "Item { property string a: vsTr(\"A\") }\n"));
    const int port = freePort();
    RuntimeChild child(port, block ? VString(",block") : VString(), path);
    VVERIFY(port != 0 && child.waitForLine());
    VCOMPARE(child.port(), port);
    // The file is removed after the announcement and before the hello, and this order is the test:
    // a document read at the start outlives the removal, one read after the hello is gone.
    VVERIFY(VFile::remove(path));
    RawPeer peer;
    VVERIFY(peer.connectTo("127.0.0.1", port));
    VVERIFY(peer.send(frame(validHello())));
    VByteArray reply;
    if (!block) {
        // Read at the start: the document is there to be served.
        VVERIFY(peer.readFrame(&reply));
        VVERIFY(
            peer.send(frame(servicePacket(VString("DebugTranslation"), translationRequest(5)))));
        VVERIFY(peer.readFrame(&reply));
        VCOMPARE(translationReplyCode(reply), 105);
        VVERIFY(child.running());
        return;
    }
    // Under block, an unreadable document means that the hello gets no reply. readFrame() also
    // returns false when time runs out, so the exit and its error line are checked as well.
    VVERIFY(!peer.readFrame(&reply));
    VVERIFY(child.waitForExit());
    VVERIFY(child.exitCode() != 0);
    VVERIFY(child.err.startsWith((VString("zel: cannot read ") + path + VString(": ")).toUtf8()));
    VCOMPARE(child.err.count('\n'), 1);
}

void tst_ZelRuntime::restriction_data()
{
    VTest::addColumn<VString>("services");
    VTest::addColumn<int>("result");
    VTest::addColumn<int>("translationState");
    VTest::newRow("translation only")
        << VString("DebugTranslation") << int(ConnectSuccess) << int(VZelDebugClient::Enabled);
    // Unrestricted, the placeholders wait for services that the runtime
    // does not implement, until the connect step gives up.
    VTest::newRow("unrestricted") << VString() << int(ConnectionTimeout)
                                  << int(VZelDebugClient::Enabled);
    // The runtime does not offer ZelPreview, so the connect step times out, and the restriction
    // leaves the translation client unavailable as well.
    VTest::newRow("another service")
        << VString("ZelPreview") << int(ConnectionTimeout) << int(VZelDebugClient::Unavailable);
}

void tst_ZelRuntime::restriction()
{
    VFETCH(VString, services);
    VFETCH(int, result);
    VFETCH(int, translationState);
    // A timeout is the wanted outcome of some rows, so the result is compared as a value. The
    // casts to int match the columns, which hold the enumerators as numbers.
    VCOMPARE(int(connectTo(runtimePath(), services, document("two.zel"), true)), result);
    VCOMPARE(int(m_translation->state()), translationState);
    for (VZelDebugClient *other : createOtherClients(m_connection)) {
        VCOMPARE(other->state(), VZelDebugClient::Unavailable);
        delete other;
    }
}

void tst_ZelRuntime::translationReplies()
{
    VCOMPARE(connectTo(runtimePath(), VString("DebugTranslation"), document("two.zel"), true),
             ConnectSuccess);
    // Requests 4 and 5 need nothing but their code, so one helper sends both: 4 asks for the
    // translation issues, 5 for the texts of the document.
    const auto send = [this](vint32 code) {
        VPacket packet(VZelDebugConnector::s_dataStreamVersion);
        packet << code;
        return m_translation->sendMessage(packet.data());
    };
    // Before a language is chosen nothing is untranslated; replies come in
    // order, so the issues were answered (empty) once the texts are.
    VVERIFY(send(4));
    VVERIFY(send(5));
    VTRY_COMPARE(m_translation->zelElements.size(), 2);
    VCOMPARE(m_translation->translationIssues.size(), 0);

    VPacket change(VZelDebugConnector::s_dataStreamVersion);
    change << vint32(1) << VUrl(VString("file:///nowhere/")) << VString("ru");
    VVERIFY(m_translation->sendMessage(change.data()));
    VTRY_VERIFY(m_translation->languageChanged);
    // The issues are asked for again only after the language change was confirmed. Both texts are
    // then expected as untranslated, since the directory given has no translation for them.
    VVERIFY(send(4));
    VTRY_COMPARE(m_translation->translationIssues.size(), 2);

    const VUrl url = VUrl::fromLocalFile(document("two.zel"));
    // These are the positions in two.zel: four spaces and the 19 characters of "property string a:
    // " come before the first call, which puts it at column 24.
    const struct
    {
        const char *text;
        int line;
        int column;
    } expected[] = {{"One", 3, 24}, {"Two", 4, 18}};
    for (int i = 0; i < 2; ++i) {
        const auto &issue = m_translation->translationIssues.at(i);
        VCOMPARE(issue.codeMarker.url, url);
        VCOMPARE(int(issue.codeMarker.line), expected[i].line);
        VCOMPARE(int(issue.codeMarker.column), expected[i].column);
        VCOMPARE(issue.language, VString("ru"));
        VCOMPARE(int(issue.type), 1);
        // The elements are still those of request 5, sent before the language change; their text
        // is the one in the source.
        const auto &element = m_translation->zelElements.at(i);
        VCOMPARE(element.codeMarker.url, url);
        VCOMPARE(int(element.codeMarker.line), expected[i].line);
        VCOMPARE(int(element.codeMarker.column), expected[i].column);
        VCOMPARE(element.translatedText, VString(expected[i].text));
        VCOMPARE(element.elementId, VString());
        VCOMPARE(element.fontPointSize, 0.0);
    }
}

void tst_ZelRuntime::failingRuntimes_data()
{
    VTest::addColumn<VByteArray>("script"); // empty: no runtime at all
    VTest::newRow("missing") << VByteArray();
    VTest::newRow("exits at once") << VByteArray("#!/bin/sh\nexit 3\n");
    // With exec, sleep takes the place of the shell, so killing the child leaves no sleep behind.
    // Its 120 seconds outlast the 90 that this test waits, so the program has to give up on its
    // own.
    VTest::newRow("never announces") << VByteArray("#!/bin/sh\nexec sleep 120\n");
}

void tst_ZelRuntime::failingRuntimes()
{
    VFETCH(VByteArray, script);
    VTemporaryDir programs;
    VVERIFY(programs.isValid());
    // For the row without a script the directory stays empty, so no zel is found in it.
    if (!script.isEmpty()) {
        const VString fake = programs.path() + VString("/zel");
        VVERIFY(writeFile(fake, script));
        VVERIFY(::chmod(fake.toUtf8().constData(), 0755) == 0);
    }
    VStringList environment;
    // An inherited setting is left out so that the one appended below is the only one of its name.
    // The 17 characters compared include the equals sign, so longer names with the same beginning
    // are kept.
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "VYR_PROGRAMS_DIR=", 17) != 0)
            environment.append(VString::fromUtf8(*e));
    }
    environment.append(VString("VYR_PROGRAMS_DIR=") + programs.path());
    VProcess program;
    program.setProcessChannelMode(VProcess::MergedChannels);
    program.setEnvironment(environment);
    program.setWorkingDirectory(VString(VYR_TEST_SOURCE_DIR) +
                                VString("/../debug_translation_client_tests"));
    program.start(VCoreApplication::applicationDirPath() +
                  VString("/debug_translation_client_tests"));
    VVERIFY(program.waitForFinished(90000));
    const VByteArray output = program.readAllStandardOutput();
    // The program has to end in order, neither crashing nor hanging, and report the failures
    // itself: exit code 2 goes with the two failed tests in its totals line.
    VCOMPARE(program.exitStatus(), VProcess::NormalExit);
    VCOMPARE(program.exitCode(), 2);
    VVERIFY2(output.contains("Totals: debug_translation_client_tests: 0 passed, 2 failed"),
             output.constData());
    VVERIFY2(output.contains("SessionFailed"), output.constData());
}

#define VYR_MAIN_SOURCE_FILE VYR_TEST_SOURCE_DIR "/tst_zelruntime.cpp"
#define VYR_MAIN_BUILD_DIR VYR_TEST_BUILD_DIR
VTEST_APP_MAIN(tst_ZelRuntime)
