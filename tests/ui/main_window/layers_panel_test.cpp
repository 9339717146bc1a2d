// The Layers panel over a live world: which sections and tiles it shows for what is configured,
// each switch written to the stored settings (and a republication where the tracks must be
// filtered again), the per-source visibility flags, and closing through the window's controller.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/toggle_tile.h"
#include "ui/main_window/layers_source_row.h"
#include "ui/main_window/layers_tile_grid.h"
#include "ui/main_window/map_layers_panel.h"

namespace {

using Key = QelWorldSettings::Key;
using Section = QelMapLayersView::Section;
using Type = QelNetworkConfigType;

TEST(LayersTileGrid, FitsAsManyColumnsOfAtLeastTheMinimumAsTheWidthAllows) {
  const QelLayersTileGrid::Columns columns{92, 8};
  const struct {
    int width;
    int count;
  } cases[] = {{0, 1}, {50, 1}, {92, 1}, {191, 1}, {192, 2}, {291, 2}, {292, 3}, {328, 3}, {392, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(QelLayersTileGrid::columnCount(c.width, columns), c.count) << c.width;
    if (c.width >= 92) {
      EXPECT_GE(QelLayersTileGrid::columnWidth(c.width, c.count, columns), 92.0) << c.width;
    }
  }
  EXPECT_DOUBLE_EQ(QelLayersTileGrid::columnWidth(328, 3, columns), 104.0);
}

// The widgets application must exist before the world fixture makes a plain one.
class WidgetsLayers : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  WidgetsLayers() {
    makeWorld();
    controller = std::make_unique<QelMapController>();
  }

  QelMapLayersView& open() {
    view = std::make_unique<QelMapLayersView>(*world, *controller, QelLayersTileGrid::Columns{92, 8});
    view->resize(360, 470);
    view->show();
    return *view;
  }

  std::vector<QString> titles(Section section) const {
    std::vector<QString> texts;
    for (QelToggleTile* tile : view->shownTiles(section)) texts.push_back(tile->text());
    return texts;
  }

  std::unique_ptr<QelMapController> controller;
  std::unique_ptr<QelMapLayersView> view;
};

TEST_F(WidgetsLayers, FirstLaunchWithoutSources) {
  open();
  EXPECT_EQ(qelChild<QLabel>(view->header(), "titleLabel")->text(), QStringLiteral("Layers"));
  EXPECT_TRUE(view->hasSection(Section::map));
  EXPECT_TRUE(view->hasSection(Section::traffic));
  EXPECT_FALSE(view->hasSection(Section::weather));
  EXPECT_FALSE(view->hasSection(Section::sources));
  EXPECT_EQ(titles(Section::map), (std::vector<QString>{"Borders", "Roads", "Airports"}));
  EXPECT_EQ(titles(Section::traffic),
            (std::vector<QString>{"Labels", "Trails", "Inactive", "Objects", "Operators", "My Location"}));
  // Every tile starts on but Operators (and Advisories, not shown here).
  for (const Section section : {Section::map, Section::traffic})
    for (const QelMapLayersView::Tile& tile : QelMapLayersView::tiles(section))
      if (QelToggleTile* shown = view->tile(tile.key)) {
        EXPECT_EQ(shown->isOn(), tile.key != Key::showOperators) << tile.title;
      }
  EXPECT_FALSE(world->setting(Key::showAdvisories));
}

TEST_F(WidgetsLayers, SectionsFollowTheConfiguredSources) {
  // Only FIS-B: weather overlays, but no source rows (FIS-B sources are never listed).
  world->setNetworkConfigs({source(Type::fisbTcp, "FIS-B", 30979), source(Type::fisbBle, "FIS-B 2", 0, false)});
  open();
  EXPECT_TRUE(view->hasSection(Section::weather));
  EXPECT_FALSE(view->hasSection(Section::sources));
  EXPECT_EQ(titles(Section::weather), (std::vector<QString>{"Radar", "Lightning", "TFRs", "Advisories"}));
  EXPECT_FALSE(view->tile(Key::showAdvisories)->isOn());

  // A disabled internet source brings the Internet tile after My Location; the panel follows the
  // configured list while it is open.
  const auto internet = source(Type::aprsIs, "APRS-IS", 14580, false);
  world->setNetworkConfigs({source(Type::fisbTcp, "FIS-B", 30979), internet});
  EXPECT_EQ(titles(Section::traffic).back(), QStringLiteral("Internet"));
  ASSERT_TRUE(view->hasSection(Section::sources));
  ASSERT_EQ(view->sourceRows().size(), 1u);
  EXPECT_EQ(view->sourceRows()[0]->sourceId(), internet.id);
}

TEST_F(WidgetsLayers, TilesWriteTheirSettingsAndObjectsRepublishes) {
  const auto receiver = source(Type::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({receiver});
  QelWaypoint waypoint;
  waypoint.id = QelUuid::random().text();
  waypoint.created = clock->now();
  waypoint.sender = "A1B2C3";
  waypoint.location = QelLocation{52.0, 4.0};
  world->reports().ingest(waypoint, QelWorldSourceName::adsb, receiver);
  advance(2);
  open();

  // A republication shows as a pending publication on the world's delay queue.
  ASSERT_EQ(world->delays().pendingCount(), 0u);
  view->tile(Key::showBoundaries)->click();
  EXPECT_FALSE(world->setting(Key::showBoundaries));
  EXPECT_FALSE(QelWorldSettings(*settings).showBoundaries());
  EXPECT_EQ(world->delays().pendingCount(), 0u);

  view->tile(Key::showObjects)->click();
  EXPECT_FALSE(world->setting(Key::showObjects));
  EXPECT_GT(world->delays().pendingCount(), 0u);
  advance(2);

  // Operators is off until set; set here, it is stored as true.
  view->tile(Key::showOperators)->click();
  EXPECT_TRUE(world->setting(Key::showOperators));

  // A change made elsewhere (the Map menu) shows on the tile.
  world->setSetting(Key::showLabels, false);
  EXPECT_FALSE(view->tile(Key::showLabels)->isOn());
}

TEST_F(WidgetsLayers, SourceRowsSwitchTheVisibleFlag) {
  const auto box = source(Type::adsbTcp, "Box", 30047);
  const auto off = source(Type::aisTcp, "Harbour", 10110, false);
  const auto internet = source(Type::ognAprs, "OGN", 14580, true);
  world->setNetworkConfigs({box, source(Type::fisbTcp, "FIS-B", 30979), off, internet});
  open();
  ASSERT_EQ(view->sourceRows().size(), 3u);
  // Only the last listed row goes without a divider.
  EXPECT_TRUE(view->sourceRow(box.id)->hasDivider());
  EXPECT_TRUE(view->sourceRow(off.id)->hasDivider());
  EXPECT_FALSE(view->sourceRow(internet.id)->hasDivider());

  // Never set: shown as on. A disabled source cannot be switched.
  EXPECT_TRUE(qelChild<QelLayersSwitch>(view->sourceRow(box.id), "toggle")->isChecked());
  EXPECT_TRUE(qelChild<QelLayersSwitch>(view->sourceRow(box.id), "toggle")->isEnabled());
  EXPECT_FALSE(qelChild<QelLayersSwitch>(view->sourceRow(off.id), "toggle")->isEnabled());
  EXPECT_FALSE(qelChild<QelLayersSwitch>(view->sourceRow(off.id), "toggle")->isChecked());  // its layer shows nothing
  EXPECT_DOUBLE_EQ(view->sourceRow(off.id)->contentOpacity(), 0.5);

  // An enabled internet source follows the internet switch.
  EXPECT_TRUE(qelChild<QelLayersSwitch>(view->sourceRow(internet.id), "toggle")->isEnabled());
  world->setInternetSourcesEnabled(false);
  EXPECT_FALSE(qelChild<QelLayersSwitch>(view->sourceRow(internet.id), "toggle")->isEnabled());
  EXPECT_FALSE(qelChild<QelLayersSwitch>(view->sourceRow(internet.id), "toggle")->isChecked());
  EXPECT_DOUBLE_EQ(view->sourceRow(internet.id)->contentOpacity(), 0.5);
  world->setInternetSourcesEnabled(true);
  EXPECT_TRUE(qelChild<QelLayersSwitch>(view->sourceRow(internet.id), "toggle")->isEnabled());
  EXPECT_TRUE(qelChild<QelLayersSwitch>(view->sourceRow(internet.id), "toggle")->isChecked());

  // Off, then on again: the flag is stored as true, not dropped; the tracks are republished.
  const auto stored = [&](const QelUuid& id) {
    for (const auto& config : world->networkConfigs())
      if (config.id == id) return config.visible;
    return std::optional<bool>();
  };
  qelChild<QelLayersSwitch>(view->sourceRow(box.id), "toggle")->click();
  EXPECT_EQ(stored(box.id), std::optional<bool>(false));
  EXPECT_FALSE(qelChild<QelLayersSwitch>(view->sourceRow(box.id), "toggle")->isChecked());
  EXPECT_GT(world->delays().pendingCount(), 0u);
  qelChild<QelLayersSwitch>(view->sourceRow(box.id), "toggle")->click();
  EXPECT_EQ(stored(box.id), std::optional<bool>(true));
  EXPECT_EQ(stored(off.id), std::nullopt);

  // A source removed meanwhile: nothing is stored.
  int changes = 0;
  QObject::connect(world.get(), &QelWorld::networkConfigsChanged, [&] { ++changes; });
  QelMapLayersView::setSourceVisible(*world, QelUuid::random(), false);
  EXPECT_EQ(changes, 0);
}

TEST_F(WidgetsLayers, CloseClearsTheOpenPanel) {
  controller->setPanel(QelMapController::Panel::layers);
  open();
  Q_EMIT view->header()->closeRequested();
  EXPECT_EQ(controller->panel(), std::nullopt);
}

TEST_F(WidgetsLayers, Screenshots) {
  world->setNetworkConfigs({source(Type::adsbTcp, "Roof box", 30047), source(Type::fisbTcp, "FIS-B", 30979),
                            source(Type::aisTcp, "Harbour receiver with a long name", 10110, false),
                            source(Type::aprsIs, "APRS-IS", 14580)});
  world->setSetting(Key::showTrails, false);
  open();
  view->resize(360, 900);
  for (const bool dark : {false, true}) {
    const QPalette palette = dark ? qelDarkTestPalette() : QApplication::palette();
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    const QImage picture = qelSaveScreenshot(*view, dark ? QStringLiteral("layers_panel_dark")
                                                         : QStringLiteral("layers_panel_light"));
    EXPECT_TRUE(qelHasDrawing(picture, picture.rect()));
  }
}

}  // namespace
