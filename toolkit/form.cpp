#include "toolkit/form.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace tk {

// The window's background: tracks the mouse and reports the moves that are
// its own. Qt hands a move to the widget under the pointer, or, while a button
// is held, to the widget that took the press; a child that ignores the move
// passes it up to the background. So a move counts only when the background
// itself received it: no child under the pointer for a plain move, and for a
// drag, a press that landed on the bare background.
class Client : public QWidget {
public:
    explicit Client(TForm* form)
        : QWidget(form),
          form_(form)
    {
        setObjectName(QStringLiteral("client"));
        setMouseTracking(true);
        setBackgroundRole(QPalette::Button); // the button face, as classic forms paint
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->buttons() == e->button()) // the first button of a drag decides whose it is
            dragIsOwn_ = isBare(e->position());
        QWidget::mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->buttons() == Qt::NoButton)
            dragIsOwn_ = false;
        QWidget::mouseReleaseEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() == Qt::NoButton)
            dragIsOwn_ = false;
        const bool own = e->buttons() == Qt::NoButton ? isBare(e->position()) : dragIsOwn_;
        if (own)
            emit form_->mouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
        QWidget::mouseMoveEvent(e);
    }

private:
    // No child takes the pointer here (hidden children and those transparent
    // for the mouse do not).
    [[nodiscard]] bool isBare(QPointF position) const { return childAt(position.toPoint()) == nullptr; }

    TForm* form_;
    bool dragIsOwn_ = false; // the held buttons were pressed on the bare background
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
    if (e->type() == QEvent::Show && !isActiveWindow())
        activateWindow(); // with no window manager nothing else gives the window the keyboard
    return QScrollArea::event(e);
}

void TForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LocaleChange)
        calendar_.reloadLocaleSettings();
    QScrollArea::changeEvent(e);
}

} // namespace tk
