// The player's windows: when a read is needed, how wide it is, the one read under way and the one
// waiting, the failed read's pause and retry, and the three kept windows.

#include "history/qt/replay/history_player_windows.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

#include "history/qt/replay/history_player.h"

namespace {

// One hour in milliseconds. A 30-minute trail still asks for an hour back, so lengthening it
// within the hour calls for no read.
constexpr int64_t kMinimumLookBack = 3600000;
constexpr auto kRetryPause = std::chrono::seconds(5);
// The active window counts as one of these.
constexpr size_t kKeptWindows = 3;

// Compares with the range asked for, not with the sightings that came back, so a window that
// turned out empty still covers its range and is not read again.
bool covers(const QelHistoryReplayRequest& request, int64_t a, int64_t b, const QelHistoryArea& v) {
  return request.from <= a && b <= request.to && request.area.south <= v.south &&
         v.north <= request.area.north && request.area.west <= v.west && v.east <= request.area.east;
}

}  // namespace

QelHistoryPlayerWindows::QelHistoryPlayerWindows(QelHistoryPlayer& player, QelHistoryAccess& access)
    : player_(player), access_(access) {}

QelHistoryPlayerWindows::~QelHistoryPlayerWindows() {
  // Both tasks capture a bare this, so neither may run once the object is gone.
  if (retryTask_) access_.delays().cancel(*retryTask_);
  if (releaseTask_) access_.delays().cancel(*releaseTask_);
}

void QelHistoryPlayerWindows::setIsLoading(bool loading) {
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT player_.isLoadingChanged();
}

std::vector<int> QelHistoryPlayerWindows::keptWindowIds() const {
  std::vector<int> ids;
  for (const auto& loaded : windows_) ids.push_back(loaded->id);
  return ids;
}

std::optional<QelHistoryReplayRequest> QelHistoryPlayerWindows::failedRequest() const {
  if (!failedLoad_) return std::nullopt;
  return failedLoad_->request;
}

void QelHistoryPlayerWindows::stop() {
  // The answer to a read under way then finds another generation and is dropped, which lets a new
  // read start before the old one has answered.
  ++loadGeneration_;
  loadRunning_ = false;
  pendingRequest_.reset();
  loadingRequest_.reset();
  failedLoad_.reset();
  if (retryTask_) access_.delays().cancel(*retryTask_);
  retryTask_.reset();
  windows_.clear();
  active_.reset();
  setIsLoading(false);
}

void QelHistoryPlayerWindows::ensureWindow() {
  const QelHistoryPlayerClock& clock = player_.clock_;
  if (clock.isStopped() || !visibleArea_) return;
  const int64_t time = clock.time();
  const bool fast = clock.speed() == QelHistoryPlayerClock::Speed::x600;
  const int64_t lookBack = std::max<int64_t>(int64_t(clock.trailMinutes()) * 60000, kMinimumLookBack);
  const int64_t a = time - lookBack;
  // The need ahead stops at the clock's newest time: with newest 4 minutes after time, b is 4
  // minutes ahead rather than 10.
  const int64_t b = std::min(std::max(time, clock.newest()), time + (fast ? 1800000 : 600000));
  const QelHistoryArea& v = *visibleArea_;

  if (active_ && covers(active_->window.request, a, b, v)) return;
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (covers((*it)->window.request, a, b, v)) {
      // This reorders windows_ and so invalidates the iterator; the loop must be left right after.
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

  // The margin exceeds the need, so reads overlap. With newest far ahead, a window read at time T
  // reaches T + 30 minutes while 10 are needed, and the next read starts once the time passes T +
  // 20. At x600 the figures are 180, 30 and 150.
  const int64_t margin = fast ? 10800000 : 1800000;
  QelHistoryReplayRequest request;
  request.from = time - margin - lookBack;
  request.to = time + margin;
  request.area = v.expanded(0.5, 0.02);
  load(request);
}

void QelHistoryPlayerWindows::load(const QelHistoryReplayRequest& request) {
  if (loadRunning_) {
    pendingRequest_ = request;
    return;
  }
  loadRunning_ = true;
  // Kept for loadFinished, since retrying_ holds only during the retry's own ensureWindow call.
  loadIsRetry_ = retrying_;
  loadingRequest_ = request;
  setIsLoading(true);
  const uint64_t generation = ++loadGeneration_;
  // The windows live as long as the player, which the guard watches.
  access_.replayWindow(request, access_.nowMillis(),
                       [self = QPointer(&player_), this, generation,
                        request](std::optional<QelHistoryPlayerWindow> window) {
                         // The guard is tested first: once the player is gone, the members read
                         // after it are gone too.
                         if (!self || loadGeneration_ != generation || player_.clock_.isStopped()) return;
                         loadFinished(std::move(window), request);
                       });
}

void QelHistoryPlayerWindows::loadFinished(std::optional<QelHistoryPlayerWindow> result,
                                           const QelHistoryReplayRequest& request) {
  loadRunning_ = false;
  loadingRequest_.reset();
  const uint64_t generation = loadGeneration_;
  if (result) {
    failedLoad_.reset();
    storeWindow(std::move(*result));
  } else {
    failedLoad_ = FailedLoad{request, access_.clock()->monotonicNow()};
    // One retry after the pause, so that a paused map does not stay empty; a retry that fails
    // again waits for the next need (a tick, a scrub, a pan).
    if (!loadIsRetry_ && !retryTask_) {
      retryTask_ = access_.delays().schedule(
          std::chrono::duration<double>(kRetryPause).count(), [this] {
            retryTask_.reset();
            retrying_ = true;
            // Works out the need anew, so the retry reads what is wanted by then, or nothing when
            // a window covers it.
            ensureWindow();
            retrying_ = false;
          });
    }
  }
  // Storing a window may move the time and so start a read of its own.
  if (!loadRunning_ && generation == loadGeneration_) {
    if (pendingRequest_) {
      // Copied and cleared first: load takes a reference, and a request left here would pass for
      // one still waiting.
      const QelHistoryReplayRequest pending = *pendingRequest_;
      pendingRequest_.reset();
      load(pending);
    } else {
      ensureWindow();
    }
  }
  // Told last, so that a read followed at once by another shows as one unbroken loading.
  setIsLoading(loadRunning_);
}

void QelHistoryPlayerWindows::storeWindow(QelHistoryPlayerWindow window) {
  const int64_t newest = window.newest;
  auto loaded = std::make_shared<Loaded>();
  loaded->id = ++nextWindowId_;
  loaded->window = std::move(window);
  windows_.push_back(loaded);
  while (windows_.size() > kKeptWindows) {
    // The front is the window unused for longest, as activateWindow moves its choice to the back:
    // from 1, 2, 3, choosing 1 gives 2, 3, 1, and storing 4 then drops 2.
    retired_.push_back(std::move(windows_.front()));
    windows_.erase(windows_.begin());
  }
  if (!retired_.empty() && !releaseTask_)
    releaseTask_ = access_.delays().schedule(0, [this] {
      releaseTask_.reset();
      retired_.clear();
    });
  activateWindow(loaded);
  player_.clock_.adoptNewest(newest);
}

void QelHistoryPlayerWindows::activateWindow(std::shared_ptr<Loaded> loaded) {
  // By value: the caller may pass an element of `windows_`, which this reorders.
  const auto found = std::find(windows_.begin(), windows_.end(), loaded);
  if (found != windows_.end()) {
    windows_.erase(found);
    windows_.push_back(loaded);
  }
  active_ = std::move(loaded);
  player_.scene_.rebuild();
}
