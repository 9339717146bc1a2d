#include "feeds/adsb/decoders/adsb_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "feeds/adsb/decoders/adsb_json_fields.h"
#include "common/fitting_number.h"
#include "common/text.h"
#include "common/uuid.h"
#include "feeds/adsb/decoders/unknown_key_notes.h"

namespace adsb_report_detail {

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
  // An altitude or speed past the stored width (only a bad report gives one) is left out, and so
  // is a negative speed (the stored speed has no sign); the direction is reduced to a circle
  // first, so it always fits.
  if (aircraft.baroAltitude)
    waypoint.altitude = qelFitting<QelWaypointInteger>(aircraft.baroAltitude);
  else if (report.usesGeometricAltitude)
    waypoint.altitude = qelFitting<QelWaypointInteger>(aircraft.geomAltitude);
  if (aircraft.groundSpeed)
    waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*aircraft.groundSpeed);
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
  return adsb_json::real(value);
}

std::optional<int64_t> QelAdsbReport::jsonInt(const QelJsonValue* value) {
  return adsb_json::integer(value);
}

std::optional<std::string> QelAdsbReport::jsonString(const QelJsonValue* value) {
  return adsb_json::text(value);
}

std::optional<bool> QelAdsbReport::jsonBool(const QelJsonValue* value) {
  return adsb_json::flag(value);
}

std::optional<std::vector<std::string>> QelAdsbReport::jsonStrings(const QelJsonValue* value) {
  return adsb_json::texts(value);
}

std::optional<QelLocation> QelAdsbReport::jsonLocation(const QelJsonValue* latitude,
                                                       const QelJsonValue* longitude) {
  return adsb_json::location(latitude, longitude);
}

std::string adsb_json::extraText(const QelJsonValue* value) { return QelAdsbReport::jsonText(value); }

std::string adsb_json::extraText(const QelJsonSpan* value) {
  if (value == nullptr) return "null";
  std::string buffer;
  switch (value->kind()) {
    case QelJsonValue::Kind::string:
      return std::string(value->text(buffer));
    case QelJsonValue::Kind::object:
    case QelJsonValue::Kind::array: {
      const QelJsonValue tree = value->tree();
      return QelAdsbReport::jsonText(&tree);
    }
    default:
      // Numbers and the literals, as the feed wrote them: no slash can stand in them.
      return std::string(value->written());
  }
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
  // The stored form reads a date past the far-off dates back as that far-off date: such a time is
  // left out rather than stored as another.
  if (!std::isfinite(unixSeconds)) return std::nullopt;
  const QelDate date = QelDate::fromUnixSeconds(unixSeconds);
  if (date < QelDate::distantPast() || date > QelDate::distantFuture()) return std::nullopt;
  return date;
}

std::vector<std::string> QelAdsbReport::noteUnknownKeys(const std::vector<std::string>& keys,
                                                        std::string_view context,
                                                        std::string_view format) {
  return QelUnknownKeyNotes::shared().note(keys, context, format);
}
