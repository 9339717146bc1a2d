/*
 * Decides whether one more track may join, and keeps the tracks heard once in the order they give
 * way. A refused report raises its source's count and requests a status refresh; `connected` turns
 * that count into a note until `release` clears it. The list and its index change together.
 */
#include "world/track_cap.h"

#include <iterator>
#include <utility>

#include "texts/display_formats.h"

QelTrackCap::QelTrackCap(size_t limit, QelDelayQueue& delays, std::function<bool()> isTerminating,
                         std::function<void()> countsChanged)
    : limit_(limit),
      statusRefresh_(delays, kStatusDelay, std::move(isTerminating), true, std::move(countsChanged)) {}

bool QelTrackCap::admits(size_t liveTracks, const QelUuid& source) {
  if (liveTracks < limit_) return true;
  ++leftOut_[source];
  statusRefresh_.request();
  return false;
}

void QelTrackCap::started(const std::string& key, bool recorded, std::optional<QelHistoryReport> kept) {
  // A key already listed is dropped first, so a track started again joins at the young end and no
  // key is listed twice.
  removed(key);
  heardOnce_.push_back(HeardOnce{
      key, recorded,
      !recorded && kept ? std::make_unique<QelHistoryReport>(std::move(*kept)) : nullptr});
  // The view is taken from the list's own string, as `key` belongs to the caller; list nodes stay
  // put, so view and iterator hold until the entry is erased.
  heardOnceIndex_.emplace(heardOnce_.back().key, std::prev(heardOnce_.end()));
}

std::optional<QelHistoryReport> QelTrackCap::forgetHeardOnce(const std::string& key, bool& wasKept) {
  wasKept = false;
  const auto found = heardOnceIndex_.find(key);
  if (found == heardOnceIndex_.end()) return std::nullopt;
  const auto entry = found->second;
  // Can be true with no report returned: an unrecorded track may have been started without one.
  wasKept = !entry->recorded;
  std::optional<QelHistoryReport> kept;
  if (entry->kept) kept = std::move(*entry->kept);
  heardOnceIndex_.erase(found);
  heardOnce_.erase(entry);
  return kept;
}

bool QelTrackCap::isUnrecorded(const std::string& key) const {
  const auto found = heardOnceIndex_.find(key);
  return found != heardOnceIndex_.end() && !found->second->recorded;
}

std::optional<std::string> QelTrackCap::takeOldestHeardOnce() {
  if (heardOnce_.empty()) return std::nullopt;
  // The index goes first: its view points into the string that is moved out next.
  heardOnceIndex_.erase(heardOnce_.front().key);
  std::string key = std::move(heardOnce_.front().key);
  heardOnce_.pop_front();
  return key;
}

void QelTrackCap::clearHeardOnce() {
  heardOnceIndex_.clear();
  heardOnce_.clear();
}

std::vector<QelUuid> QelTrackCap::release(size_t liveTracks) {
  std::vector<QelUuid> released;
  // With a limit of 100, 100 live tracks keep the counts and 99 release them.
  if (liveTracks >= limit_ || leftOut_.empty()) return released;
  released.reserve(leftOut_.size());
  for (const auto& [source, count] : leftOut_) released.push_back(source);
  leftOut_.clear();
  statusRefresh_.cancel();
  return released;
}

QelSourceStatus QelTrackCap::connected(const QelUuid& source) const {
  const auto found = leftOut_.find(source);
  if (found == leftOut_.end()) return QelSourceStatus::connected();
  return QelSourceStatus::connected(note(found->second));
}

std::string QelTrackCap::note(int64_t leftOut) {
  return "Tracking the most Tolvane can hold: " + qelLocaleIntegerText(leftOut) +
         (leftOut == 1 ? " report from a new sender was left out." : " reports from new senders were left out.");
}
