/*
 * Builds the text value by value, each ended by a newline. The position is taken from the last
 * waypoint alone: when that one has no location, earlier waypoints are not searched.
 */
#include "ui/inspector/track_copy_text.h"

#include <charconv>

#include "common/date.h"
#include "texts/display_formats.h"
#include "texts/track_names.h"
#include "ui/inspector/inspector_metrics.h"

namespace track_copy_text_detail {

// std::to_chars ignores the locale and writes six decimals here, so 47.5 becomes 47.500000. The
// longest degree value, such as -180.000000, takes 11 of the 32 characters; on an error nothing is
// appended.
void appendDegrees(std::string& out, double degrees) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6);
  if (written.ec == std::errc()) out.append(buffer, written.ptr);
}

}  // namespace track_copy_text_detail

std::string qelTrackCopyText(const QelTrack& track, const std::optional<QelLocation>& myLocation) {
  std::string text = qelDisplayName(track);
  text += '\n';
  text += qelTrackKindWord(track.kind());
  text += '\n';
  const std::optional<QelLocation> last = track.waypoints.empty() ? std::nullopt : track.waypoints.back().location();
  if (last) {
    const QelLocation& location = *last;
    const auto distance = QelInspectorMetrics::distanceText(track, myLocation);
    text += QelInspectorMetrics::positionText(track, location.latitude, location.longitude, distance);
    text += '\n';
    track_copy_text_detail::appendDegrees(text, location.latitude);
    text += ", ";
    track_copy_text_detail::appendDegrees(text, location.longitude);
    text += '\n';
  }
  text += utcDateTimeText(QelDate::fromReferenceSeconds(track.updated));
  text += '\n';
  return text;
}
