#pragma once
// What reaches the history: every report, track record, event, source list, forget request,
// message attachment and raw receiver line is handed to the history facade as a QelHistoryItem,
// a small value kept in its inbox until the recorder takes the whole inbox as one batch. Items are
// plain values; the boxes they share (partials, records, events) are never changed once made, so
// the batch reads them on the recorder's queue without locking.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "history/history_event_content.h"
#include "history/history_event_type.h"
#include "history/history_extra.h"
#include "model/track.h"
#include "model/waypoint.h"

// One position of a report, in degrees; the integers are the waypoint's, unchanged.
struct QelHistoryPosition {
  double latitude = 0;
  double longitude = 0;
  std::optional<int64_t> altitude;
  std::optional<int64_t> speed;
  std::optional<int64_t> heading;
  bool relayed = false;
  bool adsc = false;

  friend bool operator==(const QelHistoryPosition&, const QelHistoryPosition&) = default;
};

// The per-position part of a kind's record (at most one member of the extra is set).
struct QelHistoryPartial {
  QelHistoryExtra extra;
};

// The whole state of a track, without its waypoints.
struct QelHistoryRecord {
  QelTrack track;
};

// One configured source as the history stores it.
struct QelHistorySource {
  std::string configId;  // upper-case UUID text
  std::string type;      // the configuration type's raw name ("aprsTcp", "adsbBle", "ognAprs" ...)
  std::optional<std::string> feed;
  std::string name;
  std::optional<std::string> host;
  bool isInternet = false;
  bool records = true;

  // A source from the parts of a configuration: its id, type raw name, name, host text,
  // Bluetooth peripheral id and history setting (absent counts as recording). The feed, the host
  // to keep and the internet mark follow from the type.
  static QelHistorySource fromConfig(const QelUuid& configId, std::string_view type, std::string name,
                                     std::string_view host,
                                     const std::optional<QelUuid>& peripheralId,
                                     std::optional<bool> recordsHistory);

  friend bool operator==(const QelHistorySource&, const QelHistorySource&) = default;
};

// One event to store in the event table.
struct QelHistoryEvent {
  // The stored form of a payload (event.format).
  enum class Format { none = 0, line = 1, compressedLine = 2, json = 3, compressedJSON = 4 };
  static std::optional<Format> formatFromRawValue(int64_t raw);

  QelDate time;
  QelHistoryEventType type = QelHistoryEventType::aprsMessage;
  QelUuid configId;
  std::optional<std::string> sender;
  std::optional<QelTrackKind> kind;
  std::optional<std::string> subject;
  std::optional<std::string> peer;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> summary;
  std::optional<std::string> text;
  std::optional<std::vector<uint8_t>> payload;
  bool payloadIsJSON = false;
  std::optional<QelHistoryEventContent> content;
  // Link key: an attach item naming it ties the stored event to a sighting later.
  std::optional<QelUuid> key;

  // The event without typed content: its own summary, text and payload stay, the rendered ones
  // fill only what is missing (an own payload keeps its own JSON mark).
  QelHistoryEvent flattened() const;
};

// One heard report of one tracked thing.
struct QelHistoryReport {
  QelUuid configId;
  QelTrackKind kind = QelTrackKind::aircraft;
  std::string feed;    // the track's source name
  std::string sender;  // the track's sender, unchanged
  QelDate time;
  std::optional<QelHistoryPosition> position;
  std::shared_ptr<const QelHistoryPartial> partial;
  std::shared_ptr<const QelHistoryRecord> record;

  // The report of a waypoint just merged into `track`. `hasNewPosition`: the merge stored it as a
  // new position; `withRecord`: attach the whole track (without its waypoints).
  static QelHistoryReport make(const QelWaypoint& waypoint, const QelTrack& track,
                               const QelUuid& configId, bool hasNewPosition, bool withRecord);
};

// The kind of a source name: the common names from a prebuilt table, any other by the general
// conversion (which agrees with the table).
QelTrackKind qelHistoryKindOfSource(std::string_view source);

struct QelHistoryForget {
  std::string sender;
  QelTrackKind kind = QelTrackKind::aircraft;
};

struct QelHistoryAttach {
  std::vector<QelUuid> messages;
  QelTrackKind kind = QelTrackKind::aircraft;
  std::string sender;
  QelDate time;
};

struct QelHistoryRawLine {
  QelUuid configId;
  QelDate time;
  std::vector<uint8_t> line;
};

// The item: report, record, event, sources, forget, attach, raw (tags 0 to 6 in this order).
using QelHistoryItem =
    std::variant<QelHistoryReport, std::shared_ptr<const QelHistoryRecord>,
                 std::shared_ptr<const QelHistoryEvent>, std::vector<QelHistorySource>,
                 QelHistoryForget, QelHistoryAttach, QelHistoryRawLine>;
