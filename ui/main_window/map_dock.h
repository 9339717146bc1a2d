#pragma once
// The map window's dock: the capsule of large entries floating at the bottom centre of the map.
// It is the way into the window's panels (Traffic, Weather, Messages, Layers: in-window panels
// anchored over their entries) and into the History and Sources windows; More holds Settings, the
// set-up guide, the maker's other apps and clearing the map. Its entries come from QelDockLayout.
//
// The entries carry live figures: the Traffic count (red when a target declares an emergency),
// the datalink messages of the last ten minutes, a green Weather dot while FIS-B uplinks arrive
// and a Sources dot summing up the connections. They are recomputed whenever something they read
// changes in the world (tracks, source statuses, configured sources, FIS-B, datalink) and never on
// a timer: the ten-minute and thirty-second windows move on with the clock only at such changes.
//
// The open panel is the controller's: the dock only sets it, highlights the entry of whatever
// panel is open and shows that panel's popover; a press outside a popover closes it only while
// it is still the open panel.
//
// Main thread only.

#include <QtCore/QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "map/map_controller.h"
#include "model/source_config.h"
#include "model/track_snapshot.h"
#include "sources/source_status.h"
#include "ui/controls/glass_surface.h"
#include "ui/main_window/dock_layout.h"
#include "ui/theme/theme.h"

class QMenu;
class QAction;
class QHBoxLayout;
class QelDockItem;
class QelDockPopover;
class QelWorld;

class QelMapDock : public QelGlassSurface {
  Q_OBJECT

 public:
  using Item = QelDockLayout::Item;
  using Panel = QelMapController::Panel;

  enum class SourcesSummary { noSourcesOn, allConnected, someConnected, notConnected };
  // A More-menu action carrying this property set to true is destructive: drawn in the theme's red.
  static constexpr const char* kDestructiveProperty = "destructive";

  // What the window does for the dock.
  struct Actions {
    std::function<void()> onSetupGuide;
    std::function<void()> onOurApps;  // empty: the More menu has no "Our Apps"
    std::function<void()> onClearMap;
    std::function<void()> openHistory;
    std::function<void()> openSources;
    std::function<void()> openSettings;
  };

  // How the dock reads the datalink and FIS-B stores; until they are handed in the Messages
  // entry counts nothing and the Weather dot stays grey.
  struct Stores {
    // Messages received at or after `now` minus `minutes`.
    std::function<int64_t(int minutes, QelDate now)> recentMessageCount;
    // When the latest UAT uplink was filed, if any.
    std::function<std::optional<QelDate>()> lastFisbUplink;
  };

  // Makes a panel's view; null (or no factory) gives the built-in one: the traffic list, the layers
  // panel, the messages panel, or an empty titled panel for the panels whose views the window does
  // not have.
  using PanelFactory = std::function<QWidget*(Panel panel, QelWorld& world, QelMapController& controller)>;

  static constexpr int kSpacing = 2;
  static constexpr int kHorizontalPadding = 8;
  static constexpr int kVerticalPadding = 2;
  static constexpr int kRecentMessageMinutes = 10;
  static constexpr double kWeatherFreshSeconds = 30;

  QelMapDock(QelWorld& world, QelMapController& controller, Actions actions, QWidget* parent = nullptr);
  ~QelMapDock() override;

  void setStores(Stores stores);
  void setPanelFactory(PanelFactory factory);
  // The widget the panels float in (the window's root); the dock's window when none is given.
  void setPanelHost(QWidget* host);

  // Figures, each a pure function of what it is given.
  // Live targets: every track but the user's own GPS position and OGN receiver stations.
  static int64_t liveTrafficCount(const QelTrackList& tracks);
  // A hijack, radio-failure or emergency squawk, a declared aircraft emergency, an APRS Mic-E
  // "Emergency" or a drone in emergency status.
  static bool hasEmergency(const QelTrackList& tracks);
  // A FIS-B source is configured, enabled or not.
  static bool hasWeatherSource(const std::vector<QelNetworkConfig>& configs);
  // Green while the last uplink is less than 30 s old, else grey.
  static QelThemeTint weatherStatus(std::optional<QelDate> lastUplink, QelDate now);
  static SourcesSummary sourcesSummary(const std::vector<QelNetworkConfig>& configs,
                                       const std::unordered_map<QelUuid, QelSourceStatus>& status);
  static QString summaryText(SourcesSummary summary);
  static QelThemeTint summaryTint(SourcesSummary summary);
  // The panel an entry opens, if it opens one.
  static std::optional<Panel> panelOf(Item item);

  // Opens a panel (setting the one already open changes nothing).
  void show(Panel panel);
  // Presses an entry as the user would (More opens its menu).
  void press(Item item);

  const QelDockLayout& layout() const { return layout_; }
  QelDockItem* item(Item item) const;
  // The open panel's popover and its panel, if one is shown.
  QelDockPopover* popover() const;
  std::optional<Panel> popoverPanel() const { return popover() ? popoverPanel_ : std::nullopt; }

  int64_t trafficCount() const { return trafficCount_; }
  bool trafficEmergency() const { return emergency_; }
  int64_t messagesCount() const { return messagesCount_; }
  SourcesSummary summary() const { return summary_; }

  // Recomputes every figure and the entries from the world.
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildMoreMenu();
  // The More menu's symbols in the colours of the current appearance.
  void paintMenuIcons();
  void updateActive();
  void updatePopover();
  QWidget* makePanel(Panel panel);

  QelWorld& world_;
  QelMapController& controller_;
  Actions actions_;
  Stores stores_;
  PanelFactory panelFactory_;
  QPointer<QWidget> panelHost_;
  QelDockLayout layout_{false, false};
  QHBoxLayout* row_;
  std::array<QelDockItem*, 7> items_{};
  QMenu* moreMenu_ = nullptr;
  QPointer<QelDockPopover> popover_;
  std::optional<Panel> popoverPanel_;

  int64_t trafficCount_ = 0;
  bool emergency_ = false;
  int64_t messagesCount_ = 0;
  SourcesSummary summary_ = SourcesSummary::noSourcesOn;
};
