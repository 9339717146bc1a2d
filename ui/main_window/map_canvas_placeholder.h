#pragma once
// PLACEHOLDER, to be replaced by the map view widget of map/view once it exists: a plain canvas
// that draws the base map's boundary rings fitted into the window, so the main window has a map
// behind its controls meanwhile. It writes the window's camera the way the map view will (zoom,
// offset, size), so the scale bar reads right. It draws no tracks and ignores camera requests
// and obstacles.

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <functional>

#include "map/map_camera.h"

class QelWorld;

class QelMapCanvasPlaceholder : public QWidget {
  Q_OBJECT

 public:
  // `cameraChanged` receives every camera the canvas shows.
  QelMapCanvasPlaceholder(QelWorld& world, std::function<void(const QelMapCamera&)> cameraChanged,
                          QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void updateCamera();

  QelWorld& world_;
  std::function<void(const QelMapCamera&)> cameraChanged_;
  QPainterPath boundaries_;  // in map coordinates
  QelMapCamera camera_;
};
