// Nanoseconds per look-up of the built-in reference tables: ICAO countries, registration marks
// both ways, hexadecimal addresses and the airline directory.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "common/airlines.h"
#include "common/icao_address.h"

namespace lookup_bench {

// Addresses near the start, middle and end of the table, and ones in no row.
constexpr std::array<uint32_t, 8> countryAddresses = {0x700123, 0x3C6444, 0xA0003F, 0x004000,
                                                     0xF09000, 0xFFFFFF, 0x290000, 0x701000};

// One look-up per iteration, taking the addresses in turn, so the reported time is the average
// over them and a slow row is not visible on its own.
template <size_t N>
void runRegistration(benchmark::State& state, const std::array<uint32_t, N>& addresses) {
  size_t i = 0;
  for (auto _ : state) {
    auto mark = QelIcaoAddress{addresses[i]}.registration();
    benchmark::DoNotOptimize(mark);
    // N is a compile-time constant, which keeps the wrap-around cheap beside the look-up being
    // timed.
    i = (i + 1) % N;
  }
}

// The opposite direction, from mark to address, with the same rotation and averaging.
template <size_t N>
void runFromRegistration(benchmark::State& state, const std::array<std::string_view, N>& marks) {
  size_t i = 0;
  for (auto _ : state) {
    auto address = QelIcaoAddress::fromRegistration(marks[i]);
    benchmark::DoNotOptimize(address);
    i = (i + 1) % N;
  }
}

}  // namespace lookup_bench

// The benchmarks stand outside the namespace that holds their inputs and helpers, so they register
// under their bare names.
static void Country(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto country = QelIcaoAddress{lookup_bench::countryAddresses[i]}.country();
    benchmark::DoNotOptimize(country);
    i = (i + 1) % lookup_bench::countryAddresses.size();
  }
}
BENCHMARK(Country);

static void RegistrationUnitedStates(benchmark::State& state) {
  // The first and last addresses are the ends of the N-number range: 0xA00001 is N1, and 0xADF7C7,
  // 915,399 places into the block at 0xA00000, is N99999. 0xA061D9 between them is N12345.
  lookup_bench::runRegistration(state, std::array<uint32_t, 4>{0xA00001, 0xA061D9, 0xA05ED9, 0xADF7C7});
}
BENCHMARK(RegistrationUnitedStates);

static void RegistrationJapanKoreaNumeric(benchmark::State& state) {
  // The last two carry the number in their low digits: 0x3039 is 12345, as in RA-12345, and 0x3E8
  // is 1000, as in CUT1000.
  lookup_bench::runRegistration(state, std::array<uint32_t, 4>{0x84615A, 0x71BA00, 0x143039, 0x0B03E8});
}
BENCHMARK(RegistrationJapanKoreaNumeric);

static void RegistrationStride(benchmark::State& state) {
  // First, middle and last stride rows.
  lookup_bench::runRegistration(state, std::array<uint32_t, 4>{0x380000, 0x448443, 0x76CE21, 0xE01041});
}
BENCHMARK(RegistrationStride);

static void RegistrationMiss(benchmark::State& state) {
  lookup_bench::runRegistration(state, std::array<uint32_t, 4>{0x3C6444 - 0x2000, 0x4CA123, 0x899000, 0xF00000});
}
BENCHMARK(RegistrationMiss);

static void FromRegistration(benchmark::State& state) {
  // One mark is in lower case and without its hyphen, so the cost of such spelling is part of the
  // average.
  lookup_bench::runFromRegistration(state, std::array<std::string_view, 8>{
      "N12345", "JA12AB", "HL7200", "RA-12345", "CUT1000", "D-AQAA", "9vsqa", "LV-ZZZ"});
}
BENCHMARK(FromRegistration);

static void FromRegistrationMiss(benchmark::State& state) {
  // N1234AB has the form of a United States mark but six characters after the N, where five are
  // the limit.
  lookup_bench::runFromRegistration(state, std::array<std::string_view, 4>{
      "G-ABCD", "N1234AB", "HL7900", "a text that is far too long to be a mark"});
}
BENCHMARK(FromRegistrationMiss);

static void FromHex(benchmark::State& state) {
  // A plain address, one in lower case between blanks, one with a letter that is no hexadecimal
  // digit, and one of seven digits, where a 24-bit address has six.
  constexpr std::array<std::string_view, 4> texts = {"3C6444", " a0003f\t", "3C644G", "3C64440"};
  size_t i = 0;
  for (auto _ : state) {
    auto address = QelIcaoAddress::fromHex(texts[i]);
    benchmark::DoNotOptimize(address);
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(FromHex);

static void AirlineLabel(benchmark::State& state) {
  // Two-letter and three-letter airline prefixes are mixed, as UA and DLH.
  constexpr std::array<std::string_view, 4> callsigns = {"UA123", "DLH4A", "XYZ123", "ZZ123"};
  size_t i = 0;
  for (auto _ : state) {
    auto label = QelAirlines::airlineLabel(callsigns[i]);
    benchmark::DoNotOptimize(label);
    i = (i + 1) % callsigns.size();
  }
}
BENCHMARK(AirlineLabel);

static void IcaoCallsign(benchmark::State& state) {
  // In B61234A the airline code B6 itself contains a digit, so the flight number does not start at
  // the first digit.
  constexpr std::array<std::string_view, 4> callsigns = {"UA123", "ual0123", "B61234A", "ZZ123"};
  size_t i = 0;
  for (auto _ : state) {
    auto callsign = QelAirlines::icaoCallsign(callsigns[i]);
    benchmark::DoNotOptimize(callsign);
    i = (i + 1) % callsigns.size();
  }
}
BENCHMARK(IcaoCallsign);

BENCHMARK_MAIN();
