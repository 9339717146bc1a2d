/*
 * Moves one shared Bluetooth link from idle to ready and back. advanceLink looks at the radio, the
 * stream table and the GATT part and starts the next request; the answers come back through the
 * radio callbacks and becameReady. Callers of ensureBleReady wait in bleReadyWaiters_ until the
 * link is ready or fails. A failed or lost connection is cleared away before a retry timer calls
 * advanceLink again. Once tearDown has set isTerminating_, advanceLink does nothing more.
 */
#include "feeds/bluetooth/bridge_link.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "feeds/bluetooth/bluetooth_connection_manager.h"
#include "feeds/bluetooth/bridge_log.h"
#include "model/bluetooth_peripheral.h"

using bluetooth_connection_manager_detail::bridgeLog;

QelBridgeLink::~QelBridgeLink() { cancelRetry(); }

void QelBridgeLink::cancelRetry() {
  if (retryTimer_) manager_.timers_->cancel(*std::exchange(retryTimer_, std::nullopt));
}

void QelBridgeLink::setDesired(std::optional<QelUuid> peripheral, std::string deviceName) {
  desiredPeripheral_ = std::move(peripheral);
  desiredDeviceName_ = std::move(deviceName);
}

void QelBridgeLink::setState(QelBridgeLinkState state) {
  state_ = std::move(state);
  qCDebug(bridgeLog, "link state = %s", state_.description().c_str());
  // Every assignment is told, also of an equal state, in table order.
  manager_.streams_.tellState(state_);
}

// Takes at most one step per call and is called again after each change. With a request under way
// it leaves the next step to the answer; without power or streams it does nothing.
void QelBridgeLink::advanceLink() {
  QelBridgeGatt& gatt = manager_.gatt_;
  if (isTerminating_ || !gatt.isPoweredOn() || manager_.streams_.isEmpty()) return;
  if (gatt.peripheral()) {
    if (gatt.isBusy()) return;  // its answer moves the link on
    if (!gatt.hasCharacteristics()) {
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
      gatt.discoverServices();
    } else if (gatt.isNotifying()) {
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::ready));
      resumeBleReadyWaiters();
    } else {
      gatt.enableNotifications();
    }
    return;
  }
  // A chosen box is connected without a scan if the radio can retrieve its address; otherwise the
  // scan below looks for it.
  if (desiredPeripheral_) {
    const auto address = qelPeripheralAddress(*desiredPeripheral_);
    if (address && gatt.radio().canRetrieve(*address)) {
      gatt.choosePeripheral(*address);
      setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::connecting));
      gatt.connectPeripheral();
      return;
    }
  }
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::scanning));
  gatt.radio().startDeviceScan(gatt.serviceUuid(),
                               [this](const QelRemoteIdRadio::Device& device) { discovered(device); });
}

void QelBridgeLink::discovered(const QelRemoteIdRadio::Device& advertisement) {
  QelBridgeGatt& gatt = manager_.gatt_;
  // Advertisements may still arrive after a match, so only the first match, made while scanning
  // and without a peripheral, gets through.
  if (isTerminating_ || gatt.peripheral() || state_.kind != QelBridgeLinkState::Kind::scanning) return;
  // The chosen box is recognised by its address; only without a choice does the name decide.
  const auto id = qelPeripheralIdFromAddress(advertisement.peripheralId);
  if (desiredPeripheral_) {
    if (id != desiredPeripheral_) return;
  } else if (desiredDeviceName_ && advertisement.name != desiredDeviceName_) {
    return;
  }
  gatt.radio().stopScan();
  // Choosing the peripheral marks the request as under way before the owners hear the new state,
  // so an owner that calls back into advanceLink starts no second request.
  gatt.choosePeripheral(advertisement.peripheralId);
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::connecting));
  gatt.connectPeripheral();
}

void QelBridgeLink::peripheralConnected() {
  if (isTerminating_ || !manager_.gatt_.peripheral()) return;
  bleAttempt_ = 0;
  cancelRetry();
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::discovering));
  manager_.gatt_.discoverServices();
}

void QelBridgeLink::becameReady() {
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::ready));
  // HELLO goes out before the first CONNECT; nothing waits for its answer.
  manager_.post([](QelBluetoothConnectionManager& manager) { manager.writeCommand(QelBridgeProtocol::kHello, {}); });
  // The waiters go first, so that their connect waits are registered. connectStream then also
  // serves streams that lost their id with an earlier link and have no opener waiting.
  resumeBleReadyWaiters();
  manager_.streams_.connectStream();
}

double QelBridgeLink::nextBackoff() {
  ++bleAttempt_;
  // The first failure gives 0.5 * 2^0 = 0.5 s, the sixth 0.5 * 2^5 = 16 s, cut to 10. The exponent
  // stops at 30, so the power stays finite however many attempts fail.
  return std::min(kInitialBackoff * std::pow(2.0, double(std::min<int64_t>(bleAttempt_ - 1, 30))), kMaxBackoff);
}

void QelBridgeLink::peripheralFailedToConnect(const QelRemoteIdRadio::Error& error) {
  if (isTerminating_) return;
  const std::string text = error.value_or("Failed to connect");
  // advanceLink goes on with a stored peripheral instead of connecting anew, so it must be gone
  // before the retry.
  manager_.gatt_.forgetPeripheral();
  manager_.gatt_.resetCharacteristics();
  failLink(text, error ? QelBridgeError::of(QelBridgeError::Kind::platform, *error)
                       : QelBridgeError::of(QelBridgeError::Kind::notConnected));
  scheduleReconnect(nextBackoff());
}

void QelBridgeLink::peripheralDisconnected(const QelRemoteIdRadio::Error& error) {
  if (isTerminating_) return;
  dropLink(error.value_or("Disconnected"), error ? QelBridgeError::of(QelBridgeError::Kind::platform, *error)
                                                 : QelBridgeError::of(QelBridgeError::Kind::notConnected));
}

void QelBridgeLink::dropLink(const std::string& text, const QelBridgeError& error) {
  resetLink();
  manager_.gatt_.forgetPeripheral();
  manager_.writes_.failAllWrites(error);
  failLink(text, error);
  // Asked only now, because the callbacks above may have closed the last stream.
  if (!manager_.streams_.isEmpty()) scheduleReconnect(nextBackoff());
  else setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
}

void QelBridgeLink::scheduleReconnect(double delay) {
  if (isTerminating_) return;
  cancelRetry();
  setState(QelBridgeLinkState::waitingToRetry(delay, bleAttempt_));
  qCDebug(bridgeLog, "after seconds = %g", delay);
  // The flag is checked before any member is touched, so a callback that runs after the manager is
  // gone does nothing.
  retryTimer_ = manager_.timers_->schedule(delay, [this, alive = manager_.alive()] {
    if (const auto living = alive.lock(); !living || !*living) return;
    retryTimer_.reset();
    advanceLink();
  });
}

void QelBridgeLink::radioStateChanged(QelRemoteIdRadio::State state) {
  qCDebug(bridgeLog, "central.state = %d", manager_.gatt_.rawRadioState());
  if (isTerminating_) return;
  // No retry timer is set here: the report that the radio is on again leads to advanceLink below.
  if (state != QelRemoteIdRadio::State::poweredOn) {
    failLink("Bluetooth unavailable (state=" + std::to_string(manager_.gatt_.rawRadioState()) + ")",
             QelBridgeError::of(QelBridgeError::Kind::bluetoothUnavailable));
    return;
  }
  advanceLink();
}

void QelBridgeLink::ensureBleReady(QelBridgeDone done) {
  QelBridgeGatt& gatt = manager_.gatt_;
  if (!gatt.isPoweredOn()) {
    setState(QelBridgeLinkState::failed("Bluetooth not powered on (state=" +
                                        std::to_string(gatt.rawRadioState()) + ")"));
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::bluetoothUnavailable));
    return;
  }
  if (state_.kind == QelBridgeLinkState::Kind::ready && gatt.peripheral() && gatt.hasCharacteristics()) {
    if (done) done(std::nullopt);
    return;
  }
  // Queued before the step, because advanceLink may find notifications already on and resume the
  // waiters within this call.
  bleReadyWaiters_.push_back(std::move(done));
  advanceLink();
}

void QelBridgeLink::resumeBleReadyWaiters() {
  // The list is emptied first: a waiter may call ensureBleReady again, and adding to the vector
  // being walked would break the loop.
  auto waiters = std::exchange(bleReadyWaiters_, {});
  for (auto& waiter : waiters)
    if (waiter) waiter(std::nullopt);
}

void QelBridgeLink::failLink(const std::string& text, const QelBridgeError& error) {
  setState(QelBridgeLinkState::failed(text));
  failBleReadyWaiters(error);
}

void QelBridgeLink::failBleReadyWaiters(const QelBridgeError& error) {
  auto waiters = std::exchange(bleReadyWaiters_, {});
  for (auto& waiter : waiters)
    if (waiter) waiter(error);
}

void QelBridgeLink::resetLink() {
  manager_.gatt_.resetCharacteristics();
  manager_.streams_.linkReset();
}

void QelBridgeLink::disconnectLink() {
  QelBridgeGatt& gatt = manager_.gatt_;
  // The radio is told to stop before the peripheral and the state are cleared, since these two
  // decide which request there is to stop.
  cancelRetry();
  if (gatt.peripheral()) gatt.radio().cancelConnection();
  if (state_.kind == QelBridgeLinkState::Kind::scanning) gatt.radio().stopScan();
  gatt.forgetPeripheral();
  resetLink();
  // Writes still queued for the dropped connection can never be answered.
  manager_.writes_.failAllWrites(QelBridgeError::of(QelBridgeError::Kind::notConnected));
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
}

void QelBridgeLink::tearDown() {
  QelBridgeGatt& gatt = manager_.gatt_;
  if (isTerminating_) return;
  // Set before anything is stopped, so that the callbacks run below can't start a connection, a
  // retry or a new stream.
  isTerminating_ = true;
  cancelRetry();
  gatt.radio().stopScan();
  if (gatt.peripheral()) gatt.radio().cancelConnection();
  gatt.forgetPeripheral();
  manager_.streams_.clearStreams();
  resetLink();
  setState(QelBridgeLinkState::of(QelBridgeLinkState::Kind::idle));
  const auto notConnected = QelBridgeError::of(QelBridgeError::Kind::notConnected);
  failBleReadyWaiters(notConnected);
  manager_.streams_.failWaits(notConnected);
  manager_.writes_.failAllWrites(notConnected);
}
