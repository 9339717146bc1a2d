#pragma once
// The header above the history search results: a row of filter chips (Time, Kind, Source and the
// In View toggle), the From/To row shown only for the Custom range, and the switch between the
// sightings and the messages found, whose labels carry the result's counts ("Messages (200+)").
//
// It owns no state: every control reads and writes the search model, which searches again by its
// own rules; a change of either date asks for a search 0.3 s later (a run of changes gives one).
// The Source menu lists the model's `sources`, which the search panel loads each time it is shown.
// Main thread.

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

#include "history/history_source_row.h"
#include "history/qt/replay/history_search_model.h"

class QAbstractButton;
class QDateTimeEdit;
class QToolButton;
class QelSegmentedPicker;

class QelHistorySearchFilters : public QWidget {
  Q_OBJECT

 public:
  explicit QelHistorySearchFilters(QelHistorySearchModel& search, QWidget* parent = nullptr);

  // "All Sources", or the chosen source's plain name ("All Sources" when it is not listed).
  static QString sourceTitle(const std::optional<int64_t>& sourceId, const std::vector<QelHistorySourceRow>& sources);
  // "Sightings", or "Sightings (12)" / "Messages (200+)" once there is a result.
  static QString tabLabel(QelHistorySearchModel::Tab tab, int count, bool hasResult, bool more);
  // The Source menu's entries: "All Sources", then each source, removed ones marked.
  static QStringList sourceMenuTitles(const std::vector<QelHistorySourceRow>& sources);

  // Null while the range is not Custom.
  QWidget* customRow() const;
  QDateTimeEdit* toPicker() const { return to_; }
  // The results picker: the sightings (0) and the messages (1), with their counts.
  // Whether a chip shows the active look.
  static bool isActive(const QToolButton* chip);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void rebuildSourceMenu();
  QToolButton* chip(const QString& toolTip);
  void styleChip(QToolButton* chip, bool active);
  // The In View chip's checkmark, while it is active.
  void styleInView();

  QelHistorySearchModel& search_;
  QToolButton* time_ = nullptr;
  QToolButton* kind_ = nullptr;
  QToolButton* source_ = nullptr;
  QToolButton* inView_ = nullptr;
  QWidget* custom_;
  QDateTimeEdit* from_;
  QDateTimeEdit* to_;
  QelSegmentedPicker* tabs_;
};
