/*
 * Draws named symbols as single filled paths. draw() checks the name, takes the outline from a
 * mutex-guarded cache and fills it with one colour; on a miss cachedPath() has filledPath() build
 * it from circles, polygons and stroked lines by union and subtraction. The coordinates lie in a
 * box of 24 units centred on (12, 12), and draw() applies no scale, so the painter's transform
 * sets size and position. The stroke width changes only symbols with line work, yet it is part of
 * the cache key for all.
 */
#include "ui/controls/badge_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QTransform>

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ui/controls/symbol_paths.h"

namespace badge_symbols_detail {

using Path = QPainterPath;

// draw() accepts just these names, so a new symbol needs an entry here as well as a branch in
// filledPath(). The count must grow with it: too many entries do not compile, and too few leave
// empty names that has() would accept.
constexpr std::array<std::string_view, 18> kNames = {
    "mappin",       "car.fill",       "airplane",       "balloon.fill",
    "sailboat.fill", "figure.walk",   "cloud.sun.fill", "antenna.radiowaves.left.and.right",
    "network",      "house.fill",     "exclamationmark.triangle.fill",
    "ferry",        "location.fill",  "drone",          "bus.fill",
    "globe",        "cloud.sun.rain.fill", "text.bubble"};

using qel_symbol_paths::circle;
using qel_symbol_paths::polygon;

Path roundedRect(const QRectF& rect, double radius) {
  Path path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// The filled area of lines, so that one symbol stays one path to fill.
Path lineArea(const Path& lines, double width) {
  // Round caps extend an open line by half the width at both ends: one from 7 to 17 stroked 2 wide
  // covers 6 to 18.
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(lines);
}

Path line(QPointF from, QPointF to) {
  Path path;
  path.moveTo(from);
  path.lineTo(to);
  return path;
}

Path sunWithRays(QPointF centre, double radius, double stroke) {
  Path sun = circle(centre, radius);
  Path rays;
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees. For radius 3.3 the rays run from 4.9 to 6.1 units off the centre.
    const double angle = i * M_PI / 4;
    const QPointF direction(std::cos(angle), std::sin(angle));
    rays.moveTo(centre + direction * (radius + 1.6));
    rays.lineTo(centre + direction * (radius + 2.8));  // the bold stroke stays in the box
  }
  return sun.united(lineArea(rays, stroke));
}

Path cloud(double top) {
  // The puffs rise to top - 1 and the base lies at top + 10, so cloud(9.5) spans 8.5 to 19.5. The
  // rounded bar fills the hollows between the circles and gives a flat base.
  Path shape = circle(QPointF(9.5, top + 5.5), 4);
  shape = shape.united(circle(QPointF(15, top + 4), 5));
  shape = shape.united(circle(QPointF(19, top + 6.5), 3.5));
  shape = shape.united(roundedRect(QRectF(5.5, top + 5.5, 17, 4.5), 2.2));
  return shape;
}

// A cloud in front of a sun at the top left, with a gap between them.
Path cloudAndSun(double cloudTop, double stroke) {
  const Path front = cloud(cloudTop);
  QPainterPathStroker gap;
  // The stroke is centred on the outline, so a width of 3 widens the cloud by 1.5 on the outside.
  // The sun loses that larger shape and the cloud goes back in at its true size, which leaves the
  // gap.
  gap.setWidth(3);
  const Path cut = front.united(gap.createStroke(front));
  return sunWithRays(QPointF(7.5, 7.5), 3.3, stroke).subtracted(cut).united(front);
}

Path filledPath(std::string_view name, double stroke) {
  if (name == "mappin") {
    return circle(QPointF(12, 7.5), 5.2).united(roundedRect(QRectF(11, 11, 2, 10.5), 1));
  }
  if (name == "car.fill") {
    Path body = roundedRect(QRectF(3, 10, 18, 7.5), 2.2);
    body = body.united(polygon({{5.5, 10.5}, {8, 5}, {16, 5}, {18.5, 10.5}}));
    // The window and lights are cut after the cabin is joined, because a later union over them
    // would fill the holes again.
    body = body.subtracted(polygon({{8.2, 9.8}, {9.5, 6.8}, {14.5, 6.8}, {15.8, 9.8}}));
    body = body.subtracted(circle(QPointF(6.5, 13.5), 1.3)).subtracted(circle(QPointF(17.5, 13.5), 1.3));
    body = body.united(roundedRect(QRectF(4.5, 16.5, 3.5, 4), 1)).united(roundedRect(QRectF(16, 16.5, 3.5, 4), 1));
    return body;
  }
  if (name == "airplane") {
    // Drawn nose up, then turned to point east.
    const Path up = polygon({{12, 1.5},   {13.3, 3},    {13.3, 9},    {21.5, 13.8}, {21.5, 15.6},
                             {13.3, 13.2}, {13.3, 18.6}, {16, 20.6},  {16, 22},     {12, 21},
                             {8, 22},     {8, 20.6},    {10.7, 18.6}, {10.7, 13.2}, {2.5, 15.6},
                             {2.5, 13.8}, {10.7, 9},    {10.7, 3}});
    // The last call applies first: the centre moves to the origin, the shape turns, then it moves
    // back. The nose at (12, 1.5) lands on (22.5, 12).
    return QTransform().translate(12, 12).rotate(90).translate(-12, -12).map(up);
  }
  if (name == "balloon.fill") {
    Path shape;
    shape.addEllipse(QRectF(5, 1.5, 14, 15));
    shape = shape.united(polygon({{8.6, 14.6}, {15.4, 14.6}, {13.5, 19}, {10.5, 19}}));
    return shape.united(roundedRect(QRectF(9.8, 19.3, 4.4, 3.2), 0.8));
  }
  if (name == "sailboat.fill") {
    Path shape = polygon({{2.5, 17}, {21.5, 17}, {18.5, 21}, {5.5, 21}});
    shape = shape.united(polygon({{11, 2}, {11, 15.5}, {4, 15.5}}));
    Path jib;
    jib.moveTo(13, 3.5);
    jib.quadTo(19.5, 9, 19.5, 15.5);
    jib.lineTo(13, 15.5);
    jib.closeSubpath();
    return shape.united(jib);
  }
  if (name == "figure.walk") {
    Path limbs;
    limbs.moveTo(12.8, 8);  // torso
    limbs.lineTo(11.2, 14);
    limbs.lineTo(8, 21);  // back leg
    // Back to the hip, so that the second leg does not run on from the first foot.
    limbs.moveTo(11.2, 14);
    limbs.lineTo(14.3, 17);
    limbs.lineTo(14.8, 21);  // front leg
    limbs.moveTo(8.5, 12.5);
    limbs.lineTo(12.5, 9);
    limbs.lineTo(16, 12);  // arms
    return circle(QPointF(13.6, 4), 2.3).united(lineArea(limbs, stroke * 1.3));
  }
  if (name == "cloud.sun.fill") return cloudAndSun(9.5, stroke);
  if (name == "cloud.sun.rain.fill") {
    Path drops;
    // This cloud sits 3 units higher than in the dry symbol, with its base at 16.5, so the drops
    // fit below it.
    for (const double x : {8.5, 12.5, 16.5}) drops.addPath(line(QPointF(x, 19), QPointF(x - 1, 22)));
    return cloudAndSun(6.5, stroke).united(lineArea(drops, stroke));
  }
  if (name == "house.fill") {
    Path shape = polygon({{1.8, 12.2}, {12, 2.8}, {22.2, 12.2}, {20.8, 13.6}, {12, 5.6}, {3.2, 13.6}});
    shape = shape.united(polygon({{5, 12}, {12, 5.8}, {19, 12}, {19, 21}, {5, 21}}));
    // The door reaches 21.5, past the wall's base at 21, so that it opens at the bottom.
    return shape.subtracted(roundedRect(QRectF(10.2, 15, 3.6, 6.5), 0.8));
  }
  if (name == "exclamationmark.triangle.fill") {
    Path triangle;
    triangle.moveTo(10.3, 3.6);
    triangle.quadTo(12, 1, 13.7, 3.6);
    triangle.lineTo(21.8, 18);
    triangle.quadTo(23, 21, 20, 21);
    triangle.lineTo(4, 21);
    triangle.quadTo(1, 21, 2.2, 18);
    triangle.closeSubpath();
    triangle = triangle.subtracted(roundedRect(QRectF(10.9, 8, 2.2, 7), 1.1));
    return triangle.subtracted(circle(QPointF(12, 17.2), 1.3));
  }
  if (name == "ferry") {
    Path shape = polygon({{2, 14.5}, {22, 14.5}, {19, 20}, {5, 20}});
    shape = shape.united(roundedRect(QRectF(5.5, 9.5, 13, 5.5), 1));
    shape = shape.united(roundedRect(QRectF(8.5, 6, 7, 4), 0.8));
    shape = shape.united(roundedRect(QRectF(10.8, 3, 2.4, 3.5), 0.5));
    for (const double x : {7.5, 10.9, 14.3}) shape = shape.subtracted(roundedRect(QRectF(x, 11, 2.2, 2), 0.5));
    return shape.united(lineArea(line(QPointF(3, 22.3), QPointF(21, 22.3)), stroke * 0.8));
  }
  if (name == "location.fill") return polygon({{20, 4}, {11.5, 20.5}, {10.5, 13.5}, {3.5, 12.5}});
  if (name == "drone") {
    Path arms;
    arms.addPath(line(QPointF(6, 6), QPointF(18, 18)));
    arms.addPath(line(QPointF(18, 6), QPointF(6, 18)));
    Path shape = lineArea(arms, stroke).united(roundedRect(QRectF(8.8, 9.5, 6.4, 5), 1.5));
    Path rotors;
    for (const QPointF centre : {QPointF(5.5, 5.5), QPointF(18.5, 5.5), QPointF(5.5, 18.5), QPointF(18.5, 18.5)})
      rotors.addPath(circle(centre, 3.2));
    // Stroking the circles makes the rotors rings instead of discs.
    return shape.united(lineArea(rotors, stroke * 0.8));
  }
  if (name == "bus.fill") {
    Path shape = roundedRect(QRectF(4, 2.5, 16, 17), 3);
    shape = shape.subtracted(roundedRect(QRectF(6.2, 5, 11.6, 6.5), 1));
    shape = shape.subtracted(circle(QPointF(7.8, 15.5), 1.3)).subtracted(circle(QPointF(16.2, 15.5), 1.3));
    shape = shape.united(roundedRect(QRectF(5.5, 18.5, 3.4, 3.5), 1)).united(roundedRect(QRectF(15.1, 18.5, 3.4, 3.5), 1));
    return shape;
  }
  if (name == "antenna.radiowaves.left.and.right") {
    Path waves;
    for (const double radius : {5.5, 9.0}) {
      const QRectF box(12 - radius, 12 - radius, 2 * radius, 2 * radius);
      // Angles run counter-clockwise from three o'clock, so -40 swept by 80 is the right-hand arc
      // and 140 swept by 80 the left. arcMoveTo() starts each arc afresh; arcTo() alone would draw
      // a line from the previous one.
      waves.arcMoveTo(box, -40);
      waves.arcTo(box, -40, 80);
      waves.arcMoveTo(box, 140);
      waves.arcTo(box, 140, 80);
    }
    return circle(QPointF(12, 12), 2.3).united(lineArea(waves, stroke));
  }
  if (name == "network") {
    Path links;
    links.addPath(line(QPointF(12, 6), QPointF(12, 18)));
    links.addPath(line(QPointF(5, 12), QPointF(19, 12)));
    links.addPath(line(QPointF(5, 12), QPointF(5, 18)));
    links.addPath(line(QPointF(19, 12), QPointF(19, 18)));
    Path shape = lineArea(links, stroke);
    // The links end inside the nodes, for example at y = 6 where the top node reaches 7.1, so no
    // gap shows at the joints.
    for (const QPointF centre : {QPointF(12, 4.5), QPointF(5, 19), QPointF(12, 19), QPointF(19, 19)})
      shape = shape.united(circle(centre, 2.6));
    return shape;
  }
  if (name == "globe") {
    Path lines = circle(QPointF(12, 12), 9.5);
    lines.addEllipse(QPointF(12, 12), 4.2, 9.5);
    lines.addPath(line(QPointF(2.5, 12), QPointF(21.5, 12)));
    // At y = 7 the circle spans about 3.9 to 20.1, so this line stops just inside the outline.
    lines.addPath(line(QPointF(4.2, 7), QPointF(19.8, 7)));
    lines.addPath(line(QPointF(4.2, 17), QPointF(19.8, 17)));
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    return stroker.createStroke(lines);
  }
  if (name == "text.bubble") {
    Path bubble;
    bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 13.5), 4, 4);
    // The tail is joined before stroking, so the outline runs round both without a line across the
    // joint.
    bubble = bubble.united(polygon({{6.5, 15}, {6, 21.5}, {12, 16}}));
    Path lines = bubble;
    lines.addPath(line(QPointF(7, 8.5), QPointF(17, 8.5)));
    lines.addPath(line(QPointF(7, 12), QPointF(13.5, 12)));
    return lineArea(lines, stroke);
  }
  // Every entry of kNames has a branch above; another name gives an empty path.
  return {};
}

// The outlines are built with path set operations, too slow to repeat for every badge of a long
// list: each (name, stroke) is built once and shared.
Path cachedPath(std::string_view name, double stroke) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, double>, Path, std::less<>> cache;
  // Held while the path is built too, so two threads asking for the same new symbol do not build
  // it twice.
  const std::lock_guard lock(mutex);
  // Widths are compared exactly and entries stay for the life of the process, so callers do best
  // with a few fixed strokes.
  auto key = std::make_pair(std::string(name), stroke);
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // Set operations and strokes each leave the fill rule their result needs; it is kept.
  Path path = filledPath(name, stroke);
  path.boundingRect();  // computed before sharing, so that readers never write
  return cache.emplace(std::move(key), std::move(path)).first->second;
}

}  // namespace badge_symbols_detail

bool QelBadgeSymbols::has(std::string_view name) {
  for (const auto known : badge_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelBadgeSymbols::draw(QPainter& painter, std::string_view name, const QColor& color, double stroke) {
  if (!has(name)) return;
  // A copy that shares its data with the cache; the lock is already released when painting starts.
  const QPainterPath shape = badge_symbols_detail::cachedPath(name, stroke);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(shape);
  painter.restore();
}
