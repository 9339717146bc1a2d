// NOTAM, SUA schedule and FIS-B outage texts.

#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_notam_texts_detail {

using namespace qel_fisb_text_rules;

// The views point into the searched text, so a Range must not outlive it.
struct Range {
  std::string_view start, end;
  bool estimated = false;
};

// The first "<10 digits>-<10 digits or PERM>[EST]" in the text.
std::optional<Range> firstValidityRange(std::string_view text) {
  // Fifteen characters is the shortest range: ten digits, a dash and PERM. In a longer run of
  // digits the scan moves on until the last ten stand before the dash.
  for (size_t i = 0; i + 15 <= text.size(); ++i) {
    if (!isDigit(text[i])) continue;
    const std::string_view start = text.substr(i, 10);
    if (start.size() != 10 || !allDigits(start) || i + 10 >= text.size() || text[i + 10] != '-') continue;
    const std::string_view rest = text.substr(i + 11);
    std::string_view end;
    if (rest.size() >= 10 && allDigits(rest.substr(0, 10)))
      end = rest.substr(0, 10);
    else if (startsWith(rest, "PERM"))
      end = rest.substr(0, 4);
    else
      continue;
    return Range{start, end, startsWith(rest.substr(end.size()), "EST")};
  }
  return std::nullopt;
}

// An index past the end gives nothing, so callers need not check the word count first.
std::optional<std::string> wordAt(const std::vector<std::string_view>& words, size_t i) {
  if (i < words.size()) return std::string(words[i]);
  return std::nullopt;
}

}  // namespace fisb_notam_texts_detail

// Takes the type from the first word, other fields by word position, the validity range by search
// and, for airspace notices, the area and altitude. The views in t, w and range point into joined,
// which must live to the end; stored text is copied out of it.
std::optional<QelNotam> QelFisbTextDecoder::parseNotam(std::string_view input) {
  using namespace fisb_notam_texts_detail;
  const std::string joined = joinedLines(input);
  const std::string_view t = qelTrimSpacesAndTabs(joined);
  const auto w = words(t);
  if (w.empty() || !startsWith(w[0], "NOTAM-")) return std::nullopt;
  QelNotam notam;
  notam.type = std::string(w[0].substr(6));
  if (notam.type == "TFR") {
    // For a TFR the second word serves as both identifier and number; the issue time, body and
    // accountable fields stay unset.
    notam.identifier = notam.number = wordAt(w, 1);
  } else {
    notam.identifier = wordAt(w, 1);
    if (w.size() > 2 && endsWith(w[2], "Z")) notam.issuedText = std::string(w[2].substr(0, w[2].size() - 1));
    const size_t bang = t.find('!');
    if (bang != std::string_view::npos) {
      // The body keeps the "!" but the words are counted after it: "!ABC 01/002 XYZ RWY" gives
      // accountable ABC, number 01/002, affected XYZ and keyword RWY.
      notam.body = std::string(t.substr(bang));
      const auto r = words(t.substr(bang + 1));
      notam.accountable = wordAt(r, 0);
      notam.number = wordAt(r, 1);
      notam.affected = wordAt(r, 2);
      notam.keyword = wordAt(r, 3);
    }
  }
  if (const auto range = firstValidityRange(t)) {
    notam.startText = std::string(range->start);
    notam.endText = std::string(range->end);
    notam.start = parseTenDigitTime(range->start);
    // PERM stays in endText but is no time, so it sets the flag and leaves end unset.
    if (range->end == "PERM")
      notam.isPermanent = true;
    else
      notam.end = parseTenDigitTime(range->end);
    notam.isEstimatedEnd = range->estimated;
  }
  if (notam.type == "TRA" || notam.type == "TMOA" || (notam.accountable && startsWith(*notam.accountable, "SUA"))) {
    // The airspace lies between "AIRSPACE " and " ACT ", and the altitude between " ACT " and the
    // start of the validity range. "AIRSPACE R1 ACT SFC-5000FT" followed by the range gives R1 and
    // SFC-5000FT.
    const size_t airspaceAt = t.find("AIRSPACE ");
    if (airspaceAt != std::string_view::npos) {
      const size_t from = airspaceAt + 9;
      const size_t actAt = t.find(" ACT ", from);
      if (actAt != std::string_view::npos) {
        std::string_view a = t.substr(from, actAt - from);
        constexpr std::string_view kGoggles = "LGT OUT/NIGHT VISION GOGGLE TRAINING ";
        if (startsWith(a, kGoggles)) a.remove_prefix(kGoggles.size());
        notam.airspace = std::string(a);
        const std::string_view u = t.substr(actAt + 5);
        if (!notam.startText) {
          notam.altitudeText = std::string(u);
        } else {
          // If the start time does not follow a blank here, cut is npos and the whole rest is
          // kept.
          const size_t cut = u.find(" " + *notam.startText);
          notam.altitudeText = std::string(u.substr(0, cut));
        }
      }
    }
  }
  return notam;
}

// The position between the bars alone gives a field its meaning, so a new field in the middle
// would shift those after it.
std::optional<QelSuaSchedule> QelFisbTextDecoder::parseSua(std::string_view text) {
  using namespace qel_fisb_text_rules;
  const auto f = split(trimmedWithNewlines(text), '|', true);
  if (!startsWith(f[0], "SUA")) return std::nullopt;
  QelSuaSchedule sua;
  const auto h = words(f[0]);
  if (h.size() >= 2) sua.validText = std::string(h[1]);
  if (h.size() >= 3) {
    // The schedule id may contain blanks, so the header words from the third on are rejoined with
    // single blanks.
    std::string id(h[2]);
    for (size_t i = 3; i < h.size(); ++i) id += " " + std::string(h[i]);
    sua.scheduleId = id;
  }
  // A field past the end and a blank one look the same to callers: unset.
  const auto field = [&](size_t i) -> std::optional<std::string> {
    if (i >= f.size()) return std::nullopt;
    const std::string_view trimmed = qelTrimSpacesAndTabs(f[i]);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  };
  sua.airspaceId = field(1);
  sua.status = field(2);
  sua.airspaceType = field(3);
  sua.name = field(4);
  sua.startText = field(5);
  sua.endText = field(6);
  if (sua.startText) sua.start = parseTenDigitTime(*sua.startText);
  if (sua.endText) sua.end = parseTenDigitTime(*sua.endText);
  // "180" gives 18000; text that is no whole number gives nothing.
  const auto altitude = [&](size_t i) -> std::optional<int64_t> {
    const auto value = field(i);
    if (!value) return std::nullopt;
    const auto n = wholeNumber(*value);
    // Hundreds of feet; a value whose feet would not fit is no altitude.
    if (!n || *n > INT64_MAX / 100 || *n < INT64_MIN / 100) return std::nullopt;
    return *n * 100;
  };
  sua.lowAltitude = altitude(7);
  sua.highAltitude = altitude(8);
  sua.separationRule = field(9);
  sua.shapeDefined = field(10);
  sua.nfdcId = field(11);
  sua.nfdcName = field(12);
  sua.dafifId = field(13);
  sua.dafifName = field(14);
  return sua;
}

// The pieces are read by position from a joined copy, while the report keeps the text as received.
std::optional<QelFisbUnavailable> QelFisbTextDecoder::parseUnavailable(std::string_view text, QelDate reference) {
  using namespace qel_fisb_text_rules;
  const std::string joined = joinedLines(text);
  std::string t(qelTrimSpacesAndTabs(joined));
  if (!startsWith(t, "FIS-B")) return std::nullopt;
  constexpr std::string_view kOutage = "FIS-B SERVICE OUTAGE ";
  // Dropping the words SERVICE OUTAGE puts the time in the second piece for both wordings. The
  // string must not change after this, since the pieces are views into it.
  if (startsWith(t, kOutage)) t = "FIS-B " + t.substr(kOutage.size());
  // At most four pieces: the fourth is the rest after the third separating blank.
  std::vector<std::string_view> p;
  const std::string_view all = t;
  size_t i = 0;
  while (i < all.size() && p.size() < 3) {
    const size_t end = all.find(' ', i);
    const std::string_view piece = all.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!piece.empty()) p.push_back(piece);
    if (end == std::string_view::npos) {
      i = all.size();
      break;
    }
    i = end + 1;
  }
  if (p.size() == 3 && i < all.size()) p.push_back(all.substr(i));
  QelFisbUnavailable outage;
  outage.text = std::string(text);
  if (p.size() > 1 && endsWith(p[1], "Z")) {
    outage.issuedText = std::string(p[1].substr(0, p[1].size() - 1));
    outage.issued = parseGroupTime(p[1], reference);
  }
  if (p.size() > 2)
    for (const auto centre : split(p[2], ',', false)) outage.centers.emplace_back(centre);
  if (p.size() > 3) {
    const size_t at = p[3].find(" PRODUCT");
    // "ABC PRODUCT" gives "ABC"; without the marker the product stays unset.
    if (at != std::string_view::npos) outage.product = std::string(p[3].substr(0, at));
  }
  return outage;
}
