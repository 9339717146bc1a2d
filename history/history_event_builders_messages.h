#pragma once
// Decoded messages as history events: every ACARS or VDL2 datalink message, and the APRS
// messages, telemetry, status and weather reports that APRS packets carry. The world calls these
// after it has filed a datalink message or merged an APRS packet. Pure functions.
//
// The decoded message and packet types belong to their feeds; the history reads them through the
// small views below, which the feeds fill (the datalink message itself travels on, opaquely, as
// the event's content).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "common/uuid.h"
#include "history/history_item.h"
#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"

// What the history reads of one ACARS or VDL2 message, as filed by the datalink store.
struct QelHistoryDatalinkFacts {
  struct Adsc {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> positionAccuracy;
  };

  QelUuid id;
  QelDate received;
  bool isVdl2 = false;  // the link: VDL2, else ACARS
  std::optional<std::string> registration;
  std::optional<std::string> arinc622Aircraft;  // the aircraft of the ARINC 622 part
  std::optional<std::string> flight;
  std::optional<std::string> frameAddress;
  std::optional<std::string> aircraftAddress;  // set by the store when it matched an aircraft
  std::optional<std::string> sourceAddress;    // the AVLC source address
  std::optional<Adsc> adsc;
};

// Whom a datalink message is about: the registration (else the ARINC 622 aircraft) trimmed, when
// not blank; else the trimmed flight, when not blank; else the frame address, the aircraft
// address or the AVLC source address, untrimmed. A blank registration falls through to the
// flight, not to the ARINC 622 aircraft.
std::optional<std::string> qelDatalinkHistorySubject(const QelHistoryDatalinkFacts& message);

// The event of a datalink message; always one. Its position comes from a valid ADS-C report
// (both coordinates in range, accuracy absent or not negative); `message` becomes its content.
QelHistoryEvent qelHistoryDatalinkEvent(const QelHistoryDatalinkFacts& facts,
                                        std::shared_ptr<const QelDatalinkMessage> message,
                                        const QelUuid& configId);

// What the history reads of one decoded APRS packet. The station and message are the packet's
// own (not owned here; they must outlive the call).
struct QelHistoryAprsPacketFacts {
  // The packet kinds the history tells apart; every other kind is `other`.
  enum class Kind { telemetryDefinition, telemetry, status, other };

  Kind kind = Kind::other;
  std::string subject;
  std::optional<QelLocation> location;
  const QelStation* station = nullptr;
  const QelAprsMessage* message = nullptr;
  QelDate received;
  // The packet's raw text line; without it nothing is recorded.
  std::optional<std::vector<uint8_t>> line;
};

// The events of one APRS packet, in the order message or telemetry, status, weather; each only
// when its rule fires. `sender` is the track's sender, `previousStatus` the status its station
// had before this packet, `isNewMessage` whether the packet's message was new to the world.
std::vector<QelHistoryEvent> qelHistoryAprsEvents(const QelHistoryAprsPacketFacts& packet,
                                                  const std::string& sender,
                                                  const QelUuid& configId,
                                                  const std::optional<std::string>& previousStatus,
                                                  bool isNewMessage);

// "ack " or "reject " followed by the number (else the text) for acknowledgements and
// rejections; the text of every other message.
std::string qelAprsMessageHistorySummary(const QelAprsMessage& message);
