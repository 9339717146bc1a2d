#pragma once
// The map window's Weather panel: the FIS-B weather the world's store holds, one category at a
// time (chips with counts), narrowed by a search, ordered by the category's rule, with rows that
// open into detail grids, the ground stations heard and the uplink statistics. It only reads the
// store.
//
// While on screen the panel takes the store's published copy and the world's time once a second,
// and again whenever the world publishes the store or the user's location; each refresh works the
// list out afresh (QelWeatherList) and updates the rows in place by key, so open rows, selections
// and the scroll position stay. Open rows are kept by key (a product's or grid's id, "station-"
// and a station's id) for as long as the panel lives, also while their row is not shown.
//
// The category is the setting "weatherCategory" (its title; "METARs" by default). The airport
// directory is loaded once per process in the background; until it arrives there are no airport
// names and no distances.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/airport_directory.h"
#include "common/date.h"
#include "common/location.h"
#include "model/records/fisb_store.h"

class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QelCategoryChip;
class QelMapController;
class QelPanelHeader;
class QelSearchField;
class QelSettings;
class QelWeatherEmptyState;
class QelWeatherGridRow;
class QelWeatherList;
class QelWeatherProductRow;
class QelWeatherStationRow;
class QelWorld;

class QelWeatherView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCategoryKey = "weatherCategory";
  static constexpr int kRefreshMilliseconds = 1000;
  using StoreSource = std::function<std::shared_ptr<const QelFisbStore>()>;

  QelWeatherView(QelWorld& world, QelMapController& controller, QWidget* parent = nullptr);
  ~QelWeatherView() override;

  // Where the store comes from: the world's published copy unless a test hands its own.
  void setStoreSource(StoreSource source);
  // The airport directory, as the background load delivers it (tests hand one in).
  void setAirports(std::shared_ptr<const QelAirportDirectory> airports);
  const std::shared_ptr<const QelAirportDirectory>& airports() const { return airports_; }

  QelFisbCategory category() const;
  void setCategory(QelFisbCategory category);
  QString query() const;
  const std::set<std::string>& expanded() const { return expanded_; }
  QelDate now() const { return now_; }

  // One copy of the store and the time, then everything anew.
  void refresh();
  // Opens or closes the row with the key.
  void toggleExpanded(const std::string& key);
  // Asks the window's map to show the position, and closes the panel.
  void showOnMap(QelLocation location, double metersPerPoint);
  void close();

  // The parts, for the window and for tests.
  QelPanelHeader* header() const { return header_; }
  QelCategoryChip* chip(QelFisbCategory category) const { return chips_[size_t(category)]; }
  bool showsEmptyState() const;
  // The keys of the rows shown, in order: "product:", "grid:", "station:", "count:", "frame:",
  // "counter:" and "section:" followed by the id or title.
  std::vector<std::string> rowKeys() const { return order_; }
  QWidget* row(const std::string& key) const;
  QelWeatherProductRow* productRow(const std::string& id) const;
  QelWeatherGridRow* gridRow(const std::string& id) const;
  QelWeatherStationRow* stationRow(uint64_t id) const;

  QSize sizeHint() const override { return QSize(400, 600); }
  QSize minimumSizeHint() const override { return QSize(320, 360); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  template <class Row>
  Row* take(const std::string& key, std::vector<std::string>& order);
  void addSection(const QString& title, std::vector<std::string>& order);
  void buildProductsPage(const QelWeatherList& list, std::vector<std::string>& order);
  void buildStationsPage(const QelWeatherList& list, std::vector<std::string>& order);
  void place(std::vector<std::string> order);
  void showEmpty(const std::string& symbol, const QString& title, const QString& description);
  void loadAirports();
  QelSettings& settings() const;

  QelWorld& world_;
  QelMapController& controller_;
  StoreSource storeSource_;
  std::shared_ptr<const QelFisbStore> store_;
  std::shared_ptr<const QelAirportDirectory> airports_;
  QelDate now_;
  std::set<std::string> expanded_;
  std::map<std::string, QPointer<QWidget>> rows_;
  std::vector<std::string> order_;

  QelPanelHeader* header_;
  QelSearchField* search_;
  std::array<QelCategoryChip*, 10> chips_{};
  QStackedWidget* stack_;
  QScrollArea* listArea_;
  QWidget* listContent_;
  QVBoxLayout* listColumn_;
  QelWeatherEmptyState* empty_;
  QTimer* timer_;
};
