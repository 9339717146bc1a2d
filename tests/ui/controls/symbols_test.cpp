// The symbol images: every name the controls and the map window ask for has a drawing that stays in
// its box, filled symbols keep their cut-outs open, and unknown names paint nothing.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <string_view>

#include "tests/support/app_fixtures.h"
#include "ui/controls/badge_symbols.h"
#include "ui/controls/inspector_symbols.h"
#include "ui/controls/layer_symbols.h"
#include "ui/controls/settings_symbols.h"
#include "ui/controls/shell_symbols.h"
#include "ui/controls/sources_symbols.h"
#include "ui/controls/dongle_symbols.h"
#include "ui/controls/symbols.h"
#include "ui/controls/transit_symbols.h"

namespace symbols_test_detail {

// Every name the code paints: the window's controls, dock and layer tiles, the badges, transit
// vehicles and the settings controls.
constexpr std::string_view kAllNames[] = {
    // Map window controls, welcome card and dock.
    "location", "plus", "minus", "xmark", "magnifyingglass", "xmark.circle.fill", "book", "map",
    "clock.arrow.circlepath", "cloud.sun", "square.3.layers.3d", "ellipsis.circle",
    // The dock's More menu and the traffic panel's sort menu.
    "gearshape", "square.grid.2x2", "trash", "arrow.up.arrow.down",
    // Map layer tiles.
    "globe.americas", "road.lanes", "airplane.departure", "character.textbox",
    "point.topleft.down.to.point.bottomright.curvepath", "mappin.and.ellipse", "person.wave.2", "cloud.rain",
    "cloud.bolt", "exclamationmark.octagon", "exclamationmark.triangle",
    // Kind, station, feed and source badges.
    "mappin", "car.fill", "airplane", "balloon.fill", "sailboat.fill", "figure.walk", "cloud.sun.fill",
    "antenna.radiowaves.left.and.right", "network", "house.fill", "exclamationmark.triangle.fill", "ferry",
    "location.fill", "drone", "bus.fill", "globe", "cloud.sun.rain.fill", "text.bubble",
    // Transit vehicles.
    "tram.fill", "cablecar.fill", "ferry.fill",
    // Settings controls.
    "checkmark", "doc.on.doc", "number", "sparkles", "antenna.radiowaves.left.and.right.slash",
    "arrow.down.circle", "moon.zzz.fill", "questionmark",
    // The track inspector.
    "chevron.right", "chevron.down", "calendar", "scope", "dot.scope", "arrow.up.right.square",
    // Sources and Settings windows.
    "pencil", "plus.circle.fill", "pause.circle", "play.circle", "power", "arrow.clockwise",
    "arrow.clockwise.circle", "key", "checkmark.circle.fill", "circle", "dot.radiowaves.left.and.right",
    "laptopcomputer", "info",
    // Dongle views and the set-up guide.
    "waveform", "cable.connector", "cable.connector.slash", "slider.horizontal.3", "globe.americas.fill", "lock.fill"};

QImage blank(int width, int height, QColor background = Qt::transparent) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  return image;
}

QImage painted(std::string_view name, const QRectF& box, double weight, int side = 48) {
  QImage image = blank(side, side);
  QPainter painter(&image);
  QelSymbols::paint(painter, name, box, Qt::black, weight);
  return image;
}

int inkedPixels(const QImage& image, const QRect& area) {
  int inked = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
  return inked;
}

}  // namespace symbols_test_detail

class Symbols : public ::testing::Test {
 protected:
  Symbols() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(Symbols, EveryNameDrawsInsideItsBoxAndNowhereElse) {
  namespace d = symbols_test_detail;
  const QRect box(12, 12, 24, 24);
  for (const std::string_view name : d::kAllNames) {
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(QelSymbols::has(name));
    // Exactly one set draws each name, so that no drawing shadows another.
    const int sets = int(QelShellSymbols::has(name)) + int(QelLayerSymbols::has(name)) +
                     int(QelBadgeSymbols::has(name)) + int(QelTransitSymbols::has(name)) +
                     int(QelSettingsSymbols::has(name)) + int(QelInspectorSymbols::has(name)) +
                     int(QelSourcesSymbols::has(name)) + int(QelDongleSymbols::has(name));
    EXPECT_EQ(sets, 1);
    for (const double weight : {1.0, 1.6}) {
      const QImage image = d::painted(name, QRectF(box), weight);
      EXPECT_GT(d::inkedPixels(image, box), 30) << "weight " << weight;
      EXPECT_EQ(d::inkedPixels(image, image.rect()) - d::inkedPixels(image, box), 0) << "weight " << weight;
    }
  }
}

TEST_F(Symbols, PaintsCentredInTheSmallerSideOfAWideBox) {
  namespace d = symbols_test_detail;
  const QImage image = d::painted("square.3.layers.3d", QRectF(0, 12, 48, 24), 1.3);
  EXPECT_EQ(d::inkedPixels(image, QRect(0, 0, 12, 48)), 0);
  EXPECT_EQ(d::inkedPixels(image, QRect(36, 0, 12, 48)), 0);
  EXPECT_GT(d::inkedPixels(image, QRect(12, 12, 24, 24)), 60);
}

TEST_F(Symbols, FilledSymbolsKeepTheirCutOutsOpen) {
  namespace d = symbols_test_detail;
  // Points in the 24-point box: one in a window, gap or mark cut out of the symbol, one in its fill.
  struct Case {
    std::string_view name;
    QPointF hole;
    QPointF solid;
  };
  const Case cases[] = {{"xmark.circle.fill", {12, 12}, {12, 5}},
                        {"exclamationmark.triangle.fill", {12, 11}, {8, 18}},
                        {"tram.fill", {12, 11}, {12, 18}},
                        {"cablecar.fill", {12, 13.5}, {12, 19.5}},
                        {"globe.americas", {17, 8.5}, {9, 7.5}},
                        {"mappin.and.ellipse", {7.5, 19}, {12, 7.5}}};
  for (const Case& c : cases) {
    const QImage image = d::painted(c.name, QRectF(0, 0, 96, 96), 1.3, 96);
    EXPECT_EQ(image.pixelColor((c.hole * 4).toPoint()).alpha(), 0) << c.name;
    EXPECT_EQ(image.pixelColor((c.solid * 4).toPoint()).alpha(), 255) << c.name;
  }
}

TEST_F(Symbols, UnknownNamesAndEmptyBoxesPaintNothing) {
  namespace d = symbols_test_detail;
  for (const std::string_view name : {"no.such.symbol", "", "plus ", "exclamationmark", "cloud"}) {
    EXPECT_FALSE(QelSymbols::has(name)) << name;
    const QImage image = d::painted(name, QRectF(0, 0, 48, 48), 1.3);
    EXPECT_EQ(d::inkedPixels(image, image.rect()), 0) << name;
  }
  EXPECT_EQ(d::inkedPixels(d::painted("plus", QRectF(10, 10, 0, 30), 1.3), QRect(0, 0, 48, 48)), 0);
}

// Not a check: one sheet of every symbol, dark on light and light on dark, for a person to look at
// (<build>/screenshots/symbols_sheet.png).
TEST_F(Symbols, SavesASheetOfAllSymbols) {
  namespace d = symbols_test_detail;
  constexpr int kCell = 64;
  constexpr int kColumns = 8;
  const int count = int(std::size(d::kAllNames));
  const int rows = (count + kColumns - 1) / kColumns;
  const QColor light(Qt::white), dark(QColor(30, 30, 32));
  QImage sheet = d::blank(2 * kColumns * kCell, rows * kCell, light);
  QPainter painter(&sheet);
  painter.fillRect(QRect(kColumns * kCell, 0, kColumns * kCell, rows * kCell), dark);
  for (int i = 0; i < count; ++i) {
    const QRectF cell((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell);
    QelSymbols::paint(painter, d::kAllNames[i], cell.adjusted(12, 12, -12, -12), dark);
    QelSymbols::paint(painter, d::kAllNames[i], cell.translated(kColumns * kCell, 0).adjusted(12, 12, -12, -12),
                      light);
  }
  painter.end();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(sheet.save(folder + QStringLiteral("/symbols_sheet.png")));
}
