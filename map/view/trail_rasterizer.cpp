#include "map/view/trail_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trail_rasterizer_detail {

// x × a / 255 on each of the four 8-bit channels of a pixel at once, rounded.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// floor and ceil for the small, clipped coordinates here, without the library calls that the
// baseline instruction set makes of std::floor.
inline int floorInt(double x) {
  const int i = int(x);
  return i - (x < i);
}
inline int ceilInt(double x) {
  const int i = int(x);
  return i + (x > i);
}

// Clips a → b to `box` (Liang–Barsky); false when nothing of it is inside.
bool clip(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (!(t0 <= t1)) return false;
  }
  const double nax = ax + t0 * dx, nay = ay + t0 * dy;
  const double nbx = ax + t1 * dx, nby = ay + t1 * dy;
  if (!std::isfinite(nax) || !std::isfinite(nay) || !std::isfinite(nbx) || !std::isfinite(nby)) return false;
  ax = nax, ay = nay, bx = nbx, by = nby;
  return true;
}

}  // namespace trail_rasterizer_detail

QelTrailRasterizer::QelTrailRasterizer(QImage& target, double lineWidth)
    : bits(target.bits()),
      stride(target.bytesPerLine()),
      width(target.width()),
      height(target.height()),
      halfWidth(std::max(lineWidth, 0.0) / 2),
      reach(halfWidth + 0.5),
      reach2(reach * reach),
      tableScale(kTableSize / reach2),
      rowsFrom(target.height()),
      rowsTo(0) {
  Q_ASSERT(target.format() == QImage::Format_ARGB32_Premultiplied);
  // Coverage by squared distance, sampled at the middle of each step: no square root per pixel.
  for (int i = 0; i <= kTableSize; ++i) {
    const double d = std::sqrt((i + 0.5) / tableScale);
    const double coverage = std::clamp(reach - d, 0.0, 1.0);
    coverageByDistance2[size_t(i)] = uint8_t(std::lround(coverage * 255));
  }
}

void QelTrailRasterizer::setColour(const QColor& c) { colour = c.rgba64().premultiplied().toArgb32(); }

inline void QelTrailRasterizer::blend(uint32_t* pixel, int coverage) const {
  // No early outs: a zero coverage leaves the pixel as it was, a full one over an opaque colour
  // gives the colour, and the pixels of a segment mix both at random.
  const uint32_t s = trail_rasterizer_detail::byteMul(colour, uint32_t(coverage));
  *pixel = s + trail_rasterizer_detail::byteMul(*pixel, 255 - (s >> 24));
}

void QelTrailRasterizer::drawSegment(QPointF a, QPointF b) {
  namespace d = trail_rasterizer_detail;
  double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  if (width <= 0 || height <= 0 || halfWidth <= 0) return;
  // Clipped to the image grown by more than the reach, so the cut ends never show and every
  // coordinate below is small.
  const double margin = reach + 1;
  if (!d::clip(ax, ay, bx, by, -margin, -margin, width + margin, height + margin)) return;

  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  const bool yMajor = std::abs(dy) > std::abs(dx);
  // Walk the major axis u one pixel at a time; v is the minor axis.
  const double au = yMajor ? ay : ax, av = yMajor ? ax : ay;
  const double du = yMajor ? dy : dx, dv = yMajor ? dx : dy;
  const int uLimit = yMajor ? height : width, vLimit = yMajor ? width : height;
  // The covered pixels of a step lie within reach / cos θ of the centre line across the minor axis.
  const double span = len2 > 0 ? reach * std::sqrt(len2) / std::abs(du) : reach;
  const double invDu = du != 0 ? 1 / du : 0;
  const double invLen2 = len2 > 0 ? 1 / len2 : 0;

  const int u0 = std::max(0, d::ceilInt(std::min(au, au + du) - reach - 0.5));
  const int u1 = std::min(uLimit - 1, d::floorInt(std::max(au, au + du) + reach - 0.5));
  const uint8_t* table = coverageByDistance2.data();
  const double tableScaleLocal = tableScale, reach2Local = reach2;
  for (int u = u0; u <= u1; ++u) {
    const double pu = u + 0.5 - au;
    const double t = std::clamp(pu * invDu, 0.0, 1.0);
    const double vc = av + t * dv;
    const int v0 = std::max(0, d::ceilInt(vc - span - 0.5));
    const int v1 = std::min(vLimit - 1, d::floorInt(vc + span - 0.5));
    for (int v = v0; v <= v1; ++v) {
      // The nearest point of the segment, without branches: the pixels of a step fall on both
      // sides of every test, so branches here would mostly be mispredicted.
      const double pv = v + 0.5 - av;
      const double s = std::clamp((pu * du + pv * dv) * invLen2, 0.0, 1.0);
      const double qu = pu - s * du, qv = pv - s * dv;
      const double d2 = std::min(qu * qu + qv * qv, reach2Local);
      const int coverage = table[int(d2 * tableScaleLocal)];
      uint32_t* pixel = yMajor ? reinterpret_cast<uint32_t*>(bits + u * stride) + v
                   : reinterpret_cast<uint32_t*>(bits + v * stride) + u;
      blend(pixel, coverage);
    }
  }
  const double top = std::min(ay, by) - reach, bottom = std::max(ay, by) + reach;
  rowsFrom = std::min(rowsFrom, std::max(0, d::floorInt(top)));
  rowsTo = std::max(rowsTo, std::min(height, d::ceilInt(bottom) + 1));
}

void QelTrailRasterizer::drawPolyline(const QPointF* points, size_t count) {
  for (size_t i = 1; i < count; ++i) drawSegment(points[i - 1], points[i]);
}

void QelTrailRasterizer::clearRows(QImage& target, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, target.height());
  if (from >= to) return;
  uint8_t* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  std::memset(bits + from * stride, 0, size_t((to - from) * stride));
}
