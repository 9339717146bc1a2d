/*
 * Checks the texts that tell where data came from: internet source lines, the note that a second
 * feed also hears a station, APRS path explanations, OGN receiver lines, data credits and feed
 * status. Inputs are tracks, paths or option records built in place, and ages are measured against
 * a fixed "now" rather than the clock. Optional parts that are missing or blank drop out of the
 * sentence, and nullopt means that no line is shown. The fixture sets US English because rates are
 * formatted with the default locale.
 */
#include "texts/internet_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"

namespace internet_texts_test {

class InternetTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // Also undoes the switch to German made in the DataRate test.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Without an origin, the "@net" ending of the sender is what marks a track as coming from the
// internet.
QelTrack track(std::string sender, std::string source,
               std::optional<QelTrackOrigin> origin = std::nullopt) {
  return QelTrack::make(std::move(sender), std::move(source), std::nullopt, origin, QelDate{});
}

// Only spaces and tabs count as blank, so a lone newline is kept. Text that passes is returned
// untrimmed.
TEST_F(InternetTexts, NonBlankText) {
  EXPECT_EQ(nonBlankText(" \t "), std::nullopt);
  EXPECT_EQ(nonBlankText(""), std::nullopt);
  EXPECT_EQ(nonBlankText(" a "), " a ");
  EXPECT_EQ(nonBlankText("\n"), "\n");
}

TEST_F(InternetTexts, InternetSourceLine) {
  // A radio track gives no line, even though a source name is supplied.
  const auto radio = track("N0CALL", "aprs", QelTrackOrigin::radio);
  EXPECT_EQ(qelInternetSourceText(radio, "APRS-IS", std::nullopt), std::nullopt);

  const auto byOrigin = track("N0CALL", "aprs", QelTrackOrigin::internet);
  // The source name is trimmed but the server name is not, hence the two spaces after "via".
  EXPECT_EQ(qelInternetSourceText(byOrigin, " APRS-IS\t", " T2TEST"),
            "Internet · APRS-IS via  T2TEST");
  const auto bySender = track("N0CALL@net", "aprs");
  // A blank source name falls back to the generic wording just as a missing one does, and a blank
  // server drops the "via" part.
  EXPECT_EQ(qelInternetSourceText(bySender, "   ", "  "), "Internet · Internet source");
  EXPECT_EQ(qelInternetSourceText(bySender, std::nullopt, std::nullopt),
            "Internet · Internet source");
}

TEST_F(InternetTexts, AlsoHeard) {
  const QelDate now = QelDate::fromReferenceSeconds(1000);
  auto radio = track("N0CALL", "aprs");
  // The age is now minus updated: 1000 - 820 = 180 seconds, shown as 3m. Further down, 2 seconds
  // reads "now" and 30 seconds reads "30s".
  radio.updated = 820;
  radio.expired = true;
  EXPECT_EQ(qelAlsoHeardText(radio, "Home", now), "Also heard by your receiver · 3m ago");
  radio.updated = 998;
  radio.expired = false;
  EXPECT_EQ(qelAlsoHeardText(radio, std::nullopt, now), "Also heard by your receiver · now");

  // The wording depends on which copy is passed in: a radio copy ignores the source name, an
  // internet copy puts it in brackets and leaves the brackets out when it is blank.
  auto internet = track("N0CALL%40X@net", "aprs");
  internet.updated = 970;
  EXPECT_EQ(qelAlsoHeardText(internet, " APRS-IS ", now), "Also on the internet ( APRS-IS ) · 30s");
  EXPECT_EQ(qelAlsoHeardText(internet, " ", now), "Also on the internet · 30s");

  // The glider line also names the sender, in readable form: "@net" is removed and "%40" turns
  // back into "@".
  auto glider = track("FLRDD1234%40x@net", "ogn");
  glider.updated = 990;
  EXPECT_EQ(qelAlsoHeardText(glider, "OGN", now), "Also on OGN as FLRDD1234@x · 10s");
}

TEST_F(InternetTexts, QConstructs) {
  // Upper and lower case matter: qAR and qAr are both known, but "qar" is not and is returned as
  // it stands. An unknown construct still gets its gateway appended, as qAZ does. A blank gateway
  // counts as missing.
  const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
      {"qAR", std::nullopt, "Heard on RF by an iGate"},
      {"qAr", "  ", "Heard on RF by an iGate"},
      {"qAo", "T2TEST", "Heard on RF by T2TEST"},
      {"qAO", "T2TEST", "Heard on RF by T2TEST"},
      {"qAC", std::nullopt, "Logged in over the internet"},
      {"qAX", "T2TEST", "Logged in over the internet via T2TEST"},
      {"qAU", "T2TEST", "Logged in over the internet via T2TEST"},
      {"qAS", std::nullopt, "Relayed by a server"},
      {"qAS", "T2TEST", "Relayed by server T2TEST"},
      {"qAI", std::nullopt, "Traced through the servers"},
      {"qAI", "T2TEST", "Traced through the servers from T2TEST"},
      {"qAZ", "T2TEST", "qAZ via T2TEST"},
      {"qar", std::nullopt, "qar"},
  };
  for (const auto& [q, gateway, text] : cases) {
    QelAprsPath path;
    path.qConstruct = q;
    path.gateway = gateway;
    EXPECT_EQ(qelQConstructText(path), text) << q;
  }
  // A gateway without a q construct says nothing about how the packet travelled, so there is no
  // text.
  QelAprsPath none;
  none.gateway = "T2TEST";
  EXPECT_EQ(qelQConstructText(none), std::nullopt);
}

TEST_F(InternetTexts, OgnReceiverLine) {
  QelGlider glider;
  EXPECT_EQ(qelOgnReceiverText(glider), std::nullopt);
  glider.receiver = " ";
  EXPECT_EQ(qelOgnReceiverText(glider), std::nullopt);
  glider.receiver = "Rx1";
  EXPECT_EQ(qelOgnReceiverText(glider), "Heard by OGN receiver Rx1");
  glider.relay = "\t";
  EXPECT_EQ(qelOgnReceiverText(glider), "Heard by OGN receiver Rx1");
  glider.relay = "OGN123";
  EXPECT_EQ(qelOgnReceiverText(glider), "Heard by OGN receiver Rx1, relayed by OGN123");
  // For a station that is itself a receiver, the receiver field names the server it is logged in
  // to. The relay set above is still there but is not mentioned.
  glider.isReceiver = true;
  glider.receiver = "GLIDERN2";
  EXPECT_EQ(qelOgnReceiverText(glider), "OGN receiver, logged in to GLIDERN2");
}

TEST_F(InternetTexts, DataAttribution) {
  // The credit depends on feed and service together. Without options, the ADS-B feed is credited
  // like its defaults and the AIS feed gets no credit; a custom service gets none for either.
  QelInternetOptions norway;
  norway.service = "norway";
  QelInternetOptions custom;
  custom.service = "custom";
  using F = QelInternetFeed;
  EXPECT_EQ(dataAttributionText(norway, F::aprsIs), std::nullopt);
  EXPECT_EQ(dataAttributionText(norway, F::aisStream),
            "Data: Norwegian Coastal Administration (Kystverket), NLOD");
  EXPECT_EQ(dataAttributionText(custom, F::aisStream), std::nullopt);
  EXPECT_EQ(dataAttributionText(std::nullopt, F::aisStream), std::nullopt);
  EXPECT_EQ(dataAttributionText(std::nullopt, F::adsbJson), "Data: adsb.lol, ODbL");
  EXPECT_EQ(dataAttributionText(QelInternetOptions::defaults(F::adsbJson), F::adsbJson),
            "Data: adsb.lol, ODbL");
  EXPECT_EQ(dataAttributionText(custom, F::adsbJson), std::nullopt);
  EXPECT_EQ(dataAttributionText(std::nullopt, F::gtfsRealtime), std::nullopt);
  EXPECT_EQ(dataAttributionText(std::nullopt, F::ogn),
            "Data: Open Glider Network (ODbL) · devices: OGN DDB (ODC-BY)");
}

TEST_F(InternetTexts, StatusParts) {
  const QelDate now = QelDate::fromReferenceSeconds(100);
  QelInternetSourceInfo info;
  EXPECT_EQ(qelStatusParts(info, true, now), std::nullopt);
  // The flag chooses the parts: true gives summary and request count, false gives the data rate.
  // The note leads in both.
  info.note = "Paused";
  info.summary = "12 aircraft";
  info.requestsToday = 1;
  info.bytesPerSecond = 2048;
  // A rate counts as current for less than 15 seconds: 14.9 is still shown, exactly 15 is not.
  info.rateMeasured = now - 14.9;
  EXPECT_EQ(qelStatusParts(info, true, now), "Paused · 12 aircraft · 1 request today");
  EXPECT_EQ(qelStatusParts(info, false, now), "Paused · 2.0 KB/s");
  // Zero requests is a value worth showing, unlike a count that was never set.
  info.requestsToday = 0;
  info.note.reset();
  EXPECT_EQ(qelStatusParts(info, true, now), "12 aircraft · 0 requests today");
  info.rateMeasured = now - 15;
  EXPECT_EQ(qelStatusParts(info, false, now), std::nullopt);
}

TEST_F(InternetTexts, DataRate) {
  // The unit is chosen before rounding, so 999.6 stays in bytes and reads "1000 B/s". Below 10
  // KB/s one decimal is shown, so 9999 becomes 9.999 and then "10.0", while 10000 gives "10". At
  // 999999 the kilobyte figure rounds to 1000 and gets a thousands separator. Negative rates read
  // as 0.
  const std::tuple<double, const char*, const char*> cases[] = {
      {-5, "0 B/s", "0 B/s"},
      {999.4, "999 B/s", "999 B/s"},
      {999.6, "1000 B/s", "1000 B/s"},
      {1000, "1.0 KB/s", "1,0 KB/s"},
      {9999, "10.0 KB/s", "10,0 KB/s"},
      {10000, "10 KB/s", "10 KB/s"},
      {999999, "1,000 KB/s", "1.000 KB/s"},
      {2500000, "2.5 MB/s", "2,5 MB/s"},
  };
  for (const auto& [rate, english, german] : cases) EXPECT_EQ(dataRateText(rate), english);
  // The locale is read on each call, so the same rates now use a decimal comma and a dot between
  // thousands.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  for (const auto& [rate, english, german] : cases) EXPECT_EQ(dataRateText(rate), german);
}

}  // namespace internet_texts_test
