#pragma once
// Painting the embedded pictures, pixel by pixel, through a picture box's canvas.
//
// Data column c and data row r (from 1) land on pixel (c, r): pixel row 0
// and column 0 keep the canvas's white, and data past the box's right and
// bottom edges is dropped by the canvas. Each channel value is read from its
// hexadecimal pair as the text "$" followed by the pair.

#include "pictures/picture_rows.h"

#include "toolkit/image.h"

#include <array>
#include <string>

namespace pictures {

// The startup picture and the state it keeps for the whole run: the row
// table, holding one colour pass at a time and the rows of the last pass
// afterwards, and the conversion text. Both live as long as this object; the
// table's texts are released first, then the conversion text.
class StartupPainting {
public:
    // Paints the finished picture; every visible pixel gets blue from pass 1
    // and red and green from passes 2 and 3 by the parity of its data row.
    void paint(tk::TCanvas& canvas);

    [[nodiscard]] const std::array<std::string, kStartupRows>& rowTable() const { return rowTable_; }

private:
    void fillRowTable(std::size_t pass);

    std::string conversionText_; // declared before the table: released after it
    std::array<std::string, kStartupRows> rowTable_;
};

// The credits picture: blue from pass 1, green from pass 2, red 0. Painting it
// again gives the same picture, since pass 1 sets every pixel it reaches.
void paintCreditsPicture(tk::TCanvas& canvas);

} // namespace pictures
