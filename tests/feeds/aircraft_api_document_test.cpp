// Documents of readsb-compatible internet aircraft APIs: the summary, both list keys, both time
// units and the age-based report time.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>

#include "feeds/adsb/decoders/adsb_json_document.h"

namespace aircraft_api_document_test {

const QelDate kArrival = QelDate::fromUnixSeconds(1700000000);

TEST(AircraftApiDocument, SummaryInSecondsAndMilliseconds) {
  const auto seconds = QelAdsbJsonDocument::parse(
      R"({"now":1699999999.5,"aircraft":[],"messages":123,"total":12.5,"msg":"No error",)"
      R"("ctime":1699999998000,"ptime":3.25,"zeta":1,"beta":{}})",
      kArrival);
  ASSERT_TRUE(seconds);
  QelAdsbJsonDocument expected;
  expected.aircraft = 0;
  expected.total = 13;
  expected.message = "No error";
  expected.time = QelDate::fromUnixSeconds(1699999999.5);
  expected.cacheTime = QelDate::fromUnixSeconds(1699999998);
  expected.processingMilliseconds = 3.25;
  expected.otherKeys = {"beta", "zeta"};
  EXPECT_EQ(seconds->first, expected);
  EXPECT_TRUE(seconds->second.empty());

  const auto millis = QelAdsbJsonDocument::parse(R"({"now":1699999999500,"ac":[]})", kArrival);
  ASSERT_TRUE(millis);
  EXPECT_EQ(millis->first.time, QelDate::fromUnixSeconds(1699999999.5));
  // A body that begins with a UTF-8 byte-order mark is the same document.
  const auto marked = QelAdsbJsonDocument::parse("\xEF\xBB\xBF" R"({"now":1699999999500,"ac":[]})", kArrival);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->first, millis->first);

  const auto loose = QelAdsbJsonDocument::parse(
      R"({"ac":[],"total":"12","msg":"   ","now":"1699999999","ctime":true,"ptime":null})",
      kArrival);
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->first, QelAdsbJsonDocument{});
  const auto flag = QelAdsbJsonDocument::parse(R"({"ac":[],"total":true,"now":1e300})", kArrival);
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag->first.total);
  EXPECT_FALSE(flag->first.time);
}

TEST(AircraftApiDocument, NotADocument) {
  const char* bodies[] = {
      "[]",
      "null",
      "not json",
      R"({"now":1})",
      R"({"ac":{"hex":"a1b2c3"},"aircraft":[]})",  // no fall-back when "ac" is not a list
      R"({"aircraft":"none"})",
      // Standard JSON only, as other programs' readers take it.
      R"({"ac":[],"now":NaN})",
      R"({"ac":[{"hex":"a1b2c3","lat":Infinity}]})",
      R"({"ac":[],"total":1e400})",
      R"({"ac":[],"total":012})",
      "{\"ac\":[],\"msg\":\"caf\xE9\"}",
  };
  for (const char* body : bodies) EXPECT_FALSE(QelAdsbJsonDocument::parse(body, kArrival)) << body;
  EXPECT_EQ(QelAdsbJsonDocument::invalidText(2), "Not a readsb aircraft document (2 bytes)");
  EXPECT_EQ(QelAdsbJsonDocument::invalidText(512), "Not a readsb aircraft document (512 bytes)");
}

TEST(AircraftApiDocument, ReportsAndTheirTimes) {
  const auto parsed = QelAdsbJsonDocument::parse(
      R"({"now":1699999990,"ac":[1,{"flight":"NOHEX"},)"
      R"({"hex":"a1b2c3","lat":1,"lon":2,"seen_pos":2.5,"seen":0.5},)"
      R"({"hex":"b1b2c3","seen_pos":2.5,"seen":3},)"
      R"({"hex":"c1b2c3","seen":-4},)"
      R"({"hex":"d1b2c3"},)"
      R"({"hex":"e1b2c3","seen":1e300}]})",
      kArrival);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->first.aircraft, 7);
  const auto& reports = parsed->second;
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].address, "A1B2C3");
  EXPECT_EQ(reports[0].created, kArrival - 2.5);
  EXPECT_EQ(reports[1].created, kArrival - 3);  // no location: the message age
  EXPECT_EQ(reports[2].created, kArrival);      // a negative age counts as none
  EXPECT_EQ(reports[3].created, kArrival);
  EXPECT_EQ(reports[4].created, kArrival);      // an age before any storable date
  for (const auto& report : reports) {
    EXPECT_EQ(report.aircraft.format, QelAircraft::Format::readsbApi);
    // The document time stands in for the aircraft's own.
    EXPECT_EQ(report.aircraft.received, QelDate::fromUnixSeconds(1699999990));
  }
}

// A document past the bound: the first elements are read, whatever they are, and the rest are
// only counted, also in `aircraft`.
TEST(AircraftApiDocument, OnlyTheFirstAircraftUpToTheBoundAreRead) {
  std::string body = R"({"ac":[7)";
  for (int n = 0; n < 5; ++n) body += R"(,{"hex":"a0000)" + std::to_string(n) + R"("})";
  body += "]}";
  for (const auto& [bound, reports, leftOut] :
       std::initializer_list<std::tuple<int64_t, size_t, int64_t>>{{6, 5, 0}, {3, 2, 3}, {0, 0, 6}}) {
    const auto parsed = QelAdsbJsonDocument::parse(body, kArrival, bound);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first.aircraft, 6);
    EXPECT_EQ(parsed->first.leftOut, leftOut) << bound;
    ASSERT_EQ(parsed->second.size(), reports) << bound;
    if (reports > 0) {
      EXPECT_EQ(parsed->second.front().address, "A00000");
    }
  }
  // The bound in force.
  std::string large = R"({"ac":[)";
  for (int64_t n = 0; n < QelAdsbJsonDocument::kMaxAircraft + 2; ++n)
    large += std::string(n == 0 ? "" : ",") + "{}";
  large += "]}";
  const auto parsed = QelAdsbJsonDocument::parse(large, kArrival);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->first.aircraft, QelAdsbJsonDocument::kMaxAircraft + 2);
  EXPECT_EQ(parsed->first.leftOut, 2);
}

}  // namespace aircraft_api_document_test
