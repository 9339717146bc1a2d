// Parses arbitrary bytes as the airport resource and looks a few codes up (the K fallback
// included); an ICAO indicator, when present, is never empty.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/airport_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto directory = QelAirportDirectory::parse(std::span(data, size));
  if (!directory) return 0;
  for (std::string_view code : {"KSFO", "SFO", "K0Q9", ""}) {
    const auto airport = directory->airport(code);
    if (airport && airport->icao && airport->icao->empty()) __builtin_trap();
  }
  return 0;
}
