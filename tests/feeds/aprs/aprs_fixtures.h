/*
 * Feeds text to the decoder's TNC2 entry with a fixed reception time, so results that depend on
 * the clock repeat from run to run. decodeInfo builds a full line and passes it to decodeLine,
 * which turns it into bytes. A test that expects no packet calls decodeLine itself, because
 * decodeInfo counts that as a failure. packetJson writes a decoded packet as JSON and calls itself
 * for nested items.
 */
#pragma once
// Shared helpers of the APRS decoder tests: decoding a TNC2 line or a bare information field, and
// a JSON text of a whole packet for golden comparisons.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.h"
#include "feeds/aprs/decoders/aprs_decoder.h"

namespace aprs_fixtures {

// 2024-03-10 12:00:00 UTC.
inline const QelDate kReceived = QelDate::fromUnixSeconds(1710072000);

inline QelAprsDecoder::Bytes bytes(std::string_view text) { return QelAprsDecoder::bytesOf(text); }

inline std::optional<QelAprsPacket> decodeLine(std::string_view line,
                                               QelDate received = kReceived) {
  return QelAprsDecoder::decodeTnc2Line(bytes(line), received);
}

// The packet of "N0CALL>APRS,WIDE1-1:" followed by `info`; fails the test when there is none.
inline QelAprsPacket decodeInfo(std::string_view info,
                                std::string_view header = "N0CALL>APRS,WIDE1-1",
                                QelDate received = kReceived) {
  const std::string line = std::string(header) + ":" + std::string(info);
  auto packet = decodeLine(line, received);
  // ASSERT_TRUE returns from a void function and can't be used here, so the failure is recorded
  // and an empty packet is returned to the caller.
  EXPECT_TRUE(packet) << line;
  return packet ? std::move(*packet) : QelAprsPacket{};
}

inline QelJsonValue optionalText(const std::optional<std::string>& text) {
  return text ? QelJsonValue::string(*text) : QelJsonValue();
}

// Members are added in the order the goldens expect. A missing location, message or item list is
// left out, while an unset text inside a message becomes null. packet.line is not written, so a
// comparison of this JSON does not cover it.
inline QelJsonValue packetJson(const QelAprsPacket& packet) {
  using J = QelJsonValue;
  std::vector<J::Member> members;
  members.push_back({"kind", J::string(std::string(qelToString(packet.kind)))});
  members.push_back({"source", J::string(packet.source)});
  members.push_back({"destination", J::string(packet.destination)});
  members.push_back({"subject", J::string(packet.subject)});
  if (packet.location)
    members.push_back({"location", J::array({J::number(packet.location->latitude),
                                             J::number(packet.location->longitude)})});
  members.push_back({"station", packet.station.toJson()});
  if (const auto& m = packet.message) {
    members.push_back({"message", J::object({{"id", J::string(m->id)},
                                             {"kind", J::string(std::string(qelToString(m->kind)))},
                                             {"sender", J::string(m->sender)},
                                             {"addressee", J::string(m->addressee)},
                                             {"text", J::string(m->text)},
                                             {"number", optionalText(m->number)},
                                             {"replyAck", optionalText(m->replyAck)},
                                             {"group", optionalText(m->group)},
                                             {"viaInternet", J::boolean(m->viaInternet)}})});
  }
  if (!packet.items.empty()) {
    std::vector<J> items;
    for (const auto& item : packet.items) items.push_back(packetJson(item));
    members.push_back({"items", J::array(std::move(items))});
  }
  return J::object(std::move(members));
}

}  // namespace aprs_fixtures
