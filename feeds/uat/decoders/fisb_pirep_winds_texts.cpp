// PIREPs and winds aloft.

#include "common/fitting_number.h"
#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_pirep_winds_texts_detail {

using namespace qel_fisb_text_rules;

// Checking against this list keeps most slashes inside a value from starting a field.
bool isFieldCode(std::string_view code) {
  for (const std::string_view c : {"OV", "TM", "FL", "TP", "SK", "WX", "TA", "WV", "TB", "IC", "RM"})
    if (c == code) return true;
  return false;
}

std::string_view trimmedBlanksAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Forecast hours by issue-hour row and valid-time column (0600, 1200, 1800, 0000); 0 is none.
std::optional<int> forecastHours(int issueHour, std::string_view validText) {
  int row;
  switch (issueHour) {
    case 1: case 2: row = 0; break;
    case 7: case 8: row = 1; break;
    case 13: case 14: row = 2; break;
    case 19: case 20: row = 3; break;
    default: return std::nullopt;
  }
  // The last four characters are hhmm, so "281800" reads as 1800. With issue hour 14 that is row
  // 2, column 2, which gives 6 hours; with issue hour 7, 0000 lands on a 0 and gives nothing.
  if (validText.size() < 4) return std::nullopt;
  const auto hhmm = wholeNumber(validText.substr(validText.size() - 4));
  if (!hhmm) return std::nullopt;
  int column;
  switch (*hhmm) {
    case 600: column = 0; break;
    case 1200: column = 1; break;
    case 1800: column = 2; break;
    case 0: column = 3; break;
    default: return std::nullopt;
  }
  static constexpr int kTable[4][4] = {{6, 12, 0, 24}, {24, 6, 12, 0}, {0, 24, 6, 12}, {12, 0, 24, 6}};
  const int hours = kTable[row][column];
  if (hours == 0) return std::nullopt;
  return hours;
}

}  // namespace fisb_pirep_winds_texts_detail

// Separates the five header words from the rest, finds the field codes there, and takes as each
// value the text up to the next code. Repeated codes are kept as separate fields in text order.
std::optional<QelPirep> QelFisbTextDecoder::parsePirep(std::string_view text, QelDate reference) {
  using namespace fisb_pirep_winds_texts_detail;
  const std::string joined = joinedLines(text);
  const std::string_view t = trimmedBlanksAndTabs(joined);
  if (!startsWith(t, "PIREP")) return std::nullopt;
  // At most six words; the sixth is the rest.
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < t.size() && w.size() < 5) {
    const size_t end = t.find(' ', i);
    const size_t stop = end == std::string_view::npos ? t.size() : end;
    if (stop > i) w.push_back(t.substr(i, stop - i));
    i = stop + 1;
  }
  while (i < t.size() && t[i] == ' ') ++i;
  if (w.size() == 5 && i < t.size()) w.push_back(t.substr(i));

  QelPirep pirep;
  std::string_view fieldText = t;
  // If the header lacks this shape, its fields stay unset and the codes are searched for in the
  // whole text instead.
  if (w.size() >= 5 && endsWith(w[2], "Z") && (w[4] == "UA" || w[4] == "UUA")) {
    pirep.timeText = std::string(w[2].substr(0, 6));
    pirep.reported = parseGroupTime(w[2], reference);
    pirep.station = std::string(w[3]);
    pirep.isUrgent = w[4] == "UUA";
    fieldText = w.size() > 5 ? w[5] : std::string_view();
  }
  struct Start {
    std::string_view code;
    size_t slash, valueAt;
  };
  std::vector<Start> starts;
  for (size_t s = fieldText.find('/'); s != std::string_view::npos; s = fieldText.find('/', s + 1)) {
    const std::string_view code = fieldText.substr(s + 1, 2);
    // Fewer than two characters are left, so no later slash can begin a code either.
    if (code.size() < 2) break;
    // A code at the very end counts as followed by a blank and yields an empty value. "/TAM05"
    // passes because of the M, while "/ICE" starts no IC field because E is not accepted.
    const char follow = s + 3 < fieldText.size() ? fieldText[s + 3] : ' ';
    if (!isFieldCode(code) || !(follow == ' ' || isDigit(follow) || follow == 'D' || follow == 'U' || follow == 'M'))
      continue;
    starts.push_back({code, s, s + 3});
    // Remarks run to the end of the text, so slashes in them must not start fields.
    if (code == "RM") break;
  }
  for (size_t f = 0; f < starts.size(); ++f) {
    const size_t end = f + 1 < starts.size() ? starts[f + 1].slash : fieldText.size();
    const size_t from = std::min(starts[f].valueAt, end);
    pirep.fields.push_back({std::string(starts[f].code),
                            std::string(trimmedBlanksAndTabs(fieldText.substr(from, end - from)))});
  }
  return pirep;
}

// Reads two digits of direction, two of speed and an optional temperature: "2735+05" gives 270, 35
// and 5. A group without four leading digits keeps just its altitude and text.
QelWindsAloft::Level QelFisbTextDecoder::parseWindsLevel(std::string_view group, int altitude) {
  using namespace fisb_pirep_winds_texts_detail;
  QelWindsAloft::Level level;
  level.altitude = altitude;
  level.text = std::string(group);
  if (group.size() < 4 || !allDigits(group.substr(0, 4))) return level;
  const int dd = (group[0] - '0') * 10 + (group[1] - '0');
  const int ss = (group[2] - '0') * 10 + (group[3] - '0');
  if (dd == 99 && ss == 0) {
    level.isLightAndVariable = true;
  } else if (dd >= 51 && dd <= 86) {
    // Directions from 51 to 86 carry an added 50 that marks a speed of 100 or more: "7315" gives
    // 230 and 115.
    level.direction = dd * 10 - 500;
    level.speed = ss + 100;
  } else {
    level.direction = dd * 10;
    level.speed = ss;
  }
  const std::string_view rest = group.substr(4);
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    if (const auto n = wholeNumber(rest); n && *n > -1000 && *n < 1000) level.temperature = int(*n);
  } else if (rest.size() == 2 && allDigits(rest)) {
    const int n = (rest[0] - '0') * 10 + (rest[1] - '0');
    // Above 24000 an unsigned temperature is negative: "273512" gives -12 at 30000 but 12 at
    // 24000.
    level.temperature = altitude >= 24001 ? -n : n;
  }
  return level;
}

// The first line gives the station, valid time and altitudes; the lines after it give the wind
// groups.
std::optional<QelWindsAloft> QelFisbTextDecoder::parseWindsAloft(std::string_view text, int issueHour,
                                                                 QelDate reference) {
  using namespace fisb_pirep_winds_texts_detail;
  const auto lines = split(text, '\n', false);
  if (lines.empty()) return std::nullopt;
  const auto head = words(lines[0]);
  if (head.size() < 3 || head[0] != "WINDS" || !endsWith(head[2], "Z")) return std::nullopt;
  QelWindsAloft winds;
  winds.station = std::string(head[1]);
  winds.validText = std::string(head[2].substr(0, 6));
  winds.valid = parseGroupTime(winds.validText, reference);
  std::vector<int> altitudes;
  for (size_t i = 3; i < head.size(); ++i)
    if (const auto n = qelFitting<int>(wholeNumber(head[i]))) altitudes.push_back(*n);
  // The groups of all further lines form one list, so a row broken over several lines still pairs
  // with the altitudes by position.
  std::vector<std::string_view> groups;
  for (size_t l = 1; l < lines.size(); ++l)
    for (const auto word : words(lines[l])) groups.push_back(word);
  // Pairing stops at the shorter list, so an altitude without a group gets no level.
  for (size_t i = 0; i < altitudes.size() && i < groups.size(); ++i)
    winds.levels.push_back(parseWindsLevel(groups[i], altitudes[i]));
  winds.forecastHours = forecastHours(issueHour, winds.validText);
  return winds;
}
