#include "model/track_point.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

// A stored point is a sixth of the waypoint it stands for, and a busy sky holds millions: keep it
// so.
static_assert(sizeof(QelTrackPoint) <= 64);
// Blocks of points are copied as bytes.
static_assert(std::is_trivially_copyable_v<QelTrackPoint>);

namespace track_point_detail {

const QelTrackPoint::Extra& emptyExtra() {
  static const QelTrackPoint::Extra empty;
  return empty;
}

// Digit values of the upper-case hexadecimal digits, -1 for every other byte (lower case too: such
// a text would not read back the same).
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = int8_t(c);
  for (int c = 0; c < 6; ++c) values['A' + c] = int8_t(10 + c);
  return values;
}();

// The bytes of `text` when it is a UUID exactly as QelUuid::text writes it.
std::optional<std::array<uint8_t, 16>> uuidBytes(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  static constexpr uint8_t kDigitAt[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                           19, 21, 24, 26, 28, 30, 32, 34};
  std::array<uint8_t, 16> bytes{};
  int invalid = 0;
  for (size_t i = 0; i < 16; ++i) {
    const int high = kHexValues[uint8_t(text[kDigitAt[i]])];
    const int low = kHexValues[uint8_t(text[kDigitAt[i] + 1])];
    invalid |= high | low;  // negative when either is not a digit
    bytes[i] = uint8_t(high << 4 | low);
  }
  if (invalid < 0) return std::nullopt;
  return bytes;
}

std::string uuidText(const std::array<uint8_t, 16>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(36, '-');
  size_t at = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    text[at++] = kDigits[bytes[i] >> 4];
    text[at++] = kDigits[bytes[i] & 15];
  }
  return text;
}

uint32_t flagBits(const std::optional<bool>& flag) { return flag ? (*flag ? 2u : 1u) : 0u; }

template <class Inline>
bool fits(int64_t value) {
  return value >= std::numeric_limits<Inline>::min() && value <= std::numeric_limits<Inline>::max();
}

bool holds(const QelTrackPoint::Extra& extra, const QelTrackPoint::Fields& fields,
           const QelTrackPoint::Records& records, std::string_view longId,
           const std::optional<int64_t> (&wide)[3]) {
  return extra.sender == fields.sender && extra.callsign == fields.callsign &&
         extra.longId == longId && extra.altitude == wide[0] && extra.speed == wide[1] &&
         extra.heading == wide[2] && extra.vessel == records.vessel &&
         extra.aircraft == records.aircraft && extra.station == records.station &&
         extra.drone == records.drone && extra.sonde == records.sonde &&
         extra.transit == records.transit && extra.glider == records.glider;
}

}  // namespace track_point_detail

QelTrackPoint QelTrackPoint::whole(const QelWaypoint& waypoint, const QelTrackPoint* neighbour,
                                   const QelTrackPoint* otherNeighbour, ExtraRef& made) {
  return QelTrackPoint(fieldsOf(waypoint),
                       Records{waypoint.vessel, waypoint.aircraft, waypoint.station, waypoint.drone,
                               waypoint.sonde, waypoint.transit, waypoint.glider},
                       neighbour, otherNeighbour, made);
}

QelTrackPoint QelTrackPoint::stored(const QelWaypoint& report, const QelTrackPoint* neighbour,
                                    const QelTrackPoint* otherNeighbour, ExtraRef& made) {
  static const QelRecordBox<QelAircraft> noAircraft;
  static const QelRecordBox<QelGlider> noGlider;
  // Most reports carry no record that the stored copy keeps.
  if (!report.vessel && !report.station && !report.drone && !report.sonde && !report.transit) {
    static const QelWaypoint::StoredRecords none;
    return QelTrackPoint(fieldsOf(report),
                         Records{none.vessel, noAircraft, none.station, none.drone, none.sonde,
                                 none.transit, noGlider},
                         neighbour, otherNeighbour, made);
  }
  const QelWaypoint::StoredRecords records = report.storedRecords();
  return QelTrackPoint(fieldsOf(report),
                       Records{records.vessel, noAircraft, records.station, records.drone,
                               records.sonde, records.transit, noGlider},
                       neighbour, otherNeighbour, made);
}

QelTrackPoint::QelTrackPoint(const Fields& fields, const Records& records,
                             const QelTrackPoint* neighbour, const QelTrackPoint* otherNeighbour,
                             ExtraRef& made) {
  namespace d = track_point_detail;
  std::string_view longId;
  // The bits gather in a local: stores into the point's numbers cannot then touch them.
  uint32_t bits = 0;
  if (const auto bytes = d::uuidBytes(fields.id)) {
    id_ = *bytes;
    bits |= kUuidId << kIdShift;
  } else if (fields.id.size() <= id_.size()) {
    if (!fields.id.empty()) std::memcpy(id_.data(), fields.id.data(), fields.id.size());
    bits |= uint32_t(fields.id.size()) << kIdShift;
  } else {
    longId = fields.id;
    bits |= kExtraId << kIdShift;
  }
  created_ = fields.created.sinceReference;
  if (fields.location) {
    bits |= kLocation;
    latitude_ = fields.location->latitude;
    longitude_ = fields.location->longitude;
  }
  std::optional<int64_t> wide[3];
  const auto number = [&]<class Inline>(const std::optional<int64_t>& value, size_t i,
                                        Inline& inline_) {
    if (!value) return;
    const uint32_t bit = kAltitude << i;
    bits |= bit;
    if (d::fits<Inline>(*value)) {
      inline_ = Inline(*value);
    } else {
      bits |= bit << kWideShift;
      wide[i] = value;
    }
  };
  number(fields.altitude, 0, altitude_);
  number(fields.speed, 1, speed_);
  number(fields.heading, 2, heading_);
  bits |= d::flagBits(fields.relayed) << kRelayedShift;
  bits |= d::flagBits(fields.adsc) << kAdscShift;
  tag_ = bits;

  // Only a point without a sender can do without an Extra.
  if (fields.sender.empty() && d::holds(d::emptyExtra(), fields, records, longId, wide)) return;
  for (const QelTrackPoint* other : {neighbour, otherNeighbour}) {
    if (other && other->extra_ && d::holds(*other->extra_, fields, records, longId, wide)) {
      extra_ = other->extra_;
      return;
    }
  }
  made = ExtraRef(Extra{fields.sender, fields.callsign, std::string(longId), wide[0], wide[1],
                        wide[2], records.vessel, records.aircraft, records.station, records.drone,
                        records.sonde, records.transit, records.glider});
  extra_ = made.get();
}

const QelTrackPoint::Extra& QelTrackPoint::extra() const {
  return extra_ ? *extra_ : track_point_detail::emptyExtra();
}

std::string QelTrackPoint::id() const {
  switch (idForm()) {
    case IdForm::uuid:
      return track_point_detail::uuidText(id_);
    case IdForm::extra:
      return extra().longId;
    case IdForm::text:
      break;
  }
  return std::string(reinterpret_cast<const char*>(id_.data()), bits() >> kIdShift);
}

const std::string& QelTrackPoint::sender() const { return extra().sender; }

const std::optional<std::string>& QelTrackPoint::callsign() const { return extra().callsign; }

QelWaypoint QelTrackPoint::waypoint() const {
  QelWaypoint w;
  w.id = id();
  w.created = created();
  w.sender = sender();
  w.callsign = callsign();
  w.altitude = altitude();
  w.speed = speed();
  w.heading = heading();
  w.location = location();
  w.vessel = vessel();
  w.aircraft = aircraft();
  w.station = station();
  w.relayed = relayed();
  w.drone = drone();
  w.sonde = sonde();
  w.adsc = adsc();
  w.transit = transit();
  w.glider = glider();
  return w;
}

bool QelTrackPoint::isUnordered() const {
  return created_ != created_ || latitude_ != latitude_ || longitude_ != longitude_;
}

bool operator==(const QelTrackPoint& a, const QelTrackPoint& b) {
  // Every inline field is zero when absent, so the fields compare as they stand; the reals compare
  // as reals.
  if (a.bits() != b.bits() || a.id_ != b.id_ || a.created_ != b.created_ ||
      a.latitude_ != b.latitude_ || a.longitude_ != b.longitude_ || a.altitude_ != b.altitude_ ||
      a.speed_ != b.speed_ || a.heading_ != b.heading_)
    return false;
  if (a.extra_ == b.extra_) return true;
  return a.extra_ && b.extra_ && *a.extra_ == *b.extra_;
}
