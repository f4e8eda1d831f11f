#pragma once
// The standard controls of a fixed-layout window.

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace tk {

// A label: plain text (blanks kept), sized to its text unless given bounds,
// its background painted opaquely in the parent's button-face colour unless
// given a colour.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);

    void setCaption(const QString& text);
    void setBackgroundColor(const QColor& color);
    void setTextColor(const QColor& color);
    // Keeps the label exactly at `bounds`, as a layout records them: a font
    // whose text would run wider is condensed just enough, so a substituted
    // font can neither push the label into its neighbours nor leave a strip
    // of its place to the background.
    void setBounds(const QRect& bounds);

protected:
    void changeEvent(QEvent* e) override;

private:
    void fitText();

    QRect bounds_; // none: the label sizes itself to its text
    bool fitting_ = false;
};

// A single-line edit field with no length limit. change() is raised after
// every change of the text, also synchronously inside setText() (nested when
// a handler sets the text from within its own change handler). The whole text
// is selected when the field receives the focus from the keyboard or when the
// window first gives it the focus; a mouse click places the caret instead.
//
// A long text pasted (keyboard, context menu, middle button), dropped or
// committed by an input method goes in as one replacement of the whole text,
// which clears the undo history: QLineEdit's own insertion keeps an undo
// record per character, which costs many times the text itself and runs out
// of memory long before the text would. Shorter insertions and typing keep
// Qt's undo steps.
//
// A paste or drop asks its source for the text once (an X selection owner may
// take seconds to answer) and inserts what it read as Qt's own paste would,
// with the same undo step and change events. A source without text (nobody
// owns the selection, an image only) changes nothing.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    // Insertions of at least this many characters replace the whole text.
    static constexpr qsizetype kLongInsertion = 1024;

    explicit TEdit(QWidget* parent);

    // Inserts `text` over the selection, or at the caret, as an edit of the
    // user's; the caret ends after it.
    void insertText(const QString& text);

signals:
    void change();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void pasteClipboard();
    void pasteFrom(QClipboard::Mode mode);
    void pasteText(const QString& pasted);
    void closeUndoStep();
    void replaceWithInsertion(const QString& inserted);

    bool hadFocus_ = false;
};

// A push button with an integer tag for the program's own use. Enter or
// Space on the focused button clicks it; no button is a default button.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);

    [[nodiscard]] int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

private:
    int tag_ = 0;
};

// A multi-line text area: both scroll bars, lines never wrapped, Tab moves the
// focus on. Lines are cleared and appended one at a time; within an update
// (beginUpdate()) they are collected and the area takes them all at once when
// the update ends, with the view at the first line.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    ~TMemo() override;

    void clearLines();
    void appendLine(const QString& line);

    class Update {
    public:
        explicit Update(TMemo& memo)
            : memo_(&memo)
        {
            ++memo_->updateDepth_;
        }
        ~Update();
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        TMemo* memo_;
    };
    [[nodiscard]] Update beginUpdate() { return Update(*this); }

protected:
    // Pasted or dropped text goes in as plain text in one edit step.
    void insertFromMimeData(const QMimeData* source) override;

private:
    void commitPending();

    int updateDepth_ = 0;
    std::optional<QString> pending_; // the whole text while an update collects lines
};

// A repeating timer, running from its creation; ticks arrive through the event loop.
class TTimer : public QTimer {
    Q_OBJECT
public:
    TTimer(QObject* owner, std::chrono::milliseconds interval);
};

} // namespace tk
