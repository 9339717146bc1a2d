#pragma once
// What a receiver box's Remote ID sniffer says about itself in its hello line.

#include <optional>
#include <string>

struct QelRemoteIdReceiverInfo {
  std::optional<std::string> version;
  std::optional<std::string> bluetooth;
  std::optional<std::string> wifi;

  friend bool operator==(const QelRemoteIdReceiverInfo&, const QelRemoteIdReceiverInfo&) = default;
};
