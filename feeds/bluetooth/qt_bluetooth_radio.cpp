/*
 * Adapts Qt's Bluetooth classes to the radio's own handlers, for scanning and for one GATT
 * connection at a time. One discovery agent serves both kinds of scan; deliver() records each
 * device heard, then filters it by the scan currently wanted. A connection runs in steps, each
 * awaiting the handler of the one before: connect, discover services, discover characteristics,
 * then notify and write. The flags connected_ and discoveringServices_ tell which step a Qt error
 * belongs to. Replacing or cancelling a connection goes through dropController(), which silences
 * the old controller first.
 */
#include "feeds/bluetooth/qt_bluetooth_radio.h"

#include <QtBluetooth/QBluetoothUuid>
#include <QtBluetooth/QLowEnergyCharacteristic>
#include <QtBluetooth/QLowEnergyDescriptor>
#include <QtCore/QTimer>

#include <map>
#include <utility>

namespace qt_bluetooth_radio_detail {

// Every device heard by any discovery of the process, by address: what a connection needs.
std::map<std::string, QBluetoothDeviceInfo>& seenDevices() {
  // Shared by all radios of the process and kept until it ends, so one radio can connect to a
  // device that another one heard.
  static std::map<std::string, QBluetoothDeviceInfo> seen;
  return seen;
}

QBluetoothUuid qtUuid(const QelUuid& uuid) {
  return QBluetoothUuid(QUuid::fromString(QString::fromStdString(uuid.text())));
}

std::optional<QelUuid> ourUuid(const QBluetoothUuid& uuid) {
  // Qt's default text form has braces, so the form without them is asked for. A text that does not
  // parse gives nothing, and callers skip that UUID.
  return QelUuid::parse(uuid.toString(QUuid::WithoutBraces).toStdString());
}

// This text is both the key in seenDevices() and the peripheralId of a device scan, so an address
// handed out there finds its entry again on connecting.
std::string addressText(const QBluetoothDeviceInfo& info) {
  return info.address().toString().toUpper().toStdString();
}

}  // namespace qt_bluetooth_radio_detail

using qt_bluetooth_radio_detail::ourUuid;
using qt_bluetooth_radio_detail::qtUuid;

QelQtBluetoothRadio::QelQtBluetoothRadio() = default;

QelQtBluetoothRadio::~QelQtBluetoothRadio() {
  dropController();
  if (agent_) {
    // Signals are cut before the stop, so no handler of the agent runs on a radio that is being
    // torn down.
    agent_->disconnect(this);
    if (agent_->isActive()) agent_->stop();
  }
}

void QelQtBluetoothRadio::setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) {
  onState_ = std::move(onState);
  onAdvertisement_ = std::move(onAdvertisement);
  // Created once: a second call swaps the handlers without connecting the mode signal twice.
  if (!local_) {
    local_ = std::make_unique<QBluetoothLocalDevice>();
    connect(local_.get(), &QBluetoothLocalDevice::hostModeStateChanged, this, [this] { readState(); });
  }
  // The first state follows, as the platform's answer would.
  QTimer::singleShot(0, this, [this] { readState(); });
}

void QelQtBluetoothRadio::readState() {
  if (!local_ || !local_->isValid()) {
    setState(State::unsupported);
    return;
  }
  // Every host mode other than powered off counts as on, whether or not the adapter is connectable
  // or discoverable.
  setState(local_->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::poweredOff
                                                                       : State::poweredOn);
}

void QelQtBluetoothRadio::setState(State state) {
  // Stands before the equality test, so a running discovery is stopped even when the state
  // repeats, and before the handler, which then finds the scan already ended.
  if (state != State::poweredOn && agent_ && agent_->isActive()) agent_->stop();
  if (state == state_) return;
  // Stored before the call, so that code run by the handler already sees the new state. Repeated
  // states are not reported.
  state_ = state;
  if (onState_) onState_(state);
}

bool QelQtBluetoothRadio::isScanning() const { return agent_ && agent_->isActive(); }

void QelQtBluetoothRadio::startScan(uint16_t serviceUuid) {
  serviceUuid_ = serviceUuid;
  deviceScan_ = false;
  wantsScan_ = true;
  ensureAgent();
  // A running discovery is kept. It carries no filter of its own: deliver() reads the scan fields
  // for each device, so a new target or a change of scan kind takes effect with the next report.
  if (!agent_->isActive()) agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QelQtBluetoothRadio::startDeviceScan(const std::optional<QelUuid>& service, DeviceHandler onDevice) {
  onDevice_ = std::move(onDevice);
  deviceScan_ = true;
  deviceService_ = service;
  wantsScan_ = true;
  ensureAgent();
  if (!agent_->isActive()) agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QelQtBluetoothRadio::ensureAgent() {
  if (!agent_) {
    // A default-constructed address makes Qt use the default adapter.
    agent_ = std::make_unique<QBluetoothDeviceDiscoveryAgent>(local_ ? local_->address() : QBluetoothAddress());
    agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) { deliver(info); });
    // Qt announces a device once as discovered and reports later changes as updates; without this
    // connection its further advertisements would be missed.
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { deliver(info); });
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error error) { handleError(error); });
    // A discovery that ends by itself is taken up again while wanted.
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::finished, this, [this] {
      // Both conditions are needed: stopScan() clears the first, and a radio that is off or in
      // error fails the second, so neither ends in a restart.
      if (wantsScan_ && state_ == State::poweredOn)
        agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    });
  }
}

void QelQtBluetoothRadio::stopScan() {
  // Cleared before the stop, so a late finished signal does not restart the discovery and a late
  // device is recorded but not reported.
  wantsScan_ = false;
  if (agent_ && agent_->isActive()) agent_->stop();
}

void QelQtBluetoothRadio::handleError(QBluetoothDeviceDiscoveryAgent::Error error) {
  using E = QBluetoothDeviceDiscoveryAgent;
  switch (error) {
    case E::NoError:
      return;
    case E::PoweredOffError:
      setState(State::poweredOff);
      return;
    case E::MissingPermissionsError:
      setState(State::unauthorized);
      return;
    case E::InvalidBluetoothAdapterError:
    case E::UnsupportedPlatformError:
    case E::UnsupportedDiscoveryMethod:
      setState(State::unsupported);
      return;
    default:
      break;
  }
  // Any other error is treated as passing: the state leaves poweredOn, which stops the agent, and
  // is read anew after kRetryMs. If the adapter is on by then, that is a change of state, so the
  // handler is called again. The timer is bound to this radio and does not fire once it is
  // destroyed.
  setState(State::resetting);
  QTimer::singleShot(kRetryMs, this, [this] { readState(); });
}

void QelQtBluetoothRadio::deliver(const QBluetoothDeviceInfo& info) {
  // Recorded before any filter, so a device that the current scan passes over can still be
  // connected to. A newer report replaces the older one.
  qt_bluetooth_radio_detail::seenDevices()[qt_bluetooth_radio_detail::addressText(info)] = info;
  if (!wantsScan_) return;
  if (deviceScan_) {
    if (!onDevice_) return;
    const QList<QBluetoothUuid> services = info.serviceUuids();
    // Without a wanted service, all devices pass.
    if (deviceService_ && !services.contains(qtUuid(*deviceService_))) return;
    Device device;
    device.peripheralId = qt_bluetooth_radio_detail::addressText(info);
    device.rssi = info.rssi();
    if (!info.name().isEmpty()) device.name = info.name().toStdString();
    for (const QBluetoothUuid& uuid : services)
      if (const auto ours = ourUuid(uuid)) device.serviceUuids.push_back(*ours);
    const auto makers = info.manufacturerIds();
    if (!makers.isEmpty()) {
      // As the platform's advertisement carries it: the company code (little-endian), then the data.
      const quint16 maker = makers.first();
      // A company code of 0x1234 becomes the bytes 0x34, 0x12. Only the first manufacturer entry
      // is passed on.
      std::vector<uint8_t> data{uint8_t(maker & 0xFF), uint8_t(maker >> 8)};
      const QByteArray bytes = info.manufacturerData(maker);
      data.insert(data.end(), bytes.begin(), bytes.end());
      device.manufacturerData = std::move(data);
    }
    onDevice_(device);
    return;
  }
  if (!onAdvertisement_) return;
  // The cast selects Qt's constructor for 16-bit UUIDs, which expands the number to the full
  // Bluetooth UUID under which the service data is filed.
  const QByteArray data = info.serviceData(QBluetoothUuid(quint16(serviceUuid_)));
  if (data.isEmpty()) return;
  Advertisement advertisement;
  advertisement.peripheralId = info.address().toString().toStdString();
  advertisement.serviceData.emplace_back(
      serviceUuid_, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()),
                                         reinterpret_cast<const uint8_t*>(data.constData()) + data.size()));
  advertisement.rssi = info.rssi();
  onAdvertisement_(advertisement);
}

// ---------------------------------------------------------------------------------------------
// GATT

bool QelQtBluetoothRadio::canRetrieve(const std::string& address) const {
  // True once the device has been heard in this process, which does not mean that it is in range
  // now. The address must be in the upper-case form of the keys.
  return qt_bluetooth_radio_detail::seenDevices().count(address) > 0;
}

void QelQtBluetoothRadio::dropController() {
  service_.reset();
  if (controller_) {
    // Cut before disconnecting, so an end asked for here does not call gatt_.disconnected.
    controller_->disconnect(this);
    controller_->disconnectFromDevice();
    // Ownership passes to the event loop, because this can be reached from a handler that one of
    // the controller's own signals is still running.
    controller_.release()->deleteLater();
  }
  connected_ = false;
  discoveringServices_ = false;
}

void QelQtBluetoothRadio::connectPeripheral(const std::string& address) {
  // An earlier connection ends here without a callback, and both flags start again at false.
  dropController();
  const auto& seen = qt_bluetooth_radio_detail::seenDevices();
  QBluetoothDeviceInfo info;
  if (const auto found = seen.find(address); found != seen.end()) {
    info = found->second;
  } else {
    // A device not heard before is described by its address alone. It must be marked as Low
    // Energy, since the central role requires such a device.
    info = QBluetoothDeviceInfo(QBluetoothAddress(QString::fromStdString(address)), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
  }
  controller_.reset(QLowEnergyController::createCentral(info, local_ ? local_->address() : QBluetoothAddress()));
  QLowEnergyController* controller = controller_.get();
  connect(controller, &QLowEnergyController::connected, this, [this] {
    connected_ = true;
    if (gatt_.connected) gatt_.connected();
  });
  connect(controller, &QLowEnergyController::disconnected, this, [this] {
    // Also keeps a loss from being reported twice: when errorOccurred has already reported it,
    // connected_ is false by now.
    if (!connected_) return;  // a failed attempt reports through errorOccurred
    connected_ = false;
    service_.reset();
    if (gatt_.disconnected) gatt_.disconnected(std::nullopt);
  });
  connect(controller, &QLowEnergyController::errorOccurred, this, [this, controller](QLowEnergyController::Error) {
    const std::string text = controller->errorString().toStdString();
    // The step under way decides which handler hears of the error. During service discovery
    // connected_ stays true, so a disconnect that follows is still reported by itself.
    if (discoveringServices_) {
      discoveringServices_ = false;
      if (gatt_.servicesDiscovered) gatt_.servicesDiscovered(text, {});
      return;
    }
    if (connected_) {
      connected_ = false;
      service_.reset();
      if (gatt_.disconnected) gatt_.disconnected(text);
    } else if (gatt_.failedToConnect) {
      gatt_.failedToConnect(text.empty() ? std::nullopt : std::optional<std::string>(text));
    }
  });
  connect(controller, &QLowEnergyController::discoveryFinished, this, [this, controller] {
    // The flag allows one answer for each request: after an error has answered, a late finish is
    // ignored.
    if (!discoveringServices_) return;
    discoveringServices_ = false;
    std::vector<QelUuid> services;
    for (const QBluetoothUuid& uuid : controller->services())
      if (const auto ours = ourUuid(uuid)) services.push_back(*ours);
    if (gatt_.servicesDiscovered) gatt_.servicesDiscovered(std::nullopt, services);
  });
  // Comes last, so that signals raised during the call already find their handlers.
  controller->connectToDevice();
}

void QelQtBluetoothRadio::cancelConnection() { dropController(); }

// The wanted service is not used to narrow the search: all services are discovered and the caller
// picks from the list.
void QelQtBluetoothRadio::discoverServices(const QelUuid&) {
  if (!controller_) return;
  // Set before the request, so an error raised during the call counts as a failed discovery and
  // not as a lost connection.
  discoveringServices_ = true;
  service_.reset();
  controller_->discoverServices();
}

void QelQtBluetoothRadio::discoverCharacteristics(const QelUuid& service, const std::vector<QelUuid>& wanted) {
  if (!controller_) return;
  // Qt gives a null object for a service it has not discovered, so discoverServices() must have
  // finished on this connection.
  service_.reset(controller_->createServiceObject(qtUuid(service)));
  if (!service_) {
    // Answered from the event loop, so the caller's handler does not run inside the caller's own
    // call.
    QTimer::singleShot(0, this, [this] {
      if (gatt_.characteristicsDiscovered) gatt_.characteristicsDiscovered("Missing service", {});
    });
    return;
  }
  QLowEnergyService* object = service_.get();
  connect(object, &QLowEnergyService::stateChanged, this, [this, object, wanted](QLowEnergyService::ServiceState state) {
    // The signal also fires for earlier stages; characteristics can be looked up only after the
    // details have been read.
    if (state != QLowEnergyService::RemoteServiceDiscovered) return;
    std::vector<QelUuid> found;
    // The result keeps the order of the wanted list. A characteristic that is not there is left
    // out, without an error.
    for (const QelUuid& uuid : wanted)
      if (object->characteristic(qtUuid(uuid)).isValid()) found.push_back(uuid);
    if (gatt_.characteristicsDiscovered) gatt_.characteristicsDiscovered(std::nullopt, found);
  });
  connect(object, &QLowEnergyService::characteristicChanged, this,
          [this](const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
            const auto uuid = ourUuid(characteristic.uuid());
            // The view points into Qt's array and ends with this call; a handler that keeps the
            // value must copy it.
            if (uuid && gatt_.valueUpdated)
              gatt_.valueUpdated(*uuid, std::string_view(value.constData(), size_t(value.size())));
          });
  connect(object, &QLowEnergyService::characteristicWritten, this,
          [this](const QLowEnergyCharacteristic& characteristic, const QByteArray&) {
            const auto uuid = ourUuid(characteristic.uuid());
            if (uuid && gatt_.written) gatt_.written(*uuid, std::nullopt);
          });
  connect(object, &QLowEnergyService::descriptorWritten, this,
          [this](const QLowEnergyDescriptor& descriptor, const QByteArray& value) {
            if (descriptor.type() != QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration) return;
            // The signal names the descriptor but not its characteristic, so the answer is given
            // for the latest setNotify(). One such request must be answered before the next is
            // made.
            if (notifyCharacteristic_ && gatt_.notificationState)
              gatt_.notificationState(*notifyCharacteristic_, std::nullopt,
                                      value == QLowEnergyCharacteristic::CCCDEnableNotification);
          });
  connect(object, &QLowEnergyService::errorOccurred, this, [this](QLowEnergyService::ServiceError error) {
    const std::string text = "GATT error " + std::to_string(int(error));
    // The signal tells only the kind of error, so a failed write is reported with a
    // default-constructed UUID, and a failed descriptor write with the remembered characteristic.
    // An unknown error is reported as failed characteristic discovery.
    if (error == QLowEnergyService::CharacteristicWriteError) {
      if (gatt_.written) gatt_.written(QelUuid{}, text);
    } else if (error == QLowEnergyService::DescriptorWriteError) {
      if (gatt_.notificationState) gatt_.notificationState(notifyCharacteristic_.value_or(QelUuid{}), text, false);
    } else if (error == QLowEnergyService::UnknownError) {
      if (gatt_.characteristicsDiscovered) gatt_.characteristicsDiscovered(text, {});
    }
  });
  object->discoverDetails();
}

void QelQtBluetoothRadio::setNotify(const QelUuid&, const QelUuid& characteristic, bool enabled) {
  if (!service_) return;
  // Remembered before the write, because the handlers of its success and failure read it.
  notifyCharacteristic_ = characteristic;
  const QLowEnergyCharacteristic found = service_->characteristic(qtUuid(characteristic));
  const QLowEnergyDescriptor descriptor =
      found.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
  // Without this descriptor notifications cannot be switched on, so the answer is "off" with no
  // error text, again from the event loop.
  if (!descriptor.isValid()) {
    QTimer::singleShot(0, this, [this, characteristic] {
      if (gatt_.notificationState) gatt_.notificationState(characteristic, std::nullopt, false);
    });
    return;
  }
  service_->writeDescriptor(descriptor, enabled ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                : QLowEnergyCharacteristic::CCCDDisable);
}

void QelQtBluetoothRadio::writeValue(const QelUuid&, const QelUuid& characteristic, std::string_view value) {
  if (!service_) {
    QTimer::singleShot(0, this, [this, characteristic] {
      if (gatt_.written) gatt_.written(characteristic, std::string("Not connected to peripheral."));
    });
    return;
  }
  // Qt emits characteristicWritten only for writes with response; in the other mode a successful
  // write would never reach gatt_.written. The byte array copies the value, so the caller's view
  // may end with this call.
  service_->writeCharacteristic(service_->characteristic(qtUuid(characteristic)),
                                QByteArray(value.data(), qsizetype(value.size())),
                                QLowEnergyService::WriteWithResponse);
}

int64_t QelQtBluetoothRadio::maximumWriteLength() const {
  const int mtu = controller_ ? controller_->mtu() : 0;
  // A write spends 3 bytes of the MTU on its opcode and handle: an MTU of 185 leaves 182. Without
  // a controller or a known MTU the result is 20, which is what the default MTU of 23 leaves.
  return mtu > 3 ? mtu - 3 : 20;
}
