#pragma once
// The lines of a receiver box's Remote ID sniffer feed: one JSON object per line, format
// version "v" 1. A line is either a hello (the sniffer describing itself, under "hello") or one
// received transmission:
//   {"v":1,"data":"<payload hex>","mac":"aa:bb:..","src":"bt4|bt5|beacon|nan","ctr":7,
//    "addr":"random|public","rssi":-60,"ch":37,"ssid":"..","t":1700000000.25}
// "data" (non-empty, hexadecimal) and "mac" (non-empty) are required; every other member is
// optional and is absent when missing or of the wrong type. Unknown members are ignored. A number
// is any JSON number, true and false reading as 1 and 0; integers drop a fraction toward zero.
//
// Plain C++: no state, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date.h"
#include "feeds/bluetooth/decoders/remote_id_frame.h"
#include "model/records/remote_id_receiver_info.h"

struct QelRemoteIdSniffer {
  struct Invalid {
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  using Line = std::variant<Invalid, QelRemoteIdFrame, QelRemoteIdReceiverInfo>;

  // One trimmed line, received at `received` by the source named `sourceName` (every frame's
  // heardBy).
  static Line decodeLine(std::string_view text, const std::string& sourceName, QelDate received);

  // The bytes of a text of hexadecimal digit pairs (either case); nothing for an odd length or any
  // other character. The empty text gives no bytes.
  static std::optional<std::vector<uint8_t>> dataFromHex(std::string_view text);
};
