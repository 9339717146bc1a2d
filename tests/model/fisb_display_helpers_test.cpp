// The display helpers of the FIS-B records: the grid legend texts, the PIREP altitude, temperature
// and wind, and the ceiling of a weather group.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "model/records/fisb_legends.h"
#include "model/records/fisb_text_reports.h"

namespace fisb_display_helpers_test {

// The tables take a raw byte, so the cases include values past the regular codes. 0x0b is binary
// 1011, whose low three bits are 3, hence the same text as for 3. Turbulence steps by 0.07: code 7
// starts at 7 * 0.07 = 0.49, and 255 still follows that rule although 15 means no data. Cloud tops
// rise by 1500 ft up to code 10, then by 3000 ft.
TEST(FisbLegends, EveryTableWithItsEdges) {
  const std::tuple<std::function<std::string(uint8_t)>, int, const char*> cases[] = {
      {qelFisbLightningCountText, 0, "None"},
      {qelFisbLightningCountText, 3, "3 to 5"},
      {qelFisbLightningCountText, 6, "More than 15"},
      {qelFisbLightningCountText, 7, "No data"},
      {qelFisbLightningCountText, 0x0b, "3 to 5"},  // the polarity bit is the caller's
      {qelFisbIcingText, 0, "None, probability 5% or less, SLD 5% or less"},
      {qelFisbIcingText, 0x59, "Moderate, probability 20% or less, SLD 50% or less"},
      {qelFisbIcingText, 0xb6, "Reserved, probability Over 80%, SLD Over 50%"},
      {qelFisbIcingText, 255, "No data, probability No data, SLD No data"},
      {qelFisbTurbulenceText, 0, "EDR under 0.07"},
      {qelFisbTurbulenceText, 1, "EDR 0.07 to 0.14"},
      {qelFisbTurbulenceText, 7, "EDR 0.49 to 0.56"},
      {qelFisbTurbulenceText, 13, "EDR 0.91 to 0.98"},
      {qelFisbTurbulenceText, 14, "EDR 0.98 and over"},
      {qelFisbTurbulenceText, 15, "No data"},
      {qelFisbTurbulenceText, 255, "EDR 17.85 to 17.92"},
      {qelFisbCloudTopsText, 0, "No clouds"},
      {qelFisbCloudTopsText, 1, "Under 1,500 ft"},
      {qelFisbCloudTopsText, 2, "1500 to 3000 ft"},
      {qelFisbCloudTopsText, 10, "13500 to 15000 ft"},
      {qelFisbCloudTopsText, 11, "15,000 to 18,000 ft"},
      {qelFisbCloudTopsText, 13, "21,000 to 24,000 ft"},
      {qelFisbCloudTopsText, 14, "Over 24,000 ft"},
      {qelFisbCloudTopsText, 15, "No data"},
      {qelFisbCloudTopsText, 255, "No data"},
  };
  for (const auto& [text, value, expected] : cases) EXPECT_EQ(text(uint8_t(value)), expected) << value;
}

// Fields stay in the given order and may repeat a name, which the case with two FL entries relies
// on.
QelPirep pirep(std::vector<QelPirep::Field> fields) {
  QelPirep p;
  p.fields = std::move(fields);
  return p;
}

TEST(FisbPirepHelpers, AltitudeTemperatureAndWindFromTheirFields) {
  struct Case {
    std::vector<QelPirep::Field> fields;
    std::optional<int> altitude;
    std::optional<int> temperature;
    std::optional<std::pair<int, int>> wind;
  };
  // FL counts hundreds of feet, so "080" is 8000, and a leading M makes a temperature negative.
  // Wind is three digits of direction, then the speed: "270110KT" is 270 and 110, while "2704" has
  // too few digits. Text that does not fit gives no value instead of a partial one, as with
  // "080-DURC".
  const Case cases[] = {
      {{{"FL", "080"}, {"TA", "M05"}, {"WV", "27045KT"}}, 8000, -5, std::pair{270, 45}},
      {{{"FL", "FL350"}, {"TA", "  12 C"}, {"WV", "270110KT"}}, 35000, 12, std::pair{270, 110}},
      {{{"FL", "UNKN"}, {"TA", "M"}, {"WV", "2704"}}, {}, {}, {}},
      {{{"FL", "080-DURC"}, {"TA", ""}, {"WV", "VRB05"}}, {}, {}, {}},
      {{{"FL", "99999999"}, {"TA", "X5"}, {"WV", "27099999999999"}}, {}, {}, {}},  // no overflow
      {{{"TP", "C172"}}, {}, {}, {}},
      {{{"FL", "050"}, {"FL", "090"}}, 5000, {}, {}},  // the first field of a name counts
  };
  for (const auto& c : cases) {
    const auto p = pirep(c.fields);
    const auto label = c.fields.front().value;
    EXPECT_EQ(p.altitudeFeet(), c.altitude) << label;
    EXPECT_EQ(p.temperatureCelsius(), c.temperature) << label;
    EXPECT_EQ(p.wind(), c.wind) << label;
  }
  EXPECT_EQ(pirep({{"TP", "C172"}}).fieldValue("TP"), "C172");
  // Names match whole; "T" is just the start of "TP".
  EXPECT_FALSE(pirep({{"TP", "C172"}}).fieldValue("T"));
}

TEST(FisbWeatherElements, CeilingIsTheLowestBrokenOrOvercastLayerOrVerticalVisibility) {
  QelWeatherElements e;
  EXPECT_FALSE(e.ceiling());
  // The BKN layer without a height cannot be compared and is passed over. SCT at 500 and FEW at
  // 100 are lower than 3000 but do not form a ceiling.
  e.clouds = {{"SCT", 500, {}}, {"BKN", {}, {}}, {"OVC", 8000, {}}, {"BKN", 3000, "CB"}, {"FEW", 100, {}}};
  EXPECT_EQ(e.ceiling(), 3000);
  e.verticalVisibility = 200;
  EXPECT_EQ(e.ceiling(), 200);
  e.clouds = {{"SCT", 500, {}}};
  e.verticalVisibility.reset();
  EXPECT_FALSE(e.ceiling());
}

}  // namespace fisb_display_helpers_test
