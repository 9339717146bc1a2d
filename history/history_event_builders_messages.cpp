/*
 * Turns one datalink message into exactly one event, and one APRS packet into a list of none to
 * three. The two paths differ in what they store: a datalink event carries the decoded message as
 * content, while every APRS event carries the packet's raw line as payload, and weather adds the
 * decoded report as content. No state is kept here, so recognising repeats rests on the caller's
 * isNewMessage and previousStatus.
 */
#include "history/history_event_builders_messages.h"

#include <cmath>
#include <utility>

#include "common/text.h"

namespace history_event_builders_messages_detail {

// The text trimmed of spaces and tabs, or nothing when that leaves nothing.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view kept = qelTrimSpacesAndTabs(*text);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

// Whether an ADS-C report gives a usable position. NaN fails every comparison.
bool isValid(const QelHistoryDatalinkFacts::Adsc& report) {
  if (!report.latitude || !report.longitude) return false;
  // Written as a negated <= so that NaN is refused too; exactly 90 and 180 degrees pass.
  if (!(std::fabs(*report.latitude) <= 90) || !(std::fabs(*report.longitude) <= 180)) return false;
  return !report.positionAccuracy || *report.positionAccuracy >= 0;
}

QelHistoryEvent aprsEvent(const QelHistoryAprsPacketFacts& packet, QelHistoryEventType type,
                          const std::string& sender, const QelUuid& configId) {
  QelHistoryEvent event;
  event.time = packet.received;
  event.type = type;
  event.configId = configId;
  event.sender = sender;
  event.kind = QelTrackKind::station;
  event.subject = packet.subject;
  // Each event of a packet gets its own copy of the line, so a status packet that also holds
  // weather stores it twice.
  event.payload = packet.line;
  event.payloadIsJSON = false;
  return event;
}

void placeAt(QelHistoryEvent& event, const std::optional<QelLocation>& location) {
  // Without a location the event's coordinates stay unset.
  if (!location) return;
  event.latitude = location->latitude;
  event.longitude = location->longitude;
}

}  // namespace history_event_builders_messages_detail

std::optional<std::string> qelDatalinkHistorySubject(const QelHistoryDatalinkFacts& message) {
  namespace d = history_event_builders_messages_detail;
  // The choice goes by presence, not by content: with registration "  ", ARINC 622 aircraft "A1"
  // and flight "F2 ", the blank registration is picked, trimmed to nothing, and the subject
  // becomes "F2".
  const auto& candidate = message.registration ? message.registration : message.arinc622Aircraft;
  if (auto subject = d::trimmed(candidate)) return subject;
  if (auto flight = d::trimmed(message.flight)) return flight;
  if (message.frameAddress) return message.frameAddress;
  if (message.aircraftAddress) return message.aircraftAddress;
  if (message.sourceAddress) return message.sourceAddress;
  return std::nullopt;
}

QelHistoryEvent qelHistoryDatalinkEvent(const QelHistoryDatalinkFacts& facts,
                                        std::shared_ptr<const QelDatalinkMessage> message,
                                        const QelUuid& configId) {
  namespace d = history_event_builders_messages_detail;
  QelHistoryEvent event;
  event.time = facts.received;
  event.type = facts.isVdl2 ? QelHistoryEventType::vdl2 : QelHistoryEventType::acars;
  event.configId = configId;
  // Sender and kind go together: a message not matched to an aircraft has neither, though it may
  // still have a subject.
  event.sender = facts.aircraftAddress;
  if (facts.aircraftAddress) event.kind = QelTrackKind::aircraft;
  event.subject = qelDatalinkHistorySubject(facts);
  // Without a usable registration or ARINC 622 aircraft the flight is also the subject, so both
  // fields then hold the same text.
  event.peer = d::trimmed(facts.flight);
  if (facts.adsc && d::isValid(*facts.adsc)) {
    event.latitude = facts.adsc->latitude;
    event.longitude = facts.adsc->longitude;
  }
  event.payloadIsJSON = false;
  event.content = QelHistoryEventContent::datalink(std::move(message));
  event.key = facts.id;
  return event;
}

std::string qelAprsMessageHistorySummary(const QelAprsMessage& message) {
  switch (message.kind) {
    case QelAprsMessage::Kind::ack:
      return "ack " + message.number.value_or(message.text);
    case QelAprsMessage::Kind::reject:
      return "reject " + message.number.value_or(message.text);
    default:
      return message.text;
  }
}

std::vector<QelHistoryEvent> qelHistoryAprsEvents(const QelHistoryAprsPacketFacts& packet,
                                                  const std::string& sender,
                                                  const QelUuid& configId,
                                                  const std::optional<std::string>& previousStatus,
                                                  bool isNewMessage) {
  namespace d = history_event_builders_messages_detail;
  using Kind = QelHistoryAprsPacketFacts::Kind;
  std::vector<QelHistoryEvent> events;
  // This covers the weather event after the switch as well.
  if (!packet.line) return events;
  const QelStation* station = packet.station;

  switch (packet.kind) {
    case Kind::telemetryDefinition:
      // A definition sent again is not new and leaves no second event.
      if (isNewMessage && packet.message) {
        QelHistoryEvent event = d::aprsEvent(packet, QelHistoryEventType::aprsTelemetry, sender, configId);
        // A station that defines its own telemetry gets no peer.
        if (packet.message->sender != packet.subject) event.peer = packet.message->sender;
        event.summary = packet.message->text;
        events.push_back(std::move(event));
      }
      break;
    // Telemetry has no test for repeats: each packet gives an event, with a summary only when a
    // station is attached.
    case Kind::telemetry: {
      QelHistoryEvent event = d::aprsEvent(packet, QelHistoryEventType::aprsTelemetry, sender, configId);
      if (station) event.summary = station->lastInformation;
      events.push_back(std::move(event));
      break;
    }
    // Both kinds may carry a message; only status goes on to the status rule below, so one packet
    // can give both events.
    case Kind::status:
    case Kind::other:
      if (isNewMessage && packet.message) {
        const QelAprsMessage& message = *packet.message;
        QelHistoryEvent event = d::aprsEvent(packet, QelHistoryEventType::aprsMessage, sender, configId);
        // The message's own sender replaces the packet's subject that aprsEvent filled in.
        event.subject = message.sender;
        event.peer = message.addressee;
        event.summary = qelAprsMessageHistorySummary(message);
        if (!message.text.empty()) event.text = message.text;
        events.push_back(std::move(event));
      }
      // Recorded when the text is the first one or has changed: "on", "on", "off" in three packets
      // gives two events.
      if (packet.kind == Kind::status && station && station->status &&
          (!previousStatus || *previousStatus != *station->status)) {
        QelHistoryEvent event = d::aprsEvent(packet, QelHistoryEventType::aprsStatus, sender, configId);
        d::placeAt(event, packet.location);
        event.summary = station->status;
        event.text = station->status;
        events.push_back(std::move(event));
      }
      break;
  }

  // Outside the switch because a packet of any kind can bring weather. The summary is left unset
  // here; render() words it from the content.
  if (station && station->weather) {
    QelHistoryEvent event = d::aprsEvent(packet, QelHistoryEventType::aprsWeather, sender, configId);
    d::placeAt(event, packet.location);
    event.content = QelHistoryEventContent::aprsWeather(*station->weather);
    events.push_back(std::move(event));
  }
  return events;
}
