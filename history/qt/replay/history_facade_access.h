#pragma once
// The application's QelHistoryAccess: every read runs through the history facade on its read
// queue; the delays wake from the event loop with a timer. Main thread only.

#include <memory>

#include "history/qt/replay/history_access.h"

class QelHistory;

class QelHistoryFacadeAccess final : public QelHistoryAccess {
 public:
  // `history` must outlive this object; `clock` defaults to the system clock.
  explicit QelHistoryFacadeAccess(QelHistory& history,
                                  std::shared_ptr<QelClock> clock = QelSystemClock::shared());

  const std::shared_ptr<QelClock>& clock() const override { return clock_; }
  QelDelayQueue& delays() override { return delays_; }

  void replayWindow(const QelHistoryReplayRequest& request, int64_t now,
                    Done<QelHistoryReplayWindow> done) override;
  void newest(int64_t now, Done<int64_t> done) override;
  void activity(int64_t from, int64_t to, const std::set<QelTrackKind>& kinds,
                std::optional<int64_t> sourceId, Done<QelHistoryActivity> done) override;
  void search(const QelHistorySearchRequest& request, Done<QelHistorySearchResult> done) override;
  void card(int64_t sightingId, Done<QelHistoryCardData> done) override;
  void sighting(int64_t sightingId, Done<QelHistorySighting> done) override;
  void path(int64_t sightingId, std::function<void(std::vector<QelHistoryPoint>)> done) override;
  void timeInView(int64_t sightingId, const QelHistoryArea& area, Done<int64_t> done) override;

 private:
  QelHistory& history_;
  std::shared_ptr<QelClock> clock_;
  QelDelayQueue delays_;
};
