/*
 * Checks what history events render: the one-line summary, the searchable text and the stored
 * payload. Each test fills a record, passes it to the matching QelHistoryEventContent factory and
 * compares the result of render() with literal text or with the record itself.
 */
#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include "common/qt/default_display_locale.h"
#include "history/history_event_content.h"
#include "model/records/datalink_message.h"
#include "model/records/fisb_product.h"

namespace event_summary_test {

std::string summary(const QelHistoryEventContent& content) { return content.render().summary; }

// The expected strings hold US digit grouping and English month names, so the process-wide default
// locale is fixed before each test and set to the C locale after it.
class EventSummaries : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(EventSummaries, WeatherDronesBalloonsAndEmergencies) {
  QelStationWeather humid;
  humid.humidity = 55;
  // A rainfall of zero adds no part to the summary; only the humidity shows.
  humid.rainLastHour = 0;
  EXPECT_EQ(summary(QelHistoryEventContent::aprsWeather(humid)), "Weather · 55 %");
  EXPECT_EQ(summary(QelHistoryEventContent::aprsWeather({})), "Weather");

  QelHistoryDroneOperator op;
  op.locationType = 1;
  EXPECT_EQ(summary(QelHistoryEventContent::droneOperator(op)), "Operator");
  op.locationType = 0;
  op.operatorId = "";
  op.uasId = "UAS1";
  EXPECT_EQ(summary(QelHistoryEventContent::droneOperator(op)), "Take-off point ·  · UAS1");

  QelHistoryBalloon burst;
  EXPECT_EQ(summary(QelHistoryEventContent::balloon(burst)), "Burst");
  // Halves round away from zero: 31234.5 becomes 31,235, where rounding to even would give 31,234.
  burst.burstAltitude = 31234.5;
  burst.serial = "T1234567";
  EXPECT_EQ(summary(QelHistoryEventContent::balloon(burst)), "Burst at 31,235 m · T1234567");
  QelHistoryBalloon landed;
  landed.landedTime = QelDate::fromUnixMillis(1709647402'000);
  EXPECT_EQ(summary(QelHistoryEventContent::balloon(landed)),
            "Went quiet descending · Mar 5, 14:03:22 UTC");
  // The same landing time now reads as a landing, because the wording depends on this flag; 412.4
  // rounds down to 412.
  landed.landingHeard = true;
  landed.landingAltitude = 412.4;
  EXPECT_EQ(summary(QelHistoryEventContent::balloon(landed)),
            "Landed at 412 m · Mar 5, 14:03:22 UTC");

  QelHistoryEmergency odd;
  // An emergency value without a wording of its own falls back to the plain word.
  odd.emergency = "panic";
  odd.callsign = "ABC123";
  EXPECT_EQ(summary(QelHistoryEventContent::emergency(odd)), "Emergency · ABC123");
  QelHistoryEmergency squawk;
  squawk.squawk = "7700";
  EXPECT_NE(summary(QelHistoryEventContent::emergency(squawk)), "Emergency");
}

// A datalink message is stored as its raw line, under its kind tag and summary line, with its
// text and CPDLC elements to search.
TEST_F(EventSummaries, DatalinkMessagesKeepTheirLineAndSearchableText) {
  auto message = std::make_shared<QelDatalinkMessage>();
  // In the raw string \n stays a backslash and an n, the JSON escape for the real newline in text
  // below.
  message->line = R"({"label":"H1","mode":"2","text":" call ops \n"})";
  message->label = "H1";
  message->text = " call ops \n";
  message->cpdlc = QelCpdlcSummary{};
  message->cpdlc->elements = {{"WILCO", {}}};
  const auto rendered = QelHistoryEventContent::datalink(message).render();
  EXPECT_EQ(rendered.summary, "H1 \u00b7 WILCO");  // the CPDLC elements come before the text
  // The search text is trimmed and puts the message text before the elements, the reverse of the
  // summary's preference.
  EXPECT_EQ(rendered.text, "call ops WILCO");
  EXPECT_TRUE(rendered.payloadIsJSON);
  EXPECT_EQ(rendered.payload, std::vector<uint8_t>(message->line.begin(), message->line.end()));

  auto empty = std::make_shared<QelDatalinkMessage>();
  EXPECT_EQ(QelHistoryEventContent::datalink(empty).render().summary, "ACARS \u00b7 No text");
  // Without text or elements the field stays unset; "No text" appears only in the summary.
  EXPECT_FALSE(QelHistoryEventContent::datalink(empty).render().text);
}

// A FIS-B product event keeps the product's stored form, which reads back as the product.
TEST_F(EventSummaries, FisbProductsKeepTheirStoredForm) {
  auto product = std::make_shared<QelFisbProduct>();
  product->id = "413-METAR-KXYZ";
  product->kind = QelFisbKind::metar;
  product->text = "METAR KXYZ 051453Z";
  const auto rendered = QelHistoryEventContent::fisb(product).render();
  EXPECT_TRUE(rendered.payloadIsJSON);
  // Stops the test here if there is no payload, since the next line dereferences it.
  ASSERT_TRUE(rendered.payload);
  const std::string json(rendered.payload->begin(), rendered.payload->end());
  EXPECT_EQ(qelFisbProductFromJson(*QelJsonValue::parse(json)), *product);
}

}  // namespace event_summary_test
