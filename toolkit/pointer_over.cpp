#include "toolkit/pointer_over.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef QOT_HAVE_XCB
#include "toolkit/xcb_reply.h"

#include <xcb/xcb.h>

#include <cmath>
#elif defined(_WIN32)
#include <windows.h>

#include <cmath>
#endif

namespace tk {

#ifdef QOT_HAVE_XCB
namespace {

using xcb::ReplyPtr;

// The server's answer: from the root down, the topmost window at the point
// on each level (a window manager's frame, then its client, ...).
std::optional<bool> showsOnTopAtX11(xcb_connection_t* connection, xcb_window_t ours, QPoint native)
{
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, ours), nullptr));
    if (!tree)
        return std::nullopt;
    constexpr int kDeepestNesting = 16; // frames nest a few levels at most
    xcb_window_t level = tree->root;
    for (int depth = 0; depth < kDeepestNesting && level != XCB_WINDOW_NONE; ++depth) {
        if (level == ours)
            return true;
        const ReplyPtr<xcb_translate_coordinates_reply_t> under(xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, ours, level, static_cast<int16_t>(native.x()),
                                      static_cast<int16_t>(native.y())),
            nullptr));
        if (!under)
            return std::nullopt;
        level = under->child;
    }
    return false;
}

} // namespace
#endif

std::optional<bool> showsOnTopAt(const QWindow& window, QPoint inWindow)
{
#ifdef QOT_HAVE_XCB
    // The offscreen platform offers the X11 interface too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const qreal scale = window.devicePixelRatio();
        const QPoint native(static_cast<int>(std::lround(inWindow.x() * scale)),
                            static_cast<int>(std::lround(inWindow.y() * scale)));
        return showsOnTopAtX11(x11->connection(), static_cast<xcb_window_t>(window.winId()), native);
    }
#elif defined(_WIN32)
    // Windows answers with the window under a screen point; ours when its
    // top-level ancestor is our window's own.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        const qreal scale = window.devicePixelRatio();
        const auto ours = reinterpret_cast<HWND>(window.winId()); // NOLINT(performance-no-int-to-ptr): a WId is an HWND
        POINT point{static_cast<LONG>(std::lround(inWindow.x() * scale)),
                    static_cast<LONG>(std::lround(inWindow.y() * scale))};
        if (ClientToScreen(ours, &point) == 0)
            return std::nullopt;
        const HWND under = WindowFromPoint(point);
        return under != nullptr && GetAncestor(under, GA_ROOT) == GetAncestor(ours, GA_ROOT);
    }
#else
    Q_UNUSED(window)
    Q_UNUSED(inWindow)
#endif
    return std::nullopt;
}

} // namespace tk
