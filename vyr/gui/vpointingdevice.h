#pragma once

// VPointingDevice: a device that points (mouse, touch screen or pad, tablet
// tools) or, for the keyboard, one that does not. Devices are plain
// descriptions: sending events from them is the job of the test functions
// and the window-system entry points (vwindowsysteminterface.h).
//
//     const VPointingDevice *mouse = VPointingDevice::primaryPointingDevice();

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"

class VDebug;

class VPointingDevice
{
public:
#define VYR_DEVICE_TYPES(X)                                                                        \
    X(Unknown, 0x0)                                                                                \
    X(Mouse, 0x1)                                                                                  \
    X(TouchScreen, 0x2)                                                                            \
    X(TouchPad, 0x4) X(Puck, 0x8) X(Stylus, 0x10) X(Airbrush, 0x20) X(Keyboard, 0x1000)
    V_ENUM_CLASS_IN_CLASS(DeviceType, VYR_DEVICE_TYPES)

    VPointingDevice(const VString &name, DeviceType type) : m_name(name), m_type(type) {}

    VString name() const
    {
        return m_name;
    }
    DeviceType type() const
    {
        return m_type;
    }

    // The system's mouse.
    static const VPointingDevice *primaryPointingDevice();

private:
    VString m_name;
    DeviceType m_type;
};

// "VPointingDevice("core pointer" Mouse)".
VDebug operator<<(VDebug debug, const VPointingDevice *device);
