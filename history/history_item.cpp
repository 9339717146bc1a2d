/*
 * Builds the values that the history takes in: a source entry from a configuration, an event with
 * its typed content rendered to plain fields, and a report from a waypoint and its track. The
 * report's kind comes from the track's source name, and that kind decides which per-position
 * details are kept. The functions work on their arguments alone and share only constant tables,
 * one of them built on first use.
 */
#include "history/history_item.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace history_item_detail {

// Built once, read-only afterwards: the internet feeds' names first, then the receiver feeds'.
const std::unordered_map<std::string_view, QelTrackKind>& kindTable() {
  // The language makes the first call build this once even when threads race. The string_view keys
  // stay valid because they point at literals.
  static const std::unordered_map<std::string_view, QelTrackKind> table = [] {
    std::unordered_map<std::string_view, QelTrackKind> t;
    const std::pair<std::string_view, QelTrackKind> entries[] = {
        {"aprs", QelTrackKind::station},  {"ais", QelTrackKind::vessel},
        {"adsb", QelTrackKind::aircraft}, {"transit", QelTrackKind::transit},
        {"ogn", QelTrackKind::glider},    {"adsb", QelTrackKind::aircraft},
        {"uat", QelTrackKind::aircraft},  {"rid", QelTrackKind::drone},
        {"aprs", QelTrackKind::station},  {"ais", QelTrackKind::vessel},
        {"acars", QelTrackKind::aircraft}, {"vdl2", QelTrackKind::aircraft},
        {"sonde", QelTrackKind::balloon}, {"nmea", QelTrackKind::gps}};
    // A repeated name overwrites its earlier entry. The repeats agree on the kind, so the 14
    // entries leave 11 keys; a repeat with a different kind would silently win.
    for (const auto& [name, kind] : entries) t[name] = kind;
    return t;
  }();
  return table;
}

struct TypeFeed {
  std::string_view type;
  std::string_view feed;
};

// These feed names are not the source names of kindTable: the nmea types give "gps" here, while
// that table knows "nmea".
constexpr TypeFeed kReceiverFeeds[] = {
    {"aprsTcp", "aprs"},         {"aprsBle", "aprs"},         {"adsbTcp", "adsb"},
    {"adsbBle", "adsb"},         {"nmeaTcp", "gps"},          {"nmeaBle", "gps"},
    {"aisTcp", "ais"},           {"aisBle", "ais"},           {"uatTcp", "uat"},
    {"uatBle", "uat"},           {"fisbTcp", "fisb"},         {"fisbBle", "fisb"},
    {"remoteIdTcp", "remoteId"}, {"remoteIdBle", "remoteId"}, {"remoteIdLocal", "remoteId"},
    {"sondeTcp", "sonde"},       {"sondeBle", "sonde"},       {"acarsTcp", "acars"},
    {"acarsBle", "acars"},       {"vdl2Tcp", "vdl2"},         {"vdl2Ble", "vdl2"}};

// Being listed here is also what marks a source as internet.
constexpr TypeFeed kInternetFeeds[] = {{"aprsIs", "aprsIs"},
                                       {"aisInternet", "aisStream"},
                                       {"adsbJson", "adsbJson"},
                                       {"gtfsRealtime", "gtfsRealtime"},
                                       {"ognAprs", "ogn"}};

// A Bluetooth type missing from this list would have its host text stored instead of its
// peripheral id.
bool isBluetooth(std::string_view type) {
  return type == "aprsBle" || type == "adsbBle" || type == "nmeaBle" || type == "aisBle" ||
         type == "uatBle" || type == "fisbBle" || type == "remoteIdBle" || type == "sondeBle" ||
         type == "acarsBle" || type == "vdl2Ble";
}

}  // namespace history_item_detail

QelTrackKind qelHistoryKindOfSource(std::string_view source) {
  const auto& table = history_item_detail::kindTable();
  // The match is exact, case included; a miss goes to the general conversion.
  if (auto found = table.find(source); found != table.end()) return found->second;
  return qelTrackKindFromSource(source);
}

QelHistorySource QelHistorySource::fromConfig(const QelUuid& configId, std::string_view type,
                                              std::string name, std::string_view host,
                                              const std::optional<QelUuid>& peripheralId,
                                              std::optional<bool> recordsHistory) {
  QelHistorySource source;
  source.configId = configId.text();
  source.type = std::string(type);
  source.name = std::move(name);
  // No type appears twice or in both tables, so running on after a match changes nothing. A type
  // in neither table leaves the feed unset: "aprsBle" gives "aprs", "aisInternet" gives
  // "aisStream" and the internet mark.
  for (const auto& entry : history_item_detail::kReceiverFeeds)
    if (entry.type == type) source.feed = std::string(entry.feed);
  for (const auto& entry : history_item_detail::kInternetFeeds) {
    if (entry.type == type) {
      source.feed = std::string(entry.feed);
      source.isInternet = true;
    }
  }
  // For Bluetooth the host text is ignored even when given, and without a peripheral id the host
  // stays unset. Elsewhere an empty host text also leaves it unset.
  if (history_item_detail::isBluetooth(type)) {
    if (peripheralId) source.host = peripheralId->text();
  } else if (!host.empty()) {
    source.host = std::string(host);
  }
  source.records = recordsHistory.value_or(true);
  return source;
}

std::optional<QelHistoryEvent::Format> QelHistoryEvent::formatFromRawValue(int64_t raw) {
  // The bounds follow the enumerators 0 to 4, so -1 and 5 give no format. A new enumerator needs a
  // wider range here.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<Format>(raw);
}

QelHistoryEvent QelHistoryEvent::flattened() const {
  if (!content) return *this;
  QelHistoryEventContent::Rendered rendered = content->render();
  QelHistoryEvent out = *this;
  // Only an absent field is filled; a text that is set but empty counts as the event's own and
  // stays.
  if (!out.summary) out.summary = std::move(rendered.summary);
  if (!out.text) out.text = std::move(rendered.text);
  if (!out.payload) {
    out.payload = std::move(rendered.payload);
    out.payloadIsJSON = rendered.payloadIsJSON;
  }
  // With the content gone, flattening the result again just returns a copy.
  out.content.reset();
  return out;
}

// Without a new position or a location, the report still carries its identity, kind and creation
// time, and the record if asked for.
QelHistoryReport QelHistoryReport::make(const QelWaypoint& waypoint, const QelTrack& track,
                                        const QelUuid& configId, bool hasNewPosition,
                                        bool withRecord) {
  QelHistoryReport report;
  report.configId = configId;
  report.feed = track.source;
  report.sender = track.sender;
  report.kind = qelHistoryKindOfSource(track.source);
  report.time = waypoint.created;
  if (hasNewPosition && waypoint.location) {
    const bool internet = track.origin == QelTrackOrigin::internet ||
                          track.sender.ends_with(kQelInternetSenderSuffix);
    // Dates the report to when the position was measured: created at 100 with an age of 4 gives
    // 96. Internet reports keep the creation time, as do ages of zero or less, so the time is
    // never moved forward.
    if (waypoint.aircraft && waypoint.aircraft->positionAge && *waypoint.aircraft->positionAge > 0 &&
        !internet)
      report.time = waypoint.created - *waypoint.aircraft->positionAge;
    QelHistoryPosition position;
    position.latitude = waypoint.location->latitude;
    position.longitude = waypoint.location->longitude;
    position.altitude = waypoint.altitude;
    position.speed = waypoint.speed;
    position.heading = waypoint.heading;
    position.relayed = waypoint.relayed.value_or(false);
    position.adsc = waypoint.adsc.value_or(false);
    report.position = position;

    QelHistoryExtra extra;
    bool any = false;
    // The kind comes from the track's source, not from what the waypoint holds: vessel data on a
    // track of another kind is not kept.
    switch (report.kind) {
      case QelTrackKind::aircraft:
      case QelTrackKind::gps:
      case QelTrackKind::glider:
        break;
      case QelTrackKind::station:
        if (waypoint.station) {
          // The part can come back empty even though the station is set; the report then gets no
          // partial.
          if (auto part = waypoint.station->positionPart()) {
            extra.station = std::move(*part);
            any = true;
          }
        }
        break;
      case QelTrackKind::vessel:
        if (waypoint.vessel) {
          extra.vessel = *waypoint.vessel;
          any = true;
        }
        break;
      case QelTrackKind::drone:
        if (waypoint.drone) {
          if (auto part = waypoint.drone->positionPart()) {
            extra.drone = std::move(*part);
            any = true;
          }
        }
        break;
      case QelTrackKind::balloon:
        if (waypoint.sonde) {
          // A reduced copy is kept here, whereas a vessel is copied whole.
          extra.sonde = waypoint.sonde->reducedCopy();
          any = true;
        }
        break;
      case QelTrackKind::transit:
        if (waypoint.transit) {
          extra.transit = waypoint.transit->reducedCopy();
          any = true;
        }
        break;
    }
    // Stays null when no part was set, so plain positions cost no extra allocation.
    if (any) report.partial = std::make_shared<const QelHistoryPartial>(QelHistoryPartial{std::move(extra)});
  }
  // Independent of the position: a report without one can still carry the track.
  if (withRecord) {
    auto record = std::make_shared<QelHistoryRecord>();
    // Built without copying the waypoints; the record keeps the live track's revision.
    record->track = QelTrack(track, {});
    // Must happen before the record is handed over below, where it becomes const for its readers.
    record->track.revision = track.revision;
    report.record = std::move(record);
  }
  return report;
}
