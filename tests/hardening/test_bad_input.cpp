// A million characters pasted into the exponent field or the list: the field
// clamps as for any text, the list takes it whole, and nothing else in the
// window changes; the next listing is right.
#include "tests/form_fixture.h"
#include "tests/support/gmp_power.h"
#include "tests/support/memo_lines.h"
#include "toolkit/text_to_int_qt.h"
#include "tests/window_test_main.h"

#include <QApplication>
#include <QClipboard>

namespace {

// Each data row's text is exactly this many UTF-16 units, which the test checks before pasting, so
// rows with a prefix shorten their filler by the prefix's length.
constexpr int kMillion = 1'000'000;

// The unit must not be empty, since its size is the divisor. One spare copy covers the remainder:
// 7 units give 142857 + 1 copies, 1000006 units, cut back to 1000000.
QString repeated(const QString& unit, int length)
{
    QString s = unit.repeated(length / unit.size() + 1);
    s.truncate(length);
    return s;
}

// Everything in the window that a paste into Edit1 or Memo1 must leave alone.
struct Snapshot {
    // The pictures are deep copies, so painting done after the snapshot cannot change what it
    // holds.
    explicit Snapshot(TForm1& form)
        : state(form.creditsState()),
          hasCredits(form.Image1->hasPicture()),
          startup(form.Image2->canvas().bitmap().copy())
    {
        // Without a credits picture the image stays null, and two null images compare equal.
        if (hasCredits)
            credits = form.Image1->canvas().bitmap().copy();
        // Only direct children are visited, in child order, so a changed order also shows up as a
        // difference.
        for (QObject* o : form.client()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w == nullptr || w == form.Edit1 || w == form.Memo1)
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* button = qobject_cast<QPushButton*>(w))
                text = button->text();
            // The text is substituted last, so a percent sign in a caption is not taken for a
            // place marker.
            controls << QStringLiteral("%1 %2 %3,%4 %5x%6 \"%7\"")
                            .arg(w->objectName(), w->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(text);
        }
    }
    int state;
    bool hasCredits;
    QImage startup;
    QImage credits;
    QStringList controls;
};

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void millionCharacters_data();
    void millionCharacters();
};

void TestBadInput::millionCharacters_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field"); // Edit1's text afterwards
    QTest::addColumn<int>("credits"); // the credits state before the paste

    const QString ones = repeated(QStringLiteral("1"), kMillion);
    // Reading stops at the x with the value 7, which is in range, so the field is expected to keep
    // the whole text.
    const QString sevenThenMixed = QStringLiteral("7") + repeated(QStringLiteral("x9 ж-$+0aZ"), kMillion - 1);
    // The zero character ends the number at 12, whatever digits follow it.
    const QString twelveZeroThenDigits =
        QStringLiteral("12") + QChar(u'\0') + repeated(QStringLiteral("9"), kMillion - 3);
    // The conversion stops once the value passes 214748364, here at 1111111111, and the field is
    // expected to come down to 150. Zeros and Cyrillic read as 0 and are expected to become 1.
    QTest::newRow("Edit1, digits 1") << "Edit1" << ones << "150" << 0;
    QTest::newRow("Edit1, digits 0") << "Edit1" << repeated(QStringLiteral("0"), kMillion) << "1" << 8;
    QTest::newRow("Edit1, 7 then mixed text") << "Edit1" << sevenThenMixed << sevenThenMixed << 9;
    QTest::newRow("Edit1, Cyrillic") << "Edit1" << repeated(QStringLiteral("степень"), kMillion) << "1" << 0;
    QTest::newRow("Edit1, 12, zero character, digits") << "Edit1" << twelveZeroThenDigits << twelveZeroThenDigits << 8;
    QTest::newRow("Memo1, digits") << "Memo1" << ones << "150" << 8;
    QTest::newRow("Memo1, lines of mixed text")
        << "Memo1" << repeated(QStringLiteral("97^150 = ? ж$x-+ 0123456789\n"), kMillion) << "150" << 9;
}

void TestBadInput::millionCharacters()
{
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(int, credits);
    QCOMPARE(text.size(), kMillion);

    FormFixture f(QDate(2009, 12, 31)); // a date that does not arm the credits
    TForm1& form = f.form;
    // The date must change before the timer handler is called directly; state 9 is then reached
    // from 8 by a pointer move.
    if (credits >= 8) {
        f.setToday(QDate(2010, 3, 15));
        form.Timer1Timer();
    }
    if (credits == 9)
        f.moveMouse({20, 300});
    QCOMPARE(form.creditsState(), credits);
    form.Edit1->setText(QStringLiteral("150"));
    QTest::mouseClick(form.Button(2), Qt::LeftButton); // a listing of 3s to be kept or replaced
    const QString listing = form.Memo1->toPlainText();
    const Snapshot before(form);

    QApplication::clipboard()->setText(text);
    QWidget* const into = target == u"Edit1" ? static_cast<QWidget*>(form.Edit1) : form.Memo1;
    into->setFocus(Qt::TabFocusReason);
    // Selecting everything first makes the paste replace the old content instead of adding to it.
    QTest::keyClick(into, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(into, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();

    // Lengths are compared first, for a readable failure; QVERIFY then checks the content without
    // printing a million characters.
    QCOMPARE(form.Edit1->text().size(), field.size());
    QVERIFY(form.Edit1->text() == field);
    if (target == u"Memo1") {
        QCOMPARE(form.Memo1->toPlainText().size(), text.size());
        QVERIFY(form.Memo1->toPlainText() == text);
    } else {
        // A paste into the field must not start a listing by itself.
        QCOMPARE(form.Memo1->toPlainText(), listing);
    }
    const Snapshot after(form);
    QCOMPARE(after.state, before.state);
    QCOMPARE(after.hasCredits, before.hasCredits);
    QVERIFY(after.credits == before.credits);
    QVERIFY(after.startup == before.startup);
    QCOMPARE(after.controls, before.controls);

    // The next listing: 97^1 .. 97^n for the field's value.
    QTest::mouseClick(form.Button(layout::kBaseButtons.size()), Qt::LeftButton);
    const QString exponent = form.Edit1->text();
    const qint32 n = tk::TextToInt(exponent).value;
    const QStringList lines = test_support::memoLines(*form.Memo1);
    // A wrong count ends the test here, before the loop could index past the last line.
    QCOMPARE(lines.size(), n);
    for (qint32 k = 1; k <= n; ++k)
        QCOMPARE(lines[k - 1].toStdString(), reference::gmpPower(97, k));
    // Making a listing must leave the credits state alone too.
    QCOMPARE(form.creditsState(), credits);
}

QOT_WINDOW_TEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
