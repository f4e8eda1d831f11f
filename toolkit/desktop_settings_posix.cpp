// Linux and other X11 systems: Qt takes no desktop theme on X11; the user's
// settings come from the settings daemon's XSETTINGS.
#include "toolkit/desktop_settings.h"

#include "toolkit/xcb_reply.h"
#include "toolkit/xsettings.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tk {
namespace {

// Qt's choice of platform when the command line names none (Qt 6.4 and 6.8):
// QT_QPA_PLATFORM, else Wayland first where the session names a Wayland
// display or session type.
bool mayRunOnWayland()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

// Qt asks its theme plugins for every name the desktop gives before its
// built-in themes, and for the name in QT_QPA_PLATFORMTHEME first: with the
// desktop's names left out (setDesktopSettingsAware) and the generic theme
// named on Qt's command line, no plugin matches and no plugin is loaded.
char themeOption[] = "-platformtheme";
char genericTheme[] = "generic"; // Qt's built-in theme of X11 desktops
const std::array<char*, 2> themeArguments{themeOption, genericTheme};

bool themePinned = false; // GUI thread only, set before the application object

using xcb::ReplyPtr;

xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The screen Qt opened: DISPLAY's screen number, as Qt's X11 plugin reads it.
int displayScreen()
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    const ReplyPtr<char> hostName(host); // xcb allocates it
    return screen;
}

std::optional<int> positive(const XSettings& settings, std::string_view name)
{
    const std::optional<std::int32_t> value = settings.integer(name);
    if (!value || *value <= 0)
        return std::nullopt;
    return *value;
}

} // namespace

std::span<char* const> prepareDesktopIntegration()
{
    if (mayRunOnWayland())
        return {};
    QGuiApplication::setDesktopSettingsAware(false);
    themePinned = true;
    return themeArguments;
}

// Reads the daemon's settings at start and again whenever it rewrites them
// (a PropertyNotify on its window, seen before Qt handles the event). A
// daemon started later, or restarted, is met at the program's next start.
struct DesktopSettings::Follower : QAbstractNativeEventFilter {
    struct Defaults {
        int flashTime = QApplication::cursorFlashTime();
        int doubleClick = QApplication::doubleClickInterval();
        int dragDistance = QApplication::startDragDistance();
    };

    Follower(xcb_connection_t* c, xcb_window_t w, xcb_atom_t a)
        : connection(c),
          owner(w),
          settingsAtom(a)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7FU) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == owner && change->atom == settingsAtom)
                apply();
        }
        return false; // Qt handles the event as well
    }

    void apply() const
    {
        constexpr std::uint32_t kLongestProperty = 1U << 18U; // in 32-bit units: a megabyte
        xcb_generic_error_t* error = nullptr;
        const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, owner, settingsAtom, settingsAtom, 0, kLongestProperty),
            &error));
        const ReplyPtr<xcb_generic_error_t> gone(error); // the daemon's window is gone
        if (!reply || reply->format != 8 || reply->bytes_after != 0)
            return;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const std::optional<XSettings> settings = parseXSettings(
            std::string_view(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
        if (!settings)
            return;
        // A setting the daemon leaves out, or gives as nonsense, keeps Qt's default.
        const bool blinks = settings->integer("Net/CursorBlink").value_or(1) != 0;
        QApplication::setCursorFlashTime(
            blinks ? positive(*settings, "Net/CursorBlinkTime").value_or(defaults.flashTime) : 0);
        QApplication::setDoubleClickInterval(positive(*settings, "Net/DoubleClickTime").value_or(defaults.doubleClick));
        QApplication::setStartDragDistance(positive(*settings, "Net/DndDragThreshold").value_or(defaults.dragDistance));
    }

    xcb_connection_t* connection;
    xcb_window_t owner;
    xcb_atom_t settingsAtom;
    Defaults defaults;
};

DesktopSettings::DesktopSettings()
{
    if (!themePinned)
        return;
    // Qt reads the theme's interface effects (menu and tooltip animations)
    // only when it follows the desktop; the generic theme turns them off.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    // The offscreen platform offers the X11 interface too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* connection = x11->connection();
    // No daemon has ever run on this server when the names do not exist.
    const xcb_atom_t selection = existingAtom(connection, "_XSETTINGS_S" + std::to_string(displayScreen()));
    const xcb_atom_t settingsAtom = existingAtom(connection, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settingsAtom == XCB_ATOM_NONE)
        return;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return;
    // The same events Qt's X11 plugin selects on that window for its own
    // settings (the mask is this connection's, shared with Qt).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    const ReplyPtr<xcb_generic_error_t> gone(xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, owner->owner, XCB_CW_EVENT_MASK, &mask)));
    if (gone)
        return; // the daemon has just ended
    follower_ = std::make_unique<Follower>(connection, owner->owner, settingsAtom);
    follower_->apply();
    QCoreApplication::instance()->installNativeEventFilter(follower_.get());
}

DesktopSettings::~DesktopSettings() = default; // a filter removes itself from the application

} // namespace tk
