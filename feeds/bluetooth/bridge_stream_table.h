#pragma once
// The stream table of the Bluetooth bridge's link: the TCP streams that share it, named by their
// owner's token. A stream is opened (CONNECT, answered by CONNECTED with the stream id or ERROR),
// fed (SEND frames), closed (DISCONNECT). It holds the CONNECT waits with their time-outs and reads
// the bridge's notifications through the protocol's reassembler. The link itself is reached
// through the owner.
//
// Main thread only, like its owner.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/uuid.h"
#include "feeds/bluetooth/bridge_link_types.h"
#include "feeds/bluetooth/bridge_timers.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"

class QelBluetoothConnectionManager;

class QelBridgeStreamTable : private QelBridgeProtocol::Sink {
 public:
  static constexpr double kConnectTimeout = 10.0;

  explicit QelBridgeStreamTable(QelBluetoothConnectionManager& manager) : manager_(manager) {}
  ~QelBridgeStreamTable() override;

  QelBridgeStreamTable(const QelBridgeStreamTable&) = delete;
  QelBridgeStreamTable& operator=(const QelBridgeStreamTable&) = delete;

  void openStream(const QelUuid& token, std::weak_ptr<QelBridgeStream> owner, std::optional<QelUuid> peripheral,
                  std::string deviceName, std::string host, uint16_t port, QelBridgeStreamDone done);
  void reconnectStream(const QelUuid& token, std::optional<uint16_t> port, QelBridgeStreamDone done);
  void closeStream(const QelUuid& token);
  void sendToStream(const QelUuid& token, std::string_view payload, QelBridgeDone done);
  bool hasStream(const QelUuid& token) const { return streams_.count(token) > 0; }
  std::optional<uint8_t> streamId(const QelUuid& token) const;
  bool isEmpty() const { return streams_.empty(); }

  // What the link tells the streams.
  void tellState(const QelBridgeLinkState& state);
  // The link was lost: the streams lose their ids and their owners hear it.
  void linkReset();
  // The next stream waiting for its CONNECT gets it, once the link is ready.
  void connectStream();
  // A TX notification's bytes.
  void feed(std::string_view value) { reassembler_.feed(value, *this); }
  // For good: every stream goes, and every CONNECT wait fails with `error`.
  void clearStreams() { streams_.clear(); }
  void failWaits(const QelBridgeError& error);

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
  struct ConnectWait {
    uint64_t serial = 0;
    QelBridgeStreamDone done;
    QelBridgeTimers::Token timeout = 0;
  };

  void connectTcpStreamForToken(const QelUuid& token, QelBridgeStreamDone done);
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

  QelBluetoothConnectionManager& manager_;
  std::map<QelUuid, StreamRecord> streams_;
  std::map<uint8_t, QelUuid> streamIdToToken_;
  QelBridgeProtocol::Reassembler reassembler_;
  std::map<QelUuid, ConnectWait> pendingStreamIdContinuations_;
  uint64_t nextWaitSerial_ = 1;
};
