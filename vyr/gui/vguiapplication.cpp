/*
 * Narrows the core application instance to the GUI type and supplies the theme used without a
 * window system.
 */
#include "vyr/gui/vguiapplication.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vguiapplication_p.h"

VGuiApplication::VGuiApplication(int &argc, char **argv) : VCoreApplication(argc, argv) {}

VGuiApplication::~VGuiApplication() = default;

VGuiApplication *VGuiApplication::instance()
{
    // Null when the core instance is null or is not a VGuiApplication.
    return dynamic_cast<VGuiApplication *>(VCoreApplication::instance());
}

VString VGuiApplication::platformName()
{
    return VString();
}

VPlatformTheme::~VPlatformTheme() = default;

VVariant VPlatformTheme::themeHint(ThemeHint hint) const
{
    if (hint == ContextMenuOnMouseRelease)
        return VVariant(false);
    return VVariant();
}

namespace {
VPlatformTheme headlessTheme;
} // namespace

// A constant address, set before dynamic initialisation, so start-up code in other files already
// finds the pointer set.
VPlatformTheme *const VGuiApplicationPrivate::platform_theme = &headlessTheme;
