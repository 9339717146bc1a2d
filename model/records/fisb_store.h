#pragma once
// The FIS-B store: every uplink of the receiver box's FIS-B feed is filed here, and the products
// made from them are kept until their keep time has passed. A plain value: the world keeps one
// working store and publishes copies of it.
//
// The uplink payload decoders (text, graphics and grid products) are not part of this store yet:
// filing an uplink counts it and notes when it was heard, and produces no product.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_product.h"
#include "model/records/uat_uplink.h"

struct QelFisbStore {
  // Products by their key.
  std::map<std::string, QelFisbProduct> products;
  // When the latest uplink was heard, how many were filed and the bytes their frames used in all.
  std::optional<QelDate> lastUplink;
  int64_t uplinkCount = 0;
  int64_t uplinkBytes = 0;
  // Moved by the world when it replaces the store, so views see a new store even when it looks
  // like the one before.
  uint64_t revision = 0;

  // Files one uplink and answers the products it completed, in the order made (none for now, see
  // above). Never fails.
  std::vector<QelFisbProduct> ingest(const QelUatUplink& uplink);
  // Files a product made elsewhere from uplinks, replacing the one under its key.
  void file(QelFisbProduct product);
  // Drops every product heard longer ago than its keep time; true when anything went.
  bool prune(QelDate now);

  friend bool operator==(const QelFisbStore&, const QelFisbStore&) = default;
};
