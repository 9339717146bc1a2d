// Feeds arbitrary text to the radiosonde line decoder. Nothing may crash; a waypoint must carry a
// sonde whose serial is its sender and not blank, a type that is not empty, no phase, finite
// values only, a position only where one is valid, a heading in 0...359, and waypoint integers
// within their stored width.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/sonde/decoders/sonde_decoder.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_sonde_line_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkFinite(const std::optional<double>& value) { check(!value || std::isfinite(*value)); }

}  // namespace fuzz_sonde_line_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_sonde_line_detail;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1714564800);
  if (const auto time = QelSondeDecoder::parseTimestamp(line)) check(std::isfinite(time->sinceReference));
  const auto waypoint = QelSondeDecoder::waypoint(line, now);
  if (!waypoint) return 0;
  check(waypoint->sonde.has_value());
  const QelSonde& s = *waypoint->sonde;
  check(s.serial && *s.serial == waypoint->sender && !waypoint->sender.empty());
  check(s.type && !s.type->empty());
  check(!s.phase && !s.firstHeard && !s.frameCount);
  check(std::fabs(waypoint->created - now) <= 60);
  for (const auto* value : {&s.altitude, &s.horizontalSpeed, &s.verticalSpeed, &s.heading, &s.temperature,
                            &s.humidity, &s.pressure, &s.battery, &s.frequency, &s.centreFrequency,
                            &s.frequencyError, &s.ppm, &s.snr, &s.gpsToMslDifference, &s.gpsTimeOfWeek})
    checkFinite(*value);
  if (s.toneEstimates) {
    check(!s.toneEstimates->empty());
    for (const double tone : *s.toneEstimates) check(std::isfinite(tone));
  }
  check(!s.heading || (*s.heading >= 0 && *s.heading < 360));
  check(!waypoint->heading || (*waypoint->heading >= 0 && *waypoint->heading < 360));
  check(waypoint_checks::integersFit(*waypoint));
  if (waypoint->location) {
    check(std::fabs(waypoint->location->latitude) <= 90 && std::fabs(waypoint->location->longitude) <= 180);
    check(!s.isEncrypted.value_or(false));
  }
  check(!s.extras || !s.extras->empty());
  return 0;
}
