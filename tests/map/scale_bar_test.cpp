/*
 * Checks the scale bar from the ground distance it measures through to the pixels it paints. The
 * helpers build a projection and a camera whose scale at the equator is known exactly, so a test
 * can ask for a target distance and compare the step, label and width that come back. Further
 * tests cover zero and unset input, the effect of latitude, locale formatting and the drawn image.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "map/scale_bar.h"
#include "tests/support/gui_application.h"

namespace scale_bar_test {

// A fixed locale keeps the expected labels independent of the machine's settings.
const QLocale us(QLocale::English, QLocale::UnitedStates);
constexpr double kMaxWidth = 96;

// A projection whose map point (0, 1000) lies on the equator and where one map point spans
// `metersPerMapPoint` metres there; a camera at zoom 1 centred on that point.
QelMercatorProjection projection(double metersPerMapPoint) {
  QelMercatorProjection p;
  p.isInitialized = true;
  p.xRatio = 1;
  p.yRatio = 1;
  p.height = 1000;
  // With both ratios at 1, this zoom is the metres per map point. It is separate from the camera's
  // zoom, which turns map points into screen points.
  p.zoom = metersPerMapPoint;
  return p;
}

QelMapCamera cameraAt(QPointF mapPoint, double zoom = 1) {
  // The camera's centre is in zoomed units: map point (0, 1000) at zoom 2 is stored as (0, 2000).
  // Left unscaled, it would stand for another latitude.
  return QelMapCamera{zoom, mapPoint * zoom, QSizeF(0, 0)};
}

// A bar whose target distance is `target` metres (96 points of `target / 96` metres each).
QelMapScaleBar::Measure measureForTarget(double target) {
  // For a target of 50 this gives 50 / 96, about 0.52 metres per point, and 96 such points span 50
  // metres again.
  return QelMapScaleBar(cameraAt(QPointF(0, 1000)), projection(target / kMaxWidth), kMaxWidth)
      .measure(us);
}

// Rows on both sides of a step pin the boundary: 199.9 gives 100, 200 gives 200. The labels change
// from feet to miles between the 200 and 500 metre steps, and lose their decimals between 5000 and
// 20000.
TEST(ScaleBarTest, StepsAreTheLargestOneTwoFiveNotAboveTheTarget) {
  const struct {
    double target;
    double step;
    const char* label;
  } cases[] = {
      {50, 50, "164 ft"},     {199.9, 100, "328 ft"},  {200, 200, "656 ft"},
      {300, 200, "656 ft"},   {499, 200, "656 ft"},    {500, 500, "0.31 mi"},
      {999, 500, "0.31 mi"},  {1000, 1000, "0.62 mi"}, {1001, 1000, "0.62 mi"},
      {2000, 2000, "1.24 mi"}, {5000, 5000, "3.11 mi"}, {20000, 20000, "12 mi"},
      {50000, 50000, "31 mi"}, {0.7, 0.5, "2 ft"},     {1e-3, 1e-3, "0 ft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const QelMapScaleBar::Measure m = measureForTarget(c.target);
    // The tolerance is relative to the step, as the steps range from a millimetre to 50 km.
    EXPECT_NEAR(m.meters, c.step, c.step * 1e-9);
    EXPECT_EQ(m.label, QString::fromLatin1(c.label));
    EXPECT_LE(m.barWidth, kMaxWidth + 1e-9);
    // The bar shrinks from the full width by step over target: 999 metres gives 96 * 500 / 999,
    // about 48 points.
    EXPECT_NEAR(m.barWidth, kMaxWidth * c.step / c.target, 1e-6);
  }
}

TEST(ScaleBarTest, StepDistanceHoldsAtEveryPowerOfTen) {
  for (int exponent = -3; exponent <= 7; ++exponent) {
    const double power = std::pow(10.0, exponent);
    // An exact comparison: a power of ten has to come back as itself and not slip to the step
    // below.
    EXPECT_EQ(QelMapScaleBar::stepDistance(power), power) << exponent;
    EXPECT_EQ(QelMapScaleBar::stepDistance(power * 4.99), power * 2) << exponent;
  }
  // Zero, negative and NaN distances have no step, so the result is 0.
  EXPECT_EQ(QelMapScaleBar::stepDistance(0), 0);
  EXPECT_EQ(QelMapScaleBar::stepDistance(-5), 0);
  EXPECT_EQ(QelMapScaleBar::stepDistance(std::nan("")), 0);
}

TEST(ScaleBarTest, DegenerateCamerasAndProjectionsStayFinite) {
  // A zoom of 0 counts as 1e-6.
  const QelMapScaleBar::Measure zeroZoom =
      QelMapScaleBar(QelMapCamera{0, QPointF(0, 1e-3), QSizeF()}, projection(1), kMaxWidth)
          .measure(us);
  EXPECT_TRUE(std::isfinite(zeroZoom.metersPerPoint));
  EXPECT_TRUE(std::isfinite(zeroZoom.barWidth));
  // At the substituted zoom, one point spans 1 / 1e-6 = 1,000,000 metres, and 96 points span
  // 96,000,000, whose step is 50,000,000. The centre's y of 1e-3 divided by 1e-6 is 1000, the
  // equator.
  EXPECT_EQ(zeroZoom.meters, 50'000'000);

  // A projection that is not set up yet (xRatio 0): nothing to measure.
  QelMercatorProjection unset;
  unset.xRatio = 0;
  unset.yRatio = 0;
  const QelMapScaleBar::Measure none =
      QelMapScaleBar(cameraAt(QPointF(0, 0)), unset, kMaxWidth).measure(us);
  // A scale of 0 must yield a zero width and not a division by zero.
  EXPECT_EQ(none.metersPerPoint, 0);
  EXPECT_EQ(none.barWidth, 0);
  EXPECT_EQ(none.label, QStringLiteral("0 ft"));
}

TEST(ScaleBarTest, GroundScaleShrinksWithTheCosineOfTheLatitude) {
  const QelMercatorProjection p = projection(100);
  // Converts the Mercator northing of 60 degrees from metres to map points. Map y grows
  // southwards, so it is subtracted from the equator's 1000 below.
  const double northing = QelMercatorProjection::mercatorY(60) / p.zoom;
  const double equator = QelMapScaleBar(cameraAt(QPointF(0, 1000), 2), p, kMaxWidth)
                             .measure(us).metersPerPoint;
  const double sixty = QelMapScaleBar(cameraAt(QPointF(0, 1000 - northing), 2), p, kMaxWidth)
                           .measure(us).metersPerPoint;
  // 100 metres per map point at camera zoom 2 is 50 per screen point; the cosine of 60 degrees
  // halves that to 25.
  EXPECT_DOUBLE_EQ(equator, 50);
  EXPECT_NEAR(sixty, equator / 2, 1e-6);
}

TEST(ScaleBarTest, LabelsFollowTheLocale) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // The decimal separator follows the locale, while the unit stays miles.
  EXPECT_EQ(QelMapScaleBar::label(500, german), QStringLiteral("0,31 mi"));
  EXPECT_EQ(QelMapScaleBar::label(50'000, german), QStringLiteral("31 mi"));
}

TEST(ScaleBarTest, PaintsTheBarToItsWidthOnly) {
  qelEnsureGuiTestApplication();
  const QelMapScaleBar::Measure m = measureForTarget(999);  // 500 m over 48 points
  QFont caption = QGuiApplication::font();  // the small semibold caption the map window uses
  caption.setPointSizeF((caption.pointSizeF() > 0 ? caption.pointSizeF() : 10.0) * 10 / 13);
  caption.setWeight(QFont::DemiBold);
  const QelMapScaleBar::Style style{caption, QColor(Qt::black), QColor(Qt::white)};
  const QSizeF size = QelMapScaleBar::size(m, style.font);
  EXPECT_EQ(size.height(), QelMapScaleBar::height);

  QImage image(size.toSize() + QSize(2, 2), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QelMapScaleBar::paint(painter, QPointF(0, 0), m, style);
  // Finishes the drawing before the image's pixels are read.
  painter.end();

  const int row = int(QelMapScaleBar::height / 2);
  // qGray ignores alpha, so an untouched transparent pixel reads as 0 and counts as ink. The
  // checks for no ink therefore also require something light to be painted at those places.
  const auto ink = [&](double x) { return qGray(image.pixel(int(x), row)) < 128; };
  const double left = QelMapScaleBar::horizontalPadding;
  EXPECT_TRUE(ink(left + 1));
  EXPECT_TRUE(ink(left + m.barWidth / 2));
  EXPECT_TRUE(ink(left + m.barWidth - 1));
  // Probes the middle of the gap after the bar's end.
  EXPECT_FALSE(ink(left + m.barWidth + QelMapScaleBar::spacing / 2));
  EXPECT_FALSE(ink(left - 4));
}

}  // namespace scale_bar_test
