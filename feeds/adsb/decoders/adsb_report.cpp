#include "feeds/adsb/decoders/adsb_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/text.h"
#include "common/uuid.h"
#include "feeds/adsb/decoders/unknown_key_notes.h"

namespace adsb_report_detail {

// The stored form holds dates as whole milliseconds that read back only below this magnitude.
constexpr double kStorableMillis = 9e15;

void appendSortedJson(std::string& out, const QelJsonValue& value) {
  switch (value.kind()) {
    case QelJsonValue::Kind::object: {
      std::vector<const QelJsonValue::Member*> members;
      members.reserve(value.members().size());
      for (const auto& member : value.members()) members.push_back(&member);
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->key < b->key; });
      out.push_back('{');
      for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out.push_back(',');
        qelJsonAppendQuoted(out, members[i]->key);
        out.push_back(':');
        appendSortedJson(out, members[i]->value);
      }
      out.push_back('}');
      break;
    }
    case QelJsonValue::Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.elements()) {
        if (!first) out.push_back(',');
        first = false;
        appendSortedJson(out, element);
      }
      out.push_back(']');
      break;
    }
    default:
      // Scalars: numbers as the feed wrote them, strings quoted, the literals.
      value.appendJsonText(out);
      break;
  }
}

template <class Report>
QelWaypoint makeWaypoint(Report&& report) {
  const QelAircraft& aircraft = report.aircraft;
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created = report.created;
  waypoint.sender = std::forward<Report>(report).address;
  waypoint.callsign = aircraft.callsign;
  if (aircraft.baroAltitude)
    waypoint.altitude = aircraft.baroAltitude;
  else if (report.usesGeometricAltitude)
    waypoint.altitude = aircraft.geomAltitude;
  // A speed or direction too large for an integer (only text feeds can give one) is left out.
  if (aircraft.groundSpeed) waypoint.speed = qelExactInt64(std::round(*aircraft.groundSpeed));
  for (const auto* direction : {&aircraft.track, &aircraft.trueHeading, &aircraft.magneticHeading,
                                &aircraft.calculatedTrack}) {
    if (!*direction) continue;
    if (std::isfinite(**direction)) {
      // fmod is exact, so even a huge direction reduces correctly.
      double degrees = std::fmod(std::round(**direction), 360.0);
      if (degrees < 0) degrees += 360.0;
      waypoint.heading = static_cast<int64_t>(degrees);
    }
    break;
  }
  waypoint.location = report.location;
  if (aircraft.isRelayed()) waypoint.relayed = true;
  waypoint.aircraft = std::forward<Report>(report).aircraft;
  return waypoint;
}

}  // namespace adsb_report_detail

QelWaypoint QelAdsbReport::waypoint() const& { return adsb_report_detail::makeWaypoint(*this); }

QelWaypoint QelAdsbReport::waypoint() && {
  return adsb_report_detail::makeWaypoint(std::move(*this));
}

std::optional<double> QelAdsbReport::jsonDouble(const QelJsonValue* value) {
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  return value->doubleValue();  // absent when not finite
}

std::optional<int64_t> QelAdsbReport::jsonInt(const QelJsonValue* value) {
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  // Integral texts read exactly without going through a double.
  if (const auto exact = value->intValue())
    return std::abs(*exact) < 1'000'000'000'000'000 ? exact : std::nullopt;
  const auto number = jsonDouble(value);
  if (!number || !(std::fabs(*number) < 1e15)) return std::nullopt;
  return static_cast<int64_t>(std::round(*number));
}

std::optional<std::string> QelAdsbReport::jsonString(const QelJsonValue* value) {
  if (value == nullptr || !value->isString()) return std::nullopt;
  const std::string_view trimmed = qelTrimSpacesAndTabs(value->text());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<bool> QelAdsbReport::jsonBool(const QelJsonValue* value) {
  if (value == nullptr) return std::nullopt;
  if (value->isBool()) return value->boolValue();
  if (value->isNumber()) {
    const auto number = value->doubleValue();
    if (!number) return std::nullopt;
    return std::trunc(*number) != 0;
  }
  if (value->isString()) {
    const std::string_view text = value->text();
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> QelAdsbReport::jsonStrings(const QelJsonValue* value) {
  if (value == nullptr || !value->isArray()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : value->elements())
    if (element.isString()) texts.emplace_back(element.text());
  return texts;
}

std::optional<QelLocation> QelAdsbReport::jsonLocation(const QelJsonValue* latitude,
                                                       const QelJsonValue* longitude) {
  const auto lat = jsonDouble(latitude);
  const auto lon = jsonDouble(longitude);
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  return QelLocation{*lat, *lon};
}

std::string QelAdsbReport::jsonText(const QelJsonValue* value) {
  if (value == nullptr) return "null";
  if (value->isString()) return std::string(value->text());
  std::string text;
  adsb_report_detail::appendSortedJson(text, *value);
  // A slash can only stand inside a string of the written text, where "\/" means the same.
  if (text.find('/') == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '/') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

std::optional<QelDate> QelAdsbReport::feedDate(double unixSeconds) {
  if (!std::isfinite(unixSeconds) ||
      !(std::fabs(unixSeconds * 1000.0) < adsb_report_detail::kStorableMillis))
    return std::nullopt;
  return QelDate::fromUnixSeconds(unixSeconds);
}

std::vector<std::string> QelAdsbReport::noteUnknownKeys(const std::vector<std::string>& keys,
                                                        std::string_view context,
                                                        std::string_view format) {
  return QelUnknownKeyNotes::shared().note(keys, context, format);
}
