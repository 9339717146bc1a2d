#pragma once
// The Remote ID scanner's radio on Linux: QtBluetooth over BlueZ. The adapter's state comes from
// QBluetoothLocalDevice (no adapter, or no BlueZ to ask: unsupported; powered off) and from the
// discovery agent's errors (missing permissions: unauthorized); a scan is a Bluetooth LE discovery
// without a time limit whose found and updated devices carry the service data. An I/O error of a
// running discovery reads as resetting, and the state is read again a few seconds later, so a scan
// that BlueZ dropped starts again while it is wanted.
//
// The device scan uses the same discovery and reports every device found or updated. The GATT
// connection is a QLowEnergyController to the peripheral's address; a peripheral this process has
// heard in any scan can be connected without a scan first (BlueZ needs to know a device before it
// connects it). Notifications are turned on through the characteristic's client configuration
// descriptor; writes are with response; the longest write is the connection's MTU less 3.
//
// Nothing touches Bluetooth before setHandlers(). Main thread only.

#include <QtBluetooth/QBluetoothDeviceDiscoveryAgent>
#include <QtBluetooth/QBluetoothDeviceInfo>
#include <QtBluetooth/QBluetoothLocalDevice>
#include <QtBluetooth/QLowEnergyController>
#include <QtBluetooth/QLowEnergyService>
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
  void startDeviceScan(const std::optional<QelUuid>& service, DeviceHandler onDevice) override;

  void setGattHandlers(GattHandlers handlers) override { gatt_ = std::move(handlers); }
  bool canRetrieve(const std::string& address) const override;
  void connectPeripheral(const std::string& address) override;
  void cancelConnection() override;
  void discoverServices(const QelUuid& service) override;
  void discoverCharacteristics(const QelUuid& service, const std::vector<QelUuid>& characteristics) override;
  void setNotify(const QelUuid& service, const QelUuid& characteristic, bool enabled) override;
  void writeValue(const QelUuid& service, const QelUuid& characteristic, std::string_view value) override;
  int64_t maximumWriteLength() const override;

 private:
  void ensureAgent();
  void dropController();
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
  bool deviceScan_ = false;
  std::optional<QelUuid> deviceService_;
  DeviceHandler onDevice_;
  GattHandlers gatt_;
  std::unique_ptr<QLowEnergyController> controller_;
  std::unique_ptr<QLowEnergyService> service_;
  bool connected_ = false;
  bool discoveringServices_ = false;
  std::optional<QelUuid> notifyCharacteristic_;  // the one whose notifications were asked for
};
