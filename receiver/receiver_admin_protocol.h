#pragma once
// The wire of a receiver box's administration service: newline-delimited JSON objects over one
// byte stream (TCP to the admin port, or a stream through the box's Bluetooth bridge).
//
// Requests are written as {"id":n,"op":"...",arguments...}: keys in ascending order, "/" not
// escaped, no white space, pure ASCII (every UTF-16 unit of 128 or above as \uXXXX), one line feed.
// Replies carry the request's "id" and, when it failed, "ok": false with "error" and "message";
// events carry "event" ("hello", "state", "listen") and are never replies. Incoming lines are cut
// from one buffer that is dropped whole when it passes 1 MiB without a line feed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.h"

namespace QelReceiverAdminProtocol {

// Seconds a request waits for its reply.
constexpr double kWait = 30;
constexpr double kSerialsWait = 180;
constexpr double kListenWait = 420;
constexpr uint16_t kDefaultPort = 30100;
constexpr size_t kMaxLineBytes = 1'048'576;

// The request line, line feed included. A caller's "id" or "op" argument is overwritten.
std::string requestLine(int64_t id, std::string_view op, std::vector<QelJsonValue::Member> arguments);
// JSON text with every character of U+0080 or above written as \u escapes of its UTF-16 units;
// ASCII text comes back unchanged.
std::string asciiJson(std::string_view json);

// The members every incoming line may carry; nothing for a line that is no JSON object.
struct Envelope {
  std::optional<std::string> event;
  std::optional<int64_t> id;
  std::optional<bool> ok;
  std::optional<std::string> error;
  std::optional<std::string> message;

  static std::optional<Envelope> decode(const QelJsonValue& value);
};

// Cuts a byte stream into lines (without their line feed); empty lines are skipped.
class LineBuffer {
 public:
  void append(std::string_view bytes, const std::function<void(std::string_view line)>& onLine);
  void clear() { buffer_.clear(); }
  size_t size() const { return buffer_.size(); }

 private:
  std::string buffer_;
};

}  // namespace QelReceiverAdminProtocol
