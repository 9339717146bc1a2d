#pragma once
// One row of the event table as the history reader sees it, built column by column from a
// stepped statement whose columns are, in this order:
//   id, t, type, source_id, sighting_id, subject, peer, lat, lon, summary, format, payload
// Every query that returns events selects exactly this list.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "history/history_event_type.h"
#include "common/uuid.h"
#include "history/history_statement.h"
#include "model/aprs/aprs_message.h"

struct QelDatalinkMessage;

// The decoders of receiver lines live in the feeds; the application installs them once at
// start-up. Until then nothing is rebuilt.
struct QelHistoryEventDecoders {
  // A datalink JSON line received at `received`, with its configuration id set and, when an
  // aircraft address is given, matched to it (the address set; the way it was matched, or
  // "registration learned" when the matcher names no or another address); null when the line
  // does not decode.
  std::function<std::shared_ptr<const QelDatalinkMessage>(
      std::string_view line, QelDate received, const std::optional<QelUuid>& configId,
      const std::optional<std::string>& aircraftAddress, const std::optional<std::string>& callsign)>
      datalinkMessage;
  // The message of a TNC2 APRS line received at `received`; nothing when the line does not
  // decode or carries no message.
  std::function<std::optional<QelAprsMessage>(std::span<const uint8_t> line, QelDate received)>
      aprsMessage;

  static const QelHistoryEventDecoders& current();
  static void install(QelHistoryEventDecoders decoders);
};

// The column list every event query selects, in this order.
inline constexpr const char* kQelHistoryEventColumns =
    "id, t, type, source_id, sighting_id, subject, peer, lat, lon, summary, format, payload";

struct QelHistoryStoredEvent {
  int64_t id = 0;
  QelDate time;
  std::optional<QelHistoryEventType> type;  // absent for an id outside the known types
  int64_t sourceId = 0;
  std::optional<int64_t> sightingId;
  std::optional<std::string> subject;
  std::optional<std::string> peer;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> summary;
  std::optional<std::vector<uint8_t>> payload;  // plain (decompressed)
  bool isJSON = false;

  // Never fails: an unknown type or format, or a payload that does not decode, gives absent
  // values.
  static QelHistoryStoredEvent fromRow(const QelHistoryStatement& row);

  // The datalink message of an ACARS or VDL2 event: its payload read as UTF-8 (invalid sequences
  // replaced) and decoded as received at the event's time. Null without a payload or decoder.
  std::shared_ptr<const QelDatalinkMessage> datalinkMessage(
      const std::optional<QelUuid>& configId, const std::optional<std::string>& aircraftAddress,
      const std::optional<std::string>& callsign) const;
  // The APRS message of an APRS event's line, marked as received via the internet when
  // `viaInternet`; nothing without a payload, a decoder or a message.
  std::optional<QelAprsMessage> aprsMessage(bool viaInternet) const;

  friend bool operator==(const QelHistoryStoredEvent&, const QelHistoryStoredEvent&) = default;
};
