// Prints the main window's layout, as the program lays it out, for what drives
// the built program from outside (the real-desktop tests, the benchmarks, the
// headless screenshot): the caption, where the window stands, each control's
// client rectangle and the colours read off the screen. One JSON object on
// standard output.
//
//   QT_QPA_PLATFORM=offscreen layout_facts
#include "toolkit/application.h"
#include "window/layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>

#include <cstdio>

namespace {

QJsonArray rectangle(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QJsonObject controls()
{
    QJsonObject out;
    for (const layout::LabelLayout& label : layout::kLabels)
        out.insert(label.name.toString(), rectangle(label.rect));
    out.insert(QStringLiteral("Image1"), rectangle(layout::kImage1));
    out.insert(QStringLiteral("Image2"), rectangle(layout::kImage2));
    out.insert(QStringLiteral("Edit1"), rectangle(layout::kEdit1));
    out.insert(QStringLiteral("Memo1"), rectangle(layout::kMemo1));
    for (std::size_t i = 0; i < layout::kBaseButtons.size(); ++i)
        out.insert(QStringLiteral("Button%1").arg(i + 1),
                   rectangle(QRect(layout::kBaseButtons[i].topLeft, layout::kButtonSize)));
    return out;
}

QJsonObject buttonBases()
{
    QJsonObject out;
    for (std::size_t i = 0; i < layout::kBaseButtons.size(); ++i)
        out.insert(QString::number(layout::kBaseButtons[i].base), QStringLiteral("Button%1").arg(i + 1));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const tk::Application app(argc, argv);
    const QPalette palette = QApplication::palette();
    const QJsonObject facts{
        {QStringLiteral("caption"), layout::kCaption.toString()},
        {QStringLiteral("outer_geometry"), rectangle(layout::kOuterGeometry)},
        {QStringLiteral("controls"), controls()},
        {QStringLiteral("button_of_base"), buttonBases()},
        {QStringLiteral("background"), palette.color(QPalette::Button).name().toUpper()},
        {QStringLiteral("memo_background"), palette.color(QPalette::Base).name().toUpper()},
        {QStringLiteral("heading_band"), layout::kHeadingBand.name().toUpper()},
    };
    const QByteArray text = QJsonDocument(facts).toJson(QJsonDocument::Indented);
    const auto size = static_cast<std::size_t>(text.size());
    const bool written = std::fwrite(text.constData(), 1, size, stdout) == size;
    return written ? 0 : 1;
}
