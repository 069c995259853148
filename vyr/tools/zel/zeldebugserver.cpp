/*
 * Lets one debug client ask which texts of the loaded document can be translated and which lack a
 * translation. Bytes from the socket collect in m_input and are cut into length-prefixed frames;
 * payloads go to the hello check first and, once that has passed, to the translation requests.
 * Replies take the way back: a message is wrapped with its service name, then framed and written.
 * The document has to be set before requests are answered, either before listening or by the hello
 * handler. Handling or sending can drop the client, so m_client is tested again afterwards.
 */
#include "zeldebugserver.h"

#include "vyr/core/vbuffer.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/network/vdatastream.h"
#include "vyr/network/vtcpserver.h"
#include "vyr/network/vtcpsocket.h"
#include "vyr/zel/vzeldebugconnector.h"

#include <algorithm>
#include <cstdio>

namespace {

// Each name marks the receiving side: packets from the client carry the first, the hello reply
// carries the second.
const char serverHelloName[] = "VDeclarativeDebugServer";
const char clientHelloName[] = "VDeclarativeDebugClient";

// A reply's code is its request's code plus 100, so request 4 is answered with 104. The values
// travel on the wire and must not be renumbered.
enum TranslationCode : vint32 {
    ChangeLanguageRequest = 1,
    TranslationIssuesRequest = 4,
    TranslatableTextOccurrencesRequest = 5,
    LanguageChangedReply = 101,
    TranslationIssuesReply = 104,
    TranslatableTextOccurrencesReply = 105,
};

// The kind of every issue the runtime reports: the text has no translation
// for the chosen language (no catalogue is installed).
const vint32 missingTranslationIssue = 1;

// The bytes a text takes in a data stream: its length, then UTF-16.
vint64 dataStreamSize(const VString &text)
{
    // "abc" takes 4 + 2 * 3 = 10 bytes, an empty text 4. The sum is done in 64 bits so that long
    // texts do not overflow it.
    return 4 + 2 * vint64(text.size());
}

vuint32 readLittleEndian32(const char *bytes)
{
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the higher bits. The
    // caller guarantees four readable bytes.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return vuint32(b[0]) | vuint32(b[1]) << 8 | vuint32(b[2]) << 16 | vuint32(b[3]) << 24;
}

} // namespace

// The newline is added before the single write, and the flush makes the line visible at once even
// when the stream is a buffered pipe.
void zelWriteLine(bool toStandardError, const VString &text)
{
    VByteArray line = text.toUtf8();
    line.append('\n');
    FILE *stream = toStandardError ? stderr : stdout;
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

ZelDebugServer::ZelDebugServer(const VStringList &services, VObject *parent) : VObject(parent)
{
    const VString implemented = VZelDebugTranslationService::s_key;
    if (services.contains(implemented))
        m_offered.append(implemented);
}

ZelDebugServer::~ZelDebugServer() = default;

// Ports are tried in ascending order and the first that can be bound wins. A range whose first
// port exceeds its last tries nothing and returns false.
bool ZelDebugServer::listen(int firstPort, int lastPort)
{
    m_server = new VTcpServer(this);
    for (int port = firstPort; port <= lastPort; ++port) {
        if (m_server->listen(VString("127.0.0.1"), vuint16(port))) {
            m_port = port;
            connect(m_server, &VTcpServer::newConnection, this, &ZelDebugServer::acceptClient);
            return true;
        }
    }
    return false;
}

void ZelDebugServer::setDocument(const VUrl &url, const VList<ZelTranslatableText> &texts)
{
    m_documentUrl = url;
    m_texts = texts;
}

void ZelDebugServer::acceptClient()
{
    if (m_client || !m_server)
        return;
    m_client = m_server->nextPendingConnection();
    if (!m_client)
        return;
    m_client->setParent(this);
    // One client only: nobody else reaches the port from now on.
    m_server->close();
    connect(m_client, &VTcpSocket::readyRead, this, &ZelDebugServer::readFromClient);
    connect(m_client, &VTcpSocket::disconnected, this, &ZelDebugServer::closeClient);
    // Data that came in before readyRead was connected may raise no further signal, so it is read
    // here.
    if (m_client->bytesAvailable() > 0)
        readFromClient();
}

void ZelDebugServer::closeClient()
{
    if (!m_client)
        return;
    // m_client is cleared before abort(), because abort() can emit disconnected and so call this
    // method again; the nested call then returns at the null check. Deletion is deferred since
    // this can run inside one of the socket's own signals.
    VTcpSocket *client = m_client;
    m_client = nullptr;
    m_input.clear();
    client->abort();
    client->deleteLater();
    connectionClosed();
}

void ZelDebugServer::readFromClient()
{
    while (m_client && m_client->bytesAvailable() > 0) {
        m_input.append(m_client->readAll());
        vsizetype offset = 0;
        while (m_client && m_input.size() - offset >= 4) {
            const vuint32 size = readLittleEndian32(m_input.constData() + offset);
            // The size counts its own four bytes, so 4 is the smallest valid value and means an
            // empty payload; anything less would make the subtraction below negative. Checking
            // before the rest has arrived keeps an oversized frame from being collected first.
            if (size < 4 || vint64(size) - 4 > maximumPayloadSize) {
                zelWriteLine(true, VString("zel: debug connection closed: a frame of %1 bytes")
                                       .arg(VString::number(size)));
                closeClient();
                return;
            }
            // An incomplete frame stays in m_input until more data arrives; only the frames before
            // it, up to offset, are removed.
            if (m_input.size() - offset < vsizetype(size))
                break;
            const VByteArray payload = m_input.mid(offset + 4, vsizetype(size) - 4);
            offset += vsizetype(size);
            handlePacket(payload);
        }
        // After closeClient the buffer is already empty and offset no longer refers to anything in
        // it.
        if (m_client)
            m_input.remove(0, offset);
    }
}

void ZelDebugServer::handlePacket(const VByteArray &payload)
{
    if (!m_helloDone) {
        if (!handleHello(payload))
            closeClient();
        return;
    }
    VBuffer buffer;
    buffer.setData(payload);
    buffer.open(VIODevice::ReadOnly);
    VDataStream stream(&buffer);
    stream.setVersion(m_dataStreamVersion);
    VString name;
    stream >> name;
    if (stream.status() != VDataStream::Ok)
        return;
    // Operation 1 replaces the client's service list, and only when the whole list could be read.
    // Other operations are ignored.
    if (name == VString(serverHelloName)) {
        vint32 operation = -1;
        stream >> operation;
        if (operation == 1) {
            VStringList names;
            stream >> names;
            if (stream.status() == VDataStream::Ok)
                m_clientServices = names;
        }
        return;
    }
    if (!m_offered.contains(name))
        return;
    // A client dropped by one reply gets no more work done for it.
    while (m_client && !stream.atEnd()) {
        // One packet can carry several messages back to back after the service name, each with its
        // own length, so reading goes on to the end of the payload.
        VByteArray message;
        stream >> message;
        if (stream.status() != VDataStream::Ok) {
            zelWriteLine(true, VString("zel: a truncated message for ") + name);
            return;
        }
        handleTranslationRequest(message);
    }
}

bool ZelDebugServer::handleHello(const VByteArray &payload)
{
    VBuffer buffer;
    buffer.setData(payload);
    buffer.open(VIODevice::ReadOnly);
    VDataStream stream(&buffer);
    stream.setVersion(helloDataStreamVersion);
    VString name;
    vint32 operation = -1;
    vint32 protocolVersion = -1;
    VStringList clientServices;
    vint32 maximumVersion = 0;
    bool flag = false;
    // The order and types of these reads are the wire format. The flag is not used, but reading it
    // makes a hello that ends too early fail the status check.
    stream >> name >> operation >> protocolVersion >> clientServices >> maximumVersion >> flag;
    if (stream.status() != VDataStream::Ok || name != VString(serverHelloName) || operation != 0 ||
        protocolVersion != 1) {
        zelWriteLine(true, VString("zel: debug connection closed: not a valid hello"));
        return false;
    }
    m_clientServices = clientServices;
    // The handler runs before the reply, so a client that sees the hello answered can already ask
    // about the loaded document. When it fails, the application is told to exit and the caller
    // closes the connection.
    if (m_helloHandler && !m_helloHandler()) {
        VCoreApplication::exit(1);
        return false;
    }
    m_helloDone = true;

    VBuffer reply;
    reply.open(VIODevice::WriteOnly);
    VDataStream out(&reply);
    out.setVersion(helloDataStreamVersion);
    // The client's maximum is lowered to the highest version supported here, and a negative one
    // becomes 0. The hello reply itself still uses the fixed hello version; the agreed one applies
    // to the packets after it.
    const int version = std::clamp(int(maximumVersion), 0, highestDataStreamVersion);
    VList<float> versions;
    for (vsizetype i = 0; i < m_offered.size(); ++i)
        versions.append(1.0f);
    out << VString(clientHelloName) << vint32(0) << vint32(1) << m_offered << versions
        << vint32(version);
    sendFrame(reply.data());
    m_dataStreamVersion = version;
    return true;
}

void ZelDebugServer::handleTranslationRequest(const VByteArray &request)
{
    VBuffer buffer;
    buffer.setData(request);
    buffer.open(VIODevice::ReadOnly);
    VDataStream in(&buffer);
    // The message inside a packet has its own fixed stream version, independent of the negotiated
    // one that encodes the packet around it.
    in.setVersion(VZelDebugConnector::s_dataStreamVersion);
    vint32 code = 0;
    in >> code;
    if (in.status() != VDataStream::Ok) {
        zelWriteLine(true, VString("zel: an empty translation request"));
        return;
    }

    VBuffer replyBuffer;
    replyBuffer.open(VIODevice::WriteOnly);
    VDataStream out(&replyBuffer);
    out.setVersion(VZelDebugConnector::s_dataStreamVersion);
    // A reply is measured against its bounds before any of it is built: a
    // long language name repeated per text never takes memory.
    const vint64 pending = m_client ? m_client->bytesToWrite() : 0;
    const vint64 urlBytes = dataStreamSize(VString::fromUtf8(m_documentUrl.toEncoded()));
    const auto fits = [&](vint64 recordsBytes) {
        // The 8 bytes are the reply code and the list count, four each. On failure the client is
        // already closed, so callers just return and the partly written buffer is dropped.
        const vint64 size = 8 + recordsBytes;
        if (size <= maximumPayloadSize && pending + size <= maximumPendingOutput)
            return true;
        zelWriteLine(true, size > maximumPayloadSize
                               ? VString("zel: debug connection closed: a reply over %1 bytes")
                                     .arg(VString::number(maximumPayloadSize))
                               : VString("zel: debug connection closed: the client reads no "
                                         "replies"));
        closeClient();
        return false;
    };
    switch (code) {
    case ChangeLanguageRequest: {
        VUrl folder;
        VString language;
        in >> folder >> language;
        // Both values are read before either is stored, so a truncated request leaves the previous
        // folder and language in force.
        if (in.status() != VDataStream::Ok) {
            zelWriteLine(true, VString("zel: a truncated language change request"));
            return;
        }
        // The folder is kept as given: nothing is ever read from it.
        m_languageFolder = folder;
        m_language = language;
        out << vint32(LanguageChangedReply);
        break;
    }
    case TranslationIssuesRequest: {
        out << vint32(TranslationIssuesReply);
        // Until a language is chosen the reply is an empty list. Afterwards every text of the
        // document is reported as untranslated.
        const bool untranslated = !m_language.isEmpty();
        out.writeListCount(untranslated ? m_texts.size() : 0);
        if (untranslated) {
            // Each issue: the location, the language and the issue's kind.
            const vint64 recordBytes = urlBytes + 4 + 4 + dataStreamSize(m_language) + 4;
            // With a URL of 20 characters (44 bytes) and the language "de" (8 bytes), a record
            // takes 44 + 4 + 4 + 8 + 4 = 64 bytes; ten texts give 640, and the reply 648.
            if (!fits(recordBytes * m_texts.size()))
                return;
            for (const ZelTranslatableText &text : m_texts) {
                out << m_documentUrl << vint32(text.line) << vint32(text.column) << m_language
                    << missingTranslationIssue;
            }
        }
        break;
    }
    case TranslatableTextOccurrencesRequest: {
        out << vint32(TranslatableTextOccurrencesReply);
        // Each occurrence: besides the location and the text, seven empty
        // texts, a double and three 32-bit integers.
        vint64 recordsBytes = 0;
        // These terms must match the fields streamed below. For a 44-byte URL and the text "Hello"
        // (14 bytes) the sum is 44 + 8 + 14 + 28 + 8 + 12 = 114.
        for (const ZelTranslatableText &text : m_texts)
            recordsBytes += urlBytes + 8 + dataStreamSize(text.text) + 7 * 4 + 8 + 3 * 4;
        if (!fits(recordsBytes))
            return;
        out.writeListCount(m_texts.size());
        for (const ZelTranslatableText &text : m_texts) {
            // Location; element id, element type, property name and
            // translation id (not tracked: empty); the text as shown, which
            // is the text itself since no catalogue is installed; font
            // family, point size, pixel size and style (nothing is drawn:
            // empty and 0); horizontal and vertical alignment (0); state
            // name (empty).
            out << m_documentUrl << vint32(text.line) << vint32(text.column) << VString()
                << VString() << VString() << VString() << text.text << VString() << 0.0 << vint32(0)
                << VString() << vint32(0) << vint32(0) << VString();
        }
        break;
    }
    default:
        // An unknown code gets no reply, but the connection stays open.
        zelWriteLine(true,
                     VString("zel: unknown translation request %1").arg(VString::number(code)));
        return;
    }
    sendServicePacket(VZelDebugTranslationService::s_key, replyBuffer.data());
}

void ZelDebugServer::sendServicePacket(const VString &service, const VByteArray &message)
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    out.setVersion(m_dataStreamVersion);
    out << service << message;
    sendFrame(buffer.data());
}

void ZelDebugServer::sendFrame(const VByteArray &payload)
{
    if (!m_client)
        return;
    // A peer that asks without reading the answers is dropped before the
    // unsent replies pile up.
    if (m_client->bytesToWrite() > maximumPendingOutput) {
        zelWriteLine(true, VString("zel: debug connection closed: the client reads no replies"));
        closeClient();
        return;
    }
    // The size includes the header, matching what readFromClient expects: a payload of 300 bytes
    // gives 304, sent lowest byte first as 30 01 00 00 in hexadecimal.
    const vuint32 size = vuint32(payload.size() + 4);
    const char header[4] = {char(size & 0xFF), char(size >> 8 & 0xFF), char(size >> 16 & 0xFF),
                            char(size >> 24 & 0xFF)};
    m_client->write(header, 4);
    m_client->write(payload);
    m_client->flush();
}
