/*
 * Checks the short texts shown for an OGN contact: the summary, the identity badges, the map's
 * altitude label and the traffic list's detail line. Each test fills a few fields of a QelGlider,
 * passes it on, with a sender id where the text needs one, and compares the whole result, where
 * nullopt or an empty list means there is nothing to show. The fixture pins the number format,
 * because the expected strings contain a decimal point and a thousands comma.
 */
#include "texts/glider_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <optional>
#include <string>

#include "common/qt/default_display_locale.h"

namespace glider_texts_test {

class GliderTexts : public ::testing::Test {
 protected:
  // The default QLocale is shared by the whole process, so it is set before each test and put back
  // to the C locale afterwards; otherwise the number format would leak into later tests.
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Fields not passed here stay at their defaults, so a case shows the effect of type and
// destination call alone.
QelGlider typed(std::optional<int64_t> type, std::optional<std::string> toCall = std::nullopt) {
  QelGlider glider;
  glider.aircraftType = type;
  glider.toCall = std::move(toCall);
  return glider;
}

TEST_F(GliderTexts, WeatherStationsAndReceivers) {
  QelGlider weather;
  weather.weather = QelStationWeather();  // present even with every value absent
  EXPECT_TRUE(qelIsWeatherStation(weather));
  EXPECT_EQ(qelSummary(weather, "FW1234"), "Weather station");
  weather.toCall = "OGNDVS";
  EXPECT_EQ(qelSummary(weather, "FW1234"), "Weather station · Davis weather station");

  QelGlider withType = weather;
  // An aircraft type outranks weather data: the same record stops being a weather station.
  withType.aircraftType = 1;
  EXPECT_FALSE(qelIsWeatherStation(withType));

  QelGlider receiver = weather;
  // The receiver flag wins over both weather and type 1, and the summary then adds no device
  // family.
  receiver.isReceiver = true;
  receiver.aircraftType = 1;
  receiver.toCall = "OGNSDR";
  EXPECT_FALSE(qelIsWeatherStation(receiver));
  EXPECT_EQ(qelSummary(receiver, "Koenigsdf"), "Receiver");
}

TEST_F(GliderTexts, SummaryFromTypeCategoryAndDeviceFamily) {
  QelGlider adsb = typed(10);
  adsb.adsbCategory = "A3";
  QelGlider unnamedCategory = typed(std::nullopt);
  unnamedCategory.adsbCategory = "A0";
  unnamedCategory.toCall = "OGADSB";

  // Types 10 and 14 have no short name, so the ADS-B category or the device family has to carry
  // the summary. With the plain "APRS" call the family comes from the sender's prefix: PAW404040
  // gives PilotAware, ICA3D1234 gives nothing.
  const std::tuple<QelGlider, const char*, std::optional<std::string>> cases[] = {
      {typed(1, "OGFLR"), "FLRDDA5BA", "Glider"},
      {typed(std::nullopt, "OGFLR"), "FLRDDA5BA", std::nullopt},
      {typed(7, "OGNFNT"), "FNT1111", "Paraglider · FANET"},
      {typed(14, "OGNTRK"), "OGN123456", "OGN tracker"},
      {typed(std::nullopt, "APRS"), "PAW404040", "PilotAware"},
      {typed(std::nullopt, "APRS"), "ICA3D1234", std::nullopt},
      {typed(9, "OGNEW"), "X", "Jet · OGNEW"},
      {adsb, "ICA4B1234", "Large"},
      {unnamedCategory, "ICA4B1234", "ADS-B via OGN"},
      {QelGlider(), "X", std::nullopt},
  };
  for (const auto& [glider, sender, summary] : cases)
    EXPECT_EQ(qelSummary(glider, sender), summary) << sender;
}

TEST_F(GliderTexts, BadgesRespectThePrivacyChoice) {
  QelGlider glider;
  glider.registration = "D-1234";
  glider.competitionNumber = "XY";
  EXPECT_EQ(qelSummaryBadges(glider), (std::vector<std::string>{"XY"}));
  // An unset choice and true act alike: the competition number is shown in place of the
  // registration. Only an explicit false hides both.
  glider.identified = true;
  EXPECT_EQ(qelSummaryBadges(glider), (std::vector<std::string>{"XY"}));
  glider.identified = false;
  EXPECT_EQ(qelSummaryBadges(glider), (std::vector<std::string>{"Not identified"}));
  glider.identified.reset();
  // The competition number is still set here, but without a registration it gives no badge.
  glider.registration.reset();
  EXPECT_TRUE(qelSummaryBadges(glider).empty());
}

TEST_F(GliderTexts, ClimbArrowsOnTheMapAndInTheList) {
  const auto glider = [](std::optional<int64_t> climb) {
    QelGlider g = typed(1, "OGFLR");
    g.climbRate = climb;
    return g;
  };
  // The arrow needs more than 100 ft/min: 100 has none, 101 has one. The rate itself is listed
  // from either side of zero, while a rate of 0 is left out, as is the speed of 0 passed below.
  const std::tuple<std::optional<int64_t>, const char*, const char*> cases[] = {
      {std::nullopt, "4.5k ft", "4.5k ft · Glider"},
      {100, "4.5k ft", "4.5k ft · +100 ft/min · Glider"},
      {-100, "4.5k ft", "4.5k ft · -100 ft/min · Glider"},
      {101, "4.5k ft▲", "4.5k ft ▲ · +101 ft/min · Glider"},
      {-1200, "4.5k ft▼", "4.5k ft ▼ · -1,200 ft/min · Glider"},
      {0, "4.5k ft", "4.5k ft · Glider"},
  };
  for (const auto& [climb, label, detail] : cases) {
    EXPECT_EQ(qelMapAltitudeText(glider(climb), 4500), label);
    EXPECT_EQ(qelTrafficDetail(glider(climb), "FLR1", 4500, 0), detail);
  }
  EXPECT_EQ(qelMapAltitudeText(glider(101), std::nullopt), std::nullopt);
  // The arrow belongs to the altitude, so a climb of 150 shows none when the altitude is missing.
  EXPECT_EQ(qelTrafficDetail(glider(150), "FLR1", std::nullopt, 45),
            "+150 ft/min · 45 kt · Glider");
  EXPECT_EQ(qelTrafficDetail(QelGlider(), "X", std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(qelTrafficDetail(QelGlider(), "X", std::nullopt, 0), std::nullopt);
}

TEST_F(GliderTexts, ReceiverLines) {
  QelGlider receiver;
  receiver.isReceiver = true;
  // A receiver's altitude and speed are ignored, even when given.
  EXPECT_EQ(qelMapAltitudeText(receiver, 1500), std::nullopt);
  EXPECT_EQ(qelTrafficDetail(receiver, "Koenigsdf", 1500, 3), "Receiver");
  receiver.status = QelGlider::Status();
  EXPECT_EQ(qelTrafficDetail(receiver, "Koenigsdf", 1500, 3), "Receiver");
  // The count of visible senders alone is not shown; until the total is known too, the version
  // takes its place.
  receiver.status->visibleSenders = 12;
  receiver.status->version = "0.2.8";
  EXPECT_EQ(qelTrafficDetail(receiver, "Koenigsdf", std::nullopt, std::nullopt),
            "Receiver · v0.2.8");
  receiver.status->senders = 30;
  EXPECT_EQ(qelTrafficDetail(receiver, "Koenigsdf", std::nullopt, std::nullopt),
            "Receiver · 12 of 30 aircraft in the last hour");
}

}  // namespace glider_texts_test
