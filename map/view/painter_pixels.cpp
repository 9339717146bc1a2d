/*
 * Blends a premultiplied 32-bit image straight into the pixels of the image a painter draws on,
 * matching the raster engine's placement and rounding. blendTarget checks that the painter's state
 * allows this and captures the memory and translation; blendImage then clips the source to it and
 * hands each visible row to blendRow. A false or empty result means nothing was drawn, so the
 * picture still has to go through the painter, while true also covers a picture wholly outside.
 * rowSpans can be computed beforehand so that clear row ends are skipped.
 */
#include "map/view/painter_pixels.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace painter_pixels_detail {

// x · a / 255 on each of the four channels of x, rounded as the raster engine rounds.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
  // Spreads the four channels into 16-bit lanes, so one multiplication serves them all: 255 · 255
  // = 65025 still fits a lane.
  uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
  // Divides by 255 without a division: for 200 · 128 = 25600, (25600 + 100 + 128) >> 8 gives 100.
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
  t &= 0x00ff00ff00ff00ffull;
  return uint32_t(t) | uint32_t(t >> 24);
}

// Source-over of premultiplied pixels, s + d · (255 − αs) / 255, as the raster engine blends an
// image: a clear source pixel leaves the target, an opaque one replaces it. Without a branch on
// the pixels, so the loads of the rows ahead are under way while a row is blended.
void blendRow(uint32_t* to, const uint32_t* from, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
  const __m128i lowBytes = _mm_set1_epi16(0x00ff);
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    __m128i alpha = _mm_srli_epi32(s, 24);
    // Repeats alpha in both 16-bit halves of the pixel, so that each channel is multiplied by the
    // same 255 − αs.
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i rest = _mm_sub_epi16(full, alpha);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, lowBytes), rest);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), rest);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    // Alpha and green already sit in the high bytes where the pixel needs them, so the low bytes
    // are cleared instead of shifting.
    ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    // The bytes cannot overflow while the source is premultiplied: each of its channels is at most
    // αs, and the scaled target at most 255 − αs.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi8(s, _mm_or_si128(rb, ag)));
  }
#endif
  for (; i < count; ++i) to[i] = from[i] + byteMul(to[i], 255 - (from[i] >> 24));
}

}  // namespace painter_pixels_detail

std::optional<QTransform> QelPainterPixels::plainToDevice(const QPainter& painter) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  const QTransform toDevice = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
  // Rotation, shear, mirroring and unequal scales give nothing; only a translation with one
  // positive scale passes.
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || !(toDevice.m11() > 0))
    return std::nullopt;
  return toDevice;
}

QImage* QelPainterPixels::directImage(QPainter& painter) {
  if (!painter.isActive() || !painter.device() || painter.device()->devType() != QInternal::Image) return nullptr;
  QImage* image = static_cast<QImage*>(painter.device());
  // Asking a shared image for writable bits would make it copy its pixels, so only a detached one
  // is accepted.
  if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  return image;
}

std::vector<QelPainterPixels::RowSpan> QelPainterPixels::rowSpans(const QImage& image) {
  std::vector<RowSpan> spans(size_t(std::max(0, image.height())));
  if (image.depth() != 32) {
    for (RowSpan& span : spans) span = RowSpan{0, image.width()};
    return spans;
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    // Clear pixels within the span stay in it: a row of 0 0 7 0 0 gives {2, 3}. A wholly clear row
    // gives begin == end == width, which blendImage skips.
    int begin = 0, end = image.width();
    while (begin < end && row[begin] == 0) ++begin;
    while (end > begin && row[end - 1] == 0) --end;
    spans[size_t(y)] = RowSpan{begin, end};
  }
  return spans;
}

std::optional<QelPainterPixels::Target> QelPainterPixels::blendTarget(QPainter& painter) {
  const QPaintEngine* const engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->systemClip().isEmpty() ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform))
    return std::nullopt;
  const QTransform& toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxTranslate) return std::nullopt;
  QImage* const image = directImage(painter);
  if (!image) return std::nullopt;
  // The pointer and offsets are a snapshot, valid only while the image's memory and the painter's
  // transform, clip and modes stay as they were checked.
  return Target{image->bits(), image->bytesPerLine(), image->width(), image->height(), toDevice.dx(), toDevice.dy()};
}

bool QelPainterPixels::blendImage(QPainter& painter, QPointF point, const QImage& source,
                                  const std::vector<RowSpan>* spans) {
  if (source.format() != QImage::Format_ARGB32_Premultiplied || source.devicePixelRatio() != 1) return false;
  const std::optional<Target> target = blendTarget(painter);
  return target && blendImage(*target, point, source, spans);
}

bool QelPainterPixels::blendImage(const Target& target, QPointF point, const QImage& source,
                                  const std::vector<RowSpan>* spans) {
  if (source.format() != QImage::Format_ARGB32_Premultiplied || source.devicePixelRatio() != 1) return false;
  const double px = point.x() + target.dx, py = point.y() + target.dy;
  // Keeps qRound within int range; written negated so that NaN is refused too.
  if (!(std::abs(px) < 1e9 && std::abs(py) < 1e9)) return false;
  // Where the engine puts it: at its rounded point, and nowhere once that point lies past the
  // last column or row or the image ends before the first.
  const int width = target.width, height = target.height;
  // With a width of 100, a point at 99.4 draws nothing, although it would round to the last
  // column, 99.
  if (px > width - 1 || py > height - 1 || px + source.width() < 0 || py + source.height() < 0) return true;
  const int x = qRound(px), y = qRound(py);
  // These bounds are in source pixels: x = −3, a source 10 wide and a target 5 wide give columns 3
  // to 7, landing on 0 to 4.
  const int left = std::max(0, -x), right = std::min(source.width(), width - x);
  const int top = std::max(0, -y), bottom = std::min(source.height(), height - y);
  if (left >= right || top >= bottom) return true;
  uchar* const bits = target.bits;
  const qsizetype line = target.bytesPerLine;
  const uchar* const from = source.constBits();
  const qsizetype sourceLine = source.bytesPerLine();
  for (int row = top; row < bottom; ++row) {
    int begin = left, end = right;
    if (spans) {
      // Spans are indexed by source row, so they must come from an image of this height and
      // content.
      begin = std::max(begin, (*spans)[size_t(row)].begin);
      end = std::min(end, (*spans)[size_t(row)].end);
      if (begin >= end) continue;
    }
    painter_pixels_detail::blendRow(reinterpret_cast<uint32_t*>(bits + (y + row) * line) + x + begin,
                                    reinterpret_cast<const uint32_t*>(from + row * sourceLine) + begin, end - begin);
  }
  return true;
}
