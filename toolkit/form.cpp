#include "toolkit/form.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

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

bool TForm::isBareBackground(QPointF globalPosition) const
{
    // Within the part of the client the window shows (not its scroll bars),
    // where no visible child lies: hidden children and those transparent for
    // the mouse take nothing.
    const QPoint inViewport = viewport()->mapFromGlobal(globalPosition).toPoint();
    if (!viewport()->rect().contains(inViewport))
        return false;
    return client_->childAt(client_->mapFromGlobal(globalPosition).toPoint()) == nullptr;
}

bool TForm::eventFilter(QObject* watched, QEvent* e)
{
    // Every movement over the window reaches its platform window first, also
    // while a button is held, whichever widget took the press, and also
    // outside the window during a drag. It counts by where it happens alone.
    if (watched == watched_ && e->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(e);
        if (isBareBackground(move->globalPosition()))
            emit mouseMove(move->buttons(), move->modifiers(),
                           client_->mapFromGlobal(move->globalPosition()).toPoint());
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
