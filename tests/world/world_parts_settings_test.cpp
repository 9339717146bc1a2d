/*
 * Runs the world's on/off switches and its list of network sources against a real settings file in
 * a temporary folder. The fixture listens to both change signals and collects them in `changes`
 * and `configChanges`, so each test can compare what was stored, what reads back and what was
 * announced. Some tests write through `settings` or `QelSourceStore` directly to put data in place
 * that the world object did not write itself. Tests that count announcements reset the counter
 * after their preparation, since registering defaults announces changes too.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <algorithm>

#include <memory>
#include <vector>

#include "common/qt/settings.h"
#include "sources/source_store.h"
#include "tests/support/qt_application.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/world_settings.h"

namespace {

using Key = QelWorldSettings::Key;

class WorldPartsSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(folder.isValid());
    settings = std::make_unique<QelSettings>(folder.filePath("settings.ini"));
    world = std::make_unique<QelWorldSettings>(*settings);
    // Connected before any test calls `registerDefaults`, so the announcements of the defaults
    // themselves are counted as well.
    QObject::connect(world.get(), &QelWorldSettings::changed, [this](Key key) { changes.push_back(key); });
    QObject::connect(world.get(), &QelWorldSettings::networkConfigsChanged, [this] { ++configChanges; });
  }

  // Members are destroyed in reverse order: `world` goes before the `settings` it was built on,
  // and the folder holding the file goes last.
  QTemporaryDir folder;
  std::unique_ptr<QelSettings> settings;
  std::unique_ptr<QelWorldSettings> world;
  std::vector<Key> changes;
  int configChanges = 0;
};

TEST_F(WorldPartsSettingsTest, FreshInstallationHasFourteenSwitchesOnAndTwoOff) {
  world->registerDefaults();
  for (size_t i = 0; i < QelWorldSettings::kKeyCount; ++i) {
    const Key key = static_cast<Key>(i);
    // These two read as off because nothing is stored for them, which is why `contains` must be
    // false for them and true for the rest.
    const bool off = key == Key::showAdvisories || key == Key::showOperators;
    EXPECT_EQ(world->value(key), !off) << QelWorldSettings::keyName(key).toStdString();
    EXPECT_EQ(settings->contains(QelWorldSettings::keyName(key)), !off);
  }
  EXPECT_EQ(changes.size(), 14u);
  EXPECT_EQ(QelWorldSettings::keyName(Key::useCellularForInternet), "useCellularForInternet");
  EXPECT_EQ(QelWorldSettings::keyFromName("showTfrs"), Key::showTfrs);
  EXPECT_FALSE(QelWorldSettings::keyFromName("ShowTfrs"));
}

TEST_F(WorldPartsSettingsTest, RegistrationNeverReplacesAStoredValue) {
  world->setValue(Key::showLabels, false);
  // Registration goes by whether the key is present, not by whether its value makes sense as a
  // switch, so this text has to survive it.
  settings->setValue("showTrails", QVariant(QStringLiteral("garbage")));
  changes.clear();
  world->registerDefaults();
  EXPECT_FALSE(world->showLabels());
  EXPECT_EQ(settings->value("showTrails").toString(), "garbage");
  EXPECT_TRUE(world->showInactive());
  EXPECT_EQ(std::count(changes.begin(), changes.end(), Key::showLabels), 0);
}

TEST_F(WorldPartsSettingsTest, ChangesAreAnnouncedOnlyWhenTheValueChanges) {
  world->registerDefaults();
  changes.clear();
  // The default just registered is already true, so this write changes nothing.
  world->setValue(Key::showObjects, true);
  EXPECT_TRUE(changes.empty());
  world->setValue(Key::showObjects, false);
  world->setValue(Key::showObjects, false);
  EXPECT_EQ(changes, std::vector<Key>{Key::showObjects});
  // A write through the same settings by someone else is announced too.
  settings->setBool("showInternet", false);
  EXPECT_EQ(changes.back(), Key::showInternet);
  EXPECT_FALSE(world->showInternet());
}

TEST_F(WorldPartsSettingsTest, NetworkConfigsRoundTripAndCorruptDataReadsEmpty) {
  EXPECT_TRUE(world->networkConfigs().empty());
  settings->setValue("networkConfigs", QVariant(QByteArray("{not json")));
  EXPECT_TRUE(world->networkConfigs().empty());

  const auto config = world_parts_fixtures::source(QelNetworkConfigType::adsbTcp);
  // Counts from here, so that the raw write above cannot add to the one announcement expected
  // below.
  configChanges = 0;
  ASSERT_TRUE(world->setNetworkConfigs({config}));
  EXPECT_EQ(configChanges, 1);
  const auto read = world->networkConfigs();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, config.id);
  EXPECT_EQ(read[0].type, QelNetworkConfigType::adsbTcp);
}

TEST_F(WorldPartsSettingsTest, TheLocalScannerStoredUnderItsFormerNameReadsAsThisDevice) {
  auto local = QelNetworkConfig::localSource("This Computer");
  auto box = world_parts_fixtures::source(QelNetworkConfigType::adsbTcp);
  box.name = "This Computer";  // a receiver the user named so keeps its name
  // Saved through the store, not through `setNetworkConfigs`, to get the former name into the
  // settings as it is.
  ASSERT_TRUE(QelSourceStore(*settings).save({local, box}));

  const auto read = world->networkConfigs();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "This Device");
  EXPECT_EQ(read[1].name, "This Computer");
  EXPECT_EQ(QelSourceStore(*settings).load()[0].name, "This Computer");  // reading wrote nothing

  // A local source with a name other than the former one is left alone: the replacement depends on
  // both the type and the name.
  auto renamed = QelNetworkConfig::localSource("Kitchen");
  ASSERT_TRUE(world->setNetworkConfigs({renamed}));
  EXPECT_EQ(world->networkConfigs()[0].name, "Kitchen");
}

}  // namespace
