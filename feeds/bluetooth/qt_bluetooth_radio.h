#pragma once
// The Remote ID scanner's radio on Linux: QtBluetooth over BlueZ. The adapter's state comes from
// QBluetoothLocalDevice (no adapter, or no BlueZ to ask: unsupported; powered off) and from the
// discovery agent's errors (missing permissions: unauthorized); a scan is a Bluetooth LE discovery
// without a time limit whose found and updated devices carry the service data. An I/O error of a
// running discovery reads as resetting, and the state is read again a few seconds later, so a scan
// that BlueZ dropped starts again while it is wanted.
//
// Nothing touches Bluetooth before setHandlers(). Main thread only.

#include <QtBluetooth/QBluetoothDeviceDiscoveryAgent>
#include <QtBluetooth/QBluetoothDeviceInfo>
#include <QtBluetooth/QBluetoothLocalDevice>
#include <QtCore/QObject>

#include <memory>

#include "feeds/bluetooth/remote_id_radio.h"

class QelQtBluetoothRadio final : public QObject, public QelRemoteIdRadio {
  Q_OBJECT

 public:
  // Milliseconds before the state is read again after a discovery failed.
  static constexpr int kRetryMs = 5000;

  QelQtBluetoothRadio();
  ~QelQtBluetoothRadio() override;

  void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) override;
  State state() const override { return state_; }
  bool isScanning() const override;
  void startScan(uint16_t serviceUuid) override;
  void stopScan() override;

 private:
  void readState();
  void setState(State state);
  void handleError(QBluetoothDeviceDiscoveryAgent::Error error);
  void deliver(const QBluetoothDeviceInfo& info);

  StateHandler onState_;
  AdvertisementHandler onAdvertisement_;
  std::unique_ptr<QBluetoothLocalDevice> local_;
  std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent_;
  State state_ = State::unknown;
  uint16_t serviceUuid_ = 0;
  bool wantsScan_ = false;
};
