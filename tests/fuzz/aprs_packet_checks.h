#pragma once
// What every decoded APRS packet must hold, whatever bytes it came from: finite numbers only (so
// the station is equal to itself and has a stored form that reads back equal), valid UTF-8 texts,
// a location of finite coordinates, messages whose id follows from their fields, and nested
// packets that hold the same.

#include <cmath>
#include <cstdlib>

#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/aprs_json.h"
#include "model/aprs/aprs_packet.h"

namespace aprs_packet_checks {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline bool isText(const std::string& text) {
  return QelAprsDecoder::isValidUtf8(QelAprsDecoder::bytesOf(text));
}

inline void checkPacket(const QelAprsPacket& packet, int depth = 0) {
  check(depth <= 1);
  check(isText(packet.source) && isText(packet.destination) && isText(packet.subject));
  if (packet.location)
    check(std::isfinite(packet.location->latitude) && std::isfinite(packet.location->longitude));
  check(qelAprsRecordIsFinite(packet.station));
  check(packet.station == packet.station);
  const QelJsonValue json = packet.station.toJson();
  check(QelStation::fromJson(json) == packet.station);
  check(!packet.station.packetCounts.empty());
  if (packet.kind == QelAprsPacket::Kind::invalid) check(!packet.location);
  if (packet.message) {
    check(packet.message->id == packet.message->idFromFields());
    check(isText(packet.message->text) && isText(packet.message->addressee));
  }
  for (const auto& item : packet.items) {
    check(item.kind == QelAprsPacket::Kind::item);
    checkPacket(item, depth + 1);
  }
}

}  // namespace aprs_packet_checks
