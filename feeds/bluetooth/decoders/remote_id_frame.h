#pragma once
// One received Remote ID transmission, as this computer's Bluetooth scanner or a receiver box's
// sniffer reports it: the payload (one 25-byte message or a message pack) with the radio facts of
// how it arrived. messages() cuts the payload; a payload that breaks any rule of a message or a
// pack yields no messages at all, never a part of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/date.h"
#include "feeds/bluetooth/decoders/remote_id_message.h"
#include "model/records/drone.h"

struct QelRemoteIdFrame {
  QelDrone::Transport transport = QelDrone::Transport::bt4;
  std::string address;                   // as the receiving side reports it
  std::optional<bool> addressIsRandom;   // when the receiving side tells
  std::optional<int64_t> rssi;           // dBm
  std::optional<int64_t> channel;
  std::optional<std::string> ssid;       // Wi-Fi beacons
  std::optional<uint8_t> counter;        // the transport's message counter
  std::vector<uint8_t> payload;
  QelDate received;                      // when this application received it
  std::optional<QelDate> receiverTime;   // the receiver box's own time stamp
  std::optional<std::string> heardBy;    // the receiver's name
  bool isThisDevice = false;             // heard by this computer's own Bluetooth

  friend bool operator==(const QelRemoteIdFrame&, const QelRemoteIdFrame&) = default;

  // The most messages one pack may carry.
  static constexpr size_t kMaxPackMessages = 9;

  // The decoded messages of the payload, in payload order.
  std::vector<QelRemoteIdMessage> messages() const { return messagesOf(payload); }
  static std::vector<QelRemoteIdMessage> messagesOf(std::span<const uint8_t> payload) {
    std::vector<QelRemoteIdMessage> messages;
    messagesOf(payload, messages);
    return messages;
  }
  // The same into `out` (emptied first), so a caller can reuse its storage.
  static void messagesOf(std::span<const uint8_t> payload, std::vector<QelRemoteIdMessage>& out);
  // Whether the payload's first byte marks a message pack.
  static bool isMessagePack(std::span<const uint8_t> payload) {
    return !payload.empty() && payload[0] >= 0xF0;
  }

  // The transmitter's key: "ble:" and the address for this computer's own scanner, otherwise
  // "bt:" (Bluetooth 4 and 5) or "wifi:" (beacon and NAN) and the address.
  std::string addressKey() const;
  // The same into `out`, reusing its storage.
  void addressKey(std::string& out) const;
};
