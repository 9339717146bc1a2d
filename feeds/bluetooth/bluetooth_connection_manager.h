#pragma once
// The one Bluetooth LE link to a receiver box's bridge, and the table of TCP streams that share it
// (bridge_stream_table.cpp). The link is made only while at least one stream is registered: the
// box is connected by its address (known to the radio) or found by a scan, its bridge service and
// TX/CMD characteristics are discovered, TX notifications are turned on and "HELLO:2" is written.
// Every write goes through one queue, one write with response in flight at a time, so streams and
// commands share one first-in-first-out order. A lost link is tried again after 0.5, 1, 2, 4, 8,
// then 10 s while streams remain; the streams survive it and are connected again.
//
// Streams are named by their owner's token. A stream is opened (CONNECT, answered by CONNECTED
// with the stream id or ERROR), fed (SEND frames), closed (DISCONNECT); the link is dropped when
// its last stream closes. Notifications go through the bridge protocol's reassembler; a DATA
// notification longer than its cap resets the link.
//
// Main thread only: every operation, every radio callback, every answer. An operation that waits
// takes a completion, called once on the main thread. What a stream's owner is told goes to it
// through QelBridgeStream, also on the main thread (the owner hops to its own context).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/executor.h"
#include "common/uuid.h"
#include "feeds/bluetooth/bridge_timers.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "feeds/bluetooth/remote_id_radio.h"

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

class QelBluetoothConnectionManager : private QelBridgeProtocol::Sink {
 public:
  using Done = std::function<void(const std::optional<QelBridgeError>&)>;
  using StreamDone = std::function<void(std::optional<uint8_t> streamId, const std::optional<QelBridgeError>&)>;
  using RadioFactory = std::function<std::unique_ptr<QelRemoteIdRadio>()>;

  static constexpr double kInitialBackoff = 0.5;
  static constexpr double kMaxBackoff = 10.0;
  static constexpr double kConnectTimeout = 10.0;

  struct Environment {
    RadioFactory makeRadio;                    // required
    std::shared_ptr<QelExecutor> mainThread;   // null: the Qt main thread
    std::shared_ptr<QelBridgeTimers> timers;   // null: QelBridgeTimers::mainThread()
  };

  // The application's, made on first use on the main thread over QtBluetooth.
  static QelBluetoothConnectionManager& shared();

  explicit QelBluetoothConnectionManager(Environment environment);
  ~QelBluetoothConnectionManager() override;

  QelBluetoothConnectionManager(const QelBluetoothConnectionManager&) = delete;
  QelBluetoothConnectionManager& operator=(const QelBluetoothConnectionManager&) = delete;

  const QelBridgeLinkState& state() const { return state_; }
  // The peripheral of a ready link.
  std::optional<QelUuid> connectedPeripheral() const;

  // The link (bluetooth_connection_manager.cpp) ------------------------------------------------

  // Done once the link is ready; starts making it when it is not. Fails at once while Bluetooth
  // is not on.
  void ensureBleReady(Done done);
  // One text command as one write; notReady unless the link is ready.
  void writeCommand(std::string_view text, Done done);
  // Queues the frames together, in order; done when the last is written or with the first
  // failure (the rest of the frames are dropped).
  void write(std::vector<std::string> frames, const QelUuid& characteristic, Done done);
  void shutdown(Done done) { writeCommand(QelBridgeProtocol::kShutdown, std::move(done)); }
  // Drops the connection and goes idle.
  void disconnectLink();
  // For good, at the application's end: every waiter fails with notConnected.
  void tearDown();

  // The streams (bridge_stream_table.cpp) ------------------------------------------------------

  // Registers the stream and opens it: done with the bridge's stream id or the failure (the
  // record stays for reconnectStream, unless it was refused as a duplicate or bad host).
  void openStream(const QelUuid& token, std::weak_ptr<QelBridgeStream> owner,
                  std::optional<QelUuid> peripheral, std::string deviceName, std::string host,
                  uint16_t port, StreamDone done);
  // Opens a registered stream again, on `port` when one is given.
  void reconnectStream(const QelUuid& token, std::optional<uint16_t> port, StreamDone done);
  void closeStream(const QelUuid& token);
  void sendToStream(const QelUuid& token, std::string_view payload, Done done);

  // For tests and the Sources window.
  bool hasStream(const QelUuid& token) const { return streams_.count(token) > 0; }
  std::optional<uint8_t> streamId(const QelUuid& token) const;
  size_t queuedWrites() const { return writeQueue_.size() + (writeInFlight_ ? 1 : 0); }

 private:
  struct StreamRecord {
    QelUuid token;
    std::weak_ptr<QelBridgeStream> owner;
    std::string host;
    uint16_t port = 0;
    std::optional<uint8_t> streamId;
    bool connectInFlight = false;
    // The bridge refused its last CONNECT: it waits for its owner to ask again (after the owner's
    // back-off), instead of being sent CONNECT after CONNECT.
    bool refused = false;
  };
  struct WriteRequest {
    std::string data;
    QelUuid characteristic;
    Done continuation;
    std::optional<uint64_t> batch;
  };
  struct ConnectWait {
    uint64_t serial = 0;
    StreamDone done;
    QelBridgeTimers::Token timeout = 0;
  };

  // The link.
  void advanceLink();
  void setState(QelBridgeLinkState state);
  void resetLink();
  void pumpWrites();
  void failAllWrites(const QelBridgeError& error);
  void resumeBleReadyWaiters();
  void failBleReadyWaiters(const QelBridgeError& error);
  // The link shows it failed with `text`, and whoever waits for it to be ready gets `error`.
  void failLink(const std::string& text, const QelBridgeError& error);
  // A GATT answer came: the radio is free for the next request. An error in it fails the link;
  // true when it did.
  bool gattAnswerFailed(const QelRemoteIdRadio::Error& error);
  void scheduleReconnect(double delay);
  double nextBackoff();
  void dropLink(const std::string& text, const QelBridgeError& error);
  bool isPoweredOn() const;
  int rawRadioState() const;
  void post(std::function<void(QelBluetoothConnectionManager&)> work);

  // Radio callbacks.
  void radioStateChanged(QelRemoteIdRadio::State state);
  void discovered(const QelRemoteIdRadio::Device& device);
  void peripheralConnected();
  void peripheralFailedToConnect(const QelRemoteIdRadio::Error& error);
  void peripheralDisconnected(const QelRemoteIdRadio::Error& error);
  void servicesDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& services);
  void characteristicsDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& found);
  void notificationState(const QelUuid& characteristic, const QelRemoteIdRadio::Error& error, bool notifying);
  void written(const QelUuid& characteristic, const QelRemoteIdRadio::Error& error);

  // The streams.
  void connectTcpStreamForToken(const QelUuid& token, StreamDone done);
  void connectStream();
  void connectFailed(const QelUuid& token, const QelBridgeError& error);
  void disconnectStream(uint8_t streamId);
  std::optional<ConnectWait> takeWait(const QelUuid& token);

  // The bridge protocol's notifications.
  bool acceptsData(uint8_t streamId) override;
  void data(uint8_t streamId, std::string_view payload) override;
  void connected(const QelUuid& token, uint8_t streamId) override;
  void disconnected(uint8_t streamId) override;
  void error(const QelUuid& token, std::string_view message) override;
  void malformed(std::string_view header) override;
  void unsupported(std::string_view name) override;
  void overflow() override;

  const std::shared_ptr<QelExecutor> mainThread_;
  const std::shared_ptr<QelBridgeTimers> timers_;
  const QelUuid serviceUuid_ = QelBridgeProtocol::serviceUuid();
  const QelUuid txUuid_ = QelBridgeProtocol::txUuid();
  const QelUuid cmdUuid_ = QelBridgeProtocol::cmdUuid();
  std::unique_ptr<QelRemoteIdRadio> radio_;
  std::optional<std::string> peripheral_;  // the address being connected or connected
  bool hasTx_ = false;
  bool hasCmd_ = false;
  bool txNotifying_ = false;
  // A connection, discovery or notification request is under way: the connection step waits for
  // its answer instead of asking again.
  bool gattBusy_ = false;
  std::optional<QelUuid> desiredPeripheral_;
  std::optional<std::string> desiredDeviceName_;
  std::map<QelUuid, StreamRecord> streams_;
  std::map<uint8_t, QelUuid> streamIdToToken_;
  QelBridgeProtocol::Reassembler reassembler_;
  std::vector<Done> bleReadyWaiters_;
  std::deque<WriteRequest> writeQueue_;
  std::optional<WriteRequest> writeInFlight_;
  uint64_t nextBatch_ = 1;
  int64_t bleAttempt_ = 0;
  std::optional<QelBridgeTimers::Token> retryTimer_;
  bool isTerminating_ = false;
  std::map<QelUuid, ConnectWait> pendingStreamIdContinuations_;
  uint64_t nextWaitSerial_ = 1;
  QelBridgeLinkState state_;
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
