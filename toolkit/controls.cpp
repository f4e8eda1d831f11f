#include "toolkit/controls.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include <limits>
#include <optional>

namespace tk {

// ---- TLabel ---------------------------------------------------------------

namespace {

constexpr int kNarrowest = 50; // percent: a label condenses its text no further

} // namespace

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
    fitText();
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

void TLabel::setBounds(const QRect& bounds)
{
    bounds_ = bounds;
    fitText();
}

void TLabel::fitText()
{
    if (fitting_)
        return;
    fitting_ = true;
    QFont f = font();
    f.setStretch(QFont::AnyStretch);
    setFont(f);
    if (bounds_.isValid()) {
        // Condense in whole percent, from the widest, until the text fits:
        // the text's width is whole pixels and not proportional to the
        // stretch, so no estimate can tell where to start.
        const int room = bounds_.width();
        for (int stretch = QFont::Unstretched - 1; sizeHint().width() > room && stretch >= kNarrowest; --stretch) {
            f.setStretch(stretch);
            setFont(f);
        }
        setGeometry(bounds_);
    } else {
        adjustSize();
    }
    fitting_ = false;
}

void TLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitText();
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

void TEdit::insertText(const QString& text)
{
    if (text.size() < kLongInsertion)
        insert(text);
    else
        replaceWithInsertion(text);
}

void TEdit::replaceWithInsertion(const QString& inserted)
{
    const QString current = text();
    const qsizetype from = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype to = hasSelectedText() ? selectionEnd() : from;
    // Over the whole text the inserted text is taken as it is, shared, not copied.
    QString replaced;
    if (from == 0 && to == current.size()) {
        replaced = inserted;
    } else {
        replaced.reserve(current.size() - (to - from) + inserted.size());
        replaced.append(QStringView(current).left(from)).append(inserted).append(QStringView(current).mid(to));
    }
    setText(replaced); // one change; the undo history is cleared
    if (text() == replaced) // unless the change handler has set a text of its own
        setCursorPosition(static_cast<int>(from + inserted.size()));
}

namespace {

// What a paste key pastes, as Qt's line edit decides it: Ctrl+Shift+Insert
// the X selection where there is one, every other paste key the clipboard.
QClipboard::Mode pasteSourceOf(const QKeyEvent& e)
{
    const bool selectionKey = e.key() == Qt::Key_Insert && e.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    return selectionKey && QGuiApplication::clipboard()->supportsSelection() ? QClipboard::Selection
                                                                             : QClipboard::Clipboard;
}

// The text that `data` carries, or nothing when it carries none (an X
// selection nobody owns, an image only). Asking for the formats costs no
// data request; text() is the one request to the owner, which may be slow.
std::optional<QString> textOf(const QMimeData* data)
{
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace

void TEdit::pasteFrom(QClipboard::Mode mode)
{
    if (const std::optional<QString> pasted = textOf(QGuiApplication::clipboard()->mimeData(mode)))
        pasteText(*pasted);
}

void TEdit::pasteText(const QString& pasted)
{
    if (pasted.size() >= kLongInsertion)
        return replaceWithInsertion(pasted);
    // As Qt's own paste: nothing without a text or a selection, else an undo step of its own.
    if (pasted.isEmpty() && !hasSelectedText())
        return;
    closeUndoStep();
    insert(pasted);
    closeUndoStep();
}

void TEdit::closeUndoStep()
{
    // Qt's line edit closes its undo step whenever the caret moves, and when
    // it removes a selection. Moving the caret off and back closes it and
    // leaves text, selection and caret as they were.
    if (hasSelectedText())
        return;
    const int at = cursorPosition();
    const int off = at > 0 ? at - 1 : at + 1;
    if (off > text().size())
        return; // an empty field: no step to close
    setCursorPosition(off);
    setCursorPosition(at);
}

void TEdit::pasteClipboard()
{
    pasteFrom(QClipboard::Clipboard);
}

void TEdit::keyPressEvent(QKeyEvent* e)
{
    // Pastes are read here once and inserted as Qt's own paste inserts them:
    // Qt would ask the owner again. A source without text changes nothing.
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        pasteFrom(pasteSourceOf(*e));
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // The middle button pastes the X selection at the caret the press placed.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (e->button() == Qt::MiddleButton && !isReadOnly() && clipboard->supportsSelection()) {
        if (const std::optional<QString> selection = textOf(clipboard->mimeData(QClipboard::Selection))) {
            deselect();
            insertText(*selection); // Qt's middle-button paste is a plain insertion
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // QLineEdit's own menu, its paste entry routed through pasteClipboard().
    QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu)
        return;
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(u'\t', 0, 0) == pasteText) {
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, &TEdit::pasteClipboard);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TEdit::dropEvent(QDropEvent* e)
{
    // A drag from the field itself moves its own text; Qt handles that.
    if (e->source() == this || isReadOnly())
        return QLineEdit::dropEvent(e);
    const std::optional<QString> dropped = textOf(e->mimeData());
    if (!dropped) {
        e->ignore();
        update(); // the drop caret goes, as after Qt's own refusal
        return;
    }
    if (dropped->size() >= kLongInsertion) {
        setCursorPosition(cursorPositionAt(e->position().toPoint())); // also drops the selection
        e->acceptProposedAction();
        return replaceWithInsertion(*dropped);
    }
    // Qt's own drop, handed the text already read so that it does not ask the source again.
    QMimeData read;
    read.setText(*dropped);
    QDropEvent readDrop(e->position(), e->possibleActions(), &read, e->buttons(), e->modifiers());
    QLineEdit::dropEvent(&readDrop);
    if (readDrop.isAccepted())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TEdit::inputMethodEvent(QInputMethodEvent* e)
{
    const bool plainCommit =
        e->preeditString().isEmpty() && e->replacementLength() == 0 && e->commitString().size() >= kLongInsertion;
    if (!plainCommit || isReadOnly())
        return QLineEdit::inputMethodEvent(e);
    replaceWithInsertion(e->commitString());
    e->accept();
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
    // Only text is pasted or dropped here. Data without any (as an X selection
    // that nobody owns reads) is left alone: Qt's own path crashes on it.
    if (isReadOnly() || source == nullptr || !source->hasText())
        return;
    // Qt's own path builds a document fragment first and copies it in, which
    // doubles the cost of a long paste; plain text needs no fragment.
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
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
