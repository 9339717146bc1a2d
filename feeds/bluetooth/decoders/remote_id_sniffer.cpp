/*
 * Turns one line of JSON text into a receiver description, a frame or Invalid. The version is
 * checked first, then a hello object, and only then the members of a transmission. Small readers
 * map a missing or mistyped member to an absent value, so decodeLine() rejects a line only for the
 * members it cannot do without. The payload is unpacked from hexadecimal but its messages are not
 * decoded here.
 */
#include "feeds/bluetooth/decoders/remote_id_sniffer.h"

#include <cmath>

#include "common/json_value.h"
#include "common/text.h"

namespace remote_id_sniffer_detail {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A JSON number, or true and false as 1 and 0.
std::optional<double> number(const QelJsonValue* value) {
  if (value == nullptr) return std::nullopt;
  if (value->isBool()) return *value->boolValue() ? 1.0 : 0.0;
  if (!value->isNumber()) return std::nullopt;
  return value->doubleValue();
}

// The number with its fraction dropped toward zero; nothing beyond the range of an integer.
std::optional<int64_t> integer(const QelJsonValue* value) {
  const auto read = number(value);
  // The bound lies below 2^63, about 9.22e18, so the number fits the cast. A value of -60.9
  // becomes -60.
  if (!read || std::fabs(*read) >= 9.0e18) return std::nullopt;
  return int64_t(std::trunc(*read));
}

std::optional<std::string> text(const QelJsonValue* value) {
  if (value == nullptr || !value->isString()) return std::nullopt;
  return std::string(value->text());
}

}  // namespace remote_id_sniffer_detail

std::optional<std::vector<uint8_t>> QelRemoteIdSniffer::dataFromHex(std::string_view text) {
  using remote_id_sniffer_detail::hexDigit;
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "3F" gives 3 * 16 + 15 = 63. One wrong digit drops the whole text, not just its byte.
    bytes[i] = uint8_t(high * 16 + low);
  }
  return bytes;
}

QelRemoteIdSniffer::Line QelRemoteIdSniffer::decodeLine(std::string_view text,
                                                        const std::string& sourceName,
                                                        QelDate received) {
  using namespace remote_id_sniffer_detail;
  const auto json = QelJsonValue::parse(text);
  if (!json || !json->isObject()) return Invalid{};
  // An absent version compares unequal to 1, so a line without "v" is rejected as well.
  if (integer(json->find("v")) != 1) return Invalid{};

  // A hello object wins over any transmission members on the same line. The helper is called by
  // its full name because the parameter text hides it.
  if (const auto* hello = json->find("hello"); hello != nullptr && hello->isObject())
    return QelRemoteIdReceiverInfo{remote_id_sniffer_detail::text(hello->find("receiver")),
                                   remote_id_sniffer_detail::text(hello->find("bt")),
                                   remote_id_sniffer_detail::text(hello->find("wifi"))};

  const auto data = remote_id_sniffer_detail::text(json->find("data"));
  auto payload = data ? dataFromHex(*data) : std::nullopt;
  if (!payload || payload->empty()) return Invalid{};
  const auto mac = remote_id_sniffer_detail::text(json->find("mac"));
  if (!mac || mac->empty()) return Invalid{};

  QelRemoteIdFrame frame;
  const auto source = remote_id_sniffer_detail::text(json->find("src"));
  const auto transport = source ? qelFromString<QelDrone::Transport>(*source) : std::nullopt;
  // A missing or unknown "src" does not reject the line: a pack is then taken for bt5 and a single
  // message for bt4.
  frame.transport = transport ? *transport
                    : QelRemoteIdFrame::isMessagePack(*payload) ? QelDrone::Transport::bt5
                                                                : QelDrone::Transport::bt4;
  // One letter case for the address, so that senders writing "aa" and "AA" lead to the same
  // addressKey().
  frame.address = qelAsciiUpper(*mac);
  if (const auto kind = remote_id_sniffer_detail::text(json->find("addr")))
    frame.addressIsRandom = *kind == "random";
  frame.rssi = integer(json->find("rssi"));
  frame.channel = integer(json->find("ch"));
  if (auto ssid = remote_id_sniffer_detail::text(json->find("ssid")); ssid && !ssid->empty())
    frame.ssid = std::move(ssid);
  // Out of range means absent; a plain cast would turn 256 into a valid-looking 0.
  if (const auto counter = integer(json->find("ctr")); counter && *counter >= 0 && *counter <= 255)
    frame.counter = uint8_t(*counter);
  frame.payload = std::move(*payload);
  frame.received = received;
  if (const auto seconds = number(json->find("t"))) frame.receiverTime = QelDate::fromUnixSeconds(*seconds);
  frame.heardBy = sourceName;
  frame.isThisDevice = false;
  return frame;
}
