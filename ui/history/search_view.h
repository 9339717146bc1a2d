#pragma once
// The History window's sidebar: a search field, the switch between searching and browsing day by
// day, the filters, and the current result listed newest first under day headings ("Today",
// "Yesterday", "Monday 3 March"), with a note when more matched than are shown and a placeholder
// when nothing did; in Days mode the day browser instead.
//
// The panel owns no state: the query and its result live in the search model; the mode and the
// selection belong to the owner, which the panel tells through its callbacks and which feeds the
// new values back in. Typing a letter in Days mode, or Return there, switches to Search. Each time
// the panel is shown it loads the recorded sources for the Source filter. Main thread.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/location.h"
#include "history/history_days.h"
#include "history/history_source_row.h"
#include "history/qt/replay/history_search_model.h"
#include "history/qt/replay/history_session.h"
#include "ui/history/day_view.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;
class QelHistorySearchFilters;
class QelSegmentedPicker;

class QelHistorySearchView : public QWidget {
  Q_OBJECT

 public:
  using Mode = QelHistorySession::Mode;

  struct Inputs {
    // "now" for the day headings, ms since 1970.
    std::function<int64_t()> clock;
    // Loads the recorded sources for the Source filter.
    std::function<void(std::function<void(std::vector<QelHistorySourceRow>)>)> sources;
    // What the day browser reads.
    QelHistoryDayView::Reads days;
    std::function<void(Mode)> onModeChange;
    std::function<void(const QelHistorySighting&)> onOpenSighting;
    std::function<void(const QelHistoryMessage&)> onOpenMessage;
    std::function<void(const QelHistoryDay&)> onChooseDay;
  };

  // One day's items under its heading.
  template <class T>
  struct DayGroup {
    std::string title;
    std::vector<T> items;
  };

  QelHistorySearchView(QelHistorySearchModel& search, Inputs inputs, QWidget* parent = nullptr);

  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  void setReceiver(std::optional<QelLocation> receiver);
  void setSelectedSighting(std::optional<int64_t> id);
  void setSelectedMessage(std::optional<int64_t> id);
  // Moves the keyboard focus into the search field; by a shortcut it shows the focus ring.
  void focusField(Qt::FocusReason reason = Qt::ShortcutFocusReason);

  // Newest first, grouped by the relative day of `tFirst` (sightings) or `t` (messages) in `zone`.
  static std::vector<DayGroup<QelHistorySighting>> dayGroups(std::vector<QelHistorySighting> items, int64_t now,
                                                             const QTimeZone& zone);
  static std::vector<DayGroup<QelHistoryMessage>> dayGroups(std::vector<QelHistoryMessage> items, int64_t now,
                                                            const QTimeZone& zone);
  // The note after a list, if any.
  static std::optional<QString> sightingsNote(const QelHistorySearchResult& result);
  static std::optional<QString> messagesNote(const QelHistorySearchResult& result);
  // The empty state: a title and a description.
  static std::pair<QString, QString> emptyState(const std::string& text, bool hasFilters);
  // The width at which the list shows a typical sighting's row whole in the current fonts (its
  // insets and a scroll bar beside it included).
  int typicalWidth() const;
  // The search of one day the day browser asks for: its kind or, without one, its messages.
  void searchDay(std::optional<QelTrackKind> kind, const QelHistoryDay& day);

  // Search (0) or Days (1).
  QelSegmentedPicker* modePicker() const { return modePicker_; }
  QelHistorySearchFilters* filters() const { return filters_; }
  QelHistoryDayView* dayView() const { return dayView_; }
  // What the results area shows now.
  enum class Showing { loading, list, empty };
  Showing showing() const { return showing_; }
  // The headings, rows and note of the list shown.
  QStringList listHeadings() const;
  std::vector<QAbstractButton*> listRows() const;
  QLabel* note() const { return note_; }
  QLabel* emptyDescription() const { return emptyDescription_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Holds the header at the height its wrapped chips need at the view's width.
  void holdHeaderHeight();
  void applyFieldColours();
  void refreshField();
  void refreshMode();
  void rebuildResults();

  QelHistorySearchModel& search_;
  Inputs inputs_;
  Mode mode_ = Mode::search;
  std::optional<QelLocation> receiver_;
  std::optional<int64_t> selectedSighting_;
  std::optional<int64_t> selectedMessage_;
  QWidget* fieldBox_ = nullptr;
  QWidget* header_ = nullptr;  // the field, the pickers and the filters above the results
  QLabel* glass_ = nullptr;
  QLineEdit* field_;
  QProgressBar* busy_;
  QAbstractButton* clear_ = nullptr;
  QelSegmentedPicker* modePicker_;
  QelHistorySearchFilters* filters_;
  QStackedWidget* content_;
  QelHistoryDayView* dayView_;
  QStackedWidget* results_;
  QWidget* loading_;
  class QScrollArea* list_;
  QWidget* empty_;
  QLabel* emptyTitle_;
  QLabel* emptyDescription_;
  QLabel* note_ = nullptr;
  QWidget* listContent_ = nullptr;
  class QelRovingFocus* roving_;
  Showing showing_ = Showing::loading;
};
