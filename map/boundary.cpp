/*
 * Turns the shipped boundary text files into rings of points for the map. loadBoundaries lists the
 * folder and hands each name to readBoundaryFile, which reads the bytes, checks them as text and
 * passes them to parseLocations. That function cuts the text into lines and keeps those parseLine
 * accepts. Malformed lines are skipped silently, while a file that cannot be read is logged and
 * ends the whole load with an exception.
 */
#include "map/boundary.h"

#include <QtCore/QLoggingCategory>

#include <exception>
#include <optional>

#include "common/bundled_resource.h"
#include "common/text.h"

namespace boundary_detail {

Q_LOGGING_CATEGORY(boundaryLog, "Tolvane.map", QtWarningMsg)

// The byte length of the newline character at the start of `rest`, or 0.
size_t newlineLength(std::string_view rest) {
  // `rest` must not be empty. The casts matter because plain char may be signed, and a negative
  // value would never equal 0xC2 or 0xE2.
  const unsigned char c = static_cast<unsigned char>(rest[0]);
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && rest.size() >= 2 && static_cast<unsigned char>(rest[1]) == 0x85) return 2;
  if (c == 0xE2 && rest.size() >= 3 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      (static_cast<unsigned char>(rest[2]) == 0xA8 || static_cast<unsigned char>(rest[2]) == 0xA9))
    return 3;
  return 0;
}

// The file puts longitude first but QelLocation takes latitude first: "4.9,52.3" becomes latitude
// 52.3, longitude 4.9.
std::optional<QelLocation> parseLine(std::string_view line) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos)
    return std::nullopt;
  const std::optional<double> longitude = qelParseDouble(line.substr(0, comma));
  if (!longitude) return std::nullopt;
  const std::optional<double> latitude = qelParseDouble(line.substr(comma + 1));
  if (!latitude) return std::nullopt;
  return QelLocation{*latitude, *longitude};
}

}  // namespace boundary_detail

std::vector<QelLocation> QelBoundary::parseLocations(std::string_view text) {
  namespace detail = boundary_detail;
  std::vector<QelLocation> locations;
  locations.reserve(text.size() / 20);
  size_t lineStart = 0;
  // The loop runs one step past the last byte and treats the end as a newline, so a final line
  // without a terminator is still parsed. CR LF ends a line twice; the empty line between has no
  // comma and is dropped.
  for (size_t i = 0; i <= text.size();) {
    const size_t newline = i < text.size() ? detail::newlineLength(text.substr(i)) : 1;
    if (newline == 0) {
      ++i;
      continue;
    }
    if (const auto location = detail::parseLine(text.substr(lineStart, i - lineStart)))
      locations.push_back(*location);
    i += newline;
    lineStart = i;
  }
  return locations;
}

QelBoundary QelBoundary::readBoundaryFile(const std::string& path, const std::string& name) {
  namespace detail = boundary_detail;
  try {
    const std::vector<uint8_t> bytes = QelBundledResource::readResolved(path);
    const std::string text = QelBundledResource::text(bytes);
    QelBoundary boundary{name, parseLocations(text), 0};
    // A point count, not a content hash: moving a point leaves it the same, though comparing
    // boundaries still sees the changed locations.
    boundary.revision = boundary.locations.size();
    return boundary;
  } catch (const std::exception& error) {
    qCWarning(detail::boundaryLog).noquote().nospace() << "Failed because, " << error.what();
    throw;
  }
}

std::vector<QelBoundary> QelBoundary::loadBoundaries() {
  namespace detail = boundary_detail;
  const std::optional<std::string> folder = QelBundledResource::folderPath("Boundaries");
  if (!folder) return {};
  try {
    const std::vector<std::string> names = QelBundledResource::loadDirectory(*folder);
    // The category's threshold is warning, so this count appears only when info logging is
    // switched on for it.
    qCInfo(detail::boundaryLog).noquote().nospace() << "files.count = " << names.size();
    std::vector<QelBoundary> boundaries;
    boundaries.reserve(names.size());
    // One failing file discards the rings already read. Its error is logged in readBoundaryFile
    // and again below.
    for (const std::string& name : names) boundaries.push_back(readBoundaryFile(*folder + "/" + name, name));
    return boundaries;
  } catch (const std::exception& error) {
    qCWarning(detail::boundaryLog).noquote().nospace() << "Failed to loadBoundaries() because, " << error.what();
    throw;
  }
}
