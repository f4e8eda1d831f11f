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
#include <QImage>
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

// The field in a shown window, focused, holding kBefore once ready().
struct ShownField {
    ShownField()
    {
        edit.setGeometry(10, 10, 120, 21);
        window.show();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        edit.setFocus();
        edit.setText(kBefore);
        return true;
    }
    QWidget window;
    Edit edit{&window};
};

QString sample(qsizetype length)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QChar(u'0' + static_cast<char16_t>(i % 10));
    return text;
}

void pasteFromContextMenu(QLineEdit& edit)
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

void drop(Edit& edit, const QMimeData& mime)
{
    const QPointF at = edit.inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    edit.dropEvent(&event);
}

void drop(Edit& edit, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    drop(edit, mime);
}

// Data without text: nothing at all (as an X selection nobody owns reads), or an image only.
void fillWithoutText(QMimeData& mime, bool image)
{
    if (!image)
        return;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    mime.setImageData(picture);
}

void commit(tk::TEdit& edit, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&edit, &event);
}

enum class PasteKey { CtrlV, ShiftInsert, ContextMenu };

void paste(QLineEdit& edit, PasteKey key)
{
    switch (key) {
    case PasteKey::CtrlV: QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier); break;
    case PasteKey::ShiftInsert: QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier); break;
    case PasteKey::ContextMenu: pasteFromContextMenu(edit); break;
    }
}

// What a line edit shows along a paste between typing, then at each undo
// step back to the start and at a redo: its text and caret, and every
// change it signals.
QStringList pasteTrace(QLineEdit& edit, const QString& before, int selectionStart, int selectionLength,
                       const QString& typedBefore, PasteKey key)
{
    QStringList trace;
    QObject::connect(&edit, &QLineEdit::textEdited, [&trace](const QString& t) { trace << "edited " + t; });
    QObject::connect(&edit, &QLineEdit::textChanged, [&trace](const QString& t) { trace << "changed " + t; });
    const auto state = [&] {
        trace << QStringLiteral("%1 caret %2 selected %3")
                     .arg(edit.text())
                     .arg(edit.cursorPosition())
                     .arg(edit.selectedText());
    };
    edit.setFocus();
    edit.setText(before);
    edit.setCursorPosition(selectionStart);
    QTest::keyClicks(&edit, typedBefore);
    if (selectionLength > 0)
        edit.setSelection(selectionStart, selectionLength);
    paste(edit, key);
    state();
    QTest::keyClicks(&edit, QStringLiteral("6"));
    state();
    for (int step = 0; step < 8 && edit.isUndoAvailable(); ++step) {
        edit.undo();
        state();
    }
    edit.redo();
    state();
    return trace;
}

} // namespace

class TestEditInsertion : public QObject {
    Q_OBJECT
private slots:
    void insertion_data();
    void insertion();
    void withoutTextNothingChanges_data();
    void withoutTextNothingChanges();
    void shortPasteIsQtsOwn_data();
    void shortPasteIsQtsOwn();
};

void TestEditInsertion::insertion_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("selected"); // "cd" selected, else the caret before "c"
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at"); // where the text goes in
    QTest::addColumn<int>("removed"); // how much of the old text it replaces there
    QTest::addColumn<bool>("oneStep"); // goes in as one replacement, leaving no undo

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
    // The threshold as the README documents it, not derived from the constant.
    const std::pair<int, bool> lengths[] = {{1, false}, {1023, false}, {1024, true}, {1000000, true}};
    for (const WayRow& w : ways)
        for (const auto& [length, oneStep] : lengths)
            QTest::addRow("%s, %d characters", w.name, length)
                << w.way << w.selected << length << w.at << w.removed << oneStep;
}

void TestEditInsertion::insertion()
{
    QFETCH(Way, way);
    QFETCH(bool, selected);
    QFETCH(int, length);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(bool, oneStep);

    ShownField field;
    QVERIFY(field.ready());
    Edit& edit = field.edit;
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

    QCOMPARE(edit.isUndoAvailable(), !oneStep);
    if (!oneStep) {
        edit.undo();
        QCOMPARE(edit.text(), kBefore);
    }
}

void TestEditInsertion::withoutTextNothingChanges_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("image");
    const std::pair<const char*, Way> ways[] = {
        {"Ctrl+V", Way::CtrlV},
        {"context menu", Way::ContextMenu},
        {"drop", Way::Drop},
    };
    for (const auto& [name, way] : ways)
        for (const bool image : {false, true})
            QTest::addRow("%s, %s", name, image ? "an image only" : "no data") << way << image;
}

void TestEditInsertion::withoutTextNothingChanges()
{
    QFETCH(Way, way);
    QFETCH(bool, image);

    ShownField field;
    QVERIFY(field.ready());
    Edit& edit = field.edit;
    edit.setSelection(kSelectionStart, kSelectionLength);
    const QSignalSpy changes(&edit, &tk::TEdit::change);

    if (way == Way::Drop) {
        QMimeData mime;
        fillWithoutText(mime, image);
        drop(edit, mime);
    } else {
        auto* mime = new QMimeData; // the clipboard owns it
        fillWithoutText(*mime, image);
        QApplication::clipboard()->setMimeData(mime);
        if (way == Way::CtrlV)
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        else
            pasteFromContextMenu(edit);
    }
    QCOMPARE(edit.text(), kBefore);
    QCOMPARE(edit.selectedText(), kBefore.mid(kSelectionStart, kSelectionLength));
    QCOMPARE(changes.count(), 0);
}

void TestEditInsertion::shortPasteIsQtsOwn_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectionStart"); // the caret without a selection
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("typedBefore"); // at the caret, before the selection is made
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("key"); // a PasteKey

    struct Case {
        const char* name;
        const char* before;
        int selectionStart;
        int selectionLength;
        const char* typedBefore;
        const char* pasted;
    };
    // clang-format off
    const Case cases[] = {
        {"after typing, at the end", "12", 2, 0, "3", "45"},
        {"after typing, in the middle", "12", 1, 0, "3", "45"},
        {"at the start, nothing typed", "12", 0, 0, "", "45"},
        {"into an empty field", "", 0, 0, "", "45"},
        {"over a selection", "12345", 1, 2, "", "ab"},
        {"over the whole text", "12345", 0, 5, "", "ab"},
        {"an empty text over a selection", "12345", 1, 2, "", ""},
        {"an empty text at the caret after typing", "12", 2, 0, "3", ""},
    };
    // clang-format on
    const std::pair<const char*, PasteKey> keys[] = {
        {"Ctrl+V", PasteKey::CtrlV},
        {"Shift+Insert", PasteKey::ShiftInsert},
        {"context menu", PasteKey::ContextMenu},
    };
    for (const Case& c : cases)
        for (const auto& [keyName, key] : keys)
            QTest::addRow("%s, %s", c.name, keyName)
                << QString::fromUtf8(c.before) << c.selectionStart << c.selectionLength
                << QString::fromUtf8(c.typedBefore) << QString::fromUtf8(c.pasted) << static_cast<int>(key);
}

// A short paste reads the clipboard once and inserts what it read; the field
// must then show, signal and undo exactly as Qt's own line edit does.
void TestEditInsertion::shortPasteIsQtsOwn()
{
    QFETCH(QString, before);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, typedBefore);
    QFETCH(QString, pasted);
    QFETCH(int, key);

    QWidget window;
    tk::TEdit field(&window);
    QLineEdit bare(&window);
    field.setGeometry(10, 10, 120, 21);
    bare.setGeometry(10, 40, 120, 21);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::clipboard()->setText(pasted);

    const auto way = static_cast<PasteKey>(key);
    const QStringList want = pasteTrace(bare, before, selectionStart, selectionLength, typedBefore, way);
    const QStringList got = pasteTrace(field, before, selectionStart, selectionLength, typedBefore, way);
    QCOMPARE(got, want);
}

QOT_WINDOW_TEST_MAIN(TestEditInsertion)
#include "test_edit_insertion.moc"
