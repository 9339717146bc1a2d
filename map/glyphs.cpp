/*
 * Builds the map's symbols as filled paths and picks one for each kind of target. The builders in
 * the detail namespace assemble a path from simple shapes and pass it through finished, which sets
 * the fill rule. The QEL_GLYPH accessors then keep each result in a function-local static. The
 * choosers at the end return the address of such a static with a scale and drawing flags, so they
 * depend on every accessor returning the same object for the life of the process.
 */
#include "map/glyphs.h"

#include <QtGui/QPainterPathStroker>
#include <QtGui/QTransform>

#include <cmath>
#include <numbers>

namespace glyphs_detail {

using Path = QPainterPath;

// With the winding rule, overlapping parts such as a body and its tail boom fill as one shape;
// under Qt's default odd-even rule their overlap would show as a hole.
Path finished(Path path) {
  path.setFillRule(Qt::WindingFill);
  // QPainterPath computes its boxes lazily into shared data; computing them here, before the
  // outline is published, keeps later reads free of writes.
  path.boundingRect();
  path.controlPointRect();
  return path;
}

Path mirrored(QPointF nose, QPointF tail, std::initializer_list<QPointF> right) {
  return finished(QelGlyphs::mirroredOutline(nose, tail, std::span(right.begin(), right.size())));
}

// The filled area of a stroked line or circle, so that a symbol stays one path to fill.
Path strokeArea(const Path& shape, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  // Flat caps add no length, so a stroked line ends exactly at its end points.
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(10);
  return stroker.createStroke(shape);
}

Path circle(QPointF centre, double radius) {
  Path path;
  path.addEllipse(centre, radius, radius);
  return path;
}

Path roundedRect(const QRectF& rect, double radius) {
  Path path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Turns about the origin, so a shape centred there stays in place. With y pointing down, positive
// degrees turn clockwise.
Path rotated(const Path& path, double degrees) { return QTransform().rotate(degrees).map(path); }

Path helicopter() {
  Path path;
  path.addEllipse(QRectF(-3.6, -8.5, 7.2, 11));  // body
  path.addRect(QRectF(-0.8, 1, 1.6, 10));         // tail boom
  path.addRect(QRectF(-3, 9.4, 6, 1.6));          // tail rotor
  // Stroked 1.2 wide at radius 10.5, the ring covers radii 9.9 to 11.1. Its top reaches y = -14.1,
  // which still fits the ±15 limit for outlines.
  path.addPath(strokeArea(circle(QPointF(0, -3), 10.5), 1.2));  // rotor disc as a ring
  return finished(path);
}

Path balloon() {
  Path path;
  path.addEllipse(QRectF(-6.5, -11, 13, 14));  // envelope
  // The load lines are one filled trapezoid. Its upper corners sit at the envelope's edge
  // (half-width about 3.6 at y = 1.8) and its lower side meets the top of the basket at y = 6, so
  // no gap shows.
  path.moveTo(-3.6, 1.8);                      // load lines
  path.lineTo(-1.6, 6);
  path.lineTo(1.6, 6);
  path.lineTo(3.6, 1.8);
  path.closeSubpath();
  path.addRoundedRect(QRectF(-2.2, 6, 4.4, 3.6), 0.8, 0.8);  // basket
  return finished(path);
}

Path parachute() {
  Path path;
  path.moveTo(-9, -2);  // canopy
  // A quadratic curve passes halfway between its control point and the middle of its ends: the
  // upper edge peaks at y = -8 and the lower at y = -5.5, leaving a canopy 2.5 thick in the
  // middle.
  path.quadTo(0, -14, 9, -2);
  path.quadTo(0, -9, -9, -2);
  path.closeSubpath();
  for (const double x : {-7.5, 7.5}) {  // lines
    Path line;
    line.moveTo(x, -2.5);
    line.lineTo(0, 5);
    path.addPath(strokeArea(line, 0.9));
  }
  path.addEllipse(QRectF(-2.2, 4, 4.4, 4.4));  // jumper
  return finished(path);
}

Path paraglider() {
  Path path;
  path.moveTo(-10, 2);  // wing
  // The leading edge peaks at y = -3 and the trailing edge at y = -0.2, so the wing is 2.8 deep in
  // the middle. The pilot below is a separate circle, not joined to it.
  path.quadTo(0, -8, 10, 2);
  path.lineTo(9, 4.2);
  path.quadTo(0, -4.6, -9, 4.2);
  path.closeSubpath();
  path.addEllipse(QRectF(-1.6, 5.4, 3.2, 3.2));  // pilot
  return finished(path);
}

Path airship() {
  Path path;
  path.addEllipse(QRectF(-4, -10, 8, 18));  // envelope
  // The fins start at y = 6, inside the envelope that ends at y = 8, so the two fill as one shape.
  path.moveTo(-1.5, 6);                     // fins
  path.lineTo(-5, 10);
  path.lineTo(5, 10);
  path.lineTo(1.5, 6);
  path.closeSubpath();
  return finished(path);
}

Path quadcopter() {
  const Path arm = roundedRect(QRectF(-1, -7.5, 2, 15), 1);
  Path path;
  path.addPath(rotated(arm, 45));
  path.addPath(rotated(arm, -45));
  // The rotors sit on the arm ends: an arm reaching 7.5 from the centre, turned by 45 degrees,
  // ends at 7.5 × 0.707 = 5.3 on both axes. Change the arm length and these centres together.
  for (const QPointF centre : {QPointF(5.3, 5.3), QPointF(-5.3, 5.3), QPointF(5.3, -5.3),
                               QPointF(-5.3, -5.3)})
    path.addEllipse(centre, 3, 3);
  path.addRoundedRect(QRectF(-2.5, -2.5, 5, 5), 1.2, 1.2);  // body
  return finished(path);
}

Path drone() {
  const Path arm = roundedRect(QRectF(-0.8, -7.1, 1.6, 14.2), 0.8);
  Path path;
  path.addPath(rotated(arm, 45));
  path.addPath(rotated(arm, -45));
  // Same relation as in quadcopter: 7.1 × 0.707 is about 5.
  for (const QPointF centre : {QPointF(5, 5), QPointF(-5, 5), QPointF(5, -5), QPointF(-5, -5)})
    path.addEllipse(centre, 3.2, 3.2);
  path.addEllipse(QPointF(0, 0), 3, 3);                         // body
  // The pointer is the only part that tells front from back, which is why the drone can turn with
  // its track while the symmetric quadcopter is drawn upright.
  path.addRoundedRect(QRectF(-0.9, -10.5, 1.8, 10.5), 0.9, 0.9);  // pointer to the front
  return finished(path);
}

Path polygon(std::initializer_list<QPointF> points) {
  Path path;
  bool first = true;
  for (const QPointF point : points) {
    // Without the initial moveTo, QPainterPath would start the outline at (0, 0) and add a stray
    // corner there.
    if (first) path.moveTo(point);
    else path.lineTo(point);
    first = false;
  }
  path.closeSubpath();
  return finished(path);
}

Path groundVehicle() {
  Path path;
  // The front edge is 5.2 wide and the body 8, so the narrow end shows the direction of travel;
  // the rear corners are rounded by the two curves.
  path.moveTo(-2.6, -6.5);
  path.lineTo(2.6, -6.5);
  path.lineTo(4, -4.2);
  path.lineTo(4, 5.5);
  path.quadTo(4, 6.5, 3, 6.5);
  path.lineTo(-3, 6.5);
  path.quadTo(-4, 6.5, -4, 5.5);
  path.lineTo(-4, -4.2);
  path.closeSubpath();
  return finished(path);
}

Path transit() {
  Path path;
  // The point at y = -9 marks the front. The body is 9 wide like transitStill, whose plain rounded
  // box has no front.
  path.moveTo(0, -9);
  path.lineTo(4.5, -5.5);
  path.lineTo(4.5, 5.5);
  path.quadTo(4.5, 7.5, 2.5, 7.5);
  path.lineTo(-2.5, 7.5);
  path.quadTo(-4.5, 7.5, -4.5, 5.5);
  path.lineTo(-4.5, -5.5);
  path.closeSubpath();
  return finished(path);
}

Path chevron() {
  Path path;
  path.moveTo(0, -8);
  path.lineTo(5.5, 7);
  path.quadTo(5.6, 8, 4.2, 8);
  // The notch at y = 5 lies ahead of the two tails, which reach y = 8; this makes an arrowhead
  // rather than a triangle.
  path.lineTo(0, 5);
  path.lineTo(-4.2, 8);
  path.quadTo(-5.6, 8, -5.5, 7);
  path.closeSubpath();
  return finished(path);
}

Path star() {
  Path path;
  // Twelve vertices 30 degrees apart alternate between radius 7.5 and 3.4, giving six points. The
  // offset of -90 puts vertex 0 at (0, -7.5), the top, because y grows downwards.
  for (int i = 0; i < 12; ++i) {
    const double angle = (i * 30.0 - 90.0) * std::numbers::pi / 180.0;
    const double radius = i % 2 == 0 ? 7.5 : 3.4;
    const QPointF vertex(radius * std::cos(angle), radius * std::sin(angle));
    if (i == 0) path.moveTo(vertex);
    else path.lineTo(vertex);
  }
  path.closeSubpath();
  return finished(path);
}

Path ellipse(const QRectF& rect) {
  Path path;
  path.addEllipse(rect);
  return finished(path);
}

Path rounded(const QRectF& rect, double radius) { return finished(roundedRect(rect, radius)); }

// The emitter category upper-cased, for the two-character categories that pick a symbol; any
// other length picks none of them.
struct Category {
  char letter = 0;
  char digit = 0;
};

std::optional<Category> twoCharacterCategory(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  // Folds ASCII letters only, independent of the locale. The second character is passed on
  // unchecked; one that matches no case in forCategory simply gets the default symbol there.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return Category{upper(text[0]), text[1]};
}

}  // namespace glyphs_detail

// Nose and tail must have x = 0 for the result to be symmetric. Nose (0, -8), right {(10, 4.5)}
// and tail (0, 5) give the corners (0, -8), (10, 4.5), (0, 5), (-10, 4.5). Walking back in reverse
// keeps the outline from crossing itself. The fill rule stays Qt's default here; mirrored sets the
// winding rule.
QPainterPath QelGlyphs::mirroredOutline(QPointF nose, QPointF tail, std::span<const QPointF> right) {
  QPainterPath path;
  path.moveTo(nose);
  for (const QPointF& point : right) path.lineTo(point);
  path.lineTo(tail);
  for (auto it = right.rbegin(); it != right.rend(); ++it) path.lineTo(-it->x(), it->y());
  path.closeSubpath();
  return path;
}

namespace glyphs_detail {

// A shared glyph is read by several drawing threads at once: its lazily computed bounds are
// computed here, before it is shared, so that no reader writes them.
QPainterPath settled(QPainterPath path) {
  (void)path.boundingRect();
  (void)path.controlPointRect();
  return path;
}

}  // namespace glyphs_detail

// The outline is variadic because the preprocessor splits arguments at commas inside braces, and
// the point lists are full of them. The static is built on the first call, with concurrent first
// callers waiting for it, and its address then stays fixed, as the pointers returned by the
// choosers require.
#define QEL_GLYPH(name, ...)                                                  \
  const QPainterPath& QelGlyphs::name() {                                     \
    static const QPainterPath path = glyphs_detail::settled(__VA_ARGS__);     \
    return path;                                                              \
  }

// Only the right half is listed, from nose to tail. The wing tip at x = 11 makes a span of 22,
// against 28 for heavyJet and 30 for glider, which fills the whole ±15 range.
QEL_GLYPH(airliner, glyphs_detail::mirrored(QPointF(0, -12), QPointF(0, 12),
    {{1.3, -10.6}, {1.6, -8}, {1.6, -3.2}, {11, 2.2}, {11, 4.2},
     {1.6, 1.4}, {1.6, 7}, {5, 10}, {5, 11.6}, {1.1, 10.6}}))
QEL_GLYPH(lightAircraft, glyphs_detail::mirrored(QPointF(0, -9.2), QPointF(0, 9),
    {{1.1, -8.6}, {1.3, -4.4}, {9, -4.4}, {9, -1.4}, {1.3, -1.4},
     {0.9, 6.2}, {3.8, 6.6}, {3.8, 8.8}, {0.6, 8.8}}))
QEL_GLYPH(heavyJet, glyphs_detail::mirrored(QPointF(0, -12.5), QPointF(0, 12.5),
    {{1.5, -11}, {1.9, -8.2}, {1.9, -3.6}, {14, 2.6}, {14, 4.8},
     {1.9, 1.6}, {1.9, 7.2}, {6, 10.4}, {6, 12}, {1.2, 11}}))
QEL_GLYPH(fastJet, glyphs_detail::mirrored(QPointF(0, -12), QPointF(0, 10.5),
    {{1.2, -8}, {1.6, -2}, {9.5, 5.5}, {9.5, 7.2}, {2.2, 6.2},
     {4.2, 9.2}, {4.2, 10.5}}))
QEL_GLYPH(glider, glyphs_detail::mirrored(QPointF(0, -6.6), QPointF(0, 7.4),
    {{0.7, -5.8}, {0.8, -2.4}, {15, -1.4}, {15, -0.4}, {0.8, 0.4},
     {0.5, 6}, {3.2, 6.2}, {3.2, 7.4}}))
QEL_GLYPH(hangGlider, glyphs_detail::mirrored(QPointF(0, -8), QPointF(0, 5),
    {{10, 4.5}, {9.4, 6}, {0.8, 3.4}, {0.8, 6.5}}))
QEL_GLYPH(helicopter, glyphs_detail::helicopter())
QEL_GLYPH(balloon, glyphs_detail::balloon())
QEL_GLYPH(parachute, glyphs_detail::parachute())
QEL_GLYPH(paraglider, glyphs_detail::paraglider())
QEL_GLYPH(airship, glyphs_detail::airship())
QEL_GLYPH(quadcopter, glyphs_detail::quadcopter())
QEL_GLYPH(drone, glyphs_detail::drone())
QEL_GLYPH(groundVehicle, glyphs_detail::groundVehicle())
QEL_GLYPH(obstacle, glyphs_detail::polygon({{0, -7.5}, {7.5, 6}, {-7.5, 6}}))
QEL_GLYPH(boat, glyphs_detail::polygon({{0, -10}, {5, -3}, {5, 9}, {-5, 9}, {-5, -3}}))
QEL_GLYPH(diamond, glyphs_detail::polygon({{0, -7}, {7, 0}, {0, 7}, {-7, 0}}))
QEL_GLYPH(house, glyphs_detail::polygon({{0, -7}, {6.5, -1.5}, {6.5, 6}, {-6.5, 6}, {-6.5, -1.5}}))
QEL_GLYPH(transit, glyphs_detail::transit())
QEL_GLYPH(transitStill, glyphs_detail::rounded(QRectF(-4.5, -6.5, 9, 13), 2.5))
QEL_GLYPH(chevron, glyphs_detail::chevron())
QEL_GLYPH(beacon, glyphs_detail::rounded(QRectF(-5, -5, 10, 10), 1.5))
QEL_GLYPH(dot, glyphs_detail::ellipse(QRectF(-5, -5, 10, 10)))
QEL_GLYPH(ring, glyphs_detail::ellipse(QRectF(-6, -6, 12, 12)))
QEL_GLYPH(star, glyphs_detail::star())

#undef QEL_GLYPH

QelGlyphs::Aircraft QelGlyphs::Aircraft::forCategory(
    std::optional<std::string_view> category,
    const std::optional<QelAircraft::AddressType>& addressType,
    const std::optional<QelAircraftUat::AddressQualifier>& qualifier) {
  // Any category text ends the choice inside this block. "a1" gives the light aircraft, while "A3"
  // or a text of another length gets the airliner below, even if the address type says ground
  // vehicle.
  if (category) {
    const auto code = glyphs_detail::twoCharacterCategory(*category);
    if (code) {
      const char digit = code->digit;
      switch (code->letter) {
        case 'A':
          if (digit == '1') return {&lightAircraft(), 0.78, true};
          if (digit == '4' || digit == '5') return {&heavyJet(), 0.86, true};
          if (digit == '6') return {&fastJet(), 0.78, true};
          if (digit == '7') return {&helicopter(), 0.78, true};
          break;
        case 'B':
          if (digit == '1') return {&glider(), 0.78, true};
          if (digit == '2') return {&balloon(), 0.78, false};
          if (digit == '3') return {&parachute(), 0.78, false};
          if (digit == '4') return {&lightAircraft(), 0.78, true};
          if (digit == '6') return {&quadcopter(), 0.78, false};
          break;
        case 'C':
          if (digit == '1' || digit == '2') return {&groundVehicle(), 0.9, true};
          if (digit >= '3' && digit <= '5') return {&obstacle(), 0.78, false};
          break;
        default:
          break;
      }
    }
    return {&airliner(), 0.78, true};
  }
  // The address type is tested first, so "adsb_icao_nt" gives the ground vehicle even when the
  // qualifier is "fixed_beacon".
  if (addressType && addressType->rawValue == "adsb_icao_nt") return {&groundVehicle(), 0.9, true};
  if (qualifier && qualifier->rawValue == "vehicle") return {&groundVehicle(), 0.9, true};
  if (qualifier && qualifier->rawValue == "fixed_beacon") return {&beacon(), 1.0, false};
  return {&airliner(), 0.78, true};
}

QelGlyphs::Aircraft QelGlyphs::Aircraft::glyph(std::optional<int64_t> aircraftType,
                                               std::optional<std::string_view> category,
                                               bool isReceiver, bool isWeatherStation) {
  if (isReceiver) return {&beacon(), 1.0, false};
  if (isWeatherStation) return {&dot(), 0.9, false};
  // An absent type becomes 0, which has no case, so it takes the same way out as 14 or an
  // out-of-range number: on to the category.
  switch (aircraftType.value_or(0)) {
    case 1: return {&glider(), 0.78, true};
    case 2: return {&lightAircraft(), 0.78, true};
    case 3: return {&helicopter(), 0.78, true};
    case 4: return {&parachute(), 0.78, false};
    case 5: return {&lightAircraft(), 0.78, true};
    case 6: return {&hangGlider(), 0.85, true};
    case 7: return {&paraglider(), 0.85, false};
    case 8: return {&lightAircraft(), 0.78, true};
    case 9: return {&airliner(), 0.7, true};
    case 10: return {&lightAircraft(), 0.78, true};
    case 11: return {&balloon(), 0.78, false};
    case 12: return {&airship(), 0.85, true};
    case 13: return {&drone(), 0.85, true};
    case 15: return {&obstacle(), 0.78, false};
    default: break;  // reserved, unknown or absent
  }
  // The two empty arguments cannot matter, because forCategory returns before reading them when a
  // category is present. An unrecognised category therefore yields the airliner; the dot below is
  // for targets with no category at all.
  if (category) return forCategory(category, std::nullopt, std::nullopt);
  return {&dot(), 0.9, false};
}

QelGlyphs::Station QelGlyphs::Station::forSymbol(const std::optional<QelAprsSymbol>& symbol,
                                                 bool isMobile, bool hasDirection) {
  // isMobile counts only in this branch; once there is a symbol, its category and hasDirection
  // decide.
  if (!symbol) {
    if (isMobile && hasDirection) return {&chevron(), 1.0, true, false};
    return {&dot(), 1.0, false, false};
  }
  using Category = QelAprsSymbol::Category;
  switch (symbol->category()) {
    case Category::vehicle:
      // The chevron is used only with a known direction, since it always points somewhere; the dot
      // looks the same at any angle.
      if (hasDirection) return {&chevron(), 1.0, true, false};
      return {&dot(), 1.0, false, false};
    case Category::aircraft:
      // Codes are compared exactly, including case. Aircraft symbols are marked as turning whether
      // or not hasDirection is set, so the drawing must cope with a missing direction.
      if (symbol->code == "'") return {&lightAircraft(), 0.75, true, false};
      if (symbol->code == "X") return {&helicopter(), 0.6, true, false};
      if (symbol->code == "g") return {&QelGlyphs::glider(), 0.6, true, false};
      return {&airliner(), 0.6, true, false};
    case Category::balloon:
      return {&QelGlyphs::balloon(), 0.75, false, false};
    case Category::boat:
      if (hasDirection) return {&boat(), 0.85, true, false};
      return {&dot(), 1.0, false, false};
    case Category::digipeater:
      return {&star(), 1.0, false, false};
    case Category::gateway:
      // The ring path is a plain 12-wide disc. The last flag, true only here, is what makes it
      // hollow, so a drawing that ignores it would show a large dot.
      return {&ring(), 1.0, false, true};
    case Category::home:
      return {&house(), 0.95, false, false};
    default:
      return {&dot(), 1.0, false, false};
  }
}
