// The exponent field's clamp and the listings the base buttons make.
#include "tests/form_fixture.h"
#include "tests/support/gmp_power.h"
#include "tests/support/memo_lines.h"
#include "tests/window_test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>

// Drives the form as a user would, with keys, clipboard and mouse, and checks what the exponent
// field and the list then hold. Text reaching Edit1 raises its change signal, on which the clamp
// may replace it; a click on a base button then lists the powers of that base in Memo1, one per
// line, up to the exponent. init builds a fresh form before every test and every data row, and
// cleanup destroys it, so no text, listing or focus carries over. The helpers paste, press and
// memoLines reach the form through that fixture and work only between the two.
class TestPowerListing : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture = std::make_unique<FormFixture>(); }
    void cleanup() { fixture.reset(); }

    void clampPasted_data();
    void clampPasted();
    // Shares the rows of clampPasted, so both ways in are held to the same results; the "lines"
    // column goes unread there.
    void clampSetByProgram_data() { clampPasted_data(); }
    void clampSetByProgram();
    void clampTyped_data();
    void clampTyped();
    void clampRunsNestOneLevel_data();
    void clampRunsNestOneLevel();
    void clampSetByProgramRunsTwice();
    void listings_data();
    void listings();
    void everyButtonListsItsBaseExactly();
    void emptyFieldKeepsListing();
    void listingReplacesEverything();
    void viewStartsAtTopLeft();
    void valueBelowOneClearsTheList();
    void pasteIntoListIsPlainTextInOneStep();
    void pasteWithoutTextChangesNothing_data();
    void pasteWithoutTextChangesNothing();

private:
    TForm1& form() { return fixture->form; }
    void paste(const QString& text)
    {
        // Selecting everything first makes the paste replace the old text in one change instead of
        // adding to it.
        form().Edit1->setFocus(Qt::TabFocusReason);
        form().Edit1->selectAll();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(form().Edit1, Qt::Key_V, Qt::ControlModifier);
    }
    // Buttons are numbered from 1: button 1 is base 2, and the last is number kBaseButtons.size().
    void press(std::size_t button) { QTest::mouseClick(form().Button(button), Qt::LeftButton); }
    QStringList memoLines() const { return test_support::memoLines(*fixture->form.Memo1); }
    std::unique_ptr<FormFixture> fixture;
};

// Each row gives the text put in, the text the field keeps and the number of lines button 1 then
// lists. A value below 1 becomes "1" and one above 150 becomes "150"; a value within the bounds
// leaves the text exactly as written, blanks, signs and trailing letters included.
void TestPowerListing::clampPasted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("lines");

    // clang-format off
    QTest::newRow("0") << "0" << "1" << 1;
    QTest::newRow("-0") << "-0" << "1" << 1;
    QTest::newRow("-3") << "-3" << "1" << 1;
    QTest::newRow("lone -") << "-" << "1" << 1;
    QTest::newRow("lone +") << "+" << "1" << 1;
    QTest::newRow("lone $") << "$" << "1" << 1;
    QTest::newRow("abc") << "abc" << "1" << 1;
    // Blanks count as a value below 1, unlike a truly empty field, which is left alone.
    QTest::newRow("three blanks") << "   " << "1" << 1;
    QTest::newRow("Cyrillic") << QStringLiteral("пять") << "1" << 1;
    // A value of exactly 1, the lower bound, is kept as written.
    QTest::newRow("1") << "1" << "1" << 1;
    QTest::newRow("01") << "01" << "01" << 1;
    QTest::newRow("+1") << "+1" << "+1" << 1;
    QTest::newRow("1abc") << "1abc" << "1abc" << 1;
    QTest::newRow("blank 1") << " 1" << " 1" << 1;
    QTest::newRow("$1") << "$1" << "$1" << 1;
    QTest::newRow("150") << "150" << "150" << 150;
    QTest::newRow("151") << "151" << "150" << 150;
    QTest::newRow("999") << "999" << "150" << 150;
    QTest::newRow("1500") << "1500" << "150" << 150;
    // In 32 bits this is 1410065407, still positive and above 150, so it ends at the upper bound.
    QTest::newRow("9999999999") << "9999999999" << "150" << 150;
    QTest::newRow("2147483647") << "2147483647" << "150" << 150;
    // One past the largest 32-bit int wraps to -2147483648, which is below 1, so the field drops
    // to "1" rather than "150".
    QTest::newRow("2147483648 wraps") << "2147483648" << "1" << 1;
    QTest::newRow("2147483649 wraps") << "2147483649" << "1" << 1;
    QTest::newRow("12abc") << "12abc" << "12abc" << 12;
    // Read as 5, with the minus not applied, so the text stays and five lines follow; plain "-3"
    // above counts as negative and becomes "1".
    QTest::newRow("-5x") << "-5x" << "-5x" << 5;
    QTest::newRow("blank 7") << " 7" << " 7" << 7;
    QTest::newRow("two blanks 7") << "  7" << "  7" << 7;
    QTest::newRow("four blanks 12") << "    12" << "    12" << 12;
    QTest::newRow("7 blank") << "7 " << "7 " << 7;
    QTest::newRow("+5") << "+5" << "+5" << 5;
    QTest::newRow("007") << "007" << "007" << 7;
    // "$", "x" and "0x" mark hexadecimal, so 10 means 16 lines.
    QTest::newRow("$10") << "$10" << "$10" << 16;
    QTest::newRow("x10") << "x10" << "x10" << 16;
    QTest::newRow("0x10") << "0x10" << "0x10" << 16;
    // Hexadecimal 96 is 9 * 16 + 6 = 150, the upper bound itself, and stays as written. $97 is 151
    // and is replaced by the decimal "150".
    QTest::newRow("$96") << "$96" << "$96" << 150;
    QTest::newRow("$97") << "$97" << "150" << 150;
    // The length of 6 is passed because the text would otherwise end at the zero character. The
    // number stops there, giving 12, while the field keeps all six characters.
    const QString twelveThenZero = QString::fromUtf16(u"12\0" "999", 6);
    QTest::newRow("12 then zero char") << twelveThenZero << twelveThenZero << 12;
    // clang-format on
}

void TestPowerListing::clampPasted()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, lines);
    paste(text);
    QCOMPARE(form().Edit1->text(), after);
    // The line count shows which value the listing read from the text, which the text alone does
    // not tell for inputs such as "$10".
    press(1);
    QCOMPARE(memoLines().size(), lines);
}

void TestPowerListing::clampSetByProgram()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    form().Edit1->setText(text);
    QCOMPARE(form().Edit1->text(), after);
}

void TestPowerListing::clampTyped_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    // clang-format off
    QTest::newRow("minus into empty") << "" << "-" << "1";
    QTest::newRow("dollar into empty") << "" << "$" << "1";
    QTest::newRow("fourth digit after 150") << "150" << "7" << "150";
    // Goes through "15" and "150"; the last key makes "1500", which is cut back to "150".
    QTest::newRow("500 after 1") << "1" << "500" << "150";
    QTest::newRow("digits within bounds") << "" << "149" << "149";
    // "0" turns into "1" at once, and the 5 is then added behind it. This relies on the cursor
    // being at the end after the clamp sets its text.
    QTest::newRow("zero then digit") << "" << "05" << "15";
    QTest::newRow("letter after digits") << "" << "12a" << "12a";
    // clang-format on
}

void TestPowerListing::clampTyped()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    form().Edit1->setText(start);
    form().Edit1->setFocus(Qt::MouseFocusReason);
    // With a selection left, the first key would replace the start text instead of extending it.
    form().Edit1->deselect();
    form().Edit1->end(false);
    QTest::keyClicks(form().Edit1, keys);
    QCOMPARE(form().Edit1->text(), after);
}

void TestPowerListing::clampRunsNestOneLevel_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("runs");
    // Each clamp's setText raises one nested run, which sets nothing.
    // clang-format off
    QTest::newRow("0 over selected 1") << "1" << true << "0" << "1" << 2;
    // "15", "150" and "1500" make three runs, and setting "150" again makes the fourth.
    QTest::newRow("500 after 1") << "1" << false << "500" << "150" << 4;
    QTest::newRow("minus into empty") << "" << false << "-" << "1" << 2;
    // Two keys and nothing to correct, so just one run for each key.
    QTest::newRow("within bounds") << "" << false << "42" << "42" << 2;
    QTest::newRow("fourth digit after 150") << "150" << false << "9" << "150" << 2;
    // clang-format on
}

void TestPowerListing::clampRunsNestOneLevel()
{
    QFETCH(QString, start);
    QFETCH(bool, selected);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(int, runs);
    form().Edit1->setText(start);
    form().Edit1->setFocus(Qt::MouseFocusReason);
    if (selected)
        form().Edit1->selectAll();
    else
        form().Edit1->end(false);
    // Made after the start text is set, so the runs that setText caused are not counted.
    const QSignalSpy spy(form().Edit1, &tk::TEdit::change);
    QTest::keyClicks(form().Edit1, keys);
    QCOMPARE(form().Edit1->text(), after);
    QCOMPARE(spy.count(), runs);
}

void TestPowerListing::clampSetByProgramRunsTwice()
{
    const QSignalSpy spy(form().Edit1, &tk::TEdit::change);
    form().Edit1->setText(QStringLiteral("0"));
    QCOMPARE(spy.count(), 2);
    form().Edit1->setText(QStringLiteral("1")); // the same text: no change, no run
    QCOMPARE(spy.count(), 2);
}

// The button column holds the button's number, not its base: 3 is base 5 and 26 is base 97. Line k
// of a listing is the base to the power k, so base 5 with exponent 5 ends at 3125.
void TestPowerListing::listings_data()
{
    QTest::addColumn<QString>("exponent");
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("initial 1, base 2") << "1" << 1 << QStringList{"2"};
    QTest::newRow("5, base 5") << "5" << 3 << QStringList{"5", "25", "125", "625", "3125"};
    QTest::newRow("3, base 91") << "3" << 25 << QStringList{"91", "8281", "753571"};
    QTest::newRow("hex 0x3, base 97") << "0x3" << 26 << QStringList{"97", "9409", "912673"};
}

void TestPowerListing::listings()
{
    QFETCH(QString, exponent);
    QFETCH(int, button);
    QFETCH(QStringList, lines);
    form().Edit1->setText(exponent);
    press(static_cast<std::size_t>(button));
    QCOMPARE(memoLines(), lines);
}

void TestPowerListing::everyButtonListsItsBaseExactly()
{
    form().Edit1->setText(QStringLiteral("150"));
    for (std::size_t n = 1; n <= layout::kBaseButtons.size(); ++n) {
        press(n);
        const QStringList lines = memoLines();
        QCOMPARE(lines.size(), 150);
        // The base is taken from the button's own caption, so a button that listed some other base
        // than it shows would fail.
        const long base = form().Button(n)->text().toLong();
        for (int k = 1; k <= 150; ++k) {
            // Compared as decimal text, since these powers outgrow the built-in integer types. The
            // list counts from 0 and the powers from 1, hence k - 1.
            if (lines[k - 1].toStdString() != reference::gmpPower(base, k))
                QFAIL(qPrintable(QStringLiteral("Button%1, line %2").arg(n).arg(k)));
        }
    }
    press(1);
    // Fixed digits for the first and last button, so the check does not rest on the reference
    // power function alone. 97 to the power 150 has 299 digits.
    QCOMPARE(memoLines().constLast(), QStringLiteral("1427247692705959881058285969449495136382746624"));
    press(layout::kBaseButtons.size());
    const QString last = memoLines().constLast();
    QCOMPARE(last.size(), 299);
    QVERIFY(last.startsWith(u"103695"));
    QVERIFY(last.endsWith(u"253249"));
}

void TestPowerListing::emptyFieldKeepsListing()
{
    form().Edit1->setText(QStringLiteral("4"));
    press(2);
    form().Edit1->clear();
    QCOMPARE(form().Edit1->text(), QString()); // an empty field is left alone
    // Another button than before, so a new listing would show different numbers; the lines of base
    // 3 must remain.
    press(5);
    QCOMPARE(memoLines(), (QStringList{"3", "9", "27", "81"}));
}

void TestPowerListing::listingReplacesEverything()
{
    form().Edit1->setText(QStringLiteral("2"));
    press(1);
    form().Memo1->setFocus();
    form().Memo1->moveCursor(QTextCursor::End);
    // Starts a new line first, so the typed word becomes a third line after "2" and "4".
    QTest::keyClick(form().Memo1, Qt::Key_Return);
    QTest::keyClicks(form().Memo1, QStringLiteral("typed"));
    QCOMPARE(memoLines().size(), 3);
    press(2);
    QCOMPARE(memoLines(), (QStringList{"3", "9"}));
}

void TestPowerListing::viewStartsAtTopLeft()
{
    form().Edit1->setText(QStringLiteral("150"));
    press(layout::kBaseButtons.size());
    QCOMPARE(form().Memo1->verticalScrollBar()->value(), 0);
    QCOMPARE(form().Memo1->horizontalScrollBar()->value(), 0);
    // Without room to scroll, the two zero positions above would prove nothing.
    QVERIFY(form().Memo1->verticalScrollBar()->maximum() > 0);
    QVERIFY(form().Memo1->horizontalScrollBar()->maximum() > 0); // the long lines are reachable
    QCOMPARE(form().Memo1->textCursor().position(), 0);
}

void TestPowerListing::valueBelowOneClearsTheList()
{
    // The clamp keeps such texts from lasting; set one past it to see the listing's own rule.
    form().Edit1->setText(QStringLiteral("3"));
    press(1);
    // With signals blocked the clamp does not hear of the new text, so "-4" is still there when
    // the button is pressed. The three lines listed before make the emptied list visible.
    form().Edit1->blockSignals(true);
    form().Edit1->setText(QStringLiteral("-4"));
    form().Edit1->blockSignals(false);
    press(1);
    QVERIFY(memoLines().isEmpty());
}

void TestPowerListing::pasteIntoListIsPlainTextInOneStep()
{
    form().Edit1->setText(QStringLiteral("3"));
    press(2);
    form().Memo1->setFocus();
    form().Memo1->moveCursor(QTextCursor::End);
    auto* mime = new QMimeData; // the clipboard owns it
    // Begins with a line break because the cursor stands behind "27". The tags must arrive as
    // typed characters, and the HTML offered beside them must not be used.
    mime->setText(QStringLiteral("\n<b>десять</b>\n10"));
    mime->setHtml(QStringLiteral("<p>rich</p>"));
    QApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(form().Memo1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memoLines(), (QStringList{"3", "9", "27", QStringLiteral("<b>десять</b>"), "10"}));
    // A single undo must take back all the pasted lines and leave the listing.
    QTest::keyClick(form().Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memoLines(), (QStringList{"3", "9", "27"}));
}

namespace {

// The clipboard, and the X selection where there is one, without text:
// nothing at all (as a selection nobody owns reads), or an image only. Set
// after the selections are made, since selecting in a text area takes the X
// selection.
void clipboardsWithoutText(bool image)
{
    QClipboard* clipboard = QApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        // Platforms without a separate selection have just the clipboard to set.
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        // A new object for each mode, since setMimeData takes ownership and two owners would
        // delete the same one.
        auto* mime = new QMimeData; // the clipboard owns it
        if (image) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            mime->setImageData(picture);
        }
        clipboard->setMimeData(mime, mode);
    }
}

} // namespace

void TestPowerListing::pasteWithoutTextChangesNothing_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // On X11, Ctrl+Shift+Insert pastes from the selection and not from the clipboard, so both must
    // be without text for these rows to mean the same.
    const Key keys[] = {
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
        {"Ctrl+Shift+Insert", Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const bool image : {false, true})
        for (const Key& k : keys)
            QTest::addRow("%s, %s", image ? "an image only" : "no data", k.name) << image << k.key << k.modifiers;
}

void TestPowerListing::pasteWithoutTextChangesNothing()
{
    QFETCH(bool, image);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    // The field with its "1" selected, the text area with all of "abc" selected.
    form().Memo1->setPlainText(QStringLiteral("abc"));
    form().Memo1->setFocus();
    // Everything is selected so that a paste of empty text, which would replace the selection with
    // nothing, shows up as lost text.
    form().Memo1->selectAll();
    clipboardsWithoutText(image);
    QTest::keyClick(form().Memo1, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(form().Memo1->toPlainText(), QStringLiteral("abc"));

    form().Edit1->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the field's text; without that selection the checks below would miss a
    // paste that deletes it.
    QVERIFY(form().Edit1->hasSelectedText());
    // Set again, since selecting in the field may have taken over the X selection.
    clipboardsWithoutText(image);
    const QSignalSpy changes(form().Edit1, &tk::TEdit::change);
    QTest::keyClick(form().Edit1, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(form().Edit1->text(), QStringLiteral("1"));
    QCOMPARE(form().Edit1->selectedText(), QStringLiteral("1"));
    // No change at all, not even one that the clamp put right: the text alone could not show a "1"
    // that was deleted and set again.
    QCOMPARE(changes.count(), 0);
    press(1);
    QCOMPARE(memoLines(), QStringList{"2"});
}

QOT_WINDOW_TEST_MAIN(TestPowerListing)
#include "test_power_listing.moc"
