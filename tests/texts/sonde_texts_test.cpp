/*
 * Pins the short texts built for radiosondes: model and maker names, lookup serials and addresses,
 * flight state, summaries and map labels, plus the measurement formatters and the hex parser. Most
 * tests are tables of input and expected text, with std::nullopt marking cases where no text must
 * be produced, which is distinct from an empty string. The summary and label test instead builds
 * up one record step by step, so its checks depend on their order. Formatted numbers follow Qt's
 * default locale, set to US English by the fixture.
 */
#include "texts/sonde_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"
#include "texts/sonde_formats.h"

namespace sonde_texts_test {

using Text = std::optional<std::string>;

class SondeTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // Also undoes the switch to German made inside the formatter test, so the order of the tests
  // does not matter.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Known types match regardless of case and get a fixed spelling, as ps15 becomes PS-15; others
// keep the spelling received, as rs41 does. Whether the subtype counts depends on the type: it
// replaces IMET, RS41 and MRZ, but is ignored for LMS6 and DFM17. Without a type the subtype is
// used alone.
TEST_F(SondeTexts, ModelNames) {
  const struct {
    Text type, subtype, model;
  } cases[] = {
      {"RS41", "RS41-SGP", "RS41-SGP"},
      {"rs41", std::nullopt, "rs41"},
      {"RS92", std::nullopt, "RS92"},
      {"ps15", std::nullopt, "PS-15"},
      {"LMS6", "x", "LMS6-403"},
      {"MK2LMS", std::nullopt, "LMS6-1680"},
      {"IMET", std::nullopt, "iMet-4"},
      {"IMET", "iMet-54", "iMet-54"},
      {"IMET5", std::nullopt, "iMet-5x"},
      {"MEISEI", "IMS100", "iMS-100"},
      {"MEISEI", "RS11G", "RS-11G"},
      {"MEISEI", "XYZ", "XYZ"},
      {"MEISEI", std::nullopt, "Meisei"},
      {"IMS100", std::nullopt, "iMS-100"},
      {"RS11G", std::nullopt, "RS-11G"},
      {"MRZ", std::nullopt, "MRZ"},
      {"MRZ", "MRZ-N1", "MRZ-N1"},
      {"WXR301", std::nullopt, "WxR-301D"},
      {"WXRPN9", std::nullopt, "WxR-301D-5k"},
      {"CF6", std::nullopt, "CF-06"},
      {"GTH", std::nullopt, "GTH6"},
      {"SRSC50", std::nullopt, "SRS-C50"},
      {"DFM17", "DFM17P", "DFM17"},
      {"dfm", std::nullopt, "dfm"},
      {std::nullopt, "RS41-SG", "RS41-SG"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sondeModelName(c.type, c.subtype), c.model) << c.type.value_or("-");
}

// Some makers match on a prefix, so rs92-x is still Vaisala, while others need the whole name:
// MTS01X and SRSC500 find nothing. RS11G belongs to Meisei, so the letters RS alone must not
// decide for Vaisala.
TEST_F(SondeTexts, MakerNames) {
  const std::pair<Text, Text> cases[] = {
      {"RS41", "Vaisala"},
      {"rs92-x", "Vaisala"},
      {"RD94", "Vaisala"},
      {"RD41", "Vaisala"},
      {"RD94RD41", "Vaisala"},
      {"RD9", std::nullopt},
      {"DFM17", "Graw"},
      {"PS15", "Graw"},
      {"M10", "Meteomodem"},
      {"M20", "Meteomodem"},
      {"LMS6", "Lockheed Martin"},
      {"MK2LMS", "Lockheed Martin"},
      {"IMET54", "Intermet Systems"},
      {"MEISEI", "Meisei"},
      {"IMS100", "Meisei"},
      {"RS11G", "Meisei"},
      {"MRZ-H1", "Meteo-Radiy"},
      {"MTS01", "Meteosis"},
      {"MTS01X", std::nullopt},
      {"WXR301", "Weathex"},
      {"CF6", "Changfeng"},
      {"GTH3", "Changwang"},
      {"SRSC50", "Meteolabor"},
      {"SRSC500", std::nullopt},
      {"XYZ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [type, maker] : cases)
    EXPECT_EQ(sondeMakerName(type), maker) << type.value_or("-");
}

// Matching ignores case in both the 0x and the digit, yet the output repeats the input exactly:
// 0XD stays 0XD in front of its hint. A code without a hint, or an empty one, comes back
// unchanged.
TEST_F(SondeTexts, DfmCodesKeepTheirSpellingAndAddAHint) {
  const std::pair<const char*, const char*> cases[] = {
      {"0x6", "0x6 (DFM06)"},
      {"0xa", "0xa (DFM09 or DFM17)"},
      {"0xB", "0xB (DFM17)"},
      {"0xC", "0xC (DFM09P)"},
      {"0XD", "0XD (DFM17P)"},
      {"0x7", "0x7 (PS-15)"},
      {"0x8", "0x8 (PS-15)"},
      {"0x9", "0x9"},
      {"", ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(dfmCodeText(code), text);
}

// For M10 and M20 everything after the first dash is kept, so M10-1-23 gives 1-23. For DFM only
// the second dash-separated part is taken, so A-B-C gives B. Types such as RS41 keep their dashes,
// and a serial without a dash is returned whole. A trailing dash yields an empty string, not a
// failure.
TEST_F(SondeTexts, LookupSerials) {
  const struct {
    const char* serial;
    Text type;
    const char* lookup;
  } cases[] = {
      {"DFM-123", "DFM", "123"},
      {"M10-1-23", "M10", "1-23"},
      {"M20-9-8", std::nullopt, "9-8"},  // the serial's prefix decides without a type
      {"MRZ-77", "mrz", "77"},
      {"S-1-2", "RS41", "S-1-2"},
      {"X-Y", "gth", "X-Y"},
      {"IMET54-987", "IMET54", "987"},
      {"A-B-C", "DFM", "B"},
      {"ABC-", "IMET", ""},
      {"-", std::nullopt, ""},
      {"NODASH", "DFM", "NODASH"},
      {"M10-ÄÖ", "M10", "ÄÖ"},
  };
  for (const auto& c : cases) EXPECT_EQ(sondeLookupSerial(c.serial, c.type), c.lookup) << c.serial;
}

// A slash at the end of the base is not doubled. The serial must stay a single path segment, so
// the slash, question mark and hash are percent-encoded; unencoded they would start a new segment,
// a query or a fragment. Bases with plain http or no scheme give no address.
TEST_F(SondeTexts, LookupAddressEncodesTheSerialAsThePath) {
  EXPECT_EQ(sondeLookupURL("S1234567", "https://sondehub.org"), "https://sondehub.org/S1234567");
  EXPECT_EQ(sondeLookupURL("a_b-c", "https://tracker.example/"), "https://tracker.example/a_b-c");
  EXPECT_EQ(sondeLookupURL("../x?y#z", "https://sondehub.org"),
            "https://sondehub.org/%2E%2E%2Fx%3Fy%23z");
  EXPECT_EQ(sondeLookupURL("S1", "http://sondehub.org"), std::nullopt);
  EXPECT_EQ(sondeLookupURL("S1", "sondehub.org"), std::nullopt);
}

TEST_F(SondeTexts, FlightState) {
  // Builds a record from just the fields that matter, leaving encryption unset unless a test
  // passes it.
  const auto state = [](std::optional<QelSonde::Phase> phase, std::optional<double> ascent,
                        std::optional<double> vertical, std::optional<bool> encrypted = {}) {
    QelSonde sonde;
    sonde.phase = phase;
    sonde.ascentRate = ascent;
    sonde.verticalSpeed = vertical;
    sonde.isEncrypted = encrypted;
    return qelFlightStateText(sonde);
  };
  using P = QelSonde::Phase;
  // The checks go by precedence: encryption hides even a landed phase, and landed hides both
  // rates.
  EXPECT_EQ(state(P::landed, 5, 5, true), "Encrypted");
  EXPECT_EQ(state(P::landed, 5, 5), "Landed");
  // The ascent rate wins over the vertical speed, here -12.04 over 3. The word already gives the
  // direction, so the number is shown without its sign.
  EXPECT_EQ(state(P::descending, -12.04, 3), "Descending 12.0 m/s");
  EXPECT_EQ(state(P::descending, std::nullopt, -7.25), "Descending 7.2 m/s");
  EXPECT_EQ(state(P::descending, std::nullopt, std::nullopt), "Descending");
  EXPECT_EQ(state(P::ascending, std::nullopt, std::nullopt), "Ascending");
  EXPECT_EQ(state(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
  // An ascending phase does not force the word: the sign of the rate chooses climbing or sinking.
  // A rate of exactly 0.5 counts as movement, while 0.49 reads as level.
  EXPECT_EQ(state(P::ascending, 0.5, std::nullopt), "Climbing 0.5 m/s");
  EXPECT_EQ(state(P::ascending, -0.5, std::nullopt), "Sinking 0.5 m/s");
  EXPECT_EQ(state(std::nullopt, 0.49, std::nullopt), "Level");
  EXPECT_EQ(state(std::nullopt, std::nullopt, 5.16), "Climbing 5.2 m/s");
}

// Parts are joined by a middle dot only when present, so a lone frequency has no separator and an
// empty record gives no text at all.
TEST_F(SondeTexts, SummaryTrafficDetailAndMapLabel) {
  QelSonde sonde;
  EXPECT_EQ(qelSummary(sonde), std::nullopt);
  EXPECT_EQ(qelTrafficDetail(sonde), std::nullopt);
  EXPECT_EQ(qelMapLabel(sonde), std::nullopt);
  sonde.frequency = 403;
  EXPECT_EQ(qelSummary(sonde), "403.000 MHz");
  sonde.type = "RS41";
  sonde.subtype = "RS41-SGP";
  EXPECT_EQ(qelSummary(sonde), "RS41-SGP · 403.000 MHz");

  sonde.altitude = 12345;
  EXPECT_EQ(qelTrafficDetail(sonde), "40,502 ft · 12.3 km");  // no phase, no rates: altitude only
  EXPECT_EQ(qelMapLabel(sonde), "12.3 km");
  sonde.phase = QelSonde::Phase::ascending;
  sonde.ascentRate = 5.04;
  EXPECT_EQ(qelTrafficDetail(sonde), "40,502 ft · 12.3 km · Climbing 5.0 m/s");
  EXPECT_EQ(qelMapLabel(sonde), "12.3 km ↑");
  // The ascent rate is still +5.04 here, so the arrow on the map label comes from the phase and
  // not from the rate.
  sonde.phase = QelSonde::Phase::descending;
  EXPECT_EQ(qelMapLabel(sonde), "12.3 km ↓");
  // Landing replaces the altitude in the traffic detail even though it is still set. The map label
  // is checked after the altitude is cleared, where "Landed" is what remains to show.
  sonde.phase = QelSonde::Phase::landed;
  EXPECT_EQ(qelTrafficDetail(sonde), "Landed");
  sonde.altitude.reset();
  EXPECT_EQ(qelMapLabel(sonde), "Landed");
}

// The measurement formatters under a point-decimal and a comma-decimal locale.
TEST_F(SondeTexts, MeasurementFormatters) {
  // Holds a function and not a finished string, so the same row can be formatted again under each
  // locale. Lambdas without captures convert to this pointer type.
  struct Case {
    std::string (*format)();
    const char* english;
    const char* german;
  };
  // Several rows sit on a boundary. Seconds gain a longer form from 60 upwards. A speed that
  // rounds to 0.0 has neither arrow nor minus sign, so 0.04 and -0.04 look alike. The unit for a
  // frequency offset is chosen before rounding: 999.6 is below 1,000 and reads +1000 Hz, not +1.0
  // kHz.
  const Case cases[] = {
      {[] { return fixedDecimalText(1234.56, 1, " dB"); }, "1,234.6 dB", "1.234,6 dB"},
      {[] { return kilometresText(12345); }, "12.3 km", "12,3 km"},
      {[] { return feetAndKilometresText(300); }, "984 ft · 0.3 km", "984 ft · 0,3 km"},
      {[] { return voltsText(2.9); }, "2.90 V", "2,90 V"},
      {[] { return secondsText(59); }, "59 s", "59 s"},
      {[] { return secondsText(60); }, "1 min (60 s)", "1 min (60 s)"},
      {[] { return secondsText(7500); }, "2 h 05 min (7,500 s)", "2 h 05 min (7.500 s)"},
      {[] { return metresPerSecondText(0.04); }, "0.0 m/s", "0,0 m/s"},
      {[] { return metresPerSecondText(-0.04); }, "0.0 m/s", "0,0 m/s"},
      {[] { return metresPerSecondText(0.05); }, "↑ 0.1 m/s", "↑ 0,1 m/s"},
      {[] { return metresPerSecondText(-2.25); }, "↓ 2.2 m/s", "↓ 2,2 m/s"},
      {[] { return groundSpeedText(10); }, "19 kt (36 km/h, 10.0 m/s)",
       "19 kt (36 km/h, 10,0 m/s)"},
      {[] { return percentText(45.25); }, "45.2 %", "45,2 %"},
      {[] { return percentText(50); }, "50 %", "50 %"},
      {[] { return megahertzText(1403.12); }, "1403.1200 MHz", "1403,1200 MHz"},
      {[] { return hertzOffsetText(999.6); }, "+1000 Hz", "+1000 Hz"},
      {[] { return hertzOffsetText(-1500); }, "-1.5 kHz", "-1,5 kHz"},
      {[] { return hertzOffsetText(0); }, "0 Hz", "0 Hz"},
      {[] { return hertzOffsetText(-12.4); }, "-12 Hz", "-12 Hz"},
      {[] { return ppmText(-3.25); }, "-3.2 ppm", "-3,2 ppm"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format(), c.english);
  // Switched only after the English pass, since the formatters read the locale when they are
  // called.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  for (const auto& c : cases) EXPECT_EQ(c.format(), c.german);
}

// Parsing is strict: an odd number of digits, a sign or a non-hex character gives no value, never
// a partial result. Blank input also gives no value instead of an empty byte list. Spaces and tabs
// around the digits are accepted, and the digits may mix cases.
TEST_F(SondeTexts, DataFromHex) {
  using Bytes = std::optional<std::vector<uint8_t>>;
  const std::pair<const char*, Bytes> cases[] = {
      {"", std::nullopt},
      {"  \t", std::nullopt},
      {"A", std::nullopt},
      {"0g", std::nullopt},
      {"+A", std::nullopt},
      {"0A0b", Bytes({10, 11})},
      {" \tff00 ", Bytes({255, 0})},
      {"ff00\n", std::nullopt},  // line breaks are not trimmed
      {"é1", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(dataFromHex(text), bytes) << text;
}

}  // namespace sonde_texts_test
