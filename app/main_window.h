#pragma once
// One main map window: the root view (launch view, map or load error) under the window's menus.
// The user may open several; all show the one world. At least 640 × 480, 1200 × 800 at first.

#include <QtWidgets/QMainWindow>

class AppRootView;
class QelMapController;
class QelWorld;

class QelMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 640;
  static constexpr int kMinimumHeight = 480;
  static constexpr int kDefaultWidth = 1200;
  static constexpr int kDefaultHeight = 800;

  explicit QelMainWindow(QelWorld& world, QWidget* parent = nullptr);
  AppRootView* root() const { return root_; }
  // The window's map controller once the map is up; null before (and after a load error).
  QelMapController* mapController() const;

 private:
  AppRootView* root_;
};
