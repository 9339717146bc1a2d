#pragma once
// The GATT side of the Bluetooth bridge's link: the radio, the peripheral being connected or
// connected, the discovery of the bridge service and its TX/CMD characteristics, and TX
// notifications. Writes go through the write queue (bridge_write_queue.h). What a GATT answer means
// for the link is decided by the link's state machine (bridge_link.h), reached through the owner.
//
// Main thread only, like its owner.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "feeds/bluetooth/bridge_link_types.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelBluetoothConnectionManager;

class QelBridgeGatt {
 public:
  QelBridgeGatt(QelBluetoothConnectionManager& manager, std::unique_ptr<QelRemoteIdRadio> radio);
  ~QelBridgeGatt();

  QelBridgeGatt(const QelBridgeGatt&) = delete;
  QelBridgeGatt& operator=(const QelBridgeGatt&) = delete;

  // Sends the radio's answers to the parts of the link; once they all exist.
  void installHandlers();

  QelRemoteIdRadio& radio() { return *radio_; }
  bool isPoweredOn() const;
  // The numbers the platform's own state values have.
  int rawRadioState() const;

  // The peripheral: the address being connected or connected.
  const std::optional<std::string>& peripheral() const { return peripheral_; }
  // The address to connect; its request counts as under way from now on.
  void choosePeripheral(std::string address);
  void connectPeripheral();
  void forgetPeripheral();
  // A connection, discovery or notification request is under way: the connection step waits for
  // its answer instead of asking again.
  bool isBusy() const { return gattBusy_; }
  bool hasCharacteristics() const { return hasTx_ && hasCmd_; }
  bool hasCmd() const { return hasCmd_; }
  bool isNotifying() const { return txNotifying_; }
  void resetCharacteristics();

  void discoverServices();
  void enableNotifications();
  void servicesDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& services);
  void characteristicsDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& found);
  void notificationState(const QelUuid& characteristic, const QelRemoteIdRadio::Error& error, bool notifying);

  const QelUuid& serviceUuid() const { return serviceUuid_; }
  const QelUuid& cmdUuid() const { return cmdUuid_; }

 private:
  // A GATT answer came: the radio is free for the next request. An error in it fails the link;
  // true when it did.
  bool gattAnswerFailed(const QelRemoteIdRadio::Error& error);

  QelBluetoothConnectionManager& manager_;
  const QelUuid serviceUuid_ = QelBridgeProtocol::serviceUuid();
  const QelUuid txUuid_ = QelBridgeProtocol::txUuid();
  const QelUuid cmdUuid_ = QelBridgeProtocol::cmdUuid();
  std::unique_ptr<QelRemoteIdRadio> radio_;
  std::optional<std::string> peripheral_;
  bool hasTx_ = false;
  bool hasCmd_ = false;
  bool txNotifying_ = false;
  bool gattBusy_ = false;
};
