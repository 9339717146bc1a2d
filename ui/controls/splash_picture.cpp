/*
 * Paints the launch scene as vector shapes and works out where it lands in a target of another
 * shape. The paint method asks the placement method for a rectangle, maps a fixed design box onto
 * it, then layers sky, rings, land, mast and targets from back to front. Later shapes cover
 * earlier ones, so the drawing order matters. The painter's state is saved first and restored at
 * the end.
 */
#include "ui/controls/splash_picture.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <algorithm>

#include "ui/theme/theme.h"

QRectF QelSplashPicture::placed(const QRectF& target, Scaling scaling) {
  const double widthForHeight = target.height() * aspectRatio;
  // Fit takes the side that runs out first, fill the side that needs the larger picture. In a 300
  // × 300 target the full height would need a width of 450: fit is then limited by width and gives
  // 300 × 200, while fill keeps the height and gives 450 × 300.
  const bool widthLimits = scaling == Scaling::fit ? widthForHeight > target.width() : widthForHeight < target.width();
  QSizeF size = widthLimits ? QSizeF(target.width(), target.width() / aspectRatio)
                            : QSizeF(widthForHeight, target.height());
  // Centred on the target, so a filled picture overhangs equally on two opposite sides: the 450
  // wide one starts 75 left of a 300 wide target.
  return QRectF(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2, size.width(),
                size.height());
}

void QelSplashPicture::paint(QPainter& painter, const QRectF& target, Scaling scaling) {
  const QRectF box = placed(target, scaling);
  painter.save();
  // Only a filled picture can reach past the target; intersecting keeps a clip the caller has
  // already set.
  if (scaling == Scaling::fill) painter.setClipRect(target, Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn in a 300 × 200 design box.
  painter.translate(box.topLeft());
  // Both factors are equal because the placed box keeps the 1.5 aspect, so circles stay round.
  painter.scale(box.width() / 300.0, box.height() / 200.0);

  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(0x0B, 0x10, 0x1C));
  sky.setColorAt(1, QColor(0x1B, 0x2A, 0x3F));
  painter.fillRect(QRectF(0, 0, 300, 200), sky);

  // Radio rings around the mast.
  const QPointF mast(150, 128);
  const QColor amber = QColor::fromRgb(QelTheme::aircraftTint.dark);
  for (int ring = 1; ring <= 4; ++ring) {
    QColor color = amber;
    // Fades outwards from 0.4 on the first ring to 0.1 on the fourth; a fifth would be invisible.
    color.setAlphaF(0.5 - ring * 0.1);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    const double radius = ring * 24.0;
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this runs
    // from 25° to 155°, above the mast.
    painter.drawArc(QRectF(mast.x() - radius, mast.y() - radius, 2 * radius, 2 * radius), 25 * 16, 130 * 16);
  }

  // The horizon.
  QPainterPath land;
  land.moveTo(0, 150);
  // The curve passes halfway to its control point, so the land peaks at 136 in the middle, just
  // above the mast's foot at 137.
  land.quadTo(150, 122, 300, 150);
  land.lineTo(300, 200);
  land.lineTo(0, 200);
  land.closeSubpath();
  QLinearGradient ground(0, 130, 0, 200);
  ground.setColorAt(0, QColor(0x24, 0x3B, 0x4F));
  ground.setColorAt(1, QColor(0x12, 0x1D, 0x29));
  painter.fillPath(land, ground);

  // The mast.
  painter.setPen(QPen(QColor(0xE8, 0xEC, 0xF2), 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(mast, QPointF(mast.x(), 137));
  painter.drawLine(QPointF(mast.x() - 6, 137), QPointF(mast.x(), mast.y() + 2));
  painter.drawLine(QPointF(mast.x() + 6, 137), QPointF(mast.x(), mast.y() + 2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(amber);
  painter.drawEllipse(mast, 3, 3);

  // A few targets.
  const QPointF targets[] = {{92, 62}, {214, 48}, {246, 96}, {58, 104}};
  const QColor tints[] = {amber, QColor::fromRgb(QelTheme::stationTint.dark),
                          QColor::fromRgb(QelTheme::vesselTint.dark), QColor::fromRgb(QelTheme::droneTint.dark)};
  for (size_t i = 0; i < std::size(targets); ++i) {
    // Tints are matched to targets by index, so the two arrays must stay equally long.
    painter.setBrush(tints[i]);
    QPainterPath arrow;
    const QPointF c = targets[i];
    arrow.moveTo(c.x(), c.y() - 6);
    arrow.lineTo(c.x() + 4.5, c.y() + 5);
    arrow.lineTo(c.x(), c.y() + 2.5);
    arrow.lineTo(c.x() - 4.5, c.y() + 5);
    arrow.closeSubpath();
    painter.drawPath(arrow);
  }
  painter.restore();
}
