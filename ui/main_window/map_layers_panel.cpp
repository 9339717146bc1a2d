/*
 * Fills a scroll area with titled boxes, one per section, made from fixed tile tables and the
 * world's stored source list. A switch flipped by the user writes to the world. The world's
 * signals then come back either as a single tile update or as a full rebuild, which discards every
 * box and creates new ones. The constructor sets up the scroll area, the header and a trailing
 * stretch before the first rebuild, because each section is inserted relative to that stretch. The
 * lists of sections, tiles and rows describe only the latest build, and the lookup methods read
 * from them.
 */
#include "ui/main_window/map_layers_panel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "map/map_controller.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/toggle_tile.h"
#include "ui/main_window/layers_secondary_label.h"
#include "ui/main_window/layers_source_row.h"
#include "ui/theme/theme.h"
#include "world/world.h"
#include "world/world_queries.h"

namespace map_layers_panel_detail {

using Key = QelWorldSettings::Key;

// These tables have static storage, so the spans that tiles() hands out stay valid for the whole
// run. Array order is display order.
constexpr QelMapLayersView::Tile kMapTiles[] = {
    {Key::showBoundaries, "Borders", "globe.americas"},
    {Key::showRoadways, "Roads", "road.lanes"},
    {Key::showAeroways, "Airports", "airplane.departure"},
};
constexpr QelMapLayersView::Tile kTrafficTiles[] = {
    {Key::showLabels, "Labels", "character.textbox"},
    {Key::showTrails, "Trails", "point.topleft.down.to.point.bottomright.curvepath"},
    {Key::showInactive, "Inactive", "clock.arrow.circlepath"},
    {Key::showObjects, "Objects", "mappin.and.ellipse"},
    {Key::showOperators, "Operators", "person.wave.2"},
    {Key::showMyLocation, "My Location", "location"},
    {Key::showInternet, "Internet", "globe"},
};
constexpr QelMapLayersView::Tile kWeatherTiles[] = {
    {Key::showRadar, "Radar", "cloud.rain"},
    {Key::showLightning, "Lightning", "cloud.bolt"},
    {Key::showTfrs, "TFRs", "exclamationmark.octagon"},
    {Key::showAdvisories, "Advisories", "exclamationmark.triangle"},
};

// Used for two opposite choices: one such source is enough to bring up the Weather section, while
// each of them is left out of the Sources list and so gets no row there.
bool isFisb(const QelNetworkConfig& config) {
  return config.type == QelNetworkConfigType::fisbTcp || config.type == QelNetworkConfigType::fisbBle;
}

// The faint rounded backing of the sources list.
class SourcesBackground : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    // Tinting with the palette's text colour at 5 % keeps the backing faint on both light and dark
    // appearances.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    painter.fillPath(shape, fill);
  }
};

// A section's title: small, semibold, secondary, upper case, slightly spaced out.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QelLayersSecondaryLabel(text, parent);
  QFont font = QelTheme::captionFont();
  font.setCapitalization(QFont::AllUppercase);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  label->setFont(font);
  return label;
}

}  // namespace map_layers_panel_detail

std::span<const QelMapLayersView::Tile> QelMapLayersView::tiles(Section section) {
  namespace detail = map_layers_panel_detail;
  switch (section) {
    case Section::map: return detail::kMapTiles;
    case Section::traffic: return detail::kTrafficTiles;
    case Section::weather: return detail::kWeatherTiles;
    // Sources come from the configuration rather than a table, so this case falls out to the empty
    // span.
    case Section::sources: break;
  }
  return {};
}

// The scroll bar's width is counted even while it is hidden, so its appearance does not squeeze
// the tiles; the horizontal bar is off, so anything too wide could not be scrolled to. With
// content 340 wide and a bar of 10 the result is 360; with content 380 it is 390. The height is
// fixed and the rest scrolls.
QSize QelMapLayersView::sizeHint() const {
  const int content = scroll_->widget()->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width();
  return QSize(std::max(360, content), 470);
}

QelMapLayersView::QelMapLayersView(QelWorld& world, QelMapController& controller,
                                   QelLayersTileGrid::Columns columns, QWidget* parent)
    : QWidget(parent), world_(world), controller_(controller), columns_(columns) {
  setObjectName(QStringLiteral("mapLayersView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("scrollArea"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->viewport()->setAutoFillBackground(false);
  // The panel's glass shows through; the scroll bar is a thin rounded thumb without a track, so
  // the panel keeps its rounded edge.
  scroll_->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 12px 2px 12px 0; }"
      "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  outer->addWidget(scroll_);

  auto* body = new QWidget(scroll_);
  body->setAutoFillBackground(false);
  body_ = new QVBoxLayout(body);
  body_->setContentsMargins(16, 16, 16, 16);
  body_->setSpacing(18);
  header_ = new QelPanelHeader(tr("Layers"), std::nullopt, body);
  body_->addWidget(header_);
  // Keeps the sections packed at the top when they are shorter than the panel. It must stay the
  // last item of the body, since sectionBox() inserts just before the last item.
  body_->addStretch(1);
  scroll_->setWidget(body);

  // The panel does not hide itself: it clears the controller's open panel and leaves the closing
  // to whoever follows that.
  connect(header_, &QelPanelHeader::closeRequested, this, [this] { controller_.setPanel(std::nullopt); });
  connect(&world_, &QelWorld::settingChanged, this, &QelMapLayersView::settingChanged);
  connect(&world_, &QelWorld::networkConfigsChanged, this, &QelMapLayersView::rebuild);
  rebuild();
}

void QelMapLayersView::setTile(QelWorld& world, QelWorldSettings::Key key, bool on) {
  world.setSetting(key, on);
  if (key == QelWorldSettings::Key::showObjects) world.schedulePublishTracks();
}

void QelMapLayersView::setSourceVisible(QelWorld& world, const QelUuid& id, bool visible) {
  // A local copy is edited and then stored back as a whole list; changing the copy alone has no
  // effect on the world.
  auto configs = world.networkConfigs();
  const auto found = std::find_if(configs.begin(), configs.end(),
                                  [&](const QelNetworkConfig& config) { return config.id == id; });
  if (found == configs.end()) return;
  found->visible = visible;
  world.setNetworkConfigs(configs);
  world.schedulePublishTracks();
}

void QelMapLayersView::rebuild() {
  // The old widgets may be the sender of the change that brought us here: they go later.
  for (QWidget* section : sections_) {
    // Deletion waits for the event loop, so without hiding, the old boxes would show together with
    // the new ones until then.
    section->hide();
    section->deleteLater();
  }
  // Cleared at once, so no lookup returns a widget that is about to be deleted. Pointers obtained
  // earlier from tile(), shownTiles() or sourceRow() must not be kept across a rebuild.
  sections_.clear();
  shownSections_.clear();
  tiles_.clear();
  sourceRows_.clear();

  const auto configs = world_.networkConfigs();
  addTileSection(Section::map, tr("Map"), false);
  addTileSection(Section::traffic, tr("Traffic"), QelWorldQueries::hasInternetSources(configs));
  if (std::any_of(configs.begin(), configs.end(), map_layers_panel_detail::isFisb))
    addTileSection(Section::weather, tr("Weather"), false);
  addSourcesSection();
}

// Takes over content, which arrives without a parent, so deleting the box later removes title and
// content too. Boxes line up in call order: with header and stretch the count is 2 and the first
// box goes in at 1, the next at 2. Old boxes still awaiting deletion raise the count but stay
// ahead of the new ones, so the order holds.
QWidget* QelMapLayersView::sectionBox(const QString& title, QWidget* content) {
  auto* box = new QWidget(scroll_->widget());
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(map_layers_panel_detail::sectionTitle(title, box));
  content->setParent(box);
  column->addWidget(content);
  // Before the stretch at the end of the body.
  body_->insertWidget(body_->count() - 1, box);
  sections_.push_back(box);
  return box;
}

void QelMapLayersView::addTileSection(Section section, const QString& title, bool withInternet) {
  auto* grid = new QWidget();
  auto* layout = new QelLayersTileGrid(columns_, grid);
  for (const Tile& entry : tiles(section)) {
    if (entry.key == QelWorldSettings::Key::showInternet && !withInternet) continue;
    // The stored value is given at construction, before toggled is connected, so building a tile
    // writes no setting.
    auto* tile = new QelToggleTile(tr(entry.title), entry.systemImage, world_.setting(entry.key), grid);
    layout->addWidget(tile);
    const QelWorldSettings::Key key = entry.key;
    // A tile brought in line with the stored value writes nothing back.
    connect(tile, &QAbstractButton::toggled, this, [this, key](bool on) {
      // This comparison also ends the round trip: a user's flip to on differs from the stored off
      // and is written; when settingChanged() then sets the tile to on, both agree and nothing
      // more happens.
      if (world_.setting(key) != on) setTile(world_, key, on);
    });
    tiles_.push_back({section, key, tile});
  }
  sectionBox(title, grid);
  shownSections_.push_back(section);
}

void QelMapLayersView::addSourcesSection() {
  std::vector<QelNetworkConfig> listed = world_.networkConfigs();
  std::erase_if(listed, map_layers_panel_detail::isFisb);
  // With FIS-B sources alone, or none at all, there is no Sources box and hasSection() reports
  // false for it.
  if (listed.empty()) return;
  auto* list = new map_layers_panel_detail::SourcesBackground();
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(12, 0, 12, 0);
  column->setSpacing(0);
  for (const QelNetworkConfig& config : listed) {
    // The last row of the list goes without a divider; rows are told apart by id.
    const bool divider = config.id != listed.back().id;
    auto* row = new QelLayersSourceRow(config, config.isVisible(), world_.sourceSupervisor().isSourceActive(config), divider, list);
    column->addWidget(row);
    // The row reports its id, and setSourceVisible() looks that up in the list as stored at that
    // moment, so a reordered list does not matter.
    connect(row, &QelLayersSourceRow::switched, this,
            [this](const QelUuid& id, bool visible) { setSourceVisible(world_, id, visible); });
    sourceRows_.push_back(row);
  }
  sectionBox(tr("Sources"), list);
  shownSections_.push_back(Section::sources);
}

void QelMapLayersView::settingChanged(QelWorldSettings::Key key) {
  // Whether internet sources run decides which rows may be switched.
  if (key == QelWorldSettings::Key::internetSourcesEnabled) {
    // A row is told whether its source is active only when it is built, so updating the tiles
    // would leave the rows out of date.
    rebuild();
    return;
  }
  for (const ShownTile& shown : tiles_) {
    if (shown.key != key) continue;
    // Reads the value back from the world, so a change made elsewhere reaches the tile as well. A
    // key without a shown tile matches nothing here.
    shown.tile->setOn(world_.setting(key));
  }
}

bool QelMapLayersView::hasSection(Section section) const {
  return std::find(shownSections_.begin(), shownSections_.end(), section) != shownSections_.end();
}

// Null is an ordinary answer: showRadar has no tile without a FIS-B source, nor showInternet
// without an internet source.
QelToggleTile* QelMapLayersView::tile(QelWorldSettings::Key key) const {
  for (const ShownTile& shown : tiles_)
    if (shown.key == key) return shown.tile;
  return nullptr;
}

std::vector<QelToggleTile*> QelMapLayersView::shownTiles(Section section) const {
  std::vector<QelToggleTile*> result;
  for (const ShownTile& shown : tiles_)
    if (shown.section == section) result.push_back(shown.tile);
  return result;
}

// Gives null for a FIS-B source even though it is configured, as well as for an unknown id.
QelLayersSourceRow* QelMapLayersView::sourceRow(const QelUuid& id) const {
  for (QelLayersSourceRow* row : sourceRows_)
    if (row->sourceId() == id) return row;
  return nullptr;
}
