// Feed and source badges: which badge each feed and source type gets, the feed colours, and
// pixel probes of the symbol badge.

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <cmath>
#include <optional>
#include <variant>

#include "tests/support/app_fixtures.h"
#include "ui/controls/feed_badge.h"
#include "ui/controls/feed_color.h"
#include "ui/controls/source_badge.h"
#include "ui/theme/theme.h"

namespace feed_badges_test {

// Only the window colour is changed; the rest comes from the default palette. The light and dark
// palettes below differ in nothing else, so this one colour has to be enough for the theme to tell
// the appearances apart.
QPalette paletteWithWindow(QColor window) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  return palette;
}

QPalette lightPalette() { return paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)); }
QPalette darkPalette() { return paletteWithWindow(QColor(0x1E, 0x1E, 0x1E)); }

// Creates the application before each test body, since the last test builds widgets and the
// default palettes come from it.
class FeedBadges : public ::testing::Test {
 protected:
  FeedBadges() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(FeedBadges, FeedColoursInBothAppearances) {
  struct Case {
    QelFeed feed;
    QRgb dark;
    QRgb light;
  };
  // Feeds may share a colour: ADS-B, UAT, ACARS and VDL2 are all amber, FIS-B and GPS are both
  // blue. Such feeds differ by their picture, not their colour.
  const Case cases[] = {
      {QelFeed::adsb, 0xFFB43A, 0xC97C00}, {QelFeed::uat, 0xFFB43A, 0xC97C00},   {QelFeed::acars, 0xFFB43A, 0xC97C00},
      {QelFeed::vdl2, 0xFFB43A, 0xC97C00}, {QelFeed::aprs, 0x3AD8BC, 0x0B9A84},  {QelFeed::ais, 0xFF7FB8, 0xC2457F},
      {QelFeed::remoteId, 0xAD9CFF, 0x6B4FD8}, {QelFeed::sonde, 0xB5E853, 0x5F9E00}, {QelFeed::fisb, 0x4CA2FF, 0x1A7CF5},
      {QelFeed::gps, 0x4CA2FF, 0x1A7CF5}};
  for (const Case& c : cases) {
    // fromRgb ignores the alpha byte and gives an opaque colour. The table's constants have none,
    // so building the colour in a way that reads alpha would make it transparent and fail the
    // match.
    EXPECT_EQ(qelFeedColor(c.feed, darkPalette()), QColor::fromRgb(c.dark)) << qelToString(c.feed);
    EXPECT_EQ(qelFeedColor(c.feed, lightPalette()), QColor::fromRgb(c.light)) << qelToString(c.feed);
    // A feed with a kind shares that kind's colour.
    if (const auto kind = qelFeedTrackKind(c.feed)) {
      EXPECT_EQ(qelFeedColor(c.feed, lightPalette()), QelTheme::tint(*kind).resolved(lightPalette())) << qelToString(c.feed);
    }
  }
}

TEST_F(FeedBadges, FeedBadgeIsAKindBadgeExceptForFisbAndDatalink) {
  struct Case {
    QelFeed feed;
    std::optional<QelTrackKind> kind;
    std::optional<std::string_view> symbol;
  };
  // Each row has either a kind or a symbol name, not both. The two lookups must agree on this, or
  // a feed would end up with two pictures or none.
  const Case cases[] = {
      {QelFeed::adsb, QelTrackKind::aircraft, std::nullopt},   {QelFeed::uat, QelTrackKind::aircraft, std::nullopt},
      {QelFeed::remoteId, QelTrackKind::drone, std::nullopt},  {QelFeed::aprs, QelTrackKind::station, std::nullopt},
      {QelFeed::ais, QelTrackKind::vessel, std::nullopt},      {QelFeed::sonde, QelTrackKind::balloon, std::nullopt},
      {QelFeed::gps, QelTrackKind::gps, std::nullopt},         {QelFeed::fisb, std::nullopt, "cloud.sun.rain.fill"},
      {QelFeed::acars, std::nullopt, "text.bubble"},           {QelFeed::vdl2, std::nullopt, "text.bubble"}};
  for (const Case& c : cases) {
    const auto options = QelFeedBadge::kindBadge(c.feed, true, 28);
    EXPECT_EQ(qelFeedSymbolName(c.feed), c.symbol) << qelToString(c.feed);
    // Stops the test on a mismatch, so the dereference below only happens when both sides hold a
    // kind.
    ASSERT_EQ(options.has_value(), c.kind.has_value()) << qelToString(c.feed);
    // Symbol feeds have no options to compare, so their row ends here.
    if (!options) continue;
    // Kind, quiet and size passed on; everything else empty.
    QelKindBadge::Options expected;
    expected.kind = *c.kind;
    expected.isQuiet = true;
    expected.size = 28;
    // The whole structure is compared, so a field filled in by mistake, such as the internet mark,
    // fails as well.
    EXPECT_EQ(*options, expected) << qelToString(c.feed);
  }
  // The symbol's point size is 0.42 of the badge: 28 * 0.42 = 11.76.
  EXPECT_DOUBLE_EQ(QelFeedBadge::symbolPointSize(28), 11.76);
}

TEST_F(FeedBadges, SourceBadgeForEveryType) {
  using T = QelNetworkConfigType;
  // A row with a feed is checked by that feed alone, and its last two fields are never read. A row
  // without one describes a kind badge carrying the internet mark.
  struct Case {
    T type;
    std::optional<QelFeed> feed;
    QelTrackKind kind;                 // internet types only
    std::optional<int> aircraftType;   // internet types only
  };
  // TCP and BLE variants of a source lead to the same feed badge, so how the data arrives does not
  // show. The five internet types at the end get a kind badge instead, and only ognAprs also sets
  // an aircraft type.
  const Case cases[] = {
      {T::aprsTcp, QelFeed::aprs, {}, {}},         {T::aprsBle, QelFeed::aprs, {}, {}},
      {T::adsbTcp, QelFeed::adsb, {}, {}},         {T::adsbBle, QelFeed::adsb, {}, {}},
      {T::nmeaTcp, QelFeed::gps, {}, {}},          {T::nmeaBle, QelFeed::gps, {}, {}},
      {T::aisTcp, QelFeed::ais, {}, {}},           {T::aisBle, QelFeed::ais, {}, {}},
      {T::uatTcp, QelFeed::uat, {}, {}},           {T::uatBle, QelFeed::uat, {}, {}},
      {T::fisbTcp, QelFeed::fisb, {}, {}},         {T::fisbBle, QelFeed::fisb, {}, {}},
      {T::remoteIdTcp, QelFeed::remoteId, {}, {}}, {T::remoteIdBle, QelFeed::remoteId, {}, {}},
      {T::remoteIdLocal, QelFeed::remoteId, {}, {}},
      {T::sondeTcp, QelFeed::sonde, {}, {}},       {T::sondeBle, QelFeed::sonde, {}, {}},
      {T::acarsTcp, QelFeed::acars, {}, {}},       {T::acarsBle, QelFeed::acars, {}, {}},
      {T::vdl2Tcp, QelFeed::vdl2, {}, {}},         {T::vdl2Ble, QelFeed::vdl2, {}, {}},
      {T::aprsIs, std::nullopt, QelTrackKind::station, {}},
      {T::aisInternet, std::nullopt, QelTrackKind::vessel, {}},
      {T::adsbJson, std::nullopt, QelTrackKind::aircraft, {}},
      {T::gtfsRealtime, std::nullopt, QelTrackKind::transit, {}},
      {T::ognAprs, std::nullopt, QelTrackKind::glider, 1}};
  // A type added to the enumeration without a row here makes the sizes differ, so its badge has to
  // be decided before the test passes again.
  ASSERT_EQ(std::size(cases), kQelNetworkConfigTypeCount);
  for (const Case& c : cases) {
    const auto choice = QelSourceBadge::choice(c.type, false, 24);
    if (c.feed) {
      // Checked first because std::get throws when the variant holds the other alternative.
      ASSERT_TRUE(std::holds_alternative<QelFeed>(choice)) << qelToString(c.type);
      EXPECT_EQ(std::get<QelFeed>(choice), *c.feed) << qelToString(c.type);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<QelKindBadge::Options>(choice)) << qelToString(c.type);
    QelKindBadge::Options expected;
    expected.kind = c.kind;
    expected.size = 24;
    expected.isInternet = true;
    expected.aircraftType = c.aircraftType;
    EXPECT_EQ(std::get<QelKindBadge::Options>(choice), expected) << qelToString(c.type);
  }
}

// A painted badge together with the place of its square inside the image. The image is larger than
// the square, so probes must be taken relative to the square and not to the image's corner.
struct Rendered {
  QImage image;
  QRectF square;
};

template <typename Paint>
Rendered render(double size, Paint paint) {
  // Leaves room for the corner mark on every side and rounds up to whole pixels. A badge of 50
  // with a room of 5 gives a side of 60 and, below, a square starting at 5.
  const int side = int(std::ceil(size + 2 * QelKindBadge::markRoom(size)));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // On a transparent ground the alpha of a pixel is the badge's own, which is what the probes
  // measure.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The paint function gets the whole frame, not the inner square, so centring the badge in it is
  // its own job.
  paint(painter, QRectF(0, 0, side, side));
  painter.end();
  const double left = (side - size) / 2;
  return {image, QRectF(left, left, size, size)};
}

// The background probe: inside the circle, clear of the symbol.
QColor backgroundAt(const Rendered& rendered) {
  // The circle's radius is 0.5 of the width, so 0.4 above the centre is still inside. For a size
  // of 56 that is 22.4 up, with 5.6 left to the edge.
  const QPointF point = rendered.square.center() - QPointF(0, rendered.square.width() * 0.4);
  return rendered.image.pixelColor(point.toPoint());
}

// Alpha is passed apart from the wanted colour, so one opaque colour serves for both the faint
// background and the solid symbol. A fill at 0.16 has an alpha of about 41; at so low an alpha,
// premultiplied storage rounds the channels coarsely, hence the tolerance.
bool near(const QColor& seen, const QColor& wanted, int alpha, int tolerance = 6) {
  return std::abs(seen.alpha() - alpha) <= tolerance && std::abs(seen.red() - wanted.red()) <= tolerance &&
         std::abs(seen.green() - wanted.green()) <= tolerance && std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

// The colours of the fully drawn pixels inside the symbol's box.
std::vector<QColor> symbolInk(const Rendered& rendered, double size) {
  // The box is a little larger than the symbol's point size: for a badge of 28, 11.76 * 1.2 is
  // about 14.1 on each side, centred in the square.
  const double side = QelFeedBadge::symbolPointSize(size) * 1.2;
  const QRectF box(rendered.square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  std::vector<QColor> ink;
  for (int y = int(box.top()); y < int(box.bottom()); ++y)
    for (int x = int(box.left()); x < int(box.right()); ++x)
      if (rendered.image.pixelColor(x, y).alpha() > 250) ink.push_back(rendered.image.pixelColor(x, y));
  // What is left is solid ink: the threshold of 250 drops the background fill with its alpha near
  // 41 and the blended edges of the symbol.
  return ink;
}

TEST_F(FeedBadges, QuietAcarsSymbolBadgeIsGreyThroughout) {
  const double size = 56;
  const Rendered quiet = render(size, [&](QPainter& p, const QRectF& frame) {
    QelFeedBadge::paint(p, frame, QelFeed::acars, true, size, lightPalette());
  });
  const QColor grey(0x8A94A1);
  EXPECT_TRUE(near(backgroundAt(quiet), grey, 41));
  const auto ink = symbolInk(quiet, size);
  // Without enough pixels the loop below would have nothing to check and would pass on an empty
  // symbol.
  ASSERT_GT(ink.size(), 20u);
  for (const QColor& colour : ink) ASSERT_TRUE(near(colour, grey, 255)) << colour.name().toStdString();
  // The symbol keeps to its box: nothing drawn outside the circle.
  EXPECT_EQ(quiet.image.pixelColor(quiet.square.topLeft().toPoint() + QPoint(2, 2)).alpha(), 0);

  // Not quiet: amber, and VDL2 looks the same as ACARS.
  for (const QelFeed feed : {QelFeed::acars, QelFeed::vdl2}) {
    // The same light palette as for the quiet badge, so only the quiet flag and the feed differ
    // from the picture above.
    const Rendered loud = render(size, [&](QPainter& p, const QRectF& frame) {
      QelFeedBadge::paint(p, frame, feed, false, size, lightPalette());
    });
    EXPECT_TRUE(near(backgroundAt(loud), QColor(0xC97C00), 41)) << qelToString(feed);
    for (const QColor& colour : symbolInk(loud, size)) ASSERT_TRUE(near(colour, QColor(0xC97C00), 255));
  }
}

TEST_F(FeedBadges, FisbAndGpsShareBlueButNotTheirSymbol) {
  const double size = 56;
  // Both pictures are rendered at the same size and so have equal dimensions; the loops below rely
  // on that when they use the first image's bounds for both.
  auto source = [&](QelNetworkConfigType type) {
    return render(size, [&](QPainter& p, const QRectF& frame) { QelSourceBadge::paint(p, frame, type, false, size, darkPalette()); });
  };
  const Rendered fisb = source(QelNetworkConfigType::fisbTcp);
  const Rendered gps = source(QelNetworkConfigType::nmeaBle);
  const QColor blue(0x4CA2FF);
  EXPECT_TRUE(near(backgroundAt(fisb), blue, 41));
  EXPECT_TRUE(near(backgroundAt(gps), blue, 41));
  // The cloud's rain falls below the centre, where the location arrow leaves a gap.
  int differing = 0;
  for (int y = 0; y < fisb.image.height(); ++y)
    for (int x = 0; x < fisb.image.width(); ++x)
      differing += std::abs(qAlpha(fisb.image.pixel(x, y)) - qAlpha(gps.image.pixel(x, y))) > 128;
  EXPECT_GT(differing, 30);
}

TEST_F(FeedBadges, QuietReceiverFeedIsAQuietKindBadge) {
  const double size = 40;
  const Rendered quiet = render(size, [&](QPainter& p, const QRectF& frame) {
    QelFeedBadge::paint(p, frame, QelFeed::adsb, true, size, lightPalette());
  });
  // Grey background and a grey airliner turned east (no heading), the same as the kind badge.
  EXPECT_TRUE(near(backgroundAt(quiet), QColor(0x8A94A1), 41));
  // The centre lies on the aircraft itself, so its ink is opaque, unlike the background probe
  // above.
  EXPECT_TRUE(near(quiet.image.pixelColor(quiet.square.center().toPoint()), QColor(0x8A94A1), 255));
  const Rendered kind = render(size, [&](QPainter& p, const QRectF& frame) {
    // Dereferenced without a check because the ADS-B feed has kind options, as the table test
    // above establishes.
    QelKindBadge::paint(p, frame, *QelFeedBadge::kindBadge(QelFeed::adsb, true, size), lightPalette());
  });
  // Compared exactly, with no tolerance: both pictures must come from the same drawing with the
  // same options.
  for (const QPoint probe : {QPoint(20, 20), QPoint(30, 22), QPoint(12, 16)})
    EXPECT_EQ(quiet.image.pixel(probe), kind.image.pixel(probe));
}

TEST_F(FeedBadges, InternetSourceWidgetShowsTheGlobeMark) {
  QelSourceBadge badge(QelNetworkConfigType::ognAprs, false, 50);
  // The widget keeps 5 free on each side of its 50 wide square for the corner mark, so the badge's
  // own coordinates start at 5, not at 0.
  EXPECT_EQ(badge.square(), QRectF(5, 5, 50, 50));
  const QImage picture = qelSaveScreenshot(badge, QStringLiteral("source_badge_ogn"));
  const QPalette palette = badge.palette();
  const QColor plum = QelTheme::gliderTint.resolved(palette);
  // The ring 1 point in from the square's top, plum at 0.6 over the window colour.
  const QColor ring = picture.pixelColor(30, 5);
  const QColor window = palette.color(QPalette::Window);
  // The two weights add up to 1, a blend of the plum over the window colour. The wide tolerance
  // leaves room for the ring's smoothed edge.
  EXPECT_NEAR(ring.red(), 0.624 * plum.red() + 0.376 * window.red(), 12);
  EXPECT_NEAR(ring.green(), 0.624 * plum.green() + 0.376 * window.green(), 12);
  // The globe's circle pokes out past the bottom-right corner; the bottom-left stays empty.
  EXPECT_EQ(picture.pixelColor(56, 56), window);
  EXPECT_EQ(picture.pixelColor(4, 56), window);
  bool sawPlumOutsideTheSquare = false;
  // Looks only at the bottom-right region and skips pixels within the square, which ends at 55.
  // Solid plum found beyond it must belong to the mark, since the badge itself stays inside.
  for (int y = 45; y < picture.height(); ++y)
    for (int x = 45; x < picture.width(); ++x)
      if (y >= 55 || x >= 55) sawPlumOutsideTheSquare |= picture.pixelColor(x, y) == plum;
  EXPECT_TRUE(sawPlumOutsideTheSquare);

  // A datalink feed widget is a symbol badge, quiet grey.
  QelFeedBadge feed(QelFeed::vdl2, true, 28);
  const QImage symbol = qelSaveScreenshot(feed, QStringLiteral("feed_badge_vdl2_quiet"));
  bool sawGrey = false;
  // One exact match is enough: a pixel in the theme's neutral grey, resolved with the widget's own
  // palette, shows that the quiet flag given to the constructor reached the painting.
  for (int y = 0; y < symbol.height(); ++y)
    for (int x = 0; x < symbol.width(); ++x) sawGrey |= symbol.pixelColor(x, y) == QelTheme::neutralTint.resolved(feed.palette());
  EXPECT_TRUE(sawGrey);
}

}  // namespace feed_badges_test
