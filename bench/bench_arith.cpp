// Exact powers: the program's per-step routine against GMP for the same values.
//
// Each listing computes base^1 .. base^150, every power afresh, as the window
// does when a base button is pressed with the exponent at its maximum. GMP's
// mpz_ui_pow_ui (square and multiply) followed by mpz_get_str is the floor.
// Before anything is timed every value of the table is compared digit for
// digit; a mismatch ends the run with a failure status.
#include "arith/exact_power.h"
#include "tests/support/gmp_power.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kMaxExponent = 150;
// The bases of the 26 buttons, in button order.
constexpr std::array<int, 26> kBases{2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41,
                                     43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 91, 97};
constexpr int kLargestBase = 97;

using reference::GmpPower;

void listProgram(int base, std::string& out)
{
    for (int k = 1; k <= kMaxExponent; ++k) {
        arith::exactPowerInto(base, k, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void listGmp(int base, GmpPower& power)
{
    for (int k = 1; k <= kMaxExponent; ++k) {
        const char* text = power(base, k);
        benchmark::DoNotOptimize(text);
    }
}

void BM_LargestListing_Program(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
        listProgram(kLargestBase, out);
    state.counters["powers"] = kMaxExponent;
}

void BM_LargestListing_Gmp(benchmark::State& state)
{
    GmpPower power;
    for (auto _ : state)
        listGmp(kLargestBase, power);
    state.counters["powers"] = kMaxExponent;
}

void BM_WholeTable_Program(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
        for (const int base : kBases)
            listProgram(base, out);
    state.counters["powers"] = kMaxExponent * static_cast<double>(kBases.size());
}

void BM_WholeTable_Gmp(benchmark::State& state)
{
    GmpPower power;
    for (auto _ : state)
        for (const int base : kBases)
            listGmp(base, power);
    state.counters["powers"] = kMaxExponent * static_cast<double>(kBases.size());
}

BENCHMARK(BM_LargestListing_Program)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestListing_Gmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeTable_Program)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeTable_Gmp)->Unit(benchmark::kMicrosecond);

// Every power of the table, and a few signed and wide bases, digit for digit.
int countMismatches()
{
    GmpPower power;
    std::string ours;
    int mismatches = 0;
    const auto check = [&](int base, int exponent) {
        arith::exactPowerInto(base, exponent, ours);
        const std::string_view want = power(base, exponent);
        if (ours != want) {
            if (++mismatches <= 5)
                std::fprintf(stderr, "digits differ for %d^%d:\n  ours %s\n  GMP  %s\n", base, exponent, ours.c_str(),
                             want.data());
        }
    };
    for (const int base : kBases)
        for (int k = 1; k <= kMaxExponent; ++k)
            check(base, k);
    for (const int base : {-97, -2, 0, 1, 4294, 4295, 999999, 1000000, 2147483647})
        for (const int k : {1, 2, 3, 7, 64, 149, 150})
            check(base, k);
    // Steps that carry out of the top chunk only through the carry from below,
    // and chunk products on both sides of 2^32.
    for (const auto& [base, k] : {std::pair{651, 9}, {2113, 6}, {269, 121}, {4294, 1000}, {4295, 639}, {4295, 1000}})
        check(base, k);
    return mismatches;
}

} // namespace

int main(int argc, char** argv)
{
    const int mismatches = countMismatches();
    if (mismatches != 0) {
        std::fprintf(stderr, "%d powers differ from GMP's; nothing timed\n", mismatches);
        return 1;
    }
    std::printf("digits: all %zu x %d powers identical to GMP's\n", kBases.size(), kMaxExponent);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
