#include "arith/exact_power.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// On x86-64 the narrow step does four chunks at a time with SSE2; elsewhere,
// or with QOT_ARITH_PORTABLE (the fuzz build sets it, so both paths are
// checked against GMP), a plain loop does the same arithmetic.
#if defined(__SSE2__) && !defined(QOT_ARITH_PORTABLE)
#define QOT_ARITH_SSE2 1
#include <emmintrin.h>
#endif

namespace arith {
namespace {

constexpr std::uint32_t kChunkModulus = 1000000U;
constexpr int kChunkDigits = 6;

// Bases up to this one keep a chunk's product within 32 bits:
// (10^6 - 1) * 4294 + 4293 < 2^32.
constexpr std::uint64_t kNarrowBaseLimit = 4294;

std::uint64_t magnitudeOf(std::int32_t value)
{
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                     : static_cast<std::uint64_t>(value);
}

// Upper bound on the chunks base^exponent needs, with a chunk to spare should
// rounding put the digit count one short, so the buffer is sized once.
std::size_t chunkCapacity(std::uint64_t base, std::int32_t exponent)
{
    const double digits = base < 2 ? 1.0 : std::floor(static_cast<double>(exponent) * std::log10(static_cast<double>(base))) + 1.0;
    return static_cast<std::size_t>(digits / kChunkDigits) + 2U;
}

// The number's chunks, least significant first. `used` chunks hold the
// number; the buffer past them is all zeros, so a step may read and write a
// few chunks beyond the number without changing it.
struct Chunks {
    std::vector<std::uint32_t> buffer;
    std::size_t used = 1;
};

// One multiplication step for any base: long multiplication in 64 bits, the
// carry passed from chunk to chunk.
void multiplyStepWide(Chunks& n, std::uint64_t base)
{
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n.used; ++i) {
        const std::uint64_t product = n.buffer[i] * base + carry;
        n.buffer[i] = static_cast<std::uint32_t>(product % kChunkModulus);
        carry = product / kChunkModulus;
    }
    while (carry != 0) {
        n.buffer[n.used++] = static_cast<std::uint32_t>(carry % kChunkModulus);
        carry /= kChunkModulus;
    }
}

// Completes a narrow step: chunk sums of 10^6 or more (below 2 * 10^6) give
// up 10^6 and pass 1 to the next chunk.
void settleChunks(Chunks& n)
{
    std::uint32_t overflow = 0;
    for (std::size_t i = 0; i <= n.used; ++i) {
        const std::uint32_t sum = n.buffer[i] + overflow;
        overflow = sum >= kChunkModulus ? 1U : 0U;
        n.buffer[i] = sum - overflow * kChunkModulus;
    }
}

// One multiplication step for a narrow base. Each chunk's product splits into
// a low part (below 10^6), which stays, and a high part (below the base),
// which is the carry into the next chunk. No split waits for the carry from
// the chunk below, so four chunks are done at once. A sum can reach 10^6 —
// rarely, and by less than the base — and the step then settles it. The
// final carry lands in the zero chunk just past the number.
void multiplyStepNarrow(Chunks& n, std::uint32_t base)
{
    const std::size_t end = n.used + 1; // the carry lands in chunk `used`
    std::size_t i = 0;
    bool unsettled = false;
#if defined(QOT_ARITH_SSE2)
    // Lanes of 64 bits hold the even (0, 2) and the odd (1, 3) chunks of four.
    const __m128i b = _mm_set1_epi32(static_cast<int>(base));
    // p / 10^6 = (p * 1125899907) >> 50 for every 32-bit p.
    const __m128i reciprocal = _mm_set1_epi32(1125899907);
    const __m128i modulus = _mm_set1_epi32(static_cast<int>(kChunkModulus));
    const __m128i largestChunk = _mm_set1_epi32(static_cast<int>(kChunkModulus - 1));
    __m128i carryIn = _mm_setzero_si128(); // high part of the chunk below, in lane 0
    __m128i over = _mm_setzero_si128();
    for (; i < end; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(n.buffer.data() + i);
        const __m128i chunks = _mm_loadu_si128(at);
        const __m128i productEven = _mm_mul_epu32(chunks, b);
        const __m128i productOdd = _mm_mul_epu32(_mm_srli_epi64(chunks, 32), b);
        const __m128i highEven = _mm_srli_epi64(_mm_mul_epu32(productEven, reciprocal), 50);
        const __m128i highOdd = _mm_srli_epi64(_mm_mul_epu32(productOdd, reciprocal), 50);
        const __m128i lowEven = _mm_sub_epi64(productEven, _mm_mul_epu32(highEven, modulus));
        const __m128i lowOdd = _mm_sub_epi64(productOdd, _mm_mul_epu32(highOdd, modulus));
        // Chunk 1 takes chunk 0's high part and chunk 3 chunk 2's; chunk 0
        // takes the one from below and chunk 2 chunk 1's.
        const __m128i sumOdd = _mm_add_epi64(lowOdd, highEven);
        const __m128i sumEven = _mm_add_epi64(lowEven, _mm_or_si128(_mm_slli_si128(highOdd, 8), carryIn));
        carryIn = _mm_srli_si128(highOdd, 8);
        const __m128i sums = _mm_or_si128(sumEven, _mm_slli_epi64(sumOdd, 32));
        over = _mm_or_si128(over, _mm_cmpgt_epi32(sums, largestChunk));
        _mm_storeu_si128(at, sums);
    }
    unsettled = _mm_movemask_epi8(over) != 0;
#else
    std::uint32_t carryIn = 0;
    for (; i < end; ++i) {
        const std::uint32_t product = n.buffer[i] * base;
        const std::uint32_t high = product / kChunkModulus;
        const std::uint32_t sum = product - high * kChunkModulus + carryIn;
        unsettled |= sum >= kChunkModulus;
        n.buffer[i] = sum;
        carryIn = high;
    }
#endif
    if (unsettled)
        settleChunks(n);
    n.used = end;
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
    const std::uint32_t top = chunk / 10000U;
    const std::uint32_t middle = chunk / 100U % 100U;
    const std::uint32_t bottom = chunk % 100U;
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
    // The number starts as 1, with room for the steps to read and write past
    // it: the carry chunk and the rest of a group of four.
    Chunks n{{1U}, 1};
    n.buffer.resize(chunkCapacity(magnitude, exponent) + 8, 0U);
    for (std::int32_t step = 0; step < exponent; ++step) {
        if (magnitude <= kNarrowBaseLimit)
            multiplyStepNarrow(n, static_cast<std::uint32_t>(magnitude));
        else
            multiplyStepWide(n, magnitude);
        // Drop zero chunks above the lowest: the carry chunk when it took
        // nothing, all but one after base 0.
        while (n.used > 1 && n.buffer[n.used - 1] == 0)
            --n.used;
    }

    // Every chunk but the leftmost is filled to six digits.
    const bool negative = base < 0 && exponent % 2 != 0;
    const std::uint32_t leading = n.buffer[n.used - 1];
    const std::size_t leadingDigits = digitCount(leading);
    out.resize((negative ? 1 : 0) + leadingDigits + (n.used - 1) * kChunkDigits);
    char* const begin = out.data();
    if (negative)
        begin[0] = '-';
    char* end = begin + out.size();
    for (std::size_t i = 0; i + 1 < n.used; ++i, end -= kChunkDigits)
        writeSixDigits(end, n.buffer[i]);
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
