#include "map/view/banded_fill.h"

#include <QtGui/QBrush>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "map/view/scratch_room.h"

namespace banded_fill_detail {

// One pass of Sutherland-Hodgman against an axis-parallel line: keeps the side where
// `inside(coordinate)` holds, with the crossing points on the line. Inside that side the result
// winds around every point as the input does.
template <bool Horizontal, class Inside>
void clipAgainst(const std::vector<QPointF>& in, double line, Inside inside, std::vector<QPointF>& out) {
  out.clear();
  const size_t n = in.size();
  if (n == 0) return;
  const auto across = [](const QPointF& p) { return Horizontal ? p.y() : p.x(); };
  QPointF previous = in[n - 1];
  bool previousIn = inside(across(previous));
  for (size_t i = 0; i < n; ++i) {
    const QPointF current = in[i];
    const bool currentIn = inside(across(current));
    if (currentIn != previousIn) {
      const double t = (line - across(previous)) / (across(current) - across(previous));
      if (Horizontal) {
        out.emplace_back(previous.x() + t * (current.x() - previous.x()), line);
      } else {
        out.emplace_back(line, previous.y() + t * (current.y() - previous.y()));
      }
    }
    if (currentIn) out.push_back(current);
    previous = current;
    previousIn = currentIn;
  }
}

// Whether the painter maps its points to device pixels by a positive scale and a shift per axis,
// so that tiles of device pixels are rectangles of its points.
bool plain(const QTransform& t) { return t.type() <= QTransform::TxScale && t.m22() > 0 && t.m11() > 0; }

}  // namespace banded_fill_detail

void QelBandedFill::clipToRect(const QPointF* ring, size_t count, const QRectF& rect, std::vector<QPointF>& out,
                               std::vector<QPointF>& scratch) {
  namespace detail = banded_fill_detail;
  const double x0 = rect.left(), x1 = rect.right(), y0 = rect.top(), y1 = rect.bottom();
  out.assign(ring, ring + count);
  detail::clipAgainst<true>(out, y0, [y0](double y) { return y >= y0; }, scratch);
  detail::clipAgainst<true>(scratch, y1, [y1](double y) { return y <= y1; }, out);
  detail::clipAgainst<false>(out, x0, [x0](double x) { return x >= x0; }, scratch);
  detail::clipAgainst<false>(scratch, x1, [x1](double x) { return x <= x1; }, out);
  if (out.size() < 3) out.clear();
}

QelBandedFill::Runs QelBandedFill::runsOf(const QPainterPath& path) {
  Runs out;
  out.fillRule = path.fillRule();
  out.points.reserve(size_t(path.elementCount()));
  // A move starts a run; a closing line back to the start is kept (it adds nothing to a fill).
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || out.runs.empty()) {
      if (!out.runs.empty()) out.runs.back().end = out.points.size();
      out.runs.push_back({out.points.size(), 0, e.x, e.x, e.y, e.y});
    }
    Runs::Run& r = out.runs.back();
    r.left = std::min(r.left, e.x);
    r.right = std::max(r.right, e.x);
    r.top = std::min(r.top, e.y);
    r.bottom = std::max(r.bottom, e.y);
    out.points.emplace_back(e.x, e.y);
  }
  if (!out.runs.empty()) out.runs.back().end = out.points.size();
  return out;
}

QPainterPath QelBandedFill::pathNear(const Runs& runs, const std::optional<QRectF>& rect) {
  QPainterPath out;
  pathNear(runs, rect, out);
  return out;
}

void QelBandedFill::pathNear(const Runs& runs, const std::optional<QRectF>& rect, QPainterPath& out) {
  out.clear();
  out.setFillRule(runs.fillRule);
  for (const Runs::Run& r : runs.runs) {
    if (rect && (r.right < rect->left() || r.left > rect->right() || r.bottom < rect->top() || r.top > rect->bottom()))
      continue;
    out.moveTo(runs.points[r.start]);
    for (size_t i = r.start + 1; i < r.end; ++i) out.lineTo(runs.points[i]);
  }
}

void QelBandedFill::segmentsNear(const Runs& runs, const QRectF& rect, QPainterPath& out) {
  out.clear();
  out.setFillRule(runs.fillRule);
  const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
  for (const Runs::Run& r : runs.runs) {
    if (r.right < left || r.left > right || r.bottom < top || r.top > bottom) continue;
    const QPointF* p = runs.points.data();
    // Segment s runs from p[r.start + s] to the next point.
    const size_t segments = r.end - r.start - 1;
    const auto outside = [&](size_t s) {
      const QPointF a = p[r.start + s], b = p[r.start + s + 1];
      return std::max(a.x(), b.x()) < left || std::min(a.x(), b.x()) > right || std::max(a.y(), b.y()) < top ||
             std::min(a.y(), b.y()) > bottom;
    };
    // A ring whose closing point is near stays whole: a wide pen joins its last segment to its
    // first there, which a thin one does not, so neither a break nor a join there draws as both.
    const bool whole = (r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom) ||
                       (segments > 1 && p[r.start] == p[r.end - 1] && !outside(0) && !outside(segments - 1));
    bool going = false;  // the path ends where the segment before ends
    for (size_t s = 0; s < segments; ++s) {
      if (!whole && outside(s)) {
        going = false;
        continue;
      }
      if (!going) out.moveTo(p[r.start + s]);
      out.lineTo(p[r.start + s + 1]);
      going = true;
    }
  }
}

void QelBandedFill::fill(QPainter& painter, const QPainterPath& path, const QColor& colour, const QRectF& visible) {
  if (path.isEmpty()) return;
  if (!banded_fill_detail::plain(painter.deviceTransform())) {
    painter.fillPath(path, colour);
    return;
  }
  fillRuns(painter, runsOf(path), colour, visible);
}

void QelBandedFill::fillRuns(QPainter& painter, const Runs& gathered, const QColor& colour, const QRectF& visible) {
  namespace detail = banded_fill_detail;
  if (gathered.runs.empty()) return;
  const QTransform t = painter.deviceTransform();
  const bool plain = detail::plain(t);
  const QRectF deviceVisible = t.mapRect(visible);
  if (!plain || !(deviceVisible.height() > 0) || !std::isfinite(deviceVisible.top()) ||
      !std::isfinite(deviceVisible.bottom())) {
    painter.fillPath(pathNear(gathered, std::nullopt), colour);
    return;
  }
  // Tiles of device pixels from (firstColumn, firstRow); a user coordinate maps to device pixels
  // by a scale and a shift per axis.
  // A row within a millionth of a pixel is that row: a band's rows reach here through the
  // painter's transform and back.
  const int firstRow = int(std::floor(deviceVisible.top() + 1e-6));
  const int endRow = int(std::ceil(deviceVisible.bottom()));
  const int firstColumn = int(std::floor(deviceVisible.left()));
  const int endColumn = int(std::ceil(deviceVisible.right()));
  const int bands = std::max(1, (endRow - firstRow + kBandRows - 1) / kBandRows);
  const int columns = std::max(1, (endColumn - firstColumn + kTileColumns - 1) / kTileColumns);
  const double sx = t.m11(), dx = t.dx(), sy = t.m22(), dy = t.dy();
  const auto userY = [&](int row) { return (double(row) - dy) / sy; };
  const auto userX = [&](int column) { return (double(column) - dx) / sx; };
  const auto bandOf = [&](double y) {
    return std::clamp(int(std::floor((y * sy + dy - firstRow) / kBandRows)), 0, bands - 1);
  };
  const auto columnOf = [&](double x) {
    return std::clamp(int(std::floor((x * sx + dx - firstColumn) / kTileColumns)), 0, columns - 1);
  };
  const std::vector<QPointF>& points = gathered.points;

  // Columns: the visible ones and a pixel either side, so no cut edge comes near a drawn pixel.
  const double pixel = 1 / sx;
  const double left = visible.left() - pixel, right = visible.right() + pixel;
  const double top = visible.top(), bottom = visible.bottom();
  // The x range of tile column c; the outer columns reach the margin.
  const auto tileLeft = [&](int c) { return c == 0 ? left : userX(firstColumn + c * kTileColumns); };
  const auto tileRight = [&](int c) { return c == columns - 1 ? right : userX(firstColumn + (c + 1) * kTileColumns); };
  QelBandedFill::Scratch& kept = QelBandedFill::threadScratch();
  std::vector<QPainterPath>& tilePaths = kept.tiles;
  kept.begin(static_cast<size_t>(bands) * static_cast<size_t>(columns), gathered.fillRule);
  std::vector<QPointF>&inBand = kept.inBand, &inTile = kept.inTile, &scratch = kept.scratch;
  QPolygonF& polygon = kept.polygon;
  const auto add = [&polygon](QPainterPath& target, const QPointF* from, size_t count) {
    polygon.resize(qsizetype(count));
    std::copy(from, from + count, polygon.begin());
    target.addPolygon(polygon);
    target.closeSubpath();
  };
  // A piece within one band: whole into its tile when it lies in one, else cut per tile.
  const auto addToBand = [&](int band, const QPointF* from, size_t count, double y0, double y1) {
    double minX = from[0].x(), maxX = minX;
    for (size_t i = 1; i < count; ++i) {
      minX = std::min(minX, from[i].x());
      maxX = std::max(maxX, from[i].x());
    }
    const int c0 = columnOf(minX), c1 = columnOf(maxX);
    QPainterPath* row = tilePaths.data() + size_t(band) * size_t(columns);
    if (c0 == c1) {
      add(row[c0], from, count);
      return;
    }
    for (int c = c0; c <= c1; ++c) {
      clipToRect(from, count, QRectF(QPointF(tileLeft(c), y0), QPointF(tileRight(c), y1)), inTile, scratch);
      if (!inTile.empty()) add(row[c], inTile.data(), inTile.size());
    }
  };
  for (const Runs::Run& r : gathered.runs) {
    if (r.end - r.start < 3 || r.bottom < top || r.top > bottom || r.right < left || r.left > right) continue;
    const int b0 = bandOf(r.top), b1 = bandOf(r.bottom);
    for (int b = b0; b <= b1; ++b) {
      const double y0 = userY(firstRow + b * kBandRows), y1 = userY(firstRow + (b + 1) * kBandRows);
      if (r.top >= y0 && r.bottom <= y1 && r.left >= left && r.right <= right) {
        addToBand(b, points.data() + r.start, r.end - r.start, y0, y1);
        continue;
      }
      clipToRect(points.data() + r.start, r.end - r.start, QRectF(QPointF(left, y0), QPointF(right, y1)), inBand,
                 scratch);
      if (!inBand.empty()) addToBand(b, inBand.data(), inBand.size(), y0, y1);
    }
  }
  const QBrush brush(colour);
  for (const QPainterPath& p : tilePaths)
    if (!p.isEmpty()) painter.fillPath(p, brush);
  kept.end();
}

QelBandedFill::Scratch& QelBandedFill::threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

void QelBandedFill::Scratch::begin(size_t tileCount, Qt::FillRule fillRule) {
  // Tiles of another layout were sized to another view: only as many as this fill uses are kept.
  tiles.resize(tileCount);
  for (QPainterPath& tile : tiles) {
    tile.clear();
    tile.setFillRule(fillRule);
  }
}

void QelBandedFill::Scratch::end() {
  // Each tile's share of the rings changes from one camera to the next, and a band's fills take
  // turns (the countries, then the rings inside them), so tiles keep what they hold while all
  // together hold no more than the recent fills used; past that, those that hold far more than
  // they used give it back.
  qsizetype held = 0, used = 0;
  for (const QPainterPath& tile : tiles) {
    held += tile.capacity();
    used += tile.elementCount();
  }
  recentlyUsed = std::max(used, recentlyUsed - recentlyUsed / 8);
  if (!holdsFarMore(held, recentlyUsed)) return;
  for (QPainterPath& tile : tiles)
    if (holdsFarMore(tile.capacity(), tile.elementCount())) tile = QPainterPath();
}

bool QelBandedFill::Scratch::holdsFarMore(qsizetype heldElements, qsizetype usedElements) {
  constexpr size_t kElementBytes = sizeof(QPainterPath::Element);
  return qelScratchHoldsFarMore(size_t(heldElements) * kElementBytes, size_t(usedElements) * kElementBytes);
}

void QelBandedFill::Scratch::keepAbout(QPainterPath& path) {
  if (holdsFarMore(path.capacity(), path.elementCount())) path = QPainterPath();
}
