/*
 * Builds the inspector's titled rows for one radiosonde record. `qelDetailSections` first derives
 * the values that depend on several fields (model, serial, hex blocks, heard time), then passes a
 * list of labels and optional texts for each section to `appendNonEmptySection`. Absence travels
 * as an empty optional from the record through `map` to that function, which drops the row, so
 * formatters needn't handle missing data. Sections and rows appear in the order in which they are
 * listed here. Wording and units come from the shared display, sonde format and sonde text
 * helpers.
 */
#include "texts/sonde_sections.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "texts/display_formats.h"
#include "texts/sonde_formats.h"
#include "texts/sonde_texts.h"

namespace sonde_sections_detail {

using Pairs = std::vector<std::pair<std::string_view, std::optional<std::string>>>;

// Sonde sections keep present-but-empty values (an empty XDATA or extra still says something);
// only absent values are dropped, and a section without rows is left out.
void appendNonEmptySection(std::vector<QelDetailSection>& sections, std::string_view title,
                           Pairs pairs) {
  QelDetailSection section{std::string(title), {}};
  // `pairs` was passed by value, so its texts can be moved out without touching the caller's data.
  for (auto& [label, value] : pairs)
    if (value) section.rows.push_back({std::string(label), std::move(*value)});
  if (!section.rows.empty()) sections.push_back(std::move(section));
}

// Formats a present value and passes absence on unchanged; `format` isn't called without a value.
// An empty result is still a present one and keeps its row.
template <class T, class F>
std::optional<std::string> map(const std::optional<T>& value, F&& format) {
  if (!value) return std::nullopt;
  return format(*value);
}

// Hides a row that would repeat another. For type "RS41" and subtype "RS41-SGP" the model is the
// subtype, so the Subtype row goes and the Type row stays. Two absent values simply stay absent.
std::optional<std::string> unlessEqual(const std::optional<std::string>& value,
                                       const std::optional<std::string>& other) {
  if (value && other && *value == *other) return std::nullopt;
  return value;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For plain
// hex text this equals the byte count.
size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if ((uint8_t(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) { return hexGroupsText(bytes); }

// The time is an addition to the height: without it the height stands alone, and a time without a
// height gives no row, because the callers map over the altitude.
std::string withClock(double metres, const std::optional<QelDate>& time) {
  std::string out = feetAndKilometresText(metres);
  if (time) out += ", " + utcClockText(*time);
  return out;
}

std::optional<std::string> landedText(const QelSonde& sonde) {
  if (!sonde.landedTime) return std::nullopt;
  std::string out = utcDateTimeText(*sonde.landedTime) + ", ";
  // Comparing the optional with true sends both false and absent to the other branch, so a landing
  // counts as heard only when the record says so. The landing altitude is mentioned only in that
  // other branch.
  if (sonde.landingHeard == true) {
    out += "heard on the ground";
  } else {
    out += "went quiet";
    if (sonde.landingAltitude) out += " at " + feetAndKilometresText(*sonde.landingAltitude);
    out += " while descending";
  }
  return out;
}

std::string firmwareText(int64_t firmware) {
  char buffer[64];
  // The same number in decimal and hexadecimal: 20506 reads "20506 (0x501A)". Even the longest
  // 64-bit values need about 40 characters, so the buffer suffices.
  std::snprintf(buffer, sizeof buffer, "%" PRId64 " (0x%" PRIX64 ")", firmware, uint64_t(firmware));
  return buffer;
}

std::optional<std::string> phaseText(const std::optional<QelSonde::Phase>& phase) {
  if (!phase) return std::nullopt;
  switch (*phase) {
    case QelSonde::Phase::ascending:
      return "Ascending";
    case QelSonde::Phase::descending:
      return "Descending";
    case QelSonde::Phase::landed:
      return "Landed";
  }
  // Reached only for a value outside the enumerators. Having no default label lets a compiler warn
  // when a phase is added but not handled above.
  return std::nullopt;
}

// The two known references are matched exactly, including case; any other text is shown as
// received.
std::optional<std::string> measuredFromText(const std::optional<std::string>& reference) {
  if (!reference) return std::nullopt;
  if (*reference == "MSL") return "Mean sea level";
  if (*reference == "GPS") return "The WGS-84 ellipsoid (GPS)";
  return reference;
}

// An empty list gives an empty but present text, so its row stays with no value.
std::string toneText(const std::vector<double>& tones) {
  std::string out;
  for (double tone : tones) {
    if (!out.empty()) out += ", ";
    out += qelLocaleNumberText(tone, 0, 1) + " Hz";
  }
  return out;
}

}  // namespace sonde_sections_detail

namespace ssd = sonde_sections_detail;

std::optional<std::string> qelClimbText(const QelSonde& sonde) {
  if (!sonde.ascentRate) return std::nullopt;
  const double rate = *sonde.ascentRate;
  // Without a list of recent climbs the rate counts as a single sample and reads "(last 1)".
  const size_t samples = sonde.recentClimbs ? sonde.recentClimbs->size() : 1;
  return metresPerSecondText(rate) + " (" + feetPerMinuteText(rate) + ") (last " +
         std::to_string(samples) + ")";
}

std::vector<QelDetailSection> qelDetailSections(const QelSonde& sonde, std::string_view sender,
                                                const std::optional<QelLocation>& position) {
  using std::nullopt;
  using Text = std::optional<std::string>;
  // The serial and ID rows and the serial clean-up below all start from this value, so a record
  // without a serial is still identified by its sender.
  const std::string identity = sonde.serial ? *sonde.serial : std::string(sender);
  const Text model = sondeModelName(sonde.type, sonde.subtype);
  // The shortened form is shown as "Serial". The full identity gets its own "ID" row only if
  // shortening changed it: "DFM-19012345" gives the serial 19012345 and keeps the whole text as
  // ID.
  const std::string lookupSerial = sondeLookupSerial(identity, sonde.type);
  // Plain digits without locale grouping, for frame numbers and satellite counts.
  const auto plain = [](int64_t n) { return std::to_string(n); };

  std::vector<QelDetailSection> sections;

  // A configuration that isn't valid hex is shown as received, so it isn't lost.
  Text configuration;
  if (sonde.conf0x32) {
    auto bytes = dataFromHex(*sonde.conf0x32);
    configuration = bytes ? ssd::hexBytes(*bytes) : *sonde.conf0x32;
  }
  // Unlike the configuration, calibration text that can't be read gives no data row; the
  // "Calibration" row below still reports that something arrived.
  Text calibrationData;
  if (sonde.calibration)
    if (auto bytes = dataFromHex(*sonde.calibration)) calibrationData = ssd::hexBytes(*bytes);
  // Three states: an absent flag gives no row, which differs from an explicit "No".
  Text encrypted;
  if (sonde.isEncrypted)
    encrypted = *sonde.isEncrypted ? "Yes (RS41-SGM): its telemetry can't be decoded" : "No";

  ssd::appendNonEmptySection(
      sections, "Sonde",
      {{"Model", model},
       {"Maker", sondeMakerName(sonde.type)},
       {"Type", ssd::unlessEqual(sonde.type, model)},
       {"Subtype", ssd::unlessEqual(sonde.subtype, model)},
       {"Serial", lookupSerial},
       {"ID", identity == lookupSerial ? Text() : Text(identity)},
       {"DFM code", ssd::map(sonde.dfmCode, [](const std::string& c) { return dfmCodeText(c); })},
       {"Raw ID", sonde.rawId},
       {"APRS name", sonde.aprsId},
       {"Mainboard", sonde.mainboard},
       {"Firmware", ssd::map(sonde.mainboardFirmware, ssd::firmwareText)},
       {"Battery", ssd::map(sonde.battery, voltsText)},
       {"Burst timer", ssd::map(sonde.burstTimer, secondsText)},
       {"Encrypted", encrypted},
       {"Calibration", ssd::map(sonde.calibration,
                                [](const std::string& hex) {
                                  // Two hex digits make one byte, so 640 characters read "320
                                  // bytes". The size is taken from the text's length and doesn't
                                  // depend on the text being readable as hex.
                                  return "Received, " +
                                         std::to_string(ssd::characterCount(hex) / 2) + " bytes";
                                })},
       {"Calibration data", calibrationData},
       {"Configuration 0x32", configuration}});

  // Needs both ends of the interval; with either time missing there is no duration to show.
  Text heardFor;
  if (sonde.firstHeard && sonde.received)
    heardFor = durationText(*sonde.received - *sonde.firstHeard);
  // "Climb" here is the derived rate, while "Vertical speed" in the next section is the record's
  // own separate value, so the two can differ or appear alone.
  ssd::appendNonEmptySection(
      sections, "Flight",
      {{"Phase", ssd::phaseText(sonde.phase)},
       {"Climb", qelClimbText(sonde)},
       {"Highest", ssd::map(sonde.maxAltitude,
                            [&](double m) { return ssd::withClock(m, sonde.maxAltitudeTime); })},
       {"Burst", ssd::map(sonde.burstAltitude,
                          [&](double m) { return ssd::withClock(m, sonde.burstTime); })},
       {"Landed", ssd::landedText(sonde)},
       {"First heard", ssd::map(sonde.firstHeard, utcDateTimeText)},
       {"Heard for", heardFor},
       {"Frames", ssd::map(sonde.frameCount, qelLocaleIntegerText)}});

  // The heading is rounded before the modulo, so 359.6 becomes 360 and then 0 instead of showing
  // 360. The sea level difference gets an explicit "+" when positive, because its direction
  // matters.
  ssd::appendNonEmptySection(
      sections, "Position",
      {{"Altitude",
        ssd::map(sonde.altitude,
                 [](double m) { return feetAndKilometresText(m) + " (" + metresText(m) + ")"; })},
       {"Measured from", ssd::measuredFromText(sonde.positionReference)},
       {"GPS to sea level", ssd::map(sonde.gpsToMslDifference,
                                     [](double m) { return (m > 0 ? "+" : "") + metresText(m); })},
       {"Vertical speed", ssd::map(sonde.verticalSpeed,
                                   [](double v) {
                                     return metresPerSecondText(v) + " (" + feetPerMinuteText(v) +
                                            ")";
                                   })},
       {"Ground speed", ssd::map(sonde.horizontalSpeed, groundSpeedText)},
       {"Drifting",
        ssd::map(sonde.heading, [](double h) { return headingText(qelRoundedInteger(h) % 360); })},
       {"Satellites", ssd::map(sonde.satellites, plain)},
       {"Position", ssd::map(position, [](const QelLocation& p) {
          return coordinateText(p.latitude, p.longitude);
        })}});

  ssd::appendNonEmptySection(sections, "Sensors",
                             {{"Temperature", ssd::map(sonde.temperature, temperatureText)},
                              {"Humidity", ssd::map(sonde.humidity, percentText)},
                              {"Pressure", ssd::map(sonde.pressure, pressureText)},
                              {"XDATA", sonde.xdata}});

  // An absent reference compares unequal to "GPS", so no test for presence is needed.
  const bool gpsTime = sonde.timeReference == "GPS";
  Text timeReference = sonde.timeReference;
  // GPS time is already marked beside the sonde time and UTC is what the clock texts state, so a
  // row of its own is left for other references.
  if (gpsTime || sonde.timeReference == "UTC") timeReference = nullopt;
  ssd::appendNonEmptySection(
      sections, "Frame",
      {{"Frame", ssd::map(sonde.frame, plain)},
       {"Sonde time",
        ssd::map(sonde.sondeTime,
                 [&](QelDate t) { return utcDateTimeText(t) + (gpsTime ? " (GPS time)" : ""); })},
       {"Time reference", timeReference},
       {"GPS leap seconds",
        ssd::map(sonde.gpsUtcLeapSeconds, [](int64_t s) { return std::to_string(s) + " s"; })},
       {"GPS time of week", ssd::map(sonde.gpsTimeOfWeek,
                                     [](double s) { return qelLocaleNumberText(s, 0, 6, false); })},
       {"Received", ssd::map(sonde.received, utcDateTimeText)}});

  // The frequencies arrive in different units and are brought to megahertz first: the sonde's own
  // in kilohertz (403500 gives 403.5) and the signal centre in hertz. The kilohertz value is an
  // integer and must become a double before dividing, or the fraction would be lost.
  ssd::appendNonEmptySection(
      sections, "Radio",
      {{"Frequency", ssd::map(sonde.frequency, frequencyText)},
       {"Its own frequency",
        ssd::map(sonde.transmitFrequency,
                 [](int64_t khz) { return frequencyText(double(khz) / 1000); })},
       {"Signal centre",
        ssd::map(sonde.centreFrequency, [](double hz) { return megahertzText(hz / 1'000'000); })},
       {"Frequency error", ssd::map(sonde.frequencyError, hertzOffsetText)},
       {"Tone estimates", ssd::map(sonde.toneEstimates, ssd::toneText)},
       {"Frequency offset", ssd::map(sonde.ppm, ppmText)},
       {"SNR", ssd::map(sonde.snr, [](double snr) { return fixedDecimalText(snr, 1, " dB"); })},
       {"Dongle", sonde.sdrDevice},
       {"Decoder", ssd::map(sonde.decoderVersion, [](const std::string& version) {
          return "radiosonde_auto_rx " + version;
        })}});

  // These rows are built directly from the record's own keys, without `appendNonEmptySection`, so
  // the emptiness test here is what prevents a bare "Other" heading.
  if (sonde.extras && !sonde.extras->empty()) {
    QelDetailSection other{"Other", {}};
    for (const auto& [key, text] : *sonde.extras) other.rows.push_back({key, text});
    sections.push_back(std::move(other));
  }
  return sections;
}
