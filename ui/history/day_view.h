#pragma once
// The days pane of the History window: a strip of the recorded local days (how many sightings
// started on each) and, below it, the chosen day's overview: its title, a chip per kind that
// started that day and one for its messages, a line of event counts, activity by hour, and its
// balloons, drones, emergencies, highest and longest aircraft sightings.
//
// The days are read each time the pane is shown, reaching back over the retention (30 to 365
// days; 365 without a limit) but starting at the first day with a sighting, with at least the last
// 30 days kept. The newest day is chosen the first time. Reads go through the history's read
// queue, one at a time in the order asked, so the overview shown is the newest asked for; an
// overview that does not belong to the chosen day is never shown (a progress indicator stands in
// until it comes). The pane changes nothing in the history: what the user picks goes to the three
// callbacks. Main thread.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/location.h"
#include "history/history_days.h"
#include "history/history_sighting.h"
#include "model/track_kind.h"

class QelHistory;
class QelHistoryDaysStrip;
class QScrollArea;
class QVBoxLayout;

class QelHistoryDayView : public QWidget {
  Q_OBJECT

 public:
  // What the pane reads of the history; `of` wires them to the facade.
  struct Reads {
    std::function<int64_t()> clock;
    std::function<int()> keepHistoryDays;
    std::function<void(int64_t from, int64_t to, std::function<void(std::vector<QelHistoryDay>)> done)> days;
    std::function<void(QelHistoryDay day, std::function<void(std::optional<QelHistoryDayOverview>)> done)> overview;
    static Reads of(QelHistory& history);
  };

  explicit QelHistoryDayView(Reads reads, QWidget* parent = nullptr);
  ~QelHistoryDayView() override;

  void setReceiver(std::optional<QelLocation> receiver);
  void setSelectedSighting(std::optional<int64_t> id);

  // A day cell was clicked (after the day was chosen).
  std::function<void(const QelHistoryDay&)> onChooseDay;
  // A sighting row was clicked.
  std::function<void(const QelHistorySighting&)> onOpen;
  // A count chip was clicked: its kind (none for the messages chip) and the overview's day.
  std::function<void(std::optional<QelTrackKind>, const QelHistoryDay&)> onSearch;

  const std::vector<QelHistoryDay>& days() const { return days_; }
  const std::optional<QelHistoryDay>& chosen() const { return chosen_; }
  const std::optional<QelHistoryDayOverview>& overview() const { return overview_; }
  QScrollArea* stripScroll() const { return stripScroll_; }

  // Reads the days again (as showing the pane does).
  void loadDays();
  // Chooses a day as a click on its cell does.
  void chooseDay(const QelHistoryDay& day);

  // Days asked for under a retention of `keepDays` (0: no limit).
  static int64_t spanDays(int keepDays);
  // The days from the first with a sighting on, but at least the last 30.
  static std::vector<QelHistoryDay> trimmedDays(std::vector<QelHistoryDay> days);
  // "3 status reports · 1 landing": the event counts, largest first.
  static std::string eventsLine(const QelHistoryDayOverview& overview);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void loadOverview();
  void rebuild();
  void addOverview(QVBoxLayout* layout, const QelHistoryDayOverview& overview);
  void addSection(QVBoxLayout* layout, const QString& title, const std::vector<QelHistorySighting>& sightings);

  Reads reads_;
  std::optional<QelLocation> receiver_;
  std::optional<int64_t> selectedSighting_;
  std::vector<QelHistoryDay> days_;
  std::optional<QelHistoryDay> chosen_;
  std::optional<QelHistoryDayOverview> overview_;
  // Answers of a days read started before the pane was last hidden are dropped.
  uint64_t showing_ = 0;
  std::shared_ptr<bool> alive_;
  QScrollArea* stripScroll_;
  QelHistoryDaysStrip* strip_;
  QWidget* content_ = nullptr;
  QVBoxLayout* pageLayout_;
};
