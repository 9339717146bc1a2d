#pragma once
// The main window's content once the base map has loaded: the map over the whole window with the
// window's controls floating over it — the location and zoom cluster (top right), the card column
// (top left: the selected track's card, else the welcome card while nothing is configured), the
// scale bar (bottom left) and the dock (bottom centre). It owns the window's map state (controller,
// camera, trail cache), collects the controls' frames as obstacles for the map's labels, prunes
// the trail cache every ten minutes and clears the map after confirmation. Opening the History and
// Sources windows is the application's business: the view asks through signals.
//
// Main thread only.

#include <QtCore/QRect>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "map/map_camera.h"
#include "model/track_kind.h"
#include "world/track_publication.h"

class QTimer;
class QelClusterButton;
class QelControlCluster;
class QelMapController;
class QelScaleBarView;
class QelTrackPath;
class QelWelcomeCard;
class QelWorld;
struct QelTrack;

class QelMapRootView : public QWidget {
  Q_OBJECT

 public:
  // What the Sources window is asked to start with.
  enum class SourcesRequest { addReceiver, addInternetSource };

  // Builds the card for a selected track (the track inspector); null: a plain card.
  using InspectorFactory = std::function<QWidget*(const QelTrack& track, QelMapRootView& root)>;

  static constexpr double kCardColumnWidth = 340;
  static constexpr double kPadding = 14;
  static constexpr int kPruneIntervalMs = 600 * 1000;
  static constexpr int kLinkDelayMs = 450;
  // Used when the settings hold no https "setupGuideUrl".
  static constexpr const char* kDefaultSetupGuideUrl = "https://vomri.com/tolvane/setup-guide";

  explicit QelMapRootView(QelWorld& world, QWidget* parent = nullptr);
  ~QelMapRootView() override;

  QelMapController& controller() const { return *controller_; }
  QelTrackPath& trackCache() const { return *trackCache_; }
  const QelMapCamera& camera() const { return camera_; }
  void setCamera(const QelMapCamera& camera);
  QelWorld& world() const { return world_; }
  void setInspectorFactory(InspectorFactory factory);

  // The track the card column shows for a selection: the first in `tracks` (selection order)
  // whose sender is the selected one. The controller names its selection by sender; ids are
  // random per track and never match it.
  static QelTrackRef selectedTrack(const QelTrackList& tracks, const std::optional<std::string>& selected);
  // The identifier the History window searches for a track's sender: an internet sender without
  // its "@net" suffix and with its escapes undone; any other sender as it is.
  static QString historyIdentifier(const std::string& sender);

  // The card column's current content: the track card, the welcome card or nothing.
  enum class Card { none, track, welcome };
  Card card() const { return card_; }
  QWidget* cardWidget() const { return cardWidget_; }
  QelWelcomeCard* welcomeCard() const;
  QelControlCluster* controlCluster() const { return cluster_; }
  QelClusterButton* centerOnMeButton() const { return centerOnMe_; }
  QelClusterButton* zoomInButton() const { return zoomIn_; }
  QelClusterButton* zoomOutButton() const { return zoomOut_; }
  QelScaleBarView* scaleBar() const { return scaleBar_; }
  QWidget* mapWidget() const { return map_; }
  // Hosts the dock; the dock's own widget goes in here.
  QWidget* dockHost() const { return dockHost_; }

  // Frames of the floating controls in global coordinates, by key ("controls", "card", "scale",
  // "dock"), and the obstacles handed to the map (the frames, then the title-bar strip when the
  // map reaches under one).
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
  // Asks "Clear the map?"; clearMap() does it.
  void confirmClearMap();
  void clearMap();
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateCardColumn();
  void updateLocationButton();
  void layoutOverlays();
  void trackFrame(QWidget* widget, const QString& key);
  void recordFrame(QWidget* widget);
  QWidget* makeTrackCard(const QelTrack& track);

  QelWorld& world_;
  QelMapController* controller_;
  QelTrackPath* trackCache_;
  QelMapCamera camera_;
  std::optional<QUrl> browserUrl_;
  std::map<QString, QRect> controlFrames_;
  std::map<QWidget*, QString> frameKeys_;
  QUrl setupGuideUrl_;
  InspectorFactory inspectorFactory_;

  QWidget* map_ = nullptr;
  QelControlCluster* cluster_ = nullptr;
  QelClusterButton* centerOnMe_ = nullptr;
  QelClusterButton* zoomIn_ = nullptr;
  QelClusterButton* zoomOut_ = nullptr;
  QelScaleBarView* scaleBar_ = nullptr;
  QWidget* dockHost_ = nullptr;
  QWidget* cardWidget_ = nullptr;
  Card card_ = Card::none;
  std::string cardSender_;
  uint64_t cardRevision_ = 0;
  QTimer* pruneTimer_ = nullptr;
};
