#pragma once
// The state machine of the Bluetooth bridge's link: its state as the streams hear it, the steps
// from idle through scanning, connecting and discovering to ready, the waiters for a ready link,
// and the retries of a lost link after 0.5, 1, 2, 4, 8, then 10 s while streams remain. The GATT
// requests themselves are the GATT part's (bridge_gatt.h); both are reached through the owner.
//
// Main thread only, like its owner.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "feeds/bluetooth/bridge_link_types.h"
#include "feeds/bluetooth/bridge_timers.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelBluetoothConnectionManager;

class QelBridgeLink {
 public:
  static constexpr double kInitialBackoff = 0.5;
  static constexpr double kMaxBackoff = 10.0;

  explicit QelBridgeLink(QelBluetoothConnectionManager& manager) : manager_(manager) {}
  ~QelBridgeLink();

  QelBridgeLink(const QelBridgeLink&) = delete;
  QelBridgeLink& operator=(const QelBridgeLink&) = delete;

  const QelBridgeLinkState& state() const { return state_; }
  bool isReady() const { return state_.kind == QelBridgeLinkState::Kind::ready; }
  bool isTerminating() const { return isTerminating_; }
  // The box the streams ask for: by its identifier, or without one by its advertised name.
  void setDesired(std::optional<QelUuid> peripheral, std::string deviceName);

  void setState(QelBridgeLinkState state);
  void advanceLink();
  void ensureBleReady(QelBridgeDone done);
  // The link shows it failed with `text`, and whoever waits for it to be ready gets `error`.
  void failLink(const std::string& text, const QelBridgeError& error);
  // TX notifications are on: the link is ready.
  void becameReady();
  void dropLink(const std::string& text, const QelBridgeError& error);
  void disconnectLink();
  void tearDown();

  // Radio callbacks.
  void radioStateChanged(QelRemoteIdRadio::State state);
  void discovered(const QelRemoteIdRadio::Device& device);
  void peripheralConnected();
  void peripheralFailedToConnect(const QelRemoteIdRadio::Error& error);
  void peripheralDisconnected(const QelRemoteIdRadio::Error& error);

 private:
  void resetLink();
  void resumeBleReadyWaiters();
  void failBleReadyWaiters(const QelBridgeError& error);
  void scheduleReconnect(double delay);
  void cancelRetry();
  double nextBackoff();

  QelBluetoothConnectionManager& manager_;
  std::optional<QelUuid> desiredPeripheral_;
  std::optional<std::string> desiredDeviceName_;
  std::vector<QelBridgeDone> bleReadyWaiters_;
  int64_t bleAttempt_ = 0;
  std::optional<QelBridgeTimers::Token> retryTimer_;
  bool isTerminating_ = false;
  QelBridgeLinkState state_;
};
