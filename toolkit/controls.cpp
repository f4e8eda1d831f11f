#include "toolkit/controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace tk {

// ---- TLabel ---------------------------------------------------------------

TLabel::TLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText); // keep leading and trailing blanks
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TLabel::setCaption(const QString& text)
{
    setText(text);
    autoSize();
}

void TLabel::setBackgroundColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Button, color);
    setPalette(p);
}

void TLabel::setTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TLabel::setMaximumTextWidth(int width)
{
    maximumTextWidth_ = width;
    autoSize();
}

void TLabel::autoSize()
{
    if (fitting_)
        return;
    fitting_ = true;
    QFont f = font();
    f.setStretch(QFont::AnyStretch);
    setFont(f);
    adjustSize();
    if (maximumTextWidth_ > 0 && width() > maximumTextWidth_) {
        // Condense in whole percent until the text fits.
        int stretch = std::max(50, maximumTextWidth_ * 100 / width());
        for (; stretch >= 50; --stretch) {
            f.setStretch(stretch);
            setFont(f);
            adjustSize();
            if (width() <= maximumTextWidth_)
                break;
        }
    }
    fitting_ = false;
}

void TLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        autoSize();
}

// ---- TEdit ----------------------------------------------------------------

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max()); // Qt's default caps at 32767
    connect(this, &QLineEdit::textChanged, this, &TEdit::change);
}

void TEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    const Qt::FocusReason reason = e->reason();
    const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    const bool firstFromWindow = !hadFocus_ && reason == Qt::ActiveWindowFocusReason;
    if (fromKeyboard || firstFromWindow)
        selectAll();
    hadFocus_ = true;
}

// ---- TButton --------------------------------------------------------------

TButton::TButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(true); // Enter clicks the focused button
    setDefault(false);
}

// ---- TMemo ----------------------------------------------------------------

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

TMemo::~TMemo() = default;

void TMemo::clearLines()
{
    if (updateDepth_ > 0)
        pending_ = QString();
    else
        clear();
}

void TMemo::appendLine(const QString& line)
{
    if (updateDepth_ == 0) {
        appendPlainText(line);
        return;
    }
    if (!pending_)
        pending_ = toPlainText();
    if (!pending_->isEmpty())
        *pending_ += u'\n';
    *pending_ += line;
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || source == nullptr || !source->hasText())
        return QPlainTextEdit::insertFromMimeData(source);
    // Qt's own path builds a document fragment first and copies it in, which
    // doubles the cost of a long paste; plain text needs no fragment.
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QStringList TMemo::lines() const
{
    return toPlainText().split(u'\n');
}

void TMemo::commitPending()
{
    if (!pending_)
        return;
    const QString text = std::move(*pending_);
    pending_.reset();
    setPlainText(text); // view and caret at the first line, first column
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

TMemo::Update::~Update()
{
    if (--memo_->updateDepth_ == 0)
        memo_->commitPending();
}

// ---- TTimer ---------------------------------------------------------------

TTimer::TTimer(QObject* owner, std::chrono::milliseconds interval)
    : QTimer(owner)
{
    setInterval(interval);
    start();
}

} // namespace tk
