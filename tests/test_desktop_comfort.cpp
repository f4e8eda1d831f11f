// What the window offers beyond its layout: Qt's own texts in Russian, names
// for screen readers, and text that stays readable under a dark palette.
#include "tests/form_fixture.h"
#include "tests/window_test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

namespace {

// WCAG relative luminance contrast of two colours, 1 (none) to 21.
double contrast(const QColor& a, const QColor& b)
{
    // Linearises each sRGB channel, which QColor gives as 0 to 1, before weighting it. The three
    // weights add up to 1, so luminance runs from 0 for black to 1 for white.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter colour is always the numerator, so the argument order does not matter. The added
    // 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return la > lb ? la / lb : lb / la;
}

QPalette darkPalette()
{
    // Starts from the application's palette, so roles not set below keep its colours. setColor
    // without a group sets the active, inactive and disabled groups alike.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return p;
}

// Texts of the standard context menu of a line edit or plain text edit, without separators. Null
// or any other widget gives an empty list, which the caller sees as a wrong count.
QStringList menuTexts(QWidget* w)
{
    QMenu* menu = nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        menu = edit->createStandardContextMenu();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        menu = memo->createStandardContextMenu();
    QStringList texts;
    if (menu == nullptr)
        return texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // The caller owns a menu from createStandardContextMenu. Its actions go with it, so their
    // texts are copied out first.
    delete menu;
    return texts;
}

} // namespace

// Each test function, and each data row of one, gets its own form: Qt Test calls init() and
// cleanup() around every row.
class TestDesktopComfort : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture = std::make_unique<FormFixture>(); }
    void cleanup()
    {
        // The form goes before the palette is put back, so it never sees that change. The palette
        // belongs to the whole application and would otherwise carry over from the dark tests into
        // the next one.
        fixture.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void contextMenusAreRussian_data();
    void contextMenusAreRussian();
    void accessibleNames_data();
    void accessibleNames();
    void picturesAreGraphics();
    void windowIsAFrameNamedByItsCaption();
    void applicationGoesByItsDisplayName();
    void creditsAnnouncedOnlyOnceShown();
    void platformStyleWhateverTheEnvironment();
    void readableUnderDarkPalette_data();
    void readableUnderDarkPalette();
    void headingStaysDarkOnAqua();

private:
    // Set only between init() and cleanup(). The _data functions run before init(), so their rows
    // carry object names and the tests look the widgets up.
    std::unique_ptr<FormFixture> fixture;
};

void TestDesktopComfort::contextMenusAreRussian_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Edit1") << "Edit1";
    QTest::newRow("Memo1") << "Memo1";
}

void TestDesktopComfort::contextMenusAreRussian()
{
    // Whatever the user's locale (the tests run it in Russian and in English).
    QFETCH(QString, name);
    const QStringList texts = menuTexts(fixture->form.findChild<QWidget*>(name));
    const QStringList expected{QStringLiteral("&Отменить действие"), QStringLiteral("&Повторить действие"),
                               QStringLiteral("&Вырезать"),          QStringLiteral("&Копировать"),
                               QStringLiteral("В&ставить"),          QStringLiteral("Удалить"),
                               QStringLiteral("Выделить всё")};
    // A differing count ends the test here, which keeps expected[i] in range below.
    QCOMPARE(texts.size(), expected.size());
    // Only the beginning is compared, since Qt may append a tab and the shortcut to an action's
    // text.
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(texts[i].startsWith(expected[i]), qPrintable(texts[i]));
}

void TestDesktopComfort::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("Edit1") << "Edit1" << QStringLiteral("Показатель степени");
    QTest::newRow("Button1") << "Button1" << QStringLiteral("Степени числа 2");
    QTest::newRow("Button25") << "Button25" << QStringLiteral("Степени числа 91");
    QTest::newRow("Button26") << "Button26" << QStringLiteral("Степени числа 97");
    QTest::newRow("Memo1") << "Memo1" << QStringLiteral("Список степеней");
    QTest::newRow("Image2") << "Image2" << QStringLiteral("Рисунок: график показательной функции");
    QTest::newRow("Label2 speaks its text") << "Label2" << QStringLiteral("степень:");
}

void TestDesktopComfort::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    auto* w = fixture->form.findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Name), spoken);
    // Labels are announced by their own text, so only the other controls must also have a
    // description.
    if (!name.startsWith(u"Label"))
        QVERIFY(!iface->text(QAccessible::Description).isEmpty());
}

void TestDesktopComfort::picturesAreGraphics()
{
    // The casts give both pointers one type, which the braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(fixture->form.Image1), static_cast<QWidget*>(fixture->form.Image2)})
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::Graphic);
}

void TestDesktopComfort::windowIsAFrameNamedByItsCaption()
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&fixture->form);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("QOT 2009 (справочник по математике)"));
    // Its controls stay reachable below it.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(fixture->form.Edit1);
    // Climbs until it meets the window or runs out of parents; in the second case up is null and
    // the comparison fails. Comparing pointers works because Qt keeps one interface per object.
    QAccessibleInterface* up = edit->parent();
    while (up != nullptr && up != window)
        up = up->parent();
    QCOMPARE(up, window);
}

void TestDesktopComfort::applicationGoesByItsDisplayName()
{
    // The display name is static and outlives the fixture, so the old one is kept for the last
    // line to restore.
    const QString before = tk::Application::displayName();
    tk::Application::setDisplayName(QStringLiteral("Степени чисел"));
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    QVERIFY(app != nullptr);
    QCOMPARE(app->role(), QAccessible::Application);
    QCOMPARE(app->text(QAccessible::Name), QStringLiteral("Степени чисел"));
    // The name the window system and the desktop entry know stays the program's own.
    // (the executable's file name, less ".exe" on Windows)
    QCOMPARE(QCoreApplication::applicationName(),
             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QCOMPARE(fixture->form.windowHandle()->title(), QStringLiteral("QOT 2009 (справочник по математике)"));
    tk::Application::setDisplayName(before);
}

void TestDesktopComfort::creditsAnnouncedOnlyOnceShown()
{
    FormFixture& f = *fixture;
    const QStringList credits{"Label4", "Label5", "Label6", "Label7", "Label8", "Label9"};
    // Fetched once and read both before and after the reveal, so the later answers must come from
    // the widget's current state.
    QAccessibleInterface* portrait = QAccessible::queryAccessibleInterface(f.form.Image1);
    const auto invisible = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state().invisible; };
    // Before the reveal nothing of the credits is on the screen, so nothing is announced.
    QVERIFY(portrait->text(QAccessible::Name).isEmpty());
    QVERIFY(portrait->text(QAccessible::Description).isEmpty());
    QVERIFY(portrait->state().invisible);
    for (const QString& name : credits)
        QVERIFY2(invisible(f.form.findChild<QWidget*>(name)), qPrintable(name));
    // The counter-check: a picture outside the credits is visible already, so the invisible states
    // above do not come from an unshown form.
    QVERIFY(!invisible(f.form.Image2));

    // Drives the reveal by a set date, a direct timer call and a mouse move, without waiting on
    // the clock. State 9 is required before the announcements are checked again.
    f.setToday(QDate(2010, 3, 15));
    f.form.Timer1Timer();
    f.moveMouse({20, 300});
    QCOMPARE(f.form.creditsState(), 9);

    QCOMPARE(portrait->text(QAccessible::Name), QStringLiteral("Портрет автора"));
    QVERIFY(!portrait->state().invisible);
    for (const QString& name : credits) {
        auto* label = f.form.findChild<QWidget*>(name);
        QVERIFY2(!invisible(label), qPrintable(name));
        // The cast is unchecked, so every name in credits must belong to a QLabel.
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
                 static_cast<QLabel*>(label)->text());
    }
}

void TestDesktopComfort::platformStyleWhateverTheEnvironment()
{
    // The tests also run with QT_STYLE_OVERRIDE naming another style.
#ifdef _WIN32
    // Windows' own style; its colours are the system's (checked on a real desktop).
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("windowsvista"));
#else
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    // Pins the light button colour too, as the same style under another palette would pass the
    // name check alone.
    QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(0xef, 0xef, 0xef));
#endif
}

void TestDesktopComfort::readableUnderDarkPalette_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n : {"Label1", "Label2", "Label3", "Label4", "Label9", "Edit1", "Memo1", "Button1"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestDesktopComfort::readableUnderDarkPalette()
{
    // A desktop theme that turns the application's palette dark.
    QApplication::setPalette(darkPalette());
    // The form was built by init() under the normal palette, so this covers a theme change while
    // the window is open.
    QFETCH(QString, name);
    auto* w = fixture->form.findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    const QPalette p = w->palette();
    // Uses the widget's own pair of roles, since a line edit and a label paint with different
    // ones. For example, 0xee text on the 0x2b window gives about 12.2, while black text left on
    // it would give about 1.5 and fail.
    const double ratio = contrast(p.color(w->foregroundRole()), p.color(w->backgroundRole()));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
}

void TestDesktopComfort::headingStaysDarkOnAqua()
{
    QApplication::setPalette(darkPalette());
    QWidget* heading = fixture->form.Label1;
    // grab() paints the widget into a pixmap, so no screen contents are involved.
    const QImage image = heading->grab().toImage();
    // The darkest pixel is the text: it must be near black on the aqua band.
    int darkest = 255 * 3;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The sum runs from 0 to 765. Plain aqua gives 510 and the dark palette's 0xee text
            // 714, so only really dark text gets below 120, an average of 40 per channel.
            darkest = std::min(darkest, qRed(p) + qGreen(p) + qBlue(p));
        }
    QVERIFY2(darkest < 120, qPrintable(QString::number(darkest)));
    // A pixel near the corner, clear of the text, shows that the band itself kept its aqua. qRgb
    // sets alpha to 255, so the pixel must be opaque as well.
    QCOMPARE(image.pixel(1, 1), qRgb(0, 255, 255));
}

QOT_WINDOW_TEST_MAIN(TestDesktopComfort)
#include "test_desktop_comfort.moc"
