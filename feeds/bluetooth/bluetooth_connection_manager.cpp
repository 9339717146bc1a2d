#include "feeds/bluetooth/bluetooth_connection_manager.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/decimal_text.h"
#include "common/qt/main_queue.h"
#include "feeds/bluetooth/qt_bluetooth_radio.h"
#include "model/bluetooth_peripheral.h"

namespace bluetooth_connection_manager_detail {

// Off unless asked for (QT_LOGGING_RULES="Tolvane.bluetooth.bridge.debug=true").
Q_LOGGING_CATEGORY(bridgeLog, "Tolvane.bluetooth.bridge", QtWarningMsg)

}  // namespace bluetooth_connection_manager_detail

using bluetooth_connection_manager_detail::bridgeLog;

std::string QelBridgeError::localizedDescription() const {
  switch (kind) {
    case Kind::remoteError: return "Peripheral error: " + text;
    case Kind::bluetoothUnavailable: return "Bluetooth is unavailable or powered off.";
    case Kind::notReady: return "BLE link is not ready.";
    case Kind::notConnected: return "Not connected to peripheral.";
    case Kind::missingCharacteristics: return "Missing expected BLE characteristics.";
    case Kind::connectTimeout: return "Timed out waiting for CONNECTED response.";
    case Kind::unknownStream: return "Unknown stream token.";
    case Kind::duplicateStream: return "Duplicate stream";
    case Kind::alreadyConnecting: return "Already connecting";
    case Kind::invalidHost:
      return "The host \"" + text + "\" can't be reached through the Bluetooth bridge: it can't contain \":\".";
    case Kind::platform: return text;
  }
  return text;
}

std::string QelBridgeLinkState::description() const {
  switch (kind) {
    case Kind::waitingToRetry: {
      return "waitingToRetry(" + qelFixedDecimalText(seconds, 6) + ", " +
             std::to_string(attempt) + ")";
    }
    case Kind::failed: return "failed(" + message + ")";
    case Kind::idle: return "idle";
    case Kind::scanning: return "scanning";
    case Kind::connecting: return "connecting";
    case Kind::discovering: return "discovering";
    case Kind::ready: return "ready";
  }
  return {};
}

QelBluetoothConnectionManager& QelBluetoothConnectionManager::shared() {
  static auto* manager = new QelBluetoothConnectionManager(
      Environment{[] { return std::make_unique<QelQtBluetoothRadio>(); }, nullptr, nullptr});  // kept for the process
  return *manager;
}

QelBluetoothConnectionManager::QelBluetoothConnectionManager(Environment environment)
    : mainThread_(environment.mainThread ? std::move(environment.mainThread)
                                         : std::shared_ptr<QelExecutor>(QelMainQueue::shared())),
      timers_(environment.timers ? std::move(environment.timers) : QelBridgeTimers::mainThread()) {
  radio_ = environment.makeRadio();
  QelRemoteIdRadio::GattHandlers gatt;
  gatt.connected = [this] { peripheralConnected(); };
  gatt.failedToConnect = [this](const QelRemoteIdRadio::Error& e) { peripheralFailedToConnect(e); };
  gatt.disconnected = [this](const QelRemoteIdRadio::Error& e) { peripheralDisconnected(e); };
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
    if (c == txUuid_ && !value.empty()) reassembler_.feed(value, *this);
  };
  gatt.written = [this](const QelUuid& c, const QelRemoteIdRadio::Error& e) { written(c, e); };
  radio_->setGattHandlers(std::move(gatt));
  radio_->setHandlers([this](QelRemoteIdRadio::State s) { radioStateChanged(s); }, nullptr);
}

QelBluetoothConnectionManager::~QelBluetoothConnectionManager() {
  *alive_ = false;
  if (retryTimer_) timers_->cancel(*retryTimer_);
  for (auto& [token, wait] : pendingStreamIdContinuations_) timers_->cancel(wait.timeout);
  radio_->setGattHandlers({});
  radio_->setHandlers(nullptr, nullptr);
}

void QelBluetoothConnectionManager::post(std::function<void(QelBluetoothConnectionManager&)> work) {
  mainThread_->post([this, alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
    if (const auto living = alive.lock(); living && *living) work(*this);
  });
}

std::optional<QelUuid> QelBluetoothConnectionManager::connectedPeripheral() const {
  if (state_.kind != QelBridgeLinkState::Kind::ready || !peripheral_) return std::nullopt;
  return qelPeripheralIdFromAddress(*peripheral_);
}

bool QelBluetoothConnectionManager::isPoweredOn() const {
  return radio_->state() == QelRemoteIdRadio::State::poweredOn;
}

int QelBluetoothConnectionManager::rawRadioState() const {
  // The numbers the platform's own state values have.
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

void QelBluetoothConnectionManager::setState(QelBridgeLinkState state) {
  state_ = std::move(state);
  qCDebug(bridgeLog, "link state = %s", state_.description().c_str());
  // Every assignment is told, also of an equal state, in table order.
  for (const auto& [token, record] : streams_)
    if (const auto owner = record.owner.lock()) owner->bridgeStateChanged(state_);
}

void QelBluetoothConnectionManager::advanceLink() {
  if (isTerminating_ || !isPoweredOn() || streams_.empty()) return;
  if (peripheral_) {
    if (gattBusy_) return;  // its answer moves the link on
    if (!hasTx_ || !hasCmd_) {
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
      gattBusy_ = true;
      radio_->discoverServices(serviceUuid_);
    } else if (txNotifying_) {
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::ready));
      resumeBleReadyWaiters();
    } else {
      gattBusy_ = true;
      radio_->setNotify(serviceUuid_, txUuid_, true);
    }
    return;
  }
  if (desiredPeripheral_) {
    const auto address = qelPeripheralAddress(*desiredPeripheral_);
    if (address && radio_->canRetrieve(*address)) {
      peripheral_ = *address;
      gattBusy_ = true;
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::connecting));
      radio_->connectPeripheral(*address);
      return;
    }
  }
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::scanning));
  radio_->startDeviceScan(serviceUuid_, [this](const QelRemoteIdRadio::Device& device) { discovered(device); });
}

void QelBluetoothConnectionManager::discovered(const QelRemoteIdRadio::Device& advertisement) {
  if (isTerminating_ || peripheral_ || state_.kind != QelBridgeLinkState::Kind::scanning) return;
  // The chosen box is recognised by its address; only without a choice does the name decide.
  const auto id = qelPeripheralIdFromAddress(advertisement.peripheralId);
  if (desiredPeripheral_) {
    if (id != desiredPeripheral_) return;
  } else if (desiredDeviceName_ && advertisement.name != desiredDeviceName_) {
    return;
  }
  radio_->stopScan();
  peripheral_ = advertisement.peripheralId;
  gattBusy_ = true;
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::connecting));
  radio_->connectPeripheral(advertisement.peripheralId);
}

void QelBluetoothConnectionManager::peripheralConnected() {
  if (isTerminating_ || !peripheral_) return;
  bleAttempt_ = 0;
  if (retryTimer_) timers_->cancel(*std::exchange(retryTimer_, std::nullopt));
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
  gattBusy_ = true;
  radio_->discoverServices(serviceUuid_);
}

void QelBluetoothConnectionManager::servicesDiscovered(const QelRemoteIdRadio::Error& error,
                                                       const std::vector<QelUuid>& services) {
  if (isTerminating_ || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  if (std::find(services.begin(), services.end(), serviceUuid_) == services.end()) {
    failLink("Missing service " + std::string(QelBridgeProtocol::kServiceUuid),
             QelBridgeError::of(QelBridgeError::Kind::missingCharacteristics));
    return;
  }
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
  gattBusy_ = true;
  radio_->discoverCharacteristics(serviceUuid_, {txUuid_, cmdUuid_});
}

void QelBluetoothConnectionManager::characteristicsDiscovered(const QelRemoteIdRadio::Error& error,
                                                              const std::vector<QelUuid>& found) {
  if (isTerminating_ || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  hasTx_ = std::find(found.begin(), found.end(), txUuid_) != found.end();
  hasCmd_ = std::find(found.begin(), found.end(), cmdUuid_) != found.end();
  txNotifying_ = false;
  if (hasTx_ && hasCmd_) {
    gattBusy_ = true;
    radio_->setNotify(serviceUuid_, txUuid_, true);
    return;
  }
  failLink("Missing TX/CMD characteristics", QelBridgeError::of(QelBridgeError::Kind::missingCharacteristics));
}

void QelBluetoothConnectionManager::notificationState(const QelUuid& characteristic,
                                                      const QelRemoteIdRadio::Error& error, bool notifying) {
  if (isTerminating_ || !peripheral_) return;
  if (gattAnswerFailed(error)) return;
  if (characteristic != txUuid_) return;
  txNotifying_ = notifying;
  if (!notifying) {
    failLink("TX notifications not enabled", QelBridgeError::of(QelBridgeError::Kind::notReady));
    return;
  }
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::ready));
  // HELLO goes out before the first CONNECT; nothing waits for its answer.
  post([](QelBluetoothConnectionManager& manager) { manager.writeCommand(QelBridgeProtocol::kHello, {}); });
  resumeBleReadyWaiters();
  connectStream();
}

double QelBluetoothConnectionManager::nextBackoff() {
  ++bleAttempt_;
  return std::min(kInitialBackoff * std::pow(2.0, double(std::min<int64_t>(bleAttempt_ - 1, 30))), kMaxBackoff);
}

void QelBluetoothConnectionManager::peripheralFailedToConnect(const QelRemoteIdRadio::Error& error) {
  if (isTerminating_) return;
  const std::string text = error.value_or("Failed to connect");
  peripheral_.reset();
  gattBusy_ = false;
  hasTx_ = hasCmd_ = txNotifying_ = false;
  failLink(text, error ? QelBridgeError::of(QelBridgeError::Kind::platform, *error)
                       : QelBridgeError::of(QelBridgeError::Kind::notConnected));
  scheduleReconnect(nextBackoff());
}

void QelBluetoothConnectionManager::peripheralDisconnected(const QelRemoteIdRadio::Error& error) {
  if (isTerminating_) return;
  dropLink(error.value_or("Disconnected"), error ? QelBridgeError::of(QelBridgeError::Kind::platform, *error)
                                                 : QelBridgeError::of(QelBridgeError::Kind::notConnected));
}

void QelBluetoothConnectionManager::dropLink(const std::string& text, const QelBridgeError& error) {
  resetLink();
  peripheral_.reset();
  gattBusy_ = false;
  failAllWrites(error);
  failLink(text, error);
  if (!streams_.empty()) scheduleReconnect(nextBackoff());
  else setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
}

void QelBluetoothConnectionManager::scheduleReconnect(double delay) {
  if (isTerminating_) return;
  if (retryTimer_) timers_->cancel(*std::exchange(retryTimer_, std::nullopt));
  setState(QelBridgeLinkState::waitingToRetry(delay, bleAttempt_));
  qCDebug(bridgeLog, "after seconds = %g", delay);
  retryTimer_ = timers_->schedule(delay, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (const auto living = alive.lock(); !living || !*living) return;
    retryTimer_.reset();
    advanceLink();
  });
}

void QelBluetoothConnectionManager::radioStateChanged(QelRemoteIdRadio::State state) {
  qCDebug(bridgeLog, "central.state = %d", rawRadioState());
  if (isTerminating_) return;
  if (state != QelRemoteIdRadio::State::poweredOn) {
    failLink("Bluetooth unavailable (state=" + std::to_string(rawRadioState()) + ")",
             QelBridgeError::of(QelBridgeError::Kind::bluetoothUnavailable));
    return;
  }
  advanceLink();
}

void QelBluetoothConnectionManager::ensureBleReady(Done done) {
  if (!isPoweredOn()) {
    setState(QelBridgeLinkState::failed("Bluetooth not powered on (state=" + std::to_string(rawRadioState()) + ")"));
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::bluetoothUnavailable));
    return;
  }
  if (state_.kind == QelBridgeLinkState::Kind::ready && peripheral_ && hasTx_ && hasCmd_) {
    if (done) done(std::nullopt);
    return;
  }
  bleReadyWaiters_.push_back(std::move(done));
  advanceLink();
}

void QelBluetoothConnectionManager::resumeBleReadyWaiters() {
  auto waiters = std::exchange(bleReadyWaiters_, {});
  for (auto& waiter : waiters)
    if (waiter) waiter(std::nullopt);
}

void QelBluetoothConnectionManager::failLink(const std::string& text, const QelBridgeError& error) {
  setState(QelBridgeLinkState::failed(text));
  failBleReadyWaiters(error);
}

bool QelBluetoothConnectionManager::gattAnswerFailed(const QelRemoteIdRadio::Error& error) {
  gattBusy_ = false;
  if (!error) return false;
  failLink(*error, QelBridgeError::of(QelBridgeError::Kind::platform, *error));
  return true;
}

void QelBluetoothConnectionManager::failBleReadyWaiters(const QelBridgeError& error) {
  auto waiters = std::exchange(bleReadyWaiters_, {});
  for (auto& waiter : waiters)
    if (waiter) waiter(error);
}

void QelBluetoothConnectionManager::writeCommand(std::string_view text, Done done) {
  if (state_.kind != QelBridgeLinkState::Kind::ready || !hasCmd_) {
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::notReady));
    return;
  }
  if (text.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  qCDebug(bridgeLog, "Sending command = %.*s", int(std::min<size_t>(text.size(), 12)), text.data());
  write({std::string(text)}, cmdUuid_, std::move(done));
}

void QelBluetoothConnectionManager::write(std::vector<std::string> frames, const QelUuid& characteristic,
                                          Done done) {
  if (!peripheral_) {
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::notConnected));
    return;
  }
  if (frames.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  std::optional<uint64_t> batch;
  if (frames.size() > 1) batch = nextBatch_++;
  for (size_t i = 0; i < frames.size(); ++i) {
    WriteRequest request{std::move(frames[i]), characteristic, nullptr, batch};
    if (i + 1 == frames.size()) request.continuation = std::move(done);
    writeQueue_.push_back(std::move(request));
  }
  if (!writeInFlight_) pumpWrites();
}

void QelBluetoothConnectionManager::pumpWrites() {
  if (writeInFlight_ || writeQueue_.empty()) return;
  writeInFlight_ = std::move(writeQueue_.front());
  writeQueue_.pop_front();
  radio_->writeValue(serviceUuid_, writeInFlight_->characteristic, writeInFlight_->data);
}

void QelBluetoothConnectionManager::written(const QelUuid&, const QelRemoteIdRadio::Error& error) {
  if (!writeInFlight_) return;
  WriteRequest request = std::move(*writeInFlight_);
  writeInFlight_.reset();
  if (!error) {
    if (request.continuation) request.continuation(std::nullopt);
  } else {
    const auto failure = QelBridgeError::of(QelBridgeError::Kind::platform, *error);
    Done continuation = std::move(request.continuation);
    if (request.batch) {
      for (auto it = writeQueue_.begin(); it != writeQueue_.end();) {
        if (it->batch == request.batch) {
          if (it->continuation) continuation = std::move(it->continuation);
          it = writeQueue_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (continuation) continuation(failure);
  }
  pumpWrites();
}

void QelBluetoothConnectionManager::failAllWrites(const QelBridgeError& error) {
  std::vector<Done> continuations;
  if (writeInFlight_ && writeInFlight_->continuation) continuations.push_back(std::move(writeInFlight_->continuation));
  writeInFlight_.reset();
  for (auto& request : writeQueue_)
    if (request.continuation) continuations.push_back(std::move(request.continuation));
  writeQueue_.clear();
  for (auto& continuation : continuations) continuation(error);
}

void QelBluetoothConnectionManager::resetLink() {
  hasTx_ = hasCmd_ = txNotifying_ = false;
  streamIdToToken_.clear();
  reassembler_.reset();
  std::vector<std::shared_ptr<QelBridgeStream>> owners;
  for (auto& [token, record] : streams_) {
    record.streamId.reset();
    record.connectInFlight = false;
    if (auto owner = record.owner.lock()) owners.push_back(std::move(owner));
  }
  for (const auto& owner : owners) owner->linkLost();
}

void QelBluetoothConnectionManager::disconnectLink() {
  if (retryTimer_) timers_->cancel(*std::exchange(retryTimer_, std::nullopt));
  if (peripheral_) radio_->cancelConnection();
  if (state_.kind == QelBridgeLinkState::Kind::scanning) radio_->stopScan();
  peripheral_.reset();
  gattBusy_ = false;
  resetLink();
  // Writes still queued for the dropped connection can never be answered.
  failAllWrites(QelBridgeError::of(QelBridgeError::Kind::notConnected));
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
}

void QelBluetoothConnectionManager::tearDown() {
  if (isTerminating_) return;
  isTerminating_ = true;
  if (retryTimer_) timers_->cancel(*std::exchange(retryTimer_, std::nullopt));
  radio_->stopScan();
  if (peripheral_) radio_->cancelConnection();
  peripheral_.reset();
  gattBusy_ = false;
  streams_.clear();
  resetLink();
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
  const auto notConnected = QelBridgeError::of(QelBridgeError::Kind::notConnected);
  failBleReadyWaiters(notConnected);
  auto waits = std::exchange(pendingStreamIdContinuations_, {});
  for (auto& [token, wait] : waits) {
    timers_->cancel(wait.timeout);
    if (wait.done) wait.done(std::nullopt, notConnected);
  }
  failAllWrites(notConnected);
}

void QelBluetoothConnectionManager::overflow() {
  qCDebug(bridgeLog, "A DATA notification announced more than %lld bytes; resetting the link",
          static_cast<long long>(QelBridgeProtocol::kMaxNotification));
  if (peripheral_) radio_->cancelConnection();
  dropLink("The receiver sent an oversized message", QelBridgeError::of(QelBridgeError::Kind::notConnected));
}

void QelBluetoothConnectionManager::malformed(std::string_view header) {
  if (!bridgeLog().isDebugEnabled()) return;
  const QByteArray hex = QByteArray(header.data(), qsizetype(header.size())).toHex(' ');
  qCDebug(bridgeLog, "Unreadable notification, header: %s", hex.constData());
}

void QelBluetoothConnectionManager::unsupported(std::string_view name) {
  if (!bridgeLog().isDebugEnabled()) return;
  const std::string shown(name.substr(0, 24));
  qCDebug(bridgeLog, "Unsupported command = '%s'", shown.c_str());
}
