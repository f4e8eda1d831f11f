// The fixed-layout window's background and the movements it reports, for
// children set up in ways the main window does not use.
#include "toolkit/form.h"
#include "tests/window_test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void childTakesWhatLiesOverIt_data();
    void childTakesWhatLiesOverIt();
};

void TestForm::childTakesWhatLiesOverIt_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("reported"); // the background reports moves over the child's place
    QTest::newRow("plain label") << "plain" << false;
    QTest::newRow("label that tracks the mouse") << "tracking" << false;
    QTest::newRow("disabled label") << "disabled" << false;
    QTest::newRow("hidden label") << "hidden" << true;
    QTest::newRow("label transparent for the mouse") << "transparent" << true;
}

void TestForm::childTakesWhatLiesOverIt()
{
    QFETCH(QString, setup);
    QFETCH(bool, reported);
    tk::TForm form;
    form.setClientExtent({200, 100});
    form.resize(200, 100);
    QLabel label(QStringLiteral("label"), form.client());
    label.setGeometry(20, 20, 60, 30);
    label.setMouseTracking(setup == u"tracking");
    label.setEnabled(setup != u"disabled");
    label.setHidden(setup == u"hidden");
    label.setAttribute(Qt::WA_TransparentForMouseEvents, setup == u"transparent");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy moves(&form, &tk::TForm::mouseMove);
    QWindow* window = form.windowHandle();
    const auto at = [&](QPoint p) { return window->mapFromGlobal(form.client()->mapToGlobal(p)); };

    QTest::mouseMove(window, at({150, 80})); // the bare background
    QCOMPARE(moves.size(), 1);
    QTest::mouseMove(window, at({30, 30}));
    QTest::mouseMove(window, at({32, 31}));
    QCOMPARE(moves.size(), reported ? 3 : 1);

    // A drag pressed over the child's place, with each button.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseMove(window, at({30, 30})); // a press elsewhere than the pointer brings a move of its own
        moves.clear();
        QTest::mousePress(window, button, {}, at({30, 30}));
        QTest::mouseMove(window, at({34, 33}));
        QTest::mouseMove(window, at({150, 70})); // out onto the bare background
        QTest::mouseRelease(window, button, {}, at({150, 70}));
        QCOMPARE(moves.size(), reported ? 2 : 0);
    }
}

QOT_WINDOW_TEST_MAIN(TestForm)

#include "test_form.moc"
