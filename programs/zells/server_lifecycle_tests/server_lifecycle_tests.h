#pragma once

// The lifecycle of the language server, in-process: a server and a client
// protocol talk through an in-memory pipe; the rig brings the server to
// DidInitialize, and each test ends it with "shutdown" and "exit", through
// the client protocol or as raw frames fed straight into the server.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vobject.h"

class server_lifecycle_tests : public VObject
{
    V_OBJECT(server_lifecycle_tests, VObject)
public:
    server_lifecycle_tests();

private:
    void lifecycle();
    void separateShutdownAndExit();
    void joinedShutdownAndExit();

    // Complete frames, as a client writes them.
    VByteArray m_shutdownRequest;
    VByteArray m_exitNotification;

    V_META_BEGIN
    V_SLOT(lifecycle)
    V_SLOT(separateShutdownAndExit)
    V_SLOT(joinedShutdownAndExit)
    V_META_END
};
