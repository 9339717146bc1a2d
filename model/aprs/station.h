#pragma once
// Everything known about one APRS station, object or item beyond its position. Each decoded packet
// carries one with what that packet showed; a track merges them into the record it keeps, and the
// history stores the record as JSON.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"
#include "model/aprs/aprs_path.h"
#include "model/aprs/area_object.h"
#include "model/aprs/station_weather.h"
#include "model/aprs/symbol.h"
#include "model/aprs/telemetry.h"
#include "model/aprs/telemetry_definition.h"

// Units: altitude and antenna height in feet, course in degrees, speed in knots, ranges in miles,
// frequencies in MHz, tones in Hz, offsets in kHz.
#define QEL_STATION_FIELDS(F)                                   \
  F(std::optional<QelStation::Kind>, kind)                      \
  F(std::optional<std::string>, originator)                     \
  F(std::optional<std::string>, destination)                    \
  F(std::optional<std::string>, deviceVendor)                   \
  F(std::optional<std::string>, deviceModel)                    \
  F(std::optional<std::string>, deviceClass)                    \
  F(std::optional<std::string>, deviceOS)                       \
  F(std::optional<std::string>, unknownMicESuffix)              \
  F(std::optional<bool>, canMessage)                            \
  F(std::optional<QelAprsSymbol>, symbol)                       \
  F(std::optional<bool>, isKilled)                              \
  F(std::optional<QelDate>, objectTimestamp)                    \
  F(std::optional<bool>, objectIsPermanent)                     \
  F(std::optional<QelDate>, reportedTime)                       \
  F(std::optional<QelStation::TimeForm>, timeForm)              \
  F(std::optional<QelStation::PositionForm>, positionForm)      \
  F(std::optional<int64_t>, ambiguity)                          \
  F(std::optional<std::string>, daoDatum)                       \
  F(std::optional<std::string>, daoPrecision)                   \
  F(std::optional<std::string>, gridSquare)                     \
  F(std::optional<bool>, gpsFixCurrent)                         \
  F(std::optional<std::string>, nmeaSource)                     \
  F(std::optional<std::string>, compressionOrigin)              \
  F(std::optional<int64_t>, altitude)                           \
  F(std::optional<int64_t>, course)                             \
  F(std::optional<int64_t>, speed)                              \
  F(std::optional<bool>, lowercaseHemisphere)                   \
  F(std::optional<std::string>, nmeaSentence)                   \
  F(std::optional<QelStation::PHG>, phg)                        \
  F(std::optional<double>, rangeMiles)                          \
  F(std::optional<QelStation::DFS>, dfs)                        \
  F(std::optional<int64_t>, dfBearing)                          \
  F(std::optional<int64_t>, dfHits)                             \
  F(std::optional<double>, dfRangeMiles)                        \
  F(std::optional<int64_t>, dfQuality)                          \
  F(std::optional<double>, frequencyMHz)                        \
  F(std::optional<bool>, frequencyFromText)                     \
  F(std::optional<double>, toneHz)                              \
  F(std::optional<int64_t>, dcs)                                \
  F(std::optional<int64_t>, offsetKHz)                          \
  F(std::optional<double>, frequencyRangeMiles)                 \
  F(std::optional<int64_t>, beamHeading)                        \
  F(std::optional<int64_t>, erpWatts)                           \
  F(std::optional<std::string>, comment)                        \
  F(std::optional<std::string>, status)                         \
  F(std::optional<QelDate>, statusTime)                         \
  F(std::optional<QelDate>, statusReceived)                     \
  F(std::optional<std::string>, beaconText)                     \
  F(std::optional<std::string>, micEMessage)                    \
  F(std::optional<bool>, micEMessageIsCustom)                   \
  F(std::optional<std::string>, micEType)                       \
  F(std::optional<int64_t>, micEPathCode)                       \
  F(std::optional<std::string>, micEStatusText)                 \
  F(std::optional<QelStation::Capabilities>, capabilities)      \
  F(std::optional<std::string>, query)                          \
  F(std::optional<std::string>, userDefinedId)                  \
  F(std::optional<std::string>, userDefinedType)                \
  F(std::optional<std::string>, userDefinedData)                \
  F(std::optional<std::string>, lastInvalidData)                \
  F(std::optional<QelAprsPath>, path)                           \
  F(std::optional<bool>, heardDirect)                           \
  F(std::optional<QelStationWeather>, weather)                  \
  F(std::optional<QelTelemetry>, telemetry)                     \
  F(std::optional<QelTelemetryDefinition>, telemetryDefinition) \
  F(std::optional<QelAreaObject>, area)                         \
  F(std::optional<std::string>, signpost)                       \
  F(std::optional<std::string>, lastDataType)                   \
  F(QelStation::PacketCounts, packetCounts)                     \
  F(std::optional<QelDate>, received)                           \
  F(std::optional<std::string>, lastInformation)

struct QelStation {
  enum class Kind { station, object, item };
  // The form of a position report's time stamp: day-hour-minute in UTC or the sender's local time,
  // hour-minute-second, month-day-hour-minute.
  enum class TimeForm { dhmZulu, dhmLocal, hms, mdhm };
  enum class PositionForm { uncompressed, compressed, micE, nmeaRmc, nmeaGga, nmeaGll, nmeaWpl, gridSquare };

  // Power (watts), antenna height (feet), gain (dB), directivity (degrees; absent: omnidirectional)
  // and the range that follows from them (miles).
  struct PHG {
#define QEL_STATION_PHG_FIELDS(F)              \
  F(int64_t, power)                            \
  F(int64_t, heightFeet)                       \
  F(int64_t, gainDb)                           \
  F(std::optional<int64_t>, directivity)       \
  F(std::optional<int64_t>, beaconsPerHour)    \
  F(double, rangeMiles)
    QEL_RECORD_FIELDS(PHG, QEL_STATION_PHG_FIELDS)
    friend bool operator==(const PHG&, const PHG&) = default;
  };

  // Direction-finding signal strength (S-points), antenna height, gain and directivity.
  struct DFS {
#define QEL_STATION_DFS_FIELDS(F)        \
  F(int64_t, strength)                   \
  F(int64_t, heightFeet)                 \
  F(int64_t, gainDb)                     \
  F(std::optional<int64_t>, directivity)
    QEL_RECORD_FIELDS(DFS, QEL_STATION_DFS_FIELDS)
    friend bool operator==(const DFS&, const DFS&) = default;
  };

  using Capabilities = std::map<std::string, std::string>;
  // Packets heard per packet kind name and per extra counter name.
  using PacketCounts = std::map<std::string, int64_t>;

  QEL_RECORD_FIELDS(QelStation, QEL_STATION_FIELDS)

  // The empty record; the second form holds only the received time.
  QelStation() = default;
  explicit QelStation(std::optional<QelDate> receivedAt) { received = receivedAt; }

  // Whether the station moves: never for objects and items; otherwise by a Mic-E position, a
  // course, a positive speed or a symbol of a moving kind.
  bool isMobile() const;
  // Whether the record carries descriptive data rather than only a position, path, times and counts.
  bool hasInformation() const;

  // Precedence of a symbol's source: information 3, destination 2, ssid 1.
  static int symbolRank(QelAprsSymbol::Source source);

  // Merges a newer packet's record into this kept one. An older incoming record (by `received`)
  // only fills gaps, except that its counts are still added, capabilities and telemetry definition
  // parts still taken, and heardDirect still set. A newer position replaces the position group
  // whole.
  void merge(const QelStation& incoming);
  // The part that belongs to one position report (position form, time stamp, ambiguity, DAO, grid
  // square, weather, telemetry, received); nothing when it holds nothing besides the received time.
  std::optional<QelStation> positionPart() const;

  // The stored JSON form. Writing throws QelAprsJsonEncodeError when a number is not finite;
  // reading throws QelJsonDecodeError ("packetCounts" is required).
  QelJsonValue toJson() const;
  static QelStation fromJson(const QelJsonValue& json);

  friend bool operator==(const QelStation&, const QelStation&) = default;
};

template <>
struct QelEnumStrings<QelStation::Kind> {
  static constexpr std::pair<QelStation::Kind, std::string_view> values[] = {
      {QelStation::Kind::station, "station"},
      {QelStation::Kind::object, "object"},
      {QelStation::Kind::item, "item"}};
};

template <>
struct QelEnumStrings<QelStation::TimeForm> {
  static constexpr std::pair<QelStation::TimeForm, std::string_view> values[] = {
      {QelStation::TimeForm::dhmZulu, "dhmZulu"},
      {QelStation::TimeForm::dhmLocal, "dhmLocal"},
      {QelStation::TimeForm::hms, "hms"},
      {QelStation::TimeForm::mdhm, "mdhm"}};
};

template <>
struct QelEnumStrings<QelStation::PositionForm> {
  static constexpr std::pair<QelStation::PositionForm, std::string_view> values[] = {
      {QelStation::PositionForm::uncompressed, "uncompressed"},
      {QelStation::PositionForm::compressed, "compressed"},
      {QelStation::PositionForm::micE, "micE"},
      {QelStation::PositionForm::nmeaRmc, "nmeaRmc"},
      {QelStation::PositionForm::nmeaGga, "nmeaGga"},
      {QelStation::PositionForm::nmeaGll, "nmeaGll"},
      {QelStation::PositionForm::nmeaWpl, "nmeaWpl"},
      {QelStation::PositionForm::gridSquare, "gridSquare"}};
};

template <>
struct std::hash<QelStation> {
  size_t operator()(const QelStation& station) const noexcept { return qelRecordHash(station); }
};
