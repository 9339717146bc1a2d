#pragma once
// A URL read strictly, the way the project checks every address it builds or is given before it
// opens or links one: a scheme, then after "//" an authority (user information, host, port), then
// path, query and fragment. Plain C++, so the detail texts and the source options need no Qt to
// check an address.
//
// Strict means that nothing is repaired. The text is no URL when it has no scheme, or anywhere
// holds a blank, a tab, a line break or another control character, one of " < > \ ^ ` { | } or DEL,
// a "%" without two hex digits after it, or bytes that are no UTF-8; "[", "]" and "@" are refused
// in the user information as well. Text outside ASCII is accepted and percent-encoded by encoded().
// A host is empty, a bracketed IPv6 address (with an optional "%25" zone) or "v"-future address, or
// a name of ASCII letters, digits, "-", "_" and dots whose labels are not empty (one final dot
// aside), have at most 63 characters and neither start nor end with "-". A name with characters
// outside ASCII is turned into its ASCII form (IDNA, UTS #46 non-transitional) and is refused when
// that fails. A port has only digits and is at most 65535; "host:" has none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct QelUrl {
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::optional<std::string> userInfo;  // as written
  std::string host;                     // lower-case ASCII; an IP literal keeps its brackets
  std::optional<uint16_t> port;
  std::string path;                     // as written
  std::optional<std::string> query;     // as written, without the "?"
  std::optional<std::string> fragment;  // as written, without the "#"

  // The URL of `text`, or nothing when it is no URL under the rules above.
  static std::optional<QelUrl> parse(std::string_view text);

  // The scheme is https (in any letter case as written) and the host is not empty.
  bool isHttpsWithHost() const { return scheme == "https" && !host.empty(); }

  // The URL as fully percent-encoded ASCII: every byte outside ASCII written %XX, escapes of
  // letters, digits and "-._~" decoded, other escapes in upper-case hex, a "#" inside the fragment
  // written %23, and no ":" when there is no port.
  std::string encoded() const;

  friend bool operator==(const QelUrl&, const QelUrl&) = default;
};
