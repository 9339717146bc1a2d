// Reads arbitrary text as a readsb aircraft line. Nothing may crash; a report must be stamped
// with the handling time or a feed time within 60 s of it, its extras must stay within their
// bounds, and its waypoint must write a stored form that reads back to the same stored form (a
// wrong receiver clock never makes a record the history cannot read) and whose integers fit the
// width the history stores them in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_readsb_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkReport(const QelAdsbReport& report, QelDate now) {
  check(!report.address.empty());
  check(std::is_sorted(report.unknownKeys.begin(), report.unknownKeys.end()));
  check(report.created == now || std::fabs(report.created - now) <= 60.0);
  if (const auto& extras = report.aircraft.extras) {
    check(extras->size() <= QelAdsbReport::kMaxExtras);
    for (const auto& [name, text] : *extras)
      check(name.size() <= QelAdsbReport::kMaxExtraNameBytes &&
            text.size() <= QelAdsbReport::kMaxExtraTextBytes + 3);
  }
  const QelWaypoint waypoint = report.waypoint();
  const std::string stored = waypoint.toJson().jsonText();
  const auto parsed = QelJsonValue::parse(stored);
  check(parsed.has_value());
  check(QelWaypoint::fromJson(*parsed).toJson().jsonText() == stored);
  if (waypoint.heading) check(*waypoint.heading >= 0 && *waypoint.heading < 360);
  check(waypoint_checks::integersFit(waypoint));
}

}  // namespace fuzz_readsb_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1700000000);
  if (const auto report = QelAdsbReport::decodeReadsbLine(input, now))
    fuzz_readsb_detail::checkReport(*report, now);
  return 0;
}
