#include "model/aprs/aprs_path.h"

#include <algorithm>
#include <cstdint>

#include "model/aprs/aprs_json.h"

namespace aprs_path_detail {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The characters of a UTF-8 text as the byte that starts each one; only ASCII letters and digits
// matter to the alias test, every other character is neither.
std::vector<char> characters(std::string_view text) {
  std::vector<char> out;
  for (char c : text)
    if ((uint8_t(c) & 0xC0) != 0x80) out.push_back(uint8_t(c) < 0x80 ? c : '\x80');
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace aprs_path_detail

bool QelAprsPath::isInternet() const {
  if (network || qConstruct) return true;
  for (const Hop& hop : hops)
    if (aprs_path_detail::startsWith(hop.call, "TCPIP") ||
        aprs_path_detail::startsWith(hop.call, "TCPXX"))
      return true;
  return false;
}

bool QelAprsPath::isGenericAlias(std::string_view call) {
  using namespace aprs_path_detail;
  // The base is the first non-empty piece between hyphens, or the whole call when there is none.
  std::string_view base = call;
  for (size_t start = 0; start <= call.size();) {
    const size_t end = std::min(call.find('-', start), call.size());
    if (end > start) {
      base = call.substr(start, end - start);
      break;
    }
    start = end + 1;
  }

  for (std::string_view prefix : genericAliasPrefixes) {
    if (!startsWith(base, prefix)) continue;
    bool numbersOnly = true;
    for (char c : characters(base.substr(prefix.size()))) numbersOnly = numbersOnly && isDigit(c);
    if (numbersOnly) return true;
  }

  // State and section aliases: up to three letters and one digit, with an SSID (CA2-2).
  const std::vector<char> chars = characters(base);
  if (chars.size() > 4 || chars.empty() || !isDigit(chars.back())) return false;
  for (size_t i = 0; i + 1 < chars.size(); ++i)
    if (!isLetter(chars[i])) return false;
  return call.find('-') != std::string_view::npos;
}

std::optional<std::string> QelAprsPath::lastDigipeater() const {
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop)
    if (hop->used && !isGenericAlias(hop->call)) return hop->call;
  return std::nullopt;
}

std::string QelAprsPath::text() const {
  std::string out;
  for (const Hop& hop : hops) {
    if (!out.empty()) out += ',';
    out += hop.call;
    if (hop.used) out += '*';
  }
  return out;
}

QelJsonValue QelAprsPath::toJson() const { return qelAprsRecordToJson(*this); }

QelAprsPath QelAprsPath::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelAprsPath>(json);
}
