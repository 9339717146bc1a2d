// The kind badge: which symbol and marks a track's badge gets, and pixel probes of the drawing
// (colours, the emergency ring, quiet badges, the corner marks, glyphs turned by the heading).

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/app_fixtures.h"
#include "ui/controls/kind_badge.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace kind_badge_test {

using Options = QelKindBadge::Options;
using Corner = QelKindBadge::Corner;

QPalette lightPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0xF4, 0xE8, 0x10));  // a light window colour no tint uses
  return palette;
}

QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x20, 0x10, 0x40));
  return palette;
}

// The badge painted centred in a transparent picture with room for the corner marks.
struct Rendered {
  QImage image;
  QRectF square;
};

Rendered render(const Options& options, const QPalette& palette = lightPalette()) {
  const double room = QelKindBadge::markRoom(options.size);
  const int side = int(std::ceil(options.size + 2 * room));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QelKindBadge::paint(painter, QRectF(0, 0, side, side), options, palette);
  painter.end();
  const double left = (side - options.size) / 2;
  return {image, QRectF(left, left, options.size, options.size)};
}

QColor at(const QImage& image, QPointF point) { return image.pixelColor(int(std::floor(point.x())), int(std::floor(point.y()))); }

// Same colour (un-premultiplied) within a small tolerance, and the given opacity (0 to 255).
::testing::AssertionResult isColour(const QColor& seen, const QColor& colour, int alpha, int tolerance = 6) {
  // A faint pixel keeps its colour only to about 255 / alpha levels once premultiplied.
  const int colourTolerance = alpha > 0 ? std::max(tolerance, 2 * 255 / alpha) : 0;
  const bool ok = std::abs(seen.alpha() - alpha) <= tolerance &&
                  (alpha == 0 || (std::abs(seen.red() - colour.red()) <= colourTolerance &&
                                  std::abs(seen.green() - colour.green()) <= colourTolerance &&
                                  std::abs(seen.blue() - colour.blue()) <= colourTolerance));
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "saw " << seen.name(QColor::HexArgb).toStdString() << ", wanted "
                                       << colour.name().toStdString() << " at alpha " << alpha;
}

// A point of the tinted background: inside the circle, clear of the symbol and of the rings.
QPointF backgroundPoint(const QRectF& square) { return square.center() - QPointF(0, square.width() * 0.38); }

QelAprsSymbol symbol(std::string table, std::string code) {
  return QelAprsSymbol{std::move(table), std::move(code), QelAprsSymbol::Source::information};
}

class KindBadge : public ::testing::Test {
 protected:
  KindBadge() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(KindBadge, SymbolFollowsKindStationSymbolAndSymbolName) {
  struct Case {
    const char* name;
    Options options;
    bool glyph;
    std::string_view symbol;
    double pointSize;  // at size 100
  };
  auto make = [](QelTrackKind kind, auto&& edit) {
    Options options;
    options.kind = kind;
    options.size = 100;
    edit(options);
    return options;
  };
  auto nothing = [](Options&) {};
  const std::vector<Case> cases = {
      {"aircraft", make(QelTrackKind::aircraft, nothing), true, {}, 0},
      {"aircraft ignores symbolName", make(QelTrackKind::aircraft, [](Options& o) { o.symbolName = "ferry"; }), true, {}, 0},
      {"glider ignores symbolName", make(QelTrackKind::glider, [](Options& o) { o.symbolName = "ferry"; }), true, {}, 0},
      {"plain station", make(QelTrackKind::station, nothing), false, "antenna.radiowaves.left.and.right", 44},
      {"plain station, symbolName", make(QelTrackKind::station, [](Options& o) { o.symbolName = "drone"; }), false, "drone", 44},
      {"object without symbol", make(QelTrackKind::station, [](Options& o) { o.isObject = true; }), false, "mappin", 42},
      {"object ignores symbolName", make(QelTrackKind::station, [](Options& o) { o.isObject = true; o.symbolName = "drone"; }), false, "mappin", 42},
      {"car", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("/", ">"); }), false, "car.fill", 42},
      {"weather", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("/", "_"); }), false, "cloud.sun.fill", 42},
      {"house", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("/", "-"); }), false, "house.fill", 42},
      {"overlay digipeater", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("S", "#"); }), false, "antenna.radiowaves.left.and.right", 42},
      {"gateway", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("/", "&"); }), false, "network", 42},
      {"unknown code", make(QelTrackKind::station, [](Options& o) { o.stationSymbol = symbol("/", "~"); }), false, "mappin", 42},
      {"vessel", make(QelTrackKind::vessel, nothing), false, "ferry", 44},
      {"gps", make(QelTrackKind::gps, nothing), false, "location.fill", 44},
      {"drone", make(QelTrackKind::drone, nothing), false, "drone", 44},
      {"balloon", make(QelTrackKind::balloon, nothing), false, "balloon.fill", 44},
      {"transit", make(QelTrackKind::transit, nothing), false, "bus.fill", 44},
      {"transit, symbolName", make(QelTrackKind::transit, [](Options& o) { o.symbolName = "ferry"; }), false, "ferry", 44},
  };
  for (const Case& c : cases) {
    const auto layout = QelKindBadge::layout(c.options);
    EXPECT_EQ(layout.glyph.has_value(), c.glyph) << c.name;
    EXPECT_EQ(layout.symbol, c.symbol) << c.name;
    if (!c.glyph) {
      EXPECT_DOUBLE_EQ(layout.symbolPointSize, c.pointSize) << c.name;
    }
  }
}

TEST_F(KindBadge, EveryBadgeSymbolHasADrawing) {
  std::vector<std::string_view> names = {"globe"};
  for (const QelTrackKind kind : kQelTrackKindAllCases)
    if (!QelKindBadge::defaultSymbolName(kind).empty()) names.push_back(QelKindBadge::defaultSymbolName(kind));
  names.push_back(QelKindBadge::stationSymbolName(std::nullopt));
  for (const char* code : {">", "'", "O", "s", "[", "_", "#", "&", "-", "!", "~"}) {
    names.push_back(QelKindBadge::stationSymbolName(symbol("/", code)));
    names.push_back(QelKindBadge::stationSymbolName(symbol("\\", code)));
  }
  for (const std::string_view name : names) {
    ASSERT_TRUE(QelSymbols::has(name)) << name;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QelSymbols::paint(painter, name, QRectF(0, 0, 48, 48), Qt::black);
    painter.end();
    int inked = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 40) << name;
  }
  // The shell's own symbols still draw, and unknown names still paint nothing.
  EXPECT_TRUE(QelSymbols::has("plus"));
  EXPECT_FALSE(QelSymbols::has("no.such.symbol"));
}

TEST_F(KindBadge, FilledSymbolsKeepTheirCutOutsOpen) {
  // Points in the 24-point drawing box: inside each symbol's outline but in a window, door or mark
  // cut out of it, next to a point of solid fill.
  struct Case {
    std::string_view name;
    QPointF hole;
    QPointF solid;
  };
  const Case cases[] = {{"car.fill", {12, 8.3}, {12, 14.5}},
                        {"bus.fill", {12, 8}, {12, 17}},
                        {"exclamationmark.triangle.fill", {12, 11}, {8, 18}},
                        {"house.fill", {12, 19}, {7.5, 16}},
                        {"ferry", {8.6, 12}, {12, 17}}};
  for (const Case& c : cases) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QelSymbols::paint(painter, c.name, QRectF(0, 0, 96, 96), Qt::black);
    painter.end();
    EXPECT_EQ(image.pixelColor((c.hole * 4).toPoint()).alpha(), 0) << c.name;
    EXPECT_EQ(image.pixelColor((c.solid * 4).toPoint()).alpha(), 255) << c.name;
  }
}

TEST_F(KindBadge, MarksAndMeasuresWithTheirFloorsAtSizeTen) {
  Options relayed;
  relayed.size = 10;
  relayed.isRelayed = true;
  auto layout = QelKindBadge::layout(relayed);
  EXPECT_TRUE(layout.isOutlined);
  EXPECT_DOUBLE_EQ(layout.outlineWidth, 1);  // 0.45 floored
  EXPECT_DOUBLE_EQ(layout.backgroundOpacity, 0.16);
  EXPECT_FALSE(layout.ringWidth);
  EXPECT_EQ(layout.globe, Corner::none);

  Options internet = relayed;
  internet.isRelayed = false;
  internet.isInternet = true;
  internet.isEmergency = true;
  layout = QelKindBadge::layout(internet);
  EXPECT_TRUE(layout.isOutlined);
  EXPECT_DOUBLE_EQ(layout.backgroundOpacity, 0.06);
  EXPECT_EQ(layout.ringWidth, 1.0);            // 0.4 floored
  EXPECT_EQ(layout.emergencyRingWidth, 2.0);   // 0.6 floored
  EXPECT_EQ(layout.globe, Corner::bottomTrailing);

  Options overlay;
  overlay.kind = QelTrackKind::station;
  overlay.size = 10;
  overlay.isInternet = true;
  overlay.stationSymbol = symbol("7", "#");
  layout = QelKindBadge::layout(overlay);
  EXPECT_EQ(layout.overlay, QStringLiteral("7"));
  EXPECT_DOUBLE_EQ(layout.overlayPointSize, 8);  // 2.8 floored
  EXPECT_EQ(layout.globe, Corner::bottomLeading);

  for (const char* table : {"/", "\\"}) {
    overlay.stationSymbol = symbol(table, "#");
    layout = QelKindBadge::layout(overlay);
    EXPECT_FALSE(layout.overlay) << table;
    EXPECT_EQ(layout.globe, Corner::bottomTrailing) << table;
  }

  Options large;
  large.size = 100;
  large.isEmergency = true;
  large.isObject = true;
  layout = QelKindBadge::layout(large);
  EXPECT_EQ(layout.ringWidth, 4.0);
  EXPECT_EQ(layout.emergencyRingWidth, 6.0);
  EXPECT_DOUBLE_EQ(layout.outlineWidth, 4.5);
  EXPECT_FALSE(layout.isOutlined);  // an object alone keeps its glyph filled
}

TEST_F(KindBadge, RotationOnlyForTurningGlyphsNinetyWithoutHeading) {
  Options aircraft;  // the default airliner turns with the heading
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(aircraft).rotation, 90);
  aircraft.heading = 0;
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(aircraft).rotation, 0);
  aircraft.heading = 235;
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(aircraft).rotation, 235);

  Options balloon;  // emitter category B2 never turns
  balloon.category = "B2";
  balloon.heading = 135;
  ASSERT_FALSE(QelKindBadge::layout(balloon).glyph->rotates);
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(balloon).rotation, 0);
  balloon.heading.reset();
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(balloon).rotation, 0);

  Options receiver;
  receiver.kind = QelTrackKind::glider;
  receiver.isReceiver = true;
  receiver.aircraftType = 1;
  receiver.heading = 40;
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(receiver).rotation, 0);
  receiver.isReceiver = false;
  EXPECT_DOUBLE_EQ(QelKindBadge::layout(receiver).rotation, 40);
}

TEST_F(KindBadge, GlyphTransformCentresScalesAndTurnsClockwise) {
  // A path without extent is scaled as if it were 1 across: no division by zero.
  const QTransform point = QelKindBadge::glyphTransform(QRectF(5, 5, 0, 0), 40, 40, 0);
  EXPECT_EQ(point.map(QPointF(5, 5)), QPointF(20, 20));
  EXPECT_EQ(point.map(QPointF(6, 5)), QPointF(44, 20));

  // A 10 × 20 box: the larger side becomes 0.6 W; turned 90° its top (the nose) points east.
  const QTransform turned = QelKindBadge::glyphTransform(QRectF(0, 0, 10, 20), 40, 40, 90);
  const QPointF nose = turned.map(QPointF(5, 0));
  EXPECT_NEAR(nose.x(), 32, 1e-9);
  EXPECT_NEAR(nose.y(), 20, 1e-9);
}

// Pixels well inside the placed glyph must be drawn in the kind colour and pixels well outside it
// must show the background; counts the probes that break this for a glyph turned by `rotation`.
// The placement is worked out here from the glyph's own path, independently of the badge's.
struct Probes {
  int inside = 0;
  int outside = 0;
  int wrong = 0;
};

Probes probeGlyph(const Options& options, const Rendered& rendered, double rotation) {
  const QColor tint = QelTheme::aircraftTint.resolved(lightPalette());
  const QPainterPath& path = *QelKindBadge::layout(options).glyph->path;
  const QRectF bounds = path.boundingRect();
  const double size = options.size;
  const double scale = size * 0.6 / std::max(bounds.width(), bounds.height());
  const double radians = rotation * std::numbers::pi / 180;
  // Canvas point -> glyph coordinates (the inverse of the placement).
  auto toGlyph = [&](QPointF point) {
    const QPointF d = point - rendered.square.center();
    const double x = (d.x() * std::cos(radians) + d.y() * std::sin(radians)) / scale;
    const double y = (-d.x() * std::sin(radians) + d.y() * std::cos(radians)) / scale;
    return bounds.center() + QPointF(x, y);
  };
  Probes probes;
  for (double y = rendered.square.top() + 0.5; y < rendered.square.bottom(); y += 1) {
    for (double x = rendered.square.left() + 0.5; x < rendered.square.right(); x += 1) {
      const QPointF pixel(x, y);
      bool all = path.contains(toGlyph(pixel));
      bool none = !all;
      for (int step = 0; step < 8; ++step) {
        const double angle = step * std::numbers::pi / 4;
        const bool hit = path.contains(toGlyph(pixel + 1.5 * QPointF(std::cos(angle), std::sin(angle))));
        all = all && hit;
        none = none && !hit;
      }
      if (all) {
        ++probes.inside;
        probes.wrong += !isColour(at(rendered.image, pixel), tint, 255);
      } else if (none && QLineF(pixel, rendered.square.center()).length() < size * 0.42) {
        ++probes.outside;
        probes.wrong += !isColour(at(rendered.image, pixel), tint, 41);
      }
    }
  }
  return probes;
}

TEST_F(KindBadge, GlyphIsDrawnWhereItsPlacementPutsIt) {
  Options aircraft;
  aircraft.size = 64;
  struct Case {
    std::optional<int> heading;
    double rotation;
  };
  // No heading: a quarter turn clockwise.
  for (const Case c : {Case{std::nullopt, 90}, Case{0, 0}, Case{200, 200}, Case{359, 359}}) {
    aircraft.heading = c.heading;
    const Probes probes = probeGlyph(aircraft, render(aircraft), c.rotation);
    EXPECT_GT(probes.inside, 100) << c.rotation;
    EXPECT_GT(probes.outside, 100) << c.rotation;
    EXPECT_EQ(probes.wrong, 0) << c.rotation;
  }
  // The probes tell the turns apart: the upright glyph is not where the turned one is.
  aircraft.heading = 0;
  EXPECT_GT(probeGlyph(aircraft, render(aircraft), 90).wrong, 50);
  // An outline leaves the inside of the glyph to the background.
  aircraft.isRelayed = true;
  EXPECT_GT(probeGlyph(aircraft, render(aircraft), 0).wrong, 50);
}

TEST_F(KindBadge, BackgroundRingAndOutlineOpacities) {
  const QPalette palette = lightPalette();
  Options vessel;
  vessel.kind = QelTrackKind::vessel;
  vessel.size = 40;
  const QColor pink = QelTheme::vesselTint.resolved(palette);
  Rendered plain = render(vessel);
  EXPECT_TRUE(isColour(at(plain.image, backgroundPoint(plain.square)), pink, 41));
  // No ring: just inside the edge is still the background.
  EXPECT_TRUE(isColour(at(plain.image, QPointF(plain.square.center().x(), plain.square.top() + 0.5)), pink, 41, 10));

  vessel.isInternet = true;
  const Rendered internet = render(vessel);
  EXPECT_TRUE(isColour(at(internet.image, backgroundPoint(internet.square)), pink, 15));
  // The ring, 1.6 points inside the edge, at 0.6 over the 0.06 background.
  EXPECT_TRUE(isColour(at(internet.image, QPointF(internet.square.center().x(), internet.square.top() + 0.8)), pink,
                       159, 12));

  // Dark appearance: the dark value of the tint.
  vessel.isInternet = false;
  plain = render(vessel, darkPalette());
  EXPECT_TRUE(isColour(at(plain.image, backgroundPoint(plain.square)), QColor(0xFF7FB8), 41));
}

TEST_F(KindBadge, QuietEmergencyIsGreyWithARedRing) {
  Options options;
  options.size = 40;
  options.heading = 0;
  options.isQuiet = true;
  options.isEmergency = true;
  const Rendered rendered = render(options);
  const QColor grey = QColor(0x8A94A1);
  const QColor red = QColor(0xD93636);
  EXPECT_TRUE(isColour(at(rendered.image, backgroundPoint(rendered.square)), grey, 41));
  // The airliner's fuselage crosses the centre.
  EXPECT_TRUE(isColour(at(rendered.image, rendered.square.center()), grey, 255));
  // The emergency ring, 2.4 points wide inside the edge, drawn over everything.
  for (const QPointF edge : {QPointF(20, 1.2), QPointF(1.2, 20), QPointF(38.8, 20), QPointF(20, 38.8)})
    EXPECT_TRUE(isColour(at(rendered.image, rendered.square.topLeft() + edge), red, 255, 40)) << edge.x() << "," << edge.y();

  options.isQuiet = false;
  const Rendered loud = render(options);
  EXPECT_TRUE(isColour(at(loud.image, loud.square.center()), QColor(0xC97C00), 255));
  EXPECT_TRUE(isColour(at(loud.image, loud.square.topLeft() + QPointF(20, 1.2)), red, 255, 40));
}

TEST_F(KindBadge, GlobeAndOverlaySitInTheirCorners) {
  const QPalette palette = lightPalette();
  const QColor window = palette.color(QPalette::Window);
  const QColor teal = QelTheme::stationTint.resolved(palette);
  Options station;
  station.kind = QelTrackKind::station;
  station.size = 100;
  station.isInternet = true;
  station.stationSymbol = symbol("/", "#");

  // The globe's backing circle (40 across, 8 past the corner) pokes out beyond the square.
  Rendered rendered = render(station);
  const QPointF bottomRight = rendered.square.bottomRight() + QPointF(0.7, 0.7);
  const QPointF bottomLeft = rendered.square.bottomLeft() + QPointF(-0.7, 0.7);
  EXPECT_TRUE(isColour(at(rendered.image, bottomRight), window, 255));
  EXPECT_EQ(at(rendered.image, bottomLeft).alpha(), 0);

  // An overlay character takes the trailing corner: a teal disc with the white character, and the
  // globe moves to the leading corner.
  station.stationSymbol = symbol("S", "#");
  rendered = render(station);
  EXPECT_TRUE(isColour(at(rendered.image, bottomLeft), window, 255));
  const QPointF discCentre = rendered.square.bottomRight() - QPointF(12, 12);
  EXPECT_TRUE(isColour(at(rendered.image, discCentre + QPointF(0, 15)), teal, 255));
  bool sawWhite = false;
  for (int dy = -10; dy <= 10 && !sawWhite; ++dy)
    for (int dx = -10; dx <= 10 && !sawWhite; ++dx)
      sawWhite = isColour(at(rendered.image, discCentre + QPointF(dx, dy)), Qt::white, 255, 4);
  EXPECT_TRUE(sawWhite);

  // Right to left, trailing is the left: the disc and the globe change sides.
  {
    QImage image(rendered.image.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setLayoutDirection(Qt::RightToLeft);
    QelKindBadge::paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), station, palette);
    painter.end();
    const QPointF mirroredDisc = rendered.square.bottomLeft() + QPointF(12, -12);
    EXPECT_TRUE(isColour(at(image, mirroredDisc + QPointF(0, 15)), teal, 255));
    EXPECT_TRUE(isColour(at(image, bottomRight), window, 255));
  }

  // Quiet: the disc turns grey, the character stays white.
  station.isQuiet = true;
  rendered = render(station);
  EXPECT_TRUE(isColour(at(rendered.image, discCentre + QPointF(0, 15)), QColor(0x8A94A1), 255));
}

TEST_F(KindBadge, WidgetPaintsTheBadgeInsideItsMarkRoom) {
  Options options;
  options.kind = QelTrackKind::drone;
  options.size = 28;
  options.isInternet = true;
  QelKindBadge badge(options);
  EXPECT_EQ(badge.sizeHint(), QSize(28 + 2 * 3, 28 + 2 * 3));
  EXPECT_EQ(badge.square(), QRectF(3, 3, 28, 28));
  const QImage picture = qelSaveScreenshot(badge, QStringLiteral("kind_badge_drone_internet"));
  const QColor window = badge.palette().color(QPalette::Window);
  // The globe's backing reaches into the room below and right of the square.
  EXPECT_TRUE(isColour(picture.pixelColor(31, 31), window, 255));
  // The tinted background differs from the window colour it is drawn on.
  EXPECT_NE(picture.pixelColor(QPointF(backgroundPoint(badge.square())).toPoint()), window);

  // A new set of options repaints; equal options change nothing.
  options.size = 40;
  badge.setOptions(options);
  EXPECT_EQ(badge.sizeHint(), QSize(40 + 8, 40 + 8));
  EXPECT_EQ(badge.options().size, 40);
}

TEST_F(KindBadge, NonsenseSizesPaintNothing) {
  for (const double size : {0.0, -5.0, std::nan("")}) {
    Options options;
    options.size = size;
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QelKindBadge::paint(painter, QRectF(0, 0, 20, 20), options, lightPalette());
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0) << size;
    EXPECT_EQ(QelKindBadge::markRoom(size), 0) << size;
  }
}

}  // namespace kind_badge_test
