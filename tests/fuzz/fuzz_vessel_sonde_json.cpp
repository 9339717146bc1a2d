// Decodes arbitrary JSON as a vessel record and as a sonde record. Decoding either succeeds or
// throws QelJsonDecodeError; whatever decodes must write JSON that reads back equal, and stay so
// after being merged (twice, so a record also merges into a non-empty one).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "model/records/sonde.h"
#include "model/records/vessel.h"

namespace fuzz_vessel_sonde_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

// Reading straight from the text must give what the value tree gives: the same record, or a
// QelJsonDecodeError from both.
template <class R>
void checkTextReader(std::string_view text, const std::optional<R>& expected) {
  try {
    const R read = qelRecordFromJsonText<R>(text);
    check(expected.has_value() && read == *expected);
  } catch (const QelJsonDecodeError&) {
    check(!expected.has_value());
  }
}

// The tree's reading of the input, or nothing where it throws (or the input is not JSON).
template <class R>
std::optional<R> treeRead(const std::optional<QelJsonValue>& json) {
  if (!json) return std::nullopt;
  try {
    return R::fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    return std::nullopt;
  }
}

template <class R>
void checkTextReaders(std::string_view input, const std::optional<QelJsonValue>& json) {
  const std::optional<R> expected = treeRead<R>(json);
  checkTextReader<R>(input, expected);
  if (expected) checkTextReader<R>(qelRecordToJsonText(*expected), expected);
}

template <class R>
void checkRoundTrip(const R& record) {
  const R back = R::fromJson(record.toJson());
  check(back == record);
  check(std::hash<R>{}(back) == std::hash<R>{}(record));
}

void exerciseVessel(const QelJsonValue& json) {
  QelVessel vessel;
  try {
    vessel = QelVessel::fromJson(json);
  } catch (const QelJsonDecodeError&) {
    return;
  }
  checkRoundTrip(vessel);
  (void)vessel.hasStaticData();
  QelVessel held;
  held.merge(vessel);
  held.merge(vessel);
  checkRoundTrip(held);
}

void exerciseSonde(const QelJsonValue& json) {
  QelSonde sonde;
  try {
    sonde = QelSonde::fromJson(json);
  } catch (const QelJsonDecodeError&) {
    return;
  }
  checkRoundTrip(sonde);
  checkRoundTrip(sonde.reducedCopy());
  (void)sonde.hasNewDetails(&sonde);
  QelSonde held = sonde;
  const QelDate now = QelDate::fromUnixMillis(1765900000000);
  held.merge(sonde, now);
  QelSonde later = sonde;
  later.received = now;
  later.frame.reset();
  held.merge(later, now);
  check(held.hasNewDetails(nullptr));
  held.markLanded(now, sonde.altitude, false);
  checkRoundTrip(held);
}

}  // namespace fuzz_vessel_sonde_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto json = QelJsonValue::parse(input);
  fuzz_vessel_sonde_json_detail::checkTextReaders<QelVessel>(input, json);
  fuzz_vessel_sonde_json_detail::checkTextReaders<QelSonde>(input, json);
  if (!json) return 0;
  fuzz_vessel_sonde_json_detail::exerciseVessel(*json);
  fuzz_vessel_sonde_json_detail::exerciseSonde(*json);
  return 0;
}
