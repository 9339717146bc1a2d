/*
 * Draws one pass of tracks from a snapshot: trails are culled and stroked, the track ends that
 * fall near the canvas become heads, and operator points, head drawing and labels all work from
 * that vector of heads. Collecting the heads therefore has to come first. Map coordinates turn
 * into canvas points by multiplying by the zoom and subtracting the offset, and the visible map
 * rectangle is the same step reversed. Trails are batched in the canvas's trail layer where it can
 * serve the painter, otherwise stroked directly.
 */
#include "map/view/tracks_map_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QTransform>

#include <cmath>
#include <optional>

#include "map/view/render_stop.h"

namespace tracks_map_canvas_detail {

// Radians per degree: a heading of 90 becomes about 1.571.
constexpr double kDegrees = QelMercatorProjection::kPi / 180;

// The painter's plain stroke: butt caps and miter joins.
QPen plainPen(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// A dash of 4 on and 3 off in points; Qt measures dashes in pen widths.
void setPointDash(QPen& pen, double width) { pen.setDashPattern({4 / width, 3 / width}); }

QPainterPath circle(QPointF centre, double diameter) {
  QPainterPath path;
  path.addEllipse(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
  return path;
}

}  // namespace tracks_map_canvas_detail

// Multiplies the alpha the colour already has, so a colour at 0.5 asked for 0.5 ends at 0.25.
QColor TracksMapCanvas::withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(float(colour.alphaF() * opacity));
  return colour;
}

bool TracksMapCanvas::isInternetFed(const QelTrack& track) { return track.isInternet(); }

QColor TracksMapCanvas::trackColour(const QelTrack& track, const QelMapPalette& palette) {
  // Tested before the kind, so an expired track loses its kind's colour whatever it is.
  if (track.expired) return palette.quiet;
  switch (track.kind()) {
    case QelTrackKind::aircraft: return palette.aircraft;
    case QelTrackKind::station: return palette.station;
    case QelTrackKind::vessel: return palette.vessel;
    case QelTrackKind::gps: return palette.me;
    case QelTrackKind::drone: return palette.drone;
    case QelTrackKind::balloon: return palette.balloon;
    case QelTrackKind::transit: return palette.transit;
    case QelTrackKind::glider: return palette.glider;
  }
  // Reached only if kind() yields a value outside the cases above.
  return palette.aircraft;
}

void TracksMapCanvas::draw(QPainter& painter, const TracksMapSnapshot& snapshot, QSizeF size) {
  // Written as a negated comparison so that a NaN zoom is rejected along with zero and negative
  // ones; the zoom is a divisor further on. Returning before save() keeps save and restore paired.
  if (!snapshot.trackCache || !snapshot.map || !(snapshot.zoom > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // An image that has been superseded stops between the phases (it is thrown away).
  const std::vector<Head> heads = collectHeads(snapshot, size, &painter);
  if (!QelRenderStop::requested()) {
    const std::vector<OperatorPoint> points = operatorPoints(heads, snapshot);
    for (const OperatorPoint& point : points) drawOperatorPoint(painter, point, snapshot.palette);
    // Drawn after the operator points, so each head covers the start of the dashed line that
    // leaves from its centre.
    drawHeads(painter, heads, snapshot);
    if (!QelRenderStop::requested()) drawLabels(painter, heads, points, snapshot, size);
  }
  painter.restore();
}

std::vector<TracksMapCanvas::Head> TracksMapCanvas::collectHeads(const TracksMapSnapshot& snapshot, QSizeF size,
                                                                 QPainter* painter) {
  std::vector<Head> heads;
  // Repeats the tests of draw, as this can be called on its own, with or without a painter.
  if (!snapshot.trackCache || !snapshot.map || !snapshot.tracks || !(snapshot.zoom > 0)) return heads;
  heads.reserve(snapshot.tracks->size());
  const double zoom = snapshot.zoom;
  // The canvas in map coordinates: at zoom 2 with offset (100, 60), a canvas 800 wide starts at
  // (50, 30) and spans 400.
  const QRectF visible(snapshot.offset.x() / zoom, snapshot.offset.y() / zoom, size.width() / zoom,
                       size.height() / zoom);
  // Unselected solid trails go first, through the trail layer (or, on a painter it cannot serve,
  // stroked with a shared pen per colour, each trail on its own: one path of thousands of
  // crossing trails costs Qt's rasteriser far more than the trails one by one); dashed and
  // selected trails keep their own strokes on top (a dash restarts with each trail, and the
  // selected one lies above the rest).
  std::vector<std::pair<const QelTrack*, const QelTrackPath::Entry*>> ownStrokes;
  // The same two values as in drawTrail for an unselected trail; change them together, or solid
  // and dashed trails differ in strength.
  const double trailOpacity = snapshot.isLive ? 0.5 : 0.35;
  QelTrailLayer* layer = nullptr;
  // The layer pointer is set only when begin succeeds, and it decides both how trails are added
  // and whether finish is called.
  if (painter && snapshot.showTrails && trailLayer.begin(*painter, size)) layer = &trailLayer;
  QPen shared;
  QColor sharedColour;
  QPainterPath onCanvas;
  const TracksMapSnapshot::ListedEntries listed = snapshot.prepareEntries();
  if (QelRenderStop::requested()) return heads;
  size_t place = 0;
  for (const QelTrackRef& ref : *snapshot.tracks) {
    const QelTrack& track = *ref;
    // The place advances for every track, before the culling, so that it stays in step with the
    // track list.
    const QelTrackPath::Entry& entry = snapshot.entryAt(listed, place++, track);
    // The margin is in canvas points, hence the division: 24 points are 12 map units at zoom 2. It
    // is wider than the 20 points the heads are culled to at the end.
    if (!entry.touches(visible, 24 / zoom)) continue;
    const bool selected = snapshot.selectedTrack && *snapshot.selectedTrack == track.sender;
    // A selected track shows its trail even when trails are switched off.
    if (painter && (snapshot.showTrails || selected) && entry.startNext) {
      if (selected || isInternetFed(track)) {
        ownStrokes.emplace_back(&track, &entry);
      } else if (layer) {
        layer->add(entry, trackColour(track, snapshot.palette));
      } else {
        const QColor colour = withOpacity(trackColour(track, snapshot.palette), trailOpacity);
        // Neighbouring tracks of one colour reuse the pen. The remembered colour starts invalid,
        // which differs from any valid colour, so the first trail builds the pen.
        if (colour != sharedColour || shared.style() == Qt::NoPen) {
          shared = QPen(colour, 1.75);
          shared.setCapStyle(Qt::RoundCap);
          // At 1.75 points a round join differs from a bevelled one by a tenth of a point, and
          // the round one costs the stroker an arc at every point of every trail.
          shared.setJoinStyle(Qt::BevelJoin);
          shared.setMiterLimit(10);
          sharedColour = colour;
        }
        // Clearing lets the path reuse its allocated memory for the next trail.
        onCanvas.clear();
        QelTrailLayer::appendTrail(onCanvas, entry.path(), zoom, snapshot.offset);
        painter->strokePath(onCanvas, shared);
      }
    }
    if (entry.end)
      heads.push_back(Head{ref, *entry.end * zoom - snapshot.offset, headDirection(track, entry), selected});
  }
  // Has to run before the loop below, so that the trails with their own strokes land on top of the
  // layer's.
  if (layer) layer->finish(*painter, zoom, snapshot.offset, trailOpacity);
  if (painter)
    for (const auto& [track, entry] : ownStrokes) {
      const bool selected = snapshot.selectedTrack && *snapshot.selectedTrack == track->sender;
      drawTrail(*painter, *track, *entry, selected, snapshot);
    }

  const QRectF near(-20, -20, size.width() + 40, size.height() + 40);
  // A trail may cross the canvas while its end lies far outside it; such a track keeps its trail
  // but loses its head here. The order of the remaining heads is unchanged.
  std::erase_if(heads, [&](const Head& head) { return !near.contains(head.point); });
  return heads;
}

void TracksMapCanvas::drawTrail(QPainter& painter, const QelTrack& track, const QelTrackPath::Entry& entry,
                                bool isSelected, const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_canvas_detail;
  const bool dashed = isInternetFed(track);
  const QColor colour = trackColour(track, snapshot.palette);
  QPainterPath onCanvas;
  QelTrailLayer::appendTrail(onCanvas, entry.path(), snapshot.zoom, snapshot.offset);
  auto stroke = [&](const QColor& c, double width) {
    QPen pen(c, width);
    // Round caps would lengthen each dash by the pen width: at 2.5 the gap of 3 points would
    // shrink to 0.5, and under the halo's 6 it would close.
    pen.setCapStyle(dashed ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
    // At width 2.5 the pattern is 1.6 on and 1.2 off, which Qt scales back to 4 and 3 points. Halo
    // and colour dashes thus coincide despite their different widths.
    if (dashed) d::setPointDash(pen, width);
    painter.strokePath(onCanvas, pen);
  };
  if (isSelected) {
    stroke(snapshot.palette.halo, 6);
    stroke(withOpacity(colour, 0.95), 2.5);
  } else {
    stroke(withOpacity(colour, snapshot.isLive ? 0.5 : 0.35), 1.75);
  }
}

std::optional<double> TracksMapCanvas::headDirection(const QelTrack& track, const QelTrackPath::Entry& entry) {
  using tracks_map_canvas_detail::kDegrees;
  auto fromTrail = [&]() -> std::optional<double> {
    // Map y grows downwards, so the y difference is taken the other way round: a step due east
    // gives π/2, one due north 0. Coinciding points give no direction, since atan2(0, 0) would
    // pass for north.
    if (entry.endPrev && entry.end && *entry.endPrev != *entry.end)
      return std::atan2(entry.end->x() - entry.endPrev->x(), entry.endPrev->y() - entry.end->y());
    return std::nullopt;
  };
  switch (track.kind()) {
    case QelTrackKind::balloon: return std::nullopt;
    case QelTrackKind::transit:
      if (track.transit && track.transit->bearing) return *track.transit->bearing * kDegrees;
      return std::nullopt;
    case QelTrackKind::drone:
      // Both direction and speed must be known; a drone slower than 0.514 counts as having no
      // direction.
      if (track.drone && track.drone->direction && track.drone->speedHorizontal &&
          *track.drone->speedHorizontal >= 0.514)
        return *track.drone->direction * kDegrees;
      return std::nullopt;
    default: break;
  }
  if (track.vessel) {
    if (track.vessel->trueHeading) return double(*track.vessel->trueHeading) * kDegrees;
    // Only reached without a true heading. A slow vessel gets no direction at all, while one of
    // unknown speed goes on to the track's heading and then its trail.
    if (track.vessel->speedOverGround && *track.vessel->speedOverGround < 0.5) return std::nullopt;
  }
  if (track.station) {
    if (!track.station->isMobile()) return std::nullopt;
    // A station whose symbol does not use the course falls back to its trail.
    if (track.station->course && (!track.station->symbol || track.station->symbol->usesCourse()))
      return double(*track.station->course) * kDegrees;
    return fromTrail();
  }
  if (track.heading) return double(*track.heading) * kDegrees;
  return fromTrail();
}

std::vector<TracksMapCanvas::OperatorPoint> TracksMapCanvas::operatorPoints(const std::vector<Head>& heads,
                                                                            const TracksMapSnapshot& snapshot) {
  std::vector<OperatorPoint> points;
  for (const Head& head : heads) {
    const QelTrack& track = *head.track;
    if (track.kind() != QelTrackKind::drone || !track.drone || !track.drone->operatorLocation) continue;
    // A selected drone shows its operator even when operators are hidden or the snapshot is not
    // live.
    if (!head.isSelected && !(snapshot.showOperators && snapshot.isLive)) continue;
    const QelLocation& location = *track.drone->operatorLocation;
    const std::optional<QPointF> point = snapshot.screenPoint(location.latitude, location.longitude);
    if (!point) continue;
    const std::optional<int64_t> type = track.drone->operatorLocationType;
    // A missing type equals neither number and so gives the plain "Operator".
    std::string label = type == 0 ? "Take-off" : type == 2 ? "Operator (fixed)" : "Operator";
    points.push_back(OperatorPoint{head, *point, std::move(label)});
  }
  return points;
}

void TracksMapCanvas::drawOperatorPoint(QPainter& painter, const OperatorPoint& point, const QelMapPalette& palette) {
  namespace d = tracks_map_canvas_detail;
  const QColor colour = trackColour(*point.head.track, palette);
  QPainterPath line;
  line.moveTo(point.head.point);
  line.lineTo(point.point);
  auto dashed = [&](const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    d::setPointDash(pen, width);
    painter.strokePath(line, pen);
  };
  dashed(withOpacity(palette.halo, 0.6), 3);
  dashed(withOpacity(colour, 0.7), 1.5);
  const QPainterPath ring = d::circle(point.point, 10);
  // The three circles nest: the halo covers radii 3 to 7, the colour 4 to 6, and the filled dot
  // reaches 1.75.
  painter.strokePath(ring, d::plainPen(palette.halo, 4));
  painter.strokePath(ring, d::plainPen(colour, 2));
  painter.fillPath(d::circle(point.point, 3.5), colour);
}

QPainterPath TracksMapCanvas::placeGlyph(const QPainterPath& glyph, QPointF p, double angle, double scale) {
  QTransform transform;
  // Qt applies these calls to the points in reverse: scale, turn, then move. With scale 0.8, a
  // quarter turn and p at (100, 50), the glyph point (0, -10) becomes (0, -8), then (8, 0), then
  // (108, 50).
  transform.translate(p.x(), p.y());
  transform.rotateRadians(angle);  // y grows downwards, so a positive angle turns clockwise
  transform.scale(scale, scale);
  return transform.map(glyph);
}
