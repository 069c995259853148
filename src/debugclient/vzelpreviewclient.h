/*
 * Declares the command codes, the counter record and the signal and slot table that tie the
 * service's messages to method calls and signals.
 */
#pragma once

// VZelPreviewClient: the client of the live-preview service ("ZelPreview").
// Each operation sends one message at the connection's current data-stream
// version; without a connection nothing is sent. Replies become signals.

#include "debugclient/vzeldebugclient.h"

class VStringList;
class VUrl;

class VZelPreviewClientPrivate : public VZelDebugClientPrivate
{
public:
    explicit VZelPreviewClientPrivate(VZelDebugConnection *connection);
};

class VZelPreviewClient : public VZelDebugClient
{
    V_OBJECT(VZelPreviewClient, VZelDebugClient)
    V_DECLARE_PRIVATE(VZelPreviewClient)
public:
    // The values are the first byte on the wire, so they cannot be renumbered on one side alone; 6
    // is unassigned. Error travels both ways: sendError writes a path after it, while an incoming
    // one carries a text.
    enum Command : vint8 {
        File = 0,
        Load = 1,
        Request = 2,
        Error = 3,
        Rerun = 4,
        Directory = 5,
        Zoom = 7,
        Fps = 8
    };

    struct FpsInfo
    {
        vuint16 firstCount = 0;
        // A minimum starts at the top of the vuint16 range and a maximum at 0, so a first sample
        // of 16 would replace both.
        vuint16 firstMinimum = 65535;
        vuint16 firstMaximum = 0;
        vuint16 firstTotal = 0;
        vuint16 secondCount = 0;
        vuint16 secondMinimum = 65535;
        vuint16 secondMaximum = 0;
        vuint16 secondTotal = 0;
    };

    explicit VZelPreviewClient(VZelDebugConnection *connection);

    void sendDirectory(const VString &path, const VStringList &entries);
    void sendFile(const VString &path, const VByteArray &contents);
    void sendError(const VString &path);
    void triggerLoad(const VUrl &url);
    void triggerRerun();
    void triggerZoom(float factor);

    // V_SIGNAL_BODY supplies each signal's body in place, which is why these declarations run on
    // without semicolons and the source file defines none of them.
    void request(const VString &path)
        V_SIGNAL_BODY(request, path) void error(const VString &message)
            V_SIGNAL_BODY(error, message) void fps(const VZelPreviewClient::FpsInfo &info)
                V_SIGNAL_BODY(fps, info)

                    protected : void messageReceived(const VByteArray &message) override;

private:
    V_META_BEGIN
    V_SIGNAL(request)
    V_SIGNAL(error)
    V_SIGNAL(fps)
    V_SLOT(triggerRerun)
    V_META_END
};
