// The main window as laid out: components, fonts, colours, keyboard order,
// first focus, scrolling and the window's own geometry.
#include "tests/form_fixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>

#include "toolkit/application.h"
#include "tests/window_test_main.h"

namespace {

// Checks the main window against fixed tables of names, rectangles, captions and pixel sizes. Qt
// Test runs init and cleanup around each test function and each data row, so a test starts from a
// newly built form and may type, resize or block signals without undoing it. Tests reach
// components by object name through the form, so a renamed component fails here even if it looks
// the same. The component table feeds both the geometry rows and the overlap check; functions
// ending in _data fill the rows that their namesakes fetch. Where focus or layout settles through
// the event loop, the tests poll with the QTRY macros instead of comparing at once.
struct Expected {
    const char* name;
    // Given as x, y, width, height in the coordinates of the form's client widget. Memo1 at x 240
    // with width 385 ends at 625, the right edge of the controls' extent.
    QRect rect;
};

// Positions and sizes every component must have, labels included: a label
// keeps the size the layout records for its text, whatever the font.
const Expected kComponents[] = {
    {"Label1", {64, 8, 560, 24}},     {"Label2", {72, 48, 66, 20}},     {"Label3", {72, 200, 96, 13}},
    {"Image1", {64, 256, 51, 75}},    {"Image2", {72, 104, 97, 89}},    {"Label4", {64, 336, 80, 13}},
    {"Label5", {64, 352, 78, 13}},    {"Label6", {64, 368, 29, 13}},    {"Label7", {128, 312, 44, 13}},
    {"Label8", {128, 264, 55, 13}},   {"Label9", {128, 288, 31, 13}},   {"Edit1", {144, 48, 33, 21}},
    {"Button1", {192, 48, 33, 17}},   {"Button2", {192, 72, 33, 17}},   {"Button3", {192, 96, 33, 17}},
    {"Button4", {192, 120, 33, 17}},  {"Button5", {192, 144, 33, 17}},  {"Button6", {192, 168, 33, 17}},
    {"Button7", {192, 192, 33, 17}},  {"Button8", {192, 216, 33, 17}},  {"Button9", {192, 240, 33, 17}},
    {"Button10", {192, 264, 33, 17}}, {"Button11", {192, 288, 33, 17}}, {"Button12", {192, 312, 33, 17}},
    {"Memo1", {240, 48, 385, 345}},   {"Button13", {192, 336, 33, 17}}, {"Button14", {192, 360, 33, 17}},
    {"Button15", {192, 384, 33, 17}}, {"Button16", {192, 408, 33, 17}}, {"Button17", {232, 408, 33, 17}},
    {"Button18", {272, 408, 33, 17}}, {"Button19", {312, 408, 33, 17}}, {"Button20", {352, 408, 33, 17}},
    {"Button21", {392, 408, 33, 17}}, {"Button22", {432, 408, 33, 17}}, {"Button23", {472, 408, 33, 17}},
    {"Button24", {512, 408, 33, 17}}, {"Button25", {552, 408, 33, 17}}, {"Button26", {592, 408, 33, 17}},
};

// Caption of button n is at index n - 1, and its number is also the base that button must report.
// The list is not simply the primes: Button25 carries 91, which is 7 * 13, so it can't be replaced
// by a prime generator. It needs at least as many entries as layout::kBaseButtons, because the
// loop over the buttons indexes it without a check.
const char* const kButtonCaptions[] = {"2",  "3",  "5",  "7",  "11", "13", "17", "19", "23", "29", "31", "37", "41",
                                       "43", "47", "53", "59", "61", "67", "71", "73", "79", "83", "89", "91", "97"};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture = std::make_unique<FormFixture>(); }
    void cleanup() { fixture.reset(); }

    void caption();
    void componentGeometry_data();
    void componentGeometry();
    void labelsShowTheirWholeText_data();
    void labelsShowTheirWholeText();
    // Shares the nine label rows, so both label tests cover the same labels.
    void labelsCondensedNoFurtherThanNeeded_data() { labelsShowTheirWholeText_data(); }
    void labelsCondensedNoFurtherThanNeeded();
    void noTwoComponentsOverlap();
    void labelTexts_data();
    void labelTexts();
    void buttonCaptionsAndBases();
    void visibilityAtStart();
    void fontsAndPixelHeights();
    void headingBandIsAquaIncludingBlanks();
    void backgroundIsButtonFace();
    void firstFocusSelectsExponent();
    void tabOrderRing();
    void tabInMemoMovesFocus();
    void memoScrollsAndDoesNotWrap();
    void smallerWindowScrollsAndControlsStay();
    void largerWindowLeavesControls();
    void outerGeometry();
    void editHasNoLengthLimit();
    void buttonsHaveNoDefault();

private:
    // Looks a component up by object name for tests that can't go on without it. A missing name
    // ends the whole program through qFatal, not just the current test, because the checking
    // macros leave by a plain return and don't suit a helper that returns a pointer.
    QWidget* child(const char* name) const
    {
        auto* w = fixture->form.findChild<QWidget*>(QString::fromLatin1(name));
        if (w == nullptr)
            qFatal("no component %s", name);
        return w;
    }
    // Owns the form from init to cleanup; widget pointers taken from it must not outlive the test
    // that took them.
    std::unique_ptr<FormFixture> fixture;
};

void TestMainWindow::caption()
{
    QCOMPARE(fixture->form.windowTitle(), QStringLiteral("QOT 2009 (справочник по математике)"));
}

void TestMainWindow::componentGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    for (const Expected& e : kComponents)
        QTest::newRow(e.name) << QString::fromLatin1(e.name) << e.rect;
}

void TestMainWindow::componentGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    // Searched directly and not through child(), so a missing component fails its own row and the
    // other rows still run.
    auto* w = fixture->form.findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    // The recorded rectangles are relative to the client widget, so the geometry only means
    // something if that widget is the direct parent.
    QCOMPARE(w->parentWidget(), fixture->form.client());
    QCOMPARE(w->geometry(), rect);
}

void TestMainWindow::labelsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("name");
    for (int i = 1; i <= 9; ++i)
        QTest::newRow(qPrintable(QStringLiteral("Label%1").arg(i))) << QStringLiteral("Label%1").arg(i);
}

void TestMainWindow::labelsShowTheirWholeText()
{
    QFETCH(QString, name);
    auto* label = fixture->form.findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    // Measured with the label's own font, so any condensing already set on it counts.
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    QVERIFY(metrics.height() <= label->height());
}

void TestMainWindow::labelsCondensedNoFurtherThanNeeded()
{
    // Each label's text fits its recorded width at the label's stretch, and
    // would not one percent wider: a text that fits uncondensed is not
    // condensed at all. Widths are whole pixels of Qt's layout of the text.
    QFETCH(QString, name);
    auto* label = fixture->form.findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    // Works on a copy of the font, so the label keeps its stretch. The 4096 by 256 rectangle is
    // just ample room to lay the text out in; the width returned is that of the text.
    const auto widthAt = [label](int stretch) {
        QFont font = label->font();
        font.setStretch(stretch);
        return QFontMetrics(font).boundingRect(QRect(0, 0, 4096, 256), Qt::AlignLeft, label->text()).width();
    };
    const int room = label->width();
    // AnyStretch is 0 and means no stretch was asked for, so it counts as 100. Left at 0, it would
    // pass for a condensed label below and be tested at 1 percent.
    const int stretch = label->font().stretch() == QFont::AnyStretch ? 100 : label->font().stretch();
    const QString facts = QStringLiteral("at %1 %: %2 px, at %3 %: %4 px, in %5 px")
                              .arg(stretch)
                              .arg(widthAt(stretch))
                              .arg(stretch + 1)
                              .arg(widthAt(stretch + 1))
                              .arg(room);
    QVERIFY2(widthAt(stretch) <= room, qPrintable(facts));
    // A label at 93 percent, say, must overflow its width at 94. At 100 there is nothing to prove,
    // since spare room is then allowed.
    if (stretch < 100)
        QVERIFY2(widthAt(stretch + 1) > room, qPrintable(QStringLiteral("condensed further than needed: ") + facts));
}

void TestMainWindow::noTwoComponentsOverlap()
{
    // Every component stays inside the controls' extent and clear of the others
    // (labels counted at their actual size; hidden ones at the size they show).
    const QRect extent(0, 0, 625, 425);
    std::vector<QWidget*> widgets;
    for (const Expected& e : kComponents)
        widgets.push_back(child(e.name));
    // Starting j at i + 1 compares each pair once and never a widget with itself.
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        // Touching the edge is allowed: Button26 ends at 592 + 33 = 625 and 408 + 17 = 425,
        // exactly the extent's corner.
        QVERIFY2(extent.contains(widgets[i]->geometry()), qPrintable(widgets[i]->objectName()));
        for (std::size_t j = i + 1; j < widgets.size(); ++j) {
            QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                     qPrintable(widgets[i]->objectName() + QStringLiteral(" / ") + widgets[j]->objectName()));
        }
    }
}

void TestMainWindow::labelTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The blanks at both ends are part of the expected text; trimming them here would make the
    // comparison fail.
    QTest::newRow("Label1") << "Label1"
                            << QStringLiteral(
                                   "           некоторые степени чисел 2, 3, 5, 7, 11, 13, 17, 19 ...           ");
    QTest::newRow("Label2") << "Label2" << QStringLiteral("степень:");
    QTest::newRow("Label4") << "Label4" << QStringLiteral("программист и ");
    QTest::newRow("Label5") << "Label5" << QStringLiteral("администратор");
    QTest::newRow("Label6") << "Label6" << QStringLiteral("сайта");
}

void TestMainWindow::labelTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* label = fixture->form.findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText); // blanks kept as they are
}

void TestMainWindow::buttonCaptionsAndBases()
{
    // Buttons are numbered from 1, so the loop runs up to and including size().
    for (std::size_t n = 1; n <= layout::kBaseButtons.size(); ++n) {
        QCOMPARE(fixture->form.Button(n)->text(), QString::fromLatin1(kButtonCaptions[n - 1]));
        QCOMPARE(TForm1::baseOfButton(n), QString::fromLatin1(kButtonCaptions[n - 1]).toInt());
        // The base comes from the button's number, while Tag stays 0 on every button.
        QCOMPARE(fixture->form.Button(n)->Tag(), 0);
    }
}

void TestMainWindow::visibilityAtStart()
{
    // isVisible is true only when the parents are shown too, so this also needs the fixture to
    // have shown the form.
    for (const char* name : {"Label1", "Label2", "Label3", "Image1", "Image2", "Edit1", "Memo1", "Button26"})
        QVERIFY2(child(name)->isVisible(), name);
    for (const char* name : {"Label4", "Label5", "Label6", "Label7", "Label8", "Label9"})
        QVERIFY2(!child(name)->isVisible(), name);
    QCOMPARE(fixture->form.Edit1->text(), QStringLiteral("1"));
    QVERIFY(fixture->form.Memo1->toPlainText().isEmpty());
    QVERIFY(fixture->form.Image2->hasPicture());
    // Image1 is visible but empty at the start, so its visibility says nothing about a picture
    // being loaded.
    QVERIFY(!fixture->form.Image1->hasPicture());
    QVERIFY(fixture->form.Timer1->isActive());
    // In milliseconds.
    QCOMPARE(fixture->form.Timer1->interval(), 10);
}

void TestMainWindow::fontsAndPixelHeights()
{
    const QString family = tk::Application::resolvedFamily(layout::kFaceName.toString());
    QCOMPARE(family, QStringLiteral("Liberation Sans"));
    const struct {
        const char* name;
        int pixels;
    } fonts[] = {{"Label1", 21}, {"Label2", 16}, {"Label3", 11}, {"Label4", 11}, {"Label5", 11},  {"Label6", 11},
                 {"Label7", 11}, {"Label8", 11}, {"Label9", 11}, {"Edit1", 11},  {"Button1", 11}, {"Memo1", 11}};
    for (const auto& f : fonts) {
        // QFontInfo reports the font actually matched, where QFont would only repeat the request,
        // so a substituted family is caught.
        const QFontInfo info(child(f.name)->font());
        QCOMPARE(info.family(), family);
        QCOMPARE(info.pixelSize(), f.pixels);
    }
    // The 11 px labels are one text line of the layout's 13 px.
    for (const char* name : {"Label3", "Label4", "Label9"})
        QCOMPARE(child(name)->height(), 13);
}

void TestMainWindow::headingBandIsAquaIncludingBlanks()
{
    QWidget* heading = child("Label1");
    // The label is rendered to an image, so the test sees painted pixels and not just palette
    // settings.
    const QImage image = heading->grab().toImage();
    const QRgb aqua = qRgb(0, 255, 255);
    // Both blank ends and the middle row's ends are painted in the band colour.
    for (const QPoint p : {QPoint(1, 1), QPoint(image.width() - 2, image.height() - 2), QPoint(20, image.height() / 2),
                           QPoint(image.width() - 20, image.height() / 2)})
        QCOMPARE(image.pixel(p), aqua);
    QCOMPARE(heading->palette().color(heading->foregroundRole()), QColor(Qt::black));
}

void TestMainWindow::backgroundIsButtonFace()
{
    // The patch covers x 10 to 29 and y 300 to 319, left of every component (the leftmost start at
    // x 64), so only the bare background is sampled. A component moved there would break this
    // test.
    const QImage shot = fixture->form.client()->grab(QRect(10, 300, 20, 20)).toImage();
    const QColor face = QApplication::palette().color(QPalette::Button);
    QCOMPARE(shot.pixelColor(5, 5), face);
    // A label paints its background opaquely in that colour.
    const QImage label = child("Label3")->grab().toImage();
    QCOMPARE(label.pixelColor(label.width() - 1, 0), face);
}

void TestMainWindow::firstFocusSelectsExponent()
{
    // Focus arrives only once the window is activated, hence the polling.
    QTRY_COMPARE(QApplication::focusWidget(), child("Edit1"));
    QCOMPARE(fixture->form.Edit1->selectedText(), QStringLiteral("1"));
    // Typing replaces the selected text.
    QTest::keyClick(fixture->form.Edit1, Qt::Key_7);
    QCOMPARE(fixture->form.Edit1->text(), QStringLiteral("7"));
}

void TestMainWindow::tabOrderRing()
{
    // Without this wait focusWidget() could still be null when the first Tab is sent.
    QTRY_COMPARE(QApplication::focusWidget(), child("Edit1"));
    QStringList order;
    // 28 steps are 26 buttons, Memo1 and Edit1, which brings the focus back to where it began.
    for (int i = 0; i < 28; ++i) {
        // The key goes to whichever widget holds the focus now, so each step starts from the
        // result of the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QStringList expected;
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("Button%1").arg(n);
    // Memo1 sits between Button12 and Button13 in the ring, not at its end.
    expected << QStringLiteral("Memo1");
    for (std::size_t n = 13; n <= layout::kBaseButtons.size(); ++n)
        expected << QStringLiteral("Button%1").arg(n);
    expected << QStringLiteral("Edit1");
    QCOMPARE(order, expected);
    // Coming back by Tab selects the whole exponent again.
    QCOMPARE(fixture->form.Edit1->selectedText(), fixture->form.Edit1->text());
}

void TestMainWindow::tabInMemoMovesFocus()
{
    fixture->form.Memo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fixture->form.Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child("Button13"));
    QVERIFY(!fixture->form.Memo1->toPlainText().contains(u'\t'));
    fixture->form.Memo1->setFocus(Qt::TabFocusReason);
    // Tab leaves the memo, but ordinary typing and Return must still edit it. The exact comparison
    // below also shows that no tab character stayed behind.
    QTest::keyClicks(fixture->form.Memo1, QStringLiteral("ab"));
    QTest::keyClick(fixture->form.Memo1, Qt::Key_Return);
    QTest::keyClicks(fixture->form.Memo1, QStringLiteral("c"));
    QCOMPARE(fixture->form.Memo1->toPlainText(), QStringLiteral("ab\nc"));
}

void TestMainWindow::memoScrollsAndDoesNotWrap()
{
    tk::TMemo* memo = fixture->form.Memo1;
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void TestMainWindow::smallerWindowScrollsAndControlsStay()
{
    TForm1& form = fixture->form;
    // Smaller than 625 by 425 both ways, so both bars are needed.
    form.resize(400, 300);
    QTRY_VERIFY(form.horizontalScrollBar()->isVisible());
    QVERIFY(form.verticalScrollBar()->isVisible());
    // The client keeps its full size and is scrolled behind the smaller window. Component
    // positions are relative to it, so they don't change.
    QCOMPARE(form.client()->size(), QSize(625, 425));
    QCOMPARE(child("Button26")->pos(), QPoint(592, 408));
    QCOMPARE(child("Memo1")->geometry(), QRect(240, 48, 385, 345));
    // At the controls' extent exactly, no bars are needed.
    form.resize(625, 425);
    QTRY_VERIFY(!form.horizontalScrollBar()->isVisible());
    QVERIFY(!form.verticalScrollBar()->isVisible());
}

void TestMainWindow::largerWindowLeavesControls()
{
    TForm1& form = fixture->form;
    form.resize(900, 700);
    // Beyond the extent the client grows with the window, while the components keep their places
    // and sizes.
    QTRY_COMPARE(form.client()->size(), QSize(900, 700));
    QCOMPARE(child("Memo1")->geometry(), QRect(240, 48, 385, 345));
    QCOMPARE(child("Button26")->pos(), QPoint(592, 408));
}

void TestMainWindow::outerGeometry()
{
    // The outer rectangle, frame included, is where the layout puts it; the
    // offscreen platform reports a frame, so the client is smaller by it.
    const QRect outer = fixture->form.frameGeometry();
    QCOMPARE(outer.topLeft(), QPoint(192, 114));
    QCOMPARE(outer.size(), QSize(696, 480));
    // The client must still hold the whole extent after the frame is taken off. The outer 696 by
    // 480 leaves 71 pixels across and 55 down for that.
    QVERIFY(fixture->form.client()->width() >= 625);
    QVERIFY(fixture->form.client()->height() >= 425);
}

void TestMainWindow::editHasNoLengthLimit()
{
    // 40000 is above 32767, the length at which a QLineEdit cuts text by default, so a limit left
    // at the default would show.
    const QString longText = QString(40000, u'7');
    // Keeps handlers of the text change from running on a 40000-digit number. It is not switched
    // back, as cleanup destroys the form.
    fixture->form.Edit1->blockSignals(true);
    fixture->form.Edit1->setText(longText);
    QCOMPARE(fixture->form.Edit1->text().size(), longText.size());
}

void TestMainWindow::buttonsHaveNoDefault()
{
    for (std::size_t n = 1; n <= layout::kBaseButtons.size(); ++n)
        QVERIFY(!fixture->form.Button(n)->isDefault());
}

QOT_WINDOW_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
