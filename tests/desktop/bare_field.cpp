// The floor of the paste memory check: a bare QLineEdit with no length limit,
// at the exponent field's place and in its font, that takes the clipboard's
// text by setText (no undo records, nothing connected). Started on a real X
// server with the text already on the clipboard, it prints how much its peak
// resident memory grew, in KiB, from just before it read the clipboard to the
// first paint of the field that holds the text.
//
//   bare_field
#include "tests/support/paint_counter.h"
#include "tests/support/proc_status.h"
#include "toolkit/application.h"
#include "window/layout.h"
#include "window/layout_font.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <limits>
#include <string>

int main(int argc, char** argv)
{
    tk::Application application(argc, argv);
    QWidget window;
    window.resize(layout::kClientExtent);
    QLineEdit field(&window);
    field.setGeometry(layout::kEdit1);
    field.setFont(layout::font(layout::kWindowFontPixels));
    field.setMaxLength(std::numeric_limits<int>::max());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "bare_field: the window was never exposed\n");
        return 1;
    }
    QTest::qWait(200);

    test_support::PaintCounter paints;
    paints.watch(&field);
    if (!proc_status::resetPeak()) {
        std::fprintf(stderr, "bare_field: cannot reset the peak resident size\n");
        return 1;
    }
    const long before = proc_status::selfKib("VmRSS");
    field.setText(QGuiApplication::clipboard()->text());
    QElapsedTimer waited;
    waited.start();
    while (paints.count(&field) == 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QGuiApplication::sync();
    const long peak = proc_status::selfKib("VmHWM");
    if (paints.count(&field) == 0 || before < 0 || peak < 0) {
        std::fprintf(stderr, "bare_field: no paint, or no memory figures\n");
        return 1;
    }
    std::printf("%ld %lld\n", peak - before, static_cast<long long>(field.text().size()));
    return 0;
}
