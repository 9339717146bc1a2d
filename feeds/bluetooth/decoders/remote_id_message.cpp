// The six message types, one function each over the 25 bytes; every offset is within the 25
// bytes that decode() has checked are there.

#include "feeds/bluetooth/decoders/remote_id_message.h"

#include <algorithm>
#include <cmath>

namespace remote_id_message_detail {

using Bytes = std::span<const uint8_t, QelRemoteIdMessage::kSize>;

uint16_t u16(Bytes b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t u32(Bytes b, size_t at) {
  // Each byte is widened before its shift; a plain int could not hold a top byte of 0x80 or more
  // shifted by 24.
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}
int32_t i32(Bytes b, size_t at) { return int32_t(u32(b, at)); }

// Altitudes, heights and area limits: half metres above -1000 m; 0 means unknown.
std::optional<double> altitude(Bytes b, size_t at) {
  const uint16_t raw = u16(b, at);
  if (raw == 0) return std::nullopt;
  // A raw 2200 gives 2200 * 0.5 - 1000 = 100 m, and a raw 2000 is a true 0 m, distinct from the
  // absent value.
  return raw * 0.5 - 1000.0;
}

// A four-bit code where 0 means unknown.
std::optional<int64_t> code(unsigned nibble) {
  if (nibble == 0) return std::nullopt;
  return int64_t(nibble);
}

// Seconds after 2019-01-01; 0 means unknown.
std::optional<QelDate> remoteIdTime(Bytes b, size_t at) {
  const uint32_t seconds = u32(b, at);
  if (seconds == 0) return std::nullopt;
  return QelDrone::remoteIdEpoch() + double(seconds);
}

// Latitude and longitude in 1e-7 degrees; none when both are 0 or either is out of range.
std::optional<QelLocation> position(Bytes b, size_t at) {
  const int32_t rawLatitude = i32(b, at);
  const int32_t rawLongitude = i32(b, at + 4);
  // Only the pair of zeros means no position; a point on the equator or on the zero meridian alone
  // is kept.
  if (rawLatitude == 0 && rawLongitude == 0) return std::nullopt;
  const double latitude = rawLatitude / 10'000'000.0;
  const double longitude = rawLongitude / 10'000'000.0;
  if (std::fabs(latitude) > 90.0 || std::fabs(longitude) > 180.0) return std::nullopt;
  return QelLocation{latitude, longitude};
}

void basicId(Bytes b, QelRemoteIdMessage& message) {
  QelDrone& drone = message.drone;
  // The high nibble is the ID type and the low one the aircraft type, so 0x12 is a serial number
  // of an aircraft of type 2.
  const int64_t idType = b[1] >> 4;
  drone.uaType = int64_t(b[1] & 0x0F);
  message.subtype = idType;
  auto text = QelRemoteIdMessage::uasIdText(b.subspan<2, 20>(), idType);
  switch (idType) {
    case 1: drone.serialNumber = std::move(text); break;
    case 2: drone.registrationId = std::move(text); break;
    case 3: drone.utmId = std::move(text); break;
    case 4: drone.sessionId = std::move(text); break;
    default:
      // Types 0 and 5 to 15 end here. The type is stored only along with a text, so otherId and
      // otherIdType are present or absent together.
      if (text) {
        drone.otherId = std::move(text);
        drone.otherIdType = idType;
      }
  }
}

void locationVector(Bytes b, QelRemoteIdMessage& message) {
  QelDrone& drone = message.drone;
  drone.status = int64_t(b[1] >> 4);
  drone.heightType = int64_t((b[1] >> 2) & 1);
  // One byte cannot reach 359 degrees, so a flag bit adds 180: a byte of 90 with the bit set is
  // 270. A sum of 360 or more leaves the direction absent.
  const double direction = b[2] + ((b[1] & 0x02) ? 180.0 : 0.0);
  if (direction < 360.0) drone.direction = direction;
  // The flag selects the coarser scale, which starts where the fine one ends: 255 * 0.25 = 63.75.
  // On the coarse scale a byte of 255 gives exactly 255.0, the mark for unknown, which the next
  // line filters out.
  const double speed = (b[1] & 0x01) ? b[3] * 0.75 + 63.75 : b[3] * 0.25;
  if (speed != 255.0) drone.speedHorizontal = speed;
  // The byte is signed, so 0xFC is -4 and gives -2.0, a descent. The unknown mark is a raw 126,
  // which gives exactly 63.0; halves are exact in a double, so comparing with != is sound.
  const double vertical = int8_t(b[4]) * 0.5;
  if (vertical != 63.0) drone.speedVertical = vertical;
  message.location = position(b, 5);
  drone.altitudeBaro = altitude(b, 13);
  drone.altitudeGeo = altitude(b, 15);
  drone.height = altitude(b, 17);
  drone.verticalAccuracy = code(b[19] >> 4);
  drone.horizontalAccuracy = code(b[19] & 0x0F);
  drone.baroAccuracy = code(b[20] >> 4);
  drone.speedAccuracy = code(b[20] & 0x0F);
  const uint16_t tenths = u16(b, 21);
  // Tenths of a second within the hour, 36000 being the full hour; larger values such as 0xFFFF
  // leave the field absent.
  if (tenths <= 36000) drone.positionSecondsAfterHour = tenths / 10.0;
  drone.timestampAccuracy = code(b[23] & 0x0F);
}

void authentication(Bytes b, QelRemoteIdMessage& message) {
  QelDrone& drone = message.drone;
  drone.authType = int64_t(b[1] >> 4);
  const int64_t page = b[1] & 0x0F;
  message.subtype = page;
  // Page 0 spends six more bytes on last page, length and time, so it holds 25 - 8 = 17 data bytes
  // where a later page holds 25 - 2 = 23. Each message yields a map of just its own page; nothing
  // is joined here.
  if (page == 0) {
    drone.authLastPage = int64_t(b[2]);
    drone.authLength = int64_t(b[3]);
    drone.authTime = remoteIdTime(b, 4);
    drone.authPages = QelDrone::Pages{{0, QelBytes{{b.begin() + 8, b.end()}}}};
  } else {
    drone.authPages = QelDrone::Pages{{page, QelBytes{{b.begin() + 2, b.end()}}}};
  }
}

void selfId(Bytes b, QelRemoteIdMessage& message) {
  message.drone.descriptionType = int64_t(b[1]);
  message.drone.selfDescription = QelRemoteIdMessage::asciiText(b.subspan<2, 23>());
}

void system(Bytes b, QelRemoteIdMessage& message) {
  QelDrone& drone = message.drone;
  drone.operatorLocationType = int64_t(b[1] & 0x03);
  // A byte of 0x05 splits into location type 1 (bits 0 and 1) and classification 1 (bits 2 to 4).
  const int64_t classification = (b[1] >> 2) & 0x07;
  drone.classificationType = classification;
  drone.operatorLocation = position(b, 2);
  drone.areaCount = int64_t(u16(b, 10));
  drone.areaRadius = b[12] * 10.0;
  drone.areaCeiling = altitude(b, 13);
  drone.areaFloor = altitude(b, 15);
  // Byte 17 is read as category and class only under classification 1; otherwise both fields stay
  // absent.
  if (classification == 1) {
    drone.categoryEU = int64_t(b[17] >> 4);
    drone.classEU = int64_t(b[17] & 0x0F);
  }
  drone.operatorAltitude = altitude(b, 18);
  drone.systemTime = remoteIdTime(b, 20);
}

void operatorId(Bytes b, QelRemoteIdMessage& message) {
  message.drone.operatorIdType = int64_t(b[1]);
  message.drone.operatorId = QelRemoteIdMessage::asciiText(b.subspan<2, 20>());
}

void appendHex(std::string& out, uint8_t byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0x0F]);
}

bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace remote_id_message_detail

std::optional<QelRemoteIdMessage> QelRemoteIdMessage::decode(std::span<const uint8_t> bytes) {
  // The record is built inside the optional and filled in place by the other overload, which
  // spares a copy of it.
  std::optional<QelRemoteIdMessage> decoded(std::in_place);
  if (!decode(bytes, *decoded)) return std::nullopt;
  return decoded;
}

bool QelRemoteIdMessage::decode(std::span<const uint8_t> bytes, QelRemoteIdMessage& message) {
  using namespace remote_id_message_detail;
  // Both rejections come before the first write to the message, which keeps the promise that a
  // failed call leaves it untouched. Bytes beyond the 25th are ignored.
  if (bytes.size() < kSize) return false;
  const Bytes b = bytes.first<kSize>();
  const int64_t type = b[0] >> 4;
  if (type > QelDrone::kOperatorId) return false;
  message.type = type;
  message.protocolVersion = b[0] & 0x0F;
  std::copy(b.begin(), b.end(), message.bytes.begin());
  QelDrone& drone = message.drone;
  drone.lastMessageType = type;
  drone.protocolVersion = message.protocolVersion;
  // A count of one for this type alone, so the record describes a single message.
  drone.messageCounts = QelDrone::Counts{{type, 1}};
  switch (type) {
    case QelDrone::kBasicId: basicId(b, message); break;
    case QelDrone::kLocation: locationVector(b, message); break;
    case QelDrone::kAuthentication: authentication(b, message); break;
    case QelDrone::kSelfId: selfId(b, message); break;
    case QelDrone::kSystem: system(b, message); break;
    case QelDrone::kOperatorId: operatorId(b, message); break;
  }
  return true;
}

std::optional<std::string> QelRemoteIdMessage::asciiText(std::span<const uint8_t> bytes) {
  // Without a zero byte the search ends at the end of the field, and the full width is text.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  std::string text;
  text.reserve(size_t(end - bytes.begin()));
  for (auto it = bytes.begin(); it != end; ++it)
    text.push_back(remote_id_message_detail::isPrintable(*it) ? char(*it) : '?');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> QelRemoteIdMessage::uasIdText(std::span<const uint8_t> bytes,
                                                         int64_t idType) {
  using remote_id_message_detail::appendHex;
  // Padding is measured from the end only. A zero byte between other bytes stays in the kept part,
  // where it counts as not printable and leads to the hexadecimal forms below.
  size_t length = bytes.size();
  while (length > 0 && (bytes[length - 1] == 0x00 || bytes[length - 1] == 0x20)) --length;
  if (length == 0) return std::nullopt;
  const auto kept = bytes.first(length);
  // Serial numbers and registrations are always read as characters, with "?" for odd bytes; other
  // types only when each kept byte is printable.
  if (idType == 1 || idType == 2 ||
      std::all_of(kept.begin(), kept.end(), remote_id_message_detail::isPrintable))
    return asciiText(bytes);
  std::string text;
  // The last four of the 20 bytes must be zero, which leaves the 16 bytes of a UUID.
  if (idType == 3 && bytes.size() == 20 &&
      std::all_of(bytes.begin() + 16, bytes.end(), [](uint8_t b) { return b == 0; })) {
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
      // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 digits and 4 hyphens,
      // the 36 characters reserved.
      if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
      appendHex(text, bytes[i]);
    }
    return text;
  }
  text.reserve(2 * length);
  // Only the kept bytes are written, two digits each, so the padding does not show up as trailing
  // zeros.
  for (const uint8_t byte : kept) appendHex(text, byte);
  return text;
}
