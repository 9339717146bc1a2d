/*
 * Turns the link's failures into sentences for people and its states into short texts for the log.
 * Both switches name every kind and have no default, so a compiler that warns about unhandled enum
 * values points at a newly added kind; the return after each switch serves only values outside the
 * enum.
 */
#include "feeds/bluetooth/bridge_link_types.h"

#include "common/decimal_text.h"

std::string QelBridgeError::localizedDescription() const {
  switch (kind) {
    case Kind::remoteError: return "Peripheral error: " + text;
    case Kind::bluetoothUnavailable: return "Bluetooth is unavailable or powered off.";
    case Kind::notReady: return "BLE link is not ready.";
    case Kind::notConnected: return "Not connected to peripheral.";
    case Kind::missingCharacteristics: return "Missing expected BLE characteristics.";
    case Kind::connectTimeout: return "Timed out waiting for CONNECTED response.";
    case Kind::unknownStream: return "Unknown stream token.";
    case Kind::duplicateStream: return "Duplicate stream";
    case Kind::alreadyConnecting: return "Already connecting";
    // Here the text is the refused host, as openStream passes it, for example "fe80::1", whose
    // colons would clash with the field separators of CONNECT.
    case Kind::invalidHost:
      return "The host \"" + text + "\" can't be reached through the Bluetooth bridge: it can't contain \":\".";
    case Kind::platform: return text;
  }
  return text;
}

std::string QelBridgeLinkState::description() const {
  switch (kind) {
    case Kind::waitingToRetry: {
      return "waitingToRetry(" + qelFixedDecimalText(seconds, 6) + ", " +
             std::to_string(attempt) + ")";
    }
    case Kind::failed: return "failed(" + message + ")";
    case Kind::idle: return "idle";
    case Kind::scanning: return "scanning";
    case Kind::connecting: return "connecting";
    case Kind::discovering: return "discovering";
    case Kind::ready: return "ready";
  }
  return {};
}
