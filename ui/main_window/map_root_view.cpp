#include "ui/main_window/map_root_view.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "common/qt/settings.h"
#include "map/map_controller.h"
#include "map/track_path.h"
#include "model/track.h"
#include "ui/controls/card.h"
#include "ui/controls/control_cluster.h"
#include "ui/main_window/map_canvas_placeholder.h"
#include "ui/controls/panel_header.h"
#include "ui/main_window/scale_bar_view.h"
#include "ui/main_window/welcome_card.h"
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

}  // namespace map_root_view_detail

QelMapRootView::QelMapRootView(QelWorld& world, QWidget* parent)
    : QWidget(parent),
      world_(world),
      controller_(new QelMapController(this)),
      trackCache_(new QelTrackPath(this)),
      setupGuideUrl_(map_root_view_detail::setupGuideUrl()) {
  setObjectName(QStringLiteral("mapRootView"));
  setMinimumSize(1, 1);

  map_ = new QelMapCanvasPlaceholder(world_, [this](const QelMapCamera& camera) { setCamera(camera); }, this);

  cluster_ = new QelControlCluster(this);
  cluster_->setObjectName(QStringLiteral("locationZoomCluster"));
  centerOnMe_ = new QelClusterButton(QStringLiteral("Center on Me"), "location", cluster_);
  zoomIn_ = new QelClusterButton(QStringLiteral("Zoom In"), "plus", cluster_);
  zoomOut_ = new QelClusterButton(QStringLiteral("Zoom Out"), "minus", cluster_);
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
  scaleBar_->setProjection(world_.map());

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
  connect(&world_, &QelWorld::mapChanged, this, [this] { scaleBar_->setProjection(world_.map()); });
  connect(controller_, &QelMapController::linkToOpenChanged, this, [this] {
    const auto link = controller_->linkToOpen();
    if (!link) return;
    const QUrl url = *link;
    controller_->setLinkToOpen(std::nullopt);
    // Lets a closing panel finish before the browser opens; not tied to the view's life.
    QTimer::singleShot(kLinkDelayMs, this, [this, url] { setBrowserUrl(url); });
  });

  pruneTimer_ = new QTimer(this);
  pruneTimer_->setInterval(kPruneIntervalMs);
  connect(pruneTimer_, &QTimer::timeout, this, &QelMapRootView::pruneTrackCache);
  pruneTimer_->start();

  updateLocationButton();
  updateCardColumn();
}

QelMapRootView::~QelMapRootView() = default;

void QelMapRootView::setInspectorFactory(InspectorFactory factory) {
  inspectorFactory_ = std::move(factory);
  cardSender_.clear();
  updateCardColumn();
}

void QelMapRootView::setCamera(const QelMapCamera& camera) {
  if (camera == camera_) return;
  camera_ = camera;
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

QString QelMapRootView::historyIdentifier(const std::string& sender) {
  return QString::fromStdString(QelTrack::unescapedSender(sender));
}

QelWelcomeCard* QelMapRootView::welcomeCard() const {
  return card_ == Card::welcome ? static_cast<QelWelcomeCard*>(cardWidget_) : nullptr;
}

void QelMapRootView::updateCardColumn() {
  const QelTrackSnapshot& tracks = world_.tracksSortedForSelecting();
  const QelTrackRef track = tracks ? selectedTrack(*tracks, controller_->selectedTrackId()) : nullptr;
  Card wanted = Card::none;
  if (track) wanted = Card::track;
  else if (!QelWorldQueries::hasSources(world_.networkConfigs())) wanted = Card::welcome;

  const bool same = wanted == card_ && (wanted != Card::track ||
                                        (track->sender == cardSender_ && track->revision == cardRevision_));
  if (same) return;
  if (cardWidget_) {
    frameKeys_.erase(cardWidget_);
    controlFrames_.erase(QStringLiteral("card"));
    cardWidget_->deleteLater();
    cardWidget_->hide();
    cardWidget_ = nullptr;
    Q_EMIT obstaclesChanged();
  }
  card_ = wanted;
  cardSender_ = track ? track->sender : std::string();
  cardRevision_ = track ? track->revision : 0;
  if (wanted == Card::track) {
    cardWidget_ = inspectorFactory_ ? inspectorFactory_(*track, *this) : nullptr;
    if (!cardWidget_) cardWidget_ = makeTrackCard(*track);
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
    cardWidget_->show();
    cardWidget_->raise();
  }
  layoutOverlays();
}

QWidget* QelMapRootView::makeTrackCard(const QelTrack& track) {
  // Stands in for the track inspector until it exists: the track's name and its feed.
  auto* card = new QelCard(this);
  card->setObjectName(QStringLiteral("trackCard"));
  const QString title =
      QString::fromStdString(track.callsign && !track.callsign->empty() ? *track.callsign : track.sender);
  auto* header = new QelPanelHeader(title, QString::fromStdString(track.source), card);
  connect(header, &QelPanelHeader::closeRequested, this,
          [this] { controller_->setSelectedTrackId(std::nullopt); });
  card->contentLayout()->addWidget(header);
  return card;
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
  Q_EMIT browserUrlChanged();
}

void QelMapRootView::confirmClearMap() {
  QMessageBox box(QMessageBox::NoIcon, tr("Clear the map?"), tr("Clear the map?"), QMessageBox::Cancel, this);
  box.setInformativeText(
      tr("Removes all traffic, FIS-B weather and aircraft messages from the map. New reports appear as they "
         "arrive."));
  QPushButton* clear = box.addButton(tr("Clear Map"), QMessageBox::DestructiveRole);
  box.exec();
  if (box.clickedButton() == clear) clearMap();
}

void QelMapRootView::clearMap() {
  controller_->setSelectedTrackId(std::nullopt);
  world_.clearMap();
}

void QelMapRootView::pruneTrackCache() {
  const auto list = [](const QelTrackSnapshot& snapshot) {
    return snapshot ? snapshot : std::make_shared<const QelTrackList>();
  };
  std::unordered_set<std::string> keeping;
  for (const auto& snapshot : {list(world_.tracksSortedForSelecting()), list(world_.currentTracksSortedForDrawing()),
                               list(world_.expiredTracksSortedForDrawing())})
    for (const QelTrackRef& track : *snapshot)
      if (track) keeping.insert(track->id);
  trackCache_->prune(keeping);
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
  const QRect frame(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  auto& stored = controlFrames_[key->second];
  if (stored == frame) return;
  stored = frame;
  Q_EMIT obstaclesChanged();
}

bool QelMapRootView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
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
  // The map does not reach under a title bar here: the window's frame is the desktop's, so there
  // is no top strip to add.
  return rects;
}

void QelMapRootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
}

void QelMapRootView::layoutOverlays() {
  const int pad = int(kPadding);
  map_->setGeometry(rect());
  map_->lower();
  const QSize clusterSize = cluster_->sizeHint();
  cluster_->setGeometry(width() - pad - clusterSize.width(), pad, clusterSize.width(), clusterSize.height());
  if (cardWidget_) {
    const int cardWidth = std::min(int(kCardColumnWidth), std::max(1, width() - 2 * pad));
    const int cardHeight = cardWidget_->hasHeightForWidth() ? cardWidget_->heightForWidth(cardWidth)
                                                            : cardWidget_->sizeHint().height();
    cardWidget_->setGeometry(pad, pad, cardWidth, std::max(1, cardHeight));
  }
  const QSize scaleSize = scaleBar_->sizeHint();
  scaleBar_->setGeometry(pad, height() - pad - scaleSize.height(), scaleSize.width(), scaleSize.height());
  const QSize dockSize = dockHost_->sizeHint();
  dockHost_->setGeometry((width() - dockSize.width()) / 2, height() - pad - dockSize.height(), dockSize.width(),
                         dockSize.height());
}
