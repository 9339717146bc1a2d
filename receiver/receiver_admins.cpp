/*
 * Gives each receiver a key and each key a single client, which the registry owns. A call to
 * admin() works out the key, then returns the stored client or asks the factory for a new one. The
 * shared registry starts without a factory, so setFactory has to run before admin() can make
 * anything.
 */
#include "receiver/receiver_admins.h"

#include <QtCore/QSysInfo>

#include "common/text.h"
#include "receiver/receiver_admin_client.h"
#include "receiver/receiver_admin_keys.h"

QelReceiverAdmins::QelReceiverAdmins(Factory factory) : factory_(std::move(factory)) {}

QelReceiverAdmins::~QelReceiverAdmins() = default;

QelReceiverAdmins& QelReceiverAdmins::shared() {
  // Never deleted, so the clients are not torn down by static destructors at exit; closeAll is
  // what ends their connections.
  static QelReceiverAdmins* registry = new QelReceiverAdmins(nullptr);  // kept for the process
  return *registry;
}

std::optional<std::string> QelReceiverAdmins::key(const QelReceiver& receiver) {
  if (receiver.isLocal || receiver.configs.empty()) return std::nullopt;
  const QelNetworkConfig& first = receiver.configs.front();
  if (receiver.isBluetooth) {
    if (!first.peripheralId) return std::nullopt;
    return "ble:" + first.peripheralId->text();
  }
  // Lower-casing lets "Box.Local" and "box.local", both on port 30100, share the key
  // "tcp:box.local:30100".
  return "tcp:" + qelAsciiLower(first.host) + ":" + std::to_string(receiver.adminPort());
}

QelReceiverAdmin* QelReceiverAdmins::admin(const QelReceiver& receiver) {
  const auto found = key(receiver);
  if (!found) return nullptr;
  // The key alone decides: a receiver that differs in other fields but has the same key gets the
  // client made for the first one.
  if (const auto kept = admins_.find(*found); kept != admins_.end()) return kept->second.get();
  if (!factory_) return nullptr;
  auto made = factory_(*found, receiver);
  // A refusal isn't stored, so the next call asks the factory again.
  if (!made) return nullptr;
  // Entries are never erased or replaced, so the returned pointer stays valid as long as the
  // registry.
  return admins_.emplace(*found, std::move(made)).first->second.get();
}

void QelReceiverAdmins::closeAll() {
  for (auto& [key, admin] : admins_) admin->closeNow();
}

std::string QelReceiverAdmins::deviceName() {
  const std::string name = QSysInfo::machineHostName().toStdString();
  return name.empty() ? "Device" : name;
}

QelReceiverAdmins::Factory QelReceiverAdmins::standardFactory() {
  static QelDelayQueue* queue = new QelDelayQueue();  // kept for the process
  QelDelayQueue& delays = *queue;
  // The lambda's capture keeps this one store alive and shares it among the clients the factory
  // makes.
  auto keyring = std::make_shared<QelReceiverAdminKeys>();
  return [&delays, keyring](const std::string&, const QelReceiver& receiver) -> std::unique_ptr<QelReceiverAdmin> {
    if (receiver.configs.empty()) return nullptr;
    // A Bluetooth receiver is administered through its bridge, on a stream of its own.
    if (receiver.isBluetooth) {
      const auto peripheral = receiver.configs.front().peripheralId;
      if (!peripheral) return nullptr;
      return std::make_unique<QelReceiverAdminClient>(receiver.id, deviceName(), keyring,
                                                      QelReceiverAdminClient::bleReaderFactory(*peripheral),
                                                      delays);
    }
    return std::make_unique<QelReceiverAdminClient>(
        receiver.id, deviceName(), keyring,
        QelReceiverAdminClient::tcpReaderFactory(receiver.configs.front().host, receiver.adminPort()), delays);
  };
}
