#pragma once

// The runtime's debug server: listens on 127.0.0.1, takes exactly one client
// and then stops listening, answers its hello and serves the translation
// service ("DebugTranslation") from the document's translatable texts.
//
// Frames on the wire: a 32-bit little-endian size that counts its own four
// bytes, then the payload. A size below 4, a payload above
// maximumPayloadSize or a hello that is not ours closes the connection, and
// so does a reply that would grow past maximumPayloadSize, or past what
// maximumPendingOutput leaves room for (both measured before it is built).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"
#include "zeltranslatabletexts.h"

#include <functional>

class VTcpServer;
class VTcpSocket;

class ZelDebugServer : public VObject
{
    V_OBJECT(ZelDebugServer, VObject)
public:
    static constexpr vint64 maximumPayloadSize = 16 * 1024 * 1024;
    static constexpr vint64 maximumPendingOutput = 64 * 1024 * 1024;
    static constexpr int highestDataStreamVersion = 23;
    static constexpr int helloDataStreamVersion = 12;

    // services: the names to offer among those implemented.
    ZelDebugServer(const VStringList &services, VObject *parent = nullptr);
    ~ZelDebugServer() override;

    // Binds the first port of [first, last] that is free, in ascending order.
    bool listen(int firstPort, int lastPort);
    int port() const { return m_port; }

    // The document's texts, and where they come from; without them replies
    // 104 and 105 carry empty lists.
    void setDocument(const VUrl &url, const VList<ZelTranslatableText> &texts);
    // Called after a valid hello, before its reply; false ends the process
    // (the callback reports why).
    void setHelloHandler(std::function<bool()> handler) { m_helloHandler = std::move(handler); }

    VStringList offeredServices() const { return m_offered; }
    VStringList clientServices() const { return m_clientServices; }
    VString language() const { return m_language; }

    void connectionClosed() V_SIGNAL_BODY(connectionClosed)

        private : void acceptClient();
    void readFromClient();
    void closeClient();
    void handlePacket(const VByteArray &payload);
    bool handleHello(const VByteArray &payload);
    void handleTranslationRequest(const VByteArray &request);
    void sendServicePacket(const VString &service, const VByteArray &message);
    void sendFrame(const VByteArray &payload);

    VTcpServer *m_server = nullptr;
    VTcpSocket *m_client = nullptr;
    int m_port = 0;
    VStringList m_offered;
    VStringList m_clientServices;
    bool m_helloDone = false;
    int m_dataStreamVersion = helloDataStreamVersion;
    VByteArray m_input;
    std::function<bool()> m_helloHandler;
    VUrl m_documentUrl;
    VList<ZelTranslatableText> m_texts;
    VUrl m_languageFolder;
    VString m_language;

    V_META_BEGIN
    V_SIGNAL(connectionClosed)
    V_SLOT(acceptClient)
    V_SLOT(readFromClient)
    V_SLOT(closeClient)
    V_META_END
};

// Writes text and a line feed in one call and flushes.
void zelWriteLine(bool toStandardError, const VString &text);
