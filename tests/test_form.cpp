// The fixed-layout window's background and the movements it reports, for
// children set up in ways the main window does not use.
#include "tests/support/gesture.h"
#include "tests/window_test_main.h"
#include "toolkit/form.h"

#include <QDropEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <optional>
#include <utility>

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void childTakesWhatLiesOverIt_data();
    void childTakesWhatLiesOverIt();
    void movesCountByPoint_data();
    void movesCountByPoint();
    void scrollBarsAreNotBackground();
    void movesCountWhereAndWhileOverWindow_data();
    void movesCountWhereAndWhileOverWindow();
    void countedMovesStillReachTheChildren();
};

namespace {

// A form of 200 x 100 client pixels: a label at 20,20 and a push button at
// 100,20, each 60 x 30; the rest is bare background.
struct BareForm {
    tk::TForm form;
    QLabel label{QStringLiteral("label"), form.client()};
    QPushButton button{QStringLiteral("button"), form.client()};

    BareForm()
    {
        form.setClientExtent({200, 100});
        form.resize(200, 100);
        label.setGeometry(20, 20, 60, 30);
        button.setGeometry(100, 20, 60, 30);
    }
    bool show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    [[nodiscard]] QPoint toWindow(QPoint clientPoint) const
    {
        return form.windowHandle()->mapFromGlobal(form.client()->mapToGlobal(clientPoint));
    }
};

// The client points of the movements a spy on TForm::mouseMove saw.
QList<QPoint> reportedPoints(const QSignalSpy& moves)
{
    QList<QPoint> points;
    for (const QList<QVariant>& m : moves)
        points << m.at(2).toPoint();
    return points;
}

} // namespace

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
    BareForm f;
    f.label.setMouseTracking(setup == u"tracking");
    f.label.setEnabled(setup != u"disabled");
    f.label.setHidden(setup == u"hidden");
    f.label.setAttribute(Qt::WA_TransparentForMouseEvents, setup == u"transparent");
    QVERIFY(f.show());
    QSignalSpy moves(&f.form, &tk::TForm::mouseMove);
    QWindow* window = f.form.windowHandle();
    const auto at = [&f](QPoint p) { return f.toWindow(p); };

    QTest::mouseMove(window, at({150, 80})); // the bare background
    QCOMPARE(moves.size(), 1);
    QTest::mouseMove(window, at({30, 30}));
    QTest::mouseMove(window, at({32, 31}));
    QCOMPARE(moves.size(), reported ? 3 : 1);

    // A drag pressed over the child's place, with each button: its moves
    // count where they happen, over the child's place or the background.
    for (const auto& b : gesture::kButtons) {
        QTest::mouseMove(window, at({30, 30})); // a press elsewhere than the pointer brings a move of its own
        moves.clear();
        gesture::play(window, at, gesture::drag(b.first, {30, 30}, {{34, 33}, {150, 70}}));
        QCOMPARE(moves.size(), reported ? 2 : 1);
        QCOMPARE(moves.constLast().at(2).toPoint(), QPoint(150, 70));
    }
}

void TestForm::movesCountByPoint_data()
{
    using namespace gesture;
    QTest::addColumn<Gesture>("steps");
    QTest::addColumn<QList<QPoint>>("reported"); // the client points reported after the first press

    const QPoint onLabel{30, 30};
    const QPoint onButton{110, 30};
    const QPoint bare{150, 80};
    for (const auto& b : kButtons) {
        const auto row = [&b](const char* title) -> QTestData& { return QTest::addRow("%s, %s", title, b.name); };
        row("pressed on the label, over the background")
            << drag(b.first, onLabel, {{34, 33}, {150, 70}, {10, 90}}) << QList<QPoint>{{150, 70}, {10, 90}};
        row("pressed on the button, over the background")
            << drag(b.first, onButton, {{114, 33}, {150, 70}}) << QList<QPoint>{{150, 70}};
        row("pressed on the background, over the label and the button")
            << drag(b.first, bare, {onLabel, {32, 31}, onButton}) << QList<QPoint>{};
        row("pressed on the background, along it")
            << drag(b.first, bare, {{150, 70}, {10, 90}}) << QList<QPoint>{{150, 70}, {10, 90}};
        row("pressed on the background, outside the window")
            << drag(b.first, bare, {{-20, 50}, {250, 50}, {50, -15}, {50, 130}}) << QList<QPoint>{};
        row("a second button pressed on the background during a label drag")
            << Gesture{move(onLabel),
                       press(b.first, onLabel),
                       move({34, 33}),
                       move({150, 70}),
                       press(b.second, {150, 70}),
                       move({152, 72}),
                       release(b.second, {152, 72}),
                       move({154, 74}),
                       move({32, 31}),
                       release(b.first, {32, 31})}
            << QList<QPoint>{{150, 70}, {152, 72}, {154, 74}};
        row("a second button pressed and released during a background drag") << Gesture{move(bare),
                                                                                        press(b.first, bare),
                                                                                        move({150, 70}),
                                                                                        press(b.second, {150, 70}),
                                                                                        release(b.second, {150, 70}),
                                                                                        move({152, 72}),
                                                                                        move(onLabel),
                                                                                        release(b.first, onLabel)}
                                                                             << QList<QPoint>{{150, 70}, {152, 72}};
        row("a second button pressed on the label during a background drag")
            << Gesture{move(bare),     press(b.first, bare),        move(onLabel),   press(b.second, onLabel),
                       move({32, 31}), release(b.second, {32, 31}), move({150, 70}), release(b.first, {150, 70})}
            << QList<QPoint>{{150, 70}};
    }
}

void TestForm::movesCountByPoint()
{
    QFETCH(Gesture, steps);
    QFETCH(QList<QPoint>, reported);
    BareForm f;
    QVERIFY(f.show());
    QSignalSpy moves(&f.form, &tk::TForm::mouseMove);
    const auto toWindow = [&f](QPoint p) { return f.toWindow(p); };
    const auto forgetEarlierMoves = [&moves] { moves.clear(); };
    gesture::play(f.form.windowHandle(), toWindow, steps, forgetEarlierMoves);
    QCOMPARE(reportedPoints(moves), reported);
}

void TestForm::scrollBarsAreNotBackground()
{
    // Made smaller than its controls' extent, the window scrolls; its own
    // scroll bars are not the background, with or without a button held.
    BareForm f;
    f.form.resize(150, 80);
    QVERIFY(f.show());
    QSignalSpy moves(&f.form, &tk::TForm::mouseMove);
    QWindow* window = f.form.windowHandle();
    const int bar = f.form.verticalScrollBar()->width();
    QVERIFY(f.form.verticalScrollBar()->isVisible());
    const QPoint onBar{150 - bar / 2, 10};
    QTest::mouseMove(window, onBar);
    QTest::mouseMove(window, onBar + QPoint(0, 5));
    QCOMPARE(moves.size(), 0);
    QTest::mouseMove(window, {5, 60}); // the bare background beside it
    QCOMPARE(moves.size(), 1);
    QTest::mousePress(window, Qt::LeftButton, {}, {5, 60});
    QTest::mouseMove(window, onBar);
    QTest::mouseMove(window, onBar + QPoint(0, 5));
    QTest::mouseRelease(window, Qt::LeftButton, {}, onBar + QPoint(0, 5));
    QCOMPARE(moves.size(), 1);
}

namespace {

// On Windows the pointer's Enter is the movement that brought it in from
// outside: Qt sends no move of its own for it.
#ifdef Q_OS_WIN
constexpr bool kEnterIsMovement = true;
#else
constexpr bool kEnterIsMovement = false;
#endif

// What reaches the platform window besides the moves of a plain gesture: a
// move whose screen point disagrees with its window point (the window moved
// between the movement and its handling), the pointer's Leave and Enter, and
// drag-and-drop moves.
struct WindowEvent {
    enum Kind { Move, Press, Release, Leave, Enter, DragEnter, DragMove, DragLeave };
    WindowEvent(Kind k = Move, QPoint point = {}, std::optional<QPoint> screenPoint = {})
        : kind(k),
          at(point),
          screenAt(screenPoint)
    {
    }
    Kind kind;
    QPoint at; // client point the event carries in the window
    std::optional<QPoint> screenAt; // client point its screen position maps to now, where it differs
};
using WindowEvents = QList<WindowEvent>;

void send(BareForm& f, const WindowEvent& e, const QMimeData& dragged)
{
    QWindow* window = f.form.windowHandle();
    const QPointF local = f.toWindow(e.at);
    const QPointF global = window->mapToGlobal(f.toWindow(e.screenAt.value_or(e.at)));
    const Qt::MouseButtons held = Qt::LeftButton; // a drag and drop begins with a press
    switch (e.kind) {
    case WindowEvent::Move:
        if (e.screenAt) {
            QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(window, &move);
        } else {
            QTest::mouseMove(window, local.toPoint()); // with the buttons QTest holds
        }
        break;
    case WindowEvent::Press: QTest::mousePress(window, Qt::LeftButton, {}, local.toPoint()); break;
    case WindowEvent::Release: QTest::mouseRelease(window, Qt::LeftButton, {}, local.toPoint()); break;
    case WindowEvent::Leave: {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window, &leave);
        break;
    }
    case WindowEvent::Enter: {
        QEnterEvent enter(local, local, global);
        QCoreApplication::sendEvent(window, &enter);
        break;
    }
    case WindowEvent::DragEnter: {
        QDragEnterEvent drag(local.toPoint(), Qt::CopyAction, &dragged, held, {});
        QCoreApplication::sendEvent(window, &drag);
        break;
    }
    case WindowEvent::DragMove: {
        QDragMoveEvent drag(local.toPoint(), Qt::CopyAction, &dragged, held, {});
        QCoreApplication::sendEvent(window, &drag);
        break;
    }
    case WindowEvent::DragLeave: {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        break;
    }
    }
}

} // namespace

Q_DECLARE_METATYPE(WindowEvents)

void TestForm::movesCountWhereAndWhileOverWindow_data()
{
    using E = WindowEvent;
    QTest::addColumn<WindowEvents>("events");
    QTest::addColumn<QList<QPoint>>("reported");

    const QPoint onButton{110, 30};
    const QPoint onLabel{30, 30};
    const QPoint bare{150, 80};
    QTest::newRow("window point over the button, screen point over the background")
        << WindowEvents{{E::Move, onButton, bare}} << QList<QPoint>{};
    QTest::newRow("window point over the background, screen point over the button")
        << WindowEvents{{E::Move, bare, onButton}} << QList<QPoint>{bare};
    QTest::newRow("window point over the background, screen point outside the window")
        << WindowEvents{{E::Move, bare, QPoint(-50, 200)}} << QList<QPoint>{bare};
    QTest::newRow("drag after the pointer left for another window")
        << WindowEvents{{E::Move, bare}, {E::Press, bare}, {E::Leave}, {E::Move, {152, 82}}, {E::Release, {152, 82}}}
        << QList<QPoint>{bare};
    QTest::newRow("drag after the pointer left and came back")
        << WindowEvents{{E::Move, bare},        {E::Press, bare},      {E::Leave},
                        {E::Move, {152, 82}},   {E::Enter, {154, 84}}, {E::Move, {156, 86}},
                        {E::Release, {156, 86}}}
        << (kEnterIsMovement ? QList<QPoint>{bare, {154, 84}, {156, 86}} : QList<QPoint>{bare, {156, 86}});
    QTest::newRow("Enter from outside onto the background")
        << WindowEvents{{E::Leave}, {E::Enter, bare}} << (kEnterIsMovement ? QList<QPoint>{bare} : QList<QPoint>{});
    QTest::newRow("Enter from outside: window point over the background, screen point over the button")
        << WindowEvents{{E::Leave}, {E::Enter, bare, onButton}}
        << (kEnterIsMovement ? QList<QPoint>{bare} : QList<QPoint>{});
    QTest::newRow("Enter from outside onto the button")
        << WindowEvents{{E::Leave}, {E::Enter, onButton}} << QList<QPoint>{};
    QTest::newRow("Enter from outside onto the label")
        << WindowEvents{{E::Leave}, {E::Enter, onLabel}} << QList<QPoint>{};
    QTest::newRow("plain move after a Leave: the pointer is back")
        << WindowEvents{{E::Leave}, {E::Move, bare}} << QList<QPoint>{bare};
    QTest::newRow("drag and drop over the label, the background and the button")
        << WindowEvents{{E::DragEnter, onLabel}, {E::DragMove, bare}, {E::DragMove, onButton}, {E::DragLeave}}
        << QList<QPoint>{bare};
    QTest::newRow("drag and drop entering over the background")
        << WindowEvents{{E::DragEnter, bare}, {E::DragLeave}} << QList<QPoint>{bare};
}

void TestForm::movesCountWhereAndWhileOverWindow()
{
    QFETCH(WindowEvents, events);
    QFETCH(QList<QPoint>, reported);
    BareForm f;
    QVERIFY(f.show());
    QTest::mouseMove(f.form.windowHandle(), f.toWindow({5, 5})); // a point of its own, so the first move is news
    QSignalSpy moves(&f.form, &tk::TForm::mouseMove);
    QMimeData dragged;
    dragged.setText(QStringLiteral("7"));
    for (const WindowEvent& e : std::as_const(events))
        send(f, e, dragged);
    QCOMPARE(reportedPoints(moves), reported);
}

void TestForm::countedMovesStillReachTheChildren()
{
    // The window counts a movement and still lets Qt route it: the button the
    // pointer has left for the background knows it is no longer under it.
    BareForm f;
    QVERIFY(f.show());
    QSignalSpy moves(&f.form, &tk::TForm::mouseMove);
    QTest::mouseMove(f.form.windowHandle(), f.toWindow({110, 30}));
    QTRY_VERIFY(f.button.underMouse());
    QTest::mouseMove(f.form.windowHandle(), f.toWindow({150, 80}));
    QCOMPARE(moves.size(), 1);
    QVERIFY(!f.button.underMouse());
}

QOT_WINDOW_TEST_MAIN(TestForm)

#include "test_form.moc"
