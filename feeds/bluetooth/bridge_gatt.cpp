/*
 * Turns the radio's callbacks into steps of the link's set-up and routes its data. After a
 * connection the steps run in a fixed order: services, then characteristics, then notifications on
 * TX, and only the confirmed notification reports the link ready. Each answer starts the next
 * request or fails the link. Incoming TX values go to the stream table and write confirmations to
 * the write queue.
 */
#include "feeds/bluetooth/bridge_gatt.h"

#include <algorithm>
#include <utility>

#include "feeds/bluetooth/bluetooth_connection_manager.h"

QelBridgeGatt::QelBridgeGatt(QelBluetoothConnectionManager& manager, std::unique_ptr<QelRemoteIdRadio> radio)
    : manager_(manager), radio_(std::move(radio)) {}

QelBridgeGatt::~QelBridgeGatt() {
  // The handlers capture this object and the link, so they are taken out before the radio itself
  // is destroyed.
  radio_->setGattHandlers({});
  radio_->setHandlers(nullptr, nullptr);
}

void QelBridgeGatt::installHandlers() {
  QelBridgeLink& link = manager_.link_;
  QelRemoteIdRadio::GattHandlers gatt;
  gatt.connected = [&link] { link.peripheralConnected(); };
  gatt.failedToConnect = [&link](const QelRemoteIdRadio::Error& e) { link.peripheralFailedToConnect(e); };
  gatt.disconnected = [&link](const QelRemoteIdRadio::Error& e) { link.peripheralDisconnected(e); };
  gatt.servicesDiscovered = [this](const QelRemoteIdRadio::Error& e, const std::vector<QelUuid>& found) {
    servicesDiscovered(e, found);
  };
  gatt.characteristicsDiscovered = [this](const QelRemoteIdRadio::Error& e, const std::vector<QelUuid>& found) {
    characteristicsDiscovered(e, found);
  };
  gatt.notificationState = [this](const QelUuid& c, const QelRemoteIdRadio::Error& e, bool on) {
    notificationState(c, e, on);
  };
  gatt.valueUpdated = [this](const QelUuid& c, std::string_view value) {
    // Values of other characteristics and empty values are dropped before they reach the stream
    // table.
    if (c == txUuid_ && !value.empty()) manager_.streams_.feed(value);
  };
  gatt.written = [this](const QelUuid& c, const QelRemoteIdRadio::Error& e) { manager_.writes_.written(c, e); };
  radio_->setGattHandlers(std::move(gatt));
  radio_->setHandlers([&link](QelRemoteIdRadio::State s) { link.radioStateChanged(s); }, nullptr);
}

bool QelBridgeGatt::isPoweredOn() const { return radio_->state() == QelRemoteIdRadio::State::poweredOn; }

int QelBridgeGatt::rawRadioState() const {
  // The numbers are spelled out, so reordering the radio's enumerators does not change them. 0
  // stands for unknown and also for a value outside the enumerators.
  switch (radio_->state()) {
    case QelRemoteIdRadio::State::unknown: return 0;
    case QelRemoteIdRadio::State::resetting: return 1;
    case QelRemoteIdRadio::State::unsupported: return 2;
    case QelRemoteIdRadio::State::unauthorized: return 3;
    case QelRemoteIdRadio::State::poweredOff: return 4;
    case QelRemoteIdRadio::State::poweredOn: return 5;
  }
  return 0;
}

void QelBridgeGatt::choosePeripheral(std::string address) {
  peripheral_ = std::move(address);
  // Marked busy from the choice on, before connectPeripheral() is called; forgetPeripheral() or
  // the answer to a GATT request clears it.
  gattBusy_ = true;
}

// Needs a choosePeripheral() before it: the address is dereferenced without a check.
void QelBridgeGatt::connectPeripheral() { radio_->connectPeripheral(*peripheral_); }

void QelBridgeGatt::forgetPeripheral() {
  peripheral_.reset();
  gattBusy_ = false;
}

void QelBridgeGatt::resetCharacteristics() { hasTx_ = hasCmd_ = txNotifying_ = false; }

void QelBridgeGatt::discoverServices() {
  gattBusy_ = true;
  radio_->discoverServices(serviceUuid_);
}

void QelBridgeGatt::enableNotifications() {
  gattBusy_ = true;
  radio_->setNotify(serviceUuid_, txUuid_, true);
}

void QelBridgeGatt::servicesDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& services) {
  QelBridgeLink& link = manager_.link_;
  // An answer that arrives after the peripheral was forgotten, or during termination, must not
  // move the link on.
  if (link.isTerminating() || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  if (std::find(services.begin(), services.end(), serviceUuid_) == services.end()) {
    link.failLink("Missing service " + std::string(QelBridgeProtocol::kServiceUuid),
                  QelBridgeError::of(QelBridgeError::Kind::missingCharacteristics));
    return;
  }
  link.setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
  // gattAnswerFailed() has just cleared the flag for the finished request; it is set again for the
  // next one.
  gattBusy_ = true;
  radio_->discoverCharacteristics(serviceUuid_, {txUuid_, cmdUuid_});
}

void QelBridgeGatt::characteristicsDiscovered(const QelRemoteIdRadio::Error& error, const std::vector<QelUuid>& found) {
  QelBridgeLink& link = manager_.link_;
  if (link.isTerminating() || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  hasTx_ = std::find(found.begin(), found.end(), txUuid_) != found.end();
  hasCmd_ = std::find(found.begin(), found.end(), cmdUuid_) != found.end();
  // Finding TX is not enough: the flag stays false until the radio confirms the notifications.
  txNotifying_ = false;
  // Both are required, TX for what the bridge sends and CMD for commands; with one missing the
  // link fails.
  if (hasTx_ && hasCmd_) {
    enableNotifications();
    return;
  }
  link.failLink("Missing TX/CMD characteristics", QelBridgeError::of(QelBridgeError::Kind::missingCharacteristics));
}

void QelBridgeGatt::notificationState(const QelUuid& characteristic, const QelRemoteIdRadio::Error& error,
                                      bool notifying) {
  QelBridgeLink& link = manager_.link_;
  if (link.isTerminating() || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  if (characteristic != txUuid_) return;
  txNotifying_ = notifying;
  // An answer without an error can still say that notifications are off. The link then fails, as
  // nothing from the bridge would arrive, and the same happens if they go off later.
  if (!notifying) {
    link.failLink("TX notifications not enabled", QelBridgeError::of(QelBridgeError::Kind::notReady));
    return;
  }
  link.becameReady();
}

// More than a test: it clears the busy flag on success and failure alike, and on an error has
// already failed the link when it returns true, so the caller just returns.
bool QelBridgeGatt::gattAnswerFailed(const QelRemoteIdRadio::Error& error) {
  gattBusy_ = false;
  if (!error) return false;
  manager_.link_.failLink(*error, QelBridgeError::of(QelBridgeError::Kind::platform, *error));
  return true;
}
