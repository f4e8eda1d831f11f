#pragma once
// What the desktop gives the window beyond its pinned look: the user's text
// cursor blink (its rate, or none), double-click interval and drag distance.
//
// On Linux the window pins its style, palette and fonts, so a desktop's
// platform theme (GNOME's loads GTK, KDE's reads the desktop's files) costs
// start-up time and memory for nothing the window shows. On X11 Qt is
// therefore told to take no desktop theme, and the few settings the window
// follows are read where the desktop's settings daemon publishes them, its
// XSETTINGS, and followed while the program runs. A session that may run on
// Wayland keeps Qt's choice of theme, which reads them there. On Windows Qt
// reads them from the system, as always.

#include <memory>
#include <span>

namespace tk {

// Called once, before the application object: the options to hand Qt after
// the program name (none, or the platform theme to take).
[[nodiscard]] std::span<char* const> prepareDesktopIntegration();

// The user's settings applied to the application and kept up to date, while
// it lives. Made once, after the application object.
class DesktopSettings {
public:
    DesktopSettings();
    ~DesktopSettings();
    DesktopSettings(const DesktopSettings&) = delete;
    DesktopSettings& operator=(const DesktopSettings&) = delete;

    struct Follower;

private:
    std::unique_ptr<Follower> follower_;
};

} // namespace tk
