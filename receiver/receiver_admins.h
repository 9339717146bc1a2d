#pragma once
// The one administration client per receiver box, shared by every view that shows the box: made
// on first use and kept for the life of the registry. A box is known by its key: "ble:" and the
// peripheral's UUID for a Bluetooth receiver, "tcp:", the lower-cased host and ":" and the
// administration port otherwise. This computer's own scanner, a receiver without sources and a
// Bluetooth receiver without a peripheral have no client.
//
// Which client a key gets is the factory's business; the application's registry makes none until
// the administration protocol is there, so its pages show no box administration. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QelReceiverAdmins {
 public:
  // Makes the client of a box (null: the box has none).
  using Factory = std::function<std::unique_ptr<QelReceiverAdmin>(const std::string& key, const QelReceiver& receiver)>;

  explicit QelReceiverAdmins(Factory factory);
  ~QelReceiverAdmins();

  // The application's registry, made on first use on the main thread.
  static QelReceiverAdmins& shared();

  // The key of the receiver's box, or nothing when it has no client.
  static std::optional<std::string> key(const QelReceiver& receiver);
  // The shared client of the receiver's box, made on first use; null when it has none.
  QelReceiverAdmin* admin(const QelReceiver& receiver);

 private:
  Factory factory_;
  std::map<std::string, std::unique_ptr<QelReceiverAdmin>> admins_;
};
