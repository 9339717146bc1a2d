/*
 * Draws glyph heads by stamping cached images, and fills their outlines in place where a stamp is
 * not possible. A stamp turns the head's position, turn and look into a key; find seeks it in the
 * lane's own table, then in a locked shard, and at last has make render it through the same
 * drawDirect that serves as the fallback. Lane tables hold bare pointers into the shards, so
 * emptying a shard moves the generation on and each lane drops its tables at its next find. Glyphs
 * are known by address: a glyph must stay in place and unchanged as long as the cache is used.
 */
#include "map/view/head_sprites.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/mercator_projection.h"
#include "map/view/painter_pixels.h"

namespace head_sprites_detail {

// A path of straight lines only: curves are flattened once here instead of at every head.
QPainterPath flattened(const QPainterPath& path) {
  QPainterPath flat;
  // A new path fills odd-even; without the rule carried over, a winding outline that overlaps
  // itself would show holes.
  flat.setFillRule(path.fillRule());
  for (const QPolygonF& polygon : path.toSubpathPolygons()) flat.addPolygon(polygon);
  return flat;
}

}  // namespace head_sprites_detail

// Lane 0 exists from the start, so the default lane argument works without a call to reserveLanes.
QelHeadSprites::QelHeadSprites() { reserveLanes(1); }

QelHeadSprites::~QelHeadSprites() = default;

// Lanes are added and not removed, so a smaller count changes nothing, and what the existing lanes
// have cached is kept.
void QelHeadSprites::reserveLanes(int count) {
  while (int(lanes.size()) < count) lanes.push_back(std::make_unique<Lane>());
}

size_t QelHeadSprites::KeyHash::operator()(const Key& k) const {
  const Family& f = k.family;
  size_t h = std::hash<const void*>()(f.glyph);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::hash<double>()(f.scale));
  mix(std::hash<double>()(f.deviceScale));
  mix(std::hash<double>()(f.opacity));
  // Each field has bits of its own: a degree up to 359 takes nine bits from bit 4, below stepX at
  // 16. Style 2 at 90 degrees with stepX 1 gives 2 + 1440 + 65536 = 66978.
  mix(size_t(f.style) | size_t(k.degree) << 4 | size_t(k.stepX) << 16 | size_t(k.stepY) << 20 |
      size_t(f.antialiased) << 24);
  mix(size_t(f.colour) << 32 | f.halo);
  mix(f.background);
  return h;
}

// A stamp that returns false has painted nothing, so the direct drawing that follows does not lay
// a second head over a first.
void QelHeadSprites::drawGlyph(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                               QelHeadStyle style, const QColor& colour, const QelMapPalette& palette, int lane) {
  Q_ASSERT(lane >= 0 && size_t(lane) < lanes.size());
  Lane& own = *lanes[size_t(lane)];
  if (!stamp(painter, glyph, p, angle, scale, style, colour, palette, own))
    drawDirect(painter, glyph, p, angle, scale, style, colour, palette, own);
}

QelHeadSprites::Key QelHeadSprites::keyAt(const Family& family, QPointF at, double angle) {
  const double fx = std::floor(at.x()), fy = std::floor(at.y());
  Key key;
  key.family = family;
  // The remainder keeps the sign of the angle, hence the correction below: -0.5 radians rounds to
  // -29 and becomes 331, while 359.7 degrees rounds to 360 and becomes 0.
  key.degree = int(std::lround(angle * 180 / QelMercatorProjection::kPi)) % 360;
  if (key.degree < 0) key.degree += 360;
  // A fraction of 0.7 gives int(1.4) = 1. The cap matters for a tiny negative coordinate: its
  // floor is -1 and the difference rounds to exactly 1, which would give step 2, outside the
  // table.
  key.stepX = std::min(kSteps - 1, int((at.x() - fx) * kSteps));
  key.stepY = std::min(kSteps - 1, int((at.y() - fy) * kSteps));
  return key;
}

bool QelHeadSprites::stamp(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                           QelHeadStyle style, const QColor& colour, const QelMapPalette& palette, Lane& lane) {
  // Under other composition modes the sprite's clear pixels could change the image around the
  // head; Source, for one, would erase it.
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || !std::isfinite(angle)) return false;
  const std::optional<QTransform> plain = QelPainterPixels::plainToDevice(painter);
  if (!plain) return false;
  const QTransform& toDevice = *plain;
  const QPointF at = toDevice.map(p);
  // Written as a negated test so that NaN, which fails every comparison, is refused too.
  if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6)) return false;
  const double fx = std::floor(at.x()), fy = std::floor(at.y());
  Family family;
  family.glyph = &glyph;
  family.scale = scale;
  family.deviceScale = toDevice.m11();
  family.opacity = painter.opacity();
  family.style = int(style);
  family.colour = colour.rgba();
  family.halo = palette.halo.rgba();
  family.background = palette.labelBackground.rgba();
  family.antialiased = painter.testRenderHint(QPainter::Antialiasing);
  const Sprite& sprite = find(keyAt(family, at, angle), lane);
  // Puts the sprite's origin on the pixel that holds the head; the fraction is already drawn into
  // the sprite. A head at 100.7 with origin 12 starts its image at 88.
  const QPointF topLeft = QPointF(fx - sprite.origin.x(), fy - sprite.origin.y());
  if (toDevice.m11() == 1) {
    // The opacity is in the sprite: it is drawn at full opacity.
    const QPointF logical = topLeft - QPointF(toDevice.dx(), toDevice.dy());
    if (QelPainterPixels::blendImage(painter, logical, sprite.image, &sprite.spans)) return true;
    const double opacity = painter.opacity();
    painter.setOpacity(1);
    painter.drawImage(logical, sprite.image);
    painter.setOpacity(opacity);
  } else {
    const double opacity = painter.opacity();
    painter.setOpacity(1);
    const double s = toDevice.m11();
    // Undoes the painter's transform, which will be applied again: a left edge of 88 with dx 8 and
    // scale 2 becomes 40, and 40 * 2 + 8 is 88. Dividing the size by the scale as well keeps one
    // sprite pixel to one device pixel.
    const QPointF logical((topLeft.x() - toDevice.dx()) / s, (topLeft.y() - toDevice.dy()) / s);
    painter.drawImage(QRectF(logical, QSizeF(sprite.image.size()) / s), sprite.image, QRectF(sprite.image.rect()));
    painter.setOpacity(opacity);
  }
  return true;
}

std::optional<QelHeadSprites::Surface> QelHeadSprites::surface(QPainter& painter, const QelMapPalette& palette) {
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
  const std::optional<QTransform> plain = QelPainterPixels::plainToDevice(painter);
  // At a device scale other than 1 the painter scales the stamps itself.
  if (!plain || plain->m11() != 1) return std::nullopt;
  const std::optional<QelPainterPixels::Target> target = QelPainterPixels::blendTarget(painter);
  if (!target) return std::nullopt;
  return Surface{*plain, *target, painter.opacity(), painter.testRenderHint(QPainter::Antialiasing),
                 palette.halo.rgba(), palette.labelBackground.rgba()};
}

bool QelHeadSprites::stamp(const Surface& surface, const QPainterPath& glyph, QPointF p, double angle, double scale,
                           QelHeadStyle style, QRgb colour, int lane) {
  Q_ASSERT(lane >= 0 && size_t(lane) < lanes.size());
  if (!std::isfinite(angle)) return false;
  const QPointF at = surface.toDevice.map(p);
  if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6)) return false;
  Family family;
  family.glyph = &glyph;
  family.scale = scale;
  // surface() refuses other scales, so this family equals the one the painter's stamp would build,
  // and both share their sprites.
  family.deviceScale = 1;
  family.opacity = surface.opacity;
  family.style = int(style);
  family.colour = colour;
  family.halo = surface.halo;
  family.background = surface.background;
  family.antialiased = surface.antialiased;
  const Sprite& sprite = find(keyAt(family, at, angle), *lanes[size_t(lane)]);
  const QPointF topLeft = QPointF(std::floor(at.x()) - sprite.origin.x(), std::floor(at.y()) - sprite.origin.y());
  const QPointF logical = topLeft - QPointF(surface.toDevice.dx(), surface.toDevice.dy());
  return QelPainterPixels::blendImage(surface.target, logical, sprite.image, &sprite.spans);
}

// A full shard starts afresh (the steps bound the keys), but only while no lane draws in bands;
// every lane then forgets what it found.
const QelHeadSprites::Sprite& QelHeadSprites::find(const Key& key, Lane& lane) {
  // Acquire pairs with the release in the increment below. The check must come before any table is
  // read, as the tables may point at sprites destroyed since.
  const uint64_t now = generation.load(std::memory_order_acquire);
  if (lane.generation != now) {
    lane.tables.clear();
    lane.generation = now;
  }
  Table* table = lane.lastTable < lane.tables.size() && lane.tables[lane.lastTable].family == key.family
                     ? &lane.tables[lane.lastTable]
                     : nullptr;
  for (size_t i = 0; !table && i < lane.tables.size(); ++i)
    if (lane.tables[i].family == key.family) {
      table = &lane.tables[i];
      lane.lastTable = i;
    }
  if (!table) {
    // Drops pointers, not sprites: the families are looked up again in the shards as they come
    // back.
    if (lane.tables.size() >= kLaneTables) lane.tables.clear();
    lane.tables.push_back(Table{key.family, std::vector<const Sprite*>(kTableSize, nullptr)});
    lane.lastTable = lane.tables.size() - 1;
    table = &lane.tables.back();
  }
  // Degree 90, stepY 1, stepX 0 gives (180 + 1) * 2 = 362; the largest key, 359 with both steps 1,
  // gives 1439, the table's last place.
  const size_t slot = size_t((key.degree * kSteps + key.stepY) * kSteps + key.stepX);
  if (const Sprite* known = table->sprites[slot]) return *known;

  Shard& shard = shards[KeyHash()(key) % shards.size()];
  const Sprite* sprite = nullptr;
  {
    std::lock_guard lock(shard.mutex);
    // The pointer outlives the lock because an unordered_map leaves its elements in place when
    // others are inserted; clearing the shard is what ends it.
    if (const auto found = shard.sprites.find(key); found != shard.sprites.end()) sprite = &found->second;
  }
  if (!sprite) {
    // Two lanes may miss the same key and both render it. The emplace below keeps the first sprite
    // filed and returns it to the later lane, whose own is discarded.
    Sprite made = make(key, lane);
    std::lock_guard lock(shard.mutex);
    // Each shard's share is 4096 / 16 = 256 sprites. During bands the shard grows past that, since
    // clearing it would destroy sprites other lanes are drawing.
    if (!inBands.load(std::memory_order_relaxed) && shard.sprites.size() >= kLimit / shards.size()) {
      shard.sprites.clear();
      generation.fetch_add(1, std::memory_order_release);
      lane.tables.clear();
      lane.generation = generation.load(std::memory_order_relaxed);
    }
    sprite = &shard.sprites.emplace(key, std::move(made)).first->second;
  }
  // A fresh start above cleared the lane's tables, this one with them.
  if (!lane.tables.empty()) table->sprites[slot] = sprite;
  return *sprite;
}

QelHeadSprites::Sprite QelHeadSprites::make(const Key& key, Lane& lane) {
  const Family& f = key.family;
  // Large enough for the widest stroke at any turn.
  const QRectF bounds = glyphStroke(*f.glyph, f.scale, 4, lane).boundingRect();
  double radius = 0;
  // The farthest corner's distance is the radius of a circle about the glyph's origin that holds
  // the stroke at whatever turn.
  for (const QPointF c : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
    radius = std::max(radius, std::hypot(c.x(), c.y()));
  // The two extra pixels leave room for the shift within the pixel, at most 0.75. A radius of 8.2
  // at scale 1.5 and device scale 1 gives ceil(12.3) + 2 = 15, an image 31 pixels square.
  const int origin = int(std::ceil(radius * f.scale * f.deviceScale)) + 2;
  Sprite sprite;
  sprite.origin = QPoint(origin, origin);
  sprite.image = QImage(2 * origin + 1, 2 * origin + 1, QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  {
    // The block ends this painter before the image is read and cropped below.
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing, f.antialiased);
    // Draws at the middle of the step, 0.25 or 0.75 of a pixel, so a stamped head lies at most a
    // quarter pixel per axis from its true place.
    painter.translate(origin + (key.stepX + 0.5) / kSteps, origin + (key.stepY + 0.5) / kSteps);
    painter.scale(f.deviceScale, f.deviceScale);
    // drawDirect reads just these two colours of the palette, so the key needs no others.
    QelMapPalette palette;
    palette.halo = QColor::fromRgba(f.halo);
    palette.labelBackground = QColor::fromRgba(f.background);
    drawDirect(painter, *f.glyph, QPointF(0, 0), key.degree * QelMercatorProjection::kPi / 180, f.scale,
               QelHeadStyle(f.style), QColor::fromRgba(f.colour), palette, lane);
    if (f.opacity < 1) {
      // A faded head fades as one layer: its halo must not show through its fill.
      painter.resetTransform();
      // Multiplies what is painted by the fill's alpha: an opacity of 0.5 becomes lround(127.5) =
      // 128 out of 255. The transform is reset first so that the fill covers the whole image.
      painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      painter.fillRect(sprite.image.rect(), QColor(0, 0, 0, std::clamp(int(std::lround(f.opacity * 255)), 0, 255)));
    }
  }
  if (f.deviceScale == 1) {
    // Copied through at whole pixels, a sprite needs only its painted pixels: the clear margin
    // left for other turns would only be read past.
    const std::vector<QelPainterPixels::RowSpan> spans = QelPainterPixels::rowSpans(sprite.image);
    // Starts as an inverted box; an image with no painted pixel leaves it so, and the crop is
    // skipped.
    int left = sprite.image.width(), right = 0, top = sprite.image.height(), bottom = 0;
    for (int y = 0; y < int(spans.size()); ++y) {
      if (spans[size_t(y)].begin >= spans[size_t(y)].end) continue;
      left = std::min(left, spans[size_t(y)].begin);
      right = std::max(right, spans[size_t(y)].end);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (left < right) {
      sprite.image = sprite.image.copy(left, top, right - left, bottom - top);
      // Moves with the crop, so the head still lands on the same pixel: origin 15 with 4 columns
      // cut from the left becomes 11.
      sprite.origin -= QPoint(left, top);
    }
  }
  // Taken anew, as the spans read above count from the edges of the uncropped image.
  sprite.spans = QelPainterPixels::rowSpans(sprite.image);
  return sprite;
}

void QelHeadSprites::drawDirect(QPainter& painter, const QPainterPath& glyph, QPointF p, double angle, double scale,
                                QelHeadStyle style, const QColor& colour, const QelMapPalette& palette, Lane& lane) {
  const QTransform saved = painter.transform();
  QTransform placed;
  // Qt applies the last of these calls first: a glyph point is scaled, then turned, then moved to
  // p. The result is combined with the painter's own transform, which is put back at the end.
  placed.translate(p.x(), p.y());
  placed.rotateRadians(angle);
  placed.scale(scale, scale);
  painter.setTransform(placed, true);
  switch (style) {
    case QelHeadStyle::radio:
      // Half of the stroke falls outside the glyph, so a rim 1.25 wide stays visible round the
      // fill painted over it.
      painter.fillPath(glyphStroke(glyph, scale, 2.5, lane), palette.halo);
      painter.fillPath(flatGlyph(glyph, lane), colour);
      break;
    case QelHeadStyle::internet:
      // The order matters: the background covers the inner half of the halo, and the coloured
      // outline goes on top, leaving (4 - 1.5) / 2 = 1.25 of halo outside it.
      painter.fillPath(glyphStroke(glyph, scale, 4, lane), palette.halo);
      painter.fillPath(flatGlyph(glyph, lane), palette.labelBackground);
      painter.fillPath(glyphStroke(glyph, scale, 1.5, lane), colour);
      break;
    case QelHeadStyle::relayed:
      // The interior is left unfilled, so the map shows through and the halo borders the outline
      // on both sides.
      painter.fillPath(glyphStroke(glyph, scale, 4, lane), palette.halo);
      painter.fillPath(glyphStroke(glyph, scale, 1.75, lane), colour);
      break;
  }
  painter.setTransform(saved);
}

// Kept per lane and so needing no lock; a std::map does not move its elements, so the reference
// stays good as other glyphs are added.
const QPainterPath& QelHeadSprites::flatGlyph(const QPainterPath& glyph, Lane& lane) {
  if (const auto found = lane.flats.find(&glyph); found != lane.flats.end()) return found->second;
  return lane.flats.emplace(&glyph, head_sprites_detail::flattened(glyph)).first->second;
}

// Stroking is the dear part of drawing a head, and a map of 2,000 aircraft uses a handful of
// glyphs. A uniform scale maps a stroke of width w / s onto one of width w, so filling the cached
// outline under the head's transform draws the same stroke.
const QPainterPath& QelHeadSprites::glyphStroke(const QPainterPath& glyph, double scale, double width, Lane& lane) {
  const auto key = std::make_tuple(&glyph, scale, width);
  if (const auto found = lane.outlines.find(key); found != lane.outlines.end()) return found->second;
  QPainterPathStroker stroker;
  // Widths are given as drawn, after scaling: a width of 4 at scale 0.5 is stroked 8 wide in glyph
  // units. The scale must not be zero.
  stroker.setWidth(width / scale);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setMiterLimit(10);
  QPainterPath outline = stroker.createStroke(glyph);
  // The stroke's outline can overlap itself at joins, and an odd-even fill would leave gaps there.
  outline.setFillRule(Qt::WindingFill);
  outline = head_sprites_detail::flattened(outline);
  // Clearing ends the references returned earlier, so a caller must finish with one outline before
  // asking for another, as drawDirect and make do.
  if (lane.outlines.size() > 512) lane.outlines.clear();  // glyphs are few; scales come from a short list
  return lane.outlines.emplace(key, std::move(outline)).first->second;
}
