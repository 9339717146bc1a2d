// AIRMET, SIGMET, convective SIGMET and CWA headers, and the G-AIRMET helpers.

#include <cmath>

#include "common/text.h"
#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_advisory_texts_detail {

using namespace qel_fisb_text_rules;

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Bytes from 0x80 up count as word characters, so a number followed directly by a non-ASCII letter
// does not pass as ending at a word end.
bool isWordChar(char c) {
  return isUpper(c) || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Gives 0 when `at` is at or past the end, so callers need no bounds check.
size_t upperRun(std::string_view s, size_t at) {
  size_t end = at;
  while (end < s.size() && isUpper(s[end])) ++end;
  return end - at;
}

// The length of the series that starts at `at`, or 0: "AIRMET <letters>", "SIGMET <letters>
// <digits>", "CONVECTIVE SIGMET <digits>[EWC]", "<3 letters>[digit] CWA <3 digits>" at a word end.
size_t seriesAt(std::string_view s, size_t at) {
  const std::string_view r = s.substr(at);
  // 7 is the length of the prefix: "AIRMET SIERRA" gives 7 + 6 = 13.
  if (startsWith(r, "AIRMET ")) {
    const size_t n = upperRun(r, 7);
    if (n > 0) return 7 + n;
  }
  // "SIGMET NOVEMBER 3" gives 8 + 8 + 1 = 17; without the number it is no series.
  if (startsWith(r, "SIGMET ")) {
    const size_t n = upperRun(r, 7);
    if (n > 0 && 7 + n < r.size() && r[7 + n] == ' ') {
      const size_t d = digitRun(r, 8 + n).size();
      if (d > 0) return 8 + n + d;
    }
  }
  if (startsWith(r, "CONVECTIVE SIGMET ")) {
    const size_t d = digitRun(r, 18).size();
    if (d > 0) {
      size_t end = 18 + d;
      if (end < r.size() && (r[end] == 'E' || r[end] == 'W' || r[end] == 'C')) ++end;
      return end;
    }
  }
  if (upperRun(r, 0) >= 3 && isUpper(r[0]) && isUpper(r[1]) && isUpper(r[2])) {
    // With a digit after the three letters the rest starts at 4, else at 3: "ZTL1 CWA 102" gives
    // 12 and "ZTL CWA 102" gives 11. "ZTL CWA 1023" gives 0, as the number must have exactly three
    // digits.
    for (const size_t letters : {size_t(4), size_t(3)}) {
      size_t p = 3;
      if (letters == 4) {
        if (r.size() <= 3 || !isDigit(r[3])) continue;
        p = 4;
      }
      if (!startsWith(r.substr(p), " CWA ")) continue;
      p += 5;
      if (r.size() >= p + 3 && isDigit(r[p]) && isDigit(r[p + 1]) && isDigit(r[p + 2]) &&
          (r.size() == p + 3 || !isWordChar(r[p + 3])))
        return p + 3;
    }
  }
  return 0;
}

}  // namespace fisb_advisory_texts_detail

std::optional<QelAdvisory> QelFisbTextDecoder::parseAdvisory(std::string_view text, QelDate reference) {
  using namespace fisb_advisory_texts_detail;
  const std::string t = joinedLines(text);
  const auto w = words(t);
  if (w.empty()) return std::nullopt;
  QelAdvisory advisory;
  advisory.type = std::string(w[0]);
  // `k` is the index of the issue time: 2 after an office, 1 when the time follows the type
  // directly.
  size_t k = 2;
  if (w.size() > 1) {
    if (w[1].size() == 6 && allDigits(w[1]))
      k = 1;
    else
      advisory.office = std::string(w[1]);
  }
  if (k < w.size() && w[k].size() == 6 && allDigits(w[k])) {
    advisory.issuedText = std::string(w[k]);
    advisory.issued = parseGroupTime(w[k], reference);
  }
  // The series is sought only after the issue time; otherwise "AIRMET KBOS 151445 AIRMET SIERRA"
  // would yield "AIRMET KBOS". Joining with single spaces suits the patterns of seriesAt.
  std::string r;
  for (size_t i = k + 1; i < w.size(); ++i) {
    if (!r.empty()) r += ' ';
    r += w[i];
  }
  for (size_t i = 0; i < r.size(); ++i) {
    // The pattern's alternatives start with a capital letter.
    if (!isUpper(r[i])) continue;
    if (const size_t n = seriesAt(r, i)) {
      advisory.series = r.substr(i, n);
      break;
    }
  }
  const std::string_view all = t;
  if (const size_t at = all.find("UPDT "); at != std::string_view::npos) {
    const auto run = digitRun(all, at + 5);
    if (!run.empty()) advisory.update = wholeNumber(run);
  }
  if (const size_t at = all.find("VALID UNTIL "); at != std::string_view::npos) {
    const auto run = digitRun(all, at + 12);
    // A longer run is cut to six digits; a shorter one leaves the end time unset.
    if (run.size() >= 6) {
      advisory.validUntilText = std::string(run.substr(0, 6));
      advisory.validUntil = parseGroupTime(run.substr(0, 6), reference);
    }
    // The hazard is the text between the first " FOR " and "VALID UNTIL": "FOR IFR VALID UNTIL"
    // gives "IFR". Without "VALID UNTIL" it stays unset.
    const size_t forAt = all.substr(0, at).find(" FOR ");
    if (forAt != std::string_view::npos)
      advisory.hazard = std::string(trimmedWithNewlines(all.substr(forAt + 5, at - forAt - 5)));
  }
  return advisory;
}

std::vector<std::string> QelFisbTextDecoder::qualifierNames(const std::optional<std::vector<uint8_t>>& qualifiers) {
  return qelFisbQualifierNames(qualifiers);
}

// Equal times give 6. Otherwise the UTC hour of `stop` decides: 15:00 gives 3, 18:00 gives 0, and
// 16:00 gives none.
std::optional<int> QelFisbTextDecoder::gAirmetForecastHours(std::optional<QelDate> start, std::optional<QelDate> stop) {
  if (!start || !stop) return std::nullopt;
  if (*start == *stop) return 6;
  const auto whole = qelExactInt64(std::floor(stop->unixSeconds()));
  if (!whole) return std::nullopt;
  const int64_t seconds = *whole;
  // The second remainder keeps times before 1970 in 0 to 86399.
  const int64_t ofDay = ((seconds % 86400) + 86400) % 86400;
  // Only whole hours pass; seconds are ignored.
  if ((ofDay / 60) % 60 != 0) return std::nullopt;
  const int64_t r = (ofDay / 3600) % 6;
  if (r == 0 || r == 3) return int(r);
  return std::nullopt;
}
