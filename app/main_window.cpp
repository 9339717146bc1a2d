#include "app/main_window.h"

#include "app/app_root_view.h"

QelMainWindow::QelMainWindow(QelWorld& world, QWidget* parent)
    : QMainWindow(parent), root_(new AppRootView(world, this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Tolvane"));
  setCentralWidget(root_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kDefaultWidth, kDefaultHeight);
}
