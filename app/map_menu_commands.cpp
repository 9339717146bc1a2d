#include "app/map_menu_commands.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>

#include "map/map_controller.h"
#include "ui/controls/search_field.h"
#include "ui/traffic/traffic_view.h"
#include "world/world.h"

QelMapCommands::QelMapCommands(QelWorld& world, QelMenuFocusedValues focused, QMenu& menu)
    : QObject(&menu), world_(world), focused_(std::move(focused)) {
  using Panel = QelMapController::Panel;
  const auto request = [this](QelMapController::CameraAction action) {
    if (QelMapController* controller = focused_.controller()) controller->request(action);
  };
  // Sets, never toggles: choosing the open panel's item keeps it open.
  const auto openPanel = [this](Panel panel) {
    if (QelMapController* controller = focused_.controller()) controller->setPanel(panel);
  };

  zoomIn_ = menu.addAction(tr("Zoom In"), this,
                           [request] { request(QelMapController::CameraAction::zoom(kZoomInFactor)); });
  // Ctrl++ as the desktop's applications zoom, Ctrl+= for the same key without Shift.
  zoomIn_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
  zoomOut_ = menu.addAction(tr("Zoom Out"), this,
                            [request] { request(QelMapController::CameraAction::zoom(kZoomOutFactor)); });
  zoomOut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  centerOnMe_ = menu.addAction(tr("Center on Me"), this,
                               [request] { request(QelMapController::CameraAction::centerOnMe()); });
  centerOnMe_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  menu.addSeparator();

  // "Search History" and "Traffic" share Ctrl+F; only the visible one of the two is live, and
  // which one is visible follows whether the window has a history search right now.
  searchHistory_ = menu.addAction(tr("Search History"), this, [this] {
    if (focused_.historySearchPresent()) focused_.focusHistorySearch();
  });
  searchHistory_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  // Opened by its key, Traffic is there to be searched: the caret goes into its search field.
  traffic_ = menu.addAction(tr("Traffic"), this, [this, openPanel] {
    openPanel(Panel::traffic);
    QWidget* bar = qobject_cast<QWidget*>(parent()) ? static_cast<QWidget*>(parent())->parentWidget() : nullptr;
    if (auto* view = bar ? bar->window()->findChild<QelTrafficView*>() : nullptr)
      if (auto* search = view->findChild<QelSearchField*>()) search->setFocus(Qt::ShortcutFocusReason);
  });
  traffic_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  layers_ = menu.addAction(tr("Layers"), this, [this, openPanel] {
    if (!focused_.historySearchPresent()) openPanel(Panel::layers);
  });
  layers_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  menu.addSeparator();

  labels_ = addToggle(menu, tr("Labels"), QelWorldSettings::Key::showLabels, Qt::Key_1);
  trails_ = addToggle(menu, tr("Trails"), QelWorldSettings::Key::showTrails, Qt::Key_2);
  inactive_ = addToggle(menu, tr("Inactive Traffic"), QelWorldSettings::Key::showInactive, Qt::Key_3);

  for (QAction* action : menu.actions())
    if (!action->isSeparator()) action->setShortcutContext(Qt::WindowShortcut);
  connect(&menu, &QMenu::aboutToShow, this, &QelMapCommands::refresh);
  connect(&world_, &QelWorld::settingChanged, this, &QelMapCommands::updateChecks);
  refresh();
}

QAction* QelMapCommands::addToggle(QMenu& menu, const QString& text, QelWorldSettings::Key key, Qt::Key digit) {
  QAction* action = menu.addAction(text, this, [this, key] { toggle(key); });
  action->setCheckable(true);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | digit));
  return action;
}

void QelMapCommands::toggle(QelWorldSettings::Key key) {
  // Writes the opposite of what is stored, not of the check mark, which another window's write
  // may have left behind.
  world_.setSetting(key, !world_.setting(key));
  updateChecks();
}

void QelMapCommands::updateChecks() {
  labels_->setChecked(world_.setting(QelWorldSettings::Key::showLabels));
  trails_->setChecked(world_.setting(QelWorldSettings::Key::showTrails));
  inactive_->setChecked(world_.setting(QelWorldSettings::Key::showInactive));
}

void QelMapCommands::refresh() {
  const bool searching = focused_.historySearchPresent();
  searchHistory_->setVisible(searching);
  traffic_->setVisible(!searching);
  layers_->setEnabled(!searching);
  updateChecks();
}
