// arith::exactPower and exactPowerInto against GMP.
//
// Input layout (missing bytes read as 0):
//   byte 0       how the base is chosen (byte % 8):
//                  0-5  1..5000 from the next two bytes (past 2147, the
//                       last base whose products fit a signed 32-bit
//                       integer, and 4294, the last whose fit an unsigned one)
//                  6    one of a few edge bases from the next byte
//                  7    any 32-bit value from the next four bytes
//   next 2 bytes the exponent, -5..1000 (a chunk near 10^6 times 4295 first
//                passes 2^32 on the way to 4295^639)
//   the rest     old content of the string exactPowerInto must discard

#include "arith/exact_power.h"

#include "tests/support/gmp_power.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : data_(data),
          size_(size)
    {
    }

    std::uint32_t next(int bytes)
    {
        std::uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) {
            const std::uint32_t byte = pos_ < size_ ? data_[pos_] : 0U;
            if (pos_ < size_)
                ++pos_;
            v |= byte << (8 * b);
        }
        return v;
    }

    std::string rest() const { return {data_ + pos_, data_ + size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Bases at the edges of the sign, the 32-bit range and the 10^6 chunk size;
// then two whose early steps carry out of the top chunk only through the
// carry from below (651^9, 2113^6), and both sides of the last base whose
// products fit an unsigned 32-bit integer. The seeds name bases by position.
constexpr std::array<std::int32_t, 20> kEdgeBases{0,      1,        -1,      2,        -2,   10,   -10,
                                                  999999, 1000000,  1000001, -1000000, 2147, 2148, kMax,
                                                  kMin,   kMin + 1, 651,     2113,     4294, 4295};

std::int32_t chooseBase(Reader& in)
{
    const std::uint32_t kind = in.next(1) % 8;
    if (kind < 6)
        return static_cast<std::int32_t>(1 + in.next(2) % 5000);
    if (kind == 6)
        return kEdgeBases[in.next(1) % kEdgeBases.size()];
    const std::uint32_t bits = in.next(4);
    // Two's-complement reading without an implementation-defined conversion.
    return bits <= static_cast<std::uint32_t>(kMax) ? static_cast<std::int32_t>(bits)
                                                    : static_cast<std::int32_t>(bits - 0x80000000U) + kMin;
}

[[noreturn]] void report(const char* what, std::int32_t base, std::int32_t exponent, const std::string& got,
                         const std::string& want)
{
    std::fprintf(stderr, "MISMATCH (%s) base=%d exponent=%d\n  got  %s\n  want %s\n", what, base, exponent, got.c_str(),
                 want.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::int32_t base = chooseBase(in);
    const std::int32_t exponent = static_cast<std::int32_t>(in.next(2) % 1006) - 5;

    const std::string want = reference::gmpPower(base, exponent);
    const std::string got = arith::exactPower(base, exponent);
    if (got != want)
        report("exactPower", base, exponent, got, want);

    std::string reused = in.rest();
    arith::exactPowerInto(base, exponent, reused);
    if (reused != want)
        report("exactPowerInto over old content", base, exponent, reused, want);
    return 0;
}
