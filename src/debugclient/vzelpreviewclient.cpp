/*
 * Turns method calls into one-byte commands with their arguments, and incoming messages into the
 * request, error and fps signals. The send and trigger methods differ only in what their lambda
 * writes; sendPreviewMessage finds the connection, picks the version and sends. messageReceived
 * goes the opposite way, reading the command byte first and then the fields that belong to it.
 */
#include "debugclient/vzelpreviewclient.h"

#include "debugclient/vpacket.h"
#include "debugclient/vzeldebugconnection.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"

VZelPreviewClientPrivate::VZelPreviewClientPrivate(VZelDebugConnection *connection)
    : VZelDebugClientPrivate(VStringLiteral(u"ZelPreview"), connection)
{}

VZelPreviewClient::VZelPreviewClient(VZelDebugConnection *connection)
    : VZelDebugClient(*new VZelPreviewClientPrivate(connection))
{}

namespace {

// Builds one message at the connection's version and sends it; nothing
// without a connection.
template<class Fill> void sendPreviewMessage(VZelPreviewClient *client, Fill &&fill)
{
    VZelDebugConnection *connection = client->connection();
    if (!connection)
        return;
    VPacket packet(connection->currentDataStreamVersion());
    fill(packet);
    client->sendMessage(packet.data());
}

} // namespace

void VZelPreviewClient::sendDirectory(const VString &path, const VStringList &entries)
{
    // The cast fixes the command at one byte, the width messageReceived reads; the arguments must
    // follow in this order.
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(Directory) << path << entries; });
}

void VZelPreviewClient::sendFile(const VString &path, const VByteArray &contents)
{
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(File) << path << contents; });
}

void VZelPreviewClient::sendError(const VString &path)
{
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(Error) << path; });
}

void VZelPreviewClient::triggerLoad(const VUrl &url)
{
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(Load) << url; });
}

void VZelPreviewClient::triggerRerun()
{
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(Rerun); });
}

void VZelPreviewClient::triggerZoom(float factor)
{
    sendPreviewMessage(this, [&](VPacket &p) { p << vint8(Zoom) << factor; });
}

void VZelPreviewClient::messageReceived(const VByteArray &message)
{
    VZelDebugConnection *connection = this->connection();
    // The version governs how the fields are decoded, so it comes from the connection when there
    // is one; 12 serves only when there is none.
    VPacket packet(connection ? connection->currentDataStreamVersion() : 12, message);
    vint8 command = 0;
    packet >> command;
    switch (command) {
    case Request: {
        VString path;
        packet >> path;
        request(path);
        break;
    }
    case Error: {
        VString text;
        packet >> text;
        error(text);
        break;
    }
    case Fps: {
        FpsInfo info;
        // The eight counters are told apart by position alone, so this order is part of the wire
        // format.
        packet >> info.firstCount >> info.firstMinimum >> info.firstMaximum >> info.firstTotal >>
            info.secondCount >> info.secondMinimum >> info.secondMaximum >> info.secondTotal;
        fps(info);
        break;
    }
    default:
        // Unknown commands share the error signal with real Error replies. The conversion to int
        // gives the command as a number: an incoming Rerun byte yields "Unknown command received:
        // 4".
        error(VString("Unknown command received: %1").arg(int(command)));
        break;
    }
}
