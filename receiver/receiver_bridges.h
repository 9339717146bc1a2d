#pragma once
// The receiver boxes' Bluetooth bridges as the Sources window sees them: the devices found nearby
// (for choosing a Bluetooth receiver's bridge in its editor), and the one bridge link through
// which a text command reaches a box that cannot be reached by administration ("SHUTDOWN").
//
// This class alone finds no device and holds no link; the Bluetooth explorer and the bridge's
// connection manager stand behind a subclass. Main thread only.

#include <QtCore/QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"

class QelReceiverBridges : public QObject {
  Q_OBJECT

 public:
  struct Device {
    QelUuid id;        // the peripheral
    std::string name;  // as it advertises itself
    bool isReceiverBridge = false;  // offers a receiver box's bridge service
    friend bool operator==(const Device&, const Device&) = default;
  };

  // The application's, made on first use.
  static QelReceiverBridges& shared();

  explicit QelReceiverBridges(QObject* parent = nullptr);
  ~QelReceiverBridges() override;

  const std::vector<Device>& devices() const { return devices_; }
  // The advertised name of a device found nearby; nothing when it is not in range.
  std::optional<std::string> deviceName(const QelUuid& id) const;

  // The device list scans while it is shown.
  virtual void startScan() {}
  virtual void stopScan() {}

  // The peripheral the one bridge link is connected to, if any.
  virtual std::optional<QelUuid> connectedPeripheral() const { return std::nullopt; }
  // Writes a text command to the connected bridge; `done` tells whether it was written (false
  // when no bridge is ready).
  virtual void writeCommand(const std::string& command, std::function<void(bool written)> done);

 Q_SIGNALS:
  void devicesChanged();

 protected:
  void setDevices(std::vector<Device> devices);

 private:
  std::vector<Device> devices_;
};
