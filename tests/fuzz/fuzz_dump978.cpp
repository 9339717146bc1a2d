// Reads arbitrary text as a dump978 UAT line. Nothing may crash; a report must carry its UAT part
// and an address of six hex digits (with "~" for non-ICAO qualifiers), and its waypoint's stored
// form must read back, its integers within their stored width.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_dump978_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_dump978_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_dump978_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1700000000);
  const auto report = QelAdsbReport::decodeDump978Line(input, now);
  if (!report) return 0;
  std::string_view address = report->address;
  if (!address.empty() && address.front() == '~') address.remove_prefix(1);
  check(address.size() == 6);
  check(std::all_of(address.begin(), address.end(),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }));
  check(report->aircraft.uat.has_value() && report->aircraft.uat->messageCounts.has_value());
  check(std::is_sorted(report->unknownKeys.begin(), report->unknownKeys.end()));
  check(report->created == now || std::fabs(report->created - now) <= 60.0);
  if (report->aircraft.selectedHeading)
    check(*report->aircraft.selectedHeading >= 0 && *report->aircraft.selectedHeading < 360);
  const QelWaypoint waypoint = report->waypoint();
  const std::string stored = waypoint.toJson().jsonText();
  const auto parsed = QelJsonValue::parse(stored);
  check(parsed.has_value());
  check(QelWaypoint::fromJson(*parsed).toJson().jsonText() == stored);
  check(waypoint_checks::integersFit(waypoint));
  return 0;
}
