#pragma once
// The "Map" menu of one window: zoom and centre its map, open its traffic or layers panel (while
// the window has a history search, focus that search instead and leave "Layers" off), and switch
// three display settings of the world. Map items act on the controller the window publishes when chosen and do nothing while
// it has none (they stay enabled, as in every window). The switches write the same settings as
// the layers panel and show their current values, so every window's menu follows any writer.
//
// Main thread only.

#include <QtCore/QObject>

#include "app/menu_focused_values.h"
#include "world/world_settings.h"

class QAction;
class QMenu;
class QelWorld;

class QelMapCommands : public QObject {
  Q_OBJECT

 public:
  static constexpr double kZoomInFactor = 2.0;
  static constexpr double kZoomOutFactor = 0.5;

  // Builds the items into `menu` (which also becomes the commands' parent).
  QelMapCommands(QelWorld& world, QelMenuFocusedValues focused, QMenu& menu);

  QAction* zoomIn() const { return zoomIn_; }
  QAction* zoomOut() const { return zoomOut_; }
  QAction* centerOnMe() const { return centerOnMe_; }
  // "Search History" is shown while the window has a history search, "Traffic" otherwise; the
  // hidden one is not live (they share Ctrl+F).
  QAction* traffic() const { return traffic_; }
  QAction* searchHistory() const { return searchHistory_; }
  QAction* layers() const { return layers_; }
  QAction* labels() const { return labels_; }
  QAction* trails() const { return trails_; }
  QAction* inactiveTraffic() const { return inactive_; }

  // Brings enabled states and check marks up to date (before the menu opens, when the window
  // is activated, and when a window publishes a new value).
  void refresh();

 private:
  QAction* addToggle(QMenu& menu, const QString& text, QelWorldSettings::Key key, Qt::Key digit);
  void toggle(QelWorldSettings::Key key);
  void updateChecks();

  QelWorld& world_;
  QelMenuFocusedValues focused_;
  QAction* zoomIn_ = nullptr;
  QAction* zoomOut_ = nullptr;
  QAction* centerOnMe_ = nullptr;
  QAction* traffic_ = nullptr;
  QAction* searchHistory_ = nullptr;
  QAction* layers_ = nullptr;
  QAction* labels_ = nullptr;
  QAction* trails_ = nullptr;
  QAction* inactive_ = nullptr;
};
