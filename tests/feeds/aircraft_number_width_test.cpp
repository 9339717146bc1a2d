// Every aircraft path (readsb line, BaseStation line, dump978 line, internet aircraft API document)
// leaves out an altitude or speed its waypoint cannot store (a negative speed among them), never the
// nearest end of the range or 0,
// and keeps the values at the ends of the range themselves; likewise a feed time past the far-off
// dates, which the stored form would read back as the far-off date.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "feeds/adsb/decoders/adsb_json_document.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace aircraft_number_width_test {

const QelDate kNow = QelDate::fromUnixSeconds(1714564800);

struct Path {
  const char* name;
  // How the path's form writes a number that is not finite: the feeds' lenient JSON lines write
  // NaN and Infinity, the BaseStation text nan and inf; the API's strict JSON refuses a document
  // with either (or with an exponent past the range), so it has none.
  std::string nan, infinity;
  std::function<std::optional<QelAdsbReport>(const std::string& altitude, const std::string& speed)> decode;
};

const Path kPaths[] = {
    {"readsb", "NaN", "Infinity",
     [](const std::string& altitude, const std::string& speed) {
       return QelAdsbReport::decodeReadsbLine(
           R"({"hex":"a1b2c3","alt_baro":)" + altitude + R"(,"gs":)" + speed + "}", kNow);
     }},
    {"BaseStation", "nan", "inf",
     [](const std::string& altitude, const std::string& speed) {
       return QelAdsbReport::decodeSbs("MSG,3,1,1,A1B2C3,1,2024/05/01,12:00:00.000,2024/05/01,"
                                       "12:00:00.050,," + altitude + "," + speed + ",,,,,,,,,",
                                       kNow);
     }},
    {"dump978", "NaN", "Infinity",
     [](const std::string& altitude, const std::string& speed) {
       return QelAdsbReport::decodeDump978Line(R"({"address":"a1b2c3","pressure_altitude":)" +
                                                   altitude + R"(,"ground_speed":)" + speed + "}",
                                               kNow);
     }},
    {"aircraft API", "", "",
     [](const std::string& altitude, const std::string& speed) -> std::optional<QelAdsbReport> {
       auto document = QelAdsbJsonDocument::parse(
           R"({"now":1714564800,"ac":[{"hex":"a1b2c3","alt_baro":)" + altitude + R"(,"gs":)" +
               speed + "}]}",
           kNow);
       if (!document || document->second.size() != 1) return std::nullopt;
       return std::move(document->second.front());
     }},
};

TEST(AircraftNumberWidth, AValuePastTheStoredWidthIsLeftOutOnEveryPath) {
  struct Case {
    std::string altitude, speed;  // "nan" and "inf" stand for the path's own forms
    std::optional<int64_t> storedAltitude, storedSpeed;
  };
  const Case cases[] = {
      {"1000000000000", "1e18", std::nullopt, std::nullopt},
      {"-1000000000000", "-1e18", std::nullopt, std::nullopt},
      {"2147483648", "2147483647.5", std::nullopt, std::nullopt},
      {"-2147483649", "-2147483648.5", std::nullopt, std::nullopt},
      {"2147483647", "2147483647.4", 2147483647, 2147483647},
      // A speed has no sign: a negative one does not fit the stored speed, however small.
      {"-2147483648", "-2147483648.4", -2147483648, std::nullopt},
      {"35000", "-1", 35000, std::nullopt},
      {"35000", "-32769", 35000, std::nullopt},
      // The sign is tested before the rounding: below zero is no speed even where it rounds to 0.
      {"35000", "-0.4", 35000, std::nullopt},
      {"35000", "-0.6", 35000, std::nullopt},
      {"35000", "-0.0", 35000, 0},
      {"35000", "0.4", 35000, 0},
      {"35000", "12.5", 35000, 13},
      {"35000", "451.5", 35000, 452},
      {"35000", "nan", 35000, std::nullopt},
      {"35000", "inf", 35000, std::nullopt},
      {"35000", "-inf", 35000, std::nullopt},
  };
  for (const Path& path : kPaths) {
    for (const Case& c : cases) {
      std::string speed = c.speed;
      if (speed.ends_with("nan") || speed.ends_with("inf")) {
        const std::string& form = speed.ends_with("nan") ? path.nan : path.infinity;
        if (form.empty()) continue;
        speed = speed.substr(0, speed.size() - 3) + form;
      }
      const auto report = path.decode(c.altitude, speed);
      ASSERT_TRUE(report) << path.name << " " << c.altitude << " " << speed;
      const QelWaypoint waypoint = report->waypoint();
      EXPECT_EQ(waypoint.altitude, c.storedAltitude) << path.name << " altitude " << c.altitude;
      EXPECT_EQ(waypoint.speed, c.storedSpeed) << path.name << " speed " << speed;
    }
  }
  // The JSON paths also read an altitude written with an exponent.
  for (const Path& path : kPaths) {
    if (path.nan == "nan") continue;
    EXPECT_EQ(path.decode("1e12", "1").value().waypoint().altitude, std::nullopt) << path.name;
    EXPECT_EQ(path.decode("-1e12", "1").value().waypoint().altitude, std::nullopt) << path.name;
  }
}

TEST(AircraftNumberWidth, AFeedTimePastTheFarOffDatesIsLeftOutOnEveryPath) {
  // Seconds since 1970 of the far past and the far future.
  const double past = QelDate::distantPast().unixSeconds(), future = QelDate::distantFuture().unixSeconds();
  const auto readsb = [](double seconds) {
    return QelAdsbReport::decodeReadsbLine(
               R"({"hex":"a1b2c3","now":)" + std::to_string(int64_t(seconds)) + "}", kNow)
        ->aircraft.received;
  };
  EXPECT_EQ(readsb(future), QelDate::distantFuture());
  EXPECT_EQ(readsb(past), QelDate::distantPast());
  EXPECT_EQ(readsb(future + 1), std::nullopt);
  EXPECT_EQ(readsb(past - 1), std::nullopt);
  EXPECT_EQ(readsb(170000000015), std::nullopt);  // a box clock in the year 7357

  const auto sbs = QelAdsbReport::decodeSbs(
      "MSG,3,1,1,A1B2C3,1,5996/05/01,12:00:00.000,5996/05/01,12:00:00.050,,35000,,,,,,,,,,", kNow);
  ASSERT_TRUE(sbs);
  EXPECT_EQ(sbs->aircraft.received, std::nullopt);
  const auto uat = QelAdsbReport::decodeDump978Line(
      R"({"address":"a1b2c3","metadata":{"received_at":171700000000.25}})", kNow);
  ASSERT_TRUE(uat && uat->aircraft.uat);
  EXPECT_EQ(uat->aircraft.uat->received, std::nullopt);
  const auto api = QelAdsbJsonDocument::parse(R"({"now":1700000009999999,"ac":[]})", kNow);
  ASSERT_TRUE(api);
  EXPECT_EQ(api->first.time, std::nullopt);
  for (const auto& report : {*sbs, *uat}) {
    const QelWaypoint waypoint = report.waypoint();
    EXPECT_EQ(QelWaypoint::fromJson(waypoint.toJson()), waypoint);
  }
}

}  // namespace aircraft_number_width_test
