#include "model/aprs/ax25_address.h"

#include <utility>

#include "common/text.h"

namespace ax25_address_detail {

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace ax25_address_detail

QelAx25Address::QelAx25Address(std::string call_, std::string_view ssid_, bool used_)
    : call(std::move(call_)), ssid(normalisedSsid(ssid_)), used(used_) {}

std::string QelAx25Address::normalisedSsid(std::string_view ssid) {
  // Only a plain run of digits is rewritten; a sign in front is not a number character here.
  if (!ax25_address_detail::allDigits(ssid)) return std::string(ssid);
  const auto value = qelParseInt64(ssid);
  if (!value) return std::string(ssid);  // beyond 64 bits: kept as written
  if (*value == 0) return {};
  return std::to_string(*value);
}

std::string QelAx25Address::text() const {
  if (ssid.empty()) return call;
  std::string out;
  out.reserve(call.size() + 1 + ssid.size());
  out += call;
  out += '-';
  out += ssid;
  return out;
}

std::optional<QelAx25Address> QelAx25Address::parse(std::string_view text) {
  bool isUsed = false;
  if (!text.empty() && text.back() == '*') {
    isUsed = true;
    text.remove_suffix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes of 0x80 and above belong to non-ASCII characters, which are refused too.
    if (c < 0x21 || c > 0x7F || c == ':' || c == ',' || c == '>') return std::nullopt;
  }
  const size_t dash = text.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return QelAx25Address(std::string(text), {}, isUsed);
  return QelAx25Address(std::string(text.substr(0, dash)), text.substr(dash + 1), isUsed);
}

std::optional<int64_t> QelAx25Address::ssidNumber(std::string_view ssid) {
  if (ssid.empty()) return 0;
  const auto value = qelParseInt64(ssid);
  if (!value || *value < 0 || *value > 15) return std::nullopt;
  return value;
}
