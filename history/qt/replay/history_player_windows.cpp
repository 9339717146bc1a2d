// The player's windows: when a read is needed, how wide it is, the one read under way and the one
// waiting, the failed read's pause and retry, and the three kept windows.

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

#include "history/qt/replay/history_player.h"

namespace {

constexpr int64_t kMinimumLookBack = 3600000;
constexpr auto kRetryPause = std::chrono::seconds(5);
constexpr size_t kKeptWindows = 3;

bool covers(const QelHistoryReplayRequest& request, int64_t a, int64_t b, const QelHistoryArea& v) {
  return request.from <= a && b <= request.to && request.area.south <= v.south &&
         v.north <= request.area.north && request.area.west <= v.west && v.east <= request.area.east;
}

}  // namespace

int QelHistoryPlayer::activeWindowId() const { return active_ ? active_->id : 0; }

std::vector<int> QelHistoryPlayer::keptWindowIds() const {
  std::vector<int> ids;
  for (const auto& loaded : windows_) ids.push_back(loaded->id);
  return ids;
}

std::optional<QelHistoryReplayRequest> QelHistoryPlayer::failedRequest() const {
  if (!failedLoad_) return std::nullopt;
  return failedLoad_->request;
}

void QelHistoryPlayer::ensureWindow() {
  if (isStopped_ || !visibleArea_) return;
  const bool fast = speed_ == Speed::x600;
  const int64_t lookBack = std::max<int64_t>(int64_t(trailMinutes_) * 60000, kMinimumLookBack);
  const int64_t a = time_ - lookBack;
  const int64_t b = std::min(std::max(time_, newest_), time_ + (fast ? 1800000 : 600000));
  const QelHistoryArea& v = *visibleArea_;

  if (active_ && covers(active_->window.request, a, b, v)) return;
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (covers((*it)->window.request, a, b, v)) {
      activateWindow(*it);
      return;
    }
  }
  if (loadRunning_ && loadingRequest_ && covers(*loadingRequest_, a, b, v)) {
    pendingRequest_.reset();
    return;
  }
  if (pendingRequest_ && covers(*pendingRequest_, a, b, v)) return;
  if (failedLoad_ && covers(failedLoad_->request, a, b, v) &&
      access_.clock()->monotonicNow() - failedLoad_->at < kRetryPause)
    return;

  const int64_t margin = fast ? 10800000 : 1800000;
  QelHistoryReplayRequest request;
  request.from = time_ - margin - lookBack;
  request.to = time_ + margin;
  request.area = v.expanded(0.5, 0.02);
  load(request);
}

void QelHistoryPlayer::load(const QelHistoryReplayRequest& request) {
  if (loadRunning_) {
    pendingRequest_ = request;
    return;
  }
  loadRunning_ = true;
  loadIsRetry_ = retrying_;
  loadingRequest_ = request;
  setIsLoading(true);
  const uint64_t generation = ++loadGeneration_;
  access_.replayWindow(request, access_.nowMillis(),
                       [self = QPointer(this), generation, request](std::optional<QelHistoryReplayWindow> window) {
                         if (!self || self->loadGeneration_ != generation || self->isStopped_) return;
                         self->loadFinished(std::move(window), request);
                       });
}

void QelHistoryPlayer::loadFinished(std::optional<QelHistoryReplayWindow> result,
                                    const QelHistoryReplayRequest& request) {
  loadRunning_ = false;
  loadingRequest_.reset();
  const uint64_t generation = loadGeneration_;
  if (result) {
    failedLoad_.reset();
    storeWindow(QelHistoryPlayerWindow::make(std::move(*result)));
  } else {
    failedLoad_ = FailedLoad{request, access_.clock()->monotonicNow()};
    // One retry after the pause, so that a paused map does not stay empty; a retry that fails
    // again waits for the next need (a tick, a scrub, a pan).
    if (!loadIsRetry_ && !retryTask_) {
      retryTask_ = access_.delays().schedule(
          std::chrono::duration<double>(kRetryPause).count(), [this] {
            retryTask_.reset();
            retrying_ = true;
            ensureWindow();
            retrying_ = false;
          });
    }
  }
  // Storing a window may move the time and so start a read of its own.
  if (!loadRunning_ && generation == loadGeneration_) {
    if (pendingRequest_) {
      const QelHistoryReplayRequest pending = *pendingRequest_;
      pendingRequest_.reset();
      load(pending);
    } else {
      ensureWindow();
    }
  }
  setIsLoading(loadRunning_);
}

void QelHistoryPlayer::storeWindow(QelHistoryPlayerWindow window) {
  const int64_t newest = window.newest;
  auto loaded = std::make_shared<Loaded>();
  loaded->id = ++nextWindowId_;
  loaded->window = std::move(window);
  loaded->senderSlots.reserve(loaded->window.entries.size());
  for (const auto& entry : loaded->window.entries) {
    const auto [slot, added] = loaded->slotOfSender.try_emplace(entry.sighting.sender, uint32_t(loaded->slotOfSender.size()));
    loaded->senderSlots.push_back(slot->second);
  }
  windows_.push_back(loaded);
  while (windows_.size() > kKeptWindows) windows_.erase(windows_.begin());
  activateWindow(loaded);
  adoptNewest(newest);
}

void QelHistoryPlayer::activateWindow(std::shared_ptr<Loaded> loaded) {
  // By value: the caller may pass an element of `windows_`, which this reorders.
  const auto found = std::find(windows_.begin(), windows_.end(), loaded);
  if (found != windows_.end()) {
    windows_.erase(found);
    windows_.push_back(loaded);
  }
  active_ = std::move(loaded);
  rebuildScene();
}
