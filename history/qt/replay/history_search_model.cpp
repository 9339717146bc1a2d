/*
 * Turns the panel's settings into history searches that replace one another. A setter drops an
 * equal value, stores and signals a new one and, for settings that search by themselves, calls
 * scheduleSearch(), which raises generation_ and queues run(). The request is built in run(), by
 * way of filter(), only when the delay ends, so changes made before then share one request with
 * their final values. The answer must still match generation_ before it reaches result_.
 */
#include "history/qt/replay/history_search_model.h"

#include <QtCore/QPointer>

#include <algorithm>

#include "common/text.h"
#include "history/qt/replay/history_day.h"

// Day ranges go by day starts in `zone`; lastHour, week and month are fixed spans back from `now`
// with an open end. At 15:00, week begins at seven times 24 hours earlier, not at a day start.
std::pair<std::optional<int64_t>, std::optional<int64_t>> QelHistorySearchModel::bounds(
    Range range, int64_t now, int64_t customFrom, int64_t customTo, const QTimeZone& zone) {
  const int64_t today = qelHistoryDayStart(now, zone);
  switch (range) {
    case Range::lastHour: return {now - 3600000, std::nullopt};
    case Range::today: return {today, std::nullopt};
    // Ends where today begins. The start comes from the zone-aware helper, as a day with a clock
    // change does not last 86400000 ms.
    case Range::yesterday: return {qelHistoryDayStartAfter(today, -1, zone), today};
    case Range::week: return {now - 604800000, std::nullopt};
    case Range::month: return {now - 2592000000, std::nullopt};
    case Range::all: return {std::nullopt, std::nullopt};
    // The two dates may stand in either order: from 200 and to 100 give {100, 200}.
    case Range::custom: return {std::min(customFrom, customTo), std::max(customFrom, customTo)};
  }
  return {std::nullopt, std::nullopt};
}

std::set<QelTrackKind> QelHistorySearchModel::trackKinds(Kind kind) {
  switch (kind) {
    case Kind::all: return {};
    case Kind::aircraft: return {QelTrackKind::aircraft};
    case Kind::aprs: return {QelTrackKind::station};
    case Kind::ships: return {QelTrackKind::vessel};
    case Kind::drones: return {QelTrackKind::drone};
    case Kind::balloons: return {QelTrackKind::balloon};
    case Kind::gliders: return {QelTrackKind::glider};
    case Kind::transit: return {QelTrackKind::transit};
  }
  return {};
}

QelHistorySearchModel::Kind QelHistorySearchModel::kindOf(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft:
    case QelTrackKind::gps: return Kind::aircraft;
    case QelTrackKind::station: return Kind::aprs;
    case QelTrackKind::vessel: return Kind::ships;
    case QelTrackKind::drone: return Kind::drones;
    case QelTrackKind::balloon: return Kind::balloons;
    case QelTrackKind::transit: return Kind::transit;
    case QelTrackKind::glider: return Kind::gliders;
  }
  return Kind::all;
}

QelHistorySearchModel::QelHistorySearchModel(QelHistoryAccess& access, QTimeZone timeZone,
                                             std::function<int64_t()> clock, QObject* parent)
    : QObject(parent), access_(access), timeZone_(std::move(timeZone)), clock_(std::move(clock)) {
  // The default clock keeps a reference to the access, which must outlive this model; the
  // destructor uses it too.
  if (!clock_) clock_ = [&access] { return access.nowMillis(); };
  // The custom range starts out as the 24 hours up to now.
  customTo_ = clock_();
  customFrom_ = customTo_ - 86400000;
}

QelHistorySearchModel::~QelHistorySearchModel() {
  // The queued job captures a bare `this`, so it must not run once the model is gone. Search
  // answers hold a QPointer instead.
  if (task_) access_.delays().cancel(*task_);
}

void QelHistorySearchModel::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Q_EMIT textChanged();
  scheduleSearch(0.15);
}

void QelHistorySearchModel::setRange(Range range) {
  if (range == range_) return;
  range_ = range;
  Q_EMIT rangeChanged();
  scheduleSearch();
}

void QelHistorySearchModel::setCustomFrom(int64_t time) {
  if (time == customFrom_) return;
  customFrom_ = time;
  Q_EMIT customFromChanged();
}

void QelHistorySearchModel::setCustomTo(int64_t time) {
  if (time == customTo_) return;
  customTo_ = time;
  Q_EMIT customToChanged();
}

void QelHistorySearchModel::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  Q_EMIT kindChanged();
  scheduleSearch();
}

void QelHistorySearchModel::setInView(bool inView) {
  if (inView == inView_) return;
  inView_ = inView;
  Q_EMIT inViewChanged();
  scheduleSearch();
}

void QelHistorySearchModel::setSourceId(std::optional<int64_t> sourceId) {
  if (sourceId == sourceId_) return;
  sourceId_ = sourceId;
  Q_EMIT sourceIdChanged();
  scheduleSearch();
}

void QelHistorySearchModel::setTab(Tab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  Q_EMIT tabChanged();
}

void QelHistorySearchModel::setVisibleArea(std::optional<QelHistoryArea> area) {
  const bool changed = area != visibleArea_;
  visibleArea_ = area;
  // The area is stored even while inView_ is off, so that turning it on searches the current map.
  // While it is on, each change restarts the wait, so a moving map does not send a request per
  // step.
  if (changed && inView_) scheduleSearch(0.4);
}

void QelHistorySearchModel::setSources(std::vector<QelHistorySourceRow> sources) {
  if (sources == sources_) return;
  sources_ = std::move(sources);
  Q_EMIT sourcesChanged();
}

void QelHistorySearchModel::setFocusRequest(int value) {
  if (value == focusRequest_) return;
  focusRequest_ = value;
  Q_EMIT focusRequestChanged();
}

void QelHistorySearchModel::setIsSearching(bool searching) {
  if (searching == isSearching_) return;
  isSearching_ = searching;
  Q_EMIT isSearchingChanged();
}

QelHistoryFilter QelHistorySearchModel::filter() const {
  QelHistoryFilter filter;
  filter.kinds = trackKinds(kind_);
  if (inView_) filter.area = visibleArea_;
  filter.sourceId = sourceId_;
  // The clock is read when the search runs, not when the range is chosen: lastHour searched at
  // 12:00 starts at 11:00, and searched again at 12:30 it starts at 11:30.
  const auto [from, to] = bounds(range_, clock_(), customFrom_, customTo_, timeZone_);
  filter.from = from;
  filter.to = to;
  return filter;
}

bool QelHistorySearchModel::hasFilters() const {
  // Today is the starting range and counts as no filter, while the wider `all` does count. The
  // text is not considered.
  return range_ != Range::today || kind_ != Kind::all || inView_ || sourceId_.has_value();
}

void QelHistorySearchModel::scheduleSearch(double seconds) {
  // Cancelling reaches only a job that still waits; raising the generation also rejects the answer
  // to a request already sent.
  const uint64_t generation = ++generation_;
  if (task_) access_.delays().cancel(*task_);
  setIsSearching(true);
  task_ = access_.delays().schedule(seconds, [this, generation] {
    // The job has left the queue, so its token is dropped before a later scheduleSearch() or the
    // destructor could cancel it.
    task_.reset();
    run(generation);
  });
}

void QelHistorySearchModel::run(uint64_t generation) {
  if (generation != generation_) return;
  QelHistorySearchRequest request;
  request.text = std::string(qelTrimWhitespaceAndNewlines(text_));
  request.filter = filter();
  request.limit = kLimit;
  access_.search(request, [self = QPointer(this), generation](std::optional<QelHistorySearchResult> result) {
    if (!self || self->generation_ != generation) return;  // overtaken: the newer search clears
    if (result) {
      // Compared before the move below empties `result`. An equal answer sends no signal.
      const bool changed = result != self->result_;
      self->result_ = std::move(result);
      if (changed) Q_EMIT self->resultChanged();
    }
    self->setIsSearching(false);
  });
}

void QelHistorySearchModel::searchVehicle(const std::string& identifier, QelTrackKind kind) {
  setKind(kindOf(kind));
  setRange(Range::all);
  setInView(false);
  setSourceId(std::nullopt);
  setTab(Tab::sightings);
  setText(identifier);
  // The setters above may each have scheduled a search, and this one supersedes them. It replaces
  // the 0.15 s wait of setText() with none, and searches even when no setting changed.
  scheduleSearch();
}
