#pragma once
// Exact powers from GMP, the independent reference for the tests.
#include <gmp.h>

#include <string>

inline std::string gmpPower(long base, unsigned long exponent)
{
    mpz_t z;
    mpz_init(z);
    mpz_ui_pow_ui(z, static_cast<unsigned long>(base < 0 ? -base : base), exponent);
    if (base < 0 && exponent % 2 == 1)
        mpz_neg(z, z);
    std::string text(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, z);
    text.resize(std::char_traits<char>::length(text.c_str()));
    mpz_clear(z);
    return text;
}
