// Label texts and placement, computed without painting: a fixed-width text measure stands in for
// the fonts.
#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include <array>
#include <cmath>
#include <random>

#include "common/qt/default_display_locale.h"
#include "map/view/label_layout.h"
#include "map/view/tracks_map_canvas.h"
#include "tests/support/map_view_fixtures.h"

namespace track_labels_test {

using Canvas = TracksMapCanvas;

// Every character 6 points wide, every text 12 high.
QSizeF fixedMeasure(const std::string& text, Canvas::TextStyle) { return QSizeF(6.0 * double(text.size()), 12); }

Canvas::Head head(const std::string& sender, QPointF point, bool selected = false, const std::string& source = "adsb") {
  return Canvas::Head{qelMakeTrackRef(qelMapTestTrack(sender, source, {{40, -100}})), point, std::nullopt, selected};
}

TracksMapSnapshot snapshot(bool showLabels = true, bool isLive = true, std::vector<QRectF> obstacles = {}) {
  TracksMapSnapshot s;
  s.showLabels = showLabels;
  s.isLive = isLive;
  s.obstacles = std::move(obstacles);
  return s;
}

std::vector<Canvas::Label> plan(const std::vector<Canvas::Head>& heads, const TracksMapSnapshot& s,
                                const std::vector<Canvas::OperatorPoint>& points = {}, QSizeF size = {800, 600}) {
  return Canvas::planLabels(heads, points, s, size, &fixedMeasure);
}

TEST(TrackLabelLayout, CandidatesGoRightLeftThenAboveBelowForHeadsAndBelowAboveForOperators) {
  const auto heads = QelLabelLayout::headCandidates({100, 100}, {40, 16});
  EXPECT_EQ(heads[0], QRectF(113, 92, 40, 16));
  EXPECT_EQ(heads[1], QRectF(47, 92, 40, 16));
  EXPECT_EQ(heads[2], QRectF(80, 69, 40, 16));
  EXPECT_EQ(heads[3], QRectF(80, 115, 40, 16));
  const auto operators = QelLabelLayout::operatorCandidates({100, 100}, {40, 16});
  EXPECT_EQ(operators[2], QRectF(80, 109, 40, 16));
  EXPECT_EQ(operators[3], QRectF(80, 75, 40, 16));
  // No candidate meets the square kept free around its own point.
  for (const QRectF& r : heads) EXPECT_FALSE(r.intersects(QRectF(90, 90, 20, 20)));
  for (const QRectF& r : operators) EXPECT_FALSE(r.intersects(QRectF(93, 93, 14, 14)));
}

TEST(TrackLabelLayout, FreeTestRejectsEdgesOverlapsAndNaN) {
  const std::vector<QRectF> occupied = {QRectF(50, 50, 10, 10)};
  EXPECT_TRUE(QelLabelLayout::isLabelRectFree(QRectF(0, 0, 100, 20), occupied, 100, 100));
  EXPECT_FALSE(QelLabelLayout::isLabelRectFree(QRectF(1, 0, 100, 20), occupied, 100, 100));
  EXPECT_FALSE(QelLabelLayout::isLabelRectFree(QRectF(0, -0.5, 10, 10), occupied, 100, 100));
  EXPECT_FALSE(QelLabelLayout::isLabelRectFree(QRectF(55, 55, 10, 10), occupied, 100, 100));
  EXPECT_FALSE(QelLabelLayout::isLabelRectFree(QRectF(NAN, 0, 10, 10), occupied, 100, 100));
  // Touching edges do not overlap.
  EXPECT_TRUE(QelLabelLayout::isLabelRectFree(QRectF(60, 50, 10, 10), occupied, 100, 100));
}

TEST(TrackLabelPlacement, BoxSizeAndTextPositionsFollowTheParts) {
  Canvas::Head h = head("ABC123", {100, 100});
  QelTrack track = *h.track;
  track.altitude = 35000;
  QelAircraft aircraft;
  aircraft.squawk = "7700";
  track.aircraft = aircraft;
  h.track = qelMakeTrackRef(track);
  const auto labels = plan({h}, snapshot());
  ASSERT_EQ(labels.size(), 1u);
  const Canvas::Label& label = labels[0];
  ASSERT_EQ(label.parts.size(), 3u);
  EXPECT_EQ(label.parts[1].text, "FL350");
  EXPECT_EQ(label.parts[2].text, "7700");
  EXPECT_EQ(label.parts[2].style, Canvas::TextStyle::squawk);
  // name 36 + 12, detail 30 + 5, squawk 24 + 5; height 12 + 4; on the right of the head.
  EXPECT_EQ(label.rect, QRectF(113, 92, 112, 16));
  EXPECT_EQ(label.parts[0].anchor, QPointF(119, 100));
  EXPECT_EQ(label.parts[1].anchor, QPointF(119 + 36 + 5, 100));
  EXPECT_EQ(label.parts[2].anchor, QPointF(119 + 36 + 5 + 30 + 5, 100));
}

TEST(TrackLabelPlacement, WhichHeadsAreLabelled) {
  const std::vector<Canvas::Head> heads = {head("A", {100, 100}), head("B", {300, 100}, true),
                                           head("ME", {500, 100}, false, "nmea"), head("C", {100, 300})};
  auto senders = [](const std::vector<Canvas::Label>& labels) {
    std::vector<std::string> names;
    for (const auto& l : labels) names.push_back(l.parts[0].text);
    return names;
  };
  // Selected first, then the others top-most first, never an unselected GPS head.
  EXPECT_EQ(senders(plan(heads, snapshot())), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(senders(plan(heads, snapshot(false))), (std::vector<std::string>{"B"}));
  EXPECT_EQ(senders(plan(heads, snapshot(true, false))), (std::vector<std::string>{"B"}));
  // A selected GPS head is labelled, with its name alone.
  const auto gps = plan({head("ME", {100, 100}, true, "nmea")}, snapshot());
  ASSERT_EQ(gps.size(), 1u);
  EXPECT_EQ(gps[0].parts.size(), 1u);
}

TEST(TrackLabelPlacement, BlockedLabelsMoveOnOrAreLeftOutUnlessSelected) {
  // Right side blocked by an obstacle: the label goes left.
  auto labels = plan({head("A", {100, 100})}, snapshot(true, true, {QRectF(110, 80, 100, 40)}));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_LT(labels[0].rect.right(), 100);
  // All four sides blocked (a head near the right edge under a wide obstacle): left out...
  const std::vector<QRectF> wall = {QRectF(700, 0, 100, 600), QRectF(0, 0, 800, 85), QRectF(0, 115, 800, 485)};
  EXPECT_TRUE(plan({head("A", {790, 100})}, snapshot(true, true, wall)).empty());
  // ...unless selected: then it takes a place anyway, over the obstacle but never past the edge of
  // the map (the right-hand one would be cut there), and blocks others.
  labels = plan({head("A", {790, 100}, true), head("B", {640, 100})}, snapshot(true, true, wall));
  ASSERT_FALSE(labels.empty());
  EXPECT_LT(labels[0].rect.right(), 790);
  EXPECT_TRUE(QRectF(0, 0, 800, 600).contains(labels[0].rect));
  // The forced box is occupied from then on: B, just above A's box, must go elsewhere.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_FALSE(labels[1].rect.intersects(labels[0].rect));
}

TEST(TrackLabelPlacement, AtMostSixtyHeadLabelsButOperatorLabelsStillFollow) {
  std::vector<Canvas::Head> heads;
  for (int i = 0; i < 70; ++i) heads.push_back(head("T" + std::to_string(i), {40.0 + (i % 7) * 110, 30.0 + (i / 7) * 55}));
  Canvas::Head drone = head("D", {700, 580}, true, "rid");
  heads.push_back(drone);
  const std::vector<Canvas::OperatorPoint> points = {{drone, {650, 560}, "Take-off"}};
  const auto labels = plan(heads, snapshot(), points, {800, 600});
  int headLabels = 0, operatorLabels = 0;
  for (const auto& l : labels) (l.isOperatorPoint ? operatorLabels : headLabels)++;
  EXPECT_EQ(headLabels, 60);
  EXPECT_EQ(operatorLabels, 1);
  EXPECT_EQ(labels[0].parts[0].text, "D");  // the selected head comes first
}

TEST(TrackLabelPlacement, OperatorLabelsNeedASelectedHeadOrShownLabels) {
  Canvas::Head drone = head("D", {100, 100});
  const std::vector<Canvas::OperatorPoint> points = {{drone, {200, 200}, "Operator"}};
  EXPECT_TRUE(plan({drone}, snapshot(false), points).empty());
  // On the expired canvas unselected heads get no label, their operator points still do.
  const auto labels = plan({drone}, snapshot(true, false), points);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_TRUE(labels[0].isOperatorPoint);
  EXPECT_EQ(labels[0].rect, QRectF(209, 200 - 7.5, 6 * 8 + 10, 15));
}

QelTrack kindTrack(const std::string& source) { return qelMapTestTrack("X", source, {{40, -100}}); }

TEST(TrackLabelTexts, DetailByKind) {
  qelInstallDefaultDisplayLocale();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QelTrack aircraft = kindTrack("adsb");
  EXPECT_EQ(Canvas::labelDetail(aircraft), std::nullopt);
  aircraft.altitude = 35000;
  QelAircraft record;
  record.baroRate = 1200;
  aircraft.aircraft = record;
  EXPECT_EQ(Canvas::labelDetail(aircraft), "FL350▲");
  record.onGround = true;
  aircraft.aircraft = record;
  EXPECT_EQ(Canvas::labelDetail(aircraft), "GND");

  QelTrack vessel = kindTrack("ais");
  QelVessel v;
  v.speedOverGround = 0.4;
  vessel.vessel = v;
  EXPECT_EQ(Canvas::labelDetail(vessel), std::nullopt);
  v.speedOverGround = 0.5;
  vessel.vessel = v;
  EXPECT_EQ(Canvas::labelDetail(vessel), "0.5 kt");

  QelTrack drone = kindTrack("rid");
  QelDrone d;
  d.height = 100;
  drone.drone = d;
  EXPECT_EQ(Canvas::labelDetail(drone), "328 ft");
  d.height = 1000;
  drone.drone = d;
  EXPECT_EQ(Canvas::labelDetail(drone), "3,281 ft");
  d.height = std::numeric_limits<double>::infinity();
  drone.drone = d;
  drone.altitude = 120;
  EXPECT_EQ(Canvas::labelDetail(drone), "120 ft");

  QelTrack transit = kindTrack("transit");
  QelTransitVehicle t;
  t.label = "Bus 12";
  transit.transit = t;
  EXPECT_EQ(Canvas::labelDetail(transit), "Bus 12");
  t.headsign = "Downtown";
  transit.transit = t;
  EXPECT_EQ(Canvas::labelDetail(transit), "Downtown");
}

TEST(TrackLabelTexts, StationShowsTemperatureOrSpeedByWhatItIs) {
  QelTrack track = kindTrack("aprs");
  track.speed = 12;
  EXPECT_EQ(Canvas::labelDetail(track), "12 kt");  // no record
  QelStation weather;
  QelStationWeather w;
  w.temperature = 71.6;
  weather.weather = w;
  track.station = weather;
  EXPECT_EQ(Canvas::labelDetail(track), "72 °F");
  QelStation fixed;
  fixed.kind = QelStation::Kind::object;
  track.station = fixed;
  EXPECT_EQ(Canvas::labelDetail(track), std::nullopt);
  track.speed = 0;
  track.station = std::nullopt;
  EXPECT_EQ(Canvas::labelDetail(track), std::nullopt);
}

}  // namespace track_labels_test

namespace track_labels_test {

// The layout files occupied rectangles in a grid; its free test must give the plain scan's answer
// for every rectangle, including ones that straddle cells, touch edges or reach past the canvas.
TEST(TrackLabelLayout, GridFreeTestAgreesWithTheFullScan) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-60, 860), y(-60, 660), side(-30, 120);
  std::uniform_int_distribution<int> whole(0, 80);
  // Reversed, empty and NaN obstacles too: the grid files them normalised, or not at all.
  const std::vector<QRectF> obstacles = {QRectF(-50, -50, 120, 90), QRectF(700, 500, 300, 300),
                                         QRectF(300, 200, 0, 40),   QRectF(400, 0, 48, 48),
                                         QRectF(240, 320, -40, -20), QRectF(std::nan(""), 10, 10, 10)};
  QelLabelLayout layout(QSizeF(800, 600), obstacles);
  for (int i = 0; i < 3000; ++i) {
    if (i % 3 == 0) layout.reserveHead(QPointF(x(random), y(random)));
    // Every other one on whole tens, so edges often touch.
    const QRectF rect = i % 2 ? QRectF(x(random), y(random), side(random), side(random))
                              : QRectF(whole(random) * 10, whole(random) * 10, whole(random), whole(random) / 2);
    ASSERT_EQ(layout.isFree(rect), QelLabelLayout::isLabelRectFree(rect, layout.occupied(), 800, 600)) << i;
    if (i % 5 == 0) layout.place(std::array<QRectF, 1>{rect}, i % 10 == 0);
  }
  // Exactly on a cell line: touching is not meeting.
  QelLabelLayout edges(QSizeF(800, 600), std::vector<QRectF>{QRectF(48, 48, 48, 48)});
  EXPECT_TRUE(edges.isFree(QRectF(0, 0, 48, 48)));
  EXPECT_FALSE(edges.isFree(QRectF(0, 0, 48.5, 48.5)));
  EXPECT_FALSE(edges.isFree(QRectF(std::nan(""), 0, 10, 10)));
}

// The heads of a pass filed at once answer as the same heads filed one by one, also with a
// crowd of them in one cell, heads off the canvas or at NaN, and labels placed afterwards.
TEST(TrackLabelLayout, HeadsFiledAtOnceAnswerAsHeadsFiledOneByOne) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(-60, 860), y(-60, 660), side(-30, 120), jitter(-0.5, 0.5);
  std::vector<QPointF> heads;
  for (int i = 0; i < 1500; ++i) heads.emplace_back(x(random), y(random));
  // Two crowds filling the cell from 304 to 320 with a gap between their squares at 306 .. 309.
  for (int i = 0; i < 300; ++i) heads.emplace_back((i % 2 ? 295.5 : 319.5) + jitter(random) / 2, 200 + jitter(random));
  heads.emplace_back(std::nan(""), 100);
  const std::vector<QRectF> obstacles = {QRectF(-50, -50, 120, 90), QRectF(400, 0, 48, 48)};
  QelLabelLayout oneByOne(QSizeF(800, 600), obstacles), atOnce(QSizeF(800, 600), obstacles);
  for (const QPointF head : heads) oneByOne.reserveHead(head);
  atOnce.reserveHeads(heads);
  ASSERT_EQ(atOnce.occupied().size(), oneByOne.occupied().size());
  EXPECT_FALSE(atOnce.isFree(QRectF(306.5, 198, 1, 4)));  // within the crowded cell's bounds
  for (int i = 0; i < 4000; ++i) {
    const QRectF rect(x(random), y(random), side(random), side(random));
    ASSERT_EQ(atOnce.isFree(rect), oneByOne.isFree(rect)) << i;
    if (i % 7 == 0) {
      const std::array<QRectF, 1> candidate{rect};
      ASSERT_EQ(atOnce.place(candidate, i % 14 == 0), oneByOne.place(candidate, i % 14 == 0)) << i;
    }
  }
}

}  // namespace track_labels_test
