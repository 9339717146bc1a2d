#pragma once
// What the Bluetooth bridge's link tells the streams that share it: its failures, its state, and
// the interface a stream's owner implements. Shared by the link's parts and its owner.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A failure of the link or of a stream.
struct QelBridgeError {
  enum class Kind {
    remoteError, bluetoothUnavailable, notReady, notConnected, missingCharacteristics,
    connectTimeout, unknownStream, duplicateStream, alreadyConnecting, invalidHost, platform,
  };
  Kind kind = Kind::notConnected;
  std::string text;  // remoteError: the bridge's message; platform: the radio's error

  static QelBridgeError of(Kind kind, std::string text = {}) { return {kind, std::move(text)}; }
  std::string localizedDescription() const;
  friend bool operator==(const QelBridgeError&, const QelBridgeError&) = default;
};

// The link's state, as every stream's owner hears it.
struct QelBridgeLinkState {
  enum class Kind { waitingToRetry, failed, idle, scanning, connecting, discovering, ready };
  Kind kind = Kind::idle;
  double seconds = 0;
  int64_t attempt = 0;
  std::string message;

  static QelBridgeLinkState waitingToRetry(double seconds, int64_t attempt) {
    return {Kind::waitingToRetry, seconds, attempt, {}};
  }
  static QelBridgeLinkState failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
  static QelBridgeLinkState of(Kind kind) { return {kind, 0, 0, {}}; }
  std::string description() const;
  friend bool operator==(const QelBridgeLinkState&, const QelBridgeLinkState&) = default;
};

// The owner of a stream (the bridge reader), told on the main thread.
class QelBridgeStream {
 public:
  virtual ~QelBridgeStream() = default;
  virtual void bridgeStateChanged(const QelBridgeLinkState& state) = 0;
  virtual void linkLost() = 0;
  virtual void streamConnected(uint8_t streamId) = 0;
  virtual void streamDisconnected() = 0;
  virtual void streamFailed(const std::string& message) = 0;
  virtual void receive(std::string_view bytes) = 0;
};

// An operation that waits is told its outcome once, on the main thread.
using QelBridgeDone = std::function<void(const std::optional<QelBridgeError>&)>;
using QelBridgeStreamDone = std::function<void(std::optional<uint8_t> streamId, const std::optional<QelBridgeError>&)>;
