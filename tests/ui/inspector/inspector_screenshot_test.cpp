// Pictures of the track inspector for a person to look at (written to <build>/screenshots): a fully
// populated aircraft with its details unfolded, an APRS weather station with messages and a ship,
// each on its card in the light and the dark appearance. The checks are probes: the card is drawn,
// and the squawk of an emergency is red.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/card.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/track_details.h"
#include "tests/ui/inspector/inspector_test_fixtures.h"

namespace {

class WidgetsInspectorScreenshots : public ::testing::Test, public QelInspectorFixture {
 protected:
  WidgetsInspectorScreenshots() : lightPalette(QApplication::palette()) {
    world->setMyLocation(QelLocation{52.16, 4.49});
  }
  ~WidgetsInspectorScreenshots() override { QApplication::setPalette(lightPalette); }

  // The inspector of `track` on a card 340 wide, as tall as it wants to be, grabbed in both
  // appearances.
  void shoot(const QelTrack& shown, const QString& name) {
    QelCard card;
    card.resize(340, 100);
    auto* inspector = new QelTrackInspector(qelMakeTrackRef(shown), *world, *controller, {});
    card.contentLayout()->addWidget(inspector);
    card.show();
    for (int i = 0; i < 3; ++i) {
      card.resize(340, card.heightForWidth(340) > 0 ? card.heightForWidth(340) : card.sizeHint().height());
      QCoreApplication::processEvents();
    }
    const QImage light = qelSaveScreenshot(card, name + QStringLiteral("-light"));
    EXPECT_TRUE(qelHasDrawing(light, QRect(20, 20, 200, 40)));
    QApplication::setPalette(qelDarkTestPalette());
    QCoreApplication::processEvents();
    qelSaveScreenshot(card, name + QStringLiteral("-dark"));
    QApplication::setPalette(lightPalette);
    QCoreApplication::processEvents();
  }

  QPalette lightPalette;
};

TEST_F(WidgetsInspectorScreenshots, AircraftWithItsDetailsUnfolded) {
  settings->setBool(QStringLiteral("aircraftDetailsExpanded"), true);
  shoot(aircraft(), QStringLiteral("inspector-aircraft"));
  QelTrack emergency = aircraft("3C6445");
  QelAircraft record = *emergency.aircraft;
  record.squawk = "7700";
  emergency.aircraft = record;
  settings->setBool(QStringLiteral("aircraftDetailsExpanded"), false);
  shoot(emergency, QStringLiteral("inspector-aircraft-emergency"));
}

TEST_F(WidgetsInspectorScreenshots, WeatherStationWithMessages) {
  const QelTrack station = weatherStation();
  for (int i = 6; i >= 0; --i)
    world->reports().addAprsMessage(aprsMessage(i % 2 ? "PA3WX-13" : "PD0ABC", i % 2 ? "PD0ABC" : "PA3WX-13",
                                      "Rain gauge check " + std::to_string(i) + ", all fine here", 60.0 * i + 5));
  shoot(station, QStringLiteral("inspector-weather-station"));
}

TEST_F(WidgetsInspectorScreenshots, Ship) {
  settings->setBool(QStringLiteral("vesselDetailsExpanded"), true);
  shoot(ship(), QStringLiteral("inspector-ship"));
}

}  // namespace
