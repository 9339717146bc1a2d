#pragma once
// Starting values that long-lived objects take from the program rather than from their creators,
// grouped by owner. A newly built object holds these before any operation has run; fields whose
// start is simply absent, empty, zero, false or "idle" get it from their own member initialisers.

#include <string_view>

namespace QelStartingValues {

// The link to the receiver box's Bluetooth bridge. The UUID texts are parsed each time a
// connection manager is built.
struct BluetoothConnectionManager {
  // The bridge's GATT service.
  static constexpr std::string_view serviceUUID = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
  // The characteristic on which the bridge notifies the application.
  static constexpr std::string_view txUUID = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";
  // The characteristic to which the application writes commands.
  static constexpr std::string_view cmdUUID = "6e400004-b5a3-f393-e0a9-e50e24dcca9e";
  // Retry delays in seconds: the first, and the largest.
  static constexpr double initialBackoff = 0.5;
  static constexpr double maxBackoff = 10.0;
};

// One TCP stream tunnelled through the bridge.
struct BleReader {
  static constexpr std::string_view deviceName = "Tolvane BLE Bridge";
  // Retry delays in seconds: the first, and the largest.
  static constexpr double initialBackoff = 0.5;
  static constexpr double maxBackoff = 10.0;
};

}  // namespace QelStartingValues
