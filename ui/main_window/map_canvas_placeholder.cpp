/*
 * Turns the world's boundary rings into one path in map coordinates, and fits it into the widget
 * through a camera. A changed map rebuilds the path and then the camera; a resize needs only the
 * camera. Painting reads both and changes neither.
 */
#include "ui/main_window/map_canvas_placeholder.h"

#include <QtGui/QPainter>

#include <algorithm>

#include "map/map_palette_appearance.h"
#include "world/world.h"

QelMapCanvasPlaceholder::QelMapCanvasPlaceholder(QelWorld& world,
                                                 std::function<void(const QelMapCamera&)> cameraChanged,
                                                 QWidget* parent)
    : QWidget(parent), world_(world), cameraChanged_(std::move(cameraChanged)) {
  setObjectName(QStringLiteral("mapCanvas"));
  // Qt does not clear the background for this widget, so paintEvent has to go on filling the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&world_, &QelWorld::mapChanged, this, [this] {
    rebuild();
    updateCamera();
    update();
  });
  rebuild();
}

void QelMapCanvasPlaceholder::rebuild() {
  boundaries_ = QPainterPath();
  const QelMercatorProjection& projection = world_.map();
  for (const QelBoundary& ring : world_.boundaries()) {
    bool first = true;
    for (const QelLocation& location : ring.locations) {
      const auto point = projection.point(location);
      // A location that cannot be projected ends its ring: the points before it are closed into a
      // shape, the rest dropped.
      if (!point) break;
      if (first) boundaries_.moveTo(point->x, point->y);
      else boundaries_.lineTo(point->x, point->y);
      first = false;
    }
    if (!first) boundaries_.closeSubpath();
  }
}

void QelMapCanvasPlaceholder::updateCamera() {
  // The whole map fitted into the view, centred.
  const QelMercatorProjection& projection = world_.map();
  const double mapWidth = std::max(1.0, projection.width);
  const double mapHeight = std::max(1.0, projection.height);
  QelMapCamera camera;
  camera.viewSize = QSizeF(width(), height());
  camera.zoom = std::max(1e-6, std::min(width() / mapWidth, height() / mapHeight));
  // A map of 1000 by 500 in a view of 800 by 600 gets zoom 0.8 and offset (0, -100): it starts 100
  // pixels below the top.
  camera.offset = QPointF((mapWidth * camera.zoom - width()) / 2, (mapHeight * camera.zoom - height()) / 2);
  if (camera == camera_) return;
  camera_ = camera;
  if (cameraChanged_) cameraChanged_(camera_);
}

void QelMapCanvasPlaceholder::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateCamera();
}

void QelMapCanvasPlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool dark = QelMapPaletteAppearance::match(palette()) == QelAppearance::dark;
  painter.fillRect(rect(), dark ? QColor(0x14, 0x1A, 0x22) : QColor(0xDC, 0xE4, 0xEC));
  if (boundaries_.isEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  // Translated before scaling, because the offset is in view pixels: a view position is the map
  // position times zoom, minus the offset.
  painter.translate(-camera_.offset);
  painter.scale(camera_.zoom, camera_.zoom);
  painter.setBrush(dark ? QColor(0x22, 0x2B, 0x36) : QColor(0xF4, 0xF1, 0xEA));
  QPen pen(dark ? QColor(0x4A, 0x56, 0x66) : QColor(0xA8, 0xB2, 0xBE), 0.8);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawPath(boundaries_);
}
