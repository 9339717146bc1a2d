#pragma once
// One FIS-B application data unit: its header (flags, product, time, segmentation) and its
// payload, decoded by product: generic text records, text and graphics records, a grid block, an
// undecoded segment of a larger file, an unknown product or a payload that failed.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/records/fisb_block.h"
#include "model/records/fisb_twgo.h"

// What a payload that failed to decode is recorded as: the decode error's description.
struct QelFisbInvalid {
  std::string description;
  friend bool operator==(const QelFisbInvalid&, const QelFisbInvalid&) = default;
};

struct QelFisbApdu {
  struct Segment {
    int fileId = 0;
    int fileLength = 0;  // APDUs in the file
    int apduNumber = 0;  // this APDU's place, 1 to fileLength
    friend bool operator==(const Segment&, const Segment&) = default;
  };
  // The content cases.
  struct Texts {
    std::vector<std::string> records;
    friend bool operator==(const Texts&, const Texts&) = default;
  };
  struct Segmented {
    friend bool operator==(const Segmented&, const Segmented&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  using Content = std::variant<Texts, QelFisbTwgo, QelFisbBlock, Segmented, Unknown, QelFisbInvalid>;

  int productId = 0;
  int flags = 0;
  int timeOption = 0;
  std::optional<int> month;  // raw, not validated; absent for time option 0
  std::optional<int> day;
  int hour = 0;
  int minute = 0;
  std::optional<int> second;  // time options 1 and 3 only
  std::optional<Segment> segment;
  std::vector<uint8_t> payload;
  Content content = Unknown{};

  friend bool operator==(const QelFisbApdu&, const QelFisbApdu&) = default;
};
