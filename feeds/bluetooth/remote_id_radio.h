#pragma once
// This computer's Bluetooth LE radio as the Remote ID scanner uses it: its state, and a scan for
// the Remote ID service whose every advertisement is reported, repeats included. The application
// uses QtBluetooth over BlueZ (QelQtBluetoothRadio); tests use a fake.
//
// Main thread only: the handlers are called there, after setHandlers() has returned; the first
// state follows setHandlers() (at once or later).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  using StateHandler = std::function<void(State)>;
  using AdvertisementHandler = std::function<void(const Advertisement&)>;

  virtual ~QelRemoteIdRadio() = default;

  virtual void setHandlers(StateHandler onState, AdvertisementHandler onAdvertisement) = 0;
  virtual State state() const = 0;
  virtual bool isScanning() const = 0;
  // Scans for advertisements of `serviceUuid`, reporting every one. Only while powered on.
  virtual void startScan(uint16_t serviceUuid) = 0;
  virtual void stopScan() = 0;
};
