#pragma once
// The History window's root view: the search panel in a sidebar and, beside it, a map of its own on
// which the past is replayed from the session's player, with the location and zoom buttons, the
// open sighting's card, the timeline and, while recording is off or paused, a banner floating
// over it.
//
// The view owns the window's session (player, search model, map controller) and wires it to the
// panel, the map, the keys and the menus: the map's visible area goes to the session; the search
// model's kind and source narrow the player's activity; the world's display settings and hidden
// sources make the player's map filter. Keys, while the map pane has the focus: Space plays or
// pauses (a held Space does not toggle again), Left and Right step a minute (Shift: ten), and
// may repeat. The session starts when the view is shown and stops when it is hidden. Opening,
// switching and closing the card (a change of the open card's sighting) slide it in from the top
// edge and out again while it fades; a newer card of the same sighting replaces it in place.
// Main thread.

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/history_camera_watcher.h"
#include "history/history_area.h"
#include "history/history_days.h"
#include "history/history_status.h"
#include "history/qt/replay/history_player_entry.h"
#include "history/qt/replay/history_session.h"
#include "map/map_camera.h"

class QLabel;
class QelBrowserSheet;
class QelCardTransition;
class QSplitter;
class QelClusterButton;
class QelControlCluster;
class QelHistory;
class QelHistoryAccess;
class QelHistoryCardContext;
class QelHistorySearchView;
class QelHistoryTimeline;
class QelInspectorCard;
class QelMapView;
class QelTrackPath;
class QelWorld;

class QelHistoryView : public QWidget {
  Q_OBJECT

 public:
  // `access` null: the world's history through the facade.
  explicit QelHistoryView(QelWorld& world, std::unique_ptr<QelHistoryAccess> access = nullptr,
                          QWidget* parent = nullptr);
  ~QelHistoryView() override;

  QelHistorySession& session() { return *session_; }
  QelMapView* map() const { return map_; }
  QelControlCluster* cluster() const { return cluster_; }
  // Null while there is no banner or no card.
  QLabel* banner() const;
  QelInspectorCard* card() const { return card_; }
  // The card's slides in and out; finishing them shows where they end.
  const std::map<QString, QRect>& controlFrames() const { return controlFrames_; }

  // The day browser's choice: the day's noon when it is over, else ten minutes ago.
  void chooseDay(const QelHistoryDay& day);
  // Moves the keyboard focus into the search field.
  void focusSearch();
  // Shows a page in the in-app browser sheet; none closes it.
  void setBrowserUrl(std::optional<QUrl> url);

  static constexpr int kSidebarMinimum = 280;
  static constexpr int kSidebarIdeal = 300;
  static constexpr int kSidebarMaximum = 420;
  static constexpr int kCompactWidth = 600;

  // "Record History is off: ..." or the paused or read-only message; none otherwise.
  static std::optional<QString> bannerText(bool recordHistory, const QelHistoryStatus& status);
  // The replayed map's filter from the world's settings and sources.
  static QelHistoryMapFilter mapFilter(const QelWorld& world);
  // The time the day browser's choice moves to.
  static int64_t dayTime(const QelHistoryDay& day, int64_t now);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool handleKey(QKeyEvent* event);
  void layoutOverlays();
  void reportArea();
  void updateTimeline();
  void updateBanner();
  void updateCard();
  void updateObstacles();
  void setFrame(const QString& key, std::optional<QRect> frame);

  QelWorld& world_;
  QelHistory& history_;
  std::unique_ptr<QelHistoryAccess> access_;
  std::unique_ptr<QelHistorySession> session_;
  QelTrackPath* trackCache_;
  QSplitter* splitter_;
  QelHistorySearchView* search_;
  QWidget* pane_;
  QelMapView* map_;
  QelControlCluster* cluster_;
  QelClusterButton* centerOnMe_;
  QelHistoryTimeline* timeline_;
  QWidget* bannerBox_;
  QLabel* bannerText_;
  QelInspectorCard* card_ = nullptr;
  QelCardTransition* cardTransition_;
  // The sighting whose card is shown; none while no card is.
  std::optional<int64_t> cardSighting_;
  // Owned by the card's inspector, which reads it as long as it is drawn (also while it leaves).
  QPointer<QelHistoryCardContext> cardContext_;
  std::map<QString, QRect> controlFrames_;
  QelHistoryCameraWatcher cameraWatcher_;
  QelBrowserSheet* browserSheet_ = nullptr;
  QTimer pruneTimer_;
  bool started_ = false;
};
