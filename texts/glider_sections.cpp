/*
 * Turns one glider record into titled sections of label and text rows. qelDetailSections runs the
 * row builders in display order, hands each list of rows to appendSection, and ends with the data
 * credits. The builders only read the record and append to the caller's list, so the order of
 * their calls is the order on screen. Absent values travel as empty optionals through the small
 * formatting helpers up to appendDetailRow, while rows made of several values are put together
 * inside an if on the value they depend on.
 */
#include "texts/glider_sections.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/decimal_text.h"
#include "texts/aircraft_vocabulary.h"
#include "texts/display_formats.h"
#include "texts/glider_texts.h"
#include "texts/ogn_vocabulary.h"

namespace glider_sections_detail {

using Rows = std::vector<QelDetailRow>;
using Text = std::optional<std::string>;

std::string plain(int64_t value) { return std::to_string(value); }

// Only the plus has to be added, since std::to_string writes the minus itself: 5 gives "+5", 0
// gives "0" and -5 gives "-5".
std::string signedPlain(int64_t value) { return (value > 0 ? "+" : "") + plain(value); }

// The final false turns digit grouping off, so a value in the thousands has no group separator;
// the decimal mark still follows the locale.
std::string decimal(double value, int minFraction, int maxFraction) {
  return qelLocaleNumberText(value, minFraction, maxFraction, false);
}

// The sign is chosen from the value before rounding, so a small positive value keeps its plus even
// when its digits round to zero.
std::string signedDecimal(double value, int minFraction, int maxFraction) {
  return (value > 0 ? "+" : "") + decimal(value, minFraction, maxFraction);
}

// Calls `text` only with a value that is present, so the formatters passed in need no check of
// their own; an absent value comes out as an absent text.
template <typename T>
Text mapped(const std::optional<T>& value, auto&& text) {
  if (!value) return std::nullopt;
  return text(*value);
}

// The value with its unit, or nothing.
Text withUnit(const std::optional<double>& value, int minFraction, int maxFraction,
              std::string_view unit, bool sign = false) {
  if (!value) return std::nullopt;
  // The unit is appended exactly as given, so callers put the space into it (" dB") or leave it
  // out ("%").
  std::string text = sign ? signedDecimal(*value, minFraction, maxFraction)
                          : decimal(*value, minFraction, maxFraction);
  text += unit;
  return text;
}

Text dateText(const std::optional<QelDate>& date) {
  return mapped(date, [](QelDate d) { return utcDateTimeText(d); });
}

// Left out when the device database asks that the device not be identified.
Text ifIdentified(const QelGlider& glider, const Text& value) {
  // Only an explicit false withholds the value; any other state of the flag lets it through
  // unchanged.
  if (glider.identified == false) return std::nullopt;
  return value;
}

// One row per non-empty entry, numbered over all entries so an empty one leaves a gap.
void numberedRows(Rows& rows, std::string_view label,
                  const std::optional<std::vector<std::string>>& entries) {
  if (!entries) return;
  // Numbers start at 1 and follow the position in the list: the entries "a", "" and "c" under the
  // label "Other " become "Other 1" and "Other 3".
  for (size_t i = 0; i < entries->size(); ++i)
    appendDetailRow(rows, std::string(label) + std::to_string(i + 1), (*entries)[i]);
}

// Writes sign and magnitude, so -10 gives "-A" and not a two's complement pattern. The negation is
// done on the unsigned type because negating the smallest int64_t would overflow. A sign, 16
// digits and the terminator need 18 characters, which fit the buffer.
std::string upperHex(int64_t value) {
  char text[24];
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  std::snprintf(text, sizeof text, "%s%llX", value < 0 ? "-" : "", magnitude);
  return text;
}

// As printf's "0" flag with a width: zeros after the sign up to `width` characters (nan and inf
// are left as they are).
std::string zeroPadded(std::string text, size_t width) {
  // "nan" and "inf" both contain an "n", which no formatted number does. Leaving here for long
  // texts also keeps the unsigned subtraction below from wrapping.
  if (text.size() >= width || text.find_first_of("ni") != std::string::npos) return text;
  // The zeros go behind a minus: with width 6, "45.00" becomes "045.00" and "-5.00" becomes
  // "-05.00".
  text.insert(text.starts_with('-') ? 1 : 0, width - text.size(), '0');
  return text;
}

// The product is taken first and in floating point, so 50 gives 18 * 5 / 9 = 10; a bracketed 5 / 9
// would be integer division and yield 0.
double celsius(double fahrenheit) { return (fahrenheit - 32) * 5 / 9; }

// The direction is required and the speed is an addition: without a speed the heading stands
// alone. Callers go through mapped on the direction, so it decides whether there is a row.
std::string headingWithSpeed(int64_t direction, const std::optional<double>& speed,
                             std::string_view unit) {
  std::string text = headingText(direction);
  if (speed) text += " at " + decimal(*speed, 0, 1) + std::string(unit);
  return text;
}

// An empty list adds no section, so no title appears without rows. A list that is used is moved
// from, and the caller must assign it anew before filling it again.
void appendSection(std::vector<QelDetailSection>& sections, std::string_view title, Rows&& rows) {
  if (!rows.empty()) sections.push_back({std::string(title), std::move(rows)});
}

}  // namespace glider_sections_detail

namespace glider_sections_d = glider_sections_detail;

std::string ungroupedDecimalText(double value, int minFraction, int maxFraction) {
  return glider_sections_d::decimal(value, minFraction, maxFraction);
}

// Registration, competition number, model, FANET name, ADS-B callsign, tracker registration and
// pilot pass through ifIdentified, so they vanish together when `identified` is false. A new field
// of that sort needs the same wrapper.
void qelIdentityRows(const QelGlider& g, std::vector<QelDetailRow>& rows, std::string_view sender) {
  using glider_sections_d::ifIdentified;
  appendDetailRow(rows, "Sender", std::string(sender));
  if (g.toCall) {
    // The family is looked up from the destination call and the sender together; when none is
    // known, the bare call is shown instead of an empty name with brackets.
    const auto family = ognDeviceFamily(*g.toCall, sender);
    appendDetailRow(rows, "Reported as", family ? *family + " (" + *g.toCall + ")" : *g.toCall);
  }
  // An ordinary aircraft matches neither branch and gets no "Kind" row; its type row follows
  // below.
  if (g.isReceiver == true)
    appendDetailRow(rows, "Kind", "Receiver");
  else if (qelIsWeatherStation(g))
    appendDetailRow(rows, "Kind", "Weather station");
  // The number behind the name is hexadecimal, so type 10 reads "(A)"; the address type and the
  // category further down are decimal.
  appendDetailRow(
      rows, "Aircraft type", glider_sections_d::mapped(g.aircraftType, [](int64_t type) {
        return ognAircraftTypeName(type) + " (" + glider_sections_d::upperHex(type) + ")";
      }));
  if (g.address) {
    std::string address = *g.address;
    if (g.addressType) address += " (" + ognAddressTypeName(*g.addressType) + ")";
    appendDetailRow(rows, "Address", address);
  }
  // This row does not depend on the address, so the type and its number are still shown for a
  // sender without one.
  appendDetailRow(rows, "Address type", glider_sections_d::mapped(g.addressType, [](int64_t type) {
                    return ognAddressTypeName(type) + " (" + glider_sections_d::plain(type) + ")";
                  }));
  appendDetailRow(rows, "ID flags", g.idDetails);
  appendDetailRow(rows, "Real address", g.realAddress);
  appendDetailRow(rows, "Registration", ifIdentified(g, g.registration));
  appendDetailRow(rows, "Competition number", ifIdentified(g, g.competitionNumber));
  appendDetailRow(rows, "Model", ifIdentified(g, g.aircraftModel));
  // The owner's refusal takes the place of the registration answer, so `inDeviceDatabase` is not
  // consulted when `identified` is false.
  if (g.identified == false)
    appendDetailRow(rows, "Device database", "Not identified by its owner");
  else
    appendDetailRow(rows, "Device database",
                    glider_sections_d::mapped(g.inDeviceDatabase, [](bool yes) {
                      return yes ? "Registered" : "Not registered";
                    }));
  appendDetailRow(rows, "Registered as",
                  glider_sections_d::mapped(g.deviceType, [](const std::string& kind) {
                    return ognRegisteredAddressTypeName(kind);
                  }));
  appendDetailRow(
      rows, "Category", glider_sections_d::mapped(g.deviceCategory, [](int64_t category) {
        return ognDeviceCategoryName(category) + " (" + glider_sections_d::plain(category) + ")";
      }));
  appendDetailRow(rows, "FANET name", ifIdentified(g, g.fanetName));
  appendDetailRow(rows, "ADS-B callsign", ifIdentified(g, g.adsbCallsign));
  appendDetailRow(rows, "ADS-B category",
                  glider_sections_d::mapped(g.adsbCategory, [](const std::string& category) {
                    return category + ", " + emitterCategoryDescription(category);
                  }));
  // The code is shown in any case; a meaning is added only for a code that squawkMeaning knows.
  if (g.squawk) {
    std::string squawk = *g.squawk;
    if (const auto meaning = squawkMeaning(*g.squawk)) squawk += ", " + *meaning;
    appendDetailRow(rows, "Squawk", squawk);
  }
  appendDetailRow(rows, "Tracker ID", g.trackerId);
  appendDetailRow(rows, "Tracker", g.trackerModel);
  appendDetailRow(rows, "Tracker status", g.trackerStatus);
  appendDetailRow(rows, "Tracker registration", ifIdentified(g, g.trackerRegistration));
  appendDetailRow(rows, "Pilot", ifIdentified(g, g.pilotName));
  appendDetailRow(rows, "Tracker says", g.trackerText);
  appendDetailRow(rows, "Symbol", g.symbol);
}

void qelMotionRows(const QelGlider& g, std::vector<QelDetailRow>& rows) {
  // One ft/min is 0.00508 m/s, so 500 ft/min comes to 2.54 m/s and is shown as 2.5 with a plus.
  appendDetailRow(rows, "Climb", glider_sections_d::mapped(g.climbRate, [](int64_t feetPerMinute) {
                    return signedNumberText(feetPerMinute) + " ft/min (" +
                           glider_sections_d::signedDecimal(double(feetPerMinute) * 0.00508, 1, 1) +
                           " m/s)";
                  }));
  // One rot counts as 180 degrees a minute, so 2 rot is a full circle a minute, "+360°/min". Both
  // figures keep their sign because it tells the direction of the turn.
  appendDetailRow(rows, "Turn rate", glider_sections_d::mapped(g.turnRate, [](double rot) {
                    return glider_sections_d::signedDecimal(rot, 1, 2) + " rot (" +
                           glider_sections_d::signedDecimal(rot * 180, 0, 1) + "°/min)";
                  }));
  // The level is in hundreds of feet. Width 6 covers three digits, the point and two decimals, so
  // 45.5 reads "FL045.50" and stands for 4550 ft.
  appendDetailRow(rows, "Pressure altitude",
                  glider_sections_d::mapped(g.flightLevel, [](double level) {
                    const std::string fl = qelFixedDecimalText(level, 2);
                    return "FL" + glider_sections_d::zeroPadded(fl, 6) + " (" +
                           qelLocaleIntegerText(qelRoundedInteger(level * 100)) + " ft)";
                  }));
  // Stored in metres and converted for the brackets: 300 m is 984.25 ft, shown as 984 after
  // rounding.
  appendDetailRow(
      rows, "Above ground", glider_sections_d::mapped(g.heightAboveGround, [](int64_t metres) {
        return qelLocaleIntegerText(metres) + " m (" +
               qelLocaleIntegerText(qelRoundedInteger(double(metres) * 3.28084)) + " ft)";
      }));
  // The row needs both figures; one alone is not shown.
  if (g.gpsHorizontal && g.gpsVertical)
    appendDetailRow(rows, "GPS accuracy",
                    glider_sections_d::plain(*g.gpsHorizontal) + " m horizontal, " +
                        glider_sections_d::plain(*g.gpsVertical) + " m vertical");
  appendDetailRow(rows, "Reported", glider_sections_d::dateText(g.reported));
}

void qelRadioRows(const QelGlider& g, std::vector<QelDetailRow>& rows) {
  appendDetailRow(rows, "Receiver", g.receiver);
  appendDetailRow(rows, "Relayed by", g.relay);
  appendDetailRow(rows, "q construct", g.qConstruct);
  appendDetailRow(rows, "Signal", glider_sections_d::withUnit(g.signal, 1, 1, " dB"));
  // The remark starts at 6 errors; 5 is still shown as a bare number.
  appendDetailRow(rows, "Bit errors", glider_sections_d::mapped(g.bitErrors, [](int64_t errors) {
                    return glider_sections_d::plain(errors) +
                           (errors >= 6 ? ", more than OGN trusts" : "");
                  }));
  appendDetailRow(rows, "Frequency offset",
                  glider_sections_d::withUnit(g.frequencyOffset, 1, 1, " kHz", true));
  appendDetailRow(rows, "Transmit power",
                  glider_sections_d::withUnit(g.transmitPower, 1, 1, " dBm", true));
  // The number of names comes first, so three receivers read "3: A, B, C". The empty list is ruled
  // out here because it would otherwise produce "0: ".
  if (g.heard && !g.heard->empty()) {
    std::string heard = glider_sections_d::plain(int64_t(g.heard->size())) + ": ";
    for (size_t i = 0; i < g.heard->size(); ++i) {
      if (i > 0) heard += ", ";
      heard += (*g.heard)[i];
    }
    appendDetailRow(rows, "Heard nearby", heard);
  }
  if (g.messageCounts && !g.messageCounts->empty()) {
    // A sortable copy that leaves the record as it is. The keys are views into the record's own
    // strings, so they must not be used beyond its lifetime.
    std::vector<std::pair<std::string_view, int64_t>> counts(g.messageCounts->begin(),
                                                             g.messageCounts->end());
    // Largest count first, and equal counts by key, so the order is the same on each refresh:
    // counts of b 5, a 5 and c 9 read "c ×9, a ×5, b ×5".
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string packets;
    for (const auto& [key, count] : counts) {
      if (!packets.empty()) packets += ", ";
      packets += key;
      packets += " ×";
      packets += qelLocaleIntegerText(count);
    }
    appendDetailRow(rows, "Packets", packets);
  }
  appendDetailRow(rows, "Received", glider_sections_d::dateText(g.received));
}

// `glider` is needed only for the time of the status, which is kept on the sender and not in the
// status record.
void qelStatusRows(const QelGlider::Status& s, const QelGlider& glider,
                   std::vector<QelDetailRow>& rows) {
  using glider_sections_d::withUnit;
  appendDetailRow(rows, "Version", s.version);
  appendDetailRow(rows, "Platform", s.platform);
  appendDetailRow(rows, "Software", s.software);
  // The unit is empty on purpose of the format: the load is written as a bare number with one or
  // two decimals.
  appendDetailRow(rows, "CPU load", withUnit(s.cpuLoad, 1, 2, ""));
  // Free memory is only given against the total, so the row waits for both values.
  if (s.ramFree && s.ramTotal)
    appendDetailRow(rows, "Memory",
                    glider_sections_d::decimal(*s.ramFree, 0, 1) + " MB free of " +
                        glider_sections_d::decimal(*s.ramTotal, 0, 1) + " MB");
  // The offset carries the row and the correction is a supplement; a correction without an offset
  // adds nothing.
  if (s.ntpOffset) {
    std::string clock = glider_sections_d::decimal(*s.ntpOffset, 1, 2) + " ms off";
    if (s.ntpCorrection)
      clock += ", " + glider_sections_d::signedDecimal(*s.ntpCorrection, 1, 2) + " ppm";
    appendDetailRow(rows, "Clock", clock);
  }
  appendDetailRow(rows, "Voltage", withUnit(s.voltage, 2, 2, " V"));
  appendDetailRow(rows, "Current", withUnit(s.amperage, 2, 2, " A"));
  appendDetailRow(rows, "Temperature", glider_sections_d::mapped(s.temperature, [](double c) {
                    return temperatureText(c);
                  }));
  if (s.visibleSenders && s.senders)
    appendDetailRow(rows, "Aircraft, last hour",
                    glider_sections_d::plain(*s.visibleSenders) + " of " +
                        glider_sections_d::plain(*s.senders));
  appendDetailRow(rows, "Latency", withUnit(s.latency, 1, 3, " s"));
  // The correction that was set leads, with the measured one behind it if present. Both are
  // signed, since a crystal can be off in either direction.
  if (s.rfCorrectionManual) {
    std::string correction = glider_sections_d::signedPlain(*s.rfCorrectionManual) + " ppm set";
    if (s.rfCorrectionAutomatic)
      correction +=
          ", " + glider_sections_d::signedDecimal(*s.rfCorrectionAutomatic, 1, 2) + " ppm measured";
    appendDetailRow(rows, "Crystal correction", correction);
  }
  appendDetailRow(rows, "Input noise", withUnit(s.noise, 1, 2, " dB", true));
  if (s.sendersSignal) {
    std::string signal = glider_sections_d::signedDecimal(*s.sendersSignal, 1, 1) + " dB";
    if (s.sendersMessages)
      signal += " over " + qelLocaleIntegerText(*s.sendersMessages) + " messages";
    appendDetailRow(rows, "Signal at 10 km", signal);
  }
  // Each part depends on the one before it: the total follows only a count of good senders, as in
  // "for 30 of 45" behind the signal.
  if (s.goodSendersSignal) {
    std::string good = glider_sections_d::signedDecimal(*s.goodSendersSignal, 1, 1) + " dB";
    if (s.goodSenders) {
      good += " for " + glider_sections_d::plain(*s.goodSenders);
      if (s.goodAndBadSenders) good += " of " + glider_sections_d::plain(*s.goodAndBadSenders);
    }
    appendDetailRow(rows, "Good aircraft at 10 km", good);
  }
  if (s.geoidSeparation) {
    std::string geoid = glider_sections_d::signedPlain(*s.geoidSeparation) + " m";
    if (s.geoidModel) geoid += " (" + *s.geoidModel + ")";
    appendDetailRow(rows, "Geoid separation", geoid);
  }
  // Fix quality and signal qualify the satellite count, so they are shown only together with it.
  if (s.satellites) {
    std::string satellites = glider_sections_d::plain(*s.satellites);
    if (s.fixQuality) satellites += ", fix " + glider_sections_d::plain(*s.fixQuality);
    if (s.satelliteSignal)
      satellites += ", " + glider_sections_d::decimal(*s.satelliteSignal, 0, 1) + " dB";
    appendDetailRow(rows, "Satellites", satellites);
  }
  // The field is in metres but feet lead, the reverse of the "Above ground" row: 100 m gives 328
  // ft with the metres in brackets.
  appendDetailRow(rows, "Altitude", glider_sections_d::mapped(s.altitudeMetres, [](int64_t metres) {
                    return qelLocaleIntegerText(qelRoundedInteger(double(metres) * 3.28084)) +
                           " ft (" + qelLocaleIntegerText(metres) + " m)";
                  }));
  appendDetailRow(rows, "Pressure", withUnit(s.pressure, 1, 1, " hPa"));
  appendDetailRow(rows, "Humidity", withUnit(s.humidity, 0, 1, "%"));
  // This power is a whole number and is written without a plus, unlike the decimal `transmitPower`
  // of the glider record in qelRadioRows.
  appendDetailRow(rows, "Transmit power",
                  glider_sections_d::mapped(s.transmitPower, [](int64_t dbm) {
                    return glider_sections_d::plain(dbm) + " dBm";
                  }));
  appendDetailRow(rows, "Noise", withUnit(s.noiseLevel, 1, 1, " dBm", true));
  appendDetailRow(rows, "Packets a minute",
                  glider_sections_d::mapped(s.packetsPerMinute, glider_sections_d::plain));
  appendDetailRow(rows, "Up", s.uptime);
  appendDetailRow(rows, "Signal", withUnit(s.signal, 1, 1, " dB"));
  appendDetailRow(rows, "Frequency offset", withUnit(s.frequencyOffset, 1, 1, " kHz", true));
  appendDetailRow(rows, "Bit errors",
                  glider_sections_d::mapped(s.bitErrors, glider_sections_d::plain));
  glider_sections_d::numberedRows(rows, "Other ", s.other);
  appendDetailRow(rows, "Sent", glider_sections_d::dateText(glider.statusTime));
}

// Two independent sources can fill this section: the sender's own weather record and the Davis
// station. When both are present their rows follow one another, and the "Davis" in the shared
// labels keeps them apart. The units differ too: wind is labelled in mph in the first and in knots
// in the second.
void qelWeatherRows(const QelGlider& g, std::vector<QelDetailRow>& rows) {
  using glider_sections_d::withUnit;
  if (const auto& w = g.weather) {
    appendDetailRow(rows, "Wind",
                    glider_sections_d::mapped(w->windDirection, [&](int64_t direction) {
                      return glider_sections_d::headingWithSpeed(direction, w->windSpeed, " mph");
                    }));
    appendDetailRow(rows, "Gust", withUnit(w->windGust, 0, 1, " mph"));
    // The record holds Fahrenheit while temperatureText takes Celsius, so the value is converted
    // first; the Davis temperature needs the same step.
    appendDetailRow(rows, "Temperature", glider_sections_d::mapped(w->temperature, [](double f) {
                      return temperatureText(glider_sections_d::celsius(f));
                    }));
    appendDetailRow(rows, "Humidity", glider_sections_d::mapped(w->humidity, [](int64_t pct) {
                      return glider_sections_d::plain(pct) + "%";
                    }));
    appendDetailRow(rows, "Pressure", withUnit(w->pressure, 1, 1, " hPa"));
    appendDetailRow(rows, "Rain, last hour", withUnit(w->rainLastHour, 2, 2, " in"));
    appendDetailRow(rows, "Rain, 24 hours", withUnit(w->rainLast24Hours, 2, 2, " in"));
    appendDetailRow(rows, "Rain since midnight", withUnit(w->rainSinceMidnight, 2, 2, " in"));
    appendDetailRow(rows, "Sunlight", glider_sections_d::mapped(w->luminosity, [](int64_t wm2) {
                      return glider_sections_d::plain(wm2) + " W/m²";
                    }));
  }
  if (const auto& d = g.davis) {
    // The transmitter number carries the row, and the packet count is added only behind it.
    if (d->transmitter) {
      std::string transmitter = glider_sections_d::plain(*d->transmitter);
      if (d->packets) transmitter += ", " + qelLocaleIntegerText(*d->packets) + " packets";
      appendDetailRow(rows, "Davis transmitter", transmitter);
    }
    // Always three decimals, so an interval of 2.5 keeps its milliseconds and can be compared with
    // the jitter beside it.
    if (d->interval) {
      std::string interval = glider_sections_d::decimal(*d->interval, 3, 3) + " s";
      if (d->jitter) interval += ", " + glider_sections_d::plain(*d->jitter) + " ms jitter";
      appendDetailRow(rows, "Interval", interval);
    }
    // The frequency offset has no row of its own here; it appears only behind a signal value.
    if (d->signal) {
      std::string signal = glider_sections_d::decimal(*d->signal, 0, 1) + " dB";
      if (d->frequencyOffset)
        signal += ", " + glider_sections_d::signedDecimal(*d->frequencyOffset, 0, 1) + " kHz";
      appendDetailRow(rows, "Davis signal", signal);
    }
    appendDetailRow(rows, "Davis wind",
                    glider_sections_d::mapped(d->windDirection, [&](int64_t direction) {
                      return glider_sections_d::headingWithSpeed(direction, d->windSpeed, " kt");
                    }));
    appendDetailRow(rows, "Davis gust", withUnit(d->windGust, 0, 1, " kt"));
    appendDetailRow(rows, "Davis temperature",
                    glider_sections_d::mapped(d->temperature, [](double f) {
                      return temperatureText(glider_sections_d::celsius(f));
                    }));
    appendDetailRow(rows, "Davis humidity", withUnit(d->humidity, 0, 1, "%"));
    appendDetailRow(rows, "Sunlight (Davis)", withUnit(d->solar, 0, 1, " W/m²"));
    appendDetailRow(rows, "Rain rate", withUnit(d->rainRate, 1, 1, " mm/h"));
    glider_sections_d::numberedRows(rows, "Davis other ", d->other);
  }
}

// Takes what the other builders do not format, as plain text. The unparsed pieces keep their
// position numbers, so a gap in the numbering means an empty piece.
void qelOtherRows(const QelGlider& g, std::vector<QelDetailRow>& rows) {
  appendDetailRow(rows, "Receiver's comment", g.receiverComment);
  glider_sections_d::numberedRows(rows, "Unrecognised ", g.unparsed);
  appendDetailRow(rows, "Status text", g.statusText);
  appendDetailRow(rows, "Latest packet", g.lastInformation);
}

// The sections come in a fixed order and those without rows are left out, so callers must look for
// a section by title and not by index.
std::vector<QelDetailSection> qelDetailSections(const QelGlider& glider, std::string_view sender) {
  std::vector<QelDetailSection> sections;
  // Eight is the largest possible number: seven built from the record and the credits.
  sections.reserve(8);
  glider_sections_d::Rows rows;
  qelIdentityRows(glider, rows, sender);
  glider_sections_d::appendSection(sections, "Identity", std::move(rows));
  // The list may have been moved from, which leaves its contents unspecified. It is therefore
  // assigned anew before each builder, or rows of one section could turn up in the next.
  rows = {};
  qelMotionRows(glider, rows);
  glider_sections_d::appendSection(sections, "Motion", std::move(rows));
  rows = {};
  qelRadioRows(glider, rows);
  glider_sections_d::appendSection(sections, "Radio", std::move(rows));
  rows = {};
  appendDetailRow(rows, "Software", glider.softwareVersion);
  appendDetailRow(rows, "Hardware", glider.hardwareVersion);
  glider_sections_d::appendSection(sections, "Device", std::move(rows));
  // The reset sits inside the branch; without a status, the one before the weather rows clears
  // what the device section left.
  if (glider.status) {
    rows = {};
    qelStatusRows(*glider.status, glider, rows);
    glider_sections_d::appendSection(sections, glider.isReceiver == true ? "Receiver" : "Status",
                                     std::move(rows));
  }
  rows = {};
  qelWeatherRows(glider, rows);
  glider_sections_d::appendSection(sections, "Weather", std::move(rows));
  rows = {};
  qelOtherRows(glider, rows);
  glider_sections_d::appendSection(sections, "Other", std::move(rows));
  // Added without a condition, so the result is never empty and the data credits are shown even
  // for a bare record.
  sections.push_back(
      {"Source",
       {{"Data", "Open Glider Network, ODbL"}, {"Device data", "OGN Devices Database, ODC-BY"}}});
  return sections;
}
