// Windows: Qt's own platform plugin reads the user's settings from the system.
#include "toolkit/desktop_settings.h"

namespace tk {

struct DesktopSettings::Follower {};

std::span<char* const> prepareDesktopIntegration()
{
    return {};
}

DesktopSettings::DesktopSettings() = default;
DesktopSettings::~DesktopSettings() = default;

} // namespace tk
