#pragma once
// Exact powers of an integer as decimal digit strings.
//
// The power is built from 1 by multiplying by the base `exponent` times,
// long multiplication on the number's 6-digit chunks, least significant
// first, with the carry passed from chunk to chunk. The chunks are kept as
// integers in a buffer of base-1000000 limbs rather than re-cut from text on
// every step; each limb is exactly one 6-digit chunk of the digit string, and
// the digit string is written out once at the end, every limb but the leftmost
// filled to six digits.
//
// Every call starts afresh from 1: nothing is kept between calls. An exponent
// of 0 or less gives the empty text, not "1".
//
// Any 32-bit base is exact: products are formed in 64 bits, where a limb
// (below 10^6) times a base magnitude (at most 2^31) plus the carry (below the
// base) cannot overflow. Base 0 gives "0"; a negative base gives the exact
// signed value, with '-' in front for odd exponents. The bases the power table
// uses (2..97) need none of this, and 1..2147 would fit 32-bit products.

#include <cstdint>
#include <string>

namespace arith {

// base^exponent in decimal, most significant digit first, no leading zero.
[[nodiscard]] std::string exactPower(std::int32_t base, std::int32_t exponent);

// The same, written into `out` (its old content is dropped, its capacity reused).
void exactPowerInto(std::int32_t base, std::int32_t exponent, std::string& out);

} // namespace arith
