// Weather fields, positionless weather, Ultimeter data, and NMEA sentences.

#include <gtest/gtest.h>

#include <string>

#include "feeds/aprs/decoders/weather_reader.h"
#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_weather_nmea_test {

using namespace QelAprsDecoder;
using aprs_fixtures::bytes;
using aprs_fixtures::decodeInfo;
using Kind = QelAprsPacket::Kind;

// Checks that weather reports and NMEA sentences end up as the right station values in the right
// units. The weather helper feeds bare field text to decodeWeather, and decodeInfo runs complete
// packets for positionless reports, Ultimeter records and sentences. Two things matter throughout:
// an unknown value must stay absent instead of becoming zero, and text that is no field must come
// back as the rest or the comment. The rest points into a string shared by the helper's calls, so
// it has to be read before the helper is called again.
WeatherFields weather(const std::string& text, std::optional<PresetWind> preset = std::nullopt) {
  static std::string held;  // the rest points into it
  held = text;
  return decodeWeather(bytes(held), 0, preset);
}

TEST(WeatherFields, WindFormsAndPresets) {
  const auto plain = weather("220/004g005t077");
  EXPECT_EQ(plain.weather.windDirection, 220);
  EXPECT_EQ(plain.weather.windSpeed, 4);
  EXPECT_EQ(plain.weather.windGust, 5);
  EXPECT_EQ(plain.weather.temperature, 77);

  // Dots mark a value the station does not have; they still fill their field, so the temperature
  // behind them is found.
  const auto unknown = weather(".../...g...t050");
  EXPECT_FALSE(unknown.weather.windDirection || unknown.weather.windSpeed ||
               unknown.weather.windGust);
  EXPECT_EQ(unknown.weather.temperature, 50);

  // The preset is wind already known before the fields are read. Dots keep it, and real digits
  // replace it.
  const PresetWind preset{90, 12};
  const auto kept = weather(".../...t050", preset);
  EXPECT_EQ(kept.weather.windDirection, 90);
  EXPECT_EQ(kept.weather.windSpeed, 12);
  const auto replaced = weather("180/005", preset);
  EXPECT_EQ(replaced.weather.windDirection, 180);
  EXPECT_EQ(replaced.weather.windSpeed, 5);

  const auto cForm = weather("c220s004g005");
  EXPECT_EQ(cForm.weather.windDirection, 220);
  EXPECT_EQ(cForm.weather.windSpeed, 4);
  EXPECT_EQ(cForm.weather.windGust, 5);
  // With a preset the "c" form is not read: "c" is no field letter, and the text is the rest.
  EXPECT_TRUE(weather("c220s004", preset).rest);
}

TEST(WeatherFields, LettersWidthsAndTail) {
  struct Case {
    std::string text;
    QelStationWeather expected;
  };
  // Builds a record with just the named fields set. As the whole record is compared, a case also
  // fails when the decoder sets a field it should not.
  const auto with = [](auto set) {
    QelStationWeather weather;
    set(weather);
    return weather;
  };
  // Most values are scaled: b10132 is in tenths of hPa (1013.2), r010 in hundredths of an inch
  // (0.1), and F0015 and V138 in tenths. "h00" means 100 because two digits cannot hold it. A
  // small "l" adds 1000 to the luminosity, so l050 is 1050. In X123 the last digit is a power of
  // ten: 12 * 10^3 = 12000.
  const Case cases[] = {
      {"t-05", with([](auto& w) { w.temperature = -5; })},
      {"h00", with([](auto& w) { w.humidity = 100; })},
      {"h45", with([](auto& w) { w.humidity = 45; })},
      {"h100b10132", with([](auto& w) { w.humidity = 100, w.pressure = 1013.2; })},
      {"r010p020P030", with([](auto& w) {
         w.rainLastHour = 0.1, w.rainLast24Hours = 0.2, w.rainSinceMidnight = 0.3;
       })},
      {"L850", with([](auto& w) { w.luminosity = 850; })},
      {"l050", with([](auto& w) { w.luminosity = 1050; })},
      {"X123", with([](auto& w) { w.radiation = 12000; })},
      {"X999", with([](auto& w) { w.radiation = 99e9; })},
      {"F0015V138ZAB",
       with([](auto& w) { w.floodLevel = 1.5, w.batteryVolts = 13.8, w.deviceType = "AB"; })},
      {"s012#123", with([](auto& w) { w.snowLast24Hours = 12, w.rainCounter = 123; })},
      {"t077wRSW", with([](auto& w) { w.temperature = 77, w.software = "w", w.unitType = "RSW"; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto fields = weather(c.text);
    EXPECT_EQ(fields.weather, c.expected);
    EXPECT_FALSE(fields.rest);
  }
  struct Rest {
    const char* text;
    const char* rest;
  };
  // Once a field does not read, nothing behind it is tried, and the rest starts at its letter, not
  // after it. The trailing software and unit type are accepted just when they run to the end
  // without blanks or other signs.
  for (const Rest& r : {Rest{"t077Q", "Q"}, Rest{"t077abcdef", "abcdef"}, Rest{"t077w RS", "w RS"},
                        Rest{"t077w/RS", "w/RS"}, Rest{"t1-2 ", "t1-2 "}, Rest{"Zab c", "Zab c"}}) {
    const auto fields = weather(r.text);
    ASSERT_TRUE(fields.rest) << r.text;
    EXPECT_EQ(textOf(*fields.rest), r.rest);
  }
}

// Widths other than the standard that station software writes: the pressure in four digits
// (b9822 is 982.2 hPa), the humidity in one, and absent values as dots or spaces of any width.
// The fields behind such a field still read.
TEST(WeatherFields, WidthsStationSoftwareWrites) {
  struct Case {
    std::string text;
    std::optional<double> temperature, pressure;
    std::optional<int64_t> humidity;
    std::optional<std::string> rest;
  };
  // The widest form that fits wins. In "h50b098221" the pressure takes five digits, 09822, for
  // 982.2, and the sixth digit is left as the rest. In "b9822h45t077" the letter "h" ends the
  // pressure after four digits, which give the same 982.2.
  const Case cases[] = {
      // The standard widths read as they always did.
      {"t077h50b09900", 77, 990, 50, std::nullopt},
      {"t077h  b09900", 77, 990, std::nullopt, std::nullopt},
      {"h50b098221", std::nullopt, 982.2, 50, "1"},
      {"h05t077", 77, std::nullopt, 5, std::nullopt},
      // Narrow widths.
      {"b9822h45t077", 77, 982.2, 45, std::nullopt},
      {"t077b9822", 77, 982.2, std::nullopt, std::nullopt},
      {"h5b10132t077", 77, 1013.2, 5, std::nullopt},
      {"t077h5", 77, std::nullopt, 5, std::nullopt},
      {"t077h5 in the garden", 77, std::nullopt, 5, " in the garden"},
      // Absent values in other widths.
      {"h..b10132t077", 77, 1013.2, std::nullopt, std::nullopt},
      {"h...b10132", std::nullopt, 1013.2, std::nullopt, std::nullopt},
      {"h.b10132", std::nullopt, 1013.2, std::nullopt, std::nullopt},
      {"b....h50", std::nullopt, std::nullopt, 50, std::nullopt},
      {"t.h50", std::nullopt, std::nullopt, 50, std::nullopt},
      {"h b10132", std::nullopt, 1013.2, std::nullopt, std::nullopt},
      {"t077h ", 77, std::nullopt, std::nullopt, std::nullopt},
      // A field letter with a blank behind it in the comment is no field.
      {"t077s Sunny", 77, std::nullopt, std::nullopt, "s Sunny"},
      {"t077h4x", 77, std::nullopt, 4, "x"},
      {"t077b982 hPa", 77, std::nullopt, std::nullopt, "b982 hPa"},
      // A short field gives the value it reads as, or none, never another: only "00" is 100 %. One
      // that does not read ends the fields, and the text from it on is the rest.
      {"h0", std::nullopt, std::nullopt, 0, std::nullopt},
      {"h0t077", 77, std::nullopt, 0, std::nullopt},
      {"h0.t077", 77, std::nullopt, 0, std::nullopt},
      {"h00t077", 77, std::nullopt, 100, std::nullopt},
      {"t077r5", 77, std::nullopt, std::nullopt, "r5"},
      {"r05t077", std::nullopt, std::nullopt, std::nullopt, "r05t077"},
      {"b982t077", std::nullopt, std::nullopt, std::nullopt, "b982t077"},
      {"b98h50", std::nullopt, std::nullopt, std::nullopt, "b98h50"},
      {"L85t077", std::nullopt, std::nullopt, std::nullopt, "L85t077"},
      {"l5t077", std::nullopt, std::nullopt, std::nullopt, "l5t077"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto fields = weather(c.text);
    EXPECT_EQ(fields.weather.temperature, c.temperature);
    EXPECT_EQ(fields.weather.pressure, c.pressure);
    EXPECT_EQ(fields.weather.humidity, c.humidity);
    // Copies the rest into a string so that an absent rest and a text can be compared in one step.
    EXPECT_EQ(fields.rest ? std::optional<std::string>(textOf(*fields.rest)) : std::nullopt, c.rest);
  }

  // A whole report: everything behind the four-digit pressure and the dotted humidity is kept.
  const auto report = decodeInfo("_10090556c220s004g005t077h..b9822r001p002P003wRSW");
  // Refers into the report, which must therefore outlive it. The dereference relies on the packet
  // having decoded as weather.
  const QelStationWeather& w = *report.station.weather;
  EXPECT_EQ(w.pressure, 982.2);
  EXPECT_FALSE(w.humidity);
  EXPECT_EQ(w.rainLastHour, 0.01);
  EXPECT_EQ(w.rainLast24Hours, 0.02);
  EXPECT_EQ(w.rainSinceMidnight, 0.03);
  EXPECT_EQ(w.software, "w");
  EXPECT_EQ(w.unitType, "RSW");
  // No comment shows that the fields were consumed to the end, with nothing left over from the
  // unusual widths.
  EXPECT_FALSE(report.station.comment);
}

// The Ultimeter logging record ("$ULTW"): field 1 is the peak wind speed of the last five
// minutes, field 13 (sent by later units only) the average wind speed, both in 0.1 km/h. The
// packet mode ("!!") leads with the wind speed.
TEST(Weather, UltimeterWindFields) {
  // Twelve groups of four characters, so anything appended becomes field 13. The first is 0x0031 =
  // 49, or 4.9 km/h, which the cases convert to miles per hour.
  const std::string record = "$ULTW0031003702CE0069----000086A00001----011901CC0000";
  struct Case {
    std::string info;
    // The same first group is a gust in a logging record and a speed in packet mode, so each case
    // says which of the two must be set.
    std::optional<double> gust, speed;
  };
  const Case cases[] = {
      {record + "0005", 4.9 * 0.621371, 0.5 * 0.621371},
      {record, 4.9 * 0.621371, std::nullopt},
      {record + "----", 4.9 * 0.621371, std::nullopt},
      {"!!0031003702CE0069", std::nullopt, 4.9 * 0.621371},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    ASSERT_TRUE(packet.station.weather);
    const QelStationWeather& w = *packet.station.weather;
    // Wind speeds are not negative, so -1 can stand for an absent value: absent matches absent and
    // differs from a real reading, zero included.
    EXPECT_NEAR(w.windGust.value_or(-1), c.gust.value_or(-1), 1e-9);
    EXPECT_NEAR(w.windSpeed.value_or(-1), c.speed.value_or(-1), 1e-9);
    EXPECT_EQ(w.windDirection, 77);  // 0x37 of 256 parts of the circle
    // 0x02CE is 718 tenths of a degree Fahrenheit.
    EXPECT_EQ(w.temperature, 71.8);
    EXPECT_EQ(w.rainCounter, 105);
  }
  const auto full = decodeInfo(record + "0005");
  EXPECT_FALSE(full.station.weather->pressure || full.station.weather->humidity);  // sent as "----"
  // A group of zeros is a measured zero and must be present, unlike the dashes.
  EXPECT_EQ(full.station.weather->rainSinceMidnight, 0.0);
}

TEST(Weather, PositionlessUltimeterAndPeetBros) {
  const auto report = decodeInfo("_10090556c220s004g005t077r000p000P000h50b09900wRSW");
  EXPECT_EQ(report.kind, Kind::weather);
  const QelStationWeather& w = *report.station.weather;
  // The packet's stamp holds month, day, hour and minute without a year: 10090556 is 9 October,
  // 05:56.
  EXPECT_EQ(w.observed, QelDate::fromUnixSeconds(1696830960));  // 2023-10-09 05:56 UTC
  EXPECT_EQ(w.windDirection, 220);
  EXPECT_EQ(w.humidity, 50);
  EXPECT_EQ(w.pressure, 990);
  EXPECT_EQ(w.software, "w");
  EXPECT_FALSE(report.station.comment);
  const auto onlyTime = decodeInfo("_10090556");
  // Comparing the whole record proves that a report with nothing but a time sets no other field.
  EXPECT_EQ(*onlyTime.station.weather,
            (QelStationWeather{.observed = QelDate::fromUnixSeconds(1696830960)}));
  // One digit short of the eight of the time stamp makes the whole packet invalid.
  EXPECT_EQ(decodeInfo("_1009055").kind, Kind::invalid);
  EXPECT_EQ(decodeInfo("_10090556t050 Backyard station").station.comment, "Backyard station");

  // Groups of four hex digits: 0x0064 is 100, so 10 km/h or 6.21371 mph; 0x0040 is 64 of 256
  // parts, so 90 degrees; 0x02BC is 700, so 70.0; 0x0010 is a count of 16; and 0x2710 is 10000, so
  // 1000.0 hPa.
  const auto packet = decodeInfo("!!0064004002BC00102710");
  const QelStationWeather& u = *packet.station.weather;
  EXPECT_NEAR(*u.windSpeed, 6.21371, 1e-9);
  EXPECT_EQ(u.windDirection, 90);
  EXPECT_EQ(u.temperature, 70.0);
  EXPECT_EQ(u.rainCounter, 16);
  EXPECT_EQ(u.pressure, 1000.0);
  EXPECT_FALSE(u.humidity || u.rainSinceMidnight);
  EXPECT_EQ(u.rawFormat, "Ultimeter");
  // Temperatures are signed 16-bit numbers: 0xFF9C is -100, which gives -10.0 and not 6543.6.
  EXPECT_EQ(decodeInfo("!!00640040FF9C0010").station.weather->temperature, -10.0);
  EXPECT_FALSE(decodeInfo("!!----004002BC0010").station.weather->windSpeed);
  // Humidity is the ninth group, 0x01F4 = 500 tenths of a percent, and the rain since midnight the
  // twelfth, 0x012C = 300 hundredths of an inch.
  const auto logging = decodeInfo("$ULTW0064004002BC0010271000000000000001F400000000012C");
  EXPECT_EQ(logging.station.weather->humidity, 50);
  EXPECT_EQ(logging.station.weather->rainSinceMidnight, 3.0);
  EXPECT_EQ(decodeInfo("$ULTW0064004002BC").kind, Kind::invalid);
}

TEST(Nmea, SentenceTypesChecksumsAndStatus) {
  // Coordinates are degrees followed by minutes: 4807.038 is 48 + 7.038 / 60 = 48.1173.
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
  const auto withChecksum = decodeInfo(rmc + "*6A");
  EXPECT_EQ(withChecksum.kind, Kind::rawNmea);
  EXPECT_NEAR(withChecksum.location->latitude, 48.1173, 1e-9);
  EXPECT_NEAR(withChecksum.location->longitude, 11.516667, 1e-6);
  EXPECT_EQ(withChecksum.station.positionForm, QelStation::PositionForm::nmeaRmc);
  EXPECT_EQ(withChecksum.station.speed, 22);
  EXPECT_EQ(withChecksum.station.course, 84);
  // The checksum is optional, but one that is present must match, as the first sentence in the
  // next list shows.
  EXPECT_TRUE(decodeInfo(rmc).location);

  // In turn: a wrong checksum, status V, an empty latitude, an unknown sentence, a GGA fix quality
  // of 0, a GLL with status V, and a latitude of 91 degrees. Each keeps its raw sentence but
  // yields no position or movement.
  for (const std::string& info :
       {rmc + "*00", std::string("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4"),
        std::string("$GPRMC,123519,A,,N,01131.000,E,022.4,084.4"), std::string("$AB,1,2"),
        std::string("$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,"),
        std::string("$GPGLL,4916.45,N,12311.12,W,225444,V"),
        std::string("$GPGLL,9100.000,N,12311.12,W")}) {
    SCOPED_TRACE(info);
    const auto packet = decodeInfo(info);
    EXPECT_EQ(packet.kind, Kind::rawNmea);
    EXPECT_FALSE(packet.location || packet.station.speed || packet.station.course ||
                 packet.station.positionForm);
    EXPECT_EQ(packet.station.nmeaSentence, info);
  }
  // A course of zero counts as not given.
  EXPECT_FALSE(decodeInfo("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,000.0").station.course);
  // A negative speed is no speed, never a standstill, however close to zero; a speed is rounded
  // as on every other path.
  struct SpeedCase {
    const char* field;
    std::optional<int64_t> speed;
  };
  for (const SpeedCase& c : {SpeedCase{"-1.0", std::nullopt}, SpeedCase{"-0.6", std::nullopt},
                             SpeedCase{"-0.4", std::nullopt}, SpeedCase{"-0.0", 0}, SpeedCase{"000.4", 0},
                             SpeedCase{"012.5", 13}, SpeedCase{"012.4", 12}}) {
    EXPECT_EQ(decodeInfo(std::string("$GPRMC,123519,A,4807.038,N,01131.000,E,") + c.field + ",084.4").station.speed,
              c.speed)
        << c.field;
  }
  // The sign is checked here too, so a large negative number cannot turn into a speed.
  EXPECT_EQ(decodeInfo("$GPVTG,054.7,T,034.4,M,-32769,N,010.2,K").station.speed, std::nullopt);

  const auto gga = decodeInfo("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  EXPECT_EQ(gga.station.positionForm, QelStation::PositionForm::nmeaGga);
  // The sentence gives metres and the station stores feet: 545.4 * 3.28084 is about 1789.4.
  EXPECT_EQ(gga.station.altitude, 1789);
  const auto gll = decodeInfo("$GPGLL,4916.45,N,12311.12,W,225444,A");
  EXPECT_NEAR(gll.location->latitude, 49.274167, 1e-6);
  EXPECT_NEAR(gll.location->longitude, -123.185333, 1e-6);
  EXPECT_TRUE(decodeInfo("$GPGLL,4916.45,N,12311.12,W").location);
  const auto vtg = decodeInfo("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
  // The course drops its fraction, 54.7 to 54, while the speed is rounded, 5.5 to 6.
  EXPECT_EQ(vtg.station.course, 54);
  EXPECT_EQ(vtg.station.speed, 6);
  EXPECT_FALSE(vtg.location);

  const auto wpl = decodeInfo("$GPWPL,4917.16,N,12310.64,W,003");
  // A waypoint is a place the sender reports, not where the sender is, so it becomes an item and
  // the packet itself has no location.
  EXPECT_FALSE(wpl.location);
  ASSERT_EQ(wpl.items.size(), 1u);
  EXPECT_EQ(wpl.items[0].subject, "003");
  EXPECT_NEAR(wpl.items[0].location->latitude, 49.286, 1e-9);
  EXPECT_EQ(wpl.items[0].station.positionForm, QelStation::PositionForm::nmeaWpl);
  EXPECT_EQ(wpl.items[0].station.originator, "N0CALL");
}

}  // namespace aprs_weather_nmea_test
