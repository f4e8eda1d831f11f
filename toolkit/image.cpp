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

// Screen readers announce a picture box as a graphic, under its accessible
// name, once it shows a picture. An empty box draws nothing, so it is
// announced as nothing: no name, no description, not showing.
class PictureBoxAccessible : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(TImage* box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        return box()->hasPicture() ? QAccessibleWidget::text(t) : QString();
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (!box()->hasPicture())
            s.invisible = true;
        return s;
    }

private:
    [[nodiscard]] const TImage* box() const { return static_cast<const TImage*>(widget()); }
};

QAccessibleInterface* pictureBoxAccessible(const QString& className, QObject* object)
{
    auto* box = qobject_cast<TImage*>(object);
    if (box == nullptr || className != QLatin1String(TImage::staticMetaObject.className()))
        return nullptr;
    return new PictureBoxAccessible(box); // Qt owns it
}

} // namespace

TCanvas::TCanvas(TImage& owner, QSize size)
    : owner_(&owner),
      bitmap_(size, QImage::Format_RGB32)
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
    QAccessible::installFactory(pictureBoxAccessible); // kept once, until the application ends
}

TImage::~TImage() = default;

TCanvas& TImage::canvas()
{
    if (!canvas_) {
        canvas_.emplace(TCanvas(*this, size()));
        announcePicture();
    }
    return *canvas_;
}

// A box that gains its bitmap while on screen appears to screen readers as
// if it had just been shown, under its name.
void TImage::announcePicture()
{
    if (isVisible()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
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
