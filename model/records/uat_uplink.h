#pragma once
// One UAT ground uplink as the receiver box's FIS-B feed reports it: when it was heard and its
// application data. The world hands it unchanged to the FIS-B store.

#include <cstdint>
#include <vector>

#include "common/date.h"

struct QelUatUplink {
  QelDate received;
  std::vector<uint8_t> payload;

  friend bool operator==(const QelUatUplink&, const QelUatUplink&) = default;
};
