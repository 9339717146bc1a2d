#pragma once
// One boundary ring of the base map (a country outline or a first-level administrative ring), and
// the loading of the shipped "Boundaries" folder: one UTF-8 text file per ring, one
// "longitude,latitude" point per line, each file plain or LZFSE-compressed under NAME.lzfse.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"

struct QelBoundary {
  // The file's name without a ".lzfse" ending (or the country file's name).
  std::string name;
  // The ring's points in file order; the last point joins the first implicitly.
  std::vector<QelLocation> locations;
  // The number of points read.
  uint64_t revision = 0;

  friend bool operator==(const QelBoundary&, const QelBoundary&) = default;

  // Every ring of the shipped "Boundaries" folder, in ascending name order; empty when the folder
  // is not shipped or holds nothing. Throws whatever listing or reading a file throws (the
  // filesystem's error, QelBundledResource::Error); nothing partial is returned.
  static std::vector<QelBoundary> loadBoundaries();

  // One ring file: `path` is its path without any ".lzfse" ending (the plain file wins when both
  // exist). Throws QelBundledResource::Error when the file cannot be read or decompressed, or
  // invalidUTF8 when its text is not UTF-8.
  static QelBoundary readBoundaryFile(const std::string& path, const std::string& name);

  // The points of a ring's text. A line counts only when it is exactly two finite C-locale numbers
  // separated by one comma, with nothing around them; every other line (blank, header, spaced,
  // three fields) is skipped. Any newline character ends a line (LF, CR, CR LF, VT, FF, NEL,
  // U+2028, U+2029).
  static std::vector<QelLocation> parseLocations(std::string_view text);
};

template <>
struct std::hash<QelBoundary> {
  size_t operator()(const QelBoundary& b) const noexcept {
    size_t seed = std::hash<std::string>()(b.name);
    for (const QelLocation& l : b.locations) {
      seed = location_hash::combine(seed, location_hash::doubleBits(l.latitude));
      seed = location_hash::combine(seed, location_hash::doubleBits(l.longitude));
    }
    return location_hash::combine(seed, b.revision);
  }
};
