/*
 * Builds the window around one replay session and keeps its widgets and that session in step. User
 * input goes one way: panel callbacks, timeline actions, map buttons and keys call the session,
 * its player or its controller, and the answers come back as signals that redraw the timeline,
 * card and panel. World changes are pushed into the map, the panel and the player's filter.
 * Signals report later changes only, so each starting value is also set once by hand. Showing the
 * view starts the session and hiding it stops it; the floating widgets share one layout pass,
 * which also tells the map what they cover.
 */
#include "app/history_view.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "history/qt/history.h"
#include "history/qt/history_navigator.h"
#include "history/qt/replay/history_facade_access.h"
#include "map/track_path.h"
#include "map/view/map_view.h"
#include "ui/browser/browser_sheet.h"
#include "ui/controls/control_cluster.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/glass_surface.h"
#include "ui/controls/symbol_view.h"
#include "ui/history/search_view.h"
#include "ui/history/timeline.h"
#include "ui/inspector/history_card_context.h"
#include "ui/inspector/track_inspector.h"
#include "ui/main_window/card_transition.h"
#include "ui/main_window/inspector_card.h"
#include "ui/main_window/world_track_source.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace history_view_detail {

// The gap between the floating widgets and the pane's edges, and between the card and the timeline
// below it.
constexpr int kInset = 14;
constexpr int kCardWidth = 340;
constexpr int kTimelineMaxWidth = 760;
// In milliseconds, the unit of the player's times; the arrow keys step in multiples of it.
constexpr int64_t kMinute = 60000;

}  // namespace history_view_detail

using namespace history_view_detail;

// The initializers follow the order of the members: the session holds on to `access_`, so that
// must exist first, and the player and search model used below belong to the session. The session
// has to outlive each callback made here, which is why they reach it through `this`.
QelHistoryView::QelHistoryView(QelWorld& world, std::unique_ptr<QelHistoryAccess> access, QWidget* parent)
    : QWidget(parent),
      world_(world),
      history_(world.history()),
      access_(access ? std::move(access) : std::make_unique<QelHistoryFacadeAccess>(world.history())),
      session_(std::make_unique<QelHistorySession>(*access_, QTimeZone::systemTimeZone())),
      trackCache_(new QelTrackPath(this)),
      cardTransition_(new QelCardTransition(this)) {
  cardTransition_->setObjectName(QStringLiteral("cardTransition"));
  setObjectName(QStringLiteral("historyView"));
  // One browser takes a navigator request: the first session that sees it clears it.
  session_->setNavigatorRequests([]() -> std::optional<QelHistorySession::NavigatorRequest> {
    const auto taken = QelHistoryNavigator::shared().take();
    if (!taken) return std::nullopt;
    return QelHistorySession::NavigatorRequest{taken->identifier, taken->kind};
  });
  QelHistoryPlayer& player = session_->player();
  QelHistorySearchModel& search = session_->search();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  QelHistorySearchView::Inputs inputs;
  inputs.clock = [this] { return access_->nowMillis(); };
  inputs.sources = [this](std::function<void(std::vector<QelHistorySourceRow>)> done) {
    history_.sources(std::move(done));
  };
  inputs.days = QelHistoryDayView::Reads::of(history_);
  inputs.onModeChange = [this](QelHistorySession::Mode mode) { session_->setMode(mode); };
  inputs.onOpenSighting = [this](const QelHistorySighting& sighting) { session_->openSighting(sighting); };
  inputs.onOpenMessage = [this](const QelHistoryMessage& message) { session_->openMessage(message); };
  inputs.onChooseDay = [this](const QelHistoryDay& day) { chooseDay(day); };
  search_ = new QelHistorySearchView(search, std::move(inputs), splitter_);
  // Never narrower than the panel's own controls need; opened, and at its widest, as wide as a
  // typical sighting's row needs in the desktop's font.
  const int typical = search_->typicalWidth();
  search_->setMinimumWidth(std::max(kSidebarMinimum, search_->minimumSizeHint().width()));
  // The wider of the fixed limit and the font's need wins. If a typical row takes 450, the panel
  // opens at 450 and 450 is also its maximum; if it takes 360, it opens at 360 and can still be
  // dragged to 420.
  search_->setMaximumWidth(std::max(kSidebarMaximum, typical));
  search_->setReceiver(world_.myLocation());
  splitter_->addWidget(search_);

  pane_ = new QWidget(splitter_);
  pane_->setObjectName(QStringLiteral("historyMapPane"));
  // The map inside is the pane's Tab stop, with its ring inside its edge: a ring round the pane
  // itself would be drawn by a widget beside it, which the splitter would take for a pane.
  pane_->setFocusPolicy(Qt::NoFocus);
  pane_->installEventFilter(this);
  splitter_->addWidget(pane_);
  // Index 1 is the pane, so width gained by enlarging the window goes to the map and not to the
  // panel.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({std::max(kSidebarIdeal, typical), 800});

  map_ = new QelMapView(session_->controller(), *trackCache_, 0.01, 400, pane_);

  map_->setFocusRingPainter(&QelFocusRing::paintInside);
  map_->setObjectName(QStringLiteral("historyMap"));
  // The player is the map's only track source: the live world's tracks never show here.
  map_->setWorldSource(&player);
  map_->setSource(&player);
  map_->setProjection(world_.baseMap().map());
  // Opened, the window shows the whole map, as the main window does.
  map_->framesBaseMapFirst();
  map_->setMapGeometry(world_.baseMap().geometry());
  map_->setMyLocation(world_.myLocation());
  map_->setDisplaySettings(QelWorldTrackSource::displaySettings(world_.settings()));
  // The map holds the keyboard focus, so its keys arrive there first; the filter sees them before
  // the map does and lets Space and the arrows drive the player. It also catches the map's
  // resizes.
  map_->installEventFilter(this);
  connect(&player, &QelHistoryPlayer::tracksPublished, map_, &QelMapView::noteTracksPublished);
  // Camera changes take a detour through the watcher, which turns them into areas for the session.
  // The base map is looked up at each change, so an area is worked out with the map in use at that
  // moment.
  cameraWatcher_.onArea = [this](const QelHistoryArea& area) { session_->setVisibleArea(area); };
  connect(map_, &QelMapView::cameraChanged, this, [this](const QelMapCamera& camera) {
    cameraWatcher_.cameraChanged(camera, world_.baseMap().map());
  });

  cluster_ = new QelControlCluster(pane_);
  centerOnMe_ = new QelClusterButton(QStringLiteral("Center on Me"), "location", cluster_);
  centerOnMe_->setObjectName(QStringLiteral("centerOnMeButton"));
  auto* zoomIn = new QelClusterButton(QStringLiteral("Zoom In"), "plus", cluster_);
  auto* zoomOut = new QelClusterButton(QStringLiteral("Zoom Out"), "minus", cluster_);
  cluster_->addWidget(centerOnMe_);
  cluster_->addWidget(new QelClusterDivider(19.2, cluster_));
  cluster_->addWidget(zoomIn);
  cluster_->addWidget(new QelClusterDivider(19.2, cluster_));
  cluster_->addWidget(zoomOut);
  // The buttons do not call the map: they leave a request with the session's controller, the same
  // one the map was built on.
  connect(centerOnMe_, &QAbstractButton::clicked, this,
          [this] { session_->controller().request(QelMapController::CameraAction::centerOnMe()); });
  connect(zoomIn, &QAbstractButton::clicked, this,
          [this] { session_->controller().request(QelMapController::CameraAction::zoom(2.0)); });
  connect(zoomOut, &QAbstractButton::clicked, this,
          [this] { session_->controller().request(QelMapController::CameraAction::zoom(0.5)); });
  // Without a location there is nothing to center on. The handler of myLocationChanged below keeps
  // this up to date.
  centerOnMe_->setEnabled(world_.myLocation().has_value());

  // The timeline does not know the player. Its controls call these actions, the player changes and
  // signals, and updateTimeline hands the new state back, so the timeline shows what the player
  // took on and not what was asked for.
  QelHistoryTimeline::Actions actions;
  actions.play = [this] { session_->player().play(); };
  actions.pause = [this] { session_->player().pause(); };
  actions.setTime = [this](int64_t t) { session_->player().setTime(t); };
  actions.setSpeed = [this](int speed) {
    // A number that matches none of the player's speeds is dropped and the speed stays as it was.
    if (const auto value = QelHistoryPlayer::speedFromRaw(speed)) session_->player().setSpeed(*value);
  };
  actions.setTrailMinutes = [this](int minutes) { session_->player().setTrailMinutes(minutes); };
  timeline_ = new QelHistoryTimeline(std::move(actions), false, pane_);
  timeline_->setObjectName(QStringLiteral("historyTimeline"));

  bannerBox_ = new QelGlassSurface(QelGlassSurface::Shape::capsule, 0, false, pane_);
  bannerBox_->setObjectName(QStringLiteral("historyBanner"));
  auto* bannerRow = new QHBoxLayout(bannerBox_);
  bannerRow->setContentsMargins(12, 4, 12, 4);
  bannerRow->setSpacing(6);
  bannerRow->addWidget(new QelSymbolView("pause.circle", 14, QelTheme::neutralTint, 1.0, 1.3, bannerBox_));
  bannerText_ = new QLabel(bannerBox_);
  bannerText_->setTextFormat(Qt::PlainText);  // a status may quote an error from outside
  bannerText_->setFont(QelTheme::captionFont());
  bannerRow->addWidget(bannerText_);
  bannerBox_->setMinimumHeight(28);

  // The loop works because these signals share one type; a signal with other parameters needs a
  // connect of its own. Each of them refreshes the whole timeline state.
  for (auto signal : {&QelHistoryPlayer::timeChanged, &QelHistoryPlayer::spanChanged,
                      &QelHistoryPlayer::isPlayingChanged, &QelHistoryPlayer::speedChanged,
                      &QelHistoryPlayer::trailMinutesChanged, &QelHistoryPlayer::newestChanged,
                      &QelHistoryPlayer::activityChanged, &QelHistoryPlayer::isLoadingChanged})
    connect(&player, signal, this, &QelHistoryView::updateTimeline);

  // Reactions to the session, the search model, the world and the history.
  connect(session_.get(), &QelHistorySession::modeChanged, this, [this] { search_->setMode(session_->mode()); });
  connect(session_.get(), &QelHistorySession::selectedSightingChanged, this,
          [this] { search_->setSelectedSighting(session_->selectedSighting()); });
  connect(session_.get(), &QelHistorySession::selectedMessageChanged, this,
          [this] { search_->setSelectedMessage(session_->selectedMessage()); });
  connect(session_.get(), &QelHistorySession::cardChanged, this, &QelHistoryView::updateCard);
  connect(&session_->controller(), &QelMapController::selectedTrackIdChanged, this,
          [this] { session_->selectTrack(session_->controller().selectedTrackId()); });
  // Requests are left alone while the view is hidden, since its session is stopped then. Checking
  // request() also passes over the change that merely reports that no request is left.
  connect(&QelHistoryNavigator::shared(), &QelHistoryNavigator::requestChanged, this, [this] {
    if (started_ && QelHistoryNavigator::shared().request()) session_->takeNavigatorRequest();
  });
  connect(&search, &QelHistorySearchModel::focusRequestChanged, this, &QelHistoryView::focusSearch);
  connect(&search, &QelHistorySearchModel::kindChanged, this, [this] {
    session_->player().setActivityKinds(QelHistorySearchModel::trackKinds(session_->search().kind()));
  });
  connect(&search, &QelHistorySearchModel::sourceIdChanged, this,
          [this] { session_->player().setActivitySource(session_->search().sourceId()); });
  player.setActivityKinds(QelHistorySearchModel::trackKinds(search.kind()));
  player.setActivitySource(search.sourceId());
  // One setting can matter to both sides: the filter decides which tracks the player gives the
  // map, the display settings how the map draws them. Both are therefore rebuilt on any change of
  // a setting or a source.
  const auto updateFilter = [this] {
    session_->player().setMapFilter(mapFilter(world_));
    map_->setDisplaySettings(QelWorldTrackSource::displaySettings(world_.settings()));
  };
  connect(&world_, &QelWorld::settingChanged, this, updateFilter);
  connect(&world_, &QelWorld::networkConfigsChanged, this, updateFilter);
  // The map got its display settings when it was made, so only the player's filter still needs its
  // first value.
  player.setMapFilter(mapFilter(world_));
  // The location is handed to each widget that shows or uses it. The context is null while no card
  // is open, and a card opened later reads the location when it is built.
  connect(&world_, &QelWorld::myLocationChanged, this, [this] {
    map_->setMyLocation(world_.myLocation());
    search_->setReceiver(world_.myLocation());
    centerOnMe_->setEnabled(world_.myLocation().has_value());
    if (cardContext_) cardContext_->setMyLocation(world_.myLocation());
  });
  connect(&world_, &QelWorld::mapChanged, this, [this] {
    map_->setProjection(world_.baseMap().map());
    map_->setMapGeometry(world_.baseMap().geometry());
  });
  connect(&history_, &QelHistory::statusChanged, this, &QelHistoryView::updateBanner);
  connect(&history_, &QelHistory::recordHistoryChanged, this, &QelHistoryView::updateBanner);

  // The trail cache keeps only the paths of tracks still replayed, every ten minutes.
  pruneTimer_.setInterval(600000);
  connect(&pruneTimer_, &QTimer::timeout, this, [this] {
    // Expired tracks count as well as current ones, because the player still lists them for
    // drawing. Either list may be missing and may hold empty entries, hence the two checks.
    std::unordered_set<std::string> keeping;
    for (const auto& snapshot : {session_->player().currentTracksSortedForDrawing(),
                                 session_->player().expiredTracksSortedForDrawing()})
      if (snapshot)
        for (const QelTrackRef& track : *snapshot)
          if (track) keeping.insert(track->id);
    trackCache_->prune(keeping);
  });

  search_->setMode(session_->mode());
  updateTimeline();
  updateBanner();
}

// The body runs before the members are destroyed, and QWidget deletes the remaining children only
// after them. The map and the card's inspector both use the session's controller, so they are
// deleted here while it still exists.
QelHistoryView::~QelHistoryView() {
  session_->stop();
  // The map reads the player, which goes with the session, before the children go.
  delete map_;
  map_ = nullptr;
  delete card_;
  card_ = nullptr;
}

// Asks whether the box itself is switched on, not whether it is on screen, so the answer is right
// even while the window is hidden.
QLabel* QelHistoryView::banner() const { return bannerBox_->isVisibleTo(this) ? bannerText_ : nullptr; }

// Recording switched off is checked first and hides the status: off and paused together show the
// sentence about Record History. Any status other than paused or read-only gives none, which hides
// the banner.
std::optional<QString> QelHistoryView::bannerText(bool recordHistory, const QelHistoryStatus& status) {
  if (!recordHistory) return QStringLiteral("Record History is off: only the last six hours are kept");
  if (status.value == QelHistoryStatus::Case::paused || status.value == QelHistoryStatus::Case::readOnly)
    return QString::fromStdString(status.text);
  return std::nullopt;
}

QelHistoryMapFilter QelHistoryView::mapFilter(const QelWorld& world) {
  QelHistoryMapFilter filter;
  filter.showsInternet = world.setting(QelWorldSettings::Key::showInternet);
  filter.showsObjects = world.setting(QelWorldSettings::Key::showObjects);
  for (const QelNetworkConfig& config : world.networkConfigs())
    if (!config.isVisible()) filter.hiddenConfigs.insert(config.id);
  return filter;
}

// Times are in milliseconds. A finished day gives its start plus 43200000, twelve hours; `now`
// equal to the day's end already counts as finished. For a day still running, 15:00 gives 14:50.
int64_t QelHistoryView::dayTime(const QelHistoryDay& day, int64_t now) {
  return now >= day.end ? day.start + 43200000 : now - 600000;
}

// The span is derived from the chosen time, in the player's time zone, and not from the day's own
// bounds. Span and time go to the player in one call.
void QelHistoryView::chooseDay(const QelHistoryDay& day) {
  const int64_t t = dayTime(day, access_->nowMillis());
  QelHistoryPlayer& player = session_->player();
  const QelHistoryTimeSpan span = QelHistoryPlayer::spanAroundTime(t, player.timeZone());
  player.showRange(span.from, span.to, t);
}

void QelHistoryView::focusSearch() { search_->focusField(); }

// Only a key that handleKey used is swallowed. Clicks and resizes are acted on and passed along,
// so the map still gets its own mouse presses. The pane is watched because dragging the splitter
// resizes it without resizing this view.
bool QelHistoryView::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == pane_ || watched == map_) && event->type() == QEvent::KeyPress)
    if (handleKey(static_cast<QKeyEvent*>(event))) return true;
  if (watched == pane_ && event->type() == QEvent::Resize) layoutOverlays();
  if (watched == map_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    reportArea();
  if ((watched == pane_ || watched == map_) && event->type() == QEvent::MouseButtonPress)
    map_->setFocus(Qt::MouseFocusReason);  // a click anywhere in the pane gives the map the keys
  return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used, which keeps it from the map; false leaves it to the map's
// own handling.
bool QelHistoryView::handleKey(QKeyEvent* event) {
  QelHistoryPlayer& player = session_->player();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Space:
      // A held Space would toggle at the key-repeat rate.
      if (event->isAutoRepeat()) return true;
      if (player.isPlaying()) {
        player.pause();
      } else {
        player.play();
      }
      return true;
    // Plain Left goes back 60000 ms, with Shift 600000. The sum is passed on as it is, with no
    // check here against the span shown.
    case Qt::Key_Left: player.setTime(player.time() - (shift ? 10 : 1) * kMinute); return true;
    case Qt::Key_Right: player.setTime(player.time() + (shift ? 10 : 1) * kMinute); return true;
    default: return false;
  }
}

void QelHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring a minimized window sends another show event although hideEvent left the session
  // running; the flag keeps it from being started twice.
  if (started_) return;
  started_ = true;
  session_->start();
  pruneTimer_.start();
  QPointer<QelHistoryView> self(this);
  // On the next turn, so that typing goes to the search at once (the keys of the player are the
  // map's once Tab or a click takes them there).
  QTimer::singleShot(0, this, [self] {
    if (self) self->search_->focusField(Qt::OtherFocusReason);
  });
  reportArea();
}

// Reports the visible area without waiting for the camera to move. The camera is a copy, so
// filling in the widget's size where it has none leaves the map's own camera untouched.
void QelHistoryView::reportArea() {
  // The map's camera may hold its size before the first camera change: the first area follows
  // the first layout.
  if (!map_) return;
  QelMapCamera camera = map_->camera();
  if (camera.viewSize.isEmpty()) camera.viewSize = QSizeF(map_->size());
  cameraWatcher_.cameraChanged(camera, world_.baseMap().map());
}

void QelHistoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for instance on minimizing, and the replay
  // goes on through it. Any other hide stops the session, and clearing the flag lets the next show
  // start it again.
  if (!started_ || event->spontaneous()) return;
  started_ = false;
  pruneTimer_.stop();
  session_->stop();
}

void QelHistoryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
}

// Sends the complete state each time, so it does not matter which signal called. The speed travels
// as a plain number and comes back through speedFromRaw.
void QelHistoryView::updateTimeline() {
  const QelHistoryPlayer& player = session_->player();
  QelHistoryTimeline::State state;
  state.time = player.time();
  state.lower = player.span().from;
  state.upper = player.span().to;
  state.isPlaying = player.isPlaying();
  state.speed = int(player.speed());
  state.trailMinutes = player.trailMinutes();
  state.newest = player.newest();
  state.activity = player.activity();
  state.isLoading = player.isLoading();
  timeline_->setState(std::move(state));
}

void QelHistoryView::updateBanner() {
  const auto text = bannerText(history_.recordHistory(), history_.status());
  bannerText_->setText(text.value_or(QString()));
  // Visibility has to be settled before the layout, which skips a hidden banner.
  bannerBox_->setVisible(text.has_value());
  layoutOverlays();
}

// Replaces the card rather than updating it. From sighting 7 to 9 the old card slides out and the
// new one in; 7 to none only slides out; 7 to 7 swaps without motion, as does any change while the
// view is not visible. The comparison needs the old `cardSighting_`, so that is overwritten only
// afterwards.
void QelHistoryView::updateCard() {
  const auto& card = session_->card();
  const std::optional<int64_t> sighting = card ? std::optional<int64_t>(card->data.sighting.id) : std::nullopt;
  // Another sighting (or none) slides; a newer card of the same one is swapped in place.
  const bool slides = sighting != cardSighting_ && isVisible();
  cardSighting_ = sighting;
  if (card_) {
    QelInspectorCard* leaving = card_;
    // Cleared before the card leaves, so that layoutOverlays no longer places it. Without a slide
    // it is deleted later, not at once, so that a handler of its own that is still running can
    // finish.
    card_ = nullptr;
    if (slides) {
      cardTransition_->takeOut(leaving);
    } else {
      leaving->hide();
      leaving->deleteLater();
    }
  }
  // Location changes now stop reaching the leaving card; its context lives on as a child of its
  // inspector.
  cardContext_ = nullptr;
  if (card) {
    // The inspector needs the context when it is built, so the context is made without a parent
    // and handed to the inspector right after. From then on both are deleted together.
    cardContext_ = new QelHistoryCardContext(card->data, world_.myLocation(), world_.networkConfigs(),
                                             QTimeZone::systemTimeZone(), card->now);
    QelTrackInspector::Inputs inputs;
    inputs.stored = cardContext_;
    // The card's links open in the in-app browser (the inspector hands over https only).
    inputs.onOpenLink = [this](const QUrl& url) { setBrowserUrl(url); };
    inputs.onShowWholePath = [this] { session_->showWholePath(); };
    inputs.onShowSightings = [this] { session_->searchCounterpart(); };
    // The inspector gets its own copy of the track, which stays valid when the session replaces
    // its card.
    auto* inspector = new QelTrackInspector(std::make_shared<const QelTrack>(card->data.track), world_,
                                            session_->controller(), std::move(inputs));
    cardContext_->setParent(inspector);
    card_ = new QelInspectorCard(inspector, pane_);
    card_->setObjectName(QStringLiteral("historyCard"));
    // Gives the new card its size and resting place before the slide starts and before it is
    // shown.
    layoutOverlays();
    if (slides) cardTransition_->bringIn(*card_);
    card_->show();
  }
  // Also needed when no card is left: it takes the old card's frame off the map's obstacles.
  layoutOverlays();
}

// The sheet is made for the first address and reused afterwards. None without a sheet does
// nothing; dismissing the sheet comes back here with none, so it closes by the same path.
void QelHistoryView::setBrowserUrl(std::optional<QUrl> url) {
  if (url && !browserSheet_) {
    browserSheet_ = new QelBrowserSheet(this);
    browserSheet_->setObjectName(QStringLiteral("browserSheet"));
    connect(browserSheet_, &QelBrowserSheet::dismissed, this, [this] { setBrowserUrl(std::nullopt); });
  }
  if (!browserSheet_) return;
  browserSheet_->setUrl(std::move(url));
  browserSheet_->raise();
}

// The order matters: the timeline is placed before the card, whose height depends on it, and the
// frames are recorded once everything has its place.
void QelHistoryView::layoutOverlays() {
  if (!pane_) return;
  const QRect area = pane_->rect();
  map_->setGeometry(area);
  const QSize clusterSize = cluster_->sizeHint();
  // QRect's right() is the last pixel inside, hence the + 1. In a pane 800 wide a cluster of 40
  // starts at 799 - 14 - 40 + 1 = 746 and ends 14 short of the edge.
  cluster_->setGeometry(area.right() - kInset - clusterSize.width() + 1, area.top() + kInset, clusterSize.width(),
                        clusterSize.height());
  const bool compact = area.width() < kCompactWidth;
  // Set before the height is asked for, because the compact form wraps and needs another height.
  timeline_->setCompact(compact);
  // A pane 1000 wide gives the full 760, one of 500 gives 472, and one narrower than both insets
  // gives 0 instead of a negative width.
  const int timelineWidth = std::min(kTimelineMaxWidth, std::max(0, area.width() - 2 * kInset));
  // Compact, its controls wrap: as high as they need at this width.
  const int timelineHeight =
      timeline_->hasHeightForWidth() ? timeline_->heightForWidth(timelineWidth) : timeline_->sizeHint().height();
  timeline_->setGeometry(area.center().x() - timelineWidth / 2, area.bottom() - kInset - timelineHeight + 1,
                         timelineWidth, timelineHeight);
  if (bannerBox_->isVisibleTo(pane_)) {
    const QSize size = bannerBox_->sizeHint();
    bannerBox_->setGeometry(area.center().x() - size.width() / 2, area.top() + kInset, size.width(),
                            std::max(28, size.height()));
  }
  // Where the card comes to rest; a card still sliding in keeps sliding, towards that place.
  std::optional<QRect> cardRest;
  if (card_) {
    const int width = std::min(kCardWidth, std::max(0, area.width() - 2 * kInset));
    // The room between the top inset and an inset above the timeline. In a pane 600 high with a
    // timeline of 80, the timeline starts at 506 and the card may take 506 - 14 - 14 = 478.
    const int maxHeight = std::max(0, timeline_->geometry().top() - kInset - (area.top() + kInset));
    const int height = std::min(card_->heightForWidth(width), maxHeight);
    cardRest = QRect(area.left() + kInset, area.top() + kInset, width, height);
    card_->resize(cardRest->size());
    cardTransition_->moveRest(*card_, cardRest->topLeft());
    card_->raise();
  }
  // The last one raised lies on top, so the card passes beneath the buttons, the timeline and the
  // banner.
  cluster_->raise();
  timeline_->raise();
  bannerBox_->raise();
  setFrame(QStringLiteral("controls"), cluster_->geometry());
  setFrame(QStringLiteral("timeline"), timeline_->geometry());
  // Uses the resting place, not the card's present position, so the obstacle stays still during a
  // slide. The banner is not entered as an obstacle.
  setFrame(QStringLiteral("card"), cardRest);
  updateObstacles();
}

// One entry per key: a new frame replaces the old one, and none removes it.
void QelHistoryView::setFrame(const QString& key, std::optional<QRect> frame) {
  if (!frame) {
    controlFrames_.erase(key);
    return;
  }
  // In the window's coordinates, which is what the map's obstacles are in.
  controlFrames_[key] = QRect(pane_->mapTo(window(), frame->topLeft()), frame->size());
}

// Hands over the full set each time, so a frame that was erased disappears from the map as well.
void QelHistoryView::updateObstacles() {
  std::vector<QRectF> obstacles;
  for (const auto& [key, frame] : controlFrames_) obstacles.emplace_back(frame);
  map_->setObstacles(std::move(obstacles));
}
