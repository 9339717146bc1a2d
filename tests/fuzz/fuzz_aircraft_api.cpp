// Reads arbitrary bytes as an internet aircraft API document. Nothing may crash; the summary's
// count covers every list element, and every report's waypoint must write a stored form that
// reads back, its integers within their stored width.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_json_document.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_aircraft_api_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_aircraft_api_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_aircraft_api_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate arrival = QelDate::fromUnixSeconds(1700000000);
  const auto parsed = QelAdsbJsonDocument::parse(input, arrival);
  if (!parsed) return 0;
  const auto& [document, reports] = *parsed;
  check(document.aircraft >= static_cast<int64_t>(reports.size()));
  check(std::is_sorted(document.otherKeys.begin(), document.otherKeys.end()));
  for (const auto& report : reports) {
    check(report.created <= arrival);
    const QelWaypoint waypoint = report.waypoint();
    const std::string stored = waypoint.toJson().jsonText();
    const auto json = QelJsonValue::parse(stored);
    check(json.has_value());
    check(QelWaypoint::fromJson(*json).toJson().jsonText() == stored);
    check(waypoint_checks::integersFit(waypoint));
  }
  return 0;
}
