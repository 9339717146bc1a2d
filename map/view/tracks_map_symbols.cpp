// The APRS station head with its range, area object, ambiguity, wind, overlay and signpost.
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

#include "map/glyphs.h"
#include "map/view/tracks_map_canvas.h"
#include "texts/aprs_texts.h"

namespace tracks_map_symbols_detail {

constexpr double kMetersPerMile = 1609.344;
constexpr double kMetersPerNauticalMile = 1852;
constexpr double kDegrees = QelMercatorProjection::kPi / 180;

// The miter limit only affects pens with a miter join; head pens use round joins, so they ignore
// it.
QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
  QPen p(colour, width);
  p.setCapStyle(cap);
  p.setJoinStyle(join);
  p.setMiterLimit(10);
  return p;
}

QPen plainPen(const QColor& colour, double width) { return pen(colour, width, Qt::FlatCap, Qt::MiterJoin); }
QPen headPen(const QColor& colour, double width) { return pen(colour, width, Qt::FlatCap, Qt::RoundJoin); }

QPainterPath circle(QPointF centre, double radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

// Gives the place of the last waypoint, or nothing for a track without waypoints. Callers must
// cope with the empty case: the area object is then skipped.
std::optional<QelLocation> stationLocation(const QelTrack& track) {
  if (track.waypoints.empty()) return std::nullopt;
  return track.waypoints.back().location();
}

// The standard named colours of area objects, by colour number modulo 8.
QColor areaColour(int64_t colour) {
  static const QColor colours[8] = {QColor(0, 0, 0),       QColor(0, 122, 255),  QColor(52, 199, 89),
                                    QColor(50, 173, 230),  QColor(255, 59, 48),  QColor(175, 82, 222),
                                    QColor(255, 204, 0),   QColor(142, 142, 147)};
  // The remainder keeps the sign of a negative number in C++, so 8 is added and the remainder
  // taken again to stay within the table: -3 gives -3, then 5. The entry is copied, so the alpha
  // set below never reaches the shared table.
  QColor c = colours[((colour % 8) + 8) % 8];
  if (colour >= 8) c.setAlphaF(0.6f);
  return c;
}

QFont roundedBold(int pixelSize) {
  QFont font;
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Bold);
  return font;
}

}  // namespace tracks_map_symbols_detail

// Paints from back to front, so the order of the steps decides what covers what: range circle and
// area object lie under the symbol, overlay and signpost on top of it. A track without a station
// still gets a symbol, which is why each station step tests the pointer first.
void TracksMapCanvas::drawStationHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                      const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_symbols_detail;
  const QelTrack& track = *head.track;
  const QelMapPalette& palette = snapshot.palette;
  const QelStation* station = track.station ? &*track.station : nullptr;
  const std::optional<QelLocation> location = d::stationLocation(track);
  const bool internet = isInternetFed(track);

  // 1. Range circle of a selected station, moved a third of its radius toward the directivity.
  if (head.isSelected && station) {
    // A range from phg takes precedence even when it is zero; rangeMiles is read only if phg is
    // absent.
    std::optional<double> range = station->phg ? std::optional<double>(station->phg->rangeMiles) : station->rangeMiles;
    if (range && *range > 0) {
      if (const auto r = snapshot.pointsForMeters(location, *range * d::kMetersPerMile)) {
        QPointF centre = p;
        if (station->phg && station->phg->directivity) {
          // The angle runs clockwise from the top of the screen. As y grows downward, the cosine
          // is subtracted: 90 degrees with a radius of 60 moves the centre 20 to the right.
          const double a = double(*station->phg->directivity) * d::kDegrees;
          centre = QPointF(p.x() + std::sin(a) * *r / 3, p.y() - std::cos(a) * *r / 3);
        }
        const QPainterPath disc = d::circle(centre, *r);
        painter.fillPath(disc, withOpacity(colour, 0.06));
        QPen dash = d::plainPen(withOpacity(colour, 0.5), 1);
        // Qt counts dash lengths in pen widths, so with a width of 1 these are 4 drawn and 3 left
        // out.
        dash.setDashPattern({4, 3});
        painter.strokePath(disc, dash);
      }
    }
  }
  // 2. Area object.
  if (station && station->area && location) drawAreaObject(painter, *location, p, *station->area, snapshot);

  const bool hasOverlay = station && station->symbol && station->symbol->table != "/" && station->symbol->table != "\\";
  // Shared by the ambiguity circle, which leaves early, and the normal end of the drawing. The
  // painter is saved and restored so that the font and pen set here do not reach later steps.
  auto drawOverlay = [&] {
    if (!hasOverlay) return;
    painter.save();
    painter.setFont(d::roundedBold(7));
    painter.setPen(palette.halo);
    painter.drawText(QRectF(p.x() - 10, p.y() - 10, 20, 20), Qt::AlignCenter,
                     QString::fromStdString(station->symbol->table));
    painter.restore();
  };

  // 3. An ambiguous position wider than 9 points is shown as its circle alone.
  if (station) {
    // One minute of latitude is about one nautical mile, so 10 minutes give a radius of 18520
    // metres.
    if (const auto minutes = qelAmbiguityMinutes(*station)) {
      const auto r = snapshot.pointsForMeters(location, *minutes * d::kMetersPerNauticalMile);
      // With a smaller circle, or no scale to convert with, the drawing goes on to the ordinary
      // symbol.
      if (r && *r > 9) {
        const QPainterPath disc = d::circle(p, *r);
        // From a radius of 200 on only the outline is drawn, without the tint.
        if (*r < 200) painter.fillPath(disc, withOpacity(colour, 0.2));
        painter.strokePath(disc, d::plainPen(withOpacity(colour, 0.45), 1));
        drawOverlay();
        return;
      }
    }
  }
  // 4. Emergency ring.
  if (station && station->micEMessage == "Emergency" && !track.expired) drawEmergencyRing(painter, p, 26, palette);

  // 5.–7. Symbol.
  const bool isObject = station && station->kind && *station->kind != QelStation::Kind::station;
  QelGlyphs::Station symbol{};
  // An object or item with no symbol, or one of category other, gets the generic marker, so it is
  // still visible on the map.
  if (isObject && (!station->symbol || station->symbol->category() == QelAprsSymbol::Category::other)) {
    symbol = QelGlyphs::Station{&QelGlyphs::stationMarker(), 0.8, false, false};
  } else {
    symbol = QelGlyphs::Station::forSymbol(station ? station->symbol : std::nullopt,
                                           station ? station->isMobile() : false, head.direction.has_value());
  }
  // Glyphs that do not rotate stay upright even when the direction is known.
  const double angle = symbol.rotates && head.direction ? *head.direction : 0;
  const QPainterPath glyph = placeGlyph(*symbol.path, p, angle, symbol.scale);
  if (isObject || symbol.isOutline) {
    // The halo goes first and wider: under a line of 2 it shows 1.25 on each side. For an
    // internet-fed track the fill that follows also hides the inner half of the halo.
    painter.strokePath(glyph, d::headPen(palette.halo, 4.5));
    if (internet) {
      painter.fillPath(glyph, palette.labelBackground);
      painter.strokePath(glyph, d::headPen(colour, 1.5));
    } else {
      painter.strokePath(glyph, d::headPen(colour, 2));
    }
  } else {
    drawGlyph(painter, glyph, internet ? HeadStyle::internet : HeadStyle::radio, colour, palette);
  }

  // 8. Wind line toward where the wind comes from, 8 to 20 points long.
  if (station && station->weather && station->weather->windDirection && station->weather->windSpeed &&
      *station->weather->windSpeed >= 1) {
    const double theta = double(*station->weather->windDirection) * d::kDegrees;
    // Speeds above 40 count as 40: 1 gives 8.3, 20 gives 14, 40 and more give 20.
    const double length = std::min(*station->weather->windSpeed, 40.0) / 40 * 12 + 8;
    QPainterPath line;
    // Starts 4 points out from the centre, leaving the middle of the symbol uncovered.
    line.moveTo(p.x() + 4 * std::sin(theta), p.y() - 4 * std::cos(theta));
    line.lineTo(p.x() + length * std::sin(theta), p.y() - length * std::cos(theta));
    painter.strokePath(line, d::pen(palette.halo, 4, Qt::RoundCap, Qt::MiterJoin));
    painter.strokePath(line, d::pen(colour, 2, Qt::RoundCap, Qt::MiterJoin));
  }
  // 9. Centre dot.
  if (!isObject && !internet && symbol.path == &QelGlyphs::dot()) painter.fillPath(d::circle(p, 1.75), palette.halo);
  // 10. Overlay character.
  drawOverlay();
  // 11. Signpost, from zoom 2 on.
  if (station && station->signpost && snapshot.zoom >= 2) {
    const QFont font = d::roundedBold(9);
    const QString text = QString::fromStdString(*station->signpost);
    const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, 80, 20), Qt::TextSingleLine, text).size();
    // The plate is capped at 80 by 20; a longer text is still drawn whole, running past it,
    // because clipping is off below.
    const double w = std::min(size.width(), 80.0), h = std::min(size.height(), 20.0);
    // The plate's lower edge sits 12 points above the head. A text of 30 by 11 gets a box of 36 by
    // 13, from 25 to 12 points above it.
    const QRectF box(p.x() - w / 2 - 3, p.y() - 12 - h - 2, w + 6, h + 2);
    QPainterPath plate;
    plate.addRoundedRect(box, 3, 3);
    painter.fillPath(plate, palette.labelBackground);
    painter.strokePath(plate, d::plainPen(colour, 1));
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    painter.restore();
  }
}

// The head's point is one corner of the object and the offsets give the opposite one, to the south
// and east, or to the south and west for shape 6. Nothing is drawn if that corner has no screen
// point.
void TracksMapCanvas::drawAreaObject(QPainter& painter, const QelLocation& location, QPointF p,
                                     const QelAreaObject& area, const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_symbols_detail;
  const QColor colour = d::areaColour(area.colour);
  const double longitude = area.shape == 6 ? location.longitude - area.longitudeOffset
                                           : location.longitude + area.longitudeOffset;
  const std::optional<QPointF> corner = snapshot.screenPoint(location.latitude - area.latitudeOffset, longitude);
  if (!corner) return;
  const QPointF c = *corner;
  // Minimum and absolute difference keep the rectangle's size from going negative, whichever side
  // the corner falls on.
  const QRectF spanned(std::min(p.x(), c.x()), std::min(p.y(), c.y()), std::abs(c.x() - p.x()),
                       std::abs(c.y() - p.y()));
  // Folds unknown shapes into the default case below: 12 becomes 9, a filled rectangle, and -4
  // becomes -1, an open one.
  const int64_t shape = area.shape < 0 ? -1 : std::min<int64_t>(area.shape, 9);

  if (shape == 1 || shape == 6) {
    QPainterPath line;
    line.moveTo(p);
    line.lineTo(c);
    double width = 2;
    if (area.corridorMiles && snapshot.map) {
      // The corridor reaches its width to both sides of the line, hence the doubling: 0.5 miles at
      // 30 points per mile give a band 30 wide. Without a scale the width stays 2.
      if (const auto perMile = snapshot.pointsForMeters(location, d::kMetersPerMile))
        width = 2 * double(*area.corridorMiles) * *perMile;
    }
    painter.strokePath(line, d::pen(withOpacity(colour, 0.25), std::max(width, 2.0), Qt::RoundCap, Qt::MiterJoin));
    painter.strokePath(line, d::plainPen(colour, 1.5));
    return;
  }
  QPainterPath path;
  bool filled = false;
  switch (shape) {
    case 0:
    case 5:
      // Centred on the head, not between the corners. Dividing the diagonal by the root of 2 makes
      // the radius equal the side for equal offsets: 40 and 40 give 40.
      path = d::circle(p, std::hypot(c.x() - p.x(), c.y() - p.y()) / std::sqrt(2.0));
      filled = shape == 5;
      break;
    case 2:
    case 7:
      path.addEllipse(spanned);
      filled = shape == 7;
      break;
    case 3:
    case 8:
      // The apex is halfway along the head's side and the base lies at the far corner's height.
      path.moveTo((p.x() + c.x()) / 2, p.y());
      path.lineTo(c);
      path.lineTo(p.x(), c.y());
      path.closeSubpath();
      filled = shape == 8;
      break;
    default:  // 4, 9 and above, negative
      path.addRect(spanned);
      filled = shape == 9;
      break;
  }
  if (filled) painter.fillPath(path, withOpacity(colour, 0.18));
  painter.strokePath(path, d::plainPen(withOpacity(colour, 0.8), 1.5));
}
