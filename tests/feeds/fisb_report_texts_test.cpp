// The FIS-B report parsers, one table each: NOTAMs, SUA schedules, outages, advisories, METARs,
// TAFs, PIREPs and winds aloft, from texts written after the public FAA and NWS format examples.

#include <gtest/gtest.h>

#include <chrono>

#include "feeds/uat/decoders/fisb_text_decoder.h"

namespace fisb_report_texts_test {

using T = QelFisbTextDecoder;
using Strings = std::vector<std::string>;

// The calendar date becomes a count of days since 1970, then seconds: 2024-05-12 is day 19855, and
// 18:00 adds 64800.
QelDate utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  using namespace std::chrono;
  const auto days = sys_days(year_month_day{year(y), month(m), day(d)}).time_since_epoch().count();
  return QelDate::fromUnixSeconds(double(days) * 86400 + h * 3600 + min * 60);
}

// Groups such as 121530Z carry only day, hour and minute. The parsers that take this reference
// find the month and year from it; NOTAM ranges spell out the year and need none.
const QelDate kRef = utc(2024, 5, 12, 18, 0);

TEST(FisbNotamText, Table) {
  // The part before "!" gives type, identifier and issue time; the part after it gives accountable
  // office, number, affected place and keyword. The line break turns into a blank in the body, and
  // EST behind the range marks the end as estimated without spoiling its time.
  auto n = T::parseNotam("NOTAM-D SEA 121530Z !SEA 05/123 SEA RWY 16L/34R CLSD\n2405121600-2405130600EST");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->type, "D");
  EXPECT_EQ(n->identifier, "SEA");
  EXPECT_EQ(n->issuedText, "121530");
  EXPECT_EQ(n->accountable, "SEA");
  EXPECT_EQ(n->number, "05/123");
  EXPECT_EQ(n->affected, "SEA");
  EXPECT_EQ(n->keyword, "RWY");
  EXPECT_EQ(n->body, "!SEA 05/123 SEA RWY 16L/34R CLSD 2405121600-2405130600EST");
  EXPECT_EQ(n->startText, "2405121600");
  EXPECT_EQ(n->start, utc(2024, 5, 12, 16));
  EXPECT_EQ(n->end, utc(2024, 5, 13, 6));
  EXPECT_TRUE(n->isEstimatedEnd);
  EXPECT_FALSE(n->isPermanent);

  n = T::parseNotam("NOTAM-FDC 4/1234 1215 !FDC 4/1234 ZSE IAP KSEA ILS 2405010000-PERM 2406010000-2407010000");
  // "1215" is no six-digit group ending in Z, so there is no issue time.
  EXPECT_FALSE(n->issuedText);
  EXPECT_EQ(n->number, "4/1234");
  EXPECT_TRUE(n->isPermanent);
  EXPECT_EQ(n->endText, "PERM");
  // PERM is kept as the end text but yields no date, so a reader of this struct has to look at
  // isPermanent before treating a missing end as unknown.
  EXPECT_FALSE(n->end);
  EXPECT_EQ(n->startText, "2405010000");  // the first range

  n = T::parseNotam("NOTAM-TFR 4/5678 121200Z !XYZ 4/5678 ZSE 91.137 2405121200-2405122359");
  EXPECT_EQ(n->identifier, "4/5678");
  EXPECT_EQ(n->number, "4/5678");
  // For a TFR the text after "!" is not split up, and even the well-formed 121200Z is not kept.
  // The number is the identifier from the header, and the range is still read.
  EXPECT_FALSE(n->issuedText || n->body || n->accountable || n->affected || n->keyword);
  EXPECT_EQ(n->end, utc(2024, 5, 12, 23, 59));

  // The airspace is what stands between AIRSPACE and ACT, and the altitudes follow ACT.
  n = T::parseNotam("NOTAM-D ZSE 121200Z !SUAW 05/010 ZSE AIRSPACE OLYMPIC MOA ACT 100-180 2405121300-2405122100");
  EXPECT_EQ(n->airspace, "OLYMPIC MOA");
  EXPECT_EQ(n->altitudeText, "100-180");
  n = T::parseNotam(
      "NOTAM-D ZSE 121200Z !SUAW 05/011 ZSE AIRSPACE LGT OUT/NIGHT VISION GOGGLE TRAINING OKANOGAN MOA ACT "
      "SFC-100 2405121300-2405122100");
  // The activity description in front of the name is dropped, even though it stands between the
  // same two words.
  EXPECT_EQ(n->airspace, "OKANOGAN MOA");
  n = T::parseNotam("NOTAM-TRA 1 2 AIRSPACE R-6714 ACT FL180-FL230");
  EXPECT_EQ(n->airspace, "R-6714");
  EXPECT_EQ(n->altitudeText, "FL180-FL230");
  n = T::parseNotam("NOTAM-TMOA 1 2 AIRSPACE R-6714 NOT ACTIVE");
  // ACTIVE is not the word ACT, so neither the name nor the altitudes are found.
  EXPECT_FALSE(n->airspace || n->altitudeText);
  // The hyphen after NOTAM is required; with a blank in its place the text is refused.
  for (const char* text : {"NOTAM D SEA", "", "  ", "TAF KSEA"}) EXPECT_FALSE(T::parseNotam(text)) << text;
}

TEST(FisbSuaText, Table) {
  // Columns are split at "|" and trimmed. The header before the first bar holds the valid time and
  // the schedule identifier, and a column beyond the known ones is ignored.
  auto s = T::parseSua(
      "SUA 1205121300 ZSE 1 | R6714A | W | R | YAKIMA R-6714A | 2405121300 | 2405122100 | 180 | 230 | N | Y |"
      " R6714A | YAKIMA | | | extra");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->validText, "1205121300");
  EXPECT_EQ(s->scheduleId, "ZSE 1");
  EXPECT_EQ(s->airspaceId, "R6714A");
  EXPECT_EQ(s->status, "W");
  EXPECT_EQ(s->name, "YAKIMA R-6714A");
  EXPECT_EQ(s->start, utc(2024, 5, 12, 13));
  // Altitudes are written in hundreds of feet: 180 becomes 18000.
  EXPECT_EQ(s->lowAltitude, 18000);
  EXPECT_EQ(s->highAltitude, 23000);
  EXPECT_EQ(s->nfdcName, "YAKIMA");
  EXPECT_FALSE(s->dafifId);  // blanks only
  s = T::parseSua("SUA|X|W|R|N|now|later|abc");
  // Nothing follows SUA in the header, so both of its values are missing. Further on, times and
  // altitudes that cannot be read leave their values empty while the raw start text is kept, and
  // columns missing at the end are simply absent.
  EXPECT_FALSE(s->validText || s->scheduleId);
  EXPECT_EQ(s->startText, "now");
  EXPECT_FALSE(s->start || s->lowAltitude || s->highAltitude || s->separationRule);
  EXPECT_FALSE(T::parseSua("  NOTSUA|X"));
  // White space around the word is allowed, and the bare word is enough for a schedule with
  // nothing filled in.
  EXPECT_TRUE(T::parseSua("\n SUA\n"));
}

TEST(FisbOutageText, Table) {
  const std::string a = "FIS-B SERVICE OUTAGE 121500Z ZSE,ZOA,,ZLC NEXRAD  PRODUCT UNAVAILABLE";
  const std::string b = "FIS-B 121500Z ZSE,ZOA,,ZLC NEXRAD  PRODUCT UNAVAILABLE";
  auto x = T::parseUnavailable(a, kRef);
  auto y = T::parseUnavailable(b, kRef);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->text, a);
  // The text is the one field in which the long and the short heading may differ, so it is made
  // equal before the whole structs are compared.
  x->text = b;
  EXPECT_EQ(*x, *y);
  EXPECT_EQ(y->issuedText, "121500");
  EXPECT_EQ(y->issued, utc(2024, 5, 12, 15));
  // The empty entry between two commas is dropped.
  EXPECT_EQ(y->centers, (Strings{"ZSE", "ZOA", "ZLC"}));
  // Only one blank before PRODUCT is taken as separator; the second stays in the name.
  EXPECT_EQ(y->product, "NEXRAD ");
  y = T::parseUnavailable("FIS-B 121500 ZSE  METAR PRODUCT", kRef);
  // Without the Z the digits are no issue time, yet they are passed over and do not end up among
  // the centres.
  EXPECT_FALSE(y->issuedText || y->issued);
  EXPECT_EQ(y->centers, (Strings{"ZSE"}));
  EXPECT_EQ(y->product, " METAR");  // two blanks after the centres
  EXPECT_TRUE(T::parseUnavailable("FIS-B", kRef));
  EXPECT_FALSE(T::parseUnavailable("NOTAM-D", kRef));
}

TEST(FisbAdvisoryText, Table) {
  // The hazard runs from FOR to VALID, and the update number comes from the digits behind UPDT.
  auto a = T::parseAdvisory(
      "WA SFOS 121445 AIRMET SIERRA UPDT 3 FOR IFR AND MTN OBSCN VALID UNTIL 122100\nAIRMET IFR...WA OR", kRef);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, "WA");
  EXPECT_EQ(a->office, "SFOS");
  EXPECT_EQ(a->issuedText, "121445");
  EXPECT_EQ(a->issued, utc(2024, 5, 12, 14, 45));
  EXPECT_EQ(a->series, "AIRMET SIERRA");
  EXPECT_EQ(a->update, 3);
  EXPECT_EQ(a->hazard, "IFR AND MTN OBSCN");
  EXPECT_EQ(a->validUntilText, "122100");
  EXPECT_EQ(a->validUntil, utc(2024, 5, 12, 21));

  a = T::parseAdvisory("WS 121500 SIGMET NOVEMBER 2 VALID UNTIL 121900", kRef);
  // The office is optional: here the second word is already the issue time.
  EXPECT_FALSE(a->office);
  EXPECT_EQ(a->series, "SIGMET NOVEMBER 2");
  a = T::parseAdvisory("WS KSFO AIRMET TANGO 3", kRef);  // third word is no issue group: skipped
  EXPECT_FALSE(a->issuedText);
  EXPECT_FALSE(a->series);
  a = T::parseAdvisory("WST", kRef);
  QelAdvisory typeOnly;
  typeOnly.type = "WST";
  // Comparing with a struct that has only its type set proves that every other field stayed empty.
  EXPECT_EQ(*a, typeOnly);
  a = T::parseAdvisory("WST KKCI 121655 CONVECTIVE SIGMET 45W VALID UNTIL 1855Z UPDT", kRef);
  EXPECT_EQ(a->series, "CONVECTIVE SIGMET 45W");
  // The validity needs six digits, so 1855Z is not taken, and UPDT without a number gives no
  // update.
  EXPECT_FALSE(a->validUntilText || a->update);
  a = T::parseAdvisory("CWA ZSE 121500 ZSE1 CWA 101 VALID UNTIL 121700 FOR MOD TURB", kRef);
  EXPECT_EQ(a->series, "ZSE1 CWA 101");
  EXPECT_FALSE(a->hazard);  // " FOR " only after the validity
  a = T::parseAdvisory("CWA ZSE 121500 ZSE CWA 10 ZSE CWA 1011", kRef);
  // The CWA number must have exactly three digits; 10 is too short and 1011 too long.
  EXPECT_FALSE(a->series);
  EXPECT_FALSE(T::parseAdvisory(" \n ", kRef));

  using Q = std::optional<std::vector<uint8_t>>;
  // Exactly three bytes are needed, and each known bit adds a name. The first two bytes hold just
  // two known bits, 0x80 and 0x01: with all their other bits set, 0x7F and 0xFE, the list is
  // empty.
  EXPECT_EQ(T::qualifierNames(Q{{0x80, 0x01, 0x00}}), (Strings{"Unspecified", "Ash"}));
  EXPECT_EQ(T::qualifierNames(Q{{0x00, 0x00, 0x41}}), (Strings{"Clouds", "Precipitation"}));
  EXPECT_TRUE(T::qualifierNames(Q{{0x7F, 0xFE, 0x00}}).empty());
  EXPECT_TRUE(T::qualifierNames(Q{{0x80, 0x01}}).empty());
  EXPECT_TRUE(T::qualifierNames(std::nullopt).empty());

  const QelDate day = utc(2024, 5, 12);
  EXPECT_EQ(T::gAirmetForecastHours(day, day), 6);
  EXPECT_EQ(T::gAirmetForecastHours(day, day + 15 * 3600), 3);
  EXPECT_EQ(T::gAirmetForecastHours(day, day + 18 * 3600), 0);
  // Offsets that are not a multiple of three hours give no forecast hour: 16 and 15.5 are refused
  // where 15 is accepted.
  EXPECT_FALSE(T::gAirmetForecastHours(day, day + 16 * 3600));
  EXPECT_FALSE(T::gAirmetForecastHours(day, day + 15.5 * 3600));
  EXPECT_FALSE(T::gAirmetForecastHours(std::nullopt, day));
}

TEST(FisbMetarText, FullReport) {
  // The groups run across the line break, and "1 1/2SM" is two words forming one visibility of
  // 1.5. The closing "=" belongs to no group and must not stick to the remarks.
  const auto m = T::parseMetar(
      "METAR KSEA 121753Z AUTO 27015G25KT 250V310 1 1/2SM R16L/2400FT -RA BR FEW015 BKN030CB OVC///\n"
      "M05/M07 A2992 RMK AO2 SLP132 T10501072=",
      kRef);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->station, "KSEA");
  EXPECT_EQ(m->timeText, "121753");
  EXPECT_EQ(m->observed, utc(2024, 5, 12, 17, 53));
  EXPECT_EQ(m->modifier, "AUTO");
  const auto& e = m->elements;
  EXPECT_EQ(e.windDirection, 270);
  EXPECT_EQ(e.windSpeed, 15);
  EXPECT_EQ(e.windGust, 25);
  EXPECT_EQ(e.windUnit, "KT");
  EXPECT_EQ(e.windFrom, 250);
  EXPECT_EQ(e.windTo, 310);
  EXPECT_EQ(e.visibility, 1.5);
  EXPECT_EQ(e.visibilityText, "1 1/2SM");
  EXPECT_EQ(e.runwayVisualRanges, (Strings{"R16L/2400FT"}));
  EXPECT_EQ(e.weather, (Strings{"-RA", "BR"}));
  ASSERT_EQ(e.clouds.size(), 3u);
  EXPECT_EQ(e.clouds[1], (QelWeatherElements::Cloud{"BKN", 3000, "CB"}));
  // Slashes in place of the height keep the layer and leave its height empty.
  EXPECT_EQ(e.clouds[2], (QelWeatherElements::Cloud{"OVC", {}, {}}));
  EXPECT_EQ(m->temperature, -5);
  EXPECT_EQ(m->dewpoint, -7);
  EXPECT_EQ(m->altimeterInHg, 29.92);
  EXPECT_EQ(m->remarks, "AO2 SLP132 T10501072");
  EXPECT_EQ(m->stationType, "AO2");
  EXPECT_EQ(m->seaLevelPressure, 1013.2);
  // In the T group each half is a sign digit and three digits of tenths: 1050 is -5.0 and 1072 is
  // -7.2.
  EXPECT_EQ(m->preciseTemperature, -5.0);
  EXPECT_EQ(m->preciseDewpoint, -7.2);
  // Every group before RMK was recognised; anything else would be listed here.
  EXPECT_TRUE(m->unparsed.empty());
}

TEST(FisbMetarText, GroupTable) {
  struct Case {
    std::string groups;
    std::function<void(const QelMetar&)> check;
  };
  // Each case adds its groups to the same valid heading. A later modifier replaces an earlier one,
  // a near miss such as BKN01 goes to unparsed without harming the rest, 9999 means 6.2 miles or
  // more, and other four-digit visibilities are metres divided by 1609.344.
  const Case cases[] = {
      {"", [](const QelMetar& m) { EXPECT_EQ(m.elements, QelWeatherElements{}); EXPECT_FALSE(m.remarks); }},
      {"A2992 =", [](const QelMetar& m) { EXPECT_EQ(m.altimeterInHg, 29.92); }},
      {"AUTO COR", [](const QelMetar& m) { EXPECT_EQ(m.modifier, "COR"); }},
      {"15/", [](const QelMetar& m) { EXPECT_EQ(m.temperature, 15); EXPECT_FALSE(m.dewpoint); }},
      {"/05 5/07 A299 R/SNOCLO BKN015XX BKN01",
       [](const QelMetar& m) { EXPECT_EQ(m.unparsed, (Strings{"/05", "5/07", "A299", "R/SNOCLO", "BKN015XX", "BKN01"})); }},
      {"Q1013", [](const QelMetar& m) { EXPECT_EQ(m.altimeterHpa, 1013); }},
      {"M1/4SM", [](const QelMetar& m) { EXPECT_EQ(m.elements.visibility, 0.25); EXPECT_TRUE(m.elements.isVisibilityMinus); }},
      {"P6SM", [](const QelMetar& m) { EXPECT_EQ(m.elements.visibility, 6.0); EXPECT_TRUE(m.elements.isVisibilityPlus); }},
      {"9999", [](const QelMetar& m) { EXPECT_EQ(m.elements.visibility, 6.2); EXPECT_TRUE(m.elements.isVisibilityPlus); }},
      {"0800", [](const QelMetar& m) { EXPECT_EQ(m.elements.visibility, 800 / 1609.344); EXPECT_FALSE(m.elements.isVisibilityPlus); }},
      {"FEW///", [](const QelMetar& m) { EXPECT_EQ(m.elements.clouds, (std::vector<QelWeatherElements::Cloud>{{"FEW", {}, {}}})); }},
      {"VV/// VRB03KT", [](const QelMetar& m) {
         EXPECT_FALSE(m.elements.verticalVisibility);
         EXPECT_TRUE(m.elements.isWindVariable);
         EXPECT_EQ(m.elements.windSpeed, 3);
         // VV/// is understood though it has no value, so it does not count as unparsed.
         EXPECT_TRUE(m.unparsed.empty());
       }},
      {"+TSRA VCSH FZFG RA1 +VCTS XX", [](const QelMetar& m) {
         EXPECT_EQ(m.elements.weather, (Strings{"+TSRA", "VCSH", "FZFG"}));
         // Intensity and VC exclude each other, so +VCTS is refused while +TSRA and VCSH pass.
         EXPECT_EQ(m.unparsed, (Strings{"RA1", "+VCTS", "XX"}));
       }},
      {"SKC WS020/24045KT", [](const QelMetar& m) {
         EXPECT_EQ(m.elements.clearSky, "SKC");
         EXPECT_EQ(m.elements.windShear, "WS020/24045KT");
       }},
      {"RMK", [](const QelMetar& m) { EXPECT_EQ(m.remarks, ""); }},
      {"RMK SLPNO SLP982 T00831044", [](const QelMetar& m) {
         // SLP leaves out the leading digits: 982 becomes 998.2, while 132 in the full report
         // became 1013.2. SLPNO carries no value and does not get in the way.
         EXPECT_EQ(m.seaLevelPressure, 998.2);
         EXPECT_EQ(m.preciseTemperature, 8.3);
         EXPECT_EQ(m.preciseDewpoint, -4.4);
       }},
  };
  for (const Case& c : cases) {
    // The checks run inside lambdas, so a failure there would not say which groups it belongs to
    // without this trace.
    SCOPED_TRACE(c.groups);
    const auto m = T::parseMetar("METAR KABC 121753Z " + c.groups, kRef);
    ASSERT_TRUE(m);
    c.check(*m);
  }
  // The time group is required; a station alone is no report.
  EXPECT_FALSE(T::parseMetar("METAR KABC", kRef));
  EXPECT_FALSE(T::parseMetar("TAF KABC 121753Z", kRef));
  // The kind comes from the first word, which ends at a blank, a line break or a dot.
  EXPECT_EQ(T::kindFromHeader("TAF.AMD KSEA"), QelFisbKind::taf);
  EXPECT_EQ(T::kindFromHeader("METAR\nKSEA"), QelFisbKind::metar);
  EXPECT_EQ(T::kindFromHeader("SPECI"), QelFisbKind::speci);
  EXPECT_EQ(T::kindFromHeader("WINDS SEA"), QelFisbKind::winds);
  EXPECT_EQ(T::kindFromHeader(""), QelFisbKind::otherText);
}

TEST(FisbTafText, Table) {
  auto taf = T::parseTaf("TAF AMD KABC 121130Z 1212/1318", kRef);
  ASSERT_TRUE(taf);
  EXPECT_EQ(taf->type, "TAF AMD");
  EXPECT_EQ(taf->issuedText, "121130");
  EXPECT_EQ(taf->validFromText, "1212");
  EXPECT_EQ(taf->validToText, "1318");
  EXPECT_EQ(taf->validTo, utc(2024, 5, 13, 18));
  // A validity without any groups behind it is still a forecast, only with no periods.
  EXPECT_TRUE(taf->periods.empty());
  EXPECT_EQ(T::parseTaf("TAF.COR KABC 1212/1318", kRef)->type, "TAF.COR");
  EXPECT_FALSE(T::parseTaf("TAF.COR KABC 1212/1318", kRef)->issuedText);

  // The groups before the first change form the Initial period, then each change word opens
  // another. PROB30 TEMPO opens one period, not two, and PROB40 works without TEMPO.
  taf = T::parseTaf(
      "TAF KSEA 121730Z 1218/1324 18010KT P6SM SKC\n FM121800 20015G25KT 1 1/2SM NOSIG FM12180 FMABCDEF\n"
      " PROB30 TEMPO 1318/1320 TSRA TX25/1318Z BECMG 1320/1322 BKN020 PROB40 1322/1324 -SHRA",
      kRef);
  ASSERT_TRUE(taf);
  ASSERT_EQ(taf->periods.size(), 5u);
  const auto& initial = taf->periods[0];
  EXPECT_EQ(initial.change, "Initial");
  EXPECT_EQ(initial.elements.windSpeed, 10);
  EXPECT_EQ(initial.elements.clearSky, "SKC");
  const auto& from = taf->periods[1];
  EXPECT_EQ(from.change, "FM");
  EXPECT_EQ(from.fromText, "121800");
  EXPECT_EQ(from.from, utc(2024, 5, 12, 18));
  // FM gives only a start. The end is left empty, not filled in from the next period.
  EXPECT_FALSE(from.toText);
  EXPECT_EQ(from.elements.visibility, 1.5);
  // FM needs exactly six digits; otherwise the word stays in the current period as an unknown
  // group.
  EXPECT_EQ(from.other, (Strings{"NOSIG", "FM12180", "FMABCDEF"}));
  const auto& prob = taf->periods[2];
  EXPECT_EQ(prob.change, "PROB30 TEMPO");
  EXPECT_EQ(prob.fromText, "1318");
  EXPECT_EQ(prob.toText, "1320");
  EXPECT_EQ(prob.elements.weather, (Strings{"TSRA"}));
  EXPECT_EQ(prob.other, (Strings{"TX25/1318Z"}));
  // The period's text begins at its change word, and groups that were not understood stay in it.
  EXPECT_EQ(prob.text, "PROB30 TEMPO 1318/1320 TSRA TX25/1318Z");
  EXPECT_EQ(taf->periods[3].change, "BECMG");
  EXPECT_EQ(taf->periods[4].change, "PROB40");

  taf = T::parseTaf("TAF KSEA 121730Z 1218/1324 BECMG 1220/1222 BKN020", kRef);
  // No group precedes BECMG, so no empty Initial period is made.
  ASSERT_EQ(taf->periods.size(), 1u);
  EXPECT_EQ(taf->periods[0].change, "BECMG");
  for (const char* text : {"", "METAR KSEA", "TAF KSEA", "TAF KSEA 121730Z NIL", "TAF KSEA 121730Z"})
    EXPECT_FALSE(T::parseTaf(text, kRef)) << text;
}

TEST(FisbPirepText, Table) {
  // The station is the word just before UA, QRS, not the XYZ of the heading. Slashes split the
  // fields, and the blank after a two-letter code is optional.
  auto p = T::parsePirep("PIREP XYZ 151915Z QRS UA /OV QRS090010/TM 1915/FL080/TP BE20/TB MOD", kRef);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->station, "QRS");
  EXPECT_EQ(p->timeText, "151915");
  EXPECT_FALSE(p->isUrgent);
  const std::vector<QelPirep::Field> fields{
      {"OV", "QRS090010"}, {"TM", "1915"}, {"FL", "080"}, {"TP", "BE20"}, {"TB", "MOD"}};
  EXPECT_EQ(p->fields, fields);
  EXPECT_TRUE(T::parsePirep("PIREP XYZ 151915Z QRS UUA /OV QRS", kRef)->isUrgent);
  // Not every slash starts a field: OVC040 is a cloud layer within SK, not an OV field. RM takes
  // the rest of the text, so /IC and /WX stay in the remarks.
  p = T::parsePirep("PIREP X 121700Z SEA UA /OV SEA/SK BKN020/OVC040/TA M05/RM ICE /IC MOD/WX", kRef);
  EXPECT_EQ(p->fields, (std::vector<QelPirep::Field>{
                           {"OV", "SEA"}, {"SK", "BKN020/OVC040"}, {"TA", "M05"}, {"RM", "ICE /IC MOD/WX"}}));
  p = T::parsePirep("PIREP X 121700Z SEA XX /FL080", kRef);
  // Without UA or UUA the station and time are not trusted, but the fields are still read.
  EXPECT_FALSE(p->station || p->timeText);
  EXPECT_EQ(p->fields, (std::vector<QelPirep::Field>{{"FL", "080"}}));
  EXPECT_TRUE(T::parsePirep("PIREP X 121700Z SEA UA", kRef)->fields.empty());
  EXPECT_FALSE(T::parsePirep("UA /OV SEA", kRef));
}

TEST(FisbWindsText, Table) {
  // With hour 2, a valid time of 12Z gives the 12-hour forecast. The columns pair each altitude
  // with the wind group below it.
  const auto w = T::parseWindsAloft(
      "WINDS XYZ 151200Z  3000 6000 9000 12000 18000 24000 30000\n2710 2725+05 2835-01 2947-07 2962-19 7319 731960",
      2, utc(2024, 5, 15));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->station, "XYZ");
  EXPECT_EQ(w->valid, utc(2024, 5, 15, 12));
  EXPECT_EQ(w->forecastHours, 12);
  using L = QelWindsAloft::Level;
  // A direction above 36 signals a speed over 100 knots: 7319 is 73 - 50 = 23, so 230 degrees, and
  // 19 + 100 = 119 knots. At 30000 feet the temperature has no sign and is negative, so 60 becomes
  // -60.
  const std::vector<L> levels{{3000, "2710", 270, 10, false, {}},      {6000, "2725+05", 270, 25, false, 5},
                              {9000, "2835-01", 280, 35, false, -1},   {12000, "2947-07", 290, 47, false, -7},
                              {18000, "2962-19", 290, 62, false, -19}, {24000, "7319", 230, 119, false, {}},
                              {30000, "731960", 230, 119, false, -60}};
  EXPECT_EQ(w->levels, levels);
  // 9900 stands for light and variable, so direction and speed stay empty; at high levels a
  // temperature may still follow.
  EXPECT_EQ(T::parseWindsLevel("9900", 6000), (L{6000, "9900", {}, {}, true, {}}));
  EXPECT_EQ(T::parseWindsLevel("990004", 30000), (L{30000, "990004", {}, {}, true, -4}));
  // Only 9900 is special. Here the digits are taken as they stand, 99 times 10, with no 50
  // subtracted.
  EXPECT_EQ(T::parseWindsLevel("9905", 3000).direction, 990);
  // Too few digits leave just the altitude and the raw text.
  EXPECT_EQ(T::parseWindsLevel("27", 3000), (L{3000, "27", {}, {}, false, {}}));
  EXPECT_EQ(T::parseWindsLevel("2710123", 3000).temperature, std::nullopt);
  // Levels stop at the shorter of the two rows, whether a wind group is missing or, as two lines
  // below, an altitude is.
  EXPECT_EQ(T::parseWindsAloft("WINDS XYZ 151800Z 3000 6000\n2710", 2, kRef)->levels.size(), 1u);
  EXPECT_FALSE(T::parseWindsAloft("WINDS XYZ 151800Z 3000 6000\n2710", 2, kRef)->forecastHours);
  EXPECT_EQ(T::parseWindsAloft("WINDS XYZ 151800Z 3000\n2710 2720", 2, kRef)->levels.size(), 1u);
  // A heading without any levels is still accepted, and hour 5 matches no forecast period.
  EXPECT_FALSE(T::parseWindsAloft("WINDS XYZ 151200Z", 5, kRef)->forecastHours);
  for (const char* text : {"", "\n\n", "WINDS XYZ", "WIND XYZ 151200Z", "WINDS XYZ 151200"})
    EXPECT_FALSE(T::parseWindsAloft(text, 2, kRef)) << text;
}

}  // namespace fisb_report_texts_test
