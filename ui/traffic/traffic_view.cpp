/*
 * Builds the traffic panel and keeps its list in step with the world's tracks, the settings and
 * the map's selection. While the panel is visible a repeating delay runs refresh(), which takes a
 * new snapshot, live count and time; redraw() then turns that state into model entries or an empty
 * state. A new query, filter, order, location, source or selection calls redraw() directly and
 * reuses the last snapshot. Filter and order live in the settings and not in this widget: their
 * setters store the value, and the settings' change signal brings the controls and rows up to
 * date. Choosing a row focuses the map on its track and closes the panel.
 */
#include "ui/traffic/traffic_view.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <algorithm>

#include "common/qt/settings.h"
#include "map/map_controller.h"
#include "texts/track_names.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/search_field.h"
#include "ui/controls/symbols.h"
#include "ui/controls/segmented_picker.h"
#include "ui/traffic/traffic_empty_state.h"
#include "ui/traffic/traffic_model.h"
#include "ui/traffic/traffic_row_delegate.h"
#include "world/world.h"

namespace traffic_view_detail {

// The sort menu's button: the sort symbol on a faint rounded square, without a menu arrow.
class SortButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    QColor fill = ink;
    // The fill is stronger while the button is held down, which is its sole pressed state, as the
    // base class's painting is not called.
    fill.setAlphaF(isDown() ? 0.14f : 0.06f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fill);
    // A square of 16 centred in the button, whatever its size.
    const QRectF symbol(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
    QelSymbols::paint(painter, "arrow.up.arrow.down", symbol, ink, 1.3);
  }
};

// Filters and orders are shown by their raw values, the texts the settings store.
template <class E>
QString label(E value) {
  // A string_view need not end in a null character, so its length is passed along.
  const std::string_view raw = qelToString(value);
  return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

}  // namespace traffic_view_detail

namespace traffic_view_detail {

// The panel's glass shows through; a thin rounded thumb without a track, as in the other panels.
const QString kThinScrollBar = QStringLiteral(
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 12px 0; }"
    "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px; "
    "min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");

}  // namespace traffic_view_detail

namespace tvd = traffic_view_detail;

QSize QelTrafficView::sizeHint() const {
  // Follows the header block once that needs more than 360, so that translated or enlarged texts
  // are not cut.
  return QSize(std::max(360, headerBlock_->sizeHint().width()), 540);
}

QSize QelTrafficView::minimumSizeHint() const {
  constexpr int kOneRow = 12 + 48;
  // The header plus a 60 high strip, capped at 360: a header block of 160 gives 220, while one of
  // 320 gives 360 and not 380.
  return QSize(300, std::min(360, headerBlock_->minimumSize().height() + kOneRow));
}

// Widgets come first, then the signal connections, and the first fill last. No snapshot is taken
// here: that waits for the first showEvent().
QelTrafficView::QelTrafficView(QelWorld& world, QelMapController& controller, QWidget* parent)
    : QWidget(parent),
      world_(&world),
      controller_(controller),
      now_(world.clock()->now()),
      header_(new QelPanelHeader(tr("Traffic"), QelTrafficList::liveCountText(int64_t(0)), this)),
      search_(new QelSearchField(tr("Callsign, ID, squawk or frequency"), this)),
      sortButton_(new tvd::SortButton(this)),
      sortMenu_(new QMenu(this)),
      filterPicker_(new QelSegmentedPicker(this)),
      stack_(new QStackedWidget(this)),
      list_(new QListView(stack_)),
      model_(new QelTrafficModel(this)),
      delegate_(new QelTrafficRowDelegate(this)),
      emptyState_(new QelTrafficEmptyState(stack_)) {
  filterPicker_->setObjectName(QStringLiteral("filterPicker"));
  sortMenu_->setObjectName(QStringLiteral("sortMenu"));
  sortButton_->setObjectName(QStringLiteral("sortButton"));
  search_->setObjectName(QStringLiteral("searchField"));
  setObjectName(QStringLiteral("trafficView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);

  auto* headerBlock = new QVBoxLayout;
  // Kept because both size hints measure this block.
  headerBlock_ = headerBlock;
  headerBlock->setContentsMargins(16, 16, 16, 0);
  headerBlock->setSpacing(12);
  headerBlock->addWidget(header_);
  auto* searchBar = new QHBoxLayout;
  searchBar->setSpacing(8);
  searchBar->addWidget(search_, 1);
  sortButton_->setFixedSize(36, 36);
  sortButton_->setPopupMode(QToolButton::InstantPopup);
  sortButton_->setMenu(sortMenu_);
  sortButton_->setAccessibleName(tr("Sort"));
  searchBar->addWidget(sortButton_, 0, Qt::AlignVCenter);
  headerBlock->addLayout(searchBar);
  filterPicker_->setAccessibleName(tr("Show"));
  headerBlock->addWidget(filterPicker_);
  outer->addLayout(headerBlock);

  list_->setObjectName(QStringLiteral("trafficList"));
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // The highlighted row is the map controller's selected track, carried in each row's isSelected,
  // so the list keeps no selection of its own that could disagree with it.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }") + tvd::kThinScrollBar);
  // A panel shorter than the header and the empty state together (a small screen, a large font)
  // gives up the list's room first, and the empty state scrolls: the header is never squeezed
  // into itself, nor the empty state's symbol into its title.
  stack_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  emptyScroll_ = new QScrollArea(stack_);
  emptyScroll_->setObjectName(QStringLiteral("emptyStateScroll"));
  emptyScroll_->setFrameShape(QFrame::NoFrame);
  emptyScroll_->setWidgetResizable(true);
  emptyScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  emptyScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + tvd::kThinScrollBar);
  emptyScroll_->viewport()->setAutoFillBackground(false);
  emptyScroll_->setWidget(emptyState_);
  // Has to come after setWidget(), which switches the widget's background filling on.
  emptyState_->setAutoFillBackground(false);
  stack_->addWidget(list_);
  stack_->addWidget(emptyScroll_);
  outer->addWidget(stack_, 1);

  // The actions have to exist before updateSortControls() below goes through the menu to tick
  // them.
  buildSortMenu();

  connect(header_, &QelPanelHeader::closeRequested, this,
          [this] { controller_.setPanel(std::nullopt); });
  connect(search_, &QelSearchField::textChanged, this, [this](const QString& text) {
    // Skips the redraw when the text is reported again without a change.
    if (text == query_) return;
    query_ = text;
    redraw();
  });
  connect(filterPicker_, &QelSegmentedPicker::chosen, this, [this](int index) {
    // The index refers to the segments last given to the picker, which `shownFilters_` mirrors, so
    // it is looked up there and not in a newly computed list.
    if (index >= 0 && size_t(index) < shownFilters_.size()) setFilter(shownFilters_[size_t(index)]);
  });
  connect(list_, &QListView::clicked, this, &QelTrafficView::activate);
  // The keyboard's Enter; a style that activates on a single click already sent clicked().
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
    if (!list_->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, list_))
      activate(index);
  });
  // One route for every change of filter or order, whether it was made in this panel or elsewhere
  // in the program.
  connect(&world.settings().settings(), &QelSettings::valueChanged, this,
          [this](const QString& key) {
            if (key == QLatin1String(QelTrafficList::kFilterKey) ||
                key == QLatin1String(QelTrafficList::kOrderKey)) {
              updateSortControls();
              redraw();
            }
          });
  connect(&world, &QelWorld::settingChanged, this, [this](QelWorldSettings::Key key) {
    // Updates just the menu's tick; the rows follow when a later refresh() reads the tracks again.
    if (key == QelWorldSettings::Key::showInternet) updateSortControls();
  });
  connect(&world, &QelWorld::myLocationChanged, this, &QelTrafficView::redraw);
  // The configured sources are decoded from the settings at every read: once per change here.
  connect(&world, &QelWorld::networkConfigsChanged, this, [this] {
    readConfigs();
    redraw();
  });
  connect(&controller_, &QelMapController::selectedTrackIdChanged, this, &QelTrafficView::redraw);

  // Has to precede redraw(), which takes the offered filters from `configs_` and the rows' source
  // names from `sourceNames_`.
  readConfigs();
  updateSortControls();
  redraw();
}

void QelTrafficView::readConfigs() {
  configs_ = world_->networkConfigs();
  sourceNames_ = QelTrafficList::internetSourceNames(configs_);
}

// The pending delay's callback holds `this`, so it must not outlive the view.
QelTrafficView::~QelTrafficView() { stopTicking(); }

// State ----------------------------------------------------------------------------------------

void QelTrafficView::setQuery(const QString& query) { search_->setText(query); }

QelTrafficView::Filter QelTrafficView::filter() const {
  return QelTrafficList::storedFilter(world_->settings().settings());
}

void QelTrafficView::setFilter(Filter filter) {
  // Does not redraw by itself: the settings' valueChanged handler does that.
  QelTrafficList::store(world_->settings().settings(), filter);
}

QelTrafficView::Order QelTrafficView::order() const {
  return QelTrafficList::storedOrder(world_->settings().settings());
}

void QelTrafficView::setOrder(Order order) {
  QelTrafficList::store(world_->settings().settings(), order);
}

bool QelTrafficView::hidesInternetTraffic() const {
  return !world_->setting(QelWorldSettings::Key::showInternet);
}

void QelTrafficView::setHidesInternetTraffic(bool hides) {
  // The setting is changed before the new publication is asked for, so that the publication can
  // take it into account.
  world_->setShowInternet(!hides);
  world_->schedulePublishTracks();
}

std::vector<QelTrafficView::Filter> QelTrafficView::offeredFilters() const {
  return QelTrafficList::offeredFilters(configs_, filter());
}

// Compares with the scroll area, as that is the stack's page and the empty state only its content.
bool QelTrafficView::showsEmptyState() const { return stack_->currentWidget() == emptyScroll_; }

// The refresh loop --------------------------------------------------------------------------------

void QelTrafficView::refresh() {
  if (!world_) return;
  const QelTrackSnapshot& selecting = world_->publication().tracksForSelecting();
  // Before anything is published the snapshot is null, and the list is then simply empty.
  tracks_ = selecting ? QelTrafficList::snapshot(*selecting) : QelTrackList();
  // Counted over the whole snapshot, before filter and search, so the header's number does not
  // change as the user types.
  liveCount_ = QelTrafficList::liveCount(tracks_);
  // Read once per refresh, so the ages in one pass share the same moment; redraws between two
  // refreshes keep using it.
  now_ = world_->clock()->now();
  redraw();
}

void QelTrafficView::scheduleTick() {
  // At most one delay is pending, so a second call does not start a second loop.
  if (!world_ || tick_) return;
  tick_ = world_->delays().schedule(kRefreshInterval, [this] {
    // The delay has fired and its id is spent. Were it kept, scheduleTick() below would take it
    // for a pending one and return, and the refreshing would stop.
    tick_.reset();
    refresh();
    // Scheduled after the work and not at a fixed rate, so a slow refresh puts the next one off
    // instead of letting them pile up.
    scheduleTick();
  });
}

void QelTrafficView::stopTicking() {
  // Cancelling needs the world, but the id is cleared either way, so a later scheduleTick() is not
  // blocked.
  if (tick_ && world_) world_->delays().cancel(*tick_);
  tick_.reset();
}

void QelTrafficView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The loop is already running, so a repeated show event neither refreshes nor schedules again.
  if (tick_) return;
  // The first snapshot at once, then one a second.
  refresh();
  scheduleTick();
}

void QelTrafficView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden panel does no periodic work; the next show event refreshes at once and so catches up.
  stopTicking();
}

// Rows ------------------------------------------------------------------------------------------

QelTrafficRow QelTrafficView::makeRow(const QelTrackRef& track,
                                      const QelTrafficList::SourceNames& sourceNames) const {
  // Works out the distance itself; redraw() uses the other overload, as its sorted items already
  // carry theirs.
  return makeRow(track, qelDistance(*track, world_->myLocation()), sourceNames);
}

QelTrafficRow QelTrafficView::makeRow(const QelTrackRef& track, std::optional<double> miles,
                                      const QelTrafficList::SourceNames& sourceNames) const {
  QelTrafficRow row;
  row.track = track;
  row.miles = miles;
  row.now = now_;
  const auto& selected = controller_.selectedTrackId();
  // Compares senders and not track objects, so the row stays selected when a later snapshot brings
  // a new object for the same sender.
  row.isSelected = selected && *selected == track->sender;
  row.sourceName = QelTrafficList::sourceName(*track, sourceNames);
  return row;
}

void QelTrafficView::redraw() {
  if (!world_) return;
  // The header and the filter picker come before the list, as they have to be right in the empty
  // state too, where the method returns early.
  header_->subtitleLabel()->setText(QelTrafficList::liveCountText(liveCount_));
  updateFilterPicker();
  const QelTrafficList::Search search(query_);
  const QelTrafficList::Items sorted =
      data_.sortedItems(tracks_, filter(), order(), search, world_->myLocation());
  if (sorted.empty()) {
    // Clears the old rows even though the list is about to be hidden, so none of them remain in
    // the model.
    model_->update({});
    // Tells an empty snapshot from one whose tracks were all removed by the filter or the search,
    // and passes the query along for the message.
    emptyState_->present(tracks_.empty() ? QelTrafficEmptyState::Kind::noTraffic
                                         : QelTrafficEmptyState::Kind::noResults,
                         query_);
    stack_->setCurrentWidget(emptyScroll_);
    return;
  }
  const QelTrafficList::ItemParts parts = QelTrafficList::split(sorted);
  std::vector<QelTrafficModel::Entry> entries;
  // Room for the tracks and at most two section headings.
  entries.reserve(sorted.size() + 2);
  const auto addSection = [&](const char* key, const QString& title,
                              const QelTrafficList::Items& part) {
    // A section without tracks gets no heading: three live tracks and no inactive ones make four
    // entries.
    if (part.empty()) return;
    entries.push_back(QelTrafficModel::Entry::section(key, title));
    for (const QelTrafficList::Item& item : part)
      entries.push_back(
          QelTrafficModel::Entry::track(makeRow(*item.track, item.miles, sourceNames_)));
  };
  addSection(kLiveSectionKey, tr("Live"), parts.live);
  addSection(kInactiveSectionKey, tr("Inactive"), parts.inactive);
  model_->update(std::move(entries));
  // Switched once the model holds the new rows, so the list does not come back with the old ones.
  stack_->setCurrentWidget(list_);
}

void QelTrafficView::activate(const QModelIndex& index) {
  // An index of another model must not reach entry(), which expects one of its own.
  if (!index.isValid() || index.model() != model_) return;
  const QelTrafficModel::Entry& entry = model_->entry(index);
  // Headings are entries too, but have no row, so a click on one does nothing.
  if (!entry.row) return;
  const QelTrackRef track = entry.row->track;  // select() may change the model
  select(*track);
}

void QelTrafficView::select(const QelTrack& track) {
  controller_.focus(track);
  controller_.setPanel(std::nullopt);
}

// Controls --------------------------------------------------------------------------------------

void QelTrafficView::buildSortMenu() {
  sortMenu_->addSection(tr("Sort By"));
  auto* group = new QActionGroup(sortMenu_);
  group->setExclusive(true);
  for (const Order each : QelTrafficList::kOrders) {
    QAction* action = sortMenu_->addAction(tvd::label(each));
    action->setCheckable(true);
    // updateSortControls() reads this number back to find the action of the current order.
    action->setData(int(each));
    group->addAction(action);
    // Uses triggered, which setChecked() does not emit, so ticking an action in
    // updateSortControls() does not write the setting again.
    connect(action, &QAction::triggered, this, [this, each] { setOrder(each); });
  }
  sortMenu_->addSeparator();
  QAction* hide = sortMenu_->addAction(tr("Hide Internet Traffic"));
  hide->setCheckable(true);
  hide->setObjectName(QStringLiteral("hideInternetTraffic"));
  connect(hide, &QAction::triggered, this,
          [this](bool checked) { setHidesInternetTraffic(checked); });
}

void QelTrafficView::updateSortControls() {
  const Order current = order();
  for (QAction* action : sortMenu_->actions()) {
    // The hide action is checkable as well but carries no order, so it is told apart by its object
    // name first; the section title and the separator are not checkable and are passed over.
    if (action->objectName() == QLatin1String("hideInternetTraffic"))
      action->setChecked(hidesInternetTraffic());
    else if (action->isCheckable())
      action->setChecked(action->data().toInt() == int(current));
  }
  sortButton_->setToolTip(tr("Sort by %1").arg(tvd::label(current).toLower()));
}

void QelTrafficView::updateFilterPicker() {
  const Filter current = filter();
  const std::vector<Filter> offered = offeredFilters();
  const auto chosen = std::find(offered.begin(), offered.end(), current);
  // -1 stands for no segment, when the stored filter is not among those offered; the third of four
  // offered filters gives 2.
  const int index = chosen == offered.end() ? -1 : int(chosen - offered.begin());
  // The segments are replaced only when the offered filters differ. This runs at each redraw, so
  // usually just the current segment has to be set.
  if (offered != shownFilters_) {
    shownFilters_ = offered;
    QStringList labels;
    for (const Filter each : offered) labels << tvd::label(each);
    filterPicker_->setSegments(labels, index);
  } else {
    filterPicker_->setCurrent(index);
  }
}
