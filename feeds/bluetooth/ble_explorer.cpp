/*
 * Keeps a list of Bluetooth devices found by a scan and signals when it changes. A scan asked for
 * before the radio is powered on is remembered in a flag and begun by the state callback. Each
 * sighting is merged into the list by device id, and every change of the list goes through one
 * setter that emits the signal.
 */
#include "feeds/bluetooth/ble_explorer.h"

#include <algorithm>
#include <utility>

#include "feeds/bluetooth/qt_bluetooth_radio.h"
#include "model/bluetooth_peripheral.h"

QelBleExplorer& QelBleExplorer::shared() {
  static QelBleExplorer* const explorer =
      new QelBleExplorer([] { return std::make_unique<QelQtBluetoothRadio>(); });  // kept for the process
  return *explorer;
}

// Without a factory, or when it returns null, there is no radio, and starting or stopping a scan
// does nothing.
QelBleExplorer::QelBleExplorer(RadioFactory makeRadio, QObject* parent)
    : QObject(parent), radio_(makeRadio ? makeRadio() : nullptr) {
  if (radio_)
    radio_->setHandlers([this](QelRemoteIdRadio::State state) { stateChanged(state); },
                        [](const QelRemoteIdRadio::Advertisement&) {});
}

QelBleExplorer::~QelBleExplorer() {
  if (!radio_) return;
  radio_->stopScan();
  // The state handler captures this, so it is taken off the radio before the object goes.
  radio_->setHandlers(nullptr, nullptr);
}

void QelBleExplorer::startScan() {
  if (!radio_) return;
  if (radio_->state() != QelRemoteIdRadio::State::poweredOn) {
    scanRequested_ = true;
    return;
  }
  // Each new scan begins with an empty list, so devices from an earlier one do not linger.
  setDevices({});
  radio_->startDeviceScan(std::nullopt, [this](const QelRemoteIdRadio::Device& device) { discovered(device); });
}

void QelBleExplorer::stopScan() {
  // Clearing the flag also cancels a scan still waiting for the radio; the list found so far
  // stays.
  scanRequested_ = false;
  if (radio_) radio_->stopScan();
}

void QelBleExplorer::stateChanged(QelRemoteIdRadio::State state) {
  if (state != QelRemoteIdRadio::State::poweredOn) {
    // A request made while the radio was not ready is dropped, not kept for later.
    setDevices({});
    scanRequested_ = false;
    return;
  }
  if (!scanRequested_) return;
  // Cleared before the call because startScan sets it again if the radio reports another state by
  // then.
  scanRequested_ = false;
  startScan();
}

void QelBleExplorer::discovered(const QelRemoteIdRadio::Device& device) {
  const auto id = qelPeripheralIdFromAddress(device.peripheralId);
  if (!id) return;  // no address: nothing this platform could connect to
  DiscoveredDevice entry{*id,
                         device.name ? *device.name : std::string("Unknown"),
                         device.rssi,
                         device.isConnectable,
                         device.serviceUuids,
                         device.manufacturerData,
                         device.txPower};
  auto devices = devices_;
  const auto known =
      std::find_if(devices.begin(), devices.end(), [&](const DiscoveredDevice& d) { return d.id == entry.id; });
  // A device seen again replaces its entry in place, so the order stays that of first discovery.
  if (known != devices.end()) *known = std::move(entry);
  else devices.push_back(std::move(entry));
  setDevices(std::move(devices));
}

void QelBleExplorer::setDevices(std::vector<DiscoveredDevice> devices) {
  // A repeated sighting with identical data, or emptying an empty list, emits no signal.
  if (devices == devices_) return;
  devices_ = std::move(devices);
  Q_EMIT discoveredDevicesChanged();
}
