// Text going into the edit field by every way a user has besides typing:
// Ctrl+V, the context menu's paste, a drop and an input method's commit. A
// long text must end where Qt's own insertion puts a short one, in one step
// that leaves no undo record per character; a short one keeps Qt's undo.
#include "toolkit/controls.h"
#include "tests/window_test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// The field, its drop handler reachable: QApplication delivers a drop only
// within a drag that its own drag manager runs.
class Edit : public tk::TEdit {
public:
    using tk::TEdit::dropEvent;
    using tk::TEdit::TEdit;
};

enum class Way { CtrlV, ContextMenu, Drop, InputMethod, InsertText };

const QString kBefore = QStringLiteral("abcdef");
constexpr int kSelectionStart = 2; // "cd" selected (the caret after it), or the caret before "c"
constexpr int kSelectionLength = 2;

QString sample(qsizetype length)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QChar(u'0' + static_cast<char16_t>(i % 10));
    return text;
}

void pasteFromContextMenu(tk::TEdit& edit)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste"))
            paste = action;
    QVERIFY(paste);
    paste->trigger();
    menu->close();
}

void drop(Edit& edit, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPointF at = edit.inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    edit.dropEvent(&event);
}

void commit(tk::TEdit& edit, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&edit, &event);
}

} // namespace

class TestEditInsertion : public QObject {
    Q_OBJECT
private slots:
    void insertion_data();
    void insertion();
};

void TestEditInsertion::insertion_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("selected"); // "cd" selected, else the caret before "c"
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at"); // where the text goes in
    QTest::addColumn<int>("removed"); // how much of the old text it replaces there

    struct WayRow {
        const char* name;
        Way way;
        bool selected;
        int at;
        int removed;
    };
    const WayRow ways[] = {
        {"Ctrl+V over a selection", Way::CtrlV, true, 2, 2},
        {"Ctrl+V at the caret", Way::CtrlV, false, 2, 0},
        {"context menu over a selection", Way::ContextMenu, true, 2, 2},
        {"drop at the caret", Way::Drop, false, 2, 0},
        // Dropped at the caret, which ends the selection: the selection stays in the text.
        {"drop beside a selection", Way::Drop, true, 4, 0},
        {"input method over a selection", Way::InputMethod, true, 2, 2},
        {"insertText over a selection", Way::InsertText, true, 2, 2},
    };
    const int lengths[] = {1, tk::TEdit::kLongInsertion - 1, tk::TEdit::kLongInsertion, 1000000};
    for (const WayRow& w : ways)
        for (const int length : lengths)
            QTest::addRow("%s, %d characters", w.name, length) << w.way << w.selected << length << w.at << w.removed;
}

void TestEditInsertion::insertion()
{
    QFETCH(Way, way);
    QFETCH(bool, selected);
    QFETCH(int, length);
    QFETCH(int, at);
    QFETCH(int, removed);

    QWidget window;
    Edit edit(&window);
    edit.setGeometry(10, 10, 120, 21);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit.setFocus();
    edit.setText(kBefore);
    if (selected)
        edit.setSelection(kSelectionStart, kSelectionLength);
    else
        edit.setCursorPosition(kSelectionStart);
    const QSignalSpy changes(&edit, &tk::TEdit::change);

    const QString inserted = sample(length);
    switch (way) {
    case Way::CtrlV:
        QApplication::clipboard()->setText(inserted);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case Way::ContextMenu:
        QApplication::clipboard()->setText(inserted);
        pasteFromContextMenu(edit);
        break;
    case Way::Drop: drop(edit, inserted); break;
    case Way::InputMethod: commit(edit, inserted); break;
    case Way::InsertText: edit.insertText(inserted); break;
    }

    const QString expected = kBefore.left(at) + inserted + kBefore.mid(at + removed);
    QCOMPARE(edit.text().size(), expected.size());
    QVERIFY(edit.text() == expected);
    QCOMPARE(edit.cursorPosition(), at + length);
    QVERIFY(!edit.hasSelectedText());
    QVERIFY(changes.count() >= 1);

    const bool long_ = length >= tk::TEdit::kLongInsertion;
    QCOMPARE(edit.isUndoAvailable(), !long_);
    if (!long_) {
        edit.undo();
        QCOMPARE(edit.text(), kBefore);
    }
}

QOT_WINDOW_TEST_MAIN(TestEditInsertion)
#include "test_edit_insertion.moc"
