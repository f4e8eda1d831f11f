#pragma once
// A top-level window laid out in fixed client pixels.
//
// The window is a scroll area whose single child, the client, is the
// window's own background: controls are placed on it at fixed positions and
// never move. When the window is made smaller than the controls' extent the
// window gains scroll bars; when it is made larger the client grows with it.
//
// Movement over the bare background raises mouseMove(). Whether a movement
// counts is decided by its point alone, whatever buttons are held and
// wherever they were pressed, also during a drag and drop: over the client's
// shown area where no visible child lies (labels, picture boxes, edit
// fields, buttons, text areas), it counts; over a child, the window's own
// scroll bars, or outside the client area during a drag, it does not. Hidden
// children take nothing. The point is the one the movement carries in the
// window, never its screen point mapped through where the window is by the
// time the movement is handled. A movement counts only while the pointer is
// over this window: not after it has left for another window, nor, during a
// drag, where another window lies on top (pointer_over.h). Where the
// platform's Enter stands for the movement that brought the pointer in
// (Windows, window_system.h), the Enter counts as that movement.
//
// The outer geometry counts the frame and title bar, as a layout records it.
// On Windows the system takes it as the window's rectangle just before the
// window first appears (window_system.h). X11 window managers report the
// frame only after the window is mapped, so there the window is placed at
// the outer position, shown at the outer size as its client size, and shrunk
// by the frame once, when the frame becomes known. Without a window manager
// there is no frame and the outer size is the client size. Wayland ignores
// the position; the size is still honoured.
//
// Screen readers meet the window as a frame named by its caption.

#include "toolkit/calendar.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>

#include <memory>

namespace tk {

class Client;

class TForm : public QScrollArea {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // The background on which controls are placed.
    [[nodiscard]] QWidget* client() const;

    void setCaption(const QString& caption);
    void setOuterGeometry(const QRect& outer);
    // The extent of the controls; below it the window scrolls.
    void setClientExtent(const QSize& extent);

    // The user's date and short date format, re-read on locale changes and,
    // on Windows, whenever the system announces a change of settings.
    [[nodiscard]] Calendar& calendar() { return calendar_; }
    [[nodiscard]] const Calendar& calendar() const { return calendar_; }

signals:
    // Pointer movement over the bare background, in client coordinates.
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fitOuterSizeToFrame();
    void placeOuterRectOnShow();
    void watchPointer();
    [[nodiscard]] bool isBareBackground(QPoint inWindow) const;
    [[nodiscard]] bool pointerIsOverWindow(QPoint inWindow, Qt::MouseButtons held) const;
    void reportMove(QPointF inWindow, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                    bool knownUnderPointer);

    Client* client_;
    QPointer<QWindow> watched_; // the platform window whose movements count
    bool pointerInside_ = true; // no Leave without an Enter back since the last movement
    QRect outer_;
    bool outerSizeFitted_ = false;
    bool outerPlaced_ = false; // the platform was asked to take the outer rectangle as it is
    Calendar calendar_;
    std::unique_ptr<QAbstractNativeEventFilter> settingChanges_; // Windows only
};

} // namespace tk
