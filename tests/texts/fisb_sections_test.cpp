// The detail sections of FIS-B reports, overlays, products, ground stations and grids, under an
// English and a German locale.

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "texts/fisb_grid_texts.h"
#include "texts/fisb_overlay_sections.h"
#include "texts/fisb_product_sections.h"
#include "texts/fisb_report_sections.h"
#include "texts/fisb_vocabulary.h"

namespace fisb_sections_test {

using Rows = std::vector<QelDetailRow>;
using Sections = std::vector<QelDetailSection>;
using K = QelFisbKind;

const QelDate kTime = QelDate::fromUnixSeconds(1709649000);  // 2024-03-05 14:30 UTC
// Holds both the UTC time and the local time, so it's right only in the zone that SetUp sets.
// Early March is still standard time in New York, five hours behind UTC.
const char* const kTimeText = "Mar 5 14:30 UTC (09:30 EST)";

// Fixes the two process-wide settings that the texts depend on, the default locale and the time
// zone, and undoes both after a test.
class FisbSections : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "America/New_York", 1);
    // The C library takes over a changed TZ when tzset is called; without it the bracketed local
    // time could still follow the machine's zone.
    tzset();
    speak(QLocale::English, QLocale::UnitedStates);
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    unsetenv("TZ");
    // Makes the removal of TZ take effect, so that New York time doesn't carry over into later
    // tests.
    tzset();
  }
  static void speak(QLocale::Language language, QLocale::Territory territory) {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(language, territory));
  }
};

// Returns the first match. Repeated labels get a suffix such as "(2)", so a later row can be asked
// for by its own label.
std::optional<std::string> valueOf(const Rows& rows, std::string_view label) {
  for (const auto& row : rows)
    if (row.label == label) return row.value;
  return std::nullopt;
}

// Builds a new report at each call, so a test can change one field without affecting the next
// case. The raw time 051453 differs on purpose from the decoded 14:30, so the expected text shows
// which of the two was used.
QelMetar fullMetar() {
  QelMetar m;
  m.type = "SPECI";
  m.station = "KXYZ";
  m.timeText = "051453";
  m.observed = kTime;
  m.modifier = "AUTO";
  m.elements.windDirection = 270;
  m.elements.windSpeed = 8;
  m.elements.visibility = 2;
  // An overcast layer at 800 ft is also the ceiling. That ceiling and the 2 miles of visibility
  // each put the report in the IFR category.
  m.elements.clouds = {{"OVC", 800, {}}};
  // The rounded pair gives the spread, 2 - (-3) = 5. The precise pair below has rows of its own:
  // -3 °C is 26.6 °F and shows as 27, while -3.1 °C is 26.4 °F and shows as 26.
  m.temperature = 2;
  m.dewpoint = -3;
  // Both altimeter values are set, so there are two rows, each converted to the other unit: 29.92
  // inHg to 1013 hPa and 1013 hPa to 29.91 inHg. The second label gets the suffix "(2)".
  m.altimeterInHg = 29.92;
  m.altimeterHpa = 1013;
  m.stationType = "AO2";
  m.seaLevelPressure = 1013.2;
  m.preciseTemperature = 2.2;
  m.preciseDewpoint = -3.1;
  m.remarks = "AO2 SLP132";
  m.unparsed = {"XYZ", "Q"};
  return m;
}

TEST_F(FisbSections, MetarObservation) {
  const QelDetailSection expected{
      "Observation",
      {{"Type", "SPECI (special observation)"},
       {"Station", "KXYZ"},
       {"Observed", kTimeText},
       {"Report", "Automated (AUTO)"},
       {"Flight category", "IFR"},
       {"Wind", "270° W at 8 kt"},
       {"Visibility", "2 SM"},
       {"Sky", "Overcast at 800 ft"},
       {"Ceiling", "800 ft AGL"},
       {"Temperature", "2 °C (36 °F)"},
       {"Dew point", "-3 °C (27 °F)"},
       {"Spread", "5 °C"},
       {"Altimeter", "29.92 inHg (1013 hPa)"},
       {"Altimeter (2)", "1013 hPa (29.91 inHg)"},
       {"Station type", "Automated, with precipitation sensor (AO2)"},
       {"Sea level pressure", "1013.2 hPa"},
       {"Temperature, exact", "2.2 °C (36 °F)"},
       {"Dew point, exact", "-3.1 °C (26 °F)"},
       {"Remarks", "AO2 SLP132"},
       {"Not decoded", "XYZ Q"}}};
  EXPECT_EQ(metarDetailSection(fullMetar()), expected);

  speak(QLocale::German, QLocale::Germany);
  const auto german = metarDetailSection(fullMetar()).rows;
  EXPECT_EQ(valueOf(german, "Altimeter"), "29.92 inHg (1013 hPa)");  // the format is the sender's
  // Unlike the altimeter setting, a temperature follows the reader's locale and takes the comma.
  EXPECT_EQ(valueOf(german, "Temperature, exact"), "2,2 °C (36 °F)");

  // Describes one change to a full report and the one row it affects. A missing value means that
  // the row must be gone.
  struct Case {
    std::function<void(QelMetar&)> change;
    const char* label;
    std::optional<std::string> value;
  };
  // The German locale is still in force here, so the expected texts avoid decimals. Without a
  // decoded time the raw digits are shown with a Z. RTD is read as a correction, and A01A, written
  // with a zero, as station type AO1. Clearing the elements removes wind, visibility and clouds,
  // which leaves nothing to derive a flight category from.
  const Case cases[] = {
      {[](auto& m) { m.observed.reset(); }, "Observed", "051453Z"},
      {[](auto& m) { m.modifier = "COR"; }, "Report", "Corrected (COR)"},
      {[](auto& m) { m.modifier = "RTD"; }, "Report", "Corrected (COR)"},
      {[](auto& m) { m.modifier.reset(); }, "Report", std::nullopt},
      {[](auto& m) { m.stationType = "A01A"; }, "Station type", "Automated, without precipitation sensor (AO1)"},
      {[](auto& m) { m.dewpoint.reset(); }, "Spread", std::nullopt},
      {[](auto& m) { m.elements = {}; }, "Flight category", std::nullopt},
      {[](auto& m) { m.type = "METAR"; }, "Type", "METAR (routine observation)"},
  };
  for (const auto& c : cases) {
    auto m = fullMetar();
    c.change(m);
    EXPECT_EQ(valueOf(metarDetailSection(m).rows, c.label), c.value) << c.label;
  }
}

TEST_F(FisbSections, TafForecastAndPeriods) {
  QelTaf taf;
  taf.type = "TAF.AMD";
  taf.station = "KXYZ";
  taf.issuedText = "051130";
  taf.validFromText = "0512";
  taf.validToText = "0612";
  // Only the start has a decoded date, so "Valid from" shows it in place of 0512, while "Valid to"
  // falls back to its raw 0612, without the Z that the issue time gets.
  taf.validFrom = kTime;
  QelTaf::Period initial;
  initial.change = "Initial";
  // Six miles with no cloud layer give VFR.
  initial.elements.visibility = 6;
  initial.other = {"QNH2992INS"};
  // This period has no weather elements, so it gets no flight category. Its title keeps the change
  // group as sent, while the Change row puts it into words and adds the group in brackets.
  QelTaf::Period prob;
  prob.change = "PROB30 TEMPO";
  prob.fromText = "0518";
  prob.toText = "0520";
  taf.periods = {initial, prob};
  const Sections expected = {
      {"Forecast",
       {{"Type", "TAF.AMD (amended or corrected)"},
        {"Station", "KXYZ"},
        {"Issued", "051130Z"},
        {"Valid from", kTimeText},
        {"Valid to", "0612"}}},
      {"Period 1: Initial",
       {{"Change", "Initial conditions"}, {"Visibility", "6 SM"}, {"Flight category", "VFR"}, {"Other groups", "QNH2992INS"}}},
      {"Period 2: PROB30 TEMPO", {{"Change", "30 % chance (PROB30 TEMPO)"}, {"From", "0518"}, {"To", "0520"}}},
  };
  EXPECT_EQ(tafDetailSections(taf), expected);
}

TEST_F(FisbSections, PirepWindsNotamAdvisoryGAirmetOutage) {
  QelPirep pirep;
  pirep.station = "ABC";
  pirep.timeText = "1915";
  // The fields come first, in the order sent and with their raw text; a second RM becomes "(2)".
  // The decoded rows follow at the end: 085 is in hundreds of feet, so 8,500 ft, M05 is minus 5
  // °C, and 27045KT is 270° at 45 kt.
  pirep.fields = {{"OV", "ABC090010"}, {"FL", "085"}, {"TA", "M05"}, {"WV", "27045KT"}, {"RM", "A"}, {"RM", "B"}};
  EXPECT_EQ(pirepDetailSection(pirep),
            (QelDetailSection{"Pilot report",
                              {{"Type", "Routine (UA)"},
                               {"Reporting station", "ABC"},
                               {"Reported", "1915"},
                               {"Location (/OV)", "ABC090010"},
                               {"Flight level (/FL)", "085"},
                               {"Temperature (/TA)", "M05"},
                               {"Wind (/WV)", "27045KT"},
                               {"Remarks (/RM)", "A"},
                               {"Remarks (/RM) (2)", "B"},
                               {"Altitude", "8,500 ft"},
                               {"Air temperature", "-5 °C (23 °F)"},
                               {"Wind aloft", "270° W at 45 kt"}}}));
  pirep.isUrgent = true;
  // Neither value can be decoded: DURD isn't a number and 2704 is too short for a direction and a
  // speed. The raw rows stay and the decoded ones are left out.
  pirep.fields = {{"FL", "DURD"}, {"WV", "2704"}};
  EXPECT_EQ(pirepDetailSection(pirep).rows,
            (Rows{{"Type", "Urgent (UUA)"}, {"Reporting station", "ABC"}, {"Reported", "1915"},
                  {"Flight level (/FL)", "DURD"}, {"Wind (/WV)", "2704"}}));

  QelWindsAloft winds;
  winds.station = "ABC";
  winds.validText = "051200";
  winds.forecastHours = 6;
  // The texts come from the decoded members, not from the raw group: 2745-05 shows no temperature
  // because its temperature member is empty. The last level has a speed but no direction, which
  // isn't enough for a wind, so the raw XX stands in for the text.
  winds.levels = {{3000, "9900", {}, {}, true, -20}, {24000, "2745-05", 270, 45, false, {}}, {30000, "XX", {}, 5, false, {}}};
  // Set after the pilot report checks, which expect 8,500 ft with a comma; the levels below need
  // the German point.
  speak(QLocale::German, QLocale::Germany);
  EXPECT_EQ(windsDetailSections(winds),
            (Sections{{"Winds aloft", {{"Station", "ABC"}, {"Valid", "051200Z"}, {"Forecast", "6 hours"}}},
                      {"Levels",
                       {{"3.000 ft", "Light and variable, -20 °C (9900)"},
                        {"24.000 ft", "270° 45 kt (2745-05)"},
                        {"30.000 ft", "XX (XX)"}}}}));
  speak(QLocale::English, QLocale::UnitedStates);

  QelNotam notam;
  notam.type = "D";
  notam.number = "03/123";
  notam.keyword = "RWY";
  // With no decoded start the raw digits are shown as they are, while the decoded end appears as a
  // full time.
  notam.startText = "2403051400";
  notam.end = kTime;
  notam.isEstimatedEnd = true;
  notam.airspace = "ZNY";
  notam.altitudeText = "SFC-3000FT";
  EXPECT_EQ(notamDetailSection(notam),
            (QelDetailSection{"NOTAM",
                              {{"Type", "NOTAM-D"},
                               {"Number", "03/123"},
                               {"Keyword", "RWY"},
                               {"Starts", "2403051400"},
                               {"Ends", std::string(kTimeText) + ", estimated"},
                               {"Airspace", "ZNY"},
                               {"Altitudes", "SFC-3000FT"}}}));
  // The end time and the estimate flag are still set; permanent takes precedence over both.
  notam.isPermanent = true;
  notam.issuedText = "051200";
  EXPECT_EQ(valueOf(notamDetailSection(notam).rows, "Ends"), "Permanent (PERM)");
  EXPECT_EQ(valueOf(notamDetailSection(notam).rows, "Issued"), "051200Z");
  notam.isPermanent = false;
  notam.end.reset();
  // With the decoded end gone the raw text takes its place, and ", estimated" is still added
  // because that flag hasn't changed.
  notam.endText = "2403062359EST";
  EXPECT_EQ(valueOf(notamDetailSection(notam).rows, "Ends"), "2403062359EST, estimated");

  QelAdvisory advisory;
  advisory.type = "WST";
  advisory.office = "KKCI";
  advisory.issuedText = "051455";
  advisory.series = "12C";
  // Zero is a real update number and must show up; it isn't the same as no update.
  advisory.update = 0;
  advisory.hazard = "CONVECTIVE";
  advisory.validUntil = kTime;
  EXPECT_EQ(advisoryDetailSection(advisory),
            (QelDetailSection{"Advisory",
                              {{"Type", "Convective SIGMET (WST)"},
                               {"Office", "KKCI"},
                               {"Issued", "051455Z"},
                               {"Series", "12C"},
                               {"Update", "0"},
                               {"For", "CONVECTIVE"},
                               {"Valid until", kTimeText}}}));
  // This type is its own name, so no code is added in brackets as there is for WST.
  advisory.type = "AIRMET";
  EXPECT_EQ(advisoryDetailSection(advisory).rows.front().value, "AIRMET");

  QelGAirmet gAirmet;
  gAirmet.element = 2;
  gAirmet.conditions = {"Dust", "Fog"};
  gAirmet.forecastHours = 3;
  gAirmet.stop = kTime;
  EXPECT_EQ(gAirmetDetailSection(gAirmet),
            (QelDetailSection{"G-AIRMET",
                              {{"Hazard", "Low-level wind shear"},
                               {"Conditions", "Dust, Fog"},
                               {"Forecast", "3 hours"},
                               {"To", kTimeText}}}));
  // An empty report still gives a titled section without rows, so a caller can count on getting
  // one.
  EXPECT_EQ(gAirmetDetailSection(QelGAirmet{}), (QelDetailSection{"G-AIRMET", {}}));

  QelFisbUnavailable outage;
  outage.product = "NEXRAD CONUS";
  outage.centers = {"ZNY", "ZBW"};
  outage.issuedText = "051400";
  EXPECT_EQ(unavailableDetailSection(outage),
            (QelDetailSection{"FIS-B unavailable",
                              {{"Product", "NEXRAD CONUS"}, {"Centers", "ZNY, ZBW"}, {"Issued", "051400Z"}}}));
}

TEST_F(FisbSections, SuaSchedule) {
  QelSuaSchedule s;
  s.name = "R-2508";
  s.airspaceType = "R";
  s.status = "H";
  s.start = kTime;
  // There is no decoded end time, so the raw digits appear in the Ends row.
  s.endText = "2403052200";
  // Shown as "0 ft"; the overlays further down say "Surface" for the same value.
  s.lowAltitude = 0;
  s.highAltitude = 18000;
  s.separationRule = "A";
  s.shapeDefined = "N";
  s.scheduleId = "1234";
  s.airspaceId = "5678";
  s.validText = "051200";
  s.nfdcName = "R-2508 COMPLEX";
  // The DAFIF ID and name share one row, joined by a comma.
  s.dafifId = "D1";
  s.dafifName = "DAFIF NAME";
  EXPECT_EQ(suaDetailSection(s),
            (QelDetailSection{"Special use airspace",
                              {{"Airspace", "R-2508"},
                               {"Type", "Restricted area (R)"},
                               {"Status", "Active (H)"},
                               {"Starts", kTimeText},
                               {"Ends", "2403052200"},
                               {"Lower altitude", "0 ft"},
                               {"Upper altitude", "18,000 ft"},
                               {"Separation rule", "Aircraft rule (A)"},
                               {"Shape defined", "No"},
                               {"Schedule", "1234"},
                               {"Airspace ID", "5678"},
                               {"Validated", "051200Z"},
                               {"NFDC", "R-2508 COMPLEX"},
                               {"DAFIF", "D1, DAFIF NAME"}}}));
  // Codes without a known name are still shown. Status and type put the code where the name would
  // be and repeat it in brackets, while the separation rule gives the bare code.
  s.status = "X";
  s.airspaceType = "WR";
  s.separationRule = "Q";
  EXPECT_EQ(valueOf(suaDetailSection(s).rows, "Status"), "X (X)");
  EXPECT_EQ(valueOf(suaDetailSection(s).rows, "Type"), "WR (WR)");
  EXPECT_EQ(valueOf(suaDetailSection(s).rows, "Separation rule"), "Q");
}

// Puts all vertices at one position, since the tests vary the altitudes and the shape. A record
// carries its own vertex count, which has to be kept in step with the list, as the shape text
// states it.
QelFisbGraphicRecord polygon(int geometry, std::vector<int> altitudes) {
  QelFisbGraphicRecord r;
  r.geometry = geometry;
  // The point takes longitude before latitude, the reverse of the order in the displayed text.
  for (const int altitude : altitudes) r.vertices.push_back(QelFisbVertex::point(-74.5, 40.25, altitude));
  r.vertexCount = int(r.vertices.size());
  return r;
}

TEST_F(FisbSections, GraphicRecords) {
  // The range runs from the lowest to the highest altitude, not from the first to the last: 0,
  // 10000, 0 gives "Surface to 10,000 ft MSL".
  auto r = polygon(3, {0, 10000, 0});
  r.length = 60;
  r.reportNumber = 5;
  r.reportYear = 24;
  r.overlayRecordId = 2;
  r.applicability = 3;
  r.dateTimeFormat = 1;
  // The record sends no year, so it's resolved against the reference time passed to the section
  // function, and the sent digits are added in brackets. A time that can't be resolved shows just
  // those digits.
  r.start = QelFisbRecordTime{3, 5, 14, 30};
  r.stop = QelFisbRecordTime{99, 5, 16, 0};  // resolves to no date
  // Element 0 is a valid element, so this flag, and not the number, decides whether there is a
  // row; the circle below leaves it unset and gets none.
  r.hasElement = true;
  r.element = 0;
  r.objectType = 14;
  r.objectStatus = 13;
  r.label = " \tZNY TFR \t";
  r.qualifiers = std::vector<uint8_t>{0x00, 0x01, 0x00};
  r.parameterType = 3;
  // One offset other than zero brings up the row with both, hence "start +0, end +1". The circle
  // below has neither and no such row.
  r.endYearOffset = 1;
  // The index counts from zero and the third argument is the number of overlays: 1 of 2 is titled
  // "Overlay 2", while 0 of 1 is plain "Overlay".
  EXPECT_EQ(graphicRecordDetailSection(r, 1, 2, kTime),
            (QelDetailSection{"Overlay 2",
                              {{"Shape", "Polygon, MSL, 3 points"},
                               {"Altitude", "Surface to 10,000 ft MSL"},
                               {"First point", "40.25000°, -74.50000°"},
                               {"Applies", "Between the start and stop times"},
                               {"Starts", std::string(kTimeText) + " (sent as 03/05 14:30)"},
                               {"Stops", "99/05 16:00"},
                               {"Element", "TFR (0)"},
                               {"Object", "Airspace, cancelled"},
                               {"Label", "ZNY TFR"},
                               {"Qualifiers", "Ash"},
                               {"Parameter", "type 3, value 0"},
                               {"Overlay operator", "Independent (0)"},
                               {"Overlay record", "2, 60 bytes"},
                               {"Report", "5, year 24"},
                               {"Year offsets", "start +0, end +1"},
                               {"Date format", "Month, day, hour, minute"}}}));

  // Bottom and top share one centre and both radii are 5, so the section shows one centre and one
  // radius. The altitudes 0 and 5000 are those of the prism itself.
  QelFisbPrism prism{-74.5, 40.25, -74.5, 40.25, 0, 5000, 5, 5, 0};
  QelFisbGraphicRecord circle;
  circle.geometry = 8;
  circle.vertexCount = 1;
  circle.vertices = {QelFisbVertex::prism(prism)};
  circle.applicability = 9;
  circle.dateTimeFormat = -1;
  circle.objectType = 0;
  circle.objectStatus = 15;
  // An operator without a name is shown as its bare number, unlike "Independent (0)" above.
  circle.overlayOperator = 7;
  // Nothing is left after trimming, so there is no Label row.
  circle.label = "   ";
  // The day is missing and is taken from the reference time, March 5; the bracketed text shows
  // just what was sent, 03/14:30.
  circle.start = QelFisbRecordTime{3, {}, 14, 30};
  EXPECT_EQ(graphicRecordDetailSection(circle, 0, 1, kTime),
            (QelDetailSection{"Overlay",
                              {{"Shape", "Circular prism, AGL, 1 prism"},
                               {"Altitude", "Surface to 5,000 ft AGL"},
                               {"Centre", "40.25000°, -74.50000°"},
                               {"Radius", "5.0 NM"},
                               {"Applies", "Between the start and stop times"},
                               {"Starts", std::string(kTimeText) + " (sent as 03/14:30)"},
                               {"Object", "Airport, in effect"},
                               {"Overlay operator", "7"},
                               {"Overlay record", "1, 0 bytes"},
                               {"Report", "0, year 0"},
                               {"Date format", "None"}}}));
  // Unequal radii change the text to "5.0 by 3.0 NM" with the angle added. These figures keep the
  // decimal point in German, while the coordinates take the comma.
  prism.minorRadius = 3;
  prism.alpha = 45;
  // The top centre gets its own row now that it differs from the bottom one.
  prism.topLatitude = 41;
  circle.vertices = {QelFisbVertex::prism(prism)};
  speak(QLocale::German, QLocale::Germany);
  const auto rows = graphicRecordDetailSection(circle, 0, 1, kTime).rows;
  EXPECT_EQ(valueOf(rows, "Radius"), "5.0 by 3.0 NM, 45°");
  EXPECT_EQ(valueOf(rows, "Top centre"), "41,00000°, -74,50000°");

  // Ties a record to its altitude text, if it has any, and to the shape text.
  struct Case {
    QelFisbGraphicRecord record;
    std::optional<std::string> altitude;
    std::string shape;
  };
  // Equal altitudes collapse to one value, so two zeros read "Surface AGL" and not a range. With
  // no vertices there is no altitude text, but the shape is still given, with 0 points. The points
  // in 5.000 and 3.000 come from the German locale set above.
  const Case cases[] = {
      {polygon(4, {0, 0}), "Surface AGL", "Polygon, AGL, 2 points"},
      {polygon(4, {0, 5000}), "Surface to 5.000 ft AGL", "Polygon, AGL, 2 points"},
      {polygon(11, {3000}), "3.000 ft MSL", "Polyline, MSL, 1 point"},
      {polygon(9, {}), std::nullopt, "Point, AGL, 0 points"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlayAltitudeRangeText(c.record), c.altitude) << c.shape;
    // Relies on Shape being the first row of the section.
    EXPECT_EQ(graphicRecordDetailSection(c.record, 0, 1, kTime).rows.front().value, c.shape);
  }
}

// Sets nearly all the optional members, so that the expected sections show the rows together and
// in order. The kind makes the product a TFR, and the text record supplies the report number, year
// and cancelled status.
QelFisbProduct storedProduct() {
  QelFisbProduct p;
  p.kind = K::notamTfr;
  p.productId = 8;
  p.stationLatitude = 40.5;
  p.stationLongitude = -74.25;
  p.productTime = kTime;
  p.apduHour = 14;
  p.apduMinute = 30;
  p.timeOption = 5;
  p.apduFlags = 4;
  p.reportTime = kTime;
  p.expires = kTime;
  p.firstHeard = kTime;
  p.lastHeard = kTime;
  p.timesHeard = 3;
  p.byteCount = 120;
  // Blanks are reported as "(blank)" and not dropped, so a location sent empty can be told from
  // one not sent.
  p.twgoLocation = "   ";
  p.productVersion = 1;
  p.twgoReservedBits = 2;
  p.recordReferencePoint = 16;
  p.segmentCount = 2;
  p.textRecord = QelFisbTextRecord{40, 123, 24, false, 1, ""};
  return p;
}

TEST_F(FisbSections, ProductSections) {
  auto p = storedProduct();
  QelFisbReportList list;
  // Four default entries serve just to give the list its size. Whether the product is on the list
  // is stated by the last argument of fisbProductDetailSections; it isn't worked out from these
  // entries.
  list.list.reports.resize(4);
  const Sections expected = {
      {"Product",
       {{"Product", "8, NOTAM (D, FDC, TFR) and FIS-B unavailable"},
        {"Kind", "TFR"},
        {"Product time", std::string(kTimeText) + " (sent as 14:30)"},
        {"Time option", "5, month, day, hour and minute (option 3, read as fisb-decode does)"},
        {"A, G, P flags", "4 (reserved since DO-358B)"},
        {"Report time", kTimeText},
        {"Expires", kTimeText},
        {"Report", "123, year 24"},
        {"Status", "Cancelled"},
        {"Text record", "40 bytes, reserved bits 1"},
        {"TWGO location", "(blank)"},
        {"Product version", "1, reserved bits 2"},
        {"Reference point", "0x10, to be ignored"},
        {"Segments", "Put together from 2"},
        {"Report list", "Not on the station's list of 4"},
        {"Size", "120 bytes"}}},
      {"Reception",
       {{"Ground station", "40.50000°, -74.25000°"},
        {"First heard", kTimeText},
        {"Last heard", kTimeText},
        {"Times heard", "3"}}},
  };
  EXPECT_EQ(fisbProductDetailSections(p, std::nullopt, &list, false), expected);

  // Starts again from an empty product, so the checks below see just what is set from here on.
  p = QelFisbProduct{};
  p.timeOption = -1;
  p.twgoLocation = " KJFK";
  p.productVersion = 1;
  p.twgoReservedBits = 0;
  QelNotam notam;
  notam.type = "TFR";
  p.report = notam;
  QelFisbGraphicRecord graphic;
  graphic.reportNumber = 9;
  // There is no text record this time, so the Report row takes its number and year from the
  // graphics. Both carry the same pair and yield one row.
  graphic.reportYear = 24;
  p.graphics = {graphic, graphic};
  const auto sections = fisbProductDetailSections(p, "Station KJFK", nullptr, true);
  // Two overlays, the NOTAM, the product and the reception make five. The assertion ends the test
  // before the indexing below could run past the list.
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[0].title, "NOTAM");
  EXPECT_EQ(sections[1].title, "Overlay 1");
  EXPECT_EQ(sections[2].title, "Overlay 2");
  const auto& rows = sections[3].rows;
  EXPECT_EQ(valueOf(rows, "Time option"), "-1, hour and minute");
  EXPECT_FALSE(valueOf(rows, "A, G, P flags"));
  EXPECT_EQ(valueOf(rows, "Report"), "9, year 24");
  EXPECT_FALSE(valueOf(rows, "Status"));
  // The leading space is kept here, whereas the station's report list trims its location.
  EXPECT_EQ(valueOf(rows, "TWGO location"), " KJFK");
  EXPECT_EQ(valueOf(rows, "Product version"), "1");
  // The flag says the product is listed, but without a list there is nothing to report and no row.
  EXPECT_FALSE(valueOf(rows, "Report list"));
  EXPECT_EQ(valueOf(sections[4].rows, "Ground station"), "Station KJFK");
  // Even an empty product yields the Product and Reception sections.
  EXPECT_EQ(fisbProductDetailSections(QelFisbProduct{}, std::nullopt, nullptr, false).size(), 2u);
  QelFisbReportList empty;
  // An empty list with the flag set still says "On the station's list of 0", which shows that the
  // flag alone decides the wording.
  EXPECT_EQ(valueOf(fisbProductDetailSections(QelFisbProduct{}, std::nullopt, &empty, true)[0].rows, "Report list"),
            "On the station's list of 0");
}

TEST_F(FisbSections, StationSections) {
  QelFisbStation s;
  s.header.latitude = 40.5;
  s.header.longitude = -74.25;
  s.header.utcCoupled = true;
  s.header.appDataValid = true;
  // The site ID determines the tier, and the tier the rate to expect: 14 is H2 with 4 uplinks a
  // second. Further down 20 gives H1, and -1 gives no tier and a rate of 1.
  s.header.tisbSiteId = 14;
  s.header.reservedBits = 3;
  s.firstHeard = s.lastHeard = kTime;
  s.uplinks = 100;
  s.emptyUplinks = 4;
  // Slots count from zero inside and from one on screen, and are sorted: 31 and 0 become "1, 32".
  s.slotIds = {31, 0};
  s.dataChannels = {9, 2};
  // The rate is this count over ten seconds: 25 uplinks are 2.5 a second.
  s.recent.assign(25, kTime);
  s.bytesUsed = 300;
  s.rssi = -12.34;
  QelFisbReportList nexrad, notams, more;
  nexrad.id = "1-63";
  nexrad.list.productId = 63;
  nexrad.list.rangeNauticalMiles = 250;
  nexrad.list.reports.resize(3);
  notams.id = "1-8";
  notams.list.productId = 8;
  notams.list.rangeNauticalMiles = 100;
  notams.list.isTfr = true;
  notams.list.hasOverflow = true;
  notams.list.reservedBits = 1;
  notams.list.location = " KJFK ";
  // Copied once notams is filled in, so the second list has the same product and range and differs
  // just in what is changed below. Its label is therefore the same and gets the suffix "(2)".
  more = notams;
  more.id = "1-8b";
  // A blank location adds nothing to the row, while " KJFK " above is shown trimmed.
  more.list.location = "   ";
  more.list.isTfr = more.list.hasOverflow = false;
  more.list.reservedBits = 0;
  std::vector<QelFisbServiceAircraft> aircraft(3);
  // The second member, when zero, adds "service ending". Services 3 is named as TIS-B plus ADS-R,
  // while 8 has no name and is shown as a number. Rows are sorted by address, which is padded to
  // six hex digits.
  aircraft[0].entry = {8, 1, 2, 0xABCDEF};
  aircraft[1].entry = {3, 0, 0, 0x1234};
  aircraft[2].entry = {0, 1, 1, 0x5678};
  const Sections expected = {
      {"Ground station",
       {{"Position", "40.50000°, -74.25000°"},
        {"Position valid", "No (as every station sends; the position is used anyway)"},
        {"UTC coupled", "Yes"},
        {"Application data", "Valid"},
        {"TIS-B site", "14, tier H2"},
        {"Slots", "1, 32"},
        {"Data channels", "2, 9"},
        {"Reserved bits", "0, 3"}}},
      {"Reception",
       {{"Rate", "2.5 a second (its tier sends 4)"},
        {"Uplinks", "100"},
        {"Empty", "4"},
        {"Corrected", "0 bytes in 0 uplinks"},
        {"Signal", "-12.3 dBFS"},
        {"Last uplink used", "300 of 424 bytes"},
        {"First heard", kTimeText},
        {"Last heard", kTimeText}}},
      {"Current report lists",
       {{"NOTAM (D, FDC, TFR) and FIS-B unavailable", "0 reports, 2 held, within 100 NM, more than the list holds, TFRs, reserved bits 1, KJFK"},
        {"NOTAM (D, FDC, TFR) and FIS-B unavailable (2)", "0 reports, 0 held, within 100 NM"},
        {qelFisbProductName(63), "3 reports, 0 held, within 250 NM"}}},
      {"TIS-B and ADS-R service (3 aircraft)",
       {{"001234", "qualifier 0, service ending, TIS-B, ADS-R"},
        {"005678", "qualifier 1"},
        {"ABCDEF", "qualifier 2, services 8"}}},
  };
  // The lists go in with product 63 first but come out by product number, 8 before 63. Held counts
  // are looked up by list ID; an ID that isn't in the map counts as 0 held.
  EXPECT_EQ(fisbStationDetailSections(s, {nexrad, notams, more}, {{"1-8", 2}}, aircraft), expected);

  s.header.tisbSiteId = 20;
  // The rows for test and truncated uplinks appear once their counters leave zero; neither is in
  // the full listing above.
  s.testUplinks = 1;
  s.truncatedUplinks = 2;
  s.rssi.reset();
  auto sections = fisbStationDetailSections(s, {}, {}, {});
  // With no lists and no aircraft those two sections are left out altogether, not shown empty.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(valueOf(sections[0].rows, "TIS-B site"), "20, tier H1");
  EXPECT_EQ(valueOf(sections[1].rows, "For testing"), "1");
  EXPECT_EQ(valueOf(sections[1].rows, "Truncated"), "2");
  EXPECT_FALSE(valueOf(sections[1].rows, "Signal"));
  s.header.tisbSiteId = -1;
  // No recent uplinks must give a rate of 0.0, not a missing row.
  s.recent.clear();
  sections = fisbStationDetailSections(s, {}, {}, {});
  EXPECT_EQ(valueOf(sections[0].rows, "TIS-B site"), "-1, tier None");
  EXPECT_EQ(valueOf(sections[1].rows, "Rate"), "0.0 a second (its tier sends 1)");
}

// Builds a grid from block numbers and their bins. The product ID is 63 whatever the kind, so
// titles and bin texts in these tests have to come from the kind.
QelFisbGrid grid(K kind, std::vector<std::pair<int, std::vector<uint8_t>>> blocks, int scaleFactor = 0) {
  QelFisbGrid g;
  g.kind = kind;
  g.productId = 63;
  for (const auto& [number, bins] : blocks) {
    QelFisbGridBlock block;
    block.blockNumber = number;
    block.scaleFactor = scaleFactor;
    block.bins = bins;
    // Blocks are stored under a key made from number and scale factor, so the key has to be
    // computed from the same values that the block holds.
    g.blocks.put(QelFisbGridBlock::positionKey(number, scaleFactor, false), block);
  }
  return g;
}

TEST_F(FisbSections, Grids) {
  // Bins 0 and 1 don't count as returns: of the seven bins one is 2, one is 3 and two are 6, which
  // gives the three rows. Block 449 is the last of the 450 in its row, so it starts at 359.2° and
  // lies at -0.8°. Together with block 0 it has to cover a narrow strip across the meridian, not
  // the whole circle.
  auto radar = grid(K::nexradRegional, {{0, {3, 6, 2, 0, 1}}, {449, {6, 1}}});
  radar.latestProductTime = kTime;
  radar.lastHeard = kTime;
  radar.blocksHeard = 7;
  radar.emptyBlocksHeard = 2;
  const Sections expected = {
      {"NEXRAD regional",
       {{"Product", "63, " + qelFisbProductName(63)},
        {"Product time", kTimeText},
        {"Blocks with data", "2"},
        {"Blocks heard", "7 with bins, 2 empty"},
        {"Strongest", "50 to 55 dBZ"},
        {"Resolution", "High"},
        {"Covers", "0.00° to 0.07° N, -0.80° to 0.80° E"},
        {"Last heard", kTimeText},
        {"Kept for", "30 minutes after it's heard"}}},
      {"Bins", {{"20 to 30 dBZ", "1 bins"}, {"30 to 40 dBZ", "1 bins"}, {"50 to 55 dBZ", "2 bins"}}},
  };
  EXPECT_EQ(fisbGridDetailSections(radar), expected);

  // Nothing but bins 0 and 1, so there is no strongest value and the Bins section is left out.
  const auto quiet = grid(K::nexradConus, {{0, {0, 1, 1}}});
  EXPECT_FALSE(fisbGridStrongestText(quiet));
  ASSERT_EQ(fisbGridDetailSections(quiet).size(), 1u);

  // The values are 23 and 24. The second wins although its low three bits are 0 against 7, so
  // those bits must not decide the comparison.
  EXPECT_EQ(fisbGridStrongestText(grid(K::icingLow, {{0, {2 << 3 | 7, 3 << 3}}})), binValueText(3 << 3, K::icingLow));
  // Values whose low three bits are all set are passed over, although they are the largest numbers
  // here; with nothing else present, as in the next check, there is no strongest value. Of 3 and
  // 0x0b the latter is chosen, and its extra bit adds "positive".
  EXPECT_EQ(fisbGridStrongestText(grid(K::lightning, {{0, {7, 0x0f, 3, 0x0b}}})), "3 to 5 strikes, positive");
  EXPECT_FALSE(fisbGridStrongestText(grid(K::lightning, {{0, {7, 0x0f}}})));

  auto icing = grid(K::icingHigh, {{405001, {}}});
  icing.altitude = 24000;
  EXPECT_EQ(fisbGridTitle(icing), "Icing, high, 24,000 ft");
  EXPECT_EQ(fisbGridTitle(radar), "NEXRAD regional");
  // 405001 is 900 × 450 + 1, so row 900, whose southern edge is 900 / 15 = 60°. Blocks this far
  // north are 1.6° wide, twice the usual width, so the odd column 1 starts at 0° just as column 0
  // does.
  EXPECT_EQ(gridBlockBounds(icing), (std::vector<QelFisbGeometry::Bounds>{{901.0 / 15, 60, 0, 1.6}}));
  auto mixed = grid(K::cloudTops, {{0, {}}, {450, {}}}, 2);
  // A default block with scale factor 0 joins the two with factor 2, so the grid has two
  // resolutions and the row has to name both.
  mixed.blocks.put(1, QelFisbGridBlock{});
  const auto rows = fisbGridDetailSections(mixed).front().rows;
  EXPECT_EQ(valueOf(rows, "Resolution"), "High, Low");
  // The time a grid is kept depends on its kind: 120 minutes for cloud tops against 30 for the
  // regional radar above.
  EXPECT_EQ(valueOf(rows, "Kept for"), "120 minutes after it's heard");
  // The factor is reported as sent, even though 3 is drawn at the size of 2.
  EXPECT_EQ(gridScaleFactors(grid(K::cloudTops, {{0, {}}}, 3)), std::vector<int>{3});
  // The block keeps its northern edge at 1/15° and grows southwards to nine rows, so block 0
  // reaches below the equator.
  EXPECT_DOUBLE_EQ(gridBlockBounds(grid(K::cloudTops, {{0, {}}}, 3)).front().south, 1.0 / 15 - 9.0 / 15);  // as large as low
  speak(QLocale::German, QLocale::Germany);
  // The title is built at each call, so the same grid follows the new locale.
  EXPECT_EQ(fisbGridTitle(icing), "Icing, high, 24.000 ft");
}

}  // namespace fisb_sections_test
