#pragma once
// The interactive map of the main and History windows. It owns the camera of one map (zoom and
// pan offset; a map point p shows at p × zoom − offset), stacks its layers (water, the base map,
// expired tracks, current tracks, the user's position) and turns drag, pinch, scroll wheel, click
// and hover into camera moves, selection and highlighting.
//
// The layers are QelMapViewLayer objects composed by z-order over the water colour; another
// overlay is added as one more layer (addLayer). The view's own layers are each drawn into a
// cached image from an equatable snapshot that the view makes, and redrawn only when their
// snapshot (or the size) changes: moving the pointer over the map repaints nothing but the tracks
// whose highlight changed, and a new publication of tracks leaves the base map alone.
//
// The view draws what it is handed: the owner sets the base-map geometry, projection, user
// position and display settings, gives it a track source (the live world, or a history player
// through setSource) and calls noteTracksPublished() whenever the source's revisions move.
// Camera moves that other views ask for arrive as the controller's camera requests and are
// carried out as short eased animations, stepped every 8 ms on the injected clock.
//
// Motion is a state of the view: while a drag, a wheel burst, a pinch or a glide moves the camera
// (and until kMotionSettle after its last input), every paint composes each layer's last image
// moved and scaled to the camera and draws none; exact images are asked for at most every
// kMotionRefresh meanwhile, and at once when the camera rests. A scroll may rest at each wheel
// notch, or wherever it pauses for kMotionPause: the exact images for that camera are asked for
// then (a newer one stops those being drawn for an older camera), so that they are often done by
// the time the settle ends, and they show as soon as they are there. The layers' exact images are drawn
// on the layer render pool, never on the GUI thread (except each layer's very first one), and a
// finished image repaints the view. A selection shows at once over the moved tracks image.
//
// At rest, once every layer shows a stored image in place, a paint copies one opaque picture of
// them all composed off the GUI thread (QelFlatFrame) instead of blending the layers one by one;
// a layer's new image is composed into it on its worker before a paint takes the image.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/location.h"
#include "common/mercator_projection.h"
#include "map/map_camera.h"
#include "map/map_controller.h"
#include "map/scroll_wheel_monitor.h"
#include "map/view/flat_frame.h"
#include "map/view/head_index.h"
#include "map/view/map_snapshots.h"
#include "map/view/map_track_source.h"
#include "map/view/map_view_layer.h"
#include "map/view/position_map_canvas.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"

class QelMapGeometry;
class QelReducedMotion;
class QelTrackPath;

class QelMapView : public QWidget {
  Q_OBJECT

 public:
  // `controller` and `trackCache` belong to the window and must outlive the view.
  QelMapView(QelMapController& controller, QelTrackPath& trackCache, double minZoom, double maxZoom,
             QWidget* parent = nullptr);
  ~QelMapView() override;

  // Inputs from the owner ----------------------------------------------------------------
  // The clock that times camera animations (the system's steady clock by default).
  void setClock(std::shared_ptr<QelClock> clock);
  // The live world's tracks; used whenever no other source is set.
  void setWorldSource(QelMapTrackSource* world);
  // A replay's tracks instead of the world's; null returns to the world. Not owned.
  void setSource(QelMapTrackSource* source);
  QelMapTrackSource* source() const { return source_; }
  void setMapGeometry(std::shared_ptr<const QelMapGeometry> geometry);
  void setProjection(const QelMercatorProjection& projection);
  void setMyLocation(std::optional<QelLocation> location);
  void setDisplaySettings(const QelMapDisplaySettings& settings);
  const QelMapDisplaySettings& displaySettings() const { return settings_; }
  // Rectangles, in window coordinates, of the controls laid over the map; labels keep clear of them.
  void setObstacles(std::vector<QRectF> obstacles);
  // A paused map shows no tracks and hits none; the base map, gestures and camera go on.
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  // The accessibility setting: camera moves jump instead of animating. A view follows the
  // desktop's setting from the start (QelReducedMotion::shared()); another reader replaces it.
  void followReducedMotion(QelReducedMotion& setting);
  // Sets it until the followed setting changes next.
  void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
  bool reducesMotion() const { return reduceMotion_; }
  // The camera starts at the top-left corner of the projection's plane until it can centre on
  // the user. A desktop often has no position at all: once this is called, the first view frames
  // the whole base map between the first-frame latitudes instead (the polar caps take most of a
  // Mercator plane); when a position comes, the view still centres on it.
  static constexpr double kFirstFrameNorth = 72;
  static constexpr double kFirstFrameSouth = -56;
  void framesBaseMapFirst();
  // The source replaced a list: rebuild the tracks layers and, while following, move the camera.
  void noteTracksPublished();
  // Adds a layer, drawn by its z-order among the others (after those of its order added before),
  // and repaints whenever it asks. The view keeps it.
  QelMapViewLayer& addLayer(std::unique_ptr<QelMapViewLayer> layer);

  // State ---------------------------------------------------------------------------------
  double zoom() const { return zoom_; }
  QPointF offset() const { return offset_; }
  double minZoom() const { return minZoom_; }
  double maxZoom() const { return maxZoom_; }
  QelMapCamera camera() const;
  const std::optional<std::string>& highlightedTrack() const { return highlightedTrack_; }
  std::optional<double> cameraTargetZoom() const { return cameraTargetZoom_; }
  bool isAnimating() const { return animation_.has_value(); }
  // A drag, wheel burst, pinch or glide is moving the camera (see above).
  bool isInMotion() const { return animation_.has_value() || inMotion_; }
  // Ends motion once kMotionSettle passed since its last input on the clock; the view's own timer
  // calls it, tests may too.
  void checkMotionRest();
  // Whether the last paint showed every layer's exact image (none moved or pending).
  bool showedExactPicture() const { return exactPicture_; }
  // Whether the last paint copied the resting picture composed off the GUI thread instead of
  // drawing the layers.
  bool showedFlatPicture() const { return showedFlat_; }
  // How many resting pictures have been composed (tests check what composes).
  int flatCompositions() const { return flatFrame.compositions(); }
  // Whether any layer's image waits to be drawn or is being drawn.
  bool isDrawingLayers() const;
  bool didInitialCenter() const { return didInitialCenter_; }
  // Sets the camera directly (restoring a window, tests); the zoom is clamped.
  void setCamera(double zoom, QPointF offset);

  // The map point of a position in the current projection; nothing while it is not initialised.
  std::optional<QPointF> mapPoint(double latitude, double longitude) const;
  static void drawPositionMarker(QPainter& painter, const QColor& colour, QPointF point);

  // Snapshots ---------------------------------------------------------------------------
  const QelMapPalette& mapPalette() const;
  // The obstacles moved into the view's own coordinates.
  std::vector<QRectF> localObstacles() const;
  StaticMapSnapshot makeStaticSnapshot(const QelMapPalette& palette) const;
  TracksMapSnapshot makeExpiredTracksSnapshot(const QelMapPalette& palette, std::vector<QRectF> obstacles) const;
  TracksMapSnapshot makeCurrentTracksSnapshot(const QelMapPalette& palette, std::vector<QRectF> obstacles) const;
  PositionMapSnapshot makePositionSnapshot(const QelMapPalette& palette) const;

  // Gestures (view coordinates) ------------------------------------------------------------
  // Sets the zoom, clamped, keeping the map point under the anchor in place.
  void zoomAbout(double zoom, QPointF anchor);
  // Ends a camera animation and follow mode.
  void stopCameraMotion();
  // `translation`: the drag's whole movement since it began.
  void handleDragChanged(QPointF translation);
  void handleDragEnded();
  // `magnification`: the pinch's scale since it began; `startLocation`: where it began.
  void handleMagnifyChanged(double magnification, QPointF startLocation);
  void handleMagnifyEnded();
  void handleScroll(const QelScrollWheelMonitor::Event& event);
  std::optional<std::string> hitTest(QPointF location, double radius) const;
  void handleTap(QPointF location);
  // A location while the pointer is over the map; nothing when it left.
  void handleHover(std::optional<QPointF> location);

  // Camera --------------------------------------------------------------------------------
  void performCameraAction(const QelMapController::CameraAction& action, QSizeF size);
  void followSelectedTrack(QSizeF size);
  QPointF viewCenter(QSizeF size) const;
  double zoomForMetersPerPoint(double metersPerPoint, double latitude) const;
  // One animation step at the clock's current time; false once no animation runs.
  bool stepCameraAnimation();

  static constexpr double kAnimationStepSeconds = 0.008;
  static constexpr double kDragMinimumDistance = 10;
  static constexpr double kMagnifyMinimumDelta = 0.01;
  // Images asked for during motion are drawn this many points beyond each edge, so that moving
  // them leaves no edge empty.
  static constexpr int kMotionMargin = 128;
  // During motion a layer asks for a fresh exact image at most this often while the camera pans
  // (four times as seldom while the zoom changes, and not before the zoom has changed that long).
  static constexpr std::chrono::milliseconds kMotionRefresh{100};
  // Motion rests this long after its last input (the gaps within a wheel burst are shorter).
  static constexpr std::chrono::milliseconds kMotionSettle{100};
  // A scroll that stops this long may be over: its camera's exact images are asked for.
  static constexpr std::chrono::milliseconds kMotionPause{25};

  // The keyboard, once the view has the focus (a Tab stop; a click gives it too): the arrow keys
  // pan by this share of the view's width or height, Page Up and + zoom in and Page Down and −
  // zoom out as the zoom buttons do, and Escape clears the selection.
  static constexpr double kKeyPanShare = 0.2;
  // Draws the keyboard focus ring just inside the view's edge while the focus shows on it: the
  // window's control library knows how a ring looks, the map does not. Null: the view draws none
  // (a ring drawn around the view would lie outside the window or over its neighbours).
  using FocusRingPainter = std::function<void(QPainter& painter, const QWidget& view)>;
  void setFocusRingPainter(FocusRingPainter painter);

  // How often each layer has been drawn (tests check what redraws).
  struct RenderCounts {
    int staticMap = 0;
    int expiredTracks = 0;
    int currentTracks = 0;
    int position = 0;
  };
  RenderCounts renderCounts() const;

 Q_SIGNALS:
  // zoom, offset or size changed (each animation step included).
  void cameraChanged(const QelMapCamera& camera);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Animation {
    double duration = 0;
    QPointF startCentre, targetCentre;
    double startZoom = 1, targetZoom = 1;
    QSizeF size;
    QelClock::TimePoint start;
  };

  QelMapTrackSource* effectiveSource() const { return source_ ? source_ : world_; }
  // The fields both tracks layers share: camera, projection, palette, settings, highlight and
  // selection; no tracks.
  TracksMapSnapshot makeTracksSnapshotBase(const QelMapPalette& palette, std::vector<QRectF> obstacles,
                                           bool isLive) const;
  uint64_t watchedRevision() const;
  void checkWatchedRevision();
  double clampZoom(double zoom) const;
  // Writes the camera state and tells the owner.
  void setCameraState(double zoom, QPointF offset);
  void publishCamera();
  void tryInitialCenter();
  void tryFirstFrame();
  void moveCamera(QPointF centre, double zoom, double duration, QSizeF size);
  void cancelAnimation();
  void updateMonitorGeometry();
  void insertLayer(QelMapViewLayer& layer);
  // While a tracks layer shows an image drawn for another selection, the selected track alone is
  // drawn over the picture, so that a click shows in the next frame.
  void paintSelectionOverMovedImages(QPainter& painter, const QelMapPalette& palette);
  // A gesture moved the camera: motion goes on until it settles.
  void noteMotion();
  void endMotion();

  QelMapController& controller;
  QelTrackPath& trackCache;
  const double minZoom_;
  const double maxZoom_;
  std::shared_ptr<QelClock> clock;

  QelMapTrackSource* world_ = nullptr;
  QelMapTrackSource* source_ = nullptr;
  std::shared_ptr<const QelMapGeometry> geometry_;
  QelMercatorProjection projection_;
  std::optional<QelLocation> myLocation_;
  QelMapDisplaySettings settings_;
  std::vector<QRectF> obstacles_;
  bool paused_ = false;
  bool reduceMotion_ = false;
  QMetaObject::Connection reducedMotionFollow_;

  double zoom_ = 0.5;
  QPointF offset_;
  bool didInitialCenter_ = false;
  bool framesFirst_ = false;
  bool framed_ = false;
  std::optional<QPointF> previousTranslation_;
  std::optional<std::string> highlightedTrack_;
  std::optional<Animation> animation_;
  std::optional<double> cameraTargetZoom_;
  double previousScale_ = 1;
  std::optional<QPointF> zoomAnchorLocation_;
  uint64_t lastWatchedRevision_ = 0;
  std::optional<QelMapCamera> lastCamera_;

  // Pointer bookkeeping of the drag and click recognisers.
  std::optional<QPointF> pressLocation_;
  bool dragging_ = false;
  // The running pinch's scale so far (trackpad gestures report steps).
  double nativeMagnification_ = 1;
  bool magnifying_ = false;
  QPointF nativeStart_;

  bool inMotion_ = false;
  QelClock::TimePoint lastMotionInput_;
  // The motion is a scroll's; its last input was a wheel notch; a paint has asked for the exact
  // images since its last pause began.
  bool scrolling_ = false;
  bool notched_ = false;
  bool pauseShown_ = false;
  bool exactPicture_ = true;
  bool showedFlat_ = false;
  FocusRingPainter focusRingPainter_;

  QTimer animationTimer;
  QTimer motionTimer;
  QelScrollWheelMonitor wheelMonitor;

  // The tracks layers' own trail caches: each is used by the thread drawing that layer, and by hit
  // tests on the GUI thread while the layer is not drawing; the window's cache serves hit tests
  // while it is, and the selection drawn over moved images.
  std::unique_ptr<QelTrackPath> expiredTrails_;
  std::unique_ptr<QelTrackPath> currentTrails_;
  // What each tracks layer's last pass read of its tracks, for hit tests.
  QelHeadIndexSlot expiredHeads_;
  QelHeadIndexSlot currentHeads_;
  StaticMapCanvas staticCanvas;
  TracksMapCanvas expiredCanvas;
  TracksMapCanvas currentCanvas;
  PositionMapCanvas positionCanvas;
  TracksMapCanvas selectionCanvas;  // drawn on the GUI thread, with the window's trail cache
  std::vector<std::unique_ptr<QelMapViewLayer>> addedLayers;
  // The resting picture composed of the layers' images; the layers' jobs feed it, so it stops
  // after them.
  QelFlatFrame flatFrame;
  std::vector<QelMapViewLayer*> layers;  // by z-order
};
