#include "exact_power.h"

#include <cmath>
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

// Upper bound on the chunks base^exponent needs, so the buffer is sized once.
std::size_t chunkCapacity(std::uint64_t base, std::int32_t exponent)
{
    const double digits = base < 2 ? 1.0 : std::floor(static_cast<double>(exponent) * std::log10(static_cast<double>(base))) + 1.0;
    return static_cast<std::size_t>(digits / kChunkDigits) + 2U;
}

// One multiplication step: chunks (least significant first) times base.
void multiplyStep(std::vector<std::uint32_t>& chunks, std::uint64_t base)
{
    std::uint64_t carry = 0;
    for (auto& chunk : chunks) {
        const std::uint64_t product = chunk * base + carry;
        chunk = static_cast<std::uint32_t>(product % kChunkModulus);
        carry = product / kChunkModulus;
    }
    while (carry != 0) {
        chunks.push_back(static_cast<std::uint32_t>(carry % kChunkModulus));
        carry /= kChunkModulus;
    }
    // Base 0 leaves zero chunks above the lowest; keep the number canonical.
    while (chunks.size() > 1 && chunks.back() == 0)
        chunks.pop_back();
}

void appendChunk(std::string& out, std::uint32_t chunk, bool fillToSix)
{
    char digits[kChunkDigits];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + chunk % 10U);
        chunk /= 10U;
    } while (chunk != 0);
    if (fillToSix)
        out.append(static_cast<std::size_t>(kChunkDigits - n), '0');
    while (n > 0)
        out.push_back(digits[--n]);
}

} // namespace

void exactPowerInto(std::int32_t base, std::int32_t exponent, std::string& out)
{
    out.clear();
    if (exponent <= 0)
        return;

    const std::uint64_t magnitude = magnitudeOf(base);
    std::vector<std::uint32_t> chunks;
    chunks.reserve(chunkCapacity(magnitude, exponent));
    chunks.push_back(1);
    for (std::int32_t step = 0; step < exponent; ++step)
        multiplyStep(chunks, magnitude);

    out.reserve(chunks.size() * kChunkDigits + 1);
    if (base < 0 && exponent % 2 != 0)
        out.push_back('-');
    appendChunk(out, chunks.back(), false);
    for (auto it = chunks.rbegin() + 1; it != chunks.rend(); ++it)
        appendChunk(out, *it, true);
}

std::string exactPower(std::int32_t base, std::int32_t exponent)
{
    std::string out;
    exactPowerInto(base, exponent, out);
    return out;
}

} // namespace arith
