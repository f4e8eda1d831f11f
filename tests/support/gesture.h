#pragma once
// Pointer gestures for table-driven tests: moves, presses and releases at
// client points, played through the platform window as a real pointer
// arrives, with any number of buttons held at once.

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QTest>
#include <QWindow>

#include <functional>

struct GestureStep {
    enum Kind { Move, Press, Release };
    Kind kind = Move;
    QPoint at;
    Qt::MouseButton button = Qt::NoButton;
};
using Gesture = QList<GestureStep>;
Q_DECLARE_METATYPE(Gesture)

namespace gesture {

inline GestureStep move(QPoint at)
{
    return {GestureStep::Move, at, Qt::NoButton};
}
inline GestureStep press(Qt::MouseButton button, QPoint at)
{
    return {GestureStep::Press, at, button};
}
inline GestureStep release(Qt::MouseButton button, QPoint at)
{
    return {GestureStep::Release, at, button};
}

// The pointer to `from`, `button` pressed there, moves along `path`, and the
// button released at the path's last point.
inline Gesture drag(Qt::MouseButton button, QPoint from, const QList<QPoint>& path)
{
    Gesture g{move(from), press(button, from)};
    for (const QPoint p : path)
        g << move(p);
    g << release(button, path.isEmpty() ? from : path.constLast());
    return g;
}

// Plays `steps` into `window`; `toWindow` maps a client point to the
// window's coordinates. `afterFirstPress` runs once the first button is down.
inline void play(QWindow* window, const std::function<QPoint(QPoint)>& toWindow, const Gesture& steps,
                 const std::function<void()>& afterFirstPress = {})
{
    bool pressed = false;
    for (const GestureStep& s : steps) {
        switch (s.kind) {
        case GestureStep::Move: QTest::mouseMove(window, toWindow(s.at)); break;
        case GestureStep::Press:
            QTest::mousePress(window, s.button, {}, toWindow(s.at));
            if (!pressed && afterFirstPress)
                afterFirstPress();
            pressed = true;
            break;
        case GestureStep::Release: QTest::mouseRelease(window, s.button, {}, toWindow(s.at)); break;
        }
    }
}

// The three buttons, named for row titles, and for each the one pressed
// second during a drag.
struct ButtonPair {
    const char* name;
    Qt::MouseButton first;
    Qt::MouseButton second;
};
inline constexpr ButtonPair kButtons[] = {
    {"left", Qt::LeftButton, Qt::RightButton},
    {"right", Qt::RightButton, Qt::MiddleButton},
    {"middle", Qt::MiddleButton, Qt::LeftButton},
};

} // namespace gesture
