#pragma once
// A picture box and its drawing surface.
//
// The surface (TCanvas) is a bitmap that the box creates the first time its
// canvas is asked for, with the box's own size, every pixel white. Pixels are
// read and written as colour values (00BBGGRR): a read returns exactly the
// value last written, a read outside the bitmap gives the invalid colour
// value (all bits set), and a write outside does nothing. Every write marks
// the box for repainting.
//
// The box shows the bitmap unscaled at its top-left corner; a box without a
// bitmap draws nothing, so the window's background shows through. On a
// high-density screen each bitmap pixel becomes a block of whole device
// pixels, never smoothed.
//
// Screen readers meet the box as a graphic under its accessible name once
// it has a bitmap; until then it shows nothing and is announced as nothing.

#include "common/color_value.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace tk {

class TImage;

class TCanvas {
public:
    [[nodiscard]] ColorValue pixel(int x, int y) const;
    void setPixel(int x, int y, ColorValue color);

    [[nodiscard]] int width() const { return bitmap_.width(); }
    [[nodiscard]] int height() const { return bitmap_.height(); }
    [[nodiscard]] const QImage& bitmap() const { return bitmap_; }

private:
    friend class TImage;
    TCanvas(TImage& owner, QSize size);

    TImage* owner_;
    QImage bitmap_;
};

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    ~TImage() override;

    // The drawing surface, created on first use.
    [[nodiscard]] TCanvas& canvas();
    [[nodiscard]] bool hasPicture() const { return canvas_.has_value(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TCanvas;
    void markForRepaint();
    void announcePicture();

    std::optional<TCanvas> canvas_;
    bool repaintRequested_ = false;
};

} // namespace tk
