// The credits reveal: the date test on every tick, the credits state, and the
// movements that do or do not reach the bare background.
#include "tests/form_fixture.h"
#include "tests/support/gesture.h"
#include "tests/window_test_main.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>

namespace {

// The form's credits states, as the int that the rows and creditsState() hold.
constexpr int kHidden = TForm1::CreditsHidden;
// The rows call the states 0, 8 and 9. Their order matters as well: stateMachine() takes from >=
// kArmed to include kShown.
constexpr int kArmed = TForm1::CreditsArmed;
constexpr int kShown = TForm1::CreditsShown;

const QDate kArming{2010, 3, 15}; // 15.03.2010: characters 9-10 read 10
const QDate kNotArming{2009, 12, 31}; // 31.12.2009: they read 09

// In the order the reveal must show them: revealShowsLabelsInOrderWithPicture() compares the
// recorded order with this list. The names are object names, looked up with findChild().
QStringList creditsLabels()
{
    return {"Label4", "Label5", "Label6", "Label7", "Label8", "Label9"};
}

// A right press over a text control opens its context menu, which would then
// take the drag itself; the drag tests look at the routing underneath it.
class NoContextMenus : public QObject {
public:
    // True swallows the event. Installed on the application, the filter sees a context menu event
    // before the widget it is meant for.
    bool eventFilter(QObject* /*watched*/, QEvent* e) override { return e->type() == QEvent::ContextMenu; }
};

// Records the order in which watched widgets are shown.
class ShowOrder : public QObject {
public:
    // Object names in the order of their Show events. A widget shown twice is listed twice, so
    // comparing the whole list also catches a repeated show.
    QStringList shown;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            shown << watched->objectName();
        // The filter only looks on; the event still reaches the widget.
        return false;
    }
};

} // namespace

// Drives the form through its credits states by ticks and pointer movements. A tick on a date that
// passes the test takes it from hidden to armed, and a movement over the bare background takes it
// from armed to shown. Each test, and each row of a table, builds a form of its own, so no state
// carries over. Most tests call the timer's handler directly and set the date themselves, so the
// outcome does not hang on the real clock.
class TestCredits : public QObject {
    Q_OBJECT
private slots:
    void dateTest_data();
    void dateTest();
    void dateTestOnHugeFormats_data();
    void dateTestOnHugeFormats();
    void stateMachine_data();
    void stateMachine();
    void armedStaysArmedWhenClockGoesBack();
    void newYearArmsAtTheNextTick();
    void shownIsFinal();
    void ticksArriveThroughTheEventLoopOnly();
    void revealShowsLabelsInOrderWithPicture();
    void routing_data();
    void routing();
    void drag_data();
    void drag();
    void revealHappensOnce();
    void movementJudgedByItsWindowPoint_data();
    void movementJudgedByItsWindowPoint();
    void dragAndDropOverBackgroundReveals();
    void localeChangeReadsFormatAgain();

private:
    // Takes a hidden form to armed with one direct tick, and leaves the date at kArming. A
    // QCOMPARE that fails in here returns from this helper only: the calling test is marked as
    // failed but runs on.
    static void arm(FormFixture& f)
    {
        f.setToday(kArming);
        f.form.Timer1Timer();
        QCOMPARE(f.form.creditsState(), kArmed);
    }
};

// Characters 9 and 10 of the rendered date decide, whatever they stand for: as a number they must
// be 10 or more. "rendered" holds the full text, even where it is longer than the ten characters
// that are read.
void TestCredits::dateTest_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<int>("state");

    // The years on either side of each turn: 2009 reads 09 and 2010 reads 10, then 2099 reads 99,
    // 2100 reads 00, 2109 reads 09 and 2110 reads 10 again.
    QTest::newRow("31.12.2009") << "dd.mm.yyyy" << QDate(2009, 12, 31) << "31.12.2009" << kHidden;
    QTest::newRow("01.01.2010") << "dd.mm.yyyy" << QDate(2010, 1, 1) << "01.01.2010" << kArmed;
    QTest::newRow("2099") << "dd.mm.yyyy" << QDate(2099, 6, 1) << "01.06.2099" << kArmed;
    QTest::newRow("2100") << "dd.mm.yyyy" << QDate(2100, 1, 1) << "01.01.2100" << kHidden;
    QTest::newRow("2109") << "dd.mm.yyyy" << QDate(2109, 12, 31) << "31.12.2109" << kHidden;
    QTest::newRow("2110") << "dd.mm.yyyy" << QDate(2110, 1, 1) << "01.01.2110" << kArmed;
    // With one digit for the day the text has nine characters, so there is no tenth and the form
    // stays hidden, even in 2019 where the ninth is a 9.
    QTest::newRow("nine characters 5.03.2010") << "d.mm.yyyy" << QDate(2010, 3, 5) << "5.03.2010" << kHidden;
    QTest::newRow("nine characters 5.03.2019") << "d.mm.yyyy" << QDate(2019, 3, 5) << "5.03.2019" << kHidden;
    QTest::newRow("eight characters 3/5/2010") << "m/d/yyyy" << QDate(2010, 3, 5) << "3/5/2010" << kHidden;
    QTest::newRow("two-digit year 05.03.10") << "dd.mm.yy" << QDate(2010, 3, 5) << "05.03.10" << kHidden;
    QTest::newRow("month first 03/15/2010") << "mm/dd/yyyy" << QDate(2010, 3, 15) << "03/15/2010" << kArmed;
    // With the year in front, characters 9-10 are the day: 15 arms the form and 05 does not,
    // within the same month.
    QTest::newRow("year first, day 15") << "yyyy/mm/dd" << QDate(2010, 3, 15) << "2010/03/15" << kArmed;
    QTest::newRow("year first, day 05") << "yyyy/mm/dd" << QDate(2010, 3, 5) << "2010/03/05" << kHidden;
    // "5 Mar 2010" has exactly ten characters and ends in 10. One more digit in the day shifts the
    // text: in "15 Mar 2010" characters 9-10 are 01.
    QTest::newRow("month name, day 5") << "d mmm yyyy" << QDate(2010, 3, 5) << "5 Mar 2010" << kArmed;
    QTest::newRow("month name, day 15") << "d mmm yyyy" << QDate(2010, 3, 15) << "15 Mar 2010" << kHidden;
    QTest::newRow("hex digits at 9-10") << "dd.mm. $A" << QDate(2010, 3, 15) << "15.03. $A" << kHidden;
}

void TestCredits::dateTest()
{
    QFETCH(QString, pattern);
    QFETCH(QDate, date);
    QFETCH(QString, rendered);
    QFETCH(int, state);
    // The separator is "/" for every row; the patterns with dots carry theirs as plain text.
    FormFixture f(date, pattern, QStringLiteral("/"));
    // The window renders as much of the date as its test reads.
    QCOMPARE(f.form.calendar().todayAsShortDate(), rendered.left(10));
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), state);
}

void TestCredits::dateTestOnHugeFormats_data()
{
    // Whatever the length of the pattern and the separator, the verdict is
    // that of the first ten characters, and no more than those are rendered.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("state");
    const QString slashes(10'000, u'/');
    const QString dashes(10'000, u'-');
    // Written out in full this date would have 10,000 x 10,000 = 100,000,000 characters. The first
    // ten are all dashes from the first separator, so there is no number at 9-10.
    QTest::newRow("10,000 separators of 10,000 characters") << slashes << dashes << kHidden;
    QTest::newRow("a day of 1,000,000 letters") << QString(1'000'000, u'd') << "/" << kHidden;
    // The date is complete after ten characters, so the long tail has no say in the verdict.
    QTest::newRow("15.03.2010, then 10,000 separators") << "dd.mm.yyyy" + slashes << dashes << kArmed;
}

void TestCredits::dateTestOnHugeFormats()
{
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    QFETCH(int, state);
    // The same date for each row, 15.03.2010, so the rows differ by format alone.
    FormFixture f(QDate(2010, 3, 15), pattern, separator);
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), state);
    const qsizetype rendered = f.form.calendar().todayAsShortDate().size();
    QVERIFY2(rendered <= 10, qPrintable(QStringLiteral("%1 characters rendered").arg(rendered)));
}

void TestCredits::stateMachine_data()
{
    // From each state, one event, the state after it and whether the credits show.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("to");
    QTest::newRow("0, tick that holds") << kHidden << "tick holds" << kArmed;
    QTest::newRow("0, tick that fails") << kHidden << "tick fails" << kHidden;
    QTest::newRow("0, movement") << kHidden << "move" << kHidden;
    QTest::newRow("8, tick that holds") << kArmed << "tick holds" << kArmed;
    QTest::newRow("8, tick that fails") << kArmed << "tick fails" << kArmed;
    QTest::newRow("8, movement") << kArmed << "move" << kShown;
    QTest::newRow("9, tick that holds") << kShown << "tick holds" << kShown;
    QTest::newRow("9, tick that fails") << kShown << "tick fails" << kShown;
    QTest::newRow("9, movement") << kShown << "move" << kShown;
}

// Brings a new form to the row's starting state by real events instead of setting the state, then
// plays the one event and checks the state together with what is on show.
void TestCredits::stateMachine()
{
    QFETCH(int, from);
    QFETCH(QString, event);
    QFETCH(int, to);
    // A date that does not arm, so that the form starts out hidden.
    FormFixture f(kNotArming);
    // Shown can be reached only by way of armed, so the rows that start from shown pass through
    // here too.
    if (from >= kArmed)
        arm(f);
    if (from == kShown) {
        f.moveMouse({20, 420});
        QCOMPARE(f.form.creditsState(), kShown);
    }
    if (event == u"move") {
        // The date no longer passes when the pointer moves, so the row "8, movement" proves that
        // the reveal goes by the state and not by the date of the moment.
        f.setToday(kNotArming);
        // Not the point used above, so the pointer really moves in the rows that start from shown.
        f.moveMouse({30, 410});
    } else {
        f.setToday(event == u"tick holds" ? kArming : kNotArming);
        f.form.Timer1Timer();
    }
    QCOMPARE(f.form.creditsState(), to);
    // The picture and the six labels appear together, and in no state but shown.
    const bool shown = to == kShown;
    QCOMPARE(f.form.Image1->hasPicture(), shown);
    for (const QString& name : creditsLabels())
        QCOMPARE(f.form.findChild<QWidget*>(name)->isVisible(), shown);
}

void TestCredits::armedStaysArmedWhenClockGoesBack()
{
    FormFixture f(kNotArming);
    arm(f);
    f.setToday(kNotArming);
    // Several failing ticks, so that a form that gave up its arming only after a while would be
    // noticed too.
    for (int i = 0; i < 5; ++i)
        f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), kArmed);
    f.moveMouse({20, 420});
    QCOMPARE(f.form.creditsState(), kShown);
}

void TestCredits::newYearArmsAtTheNextTick()
{
    // Ticks on 31.12.2009 test the same text again and again; the first tick
    // after the date has turned tests the new one.
    FormFixture f(kNotArming);
    for (int tick = 0; tick < 3; ++tick)
        f.form.Timer1Timer();
    // Here and below the plain numbers hold the states to their values; the named constants would
    // follow a change of the enumeration unnoticed.
    QCOMPARE(f.form.creditsState(), 0);
    f.setToday(QDate(2010, 1, 1));
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), 8);
}

void TestCredits::shownIsFinal()
{
    FormFixture f(kArming);
    f.form.Timer1Timer();
    f.moveMouse({20, 420});
    QCOMPARE(f.form.creditsState(), kShown);
    // Dates that pass and dates that fail in turn, ending on one that passes. The comma keeps each
    // date and its tick in one statement, the body of the loop.
    for (const QDate d : {kArming, kNotArming, QDate(2100, 1, 1), kArming})
        f.setToday(d), f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), kShown);
}

// The form is put together by hand, with a date and a format that arm it at the first tick. Timers
// fire only while an event loop runs, so neither the sleep nor show() may change the state;
// QTRY_COMPARE then runs the loop until the tick has come or its time is up.
void TestCredits::ticksArriveThroughTheEventLoopOnly()
{
    pictures::StartupPainting painting;
    TForm1 form;
    form.calendar().setClock([] { return QDate(2010, 3, 15); });
    form.calendar().setLocaleReader([] {
        tk::ShortDateFormat f;
        f.pattern = QStringLiteral("dd.mm.yyyy");
        return f;
    });
    QThread::msleep(40); // several intervals pass during start-up
    painting.paint(form.Image2->canvas());
    form.show();
    QCOMPARE(form.creditsState(), kHidden);
    QTRY_COMPARE(form.creditsState(), kArmed); // the first tick the event loop delivers arms it
}

void TestCredits::revealShowsLabelsInOrderWithPicture()
{
    FormFixture f(kNotArming);
    arm(f);
    ShowOrder order;
    // The filters go on after the labels exist and before the movement, so the list holds what the
    // reveal shows and nothing earlier.
    for (const QString& name : creditsLabels())
        f.form.findChild<QWidget*>(name)->installEventFilter(&order);
    QVERIFY(!f.form.Image1->hasPicture());
    f.moveMouse({20, 420});
    QCOMPARE(order.shown, creditsLabels());
    QVERIFY(f.form.Image1->hasPicture());
    // One white and one coloured pixel: the canvas must have been painted on, not just created
    // blank.
    QCOMPARE(f.form.Image1->canvas().pixel(0, 0), kWhiteColor);
    QVERIFY(f.form.Image1->canvas().pixel(25, 40) != kWhiteColor);
}

// One plain movement per row, with no button held, on an armed form. A visible control keeps the
// movement to itself; what is left of the client area reveals the credits.
void TestCredits::routing_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("state");
    QTest::newRow("Image2") << QPoint(100, 140) << kArmed;
    // Image1 takes the movement even though it has no picture yet.
    QTest::newRow("Image1, still empty") << QPoint(80, 290) << kArmed;
    QTest::newRow("Label1 band") << QPoint(70, 15) << kArmed;
    QTest::newRow("Label1 text") << QPoint(300, 20) << kArmed;
    QTest::newRow("Label2") << QPoint(80, 55) << kArmed;
    QTest::newRow("Label3") << QPoint(80, 205) << kArmed;
    QTest::newRow("Edit1") << QPoint(150, 55) << kArmed;
    QTest::newRow("Button1") << QPoint(200, 55) << kArmed;
    QTest::newRow("Button26") << QPoint(600, 415) << kArmed;
    QTest::newRow("Memo1 text") << QPoint(300, 100) << kArmed;
    QTest::newRow("Memo1 scroll bar") << QPoint(618, 100) << kArmed;
    QTest::newRow("bare background, left") << QPoint(20, 300) << kShown;
    QTest::newRow("bare background, between buttons") << QPoint(229, 412) << kShown;
    QTest::newRow("between Label2 and Edit1") << QPoint(141, 55) << kShown;
    // A hidden label takes no mouse events, so the place where it will appear still counts as
    // background.
    QTest::newRow("hidden Label4's place") << QPoint(70, 340) << kShown;
    QTest::newRow("hidden Label8's place") << QPoint(135, 268) << kShown;
}

void TestCredits::routing()
{
    QFETCH(QPoint, point);
    QFETCH(int, state);
    FormFixture f(kNotArming);
    arm(f);
    f.moveMouse(point);
    QCOMPARE(f.form.creditsState(), state);
}

// What counts is where the pointer is, not which widget took the press. A drag that starts on a
// control reveals once it comes to bare background, and one that starts on the background does
// nothing while it is over controls or outside the window. The rows with a second button check
// that its press or release changes nothing in this.
void TestCredits::drag_data()
{
    using namespace gesture;
    QTest::addColumn<QString>("control"); // the widget that must take the press, or empty for the background
    QTest::addColumn<Gesture>("steps"); // the reveal is armed once the first button is down
    QTest::addColumn<int>("state");

    // A few pixels inside the control where the press lands.
    const auto within = [](QPoint p) { return QList<QPoint>{p + QPoint(2, 1), p + QPoint(4, 2)}; };
    const QPoint bare{20, 300};
    // Memo1 is listed four times for its different parts, which is why the row titles include the
    // coordinates: they keep the titles apart.
    const std::pair<const char*, QPoint> controls[] = {
        {"Label1", {300, 20}}, {"Label2", {80, 55}},  {"Label3", {80, 204}},  {"Image2", {100, 140}},
        {"Image1", {80, 290}}, {"Edit1", {150, 55}},  {"Button1", {200, 54}}, {"Button26", {600, 412}},
        {"Memo1", {300, 100}}, {"Memo1", {240, 200}}, // its frame
        {"Memo1", {614, 382}}, // the corner between its bars
        {"Memo1", {617, 100}}, // its vertical bar
    };
    // Over every control, from the bare background.
    const QList<QPoint> acrossControls{{80, 290}, {100, 140}, {80, 204}, {300, 100}, {200, 54}, {150, 55}, {300, 20}};
    // One point beyond each side: left, top, right and bottom.
    const QList<QPoint> outside{{-10, 300}, {20, -10}, {750, 300}, {20, 520}};
    // Twelve places with two rows each and six rows more make 30 for each button, 90 in all.
    for (const auto& b : kButtons) {
        for (const auto& [name, at] : controls) {
            QTest::addRow("%s at %d,%d, within it, %s", name, at.x(), at.y(), b.name)
                << name << gesture::drag(b.first, at, within(at)) << kArmed;
            // For Label2 this is: move to (80, 55), press, move to (82, 56), move to (20, 300),
            // release there. The step inside the control comes first, so the drag is under way
            // before it leaves.
            QTest::addRow("%s at %d,%d, out onto the background, %s", name, at.x(), at.y(), b.name)
                << name << gesture::drag(b.first, at, {at + QPoint(2, 1), bare}) << kShown;
        }
        QTest::addRow("background, along it, %s", b.name)
            << QString() << gesture::drag(b.first, bare, {{22, 301}, {24, 303}}) << kShown;
        // play() sends just the listed points, so the pointer jumps from control to control and
        // never touches the bare strips between them.
        QTest::addRow("background, over every control, %s", b.name)
            << QString() << gesture::drag(b.first, bare, acrossControls) << kArmed;
        QTest::addRow("background, outside the window, %s", b.name)
            << QString() << gesture::drag(b.first, bare, outside) << kArmed;
        // (141, 55) is the gap between Label2 and Edit1. The first button is still down when the
        // second is pressed and released there.
        QTest::addRow("Label2, a second button pressed over the background, %s", b.name)
            << "Label2"
            << Gesture{move({80, 55}),
                       press(b.first, {80, 55}),
                       move({82, 56}),
                       move({141, 55}),
                       press(b.second, {141, 55}),
                       release(b.second, {141, 55}),
                       release(b.first, {141, 55})}
            << kShown;
        // Pressing the second button on Image1 must not tie the rest of the drag to Image1: with
        // the first button still held, the way back to (22, 301) reveals.
        QTest::addRow("background, a second button pressed and released on Image1, %s", b.name)
            << QString()
            << Gesture{move(bare),
                       press(b.first, bare),
                       move({80, 290}),
                       press(b.second, {80, 290}),
                       release(b.second, {80, 290}),
                       move({82, 292}),
                       move({22, 301}),
                       release(b.first, {22, 301})}
            << kShown;
        // The second button goes down on Image1 and up on Edit1, and the drag ends there without
        // coming back to bare background.
        QTest::addRow("background, a second button held over Image1 and Edit1, %s", b.name)
            << QString()
            << Gesture{move(bare),      press(b.first, bare),         move({80, 290}), press(b.second, {80, 290}),
                       move({150, 55}), release(b.second, {150, 55}), move({152, 56}), release(b.first, {152, 56})}
            << kArmed;
    }
}

void TestCredits::drag()
{
    QFETCH(QString, control);
    QFETCH(Gesture, steps);
    QFETCH(int, state);
    FormFixture f(kNotArming);
    NoContextMenus noMenus;
    // The application outlives this row's filter. Qt drops a filter object when it is destroyed,
    // so it need not be removed by hand.
    QApplication::instance()->installEventFilter(&noMenus);

    // The press must land where the row says.
    const QWidget* under = f.form.client()->childAt(steps.at(1).at);
    // childAt() returns the innermost widget, such as a part inside Memo1; climbing to the
    // client's direct child gives the control the row names. Over the background it is null, which
    // becomes the empty name. The lookup takes step 1 as the press, so a row must begin with one
    // move and then the press.
    while (under != nullptr && under->parentWidget() != f.form.client())
        under = under->parentWidget();
    QCOMPARE(under ? under->objectName() : QString(), control);

    const auto toWindow = [&f](QPoint p) { return f.windowPoint(p); };
    // Arming waits until the first button is down. Otherwise the opening move of the background
    // rows, which goes to a bare point, would already reveal the credits.
    const auto armNow = [&f] { arm(f); };
    gesture::play(f.form.windowHandle(), toWindow, steps, armNow);
    QCOMPARE(f.form.creditsState(), state);
    QCOMPARE(f.form.Image1->hasPicture(), state == kShown);
    QCOMPARE(f.form.Label4->isVisible(), state == kShown);

    // After the drag a plain movement over the bare background reveals.
    f.moveMouse({20, 420});
    // For the rows that end armed, this shows that the drag is over and movements are routed as
    // before.
    QCOMPARE(f.form.creditsState(), kShown);
}

void TestCredits::revealHappensOnce()
{
    FormFixture f(kNotArming);
    arm(f);
    f.moveMouse({20, 300});
    QCOMPARE(f.form.creditsState(), kShown);
    // Mark the picture: a second reveal would paint over the mark.
    f.form.Image1->canvas().setPixel(10, 10, 0x00123456);
    // The two events that led to the reveal, a tick and movements, come once more.
    f.form.Timer1Timer();
    for (const QPoint p : {QPoint(21, 300), QPoint(22, 301), QPoint(400, 440)})
        f.moveMouse(p);
    QCOMPARE(f.form.Image1->canvas().pixel(10, 10), 0x00123456u);
    // Over the shown labels the movement is theirs now.
    QCOMPARE(QApplication::widgetAt(f.form.Label4->mapToGlobal(QPoint(2, 2))), f.form.Label4);
}

// Each row sets the two points against each other. If the screen position decided, both verdicts
// would be the other way round.
void TestCredits::movementJudgedByItsWindowPoint_data()
{
    // The point the movement carries in the window, and the client point its
    // screen position maps to through where the window is by now.
    QTest::addColumn<QPoint>("inWindow");
    QTest::addColumn<QPoint>("onScreen");
    QTest::addColumn<int>("state");
    QTest::newRow("over Button1, the window moved since") << QPoint(200, 55) << QPoint(20, 300) << kArmed;
    QTest::newRow("over the background, the window moved since") << QPoint(20, 300) << QPoint(200, 55) << kShown;
}

void TestCredits::movementJudgedByItsWindowPoint()
{
    QFETCH(QPoint, inWindow);
    QFETCH(QPoint, onScreen);
    QFETCH(int, state);
    FormFixture f(kNotArming);
    arm(f);
    QWindow* window = f.form.windowHandle();
    // Built by hand because QTest works out the screen position from the window's present place,
    // and the two points could then never disagree.
    QMouseEvent move(QEvent::MouseMove, f.windowPoint(inWindow), window->mapToGlobal(f.windowPoint(onScreen)),
                     Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &move);
    QCOMPARE(f.form.creditsState(), state);
}

void TestCredits::dragAndDropOverBackgroundReveals()
{
    // Text dragged out of Memo1: over the text area nothing, over the bare
    // background the reveal, before the drop.
    FormFixture f(kNotArming);
    arm(f);
    QMimeData text;
    text.setText(QStringLiteral("2\n4\n8"));
    QWindow* window = f.form.windowHandle();
    // During a drag and drop the pointer's way arrives as drag events, not as mouse movements, so
    // these have to lead to the reveal as well.
    QDragEnterEvent enter(f.windowPoint({300, 100}), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &enter);
    QCOMPARE(f.form.creditsState(), kArmed);
    QDragMoveEvent move(f.windowPoint({20, 300}), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &move);
    QCOMPARE(f.form.creditsState(), kShown);
    QVERIFY(f.form.Label4->isVisible());
    // Ends the drag without a drop, so the window is not left in the middle of one.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
}

void TestCredits::localeChangeReadsFormatAgain()
{
    // The date would arm the form, but with a two-digit year it renders as 15.03.10, eight
    // characters, and characters 9-10 are missing.
    FormFixture f(kArming, QStringLiteral("dd.mm.yy"));
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), kHidden);
    int reads = 0;
    f.form.calendar().setLocaleReader([&reads] {
        ++reads;
        tk::ShortDateFormat format;
        // The first read still gives the short year, so only a further read can bring the format
        // that arms.
        format.pattern = reads == 1 ? QStringLiteral("dd.mm.yy") : QStringLiteral("dd.mm.yyyy");
        return format;
    });
    QEvent change(QEvent::LocaleChange);
    // sendEvent() returns after the form has handled the event, so the count can be checked at
    // once.
    QApplication::sendEvent(&f.form, &change);
    QCOMPARE(reads, 2);
    // With the new format the same date reads 15.03.2010, and characters 9-10 are 10.
    f.form.Timer1Timer();
    QCOMPARE(f.form.creditsState(), kArmed);
}

QOT_WINDOW_TEST_MAIN(TestCredits)
#include "test_credits.moc"
