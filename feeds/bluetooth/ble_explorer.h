#pragma once
// A general Bluetooth LE scanner: it lists every nearby device that advertises, whatever it offers,
// so that the user can pick a receiver box's Bluetooth bridge in the device list. It has a radio of
// its own, apart from the Remote ID scanner and the bridge's connection manager. The process uses
// one shared explorer: the world starts its scan at set-up and stops it at termination, and the
// device list reads its list.
//
// The list holds one entry per peripheral heard since the last clearing, in order of first
// discovery; a device heard again is updated where it stands. The list is emptied by every scan
// start while the radio is on and by every state change away from on. A scan asked for before the
// radio is on waits for the radio's first "on" and is dropped by any other state: scanning resumes
// only when startScan() is called again. The explorer reports no error: without Bluetooth its list
// stays empty.
//
// Main thread only.

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelBleExplorer : public QObject {
  Q_OBJECT

 public:
  struct DiscoveredDevice {
    QelUuid id;                 // the peripheral (model/bluetooth_peripheral.h)
    std::string name;           // as it advertises itself, or "Unknown"
    int64_t rssi = 0;           // dBm, as reported
    std::optional<bool> isConnectable;
    std::vector<QelUuid> serviceUuids;
    std::optional<std::vector<uint8_t>> manufacturerData;
    std::optional<int64_t> txPower;
    friend bool operator==(const DiscoveredDevice&, const DiscoveredDevice&) = default;
  };

  using RadioFactory = std::function<std::unique_ptr<QelRemoteIdRadio>()>;

  // The application's, on QtBluetooth; made on first use and kept for the process.
  static QelBleExplorer& shared();

  explicit QelBleExplorer(RadioFactory makeRadio, QObject* parent = nullptr);
  ~QelBleExplorer() override;

  const std::vector<DiscoveredDevice>& discoveredDevices() const { return devices_; }
  // A scan was asked for while the radio was not on.
  bool scanRequested() const { return scanRequested_; }

  // Scans for every advertising device; while the radio is on, the list starts again empty (also
  // when a scan already runs).
  void startScan();
  // Stops scanning and drops a waiting request; the list stays.
  void stopScan();

 Q_SIGNALS:
  void discoveredDevicesChanged();

 private:
  void stateChanged(QelRemoteIdRadio::State state);
  void discovered(const QelRemoteIdRadio::Device& device);
  void setDevices(std::vector<DiscoveredDevice> devices);

  std::unique_ptr<QelRemoteIdRadio> radio_;
  std::vector<DiscoveredDevice> devices_;
  bool scanRequested_ = false;
};
