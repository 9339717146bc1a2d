#pragma once
// The per-kind record of one Open Glider Network sender: an aircraft with a FLARM, OGN or ADS-B
// device, a satellite tracker, a receiving station, or a Davis weather station relayed by one.
// Values keep the units of the beacon. The JSON form is stored by the history: member names are
// the field names and must not change.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"
#include "model/aprs/station_weather.h"

// The parsed status beacon of a receiving station.
#define QEL_GLIDER_STATUS_FIELDS(F)                    \
  F(std::optional<std::string>, version)               \
  F(std::optional<std::string>, platform)              \
  F(std::optional<double>, cpuLoad)                    \
  F(std::optional<double>, ramFree)                    \
  F(std::optional<double>, ramTotal)                   \
  F(std::optional<double>, ntpOffset)                  \
  F(std::optional<double>, ntpCorrection)              \
  F(std::optional<double>, voltage)                    \
  F(std::optional<double>, amperage)                   \
  F(std::optional<double>, temperature)                \
  F(std::optional<int64_t>, visibleSenders)            \
  F(std::optional<int64_t>, senders)                   \
  F(std::optional<double>, latency)                    \
  F(std::optional<int64_t>, rfCorrectionManual)        \
  F(std::optional<double>, rfCorrectionAutomatic)      \
  F(std::optional<double>, noise)                      \
  F(std::optional<double>, sendersSignal)              \
  F(std::optional<int64_t>, sendersMessages)           \
  F(std::optional<double>, goodSendersSignal)          \
  F(std::optional<int64_t>, goodSenders)               \
  F(std::optional<int64_t>, goodAndBadSenders)         \
  F(std::optional<int64_t>, geoidSeparation)           \
  F(std::optional<std::string>, geoidModel)            \
  F(std::optional<int64_t>, satellites)                \
  F(std::optional<int64_t>, fixQuality)                \
  F(std::optional<double>, satelliteSignal)            \
  F(std::optional<int64_t>, altitudeMetres)            \
  F(std::optional<double>, pressure)                   \
  F(std::optional<double>, humidity)                   \
  F(std::optional<int64_t>, transmitPower)             \
  F(std::optional<double>, noiseLevel)                 \
  F(std::optional<int64_t>, packetsPerMinute)          \
  F(std::optional<std::string>, software)              \
  F(std::optional<std::string>, uptime)                \
  F(std::optional<double>, signal)                     \
  F(std::optional<double>, frequencyOffset)            \
  F(std::optional<int64_t>, bitErrors)                 \
  F(std::optional<std::vector<std::string>>, other)

// The status of a Davis weather station relayed over OGN.
#define QEL_GLIDER_DAVIS_FIELDS(F)              \
  F(std::optional<int64_t>, packets)            \
  F(std::optional<int64_t>, transmitter)        \
  F(std::optional<double>, interval)            \
  F(std::optional<int64_t>, jitter)             \
  F(std::optional<double>, signal)              \
  F(std::optional<double>, frequencyOffset)     \
  F(std::optional<int64_t>, windDirection)      \
  F(std::optional<double>, windSpeed)           \
  F(std::optional<double>, windGust)            \
  F(std::optional<double>, temperature)         \
  F(std::optional<double>, humidity)            \
  F(std::optional<double>, solar)               \
  F(std::optional<double>, rainRate)            \
  F(std::optional<std::vector<std::string>>, other)

#define QEL_GLIDER_FIELDS(F)                                   \
  F(std::optional<std::string>, toCall)                        \
  F(std::optional<std::string>, address)                       \
  F(std::optional<int64_t>, addressType)                       \
  F(std::optional<int64_t>, aircraftType)                      \
  F(std::optional<std::string>, idDetails)                     \
  F(std::optional<std::string>, realAddress)                   \
  F(std::optional<bool>, isReceiver)                           \
  F(std::optional<std::string>, registration)                  \
  F(std::optional<std::string>, competitionNumber)             \
  F(std::optional<std::string>, aircraftModel)                 \
  F(std::optional<int64_t>, deviceCategory)                    \
  F(std::optional<std::string>, deviceType)                    \
  F(std::optional<bool>, identified)                           \
  F(std::optional<bool>, inDeviceDatabase)                     \
  F(std::optional<std::string>, fanetName)                     \
  F(std::optional<std::string>, adsbCategory)                  \
  F(std::optional<std::string>, adsbCallsign)                  \
  F(std::optional<std::string>, squawk)                        \
  F(std::optional<std::string>, trackerId)                     \
  F(std::optional<std::string>, trackerModel)                  \
  F(std::optional<std::string>, trackerStatus)                 \
  F(std::optional<std::string>, trackerRegistration)           \
  F(std::optional<std::string>, pilotName)                     \
  F(std::optional<std::string>, trackerText)                   \
  F(std::optional<std::string>, symbol)                        \
  F(std::optional<QelDate>, reported)                          \
  F(std::optional<int64_t>, climbRate)                         \
  F(std::optional<double>, turnRate)                           \
  F(std::optional<double>, flightLevel)                        \
  F(std::optional<int64_t>, heightAboveGround)                 \
  F(std::optional<int64_t>, gpsHorizontal)                     \
  F(std::optional<int64_t>, gpsVertical)                       \
  F(std::optional<double>, signal)                             \
  F(std::optional<int64_t>, bitErrors)                         \
  F(std::optional<double>, frequencyOffset)                    \
  F(std::optional<double>, transmitPower)                      \
  F(std::optional<std::vector<std::string>>, heard)            \
  F(std::optional<std::string>, receiver)                      \
  F(std::optional<std::string>, relay)                         \
  F(std::optional<std::string>, qConstruct)                    \
  F(std::optional<std::vector<std::string>>, unparsed)         \
  F(std::optional<std::string>, softwareVersion)               \
  F(std::optional<std::string>, hardwareVersion)               \
  F(std::optional<QelGlider::Status>, status)                  \
  F(std::optional<QelDate>, statusTime)                        \
  F(std::optional<std::string>, statusText)                    \
  F(std::optional<std::string>, receiverComment)               \
  F(std::optional<QelStationWeather>, weather)                 \
  F(std::optional<QelGlider::Davis>, davis)                    \
  F(std::optional<QelGlider::Counts>, messageCounts)           \
  F(std::optional<std::string>, lastInformation)               \
  F(std::optional<QelDate>, received)

struct QelGlider {
  struct Status {
    QEL_RECORD_FIELDS(Status, QEL_GLIDER_STATUS_FIELDS)
    friend bool operator==(const Status&, const Status&) = default;
    QelJsonValue toJson() const;
    static Status fromJson(const QelJsonValue& json);  // throws QelJsonDecodeError
  };

  struct Davis {
    QEL_RECORD_FIELDS(Davis, QEL_GLIDER_DAVIS_FIELDS)
    friend bool operator==(const Davis&, const Davis&) = default;
    QelJsonValue toJson() const;
    static Davis fromJson(const QelJsonValue& json);  // throws QelJsonDecodeError
  };

  // Packets counted per destination call.
  using Counts = std::map<std::string, int64_t>;

  QEL_RECORD_FIELDS(QelGlider, QEL_GLIDER_FIELDS)

  friend bool operator==(const QelGlider&, const QelGlider&) = default;

  // Folds a newer report into this stored record: newer present values win, the receiver mark is
  // only ever set, a sender marked not identified loses its identifying fields, the position
  // report and the receiver status are each replaced together when not older, counts are added.
  // Non-finite reals of the newer record count as absent.
  void merge(const QelGlider& newer);

  // The name of a glider track; absent for a sender that must not be identified.
  std::optional<std::string> displayName() const;

  // Whether this record holds an identifying value that `comparedTo` lacks or holds differently.
  bool hasNewDetails(const QelGlider* comparedTo) const;
  bool hasNewDetails(const std::optional<QelGlider>& comparedTo) const {
    return hasNewDetails(comparedTo ? &*comparedTo : nullptr);
  }
  bool hasIdentityDetails() const;

  QelJsonValue toJson() const;
  static QelGlider fromJson(const QelJsonValue& json);  // throws QelJsonDecodeError

 private:
  void mergeFinite(const QelGlider& newer);
};

template <>
struct std::hash<QelGlider::Status> {
  size_t operator()(const QelGlider::Status& status) const noexcept;
};

template <>
struct std::hash<QelGlider::Davis> {
  size_t operator()(const QelGlider::Davis& davis) const noexcept;
};

template <>
struct std::hash<QelGlider> {
  size_t operator()(const QelGlider& glider) const noexcept;
};
