/*
 * Passes the browsing objects' reads on to the history facade. Most go straight to a facade method
 * with the callback moved along; the replay window and the time in view run as custom reads on a
 * reader, and their doubly optional results are flattened before the callback sees them.
 */
#include "history/qt/replay/history_facade_access.h"

#include <cmath>
#include <utility>

#include "history/qt/history.h"

int64_t QelHistoryAccess::nowMillis() const {
  const double millis = clock()->now().unixSeconds() * 1000.0;
  // The cast drops the fraction: 1.9995 s gives 1999 ms. A clock value that is not finite gives 0,
  // since casting it to an integer would be undefined.
  return std::isfinite(millis) ? static_cast<int64_t>(millis) : 0;
}

// A null clock is replaced by the system clock. The delay queue is built from the member, not the
// moved-from parameter, so clock_ must stay declared before delays_.
QelHistoryFacadeAccess::QelHistoryFacadeAccess(QelHistory& history, std::shared_ptr<QelClock> clock)
    : history_(history),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      delays_(clock_) {}

namespace {

// Unwraps the facade's "refused" layer around a read that may itself give nothing.
template <class T>
std::function<void(std::optional<std::optional<T>>)> flattened(QelHistoryAccess::Done<T> done) {
  return [done = std::move(done)](std::optional<std::optional<T>> result) {
    // An outer nothing means the read was refused, an inner one that it found nothing; the caller
    // gets the same empty optional for both. An empty callback is skipped.
    if (done) done(result ? std::move(*result) : std::nullopt);
  };
}

}  // namespace

void QelHistoryFacadeAccess::replayWindow(const QelHistoryReplayRequest& request, int64_t now,
                                          Done<QelHistoryPlayerWindow> done) {
  history_.read<std::optional<QelHistoryPlayerWindow>>(
      [request, now](QelHistoryReader& reader) -> std::optional<QelHistoryPlayerWindow> {
        auto window = reader.replayWindow(request, now);
        if (!window) return std::nullopt;
        // Built inside the read, so the main thread receives finished entries.
        return QelHistoryPlayerWindow::make(std::move(*window));
      },
      flattened(std::move(done)));
}

void QelHistoryFacadeAccess::newest(int64_t now, Done<int64_t> done) {
  history_.newestTime(now, std::move(done));
}

void QelHistoryFacadeAccess::activity(int64_t from, int64_t to, const std::set<QelTrackKind>& kinds,
                                      std::optional<int64_t> sourceId, Done<QelHistoryActivity> done) {
  history_.activity(from, to, kinds, sourceId, std::move(done));
}

void QelHistoryFacadeAccess::search(const QelHistorySearchRequest& request,
                                    Done<QelHistorySearchResult> done) {
  history_.search(request, std::move(done));
}

void QelHistoryFacadeAccess::card(int64_t sightingId, Done<QelHistoryCardData> done) {
  history_.cardData(sightingId, std::move(done));
}

void QelHistoryFacadeAccess::sighting(int64_t sightingId, Done<QelHistorySighting> done) {
  history_.sighting(sightingId, std::move(done));
}

void QelHistoryFacadeAccess::path(int64_t sightingId,
                                  std::function<void(std::vector<QelHistoryPoint>)> done) {
  history_.sightingPath(sightingId, std::move(done));
}

void QelHistoryFacadeAccess::timeInView(int64_t sightingId, const QelHistoryArea& area,
                                        Done<int64_t> done) {
  // The lambda copies the area because the read may run after the caller's reference has gone.
  history_.read<std::optional<int64_t>>(
      [sightingId, area](QelHistoryReader& reader) { return reader.whenInView(sightingId, area); },
      flattened(std::move(done)));
}
