/*
 * Checks the record of a radiosonde, from its JSON form to the flight state built up in it.
 * Reports go one at a time into merge, which first refuses those that are not newer, then copies
 * the measured fields and moves the phase from ascending through descending to landed. What this
 * needs from earlier reports, such as the maximum altitude, the last climbs and the start of lying
 * still, is kept in the record itself, so the order of the calls matters. The builders at, report
 * and descendingTrack give the tests a common clock and a common starting flight.
 */
#include "model/records/sonde.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace sonde_test {

// Seconds are relative to a fixed moment, so at(-1) appears in JSON as 1765899999000.
QelDate at(double seconds) { return QelDate::fromUnixMillis(1765900000000) + seconds; }

// Every field must have a value here, and the first test checks that: a field added to QelSonde
// needs one in this function and in the expected text. The reals are whole numbers, halves or
// quarters, which binary holds exactly, so they are written short. The values fill fields and do
// not describe a possible flight: the phase is descending although a landed time is set.
QelSonde fullSonde() {
  QelSonde s;
  s.type = "RS41";
  s.subtype = "RS41-SGP";
  s.serial = "S1234567";
  s.dfmCode = "0xA";
  s.rawId = "RS41-S1234567";
  s.aprsId = "S1234567";
  s.mainboard = "RSM414";
  s.mainboardFirmware = 20506;
  s.calibration = "0a0b0c";
  s.conf0x32 = "ff00";
  s.isEncrypted = false;
  s.frame = 4711;
  s.sondeTime = at(-1);
  s.timeReference = "GPS";
  s.positionReference = "MSL";
  s.gpsUtcLeapSeconds = 18;
  s.gpsToMslDifference = -47.25;
  s.gpsTimeOfWeek = 302400.5;
  s.received = at(0);
  s.altitude = 18250.5;
  s.horizontalSpeed = 12.5;
  s.verticalSpeed = -5.25;
  s.heading = 271.5;
  s.satellites = 9;
  s.temperature = -55.5;
  s.humidity = 3.5;
  s.pressure = 70.25;
  s.battery = 2.75;
  s.xdata = "0501034D";
  s.burstTimer = 30000;
  s.frequency = 403.5;
  s.transmitFrequency = 403500;
  s.centreFrequency = 0.25;
  s.frequencyError = -0.5;
  s.toneEstimates = std::vector<double>{-2400.5, 2400};
  s.ppm = 1.5;
  s.snr = 18.5;
  s.sdrDevice = "0";
  s.decoderVersion = "1.2.3";
  // Given out of key order on purpose of the check: the JSON lists batt_raw before rs41_sec.
  s.extras = QelSonde::Extras{{"rs41_sec", "7"}, {"batt_raw", "2.7"}};
  s.phase = QelSonde::Phase::descending;
  s.maxAltitude = 30125.5;
  s.maxAltitudeTime = at(-600);
  s.burstAltitude = 30125.5;
  s.burstTime = at(-600);
  s.landedTime = at(-30);
  s.landingHeard = true;
  s.landingAltitude = 120.5;
  s.ascentRate = -5.25;
  s.recentClimbs = std::vector<double>{-5.5, -5};
  // A zero is a value and must be written, unlike an absent field.
  s.descendingFrames = 0;
  s.heardClimbing = true;
  s.stillSince = at(-60);
  s.firstHeard = at(-7200);
  s.frameCount = 4200;
  return s;
}

// One report as the reader makes it: a received time, an altitude and a climb.
QelSonde report(double seconds, std::optional<double> altitude, std::optional<double> climb) {
  QelSonde s;
  s.received = at(seconds);
  s.altitude = altitude;
  s.verticalSpeed = climb;
  return s;
}

QelSonde decode(const char* text) {
  const auto json = QelJsonValue::parse(text);
  // This is a different exception from QelJsonDecodeError, so a typing mistake in a test's JSON
  // cannot pass for the refusal that EXPECT_THROW waits for.
  if (!json) throw std::invalid_argument(std::string("test JSON does not parse: ") + text);
  return QelSonde::fromJson(*json);
}


TEST(Sonde, FullRecordWritesEveryMemberInFieldOrderAndReadsBackEqual) {
  const QelSonde full = fullSonde();
  qelForEachField<QelSonde>([&](const auto& field) {
    EXPECT_TRUE((full.*(field.member)).has_value()) << field.name;
  });
  // The exact text fixes the order of the fields as well as the number forms: dates are whole
  // milliseconds, and a real without a fraction, such as 2400, has no ".0".
  const std::string text = full.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"type":"RS41","subtype":"RS41-SGP","serial":"S1234567","dfmCode":"0xA",)"
            R"("rawId":"RS41-S1234567","aprsId":"S1234567","mainboard":"RSM414",)"
            R"("mainboardFirmware":20506,"calibration":"0a0b0c","conf0x32":"ff00",)"
            R"("isEncrypted":false,"frame":4711,"sondeTime":1765899999000,"timeReference":"GPS",)"
            R"("positionReference":"MSL","gpsUtcLeapSeconds":18,"gpsToMslDifference":-47.25,)"
            R"("gpsTimeOfWeek":302400.5,"received":1765900000000,"altitude":18250.5,)"
            R"("horizontalSpeed":12.5,"verticalSpeed":-5.25,"heading":271.5,"satellites":9,)"
            R"("temperature":-55.5,"humidity":3.5,"pressure":70.25,"battery":2.75,)"
            R"("xdata":"0501034D","burstTimer":30000,"frequency":403.5,"transmitFrequency":403500,)"
            R"("centreFrequency":0.25,"frequencyError":-0.5,"toneEstimates":[-2400.5,2400],)"
            R"("ppm":1.5,"snr":18.5,"sdrDevice":"0","decoderVersion":"1.2.3",)"
            R"("extras":{"batt_raw":"2.7","rs41_sec":"7"},"phase":"descending",)"
            R"("maxAltitude":30125.5,"maxAltitudeTime":1765899400000,"burstAltitude":30125.5,)"
            R"("burstTime":1765899400000,"landedTime":1765899970000,"landingHeard":true,)"
            R"("landingAltitude":120.5,"ascentRate":-5.25,"recentClimbs":[-5.5,-5],)"
            R"("descendingFrames":0,"heardClimbing":true,"stillSince":1765899940000,)"
            R"("firstHeard":1765892800000,"frameCount":4200})");
  const QelSonde back = decode(text.c_str());
  EXPECT_EQ(back, full);
  EXPECT_EQ(std::hash<QelSonde>{}(back), std::hash<QelSonde>{}(full));
}

TEST(Sonde, JsonLeavesAbsentFieldsOutAndReadsPhasesStrictly) {
  EXPECT_EQ(QelSonde{}.toJson().jsonText(), "{}");
  EXPECT_EQ(decode("{}"), QelSonde{});
  QelSonde named;
  named.type = "DFM";
  named.serial = "D123";
  EXPECT_EQ(named.toJson().jsonText(), R"({"type":"DFM","serial":"D123"})");

  // A null reads as absent, an unknown member is skipped, and a whole number is accepted for a
  // real field.
  const QelSonde read = decode(R"({"phase":null,"serial":"X","other":{"a":1},"altitude":1000})");
  EXPECT_FALSE(read.phase);
  EXPECT_EQ(read.serial, "X");
  EXPECT_EQ(read.altitude, 1000.0);
  for (const char* phase : {"ascending", "descending", "landed"}) {
    const std::string text = std::string(R"({"phase":")") + phase + "\"}";
    EXPECT_EQ(std::string(qelToString(*decode(text.c_str()).phase)), phase);
  }
  // Nothing is converted or skipped here: a wrong case, a fraction for an integer, a number in
  // quotes or a single bad list element makes the whole record fail.
  for (const char* bad : {R"({"phase":"Landed"})", R"({"phase":"burst"})", R"({"phase":1})",
                          R"({"serial":5})", R"({"frame":1.5})", R"({"frame":"7"})",
                          R"({"altitude":"1000"})", R"({"isEncrypted":0})",
                          R"({"toneEstimates":[1,"2"]})", R"({"toneEstimates":1})",
                          R"({"extras":{"a":1}})", R"({"extras":[]})", R"({"received":"now"})",
                          R"("sonde")"})
    EXPECT_THROW(decode(bad), QelJsonDecodeError) << bad;
}

TEST(Sonde, ReducedCopyKeepsOnlyTheFifteenMeasurementFields) {
  const QelSonde reduced = fullSonde().reducedCopy();
  const QelJsonValue json = reduced.toJson();
  std::vector<std::string> names;
  // Absent fields are not written, so the member names show exactly which fields the copy kept.
  for (const auto& member : json.members()) names.push_back(member.key);
  EXPECT_EQ(names, (std::vector<std::string>{"frame", "sondeTime", "received", "altitude",
                                             "horizontalSpeed", "verticalSpeed", "heading",
                                             "satellites", "temperature", "humidity", "pressure",
                                             "battery", "xdata", "burstTimer", "snr"}));
  EXPECT_EQ(reduced.altitude, fullSonde().altitude);
  EXPECT_EQ(reduced.xdata, fullSonde().xdata);
  EXPECT_EQ(reduced.snr, fullSonde().snr);
}

TEST(Sonde, FirstReportStartsTheAscent) {
  QelSonde track;
  track.merge(report(0, 1000, 5.0));
  EXPECT_EQ(track.phase, QelSonde::Phase::ascending);
  EXPECT_EQ(track.maxAltitude, 1000.0);
  EXPECT_EQ(track.maxAltitudeTime, at(0));
  EXPECT_EQ(track.firstHeard, at(0));
  EXPECT_EQ(track.received, at(0));
  // A climb of 5.0 is above the threshold of 2, so this counts as climbing. That matters later,
  // because a burst is recorded only for a sonde that was heard to climb.
  EXPECT_EQ(track.heardClimbing, true);
  EXPECT_EQ(track.descendingFrames, 0);
  EXPECT_EQ(track.frameCount, 1);
  EXPECT_EQ(track.recentClimbs, std::vector<double>{5.0});
  EXPECT_EQ(track.ascentRate, 5.0);
  EXPECT_FALSE(track.burstAltitude);
}

TEST(Sonde, StaleAndRepeatedReportsAreIgnoredEntirely) {
  // The columns come in pairs, the held record's value and the newer report's, and an empty one
  // means that the field is absent.
  struct Case {
    const char* what;
    std::optional<double> heldReceived, newerReceived;
    std::optional<int64_t> heldFrame, newerFrame;
    std::optional<double> heldSondeTime, newerSondeTime;
    bool merged;
  };
  // A later received time is enough to merge. When it is not later, the frame numbers decide if
  // both sides have one, and otherwise the sonde times. So 7 to 6 is refused even though the sonde
  // time moves from 5 to 9. Without two received times, a report is a repeat only if the frames
  // are equal and the sonde times are equal or both absent.
  const Case cases[] = {
      {"same received", 0, 0, {}, {}, {}, {}, false},
      {"earlier received", 0, -1, {}, {}, {}, {}, false},
      {"later received", 0, 1, {}, {}, {}, {}, true},
      {"newer without received", 0, {}, {}, {}, {}, {}, true},
      {"held without received", {}, 1, {}, {}, {}, {}, true},
      {"same frame, no sonde times", {}, {}, 7, 7, {}, {}, false},
      {"same frame, same sonde time", {}, {}, 7, 7, 5, 5, false},
      {"same frame, other sonde time", {}, {}, 7, 7, 5, 6, true},
      {"same frame, sonde time in one", {}, {}, 7, 7, 5, {}, true},
      {"frame in held only", {}, {}, 7, {}, {}, {}, true},
      {"frame in newer only", {}, {}, {}, 7, {}, {}, true},
      {"other frame", {}, {}, 7, 8, {}, {}, true},
      // The box's clock jumped back: the sonde's own counter or time still tells a later frame.
      {"earlier received, later frame", 0, -3600, 7, 8, {}, {}, true},
      {"earlier received, earlier frame", 0, -3600, 7, 6, 5, 9, false},
      {"earlier received, later sonde time", 0, -3600, {}, {}, 5, 6, true},
      {"earlier received, same sonde time", 0, -3600, {}, {}, 5, 5, false},
  };
  for (const Case& c : cases) {
    QelSonde held;
    held.received = c.heldReceived ? std::optional(at(*c.heldReceived)) : std::nullopt;
    held.frame = c.heldFrame;
    held.sondeTime = c.heldSondeTime ? std::optional(at(*c.heldSondeTime)) : std::nullopt;
    // Starting from 3 tells a merge, which gives 4, from a refusal, which leaves 3.
    held.frameCount = 3;
    QelSonde newer;
    newer.received = c.newerReceived ? std::optional(at(*c.newerReceived)) : std::nullopt;
    newer.frame = c.newerFrame;
    newer.sondeTime = c.newerSondeTime ? std::optional(at(*c.newerSondeTime)) : std::nullopt;
    newer.serial = "N";
    // The whole record is compared, so a refused report may not change even the counter.
    const QelSonde before = held;
    held.merge(newer, at(100));
    if (c.merged) {
      EXPECT_EQ(held.frameCount, 4) << c.what;
      EXPECT_EQ(held.serial, "N") << c.what;
    } else {
      EXPECT_EQ(held, before) << c.what;
    }
  }
}

TEST(Sonde, MergeTakesReportedFieldsAddsExtrasAndNeverTakesFlightState) {
  QelSonde held;
  held.type = "RS41";
  held.toneEstimates = std::vector<double>{1, 2, 3};
  held.extras = QelSonde::Extras{{"a", "1"}, {"b", "2"}};
  held.maxAltitude = 500;
  QelSonde newer = fullSonde();  // carries a whole flight state of its own
  // Fields absent from the report must not erase what is held: the type stays "RS41".
  newer.type.reset();
  // With altitude and climb gone, this report gives merge nothing to work out a phase, a maximum
  // or a mean climb from. Flight state found afterwards could only have been copied from the newer
  // record.
  newer.altitude.reset();
  newer.verticalSpeed.reset();
  newer.toneEstimates = std::vector<double>{9};
  newer.extras = QelSonde::Extras{{"b", "3"}, {"c", "4"}};
  held.merge(newer, at(100));

  EXPECT_EQ(held.type, "RS41");
  EXPECT_EQ(held.serial, newer.serial);
  EXPECT_EQ(held.snr, newer.snr);
  // A list is replaced as a whole, while extras are joined key by key: "b" is overwritten, "a"
  // stays and "c" is added.
  EXPECT_EQ(held.toneEstimates, std::vector<double>{9});
  EXPECT_EQ(held.extras, (QelSonde::Extras{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
  EXPECT_FALSE(held.phase);
  EXPECT_EQ(held.maxAltitude, 500.0);
  EXPECT_FALSE(held.burstAltitude);
  EXPECT_FALSE(held.landedTime);
  EXPECT_FALSE(held.heardClimbing);
  EXPECT_FALSE(held.recentClimbs);
  EXPECT_EQ(held.firstHeard, newer.received);  // the report time, not the newer's firstHeard
  EXPECT_EQ(held.frameCount, 1);
}

TEST(Sonde, ReportTimeFallsBackToSondeTimeThenNow) {
  QelSonde bySondeTime, byNow;
  QelSonde r;
  r.sondeTime = at(5);
  bySondeTime.merge(r, at(100));
  // Even an empty report is counted, and with neither a received nor a sonde time it is dated by
  // the second argument.
  byNow.merge(QelSonde{}, at(100));
  EXPECT_EQ(bySondeTime.firstHeard, at(5));
  EXPECT_EQ(byNow.firstHeard, at(100));
  EXPECT_EQ(byNow.frameCount, 1);
  EXPECT_FALSE(byNow.phase);
}

TEST(Sonde, ClimbWindowKeepsTheLastTenAndTheirMean) {
  QelSonde track;
  // Eleven climbs go in and the window holds ten, so the 1 drops out. The rest add up to 65, which
  // gives the mean of 6.5.
  for (int i = 1; i <= 11; ++i) track.merge(report(i, std::nullopt, double(i)), at(0));
  EXPECT_EQ(track.recentClimbs,
            (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_DOUBLE_EQ(*track.ascentRate, 6.5);
  // A report without altitude leaves the phase alone.
  EXPECT_FALSE(track.phase);
  EXPECT_EQ(track.frameCount, 11);
  EXPECT_EQ(track.firstHeard, at(1));

  // Huge finite climbs still give a finite mean, so the record can always be written.
  QelSonde huge;
  const double big = std::numeric_limits<double>::max();
  // Two of these summed directly overflow to infinity, so the mean must be found without such a
  // sum.
  huge.merge(report(1, std::nullopt, big), at(0));
  huge.merge(report(2, std::nullopt, big), at(0));
  ASSERT_TRUE(huge.ascentRate);
  EXPECT_TRUE(std::isfinite(*huge.ascentRate));
  // A number that is not finite is left out of the JSON, so an infinite mean would be lost here
  // and the records would differ.
  EXPECT_EQ(QelSonde::fromJson(huge.toJson()), huge);
}

TEST(Sonde, ClimbThresholdsAreStrict) {
  QelSonde track;
  // -2.5 is below -2 and counts as a falling report. Exactly -2.0 does not, and sets the count
  // back to 0. On the way up, 2.0 is still not climbing and 2.01 is.
  track.merge(report(0, 1000, -2.5));
  EXPECT_EQ(track.descendingFrames, 1);
  track.merge(report(1, 990, -2.0));
  EXPECT_EQ(track.descendingFrames, 0);
  EXPECT_FALSE(track.heardClimbing);
  track.merge(report(2, 995, 2.0));
  EXPECT_FALSE(track.heardClimbing);
  track.merge(report(3, 1000, 2.01));
  EXPECT_EQ(track.heardClimbing, true);
}

TEST(Sonde, BurstNeedsFiveFallingReportsWellBelowAHighMaximumOrTenInARow) {
  struct Case {
    double highest, fifthAltitude;
    int burstAt;  // the falling report (1-based) that declares the burst
  };
  // From a maximum of 20000, a fifth report at 19699 is 301 below and declares the burst at once.
  // At 19700 it is exactly 300 below, which is not enough, so the tenth falling report decides. A
  // maximum of 4999 is too low for the quick rule, even with a drop of 999.
  for (const Case c : {Case{20000, 19699, 5}, Case{20000, 19700, 10}, Case{4999, 4000, 10}}) {
    QelSonde track;
    track.merge(report(0, c.highest - 1000, 5.0));
    // The maximum is reached at 10 seconds, which is the burst time expected below.
    track.merge(report(10, c.highest, 5.0));
    int burstAt = 0;
    for (int i = 1; i <= 12 && !burstAt; ++i) {
      // All falling reports but the fifth lie only 100 below the maximum, so the quick rule can
      // apply at no other report.
      const double altitude = i == 5 ? c.fifthAltitude : c.highest - 100;
      track.merge(report(10 + i, altitude, -10.0));
      if (track.phase == QelSonde::Phase::descending) burstAt = i;
    }
    EXPECT_EQ(burstAt, c.burstAt) << c.highest << " " << c.fifthAltitude;
    EXPECT_EQ(track.burstAltitude, c.highest);
    EXPECT_EQ(track.burstTime, at(10));  // when the maximum was reached, not the declaring report
  }
}

TEST(Sonde, SondeFirstHeardFallingRecordsNoBurst) {
  QelSonde track;
  // Ten falling reports make the phase descending, but no climb was ever heard. The highest
  // altitude is then only where listening began, so it is not recorded as a burst.
  for (int i = 0; i < 10; ++i) track.merge(report(i, 3000 - i * 10, -8.0));
  EXPECT_EQ(track.phase, QelSonde::Phase::descending);
  EXPECT_FALSE(track.heardClimbing);
  EXPECT_FALSE(track.burstAltitude);
  EXPECT_FALSE(track.burstTime);
}

QelSonde descendingTrack() {
  QelSonde track;
  track.merge(report(0, 1000, 5.0));
  // The maximum of 1000 is too low for the quick rule, so all ten reports are needed. The track
  // ends at 10 seconds and at 1000 - 10 * 50 = 500 metres, which other tests rely on.
  for (int i = 1; i <= 10; ++i) track.merge(report(i, 1000 - i * 50, -10.0));
  EXPECT_EQ(track.phase, QelSonde::Phase::descending);
  return track;
}

TEST(Sonde, LandingAfterSixtySecondsLyingStill) {
  QelSonde track = descendingTrack();
  // A climb this close to zero during the descent starts the still run.
  track.merge(report(100, 200, 0.5));
  EXPECT_EQ(track.stillSince, at(100));
  track.merge(report(130, 200, -0.5));
  track.merge(report(150, std::nullopt, 3.0));  // no altitude: the still run is untouched
  track.merge(report(155, 200, std::nullopt));   // no climb: likewise
  EXPECT_EQ(track.stillSince, at(100));
  EXPECT_EQ(track.phase, QelSonde::Phase::descending);
  // 60 seconds after the run began, the sonde counts as landed. The landing time is the start of
  // the run, at 100, while the altitude is the one in this last report.
  track.merge(report(160, 190, 0.0));
  EXPECT_EQ(track.phase, QelSonde::Phase::landed);
  EXPECT_EQ(track.landedTime, at(100));
  EXPECT_EQ(track.landingHeard, true);
  EXPECT_EQ(track.landingAltitude, 190.0);

  // Once landed, only the counters and climbs still change.
  QelSonde landed = track;
  // A high, climbing report would look like a new ascent. A landed record must not take off again
  // or raise its maximum.
  track.merge(report(200, 5000, 5.0));
  EXPECT_EQ(track.phase, QelSonde::Phase::landed);
  EXPECT_EQ(track.landedTime, landed.landedTime);
  EXPECT_EQ(track.maxAltitude, landed.maxAltitude);
  EXPECT_EQ(track.heardClimbing, landed.heardClimbing);
  EXPECT_EQ(track.frameCount, *landed.frameCount + 1);
  EXPECT_EQ(track.recentClimbs->back(), 5.0);
}

TEST(Sonde, BoxClockJumpingBackKeepsTheFlightGoing) {
  QelSonde track = descendingTrack();
  QelSonde still = report(100, 200, 0.5);
  // The frame number is what lets the reports below through, as their received times are earlier
  // than this one.
  still.frame = 1000;
  track.merge(still);
  // An hour back: later frames are still taken, and the still run starts again at the new clock.
  for (int i = 1; i <= 3; ++i) {
    // The three reports come at -3470, -3440 and -3410 seconds, so the last is 60 seconds after
    // the first and lands the sonde. Measured from the old start at 100, the elapsed time would be
    // negative and the landing would not come until the clock had caught up.
    QelSonde next = report(100 - 3600 + 30.0 * i, 195, 0.2);
    next.frame = 1000 + 30 * i;
    track.merge(next);
  }
  EXPECT_EQ(track.altitude, 195.0);
  EXPECT_EQ(track.phase, QelSonde::Phase::landed);
  EXPECT_EQ(track.landedTime, at(100 - 3600 + 30));
}

TEST(Sonde, ClimbOfOneMetrePerSecondRestartsTheStillRun) {
  QelSonde track = descendingTrack();
  track.merge(report(100, 200, 0.5));
  // Exactly 1.0 is no longer still, so the run is cleared and the 30 seconds gathered so far are
  // lost.
  track.merge(report(130, 200, 1.0));
  EXPECT_FALSE(track.stillSince);
  track.merge(report(160, 200, 0.5));
  EXPECT_EQ(track.stillSince, at(160));
  // 219 is 59 seconds after the new start and too early. At 220 the full 60 are reached, and that
  // is enough.
  track.merge(report(219, 200, 0.5));
  EXPECT_EQ(track.phase, QelSonde::Phase::descending);
  track.merge(report(220, 200, 0.5));
  EXPECT_EQ(track.phase, QelSonde::Phase::landed);
  EXPECT_EQ(track.landedTime, at(160));
}

TEST(Sonde, ExpiryLandsADescendingSondeUnheardOnce) {
  QelSonde track = descendingTrack();
  // The caller supplies the time and altitude, here those of the last report, and false says that
  // the landing itself was not heard.
  track.markLanded(*track.received, track.altitude, false);
  EXPECT_EQ(track.phase, QelSonde::Phase::landed);
  EXPECT_EQ(track.landedTime, at(10));
  EXPECT_EQ(track.landingHeard, false);
  EXPECT_EQ(track.landingAltitude, 500.0);
  const QelSonde landed = track;
  // A second call changes nothing, so a later guess cannot overwrite the first landing.
  track.markLanded(at(500), 1.0, true);
  EXPECT_EQ(track, landed);

  QelSonde noAltitude = descendingTrack();
  // Without an altitude the landing altitude stays empty, though the record still holds 500 from
  // its last report.
  noAltitude.markLanded(at(20), std::nullopt, false);
  EXPECT_FALSE(noAltitude.landingAltitude);
}

TEST(Sonde, NewDetailsAreIdentityFirmwareFirstCalibrationEncryptionOrPhase) {
  const QelSonde base = fullSonde();
  // With no earlier record to compare with, everything is new.
  EXPECT_TRUE(base.hasNewDetails(std::nullopt));
  EXPECT_FALSE(base.hasNewDetails(base));

  // The changed copy stands for the earlier record and base for the current one, so the question
  // is what base adds to the copy.
  const auto changed = [&](auto change) {
    QelSonde other = base;
    change(other);
    return base.hasNewDetails(other);
  };
  EXPECT_TRUE(changed([](QelSonde& o) { o.phase = QelSonde::Phase::landed; }));
  EXPECT_TRUE(changed([](QelSonde& o) { o.phase.reset(); }));
  EXPECT_TRUE(changed([](QelSonde& o) { o.serial = "OTHER"; }));
  EXPECT_TRUE(changed([](QelSonde& o) { o.subtype.reset(); }));
  EXPECT_TRUE(changed([](QelSonde& o) { o.mainboardFirmware = 1; }));
  EXPECT_TRUE(changed([](QelSonde& o) { o.isEncrypted = true; }));
  // Here the earlier record has no calibration and base does, which is news. A calibration that
  // merely differs, as in the next check, is not.
  EXPECT_TRUE(changed([](QelSonde& o) { o.calibration.reset(); }));
  EXPECT_FALSE(changed([](QelSonde& o) { o.calibration = "other"; }));
  // Measurements and counters change with each report, so they must not count as new details.
  EXPECT_FALSE(changed([](QelSonde& o) { o.altitude = 1, o.received = at(9), o.frameCount = 1; }));

  QelSonde noCalibration = base;
  noCalibration.calibration.reset();
  EXPECT_FALSE(noCalibration.hasNewDetails(base));  // only the other record has one
}

TEST(Sonde, NonFiniteNumbersNeverEnterTheRecord) {
  QelSonde track;
  track.merge(report(0, 1000, 5.0));
  // Values that are not finite are treated as absent: the held altitude stays and no climb is
  // added. In a list only the bad element is dropped. The report itself is still merged and
  // counted.
  QelSonde bad = report(1, std::nan(""), std::numeric_limits<double>::infinity());
  bad.snr = -std::numeric_limits<double>::infinity();
  bad.toneEstimates = std::vector<double>{1.5, std::nan(""), 2.5};
  track.merge(bad);
  EXPECT_EQ(track.altitude, 1000.0);
  EXPECT_EQ(track.recentClimbs, std::vector<double>{5.0});
  EXPECT_FALSE(track.snr);
  EXPECT_EQ(track.toneEstimates, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(track.frameCount, 2);

  // A record that holds one anyway is written without it and reads back.
  QelSonde held = fullSonde();
  // Set directly, so merge has no chance to filter it. JSON has no form for NaN or infinity, and
  // toJson has to leave them out for the text to be readable again.
  held.altitude = std::nan("");
  held.recentClimbs->push_back(std::numeric_limits<double>::infinity());
  const QelSonde back = QelSonde::fromJson(held.toJson());
  EXPECT_FALSE(back.altitude);
  EXPECT_EQ(back.recentClimbs, fullSonde().recentClimbs);
}

TEST(Sonde, EqualityAndHashSeeEveryField) {
  const QelSonde base = fullSonde();
  QelSonde otherClimbs = base, otherExtras = base, otherPhase = base;
  otherClimbs.recentClimbs->back() = 1;
  (*otherExtras.extras)["new"] = "x";
  otherPhase.phase = QelSonde::Phase::landed;
  // Each copy differs in one place only: the last element of a list, one added map key, or the
  // phase.
  for (const QelSonde* other : {&otherClimbs, &otherExtras, &otherPhase}) {
    EXPECT_NE(*other, base);
    EXPECT_NE(std::hash<QelSonde>{}(*other), std::hash<QelSonde>{}(base));
  }
  QelSonde a, b;
  // The two zeros compare equal but differ in their sign bit. Equal records must hash alike, or
  // lookups in unordered containers would miss them, so the hash cannot use the raw bits of a
  // zero.
  a.heading = 0.0, b.heading = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<QelSonde>{}(a), std::hash<QelSonde>{}(b));
}

}  // namespace sonde_test
