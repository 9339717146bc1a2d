// Position formats (plain with ambiguity, compressed, Maidenhead), the position report with its
// symbol, data extension, storm and weather, and time stamps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "feeds/aprs/decoders/data_extension_reader.h"
#include "feeds/aprs/decoders/maidenhead.h"
#include "feeds/aprs/decoders/position_reader.h"
#include "feeds/aprs/decoders/timestamps.h"
#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_position_test {

using namespace QelAprsDecoder;
using aprs_fixtures::bytes;
using aprs_fixtures::decodeInfo;
using Kind = QelAprsPacket::Kind;

// Parses at offset 0 of a bare text without a report type byte. An empty result means the text was
// refused, so a test checks it before looking inside.
std::optional<Fix> uncompressed(const std::string& text) {
  return parseUncompressedPosition(bytes(text), 0);
}
std::optional<Fix> compressed(const std::string& text) {
  return parseCompressedPosition(bytes(text), 0);
}

// Blanked digits stand for the middle of the span they hide: "4903.5 N" covers minutes 3.50 to
// 3.60 and reads as 3.55, and four blanked digits give the half degree.
TEST(UncompressedPosition, AmbiguityHemispheresAndRanges) {
  struct Case {
    std::string text;
    double latitude, longitude;
    int ambiguity;
    bool lowercase;
  };
  // The latitude's blanks set the ambiguity for both axes. In the third row the longitude still
  // shows "01.7", but two digits are dropped there as well, which gives 1.5 minutes.
  const Case cases[] = {
      {"4903.50N/07201.75W-", 49 + 3.5 / 60, -(72 + 1.75 / 60), 0, false},
      {"4903.5 N/07201.75W-", 49 + 3.55 / 60, -(72 + 1.75 / 60), 1, false},
      {"4903.  N/07201.7 W-", 49 + 3.5 / 60, -(72 + 1.5 / 60), 2, false},
      {"49  .  N/072  .  W-", 49.5, -72.5, 4, false},
      {"4903.50n/07201.75w-", 49 + 3.5 / 60, -(72 + 1.75 / 60), 0, true},
      {"9000.00N/18000.00E-", 90, 180, 0, false},
      {"3345.00S\\15100.00e#", -(33 + 45 / 60.0), 151, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto fix = uncompressed(c.text);
    ASSERT_TRUE(fix);
    EXPECT_NEAR(fix->location.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(fix->location.longitude, c.longitude, 1e-9);
    EXPECT_EQ(fix->ambiguity, c.ambiguity);
    EXPECT_EQ(fix->lowercaseHemisphere, c.lowercase);
    // 8 latitude bytes, the table, 9 longitude bytes and the symbol code make 19, with blanked
    // digits counted too.
    EXPECT_EQ(fix->length, 19u);
  }
  // Refused in turn: a digit after a blank, 63 minutes, 91 degrees, a hair past the pole, a letter
  // that is no hemisphere, 61 minutes, a hair past 180 degrees, and a text one byte short.
  for (const char* bad :
       {"4903. 5N/07201.75W-", "4963.50N/07201.75W-", "9100.00N/07201.75W-", "9000.01N/07201.75W-",
        "4903.50X/07201.75W-", "4903.50N/07261.75W-", "4903.50N/18000.01E-", "4903.50N/07201.75W"})
    EXPECT_FALSE(uncompressed(bad)) << bad;
}

TEST(CompressedPosition, CourseSpeedRangeAltitudeAndTypeByte) {
  // Each byte is a base-91 digit offset by 33. "5L!!" is 15427503, which divided by 380926 and
  // taken from 90 gives 49.5. "7" is 22, times 4 is course 88; "P" is 47, and 1.08 to the 47th
  // less 1 is 36.232 knots.
  const auto fix = compressed("/5L!!<*e7>7P[");
  ASSERT_TRUE(fix);
  EXPECT_NEAR(fix->location.latitude, 49.5, 1e-6);
  EXPECT_NEAR(fix->location.longitude, -72.750004, 1e-6);
  EXPECT_EQ(fix->table, '/');
  EXPECT_EQ(fix->code, '>');
  EXPECT_EQ(fix->course, 88);
  EXPECT_NEAR(*fix->speedKnots, 36.232, 1e-3);
  // The type byte "[" is 91 less 33, or 58: bit 32 marks a current fix, the bits worth 24 select
  // RMC, and the low value 2 is the software origin.
  EXPECT_EQ(fix->gpsFixCurrent, true);
  EXPECT_EQ(fix->nmeaSource, "RMC");
  EXPECT_EQ(fix->compressionOrigin, "Software");

  // "!" is the digit 0. Course 0 counts as unknown, yet rawCourse keeps it for callers that need
  // the value as sent, and the speed is unaffected.
  const auto still = compressed("/5L!!<*e7>!P[");
  EXPECT_FALSE(still->course);
  EXPECT_EQ(still->rawCourse, 0);
  EXPECT_TRUE(still->speedKnots);
  // "{" in the course place turns the next byte into a range: "?" is 30, and 2 times 1.08 to the
  // 30th is 20.125 miles.
  EXPECT_NEAR(*compressed("/5L!!<*e7>{?!")->rangeMiles, 20.125, 1e-3);
  // With the GGA source both bytes form one altitude: "S]" is 50 * 91 + 60 = 4610, and 1.002 to
  // that power rounds to 10005 feet.
  EXPECT_EQ(compressed("/5L!!<*e7>S]1")->altitudeFeet, 10005);  // "1": the GGA source
  // A blank first byte voids the whole trailer, so even the type byte behind it is not read for
  // the fix state.
  const auto blank = compressed("/5L!!<*e7>  [");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->speedKnots || blank->rangeMiles || blank->altitudeFeet ||
               blank->gpsFixCurrent);
  const auto beyond = compressed("/5L!!<*e7>7P}");  // a type byte above the grave accent
  EXPECT_TRUE(beyond->speedKnots);
  EXPECT_FALSE(beyond->nmeaSource);

  // The three trailing bytes may be absent as a whole, but one or two of them alone make the
  // position invalid.
  EXPECT_EQ(compressed("/5L!!<*e7>")->length, 10u);
  EXPECT_FALSE(compressed("/5L!!<*e7>7"));
  EXPECT_FALSE(compressed("/5L!!<*e7>7P"));
  // A digit overlay travels as a letter in this form, "a" to "j" for 0 to 9, so "k" has no
  // meaning. The "|" in the last line is 91 after the offset, one above the highest base-91 digit.
  EXPECT_EQ(compressed("a5L!!<*e7>")->table, '0');
  EXPECT_FALSE(compressed("k5L!!<*e7>"));
  EXPECT_FALSE(compressed("/5L!|<*e7>"));
}

// The parser reads the longest valid locator at the start and reports its length, 0 for none. Case
// is normalised to "IO91sx", and a lone fifth letter falls back to the four-character form.
TEST(Maidenhead, LocatorsAndTheirCentres) {
  EXPECT_EQ(parseMaidenhead(bytes("io91sx")).locator, "IO91sx");
  EXPECT_EQ(parseMaidenhead(bytes("IO91 ")).length, 4u);
  EXPECT_EQ(parseMaidenhead(bytes("IO91s ")).locator, "IO91");
  // The first pair of letters runs from A to R, so the "S" spoils the locator from its start.
  EXPECT_EQ(parseMaidenhead(bytes("IS91")).length, 0u);
  EXPECT_EQ(parseMaidenhead(bytes("IO9")).length, 0u);
  struct Case {
    const char* locator;
    double latitude, longitude;
  };
  // For IO91 the longitude is -180 + 8 * 20 + 9 * 2 = -2, plus half of the 2 degree square, so -1.
  // The latitude is -90 + 14 * 10 + 1, plus a half, so 51.5. The last two rows reach the outermost
  // corners of the grid.
  for (const Case& c :
       {Case{"IO91", 51.5, -1.0}, Case{"io91sx", 51.979167, -0.458333}, Case{"JJ00", 0.5, 1.0},
        Case{"AA00aa", -89.979167, -179.958333}, Case{"RR99xx", 89.979167, 179.958333}}) {
    const auto centre = maidenheadLocation(c.locator);
    ASSERT_TRUE(centre) << c.locator;
    EXPECT_NEAR(centre->latitude, c.latitude, 1e-6) << c.locator;
    EXPECT_NEAR(centre->longitude, c.longitude, 1e-6) << c.locator;
  }
  // Here the text must be a complete locator of four or six characters; unlike the parser, this
  // function does not cut "IO91s" down to "IO91".
  EXPECT_FALSE(maidenheadLocation("IO9"));
  EXPECT_FALSE(maidenheadLocation("IO91s"));
}

TEST(PositionReport, SymbolsWeatherStationsAndObjectsNames) {
  // A symbol outside the tables is dropped, the position kept.
  const auto badSymbol = decodeInfo("!4903.50N#07201.75W-");
  EXPECT_EQ(badSymbol.kind, Kind::position);
  EXPECT_FALSE(badSymbol.station.symbol);
  // A letter in the table place is an overlay and is kept as the symbol's table.
  EXPECT_EQ(decodeInfo("!4903.50NA07201.75W#").station.symbol,
            (QelAprsSymbol{"A", "#", QelAprsSymbol::Source::information}));

  // The weather symbol makes a weather report with a weather record, but an object stays one.
  const auto weather = decodeInfo("!4903.50N/07201.75W_.../...g...t050");
  EXPECT_EQ(weather.kind, Kind::weather);
  ASSERT_TRUE(weather.station.weather);
  EXPECT_EQ(weather.station.weather->temperature, 50);
  // Dots mean not measured, so the wind speed stays empty instead of becoming 0. The pair before
  // "g" is wind here and must not leak into the station's course.
  EXPECT_FALSE(weather.station.weather->windSpeed);
  EXPECT_FALSE(weather.station.course);
  const auto object = decodeInfo(";WX       *111111z4903.50N/07201.75W_");
  EXPECT_EQ(object.kind, Kind::object);
  EXPECT_TRUE(object.station.weather);

  // Compressed course and speed: the station's speed rounded; as a weather station's wind it is
  // turned from knots into mph.
  const auto moving = decodeInfo("!/5L!!<*e7>7P[");
  EXPECT_EQ(moving.station.course, 88);
  EXPECT_EQ(moving.station.speed, 36);
  const auto wind = decodeInfo("!/5L!!<*e7_7P[t050");
  EXPECT_EQ(wind.station.weather->windDirection, 88);
  EXPECT_NEAR(*wind.station.weather->windSpeed, 36.232 * 1.150779, 1e-3);
  EXPECT_EQ(wind.station.weather->temperature, 50);

  // The compressed form carries its own range or altitude in place of a data extension: a PHG
  // text behind it is comment, kept whole.
  const auto phg = decodeInfo("!/5L!!<*e7>7P[PHG5132 Hilltop");
  EXPECT_FALSE(phg.station.phg);
  EXPECT_EQ(phg.station.comment, "PHG5132 Hilltop");

  // An object whose report ends at its position still gives its name to the comment reader.
  const auto repeater = decodeInfo(";146.940-N*111111z4903.50N/07201.75Wr");
  EXPECT_EQ(repeater.station.frequencyMHz, 146.94);
  EXPECT_FALSE(repeater.station.comment);
}

TEST(DataExtension, EachFormAndWhatItConsumes) {
  struct Case {
    std::string extension;
    uint8_t table, code;
    size_t consumed;
  };
  // Returns the bytes consumed, 0 when there is no extension. The symbol is passed in because the
  // same digits mean course and speed, bearing data or an area depending on it.
  const auto read = [](const std::string& text, uint8_t table, uint8_t code, QelStation& station) {
    return decodeDataExtension(bytes(text), 0, table, code, station);
  };
  QelStation s;
  EXPECT_EQ(read("000/000", '/', '>', s), 7u);
  // Course 000 means unknown while speed 000 is a real zero; due north is sent as 360.
  EXPECT_EQ(s.course, std::nullopt);
  EXPECT_EQ(s.speed, 0);
  s = {};
  EXPECT_EQ(read("360/010", '/', '>', s), 7u);
  EXPECT_EQ(s.course, 360);
  EXPECT_EQ(s.speed, 10);
  for (const char* unknown : {".../...", "   /   "}) {
    s = {};
    EXPECT_EQ(read(unknown, '/', '>', s), 7u);
    EXPECT_FALSE(s.course || s.speed);
  }
  // Blanks count as unknown only when they fill the whole field, so a partly blank course is no
  // extension and nothing is consumed.
  EXPECT_EQ(read(" 90/010", '/', '>', s), 0u);

  s = {};
  EXPECT_EQ(read("PHG5132", '/', '#', s), 7u);
  // The digits are codes: 5 squared is 25 watts, 10 times 2 to the first is 20 feet, 3 is the gain
  // as it stands, and 2 times 45 is 90 degrees.
  EXPECT_EQ(s.phg->power, 25);
  EXPECT_EQ(s.phg->heightFeet, 20);
  EXPECT_EQ(s.phg->gainDb, 3);
  EXPECT_EQ(s.phg->directivity, 90);
  EXPECT_NEAR(s.phg->rangeMiles, 7.948, 1e-3);
  // A rate character followed by "/" lengthens the extension by two bytes; "A" continues after 9
  // and stands for 10.
  EXPECT_EQ(read("PHG5132A/", '/', '#', s), 9u);
  EXPECT_EQ(s.phg->beaconsPerHour, 10);
  EXPECT_EQ(read("PHG7130", '/', '#', s), 7u);
  // Directivity 0 is omnidirectional and left empty. The station is reused from above, so this
  // also proves that the earlier 90 does not survive.
  EXPECT_FALSE(s.phg->directivity);
  EXPECT_EQ(read("PHGx130", '/', '#', s), 7u);  // consumed, nothing set
  EXPECT_EQ(read("PXG7130", '/', '#', s), 0u);

  s = {};
  EXPECT_EQ(read("DFS2360", '/', '#', s), 7u);
  EXPECT_EQ(s.dfs, (QelStation::DFS{2, 80, 6, std::nullopt}));
  EXPECT_EQ(read("RNG0050", '/', '#', s), 7u);
  EXPECT_EQ(s.rangeMiles, 50);
  EXPECT_EQ(read("RNGabcd", '/', '#', s), 7u);
  // The unreadable range is consumed and clears the 50 left in the same station by the line
  // before.
  EXPECT_FALSE(s.rangeMiles);

  s = {};
  // With this symbol eight more bytes follow, hence 15. In "729" the 7 is the hits, the 2 a range
  // of 2 squared = 4 miles, and the 9 the quality.
  EXPECT_EQ(read("088/036/270/729", '/', '\\', s), 15u);
  EXPECT_EQ(s.course, 88);
  EXPECT_EQ(s.speed, 36);
  EXPECT_EQ(s.dfBearing, 270);
  EXPECT_EQ(s.dfHits, 7);
  EXPECT_EQ(s.dfRangeMiles, 4);
  EXPECT_EQ(s.dfQuality, 9);

  s = {};
  EXPECT_EQ(read("125/305{10}", '\\', 'l', s), 11u);
  // Offsets are sent as square roots: 25 squared over 1500 and 5 squared over 1500 degrees. An
  // empty "{}" is not a corridor and stays unconsumed.
  EXPECT_EQ(s.area, (QelAreaObject{1, 3, 625 / 1500.0, 25 / 1500.0, 10}));
  EXPECT_EQ(read("125/305{}", '\\', 'l', s), 7u);
  EXPECT_FALSE(s.area->corridorMiles);
  EXPECT_EQ(read("1251305", '\\', 'l', s), 7u);
  EXPECT_EQ(s.area->colour, 11);
}

TEST(DataExtension, Signposts) {
  QelStation station;
  // The return value is the comment left after the signpost, empty when nothing remains. A text of
  // four characters is too long for a sign, so the comment comes back whole.
  EXPECT_EQ(decodeSignpost("{55}", station), std::nullopt);
  EXPECT_EQ(station.signpost, "55");
  station = {};
  EXPECT_EQ(decodeSignpost("{1234} road", station), "{1234} road");
  EXPECT_FALSE(station.signpost);
  EXPECT_EQ(decodeInfo("!4903.50N\\07201.75Wm{45}Exit").station.comment, "Exit");
}

TEST(Storm, ElementsAfterCourseAndSpeed) {
  const auto storm = decodeInfo("!4903.50N/07201.75W@090/015/TS/045^055/0990>010&020%030");
  const auto& s = storm.station.weather->storm;
  ASSERT_TRUE(s);
  // After the two-letter kind and the course and speed come the marked numbers in the order of the
  // text, leading zeros dropped: "0990" is 990.
  EXPECT_EQ(*s, (QelStationWeather::Storm{"TS", 90, 15, 45, 55, 990, 10, 20, 30}));
  EXPECT_FALSE(storm.station.comment);
  const auto other = decodeInfo("!4903.50N/07201.75W@090/015/XX/045");
  EXPECT_FALSE(other.station.weather);
  // An unknown kind gives up the storm reading, but the course and speed are already consumed, so
  // the comment starts at the slash behind them.
  EXPECT_EQ(other.station.comment, "/XX/045");
  const auto bare = decodeInfo("!4903.50N/07201.75W@090/015/HC");
  EXPECT_EQ(*bare.station.weather->storm, (QelStationWeather::Storm{"HC", 90, 15}));
}

// Builds the expected instants with timegm, which ignores the local zone, so they hold on any
// computer and also while a test changes TZ.
QelDate utc(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return QelDate::fromUnixSeconds(double(timegm(&t)));
}

TEST(Timestamps, AnchoredToReception) {
  struct Case {
    QelDate received;
    const char* stamp;
    std::optional<QelDate> date;
    std::optional<QelStation::TimeForm> form;
  };
  using F = QelStation::TimeForm;
  // A stamp has no month, so the date is searched backwards from reception. Half an hour ahead is
  // accepted as clock drift, 25 hours ahead falls back a month. On 1 March the 30th skips February
  // and lands in January. A well-formed stamp with an impossible value keeps its form but has no
  // date.
  const Case cases[] = {
      {utc(2024, 3, 10, 12, 0), "101130z", utc(2024, 3, 10, 11, 30), F::dhmZulu},
      {utc(2024, 3, 10, 12, 0), "101230z", utc(2024, 3, 10, 12, 30), F::dhmZulu},
      {utc(2024, 3, 10, 12, 0), "111300z", utc(2024, 2, 11, 13, 0), F::dhmZulu},
      {utc(2024, 3, 1, 0, 10), "302300z", utc(2024, 1, 30, 23, 0), F::dhmZulu},
      {utc(2024, 1, 2, 8, 0), "311800z", utc(2023, 12, 31, 18, 0), F::dhmZulu},
      {utc(2024, 5, 31, 10, 0), "310000z", utc(2024, 5, 31, 0, 0), F::dhmZulu},
      {utc(2024, 5, 31, 10, 0), "320000z", std::nullopt, F::dhmZulu},
      {utc(2024, 5, 31, 10, 0), "12a456z", std::nullopt, std::nullopt},
      {utc(2024, 5, 10, 0, 30), "235959h", utc(2024, 5, 9, 23, 59, 59), F::hms},
      {utc(2024, 5, 10, 0, 30), "010000h", utc(2024, 5, 10, 1, 0), F::hms},
      {utc(2024, 5, 10, 0, 30), "240000h", std::nullopt, F::hms},
      {utc(2024, 5, 10, 0, 30), "101010x", std::nullopt, std::nullopt},
      {utc(2024, 5, 10, 0, 30), "10101", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    const auto stamp = parseTimestamp(bytes(c.stamp), 0, c.received);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.form, c.form);
  }
  // This form names the month but no year; December received in early January belongs to the year
  // before. 30 February and a text of seven digits give no date.
  EXPECT_EQ(parseMdhmTimestamp(bytes("12312355"), 0, utc(2024, 1, 1, 0, 5)),
            utc(2023, 12, 31, 23, 55));
  EXPECT_EQ(parseMdhmTimestamp(bytes("02301200"), 0, utc(2024, 1, 1, 0, 5)), std::nullopt);
  EXPECT_EQ(parseMdhmTimestamp(bytes("1231235"), 0, utc(2024, 1, 1, 0, 5)), std::nullopt);
}

TEST(Timestamps, LocalFormReadsTheComputersZone) {
  const char* old = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  const auto stamp = parseTimestamp(bytes("101330/"), 0, utc(2024, 3, 10, 12, 0));
  // Restored right after the parse so that later tests in this process do not run in the changed
  // zone. A variable that was not set is removed, since an empty TZ is not the same as none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(stamp.form, QelStation::TimeForm::dhmLocal);
  // 13:30 on a clock two hours ahead is 11:30 UTC.
  EXPECT_EQ(stamp.date, utc(2024, 3, 10, 11, 30));
}

}  // namespace aprs_position_test
