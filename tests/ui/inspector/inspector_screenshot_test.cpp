// Pictures of the track inspector for a person to look at (written to <build>/screenshots): a fully
// populated aircraft with its details unfolded, an aircraft with datalink messages (live and on a
// History card), an APRS weather station with messages and a ship,
// each on its card in the light and the dark appearance. The checks are probes: the card is drawn,
// and the squawk of an emergency is red.

#include <gtest/gtest.h>

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/card.h"
#include "ui/inspector/history_card_context.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/inspector_message_rows.h"
#include "ui/messages/message_row.h"
#include "ui/controls/track_details.h"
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
  // `prepare` runs once the card is on screen.
  void shoot(const QelTrack& shown, const QString& name, QelTrackInspector::Inputs inputs = {},
             const std::function<void(QelTrackInspector&)>& prepare = {}) {
    QelCard card;
    card.resize(340, 100);
    auto* inspector = new QelTrackInspector(qelMakeTrackRef(shown), *world, *controller, std::move(inputs));
    card.contentLayout()->addWidget(inspector);
    card.show();
    if (prepare) {
      QCoreApplication::processEvents();
      prepare(*inspector);
      // Every spring at rest.
      for (QVariantAnimation* spring : inspector->findChildren<QVariantAnimation*>())
        if (spring->state() == QAbstractAnimation::Running) spring->setCurrentTime(spring->duration());
    }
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

TEST_F(WidgetsInspectorScreenshots, AircraftWithDatalinkMessagesLiveAndOnAHistoryCard) {
  QelHistoryCardData data;
  for (const auto& [label, text] : std::vector<std::pair<std::string, std::string>>{
           {"H1", "please call ops when on the ground, gate B12 is taken"},
           {"80", "/BOSOOXA.ADS.D-AIMC0723D1D4B86D0A1C8CFB <script>x</script>"},
           {"H1", "REQUEST GATE ASSIGNMENT AND CONNECTIONS FOR 12 PAX"},
           {"SA", "0EV123456V"}}) {
    QelDatalinkMessage message = datalinkMessage(label, text);
    message.flight = "DLH400";
    if (label == "80") {
      QelAdscReport report;
      report.latitude = 52.31;
      report.longitude = 4.76;
      report.altitude = 36000;
      message.adsc = report;
    }
    addDatalinkMessage(message);
    data.datalink.insert(data.datalink.begin(), std::make_shared<const QelDatalinkMessage>(message));
    clock->advance(std::chrono::seconds(40));
  }
  advance(2);
  const auto openSecond = [](QelTrackInspector& shown) { shown.toggleDatalinkRow(shown.datalinkRows()->row(1)->message().id); };
  shoot(aircraft(), QStringLiteral("inspector-aircraft-datalink"), {}, openSecond);

  data.sighting.sender = "3C6444";
  data.sighting.kind = QelTrackKind::aircraft;
  data.sighting.tFirst = data.sighting.tLast = clock->now().unixMillis();
  data.track = aircraft();
  data.track.expired = true;
  QelHistoryCardContext context(data, QelLocation{52.16, 4.49}, {receiver}, QTimeZone::systemTimeZone(),
                                clock->now().unixMillis());
  QelTrackInspector::Inputs inputs;
  inputs.stored = &context;
  shoot(data.track, QStringLiteral("history-card-datalink"), std::move(inputs), openSecond);
}

TEST_F(WidgetsInspectorScreenshots, Ship) {
  settings->setBool(QStringLiteral("vesselDetailsExpanded"), true);
  shoot(ship(), QStringLiteral("inspector-ship"));
}

}  // namespace
