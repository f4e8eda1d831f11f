// TextToInt, both overloads, against a second reading of its six rules.
//
// The first input byte picks the mode (byte % 3), the rest is the text:
//   0  the bytes as they are (byte overload; the u16 overload on the same
//      bytes widened to UTF-16 units must give the same result);
//   1  the bytes as little-endian UTF-16 units (u16 overload only);
//   2  each byte picks a token from an alphabet of blanks, signs, prefixes,
//      digits, letters, the zero character and look-alike non-ASCII
//      characters; the text is built twice, as UTF-8 for the byte overload and
//      as UTF-16 for the u16 overload, and both must give the same result.
// Every result is also compared with the model below, value and ok.

#include "common/text_to_int.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The model: a character-by-character state machine over code units (as
// 32-bit values, so bytes and UTF-16 units go through the same code), with
// the value kept in 64-bit signed arithmetic and reduced to 32 bits only at
// the end. It shares no code with the conversion it checks.

struct Expected {
    std::int32_t value;
    bool ok;
};

constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
constexpr std::int64_t kTwoTo31 = std::int64_t{1} << 31;

// v modulo 2^32, read as a two's-complement 32-bit number.
std::int32_t wrapTo32(std::int64_t v)
{
    std::int64_t r = v % kTwoTo32;
    if (r < 0)
        r += kTwoTo32;
    if (r >= kTwoTo31)
        r -= kTwoTo32;
    return static_cast<std::int32_t>(r);
}

// The digit's value in `base` by table look-up, or -1.
int digitIn(std::uint32_t unit, int base)
{
    constexpr std::string_view lower = "0123456789abcdef";
    constexpr std::string_view upper = "0123456789ABCDEF";
    for (int d = 0; d < base; ++d) {
        const auto i = static_cast<std::size_t>(d);
        if (unit == static_cast<unsigned char>(lower[i]) || unit == static_cast<unsigned char>(upper[i]))
            return d;
    }
    return -1;
}

enum class State {
    Blanks, // rule 1: skipping leading blanks
    Sign, // after a sign: a prefix or the first digit may come
    Zero, // a '0' where "0x" could begin: a digit, or half a prefix
    Prefix, // after a hexadecimal prefix: a digit must come
    Digits, // inside the digits
};

// What has been read so far.
struct Reading {
    State state = State::Blanks;
    bool minus = false;
    int base = 10;
    std::int64_t magnitude = 0;
};

// What one code unit does: taken, to be read again in the new state, or the end of a failed text.
enum class Step { Taken, ReadAgain, Failed };

Step readUnit(Reading& r, std::uint32_t c)
{
    switch (r.state) {
    case State::Blanks:
        if (c == ' ')
            return Step::Taken;
        r.state = State::Sign;
        if (c == '+' || c == '-') {
            r.minus = c == '-';
            return Step::Taken;
        }
        return Step::ReadAgain; // no sign: read c again as what may follow one
    case State::Sign:
        if (c == '$' || c == 'x' || c == 'X') {
            r.base = 16;
            r.state = State::Prefix;
            return Step::Taken;
        }
        if (c == '0') {
            r.state = State::Zero;
            return Step::Taken;
        }
        if (digitIn(c, 10) >= 0) {
            r.state = State::Digits;
            return Step::ReadAgain; // read c again as a digit
        }
        return Step::Failed;
    case State::Zero:
        if (c == 'x' || c == 'X') {
            r.base = 16;
            r.state = State::Prefix;
            return Step::Taken;
        }
        r.state = State::Digits; // the '0' was a digit; magnitude is still 0
        return Step::ReadAgain;
    case State::Prefix:
        if (digitIn(c, 16) < 0)
            return Step::Failed;
        r.state = State::Digits;
        return Step::ReadAgain;
    case State::Digits: {
        const int d = digitIn(c, r.base);
        const std::int64_t stopAbove = r.base == 10 ? 214748364 : 0x0FFFFFFF;
        if (d < 0 || r.magnitude > stopAbove) // rules 5 and 6
            return Step::Failed;
        r.magnitude = r.magnitude * r.base + d;
        return Step::Taken;
    }
    }
    return Step::Failed;
}

// The result once the text has ended without a failure.
Expected resultOf(const Reading& r)
{
    switch (r.state) {
    case State::Blanks:
    case State::Sign:
    case State::Prefix: return {0, false}; // no digit was read
    case State::Zero:
    case State::Digits: break;
    }
    const std::int64_t value = r.minus ? -r.magnitude : r.magnitude;
    const bool fits = value >= -kTwoTo31 && value < kTwoTo31;
    return {wrapTo32(value), r.base == 16 || fits};
}

Expected model(const std::vector<std::uint32_t>& units)
{
    Reading r;
    std::size_t k = 0;
    while (k < units.size() && units[k] != 0) { // rule 4: a zero character ends the text
        switch (readUnit(r, units[k])) {
        case Step::Taken: ++k; break;
        case Step::ReadAgain: break;
        case Step::Failed: return {wrapTo32(r.magnitude), false};
        }
    }
    return resultOf(r);
}

// ---------------------------------------------------------------------------
// The alphabet of mode 2: each token written as UTF-8 and as UTF-16.

struct Token {
    std::string_view bytes;
    std::u16string_view units;
};

using namespace std::string_view_literals;

constexpr std::array kTokens{
    Token{" "sv, u" "sv}, Token{"+"sv, u"+"sv}, Token{"-"sv, u"-"sv}, Token{"$"sv, u"$"sv}, Token{"x"sv, u"x"sv},
    Token{"X"sv, u"X"sv}, Token{"0x"sv, u"0x"sv}, Token{"0X"sv, u"0X"sv}, Token{"0"sv, u"0"sv}, Token{"1"sv, u"1"sv},
    Token{"2"sv, u"2"sv}, Token{"3"sv, u"3"sv}, Token{"4"sv, u"4"sv}, Token{"5"sv, u"5"sv}, Token{"6"sv, u"6"sv},
    Token{"7"sv, u"7"sv}, Token{"8"sv, u"8"sv}, Token{"9"sv, u"9"sv}, Token{"a"sv, u"a"sv}, Token{"b"sv, u"b"sv},
    Token{"c"sv, u"c"sv}, Token{"d"sv, u"d"sv}, Token{"e"sv, u"e"sv}, Token{"f"sv, u"f"sv}, Token{"A"sv, u"A"sv},
    Token{"B"sv, u"B"sv}, Token{"C"sv, u"C"sv}, Token{"D"sv, u"D"sv}, Token{"E"sv, u"E"sv}, Token{"F"sv, u"F"sv},
    Token{"\0"sv, u"\0"sv}, // the zero character
    Token{"214748364"sv, u"214748364"sv}, // the decimal stop limit
    Token{"FFFFFFF"sv, u"FFFFFFF"sv}, // seven hex digits, one short of 32 bits
    // Other ASCII letters and punctuation.
    Token{"g"sv, u"g"sv}, Token{"G"sv, u"G"sv}, Token{"z"sv, u"z"sv}, Token{"Z"sv, u"Z"sv},
    Token{"@"sv, u"@"sv}, // just below 'A'
    Token{"`"sv, u"`"sv}, // just below 'a'
    Token{"/"sv, u"/"sv}, // just below '0'
    Token{":"sv, u":"sv}, // just above '9'
    Token{"."sv, u"."sv}, Token{"\t"sv, u"\t"sv},
    // Cyrillic, including letters that look like x, 0 and a.
    Token{"\xD0\xB7"sv, u"\u0437"sv}, // з
    Token{"\xD1\x85"sv, u"\u0445"sv}, // х
    Token{"\xD0\xA5"sv, u"\u0425"sv}, // Х
    Token{"\xD0\xBE"sv, u"\u043E"sv}, // о
    Token{"\xD0\xB0"sv, u"\u0430"sv}, // а
    // Non-ASCII characters whose UTF-16 low byte is an ASCII character that matters.
    Token{"\xC4\xB0"sv, u"\u0130"sv}, // low byte '0'
    Token{"\xC4\xB1"sv, u"\u0131"sv}, // low byte '1'
    Token{"\xC4\xA0"sv, u"\u0120"sv}, // low byte ' '
    Token{"\xC4\xAD"sv, u"\u012D"sv}, // low byte '-'
    Token{"\xC4\xA4"sv, u"\u0124"sv}, // low byte '$'
    Token{"\xC5\xB8"sv, u"\u0178"sv}, // low byte 'x'
    Token{"\xC4\x80"sv, u"\u0100"sv}, // low byte 0
    Token{"\xC5\x81"sv, u"\u0141"sv}, // low byte 'A'
    Token{"\xC5\xA1"sv, u"\u0161"sv}, // low byte 'a'
    // Digits of other scripts.
    Token{"\xEF\xBC\x90"sv, u"\uFF10"sv}, // full-width 0
    Token{"\xD9\xA1"sv, u"\u0661"sv}, // Arabic-Indic 1
};

// ---------------------------------------------------------------------------

template <typename Char>
std::vector<std::uint32_t> unitsOf(std::basic_string_view<Char> text)
{
    std::vector<std::uint32_t> units;
    units.reserve(text.size());
    for (const Char c : text) {
        if constexpr (sizeof(Char) == 1)
            units.push_back(static_cast<unsigned char>(c));
        else
            units.push_back(static_cast<std::uint32_t>(c));
    }
    return units;
}

template <typename Char>
void printText(std::basic_string_view<Char> text)
{
    std::fprintf(stderr, "  text (%zu units):", text.size());
    for (const Char c : text)
        std::fprintf(stderr, sizeof(Char) == 1 ? " %02X" : " %04X",
                     static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)));
    std::fprintf(stderr, "\n");
}

template <typename Char>
[[noreturn]] void report(const char* what, std::basic_string_view<Char> text, TextToIntResult got, Expected want)
{
    std::fprintf(stderr, "MISMATCH (%s)\n", what);
    printText(text);
    std::fprintf(stderr, "  got  value=%d ok=%d\n  want value=%d ok=%d\n", got.value, got.ok ? 1 : 0, want.value,
                 want.ok ? 1 : 0);
    std::abort();
}

template <typename Char>
TextToIntResult checkAgainstModel(std::basic_string_view<Char> text, const char* what)
{
    const TextToIntResult got = TextToInt(text);
    const Expected want = model(unitsOf(text));
    if (got.value != want.value || got.ok != want.ok)
        report(what, text, got, want);
    return got;
}

void checkSame(std::string_view bytes, std::u16string_view units, TextToIntResult fromBytes, TextToIntResult fromUnits,
               const char* what)
{
    if (fromBytes == fromUnits)
        return;
    std::fprintf(stderr, "MISMATCH (%s)\n", what);
    printText(bytes);
    printText(units);
    std::fprintf(stderr, "  bytes value=%d ok=%d\n  units value=%d ok=%d\n", fromBytes.value, fromBytes.ok ? 1 : 0,
                 fromUnits.value, fromUnits.ok ? 1 : 0);
    std::abort();
}

// A copy in a buffer of exactly its length, with no terminator behind it, so
// that a read past the end of the view is caught by AddressSanitizer rather
// than finding a zero character there.
template <typename Char>
std::vector<Char> exactCopy(std::basic_string_view<Char> text)
{
    return std::vector<Char>(text.begin(), text.end());
}

template <typename Char>
std::basic_string_view<Char> viewOf(const std::vector<Char>& buffer)
{
    return {buffer.data(), buffer.size()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int mode = size == 0 ? 0 : data[0] % 3;
    const std::uint8_t* text = size == 0 ? data : data + 1;
    const std::size_t length = size == 0 ? 0 : size - 1;

    switch (mode) {
    case 0: {
        // libFuzzer's own buffer ends exactly where the text does.
        const std::string_view bytes(reinterpret_cast<const char*>(text), length);
        const std::vector<char16_t> widened(text, text + length);
        const auto fromBytes = checkAgainstModel(bytes, "bytes vs model");
        const auto fromUnits = checkAgainstModel(viewOf(widened), "widened bytes vs model");
        checkSame(bytes, viewOf(widened), fromBytes, fromUnits, "widened bytes vs bytes");
        break;
    }
    case 1: {
        std::vector<char16_t> units(length / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
        checkAgainstModel(viewOf(units), "UTF-16 vs model");
        break;
    }
    default: {
        std::string bytes;
        std::u16string units;
        for (std::size_t i = 0; i < length; ++i) {
            const Token& token = kTokens[text[i] % kTokens.size()];
            bytes += token.bytes;
            units += token.units;
        }
        const auto exactBytes = exactCopy(std::string_view(bytes));
        const auto exactUnits = exactCopy(std::u16string_view(units));
        const auto fromBytes = checkAgainstModel(viewOf(exactBytes), "alphabet UTF-8 vs model");
        const auto fromUnits = checkAgainstModel(viewOf(exactUnits), "alphabet UTF-16 vs model");
        checkSame(viewOf(exactBytes), viewOf(exactUnits), fromBytes, fromUnits, "alphabet UTF-16 vs UTF-8");
        break;
    }
    }
    return 0;
}
