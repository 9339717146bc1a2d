#pragma once
// The history's inbox: the items waiting for the next batch, appended by the main thread and by
// reader threads, taken whole by the recorder's queue. The lock is held only for one append or
// one exchange of arrays, never across a call into another component, so producers never wait
// for the database. Taking leaves an empty array with the same reserved room behind, so steady
// intake does not grow the array again after every batch.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "history/history_item.h"

class QelHistoryInbox {
 public:
  QelHistoryInbox() = default;
  QelHistoryInbox(const QelHistoryInbox&) = delete;
  QelHistoryInbox& operator=(const QelHistoryInbox&) = delete;

  void append(QelHistoryItem item) {
    std::lock_guard lock(mutex);
    items.push_back(std::move(item));
  }

  // Every item in appending order; the inbox is empty afterwards.
  std::vector<QelHistoryItem> take() {
    std::vector<QelHistoryItem> taken;
    {
      std::lock_guard lock(mutex);
      taken.swap(items);
    }
    // The room is reserved outside the lock; producers meanwhile append to the fresh array.
    std::vector<QelHistoryItem> room;
    room.reserve(taken.size());
    {
      std::lock_guard lock(mutex);
      if (items.empty() && items.capacity() < room.capacity()) items.swap(room);
    }
    return taken;
  }

  size_t count() const {
    std::lock_guard lock(mutex);
    return items.size();
  }

 private:
  mutable std::mutex mutex;
  std::vector<QelHistoryItem> items;  // guarded by mutex
};

// Numbers the history searches, so that a newer search makes an older one stop: a search keeps
// the number it was given and goes on only while it is still the latest.
class QelHistoryGeneration {
 public:
  // Starts a search: the new latest number.
  int64_t next() {
    std::lock_guard lock(mutex);
    return ++value;
  }
  int64_t latest() const {
    std::lock_guard lock(mutex);
    return value;
  }
  // Whether the search numbered `number` is still the latest one.
  bool isLatest(int64_t number) const { return latest() == number; }

 private:
  mutable std::mutex mutex;
  int64_t value = 0;  // guarded by mutex
};
