#pragma once
// The history player's windows: the recorded sightings around the replay time are read in wide
// windows; a read is made only when neither the active window, nor one of three kept ones, nor
// the read under way or the one waiting covers what is needed. One read runs at a time and at most
// one waits (the newest need). A failed read is not repeated for the same need within 5 s, and is
// retried once 5 s later by itself, so a paused map does not stay empty.
//
// A part of QelHistoryPlayer: it reads the clock, emits the player's isLoadingChanged and has the
// scene rebuilt when the active window changes. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_player_entry.h"
#include "history/qt/replay/history_scene.h"

class QelHistoryPlayer;

class QelHistoryPlayerWindows {
 public:
  struct Loaded {
    int id = 0;
    QelHistoryPlayerWindow window;
    // What each entry's last placement found out about its points.
    std::vector<QelHistoryScene::Near> near;
  };

  QelHistoryPlayerWindows(QelHistoryPlayer& player, QelHistoryAccess& access);
  ~QelHistoryPlayerWindows();
  QelHistoryPlayerWindows(const QelHistoryPlayerWindows&) = delete;
  QelHistoryPlayerWindows& operator=(const QelHistoryPlayerWindows&) = delete;

  const std::optional<QelHistoryArea>& visibleArea() const { return visibleArea_; }
  void setVisibleArea(std::optional<QelHistoryArea> area) { visibleArea_ = area; }
  bool isLoading() const { return isLoading_; }
  // The window the scene places; none before the first read.
  const std::shared_ptr<Loaded>& active() const { return active_; }

  // Makes sure the data of the replay time is loaded or being loaded.
  void ensureWindow();
  // Drops every window and every read under way or waiting.
  void stop();

  // For tests and diagnostics: the active window's number (0: none), the kept windows' numbers
  // (least recently used first), and the requests read, waiting and last failed.
  int activeWindowId() const { return active_ ? active_->id : 0; }
  std::vector<int> keptWindowIds() const;
  const std::optional<QelHistoryReplayRequest>& loadingRequest() const { return loadingRequest_; }
  const std::optional<QelHistoryReplayRequest>& pendingRequest() const { return pendingRequest_; }
  std::optional<QelHistoryReplayRequest> failedRequest() const;

 private:
  struct FailedLoad {
    QelHistoryReplayRequest request;
    QelClock::TimePoint at;
  };

  void setIsLoading(bool loading);
  void load(const QelHistoryReplayRequest& request);
  void loadFinished(std::optional<QelHistoryPlayerWindow> result, const QelHistoryReplayRequest& request);
  void storeWindow(QelHistoryPlayerWindow window);
  void activateWindow(std::shared_ptr<Loaded> loaded);

  QelHistoryPlayer& player_;
  QelHistoryAccess& access_;
  std::optional<QelHistoryArea> visibleArea_;
  bool isLoading_ = false;
  std::vector<std::shared_ptr<Loaded>> windows_;
  std::shared_ptr<Loaded> active_;
  bool loadRunning_ = false;
  uint64_t loadGeneration_ = 0;
  std::optional<QelHistoryReplayRequest> loadingRequest_;
  std::optional<QelHistoryReplayRequest> pendingRequest_;
  std::optional<FailedLoad> failedLoad_;
  int nextWindowId_ = 0;
  // The one retry after a failure, and whether the read under way is that retry.
  std::optional<QelDelayQueue::Token> retryTask_;
  bool retrying_ = false;
  bool loadIsRetry_ = false;
  // Windows dropped from the kept ones, released in a later pass of the event loop: freeing
  // thousands of sightings is work of its own, not the storing frame's.
  std::vector<std::shared_ptr<Loaded>> retired_;
  std::optional<QelDelayQueue::Token> releaseTask_;
};
