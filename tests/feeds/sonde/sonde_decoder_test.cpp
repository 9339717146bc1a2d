// The radiosonde line decoder: one golden line with every key, then tables for the value rules,
// the position, the report time, extras and the timestamp grammar.

#include "feeds/sonde/decoders/sonde_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sonde_decoder_test {

// Feeds the decoder single JSON lines and checks both results it builds from one line: the sonde
// record, which keeps the values as sent once they pass their rules, and the waypoint around it,
// which holds rounded values in feet and knots. Most tests splice a few members into a minimal
// valid line through the two helpers below, so a case shows only the value it is about. This fixed
// instant is passed as the current time; the decoder falls back on it when a line has no usable
// received time, so the expected times do not depend on the real clock.
const QelDate kNow = QelDate::fromUnixSeconds(1714564800);  // 2024-05-01 12:00:00 UTC

// The members text has to start with a comma, because it is spliced in directly after the type. An
// empty result means that the line was refused or that its waypoint has no sonde record.
std::optional<QelSonde> sonde(const std::string& members) {
  const auto waypoint = QelSondeDecoder::waypoint("{\"id\":\"S1\",\"type\":\"RS41\"" + members + "}", kNow);
  if (!waypoint) return std::nullopt;
  return waypoint->sonde.optional();
}

// Takes it for granted that the line decodes, so it suits cases where a bad value empties a field
// but leaves the line valid.
QelWaypoint decoded(const std::string& members) {
  return QelSondeDecoder::waypoint("{\"id\":\"S1\",\"type\":\"RS41\"" + members + "}", kNow).value();
}

TEST(SondeDecoder, AGoldenLineFillsEveryField) {
  const std::string line =
      R"({"software_name":"radiosonde_auto_rx","type":"RS41","subtype":"RS41-SGP","id":"S3210123","frame":4321,)"
      R"("datetime":"2024-05-01T11:59:58.000Z","lat":52.1,"lon":4.9,"alt":12000.5,"vel_h":10.0,"vel_v":5.2,)"
      R"("heading":90.4,"sats":9,"temp":-50.5,"humidity":12.5,"pressure":200.1,"batt":2.9,"bt":65535,)"
      R"("aux":"0501","encrypted":false,"freq_float":402.5,"freq":"401.000 MHz","tx_frequency":402500,)"
      R"("ref_datetime":"GPS","ref_position":"GPS","rs41_mainboard":"RSM414","rs41_mainboard_fw":20506,)"
      R"("rs41_subframe":"AAEC","rs41_calconf51x16":"ignored","rs41_conf0x32":"FF","dfmcode":"0x5",)"
      R"("rawid":"RAW","aprsid":"S3210123","gpsutc_leapsec":18,"diff_GPS_MSL":45.5,"gpstow":388812.0,)"
      R"("snr":12.5,"fest":[-2000.0,2000.0],"f_centre":402500000.0,"f_error":-120.5,"ppm":1.5,)"
      R"("sdr_device_idx":"0","version":"1.7.1","received":"2024-05-01T11:59:59.500Z","station":{"b/c":2,"a":[1,"x"]}})";
  const auto waypoint = QelSondeDecoder::waypoint(line, kNow);
  ASSERT_TRUE(waypoint);
  ASSERT_TRUE(waypoint->sonde);
  const QelSonde& s = *waypoint->sonde;
  EXPECT_EQ(s.serial, "S3210123");
  EXPECT_EQ(s.type, "RS41");
  EXPECT_EQ(s.subtype, "RS41-SGP");
  EXPECT_EQ(s.frame, 4321);
  // Two seconds before noon, from "datetime", which is the sonde's own time and not the report
  // time.
  EXPECT_EQ(s.sondeTime, QelDate::fromUnixSeconds(1714564798));
  EXPECT_EQ(s.received, QelDate::fromUnixSeconds(1714564799.5));
  EXPECT_EQ(s.altitude, 12000.5);
  EXPECT_EQ(s.horizontalSpeed, 10.0);
  EXPECT_EQ(s.verticalSpeed, 5.2);
  EXPECT_EQ(s.heading, 90.4);
  EXPECT_EQ(s.satellites, 9);
  EXPECT_EQ(s.temperature, -50.5);
  EXPECT_EQ(s.humidity, 12.5);
  EXPECT_EQ(s.pressure, 200.1);
  EXPECT_EQ(s.battery, 2.9);
  // The line does send "bt", but 65535 counts as no value.
  EXPECT_FALSE(s.burstTimer);
  EXPECT_EQ(s.xdata, "0501");
  EXPECT_EQ(s.isEncrypted, false);
  // "freq_float" wins over the differing "freq" text of 401.000 MHz.
  EXPECT_EQ(s.frequency, 402.5);
  EXPECT_EQ(s.transmitFrequency, 402500);
  EXPECT_EQ(s.timeReference, "GPS");
  EXPECT_EQ(s.positionReference, "GPS");
  EXPECT_EQ(s.mainboard, "RSM414");
  EXPECT_EQ(s.mainboardFirmware, 20506);
  // "rs41_subframe" comes first; "rs41_calconf51x16" is used only when that one gives nothing, and
  // it does not turn up in the extras either.
  EXPECT_EQ(s.calibration, "AAEC");
  EXPECT_EQ(s.conf0x32, "FF");
  EXPECT_EQ(s.dfmCode, "0x5");
  EXPECT_EQ(s.rawId, "RAW");
  EXPECT_EQ(s.aprsId, "S3210123");
  EXPECT_EQ(s.gpsUtcLeapSeconds, 18);
  EXPECT_EQ(s.gpsToMslDifference, 45.5);
  EXPECT_EQ(s.gpsTimeOfWeek, 388812.0);
  EXPECT_EQ(s.snr, 12.5);
  EXPECT_EQ(s.toneEstimates, (std::vector<double>{-2000.0, 2000.0}));
  EXPECT_EQ(s.centreFrequency, 402500000.0);
  EXPECT_EQ(s.frequencyError, -120.5);
  EXPECT_EQ(s.ppm, 1.5);
  EXPECT_EQ(s.sdrDevice, "0");
  EXPECT_EQ(s.decoderVersion, "1.7.1");
  // Only keys without a field of their own land here. The nested object becomes JSON text with its
  // keys sorted, a before b/c, and its slash escaped, so the text does not depend on the order in
  // which the feed sent them.
  EXPECT_EQ(s.extras, (QelSonde::Extras{{"software_name", "radiosonde_auto_rx"},
                                        {"station", R"({"a":[1,"x"],"b\/c":2})"}}));
  EXPECT_FALSE(s.phase);
  EXPECT_FALSE(s.firstHeard);

  // The waypoint's id is not the serial, which goes to the sender. Only its length is checked, 36
  // being that of a UUID in text form.
  EXPECT_EQ(waypoint->id.size(), 36u);
  EXPECT_EQ(waypoint->sender, "S3210123");
  // The report time is the received time, half a second before kNow, and not the sonde's 11:59:58.
  EXPECT_EQ(waypoint->created, *s.received);
  // 12000.5 / 0.3048 is 39371.72 feet, which rounds up.
  EXPECT_EQ(waypoint->altitude, 39372);  // 12000.5 m
  // 10 m/s is 19.44 knots.
  EXPECT_EQ(waypoint->speed, 19);
  EXPECT_EQ(waypoint->heading, 90);
  EXPECT_EQ(waypoint->location, (QelLocation{52.1, 4.9}));
  EXPECT_FALSE(waypoint->callsign);
  EXPECT_FALSE(waypoint->vessel || waypoint->aircraft || waypoint->station || waypoint->glider);
}

// An object with a text id and a text type is the least a line must have. A blank id fails because
// nothing is left after trimming, and text after the closing brace fails as surely as a missing
// brace.
TEST(SondeDecoder, LinesWithoutAnObjectIdOrTypeFail) {
  for (const char* line : {"x", "[1]", "\"text\"", "{\"id\":\"S1\"}", "{\"type\":\"RS41\"}",
                           "{\"id\":5,\"type\":\"RS41\"}", "{\"id\":\" \\t \",\"type\":\"RS41\"}",
                           "{\"id\":\"S1\",\"type\":\"\"}", "{\"id\":\"S1\",\"type\":7}",
                           "{\"id\":\"S1\",\"type\":\"RS41\"", "{\"id\":\"S1\",\"type\":\"RS41\"} x"})
    EXPECT_FALSE(QelSondeDecoder::waypoint(line, kNow)) << line;

  const auto bare = QelSondeDecoder::waypoint(R"({"id":"  S1234567 ","type":" "})", kNow);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->sender, "S1234567");
  EXPECT_EQ(bare->sonde->serial, "S1234567");
  EXPECT_EQ(bare->sonde->type, " ");  // untrimmed
  // Without a received time the report takes the current time.
  EXPECT_EQ(bare->created, kNow);
  EXPECT_FALSE(bare->location || bare->altitude || bare->speed || bare->heading);
  // With no unknown keys the extras are absent, not an empty map.
  EXPECT_FALSE(bare->sonde->extras);
}

// A value that breaks its rule costs only its own field: the line must still decode in each case.
TEST(SondeDecoder, ValuesOutsideTheirRulesLeaveTheFieldEmpty) {
  struct Case {
    const char* members;
    // A predicate instead of an expected value, since the cases look at fields of different types
    // and some at several fields at once.
    std::function<bool(const QelSonde&)> holds;
  };
  // Whole-number fields round halves away from zero, so 3.5 satellites give 4 and frame -2.5 gives
  // -3. Headings wrap, 725.5 - 720 = 5.5, but a negative one is dropped. A numeric "freq" of
  // 402500 is divided by 1000, while 100000 stays as sent, and so does the text "402500". A list
  // of tones keeps its numbers and skips the rest, true included.
  const std::vector<Case> cases = {
      {R"(,"alt":-9999)", [](const QelSonde& s) { return !s.altitude; }},
      {R"(,"alt":"1000")", [](const QelSonde& s) { return !s.altitude; }},
      {R"(,"alt":true)", [](const QelSonde& s) { return !s.altitude; }},
      {R"(,"vel_h":-9999.0,"vel_v":-9999.0)", [](const QelSonde& s) { return !s.horizontalSpeed && !s.verticalSpeed; }},
      {R"(,"heading":360.0)", [](const QelSonde& s) { return s.heading == 0.0; }},
      {R"(,"heading":725.5)", [](const QelSonde& s) { return s.heading == 5.5; }},
      {R"(,"heading":-1)", [](const QelSonde& s) { return !s.heading; }},
      {R"(,"encrypted":1)", [](const QelSonde& s) { return !s.isEncrypted; }},
      {R"(,"encrypted":true)", [](const QelSonde& s) { return s.isEncrypted == true; }},
      {R"(,"bt":65535)", [](const QelSonde& s) { return !s.burstTimer; }},
      {R"(,"bt":0)", [](const QelSonde& s) { return s.burstTimer == 0; }},
      {R"(,"bt":-3)", [](const QelSonde& s) { return !s.burstTimer; }},
      {R"(,"sats":3.5)", [](const QelSonde& s) { return s.satellites == 4; }},
      {R"(,"sats":-1)", [](const QelSonde& s) { return !s.satellites; }},
      {R"(,"frame":-2.5)", [](const QelSonde& s) { return s.frame == -3; }},
      {R"(,"frame":9e15)", [](const QelSonde& s) { return !s.frame; }},
      {R"(,"frame":1e400)", [](const QelSonde& s) { return !s.frame; }},
      {R"(,"rs41_mainboard_fw":0)", [](const QelSonde& s) { return !s.mainboardFirmware; }},
      {R"(,"tx_frequency":0)", [](const QelSonde& s) { return !s.transmitFrequency; }},
      {R"(,"temp":-273.0,"humidity":-0.1,"pressure":0,"batt":-1)",
       [](const QelSonde& s) { return !s.temperature && !s.humidity && !s.pressure && !s.battery; }},
      {R"(,"snr":-999.0)", [](const QelSonde& s) { return !s.snr; }},
      {R"(,"subtype":"  ","aux":5)", [](const QelSonde& s) { return !s.subtype && !s.xdata; }},
      {R"(,"rs41_subframe":"","rs41_calconf51x16":"CAL")", [](const QelSonde& s) { return s.calibration == "CAL"; }},
      {R"(,"freq_float":402.5,"freq":401000)", [](const QelSonde& s) { return s.frequency == 402.5; }},
      {R"(,"freq_float":"402.5","freq":402500)", [](const QelSonde& s) { return s.frequency == 402.5; }},
      {R"(,"freq":100000)", [](const QelSonde& s) { return s.frequency == 100000.0; }},
      {R"(,"freq":"402.500 MHz")", [](const QelSonde& s) { return s.frequency == 402.5; }},
      {R"(,"freq":"402500")", [](const QelSonde& s) { return s.frequency == 402500.0; }},
      {R"(,"freq":"MHz")", [](const QelSonde& s) { return !s.frequency; }},
      {R"(,"freq":"4.0.2")", [](const QelSonde& s) { return !s.frequency; }},
      {R"(,"fest":[1.5,true,"x",2,null])", [](const QelSonde& s) { return s.toneEstimates == std::vector<double>{1.5, 2.0}; }},
      {R"(,"fest":[])", [](const QelSonde& s) { return !s.toneEstimates; }},
      {R"(,"fest":3)", [](const QelSonde& s) { return !s.toneEstimates; }},
      {R"(,"sdr_device_idx":0)", [](const QelSonde& s) { return s.sdrDevice == "0"; }},
      {R"(,"sdr_device_idx":"1")", [](const QelSonde& s) { return s.sdrDevice == "1"; }},
      {R"(,"datetime":"yesterday")", [](const QelSonde& s) { return !s.sondeTime; }},
  };
  for (const auto& c : cases) {
    const auto s = sonde(c.members);
    // Ends the test here if the line was refused, since the predicate needs a record to look at.
    ASSERT_TRUE(s) << c.members;
    EXPECT_TRUE(c.holds(*s)) << c.members;
  }
}

TEST(SondeDecoder, TheWaypointConvertsAndRounds) {
  // 1000 / 0.3048 is 3280.84 feet.
  EXPECT_EQ(decoded(R"(,"alt":1000.0)").altitude, 3281);
  EXPECT_EQ(decoded(R"(,"vel_h":10.0)").speed, 19);
  // Rounding gives 360, which has to wrap to 0 once more, although the record's 359.6 was already
  // in range.
  EXPECT_EQ(decoded(R"(,"heading":359.6)").heading, 0);
  EXPECT_EQ(decoded(R"(,"heading":180.5)").heading, 181);
  // An altitude no radiosonde reaches is absent, in the record and the waypoint alike, as an
  // impossible position is.
  EXPECT_EQ(decoded(R"(,"alt":100000)").altitude, 328084);
  // The limit itself, 100000 m, is accepted above; half a metre more is not.
  for (const char* alt : {R"(,"alt":100000.5)", R"(,"alt":1e308)"}) {
    const QelWaypoint w = decoded(alt);
    EXPECT_FALSE(w.altitude || w.sonde->altitude) << alt;
  }
  // A speed kept in the record whose knots do not fit the waypoint's stored width gives no
  // waypoint speed, never the width's end.
  const QelWaypoint fast = decoded(R"(,"vel_h":1e308)");
  EXPECT_EQ(fast.sonde->horizontalSpeed, 1e308);
  EXPECT_FALSE(fast.speed);
  // 5e18 would fit a 64-bit integer as metres per second, but as knots it is about 9.7e18 and does
  // not. 1.2e9 m/s is about 2.33e9 knots, past the signed 32-bit maximum of 2147483647.
  EXPECT_EQ(decoded(R"(,"vel_h":5e18)").speed, std::nullopt);
  EXPECT_EQ(decoded(R"(,"vel_h":1.2e9)").speed, std::nullopt);
  // Just below that maximum. The exact figure also pins the factor, 1.1e9 * 1.943844; one with
  // more decimals would give a different integer.
  EXPECT_EQ(decoded(R"(,"vel_h":1.1e9)").speed, 2138228400);
  EXPECT_EQ(decoded(R"(,"vel_h":1e6)").speed, 1943844);
  EXPECT_FALSE(decoded(R"(,"vel_v":3.0)").speed);  // the climb stays in the record
  // A speed has no sign: a negative one is no waypoint speed, never 0 kt.
  EXPECT_EQ(decoded(R"(,"vel_h":-1)").speed, std::nullopt);
  // -0.1 m/s is -0.19 knots and would round to 0, so the sign has to be tested before the
  // rounding.
  EXPECT_EQ(decoded(R"(,"vel_h":-0.1)").speed, std::nullopt);
  EXPECT_EQ(decoded(R"(,"vel_h":-0.2)").speed, std::nullopt);
  // A true slow speed, 0.39 knots, does round to 0 and is present.
  EXPECT_EQ(decoded(R"(,"vel_h":0.2)").speed, 0);
}

TEST(SondeDecoder, APositionNeedsBothValidCoordinatesAndNoEncryption) {
  struct Case {
    const char* members;
    // Empty where the waypoint must carry no location.
    std::optional<QelLocation> location;
  };
  // Zero for both coordinates counts as no position, while a single zero is a real one on the
  // equator. The ends of the ranges, -90 and -180, are accepted. Only a JSON true for "encrypted"
  // hides the position; the number 1 is no boolean, so the field stays empty and the position is
  // kept.
  const std::vector<Case> cases = {
      {R"(,"lat":0,"lon":0)", std::nullopt},
      {R"(,"lat":0,"lon":5.5)", QelLocation{0, 5.5}},
      {R"(,"lat":90.5,"lon":5.5)", std::nullopt},
      {R"(,"lat":-90,"lon":-180)", QelLocation{-90, -180}},
      {R"(,"lat":10,"lon":180.1)", std::nullopt},
      {R"(,"lat":10)", std::nullopt},
      {R"(,"lat":"10","lon":5)", std::nullopt},
      {R"(,"lat":10,"lon":5,"encrypted":true)", std::nullopt},
      {R"(,"lat":10,"lon":5,"encrypted":1)", QelLocation{10, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.members).location, c.location) << c.members;
}

TEST(SondeDecoder, TheReportTimeIsTheReceivedTimeWithinAMinute) {
  // Exactly 60 seconds away still counts, in the past as in the future.
  EXPECT_EQ(decoded(R"(,"received":"2024-05-01T11:59:00Z")").created, kNow - 60);
  EXPECT_EQ(decoded(R"(,"received":"2024-05-01T12:01:00Z")").created, kNow + 60);
  // 61 seconds is one too many, so the report time falls back to the current time.
  const auto late = decoded(R"(,"received":"2024-05-01T11:58:59Z")");
  EXPECT_EQ(late.created, kNow);
  EXPECT_EQ(late.sonde->received, kNow - 61);  // kept in the record all the same
  EXPECT_EQ(decoded(R"(,"received":"soon")").created, kNow);
}

TEST(SondeDecoder, UnknownMembersBecomeExtrasAsText) {
  // The key b comes twice and its first value, 5, is the one kept. Numbers are written in their
  // shortest form, so 5.0 gives 5 and 1.50 gives 1.5; text goes in without quotes and untrimmed.
  const auto s = sonde(R"(,"a":null,"b":5,"c":true,"d":5.0,"e":2.25,"f":"  x ","g":[],"h":{"z":"/","y":1.50},"b":6)");
  ASSERT_TRUE(s && s->extras);
  EXPECT_EQ(*s->extras, (QelSonde::Extras{{"a", "null"},
                                          {"b", "5"},
                                          {"c", "true"},
                                          {"d", "5"},
                                          {"e", "2.25"},
                                          {"f", "  x "},
                                          {"g", "[]"},
                                          {"h", R"({"y":1.5,"z":"\/"})"}}));
}

TEST(SondeDecoder, Timestamps) {
  const double noon = 1714564800;
  struct Case {
    const char* text;
    // Empty for a text that must be refused.
    std::optional<double> unix;
  };
  // An offset is subtracted: 14:00 at +02:00 and 10:30 at -01:30 are both noon UTC, and a text
  // without one is read as UTC. Day 31 is accepted in February, which has 29 days in 2024, so two
  // days carry over into March. Second 60 runs on into the next minute, but 61 is refused. Seconds
  // are required, and so are two digits for month, day and offset hours.
  const std::vector<Case> cases = {
      {"2024-05-01T12:00:00Z", noon},
      {"2024-05-01 12:00:00", noon},
      {"2024-05-01 14:00:00.5+02:00", noon + 0.5},
      {"2024-05-01T14:00:00.5+0200", noon + 0.5},
      {"2024-05-01T10:30:00-01:30", noon},
      {"2024-05-01T14:00:00+02", noon},
      {"2024-05-01T12:00:00.250", noon + 0.25},
      {"2024-05-01T12:00:00.Z", noon},
      {"2024-02-31T00:00:00Z", 1709337600},  // counts on into March: the 2nd in a leap year
      {"1969-12-31T23:59:60Z", 0},
      {"2024-05-01T12:00:00Zx", std::nullopt},
      {"2024-5-1T12:00:00", std::nullopt},
      {"2024-05-01T12:00", std::nullopt},
      {"2024-13-01T12:00:00", std::nullopt},
      {"2024-05-00T12:00:00", std::nullopt},
      {"2024-05-01T24:00:00", std::nullopt},
      {"2024-05-01T12:60:00", std::nullopt},
      {"2024-05-01T12:00:61", std::nullopt},
      {"2024-05-01X12:00:00", std::nullopt},
      {"2024-05-01T12:00:00+2", std::nullopt},
      {"2024-05-01T12:00:00 UTC", std::nullopt},
      {"2024-05-01T12:00:00.5Q", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = QelSondeDecoder::parseTimestamp(c.text);
    if (!c.unix) {
      EXPECT_FALSE(parsed) << c.text;
      // The comparison below reads the parsed value, which is absent here.
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_DOUBLE_EQ(parsed->unixSeconds(), *c.unix) << c.text;
  }
}

}  // namespace sonde_decoder_test
