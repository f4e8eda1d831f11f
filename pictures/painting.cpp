#include "pictures/painting.h"

#include "common/color_value.h"
#include "common/text_to_int.h"

namespace pictures {
namespace {

constexpr unsigned kRedShift = 0;
constexpr unsigned kGreenShift = 8;
constexpr unsigned kBlueShift = 16;

// The channel value of data column c (from 1) of a picture row, read through
// `conversionText` as "$" and the column's digit pair.
std::uint32_t channelValue(std::string& conversionText, std::string_view row, std::size_t column)
{
    conversionText.assign(1, '$');
    const std::size_t first = 2 * column - 2;
    if (first < row.size())
        conversionText.append(row.substr(first, 2));
    // At most two hexadecimal digits: 0 to 255.
    return static_cast<std::uint32_t>(TextToInt(std::string_view(conversionText)).value);
}

int pixelIndex(std::size_t dataIndex)
{
    return static_cast<int>(dataIndex);
}

template <std::size_t Rows>
void fillTable(std::array<std::string, Rows>& table, const std::array<std::string_view, Rows>& pass)
{
    for (std::size_t r = 0; r < Rows; ++r)
        table[r].assign(pass[r]);
}

// The order passes 2 and 3 visit the startup rows in: odd rows in pairs from
// both ends (1 and 89, 3 and 87, ... 43 and 47), row 45 alone, then even rows
// in pairs (2 and 88, ... 44 and 46). Row numbers from 1; both rows of a pair
// share a parity, so a pair shares a channel.
struct RowVisit {
    std::size_t first;
    std::size_t second; // 0: none
    bool odd;
};

constexpr std::array<RowVisit, 45> pairedRowOrder()
{
    std::array<RowVisit, 45> order{};
    std::size_t n = 0;
    for (std::size_t r = 1; r <= 43; r += 2)
        order[n++] = {r, kStartupRows + 1 - r, true};
    order[n++] = {45, 0, true};
    for (std::size_t r = 2; r <= 44; r += 2)
        order[n++] = {r, kStartupRows + 1 - r, false};
    return order;
}

constexpr auto kPairedRowOrder = pairedRowOrder();
static_assert(kPairedRowOrder.back().first == 44 && kPairedRowOrder.back().second == 46);

} // namespace

void StartupPainting::fillRowTable(std::size_t pass)
{
    fillTable(rowTable_, kStartupPictureRows[pass]);
}

void StartupPainting::setBlue(tk::TCanvas& canvas, std::size_t row)
{
    for (std::size_t c = 1; c <= kStartupColumns; ++c) {
        const std::uint32_t v = channelValue(conversionText_, rowTable_[row - 1], c);
        canvas.setPixel(pixelIndex(c), pixelIndex(row), v << kBlueShift);
    }
}

void StartupPainting::addChannel(tk::TCanvas& canvas, std::size_t column, std::size_t row, unsigned shift)
{
    const std::uint32_t v = channelValue(conversionText_, rowTable_[row - 1], column);
    const int x = pixelIndex(column);
    const int y = pixelIndex(row);
    // Outside the bitmap the read gives the invalid value and the write is dropped.
    canvas.setPixel(x, y, canvas.pixel(x, y) + (v << shift));
}

void StartupPainting::paint(tk::TCanvas& canvas)
{
    fillRowTable(0);
    for (std::size_t r = 1; r <= kStartupRows; ++r)
        setBlue(canvas, r);

    // Pass 2 puts red on odd rows and green on even ones; pass 3 the reverse.
    for (const std::size_t pass : {std::size_t{1}, std::size_t{2}}) {
        fillRowTable(pass);
        for (const RowVisit& visit : kPairedRowOrder) {
            const bool red = visit.odd == (pass == 1);
            const unsigned shift = red ? kRedShift : kGreenShift;
            for (std::size_t c = 1; c <= kStartupColumns; ++c) {
                addChannel(canvas, c, visit.first, shift);
                if (visit.second != 0)
                    addChannel(canvas, c, visit.second, shift);
            }
        }
    }
}

void paintCreditsPicture(tk::TCanvas& canvas)
{
    // Local to this painting, released on every way out.
    std::array<std::string, kCreditsRows> rowTable;
    std::string conversionText;

    fillTable(rowTable, kCreditsPictureRows[0]);
    for (std::size_t r = 1; r <= kCreditsRows; ++r) {
        for (std::size_t c = 1; c <= kCreditsColumns; ++c) {
            const std::uint32_t v = channelValue(conversionText, rowTable[r - 1], c);
            canvas.setPixel(pixelIndex(c), pixelIndex(r), v << kBlueShift);
        }
    }

    fillTable(rowTable, kCreditsPictureRows[1]);
    for (std::size_t r = 1; r <= kCreditsRows; ++r) {
        for (std::size_t c = 1; c <= kCreditsColumns; ++c) {
            const std::uint32_t v = channelValue(conversionText, rowTable[r - 1], c);
            const int x = pixelIndex(c);
            const int y = pixelIndex(r);
            canvas.setPixel(x, y, canvas.pixel(x, y) + (v << kGreenShift));
        }
    }
}

} // namespace pictures
