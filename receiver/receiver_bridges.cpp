/*
 * Base behaviour for the bridges: it keeps the device list that a subclass hands to setDevices(),
 * answers name lookups from it and refuses every command.
 */
#include "receiver/receiver_bridges.h"

QelReceiverBridges& QelReceiverBridges::shared() {
  static QelReceiverBridges* bridges = new QelReceiverBridges();  // kept for the process
  return *bridges;
}

QelReceiverBridges::QelReceiverBridges(QObject* parent) : QObject(parent) {}

QelReceiverBridges::~QelReceiverBridges() = default;

std::optional<std::string> QelReceiverBridges::deviceName(const QelUuid& id) const {
  for (const auto& device : devices_)
    if (device.id == id) return device.name;
  return std::nullopt;
}

void QelReceiverBridges::writeCommand(const std::string&, std::function<void(bool)> done) {
  if (done) done(false);
}

// Order, names and flags count in the comparison, so a renamed or moved device also signals.
void QelReceiverBridges::setDevices(std::vector<Device> devices) {
  if (devices == devices_) return;
  devices_ = std::move(devices);
  Q_EMIT devicesChanged();
}
