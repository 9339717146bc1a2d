#pragma once
// The FIS-B store of the world: the working store that UAT ground uplinks are filed into and the
// published copy views read. Every uplink may complete weather and NOTAM products, which go to the
// history as events; the copy is replaced at most about once a second (the deferred publication)
// by a snapshot that shares the working store's parts (never a deep copy), and the working store
// is pruned every 10 s.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "history/history_item.h"
#include "model/records/fisb_store.h"
#include "model/records/uat_uplink.h"

class QelFisbFeedStore {
 public:
  struct Environment {
    // The history's events, one per completed product.
    std::function<void(std::vector<QelHistoryEvent>)> addEvents;
    // Requests the deferred publication, which calls publish().
    std::function<void()> schedulePublish;
    // Called after the published copy was replaced.
    std::function<void()> changed;
  };

  explicit QelFisbFeedStore(Environment environment);

  // Files an uplink of a source: the products it completed go to the history, and a publication
  // is requested.
  void ingest(const QelUatUplink& uplink, const QelUuid& source);
  // Drops what has expired by `now`; a publication is requested when anything went.
  void prune(QelDate now);
  // Replaces the published copy by a copy of the working store and moves the revision.
  void publish();
  // A fresh working store, one revision on so views see it is new, published at once.
  void clear();

  const QelFisbStore& storage() const { return storage_; }
  const std::shared_ptr<const QelFisbStore>& published() const { return published_; }
  uint64_t revision() const { return revision_; }

 private:
  Environment environment_;
  QelFisbStore storage_;
  std::shared_ptr<const QelFisbStore> published_ = std::make_shared<const QelFisbStore>();
  uint64_t revision_ = 0;
};
