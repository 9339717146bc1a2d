#include "map/view/tracks_map_canvas.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QTransform>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "map/glyphs.h"
#include "map/view/band_pool.h"
#include "map/view/position_map_canvas.h"
#include "map/view/trail_rasterizer.h"
#include "model/feed.h"
#include "ui/details/aircraft_sections.h"
#include "ui/details/glider_texts.h"
#include "ui/details/track_names.h"

namespace tracks_map_canvas_detail {

constexpr double kDegrees = QelMercatorProjection::kPi / 180;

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

// A dash of 4 on and 3 off in points; Qt measures dashes in pen widths.
void setPointDash(QPen& pen, double width) { pen.setDashPattern({4 / width, 3 / width}); }

QPainterPath circle(QPointF centre, double diameter) {
  QPainterPath path;
  path.addEllipse(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
  return path;
}

// The halo and outline strokes of a glyph, made once per glyph, scale and width in the glyph's
// own coordinates: stroking is the dear part of drawing a head, and a map of 2,000 aircraft uses
// a handful of glyphs. A uniform scale maps a stroke of width w / s onto one of width w, so
// filling the cached outline under the head's transform draws the same stroke.
// A path of straight lines only: curves are flattened once here instead of at every head.
QPainterPath flattened(const QPainterPath& path) {
  QPainterPath flat;
  flat.setFillRule(path.fillRule());
  for (const QPolygonF& polygon : path.toSubpathPolygons()) flat.addPolygon(polygon);
  return flat;
}

// The glyph itself, flattened once.
const QPainterPath& flatGlyph(const QPainterPath& glyph) {
  thread_local std::map<const QPainterPath*, QPainterPath> flats;  // heads are drawn on several threads
  if (const auto found = flats.find(&glyph); found != flats.end()) return found->second;
  return flats.emplace(&glyph, flattened(glyph)).first->second;
}

const QPainterPath& glyphStroke(const QPainterPath& glyph, double scale, double width) {
  thread_local std::map<std::tuple<const QPainterPath*, double, double>, QPainterPath> outlines;
  const auto key = std::make_tuple(&glyph, scale, width);
  if (const auto found = outlines.find(key); found != outlines.end()) return found->second;
  QPainterPathStroker stroker;
  stroker.setWidth(width / scale);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setMiterLimit(10);
  QPainterPath outline = stroker.createStroke(glyph);
  outline.setFillRule(Qt::WindingFill);
  outline = flattened(outline);
  if (outlines.size() > 512) outlines.clear();  // glyphs are few; scales come from a short list
  return outlines.emplace(key, std::move(outline)).first->second;
}

// Appends a trail, moved onto the canvas, to `out`, leaving out points closer than half a point
// to the last one kept: a long trail seen from afar has many points to each pixel, and the
// stroke of those points is no different from the stroke of the points kept.
void appendTrail(QPainterPath& out, const QPainterPath& path, double zoom, QPointF offset) {
  constexpr double kMinStep = 0.5;
  const int count = path.elementCount();
  QPointF kept, last;
  bool pending = false;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF q(e.x * zoom - offset.x(), e.y * zoom - offset.y());
    if (e.isMoveTo()) {
      if (pending) out.lineTo(last);
      out.moveTo(q);
      kept = q;
      pending = false;
    } else if (std::abs(q.x() - kept.x()) + std::abs(q.y() - kept.y()) >= kMinStep) {
      out.lineTo(q);
      kept = q;
      pending = false;
    } else {
      last = q;  // kept back; the run's last point is always drawn
      pending = true;
    }
  }
  if (pending) out.lineTo(last);
}

// The same thinning for the trail rasteriser: the points in device pixels (p × scale − shift),
// a NaN point where one run ends and the next begins.
void appendTrailPoints(std::vector<QPointF>& out, const QPainterPath& path, double scale, QPointF shift,
                       double minStep) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const int count = path.elementCount();
  QPointF kept, last;
  bool pending = false;
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF q(e.x * scale - shift.x(), e.y * scale - shift.y());
    if (e.isMoveTo()) {
      if (pending) out.push_back(last);
      out.emplace_back(kNaN, kNaN);
      out.push_back(q);
      kept = q;
      pending = false;
    } else if (std::abs(q.x() - kept.x()) + std::abs(q.y() - kept.y()) >= minStep) {
      out.push_back(q);
      kept = q;
      pending = false;
    } else {
      last = q;
      pending = true;
    }
  }
  if (pending) out.push_back(last);
}

// The painter's map from its points to device pixels, when it is a shift and one positive scale
// for both axes (as on the canvas caches): then images drawn in device pixels land exactly.
std::optional<QTransform> plainToDevice(const QPainter& painter) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  const QTransform toDevice = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || !(toDevice.m11() > 0))
    return std::nullopt;
  return toDevice;
}

// The image the painter draws straight into, when other threads may write its pixels for it
// between the painter's own calls: premultiplied ARGB, not shared with another image (so the
// painter holds its very pixels), with no clip and plain source-over drawing. Else null.
QImage* directImage(QPainter& painter) {
  if (!painter.isActive() || !painter.device() || painter.device()->devType() != QInternal::Image) return nullptr;
  QImage* image = static_cast<QImage*>(painter.device());
  if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  return image;
}

// Unselected solid trails are drawn opaque by the trail rasteriser into one scratch image, which
// then goes onto the canvas once with the trail opacity: one composite instead of a stroke per
// trail, and no darker beads where the segments of a trail overlap. Kept between passes, so a
// redraw allocates nothing.
class TrailLayer {
 public:
  // Ready when the painter maps canvas points to device pixels by a plain scale and shift (the
  // canvas caches do); otherwise the trails are stroked by the painter as before.
  bool begin(QPainter& painter, QSizeF size) {
    const std::optional<QTransform> toDevice = plainToDevice(painter);
    if (!toDevice) return false;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    QSize pixels = (size * ratio).toSize();
    if (painter.device() && painter.device()->devType() == QInternal::Image)
      pixels = static_cast<const QImage*>(painter.device())->size();
    if (pixels.isEmpty()) return false;
    if (scratch.size() != pixels) {
      scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      scratch.fill(Qt::transparent);
    }
    scale = toDevice->m11();
    shift = QPointF(-toDevice->dx(), -toDevice->dy());
    ratio_ = ratio;
    batch.clear();
    trails.clear();
    return true;
  }

  // One trail, to be moved onto the canvas (map point × zoom − offset) and on into device
  // pixels. The path must live until `finish`.
  void add(const QPainterPath& path, const QColor& colour) { trails.push_back(Trail{&path, colour}); }

  // Moves the trails gathered into device pixels and rasterises them (both across threads),
  // composites the written rows with `opacity` and clears them for the next pass.
  void finish(QPainter& painter, double zoom, QPointF offset, double opacity) {
    const double pixelScale = zoom * scale;
    const QPointF pixelShift = offset * scale + shift;
    batch.addMade(trails.size(), [&](size_t i, std::vector<QPointF>& out) {
      appendTrailPoints(out, *trails[i].path, pixelScale, pixelShift, 0.5 * scale);
      return trails[i].colour;
    });
    trails.clear();
    // Straight onto the painter's image from each band, when the painter draws straight into it.
    QImage* target = directImage(painter);
    if (target && target->size() == scratch.size()) {
      const QelTrailBatch::Composite composite{target->bits(), target->bytesPerLine(), painter.opacity() * opacity};
      batch.draw(scratch, 1.75 * scale, 0, &composite);
      batch.clear();
      return;
    }
    const auto [from, to] = batch.draw(scratch, 1.75 * scale);
    batch.clear();
    if (from >= to) return;
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * opacity);
    const QRectF source(0, from, scratch.width(), to - from);
    painter.drawImage(QRectF(0, from / ratio_, scratch.width() / ratio_, (to - from) / ratio_), scratch, source);
    painter.restore();
    QelTrailRasterizer::clearRows(scratch, from, to);
  }

 private:
  struct Trail {
    const QPainterPath* path;
    QColor colour;
  };
  QImage scratch;
  std::vector<Trail> trails;
  QelTrailBatch batch;
  double scale = 1;
  QPointF shift;
  qreal ratio_ = 1;
};

TrailLayer& trailLayer() {
  thread_local TrailLayer layer;
  return layer;
}

}  // namespace tracks_map_canvas_detail

QColor TracksMapCanvas::withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(float(colour.alphaF() * opacity));
  return colour;
}

bool TracksMapCanvas::isInternetFed(const QelTrack& track) { return track.isInternet(); }

QColor TracksMapCanvas::trackColour(const QelTrack& track, const QelMapPalette& palette) {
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
  return palette.aircraft;
}

void TracksMapCanvas::draw(QPainter& painter, const TracksMapSnapshot& snapshot, QSizeF size) {
  if (!snapshot.trackCache || !snapshot.map || !(snapshot.zoom > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const std::vector<Head> heads = collectHeads(snapshot, size, &painter);
  const std::vector<OperatorPoint> points = operatorPoints(heads, snapshot);
  for (const OperatorPoint& point : points) drawOperatorPoint(painter, point, snapshot.palette);
  drawHeads(painter, heads, snapshot);
  drawLabels(painter, heads, points, snapshot, size);
  painter.restore();
}

std::vector<TracksMapCanvas::Head> TracksMapCanvas::collectHeads(const TracksMapSnapshot& snapshot, QSizeF size,
                                                                 QPainter* painter) {
  namespace d = tracks_map_canvas_detail;
  std::vector<Head> heads;
  if (!snapshot.trackCache || !snapshot.map || !snapshot.tracks || !(snapshot.zoom > 0)) return heads;
  heads.reserve(snapshot.tracks->size());
  const double zoom = snapshot.zoom;
  const QRectF visible(snapshot.offset.x() / zoom, snapshot.offset.y() / zoom, size.width() / zoom,
                       size.height() / zoom);
  // Unselected solid trails go first, through the trail layer (or, on a painter it cannot serve,
  // stroked with a shared pen per colour, each trail on its own: one path of thousands of
  // crossing trails costs Qt's rasteriser far more than the trails one by one); dashed and
  // selected trails keep their own strokes on top (a dash restarts with each trail, and the
  // selected one lies above the rest).
  std::vector<std::pair<const QelTrack*, const QelTrackPath::Entry*>> ownStrokes;
  const double trailOpacity = snapshot.isLive ? 0.5 : 0.35;
  d::TrailLayer* layer = nullptr;
  if (painter && snapshot.showTrails && d::trailLayer().begin(*painter, size)) layer = &d::trailLayer();
  QPen shared;
  QColor sharedColour;
  QPainterPath onCanvas;
  for (const QelTrackRef& ref : *snapshot.tracks) {
    const QelTrack& track = *ref;
    const QelTrackPath::Entry& entry =
        snapshot.trackCache->entry(track, *snapshot.map, snapshot.trail(track.id));
    if (!entry.touches(visible, 24 / zoom)) continue;
    const bool selected = snapshot.selectedTrack && *snapshot.selectedTrack == track.sender;
    if (painter && (snapshot.showTrails || selected) && entry.startNext) {
      if (selected || isInternetFed(track)) {
        ownStrokes.emplace_back(&track, &entry);
      } else if (layer) {
        layer->add(entry.path, trackColour(track, snapshot.palette));
      } else {
        const QColor colour = withOpacity(trackColour(track, snapshot.palette), trailOpacity);
        if (colour != sharedColour || shared.style() == Qt::NoPen) {
          shared = QPen(colour, 1.75);
          shared.setCapStyle(Qt::RoundCap);
          // At 1.75 points a round join differs from a bevelled one by a tenth of a point, and
          // the round one costs the stroker an arc at every point of every trail.
          shared.setJoinStyle(Qt::BevelJoin);
          shared.setMiterLimit(10);
          sharedColour = colour;
        }
        onCanvas.clear();
        d::appendTrail(onCanvas, entry.path, zoom, snapshot.offset);
        painter->strokePath(onCanvas, shared);
      }
    }
    if (entry.end)
      heads.push_back(Head{ref, *entry.end * zoom - snapshot.offset, headDirection(track, entry), selected});
  }
  if (layer) layer->finish(*painter, zoom, snapshot.offset, trailOpacity);
  if (painter)
    for (const auto& [track, entry] : ownStrokes) {
      const bool selected = snapshot.selectedTrack && *snapshot.selectedTrack == track->sender;
      drawTrail(*painter, *track, *entry, selected, snapshot);
    }

  const QRectF near(-20, -20, size.width() + 40, size.height() + 40);
  std::erase_if(heads, [&](const Head& head) { return !near.contains(head.point); });
  return heads;
}

void TracksMapCanvas::drawTrail(QPainter& painter, const QelTrack& track, const QelTrackPath::Entry& entry,
                                bool isSelected, const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_canvas_detail;
  const bool dashed = isInternetFed(track);
  const QColor colour = trackColour(track, snapshot.palette);
  QPainterPath onCanvas;
  d::appendTrail(onCanvas, entry.path, snapshot.zoom, snapshot.offset);
  auto stroke = [&](const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(dashed ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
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
      if (track.drone && track.drone->direction && track.drone->speedHorizontal &&
          *track.drone->speedHorizontal >= 0.514)
        return *track.drone->direction * kDegrees;
      return std::nullopt;
    default: break;
  }
  if (track.vessel) {
    if (track.vessel->trueHeading) return double(*track.vessel->trueHeading) * kDegrees;
    if (track.vessel->speedOverGround && *track.vessel->speedOverGround < 0.5) return std::nullopt;
  }
  if (track.station) {
    if (!track.station->isMobile()) return std::nullopt;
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
    if (!head.isSelected && !(snapshot.showOperators && snapshot.isLive)) continue;
    const QelLocation& location = *track.drone->operatorLocation;
    const std::optional<QPointF> point = snapshot.screenPoint(location.latitude, location.longitude);
    if (!point) continue;
    const std::optional<int64_t> type = track.drone->operatorLocationType;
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
  painter.strokePath(ring, d::plainPen(palette.halo, 4));
  painter.strokePath(ring, d::plainPen(colour, 2));
  painter.fillPath(d::circle(point.point, 3.5), colour);
}

QPainterPath TracksMapCanvas::placeGlyph(const QPainterPath& glyph, QPointF p, double angle, double scale) {
  QTransform transform;
  transform.translate(p.x(), p.y());
  transform.rotateRadians(angle);  // y grows downwards, so a positive angle turns clockwise
  transform.scale(scale, scale);
  return transform.map(glyph);
}

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, HeadStyle style, const QColor& colour,
                                const QelMapPalette& palette) {
  namespace d = tracks_map_canvas_detail;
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

namespace tracks_map_canvas_detail {

void drawGlyphDirect(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                     TracksMapCanvas::HeadStyle style, const QColor& colour, const QelMapPalette& palette) {
  using HeadStyle = TracksMapCanvas::HeadStyle;
  const QTransform saved = painter.transform();
  QTransform placed;
  placed.translate(p.x(), p.y());
  placed.rotateRadians(angle);
  placed.scale(scale, scale);
  painter.setTransform(placed, true);
  switch (style) {
    case HeadStyle::radio:
      painter.fillPath(glyphStroke(glyph, scale, 2.5), palette.halo);
      painter.fillPath(flatGlyph(glyph), colour);
      break;
    case HeadStyle::internet:
      painter.fillPath(glyphStroke(glyph, scale, 4), palette.halo);
      painter.fillPath(flatGlyph(glyph), palette.labelBackground);
      painter.fillPath(glyphStroke(glyph, scale, 1.5), colour);
      break;
    case HeadStyle::relayed:
      painter.fillPath(glyphStroke(glyph, scale, 4), palette.halo);
      painter.fillPath(glyphStroke(glyph, scale, 1.75), colour);
      break;
  }
  painter.setTransform(saved);
}

// Heads drawn once into small images and stamped: filling the stroked outlines of 2,000 heads
// costs Qt's rasteriser about a hundred milliseconds, stamping them a few. A head is kept per
// glyph, scale, style, colours, opacity, whole degree of turn and quarter-pixel position within
// its pixel, which no eye tells from the head drawn in place; the set of keys is bounded by those
// steps, not by the number of tracks.
class HeadSprites {
 public:
  // Set while heads are drawn in bands on several threads.
  std::atomic<bool> inBands{false};

  bool draw(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
            TracksMapCanvas::HeadStyle style, const QColor& colour, const QelMapPalette& palette) {
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || !std::isfinite(angle)) return false;
    const std::optional<QTransform> plain = plainToDevice(painter);
    if (!plain) return false;
    const QTransform& toDevice = *plain;
    const QPointF at = toDevice.map(p);
    if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6)) return false;
    constexpr int kSteps = 2;  // positions per pixel and axis
    const double fx = std::floor(at.x()), fy = std::floor(at.y());
    Key key;
    key.glyph = &glyph;
    key.scale = scale;
    key.deviceScale = toDevice.m11();
    key.opacity = painter.opacity();
    key.style = int(style);
    key.colour = colour.rgba();
    key.halo = palette.halo.rgba();
    key.background = palette.labelBackground.rgba();
    key.degree = int(std::lround(angle * 180 / QelMercatorProjection::kPi)) % 360;
    if (key.degree < 0) key.degree += 360;
    key.stepX = std::min(kSteps - 1, int((at.x() - fx) * kSteps));
    key.stepY = std::min(kSteps - 1, int((at.y() - fy) * kSteps));
    key.antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const Sprite& sprite = find(key, kSteps);
    const double opacity = painter.opacity();
    painter.setOpacity(1);  // the opacity is in the sprite
    const QPointF topLeft = QPointF(fx - sprite.origin, fy - sprite.origin);
    if (toDevice.m11() == 1) {
      painter.drawImage(topLeft - QPointF(toDevice.dx(), toDevice.dy()), sprite.image);
    } else {
      const double s = toDevice.m11();
      const QPointF logical((topLeft.x() - toDevice.dx()) / s, (topLeft.y() - toDevice.dy()) / s);
      painter.drawImage(QRectF(logical, QSizeF(sprite.image.size()) / s), sprite.image, QRectF(sprite.image.rect()));
    }
    painter.setOpacity(opacity);
    return true;
  }

 private:
  struct Key {
    const QPainterPath* glyph = nullptr;
    double scale = 1, deviceScale = 1, opacity = 1;
    int style = 0;
    QRgb colour = 0, halo = 0, background = 0;
    int degree = 0, stepX = 0, stepY = 0;
    bool antialiased = true;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<const void*>()(k.glyph);
      auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
      mix(std::hash<double>()(k.scale));
      mix(std::hash<double>()(k.deviceScale));
      mix(std::hash<double>()(k.opacity));
      mix(size_t(k.style) | size_t(k.degree) << 4 | size_t(k.stepX) << 16 | size_t(k.stepY) << 20 |
          size_t(k.antialiased) << 24);
      mix(size_t(k.colour) << 32 | k.halo);
      mix(k.background);
      return h;
    }
  };
  struct Sprite {
    QImage image;
    int origin = 0;  // the pixel of the image on which the head's own pixel lands
  };

  // Shared by the threads that draw heads in bands, in shards with a lock each; in front of them
  // each thread keeps where it found its sprites, so a sprite already seen takes no lock. A
  // sprite is made outside the lock. A full shard starts afresh (the steps bound the keys), but
  // only while no thread draws heads in bands; every thread then forgets what it found.
  const Sprite& find(const Key& key, int steps) {
    struct Seen {
      uint64_t generation = 0;
      std::unordered_map<Key, const Sprite*, KeyHash> sprites;
    };
    thread_local Seen seen;
    const uint64_t now = generation.load(std::memory_order_acquire);
    if (seen.generation != now || seen.sprites.size() >= kLimit) {
      seen.sprites.clear();
      seen.generation = now;
    }
    if (const auto found = seen.sprites.find(key); found != seen.sprites.end()) return *found->second;
    Shard& shard = shards[KeyHash()(key) % shards.size()];
    const Sprite* sprite = nullptr;
    {
      std::lock_guard lock(shard.mutex);
      if (const auto found = shard.sprites.find(key); found != shard.sprites.end()) sprite = &found->second;
    }
    if (!sprite) {
      Sprite made = make(key, steps);
      std::lock_guard lock(shard.mutex);
      if (!inBands.load(std::memory_order_relaxed) && shard.sprites.size() >= kLimit / shards.size()) {
        shard.sprites.clear();
        generation.fetch_add(1, std::memory_order_release);
        seen.sprites.clear();
        seen.generation = generation.load(std::memory_order_relaxed);
      }
      sprite = &shard.sprites.emplace(key, std::move(made)).first->second;
    }
    seen.sprites.emplace(key, sprite);
    return *sprite;
  }

  static Sprite make(const Key& key, int steps) {
    // Large enough for the widest stroke at any turn.
    const QRectF bounds = glyphStroke(*key.glyph, key.scale, 4).boundingRect();
    double radius = 0;
    for (const QPointF c : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
      radius = std::max(radius, std::hypot(c.x(), c.y()));
    const int origin = int(std::ceil(radius * key.scale * key.deviceScale)) + 2;
    Sprite sprite;
    sprite.origin = origin;
    sprite.image = QImage(2 * origin + 1, 2 * origin + 1, QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
      QPainter painter(&sprite.image);
      painter.setRenderHint(QPainter::Antialiasing, key.antialiased);
      painter.translate(origin + (key.stepX + 0.5) / steps, origin + (key.stepY + 0.5) / steps);
      painter.scale(key.deviceScale, key.deviceScale);
      QelMapPalette palette;
      palette.halo = QColor::fromRgba(key.halo);
      palette.labelBackground = QColor::fromRgba(key.background);
      drawGlyphDirect(painter, *key.glyph, QPointF(0, 0), key.degree * QelMercatorProjection::kPi / 180, key.scale,
                      TracksMapCanvas::HeadStyle(key.style), QColor::fromRgba(key.colour), palette);
      if (key.opacity < 1) {
        // A faded head fades as one layer: its halo must not show through its fill.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(sprite.image.rect(), QColor(0, 0, 0, std::clamp(int(std::lround(key.opacity * 255)), 0, 255)));
      }
    }
    return sprite;
  }

  static constexpr size_t kLimit = 4096;
  std::atomic<uint64_t> generation{0};  // moves on when a shard starts afresh
  struct Shard {
    std::mutex mutex;
    std::unordered_map<Key, Sprite, KeyHash> sprites;
  };
  std::array<Shard, 16> shards;
};

HeadSprites& headSprites() {
  static HeadSprites* sprites = new HeadSprites;  // never destroyed: band workers may outlive static teardown
  return *sprites;
}

// Draws the heads in horizontal bands of the painter's image across the band pool, each band by a
// painter of its own on the image's rows (a QImage over the same pixels, moved up by the band's
// top), so every drawing call of a head is the one it makes on the whole image, clipped to the
// band. A head is drawn in each band it can reach. False, drawing nothing, when the painter does
// not draw straight into an image that the bands may share, or the heads are too few to gain.
bool drawHeadsInBands(QPainter& painter, const std::vector<const TracksMapCanvas::Head*>& heads,
                      const TracksMapSnapshot& snapshot) {
  constexpr size_t kFewestHeads = 64;
  constexpr int kFewestRows = 64;
  QelBandPool& pool = QelBandPool::instance();
  QImage* const direct = directImage(painter);
  if (heads.size() < kFewestHeads || pool.threads() < 2 || !direct || painter.opacity() != 1) return false;
  QImage& image = *direct;
  const QTransform world = painter.worldTransform();
  if (world.type() > QTransform::TxScale) return false;
  const qreal ratio = image.devicePixelRatio();
  const int height = image.height();
  const int bands = std::min(pool.threads(), height / kFewestRows);
  if (bands < 2) return false;

  // The rows each head can reach: a head with its rings, discs and halo stays within 24 points of
  // its point; a station's range circle, area object or ambiguity circle can reach anywhere.
  const double reach = 32 * std::abs(world.m22()) * ratio;
  struct Reach {
    double top, bottom;
  };
  std::vector<Reach> reaches;
  reaches.reserve(heads.size());
  for (const TracksMapCanvas::Head* head : heads) {
    if (head->track->kind() == QelTrackKind::station) {
      reaches.push_back(Reach{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()});
      continue;
    }
    const double y = world.map(head->point).y() * ratio;
    reaches.push_back(std::isfinite(y) ? Reach{y - reach, y + reach} : Reach{0, -1});
  }
  uchar* const bits = image.bits();  // no copy: the image is not shared
  const qsizetype bytesPerLine = image.bytesPerLine();
  const int width = image.width();
  const QPainter::RenderHints hints = painter.renderHints();
  const QFont font = painter.font();
  HeadSprites& sprites = headSprites();
  sprites.inBands = true;
  pool.run(bands, 0, [&](int band, int) {
    const int from = int(int64_t(height) * band / bands), to = int(int64_t(height) * (band + 1) / bands);
    QImage rows(bits + from * bytesPerLine, width, to - from, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    rows.setDevicePixelRatio(ratio);
    QPainter bandPainter(&rows);
    bandPainter.setRenderHints(hints);
    bandPainter.setFont(font);
    bandPainter.setTransform(world * QTransform::fromTranslate(0, -from / ratio));
    for (size_t i = 0; i < heads.size(); ++i)
      if (reaches[i].bottom >= from && reaches[i].top < to) TracksMapCanvas::drawHead(bandPainter, *heads[i], snapshot);
  });
  sprites.inBands = false;
  return true;
}

}  // namespace tracks_map_canvas_detail

void TracksMapCanvas::drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                                HeadStyle style, const QColor& colour, const QelMapPalette& palette) {
  namespace d = tracks_map_canvas_detail;
  if (!d::headSprites().draw(painter, glyph, p, angle, scale, style, colour, palette))
    d::drawGlyphDirect(painter, glyph, p, angle, scale, style, colour, palette);
}

void TracksMapCanvas::drawEmergencyRing(QPainter& painter, QPointF p, double diameter, const QelMapPalette& palette) {
  namespace d = tracks_map_canvas_detail;
  const QPainterPath ring = d::circle(p, diameter);
  painter.fillPath(ring, withOpacity(palette.emergency, 0.28));
  painter.strokePath(ring, d::plainPen(palette.emergency, 2));
}

void TracksMapCanvas::drawHead(QPainter& painter, const Head& head, const TracksMapSnapshot& snapshot) {
  namespace d = tracks_map_canvas_detail;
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
    case QelTrackKind::aircraft: drawAircraftHead(painter, head, p, colour, palette); break;
    case QelTrackKind::station: drawStationHead(painter, head, p, colour, snapshot); break;
    case QelTrackKind::vessel: drawVesselHead(painter, head, p, colour, palette); break;
    case QelTrackKind::gps: PositionMapCanvas::drawPositionMarker(painter, colour, p); break;
    case QelTrackKind::drone: {
      const std::optional<int64_t> status = track.drone ? track.drone->status : std::nullopt;
      if (status == 3 && !track.expired) drawEmergencyRing(painter, p, 28, palette);
      drawGlyph(painter, QelGlyphs::drone(), p, head.direction.value_or(0), status == 1 ? 0.8 : 1.0,
                HeadStyle::radio, colour, palette);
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
        drawGlyph(painter, QelGlyphs::transit(), p, *head.direction, 1, style, colour, palette);
      else
        drawGlyph(painter, QelGlyphs::transitStill(), p, 0, 1, style, colour, palette);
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
      drawGlyph(painter, *chosen.path, p, angle, chosen.scale, style, colour, palette);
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
  if (!tracks_map_canvas_detail::drawHeadsInBands(painter, order, snapshot))
    for (const Head* head : order) drawHead(painter, *head, snapshot);
}

void TracksMapCanvas::drawAircraftHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                       const QelMapPalette& palette) {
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
    drawGlyph(painter, *chosen.path, p, angle, scale, style, colour, palette);
    painter.restore();
  } else {
    drawGlyph(painter, *chosen.path, p, angle, scale, style, colour, palette);
  }
}

void TracksMapCanvas::drawVesselHead(QPainter& painter, const Head& head, QPointF p, const QColor& colour,
                                     const QelMapPalette& palette) {
  namespace d = tracks_map_canvas_detail;
  const bool internet = isInternetFed(*head.track);
  const HeadStyle style = internet ? HeadStyle::internet : HeadStyle::radio;
  const std::optional<QelVessel::Station> station = head.track->vessel ? head.track->vessel->station : std::nullopt;
  if (station == QelVessel::Station::baseStation || station == QelVessel::Station::aidToNavigation) {
    const QPainterPath& outline =
        station == QelVessel::Station::baseStation ? QelGlyphs::beacon() : QelGlyphs::diamond();
    drawGlyph(painter, outline, p, 0, 1, style, colour, palette);
    if (!internet) painter.fillPath(d::circle(p, 3.5), palette.halo);
    return;
  }
  if (station == QelVessel::Station::sarAircraft) {
    drawGlyph(painter, QelGlyphs::airliner(), p, head.direction.value_or(0), 0.62, style, colour, palette);
    return;
  }
  if (head.direction) {
    drawGlyph(painter, QelGlyphs::boat(), p, *head.direction, 1, style, colour, palette);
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
