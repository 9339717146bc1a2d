/*
 * Builds one-line texts about a sender by joining whichever parts are present with " · ".
 * qelSummary gives the kind and device family, and qelTrafficDetail puts that summary behind
 * altitude, climb and speed. Receivers leave by an early return in both, since the flight values
 * do not apply to them. A line without parts is returned as absent, not as an empty string.
 */
#include "texts/glider_texts.h"

#include "texts/aircraft_vocabulary.h"
#include "texts/display_formats.h"
#include "texts/ogn_vocabulary.h"

namespace glider_texts_detail {

// The separator is written only between two parts, so callers may append in any combination
// without a leading or doubled dot.
void appendPart(std::string& line, std::string_view part) {
  if (part.empty()) return;
  if (!line.empty()) line += " · ";
  line += part;
}

// The arrow of a climb or sink faster than 100 ft/min; empty otherwise.
std::string_view climbArrow(const std::optional<int64_t>& climbRate) {
  // Both limits are exclusive: 100 and -100 give no arrow, 101 and -101 do.
  if (!climbRate) return "";
  if (*climbRate > 100) return "▲";
  if (*climbRate < -100) return "▼";
  return "";
}

}  // namespace glider_texts_detail

namespace glider_texts_d = glider_texts_detail;

// The "Kind" row of the detail sections asks this too, so both displays agree. An aircraft that
// reports weather stays an aircraft because its type rules it out.
bool qelIsWeatherStation(const QelGlider& glider) {
  return glider.weather && !glider.aircraftType && glider.isReceiver != true;
}

std::optional<std::string> qelSummary(const QelGlider& glider, std::string_view sender) {
  if (glider.isReceiver == true) return "Receiver";
  std::string line;
  // The first kind that applies wins. A type without a short name falls through to the ADS-B
  // category, and if that has no name either, the device family can still fill the line.
  if (qelIsWeatherStation(glider)) {
    line = "Weather station";
  } else if (auto type = glider.aircraftType ? ognAircraftTypeShortName(*glider.aircraftType)
                                             : std::nullopt) {
    line = std::move(*type);
  } else if (glider.adsbCategory) {
    if (auto category = emitterCategoryName(*glider.adsbCategory)) line = std::move(*category);
  }
  if (glider.toCall)
    if (const auto family = ognDeviceFamily(*glider.toCall, sender))
      glider_texts_d::appendPart(line, *family);
  if (line.empty()) return std::nullopt;
  return line;
}

std::vector<std::string> qelSummaryBadges(const QelGlider& glider) {
  // Comes first so that the competition number is withheld too. There is at most one badge.
  if (glider.identified == false) return {"Not identified"};
  if (glider.registration && glider.competitionNumber) return {*glider.competitionNumber};
  return {};
}

std::optional<std::string> qelMapAltitudeText(const QelGlider& glider,
                                              std::optional<int64_t> altitude) {
  if (glider.isReceiver == true || !altitude) return std::nullopt;
  std::string text = altitudeText(*altitude);
  text += glider_texts_d::climbArrow(glider.climbRate);
  return text;
}

std::optional<std::string> qelTrafficDetail(const QelGlider& glider, std::string_view sender,
                                            std::optional<int64_t> altitude,
                                            std::optional<int64_t> speed) {
  std::string line;
  if (glider.isReceiver == true) {
    line = "Receiver";
    if (const auto& status = glider.status) {
      // The aircraft counts are preferred; the version stands in only when one of the two is
      // missing.
      if (status->visibleSenders && status->senders)
        glider_texts_d::appendPart(line, std::to_string(*status->visibleSenders) + " of " +
                                             std::to_string(*status->senders) +
                                             " aircraft in the last hour");
      else if (status->version && !status->version->empty())
        glider_texts_d::appendPart(line, "v" + *status->version);
    }
    return line;
  }
  if (altitude) {
    std::string part = altitudeText(*altitude);
    // A space is set before the arrow here, unlike in the map label.
    if (const auto arrow = glider_texts_d::climbArrow(glider.climbRate); !arrow.empty()) {
      part += ' ';
      part += arrow;
    }
    glider_texts_d::appendPart(line, part);
  }
  // A climb of 50 ft/min shows its figure without an arrow; zero shows neither.
  if (glider.climbRate && *glider.climbRate != 0)
    glider_texts_d::appendPart(line, signedNumberText(*glider.climbRate) + " ft/min");
  if (speed && *speed >= 1) glider_texts_d::appendPart(line, std::to_string(*speed) + " kt");
  if (const auto summary = qelSummary(glider, sender)) glider_texts_d::appendPart(line, *summary);
  if (line.empty()) return std::nullopt;
  return line;
}
