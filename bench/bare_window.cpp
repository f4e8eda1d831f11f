// The floor for the whole-process figures: a bare Qt window with the same 40
// child widgets as the main window, at the same places, with the same texts,
// and nothing else — none of the toolkit's controls, no pictures, no handlers.
//
//   bench_bare_window            the window
//   bench_bare_window --timer    the window as the main window stands idle,
//                                and an empty timer of the main window's
//                                own class and type, at its interval
//
// Like the main window, it takes the keyboard itself when shown (there may be
// no window manager to give it), so both blink a caret in their edit field.
// Idle, the main window's field holds its text selected, drawn in the
// window's font, and every blink of the caret repaints it so: with --timer the
// floor's field is the same, so that what differs while idle is the work of
// the timer's ticks alone.
#include "toolkit/controls.h"
#include "window/layout.h"
#include "window/layout_font.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <cstring>
#include <optional>

int main(int argc, char** argv)
{
    bool withTimer = false;
    for (int i = 1; i < argc; ++i)
        withTimer = withTimer || std::strcmp(argv[i], "--timer") == 0;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QWidget window;
    window.setWindowTitle(layout::kCaption.toString());
    window.move(layout::kOuterGeometry.topLeft());
    window.resize(layout::kOuterGeometry.size());
    // The background the controls stand on, the window's first child.
    auto* client = new QWidget(&window);
    client->setGeometry(QRect(QPoint(0, 0), layout::kOuterGeometry.size()));

    // Creation order as in the main window: labels and pictures, the field,
    // Button1..Button12, the text area, Button13..Button26.
    const auto label = [client](std::size_t index) {
        const layout::LabelLayout& l = layout::kLabels.at(index);
        auto* widget = new QLabel(l.text.toString(), client);
        widget->setGeometry(l.rect);
        widget->setVisible(l.visibleAtStart);
    };
    for (std::size_t i = 0; i < 3; ++i)
        label(i);
    (new QWidget(client))->setGeometry(layout::kImage1);
    (new QWidget(client))->setGeometry(layout::kImage2);
    for (std::size_t i = 3; i < layout::kLabels.size(); ++i)
        label(i);
    auto* field = new QLineEdit(QStringLiteral("1"), client);
    field->setGeometry(layout::kEdit1);
    if (withTimer) {
        // Only the field repaints while idle; the other widgets keep their
        // look, so the start-up frame stays the same.
        field->setFont(layout::font(layout::kWindowFontPixels));
        field->selectAll();
    }
    const auto button = [client](std::size_t index) {
        const layout::BaseButtonLayout& b = layout::kBaseButtons.at(index);
        (new QPushButton(QString::number(b.base), client))->setGeometry(QRect(b.topLeft, layout::kButtonSize));
    };
    for (std::size_t i = 0; i < layout::kButtonsBeforeMemo; ++i)
        button(i);
    (new QPlainTextEdit(client))->setGeometry(layout::kMemo1);
    for (std::size_t i = layout::kButtonsBeforeMemo; i < layout::kBaseButtons.size(); ++i)
        button(i);

    std::optional<tk::TTimer> timer;
    if (withTimer) {
        timer.emplace(nullptr, std::chrono::milliseconds(layout::kTimerIntervalMs));
        QObject::connect(&*timer, &QTimer::timeout, &app, [] {});
    }

    window.show();
    window.activateWindow();
    return QApplication::exec();
}
