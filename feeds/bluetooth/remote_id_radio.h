#pragma once
// This computer's Bluetooth LE radio: its state; a scan for the Remote ID service whose every
// advertisement is reported, repeats included (the Remote ID scanner); a scan for devices with
// what they advertise (the Bluetooth explorer, and the bridge's link looking for its box); and one
// GATT connection at a time (the receiver box's Bluetooth bridge). The application uses QtBluetooth
// over BlueZ (QelQtBluetoothRadio); tests use a fake. The device scan and GATT have defaults that
// do nothing, for radios that only serve the Remote ID scanner.
//
// A peripheral is named by its address text ("AA:BB:CC:DD:EE:FF" on BlueZ); the stored form of
// that identity is model/bluetooth_peripheral.h.
//
// Main thread only: the handlers are called there, after setHandlers() has returned; the first
// state follows setHandlers() (at once or later). GATT handlers are called later than the request
// that they answer, never inside it.

#include <cstdint>
#include <functional>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/uuid.h"

class QelRemoteIdRadio {
 public:
  enum class State { unknown, resetting, poweredOff, unauthorized, unsupported, poweredOn };

  // One received advertisement.
  struct Advertisement {
    std::string peripheralId;  // the platform's identifier of the sender (BlueZ: its address)
    // Service data by 16-bit service UUID.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> serviceData;
    std::optional<int64_t> rssi;  // dBm; 127 where the platform could not measure it
  };

  // One device heard by a device scan, with what it advertised.
  struct Device {
    std::string peripheralId;         // its address
    std::optional<std::string> name;  // its name, when it has one
    int64_t rssi = 0;                 // dBm, as reported
    std::optional<bool> isConnectable;
    std::vector<QelUuid> serviceUuids;  // advertised services
    std::optional<std::vector<uint8_t>> manufacturerData;
    std::optional<int64_t> txPower;
  };
  using DeviceHandler = std::function<void(const Device&)>;

  // Answers of the GATT connection; an error is a text for the user, none is success.
  using Error = std::optional<std::string>;
  struct GattHandlers {
    std::function<void()> connected;
    std::function<void(const Error&)> failedToConnect;
    // The connection ended by itself (not after cancelConnection()).
    std::function<void(const Error&)> disconnected;
    std::function<void(const Error&, const std::vector<QelUuid>& services)> servicesDiscovered;
    std::function<void(const Error&, const std::vector<QelUuid>& characteristics)> characteristicsDiscovered;
    std::function<void(const QelUuid& characteristic, const Error&, bool notifying)> notificationState;
    std::function<void(const QelUuid& characteristic, std::string_view value)> valueUpdated;
    std::function<void(const QelUuid& characteristic, const Error&)> written;
  };

  using StateHandler = std::function<void(State)>;
  using AdvertisementHandler = std::function<void(const Advertisement&)>;

  virtual ~QelRemoteIdRadio() = default;

  virtual void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) = 0;
  virtual State state() const = 0;
  virtual bool isScanning() const = 0;
  // Scans for advertisements of `serviceUuid`, reporting every one. Only while powered on.
  virtual void startScan(uint16_t serviceUuid) = 0;
  virtual void stopScan() = 0;

  // Reports every advertising device (service none) or those advertising `service`, with their
  // names and advertised data, to `onDevice` (in place of the advertisement handler); repeats of a
  // device are coalesced as the platform does. Only while powered on; stopScan() ends it.
  virtual void startDeviceScan(const std::optional<QelUuid>& service, DeviceHandler onDevice) {
    (void)service;
    (void)onDevice;
  }

  virtual void setGattHandlers(GattHandlers handlers) { (void)handlers; }
  // Whether the peripheral is known well enough to be connected without a scan first.
  virtual bool canRetrieve(const std::string& address) const {
    (void)address;
    return false;
  }
  // Connects the peripheral: connected or failedToConnect follows.
  virtual void connectPeripheral(const std::string& address) { (void)address; }
  // Ends the connection or the attempt; no handler is called for it.
  virtual void cancelConnection() {}
  // Each answers through its handler.
  virtual void discoverServices(const QelUuid& service) { (void)service; }
  virtual void discoverCharacteristics(const QelUuid& service, const std::vector<QelUuid>& characteristics) {
    (void)service;
    (void)characteristics;
  }
  virtual void setNotify(const QelUuid& service, const QelUuid& characteristic, bool enabled) {
    (void)service;
    (void)characteristic;
    (void)enabled;
  }
  // A write with response.
  virtual void writeValue(const QelUuid& service, const QelUuid& characteristic, std::string_view value) {
    (void)service;
    (void)characteristic;
    (void)value;
  }
  // The longest value one write carries on the connection (both with and without response).
  virtual int64_t maximumWriteLength() const { return 20; }
};
