/*
 * Supplies one shared mouse description and the debug text of a device.
 */
#include "vyr/gui/vpointingdevice.h"

#include "vyr/core/vdebug.h"

const VPointingDevice *VPointingDevice::primaryPointingDevice()
{
    // Built on the first call and then kept, so callers get the same address.
    static const VPointingDevice mouse(VString(u"core pointer"), DeviceType::Mouse);
    return &mouse;
}

VDebug operator<<(VDebug debug, const VPointingDevice *device)
{
    VDebugStateSaver saver(debug);
    debug.nospace();
    if (!device) {
        debug << "VPointingDevice(0x0)";
        return debug;
    }
    debug << "VPointingDevice(" << device->name() << ' ' << device->type() << ')';
    return debug;
}
