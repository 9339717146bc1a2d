#include "model/records/fisb_store.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::optional<QelLocation> QelFisbProduct::graphicsCentre() const {
  bool any = false;
  double minLatitude = 0, maxLatitude = 0, minLongitude = 0, maxLongitude = 0;
  for (const auto& graphic : graphics) {
    for (const auto& vertex : graphic.vertices) {
      if (!std::isfinite(vertex.latitude) || !std::isfinite(vertex.longitude)) continue;
      if (!any) {
        minLatitude = maxLatitude = vertex.latitude;
        minLongitude = maxLongitude = vertex.longitude;
        any = true;
        continue;
      }
      minLatitude = std::min(minLatitude, vertex.latitude);
      maxLatitude = std::max(maxLatitude, vertex.latitude);
      minLongitude = std::min(minLongitude, vertex.longitude);
      maxLongitude = std::max(maxLongitude, vertex.longitude);
    }
  }
  if (!any) return std::nullopt;
  return QelLocation{(minLatitude + maxLatitude) / 2, (minLongitude + maxLongitude) / 2};
}

std::vector<QelFisbProduct> QelFisbStore::ingest(const QelUatUplink& uplink) {
  if (!lastUplink || lastUplink->sinceReference < uplink.received.sinceReference) lastUplink = uplink.received;
  ++uplinkCount;
  uplinkBytes += uplink.bytesUsed;
  return {};
}

void QelFisbStore::file(QelFisbProduct product) {
  std::string key = product.key;
  products.insert_or_assign(std::move(key), std::move(product));
}

bool QelFisbStore::prune(QelDate now) {
  const size_t before = products.size();
  std::erase_if(products, [now](const auto& entry) {
    return now.sinceReference - entry.second.lastHeard.sinceReference > entry.second.keepSeconds;
  });
  return products.size() != before;
}
