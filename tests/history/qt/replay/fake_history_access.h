/*
 * Turns every asynchronous read into a record of its request and its callback, kept in one queue
 * per kind of read. A test can look at the request, take the record out and call done later, in
 * another order, or after the asking object has moved on. The clock and the delay queue share one
 * manual time, so delayed work waits until a test calls advance or runDue.
 */
#pragma once
// A history store for the browsing objects' tests: every read waits in a list until the test
// answers it, time is a manual clock, and delayed work runs when the test advances that clock.

#include <chrono>
#include <deque>
#include <memory>
#include <utility>

#include "history/qt/replay/history_access.h"

class FakeHistoryAccess final : public QelHistoryAccess {
 public:
  // Holds the request by value, because the caller's reference may be gone by the time the test
  // answers.
  template <class Request, class T>
  struct Read {
    Request request;
    Done<T> done;
  };
  struct WindowRead {
    QelHistoryReplayRequest request;
    int64_t now = 0;
    Done<QelHistoryReplayWindow> done;
  };
  struct ActivityRead {
    int64_t from = 0, to = 0;
    std::set<QelTrackKind> kinds;
    std::optional<int64_t> sourceId;
    Done<QelHistoryActivity> done;
  };

  // No timer wakes the delay queue, so real time passing during a test has no effect on it.
  explicit FakeHistoryAccess(int64_t startMillis)
      : manual_(std::make_shared<QelManualClock>(QelDate::fromUnixMillis(startMillis))),
        clock_(manual_),
        delays_(clock_, /*wakeWithTimer=*/false) {}

  // Returns a reference, so a member of exactly this pointer type has to exist. Returning manual_
  // would convert it into a temporary.
  const std::shared_ptr<QelClock>& clock() const override { return clock_; }
  QelDelayQueue& delays() override { return delays_; }

  // Moves the clock and runs what fell due.
  void advance(double seconds) {
    // The clock jumps the whole step before any work runs, so work that fell due halfway sees the
    // later time, as with a late timer.
    manual_->advance(std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(seconds)));
    delays_.runDue();
  }
  void runDue() { delays_.runDue(); }

  void replayWindow(const QelHistoryReplayRequest& request, int64_t now,
                    Done<QelHistoryReplayWindow> done) override {
    windows.push_back({request, now, std::move(done)});
  }
  void newest(int64_t now, Done<int64_t> done) override { newests.push_back({now, std::move(done)}); }
  void activity(int64_t from, int64_t to, const std::set<QelTrackKind>& kinds,
                std::optional<int64_t> sourceId, Done<QelHistoryActivity> done) override {
    activities.push_back({from, to, kinds, sourceId, std::move(done)});
  }
  void search(const QelHistorySearchRequest& request, Done<QelHistorySearchResult> done) override {
    searches.push_back({request, std::move(done)});
  }
  void card(int64_t id, Done<QelHistoryCardData> done) override { cards.push_back({id, std::move(done)}); }
  void sighting(int64_t id, Done<QelHistorySighting> done) override {
    sightings.push_back({id, std::move(done)});
  }
  void path(int64_t id, std::function<void(std::vector<QelHistoryPoint>)> done) override {
    paths.push_back({id, std::move(done)});
  }
  void timeInView(int64_t id, const QelHistoryArea& area, Done<int64_t> done) override {
    inViews.push_back({{id, area}, std::move(done)});
  }

  // Takes the oldest waiting read of a list.
  template <class List>
  static auto take(List& list) {
    // Moved out and removed before the test calls done, so an answer that triggers a new read can
    // append to the same list. The list must not be empty.
    auto read = std::move(list.front());
    list.pop_front();
    return read;
  }

  std::deque<WindowRead> windows;
  std::deque<Read<int64_t, int64_t>> newests;
  std::deque<ActivityRead> activities;
  std::deque<Read<QelHistorySearchRequest, QelHistorySearchResult>> searches;
  std::deque<Read<int64_t, QelHistoryCardData>> cards;
  std::deque<Read<int64_t, QelHistorySighting>> sightings;
  // Its callback takes a plain list of points instead of a Done, so Read does not fit.
  struct PathRead {
    int64_t request;
    std::function<void(std::vector<QelHistoryPoint>)> done;
  };
  std::deque<PathRead> paths;
  std::deque<Read<std::pair<int64_t, QelHistoryArea>, int64_t>> inViews;

 private:
  // The same clock as clock_, under the type that can be advanced. It is declared first because
  // clock_ is copied from it, and delays_ is built from clock_.
  std::shared_ptr<QelManualClock> manual_;
  std::shared_ptr<QelClock> clock_;
  QelDelayQueue delays_;
};
