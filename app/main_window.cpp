/*
 * Builds a window around one root view and looks up its map controller on demand.
 */
#include "app/main_window.h"

#include "app/app_root_view.h"
#include "ui/main_window/map_root_view.h"

QelMainWindow::QelMainWindow(QelWorld& world, QWidget* parent)
    : QMainWindow(parent), root_(new AppRootView(world, this)) {
  // Closing deletes the window, so it must live on the heap.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Tolvane"));
  setCentralWidget(root_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kDefaultWidth, kDefaultHeight);
}

QelMapController* QelMainWindow::mapController() const {
  QelMapRootView* map = root_->mapRoot();
  return map ? &map->controller() : nullptr;
}
