// The main window in-process, on whatever platform QT_QPA_PLATFORM names
// (offscreen, or xcb on an X server), against plain Qt widgets doing the same
// visible work:
//
//   Listing    a click on Button26 (base 97) with the exponent at 150, until
//              the text area has painted the listing;
//              floor: setPlainText of the same 150 lines, until painted.
//   PasteField a 1,000,000-character paste (Ctrl+V) into the exponent field,
//              its change handler clamping it, until the field has painted;
//              floor: setText of the same text into a QLineEdit, no handler.
//   PasteArea  a 1,000,000-character paste (Ctrl+V, 10,000 lines) into the
//              text area, until painted;
//              floor: setPlainText of the same text into a QPlainTextEdit.
//   PasteMemory the growth of peak resident memory (VmHWM) that a paste of
//              "7" and 10,000,000 letters into the exponent field costs, from
//              just before the paste to the field's first paint (the text
//              stays: it reads as 7); counter peak_growth_MiB;
//              floor: setText of the same text into the bare QLineEdit.
//              The peak is reset before each (/proc/self/clear_refs).
//   DateChange a change of settings to a short date of 10,000 "/" with a
//              separator of 10,000 "-", then one tick of the date test;
//              floor: the same change to dd.mm.yyyy with "." and a tick.
//
// The floor widgets stand in a second window of their own, with the geometry,
// font and settings of the program's field and text area. "Until painted"
// runs the event loop until the widget's paint event has been delivered (the
// frame is flushed right after it) and then syncs with the window system.
#include "arith/exact_power.h"
#include "window/form1.h"
#include "window/layout.h"
#include "pictures/painting.h"
#include "toolkit/application.h"
#include "tests/support/paint_counter.h"
#include "tests/support/proc_status.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int kListedBase = 97;
constexpr std::size_t kListedButton = 26;
constexpr int kPasteLength = 1000000;
constexpr int kMemoryPasteLetters = 10000000;

// The plain Qt widgets the floors are measured on.
struct BareTwin {
    explicit BareTwin(const TForm1& form)
    {
        window.setWindowTitle(QStringLiteral("floor"));
        // Beside the main window, not over it.
        window.setGeometry(0, layout::kOuterGeometry.bottom() + 40, layout::kClientExtent.width() + 20,
                           layout::kClientExtent.height() + 20);
        field = new QLineEdit(&window);
        field->setGeometry(layout::kEdit1);
        field->setFont(form.Edit1->font());
        field->setMaxLength(std::numeric_limits<int>::max()); // as the program's field: no limit
        area = new QPlainTextEdit(&window);
        area->setGeometry(layout::kMemo1);
        area->setFont(form.Memo1->font());
        area->setLineWrapMode(QPlainTextEdit::NoWrap);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    QWidget window;
    QLineEdit* field = nullptr;
    QPlainTextEdit* area = nullptr;
};

struct Scene {
    pictures::StartupPainting painting; // outlives the window, as in the program
    TForm1 form;
    BareTwin twin{form};
    test_support::PaintCounter paints;
    QString listing; // 97^1 .. 97^150, one a line
    QString fieldText; // one line of digits
    QString areaText; // 10,000 lines of 99 digits
    QString memoryText; // "7" and 10,000,000 letters

    QWidget* memoView() const { return form.Memo1->viewport(); }
};

Scene* scene = nullptr;

// Runs the event loop until `widget` has been painted more than `before`
// times, then lets the window system catch up. False when no paint came.
bool paintedAfter(QWidget* widget, int before)
{
    QElapsedTimer waited;
    waited.start();
    while (scene->paints.count(widget) == before) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QGuiApplication::sync();
    return true;
}

// Repaints `widget` as it stands, outside the timed part of an iteration.
bool settle(QWidget* widget)
{
    const int before = scene->paints.count(widget);
    widget->update();
    return paintedAfter(widget, before);
}

void BM_Listing_Program(benchmark::State& state)
{
    QWidget* view = scene->memoView();
    scene->form.Edit1->setText(QString::number(TForm1::kMaxExponent)); // the paste benchmarks leave it short
    scene->form.Button(kListedButton)->click(); // whatever the last benchmark left, untimed
    settle(view);
    for (auto _ : state) {
        const int before = scene->paints.count(view);
        scene->form.Button(kListedButton)->click();
        if (!paintedAfter(view, before)) {
            state.SkipWithError("the text area was not painted");
            break;
        }
    }
}

void BM_Listing_Floor(benchmark::State& state)
{
    QWidget* view = scene->twin.area->viewport();
    scene->twin.area->setPlainText(scene->listing);
    settle(view);
    for (auto _ : state) {
        const int before = scene->paints.count(view);
        scene->twin.area->setPlainText(scene->listing);
        if (!paintedAfter(view, before)) {
            state.SkipWithError("the text area was not painted");
            break;
        }
    }
}

// Watches nothing beyond the time.
struct TimeOnly {
    bool start() { return true; }
    bool stop(benchmark::State& /*state*/) { return true; }
};

// One paste or set per iteration; `reset` runs untimed before it. `watch`
// starts once the widget has settled and stops once the change is painted.
template <typename Reset, typename Act, typename Watch = TimeOnly>
void timeChange(benchmark::State& state, QWidget* painted, Reset reset, Act act, Watch watch = {})
{
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        const bool settled = settle(painted);
        const bool watching = watch.start();
        const int before = scene->paints.count(painted);
        state.ResumeTiming();
        act();
        if (!settled || !paintedAfter(painted, before)) {
            state.SkipWithError("the widget was not painted");
            break;
        }
        if (!watching || !watch.stop(state)) {
            state.SkipWithError("the watched figure could not be read");
            break;
        }
    }
}

void paste(QWidget* target)
{
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
}

// A field left holding a long paste would slow every later repaint of its
// window, and so every benchmark after this one: each paste benchmark leaves
// its field short and the clipboard empty.
void leaveShort(QLineEdit* field)
{
    field->setText(QStringLiteral("1"));
    QApplication::clipboard()->clear();
}

// Ctrl+V of `text` over the program's field, reset to a selected "1" first.
template <typename Watch = TimeOnly>
void pasteIntoProgramField(benchmark::State& state, const QString& text, Watch watch = {})
{
    tk::TEdit* field = scene->form.Edit1;
    timeChange(
        state, field,
        [field, &text] {
            QApplication::clipboard()->setText(text);
            field->setText(QStringLiteral("1"));
            field->selectAll();
        },
        [field] { paste(field); }, watch);
    leaveShort(field);
}

void BM_PasteField_Program(benchmark::State& state)
{
    pasteIntoProgramField(state, scene->fieldText);
}

void BM_PasteField_Floor(benchmark::State& state)
{
    QLineEdit* field = scene->twin.field;
    timeChange(
        state, field, [field] { field->setText(QStringLiteral("1")); }, [field] { field->setText(scene->fieldText); });
    leaveShort(field);
}

void BM_PasteArea_Program(benchmark::State& state)
{
    tk::TMemo* area = scene->form.Memo1;
    timeChange(
        state, area->viewport(),
        [area] {
            QApplication::clipboard()->setText(scene->areaText);
            area->clear();
        },
        [area] { paste(area); });
}

void BM_PasteArea_Floor(benchmark::State& state)
{
    QPlainTextEdit* area = scene->twin.area;
    const auto clear = [area] { area->clear(); };
    const auto fill = [area] { area->setPlainText(scene->areaText); };
    timeChange(state, area->viewport(), clear, fill);
}

// A change of settings to `format` and the tick after it, as the program
// meets them: the settings read again, the date rendered and tested.
void changeDateFormat(benchmark::State& state, const tk::ShortDateFormat& format)
{
    tk::Calendar& calendar = scene->form.calendar();
    calendar.setLocaleReader([&format] { return format; });
    for (auto _ : state) {
        calendar.reloadLocaleSettings();
        scene->form.Timer1Timer();
        benchmark::DoNotOptimize(calendar.todayAsShortDate().data());
    }
    calendar.setLocaleReader({}); // the system's format again
}

tk::ShortDateFormat dateFormat(const QString& pattern, const QString& separator)
{
    tk::ShortDateFormat format;
    format.pattern = pattern;
    format.separator = separator;
    return format;
}

void BM_DateChange_Program(benchmark::State& state)
{
    changeDateFormat(state, dateFormat(QString(10'000, u'/'), QString(10'000, u'-')));
}

void BM_DateChange_Floor(benchmark::State& state)
{
    changeDateFormat(state, dateFormat(QStringLiteral("dd.mm.yyyy"), QStringLiteral(".")));
}

// The memory figures. A sanitizer's allocator is not the program's memory.
#ifndef QOT_SANITIZED

// The growth of the peak resident size over one change, from a start at
// which the memory freed before has gone back to the system.
struct PeakGrowth {
    long before = -1;
    bool start()
    {
        malloc_trim(0);
        const bool reset = proc_status::resetPeak();
        before = proc_status::selfKib("VmRSS");
        return reset && before >= 0;
    }
    bool stop(benchmark::State& state) const
    {
        const long peak = proc_status::selfKib("VmHWM");
        state.counters["peak_growth_MiB"] = static_cast<double>(peak - before) / 1024.0;
        return peak >= 0;
    }
};

void BM_PasteMemory_Program(benchmark::State& state)
{
    pasteIntoProgramField(state, scene->memoryText, PeakGrowth{});
}

void BM_PasteMemory_Floor(benchmark::State& state)
{
    QLineEdit* field = scene->twin.field;
    timeChange(
        state, field,
        [field] {
            QApplication::clipboard()->setText(scene->memoryText); // held as on the program's side
            field->setText(QStringLiteral("1"));
        },
        [field] { field->setText(scene->memoryText); }, PeakGrowth{});
    leaveShort(field);
}

// Each takes seconds and the figure is memory: one iteration, three repetitions.
BENCHMARK(BM_PasteMemory_Program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PasteMemory_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
#endif

BENCHMARK(BM_Listing_Program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Listing_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteField_Program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteField_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteArea_Program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteArea_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DateChange_Program)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DateChange_Floor)->Unit(benchmark::kMicrosecond)->UseRealTime();

QString digits(int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + (i * 7 + 3) % 10);
    return text;
}

// Sets the scene up and checks that the program does what is timed: the
// listing it paints is the one the floor is given, a pasted field is clamped
// or, given "7" and letters, keeps them, a pasted text area holds the text.
bool prepare()
{
    scene = new Scene;
    Form1 = &scene->form;
    scene->painting.paint(Form1->Image2->canvas());
    scene->form.show();
    scene->twin.window.show();
    if (!QTest::qWaitForWindowExposed(&scene->form) || !QTest::qWaitForWindowExposed(&scene->twin.window)) {
        std::fprintf(stderr, "the windows were never exposed\n");
        return false;
    }
    for (QWidget* w : {scene->memoView(), static_cast<QWidget*>(scene->form.Edit1), scene->twin.area->viewport(),
                       static_cast<QWidget*>(scene->twin.field)})
        scene->paints.watch(w);

    QStringList lines;
    std::string power;
    for (int k = 1; k <= TForm1::kMaxExponent; ++k) {
        arith::exactPowerInto(kListedBase, k, power);
        lines << QString::fromStdString(power);
    }
    scene->listing = lines.join(u'\n');
    scene->fieldText = digits(kPasteLength);
    scene->memoryText.reserve(kMemoryPasteLetters + 1);
    scene->memoryText += u'7';
    for (int i = 0; i < kMemoryPasteLetters; ++i)
        scene->memoryText += QChar(u'a' + i % 26);
    const QString line = digits(99);
    scene->areaText.reserve(kPasteLength);
    for (int i = 0; i < kPasteLength / 100; ++i)
        scene->areaText += line + u'\n';

    scene->form.Edit1->setText(QString::number(TForm1::kMaxExponent));
    scene->form.Button(kListedButton)->click();
    if (scene->form.Memo1->toPlainText() != scene->listing) {
        std::fprintf(stderr, "Button%zu did not list %d^1..%d^%d\n", kListedButton, kListedBase, kListedBase,
                     TForm1::kMaxExponent);
        return false;
    }
    QApplication::clipboard()->setText(scene->fieldText);
    paste(scene->form.Edit1);
    if (scene->form.Edit1->text() != QString::number(TForm1::kMaxExponent)) {
        std::fprintf(stderr, "the pasted field reads \"%s\", not the clamped %d\n",
                     qPrintable(scene->form.Edit1->text().left(20)), TForm1::kMaxExponent);
        return false;
    }
    QApplication::clipboard()->setText(scene->memoryText);
    scene->form.Edit1->selectAll();
    paste(scene->form.Edit1);
    if (scene->form.Edit1->text() != scene->memoryText) {
        std::fprintf(stderr, "the field does not hold the pasted 7 and letters\n");
        return false;
    }
    scene->form.Edit1->setText(QString::number(TForm1::kMaxExponent));
    QApplication::clipboard()->setText(scene->areaText);
    scene->form.Memo1->clear();
    paste(scene->form.Memo1);
    if (scene->form.Memo1->toPlainText().size() != scene->areaText.size()) {
        std::fprintf(stderr, "the pasted text area holds %lld characters, not %lld\n",
                     static_cast<long long>(scene->form.Memo1->toPlainText().size()),
                     static_cast<long long>(scene->areaText.size()));
        return false;
    }
    // Both areas start the timed runs from the listing.
    scene->form.Edit1->setText(QString::number(TForm1::kMaxExponent));
    scene->form.Button(kListedButton)->click();
    scene->twin.area->setPlainText(scene->listing);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
#ifdef QOT_SANITIZED
    benchmark::AddCustomContext("memory_figures", "none in a sanitizer build");
#endif
    tk::Application application(argc, argv);
    // The application has set the C library's locale from the environment
    // (ru_RU: a decimal comma); Google Benchmark reads its flags, such as
    // --benchmark_min_time=0.01, with strtod when the run starts.
    std::setlocale(LC_NUMERIC, "C");
    application.loadQtTranslation(QLocale(QLocale::Russian, QLocale::Russia));
    const bool ready = prepare();
    if (ready)
        benchmark::RunSpecifiedBenchmarks();
    Form1 = nullptr;
    delete scene;
    scene = nullptr;
    benchmark::Shutdown();
    return ready ? 0 : 1;
}
