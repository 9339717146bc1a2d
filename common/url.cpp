#include "common/url.h"

#include <unicode/uidna.h>

#include <memory>

#include "common/decimal_digits.h"
#include "common/text.h"

namespace url_detail {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// A path, query, fragment or user information as written: no control character, blank or DEL,
// none of the characters that must always be encoded (nor `alsoRefused`), every "%" followed by
// two hex digits, and well-formed UTF-8 outside ASCII.
bool isValidComponent(std::string_view text, std::string_view alsoRefused = {}) {
  static constexpr std::string_view kRefused = "\"<>\\^`{|}";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
    if (byte >= 0x80) continue;
    if (kRefused.find(c) != kRefused.npos || alsoRefused.find(c) != alsoRefused.npos) return false;
    if (c == '%' && (text.size() - i < 3 || !isHex(text[i + 1]) || !isHex(text[i + 2])))
      return false;
  }
  return qelIsUtf8(text);
}

bool isScheme(std::string_view text) {
  if (text.empty() || !isAlpha(text.front())) return false;
  for (char c : text)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// A decimal octet without leading zeros, as in an IPv4 address inside an IPv6 one.
bool isDecOctet(std::string_view text) {
  if (text.size() > 3 || (text.size() > 1 && text.front() == '0')) return false;
  const auto value = qelParseDigits<int>(text);
  return value && *value <= 255;
}

bool isIpv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = text.find('.');
    if ((part < 3) == (dot == text.npos)) return false;
    if (!isDecOctet(text.substr(0, dot))) return false;
    text = part < 3 ? text.substr(dot + 1) : std::string_view{};
  }
  return true;
}

// Colon-separated groups of one to four hex digits, the last of which may be an IPv4 address
// (counted as two groups); an empty text has none. Nothing when a group is malformed.
std::optional<int> hexGroupCount(std::string_view text, bool ipv4Allowed) {
  if (text.empty()) return 0;
  int count = 0;
  while (true) {
    const size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == text.npos && ipv4Allowed && group.find('.') != group.npos)
      return isIpv4(group) ? std::optional(count + 2) : std::nullopt;
    if (group.empty() || group.size() > 4) return std::nullopt;
    for (char c : group)
      if (!isHex(c)) return std::nullopt;
    ++count;
    if (colon == text.npos) return count;
    text.remove_prefix(colon + 1);
  }
}

bool isIpv6(std::string_view text) {
  const size_t gap = text.find("::");
  if (gap == text.npos) return hexGroupCount(text, true) == 8;
  if (text.find("::", gap + 1) != text.npos) return false;
  const auto before = hexGroupCount(text.substr(0, gap), false);
  const auto after = hexGroupCount(text.substr(gap + 2), true);
  return before && after && *before + *after <= 7;
}

// The inside of "[...]": an IPv6 address with an optional "%25" zone, or a future address
// ("v", hex digits, ".", then unreserved, sub-delimiter and ":" characters).
bool isIpLiteral(std::string_view text) {
  if (!text.empty() && text.front() == 'v') {
    const size_t dot = text.find('.');
    if (dot == text.npos || dot < 2 || dot + 1 == text.size()) return false;
    for (char c : text.substr(1, dot - 1))
      if (!isHex(c)) return false;
    for (char c : text.substr(dot + 1))
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    return true;
  }
  const size_t zone = text.find('%');
  if (zone != text.npos) {
    const std::string_view id = text.substr(zone);
    if (!id.starts_with("%25") || id.size() == 3) return false;
    for (size_t i = 3; i < id.size(); ++i) {
      if (isUnreserved(id[i])) continue;
      if (id[i] != '%' || id.size() - i < 3 || !isHex(id[i + 1]) || !isHex(id[i + 2]))
        return false;
      i += 2;
    }
  }
  return isIpv6(text.substr(0, zone));
}

// An ASCII host name (already in lower case): see the header for its rules.
bool isHostName(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty()) return false;
  while (true) {
    const size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label)
      if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '_') return false;
    if (dot == name.npos) return true;
    name.remove_prefix(dot + 1);
  }
}

// The dotted-quad form of a host written as an IPv4 address in one of the older forms that
// resolvers still read: one to four parts, each decimal, octal (leading 0) or hex (0x), the last
// filling the bytes left ("1.2" is 1.0.0.2, "0x7f.1" is 127.0.0.1); nothing for any other name.
std::optional<std::string> dottedQuad(std::string_view name) {
  uint64_t parts[4];
  int count = 0;
  while (true) {
    if (count == 4) return std::nullopt;
    const size_t dot = name.find('.');
    std::string_view part = name.substr(0, dot);
    int base = 10;
    if (part.size() > 1 && part[0] == '0') {
      base = (part[1] == 'x' || part[1] == 'X') ? 16 : 8;
      part.remove_prefix(base == 16 ? 2 : 1);
    }
    if (part.empty() || part.size() > 12) return std::nullopt;
    uint64_t value = 0;
    for (char c : part) {
      const int digit = isDigit(c) ? c - '0' : isHex(c) ? hexValue(c) : 99;
      if (digit >= base) return std::nullopt;
      value = value * uint64_t(base) + uint64_t(digit);
    }
    parts[count++] = value;
    if (dot == name.npos) break;
    name.remove_prefix(dot + 1);
  }
  uint64_t address = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 255) return std::nullopt;
    address |= parts[i] << (8 * (3 - i));
  }
  const int lastBits = 8 * (5 - count);
  if (parts[count - 1] >> lastBits != 0) return std::nullopt;
  address |= parts[count - 1];
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// The ASCII form of a host name with characters outside ASCII (UTS #46, non-transitional, so "ß"
// stays itself); nothing when the name has none.
std::optional<std::string> asciiName(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  static const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status), &uidna_close);
  if (!idna) return std::nullopt;
  std::string out(255, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), name.data(), int32_t(name.size()),
                                                  out.data(), int32_t(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(size_t(length));
      continue;
    }
    // Hyphens are checked on the ASCII form like on any other name, and a long name is no fault
    // of its own here (ASCII names are not limited either).
    constexpr uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                  UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(size_t(length));
    return out;
  }
  return std::nullopt;
}

// Reads "host[:port]" into the URL; false when either is malformed.
bool readHostAndPort(std::string_view text, QelUrl& url) {
  std::string_view host = text;
  std::optional<std::string_view> port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == text.npos || !isIpLiteral(text.substr(1, close - 1))) return false;
    host = text.substr(0, close + 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
    }
    url.host = qelAsciiLower(host);
  } else {
    const size_t colon = text.find(':');
    if (colon != text.npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
    bool ascii = true;
    for (char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      url.host = qelAsciiLower(host);
    } else if (auto converted = qelIsUtf8(host) ? asciiName(host) : std::nullopt) {
      url.host = qelAsciiLower(*converted);
    } else {
      return false;
    }
    if (auto quad = dottedQuad(url.host)) url.host = std::move(*quad);
    if (!url.host.empty() && !isHostName(url.host)) return false;
  }
  if (port && !port->empty()) {
    const auto value = qelParseDigits<uint16_t>(*port);  // nothing past 65535
    if (!value) return false;
    url.port = *value;
  }
  return true;
}

// A component as encoded() writes it.
void appendEncoded(std::string& out, std::string_view text, bool hashEncoded) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%') {
      const char decoded = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      if (isUnreserved(decoded)) {
        out += decoded;
      } else {
        out += '%';
        out += kHex[hexValue(text[i + 1])];
        out += kHex[hexValue(text[i + 2])];
      }
      i += 2;
    } else if (byte >= 0x80 || (hashEncoded && c == '#')) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

}  // namespace url_detail

std::optional<QelUrl> QelUrl::parse(std::string_view text) {
  using namespace url_detail;
  QelUrl url;
  const size_t colon = text.find(':');
  if (colon == text.npos || !isScheme(text.substr(0, colon))) return std::nullopt;
  url.scheme = qelAsciiLower(text.substr(0, colon));
  text.remove_prefix(colon + 1);

  if (const size_t hash = text.find('#'); hash != text.npos) {
    url.fragment = std::string(text.substr(hash + 1));
    if (!isValidComponent(*url.fragment)) return std::nullopt;
    text = text.substr(0, hash);
  }
  if (const size_t question = text.find('?'); question != text.npos) {
    url.query = std::string(text.substr(question + 1));
    if (!isValidComponent(*url.query)) return std::nullopt;
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    url.hasAuthority = true;
    text.remove_prefix(2);
    const size_t slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    text = slash == text.npos ? std::string_view{} : text.substr(slash);
    if (const size_t at = authority.find('@'); at != authority.npos) {
      url.userInfo = std::string(authority.substr(0, at));
      if (!isValidComponent(*url.userInfo, "[]@")) return std::nullopt;
      authority.remove_prefix(at + 1);
    }
    if (!readHostAndPort(authority, url)) return std::nullopt;
  }
  url.path = std::string(text);
  if (!isValidComponent(url.path)) return std::nullopt;
  return url;
}

std::string QelUrl::encoded() const {
  using url_detail::appendEncoded;
  std::string out = scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (userInfo) {
      appendEncoded(out, *userInfo, false);
      out += '@';
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  appendEncoded(out, path, false);
  if (query) {
    out += '?';
    appendEncoded(out, *query, false);
  }
  if (fragment) {
    out += '#';
    appendEncoded(out, *fragment, true);
  }
  return out;
}
