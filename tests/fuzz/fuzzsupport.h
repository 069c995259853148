#pragma once

// What the fuzz targets that need an application share: one application for
// the whole run with every log message dropped, and the runtime's debug
// framing (a 32-bit little-endian size counting its own four bytes).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vmessagelogcontext.h"

namespace FuzzSupport {

inline void dropMessage(VyrMsgType, const VMessageLogContext &, const VString &) {}

// Made on the first call, for the rest of the run.
inline VCoreApplication *application(const char *programName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(programName), nullptr};
    static VCoreApplication *app = [] {
        vInstallMessageHandler(dropMessage);
        return new VCoreApplication(argc, argv);
    }();
    return app;
}

inline VByteArray debugFrame(const VByteArray &payload)
{
    const vuint32 size = vuint32(payload.size() + 4);
    const char header[4] = {char(size & 0xFF), char(size >> 8 & 0xFF), char(size >> 16 & 0xFF),
                            char(size >> 24 & 0xFF)};
    return VByteArray(header, 4) + payload;
}

} // namespace FuzzSupport
