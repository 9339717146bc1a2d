#pragma once
// The history's inbox: the items waiting for the next batch, appended by the main thread, taken
// whole by the recorder's queue. The lock is held only for one append or one exchange of lists,
// never across a call into another component, so producers never wait for the database. The
// items are stored in blocks of a fixed size (common/block_list.h): an append never moves the
// items before it, so the main thread never copies a growing array, however many items come
// between two batches; the taker puts them into one array on its own thread.
//
// The inbox is bounded by items and by bytes (each item's own estimate of what it holds, the
// track copy of a record included). Appending never blocks and never drops: it answers whether
// the inbox is now full, and the facade then has the batch run early and holds back its own
// intake until the recorder has taken the inbox (history/qt/history.h). Everything a reader hands
// the history (reports, events, raw lines) comes through its hand-over to the main thread, so a
// full inbox holds every reader back.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "common/block_list.h"
#include "history/history_item.h"

class QelHistoryInbox {
 public:
  // At 20,000 reports a second these let a batch run every two and a half seconds instead of
  // every 30; ordinary feeds never reach them. The inbox and the batch being written are two such
  // arrays of items at once: a larger limit costs memory and saves little per batch.
  static constexpr size_t kItemLimit = 50'000;
  static constexpr size_t kByteLimit = size_t(64) << 20;

  explicit QelHistoryInbox(size_t itemLimit = kItemLimit, size_t byteLimit = kByteLimit)
      : itemLimit_(itemLimit), byteLimit_(byteLimit) {}
  QelHistoryInbox(const QelHistoryInbox&) = delete;
  QelHistoryInbox& operator=(const QelHistoryInbox&) = delete;

  // True when the inbox is full once `item` is in.
  bool append(QelHistoryItem item) {
    const size_t size = estimatedBytes(item);
    std::lock_guard lock(mutex);
    items.add(std::move(item));
    bytes_ += size;
    return fullLocked();
  }

  // Every item in appending order, as stored; the inbox is empty afterwards. Only the lists are
  // exchanged under the lock: a taker gathers the items into one array after it has let intake
  // go on.
  QelBlockList<QelHistoryItem> takeBlocks() {
    QelBlockList<QelHistoryItem> taken;
    std::lock_guard lock(mutex);
    std::swap(taken, items);
    bytes_ = 0;
    return taken;
  }
  // The same in one array.
  std::vector<QelHistoryItem> take() { return takeBlocks().takeAll(); }

  size_t count() const {
    std::lock_guard lock(mutex);
    return items.size();
  }
  // The estimated bytes of the items waiting.
  size_t bytes() const {
    std::lock_guard lock(mutex);
    return bytes_;
  }
  // At or past either limit.
  bool isFull() const {
    std::lock_guard lock(mutex);
    return fullLocked();
  }
  size_t itemLimit() const { return itemLimit_; }
  size_t byteLimit() const { return byteLimit_; }

  // What an item holds, roughly: its slot in the array and what it keeps on the heap (texts,
  // lists, the records, track copies and message contents it shares, counted whole even when
  // shared).
  static size_t estimatedBytes(const QelHistoryItem& item);
  // What one event holds on the heap, its content included (a datalink message with its line).
  static size_t eventBytes(const QelHistoryEvent& event);

 private:
  bool fullLocked() const { return items.size() >= itemLimit_ || bytes_ >= byteLimit_; }

  const size_t itemLimit_;
  const size_t byteLimit_;
  mutable std::mutex mutex;
  QelBlockList<QelHistoryItem> items;  // guarded by mutex
  size_t bytes_ = 0;                   // guarded by mutex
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
