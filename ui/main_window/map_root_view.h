#pragma once
// The main window's content once the base map has loaded: the map over the whole window with the
// window's controls floating over it — the location and zoom cluster (top right), the card column
// (top left: the selected track's inspector, else the welcome card while nothing is configured), the
// scale bar (bottom left) and the dock (bottom centre). It owns the window's map state (controller,
// camera, trail cache), collects the controls' frames as obstacles for the map's labels, prunes
// the trail cache every ten minutes and clears the map after confirmation. Opening the History and
// Sources windows is the application's business: the view asks through signals.
//
// Main thread only.

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/map_camera.h"
#include "map/map_controller.h"
#include "model/track_kind.h"
#include "ui/controls/spring.h"
#include "world/track_publication.h"

class QAbstractAnimation;
class QMessageBox;
class QPropertyAnimation;
class QTimer;
class QelBrowserSheet;
class QelClusterButton;
class QelControlCluster;
class QelMapView;
class QelScaleBarView;
class QelWorldTrackSource;
class QelTrackInspector;
class QelTrackPath;
class QelWeatherLayerCache;
class QelWelcomeCard;
class QelWorld;
struct QelTrack;

class QelMapRootView : public QWidget {
  Q_OBJECT

 public:
  // What the Sources window is asked to start with.
  enum class SourcesRequest { addReceiver, addInternetSource };

  // Builds the content of a panel the root presents itself as a sheet in the middle of the window
  // (the other-apps sheet); null: nothing is shown. The dock's panels float over the dock in the
  // dock's own popovers. The root owns what it gets.
  using PanelFactory = std::function<QWidget*(QelMapController::Panel panel, QelMapRootView& root)>;

  static constexpr double kCardColumnWidth = 340;
  static constexpr double kPadding = 14;
  static constexpr int kPruneIntervalMs = 600 * 1000;
  // Paths cached beyond twice the listed tracks that prune the cache at once.
  static constexpr size_t kPruneSlack = 4096;
  // Paths one prune frees at most, and the pause before it goes on.
  static constexpr size_t kPruneSlice = 10'000;
  static constexpr int kPrunePauseMs = 50;
  static constexpr int kLinkDelayMs = 450;
  // The card column's changes (a selection, sources coming or going) play on the card spring,
  // the one the History window's card moves with, over this long.
  static constexpr int kCardAnimationMs = kQelCardSpring.durationMs;
  static constexpr double kMinZoom = 0.01;
  static constexpr double kMaxZoom = 400;
  // Used when the settings hold no https "setupGuideUrl".
  static constexpr const char* kDefaultSetupGuideUrl = "https://vomri.com/tolvane/setup-guide";

  explicit QelMapRootView(QelWorld& world, QWidget* parent = nullptr);
  ~QelMapRootView() override;

  QelMapController& controller() const { return *controller_; }
  QelTrackPath& trackCache() const { return *trackCache_; }
  const QelMapCamera& camera() const { return camera_; }
  void setCamera(const QelMapCamera& camera);
  QelWorld& world() const { return world_; }
  void setPanelFactory(PanelFactory factory);
  // Puts the dock in its place at the bottom centre (the root takes it over).
  void setDock(QWidget* dock);

  // The track the card column shows for a selection: the first in `tracks` (selection order)
  // whose sender is the selected one. The controller names its selection by sender; ids are
  // random per track and never match it.
  static QelTrackRef selectedTrack(const QelTrackList& tracks, const std::optional<std::string>& selected);
  // What Copy puts on the clipboard for the selected track (ui/inspector/track_copy_text.h); none
  // when no track is selected.
  std::optional<QString> selectedTrackCopyText() const;
  // The identifier the History window searches for a track's sender: an internet sender without
  // its "@net" suffix and with its escapes undone; any other sender as it is.
  static QString historyIdentifier(const std::string& sender);

  // The card column's current content: the track card, the welcome card or nothing.
  enum class Card { none, track, welcome };
  Card card() const { return card_; }
  QWidget* cardWidget() const { return cardWidget_; }
  QelWelcomeCard* welcomeCard() const;
  // The selected track's inspector. It stays the same widget while one track after another is
  // selected (its view state with it); a new one comes only after the column showed no track.
  QelTrackInspector* inspector() const;
  // The card column's running animations (fade and slide of the card coming in, fade of the
  // card going); finishCardAnimations() jumps them all to their end, as if they had played out.
  std::vector<QPropertyAnimation*> cardAnimations() const;
  void finishCardAnimations();
  QelMapView* mapView() const { return map_; }
  // Hosts the dock; setDock() puts the dock's own widget in here.

  // The open panel's content and its floating frame (null while no panel is shown).
  QWidget* panelWidget() const { return panelContent_; }
  QWidget* panelFrame() const { return panelFrame_; }
  std::optional<QelMapController::Panel> presentedPanel() const { return presentedPanel_; }

  // Frames of the floating controls by key ("controls", "card", "scale", "dock"), and the
  // obstacles handed to the map (the frames; no title-bar strip: the map does not reach under
  // the window's title bar here). Frames are in the coordinates of the top-level window, which
  // is what the map's obstacles are in: moving the window changes none of them.
  const std::map<QString, QRect>& controlFrames() const { return controlFrames_; }
  std::vector<QRect> obstacles() const;

  // The page shown in the in-app browser, if any.
  const std::optional<QUrl>& browserUrl() const { return browserUrl_; }
  void setBrowserUrl(std::optional<QUrl> url);
  QUrl setupGuideUrl() const { return setupGuideUrl_; }

  // Callbacks of the children.
  void centerOnMe();
  void zoomIn();
  void zoomOut();
  void openHistory(const QelTrack& track);
  void openSources(SourcesRequest request);
  void showSetupGuide();
  // Asks "Clear the map?" (a window-modal question; "Clear Map" runs clearMap()).
  void confirmClearMap();
  bool isConfirmingClear() const { return clearConfirmation_ != nullptr; }
  QMessageBox* clearConfirmation() const { return clearConfirmation_; }
  void clearMap();
  // The window's Escape: closes the browser sheet, else the panel, else deselects. Whether it
  // closed something.
  bool handleEscape();
  // Keeps only the trail paths of tracks the world still lists.
  void pruneTrackCache();

 Q_SIGNALS:
  void historyRequested(const QString& identifier, QelTrackKind kind);
  void sourcesRequested(QelMapRootView::SourcesRequest request);
  void browserUrlChanged();
  void obstaclesChanged();
  void cameraChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Drops the next slice of a prune under way and leaves the rest for after a pause.
  void dropPruneSlice();
  void updateCardColumn();
  void updatePanel();
  void layoutPanel();
  bool filterWindowEvent(QObject* watched, QEvent* event);
  void updateMapObstacles();
  void updateDisplaySettings();
  void addWeatherLayer();
  void updateLocationButton();
  void layoutOverlays();
  void placeScaleBar();
  void trackFrame(QWidget* widget, const QString& key);
  void recordFrame(QWidget* widget);
  QWidget* makeTrackCard(const QelTrackRef& track);
  void animateCardIn(QWidget& card, bool slides);
  void animateCardOut(QWidget* card, bool slides);
  QPropertyAnimation* startCardAnimation(QObject* target, const QByteArray& property, const QVariant& from,
                                         const QVariant& to, QEasingCurve curve);

  QelWorld& world_;
  QelMapController* controller_;
  QelTrackPath* trackCache_;
  QelMapCamera camera_;
  std::optional<QUrl> browserUrl_;
  std::map<QString, QRect> controlFrames_;
  std::map<QWidget*, QString> frameKeys_;
  QUrl setupGuideUrl_;

  std::unique_ptr<QelWorldTrackSource> trackSource_;
  std::unique_ptr<QelWeatherLayerCache> weatherCache_;
  QelMapView* map_ = nullptr;
  QelControlCluster* cluster_ = nullptr;
  QelClusterButton* centerOnMe_ = nullptr;
  QelClusterButton* zoomIn_ = nullptr;
  QelClusterButton* zoomOut_ = nullptr;
  QelScaleBarView* scaleBar_ = nullptr;
  QWidget* dockHost_ = nullptr;
  QWidget* dock_ = nullptr;
  QWidget* cardWidget_ = nullptr;
  QPointer<QPropertyAnimation> cardSlide_;  // the incoming card's slide while it runs
  std::vector<QPointer<QPropertyAnimation>> cardAnimations_;
  PanelFactory panelFactory_;
  QWidget* panelFrame_ = nullptr;
  QWidget* panelContent_ = nullptr;
  std::optional<QelMapController::Panel> presentedPanel_;
  QelBrowserSheet* browserSheet_ = nullptr;
  QMessageBox* clearConfirmation_ = nullptr;
  Card card_ = Card::none;
  std::string cardSender_;
  uint64_t cardRevision_ = 0;
  QTimer* pruneTimer_ = nullptr;
  std::vector<std::string> pruneRest_;  // what a prune under way has still to drop
};
