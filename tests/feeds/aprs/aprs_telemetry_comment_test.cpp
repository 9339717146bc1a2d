// Telemetry reports, definitions and base-91 telemetry; comment extensions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/aprs/decoders/comment_reader.h"
#include "feeds/aprs/decoders/telemetry_reader.h"
#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_telemetry_comment_test {

using namespace QelAprsDecoder;
using aprs_fixtures::bytes;
using aprs_fixtures::decodeInfo;
using Analog = std::vector<std::optional<double>>;
using Bits = std::vector<bool>;

// Checks how telemetry and comment text becomes fields of a station record. Whole packets go
// through decodeInfo, while definitions, base-91 pairs and comments are handed to their decoders
// directly. The comment helper passes a station that decodeComment fills in place and returns the
// text left over, so a test sees both what was taken out and what stayed. Because that station
// keeps earlier values, tests reset it with s = {} between unrelated inputs.
TEST(TelemetryReport, FieldsBitsAndComment) {
  struct Case {
    std::string info;
    // Set when the sequence reads as a number; the text beside it keeps the spelling, so "005"
    // gives 5 and "005", while "MIC" gives no number.
    std::optional<int64_t> sequence;
    std::optional<std::string> sequenceText;
    Analog analog;
    std::optional<Bits> digital;
    std::optional<std::string> comment;
  };
  const Bits bits{false, true, true, false, true, false, false, true};
  const Case cases[] = {
      {"T#005,199,000,255,073,123,01101001", 5, "005", {199, 0, 255, 73, 123}, bits, std::nullopt},
      {"T#005,199,000,255,073,123,01101001 Hello", 5, "005", {199, 0, 255, 73, 123}, bits, "Hello"},
      {"T#005,199,000,255,073,123,01101001,x", 5, "005", {199, 0, 255, 73, 123}, bits, ",x"},
      {"T#005,199,000,255,073,123,0110", 5, "005", {199, 0, 255, 73, 123}, std::nullopt, "0110"},
      {"T#005,199,,255", 5, "005", {199, std::nullopt, 255}, std::nullopt, std::nullopt},
      {"T#MIC199,000,255", std::nullopt, "MIC", {199, 0, 255}, std::nullopt, std::nullopt},
      {"T#MIC,199,000,255", std::nullopt, "MIC", {199, 0, 255}, std::nullopt, std::nullopt},
      {"T#MIC", std::nullopt, "MIC", {std::nullopt}, std::nullopt, std::nullopt},
      {"T#ABC,1", std::nullopt, "ABC", {1}, std::nullopt, std::nullopt},
      {"T#,1", std::nullopt, "", {1}, std::nullopt, std::nullopt},
      // Numbers that would not be finite are no values.
      {"T#1,nan,inf,1e999,-1e999,0x10",
       1,
       "1",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 16},
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    // Stops the test here if the kind is wrong, because the next line dereferences the telemetry
    // without a check.
    ASSERT_EQ(packet.kind, QelAprsPacket::Kind::telemetry);
    const QelTelemetry& t = *packet.station.telemetry;
    EXPECT_EQ(t.sequence, c.sequence);
    EXPECT_EQ(t.sequenceText, c.sequenceText);
    EXPECT_EQ(t.analog, c.analog);
    EXPECT_EQ(t.digital, c.digital);
    EXPECT_EQ(t.comment, c.comment);
    EXPECT_FALSE(t.isBase91);
    EXPECT_EQ(t.received, aprs_fixtures::kReceived);
    // The station record stays storable and equal to itself.
    EXPECT_EQ(packet.station, packet.station);
    EXPECT_NO_THROW((void)packet.station.toJson());
  }
  // A numeric sequence with no value behind it is no report, although "T#MIC" above still reads as
  // a report with one absent value.
  EXPECT_EQ(decodeInfo("T#005").kind, QelAprsPacket::Kind::invalid);
}

TEST(TelemetryDefinition, EachPart) {
  const QelDate at = aprs_fixtures::kReceived;
  const auto names = decodeTelemetryDefinition("PARM.", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o", at);
  // Fifteen names go in and the last two are dropped: a definition names at most 13 channels, five
  // analog and eight digital.
  EXPECT_EQ(names.names->size(), 13u);
  EXPECT_EQ(names.namesReceived, at);
  EXPECT_FALSE(names.units || names.equations || names.bitSense);
  // Empty text still counts as one field, so the result is a list with one empty name, not an
  // absent or empty list.
  EXPECT_EQ(decodeTelemetryDefinition("PARM.", "", at).names, std::vector<std::string>{""});
  EXPECT_EQ(decodeTelemetryDefinition("UNIT.", " V , C", at).units,
            (std::vector<std::string>{"V", "C"}));

  using Eq = QelTelemetryDefinition::Equation;
  EXPECT_EQ(decodeTelemetryDefinition("EQNS.", "0,5.2,0", at).equations,
            (std::vector<Eq>{Eq{0, 5.2, 0}}));
  // Missing coefficients take the defaults 0, 1, 0 by position, which leave a raw value unchanged.
  // Here "1" fills the first place and the other two become 1 and 0.
  EXPECT_EQ(decodeTelemetryDefinition("EQNS.", "1", at).equations, (std::vector<Eq>{Eq{1, 1, 0}}));
  EXPECT_EQ(decodeTelemetryDefinition("EQNS.", "x,y,z", at).equations,
            (std::vector<Eq>{Eq{0, 1, 0}}));
  // Sixteen coefficients make five complete triples; the sixteenth would open a sixth equation and
  // is dropped.
  EXPECT_EQ(
      decodeTelemetryDefinition("EQNS.", "0,1,0,0,1,0,0,1,0,0,1,0,0,1,0,9", at).equations->size(),
      5u);
  // The fourth coefficient starts a second equation, which counts although it is incomplete.
  EXPECT_EQ(decodeTelemetryDefinition("EQNS.", "0,1,0,2", at).equations->size(), 2u);
  // Coefficients that would not be finite take their defaults, so the record stays storable.
  const auto infinite = decodeTelemetryDefinition("EQNS.", "nan,inf,1e999", at);
  EXPECT_EQ(infinite.equations, (std::vector<Eq>{Eq{0, 1, 0}}));
  EXPECT_NO_THROW((void)infinite.toJson());

  const auto bits = decodeTelemetryDefinition("BITS.", "11111111,Weather station", at);
  EXPECT_EQ(bits.bitSense, Bits(8, true));
  EXPECT_EQ(bits.project, "Weather station");
  // Fewer than eight bits are accepted, and the list is as long as what was sent.
  EXPECT_EQ(decodeTelemetryDefinition("BITS.", "10", at).bitSense, (Bits{true, false}));
  // The project title may itself contain commas. The pieces are trimmed and joined again, so the
  // blank after the comma is lost: "A, B" becomes "A,B".
  EXPECT_EQ(decodeTelemetryDefinition("BITS.", "11111111,A, B", at).project, "A,B");
  EXPECT_FALSE(decodeTelemetryDefinition("BITS.", "1", at).project);
}

// Each pair of characters is one number: (first - 33) * 91 + (second - 33). The first pair is the
// sequence, up to five analog values follow, and a seventh pair holds the digital bits.
TEST(Base91Telemetry, PairsOfCharacters) {
  const auto zero = decodeBase91Telemetry(bytes("!!!!"), std::nullopt);
  EXPECT_EQ(zero->sequence, 0);
  EXPECT_EQ(zero->analog, Analog{0});
  const auto full = decodeBase91Telemetry(bytes("ss11!!!!!!!!\"!"), aprs_fixtures::kReceived);
  // "s" is 115 - 33 = 82, so "ss" is 82 * 91 + 82 = 7544. In the same way "1" is 16, and "11"
  // gives 16 * 91 + 16 = 1472.
  EXPECT_EQ(full->sequence, 7544);
  EXPECT_EQ(full->sequenceText, "7544");
  EXPECT_EQ(full->analog, (Analog{1472, 0, 0, 0, 0}));
  // The lowest bit comes first, the reverse of reading the binary number from left to right.
  EXPECT_EQ(full->digital,
            (Bits{true, true, false, true, true, false, true, false}));  // 91 = 0b1011011
  EXPECT_TRUE(full->isBase91);
  // Rejected in turn: an odd length below the minimum of two pairs, an odd length above it, eight
  // pairs where seven is the maximum, and a blank, which lies below "!" and has no base-91 value.
  for (const char* bad : {"!!!", "!!!!!", "!!!!!!!!!!!!!!!!", "!! !"})
    EXPECT_FALSE(decodeBase91Telemetry(bytes(bad), std::nullopt)) << bad;
}

std::optional<std::string> comment(const std::string& text, QelStation& station,
                                   std::optional<QelLocation>* location = nullptr,
                                   std::optional<std::string_view> name = std::nullopt,
                                   bool searchText = true) {
  return decodeComment(bytes(text), station, location, name, searchText);
}

TEST(Comment, VoiceTokensAtTheStart) {
  QelStation s;
  // The tokens are read one after another from the start. T088 names the tone by its whole hertz
  // and gives 88.5, and +060 counts in steps of 10 kHz, giving 600.
  EXPECT_EQ(comment("146.520MHz T088 +060 R25m Net", s), "Net");
  EXPECT_EQ(s.frequencyMHz, 146.52);
  EXPECT_EQ(s.toneHz, 88.5);
  EXPECT_EQ(s.offsetKHz, 600);
  EXPECT_EQ(s.frequencyRangeMiles, 25);

  struct Frequency {
    const char* text;
    double mhz;
  };
  // A leading letter stands for the digits above 99 MHz: "A" is 12, so A40.000 reads as 1240.0.
  for (const Frequency& f : {Frequency{"A40.000MHz", 1240.0}, Frequency{"146.52 MHz", 146.52},
                             Frequency{"/010.000mhz", 10.0}}) {
    QelStation station;
    EXPECT_EQ(comment(f.text, station), std::nullopt) << f.text;
    EXPECT_EQ(station.frequencyMHz, f.mhz) << f.text;
  }

  struct Token {
    const char* text;
    std::optional<double> tone;
    std::optional<int64_t> dcs, offset;
    std::optional<double> range;
    std::optional<std::string> rest;
  };
  // The DCS code is octal, so D023 is 2 * 8 + 3 = 19. T255 has the form of a token but matches no
  // tone: it is taken out of the text without setting one. "+600kHz" and "+0601" stay whole
  // because more characters follow the three digits.
  const Token tokens[] = {
      {"T074", 74.4, {}, {}, {}, {}},
      {"T123", 123.0, {}, {}, {}, {}},
      {"T255", {}, {}, {}, {}, {}},
      {"Toff", 0.0, {}, {}, {}, {}},
      {"COFF", 0.0, {}, {}, {}, {}},
      {"D023", {}, 19, {}, {}, {}},
      {"-060", {}, {}, -600, {}, {}},
      {"+600kHz", {}, {}, {}, {}, "+600kHz"},
      {"+0601", {}, {}, {}, {}, "+0601"},
      {"R10k", {}, {}, {}, 6.21371, {}},
      {"R10K", {}, {}, {}, {}, "R10K"},
      {"Net T088", {}, {}, {}, {}, "Net T088"},  // tokens only at the start
  };
  for (const Token& t : tokens) {
    SCOPED_TRACE(t.text);
    QelStation station;
    EXPECT_EQ(comment(t.text, station), t.rest);
    EXPECT_EQ(station.toneHz, t.tone);
    EXPECT_EQ(station.dcs, t.dcs);
    EXPECT_EQ(station.offsetKHz, t.offset);
    if (t.range)
      EXPECT_NEAR(*station.frequencyRangeMiles, *t.range, 1e-9);
    else
      EXPECT_FALSE(station.frequencyRangeMiles);
  }
}

TEST(Comment, NamesTelemetryDatumAltitudeAndFreeText) {
  QelStation s;
  // The name is searched as well as the comment, and a frequency found there is not marked as
  // coming from free text.
  EXPECT_EQ(comment("", s, nullptr, "146.940-N"), std::nullopt);
  EXPECT_EQ(s.frequencyMHz, 146.94);
  EXPECT_FALSE(s.frequencyFromText);
  s = {};
  (void)comment("", s, nullptr, "ABC");
  EXPECT_FALSE(s.frequencyMHz);

  s = {};
  EXPECT_EQ(comment("a|!!!!|b", s), "ab");
  EXPECT_TRUE(s.telemetry);
  s = {};
  // Five characters do not decode, yet the block is still removed from the text. Three are too few
  // to be taken for telemetry, so there the bars stay.
  EXPECT_EQ(comment("a|!!!!!|b", s), "ab");
  EXPECT_FALSE(s.telemetry);
  EXPECT_EQ(comment("a|!!!|b", s), "a|!!!|b");

  std::optional<QelLocation> at = QelLocation{48.0, 11.0};
  s = {};
  // The uppercase form adds one decimal digit to each coordinate's minutes: 5 thousandths of a
  // minute is 0.005 / 60 = 0.0000833 degrees. The blank leaves the longitude as it was.
  EXPECT_EQ(comment("x!W5 !y", s, &at), "xy");
  EXPECT_EQ(s.daoDatum, "WGS84");
  EXPECT_EQ(s.daoPrecision, "thousandths");
  EXPECT_NEAR(at->latitude, 48.0000833, 1e-7);
  EXPECT_EQ(at->longitude, 11.0);
  s = {};
  // South and west are negative, so the extra digits must move the position away from zero. The
  // base-91 characters are worth 1 and 2, scaled by 1.1 to ten-thousandths of a minute, hence 1.1
  // / 600000 and 2.2 / 600000 degrees.
  at = QelLocation{-48.0, -11.0};
  (void)comment("!w\"#!", s, &at);
  EXPECT_EQ(s.daoPrecision, "base91");
  EXPECT_NEAR(at->latitude, -48.0 - 1.1 / 600000, 1e-12);
  EXPECT_NEAR(at->longitude, -11.0 - 2.2 / 600000, 1e-12);
  s = {};
  at = QelLocation{48.0, 11.0};
  (void)comment("!w  !", s, &at);
  EXPECT_EQ(s.daoPrecision, "none");
  EXPECT_EQ(*at, (QelLocation{48.0, 11.0}));
  s = {};
  (void)comment("!T12!", s, &at);
  EXPECT_EQ(s.daoDatum, "APRStt");
  EXPECT_FALSE(s.daoPrecision);
  s = {};
  (void)comment("!N5 !", s);
  EXPECT_EQ(s.daoDatum, "NAD27");
  EXPECT_FALSE(s.daoPrecision);

  s = {};
  // Just the altitude itself is cut out, so the blanks on both sides remain and stand next to each
  // other.
  EXPECT_EQ(comment("Up /A=001234 high", s), "Up  high");
  EXPECT_EQ(s.altitude, 1234);
  EXPECT_EQ(comment("/A=-00012", s), std::nullopt);
  EXPECT_EQ(s.altitude, -12);

  s = {};
  // Unlike the tokens at the start, values found by searching free text are copied to the station
  // and stay in the comment.
  EXPECT_EQ(comment("PL 88.5", s), "PL 88.5");
  EXPECT_EQ(s.toneHz, 88.5);
  s = {};
  EXPECT_EQ(comment("Meet 146.520 tonight", s), "Meet 146.520 tonight");
  EXPECT_EQ(s.frequencyMHz, 146.52);
  EXPECT_EQ(s.frequencyFromText, true);
  s = {};
  (void)comment("Meet 146.520 PL 88.5", s, nullptr, std::nullopt, false);
  EXPECT_FALSE(s.frequencyMHz || s.toneHz);
}

TEST(Comment, ToneInText) {
  EXPECT_EQ(toneInText(bytes("PL 100")), 100);
  EXPECT_EQ(toneInText(bytes("x1100 77")), 77);  // "100" inside a number is skipped
  EXPECT_EQ(toneInText(bytes("91.5.")), std::nullopt);
  // Only the first candidate counts, even when it is no tone.
  EXPECT_EQ(toneInText(bytes("123.4 then 88.5")), 123.4);
  QelStation s;
  (void)comment("123.4 then 88.5", s);
  EXPECT_FALSE(s.toneHz);
}

}  // namespace aprs_telemetry_comment_test
