// The uplink line, its header and its frames; current report lists and service status.

#include <cmath>

#include "common/text.h"
#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace uat_uplink_line_detail {

// Takes a receiver's text line to a decoded uplink. Line::parse turns the hex into bytes and reads
// the trailing fields, decodeLine checks the size and chooses the reception time, and decodeUplink
// reads the header and hands each frame's payload to a decoder by type. Failure is handled by
// level: a malformed message part gives no result, while a frame whose decoder throws is stored as
// invalid and the walk goes on.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double roundedToMicrodegrees(double degrees) { return std::round(degrees * 1e6) / 1e6; }

}  // namespace uat_uplink_line_detail

std::optional<QelUatUplinkDecoder::Line> QelUatUplinkDecoder::Line::parse(std::string_view line) {
  using namespace uat_uplink_line_detail;
  if (line.empty() || line.front() != '+') return std::nullopt;
  const size_t semicolon = line.find(';');
  // The hex starts after the plus sign, so in +AB;rs=1 the semicolon at index 3 leaves a length of
  // 2.
  const std::string_view hex = line.substr(1, semicolon == std::string_view::npos ? std::string_view::npos
                                                                                   : semicolon - 1);
  if (hex.size() < 2 || hex.size() % 2 != 0) return std::nullopt;
  Line parsed;
  parsed.bytes.resize(hex.size() / 2);
  for (size_t i = 0; i < parsed.bytes.size(); ++i) {
    const int high = hexValue(hex[2 * i]);
    const int low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    parsed.bytes[i] = uint8_t(high << 4 | low);
  }
  if (semicolon == std::string_view::npos) return parsed;
  const std::string_view fields = line.substr(semicolon + 1);
  // Fields that are not UTF-8 are dropped together, but the message bytes are kept.
  if (!qelIsUtf8(fields)) return parsed;
  size_t start = 0;
  // The final piece sets start to one past the size, which ends the loop; an empty piece at the
  // very end is harmless.
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string_view::npos) end = fields.size();
    std::string_view piece = fields.substr(start, end - start);
    start = end + 1;
    // Leading "=" belong to no key.
    while (!piece.empty() && piece.front() == '=') piece.remove_prefix(1);
    const size_t equals = piece.find('=');
    // A piece without a value, such as rs=, is skipped and leaves an earlier rs in place, whereas
    // a later rs with a value replaces it.
    if (piece.empty() || equals == std::string_view::npos || equals + 1 >= piece.size()) continue;
    const std::string_view key = piece.substr(0, equals);
    const std::string_view value = piece.substr(equals + 1);
    if (key == "rs") {
      parsed.correctedErrors = qelParseInt64(value);
    } else if (key == "rt") {
      parsed.rawTimestamp = qelParseInt64(value);
    } else if (key == "rssi") {
      parsed.rssi = qelParseDouble(value, QelNumberRule::finiteOnly);
    } else if (key == "t") {
      parsed.time = qelParseDouble(value, QelNumberRule::finiteOnly);
    }
  }
  return parsed;
}

std::optional<QelUatUplink> QelUatUplinkDecoder::decodeLine(std::string_view line, QelDate received) {
  auto parsed = Line::parse(line);
  if (!parsed || parsed->bytes.size() != kMessageBytes) return std::nullopt;
  QelDate when = received;
  if (parsed->time) {
    const QelDate receiverTime = QelDate::fromUnixSeconds(*parsed->time);
    // A receiver clock 61 seconds off in either direction is ignored, and the local time stands.
    if (std::fabs(receiverTime - received) <= kReceiverTimeTolerance) when = receiverTime;
  }
  QelUatUplink uplink = decodeUplink(parsed->bytes, when);
  uplink.correctedErrors = parsed->correctedErrors;
  uplink.rssi = parsed->rssi;
  uplink.rawTimestamp = parsed->rawTimestamp;
  return uplink;
}

QelUatUplink::Header QelUatUplinkDecoder::decodeHeader(Bytes b) {
  using namespace uat_uplink_line_detail;
  QelUatUplink::Header header;
  // A short message gives a default header instead of an error.
  if (b.size() < kHeaderBytes) return header;
  // Latitude takes 23 bits, ending at bit 1 of byte 2; the lowest bit of that byte is the top bit
  // of the 24-bit longitude.
  const uint32_t latitudeField = uint32_t(b[0]) << 15 | uint32_t(b[1]) << 7 | uint32_t(b[2]) >> 1;
  const uint32_t longitudeField =
      uint32_t(b[2] & 1) << 23 | uint32_t(b[3]) << 15 | uint32_t(b[4]) << 7 | uint32_t(b[5]) >> 1;
  // One unit is a full circle divided by 2 to the power 24, for both fields.
  constexpr double kDegreesPerUnit = 360.0 / 16777216.0;
  double latitude = latitudeField * kDegreesPerUnit;
  // The 23-bit field stays below 180 degrees, so the upper half holds the southern values: 135
  // becomes -45.
  if (latitude > 90) latitude -= 180;
  double longitude = longitudeField * kDegreesPerUnit;
  if (longitude > 180) longitude -= 360;
  header.latitude = roundedToMicrodegrees(latitude);
  header.longitude = roundedToMicrodegrees(longitude);
  // Keeps both fields unrounded in 47 bits, latitude above longitude.
  header.rawPosition = uint64_t(latitudeField) << 24 | longitudeField;
  header.positionValid = b[5] & 1;
  header.utcCoupled = b[6] & 0x80;
  header.reservedBit = b[6] & 0x40;
  header.appDataValid = b[6] & 0x20;
  header.slotId = b[6] & 0x1f;
  header.tisbSiteId = b[7] >> 4;
  header.reservedBits = b[7] & 0x0f;
  return header;
}

QelUatUplink QelUatUplinkDecoder::decodeUplink(Bytes bytes, QelDate received) {
  QelUatUplink uplink;
  uplink.received = received;
  uplink.header = decodeHeader(bytes);
  size_t p = kHeaderBytes;
  while (p + 2 <= bytes.size()) {
    // The length has nine bits, the lowest from the top of the second byte: 0x05 0x80 gives 11. It
    // excludes these two header bytes.
    const size_t length = size_t(bytes[p]) << 1 | bytes[p + 1] >> 7;
    // A zero length ends the frames, and whatever follows is not read.
    if (length == 0) break;
    // A frame that overruns the message is not added, but the frames before it are kept.
    if (p + 2 + length > bytes.size()) {
      uplink.isTruncated = true;
      break;
    }
    QelUatFrame frame;
    frame.type = bytes[p + 1] & 0x0f;
    frame.length = int(length);
    frame.reservedBits = (bytes[p + 1] >> 4) & 0x07;
    const Bytes payload = bytes.subspan(p + 2, length);
    try {
      switch (frame.type) {
        case 0: frame.content = decodeApdu(payload); break;
        case 14: frame.content = decodeReportList(payload); break;
        case 15: frame.content = QelUatFrame::ServiceStatus{decodeServiceStatus(payload)}; break;
        // Copies the bytes, because payload is only a view of the message.
        default: frame.content = QelUatFrame::Other{{payload.begin(), payload.end()}};
      }
    } catch (const QelFisbDecodeError& error) {
      // The failed frame keeps its type, length and place in the list, and p still moves past it.
      frame.content = QelFisbInvalid{error.description()};
    }
    uplink.frames.push_back(std::move(frame));
    p += 2 + length;
  }
  // Counts the two header bytes of each stored frame, but not a zero-length or overrunning one
  // that ended the loop.
  uplink.bytesUsed = int(p - kHeaderBytes);
  return uplink;
}

QelFisbCrl QelUatUplinkDecoder::decodeReportList(Bytes p) {
  constexpr const char* kLabel = "current report list";
  if (p.size() < 3) throw QelFisbDecodeError::truncated(kLabel);
  QelFisbCrl list;
  // Eleven bits across two bytes: 0x01 0xA0 gives product 13.
  list.productId = int(p[0]) << 3 | p[1] >> 5;
  list.isTfr = p[1] & 0x10;
  list.reservedBits = (p[1] >> 2) & 3;
  list.hasOverflow = p[1] & 0x02;
  const bool hasLocation = p[1] & 0x01;
  list.rangeNauticalMiles = int(p[2]) * 5;
  // The optional three-byte location pushes the count from byte 3 to byte 6.
  size_t countAt = 3;
  if (hasLocation) {
    if (p.size() < 6) throw QelFisbDecodeError::truncated(kLabel);
    list.location = decodeDlacText(p.subspan(3, 3), false);
    countAt = 6;
  }
  if (countAt >= p.size()) throw QelFisbDecodeError::truncated(kLabel);
  const size_t count = p[countAt];
  // This one check covers every entry read in the loop: two entries without a location need 3 + 1
  // + 6 = 10 bytes.
  if (countAt + 1 + count * 3 > p.size()) throw QelFisbDecodeError::truncated(kLabel);
  list.reports.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t e = countAt + 1 + i * 3;
    QelFisbCrl::Entry entry;
    entry.yearOrMonth = p[e] & 0x7f;
    entry.reservedBit = p[e] & 0x80;
    entry.hasText = p[e + 1] & 0x80;
    entry.hasGraphics = p[e + 1] & 0x40;
    // The low six bits of the second byte are the top of a 14-bit number; its upper two are the
    // flags above.
    entry.number = int(p[e + 1] & 0x3f) << 8 | p[e + 2];
    list.reports.push_back(entry);
  }
  return list;
}

std::vector<QelFisbServiceEntry> QelUatUplinkDecoder::decodeServiceStatus(Bytes p) {
  std::vector<QelFisbServiceEntry> entries;
  entries.reserve(p.size() / 4);
  // Entries are four bytes each and an incomplete one at the end is left out, so 10 bytes give
  // two.
  for (size_t g = 0; g + 4 <= p.size(); g += 4)
    entries.push_back({p[g] >> 4, (p[g] >> 3) & 1, p[g] & 7, int(p[g + 1]) << 16 | int(p[g + 2]) << 8 | p[g + 3]});
  return entries;
}
