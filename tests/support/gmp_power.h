#pragma once
// Exact powers from GMP: the independent reference that the tests, the
// fuzzers and the benchmarks check the power routine against. GMP squares and
// multiplies on binary limbs, so it shares nothing with the routine's decimal
// long multiplication.
#include <gmp.h>

#include <cstddef>
#include <string>
#include <vector>

namespace reference {

// One GMP number, reused from call to call, so a benchmark times only the
// power and its conversion to text.
class GmpPower {
public:
    GmpPower() { mpz_init(z_); }
    ~GmpPower() { mpz_clear(z_); }
    GmpPower(const GmpPower&) = delete;
    GmpPower& operator=(const GmpPower&) = delete;

    // base^exponent in decimal, '-' in front for a negative base and an odd
    // exponent; the empty text for an exponent of 0 or less. The text stays
    // valid until the next call.
    const char* operator()(long base, long exponent)
    {
        if (exponent <= 0)
            return "";
        const unsigned long magnitude =
            base < 0 ? 0UL - static_cast<unsigned long>(base) : static_cast<unsigned long>(base);
        mpz_ui_pow_ui(z_, magnitude, static_cast<unsigned long>(exponent));
        if (base < 0 && exponent % 2 != 0)
            mpz_neg(z_, z_);
        const std::size_t size = mpz_sizeinbase(z_, 10) + 2; // sign and terminator
        if (text_.size() < size)
            text_.resize(size);
        return mpz_get_str(text_.data(), 10, z_);
    }

private:
    mpz_t z_;
    std::vector<char> text_;
};

// The same as a string of its own.
inline std::string gmpPower(long base, long exponent)
{
    GmpPower power;
    return power(base, exponent);
}

} // namespace reference
