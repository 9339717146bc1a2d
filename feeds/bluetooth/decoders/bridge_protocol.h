#pragma once
// The bytes of a receiver box's Bluetooth bridge: one GATT service over which the box opens TCP
// connections on its side and carries each connection's bytes as a stream with a one-byte id.
//
// To the box (one GATT write each, UTF-8, no terminator): "HELLO:2", "CONNECT:<token>:<host>:<port>",
// "SEND:<id>:<payload>", "DISCONNECT:<id>", "SHUTDOWN". A payload longer than one write goes out
// as several SEND frames, and a frame never ends inside a UTF-8 sequence.
//
// From the box (notifications, "TVK" before the first colon): "TVK:DATA:<id>:<length>:<payload>",
// "TVK:CONNECTED:<token>:<id>:", "TVK:DISCONNECTED:<id>:", "TVK:ERROR:<token>:<length>:<message>".
// A DATA notification whose payload does not fit one value continues in the following values; the
// reassembler collects them (at most kMaxNotification bytes: a longer announced length is a
// broken or hostile link, reported as an overflow) and decodes the completed notification again,
// then whatever followed it in the last value.
//
// Plain C++, no allocation per field; payloads are views into the value (or the reassembled
// notification) and valid only during the sink's call. One reassembler per link, on one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.h"

namespace QelBridgeProtocol {

inline constexpr std::string_view kServiceUuid = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
inline constexpr std::string_view kTxUuid = "6E400003-B5A3-F393-E0A9-E50E24DCCA9E";   // notify
inline constexpr std::string_view kCmdUuid = "6E400004-B5A3-F393-E0A9-E50E24DCCA9E";  // write
inline constexpr std::string_view kHello = "HELLO:2";
inline constexpr std::string_view kShutdown = "SHUTDOWN";
// The largest notification (header and payload) that is reassembled: 2 MiB.
inline constexpr int64_t kMaxNotification = int64_t(2) << 20;

QelUuid serviceUuid();
QelUuid txUuid();
QelUuid cmdUuid();

// The SEND frames of a payload for stream `streamId`, each at most `maxLength` bytes (but always
// with at least 4 payload bytes, and at least one: a frame never ends inside a UTF-8 sequence
// unless that would leave it empty). An empty payload gives no frame.
std::vector<std::string> makeSendFrames(std::string_view payload, uint8_t streamId, int64_t maxLength);

// "CONNECT:<TOKEN>:<host>:<port>", or nothing when the host holds a colon (an IPv6 literal would
// make the fields ambiguous) or is empty.
std::optional<std::string> connectCommand(const QelUuid& token, std::string_view host, uint16_t port);
std::string disconnectCommand(uint8_t streamId);

// What the reassembler hands on.
class Sink {
 public:
  virtual ~Sink() = default;
  // Whether a DATA notification of this stream is taken (payload or reassembly); false drops it.
  virtual bool acceptsData(uint8_t streamId) = 0;
  virtual void data(uint8_t streamId, std::string_view payload) = 0;
  virtual void connected(const QelUuid& token, uint8_t streamId) = 0;
  virtual void disconnected(uint8_t streamId) = 0;
  virtual void error(const QelUuid& token, std::string_view message) = 0;
  // A value that could not be read: its first bytes, at most up to the start of its fields (never
  // a payload or message, which may carry an admin code).
  virtual void malformed(std::string_view header) { (void)header; }
  // A command name the bridge does not have.
  virtual void unsupported(std::string_view name) { (void)name; }
  // A DATA notification announced more than kMaxNotification bytes; nothing of it was kept.
  virtual void overflow() {}
};

class Reassembler {
 public:
  // Decodes one notification value into `sink`.
  void feed(std::string_view value, Sink& sink);
  // Drops a partial notification (the link was reset).
  void reset();

  bool isCollecting() const { return pendingBytes_ > 0; }
  int64_t pendingBytes() const { return pendingBytes_; }

 private:
  void decode(std::string_view value, Sink& sink);

  std::string pending_;
  int64_t pendingBytes_ = 0;
};

}  // namespace QelBridgeProtocol
