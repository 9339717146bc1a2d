#pragma once
// The one administration client per receiver box, shared by every view that shows the box: made
// on first use and kept for the life of the registry. A box is known by its key: "ble:" and the
// peripheral's UUID for a Bluetooth receiver, "tcp:", the lower-cased host and ":" and the
// administration port otherwise. This computer's own scanner, a receiver without sources and a
// Bluetooth receiver without a peripheral have no client.
//
// Which client a key gets is the factory's business. The standard factory connects to a network
// receiver's admin port over TCP, keeps admin codes in the system keyring and claims boxes under
// this computer's host name; a Bluetooth receiver's client reaches the admin port through the
// box's Bluetooth bridge. Main thread only.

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

  // The application's registry, made on first use on the main thread; it makes no client until
  // the application gives it a factory.
  static QelReceiverAdmins& shared();
  // The application's factory; its clients time their requests and closes on a queue of the
  // system clock that lives for the process, like the clients.
  static Factory standardFactory();
  // Sets the factory of clients not made yet.
  void setFactory(Factory factory) { factory_ = std::move(factory); }
  bool hasFactory() const { return bool(factory_); }
  // This device's name as a box is told when it is claimed: the host name, else "Device".
  static std::string deviceName();

  // The key of the receiver's box, or nothing when it has no client.
  static std::optional<std::string> key(const QelReceiver& receiver);
  // The shared client of the receiver's box, made on first use; null when it has none.
  QelReceiverAdmin* admin(const QelReceiver& receiver);
  // Ends every client's connection now. A connection outlives its last page by a few seconds, and
  // the application that quits runs no timer to close it: its reader thread would still be running
  // while the process exits.
  void closeAll();

 private:
  Factory factory_;
  std::map<std::string, std::unique_ptr<QelReceiverAdmin>> admins_;
};
