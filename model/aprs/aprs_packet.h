#pragma once
// One decoded APRS packet, as the KISS reader, the APRS-IS client and the history's re-decoding of
// raw lines get it from the decoder: what kind of packet it was, who sent it to whom, whom it is
// about, where, the station data it carried, an APRS message when it was one, the packets it
// carried inside (items in messages, waypoint sentences) and its raw TNC2 text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "common/record_fields.h"
#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"

struct QelAprsPacket {
  // What the packet was. The raw value of a kind is also its counter name in the station's
  // packetCounts.
  enum class Kind {
    position,
    micE,
    object,
    item,
    weather,
    telemetry,
    message,
    bulletin,
    announcement,
    nwsBulletin,
    ack,
    reject,
    telemetryDefinition,
    status,
    capabilities,
    query,
    directedQuery,
    userDefined,
    rawNmea,
    invalid,
    other
  };
  static constexpr std::array<Kind, 21> allKinds = {
      Kind::position, Kind::micE, Kind::object, Kind::item, Kind::weather, Kind::telemetry,
      Kind::message, Kind::bulletin, Kind::announcement, Kind::nwsBulletin, Kind::ack, Kind::reject,
      Kind::telemetryDefinition, Kind::status, Kind::capabilities, Kind::query, Kind::directedQuery,
      Kind::userDefined, Kind::rawNmea, Kind::invalid, Kind::other};

  Kind kind = Kind::other;
  // The frame's source and destination address texts ("CALL" or "CALL-SSID").
  std::string source;
  std::string destination;
  // The identity the packet is about: the sender, or the name of an object or item, or the station
  // a telemetry definition is for.
  std::string subject;
  std::optional<QelLocation> location;
  QelStation station;
  std::optional<QelAprsMessage> message;
  std::vector<QelAprsPacket> items;
  QelDate received;
  // The raw packet as TNC2 text: the line as received, or a KISS frame's header, ":" and its
  // information bytes; absent for packets the decoder made itself (unwrapped, nested).
  std::optional<std::vector<uint8_t>> line;

  // The waypoint the world ingests is made by qelAprsPacketWaypoint (world/report_waypoints.h):
  // waypoints belong to a layer above the APRS records.

  friend bool operator==(const QelAprsPacket&, const QelAprsPacket&) = default;
};

template <>
struct QelEnumStrings<QelAprsPacket::Kind> {
  using Kind = QelAprsPacket::Kind;
  static constexpr std::pair<Kind, std::string_view> values[] = {
      {Kind::position, "position"},
      {Kind::micE, "micE"},
      {Kind::object, "object"},
      {Kind::item, "item"},
      {Kind::weather, "weather"},
      {Kind::telemetry, "telemetry"},
      {Kind::message, "message"},
      {Kind::bulletin, "bulletin"},
      {Kind::announcement, "announcement"},
      {Kind::nwsBulletin, "nwsBulletin"},
      {Kind::ack, "ack"},
      {Kind::reject, "reject"},
      {Kind::telemetryDefinition, "telemetryDefinition"},
      {Kind::status, "status"},
      {Kind::capabilities, "capabilities"},
      {Kind::query, "query"},
      {Kind::directedQuery, "directedQuery"},
      {Kind::userDefined, "userDefined"},
      {Kind::rawNmea, "rawNmea"},
      {Kind::invalid, "invalid"},
      {Kind::other, "other"}};
};

// A kind hashes as its raw value.
template <>
struct std::hash<QelAprsPacket::Kind> {
  size_t operator()(QelAprsPacket::Kind kind) const noexcept {
    return std::hash<std::string_view>()(qelToString(kind));
  }
};
