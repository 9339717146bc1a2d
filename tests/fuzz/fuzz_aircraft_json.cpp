// Reads arbitrary text as a stored aircraft record. Nothing may crash; a record that reads must
// write JSON that reads back to an equal record with the same hash, and must merge cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "common/json_value.h"
#include "model/records/aircraft.h"

namespace fuzz_aircraft_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

// Reading straight from the text must give what the value tree gives: the same record, or a
// QelJsonDecodeError from both.
void checkTextReader(std::string_view text, const std::optional<QelAircraft>& expected) {
  try {
    const QelAircraft read = qelRecordFromJsonText<QelAircraft>(text);
    check(expected.has_value() && read == *expected);
  } catch (const QelJsonDecodeError&) {
    check(!expected.has_value());
  }
}

}  // namespace fuzz_aircraft_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_aircraft_json_detail::check;
  using fuzz_aircraft_json_detail::checkTextReader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto json = QelJsonValue::parse(input);
  if (!json) {
    checkTextReader(input, std::nullopt);
    return 0;
  }
  QelAircraft aircraft;
  try {
    aircraft = QelAircraft::fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    checkTextReader(input, std::nullopt);
    return 0;
  }
  checkTextReader(input, aircraft);
  const std::string text = aircraft.toJson().jsonText();
  check(qelRecordToJsonText(aircraft) == text);
  checkTextReader(text, aircraft);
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
