// The Weather panel over a live world and a FIS-B store built by the test: the empty and no-match
// states, the chips and the stored category, the unknown products under Other, open rows that
// survive category switches, the rows' parts (plain text, badge, four-line body, detail grid),
// "Show on Map", the stations page with its statistics, and screenshots in both appearances.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <memory>
#include <string>
#include <vector>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "tests/ui/weather/weather_store_builder.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/search_field.h"
#include "ui/weather/category_chip.h"
#include "ui/weather/detail_grid.h"
#include "ui/weather/flight_category_badge.h"
#include "ui/weather/grid_row.h"
#include "ui/weather/product_row.h"
#include "ui/weather/station_row.h"
#include "ui/weather/statistics_rows.h"
#include "ui/weather/weather_empty_state.h"
#include "ui/weather/weather_view.h"

namespace weather_view_test {

using Panel = QelMapController::Panel;
using Category = QelFisbCategory;

// Holds a world, a host widget, a hand-made store and the panel under test. A test fills b first
// and then calls view(), which builds the panel over it; tests that change b later call refresh()
// or setCategory() before they look at the rows.
class WeatherView : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  // The world comes first because the panel built later is given a reference to it. Opening the
  // weather panel in the controller lets the "Show on Map" tests see it being closed.
  WeatherView() {
    makeWorld();
    controller = new QelMapController(&host);
    controller->setPanel(Panel::weather);
  }

  // Builds the panel on the first call and returns the same one after that, so everything a test
  // files in b before its first view() is there when the panel first reads the store.
  QelWeatherView& view() {
    if (!panel) {
      panel = new QelWeatherView(*world, *controller, &host);
      panel->setAirports(qelWeatherTestAirports());
      // The source takes a new snapshot whenever it is asked, so the panel can see later changes
      // to b without being given a new source.
      panel->setStoreSource([this] { return b.snapshot(); });
      panel->resize(400, 700);
      host.resize(400, 700);
      host.show();
    }
    return *panel;
  }

  // Times in the store are set relative to the world's clock; a report filed at now() - 90 shows
  // as 1m in its row.
  QelDate now() { return clock->now(); }

  std::vector<std::string> keys() { return view().rowKeys(); }

  // A usual store: one station, two METARs, a TAF, an AIRMET with a graphic, a grid with blocks.
  void fill() {
    b.station(1234, 0, 0, now() - 2, 4);
    // low refers to the stored product, so the report attached below ends up in the store.
    auto& low = b.product("m-low", QelFisbKind::metar, now() - 90, "METAR KBBB 121853Z 18005KT 10SM BKN004", "KBBB");
    QelMetar metar;
    metar.type = "METAR";
    metar.station = "KBBB";
    metar.elements.visibility = 10;
    // The broken layer at 400 feet is what makes this LIFR, which means a ceiling below 500 feet;
    // the visibility of 10 miles alone would be VFR.
    metar.elements.clouds.push_back({"BKN", 400, std::nullopt});
    low.report = metar;
    // Newer than m-low but farther away, so the expected order tells distance from age. It has
    // markup in its text and no decoded report, for the plain-text and missing-badge checks.
    b.product("m-far", QelFisbKind::metar, now() - 30, "METAR KCCC 121853Z <b>bold</b>", "KCCC");
    b.product("t", QelFisbKind::taf, now() - 600, "TAF KAAA", "KAAA").report = QelTaf{};
    // No text is given, so the row has only its graphic to go by. The record has no vertices until
    // a test adds them.
    auto& airmet = b.product("a", QelFisbKind::airmet, now() - 5);
    QelFisbGraphicRecord record;
    record.reportNumber = 1;
    airmet.graphics.push_back(record);
    b.grid(QelFisbKind::nexradRegional, std::nullopt, 2);
  }

  QWidget host;
  QelWeatherStoreBuilder b;
  QelMapController* controller = nullptr;
  // Null until the first call of view().
  QelWeatherView* panel = nullptr;
};

// grid() leaves lastUplink alone, so the store holds a grid but has no last uplink. Graphics
// therefore has something to list and must still show the empty state.
TEST_F(WeatherView, WithoutUplinksEveryCategoryShowsTheEmptyState) {
  b.grid(QelFisbKind::icingLow, 3000, 1);
  for (const Category c : {Category::metar, Category::graphics, Category::stations, Category::other}) {
    view().setCategory(c);
    ASSERT_TRUE(view().showsEmptyState());
    EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "titleLabel")->text(), QStringLiteral("No FIS-B Yet"));
    EXPECT_EQ(qelChild<QelWeatherEmptyState>(view(), "emptyState")->symbol(), "cloud.sun");
  }
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "descriptionLabel")->text(),
            QStringLiteral("Weather, TFRs and NOTAMs appear here as the receiver hears FAA ground stations on 978 MHz. "
                           "They broadcast across the United States; elsewhere there's nothing to hear."));
  EXPECT_EQ(view().header()->subtitleLabel()->text(), QStringLiteral("No uplinks yet"));
  // The chip counts the grid in the store even while the page shows the empty state.
  EXPECT_EQ(view().chip(Category::graphics)->countText(), QStringLiteral("1"));
}

TEST_F(WeatherView, ChipsCountAndTheChosenCategoryIsStored) {
  fill();
  view().refresh();
  EXPECT_EQ(view().header()->subtitleLabel()->text(), QStringLiteral("From 1 ground station, last uplink now"));
  EXPECT_EQ(view().chip(Category::metar)->countText(), QStringLiteral("2"));
  // A count of zero leaves the chip blank instead of showing 0.
  EXPECT_EQ(view().chip(Category::pirep)->countText(), QString());
  EXPECT_TRUE(view().chip(Category::metar)->isSelected());
  // Nearest first from the station at 0, 0.
  EXPECT_EQ(keys(), (std::vector<std::string>{"product:m-low", "product:m-far"}));

  // Clicks instead of calling setCategory(), so the chip's link to the panel is tested too.
  QTest::mouseClick(view().chip(Category::pirep), Qt::LeftButton);
  EXPECT_EQ(view().category(), Category::pirep);
  EXPECT_TRUE(view().chip(Category::pirep)->isSelected());
  EXPECT_FALSE(view().chip(Category::metar)->isSelected());
  // The setting holds the category's display name. Changing that name would make stored choices
  // unknown and send them back to METARs, as the end of this test shows.
  EXPECT_EQ(world->settings().settings().string(QStringLiteral("weatherCategory")), QStringLiteral("PIREPs"));
  // An empty category: "None Now".
  ASSERT_TRUE(view().showsEmptyState());
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "titleLabel")->text(), QStringLiteral("None Now"));
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "descriptionLabel")->text(),
            QStringLiteral("Nothing in PIREPs has been heard, or it has expired."));
  // Blanks only: a search all the same.
  qelChild<QelSearchField>(view(), "searchField")->setText(QStringLiteral("  "));
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "titleLabel")->text(), QStringLiteral("No Matches"));
  // The message quotes the search as typed, with both blanks kept.
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelWeatherEmptyState>(view(), "emptyState"), "descriptionLabel")->text(),
            QStringLiteral("Nothing in PIREPs matches \u201c  \u201d."));

  // A new panel comes back to the stored category; an unknown stored value gives METARs.
  QelWeatherView again(*world, *controller);
  EXPECT_EQ(again.category(), Category::pirep);
  // Changed under a panel that already exists: category() must follow the setting, not a value
  // kept from construction.
  world->settings().settings().setString(QStringLiteral("weatherCategory"), QStringLiteral("Nonsense"));
  EXPECT_EQ(again.category(), Category::metar);
}

TEST_F(WeatherView, UnknownProductsIgnoreTheSearch) {
  fill();
  b.product("o", QelFisbKind::otherText, now(), "SOMETHING");
  // 413 is a product the app knows, so it gets no row here. 200 and 99 are filed out of order to
  // show that the list goes by number.
  b.count(413, 4);
  b.count(200, 2);
  b.count(99, 1);
  view().setCategory(Category::other);
  // One text product and two unknown numbers: 1 + 2 = 3.
  EXPECT_EQ(view().chip(Category::other)->countText(), QStringLiteral("3"));
  qelChild<QelSearchField>(view(), "searchField")->setText(QStringLiteral("no such thing"));
  EXPECT_EQ(keys(), (std::vector<std::string>{"section:Products this app doesn't know", "count:99", "count:200"}));
  auto* row = qobject_cast<QelProductCountRow*>(view().row("count:99"));
  ASSERT_NE(row, nullptr);
  // With no name known for 99, the title falls back on the number itself.
  EXPECT_EQ(qelChild<QLabel>(row, "titleLabel")->text(), QStringLiteral("99, Product 99"));
  qelChild<QelSearchField>(view(), "searchField")->setText(QString());
  // With the search cleared the text product returns, ahead of the section.
  EXPECT_EQ(keys().front(), "product:o");
}

// The panel keeps open rows as a set of keys, product ids and station keys together, so a row
// built again after a switch finds its state there.
TEST_F(WeatherView, OpenRowsSurviveCategorySwitchesAndShowTheirDetails) {
  fill();
  view().refresh();
  auto* row = view().productRow("m-low");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(qelChild<QelWeatherChevron>(row, "chevron")->isOpen());
  // isVisibleTo(row) asks whether the grid would show along with the row, so the answer doesn't
  // depend on the row itself being on screen.
  EXPECT_FALSE(qelChild<QelDetailGrid>(row, "detailGrid")->isVisibleTo(row));
  QTest::mouseClick(qelChild<QLabel>(row, "titleLabel"), Qt::LeftButton);  // anywhere in the header
  EXPECT_TRUE(view().expanded().contains("m-low"));
  EXPECT_TRUE(qelChild<QelWeatherChevron>(row, "chevron")->isOpen());
  EXPECT_TRUE(qelChild<QelDetailGrid>(row, "detailGrid")->isVisibleTo(row));
  EXPECT_FALSE(qelChild<QelDetailGrid>(row, "detailGrid")->sections().empty());
  EXPECT_FALSE(qelChild<QelCapsuleButton>(row, "showOnMapButton")->isVisibleTo(row));  // no graphics

  view().setCategory(Category::stations);
  // Rows belong to the page on show, so row must not be used from here on; the later checks look
  // it up anew.
  EXPECT_EQ(view().productRow("m-low"), nullptr);
  // A station's key is its id with "station-" in front, which tells it from the product ids in the
  // shared set.
  view().toggleExpanded(QelWeatherStationRow::key(b.store.stations->at(1234)));
  EXPECT_TRUE(view().expanded().contains("station-1234"));
  view().setCategory(Category::metar);
  ASSERT_NE(view().productRow("m-low"), nullptr);
  EXPECT_TRUE(qelChild<QelWeatherChevron>(view().productRow("m-low"), "chevron")->isOpen());
  EXPECT_FALSE(qelChild<QelWeatherChevron>(view().productRow("m-far"), "chevron")->isOpen());
  // The age label is part of the header too, so this click closes the row. Only the key of m-low
  // may go.
  QTest::mouseClick(qelChild<QLabel>(view().productRow("m-low"), "ageLabel"), Qt::LeftButton);
  EXPECT_FALSE(view().expanded().contains("m-low"));
  EXPECT_TRUE(view().expanded().contains("station-1234"));
}

TEST_F(WeatherView, ProductRowsShowAirTextPlainlyWithBadgeAndAge) {
  fill();
  // Six lines, two more than a closed row shows, and a location that isn't in the test directory.
  b.product("long", QelFisbKind::metar, now(), std::string(40, 'x') + "\nline2\nline3\nline4\nline5\nline6", "ZZZZ");
  view().refresh();
  auto* low = view().productRow("m-low");
  auto* far = view().productRow("m-far");
  ASSERT_TRUE(low && far);
  // 90 seconds is 1.5 minutes and shows as 1m: the age is cut down to whole minutes, not rounded
  // up.
  EXPECT_EQ(qelChild<QLabel>(low, "ageLabel")->text(), QStringLiteral("1m"));
  EXPECT_EQ(qelChild<QLabel>(far, "ageLabel")->text(), QStringLiteral("30s"));
  // KBBB finds the directory entry BBB. Each word of the name gets a capital, and the run of three
  // spaces is kept.
  EXPECT_EQ(qelChild<QLabel>(low, "airportLabel")->text(), QStringLiteral("Bravo County   Regional"));
  EXPECT_TRUE(low->badge()->isVisibleTo(low));
  EXPECT_EQ(low->badge()->text(), QStringLiteral("LIFR"));
  EXPECT_EQ(low->badge()->accessibleName(), QStringLiteral("Flight category LIFR"));
  EXPECT_FALSE(far->badge()->isVisibleTo(far));  // no decoded report
  // A QLabel left at its default AutoText would take the markup in this report for rich text and
  // hide the tags, so these labels must be set to plain text.
  for (QLabel* label : {qelChild<QLabel>(far, "bodyLabel"), qelChild<QLabel>(far, "titleLabel"), qelChild<QLabel>(far, "summaryLabel"), qelChild<QLabel>(far, "airportLabel")})
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(qelChild<QLabel>(far, "bodyLabel")->text(), QStringLiteral("METAR KCCC 121853Z <b>bold</b>"));
  EXPECT_TRUE(qelChild<QLabel>(far, "bodyLabel")->textInteractionFlags() & Qt::TextSelectableByMouse);

  // Four lines while closed, all of them while open.
  auto* longRow = view().productRow("long");
  ASSERT_NE(longRow, nullptr);
  const int lineHeight = QFontMetrics(qelChild<QLabel>(longRow, "bodyLabel")->font()).lineSpacing();
  // Four lines in the label's own font, with two pixels to spare.
  EXPECT_LE(qelChild<QLabel>(longRow, "bodyLabel")->maximumHeight(), lineHeight * 4 + 2);
  view().toggleExpanded("long");
  // QWIDGETSIZE_MAX is Qt's value for no limit. The row is not looked up again, because opening it
  // changes the same widget.
  EXPECT_EQ(qelChild<QLabel>(longRow, "bodyLabel")->maximumHeight(), QWIDGETSIZE_MAX);

  // A long token from the air never widens the list.
  b.product("wide", QelFisbKind::metar, now(), std::string(400, 'W'), "ZZZZ");
  // The panel has already built its rows, so the new product needs a refresh to get one.
  view().refresh();
  // 400 letters without a space offer no place to wrap. A label that asked for their whole width
  // would push the content past the panel's 400 pixels.
  EXPECT_LE(qelChild<QScrollArea>(view(), "listArea")->widget()->minimumSizeHint().width(), 400);

  view().setCategory(Category::taf);
  // This product has a decoded report as well, but a TAF gets no flight category, so the badge
  // stays hidden.
  EXPECT_FALSE(view().productRow("t")->badge()->isVisibleTo(view().productRow("t")));
}

TEST_F(WeatherView, GraphicProductsOfferShowOnMapWhichClosesThePanel) {
  fill();
  // Edited before the first view(), so the panel's first snapshot already has the two points.
  auto& airmet = b.store.products.edit()["a"].edit();
  QelFisbGraphicRecord& record = airmet.graphics.front();
  // Vertices take longitude first, QelLocation latitude first. The middle of the two points is
  // latitude (10 + 12) / 2 = 11 and longitude (20 + 24) / 2 = 22, the centre expected below.
  record.vertices = {QelFisbVertex::point(20, 10, 0), QelFisbVertex::point(24, 12, 0)};
  view().setCategory(Category::advisories);
  auto* row = view().productRow("a");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(qelChild<QLabel>(row, "bodyLabel")->text(), QStringLiteral("Graphic overlay only; the text hasn't been heard yet."));
  view().toggleExpanded("a");
  ASSERT_TRUE(qelChild<QelCapsuleButton>(row, "showOnMapButton")->isVisibleTo(row));
  QTest::mouseClick(qelChild<QelCapsuleButton>(row, "showOnMapButton"), Qt::LeftButton);
  ASSERT_TRUE(controller->cameraRequest().has_value());
  EXPECT_EQ(controller->cameraRequest()->action, QelMapController::CameraAction::show(QelLocation{11, 22}, 300));
  EXPECT_EQ(controller->panel(), std::nullopt);
}

TEST_F(WeatherView, StationsPageListsStationsThenTheStatistics) {
  fill();
  b.station(99, 1, 1, now() - 5, 15);
  // 7 is filed before 0, just as 413 is counted before 11 below, so the expected order can't be
  // the order of filing.
  b.store.frameCounts.edit()[7] = 3;
  b.store.frameCounts.edit()[0] = 12;
  b.store.assembledFiles = 2;
  b.count(413, 4);
  b.count(11, 1);
  view().setCategory(Category::stations);
  // Station 1234 comes before 99, so stations aren't ordered by number, while products and frames
  // are. The cancellations counter gets its row although this test never sets it.
  EXPECT_EQ(keys(), (std::vector<std::string>{"section:Ground stations", "station:station-1234", "station:station-99",
                                              "section:Products heard", "count:11", "count:413", "section:Frames heard",
                                              "frame:0", "frame:7", "counter:files", "counter:cancellations"}));
  auto* station = view().stationRow(1234);
  ASSERT_NE(station, nullptr);
  // The 4 given as tier in fill() is shown as S1, and the single uplink is the value the builder
  // sets.
  EXPECT_EQ(qelChild<QLabel>(station, "lineLabel")->text(), QStringLiteral("Tier S1 \u00b7 0.0 a second \u00b7 1 uplinks"));
  // A closed station row hides the map button; the click on the title below opens the row and
  // brings it up.
  EXPECT_FALSE(qelChild<QelCapsuleButton>(station, "showOnMapButton")->isVisibleTo(station));
  QTest::mouseClick(qelChild<QLabel>(station, "titleLabel"), Qt::LeftButton);
  EXPECT_TRUE(view().expanded().contains("station-1234"));
  ASSERT_TRUE(qelChild<QelCapsuleButton>(station, "showOnMapButton")->isVisibleTo(station));
  QTest::mouseClick(qelChild<QelCapsuleButton>(station, "showOnMapButton"), Qt::LeftButton);
  EXPECT_EQ(controller->cameraRequest()->action, QelMapController::CameraAction::show(QelLocation{0, 0}, 1500));
  EXPECT_EQ(controller->panel(), std::nullopt);
  auto* frame = qobject_cast<QelCounterRow*>(view().row("frame:7"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->label()->text(), QStringLiteral("7, Reserved (7)"));
  EXPECT_EQ(qelChild<QLabel>(frame, "valueLabel")->text(), QStringLiteral("3"));
  auto* files = qobject_cast<QelCounterRow*>(view().row("counter:files"));
  EXPECT_EQ(files->label()->text(), QStringLiteral("Product files put together from segments"));
  EXPECT_EQ(qelChild<QLabel>(files, "valueLabel")->text(), QStringLiteral("2"));
}

// A grid can have been heard and still hold no blocks to draw. It gets a row but isn't counted in
// the chip: the NEXRAD grid with two blocks gives the count of 1, and both grids together give two
// rows.
TEST_F(WeatherView, GraphicsPageListsEveryGridAndCountsOnlyThoseWithBlocks) {
  fill();
  b.grid(QelFisbKind::icingLow, 6000, 0).blocksHeard = 4;
  view().setCategory(Category::graphics);
  EXPECT_EQ(view().chip(Category::graphics)->countText(), QStringLiteral("1"));
  ASSERT_EQ(keys().size(), 2u);
  // The id has to be made just as the builder makes it, from 63 plus the kind and from the
  // altitude.
  auto* empty = view().gridRow(QelFisbGrid::makeId(63 + int(QelFisbKind::icingLow), 6000));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(qelChild<QLabel>(empty, "countLabel")->text(), QStringLiteral("Nothing to show \u00b7 4 blocks heard"));
}

// Every page in both appearances, saved for a look (also under /tmp): METARs with an open row,
// advisories with a graphic, grids, the stations page with its statistics, and Other with the
// unknown products.
TEST_F(WeatherView, Screenshots) {
  fill();
  b.station(99, 38.25, -97.5, now() - 7, 13).recent.assign(24, now());
  QelMetar near;
  near.type = "METAR";
  near.station = "KAAA";
  near.elements.visibility = 3;
  // The overcast at 800 feet makes this IFR. The visibility of 3 miles alone would be MVFR, and
  // the worse of the two counts.
  near.elements.clouds.push_back({"OVC", 800, std::nullopt});
  near.temperature = 12;
  near.altimeterInHg = 29.92;
  b.product("m-near", QelFisbKind::metar, now() - 400, "METAR KAAA 121853Z 27012G20KT 3SM -RA OVC008 12/10 A2992", "KAAA")
      .report = near;
  auto& tfr = b.product("n", QelFisbKind::notamTfr, now() - 2000, "!FDC 4/1234 ZMP MN..AIRSPACE TEMPORARY FLIGHT RESTRICTIONS WI AN AREA DEFINED AS 5NM RADIUS", "MSP");
  tfr.graphics.resize(1);
  b.grid(QelFisbKind::icingLow, 6000, 0).blocksHeard = 3;
  b.grid(QelFisbKind::cloudTops, std::nullopt, 14);
  auto& c = b.count(413, 1234);
  c.bytes = 123456;
  c.lastBytes = 301;
  c.lastHeard = now() - 2;
  c.lastStation = 1234;
  c.lastProductTime = now() - 60;
  auto& odd = b.count(57, 3);
  odd.invalid = 2;
  // The angle brackets are there to be seen in the picture; as rich text they could be taken for a
  // tag and vanish.
  odd.lastProblem = "unknown <record> format";
  odd.lastHeard = now() - 125;
  b.store.frameCounts.edit()[0] = 5120;
  b.store.frameCounts.edit()[14] = 17;
  b.store.cancellations = 4;
  b.product("o", QelFisbKind::otherText, now() - 50, "SOME OTHER TEXT PRODUCT");

  // Both are opened once before the loop. Their keys survive the category switches, so each shows
  // open whenever its page comes round.
  view().toggleExpanded("m-low");
  view().toggleExpanded("station-99");
  host.resize(400, 820);
  view().resize(400, 820);
  for (const bool dark : {false, true}) {
    // Set on the host because Qt hands a palette down to child widgets. The light round comes
    // first, with a default palette.
    host.setPalette(dark ? qelDarkTestPalette() : QPalette());
    for (const Category category : {Category::metar, Category::advisories, Category::notams, Category::graphics,
                                    Category::stations, Category::other}) {
      view().setCategory(category);
      // Layout and paint events queued by the switch have to run before the picture is taken.
      QCoreApplication::processEvents();
      const QString name = QStringLiteral("weather_%1_%2")
                               .arg(QString::fromStdString(std::string(qelFisbCategoryToString(category))).remove(u' '))
                               .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      const QImage image = qelSaveScreenshot(view(), name);
      image.save(QStringLiteral("/tmp/") + name + QStringLiteral(".png"));
      // Tests only that something is drawn in the band from y = 150 to 349; no picture is compared
      // with a stored one.
      EXPECT_TRUE(qelHasDrawing(image, QRect(0, 150, 400, 200))) << name.toStdString();
    }
  }
}

TEST(DetailGrid, ShowsEverySectionRowAndValueAsGiven) {
  // A plain TEST has no fixture to create the application, and Qt needs one before the first
  // widget.
  qelEnsureWidgetsTestApplication();
  // One section with an empty value, one without a title and one without rows.
  QelDetailGrid grid({{"Report", {{"Station", "KAAA"}, {"Empty", ""}}}, {"", {{"Only", "row"}}}, {"No rows", {}}});
  ASSERT_NE(grid.titleLabel(0), nullptr);
  EXPECT_EQ(grid.titleLabel(0)->text(), QStringLiteral("Report"));
  // The capitals come from the font alone, so text() still gives the title as written.
  EXPECT_EQ(grid.titleLabel(0)->font().capitalization(), QFont::AllUppercase);
  EXPECT_EQ(grid.rowLabel(0, 1)->text(), QStringLiteral("Empty"));
  EXPECT_EQ(grid.valueLabel(0, 1)->text(), QString());
  EXPECT_EQ(grid.valueLabel(1, 0)->text(), QStringLiteral("row"));
  EXPECT_NE(grid.titleLabel(2), nullptr);
  // Asking for a row that doesn't exist gives null, though the section's title label is there.
  EXPECT_EQ(grid.rowLabel(2, 0), nullptr);
  EXPECT_EQ(grid.valueLabel(0, 0)->textFormat(), Qt::PlainText);
  QelDetailGrid none;
  // Even without sections the grid asks for 8 pixels of height.
  EXPECT_EQ(none.sizeHint().height(), 8);
}

TEST(FlightCategoryBadge, TextAndColourPerCategory) {
  qelEnsureWidgetsTestApplication();
  const std::vector<std::pair<QelFlightCategory, QRgb>> colours = {{QelFlightCategory::vfr, 0x1F9D55},
                                                                   {QelFlightCategory::mvfr, 0x1A6CF5},
                                                                   {QelFlightCategory::ifr, 0xD93636},
                                                                   {QelFlightCategory::lifr, 0xB0279E}};
  for (const auto& [category, rgb] : colours) {
    QelFlightCategoryBadge badge(category);
    EXPECT_EQ(badge.text().toStdString(), qelFlightCategoryToString(category));
    // rgb() includes the alpha byte, and the mask leaves just the colour: 0xFF1F9D55 becomes
    // 0x1F9D55.
    EXPECT_EQ(QelFlightCategoryBadge::color(category).rgb() & 0xFFFFFF, rgb);
    const QImage image = badge.grab().toImage();
    // Two pixels in from the left at half height, the picture must show the background colour and
    // not a letter.
    EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb() & 0xFFFFFF, rgb);
  }
  EXPECT_EQ(QelFlightCategoryBadge(QelFlightCategory::mvfr).accessibleName(), QStringLiteral("Flight category MVFR"));
}

}  // namespace weather_view_test
