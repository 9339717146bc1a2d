#pragma once
// The map window's Traffic panel: every track the live world offers for selection, searched,
// filtered by kind, ordered and split into Live and Inactive, from which the user picks one to
// select on the map (the same selection a tap on the map makes) and centre the map on it, which
// also closes the panel.
//
// The panel does not follow the world's tracks as they change: while it is on screen it copies
// the world's published selection list once a second (on the world's delay queue, so it follows
// the world's clock) and moves its own clock on, and the list follows by a keyed diff of its rows
// (traffic_model.h). It redraws at once when the search, the filter or the order change, and when
// the user's location, the configured sources or the window's selection do.
//
// The filter and the order are the settings "trafficFilter" and "trafficOrder", shared by every
// traffic panel; the sort menu's "Hide Internet Traffic" is the world's "showInternet" turned
// round. The data side is QelTrafficList, the rows QelTrafficRow.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

#include "common/date.h"
#include "model/track_snapshot.h"
#include "ui/traffic/traffic_list.h"
#include "ui/traffic/traffic_row.h"
#include "world/deferred_task.h"

class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QelMapController;
class QelPanelHeader;
class QelSearchField;
class QelSegmentedPicker;
class QelTrafficEmptyState;
class QelTrafficModel;
class QelTrafficRowDelegate;
class QelWorld;

class QelTrafficView : public QWidget {
  Q_OBJECT

 public:
  using Filter = QelTrafficList::Filter;
  using Order = QelTrafficList::Order;

  static constexpr double kRefreshInterval = 1.0;
  static constexpr const char* kLiveSectionKey = "\x01live";
  static constexpr const char* kInactiveSectionKey = "\x01inactive";

  QelTrafficView(QelWorld& world, QelMapController& controller, QWidget* parent = nullptr);
  ~QelTrafficView() override;

  // State ------------------------------------------------------------------------------------

  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  Filter filter() const;
  // Stores the filter (every traffic panel follows).
  void setFilter(Filter filter);
  Order order() const;
  void setOrder(Order order);
  bool hidesInternetTraffic() const;
  // Sets the world's "showInternet" to the opposite and asks it to publish again; the list
  // follows at the next snapshot after that publication.
  void setHidesInternetTraffic(bool hides);

  // The snapshot and the clock the rows were last made from.
  const QelTrackList& tracks() const { return tracks_; }
  QelDate now() const { return now_; }
  // What the refresh loop does each second: takes the snapshot and the time, and redraws.
  void refresh();
  // The loop runs while the panel is on screen.
  bool isRefreshing() const { return tick_.has_value(); }

  // The row action: selects the track in the window (as a tap on the map does), centres the map
  // on it when it has a position, and closes the panel.
  void select(const QelTrack& track);
  QelTrafficRow makeRow(const QelTrackRef& track,
                        const QelTrafficList::SourceNames& sourceNames) const;
  QelTrafficRow makeRow(const QelTrackRef& track, std::optional<double> miles,
                        const QelTrafficList::SourceNames& sourceNames) const;
  std::vector<Filter> offeredFilters() const;

  // Parts ------------------------------------------------------------------------------------

  QelPanelHeader* header() const { return header_; }
  QListView* listView() const { return list_; }
  QelTrafficModel* model() const { return model_; }
  bool showsEmptyState() const;

  // 360 wide, or as wide as the header, the whole search placeholder and the filter need.
  QSize sizeHint() const override;
  // 300 wide, and as high as the header and one row: a shorter panel would cut the header.
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();
  void scheduleTick();
  void stopTicking();
  void buildSortMenu();
  void updateSortControls();
  void updateFilterPicker();
  void activate(const QModelIndex& index);
  void readConfigs();

  QPointer<QelWorld> world_;
  QelMapController& controller_;
  QString query_;
  QelTrackList tracks_;
  int64_t liveCount_ = 0;
  QelDate now_;
  std::vector<QelNetworkConfig> configs_;
  QelTrafficList::SourceNames sourceNames_;
  QelTrafficList data_;
  std::optional<QelDelayQueue::Token> tick_;
  std::vector<Filter> shownFilters_;

  QelPanelHeader* header_;
  QVBoxLayout* headerBlock_ = nullptr;
  QelSearchField* search_;
  QToolButton* sortButton_;
  QMenu* sortMenu_;
  QelSegmentedPicker* filterPicker_;
  QStackedWidget* stack_;
  QListView* list_;
  QelTrafficModel* model_;
  QelTrafficRowDelegate* delegate_;
  QelTrafficEmptyState* emptyState_;
  class QScrollArea* emptyScroll_ = nullptr;  // holds the empty state
};
