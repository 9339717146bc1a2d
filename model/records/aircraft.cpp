/*
 * Folds a newer report's record into a track's held one, and tells whether a record was relayed,
 * which band its format belongs to and whether it changes an aircraft's identity. A merge first
 * takes the newer present values through the field table, leaving out the fields named in
 * `byHand`. Separate steps then settle those fields, the counters and the group a readsb report
 * replaces whole. The counters of both record types go through one saturating addition.
 */
#include "model/records/aircraft.h"

#include <initializer_list>
#include <string_view>

namespace aircraft_detail {

// Counters add up; they saturate rather than overflow.
int64_t addCounts(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Two addends overflow only when their signs agree, so the sign of `b` alone gives the
  // direction: INT64_MAX + 1 stays INT64_MAX.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

template <class Map>
void addCountsInto(Map& held, const Map& newer) {
  for (const auto& [key, count] : newer) {
    // A key not yet held starts at zero: {a: 3} with newer {a: 2, b: 1} becomes {a: 5, b: 1}.
    auto& slot = held[key];
    slot = addCounts(slot, count);
  }
}

bool isOneOf(const std::string& code, std::initializer_list<std::string_view> codes) {
  for (std::string_view c : codes)
    if (code == c) return true;
  return false;
}

// The identity test of one field: a value present in the newer record that the older one lacks or
// holds differently.
template <class T>
bool changes(const std::optional<T>& newer, const std::optional<T>* older) {
  // The pointer is tested before the optional it points to; a null `older` counts as lacking the
  // value.
  return newer && (!older || !*older || **older != *newer);
}

}  // namespace aircraft_detail

QelJsonValue QelAcasAdvisory::toJson() const { return qelRecordToJson(*this); }
QelAcasAdvisory QelAcasAdvisory::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelAcasAdvisory>(json);
}

QelJsonValue QelLastPosition::toJson() const { return qelRecordToJson(*this); }
QelLastPosition QelLastPosition::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelLastPosition>(json);
}

QelJsonValue QelAircraftUat::toJson() const { return qelRecordToJson(*this); }
QelAircraftUat QelAircraftUat::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelAircraftUat>(json);
}

QelJsonValue QelAircraft::toJson() const { return qelRecordToJson(*this); }
QelAircraft QelAircraft::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelAircraft>(json);
}

void QelAircraftUat::merge(const QelAircraftUat& newer) {
  // Left to the generic pass, the newer counts would replace the held ones before the addition: 3
  // and 2 would give 4, not 5.
  static const QelFieldSet<QelAircraftUat> byHand{"messageCounts"};
  qelMergeNewerPresent(*this, newer, byHand);
  if (newer.messageCounts) {
    if (!messageCounts) messageCounts.emplace();
    aircraft_detail::addCountsInto(*messageCounts, *newer.messageCounts);
  }
}

bool QelAircraft::isFrom1090Format() const {
  // A record with no format gives false.
  return format && *format != Format::dump978Json;
}

bool QelAircraft::isRelayed() const {
  using aircraft_detail::isOneOf;
  // The qualifier decides alone: "adsb_icao" here gives false even if the address type is
  // "tisb_icao".
  if (uat && uat->addressQualifier)
    return isOneOf(uat->addressQualifier->rawValue, {"tisb_icao", "tisb_trackfile", "adsr_other"});
  if (addressType)
    return isOneOf(addressType->rawValue,
                   {"adsr_icao", "adsr_other", "tisb_icao", "tisb_other", "tisb_trackfile"});
  return false;
}

namespace aircraft_detail {

// A readsb report states these per report: what it leaves out is no longer true.
const QelFieldSet<QelAircraft>& readsbGroup() {
  static const QelFieldSet<QelAircraft> group{
      "calculatedTrack", "acasAdvisory", "positionAge", "lastPosition", "gpsOkBefore",
      "gpsOkLocation", "roughLocation", "windDirection", "windSpeed", "outsideAirTemperature",
      "totalAirTemperature", "pointDistance", "pointBearing", "extras"};
  return group;
}

}  // namespace aircraft_detail

bool QelAircraft::inReadsbGroup(size_t index) { return aircraft_detail::readsbGroup().contains(index); }

void QelAircraft::addSbsCounts(SbsCounts& held, const SbsCounts& newer) {
  aircraft_detail::addCountsInto(held, newer);
}

void QelAircraft::merge(const QelAircraft& newer) {
  static const QelFieldSet<QelAircraft> byHand{"format", "uat", "datalink"};
  qelMergeNewerPresent(*this, newer, byHand);
  // Judged by the newer report's format, not the track's: a held wind speed is cleared by a readsb
  // report without one, but survives a BaseStation report.
  if (isReadsb(newer.format)) qelCopyFields(*this, newer, aircraft_detail::readsbGroup());
  // Needs the held format still in place, hence its entry in `byHand`: sbs joined by dump978Json
  // stays sbs.
  format = mergedFormat(format, newer.format);
  addSbsCounts(sbsCounts, newer.sbsCounts);
  if (newer.uat) uat.mutate().merge(*newer.uat);
  if (newer.datalink) datalink.mutate().merge(*newer.datalink);
}

bool QelAircraft::changesIdentity(const QelAircraft* older) const {
  using aircraft_detail::changes;
  // With no older record every lookup gives null, so one identity field present in this record is
  // enough for true.
  const auto olderField = [older](const auto member) { return older ? &(older->*member) : nullptr; };
  if (changes(callsign, olderField(&QelAircraft::callsign)) ||
      changes(category, olderField(&QelAircraft::category)) ||
      changes(addressType, olderField(&QelAircraft::addressType)) ||
      changes(adsbVersion, olderField(&QelAircraft::adsbVersion)) ||
      changes(squawk, olderField(&QelAircraft::squawk)) ||
      changes(emergency, olderField(&QelAircraft::emergency)) ||
      changes(onGround, olderField(&QelAircraft::onGround)) ||
      changes(registration, olderField(&QelAircraft::registration)) ||
      changes(typeCode, olderField(&QelAircraft::typeCode)))
    return true;
  if (!uat) return false;
  // Null both for no older record and for one without a UAT part; either way a present qualifier
  // or MOPS version counts as a change.
  const Uat* olderUat = older && older->uat ? &*older->uat : nullptr;
  return changes(uat->addressQualifier, olderUat ? &olderUat->addressQualifier : nullptr) ||
         changes(uat->mopsVersion, olderUat ? &olderUat->mopsVersion : nullptr);
}
