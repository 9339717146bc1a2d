// Drawing rules of the tracks and base-map canvases, read back from pixels of small images: how a
// grounded aircraft fades while its emergency ring does not, which of two heads lies on top, where
// heads are culled, the balloon phases, operator labels, APRS area objects, wide ambiguity
// circles, signposts and the zoom from which roads appear.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/roadway.h"
#include "map/map_geometry.h"
#include "map/track_path.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "tests/support/map_view_fixtures.h"

namespace track_drawing_rules_test {

bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

bool isTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() != 0) return false;
  return true;
}

// The smallest rectangle holding every painted pixel within `r` of p.
QRect paintedBounds(const QImage& image, QPoint p, int r) {
  QRect bounds;
  for (int y = p.y() - r; y <= p.y() + r; ++y)
    for (int x = p.x() - r; x <= p.x() + r; ++x)
      if (image.rect().contains(x, y) && image.pixelColor(x, y).alpha() != 0) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// Pixels within `r` of p that are not transparent.
int paintedAround(const QImage& image, QPoint p, int r) {
  int n = 0;
  for (int y = p.y() - r; y <= p.y() + r; ++y)
    for (int x = p.x() - r; x <= p.x() + r; ++x)
      if (image.rect().contains(x, y) && image.pixelColor(x, y).alpha() != 0) ++n;
  return n;
}

// One tracks canvas around a location; the head of a track at `here` lands on `centre`.
struct DrawingRulesFixture : ::testing::Test {
  QelTrackPath cache;
  TracksMapCanvas canvas;
  TracksMapSnapshot s;
  QSize size{400, 300};
  const QelLocation here{40, -100};

  void SetUp() override {
    qelEnsureWidgetTestApplication();
    s.map = qelMapTestProjection();
    s.trackCache = &cache;
    s.palette = QelMapPalette::light();
    s.showLabels = false;
    placeAt(1, QPointF(200, 150));
  }
  // Sets the zoom and puts `here` at the canvas point `point`.
  void placeAt(double zoom, QPointF point) {
    const QelPoint p = *s.map->point(here);
    s.zoom = zoom;
    s.offset = QPointF(p.x * zoom - point.x(), p.y * zoom - point.y());
  }
  QImage render(std::vector<QelTrack> tracks) {
    s.tracks = qelMakeTrackSnapshot(std::move(tracks));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw(painter, s, QSizeF(size));
    return image;
  }
  QPointF pointOf(QelLocation l) const { return *s.screenPoint(l.latitude, l.longitude); }
  QPoint at(QelLocation l) const { return pointOf(l).toPoint(); }
};

// An internet-fed trail is dashed; a radio trail is solid. Read along the trail's middle, where
// the head and its halo are far away.
TEST_F(DrawingRulesFixture, InternetTrailsAreDashedAndRadioTrailsSolid) {
  placeAt(1, QPointF(350, 150));
  const QelLocation west{40, -100.5};  // some 220 points to the west
  const auto gapsAlong = [&](const QelTrack& track) {
    const QImage image = render({track});
    const QPointF from = pointOf(west), to = pointOf(here);
    int painted = 0, gaps = 0;
    for (double t = 0.1; t <= 0.6; t += 0.005) {
      const QPoint p = (from + (to - from) * t).toPoint();
      (image.pixelColor(p).alpha() > 0 ? painted : gaps) += 1;
    }
    EXPECT_GT(painted, 0);
    return gaps;
  };
  EXPECT_EQ(gapsAlong(qelMapTestTrack("A", "adsb", {west, here})), 0);
  EXPECT_GT(gapsAlong(qelMapTestTrack("A@net", "adsb", {west, here})), 5);
}

TEST_F(DrawingRulesFixture, AGroundedAircraftIsSmallerAndFainterButItsEmergencyRingIsNot) {
  QelTrack track = qelMapTestTrack("A", "adsb", {here});
  QelAircraft record;
  record.onGround = false;
  track.aircraft = record;
  const QImage flying = render({track});
  record.onGround = true;
  track.aircraft = record;
  const QImage grounded = render({track});
  const QPoint p = at(here);

  EXPECT_EQ(flying.pixelColor(p), s.palette.aircraft);
  EXPECT_LT(grounded.pixelColor(p).alpha(), 250);
  // 0.7 of the glyph; the halo around it keeps its width in points.
  const QRect big = paintedBounds(flying, p, 30), small = paintedBounds(grounded, p, 30);
  EXPECT_NEAR((small.width() - 3) / double(big.width() - 3), 0.7, 0.08);
  EXPECT_NEAR((small.height() - 3) / double(big.height() - 3), 0.7, 0.08);

  // In distress on the ground: the ring's outline, 14 points out, stays fully opaque.
  record.squawk = "7700";
  track.aircraft = record;
  const QImage distress = render({track});
  const QPoint ring = p + QPoint(0, -14);
  EXPECT_EQ(distress.pixelColor(ring).alpha(), 255);
  EXPECT_TRUE(near(distress.pixelColor(ring), s.palette.emergency));
  EXPECT_LT(distress.pixelColor(p).alpha(), 250);  // the head on top, still faded
}

// A faded head is one layer at 75 %: a quarter of what lies beneath shows through its fill,
// rather than its halo and fill each fading on their own and stacking to about 94 %.
TEST_F(DrawingRulesFixture, AGroundedAircraftFadesAsOneLayer) {
  QelTrack track = qelMapTestTrack("A", "adsb", {here});
  QelAircraft record;
  record.onGround = true;
  track.aircraft = record;
  const QColor centre = render({track}).pixelColor(at(here));
  EXPECT_NEAR(centre.alphaF(), 0.75, 0.01);
  EXPECT_TRUE(near(QColor(centre.rgb()), s.palette.aircraft)) << centre.name().toStdString();
}

TEST_F(DrawingRulesFixture, LaterHeadsLieOnTopExceptUnderASelectedOne) {
  // Two aircraft on the same spot, told apart by colour: the expired one is drawn in `quiet`.
  const QelTrack first = qelMapTestTrack("A", "adsb", {here});
  QelTrack second = qelMapTestTrack("B", "adsb", {here});
  second.expired = true;
  const QPoint p = at(here);
  EXPECT_EQ(render({first, second}).pixelColor(p), s.palette.quiet);
  EXPECT_EQ(render({second, first}).pixelColor(p), s.palette.aircraft);
  s.selectedTrack = "A";
  EXPECT_EQ(render({first, second}).pixelColor(p), s.palette.aircraft);
  s.selectedTrack = "B";
  EXPECT_EQ(render({second, first}).pixelColor(p), s.palette.quiet);
}

// A crowded canvas is drawn in bands across threads; its pixels are those of the heads drawn one
// by one on the whole image (forced here by a clip), but for the last bit or two of a few edge
// pixels of shapes cut by a band's edge. Heads of every kind, some across band edges,
// one selected, one in an emergency, one grounded, and a station whose ambiguity circle reaches
// far past its own band.
TEST_F(DrawingRulesFixture, HeadsDrawnInBandsAreTheHeadsDrawnOneByOne) {
  placeAt(1, QPointF(200, 160));  // some 30 points to 0.068° of longitude, 25 to 0.043° of latitude
  const char* sources[] = {"adsb", "ais", "rid", "sonde", "nmea", "adsb"};
  std::vector<QelTrack> tracks;
  for (int i = 0; i < 120; ++i) {
    const QelLocation at{here.latitude + (i / 12 - 5) * 0.043, here.longitude + (i % 12 - 6) * 0.068};
    const QelLocation before{at.latitude - 0.01 * std::sin(i), at.longitude - 0.01 * std::cos(i)};
    QelTrack track = qelMapTestTrack("T" + std::to_string(i), sources[i % 6], {before, at});
    if (i == 7 || i == 31) {
      QelAircraft aircraft;
      if (i == 7) aircraft.emergency = QelAircraft::Emergency::general;
      if (i == 31) aircraft.onGround = true;
      track.aircraft = aircraft;
    }
    tracks.push_back(std::move(track));
  }
  QelTrack station = qelMapTestTrack("N0CALL", "aprs", {here});
  QelStation record;
  record.ambiguity = 3;  // ten minutes of arc: a circle of about a hundred points
  station.station = record;
  tracks.push_back(station);
  s.selectedTrack = "T40";

  const QImage banded = render(tracks);
  s.tracks = qelMakeTrackSnapshot(tracks);
  QImage oneByOne(size, QImage::Format_ARGB32_Premultiplied);
  oneByOne.fill(Qt::transparent);
  {
    QPainter painter(&oneByOne);
    painter.setClipRect(QRect(QPoint(0, 0), size));  // no bands through a clip
    canvas.draw(painter, s, QSizeF(size));
  }
  int differing = 0, painted = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      painted += qAlpha(oneByOne.pixel(x, y)) > 0;
      const QRgb a = banded.pixel(x, y), b = oneByOne.pixel(x, y);
      differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                   std::abs(qBlue(a) - qBlue(b)) > 2 || std::abs(qAlpha(a) - qAlpha(b)) > 2;
    }
  EXPECT_GT(painted, 10000);
  EXPECT_EQ(differing, 0);
}

TEST_F(DrawingRulesFixture, HeadsAreKeptWithinTwentyPointsOfTheCanvas) {
  const QelTrack track = qelMapTestTrack("A", "adsb", {here});
  s.tracks = qelMakeTrackSnapshot({track});
  struct Case {
    QPointF head;
    bool kept;
  };
  for (const Case& c : {Case{{-19.5, 150}, true}, Case{{-20.5, 150}, false}, Case{{200, -19.5}, true},
                        Case{{200, -20.5}, false}, Case{{419.5, 150}, true}, Case{{420.5, 150}, false},
                        Case{{200, 319.5}, true}, Case{{200, 320.5}, false}}) {
    placeAt(1, c.head);
    EXPECT_EQ(canvas.collectHeads(s, QSizeF(size), nullptr).size(), c.kept ? 1u : 0u)
        << c.head.x() << "," << c.head.y();
  }

  // A long trail across the canvas is drawn although its head, 40 points out, is dropped.
  const QelTrack crossing = qelMapTestTrack("C", "adsb", {{40, -102}, here});
  placeAt(1, QPointF(440, 150));
  ASSERT_LT(pointOf({40, -102}).x(), 0);
  s.tracks = qelMakeTrackSnapshot({crossing});
  EXPECT_TRUE(canvas.collectHeads(s, QSizeF(size), nullptr).empty());
  EXPECT_NE(render({crossing}).pixelColor(200, 150).alpha(), 0);
}

TEST_F(DrawingRulesFixture, BalloonPhases) {
  const QPoint p = at(here);
  struct Case {
    const char* name;
    std::optional<QelSonde::Phase> phase;
    bool hasRecord;
    bool filled;
  };
  QelTrack track = qelMapTestTrack("S", "sonde", {here});
  const QImage ascending = [&] {
    QelSonde record;
    record.phase = QelSonde::Phase::ascending;
    track.sonde = record;
    return render({track});
  }();
  const int ascendingArea = paintedAround(ascending, p, 30);
  auto inColour = [&](const QImage& image) {
    int n = 0;
    for (int y = p.y() - 20; y <= p.y() + 20; ++y)
      for (int x = p.x() - 20; x <= p.x() + 20; ++x) n += near(image.pixelColor(x, y), s.palette.balloon, 2);
    return n;
  };
  const int ascendingColour = inColour(ascending);
  for (const Case& c : {Case{"ascending", QelSonde::Phase::ascending, true, true},
                        Case{"no phase", std::nullopt, true, true}, Case{"no record", std::nullopt, false, true},
                        Case{"descending", QelSonde::Phase::descending, true, false},
                        Case{"landed", QelSonde::Phase::landed, true, true}}) {
    SCOPED_TRACE(c.name);
    track.sonde.reset();
    if (c.hasRecord) {
      QelSonde record;
      record.phase = c.phase;
      track.sonde = record;
    }
    const QImage image = render({track});
    EXPECT_EQ(image.pixelColor(p) == s.palette.balloon, c.filled);
    const int balloonPixels = inColour(image);
    EXPECT_GT(balloonPixels, 0);
    if (c.phase == QelSonde::Phase::landed) {
      EXPECT_LT(paintedAround(image, p, 30), ascendingArea / 2);  // the small dot, not the balloon
    } else if (c.filled) {
      EXPECT_EQ(paintedAround(image, p, 30), ascendingArea);
    } else {
      EXPECT_LT(balloonPixels, ascendingColour);  // hollow: only the outline in the balloon colour
    }
  }
}

TEST_F(DrawingRulesFixture, OperatorLabelsByLocationType) {
  s.showOperators = true;
  struct Case {
    std::optional<int64_t> type;
    const char* label;
  };
  for (const Case& c : {Case{0, "Take-off"}, Case{1, "Operator"}, Case{2, "Operator (fixed)"},
                        Case{std::nullopt, "Operator"}, Case{7, "Operator"}}) {
    QelTrack drone = qelMapTestTrack("D", "rid", {here});
    QelDrone record;
    record.operatorLocation = QelLocation{40.01, -99.99};
    record.operatorLocationType = c.type;
    drone.drone = record;
    const std::vector<TracksMapCanvas::Head> heads = {{qelMakeTrackRef(drone), pointOf(here), std::nullopt, false}};
    const auto points = TracksMapCanvas::operatorPoints(heads, s);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].label, c.label) << (c.type ? *c.type : -1);
  }
}

}  // namespace track_drawing_rules_test

namespace track_drawing_rules_test {

// APRS stations: area objects, wide ambiguity circles and signposts.
struct StationDrawingFixture : DrawingRulesFixture {
  QelTrack station = qelMapTestTrack("N0CALL", "aprs", {here});

  QImage renderStation(const QelStation& record) {
    station.station = record;
    return render({station});
  }
  // A box object whose far corner lies `d` points right of and below the station.
  QelStation boxObject(int64_t shape, int64_t colour, double d) {
    const QPointF p = pointOf(here);
    QelAreaObject area;
    area.shape = shape;
    area.colour = colour;
    // Offsets are measured back from the corner: latitude − offset, longitude + offset.
    area.latitudeOffset = here.latitude - latitudeAt(p.y() + d);
    area.longitudeOffset = longitudeAt(p.x() + d) - here.longitude;
    QelStation record;
    record.area = area;
    return record;
  }
  double longitudeAt(double x) const {
    const double perPoint = 0.01 / (pointOf({here.latitude, here.longitude + 0.01}).x() - pointOf(here).x());
    return here.longitude + (x - pointOf(here).x()) * perPoint;
  }
  double latitudeAt(double y) const {
    // Close enough over a few dozen points: the northing is nearly linear there.
    const double perPoint = 0.01 / (pointOf(here).y() - pointOf({here.latitude + 0.01, here.longitude}).y());
    return here.latitude - (y - pointOf(here).y()) * perPoint;
  }
};

TEST_F(StationDrawingFixture, AreaObjectColourOpacityAndFill) {
  placeAt(20, QPointF(150, 100));
  const QPoint p = at(here);
  const QColor red(255, 59, 48);
  struct Case {
    int64_t shape, colour;
    double opacity;  // of the colour: 0.6 from colour 8 on
    bool filled;
  };
  // The bottom edge, 1.5 points wide, falls across two rows of pixels: its darkest pixel there.
  auto edgeAlpha = [&](const QImage& image) {
    int alpha = 0;
    for (int dy = 76; dy <= 84; ++dy) alpha = std::max(alpha, image.pixelColor(p + QPoint(40, dy)).alpha());
    return alpha;
  };
  const int openEdge = edgeAlpha(renderStation(boxObject(4, 4, 80)));
  const int filledEdge = edgeAlpha(renderStation(boxObject(9, 4, 80)));
  ASSERT_GT(openEdge, 100);
  for (const Case& c : {Case{9, 4, 1, true}, Case{9, 12, 0.6, true}, Case{4, 4, 1, false}, Case{4, 12, 0.6, false},
                        Case{-1, 4, 1, false}, Case{-3, 12, 0.6, false}}) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << " colour " << c.colour);
    const QImage image = renderStation(boxObject(c.shape, c.colour, 80));
    if (c.filled) {
      EXPECT_EQ(edgeAlpha(image) < filledEdge, c.opacity < 1);
    } else {
      EXPECT_NEAR(edgeAlpha(image), openEdge * c.opacity, 4);
    }
    EXPECT_TRUE(near(QColor(image.pixelColor(p + QPoint(40, 79)).rgb()), red, 8));
    // Inside, a filled box is tinted at 0.18 of its colour; an open one not at all.
    const QColor inside = image.pixelColor(p + QPoint(50, 50));
    EXPECT_NEAR(inside.alphaF(), c.filled ? 0.18 * c.opacity : 0, 0.01);
    if (c.filled) {
      EXPECT_TRUE(near(QColor(inside.rgb()), red, 12)) << inside.name().toStdString();
    }
  }
}

TEST_F(StationDrawingFixture, ACorridorIsTwoMilesWideButNeverUnderTwoPoints) {
  auto corridor = [&](double zoom) {
    placeAt(zoom, QPointF(100, 150.5));  // the line runs along the middle of pixel row 150
    QelStation record = boxObject(1, 4, 0);
    record.area->latitudeOffset = 0;
    record.area->longitudeOffset = longitudeAt(pointOf(here).x() + 150) - here.longitude;
    record.area->corridorMiles = 1;
    return renderStation(record);
  };
  // Wide: a mile either side of the line is tinted at 0.25.
  placeAt(1, QPointF(100, 150.5));
  const double pointsPerMile = *s.pointsForMeters(here, 1609.344);
  const QImage wide = corridor(20 / pointsPerMile);  // a mile is 20 points
  EXPECT_NEAR(wide.pixelColor(160, 150 + 15).alphaF(), 0.25, 0.02);
  EXPECT_EQ(wide.pixelColor(160, 150 + 25).alpha(), 0);
  // Narrow (a mile is a tenth of a point): still 2 points, reaching half into the rows beside
  // the line, where the 1.5-point line alone would reach a quarter.
  const QImage narrow = corridor(0.1 / pointsPerMile);
  const double beside = narrow.pixelColor(160, 149).alphaF();
  const double lineOnly = 0.25;                     // a quarter of the row under the opaque line
  const double withCorridor = 1 - (1 - 0.125) * (1 - 0.25);  // plus half the row at 0.25
  EXPECT_NEAR(beside, withCorridor, 0.04);
  EXPECT_GT(beside, lineOnly + 0.05);
}

TEST_F(StationDrawingFixture, AmbiguityCirclesFromTwoHundredPointsAreOutlinesOnly) {
  size = QSize(600, 600);
  QelStation record;
  record.ambiguity = 2;  // one minute of arc
  const double perMinute = [&] {
    placeAt(1, QPointF(300, 300));
    return *s.pointsForMeters(here, 1852);
  }();
  for (const double radius : {150.0, 199.0, 200.0, 250.0}) {
    SCOPED_TRACE(radius);
    placeAt(radius / perMinute, QPointF(300, 300));
    const QImage image = renderStation(record);
    const double inside = image.pixelColor(300 + int(radius / 2), 300).alphaF();
    if (radius < 200) {
      EXPECT_NEAR(inside, 0.2, 0.01);
    } else {
      EXPECT_EQ(inside, 0);
    }
    EXPECT_GT(image.pixelColor(300, 300 - int(std::lround(radius))).alpha(), 0);  // the outline
  }
}

TEST_F(StationDrawingFixture, ASignpostShowsFromZoomTwo) {
  QelStation record;
  record.signpost = "55";
  const QPoint box = QPoint(200, 150) + QPoint(0, -19);  // above the symbol, inside the box
  for (const double zoom : {1.99, 2.0, 8.0}) {
    SCOPED_TRACE(zoom);
    placeAt(zoom, QPointF(200, 150));
    EXPECT_EQ(paintedAround(renderStation(record), box, 2) > 0, zoom >= 2);
  }
}

// The base map: roads come in at zoom 0.25 and not before.
TEST(StaticMapDrawingRules, RoadsAppearFromAQuarterZoom) {
  qelEnsureWidgetTestApplication();
  // One road across the middle of the view.
  const QelMercatorProjection projection = qelMapTestProjection();
  QelRoadway road;
  road.locations = {{41.88, -95}, {41.88, -80}};
  StaticMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.geometry = std::make_shared<const QelMapGeometry>(QelMapGeometry::makeBoundariesLayer({}, projection, {}),
                                                     QelMapGeometry::makeRoadwaysLayer({road}, projection),
                                                     QelMapGeometry::makeAerowaysLayer({}, projection));
  s.showAeroways = false;
  const QelPoint chicago = *projection.point(QelLocation{41.88, -87.63});
  auto render = [&](double zoom) {
    s.zoom = zoom;
    s.offset = QPointF(chicago.x * zoom - 200, chicago.y * zoom - 150);
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StaticMapCanvas::drawStaticMap(painter, s, QSizeF(400, 300));
    return image;
  };
  EXPECT_TRUE(isTransparent(render(0.2)));
  EXPECT_TRUE(isTransparent(render(0.249)));
  const QImage roads = render(0.25);
  int roadPixels = 0;
  for (int y = 140; y <= 160; ++y) roadPixels += roads.pixelColor(200, y).alpha() > 0 && near(roads.pixelColor(200, y), s.palette.road, 10);
  EXPECT_GT(roadPixels, 0);
  EXPECT_FALSE(isTransparent(render(1)));
  s.showRoadways = false;
  EXPECT_TRUE(isTransparent(render(0.25)));
}

}  // namespace track_drawing_rules_test
