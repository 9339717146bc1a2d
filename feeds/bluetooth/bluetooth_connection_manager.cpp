/*
 * Builds the parts of the shared bridge link around one radio and guards the work they post to the
 * main thread. Text commands are checked here and passed to the write queue; the link and stream
 * operations go straight to their parts.
 */
#include "feeds/bluetooth/bluetooth_connection_manager.h"

#include <algorithm>
#include <utility>

#include "common/qt/main_queue.h"
#include "feeds/bluetooth/bridge_log.h"
#include "feeds/bluetooth/qt_bluetooth_radio.h"
#include "model/bluetooth_peripheral.h"

namespace bluetooth_connection_manager_detail {

// Warnings and above show by default; the debug line in writeCommand() needs a logging rule.
Q_LOGGING_CATEGORY(bridgeLog, "Tolvane.bluetooth.bridge", QtWarningMsg)

}  // namespace bluetooth_connection_manager_detail

using bluetooth_connection_manager_detail::bridgeLog;

QelBluetoothConnectionManager& QelBluetoothConnectionManager::shared() {
  static auto* manager = new QelBluetoothConnectionManager(
      Environment{[] { return std::make_unique<QelQtBluetoothRadio>(); }, nullptr, nullptr});  // kept for the process
  return *manager;
}

QelBluetoothConnectionManager::QelBluetoothConnectionManager(Environment environment)
    : mainThread_(environment.mainThread ? std::move(environment.mainThread)
                                         : std::shared_ptr<QelExecutor>(QelMainQueue::shared())),
      timers_(environment.timers ? std::move(environment.timers) : QelBridgeTimers::mainThread()),
      gatt_(*this, environment.makeRadio()),
      writes_(gatt_),
      streams_(*this),
      link_(*this) {
  // Comes after all parts are made, because the radio's handlers lead to the link, the write queue
  // and the stream table.
  gatt_.installHandlers();
}

QelBluetoothConnectionManager::~QelBluetoothConnectionManager() {
  // The parts go after this: the retry wait, the CONNECT waits, then the radio's handlers.
  *alive_ = false;
}

void QelBluetoothConnectionManager::post(std::function<void(QelBluetoothConnectionManager&)> work) {
  mainThread_->post([this, alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
    // alive_ is destroyed after the parts, so a successful lock does not prove the manager usable;
    // the flag, cleared first in the destructor, does.
    if (const auto living = alive.lock(); living && *living) work(*this);
  });
}

std::optional<QelUuid> QelBluetoothConnectionManager::connectedPeripheral() const {
  if (state().kind != QelBridgeLinkState::Kind::ready || !gatt_.peripheral()) return std::nullopt;
  return qelPeripheralIdFromAddress(*gatt_.peripheral());
}

void QelBluetoothConnectionManager::writeCommand(std::string_view text, Done done) {
  // Readiness is checked before emptiness: an empty command succeeds without a write on a ready
  // link but gets notReady otherwise. Both answers come before this method returns.
  if (state().kind != QelBridgeLinkState::Kind::ready || !gatt_.hasCmd()) {
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::notReady));
    return;
  }
  if (text.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  // Logs at most 12 bytes; the precision also bounds the read, as a string_view need not end in a
  // null.
  qCDebug(bridgeLog, "Sending command = %.*s", int(std::min<size_t>(text.size(), 12)), text.data());
  write({std::string(text)}, gatt_.cmdUuid(), std::move(done));
}
