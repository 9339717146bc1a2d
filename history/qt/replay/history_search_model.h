#pragma once
// The state of one history search panel and the searches it runs: the typed text, the time range,
// the kind of traffic, the source, whether only the map's visible area counts, the list shown and
// the latest result.
//
// How a window drives it: bind each control to its property (setter + change signal; an equal
// value is stored without a signal). The model searches by itself when `text` (0.15 s later),
// `range`, `kind`, `inView` or `sourceId` (at once) or, while `inView` is on, `visibleArea` (0.4 s
// later) change. The panel calls scheduleSearch() for an explicit search (the filter row with
// 0.3 s after a custom date changed). Views show `result` and `isSearching`.
//
// Stale results: every scheduleSearch() counts a generation and cancels the job before it; only
// the answer of the latest generation is stored, so answers never arrive out of order. A failed
// search keeps the previous result. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record_fields.h"
#include "history/history_area.h"
#include "history/history_search.h"
#include "history/history_source_row.h"
#include "history/qt/replay/history_access.h"
#include "model/track_kind.h"

class QelHistorySearchModel : public QObject {
  Q_OBJECT

 public:
  enum class Range { lastHour, today, yesterday, week, month, all, custom };
  enum class Kind { all, aircraft, aprs, ships, drones, balloons, gliders, transit };
  enum class Tab { sightings, messages };

  static constexpr int kLimit = 200;

  // The from and to bounds of a range (ms since 1970; none leaves that side open).
  static std::pair<std::optional<int64_t>, std::optional<int64_t>> bounds(
      Range range, int64_t now, int64_t customFrom, int64_t customTo, const QTimeZone& zone);
  // The track kinds a kind searches; empty for all.
  static std::set<QelTrackKind> trackKinds(Kind kind);
  // The panel's kind for a track kind (gps searches aircraft).
  static Kind kindOf(QelTrackKind kind);

  // `clock` gives ms since 1970; none: the access's clock.
  QelHistorySearchModel(QelHistoryAccess& access, QTimeZone timeZone,
                        std::function<int64_t()> clock = {}, QObject* parent = nullptr);
  ~QelHistorySearchModel() override;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  Range range() const { return range_; }
  void setRange(Range range);
  // ms since 1970, as the pickers hold them.
  int64_t customFrom() const { return customFrom_; }
  void setCustomFrom(int64_t time);
  int64_t customTo() const { return customTo_; }
  void setCustomTo(int64_t time);
  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  bool inView() const { return inView_; }
  void setInView(bool inView);
  const std::optional<int64_t>& sourceId() const { return sourceId_; }
  void setSourceId(std::optional<int64_t> sourceId);
  Tab tab() const { return tab_; }
  void setTab(Tab tab);
  // Written by the session whenever the map's visible area changes; not observed.
  const std::optional<QelHistoryArea>& visibleArea() const { return visibleArea_; }
  void setVisibleArea(std::optional<QelHistoryArea> area);

  const std::optional<QelHistorySearchResult>& result() const { return result_; }
  bool isSearching() const { return isSearching_; }
  // Filled by the filter row when it appears.
  const std::vector<QelHistorySourceRow>& sources() const { return sources_; }
  void setSources(std::vector<QelHistorySourceRow> sources);
  // Bumped by the command that focuses the search field; the owning window watches it.
  int focusRequest() const { return focusRequest_; }
  void setFocusRequest(int value);

  const QTimeZone& timeZone() const { return timeZone_; }
  int64_t now() const { return clock_(); }
  uint64_t generation() const { return generation_; }

  // The filter of the current settings.
  QelHistoryFilter filter() const;
  // A filter narrows the search: not today, a kind, in view or a source.
  bool hasFilters() const;

  // Supersedes every earlier search and searches the current settings after `seconds`.
  void scheduleSearch(double seconds = 0);
  // Every sighting of one vehicle over all of history, on the sightings list.
  void searchVehicle(const std::string& identifier, QelTrackKind kind);

 Q_SIGNALS:
  void textChanged();
  void rangeChanged();
  void customFromChanged();
  void customToChanged();
  void kindChanged();
  void inViewChanged();
  void sourceIdChanged();
  void tabChanged();
  void resultChanged();
  void isSearchingChanged();
  void sourcesChanged();
  void focusRequestChanged();

 private:
  void setIsSearching(bool searching);
  void run(uint64_t generation);

  QelHistoryAccess& access_;
  QTimeZone timeZone_;
  std::function<int64_t()> clock_;
  std::string text_;
  Range range_ = Range::today;
  int64_t customFrom_ = 0;
  int64_t customTo_ = 0;
  Kind kind_ = Kind::all;
  bool inView_ = false;
  std::optional<int64_t> sourceId_;
  Tab tab_ = Tab::sightings;
  std::optional<QelHistoryArea> visibleArea_;
  std::optional<QelHistorySearchResult> result_;
  bool isSearching_ = false;
  std::vector<QelHistorySourceRow> sources_;
  int focusRequest_ = 0;
  uint64_t generation_ = 0;
  std::optional<QelDelayQueue::Token> task_;
};

template <>
struct QelEnumStrings<QelHistorySearchModel::Range> {
  using E = QelHistorySearchModel::Range;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::lastHour, "Last Hour"}, {E::today, "Today"}, {E::yesterday, "Yesterday"},
      {E::week, "7 Days"},        {E::month, "30 Days"}, {E::all, "All"},
      {E::custom, "Custom"}};
};

template <>
struct QelEnumStrings<QelHistorySearchModel::Kind> {
  using E = QelHistorySearchModel::Kind;
  static constexpr std::pair<E, std::string_view> values[] = {
      {E::all, "All Kinds"},     {E::aircraft, "Aircraft"}, {E::aprs, "APRS"},
      {E::ships, "Ships"},       {E::drones, "Drones"},     {E::balloons, "Balloons"},
      {E::gliders, "Gliders"},   {E::transit, "Transit"}};
};

template <>
struct QelEnumStrings<QelHistorySearchModel::Tab> {
  using E = QelHistorySearchModel::Tab;
  static constexpr std::pair<E, std::string_view> values[] = {{E::sightings, "Sightings"},
                                                              {E::messages, "Messages"}};
};
