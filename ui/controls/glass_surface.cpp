/*
 * Fills a rounded shape in the palette's window colour and strokes its edge, while a graphics
 * effect set in the constructor adds the shadow. paintEvent turns the widget's current rectangle
 * into a path with outline and hands it to paintSurface. Both helpers are static and keep no
 * state; setSolid changes only the opacity paintEvent passes.
 */
#include "ui/controls/glass_surface.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include <algorithm>

QelGlassSurface::QelGlassSurface(Shape shape, double cornerRadius, bool interactive, QWidget* parent)
    : QWidget(parent), shape_(shape), cornerRadius_(cornerRadius), interactive_(interactive) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, int(shadowOpacity * 255 + 0.5)));
  shadow->setBlurRadius(shadowBlur * 2);  // Qt's radius spans the whole blur, twice the sigma-like radius
  shadow->setOffset(0, shadowOffsetY);
  setGraphicsEffect(shadow);
}

QPainterPath QelGlassSurface::outline(const QRectF& rect, Shape shape, double cornerRadius) {
  QPainterPath path;
  // A capsule takes half its shorter side, so 120 × 40 gives 20. A rounded rectangle's radius is
  // held to half of each side: 16 at 200 × 24 becomes 12.
  const double radius = shape == Shape::capsule ? std::min(rect.width(), rect.height()) / 2
                                                : std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void QelGlassSurface::paintSurface(QPainter& painter, const QPainterPath& outline,
                                   const QPalette& palette, double opacity) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette.color(QPalette::Window);
  fill.setAlphaF(float(opacity));
  painter.fillPath(outline, fill);
  QColor line = palette.color(QPalette::WindowText);
  line.setAlphaF(hairlineOpacity);
  // A centred stroke inset by half its width lies wholly inside the edge.
  const QRectF bounds = outline.boundingRect();
  const double inset = hairlineWidth / 2;
  // Scaling works about the origin, so the outline is centred there first and moved back
  // afterwards. At 100 wide the factor is 99.5 / 100, which brings each side in by 0.25.
  QPainterPath inner = outline.translated(-bounds.center());
  QTransform shrink;
  shrink.scale((bounds.width() - 2 * inset) / std::max(1.0, bounds.width()),
               (bounds.height() - 2 * inset) / std::max(1.0, bounds.height()));
  inner = shrink.map(inner).translated(bounds.center());
  painter.setPen(QPen(line, hairlineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(inner);
  painter.restore();
}

void QelGlassSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSurface(painter, outline(QRectF(rect()), shape_, cornerRadius_), palette(), solid_ ? 1.0 : fillOpacity);
}

void QelGlassSurface::setSolid(bool solid) {
  if (solid == solid_) return;
  solid_ = solid;
  update();
}
