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

// A pass either sets each pixel to its channel alone (the first, blue) or
// adds its channel to what the pixel holds (the later ones).
enum class ChannelWrite { Set, Add };

// Writes the channel value of data column `column` of `rowText` into pixel
// (column, row), shifted into its channel.
void writeChannel(tk::TCanvas& canvas, std::string& conversionText, std::string_view rowText, std::size_t column,
                  std::size_t row, unsigned shift, ChannelWrite how)
{
    const std::uint32_t v = channelValue(conversionText, rowText, column) << shift;
    const int x = pixelIndex(column);
    const int y = pixelIndex(row);
    // Outside the bitmap the read gives the invalid value and the write is dropped.
    canvas.setPixel(x, y, how == ChannelWrite::Add ? canvas.pixel(x, y) + v : v);
}

// One pass over every data row in order, each row column by column.
template <std::size_t Rows>
void writeEveryRow(tk::TCanvas& canvas, std::string& conversionText, const std::array<std::string, Rows>& table,
                   std::size_t columns, unsigned shift, ChannelWrite how)
{
    for (std::size_t r = 1; r <= Rows; ++r)
        for (std::size_t c = 1; c <= columns; ++c)
            writeChannel(canvas, conversionText, table[r - 1], c, r, shift, how);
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

void StartupPainting::paint(tk::TCanvas& canvas)
{
    fillRowTable(0);
    writeEveryRow(canvas, conversionText_, rowTable_, kStartupColumns, kBlueShift, ChannelWrite::Set);

    // Pass 2 puts red on odd rows and green on even ones; pass 3 the reverse.
    for (const std::size_t pass : {std::size_t{1}, std::size_t{2}}) {
        fillRowTable(pass);
        for (const RowVisit& visit : kPairedRowOrder) {
            const bool red = visit.odd == (pass == 1);
            const unsigned shift = red ? kRedShift : kGreenShift;
            for (std::size_t c = 1; c <= kStartupColumns; ++c) {
                writeChannel(canvas, conversionText_, rowTable_[visit.first - 1], c, visit.first, shift,
                             ChannelWrite::Add);
                if (visit.second != 0)
                    writeChannel(canvas, conversionText_, rowTable_[visit.second - 1], c, visit.second, shift,
                                 ChannelWrite::Add);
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
    writeEveryRow(canvas, conversionText, rowTable, kCreditsColumns, kBlueShift, ChannelWrite::Set);
    fillTable(rowTable, kCreditsPictureRows[1]);
    writeEveryRow(canvas, conversionText, rowTable, kCreditsColumns, kGreenShift, ChannelWrite::Add);
}

} // namespace pictures
