/*
 * Builds the text commands for the bridge and turns its notification values back into calls on a
 * sink. feed() is the way in: it either adds a value to the partial notification being collected
 * or hands it to decode(), which finds the colons, picks the command by name and checks the fields
 * before it calls the sink. A DATA value that is too short makes decode() start collecting, and
 * feed() runs the finished notification through decode() again. The collecting state is the pair
 * of buffer and missing byte count, which change together.
 */
#include "feeds/bluetooth/decoders/bridge_protocol.h"

#include <algorithm>

#include "common/text.h"

namespace QelBridgeProtocol {

namespace {

constexpr size_t kMinChunk = 4;
// At most this much of a value that cannot be read is shown.
constexpr size_t kMaxHeaderShown = 24;

bool isContinuationByte(char byte) { return (uint8_t(byte) & 0xC0) == 0x80; }

// The number is range-checked before it is narrowed, so 256 is refused instead of wrapping to
// stream 0.
std::optional<uint8_t> parseStreamId(std::string_view field) {
  const auto value = qelParseInt64(field);
  if (!value || *value < 0 || *value > 255) return std::nullopt;
  return uint8_t(*value);
}

// The colon after `from`, or npos.
size_t colonAfter(std::string_view value, size_t from) {
  return from > value.size() ? std::string_view::npos : value.find(':', from);
}

// What of a value that cannot be read may be shown: nothing past its command name, so that no
// field or payload (which may carry an admin code) reaches a log.
std::string_view shownHeader(std::string_view value, size_t nameColon) {
  const size_t end = nameColon == std::string_view::npos ? 0 : nameColon + 1;
  return value.substr(0, std::min(end, kMaxHeaderShown));
}

}  // namespace

QelUuid serviceUuid() { return *QelUuid::parse(kServiceUuid); }
QelUuid txUuid() { return *QelUuid::parse(kTxUuid); }
QelUuid cmdUuid() { return *QelUuid::parse(kCmdUuid); }

std::vector<std::string> makeSendFrames(std::string_view payload, uint8_t streamId, int64_t maxLength) {
  std::vector<std::string> frames;
  if (payload.empty()) return frames;
  const std::string header = "SEND:" + std::to_string(streamId) + ":";
  const int64_t room = maxLength - int64_t(header.size());
  // With a maxLength of 20 and stream 7 the header "SEND:7:" takes 7 bytes and leaves 13, so 30
  // ASCII bytes go out as 13, 13 and 4. The room is computed signed because a small maxLength can
  // make it negative; the minimum then applies.
  const size_t chunk = std::min<size_t>(room < int64_t(kMinChunk) ? kMinChunk : size_t(room), payload.size());
  frames.reserve(payload.size() / chunk + 1);
  size_t start = 0;
  while (start < payload.size()) {
    size_t end = std::min(payload.size(), start + chunk);
    // A cut that would land on a continuation byte moves back to the start of that sequence: "abc"
    // followed by a three-byte character, cut at 4, gives "abc" and then the whole character.
    // Stopping at start + 1 keeps each frame non-empty, so the outer loop makes progress even on
    // payloads that are not UTF-8.
    if (end < payload.size())
      while (end > start + 1 && isContinuationByte(payload[end])) --end;
    std::string frame;
    frame.reserve(header.size() + (end - start));
    frame.append(header).append(payload.substr(start, end - start));
    frames.push_back(std::move(frame));
    start = end;
  }
  return frames;
}

std::optional<std::string> connectCommand(const QelUuid& token, std::string_view host, uint16_t port) {
  if (host.empty() || host.find(':') != std::string_view::npos) return std::nullopt;
  std::string command = "CONNECT:";
  command.append(token.text()).append(":").append(host).append(":").append(std::to_string(port));
  return command;
}

std::string disconnectCommand(uint8_t streamId) { return "DISCONNECT:" + std::to_string(streamId); }

void Reassembler::reset() {
  pending_.clear();
  pendingBytes_ = 0;
}

void Reassembler::feed(std::string_view value, Sink& sink) {
  if (value.empty()) return;
  if (pendingBytes_ > 0 && !pending_.empty()) {
    // Still short after this value: it is all payload, so it is appended without looking for a
    // header.
    if (int64_t(value.size()) < pendingBytes_) {
      pending_.append(value);
      pendingBytes_ -= int64_t(value.size());
      return;
    }
    const size_t taken = size_t(pendingBytes_);
    pending_.append(value.substr(0, taken));
    std::string complete;
    // The notification leaves the member buffer before it is decoded, so the views given to the
    // sink stay valid even if the sink calls reset(). The sink's acceptsData() is asked a second
    // time here, and a stream refused by now gets nothing.
    complete.swap(pending_);
    pendingBytes_ = 0;
    decode(complete, sink);
    // The buffer keeps its room for the next long notification.
    complete.clear();
    if (pending_.empty() && pendingBytes_ == 0) pending_.swap(complete);
    // What follows the completed notification starts a new one: with 5 bytes missing and 12
    // received, the last 7 are fed as a value of their own.
    if (taken < value.size()) feed(value.substr(taken), sink);
    return;
  }
  decode(value, sink);
}

void Reassembler::decode(std::string_view value, Sink& sink) {
  if (value.empty()) return;
  const size_t markerColon = value.find(':');
  // Only the three bytes right before the first colon are compared, so bytes ahead of the marker
  // do not make the value unreadable.
  if (markerColon == std::string_view::npos || markerColon < 3 ||
      value.substr(markerColon - 3, 3) != "TVK") {
    sink.malformed({});
    return;
  }
  const size_t nameColon = colonAfter(value, markerColon + 1);
  if (nameColon == std::string_view::npos) {
    sink.malformed(shownHeader(value, markerColon));
    return;
  }
  const std::string_view name = value.substr(markerColon + 1, nameColon - markerColon - 1);
  if (!qelIsUtf8(name)) {
    sink.malformed(shownHeader(value, markerColon));
    return;
  }
  // The third and fourth colons, npos where absent. Each command below checks the last one it
  // needs before it calls field(), which returns the text between two colons without them.
  const size_t c3 = colonAfter(value, nameColon + 1);
  const size_t c4 = c3 == std::string_view::npos ? c3 : colonAfter(value, c3 + 1);
  const auto field = [&](size_t from, size_t to) { return value.substr(from + 1, to - from - 1); };
  const auto malformed = [&] { sink.malformed(shownHeader(value, nameColon)); };

  if (name == "DATA") {
    if (c4 == std::string_view::npos) return malformed();
    const auto streamId = parseStreamId(field(nameColon, c3));
    const auto length = qelParseInt64(field(c3, c4));
    if (!streamId || !length) return malformed();
    // Asked before the length is looked at, so a refused stream neither starts a reassembly nor
    // reports an overflow.
    if (!sink.acceptsData(*streamId)) return;
    const std::string_view payload = value.substr(c4 + 1);
    if (int64_t(payload.size()) < *length) {
      const int64_t headerSize = int64_t(c4 + 1);
      // The header is subtracted from the limit rather than added to the length, since a huge
      // announced length could overflow the sum.
      if (*length > kMaxNotification - headerSize) {
        sink.overflow();
        return;
      }
      // The header is kept with the payload so that the whole can be decoded again.
      // "TVK:DATA:5:10:hello" has 5 of its 10 payload bytes and leaves 5 pending.
      pending_.assign(value);
      pendingBytes_ = *length - int64_t(payload.size());
      return;
    }
    sink.data(*streamId, payload);
  } else if (name == "CONNECTED") {
    if (c4 == std::string_view::npos) return malformed();
    const auto token = QelUuid::parse(field(nameColon, c3));
    const auto streamId = parseStreamId(field(c3, c4));
    if (!token || !streamId) return malformed();
    sink.connected(*token, *streamId);
  } else if (name == "DISCONNECTED") {
    if (c3 == std::string_view::npos) return malformed();
    const auto streamId = parseStreamId(field(nameColon, c3));
    if (!streamId) return malformed();
    sink.disconnected(*streamId);
  } else if (name == "ERROR") {
    if (c4 == std::string_view::npos) return malformed();
    const std::string_view tokenText = field(nameColon, c3);
    const std::string_view lengthText = field(c3, c4);
    if (!qelIsUtf8(tokenText) || !qelIsUtf8(lengthText)) return malformed();
    const auto length = qelParseInt64(lengthText);
    if (!length) return malformed();
    const std::string_view rest = value.substr(c4 + 1);
    // The announced length is held to what arrived: 20 announced with 5 present gives 5 bytes, and
    // a negative length gives an empty message.
    const std::string_view message = rest.substr(0, size_t(std::clamp<int64_t>(*length, 0, int64_t(rest.size()))));
    // A message that is not UTF-8, or a token that does not parse, ends here without a call to the
    // sink.
    if (!qelIsUtf8(message)) return;
    const auto token = QelUuid::parse(tokenText);
    if (!token) return;
    sink.error(*token, message);
  } else {
    sink.unsupported(name);
  }
}

}  // namespace QelBridgeProtocol
