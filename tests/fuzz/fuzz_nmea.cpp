// NMEA sentences and the GPS position decoder over arbitrary lines: no crash, no undefined
// behaviour, and every report carries a position on the globe, a time and integers within their
// stored width.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sources/decoders/nmea.h"
#include "sources/decoders/nmea_position_decoder.h"
#include "tests/fuzz/waypoint_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  QelNmeaPositionDecoder decoder("fuzz");
  // A fixed "now" near a midnight, so the nearest-day rule is exercised.
  const QelDate now = QelDate::fromUnixSeconds(1718409595.0);
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;

    if (const auto sentence = QelNmea::parse(line)) {
      if (sentence->raw != line || sentence->type.empty()) __builtin_trap();
      if (!sentence->hasChecksum && !sentence->isChecksumValid) __builtin_trap();
    }
    if (const auto date = QelNmea::date(line)) {
      if (date->day < 1 || date->month < 1) __builtin_trap();
    }
    if (const auto time = QelNmea::time(line)) {
      if (time->nanosecond < 0 || time->nanosecond > 999'000'000) __builtin_trap();
    }
    const auto result = decoder.handleLine(line, now);
    if (result.waypoint) {
      if (result.invalid) __builtin_trap();
      const QelWaypoint& w = *result.waypoint;
      if (!w.location || !(std::fabs(w.location->latitude) <= 90) ||
          !(std::fabs(w.location->longitude) <= 180) || !std::isfinite(w.created.sinceReference) ||
          !waypoint_checks::integersFit(w))
        __builtin_trap();
    }
  }
  (void)qelHasNonAsciiScalar(input);
  return 0;
}
