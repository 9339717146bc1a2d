#pragma once
// The one Bluetooth LE link to a receiver box's bridge, and the table of TCP streams that share it.
// It owns four parts that reach each other through it: the link's state machine (bridge_link.h),
// its GATT glue (bridge_gatt.h), the write queue (bridge_write_queue.h) and the stream table
// (bridge_stream_table.h).
//
// The link is made only while at least one stream is registered: the box is connected by its
// address (known to the radio) or found by a scan, its bridge service and TX/CMD characteristics
// are discovered, TX notifications are turned on and "HELLO:2" is written. Every write goes
// through one queue, one write with response in flight at a time, so streams and commands share
// one first-in-first-out order. A lost link is tried again after 0.5, 1, 2, 4, 8,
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/executor.h"
#include "common/uuid.h"
#include "feeds/bluetooth/bridge_gatt.h"
#include "feeds/bluetooth/bridge_link.h"
#include "feeds/bluetooth/bridge_link_types.h"
#include "feeds/bluetooth/bridge_stream_table.h"
#include "feeds/bluetooth/bridge_timers.h"
#include "feeds/bluetooth/bridge_write_queue.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelBluetoothConnectionManager {
 public:
  using Done = QelBridgeDone;
  using StreamDone = QelBridgeStreamDone;
  using RadioFactory = std::function<std::unique_ptr<QelRemoteIdRadio>()>;

  struct Environment {
    RadioFactory makeRadio;                    // required
    std::shared_ptr<QelExecutor> mainThread;   // null: the Qt main thread
    std::shared_ptr<QelBridgeTimers> timers;   // null: QelBridgeTimers::mainThread()
  };

  // The application's, made on first use on the main thread over QtBluetooth.
  static QelBluetoothConnectionManager& shared();

  explicit QelBluetoothConnectionManager(Environment environment);
  ~QelBluetoothConnectionManager();

  QelBluetoothConnectionManager(const QelBluetoothConnectionManager&) = delete;
  QelBluetoothConnectionManager& operator=(const QelBluetoothConnectionManager&) = delete;

  const QelBridgeLinkState& state() const { return link_.state(); }
  // The peripheral of a ready link.
  std::optional<QelUuid> connectedPeripheral() const;

  // The link ------------------------------------------------------------------------------------

  // Done once the link is ready; starts making it when it is not. Fails at once while Bluetooth
  // is not on.
  void ensureBleReady(Done done) { link_.ensureBleReady(std::move(done)); }
  // One text command as one write; notReady unless the link is ready.
  void writeCommand(std::string_view text, Done done);
  // Queues the frames together, in order; done when the last is written or with the first
  // failure (the rest of the frames are dropped).
  void write(std::vector<std::string> frames, const QelUuid& characteristic, Done done) {
    writes_.write(std::move(frames), characteristic, std::move(done));
  }
  void shutdown(Done done) { writeCommand(QelBridgeProtocol::kShutdown, std::move(done)); }
  // Drops the connection and goes idle.
  void disconnectLink() { link_.disconnectLink(); }
  // For good, at the application's end: every waiter fails with notConnected.
  void tearDown() { link_.tearDown(); }

  // The streams --------------------------------------------------------------------------------

  // Registers the stream and opens it: done with the bridge's stream id or the failure (the
  // record stays for reconnectStream, unless it was refused as a duplicate or bad host).
  void openStream(const QelUuid& token, std::weak_ptr<QelBridgeStream> owner,
                  std::optional<QelUuid> peripheral, std::string deviceName, std::string host,
                  uint16_t port, StreamDone done) {
    streams_.openStream(token, std::move(owner), std::move(peripheral), std::move(deviceName), std::move(host), port,
                        std::move(done));
  }
  // Opens a registered stream again, on `port` when one is given.
  void reconnectStream(const QelUuid& token, std::optional<uint16_t> port, StreamDone done) {
    streams_.reconnectStream(token, port, std::move(done));
  }
  void closeStream(const QelUuid& token) { streams_.closeStream(token); }
  void sendToStream(const QelUuid& token, std::string_view payload, Done done) {
    streams_.sendToStream(token, payload, std::move(done));
  }

  // For tests and the Sources window.
  bool hasStream(const QelUuid& token) const { return streams_.hasStream(token); }
  std::optional<uint8_t> streamId(const QelUuid& token) const { return streams_.streamId(token); }
  size_t queuedWrites() const { return writes_.queuedWrites(); }

 private:
  // The parts reach each other, the main thread and the timers through their owner.
  friend class QelBridgeGatt;
  friend class QelBridgeLink;
  friend class QelBridgeStreamTable;

  // Runs `work` later on the main thread, unless the manager has gone by then.
  void post(std::function<void(QelBluetoothConnectionManager&)> work);
  // A guard that the manager is still there, for work that runs later.
  std::weak_ptr<bool> alive() const { return alive_; }

  const std::shared_ptr<QelExecutor> mainThread_;
  const std::shared_ptr<QelBridgeTimers> timers_;
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Declared in the order they are made; destroyed in reverse: the waits' timers are cancelled
  // before the radio's handlers go.
  QelBridgeGatt gatt_;
  QelBridgeWriteQueue writes_;
  QelBridgeStreamTable streams_;
  QelBridgeLink link_;
};
