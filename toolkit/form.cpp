#include "toolkit/form.h"

#include "toolkit/pointer_over.h"
#include "toolkit/window_system.h"

#include <QAccessibleWidget>
#include <QDropEvent>
#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#ifdef Q_OS_WIN
#include "toolkit/locale_settings_win.h"
#endif

namespace tk {

// The window's background, painted in the button face. Which movements it
// reports is decided by the window (TForm::eventFilter), not by which widget
// Qt hands a move to.
class Client : public QWidget {
public:
    explicit Client(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("client"));
        setMouseTracking(true);
        setBackgroundRole(QPalette::Button); // the button face, as classic forms paint
        setAutoFillBackground(true);
    }
};

namespace {

// Assistive technology knows a top-level window with a title by the role of a
// frame, named by its caption; a scroll area would be a mere grouping.
QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    auto* form = qobject_cast<TForm*>(object);
    if (form == nullptr || className != QLatin1String(TForm::staticMetaObject.className()) || !form->isWindow())
        return nullptr;
    return new QAccessibleWidget(form, QAccessible::Window); // Qt owns it
}

} // namespace

TForm::TForm(QWidget* parent)
    : QScrollArea(parent),
      client_(new Client(this))
{
    QAccessible::installFactory(formAccessible); // kept once, until the application ends
    setFrameShape(QFrame::NoFrame);
    // The scroll area itself takes no focus: no invisible Tab stop, and a click
    // on the background leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(client_);
    client_->setBackgroundRole(QPalette::Button);
    setBackgroundRole(QPalette::Button);
#ifdef Q_OS_WIN
    // Qt on Windows turns no change of settings into a LocaleChange.
    settingChanges_ = std::make_unique<SettingChangeFilter>([this] { calendar_.reloadLocaleSettings(); });
#endif
}

TForm::~TForm() = default;

QWidget* TForm::client() const
{
    return client_;
}

void TForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TForm::setOuterGeometry(const QRect& outer)
{
    outer_ = outer;
    outerSizeFitted_ = false;
    outerPlaced_ = false;
    move(outer.topLeft()); // move() places the frame where there is one
    resize(outer.size());
    fitOuterSizeToFrame();
}

void TForm::setClientExtent(const QSize& extent)
{
    client_->setMinimumSize(extent);
}

void TForm::fitOuterSizeToFrame()
{
    if (outerSizeFitted_ || outer_.isNull() || windowHandle() == nullptr)
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    outerSizeFitted_ = true;
    resize(outer_.width() - frame.left() - frame.right(), outer_.height() - frame.top() - frame.bottom());
}

void TForm::placeOuterRectOnShow()
{
    // Qt has set the client area; the window is not on the screen yet. Where
    // the platform knows its frame by now, it takes the outer rectangle as
    // it is, and no later frame changes the size.
    if (outerPlaced_ || outer_.isNull() || !watched_)
        return;
    outerPlaced_ = true;
    if (placeOuterRect(*watched_, outer_))
        outerSizeFitted_ = true;
}

bool TForm::event(QEvent* e)
{
    // The frame becomes known at the first move after the window manager
    // reparents the window, before the first expose.
    if (e->type() == QEvent::Move || e->type() == QEvent::Show)
        fitOuterSizeToFrame();
    if (e->type() == QEvent::Show)
        watchPointer();
    if (e->type() == QEvent::Show && !isActiveWindow())
        activateWindow(); // with no window manager nothing else gives the window the keyboard
    return QScrollArea::event(e);
}

void TForm::watchPointer()
{
    QWindow* window = windowHandle();
    if (window == watched_)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = window;
    if (watched_)
        watched_->installEventFilter(this);
}

bool TForm::isBareBackground(QPoint inWindow) const
{
    // Within the part of the client the window shows (not its scroll bars),
    // where no visible child lies: hidden children and those transparent for
    // the mouse take nothing. Window points are the form's own.
    if (!viewport()->rect().contains(viewport()->mapFrom(this, inWindow)))
        return false;
    return client_->childAt(client_->mapFrom(this, inWindow)) == nullptr;
}

bool TForm::pointerIsOverWindow(QPoint inWindow, Qt::MouseButtons held) const
{
    // With a button held the window hears of no Leave until the release; the
    // platform, where it can, says whether another window lies on top there.
    if (held != Qt::NoButton && watched_) {
        if (const std::optional<bool> onTop = showsOnTopAt(*watched_, inWindow))
            return *onTop;
    }
    return pointerInside_;
}

void TForm::reportMove(QPointF inWindow, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                       bool knownUnderPointer)
{
    const QPoint at = inWindow.toPoint();
    if (isBareBackground(at) && (knownUnderPointer || pointerIsOverWindow(at, buttons)))
        emit mouseMove(buttons, modifiers, client_->mapFrom(this, at));
}

bool TForm::eventFilter(QObject* watched, QEvent* e)
{
    // Every movement over the window reaches its platform window first, also
    // while a button is held, whichever widget took the press, and also
    // outside the window during a drag; during a drag and drop, as drag
    // moves. It counts by where it happens alone.
    if (watched == watched_) {
        switch (e->type()) {
        case QEvent::Show: placeOuterRectOnShow(); break;
        case QEvent::Enter:
            pointerInside_ = true;
            if (enterIsMovement()) // the platform's movement into the window, carried by the Enter alone
                reportMove(static_cast<QEnterEvent*>(e)->position(), QGuiApplication::mouseButtons(),
                           QGuiApplication::keyboardModifiers(), true);
            break;
        case QEvent::Leave: pointerInside_ = false; break;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(e);
            if (move->buttons() == Qt::NoButton)
                pointerInside_ = true; // ungrabbed, the pointer moves over the window that hears it
            reportMove(move->position(), move->buttons(), move->modifiers(), false);
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The platform sends drag-and-drop moves only to the window under the pointer.
            const auto* move = static_cast<QDragMoveEvent*>(e);
            reportMove(move->position(), move->buttons(), move->modifiers(), true);
            break;
        }
        default: break;
        }
    }
    return QScrollArea::eventFilter(watched, e);
}

void TForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LocaleChange)
        calendar_.reloadLocaleSettings();
    QScrollArea::changeEvent(e);
}

} // namespace tk
