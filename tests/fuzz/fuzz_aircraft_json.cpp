// Reads arbitrary text as a stored aircraft record. Nothing may crash; a record that reads must
// write JSON that reads back to an equal record with the same hash, and must merge cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "common/json_value.h"
#include "model/records/aircraft.h"

namespace fuzz_aircraft_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_aircraft_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_aircraft_json_detail::check;
  const auto json = QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  QelAircraft aircraft;
  try {
    aircraft = QelAircraft::fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    return 0;
  }
  const std::string text = aircraft.toJson().jsonText();
  check(qelRecordToJsonText(aircraft) == text);
  const auto written = QelJsonValue::parse(text);
  check(written.has_value());
  const QelAircraft back = QelAircraft::fromJson(*written);
  check(back == aircraft);
  check(std::hash<QelAircraft>{}(back) == std::hash<QelAircraft>{}(aircraft));

  QelAircraft merged = aircraft;
  merged.merge(back);
  (void)merged.changesIdentity(&aircraft);
  (void)merged.isRelayed();
  check(QelAircraft::fromJson(merged.toJson()) == merged);
  return 0;
}
