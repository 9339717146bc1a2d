// The trail rasteriser read back from pixels: coverage across the line, clipping at the image's
// edges (guard pixels around a borrowed buffer), broken lines at non-finite points, the
// written-rows range the tracks canvas composites and clears, joints without gaps or build-up,
// and the same pixels whether a batch is drawn on one thread or many, or by one rasteriser.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cstring>
#include <initializer_list>
#include <random>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "map/view/trail_rasterizer.h"

namespace trail_rasterizer_test {

constexpr double kWidth = 1.75;
const QColor kRed(200, 30, 10);

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double len2 = QPointF::dotProduct(d, d);
  const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
  const QPointF q = p - (a + t * d);
  return std::hypot(q.x(), q.y());
}

struct SegmentCase {
  const char* name;
  QPointF a, b;
  QPoint onCentre;  // a pixel whose centre lies on the line
};

TEST(TrailRasterizer, FullColourOnTheLineNothingBeyondHalfWidthAndAPixel) {
  const SegmentCase cases[] = {
      {"horizontal", {4, 10.5}, {30, 10.5}, {15, 10}},
      {"vertical", {20.5, 3}, {20.5, 35}, {20, 18}},
      {"diagonal", {3.5, 3.5}, {33.5, 33.5}, {17, 17}},
      {"steep", {10.5, 2.5}, {16.5, 38.5}, {13, 20}},  // centre of (13, 20): x = 10.5 + 18 / 6
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = blank(40, 40);
    QelTrailRasterizer rasterizer(image, kWidth);
    rasterizer.setColour(kRed);
    rasterizer.drawSegment(c.a, c.b);
    EXPECT_EQ(image.pixel(c.onCentre), kRed.rgba());
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        const double d = distanceToSegment(QPointF(x + 0.5, y + 0.5), c.a, c.b);
        if (d > kWidth / 2 + 1) {
          EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
        }
        if (d < kWidth / 2 - 0.5) {
          EXPECT_EQ(pixel, kRed.rgba()) << x << "," << y;
        }
        if (qAlpha(pixel) == 0) continue;
        ++covered;
        // Every written row lies in the range the canvas composites and clears.
        EXPECT_GE(y, rasterizer.firstRow());
        EXPECT_LT(y, rasterizer.endRow());
        // Premultiplied red over nothing: the colour scaled by its coverage.
        EXPECT_NEAR(qRed(pixel), kRed.red() * qAlpha(pixel) / 255.0, 1);
      }
    EXPECT_GT(covered, 0);
  }
}

TEST(TrailRasterizer, BlendsSourceOverAndAWiderPenCoversMore) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QelTrailRasterizer rasterizer(image, kWidth);
  rasterizer.setColour(Qt::black);
  rasterizer.drawSegment({2, 10}, {18, 10});  // on the boundary of rows 9 and 10: partial cover
  const QRgb edge = image.pixel(10, 10);
  EXPECT_EQ(qAlpha(edge), 255);
  EXPECT_GT(qRed(edge), 0);
  EXPECT_LT(qRed(edge), 255);
  EXPECT_EQ(image.pixel(10, 9), edge);  // symmetric about the line

  QImage wide = blank(20, 20);
  QelTrailRasterizer wider(wide, 2 * kWidth);  // a device pixel ratio of 2
  wider.setColour(kRed);
  wider.drawSegment({2, 10}, {18, 10});
  EXPECT_EQ(wide.pixel(10, 9), kRed.rgba());
  EXPECT_GT(qAlpha(wide.pixel(10, 11)), 0);
}

TEST(TrailRasterizer, ClipsToTheImageWithoutWritingOutside) {
  // A 20 × 12 image inside a larger buffer: two guard pixels at the end of every row and guard
  // rows above and below.
  constexpr int w = 20, h = 12, guardRows = 3, rowPixels = w + 2;
  constexpr uint32_t kGuard = 0x5a5a5a5au;
  std::vector<uint32_t> buffer(size_t(rowPixels * (h + 2 * guardRows)), kGuard);
  uint32_t* first = buffer.data() + rowPixels * guardRows;
  for (int y = 0; y < h; ++y) std::fill_n(first + y * rowPixels, w, 0u);
  {
    QImage image(reinterpret_cast<uchar*>(first), w, h, rowPixels * 4, QImage::Format_ARGB32_Premultiplied);
    QelTrailRasterizer rasterizer(image, 2 * kWidth);
    rasterizer.setColour(kRed);
    const double big = 1e300;
    const QPointF segments[][2] = {
        {{-50, 5.5}, {100, 5.5}},      // through, both ends outside
        {{10.5, -40}, {10.5, 60}},     // through, vertically
        {{-5, -5}, {25, 17}},          // corner to corner
        {{19.5, 0.5}, {40, 0.5}},      // along the top edge, leaving on the right
        {{-big, 3.5}, {big, 3.5}},     // far away ends
        {{-30, -30}, {-10, -2}},       // wholly outside
    };
    for (const auto& s : segments) rasterizer.drawSegment(s[0], s[1]);
    EXPECT_EQ(QImage(image).pixel(0, 5), kRed.rgba());
    EXPECT_EQ(QImage(image).pixel(19, 5), kRed.rgba());
    EXPECT_EQ(QImage(image).pixel(10, 0), kRed.rgba());
    EXPECT_EQ(QImage(image).pixel(10, 11), kRed.rgba());
    EXPECT_EQ(QImage(image).pixel(10, 3), kRed.rgba());
    EXPECT_GE(rasterizer.firstRow(), 0);
    EXPECT_LE(rasterizer.endRow(), h);
  }
  for (int i = 0; i < rowPixels * guardRows; ++i) ASSERT_EQ(buffer[size_t(i)], kGuard) << i;
  for (int i = rowPixels * (guardRows + h); i < int(buffer.size()); ++i) ASSERT_EQ(buffer[size_t(i)], kGuard) << i;
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(first[y * rowPixels + w], kGuard) << y;
    ASSERT_EQ(first[y * rowPixels + w + 1], kGuard) << y;
  }
}

TEST(TrailRasterizer, NonFinitePointsBreakTheLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  QImage image = blank(40, 20);
  QelTrailRasterizer rasterizer(image, kWidth);
  rasterizer.setColour(kRed);
  const std::vector<QPointF> points = {{2.5, 5.5}, {12.5, 5.5}, {nan, 5}, {27.5, 5.5}, {37.5, 5.5},
                                       {inf, 10}, {37.5, 15.5}, {2.5, 15.5}, {nan, nan}};
  rasterizer.drawPolyline(points.data(), points.size());
  rasterizer.drawSegment({5, nan}, {30, 10});
  rasterizer.drawSegment({-inf, 10.5}, {30, 10.5});
  EXPECT_EQ(image.pixel(7, 5), kRed.rgba());
  EXPECT_EQ(image.pixel(32, 5), kRed.rgba());
  EXPECT_EQ(image.pixel(20, 15), kRed.rgba());
  EXPECT_EQ(qAlpha(image.pixel(20, 5)), 0);   // the gap around the NaN point
  EXPECT_EQ(qAlpha(image.pixel(37, 10)), 0);  // nothing towards the infinite point
  for (int x = 0; x < 40; ++x) EXPECT_EQ(qAlpha(image.pixel(x, 10)), 0) << x;

  QelTrailRasterizer::clearRows(image, rasterizer.firstRow(), rasterizer.endRow());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), 0u);
}

TEST(TrailRasterizer, JointsNeitherGapNorBuildUp) {
  // Collinear points: the same pixels as the one segment, whatever falls at the joints.
  for (const double y : {10.0, 10.5, 10.3}) {
    SCOPED_TRACE(y);
    QImage whole = blank(40, 20), joined = blank(40, 20);
    QelTrailRasterizer one(whole, kWidth), many(joined, kWidth);
    one.setColour(kRed);
    many.setColour(kRed);
    one.drawSegment({3, y}, {36, y});
    const std::vector<QPointF> points = {{3, y}, {9.7, y}, {10.2, y}, {20, y}, {20.5, y}, {36, y}};
    many.drawPolyline(points.data(), points.size());
    for (int py = 0; py < 20; ++py)
      for (int px = 0; px < 40; ++px)
        ASSERT_LE(std::abs(qAlpha(whole.pixel(px, py)) - qAlpha(joined.pixel(px, py))), 1) << px << "," << py;
  }

  // Turns of a quarter, a sixth and almost a half: nothing missing on the outside of the joint
  // (its round join), and nothing beyond the line's reach.
  const std::vector<QPointF> turns[] = {
      {{5.2, 20.4}, {20.3, 20.6}, {20.1, 5.3}},
      {{4.1, 30.2}, {20.4, 20.3}, {38.2, 20.1}},
      {{3.3, 10.1}, {30.2, 20.2}, {4.4, 12.6}},
  };
  int inWedge = 0;
  for (const std::vector<QPointF>& points : turns) {
    QImage image = blank(44, 40);
    QelTrailRasterizer rasterizer(image, 2 * kWidth);
    rasterizer.setColour(kRed);
    rasterizer.drawPolyline(points.data(), points.size());
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QPointF centre(x + 0.5, y + 0.5);
        const double d = std::min(distanceToSegment(centre, points[0], points[1]),
                                  distanceToSegment(centre, points[1], points[2]));
        if (d < kWidth - 0.5) {
          EXPECT_EQ(image.pixel(x, y), kRed.rgba()) << x << "," << y;
          // Past the end of the first segment and before the start of the second: the wedge
          // only the round join covers.
          const QPointF fromJoint = centre - points[1];
          inWedge += QPointF::dotProduct(fromJoint, points[1] - points[0]) > 0 &&
                     QPointF::dotProduct(fromJoint, points[2] - points[1]) < 0;
        }
        if (d > kWidth + 0.5) {
          EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
        }
      }
  }
  EXPECT_GT(inWedge, 0);  // the checks above reached into the joins' own pixels
}

// Random walks crossing every band boundary, some leaving the image, some broken by NaN points.
std::vector<std::vector<QPointF>> randomTrails() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> start(-30, 530), step(-4, 4);
  std::vector<std::vector<QPointF>> trails(120);
  for (size_t trail = 0; trail < trails.size(); ++trail) {
    QPointF p(start(random), start(random));
    for (int k = 0; k < 80; ++k) {
      trails[trail].push_back(p);
      p += QPointF(step(random) + 0.5, step(random) + 1.5);
      if (k == 40 && trail % 7 == 0) trails[trail].emplace_back(std::numeric_limits<double>::quiet_NaN(), 0);
    }
  }
  return trails;
}

TEST(TrailBatch, ThreadsAndBandsGiveThePixelsOfOneRasterizer) {
  // In several colours, drawn over one another.
  const QColor colours[] = {kRed, QColor(20, 140, 220), QColor(90, 200, 40, 200), Qt::black};
  auto trails = randomTrails();
  // Out to points so far away that a segment cut at the image's edge lands off its line, and
  // back to just above the image.
  for (const QPointF far : {QPointF(1e300, -1e300), QPointF(-3e4, 2e4), QPointF(4e7, -5e7)})
    for (const double x : {40.3, 250.7, 470.1})
      trails.push_back({{x, 60.2}, {x + 3, 20.7}, far, {x + 6, -3.1}, {x + 9, -2.8}, {x + 12, 4.1}});
  QelTrailBatch batch;
  for (size_t trail = 0; trail < trails.size(); ++trail)
    batch.add(trails[trail].data(), trails[trail].size(), colours[trail % 4]);
  QImage one = blank(500, 512), many = blank(500, 512), direct = blank(500, 512);
  const auto rowsOne = batch.draw(one, 2.3, 1);
  const auto rowsMany = batch.draw(many, 2.3, 8);
  ASSERT_GT(rowsOne.second, rowsOne.first);
  EXPECT_EQ(rowsOne, rowsMany);
  ASSERT_EQ(one.sizeInBytes(), many.sizeInBytes());
  EXPECT_EQ(std::memcmp(one.constBits(), many.constBits(), size_t(one.sizeInBytes())), 0);
  // And a batch draws what the rasteriser draws, trail after trail.
  QelTrailRasterizer rasterizer(direct, 2.3);
  for (size_t trail = 0; trail < trails.size(); ++trail) {
    rasterizer.setColour(colours[trail % 4]);
    rasterizer.drawPolyline(trails[trail].data(), trails[trail].size());
  }
  EXPECT_EQ(std::memcmp(one.constBits(), direct.constBits(), size_t(one.sizeInBytes())), 0);
}

// Each trail as a made polyline in red.
void addMade(QelTrailBatch& batch, const std::vector<std::vector<QPointF>>& trails) {
  batch.addMade(trails.size(), [&](size_t i, std::vector<QPointF>& out) {
    out.insert(out.end(), trails[i].begin(), trails[i].end());
    return kRed;
  });
}

// A pass of a few short trails after one of thousands of tall ones, in another layout (another
// image height, so other bins): the batch keeps about what the small pass used, not what the big
// one did, and still draws what a fresh batch draws.
TEST(TrailBatch, KeepsForTheNextPassWhatTheLastUsed) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(0, 800), y(0, 2000);
  QelTrailBatch batch;
  std::vector<std::vector<QPointF>> tall(3000);
  for (std::vector<QPointF>& trail : tall)
    for (int k = 0; k < 40; ++k) trail.push_back({x(random), y(random)});
  addMade(batch, tall);
  QImage big = blank(800, 2000);
  batch.draw(big, 2.3);
  batch.clear();
  const size_t afterBig = batch.scratchBytes();

  const std::vector<std::vector<QPointF>> few = {{{10.2, 10.7}, {300.4, 90.1}, {120.5, 200.3}},
                                                 {{400.6, 5.5}, {410.2, 250.9}}};
  const auto drawFew = [&](QelTrailBatch& into) {
    into.clear();
    addMade(into, few);
    QImage image = blank(500, 300);
    into.draw(image, 2.3);
    into.clear();
    return image;
  };
  QelTrailBatch fresh;
  const QImage small = drawFew(batch);
  const QImage expected = drawFew(fresh);
  EXPECT_EQ(std::memcmp(small.constBits(), expected.constBits(), size_t(small.sizeInBytes())), 0);
  EXPECT_GT(afterBig, 10 * 1024 * 1024);
  EXPECT_LT(batch.scratchBytes(), afterBig / 20);
}

// The batch drawn in four lanes and in eight at each width gives the same pixels, row by row.
void expectEightLanesAsFour(const QelTrailBatch& batch, QSize size, std::initializer_list<double> widths) {
  for (const double width : widths) {
    SCOPED_TRACE(width);
    QImage four = blank(size.width(), size.height()), eight = four.copy();
    QelTrailRasterizer::setWideLanes(false);
    batch.draw(four, width, 1);
    QelTrailRasterizer::setWideLanes(true);
    batch.draw(eight, width, 1);
    for (int y = 0; y < four.height(); ++y)
      ASSERT_EQ(std::memcmp(four.constScanLine(y), eight.constScanLine(y), size_t(four.bytesPerLine())), 0) << y;
  }
}

TEST(TrailBatch, EightLanesGiveThePixelsOfFour) {
  // Short random walks (boxes of two to nine columns: two rows a vector, one row, and the walk
  // of long segments) and the longer walks of randomTrails, at two widths.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> start(-10, 310), step(-1.5, 1.5);
  std::vector<std::vector<QPointF>> trails = randomTrails();
  for (int trail = 0; trail < 300; ++trail) {
    std::vector<QPointF>& points = trails.emplace_back();
    QPointF p(start(random), start(random));
    for (int k = 0; k < 60; ++k, p += QPointF(step(random), step(random))) points.push_back(p);
  }
  QelTrailBatch batch;
  for (size_t trail = 0; trail < trails.size(); ++trail)
    batch.add(trails[trail].data(), trails[trail].size(), trail % 2 ? kRed : QColor(20, 140, 220, 180));
  expectEightLanesAsFour(batch, QSize(500, 512), {kWidth, 2.3});
}

TEST(TrailBatch, EightLanesGiveThePixelsOfFourForEveryShortSegment) {
  // Each length up to two and a half pixels in sixteen directions from four sub-pixel offsets,
  // alone and with a turn after it, across a band boundary (row 32) and at the image's right
  // and bottom edges, where the small box's rows and columns run past what it may write.
  const QPointF anchors[] = {{20, 20}, {60, 30}, {97, 50}, {40, 62}, {98.6, 63.4}};
  QelTrailBatch batch;
  int trail = 0;
  for (const QPointF anchor : anchors)
    for (const double length : {0.0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.5})
      for (int direction = 0; direction < 16; ++direction)
        for (const QPointF offset : {QPointF(0, 0), QPointF(0.25, 0.5), QPointF(0.5, 0.75), QPointF(0.75, 0.25)}) {
          const double angle = direction * M_PI / 8;
          const QPointF a = anchor + offset, b = a + length * QPointF(std::cos(angle), std::sin(angle));
          const QPointF points[] = {a, b, b + QPointF(0.7, -0.4)};
          ++trail;
          batch.add(points, trail % 3 ? 2 : 3, trail % 2 ? kRed : QColor(20, 140, 220, 180));
        }
  expectEightLanesAsFour(batch, QSize(100, 64), {1.0, kWidth, 2.3});
}

TEST(TrailBatch, CompositesEachBandOntoTheTargetAndClearsIt) {
  // A width that leaves a tail of pixels past the last group of four, over a backdrop of every
  // kind of pixel (opaque, translucent, clear), in translucent and opaque colours.
  constexpr int w = 203, h = 100;
  auto trails = randomTrails();
  QelTrailBatch batch;
  for (size_t trail = 0; trail < trails.size(); ++trail)
    batch.add(trails[trail].data(), trails[trail].size(), trail % 2 ? kRed : QColor(20, 140, 220, 150));
  std::mt19937 random(9);
  QImage backdrop(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int alpha = std::array{255, 128, 0}[size_t(x + y) % 3];
      backdrop.setPixelColor(x, y, QColor(int(random() % 256), int(random() % 256), int(random() % 256), alpha));
    }
  QImage drawn = blank(w, h);
  batch.draw(drawn, 2.3, 1);
  for (const double opacity : {0.35, 1.0}) {
    SCOPED_TRACE(opacity);
    QImage target = backdrop.copy(), scratch = blank(w, h);
    const QelTrailBatch::Composite composite{target.bits(), target.bytesPerLine(), opacity};
    batch.draw(scratch, 2.3, 4, &composite);
    // Each channel: the trail's at the opacity over the backdrop's, rounded to the nearest.
    const auto mul = [](uint32_t x, uint32_t a) {
      const uint32_t t = x * a;
      return (t + (t >> 8) + 0x80) >> 8;
    };
    const uint32_t alpha = uint32_t(std::lround(opacity * 255));
    for (int y = 0; y < h; ++y) {
      const auto* trail = reinterpret_cast<const uint32_t*>(drawn.constScanLine(y));
      const auto* under = reinterpret_cast<const uint32_t*>(backdrop.constScanLine(y));
      const auto* out = reinterpret_cast<const uint32_t*>(target.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        uint32_t expected = 0;
        const uint32_t faded = (mul(trail[x] >> 24, alpha) << 24) | (mul((trail[x] >> 16) & 0xff, alpha) << 16) |
                               (mul((trail[x] >> 8) & 0xff, alpha) << 8) | mul(trail[x] & 0xff, alpha);
        for (int shift = 0; shift < 32; shift += 8)
          expected |= (((faded >> shift) & 0xff) + mul((under[x] >> shift) & 0xff, 255 - (faded >> 24))) << shift;
        ASSERT_EQ(out[x], expected) << x << "," << y;
      }
      ASSERT_EQ(std::memcmp(scratch.constScanLine(y), blank(w, 1).constScanLine(0), size_t(4 * w)), 0) << y;
    }
  }
}

}  // namespace trail_rasterizer_test
