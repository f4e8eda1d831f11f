#pragma once
// A pixel's colour as the program reads and writes it: a 32-bit value laid
// out as 00BBGGRR, red in bits 0-7, green in 8-15, blue in 16-23 and bits
// 24-31 zero. This is not Qt's QRgb (AARRGGBB); the canvas converts at its
// edge. All bits set is the invalid value that a read outside a bitmap gives;
// no real colour has it, since real colours keep bits 24-31 at zero.

#include <cstdint>

using ColorValue = std::uint32_t;

inline constexpr ColorValue kWhiteColor = 0x00FFFFFFU;
inline constexpr ColorValue kInvalidColor = 0xFFFFFFFFU;

constexpr ColorValue makeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<ColorValue>(red) | static_cast<ColorValue>(green) << 8U | static_cast<ColorValue>(blue) << 16U;
}

constexpr std::uint8_t redOf(ColorValue c)
{
    return static_cast<std::uint8_t>(c & 0xFFU);
}
constexpr std::uint8_t greenOf(ColorValue c)
{
    return static_cast<std::uint8_t>((c >> 8U) & 0xFFU);
}
constexpr std::uint8_t blueOf(ColorValue c)
{
    return static_cast<std::uint8_t>((c >> 16U) & 0xFFU);
}
