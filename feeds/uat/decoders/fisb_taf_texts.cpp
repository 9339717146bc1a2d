// TAF: header, validity and the forecast periods cut at their change groups.

#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_taf_texts_detail {

using namespace qel_fisb_text_rules;

// Tests the length and the slash alone; whether the digits make a time is left to dayHourDate.
bool isRange(std::string_view t) { return t.size() == 9 && t[4] == '/'; }

bool startsChange(std::string_view t) {
  return (t.size() == 8 && startsWith(t, "FM") && allDigits(t.substr(2))) || t == "BECMG" || t == "TEMPO" ||
         (t.size() == 6 && startsWith(t, "PROB"));
}

}  // namespace fisb_taf_texts_detail

std::optional<QelTaf> QelFisbTextDecoder::parseTaf(std::string_view text, QelDate reference) {
  using namespace fisb_taf_texts_detail;
  const auto tokens = reportTokens(text);
  if (tokens.empty() || !startsWith(tokens[0], "TAF")) return std::nullopt;
  QelTaf taf;
  taf.type = tokens[0];
  size_t i = 1;
  while (i < tokens.size() && (tokens[i] == "AMD" || tokens[i] == "COR")) taf.type += " " + tokens[i++];
  // A station and at least one more token must remain, so tokens[i] exists after the station is
  // taken. The bound is tested again below because an issue time may be the last token.
  if (tokens.size() - i < 2) return std::nullopt;
  taf.station = tokens[i++];
  if (tokens[i].size() == 7 && endsWith(tokens[i], "Z")) taf.issuedText = tokens[i++].substr(0, 6);
  if (i >= tokens.size() || !isRange(tokens[i])) return std::nullopt;
  taf.validFromText = tokens[i].substr(0, 4);
  taf.validToText = tokens[i].substr(5, 4);
  ++i;
  if (taf.issuedText) taf.issued = parseGroupTime(*taf.issuedText, reference);
  taf.validFrom = dayHourDate(taf.validFromText, reference);
  taf.validTo = dayHourDate(taf.validToText, reference);

  std::vector<std::vector<std::string>> groups(1);
  for (; i < tokens.size(); ++i) {
    // A group opens only when the current one holds tokens, so a forecast that begins with a
    // change group gets no empty first period.
    if (startsChange(tokens[i]) && !groups.back().empty()) groups.emplace_back();
    groups.back().push_back(tokens[i]);
    // Taking TEMPO in here keeps "PROB30 TEMPO" one period; on the next pass it would open its
    // own.
    if (startsWith(tokens[i], "PROB") && i + 1 < tokens.size() && tokens[i + 1] == "TEMPO")
      groups.back().push_back(tokens[++i]);
  }
  for (const auto& group : groups) {
    // A report that ends after its validity leaves the one group empty and gets no periods.
    if (group.empty()) continue;
    QelTaf::Period period;
    period.change = "Initial";
    for (size_t t = 0; t < group.size(); ++t) period.text += (t ? " " : "") + group[t];
    size_t at = 0;
    const std::string& first = group[0];
    // "FM281800" gives fromText "281800"; this form names no end, so toText and to stay unset.
    if (startsWith(first, "FM") && first.size() == 8) {
      period.change = "FM";
      period.fromText = first.substr(2);
      period.from = parseGroupTime(*period.fromText, reference);
      at = 1;
    } else if (first == "BECMG" || first == "TEMPO" || startsWith(first, "PROB")) {
      period.change = first;
      at = 1;
      // Because of the cut above, TEMPO can stand second only after PROB.
      if (group.size() > 1 && group[1] == "TEMPO") {
        period.change += " TEMPO";
        at = 2;
      }
      if (at < group.size() && isRange(group[at])) {
        period.fromText = group[at].substr(0, 4);
        period.toText = group[at].substr(5, 4);
        period.from = dayHourDate(*period.fromText, reference);
        period.to = dayHourDate(*period.toText, reference);
        ++at;
      }
    }
    while (at < group.size()) {
      // Passing the group instead of all tokens keeps a two-token visibility from reaching into
      // the next period. Each pass advances by at least one token, so the loop ends.
      const int n = parseElement(group, at, period.elements);
      if (n > 0) {
        at += size_t(n);
      } else {
        period.other.push_back(group[at]);
        ++at;
      }
    }
    taf.periods.push_back(std::move(period));
  }
  return taf;
}
