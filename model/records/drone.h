#pragma once
// The per-kind record of a drone: what its Remote ID broadcasts told (identity, flight state,
// accuracy, operator, operating area, self description, authentication) and how it was heard.
// The JSON form is stored by the history: member names are the field names and must not change.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/record_fields.h"

#define QEL_DRONE_FIELDS(F)                                  \
  F(std::optional<int64_t>, idType)                          \
  F(std::optional<std::string>, uasId)                       \
  F(std::optional<std::string>, serialNumber)                \
  F(std::optional<std::string>, registrationId)              \
  F(std::optional<std::string>, utmId)                       \
  F(std::optional<std::string>, sessionId)                   \
  F(std::optional<std::string>, otherId)                     \
  F(std::optional<int64_t>, otherIdType)                     \
  F(std::optional<int64_t>, uaType)                          \
  F(std::optional<int64_t>, operatorIdType)                  \
  F(std::optional<std::string>, operatorId)                  \
  F(std::optional<int64_t>, status)                          \
  F(std::optional<double>, direction)                        \
  F(std::optional<double>, speedHorizontal)                  \
  F(std::optional<double>, speedVertical)                    \
  F(std::optional<double>, altitudeBaro)                     \
  F(std::optional<double>, altitudeGeo)                      \
  F(std::optional<double>, height)                           \
  F(std::optional<int64_t>, heightType)                      \
  F(std::optional<int64_t>, horizontalAccuracy)              \
  F(std::optional<int64_t>, verticalAccuracy)                \
  F(std::optional<int64_t>, baroAccuracy)                    \
  F(std::optional<int64_t>, speedAccuracy)                   \
  F(std::optional<int64_t>, timestampAccuracy)               \
  F(std::optional<QelDate>, positionTime)                    \
  F(std::optional<double>, positionSecondsAfterHour)         \
  F(std::optional<int64_t>, operatorLocationType)            \
  F(std::optional<QelLocation>, operatorLocation)            \
  F(std::optional<double>, operatorAltitude)                 \
  F(std::optional<int64_t>, areaCount)                       \
  F(std::optional<double>, areaRadius)                       \
  F(std::optional<double>, areaCeiling)                      \
  F(std::optional<double>, areaFloor)                        \
  F(std::optional<int64_t>, classificationType)              \
  F(std::optional<int64_t>, categoryEU)                      \
  F(std::optional<int64_t>, classEU)                         \
  F(std::optional<QelDate>, systemTime)                      \
  F(std::optional<int64_t>, descriptionType)                 \
  F(std::optional<std::string>, selfDescription)             \
  F(std::optional<int64_t>, authType)                        \
  F(std::optional<int64_t>, authLastPage)                    \
  F(std::optional<int64_t>, authLength)                      \
  F(std::optional<QelDate>, authTime)                        \
  F(std::optional<QelDrone::Pages>, authPages)               \
  F(std::optional<std::set<QelDrone::Transport>>, transports) \
  F(std::optional<QelDrone::Transport>, lastTransport)       \
  F(std::optional<std::set<std::string>>, addresses)         \
  F(std::optional<int64_t>, rssi)                            \
  F(std::optional<int64_t>, channel)                         \
  F(std::optional<std::string>, ssid)                        \
  F(std::optional<int64_t>, messageCounter)                  \
  F(std::optional<int64_t>, protocolVersion)                 \
  F(std::optional<int64_t>, lastMessageType)                 \
  F(std::optional<QelDrone::Counts>, messageCounts)          \
  F(std::optional<std::set<std::string>>, heardBy)           \
  F(std::optional<std::string>, lastHeardBy)                 \
  F(std::optional<QelDate>, receiverTime)                    \
  F(std::optional<QelDate>, received)

struct QelDrone {
  // How a frame reached a receiver; the raw texts are also those of the sniffer feed.
  enum class Transport { bt4, bt5, beacon, nan };
  static constexpr std::array<Transport, 4> allTransports{Transport::bt4, Transport::bt5,
                                                          Transport::beacon, Transport::nan};

  // Authentication pages by page number: page 0 holds 17 bytes, pages 1-15 hold 23 each.
  using Pages = std::map<int64_t, QelBytes>;
  // Messages heard per message type.
  using Counts = std::map<int64_t, int64_t>;

  // Remote ID message types, as `lastMessageType` holds them.
  static constexpr int64_t kBasicId = 0;
  static constexpr int64_t kLocation = 1;
  static constexpr int64_t kAuthentication = 2;
  static constexpr int64_t kSelfId = 3;
  static constexpr int64_t kSystem = 4;
  static constexpr int64_t kOperatorId = 5;

  QEL_RECORD_FIELDS(QelDrone, QEL_DRONE_FIELDS)

  friend bool operator==(const QelDrone&, const QelDrone&) = default;

  // The base of the time stamps of Authentication and System messages: 2019-01-01 00:00:00 UTC.
  static constexpr QelDate remoteIdEpoch() { return QelDate::fromUnixSeconds(1546300800.0); }

  // Folds a newer record into this stored one. The field group named by the newer record's
  // message type is replaced whole; elsewhere present newer values win. Sets are united, counts
  // added, and authentication pages kept per authentication session. Non-finite reals of the
  // newer record count as absent.
  void merge(const QelDrone& newer);

  // The position facts alone, for a record of a Location/Vector message; absent otherwise.
  std::optional<QelDrone> positionPart() const;

  // The date `secondsAfterHour` names in the hour before, of or after `near`, whichever is
  // nearest to it (the earlier on a tie).
  static QelDate resolvePositionTime(double secondsAfterHour, QelDate near);

  // The pages of the session joined from page 0 up to the last page or the first missing one,
  // cut to the session's length; absent without pages.
  std::optional<std::vector<uint8_t>> authenticationData() const;

  // Whether the record holds any of the facts that describe a drone beyond its identity.
  bool hasRecordDetails() const;
  // Whether this newer record changes what is known of the drone compared with `previous`.
  bool recordChanged(const QelDrone* previous) const;
  bool recordChanged(const std::optional<QelDrone>& previous) const {
    return recordChanged(previous ? &*previous : nullptr);
  }

  QelJsonValue toJson() const;
  static QelDrone fromJson(const QelJsonValue& json);  // throws QelJsonDecodeError

 private:
  void mergeFinite(const QelDrone& newer);
};

template <>
struct QelEnumStrings<QelDrone::Transport> {
  static constexpr std::pair<QelDrone::Transport, std::string_view> values[] = {
      {QelDrone::Transport::bt4, "bt4"},
      {QelDrone::Transport::bt5, "bt5"},
      {QelDrone::Transport::beacon, "beacon"},
      {QelDrone::Transport::nan, "nan"}};
};

template <>
struct std::hash<QelDrone> {
  size_t operator()(const QelDrone& drone) const noexcept;
};
