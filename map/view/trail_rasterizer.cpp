#include "map/view/trail_rasterizer.h"

#include "map/view/band_pool.h"
#include "map/view/scratch_room.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace trail_rasterizer_detail {

// x × a / 255 on each of the four 8-bit channels of a pixel at once, rounded.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// A premultiplied `source` over a premultiplied `target`.
inline uint32_t sourceOver(uint32_t source, uint32_t target) { return source + byteMul(target, 255 - (source >> 24)); }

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

std::atomic<bool> wideLanesAllowed{true};

// Whether the stamp may use eight lanes: the build's baseline has four, so only where the core
// has them, checked once.
inline bool wideLanes() {
#if defined(__x86_64__)
  static const bool present = __builtin_cpu_supports("avx2");
  return present && wideLanesAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

#if defined(__x86_64__)
// A segment's constants in eight lanes, and the columns of its box.
struct WideSegment {
  __m256 vdx, vdy, vinv, vreach, px;
  __m256i keep;
};

// A segment from a with direction (dx, dy), its lanes at columns `from` + `lanes` (pixel
// centres); `keep` left to the caller.
__attribute__((target("avx2"))) inline WideSegment wideSegment(int from, __m256 lanes, float ax, float dx, float dy,
                                                               float invLen2, float reach) {
  WideSegment s;
  s.vdx = _mm256_set1_ps(dx);
  s.vdy = _mm256_set1_ps(dy);
  s.vinv = _mm256_set1_ps(invLen2);
  s.vreach = _mm256_set1_ps(reach);
  s.px = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(from)), lanes), _mm256_set1_ps(ax));
  return s;
}

// The eight coverages of pixels whose centres lie `px` right of a and `py` below it, the lanes
// outside the box zero, as bytes in the low eight.
__attribute__((target("avx2"))) inline __m128i wideCover(const WideSegment& s, __m256 py) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  const __m256 pyDy = _mm256_mul_ps(py, s.vdy);
  const __m256 t =
      _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(s.px, s.vdx), pyDy), s.vinv), zero), one);
  const __m256 qx = _mm256_sub_ps(s.px, _mm256_mul_ps(t, s.vdx)), qy = _mm256_sub_ps(py, _mm256_mul_ps(t, s.vdy));
  const __m256 distance = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(qx, qx), _mm256_mul_ps(qy, qy)));
  const __m256 covered = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(s.vreach, distance), zero), one);
  const __m256i c = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_mul_ps(covered, _mm256_set1_ps(255))), s.keep);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
  return _mm_packus_epi16(words, words);
}

// Keeps the larger of old and new in the `bytes` (four or eight) bytes at `at`.
__attribute__((target("avx2"))) inline void wideMerge(uint8_t* at, __m128i c, size_t bytes) {
  uint64_t old = 0;
  std::memcpy(&old, at, bytes);
  const uint64_t merged = uint64_t(_mm_cvtsi128_si64(_mm_max_epu8(c, _mm_cvtsi64_si128(int64_t(old)))));
  std::memcpy(at, &merged, bytes);
}

// x × a / 255 in each 16-bit lane, rounded as byteMul rounds.
__attribute__((target("avx2"))) inline __m256i wideScale(__m256i x16, __m256i a16) {
  const __m256i t = _mm256_mullo_epi16(x16, a16);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// `paint` (16-bit channels) at coverage `cover16` over `target16`, as sourceOver(byteMul(...)).
__attribute__((target("avx2"))) inline __m256i wideOver(__m256i paint, __m256i target16, __m256i cover16) {
  const __m256i source = wideScale(paint, cover16);
  const __m256i alpha = _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(source, 0xff), 0xff);
  return _mm256_add_epi16(source, wideScale(target16, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
}

// The box stamp of RunCoverage in eight lanes, the same sums in the same order as its four, so
// the bytes are the same: a box of up to four columns takes two rows a vector, a wider one (up
// to eight) a row. `coverage` points at row y0 of the box.
__attribute__((target("avx2"))) void stampBoxWide(uint8_t* coverage, size_t rowSize, int y0, int y1, int from, int to,
                                                  float ax, float ay, float dx, float dy, float invLen2, float reach) {
  const bool twoRows = to - from < 4;
  const __m256 lanes = twoRows ? _mm256_set_ps(3.5f, 2.5f, 1.5f, 0.5f, 3.5f, 2.5f, 1.5f, 0.5f)
                               : _mm256_set_ps(7.5f, 6.5f, 5.5f, 4.5f, 3.5f, 2.5f, 1.5f, 0.5f);
  const __m256i offsets = twoRows ? _mm256_set_epi32(3, 2, 1, 0, 3, 2, 1, 0) : _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  WideSegment s = wideSegment(from, lanes, ax, dx, dy, invLen2, reach);
  // Nothing past the box's last column.
  s.keep = _mm256_xor_si256(
      _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_set1_epi32(from), offsets), _mm256_set1_epi32(to)),
      _mm256_set1_epi32(-1));
  uint8_t* row = coverage + size_t(from);
  if (!twoRows) {
    for (int y = y0; y <= y1; ++y, row += rowSize) wideMerge(row, wideCover(s, _mm256_set1_ps((float(y) + 0.5f) - ay)), 8);
    return;
  }
  for (int y = y0; y <= y1; y += 2, row += 2 * rowSize) {
    const float upper = (float(y) + 0.5f) - ay, lower = (float(y + 1) + 0.5f) - ay;
    const __m128i c = wideCover(s, _mm256_set_m128(_mm_set1_ps(lower), _mm_set1_ps(upper)));
    wideMerge(row, c, 4);
    if (y < y1) wideMerge(row + rowSize, _mm_srli_si128(c, 4), 4);
  }
}
#endif

// The coverage of one polyline while it is stamped: a byte a pixel for the band's rows, each
// pixel keeping the largest coverage of any of the polyline's segments, so the whole line is one
// stroke with round caps and joins and nothing builds up where its segments overlap. Then it is
// blended into the image once. Left all zero after each blend, so it serves the next polyline.
class RunCoverage {
 public:
  void prepare(int width, int rows) {
    // Eight spare bytes a row: the stamp writes whole groups of four or eight pixels (the spare
    // ones zero). And spare rows below the band, which the small box stamp writes zeros into.
    const int needed = width + 8;
    if (needed != rowBytes || rows + kSpareRows > int(rowLow.size())) {
      rowBytes = needed;
      bytes.assign(size_t(needed) * size_t(rows + kSpareRows), 0);
      rowLow.assign(size_t(rows + kSpareRows), INT_MAX);
      rowHigh.assign(size_t(rows + kSpareRows), INT_MIN);
    }
  }

#if defined(__x86_64__)
  // The segments of one stroke, as stamp() stamps them one by one, in eight lanes. A segment
  // whose box is at most four columns by four rows, as nearly all of a trail's are at the zooms
  // that show whole regions, takes two vectors of two rows each whatever its shape: the lanes
  // outside its box masked to zero and its rows past the band's end in the spare rows. Stamps of
  // varying shape cost more in mispredicted branches than in the lanes they leave idle.
  template <typename Segment>
  __attribute__((target("avx2"))) void stampWide(const Segment* segments, size_t count, float reach, int width,
                                                 int bandFrom, int bandTo) {
    uint8_t* const coverage = bytes.data();
    int* const lows = rowLow.data();
    int* const highs = rowHigh.data();
    const size_t rowSize = size_t(rowBytes);
    const __m256 lanes = _mm256_set_ps(3.5f, 2.5f, 1.5f, 0.5f, 3.5f, 2.5f, 1.5f, 0.5f);
    const __m256i offsets = _mm256_set_epi32(3, 2, 1, 0, 3, 2, 1, 0);
    const __m256i laneRows = _mm256_set_epi32(1, 1, 1, 1, 0, 0, 0, 0), two = _mm256_set1_epi32(2);
    const __m128i fourRows = _mm_set_epi32(3, 2, 1, 0);
    const __m128 lowSigns = _mm_castsi128_ps(_mm_set_epi32(0, 0, INT_MIN, INT_MIN));
    const __m128 highSigns = _mm_castsi128_ps(_mm_set_epi32(INT_MIN, INT_MIN, 0, 0));
    const __m128 halves = _mm_set1_ps(0.5f);
    const __m128i highNegated = _mm_set_epi32(-1, -1, 1, 1);
    const __m128i lowest = _mm_set_epi32(INT_MIN, INT_MIN, bandFrom, 0);
    const __m128i highest = _mm_set_epi32(bandTo - 1, width - 1, INT_MAX, INT_MAX);
    int from = touchedFrom, to = touchedTo;
    for (size_t i = 0; i < count; ++i) {
      const float ax = segments[i].ax, ay = segments[i].ay, bx = segments[i].bx, by = segments[i].by;
      const float dx = bx - ax, dy = by - ay;
      const float len2 = dx * dx + dy * dy;
      const float invLen2 = len2 > 0 ? 1 / len2 : 0;
      // stamp()'s box in one vector: the least x and y less the reach, the greatest plus it,
      // less half a pixel; rounded up and down (a floor as the ceiling of the negated value)
      // and clipped to the band and the image.
      const __m128 ends = _mm_set_ps(by, bx, ay, ax);
      const __m128 swapped = _mm_shuffle_ps(ends, ends, _MM_SHUFFLE(1, 0, 3, 2));
      const __m128 extremes = _mm_blend_ps(_mm_min_ps(ends, swapped), _mm_max_ps(ends, swapped), 0b1100);
      const __m128 reached = _mm_sub_ps(_mm_add_ps(extremes, _mm_xor_ps(_mm_set1_ps(reach), lowSigns)), halves);
      const __m128i rounded = _mm_sign_epi32(
          _mm_cvtps_epi32(_mm_round_ps(_mm_xor_ps(reached, highSigns), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)),
          highNegated);
      const __m128i box = _mm_min_epi32(_mm_max_epi32(rounded, lowest), highest);
      const int boxFrom = _mm_cvtsi128_si32(box), y0 = _mm_extract_epi32(box, 1);
      const int boxTo = _mm_extract_epi32(box, 2), y1 = _mm_extract_epi32(box, 3);
      if (y0 > y1 || boxFrom > boxTo) continue;
      if (boxTo - boxFrom >= 4 || y1 - y0 >= 4) {
        touchedFrom = from;
        touchedTo = to;
        stamp(ax, ay, bx, by, reach, width, bandFrom, bandTo);
        from = touchedFrom;
        to = touchedTo;
        continue;
      }
      const int row = y0 - bandFrom, rows = y1 - y0 + 1;
      // The columns of the box's rows, the rows past it left as they are.
      const __m128i inBox = _mm_cmpgt_epi32(_mm_set1_epi32(rows), fourRows);
      __m128i* const low = reinterpret_cast<__m128i*>(lows + row);
      __m128i* const high = reinterpret_cast<__m128i*>(highs + row);
      _mm_storeu_si128(low, _mm_min_epi32(_mm_loadu_si128(low), _mm_blendv_epi8(_mm_set1_epi32(INT_MAX),
                                                                                _mm_set1_epi32(boxFrom), inBox)));
      _mm_storeu_si128(high, _mm_max_epi32(_mm_loadu_si128(high), _mm_blendv_epi8(_mm_set1_epi32(INT_MIN),
                                                                                  _mm_set1_epi32(boxTo), inBox)));
      from = std::min(from, row);
      to = std::max(to, row + rows - 1);
      WideSegment s = wideSegment(boxFrom, lanes, ax, dx, dy, invLen2, reach);
      const __m256i columns = _mm256_xor_si256(
          _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_set1_epi32(boxFrom), offsets), _mm256_set1_epi32(boxTo)),
          _mm256_set1_epi32(-1));
      const __m256i rowsLeft = _mm256_set1_epi32(rows);
      // The rows' centres below a, four at once, each spread over its four lanes.
      const __m256 py = _mm256_castps128_ps256(_mm_sub_ps(
          _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y0), fourRows)), halves), _mm_set1_ps(ay)));
      uint8_t* const at = coverage + size_t(row) * rowSize + size_t(boxFrom);
      s.keep = _mm256_and_si256(columns, _mm256_cmpgt_epi32(rowsLeft, laneRows));
      const __m128i upper = wideCover(s, _mm256_permutevar8x32_ps(py, laneRows));
      s.keep = _mm256_and_si256(columns, _mm256_cmpgt_epi32(rowsLeft, _mm256_add_epi32(laneRows, two)));
      const __m128i lower = wideCover(s, _mm256_permutevar8x32_ps(py, _mm256_add_epi32(laneRows, two)));
      wideMerge(at, upper, 4);
      wideMerge(at + rowSize, _mm_srli_si128(upper, 4), 4);
      wideMerge(at + 2 * rowSize, lower, 4);
      wideMerge(at + 3 * rowSize, _mm_srli_si128(lower, 4), 4);
    }
    touchedFrom = from;
    touchedTo = to;
  }
#endif

  // The segment a → b (pixel coordinates, clipped) with lines `reach` − ½ pixels half wide, in
  // the rows [bandFrom, bandTo) and columns [0, width).
  void stamp(float ax, float ay, float bx, float by, float reach, int width, int bandFrom, int bandTo) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float invLen2 = len2 > 0 ? 1 / len2 : 0;
    const int y0 = std::max(bandFrom, ceilInt(std::min(ay, by) - reach - 0.5f));
    const int y1 = std::min(bandTo - 1, floorInt(std::max(ay, by) + reach - 0.5f));
    if (y0 > y1) return;
    const float left = std::min(ax, bx) - reach, right = std::max(ax, bx) + reach;
    const int boxFrom = std::max(0, ceilInt(left - 0.5f)), boxTo = std::min(width - 1, floorInt(right - 0.5f));
    if (boxFrom > boxTo) return;
    // Locals, not members: the byte stores below may alias anything, so members would be read
    // again after each of them.
    uint8_t* const coverage = bytes.data();
    int* const lows = rowLow.data();
    int* const highs = rowHigh.data();
    const size_t rowSize = size_t(rowBytes);
    const Segment segment(ax, dx, dy, invLen2, reach);
    if (boxTo - boxFrom < kBoxColumns) {
      // A short segment, as most of a trail's are: every row of its box whole. The pixels of
      // the box beyond the line's reach come out zero, so this is the slanted walk's coverage,
      // without working out where each row meets the line.
      for (int row = y0 - bandFrom; row <= y1 - bandFrom; ++row) {
        lows[row] = std::min(lows[row], boxFrom);
        highs[row] = std::max(highs[row], boxTo);
      }
#if defined(__x86_64__)
      if (wideLanes()) {
        stampBoxWide(coverage + size_t(y0 - bandFrom) * rowSize, rowSize, y0, y1, boxFrom, boxTo, ax, ay, dx, dy,
                     invLen2, reach);
      } else
#endif
      {
        const BoxColumns columns(segment, boxFrom, boxTo);
        for (int y = y0; y <= y1; ++y)
          columns.stamp(coverage + size_t(y - bandFrom) * rowSize, segment, (float(y) + 0.5f) - ay);
      }
      touchedFrom = std::min(touchedFrom, y0 - bandFrom);
      touchedTo = std::max(touchedTo, y1 - bandFrom);
      return;
    }
    // A row meets the line within reach / sin θ of where the centre line crosses it.
    const bool slanted = std::abs(dy) * 1024 > std::abs(dx);
    const float slope = slanted ? dx / dy : 0;
    const float across = slanted ? reach * std::sqrt(len2) / std::abs(dy) + 1e-3f : 0;
    int from = touchedFrom, to = touchedTo;
    for (int y = y0; y <= y1; ++y) {
      const float py = (float(y) + 0.5f) - ay;
      float low = left, high = right;
      if (slanted) {
        const float centre = ax + py * slope;
        low = std::max(low, centre - across);
        high = std::min(high, centre + across);
      }
      const int x0 = std::max(0, ceilInt(low - 0.5f)), x1 = std::min(width - 1, floorInt(high - 0.5f));
      if (x0 > x1) continue;
      const int row = y - bandFrom;
      lows[row] = std::min(lows[row], x0);
      highs[row] = std::max(highs[row], x1);
      from = std::min(from, row);
      to = std::max(to, row);
      stampRow(coverage + size_t(row) * rowSize, x0, x1, py, segment);
    }
    touchedFrom = from;
    touchedTo = to;
  }

  // Blends the stamped coverage in `colour` (premultiplied) into the image (`width` pixels a
  // row) and clears it. Returns the image rows written, [first, second).
  std::pair<int, int> blend(uint8_t* bits, qsizetype stride, int width, uint32_t colour, int bandFrom) {
#if defined(__x86_64__)
    if (wideLanes() && width >= 8) return blendWide(bits, stride, width, colour, bandFrom);
#endif
    int written = INT_MAX, writtenTo = INT_MIN;
    for (int row = touchedFrom; row <= touchedTo; ++row) {
      const int low = rowLow[size_t(row)], high = rowHigh[size_t(row)];
      if (low > high) continue;
      rowLow[size_t(row)] = INT_MAX;
      rowHigh[size_t(row)] = INT_MIN;
      uint8_t* coverage = bytes.data() + size_t(row) * size_t(rowBytes);
      uint32_t* pixels = reinterpret_cast<uint32_t*>(bits + (row + bandFrom) * stride);
      if (blendRow(pixels, coverage, low, high, width, colour)) {
        written = std::min(written, row + bandFrom);
        writtenTo = std::max(writtenTo, row + bandFrom + 1);
      }
    }
    touchedFrom = INT_MAX;
    touchedTo = INT_MIN;
    return {written, writtenTo};
  }

 private:
#if defined(__x86_64__)
  // blend() eight pixels at a time with blendRow's sums, so the same pixels. The last group of a
  // row is moved back to end at its last pixel: the pixels it takes again have no coverage left
  // (or never had), so they are written back as they were. Needs a row of eight pixels or more.
  __attribute__((target("avx2"))) std::pair<int, int> blendWide(uint8_t* bits, qsizetype stride, int width,
                                                                uint32_t colour, int bandFrom) {
    int written = INT_MAX, writtenTo = INT_MIN;
    const __m256i zero = _mm256_setzero_si256(), spread = _mm256_set1_epi32(0x10001);
    const __m256i paint = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colour)), zero);
    for (int row = touchedFrom; row <= touchedTo; ++row) {
      const int low = rowLow[size_t(row)], high = rowHigh[size_t(row)];
      if (low > high) continue;
      rowLow[size_t(row)] = INT_MAX;
      rowHigh[size_t(row)] = INT_MIN;
      uint8_t* const coverage = bytes.data() + size_t(row) * size_t(rowBytes);
      uint32_t* const pixels = reinterpret_cast<uint32_t*>(bits + (row + bandFrom) * stride);
      bool any = false;
      for (int from = low; from <= high; from += 8) {
        const int x = std::min(from, width - 8);
        int64_t eight;
        std::memcpy(&eight, coverage + x, 8);
        if (eight == 0) continue;
        std::memset(coverage + x, 0, 8);
        any = true;
        // Each pixel's coverage in the four 16-bit channels of its place in the unpacked
        // pixels: pixels 0, 1 | 4, 5 in the low half's lanes, 2, 3 | 6, 7 in the high half's.
        const __m256i c32 = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight)), spread);
        const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + x));
        const __m256i lowPixels = wideOver(paint, _mm256_unpacklo_epi8(target, zero), _mm256_unpacklo_epi32(c32, c32));
        const __m256i highPixels = wideOver(paint, _mm256_unpackhi_epi8(target, zero), _mm256_unpackhi_epi32(c32, c32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + x), _mm256_packus_epi16(lowPixels, highPixels));
      }
      if (any) {
        written = std::min(written, row + bandFrom);
        writtenTo = std::max(writtenTo, row + bandFrom + 1);
      }
    }
    touchedFrom = INT_MAX;
    touchedTo = INT_MIN;
    return {written, writtenTo};
  }
#endif

  // Pixels low .. high of a row in `colour` at their coverage, the coverage cleared; whether
  // any was covered. A pixel of no coverage keeps its value.
  static bool blendRow(uint32_t* pixels, uint8_t* coverage, int low, int high, int width, uint32_t colour) {
    int x = low;
    bool any = false;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, with the rounding of byteMul, so every pixel comes
    // out as the one-pixel code below makes it. A group may reach past `high` (within the row):
    // the coverage there is zero, so those pixels are written back as they were.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const __m128i paint = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), zero);  // two pixels
    const auto scale = [&](__m128i x16, __m128i a16) {
      const __m128i t = _mm_mullo_epi16(x16, a16);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // The coverage of two pixels in each of their four channels.
    const auto spread = [](__m128i c) { return _mm_shufflelo_epi16(_mm_shufflehi_epi16(c, 0), 0); };
    const auto over = [&](__m128i target16, __m128i cover16) {
      const __m128i source = scale(paint, cover16);
      const __m128i alpha = _mm_shufflelo_epi16(_mm_shufflehi_epi16(source, 0xff), 0xff);
      return _mm_add_epi16(source, scale(target16, _mm_sub_epi16(full, alpha)));
    };
    for (; x <= high && x + 3 < width; x += 4) {
      int32_t four;
      std::memcpy(&four, coverage + x, 4);
      if (four == 0) continue;
      std::memset(coverage + x, 0, 4);
      any = true;
      const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);  // c0 c1 c2 c3 in 16 bits
      const __m128i c32 = _mm_unpacklo_epi16(c16, zero);                          // in 32 bits
      const __m128i lowTwo = spread(_mm_unpacklo_epi32(c32, c32)), highTwo = spread(_mm_unpackhi_epi32(c32, c32));
      const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
      const __m128i lowPixels = over(_mm_unpacklo_epi8(target, zero), lowTwo);
      const __m128i highPixels = over(_mm_unpackhi_epi8(target, zero), highTwo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_packus_epi16(lowPixels, highPixels));
    }
#endif
    for (; x <= high; ++x) {
      const uint32_t c = coverage[x];
      if (c == 0) continue;
      coverage[x] = 0;
      pixels[x] = sourceOver(byteMul(colour, c), pixels[x]);
      any = true;
    }
    return any;
  }

  // The widest box stamped whole, in columns: two groups of four.
  static constexpr int kBoxColumns = 8;
  // Rows below the band's last, for the small box stamp's rows past it.
  static constexpr int kSpareRows = 3;

#if defined(__SSE2__)
  // A segment's constants in every lane.
  struct Segment {
    Segment(float ax, float dx, float dy, float invLen2, float reach)
        : ax(ax), dy(dy), vax(_mm_set1_ps(ax)), vdx(_mm_set1_ps(dx)), vdy(_mm_set1_ps(dy)),
          vinv(_mm_set1_ps(invLen2)), vreach(_mm_set1_ps(reach)) {}
    float ax, dy;
    __m128 vax, vdx, vdy, vinv, vreach;
  };

  // The coverage of four pixels whose centres lie `px` right of a and `py` below it, as bytes.
  static __m128i cover(const Segment& s, __m128 px, float py) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 vpy = _mm_set1_ps(py), vpyDy = _mm_set1_ps(py * s.dy);
    const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, s.vdx), vpyDy), s.vinv), zero), one);
    const __m128 qx = _mm_sub_ps(px, _mm_mul_ps(t, s.vdx)), qy = _mm_sub_ps(vpy, _mm_mul_ps(t, s.vdy));
    const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy)));
    const __m128 covered = _mm_min_ps(_mm_max_ps(_mm_sub_ps(s.vreach, distance), zero), one);
    return _mm_cvtps_epi32(_mm_mul_ps(covered, _mm_set1_ps(255)));
  }

  // Packs four coverages, those of the columns masked out zero, and keeps the larger of old and
  // new in the four bytes at `at`.
  static void merge(uint8_t* at, __m128i c, __m128i keep) {
    c = _mm_and_si128(c, keep);
    c = _mm_packs_epi32(c, c);
    c = _mm_packus_epi16(c, c);
    int32_t old;
    std::memcpy(&old, at, 4);
    const int32_t merged = _mm_cvtsi128_si32(_mm_max_epu8(c, _mm_cvtsi32_si128(old)));
    std::memcpy(at, &merged, 4);
  }

  // The columns of a box at most kBoxColumns wide, the same in each of its rows.
  struct BoxColumns {
    BoxColumns(const Segment& s, int from, int to) : from(from), wide(to - from >= 4) {
      const __m128 lanes = _mm_set_ps(3.5f, 2.5f, 1.5f, 0.5f);
      const __m128i offsets = _mm_set_epi32(3, 2, 1, 0), last = _mm_set1_epi32(to);
      for (int group = 0; group < 2; ++group) {
        const int x = from + 4 * group;
        px[group] = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(x)), lanes), s.vax);
        keep[group] = _mm_xor_si128(_mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(x), offsets), last),
                                    _mm_set1_epi32(-1));
      }
    }
    void stamp(uint8_t* row, const Segment& s, float py) const {
      merge(row + from, cover(s, px[0], py), keep[0]);
      if (wide) merge(row + from + 4, cover(s, px[1], py), keep[1]);
    }
    int from;
    bool wide;
    __m128 px[2];
    __m128i keep[2];
  };

  // Coverage of the pixels x0 .. x1 of one row: the reach less the distance from the pixel's
  // centre to the segment, clamped to [0, 1]; each byte keeps the larger of old and new.
  static void stampRow(uint8_t* row, int x0, int x1, float py, const Segment& s) {
    const __m128 lanes = _mm_set_ps(3.5f, 2.5f, 1.5f, 0.5f);
    const __m128i last = _mm_set1_epi32(x1), all = _mm_set1_epi32(-1);
    for (int x = x0; x <= x1; x += 4) {
      const __m128 px = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(x)), lanes), s.vax);
      const __m128i columns = _mm_add_epi32(_mm_set1_epi32(x), _mm_set_epi32(3, 2, 1, 0));
      merge(row + x, cover(s, px, py), _mm_xor_si128(_mm_cmpgt_epi32(columns, last), all));  // nothing past x1
    }
  }
#else
  struct Segment {
    Segment(float ax, float dx, float dy, float invLen2, float reach)
        : ax(ax), dx(dx), dy(dy), invLen2(invLen2), reach(reach) {}
    float ax, dx, dy, invLen2, reach;
  };

  static void stampRow(uint8_t* row, int x0, int x1, float py, const Segment& s) {
    const float pyDy = py * s.dy;
    for (int x = x0; x <= x1; ++x) {
      const float px = (float(x) + 0.5f) - s.ax;
      const float t = std::min(std::max((px * s.dx + pyDy) * s.invLen2, 0.0f), 1.0f);
      const float qx = px - t * s.dx, qy = py - t * s.dy;
      const float cover = std::min(std::max(s.reach - std::sqrt(qx * qx + qy * qy), 0.0f), 1.0f);
      row[x] = std::max(row[x], uint8_t(std::lrint(cover * 255)));
    }
  }

  struct BoxColumns {
    BoxColumns(const Segment&, int from, int to) : from(from), to(to) {}
    void stamp(uint8_t* row, const Segment& s, float py) const { stampRow(row, from, to, py, s); }
    int from, to;
  };
#endif

  std::vector<uint8_t> bytes;
  std::vector<int> rowLow, rowHigh;  // per band row, the columns stamped; low > high when none
  int rowBytes = 0;
  int touchedFrom = INT_MAX, touchedTo = INT_MIN;  // the band rows stamped
};

std::atomic<int> defaultMaxThreads{0};

// Bands of a few dozen rows: a band of the image stays in the core's cache while its trails are
// drawn, and with several bands to each thread, threads whose bands hold few trails take more
// of them.
constexpr int kBandRows = 32;

// Scratch kept between passes for its room (map/view/scratch_room.h): the bins of a moving map
// each get their share of every view in turn. Emptied here (the next pass fills it anew), its room
// given back when it holds far more than this pass used.
template <class T>
void keepForNextPass(std::vector<T>& scratch) {
  const size_t used = scratch.size();
  if (!qelScratchHoldsFarMore(scratch.capacity() * sizeof(T), used * sizeof(T))) {
    scratch.clear();
    return;
  }
  std::vector<T> fresh;
  fresh.reserve(used + used / 4);
  scratch.swap(fresh);
}

// The threads a batch may use: `maxThreads`, else the process's default (0: the whole pool).
int threadsFor(int maxThreads) { return maxThreads > 0 ? maxThreads : defaultMaxThreads.load(); }

// Rows [from, to) of `scratch` source-over onto the composite's pixels at its opacity, then
// cleared.
void compositeRows(uint8_t* scratch, qsizetype stride, int width, int from, int to,
                   const QelTrailBatch::Composite& composite) {
  const uint32_t alpha = uint32_t(std::clamp(std::lround(composite.opacity * 255), 0L, 255L));
  const auto pixel = [alpha](uint32_t& source, uint32_t& target) {
    if (source == 0) return;
    target = sourceOver(byteMul(source, alpha), target);
    source = 0;
  };
  for (int y = from; y < to; ++y) {
    uint32_t* source = reinterpret_cast<uint32_t*>(scratch + y * stride);
    uint32_t* target = reinterpret_cast<uint32_t*>(composite.bits + y * composite.bytesPerLine);
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time with pixel()'s sums, clear ones passed over; a clear pixel among
    // them comes out as it was (nothing over it).
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const __m128i alpha16 = _mm_set1_epi16(int16_t(alpha));
    const auto scale = [&](__m128i x16, __m128i a16) {
      const __m128i t = _mm_mullo_epi16(x16, a16);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const auto over = [&](__m128i source16, __m128i target16) {
      const __m128i faded = scale(source16, alpha16);
      const __m128i coverage = _mm_shufflelo_epi16(_mm_shufflehi_epi16(faded, 0xff), 0xff);
      return _mm_add_epi16(faded, scale(target16, _mm_sub_epi16(full, coverage)));
    };
    for (; x + 3 < width; x += 4) {
      __m128i* const from = reinterpret_cast<__m128i*>(source + x);
      const __m128i four = _mm_loadu_si128(from);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) == 0xffff) continue;
      __m128i* const onto = reinterpret_cast<__m128i*>(target + x);
      const __m128i under = _mm_loadu_si128(onto);
      const __m128i low = over(_mm_unpacklo_epi8(four, zero), _mm_unpacklo_epi8(under, zero));
      const __m128i high = over(_mm_unpackhi_epi8(four, zero), _mm_unpackhi_epi8(under, zero));
      _mm_storeu_si128(onto, _mm_packus_epi16(low, high));
      _mm_storeu_si128(from, zero);
    }
#endif
    for (; x < width; ++x) pixel(source[x], target[x]);
  }
}

}  // namespace trail_rasterizer_detail

class QelTrailRasterizer::Coverage : public trail_rasterizer_detail::RunCoverage {};

QelTrailRasterizer::QelTrailRasterizer(QImage& target, double lineWidth, int from, int to)
    : QelTrailRasterizer(target.bits(), target.bytesPerLine(), target.width(), target.height(), lineWidth, from, to,
                         nullptr) {
  Q_ASSERT(target.format() == QImage::Format_ARGB32_Premultiplied);
}

QelTrailRasterizer::QelTrailRasterizer(uint8_t* pixels, qsizetype bytesPerLine, int w, int h, double lineWidth,
                                       int from, int to, Coverage* shared)
    : ownCoverage(shared ? nullptr : std::make_unique<Coverage>()),
      coverage(shared ? shared : ownCoverage.get()),
      bits(pixels),
      stride(bytesPerLine),
      width(w),
      height(h),
      bandFrom(std::max(from, 0)),
      bandTo(std::min(to, h)),
      halfWidth(float(std::max(lineWidth, 0.0) / 2)),
      reach(reachOf(lineWidth)),
      rowsFrom(h),
      rowsTo(0) {}

QelTrailRasterizer::~QelTrailRasterizer() = default;

void QelTrailRasterizer::setColour(const QColor& c) { colour = c.rgba64().premultiplied().toArgb32(); }

void QelTrailRasterizer::drawSegment(QPointF a, QPointF b) {
  const QPointF points[2] = {a, b};
  drawPolyline(points, 2);
}

bool QelTrailRasterizer::clipped(QPointF p, QPointF q, int width, int height, float reach, Clipped& out) {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(q.x()) || !std::isfinite(q.y())) return false;
  // Clipped to the image (never to a band, so every band sees the same segments) grown by more
  // than the reach, so the cut ends never show and every coordinate is small enough for floats.
  const double margin = double(reach) + 1;
  double ax = p.x(), ay = p.y(), bx = q.x(), by = q.y();
  if (!trail_rasterizer_detail::clip(ax, ay, bx, by, -margin, -margin, width + margin, height + margin)) return false;
  out = Clipped{float(ax), float(ay), float(bx), float(by)};
  return true;
}

void QelTrailRasterizer::drawPolyline(const QPointF* points, size_t count) {
  if (width <= 0 || height <= 0 || halfWidth <= 0 || bandFrom >= bandTo || count < 2) return;
  coverage->prepare(width, bandTo - bandFrom);
  const double margin = double(reach) + 1;
  for (size_t i = 1; i < count; ++i) {
    const QPointF p = points[i - 1], q = points[i];
    if (std::max(p.y(), q.y()) < bandFrom - margin || std::min(p.y(), q.y()) > bandTo + margin) continue;
    Clipped segment;
    if (clipped(p, q, width, height, reach, segment))
      coverage->stamp(segment.ax, segment.ay, segment.bx, segment.by, reach, width, bandFrom, bandTo);
  }
  blendStamped();
}

void QelTrailRasterizer::drawClipped(const Clipped* segments, size_t count) {
  if (width <= 0 || height <= 0 || halfWidth <= 0 || bandFrom >= bandTo || count == 0) return;
  coverage->prepare(width, bandTo - bandFrom);
#if defined(__x86_64__)
  if (trail_rasterizer_detail::wideLanes()) {
    coverage->stampWide(segments, count, reach, width, bandFrom, bandTo);
    blendStamped();
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) {
    const Clipped& segment = segments[i];
    coverage->stamp(segment.ax, segment.ay, segment.bx, segment.by, reach, width, bandFrom, bandTo);
  }
  blendStamped();
}

void QelTrailRasterizer::blendStamped() {
  const auto [from, to] = coverage->blend(bits, stride, width, colour, bandFrom);
  if (from < to) {
    rowsFrom = std::min(rowsFrom, from);
    rowsTo = std::max(rowsTo, to);
  }
}

void QelTrailRasterizer::setWideLanes(bool allowed) { trail_rasterizer_detail::wideLanesAllowed = allowed; }

void QelTrailRasterizer::clearRows(QImage& target, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, target.height());
  if (from >= to) return;
  uint8_t* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  std::memset(bits + from * stride, 0, size_t((to - from) * stride));
}

QelTrailBatch::QelTrailBatch() = default;
QelTrailBatch::~QelTrailBatch() = default;

void QelTrailBatch::clear() {
  namespace d = trail_rasterizer_detail;
  d::keepForNextPass(points);
  polylines.clear();
  for (size_t store = 0; store < madeStores; ++store) d::keepForNextPass(madePoints[store]);
  // Stores of a pass that made more chunks hold what they held then.
  if (madeStores > 0) madePoints.resize(madeStores);
  madeStores = 0;
}

QelTrailBatch::Polyline QelTrailBatch::polyline(int store, const std::vector<QPointF>& in, size_t begin,
                                                const QColor& colour) {
  return Polyline{store, begin, in.size(), colour.rgba64().premultiplied().toArgb32()};
}

void QelTrailBatch::add(const QPointF* added, size_t count, const QColor& colour) {
  if (count == 0) return;
  const size_t begin = points.size();
  points.insert(points.end(), added, added + count);
  polylines.push_back(polyline(-1, points, begin, colour));
}

void QelTrailBatch::addMade(size_t count, const Maker& make, int maxThreads) {
  namespace d = trail_rasterizer_detail;
  if (count == 0) return;
  QelBandPool& pool = QelBandPool::instance();
  // A few chunks to each thread, each into a store of its own.
  const size_t chunks = std::min(count, size_t(4 * pool.threads()));
  const size_t first = polylines.size(), firstStore = madeStores;
  madeStores += chunks;
  if (madePoints.size() < madeStores) madePoints.resize(madeStores);
  polylines.resize(first + count);
  pool.run(int(chunks), d::threadsFor(maxThreads), [&](int chunk, int) {
    const int store = int(firstStore) + chunk;
    // Filled as a local: the stores lie side by side, and pushing onto them in place would have
    // the threads fight over the cache lines of their ends.
    std::vector<QPointF> out;
    out.swap(madePoints[size_t(store)]);
    const size_t from = count * size_t(chunk) / chunks, to = count * size_t(chunk + 1) / chunks;
    for (size_t i = from; i < to; ++i) {
      const size_t begin = out.size();
      const QColor colour = make(i, out);
      polylines[first + i] = polyline(store, out, begin, colour);
    }
    out.swap(madePoints[size_t(store)]);
  });
  // An empty one draws nothing; dropped, as add drops it.
  std::erase_if(polylines, [](const Polyline& p) { return p.begin == p.end; });
}

size_t QelTrailBatch::scratchBytes() const {
  size_t bytes = points.capacity() * sizeof(QPointF);
  for (const std::vector<QPointF>& store : madePoints) bytes += store.capacity() * sizeof(QPointF);
  for (const Bin& bin : bins)
    bytes += bin.segments.capacity() * sizeof(QelTrailRasterizer::Clipped) + bin.runs.capacity() * sizeof(Bin::Run);
  return bytes;
}

void QelTrailBatch::setDefaultMaxThreads(int threads) {
  trail_rasterizer_detail::defaultMaxThreads = std::max(threads, 0);
}

void QelTrailBatch::sortIntoBands(size_t from, size_t to, size_t first, int bands, int width, int height,
                                  float reach) const {
  namespace d = trail_rasterizer_detail;
  for (int band = 0; band < bands; ++band) {
    bins[first + size_t(band)].segments.clear();
    bins[first + size_t(band)].runs.clear();
  }
  // By band, the polyline whose run is its bin's last.
  std::vector<size_t> last(size_t(bands), SIZE_MAX);
  const double margin = double(reach) + 1;
  const auto file = [&](size_t index, uint32_t colour, const QelTrailRasterizer::Clipped& segment, int firstBand,
                        int lastBand) {
    for (int band = firstBand; band <= lastBand; ++band) {
      Bin& bin = bins[first + size_t(band)];
      if (last[size_t(band)] != index) {
        bin.runs.push_back(Bin::Run{colour, uint32_t(bin.segments.size())});
        last[size_t(band)] = index;
      }
      bin.segments.push_back(segment);
      bin.runs.back().end = uint32_t(bin.segments.size());
    }
  };
  // A point inside the image grown by the margin, in floats, with the first and last rows a
  // stamp reaching it gives (the stamp's rows of a segment are the least and the greatest of
  // its ends', as its rounding keeps order).
  struct End {
    bool inside;
    float x, y;
    int top, bottom;
  };
  const auto end = [&](QPointF p) {
    End e{false, 0, 0, 0, 0};
    e.inside = p.x() >= -margin && p.x() <= width + margin && p.y() >= -margin && p.y() <= height + margin;
    if (!e.inside) return e;
    e.x = float(p.x());
    e.y = float(p.y());
    e.top = d::ceilInt(e.y - reach - 0.5f);
    e.bottom = d::floorInt(e.y + reach - 0.5f);
    return e;
  };
  for (size_t index = from; index < to; ++index) {
    const Polyline& polyline = polylines[index];
    const QPointF* points = storeData(polyline.store) + polyline.begin;
    const size_t count = polyline.end - polyline.begin;
    if (count < 2) continue;
    End b = end(points[0]);
    for (size_t i = 1; i < count; ++i) {
      const End a = b;
      b = end(points[i]);
      // Most segments lie inside: then clipping leaves them as they are (and they are finite).
      if (a.inside && b.inside) {
        const int y0 = std::min(a.top, b.top), y1 = std::max(a.bottom, b.bottom);
        if (y0 > y1 || y1 < 0 || y0 >= height) continue;
        file(index, polyline.colour, QelTrailRasterizer::Clipped{a.x, a.y, b.x, b.y}, std::max(y0, 0) / d::kBandRows,
             std::min(y1 / d::kBandRows, bands - 1));
        continue;
      }
      const QPointF p = points[i - 1], q = points[i];
      // Of a screen's trails many lie wholly beyond one edge, which the clip would find at the
      // cost of its divisions.
      if ((p.x() < -margin && q.x() < -margin) || (p.x() > width + margin && q.x() > width + margin) ||
          (p.y() < -margin && q.y() < -margin) || (p.y() > height + margin && q.y() > height + margin))
        continue;
      QelTrailRasterizer::Clipped segment;
      if (!QelTrailRasterizer::clipped(p, q, width, height, reach, segment)) continue;
      // The rows the stamp gives it, so the bands it reaches.
      const int y0 = d::ceilInt(std::min(segment.ay, segment.by) - reach - 0.5f);
      const int y1 = d::floorInt(std::max(segment.ay, segment.by) + reach - 0.5f);
      if (y0 > y1 || y1 < 0 || y0 >= height) continue;
      // Of those, the bands the segment as given comes near, as drawPolyline takes them: cut
      // from afar, a segment's ends may land off its line. (A segment left as it was comes near
      // every band its rows reach.)
      const double top = std::min(p.y(), q.y()), bottom = std::max(p.y(), q.y());
      for (int band = std::max(y0, 0) / d::kBandRows; band <= std::min(y1 / d::kBandRows, bands - 1); ++band) {
        const int bandFrom = band * d::kBandRows, bandTo = std::min(height, bandFrom + d::kBandRows);
        if (bottom < bandFrom - margin || top > bandTo + margin) continue;
        file(index, polyline.colour, segment, band, band);
      }
    }
  }
}

std::pair<int, int> QelTrailBatch::draw(QImage& image, double width, int maxThreads,
                                        const Composite* composite) const {
  namespace d = trail_rasterizer_detail;
  if (polylines.empty() || image.isNull()) return {0, 0};
  Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
  const int height = image.height();
  uint8_t* const bits = image.bits();  // detached here, once, before the workers share it
  const int bands = std::max(1, (height + d::kBandRows - 1) / d::kBandRows);
  std::vector<std::pair<int, int>> written(size_t(bands), {height, 0});
  QelBandPool& pool = QelBandPool::instance();
  if (coverages.size() < size_t(pool.threads())) coverages.resize(size_t(pool.threads()));
  for (std::unique_ptr<QelTrailRasterizer::Coverage>& coverage : coverages)
    if (!coverage) coverage = std::make_unique<QelTrailRasterizer::Coverage>();
  // Each segment clipped once and sorted into the bands it reaches, a few chunks of polylines to
  // each thread, so a band stamps only what lands in it.
  const size_t chunks = std::min(polylines.size(), size_t(4 * pool.threads()));
  if (bins.size() < chunks * size_t(bands)) bins.resize(chunks * size_t(bands));
  const float reach = QelTrailRasterizer::reachOf(width);
  pool.run(int(chunks), d::threadsFor(maxThreads), [&](int chunk, int) {
    const size_t from = polylines.size() * size_t(chunk) / chunks, to = polylines.size() * size_t(chunk + 1) / chunks;
    sortIntoBands(from, to, size_t(chunk) * size_t(bands), bands, image.width(), height, reach);
  });
  pool.run(bands, d::threadsFor(maxThreads), [&](int band, int worker) {
    const int from = band * d::kBandRows, to = std::min(height, from + d::kBandRows);
    QelTrailRasterizer rasterizer(bits, image.bytesPerLine(), image.width(), height, width, from, to,
                                  coverages[size_t(worker)].get());
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
      const Bin& bin = bins[chunk * size_t(bands) + size_t(band)];
      uint32_t begin = 0;
      for (const Bin::Run& run : bin.runs) {
        rasterizer.setPremultipliedColour(run.colour);
        rasterizer.drawClipped(bin.segments.data() + begin, run.end - begin);
        begin = run.end;
      }
    }
    written[size_t(band)] = {rasterizer.firstRow(), rasterizer.endRow()};
    if (composite) d::compositeRows(bits, image.bytesPerLine(), image.width(), rasterizer.firstRow(),
                                    rasterizer.endRow(), *composite);
  });
  // Bins of another layout (more bands, more chunks) hold what an earlier pass sorted into them.
  bins.resize(chunks * size_t(bands));
  for (Bin& bin : bins) {
    d::keepForNextPass(bin.segments);
    d::keepForNextPass(bin.runs);
  }
  std::pair<int, int> rows{height, 0};
  for (const auto& [from, to] : written) {
    if (from >= to) continue;
    rows.first = std::min(rows.first, from);
    rows.second = std::max(rows.second, to);
  }
  return rows;
}
