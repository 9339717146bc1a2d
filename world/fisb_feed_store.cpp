/*
 * Files uplinks into a working store and hands views an immutable snapshot of it. Completed
 * products leave at once as history events, while ingest() and prune() only request a publication.
 * The snapshot is replaced in publish(), which clear() calls directly.
 */
#include "world/fisb_feed_store.h"

#include <utility>

#include "feeds/weather/fisb_ingest.h"

QelFisbFeedStore::QelFisbFeedStore(Environment environment)
    : environment_(std::move(environment)) {}

void QelFisbFeedStore::ingest(const QelUatUplink& uplink, const QelUuid& source) {
  const auto products = QelFisbIngest::ingest(storage_, uplink);
  if (!products.empty() && environment_.addEvents) {
    std::vector<QelHistoryEvent> events;
    events.reserve(products.size());
    for (const auto& product : products) {
      QelHistoryEvent event;
      event.time = product.lastHeard;
      event.type = QelHistoryEventType::fisbProduct;
      event.configId = source;
      event.subject = product.location;
      if (const auto centre = product.graphicsCentre()) {
        event.latitude = centre->latitude;
        event.longitude = centre->longitude;
      }
      event.payloadIsJSON = false;
      event.content = QelHistoryEventContent::fisb(std::make_shared<const QelFisbProduct>(product));
      events.push_back(std::move(event));
    }
    environment_.addEvents(std::move(events));
  }
  // Requested even when the uplink completed no product.
  if (environment_.schedulePublish) environment_.schedulePublish();
}

void QelFisbFeedStore::prune(QelDate now) {
  // Pruning comes first in the condition, so it runs whether or not a publication can be
  // requested.
  if (storage_.prune(now) && environment_.schedulePublish) environment_.schedulePublish();
}

void QelFisbFeedStore::publish() {
  // A new object each time: a reader still holding the earlier pointer keeps an unchanged store.
  // The revision has moved too before `changed` is called.
  published_ = std::make_shared<const QelFisbStore>(storage_);
  ++revision_;
  if (environment_.changed) environment_.changed();
}

void QelFisbFeedStore::clear() {
  storage_ = QelFisbStore{};
  ++storage_.revision;
  publish();
}
