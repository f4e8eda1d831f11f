#include "arith/exact_power.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace arith {
namespace {

constexpr std::uint64_t kChunkModulus = 1000000U;
constexpr int kChunkDigits = 6;

std::uint64_t magnitudeOf(std::int32_t value)
{
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                     : static_cast<std::uint64_t>(value);
}

// Upper bound on the chunks base^exponent needs, with a chunk to spare should
// rounding put the digit count one short, so the buffer is allocated once.
std::size_t chunkCapacity(std::uint64_t base, std::int32_t exponent)
{
    const double digits =
        base < 2 ? 1.0 : std::floor(static_cast<double>(exponent) * std::log10(static_cast<double>(base))) + 1.0;
    return static_cast<std::size_t>(digits / kChunkDigits) + 2U;
}

// One multiplication step, the same for every base: long multiplication of
// the chunks (least significant first) by the base magnitude in 64 bits, the
// carry passed from chunk to chunk. A chunk (below 10^6) times the base (at
// most 2^31) plus the carry (below the base) stays below 2^51. The carry out
// of the top chunk becomes one or two new chunks above it, so the top chunk is
// never zero unless the number is.
void multiplyStep(std::vector<std::uint32_t>& chunks, std::uint64_t base)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& chunk : chunks) {
        const std::uint64_t product = chunk * base + carry;
        carry = product / kChunkModulus;
        chunk = static_cast<std::uint32_t>(product - carry * kChunkModulus);
    }
    for (; carry != 0; carry /= kChunkModulus)
        chunks.push_back(static_cast<std::uint32_t>(carry % kChunkModulus));
}

// "00" .. "99": two decimal digits at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The six digits of a chunk, leading zeros included, written to end at `end`.
void writeSixDigits(char* end, std::uint32_t chunk)
{
    const std::size_t top = chunk / 10000U;
    const std::size_t middle = chunk / 100U % 100U;
    const std::size_t bottom = chunk % 100U;
    std::memcpy(end - 6, &kDigitPairs[2 * top], 2);
    std::memcpy(end - 4, &kDigitPairs[2 * middle], 2);
    std::memcpy(end - 2, &kDigitPairs[2 * bottom], 2);
}

std::size_t digitCount(std::uint32_t chunk)
{
    std::size_t n = 1;
    for (; chunk >= 10U; chunk /= 10U)
        ++n;
    return n;
}

} // namespace

void exactPowerInto(std::int32_t base, std::int32_t exponent, std::string& out)
{
    out.clear();
    if (exponent <= 0)
        return;

    const std::uint64_t magnitude = magnitudeOf(base);
    std::vector<std::uint32_t> chunks{1U};
    chunks.reserve(chunkCapacity(magnitude, exponent));
    for (std::int32_t step = 0; step < exponent; ++step)
        multiplyStep(chunks, magnitude);

    // Every chunk but the leftmost is filled to six digits.
    const bool negative = base < 0 && exponent % 2 != 0;
    const std::uint32_t leading = chunks.back();
    const std::size_t leadingDigits = digitCount(leading);
    out.resize((negative ? 1 : 0) + leadingDigits + (chunks.size() - 1) * kChunkDigits);
    char* const begin = out.data();
    if (negative)
        begin[0] = '-';
    char* end = begin + out.size();
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i, end -= kChunkDigits)
        writeSixDigits(end, chunks[i]);
    char sixDigits[kChunkDigits];
    writeSixDigits(sixDigits + kChunkDigits, leading);
    std::memcpy(end - leadingDigits, sixDigits + kChunkDigits - leadingDigits, leadingDigits);
}

std::string exactPower(std::int32_t base, std::int32_t exponent)
{
    std::string out;
    exactPowerInto(base, exponent, out);
    return out;
}

} // namespace arith
