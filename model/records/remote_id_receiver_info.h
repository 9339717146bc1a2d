#pragma once
// What a receiver box's Remote ID sniffer says about itself in its hello line.

#include <optional>
#include <string>

struct QelRemoteIdReceiverInfo {
  std::optional<std::string> version;
  std::optional<std::string> bluetooth;
  std::optional<std::string> wifi;

  // One line on the receiver: "Receiver 1.4 · Bluetooth on · Wi-Fi monitor", with "no Bluetooth"
  // and "no Wi-Fi adapter" for what it lacks.
  std::string summaryLines() const {
    std::string line;
    if (version) line = "Receiver " + *version + " \u00B7 ";
    line += bluetooth ? "Bluetooth " + *bluetooth : std::string("no Bluetooth");
    line += " \u00B7 ";
    line += wifi ? "Wi-Fi " + *wifi : std::string("no Wi-Fi adapter");
    return line;
  }

  friend bool operator==(const QelRemoteIdReceiverInfo&, const QelRemoteIdReceiverInfo&) = default;
};
