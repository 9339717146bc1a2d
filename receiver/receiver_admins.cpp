#include "receiver/receiver_admins.h"

#include "common/text.h"

QelReceiverAdmins::QelReceiverAdmins(Factory factory) : factory_(std::move(factory)) {}

QelReceiverAdmins::~QelReceiverAdmins() = default;

QelReceiverAdmins& QelReceiverAdmins::shared() {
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
  return "tcp:" + qelAsciiLower(first.host) + ":" + std::to_string(receiver.adminPort());
}

QelReceiverAdmin* QelReceiverAdmins::admin(const QelReceiver& receiver) {
  const auto found = key(receiver);
  if (!found) return nullptr;
  if (const auto kept = admins_.find(*found); kept != admins_.end()) return kept->second.get();
  if (!factory_) return nullptr;
  auto made = factory_(*found, receiver);
  if (!made) return nullptr;
  return admins_.emplace(*found, std::move(made)).first->second.get();
}
