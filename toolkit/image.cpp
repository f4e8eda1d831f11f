#include "toolkit/image.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace tk {
namespace {

QRgb toQRgb(ColorValue c)
{
    return qRgb(redOf(c), greenOf(c), blueOf(c));
}

ColorValue fromQRgb(QRgb p)
{
    return makeColor(static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                     static_cast<std::uint8_t>(qBlue(p)));
}

// Screen readers announce a picture box as a graphic, under its accessible name.
QAccessibleInterface* pictureBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TImage::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic); // Qt owns it
    return nullptr;
}

} // namespace

TCanvas::TCanvas(TImage& owner, QSize size)
    : owner_(&owner), bitmap_(size, QImage::Format_RGB32)
{
    bitmap_.fill(toQRgb(kWhiteColor));
}

ColorValue TCanvas::pixel(int x, int y) const
{
    if (!bitmap_.valid(x, y))
        return kInvalidColor;
    return fromQRgb(bitmap_.pixel(x, y));
}

void TCanvas::setPixel(int x, int y, ColorValue color)
{
    if (!bitmap_.valid(x, y))
        return;
    // RGB32 keeps no alpha: bits 24-31 of a colour value never reach the screen.
    bitmap_.setPixel(x, y, toQRgb(color));
    owner_->markForRepaint();
}

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pictureBoxAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

TImage::~TImage() = default;

TCanvas& TImage::canvas()
{
    if (!canvas_)
        canvas_.emplace(TCanvas(*this, size()));
    return *canvas_;
}

void TImage::markForRepaint()
{
    // One request until the next paint: a painting of thousands of pixels
    // costs one region update, not one per pixel.
    if (repaintRequested_)
        return;
    repaintRequested_ = true;
    update();
}

void TImage::paintEvent(QPaintEvent* /*e*/)
{
    repaintRequested_ = false;
    if (!canvas_)
        return;
    QPainter painter(this);
    // No smooth transform: scaled for a dense screen, pixels stay blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, canvas_->bitmap());
}

} // namespace tk
