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

// A head of drawHeads' list: its glyph and colour when it is a glyph alone.
struct Planned {
  // Points into the vector passed to drawHeads, so the list must not outlive that call.
  const TracksMapCanvas::Head* head;
  // Empty when the head needs more than a stamped glyph; drawHead then draws it in full.
  std::optional<TracksMapCanvas::GlyphHead> glyph;
  QRgb colour;
};

}  // namespace tracks_map_heads_detail

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, HeadStyle style, const QColor& colour,
                                const QelMapPalette& palette) {
  namespace d = tracks_map_heads_detail;
  switch (style) {
    case HeadStyle::radio:
      // A stroke is centred on the outline, so 1.25 points of halo show outside and the fill
      // covers the inner half.
      painter.strokePath(glyph, d::headPen(palette.halo, 2.5));
      painter.fillPath(glyph, colour);
      break;
    case HeadStyle::internet:
      // The halo reaches 2 points beyond the outline and the coloured stroke 0.75, which leaves a
      // rim of 1.25 outside. The background fill hides the halo's inner half.
      painter.strokePath(glyph, d::headPen(palette.halo, 4));
      painter.fillPath(glyph, palette.labelBackground);
      painter.strokePath(glyph, d::headPen(colour, 1.5));
      break;
    case HeadStyle::relayed:
      // With no fill the map shows through the glyph, and the halo edges the coloured line on both
      // sides by 1.125 points.
      painter.strokePath(glyph, d::headPen(palette.halo, 4));
      painter.strokePath(glyph, d::headPen(colour, 1.75));
      break;
  }
}

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                                HeadStyle style, const QColor& colour, const QelMapPalette& palette, int lane) {
  sprites.drawGlyph(painter, glyph, p, angle, scale, style, colour, palette, lane);
}

void TracksMapCanvas::drawGlyph(QPainter& painter, const GlyphHead& glyph, QPointF p, const QelMapPalette& palette,
                                int lane) {
  // A default GlyphHead holds a null glyph pointer; it must be filled in before it gets here, as
  // it is dereferenced.
  sprites.drawGlyph(painter, *glyph.glyph, p, glyph.angle, glyph.scale, glyph.style, glyph.colour, palette, lane);
}

void TracksMapCanvas::drawEmergencyRing(QPainter& painter, QPointF p, double diameter, const QelMapPalette& palette) {
  namespace d = tracks_map_heads_detail;
  const QPainterPath ring = d::circle(p, diameter);
  painter.fillPath(ring, withOpacity(palette.emergency, 0.28));
  // The pen adds 1 point outside, so a diameter of 28 is drawn 30 across.
  painter.strokePath(ring, d::plainPen(palette.emergency, 2));
}

void TracksMapCanvas::drawHead(QPainter& painter, const Head& head, const TracksMapSnapshot& snapshot, int lane) {
  namespace d = tracks_map_heads_detail;
  const QelTrack& track = *head.track;
  const QelMapPalette& palette = snapshot.palette;
  const QPointF p = head.point;
  const QColor colour = trackColour(track, palette);

  // Selection takes precedence: a head both selected and highlighted gets the disc and not the
  // ring. Either is painted first, beneath the head. Whatever is added here must also be ruled out
  // in glyphAlone, or stamped heads will lack it.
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
      // headGlyph returns a glyph on every path for a drone, which this dereference relies on.
      drawGlyph(painter, *headGlyph(head, colour), p, palette, lane);
      break;
    }
    case QelTrackKind::balloon: {
      // The phase as a plain value: ascending stands in for a missing one, which draws the same.
      const QelSonde::Phase phase =
          track.sonde && track.sonde->phase ? *track.sonde->phase : QelSonde::Phase::ascending;
      // The three looks of a balloon: landed is a small dot, descending an outline, and anything
      // else a filled balloon. None of them is turned.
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
    case QelTrackKind::transit:
    case QelTrackKind::glider: {
      // Relies, as for drones, on headGlyph returning a glyph on every path of these two kinds.
      drawGlyph(painter, *headGlyph(head, colour), p, palette, lane);
      break;
    }
  }
}

// Empty for stations, positions and balloons, which have drawing code of their own, and for a
// vessel with neither a direction nor one of the special station types.
std::optional<TracksMapCanvas::GlyphHead> TracksMapCanvas::headGlyph(const Head& head, const QColor& colour) {
  const QelTrack& track = *head.track;
  // Tells only internet from radio; the relayed style is chosen in aircraftGlyph alone.
  const HeadStyle style = isInternetFed(track) ? HeadStyle::internet : HeadStyle::radio;
  switch (track.kind()) {
    case QelTrackKind::aircraft: {
      // The unpacked record is local, so the pointer handed on is good only for this call.
      const std::optional<QelAircraft> aircraft = track.aircraft.optional();
      return aircraftGlyph(head, colour, aircraft ? &*aircraft : nullptr);
    }
    case QelTrackKind::drone: {
      const std::optional<int64_t> status = track.drone ? track.drone->status : std::nullopt;
      // A drone is drawn in the radio style whatever its feed, and points north when its direction
      // is unknown. Status 1 shrinks it to 0.8.
      return GlyphHead{&QelGlyphs::drone(), head.direction.value_or(0), status == 1 ? 0.8 : 1.0, HeadStyle::radio,
                       colour};
    }
    case QelTrackKind::transit:
      // Without a direction a different glyph is used, rather than the pointed one turned north.
      if (head.direction) return GlyphHead{&QelGlyphs::transit(), *head.direction, 1, style, colour};
      return GlyphHead{&QelGlyphs::transitStill(), 0, 1, style, colour};
    case QelTrackKind::glider: {
      const QelGlider* glider = track.glider ? &*track.glider : nullptr;
      std::optional<std::string_view> category;
      // A view into the glider's record, not a copy, so the record has to outlive its use.
      if (glider && glider->adsbCategory) category = *glider->adsbCategory;
      const QelGlyphs::Aircraft chosen = QelGlyphs::Aircraft::glyph(
          glider ? glider->aircraftType : std::nullopt, category, glider && glider->isReceiver == true,
          glider && qelIsWeatherStation(*glider));
      // The direction is applied only when the chosen glyph may turn; otherwise the angle stays 0.
      return GlyphHead{chosen.path, chosen.rotates && head.direction ? *head.direction : 0, chosen.scale, style,
                       colour};
    }
    case QelTrackKind::vessel: {
      // The station type is looked at before the direction, so a base station or aid to navigation
      // stays upright even if a direction is known.
      const std::optional<QelVessel::Station> station = track.vessel ? track.vessel->station : std::nullopt;
      if (station == QelVessel::Station::baseStation)
        return GlyphHead{&QelGlyphs::beacon(), 0, 1, style, colour};
      if (station == QelVessel::Station::aidToNavigation)
        return GlyphHead{&QelGlyphs::diamond(), 0, 1, style, colour};
      if (station == QelVessel::Station::sarAircraft)
        return GlyphHead{&QelGlyphs::airliner(), head.direction.value_or(0), 0.62, style, colour};
      if (head.direction) return GlyphHead{&QelGlyphs::boat(), *head.direction, 1, style, colour};
      // drawVesselHead answers this with a round dot.
      return std::nullopt;
    }
    case QelTrackKind::station:
    case QelTrackKind::gps:
    case QelTrackKind::balloon: break;
  }
  return std::nullopt;
}

TracksMapCanvas::GlyphHead TracksMapCanvas::aircraftGlyph(const Head& head, const QColor& colour,
                                                           const QelAircraft* aircraft) {
  const QelTrack& track = *head.track;
  std::optional<std::string_view> category;
  if (aircraft && aircraft->category) category = *aircraft->category;
  // Without a record all three arguments are empty, and the glyph is still chosen here.
  const QelGlyphs::Aircraft chosen = QelGlyphs::Aircraft::forCategory(
      category, aircraft ? aircraft->addressType : std::nullopt,
      aircraft && aircraft->uat ? aircraft->uat->addressQualifier : std::nullopt);
  const bool onGround = aircraft && aircraft->onGround == true;
  // Internet is tested first, so a track that is both internet-fed and relayed is drawn as
  // internet.
  const HeadStyle style = isInternetFed(track) ? HeadStyle::internet
                          : qelIsRelayed(track)  ? HeadStyle::relayed
                                                 : HeadStyle::radio;
  // On the ground the glyph's own scale shrinks further: 0.9 would become 0.63.
  return GlyphHead{chosen.path, chosen.rotates && head.direction ? *head.direction : 0,
                   chosen.scale * (onGround ? 0.7 : 1.0), style, colour};
}

// Has to mirror drawHead and the head drawers it calls: whatever they add around a glyph must give
// an empty result here, or drawHeads stamps the bare glyph and the addition is lost.
std::optional<TracksMapCanvas::GlyphHead> TracksMapCanvas::glyphAlone(const Head& head, const TracksMapSnapshot& snapshot) {
  const QelTrack& track = *head.track;
  if (head.isSelected || (snapshot.highlightedTrack && *snapshot.highlightedTrack == track.sender)) return std::nullopt;
  switch (track.kind()) {
    case QelTrackKind::aircraft: {
      // A grounded aircraft fades; one in distress has its ring.
      const std::optional<QelAircraft> aircraft = track.aircraft.optional();
      // An expired aircraft in distress still counts as a glyph alone, since drawAircraftHead
      // draws no ring for it.
      if (aircraft && (aircraft->onGround == true || (qelIsEmergency(*aircraft) && !track.expired)))
        return std::nullopt;
      // Calls aircraftGlyph directly with the record already unpacked; going through headGlyph
      // would unpack it a second time.
      return aircraftGlyph(head, trackColour(track, snapshot.palette), aircraft ? &*aircraft : nullptr);
    }
    case QelTrackKind::drone:
      if (track.drone && track.drone->status == 3 && !track.expired) return std::nullopt;
      break;
    case QelTrackKind::vessel:
      // A station of the AIS over radio has a dot on its glyph.
      if (track.vessel && !isInternetFed(track) &&
          (track.vessel->station == QelVessel::Station::baseStation ||
           track.vessel->station == QelVessel::Station::aidToNavigation))
        return std::nullopt;
      break;
    // Transit and gliders get their glyph below, while stations, positions and balloons come back
    // empty from headGlyph.
    default: break;
  }
  return headGlyph(head, trackColour(track, snapshot.palette));
}

void TracksMapCanvas::drawHeads(QPainter& painter, const std::vector<Head>& heads, const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_heads_detail;
  std::vector<d::Planned> planned;
  planned.reserve(heads.size());
  // Two passes over the heads, so that each group keeps its snapshot order and the selected ones
  // end up on top.
  for (const Head& head : heads)
    if (!head.isSelected) planned.push_back(d::Planned{&head, {}, 0});
  for (const Head& head : heads)
    if (head.isSelected) planned.push_back(d::Planned{&head, {}, 0});
  const int bands = QelHeadBands::bandsFor(painter, planned.size());
  // What each head draws is worked out once, on the pool's threads, rather than in each band it
  // reaches: most heads are a glyph alone, stamped straight from the list.
  const auto plan = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      // Each index writes to its own element and nothing else in the list, so blocks can run on
      // different threads without a lock.
      planned[i].glyph = glyphAlone(*planned[i].head, snapshot);
      if (planned[i].glyph) planned[i].colour = planned[i].glyph->colour.rgba();
    }
  };
  const auto draw = [&](QPainter& target, const std::optional<QelHeadSprites::Surface>& surface, const d::Planned& head,
                        int lane) {
    // Stamping needs a surface and a planned glyph, and may still decline; in each of those cases
    // the head is drawn through the painter instead.
    if (surface && head.glyph &&
        sprites.stamp(*surface, *head.glyph->glyph, head.head->point, head.glyph->angle, head.glyph->scale,
                      head.glyph->style, head.colour, lane))
      return;
    drawHead(target, *head.head, snapshot, lane);
  };
  // No bands: everything is planned and drawn on the calling thread, in lane 0.
  if (bands == 0) {
    plan(0, planned.size());
    const std::optional<QelHeadSprites::Surface> surface = QelHeadSprites::surface(painter, snapshot.palette);
    for (const d::Planned& head : planned) draw(painter, surface, head, 0);
    return;
  }
  QelBandPool& pool = QelBandPool::instance();
  constexpr size_t kBlock = 512;
  // Rounds up to whole blocks: 1300 heads make 3, the last one covering 1024 to 1299. The planning
  // has to be complete before the loop below, which reads the glyphs.
  pool.run(int((planned.size() + kBlock - 1) / kBlock), 0, [&](int block, int) {
    plan(size_t(block) * kBlock, std::min(planned.size(), size_t(block + 1) * kBlock));
  });
  std::vector<QelHeadBands::Head> placed;
  // Filled in the order of the planned list, because the band drawer hands back an index that is
  // used on that list.
  placed.reserve(planned.size());
  for (const d::Planned& head : planned)
    placed.push_back({head.head->point, !head.glyph && head.head->track->kind() == QelTrackKind::station});
  // Each band's surface, read by the one worker drawing the band at its first head.
  std::vector<std::optional<QelHeadSprites::Surface>> surfaces(static_cast<size_t>(bands));
  // Bytes rather than vector<bool>, which packs its flags into shared words: workers marking
  // neighbouring bands would then write to the same memory.
  std::vector<char> read(static_cast<size_t>(bands), 0);
  // Done before the bands start, as each worker passes its own number as the lane of its sprite
  // scratch.
  sprites.reserveLanes(pool.threads());
  sprites.setInBands(true);
  QelHeadBands::draw(painter, bands, placed, [&](QPainter& band, int index, size_t head, int worker) {
    // A separate flag, since an empty surface is also a possible answer and must not be asked for
    // again at every head.
    if (!read[size_t(index)]) {
      surfaces[size_t(index)] = QelHeadSprites::surface(band, snapshot.palette);
      read[size_t(index)] = 1;
    }
    draw(band, surfaces[size_t(index)], planned[head], worker);
  });
  // Ends the banded mode set just before the draw, so that the next unbanded pass does not run in
  // it.
  sprites.setInBands(false);
}

void TracksMapCanvas::drawAircraftHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                       const QelMapPalette& palette, int lane) {
  const QelTrack& track = *head.track;
  const std::optional<QelAircraft> unpacked = track.aircraft.optional();
  const QelAircraft* aircraft = unpacked ? &*unpacked : nullptr;
  // Painted before the opacity is lowered, so the ring of a grounded aircraft keeps its full
  // strength while its glyph fades.
  if (aircraft && qelIsEmergency(*aircraft) && !track.expired) drawEmergencyRing(painter, p, 28, palette);
  const GlyphHead glyph = aircraftGlyph(head, colour, aircraft);
  if (aircraft && aircraft->onGround == true) {
    painter.save();
    // Scales the opacity already set instead of replacing it: 0.8 becomes 0.6. The save and
    // restore around it keep the change from reaching the next head.
    painter.setOpacity(painter.opacity() * 0.75);
    drawGlyph(painter, glyph, p, palette, lane);
    painter.restore();
  } else {
    drawGlyph(painter, glyph, p, palette, lane);
  }
}

void TracksMapCanvas::drawVesselHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                     const QelMapPalette& palette, int lane) {
  namespace d = tracks_map_heads_detail;
  const bool internet = isInternetFed(*head.track);
  if (const std::optional<GlyphHead> glyph = headGlyph(head, colour)) {
    drawGlyph(painter, *glyph, p, palette, lane);
    const std::optional<QelVessel::Station> station = head.track->vessel ? head.track->vessel->station : std::nullopt;
    // The dot marks these two station types only when heard by radio; glyphAlone excludes the same
    // heads from stamping.
    if (!internet &&
        (station == QelVessel::Station::baseStation || station == QelVessel::Station::aidToNavigation))
      painter.fillPath(d::circle(p, 3.5), palette.halo);
    return;
  }
  // What is left are vessels without a direction, drawn as discs: hollow for the internet, filled
  // with a central dot for radio.
  if (internet) {
    const QPainterPath dot = d::circle(p, 10);
    painter.strokePath(dot, d::headPen(palette.halo, 4));
    painter.fillPath(dot, palette.labelBackground);
    painter.strokePath(dot, d::headPen(colour, 1.5));
  } else {
    // Stacked from the largest down: the disc of 14 leaves a halo rim of 2 points around the
    // coloured 10.
    painter.fillPath(d::circle(p, 14), palette.halo);
    painter.fillPath(d::circle(p, 10), colour);
    painter.fillPath(d::circle(p, 3.5), palette.halo);
  }
}
