#pragma once
// The most live tracks the world holds. Without a limit a peer that names a new sender on every
// line makes a track of each, and memory grows with its input. At the limit a report of a sender
// without a track makes none; reports of senders already tracked still merge. Each report left out
// is counted for its source, and while the world is at its limit a connected source with reports
// left out says so beside its connected state. Its statuses are rewritten at most once a second,
// however fast the reports come. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/uuid.h"
#include "sources/source_status.h"
#include "world/deferred_task.h"

class QelTrackCap {
 public:
  static constexpr double kStatusDelay = 1.0;

  // `countsChanged` runs (on the delay queue) at most once a `kStatusDelay` while reports are left
  // out; `isTerminating` stops it for good once the world quits.
  QelTrackCap(size_t limit, QelDelayQueue& delays, std::function<bool()> isTerminating,
              std::function<void()> countsChanged);

  size_t limit() const { return limit_; }

  // Whether one more track may join the `liveTracks` held; when not, the report is counted for
  // `source`.
  bool admits(size_t liveTracks, const QelUuid& source);
  // Reports left out per source while the world has been at its limit.
  const std::unordered_map<QelUuid, int64_t>& leftOut() const { return leftOut_; }
  // Once fewer than the limit are held again the counts are forgotten; returns the sources that
  // had one.
  std::vector<QelUuid> release(size_t liveTracks);

  // A source's connected status: with the note while it has reports left out.
  QelSourceStatus connected(const QelUuid& source) const;
  // "Tracking the most Tolvane can hold: 1,204 reports from new senders were left out."
  static std::string note(int64_t leftOut);

 private:
  const size_t limit_;
  std::unordered_map<QelUuid, int64_t> leftOut_;
  QelDeferredTask statusRefresh_;
};
