#pragma once
// The per-kind record of a ship track: in a report, what one AIS message said; in a track,
// everything learned so far about one MMSI.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"
#include "model/records/ais_weather.h"

// Declaration order is the order of equality, hashing and the JSON form; the names are the stored
// JSON member names.
#define QEL_VESSEL_FIELDS(F)                                \
  F(std::optional<QelVessel::Station>, station)             \
  F(std::optional<std::string>, name)                       \
  F(std::optional<std::string>, callsign)                   \
  F(std::optional<int64_t>, imo)                            \
  F(std::optional<int64_t>, shipType)                       \
  F(std::optional<int64_t>, aidType)                        \
  F(std::optional<int64_t>, aisVersion)                     \
  F(std::optional<std::string>, vendorId)                   \
  F(std::optional<int64_t>, unitModel)                      \
  F(std::optional<int64_t>, unitSerial)                     \
  F(std::optional<std::string>, mothershipMmsi)             \
  F(std::optional<bool>, isOwnShip)                         \
  F(std::optional<int64_t>, toBow)                          \
  F(std::optional<int64_t>, toStern)                        \
  F(std::optional<int64_t>, toPort)                         \
  F(std::optional<int64_t>, toStarboard)                    \
  F(std::optional<int64_t>, fixDevice)                      \
  F(std::optional<std::string>, destination)                \
  F(std::optional<int64_t>, etaMonth)                       \
  F(std::optional<int64_t>, etaDay)                         \
  F(std::optional<int64_t>, etaHour)                        \
  F(std::optional<int64_t>, etaMinute)                      \
  F(std::optional<double>, draught)                         \
  F(std::optional<bool>, dataTerminalReady)                 \
  F(std::optional<int64_t>, navigationStatus)               \
  F(std::optional<int64_t>, rateOfTurn)                     \
  F(std::optional<double>, speedOverGround)                 \
  F(std::optional<double>, courseOverGround)                \
  F(std::optional<int64_t>, trueHeading)                    \
  F(std::optional<bool>, positionAccuracy)                  \
  F(std::optional<int64_t>, utcSecond)                      \
  F(std::optional<int64_t>, maneuver)                       \
  F(std::optional<bool>, raim)                              \
  F(std::optional<bool>, assigned)                          \
  F(std::optional<int64_t>, altitude)                       \
  F(std::optional<bool>, isLongRange)                       \
  F(std::optional<bool>, gnssPosition)                      \
  F(std::optional<bool>, carrierSense)                      \
  F(std::optional<bool>, hasDisplay)                        \
  F(std::optional<bool>, hasDsc)                            \
  F(std::optional<bool>, wholeBand)                         \
  F(std::optional<bool>, acceptsChannelManagement)          \
  F(std::optional<bool>, offPosition)                       \
  F(std::optional<bool>, virtualAid)                        \
  F(std::optional<QelDate>, utcTime)                        \
  F(std::optional<std::string>, safetyText)                 \
  F(std::optional<QelDate>, safetyTextReceived)             \
  F(std::optional<std::string>, safetyTextDestination)      \
  F(std::optional<QelWeather>, weather)                     \
  F(std::optional<std::string>, channel)                    \
  F(std::optional<int64_t>, repeatIndicator)                \
  F(std::optional<int64_t>, lastMessageType)                \
  F(QelVessel::MessageCounts, messageCounts)                \
  F(std::optional<QelDate>, received)

struct QelVessel {
  // The kind of AIS station that sent the data; stored as its raw text ("classA", ...).
  enum class Station { classA, classB, baseStation, aidToNavigation, sarAircraft };

  // AIS message type -> number of messages of that type merged into this record.
  using MessageCounts = std::map<int64_t, int64_t>;

  QEL_RECORD_FIELDS(QelVessel, QEL_VESSEL_FIELDS)

  // Folds a newer report into this record: every present newer value wins (the weather report
  // whole), and the message counts are added per type.
  void merge(const QelVessel& newer);

  // Something that identifies or describes the vessel rather than its motion is known.
  bool hasStaticData() const;

  // "messageCounts" is always written and required on reading; every other member is optional.
  // Reading throws QelJsonDecodeError on a missing "messageCounts", an unknown station text, a
  // member of the wrong type or a count key that is not a decimal integer.
  QelJsonValue toJson() const;
  static QelVessel fromJson(const QelJsonValue& json);

  friend bool operator==(const QelVessel&, const QelVessel&) = default;
};

template <>
struct QelEnumStrings<QelVessel::Station> {
  static constexpr std::pair<QelVessel::Station, std::string_view> values[] = {
      {QelVessel::Station::classA, "classA"},
      {QelVessel::Station::classB, "classB"},
      {QelVessel::Station::baseStation, "baseStation"},
      {QelVessel::Station::aidToNavigation, "aidToNavigation"},
      {QelVessel::Station::sarAircraft, "sarAircraft"}};
};

template <>
struct std::hash<QelVessel> {
  size_t operator()(const QelVessel& vessel) const noexcept;
};
