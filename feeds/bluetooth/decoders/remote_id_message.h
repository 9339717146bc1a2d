#pragma once
// One Remote ID message (ASTM F3411): 25 bytes whose first byte holds the message type (high
// nibble) and the protocol version (low nibble). Decoding reads the six types the broadcast
// defines (0 Basic ID, 1 Location/Vector, 2 Authentication, 3 Self-ID, 4 System, 5 Operator ID)
// into a partial drone record; values the broadcast marks unknown stay absent, and code fields
// are passed on as broadcast, reserved codes included. Multi-byte numbers are little-endian.
//
// Decoding never allocates beyond the record's own texts and never reads past the 25 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/location.h"
#include "model/records/drone.h"

struct QelRemoteIdMessage {
  static constexpr size_t kSize = 25;
  // The message type of a message pack (first byte 0xF0 and above).
  static constexpr int64_t kMessagePack = 15;

  int64_t type = 0;
  int64_t protocolVersion = 0;
  // The drone's position: only a Location/Vector message with a valid position has one.
  std::optional<QelLocation> location;
  // What this message tells, with lastMessageType, protocolVersion and messageCounts {type: 1}.
  QelDrone drone;
  std::array<uint8_t, kSize> bytes{};
  // What tells apart messages of one type that do not replace each other: the ID type of a Basic
  // ID, the page number of an Authentication message; absent for the other types.
  std::optional<int64_t> subtype;

  friend bool operator==(const QelRemoteIdMessage&, const QelRemoteIdMessage&) = default;

  // The message in the first 25 bytes; nothing for fewer bytes or a type of 6 to 15.
  static std::optional<QelRemoteIdMessage> decode(std::span<const uint8_t> bytes);
  // The same into a new, empty message (the record is big: the frame decodes in place); false,
  // with `out` left as it was, when decode() gives nothing.
  static bool decode(std::span<const uint8_t> bytes, QelRemoteIdMessage& out);

  // A fixed-width character field: up to its first zero byte, bytes outside 0x20...0x7E as "?",
  // trailing blanks removed; nothing when that leaves no text.
  static std::optional<std::string> asciiText(std::span<const uint8_t> bytes);
  // The 20-byte UAS ID of a Basic ID as text: characters for serial numbers, registrations and
  // any printable ID; a UTM-assigned ID of 16 bytes as a UUID; anything else in hexadecimal.
  static std::optional<std::string> uasIdText(std::span<const uint8_t> bytes, int64_t idType);

  // The most messages of one type a message pack may hold: two Basic IDs, sixteen
  // Authentication pages, one of each other type.
  static constexpr int messagePackLimit(int64_t type) {
    return type == QelDrone::kBasicId ? 2 : type == QelDrone::kAuthentication ? 16 : 1;
  }
};
