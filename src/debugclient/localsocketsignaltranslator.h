/*
 * Two slots take a local socket's signals and emit them again in VAbstractSocket's types, so one
 * listener can serve both kinds of transport. The socket is the parent, so the translator lives no
 * longer than its source.
 */
#pragma once

// LocalSocketSignalTranslator: passes a local socket's error and state on as
// the network socket's values of the same number.

#include "vyr/core/vobject.h"
#include "vyr/network/vabstractsocket.h"
#include "vyr/network/vlocalsocket.h"

class LocalSocketSignalTranslator : public VObject
{
    V_OBJECT(LocalSocketSignalTranslator, VObject)
public:
    explicit LocalSocketSignalTranslator(VLocalSocket *parent) : VObject(parent) {}

    void socketError(VAbstractSocket::SocketError error)
        V_SIGNAL_BODY(socketError,
                      error) void socketStateChanged(VAbstractSocket::SocketState state)
            V_SIGNAL_BODY(socketStateChanged, state)

                void onError(VLocalSocket::LocalSocketError error)
    {
        // The enums are unrelated types, hence the step through int; the result is right only
        // where both give a meaning the same number.
        socketError(VAbstractSocket::SocketError(int(error)));
    }
    void onStateChanged(VLocalSocket::LocalSocketState state)
    {
        socketStateChanged(VAbstractSocket::SocketState(int(state)));
    }

private:
    V_META_BEGIN
    V_SIGNAL(socketError)
    V_SIGNAL(socketStateChanged)
    V_SLOT(onError)
    V_SLOT(onStateChanged)
    V_META_END
};
