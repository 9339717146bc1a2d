/*
 * Turns one decoded ACARS or VDL2 message into the category and short strings of its row. The
 * sender, tag, summary and category functions each run through a chain of tests in which the first
 * match returns, so the order of the tests decides whenever a message fits more than one. The
 * summary line and the tag fall back on the name tables further down when the message has no
 * better content. Nothing is kept between calls: the statics are constant tables, and the results
 * are built from the message passed in.
 */
#include "texts/datalink_texts.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/json_value.h"
#include "common/text.h"
#include "texts/datalink_summary_texts.h"
#include "texts/display_formats.h"

namespace datalink_texts_detail {

// A middle dot between two blanks, as UTF-8 bytes; it separates the parts of tags and summaries.
constexpr std::string_view kDot = " \xC2\xB7 ";

bool hasLayer(const QelDatalinkMessage& message, std::string_view name) {
  return std::find(message.layers.begin(), message.layers.end(), name) != message.layers.end();
}

// An absent value matches none of the options.
bool isOneOf(const std::optional<std::string>& value, std::initializer_list<std::string_view> options) {
  return value && std::find(options.begin(), options.end(), *value) != options.end();
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and pass
// as ASCII.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters, numbers and the underscore make words, as a regular expression's \b reads them.
bool isWordCodePoint(char32_t c) { return c == '_' || qelIsUnicodeLetter(c) || qelIsUnicodeNumber(c); }

// The code point that ends just before `end`.
char32_t codePointBefore(std::string_view text, size_t end) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the code point.
  // `end` must be at least 1, or the subtraction wraps around; hasWeatherWord checks this before
  // it calls.
  size_t lead = end - 1;
  while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
  return qelNextCodePoint(text, lead);
}

// A whole weather word (METAR, SPECI, TAF, ATIS) anywhere in the text, in any letter case.
bool hasWeatherWord(std::string_view text) {
  // Tries each byte position as the start of a word and then looks at the neighbours on both
  // sides. "METAR EGLL" and "D-ATIS" match, since a blank and a hyphen are no word characters;
  // "METARS" and "DATIS" do not.
  static constexpr std::string_view kWords[] = {"METAR", "SPECI", "TAF", "ATIS"};
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (size_t at = 0; at < text.size(); ++at) {
    const char first = upper(text[at]);
    // A cheap test on the first letter spares most positions the loop over the words.
    if (first != 'M' && first != 'S' && first != 'T' && first != 'A') continue;
    for (const std::string_view word : kWords) {
      // The length check keeps text[at + k] below inside the text.
      if (first != word.front() || text.size() - at < word.size()) continue;
      bool same = true;
      for (size_t k = 1; k < word.size() && same; ++k) same = upper(text[at + k]) == word[k];
      if (!same) continue;
      // The neighbours are decoded as whole code points, so an accented letter next to the word
      // also counts as part of a longer word.
      if (at > 0 && isWordCodePoint(codePointBefore(text, at))) continue;
      size_t after = at + word.size();
      if (after < text.size() && isWordCodePoint(qelNextCodePoint(text, after))) continue;
      return true;
    }
  }
  return false;
}

// Underscores and hyphens read as blanks ("single_transfer" -> "single transfer").
std::string spacedName(std::string_view name) {
  std::string out(name);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
  return out;
}

// The first line with something on it, spaces and tabs trimmed; lines end at every kind of line
// break.
std::optional<std::string> firstTextLine(std::string_view text) {
  // `next` is where the following line starts. It stays one past the end of the text when no break
  // is found, which ends the outer loop after the last line. For "\r\n AB\t\nCD" the first line is
  // empty, so the second is taken and trimmed to "AB".
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    size_t next = text.size() + 1;
    while (end < text.size()) {
      const auto byte = static_cast<unsigned char>(text[end]);
      if (byte == '\n' || byte == '\v' || byte == '\f') {
        next = end + 1;
        break;
      }
      if (byte == '\r') {
        // A carriage return and the line feed after it are one break.
        next = end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
        break;
      }
      // U+0085, next line, is the bytes C2 85 in UTF-8.
      if (byte == 0xC2 && end + 1 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x85) {
        next = end + 2;
        break;
      }
      // U+2028 and U+2029, the line and paragraph separators, are E2 80 A8 and E2 80 A9.
      if (byte == 0xE2 && end + 2 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[end + 2]) == 0xA8 || static_cast<unsigned char>(text[end + 2]) == 0xA9)) {
        next = end + 3;
        break;
      }
      ++end;
    }
    const std::string_view kept = qelTrimSpacesAndTabs(text.substr(start, end - start));
    if (!kept.empty()) return std::string(kept);
    start = next;
  }
  return std::nullopt;
}

// Parses the raw line again to read vdl2, avlc, xid, type_descr. `value` points into `parsed`, so
// the text is copied out before that goes out of scope. A line that does not parse, a missing step
// or a value that is no string gives nothing.
std::optional<std::string> xidDescription(const QelDatalinkMessage& message) {
  const auto parsed = QelJsonValue::parse(message.line);
  if (!parsed) return std::nullopt;
  const QelJsonValue* value = &*parsed;
  for (const std::string_view key : {"vdl2", "avlc", "xid", "type_descr"}) {
    value = value->find(key);
    if (!value) return std::nullopt;
  }
  if (!value->isString()) return std::nullopt;
  return std::string(value->text());
}

std::optional<std::string> oooiSummary(const QelDatalinkMessage& m) {
  // Airports alone make no summary; at least one of the four times must be present.
  if (!m.gateOut && !m.wheelsOff && !m.wheelsOn && !m.gateIn) return std::nullopt;
  std::vector<std::string> parts;
  // In the order of a flight, unlike qelLatestEventText, which looks from the end. Gate out 1102,
  // wheels off 1115, departure EGLL and destination KJFK give "OUT 11:02 · OFF 11:15 · EGLL →
  // KJFK".
  const std::pair<const char*, const std::optional<std::string>*> times[] = {
      {"OUT", &m.gateOut}, {"OFF", &m.wheelsOff}, {"ON", &m.wheelsOn}, {"IN", &m.gateIn}};
  for (const auto& [word, time] : times)
    if (*time) parts.push_back(std::string(word) + " " + oooiClockText(**time));
  std::vector<std::string> route;
  // With only one of the airports known, it stands alone without an arrow.
  if (m.departure) route.push_back(*m.departure);
  if (m.destinationAirport) route.push_back(*m.destinationAirport);
  if (!route.empty()) parts.push_back(qelJoined(route, " \xE2\x86\x92 "));
  return qelJoined(parts, kDot);
}

std::string adscSummary(const QelAdscReport& report) {
  // A position needs both coordinates; with one missing, the report is described by its other
  // tags.
  if (!report.latitude || !report.longitude) {
    if (report.otherTags.empty()) return "ADS-C";
    std::vector<std::string> tags;
    for (const auto& tag : report.otherTags) tags.push_back(spacedName(tag));
    return "ADS-C " + qelJoined(tags, ", ");
  }
  std::string out = "Position " + qelLocaleNumberText(*report.latitude, 2, 2) + ", " +
                    qelLocaleNumberText(*report.longitude, 2, 2);
  if (report.altitude) out += " at " + altitudeText(*report.altitude);
  // Coordinates outside the globe or a negative accuracy mark the position as unusable, but it is
  // still shown. A latitude of 90 passes, 90.5 gets the remark.
  if (std::fabs(*report.latitude) > 90 || std::fabs(*report.longitude) > 180 ||
      (report.positionAccuracy && *report.positionAccuracy < 0))
    out += " (navigation lost)";
  return out;
}

std::string mediaAdvisorySummary(const QelMediaAdvisory& advisory) {
  // The link's name comes first, then its code, then a plain word, so the line always has a
  // subject.
  std::string out = advisory.currentLink       ? *advisory.currentLink
                    : advisory.currentLinkCode ? *advisory.currentLinkCode
                                               : std::string("Link");
  // Only a value equal to false reads as lost.
  out += advisory.established == false ? " lost" : " established";
  if (advisory.time) out += " " + *advisory.time;
  if (!advisory.availableLinks.empty()) out += " \xC2\xB7 has " + qelJoined(advisory.availableLinks, ", ");
  return out;
}

// Counts what the free-text test needs: characters, lower-case letters and whether a blank is
// among them.
struct TextShape {
  // Characters as a reader sees them (grapheme clusters), not bytes.
  size_t characters = 0;
  size_t lowercaseLetters = 0;
  // Only the plain space sets this; tabs and line breaks do not.
  bool hasBlank = false;
};

TextShape shapeOf(std::string_view text) {
  TextShape shape;
  // In ASCII each byte is one character, except that CR LF forms a single grapheme cluster. A text
  // with a carriage return therefore takes the slower path, so that both paths count alike:
  // "ab\r\n" is 3 characters in 4 bytes.
  if (isAscii(text) && text.find('\r') == std::string_view::npos) {
    shape.characters = text.size();
    for (const char c : text) {
      if (c >= 'a' && c <= 'z') ++shape.lowercaseLetters;
      if (c == ' ') shape.hasBlank = true;
    }
    return shape;
  }
  for (const std::string_view character : qelGraphemeClusters(text)) {
    ++shape.characters;
    size_t i = 0;
    // The first code point stands for the whole character, so an "e" followed by a combining
    // accent counts as one lower-case letter.
    const char32_t first = qelNextCodePoint(character, i);
    if (qelIsUnicodeLetter(first) && qelIsUnicodeLowercase(first)) ++shape.lowercaseLetters;
    if (character == " ") shape.hasBlank = true;
  }
  return shape;
}

}  // namespace datalink_texts_detail

bool qelDatalinkIsFreeText(const QelDatalinkMessage& message) {
  if (!message.text) return false;
  const auto shape = datalink_texts_detail::shapeOf(*message.text);
  // All three conditions must hold, and the limits themselves pass: "Pls call ops now" has 16
  // characters, 12 lower-case letters and blanks, so it is free text. The same words in capitals
  // are not.
  return shape.characters >= 16 && shape.lowercaseLetters >= 12 && shape.hasBlank;
}

QelDatalinkCategory qelDatalinkCategory(const QelDatalinkMessage& m) {
  using namespace datalink_texts_detail;
  using namespace std::string_view_literals;
  using C = QelDatalinkCategory;
  // A VDL2 frame without an ACARS layer is decided in this block by its layers and contents. One
  // that carries ACARS goes on to the label tests below, like a message from an ACARS link.
  if (m.link == QelDatalinkMessage::Link::vdl2) {
    // One pass over the layers answers the three questions of a frame.
    bool acars = false, management = false, atn = false;
    for (const std::string& name : m.layers) {
      const std::string_view layer = name;
      if (layer == "acars"sv) acars = true;
      else if (layer == "context_mgmt"sv || layer == "adsc_v2"sv) management = true;
      else if (layer == "x25"sv || layer == "clnp"sv || layer == "cotp"sv || layer == "esis"sv || layer == "idrp"sv ||
               layer == "x225_spdu"sv || layer == "x227_apdu"sv)
        atn = true;
    }
    if (!acars) {
      // Tested before the ATN layers, because a frame can list both: "clnp", "cotp" and
      // "context_mgmt" together are air traffic control, not ATN.
      if (m.cpdlc || management) return C::trafficControl;
      if (m.layers.empty()) return C::linkManagement;
      return atn ? C::atn : C::linkManagement;
    }
  }
  // Every message is read for its label several times: once as a view, compared as such.
  const std::string_view label = m.label ? std::string_view(*m.label) : std::string_view();
  // The view is empty both for an absent label and for an empty one; this flag tells them apart.
  const bool hasLabel = m.label.has_value();
  if (m.mediaAdvisory) return C::linkManagement;
  if (hasLabel && (label == "SA"sv || label == "SQ"sv)) return C::linkManagement;
  // These labels win over everything below, so a "Q0" that also carries a gate time stays a link
  // test.
  if (hasLabel && (label == "_d"sv || label == "Q0"sv)) return C::emptyOrLinkTest;
  if (m.gateOut || m.wheelsOff || m.wheelsOn || m.gateIn) return C::gateAndRunwayTimes;
  // An ADS-C part without a report kind is filed under air traffic control rather than as a
  // position.
  if (m.adsc) return m.adsc->reportKind ? C::positionReport : C::trafficControl;
  if (m.cpdlc) return C::trafficControl;
  // Stands before the position labels, so a message labelled "15" with no content is not filed as
  // a position report.
  if (m.hasNoContent()) return C::emptyOrLinkTest;
  if (hasLabel && (label == "15"sv || label == "16"sv || label == "20"sv || label == "21"sv || label == "4J"sv))
    return C::positionReport;
  // Weather is looked for before the maintenance sublabels: an "H1" with sublabel "DF" whose text
  // holds the word "METAR" is weather.
  if (m.text && hasWeatherWord(*m.text)) return C::weather;
  if (hasLabel && label == "H1"sv && isOneOf(m.sublabel, {"CF", "DF"})) return C::maintenance;
  // What no earlier test claimed is split by the shape of its text alone.
  return qelDatalinkIsFreeText(m) ? C::freeText : C::airline;
}

std::string_view qelDatalinkCategoryTitle(QelDatalinkCategory category) {
  // There is no default case, so compilers can warn when a new category lacks a title. The empty
  // view after the switch is for a value outside the enumeration.
  switch (category) {
    case QelDatalinkCategory::emptyOrLinkTest: return "Empty or link test";
    case QelDatalinkCategory::gateAndRunwayTimes: return "Gate and runway times";
    case QelDatalinkCategory::positionReport: return "Position report";
    case QelDatalinkCategory::trafficControl: return "Air traffic control";
    case QelDatalinkCategory::weather: return "Weather";
    case QelDatalinkCategory::maintenance: return "Maintenance";
    case QelDatalinkCategory::freeText: return "Free text";
    case QelDatalinkCategory::airline: return "Airline";
    case QelDatalinkCategory::linkManagement: return "Link management";
    case QelDatalinkCategory::atn: return "ATN";
  }
  return {};
}

std::string qelDatalinkSenderTitle(const QelDatalinkMessage& m) {
  if (m.registration && !m.registration->empty()) return *m.registration;
  if (m.flight) {
    // Trimmed first, so a flight made only of blanks is passed over and padding does not reach the
    // title.
    const std::string_view flight = qelTrimSpacesAndTabs(*m.flight);
    if (!flight.empty()) return std::string(flight);
  }
  // A frame may name an address as an empty text; the title is never empty.
  if (m.frameAddress && !m.frameAddress->empty()) return *m.frameAddress;
  if (m.aircraftAddress && !m.aircraftAddress->empty()) return *m.aircraftAddress;
  if (m.source && !m.source->address.empty()) return m.source->address;
  return m.link == QelDatalinkMessage::Link::vdl2 ? "VDL2" : "ACARS";
}

std::string qelDatalinkKindTag(const QelDatalinkMessage& m) {
  using datalink_texts_detail::hasLayer;
  // A label decides the tag even when the message has other layers; the tests below are for
  // messages without one.
  if (m.label) {
    std::vector<std::string> parts{*m.label};
    if (m.sublabel) parts.push_back(*m.sublabel);
    if (m.mfi) parts.push_back(*m.mfi);
    return qelJoined(parts, datalink_texts_detail::kDot);
  }
  // From the most specific content down to the frame itself, so a CPDLC frame that also lists
  // "x25" is tagged "CPDLC".
  if (hasLayer(m, "cpdlc")) return "CPDLC";
  if (hasLayer(m, "context_mgmt")) return "CM";
  if (hasLayer(m, "xid")) return "XID";
  if (hasLayer(m, "x25")) return "X.25";
  if (m.command) return avlcCommandAbbreviation(*m.command);
  if (m.frameType) return *m.frameType + " frame";
  return m.link == QelDatalinkMessage::Link::vdl2 ? "VDL2" : "ACARS";
}

std::string qelDatalinkSummaryText(const QelDatalinkMessage& m) {
  using namespace datalink_texts_detail;
  // Decoded contents come first, then the text, then names of the protocol parts. A branch whose
  // helper finds nothing, such as CPDLC without element text, falls through to the next.
  if (auto oooi = oooiSummary(m)) return *oooi;
  if (m.adsc) return adscSummary(*m.adsc);
  if (m.cpdlc)
    if (auto elements = m.cpdlc->elementsText()) return *elements;
  if (m.mediaAdvisory) return mediaAdvisorySummary(*m.mediaAdvisory);
  if (m.text)
    if (auto line = firstTextLine(*m.text)) return *line;
  if (m.miam) return "MIAM " + spacedName(*m.miam);
  if (hasLayer(m, "xid")) return xidDescription(m).value_or("Link management (XID)");
  // Layer names are used only for a VDL2 frame with two or more layers and no ACARS; the rest are
  // described by command or label.
  if (m.layers.size() < 2 || m.link != QelDatalinkMessage::Link::vdl2 || hasLayer(m, "acars")) {
    if (m.command) return *m.command;
    if (m.label) return acarsLabelName(*m.label);
    return "No text";
  }
  std::vector<std::string> names;
  // Starts at 1 to leave out the first layer; the size check above guarantees a name to show. The
  // layers "avlc", "x25", "clnp" give "X.25 · CLNP".
  for (size_t i = 1; i < m.layers.size(); ++i) names.push_back(datalinkLayerName(m.layers[i]));
  return qelJoined(names, kDot);
}

std::string acarsLabelName(std::string_view label) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"_d", "No message to send"},
      {"Q0", "Link test"},
      {"SQ", "Ground station squitter"},
      {"SA", "Media advisory"},
      {"MA", "MIAM"},
      {"A6", "ADS-C"},
      {"B6", "ADS-C"},
      {"AA", "CPDLC"},
      {"BA", "CPDLC"},
      {"H1", "To or from an aircraft terminal"},
      {"5Z", "Airline designated downlink"},
      {"QA", "Out (left the gate)"},
      {"QB", "Off (took off)"},
      {"QC", "On (landed)"},
      {"QD", "In (at the gate)"},
      {"QE", "Out, with destination"},
      {"QF", "Off, with destination"},
      {"QK", "On, with destination"},
      {"Q1", "Out, off, on and in"},
      {"10", "Request or report (several formats)"},
      {"11", "Request or report (several formats)"},
      {"15", "Position report"},
      {"16", "Position report"},
      {"20", "Position report"},
      {"21", "Position report"},
      {"44", "OOOI and position"},
      {"4J", "Position and weather"},
  };
  // Exact and case-sensitive, and searched before the "8" rule, so an entry added for a label such
  // as "80" would take precedence.
  for (const auto& [code, meaning] : kLabels)
    if (code == label) return std::string(meaning);
  if (label.starts_with("8")) return "Airline defined (80 to 8~)";
  return "Label " + std::string(label);
}

std::string datalinkLayerName(std::string_view layer) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"avlc", "AVLC"},       {"acars", "ACARS"},
      {"x25", "X.25"},        {"clnp", "CLNP"},
      {"cotp", "COTP"},       {"esis", "ES-IS"},
      {"idrp", "IDRP"},       {"x225_spdu", "Session"},
      {"x227_apdu", "ACSE"},  {"cpdlc", "CPDLC"},
      {"context_mgmt", "Context management"}, {"adsc_v2", "ADS-C v2"},
      {"arinc622", "ARINC 622"}, {"adsc", "ADS-C"},
      {"media-adv", "Media advisory"}, {"miam", "MIAM"},
      {"ohma", "OHMA"},       {"xid", "XID"},
  };
  for (const auto& [code, name] : kNames)
    if (code == layer) return std::string(name);
  // An unknown layer keeps its raw name and so stays visible.
  return std::string(layer);
}

std::string avlcCommandAbbreviation(std::string_view command) {
  if (command == "Receive Ready") return "RR";
  // Both spellings of the command are accepted; the comparison is otherwise exact.
  if (command == "Receive not Ready" || command == "Receive Not Ready") return "RNR";
  if (command == "Reject") return "REJ";
  if (command == "Selective Reject") return "SREJ";
  return std::string(command);
}

std::string oooiUtcText(std::string_view time) {
  std::string clock = oooiClockText(time);
  // The text differs from the input only when a colon was put in: "1102" becomes "11:02 UTC",
  // while "11:02", having five characters, stays as it is without a zone.
  if (clock != time) clock += " UTC";
  return clock;
}
