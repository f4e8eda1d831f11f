#pragma once
// What the platform of a top-level window does in its own way: how the
// window's outer rectangle is set, and what the pointer's Enter stands for.
// window_system_win.cpp for Windows, window_system_posix.cpp elsewhere.

#include <QRect>

class QWindow;

namespace tk {

// Gives the top-level `window` the outer rectangle `outer`, frame and title
// bar included (logical pixels, scaled to the screen's density as every
// position is), when the platform knows the window's frame before it is
// shown. Called as the window is about to appear (its Show), once Qt has set
// its client area, so that it appears there at once. Returns false where the
// frame is not known by then (X11: the window manager frames a window only
// once it is mapped) or there is none (offscreen): the caller fits the
// window to its frame itself. On Windows the outer rectangle is the system's
// window rectangle (GetWindowRect), invisible resize borders included, which
// Qt's frame geometry leaves out; it is set in device pixels, exactly.
bool placeOuterRect(QWindow& window, const QRect& outer);

// Whether the pointer's Enter into a window stands for a movement of the
// pointer to the Enter's position. On Windows it does: Qt turns the
// WM_MOUSEMOVE that brings the pointer in from outside (a fast move, a warp,
// a covering window closing under a resting pointer) into the Enter alone,
// with no mouse-move event for it. Elsewhere that movement arrives as a move
// of its own.
[[nodiscard]] bool enterIsMovement();

} // namespace tk
