// Decodes arbitrary JSON as a stored APRS station record. Decoding either succeeds or throws
// QelJsonDecodeError; whatever decodes must write JSON that reads back equal with the same hash,
// and so must its position part and the record after being merged into itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "model/aprs/station.h"

namespace fuzz_station_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkRoundTrip(const QelStation& station) {
  const QelJsonValue json = station.toJson();
  const QelStation back = QelStation::fromJson(json);
  check(back == station);
  check(std::hash<QelStation>{}(back) == std::hash<QelStation>{}(station));
  check(back.toJson().jsonText() == json.jsonText());
}

}  // namespace fuzz_station_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_station_json_detail;
  const auto json = QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;

  QelStation station;
  try {
    station = QelStation::fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    return 0;
  }
  checkRoundTrip(station);
  (void)station.isMobile();
  (void)station.hasInformation();
  if (station.path) {
    (void)station.path->text();
    (void)station.path->isInternet();
    const auto last = station.path->lastDigipeater();
    check(!last || !QelAprsPath::isGenericAlias(*last));
  }
  if (station.telemetryDefinition) (void)station.telemetryDefinition->lastReceived();
  if (const auto part = station.positionPart()) checkRoundTrip(*part);

  QelStation held;
  held.merge(station);
  check(held.packetCounts.size() == station.packetCounts.size());
  held.merge(station);
  checkRoundTrip(held);
  return 0;
}
