#pragma once
// Integer text conversion shared by every reader of numbers in the program:
// the exponent field, the digit chunks of the power routine, the hexadecimal
// pixel pairs and the date characters.
//
// The rules, in order:
//  1. Leading blanks (U+0020 only) are skipped; nothing left gives 0.
//  2. One '+' or '-' may follow.
//  3. "$", "x", "X", "0x" or "0X" next selects hexadecimal digits
//     (0-9, A-F, a-f); otherwise the digits are decimal.
//  4. Digits are taken up to the end of the text or a zero character; the
//     value is negated after '-' and the conversion succeeds.
//  5. The first character that is not a digit of the base stops the
//     conversion: the result is the magnitude read so far, without the sign,
//     and the conversion fails. A sign or prefix with no digit gives 0.
//  6. Digits accumulate in 32-bit two's complement. A decimal conversion also
//     stops (failure, magnitude so far) when the magnitude so far exceeds
//     214748364 before the next digit, a hexadecimal one when it exceeds
//     0FFFFFFF. A decimal value that wrapped past 2147483647 is returned
//     wrapped (negated after '-') and fails, except "-2147483648" itself. A
//     hexadecimal value that wraps is accepted.
//
// The magnitude is kept unsigned, so a wrapped decimal magnitude (2^31 or
// more) always exceeds the decimal limit and stops the next digit. An empty
// or all-blank text gives 0 and fails, as no digit was read. No arithmetic
// here can overflow a signed type.

#include <cstdint>
#include <string_view>
#include <type_traits>

struct TextToIntResult {
    std::int32_t value = 0;
    bool ok = false;

    friend bool operator==(const TextToIntResult&, const TextToIntResult&) = default;
};

namespace text_to_int_detail {

inline constexpr std::uint32_t kDecimalLimit = 214748364U;
inline constexpr std::uint32_t kHexLimit = 0x0FFFFFFFU;
inline constexpr std::uint32_t kSignBit = 0x80000000U;

// Two's-complement reading of a 32-bit pattern, without implementation-defined casts.
constexpr std::int32_t toSigned(std::uint32_t bits)
{
    if (bits < kSignBit)
        return static_cast<std::int32_t>(bits);
    return static_cast<std::int32_t>(bits - kSignBit) - static_cast<std::int32_t>(kSignBit - 1U) - 1;
}

// The digit's value in the given base, or -1 when the character is no digit of it.
template <typename Char>
constexpr int digitValue(Char ch, bool hex)
{
    // Through the unsigned type of the same width, so a byte above 0x7F is no negative code.
    const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(ch));
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (hex && c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (hex && c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

template <typename Char>
constexpr TextToIntResult convert(std::basic_string_view<Char> text)
{
    // A zero character ends the text wherever it stands; it is checked as the
    // characters are read, so a long text costs only what is read of it.
    const auto at = [text](std::size_t i) { return i < text.size() ? text[i] : Char(0); };

    std::size_t i = 0;
    while (at(i) == Char(' '))
        ++i;

    bool negative = false;
    if (at(i) == Char('+') || at(i) == Char('-')) {
        negative = at(i) == Char('-');
        ++i;
    }

    bool hex = false;
    if (at(i) == Char('$') || at(i) == Char('x') || at(i) == Char('X')) {
        hex = true;
        ++i;
    } else if (at(i) == Char('0') && (at(i + 1) == Char('x') || at(i + 1) == Char('X'))) {
        hex = true;
        i += 2;
    }

    if (at(i) == Char(0))
        return {0, false};

    const std::uint32_t base = hex ? 16U : 10U;
    const std::uint32_t limit = hex ? kHexLimit : kDecimalLimit;
    std::uint32_t magnitude = 0;
    for (; at(i) != Char(0); ++i) {
        const int digit = digitValue(at(i), hex);
        if (digit < 0 || magnitude > limit)
            return {toSigned(magnitude), false};
        magnitude = magnitude * base + static_cast<std::uint32_t>(digit); // below 2^32: no wrap
    }

    const std::uint32_t bits = negative ? 0U - magnitude : magnitude;
    const bool wrapped = !hex && magnitude >= kSignBit && !(negative && magnitude == kSignBit);
    return {toSigned(bits), !wrapped};
}

} // namespace text_to_int_detail

constexpr TextToIntResult TextToInt(std::string_view text)
{
    return text_to_int_detail::convert(text);
}

constexpr TextToIntResult TextToInt(std::u16string_view text)
{
    return text_to_int_detail::convert(text);
}
