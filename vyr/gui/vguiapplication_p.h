#pragma once

// The platform behind the GUI application: its theme, which answers the
// questions about look and behaviour that the controls ask (hints, by
// number). Without a window system the theme is the headless one: it answers
// hint 29 (whether a context menu opens on the release of the mouse button)
// with false, menus open on the press, and every other hint with an invalid
// value.
//
//     bool onRelease = VGuiApplicationPrivate::platform_theme
//                          ->themeHint(VPlatformTheme::ContextMenuOnMouseRelease).toBool();

class VVariant;

class VPlatformTheme
{
public:
    enum ThemeHint { ContextMenuOnMouseRelease = 29 };

    virtual ~VPlatformTheme();
    virtual VVariant themeHint(ThemeHint hint) const;
};

class VGuiApplicationPrivate
{
public:
    // Never null.
    static VPlatformTheme *const platform_theme;
};
