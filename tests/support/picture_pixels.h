#pragma once
// The two embedded pictures' pixels decoded straight from their rows
// (pictures/picture_rows.h), independently of the program's own text
// conversion and painting: a hexadecimal pair per channel and data column;
// the startup picture's blue pass first, then two passes whose order of red
// and green alternates by row; the credits picture's blue pass, then green.

#include "pictures/picture_rows.h"

#include <cstddef>
#include <string_view>

namespace test_support {

struct Rgb {
    int red;
    int green;
    int blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// An upper-case hexadecimal digit's value; -1 for any other character.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Channel value of data column `column` (from 1) of one pass row.
constexpr int channelAt(std::string_view row, std::size_t column)
{
    const std::size_t at = 2 * (column - 1);
    return hexDigit(row[at]) * 16 + hexDigit(row[at + 1]);
}

// Data column `column`, data row `row`, both from 1.
inline Rgb startupPixel(std::size_t column, std::size_t row)
{
    const auto& passes = pictures::kStartupPictureRows;
    const std::size_t i = row - 1;
    const int blue = channelAt(passes[0][i], column);
    const int second = channelAt(passes[1][i], column);
    const int third = channelAt(passes[2][i], column);
    if (row % 2 == 1)
        return {second, third, blue};
    return {third, second, blue};
}

inline Rgb creditsPixel(std::size_t column, std::size_t row)
{
    const auto& passes = pictures::kCreditsPictureRows;
    const std::size_t i = row - 1;
    return {0, channelAt(passes[1][i], column), channelAt(passes[0][i], column)};
}

} // namespace test_support
