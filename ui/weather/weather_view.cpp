/*
 * Keeps the panel's widgets in step with the store. refresh() takes a store copy and the time,
 * lets a QelWeatherList evaluate them and turns the answer into rows. For each row take() finds or
 * makes the widget in rows_ and adds its key to an order list; place() then drops the rows missing
 * from that list and lays out the rest, so it has to run after the page is built. Event handlers
 * change a setting or expanded_ and leave the drawing to refresh().
 */
#include "ui/weather/weather_view.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "common/qt/airport_directory_cache.h"
#include "common/qt/settings.h"
#include "map/map_controller.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/search_field.h"
#include "ui/controls/flow_layout.h"
#include "ui/weather/category_chip.h"
#include "ui/weather/grid_row.h"
#include "ui/weather/product_row.h"
#include "ui/weather/station_row.h"
#include "ui/weather/statistics_rows.h"
#include "ui/weather/weather_empty_state.h"
#include "ui/weather/weather_list.h"
#include "ui/weather/weather_row_texts.h"
#include "world/world.h"

namespace weather_view_detail {

// The text is both the chip's label and the stored setting, so a reworded category no longer
// matches a choice saved earlier.
QString title(QelFisbCategory category) {
  const auto raw = qelFisbCategoryToString(category);
  return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// The order of the chips on screen. chips_ is indexed by the enum value, not by the position here,
// so a new category needs an entry here and room in that array of 10.
constexpr QelFisbCategory kCategories[] = {
    QelFisbCategory::metar, QelFisbCategory::taf,      QelFisbCategory::pirep,    QelFisbCategory::winds,
    QelFisbCategory::advisories, QelFisbCategory::notams, QelFisbCategory::sua, QelFisbCategory::graphics,
    QelFisbCategory::stations, QelFisbCategory::other};

}  // namespace weather_view_detail

// Members initialise in header order, so stack_ exists before listArea_ and empty_ take it as
// parent. listContent_ starts without a parent; setWidget() below hands it to the scroll area.
QelWeatherView::QelWeatherView(QelWorld& world, QelMapController& controller, QWidget* parent)
    : QWidget(parent),
      world_(world),
      controller_(controller),
      storeSource_([&world] { return world.fisbFeed().published(); }),
      now_(world.clock()->now()),
      header_(new QelPanelHeader(QStringLiteral("Weather"), QString(), this)),
      search_(new QelSearchField(QStringLiteral("Station, NOTAM number or text"), this)),
      stack_(new QStackedWidget(this)),
      listArea_(new QScrollArea(stack_)),
      listContent_(new QWidget),
      listColumn_(new QVBoxLayout(listContent_)),
      empty_(new QelWeatherEmptyState(stack_)),
      timer_(new QTimer(this)) {
  listArea_->setObjectName(QStringLiteral("listArea"));
  empty_->setObjectName(QStringLiteral("emptyState"));
  search_->setObjectName(QStringLiteral("searchField"));
  using namespace weather_view_detail;
  setObjectName(QStringLiteral("weatherView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* top = new QVBoxLayout;
  top->setContentsMargins(16, 16, 16, 0);
  top->setSpacing(12);
  top->addWidget(header_);
  connect(header_, &QelPanelHeader::closeRequested, this, &QelWeatherView::close);
  top->addWidget(search_);
  connect(search_, &QelSearchField::textChanged, this, [this] { refresh(); });

  // The category chips, every one in sight: a narrow panel wraps them onto another line rather
  // than letting them run off its edge.
  auto* chips = new QWidget(this);
  chips->setObjectName(QStringLiteral("categories"));
  auto* row = new QelFlowLayout(6, chips);
  row->setContentsMargins(0, 0, 0, 0);
  for (const QelFisbCategory category : kCategories) {
    auto* chip = new QelCategoryChip(title(category), chips);
    chips_[size_t(category)] = chip;
    row->addWidget(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
  }
  top->addWidget(chips);
  column->addLayout(top);

  listArea_->setFrameShape(QFrame::NoFrame);
  listArea_->setWidgetResizable(true);
  listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listArea_->viewport()->setAutoFillBackground(false);
  listContent_->setAutoFillBackground(false);
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(0);
  // The stretch takes up the spare height, so a few rows stay at the top instead of spreading out.
  // place() adds it again after each new layout.
  listColumn_->addStretch(1);
  listArea_->setWidget(listContent_);
  stack_->addWidget(listArea_);
  stack_->addWidget(empty_);
  column->addWidget(stack_, 1);

  // A hidden panel ignores the world's signals; showEvent() catches up with one refresh.
  connect(&world_, &QelWorld::fisbChanged, this, [this] {
    if (isVisible()) refresh();
  });
  connect(&world_, &QelWorld::myLocationChanged, this, [this] {
    if (isVisible()) refresh();
  });
  timer_->setInterval(kRefreshMilliseconds);
  connect(timer_, &QTimer::timeout, this, &QelWeatherView::refresh);
  // Comes last because refresh() writes to the chips, header and stack set up above.
  refresh();
}

QelWeatherView::~QelWeatherView() = default;

QelSettings& QelWeatherView::settings() const { return world_.settings().settings(); }

void QelWeatherView::setStoreSource(StoreSource source) {
  storeSource_ = std::move(source);
  refresh();
}

void QelWeatherView::setAirports(std::shared_ptr<const QelAirportDirectory> airports) {
  airports_ = std::move(airports);
  refresh();
}

// Read from the settings on each call with no copy kept here, so setCategory() only has to write
// and refresh.
QelFisbCategory QelWeatherView::category() const {
  return QelWeatherList::categoryFromRawValue(settings().string(QString::fromLatin1(kCategoryKey)).value_or(QString()));
}

void QelWeatherView::setCategory(QelFisbCategory category) {
  settings().setString(QString::fromLatin1(kCategoryKey), weather_view_detail::title(category));
  refresh();
}

QString QelWeatherView::query() const { return search_->text(); }

void QelWeatherView::refresh() {
  store_ = storeSource_ ? storeSource_() : nullptr;
  now_ = world_.clock()->now();
  // The products, grids and stations the list hands out are pointers to the store's records, so
  // whatever must outlive this call, such as a row's key, has to be copied.
  const QelWeatherList list({store_, now_, world_.myLocation(), airports_});
  if (header_->subtitleLabel()) header_->subtitleLabel()->setText(QString::fromStdString(list.uplinkText()));
  const QelFisbCategory current = category();
  for (const QelFisbCategory c : weather_view_detail::kCategories) {
    // Done before the early returns below, so the chips are also current while a message is shown.
    chips_[size_t(c)]->setCount(list.count(c));
    chips_[size_t(c)]->setSelected(c == current);
  }

  std::vector<std::string> order;
  // place({}) removes the rows and empties order_, so rowKeys() reports nothing while the message
  // shows.
  if (!list.hasUplinks()) {
    place({});
    showEmpty("cloud.sun", QStringLiteral("No FIS-B Yet"),
              QStringLiteral("Weather, TFRs and NOTAMs appear here as the receiver hears FAA ground stations on "
                             "978 MHz. They broadcast across the United States; elsewhere there's nothing to hear."));
    return;
  }
  switch (current) {
    // The search does not narrow this page or the stations page; only product pages filter by
    // query().
    case QelFisbCategory::graphics:
      for (const QelFisbGrid* grid : list.grids()) {
        auto* row = take<QelWeatherGridRow>("grid:" + grid->id, order);
        row->setContent(QelWeatherGridRow::make(*grid, now_, expanded_.contains(grid->id)));
      }
      break;
    case QelFisbCategory::stations: buildStationsPage(list, order); break;
    default:
      buildProductsPage(list, order);
      // On the "other" page the undecoded products add keys too, so a search without matches gets
      // the message only when that section is absent as well.
      if (order.empty()) {
        place({});
        const QString name = weather_view_detail::title(current);
        if (query().isEmpty())
          showEmpty("tray", QStringLiteral("None Now"),
                    QStringLiteral("Nothing in ") + name + QStringLiteral(" has been heard, or it has expired."));
        else
          showEmpty("magnifyingglass", QStringLiteral("No Matches"),
                    QStringLiteral("Nothing in ") + name + QStringLiteral(" matches \u201c") + query() +
                        QStringLiteral("\u201d."));
        return;
      }
      break;
  }
  place(std::move(order));
  stack_->setCurrentWidget(listArea_);
}

template <class Row>
Row* QelWeatherView::take(const std::string& key, std::vector<std::string>& order) {
  // Keys must be unique within a page: a second call with the same key returns the same widget,
  // and the later content wins. Keep one row class per key prefix, because place() compares keys
  // alone and would not lay out a replacement under an unchanged order.
  order.push_back(key);
  // A new key gets an empty slot here. The QPointer turns null when its widget is destroyed, so
  // such a row is built anew.
  auto& slot = rows_[key];
  if (auto* existing = qobject_cast<Row*>(slot.data())) return existing;
  if (slot) {
    slot->hide();
    slot->deleteLater();
  }
  auto* row = new Row(listContent_);
  slot = row;
  return row;
}

void QelWeatherView::addSection(const QString& title, std::vector<std::string>& order) {
  take<QelWeatherSectionHeader>("section:" + title.toStdString(), order)->setTitle(title);
}

void QelWeatherView::buildProductsPage(const QelWeatherList& list, std::vector<std::string>& order) {
  const QelFisbCategory current = category();
  for (const QelFisbProduct* product : list.visibleProducts(current, query())) {
    const std::string id = product->id;
    // Has to be asked before take(), which fills the slot.
    const bool isNew = !rows_.contains("product:" + id) || !rows_["product:" + id];
    auto* row = take<QelWeatherProductRow>("product:" + id, order);
    row->setContent(QelWeatherProductRow::make(*product, list, expanded_.contains(id)));
    // A reused row keeps its connections. Connecting again on each refresh would make one click
    // toggle the row several times; with two connections it would open and close at once. The id
    // is captured by value because the product belongs to a store copy that a later refresh may
    // release.
    if (isNew) {
      connect(row, &QelWeatherProductRow::toggled, this, [this, id] { toggleExpanded(id); });
      connect(row, &QelWeatherProductRow::showOnMapRequested, this, &QelWeatherView::showOnMap);
    }
  }
  if (current != QelFisbCategory::other) return;
  const auto unknown = list.unknownProducts();
  if (unknown.empty()) return;
  addSection(QStringLiteral("Products this app doesn't know"), order);
  // The stations page uses the same "count:" keys, so switching between the two pages reuses these
  // widgets with fresh texts.
  for (const QelFisbProductCount* count : unknown)
    take<QelProductCountRow>("count:" + std::to_string(count->productId), order)
        ->setTexts(QelWeatherRowTexts::productCountTitle(*count), count->count,
                   QelWeatherRowTexts::productCountDetail(*count, list.store(), now_));
}

void QelWeatherView::buildStationsPage(const QelWeatherList& list, std::vector<std::string>& order) {
  addSection(QStringLiteral("Ground stations"), order);
  for (const QelFisbStation* station : list.stations()) {
    const std::string key = QelWeatherStationRow::key(*station);
    const bool isNew = !rows_.contains("station:" + key) || !rows_["station:" + key];
    auto* row = take<QelWeatherStationRow>("station:" + key, order);
    // expanded_ holds the bare key and rows_ the prefixed one: station 7 is "station-7" there and
    // "station:station-7" in rows_.
    row->setContent(QelWeatherStationRow::make(*station, list, expanded_.contains(key)));
    if (isNew) {
      connect(row, &QelWeatherStationRow::toggled, this, [this, key] { toggleExpanded(key); });
      connect(row, &QelWeatherStationRow::showOnMapRequested, this, &QelWeatherView::showOnMap);
    }
  }
  const QelFisbStore& store = list.store();
  addSection(QStringLiteral("Products heard"), order);
  for (const auto& [id, count] : *store.productCounts)
    take<QelProductCountRow>("count:" + std::to_string(id), order)
        ->setTexts(QelWeatherRowTexts::productCountTitle(count), count.count,
                   QelWeatherRowTexts::productCountDetail(count, store, now_));
  addSection(QStringLiteral("Frames heard"), order);
  for (const auto& [type, frames] : *store.frameCounts)
    take<QelCounterRow>("frame:" + std::to_string(type), order)->setTexts(QelWeatherRowTexts::frameTypeTitle(type), frames);
  take<QelCounterRow>("counter:files", order)->setTexts("Product files put together from segments", store.assembledFiles);
  take<QelCounterRow>("counter:cancellations", order)->setTexts("Reports cancelled", store.cancellations);
}

void QelWeatherView::place(std::vector<std::string> order) {
  // Rows not on the page go; their open state stays in `expanded_`.
  const std::set<std::string> wanted(order.begin(), order.end());
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!wanted.contains(it->first)) {
      if (it->second) {
        // A click on a row can lead here through toggleExpanded() and refresh(), so the row may
        // still be inside its own signal. Hence deleteLater() instead of delete, with hide()
        // taking it off the screen at once.
        it->second->hide();
        it->second->deleteLater();
      }
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  // With the same keys in the same order the widgets are already in place with new content, and
  // the layout stays untouched. Otherwise it is emptied below: that deletes the layout items, not
  // the row widgets, which are then added again in the new order.
  if (order == order_) return;
  while (listColumn_->count() > 0) delete listColumn_->takeAt(0);
  for (const std::string& key : order)
    if (QWidget* widget = rows_[key]) {
      listColumn_->addWidget(widget);
      // The layout skips hidden widgets, so new rows are shown before activate() measures the
      // page.
      widget->show();
    }
  listColumn_->addStretch(1);
  listColumn_->activate();
  order_ = std::move(order);
}

void QelWeatherView::showEmpty(const std::string& symbol, const QString& title, const QString& description) {
  empty_->present(symbol, title, description);
  // Only switches the page; callers clear the rows with place({}) first.
  stack_->setCurrentWidget(empty_);
}

bool QelWeatherView::showsEmptyState() const { return stack_->currentWidget() == empty_; }

QWidget* QelWeatherView::row(const std::string& key) const {
  const auto found = rows_.find(key);
  // Null for an unknown key and also for a row whose widget is gone.
  return found == rows_.end() ? nullptr : found->second.data();
}

QelWeatherProductRow* QelWeatherView::productRow(const std::string& id) const {
  return qobject_cast<QelWeatherProductRow*>(row("product:" + id));
}

QelWeatherGridRow* QelWeatherView::gridRow(const std::string& id) const {
  return qobject_cast<QelWeatherGridRow*>(row("grid:" + id));
}

QelWeatherStationRow* QelWeatherView::stationRow(uint64_t id) const {
  return qobject_cast<QelWeatherStationRow*>(row("station:station-" + std::to_string(id)));
}

void QelWeatherView::toggleExpanded(const std::string& key) {
  // erase() returns 0 when the key was not in the set, so a closed row opens and an open one
  // closes. The key comes without the row prefix.
  if (!expanded_.erase(key)) expanded_.insert(key);
  refresh();
}

void QelWeatherView::showOnMap(QelLocation location, double metersPerPoint) {
  controller_.request(QelMapController::CameraAction::show(location, metersPerPoint));
  controller_.setPanel(std::nullopt);
}

void QelWeatherView::close() { controller_.setPanel(std::nullopt); }

void QelWeatherView::loadAirports() {
  if (airports_) return;
  QelAirportDirectoryCache::shared().load(this, [this](QelAirportDirectoryCache::Directory directory) {
    // Checked again because setAirports() may have supplied a directory during the load. A null
    // result leaves airports_ empty, so the next showEvent() asks again.
    if (airports_ || !directory) return;
    airports_ = std::move(directory);
    refresh();
  });
}

void QelWeatherView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  loadAirports();
  // The timer first fires after a full interval, so without this refresh the panel would show its
  // old state for a second.
  refresh();
  timer_->start();
}

void QelWeatherView::hideEvent(QHideEvent* event) {
  timer_->stop();
  QWidget::hideEvent(event);
}
