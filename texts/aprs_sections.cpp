/*
 * Turns one APRS station record into titled sections of label and value rows, all of them plain
 * text. qelDetailSections runs one row builder per section in a fixed order and keeps a section
 * only if its builder produced rows. The builders pass optional values to appendStationRow, which
 * drops absent or empty ones and keeps labels unique within a section, so most fields need no test
 * of their own. The helpers in the detail namespace turn optionals, enums and small records into
 * text. Nothing is remembered between calls: results gather in the row vector passed by reference.
 */
#include "texts/aprs_sections.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/text.h"
#include "model/aprs/device_table.h"
#include "texts/aprs_texts.h"
#include "texts/aprs_vocabulary.h"
#include "texts/display_formats.h"

namespace aprs_sections_detail {

using Rows = std::vector<QelDetailRow>;

constexpr std::string_view kSeparator = " · ";

// The separator goes in only between two non-empty parts, so callers can add optional pieces in
// sequence without tracking which one came first. Adding "a", "" and "b" with ", " gives "a, b".
void appendPart(std::string& line, std::string_view part, std::string_view separator = kSeparator) {
  if (part.empty()) return;
  if (!line.empty()) line += separator;
  line += part;
}

bool hasLabel(const Rows& rows, std::string_view label) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const QelDetailRow& row) { return row.label == label; });
}

// Calls text only when there is a value, so the converters passed in never have to handle an
// absent one. The result becomes an optional string whether the converter returns a std::string or
// a literal, ready for appendStationRow.
template <typename T>
std::optional<std::string> mapped(const std::optional<T>& value, auto&& text) {
  if (!value) return std::nullopt;
  return text(*value);
}

std::optional<std::string> dateText(const std::optional<QelDate>& date) {
  return mapped(date, [](QelDate d) { return utcDateTimeText(d); });
}

// An empty optional compares unequal to true, so unset and false both end in no value and
// therefore no row. Use it for flags worth showing only when set.
std::optional<std::string> yesWhen(const std::optional<bool>& flag, std::string_view text = "Yes") {
  if (flag != true) return std::nullopt;
  return std::string(text);
}

// std::to_string applies no locale grouping, which suits codes, bearings and short quantities. It
// also serves directly as a converter for mapped.
std::string plain(int64_t value) { return std::to_string(value); }

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// An absent directivity is reported as omnidirectional rather than left out, because the callers
// place this text in the middle of a longer line.
std::string directionText(const std::optional<int64_t>& directivity) {
  return directivity ? compassPointText(*directivity) : "omni";
}

// There is no default case, so a compiler that checks enum switches can point out a newly added
// form. The empty return covers a value outside the enumerators.
std::string_view timeFormWords(QelStation::TimeForm form) {
  switch (form) {
    case QelStation::TimeForm::dhmZulu:
      return "day, hour, minute, UTC";
    case QelStation::TimeForm::dhmLocal:
      return "day, hour, minute, the sender's local time";
    case QelStation::TimeForm::hms:
      return "hour, minute, second, UTC";
    case QelStation::TimeForm::mdhm:
      return "month, day, hour, minute";
  }
  return "";
}

std::string_view positionFormName(QelStation::PositionForm form) {
  switch (form) {
    case QelStation::PositionForm::uncompressed:
      return "Uncompressed";
    case QelStation::PositionForm::compressed:
      return "Compressed";
    case QelStation::PositionForm::micE:
      return "Mic-E";
    case QelStation::PositionForm::nmeaRmc:
      return "NMEA RMC";
    case QelStation::PositionForm::nmeaGga:
      return "NMEA GGA";
    case QelStation::PositionForm::nmeaGll:
      return "NMEA GLL";
    case QelStation::PositionForm::nmeaWpl:
      return "NMEA WPL";
    case QelStation::PositionForm::gridSquare:
      return "Grid square";
  }
  return "";
}

// Levels 1 to 3 each have their own text and everything else falls to the nearest degree. That
// includes 0 and negative numbers, so the caller must pass only levels of at least 1, as
// qelPositionRows does.
std::string ambiguityText(int64_t level) {
  switch (level) {
    case 1:
      return "to a tenth of a minute (about 0.1 nmi)";
    case 2:
      return "to the nearest minute (about 1 nmi)";
    case 3:
      return "to ten minutes (about 10 nmi)";
    default:
      return "to the nearest degree (about 60 nmi)";
  }
}

// An unrecognised precision is shown as received, so a new keyword still appears before it gets
// its own wording here.
std::string precisionText(const std::string& precision) {
  if (precision == "thousandths") return "thousandths of a minute";
  if (precision == "base91") return "base 91, about a foot";
  if (precision == "none") return "datum only";
  return precision;
}

// Joins the description, if there is one, to the raw table and code characters. With the
// description "Car", table "/" and code ">" the result is "Car · />". A symbol not taken from the
// information field also says where it came from.
std::optional<std::string> symbolText(const QelAprsSymbol& symbol) {
  std::string text;
  if (auto description = symbol.symbolDescription()) {
    text = std::move(*description);
    text += kSeparator;
  }
  text += symbol.table;
  text += symbol.code;
  switch (symbol.source) {
    case QelAprsSymbol::Source::information:
      break;
    case QelAprsSymbol::Source::destination:
      text += ", from the destination";
      break;
    case QelAprsSymbol::Source::ssid:
      text += ", from the SSID";
      break;
  }
  return text;
}

// Looks after the last dash, so "AB-C-9" yields 9. A name without a dash, a suffix that does not
// parse as a number or a number without a known meaning gives no value, and the SSID row is then
// left out.
std::optional<std::string> ssidText(std::string_view name) {
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto number = qelParseInt64(name.substr(dash + 1));
  if (!number) return std::nullopt;
  const auto meaning = ssidMeaning(*number);
  if (!meaning) return std::nullopt;
  return plain(*number) + ": " + *meaning;
}

// Absent and empty types both become "Storm", so stormText starts from a non-empty word unless it
// is given an unknown code, which is passed on unchanged and is itself non-empty.
std::string stormTypeName(const std::optional<std::string>& type) {
  if (!type || type->empty()) return "Storm";
  if (*type == "TS") return "Tropical storm";
  if (*type == "HC") return "Hurricane";
  if (*type == "TD") return "Tropical depression";
  return *type;
}

// Each figure is optional and is added only if present. Type "HC" with 100 kt sustained, gusts of
// 120 kt and 950 mb reads "Hurricane, 100 kt sustained, gusts 120 kt, 950 mb".
std::string stormText(const QelStationWeather::Storm& storm) {
  std::string text = stormTypeName(storm.type);
  if (storm.sustainedKnots) appendPart(text, plain(*storm.sustainedKnots) + " kt sustained", ", ");
  if (storm.gustKnots) appendPart(text, "gusts " + plain(*storm.gustKnots) + " kt", ", ");
  if (storm.pressureMbar) appendPart(text, plain(*storm.pressureMbar) + " mb", ", ");
  return text;
}

std::optional<std::string> windRadiiText(const QelStationWeather::Storm& storm) {
  std::string text;
  // The table holds pointers to the optionals inside storm, not copies. In the loop *radius is
  // therefore the optional and **radius the number. The order here is the order in the text.
  const std::pair<std::string_view, const std::optional<int64_t>*> radii[] = {
      {"hurricane ", &storm.hurricaneRadius},
      {"storm ", &storm.stormRadius},
      {"gale ", &storm.galeRadius}};
  for (const auto& [word, radius] : radii)
    if (*radius) appendPart(text, std::string(word) + plain(**radius) + " nmi", ", ");
  if (text.empty()) return std::nullopt;
  return text;
}

// An entry of an optional list of texts when it exists and is not empty.
const std::string* entry(const std::optional<std::vector<std::string>>& list, size_t index) {
  // The tests run from left to right: the list must exist and the index must be in range before
  // the element is read. The pointer returned refers into the list itself, so it is valid only
  // while that list lives unchanged.
  if (!list || index >= list->size() || (*list)[index].empty()) return nullptr;
  return &(*list)[index];
}

// Raw and converted readings both go through here, so the two numbers in one telemetry row share
// the same format.
std::string telemetryNumber(double value) { return qelLocaleNumberText(value, 0, 3, false); }

// Messages outside the bulletin, announcement and NWS kinds are labelled from the station's point
// of view: one with another sender reads "From" and that sender, one the station sent itself reads
// "To" and the addressee. Several messages may get the same label, which appendStationRow then
// numbers.
std::string messageLabel(const QelAprsMessage& message, std::string_view name) {
  using Kind = QelAprsMessage::Kind;
  const std::string group = message.group.value_or("");
  std::string label;
  switch (message.kind) {
    case Kind::bulletin:
    case Kind::groupBulletin:
      label = "Bulletin " + group;
      break;
    case Kind::announcement:
      label = "Announcement " + group;
      break;
    case Kind::nws:
      label = "NWS " + message.group.value_or("bulletin");
      break;
    default:
      label = message.sender != name ? "From " + message.sender : "To " + message.addressee;
      break;
  }
  // A bulletin or announcement without a group leaves a trailing blank after the word, which is
  // trimmed here.
  return std::string(qelTrimSpacesAndTabs(label));
}

// An ack or reject has no body, so its number becomes the text. Other kinds start with the body
// and add the number as its own part: "Hello" with number "12" begins "Hello · #12". With an empty
// body the line starts at "#12", with no separator before it. The receipt time comes last.
std::string messageValue(const QelAprsMessage& message) {
  using Kind = QelAprsMessage::Kind;
  std::string text;
  if (message.kind == Kind::ack) {
    text = "ack " + message.number.value_or("");
  } else if (message.kind == Kind::reject) {
    text = "reject " + message.number.value_or("");
  } else {
    text = message.text;
    if (message.number) appendPart(text, "#" + *message.number);
  }
  if (message.replyAck) appendPart(text, "acks " + *message.replyAck);
  if (message.kind == Kind::query) appendPart(text, "query");
  if (message.viaInternet) appendPart(text, "via Internet");
  appendPart(text, utcClockText(message.received));
  return text;
}

std::string areaText(const QelAreaObject& area) {
  // Clamping keeps the index within 0 to 9 whatever shape code arrived, so the name table needs at
  // least ten entries. A code of 12 shows the last of those ten names.
  std::string text(areaShapeNames[size_t(std::clamp<int64_t>(area.shape, 0, 9))]);
  text += ", ";
  text += qelAsciiLower(areaColourName(area.colour));
  text += ", ";
  text += areaAngleText(area.latitudeOffset);
  text += " by ";
  text += areaAngleText(area.longitudeOffset);
  if (area.corridorMiles) text += ", " + plain(*area.corridorMiles) + " mi corridor";
  return text;
}

// Largest count first, equal counts by key.
template <typename Counts>
std::vector<std::pair<std::string_view, int64_t>> byCount(const Counts& counts) {
  // The views point at the keys inside counts, so counts must outlive the result and must not
  // change while it is in use. Passing a temporary map would leave them dangling.
  std::vector<std::pair<std::string_view, int64_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // std::sort does not keep the order of equal elements, so the comparison by key is what makes
    // ties come out the same way each time.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return sorted;
}

}  // namespace aprs_sections_detail

namespace aprs_sections_d = aprs_sections_detail;

// All rows are added through here, which is why the builders can pass values straight from the
// station without checking them. An absent or empty value adds nothing, so a builder that wants to
// show emptiness has to supply words for it.
void appendStationRow(std::vector<QelDetailRow>& rows, std::string_view label,
                      const std::optional<std::string>& value) {
  if (!value || value->empty()) return;
  if (!aprs_sections_d::hasLabel(rows, label)) {
    rows.push_back({std::string(label), *value});
    return;
  }
  // The first row keeps the bare label and repeats count from 2: three values for "Beacon" become
  // "Beacon", "Beacon (2)" and "Beacon (3)". The search ends because the rows are finite and some
  // number is always free.
  for (int64_t n = 2;; ++n) {
    std::string numbered = std::string(label) + " (" + std::to_string(n) + ")";
    if (!aprs_sections_d::hasLabel(rows, numbered)) {
      rows.push_back({std::move(numbered), *value});
      return;
    }
  }
}

// Objects and items are described by name, sender, time and whether they were killed, while other
// stations get a callsign and the meaning of its SSID. The symbol, device and messaging rows that
// follow are common to both.
void qelIdentityRows(const QelStation& s, std::vector<QelDetailRow>& rows, bool isObject,
                     std::string_view name) {
  appendStationRow(rows, isObject ? "Name" : "Callsign", std::string(name));
  if (isObject) {
    appendStationRow(rows, "Kind", s.kind == QelStation::Kind::item ? "Item" : "Object");
    appendStationRow(rows, "Sent by", s.originator);
    // Permanence takes priority over any timestamp. Both branches of the conditional need the same
    // type, hence the explicit optional around the literal.
    appendStationRow(rows, "Object time",
                     s.objectIsPermanent == true ? std::optional<std::string>("Permanent")
                                                 : aprs_sections_d::dateText(s.objectTimestamp));
    appendStationRow(rows, "Killed",
                     aprs_sections_d::yesWhen(s.isKilled, "Yes, it has left the map"));
  } else {
    appendStationRow(rows, "SSID", aprs_sections_d::ssidText(name));
  }
  if (s.symbol) {
    appendStationRow(rows, "Symbol", aprs_sections_d::symbolText(*s.symbol));
    const std::string& table = s.symbol->table;
    // "/" and "\" select the two standard symbol tables. Any other table character is an overlay
    // drawn on the symbol, and its meaning depends on the symbol code too, so the lookup key is
    // both together: overlay "S" on code "#" is looked up as "S#". Without a match the overlay
    // character stands alone.
    if (table != "/" && table != "\\") {
      std::string overlay = table;
      const auto& overlays = QelAprsSymbol::overlayDescriptions();
      if (const auto it = overlays.find(table + s.symbol->code); it != overlays.end())
        overlay += ": " + it->second;
      appendStationRow(rows, "Overlay", overlay);
    }
  }
  appendStationRow(rows, "Destination", s.destination);
  // The vendor appears only in brackets after a model, so a vendor without a model gives no row.
  if (s.deviceModel) {
    std::string device = *s.deviceModel;
    if (aprs_sections_d::nonEmpty(s.deviceVendor)) device += " (" + *s.deviceVendor + ")";
    appendStationRow(rows, "Device", device);
  }
  if (s.deviceClass) {
    const auto& classes = QelAprsDevices::shared().classes();
    const auto it = classes.find(*s.deviceClass);
    // A class missing from the device table is shown by its raw identifier rather than dropped.
    appendStationRow(rows, "Device class", it != classes.end() ? it->second : *s.deviceClass);
  }
  appendStationRow(rows, "Operating system", s.deviceOS);
  if (aprs_sections_d::nonEmpty(s.unknownMicESuffix))
    appendStationRow(rows, "Mic-E suffix", *s.unknownMicESuffix + " (not in the device table)");
  // Three states matter here: unset gives no row, while false is stated as "No". This is why
  // yesWhen is not used.
  appendStationRow(rows, "Messaging", aprs_sections_d::mapped(s.canMessage, [](bool yes) {
                     return yes ? "Yes" : "No";
                   }));
}

// Only absence removes a row, so a measured zero is still shown: a speed of 0 reads "0 kt" and is
// distinct from an unknown speed.
void qelPositionRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  if (s.reportedTime) {
    std::string reported = utcDateTimeText(*s.reportedTime);
    // The form tells the reader how the time was sent, for example without a day or in the
    // sender's local time. The converted time itself is written by utcDateTimeText.
    if (s.timeForm)
      reported += " (" + std::string(aprs_sections_d::timeFormWords(*s.timeForm)) + ")";
    appendStationRow(rows, "Reported", reported);
  }
  appendStationRow(rows, "Format", aprs_sections_d::mapped(s.positionForm, [](auto form) {
                     return std::string(aprs_sections_d::positionFormName(form));
                   }));
  // Levels below 1 mean an exact position: no row rather than a made-up precision.
  if (s.ambiguity && *s.ambiguity >= 1)
    appendStationRow(rows, "Ambiguity", aprs_sections_d::ambiguityText(*s.ambiguity));
  appendStationRow(rows, "Datum", s.daoDatum);
  appendStationRow(rows, "Precision",
                   aprs_sections_d::mapped(s.daoPrecision, aprs_sections_d::precisionText));
  appendStationRow(rows, "Grid square", s.gridSquare);
  appendStationRow(rows, "GPS fix", aprs_sections_d::mapped(s.gpsFixCurrent, [](bool now) {
                     return now ? "Current" : "Old";
                   }));
  appendStationRow(rows, "NMEA source", s.nmeaSource);
  appendStationRow(rows, "Compression", s.compressionOrigin);
  appendStationRow(rows, "Altitude", aprs_sections_d::mapped(s.altitude, [](int64_t ft) {
                     return qelLocaleIntegerText(ft) + " ft";
                   }));
  appendStationRow(rows, "Course",
                   aprs_sections_d::mapped(s.course, [](int64_t deg) { return headingText(deg); }));
  appendStationRow(rows, "Speed", aprs_sections_d::mapped(s.speed, [](int64_t kt) {
                     return aprs_sections_d::plain(kt) + " kt";
                   }));
  appendStationRow(rows, "Hemisphere",
                   aprs_sections_d::yesWhen(s.lowercaseHemisphere, "Written in lower case"));
  appendStationRow(rows, "NMEA sentence", s.nmeaSentence);
}

void qelRadioRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  using aprs_sections_d::plain;
  if (s.phg) {
    const auto& phg = *s.phg;
    // Power, height, gain, directivity and range are joined into one row because they describe a
    // single antenna report. Of the PHG fields used here only the beacon rate is optional, and it
    // gets a row of its own.
    appendStationRow(rows, "PHG",
                     plain(phg.power) + " W, " + qelLocaleIntegerText(phg.heightFeet) + " ft, " +
                         plain(phg.gainDb) + " dBi, " +
                         aprs_sections_d::directionText(phg.directivity) + ", " +
                         milesText(phg.rangeMiles) + " range");
    appendStationRow(rows, "Beacons", aprs_sections_d::mapped(phg.beaconsPerHour, [](int64_t n) {
                       return aprs_sections_d::plain(n) + " an hour";
                     }));
  }
  appendStationRow(rows, "Range",
                   aprs_sections_d::mapped(s.rangeMiles, [](double mi) { return milesText(mi); }));
  if (s.dfs) {
    const auto& dfs = *s.dfs;
    appendStationRow(rows, "DF strength",
                     "S" + plain(dfs.strength) + ", " + plain(dfs.heightFeet) + " ft, " +
                         plain(dfs.gainDb) + " dBi, " +
                         aprs_sections_d::directionText(dfs.directivity));
  }
  // The bearing is the condition for the whole report: hits, range and quality are not shown
  // without it. A bearing of 90 with 5 hits reads "bearing 90°, 5 hits".
  if (s.dfBearing) {
    std::string report = "bearing " + plain(*s.dfBearing) + "°";
    if (s.dfHits) aprs_sections_d::appendPart(report, plain(*s.dfHits) + " hits", ", ");
    if (s.dfRangeMiles) aprs_sections_d::appendPart(report, milesText(*s.dfRangeMiles), ", ");
    if (s.dfQuality)
      aprs_sections_d::appendPart(
          report, "quality " + plain(*s.dfQuality) + " (" + dfQualityText(*s.dfQuality) + ")",
          ", ");
    appendStationRow(rows, "DF report", report);
  }
  if (s.frequencyMHz)
    appendStationRow(
        rows, "Frequency",
        frequencyText(*s.frequencyMHz) + (s.frequencyFromText == true ? " (from the text)" : ""));
  appendStationRow(rows, "Tone", aprs_sections_d::mapped(s.toneHz, toneText));
  // DCS codes are conventionally written in octal, so the stored number is printed in base 8 and
  // padded to three digits: 19 becomes "023". The buffer is large enough for any 64-bit value,
  // which needs at most 22 octal digits, and the cast matches the format specifier.
  appendStationRow(rows, "DCS", aprs_sections_d::mapped(s.dcs, [](int64_t code) {
                     char text[32];
                     std::snprintf(text, sizeof text, "%03llo",
                                   static_cast<unsigned long long>(code));
                     return std::string(text);
                   }));
  // Negative numbers already bring their minus sign, so only positive ones get a plus: 600 gives
  // "+600 kHz", -600 gives "-600 kHz" and 0 stays unsigned.
  appendStationRow(rows, "Offset", aprs_sections_d::mapped(s.offsetKHz, [](int64_t khz) {
                     return (khz >= 1 ? "+" : "") + aprs_sections_d::plain(khz) + " kHz";
                   }));
  appendStationRow(
      rows, "Voice range",
      aprs_sections_d::mapped(s.frequencyRangeMiles, [](double mi) { return milesText(mi); }));
  // The radiated power is added only to a known beam heading and has no row of its own.
  if (s.beamHeading) {
    std::string beam = plain(*s.beamHeading) + "°";
    if (s.erpWatts) beam += ", " + plain(*s.erpWatts) + " W ERP";
    appendStationRow(rows, "Beam", beam);
  }
}

// An absent path gives no path rows at all, while a path whose text is empty is reported as
// "None", so the two cases stay distinguishable.
void qelPathRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  if (s.path) {
    const QelAprsPath& path = *s.path;
    const std::string hops = path.text();
    appendStationRow(rows, "Path", hops.empty() ? "None" : hops);
    // This row is added only for a path with neither a network nor a q construct. A path on which
    // no hop is marked used counts as heard direct; otherwise the last digipeater is named.
    if (!path.network && !path.qConstruct) {
      const bool anyUsed =
          std::any_of(path.hops.begin(), path.hops.end(), [](const auto& hop) { return hop.used; });
      appendStationRow(rows, "Heard via",
                       anyUsed ? path.lastDigipeater() : std::optional<std::string>("Direct"));
    }
    if (path.gateway)
      appendStationRow(rows, "Gateway", *path.gateway + (path.network ? ", to radio" : ""));
    appendStationRow(rows, "Network", path.network);
    appendStationRow(rows, "Inner path", path.innerPath);
    if (path.qConstruct)
      appendStationRow(rows, "q construct",
                       *path.qConstruct + ": " + qConstructMeaning(*path.qConstruct));
  }
  // Kept outside the path block because it concerns the station's whole history, so it can appear
  // even when no path is stored.
  appendStationRow(rows, "Ever heard direct", aprs_sections_d::yesWhen(s.heardDirect));
}

void qelWeatherRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  if (!s.weather) return;
  const QelStationWeather& w = *s.weather;
  const auto inches = [](double value) { return inchesText(value); };
  // Speed and direction share one "Wind" row when the speed is known. A direction without a speed
  // gets its own label instead, so the reader is not led to assume calm air.
  if (!w.windSpeed) {
    appendStationRow(
        rows, "Wind direction",
        aprs_sections_d::mapped(w.windDirection, [](int64_t deg) { return headingText(deg); }));
  } else {
    std::string wind = milesPerHourText(*w.windSpeed);
    if (w.windDirection) wind += " from " + headingText(*w.windDirection);
    appendStationRow(rows, "Wind", wind);
  }
  appendStationRow(rows, "Gust", aprs_sections_d::mapped(w.windGust, milesPerHourText));
  appendStationRow(rows, "Temperature",
                   aprs_sections_d::mapped(w.temperature, temperatureFahrenheitCelsiusText));
  appendStationRow(rows, "Rain, last hour", aprs_sections_d::mapped(w.rainLastHour, inches));
  appendStationRow(rows, "Rain, 24 hours", aprs_sections_d::mapped(w.rainLast24Hours, inches));
  appendStationRow(rows, "Rain since midnight",
                   aprs_sections_d::mapped(w.rainSinceMidnight, inches));
  appendStationRow(rows, "Humidity", aprs_sections_d::mapped(w.humidity, [](int64_t pct) {
                     return aprs_sections_d::plain(pct) + " %";
                   }));
  appendStationRow(rows, "Pressure", aprs_sections_d::mapped(w.pressure, [](double hpa) {
                     return pressureText(hpa);
                   }));
  appendStationRow(rows, "Luminosity", aprs_sections_d::mapped(w.luminosity, [](int64_t wm2) {
                     return aprs_sections_d::plain(wm2) + " W/m²";
                   }));
  appendStationRow(rows, "Snow, 24 hours", aprs_sections_d::mapped(w.snowLast24Hours, inches));
  appendStationRow(rows, "Rain counter",
                   aprs_sections_d::mapped(w.rainCounter, aprs_sections_d::plain));
  appendStationRow(rows, "Radiation", aprs_sections_d::mapped(w.radiation, [](double v) {
                     return qelLocaleNumberText(v, 0, 0) + " nSv/h";
                   }));
  appendStationRow(rows, "Flood level", aprs_sections_d::mapped(w.floodLevel, [](double v) {
                     return qelLocaleNumberText(v, 1, 1) + " ft";
                   }));
  appendStationRow(rows, "Battery", aprs_sections_d::mapped(w.batteryVolts, [](double v) {
                     return qelLocaleNumberText(v, 1, 1) + " V";
                   }));
  appendStationRow(rows, "Device type", w.deviceType);
  appendStationRow(rows, "Observed", aprs_sections_d::dateText(w.observed));
  // The code stays in brackets after the name so that the value actually sent remains visible.
  if (w.software)
    appendStationRow(rows, "Software", weatherSoftwareName(*w.software) + " (" + *w.software + ")");
  if (w.unitType) {
    const std::string name = weatherUnitName(*w.unitType);
    // When the lookup hands back the code itself, the name would only repeat it, so the code is
    // shown once without brackets.
    appendStationRow(rows, "Unit", name != *w.unitType ? name + " (" + *w.unitType + ")" : name);
  }
  appendStationRow(rows, "Format", w.rawFormat);
  appendStationRow(rows, "Raw text", w.remainder);
  if (w.storm) {
    appendStationRow(rows, "Storm", aprs_sections_d::stormText(*w.storm));
    appendStationRow(rows, "Wind radii", aprs_sections_d::windRadiiText(*w.storm));
  }
}

// The definition (names, units, equations) and the report (readings) are separate and either may
// be missing. Channels are matched to their definitions purely by position. A report without a
// definition still shows its readings under the generic labels A1, A2 and B1, B2.
void qelTelemetryRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  const auto& definition = s.telemetryDefinition;
  if (definition) appendStationRow(rows, "Project", definition->project);
  if (const auto& report = s.telemetry) {
    // The sequence as text is preferred, and the numeric form is used only when that text is
    // absent or empty.
    if (aprs_sections_d::nonEmpty(report->sequenceText))
      appendStationRow(rows, "Sequence", report->sequenceText);
    else
      appendStationRow(rows, "Sequence",
                       aprs_sections_d::mapped(report->sequence, aprs_sections_d::plain));
    // Decided once for the whole report: if any equations exist, every analog channel shows its
    // raw reading too, even one beyond the end of the equation list whose value was not converted.
    const bool hasEquations =
        definition && definition->equations && !definition->equations->empty();
    for (size_t i = 0; i < report->analog.size(); ++i) {
      // A missing reading is skipped without closing the gap, so the third channel is still A3 and
      // still uses the third name, unit and equation.
      if (!report->analog[i]) continue;
      const double raw = *report->analog[i];
      const std::string* name = definition ? aprs_sections_d::entry(definition->names, i) : nullptr;
      const std::string* unit = definition ? aprs_sections_d::entry(definition->units, i) : nullptr;
      double value = raw;
      if (definition && definition->equations && i < definition->equations->size()) {
        const auto& eq = (*definition->equations)[i];
        // A quadratic conversion of the raw reading. With a = 0, b = 0.5, c = 10 and a raw value
        // of 100 the result is 0 + 50 + 10 = 60, shown with unit "V" as "60 V (raw 100)".
        value = eq.a * raw * raw + eq.b * raw + eq.c;
      }
      std::string text = aprs_sections_d::telemetryNumber(value);
      if (unit) text += " " + *unit;
      if (definition && (hasEquations || unit))
        text += " (raw " + aprs_sections_d::telemetryNumber(raw) + ")";
      appendStationRow(rows, name ? *name : "A" + std::to_string(i + 1), text);
    }
    if (report->digital) {
      const auto& bits = *report->digital;
      for (size_t i = 0; i < bits.size(); ++i) {
        // The name and unit lists hold the five analog channels first, so digital bit i is found
        // at 5 + i: the first bit uses index 5. Its fallback label still counts from B1.
        const std::string* name =
            definition ? aprs_sections_d::entry(definition->names, 5 + i) : nullptr;
        const std::string* label =
            definition ? aprs_sections_d::entry(definition->units, 5 + i) : nullptr;
        std::string text = bits[i] ? "1" : "0";
        if (label) {
          // The sense is the bit value for which the label holds, taken as 1 when none is defined.
          // With label "Open" and sense 0, a bit of 0 reads "0 · Open" and a bit of 1 reads "1 ·
          // not Open".
          bool sense = true;
          if (definition->bitSense && i < definition->bitSense->size())
            sense = (*definition->bitSense)[i];
          text += bits[i] == sense ? " · " : " · not ";
          text += *label;
        }
        appendStationRow(rows, name ? *name : "B" + std::to_string(i + 1), text);
      }
    }
    appendStationRow(rows, "Text", report->comment);
    if (report->isBase91) appendStationRow(rows, "Base 91", "Yes");
  }
  // Tested apart from the report, so the time of the definitions is shown even before any reading
  // has arrived.
  if (definition)
    appendStationRow(rows, "Definitions received",
                     aprs_sections_d::dateText(definition->lastReceived()));
}

void qelStatusRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  appendStationRow(rows, "Status", s.status);
  appendStationRow(rows, "Status time", aprs_sections_d::dateText(s.statusTime));
  // The receipt time refers to the status text and would mean nothing without it, so it is shown
  // only beside a non-empty status.
  if (aprs_sections_d::nonEmpty(s.status))
    appendStationRow(rows, "Received", aprs_sections_d::dateText(s.statusReceived));
  appendStationRow(rows, "Beacon text", s.beaconText);
}

// A token sent without a value is shown as "Yes", since appendStationRow would otherwise discard
// its empty value and the capability would vanish from the list.
void qelCapabilityRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  if (!s.capabilities) return;
  // The map keeps its tokens in ascending order.
  for (const auto& [token, value] : *s.capabilities)
    appendStationRow(rows, token, value.empty() ? "Yes" : value);
}

void qelMicERows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  if (s.micEMessage)
    appendStationRow(rows, "Message",
                     *s.micEMessage + (s.micEMessageIsCustom == true ? " (custom)" : ""));
  // A blank type byte would be invisible in the row, so it is spelled out in words. Other values
  // are shown as they are.
  if (s.micEType)
    appendStationRow(rows, "Type byte",
                     *s.micEType == " " ? "space (original Mic-E)" : *s.micEType);
  appendStationRow(rows, "Path code", aprs_sections_d::mapped(s.micEPathCode, micEPathCodeText));
  appendStationRow(rows, "Status text", s.micEStatusText);
}

// Messages are taken in the order given, so the caller decides which ones count as the first ten.
void qelMessageRows(std::vector<QelDetailRow>& rows, std::span<const QelAprsMessage> messages,
                    std::string_view name) {
  size_t shown = 0;
  for (const auto& message : messages) {
    if (message.kind == QelAprsMessage::Kind::telemetryDefinition) continue;
    // Definitions are skipped before this count and use up none of the places. The increment
    // happens after the comparison, so ten messages are shown and the eleventh ends the loop.
    if (shown++ == 10) break;
    appendStationRow(rows, aprs_sections_d::messageLabel(message, name),
                     aprs_sections_d::messageValue(message));
  }
}

void qelOtherRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  // A type alone does not open this row: it is added only beside an id or data.
  if (s.userDefinedId || s.userDefinedData) {
    std::string text;
    if (s.userDefinedId) aprs_sections_d::appendPart(text, "id " + *s.userDefinedId, ", ");
    if (s.userDefinedType) aprs_sections_d::appendPart(text, "type " + *s.userDefinedType, ", ");
    if (s.userDefinedData) aprs_sections_d::appendPart(text, *s.userDefinedData, ", ");
    appendStationRow(rows, "User-defined", text);
  }
  appendStationRow(rows, "Query", s.query);
  appendStationRow(rows, "Invalid data", s.lastInvalidData);
  appendStationRow(rows, "Area", aprs_sections_d::mapped(s.area, aprs_sections_d::areaText));
  appendStationRow(rows, "Signpost", s.signpost);
}

// The kinds are listed from most to least frequent, so counts of 5 and 2 come out as "×5" and then
// "×2" after their names. With no counts the text stays empty and the row is dropped.
void qelPacketRows(const QelStation& s, std::vector<QelDetailRow>& rows) {
  appendStationRow(rows, "Last data type", s.lastDataType);
  std::string kinds;
  for (const auto& [key, count] : aprs_sections_d::byCount(s.packetCounts))
    aprs_sections_d::appendPart(kinds, aprsDataTypeName(key) + " ×" + std::to_string(count), ", ");
  appendStationRow(rows, "Kinds", kinds);
  appendStationRow(rows, "Received", aprs_sections_d::dateText(s.received));
  appendStationRow(rows, "Information", s.lastInformation);
}

// The name is passed separately from the station and does three jobs: it fills the name or
// callsign row, supplies the SSID and decides whether a message reads "From" or "To".
std::vector<QelDetailSection> qelDetailSections(const QelStation& station, std::string_view name,
                                                std::span<const QelAprsMessage> messages) {
  const bool isObject =
      station.kind == QelStation::Kind::object || station.kind == QelStation::Kind::item;
  std::vector<QelDetailSection> sections;
  sections.reserve(12);
  // Each section starts with its own empty row vector, so labels need to be unique only within a
  // section. "Received" can therefore appear under both Status and Packets without being numbered.
  // Rows are moved into the result, not copied.
  const auto add = [&](std::string_view title, auto&& build) {
    std::vector<QelDetailRow> rows;
    build(rows);
    if (!rows.empty()) sections.push_back({std::string(title), std::move(rows)});
  };
  // The order of these calls is the order of the sections in the result. When adding one, raise
  // the reserved count above to match; it only saves reallocation.
  add("Identity", [&](auto& rows) { qelIdentityRows(station, rows, isObject, name); });
  add("Position", [&](auto& rows) { qelPositionRows(station, rows); });
  add("Radio", [&](auto& rows) { qelRadioRows(station, rows); });
  add("Path", [&](auto& rows) { qelPathRows(station, rows); });
  add("Weather", [&](auto& rows) { qelWeatherRows(station, rows); });
  add("Telemetry", [&](auto& rows) { qelTelemetryRows(station, rows); });
  add("Status", [&](auto& rows) { qelStatusRows(station, rows); });
  add("Capabilities", [&](auto& rows) { qelCapabilityRows(station, rows); });
  add("Mic-E", [&](auto& rows) { qelMicERows(station, rows); });
  add("Messages", [&](auto& rows) { qelMessageRows(rows, messages, name); });
  add("Other", [&](auto& rows) { qelOtherRows(station, rows); });
  add("Packets", [&](auto& rows) { qelPacketRows(station, rows); });
  return sections;
}

// Relies on headingText ending with a blank and the compass point: a heading text ending in " NE"
// yields "NE". If there is no blank, npos + 1 wraps to 0 and the whole text is returned. A change
// to that format must be checked here.
std::string compassPointText(int64_t degrees) {
  const std::string heading = headingText(degrees);
  return heading.substr(heading.rfind(' ') + 1);
}

// Zero stands for no tone and is worded as such, so it differs from an absent value, which mapped
// turns into no row.
std::string toneText(double hertz) {
  if (hertz == 0) return "None";
  return qelLocaleNumberText(hertz, 1, 1) + " Hz";
}

std::string milesPerHourText(double milesPerHour) {
  return qelLocaleNumberText(milesPerHour, 0, 1) + " mph";
}

// The subtraction yields a double and the rest is evaluated from left to right, so 5 / 9 is never
// an integer division. Writing (5 / 9) would make the Celsius figure zero. For example, 50 °F
// gives 18 * 5 / 9 = 10 °C.
std::string temperatureFahrenheitCelsiusText(double fahrenheit) {
  return qelLocaleNumberText(fahrenheit, 0, 1) + " °F (" +
         qelLocaleNumberText((fahrenheit - 32) * 5 / 9, 1, 1) + " °C)";
}

// Angles under one degree are given in minutes of arc to avoid small fractions: 0.5 becomes 30′,
// while 1.5 stays 1.5°.
std::string areaAngleText(double degrees) {
  if (degrees < 1) return qelLocaleNumberText(degrees * 60, 0, 1) + "′";
  return qelLocaleNumberText(degrees, 0, 2) + "°";
}
