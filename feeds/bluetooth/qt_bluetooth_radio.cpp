#include "feeds/bluetooth/qt_bluetooth_radio.h"

#include <QtBluetooth/QBluetoothUuid>
#include <QtCore/QTimer>

#include <utility>

QelQtBluetoothRadio::QelQtBluetoothRadio() = default;

QelQtBluetoothRadio::~QelQtBluetoothRadio() {
  if (agent_) {
    agent_->disconnect(this);
    if (agent_->isActive()) agent_->stop();
  }
}

void QelQtBluetoothRadio::setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) {
  onState_ = std::move(onState);
  onAdvertisement_ = std::move(onAdvertisement);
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
  setState(local_->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::poweredOff
                                                                       : State::poweredOn);
}

void QelQtBluetoothRadio::setState(State state) {
  if (state != State::poweredOn && agent_ && agent_->isActive()) agent_->stop();
  if (state == state_) return;
  state_ = state;
  if (onState_) onState_(state);
}

bool QelQtBluetoothRadio::isScanning() const { return agent_ && agent_->isActive(); }

void QelQtBluetoothRadio::startScan(uint16_t serviceUuid) {
  serviceUuid_ = serviceUuid;
  wantsScan_ = true;
  if (!agent_) {
    agent_ = std::make_unique<QBluetoothDeviceDiscoveryAgent>(local_ ? local_->address() : QBluetoothAddress());
    agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) { deliver(info); });
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { deliver(info); });
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error error) { handleError(error); });
    // A discovery that ends by itself is taken up again while wanted.
    connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::finished, this, [this] {
      if (wantsScan_ && state_ == State::poweredOn)
        agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    });
  }
  if (!agent_->isActive()) agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QelQtBluetoothRadio::stopScan() {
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
  setState(State::resetting);
  QTimer::singleShot(kRetryMs, this, [this] { readState(); });
}

void QelQtBluetoothRadio::deliver(const QBluetoothDeviceInfo& info) {
  if (!onAdvertisement_ || !wantsScan_) return;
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
