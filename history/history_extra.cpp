/*
 * Turns the typed records of a report into JSON bytes for storage and reads them back. On the way
 * out, fromWaypoint copies the records from their boxes, make refuses an empty set, and encoded
 * writes the object that toJson builds. On the way in, decode parses the bytes and fromJson fills
 * the records. toJson and fromJson let exceptions through, while encoded and decode turn a failure
 * into an empty result.
 */
#include "history/history_extra.h"

#include <string_view>
#include <utility>

#include "common/json_decode_error.h"

namespace history_extra_detail {

template <class R>
std::optional<R> unboxed(const QelRecordBox<R>& box) {
  if (!box) return std::nullopt;
  return *box;
}

// A missing or null member leaves out as it was, which is absent for the fresh extra in fromJson.
// Errors from the record's own fromJson pass through.
template <class R>
void readMember(const QelJsonValue& json, std::string_view key, std::optional<R>& out) {
  const QelJsonValue* member = json.find(key);
  if (member == nullptr || member->isNull()) return;
  out = R::fromJson(*member);
}

}  // namespace history_extra_detail

std::optional<QelHistoryExtra> QelHistoryExtra::make(std::optional<QelVessel> vessel,
                                                     std::optional<QelStation> station,
                                                     std::optional<QelDrone> drone,
                                                     std::optional<QelSonde> sonde,
                                                     std::optional<QelTransitVehicle> transit) {
  if (!vessel && !station && !drone && !sonde && !transit) return std::nullopt;
  return QelHistoryExtra{std::move(vessel), std::move(station), std::move(drone), std::move(sonde),
                         std::move(transit)};
}

std::optional<QelHistoryExtra> QelHistoryExtra::fromWaypoint(const QelWaypoint& waypoint) {
  using history_extra_detail::unboxed;
  // The records are copied, so the waypoint keeps its own.
  return make(unboxed(waypoint.vessel), unboxed(waypoint.station), unboxed(waypoint.drone),
              unboxed(waypoint.sonde), unboxed(waypoint.transit));
}

QelJsonValue QelHistoryExtra::toJson() const {
  // Members keep this fixed order, and an extra without records gives an empty object.
  std::vector<QelJsonValue::Member> members;
  if (vessel) members.push_back({"vessel", vessel->toJson()});
  if (station) members.push_back({"station", station->toJson()});
  if (drone) members.push_back({"drone", drone->toJson()});
  if (sonde) members.push_back({"sonde", sonde->toJson()});
  if (transit) members.push_back({"transit", transit->toJson()});
  return QelJsonValue::object(std::move(members));
}

std::optional<std::vector<uint8_t>> QelHistoryExtra::encoded() const {
  try {
    const std::string text = toJson().jsonText();
    return std::vector<uint8_t>(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QelHistoryExtra QelHistoryExtra::fromJson(const QelJsonValue& json) {
  using history_extra_detail::readMember;
  if (!json.isObject()) throw QelJsonDecodeError("a history extra must be an object");
  QelHistoryExtra extra;
  readMember(json, "vessel", extra.vessel);
  readMember(json, "station", extra.station);
  readMember(json, "drone", extra.drone);
  readMember(json, "sonde", extra.sonde);
  readMember(json, "transit", extra.transit);
  return extra;
}

// One bad record rejects the whole extra. An empty object is valid, though, and gives an extra
// with all records absent, which make would not produce.
std::optional<QelHistoryExtra> QelHistoryExtra::decode(std::span<const uint8_t> bytes) {
  const auto json = QelJsonValue::parse(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!json) return std::nullopt;
  try {
    return fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    return std::nullopt;
  }
}
