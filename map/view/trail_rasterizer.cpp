#include "map/view/trail_rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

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
inline int floorInt(float x) {
  const int i = int(x);
  return i - (x < float(i));
}
inline int ceilInt(float x) {
  const int i = int(x);
  return i + (x > float(i));
}

// Clips a → b to `box` (Liang–Barsky); false when nothing of it is inside.
bool clip(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  if (ax >= x0 && ax <= x1 && bx >= x0 && bx <= x1 && ay >= y0 && ay <= y1 && by >= y0 && by <= y1) return true;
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
  // An end left uncut keeps its exact value, so the segments of a run still meet.
  const double nax = t0 > 0 ? ax + t0 * dx : ax, nay = t0 > 0 ? ay + t0 * dy : ay;
  const double nbx = t1 < 1 ? ax + t1 * dx : bx, nby = t1 < 1 ? ay + t1 * dy : by;
  if (!std::isfinite(nax) || !std::isfinite(nay) || !std::isfinite(nbx) || !std::isfinite(nby)) return false;
  ax = nax, ay = nay, bx = nbx, by = nby;
  return true;
}

// Where a pixel centre lies along a direction from a point. The start test of a segment and the
// join test of the segment before it use this one expression on the same floats, so a pixel at
// a joint is drawn by exactly one of them.
inline float along(int x, int y, float fromX, float fromY, float dirX, float dirY) {
  return ((float(x) + 0.5f) - fromX) * dirX + ((float(y) + 0.5f) - fromY) * dirY;
}

// The pixel centres c of a row where k + slope × c < 0 (1 / slope given, made once per segment),
// widened a little (the pixels themselves
// are tested exactly): [low, high], either end unbounded; empty when low > high.
struct Interval {
  float low, high;
};
constexpr float kUnbounded = 1e30f;
inline Interval below(float k, float slope, float inverseSlope) {
  constexpr float kSlack = 1e-3f;
  if (slope > 0) return {-kUnbounded, -k * inverseSlope + kSlack};
  if (slope < 0) return {-k * inverseSlope - kSlack, kUnbounded};
  return k < 0 ? Interval{-kUnbounded, kUnbounded} : Interval{kUnbounded, -kUnbounded};
}
inline bool isEmpty(Interval i) { return i.low > i.high; }
// A bound of the union of two half-lines (or whole or empty lines).
inline Interval unite(Interval a, Interval b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

struct FloatPoint {
  float x, y;
  friend bool operator==(const FloatPoint&, const FloatPoint&) = default;
};

// A fixed pool of workers for the bands, made on first use and kept for the process.
class BandPool {
 public:
  static BandPool& instance() {
    static BandPool* pool = new BandPool;  // never destroyed: workers may outlive static teardown
    return *pool;
  }

  int threads() const { return int(workers.size()) + 1; }

  // Runs job(0 .. count − 1), the caller taking job 0, and returns when all are done. Another
  // thread drawing at the same time runs its jobs itself.
  void run(int count, const std::function<void(int)>& job) {
    std::unique_lock busy(runMutex, std::try_to_lock);
    if (!busy.owns_lock() || count <= 1) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    count = std::min(count, threads());
    {
      std::lock_guard lock(mutex);
      current = &job;
      jobs = count;
      nextJob = 1;
      remaining = count - 1;
      ++generation;
    }
    wake.notify_all();
    job(0);
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return remaining == 0; });
    current = nullptr;
  }

 private:
  BandPool() {
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < std::min(hardware, 64); ++i) workers.emplace_back([this] { work(); });
  }

  void work() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return generation != seen && nextJob < jobs; });
      seen = generation;
      while (nextJob < jobs) {
        const int index = nextJob++;
        const std::function<void(int)>* job = current;
        lock.unlock();
        (*job)(index);
        lock.lock();
        if (--remaining == 0) done.notify_all();
      }
    }
  }

  std::mutex runMutex;
  std::mutex mutex;
  std::condition_variable wake, done;
  const std::function<void(int)>* current = nullptr;
  uint64_t generation = 0;
  int jobs = 0, nextJob = 0, remaining = 0;
  std::vector<std::thread> workers;
};

std::atomic<int> defaultMaxBands{0};

}  // namespace trail_rasterizer_detail

QelTrailRasterizer::QelTrailRasterizer(QImage& target, double lineWidth, int from, int to)
    : QelTrailRasterizer(target.bits(), target.bytesPerLine(), target.width(), target.height(), lineWidth, from, to) {
  Q_ASSERT(target.format() == QImage::Format_ARGB32_Premultiplied);
}

QelTrailRasterizer::QelTrailRasterizer(uint8_t* pixels, qsizetype bytesPerLine, int w, int h, double lineWidth,
                                       int from, int to)
    : bits(pixels),
      stride(bytesPerLine),
      width(w),
      height(h),
      bandFrom(std::max(from, 0)),
      bandTo(std::min(to, h)),
      halfWidth(float(std::max(lineWidth, 0.0) / 2)),
      reach(halfWidth + 0.5f),
      reach2(reach * reach),
      tableScale(kTableSize / reach2),
      rowsFrom(h),
      rowsTo(0) {
  // Coverage by squared distance, sampled at the middle of each step: no square root per pixel.
  for (int i = 0; i < int(coverageByDistance2.size()); ++i) {
    const double d = std::sqrt((i + 0.5) / double(tableScale));
    const double coverage = std::clamp(double(reach) - d, 0.0, 1.0);
    coverageByDistance2[size_t(i)] = uint8_t(std::lround(coverage * 255));
  }
  coverageByDistance2[kTableSize] = coverageByDistance2[kTableSize + 1] = 0;
}

void QelTrailRasterizer::setColour(const QColor& c) { colour = c.rgba64().premultiplied().toArgb32(); }

void QelTrailRasterizer::drawSegment(QPointF a, QPointF b) {
  const QPointF points[2] = {a, b};
  drawPolyline(points, 2);
}

void QelTrailRasterizer::drawPolyline(const QPointF* points, size_t count) {
  namespace d = trail_rasterizer_detail;
  if (width <= 0 || height <= 0 || halfWidth <= 0 || bandFrom >= bandTo) return;
  // Clipped to the image (never to the band, so every band sees the same segments) grown by
  // more than the reach, so the cut ends never show and every coordinate is small enough for
  // floats.
  const double margin = double(reach) + 1;
  struct Piece {
    d::FloatPoint a, b;
  };
  Piece pending{};
  bool hasPending = false, pendingStartCap = true;
  d::FloatPoint dot{0, 0};  // a run of one repeated point, when hasDot
  bool hasDot = false;
  auto flush = [&](const Piece* next) {
    if (!hasPending) return;
    const bool joined = next && next->a == pending.b;
    drawPiece(QPointF(pending.a.x, pending.a.y), QPointF(pending.b.x, pending.b.y), pendingStartCap,
              joined ? QPointF(next->b.x - next->a.x, next->b.y - next->a.y) : QPointF());
    hasPending = false;
    pendingStartCap = !joined;
  };
  auto endRun = [&] {
    if (hasPending) {
      flush(nullptr);
    } else if (hasDot) {
      drawPiece(QPointF(dot.x, dot.y), QPointF(dot.x, dot.y), true, QPointF());
    }
    hasDot = false;
    pendingStartCap = true;
  };
  bool drewInRun = false;
  for (size_t i = 1; i < count; ++i) {
    const QPointF p = points[i - 1], q = points[i];
    const bool finiteP = std::isfinite(p.x()) && std::isfinite(p.y());
    const bool finiteQ = std::isfinite(q.x()) && std::isfinite(q.y());
    if (!finiteP || !finiteQ) {
      if (!finiteQ) {
        endRun();
        drewInRun = false;
      }
      continue;
    }
    double ax = p.x(), ay = p.y(), bx = q.x(), by = q.y();
    // A segment far from the band is treated like one off the image: its neighbours' ends at
    // the shared point are as far from the band, so caps there change none of the band's pixels.
    const bool missesBand = std::max(ay, by) < bandFrom - margin || std::min(ay, by) > bandTo + margin;
    if (missesBand || !d::clip(ax, ay, bx, by, -margin, -margin, width + margin, height + margin)) {
      // The run leaves the image: what comes next starts afresh, off the image.
      if (hasPending) flush(nullptr);
      pendingStartCap = true;
      continue;
    }
    const Piece piece{{float(ax), float(ay)}, {float(bx), float(by)}};
    if (piece.a == piece.b) {
      if (!hasPending && !drewInRun) {
        dot = piece.a;
        hasDot = true;
      }
      continue;
    }
    hasDot = false;
    flush(&piece);
    pending = piece;
    hasPending = true;
    drewInRun = true;
  }
  endRun();
}

void QelTrailRasterizer::drawPiece(QPointF from, QPointF to, bool startCap, QPointF next) {
  namespace d = trail_rasterizer_detail;
  const float ax = float(from.x()), ay = float(from.y()), bx = float(to.x()), by = float(to.y());
  const float nx = float(next.x()), ny = float(next.y());
  const bool endCap = nx == 0 && ny == 0;
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  const bool yMajor = std::abs(dy) > std::abs(dx);
  // Walk the major axis u one pixel at a time; v is the minor axis.
  const float au = yMajor ? ay : ax, av = yMajor ? ax : ay;
  const float du = yMajor ? dy : dx, dv = yMajor ? dx : dy;
  const float nu = yMajor ? ny : nx, nv = yMajor ? nx : ny;
  const int uLimit = yMajor ? height : width;
  const float len = std::sqrt(len2);
  // How far the drawn pixels reach along u beyond each end: a cap or a join towards u reaches
  // the whole reach, a flat start or a join to the side only the width of the line's slant.
  const float slant = len2 > 0 ? reach * std::abs(dv) / len : reach;
  const float startReach = startCap ? reach : slant;
  float endReach = reach;
  if (!endCap && nu * du >= 0) endReach = std::max(slant, reach * std::abs(nv) / std::sqrt(nu * nu + nv * nv));
  const float uLow = du >= 0 ? au - startReach : au + du - endReach;
  const float uHigh = du >= 0 ? au + du + endReach : au + startReach;
  // The covered pixels of a step lie within reach / cos θ of the centre line across the minor axis.
  const float span = len2 > 0 ? reach * len / std::abs(du) : reach;
  const float invDu = du != 0 ? 1 / du : 0;
  const float invLen2 = len2 > 0 ? 1 / len2 : 0;
  const float invDv = dv != 0 ? 1 / dv : 0, invNv = nv != 0 ? 1 / nv : 0;

  int u0 = std::max(0, d::ceilInt(uLow - 0.5f));
  int u1 = std::min(uLimit - 1, d::floorInt(uHigh - 0.5f));
  int vLow = 0, vHigh = yMajor ? width - 1 : height - 1;
  if (yMajor) {
    u0 = std::max(u0, bandFrom);
    u1 = std::min(u1, bandTo - 1);
  } else {
    vLow = bandFrom;
    vHigh = bandTo - 1;
  }
  if (u0 > u1) return;
  if (std::max(ay, by) + reach < float(bandFrom) || std::min(ay, by) - reach > float(bandTo)) return;
  const uint8_t* table = coverageByDistance2.data();
  const float scale = tableScale, reach2Local = reach2;
  const uint32_t source = colour;
  int touchedFrom = INT_MAX, touchedTo = INT_MIN;
  for (int u = u0; u <= u1; ++u) {
    const float pu = (float(u) + 0.5f) - au;
    const float t = std::clamp(pu * invDu, 0.0f, 1.0f);
    const float vc = av + t * dv;
    // Pixel centres across the row, within the line's reach and where the segment draws, in
    // c = centre − av (small numbers, so the bounds stay close): along = pu·du + c·dv, and the
    // join test (pu − du)·nu + (c − dv)·nv.
    float low = vc - span - av, high = vc + span - av;
    if (!startCap) {
      const d::Interval behind = d::below(pu * du, dv, invDv);  // along < 0: the segment before draws
      if (behind.low <= -d::kUnbounded && behind.high >= d::kUnbounded) continue;
      // This segment draws the other side of that half-line.
      if (!d::isEmpty(behind) && behind.low <= -d::kUnbounded) {
        low = std::max(low, behind.high - 2e-3f);
      } else if (!d::isEmpty(behind)) {
        high = std::min(high, behind.low + 2e-3f);
      }
    }
    if (!endCap) {
      const d::Interval drawn =
          d::unite(d::below(pu * du - len2, dv, invDv), d::below((pu - du) * nu - dv * nv, nv, invNv));
      low = std::max(low, drawn.low);
      high = std::min(high, drawn.high);
    }
    low += av;
    high += av;
    if (!(low <= high)) continue;
    const int v0 = std::max(vLow, d::ceilInt(std::max(low, -1e6f) - 0.5f));
    const int v1 = std::min(vHigh, d::floorInt(std::min(high, 1e6f) - 0.5f));
    if (v0 > v1) continue;
    if (yMajor) {
      touchedFrom = std::min(touchedFrom, u);
      touchedTo = std::max(touchedTo, u);
    } else {
      touchedFrom = std::min(touchedFrom, v0);
      touchedTo = std::max(touchedTo, v1);
    }
    for (int v = v0; v <= v1; ++v) {
      const int x = yMajor ? v : u, y = yMajor ? u : v;
      // The nearest point of the segment, without branches: the pixels of a step fall on both
      // sides of every test, so branches here would mostly be mispredicted.
      const float num = d::along(x, y, ax, ay, dx, dy);
      const float s = std::clamp(num * invLen2, 0.0f, 1.0f);
      const float pv = (float(v) + 0.5f) - av;
      const float qu = pu - s * du, qv = pv - s * dv;
      const float d2 = std::min(qu * qu + qv * qv, reach2Local);
      // Behind a joined start the segment before has drawn; beyond a joined end, this one draws
      // only the join's wedge, where the next segment does not.
      // Bitwise, not short-circuit: both sides of every test occur within a step.
      const bool keep = (startCap | (num >= 0)) & (endCap | (num < len2) | (d::along(x, y, bx, by, nx, ny) < 0));
      const uint32_t coverage = table[int(d2 * scale)] & -uint32_t(keep);
      uint32_t* pixel = reinterpret_cast<uint32_t*>(bits + y * stride) + x;
      const uint32_t s32 = d::byteMul(source, coverage);
      *pixel = s32 + d::byteMul(*pixel, 255 - (s32 >> 24));
    }
  }
  if (touchedFrom <= touchedTo) {
    rowsFrom = std::min(rowsFrom, touchedFrom);
    rowsTo = std::max(rowsTo, touchedTo + 1);
  }
}

void QelTrailRasterizer::clearRows(QImage& target, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, target.height());
  if (from >= to) return;
  uint8_t* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  std::memset(bits + from * stride, 0, size_t((to - from) * stride));
}

void QelTrailBatch::clear() {
  points.clear();
  polylines.clear();
}

void QelTrailBatch::add(const QPointF* added, size_t count, const QColor& colour) {
  if (count == 0) return;
  const size_t begin = points.size();
  points.insert(points.end(), added, added + count);
  // Its rows, so a band skips what lies wholly outside it.
  double top = std::numeric_limits<double>::infinity(), bottom = -top;
  for (size_t i = 0; i < count; ++i) {
    const double y = added[i].y();
    if (!std::isfinite(y) || !std::isfinite(added[i].x())) continue;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  polylines.push_back(Polyline{begin, points.size(), colour.rgba64().premultiplied().toArgb32(), top, bottom});
}

void QelTrailBatch::setDefaultMaxBands(int bands) { trail_rasterizer_detail::defaultMaxBands = std::max(bands, 0); }

std::pair<int, int> QelTrailBatch::draw(QImage& image, double width, int maxBands) const {
  namespace d = trail_rasterizer_detail;
  if (polylines.empty() || image.isNull()) return {0, 0};
  Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
  if (maxBands <= 0) maxBands = d::defaultMaxBands.load();
  d::BandPool& pool = d::BandPool::instance();
  if (maxBands <= 0) maxBands = pool.threads();
  constexpr int kMinRows = 64;
  const int height = image.height();
  uint8_t* const bits = image.bits();  // detached here, once, before the workers share it
  const int bands = std::max(1, std::min({maxBands, pool.threads(), height / kMinRows}));
  std::vector<std::pair<int, int>> written(size_t(bands), {height, 0});
  pool.run(bands, [&](int band) {
    const int from = int(int64_t(height) * band / bands), to = int(int64_t(height) * (band + 1) / bands);
    QelTrailRasterizer rasterizer(bits, image.bytesPerLine(), image.width(), height, width, from, to);
    // Farther than the line's reach and the clip margin from the band: nothing of it lands there.
    const double margin = width / 2 + 2;
    for (const Polyline& polyline : polylines) {
      if (polyline.bottom < from - margin || polyline.top > to + margin) continue;
      rasterizer.setPremultipliedColour(polyline.colour);
      rasterizer.drawPolyline(points.data() + polyline.begin, polyline.end - polyline.begin);
    }
    written[size_t(band)] = {rasterizer.firstRow(), rasterizer.endRow()};
  });
  std::pair<int, int> rows{height, 0};
  for (const auto& [from, to] : written) {
    if (from >= to) continue;
    rows.first = std::min(rows.first, from);
    rows.second = std::max(rows.second, to);
  }
  return rows;
}
