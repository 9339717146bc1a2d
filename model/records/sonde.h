#pragma once
// The radiosonde record: what one decoder line reported about a weather-balloon sonde, and in a
// track everything known about it, including the flight phase derived from its reports.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

// Declaration order is the order of equality, hashing and the JSON form; the names are the stored
// JSON member names. Fields from `phase` on are the flight state, derived by the merge and never
// taken from a newer record.
#define QEL_SONDE_FIELDS(F)                                 \
  F(std::optional<std::string>, type)                       \
  F(std::optional<std::string>, subtype)                    \
  F(std::optional<std::string>, serial)                     \
  F(std::optional<std::string>, dfmCode)                    \
  F(std::optional<std::string>, rawId)                      \
  F(std::optional<std::string>, aprsId)                     \
  F(std::optional<std::string>, mainboard)                  \
  F(std::optional<int64_t>, mainboardFirmware)              \
  F(std::optional<std::string>, calibration)                \
  F(std::optional<std::string>, conf0x32)                   \
  F(std::optional<bool>, isEncrypted)                       \
  F(std::optional<int64_t>, frame)                          \
  F(std::optional<QelDate>, sondeTime)                      \
  F(std::optional<std::string>, timeReference)              \
  F(std::optional<std::string>, positionReference)          \
  F(std::optional<int64_t>, gpsUtcLeapSeconds)              \
  F(std::optional<double>, gpsToMslDifference)              \
  F(std::optional<double>, gpsTimeOfWeek)                   \
  F(std::optional<QelDate>, received)                       \
  F(std::optional<double>, altitude)                        \
  F(std::optional<double>, horizontalSpeed)                 \
  F(std::optional<double>, verticalSpeed)                   \
  F(std::optional<double>, heading)                         \
  F(std::optional<int64_t>, satellites)                     \
  F(std::optional<double>, temperature)                     \
  F(std::optional<double>, humidity)                        \
  F(std::optional<double>, pressure)                        \
  F(std::optional<double>, battery)                         \
  F(std::optional<std::string>, xdata)                      \
  F(std::optional<int64_t>, burstTimer)                     \
  F(std::optional<double>, frequency)                       \
  F(std::optional<int64_t>, transmitFrequency)              \
  F(std::optional<double>, centreFrequency)                 \
  F(std::optional<double>, frequencyError)                  \
  F(std::optional<std::vector<double>>, toneEstimates)      \
  F(std::optional<double>, ppm)                             \
  F(std::optional<double>, snr)                             \
  F(std::optional<std::string>, sdrDevice)                  \
  F(std::optional<std::string>, decoderVersion)             \
  F(std::optional<QelSonde::Extras>, extras)                \
  F(std::optional<QelSonde::Phase>, phase)                  \
  F(std::optional<double>, maxAltitude)                     \
  F(std::optional<QelDate>, maxAltitudeTime)                \
  F(std::optional<double>, burstAltitude)                   \
  F(std::optional<QelDate>, burstTime)                      \
  F(std::optional<QelDate>, landedTime)                     \
  F(std::optional<bool>, landingHeard)                      \
  F(std::optional<double>, landingAltitude)                 \
  F(std::optional<double>, ascentRate)                      \
  F(std::optional<std::vector<double>>, recentClimbs)       \
  F(std::optional<int64_t>, descendingFrames)               \
  F(std::optional<bool>, heardClimbing)                     \
  F(std::optional<QelDate>, stillSince)                     \
  F(std::optional<QelDate>, firstHeard)                     \
  F(std::optional<int64_t>, frameCount)

struct QelSonde {
  // The flight phase only moves forward: ascending, descending (after the burst), landed.
  enum class Phase { ascending, descending, landed };

  // Decoder values without a field of their own, as text under their member names.
  using Extras = std::map<std::string, std::string>;

  // Climb speeds (m/s) that the flight-phase update works with.
  static constexpr double kBurstClimb = -2.0;       // below: a falling report while ascending
  static constexpr double kClimbingClimb = 2.0;     // above: the balloon was heard climbing
  static constexpr double kStillClimb = 1.0;        // magnitude below: lying still
  static constexpr double kStillSeconds = 60.0;     // lying still this long: landed
  static constexpr size_t kMaxRecentClimbs = 10;

  QEL_RECORD_FIELDS(QelSonde, QEL_SONDE_FIELDS)

  // Folds a newer report into this stored record. A report that is not later than the stored one
  // (by `received`, unless its frame number or sonde time is later: the box's clock may jump back)
  // or repeats its frame is ignored entirely. Otherwise present newer values win
  // for the reported fields, extras are added key by key, and the flight phase is advanced from
  // the newer report. `now` is the report time when the report carries neither `received` nor
  // `sondeTime`; the overload without it reads the system clock.
  void merge(const QelSonde& newer);
  void merge(const QelSonde& newer, QelDate now);

  // Advances the flight state (phase, maxima, burst, landing, climbs, counters) from one report.
  void updatePhase(const QelSonde& newer, QelDate now);

  // Sets the landing once: does nothing when already landed.
  void markLanded(QelDate at, std::optional<double> altitude, bool heard);

  // Whether this record tells something new compared to the record from before (none for a new
  // track): identity, firmware, a first calibration, encryption or the phase changed.
  bool hasNewDetails(const QelSonde* other) const;
  bool hasNewDetails(const std::optional<QelSonde>& other) const {
    return hasNewDetails(other ? &*other : nullptr);
  }

  // The copy kept beside stored positions: only the 15 per-frame measurement fields.
  QelSonde reducedCopy() const;

  // One member per present field; every member is optional on reading. Reading throws
  // QelJsonDecodeError on a member of the wrong type or an unknown phase text.
  QelJsonValue toJson() const;
  static QelSonde fromJson(const QelJsonValue& json);

  friend bool operator==(const QelSonde&, const QelSonde&) = default;
};

template <>
struct QelEnumStrings<QelSonde::Phase> {
  static constexpr std::pair<QelSonde::Phase, std::string_view> values[] = {
      {QelSonde::Phase::ascending, "ascending"},
      {QelSonde::Phase::descending, "descending"},
      {QelSonde::Phase::landed, "landed"}};
};

template <>
struct std::hash<QelSonde> {
  size_t operator()(const QelSonde& sonde) const noexcept;
};
