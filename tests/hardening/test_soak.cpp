// A long run of random user events against the real window, with the
// window's invariants checked after every one.
//
// The run is seeded and reproducible: QOT_SOAK_SEED picks the seed (a fixed
// one otherwise), QOT_SOAK_EVENTS the number of events. It stops after that
// many events or after a minute, whichever comes first. A failure names the
// seed, the event's index and the events just before it.
//
// Events: keys typed into Edit1 (digits, signs, prefixes, letters, Cyrillic,
// editing keys, undo, cut and paste), texts pasted over Edit1's whole text,
// clicks and key presses on base buttons, pointer moves over every control
// and the background, timer ticks with an injected date that does or does not
// arm the credits, window resizes, and typing and pasting into Memo1.
#include "tests/form_fixture.h"
#include "tests/support/gmp_power.h"
#include "tests/support/memo_lines.h"
#include "tests/support/proc_status.h"
#include "toolkit/text_to_int_qt.h"
#include "tests/window_test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned long long kDefaultSeed = 20091231;
constexpr int kDefaultEvents = 3000;
constexpr qint64 kTimeLimitMs = 60'000;
constexpr int kSessionEvents = 500;
constexpr int kWarmUpEvents = 300;
constexpr long long kRssSlackBytes = 20LL << 20;

// The pattern is dd.mm.yyyy, so characters 9-10 are the year's last two digits.
const std::array<QDate, 5> kArmingDates{QDate(2010, 3, 15), QDate(2026, 12, 22), QDate(2099, 6, 1), QDate(1970, 1, 1),
                                        QDate(2110, 1, 1)};
const std::array<QDate, 4> kNotArmingDates{QDate(2009, 12, 31), QDate(2100, 1, 1), QDate(2105, 5, 5),
                                           QDate(2000, 2, 29)};

// Numbers at and next to the ends of the exponent's range.
const std::array<QString, 14> kBoundaryNumbers{
    QStringLiteral("0"),   QStringLiteral("1"),   QStringLiteral("2"),    QStringLiteral("9"),   QStringLiteral("10"),
    QStringLiteral("99"),  QStringLiteral("100"), QStringLiteral("149"),  QStringLiteral("150"), QStringLiteral("151"),
    QStringLiteral("152"), QStringLiteral("999"), QStringLiteral("1000"), QStringLiteral("-1"),
};

long long residentBytes()
{
    const long kib = proc_status::selfKib("VmRSS");
    return kib < 0 ? -1 : kib * 1024LL;
}

qint32 valueOf(const QString& text)
{
    return tk::TextToInt(text).value;
}

// What Edit1 holds after its whole text is replaced by `pasted`.
QString clampedField(const QString& pasted)
{
    if (pasted.isEmpty())
        return pasted;
    const qint32 v = valueOf(pasted);
    if (v < 1)
        return QStringLiteral("1");
    if (v > 150)
        return QStringLiteral("150");
    return pasted;
}

QString shortened(const QString& text)
{
    QString s = text.size() > 40 ? text.left(30) + QStringLiteral("...(%1 chars)").arg(text.size()) : text;
    s.replace(QChar(u'\0'), QStringLiteral("\\0"));
    return s;
}

class Random {
public:
    explicit Random(unsigned long long seed)
        : engine_(seed)
    {
    }
    // 0 .. n-1; plain modulo of mt19937_64, whose sequence the standard fixes.
    int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned long long>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& of(const std::array<T, N>& items)
    {
        return items[static_cast<std::size_t>(below(int(N)))];
    }

private:
    std::mt19937_64 engine_;
};

enum class Kind { TypeIntoEdit, PasteOverEdit, PressButton, Move, Tick, Resize, TypeIntoMemo };

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void randomEvents();
    void rssMeasurementSeesHeldMemory();

private:
    struct Before {
        QString edit;
        QString memo;
        int state;
    };
    // What an event did (for the failure log), and what its kind lets the checks expect.
    struct Outcome {
        QString what;
        QString expectedEdit;
        int base = 0;
        bool bare = false;
        bool arms = false;
    };

    // One event of each kind; each returns what it did, for the failure log.
    QString typeIntoEdit();
    QString pasteOverEdit(QString& expected);
    QString pressButton(int& base);
    QString move(bool& bare);
    QString tick(bool& arms);
    QString resize();
    QString typeIntoMemo();

    Kind randomKind();
    Outcome play(Kind kind);
    QString pastedText();
    QPoint randomClientPoint();
    bool overBareBackground(QPoint clientPoint) const;
    void openWindow(std::unique_ptr<FormFixture>& fixture);

    // Each returns what is broken after an event, or an empty text.
    QString checkInvariants(Kind kind, const Before& before, const Outcome& outcome);
    QString fieldBroken(Kind kind, const Before& before, const QString& expectedEdit) const;
    QString memoBroken(Kind kind, const Before& before, int base) const;
    QString creditsStateBroken(Kind kind, const Before& before, bool bare, bool arms) const;
    QString picturesBroken();
    QString layoutBroken() const;

    void canonicalState();
    void checkMemoryGrowth(long long rssAfterWarmUp, int done, unsigned long long seed);

    FormFixture* f = nullptr;
    Random* rnd = nullptr;
    // Qt drops a move to where the pointer already is: never the same screen point twice.
    QPoint lastGlobal;
    QImage startupPicture;
    QImage creditsPicture;
    std::vector<std::pair<QWidget*, QRect>> geometries;
};

QString TestSoak::pastedText()
{
    static const std::array<QString, 16> kFixed{
        QStringLiteral("-5"),
        QStringLiteral("+150"),
        QStringLiteral("$96"),
        QStringLiteral("0x10"),
        QStringLiteral("x7F"),
        QStringLiteral("  42"),
        QStringLiteral("сто"),
        QStringLiteral("5 штук"),
        QStringLiteral("99999999999999999999"),
        QStringLiteral("2147483648"),
        QStringLiteral("-2147483648"),
        QStringLiteral("4294967297"),
        QString(),
        QStringLiteral("0"),
        QStringLiteral("$"),
        QStringLiteral("1e3"),
    };
    static const QString kMixed = QStringLiteral("0123456789+-$xX abcABCжЯё.,");
    switch (rnd->below(7)) {
    case 6: { // a number at either end of 1..150, dressed up as a user might
        static const std::array<QString, 6> kAround{QStringLiteral(""),  QStringLiteral(" "),  QStringLiteral("+"),
                                                    QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("$")};
        const QString number = rnd->of(kBoundaryNumbers);
        const QString before = rnd->of(kAround);
        return (before == u"$" ? before + QString::number(number.toInt(), 16) : before + number)
            + (rnd->chance(30) ? QStringLiteral(" шт") : QString());
    }
    case 0: return rnd->of(kFixed);
    case 1: { // the zero character inside a number
        QString s = QString::number(rnd->below(200));
        s += QChar(u'\0');
        s += QString::number(rnd->below(100000));
        return rnd->chance(30) ? QChar(u'\0') + s : s;
    }
    case 2: { // a huge number, or a long run of digits
        const int length = rnd->chance(10) ? 10'000 + rnd->below(90'001) : 1 + rnd->below(40);
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i)
            s += QChar(u'0' + rnd->below(10));
        return s;
    }
    case 3: { // a valid exponent and trailing junk, up to 100,000 characters
        const int length = rnd->chance(15) ? rnd->below(100'000) : rnd->below(50);
        QString s = QString::number(1 + rnd->below(150));
        for (int i = 0; i < length; ++i)
            s += kMixed[rnd->below(int(kMixed.size()))];
        return s;
    }
    case 4: { // a sign or prefix, then digits
        static const std::array<QString, 8> kPrefixes{
            QStringLiteral("+"),  QStringLiteral("-"), QStringLiteral("$"),  QStringLiteral("x"),
            QStringLiteral("0X"), QStringLiteral(" "), QStringLiteral("-$"), QStringLiteral("+0x"),
        };
        return rnd->of(kPrefixes) + QString::number(rnd->below(100000), rnd->chance(50) ? 16 : 10);
    }
    default: { // Cyrillic and other letters only
        static const QString kLetters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяABCxyz ");
        QString s;
        const int length = 1 + rnd->below(rnd->chance(10) ? 20'000 : 20);
        for (int i = 0; i < length; ++i)
            s += kLetters[rnd->below(int(kLetters.size()))];
        return s;
    }
    }
}

QString TestSoak::typeIntoEdit()
{
    TForm1& form = f->form;
    QString done = QStringLiteral("type into Edit1:");
    if (!form.Edit1->hasFocus() || rnd->chance(20)) {
        const QPoint at(2 + rnd->below(form.Edit1->width() - 4), 2 + rnd->below(form.Edit1->height() - 4));
        QTest::mouseClick(form.Edit1, Qt::LeftButton, {}, at);
        done += QStringLiteral(" click(%1,%2)").arg(at.x()).arg(at.y());
    }
    if (rnd->chance(15)) { // a whole number over the selection
        const QString number = rnd->of(kBoundaryNumbers);
        QTest::keyClick(form.Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.Edit1, number);
        return done + QStringLiteral(" Ctrl+A \"%1\"").arg(number);
    }
    static const QString kChars = QStringLiteral("0123456789012345+-$xX aZ ");
    static const std::array<QString, 4> kCyrillic{QStringLiteral("ж"), QStringLiteral("Я"), QStringLiteral("ё"),
                                                  QStringLiteral("п")};
    const int keys = 1 + rnd->below(6);
    for (int k = 0; k < keys; ++k) {
        const int what = rnd->below(20);
        if (what < 10) {
            const QChar c = kChars[rnd->below(int(kChars.size()))];
            QTest::keyClick(form.Edit1, c.toLatin1());
            done += QStringLiteral(" '%1'").arg(c);
        } else if (what < 12) {
            const QString c = rnd->of(kCyrillic);
            QTest::sendKeyEvent(QTest::Press, form.Edit1, Qt::Key_unknown, c, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, form.Edit1, Qt::Key_unknown, c, Qt::NoModifier);
            done += QStringLiteral(" '%1'").arg(c);
        } else {
            struct Key {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                const char* name;
            };
            static const std::array<Key, 12> kKeys{{
                {Qt::Key_Backspace, {}, "Backspace"},
                {Qt::Key_Delete, {}, "Delete"},
                {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
                {Qt::Key_Home, {}, "Home"},
                {Qt::Key_End, {}, "End"},
                {Qt::Key_Left, {}, "Left"},
                {Qt::Key_Right, Qt::ShiftModifier, "Shift+Right"},
                {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
                {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
                {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
                {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
                {Qt::Key_Backspace, {}, "Backspace"},
            }};
            const Key& key = rnd->of(kKeys);
            QTest::keyClick(form.Edit1, key.key, key.modifiers);
            done += QStringLiteral(" ") + QString::fromLatin1(key.name);
        }
    }
    return done;
}

QString TestSoak::pasteOverEdit(QString& expected)
{
    TForm1& form = f->form;
    const QString text = pastedText();
    form.Edit1->setFocus(Qt::TabFocusReason);
    form.Edit1->selectAll();
    const bool throughClipboard = rnd->chance(50);
    if (throughClipboard) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    } else {
        form.Edit1->insert(text);
    }
    // An empty clipboard pastes nothing and leaves the selected text.
    expected = throughClipboard && text.isEmpty() ? form.Edit1->text() : clampedField(text);
    return QStringLiteral("paste over Edit1 (%1): \"%2\"")
        .arg(throughClipboard ? QStringLiteral("Ctrl+V") : QStringLiteral("insert"), shortened(text));
}

QString TestSoak::pressButton(int& base)
{
    const auto number = 1 + static_cast<std::size_t>(rnd->below(static_cast<int>(layout::kBaseButtons.size())));
    tk::TButton* button = f->form.Button(number);
    base = TForm1::baseOfButton(number);
    if (rnd->chance(80)) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1 + rnd->below(31), 1 + rnd->below(15)));
        return QStringLiteral("click Button%1 (base %2)").arg(number).arg(base);
    }
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, rnd->chance(50) ? Qt::Key_Space : Qt::Key_Return);
    return QStringLiteral("key on Button%1 (base %2)").arg(number).arg(base);
}

// A random point over a random control, or over the background, that the
// window's visible area shows, other than the pointer's.
QPoint TestSoak::randomClientPoint()
{
    const QObjectList& children = f->form.client()->children();
    QWidget* const viewport = f->form.viewport();
    for (int attempt = 0; attempt < 20; ++attempt) {
        QPoint p;
        auto* child = qobject_cast<QWidget*>(children.at(rnd->below(int(children.size()))));
        if (child != nullptr && rnd->chance(70)) {
            const QRect r = child->geometry();
            p = r.topLeft() + QPoint(rnd->below(r.width()), rnd->below(r.height()));
        } else {
            const QSize s = f->form.client()->size();
            p = QPoint(rnd->below(s.width()), rnd->below(s.height()));
        }
        if (f->form.client()->mapToGlobal(p) != lastGlobal
            && viewport->rect().contains(f->form.client()->mapTo(viewport, p)))
            return p;
    }
    // Scrolled out of view: somewhere the viewport shows.
    QPoint p;
    do {
        p = f->form.client()->mapFrom(viewport, QPoint(rnd->below(viewport->width()), rnd->below(viewport->height())));
    } while (f->form.client()->mapToGlobal(p) == lastGlobal);
    return p;
}

// The rule of toolkit/form.h read from the geometry alone: the background takes a
// move where no visible control of it lies.
bool TestSoak::overBareBackground(QPoint clientPoint) const
{
    return std::ranges::none_of(f->form.client()->children(), [clientPoint](QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        return w != nullptr && w->isVisible() && w->geometry().contains(clientPoint);
    });
}

QString TestSoak::move(bool& bare)
{
    const QPoint p = randomClientPoint();
    bare = overBareBackground(p);
    f->moveMouse(p);
    lastGlobal = f->form.client()->mapToGlobal(p);
    QWidget* over = QApplication::widgetAt(f->form.client()->mapToGlobal(p));
    return QStringLiteral("move to (%1,%2) over %3%4")
        .arg(p.x())
        .arg(p.y())
        .arg(over != nullptr ? over->objectName() : QStringLiteral("nothing"),
             bare ? QStringLiteral(", bare") : QString());
}

QString TestSoak::tick(bool& arms)
{
    arms = rnd->chance(50);
    const QDate date = arms ? rnd->of(kArmingDates) : rnd->of(kNotArmingDates);
    f->setToday(date);
    if (rnd->chance(85)) {
        f->form.Timer1Timer();
        return QStringLiteral("tick on %1").arg(date.toString(Qt::ISODate));
    }
    // Ticks the event loop delivers: wait for the state a due tick sets.
    if (arms && f->form.creditsState() == 0) {
        if (!QTest::qWaitFor([this] { return f->form.creditsState() != 0; }, 10'000))
            return QStringLiteral("no timer tick within 10 s on %1").arg(date.toString(Qt::ISODate));
    } else {
        QTest::qWait(25);
    }
    return QStringLiteral("timer ticks on %1").arg(date.toString(Qt::ISODate));
}

QString TestSoak::resize()
{
    QSize size;
    switch (rnd->below(4)) {
    case 0: size = rnd->chance(50) ? QSize(625, 425) : QSize(696, 480); break;
    case 1: // smaller than the controls' extent: the window scrolls
        size = QSize(120 + rnd->below(505), 100 + rnd->below(325));
        break;
    default: size = QSize(200 + rnd->below(1000), 150 + rnd->below(800)); break;
    }
    f->form.resize(size);
    QCoreApplication::processEvents();
    return QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height());
}

QString TestSoak::typeIntoMemo()
{
    tk::TMemo* memo = f->form.Memo1;
    QString done = QStringLiteral("into Memo1:");
    if (!memo->hasFocus())
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5 + rnd->below(300), 5 + rnd->below(250)));
    switch (rnd->below(5)) {
    case 0: {
        static const std::array<QString, 4> kTexts{QStringLiteral("abc 123"), QStringLiteral("-5"),
                                                   QStringLiteral("$FF x"), QStringLiteral("7^2=49")};
        const QString t = rnd->of(kTexts);
        QTest::keyClicks(memo, t);
        return done + QStringLiteral(" typed \"%1\"").arg(t);
    }
    case 1:
        for (const QString& c : {QStringLiteral("ш"), QStringLiteral("Ю")}) {
            QTest::sendKeyEvent(QTest::Press, memo, Qt::Key_unknown, c, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, memo, Qt::Key_unknown, c, Qt::NoModifier);
        }
        return done + QStringLiteral(" typed шЮ");
    case 2:
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Delete);
        return done + QStringLiteral(" Return Backspace Delete");
    case 3:
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, rnd->chance(50) ? Qt::Key_Delete : Qt::Key_Z, Qt::ControlModifier);
        return done + QStringLiteral(" Ctrl+A then Ctrl+Delete or Ctrl+Z");
    default: {
        const QString t = pastedText().left(10'000);
        memo->insertPlainText(t);
        return done + QStringLiteral(" pasted \"%1\"").arg(shortened(t));
    }
    }
}

QString TestSoak::checkInvariants(Kind kind, const Before& before, const Outcome& outcome)
{
    for (const QString& broken :
         {fieldBroken(kind, before, outcome.expectedEdit), memoBroken(kind, before, outcome.base),
          creditsStateBroken(kind, before, outcome.bare, outcome.arms), picturesBroken(), layoutBroken()})
        if (!broken.isEmpty())
            return broken;
    return {};
}

QString TestSoak::fieldBroken(Kind kind, const Before& before, const QString& expectedEdit) const
{
    const QString edit = f->form.Edit1->text();
    if (!edit.isEmpty() && (valueOf(edit) < 1 || valueOf(edit) > 150))
        return QStringLiteral("Edit1 holds \"%1\", outside 1..150").arg(shortened(edit));
    if (kind == Kind::PasteOverEdit && edit != expectedEdit)
        return QStringLiteral("Edit1 holds \"%1\", not \"%2\"").arg(shortened(edit), shortened(expectedEdit));
    if (kind != Kind::TypeIntoEdit && kind != Kind::PasteOverEdit && edit != before.edit)
        return QStringLiteral("Edit1 changed from \"%1\" to \"%2\"").arg(shortened(before.edit), shortened(edit));
    return {};
}

QString TestSoak::memoBroken(Kind kind, const Before& before, int base) const
{
    const TForm1& form = f->form;
    const QString edit = form.Edit1->text();
    const QString memo = form.Memo1->toPlainText();
    if (kind != Kind::PressButton) {
        if (kind != Kind::TypeIntoMemo && memo != before.memo)
            return QStringLiteral("Memo1 changed without a click or typing into it");
        return {};
    }
    if (edit.isEmpty()) {
        if (memo != before.memo)
            return QStringLiteral("a click with an empty field changed Memo1");
        return {};
    }
    const QStringList lines = test_support::linesOf(memo);
    const qint32 n = valueOf(edit);
    if (lines.size() != n)
        return QStringLiteral("Memo1 has %1 lines for exponent %2").arg(lines.size()).arg(n);
    for (qint32 k = 1; k <= n; ++k) {
        if (lines[k - 1].toStdString() != reference::gmpPower(base, k))
            return QStringLiteral("line %1 is not %2^%1: \"%3\"").arg(k).arg(base).arg(shortened(lines[k - 1]));
    }
    if (form.Memo1->verticalScrollBar()->value() != 0 || form.Memo1->horizontalScrollBar()->value() != 0)
        return QStringLiteral("the listing's view is not at the top left");
    return {};
}

QString TestSoak::creditsStateBroken(Kind kind, const Before& before, bool bare, bool arms) const
{
    const int state = f->form.creditsState();
    if (state != 0 && state != 8 && state != 9)
        return QStringLiteral("credits state %1").arg(state);
    if (state < before.state)
        return QStringLiteral("credits state went down from %1 to %2").arg(before.state).arg(state);
    if (kind == Kind::Tick && arms && state == 0)
        return QStringLiteral("a tick on an arming date left the credits hidden");
    if (kind == Kind::Tick && before.state == 0 && state != 0 && !arms)
        return QStringLiteral("a tick on a date that does not arm changed the state to %1").arg(state);
    if (kind == Kind::Move && before.state == 8 && state != (bare ? 9 : 8))
        return QStringLiteral("a move %1 bare background left the state at %2")
            .arg(bare ? "over" : "not over")
            .arg(state);
    if (kind != Kind::Move && before.state == 8 && state == 9)
        return QStringLiteral("the credits were revealed without a move");
    // Outside a tick, the clock's date is the one the last tick was given, so
    // the event loop's own ticks can arm only what a tick already armed.
    if (kind != Kind::Tick && before.state == 0 && state != 0)
        return QStringLiteral("the credits state changed to %1 without a tick").arg(state);
    return {};
}

// The credits labels and picture show exactly in the shown state, the
// pictures never change once painted.
QString TestSoak::picturesBroken()
{
    const TForm1& form = f->form;
    const int state = form.creditsState();
    for (tk::TLabel* label : {form.Label4, form.Label5, form.Label6, form.Label7, form.Label8, form.Label9}) {
        if (label->isVisible() != (state == 9))
            return QStringLiteral("%1 is %2 in state %3")
                .arg(label->objectName(), label->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                .arg(state);
    }
    if (form.Image1->hasPicture() != (state == 9))
        return QStringLiteral("Image1 %1 a picture in state %2")
            .arg(form.Image1->hasPicture() ? "has" : "lacks")
            .arg(state);
    if (state == 9) {
        if (creditsPicture.isNull())
            creditsPicture = form.Image1->canvas().bitmap().copy();
        else if (form.Image1->canvas().bitmap() != creditsPicture)
            return QStringLiteral("the credits picture changed after the reveal");
    }
    if (form.Image2->canvas().bitmap() != startupPicture)
        return QStringLiteral("the startup picture changed");
    return {};
}

// Every control keeps its place and size, and the client area its least size.
QString TestSoak::layoutBroken() const
{
    for (const auto& [widget, rect] : geometries) {
        if (widget->geometry() != rect)
            return QStringLiteral("%1 moved from (%2,%3 %4x%5)")
                .arg(widget->objectName())
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height());
    }
    const QSize client = f->form.client()->size();
    if (client.width() < 625 || client.height() < 425)
        return QStringLiteral("the client shrank to %1x%2").arg(client.width()).arg(client.height());
    return {};
}

// The same window state at both memory samples: texts, undo histories,
// clipboard and window size as at the start, freed memory returned.
void TestSoak::canonicalState()
{
    f->form.resize(696, 480);
    f->form.Edit1->setText(QStringLiteral("1")); // also clears the field's undo history
    f->form.Memo1->clear(); // and the text area's
    QApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    malloc_trim(0);
}

// A fresh window, with what the checks compare against taken from it.
void TestSoak::openWindow(std::unique_ptr<FormFixture>& fixture)
{
    fixture.reset();
    fixture = std::make_unique<FormFixture>();
    f = fixture.get();
    lastGlobal = f->form.client()->mapToGlobal(FormFixture::kParkingPoint);
    startupPicture = f->form.Image2->canvas().bitmap().copy();
    creditsPicture = QImage();
    geometries.clear();
    for (QObject* o : f->form.client()->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            geometries.emplace_back(w, w->geometry());
}

Kind TestSoak::randomKind()
{
    const int roll = rnd->below(100);
    return roll < 20 ? Kind::TypeIntoEdit
        : roll < 30  ? Kind::PasteOverEdit
        : roll < 45  ? Kind::PressButton
        : roll < 72  ? Kind::Move
        : roll < 84  ? Kind::Tick
        : roll < 90  ? Kind::Resize
                     : Kind::TypeIntoMemo;
}

TestSoak::Outcome TestSoak::play(Kind kind)
{
    Outcome outcome;
    switch (kind) {
    case Kind::TypeIntoEdit: outcome.what = typeIntoEdit(); break;
    case Kind::PasteOverEdit: outcome.what = pasteOverEdit(outcome.expectedEdit); break;
    case Kind::PressButton: outcome.what = pressButton(outcome.base); break;
    case Kind::Move: outcome.what = move(outcome.bare); break;
    case Kind::Tick: outcome.what = tick(outcome.arms); break;
    case Kind::Resize: outcome.what = resize(); break;
    case Kind::TypeIntoMemo: outcome.what = typeIntoMemo(); break;
    }
    return outcome;
}

void TestSoak::checkMemoryGrowth([[maybe_unused]] long long rssAfterWarmUp, [[maybe_unused]] int done,
                                 [[maybe_unused]] unsigned long long seed)
{
#ifdef QOT_SANITIZED
    std::printf("soak: memory growth not measured: AddressSanitizer's quarantine holds freed memory "
                "(LeakSanitizer checks for leaks at exit instead)\n");
#else
    if (rssAfterWarmUp > 0) {
        canonicalState();
        const long long growth = residentBytes() - rssAfterWarmUp;
        std::printf("soak: resident memory grew by %lld KiB from event %d to the end\n", growth / 1024, kWarmUpEvents);
        // Only a loss of several KiB an event shows against this slack (a
        // listing's text, a pasted text, a picture); smaller leaks are for
        // the valgrind and LeakSanitizer runs.
        QVERIFY2(growth < kRssSlackBytes,
                 qPrintable(QStringLiteral("resident memory grew by %1 MiB over %2 events (seed %3)")
                                .arg(growth >> 20)
                                .arg(done - kWarmUpEvents)
                                .arg(seed)));
    }
#endif
}

void TestSoak::randomEvents()
{
    bool seedOk = false;
    unsigned long long seed = qEnvironmentVariable("QOT_SOAK_SEED").toULongLong(&seedOk);
    if (!seedOk)
        seed = kDefaultSeed;
    bool eventsOk = false;
    int events = qEnvironmentVariableIntValue("QOT_SOAK_EVENTS", &eventsOk);
    if (!eventsOk || events <= 0)
        events = kDefaultEvents;
    std::printf("soak: seed %llu, at most %d events or %lld s (QOT_SOAK_SEED, QOT_SOAK_EVENTS)\n", seed, events,
                kTimeLimitMs / 1000);

    Random random(seed);
    rnd = &random;
    std::unique_ptr<FormFixture> fixture;
    std::deque<QString> recent;
    std::array<int, 7> tally{};
    [[maybe_unused]] long long rssAfterWarmUp = -1;
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    int reveals = 0;
    for (; done < events && clock.elapsed() < kTimeLimitMs; ++done) {
        // A fresh window every kSessionEvents events, so that the credits are
        // hidden, armed and revealed again and again.
        if (done % kSessionEvents == 0) {
            reveals += f != nullptr && f->form.creditsState() == 9;
            openWindow(fixture);
        }
#ifndef QOT_SANITIZED
        if (done == kWarmUpEvents) {
            canonicalState();
            rssAfterWarmUp = residentBytes();
        }
#endif
        const Before before{f->form.Edit1->text(), f->form.Memo1->toPlainText(), f->form.creditsState()};
        const Kind kind = randomKind();
        ++tally[static_cast<std::size_t>(kind)];
        const Outcome outcome = play(kind);
        QCoreApplication::processEvents();
        recent.push_back(QStringLiteral("#%1 %2").arg(done).arg(outcome.what));
        if (recent.size() > 8)
            recent.pop_front();
        const QString broken = checkInvariants(kind, before, outcome);
        if (!broken.isEmpty()) {
            QStringList log(recent.begin(), recent.end());
            QFAIL(
                qPrintable(QStringLiteral("seed %1, event %2: %3\nrerun with QOT_SOAK_SEED=%1; the last events:\n  %4")
                               .arg(seed)
                               .arg(done)
                               .arg(broken, log.join(QStringLiteral("\n  ")))));
        }
    }
    reveals += f->form.creditsState() == 9;
    std::printf("soak: %d events in %lld ms (typed %d, pasted %d, buttons %d, moves %d, ticks %d, resizes %d, "
                "memo %d), %d windows, %d revealed the credits\n",
                done, clock.elapsed(), tally[0], tally[1], tally[2], tally[3], tally[4], tally[5], tally[6],
                (done + kSessionEvents - 1) / kSessionEvents, reveals);
    checkMemoryGrowth(rssAfterWarmUp, done, seed);
    fixture.reset();
    f = nullptr;
    rnd = nullptr;
}

// The growth check above can fail: memory held in the process shows in the
// figure it reads.
void TestSoak::rssMeasurementSeesHeldMemory()
{
#ifdef QOT_SANITIZED
    QSKIP("AddressSanitizer's allocator and quarantine decide what is resident");
#endif
    malloc_trim(0);
    const long long before = residentBytes();
    QVERIFY(before > 0);
    std::vector<char> held(32u << 20, '\1'); // every page written
    const long long after = residentBytes();
    QVERIFY2(after - before >= (30LL << 20),
             qPrintable(QStringLiteral("holding 32 MiB raised the figure by %1 KiB").arg((after - before) / 1024)));
    QCOMPARE(held[held.size() / 2], '\1');
}

QOT_WINDOW_TEST_MAIN(TestSoak)
#include "test_soak.moc"
