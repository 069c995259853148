#include "vyr/gui/vguiapplication.h"

#include "vyr/core/vstring.h"

VGuiApplication::VGuiApplication(int &argc, char **argv) : VCoreApplication(argc, argv) {}

VGuiApplication::~VGuiApplication() = default;

VGuiApplication *VGuiApplication::instance()
{
    return dynamic_cast<VGuiApplication *>(VCoreApplication::instance());
}

VString VGuiApplication::platformName()
{
    return VString();
}
