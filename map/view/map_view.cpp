/*
 * Holds the map's camera and turns mouse, wheel, key, touch and controller input, along with newly
 * published tracks, into camera changes and repaints. The camera is a zoom and an offset: map
 * point p is drawn at p × zoom − offset, and changes to it pass through setCameraState, which
 * announces them and schedules a paint. A paint hands the layers one viewport, places stored
 * images when the map is at rest, and lets the remaining layers paint themselves from snapshots
 * built by the make…Snapshot methods. Workers draw images and report back through posted updates,
 * so they must be stopped before the view goes. Pans, wheel input and keys that pan end a running
 * glide and following, while motion timers decide when the picture counts as resting again.
 */
#include "map/view/map_view.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QPinchGesture>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_set>

#include "common/qt/desktop/reduced_motion.h"
#include "map/map_geometry.h"
#include "map/map_palette_appearance.h"
#include "map/track_path.h"
#include "map/view/layer_render_pool.h"
#include "map/view/map_hit_test.h"

namespace map_view_detail {

// One shared empty list stands in where there are no tracks, so code that receives a snapshot from
// this view can dereference its tracks without a null check.
const QelTrackSnapshot& emptyTracks() {
  static const QelTrackSnapshot empty = std::make_shared<const QelTrackList>();
  return empty;
}

// A tracks layer's snapshot as its drawing thread reads it: with the layer's own trail cache,
// pruned to the layer's tracks once it holds many paths of tracks gone.
void useOwnTrails(QelTrackPath& trails, TracksMapSnapshot& snapshot) {
  snapshot.trackCache = &trails;
  constexpr size_t kPruneSlack = 256;
  // Collecting the ids below walks the whole list and copies strings, so that cost is paid only
  // when the cheap comparison of counts calls for it.
  if (!QelTrackPath::holdsManyGone(trails.count(), snapshot.trackCount(), kPruneSlack)) return;
  // Without tracks the set stays empty, and prune is told to keep nothing.
  std::unordered_set<std::string> keeping;
  if (snapshot.tracks)
    for (const QelTrackRef& track : *snapshot.tracks)
      if (track) keeping.insert(track->id);
  trails.prune(keeping);
}

}  // namespace map_view_detail

// The canvases' callbacks read the view's fields when they are called, not now, so a snapshot
// reflects the settings and camera of that moment.
QelMapView::QelMapView(QelMapController& controller, QelTrackPath& trackCache, double minZoom, double maxZoom,
                       QWidget* parent)
    : QWidget(parent),
      controller(controller),
      trackCache(trackCache),
      minZoom_(minZoom),
      maxZoom_(maxZoom),
      clock(QelSystemClock::shared()),
      expiredTrails_(std::make_unique<QelTrackPath>()),
      currentTrails_(std::make_unique<QelTrackPath>()),
      staticCanvas(QelMapViewLayer::kBaseMapOrder,
                   [this](const QelMapViewport& viewport) { return makeStaticSnapshot(viewport.palette); }),
      expiredCanvas(QelMapViewLayer::kExpiredTracksOrder,
                    [this](const QelMapViewport& viewport) {
                      // Obstacles are converted for each snapshot, so a view that has moved within
                      // its window still gets them in the right place.
                      return makeExpiredTracksSnapshot(viewport.palette, localObstacles());
                    }),
      currentCanvas(QelMapViewLayer::kCurrentTracksOrder,
                    [this](const QelMapViewport& viewport) {
                      return makeCurrentTracksSnapshot(viewport.palette, localObstacles());
                    }),
      positionCanvas(QelMapViewLayer::kPositionOrder,
                     [this](const QelMapViewport& viewport) { return makePositionSnapshot(viewport.palette); }) {
  flatFrame.setPool(&QelLayerRenderPool::instance(),
                    [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); });
  // insertLayer sorts by z-order, so the sequence of this list does not decide the stacking. These
  // four are members of the view; layers only points to them.
  for (QelMapViewLayer* layer : std::initializer_list<QelMapViewLayer*>{&staticCanvas, &expiredCanvas, &currentCanvas,
                                                                         &positionCanvas})
    insertLayer(*layer);
  // Each tracks layer swaps the window's trail cache for one of its own, so its drawing does not
  // share a cache with the other layer. The head index is built from the previous one and stored
  // for hitTest to load. The lambda holds raw pointers into the view, which is why the destructor
  // stops the workers first.
  expiredCanvas.setRenderInput([trails = expiredTrails_.get(), heads = &expiredHeads_](TracksMapSnapshot& s) {
    map_view_detail::useOwnTrails(*trails, s);
    heads->store(QelHeadIndex::build(s, heads->load()));
  });
  currentCanvas.setRenderInput([trails = currentTrails_.get(), heads = &currentHeads_](TracksMapSnapshot& s) {
    map_view_detail::useOwnTrails(*trails, s);
    heads->store(QelHeadIndex::build(s, heads->load()));
  });
  // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
  // view: by the water colour, a covering bottom layer or a flat picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends move events only while a button is down, and hovering could not
  // highlight a track.
  setMouseTracking(true);
  // A Tab stop and a click's focus: the keys pan and zoom it (keyPressEvent).
  setFocusPolicy(Qt::StrongFocus);
  grabGesture(Qt::PinchGesture);

  // The interval is cut to whole milliseconds; a step of 1/60 s would give 16. Progress is
  // computed from the clock and not from ticks, so a late tick skips ahead instead of slowing the
  // glide.
  animationTimer.setTimerType(Qt::PreciseTimer);
  animationTimer.setInterval(int(kAnimationStepSeconds * 1000));
  connect(&animationTimer, &QTimer::timeout, this, [this] { stepCameraAnimation(); });
  // Rest is polled four times per settle period, so it is noticed at most about a quarter of that
  // period late.
  motionTimer.setInterval(int(kMotionSettle.count() / 4));
  connect(&motionTimer, &QTimer::timeout, this, [this] { checkMotionRest(); });

  wheelMonitor.setOnScroll([this](const QelScrollWheelMonitor::Event& event) { handleScroll(event); });
  // Sheets, panels, cards and controls are widgets over the map in the same window: a scroll is
  // the map's only where the window would hand it to the map itself (the same widget look-up).
  wheelMonitor.setCoverQuery([this](QPointF positionInWindow) {
    QWidget* top = window();
    // childAt gives null where no child lies, and the event would then go to the window itself,
    // which may be this view.
    QWidget* target = top->childAt(positionInWindow.toPoint());
    if (!target) target = top;
    // True means that something else covers the map at this point. Children of the map count as
    // the map.
    return target != this && !isAncestorOf(target);
  });

  // The constructor's parameter hides the member of the same name and is not captured, hence
  // this->controller in the body. The size is read when the request arrives.
  connect(&controller, &QelMapController::cameraRequestChanged, this, [this] {
    // The request id makes a repeated action a change; the action itself is what is carried out.
    if (const auto& request = this->controller.cameraRequest()) performCameraAction(request->action, QSizeF(size()));
  });
  connect(&controller, &QelMapController::selectedTrackIdChanged, this, [this] { update(); });
  followReducedMotion(QelReducedMotion::shared());
}

QelMapView::~QelMapView() {
  // Jobs draw with the layers' own state: none may run once they go.
  for (QelMapViewLayer* layer : layers) layer->stopWorkers();
  flatFrame.stop();
  // The monitor's callbacks capture this as well, so it is dismantled while the view is still
  // whole.
  wheelMonitor.dismantle();
}

// Inputs ---------------------------------------------------------------------------------------

void QelMapView::setClock(std::shared_ptr<QelClock> newClock) {
  // Null goes back to the system clock, so the paint and timer code can read the clock without a
  // check.
  clock = newClock ? std::move(newClock) : QelSystemClock::shared();
}

// The old connection is dropped first, so just one setting drives the flag. The present value is
// read here because the signal reports only later changes. A glide already running goes on:
// moveCamera looks at the flag when a move starts.
void QelMapView::followReducedMotion(QelReducedMotion& setting) {
  disconnect(reducedMotionFollow_);
  reduceMotion_ = setting.isOn();
  reducedMotionFollow_ = connect(&setting, &QelReducedMotion::changed, this, [this](bool on) { reduceMotion_ = on; });
}

// The view keeps a plain pointer and reads the source at paints and hit tests, so the owner must
// replace it here before destroying it.
void QelMapView::setWorldSource(QelMapTrackSource* world) {
  world_ = world;
  checkWatchedRevision();
  update();
}

void QelMapView::setSource(QelMapTrackSource* source) {
  source_ = source;
  checkWatchedRevision();
  update();
}

void QelMapView::setMapGeometry(std::shared_ptr<const QelMapGeometry> geometry) {
  geometry_ = std::move(geometry);
  update();
}

void QelMapView::setProjection(const QelMercatorProjection& projection) {
  projection_ = projection;
  tryFirstFrame();
  update();
}

void QelMapView::framesBaseMapFirst() {
  framesFirst_ = true;
  tryFirstFrame();
}

// Frames the base map once, when the view is visible, has a size and has a projection. These can
// come in different orders, so the methods that may complete the set each call this. A known
// location or an earlier initial centring takes precedence, as tryInitialCenter then chooses the
// view.
void QelMapView::tryFirstFrame() {
  if (!framesFirst_ || framed_ || !isVisible() || width() == 0 || height() == 0) return;
  if (!projection_.isInitialized || myLocation_ || didInitialCenter_) return;
  // Map y grows downwards, so (0, 0) is the north-west corner and (width, height) the south-east
  // one.
  const auto northWest = projection_.location(0, 0);
  const auto southEast = projection_.location(projection_.width, projection_.height);
  if (!northWest || !southEast) return;
  framed_ = true;
  // A jump, not a glide: nothing has been shown yet.
  const bool reduced = reduceMotion_;
  reduceMotion_ = true;
  // The latitudes are cut to the first frame's limits, but a smaller map keeps its own edge: with
  // a limit of 70, a map reaching 85 gives 70 and one reaching 60 gives 60.
  const double north = std::min(northWest->latitude, kFirstFrameNorth);
  const double south = std::max(southEast->latitude, kFirstFrameSouth);
  controller.request(QelMapController::CameraAction::fit(south, northWest->longitude, north, southEast->longitude));
  // The flag may be restored only after the request has been carried out. This relies on request()
  // emitting cameraRequestChanged within the call, so that moveCamera sees the forced value.
  reduceMotion_ = reduced;
}

void QelMapView::setMyLocation(std::optional<QelLocation> location) {
  const bool changed = location != myLocation_;
  myLocation_ = location;
  // Only the first usable position centres the map; later ones merely move the marker, since
  // tryInitialCenter works once.
  if (changed) tryInitialCenter();
  update();
}

void QelMapView::setDisplaySettings(const QelMapDisplaySettings& settings) {
  settings_ = settings;
  update();
}

void QelMapView::setObstacles(std::vector<QRectF> obstacles) {
  obstacles_ = std::move(obstacles);
  update();
}

void QelMapView::setPaused(bool paused) {
  paused_ = paused;
  checkWatchedRevision();
  update();
}

void QelMapView::noteTracksPublished() {
  checkWatchedRevision();
  update();
}

QelMapViewLayer& QelMapView::addLayer(std::unique_ptr<QelMapViewLayer> layer) {
  // The vector holds pointers, so the returned reference and the entry in layers stay valid when
  // addedLayers grows.
  QelMapViewLayer& added = *addedLayers.emplace_back(std::move(layer));
  insertLayer(added);
  update();
  return added;
}

void QelMapView::insertLayer(QelMapViewLayer& layer) {
  layer.setNeedsRepaintHandler([this] { update(); });
  // Called on a worker: the repaint is posted to the GUI thread, where it picks the image up. The
  // view outlives the post, since it stops every layer's jobs before it goes.
  layer.drawOnWorkers(QelLayerRenderPool::instance(),
                      [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); });
  // The resting picture with the layer's new image is composed before a paint can take the image.
  layer.seeFinishedImages(
      [this, key = static_cast<const void*>(&layer)](const QelFinishedImage& image) { flatFrame.imageFinished(key, image); });
  // Keeps layers sorted bottom first, the order in which paintEvent draws. upper_bound goes past
  // equal orders, so a new 20 among 10, 20, 20, 30 lands after both 20s and is drawn over them.
  const auto after = std::upper_bound(layers.begin(), layers.end(), layer.zOrder(),
                                      [](int order, const QelMapViewLayer* other) { return order < other->zOrder(); });
  layers.insert(after, &layer);
  // The base map brings the water along while nothing lies beneath it: the worker blends the two
  // into one opaque image, and a frame copies it instead of filling and blending the view.
  if (layers.front() == &staticCanvas)
    staticCanvas.setBackground([](const StaticMapSnapshot& s) { return s.palette.water; });
  else
    staticCanvas.setBackground({});
}

// Zero stands for nothing to watch. Leaving a pause therefore turns 0 back into the source's
// revision, which checkWatchedRevision takes as a change, so a followed track is caught up with at
// once.
uint64_t QelMapView::watchedRevision() const {
  if (paused_) return 0;
  const QelMapTrackSource* source = effectiveSource();
  return source ? source->currentTracksRevision() : 0;
}

// The comparison keeps calls without a new list from restarting the follow glide. The revision is
// remembered whether or not a track is being followed.
void QelMapView::checkWatchedRevision() {
  const uint64_t revision = watchedRevision();
  if (revision == lastWatchedRevision_) return;
  lastWatchedRevision_ = revision;
  if (controller.isFollowing()) followSelectedTrack(QSizeF(size()));
}

// State ----------------------------------------------------------------------------------------

QelMapCamera QelMapView::camera() const { return QelMapCamera{zoom_, offset_, QSizeF(size())}; }

void QelMapView::setCamera(double zoom, QPointF offset) { setCameraState(clampZoom(zoom), offset); }

// Stores the zoom unclamped: callers pass the present zoom, a clamped one, or a step between two
// such values. Listeners of cameraChanged are told before the repaint is requested.
void QelMapView::setCameraState(double zoom, QPointF offset) {
  zoom_ = zoom;
  offset_ = offset;
  publishCamera();
  update();
}

// The view's size is part of the camera, so resizing and showing call this too. Equal cameras are
// swallowed, which lets callers publish freely.
void QelMapView::publishCamera() {
  const QelMapCamera current = camera();
  if (lastCamera_ && *lastCamera_ == current) return;
  lastCamera_ = current;
  Q_EMIT cameraChanged(current);
}

// With limits 1 and 8, 0.5 becomes 1 and 20 becomes 8. Should the limits cross, the maximum wins,
// a case in which std::clamp would be undefined.
double QelMapView::clampZoom(double zoom) const {
  double c = zoom <= minZoom_ ? minZoom_ : zoom;
  if (maxZoom_ < c) c = maxZoom_;
  return c;
}

std::optional<QPointF> QelMapView::mapPoint(double latitude, double longitude) const {
  const QelMercatorProjection& m = projection_;
  if (!m.isInitialized) return std::nullopt;
  // The longitude becomes Mercator metres, is divided by the projection's own zoom and then
  // shifted and scaled into map units. With xRatio 2 and minX 10, a quotient of 15 gives x = 10.
  // The camera's zoom plays no part.
  const double x = m.xRatio * (longitude * QelMercatorProjection::kRadiansPerDegree *
                                   QelMercatorProjection::kEquatorialRadius / m.zoom -
                               m.minX);
  // Mercator y grows northwards and map y downwards, hence the subtraction from the height: with
  // height 100, yRatio 2 and minY 10, a quotient of 30 gives 60.
  const double y = m.height - m.yRatio * (QelMercatorProjection::mercatorY(latitude) / m.zoom - m.minY);
  return QPointF(x, y);
}

void QelMapView::drawPositionMarker(QPainter& painter, const QColor& colour, QPointF point) {
  PositionMapCanvas::drawPositionMarker(painter, colour, point);
}

void QelMapView::tryInitialCenter() {
  if (didInitialCenter_ || (width() == 0 && height() == 0) || !myLocation_) return;
  const std::optional<QPointF> p = mapPoint(myLocation_->latitude, myLocation_->longitude);
  if (!p) return;
  // Set only once a map point was found, so that an attempt without a projection leaves the
  // centring open for a later call.
  didInitialCenter_ = true;
  // Solves p × zoom − offset = half the view. With zoom 2, p.x 300 and width 800 the offset is
  // 200, and the point is drawn at 600 − 200 = 400.
  setCameraState(zoom_, QPointF(zoom_ * p->x() - width() * 0.5, zoom_ * p->y() - height() * 0.5));
}

// Snapshots ------------------------------------------------------------------------------------

const QelMapPalette& QelMapView::mapPalette() const {
  return QelMapPaletteAppearance::match(palette()) == QelAppearance::dark ? QelMapPalette::dark()
                                                                           : QelMapPalette::light();
}

// Obstacles are held in window coordinates and the canvases want their own: with the view at (100,
// 40), an obstacle at (120, 50) comes out at (20, 10). mapTo needs a real ancestor, so a view that
// is itself the window uses a zero origin.
std::vector<QRectF> QelMapView::localObstacles() const {
  const QWidget* top = window();
  const QPointF origin = top == this ? QPointF() : QPointF(mapTo(top, QPoint(0, 0)));
  std::vector<QRectF> local;
  local.reserve(obstacles_.size());
  for (const QRectF& rect : obstacles_) local.push_back(rect.translated(-origin));
  return local;
}

StaticMapSnapshot QelMapView::makeStaticSnapshot(const QelMapPalette& palette) const {
  // The values are matched by position with the fields of StaticMapSnapshot. The first three are
  // all bool, so reordering them on one side alone would still compile.
  return StaticMapSnapshot{settings_.showBoundaries, settings_.showRoadways, settings_.showAeroways, zoom_, offset_,
                           palette, geometry_};
}

TracksMapSnapshot QelMapView::makeTracksSnapshotBase(const QelMapPalette& palette, std::vector<QRectF> obstacles,
                                                     bool isLive) const {
  TracksMapSnapshot s;
  s.zoom = zoom_;
  s.offset = offset_;
  s.tracks = map_view_detail::emptyTracks();
  s.isLive = isLive;
  s.map = projection_;
  // This is the window's cache. The tracks layers replace it through useOwnTrails; a snapshot
  // drawn directly, as for the selection, keeps it.
  s.trackCache = &trackCache;
  s.palette = palette;
  s.obstacles = std::move(obstacles);
  s.showTrails = settings_.showTrails;
  s.showLabels = settings_.showLabels;
  s.showOperators = settings_.showOperators;
  s.highlightedTrack = highlightedTrack_;
  s.selectedTrack = controller.selectedTrackId();
  return s;
}

TracksMapSnapshot QelMapView::makeCurrentTracksSnapshot(const QelMapPalette& palette,
                                                        std::vector<QRectF> obstacles) const {
  TracksMapSnapshot s = makeTracksSnapshotBase(palette, std::move(obstacles), true);
  const QelMapTrackSource* source = effectiveSource();
  if (!paused_ && source) {
    // A null list leaves the shared empty one in place. While paused neither list nor revision is
    // read, so the layer gets no tracks and revision 0.
    if (QelTrackSnapshot tracks = source->currentTracksSortedForDrawing()) s.tracks = std::move(tracks);
    // Read together with the list, since snapshots tell lists apart by revision and count and not
    // by their contents.
    s.tracksRevision = source->currentTracksRevision();
    // Trails are asked for only when there is something to draw them for.
    if (!s.tracks->empty()) s.trails = source->mapTrails();
  }
  return s;
}

TracksMapSnapshot QelMapView::makeExpiredTracksSnapshot(const QelMapPalette& palette,
                                                        std::vector<QRectF> obstacles) const {
  TracksMapSnapshot s = makeTracksSnapshotBase(palette, std::move(obstacles), false);
  const QelMapTrackSource* source = effectiveSource();
  if (!paused_ && source) {
    QelTrackSnapshot tracks = source->expiredTracksSortedForDrawing();
    // The published list is immutable, so filtering builds a new one in the same drawing order.
    // With nothing selected it stays empty and no expired track is drawn.
    if (tracks && !settings_.showInactive) {
      // Only a selected track stays on the map once expired.
      auto kept = std::make_shared<QelTrackList>();
      const auto& selected = controller.selectedTrackId();
      if (selected)
        for (const QelTrackRef& track : *tracks)
          if (track->sender == *selected) kept->push_back(track);
      tracks = std::move(kept);
    }
    if (tracks) s.tracks = std::move(tracks);
    s.tracksRevision = source->expiredTracksRevision();
    if (!s.tracks->empty()) s.trails = source->mapTrails();
  }
  return s;
}

PositionMapSnapshot QelMapView::makePositionSnapshot(const QelMapPalette& palette) const {
  PositionMapSnapshot s;
  // An empty point means no marker: the setting is off, no position is known, or the projection is
  // not initialised.
  if (settings_.showMyLocation && myLocation_) s.mapPoint = mapPoint(myLocation_->latitude, myLocation_->longitude);
  s.zoom = zoom_;
  s.offset = offset_;
  s.colour = palette.me;
  return s;
}

QelMapView::RenderCounts QelMapView::renderCounts() const {
  return RenderCounts{staticCanvas.renderCount(), expiredCanvas.renderCount(), currentCanvas.renderCount(),
                      positionCanvas.renderCount()};
}

// Drawing --------------------------------------------------------------------------------------

void QelMapView::paintEvent(QPaintEvent*) {
  // One viewport and one time stamp serve all layers, so they agree on camera, palette and motion
  // within this paint.
  const QelMapViewport viewport{projection_, camera(), devicePixelRatioF(), mapPalette()};

  QPainter painter(this);
  QelCanvasFrame frame;
  frame.now = clock->monotonicNow();
  frame.inMotion = isInMotion();
  frame.margin = kMotionMargin;
  frame.refresh = kMotionRefresh;
  // Holds only for a scroll without a glide: at once for a notched wheel, and for smooth scrolling
  // after the input has paused for kMotionPause. Drags, pinches and keys clear scrolling_ and so
  // do not qualify.
  frame.speculate = inMotion_ && !animation_ && scrolling_ && (notched_ || frame.now - lastMotionInput_ >= kMotionPause);
  const bool covered = !layers.empty() && layers.front()->coversView();

  // At rest most layers show a stored image in place: placed first, without drawing, so that a
  // picture composed of them all beforehand can be copied instead.
  std::vector<std::optional<QelPlacedImage>> placed;
  // In motion, placed stays empty, which also rules out the flat picture below.
  if (!frame.inMotion) {
    placed.reserve(layers.size());
    for (QelMapViewLayer* layer : layers) placed.push_back(layer->placeAtRest(viewport, frame));
  }
  showedFlat_ = false;
  if (!placed.empty() && std::all_of(placed.begin(), placed.end(), [](const auto& p) { return p.has_value(); })) {
    // The picture is described by everything that shapes it: size, pixel ratio, camera,
    // background, layers and their images. An invalid colour says that the bottom layer covers the
    // view and no water is needed.
    QelFlatPicture picture{size(), viewport.devicePixelRatio, zoom_, offset_,
                           covered ? QColor() : viewport.palette.water, {}, {}};
    picture.layers.assign(layers.begin(), layers.end());
    for (const std::optional<QelPlacedImage>& image : placed) picture.images.push_back(*image);
    // Without a matching picture this is null, and the images already placed are drawn one by one
    // instead.
    if (const QImage* flat = flatFrame.find(picture)) {
      painter.drawImage(QPointF(), *flat);
      showedFlat_ = true;
    }
  }
  if (!showedFlat_) {
    if (!covered) painter.fillRect(rect(), viewport.palette.water);
    // Runs bottom to top. A placed image is drawn without asking its layer again; the index check
    // covers frames in motion, when nothing was placed.
    for (size_t i = 0; i < layers.size(); ++i) {
      if (i < placed.size() && placed[i])
        placed[i]->drawOn(painter);
      else
        layers[i]->paint(painter, viewport, frame);
    }
  }
  // Asked only after the layers were placed or painted, as the answer concerns what this paint has
  // put on the screen.
  const bool exact = std::all_of(layers.begin(), layers.end(), [](const QelMapViewLayer* l) { return l->showedExact(); });
  exactPicture_ = exact;
  if (!exact) paintSelectionOverMovedImages(painter, viewport.palette);
  if (focusRingPainter_ && hasFocus()) focusRingPainter_(painter, *this);
}

// While new images are being drawn, the old ones shown in their place may carry an earlier
// selection. This draws the selected track alone over them at the present camera, so a click shows
// its effect without waiting.
void QelMapView::paintSelectionOverMovedImages(QPainter& painter, const QelMapPalette& palette) {
  const std::optional<std::string>& selected = controller.selectedTrackId();
  // A canvas is stale when its image is not exact, it has shown a snapshot, and that snapshot was
  // made for another selection.
  const auto stale = [&](const TracksMapCanvas& canvas) {
    const TracksMapSnapshot* shown = canvas.shownSnapshot();
    return !canvas.showedExact() && shown && shown->selectedTrack != selected;
  };
  if (!selected || (!stale(expiredCanvas) && !stale(currentCanvas))) return;
  // The selected track may be in either list, so one stale canvas is enough to search both.
  // Current tracks come second and end up on top.
  for (const bool live : {false, true}) {
    TracksMapSnapshot s =
        live ? makeCurrentTracksSnapshot(palette, localObstacles()) : makeExpiredTracksSnapshot(palette, localObstacles());
    auto only = std::make_shared<QelTrackList>();
    for (const QelTrackRef& track : *s.tracks)
      if (track && track->sender == *selected) only->push_back(track);
    if (only->empty()) continue;
    s.tracks = std::move(only);
    s.showLabels = false;  // a label alone would be placed apart from the others
    // The selected trail is stroked on its own whatever this says; the shared trail layer would
    // only clear and blend a scratch image the size of the view for it.
    s.showTrails = false;
    selectionCanvas.draw(painter, s, QSizeF(size()));
  }
}

bool QelMapView::isDrawingLayers() const {
  return std::any_of(layers.begin(), layers.end(), [](const QelMapViewLayer* layer) { return layer->isDrawing(); });
}

void QelMapView::noteMotion() {
  inMotion_ = true;
  lastMotionInput_ = clock->monotonicNow();
  pauseShown_ = false;
  // An active timer is left running: restarting it on each input would push the check back for as
  // long as input keeps coming.
  if (!motionTimer.isActive()) motionTimer.start();
}

// Works with two thresholds: after kMotionPause a smooth scroll gets one repaint though still in
// motion, and after kMotionSettle the motion ends. pauseShown_ limits the first to once per pause,
// and noteMotion clears it with the next input.
void QelMapView::checkMotionRest() {
  const auto still = clock->monotonicNow() - lastMotionInput_;
  if (inMotion_ && still < kMotionSettle) {
    // A paint asks for the exact images of the camera the scroll paused at.
    if (scrolling_ && !notched_ && !pauseShown_ && still >= kMotionPause) {
      pauseShown_ = true;
      update();
    }
    return;
  }
  endMotion();
}

// Reached from the timer and directly from the end of a drag or pinch, which need not wait to
// settle. The repaint is requested only if motion was on.
void QelMapView::endMotion() {
  motionTimer.stop();
  scrolling_ = false;
  if (!inMotion_) return;
  inMotion_ = false;
  update();
}

void QelMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMonitorGeometry();
  // The offset is kept, so the map point in the top left corner stays put while the view grows or
  // shrinks.
  publishCamera();
  tryFirstFrame();
}

void QelMapView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  updateMonitorGeometry();
}

void QelMapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A native window need not exist before the first show, so the monitor is attached here and not
  // in the constructor.
  if (QWidget* top = window()) wheelMonitor.moveToWindow(top->windowHandle());
  updateMonitorGeometry();
  publishCamera();
  // Comes before tryFirstFrame, so a known position wins over framing the whole map.
  tryInitialCenter();
  tryFirstFrame();
}

void QelMapView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden map must not claim scrolls meant for others; showEvent attaches the monitor again.
  wheelMonitor.moveToWindow(nullptr);
}

void QelMapView::updateMonitorGeometry() {
  const QWidget* top = window();
  const QPointF origin = top == this ? QPointF() : QPointF(mapTo(top, QPoint(0, 0)));
  wheelMonitor.setGeometry(QRectF(origin, QSizeF(size())));
}

// Gestures -------------------------------------------------------------------------------------

void QelMapView::zoomAbout(double zoom, QPointF anchor) {
  const double c = clampZoom(zoom);
  // Keeps the map point under the anchor in place. With zoom 2, offset 100 and anchor 50 that
  // point is 75; at zoom 4 the offset becomes 300 − 50 = 250, and the point is again drawn at 50.
  // Using the clamped zoom means that nothing shifts at a limit.
  const QPointF offset = (offset_ + anchor) / zoom_ * c - anchor;
  setCameraState(c, offset);
}

// For input that moves the map by hand: were following left on, the next publication would pull
// the camera back to the track.
void QelMapView::stopCameraMotion() {
  cancelAnimation();
  cameraTargetZoom_.reset();
  if (controller.isFollowing()) controller.setFollowing(false);
}

void QelMapView::handleDragChanged(QPointF translation) {
  stopCameraMotion();
  // The translation counts from the press, so only the part since the last event is applied: 10
  // and then 25 moves by 15. The first event starts from zero, so the distance spent reaching the
  // drag threshold is made up and the map stays under the pointer.
  const QPointF delta = translation - previousTranslation_.value_or(QPointF());
  previousTranslation_ = translation;
  scrolling_ = false;
  noteMotion();
  setCameraState(zoom_, offset_ - delta);
}

void QelMapView::handleDragEnded() {
  previousTranslation_.reset();
  endMotion();
}

// Unlike a drag, a pinch leaves following on. Forgetting the target zoom makes the next follow
// move keep the pinched zoom instead of returning to that of the interrupted glide.
void QelMapView::handleMagnifyChanged(double magnification, QPointF startLocation) {
  cancelAnimation();
  cameraTargetZoom_.reset();
  // The first location stays the anchor for the whole pinch, so later reports cannot make the map
  // drift.
  if (!zoomAnchorLocation_) zoomAnchorLocation_ = startLocation;
  const double zoom = magnification == 0 ? minZoom_ : zoom_ * magnification / previousScale_;
  scrolling_ = false;
  noteMotion();
  zoomAbout(zoom, *zoomAnchorLocation_);
  // The scale counts from the start of the pinch, so each step applies only the ratio to the last
  // one. From zoom 2, scales 1.5 and 1.8 give 3 and then 3 × 1.8 / 1.5 = 3.6, which is 2 × 1.8.
  previousScale_ = magnification;
}

void QelMapView::handleMagnifyEnded() {
  previousScale_ = 1;
  zoomAnchorLocation_.reset();
  endMotion();
}

void QelMapView::handleScroll(const QelScrollWheelMonitor::Event& event) {
  stopCameraMotion();
  scrolling_ = true;
  // Kept beyond this call, since paintEvent and checkMotionRest treat notched and smooth scrolling
  // differently.
  notched_ = !event.isPrecise;
  noteMotion();
  if (event.isPrecise) {
    setCameraState(zoom_, offset_ - QPointF(event.delta.width(), event.delta.height()));
  } else if (event.delta.height() != 0) {
    // Each unit is a factor of 1.2 about the pointer: 2 gives 1.44, and −1 gives about 0.83, so
    // equal turns back and forth cancel out.
    zoomAbout(zoom_ * std::pow(1.2, event.delta.height()), event.location);
  }
}

std::optional<std::string> QelMapView::hitTest(QPointF location, double radius) const {
  const QelMapTrackSource* source = effectiveSource();
  if (paused_ || !source) return std::nullopt;
  QelMapHitTest test;
  test.tracks = source->tracksSortedForSelecting();
  test.trails = source->mapTrails();
  // These indexes come from the tracks layers' own drawing, so they may belong to an earlier
  // snapshot than the lists and camera set here.
  test.currentIndex = currentHeads_.load();
  test.expiredIndex = expiredHeads_.load();
  test.projection = projection_;
  test.zoom = zoom_;
  test.offset = offset_;
  test.selectedTrackId = controller.selectedTrackId();
  test.showInactive = settings_.showInactive;
  test.showOperators = settings_.showOperators;
  test.showTrails = settings_.showTrails;
  return test.hitTest(location, radius);
}

// A click on empty map finds nothing and so clears the selection. Its radius is a little wider
// than the 10 points used for hovering.
void QelMapView::handleTap(QPointF location) { controller.setSelectedTrackId(hitTest(location, 12)); }

void QelMapView::handleHover(std::optional<QPointF> location) {
  std::optional<std::string> hit;
  if (location) hit = hitTest(*location, 10);
  // Pointer moves come in quick succession, and most of the work is saved by repainting only when
  // another track is hit.
  if (hit == highlightedTrack_) return;
  highlightedTrack_ = std::move(hit);
  update();
}

void QelMapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressLocation_ = event->position();
  dragging_ = false;
  event->accept();
}

void QelMapView::mouseMoveEvent(QMouseEvent* event) {
  if (pressLocation_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF translation = event->position() - *pressLocation_;
    // Once set, this lasts until the release: returning close to the press point is still a drag,
    // and the release then selects nothing.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) >= kDragMinimumDistance) dragging_ = true;
    if (dragging_) handleDragChanged(translation);
  } else {
    handleHover(event->position());
  }
  event->accept();
}

void QelMapView::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a recorded press did not begin on the map and is passed on.
  if (event->button() != Qt::LeftButton || !pressLocation_) return QWidget::mouseReleaseEvent(event);
  if (dragging_)
    handleDragEnded();
  else
    handleTap(event->position());
  pressLocation_.reset();
  dragging_ = false;
  event->accept();
}

void QelMapView::wheelEvent(QWheelEvent* event) {
  // Reached only when the window's monitor did not claim the event first.
  handleScroll(QelScrollWheelMonitor::eventAt(event->position(), event->pixelDelta(), event->angleDelta()));
  event->accept();
}

void QelMapView::keyPressEvent(QKeyEvent* event) {
  using Action = QelMapController::CameraAction;
  // The keypad flag is dropped so that keypad arrows, plus and minus work. Shift is allowed
  // because many layouts need it for plus; other combinations go on to the parent.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  QPointF pan;
  // Steps are a share of the view: with a share of 0.1, a view 800 wide would move by 80 points. A
  // smaller offset shows what lies further left or up, hence the negative signs for Left and Up.
  const double stepX = width() * kKeyPanShare;
  const double stepY = height() * kKeyPanShare;
  switch (event->key()) {
    case Qt::Key_Left: pan = QPointF(-stepX, 0); break;
    case Qt::Key_Right: pan = QPointF(stepX, 0); break;
    case Qt::Key_Up: pan = QPointF(0, -stepY); break;
    case Qt::Key_Down: pan = QPointF(0, stepY); break;
    case Qt::Key_PageUp:
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // + without Shift on most layouts
      // Zoom keys go through the controller and come back as a glide in performCameraAction.
      // Returning here skips stopCameraMotion, which would switch following off.
      controller.request(Action::zoom(2));
      return;
    case Qt::Key_PageDown:
    case Qt::Key_Minus:
      controller.request(Action::zoom(0.5));
      return;
    case Qt::Key_Escape:
      // Escape is used up only if there is a selection to clear; otherwise it goes on, so that a
      // surrounding widget can act on it.
      if (controller.selectedTrackId()) {
        controller.setSelectedTrackId(std::nullopt);
        return;
      }
      QWidget::keyPressEvent(event);
      return;
    default: QWidget::keyPressEvent(event); return;
  }
  // A held key repeats: the camera moves as in a drag, and rests once the presses stop.
  stopCameraMotion();
  scrolling_ = false;
  noteMotion();
  setCameraState(zoom_, offset_ + pan);
}

void QelMapView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (focusRingPainter_) update();
}

void QelMapView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (focusRingPainter_) update();
}

void QelMapView::setFocusRingPainter(FocusRingPainter painter) {
  focusRingPainter_ = std::move(painter);
  // The control library's own ring would run round the view, outside the window or over its
  // neighbours: the view draws it inside instead.
  setProperty("qelDrawsOwnFocusRing", focusRingPainter_ != nullptr);
  update();
}

void QelMapView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // No further moves arrive once the pointer is outside, so the highlight would otherwise stay.
  handleHover(std::nullopt);
}

bool QelMapView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // Trackpad pinches: Qt reports each step's change of scale; the map wants the scale so far.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
      case Qt::BeginNativeGesture:
        nativeMagnification_ = 1;
        magnifying_ = false;
        nativeStart_ = gesture->position();
        break;
      case Qt::ZoomNativeGesture:
        // Steps multiply: two of 0.1 make 1.1 × 1.1 = 1.21.
        nativeMagnification_ *= 1 + gesture->value();
        // Tiny changes are ignored until the total passes the threshold. From then on the whole
        // scale counts, even if it comes back near 1.
        if (!magnifying_ && std::abs(nativeMagnification_ - 1) >= kMagnifyMinimumDelta) magnifying_ = true;
        if (magnifying_) handleMagnifyChanged(nativeMagnification_, nativeStart_);
        break;
      case Qt::EndNativeGesture:
        // A pinch that stayed below the threshold changed nothing, so there is nothing to end.
        if (magnifying_) handleMagnifyEnded();
        magnifying_ = false;
        break;
      default: break;
    }
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    // Touch-screen pinches.
    auto* gestureEvent = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture))) {
      // This factor already counts from the start of the pinch, so unlike the native steps it is
      // not multiplied up.
      const double scale = pinch->totalScaleFactor();
      if (pinch->state() == Qt::GestureStarted) magnifying_ = false;
      if (!magnifying_ && std::abs(scale - 1) >= kMagnifyMinimumDelta) magnifying_ = true;
      if (magnifying_ && (pinch->state() == Qt::GestureStarted || pinch->state() == Qt::GestureUpdated))
        handleMagnifyChanged(scale, mapFromGlobal(pinch->startCenterPoint()));
      // A cancelled pinch ends like a finished one and keeps the zoom it reached.
      if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
        if (magnifying_) handleMagnifyEnded();
        magnifying_ = false;
      }
      gestureEvent->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

// Camera ---------------------------------------------------------------------------------------

QPointF QelMapView::viewCenter(QSizeF size) const {
  // The drawing formula reversed for the middle of the view: width 800, offset 200 and zoom 2 give
  // (400 + 200) / 2 = 300.
  return QPointF((size.width() / 2 + offset_.x()) / zoom_, (size.height() / 2 + offset_.y()) / zoom_);
}

double QelMapView::zoomForMetersPerPoint(double metersPerPoint, double latitude) const {
  // Mercator stretches distances by 1 / cos(latitude), so ground metres shrink by the cosine. The
  // floor keeps the result above zero at the poles.
  const double c = std::max(std::cos(latitude * QelMercatorProjection::kPi / 180), 1e-6);
  const double k = projection_.xRatio == 0 ? 0 : 1 / projection_.xRatio;
  // Ground metres per map unit divided by metres per point. If a unit spans 1000 Mercator metres,
  // it covers 500 on the ground at latitude 60, and 50 metres per point needs zoom 10. A
  // projection with xRatio 0 yields 0, which moveCamera raises to the minimum.
  return c * projection_.zoom * k / metersPerPoint;
}

void QelMapView::performCameraAction(const QelMapController::CameraAction& action, QSizeF size) {
  using Action = QelMapController::CameraAction;
  std::optional<QPointF> target;
  double zoom = zoom_;
  double duration = 0.45;
  if (const auto* by = std::get_if<Action::ZoomBy>(&action.value)) {
    target = viewCenter(size);
    // Counts from the zoom now on screen, not from the target of a glide still running.
    zoom = by->factor * zoom_;
    duration = 0.3;
  } else if (const auto* center = std::get_if<Action::Center>(&action.value)) {
    target = mapPoint(center->location.latitude, center->location.longitude);
    // The larger zoom wins, so centring moves closer if need be but does not zoom out. Show,
    // below, sets its scale in either direction.
    zoom = std::max(zoom_, zoomForMetersPerPoint(150, center->location.latitude));
  } else if (const auto* show = std::get_if<Action::Show>(&action.value)) {
    target = mapPoint(show->location.latitude, show->location.longitude);
    zoom = zoomForMetersPerPoint(show->metersPerPoint, show->location.latitude);
  } else if (const auto* fit = std::get_if<Action::Fit>(&action.value)) {
    const auto p1 = mapPoint(fit->north, fit->west);
    const auto p2 = mapPoint(fit->south, fit->east);
    if (!p1 || !p2 || !(size.width() > 0) || !(size.height() > 0)) return;
    // The floor avoids dividing by zero when both corners share a coordinate.
    const double spanX = std::max(std::abs(p2->x() - p1->x()), 1e-6);
    const double spanY = std::max(std::abs(p2->y() - p1->y()), 1e-6);
    target = (*p1 + *p2) / 2;
    // The box gets at most 70 percent of the view each way: in a view of 1000 by 500, a box of 100
    // by 100 allows 7 and 3.5, so 3.5 is taken. The last term stops a tiny box from zooming in
    // beyond 30 metres per point.
    zoom = std::min({0.7 * size.width() / spanX, 0.7 * size.height() / spanY,
                     zoomForMetersPerPoint(30, (fit->south + fit->north) / 2)});
  } else if (std::holds_alternative<Action::CenterOnMe>(action.value)) {
    if (!myLocation_) return;
    target = mapPoint(myLocation_->latitude, myLocation_->longitude);
    zoom = std::max(zoom_, zoomForMetersPerPoint(400, myLocation_->latitude));
  }
  // Empty when a location could not be projected; the camera then stays where it is.
  if (!target) return;
  moveCamera(*target, zoom, duration, size);
}

// Glides to the last waypoint of the selected track. When the track, its waypoints or a location
// are lacking it just returns and leaves following on, so a later publication can succeed.
void QelMapView::followSelectedTrack(QSizeF size) {
  const auto& selected = controller.selectedTrackId();
  const QelMapTrackSource* source = effectiveSource();
  if (!selected || !source) return;
  const QelTrackSnapshot tracks = source->tracksSortedForSelecting();
  if (!tracks) return;
  const auto it = std::find_if(tracks->begin(), tracks->end(),
                               [&](const QelTrackRef& track) { return track->sender == *selected; });
  if (it == tracks->end() || (*it)->waypoints.empty()) return;
  const std::optional<QelLocation> last = (*it)->waypoints.back().location();
  if (!last) return;
  const QelLocation location = *last;
  const std::optional<QPointF> p = mapPoint(location.latitude, location.longitude);
  if (!p) return;
  // Heading for the zoom of an interrupted animation keeps a zoom change going while following.
  moveCamera(*p, cameraTargetZoom_.value_or(zoom_), 0.6, size);
}

void QelMapView::moveCamera(QPointF centre, double zoom, double duration, QSizeF size) {
  cancelAnimation();
  const double z = clampZoom(zoom);
  if (reduceMotion_) {
    setCameraState(z, QPointF(z * centre.x() - size.width() / 2, z * centre.y() - size.height() / 2));
    return;
  }
  cameraTargetZoom_ = z;
  // The start is the camera as it stands, so a move that interrupts another sets out from what is
  // on screen. The size is stored too, so the steps aim at the centre of the view as it was at the
  // start.
  animation_ = Animation{duration, viewCenter(size), centre, zoom_, z, size, clock->monotonicNow()};
  // The first step runs at once; with a duration of zero it is also the last, and the timer is not
  // needed.
  if (stepCameraAnimation()) animationTimer.start();
}

// Leaves cameraTargetZoom_ alone, because followSelectedTrack still needs the zoom an interrupted
// glide was heading for. Callers that want it forgotten reset it themselves.
void QelMapView::cancelAnimation() {
  animation_.reset();
  animationTimer.stop();
}

bool QelMapView::stepCameraAnimation() {
  if (!animation_) {
    animationTimer.stop();
    return false;
  }
  // A copy, because setCameraState below emits cameraChanged, and a receiver might start or cancel
  // a glide.
  const Animation a = *animation_;
  const double elapsed = std::chrono::duration<double>(clock->monotonicNow() - a.start).count();
  const double t = a.duration > 0 ? std::clamp(elapsed / a.duration, 0.0, 1.0) : 1.0;
  // Fast at first and slow at the end: at half the time, 1 − 0.5³ = 0.875 of the way is done.
  const double e = 1 - std::pow(1 - t, 3);
  const QPointF c = a.startCentre + (a.targetCentre - a.startCentre) * e;
  // Zoom moves by equal factors, so it looks even: halfway from 1 to 4 is 2, not 2.5. The last
  // step takes the target itself, so no rounding remains.
  const double z = t >= 1 ? a.targetZoom : a.startZoom * std::pow(a.targetZoom / a.startZoom, e);
  setCameraState(z, QPointF(z * c.x() - a.size.width() / 2, z * c.y() - a.size.height() / 2));
  if (t >= 1) {
    cameraTargetZoom_.reset();
    cancelAnimation();
    return false;
  }
  return true;
}
