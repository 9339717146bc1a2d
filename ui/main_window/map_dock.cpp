/*
 * Keeps a row of dock buttons up to date with the world and opens what they stand for. Signals
 * from the world, new stores and palette changes all run refresh, which works out the visible
 * entries, counts and tints afresh. The open panel is held by the controller alone: pressing a
 * panel's entry sets it there, and the controller's panelChanged signal then lights the entry and
 * swaps the popover. A dismissed popover reports back to the controller in the same way. History,
 * Sources and More bypass this and run an action or a menu.
 */
#include "ui/main_window/map_dock.h"

#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOptionMenuItem>

#include <algorithm>
#include <limits>

#include "model/track.h"
#include "model/track_kind.h"
#include "ui/theme/theme.h"
#include "ui/controls/dock_item.h"
#include "ui/controls/symbols.h"
#include "ui/main_window/dock_empty_panel.h"
#include "ui/main_window/dock_popover.h"
#include "ui/main_window/map_layers_panel.h"
#include "ui/messages/messages_view.h"
#include "ui/traffic/traffic_view.h"
#include "ui/weather/weather_view.h"
#include "world/world.h"
#include "world/world_queries.h"

namespace map_dock_detail {

using Item = QelDockLayout::Item;

// The title is kept untranslated and goes through tr when the buttons are made.
struct Entry {
  const char* title;
  const char* systemImage;
};

// By the item's position in its enumeration.
constexpr Entry kEntries[] = {
    {"Traffic", "airplane"},
    {"History", "clock.arrow.circlepath"},
    {"Weather", "cloud.sun"},
    {"Messages", "text.bubble"},
    {"Layers", "square.3.layers.3d"},
    {"Sources", "antenna.radiowaves.left.and.right"},
    {"More", "ellipsis.circle"},
};

// Visibility and the lit state are set by walking this list, so an entry left out of it would keep
// whatever state it had.
constexpr Item kAllItems[] = {Item::traffic,  Item::history, Item::weather, Item::messages,
                              Item::layers,   Item::sources, Item::more};

// Relies on the enumeration counting from 0 in the order of kEntries; the constructor casts the
// index back on the same terms.
size_t indexOf(Item item) { return size_t(item); }

// A count beyond the range of int shows as the largest int instead of wrapping round, and a
// negative one as 0.
int badgeCount(int64_t count) {
  return int(std::clamp<int64_t>(count, 0, std::numeric_limits<int>::max()));
}

// The transponder codes for unlawful interference, radio failure and general emergency.
bool isEmergencySquawk(const std::string& squawk) {
  return squawk == "7500" || squawk == "7600" || squawk == "7700";
}

// The property naming a More menu item's symbol, so the icons can be painted again.
constexpr const char* kSymbolProperty = "qelSymbol";

// A menu symbol in `color`, drawn at twice the size for sharp high-density screens.
QIcon symbolIcon(std::string_view name, const QColor& color) {
  // 48 device pixels at ratio 2 make a 24 by 24 icon. The ratio is set after painting, so that the
  // symbol can be drawn in plain 48-pixel coordinates.
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QelSymbols::paint(painter, name, QRectF(0, 0, 48, 48), color);
  painter.end();
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

// Draws the items marked "destructive" in the theme's warning red, text and all.
class MoreMenu final : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    if (!action || !action->property(QelMapDock::kDestructiveProperty).toBool()) return;
    const QColor red = QelTheme::badTint.resolved(option->palette);
    // Which of these roles colours the text depends on the style, so all three are set.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      option->palette.setColor(role, red);
  }
};

}  // namespace map_dock_detail

QelMapDock::QelMapDock(QelWorld& world, QelMapController& controller, Actions actions, QWidget* parent)
    : QelGlassSurface(Shape::capsule, 0, true, parent), world_(world), controller_(controller),
      actions_(std::move(actions)) {
  namespace detail = map_dock_detail;
  setObjectName(QStringLiteral("mapDock"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
  row_->setSpacing(kSpacing);
  // The dock takes its layout's size hint as its fixed size, so it shrinks and grows as entries
  // are hidden and shown.
  row_->setSizeConstraint(QLayout::SetFixedSize);

  // Every entry exists once, in the dock's order; the layout decides which are shown.
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item item = Item(i);
    auto* face = new QelDockItem(tr(detail::kEntries[i].title), detail::kEntries[i].systemImage, std::nullopt,
                                 std::nullopt, std::nullopt, false, this);
    face->setObjectName(QStringLiteral("dock.") + QString::fromUtf8(QelDockLayout::rawValue(item).data()));
    items_[i] = face;
    row_->addWidget(face, 0, Qt::AlignVCenter);
    connect(face, &QAbstractButton::clicked, this, [this, item] { press(item); });
  }
  item(Item::history)->setToolTip(tr("Search and replay what your sources heard"));
  item(Item::weather)->setAccessibleName(tr("Weather"));
  buildMoreMenu();

  connect(&world_, &QelWorld::tracksChanged, this, &QelMapDock::refresh);
  connect(&world_, &QelWorld::sourceStatusChanged, this, &QelMapDock::refresh);
  connect(&world_, &QelWorld::networkConfigsChanged, this, &QelMapDock::refresh);
  connect(&world_, &QelWorld::fisbChanged, this, &QelMapDock::refresh);
  connect(&world_, &QelWorld::datalinkChanged, this, &QelMapDock::refresh);
  connect(&controller_, &QelMapController::panelChanged, this, [this] {
    updateActive();
    updatePopover();
  });
  // Shows the state the world already has, for which no signal will come.
  refresh();
}

// The popover is created with the panel host or the window, not the dock, so the dock deletes it
// itself.
QelMapDock::~QelMapDock() { delete popover_.data(); }

void QelMapDock::buildMoreMenu() {
  moreMenu_ = new map_dock_detail::MoreMenu(this);
  moreMenu_->setObjectName(QStringLiteral("dock.moreMenu"));
  // The action is copied into the slot; an empty one leaves a menu item that does nothing when
  // chosen.
  const auto run = [](const std::function<void()>& action) {
    return [action] {
      if (action) action();
    };
  };
  const auto add = [&](const char* symbol, const QString& title, const std::function<void()>& action) {
    QAction* added = moreMenu_->addAction(title, this, run(action));
    added->setProperty(map_dock_detail::kSymbolProperty, QString::fromLatin1(symbol));
    return added;
  };
  add("gearshape", tr("Settings\u2026"), actions_.openSettings);
  moreMenu_->addSeparator();
  add("book", tr("Setup Guide"), actions_.onSetupGuide);
  // Left out altogether without an action, unlike the other items. The menu is built once, in the
  // constructor, so this is settled there.
  if (actions_.onOurApps) add("square.grid.2x2", tr("Our Apps"), actions_.onOurApps);
  moreMenu_->addSeparator();
  // The property reddens both the text, in MoreMenu, and the icon, so it has to be set before the
  // icons are painted below.
  add("trash", tr("Clear Map\u2026"), actions_.onClearMap)->setProperty(kDestructiveProperty, true);
  paintMenuIcons();
}

void QelMapDock::paintMenuIcons() {
  const QColor ink = palette().color(QPalette::WindowText);
  const QColor bad = QelTheme::badTint.resolved(palette());
  for (QAction* action : moreMenu_->actions()) {
    const QString symbol = action->property(map_dock_detail::kSymbolProperty).toString();
    // Separators carry no symbol and are passed over.
    if (symbol.isEmpty()) continue;
    const bool destructive = action->property(kDestructiveProperty).toBool();
    action->setIcon(map_dock_detail::symbolIcon(symbol.toStdString(), destructive ? bad : ink));
  }
}

void QelMapDock::setStores(Stores stores) {
  stores_ = std::move(stores);
  // The message count and the weather dot are read through the stores.
  refresh();
}

// Takes effect with the next panel made; one already open stays as it is.
void QelMapDock::setPanelFactory(PanelFactory factory) { panelFactory_ = std::move(factory); }

void QelMapDock::setPanelHost(QWidget* host) {
  panelHost_ = host;
  // A panel already open moves into the new host.
  delete popover_.data();
  // The panel is made anew only because the old popover is gone: with one still there for the same
  // panel, this call would return early.
  updatePopover();
}

// Null entries, GPS tracks and gliders marked as receivers are left out, so the badge can show
// less than the length of the list.
int64_t QelMapDock::liveTrafficCount(const QelTrackList& tracks) {
  return std::count_if(tracks.begin(), tracks.end(), [](const QelTrackRef& track) {
    if (!track) return false;
    if (qelTrackKindFromSource(track->source) == QelTrackKind::gps) return false;
    return !(track->glider && track->glider->isReceiver == true);
  });
}

// One sign on one track is enough. An aircraft with an ordinary squawk is still checked for its
// emergency field, and then for the station and drone parts of the same track.
bool QelMapDock::hasEmergency(const QelTrackList& tracks) {
  return std::any_of(tracks.begin(), tracks.end(), [](const QelTrackRef& track) {
    if (!track) return false;
    // Read field by field: the whole record of every aircraft would be unpacked for two of them.
    if (track->aircraft) {
      const auto squawk = track->aircraft.field<&QelAircraft::squawk>();
      if (squawk && map_dock_detail::isEmergencySquawk(*squawk)) return true;
      const auto emergency = track->aircraft.field<&QelAircraft::emergency>();
      if (emergency && *emergency != QelAircraft::Emergency::none) return true;
    }
    // The text has to match exactly; a station without a message does not count.
    if (track->station && track->station->micEMessage == std::optional<std::string>("Emergency")) return true;
    return track->drone && track->drone->status == std::optional<int64_t>(3);
  });
}

// Being configured is enough: a source that is switched off still counts, as its enabled flag is
// not read.
bool QelMapDock::hasWeatherSource(const std::vector<QelNetworkConfig>& configs) {
  return std::any_of(configs.begin(), configs.end(), [](const QelNetworkConfig& config) {
    return config.type == QelNetworkConfigType::fisbTcp || config.type == QelNetworkConfigType::fisbBle;
  });
}

QelThemeTint QelMapDock::weatherStatus(std::optional<QelDate> lastUplink, QelDate now) {
  // An uplink aged exactly kWeatherFreshSeconds is already neutral, as is having had none.
  return lastUplink && now - *lastUplink < kWeatherFreshSeconds ? QelTheme::goodTint : QelTheme::neutralTint;
}

// Reduces the sources to one state, testing in a fixed order. One connected and one unavailable
// give someConnected, since any connection outranks a failure; one connecting and one unavailable
// give notConnected.
QelMapDock::SourcesSummary QelMapDock::sourcesSummary(const std::vector<QelNetworkConfig>& configs,
                                                      const std::unordered_map<QelUuid, QelSourceStatus>& status) {
  using Case = QelSourceStatus::Case;
  std::vector<QelSourceStatus> states;
  for (const QelNetworkConfig& config : configs) {
    // Only the source's own switch counts; the internet switch is not consulted.
    if (!config.enabled) continue;
    const auto found = status.find(config.id);
    // A source without a reported status counts as connecting, which keeps the summary from being
    // allConnected.
    const QelSourceStatus state = found == status.end() ? QelSourceStatus::connecting() : found->second;
    if (state.statusCase() != Case::off) states.push_back(state);
  }
  // Has to come first: all_of is true for an empty list and would report allConnected.
  if (states.empty()) return SourcesSummary::noSourcesOn;
  const auto connected = [](const QelSourceStatus& s) { return s.statusCase() == Case::connected; };
  if (std::all_of(states.begin(), states.end(), connected)) return SourcesSummary::allConnected;
  if (std::any_of(states.begin(), states.end(), connected)) return SourcesSummary::someConnected;
  // Retrying counts as a failure only when the status carries a text.
  const auto failing = [](const QelSourceStatus& s) {
    return s.statusCase() == Case::unavailable || (s.statusCase() == Case::retrying && s.text().has_value());
  };
  if (std::any_of(states.begin(), states.end(), failing)) return SourcesSummary::notConnected;
  // Reached when nothing is connected and nothing has failed, for example while all sources are
  // still connecting.
  return SourcesSummary::someConnected;
}

QString QelMapDock::summaryText(SourcesSummary summary) {
  switch (summary) {
    case SourcesSummary::noSourcesOn: return tr("No sources on");
    case SourcesSummary::allConnected: return tr("All connected");
    case SourcesSummary::someConnected: return tr("Some connected");
    case SourcesSummary::notConnected: return tr("Not connected");
  }
  return {};
}

QelThemeTint QelMapDock::summaryTint(SourcesSummary summary) {
  switch (summary) {
    case SourcesSummary::noSourcesOn: return QelTheme::neutralTint;
    case SourcesSummary::allConnected: return QelTheme::goodTint;
    case SourcesSummary::someConnected: return QelTheme::warningTint;
    case SourcesSummary::notConnected: return QelTheme::badTint;
  }
  return QelTheme::neutralTint;
}

// The entries without a panel here are the ones press handles by itself.
std::optional<QelMapDock::Panel> QelMapDock::panelOf(Item item) {
  switch (item) {
    case Item::traffic: return Panel::traffic;
    case Item::weather: return Panel::weather;
    case Item::messages: return Panel::messages;
    case Item::layers: return Panel::layers;
    // The Sources entry lights up for a sources panel opened elsewhere but opens a window.
    case Item::history:
    case Item::sources:
    case Item::more: break;
  }
  return std::nullopt;
}

QelDockItem* QelMapDock::item(Item item) const { return items_[map_dock_detail::indexOf(item)]; }

// A popover that exists but is hidden is reported as none.
QelDockPopover* QelMapDock::popover() const {
  return popover_ && popover_->isVisible() ? popover_.data() : nullptr;
}

// Only tells the controller; the popover follows from its panelChanged signal.
void QelMapDock::show(Panel panel) { controller_.setPanel(panel); }

void QelMapDock::press(Item pressed) {
  const auto call = [](const std::function<void()>& action) {
    if (action) action();
  };
  switch (pressed) {
    case Item::history: call(actions_.openHistory); return;
    case Item::sources: call(actions_.openSources); return;
    case Item::more: {
      QelDockItem* face = item(Item::more);
      const QSize menuSize = moreMenu_->sizeHint();
      // The menu opens upwards, 4 pixels above the button: a menu 120 tall gets its top 124 above
      // the button's top. popup returns at once, without waiting for a choice.
      moreMenu_->popup(face->mapToGlobal(QPoint(0, -menuSize.height() - 4)));
      return;
    }
    default:
      if (const auto panel = panelOf(pressed)) show(*panel);
      return;
  }
}

// The layout is worked out first, because updatePopover at the end looks for the open panel among
// its items.
void QelMapDock::refresh() {
  const auto configs = world_.networkConfigs();
  layout_ = QelDockLayout(hasWeatherSource(configs), QelWorldQueries::hasDatalinkSources(configs));
  for (const Item each : map_dock_detail::kAllItems) item(each)->setVisible(layout_.contains(each));

  const QPalette& colours = palette();
  const QelTrackSnapshot& tracks = world_.publication().currentTracks();
  // Stands in while there is no snapshot, and has to live as long as the reference to it below.
  const QelTrackList empty;
  const QelTrackList& list = tracks ? *tracks : empty;
  trafficCount_ = liveTrafficCount(list);
  emergency_ = hasEmergency(list);
  QelDockItem* traffic = item(Item::traffic);
  // Without an emergency no colour is passed, which also takes back the red of an earlier one.
  traffic->setCount(map_dock_detail::badgeCount(trafficCount_),
                    emergency_ ? std::optional(QelTheme::badTint.resolved(colours)) : std::nullopt);
  traffic->setAccessibleName(tr("Traffic, %1 live").arg(trafficCount_));

  const QelDate now = world_.clock()->now();
  // Without a store the count is 0.
  messagesCount_ = stores_.recentMessageCount ? stores_.recentMessageCount(kRecentMessageMinutes, now) : 0;
  QelDockItem* messages = item(Item::messages);
  messages->setCount(map_dock_detail::badgeCount(messagesCount_));
  messages->setAccessibleName(tr("Messages, %1 in the last 10 minutes").arg(messagesCount_));

  const auto lastUplink = stores_.lastFisbUplink ? stores_.lastFisbUplink() : std::nullopt;
  item(Item::weather)->setStatus(weatherStatus(lastUplink, now).resolved(colours));

  summary_ = sourcesSummary(configs, world_.sourceStatuses().status());
  QelDockItem* sources = item(Item::sources);
  sources->setStatus(summaryTint(summary_).resolved(colours));
  sources->setAccessibleDescription(summaryText(summary_));

  updateActive();
  updatePopover();
}

void QelMapDock::updateActive() {
  const auto open = controller_.panel();
  for (const Item each : map_dock_detail::kAllItems) {
    std::optional<Panel> lit = panelOf(each);
    // panelOf gives nothing for Sources, so its panel is named here.
    if (each == Item::sources) lit = Panel::sources;
    // Whether a panel is open is tested first: two empty optionals compare equal, so History and
    // More would otherwise light up while nothing is open.
    item(each)->setActive(open && lit == open);
  }
}

// Brings the popover in line with the controller's open panel. A panel without a visible entry of
// its own, such as the sources panel, gets no popover, and any other one is closed.
void QelMapDock::updatePopover() {
  std::optional<Panel> wanted;
  Item anchor = Item::traffic;
  if (const auto open = controller_.panel()) {
    for (const Item each : layout_.items)
      if (panelOf(each) == open) {
        wanted = open;
        anchor = each;
      }
  }
  // refresh comes through here on every track change, so a popover already showing the wanted
  // panel is kept, with the state of its widgets.
  if (popover_ && popoverPanel_ == wanted) return;
  if (popover_) {
    popover_->hide();
    // Deleted later, not at once: this can run inside the popover's own dismissed signal, by way
    // of the controller's panelChanged.
    popover_->deleteLater();
    popover_ = nullptr;
  }
  popoverPanel_ = wanted;
  if (!wanted) return;
  QWidget* host = panelHost_ ? panelHost_.data() : window();
  popover_ = new QelDockPopover(makePanel(*wanted), item(anchor), host);
  // The panel is captured by value, so a dismissal names the panel this popover was made for, even
  // if another has been opened since.
  connect(popover_, &QelDockPopover::dismissed, this, [this, panel = *wanted] { controller_.setPresented(panel, false); });
}

// The factory is asked first; when it returns null, the built-in panel is made instead.
QWidget* QelMapDock::makePanel(Panel panel) {
  if (panelFactory_)
    if (QWidget* made = panelFactory_(panel, world_, controller_)) return made;
  switch (panel) {
    case Panel::layers: return new QelMapLayersView(world_, controller_, QelLayersTileGrid::Columns{92, 8});
    case Panel::traffic: return new QelTrafficView(world_, controller_);
    case Panel::weather: return new QelWeatherView(world_, controller_);
    case Panel::messages: return new QelMessagesView(world_, controller_);
    default: return new QelDockEmptyPanel(QString(), controller_);
  }
}

void QelMapDock::changeEvent(QEvent* event) {
  QelGlassSurface::changeEvent(event);
  // The badge and dot colours follow the appearance.
  if (event->type() == QEvent::PaletteChange) {
    // Counts and dots are given resolved colours, which do not follow the palette by themselves.
    refresh();
    // The icons are pixmaps with the old ink painted in.
    if (moreMenu_) paintMenuIcons();
  }
}
