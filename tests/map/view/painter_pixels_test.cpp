// A stamp blended into a painter's image directly against the same stamp drawn by QPainter: byte
// for byte over stamps of every alpha, on target pixels of every alpha, at offsets inside, at and
// past the edges of a band of a larger image; and left to QPainter, untouched, wherever the
// painter would not copy it through untransformed.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstring>
#include <functional>
#include <vector>

#include "map/view/painter_pixels.h"

namespace painter_pixels_test {

// Rows 16 .. 47 of a 64 × 64 image, as the tracks layer hands a band to a worker.
constexpr int kWidth = 64, kHeight = 64, kBandTop = 16, kBandRows = 32;

// Every alpha from 0 to 255 with colours up to it, premultiplied.
std::vector<uchar> everyAlpha() {
  std::vector<uchar> pixels(size_t(kWidth) * kHeight * 4);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const int a = i % 256, k = (i / 256) % 16;
    const QRgb p = qPremultiply(qRgba((k * 37) % 256, 255 - (k * 53) % 256, (k * 91 + 40) % 256, a));
    std::memcpy(&pixels[size_t(i) * 4], &p, 4);
  }
  return pixels;
}

// A stamp as the head sprites make them: an antialiased disc over a halo, a faded one, an opaque
// block, and a row of every alpha.
QImage stamp(int kind) {
  QImage image(21, 17, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
    case 0:
      painter.setPen(QPen(QColor(255, 255, 255, 220), 2.5));
      painter.setBrush(QColor(30, 110, 230));
      painter.drawEllipse(QRectF(3.3, 2.6, 13.5, 11.2));
      break;
    case 1:
      painter.setOpacity(0.75);
      painter.setBrush(QColor(200, 40, 90, 180));
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QRectF(0.5, 0.5, 19.7, 15.1));
      break;
    case 2: painter.fillRect(QRect(4, 3, 11, 9), QColor(10, 200, 40)); break;
    default:
      painter.end();
      for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
          image.setPixel(x, y, qPremultiply(qRgba(250, 90, 20, (x * 17 + y * 13) % 256)));
      break;
  }
  return image;
}

// The band's painter, set up by `prepare`, drawing by `draw` into a copy of the whole image.
std::vector<uchar> drawn(const std::function<void(QPainter&)>& prepare,
                         const std::function<void(QPainter&)>& draw) {
  std::vector<uchar> pixels = everyAlpha();
  QImage band(pixels.data() + kBandTop * kWidth * 4, kWidth, kBandRows, kWidth * 4,
              QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&band);
  prepare(painter);
  draw(painter);
  return pixels;
}

TEST(PainterPixels, BlendsAStampAsQPainterDrawsItAtEveryOffsetAndAlpha) {
  struct Offset {
    const char* name;
    QPointF point;
  };
  const Offset offsets[] = {
      {"inside", {20, 7}},
      {"at the top left", {0, 0}},
      {"at the bottom right", {kWidth - 21, kBandRows - 17}},
      {"past the top and left", {-9, -6}},
      {"past the bottom and right", {kWidth - 8, kBandRows - 5}},
      {"one column and row in", {kWidth - 1, kBandRows - 1}},
      {"wholly past the bottom", {10, kBandRows}},
      {"wholly before the left", {-21, 4}},
      {"a fraction inside", {12.4, 5.6}},
      {"a fraction past the bottom", {3, kBandRows - 0.6}},
      {"a fraction short of the last row", {3, kBandRows - 1.4}},
      {"a fraction before the left", {-20.6, 4}},
  };
  const QPointF shifts[] = {{0, 0}, {3.25, -2.5}};
  for (int kind = 0; kind < 4; ++kind) {
    const QImage source = stamp(kind);
    const std::vector<QelPainterPixels::RowSpan> spans = QelPainterPixels::rowSpans(source);
    for (const Offset& offset : offsets)
      for (const QPointF shift : shifts) {
        SCOPED_TRACE(testing::Message() << "stamp " << kind << ", " << offset.name << ", shift " << shift.x());
        const auto prepare = [&](QPainter& painter) { painter.translate(shift); };
        const std::vector<uchar> expected =
            drawn(prepare, [&](QPainter& painter) { painter.drawImage(offset.point, source); });
        for (const auto* withSpans : {static_cast<const std::vector<QelPainterPixels::RowSpan>*>(nullptr), &spans}) {
          bool blended = false;
          const std::vector<uchar> actual = drawn(prepare, [&](QPainter& painter) {
            blended = QelPainterPixels::blendImage(painter, offset.point, source, withSpans);
          });
          EXPECT_TRUE(blended);
          EXPECT_TRUE(actual == expected) << (withSpans ? "with spans" : "without spans");
        }
      }
  }
}

TEST(PainterPixels, LeavesToQPainterWhatItWouldNotCopyThroughUntransformed) {
  const QImage source = stamp(0);
  struct Case {
    const char* name;
    std::function<void(QPainter&)> prepare;
  };
  const Case cases[] = {
      {"scaled", [](QPainter& p) { p.scale(2, 2); }},
      {"turned", [](QPainter& p) { p.rotate(10); }},
      {"clipped", [](QPainter& p) { p.setClipRect(QRect(0, 0, 30, 20)); }},
      {"smooth pixmap transforms", [](QPainter& p) { p.setRenderHint(QPainter::SmoothPixmapTransform); }},
      {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool blended = true;
    const std::vector<uchar> pixels =
        drawn(c.prepare, [&](QPainter& p) { blended = QelPainterPixels::blendImage(p, QPointF(5, 5), source); });
    EXPECT_FALSE(blended);
    EXPECT_TRUE(pixels == everyAlpha());
  }

  QImage opaque(kWidth, kBandRows, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  QPainter onOpaque(&opaque);
  EXPECT_FALSE(QelPainterPixels::blendImage(onOpaque, QPointF(5, 5), source));
  onOpaque.end();

  QImage target(kWidth, kBandRows, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QPainter painter(&target);
  EXPECT_FALSE(QelPainterPixels::blendImage(painter, QPointF(5, 5), source.convertToFormat(QImage::Format_ARGB32)));
}

}  // namespace painter_pixels_test
