#pragma once
// The byte source of one TCP connection that a receiver box's Bluetooth bridge opens on this
// computer's behalf: feed decoders and the receiver administration read from it as from a TCP
// reader. It owns one stream of the shared bridge link (QelBluetoothConnectionManager), reports
// every change of its state, hands each received payload to its data handler, and after any
// failure tries again after min(0.5 × 2^(n − 1), 10) s, switching between its port and its
// fallback port when the bridge said that the TCP connection itself failed.
//
// Threads: the reader's state lives on its own context (a serial queue of its own); the data and
// state handlers are called there, one at a time, in order. The link and its stream table live on
// the main thread; the reader reaches them by posting there, and they reach the reader through
// QelBridgeStream, which hops to the context. Bluetooth notifications cannot be held back, so
// while a decoder behind the data handler waits for a lagging main thread the payloads wait on
// the context; the link's own rate (a few kB/s) bounds them.
//
// Made with std::make_shared (the link refers to the reader weakly).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/executor.h"
#include "common/serial_queue.h"
#include "common/uuid.h"
#include "feeds/bluetooth/bluetooth_connection_manager.h"
#include "sources/data_reader.h"

class QelBleReader final : public QelDataReader,
                           public QelBridgeStream,
                           public std::enable_shared_from_this<QelBleReader> {
 public:
  struct State {
    enum class Kind { waitingToRetry, failed, idle, scanning, connecting, connected, closed };
    Kind kind = Kind::idle;
    double seconds = 0;
    int64_t attempt = 0;
    std::string message;

    static State waitingToRetry(double seconds, int64_t attempt) { return {Kind::waitingToRetry, seconds, attempt, {}}; }
    static State failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
    static State of(Kind kind) { return {kind, 0, 0, {}}; }
    std::string description() const;
    friend bool operator==(const State&, const State&) = default;
  };

  class SendError : public std::runtime_error {
   public:
    SendError() : std::runtime_error("notConnected") {}
  };

  using StateHandler = std::function<void(const State&)>;

  static constexpr double kInitialBackoff = 0.5;
  static constexpr double kMaxBackoff = 10.0;
  static constexpr const char* kDeviceName = "Tolvane BLE Bridge";

  struct Settings {
    QelUuid token;                       // the stream's name on the link
    std::optional<QelUuid> peripheral;   // the bridge (model/bluetooth_peripheral.h)
    std::string host;                    // as the box sees it
    uint16_t port = 0;
    std::optional<uint16_t> fallbackPort;
    std::string deviceName = kDeviceName;
  };
  struct Environment {
    QelBluetoothConnectionManager* manager = nullptr;  // null: the shared one
    std::shared_ptr<QelExecutor> mainThread;           // the manager's thread; null: the Qt main thread
    std::shared_ptr<QelBridgeTimers> timers;           // on the main thread; null: the application's
    // The reader's context; null: a serial queue of its own. A given one is the caller's thread
    // (tests drive it by hand).
    std::shared_ptr<QelExecutor> context;
  };

  QelBleReader(Settings settings, StateHandler onState, Environment environment);
  ~QelBleReader() override;

  QelBleReader(const QelBleReader&) = delete;
  QelBleReader& operator=(const QelBleReader&) = delete;

  // QelDataReader
  void setOnData(DataHandler handler) override;
  // Called on the context when an open stream ends (closed by the box, failed, or its link lost),
  // after its last payload; not at stop().
  void setOnStreamEnd(StreamEndHandler handler) override;
  void start() override;
  // Closes the stream (the link goes when it was the last) and returns once nothing more is
  // handed on; reports `closed`.
  void stop() override;
  // Queues the bytes on the open stream without waiting for the write; throws SendError while
  // the stream is not open. A write that fails later is only logged: sendReporting() tells it.
  void send(std::string_view bytes) override;
  // The same, answering on the main thread once the bridge has taken the bytes or refused them
  // (with the link's own text for the failure); at once, from the calling thread, while the
  // stream is not open.
  void sendReporting(std::string_view bytes, SendDone done) override;

  // QelBridgeStream, from the main thread.
  void bridgeStateChanged(const QelBridgeLinkState& state) override;
  void linkLost() override;
  void streamConnected(uint8_t streamId) override;
  void streamDisconnected() override;
  void streamFailed(const std::string& message) override;
  void receive(std::string_view bytes) override;

  const Settings& settings() const { return settings_; }
  // The pause before the n-th retry in a row.
  static double backoffDelay(int64_t attempt);

 private:
  // On the context.
  void connect();
  void opened(std::optional<uint8_t> streamId, const std::optional<QelBridgeError>& error, bool isRetry);
  void scheduleRetry();
  void retryConnection(uint64_t generation);
  void fail(const std::string& text);
  void setState(State state);
  void setStreamId(std::optional<uint8_t> streamId);

  void onContext(std::function<void(QelBleReader&)> work);
  QelBluetoothConnectionManager& manager() const;

  const Settings settings_;
  const StateHandler onState_;
  QelBluetoothConnectionManager* const manager_;
  const std::shared_ptr<QelExecutor> mainThread_;
  const std::shared_ptr<QelBridgeTimers> timers_;
  std::shared_ptr<QelSerialQueue> queue_;  // the own context, when none was given
  std::shared_ptr<QelExecutor> context_;

  std::mutex dataMutex_;
  DataHandler onData_;
  StreamEndHandler onStreamEnd_;
  std::atomic<bool> isOpen_{false};   // a stream id is held and the reader is not closed
  std::atomic<uint8_t> openId_{0};

  // On the context.
  uint16_t activePort_ = 0;
  bool streamFailedSinceAttempt_ = false;
  State currentState_;
  bool isStarted_ = false;
  bool isClosed_ = false;
  int64_t attempt_ = 0;
  std::optional<uint8_t> streamId_;
  uint64_t retryGeneration_ = 0;
};
