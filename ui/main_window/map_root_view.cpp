#include "ui/main_window/map_root_view.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <span>
#include <unordered_set>

#include "common/qt/settings.h"
#include "map/map_controller.h"
#include "map/track_path.h"
#include "model/track.h"
#include "map/view/map_view.h"
#include "map/view/weather_map_canvas.h"
#include "map/weather_layer.h"
#include "ui/browser/browser_sheet.h"
#include "ui/controls/card.h"
#include "ui/controls/control_cluster.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/glass_surface.h"
#include "ui/inspector/track_copy_text.h"
#include "ui/inspector/track_inspector.h"
#include "ui/main_window/card_fade_effect.h"
#include "ui/main_window/inspector_card.h"
#include "ui/main_window/scale_bar_view.h"
#include "ui/main_window/welcome_card.h"
#include "ui/main_window/world_track_source.h"
#include "world/world.h"
#include "world/world_queries.h"

namespace map_root_view_detail {

QUrl setupGuideUrl() {
  // Only an https page is ever opened; anything else stored falls back to the default.
  if (const auto stored = QelSettings::shared().string(QStringLiteral("setupGuideUrl"))) {
    const QUrl url(*stored, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return url;
  }
  return QUrl(QString::fromLatin1(QelMapRootView::kDefaultSetupGuideUrl));
}

// The floating frame of a panel: a rounded glass surface with the panel's content inside.
class PanelFrame final : public QelGlassSurface {
 public:
  explicit PanelFrame(QWidget* parent) : QelGlassSurface(Shape::roundedRectangle, 22, false, parent) {
    setObjectName(QStringLiteral("panelFrame"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  void setContent(QWidget* content) { layout_->addWidget(content); }

 private:
  QVBoxLayout* layout_;
};

// Whether `widget` is `ancestor` or inside it.
bool isWithin(const QWidget* widget, const QWidget* ancestor) {
  return ancestor && widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

}  // namespace map_root_view_detail

QelMapRootView::QelMapRootView(QelWorld& world, QWidget* parent)
    : QWidget(parent),
      world_(world),
      controller_(new QelMapController(this)),
      trackCache_(new QelTrackPath(this)),
      setupGuideUrl_(map_root_view_detail::setupGuideUrl()) {
  setObjectName(QStringLiteral("mapRootView"));
  setMinimumSize(1, 1);

  trackSource_ = std::make_unique<QelWorldTrackSource>(world_.publication());
  map_ = new QelMapView(*controller_, *trackCache_, kMinZoom, kMaxZoom, this);
  map_->setFocusRingPainter(&QelFocusRing::paintInside);
  map_->setObjectName(QStringLiteral("mapView"));
  map_->setWorldSource(trackSource_.get());
  map_->setProjection(world_.baseMap().map());
  map_->framesBaseMapFirst();
  map_->setMapGeometry(world_.baseMap().geometry());
  map_->setMyLocation(world_.myLocation());
  map_->setDisplaySettings(QelWorldTrackSource::displaySettings(world_.settings()));
  addWeatherLayer();
  connect(map_, &QelMapView::cameraChanged, this, [this](const QelMapCamera& camera) { setCamera(camera); });
  connect(&world_, &QelWorld::tracksChanged, map_, &QelMapView::noteTracksPublished);
  connect(&world_, &QelWorld::mapChanged, map_, [this] {
    map_->setProjection(world_.baseMap().map());
    map_->setMapGeometry(world_.baseMap().geometry());
  });
  connect(&world_, &QelWorld::myLocationChanged, map_, [this] { map_->setMyLocation(world_.myLocation()); });
  connect(&world_, &QelWorld::settingChanged, this, &QelMapRootView::updateDisplaySettings);
  connect(this, &QelMapRootView::obstaclesChanged, this, &QelMapRootView::updateMapObstacles);

  cluster_ = new QelControlCluster(this);
  cluster_->setObjectName(QStringLiteral("locationZoomCluster"));
  centerOnMe_ = new QelClusterButton(QStringLiteral("Center on Me"), "location", cluster_);
  centerOnMe_->setObjectName(QStringLiteral("centerOnMeButton"));
  zoomIn_ = new QelClusterButton(QStringLiteral("Zoom In"), "plus", cluster_);
  zoomIn_->setObjectName(QStringLiteral("zoomInButton"));
  zoomOut_ = new QelClusterButton(QStringLiteral("Zoom Out"), "minus", cluster_);
  zoomOut_->setObjectName(QStringLiteral("zoomOutButton"));
  cluster_->addWidget(centerOnMe_);
  cluster_->addWidget(new QelClusterDivider(19.2, cluster_));
  cluster_->addWidget(zoomIn_);
  cluster_->addWidget(new QelClusterDivider(19.2, cluster_));
  cluster_->addWidget(zoomOut_);
  connect(centerOnMe_, &QAbstractButton::clicked, this, &QelMapRootView::centerOnMe);
  connect(zoomIn_, &QAbstractButton::clicked, this, &QelMapRootView::zoomIn);
  connect(zoomOut_, &QAbstractButton::clicked, this, &QelMapRootView::zoomOut);

  scaleBar_ = new QelScaleBarView(96, this);
  scaleBar_->setObjectName(QStringLiteral("scaleBar"));
  scaleBar_->setProjection(world_.baseMap().map());

  dockHost_ = new QWidget(this);
  dockHost_->setObjectName(QStringLiteral("dockHost"));
  auto* dockLayout = new QHBoxLayout(dockHost_);
  dockLayout->setContentsMargins(0, 0, 0, 0);
  dockHost_->hide();  // shown once a dock is put in

  trackFrame(cluster_, QStringLiteral("controls"));
  trackFrame(scaleBar_, QStringLiteral("scale"));
  trackFrame(dockHost_, QStringLiteral("dock"));

  connect(&world_, &QelWorld::tracksChanged, this, &QelMapRootView::updateCardColumn);
  connect(&world_, &QelWorld::networkConfigsChanged, this, &QelMapRootView::updateCardColumn);
  connect(controller_, &QelMapController::selectedTrackIdChanged, this, &QelMapRootView::updateCardColumn);
  connect(&world_, &QelWorld::myLocationChanged, this, &QelMapRootView::updateLocationButton);
  connect(&world_, &QelWorld::mapChanged, this, [this] { scaleBar_->setProjection(world_.baseMap().map()); });
  connect(controller_, &QelMapController::linkToOpenChanged, this, [this] {
    const auto link = controller_->linkToOpen();
    if (!link) return;
    const QUrl url = *link;
    controller_->setLinkToOpen(std::nullopt);
    // Lets a closing panel finish before the browser opens; not tied to the view's life.
    QTimer::singleShot(kLinkDelayMs, this, [this, url] { setBrowserUrl(url); });
  });

  connect(controller_, &QelMapController::panelChanged, this, &QelMapRootView::updatePanel);
  // Escape and clicks outside a panel are seen before any child's shortcut: one dispatcher.
  qApp->installEventFilter(this);

  pruneTimer_ = new QTimer(this);
  pruneTimer_->setInterval(kPruneIntervalMs);
  connect(pruneTimer_, &QTimer::timeout, this, &QelMapRootView::pruneTrackCache);
  pruneTimer_->start();
  // Tracks that come and go fast (a flood of senders, each heard once) would fill the cache with
  // paths of tracks long gone before the next timed prune: once it holds many of them, by the
  // measure the map's layers prune their own caches by, it is pruned at once.
  connect(&world_, &QelWorld::tracksChanged, this, [this] {
    const auto listed = world_.publication().tracksForSelecting();
    if (QelTrackPath::holdsManyGone(trackCache_->count(), listed ? listed->size() : 0, kPruneSlack))
      pruneTrackCache();
  });

  updateLocationButton();
  updateCardColumn();
}

QelMapRootView::~QelMapRootView() {
  // The map reads the track source, which goes with the members, before the children go.
  delete map_;
  map_ = nullptr;
}

void QelMapRootView::addWeatherLayer() {
  // FIS-B weather between the base map and the tracks, from the published store; the layer is
  // built again only when the store's revision, the projection or the weather switches change.
  weatherCache_ = std::make_unique<QelWeatherLayerCache>();
  auto& weather = map_->addLayer(std::make_unique<WeatherMapCanvas>([this](const QelMapViewport& viewport) {
    WeatherMapSnapshot snapshot;
    if (map_->isPaused()) return snapshot;  // no layer: nothing drawn
    using Key = QelWorldSettings::Key;
    const QelWeatherLayer::Options options{world_.setting(Key::showRadar), world_.setting(Key::showLightning),
                                           world_.setting(Key::showTfrs), world_.setting(Key::showAdvisories)};
    snapshot.zoom = viewport.camera.zoom;
    snapshot.offset = viewport.camera.offset;
    snapshot.palette = viewport.palette;
    snapshot.layer = weatherCache_->layer(*world_.fisbFeed().published(), viewport.projection, options);
    return snapshot;
  }));
  connect(&world_, &QelWorld::fisbChanged, map_, [&weather] { weather.needsRepaint(); });
  connect(&world_, &QelWorld::settingChanged, map_, [&weather] { weather.needsRepaint(); });
}

void QelMapRootView::updateDisplaySettings() { map_->setDisplaySettings(QelWorldTrackSource::displaySettings(world_.settings())); }

void QelMapRootView::updateMapObstacles() {
  std::vector<QRectF> rects;
  for (const QRect& rect : obstacles()) rects.emplace_back(rect);
  map_->setObstacles(std::move(rects));
}

void QelMapRootView::setPanelFactory(PanelFactory factory) {
  panelFactory_ = std::move(factory);
  presentedPanel_.reset();
  updatePanel();
}

void QelMapRootView::setDock(QWidget* dock) {
  if (dock_ == dock) return;
  if (dock_) dock_->deleteLater();
  dock_ = dock;
  if (dock_) {
    dock_->setParent(dockHost_);
    dockHost_->layout()->addWidget(dock_);
    dockHost_->show();
  } else {
    dockHost_->hide();
  }
  layoutOverlays();
}

void QelMapRootView::updatePanel() {
  const std::optional<QelMapController::Panel> wanted = controller_->panel();
  if (wanted == presentedPanel_ && (panelFrame_ != nullptr) == (panelContent_ != nullptr)) return;
  if (panelFrame_) {
    panelFrame_->hide();
    panelFrame_->deleteLater();
    panelFrame_ = nullptr;
    panelContent_ = nullptr;
  }
  presentedPanel_ = wanted;
  if (!wanted || !panelFactory_) return;
  QWidget* content = panelFactory_(*wanted, *this);
  if (!content) return;
  auto* frame = new map_root_view_detail::PanelFrame(this);
  frame->setContent(content);
  panelFrame_ = frame;
  panelContent_ = content;
  layoutPanel();
  panelFrame_->show();
  panelFrame_->raise();
  if (browserSheet_) browserSheet_->raise();
}

void QelMapRootView::layoutPanel() {
  if (!panelFrame_ || !presentedPanel_) return;
  const int pad = int(kPadding);
  const QSize hint = panelFrame_->sizeHint().expandedTo(panelFrame_->minimumSizeHint());
  // A sheet: in the middle of the window.
  const int w = std::min(hint.width(), std::max(1, width() - 2 * pad));
  const int h = std::min(hint.height(), std::max(1, height() - 2 * pad));
  panelFrame_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool QelMapRootView::handleEscape() {
  if (browserSheet_ && browserUrl_) {
    setBrowserUrl(std::nullopt);
    return true;
  }
  if (controller_->panel()) {
    controller_->setPanel(std::nullopt);
    return true;
  }
  if (controller_->selectedTrackId()) {
    controller_->setSelectedTrackId(std::nullopt);
    return true;
  }
  return false;
}

bool QelMapRootView::filterWindowEvent(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !isVisible() || widget->window() != window()) return false;
  if (type == QEvent::MouseButtonPress) {
    // A click on the map while a dock panel is open dismisses the panel, and does nothing else
    // (it selects no track under it).
    const auto panel = controller_->panel();
    if (!panel || *panel == QelMapController::Panel::ourApps || !map_root_view_detail::isWithin(widget, map_))
      return false;
    controller_->setPresented(*panel, false);
    return true;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  const bool somethingToClose =
      (browserSheet_ && browserUrl_) || controller_->panel() || controller_->selectedTrackId();
  if (!somethingToClose) return false;
  if (type == QEvent::ShortcutOverride) {
    // Taken here, so no close button's own Escape shortcut competes; the key press follows.
    event->accept();
    return true;
  }
  handleEscape();
  return true;
}

void QelMapRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  layoutOverlays();
}

void QelMapRootView::setCamera(const QelMapCamera& camera) {
  if (camera == camera_) return;
  camera_ = camera;
  // Two-way: a camera set here moves the map (which answers with the same camera).
  if (map_ && (map_->zoom() != camera.zoom || !qelSamePoint(map_->offset(), camera.offset)))
    map_->setCamera(camera.zoom, camera.offset);
  scaleBar_->setCamera(camera_);
  layoutOverlays();
  Q_EMIT cameraChanged();
}

QelTrackRef QelMapRootView::selectedTrack(const QelTrackList& tracks, const std::optional<std::string>& selected) {
  if (!selected) return nullptr;
  for (const QelTrackRef& track : tracks)
    if (track && track->sender == *selected) return track;
  return nullptr;
}

std::optional<QString> QelMapRootView::selectedTrackCopyText() const {
  const QelTrackSnapshot& tracks = world_.publication().tracksForSelecting();
  const QelTrackRef track = tracks ? selectedTrack(*tracks, controller_->selectedTrackId()) : nullptr;
  if (!track) return std::nullopt;
  return QString::fromStdString(qelTrackCopyText(*track, world_.myLocation()));
}

QString QelMapRootView::historyIdentifier(const std::string& sender) {
  return QString::fromStdString(QelTrack::unescapedSender(sender));
}

QelWelcomeCard* QelMapRootView::welcomeCard() const {
  return card_ == Card::welcome ? static_cast<QelWelcomeCard*>(cardWidget_) : nullptr;
}

QelTrackInspector* QelMapRootView::inspector() const {
  return card_ == Card::track ? static_cast<QelInspectorCard*>(cardWidget_)->inspector() : nullptr;
}

void QelMapRootView::updateCardColumn() {
  const QelTrackSnapshot& tracks = world_.publication().tracksForSelecting();
  const QelTrackRef track = tracks ? selectedTrack(*tracks, controller_->selectedTrackId()) : nullptr;
  Card wanted = Card::none;
  if (track) wanted = Card::track;
  else if (!QelWorldQueries::hasSources(world_.networkConfigs())) wanted = Card::welcome;

  const bool sameTrack = wanted == Card::track && card_ == Card::track && track->sender == cardSender_;
  const bool same = wanted == card_ && (wanted != Card::track || (sameTrack && track->revision == cardRevision_));
  if (same) return;
  if (wanted == Card::track && card_ == Card::track) {
    // Another report, or another track selected: the inspector shows it in place, keeping its
    // view state (lists shown in full stay so), and nothing animates.
    cardSender_ = track->sender;
    cardRevision_ = track->revision;
    inspector()->setTrack(track);
    layoutOverlays();
    return;
  }
  // A new selection or a change of the sources animates; a newer revision of the shown track
  // only refreshes its card in place. Nothing animates before the window is on screen.
  const bool animates = isVisible() && !sameTrack;
  const bool leavingSlides = card_ == Card::track;
  if (cardWidget_) {
    QWidget* leaving = cardWidget_;
    cardWidget_ = nullptr;
    cardSlide_ = nullptr;
    frameKeys_.erase(leaving);
    leaving->removeEventFilter(this);
    controlFrames_.erase(QStringLiteral("card"));
    Q_EMIT obstaclesChanged();
    if (animates) {
      animateCardOut(leaving, leavingSlides);
    } else {
      leaving->deleteLater();
      leaving->hide();
    }
  }
  card_ = wanted;
  cardSender_ = track ? track->sender : std::string();
  cardRevision_ = track ? track->revision : 0;
  if (wanted == Card::track) {
    cardWidget_ = makeTrackCard(track);
  } else if (wanted == Card::welcome) {
    auto* welcome = new QelWelcomeCard(this);
    connect(welcome, &QelWelcomeCard::addReceiverRequested, this,
            [this] { openSources(SourcesRequest::addReceiver); });
    connect(welcome, &QelWelcomeCard::setupGuideRequested, this, &QelMapRootView::showSetupGuide);
    connect(welcome, &QelWelcomeCard::addInternetSourceRequested, this,
            [this] { openSources(SourcesRequest::addInternetSource); });
    cardWidget_ = welcome;
  }
  if (cardWidget_) {
    cardWidget_->setParent(this);
    trackFrame(cardWidget_, QStringLiteral("card"));
    layoutOverlays();
    if (animates) animateCardIn(*cardWidget_, wanted == Card::track);
    cardWidget_->show();
    cardWidget_->raise();
  }
  layoutOverlays();
}

QPropertyAnimation* QelMapRootView::startCardAnimation(QObject* target, const QByteArray& property,
                                                       const QVariant& from, const QVariant& to,
                                                       QEasingCurve curve) {
  auto* animation = new QPropertyAnimation(target, property, target);
  animation->setDuration(kCardAnimationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(curve);
  cardAnimations_.erase(std::remove_if(cardAnimations_.begin(), cardAnimations_.end(),
                                       [](const QPointer<QPropertyAnimation>& a) { return a.isNull(); }),
                        cardAnimations_.end());
  cardAnimations_.emplace_back(animation);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

void QelMapRootView::animateCardIn(QWidget& card, bool slides) {
  // Fades in; the track card also slides down from above the window's top edge.
  const QEasingCurve spring = qelSpringCurve<kQelCardSpring>();
  QelCardFadeEffect* fade = QelCardFadeEffect::install(card);
  fade->setOpacity(0);
  QPointer<QWidget> guard(&card);
  QPropertyAnimation* opacity = startCardAnimation(fade, "opacity", 0.0, 1.0, spring);
  connect(opacity, &QAbstractAnimation::finished, this, [guard] {
    if (!guard) return;
    // A card without a shadow of its own draws directly again.
    auto* effect = qobject_cast<QelCardFadeEffect*>(guard->graphicsEffect());
    if (effect && !effect->hasShadow()) guard->setGraphicsEffect(nullptr);
  });
  if (!slides) return;
  const QPoint rest = card.pos();
  cardSlide_ = startCardAnimation(&card, "pos", QPoint(rest.x(), -card.height()), rest, spring);
  card.move(rest.x(), -card.height());
  connect(cardSlide_, &QAbstractAnimation::finished, this, [this, guard] {
    if (!guard) return;
    if (guard == cardWidget_) {
      cardSlide_ = nullptr;
      layoutOverlays();
      recordFrame(guard);
    }
  });
}

void QelMapRootView::animateCardOut(QWidget* card, bool slides) {
  // The card goes on drawing while it fades (and the track card slides back up), then goes.
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  const QEasingCurve spring = qelSpringCurve<kQelCardSpring>();
  QelCardFadeEffect* fade = QelCardFadeEffect::install(*card);
  QPropertyAnimation* opacity = startCardAnimation(fade, "opacity", fade->opacity(), 0.0, spring);
  QPointer<QWidget> guard(card);
  connect(opacity, &QAbstractAnimation::finished, this, [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  });
  if (slides)
    startCardAnimation(card, "pos", card->pos(), QPoint(card->x(), -card->height()), spring);
}

std::vector<QPropertyAnimation*> QelMapRootView::cardAnimations() const {
  std::vector<QPropertyAnimation*> running;
  for (const auto& animation : cardAnimations_)
    if (animation && animation->state() == QAbstractAnimation::Running) running.push_back(animation);
  return running;
}

void QelMapRootView::finishCardAnimations() {
  for (QPropertyAnimation* animation : cardAnimations())
    if (animation) animation->setCurrentTime(animation->totalDuration());
  cardAnimations_.clear();
}

QWidget* QelMapRootView::makeTrackCard(const QelTrackRef& track) {
  QelTrackInspector::Inputs inputs;
  QPointer<QelMapRootView> self(this);
  // Outside pages open in the in-app browser; the inspector hands over https addresses only.
  inputs.onOpenLink = [self](const QUrl& url) {
    if (self) self->setBrowserUrl(url);
  };
  inputs.showHistory = QelHistoryOpener{[self](const QelTrack& shown) {
    if (self) self->openHistory(shown);
  }};
  auto* inspector = new QelTrackInspector(track, world_, *controller_, std::move(inputs));
  return new QelInspectorCard(inspector, this);
}

void QelMapRootView::updateLocationButton() { centerOnMe_->setEnabled(world_.myLocation().has_value()); }

void QelMapRootView::centerOnMe() { controller_->request(QelMapController::CameraAction::centerOnMe()); }
void QelMapRootView::zoomIn() { controller_->request(QelMapController::CameraAction::zoom(2)); }
void QelMapRootView::zoomOut() { controller_->request(QelMapController::CameraAction::zoom(0.5)); }

void QelMapRootView::openHistory(const QelTrack& track) {
  Q_EMIT historyRequested(historyIdentifier(track.sender), qelTrackKindFromSource(track.source));
}

void QelMapRootView::openSources(SourcesRequest request) { Q_EMIT sourcesRequested(request); }

void QelMapRootView::showSetupGuide() { setBrowserUrl(setupGuideUrl_); }

void QelMapRootView::setBrowserUrl(std::optional<QUrl> url) {
  // A URL is the same page when its absolute text is.
  const auto text = [](const std::optional<QUrl>& u) { return u ? std::optional(u->toString()) : std::nullopt; };
  if (text(url) == text(browserUrl_)) return;
  browserUrl_ = std::move(url);
  if (browserUrl_ && !browserSheet_) {
    browserSheet_ = new QelBrowserSheet(this);
    browserSheet_->setObjectName(QStringLiteral("browserSheet"));
    connect(browserSheet_, &QelBrowserSheet::dismissed, this, [this] { setBrowserUrl(std::nullopt); });
  }
  if (browserSheet_) {
    browserSheet_->setUrl(browserUrl_);
    browserSheet_->raise();
  }
  Q_EMIT browserUrlChanged();
}

void QelMapRootView::confirmClearMap() {
  if (clearConfirmation_) return;
  auto* box = new QMessageBox(QMessageBox::NoIcon, tr("Clear the map?"), tr("Clear the map?"), QMessageBox::Cancel,
                              this);
  box->setObjectName(QStringLiteral("clearMapConfirmation"));
  box->setInformativeText(
      tr("Removes all traffic, FIS-B weather and aircraft messages from the map. New reports appear as they "
         "arrive."));
  QPushButton* clear = box->addButton(tr("Clear Map"), QMessageBox::DestructiveRole);
  box->setDefaultButton(QMessageBox::Cancel);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  clearConfirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, clear] {
    const bool confirmed = box->clickedButton() == clear;
    clearConfirmation_ = nullptr;
    if (confirmed) clearMap();
  });
  box->open();
}

void QelMapRootView::clearMap() {
  controller_->setSelectedTrackId(std::nullopt);
  world_.clearMap();
}

void QelMapRootView::pruneTrackCache() {
  if (!pruneRest_.empty()) return;  // one is under way
  const auto list = [](const QelTrackSnapshot& snapshot) {
    return snapshot ? snapshot : std::make_shared<const QelTrackList>();
  };
  std::unordered_set<std::string> keeping;
  for (const auto& snapshot : {list(world_.publication().tracksForSelecting()), list(world_.publication().currentTracks()),
                               list(world_.publication().expiredTracks())})
    for (const QelTrackRef& track : *snapshot)
      if (track) keeping.insert(track->id);
  // A slice at a time, the rest after a pause: after a flood there are a hundred thousand paths to
  // free. A track listed again meanwhile only has its path built anew.
  pruneRest_ = trackCache_->idsNotIn(keeping);
  dropPruneSlice();
}

void QelMapRootView::dropPruneSlice() {
  const size_t count = std::min(pruneRest_.size(), kPruneSlice);
  trackCache_->drop(std::span(pruneRest_).last(count));
  pruneRest_.resize(pruneRest_.size() - count);
  if (pruneRest_.empty()) {
    pruneRest_.shrink_to_fit();
    return;
  }
  QTimer::singleShot(kPrunePauseMs, this, [this] { dropPruneSlice(); });
}

void QelMapRootView::trackFrame(QWidget* widget, const QString& key) {
  frameKeys_[widget] = key;
  widget->installEventFilter(this);
}

void QelMapRootView::recordFrame(QWidget* widget) {
  const auto key = frameKeys_.find(widget);
  if (key == frameKeys_.end()) return;
  if (!widget->isVisible()) {
    if (controlFrames_.erase(key->second) > 0) Q_EMIT obstaclesChanged();
    return;
  }
  // A sliding card counts where it comes to rest, not each step of the way.
  const QPoint local = widget == cardWidget_ && cardSlide_ ? cardSlide_->endValue().toPoint() : widget->pos();
  const QRect frame(widget->parentWidget()->mapTo(window(), local), widget->size());
  auto& stored = controlFrames_[key->second];
  if (stored == frame) return;
  stored = frame;
  Q_EMIT obstaclesChanged();
}

bool QelMapRootView::eventFilter(QObject* watched, QEvent* event) {
  if (filterWindowEvent(watched, event)) return true;
  if (!watched->isWidgetType() || !frameKeys_.count(static_cast<QWidget*>(watched)))
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // The scale bar grows and shrinks with the zoom: it may reach the dock, or have room again.
      if ((watched == scaleBar_ || watched == dockHost_) && event->type() != QEvent::Move) placeScaleBar();
      if (auto* widget = qobject_cast<QWidget*>(watched)) recordFrame(widget);
      break;
    case QEvent::LayoutRequest:
      layoutOverlays();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<QRect> QelMapRootView::obstacles() const {
  std::vector<QRect> rects;
  rects.reserve(controlFrames_.size());
  for (const auto& [key, frame] : controlFrames_) rects.push_back(frame);
  // The map does not reach under a title bar here (the desktop draws the window's frame), so
  // there is no top strip to add.
  return rects;
}

void QelMapRootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
}

void QelMapRootView::placeScaleBar() {
  // Bottom left, beside the dock; where a narrow window leaves no room beside it, above it.
  const int pad = int(kPadding);
  QRect frame(QPoint(pad, height() - pad - scaleBar_->height()), scaleBar_->size());
  if (!dockHost_->isHidden() && frame.right() + pad / 2 >= dockHost_->x())
    frame.moveBottom(dockHost_->y() - pad / 2 - 1);
  if (scaleBar_->pos() == frame.topLeft()) return;
  const bool rose = frame.y() != scaleBar_->y();
  scaleBar_->move(frame.topLeft());
  // The card stops above the scale bar.
  if (rose && cardWidget_) layoutOverlays();
}

void QelMapRootView::layoutOverlays() {
  const int pad = int(kPadding);
  map_->setGeometry(rect());
  map_->lower();
  const QSize clusterSize = cluster_->sizeHint();
  cluster_->setGeometry(width() - pad - clusterSize.width(), pad, clusterSize.width(), clusterSize.height());
  const QSize dockSize = dockHost_->sizeHint();
  dockHost_->setGeometry((width() - dockSize.width()) / 2, height() - pad - dockSize.height(), dockSize.width(),
                         dockSize.height());
  scaleBar_->resize(scaleBar_->sizeHint());
  placeScaleBar();
  if (cardWidget_) {
    // The column is as wide as the card's texts need with a larger font, never narrower than
    // its own width, and within the window.
    int wanted = std::max(int(kCardColumnWidth), cardWidget_->minimumSizeHint().width());
    if (const auto* track = qobject_cast<const QelInspectorCard*>(cardWidget_))
      wanted = std::max(wanted, track->wholeWidth());
    const int cardWidth = std::min(wanted, std::max(1, width() - 2 * pad));
    // The card stops above the scale bar; a taller inspector scrolls inside it.
    const int room = scaleBar_->y() - 2 * pad;
    const int cardHeight = std::min(std::max(1, room), cardWidget_->hasHeightForWidth()
                                                           ? cardWidget_->heightForWidth(cardWidth)
                                                           : cardWidget_->sizeHint().height());
    if (cardSlide_) {
      // Mid-slide the card keeps moving; only where it comes to rest and its size follow.
      cardSlide_->setEndValue(QPoint(pad, pad));
      cardWidget_->resize(cardWidth, std::max(1, cardHeight));
    } else {
      cardWidget_->setGeometry(pad, pad, cardWidth, std::max(1, cardHeight));
    }
  }
  layoutPanel();
  if (browserSheet_) browserSheet_->raise();
}
