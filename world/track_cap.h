#pragma once
// The most live tracks the world holds. Without a limit a peer that names a new sender on every
// line makes a track of each, and memory grows with its input. At the limit the track heard only
// once that was made first gives way to a new sender: a burst of senders that are each heard once
// fills the table, but it cannot keep out a sender that is heard again and again. Only when every
// track has been heard more than once does a report of a sender without a track make none; reports
// of senders already tracked always merge. Each report left out is counted for its source, and
// while the world is at its limit a connected source with reports left out says so beside its
// connected state. Its statuses are rewritten at most once a second, however fast the reports
// come. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/uuid.h"
#include "history/history_item.h"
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

  // The tracks heard only once, by key, oldest first. The store tells of every track it makes
  // (`started`), merges a report into (`heardAgain`) and removes (`removed`); a key whose track
  // went another way is skipped when its turn comes, as the store checks what it takes.
  //
  // A track made in the place of another (`recorded` false) keeps its one report from the history
  // until it is heard again (`kept`, absent when the history took no reports then): a flood of
  // senders heard once then costs the history nothing, and such a track that falls silent leaves
  // at once, as nothing of it is stored.
  void started(const std::string& key, bool recorded,
               std::optional<QelHistoryReport> kept = std::nullopt);
  // The track's first report when it was kept from the history (`wasKept`): it goes to the
  // history now, before the report that was heard again.
  std::optional<QelHistoryReport> heardAgain(const std::string& key, bool& wasKept) {
    return forgetHeardOnce(key, wasKept);
  }
  void removed(const std::string& key) {
    bool wasKept = false;
    forgetHeardOnce(key, wasKept);
  }
  // Whether the track is heard once and its report was kept from the history.
  bool isUnrecorded(const std::string& key) const;
  bool isHeardOnce(const std::string& key) const { return heardOnceIndex_.contains(key); }
  // Takes the oldest track heard only once out of the list: the one to make room with.
  std::optional<std::string> takeOldestHeardOnce();
  void clearHeardOnce();
  size_t heardOnceCount() const { return heardOnce_.size(); }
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
  struct HeardOnce {
    std::string key;
    bool recorded = true;
    // Its first report, while kept from the history; held apart, as a flood's tracks are many.
    std::unique_ptr<QelHistoryReport> kept;
  };
  // Takes the key out of the tracks heard once; `wasKept` says whether its report was kept from
  // the history, and the report is returned when there is one.
  std::optional<QelHistoryReport> forgetHeardOnce(const std::string& key, bool& wasKept);

  const size_t limit_;
  std::unordered_map<QelUuid, int64_t> leftOut_;
  // Oldest first; the index looks a key up in it (its views point into the list's own keys).
  std::list<HeardOnce> heardOnce_;
  std::unordered_map<std::string_view, std::list<HeardOnce>::iterator> heardOnceIndex_;
  QelDeferredTask statusRefresh_;
};
