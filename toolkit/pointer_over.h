#pragma once
// Whether a point of a window of ours is covered by another program's window
// stacked above it, as the windowing system sees the screen now.
//
// While a button is held, Qt holds back the pointer's Leave until the
// release, so during a drag a window cannot tell from its own events that
// the pointer has gone over a window that covers it. Only the windowing
// system knows what lies on top there.

#include <QPoint>

#include <optional>

class QWindow;

namespace tk {

// True when `window` itself (or a window inside it) is what shows at
// `inWindow`, a point of the window in its own coordinates; false when
// another window lies on top there; nothing when the platform gives no such
// answer (offscreen, Wayland).
// Asks the X server on X11 and the window manager of Windows on Windows.
[[nodiscard]] std::optional<bool> showsOnTopAt(const QWindow& window, QPoint inWindow);

} // namespace tk
