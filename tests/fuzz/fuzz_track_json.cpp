// Decodes arbitrary JSON as a track and as a waypoint. Decoding either succeeds or throws the
// decoding error; whatever decodes must be written and read back equal, with the same hash, and
// must survive the track operations (merging it as a report, the supersede test, identity keys).
// An aircraft record merged straight into a packed one must pack as the plain merge does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/packed_aircraft_merge.h"
#include "model/track.h"

namespace fuzz_track_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class Record>
void roundTrip(const Record& record) {
  const auto text = record.toJson().jsonText();
  const auto parsed = QelJsonValue::parse(text);
  check(parsed.has_value());
  const Record back = Record::fromJson(*parsed);
  check(back == record);
  check(std::hash<Record>()(back) == std::hash<Record>()(record));
}

// After a merge a record may hold times finer than the stored milliseconds (a kind's merge may
// stamp the current time), so only the written form must be stable.
void writtenFormIsStable(const QelTrack& track) {
  const auto text = track.toJson().jsonText();
  const auto parsed = QelJsonValue::parse(text);
  check(parsed.has_value());
  check(QelTrack::fromJson(*parsed).toJson().jsonText() == text);
}

// `report` merged into `held` packed and plain: the same bytes.
void packedMergeIsPlainMerge(const QelAircraft& held, const QelAircraft& report) {
  QelPackedRecord<QelAircraft> packed(held);
  qelMergePackedAircraft(packed, report);
  QelAircraft plain = held;
  plain.merge(report);
  check(packed.bytes() == QelPackedRecord<QelAircraft>(plain).bytes());
}

}  // namespace fuzz_track_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_track_json_detail;
  const auto json = QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  try {
    QelTrack track = QelTrack::fromJson(*json);
    roundTrip(track);
    (void)track.expiryInterval();
    (void)track.identityKeys({"ICA3C6444", track.sender});
    QelMercatorProjection projection;
    projection.extend(QelLocation{47, 10});
    if (!track.waypoints.empty()) {
      const QelWaypoint last = track.waypoints.back().waypoint();
      track.add(last, &projection, last.created);
    }
    if (track.aircraft && !track.waypoints.empty())
      if (const auto report = track.waypoints.back().waypoint().aircraft)
        packedMergeIsPlainMerge(*track.aircraft, *report);
  } catch (const QelJsonDecodeError&) {
  }
  try {
    const QelWaypoint waypoint = QelWaypoint::fromJson(*json);
    roundTrip(waypoint);
    (void)waypoint.storedCopy();
    if (waypoint.aircraft) {
      packedMergeIsPlainMerge(QelAircraft{}, *waypoint.aircraft);
      packedMergeIsPlainMerge(*waypoint.aircraft, *waypoint.aircraft);
    }
    QelTrack track = QelTrack::make(waypoint.sender, "adsb", std::nullopt, std::nullopt, waypoint.created);
    track.add(waypoint, nullptr, waypoint.created);
    track.add(waypoint, nullptr, waypoint.created);
    writtenFormIsStable(track);
  } catch (const QelJsonDecodeError&) {
  }
  return 0;
}
