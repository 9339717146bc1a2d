// The FIS-B vocabularies, the weather-element texts and the title and summary of a product row,
// under an English and a German locale.

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "texts/fisb_product_texts.h"
#include "texts/fisb_report_sections.h"
#include "texts/fisb_vocabulary.h"
#include "texts/fisb_weather_texts.h"

namespace fisb_texts_test {

using Rows = std::vector<QelDetailRow>;
using K = QelFisbKind;

// Pins the two process-wide settings these texts depend on, the TZ variable and Qt's default
// locale, so that results don't vary with the machine. TearDown leaves the C locale and no TZ
// behind for whatever runs next.
class FisbTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // New York differs from UTC, so a mix-up of the two halves of a time text would show. tzset
    // makes the C library take up the new TZ.
    setenv("TZ", "America/New_York", 1);
    tzset();
    speak(QLocale::English, QLocale::UnitedStates);
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    unsetenv("TZ");
    tzset();
  }
  // May be called in mid-test. Texts already built are plain strings and keep their old
  // formatting, so rows must be rebuilt after a switch.
  static void speak(QLocale::Language language, QLocale::Territory territory) {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(language, territory));
  }
};

// A code without a name comes back unchanged instead of as an empty text. Matching is
// case-sensitive: H is Active, but h counts as unknown.
TEST_F(FisbTexts, Vocabularies) {
  using Name = std::function<std::string(std::string_view)>;
  // std::function gives the different lookups one type, so they fit in one table. The PROB
  // percentage is cut out of the code itself: PROB40 TEMPO gives 40.
  const std::tuple<Name, const char*, const char*> names[] = {
      {tafChangeName, "Initial", "Initial conditions"},
      {tafChangeName, "BECMG", "Becoming (BECMG)"},
      {tafChangeName, "PROB30", "30 % chance (PROB30)"},
      {tafChangeName, "PROB40 TEMPO", "40 % chance (PROB40 TEMPO)"},
      {tafChangeName, "PROB", " % chance (PROB)"},
      {tafChangeName, "tempo", "tempo"},
      {pirepFieldName, "OV", "Location"},
      {pirepFieldName, "IC", "Icing"},
      {pirepFieldName, "ZZ", "ZZ"},
      {suaAirspaceTypeName, "A", "ATC assigned airspace"},
      {suaAirspaceTypeName, "T", "Refuelling track"},
      {suaAirspaceTypeName, "WR", "WR"},
      {suaStatusName, "H", "Active"},
      {suaStatusName, "h", "h"},
  };
  for (const auto& [name, code, expected] : names) EXPECT_EQ(name(code), expected) << code;

  using Numbered = std::function<std::string(int)>;
  // Unnamed numbers stay visible, in a form that depends on the lookup: element 8 becomes Reserved
  // 8, geometry 5 becomes Geometry 5, and reference point 16 is shown as two-digit hex, 0x10.
  const std::tuple<Numbered, int, const char*> numbered[] = {
      {overlayElementName, 0, "TFR"},
      {overlayElementName, 7, "Mountain obscuration"},
      {overlayElementName, 8, "Reserved 8"},
      {overlayElementName, -1, "Reserved -1"},
      {overlayGeometryName, 7, "Circular prism, MSL"},
      {overlayGeometryName, 12, "Polyline, AGL"},
      {overlayGeometryName, 5, "Geometry 5"},
      {recordReferencePointText, 0, "Facility (0x00)"},
      {recordReferencePointText, 255, "External (0xFF)"},
      {recordReferencePointText, 16, "0x10, to be ignored"},
  };
  for (const auto& [name, value, expected] : numbered) EXPECT_EQ(name(value), expected) << value;

  // The product kind decides what a value means: 0 is under 5 dBZ in the regional radar but No
  // data in the CONUS one. A CONUS value as high as 200 still lands in the open top band.
  // Lightning packs two facts: 0x0b is 0x03, the strike count, plus bit 0x08 for positive.
  // Turbulence value 7 fits steps of 0.07, from 7 × 0.07 = 0.49 to 8 × 0.07 = 0.56. METAR has no
  // bins, so the plain number is printed.
  const std::tuple<int, K, const char*> bins[] = {
      {0, K::nexradRegional, "Under 5 dBZ"},   {0, K::nexradConus, "No data"},
      {1, K::nexradRegional, "5 to 20 dBZ"},   {1, K::nexradConus, "Under 20 dBZ"},
      {6, K::nexradConus, "50 to 55 dBZ"},     {7, K::nexradRegional, "55 dBZ and over"},
      {200, K::nexradConus, "55 dBZ and over"}, {0x0b, K::lightning, "3 to 5 strikes, positive"},
      {0x03, K::lightning, "3 to 5 strikes"},  {0x59, K::icingHigh, "Moderate, probability 20% or less, SLD 50% or less"},
      {7, K::turbulenceLow, "EDR 0.49 to 0.56"}, {1, K::cloudTops, "Under 1,500 ft"},
      {42, K::metar, "42"},
  };
  // The table holds int and narrows here because streaming a uint8_t would print a character, not
  // a number, in the failure message.
  for (const auto& [value, kind, expected] : bins) EXPECT_EQ(binValueText(uint8_t(value), kind), expected) << value;

  // No names come out of the first input, so its bytes appear as raw hex, two digits each. The
  // second has four bits set across its three bytes and yields four names.
  EXPECT_EQ(qualifiersText({0x00, 0x80}), "0080");
  EXPECT_EQ(qualifiersText({0x80, 0x01, 0x84}), "Unspecified, Ash, Dust, Fog");
  EXPECT_EQ(qualifiersText({}), "");
  QelFisbGraphicRecord record;
  EXPECT_EQ(parameterText(3, record), "type 3, value 0");
  record.parameterValue = 250;
  EXPECT_EQ(parameterText(3, record), "type 3, value 250");
}

// Repeated labels are numbered from the second row on. An empty or missing value adds no row and
// uses up no number, so the fourth call produces Altimeter (2).
TEST_F(FisbTexts, UniqueRowsAndTimes) {
  Rows rows;
  appendUniqueRow(rows, "Altimeter", "29.92 inHg");
  appendUniqueRow(rows, "Altimeter", std::string());
  appendUniqueRow(rows, "Altimeter", std::nullopt);
  appendUniqueRow(rows, "Altimeter", "1013 hPa");
  appendUniqueRow(rows, "Altimeter", "x");
  EXPECT_EQ(rows, (Rows{{"Altimeter", "29.92 inHg"}, {"Altimeter (2)", "1013 hPa"}, {"Altimeter (3)", "x"}}));

  const QelDate date = QelDate::fromUnixSeconds(1709649000);  // 2024-03-05 14:30 UTC
  EXPECT_EQ(utcAndLocalTimeText(date), "Mar 5 14:30 UTC (09:30 EST)");
  QelFisbProduct product;
  product.productTime = date;
  // The apdu fields are the time as sent and are printed beside productTime even when both agree.
  // Month and day join the bracket once set, zero-padded: 3 and 5 give 03/05.
  product.apduHour = 14;
  product.apduMinute = 30;
  EXPECT_EQ(productTimeText(product), "Mar 5 14:30 UTC (09:30 EST) (sent as 14:30)");
  product.apduMonth = 3;
  product.apduDay = 5;
  EXPECT_EQ(productTimeText(product), "Mar 5 14:30 UTC (09:30 EST) (sent as 03/05 14:30)");
}

// A leading sign becomes the intensity and stays in front, while VC moves to the end as "in the
// vicinity". An unknown code returns itself, but in FZRAX the leftover X is dropped because the
// part before it was understood.
TEST_F(FisbTexts, WeatherPhenomena) {
  const std::pair<const char*, const char*> cases[] = {
      {"-SHRA", "Light showers of rain"}, {"VCSH", "Showers in the vicinity"}, {"+TSRA", "Heavy thunderstorm rain"},
      {"BCFG", "Patches of fog"},         {"SHRA", "Showers of rain"},        {"XX", "XX"},
      {"NSW", "No significant weather"},  {"FZRAX", "Freezing rain"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(weatherPhenomenonDescription(code), expected) << code;
}

// Combines groups that a real report would not, such as CLR with cloud layers, so that one
// comparison covers the order of the rows. The clouds cover a known height, a missing height and a
// type suffix.
QelWeatherElements fullElements() {
  QelWeatherElements e;
  e.windDirection = 240;
  e.windSpeed = 12;
  e.windGust = 25;
  e.windFrom = 210;
  e.windTo = 270;
  e.visibility = 9.5;
  e.visibilityText = "9 1/2SM";
  e.runwayVisualRanges = {"R04/2000FT", "R22/P6000FT"};
  e.weather = {"-SHRA", "BR"};
  e.clearSky = "CLR";
  e.verticalVisibility = 800;
  e.clouds = {{"FEW", 1200, {}}, {"BKN", {}, {}}, {"OVC", 3500, "CB"}};
  e.windShear = "WS R04";
  return e;
}

TEST_F(FisbTexts, WeatherElementsInTokensAndWords) {
  const auto e = fullElements();
  // Heights are in hundreds of feet: 800 ft becomes VV8 unpadded, 1,200 ft becomes FEW012 padded
  // to three digits, and a missing height becomes slashes. The list ends before the OVC layer,
  // which the Sky row below does include.
  EXPECT_EQ(weatherSummaryParts(e),
            (std::vector<std::string>{"240@12G25", "9 1/2SM", "-SHRA", "BR", "CLR", "VV8", "FEW012", "BKN///"}));
  // The compass letters come from eight points 45° apart: 240 lies between 202.5 and 247.5, hence
  // SW. The ceiling is the vertical visibility of 800 ft, below the OVC layer at 3,500 ft; the BKN
  // layer has no height to offer.
  const Rows expected = {
      {"Wind", "240° SW at 12 kt, gusting 25"},
      {"Wind varies", "210° to 270°"},
      {"Visibility", "9.5 SM (9 1/2SM)"},
      {"Runway visual range", "R04/2000FT, R22/P6000FT"},
      {"Weather", "Light showers of rain (-SHRA), Mist (BR)"},
      {"Sky", "Clear below 12,000 ft (CLR), Vertical visibility 800 ft, Few at 1,200 ft, Broken at unknown height, "
              "Overcast cumulonimbus at 3,500 ft"},
      {"Ceiling", "800 ft AGL"},
      {"Wind shear", "WS R04"},
  };
  Rows rows;
  appendWeatherRows(rows, e);
  EXPECT_EQ(rows, expected);

  // Numbers formatted at run time follow the locale, so 1,200 becomes 1.200. The words, the raw 9
  // 1/2SM and the 12,000 ft inside the CLR phrase are fixed text and stay.
  speak(QLocale::German, QLocale::Germany);
  rows.clear();
  appendWeatherRows(rows, e);
  EXPECT_EQ(rows[2].value, "9,5 SM (9 1/2SM)");
  EXPECT_EQ(rows[5].value, "Clear below 12,000 ft (CLR), Vertical visibility 800 ft, Few at 1.200 ft, Broken at "
                           "unknown height, Overcast cumulonimbus at 3.500 ft");
  EXPECT_EQ(fixedTemperatureText(-5, 0), "-5 °C (23 °F)");
  EXPECT_EQ(fixedTemperatureText(2.6, 1), "2,6 °C (37 °F)");
}

TEST_F(FisbTexts, WindAndVisibilityForms) {
  struct Case {
    std::function<void(QelWeatherElements&)> set;
    std::vector<std::string> tokens;
    std::optional<std::string> wind;
    std::optional<std::string> visibility;
  };
  // Several rows settle which field wins: zero speed is Calm even with a direction and a gust, a
  // missing direction counts as 000, and the plus flag beats the minus flag. Tokens take
  // visibility from visibilityText, so a bare 10 yields a description but no token.
  const Case cases[] = {
      {[](auto&) {}, {}, {}, {}},
      {[](auto& e) { e.windSpeed = 0, e.windDirection = 240, e.windGust = 20; }, {"Calm"}, "Calm", {}},
      {[](auto& e) { e.windSpeed = 12; }, {"000@12"}, "000° N at 12 kt", {}},
      {[](auto& e) { e.windSpeed = 5, e.isWindVariable = true; }, {"VRB@5"}, "Variable at 5 kt", {}},
      {[](auto& e) { e.windSpeed = 7, e.windDirection = 90, e.windUnit = "MPS"; }, {"090@7"}, "090° E at 7 m/s", {}},
      {[](auto& e) { e.windSpeed = 7, e.windDirection = 90, e.windUnit = "KT"; }, {"090@7"}, "090° E at 7 kt", {}},
      {[](auto& e) { e.visibility = 10; }, {}, {}, "10 SM"},
      {[](auto& e) { e.visibility = 6, e.visibilityText = "P6SM", e.isVisibilityPlus = e.isVisibilityMinus = true; },
       {"P6SM"}, {}, "More than 6 SM (P6SM)"},
      {[](auto& e) { e.visibility = 0.25, e.isVisibilityMinus = true; }, {}, {}, "Less than 0.25 SM"},
  };
  for (const auto& c : cases) {
    QelWeatherElements e;
    c.set(e);
    EXPECT_EQ(weatherSummaryParts(e), c.tokens);
    EXPECT_EQ(windDescription(e), c.wind);
    EXPECT_EQ(visibilityDescription(e), c.visibility);
  }
  Rows rows;
  appendWeatherRows(rows, QelWeatherElements{});
  EXPECT_TRUE(rows.empty());
}

// A product of the kind with the report; `graphics` graphic records of report number 5.
QelFisbProduct product(K kind, std::optional<QelFisbReport> report, size_t graphics = 0) {
  QelFisbProduct p;
  p.kind = kind;
  p.report = std::move(report);
  QelFisbGraphicRecord record;
  record.reportNumber = 5;
  p.graphics.assign(graphics, record);
  return p;
}

TEST_F(FisbTexts, ProductTitleAndSummary) {
  QelMetar metar;
  metar.type = "SPECI";
  metar.station = "KXYZ";
  metar.elements.windSpeed = 8;
  metar.elements.windDirection = 270;
  metar.elements.visibilityText = "10SM";
  metar.elements.clouds = {{"SCT", 2500, {}}};
  metar.temperature = -5;
  metar.altimeterInHg = 29.92;
  QelMetar bareMetar;
  bareMetar.type = "METAR";
  bareMetar.station = "KABC";
  bareMetar.elements.visibilityText = "3SM";
  QelTaf taf;
  taf.type = "TAF.AMD";
  taf.station = "KXYZ";
  taf.validFromText = "0518";
  taf.validToText = "0618";
  QelTaf oneTaf = taf;
  oneTaf.type = "TAF";
  oneTaf.periods.resize(1);
  // The summary puts FL before 080, but FL350 in the bare report already has it and must not read
  // FLFL350.
  QelPirep pirep;
  pirep.isUrgent = true;
  pirep.station = "ABC";
  pirep.fields = {{"OV", "ABC090010"}, {"FL", "080"}, {"TP", "BE20"}, {"TB", "MOD"}, {"IC", "LGT RIME"}};
  QelPirep bare;
  bare.fields = {{"FL", "FL350"}};
  QelWindsAloft winds;
  winds.station = "ABC";
  winds.validText = "051200";
  winds.forecastHours = 6;
  // The raw groups hold direction in tens of degrees, speed and temperature: 2745-05 is 270°, 45
  // kt and -5 °C, and 9900 is light and variable. The summary quotes 12,000 ft from this list, and
  // 3,000 ft from the shorter one below.
  winds.levels = {{3000, "9900", {}, {}, true, {}}, {12000, "2745-05", 270, 45, false, -5}, {24000, "3050", 300, 50, false, {}}};
  QelWindsAloft low = winds;
  low.forecastHours.reset();
  low.levels = {{3000, "9900", {}, {}, true, {}}, {6000, "2712", 270, 12, false, {}}};
  QelWindsAloft none = low;
  none.levels.clear();
  QelNotam tfr;
  tfr.number = "4/1234";
  tfr.keyword = "AIRSPACE";
  QelNotam notam;
  notam.keyword = "RWY";
  notam.airspace = "ZNY";
  QelAdvisory advisory;
  advisory.series = "SIERRA 2";
  advisory.hazard = "IFR";
  advisory.validUntilText = "052100";
  QelAdvisory officeOnly;
  QelSuaSchedule sua;
  sua.name = "R-2508";
  sua.airspaceType = "R";
  sua.status = "W";
  // Zero is a real lower limit and must appear as 0 ft, not be dropped as missing; 18,000 ft turns
  // into FL180. The next schedule has no upper limit, so it shows no range.
  sua.lowAltitude = 0;
  sua.highAltitude = 18000;
  QelSuaSchedule lower;
  lower.status = "h";
  lower.lowAltitude = 500;
  QelFisbUnavailable outage;
  outage.product = "NEXRAD";
  outage.centers = {"ZNY", "ZBW"};
  QelGAirmet gAirmet;
  gAirmet.element = 4;
  gAirmet.forecastHours = 3;
  gAirmet.conditions = {"Clouds", "Fog"};

  auto located = product(K::notamD, notam);
  located.location = "KJFK";
  // Without a report the title takes its number from the text record, 77, not from the graphic, 5.
  // The text record also keeps "graphics only so far" out of the summary, which the TFR with
  // nothing but graphics does show.
  auto textOnly = product(K::notamD, std::nullopt, 1);
  textOnly.textRecord = QelFisbTextRecord{};
  textOnly.textRecord->reportNumber = 77;
  textOnly.location = "KJFK";
  auto cancelledTfr = product(K::notamTfr, tfr, 1);

  struct Case {
    QelFisbProduct product;
    const char* title;
    const char* summary;
  };
  // Missing parts are skipped together with their separator, so a default report can leave just
  // the kind name or an empty summary.
  const Case cases[] = {
      {product(K::unknown, {}), "Unknown product", "Unknown product"},
      {product(K::notamTfr, {}, 2), "TFR 5", "TFR · graphics only so far · 2 overlays"},
      {textOnly, "NOTAM-D KJFK 77", "NOTAM-D · 1 overlay"},
      {product(K::speci, metar), "KXYZ", "SPECI · 270@8 · 10SM · SCT025 · -5°C · A29.92"},
      {product(K::metar, bareMetar), "KABC", "3SM"},
      {product(K::taf, taf), "KXYZ", "AMD · 0518/0618 · 0 periods"},
      {product(K::taf, oneTaf), "KXYZ", "0518/0618 · 1 period"},
      {product(K::pirep, pirep), "PIREP ABC", "Urgent · FL080 · BE20 · Turb MOD · Ice LGT RIME"},
      {product(K::pirep, bare), "PIREP", "FL350"},
      {product(K::winds, winds), "ABC", "6-hour forecast · valid 051200Z · 12k ft 270° 45 kt"},
      {product(K::winds, low), "ABC", "valid 051200Z · 3k ft Light and variable"},
      {product(K::winds, none), "ABC", "valid 051200Z"},
      {cancelledTfr, "TFR 4/1234", "TFR · AIRSPACE · 1 overlay"},
      {product(K::notamTfr, QelNotam{}), "TFR", "TFR"},
      {product(K::notamD, QelNotam{}), "", "NOTAM-D"},
      {located, "KJFK", "NOTAM-D · RWY · ZNY"},
      {product(K::airmet, advisory), "SIERRA 2", "AIRMET · IFR · until 052100Z"},
      {product(K::cwa, officeOnly), "CWA ", "CWA"},
      {product(K::sua, sua), "R-2508", "Restricted area · Waiting to start · 0 ft to FL180"},
      {product(K::sua, lower), "SUA", "h"},
      {product(K::unavailable, outage), "NEXRAD", "ZNY, ZBW"},
      {product(K::unavailable, QelFisbUnavailable{}), "FIS-B unavailable", ""},
      {product(K::gAirmet, gAirmet, 3), "G-AIRMET Icing", "3-hour · Clouds · Fog"},
      {product(K::gAirmet, QelGAirmet{}), "G-AIRMET", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fisbProductTitle(c.product), c.title) << c.title;
    EXPECT_EQ(fisbProductSummaryText(c.product), c.summary) << c.title;
  }
  // The table above holds copies, so winds can be changed here without touching its cases. 4,500
  // ft becomes 4,5k with the German decimal comma.
  speak(QLocale::German, QLocale::Germany);
  winds.levels = {{4500, "2712", 270, 12, false, {}}};
  EXPECT_EQ(fisbProductSummaryText(product(K::winds, winds)), "6-hour forecast · valid 051200Z · 4,5k ft 270° 12 kt");
}

}  // namespace fisb_texts_test
