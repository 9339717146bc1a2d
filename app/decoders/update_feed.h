#pragma once
// The update feed: a small JSON document served over https that names the newest release and the
// page where it can be downloaded. Linux installs come from the package manager, so the feed only
// points at a page; nothing is downloaded or run from it.
//   {"version": "1.4.2", "downloadUrl": "https://example.org/tolvane/download"}
// Other members are ignored. Versions are one to four dot-separated decimal numbers
// ("1", "1.4", "1.4.2", "1.4.2.7"), each at most nine digits; anything else is not a version.
// Plain C++.

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct QelUpdateFeed {
  std::string version;
  std::string downloadUrl;  // as written; the caller checks its scheme

  static constexpr size_t kMaxBytes = 64 * 1024;

  // Nothing when the text is not a JSON object with a valid "version" and a text "downloadUrl",
  // or is larger than kMaxBytes.
  static std::optional<QelUpdateFeed> parse(std::string_view json);
};

// A version's numbers, missing ones as 0; nothing when the text is not a version.
std::optional<std::array<unsigned, 4>> qelParseVersion(std::string_view text);

// Whether `candidate` is a later version than `current`; false when either is not a version.
bool qelIsNewerVersion(std::string_view candidate, std::string_view current);
