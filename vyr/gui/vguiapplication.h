#pragma once

// VGuiApplication: the application object of a program with a user
// interface. It constructs without a display: the window system is reached
// only when a window is made (the GUI library), and without one window
// operations fail.

#include "vyr/core/vcoreapplication.h"

class VGuiApplication : public VCoreApplication
{
    V_OBJECT(VGuiApplication, VCoreApplication)
public:
    VGuiApplication(int &argc, char **argv);
    ~VGuiApplication() override;

    static VGuiApplication *instance();
    // The name of the window-system connection: empty while none is open.
    static VString platformName();
};
