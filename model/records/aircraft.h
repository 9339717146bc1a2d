#pragma once
// Everything one report said about one aircraft, in the vocabulary of the readsb aircraft JSON,
// every part optional: identity, altitudes, speeds, autopilot selections, transponder state, the
// latest ACAS resolution advisory, ADS-B quality indicators, stale and rough positions, wind and
// temperatures, signal statistics, unmapped members, the feed format, BaseStation message counts,
// a UAT-only part and the datalink summary. Tracks keep one merged record per aircraft and the
// history stores it as JSON (the member names are a file format).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/record_fields.h"
#include "model/records/datalink_summary.h"
#include "model/records/record_box.h"

// The latest ACAS resolution advisory, from the readsb "acas_ra" object.
#define QEL_ACAS_ADVISORY_FIELDS(F)              \
  F(std::optional<std::string>, advisory)        \
  F(std::optional<std::string>, complement)      \
  F(std::optional<std::string>, threatAddress)   \
  F(std::optional<std::string>, ara)             \
  F(std::optional<std::string>, rac)             \
  F(std::optional<bool>, rat)                    \
  F(std::optional<bool>, mte)                    \
  F(std::optional<std::string>, tti)             \
  F(std::optional<int64_t>, downlinkFormat)      \
  F(std::optional<std::string>, bytes)           \
  F(std::optional<std::string>, message)         \
  F(std::optional<QelDate>, at)

struct QelAcasAdvisory {
  QEL_RECORD_FIELDS(QelAcasAdvisory, QEL_ACAS_ADVISORY_FIELDS)

  QelJsonValue toJson() const;
  static QelAcasAdvisory fromJson(const QelJsonValue& json);
  friend bool operator==(const QelAcasAdvisory&, const QelAcasAdvisory&) = default;
};

// The last known position while the current one is stale, from the readsb "lastPosition" object.
#define QEL_LAST_POSITION_FIELDS(F)               \
  F(std::optional<QelLocation>, location)         \
  F(std::optional<int64_t>, nic)                  \
  F(std::optional<int64_t>, radiusOfContainment)  \
  F(std::optional<double>, age)

struct QelLastPosition {
  QEL_RECORD_FIELDS(QelLastPosition, QEL_LAST_POSITION_FIELDS)

  QelJsonValue toJson() const;
  static QelLastPosition fromJson(const QelJsonValue& json);
  friend bool operator==(const QelLastPosition&, const QelLastPosition&) = default;
};

#define QEL_AIRCRAFT_UAT_FIELDS(F)                                          \
  F(std::optional<QelAircraftUat::AddressQualifier>, addressQualifier)      \
  F(std::optional<QelAircraftUat::AirGroundState>, airGroundState)          \
  F(std::optional<int64_t>, northVelocity)                                  \
  F(std::optional<int64_t>, eastVelocity)                                   \
  F(std::optional<QelAircraftUat::VerticalRateSource>, verticalRateSource)  \
  F(std::optional<double>, length)                                          \
  F(std::optional<double>, width)                                           \
  F(std::optional<double>, gpsLateralOffset)                                \
  F(std::optional<double>, gpsLongitudinalOffset)                           \
  F(std::optional<bool>, gpsOffsetApplied)                                  \
  F(std::optional<bool>, utcCoupled)                                        \
  F(std::optional<int64_t>, uplinkFeedback)                                 \
  F(std::optional<int64_t>, tisbSiteId)                                     \
  F(std::optional<int64_t>, mopsVersion)                                    \
  F(std::optional<int64_t>, transmitMso)                                    \
  F(std::optional<bool>, receivesUat)                                       \
  F(std::optional<bool>, receives1090)                                      \
  F(std::optional<bool>, tcasOperational)                                   \
  F(std::optional<bool>, tcasAdvisoryActive)                                \
  F(std::optional<bool>, identActive)                                       \
  F(std::optional<bool>, atcServices)                                       \
  F(std::optional<bool>, singleAntenna)                                     \
  F(std::optional<bool>, nicSupplement)                                     \
  F(std::optional<double>, rssi)                                            \
  F(std::optional<int64_t>, correctedErrors)                                \
  F(std::optional<QelDate>, received)                                       \
  F(std::optional<int64_t>, rawTimestamp)                                   \
  F(std::optional<QelAircraftUat::MessageCounts>, messageCounts)

// The UAT-only part of an aircraft record (QelAircraft::Uat), present only for aircraft heard on
// UAT. Declared outside QelAircraft so that it is a complete type wherever the record is used.
struct QelAircraftUat {
  // The UAT address qualifier code ("adsb_icao", "tisb_trackfile", ...). Any text is kept
  // unchanged; unknown codes are not an error.
  struct AddressQualifier {
    std::string rawValue;
    friend bool operator==(const AddressQualifier&, const AddressQualifier&) = default;
  };
  enum class AirGroundState { airborne, supersonic, ground, reserved };
  enum class VerticalRateSource { geometric, barometric };
  // Reports heard, by address qualifier code ("unknown" when a report had none).
  using MessageCounts = std::map<std::string, int64_t>;

  // The empty part: all fields absent, messageCounts included.
  QEL_RECORD_FIELDS(QelAircraftUat, QEL_AIRCRAFT_UAT_FIELDS)

  // Present newer values win; messageCounts add up per code.
  void merge(const QelAircraftUat& newer);

  QelJsonValue toJson() const;
  static QelAircraftUat fromJson(const QelJsonValue& json);
  friend bool operator==(const QelAircraftUat&, const QelAircraftUat&) = default;
};

#define QEL_AIRCRAFT_FIELDS(F)                                  \
  F(std::optional<QelAircraft::AddressType>, addressType)       \
  F(std::optional<std::string>, callsign)                       \
  F(std::optional<std::string>, category)                       \
  F(std::optional<int64_t>, adsbVersion)                        \
  F(std::optional<std::string>, registration)                   \
  F(std::optional<std::string>, typeCode)                       \
  F(std::optional<std::string>, typeDescription)                \
  F(std::optional<std::string>, owner)                          \
  F(std::optional<std::string>, year)                           \
  F(std::optional<int64_t>, dbFlags)                            \
  F(std::optional<int64_t>, baroAltitude)                       \
  F(std::optional<int64_t>, geomAltitude)                       \
  F(std::optional<bool>, onGround)                              \
  F(std::optional<int64_t>, baroRate)                           \
  F(std::optional<int64_t>, geomRate)                           \
  F(std::optional<double>, groundSpeed)                         \
  F(std::optional<int64_t>, indicatedAirspeed)                  \
  F(std::optional<int64_t>, trueAirspeed)                       \
  F(std::optional<double>, mach)                                \
  F(std::optional<double>, track)                               \
  F(std::optional<double>, calculatedTrack)                     \
  F(std::optional<double>, trackRate)                           \
  F(std::optional<double>, roll)                                \
  F(std::optional<double>, magneticHeading)                     \
  F(std::optional<double>, trueHeading)                         \
  F(std::optional<int64_t>, selectedAltitudeMcp)                \
  F(std::optional<int64_t>, selectedAltitudeFms)                \
  F(std::optional<double>, selectedHeading)                     \
  F(std::optional<double>, altimeterSetting)                    \
  F(std::optional<std::vector<std::string>>, navModes)          \
  F(std::optional<std::string>, squawk)                         \
  F(std::optional<QelAircraft::Emergency>, emergency)           \
  F(std::optional<bool>, alert)                                 \
  F(std::optional<bool>, spi)                                   \
  F(QelRecordBox<QelAcasAdvisory>, acasAdvisory)                \
  F(std::optional<int64_t>, nic)                                \
  F(std::optional<int64_t>, radiusOfContainment)                \
  F(std::optional<int64_t>, nicBaro)                            \
  F(std::optional<int64_t>, nacPosition)                        \
  F(std::optional<int64_t>, nacVelocity)                        \
  F(std::optional<int64_t>, sil)                                \
  F(std::optional<QelAircraft::SilType>, silType)               \
  F(std::optional<int64_t>, gva)                                \
  F(std::optional<int64_t>, sda)                                \
  F(std::optional<double>, positionAge)                         \
  F(QelRecordBox<QelLastPosition>, lastPosition)                \
  F(std::optional<QelDate>, gpsOkBefore)                        \
  F(std::optional<QelLocation>, gpsOkLocation)                  \
  F(std::optional<QelLocation>, roughLocation)                  \
  F(std::optional<std::vector<std::string>>, mlatFields)        \
  F(std::optional<std::vector<std::string>>, tisbFields)        \
  F(std::optional<int64_t>, windDirection)                      \
  F(std::optional<int64_t>, windSpeed)                          \
  F(std::optional<int64_t>, outsideAirTemperature)              \
  F(std::optional<int64_t>, totalAirTemperature)                \
  F(std::optional<int64_t>, messages)                           \
  F(std::optional<double>, messageAge)                          \
  F(std::optional<double>, rssi)                                \
  F(std::optional<double>, receiverDistance)                    \
  F(std::optional<double>, receiverBearing)                     \
  F(std::optional<double>, pointDistance)                       \
  F(std::optional<double>, pointBearing)                        \
  F(std::optional<QelAircraft::Extras>, extras)                 \
  F(std::optional<QelAircraft::Format>, format)                 \
  F(std::optional<QelDate>, received)                           \
  F(QelAircraft::SbsCounts, sbsCounts)                          \
  F(QelRecordBox<QelAircraftUat>, uat)                          \
  F(QelRecordBox<QelDatalinkSummary>, datalink)

struct QelAircraft {
  // How the address and the data were obtained ("adsb_icao", "mlat", "tisb_other", ...). Any
  // text is kept unchanged; unknown codes are not an error.
  struct AddressType {
    std::string rawValue;
    friend bool operator==(const AddressType&, const AddressType&) = default;
  };
  enum class Format { readsbJson, sbs, dump978Json, readsbApi };
  enum class Emergency { none, general, lifeguard, minfuel, nordo, unlawful, downed, reserved };
  enum class SilType { unknown, perhour, persample };
  // The UAT-only part, present only for aircraft heard on UAT.
  using Uat = QelAircraftUat;
  // Members of the feed's aircraft object that no field takes, by name, each value as text.
  using Extras = std::map<std::string, std::string>;
  // BaseStation messages heard, by transmission type (1-8 known; other numbers stand for
  // themselves).
  using SbsCounts = std::map<int64_t, int64_t>;

  // The empty record: every optional field absent, sbsCounts empty.
  QEL_RECORD_FIELDS(QelAircraft, QEL_AIRCRAFT_FIELDS)

  // Whether the data came over 1090 MHz (a readsb or BaseStation format).
  bool isFrom1090Format() const;
  // Whether a ground station relayed the report (TIS-B or ADS-R): judged by the UAT address
  // qualifier when there is one, otherwise by the address type.
  bool isRelayed() const;

  // Folds a newer report's record into this (the track's) record: present newer values win; a
  // readsb report replaces its per-report group outright (absent values clearing); a UAT format
  // never replaces a stored format; counters add up; the UAT part and the datalink summary merge
  // by their own rules.
  void merge(const QelAircraft& newer);
  // The rules of merge() that a merge in another form keeps too: whether the field of table index
  // `index` is one a readsb report states per report, taken whole from it; whether `format` is a
  // readsb report's; the format kept when `newer` joins `held`; and counters added up.
  static bool inReadsbGroup(size_t index);
  static bool isReadsb(const std::optional<Format>& format) {
    return format == Format::readsbJson || format == Format::readsbApi;
  }
  static std::optional<Format> mergedFormat(const std::optional<Format>& held,
                                            const std::optional<Format>& newer) {
    // UAT data may join a 1090 track; it names the format only of a track that has none.
    return newer && (*newer != Format::dump978Json || !held) ? newer : held;
  }
  static void addSbsCounts(SbsCounts& held, const SbsCounts& newer);

  // Called on the newer record: whether it would change one of the identity fields of `older`
  // (callsign, category, address type, ADS-B version, squawk, emergency, on-ground, registration,
  // type, UAT qualifier, UAT MOPS version). Fields absent here never count.
  bool changesIdentity(const QelAircraft* older) const;
  bool changesIdentity(const std::optional<QelAircraft>& older) const {
    return changesIdentity(older ? &*older : nullptr);
  }

  // The stored JSON form; reading throws QelJsonDecodeError.
  QelJsonValue toJson() const;
  static QelAircraft fromJson(const QelJsonValue& json);

  friend bool operator==(const QelAircraft&, const QelAircraft&) = default;
};

template <>
struct QelEnumStrings<QelAircraft::Format> {
  using E = QelAircraft::Format;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::readsbJson, "readsbJson"}, {E::sbs, "sbs"}, {E::dump978Json, "dump978Json"},
      {E::readsbApi, "readsbApi"}};
};

template <>
struct QelEnumStrings<QelAircraft::Emergency> {
  using E = QelAircraft::Emergency;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::none, "none"},         {E::general, "general"},   {E::lifeguard, "lifeguard"},
      {E::minfuel, "minfuel"},   {E::nordo, "nordo"},       {E::unlawful, "unlawful"},
      {E::downed, "downed"},     {E::reserved, "reserved"}};
};

template <>
struct QelEnumStrings<QelAircraft::SilType> {
  using E = QelAircraft::SilType;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::unknown, "unknown"}, {E::perhour, "perhour"}, {E::persample, "persample"}};
};

template <>
struct QelEnumStrings<QelAircraftUat::AirGroundState> {
  using E = QelAircraftUat::AirGroundState;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::airborne, "airborne"}, {E::supersonic, "supersonic"}, {E::ground, "ground"},
      {E::reserved, "reserved"}};
};

template <>
struct QelEnumStrings<QelAircraftUat::VerticalRateSource> {
  using E = QelAircraftUat::VerticalRateSource;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::geometric, "geometric"}, {E::barometric, "barometric"}};
};

template <>
struct std::hash<QelAcasAdvisory> {
  size_t operator()(const QelAcasAdvisory& r) const noexcept { return qelRecordHash(r); }
};
template <>
struct std::hash<QelLastPosition> {
  size_t operator()(const QelLastPosition& r) const noexcept { return qelRecordHash(r); }
};
template <>
struct std::hash<QelAircraftUat> {
  size_t operator()(const QelAircraftUat& r) const noexcept { return qelRecordHash(r); }
};
template <>
struct std::hash<QelAircraft> {
  size_t operator()(const QelAircraft& r) const noexcept { return qelRecordHash(r); }
};
