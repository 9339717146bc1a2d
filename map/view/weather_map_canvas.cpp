/*
 * Paints one weather snapshot in two passes. The first moves and scales the painter to map space
 * and lays down the radar, then the advisories, then the restrictions, each over the one before.
 * The second works in screen coordinates and puts the lightning marks on top, at sizes that do not
 * follow the zoom. In map space, lengths meant to stay constant on screen are divided by the zoom,
 * so the zoom passed along must be non-zero and match the painter's scale.
 */
#include "map/view/weather_map_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QTransform>

#include <cmath>
#include <utility>
#include <vector>

namespace weather_map_canvas_detail {

// In screen points. It has to exceed what is drawn outside an overlay's geometry, at most a dot's
// radius of 4, or shapes would vanish while their edge is still in view.
constexpr double kOverlayMargin = 20;
constexpr double kLightningMargin = 8;

// `width` is in screen points and the painter's scale multiplies it back. With width 1.5 at zoom 3
// the pen is 0.5 map units wide; the dash of 6 / 1.5 = 4 pen widths is 2 map units, which is 6
// points on screen.
QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, bool dashed, double zoom) {
  QPen p(colour, width / zoom, Qt::SolidLine, cap, Qt::RoundJoin);
  p.setMiterLimit(10);
  if (dashed) p.setDashPattern({6 / width, 4 / width});  // in pen widths: 6 drawn, 4 left
  return p;
}

void drawOverlay(QPainter& painter, const QelWeatherLayer::Overlay& overlay, const QRectF& visible, double zoom,
                 const QColor& colour, double fillOpacity, bool dashed) {
  const double margin = kOverlayMargin / zoom;
  const QRectF grown = visible.adjusted(-margin, -margin, margin, margin);
  // The control points' rectangle is cheaper than exact bounds and never smaller, so at worst a
  // curve just out of view is drawn for nothing.
  if (!overlay.area.isEmpty() && overlay.area.controlPointRect().intersects(grown)) {
    QColor fill = colour;
    // Only the fill is made translucent; the outline, stroked afterwards, keeps the full colour.
    fill.setAlphaF(float(fillOpacity));
    painter.fillPath(overlay.area, fill);
    painter.strokePath(overlay.area, pen(colour, 1.5, Qt::FlatCap, dashed, zoom));
  }
  if (!overlay.lines.isEmpty() && overlay.lines.controlPointRect().intersects(grown))
    painter.strokePath(overlay.lines, pen(colour, 2, Qt::RoundCap, dashed, zoom));
  const double radius = 4 / zoom;
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  for (const auto& point : overlay.points)
    if (grown.contains(point)) painter.drawEllipse(point, radius, radius);
}

}  // namespace weather_map_canvas_detail

const QPainterPath& WeatherMapCanvas::lightningGlyph() {
  // Built once, on first use, and shared from then on. The bolt is symmetric about the origin, so
  // scaling it leaves its middle on the strike.
  static const QPainterPath glyph = [] {
    QPainterPath p;
    p.moveTo(1.5, -6);
    p.lineTo(-3, 1);
    p.lineTo(0, 1);
    p.lineTo(-1.5, 6);
    p.lineTo(3, -1);
    p.lineTo(0, -1);
    p.closeSubpath();
    p.setFillRule(Qt::WindingFill);
    return p;
  }();
  return glyph;
}

WeatherMapCanvas::Colours WeatherMapCanvas::colours(const QelMapPalette& palette) {
  if (palette == QelMapPalette::dark())
    return {QColor(255, 225, 77), QColor(224, 179, 65), QColor(255, 138, 61)};
  return {QColor(230, 184, 0), QColor(176, 125, 0), QColor(217, 96, 11)};
}

void WeatherMapCanvas::drawRadar(QPainter& painter, const QRectF& visible, const QelWeatherLayer& layer,
                                 const QelMapPalette& palette) {
  // Read before the transform is reset below; the rectangles are mapped by hand from it.
  const QTransform toDevice = painter.worldTransform();
  const auto radarColours = palette.radarColors();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Qt orders the transform types, so this catches rotation, shear and perspective, under which a
  // run is no longer an upright rectangle that could be rounded to pixels.
  if (toDevice.type() > QTransform::TxScale) {
    // Never on the map, which only moves and scales; drawn plainly all the same.
    for (int i = 0; i < QelWeatherLayer::kRadarLevels; ++i) {
      const auto& level = layer.radar[size_t(i)];
      if (level.isEmpty() || !level.bounds.intersects(visible)) continue;
      painter.setBrush(radarColours.value(i));
      painter.drawRects(level.rectangles.data(), int(level.rectangles.size()));
    }
    painter.restore();
    return;
  }
  // Each edge is rounded to a pixel boundary on its own, so runs that touch in map space share
  // their edge on screen: no seams, no doubled translucency, and runs thinner than a pixel only
  // show where they cover a pixel's centre. Antialiasing 100,000 rectangles costs a second.
  const double sx = toDevice.m11(), sy = toDevice.m22(), dx = toDevice.dx(), dy = toDevice.dy();
  std::vector<QRect> pixels;
  // The rectangles are already in painted coordinates; with the transform left on they would be
  // mapped twice.
  painter.resetTransform();
  for (int i = 0; i < QelWeatherLayer::kRadarLevels; ++i) {
    const auto& level = layer.radar[size_t(i)];
    if (level.isEmpty() || !level.bounds.intersects(visible)) continue;
    pixels.clear();
    for (const QRectF& r : level.rectangles) {
      if (!r.intersects(visible)) continue;
      double left = r.left() * sx + dx, right = r.right() * sx + dx;
      double top = r.top() * sy + dy, bottom = r.bottom() * sy + dy;
      // A negative scale swaps the edges, and the size test below would then drop every run.
      if (left > right) std::swap(left, right);
      if (top > bottom) std::swap(top, bottom);
      // With scale 1 and no shift, a run from 0.4 to 2.6 becomes 0 to 3, and its neighbour from
      // 2.6 to 2.9 becomes 3 to 3 and is dropped.
      const int x0 = int(std::lround(left)), x1 = int(std::lround(right));
      const int y0 = int(std::lround(top)), y1 = int(std::lround(bottom));
      if (x1 > x0 && y1 > y0) pixels.emplace_back(x0, y0, x1 - x0, y1 - y0);
    }
    painter.setBrush(radarColours.value(i));
    painter.drawRects(pixels.data(), int(pixels.size()));
  }
  // Also brings back the map-space transform, which the overlays drawn next depend on.
  painter.restore();
}

void WeatherMapCanvas::drawWeather(QPainter& painter, const QRectF& visible, double zoom, const QelWeatherLayer& layer,
                                   const QelMapPalette& palette) {
  using namespace weather_map_canvas_detail;
  drawRadar(painter, visible, layer, palette);
  // Leaves the hint, pen and brush changed on the painter; draw() wraps the call in save and
  // restore for that.
  painter.setRenderHint(QPainter::Antialiasing);
  const Colours c = colours(palette);
  for (const auto& overlay : layer.advisories) {
    const bool airmet = overlay.kind == QelFisbKind::airmet || overlay.kind == QelFisbKind::gAirmet;
    // The two airmet kinds share a colour, and the dashes tell them apart.
    drawOverlay(painter, overlay, visible, zoom, airmet ? c.airmet : c.sigmet, 0.06,
                overlay.kind == QelFisbKind::gAirmet);
  }
  for (const auto& overlay : layer.restrictions)
    drawOverlay(painter, overlay, visible, zoom, palette.emergency, 0.14, false);
}

void WeatherMapCanvas::draw(QPainter& painter, const WeatherMapSnapshot& snapshot, QSizeF size) {
  using namespace weather_map_canvas_detail;
  if (!snapshot.layer) return;
  const double zoom = snapshot.zoom;
  painter.save();
  // Qt applies the later call first: a point is scaled, then moved. At zoom 2 and offset 100, map
  // x 80 lands at 160 - 100 = 60.
  painter.translate(-snapshot.offset);
  painter.scale(zoom, zoom);
  const QRectF visible(snapshot.offset / zoom, QSizeF(size.width() / zoom, size.height() / zoom));
  drawWeather(painter, visible, zoom, *snapshot.layer, snapshot.palette);
  painter.restore();

  if (snapshot.layer->lightning.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF screen = QRectF(QPointF(0, 0), size).adjusted(-kLightningMargin, -kLightningMargin, kLightningMargin,
                                                              kLightningMargin);
  const QColor fill = colours(snapshot.palette).lightning;
  QPen outline(snapshot.palette.halo, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  outline.setMiterLimit(10);
  for (const auto& strike : snapshot.layer->lightning) {
    // The same mapping as the transform above, done by hand so that the mark itself is not scaled
    // by the zoom.
    const QPointF at = strike.point * zoom - snapshot.offset;
    if (!screen.contains(at)) continue;
    const double scale = strike.isHeavy ? 1.2 : 0.9;
    QTransform transform;
    transform.translate(at.x(), at.y());
    transform.scale(scale, scale);
    // The path is scaled rather than the painter, so the halo is equally wide on heavy and light
    // strikes.
    const QPainterPath mark = transform.map(lightningGlyph());
    // The stroke is centred on the edge and the fill then covers its inner half, leaving 1.25
    // points of halo outside.
    painter.strokePath(mark, outline);
    painter.fillPath(mark, fill);
  }
  painter.restore();
}
