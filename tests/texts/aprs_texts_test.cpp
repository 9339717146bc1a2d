/*
 * Checks the short texts that describe a station in lists and summaries: its kind, device, path,
 * weather, position uncertainty and the lines joined from them. Small helpers build stations with
 * just the fields a case needs, and lambdas inside the tests wrap one function so that a case fits
 * on one line. A function with nothing to say returns nullopt, which the joined lines skip. The
 * fixture sets the default QLocale before each test, as decimal marks depend on it.
 */
#include "texts/aprs_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/qt/default_display_locale.h"

namespace aprs_texts_test {

// Symbol descriptions and device classes come from the shipped APRS tables, which load once per
// process: point at them before any test runs.
const bool kShippedTables = setenv("TOLVANE_RESOURCES", QEL_TEST_DATA_DIR "/aprs", 0) == 0;

// Resets the process-wide locale after each test, which the last test relies on when it leaves
// German as the default.
class AprsTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The table string holds either a table character, "/" or "\\", or an overlay such as "I" or "D";
// together with the code it selects the symbol.
QelStation withSymbol(std::string table, std::string code) {
  QelStation station;
  station.symbol =
      QelAprsSymbol{std::move(table), std::move(code), QelAprsSymbol::Source::information};
  return station;
}

QelStation withWeather(QelStationWeather weather) {
  QelStation station;
  station.weather = std::move(weather);
  return station;
}

QelStation objectBy(std::optional<std::string> originator) {
  QelStation station;
  station.kind = QelStation::Kind::object;
  station.originator = std::move(originator);
  return station;
}

QelAprsPath pathOf(std::initializer_list<QelAprsPath::Hop> hops) {
  QelAprsPath path;
  path.hops = hops;
  return path;
}

TEST_F(AprsTexts, WeatherNeedsAMeasurementThatMakesAWeatherStation) {
  // Direction alone, or a gust with rain, does not make a weather station, but a flood level or a
  // temperature does. An empty weather record counts as no weather, so callers cannot go by its
  // presence alone.
  QelStationWeather direction, gust, flood, temperature;
  direction.windDirection = 90;
  gust.windGust = 20;
  gust.rainLast24Hours = 0.2;
  flood.floodLevel = 1.5;
  temperature.temperature = 50;
  EXPECT_FALSE(qelHasWeather(QelStation()));
  EXPECT_FALSE(qelHasWeather(withWeather({})));
  EXPECT_FALSE(qelHasWeather(withWeather(direction)));
  EXPECT_FALSE(qelHasWeather(withWeather(gust)));
  EXPECT_TRUE(qelHasWeather(withWeather(flood)));
  EXPECT_TRUE(qelHasWeather(withWeather(temperature)));
}

TEST_F(AprsTexts, WindRoundsHalvesUpAndNamesTheCompassPoint) {
  // The gust is set in every case to show that it never replaces a missing speed: without a speed
  // there is no wind text, even when the direction is known.
  const auto wind = [](std::optional<double> speed, std::optional<int64_t> direction) {
    QelStationWeather weather;
    weather.windSpeed = speed;
    weather.windDirection = direction;
    weather.windGust = 40;  // never shown
    return qelWindText(withWeather(weather));
  };
  // 0.49 rounds to 0 and reads "Calm", which also drops the direction, while 0.5 already gives 1
  // mph.
  EXPECT_EQ(wind(0.49, 45), "Calm");
  EXPECT_EQ(wind(0.5, std::nullopt), "1 mph");
  EXPECT_EQ(wind(12.5, 45), "13 mph NE");
  // 359° is nearest to north, so the compass points must wrap at the top of the circle.
  EXPECT_EQ(wind(7, 359), "7 mph N");
  EXPECT_EQ(wind(std::nullopt, 45), std::nullopt);
  EXPECT_EQ(qelWindText(QelStation()), std::nullopt);
}

TEST_F(AprsTexts, KindNameBySymbolOverlayAndWhatTheStationReports) {
  QelStation item, object;
  item.kind = QelStation::Kind::item;
  object.kind = QelStation::Kind::object;
  // Carries the weather symbol to show that being an object comes first: the name stays "Object".
  object.symbol = QelAprsSymbol{"/", "_", QelAprsSymbol::Source::information};
  QelStation mobile;
  mobile.course = 10;
  QelStationWeather temperature;
  temperature.temperature = 60;

  // The overlay matters as well as the code: "&" gives three different names depending on the
  // table or overlay. Stations without a symbol are named by what they report, a temperature or a
  // course, and "Station" is the last resort.
  const std::pair<QelStation, const char*> cases[] = {
      {item, "Item"},
      {object, "Object"},
      {withSymbol("I", "&"), "iGate"},
      {withSymbol("X", "&"), "Gateway"},
      {withSymbol("/", "&"), "HF gateway"},
      {withSymbol("\\", "&"), "HF gateway"},
      {withSymbol("/", ">"), "Mobile"},
      {withSymbol("/", "_"), "Weather station"},
      {withSymbol("\\", "H"), "Weather station"},
      {withSymbol("/", "#"), "Digipeater"},
      {withSymbol("/", "-"), "Home station"},
      {withSymbol("\\", "!"), "Emergency"},
      {withSymbol("D", "^"), "Drone"},
      {withSymbol("/", "'"), "Small aircraft"},
      {withSymbol("/", "."), "Red X"},
      {withSymbol("/", "\x7f"), "Station"},
      {withWeather(temperature), "Weather station"},
      {mobile, "Mobile"},
      {QelStation(), "Station"},
  };
  for (const auto& [station, name] : cases) EXPECT_EQ(qelKindName(station), name) << name;
}

TEST_F(AprsTexts, DeviceTextPutsShortPlainVendorsBeforeRadios) {
  // Builds a station from optional parts. The weather record is created only when a unit is given,
  // so the other cases have no weather at all.
  const auto device = [](std::optional<std::string> vendor, std::optional<std::string> model,
                         std::optional<std::string> deviceClass,
                         std::optional<std::string> unit = std::nullopt) {
    QelStation station;
    station.deviceVendor = std::move(vendor);
    station.deviceModel = std::move(model);
    station.deviceClass = std::move(deviceClass);
    if (unit) {
      station.weather = QelStationWeather();
      station.weather->unitType = unit;
    }
    return qelDeviceText(station);
  };
  EXPECT_EQ(device("Yaesu", "FT5D", "ht"), "Yaesu FT5D");
  // A vendor may have up to 12 characters; with 13 it is dropped and the model stands alone. A
  // non-ASCII letter as in "Øyvind" does no harm, but "AB0WV" with its digit and "AMSAT-LU" with
  // its hyphen are not put before the model.
  EXPECT_EQ(device("Byonics Corp", "TinyTrak4", "tracker"),
            "Byonics Corp TinyTrak4");  // 12 characters
  EXPECT_EQ(device("Øyvind", "Track", "tracker"), "Øyvind Track");
  EXPECT_EQ(device("Kenwood", "TM-D710", "rig"), "Kenwood TM-D710");
  EXPECT_EQ(device("Icom", "ID-51", "dstar"), "Icom ID-51");
  EXPECT_EQ(device("Argent Datas", "OT3", "tracker"), "Argent Datas OT3");
  EXPECT_EQ(device("Argent Data Systems", "OT3", "tracker"), "OT3");
  EXPECT_EQ(device("Argent Data S", "OT3", "tracker"), "OT3");  // 13 characters
  EXPECT_EQ(device("AB0WV", "Tracker", "tracker"), "Tracker");
  EXPECT_EQ(device("AMSAT-LU", "Sat", "ht"), "Sat");
  // The vendor also depends on the device class: the same pair that gives "Yaesu FT5D" as a
  // handheld loses the vendor as an app or without a class.
  EXPECT_EQ(device("Yaesu", "FT5D", "app"), "FT5D");
  EXPECT_EQ(device("Yaesu", "FT5D", std::nullopt), "FT5D");
  EXPECT_EQ(device(std::nullopt, "FT5D", "ht"), "FT5D");
  EXPECT_EQ(device("Davis", "Unknown", "wx", "Dvs"), "Davis");
  EXPECT_EQ(device(std::nullopt, std::nullopt, std::nullopt, "Xyz"), std::nullopt);
  // The model "Unknown" counts as no model, so it never reaches the text.
  EXPECT_EQ(device(std::nullopt, "Unknown", std::nullopt), std::nullopt);
}

TEST_F(AprsTexts, PathTextSaysHowTheStationWasHeard) {
  QelStation station;
  EXPECT_EQ(qelPathText(station), std::nullopt);

  // Replaces the station's path on each call, so nothing carries over from the case before.
  const auto heard = [&](QelAprsPath path) {
    station.path = std::move(path);
    return qelPathText(station);
  };
  EXPECT_EQ(heard(pathOf({})), "Direct");
  // Hops that were requested but not used do not count, so the station was heard direct.
  EXPECT_EQ(heard(pathOf({{"WIDE1-1", false}, {"WIDE2-1", false}})), "Direct");
  // Both hops were used, but the text names DIGI1 and not the generic WIDE2-1 after it. In the
  // next case WIDE1 is the only used hop and is named itself.
  EXPECT_EQ(heard(pathOf({{"DIGI1", true}, {"WIDE2-1", true}})), "via DIGI1");
  EXPECT_EQ(heard(pathOf({{"WIDE1", true}, {"WIDE2-1", false}})), "via WIDE1");

  QelAprsPath internet = pathOf({{"DIGI1", true}});
  // A q construct means the packet came through the Internet, and that outweighs the used hop
  // DIGI1. Once a gateway is known, its name replaces the word "Internet".
  internet.qConstruct = "qAC";
  EXPECT_EQ(heard(internet), "Internet");
  internet.gateway = "IGATE-10";
  EXPECT_EQ(heard(internet), "via IGATE-10");
  QelAprsPath network;
  network.network = "TCPIP";
  network.gateway = "GW";
  EXPECT_EQ(heard(network), "via GW");
}

TEST_F(AprsTexts, AmbiguityRadiusInMinutes) {
  const auto minutes = [](std::optional<int64_t> level,
                          std::optional<std::string> grid = std::nullopt) {
    QelStation station;
    station.ambiguity = level;
    station.gridSquare = std::move(grid);
    // The grid square sets the radius only when it is the form of the position itself: four
    // characters give 60 minutes and six give 3.
    if (station.gridSquare) station.positionForm = QelStation::PositionForm::gridSquare;
    return qelAmbiguityMinutes(station);
  };
  EXPECT_EQ(minutes(std::nullopt, "JO59"), 60);
  EXPECT_EQ(minutes(std::nullopt, "JO59jw"), 3);
  EXPECT_EQ(minutes(std::nullopt), std::nullopt);
  EXPECT_EQ(minutes(0), std::nullopt);
  // Each level widens the radius from 0.1 to 1, 10 and then 60 minutes. Levels above 4 stay at 60,
  // and level 0 is an exact position without a radius.
  EXPECT_EQ(minutes(1), 0.1);
  EXPECT_EQ(minutes(2), 1);
  EXPECT_EQ(minutes(3), 10);
  EXPECT_EQ(minutes(4), 60);
  EXPECT_EQ(minutes(7), 60);

  // Reading the grid square here would give 60; the ambiguity level 2 gives 1.
  QelStation gridWithoutForm;  // a grid square reported beside an ordinary position
  gridWithoutForm.gridSquare = "JO59";
  gridWithoutForm.ambiguity = 2;
  EXPECT_EQ(qelAmbiguityMinutes(gridWithoutForm), 1);
}

TEST_F(AprsTexts, TrafficDetailPerKindOfStation) {
  QelStation object = objectBy("N0CALL");
  object.comment = "Net tonight";
  EXPECT_EQ(qelTrafficDetail(object), "Object by N0CALL · Net tonight");
  // The frequency takes the place of the comment, so the line does not show both.
  object.frequencyMHz = 146.52;
  EXPECT_EQ(qelTrafficDetail(object), "Object by N0CALL · 146.520 MHz");
  QelStation item;
  item.kind = QelStation::Kind::item;
  EXPECT_EQ(qelTrafficDetail(item), "Item");

  QelStationWeather weather;
  weather.temperature = 71.5;
  weather.windSpeed = 4;
  weather.windDirection = 180;
  EXPECT_EQ(qelTrafficDetail(withWeather(weather)), "Weather · 72 °F · 4 mph S");

  QelStation mobile = withSymbol("/", ">");
  // A speed of 0 is still shown, and a course of 360 wraps to "000°". "Off Duty" and the model
  // "Unknown" are left out as they tell the reader nothing.
  mobile.speed = 0;
  mobile.course = 360;
  mobile.micEMessage = "Off Duty";
  mobile.deviceModel = "Unknown";
  EXPECT_EQ(qelTrafficDetail(mobile), "Mobile · 0 kt · 000°");
  mobile.speed = 42;
  mobile.course = 7;
  mobile.micEMessage = "En Route";
  mobile.deviceModel = "FT5D";
  EXPECT_EQ(qelTrafficDetail(mobile), "Mobile · 42 kt · 007° · En Route · FT5D");

  // A fixed station shows how it was heard where a mobile one shows speed and course.
  QelStation fixed = withSymbol("/", "-");
  fixed.path = pathOf({{"DIGI1", true}});
  fixed.frequencyMHz = 145.5;
  EXPECT_EQ(qelTrafficDetail(fixed), "Home station · via DIGI1 · 145.500 MHz");
  EXPECT_EQ(qelTrafficDetail(QelStation()), "Station");
}

TEST_F(AprsTexts, SummaryPartsKeepOffDutyOnlyForFixedStations) {
  QelStation object = objectBy("N0CALL");
  object.isKilled = true;
  EXPECT_EQ(qelSummaryParts(object), (std::vector<std::string>{"Object by N0CALL", "Killed"}));

  // The same message "Off Duty" is kept here and dropped for the mobile station below, while
  // "Emergency" is kept for a mobile one too.
  QelStation fixed = withSymbol("/", "-");
  fixed.micEMessage = "Off Duty";
  fixed.deviceVendor = "Yaesu";
  fixed.deviceModel = "FT5D";
  fixed.deviceClass = "ht";
  EXPECT_EQ(qelSummaryParts(fixed),
            (std::vector<std::string>{"Home station", "Yaesu FT5D", "Off Duty"}));

  QelStation mobile = withSymbol("/", ">");
  mobile.micEMessage = "Off Duty";
  EXPECT_EQ(qelSummaryParts(mobile), (std::vector<std::string>{"Mobile"}));
  mobile.micEMessage = "Emergency";
  EXPECT_EQ(qelSummaryParts(mobile), (std::vector<std::string>{"Mobile", "Emergency"}));
}

TEST_F(AprsTexts, UnitFormattersInAnEnglishAndACommaDecimalLocale) {
  // Halves are rounded away from zero, so -0.5 becomes -1 and not 0.
  EXPECT_EQ(fahrenheitText(-0.5), "-1 °F");
  // Whole degrees are printed without a thousands separator, even in US English.
  EXPECT_EQ(fahrenheitText(12345.4), "12345 °F");
  EXPECT_EQ(hectopascalText(1013.5), "1014 hPa");
  EXPECT_EQ(roundedUnitText(2.5, " x"), "3 x");
  EXPECT_EQ(inchesText(0.1), "0.10 in");
  EXPECT_EQ(inchesText(1.005), "1.00 in");  // the binary value lies just below the half
  // The locale is read at each call, so the same function now writes a decimal comma, while the
  // rounded whole numbers look the same as before.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(inchesText(0.1), "0,10 in");
  EXPECT_EQ(fahrenheitText(-0.5), "-1 °F");
}

}  // namespace aprs_texts_test
