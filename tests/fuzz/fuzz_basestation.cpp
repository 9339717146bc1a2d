// Reads arbitrary text as a BaseStation line. Nothing may crash; a report counts only a small
// range of transmission types, and its times and its waypoint's stored form must be ones the
// history can read back, the waypoint's integers within their stored width.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_basestation_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_basestation_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_basestation_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1700000000);
  // The date reader on its own, with the input split at its first space.
  const size_t space = input.find(' ');
  if (space != std::string_view::npos) {
    if (const auto date = QelAdsbReport::sbsDate(input.substr(0, space), input.substr(space + 1)))
      check(std::isfinite(date->sinceReference));
  }
  const auto report = QelAdsbReport::decodeSbs(input, now);
  if (!report) return 0;
  check(!report->address.empty());
  // Only a small range of transmission types is counted.
  for (const auto& [type, count] : report->aircraft.sbsCounts) check(type >= 1 && type <= 32);
  check(report->created == now || std::fabs(report->created - now) <= 60.0);
  const QelWaypoint waypoint = report->waypoint();
  const std::string stored = waypoint.toJson().jsonText();
  const auto parsed = QelJsonValue::parse(stored);
  check(parsed.has_value());
  check(QelWaypoint::fromJson(*parsed).toJson().jsonText() == stored);
  check(waypoint_checks::integersFit(waypoint));
  return 0;
}
