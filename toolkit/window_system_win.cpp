#include "toolkit/window_system.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

#include <cmath>

namespace tk {
namespace {

LONG toDevice(int logical, qreal scale)
{
    return static_cast<LONG>(std::lround(logical * scale));
}

} // namespace

bool placeOuterRect(QWindow& window, const QRect& outer)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return false;
    // Qt sets a window's client area and counts only the visible part of the
    // frame; the system's window rectangle also holds the invisible resize
    // borders. The system sets it exactly, and Qt takes the client area
    // that results from its messages.
    const auto hwnd = reinterpret_cast<HWND>(window.winId()); // NOLINT(performance-no-int-to-ptr): a WId is an HWND
    const qreal scale = window.devicePixelRatio();
    return SetWindowPos(hwnd, nullptr, toDevice(outer.x(), scale), toDevice(outer.y(), scale),
                        toDevice(outer.width(), scale), toDevice(outer.height(), scale),
                        SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE)
        != 0;
}

bool enterIsMovement()
{
    return true;
}

} // namespace tk
