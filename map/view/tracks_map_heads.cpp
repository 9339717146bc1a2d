// The heads of the tracks canvas: one per kind of track, over the selection and highlight rings;
// glyphs stamped from the canvas's sprites, drawn in bands across the band pool when there are
// many.
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <optional>
#include <string_view>
#include <vector>

#include "map/glyphs.h"
#include "map/view/band_pool.h"
#include "map/view/head_bands.h"
#include "map/view/position_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "texts/aircraft_sections.h"
#include "texts/glider_texts.h"
#include "texts/track_names.h"

namespace tracks_map_heads_detail {

// The stroke of heads: butt caps, round joins, miter limit 10, no dash.
QPen headPen(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

// The painter's plain stroke: butt caps and miter joins.
QPen plainPen(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QPainterPath circle(QPointF centre, double diameter) {
  QPainterPath path;
  path.addEllipse(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
  return path;
}

}  // namespace tracks_map_heads_detail

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, HeadStyle style, const QColor& colour,
                                const QelMapPalette& palette) {
  namespace d = tracks_map_heads_detail;
  switch (style) {
    case HeadStyle::radio:
      painter.strokePath(glyph, d::headPen(palette.halo, 2.5));
      painter.fillPath(glyph, colour);
      break;
    case HeadStyle::internet:
      painter.strokePath(glyph, d::headPen(palette.halo, 4));
      painter.fillPath(glyph, palette.labelBackground);
      painter.strokePath(glyph, d::headPen(colour, 1.5));
      break;
    case HeadStyle::relayed:
      painter.strokePath(glyph, d::headPen(palette.halo, 4));
      painter.strokePath(glyph, d::headPen(colour, 1.75));
      break;
  }
}

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                                HeadStyle style, const QColor& colour, const QelMapPalette& palette, int lane) {
  sprites.drawGlyph(painter, glyph, p, angle, scale, style, colour, palette, lane);
}

void TracksMapCanvas::drawEmergencyRing(QPainter& painter, QPointF p, double diameter, const QelMapPalette& palette) {
  namespace d = tracks_map_heads_detail;
  const QPainterPath ring = d::circle(p, diameter);
  painter.fillPath(ring, withOpacity(palette.emergency, 0.28));
  painter.strokePath(ring, d::plainPen(palette.emergency, 2));
}

void TracksMapCanvas::drawHead(QPainter& painter, const Head& head, const TracksMapSnapshot& snapshot, int lane) {
  namespace d = tracks_map_heads_detail;
  const QelTrack& track = *head.track;
  const QelMapPalette& palette = snapshot.palette;
  const QPointF p = head.point;
  const QColor colour = trackColour(track, palette);
  const HeadStyle style = isInternetFed(track) ? HeadStyle::internet : HeadStyle::radio;

  if (head.isSelected) {
    const QPainterPath disc = d::circle(p, 32);
    painter.fillPath(disc, withOpacity(colour, 0.18));
    painter.strokePath(disc, d::plainPen(palette.selection, 2));
  } else if (snapshot.highlightedTrack && *snapshot.highlightedTrack == track.sender) {
    painter.strokePath(d::circle(p, 28), d::plainPen(withOpacity(colour, 0.8), 1.5));
  }

  switch (track.kind()) {
    case QelTrackKind::aircraft: drawAircraftHead(painter, head, p, colour, palette, lane); break;
    case QelTrackKind::station: drawStationHead(painter, head, p, colour, snapshot); break;
    case QelTrackKind::vessel: drawVesselHead(painter, head, p, colour, palette, lane); break;
    case QelTrackKind::gps: PositionMapCanvas::drawPositionMarker(painter, colour, p); break;
    case QelTrackKind::drone: {
      const std::optional<int64_t> status = track.drone ? track.drone->status : std::nullopt;
      if (status == 3 && !track.expired) drawEmergencyRing(painter, p, 28, palette);
      drawGlyph(painter, QelGlyphs::drone(), p, head.direction.value_or(0), status == 1 ? 0.8 : 1.0,
                HeadStyle::radio, colour, palette, lane);
      break;
    }
    case QelTrackKind::balloon: {
      // The phase as a plain value: ascending stands in for a missing one, which draws the same.
      const QelSonde::Phase phase =
          track.sonde && track.sonde->phase ? *track.sonde->phase : QelSonde::Phase::ascending;
      if (phase == QelSonde::Phase::landed) {
        const QPainterPath glyph = placeGlyph(QelGlyphs::dot(), p, 0, 0.8);
        painter.strokePath(glyph, d::plainPen(palette.halo, 2.5));
        painter.fillPath(glyph, colour);
      } else {
        const QPainterPath glyph = placeGlyph(QelGlyphs::balloon(), p, 0, 1);
        painter.strokePath(glyph, d::headPen(palette.halo, 3));
        if (phase == QelSonde::Phase::descending)
          painter.strokePath(glyph, d::headPen(colour, 1.6));
        else
          painter.fillPath(glyph, colour);
      }
      break;
    }
    case QelTrackKind::transit: {
      if (head.direction)
        drawGlyph(painter, QelGlyphs::transit(), p, *head.direction, 1, style, colour, palette, lane);
      else
        drawGlyph(painter, QelGlyphs::transitStill(), p, 0, 1, style, colour, palette, lane);
      break;
    }
    case QelTrackKind::glider: {
      const QelGlider* glider = track.glider ? &*track.glider : nullptr;
      std::optional<std::string_view> category;
      if (glider && glider->adsbCategory) category = *glider->adsbCategory;
      const QelGlyphs::Aircraft chosen = QelGlyphs::Aircraft::glyph(
          glider ? glider->aircraftType : std::nullopt, category, glider && glider->isReceiver == true,
          glider && qelIsWeatherStation(*glider));
      const double angle = chosen.rotates && head.direction ? *head.direction : 0;
      drawGlyph(painter, *chosen.path, p, angle, chosen.scale, style, colour, palette, lane);
      break;
    }
  }
}

void TracksMapCanvas::drawHeads(QPainter& painter, const std::vector<Head>& heads, const TracksMapSnapshot& snapshot) {
  std::vector<const Head*> order;
  order.reserve(heads.size());
  for (const Head& head : heads)
    if (!head.isSelected) order.push_back(&head);
  for (const Head& head : heads)
    if (head.isSelected) order.push_back(&head);
  const int bands = QelHeadBands::bandsFor(painter, order.size());
  if (bands == 0) {
    for (const Head* head : order) drawHead(painter, *head, snapshot);
    return;
  }
  std::vector<QelHeadBands::Head> placed;
  placed.reserve(order.size());
  for (const Head* head : order) placed.push_back({head->point, head->track->kind() == QelTrackKind::station});
  sprites.reserveLanes(QelBandPool::instance().threads());
  sprites.setInBands(true);
  QelHeadBands::draw(painter, bands, placed, [&](QPainter& band, size_t index, int worker) {
    drawHead(band, *order[index], snapshot, worker);
  });
  sprites.setInBands(false);
}

void TracksMapCanvas::drawAircraftHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                       const QelMapPalette& palette, int lane) {
  const QelTrack& track = *head.track;
  const QelAircraft* aircraft = track.aircraft ? &*track.aircraft : nullptr;
  std::optional<std::string_view> category;
  if (aircraft && aircraft->category) category = *aircraft->category;
  const QelGlyphs::Aircraft chosen = QelGlyphs::Aircraft::forCategory(
      category, aircraft ? aircraft->addressType : std::nullopt,
      aircraft && aircraft->uat ? aircraft->uat->addressQualifier : std::nullopt);
  const std::optional<bool> onGround = aircraft ? aircraft->onGround : std::nullopt;
  const double scale = chosen.scale * (onGround == true ? 0.7 : 1.0);
  if (aircraft && qelIsEmergency(*aircraft) && !track.expired) drawEmergencyRing(painter, p, 28, palette);
  const double angle = chosen.rotates && head.direction ? *head.direction : 0;
  const HeadStyle style = isInternetFed(track) ? HeadStyle::internet
                          : qelIsRelayed(track) ? HeadStyle::relayed
                                                : HeadStyle::radio;
  if (onGround == true) {
    painter.save();
    painter.setOpacity(painter.opacity() * 0.75);
    drawGlyph(painter, *chosen.path, p, angle, scale, style, colour, palette, lane);
    painter.restore();
  } else {
    drawGlyph(painter, *chosen.path, p, angle, scale, style, colour, palette, lane);
  }
}

void TracksMapCanvas::drawVesselHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                     const QelMapPalette& palette, int lane) {
  namespace d = tracks_map_heads_detail;
  const bool internet = isInternetFed(*head.track);
  const HeadStyle style = internet ? HeadStyle::internet : HeadStyle::radio;
  const std::optional<QelVessel::Station> station = head.track->vessel ? head.track->vessel->station : std::nullopt;
  if (station == QelVessel::Station::baseStation || station == QelVessel::Station::aidToNavigation) {
    const QPainterPath& outline =
        station == QelVessel::Station::baseStation ? QelGlyphs::beacon() : QelGlyphs::diamond();
    drawGlyph(painter, outline, p, 0, 1, style, colour, palette, lane);
    if (!internet) painter.fillPath(d::circle(p, 3.5), palette.halo);
    return;
  }
  if (station == QelVessel::Station::sarAircraft) {
    drawGlyph(painter, QelGlyphs::airliner(), p, head.direction.value_or(0), 0.62, style, colour, palette, lane);
    return;
  }
  if (head.direction) {
    drawGlyph(painter, QelGlyphs::boat(), p, *head.direction, 1, style, colour, palette, lane);
    return;
  }
  if (internet) {
    const QPainterPath dot = d::circle(p, 10);
    painter.strokePath(dot, d::headPen(palette.halo, 4));
    painter.fillPath(dot, palette.labelBackground);
    painter.strokePath(dot, d::headPen(colour, 1.5));
  } else {
    painter.fillPath(d::circle(p, 14), palette.halo);
    painter.fillPath(d::circle(p, 10), colour);
    painter.fillPath(d::circle(p, 3.5), palette.halo);
  }
}
