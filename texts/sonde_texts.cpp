/*
 * Derives the names and short status lines of a radiosonde from its record. Model, maker and
 * serial rules compare an upper-case copy of the type, so matching ignores case while texts passed
 * through keep their spelling. The summary builds on the model name, and the traffic detail on
 * `qelFlightStateText`, which ranks encryption, landing, phase and climb rate. The map label reads
 * altitude and phase itself. Missing fields shorten a text or make it absent.
 */
#include "texts/sonde_texts.h"

#include <cmath>
#include <initializer_list>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/lookup_links.h"
#include "texts/sonde_formats.h"

namespace sonde_texts_detail {

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (text.starts_with(prefix)) return true;
  return false;
}

bool equalsAny(std::string_view text, std::initializer_list<std::string_view> values) {
  for (std::string_view value : values)
    if (text == value) return true;
  return false;
}

// Drops the first `count` characters (code points) of UTF-8 text.
std::string_view dropCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  while (count > 0 && i < text.size()) {
    // Steps over a lead byte and then its continuation bytes, so the cut can't fall inside a
    // character. Text shorter than `count` gives an empty view.
    ++i;
    while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return text.substr(i);
}

std::string withSubtype(const std::optional<std::string>& subtype, std::string_view otherwise) {
  return subtype ? *subtype : std::string(otherwise);
}

}  // namespace sonde_texts_detail

namespace stx = sonde_texts_detail;

std::optional<std::string> sondeModelName(const std::optional<std::string>& type,
                                          const std::optional<std::string>& subtype) {
  // Without a type the subtype, if there is one, serves as the model.
  if (!type) return subtype;
  const std::string upper = qelAsciiUpper(*type);
  // These families are matched by prefix, and the subtype is preferred because it names the exact
  // model; without one the type comes back as given.
  if (stx::startsWithAny(upper, {"RS41", "RS92"})) return stx::withSubtype(subtype, *type);
  if (upper == "PS15") return "PS-15";
  if (upper == "LMS6") return "LMS6-403";
  if (upper == "MK2LMS") return "LMS6-1680";
  if (upper == "IMET") return stx::withSubtype(subtype, "iMet-4");
  if (upper == "IMET5") return stx::withSubtype(subtype, "iMet-5x");
  if (upper == "MEISEI") {
    if (!subtype) return "Meisei";
    // The subtype is looked up as if it were a type, so "IMS100" becomes "iMS-100". Passing no
    // subtype ends the recursion after this one step.
    return sondeModelName(subtype, std::nullopt);
  }
  if (upper == "IMS100") return "iMS-100";
  if (upper == "RS11G") return "RS-11G";
  if (upper == "MRZ") return stx::withSubtype(subtype, "MRZ");
  if (upper == "WXR301") return "WxR-301D";
  if (upper == "WXRPN9") return "WxR-301D-5k";
  if (upper == "CF6") return "CF-06";
  if (upper == "GTH") return "GTH6";
  if (upper == "SRSC50") return "SRS-C50";
  return type;
}

std::optional<std::string> sondeMakerName(const std::optional<std::string>& type) {
  if (!type) return std::nullopt;
  const std::string u = qelAsciiUpper(*type);
  // Prefixes cover whole families, while exact matches are used for single type names. A type that
  // fits none of the tests gives no maker.
  if (stx::startsWithAny(u, {"RS41", "RS92"}) || stx::equalsAny(u, {"RD94", "RD41", "RD94RD41"}))
    return "Vaisala";
  if (u.starts_with("DFM") || u == "PS15") return "Graw";
  if (stx::startsWithAny(u, {"M10", "M20"})) return "Meteomodem";
  if (u.starts_with("LMS6") || u == "MK2LMS") return "Lockheed Martin";
  if (u.starts_with("IMET")) return "Intermet Systems";
  if (stx::equalsAny(u, {"MEISEI", "IMS100", "RS11G"})) return "Meisei";
  if (u.starts_with("MRZ")) return "Meteo-Radiy";
  if (u == "MTS01") return "Meteosis";
  if (u.starts_with("WXR")) return "Weathex";
  if (u.starts_with("CF6")) return "Changfeng";
  if (u.starts_with("GTH")) return "Changwang";
  if (u == "SRSC50") return "Meteolabor";
  return std::nullopt;
}

std::string dfmCodeText(std::string_view code) {
  // The "0x" is upper-cased too, hence the "0X" in the comparisons. The output keeps the original
  // spelling: "0xa" reads "0xa (DFM09 or DFM17)", and an unknown code gets no hint.
  const std::string upper = qelAsciiUpper(code);
  std::string_view hint;
  if (upper == "0X6")
    hint = " (DFM06)";
  else if (upper == "0XA")
    hint = " (DFM09 or DFM17)";
  else if (upper == "0XB")
    hint = " (DFM17)";
  else if (upper == "0XC")
    hint = " (DFM09P)";
  else if (upper == "0XD")
    hint = " (DFM17P)";
  else if (upper == "0X7" || upper == "0X8")
    hint = " (PS-15)";
  std::string out(code);
  out += hint;
  return out;
}

std::string sondeLookupSerial(std::string_view serial, const std::optional<std::string>& type) {
  const std::string u = type ? qelAsciiUpper(*type) : std::string();
  // For these types a "-" is part of the serial, so they must return before the cutting below.
  if (stx::startsWithAny(u, {"RS41", "RS92", "RD94", "RD41", "CF6", "GTH", "SRSC50"}))
    return std::string(serial);
  // Also guarantees that the search for the first "-" further down succeeds.
  if (serial.find('-') == std::string_view::npos) return std::string(serial);
  // Only the four-character prefix goes, as later hyphens belong to the serial: "M10-910-2-12345"
  // gives "910-2-12345". The serial's own prefix is enough when the type is missing.
  if (stx::startsWithAny(u, {"M10", "M20", "MRZ"}) ||
      stx::startsWithAny(serial, {"M10-", "M20-", "MRZ-"}))
    return std::string(stx::dropCharacters(serial, 4));
  // The text between the first and the second "-" (or the end).
  const size_t first = serial.find('-');
  // In "DFM-19012345-X" the hyphens are at 3 and 12, so 12 - 3 - 1 = 8 characters are kept:
  // "19012345".
  const size_t second = serial.find('-', first + 1);
  return std::string(serial.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

std::optional<std::string> sondeLookupURL(std::string_view serial, std::string_view siteBaseUrl) {
  auto base = qelLookupBase(siteBaseUrl);
  if (!base) return std::nullopt;
  std::vector<QelLookupLink> link;
  appendLookupLink(link, {}, *base + "/" + qelLinkSafeText(serial, "-_"));
  // The helper may add no link, so the list is checked before `front` is used.
  if (link.empty()) return std::nullopt;
  return std::move(link.front().url);
}

std::optional<std::string> qelSummary(const QelSonde& sonde) {
  auto model = sondeModelName(sonde.type, sonde.subtype);
  if (!sonde.frequency) return model;
  std::string frequency = frequencyText(*sonde.frequency);
  if (!model) return frequency;
  return *model + " · " + frequency;
}

std::optional<std::string> qelFlightStateText(const QelSonde& sonde) {
  // Encryption outranks the phase, so an encrypted sonde reads "Encrypted" even after landing.
  if (sonde.isEncrypted == true) return "Encrypted";
  if (sonde.phase == QelSonde::Phase::landed) return "Landed";
  // The derived rate is preferred; the record's vertical speed stands in when there is none.
  const std::optional<double> climb = sonde.ascentRate ? sonde.ascentRate : sonde.verticalSpeed;
  if (sonde.phase == QelSonde::Phase::descending) {
    if (!climb) return "Descending";
    // The word gives the direction, so the sign is dropped.
    return "Descending " + fixedDecimalText(std::fabs(*climb), 1, " m/s");
  }
  if (!climb) {
    if (sonde.phase == QelSonde::Phase::ascending) return "Ascending";
    return std::nullopt;
  }
  // From here the rate decides, even if the phase says ascending. Both limits are inclusive: 0.5
  // reads "Climbing", -0.7 reads "Sinking 0.7 m/s", and 0.4 reads "Level".
  if (*climb >= 0.5) return "Climbing " + fixedDecimalText(*climb, 1, " m/s");
  if (*climb <= -0.5) return "Sinking " + fixedDecimalText(-*climb, 1, " m/s");
  return "Level";
}

std::optional<std::string> qelTrafficDetail(const QelSonde& sonde) {
  std::string out;
  // A landed sonde shows its state without an altitude.
  if (sonde.altitude && sonde.phase != QelSonde::Phase::landed)
    out = feetAndKilometresText(*sonde.altitude);
  if (auto state = qelFlightStateText(sonde)) {
    if (!out.empty()) out += " · ";
    out += *state;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> qelMapLabel(const QelSonde& sonde) {
  // Tested before the altitude, so a landed sonde is labelled even if its height is unknown.
  if (sonde.phase == QelSonde::Phase::landed) return "Landed";
  if (!sonde.altitude) return std::nullopt;
  std::string out = kilometresText(*sonde.altitude);
  if (sonde.phase == QelSonde::Phase::ascending)
    out += " ↑";
  else if (sonde.phase == QelSonde::Phase::descending)
    out += " ↓";
  return out;
}
